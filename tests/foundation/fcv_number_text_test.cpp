// The locale-free number text writers and reader, checked against the C library's printf and strtod
// (run in the "C" locale) as the independent computation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "foundation/number_text.hpp"

namespace {

using hcy::NumberFormat;

// Runs the C library on the same value. The longest text here comes from DBL_MAX under "%.12f":
// 309 digits, a point and 12 decimals, well inside the buffer.
std::string printfText(const char* fmt, double v) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Builds the printf format that means the same as the NumberFormat, with the flags before the
// width as printf requires. Precision 6, width 24 and zeroPad with 'f' give "%024.6f". A width of
// 0 is left out, since printf would read that 0 as the padding flag.
std::string cFormat(char conv, const NumberFormat& f) {
  std::string s = "%";
  if (f.alternate) s += '#';
  if (f.zeroPad) s += '0';
  if (f.width) s += std::to_string(f.width);
  s += '.' + std::to_string(f.precision);
  // In ASCII an upper-case letter lies 32 below its lower-case one, so 'e' (101) becomes 'E' (69).
  s += f.upper ? static_cast<char>(conv - 32) : conv;
  return s;
}

// Values at the edges of formatting: both zeros, exact ties such as 0.5 and 2.5 (at precision 0
// they go to the even digits, "0" and "2"), nines that carry, exponents around the switch at 1e-4
// between the two general forms, and the limits of a double.
const double kValues[] = {0.0,   -0.0,       1.0,         -1.0,      0.1,      123.456,      -123.456,
                          0.5,   1.5,        2.5,         9.9999999, 99.5,     0.000123456,  1e-5,
                          1e-4,  9.99995e-5, 123456789.0, 1e15,      1e16,     1e17,         1e22,
                          1e100, -1e-100,    DBL_MAX,     DBL_MIN,   4.9e-324, 3.4028235e38, 1234567.125,
                          0.125, 0.375,      1e21,        5e-324,    2.5e-5,   999999.5,     0.9999995};

struct FormatCase {
  char conv;
  NumberFormat format;
};

// The braces fill precision, width, zeroPad, alternate and upper in that order. Precision 0
// appears with and without the alternate flag, which keeps the decimal point: 1.0 gives "1" or
// "1." with 'f'.
const FormatCase kFormats[] = {
    {'f', {6, 0, false, false, false}}, {'f', {6, 24, true, false, false}},
    {'f', {6, 16, true, false, false}}, {'f', {0, 0, false, false, false}},
    {'f', {0, 0, false, true, false}},  {'f', {12, 30, false, false, false}},
    {'e', {6, 0, false, false, true}},  {'e', {0, 0, false, false, true}},
    {'e', {16, 0, false, false, true}}, {'e', {6, 24, true, false, true}},
    {'e', {0, 0, false, true, true}},   {'e', {30, 0, false, false, false}},
    {'g', {16, 0, false, true, false}}, {'g', {12, 0, false, true, false}},
    {'g', {6, 0, false, false, false}}, {'g', {1, 0, false, true, false}},
    {'g', {0, 0, false, false, false}}, {'g', {17, 0, false, false, true}},
    {'g', {3, 0, false, true, false}},  {'g', {16, 0, true, true, false}},
};

std::string ours(char conv, double v, const NumberFormat& f) {
  switch (conv) {
    case 'f':
      return hcy::formatFixed(v, f);
    case 'e':
      return hcy::formatExponent(v, f);
    default:
      return hcy::formatGeneral(v, f);
  }
}

TEST(FcvNumberText, FormatsAsPrintfDoes) {
  for (const FormatCase& fc : kFormats) {
    const std::string fmt = cFormat(fc.conv, fc.format);
    for (double v : kValues)
      EXPECT_EQ(ours(fc.conv, v, fc.format), printfText(fmt.c_str(), v)) << fmt << " of " << v;
  }
}

TEST(FcvNumberText, FormatsRandomValuesAsPrintfDoes) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    uint64_t b = bits(rng);
    double v;
    std::memcpy(&v, &b, 8);
    if (!std::isfinite(v)) continue;
    // Shifting right by 11 leaves 53 bits, which a double holds exactly; the exponent added lies
    // between -60 and 19, so the value stays below 2^72.
    if (i % 2) v = std::ldexp(static_cast<double>(b >> 11), static_cast<int>(b % 80) - 60);  // ordinary sizes
    const FormatCase& fc = kFormats[i % (sizeof kFormats / sizeof kFormats[0])];
    const std::string fmt = cFormat(fc.conv, fc.format);
    ASSERT_EQ(ours(fc.conv, v, fc.format), printfText(fmt.c_str(), v)) << fmt << " of " << v;
  }
}

