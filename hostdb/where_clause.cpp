// The parameter markers of a WHERE clause: cutting the clause out of a statement, parsing it into one
// record per marker, and writing labels or values back into the statement.
#include "hcytfutl/where_clause.h"

#include <string>
#include <string_view>

#include "foundation/text.hpp"

namespace {

using std::u16string;
using std::u16string_view;
constexpr size_t npos = u16string::npos;

constexpr u16string_view kLabelStart = u"/*LABEL ";
constexpr u16string_view kLabelEnd = u" ENDLABEL*/";
constexpr size_t kLabelFrame = kLabelStart.size() + kLabelEnd.size();  // 19

// White space as SQL text holds it, the ideographic blank included.
bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000;
}

// A character that continues a name or keyword: a keyword must not stand inside a longer name.
bool isWordChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@' || c >= 0x80;
}

bool startsWithNoCase(u16string_view text, size_t at, u16string_view word) {
  return at <= text.size() && text.size() - at >= word.size() && hcy::iequals(text.substr(at, word.size()), word);
}

bool atComment(u16string_view t, size_t at) {
  return at + 1 < t.size() && t[at] == u'/' && t[at + 1] == u'*';
}

// Position after the comment that starts at `at`; the end of the text when it is not closed.
size_t commentEnd(u16string_view t, size_t at) {
  const size_t close = t.find(u"*/", at + 2);
  return close == npos ? t.size() : close + 2;
}

// ---------------------------------------------------------------------------------------------------
// The scanners of one WHERE clause.

// What each character of a clause is part of. A marker, a connector and the end of a field or an
// operator are found only in code: a "?" inside a literal, a delimited name or a comment is none.
enum class Part : uint8_t { kCode, kLiteral, kName, kComment, kCommentStart };

std::vector<Part> partsOf(u16string_view t) {
  std::vector<Part> parts(t.size(), Part::kCode);
  size_t i = 0;
  while (i < t.size()) {
    const char16_t c = t[i];
    size_t end = i + 1;
    Part part = Part::kCode;
    if (c == u'\'' || c == u'"') {
      const size_t close = t.find(c, i + 1);  // a doubled quote reads as two quoted stretches
      end = close == npos ? t.size() : close + 1;
      part = c == u'\'' ? Part::kLiteral : Part::kName;
    } else if (atComment(t, i)) {
      end = commentEnd(t, i);
      part = Part::kComment;
    }
    for (size_t k = i; k < end; ++k) parts[k] = part;
    if (part == Part::kComment) parts[i] = Part::kCommentStart;
    i = end;
  }
  return parts;
}

class ClauseParser {
 public:
  ClauseParser(u16string_view text, uint8_t* unlabelled, std::vector<LuTfWhereMarker>* markers)
      : t_(text), parts_(partsOf(text)), unlabelled_(unlabelled), markers_(markers) {}

  uint32_t Parse() {
    if (t_.empty()) return kLuTfWhereBadText;
    while (pos_ < t_.size()) {
      const size_t start = pos_;
      SkipBlanks();
      u16string field, op;
      if (!ReadField(&field)) return kLuTfWhereBadText;
      SkipBlanks();
      if (!ReadOperator(&op)) return kLuTfWhereBadText;
      SkipBlanks();
      ReadValues(field, op);
      SkipBlanks();
      if (pos_ < t_.size()) SkipConnector();
      SkipBlanks();
      if (pos_ == start) ++pos_;  // never stand still on a character no scanner takes
    }
    return kLuTfWhereOk;
  }

 private:
  void SkipBlanks() {
    while (pos_ < t_.size() && isBlank(t_[pos_])) ++pos_;
  }

  bool code(size_t at) const { return parts_[at] == Part::kCode; }
  bool commentAt(size_t at) const { return parts_[at] == Part::kCommentStart; }

