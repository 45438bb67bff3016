/*
 * Holds what the record writers and readers share: code page lookup, the basic record builders,
 * conversion between numbers and text, and recognition of date and time formats. record() puts
 * type and length before a body, and labelRecord() and dimensions16() build on it. Number texts
 * are formatted with '.' first and get the wanted decimal character afterwards. A format is judged
 * by exact match against fixed lists, by its format codes or by its built-in index. Only
 * SerialDates keeps state, the module it loads on first use.
 */
#include "pcfiles/formats/biff_common.hpp"

#include <algorithm>

#include "foundation/codepage_options.hpp"
#include "foundation/format.hpp"
#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/number_text.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "platform/codepages.hpp"
#include "platform/converters.hpp"
#include "platform/core.hpp"

namespace hcy::biff {

// Tries the mapping from CCSID to page first, then takes the number itself if it is a valid page.
// The result 0 means that neither worked.
uint32_t windowsPageOf(uint32_t ccsid) {
  uint32_t page = 0;
  if (hcy::core().codePageOfCcsid(ccsid, &page)) return page;
  return hcy::codePages().isValid(ccsid) ? ccsid : 0;
}

// Options 5 and 6 take the ANSI page and ignore otherCcsid.
uint32_t narrowTextPage(uint32_t option, uint32_t otherCcsid) {
  return windowsPageOf(option == 5 || option == 6 ? hcy::ansiCcsid() : luTfGetPcCodePage(option, otherCcsid));
}

std::string textInPage(std::string_view text, uint32_t from, uint32_t to) {
  std::u16string wide;
  std::string out;
  hcy::codePages().toUtf16(from, text, &wide);
  hcy::codePages().fromUtf16(to, wide, &out);
  return out;
}

namespace {
constexpr uint32_t kMsgFieldType = 12, kMsgNotThisType = 27;
// Far more digits than a double holds; keeps a huge field length from asking for megabytes of zeros.
constexpr uint64_t kMaxExponentDigits = 4096;

// A null reporter is allowed; the message still goes out, but no code is stored.
void refuse(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code) {
  reportOrShow(reporter, messageId, code);
  if (reporter) reporter->SetLastCode(code);
}

// Does not depend on the locale and accepts a negative char, which std::isdigit does not.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The length word has 16 bits, so a body must not exceed 65,535 bytes. The body may contain zero
// bytes, and an empty one gives the 4-byte header alone.
std::string record(uint16_t type, std::string_view body) {
  std::string out;
  out.reserve(4 + body.size());
  put16(out, type);
  put16(out, static_cast<uint16_t>(body.size()));
  out.append(body);
  return out;
}

// The fixed length 14 is three words and an 8-byte double, which makes 18 bytes with the header.
// It refills the caller's string, so one buffer can serve many cells.
void numberRecordInto(std::string* out, uint16_t row, uint16_t column, double value) {
  out->clear();
  put16(*out, kNumber);
  put16(*out, 14);  // row, column, format, value
  put16(*out, row);
  put16(*out, column);
  put16(*out, kCellXf);
  putDouble(*out, value);
}

std::string numberRecord(uint16_t row, uint16_t column, double value) {
  std::string out;
  numberRecordInto(&out, row, column, value);
  return out;
}

// The older LABEL form: the count is in bytes and no flags byte follows it, unlike in the BIFF8
// form. "abc" gives a body of 11 bytes. The caller has already cut the text to its limit.
std::string labelRecord(uint16_t row, uint16_t column, std::string_view text) {
  std::string body;
  put16(body, row);
  put16(body, column);
  put16(body, kCellXf);
  put16(body, static_cast<uint16_t>(text.size()));
  body.append(text);
  return record(kLabel, body);
}

// The size does not depend on the arguments, so a placeholder can be overwritten later. Extents
// above 65,535 would wrap, and callers must keep rows below that.
std::string dimensions16(uint32_t rows, uint32_t columns) {
  std::string body;
  put16(body, 0);
  put16(body, static_cast<uint16_t>(rows));
  put16(body, 0);
  put16(body, static_cast<uint16_t>(columns));
  put16(body, 0);
  return record(kDimensions, body);
}

// Type 17 is read as 4 bytes and any other type as 8, so the caller must have checked the type.
// Copying the bytes allows an unaligned value.
double floatValue(uint16_t type, const void* value) {
  if (type == 17) {
    float f;
    std::memcpy(&f, value, sizeof f);
    return f;
  }
  double d;
  std::memcpy(&d, value, sizeof d);
  return d;
}

// Takes the longest number at the start of the text, after blanks, and ignores the rest: with ','
// as decimal, "  -12,5E3 kg" gives -12500. With the same decimal "1.234" gives 1, since '.' ends
// the number.
bool numberFromText(std::string_view text, char decimal, double* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  size_t e = i;
  if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
  bool digits = false;
  while (e < text.size() && isDigit(text[e])) ++e, digits = true;
  if (e < text.size() && text[e] == decimal) {
    ++e;
    while (e < text.size() && isDigit(text[e])) ++e, digits = true;
  }
  // Refuses an empty text, a lone sign and a lone decimal character, while "5." and ".5" pass.
  // *value is not written.
  if (!digits) return false;
  if (e < text.size() && (text[e] == 'e' || text[e] == 'E')) {
    size_t x = e + 1;
    if (x < text.size() && (text[x] == '+' || text[x] == '-')) ++x;
    // The exponent counts only if a digit follows, so "12E+" is read as 12.
    if (x < text.size() && isDigit(text[x])) {
      while (x < text.size() && isDigit(text[x])) ++x;
      e = x;
    }
  }
  return parseDouble(text.substr(i, e - i), decimal, value);
}

// Matches these exact codes only; 449, for example, gives false. 996 counts as text only when the
// caller asks for it.
bool isTextHostType(uint16_t sqlType, bool withDecFloat) {
  switch (sqlType) {
    case 448:
    case 452:
    case 456:
    case 464:
    case 468:
      return true;
    case 996:
      return withDecFloat;
    default:
      return false;
  }
}

std::string formatNumber(double value, char decimal) {
  std::string text;
  if (const std::u16string* f = luTfNumericFormatter()) {
    // The setting was checked at attach to hold exactly one floating-point conversion.
    text = luTfFormatString(narrowAscii(*f).c_str(), value);
    if (text.size() > 65536) text.resize(65536);
  } else {
    NumberFormat g;
    g.upper = true;
    text = formatGeneral(value, g);
  }
  if (decimal != '.') std::replace(text.begin(), text.end(), '.', decimal);
  return text;
}

// The UTF-16 twin of formatNumber(), with a lower length cap. Keep the two in step, or a value
// will read differently in narrow and wide output.
std::u16string formatNumberWide(double value, char16_t decimal) {
  std::u16string text;
  if (const std::u16string* f = luTfNumericFormatter()) {
    text = luTfFormatWString(f->c_str(), value);
    if (text.size() > 32767) text.resize(32767);
  } else {
    NumberFormat g;
    g.upper = true;
    text = widen(formatGeneral(value, g));
  }
  if (decimal != u'.') std::replace(text.begin(), text.end(), u'.', decimal);
  return text;
}

// Works on the digits and never goes through a double, so no precision is lost. "-0012.50"
// collects the digits 001250 with 4 before the point; the first nonzero one is at 2 and the last
// at 4, which gives "-1.25E1". In the same way "0.005" becomes "5E-3". A leading plus sign is
// dropped.
std::string decimalExponentText(std::string_view text) {
  size_t i = 0;
  std::string sign;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = "-";
    ++i;
  }
  std::string digits;
  char point = 0;
  long long integerDigits = -1;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      digits += ch;
    } else if ((ch == '.' || ch == ',') && integerDigits < 0) {
      point = ch;
      integerDigits = static_cast<long long>(digits.size());
    } else {
      // Anything else, such as a blank, an exponent or a second point, returns the input
      // unchanged.
      return std::string(text);
    }
  }
  if (digits.empty()) return std::string(text);
  if (integerDigits < 0) integerDigits = static_cast<long long>(digits.size());
  const size_t first = digits.find_first_not_of('0');
  // Only zeros: the sign stays, so "-0.00" gives "-0".
  if (first == std::string::npos) return sign + "0";
  const size_t last = digits.find_last_not_of('0');
  std::string out = sign + digits[first];
  // Keeps the separator found in the input, and writes none when a single digit remains, as in
  // "1E2" for "100".
  if (last > first) out += std::string(1, point ? point : '.') + digits.substr(first + 1, last - first);
  return out + "E" + std::to_string(integerDigits - 1 - static_cast<long long>(first));
}