// The general form "%#.*g" with the precision lowered from `room` until the text fits. The general
// form itself is checked against printf above (glibc differs from it where a carry makes the
// exponent reach the precision, e.g. "%#.6g" of 999999.5, where printf drops the zeros).
std::string generalFitting(double v, int room) {
  // Tries the precisions from the largest down, so the first text that fits has the most digits.
  // For 123.456 in room 7, seven digits give "123.4560" with 8 characters, and six give "123.456",
  // which fits.
  for (int p = room; p >= 1; --p) {
    const std::string text = hcy::formatGeneral(v, NumberFormat{p, 0, false, true, false});
    if (text.size() <= static_cast<size_t>(room)) return text;
  }
  // Even one digit can be too long: -1e-100 becomes "-1.e-100", 8 characters, and does not fit in
  // room 7. The fitting form must then report length 0.
  return "";
}

std::string oursFitting(double v, int room) {
  char buf[hcy::kNumberTextMax];
  return std::string(buf, hcy::formatGeneralFitting(buf, sizeof buf, v, room));
}

// The fitting form takes a shortcut through the shortest digits; values with few digits (the usual
// case in downloads), rounding carries, both exponent forms and widened floats must all agree.
TEST(FcvNumberText, FittingGeneralFormIsTheGeneralFormWithTheLargestPrecisionThatFits) {
  const int rooms[] = {12, 16, 7, 20};
  for (int room : rooms)
    for (double v : kValues) EXPECT_EQ(oursFitting(v, room), generalFitting(v, room)) << room << " " << v;
  std::mt19937_64 rng(20261227);
  std::uniform_int_distribution<uint64_t> bits;
  for (int i = 0; i < 40000; ++i) {
    const uint64_t b = bits(rng);
    double v;
    switch (i % 5) {
      case 0: std::memcpy(&v, &b, 8); break;
      case 1: v = static_cast<double>(static_cast<int64_t>(b) >> (b % 64)); break;
      case 2: v = static_cast<double>(static_cast<int64_t>(b % 20000001) - 10000000) / std::pow(10.0, b % 12); break;
      case 3: v = static_cast<double>(static_cast<float>(std::ldexp(static_cast<double>(b >> 11), static_cast<int>(b % 80) - 60))); break;
      // A power of ten from 1e-20 to 1e19 less a power of two. 1000 - 2^-43 lies just under 1000,
      // for example, and its nines carry to "1000.0000000" in room 12.
      default: v = (b % 2 ? 1 : -1) * (std::pow(10.0, static_cast<int>(b % 40) - 20) - std::ldexp(1.0, -static_cast<int>(b % 60)));
    }
    if (!std::isfinite(v)) continue;
    const int room = i % 2 ? 16 : 12;
    ASSERT_EQ(oursFitting(v, room), generalFitting(v, room)) << room << " " << v;
  }
}

// Computed values carry 16 or 17 shortest digits, more than fit: rounded from those digits, they must
// still round as the value itself, also where a rounding carry runs through nines.
TEST(FcvNumberText, FittingGeneralFormRoundsComputedValuesAsTheValueItself) {
  for (int i = 0; i < 30000; ++i) {
    // The i + 2 starts the fourth value at 0.5 and avoids a division by zero; the value climbs
    // towards 1 as i grows, which gives it leading nines.
    const double values[] = {i * 0.1 + 0.003, i / 7.0, -i / 3.0, 1.0 - 1.0 / (i + 2), i * 1e-7 + 0.0999999999999995};
    for (double v : values)
      for (int room : {16, 12, 7}) ASSERT_EQ(oursFitting(v, room), generalFitting(v, room)) << room << " " << v;
  }
}

TEST(FcvNumberText, InfinityAndNanAreNotZeroPadded) {
  // The format asks for width 10 with zeros, but infinity is padded with spaces: seven of them
  // before "INF".
  NumberFormat f{6, 10, true, false, true};
  EXPECT_EQ(hcy::formatExponent(INFINITY, f), printfText("%010.6E", INFINITY));
  EXPECT_EQ(hcy::formatFixed(-INFINITY, NumberFormat{}), "-inf");
  EXPECT_EQ(hcy::formatGeneral(NAN, NumberFormat{16, 0, false, true, false}), "nan");
}