  // Up to a blank, "<", "=" or ">" outside a delimited name or a literal; false at the end of the text.
  bool ReadField(u16string* field) {
    while (pos_ < t_.size()) {
      const char16_t c = t_[pos_];
      if (commentAt(pos_)) {
        pos_ = commentEnd(t_, pos_);
        continue;
      }
      if (!code(pos_)) {
        *field += c;  // a delimited name or a literal belongs to the field as written
        ++pos_;
        continue;
      }
      if (isBlank(c) || c == u'<' || c == u'=' || c == u'>') return true;
      ++pos_;
      if (c == u'(' || c == u'/' || c == u'*') continue;
      *field += c;
    }
    return false;
  }

  // A symbolic operator of one or two characters, or a word operator; false at the end of the text.
  bool ReadOperator(u16string* op) {
    bool afterAngle = false;
    while (pos_ < t_.size()) {
      const char16_t c = t_[pos_];
      if (commentAt(pos_)) {
        pos_ = commentEnd(t_, pos_);
        continue;
      }
      // A literal or a delimited name starts the value.
      if (isBlank(c) || !code(pos_) || c == u'?') return true;
      ++pos_;
      if (c == u'=') {
        *op += c;
        return true;
      }
      if (c == u'<' || c == u'>') {
        *op += c;
        afterAngle = true;
        continue;
      }
      if (c == u'/' || c == u'*') continue;
      if (afterAngle) return true;  // taken with the operator, part of neither it nor the value
      *op += c;
    }
    return false;
  }

  // The values of one condition up to its end; each marker appends a record.
  void ReadValues(const u16string& field, const u16string& op) {
    const bool between = hcy::iequals(op, u"BETWEEN");
    u16string opText = op;
    u16string token;        // characters that are no value syntax, outside literals
    size_t wordStart = 0;   // text position of the current word of the token
    size_t wordLength = 0;  // its length (0: no word since the last blank or syntax character)
    bool switched = false;  // the AND of a BETWEEN was read
    bool started = false;   // something besides comments was read
    uint32_t open = 0, close = 0;
    while (pos_ < t_.size()) {
      const char16_t c = t_[pos_];
      if (commentAt(pos_)) {
        pos_ = commentEnd(t_, pos_);
        continue;
      }
      if (parts_[pos_] == Part::kLiteral) {  // not collected
        started = true;
        wordLength = 0;
        ++pos_;
        continue;
      }
      if (parts_[pos_] == Part::kName) {  // one word of the token, blanks and all
        started = true;
        if (wordLength == 0) wordStart = pos_;
        ++wordLength;
        token += c;
        ++pos_;
        continue;
      }
      if (isBlank(c) && !started) {
        SkipBlanks();  // blanks after a comment that stands before the value
        continue;
      }
      started = true;
      if (isBlank(c)) {
        const u16string_view word = t_.substr(wordStart, wordLength);
        const bool andWord = wordLength > 0 && hcy::iequals(word, u"AND");
        if (between) {
          if (andWord && !switched) {
            switched = true;
            token.clear();
          } else if (switched) {
            return;
          }
        } else if (token.empty()) {
          // Inside parentheses the list goes on to its closing parenthesis.
          if (open <= close) return;
        } else {
          // A value written as a number, a name or an expression ends at the connector that follows
          // it, which is left for the connector scanner.
          if (andWord || (wordLength > 0 && hcy::iequals(word, u"OR"))) {
            pos_ = wordStart;
            return;
          }
        }
        wordLength = 0;
        SkipBlanks();
        continue;
      }
      ++pos_;
      if (c != u'(' && c != u')' && c != u',' && c != u'?') {
        if (wordLength == 0) wordStart = pos_ - 1;
        ++wordLength;
        token += c;
        continue;
      }
      wordLength = 0;
      switch (c) {
        case u'(':
          if (!token.empty()) {
            opText += u" " + token + u"(";  // a function call
            token.clear();
          }
          ++open;
          break;
        case u')':
          if (++close == open) return;
          break;
        case u',':
          if (!token.empty() && !switched) opText += token + u",";
          token.clear();
          break;
        case u'?':
          AddMarker(field, switched ? u16string(u"AND") : opText, pos_ - 1, open > close);
          break;
      }
    }
  }

