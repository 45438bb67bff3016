// Parameter markers of WHERE clauses: clauses parsed into their records and written back with labels
// and values, and the clause cut out of a statement.
#include "hcytfutl/where_clause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.hpp"

namespace hcy::test {
namespace {

// One record as "field|operator|prompt|marker position", with "|label at <position>+<length>" for a
// labelled one.
std::string shown(const LuTfWhereMarker& m) {
  // The marker position is a zero-based index into the parsed clause in UTF-16 units: in "A = ?"
  // the marker is character 4, so the record reads "A|=|A = ?|4".
  std::string s = toUtf8(m.field) + "|" + toUtf8(m.operatorText) + "|" + toUtf8(m.prompt) + "|" +
                  std::to_string(m.markerPosition);
  if (m.labelled) s += "|label at " + std::to_string(m.labelPosition) + "+" + std::to_string(m.labelLength);
  return s;
}

// Turns a whole parse result into strings through the overload above, in record order, so that one
// comparison covers the number of records, their order and their contents.
std::vector<std::string> shown(const std::vector<LuTfWhereMarker>& markers) {
  std::vector<std::string> out;
  for (const auto& m : markers) out.push_back(shown(m));
  return out;
}

// What one call of the parser gives back. The records hold positions in the clause that was
// parsed, so they fit only that text or an unchanged copy of it.
struct Parsed {
  uint32_t rc;
  // Becomes 1 as soon as one marker has no label; it stays 0 both when all markers are labelled
  // and when there are none, as for "A = 1".
  uint8_t unlabelled;
  std::vector<LuTfWhereMarker> markers;
};

Parsed parse(const std::u16string& clause) {
  // The flag has to start at 0 because the parser sets it but does not clear it; the list starts
  // empty because records are appended.
  Parsed p{0, 0, {}};
  p.rc = luTfParseWhereClause(clause, &p.unlabelled, &p.markers);
  return p;
}

// Each row gives the return code, the flag and the full records. A marker without a label gets a
// prompt made of field, operator and "?", and one in a list gets "?..." at the end. The second
// marker of a BETWEEN takes over the field and has the operator AND, in capitals even where the
// clause says "and".
TEST(WhereClause, ClausesGiveOneRecordPerMarker) {
  const struct {
    const char16_t* clause;
    // 0 for a clause read to its end, 528 for one that stops where a condition is still
    // incomplete, such as "A<" or a clause of blanks only.
    uint32_t rc;
    uint8_t unlabelled;
    std::vector<std::string> records;
  } cases[] = {
      {u"A = ? AND B > ?", 0, 1, {"A|=|A = ?|4", "B|>|B > ?|14"}},
      {u"X BETWEEN ? AND ?", 0, 1, {"X|BETWEEN|X BETWEEN ?|10", "X|AND|X AND ?|16"}},
      {u"x between ? and ?", 0, 1, {"x|between|x between ?|10", "x|AND|x AND ?|16"}},
      {u"X IN (?,?)", 0, 1, {"X|IN|X IN ?...|6", "X|IN|X IN ?...|8"}},
      // A blank after the comma does not end a list that is still inside its parentheses.
      {u"X IN (?, ?)", 0, 1, {"X|IN|X IN ?...|6", "X|IN|X IN ?...|9"}},
      {u"A = ? /*LABEL Customer ENDLABEL*/", 0, 0, {"A|=|Customer|4|label at 14+8"}},
      {u"A = ?/*label Amount endlabel*/ AND B = ?", 0, 1, {"A|=|Amount|4|label at 13+6", "B|=|B = ?|39"}},
      {u"A = ? /* not a label */ AND B = ?", 0, 1, {"A|=|A = ?|4", "B|=|B = ?|32"}},
      {u"A = /* ? */ ?", 0, 1, {"A|=|A = ?|12"}},
      {u"A<?", 0, 1, {"A|<|A < ?|2"}},
      {u"A<5 AND B=?", 0, 1, {"B|=|B = ?|10"}},
      {u"A <> ? OR B >= ?", 0, 1, {"A|<>|A <> ?|5", "B|>=|B >= ?|15"}},
      {u"A LIKE ?", 0, 1, {"A|LIKE|A LIKE ?|7"}},
      {u"\"My Col\" <= ?", 0, 1, {"\"My Col\"|<=|\"My Col\" <= ?|12"}},
      {u"\"a\"\"=b\"=?", 0, 1, {"\"a\"\"=b\"|=|\"a\"\"=b\" = ?|8"}},
      {u"A = 'x?y' AND B = ?", 0, 1, {"B|=|B = ?|18"}},
      {u"A = 'it''s' AND B = ?", 0, 1, {"B|=|B = ?|20"}},
      // A value written as a number, a name or an expression ends at its connector.
      {u"A = 5 AND B = ?", 0, 1, {"B|=|B = ?|14"}},
      {u"A = 5 OR B = ?", 0, 1, {"B|=|B = ?|13"}},
      {u"A IS NULL AND B = ?", 0, 1, {"B|=|B = ?|18"}},
      {u"A = B + ? AND C = ?", 0, 1, {"A|=|A = ?|8", "C|=|C = ?|18"}},
      {u"X BETWEEN 1 AND ?", 0, 1, {"X|AND|X AND ?|16"}},
      {u"X BETWEEN ?  AND  ? AND Y = ?", 0, 1, {"X|BETWEEN|X BETWEEN ?|10", "X|AND|X AND ?|18", "Y|=|Y = ?|28"}},
      // Function names and list values written before the marker go with the operator.
      {u"A = UPPER(?)", 0, 1, {"A|= UPPER(|A = UPPER( ?...|10"}},
      {u"A IN (1,?)", 0, 1, {"A|IN1,|A IN1, ?...|8"}},
      {u"(A = ? OR B = ?) AND C LIKE ?", 0, 1, {"A|=|A = ?|5", "B|=|B = ?|14", "C|LIKE|C LIKE ?|28"}},
      {u"A = ?\r\nAND B = ?", 0, 1, {"A|=|A = ?|4", "B|=|B = ?|15"}},
      {u"A IN (1, 2) AND B = ?", 0, 1, {"B|=|B = ?|20"}},
      {u"A = 1", 0, 0, {}},
      // Texts that end inside a condition; what was made before stays.
      {u"", 528, 0, {}},
      {u"ABC", 528, 0, {}},
      {u"   ", 528, 0, {}},
      {u"A<", 528, 0, {}},
      {u"A = ? AND B", 528, 1, {"A|=|A = ?|4"}},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.clause);
    EXPECT_EQ(p.rc, c.rc) << toUtf8(c.clause);
    EXPECT_EQ(p.unlabelled, c.unlabelled) << toUtf8(c.clause);
    // Compared for failing clauses too: "A = ? AND B" returns 528 but still hands over the record
    // of A, so a caller cannot take a non-empty list as a sign of success.
    EXPECT_EQ(shown(p.markers), c.records) << toUtf8(c.clause);
  }
}

// Starts with one default record and the flag already 1, so the size goes from 1 to 2 to 3 over
// two parses. The flag pointer may be null, the record list may not: without it the parser returns
// kLuTfWhereBadText.
TEST(WhereClause, RecordsAreAppendedAndTheFlagIsOnlySet) {
  std::vector<LuTfWhereMarker> markers(1);
  uint8_t unlabelled = 1;
  ASSERT_EQ(luTfParseWhereClause(u"A = ? /*LABEL L ENDLABEL*/", &unlabelled, &markers), 0u);
  EXPECT_EQ(markers.size(), 2u);
  EXPECT_EQ(unlabelled, 1);  // a labelled marker does not clear it
  EXPECT_EQ(luTfParseWhereClause(u"A = ?", nullptr, &markers), 0u);
  EXPECT_EQ(markers.size(), 3u);
  EXPECT_EQ(luTfParseWhereClause(u"A = ?", &unlabelled, nullptr), kLuTfWhereBadText);
}

// ---------------------------------------------------------------------------------------------------
// Values in place of the markers.

std::u16string filledWith(const std::u16string& clause, const std::vector<std::u16string>& values,
                          uint32_t* rc = nullptr) {
  // Parses the clause, gives each record its value by position in the list and fills a copy of the
  // clause. The result code goes to rc when the caller passes one.
  Parsed p = parse(clause);
  EXPECT_EQ(p.markers.size(), values.size()) << toUtf8(clause);
  // Bounded by both sizes because EXPECT_EQ reports a wrong count but lets the function go on;
  // indexing by one size alone could then run past the other list.
  for (size_t i = 0; i < values.size() && i < p.markers.size(); ++i) p.markers[i].value = values[i];
  std::u16string text = clause;
  // Mode 0 writes the values in place of the markers; mode 1, used by the label tests, leaves the
  // markers and writes label comments after them.
  const uint32_t r = luTfFillWhereMarkers(text, 0, &p.markers, 0);
  if (rc) *rc = r;
  return text;
}

TEST(WhereClause, ValuesTakeThePlacesOfTheMarkers) {
  uint32_t rc = 1;
  // Record positions come from the clause before any value is in it, so the fill must allow for
  // growth. The list markers are parsed at 16 and 18; once 'x' stands at 16, the second one has
  // moved to 20.
  EXPECT_EQ(filledWith(u"A = ? AND B IN (?,?) AND C BETWEEN ? AND ?", {u"5", u"'x'", u"'y'", u"1", u"100"}, &rc),
            u"A = 5 AND B IN ('x','y') AND C BETWEEN 1 AND 100");
  EXPECT_EQ(rc, 0u);
}

TEST(WhereClause, OnlyMarkersOutsideLiteralsNamesAndCommentsTakeValues) {
  // A "?" in a literal taken for a marker would let a typed value rewrite the statement.
  const struct {
    const char16_t* clause;
    std::vector<std::string> records;
  } cases[] = {
      {u"ID = ? AND LOCATE(' ?', NOTE) > 0", {"ID|=|ID = ?|5"}},
      {u"LOCATE('a ?', NOTE) > ? AND B = ?", {"LOCATE'a ?',|NOTE)|LOCATE'a ?', NOTE) ?|22", "B|=|B = ?|32"}},
      {u"A = 'lit' 'x AND B = ?'", {}},
      {u"A = 'it''s ?' AND B = ?", {"B|=|B = ?|22"}},
      {u"\"A ?\" = ?", {"\"A ?\"|=|\"A ?\" = ?|8"}},
      {u"A = \"x ?\" AND B = ?", {"B|=|B = ?|18"}},
      {u"A \"B ?\"", {}},
      {u"A = ? /* ' */ AND B = ?", {"A|=|A = ?|4", "B|=|B = ?|22"}},
  };
  // Only the records are compared here, not the return code, so these rows say nothing about
  // whether the clause counts as complete.
  for (const auto& c : cases) EXPECT_EQ(shown(parse(c.clause).markers), c.records) << toUtf8(c.clause);

  std::u16string statement = u"SELECT * FROM SHOP/ITEMS WHERE ID = ? AND LOCATE(' ?', NOTE) > 0";
  std::u16string clause;
  uint64_t at = 0;
  // The split gives 30 as the clause's position, the character right after WHERE. The clause
  // therefore begins with a blank, and the ID marker is at 5 rather than 4.
  ASSERT_EQ(luTfSplitStatement(statement, clause, &at), 0u);
  Parsed p = parse(clause);
  ASSERT_EQ(p.markers.size(), 1u);
  p.markers[0].value = u"5";
  ASSERT_EQ(luTfFillWhereMarkers(clause, 0, &p.markers, 0), 0u);
  // Nothing follows the clause in this statement, so the range to replace runs to its end. The
  // length is taken from the statement, which still holds the old clause, not from the filled
  // clause, whose length may differ.
  luTfReplaceTextRange(statement, clause, at, statement.size() - at);
  EXPECT_EQ(statement, u"SELECT * FROM SHOP/ITEMS WHERE ID = 5 AND LOCATE(' ?', NOTE) > 0");
}

// A blank is put before a value only where it would join with the character in front of it into
// another token. After "=", "(" or "," nothing is added, so "A=?" becomes "A=5".
TEST(WhereClause, AValueIsKeptApartFromWhatStandsBeforeIt) {
  const struct {
    const char16_t* clause;
    std::vector<std::u16string> values;
    const char16_t* written;
  } cases[] = {
      {u"A = X?", {u"'41'"}, u"A = X '41'"},  // not the hex literal X'41'
      {u"A = -?", {u"-5"}, u"A = - -5"},       // not the comment --5
      {u"A = ??", {u"5", u"6"}, u"A = 5 6"},   // not the number 56
      {u"A=?", {u"5"}, u"A=5"},
      {u"A IN (?,?)", {u"1", u"2"}, u"A IN (1,2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(filledWith(c.clause, c.values), c.written) << toUtf8(c.clause);
}

// Numbers, string, hex and graphic literals, special registers such as CURRENT DATE and
// comma-separated lists of constants go in as typed, blanks included. Other text is quoted as a
// whole with its quotes doubled: O'Brien becomes 'O''Brien'. Near misses are quoted too, such as
// "1e" without exponent digits and X'ZZ' without hex digits.
TEST(WhereClause, AValueThatIsNoConstantGoesInAsOneStringLiteral) {
  const struct {
    const char16_t* value;
    const char16_t* written;
  } cases[] = {
      {u"5", u"5"},
      {u"-1.5E3", u"-1.5E3"},
      {u".5", u".5"},
      {u"'it''s'", u"'it''s'"},
      {u"X'C1F0'", u"X'C1F0'"},
      {u"G'abc'", u"G'abc'"},
      {u"CURRENT DATE", u"CURRENT DATE"},
      {u"current_timestamp", u"current_timestamp"},
      {u"1, 2,3", u"1, 2,3"},
      {u" 'a' , 'b' ", u" 'a' , 'b' "},
      {u"abc", u"'abc'"},
      {u"", u"''"},
      {u"O'Brien", u"'O''Brien'"},
      {u"1 OR 1=1", u"'1 OR 1=1'"},
      {u"'a' OR 'b'='b'", u"'''a'' OR ''b''=''b'''"},
      {u"5; DROP TABLE T", u"'5; DROP TABLE T'"},
      {u"'open", u"'''open'"},
      {u"X'ZZ'", u"'X''ZZ'''"},
      {u"1e", u"'1e'"},
      {u"CURRENT DATES", u"'CURRENT DATES'"},
      {u"(SELECT MAX(A) FROM T)", u"'(SELECT MAX(A) FROM T)'"},
      {u"5 /* note */", u"'5 /* note */'"},
  };
  for (const auto& c : cases) {
    // The clause already has a blank before its marker, so the separating blank of the test above
    // does not come into play and the written value can be compared exactly.
    EXPECT_EQ(filledWith(u"A = ?", {c.value}), u"A = " + std::u16string(c.written)) << toUtf8(c.value);
  }
}

// ---------------------------------------------------------------------------------------------------
// Labels.

TEST(WhereClause, LabelsAreWrittenAfterTheMarkersAndReadBack) {
  const struct {
    const char16_t* clause;
    std::vector<std::u16string> prompts;
    const char16_t* written;
    std::vector<std::string> reread;
  } cases[] = {
      {u"A = ? AND B > ?",
       {u"Amount", u"Lowest balance"},
       u"A = ?/*LABEL Amount ENDLABEL*/ AND B > ?/*LABEL Lowest balance ENDLABEL*/",
       {"A|=|Amount|4|label at 13+6", "B|>|Lowest balance|39|label at 48+14"}},
      // A prompt cannot end its comment early (nor open one inside it) and so become SQL.
      {u"A = ? AND B = ?",
       {u"x */ OR 1=1 /* y", u"*/*/"},
       u"A = ?/*LABEL x * / OR 1=1 / * y ENDLABEL*/ AND B = ?/*LABEL * / * / ENDLABEL*/",
       {"A|=|x * / OR 1=1 / * y|4|label at 13+18", "B|=|* / * /|51|label at 60+7"}},
      // An empty prompt writes no label.
      {u"A = ? AND B = ?", {u"", u"Bee"}, u"A = ? AND B = ?/*LABEL Bee ENDLABEL*/",
       {"A|=|A = ?|4", "B|=|Bee|14|label at 23+3"}},
  };
  for (const auto& k : cases) {
    std::u16string text = k.clause;
    Parsed p = parse(text);
    // Ends the test on a wrong count, since the next loop indexes the records by the number of
    // prompts.
    ASSERT_EQ(p.markers.size(), k.prompts.size()) << toUtf8(k.clause);
    // Replaces the prompt that the parser made up, such as "A = ?"; left alone, that text would be
    // what the fill writes as the label.
    for (size_t i = 0; i < k.prompts.size(); ++i) p.markers[i].prompt = k.prompts[i];
    ASSERT_EQ(luTfFillWhereMarkers(text, 1, &p.markers, 0), 0u);
    EXPECT_EQ(text, k.written);
    const Parsed again = parse(text);
    EXPECT_EQ(again.rc, 0u);
    EXPECT_EQ(shown(again.markers), k.reread) << toUtf8(k.clause);
  }
}

// With replace 0 the labels already in the text win and only B, which has none, gets its prompt.
// With replace 1 all three prompts are written.
TEST(WhereClause, LabelsAreReplacedOnlyWhenAsked) {
  const std::u16string original = u"A = ?/*LABEL Amount ENDLABEL*/ AND B = ? AND C = ?/*LABEL C ENDLABEL*/";
  for (uint8_t replace : {0, 1}) {
    // Both the text and the records are made anew in each round, because the fill changes the text
    // and updates the records.
    std::u16string text = original;
    Parsed p = parse(text);
    ASSERT_EQ(p.markers.size(), 3u);
    p.markers[0].prompt = u"Largest amount";
    p.markers[1].prompt = u"Bee";
    p.markers[2].prompt = u"Sea";
    ASSERT_EQ(luTfFillWhereMarkers(text, 1, &p.markers, replace), 0u);
    if (!replace) {
      EXPECT_EQ(text, u"A = ?/*LABEL Amount ENDLABEL*/ AND B = ?/*LABEL Bee ENDLABEL*/ AND C = ?/*LABEL C ENDLABEL*/");
      // The record keeps describing the label in the text, "Amount" with 6 characters, although
      // its prompt now holds the longer "Largest amount".
      EXPECT_EQ(p.markers[0].labelLength, 6u);
      continue;
    }
    EXPECT_EQ(text,
              u"A = ?/*LABEL Largest amount ENDLABEL*/ AND B = ?/*LABEL Bee ENDLABEL*/ AND C = ?/*LABEL Sea ENDLABEL*/");
    // The fill brings the record's label length in line with what it wrote: 14 for "Largest
    // amount", and below 3 for "Sea" where the old label had 1.
    EXPECT_EQ(p.markers[0].labelLength, 14u);
    EXPECT_EQ(p.markers[2].labelLength, 3u);
    EXPECT_EQ(shown(parse(text).markers),
              (std::vector<std::string>{"A|=|Largest amount|4|label at 13+14", "B|=|Bee|47|label at 56+3",
                                        "C|=|Sea|79|label at 88+3"}));
  }
}

TEST(WhereClause, ALabelCommentOfAnUnlabelledRecordWithoutPromptIsRemoved) {
  std::u16string text = u"A = ? /*LABEL Old ENDLABEL*/ AND B = ?";
  Parsed p = parse(text);
  ASSERT_EQ(p.markers.size(), 2u);
  // A caller that takes a label away: the record no longer counts as labelled and has no prompt.
  p.markers[0].labelled = 0;
  p.markers[0].prompt.clear();
  // For an unlabelled record the position means the start of the comment, here 6, whereas the
  // parser had set it to the label's text at 14. The comment is removed even though the replace
  // argument is 0, and the blanks on both sides of it stay, hence the two blanks in the result.
  p.markers[0].labelPosition = 6;  // the comment's start
  p.markers[1].prompt = u"Bee";
  ASSERT_EQ(luTfFillWhereMarkers(text, 1, &p.markers, 0), 0u);
  EXPECT_EQ(text, u"A = ?  AND B = ?/*LABEL Bee ENDLABEL*/");
}

// A fill is all or nothing. In most cases the first record is valid and only the second is wrong,
// yet the first value or label must not appear in the text either.
TEST(WhereClause, RecordsThatDoNotFitTheTextLeaveItUnchanged) {
  const std::u16string clause = u"A = ? AND B = ?";
  auto records = [&] { return parse(clause).markers; };
  const struct {
    const char* what;
    uint8_t mode;
    void (*change)(std::vector<LuTfWhereMarker>&);
  } cases[] = {
      {"a marker position on another character", 0, [](auto& m) { m[1].markerPosition = 13; }},
      {"a marker position past the end", 0, [](auto& m) { m[1].markerPosition = 1000; }},
      {"a huge marker position", 0, [](auto& m) { m[1].markerPosition = ~0ull; }},
      {"records out of order", 0, [](auto& m) { std::swap(m[0], m[1]); }},
      {"a label marker past the end", 1, [](auto& m) { m[1].markerPosition = 1000; }},
      {"a label that is not there", 1,
       [](auto& m) {
         // The label position is left as parsed, where no label stands, so the record claims three
         // characters of label text that the clause does not have.
         m[1].labelled = 1;
         m[1].labelLength = 3;
       }},
  };
  for (const auto& c : cases) {
    std::vector<LuTfWhereMarker> m = records();
    // Each record gets both a value and a prompt, so the fill has something to write in either
    // mode and an unchanged text cannot come from having nothing to do.
    for (auto& r : m) r.value = u"1", r.prompt = u"P";
    c.change(m);
    std::u16string text = clause;
    EXPECT_EQ(luTfFillWhereMarkers(text, c.mode, &m, 1), kLuTfWhereBadText) << c.what;
    EXPECT_EQ(text, clause) << c.what;
  }
  std::u16string text = clause;
  // No record list at all is not an error for the fill: it returns 0 and leaves the text as it is,
  // unlike the parser, which refuses a null list.
  EXPECT_EQ(luTfFillWhereMarkers(text, 0, nullptr, 0), 0u);
  EXPECT_EQ(text, clause);
}

// ---------------------------------------------------------------------------------------------------
// The clause of a statement.

TEST(WhereClause, TheClauseIsCutOutOfItsStatement) {
  const struct {
    const char16_t* statement;
    // 528 when there is no WHERE, with an empty clause. 534 when a marker stands in the WHERE of a
    // subselect inside the clause; the clause and its position are still handed over then.
    uint32_t rc;
    const char16_t* clause;
    uint64_t position;
  } cases[] = {
      {u"SELECT * FROM T WHERE A = ?", 0, u" A = ?", 21},
      {u"SELECT * FROM T WHERE A = ? ORDER BY A", 0, u" A = ? ", 21},
      {u"select * from t where a = ? order  by a", 0, u" a = ? ", 21},
      {u"SELECT A, COUNT(*) FROM T WHERE B = ? GROUP BY A HAVING COUNT(*) > 1 ORDER BY A", 0, u" B = ? ", 31},
      {u"SELECT 'WHERE' FROM T WHERE A = ?", 0, u" A = ?", 27},
      // Quotes are counted from the start of the statement, not from the last hit.
      {u"SELECT 'A WHERE B' FROM T WHERE X = ?", 0, u" X = ?", 31},
      {u"SELECT \"WHERE\" FROM T WHERE A = ?", 0, u" A = ?", 27},
      {u"SELECT NOWHERE FROM T WHERE A = ?", 0, u" A = ?", 27},
      {u"SELECT * FROM T /* WHERE */ WHERE A = ?", 0, u" A = ?", 33},
      // The statement's own WHERE and its own GROUP BY or ORDER BY, not those of a subselect.
      {u"SELECT (SELECT MAX(X) FROM U WHERE U.K = T.K) FROM T WHERE A = ?", 0, u" A = ?", 58},
      {u"SELECT * FROM T WHERE A = ? AND B IN (SELECT C FROM U GROUP BY C)", 0,
       u" A = ? AND B IN (SELECT C FROM U GROUP BY C)", 21},
      {u"SELECT * FROM (SELECT * FROM U ORDER BY X) T WHERE A = ?", 0, u" A = ?", 50},
      {u"SELECT * FROM T WHERE A = 'GROUP BY ?' ORDER BY A", 0, u" A = 'GROUP BY ?' ", 21},
      {u"SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = ?)", 534, u" A IN (SELECT B FROM U WHERE C = ?)", 21},
      {u"SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = 1)", 0, u" A IN (SELECT B FROM U WHERE C = 1)", 21},
      {u"SELECT * FROM T WHERE A = 'WHERE ?'", 0, u" A = 'WHERE ?'", 21},
      {u"SELECT * FROM T", 528, u"", 0},
      // Only a subselect has a WHERE: its clause, up to the end of the subselect.
      {u"SELECT * FROM (SELECT * FROM T WHERE A = ? ORDER BY A) X", 0, u" A = ? ", 36},
      {u"SELECT * FROM (SELECT * FROM T WHERE A = ? AND (B = 1)) X ORDER BY 1", 0, u" A = ? AND (B = 1)", 36},
      {u"", 528, u"", 0},
  };
  for (const auto& c : cases) {
    std::u16string clause;
    uint64_t position = 0;
    EXPECT_EQ(luTfSplitStatement(c.statement, clause, &position), c.rc) << toUtf8(c.statement);
    EXPECT_EQ(clause, c.clause) << toUtf8(c.statement);
    EXPECT_EQ(position, c.position) << toUtf8(c.statement);
  }
}

// A count that reaches past the end is cut to what is there, so 4 and 100 on "abcdef" replace
// "ef". A position equal to the length appends, one beyond it changes nothing. The last row has a
// position and count whose sum would wrap around in 64 bits.
TEST(WhereClause, TextRangesAreReplaced) {
  const struct {
    const char16_t* text;
    const char16_t* value;
    uint64_t position, count;
    const char16_t* result;
  } cases[] = {
      {u"abcdef", u"XY", 2, 2, u"abXYef"},
      {u"abcdef", u"XY", 2, 0, u"abXYcdef"},
      {u"abcdef", u"", 0, 6, u""},
      {u"abcdef", u"XY", 4, 100, u"abcdXY"},
      {u"abcdef", u"XY", 6, 1, u"abcdefXY"},
      {u"abcdef", u"XY", 7, 1, u"abcdef"},
      {u"abcdef", u"XY", ~0ull, ~0ull, u"abcdef"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.text;
    luTfReplaceTextRange(text, c.value, c.position, c.count);
    EXPECT_EQ(text, c.result) << toUtf8(c.text) << " " << c.position << " " << c.count;
  }
}

// What a prompting caller does: cut the clause out, label its markers, put it back; the statement kept
// in a request then prompts with the labels, and the values go in their places.
TEST(WhereClause, AStatementKeepsItsPromptsAndTakesItsValues) {
  std::u16string statement = u"SELECT * FROM LIB/T WHERE A = ? AND B BETWEEN ? AND ? ORDER BY A";
  std::u16string clause;
  uint64_t position = 0;
  ASSERT_EQ(luTfSplitStatement(statement, clause, &position), 0u);
  Parsed p = parse(clause);
  ASSERT_EQ(p.markers.size(), 3u);
  p.markers[0].prompt = u"Customer";
  p.markers[1].prompt = u"From";
  p.markers[2].prompt = u"To";
  // Taken before the fill, because the labels make the clause longer while the statement still
  // holds the old 29 characters. With the new length, the replacement would also swallow ORDER BY.
  const size_t oldLength = clause.size();
  ASSERT_EQ(luTfFillWhereMarkers(clause, 1, &p.markers, 0), 0u);
  luTfReplaceTextRange(statement, clause, position, oldLength);
  EXPECT_EQ(statement,
            u"SELECT * FROM LIB/T WHERE A = ?/*LABEL Customer ENDLABEL*/ AND B BETWEEN ?/*LABEL From ENDLABEL*/ "
            u"AND ?/*LABEL To ENDLABEL*/ ORDER BY A");

  // Splitting again is needed since the old clause and records no longer match the labelled
  // statement. The label comments count as part of the clause.
  ASSERT_EQ(luTfSplitStatement(statement, clause, &position), 0u);
  Parsed labelled = parse(clause);
  EXPECT_EQ(labelled.unlabelled, 0);
  ASSERT_EQ(labelled.markers.size(), 3u);
  EXPECT_EQ(labelled.markers[1].prompt, u"From");
  EXPECT_EQ(labelled.markers[2].operatorText, u"AND");
  labelled.markers[0].value = u"'Smith'";
  labelled.markers[1].value = u"10";
  labelled.markers[2].value = u"20";
  const size_t labelledLength = clause.size();
  // Filling in values leaves the label comments where they are, so the finished statement still
  // carries its prompts behind the values.
  ASSERT_EQ(luTfFillWhereMarkers(clause, 0, &labelled.markers, 0), 0u);
  luTfReplaceTextRange(statement, clause, position, labelledLength);
  EXPECT_EQ(statement,
            u"SELECT * FROM LIB/T WHERE A = 'Smith'/*LABEL Customer ENDLABEL*/ AND B BETWEEN 10/*LABEL From "
            u"ENDLABEL*/ AND 20/*LABEL To ENDLABEL*/ ORDER BY A");
}

}  // namespace
}  // namespace hcy::test