std::string exponentText(double value, uint64_t precision, char decimal) {
  NumberFormat e;
  e.upper = true;
  // Limited while still 64 bits wide, so the conversion to int cannot overflow.
  e.precision = static_cast<int>(std::min(precision, kMaxExponentDigits));
  std::string text = formatExponent(value, e);
  if (decimal != '.') std::replace(text.begin(), text.end(), '.', decimal);
  return text;
}

SerialDates::SerialDates() = default;
SerialDates::~SerialDates() = default;

// Loading is tried once and a failure is remembered, so later calls do not try again. Both entries
// are required, so dates are unavailable too if only the time entry is missing.
bool SerialDates::available() {
  if (!tried_) {
    tried_ = true;
    module_ = converters().loadSerialDates(u"HCYTFCRT.DLL");
  }
  return module_ && module_->hasEntry(kCrtDateText) && module_->hasEntry(kCrtTimeText);
}

// On a false result *text is unchanged if the module is unavailable, and empty if it gave no text.
bool SerialDates::date(double serial, std::string* text) {
  if (!available()) return false;
  *text = module_->dateText(serial);
  return !text->empty();
}
bool SerialDates::time(double serial, std::string* text) {
  if (!available()) return false;
  *text = module_->timeText(serial);
  return !text->empty();
}
namespace {

// The codes of a number format's first section, lower case, without its quoted texts, escaped
// characters and bracketed parts (colours, locales, elapsed-time counts are kept as their letters).
std::string formatCodes(std::string_view text) {
  // For example, [Red]d\-mmm;@ gives "dmmm" and [h]:mm gives "h:mm".
  std::string codes;
  for (size_t i = 0; i < text.size() && text[i] != ';'; ++i) {
    const char c = text[i];
    // An opening quote without a closing one hides the rest of the format.
    if (c == '"') {
      while (++i < text.size() && text[i] != '"') {
      }
    } else if (c == '\\' || c == '_' || c == '*') {
      // Each of these signs takes the next character with it, so a literal or filler letter is not
      // mistaken for a code.
      ++i;
    } else if (c == '[') {
      const size_t close = text.find(']', i);
      const std::string_view inside = text.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
      // [h], [mm], [ss] count time; colours and locales are no codes.
      if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'm' || inside[0] == 's')) codes.append(inside);
      if (close == std::string_view::npos) break;
      i = close;
    } else {
      codes += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return codes;
}

}  // namespace

