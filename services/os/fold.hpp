#pragma once
// Case folding for names of files, modules and profile entries, the way Windows compares them: ASCII
// and Latin-1 letters (the same folding as the library's own text unit, which services may not include).
#include <string_view>

namespace hcy::os {

constexpr char32_t foldChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  return c;
}

inline bool foldEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldChar(a[i]) != foldChar(b[i])) return false;
  return true;
}

// UTF-8 names, compared code point by code point; invalid bytes compare as themselves.
bool foldEqualsUtf8(std::string_view a, std::string_view b);

}  // namespace hcy::os
