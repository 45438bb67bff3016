/*
 * Cuts SQL text into tokens in one pass from left to right and quotes names and strings again for
 * SQLite. Each turn of the loop skips blanks or a comment, or reads one token by its first bytes,
 * trying prefixed literals before names because their prefixes are letters too. Token values come
 * out decoded, so later code sees neither quotes nor hex digits. The first error ends the pass,
 * and on success the list closes with an End token.
 */
#include "services/host/lexer.hpp"

#include "platform/hostdb.hpp"
#include "platform/utf.hpp"

namespace hcy::host {

namespace {

// Every byte from 0x80 up counts as a letter, so UTF-8 letters outside ASCII stay whole in a name
// without being decoded.
bool identStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '#' || c == '@' || c == '_' || c >= 0x80; }
bool identPart(unsigned char c) { return identStart(c) || (c >= '0' && c <= '9'); }

SqlError syntax(std::string text, std::string messageId = "SQL0104", std::string state = "42601") {
  return SqlError{kDcSqlError, std::move(state), std::move(messageId), std::move(text), ""};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// GX'..' or UX'..' at *i: UTF-16 code units, four hex digits each, as UTF-8 text of a Graphic token.
bool graphicHex(std::string_view s, size_t* i, Token* t, SqlError* error) {
  // The offset 3 steps over the prefix letter, the X and the opening quote. *i moves only on
  // success, so the error text can still name where the constant began.
  const size_t end = s.find('\'', *i + 3);
  if (end == std::string_view::npos) {
    *error = syntax("String constant beginning at " + std::to_string(*i) + " not delimited.", "SQL0010", "42603");
    return false;
  }
  const std::string_view hex = s.substr(*i + 3, end - *i - 3);
  std::u16string units;
  // Digits must come in fours; an empty constant passes and gives an empty text.
  bool ok = hex.size() % 4 == 0;
  for (size_t k = 0; ok && k < hex.size(); k += 4) {
    int unit = 0;
    for (size_t d = 0; d < 4 && ok; ++d) {
      const int v = hexValue(hex[k + d]);
      ok = v >= 0;
      unit = unit * 16 + v;
    }
    units += static_cast<char16_t>(unit);
  }
  if (!ok) {
    *error = syntax("Hexadecimal constant not valid.", "SQL0104", "42606");
    return false;
  }
  t->kind = Tok::Graphic;
  // The units are converted together, not one by one, so that a surrogate pair such as D83D DE00
  // becomes one character.
  t->text = toUtf8(units);
  *i = end + 1;
  return true;
}

}  // namespace

// Clears *out first; after a failure it holds the tokens read before the error. Offsets count
// bytes of s, not characters.
bool tokenize(std::string_view s, std::vector<Token>* out, SqlError* error) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      ++i;
      continue;
    }
    // Comments are tested before operators, or -- would come out as two minus signs. The newline
    // is left for the blank test above.
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) {
        *error = syntax("Comment not closed.", "SQL0060", "42603");
        return false;
      }
      i = end + 2;
      continue;
    }
    Token t;
    t.offset = i;
    // Must precede the name branch, which would take GX or UX as an identifier and leave the
    // quoted part as a separate string.
    if ((c == 'G' || c == 'g' || c == 'U' || c == 'u') && i + 2 < s.size() && (s[i + 1] == 'X' || s[i + 1] == 'x') &&
        s[i + 2] == '\'') {
      if (!graphicHex(s, &i, &t, error)) return false;
      out->push_back(std::move(t));
      continue;
    }
    // G'...' and N'...': a graphic string, read as a string literal.
    const bool graphicString = (c == 'G' || c == 'g' || c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'';
    // Steps onto the quote so that the quoted-text branch below can treat the constant like a
    // plain string; t.offset keeps the position of the prefix.
    if (graphicString) ++i;
    if (!graphicString && (c == 'X' || c == 'x') && i + 1 < s.size() && s[i + 1] == '\'') {
      const size_t end = s.find('\'', i + 2);
      if (end == std::string_view::npos) {
        *error = syntax("String constant beginning at " + std::to_string(i) + " not delimited.", "SQL0010", "42603");
        return false;
      }
      std::string_view hex = s.substr(i + 2, end - i - 2);
      if (hex.size() % 2) {
        *error = syntax("Hexadecimal constant not valid.", "SQL0104", "42606");
        return false;
      }
      for (size_t k = 0; k < hex.size(); k += 2) {
        const int h = hexValue(hex[k]), l = hexValue(hex[k + 1]);
        if (h < 0 || l < 0) {
          *error = syntax("Hexadecimal constant not valid.", "SQL0104", "42606");
          return false;
        }
        // Two digits make one byte, high half first: X'4A' gives 4 * 16 + 10 = 74, the byte 0x4A.
        // The bytes are kept as they are, with no character conversion.
        t.text += static_cast<char>(h * 16 + l);
      }
      t.kind = Tok::Hex;
      i = end + 1;
    } else if (!graphicString && identStart(c)) {
      size_t j = i;
      while (j < s.size() && identPart(static_cast<unsigned char>(s[j]))) ++j;
      t.kind = Tok::Ident;
      for (size_t k = i; k < j; ++k) {
        char ch = s[k];
        // Only a to z are raised; the bytes of other letters stay as written, and delimited names
        // do not pass here at all.
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        t.text += ch;
      }
      i = j;
    } else if (graphicString || c == '"' || c == '\'') {
      const char q = graphicString ? '\'' : static_cast<char>(c);
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) {
          if (q == '\'') *error = syntax("String constant beginning at " + std::to_string(i) + " not delimited.", "SQL0010", "42603");
          else *error = syntax("Delimited name beginning at " + std::to_string(i) + " not closed.", "SQL0010", "42603");
          return false;
        }
        if (s[j] == q) {
          // A doubled quote stands for one and does not end the text: 'it''s' gives it's.
          if (j + 1 < s.size() && s[j + 1] == q) {
            t.text += q;
            j += 2;
            continue;
          }
          break;
        }
        t.text += s[j++];
      }
      t.kind = graphicString ? Tok::Graphic : q == '\'' ? Tok::String : Tok::Delimited;
      // An empty string literal is a valid value, but an empty name is not.
      if (t.kind == Tok::Delimited && t.text.empty()) {
        *error = syntax("Delimited name is empty.", "SQL0104", "42601");
        return false;
      }
      i = j + 1;
    } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      size_t j = i;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
      if (j < s.size() && (s[j] == 'E' || s[j] == 'e')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        // The E belongs to the number only if a digit follows it, with or without a sign: 1.5E+3
        // is one token, while 1EX is the number 1 and the name EX. A leading sign is never
        // included; -5 is an operator and a number.
        if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
          j = k;
          while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        }
      }
      t.kind = Tok::Number;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (c == '?') {
      t.kind = Tok::Param;
      t.text = "?";
      ++i;
    } else {
      // Pairs are tried before single characters, or <= would split into < and =.
      static const char* const kTwo[] = {"||", "<>", "<=", ">=", "!=", "!<", "!>"};
      t.kind = Tok::Op;
      for (const char* two : kTwo) {
        const size_t n = std::char_traits<char>::length(two);
        if (s.substr(i, n) == two) {
          t.text = two;
          break;
        }
      }
      if (t.text.empty()) {
        if (std::string_view("(),.;*/+-=<>:|&%").find(static_cast<char>(c)) == std::string_view::npos) {
          *error = syntax(std::string("Character ") + static_cast<char>(c) + " not valid.", "SQL0007", "42601");
          return false;
        }
        t.text = std::string(1, static_cast<char>(c));
      }
      i += t.text.size();
      // Spellings with ! are folded into the standard ones, so the parser meets one form of each:
      // a !< b arrives as a >= b.
      if (t.text == "!=") t.text = "<>";
      else if (t.text == "!<") t.text = ">=";
      else if (t.text == "!>") t.text = "<=";
    }
    // The length is counted in UTF-8 bytes after doubled quotes are folded; 128 still passes.
    if ((t.kind == Tok::Ident || t.kind == Tok::Delimited) && t.text.size() > kMaxNameLength) {
      *error = syntax("Name " + t.text.substr(0, 20) + "... too long.", "SQL0107", "42622");
      return false;
    }
    out->push_back(std::move(t));
  }
  // The End token lets a parser look at the current token without testing for the end of the list;
  // its offset is the length of the text.
  Token end;
  end.offset = s.size();
  out->push_back(end);
  return true;
}

// Doubles inner quotes, the reverse of what tokenize does: the name a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + '"';
}

std::string quoteString(std::string_view value) {
  std::string r = "'";
  for (char c : value) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + '\'';
}

}  // namespace hcy::host
