// Option keywords and their codes: the host connection's codes (exports 500 to 511 and their wrappers),
// the locale defaults, and the option codes of file description files.
#include "requests/options.hpp"

#include <iterator>

#include "foundation/text.hpp"
#include "platform/locale.hpp"
#include "requests/process_settings.hpp"

namespace hcy {

// The null test must come first, because a string_view cannot be built from a null pointer. The
// comparison respects case: "mdy" is not "MDY".
bool isKeyword(const char16_t* text, std::u16string_view keyword) {
  return text != nullptr && std::u16string_view(text) == keyword;
}

// Returns a constant text rather than the character, so the caller may keep the pointer. The
// allowed set decides before the table does: ':' gives a text for times but null for dates.
const char16_t* separatorKeyword(char16_t c, std::u16string_view allowed) {
  static constexpr const char16_t* kTexts[] = {u":", u".", u",", u" ", u"/", u"-"};
  if (c == 0 || allowed.find(c) == std::u16string_view::npos) return nullptr;
  for (const char16_t* t : kTexts) {
    if (t[0] == c) return t;
  }
  return nullptr;
}

namespace {

// Host codes are the indexes of these texts.
constexpr const char16_t* kHostDateFormats[] = {u"JUL", u"MDY", u"DMY", u"YMD",
                                                u"USA", u"ISO", u"EUR", u"JIS"};
constexpr const char16_t* kHostDateSeps[] = {u"/", u"-", u".", u",", u" "};
constexpr const char16_t* kHostTimeFormats[] = {u"HMS", u"USA", u"ISO", u"EUR", u"JIS"};
constexpr const char16_t* kHostTimeSeps[] = {u":", u".", u",", u" "};
constexpr const char16_t* kHostDecimalSeps[] = {u".", u","};

// A text that is not in the table, or a null one, gives the table's size, which is one past the
// last valid code.
template <size_t N>
uint32_t codeOf(const char16_t* const (&table)[N], const char16_t* text) {
  for (size_t i = 0; i < N; ++i) {
    if (isKeyword(text, table[i])) return static_cast<uint32_t>(i);
  }
  return static_cast<uint32_t>(N);
}

// Accepts the "not found" result of codeOf: that code equals N, so it leads to the fallback
// instead of reading past the table.
template <size_t N>
const char16_t* nameOf(const char16_t* const (&table)[N], uint32_t code, const char16_t* fallback) {
  return code < N ? table[code] : fallback;
}

// The FDF option tables, in the order of FdfOption.
constexpr const char16_t* kFdfTimeFormats[] = {u"DFT", u"HMS", u"ISO", u"USA",
                                               u"EUR", u"JIS", u"DDS", u"DFT"};
// "DFT" stands at both ends of these tables. Index 0 is what a failed search gives, while the last
// index is what a search for "DFT" itself finds.
constexpr const char16_t* kFdfTimeSeps[] = {u"DFT", u":", u".", u",", u" ", u"NUL", u"DFT"};
constexpr const char16_t* kFdfDateFormats[] = {u"DFT", u"MDY", u"DMY", u"YMD", u"JUL", u"ISO",
                                               u"USA", u"EUR", u"JIS", u"DDS", u"DFT"};
constexpr const char16_t* kFdfDateSeps[] = {u"DFT", u"/", u"-", u".", u",", u" ", u"NUL", u"DFT"};
constexpr const char16_t* kFdfDecimalSeps[] = {u"DFT", u".", u",", u"DFT"};

// The tables differ in length, so each is kept as a pointer with its count.
struct FdfTable {
  const char16_t* const* texts;
  uint16_t count;
};
// Indexed directly by the enum value, so the rows must stay in the order of FdfOption; a new
// option needs a row here and a higher kFdfOptionCount.
constexpr FdfTable kFdfTables[kFdfOptionCount] = {{kFdfTimeFormats, std::size(kFdfTimeFormats)},
                                                  {kFdfTimeSeps, std::size(kFdfTimeSeps)},
                                                  {kFdfDateFormats, std::size(kFdfDateFormats)},
                                                  {kFdfDateSeps, std::size(kFdfDateSeps)},
                                                  {kFdfDecimalSeps, std::size(kFdfDecimalSeps)}};

}  // namespace

// The option is not range-checked, so it must be one of the enum's named values.
uint16_t fdfOptionCount(FdfOption option) {
  return kFdfTables[static_cast<int>(option)].count;
}

const char16_t* fdfOptionText(FdfOption option, uint32_t code) {
  const FdfTable& t = kFdfTables[static_cast<int>(option)];
  return code < t.count ? t.texts[code] : nullptr;
}

uint16_t fdfOptionCode(FdfOption option, const char16_t* text) {
  const FdfTable& t = kFdfTables[static_cast<int>(option)];
  // Starting at 1 passes over the first "DFT", so "DFT" as a time separator gives 6 and as a date
  // format 10, while an unknown or null text gives 0. fdfOptionText turns either code back into
  // "DFT".
  for (uint16_t i = 1; i < t.count; ++i) {
    if (isKeyword(text, t.texts[i])) return i;
  }
  return 0;
}

}  // namespace hcy

