// The loaders: every host and PC numeric form into the digit form, and their invalid-data positions.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "fcv_test_support.hpp"

namespace {

using namespace fcvtest;

constexpr uint32_t kAsText = kLuTfFieldNumberAsText;

// One row drives one load: sourcePc goes to the converter, flags and scale to the field
// description. A null expect switches the row to the failure checks, the only ones that use
// position.
struct TextCase {
  const char* text;
  uint32_t flags;
  uint16_t sourcePc;
  uint16_t scale;
  const char* expect;  // digit form, or nullptr for invalid data
  // Zero-based offset into the text, leading blanks included. Where the text ends too early it
  // equals the length: "  -  " gives 5 because no digit follows the sign.
  uint32_t position;   // for invalid data
};

// Plain numbers keep their zeros ("007", "12.50"), while the exponent form drops them:
// "1.50000E-01" becomes ".15". A blank ends a number, so in "12 3" the error is the 3 at offset 3,
// not the blank at 2. In "1.5E+0123" the fourth exponent digit, at offset 8, is the one refused.
const TextCase kTextCases[] = {
    {"  -12.50 ", 0, 0, 0, "-12.50", 0},
    {"  - 12.50 ", 0, 0, 0, "-12.50", 0},
    {"+007", 0, 0, 0, "007", 0},
    {".5", 0, 0, 0, ".5", 0},
    {"", 0, 0, 0, "0", 0},
    {"    ", 0, 0, 0, "0", 0},
    {"-", 0, 0, 0, nullptr, 1},
    {"  -  ", 0, 0, 0, nullptr, 5},
    {"- x", 0, 0, 0, nullptr, 2},
    {"1.2.3", 0, 0, 0, nullptr, 3},
    {"12a", 0, 0, 0, nullptr, 2},
    {"12 3", 0, 0, 0, nullptr, 3},
    {"x1", 0, 0, 0, nullptr, 0},
    {"12.5", 0, 1, 2, nullptr, 4},  // fixed-position text: the fraction must match the scale
    {"12.50", 0, 1, 2, "12.50", 0},
    {"12.5", 0, 2, 2, "12.5", 0},  // other files: any fraction
    {"1.25E+02", kAsText, 0, 0, "125", 0},
    {"1.25E+02", 0, 0, 0, nullptr, 4},        // exponent form only for numbers held as text
    {"1.25F+02", kAsText, 0, 0, nullptr, 4},  // F chooses the exponent form but is no exponent letter
    {"1.5D+02", kAsText, 0, 0, nullptr, 3},   // D is an exponent letter, but only E/e/F/f choose that form
    {"-1.5e-03", kAsText, 0, 0, "-.0015", 0},
    {"0.000E+00", kAsText, 0, 0, "0", 0},
    {"1.50000E-01", kAsText, 0, 0, ".15", 0},
    {"5E+003", kAsText, 0, 0, "5000", 0},
    {"1.5E+2", kAsText, 0, 0, nullptr, 6},    // two or three exponent digits
    {"1.5E02", kAsText, 0, 0, nullptr, 4},    // the exponent sign is required
    {"12.5E+01", kAsText, 0, 0, nullptr, 1},  // one integer digit at most
    {"1.5E+0123", kAsText, 0, 0, nullptr, 8},
    {" 1.5E+01", kAsText, 0, 0, nullptr, 0},
};

TEST(FcvSetAnum, ReadsNumberText) {
  for (const TextCase& tc : kTextCases) {
    Converter cv(tc.sourcePc, 0);
    LuTfFieldDesc f = field(kLuTfFieldNumericText, 20, tc.scale, 0, tc.flags);
    // The load has to come first: bcd(), the bits and the error position read below are all its
    // results.
    const bool ok = cv.loadText(f, tc.text);
    if (tc.expect) {
      ASSERT_TRUE(ok) << tc.text;
      EXPECT_EQ(cv.bcd(), tc.expect) << tc.text;
      // Tells that the digit form was filled; raw loads leave it 0 although they succeed too.
      EXPECT_EQ(cv.c->bcd.holds, 1);
    } else {
      ASSERT_FALSE(ok) << tc.text;
      EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData) << tc.text;
      EXPECT_EQ(cv.w.errorPosition, tc.position) << tc.text;
    }
  }
}

