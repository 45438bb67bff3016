/*
 * Compares two UTF-8 names under foldChar, decoding both in step and stopping at the first
 * difference.
 */
#include "services/os/fold.hpp"

#include "platform/utf.hpp"

namespace hcy::os {

bool foldEqualsUtf8(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca, cb;
    const size_t si = i, sj = j;
    // An undecodable byte gets a value above the last code point, 0x10FFFF, so it equals no real
    // character.
    if (!decodeUtf8(a, i, ca)) ca = 0x110000 + static_cast<unsigned char>(a[si]);
    if (!decodeUtf8(b, j, cb)) cb = 0x110000 + static_cast<unsigned char>(b[sj]);
    if (foldChar(ca) != foldChar(cb)) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace hcy::os