// The letter m stands for months or minutes. It counts as a month only when there is no h or s:
// "mmm" is a date, "mm:ss" is not, and "m/d h:mm" is one because of its d.
bool formatShowsDate(std::string_view text) {
  const std::string codes = formatCodes(text);
  return codes.find_first_of("yd") != std::string::npos ||
         (codes.find('m') != std::string::npos && codes.find_first_of("hs") == std::string::npos);
}

bool formatShowsTime(std::string_view text) {
  return formatCodes(text).find_first_of("hs") != std::string::npos;
}

// Compares the whole text, case included, so a format that differs by one character is not found.
// The worksheet list has the literals with a backslash before them, the workbook list without. The
// date and time entry stands in both this function's lists and those of isTimeFormatText(), so one
// format can be both.
bool isDateFormatText(std::string_view text, FormatList list) {
  static constexpr std::string_view kWorksheet[] = {"m/d/yy",  "m/d/yyyy", "d\\-mmm\\-yy",
                                                    "d\\-mmm", "mmm\\-yy", "m/d/yy\\ h:mm"};
  static constexpr std::string_view kWorkbook[] = {"m/d/yy", "m/d/yyyy", "d-mmm-yy",
                                                   "d-mmm",  "mmm-yy",   "m/d/yy h:mm"};
  if (list == FormatList::kWorksheet)
    return std::find(std::begin(kWorksheet), std::end(kWorksheet), text) != std::end(kWorksheet);
  // This list is the workbook list without one entry.
  if (list == FormatList::kWorkbook8 && text == "m/d/yyyy") return false;
  return std::find(std::begin(kWorkbook), std::end(kWorkbook), text) != std::end(kWorkbook);
}

bool isTimeFormatText(std::string_view text, FormatList list) {
  static constexpr std::string_view kWorksheet[] = {
      "m/d/yy\\ h:mm", "h:mm\\ AM/PM", "h:mm:ss\\ AM/PM", "h:mm", "h:mm:ss", "mm:ss", "[h]:mm:ss", "mm:ss.0"};
  static constexpr std::string_view kWorkbook[] = {"m/d/yy h:mm", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm",
                                                   "h:mm:ss",     "mm:ss",      "[h]:mm:ss",     "mm:ss.0"};
  if (list == FormatList::kWorksheet)
    return std::find(std::begin(kWorksheet), std::end(kWorksheet), text) != std::end(kWorksheet);
  return std::find(std::begin(kWorkbook), std::end(kWorkbook), text) != std::end(kWorkbook);
}

// Judges by the built-in format index alone, without any text. The ranges here and in
// isBuiltInTime() do not overlap, so no index is both.
bool isBuiltInDate(uint16_t f) {
  return (f >= 14 && f <= 17) || f == 22;
}
bool isBuiltInTime(uint16_t f) {
  return (f >= 18 && f <= 21) || (f >= 45 && f <= 47);
}

void refuseFieldType(LuTfMessageReporter* reporter) {
  refuse(reporter, kMsgFieldType, kLuTfRcFieldTypeNotAllowed);
}
void refuseNotThisType(LuTfMessageReporter* reporter) {
  refuse(reporter, kMsgNotThisType, kLuTfRcWrongFileType);
}

}  // namespace hcy::biff
