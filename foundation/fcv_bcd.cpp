/*
 * Fits a decimal digit string in place to a wanted number of integer and fraction digits. The
 * integer part is padded or cut at the front first, then the fraction at the back, where rounding
 * may carry into the integer part. Warning bits are only added, so those from earlier steps of a
 * conversion survive. Overflow still returns true, because the largest value is a usable result.
 */
#include "foundation/fcv_bcd.hpp"

#include <cstring>

#include "foundation/fcv_internal.hpp"

namespace {

// The sign is kept, so a negative value becomes the lowest one of the target. The caller has
// already checked that the digits fit the array.
bool overflow(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, uint16_t integerDigits, uint16_t fractionDigits) {
  warnings->bits |= kLuTfFcvOverflow;
  bcd->digitCount = static_cast<uint16_t>(integerDigits + fractionDigits);
  bcd->fractionDigits = fractionDigits;
  std::memset(bcd->digits, 9, bcd->digitCount);
  return true;
}

}  // namespace

bool luTfFcvAdjustBcdPrecision(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, uint16_t integerDigits,
                               uint16_t fractionDigits) {
  // Without this test the unsigned subtraction below would wrap to a huge integer digit count.
  if (bcd->digitCount < bcd->fractionDigits) {
    warnings->bits |= kLuTfFcvInvalidData;
    hcy::fcvTrace("luTfFcvAdjustBcdPrecision - too few digits");
    return false;
  }
  uint8_t* d = bcd->digits;
  const unsigned have = bcd->digitCount - bcd->fractionDigits;  // integer digits now

  // Only zeros before the point go: 007.50 becomes 7.50, and 0.50 becomes .50 with its fraction
  // intact.
  if (integerDigits == 0 && fractionDigits == 0) {
    unsigned zeros = 0;
    while (zeros < have && d[zeros] == 0) ++zeros;
    if (zeros) {
      std::memmove(d, d + zeros, bcd->digitCount - zeros);
      bcd->digitCount = static_cast<uint16_t>(bcd->digitCount - zeros);
    }
    return true;
  }
  if (static_cast<unsigned>(integerDigits) + fractionDigits > kLuTfFcvBcdMaxDigits) {
    warnings->bits |= kLuTfFcvBadData;
    return false;
  }

  // Integer part.
  if (integerDigits > have) {
    const unsigned add = integerDigits - have;
    if (bcd->digitCount + add > kLuTfFcvBcdMaxDigits) {
      // The padded integer part and the fraction as loaded would not fit the digit form.
      warnings->bits |= kLuTfFcvBadData;
      return false;
    }
    std::memmove(d + add, d, bcd->digitCount);
    std::memset(d, 0, add);
    bcd->digitCount = static_cast<uint16_t>(bcd->digitCount + add);
  } else if (integerDigits < have) {
    const unsigned cut = have - integerDigits;
    // Leading zeros may be cut freely, but a non-zero digit means the value is too large: 123 does
    // not fit two integer digits.
    for (unsigned k = 0; k < cut; ++k)
      if (d[k]) return overflow(bcd, warnings, integerDigits, fractionDigits);
    std::memmove(d, d + cut, bcd->digitCount - cut);
    bcd->digitCount = static_cast<uint16_t>(bcd->digitCount - cut);
  }

  // Fraction.
  const unsigned fraction = bcd->fractionDigits;
  if (fractionDigits > fraction) {
    const unsigned add = fractionDigits - fraction;
    // The integer part already has its final size, so the total checked at the start guarantees
    // room for these zeros.
    std::memset(d + bcd->digitCount, 0, add);
    bcd->digitCount = static_cast<uint16_t>(bcd->digitCount + add);
    bcd->fractionDigits = fractionDigits;
  } else if (fractionDigits < fraction) {
    const unsigned drop = fraction - fractionDigits;
    const unsigned keep = bcd->digitCount - drop;
    // Any non-zero digit dropped sets the warning, even when the value is then rounded down.
    for (unsigned k = keep; k < bcd->digitCount; ++k)
      if (d[k]) {
        warnings->bits |= kLuTfFcvRounded;
        break;
      }
    const bool up = d[keep] >= 5;
    bcd->digitCount = static_cast<uint16_t>(keep);
    bcd->fractionDigits = fractionDigits;
    if (up) {
      // The carry turns trailing nines into zeros: 199.96 with one fraction digit becomes 200.0.
      // If it runs off the front, as for 99.96 in two integer digits and one fraction digit, the
      // result is the overflow value 99.9.
      int k = static_cast<int>(keep) - 1;
      while (k >= 0 && d[k] == 9) d[k--] = 0;
      if (k < 0) return overflow(bcd, warnings, integerDigits, fractionDigits);
      ++d[k];
    }
  }
  return true;
}
