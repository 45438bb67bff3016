/*
 * Checks the SELECT text that is built from a request's clauses and its list of tables. Each
 * table-driven case is copied into a clause record, converted against the qualifier names of its
 * tables and then built into a statement. The conversion has to come first, because the build
 * takes the raw clauses and the converted ones together. Statements are compared character by
 * character, blanks included, after a change to UTF-8. Two further tests cover file names that
 * hold SQL text and statements around the length limit.
 */
#include "hostdb/select_text.hpp"

#include <gtest/gtest.h>

#include "platform/utf.hpp"

namespace {

using hcy::SelectTable;
using hcy::SelectTextResult;

// The cases fill this with designated initializers, which C++20 accepts only in declaration order,
// so a new member has to be placed where the cases can name it in sequence. The defaults describe
// a request that selects * and has no other clause.
struct StatementCase {
  const char* what;
  std::vector<SelectTable> tables;
  const char16_t* select = u"*";
  const char16_t* where = u"";
  const char16_t* join = u"";
  const char16_t* groupBy = u"";
  const char16_t* having = u"";
  const char16_t* orderBy = u"";
  // With 1 and exactly two tables, the join text moves from the WHERE part into LEFT JOIN ... ON.
  // With three tables the same value leaves it in the WHERE part.
  uint8_t missingFields = 0;
  const char16_t* expected = u"";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatementCase. Without it a failed case would be shown as raw bytes.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.what; }

// The order is that of the tables, since T1, T2 and so on stand for positions in the list: with
// LIB/A and LIB/B, T2.Y becomes B.Y.
std::vector<std::u16string> qualifierNames(const std::vector<SelectTable>& tables) {
  std::vector<std::u16string> names;
  for (const auto& t : tables) names.push_back(hcy::qualifierName(t.file));
  return names;
}

LuTfSqlClauses clausesOf(const StatementCase& c) {
  LuTfSqlClauses sql;
  sql.Select = c.select;
  sql.Where = c.where;
  sql.JoinBy = c.join;
  sql.GroupBy = c.groupBy;
  sql.Having = c.having;
  sql.OrderBy = c.orderBy;
  sql.MissingFields = c.missingFields;
  return sql;
}

class SelectStatement : public testing::TestWithParam<StatementCase> {};

TEST_P(SelectStatement, IsBuiltFromTheClauses) {
  const StatementCase& c = GetParam();
  const LuTfSqlClauses sql = clausesOf(c);
  LuTfSelectClauses converted;
  hcy::convertClauses(sql, qualifierNames(c.tables), &converted);
  std::u16string statement;
  // The select list is an argument of its own, so the converted one has to be passed explicitly;
  // the limit test below passes a plain * instead. A refused build stops the case here, before the
  // text is compared.
  ASSERT_EQ(hcy::buildSelectText(sql, converted, converted.select, c.tables, &statement),
            SelectTextResult::Ok);
  EXPECT_EQ(hcy::toUtf8(statement), hcy::toUtf8(c.expected));
}

const std::vector<SelectTable> kAB = {{u"LIB", u"A"}, {u"LIB", u"B"}};
// An empty library name drops the slash too, so these appear as F1 and F2 in the FROM part.
const std::vector<SelectTable> kF1F2 = {{u"", u"F1"}, {u"", u"F2"}};

// Some results are easy to misread. When a join and a WHERE clause meet, the WHERE clause is put
// in parentheses, so an OR inside it cannot loosen the join. SUM( SAL ) in ORDER BY matches the
// second select column in spite of its blanks and is written as 2. A line break inside a literal
// vanishes, 'x\r\ny' giving 'xy', while one between words leaves a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectStatement,
    testing::Values(
        StatementCase{.what = "one file", .tables = {{u"MYLIB", u"ORDERS"}},
                      .expected = u"SELECT * FROM MYLIB/ORDERS FOR FETCH ONLY "},
        StatementCase{.what = "no library", .tables = {{u"", u"ORDERS"}}, .select = u"A, B",
                      .expected = u"SELECT A, B FROM ORDERS FOR FETCH ONLY "},
        StatementCase{.what = "qualifiers", .tables = kAB, .select = u"T1.X, T2.Y",
                      .expected = u"SELECT A.X,B.Y FROM LIB/A,LIB/B FOR FETCH ONLY "},
        StatementCase{.what = "join in the where part", .tables = kAB, .where = u"T1.Q > 5", .join = u"T1.K = T2.K",
                      .expected = u"SELECT * FROM LIB/A,LIB/B WHERE A.K =B.K AND (A.Q > 5) FOR FETCH ONLY "},
        StatementCase{.what = "join alone", .tables = kAB, .join = u"T1.K=T2.K",
                      .expected = u"SELECT * FROM LIB/A,LIB/B WHERE A.K=B.K FOR FETCH ONLY "},
        StatementCase{.what = "left join", .tables = kF1F2, .join = u"J", .missingFields = 1,
                      .expected = u"SELECT * FROM F1 LEFT JOIN F2 ON J FOR FETCH ONLY "},
        StatementCase{.what = "left join with where", .tables = kF1F2, .where = u"T2.X IS NULL", .join = u"T1.K=T2.K",
                      .missingFields = 1,
                      .expected = u"SELECT * FROM F1 LEFT JOIN F2 ON F1.K=F2.K WHERE F2.X IS NULL FOR FETCH ONLY "},
        StatementCase{.what = "missing fields with three files joins in the where part",
                      .tables = {{u"", u"F1"}, {u"", u"F2"}, {u"", u"F3"}}, .join = u"J", .missingFields = 1,
                      .expected = u"SELECT * FROM F1,F2,F3 WHERE J FOR FETCH ONLY "},
        StatementCase{.what = "grouping", .tables = {{u"L", u"EMP"}}, .select = u"DEPT, SUM(SAL)",
                      .groupBy = u"DEPT", .having = u"SUM(SAL) > 100", .orderBy = u"SUM( SAL ) DESC",
                      .expected = u"SELECT DEPT, SUM(SAL) FROM L/EMP GROUP BY DEPT HAVING SUM(SAL) > 100 "
                                  u"ORDER BY 2  DESC FOR FETCH ONLY "},
        StatementCase{.what = "older function syntax in the where clause", .tables = {{u"L", u"F"}},
                      .where = u"SUBSTR(NAME 1 2) = 'AB' AND D < CURRENT(DATE)",
                      .expected = u"SELECT * FROM L/F WHERE SUBSTR(NAME,1,2) = 'AB' AND D < CURRENT DATE  "
                                  u"FOR FETCH ONLY "},
        StatementCase{.what = "clauses on several lines", .tables = {{u"L", u"F"}}, .select = u"A,\r\nB",
                      .where = u"A = 'x\r\ny'\r\nAND B = 1\r\n",
                      .expected = u"SELECT A, B FROM L/F WHERE A = 'xy' AND B = 1 FOR FETCH ONLY "},
        StatementCase{.what = "blank clauses count as absent", .tables = {{u"L", u"F"}}, .where = u"  \r\n",
                      .groupBy = u" ", .orderBy = u"\t", .expected = u"SELECT * FROM L/F FOR FETCH ONLY "},
        StatementCase{.what = "names with a period are delimited", .tables = {{u"MY.LIB", u"A.B"}, {u"L", u"\"x.y\""}},
                      .select = u"T1.C, T2.D",
                      .expected = u"SELECT \"A.B\".C,\"x.y\".D FROM \"MY.LIB\"/\"A.B\",L/\"x.y\" FOR FETCH ONLY "},
        StatementCase{.what = "delimited names stay", .tables = {{u"\"lib\"", u"\"My \"\"File\"\"\""}},
                      .expected = u"SELECT * FROM \"lib\"/\"My \"\"File\"\"\" FOR FETCH ONLY "}));

