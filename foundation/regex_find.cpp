#include "foundation/regex_find.hpp"

#include <locale>
#include <regex>
#include <string>
#include <vector>

namespace {

// The expression works on whole characters: UTF-16 becomes one wchar_t per code point, so that '.' or a
// class never matches half of a character. `starts` (when given) receives the UTF-16 index of every code
// point and, last, the length of the text, to map positions back.
std::wstring toCodePoints(std::u16string_view text, std::vector<size_t>* starts) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (starts) starts->push_back(i);
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += static_cast<wchar_t>(c);
  }
  if (starts) starts->push_back(text.size());
  return out;
}

}  // namespace

int64_t luTfRegexFind(std::u16string_view subject, std::u16string_view pattern, uint64_t* matchLength) {
  uint64_t length = 0;
  int64_t index = -1;
  try {
    std::wregex expression;
    expression.imbue(std::locale::classic());  // never the process locale
    expression.assign(toCodePoints(pattern, nullptr), std::regex_constants::ECMAScript);
    std::vector<size_t> starts;
    const std::wstring text = toCodePoints(subject, &starts);
    std::wsmatch match;
    if (std::regex_search(text, match, expression)) {
      const auto from = static_cast<size_t>(match.position(0));
      const auto to = from + static_cast<size_t>(match.length(0));
      index = static_cast<int64_t>(starts[from]);
      length = starts[to] - starts[from];
    }
  } catch (const std::regex_error&) {
    index = -1;
    length = 0;
  }
  if (matchLength) *matchLength = length;
  return index;
}
