// The ordinal table: every export by its Windows ordinal, resolved as a Windows caller would resolve it.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <vector>

#include "hcytfutl/attach.h"

namespace {

struct OrdinalEntry {
  uint16_t ordinal;
  const char* symbol;
};

#define HCY_ORDINAL(n, symbol) {n, symbol},
#define HCY_SYMBOL(symbol)
constexpr OrdinalEntry kEntries[] = {
#include "ordinals_all.inc"
    {0, nullptr}};
#undef HCY_ORDINAL
#undef HCY_SYMBOL

void* ownHandle() {
  static void* handle = [] {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownHandle), &info) || !info.dli_fname)
      return static_cast<void*>(nullptr);
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  }();
  return handle;
}

}  // namespace

// The address of the export with this ordinal (a function, or the data of an exported table or object);
// null for an ordinal that is not exported, and for every ordinal while the library is not attached.
void* hcyGetProcByOrdinal(uint32_t ordinal) {
  if (hcyAttachResult() != 0) return nullptr;
  const auto end = std::end(kEntries) - 1;
  const auto it =
      std::find_if(std::begin(kEntries), end, [&](const OrdinalEntry& e) { return e.ordinal == ordinal; });
  if (it == end) return nullptr;
  void* handle = ownHandle();
  return handle ? dlsym(handle, it->symbol) : nullptr;
}
