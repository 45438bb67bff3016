#include "hostdb/rqs_sqltext.hpp"

#include "foundation/text.hpp"

namespace hcy {
namespace {

bool isSqlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// End of a quoted stretch that starts at `pos` with `quote`; a doubled quote stays inside.
size_t quotedEnd(std::u16string_view text, size_t pos, char16_t quote) {
  size_t i = pos + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

bool isSymbol(std::u16string_view text, const SqlToken& t, char16_t c) {
  return t.kind == SqlTokenKind::Symbol && text[t.pos] == c;
}

std::u16string_view tokenText(std::u16string_view text, const SqlToken& t) { return text.substr(t.pos, t.len); }

// Index of the ")" that closes the "(" at token `open`, or tokens.size() when it is never closed.
size_t matchingParen(std::u16string_view text, const std::vector<SqlToken>& tokens, size_t open) {
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (isSymbol(text, tokens[i], u'(')) ++depth;
    if (isSymbol(text, tokens[i], u')') && --depth == 0) return i;
  }
  return tokens.size();
}

size_t nextNonBlank(const std::vector<SqlToken>& tokens, size_t i) {
  while (i < tokens.size() && tokens[i].kind == SqlTokenKind::Blank) ++i;
  return i;
}

// Tokens that join the items on both sides of a blank in the argument list of the older syntax,
// so that SUBSTR(A CONCAT B 1 2) keeps A CONCAT B as one argument.
bool joinsItems(std::u16string_view text, const SqlToken& t) {
  if (t.kind == SqlTokenKind::Symbol) {
    const char16_t c = text[t.pos];
    return c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'|';
  }
  return t.kind == SqlTokenKind::Word && iequals(tokenText(text, t), u"CONCAT");
}

// SUBSTR(A 1 5) -> SUBSTR(A,1,5) for the function named `name`: only an argument list without a comma
// of its own is the older form. Each gap of blanks between two arguments gets a comma in place of its
// first blank; a gap before the closing parenthesis stays.
void rewriteBlankSeparatedArguments(std::u16string& text, std::u16string_view name) {
  const auto tokens = tokenizeSql(text);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != SqlTokenKind::Word || tokenText(text, tokens[i]) != name) continue;
    if (i > 0 && isSymbol(text, tokens[i - 1], u'.')) continue;  // a function of another schema
    const size_t open = nextNonBlank(tokens, i + 1);
    if (open >= tokens.size() || !isSymbol(text, tokens[open], u'(')) continue;
    const size_t close = matchingParen(text, tokens, open);
    if (close >= tokens.size()) continue;

    // Items at depth 0, each a run of tokens without blanks (a parenthesised group belongs to its item).
    struct Item {
      size_t first, last;
    };
    std::vector<Item> items;
    std::vector<size_t> gaps;  // gaps[k - 1]: the first blank token between items[k - 1] and items[k]
    bool hasComma = false;
    bool inItem = false;
    int depth = 0;
    size_t gap = SIZE_MAX;
    for (size_t k = open + 1; k < close; ++k) {
      const SqlToken& t = tokens[k];
      if (depth == 0 && (t.kind == SqlTokenKind::Blank || t.kind == SqlTokenKind::Comment)) {
        inItem = false;
        if (t.kind == SqlTokenKind::Blank && gap == SIZE_MAX && !items.empty()) gap = k;
        continue;
      }
      if (depth == 0 && isSymbol(text, t, u',')) hasComma = true;
      if (!inItem) {
        if (!items.empty()) gaps.push_back(gap);
        items.push_back({k, k});
        inItem = true;
        gap = SIZE_MAX;
      } else {
        items.back().last = k;
      }
      if (isSymbol(text, t, u'(')) ++depth;
      if (isSymbol(text, t, u')')) --depth;
    }
    if (hasComma || items.size() < 2) continue;
    for (size_t k = 1; k < items.size(); ++k) {
      const size_t gap = gaps[k - 1];
      if (gap == SIZE_MAX) continue;  // separated by a comment only
      const SqlToken& before = tokens[items[k - 1].last];
      const SqlToken& after = tokens[items[k].first];
      if (joinsItems(text, before) || joinsItems(text, after)) continue;
      if (before.kind == SqlTokenKind::Word && iequals(tokenText(text, before), u"CURRENT")) continue;
      text[tokens[gap].pos] = u',';
    }
  }
}

