#include "foundation/names.hpp"

#include <algorithm>
#include <string_view>

#include "foundation/text.hpp"
#include "hcytfutl/checks.h"

namespace {

constexpr char16_t kQuote = u'"';

// Characters that end an unquoted part.
enum Stop : unsigned { kStopSlash = 1, kStopOpen = 2, kStopComma = 4, kStopClose = 8 };

bool stopsAt(char16_t c, unsigned stops) {
  return ((stops & kStopSlash) && c == u'/') || ((stops & kStopOpen) && c == u'(') ||
         ((stops & kStopComma) && c == u',') || ((stops & kStopClose) && c == u')');
}

// Scans the names of one item; positions index into a text of n units.
class NameScanner {
 public:
  NameScanner(const char16_t* text, size_t n) : t_(text), n_(n) {}

  size_t pos = 0;

  bool atEnd() const { return pos >= n_; }
  char16_t peek() const { return atEnd() ? char16_t{0} : t_[pos]; }

  // A quoted part from its opening quote through the closing one, quotes included. With `doubled`, two
  // quotes in a row stay in the name and do not close it.
  bool quoted(bool doubled, std::u16string_view& part) {
    const size_t start = pos;
    size_t i = pos + 1;
    for (;; ++i) {
      if (i >= n_) return false;  // unterminated
      if (t_[i] != kQuote) continue;
      if (doubled && i + 1 < n_ && t_[i + 1] == kQuote) {
        ++i;
        continue;
      }
      break;
    }
    const size_t inside = i - start - 1;
    if (inside == 0 || inside > kLuTfMaxQuotedNamePart) return false;
    pos = i + 1;
    part = std::u16string_view(t_ + start, pos - start);
    return true;
  }

  bool unquoted(unsigned stops, std::u16string_view& part) {
    const size_t start = pos;
    while (!atEnd() && !stopsAt(t_[pos], stops)) ++pos;
    const size_t length = pos - start;
    if (length == 0 || length > kLuTfMaxNamePart) return false;
    part = std::u16string_view(t_ + start, length);
    return true;
  }

  // A part as most positions take it: quoted without doubled quotes, or unquoted up to a stop.
  bool part(unsigned stops, std::u16string_view& out) {
    return peek() == kQuote ? quoted(false, out) : unquoted(stops, out);
  }

 private:
  const char16_t* t_;
  size_t n_;
};

std::u16string_view cut(std::u16string_view s, size_t max) { return s.substr(0, max); }

}  // namespace

HCY_API uint32_t luTfParseObjectName(char16_t* text, char16_t** cursor, LuTfObjectName* name, uint8_t libraryOnly) {
  if (!text || !*text) return kLuTfNameEmpty;
  size_t n = hcy::wideLength(text);
  while (n > 0 && text[n - 1] == u' ') --n;
  if (n == 0) return kLuTfNameBad;
  text[n] = 0;  // the trimmed text stands even when the parse fails below

  NameScanner s(text, n);
  while (!s.atEnd() && s.peek() == u' ') ++s.pos;

  std::u16string_view first, library, file, member, fourth;
  if (!s.part(kStopSlash | kStopOpen | kStopComma, first)) return kLuTfNameBad;

  if (s.peek() == u'/') {
    ++s.pos;
    library = first;
    const char16_t next = s.peek();
    if (s.atEnd() || next == u'(' || next == u',') {
      if (!libraryOnly) return kLuTfNameBad;
      // A library alone; a list comma behind it is skipped like the comma behind any other item.
      if (next == u',') ++s.pos;
      if (name) name->library.assign(library);
      if (cursor) *cursor = text + s.pos;
      return kLuTfNameParsed;
    }
    if (next == kQuote) {
      if (!s.quoted(true, file)) return kLuTfNameBad;
      const char16_t after = s.peek();
      if (!s.atEnd() && after != u',' && after != u'(') ++s.pos;
    } else if (!s.unquoted(kStopOpen | kStopComma, file)) {
      return kLuTfNameBad;
    }
  } else {
    file = first;
  }

  if (s.peek() == u'(') {
    ++s.pos;
    if (!s.part(kStopComma | kStopClose, member)) return kLuTfNameBad;
    if (s.peek() == u',') {
      ++s.pos;
      if (!s.part(kStopClose, fourth)) return kLuTfNameBad;
    }
    if (s.atEnd()) return kLuTfNameBad;  // the member part is not closed
    ++s.pos;
  }

  if (!s.atEnd()) {
    if (s.peek() != u',') return kLuTfNameBad;
    ++s.pos;
  }

  if (name) {
    name->library.assign(library);
    name->file.assign(file);
    if (member.empty())
      name->member = u"*FIRST";
    else
      name->member.assign(member);
    name->fourth.assign(fourth);
  }
  if (cursor) *cursor = text + s.pos;
  return kLuTfNameParsed;
}

