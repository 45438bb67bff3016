// Precision adjustment of the digit form: padding, half-up rounding with its carry, overflow to all
// nines; checked on the edge cases and against exact integer arithmetic.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fcv_test_support.hpp"

namespace {

using namespace fcvtest;

// One adjustment: the value, the wanted digits before and after the point, the resulting text and
// the exact warning bits.
struct AdjustCase {
  const char* value;
  uint16_t integerDigits, fractionDigits;
  const char* expect;
  uint32_t bits;
};

// A target of 0,0 keeps the precision and only drops leading zeros. Otherwise the integer part is
// checked first, then the fraction is rounded: "0099.5" to 2,0 becomes 100, which no longer fits
// and turns into 99, while 3,0 has room for the carry.
const AdjustCase kAdjustCases[] = {
    {"456.786", 3, 2, "456.79", kLuTfFcvRounded},
    {"999.996", 3, 2, "999.99", kLuTfFcvRounded | kLuTfFcvOverflow},  // the carry overflows
    {"123.45", 2, 1, "99.9", kLuTfFcvOverflow},                       // integer part first, no rounding
    {".96", 0, 1, ".9", kLuTfFcvRounded | kLuTfFcvOverflow},
    {"000123.4", 0, 0, "123.4", 0},
    {"000.4", 0, 0, ".4", 0},
    {"12.3", 5, 3, "00012.300", 0},
    {"12.345", 2, 2, "12.35", kLuTfFcvRounded},
    {"12.344", 2, 2, "12.34", kLuTfFcvRounded},
    {"12.340", 2, 2, "12.34", 0},
    {"-0.005", 1, 2, "-0.01", kLuTfFcvRounded},
    {"-0.004", 1, 2, "-0.00", kLuTfFcvRounded},
    {"0099.5", 2, 0, "99", kLuTfFcvRounded | kLuTfFcvOverflow},
    {"0099.5", 3, 0, "100", kLuTfFcvRounded},
    {"00012", 2, 0, "12", 0},
    {"1", 1, 0, "1", 0},
};

TEST(FcvAdjustBcdPrecision, EdgeCases) {
  for (const AdjustCase& ac : kAdjustCases) {
    LuTfFcvBcd b = bcdOf(ac.value);
    LuTfFcvWarnings w{};
    ASSERT_TRUE(luTfFcvAdjustBcdPrecision(&b, &w, ac.integerDigits, ac.fractionDigits)) << ac.value;
    EXPECT_EQ(bcdText(b), ac.expect) << ac.value << " to " << ac.integerDigits << "," << ac.fractionDigits;
    EXPECT_EQ(w.bits, ac.bits) << ac.value;
  }
}

TEST(FcvAdjustBcdPrecision, FewerDigitsThanFractionDigitsIsInvalid) {
  LuTfFcvBcd b = bcdOf("12");
  // Two digits with three of them after the point would leave minus one integer digit, so the form
  // contradicts itself.
  b.fractionDigits = 3;
  LuTfFcvWarnings w{};
  EXPECT_FALSE(luTfFcvAdjustBcdPrecision(&b, &w, 2, 2));
  EXPECT_EQ(w.bits, kLuTfFcvInvalidData);
}

TEST(FcvAdjustBcdPrecision, MoreDigitsThanTheFormHoldsIsBadData) {
  LuTfFcvBcd b = bcdOf("1.5");
  LuTfFcvWarnings w{};
  // 2048 + 1 digits is one more than the form holds; 2047 + 1 below is exactly the limit and
  // passes.
  EXPECT_FALSE(luTfFcvAdjustBcdPrecision(&b, &w, 2048, 1));
  EXPECT_EQ(w.bits, kLuTfFcvBadData);
  b = bcdOf("1.5");
  w = {};
  EXPECT_TRUE(luTfFcvAdjustBcdPrecision(&b, &w, 2047, 1));
  EXPECT_EQ(b.digitCount, 2048);
}

// Independent: the value as an exact 128-bit integer with a scale.
using i128 = __int128;

// The largest power needed is 20 + 11 = 31 digits, well inside the 38 that a signed 128-bit
// integer can hold.
i128 pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Zero yields no digits in the first loop, so the padding alone writes it.
std::string digitsOf(i128 v, int width) {
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

TEST(FcvAdjustBcdPrecision, AgreesWithIntegerArithmetic) {
  // The fixed seed makes a failing case repeat on the next run.
  std::mt19937_64 rng(42);
  for (int iter = 0; iter < 20000; ++iter) {
    const int digits = 1 + static_cast<int>(rng() % 30);
    // The scale never exceeds the digit count, so the call has to succeed for every generated
    // value.
    const int scale = static_cast<int>(rng() % (digits + 1));
    i128 n = 0;
    std::string text;
    for (int k = 0; k < digits; ++k) {
      // Runs of nines and of zeros make the carries and exact halves that matter.
      const int d = (rng() % 4 == 0) ? 9 : (rng() % 5 == 0 ? 0 : static_cast<int>(rng() % 10));
      n = n * 10 + d;
      text += static_cast<char>('0' + d);
    }
    const bool negative = rng() % 2;
    // At least one integer digit is wanted, which keeps the special 0,0 target out of this
    // comparison.
    const int wantInt = 1 + static_cast<int>(rng() % 20);
    const int wantFrac = static_cast<int>(rng() % 12);

    LuTfFcvBcd b{};
    b.holds = 1;
    b.negative = negative;
    b.digitCount = static_cast<uint16_t>(digits);
    b.fractionDigits = static_cast<uint16_t>(scale);
    for (int k = 0; k < digits; ++k) b.digits[k] = static_cast<uint8_t>(text[k] - '0');
    LuTfFcvWarnings w{};
    ASSERT_TRUE(
        luTfFcvAdjustBcdPrecision(&b, &w, static_cast<uint16_t>(wantInt), static_cast<uint16_t>(wantFrac)));

    uint32_t bits = 0;
    i128 q;
    std::string expect;
    // An integer part that does not fit gives all nines before any rounding, so the rounded bit
    // stays clear even if fraction digits are lost.
    if (n / pow10(scale) >= pow10(wantInt)) {
      bits = kLuTfFcvOverflow;
      expect = std::string(wantInt + wantFrac, '9');
    } else {
      if (wantFrac >= scale) {
        q = n * pow10(wantFrac - scale);
      } else {
        const i128 div = pow10(scale - wantFrac);
        q = n / div;
        const i128 r = n % div;
        if (r) bits |= kLuTfFcvRounded;
        // Doubling the remainder finds the exact half without fractions: 12.345 to two decimals
        // has divisor 10 and remainder 5, and 10 >= 10 rounds up.
        if (2 * r >= div) ++q;
      }
      // Rounding may carry into a new digit: 999.996 to 3,2 gives 100000, which reaches 10^5. Both
      // bits are then set.
      if (q >= pow10(wantInt + wantFrac)) {
        bits |= kLuTfFcvOverflow;
        expect = std::string(wantInt + wantFrac, '9');
      } else {
        expect = digitsOf(q, wantInt + wantFrac);
      }
    }
    std::string got;
    for (int k = 0; k < b.digitCount; ++k) got += static_cast<char>('0' + b.digits[k]);
    ASSERT_EQ(got, expect) << text << " scale " << scale << " to " << wantInt << "," << wantFrac;
    ASSERT_EQ(b.fractionDigits, wantFrac);
    ASSERT_EQ(w.bits, bits) << text << " scale " << scale << " to " << wantInt << "," << wantFrac;
    // The sign survives even where the value is rounded to zero or replaced by nines.
    ASSERT_EQ(b.negative, negative);
  }
}

}  // namespace
