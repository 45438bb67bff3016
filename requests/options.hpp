#pragma once
// Keyword defaults from the user locale, and the option codes of file description files.
#include <cstdint>
#include <string_view>

#include "hcytfutl/options.h"
#include "hcytfutl/requests.h"

// Constant keyword texts from the user locale, read each time.
const char16_t* luTfDefaultTimeSep();     // ":", ".", "," or " "; ":" otherwise
const char16_t* luTfDefaultDateSep();     // "/", "-", ".", "," or " "; "-" otherwise
const char16_t* luTfDefaultDateFmt();     // the process-wide default date format, else the locale's order
const char16_t* luTfDefaultTimeFmt();     // always "HMS"
const char16_t* luTfDefaultDecimalSep();  // "," when the locale's separator is ',', else "."

// The host code of the ignore-decimal-errors option: 0 when the flag is set, 1 when it is clear.
uint32_t luTfIgnoreDecErrToHostCode(uint8_t ignoreDecErr);

// Decimal separator of an upload: "," when the character is ',', otherwise the locale default.
void luTfSendRequestSetDecimalSep(LuTfSendRequest* request, char16_t separator);

namespace hcy {

// True when the whole zero-terminated text equals the keyword (a null text equals nothing).
bool isKeyword(const char16_t* text, std::u16string_view keyword);

// The separators of times and of dates.
inline constexpr std::u16string_view kTimeSeparators = u":., ";
inline constexpr std::u16string_view kDateSeparators = u"/-., ";
// The constant keyword text of a separator character among `allowed`; null for any other character.
const char16_t* separatorKeyword(char16_t c, std::u16string_view allowed);

// The option codes of file description files: one table per option, a code is the index of its text.
enum class FdfOption { TimeFormat = 0, TimeSeparator, DateFormat, DateSeparator, DecimalSeparator };
inline constexpr int kFdfOptionCount = 5;

// Number of codes of an option (valid codes are 0 to count - 1).
uint16_t fdfOptionCount(FdfOption option);
// Text of a code; null for a code out of range.
const char16_t* fdfOptionText(FdfOption option, uint32_t code);
// Code of a text, searched from index 1 upward (first equal text); 0 when not found.
uint16_t fdfOptionCode(FdfOption option, const char16_t* text);

// Tables of the FDF text writer, from index 0.
inline constexpr const char16_t* kTextWriterTimeFormats[] = {u"HMS", u"ISO", u"USA", u"EUR", u"JIS"};
inline constexpr const char16_t* kTextWriterDateFormats[] = {u"MDY", u"DMY", u"YMD", u"JUL",
                                                             u"ISO", u"USA", u"EUR", u"JIS"};

}  // namespace hcy