using hcy::isKeyword;

// ---------------------------------------------------------------------------------------------------
// Locale defaults.

const char16_t* luTfDefaultTimeSep() {
  // A locale separator outside the supported set comes back as null and is replaced by the colon.
  const char16_t* text = hcy::separatorKeyword(hcy::locale().timeSeparator(), hcy::kTimeSeparators);
  return text ? text : u":";
}

const char16_t* luTfDefaultDateSep() {
  const char16_t* text = hcy::separatorKeyword(hcy::locale().dateSeparator(), hcy::kDateSeparators);
  return text ? text : u"-";
}

const char16_t* luTfDefaultDecimalSep() {
  return hcy::locale().decimalSeparator() == u',' ? u"," : u".";
}

const char16_t* luTfDefaultTimeFmt() {
  return u"HMS";
}

// The process-wide digit wins over the locale, but one outside '1' to '8' is ignored and the
// locale decides.
const char16_t* luTfDefaultDateFmt() {
  if (hcy::defaultDateFormatGiven()) {
    static constexpr const char16_t* kByDigit[] = {u"MDY", u"DMY", u"YMD", u"JUL",
                                                   u"ISO", u"USA", u"EUR", u"JIS"};
    const char16_t c = hcy::defaultDateFormatChar();
    // The digit counts from 1 in an order of its own, which is not that of the host codes: '4'
    // gives JUL, whose host code is 0.
    if (c >= u'1' && c <= u'8') return kByDigit[c - u'1'];
  }
  // LOCALE_IDATE: month first 0, day first 1, year first 2.
  switch (hcy::locale().dateOrder()) {
    case 1:
      return u"DMY";
    case 2:
      return u"YMD";
    default:
      break;
  }
  return u"MDY";
}

uint32_t luTfIgnoreDecErrToHostCode(uint8_t ignoreDecErr) {
  return ignoreDecErr ? 0 : 1;
}

void luTfSendRequestSetDecimalSep(LuTfSendRequest* request, char16_t separator) {
  request->decimalSeparator = separator == u',' ? u"," : luTfDefaultDecimalSep();
}

// ---------------------------------------------------------------------------------------------------
// Exports 500 to 511.

HCY_API uint32_t luTfDateFormatCode(const char16_t* text) {
  // An unknown date format gives 8, the table's size; luTfDateFormatName answers that code with
  // the default format.
  return hcy::codeOf(hcy::kHostDateFormats, text);
}
HCY_API uint32_t luTfDateSepCode(const char16_t* text) {
  return hcy::codeOf(hcy::kHostDateSeps, text);
}
HCY_API uint32_t luTfTimeFormatCode(const char16_t* text) {
  return hcy::codeOf(hcy::kHostTimeFormats, text);
}
HCY_API uint32_t luTfTimeSepCode(const char16_t* text) {
  return hcy::codeOf(hcy::kHostTimeSeps, text);
}
HCY_API uint32_t luTfDecimalSepCode(const char16_t* text) {
  return hcy::codeOf(hcy::kHostDecimalSeps, text);
}

// The inverse of luTfSortSeqFromHostCode for the values 0 to 4: 2 becomes 3 and returns as 2, and
// 0 becomes 4 and returns as 0. Change both switches together.
HCY_API uint32_t luTfSortSeqToHostCode(uint32_t sortSeq) {
  switch (sortSeq) {
    case 1:
      return 0;  // *HEX
    case 2:
      return 3;  // sort table
    case 3:
      return 1;  // *LANGIDSHR
    case 4:
      return 2;  // *LANGIDUNQ
    default:
      return 4;  // *JOB
  }
}