TEST(FcvNumberText, ShortestExponentReadsBackExactly) {
  char buf[64];
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {123.456, "1.23456E+02"}, {0.1, "1E-01"}, {-2.5e-300, "-2.5E-300"}, {1e22, "1E+22"}, {0.0, "0E+00"}};
  for (const auto& c : cases) {
    const size_t n = hcy::formatShortestExponent(buf, sizeof buf, c.value);
    EXPECT_EQ(std::string(buf, n), c.text);
  }
  // The argument stays a float here. Widened first, the value would be 0.10000000149011612 and its
  // shortest text much longer.
  const size_t n = hcy::formatShortestExponent(buf, sizeof buf, 0.1f);
  EXPECT_EQ(std::string(buf, n), "1E-01");  // the float's own digits, not those of its double
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    const double v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 100);
    const size_t k = hcy::formatShortestExponent(buf, sizeof buf, v);
    ASSERT_EQ(std::strtod(std::string(buf, k).c_str(), nullptr), v) << buf;
  }
}

TEST(FcvNumberText, TooSmallBufferGivesNothing) {
  char buf[8];
  // The text needs 13 characters and a terminator, more than the 8 given, so the length returned
  // is 0.
  EXPECT_EQ(hcy::formatFixed(buf, sizeof buf, 123456.0, NumberFormat{}), 0u);  // "123456.000000"
  EXPECT_EQ(hcy::formatFixed(buf, sizeof buf, 1.5, NumberFormat{2, 0, false, false, false}), 4u);
  EXPECT_STREQ(buf, "1.50");
}

TEST(FcvNumberText, ParsesAsStrtodDoes) {
  // The last text is the full decimal expansion of the double nearest to 0.1, so it must read back
  // as exactly that double.
  const char* texts[] = {"0",
                         "-0",
                         "  12.5  ",
                         "+3",
                         ".5",
                         "5.",
                         "1e10",
                         "1E-10",
                         "-1.25e+02",
                         "123456789012345678901234567890",
                         "0.000000000000000000001",
                         "1e308",
                         "2.2250738585072014e-308",
                         "4.9e-324",
                         "1.7976931348623157e308",
                         "0.1000000000000000055511151231257827021181583404541015625"};
  for (const char* t : texts) {
    double v = -1;
    ASSERT_TRUE(hcy::parseDouble(t, '.', &v)) << t;
    EXPECT_EQ(v, std::strtod(t, nullptr)) << t;
  }
}

TEST(FcvNumberText, ParsesWithTheGivenDecimalPoint) {
  double v = 0;
  ASSERT_TRUE(hcy::parseDouble("-12,75", ',', &v));
  EXPECT_EQ(v, -12.75);
  EXPECT_FALSE(hcy::parseDouble("-12.75", ',', &v));
}

TEST(FcvNumberText, RejectsWhatIsNoNumber) {
  // strtod would take the front of several of these, 1.2 from "1.2.3" or 12 from "12abc";
  // parseDouble must use up the whole text. Hexadecimal is refused too.
  const char* bad[] = {"", "  ", "-", "1.2.3", "12abc", "1e", "1e+", "e5", "--1", "1 2", "0x10", "1,5"};
  for (const char* t : bad) {
    double v = 0;
    EXPECT_FALSE(hcy::parseDouble(t, '.', &v)) << t;
  }
}

TEST(FcvNumberText, ReportsValuesOutOfRange) {
  double v = 0;
  // Left unset, so the first call has to fill it in; the later calls must replace what the one
  // before left.
  hcy::NumberRange range;
  // A number out of range is still a number: the call returns true, and the range tells that the
  // value became infinity or 0.
  ASSERT_TRUE(hcy::parseDouble("-1e400", '.', &v, &range));
  EXPECT_EQ(range, hcy::NumberRange::kOverflow);
  EXPECT_TRUE(std::isinf(v) && v < 0);
  ASSERT_TRUE(hcy::parseDouble("1e-400", '.', &v, &range));
  EXPECT_EQ(range, hcy::NumberRange::kUnderflow);
  EXPECT_EQ(v, 0.0);
  float f = 0;
  // Fits a double but exceeds the largest float, about 3.4028235e38.
  ASSERT_TRUE(hcy::parseFloat("3.5e38", '.', &f, &range));
  EXPECT_EQ(range, hcy::NumberRange::kOverflow);
  // An infinity that is written out counts as in range, so isinf() alone cannot tell an overflow.
  ASSERT_TRUE(hcy::parseFloat("inf", '.', &f, &range));
  EXPECT_EQ(range, hcy::NumberRange::kInRange);
  EXPECT_TRUE(std::isinf(f));
}

}  // namespace