  // The record of the marker at `marker`; the scan goes on after the marker or its label.
  void AddMarker(const u16string& field, const u16string& op, size_t marker, bool inParentheses) {
    LuTfWhereMarker m;
    m.field = field;
    m.operatorText = op;
    m.markerPosition = marker;
    m.labelPosition = marker;
    size_t p = marker + 1;
    while (p < t_.size() && isBlank(t_[p])) ++p;
    size_t labelAt = 0, labelLength = 0, end = 0;
    if (FindLabel(p, &labelAt, &labelLength, &end)) {
      m.prompt = u16string(t_.substr(labelAt, labelLength));
      m.labelPosition = labelAt;
      m.labelLength = labelLength;
      m.labelled = 1;
      pos_ = end;
    } else {
      if (unlabelled_) *unlabelled_ = 1;
      m.prompt = field + u" " + op + u" ?";
      if (inParentheses) m.prompt += u"...";
    }
    markers_->push_back(std::move(m));
  }

  // A label comment from `p` on, before a blank, ")", "," or a literal or delimited name.
  bool FindLabel(size_t p, size_t* labelAt, size_t* labelLength, size_t* end) const {
    while (p < t_.size()) {
      if (!code(p) && !commentAt(p)) return false;
      if (commentAt(p)) {
        const size_t close = t_.find(u"*/", p + 2);
        if (close == npos) return false;
        const size_t after = close + 2;
        if (after - p >= kLabelFrame && startsWithNoCase(t_, p, kLabelStart) &&
            startsWithNoCase(t_, after - kLabelEnd.size(), kLabelEnd)) {
          *labelAt = p + kLabelStart.size();
          *labelLength = after - kLabelFrame - p;
          *end = after;
          return true;
        }
        p = after;
        continue;
      }
      const char16_t c = t_[p];
      if (isBlank(c) || c == u')' || c == u',') return false;
      ++p;
    }
    return false;
  }

  // Past the "AND" or "OR" that joins two conditions, onto the blank, quote or "(" after it. Letters
  // inside literals and delimited names are no connector.
  void SkipConnector() {
    u16string letters;
    while (pos_ < t_.size()) {
      const char16_t c = t_[pos_];
      if (commentAt(pos_)) {
        pos_ = commentEnd(t_, pos_);
        continue;
      }
      if ((code(pos_) && (isBlank(c) || c == u'(')) || (c == u'"' && parts_[pos_] == Part::kName)) {
        if (hcy::iequals(letters, u"AND") || hcy::iequals(letters, u"OR")) return;
        letters.clear();
      } else if (code(pos_) && u16string_view(u"ADNORadnor").find(c) != npos) {
        letters += c;
      }
      ++pos_;
    }
  }

  u16string_view t_;
  std::vector<Part> parts_;
  size_t pos_ = 0;
  uint8_t* unlabelled_;
  std::vector<LuTfWhereMarker>* markers_;
};

// ---------------------------------------------------------------------------------------------------
// Keywords of a statement.

// Calls f(position, depth) for every character of t[from, to) outside string literals, delimited names
// and comments; depth counts the parentheses open since `from`. Stops when f returns true.
template <class F>
void forEachCodeChar(u16string_view t, size_t from, size_t to, F&& f) {
  int depth = 0;
  size_t i = from;
  while (i < to) {
    const char16_t c = t[i];
    if (c == u'\'' || c == u'"') {
      const size_t close = t.find(c, i + 1);  // a doubled quote reads as two quoted stretches
      i = close == npos ? to : close + 1;
      continue;
    }
    if (atComment(t, i)) {
      i = commentEnd(t, i);
      continue;
    }
    if (c == u')') --depth;
    if (f(i, depth)) return;
    if (c == u'(') ++depth;
    ++i;
  }
}

// The keyword (ignoring case) standing as a word at the start position: not inside a longer name.
bool keywordAt(u16string_view t, size_t at, u16string_view word) {
  if (!startsWithNoCase(t, at, word)) return false;
  if (at > 0 && isWordChar(t[at - 1])) return false;
  const size_t after = at + word.size();
  return after >= t.size() || !isWordChar(t[after]);
}

