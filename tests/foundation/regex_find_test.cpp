// Regular-expression search over wide text: positions and lengths in UTF-16 units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/regex_find.hpp"

namespace {

TEST(RegexFind, FirstMatch) {
  struct Case {
    std::u16string subject, pattern;
    int64_t index;
    uint64_t length;
  };
  const std::vector<Case> cases = {
      {u"abc", u"x", -1, 0},
      {u"", u"a", -1, 0},
      // The position of the match itself, not of an earlier copy of the matched text.
      {u"bab", u"b$", 2, 1},
      {u"T1.a T1.b", u"[ \t]+[Tt]1[\\.]", 4, 4},
      {u"T1.x", u"^[ \t]*[Tt]1[\\.]", 0, 3},
      {u"a,  t2.x", u",[ \t]*[Tt]2[\\.]", 1, 6},
      {u"x=t1.a", u"\\([ \t]*[Tt]1[\\.]", -1, 0},
      {u"f(t1.a)", u"\\([ \t]*[Tt]1[\\.]", 1, 4},
      {u"abc", u"", 0, 0},
      {u"Abc", u"a", -1, 0},  // case counts
      // Characters outside the basic plane count as two units, and '.' takes them whole.
      {u"\U0001F600ab", u"b", 3, 1},
      {u"\U0001F600ab", u".", 0, 2},
      {u"x\u00e9\u4e2dy", u"\u4e2dy", 2, 2},
      // An expression that does not compile matches nothing.
      {u"a(b", u"(", -1, 0},
      {u"abc", u"[", -1, 0},
  };
  for (const auto& c : cases) {
    uint64_t length = 99;
    EXPECT_EQ(luTfRegexFind(c.subject, c.pattern, &length), c.index)
        << std::string(c.pattern.begin(), c.pattern.end());
    EXPECT_EQ(length, c.length) << std::string(c.pattern.begin(), c.pattern.end());
  }
  EXPECT_EQ(luTfRegexFind(u"abc", u"c", nullptr), 2);
}

}  // namespace
