/*
 * Table-driven tests of the rules for one field of a description, called directly without a file
 * or an attached library. Three parts are covered: splitting a field line into tokens, turning a
 * token into a number, and checking the resulting type, length, scale and name length against the
 * PC file type. The check answers with a message id, 0 for accepted, and may rewrite the field's
 * type, so the tables state the type expected afterwards. Several rows break two rules at once to
 * fix which message is reported.
 */
#include "requests/fdf_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using hcy::FdfField;

// One call of the check and its outcome. The three numbers of `field` are type, length and scale
// in that order: {2, 7, 5} is type 2, length 7, scale 5.
struct CheckCase {
  const char* what;
  uint32_t pcFileType;
  FdfField field;
  uint32_t message;   // 0: accepted
  // Rows that expect a message put 0 here, and the test does not look at it.
  int64_t typeAfter;  // the type after an accepted check
  // The check gets the name's length and not the name; 4 is an arbitrary accepted length, so that
  // rows not about names can leave it out.
  size_t nameLength = 4;
};

// googletest finds this overload by argument lookup and prints the row's label in place of the
// bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.what;
}

class FdfFieldCheck : public ::testing::TestWithParam<CheckCase> {};

// The field is copied first because the parameter is const and the check writes the new type into
// its argument.
TEST_P(FdfFieldCheck, GivesItsMessage) {
  const CheckCase& c = GetParam();
  FdfField f = c.field;
  EXPECT_EQ(hcy::checkFdfField(c.pcFileType, c.nameLength, f), c.message) << c.what;
  if (c.message == 0) {
    EXPECT_EQ(f.type, c.typeAfter) << c.what;
  }
}

// Limits are tested in pairs, the last accepted value beside the first refused one; message 26 is
// about the length and 32 about the scale. Number text needs a length of at least scale + 2, so
// scale 5 passes with 7 and fails with 6. Packed holds two digits per byte less one for the sign:
// 5 bytes give 9 digits, so scale 9 passes and 10 fails. {6, 40, 100} breaks both rules and must
// give 32, which holds the scale check ahead of the length check.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FdfFieldCheck,
    ::testing::Values(
        CheckCase{"text 1", 1, {1, 1, 0}, 0, 1}, CheckCase{"text 65536", 1, {1, 65536, 0}, 0, 1},
        CheckCase{"text of length 0", 1, {1, 0, 0}, 26, 0},
        CheckCase{"text of length 70000", 1, {1, 70000, 0}, 26, 0},
        CheckCase{"negative length", 1, {1, -1, 0}, 26, 0}, CheckCase{"number text 65", 1, {2, 65, 0}, 0, 2},
        CheckCase{"number text 66", 1, {2, 66, 0}, 26, 0},
        CheckCase{"number text scale + 2", 1, {2, 7, 5}, 0, 2},
        CheckCase{"number text below scale + 2", 1, {2, 6, 5}, 32, 0},
        CheckCase{"binary 32768", 2, {3, 32768, 0}, 0, 3}, CheckCase{"binary 32769", 2, {3, 32769, 0}, 26, 0},
        CheckCase{"integer 8", 2, {4, 8, 10}, 0, 4}, CheckCase{"integer 5", 2, {4, 5, 0}, 26, 0},
        CheckCase{"integer scale 11", 2, {4, 4, 11}, 32, 0},
        CheckCase{"zoned scale = length", 2, {5, 10, 10}, 0, 5},
        CheckCase{"zoned scale > length", 2, {5, 10, 11}, 32, 0}, CheckCase{"zoned 64", 2, {5, 64, 0}, 26, 0},
        CheckCase{"packed 5 scale 9", 2, {6, 5, 9}, 0, 6},
        CheckCase{"packed 5 scale 10", 2, {6, 5, 10}, 32, 0}, CheckCase{"packed 33", 2, {6, 33, 0}, 26, 0},
        CheckCase{"scale message wins", 2, {6, 40, 100}, 32, 0}, CheckCase{"short 2", 4, {7, 2, 0}, 0, 7},
        CheckCase{"short 4", 4, {7, 4, 0}, 26, 0}, CheckCase{"short with scale", 4, {7, 2, 1}, 32, 0},
        CheckCase{"basic float 4", 4, {8, 4, 0}, 0, 8}, CheckCase{"basic float 8 as 4", 4, {9, 4, 0}, 26, 0},
        CheckCase{"decfloat 16", 5, {22, 16, 0}, 0, 22}, CheckCase{"decfloat 12", 5, {22, 12, 0}, 26, 0},
        CheckCase{"scale beyond the record", 1, {1, 10, 70000}, 32, 0}));

