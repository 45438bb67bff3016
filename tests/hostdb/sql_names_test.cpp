// Delimited and ordinary names, and the case-insensitive searches of SQL building.
#include "hostdb/sql_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SqlNames, QuoteSqlName) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"ABC", u"\"ABC\""},
      {u"", u""},
      {u"\"ABC\"", u"\"ABC\""},        // already delimited
      {u"\"A\"\"B\"", u"\"A\"\"B\""},  // delimited with a doubled quote inside
      // A quote inside a name that is enclosed here is doubled, so the result stays one name.
      {u"A\"B", u"\"A\"\"B\""},
      {u"X\", (SELECT 1) \"", u"\"X\"\", (SELECT 1) \"\"\""},
      // Begins with a quote but is not a delimited name: enclosed like any other text.
      {u"\"AB", u"\"\"\"AB\""},
      {u"\"A\"B\"", u"\"\"\"A\"\"B\"\"\""},
  };
  for (const auto& c : cases) {
    // Old text in the output shows that the result replaces it, also for an empty name, which
    // gives an empty result and not a pair of quotes.
    std::u16string out = u"stale";
    EXPECT_EQ(luTfQuoteSqlName(out, c.in), c.out);
    EXPECT_EQ(out, c.out);
  }
}

// The slash separates library and file, and each part is quoted by itself. A line break ends the
// name, so MYLIB/\nX has no file part and loses its slash as well.
TEST(SqlNames, QuoteQualifiedName) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"MYLIB/MYFILE", u"\"MYLIB\"/\"MYFILE\""},
      {u"MYFILE", u"\"MYFILE\""},
      {u"MYLIB/", u"\"MYLIB\""},
      {u"MYLIB/MYFILE\nMORE", u"\"MYLIB\"/\"MYFILE\""},
      {u"\"my lib\"/F", u"\"my lib\"/\"F\""},
      {u"MYLIB/\nX", u"\"MYLIB\""},
  };
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_EQ(luTfQuoteQualifiedName(out, c.in), c.out);
  }
}

// A name can stay plain if it has only capitals, digits, $, #, @ and underscores and does not
// begin with a digit or an underscore. Small letters therefore need quotes, while an empty name
// does not.
TEST(SqlNames, NeedsDelimiting) {
  const struct {
    std::u16string name;
    bool needs;
  } cases[] = {
      {u"ORDERS_2024", false}, {u"2024ORDERS", true}, {u"Orders", true}, {u"$A#B@C_1", false},
      {u"_A", true},           {u"A B", true},        {u"A.B", true},    {u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(luTfNeedsDelimiting(c.name), c.needs) << std::string(c.name.begin(), c.name.end());
  // A null pointer gives false even with a length of 3, so the length alone must not lead to a
  // read.
  EXPECT_FALSE(luTfNeedsDelimiting(nullptr, 3));
}

TEST(SqlNames, DelimitAndUndelimitRoundTrip) {
  // Room for the worst case, in which all three characters are quotes: each is doubled and two
  // enclose them, which makes 8. A"B needs 6.
  char16_t buffer[2 * 3 + 2];
  const std::u16string name = u"A\"B";
  const size_t n = luTfDelimitName(name.data(), name.size(), buffer);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::u16string(buffer, n), u"\"A\"\"B\"");
  EXPECT_EQ(luTfDelimitName(u""), u"\"\"");

  // Unlike luTfQuoteSqlName, this function takes its input as bare text and never as a delimited
  // name. Two quote characters therefore become six, and undelimiting gives the two back.
  for (std::u16string original : {u"A\"B", u"my file", u"\"\"", u"X"}) {
    std::u16string text = luTfDelimitName(original);
    luTfUndelimitName(text);
    EXPECT_EQ(text, original);
  }
  std::u16string empty;
  luTfUndelimitName(empty);
  EXPECT_EQ(empty, u"");
}

TEST(SqlNames, UpperCaseLeavesAllButAsciiLetters) {
  std::u16string text = u"abc-xyz \u00e9\u0101\u4e2d";
  luTfUpperCase(text);
  EXPECT_EQ(text, u"ABC-XYZ \u00e9\u0101\u4e2d");
}

TEST(SqlNames, Searches) {
  EXPECT_EQ(luTfFindNoCase(u"select * from X", u"FROM"), 9u);
  // The search starts at offset 1, so it misses the match at 0 and finds the one at 7.
  EXPECT_EQ(luTfFindNoCase(u"from a from b", u"FROM", 1), 7u);
  EXPECT_EQ(luTfFindNoCase(u"abc", u"d"), std::u16string::npos);
  EXPECT_EQ(luTfFindText(u"abc", u"B", false), std::u16string::npos);
  EXPECT_EQ(luTfFindText(u"abc", u"B", true), 1u);
  EXPECT_TRUE(luTfContainsText(u"Order By", u"ORDER", true));
  EXPECT_FALSE(luTfContainsText(u"Order By", u"ORDER", false));
}

// Small letters stay unquoted here, although luTfNeedsDelimiting asks for quotes around them. Only
// text that would not be read as one name is enclosed.
TEST(SqlNames, TableNamePart) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"MYLIB", u"MYLIB"},           {u"mylib", u"mylib"},  // the host folds it
      {u"MY.LIB", u"\"MY.LIB\""},                            // a period needs quotes
      {u"\"my lib\"", u"\"my lib\""},                        // delimited already
      {u"A B", u"\"A B\""},                                  // not one name otherwise
      {u"F;DROP", u"\"F;DROP\""},     {u"X\" FROM Y --", u"\"X\"\" FROM Y --\""},
      {u"\"open", u"\"\"\"open\""},
  };
  for (const auto& c : cases) EXPECT_EQ(hcy::tableNamePart(c.in), c.out);
}

}  // namespace
