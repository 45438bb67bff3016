#pragma once
// The loaders: each reads the value in the converter's data buffer in the form of the current
// (source) field and puts it into the digit form. False with kLuTfFcvInvalidData and the offending
// position in the warning word.
#include <cstddef>

#include "foundation/fcv_converter.hpp"

bool luTfFcvSetAnum(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings);      // number text
bool luTfFcvSetIEEEFP(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings);    // 4- or 8-byte IEEE
bool luTfFcvSetBin(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings);       // binary with scale
bool luTfFcvSetZoned(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings);     // zoned decimal
bool luTfFcvSetPacked(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings);    // packed decimal
bool luTfFcvSetBasFloat(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings);  // BASIC float

namespace hcy {

// Reads number text (length bytes) into the digit form. exponentForm: the text is in the exponent form
// (one integer digit, fraction, E/e/D/d, sign, two or three digits). checkScale: the number of
// fraction digits must equal `scale`.
bool fcvReadNumberText(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t length,
                       char decimalPoint, bool exponentForm, bool checkScale, unsigned scale);

// The exact value m x 2^exponent rounded to `significant` decimal digits (half up) in the digit form.
void fcvBinaryToBcd(LuTfFcvBcd* bcd, bool negative, uint64_t mantissa, int exponent, unsigned significant);

}  // namespace hcy
