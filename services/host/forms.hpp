#pragma once
// Value forms of the embedded host: exact decimals as canonical text, packed and zoned decimal,
// big- and little-endian binary, dates and times in the connection's formats.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hostdb.hpp"

namespace hcy::host {

// An exact decimal: sign, digits without leading zeros (at least one digit), and the number of them
// after the decimal point.
struct Decimal {
  bool negative = false;
  std::string digits = "0";
  int scale = 0;
  bool isZero() const;
};

// Reads "[-+]ddd[.ddd][E[-+]dd]" with blanks around; `point` is the decimal character ('.' or ',';
// '.' is always accepted too). False for anything else.
bool parseDecimal(std::string_view text, char point, Decimal* out);
// Converts to exactly `scale` fraction digits and at most `precision` digits in all: 0, kDcRounded
// when digits were dropped (rounded half away from zero), kDcConversionRange on overflow.
int32_t fitDecimal(const Decimal& in, int precision, int scale, Decimal* out);
// "-12.30": the stored form.
std::string decimalText(const Decimal& d, char point = '.');
// A decimal float of `precision` digits as the host shows it: positional while the exponent is not
// above 0 and the number not below 1E-6, else one digit, the point, the others and "E+ddd"/"E-ddd",
// so that the largest and smallest values keep to the text length of their column.
std::string decfloatText(const Decimal& d, int precision, char point = '.');
Decimal decimalFromInt(int64_t v);
// Nearest decimal of a double with `scale` digits (for REAL values in decimal columns).
Decimal decimalFromDouble(double v, int scale);
double decimalToDouble(const Decimal& d);
// <0, 0, >0.
int compareDecimal(const Decimal& a, const Decimal& b);
Decimal addDecimal(const Decimal& a, const Decimal& b);
bool decimalToInt64(const Decimal& d, int64_t* out);  // false when it has fraction digits or overflows

// Packed decimal of `precision` digits: (precision / 2 + 1) bytes, sign nibble 0xF/0xC positive,
// 0xD (or 0xB) negative. `d` must fit.
void encodePacked(const Decimal& d, int precision, uint8_t* out);
// False on a bad digit or sign nibble.
bool decodePacked(const uint8_t* in, uint32_t length, int scale, Decimal* out);
// Zoned: one byte per digit; EBCDIC digits 0xF0-0xF9 with the last zone 0xD for negative, or ASCII
// digits 0x30-0x39 with the last zone 0x7 for negative.
void encodeZoned(const Decimal& d, int precision, bool ebcdic, uint8_t* out);
bool decodeZoned(const uint8_t* in, uint32_t length, int scale, Decimal* out);

void putBigEndian(uint64_t v, int bytes, uint8_t* out);
uint64_t getBigEndian(const uint8_t* in, int bytes);
void putLittleEndian(uint64_t v, int bytes, uint8_t* out);
uint64_t getLittleEndian(const uint8_t* in, int bytes);

// Dates and times. Stored forms: "YYYY-MM-DD", "HH.MM.SS", "YYYY-MM-DD-HH.MM.SS.ffffff".
struct DateTimeValue {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
};
bool parseStoredDate(std::string_view s, DateTimeValue* v);
bool parseStoredTime(std::string_view s, DateTimeValue* v);
bool parseStoredTimestamp(std::string_view s, DateTimeValue* v);
std::string storedDate(const DateTimeValue& v);
std::string storedTime(const DateTimeValue& v);
std::string storedTimestamp(const DateTimeValue& v);
// Text of a date or time in the connection's format (codes of DcAttributes).
std::string formatDate(const DateTimeValue& v, const DcAttributes& a);
// formatDate into `out` (kDateTextMax bytes); the length of the text.
inline constexpr size_t kDateTextMax = 24;
size_t formatDateInto(const DateTimeValue& v, const DcAttributes& a, char* out);
std::string formatTime(const DateTimeValue& v, const DcAttributes& a);
// Whether the connection's date format can show the date: the formats with a two-digit year (JUL,
// MDY, DMY, YMD) hold only the years of their window, 1940 to 2039. A date they cannot hold is a
// data-mapping error of its cell, never another date.
bool dateFitsFormat(const DateTimeValue& v, const DcAttributes& a);
// Reads a date or time in the connection's format, or in any of the ISO, USA, EUR and JIS forms.
bool parseDateText(std::string_view s, const DcAttributes& a, DateTimeValue* v);
bool parseTimeText(std::string_view s, const DcAttributes& a, DateTimeValue* v);
bool parseTimestampText(std::string_view s, DateTimeValue* v);
bool validDate(const DateTimeValue& v);

std::string trimBlanks(std::string_view s);
// The separator characters of the connection's date and time separator codes.
char dateSepChar(uint32_t code);
char timeSepChar(uint32_t code);

}  // namespace hcy::host