// A float in a text or delimited file is accepted as number text, so type 17 or 18 comes back as
// 2, or as 21 in a UTF-16 file. The UTF-16 limits are twice the plain ones, 24 for 12 and 32 for
// 16, as a character takes two bytes there. In PC type 9 the types stay 17 and 18, with the binary
// sizes 4 and 8.
INSTANTIATE_TEST_SUITE_P(
    Floats, FdfFieldCheck,
    ::testing::Values(CheckCase{"float 12 in text becomes number text", 1, {17, 12, 0}, 0, 2},
                      CheckCase{"float 13 in text", 1, {17, 13, 0}, 26, 0},
                      CheckCase{"float of length 0 in text", 1, {17, 0, 0}, 26, 0},
                      CheckCase{"double 16 in delimited", 12, {18, 16, 0}, 0, 2},
                      CheckCase{"double 17 in delimited", 12, {18, 17, 0}, 26, 0},
                      CheckCase{"float 24 in UTF-16 text", 21, {17, 24, 0}, 0, 21},
                      CheckCase{"float 25 in UTF-16 text", 21, {17, 25, 0}, 26, 0},
                      CheckCase{"double 32 in UTF-16 text", 21, {18, 32, 0}, 0, 21},
                      CheckCase{"float binary 4", 9, {17, 4, 0}, 0, 17},
                      CheckCase{"float binary 8", 9, {17, 8, 0}, 26, 0},
                      CheckCase{"double binary 8", 9, {18, 8, 0}, 0, 18}));

// Message 6 is an unknown type, 30 a type the file does not take, 31 a name that is too long. Type
// 19 gives 6 in PC type 1 but 30 in PC type 23, which takes no field. A 300-character name on a
// refused type still gives 30, so the type is judged before the name.
INSTANTIATE_TEST_SUITE_P(
    TypesAndNames, FdfFieldCheck,
    ::testing::Values(
        CheckCase{"zoned in text", 1, {5, 5, 0}, 30, 0}, CheckCase{"type 0", 1, {0, 5, 0}, 30, 0},
        CheckCase{"type 19", 1, {19, 5, 0}, 6, 0},
        CheckCase{"type 19 where nothing is allowed", 23, {19, 5, 0}, 30, 0},
        CheckCase{"type 24", 1, {24, 5, 0}, 6, 0}, CheckCase{"type 65537", 1, {65537, 5, 0}, 6, 0},
        CheckCase{"negative type", 1, {-1, 5, 0}, 6, 0}, CheckCase{"text in PC type 0", 0, {1, 5, 0}, 30, 0},
        CheckCase{"UTF-16 text in UTF-16 file", 21, {20, 10, 0}, 0, 20},
        CheckCase{"UTF-16 text in plain text", 1, {20, 10, 0}, 30, 0},
        CheckCase{"name of 258", 1, {1, 5, 0}, 0, 1, 258}, CheckCase{"name of 259", 1, {1, 5, 0}, 31, 0, 259},
        CheckCase{"type check before name", 1, {5, 5, 0}, 30, 0, 300}));