// CURRENT(DATE) -> CURRENT DATE followed by a blank: the parentheses become blanks when they hold one word.
void rewriteCurrent(std::u16string& text) {
  const auto tokens = tokenizeSql(text);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != SqlTokenKind::Word || tokenText(text, tokens[i]) != u"CURRENT") continue;
    if (i > 0 && isSymbol(text, tokens[i - 1], u'.')) continue;
    const size_t open = nextNonBlank(tokens, i + 1);
    if (open >= tokens.size() || !isSymbol(text, tokens[open], u'(')) continue;
    const size_t word = nextNonBlank(tokens, open + 1);
    if (word >= tokens.size() || tokens[word].kind != SqlTokenKind::Word) continue;
    const size_t close = nextNonBlank(tokens, word + 1);
    if (close >= tokens.size() || !isSymbol(text, tokens[close], u')')) continue;
    text[tokens[open].pos] = u' ';
    text[tokens[close].pos] = u' ';
  }
}

// Upper case of the words of a token range; literals, delimited names and comments stay as written.
void appendUpper(std::u16string& out, std::u16string_view text, const SqlToken& t) {
  if (t.kind == SqlTokenKind::Literal || t.kind == SqlTokenKind::Delimited || t.kind == SqlTokenKind::Comment) {
    out += tokenText(text, t);
  } else {
    for (char16_t c : tokenText(text, t)) out += upperChar(c);
  }
}

// Tokens of one list item, without blanks, upper-cased: the form in which select items are compared.
std::u16string normalizedItem(std::u16string_view text, const std::vector<SqlToken>& tokens, size_t first,
                              size_t end) {
  std::u16string out;
  for (size_t k = first; k < end; ++k) {
    if (tokens[k].kind == SqlTokenKind::Blank) continue;
    appendUpper(out, text, tokens[k]);
  }
  return out;
}

// Item ranges [first, end) cut after each comma outside parentheses (the comma belongs to its item).
std::vector<std::pair<size_t, size_t>> listItems(std::u16string_view text, const std::vector<SqlToken>& tokens,
                                                 bool commaInItem) {
  std::vector<std::pair<size_t, size_t>> items;
  int depth = 0;
  size_t first = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (isSymbol(text, tokens[k], u'(')) ++depth;
    if (isSymbol(text, tokens[k], u')') && depth > 0) --depth;
    if (depth == 0 && isSymbol(text, tokens[k], u',')) {
      items.emplace_back(first, commaInItem ? k + 1 : k);
      first = k + 1;
    }
  }
  if (first < tokens.size() || items.empty()) items.emplace_back(first, tokens.size());
  return items;
}

}  // namespace

bool isSqlWordChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@' || (c >= 0x80 && c != 0x3000);
}

std::vector<SqlToken> tokenizeSql(std::u16string_view text) {
  std::vector<SqlToken> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    size_t end = i + 1;
    SqlTokenKind kind = SqlTokenKind::Symbol;
    if (isSqlBlank(c)) {
      kind = SqlTokenKind::Blank;
      while (end < text.size() && isSqlBlank(text[end])) ++end;
    } else if (c == u'\'') {
      kind = SqlTokenKind::Literal;
      end = quotedEnd(text, i, c);
    } else if (c == u'"') {
      kind = SqlTokenKind::Delimited;
      end = quotedEnd(text, i, c);
    } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
      kind = SqlTokenKind::Comment;
      const size_t close = text.find(u"*/", i + 2);
      end = close == std::u16string_view::npos ? text.size() : close + 2;
    } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
      kind = SqlTokenKind::Comment;
      const size_t close = text.find(u'\n', i + 2);
      end = close == std::u16string_view::npos ? text.size() : close;
    } else if (isSqlWordChar(c)) {
      kind = SqlTokenKind::Word;
      while (end < text.size() && isSqlWordChar(text[end])) ++end;
    }
    tokens.push_back({kind, i, end - i});
    i = end;
  }
  return tokens;
}

