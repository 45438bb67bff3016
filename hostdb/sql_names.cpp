/*
 * Adds, checks and removes the double quotes around SQL names and searches text without regard to
 * the case of a-z. Two quoting rules live side by side: tableNamePart leaves ordinary names bare,
 * while luTfQuoteSqlName delimits every non-empty name that is not delimited yet. Both rely on
 * isDelimitedName to avoid quoting a name twice. The functions share no state and can be called in
 * any order.
 */
#include "hostdb/sql_names.hpp"

namespace {

constexpr char16_t kQuote = u'"';

bool isNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || c == u'$' || c == u'#' || c == u'@';
}
bool isNameChar(char16_t c) {
  return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

// Characters a name may hold without delimiting in table position; the host folds the letters.
bool isTableNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || isNameChar(c) || c == u'.';
}

}  // namespace

bool luTfNeedsDelimiting(const char16_t* name, size_t length) {
  if (!name || length == 0) return false;
  if (!isNameStart(name[0])) return true;
  for (size_t i = 1; i < length; ++i) {
    if (!isNameChar(name[i])) return true;
  }
  return false;
}

size_t luTfDelimitName(const char16_t* name, size_t length, char16_t* out) {
  size_t n = 0;
  out[n++] = kQuote;
  for (size_t i = 0; i < length; ++i) {
    if (name[i] == kQuote) out[n++] = kQuote;
    out[n++] = name[i];
  }
  out[n++] = kQuote;
  return n;
}

std::u16string luTfDelimitName(std::u16string_view name) {
  // Sized for the worst case, a name made of quotes only: 3 characters need 2 * 3 + 2 = 8. The
  // resize then cuts the buffer to what was written.
  std::u16string out(2 * name.size() + 2, u'\0');
  out.resize(luTfDelimitName(name.data(), name.size(), out.data()));
  return out;
}

void luTfUndelimitName(std::u16string& name) {
  if (name.empty()) return;
  std::u16string out;
  out.reserve(name.size());
  size_t quotes = 0;
  // For "A""B" the opening quote is skipped, the first later quote dropped, the second kept and
  // the third dropped, which leaves A"B. The first character goes even if it is no quote: ABC
  // becomes BC, so call this for delimited names only.
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == kQuote && (++quotes % 2) == 1) continue;
    out += name[i];
  }
  name = std::move(out);
}

void luTfUpperCase(std::u16string& text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
  }
}

size_t luTfFindNoCase(std::u16string_view text, std::u16string_view pattern, size_t start) {
  std::u16string t(text), p(pattern);
  luTfUpperCase(t);
  luTfUpperCase(p);
  // Upper-casing replaces characters one for one, so a position in the copy is valid in the
  // original text.
  return t.find(p, start);
}

size_t luTfFindText(std::u16string_view text, std::u16string_view pattern, bool upperCase) {
  return upperCase ? luTfFindNoCase(text, pattern) : text.find(pattern);
}

bool luTfContainsText(std::u16string_view text, std::u16string_view pattern, bool upperCase) {
  return luTfFindText(text, pattern, upperCase) != std::u16string_view::npos;
}

namespace hcy {

bool isDelimitedName(std::u16string_view name) {
  if (name.size() < 3 || name.front() != kQuote || name.back() != kQuote) return false;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] != kQuote) continue;
    // The second quote of a pair must not be the closing one: in "A"" the quote after A has only
    // the last character behind it, so the name is rejected.
    if (i + 2 >= name.size() || name[i + 1] != kQuote) return false;  // a lone quote inside
    ++i;
  }
  return true;
}

std::u16string tableNamePart(std::u16string_view part) {
  if (isDelimitedName(part)) return std::u16string(part);
  // An empty part is not ordinary and comes out as two quotes.
  bool ordinary = !part.empty();
  bool period = false;
  for (char16_t c : part) {
    ordinary = ordinary && isTableNameChar(c);
    period = period || c == u'.';
  }
  if (!ordinary) return luTfDelimitName(part);
  // An ordinary name holds no quotes, so plain wrapping is enough here: A.B becomes "A.B".
  if (period) return u"\"" + std::u16string(part) + u"\"";
  return std::u16string(part);
}

}  // namespace hcy

HCY_API std::u16string& luTfQuoteSqlName(std::u16string& out, const std::u16string& name) {
  if (name.empty() || hcy::isDelimitedName(name)) {
    out = name;
  } else {
    out = luTfDelimitName(name);
  }
  return out;
}

HCY_API std::u16string& luTfQuoteQualifiedName(std::u16string& out, const std::u16string& name) {
  const size_t slash = name.find(u'/');
  std::u16string part;
  luTfQuoteSqlName(out, name.substr(0, slash));
  if (slash != std::u16string::npos) {
    // The second part ends at a line feed, or at the end of the name when there is none, since
    // substr clamps the large count. LIB/FILE gives "LIB"/"FILE", and LIB/ gives "LIB" without the
    // slash. `name` is read here after `out` was written, so the two must be different strings.
    const std::u16string rest = name.substr(slash + 1, name.find(u'\n', slash + 1) - (slash + 1));
    if (!rest.empty()) {
      out += u'/';
      out += luTfQuoteSqlName(part, rest);
    }
  }
  return out;
}
