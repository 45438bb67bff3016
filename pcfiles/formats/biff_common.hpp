#pragma once
// Pieces shared by the worksheet and workbook formats of the BIFF family and by the BIFF3 clipboard
// image: little-endian record bytes, the RK number form, the number and date texts an upload gets, and
// the messages every writer and reader of the family gives.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class LuTfMessageReporter;

namespace hcy {
class SerialDateModule;
}

namespace hcy::biff {

// The Windows code page of a CCSID, or 0.
uint32_t windowsPageOf(uint32_t ccsid);
// The Windows code page of the narrow text that a transfer's code-page option gives (the ANSI page for
// the two UTF-16 options, whose narrow text is ANSI).
uint32_t narrowTextPage(uint32_t option, uint32_t otherCcsid);
// Text of one code page in another; a character the target lacks becomes its default character.
std::string textInPage(std::string_view text, uint32_t from, uint32_t to);

// Record types used by more than one form.
inline constexpr uint16_t kEof = 0x000A;
inline constexpr uint16_t kDimensions = 0x0200;
inline constexpr uint16_t kBlank = 0x0201;
inline constexpr uint16_t kNumber = 0x0203;
inline constexpr uint16_t kLabel = 0x0204;
inline constexpr uint16_t kBoolErr = 0x0205;
inline constexpr uint16_t kRk = 0x027E;
// Every cell record the library writes uses this XF.
inline constexpr uint16_t kCellXf = 15;
// The longest text of an 8-bit LABEL of the older forms.
inline constexpr size_t kLabelLimit = 255;

inline void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}
inline void putDouble(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put32(out, static_cast<uint32_t>(bits));
  put32(out, static_cast<uint32_t>(bits >> 32));
}
inline uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p) {
  return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}
inline double getDouble(const uint8_t* p) {
  const uint64_t bits = get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The upload engine counts its rows from 1 (from 2 after a names row); the readers count the rows of a
// worksheet from 0. The first row asked for is the worksheet's first data row, so that a caller counting
// either way reads every row.
struct CallerRows {
  bool started = false;
  bool namesRow = false;  // the header test took the first row
  int64_t base = 0;
  uint32_t sheetRow(uint32_t row) {
    if (!started) {
      started = true;
      base = int64_t{row} - (namesRow ? 1 : 0);
    }
    return static_cast<uint32_t>(int64_t{row} - base);
  }
};

// A whole record: type, body length, body.
std::string record(uint16_t type, std::string_view body);
// NUMBER (row, column, XF 15, the double) and the 8-bit LABEL of the older forms (the bytes as given).
std::string numberRecord(uint16_t row, uint16_t column, double value);
// The same record into `out`, replacing what it held (a buffer kept from cell to cell).
void numberRecordInto(std::string* out, uint16_t row, uint16_t column, double value);
std::string labelRecord(uint16_t row, uint16_t column, std::string_view text);

// DIMENSIONS of the older forms: rows 0 .. rows, columns 0 .. columns.
std::string dimensions16(uint32_t rows, uint32_t columns);
// The value of a 4-byte (type 17) or 8-byte floating-point field as a double.
double floatValue(uint16_t type, const void* value);

// Number text as a download gives it for type 2: the decimal char stands for '.'. Read as the C
// library's atof reads (leading blanks, the longest number at the start) but without the process
// locale; false when the text does not begin with a number.
bool numberFromText(std::string_view text, char decimal, double* value);

// The host SQL types whose columns take a worksheet number as text (448, 452, 456, 464, 468; with
// `withDecFloat` also 996).
bool isTextHostType(uint16_t sqlType, bool withDecFloat);
// A number as text for a text column: the process-wide numeric formatter, or "%G", with '.' made the
// decimal char.
std::string formatNumber(double value, char decimal);
std::u16string formatNumberWide(double value, char16_t decimal);
// "%.<precision>E" of the value with '.' made the decimal char (the precision is bounded).
std::string exponentText(double value, uint64_t precision, char decimal);
// The plain text of a decimal number ("-999000", "0.00012") in the exponent form of its significant
// digits ("-9.99E5", "1.2E-4"), every one of them kept; the text itself when it holds no plain number.
std::string decimalExponentText(std::string_view text);

// The date and time texts of serial numbers, from the converter module "HCYTFCRT.DLL", loaded at the
// first need and released with the object. Without the module or its entry points every conversion
// fails (the caller then gives the number).
class SerialDates {
 public:
  SerialDates();
  ~SerialDates();
  SerialDates(const SerialDates&) = delete;
  SerialDates& operator=(const SerialDates&) = delete;
  bool date(double serial, std::string* text);
  bool time(double serial, std::string* text);

 private:
  bool available();
  std::unique_ptr<SerialDateModule> module_;
  bool tried_ = false;
};

// Whether a FORMAT text of the given form is one of the date or time formats the readers recognise.
// The worksheet forms (BIFF3, BIFF4) write the separators escaped ("d\-mmm\-yy").
enum class FormatList { kWorksheet, kWorkbook5, kWorkbook8 };
bool isDateFormatText(std::string_view text, FormatList list);
// Whether a number format of a workbook written by any program shows a date (year, month or day
// codes) or a time of day (hour or second codes), whatever its order and separators ("yyyy-mm-dd").
bool formatShowsDate(std::string_view text);
bool formatShowsTime(std::string_view text);
bool isTimeFormatText(std::string_view text, FormatList list);
// Built-in format indexes of dates (14-17, 22) and times (18-21, 45-47).
bool isBuiltInDate(uint16_t format);
bool isBuiltInTime(uint16_t format);

// Message 12 (code 7012): a field type the format cannot hold. Message 27 (code 7026): not a file of
// this type. Queued as errors in API mode, shown on the owner window otherwise.
void refuseFieldType(LuTfMessageReporter* reporter);
void refuseNotThisType(LuTfMessageReporter* reporter);
}  // namespace hcy::biff
