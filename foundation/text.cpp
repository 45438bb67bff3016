/*
 * Conversions, comparisons and number text that work without a locale. Case folding goes through
 * upperChar and lowerChar one unit at a time, so a text keeps its length. The functions hold no
 * shared state and return new strings, except those that fill a caller's buffer or string. Buffer
 * writers cut the text to leave room for the terminating zero, and integer text comes from
 * std::to_chars.
 */
#include "foundation/text.hpp"

#include <algorithm>
#include <charconv>

namespace hcy {

int icompare(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = upperChar(a[i]);
    const char16_t y = upperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "AB" against "abc" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool iequals(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && icompare(a, b) == 0; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Bytes outside a to z stay as they are, so UTF-8 sequences must match exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::u16string toUpper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = upperChar(c);
  return out;
}

std::u16string toLower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = lowerChar(c);
  return out;
}

size_t wideLength(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

size_t copyWide(char16_t* buffer, size_t capacity, std::u16string_view text) {
  if (!buffer || capacity == 0) return 0;
  // The check for capacity 0 above keeps capacity - 1 from wrapping.
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return n;
}

std::u16string widen(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  // Going through unsigned char keeps byte 0xE9 as unit 0x00E9 instead of a sign-extended 0xFFE9.
  for (unsigned char c : ascii) out += static_cast<char16_t>(c);
  return out;
}

std::string narrowAscii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void fromUtf16LeInto(const void* value, size_t bytes, std::u16string* text) {
  const auto* p = static_cast<const uint8_t*>(value);
  text->resize(bytes / 2);
  for (size_t i = 0; i < text->size(); ++i) (*text)[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
}

std::u16string fromUtf16Le(const void* value, size_t bytes) {
  std::u16string text;
  fromUtf16LeInto(value, bytes, &text);
  return text;
}

size_t putUtf16Le(void* out, size_t capacity, std::u16string_view text) {
  if (capacity < 2) return 0;
  auto* p = static_cast<uint8_t*>(out);
  // Capacity 7 gives 7 / 2 - 1 = 2 units, with the zero unit in bytes 4 and 5.
  const size_t n = std::min(text.size(), capacity / 2 - 1);
  for (size_t i = 0; i < n; ++i) {
    p[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    p[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  p[2 * n] = p[2 * n + 1] = 0;
  return 2 * n;
}

std::string decimal(int64_t value) {
  // The longest 64-bit values take 20 characters; to_chars adds no zero, so r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string decimalUnsigned(uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string decimalPadded(int64_t value, int width) {
  // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude int64_t
  // cannot hold.
  std::string digits = decimalUnsigned(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  const int sign = value < 0 ? 1 : 0;
  std::string out = value < 0 ? "-" : "";
  if (static_cast<int>(digits.size()) + sign < width) out.append(width - sign - digits.size(), '0');
  return out + digits;
}

std::u16string wideDecimal(int64_t value) { return widen(decimal(value)); }

bool replaceFirst(std::u16string& text, std::u16string_view mark, std::u16string_view insert) {
  const size_t at = text.find(mark);
  if (at == std::u16string::npos) return false;
  text.replace(at, mark.size(), insert);
  return true;
}

}  // namespace hcy