// "GROUP BY" and "ORDER BY": the first word, blanks, "BY".
bool clauseKeywordAt(u16string_view t, size_t at, u16string_view first) {
  if (!keywordAt(t, at, first)) return false;
  size_t p = at + first.size();
  const size_t blanks = p;
  while (p < t.size() && isBlank(t[p])) ++p;
  return p > blanks && keywordAt(t, p, u"BY");
}

// First position of the keyword in t[from, to) at the level of `from`; npos when none.
size_t findKeyword(u16string_view t, size_t from, size_t to, u16string_view word, bool anyDepth = false) {
  size_t found = npos;
  forEachCodeChar(t, from, to, [&](size_t i, int depth) {
    if ((depth == 0 || anyDepth) && keywordAt(t, i, word)) found = i;
    return found != npos;
  });
  return found;
}

size_t findClauseKeyword(u16string_view t, size_t from, size_t to, u16string_view first) {
  size_t found = npos;
  forEachCodeChar(t, from, to, [&](size_t i, int depth) {
    if (depth == 0 && clauseKeywordAt(t, i, first)) found = i;
    return found != npos;
  });
  return found;
}

// The ")" that closes a parenthesis opened before `from`; the end of the text when none does.
size_t enclosingClose(u16string_view t, size_t from) {
  size_t found = t.size();
  forEachCodeChar(t, from, t.size(), [&](size_t i, int depth) {
    if (depth < 0) found = i;
    return depth < 0;
  });
  return found;
}

bool holdsMarker(u16string_view t) {
  bool found = false;
  forEachCodeChar(t, 0, t.size(), [&](size_t i, int) { return found = t[i] == u'?'; });
  return found;
}

// ---------------------------------------------------------------------------------------------------
// Values in place of markers.

// A string literal from `p` ('...' with doubled quotes); p moves behind it.
bool readStringLiteral(u16string_view v, size_t* p) {
  if (*p >= v.size() || v[*p] != u'\'') return false;
  for (size_t i = *p + 1; i < v.size(); ++i) {
    if (v[i] != u'\'') continue;
    if (i + 1 < v.size() && v[i + 1] == u'\'') {
      ++i;
      continue;
    }
    *p = i + 1;
    return true;
  }
  return false;
}

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

size_t skipDigits(u16string_view v, size_t p) {
  while (p < v.size() && isDigit(v[p])) ++p;
  return p;
}

// [+-] digits [. digits] [E [+-] digits], or [+-] . digits [...].
bool readNumber(u16string_view v, size_t* p) {
  size_t i = *p;
  if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) ++i;
  const size_t intStart = i;
  i = skipDigits(v, i);
  bool digits = i > intStart;
  if (i < v.size() && v[i] == u'.') {
    const size_t fracStart = ++i;
    i = skipDigits(v, i);
    digits = digits || i > fracStart;
  }
  if (!digits) return false;
  if (i < v.size() && (v[i] == u'E' || v[i] == u'e')) {
    size_t e = i + 1;
    if (e < v.size() && (v[e] == u'+' || v[e] == u'-')) ++e;
    const size_t expStart = e;
    e = skipDigits(v, e);
    if (e == expStart) return false;
    i = e;
  }
  *p = i;
  return true;
}

