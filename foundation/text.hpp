#pragma once
// Text helpers of the library: UTF-8/UTF-16, case-insensitive comparison, and number text written
// without the process locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf.hpp"

namespace hcy {

// Upper case of one UTF-16 unit for the letters Windows folds in names (ASCII and Latin-1).
constexpr char16_t upperChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  return c;
}
constexpr char16_t lowerChar(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  return c;
}

bool iequals(std::u16string_view a, std::u16string_view b);
bool iequals(std::string_view a, std::string_view b);  // ASCII letters only
// <0, 0, >0 as a compares to b without regard to case.
int icompare(std::u16string_view a, std::u16string_view b);
std::u16string toUpper(std::u16string_view text);
std::u16string toLower(std::u16string_view text);

// Length of a zero-terminated UTF-16 text; 0 for null.
size_t wideLength(const char16_t* text);
// Copies at most capacity - 1 units and a terminating zero (nothing when capacity is 0); returns the
// units copied.
size_t copyWide(char16_t* buffer, size_t capacity, std::u16string_view text);

// ASCII text to UTF-16 (each byte one unit); for literals and number text.
std::u16string widen(std::string_view ascii);
// UTF-16 holding only ASCII back to bytes (others become '?').
std::string narrowAscii(std::u16string_view text);
// The text of a UTF-16 little-endian value of `bytes` bytes (an odd last byte is not part of it).
std::u16string fromUtf16Le(const void* value, size_t bytes);
// The same into *text (replaced), which keeps its room from call to call.
void fromUtf16LeInto(const void* value, size_t bytes, std::u16string* text);
// Writes the text as UTF-16 little-endian into a buffer of `capacity` bytes, cut so that a zero unit
// follows it inside the buffer; returns the bytes of text written (0 when not even the zero unit fits).
size_t putUtf16Le(void* out, size_t capacity, std::u16string_view text);

// Decimal text of integers ("%d", "%u", "%I64d" and friends).
std::string decimal(int64_t value);
std::string decimalUnsigned(uint64_t value);
// Zero-padded to at least `width` characters, sign first ("%010ld" gives -000000042).
std::string decimalPadded(int64_t value, int width);
std::u16string wideDecimal(int64_t value);

// Replaces the first occurrence of `mark` ("%1" ... "%4") by `insert`; false when the mark is absent.
bool replaceFirst(std::u16string& text, std::u16string_view mark, std::u16string_view insert);

}  // namespace hcy
