// The converter functions, one table per function, from the decimal value or raw value in hand.
#include "foundation/fcv_functions.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fcv_test_support.hpp"

namespace {

using namespace fcvtest;

// As target flags these let a value end at its own length instead of filling the field: "-3.5" at
// scale 2 becomes "-3.50" in a field of 8, and a NULL becomes an empty value. Zero-filled numbers
// still take the full width.
constexpr uint32_t kVarying = kLuTfFieldNullable | kLuTfFieldVarying;

// --- Number text from the decimal value ----------------------------------------------------------

struct TextCase {
  const char* value;
  // Width in characters, counting the sign position and the decimal point. A field of 8 at scale 2
  // therefore has room for four integer digits.
  uint64_t length;
  uint16_t scale;
  bool zeroFill;
  uint32_t flags;
  const char* expect;
  // Compared for equality with all warning bits of the run, so an extra warning fails a case just
  // as a missing one does.
  uint32_t bits;
};

// One position is set aside for the sign even when the value is positive, so 12345 in a field of 5
// overflows to four nines. 9.995 rounds to 10.00, which needs six positions with the sign, so a
// field of 5 gets 9.99 and both bits. A zero before the point is dropped when there is no room for
// it, as in " .50". In a field of 1 nothing is left for a digit: 0 becomes a blank without a
// warning, while 5 reports an overflow.
const TextCase kTextCases[] = {
    {"-3.5", 8, 2, false, 0, "   -3.50", 0},
    {"-3.5", 8, 2, true, 0, "-0003.50", 0},
    {"3.5", 8, 2, true, 0, " 0003.50", 0},
    {"3.5", 8, 2, false, 0, "    3.50", 0},
    {".5", 6, 2, false, 0, "  0.50", 0},
    {"-0.00", 6, 2, false, 0, "  0.00", 0},  // a negative zero is written as zero
    {"-.004", 6, 2, false, 0, "  0.00", kLuTfFcvRounded},
    {"12345", 5, 0, false, 0, " 9999", kLuTfFcvOverflow},
    {"1.234", 6, 2, false, 0, "  1.23", kLuTfFcvRounded},
    {"9.995", 5, 2, false, 0, " 9.99", kLuTfFcvRounded | kLuTfFcvOverflow},
    {"-3.5", 8, 2, false, kVarying, "-3.50", 0},
    {"3.5", 8, 2, false, kVarying, " 3.50", 0},
    {"-3.5", 8, 2, true, kVarying, "-0003.50", 0},
    {".5", 4, 2, false, 0, " .50", 0},
    {"-.5", 4, 2, false, 0, "-.50", 0},
    {"0", 1, 0, false, 0, " ", 0},
    {"5", 1, 0, false, 0, " ", kLuTfFcvOverflow},
    {"00000001234567890123.45", 17, 2, false, 0, " 1234567890123.45", 0},
    {"12345678901234.5", 17, 2, false, 0, " 9999999999999.99", kLuTfFcvOverflow},
};

TEST(FcvTextFromBCD, WritesNumberText) {
  for (const TextCase& tc : kTextCases) {
    Converter cv(0, 1);
    // Zero fill is a setting of the converter, not a flag of the field description, so it has to
    // be set before the run.
    cv.c->zeroFill = tc.zeroFill;
    cv.hold(tc.value);
    LuTfFieldDesc t = field(kLuTfFieldNumericText, tc.length, tc.scale, 0, tc.flags);
    // Rounding and overflow still count as success: the function returns true, writes the nearest
    // value it can and reports through the warning bits.
    ASSERT_TRUE(cv.run(luTfFcvTextFromBCD, &t)) << tc.value;
    EXPECT_EQ(cv.text(), tc.expect) << tc.value << " L" << tc.length << " S" << tc.scale;
    EXPECT_EQ(cv.w.bits, tc.bits) << tc.value;
    // The held description changes along with the bytes, so that whatever reads the value next
    // takes it for text and no longer for a decimal value.
    EXPECT_EQ(cv.c->current.type, kLuTfFieldNumericText);
  }
}

TEST(FcvTextFromBCD, DecimalPointAndLimits) {
  Converter cv(0, 1, 512, ",");
  cv.hold("-3.5");
  LuTfFieldDesc t = field(kLuTfFieldNumericText, 8, 2);
  ASSERT_TRUE(cv.run(luTfFcvTextFromBCD, &t));
  EXPECT_EQ(cv.text(), "   -3,50");

  cv.hold("1.5");
  t = field(kLuTfFieldNumericText, 2, 1);  // no room for sign, digit, point and fraction
  // A value too large for its field is replaced by nines, but a field too narrow for its own
  // layout is refused, whatever the value. Scale 1 needs at least a sign position, the point and
  // one digit, which is three characters.
  EXPECT_FALSE(cv.run(luTfFcvTextFromBCD, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);

  // The longest decimal value used here. In a field of 65 its 63 digits leave two blanks in front:
  // the sign position and one of padding.
  cv.hold(std::string(63, '9'));
  t = field(kLuTfFieldNumericText, 65);
  ASSERT_TRUE(cv.run(luTfFcvTextFromBCD, &t));
  EXPECT_EQ(cv.text(), "  " + std::string(63, '9'));
  // The run before last failed with a bit set, so this zero also shows that warnings do not carry
  // over from one run to the next on the same converter.
  EXPECT_EQ(cv.w.bits, 0u);

  // The third argument is the size of the data buffer. The value has one digit, but the text is
  // padded to the field length, so it is the nine characters of the field that must fit into eight
  // bytes.
  Converter small(0, 1, 8);
  small.hold("1");
  t = field(kLuTfFieldNumericText, 9);
  EXPECT_FALSE(small.run(luTfFcvTextFromBCD, &t));  // beyond the data buffer
  EXPECT_EQ(small.w.bits, kLuTfFcvBadData);
}

TEST(FcvTextFromBCD, NullableNullGivesTheEmptyValue) {
  Converter cv(0, 3);
  cv.hold("12");
  // The digits of "12" stay in the converter. The indicator alone makes the value NULL, and the
  // conversion must look at it before it looks at the digits.
  cv.c->current.nullIndicator = 1;
  LuTfFieldDesc t = field(kLuTfFieldNumericText, 8, 0, 0, kVarying);
  ASSERT_TRUE(cv.run(luTfFcvTextFromBCD, &t));
  EXPECT_EQ(cv.c->current.valueLength, 0u);
  EXPECT_EQ(cv.c->current.nullIndicator, 1u);
}

// --- Packed and zoned ----------------------------------------------------------------------------

struct PackedCase {
  const char* value;
  uint16_t type;
  // Bytes, not digits. Each byte holds two digits except the last, which holds one digit and the
  // sign, so a length of 3 gives 5 digits.
  uint64_t length;
  uint16_t scale, precision;
  // Selects the sign nibble for the kLuTfFieldPacked type: type 1 takes D and F, type 2 takes B
  // and 3. The host packed type keeps D even for target type 2.
  uint16_t targetPc;
  const char* expect;
  uint32_t bits;
};

// -456.786 at scale 2 rounds to 456.79, so the digits 45679 fill five nibbles and the sign takes
// the sixth. Precision limits the value before the byte length does: with precision 3 and scale 2
// the largest value is 9.99, so 12.34 is written as 00999 although three bytes could hold 01234. A
// negative zero gets the positive sign, and leading zeros as in "0009" do not count as overflow.
const PackedCase kPackedCases[] = {
    {"-456.786", kLuTfFieldPacked, 3, 2, 5, 1, "45 67 9D", kLuTfFcvRounded},
    {"-456.786", kLuTfFieldPacked, 3, 2, 5, 2, "45 67 9B", kLuTfFcvRounded},
    {"456.786", kLuTfFieldPacked, 3, 2, 5, 2, "45 67 93", kLuTfFcvRounded},
    {"-456.786", kLuTfFieldHostPacked, 3, 2, 5, 2, "45 67 9D", kLuTfFcvRounded},
    {"12.3", kLuTfFieldPacked, 3, 2, 5, 1, "01 23 0F", 0},
    {"12.34", kLuTfFieldPacked, 3, 2, 3, 1, "00 99 9F", kLuTfFcvOverflow},  // precision 3 below 5 nibbles
    {"-0.00", kLuTfFieldPacked, 2, 1, 3, 1, "00 0F", 0},
    {"0009", kLuTfFieldPacked, 1, 0, 1, 0, "9F", 0},
    {"100", kLuTfFieldPacked, 1, 0, 1, 0, "9F", kLuTfFcvOverflow},
};

TEST(FcvPackedFromBCD, WritesPackedDecimal) {
  for (const PackedCase& pc : kPackedCases) {
    Converter cv(0, pc.targetPc);
    cv.hold(pc.value);
    LuTfFieldDesc t = field(pc.type, pc.length, pc.scale, pc.precision);
    ASSERT_TRUE(cv.run(luTfFcvPackedFromBCD, &t)) << pc.value;
    EXPECT_EQ(hex(cv.value()), pc.expect) << pc.value;
    EXPECT_EQ(cv.w.bits, pc.bits) << pc.value;
  }
}

TEST(FcvPackedFromBCD, SixtyThreeDigits) {
  Converter cv;
  cv.hold(std::string(63, '9'));
  // 32 bytes have 64 nibbles, which is 63 digits and the sign, so the first value fits exactly: 31
  // bytes of 99 and a final 9F.
  LuTfFieldDesc t = field(kLuTfFieldHostPacked, 32, 0, 63);
  ASSERT_TRUE(cv.run(luTfFcvPackedFromBCD, &t));
  EXPECT_EQ(hex(cv.value()), hex(Bytes(31, 0x99)) + " 9F");
  // One followed by 63 zeros has 64 digits, one more than the field holds. The result is the same
  // row of nines as before, so the overflow bit is what tells the two values apart.
  cv.hold("1" + std::string(63, '0'));
  ASSERT_TRUE(cv.run(luTfFcvPackedFromBCD, &t));
  EXPECT_EQ(hex(cv.value()), hex(Bytes(31, 0x99)) + " 9F");
  EXPECT_EQ(cv.w.bits, kLuTfFcvOverflow);
}

TEST(FcvPackedFromBCD, NullAndPrecisionBelowScale) {
  Converter cv(0, 2);
  cv.hold("1");
  cv.c->current.nullIndicator = 1;
  LuTfFieldDesc t = field(kLuTfFieldPacked, 3, 2, 5, kLuTfFieldNullable);
  ASSERT_TRUE(cv.run(luTfFcvPackedFromBCD, &t));
  // A NULL is written as a valid packed zero with the positive sign nibble of target type 2, so a
  // reader of the record does not meet bad digits. Had the held 1 been used, the bytes would be 00
  // 10 03.
  EXPECT_EQ(hex(cv.value()), "00 00 03");
  EXPECT_EQ(cv.c->current.nullIndicator, 1u);

  cv.hold("1");
  // Precision 1 cannot contain two fraction digits, so the description contradicts itself and is
  // refused before any digits are written.
  t = field(kLuTfFieldPacked, 3, 2, 1);
  EXPECT_FALSE(cv.run(luTfFcvPackedFromBCD, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
}

// A scale above the field's digit count has no packed form: refused, not written with digits cut.
TEST(FcvPackedFromBCD, ScaleBeyondTheFieldsDigitsIsRefused) {
  Converter cv;
  cv.hold("0.05");
  // Precision 2 agrees with scale 2, so the check of precision against scale passes. One byte has
  // room for a single digit, though, and the scale asks for two. This case reports
  // kLuTfFcvBadData, unlike a precision below the scale, which reports kLuTfFcvInvalidData.
  LuTfFieldDesc t = field(kLuTfFieldPacked, 1, 2, 2);
  EXPECT_FALSE(cv.run(luTfFcvPackedFromBCD, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvBadData);
}

TEST(FcvDecimalFromBCD, BasicFloatRoundingIsNoWarningUnlessTheValueVanishes) {
  Converter cv;
  // The second argument sets the type the value came from, and the rounding warning depends on it:
  // from BASIC float, losing the 5 of 1.005 is not reported, while the same digits from a packed
  // source further down are.
  cv.hold("1.005", kLuTfFieldBasicFloat4);
  LuTfFieldDesc t = field(kLuTfFieldPacked, 3, 2, 5);
  ASSERT_TRUE(cv.run(luTfFcvPackedFromBCD, &t));
  EXPECT_EQ(cv.w.bits, 0u);
  // At scale 2 this becomes 0.00. The whole value is lost and not just its last digits, so the
  // warning comes even for a BASIC float source.
  cv.hold("0.001", kLuTfFieldBasicFloat8);
  t = field(kLuTfFieldHostZoned, 3, 2);
  ASSERT_TRUE(cv.run(luTfFcvZonedFromBCD, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvRounded);
  cv.hold("1.005", kLuTfFieldPacked);  // other sources keep the warning
  t = field(kLuTfFieldPacked, 3, 2, 5);
  ASSERT_TRUE(cv.run(luTfFcvPackedFromBCD, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvRounded);
}

struct ZonedCase {
  const char* value;
  uint16_t type;
  // One digit per byte, with the sign placed in the upper half of the last byte, so it takes no
  // position of its own.
  uint64_t length;
  uint16_t scale;
  uint16_t targetPc;
  const char* expect;
  uint32_t bits;
};

// The last byte carries the sign: for -12.3 the 3 becomes D3 in host form, 73 for target type 1
// and B3 for target type 2. -12.35 at scale 1 rounds to -12.4, which ends in 74. A negative zero
// is written without a sign, and 123 in two bytes is clamped to 99.
const ZonedCase kZonedCases[] = {
    {"-12.3", kLuTfFieldHostZoned, 3, 1, 1, "F1 F2 D3", 0},
    {"12.3", kLuTfFieldHostZoned, 3, 1, 1, "F1 F2 F3", 0},
    {"-12.3", kLuTfFieldZoned, 3, 1, 1, "31 32 73", 0},
    {"-12.3", kLuTfFieldZoned, 3, 1, 2, "31 32 B3", 0},
    {"-12.35", kLuTfFieldZoned, 3, 1, 1, "31 32 74", kLuTfFcvRounded},
    {"-0.0", kLuTfFieldHostZoned, 2, 1, 1, "F0 F0", 0},
    {"123", kLuTfFieldHostZoned, 2, 0, 1, "F9 F9", kLuTfFcvOverflow},
};

TEST(FcvZonedFromBCD, WritesZonedDecimal) {
  for (const ZonedCase& zc : kZonedCases) {
    Converter cv(0, zc.targetPc);
    cv.hold(zc.value);
    LuTfFieldDesc t = field(zc.type, zc.length, zc.scale);
    ASSERT_TRUE(cv.run(luTfFcvZonedFromBCD, &t)) << zc.value;
    EXPECT_EQ(hex(cv.value()), zc.expect) << zc.value;
    EXPECT_EQ(cv.w.bits, zc.bits) << zc.value;
  }
  Converter cv;
  cv.hold("1");
  // Three fraction digits cannot fit into two bytes, so the field is refused and not filled with
  // nines.
  LuTfFieldDesc t = field(kLuTfFieldHostZoned, 2, 3);
  EXPECT_FALSE(cv.run(luTfFcvZonedFromBCD, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
  cv.hold("1");
  cv.c->current.nullIndicator = 1;
  // This field is not nullable, yet a NULL is accepted and written as zeros. The held 1 would have
  // given 30 31 30 at scale 1.
  t = field(kLuTfFieldZoned, 3, 1);
  ASSERT_TRUE(cv.run(luTfFcvZonedFromBCD, &t));
  EXPECT_EQ(hex(cv.value()), "30 30 30");
}

// --- Binary --------------------------------------------------------------------------------------

struct BinCase {
  const char* value;
  uint64_t length;
  uint16_t scale;
  // The integer after scaling, lowest byte first, as the download in this table writes it.
  const char* expect;
  uint32_t bits;
  // False where the conversion must refuse the value. The bytes are not compared then, but the
  // warning bits still are.
  bool ok;
};

// The value is first brought to the field's scale and then limited: 123.45 at scale 2 is 12345,
// hex 3039, stored as 39 30 00 00. Halves round away from zero, so 12.5 gives 13 and -12.5 gives
// -13. Out of range values take the nearest limit of the byte length, with the negative limit one
// further from zero. A value with 19 integer digits is still clamped, one with 20 is refused, and
// leading zeros do not count towards that.
const BinCase kBinCases[] = {
    {"40000", 2, 0, "FF 7F", kLuTfFcvOverflow, true},
    {"-40000", 2, 0, "00 80", kLuTfFcvOverflow, true},
    {"32767", 2, 0, "FF 7F", 0, true},
    {"-32768", 2, 0, "00 80", 0, true},
    {"12.5", 2, 0, "0D 00", kLuTfFcvRounded, true},
    {"-12.5", 2, 0, "F3 FF", kLuTfFcvRounded, true},
    {"99.99", 2, 0, "64 00", kLuTfFcvRounded, true},
    {"2147483648", 4, 0, "FF FF FF 7F", kLuTfFcvOverflow, true},
    {"-2147483648", 4, 0, "00 00 00 80", 0, true},
    {"-2147483649", 4, 0, "00 00 00 80", kLuTfFcvOverflow, true},
    {"123.45", 4, 2, "39 30 00 00", 0, true},
    {"00000000000000000000000000000042", 4, 0, "2A 00 00 00", 0, true},
    {"9223372036854775807", 8, 0, "FF FF FF FF FF FF FF 7F", 0, true},
    {"-9223372036854775808", 8, 0, "00 00 00 00 00 00 00 80", 0, true},
    {"9223372036854775808", 8, 0, "FF FF FF FF FF FF FF 7F", kLuTfFcvOverflow, true},
    {"-9223372036854775809", 8, 0, "00 00 00 00 00 00 00 80", kLuTfFcvOverflow, true},
    {"9999999999999999999", 8, 0, "FF FF FF FF FF FF FF 7F", kLuTfFcvOverflow, true},
    {"12345678901234567890", 8, 0, "", kLuTfFcvBadData, false},  // 20 integer digits
    {"1.5", 8, 2, "96 00 00 00 00 00 00 00", 0, true},
    {"127", 1, 0, "7F", 0, true},
    {"-129", 1, 0, "80", kLuTfFcvOverflow, true},
    {"8388608", 3, 0, "FF FF 7F", kLuTfFcvOverflow, true},
};

TEST(FcvBinFromBCD, WritesBinaryWithLimits) {
  for (const BinCase& bc : kBinCases) {
    Converter cv(0, 1);
    cv.hold(bc.value);
    LuTfFieldDesc t = field(kLuTfFieldBinary, bc.length, bc.scale);
    const bool ok = cv.run(luTfFcvBinFromBCD, &t);
    ASSERT_EQ(ok, bc.ok) << bc.value;
    if (ok) {
      EXPECT_EQ(hex(cv.value()), bc.expect) << bc.value;
    }
    // Checked on both paths, so a refused value must also say why.
    EXPECT_EQ(cv.w.bits, bc.bits) << bc.value;
  }
}

TEST(FcvBinFromBCD, ByteOrderAndRawForms) {
  // Here the bytes come out highest first, the reverse of the download cases above, because the
  // source is a host-form record sent by upload.
  Converter up(6, 0, 512, ".", 1, 1);  // upload from host-form records
  up.hold("42");
  LuTfFieldDesc t = field(kLuTfFieldBinary, 4);
  ASSERT_TRUE(up.run(luTfFcvBinFromBCD, &t));
  EXPECT_EQ(hex(up.value()), "00 00 00 2A");

  Converter raw(0, 2);  // fixed-length records keep the loaded bytes
  // load takes field bytes, where hold takes decimal text. 39 30 00 00 is 12345, which is 123.45
  // at scale 2, and both sides have the same length and scale.
  ASSERT_TRUE(raw.load(field(kLuTfFieldBinary, 4, 2), bytesOf("39 30 00 00")));
  t = field(kLuTfFieldBinary, 4, 2);
  ASSERT_TRUE(raw.run(luTfFcvBinFromBCD, &t));
  EXPECT_EQ(hex(raw.value()), "39 30 00 00");
}

// --- BASIC float, IEEE from the decimal value -----------------------------------------------------

struct BasicCase {
  const char* value;
  uint16_t type;
  const char* expect;
  uint32_t bits;
};

// Expected bytes computed independently with exact rational arithmetic (nearest, ties to even).
const BasicCase kBasicCases[] = {
    {".1", kLuTfFieldBasicFloat4, "CD CC 4C 7D", 0},
    {"1", kLuTfFieldBasicFloat4, "00 00 00 81", 0},
    {"-2.5", kLuTfFieldBasicFloat4, "00 00 A0 82", 0},
    {"0", kLuTfFieldBasicFloat4, "00 00 00 00", 0},
    {"123456.789", kLuTfFieldBasicFloat8, "46 B6 F3 FD 64 20 71 91", 0},
    {".333333333333333", kLuTfFieldBasicFloat8, "7B AA AA AA AA AA 2A 7F", 0},
    {"-.1", kLuTfFieldBasicFloat8, "CD CC CC CC CC CC CC 7D", 0},
    {"12345678901234567890.5", kLuTfFieldBasicFloat8, "0B 1F EB 8C A9 54 2B C0", 0},
    {"16777215.5", kLuTfFieldBasicFloat4, "00 00 00 99", 0},
    {"16777214.5", kLuTfFieldBasicFloat4, "FE FF 7F 98", 0},
    {"100000000000000000000000000000000000000", kLuTfFieldBasicFloat4, "99 76 16 FF", 0},
    {"1000000000000000000000000000000000000000", kLuTfFieldBasicFloat4, "FF FF 7F FF", kLuTfFcvOverflow},
    {"-1000000000000000000000000000000000000000", kLuTfFieldBasicFloat4, "FF FF FF FF", kLuTfFcvOverflow},
    {".0000000000000000000000000000000000000001", kLuTfFieldBasicFloat4, "00 00 00 00", 0},
};

// The last byte is the exponent with 128 added, and the byte before it has the sign in its top
// bit. 1 is 0.5 times 2 to the first, so its exponent byte is 81. 4-byte values have 24
// significant bits: 16777215.5 lies halfway between two of them and goes to the even one,
// 16777216, with exponent byte 99. Values too large become the largest number of their sign with
// an overflow, while values too small become zero without a warning.
TEST(FcvBasFloatFromBCD, WritesBasicFloatingPoint) {
  for (const BasicCase& bc : kBasicCases) {
    Converter cv(0, 4);
    cv.hold(bc.value);
    // The length of 2 is wrong for both types on purpose. The function must take the size from the
    // type, which the last check of this loop confirms as 4 or 8.
    LuTfFieldDesc t = field(bc.type, 2);
    ASSERT_TRUE(cv.run(luTfFcvBasFloatFromBCD, &t)) << bc.value;
    EXPECT_EQ(hex(cv.value()), bc.expect) << bc.value;
    EXPECT_EQ(cv.w.bits, bc.bits) << bc.value;
    EXPECT_EQ(cv.c->current.length, bc.type == kLuTfFieldBasicFloat4 ? 4u : 8u);
  }
}

TEST(FcvBasFloat, RoundTripsThroughTheLoader) {
  Converter cv(0, 4);
  for (const char* v : {"1.5", "-1234.5678", "0.0001220703125", "3.14159265358979"}) {
    cv.hold(v);
    LuTfFieldDesc t = field(kLuTfFieldBasicFloat8, 8);
    ASSERT_TRUE(cv.run(luTfFcvBasFloatFromBCD, &t));
    // The bytes are copied out first, because load puts them back into the same converter and
    // replaces the value it holds.
    const Bytes b = cv.value();
    ASSERT_TRUE(cv.load(field(kLuTfFieldBasicFloat8, 8), b));
    LuTfFcvBcd want = bcdOf(v);
    LuTfFcvWarnings w{};
    // The expected value goes through the same kind of precision adjustment before the texts are
    // compared, so that a difference in form alone does not fail the test. Its warnings land in a
    // local variable and are not checked.
    luTfFcvAdjustBcdPrecision(&want, &w, 0, 0);
    EXPECT_EQ(cv.bcd(), bcdText(want)) << v;
  }
}

struct FloatCase {
  const char* value;
  // Chooses the target type, its length and the function to call together, so the three cannot
  // disagree.
  bool single;
  double expect;
  uint32_t bits;
};

// The expected -0.1 is a float widened to double, because the double nearest to -0.1 is a
// different number. The long fraction is the exact value of the double 0.1 and must come back as
// that double. 10 to the 39th is beyond a float and is clamped to FLT_MAX, while the 309 digits of
// DBL_MAX must be read without an overflow.
const FloatCase kFloatCases[] = {
    {"123.456", false, 123.456, 0},
    {"-0.1", true, static_cast<double>(-0.1f), 0},
    {"-0.000", false, 0.0, 0},
    {".1000000000000000055511151231257827021181583404541015625", false, 0.1, 0},
    {"1000000000000000000000000000000000000000", true, FLT_MAX, kLuTfFcvOverflow},
    {"1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715"
     "4045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845"
     "513394230458323690322294816580855933212334827479782620414472316873817718091929988125040402618412485836"
     "8",
     false, DBL_MAX, 0},
};

TEST(FcvFloatFromBCD, ReadsTheDigitsCorrectlyRounded) {
  for (const FloatCase& fc : kFloatCases) {
    Converter cv(0, 2, 1024);
    cv.hold(fc.value);
    LuTfFieldDesc t = field(fc.single ? kLuTfFieldFloat4 : kLuTfFieldFloat8, fc.single ? 4 : 8);
    ASSERT_TRUE(cv.run(fc.single ? luTfFcvFloatFromBCD : luTfFcvDoubleFromBCD, &t)) << fc.value;
    double got;
    if (fc.single) {
      float f;
      // The converter's data is a plain byte buffer, so the result is copied into a variable and
      // not read through a cast pointer.
      std::memcpy(&f, cv.c->data.get(), 4);
      got = f;
    } else {
      std::memcpy(&got, cv.c->data.get(), 8);
    }
    EXPECT_EQ(got, fc.expect) << fc.value;
    // Negative zero compares equal to zero, so the check before this one cannot see it. This one
    // makes sure that "-0.000" loses its sign.
    EXPECT_FALSE(std::signbit(got) && got == 0) << fc.value;
    EXPECT_EQ(cv.w.bits, fc.bits) << fc.value;
  }
}

// A decimal value whose scale exceeds its digits (7 digits at scale 200) stands for 1234567E-200; its
// text must not outgrow the converter's own buffer.
TEST(FcvFloatFromBCD, ScaleBeyondTheDigits) {
  Converter cv(0, 2, 1024);
  cv.hold("1234567");
  // The scale is set directly in the held value. Plain digits give the digit string, and this
  // moves the point far to the left of it without adding any zeros to the value.
  cv.c->bcd.fractionDigits = 200;
  LuTfFieldDesc t = field(kLuTfFieldFloat8, 8);
  ASSERT_TRUE(cv.run(luTfFcvDoubleFromBCD, &t));
  double got;
  std::memcpy(&got, cv.c->data.get(), 8);
  EXPECT_EQ(got, 1234567e-200);
}

// --- IEEE held raw -------------------------------------------------------------------------------

std::string printfG(double v, int p) {
  char buf[64];
  // The # flag keeps the decimal point and the trailing zeros, so the length of the text follows
  // from the precision: 0.1 at precision 4 is "0.1000".
  std::snprintf(buf, sizeof buf, "%#.*g", p, v);
  return buf;
}

// Independent: printf itself, lowering the precision until the text fits, right-aligned.
std::string expectedShort(double v, bool single) {
  const size_t room = single ? 12 : 16;
  std::string s;
  // 123.456 as a double shows the search: precision 16 gives 16 digits and a point, 17 characters,
  // which is one too many for 16 positions, and precision 15 fits exactly. A minus sign costs one
  // more digit and an exponent several.
  for (int p = static_cast<int>(room); p >= 1; --p) {
    s = printfG(v, p);
    if (s.size() <= room) break;
  }
  // The subtraction cannot wrap for finite values, because the loop ends with a text that fits: at
  // precision 1 the longest form, such as "-2.e-300", has 8 characters.
  return std::string(room - s.size(), ' ') + s;
}

TEST(FcvTextFromFloat, FixedPositionTextFitsTheField) {
  const double values[] = {123.456, -123.456,           0.1, 1e300, -1.5e-300, 1234567890123456.0, 0.0,
                           1.0 / 3, 99999999999999999.0};
  for (double v : values) {
    for (bool single : {false, true}) {
      Converter cv(0, 1);
      // The converter sees just the four bytes of the float, so the expected text must start from
      // the rounded float too. 0.1 as a float is about 0.10000000149, and those digits show in 12
      // positions.
      const double held = single ? static_cast<double>(static_cast<float>(v)) : v;
      // 1e300 has no finite float, so that pair is left out. -1.5e-300 shrinks to a zero, which is
      // finite, and is still tested.
      if (single && !std::isfinite(held)) continue;
      Bytes raw(single ? 4 : 8);
      if (single) {
        const float f = static_cast<float>(v);
        std::memcpy(raw.data(), &f, 4);
      } else {
        std::memcpy(raw.data(), &v, 8);
      }
      cv.holdRaw(field(single ? kLuTfFieldFloat4 : kLuTfFieldFloat8, single ? 4 : 8), raw);
      LuTfFieldDesc t = field(single ? kLuTfFieldFloat4 : kLuTfFieldFloat8, 4);
      ASSERT_TRUE(cv.run(luTfFcvTextFromFloat, &t));
      EXPECT_EQ(cv.text(), expectedShort(held, single)) << v << (single ? " as float" : "");
      // The function writes the real text width back into the caller's description: the 4 passed
      // in becomes 12 for a float and 16 for a double.
      EXPECT_EQ(t.length, single ? 12u : 16u);
    }
  }
}

TEST(FcvTextFromFloat, OtherFilesUseFixedNotationWithTheDecimalPoint) {
  Converter cv(0, 3, 512, ",");
  const double v = -123.456;
  Bytes raw(8);
  std::memcpy(raw.data(), &v, 8);
  cv.holdRaw(field(kLuTfFieldFloat8, 8), raw);
  LuTfFieldDesc t = field(kLuTfFieldFloat8, 8);
  ASSERT_TRUE(cv.run(luTfFcvTextFromFloat, &t));
  // Six digits follow the decimal comma and nothing is padded in front, unlike the right-aligned
  // text for target type 1.
  EXPECT_EQ(cv.text(), "-123,456000");
  // The largest double has 309 integer digits: bounded by the converter's buffer, not the field.
  const double big = DBL_MAX;
  std::memcpy(raw.data(), &big, 8);
  // In fixed notation DBL_MAX needs 309 digits, the point and six decimals, 316 characters in all.
  // The buffer has 64, so the value must be refused before anything is written past its end.
  Converter small(0, 3, 64);
  small.holdRaw(field(kLuTfFieldFloat8, 8), raw);
  EXPECT_FALSE(small.run(luTfFcvTextFromFloat, &t));
  EXPECT_EQ(small.w.bits, kLuTfFcvBadData);
}

// An XML Spreadsheet takes the shortest text that reads back as the same float, the extremes too.
TEST(FcvTextFromFloat, XmlSpreadsheetTakesTheShortestExactText) {
  struct Case {
    double value;
    uint16_t type;
    const char* text;
  } cases[] = {{-123.456, kLuTfFieldFloat8, "-123,456"},
               {DBL_MAX, kLuTfFieldFloat8, "1,7976931348623157e+308"},
               {2.2250738585072014e-308, kLuTfFieldFloat8, "2,2250738585072014e-308"},
               {0.1, kLuTfFieldFloat4, "0,1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Target type 22 selects the shortest form, and the comma replaces the point even in front of
    // an exponent. The float case shows that the source width matters: widened to a double, 0.1f
    // would need many more digits than "0,1".
    Converter cv(0, 22, 512, ",");
    Bytes raw(8);
    if (c.type == kLuTfFieldFloat4) {
      const float f = static_cast<float>(c.value);
      std::memcpy(raw.data(), &f, 4);
      // Four bytes are left, so that the raw value is exactly as long as the float description
      // that goes with it.
      raw.resize(4);
    } else {
      std::memcpy(raw.data(), &c.value, 8);
    }
    cv.holdRaw(field(c.type, c.type == kLuTfFieldFloat4 ? 4 : 8), raw);
    LuTfFieldDesc t = field(c.type, c.type == kLuTfFieldFloat4 ? 4 : 8);
    ASSERT_TRUE(cv.run(luTfFcvTextFromFloat, &t));
    EXPECT_EQ(cv.text(), c.text);
  }
}

TEST(FcvTextFromFloat, ZeroFillPadsWithZeros) {
  Converter cv(0, 1);
  cv.c->zeroFill = 1;
  const float f = -2.5f;
  Bytes raw(4);
  std::memcpy(raw.data(), &f, 4);
  cv.holdRaw(field(kLuTfFieldFloat4, 4), raw);
  LuTfFieldDesc t = field(kLuTfFieldFloat4, 4);
  ASSERT_TRUE(cv.run(luTfFcvTextFromFloat, &t));
  // Twelve positions hold the sign, the point and ten digits. The sign stays in front and the
  // zeros after the 5 bring the text to its full width.
  EXPECT_EQ(cv.text(), "-2.500000000");
}

// The decimal point is a comma here, so "12,5" is read and "12.5" is refused. Blanks around the
// number are skipped. Numbers beyond the range of the type succeed with the largest value and an
// overflow, while text that is not a number fails.
TEST(FcvFloatFromText, ReadsNumberTextAndRejectsTheRest) {
  struct {
    const char* text;
    uint16_t type;
    bool ok;
    double expect;
    uint32_t bits;
  } cases[] = {{" 12,5 ", kLuTfFieldFloat8, true, 12.5, 0},
               {"-1e-3", kLuTfFieldFloat4, true, static_cast<double>(-1e-3f), 0},
               {"1e400", kLuTfFieldFloat8, true, DBL_MAX, kLuTfFcvOverflow},
               {"1e39", kLuTfFieldFloat4, true, FLT_MAX, kLuTfFcvOverflow},
               {"12.5", kLuTfFieldFloat8, false, 0, kLuTfFcvInvalidData},
               {"abc", kLuTfFieldFloat8, false, 0, kLuTfFcvInvalidData}};
  for (const auto& c : cases) {
    Converter cv(0, 0, 512, ",");
    // The value is exactly the characters of the text. The terminating zero is left out, and the
    // field length of 10 does not pad it.
    cv.holdRaw(field(kLuTfFieldNumericText, 10), Bytes(c.text, c.text + std::strlen(c.text)));
    LuTfFieldDesc t = field(c.type, c.type == kLuTfFieldFloat4 ? 4 : 8);
    ASSERT_EQ(cv.run(luTfFcvFloatFromText, &t), c.ok) << c.text;
    EXPECT_EQ(cv.w.bits, c.bits) << c.text;
    // After a refusal there is no result to read, so these cases end with the check of the bits.
    if (!c.ok) continue;
    double got;
    if (c.type == kLuTfFieldFloat4) {
      float f;
      std::memcpy(&f, cv.c->data.get(), 4);
      got = f;
    } else {
      std::memcpy(&got, cv.c->data.get(), 8);
    }
    EXPECT_EQ(got, c.expect) << c.text;
  }
}

TEST(FcvFloatWidths, NarrowAndWiden) {
  Converter cv;
  const double d = 0.1;
  Bytes raw(8);
  std::memcpy(raw.data(), &d, 8);
  cv.holdRaw(field(kLuTfFieldFloat8, 8), raw);
  LuTfFieldDesc t4 = field(kLuTfFieldFloat4, 4);
  ASSERT_TRUE(cv.run(luTfFcvFloatFromDouble, &t4));
  float f;
  std::memcpy(&f, cv.c->data.get(), 4);
  EXPECT_EQ(f, 0.1f);
  LuTfFieldDesc t8 = field(kLuTfFieldFloat8, 8);
  ASSERT_TRUE(cv.run(luTfFcvDoubleFromFloat, &t8));
  double back;
  std::memcpy(&back, cv.c->data.get(), 8);
  // Widening cannot bring back what narrowing lost: the result is the double equal to 0.1f, not
  // 0.1. The second run takes the output of the first as its input, so the order of the two
  // matters.
  EXPECT_EQ(back, static_cast<double>(0.1f));
  // Beyond the 4-byte range: the largest float with an overflow, not infinity.
  const double big = 1e300;
  std::memcpy(raw.data(), &big, 8);
  cv.holdRaw(field(kLuTfFieldFloat8, 8), raw);
  ASSERT_TRUE(cv.run(luTfFcvFloatFromDouble, &t4));
  std::memcpy(&f, cv.c->data.get(), 4);
  EXPECT_EQ(f, FLT_MAX);
  EXPECT_EQ(cv.w.bits, kLuTfFcvOverflow);
}

// --- Character data ------------------------------------------------------------------------------

struct CopyCase {
  const char* name;
  uint16_t sourcePc, targetPc;
  uint8_t upload;
  // Passed on as the converter's width setting and not a length: the wide character tests use 5
  // where the units have their low byte first and 6 for a big-endian file.
  uint32_t width;
  uint16_t type;
  const char* value;  // hex
  uint32_t sourceFlags;
  uint64_t length;
  uint32_t targetFlags;
  // Set on the target description after field() has built it. For graphic data it decides which
  // two bytes count as a blank.
  uint32_t ccsid;
  const char* expect;  // hex
  uint32_t bits;
};

// Cutting is reported when something other than blanks is lost: "abcd" in 3 bytes warns, "abc "
// does not. In mixed text the bytes between 0E and 0F are double-byte characters, so blanks there
// stay while real characters share that part, but a shifted part of nothing but blanks goes away
// with the blanks around it. Graphic blanks are 00 20 for the CCSIDs 1200 and 13488 and 40 40
// otherwise. Binary data is padded with zero bytes for target type 1 but with 40 for type 2.
const CopyCase kCopyCases[] = {
    {"pads text", 0, 1, 0, 1, kLuTfFieldChar, "61 62 63", 0, 5, 0, 0, "61 62 63 20 20", 0},
    {"pads upload", 2, 0, 1, 1, kLuTfFieldChar, "61 62 63", 0, 5, 0, 0, "61 62 63 20 20", kLuTfFcvPadded},
    {"no pad warning for host bits", 2, 0, 1, 1, kLuTfFieldChar, "61 62 63", 0, 5, 0x10, 0, "61 62 63 20 20",
     0},
    {"no pad warning from text files", 1, 0, 1, 1, kLuTfFieldChar, "61 62 63", 0, 5, 0, 0, "61 62 63 20 20",
     0},
    {"cuts data", 0, 1, 0, 1, kLuTfFieldChar, "61 62 63 64", 0, 3, 0, 0, "61 62 63", kLuTfFcvTruncated},
    {"cuts blanks", 0, 1, 0, 1, kLuTfFieldChar, "61 62 63 20", 0, 3, 0, 0, "61 62 63", 0},
    {"utf-8 upload with ccsid", 1, 0, 1, 4, kLuTfFieldChar, "61 62 63 64", 0, 3, 0, 1208, "61 62 63", 0},
    {"fixed to varying", 0, 3, 0, 1, kLuTfFieldChar, "61 62 20 20", 0, 4, kVarying, 0, "61 62", 0},
    {"host text pads 0x40", 0, 6, 0, 1, kLuTfFieldHostChar, "C1", 0, 3, 0, 0, "C1 40 40", 0},
    {"host text trims", 0, 3, 0, 1, kLuTfFieldHostChar, "C1 C2 40 40", 0, 4, kVarying, 0, "C1 C2", 0},
    {"mixed keeps shifted part", 0, 3, 0, 1, kLuTfFieldHostChar, "C1 0E 42 C1 40 40 0F 40 40", 0, 9, kVarying,
     0, "C1 0E 42 C1 40 40 0F", 0},
    {"mixed drops blank shift", 0, 3, 0, 1, kLuTfFieldHostChar, "C1 40 0E 40 40 0F 40", 0, 7, kVarying, 0,
     "C1", 0},
    {"graphic trims host blanks", 0, 3, 0, 1, kLuTfFieldHostGraphic, "42 C1 40 40", 0, 4, kVarying, 0,
     "42 C1", 0},
    {"unicode graphic", 0, 3, 0, 1, kLuTfFieldHostGraphic, "00 41 00 20", 0, 4, kVarying, 13488, "00 41", 0},
    {"unicode graphic pads with its blank", 0, 6, 0, 1, kLuTfFieldHostGraphic, "00 41", 0, 6, 0, 1200,
     "00 41 00 20 00 20", 0},
    {"unicode graphic cuts its blanks", 0, 6, 0, 1, kLuTfFieldHostGraphic, "00 41 00 20", 0, 2, 0, 13488,
     "00 41", 0},
    {"double-byte graphic pads 0x4040", 0, 6, 0, 1, kLuTfFieldHostGraphic, "42 C1", 0, 4, 0, 835,
     "42 C1 40 40", 0},
    {"binary pads zero", 0, 1, 0, 1, kLuTfFieldBinaryData, "01", 0, 3, 0, 0, "01 00 00", 0},
    {"binary pads 0x40 on record files", 0, 2, 0, 1, kLuTfFieldBinaryData, "01", 0, 3, 0, 0, "01 40 40", 0},
    {"binary keeps 0x20", 2, 0, 1, 1, kLuTfFieldBinaryData, "41 42 20 20", 0, 4, kVarying, 0, "41 42 20 20",
     0},
    {"binary column on type 4 trims 0x40", 0, 4, 0, 1, kLuTfFieldBinaryData, "41 40 40", 0, 3, kVarying, 0,
     "41", 0},
    {"decimal float is never cut", 0, 3, 0, 1, kLuTfFieldDecFloat, "31 32 33 34", 0, 2, 0, 0, "31 32 33 34",
     0},
};

TEST(FcvCopyChar, CopiesPadsCutsAndTrims) {
  for (const CopyCase& cc : kCopyCases) {
    Converter cv(cc.sourcePc, cc.targetPc, 64, ".", cc.width, cc.upload);
    // The source field is declared 20 long whatever the case holds, so padding and cutting must go
    // by the actual value length and the target length.
    LuTfFieldDesc s = field(cc.type, 20, 0, 0, cc.sourceFlags);
    cv.holdRaw(s, bytesOf(cc.value));
    LuTfFieldDesc t = field(cc.type, cc.length, 0, 0, cc.targetFlags);
    t.ccsid = cc.ccsid;
    ASSERT_TRUE(cv.run(luTfFcvCopyChar, &t)) << cc.name;
    EXPECT_EQ(hex(cv.value()), cc.expect) << cc.name;
    EXPECT_EQ(cv.w.bits, cc.bits) << cc.name;
  }
}

TEST(FcvCopyChar, KeepBlanksAndNull) {
  Converter cv(0, 14);
  // The target is varying, so the three blanks would normally come off. This setting keeps them.
  cv.c->keepBlanks = 1;
  cv.holdRaw(field(kLuTfFieldChar, 4), bytesOf("61 20 20 20"));
  LuTfFieldDesc t = field(kLuTfFieldChar, 4, 0, 0, kVarying);
  ASSERT_TRUE(cv.run(luTfFcvCopyChar, &t));
  EXPECT_EQ(cv.text(), "a   ");

  cv.holdRaw(field(kLuTfFieldHostChar, 3), bytesOf("C1 C2 C3"));
  cv.c->current.nullIndicator = 1;
  t = field(kLuTfFieldHostChar, 3);
  ASSERT_TRUE(cv.run(luTfFcvCopyChar, &t));
  EXPECT_EQ(hex(cv.value()), "40 40 40");
  // The same NULL now goes to a varying field and has to come out empty, not as the three host
  // blanks that the fixed field got.
  t = field(kLuTfFieldHostChar, 3, 0, 0, kVarying);
  cv.c->current.nullIndicator = 1;
  ASSERT_TRUE(cv.run(luTfFcvCopyChar, &t));
  EXPECT_EQ(cv.c->current.valueLength, 0u);
  EXPECT_EQ(cv.c->current.nullIndicator, 1u);

  // A NULL graphic of an untranslated record is blanks of its CCSID.
  for (const auto& [ccsid, blanks] :
       {std::pair<uint32_t, const char*>{1200, "00 20 00 20"}, {13488, "00 20 00 20"}, {835, "40 40 40 40"}}) {
    Converter host(0, 6);
    host.holdRaw(field(kLuTfFieldHostGraphic, 4), bytesOf("00 41 00 42"));
    // The held characters are two real letters, so any of them left in the result would show that
    // the indicator was ignored.
    host.c->current.nullIndicator = 1;
    t = field(kLuTfFieldHostGraphic, 4);
    t.ccsid = ccsid;
    ASSERT_TRUE(host.run(luTfFcvCopyChar, &t));
    EXPECT_EQ(hex(host.value()), blanks) << ccsid;
  }

  // A NULL binary of a fixed-length record is zero bytes, not the host blanks that pad a value.
  Converter fixed(0, 2);
  fixed.holdRaw(field(kLuTfFieldBinaryData, 3), bytesOf("C1 C2 C3"));
  fixed.c->current.nullIndicator = 1;
  t = field(kLuTfFieldBinaryData, 3);
  ASSERT_TRUE(fixed.run(luTfFcvCopyChar, &t));
  EXPECT_EQ(hex(fixed.value()), "00 00 00");
}

// The host blanks that fill a varying binary in a fixed-length record come off again on the upload.
TEST(FcvCopyChar, UploadOfARecordTakesTheHostBlanksOffAVaryingBinary) {
  for (const uint16_t source : {2, 4, 6, 8}) {
    Converter cv(source, 0, 64, ".", 1, 1);
    // Two data bytes and six host blanks make up the full length of 8. The result must stop after
    // A9, the last byte that is not 40.
    cv.holdRaw(field(kLuTfFieldBinaryData, 8), bytesOf("C3 A9 40 40 40 40 40 40"));
    LuTfFieldDesc t = field(kLuTfFieldBinaryData, 8, 0, 0, kVarying);
    // This SQL type goes with the varying flags, where the fixed column below has 913 and no
    // flags. Both are set to match, so each description is consistent in itself.
    t.sqlType = 909;
    ASSERT_TRUE(cv.run(luTfFcvCopyChar, &t)) << source;
    EXPECT_EQ(hex(cv.value()), "C3 A9") << source;
  }
  // A fixed binary column keeps every byte.
  Converter fixed(2, 0, 64, ".", 1, 1);
  fixed.holdRaw(field(kLuTfFieldBinaryData, 4), bytesOf("C3 40 40 40"));
  LuTfFieldDesc t = field(kLuTfFieldBinaryData, 4);
  t.sqlType = 913;
  ASSERT_TRUE(fixed.run(luTfFcvCopyChar, &t));
  EXPECT_EQ(hex(fixed.value()), "C3 40 40 40");
}

TEST(FcvCopyWide, PadsTrimsAndKnowsTheByteOrder) {
  Converter file(0, 21, 64, ".", 5);
  file.holdRaw(field(kLuTfFieldUtf16, 8), bytesOf("41 00"));
  // Lengths of UTF-16 fields count bytes: 6 bytes are three units, so one letter is followed by
  // two blanks of two bytes each.
  LuTfFieldDesc t = field(kLuTfFieldUtf16, 6);
  ASSERT_TRUE(file.run(luTfFcvCopyWide, &t));
  EXPECT_EQ(hex(file.value()), "41 00 20 00 20 00");

  // A big-endian file: the transfer turns its units around, so the converter sees little-endian text.
  Converter up(21, 0, 64, ".", 6, 1);
  up.holdRaw(field(kLuTfFieldUtf16, 8), bytesOf("41 00 20 00 20 00 00 00"));
  t = field(kLuTfFieldUtf16, 8);
  ASSERT_TRUE(up.run(luTfFcvCopyWide, &t));
  EXPECT_EQ(hex(up.value()), "41 00 20 00 20 00");  // one NUL unit goes; blanks before it stay
  // The same text without the NUL unit. Now the trailing blanks come off, down to the single
  // letter, although the field is not varying.
  up.holdRaw(field(kLuTfFieldUtf16, 8), bytesOf("41 00 20 00 20 00"));
  ASSERT_TRUE(up.run(luTfFcvCopyWide, &t));
  EXPECT_EQ(hex(up.value()), "41 00");

  Converter nul(0, 16, 64, ".", 5);
  nul.holdRaw(field(kLuTfFieldUtf16, 4), bytesOf("41 00"));
  nul.c->current.nullIndicator = 1;
  t = field(kLuTfFieldUtf16, 4);
  ASSERT_TRUE(nul.run(luTfFcvCopyWide, &t));
  // A NULL fills the whole field with UTF-16 blanks, low byte first, and the held letter is gone.
  EXPECT_EQ(hex(nul.value()), "20 00 20 00");
}

TEST(FcvHexText, BinaryToHexadecimal) {
  Converter cv(0, 1);
  cv.holdRaw(field(kLuTfFieldBinaryData, 2), bytesOf("C1 C2"));
  LuTfFieldDesc t = field(kLuTfFieldChar, 6);
  ASSERT_TRUE(cv.run(luTfFcvAcharFromHex, &t));
  // Missing bytes are added as host blanks and then spelled out in digits: two bytes give C1C2,
  // and the two positions left over take the digits 40, not two blank characters.
  EXPECT_EQ(cv.text(), "C1C240");
  EXPECT_EQ(cv.w.bits, kLuTfFcvPadded);

  // Four characters show two bytes. The third byte is cut without a warning when it is 00, because
  // a zero byte counts as padding. The next value ends in 01, which is data, and reports the cut.
  cv.holdRaw(field(kLuTfFieldBinaryData, 3), bytesOf("C1 C2 00"));
  t = field(kLuTfFieldChar, 4);
  ASSERT_TRUE(cv.run(luTfFcvAcharFromHex, &t));
  EXPECT_EQ(cv.text(), "C1C2");
  EXPECT_EQ(cv.w.bits, 0u);
  cv.holdRaw(field(kLuTfFieldBinaryData, 3), bytesOf("C1 C2 01"));
  ASSERT_TRUE(cv.run(luTfFcvAcharFromHex, &t));
  EXPECT_EQ(cv.w.bits, kLuTfFcvTruncated);

  // A varying target takes just the four digits. Neither the digits 40 nor blanks are added up to
  // its length of 10.
  cv.holdRaw(field(kLuTfFieldBinaryData, 2, 0, 0, kVarying), bytesOf("0A FF"));
  t = field(kLuTfFieldChar, 10, 0, 0, kVarying);
  ASSERT_TRUE(cv.run(luTfFcvAcharFromHex, &t));
  EXPECT_EQ(cv.text(), "0AFF");

  Converter wide(0, 21, 64, ".", 6);
  wide.holdRaw(field(kLuTfFieldBinaryData, 1), bytesOf("C1"));
  // Eight bytes are four UTF-16 units and so two hexadecimal pairs: one for the byte C1 and one
  // for the added 40.
  t = field(kLuTfFieldUtf16, 8);
  ASSERT_TRUE(wide.run(luTfFcvWcharFromHex, &t));
  EXPECT_EQ(hex(wide.value()), "43 00 31 00 34 00 30 00");  // turned around with the field for the file
}

// Two characters make one byte, in either case. Short values are filled with zero bytes, reported
// for source type 2 but not for type 1. Cutting zero bytes is silent, while cutting FF is
// reported. A varying target also loses its trailing 40, so "C140" leaves C1. A character that is
// no digit, or an odd number of digits, is refused.
TEST(FcvHexText, HexadecimalToBinary) {
  struct {
    const char* text;
    uint16_t sourcePc;
    uint64_t length;
    uint32_t targetFlags;
    const char* expect;
    uint32_t bits;
    bool ok;
  } cases[] = {
      {"C1C2", 2, 4, 0, "C1 C2 00 00", kLuTfFcvPadded, true},
      {"C1C2", 1, 4, 0, "C1 C2 00 00", 0, true},
      {"C1C2    ", 1, 4, 0, "C1 C2 00 00", 0, true},  // a fixed-position text pads its digits with blanks
      {"        ", 1, 4, 0, "00 00 00 00", 0, true},  // ... and holds a NULL as blanks alone
      {"c1c2", 21, 2, 0, "C1 C2", 0, true},
      {"C1C20000", 2, 2, 0, "C1 C2", 0, true},
      {"C1C2FF", 2, 2, 0, "C1 C2", kLuTfFcvTruncated, true},
      {"C140", 2, 4, kVarying, "C1", 0, true},
      {"C1G2", 2, 4, 0, "", kLuTfFcvInvalidData, false},
      {"C1C", 2, 4, 0, "", kLuTfFcvInvalidData, false},
  };
  for (const auto& c : cases) {
    Converter cv(c.sourcePc, 0, 64, ".", 1, 1);
    cv.holdRaw(field(kLuTfFieldChar, 10), Bytes(c.text, c.text + std::strlen(c.text)));
    LuTfFieldDesc t = field(kLuTfFieldBinaryData, c.length, 0, 0, c.targetFlags);
    ASSERT_EQ(cv.run(luTfFcvHexFromAchar, &t), c.ok) << c.text;
    EXPECT_EQ(cv.w.bits, c.bits) << c.text;
    if (c.ok) {
      EXPECT_EQ(hex(cv.value()), c.expect) << c.text;
    }
  }
  Converter wide(21, 0, 64, ".", 5, 1);
  // The units spell "C10A" with the low byte first, and each pair of units gives one byte.
  wide.holdRaw(field(kLuTfFieldUtf16, 8), bytesOf("43 00 31 00 30 00 41 00"));
  LuTfFieldDesc t = field(kLuTfFieldBinaryData, 2);
  ASSERT_TRUE(wide.run(luTfFcvHexFromWchar, &t));
  EXPECT_EQ(hex(wide.value()), "C1 0A");
}

TEST(FcvKeep, KeepsValueAndDescription) {
  Converter cv;
  cv.holdRaw(field(kLuTfFieldBasicFloat4, 4), bytesOf("00 00 00 81"));
  // The target asks for the 8-byte type, but this function does not convert: both the 4-byte type
  // and the bytes must come out as they went in.
  LuTfFieldDesc t = field(kLuTfFieldBasicFloat8, 8);
  ASSERT_TRUE(cv.run(luTfFcvKeep, &t));
  EXPECT_EQ(cv.c->current.type, kLuTfFieldBasicFloat4);
  EXPECT_EQ(hex(cv.value()), "00 00 00 81");

  Converter wide(0, 1, 64, ".", 6);
  wide.holdRaw(field(kLuTfFieldUtf16, 4), bytesOf("00 41"));
  t = field(kLuTfFieldChar, 4);
  ASSERT_TRUE(wide.run(luTfFcvKeepWide, &t));
  EXPECT_EQ(hex(wide.value()), "00 41");
  // Keeping does not extend to a NULL: the wide form then replaces the held letter with UTF-16
  // blanks, low byte first, for the four bytes of the target.
  wide.c->current.nullIndicator = 1;
  ASSERT_TRUE(wide.run(luTfFcvKeepWide, &t));
  EXPECT_EQ(hex(wide.value()), "20 00 20 00");
}

}  // namespace
