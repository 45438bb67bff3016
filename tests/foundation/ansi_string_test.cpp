// The narrow text type handed to the core library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ansi_string.hpp"

namespace {

// Null and empty input both end as empty text. The two core words read 0 and 1 on a fresh string
// and on a copy alike.
TEST(AnsiString, Construction) {
  EXPECT_EQ(LuTfAnsiString(static_cast<const char*>(nullptr)).Text(), "");
  EXPECT_EQ(LuTfAnsiString("abc").Text(), "abc");
  EXPECT_EQ(LuTfAnsiString('x').Text(), "x");
  const LuTfAnsiString a("abc");
  EXPECT_EQ(a.CoreWord1(), 0u);
  EXPECT_EQ(a.CoreWord2(), 1u);
  const LuTfAnsiString copy(a);
  EXPECT_EQ(copy.Text(), "abc");
  EXPECT_EQ(copy.CoreWord1(), 0u);
  EXPECT_EQ(copy.CoreWord2(), 1u);
}

TEST(AnsiString, Trimmed) {
  struct Case {
    const char* text;
    uint32_t mode;
    std::string result;
  };
  // Mode 0 strips leading blanks, 1 trailing, 2 both, and 3 nothing. The tab row shows that just
  // blanks count as trimmable.
  const std::vector<Case> cases = {
      {"  ab  ", 0, "ab  "}, {"  ab  ", 1, "  ab"}, {"  ab  ", 2, "ab"}, {"  ab  ", 3, "  ab  "},
      {"    ", 0, ""},       {"    ", 1, ""},       {"    ", 2, ""},   {"", 2, ""},
      {"\tab\t", 2, "\tab\t"},
  };
  for (const auto& c : cases) {
    const LuTfAnsiString s(c.text);
    EXPECT_EQ(s.Trimmed(c.mode).Text(), c.result) << c.text << " mode " << c.mode;
    // Trimmed returns a new string and leaves its source alone.
    EXPECT_EQ(s.Text(), c.text);
  }
}

TEST(AnsiString, Substr) {
  struct Case {
    size_t position, count;
    std::string result;
  };
  // A count past the end is cut to what remains; a start at or beyond the length, 6 or 9 here,
  // gives empty text rather than a failure.
  const std::vector<Case> cases = {{0, 3, "abc"}, {2, 2, "cd"}, {4, 10, "ef"}, {6, 1, ""}, {9, 1, ""}};
  const LuTfAnsiString s("abcdef");
  for (const auto& c : cases) EXPECT_EQ(s.Substr(c.position, c.count).Text(), c.result) << c.position;
}

TEST(AnsiString, EditsAndSearch) {
  LuTfAnsiString s;
  s = "ab";
  s.Append("cd").Append(LuTfAnsiString("ef")).AppendFirstChar(LuTfAnsiString("gh")).AppendFirstChar(LuTfAnsiString());
  s.Append(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.Text(), "abcdefg");
  EXPECT_EQ(s.Find("cd"), 2u);
  EXPECT_EQ(s.Find("cdx"), LuTfAnsiString::npos);
  // The second argument limits how much of the pattern is compared: two characters of "cdx" match
  // at 2.
  EXPECT_EQ(s.Find("cdx", 2), 2u);
  EXPECT_EQ(s.Find("fg", 10), 5u);
  EXPECT_EQ(s.Find(nullptr), LuTfAnsiString::npos);

  LuTfAnsiString u("az\xe9_1Z");
  u.ToUpper();
  EXPECT_EQ(u.Text(), "AZ\xe9_1Z");

  LuTfAnsiString r("abc");
  // Growing pads with blanks, not zeros.
  r.Resize(5);
  EXPECT_EQ(r.Text(), "abc  ");
  r.Resize(2);
  EXPECT_EQ(r.Text(), "ab");
}

}  // namespace
