#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "platform/core.hpp"

bool luTfGetInstallPathBounded(char16_t* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return false;
  buffer[0] = 0;
  std::u16string path = hcy::core().installPath();
  // Callers append "\name"; the root folder keeps its one separator.
  while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  // A cut path would name another folder: when it does not fit, or cannot be had, the text stays empty.
  if (path.empty() || path.size() >= capacity) return false;
  hcy::copyWide(buffer, capacity, path);
  return true;
}

HCY_API void luTfGetInstallPath(char16_t* buffer) { luTfGetInstallPathBounded(buffer, kLuTfMaxPath); }