bool readConstant(u16string_view v, size_t* p) {
  if (readStringLiteral(v, p) || readNumber(v, p)) return true;
  const size_t i = *p;
  if (i + 1 < v.size() && v[i + 1] == u'\'') {
    const char16_t prefix = hcy::upperChar(v[i]);
    size_t q = i + 1;
    if (prefix == u'X') {
      if (!readStringLiteral(v, &q)) return false;
      for (size_t k = i + 2; k + 1 < q; ++k) {
        const char16_t h = hcy::upperChar(v[k]);
        if (!isDigit(h) && !(h >= u'A' && h <= u'F')) return false;
      }
      *p = q;
      return true;
    }
    if ((prefix == u'G' || prefix == u'N') && readStringLiteral(v, &q)) {
      *p = q;
      return true;
    }
    return false;
  }
  // CURRENT DATE, CURRENT_DATE and the like.
  if (keywordAt(v, i, u"CURRENT") || startsWithNoCase(v, i, u"CURRENT_")) {
    size_t q = i + 7;
    if (q < v.size() && v[q] == u'_') {
      ++q;
    } else {
      const size_t blanks = q;
      while (q < v.size() && isBlank(v[q])) ++q;
      if (q == blanks) return false;
    }
    for (u16string_view reg : {u"TIMESTAMP", u"DATE", u"TIME"}) {
      const size_t after = q + reg.size();
      if (startsWithNoCase(v, q, reg) && (after == v.size() || !isWordChar(v[after]))) {
        *p = after;
        return true;
      }
    }
  }
  return false;
}

// One or more constants separated by commas, blanks around them allowed.
bool isConstantList(u16string_view v) {
  size_t p = 0;
  for (;;) {
    while (p < v.size() && isBlank(v[p])) ++p;
    if (!readConstant(v, &p)) return false;
    while (p < v.size() && isBlank(v[p])) ++p;
    if (p == v.size()) return true;
    if (v[p] != u',') return false;
    ++p;
  }
}

u16string sqlValue(const u16string& value) {
  if (isConstantList(value)) return value;
  u16string out = u"'";
  for (char16_t c : value) {
    if (c == u'\'') out += c;
    out += c;
  }
  return out + u"'";
}

// The prompt as it stands in a label comment: "/*" and "*/" broken by a blank.
u16string labelText(const u16string& prompt) {
  u16string out;
  out.reserve(prompt.size());
  for (char16_t c : prompt) {
    if (!out.empty() && ((out.back() == u'*' && c == u'/') || (out.back() == u'/' && c == u'*'))) out += u' ';
    out += c;
  }
  return out;
}

bool labelCommentAt(u16string_view t, size_t at, size_t labelLength) {
  return startsWithNoCase(t, at, kLabelStart) && startsWithNoCase(t, at + kLabelStart.size() + labelLength, kLabelEnd);
}

// position + shift as an index of a text of `size` characters (the end included); false outside it.
bool shiftedIndex(uint64_t position, int64_t shift, size_t size, size_t* out) {
  const uint64_t magnitude = shift < 0 ? static_cast<uint64_t>(-shift) : static_cast<uint64_t>(shift);
  if (position > size + magnitude) return false;
  const int64_t at = static_cast<int64_t>(position) + shift;
  if (at < 0 || static_cast<uint64_t>(at) > size) return false;
  *out = static_cast<size_t>(at);
  return true;
}

// Every record of value mode, applied to `text`; false at the first that does not fit.
bool fillValues(u16string& text, const std::vector<LuTfWhereMarker>& markers) {
  int64_t shift = 0;  // growth so far
  for (const LuTfWhereMarker& m : markers) {
    size_t at = 0;
    if (!shiftedIndex(m.markerPosition, shift, text.size(), &at) || at == text.size() || text[at] != u'?')
      return false;
    // Kept apart from what stands before it: after X a quoted value would read as a hex literal,
    // after "-" a negative number would start a comment, after another value the two would join.
    u16string value = sqlValue(m.value);
    if (at > 0 && !isBlank(text[at - 1]) && u16string_view(u"(,=<>").find(text[at - 1]) == npos)
      value.insert(value.begin(), u' ');
    text.replace(at, 1, value);
    shift += static_cast<int64_t>(value.size()) - 1;
  }
  return true;
}

