#pragma once
// The decimal digit form through which every numeric field conversion passes, the warning word of one
// conversion, and the precision adjustment that rounds, pads and detects overflow.
#include <cstdint>

inline constexpr uint16_t kLuTfFcvBcdMaxDigits = 2048;

// Value = (-1 if negative) x digits read as an integer / 10^fractionDigits.
struct LuTfFcvBcd {
  uint16_t holds;  // 1 once a decimal value was loaded; 0 when the data buffer holds raw data
  uint16_t negative;
  uint16_t digitCount;
  uint16_t fractionDigits;
  uint8_t digits[kLuTfFcvBcdMaxDigits];  // 0 to 9, most significant first
};

// Warning word of one conversion.
struct LuTfFcvWarnings {
  uint32_t errorPosition;  // offending position (0-based) for invalid data
  uint32_t bits;
};

inline constexpr uint32_t kLuTfFcvCharTruncated = 0x1;  // non-blank bytes of character data cut
inline constexpr uint32_t kLuTfFcvOverflow = 0x4;       // replaced by the largest value of the target
inline constexpr uint32_t kLuTfFcvRounded = 0x8;        // non-zero digits dropped on the right
inline constexpr uint32_t kLuTfFcvTruncated = 0x10;     // non-pad bytes or non-zero digits cut
inline constexpr uint32_t kLuTfFcvPadded = 0x20;        // a shorter fixed source padded to the target
inline constexpr uint32_t kLuTfFcvBadData = 0x80;       // no converter, or out of range for its text form
inline constexpr uint32_t kLuTfFcvInvalidData = 0x200;  // does not parse, or invalid digits

// Brings the value to `integerDigits` digits before and `fractionDigits` after the point (0 and 0:
// drop the leading zeros of the integer part only). Sets kLuTfFcvRounded when non-zero digits are
// dropped (half up), kLuTfFcvOverflow with every digit 9 when the value does not fit. False, with
// kLuTfFcvInvalidData, when the value has fewer digits than fraction digits; false with
// kLuTfFcvBadData when the wanted digits exceed the room of the digit form.
bool luTfFcvAdjustBcdPrecision(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, uint16_t integerDigits,
                               uint16_t fractionDigits);

namespace hcy {

inline void bcdSetZero(LuTfFcvBcd* bcd, uint16_t digits = 1, uint16_t fraction = 0) {
  bcd->holds = 1;
  bcd->negative = 0;
  bcd->digitCount = digits;
  bcd->fractionDigits = fraction;
  for (uint16_t i = 0; i < digits; ++i) bcd->digits[i] = 0;
}

inline bool bcdIsZero(const LuTfFcvBcd& bcd) {
  for (uint16_t i = 0; i < bcd.digitCount; ++i)
    if (bcd.digits[i]) return false;
  return true;
}

}  // namespace hcy