// Texts of more than 64 bytes take the byte-by-byte reader; both readers agree.
TEST(FcvSetAnum, LongTextsReadAsShortOnesDo) {
  // Seventy blanks push even a one-character text past 64 bytes, and leading blanks do not change
  // a plain number's value.
  const std::string pad(70, ' ');
  for (const TextCase& tc : kTextCases) {
    // The row " 1.5E+01" shows that a single leading blank makes the exponent form fail at offset
    // 0, so padded rows with flags could not agree with their short forms.
    if (std::string(tc.text).empty() || tc.text[0] == ' ' || tc.flags)
      continue;  // the exponent form needs position 0
    Converter shortText(tc.sourcePc, 0), longText(tc.sourcePc, 0);
    LuTfFieldDesc f = field(kLuTfFieldNumericText, 100, tc.scale);
    const bool a = shortText.loadText(f, tc.text), b = longText.loadText(f, pad + tc.text);
    ASSERT_EQ(a, b) << tc.text;
    if (a) {
      EXPECT_EQ(shortText.bcd(), longText.bcd()) << tc.text;
    } else {
      // The padding only shifts the offset: "12a" fails at 2 when short and at 72 behind the 70
      // blanks.
      EXPECT_EQ(shortText.w.errorPosition + pad.size(), longText.w.errorPosition) << tc.text;
    }
  }
  Converter cv;
  // The zero bytes are built by count and length because a literal joined to the string would stop
  // at its first zero. This text has 81 bytes; the one without padding below has 11, so each
  // reader meets the zero byte.
  ASSERT_TRUE(cv.loadText(field(kLuTfFieldNumericText, 100), pad + "-12.5" + std::string(2, '\0') + "junk"));
  EXPECT_EQ(cv.bcd(), "-12.5");  // the text ends at its first zero byte
  ASSERT_TRUE(cv.loadText(field(kLuTfFieldNumericText, 100), "-12.5" + std::string(2, '\0') + "junk"));
  EXPECT_EQ(cv.bcd(), "-12.5");
}

// Short texts have their digits taken out of the 16-byte blocks around them: a number of up to
// seventeen digits at every place of a 64-byte field, its point at every place or missing.
TEST(FcvSetAnum, DigitsAtEveryPlaceOfTheField) {
  // No two neighbouring digits are equal, so digits taken one place too early or too late change
  // the result.
  const std::string digits = "98765432109876543";
  // One converter serves all the loads, so digits left over from a longer number would show up in
  // the next shorter one.
  Converter cv;
  for (size_t count = 1; count <= digits.size(); ++count) {
    // With three digits, pointAt 0 gives ".987", 3 gives "987." and 4 leaves the point out.
    for (size_t pointAt = 0; pointAt <= count + 1; ++pointAt) {  // count + 1: no point
      std::string number = digits.substr(0, count);
      if (pointAt <= count) number.insert(pointAt, 1, '.');
      // The parity alternates with the point's place, so each digit count is read both with and
      // without a sign.
      const bool negative = (count + pointAt) % 2 == 1;
      if (negative) number.insert(0, 1, '-');
      std::string expect = number;
      // The digit form has no trailing point: "987." reads as "987".
      if (pointAt == count) expect.pop_back();  // a point with no digit after it
      // The longest number is 19 characters (sign, 17 digits, point), so it still gets 46 places,
      // the last one ending on the field's final byte.
      for (size_t at = 0; at + number.size() <= 64; ++at) {
        std::string text(64, ' ');
        text.replace(at, number.size(), number);
        ASSERT_TRUE(cv.loadText(field(kLuTfFieldNumericText, 64), text)) << '"' << text << '"';
        ASSERT_EQ(cv.bcd(), expect) << '"' << text << '"';
      }
    }
  }
}

TEST(FcvSetAnum, ReadsWithTheConvertersDecimalPoint) {
  // The fourth argument is the decimal point expected in the text. The digit form is still shown
  // with a period, and a period in the text is then an error, here at offset 2.
  Converter cv(0, 0, 512, ",");
  ASSERT_TRUE(cv.loadText(field(kLuTfFieldNumericText, 10), "-12,75"));
  EXPECT_EQ(cv.bcd(), "-12.75");
  EXPECT_FALSE(cv.loadText(field(kLuTfFieldNumericText, 10), "12.75"));
  EXPECT_EQ(cv.w.errorPosition, 2u);
}