void replaceFileQualifiers(std::u16string& text, const std::vector<std::u16string>& files) {
  const auto tokens = tokenizeSql(text);
  std::u16string out;
  out.reserve(text.size());
  size_t copied = 0;  // text before this position is in `out`
  for (size_t i = 0; i < tokens.size(); ++i) {
    const SqlToken& t = tokens[i];
    if (t.kind != SqlTokenKind::Word || t.len < 2 || (text[t.pos] != u'T' && text[t.pos] != u't')) continue;
    if (i + 1 >= tokens.size() || !isSymbol(text, tokens[i + 1], u'.')) continue;
    // The number: decimal digits without a leading zero, naming one of the files.
    size_t n = 0;
    bool digits = text[t.pos + 1] != u'0';
    for (size_t k = t.pos + 1; digits && k < t.pos + t.len; ++k) {
      if (text[k] < u'0' || text[k] > u'9' || n > files.size()) {
        digits = false;
      } else {
        n = n * 10 + (text[k] - u'0');
      }
    }
    if (!digits || n == 0 || n > files.size() || files[n - 1].empty()) continue;

    // What stands before it: the start, one of , ( < > =, or blanks after anything else.
    size_t before = i;
    while (before > 0 && tokens[before - 1].kind == SqlTokenKind::Blank) --before;
    const bool hasBlanks = before < i;
    std::u16string_view prefix;
    if (before == 0) {
      prefix = u"";
    } else {
      const SqlToken& p = tokens[before - 1];
      const bool joined = p.kind == SqlTokenKind::Symbol &&
                          std::u16string_view(u",(<>=").find(text[p.pos]) != std::u16string_view::npos;
      if (joined) {
        prefix = u"";
      } else if (hasBlanks) {
        prefix = u" ";
      } else {
        continue;
      }
    }
    const size_t start = before < i ? tokens[before].pos : t.pos;
    out.append(text, copied, start - copied);
    out += prefix;
    out += files[n - 1];
    out += u'.';
    copied = tokens[i + 1].pos + 1;
    ++i;  // the dot
  }
  if (copied == 0) return;
  out.append(text, copied, std::u16string::npos);
  text = std::move(out);
}

std::vector<std::u16string> splitSelectList(std::u16string_view selectList) {
  const auto tokens = tokenizeSql(selectList);
  std::vector<std::u16string> items;
  for (const auto& [first, end] : listItems(selectList, tokens, false)) {
    items.push_back(normalizedItem(selectList, tokens, first, end));
  }
  return items;
}

}  // namespace hcy

using hcy::SqlToken;
using hcy::SqlTokenKind;

void luTfRewriteSqlFunctions(std::u16string& text) {
  hcy::rewriteBlankSeparatedArguments(text, u"SUBSTR");
  hcy::rewriteBlankSeparatedArguments(text, u"TIMESTAMP");
  hcy::rewriteCurrent(text);
}

bool luTfConvertOrderBy(std::u16string_view selectList, std::u16string& orderBy) {
  const std::vector<std::u16string> select = hcy::splitSelectList(selectList);
  const auto tokens = hcy::tokenizeSql(orderBy);
  std::u16string out;
  for (const auto& [first, end] : hcy::listItems(orderBy, tokens, true)) {
    // The first part runs to the last ")" of the item, the second part is the rest.
    size_t split = first;
    for (size_t k = first; k < end; ++k) {
      if (hcy::isSymbol(orderBy, tokens[k], u')')) split = k + 1;
    }
    bool hasOpen = false;
    for (size_t k = first; k < (split > first ? split : end); ++k) {
      if (hcy::isSymbol(orderBy, tokens[k], u'(')) hasOpen = true;
    }
    if (!hasOpen) {
      for (size_t k = first; k < end; ++k) hcy::appendUpper(out, orderBy, tokens[k]);
      continue;
    }
    const std::u16string expression = split > first ? hcy::normalizedItem(orderBy, tokens, first, split)
                                                    : hcy::normalizedItem(orderBy, tokens, first, end);
    size_t index = 0;
    while (index < select.size() && select[index] != expression) ++index;
    if (index == select.size()) return false;
    out += hcy::wideDecimal(static_cast<int64_t>(index + 1));
    out += u' ';
    for (size_t k = split > first ? split : end; k < end; ++k) hcy::appendUpper(out, orderBy, tokens[k]);
  }
  orderBy = std::move(out);
  return true;
}

void luTfReplaceFileQualifier(uint32_t n, std::u16string_view fileName, std::u16string& text) {
  if (n == 0) return;
  // Empty names leave the qualifiers of the other numbers alone.
  std::vector<std::u16string> files(n);
  files[n - 1] = fileName;
  hcy::replaceFileQualifiers(text, files);
}