TEST(SelectStatement, NamesThatWouldChangeTheStatementStayOneName) {
  struct Case {
    SelectTable table;
    const char16_t* from;
  };
  // Text that is not one plain name is enclosed in quotes, and quotes inside it are doubled. "A"B"
  // looks delimited, but its middle quote stands alone, so all three are doubled and a new pair is
  // put around them.
  for (const Case& c : {Case{{u"LIB", u"F WHERE 1=1 --"}, u"LIB/\"F WHERE 1=1 --\""},
                        Case{{u"LIB X", u"F"}, u"\"LIB X\"/F"}, Case{{u"L", u"F;DROP"}, u"L/\"F;DROP\""},
                        Case{{u"L", u"\"A\"B\""}, u"L/\"\"\"A\"\"B\"\"\""}, Case{{u"L", u"F)"}, u"L/\"F)\""},
                        Case{{u"L", u"F'X"}, u"L/\"F'X\""}}) {
    EXPECT_EQ(hcy::toUtf8(hcy::tableReference(c.table)), hcy::toUtf8(c.from));
  }
}

TEST(SelectStatement, LongerThanTheLimitIsRefused) {
  const std::vector<SelectTable> tables = {{u"L", u"F"}};
  // SELECT * FROM L/F WHERE <where> FOR FETCH ONLY : 24 + 17 characters around the clause.
  const size_t frame = std::u16string_view(u"SELECT * FROM L/F WHERE  FOR FETCH ONLY ").size();
  struct Case {
    size_t whereLength;
    SelectTextResult result;
  };
  // The limit itself is still allowed: a clause of the limit less the frame fills the statement
  // exactly, and one character more is refused.
  for (const Case& c : {Case{hcy::kSelectTextLimit - frame - 1, SelectTextResult::Ok},
                        Case{hcy::kSelectTextLimit - frame, SelectTextResult::Ok},
                        Case{hcy::kSelectTextLimit - frame + 1, SelectTextResult::TooLong},
                        Case{8001, SelectTextResult::TooLong}}) {
    LuTfSqlClauses sql;
    sql.Where = std::u16string(c.whereLength, u'X');
    LuTfSelectClauses converted;
    // The clause is a run of X without any T1 qualifier, so the conversion has nothing to replace
    // and the length sums hold.
    hcy::convertClauses(sql, {u"F"}, &converted);
    std::u16string statement;
    EXPECT_EQ(hcy::buildSelectText(sql, converted, u"*", tables, &statement), c.result) << c.whereLength;
    if (c.result == SelectTextResult::Ok) {
      EXPECT_LE(statement.size(), hcy::kSelectTextLimit);
    }
  }
}

}  // namespace