TEST(FcvSetAnum, ExponentsReachTheLimitsOfTheDigitForm) {
  // 4,096 bytes leave room for the 3,000-character text below, so its failure comes from the digit
  // limit and not from the converter's size.
  Converter cv(0, 0, 4096);
  LuTfFieldDesc f = field(kLuTfFieldNumericText, 20, 0, 0, kAsText);
  ASSERT_TRUE(cv.loadText(f, "5E+999"));
  // 5E+999 is a 5 followed by 999 zeros, hence 1,000 digits.
  EXPECT_EQ(cv.c->bcd.digitCount, 1000);
  ASSERT_TRUE(cv.loadText(f, "5E-999"));
  EXPECT_EQ(cv.c->bcd.fractionDigits, 999);
  // Digits are stored as values, one per element, with the zeros after the point included: the 5
  // is the 999th fraction digit, at index 998.
  EXPECT_EQ(cv.c->bcd.digits[998], 5);
  // 2,048 digits fit, 2,049 do not.
  EXPECT_TRUE(cv.loadText(field(kLuTfFieldNumericText, 4000), std::string(2048, '7')));
  EXPECT_FALSE(cv.loadText(field(kLuTfFieldNumericText, 4000), std::string(3000, '7')));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
  // Offset of the 2,049th digit, the first that does not fit.
  EXPECT_EQ(cv.w.errorPosition, 2048u);
}

TEST(FcvSetAnum, NullIsZero) {
  Converter cv;
  LuTfFieldDesc f = field(kLuTfFieldNumericText, 5);
  // The indicator wins over the content: "abc" would otherwise be invalid at its first character.
  f.nullIndicator = 1;
  ASSERT_TRUE(cv.loadText(f, "abc"));
  EXPECT_EQ(cv.bcd(), "0");
}

TEST(FcvSetAnum, TextLongerThanTheConverterIsBadData) {
  Converter cv(0, 0, 16);
  EXPECT_FALSE(cv.loadText(field(kLuTfFieldNumericText, 40), std::string(17, '1')));
  // A value that exceeds the converter's size is reported with another bit than malformed content,
  // which sets kLuTfFcvInvalidData.
  EXPECT_EQ(cv.w.bits, kLuTfFcvBadData);
}

// --- IEEE floating point -------------------------------------------------------------------------

