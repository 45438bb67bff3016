#pragma once
// UTF-8 <-> UTF-16 conversion, shared by the library and the services. Invalid input becomes U+FFFD.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace hcy {

inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Decodes one UTF-8 sequence at `i` and moves `i` past it; on an invalid sequence returns false and
// moves `i` by one byte.
inline bool decodeUtf8(std::string_view s, size_t& i, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    ++i;
    return true;
  }
  // Continuation bytes expected; 0 rejects stray continuation bytes, C0 and C1 (overlong only) and
  // F5 upwards (beyond 0x10FFFF).
  const size_t n = b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : 0;
  // Needs i < s.size(), or the subtraction wraps.
  if (n == 0 || s.size() - i <= n) {
    ++i;
    return false;
  }
  // Keeps the lead byte's payload: masks 0x1F, 0x0F, 0x07 for n = 1, 2, 3.
  char32_t v = b & (0x3F >> n);
  for (size_t k = 1; k <= n; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    v = (v << 6) | (t & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Catches overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) {
    ++i;
    return false;
  }
  i += n + 1;
  c = v;
  return true;
}

// Whether the bytes are UTF-8 throughout; runs of ASCII are passed eight bytes at a time.
inline bool isUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    char32_t c;
    if (!decodeUtf8(s, i, c)) return false;
  }
  return true;
}

// The text with each bad sequence made U+FFFD, into `out` (room for `room` bytes, which may be where the
// text is); cut at a character's start where it does not fit. Returns the bytes written.
inline size_t replaceBadUtf8(std::string_view s, uint8_t* out, size_t room) {
  std::string fixed;
  fixed.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    char32_t c;
    if (decodeUtf8(s, i, c)) {
      fixed.append(s.data() + at, i - at);
    } else {
      appendUtf8(fixed, 0xFFFD);
    }
  }
  size_t n = std::min(fixed.size(), room);
  while (n > 0 && n < fixed.size() && (static_cast<unsigned char>(fixed[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, fixed.data(), n);
  return n;
}

inline void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

inline std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    // A truncated E2 82 yields two U+FFFD, one per byte.
    if (!decodeUtf8(text, i, c)) c = 0xFFFD;
    appendUtf16(out, c);
  }
  return out;
}

// The characters of UTF-8 text; a bad sequence is U+FFFD.
inline std::u32string toUtf32(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    if (!decodeUtf8(text, i, c)) c = 0xFFFD;
    out += c;
  }
  return out;
}

}  // namespace hcy
