#pragma once
// The converter functions that luTfFcvConvert chooses per target field (see luTfFcvSelectConverter).
// Each turns the value in hand into the target's form in the converter's data buffer, sets the
// warning bits, and leaves the target description as the current field.
#include "foundation/fcv_converter.hpp"

#define HCY_FCV_FUNCTION(name) \
  bool name(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings, LuTfFieldDesc* target)

// Raw values (no decimal value in hand).
HCY_FCV_FUNCTION(luTfFcvCopyChar);         // narrow and host character data, binary kept as bytes
HCY_FCV_FUNCTION(luTfFcvCopyWide);         // UTF-16 text
HCY_FCV_FUNCTION(luTfFcvAcharFromHex);     // binary to hexadecimal narrow text
HCY_FCV_FUNCTION(luTfFcvWcharFromHex);     // binary to hexadecimal UTF-16 text
HCY_FCV_FUNCTION(luTfFcvHexFromAchar);     // hexadecimal narrow text to binary
HCY_FCV_FUNCTION(luTfFcvHexFromWchar);     // hexadecimal UTF-16 text to binary
HCY_FCV_FUNCTION(luTfFcvKeep);             // value and description stay
HCY_FCV_FUNCTION(luTfFcvKeepWide);         // UTF-16 value stays; null becomes blanks
HCY_FCV_FUNCTION(luTfFcvTextFromFloat);    // IEEE value to number text
HCY_FCV_FUNCTION(luTfFcvFloatFromText);    // number text to IEEE value
HCY_FCV_FUNCTION(luTfFcvFloatFromDouble);  // 8-byte IEEE to 4-byte
HCY_FCV_FUNCTION(luTfFcvDoubleFromFloat);  // 4-byte IEEE to 8-byte

// Decimal value in hand.
HCY_FCV_FUNCTION(luTfFcvTextFromBCD);
HCY_FCV_FUNCTION(luTfFcvBin2FromBCD);
HCY_FCV_FUNCTION(luTfFcvBin4FromBCD);
HCY_FCV_FUNCTION(luTfFcvBin8FromBCD);
HCY_FCV_FUNCTION(luTfFcvBinFromBCD);  // by target length: 2, 8, other
HCY_FCV_FUNCTION(luTfFcvZonedFromBCD);
HCY_FCV_FUNCTION(luTfFcvPackedFromBCD);
HCY_FCV_FUNCTION(luTfFcvBasFloatFromBCD);
HCY_FCV_FUNCTION(luTfFcvFloatFromBCD);
HCY_FCV_FUNCTION(luTfFcvDoubleFromBCD);

#undef HCY_FCV_FUNCTION