Bytes doubleBytes(double v) {
  // Copies the value's own bit pattern in the machine's byte order, the form in which the float
  // fields are loaded.
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
Bytes floatBytes(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// single picks the 4-byte field and narrows value to float before its bytes are taken. A null
// expect makes the loop skip the row.
struct IeeeCase {
  double value;
  bool single;
  uint16_t digitCount;
  uint32_t notation;
  const char* expect;
};

// A digit count of 3 still leaves four digits, 123.5. Notation 1 pads with zeros on both sides:
// count 10 gives 17 integer and 6 fraction digits. Single values use the short decimal text of the
// float, so 0.1 stays ".1", and 1234567.891, held as 1234567.875, reads "1234567.9". Negative zero
// loses its sign.
const IeeeCase kIeeeCases[] = {
    // No digit count (download descriptions): every digit of the value, nothing rounded away.
    {123.456, false, 0, 0, "123.456"},
    {-2.5, false, 0, 0, "-2.5"},
    {0.1, true, 0, 0, ".1"},
    {1e22, false, 0, 0, "10000000000000000000000"},
    {-0.0, false, 0, 0, "0"},
    {4.9e-324, false, 0, 0, nullptr},  // checked apart: 325 fraction digits
    // Upload float fields bound for numeric host fields: the host precision as digit count.
    {123.456, false, 5, 0, "123.456"},
    {123.456, false, 3, 0, "123.5"},
    {123.456, false, 10, 1, "00000000000000123.456000"},
    {0.1, true, 5, 1, "000000000.100000"},
    {123.456, false, 30, 1, "123.456"},  // more digits than fixed notation shows
    {1234567.891, true, 20, 1, "1234567.9"},
};

TEST(FcvSetIEEEFP, ReadsTheValueThroughItsDecimalText) {
  for (const IeeeCase& ic : kIeeeCases) {
    if (!ic.expect) continue;
    // Target type 2 makes the loader produce digits; with 1 or 12 the load would succeed but leave
    // the digit form empty.
    Converter cv(0, 2);
    LuTfFieldDesc f = field(ic.single ? kLuTfFieldFloat4 : kLuTfFieldFloat8, ic.single ? 4 : 8);
    f.digitCount = ic.digitCount;
    f.notation = ic.notation;
    ASSERT_TRUE(cv.load(f, ic.single ? floatBytes(static_cast<float>(ic.value)) : doubleBytes(ic.value)))
        << ic.value;
    EXPECT_EQ(cv.bcd(), ic.expect) << ic.value << " digits " << ic.digitCount << " notation " << ic.notation;
    EXPECT_EQ(cv.c->bcd.holds, 1);
  }
}

TEST(FcvSetIEEEFP, SmallestDoubleKeepsItsDigits) {
  Converter cv(0, 2);
  ASSERT_TRUE(cv.load(field(kLuTfFieldFloat8, 8), doubleBytes(4.9e-324)));
  // The only significant digit stands at the 324th fraction place, behind 323 zeros.
  EXPECT_EQ(cv.bcd(), "." + std::string(323, '0') + "5");  // 5E-324 reads back as the same double
}

TEST(FcvSetIEEEFP, LoadsOnlyWhereTheTransferAsksForDigits) {
  struct {
    uint16_t targetPc;
    uint32_t floatForm;
    bool decimal;
  } cases[] = {{2, 0, true},   {4, 0, true}, {8, 0, true}, {1, 0, false},
               {12, 0, false}, {0, 1, true}, {0, 0, false}};
  // The load succeeds in every row; only holds tells whether digits were made. For target 0 the
  // floatForm decides: 1 gives digits, 0 does not.
  for (const auto& c : cases) {
    Converter cv(0, c.targetPc);
    LuTfFieldDesc f = field(kLuTfFieldFloat8, 8);
    f.floatForm = c.floatForm;
    ASSERT_TRUE(cv.load(f, doubleBytes(1.5)));
    EXPECT_EQ(cv.c->bcd.holds != 0, c.decimal) << c.targetPc << " " << c.floatForm;
  }
}

TEST(FcvSetIEEEFP, WrongLengthOrNoNumberIsInvalid) {
  Converter cv(0, 2);
  // Six bytes are refused for an 8-byte float before any question of value, while infinity and NaN
  // below have the right length but no decimal digits.
  EXPECT_FALSE(cv.load(field(kLuTfFieldFloat8, 6), Bytes(6)));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
  EXPECT_FALSE(cv.load(field(kLuTfFieldFloat8, 8), doubleBytes(INFINITY)));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
  EXPECT_FALSE(cv.load(field(kLuTfFieldFloat4, 4), floatBytes(NAN)));
}

// --- Binary --------------------------------------------------------------------------------------

struct BinCase {
  const char* bytes;
  uint16_t scale;
  uint16_t targetPc;
  const char* expect;
};

// The byte length fixes the number of digits, zeros included: 1, 2, 3, 4 and 8 bytes give 3, 5, 8,
// 10 and 20. The scale only places the point among them: 39 30 00 00 is 12345, so scale 2 gives
// 00000123.45. The lowest values matter because their magnitude does not fit the signed type of
// the same width.
const BinCase kBinCases[] = {
    {"2A 00 00 00", 0, 1, "0000000042"},
    {"D6 FF FF FF", 0, 1, "-0000000042"},
    {"00 00 00 80", 0, 1, "-2147483648"},
    {"FF FF FF 7F", 0, 1, "2147483647"},
    {"39 30 00 00", 2, 1, "00000123.45"},
    {"FB FF FF FF", 10, 1, "-.0000000005"},
    {"FF 7F", 0, 1, "32767"},
    {"00 80", 0, 1, "-32768"},
    {"FF FF FF", 0, 1, "-00000001"},
    {"80", 0, 1, "-128"},
    {"00 00 00 00 00 00 00 80", 0, 1, "-09223372036854775808"},
    {"FF FF FF FF FF FF FF 7F", 0, 1, "09223372036854775807"},
    {"00 00 00 2A", 0, 6, "0000000042"},  // host byte order on PC file type 6
};

TEST(FcvSetBin, ReadsBinaryWithScale) {
  for (const BinCase& bc : kBinCases) {
    Converter cv(0, bc.targetPc);
    const Bytes b = bytesOf(bc.bytes);
    ASSERT_TRUE(cv.load(field(kLuTfFieldBinary, b.size(), bc.scale), b)) << bc.bytes;
    EXPECT_EQ(cv.bcd(), bc.expect) << bc.bytes;
  }
}

TEST(FcvSetBin, ReversesForUploadsFromHostFormFiles) {
  // Source type 6 with the last argument set for upload. Read high byte first, FF FE is -2; read
  // low byte first it would be -257.
  Converter cv(6, 0, 512, ".", 1, 1);
  ASSERT_TRUE(cv.load(field(kLuTfFieldShort, 2), bytesOf("FF FE")));
  EXPECT_EQ(cv.bcd(), "-00002");
}

TEST(FcvSetBin, OtherLengthsAreInvalid) {
  // The buffer has nine bytes for every length, so it is the declared length that fails. Zero is
  // refused as well, unlike empty number text, which reads as 0.
  for (uint64_t n : {0, 5, 6, 7, 9}) {
    Converter cv;
    EXPECT_FALSE(cv.load(field(kLuTfFieldBinary, n), Bytes(9, 1))) << n;
    EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
  }
}

// --- Zoned and packed ----------------------------------------------------------------------------

struct DecimalCase {
  uint16_t type;
  const char* bytes;
  uint16_t scale;
  uint16_t sourcePc;
  uint8_t upload;
  const char* expect;
  // Counts bytes in zoned rows but half bytes in packed ones: in 45 6A 8C the bad digit A is at 3.
  uint32_t position;
};

// The last byte carries sign and digit: D3 is -3, and scale 1 turns F1 F2 D3 into -12.3. A sign
// zone is accepted only there, so C2 in the middle fails. Zero keeps its minus. For PC zoned
// fields 73 is normally a negative 3, but on upload from source type 2 it is positive and B3 is
// the negative one.
const DecimalCase kZonedCases[] = {
    {kLuTfFieldHostZoned, "F1 F2 D3", 1, 0, 0, "-12.3", 0},
    {kLuTfFieldHostZoned, "F1 F2 F3", 0, 0, 0, "123", 0},
    {kLuTfFieldHostZoned, "F1 F2 C3", 0, 0, 0, "123", 0},
    {kLuTfFieldHostZoned, "F0 F0 D0", 0, 0, 0, "-000", 0},
    {kLuTfFieldHostZoned, "F1 C2 F3", 0, 0, 0, nullptr, 1},
    {kLuTfFieldHostZoned, "F1 FA F3", 0, 0, 0, nullptr, 1},
    {kLuTfFieldHostZoned, "F1 F2 FA", 0, 0, 0, nullptr, 2},
    {kLuTfFieldZoned, "31 32 73", 0, 0, 0, "-123", 0},
    {kLuTfFieldZoned, "31 32 33", 2, 0, 0, "1.23", 0},
    {kLuTfFieldZoned, "31 32 B3", 0, 2, 1, "-123", 0},  // upload from fixed-length records
    {kLuTfFieldZoned, "31 32 73", 0, 2, 1, "123", 0},
    {kLuTfFieldZoned, "31 41 33", 0, 0, 0, nullptr, 1},
    {kLuTfFieldZoned, "F1 32 33", 0, 0, 0, nullptr, 0},
};

// The last half byte is the sign: D is minus, while C, F and A are plus. B is plus too, except for
// a PC packed field uploaded from source type 2; the host packed type keeps it plus even then.
const DecimalCase kPackedCases[] = {
    {kLuTfFieldPacked, "45 67 8D", 2, 0, 0, "-456.78", 0},
    {kLuTfFieldPacked, "45 67 8C", 2, 0, 0, "456.78", 0},
    {kLuTfFieldPacked, "45 67 8F", 0, 0, 0, "45678", 0},
    {kLuTfFieldPacked, "45 67 8A", 0, 0, 0, "45678", 0},
    {kLuTfFieldPacked, "45 6A 8C", 2, 0, 0, nullptr, 3},
    {kLuTfFieldPacked, "A5 67 8C", 2, 0, 0, nullptr, 0},
    {kLuTfFieldPacked, "45 67 FC", 2, 0, 0, nullptr, 4},
    {kLuTfFieldPacked, "8D", 0, 0, 0, "-8", 0},
    {kLuTfFieldPacked, "00 0D", 1, 0, 0, "-00.0", 0},
    {kLuTfFieldPacked, "45 67 8B", 2, 0, 0, "456.78", 0},
    {kLuTfFieldPacked, "45 67 8B", 2, 2, 1, "-456.78", 0},  // upload from fixed-length records
    {kLuTfFieldHostPacked, "45 67 8B", 2, 2, 1, "456.78", 0},
};

// Shared by the zoned and packed tests. A failed ASSERT leaves only this function, so the caller's
// loop still goes on to the next row.
void checkDecimal(const DecimalCase& dc) {
  Converter cv(dc.sourcePc, 0, 512, ".", 1, dc.upload);
  const Bytes b = bytesOf(dc.bytes);
  const bool ok = cv.load(field(dc.type, b.size(), dc.scale), b);
  if (dc.expect) {
    ASSERT_TRUE(ok) << dc.bytes;
    EXPECT_EQ(cv.bcd(), dc.expect) << dc.bytes;
  } else {
    ASSERT_FALSE(ok) << dc.bytes;
    EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData) << dc.bytes;
    EXPECT_EQ(cv.w.errorPosition, dc.position) << dc.bytes;
  }
}

TEST(FcvSetZoned, ReadsZonedDecimal) {
  for (const DecimalCase& dc : kZonedCases) checkDecimal(dc);
}

TEST(FcvSetPacked, ReadsPackedDecimal) {
  for (const DecimalCase& dc : kPackedCases) checkDecimal(dc);
}

TEST(FcvSetDecimal, SixtyThreeDigitLimits) {
  Converter cv;
  // 32 bytes are 64 half bytes: 63 nines and the sign D. Scale 63 puts all of them behind the
  // point, so no integer digit is left.
  Bytes packed(32, 0x99);
  packed[31] = 0x9D;
  ASSERT_TRUE(cv.load(field(kLuTfFieldHostPacked, 32, 63), packed));
  EXPECT_EQ(cv.bcd(), "-." + std::string(63, '9'));
  Bytes zoned(63, 0xF9);
  ASSERT_TRUE(cv.load(field(kLuTfFieldHostZoned, 63), zoned));
  EXPECT_EQ(cv.bcd(), std::string(63, '9'));
}

// Unlike number text, where null gives a single 0, the zeros fill the field: three packed bytes
// hold five digits, so scale 2 gives 000.00. The packed bytes are FF, which would fail as digits
// if they were read.
TEST(FcvSetDecimal, NullGivesZeroDigitsOfTheField) {
  Converter cv;
  LuTfFieldDesc p = field(kLuTfFieldPacked, 3, 2);
  p.nullIndicator = 1;
  ASSERT_TRUE(cv.load(p, bytesOf("FF FF FF")));
  EXPECT_EQ(cv.bcd(), "000.00");
  LuTfFieldDesc z = field(kLuTfFieldHostZoned, 4, 1);
  z.nullIndicator = 1;
  ASSERT_TRUE(cv.load(z, bytesOf("00 00 00 00")));
  EXPECT_EQ(cv.bcd(), "000.0");
}

// --- BASIC floating point ------------------------------------------------------------------------

// Expected digits computed independently with exact rational arithmetic (15 significant digits).
struct BasicCase {
  const char* bytes;
  const char* expect;
};

// The last byte is the exponent, the top bit of the byte before it the sign, and the mantissa has
// an implied leading 1. In 00 00 A0 82, A0 gives minus and 1.25, and 82 less 81 (hex) doubles it:
// -2.5. Results stop at 15 significant digits, so the 4-byte .1 shows its error as
// .100000001490116 and is not shortened as an IEEE single is.
const BasicCase kBasicCases[] = {
    {"00 00 00 81", "1"},
    {"CD CC 4C 7D", ".100000001490116"},
    {"00 00 A0 82", "-2.5"},
    {"00 00 00 00", "0"},
    {"12 34 56 00", "0"},  // exponent 0 is zero whatever the mantissa
    {"CD CC CC CC CC CC 4C 7D", ".1"},
    {"00 00 00 E5", "1267650600228230000000000000000"},
    {"46 B6 F3 FD 64 20 71 91", "123456.789"},
    {"AB AA AA AA AA AA 2A 7F", ".333333333333333"},
    {"AB AA AA 7F", "-.333333343267441"},
    {"99 76 16 FF", "99999996802856900000000000000000000000"},
    {"00 00 00 01", ".00000000000000000000000000000000000000293873587705572"},
};

TEST(FcvSetBasFloat, ReadsBasicFloatingPoint) {
  for (const BasicCase& bc : kBasicCases) {
    Converter cv;
    const Bytes b = bytesOf(bc.bytes);
    ASSERT_TRUE(cv.load(field(b.size() == 4 ? kLuTfFieldBasicFloat4 : kLuTfFieldBasicFloat8, b.size()), b));
    EXPECT_EQ(cv.bcd(), bc.expect) << bc.bytes;
    EXPECT_EQ(cv.c->bcd.holds, 1);
  }
}

TEST(FcvSetBasFloat, ShortFieldIsInvalid) {
  Converter cv;
  // The field type asks for eight bytes, so four are refused although they would make a valid
  // 4-byte number.
  EXPECT_FALSE(cv.load(field(kLuTfFieldBasicFloat8, 4), Bytes(4)));
  EXPECT_EQ(cv.w.bits, kLuTfFcvInvalidData);
}

// --- Raw loads -----------------------------------------------------------------------------------

TEST(FcvSetField, RawLoadsKeepTheBytes) {
  Converter cv(0, 1, 64, ".", 5);
  LuTfFieldDesc text = field(kLuTfFieldChar, 10);
  ASSERT_TRUE(cv.loadText(text, "abc"));
  EXPECT_EQ(cv.c->bcd.holds, 0);
  EXPECT_EQ(cv.text(), "abc");
  EXPECT_EQ(cv.c->data[3], 0);
  LuTfFieldDesc wide = field(kLuTfFieldUtf16, 4);
  ASSERT_TRUE(cv.load(wide, bytesOf("41 00 42 00")));
  // Two zero bytes end the value, enough to terminate 16-bit characters as well as single-byte
  // text.
  EXPECT_EQ(cv.c->data[4], 0);
  EXPECT_EQ(cv.c->data[5], 0);
  // Every length the block copy takes and some beyond: the bytes as they were, two zeros after them,
  // nothing read past the value (its buffer is exactly that long).
  for (size_t n = 0; n <= 40; ++n) {
    Bytes value(n);
    // Values run from A0 to C7 (hex), all different and none zero, so a misplaced byte shows and
    // the zeros after the value cannot be mistaken for data.
    for (size_t i = 0; i < n; ++i) value[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_TRUE(cv.load(field(kLuTfFieldChar, n), value));
    ASSERT_EQ(Bytes(cv.c->data.get(), cv.c->data.get() + n), value) << n;
    EXPECT_EQ(cv.c->data[n], 0) << n;
    EXPECT_EQ(cv.c->data[n + 1], 0) << n;
  }
  // Decimal floats with the raw flag clear hold their binary form unchanged.
  ASSERT_TRUE(cv.load(field(kLuTfFieldDecFloat, 8), doubleBytes(1.5), 0));
  EXPECT_EQ(cv.value(), doubleBytes(1.5));
  EXPECT_EQ(cv.c->bcd.holds, 0);
}

TEST(FcvSetField, ValueLongerThanTheConverterIsBadData) {
  Converter cv(0, 1, 8);
  EXPECT_FALSE(cv.load(field(kLuTfFieldHostChar, 9), Bytes(9, 0x40)));
  EXPECT_EQ(cv.w.bits, kLuTfFcvBadData);
  // A value of exactly the converter's size still fits; the two zeros stored after it do not count
  // against that size.
  EXPECT_TRUE(cv.load(field(kLuTfFieldHostChar, 8), Bytes(8, 0x40)));
}

}  // namespace
