#include "requests/sql_fold.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "hcytfutl/requests.h"

namespace {

struct FoldCase {
  const char* what;
  std::u16string in;
  std::u16string out;
};

void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << c.what;
}

class FoldSqlClause : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldSqlClause, FoldsAsTyped) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(hcy::foldSqlClause(c.in), c.out) << c.what;

  // The export writes the same text into a buffer of the input's length plus one.
  std::u16string buffer(c.in.size() + 1, u'#');
  // With the '#' filling, characters left unwritten before the terminator show up in the compare.
  // The extra character is for the terminator, so even the empty case has a buffer of one.
  luTfFoldSqlClause(buffer.data(), c.in.c_str());
  EXPECT_EQ(std::u16string(buffer.c_str()), c.out) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldSqlClause,
    ::testing::Values(FoldCase{"lines joined by one blank", u"AMOUNT > 1\r\nAND NAME = 'X'",
                               u"AMOUNT > 1 AND NAME = 'X'"},
                      FoldCase{"digit then letter", u"A = 1\nB = 2", u"A = 1 B = 2"},
                      FoldCase{"run of breaks is one blank", u"A\r\n\r\n\nB", u"A B"},
                      FoldCase{"no second blank after a blank", u"A \r\nB", u"A B"},
                      FoldCase{"break inside a literal disappears", u"X = 'x\r\ny'", u"X = 'xy'"},
                      FoldCase{"literal closed, then a break again counts", u"'a\nb' OR\nC", u"'ab' OR C"},
                      FoldCase{"leading blanks and breaks skipped", u"  \r\n  A", u"A"},
                      FoldCase{"trailing breaks dropped", u"A\r\n\r\n", u"A"},
                      FoldCase{"blanks and breaks only", u" \r\n \n", u""}, FoldCase{"empty", u"", u""},
                      FoldCase{"blanks inside kept", u"A  =  1", u"A  =  1"}));

// A line comment ends where its line ended: the rest of the clause, and what a statement adds after
// it, stays SQL. The export's buffer holds only the input's length: a comment that needs more room as a
// comment with an end is left out there.
TEST(FoldSqlClause, LineCommentsEndWhereTheirLinesEnded) {
  const struct {
    const char* what;
    std::u16string in, out, exported;
  } cases[] = {
      {"ended by CR LF", u"A = 1 -- first  \r\nAND B = 2", u"A = 1 /* first  */ AND B = 2", u"A = 1 AND B = 2"},
      {"ended by CR LF, fitting the export's buffer", u"A -- c \r\n\r\nB", u"A /* c */ B", u"A /* c */ B"},
      {"ended by LF", u"A = 1 -- first\nAND B = 2", u"A = 1 /* first */ AND B = 2", u"A = 1 AND B = 2"},
      {"on the last line", u"A = 1 -- note ", u"A = 1 /* note */", u"A = 1 "},
      {"empty", u"A--\r\nB", u"A/* */ B", u"A B"},
      {"an end of comment inside it is broken up", u"A -- x*/y\r\nB", u"A /* x* /y */ B", u"A B"},
      {"dashes in a literal, a name or a comment are text", u"'a--b' = \"c--d\" /* e--f\r\n*/",
       u"'a--b' = \"c--d\" /* e--f */", u"'a--b' = \"c--d\" /* e--f */"},
      {"a quote in a comment opens no literal", u"A -- it's\r\nB = 'x'", u"A /* it's */ B = 'x'",
       u"A B = 'x'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hcy::foldSqlClause(c.in), c.out) << c.what;
    std::u16string buffer(c.in.size() + 1, u'#');
    luTfFoldSqlClause(buffer.data(), c.in.c_str());
    EXPECT_EQ(std::u16string(buffer.c_str()), c.exported) << c.what;
  }
}

TEST(FoldSqlClauseExport, NullInputGivesEmptyText) {
  char16_t buffer[2] = {u'#', u'#'};
  // Null counts as an empty clause, so only the terminator is written.
  luTfFoldSqlClause(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
