#pragma once
// Date, time, decimal and sort options as keyword texts ("MDY", "HMS", "/", ...) and as the option codes
// of the host connection. Every comparison is exact and case-sensitive over the whole text.
#include <cstdint>

#include "hcytfutl/export.h"

// Keyword text to host code; a text that is no keyword gives the last code of its option.
HCY_API uint32_t luTfDateFormatCode(const char16_t* text);  // "JUL" 0 ... "JIS" 7, other 8
HCY_API uint32_t luTfDateSepCode(const char16_t* text);     // "/" 0, "-" 1, "." 2, "," 3, " " 4, other 5
HCY_API uint32_t luTfTimeFormatCode(const char16_t* text);  // "HMS" 0 ... "JIS" 4, other 5
HCY_API uint32_t luTfTimeSepCode(const char16_t* text);     // ":" 0, "." 1, "," 2, " " 3, other 4
HCY_API uint32_t luTfDecimalSepCode(const char16_t* text);  // "." 0, "," 1, other 2
HCY_API uint32_t luTfSortSeqToHostCode(uint32_t sortSeq);

// Host code to keyword text (a constant text); codes out of range give the defaults.
HCY_API const char16_t* luTfDateFormatName(uint32_t code);
HCY_API const char16_t* luTfDateSepName(uint32_t code);
HCY_API const char16_t* luTfTimeFormatName(uint32_t code);
HCY_API const char16_t* luTfTimeSepName(uint32_t code);
HCY_API const char16_t* luTfDecimalSepName(uint32_t code);
HCY_API uint32_t luTfSortSeqFromHostCode(uint32_t hostCode);

// The texts above copied with their terminating zero; the buffer holds 4 wide characters.
HCY_API void luTfGetDateFormatName(uint32_t code, char16_t* buffer);
HCY_API void luTfGetDateSepName(uint32_t code, char16_t* buffer);
HCY_API void luTfGetTimeFormatName(uint32_t code, char16_t* buffer);
HCY_API void luTfGetTimeSepName(uint32_t code, char16_t* buffer);
HCY_API void luTfGetDecimalSepName(uint32_t code, char16_t* buffer);

HCY_API bool luTfDateFormatHasSep(uint32_t code);  // the date format is "MDY", "DMY", "YMD" or "JUL"
HCY_API bool luTfTimeFormatIsHMS(uint32_t code);   // the time format is "HMS"

// The same as the code functions above.
HCY_API uint32_t luTfDateFormatFromName(const char16_t* text);
HCY_API uint32_t luTfDateSepFromName(const char16_t* text);
HCY_API uint32_t luTfTimeFormatFromName(const char16_t* text);
HCY_API uint32_t luTfTimeSepFromName(const char16_t* text);
HCY_API uint32_t luTfDecimalSepFromName(const char16_t* text);