HCY_API uint32_t luTfSortSeqFromHostCode(uint32_t hostCode) {
  switch (hostCode) {
    case 0:
      return 1;
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 2;
    // Host code 4 and unknown codes both land on 0, which the other direction maps to 4.
    default:
      return 0;
  }
}

HCY_API const char16_t* luTfDateFormatName(uint32_t code) {
  // Written out instead of using nameOf, whose fallback argument would be worked out on every
  // call; here the process setting and locale are consulted only for a code out of range.
  return code < std::size(hcy::kHostDateFormats) ? hcy::kHostDateFormats[code] : luTfDefaultDateFmt();
}
HCY_API const char16_t* luTfDateSepName(uint32_t code) {
  return code < std::size(hcy::kHostDateSeps) ? hcy::kHostDateSeps[code] : luTfDefaultDateSep();
}
HCY_API const char16_t* luTfTimeFormatName(uint32_t code) {
  // The fallback is a constant, so unlike its neighbours this one does not depend on the locale.
  return hcy::nameOf(hcy::kHostTimeFormats, code, u"HMS");
}
HCY_API const char16_t* luTfTimeSepName(uint32_t code) {
  return code < std::size(hcy::kHostTimeSeps) ? hcy::kHostTimeSeps[code] : luTfDefaultTimeSep();
}
HCY_API const char16_t* luTfDecimalSepName(uint32_t code) {
  return code < std::size(hcy::kHostDecimalSeps) ? hcy::kHostDecimalSeps[code] : luTfDefaultDecimalSep();
}

// ---------------------------------------------------------------------------------------------------
// Exports 30 to 42.

namespace {
// Every keyword fits the caller's 4 characters with its terminating zero.
void copyName(const char16_t* name, char16_t* buffer) {
  // A null buffer is skipped. The longest keywords have 3 characters, so with the zero they fill
  // all 4 places; a longer keyword would need a larger buffer in every caller.
  if (buffer) hcy::copyWide(buffer, 4, name);
}
}  // namespace

HCY_API void luTfGetDateFormatName(uint32_t code, char16_t* buffer) {
  copyName(luTfDateFormatName(code), buffer);
}
HCY_API void luTfGetDateSepName(uint32_t code, char16_t* buffer) {
  copyName(luTfDateSepName(code), buffer);
}
HCY_API void luTfGetTimeFormatName(uint32_t code, char16_t* buffer) {
  copyName(luTfTimeFormatName(code), buffer);
}
HCY_API void luTfGetTimeSepName(uint32_t code, char16_t* buffer) {
  copyName(luTfTimeSepName(code), buffer);
}
HCY_API void luTfGetDecimalSepName(uint32_t code, char16_t* buffer) {
  copyName(luTfDecimalSepName(code), buffer);
}

// Tests the resolved name rather than the code, so an out-of-range code is judged by the default
// format: code 8 is true where the default is DMY and false where it is ISO.
HCY_API bool luTfDateFormatHasSep(uint32_t code) {
  const char16_t* f = luTfDateFormatName(code);
  return isKeyword(f, u"MDY") || isKeyword(f, u"DMY") || isKeyword(f, u"YMD") || isKeyword(f, u"JUL");
}
HCY_API bool luTfTimeFormatIsHMS(uint32_t code) {
  // Codes of 5 and above are also true, because their name falls back to "HMS".
  return isKeyword(luTfTimeFormatName(code), u"HMS");
}

// The result may be 8 for an unknown text, so a caller must check it before using it as an index.
HCY_API uint32_t luTfDateFormatFromName(const char16_t* text) {
  return luTfDateFormatCode(text);
}
HCY_API uint32_t luTfDateSepFromName(const char16_t* text) {
  return luTfDateSepCode(text);
}
HCY_API uint32_t luTfTimeFormatFromName(const char16_t* text) {
  return luTfTimeFormatCode(text);
}
HCY_API uint32_t luTfTimeSepFromName(const char16_t* text) {
  return luTfTimeSepCode(text);
}
HCY_API uint32_t luTfDecimalSepFromName(const char16_t* text) {
  return luTfDecimalSepCode(text);
}
