// The library list of a request through the transfer API.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/transfer_api.h"
#include "hostdb/sql_names.hpp"
#include "transfer/api_frame.hpp"

using namespace hcy::api;

namespace {

constexpr uint32_t kMsgNoProperties = 12;
constexpr uint32_t kMsgInList = 463;
constexpr uint32_t kMsgNotInList = 464;
constexpr uint32_t kMsgNoName = 465;
constexpr uint32_t kCodeNoName = 7465;
constexpr uint32_t kCodeNoProperties = 7012;
constexpr uint32_t kCodeInList = 7463;
constexpr uint32_t kCodeNotInList = 7464;
constexpr uint32_t kCodeNoSuchEntry = 7410;
constexpr int32_t kAtFront = 1;

// Works on a copy, so the caller's text stays as it was; a null name becomes an empty one. Both
// adding and removing go through here, which makes their plain == comparisons ignore the case of
// the name given.
std::u16string upperCopy(const char16_t* name) {
  std::u16string copy(name ? name : u"");
  luTfUpperCase(copy);
  return copy;
}

}  // namespace

// A failWith call leaves by throwing its code, which the catch turns into the return value, so
// nothing after a failed check runs. Position 1 puts the entry in front; every other value appends
// it.
HCY_API uint32_t luTfApiAddLibrary(const char16_t* name, int32_t position, LuTfRequestProperties* properties,
                                   HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  try {
    if (!name || !*name) failWith(reporter, kMsgNoName, kCodeNoName);
    if (!properties) failWith(reporter, kMsgNoProperties, kCodeNoProperties);
    const std::u16string upper = upperCopy(name);
    auto& list = properties->libraryList;
    // The check runs before the insertion, so a refused duplicate leaves the list unchanged:
    // "qgpl" is refused when "QGPL" is there. The message carries the name as the caller spelled
    // it.
    if (std::any_of(list.begin(), list.end(), [&](const LuTfLibraryEntry& e) { return e.name == upper; }))
      failWith(reporter, kMsgInList, kCodeInList, name);
    if (position == kAtFront)
      list.insert(list.begin(), LuTfLibraryEntry(0, upper, LuTfLibraryEntry::kFront));
    else
      list.push_back(LuTfLibraryEntry(0, upper, LuTfLibraryEntry::kEnd));
    return 0;
  } catch (uint32_t code) {
    return code;
  }
}

// Always returns 0: null properties count as an empty list, and a null count pointer is ignored.
HCY_API uint32_t luTfApiGetLibraryCount(uint32_t* count, LuTfRequestProperties* properties) {
  if (count) *count = properties ? static_cast<uint32_t>(properties->libraryList.size()) : 0;
  return 0;
}

HCY_API uint32_t luTfApiRemoveLibrary(const char16_t* name, LuTfRequestProperties* properties,
                                      HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  try {
    const char16_t* given = name ? name : u"";
    // Missing properties and an empty list get the same answer as a name that is not found.
    if (!properties || properties->libraryList.empty())
      failWith(reporter, kMsgNotInList, kCodeNotInList, given);
    const std::u16string upper = upperCopy(given);
    auto& list = properties->libraryList;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const LuTfLibraryEntry& e) { return e.name == upper; });
    if (found == list.end()) failWith(reporter, kMsgNotInList, kCodeNotInList, given);
    // Later entries move up by one, so an index used with luTfApiGetLibrary before this call may
    // now mean another entry.
    list.erase(found);
    return 0;
  } catch (uint32_t code) {
    return code;
  }
}

// The index starts at 0, and one past the end returns 7410 without a message, even if the text
// pointer is null. On entry *text must be null or a malloc block, since it is freed here;
// afterwards the caller owns the new block.
HCY_API uint32_t luTfApiGetLibrary(uint32_t index, char16_t** text, LuTfRequestProperties* properties,
                                   HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  if (!properties || index >= properties->libraryList.size()) return kCodeNoSuchEntry;
  if (!text) {
    reporter.ReportSystemError(kErrorBadParameter, u"the text pointer");
    return kErrorBadParameter;
  }
  const std::u16string& entryName = properties->libraryList[index].name;
  // The extra unit holds the terminator: a four-letter name takes five units, 10 bytes.
  auto* copy = static_cast<char16_t*>(std::malloc((entryName.size() + 1) * sizeof(char16_t)));
  if (!copy) {
    hcy::reportOutOfMemory(&reporter);
    return kLuTfRcOutOfMemory;
  }
  std::memcpy(copy, entryName.c_str(), (entryName.size() + 1) * sizeof(char16_t));
  // The old text is freed only once its replacement is complete, so after a failure the caller's
  // pointer is still valid.
  std::free(*text);
  *text = copy;
  return 0;
}
