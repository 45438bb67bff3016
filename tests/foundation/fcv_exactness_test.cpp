// Exactness of whole conversions (load, convert, take out) against an independent computation: exact
// 128-bit integer arithmetic, and plain digit strings beyond its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "fcv_test_support.hpp"

namespace {

using namespace fcvtest;
using i128 = __int128;

// Digits come out lowest first and are put in front, so 405 grows as "5", "05", "405". Zero is
// answered beforehand because the loop would leave the string empty. The argument must not be
// negative, or the loop would not run at all.
std::string digitsOf(i128 magnitude) {
  if (magnitude == 0) return "0";
  std::string s;
  while (magnitude > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return s;
}

// Ten to the nth by repeated multiplication; a 128-bit integer holds it up to n = 38. The callers
// stay at 31 or below. Zero or a negative n gives 1.
i128 pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Number text as a download writes it: right-aligned, the sign just before the first digit, at least
// one integer digit when there is room, no sign on zero.
std::string numberText(const std::string& magnitudeDigits, bool negative, int scale, size_t length,
                       int integerRoom) {
  // Zeros go in front until the fraction is complete, plus one integer digit when there is room
  // for it. With scale 2, "5" becomes "005" and then "0.05"; with no integer room it becomes "05"
  // and then ".05".
  std::string d = magnitudeDigits;
  while (static_cast<int>(d.size()) < scale + (integerRoom > 0 ? 1 : 0)) d.insert(d.begin(), '0');
  // Judged over all digits, so a negative 0.00 loses its minus.
  const bool zero = d.find_first_not_of('0') == std::string::npos;
  std::string body = scale ? d.substr(0, d.size() - scale) + "." + d.substr(d.size() - scale) : d;
  body.insert(body.begin(), negative && !zero ? '-' : ' ');
  // The subtraction is unsigned, so the body must not be longer than the field. The callers keep
  // to this by counting digits, one sign position and the point.
  return std::string(length - body.size(), ' ') + body;
}

// One converter serves all values of a test, so something left over from an earlier value would
// show up as a mismatch in a later one.
struct Pipeline {
  Converter cv;
  explicit Pipeline(uint16_t sourcePc, uint16_t targetPc, uint8_t upload = 0)
      : cv(sourcePc, targetPc, 512, ".", 1, upload) {}

  // SetField, Convert and GetField as an engine calls them; false when any of them fails.
  bool run(const LuTfFieldDesc& source, const Bytes& value, LuTfFieldDesc* target, Bytes* out,
           uint32_t* bits) {
    LuTfFcvWarnings w{};
    uint8_t console = 0;
    if (!luTfFcvSetField(nullptr, cv.c.get(), &source, value.data(), 0, 0, &w, 0x0C, &console, 1))
      return false;
    // The choice depends on what loading left in the context, its current type and whether a
    // decimal value is held, so it can only be made after SetField has succeeded.
    auto fn = luTfFcvSelectConverter(cv.c->current.type, target->type, cv.c->bcd.holds != 0);
    if (!fn || !fn(cv.c.get(), &w, target)) return false;
    *bits = w.bits;
    // Sized after the conversion because a converter may change the target's length, as the
    // float-to-text one does. Resizing to the reported value length afterwards makes a comparison
    // cover the length too.
    out->assign(target->length + 2, 0);
    LuTfFieldDesc got{};
    luTfFcvGetField(cv.c.get(), &got, out->data(), out->size());
    out->resize(got.valueLength);
    return true;
  }
};

std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Random packed fields are built digit by digit while the same digits accumulate in a 128-bit
// integer. 31 digits fit there, so the expected text never depends on the converter's own
// arithmetic. The fixed seed makes a failure repeatable.
TEST(FcvExactness, PackedToText) {
  std::mt19937_64 rng(1);
  Pipeline p(0, 1);
  for (int iter = 0; iter < 20000; ++iter) {
    const int length = 1 + static_cast<int>(rng() % 16);  // up to 31 digits
    const int digits = 2 * length - 1;
    // The scale may equal the digit count. Then no integer digit exists and the expected text
    // starts with the point after its sign position.
    const int scale = static_cast<int>(rng() % (digits + 1));
    Bytes b(length);
    i128 v = 0;
    int nibble[64];
    for (int i = 0; i < digits; ++i) {
      // Nines are drawn more often than other digits, to get long runs of them.
      nibble[i] = (rng() % 3 == 0) ? 9 : static_cast<int>(rng() % 10);
      if (iter % 7 == 0) nibble[i] = 0;  // zeros, negative zeros among them
      v = v * 10 + nibble[i];
    }
    // Just 0x0D counts as minus in the expectation below; the other five, 0x0B among them, must
    // read as plus.
    const uint8_t signs[] = {0x0C, 0x0D, 0x0F, 0x0A, 0x0B, 0x0E};
    const uint8_t sign = signs[rng() % 6];
    // Digit i goes to byte i / 2, the high nibble for even i; the sign takes the last nibble.
    for (int i = 0; i < digits; ++i)
      b[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble[i] << 4 : nibble[i]);
    // The digit count is odd, so the last digit sits in the high nibble of the last byte and the
    // low one is still zero for the sign.
    b[length - 1] |= sign;
    const uint64_t textLength = 2 * length + (scale ? 1 : 0);
    LuTfFieldDesc host = field(kLuTfFieldHostPacked, length, scale, digits);
    LuTfFieldDesc pc = field(kLuTfFieldNumericText, textLength, scale, digits, kLuTfFieldNumberAsText);
    Bytes out;
    uint32_t bits = 0;
    ASSERT_TRUE(p.run(host, b, &pc, &out, &bits)) << hex(b);
    const std::string expect = numberText(digitsOf(v), sign == 0x0D, scale, textLength, digits - scale);
    ASSERT_EQ(str(out), expect) << hex(b) << " scale " << scale;
    ASSERT_EQ(bits, 0u);
  }
}

// The same scheme for zoned fields: one digit per byte in the low nibble, the zone in the high
// one, and the sign in the zone of the last byte only.
TEST(FcvExactness, ZonedToText) {
  std::mt19937_64 rng(2);
  Pipeline p(0, 1);
  for (int iter = 0; iter < 20000; ++iter) {
    const int length = 1 + static_cast<int>(rng() % 31);
    const int scale = static_cast<int>(rng() % (length + 1));
    Bytes b(length);
    i128 v = 0;
    for (int i = 0; i < length; ++i) {
      const int d = static_cast<int>(rng() % 10);
      v = v * 10 + d;
      b[i] = static_cast<uint8_t>(0xF0 | d);
    }
    const bool negative = rng() % 2;
    // Replaces the zone and keeps the digit, so F5 becomes D5.
    if (negative) b[length - 1] = static_cast<uint8_t>(0xD0 | (b[length - 1] & 0x0F));
    const uint64_t textLength = length + 1 + (scale ? 1 : 0);
    LuTfFieldDesc host = field(kLuTfFieldHostZoned, length, scale, length);
    LuTfFieldDesc pc = field(kLuTfFieldNumericText, textLength, scale, length);
    Bytes out;
    uint32_t bits = 0;
    ASSERT_TRUE(p.run(host, b, &pc, &out, &bits)) << hex(b);
    ASSERT_EQ(str(out), numberText(digitsOf(v), negative, scale, textLength, length - scale)) << hex(b);
  }
}

TEST(FcvExactness, BinaryToText) {
  std::mt19937_64 rng(3);
  Pipeline p(0, 1);
  const int64_t edges[] = {0, 1, -1, INT16_MIN, INT16_MAX, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX};
  for (int iter = 0; iter < 30000; ++iter) {
    const int bytes = (iter % 3 == 0) ? 2 : (iter % 3 == 1 ? 4 : 8);
    // The random shift spreads the magnitudes from one digit up to nineteen, and it keeps the
    // sign.
    int64_t value = static_cast<int64_t>(rng()) >> (rng() % 64);
    // The width changes with each iteration and the edge with every third, so the first 27
    // iterations try each edge at 2, 4 and 8 bytes.
    if (iter < 9 * 3) value = edges[iter / 3];
    // Cut to the field's width first, so that the expected value is the one the bytes hold.
    // INT64_MAX in a 2-byte field, for example, becomes -1.
    if (bytes == 2) value = static_cast<int16_t>(value);
    if (bytes == 4) value = static_cast<int32_t>(value);
    // The derived text field of a 2-byte binary holds five digits in all.
    const int scale = static_cast<int>(rng() % (bytes == 2 ? 6 : 11));
    Bytes b(bytes);
    // Lowest byte first, the order expected of the loader here.
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    const uint64_t textLength = (bytes == 2 ? 6 : bytes == 4 ? 11 : 21) + (scale ? 1 : 0);
    LuTfFieldDesc host = field(kLuTfFieldBinary, bytes, scale);
    LuTfFieldDesc pc = field(kLuTfFieldNumericText, textLength, scale);
    Bytes out;
    uint32_t bits = 0;
    ASSERT_TRUE(p.run(host, b, &pc, &out, &bits)) << value;
    // Widened before the negation, since the magnitude of INT64_MIN does not fit in 64 bits.
    const i128 magnitude = value < 0 ? -static_cast<i128>(value) : static_cast<i128>(value);
    const int integerRoom = static_cast<int>(textLength) - scale - 1 - (scale ? 1 : 0);
    ASSERT_EQ(str(out), numberText(digitsOf(magnitude), value < 0, scale, textLength, integerRoom))
        << value << " scale " << scale << " bytes " << bytes;
    ASSERT_EQ(bits, 0u);
  }
}

// Upload: number text to packed with the host's precision and scale, rounding half up, overflow to
// all nines.
TEST(FcvExactness, TextToPacked) {
  std::mt19937_64 rng(4);
  Pipeline p(12, 0, 1);
  for (int iter = 0; iter < 20000; ++iter) {
    // Either part may have no digits, so forms such as ".25" and "12" occur. Both empty gives "0"
    // below. At most 23 digits arise, well inside 128 bits.
    const int intDigits = static_cast<int>(rng() % 16);
    const int fracDigits = static_cast<int>(rng() % 9);
    std::string text;
    i128 v = 0;
    for (int i = 0; i < intDigits + fracDigits; ++i) {
      const int d = (rng() % 4 == 0) ? 9 : static_cast<int>(rng() % 10);
      if (i == intDigits) text += '.';
      text += static_cast<char>('0' + d);
      v = v * 10 + d;
    }
    if (text.empty()) text = "0";
    const bool negative = rng() % 2;
    const bool exponent = rng() % 4 == 0 && intDigits + fracDigits > 0;
    std::string source = (negative ? "-" : "") + text;
    int sourceScale = fracDigits;
    if (exponent) {
      // The same value in exponent form: one integer digit and an exponent.
      std::string all = text;
      std::erase(all, '.');
      const size_t first = all.find_first_not_of('0');
      if (first == std::string::npos) {
        source = negative ? "-0.0E+00" : "0.0E+00";
      } else {
        // The exponent is the digits from the first nonzero one, less one, less the fraction
        // digits. "012.5" gives the digits "0125" with the first nonzero at 1, so 3 - 1 - 1 = 1
        // and the text is "1.25E+01".
        const int e = static_cast<int>(all.size() - first) - 1 - fracDigits;
        std::string mant = all.substr(first, 1) + "." + all.substr(first + 1);
        source = (negative ? "-" : "") + mant + "E" + (e < 0 ? "-" : "+") + (std::abs(e) < 10 ? "0" : "") +
                 std::to_string(std::abs(e));
      }
    }
    const int precision = 1 + static_cast<int>(rng() % 31);
    const int scale = static_cast<int>(rng() % (precision + 1));
    // The fewest bytes that hold the digits and a sign nibble. An even precision leaves a spare
    // nibble in front: precision 4 takes 3 bytes, with five digit nibbles.
    const int length = precision / 2 + 1;
    LuTfFieldDesc pc = field(kLuTfFieldNumericText, source.size(), 0, 0, kLuTfFieldNumberAsText);
    LuTfFieldDesc host = field(kLuTfFieldHostPacked, length, scale, precision);
    Bytes out;
    uint32_t bits = 0;
    ASSERT_TRUE(p.run(pc, Bytes(source.begin(), source.end()), &host, &out, &bits)) << source;

    // Independent: round v / 10^sourceScale to `scale` digits, half up in magnitude.
    uint32_t expectBits = 0;
    i128 q;
    // An integer part that is too large is settled before any rounding, so overflow is the only
    // bit expected. 123.4 into precision 3, scale 1 has room for two integer digits and becomes
    // 99.9. This also bounds the multiplication below.
    if (v / pow10(sourceScale) >= pow10(precision - scale)) {
      q = pow10(precision) - 1;
      expectBits = kLuTfFcvOverflow;
    } else {
      if (scale >= sourceScale) {
        q = v * pow10(scale - sourceScale);
      } else {
        const i128 div = pow10(sourceScale - scale);
        // Doubling the remainder tests for a half without fractions: 12.35 to one decimal has v =
        // 1235, div = 10 and r = 5, which gives 124. A nonzero remainder sets the rounded bit even
        // when the digits go down.
        const i128 r = v % div;
        q = v / div + (2 * r >= div ? 1 : 0);
        if (r) expectBits |= kLuTfFcvRounded;
      }
      // Rounding can carry into a digit the field lacks. 9.96 into precision 2, scale 1 becomes
      // 100, so 99 is written and both bits are expected.
      if (q >= pow10(precision)) {
        q = pow10(precision) - 1;
        expectBits |= kLuTfFcvOverflow;
      }
    }
    std::string d = digitsOf(q);
    d.insert(0, 2 * length - 1 - d.size(), '0');
    Bytes expect(length);
    for (int i = 0; i < 2 * length - 1; ++i)
      expect[i / 2] |= static_cast<uint8_t>((d[i] - '0') << (i % 2 == 0 ? 4 : 0));
    expect[length - 1] |= (negative && q != 0) ? 0x0D : 0x0F;
    ASSERT_EQ(hex(out), hex(expect)) << source << " to P" << precision << " S" << scale;
    ASSERT_EQ(bits, expectBits) << source << " to P" << precision << " S" << scale;
  }
}

// The 63-digit limits, beyond 128-bit integers: digit strings.
TEST(FcvExactness, SixtyThreeDigitsBothWays) {
  std::mt19937_64 rng(5);
  for (int iter = 0; iter < 2000; ++iter) {
    std::string digits(63, '0');
    for (char& ch : digits) ch = static_cast<char>('0' + rng() % 10);
    const int scale = static_cast<int>(rng() % 64);
    const bool negative = rng() % 2;
    // 63 digits and the sign make 64 nibbles. The zero start is needed because the digits are
    // combined with OR.
    Bytes packed(32);
    for (int i = 0; i < 63; ++i)
      packed[i / 2] |= static_cast<uint8_t>((digits[i] - '0') << (i % 2 == 0 ? 4 : 0));
    packed[31] |= negative ? 0x0D : 0x0C;
    Bytes zoned(63);
    for (int i = 0; i < 63; ++i) zoned[i] = static_cast<uint8_t>(0xF0 | (digits[i] - '0'));
    if (negative) zoned[62] = static_cast<uint8_t>(0xD0 | (digits[62] - '0'));

    const uint64_t textLength = 64 + (scale ? 1 : 0);
    // Leading zeros are removed because numberText only adds zeros and never drops them.
    const size_t first = digits.find_first_not_of('0');
    const bool zero = first == std::string::npos;
    const std::string expect =
        numberText(zero ? "0" : digits.substr(first), negative, scale, textLength, 63 - scale);
    // Both host forms carry the same digits and sign, so one expected text serves for both.
    for (const auto& [type, bytes] :
         {std::pair{kLuTfFieldHostPacked, packed}, std::pair{kLuTfFieldHostZoned, zoned}}) {
      Pipeline down(0, 1);
      LuTfFieldDesc host = field(type, bytes.size(), scale, 63);
      LuTfFieldDesc pc = field(kLuTfFieldNumericText, textLength, scale, 63);
      Bytes out;
      uint32_t bits = 0;
      ASSERT_TRUE(down.run(host, bytes, &pc, &out, &bits));
      ASSERT_EQ(str(out), expect) << digits << " scale " << scale;
      // And back up into the host form.
      Pipeline up(1, 0, 1);
      LuTfFieldDesc text = field(kLuTfFieldNumericText, out.size(), scale);
      LuTfFieldDesc back = field(type, bytes.size(), scale, 63);
      Bytes again;
      ASSERT_TRUE(up.run(text, out, &back, &again, &bits)) << str(out);
      // Written back with the preferred signs (F and D), and zero without its minus.
      Bytes canonical = bytes;
      if (type == kLuTfFieldHostPacked)
        canonical[31] = static_cast<uint8_t>((canonical[31] & 0xF0) | (negative && !zero ? 0x0D : 0x0F));
      else
        canonical[62] = static_cast<uint8_t>((negative && !zero ? 0xD0 : 0xF0) | (canonical[62] & 0x0F));
      ASSERT_EQ(hex(again), hex(canonical)) << str(out);
    }
  }
}

// Floats on fixed-length records pass through their decimal digits and come back bit for bit.
TEST(FcvExactness, FloatsThroughTheirDigits) {
  std::mt19937_64 rng(6);
  Pipeline p(0, 8);
  for (int iter = 0; iter < 20000; ++iter) {
    uint64_t raw = rng();
    // Half of the values get a biased exponent from 900 to 1149, that is 2^-123 to 2^126, which a
    // 4-byte float can hold. With fully random exponents most single cases would be skipped. The
    // mask keeps the sign and the fraction bits.
    if (iter % 2) raw = (raw & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(900 + rng() % 250) << 52);
    double v;
    std::memcpy(&v, &raw, 8);
    if (!std::isfinite(v) || v == 0) continue;
    const bool single = iter % 3 == 0;
    Bytes b(single ? 4 : 8);
    const float f = static_cast<float>(v);
    if (single) {
      // Narrowing can still end in infinity or zero for the values with a fully random exponent.
      if (!std::isfinite(f) || f == 0) continue;
      std::memcpy(b.data(), &f, 4);
    } else {
      std::memcpy(b.data(), &v, 8);
    }
    LuTfFieldDesc host = field(single ? kLuTfFieldFloat4 : kLuTfFieldFloat8, b.size());
    LuTfFieldDesc pc = host;
    Bytes out;
    uint32_t bits = 0;
    ASSERT_TRUE(p.run(host, b, &pc, &out, &bits)) << v;
    ASSERT_EQ(hex(out), hex(b)) << v;
  }
}

// The packed bytes hold the digits 000 with a minus sign. Both number text and zoned output must
// drop that minus, so the last zone is F and not D.
TEST(FcvExactness, NegativeZeroBecomesZero) {
  Pipeline p(0, 1);
  LuTfFieldDesc host = field(kLuTfFieldHostPacked, 2, 1, 3);
  LuTfFieldDesc pc = field(kLuTfFieldNumericText, 5, 1, 3);
  Bytes out;
  uint32_t bits = 0;
  ASSERT_TRUE(p.run(host, bytesOf("00 0D"), &pc, &out, &bits));
  EXPECT_EQ(str(out), "  0.0");
  LuTfFieldDesc zoned = field(kLuTfFieldHostZoned, 2, 0, 2);
  ASSERT_TRUE(p.run(host, bytesOf("00 0D"), &zoned, &out, &bits));
  EXPECT_EQ(hex(out), "F0 F0");
}

}  // namespace