HCY_API bool luTfParseObjectListItem(void* /*unused*/, const char16_t** cursor, LuTfObjectName* name) {
  LuTfObjectName scratch;
  LuTfObjectName& out = name ? *name : scratch;
  out.library.clear();
  out.file.clear();
  out.member = u"*FIRST";
  if (!cursor || !*cursor || !**cursor) return false;

  const std::u16string_view t(*cursor);
  const size_t comma = std::min(t.find(u','), t.size());
  const size_t slash = t.substr(0, comma).find(u'/');
  if (slash == std::u16string_view::npos) return false;
  out.library.assign(t.substr(0, slash));

  size_t next;
  const size_t open = t.substr(0, comma).find(u'(', slash + 1);
  if (open != std::u16string_view::npos) {
    // The ')' is looked for behind the '(' so that a stray ')' before it cannot give a negative length.
    const size_t close = t.find(u')', open + 1);
    if (close == std::u16string_view::npos) return false;
    out.file.assign(t.substr(slash + 1, open - slash - 1));
    if (close > comma) {
      out.member.assign(cut(t.substr(open + 1, comma - open - 1), kLuTfMaxListItemPart));
      out.fourth.assign(cut(t.substr(comma + 1, close - comma - 1), kLuTfMaxListItemPart));
    } else {
      out.member.assign(cut(t.substr(open + 1, close - open - 1), kLuTfMaxListItemPart));
    }
    next = close + 2;  // over the ')' and the list comma behind it
  } else {
    out.file.assign(t.substr(slash + 1, comma - slash - 1));
    next = comma + 1;
  }
  *cursor = next >= t.size() ? nullptr : *cursor + next;
  return true;
}

HCY_API bool luTfIsBlank(const char16_t* c) { return c && (*c == u' ' || *c == 0x3000); }

HCY_API char16_t* luTfTrimBlanks(char16_t* text) {
  if (!text || !*text) return text;
  const size_t n = hcy::wideLength(text);
  size_t end = n;
  while (end > 0 && luTfIsBlank(text + end - 1)) --end;
  if (end == 0) {
    text[1] = 0;  // blanks only: the first one stays
    return text + 1;
  }
  text[end] = 0;
  char16_t* p = text;
  while (luTfIsBlank(p)) ++p;
  return p;
}

HCY_API void luTfUpperOutsideQuotes(char16_t* text) {
  if (!text) return;
  bool inQuotes = false;
  for (char16_t* p = text; *p; ++p) {
    if (*p == kQuote)
      inQuotes = !inQuotes;
    else if (!inQuotes && *p >= u'a' && *p <= u'z')
      *p = static_cast<char16_t>(*p - (u'a' - u'A'));
  }
}

HCY_API void luTfRemoveBlanksOutsideQuotes(char16_t* text) {
  if (!text) return;
  bool inQuotes = false;
  char16_t* out = text;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == kQuote) inQuotes = !inQuotes;
    if (!inQuotes && luTfIsBlank(p)) continue;
    *out++ = *p;
  }
  *out = 0;
}

std::u16string& luTfTrimChar(std::u16string& text, uint32_t mode, char16_t c) {
  if (mode != kLuTfTrimEnd && mode != kLuTfTrimBoth) return text;
  if (mode == kLuTfTrimBoth) {
    const size_t start = text.find_first_not_of(c);
    text.erase(0, start == std::u16string::npos ? text.size() : start);
  }
  const size_t last = text.find_last_not_of(c);
  text.erase(last == std::u16string::npos ? 0 : last + 1);
  return text;
}

bool luTfIsWidePcFileType(int16_t pcFileType) { return pcFileType == 16 || pcFileType == 18 || pcFileType == 21; }

HCY_API std::u16string& luTfGetFileNamePart(std::u16string& out, const char16_t* path) {
  out.clear();
  if (!path) return out;
  std::u16string_view p(path);
  // As the C library splits a path: an "X:" drive, then a directory up to the last separator.
  if (p.size() >= 2 && p[1] == u':') p.remove_prefix(2);
  const size_t sep = p.find_last_of(u"\\/");
  if (sep != std::u16string_view::npos) p.remove_prefix(sep + 1);
  out.assign(p);
  return out;
}

HCY_API void luTfMakeFdfName(const char16_t* dataName, std::u16string& fdfName) {
  fdfName.assign(dataName ? dataName : u"");
  const size_t sep = fdfName.find_last_of(u"\\/");
  const size_t nameStart = sep == std::u16string::npos ? 0 : sep + 1;
  const size_t dot = fdfName.rfind(u'.');
  if (dot != std::u16string::npos && dot >= nameStart) fdfName.erase(dot);
  fdfName += u".FDF";
}
