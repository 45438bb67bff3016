/*
 * Turns a numeric field into plain text with the wanted decimal character, and strips the blanks
 * and zeros that add nothing to it.
 */
#include "pcfiles/formats/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace hcy {

std::string numberTextOf(const LuTfFieldDesc& field, const void* value, size_t length, char decimal) {
  if (field.type != kLuTfFieldFloat4 && field.type != kLuTfFieldFloat8)
    return std::string(static_cast<const char*>(value), length);
  // Length 0 stands for null, so the value is not touched. Otherwise it must hold the full 4 or 8
  // bytes, whatever the length says.
  if (length == 0) return std::string();
  double d;
  if (field.type == kLuTfFieldFloat4) {
    float f;
    std::memcpy(&f, value, sizeof f);
    d = f;
  } else {
    std::memcpy(&d, value, sizeof d);
  }
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0";
  std::string text(buffer, r.ptr);
  for (char& c : text)
    if (c == '.') c = decimal;
  return text;
}

std::string trimmedNumberText(std::string_view text, char decimal, bool keepLeading) {
  if (text.empty()) return "0";
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '0')) ++i;
  // Zeros at the end go only when there is a decimal character: "1.500" gives "1.5", but "100"
  // stays.
  size_t j = text.size() - 1;
  if (text.find(decimal) != std::string_view::npos)
    while (j > i && (text[j] == ' ' || text[j] == '0')) --j;
  // True when no digit but zero is left: "000" ends with i = 3 and j = 2, "0.0" with both on the
  // point.
  const bool nothing = i > j || i >= text.size() || (j == i && text[i] == decimal);
  if (!nothing) return std::string(keepLeading ? text.substr(0, j + 1) : text.substr(i, j - i + 1));
  if (!keepLeading) return "0";
  std::string kept(text.substr(0, std::min(j, text.size() - 1) + 1));
  kept.back() = '0';
  return kept;
}

}  // namespace hcy