// The PC types run from 0 to 25, past both ends of the lists, so a type wrongly allowed fails as
// surely as one wrongly refused. Field types without a row are not tested here.
TEST(FdfTypeTable, FollowsEachRow) {
  struct Row {
    int64_t fieldType;
    std::vector<uint32_t> allowed;
  };
  const std::vector<Row> rows = {
      {1, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {2, {1, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {3, {2, 4, 6, 8, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 22}},
      {4, {2, 6, 8, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 22}},
      {5, {2, 8, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 22}},
      {6, {2, 8, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 22}},
      {7, {4, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 22}},
      {9, {4, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 22}},
      {10, {6, 9, 10, 11, 13, 15, 16, 17, 19, 20, 22}},
      {16, {6, 9, 10, 11, 13, 15, 16, 17, 19, 20, 22}},
      {17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {20, {16, 18, 21, 22}},
      {21, {16, 18, 21, 22}},
      {22, {5, 9, 10, 11, 12, 13, 14, 15, 17, 19, 20, 22}},
      {23, {16, 18}},
      {0, {}},
  };
  for (const Row& r : rows) {
    for (uint32_t pc = 0; pc <= 25; ++pc) {
      const bool expected = std::find(r.allowed.begin(), r.allowed.end(), pc) != r.allowed.end();
      EXPECT_EQ(hcy::fdfTypeAllowed(r.fieldType, pc), expected) << "field " << r.fieldType << " pc " << pc;
    }
  }
}

struct SplitCase {
  const char* what;
  std::string line;
  bool ok;
  std::vector<std::string> tokens;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.what;
}

class FdfFieldLine : public ::testing::TestWithParam<SplitCase> {};

// Quotes stay part of a quoted name's token. A split can succeed with too few tokens, as for a
// line that stops after the type; the reader has to notice the missing length itself. After a
// failed split the tokens are not compared.
TEST_P(FdfFieldLine, SplitsIntoTokens) {
  const SplitCase& c = GetParam();
  std::vector<std::string> tokens;
  EXPECT_EQ(hcy::splitFdfFieldLine(c.line, &tokens), c.ok) << c.what;
  if (c.ok) {
    EXPECT_EQ(tokens, c.tokens) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdfFieldLine,
    ::testing::Values(
        SplitCase{"plain", "PCFL AMOUNT 2 7/2", true, {"PCFL", "AMOUNT", "2", "7", "2"}},
        SplitCase{"without scale", "PCFL NAME 1 10", true, {"PCFL", "NAME", "1", "10"}},
        SplitCase{
            "quoted name with blanks", "PCFL \"MY NAME\" 1 10", true, {"PCFL", "\"MY NAME\"", "1", "10"}},
        SplitCase{"doubled quotes", "PCFL \"A\"\"B\" 1 10", true, {"PCFL", "\"A\"\"B\"", "1", "10"}},
        SplitCase{"quoted name at the end", "PCFL \"A B\"", false, {}},
        SplitCase{"quote in an unquoted name", "PCFL A\"B 1 10", false, {}},
        SplitCase{"quote in the length", "PCFL A 1 1\"0", false, {}},
        SplitCase{"two blanks make an empty token", "PCFL  A 1 10", true, {"PCFL", "", "A", "1", "10"}},
        SplitCase{"slash only ends the length", "PCFL A/B 1 10", true, {"PCFL", "A/B", "1", "10"}},
        SplitCase{"line cut after the type", "PCFL A 1", true, {"PCFL", "A", "1"}}));

TEST(FdfNumber, ParsesLeadingDigitsWithoutWrapping) {
  EXPECT_EQ(hcy::fdfNumber("12"), 12);
  EXPECT_EQ(hcy::fdfNumber("12abc"), 12);
  EXPECT_EQ(hcy::fdfNumber("abc"), 0);
  EXPECT_EQ(hcy::fdfNumber(""), 0);
  EXPECT_EQ(hcy::fdfNumber("-3"), -3);
  // Digits beyond what 16 or 32 bits hold stay large: a type of 65537 is no type 1.
  EXPECT_EQ(hcy::fdfNumber("65537"), 65537);
  // The 23 digits exceed 64 bits as well; the result must still be large and positive, so that the
  // range checks refuse it.
  EXPECT_GT(hcy::fdfNumber("99999999999999999999999"), int64_t{1} << 32);
}

}  // namespace
