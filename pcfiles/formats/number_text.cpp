/*
 * Turns a field's value into number text and trims that text, working on views so that a string is
 * made only where one is needed. The string versions wrap the view versions, and a returned view
 * lives only as long as the value, text or room it points into.
 */
#include "pcfiles/formats/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace hcy {

std::string_view numberTextInto(const LuTfFieldDesc& field, const void* value, size_t length, char decimal,
                                char (&room)[kNumberTextRoom]) {
  if (field.type != kLuTfFieldFloat4 && field.type != kLuTfFieldFloat8)
    return std::string_view(static_cast<const char*>(value), length);
  if (length == 0) return std::string_view();
  double d;
  if (field.type == kLuTfFieldFloat4) {
    float f;
    std::memcpy(&f, value, sizeof f);
    d = f;
  } else {
    std::memcpy(&d, value, sizeof d);
  }
  // The largest double takes 309 digits, and with a sign, the point and six decimals it needs 317
  // characters, which the room holds.
  const auto r = std::to_chars(room, room + kNumberTextRoom, d, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0";
  for (char* c = room; c < r.ptr; ++c)
    if (*c == '.') *c = decimal;
  return std::string_view(room, static_cast<size_t>(r.ptr - room));
}

std::string numberTextOf(const LuTfFieldDesc& field, const void* value, size_t length, char decimal) {
  char room[kNumberTextRoom];
  return std::string(numberTextInto(field, value, length, decimal, room));
}

bool trimmedNumberSpan(std::string_view text, char decimal, bool keepLeading, std::string_view* out) {
  if (text.empty()) {
    *out = "0";
    return true;
  }
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '0')) ++i;
  size_t j = text.size() - 1;
  // Without a decimal char the trailing zeros count: "100" stays "100". For " 007.50" i is 3 and j
  // ends at 5, giving "7.5"; "12.00" gives "12.", as the decimal char stops the loop.
  if (text.find(decimal) != std::string_view::npos)
    while (j > i && (text[j] == ' ' || text[j] == '0')) --j;
  const bool nothing = i > j || i >= text.size() || (j == i && text[i] == decimal);
  if (!nothing) {
    *out = keepLeading ? text.substr(0, j + 1) : text.substr(i, j - i + 1);
    return true;
  }
  if (!keepLeading) {
    *out = "0";
    return true;
  }
  *out = text.substr(0, std::min(j, text.size() - 1) + 1);
  return false;
}

std::string trimmedNumberText(std::string_view text, char decimal, bool keepLeading) {
  std::string_view span;
  if (trimmedNumberSpan(text, decimal, keepLeading, &span)) return std::string(span);
  std::string kept(span);
  // "0.00" with keepLeading arrives here as "0." and leaves as "00".
  kept.back() = '0';
  return kept;
}

}  // namespace hcy
