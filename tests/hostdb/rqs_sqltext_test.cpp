#include "hostdb/rqs_sqltext.hpp"

#include <gtest/gtest.h>

#include "platform/utf.hpp"

namespace {

struct TextCase {
  const char16_t* input;
  const char16_t* expected;
};

std::string show(const std::u16string& s) { return hcy::toUtf8(s); }
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << hcy::toUtf8(c.input) << '"'; }

class RewriteSqlFunctions : public testing::TestWithParam<TextCase> {};

TEST_P(RewriteSqlFunctions, RewritesOnlyTheOlderSyntax) {
  std::u16string text = GetParam().input;
  luTfRewriteSqlFunctions(text);
  EXPECT_EQ(show(text), show(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteSqlFunctions,
    testing::Values(
        // the older forms
        TextCase{u"SUBSTR(NAME 1 5) = 'AB'", u"SUBSTR(NAME,1,5) = 'AB'"},
        TextCase{u"X = SUBSTR( NAME  2 3 )", u"X = SUBSTR( NAME, 2,3 )"},
        TextCase{u"TIMESTAMP(D T) > X", u"TIMESTAMP(D,T) > X"},
        TextCase{u"D = CURRENT(DATE)", u"D = CURRENT DATE "},
        TextCase{u"T < CURRENT ( TIME )", u"T < CURRENT   TIME  "},
        TextCase{u"SUBSTR(SUBSTR(A 1 4) 2 2)", u"SUBSTR(SUBSTR(A,1,4),2,2)"},
        TextCase{u"TIMESTAMP(CURRENT(DATE) CURRENT(TIME))", u"TIMESTAMP(CURRENT DATE ,CURRENT TIME )"},
        // forms that already have commas stay as they are
        TextCase{u"SUBSTR(NAME, 1, 5) = 'A'", u"SUBSTR(NAME, 1, 5) = 'A'"},
        TextCase{u"SUBSTR(A CONCAT B, 1, 2)", u"SUBSTR(A CONCAT B, 1, 2)"},
        TextCase{u"SUBSTR(A || B 1 2)", u"SUBSTR(A || B,1,2)"},
        // literals, delimited names and comments are never changed
        TextCase{u"TIMESTAMP('2024-01-01 10:00:00') < T", u"TIMESTAMP('2024-01-01 10:00:00') < T"},
        TextCase{u"A = 'SUBSTR(X 1 2)'", u"A = 'SUBSTR(X 1 2)'"},
        TextCase{u"\"SUBSTR\"(X 1 2)", u"\"SUBSTR\"(X 1 2)"},
        TextCase{u"A = ? /*LABEL SUBSTR(X 1 2) CURRENT(DATE) ENDLABEL*/", u"A = ? /*LABEL SUBSTR(X 1 2) CURRENT(DATE) ENDLABEL*/"},
        TextCase{u"A = 'It''s CURRENT(DATE)'", u"A = 'It''s CURRENT(DATE)'"},
        // whole words only
        TextCase{u"MYSUBSTR(A 1 2) = 1", u"MYSUBSTR(A 1 2) = 1"},
        TextCase{u"SUBSTRING(A 1 2) = 1", u"SUBSTRING(A 1 2) = 1"},
        TextCase{u"LIB.SUBSTR(A 1 2) = 1", u"LIB.SUBSTR(A 1 2) = 1"},
        TextCase{u"CURRENT_DATE = D", u"CURRENT_DATE = D"},
        TextCase{u"CURRENT(A + B)", u"CURRENT(A + B)"},
        // the function names are upper case, as the older syntax wrote them
        TextCase{u"substr(a 1 2)", u"substr(a 1 2)"},
        // unbalanced text is left alone
        TextCase{u"SUBSTR(A 1 2", u"SUBSTR(A 1 2"},
        TextCase{u"", u""}));

class ReplaceFileQualifiers : public testing::TestWithParam<TextCase> {};

TEST_P(ReplaceFileQualifiers, ReplacesTheQualifiersOfEveryFile) {
  std::u16string text = GetParam().input;
  hcy::replaceFileQualifiers(text, {u"A", u"B", u"\"C.D\""});
  EXPECT_EQ(show(text), show(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFileQualifiers,
    testing::Values(
        TextCase{u"T1.X, T2.Y", u"A.X,B.Y"},
        TextCase{u"  T1.X", u"A.X"},
        TextCase{u"t1.X = T2.X", u"A.X =B.X"},
        TextCase{u"SUM(T1.SAL)>T2.X AND T3.Z<t1.Q", u"SUM(A.SAL)>B.X AND \"C.D\".Z<A.Q"},
        TextCase{u"X   T2.Y", u"X B.Y"},
        // numbers that name no file, and words that only end in T1
        TextCase{u"T4.X, T0.Y, T01.Z", u"T4.X, T0.Y, T01.Z"},
        TextCase{u"XT1.Y, T12.Z", u"XT1.Y, T12.Z"},
        // after characters outside the set nothing changes, as the older syntax had it
        TextCase{u"T1.A+T2.B", u"A.A+T2.B"},
        // literals, delimited names and comments stay
        TextCase{u"T1.X = ' T1.X'", u"A.X = ' T1.X'"},
        TextCase{u"\"T1\".X = \"A T2.B\"", u"\"T1\".X = \"A T2.B\""},
        TextCase{u"/* T1.X */ T2.Y", u"/* T1.X */ B.Y"},
        TextCase{u"T1 . X", u"T1 . X"}));

TEST(ReplaceFileQualifiers, AReplacedNameIsNotReplacedAgain) {
  // The first file is called T2: its qualifier must not then become the second file's name.
  std::u16string text = u"T1.X, T2.Y";
  hcy::replaceFileQualifiers(text, {u"T2", u"B"});
  EXPECT_EQ(show(text), "T2.X,B.Y");

  std::u16string single = u"T1.X, T2.Y";
  luTfReplaceFileQualifier(2, u"B", single);
  EXPECT_EQ(show(single), "T1.X,B.Y");
}

struct OrderByCase {
  const char16_t* select;
  const char16_t* orderBy;
  bool converted;
  const char16_t* expected;
};

void PrintTo(const OrderByCase& c, std::ostream* os) { *os << '"' << hcy::toUtf8(c.orderBy) << '"'; }

class ConvertOrderBy : public testing::TestWithParam<OrderByCase> {};

TEST_P(ConvertOrderBy, ReplacesExpressionsByTheirPosition) {
  const OrderByCase& c = GetParam();
  std::u16string orderBy = c.orderBy;
  EXPECT_EQ(luTfConvertOrderBy(c.select, orderBy), c.converted);
  EXPECT_EQ(show(orderBy), show(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertOrderBy,
    testing::Values(
        OrderByCase{u"DEPT, SUM(SAL)", u"SUM( SAL ) DESC", true, u"2  DESC"},
        OrderByCase{u"DEPT, SUM(SAL)", u"dept desc, sum(sal)", true, u"DEPT DESC,2 "},
        OrderByCase{u"SUBSTR(NAME,1,3), X", u"SUBSTR(NAME, 1, 3) DESC, X", true, u"1  DESC, X"},
        OrderByCase{u"A, SUM(B) + SUM(C)", u"SUM(B)+SUM(C)", true, u"2 "},
        OrderByCase{u"A, COUNT(*)", u"A", true, u"A"},
        // an expression that is not selected leaves the clause as it was
        OrderByCase{u"DEPT, SUM(SAL)", u"DEPT, AVG(SAL)", false, u"DEPT, AVG(SAL)"},
        // literals and delimited names are compared and kept as written
        OrderByCase{u"\"Name\", COALESCE(X, 'a b')", u"coalesce(x,'a b'), \"Name\"", true, u"2 , \"Name\""},
        OrderByCase{u"COALESCE(X, 'a b')", u"COALESCE(X, 'A B')", false, u"COALESCE(X, 'A B')"}));

TEST(SplitSelectList, CutsAtCommasOutsideParenthesesAndQuotes) {
  const auto items = hcy::splitSelectList(u" dept , SUBSTR(name, 1, 2), 'a,b', \"x, y\"");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(show(items[0]), "DEPT");
  EXPECT_EQ(show(items[1]), "SUBSTR(NAME,1,2)");
  EXPECT_EQ(show(items[2]), "'a,b'");
  EXPECT_EQ(show(items[3]), "\"x, y\"");
}

}  // namespace
