/*
 * Checks luTfFormatString and luTfFormatWString against whole expected strings, so padding, sign
 * and case matter as much as the digits. Sizes and the meaning of %s and %S follow Windows rules,
 * and float results must not depend on the process locale. The last tests cover the limits on huge
 * fields, an unknown conversion and a code page service that fails.
 */
#include "foundation/format.hpp"

#include <clocale>
#include <cmath>
#include <limits>

#include "services/os/codepages.hpp"
#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

class FormatTest : public FoundationTest {};

TEST_F(FormatTest, IntegersWithWindowsSizes) {
  // %ld takes a plain int, since long has 32 bits on Windows. The width of 10 counts the sign, so
  // 42 gets seven zeros.
  EXPECT_EQ("-000000042", luTfFormatString("%010ld", -42));
  EXPECT_EQ("000000000009223372036854775807", luTfFormatString("%030I64d", INT64_MAX));
  EXPECT_EQ("-9223372036854775808", luTfFormatString("%I64d", INT64_MIN));
  EXPECT_EQ("18446744073709551615", luTfFormatString("%llu", UINT64_MAX));
  EXPECT_EQ("4294967295", luTfFormatString("%u", 0xFFFFFFFFu));
  // %hhu keeps the low 8 bits: 0x1FF becomes 0xFF, which is 255.
  EXPECT_EQ("-1 65535 255", luTfFormatString("%d %hu %hhu", -1, 0xFFFF, 0x1FF));
  EXPECT_EQ("  +7|7   | 007|0x1f|0X1F|017",
            luTfFormatString("%+4d|%-4d|%4.3d|%#x|%#X|%#o", 7, 7, 7, 31, 31, 15));
  EXPECT_EQ("[  ab][ab  ][a]", luTfFormatString("[%4s][%-4s][%.1s]", "ab", "ab", "ab"));
  EXPECT_EQ("|    12|", luTfFormatString("|%*d|", 6, 12));
  // A negative width given through * means left alignment in a field of 6.
  EXPECT_EQ("|12    |", luTfFormatString("|%*d|", -6, 12));
  EXPECT_EQ("", luTfFormatString("%.0d", 0));
  EXPECT_EQ("100%", luTfFormatString("%d%%", 100));
}

TEST_F(FormatTest, FloatsAsTheRunTimeLibraryWritesThem) {
  // Infinity ignores the 0 flag: -INF in a width of 8 gets four spaces. A tie goes to the even
  // digit, so 2.5 with %.0f gives 2.
  struct Case {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"%f", 1.5, "1.500000"},
      {"%016f", -3.25, "-00000003.250000"},
      {"%024f", 123456.789, "00000000000123456.789000"},
      {"%.3E", 12345.678, "1.235E+04"},
      {"%016E", 0.000123, "00001.230000E-04"},
      {"%e", 1e300, "1.000000e+300"},
      {"%G", 0.0001, "0.0001"},
      {"%G", 0.00001, "1E-05"},
      {"%g", 123456789.0, "1.23457e+08"},
      {"%#.12g", 1.5, "1.50000000000"},
      {"%#.3g", 100.0, "100."},
      {"%#08.3g", 2.0, "00002.00"},
      {"%.0f", 2.5, "2"},
      {"%#.0f", 3.0, "3."},
      {"%.2f", -0.004, "-0.00"},
      {"%+.1f", 2.0, "+2.0"},
      {"%f", std::numeric_limits<double>::infinity(), "inf"},
      {"%08F", -std::numeric_limits<double>::infinity(), "    -INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, luTfFormatString(c.format, c.value)) << c.format;
}

TEST_F(FormatTest, TheProcessLocaleChangesNothing) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  EXPECT_EQ("1.500000 2.5E+00", luTfFormatString("%f %.1E", 1.5, 2.5));
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_F(FormatTest, TextWidthsFollowTheFormatsWidth) {
  EXPECT_EQ("Data Rounding (row,col): 3, 4",
            luTfFormatString("%S (row,col): %d, %d", u"Data Rounding", 3, 4));
  EXPECT_EQ("wide caf\xe9 and narrow", luTfFormatString("%ls and %hs", u"wide caf\u00e9", "narrow"));
  // In a wide format %s takes wide text and %S narrow text, the reverse of the narrow function.
  EXPECT_EQ(u"wide and narrow \u00e9", luTfFormatWString(u"%s and %S", u"wide", "narrow \xe9"));
  EXPECT_EQ(u"x=Z y=Q", luTfFormatWString(u"x=%c y=%C", u'Z', 'Q'));
  EXPECT_EQ(u"-000000042 1.25", luTfFormatWString(u"%010ld %.2f", -42, 1.25));
  EXPECT_EQ("(null)", luTfFormatString("%s", static_cast<const char*>(nullptr)));
}

TEST_F(FormatTest, OversizedFieldsAreBounded) {
  EXPECT_EQ(4096u, luTfFormatString("%999999999d", 1).size());
  // The precision is cut to 4096 digits, and "1." stands before them, hence the 2 more.
  EXPECT_EQ(4096u + 2, luTfFormatString("%.999999999f", 1.0).size());
  // %n writes nothing.
  int n = 5;
  EXPECT_EQ("ab", luTfFormatString("a%nb", &n));
  EXPECT_EQ(5, n);
  EXPECT_EQ("%q", luTfFormatString("%q"));
}

TEST_F(FormatTest, AnsiToWide) {
  EXPECT_EQ(u"caf\u00e9", luTfAnsiToWide("caf\xe9"));
  struct FailingPages : IconvCodePages {
    bool toUtf16(uint32_t, std::string_view, std::u16string*, bool) override {
      setLastError(kErrorInvalidParameter);
      return false;
    }
  } failing;
  // Declared after the failing service, so the scope ends before the object it refers to.
  ScopedService<CodePages> scope(failing);
  EXPECT_EQ(u"", luTfAnsiToWide("x"));
}

}  // namespace
}  // namespace hcy::test