// Every record of label mode, applied to `text`; false at the first that does not fit.
bool fillLabels(u16string& text, std::vector<LuTfWhereMarker>& markers, bool replaceLabels) {
  int64_t shift = 0;  // characters inserted less characters removed so far
  for (LuTfWhereMarker& m : markers) {
    size_t at = 0;
    if (!m.labelled && !m.prompt.empty()) {
      if (!shiftedIndex(m.markerPosition, shift, text.size(), &at) || at == text.size() || text[at] != u'?')
        return false;
      const u16string comment = u16string(kLabelStart) + labelText(m.prompt) + u16string(kLabelEnd);
      text.insert(at + 1, comment);
      shift += static_cast<int64_t>(comment.size());
    } else if (!m.labelled) {
      // A label comment that stands at the label position goes.
      if (m.labelLength > text.size() || !shiftedIndex(m.labelPosition, shift, text.size(), &at) ||
          !labelCommentAt(text, at, m.labelLength))
        continue;
      const size_t length = m.labelLength + kLabelFrame;
      text.erase(at, length);
      shift -= static_cast<int64_t>(length);
    } else if (replaceLabels) {
      if (m.labelLength > text.size() || !shiftedIndex(m.labelPosition, shift, text.size(), &at) ||
          at < kLabelStart.size() || !labelCommentAt(text, at - kLabelStart.size(), m.labelLength))
        return false;
      const u16string label = labelText(m.prompt);
      text.replace(at, m.labelLength, label);
      shift += static_cast<int64_t>(label.size()) - static_cast<int64_t>(m.labelLength);
      m.labelLength = label.size();
    }
  }
  return true;
}

bool inOrder(const std::vector<LuTfWhereMarker>& markers) {
  for (size_t i = 1; i < markers.size(); ++i) {
    if (markers[i].markerPosition <= markers[i - 1].markerPosition) return false;
  }
  return true;
}

}  // namespace

HCY_API uint32_t luTfParseWhereClause(std::u16string text, uint8_t* unlabelled,
                                      std::vector<LuTfWhereMarker>* markers) {
  if (!markers) return kLuTfWhereBadText;
  return ClauseParser(text, unlabelled, markers).Parse();
}

HCY_API uint32_t luTfFillWhereMarkers(std::u16string& statement, uint8_t mode,
                                      std::vector<LuTfWhereMarker>* markers, uint8_t replaceLabels) {
  if (!markers || markers->empty()) return kLuTfWhereOk;
  if (!inOrder(*markers)) return kLuTfWhereBadText;
  // Applied to a copy: a record that does not fit leaves the statement as it was.
  u16string text = statement;
  std::vector<LuTfWhereMarker> records = *markers;
  const bool done = mode == 0 ? fillValues(text, records) : fillLabels(text, records, replaceLabels != 0);
  if (!done) return kLuTfWhereBadText;
  statement = std::move(text);
  *markers = std::move(records);
  return kLuTfWhereOk;
}

HCY_API uint32_t luTfSplitStatement(std::u16string statement, std::u16string& clause, uint64_t* position) {
  if (statement.empty()) return kLuTfWhereBadText;
  const u16string_view t = statement;
  // The statement's own WHERE; a statement whose only WHERE stands in a subselect has that one.
  size_t where = findKeyword(t, 0, t.size(), u"WHERE");
  if (where == npos) where = findKeyword(t, 0, t.size(), u"WHERE", true);
  if (where == npos) return kLuTfWhereBadText;
  const size_t start = where + 5;
  // The clause ends at its GROUP BY or ORDER BY, or where its subselect ends.
  const size_t limit = enclosingClose(t, start);
  size_t end = findClauseKeyword(t, start, limit, u"GROUP");
  if (end == npos) end = findClauseKeyword(t, start, limit, u"ORDER");
  if (end == npos) end = limit;
  clause = statement.substr(start, end - start);
  if (position) *position = start;
  const u16string_view c = clause;
  if (findKeyword(c, 0, c.size(), u"WHERE", true) != npos && holdsMarker(c)) return kLuTfWhereNestedMarker;
  return kLuTfWhereOk;
}

HCY_API void luTfReplaceTextRange(std::u16string& text, std::u16string value, uint64_t position,
                                  uint64_t count) {
  if (position > text.size()) return;
  text.replace(static_cast<size_t>(position), static_cast<size_t>(count), value);
}
