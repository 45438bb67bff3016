/*
 * Converts text between UTF-8 and UTF-16 in two independent inline functions, replacing broken
 * sequences and lone surrogates with U+FFFD, so a caller gets no error signal.
 */
#pragma once
// UTF-8 of the command line and the terminal to and from the library's UTF-16 texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace hcytransfer {

// Bytes that are not UTF-8 become U+FFFD.
inline std::u16string toUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
      n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
      // bytes. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
      uint32_t v = c & (0x3F >> (n - 1));
      bool good = i + n <= in.size();
      for (size_t k = 1; good && k < n; ++k) {
        const auto d = static_cast<unsigned char>(in[i + k]);
        good = (d >> 6) == 2;
        v = (v << 6) | (d & 0x3F);
      }
      // A broken or cut-off sequence uses up its lead byte alone, so the byte that broke it is
      // read again: C3 41 gives U+FFFD, then "A".
      if (good) cp = v;
      else n = 1;
    }
    // Above the 16-bit range a surrogate pair is needed: 0x1F600 leaves 0xF600, giving D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

inline std::string toUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t cp = in[i];
    // The length test must precede the look at the next unit; the low half is then skipped by the
    // ++i below.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace hcytransfer
