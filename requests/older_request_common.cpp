// Pieces shared by the readers of the older request files.
#include <algorithm>

#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "platform/profile.hpp"
#include "requests/older_request_files.hpp"
#include "requests/options.hpp"

namespace hcy {

namespace {

// The library names the profile forms keep ("%10s").
constexpr size_t kProfileLibraryChars = 10;

// The same set as leadingInt32 skips: the blank and the codes from tab to carriage return.
bool isScanSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

std::u16string ProfileKeys::text(const char16_t* key, uint32_t capacity, const char16_t* defaultValue) const {
  std::u16string buffer(capacity, u'\0');
  const uint32_t n = profile().getString(section_, key, defaultValue, buffer.data(), capacity, path_);
  // The count is held to capacity - 1 so the result excludes the terminating zero; the test for a
  // capacity of 0 keeps the subtraction from wrapping round.
  buffer.resize(std::min<size_t>(n, capacity > 0 ? capacity - 1 : 0));
  return buffer;
}

int32_t ProfileKeys::integer(const char16_t* key, int32_t defaultValue) const {
  return static_cast<int32_t>(profile().getInt(section_, key, defaultValue, path_));
}

// The keys object is left on this section, so a caller must select its own section again before
// reading other keys.
void readProfileLibraryList(ProfileKeys& keys, const char16_t* section, std::vector<LuTfLibraryEntry>& list) {
  list.clear();
  keys.section(section);
  for (uint32_t n = 1;; ++n) {
    const std::u16string key = u"Lib" + wideDecimal(n);
    const std::u16string value = keys.text(key.c_str(), 8000);
    // A gap in the numbering ends the list: with Lib1 and Lib3 present, only Lib1 is read.
    if (value.empty()) break;
    size_t i = 0;
    while (i < value.size() && isScanSpace(value[i])) ++i;
    size_t end = i;
    while (end < value.size() && end - i < kProfileLibraryChars && !isScanSpace(value[end])) ++end;
    // A value of blanks names no library; the list goes on, as its key was there.
    if (end == i) continue;
    // Upper-casing comes before the duplicate check, so "qgpl" and "QGPL" count as one library.
    const std::u16string name = toUpper(std::u16string_view(value).substr(i, end - i));
    const bool known = std::any_of(list.begin(), list.end(), [&](const LuTfLibraryEntry& e) {
      return e.flag == LuTfLibraryEntry::kEnd && e.name == name;
    });
    // The entry carries the key's number, not its place in the list: if Lib1 holds only blanks and
    // Lib2 is "qgpl x", the first entry is QGPL with number 2.
    if (!known) list.emplace_back(n, name, LuTfLibraryEntry::kEnd);
  }
}

const char16_t* decimalSeparatorFromCode(int32_t code) {
  if (code == 1) return u".";
  if (code == 2) return u",";
  return luTfDefaultDecimalSep();
}

void setTimeSeparatorFromCode(LuTfFormatOptions& options, int32_t code) {
  static constexpr const char16_t* kTexts[] = {u":", u".", u",", u" "};
  // Codes start at 1 and the table at 0, so code 3 picks index 2, the comma.
  if (code >= 1 && code <= 4) options.SetTimeSeparator(kTexts[code - 1]);
  if (code == 5) options.SetTimeSeparator(luTfDefaultTimeSep());
}

void setDateSeparatorFromCode(LuTfFormatOptions& options, int32_t code) {
  static constexpr const char16_t* kTexts[] = {u"/", u"-", u".", u",", u" "};
  options.SetDateSeparator(code >= 1 && code <= 5 ? kTexts[code - 1] : luTfDefaultDateSep());
}

// Only the quote that opened a stretch closes it, so the double quote in 'a"b' is plain text. A
// doubled quote, as in 'it''s', closes and reopens at once and the case is kept. An unclosed quote
// protects the rest of the text. Only a to z are changed.
std::u16string upperSqlOutsideLiterals(std::u16string text) {
  char16_t open = 0;  // the quote of the stretch we are in
  for (char16_t& c : text) {
    if (open != 0) {
      if (c == open) open = 0;
    } else if (c == u'"' || c == u'\'') {
      open = c;
    } else if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 32);
    }
  }
  return text;
}

}  // namespace hcy
