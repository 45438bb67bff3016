// One host table of every host type, with its extremes, nulls and awkward texts and dates, downloaded
// into every PC file type the library writes, read back by an outside reader that knows the format
// (read_back.py: xlrd, ssconvert, Python's csv, lxml), uploaded into a new table and compared with the
// source; files that ssconvert wrote from ours are uploaded too. What a format cannot carry by its own
// limits is listed in one table, with the reason and the warning the library gives for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "hcytfutl/html.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/send.h"
#include "tests/support/commands.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

// ---------------------------------------------------------------------------------------------------
// The host table.

const char* const kColumns =
    "ID INTEGER NOT NULL, SI SMALLINT, I INTEGER, BI BIGINT, DEC DECIMAL(31, 2), NUM NUMERIC(9, 3), R REAL, "
    "D DOUBLE, DF DECFLOAT(34), C CHAR(10), VC VARCHAR(300), G GRAPHIC(4), VG VARGRAPHIC(300), "
    "BIN CHAR(4) FOR BIT DATA, DT DATE, TM TIME, TS TIMESTAMP, BN BINARY(4), VB VARBINARY(8), DL DATALINK(200)";
// Names and the kinds read_back.py compares by.
const char* const kNames = "ID SI I BI DEC NUM R D DF C VC G VG BIN DT TM TS BN VB DL";
const char* const kKinds =
    "int int int int dec dec float double dec char char char char char date time stamp char char char";
// The binary columns, given to read_back.py in hexadecimal as the PC files hold them.
const char* const kBinaryColumns = "BIN BN VB";

std::string text300() {
  std::string s;
  for (int i = 0; s.size() < 300; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Rows with tabs (9) and line ends (10) come last: they end the records of the formats made of lines.
// Negative decimals are given as texts: the host reads a negative numeric literal through a double.
// clang-format off
const std::vector<std::string> kRows = {
    "1, -32768, -2147483648, -9223372036854775808, '-99999999999999999999999999999.99', '-999999.999', "
    "-3.4028235E38, -1.7976931348623157E308, '-9.999999999999999999999999999999999E384', 'A', 'a', 'A', 'a', "
    "X'00000000', '0001-01-01', '00:00:00', '0001-01-01-00.00.00.000000'",
    "2, 32767, 2147483647, 9223372036854775807, 99999999999999999999999999999.99, 999999.999, 3.4028235E38, "
    "1.7976931348623157E308, '9.999999999999999999999999999999999E384', 'ZZZZZZZZZZ', '" + text300() +
    "', 'ZZZZ', '" + text300() + "', X'FFFFFFFF', '9999-12-31', '23:59:59', '9999-12-31-23.59.59.999999'",
    "3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
    "4, 0, 0, 0, 0.01, 0.001, 1.5, -1.5, 1.5, 'Ångström', 'Ångström, café naïve', 'Åçé', 'Ångström', "
    "X'41424344', '1899-12-30', '12:00:00', '1899-12-30-12.00.00.000000'",
    "5, 1, 1, 1, 12.50, 12.5, 1.17549435E-38, 2.2250738585072014E-308, 12.50, '€ 12,50', '€ 12,50', '€', "
    "'€ 12,50', X'20202020', '1900-02-28', '06:30:15', '1900-02-28-06.30.15.500000'",
    "6, -1, -1, -1, '-0.10', '-0.1', 0.1, 0.1, '-0.1', 'say \"hi\"', 'say \"hi\", twice', '\"x\"', 'say \"hi\"', "
    "X'0D0A0900', '1900-03-01', '18:45:00', '1900-03-01-00.00.00.000000'",
    "7, 7, 7, 7, 7, 7, 0.14285715, 0.14285714285714285, '1E-383', '=1+1', '=SUM(A1:A2)', '=1', '=A1&B1', X'3D3D3D3D', '2000-01-01', "
    "'00:00:01', '2000-01-01-00.00.00.000000'",
    "8, 12, 123456789, 1234567890123456789, 1234567890123456789.12, 123.456, 16777216, 9007199254740993, "
    "1234567890123456789012345678901234, '007', '00123', '0042', '000', X'30303030', '1970-01-01', '00:01:00', "
    "'1970-01-01-00.00.00.000000'",
    "9, 8, 8, 8, 8, 8, 8, 8, 8, "
    "'tab\there', 'a\tb\tc', 'a\tb', 'tab\there', X'09090909', "
    "'2099-12-31', '23:00:00', '2099-12-31-23.00.00.000000'",
    "10, 100, 100, 100, 100, 100, 100, 100, 100, 'two\r\nline', 'one\r\ntwo\nthree', 'a\nb', 'one\r\ntwo', "
    "X'0A0A0A0A', '2024-02-29', '01:02:03', '2024-02-29-01.02.03.000001'",
};
// The values of BN, VB and DL, row by row.
const std::vector<std::string> kMoreRows = {
    "X'00000000', X'00', DLVALUE('http://a.example/')",
    "X'FFFFFFFF', X'FFFFFFFFFFFFFFFF', DLVALUE('https://example.com/" + std::string(180, 'p') + "')",
    "NULL, NULL, NULL",
    "X'41424344', X'C3A9', DLVALUE('http://example.com/café')",
    "X'20202020', X'20', DLVALUE('http://example.com/€ 12,50')",
    "X'0D0A0900', X'22', DLVALUE('http://example.com/say\"hi\"')",
    "X'3D3D3D3D', X'3D', DLVALUE('=HYPERLINK(A1)')",
    "X'30303030', X'3030', DLVALUE('file:///00123')",
    "X'09090909', X'09', DLVALUE('http://example.com/9')",
    "X'0A0A0A0A', X'0A0D', DLVALUE('http://example.com/10')",
};
// clang-format on

// Every column but the decimal floats, for the types that refuse them (message 84).
const char16_t* const kWithoutDecFloat = u"ID, SI, I, BI, DEC, NUM, R, D, C, VC, G, VG, BIN, DT, TM, TS, BN, VB, DL";
// Every column but the 8-byte integers and the floats, for the fixed-length types that refuse them
// (message 475).
const char16_t* const kFixedLengthColumns = u"ID, SI, I, DEC, NUM, C, VC, G, VG, BIN, DT, TM, TS, BN, VB, DL";

bool refusesDecFloat(uint32_t type) {
  return type <= 4 || type == 8 || type == 21;
}
bool refusesBinaryNumbers(uint32_t type) {
  return type == 2 || type == 4 || type == 8;
}

// Data warnings of every kind (cut, too large, rounded, bad data) are reported as warnings and the
// transfer goes on, as a request file's ShowWarnings 1 stores it for an upload.
constexpr uint32_t kAllDataWarnings = 31;

// ---------------------------------------------------------------------------------------------------
// The files.

struct FileCase {
  const char* name;
  uint32_t type;
  uint32_t option;                     // ConvType
  uint16_t ccsid;                      // OtherCCSID, for option 3
  uint32_t fileOps;                    // names row and byte-order mark bits
  const char* reader;                  // of read_back.py
  const char* encoding;                // of the file's text, for the text readers
  const char16_t* columns = nullptr;   // the columns downloaded; all that the type holds when none
  const char* openDownload = nullptr;  // a fault not yet mended that makes the download fail
  const char* openUpload = nullptr;    // ... that makes the upload fail
  const char* openRead = nullptr;      // ... that spoils the whole file for its reader
  const char* where = "";              // the rows downloaded; all when empty
  bool decFloatNumbers = false;        // decimal floats written as numbers, not as text (StoreDecFAsChar 0)
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

const char16_t* columnsOf(const FileCase& c) {
  if (c.columns) return c.columns;
  return refusesBinaryNumbers(c.type) ? kFixedLengthColumns
         : refusesDecFloat(c.type)    ? kWithoutDecFloat
                                      : u"*";
}

// The rows without double quotes, tabs and line ends, for the text formats that cannot carry them.
const char* const kPlainRows = "ID NOT IN (6, 9, 10)";

// The rows whose decimal floats a double holds, or holds nearly: none beyond its range, no null first.
const char* const kFromRow4 = "ID > 3";

// The rows a line of fields can give back: none with a line end inside a value.
const char* const kLineRows = "ID <> 10";

// clang-format off
const FileCase kCases[] = {
    {"TextAnsi", 1, 1, 0, 0, "lines", "cp1252"},
    {"TextOem", 1, 0, 0, 0, "lines", "cp850"},
    {"TextGivenCcsid", 1, 3, 923, 0, "lines", "iso8859_15"},
    {"TextUtf8", 1, 4, 0, 0, "lines", "utf-8"},
    {"TextUtf8Mark", 1, 4, 0, 0x800000, "lines", "utf-8"},
    {"TextLineRows", 1, 1, 0, 0, "lines", "cp1252", nullptr, nullptr, nullptr, nullptr, kLineRows},
    {"Fixed2GivenCcsid", 2, 3, 923, 0, "records", "iso8859_15"},
    {"CommaGivenCcsid", 3, 3, 923, 0, "csv", "iso8859_15"},
    {"DifGivenCcsid", 5, 3, 923, 0, "ssconvert:Gnumeric_dif:dif", "iso8859_15"},
    {"Biff5GivenCcsid", 11, 3, 923, 0, "xlrd", ""},
    {"Biff7GivenCcsidBySsconvert", 15, 3, 923, 0, "ssconvert", ""},
    {"DelimitedGivenCcsid", 12, 3, 923, 0, "csv", "iso8859_15"},
    {"TabGivenCcsid", 14, 3, 923, 0, "tab", "iso8859_15"},
    {"Biff8GivenCcsid", 16, 3, 923, 0, "xlrd", ""},
    {"Biff4GivenCcsid", 9, 3, 923, 0, "ssconvert", ""},
    {"Biff4Oem", 9, 0, 0, 0, "ssconvert", ""},
    {"Biff3Utf8", 10, 4, 0, 0, "ssconvert", ""},
    {"Tabrix3GivenCcsid", 17, 3, 923, 0, "ssconvert", ""},
    {"Utf16GivenCcsid", 21, 3, 923, 0, "lines", "utf-16-le"},
    {"FixedBasic4GivenCcsid", 4, 3, 923, 0, "records", "iso8859_15"},
    {"Fixed8GivenCcsid", 8, 3, 923, 0, "records", "iso8859_15"},
    {"Biff3GivenCcsid", 10, 3, 923, 0, "ssconvert", ""},
    {"Tabrix2GivenCcsid", 13, 3, 923, 0, "ssconvert", ""},
    {"Tabrix5GivenCcsid", 19, 3, 923, 0, "ssconvert", ""},
    {"Fixed2", 2, 1, 0, 0, "records", "cp1252"},
    {"FixedBasic4", 4, 1, 0, 0, "records", "cp1252"},
    {"Fixed8", 8, 1, 0, 0, "records", "cp1252"},
    {"Fixed2WithoutNulls", 2, 1, 0, 0, "records", "cp1252", nullptr, nullptr, nullptr, nullptr, "ID <> 3"},
    {"FixedBasic4WithoutNulls", 4, 1, 0, 0, "records", "cp1252", nullptr, nullptr, nullptr, nullptr, "ID <> 3"},
    {"CommaAnsi", 3, 1, 0, 0, "csv", "cp1252"},
    {"CommaUtf8", 3, 4, 0, 0, "csv", "utf-8"},
    {"CommaOem", 3, 0, 0, 0, "csv", "cp850"},
    {"CommaUtf8Mark", 3, 4, 0, 0x800000, "csv", "utf-8"},
    {"CommaPlainRows", 3, 1, 0, 0, "csv", "cp1252", nullptr, nullptr, nullptr, nullptr, kPlainRows},
    {"DifAnsi", 5, 1, 0, 0, "ssconvert:Gnumeric_dif:dif", "cp1252"},
    {"DifUtf8", 5, 4, 0, 0, "ssconvert:Gnumeric_dif:dif", "utf-8"},
    {"DifPlainRows", 5, 1, 0, 0, "ssconvert:Gnumeric_dif:dif", "cp1252", nullptr, nullptr, nullptr, nullptr, kPlainRows},
    {"DifUtf8Mark", 5, 4, 0, 0x800000, "ssconvert:Gnumeric_dif:dif", "utf-8"},
    {"DifOem", 5, 0, 0, 0, "ssconvert:Gnumeric_dif:dif", "cp850"},
    {"DifUtf8PlainRows", 5, 4, 0, 0, "ssconvert:Gnumeric_dif:dif", "utf-8", nullptr, nullptr, nullptr, nullptr,
     kPlainRows},
    {"Untranslated", 6, 1, 0, 0, "host-records", "cp037", kWithoutDecFloat},
    {"UntranslatedDecFloat", 6, 1, 0, 0, "host-records", "cp037", u"ID, DF"},
    {"Biff4", 9, 1, 0, 0, "ssconvert", ""},
    {"Biff3", 10, 1, 0, 0, "ssconvert", ""},
    {"Biff5", 11, 1, 0, 0, "xlrd", ""},
    {"Biff5Names", 11, 1, 0, 0x4000, "xlrd", ""},
    {"Biff5BySsconvert", 11, 1, 0, 0, "ssconvert", ""},
    {"Biff7Names", 15, 1, 0, 0x40000, "xlrd", ""},
    {"Biff7Oem", 15, 0, 0, 0, "xlrd", ""},
    {"Biff4WithoutDecFloat", 9, 1, 0, 0, "ssconvert", "", kWithoutDecFloat},
    {"Biff3WithoutDecFloat", 10, 1, 0, 0, "ssconvert", "", kWithoutDecFloat},
    {"Biff5WithoutDecFloat", 11, 1, 0, 0, "xlrd", "", kWithoutDecFloat},
    {"DelimitedAnsi", 12, 1, 0, 0, "csv", "cp1252"},
    {"DelimitedOem", 12, 0, 0, 0, "csv", "cp850"},
    {"DelimitedUtf8", 12, 4, 0, 0, "csv", "utf-8"},
    {"DelimitedUtf8Mark", 12, 4, 0, 0x800000, "csv", "utf-8"},
    {"WideDelimited", 18, 1, 0, 0, "csv", "cp1252", kWithoutDecFloat},
    {"Tabrix2Names", 13, 1, 0, 0x2, "ssconvert", ""},
    {"Tabrix2", 13, 1, 0, 0, "ssconvert", ""},
    {"TabAnsi", 14, 1, 0, 0, "tab", "cp1252"},
    {"TabUtf8", 14, 4, 0, 0, "tab", "utf-8"},
    {"TabOem", 14, 0, 0, 0, "tab", "cp850"},
    {"TabUtf8Mark", 14, 4, 0, 0x800000, "tab", "utf-8"},
    {"TabPlainRows", 14, 1, 0, 0, "tab", "cp1252", nullptr, nullptr, nullptr, nullptr, kPlainRows},
    {"Biff8", 16, 1, 0, 0, "xlrd", ""},
    {"Biff8NamesBySsconvert", 16, 1, 0, 0x10, "ssconvert", ""},
    {"Biff8Utf8Mark", 16, 4, 0, 0x800000, "xlrd", ""},
    {"Biff5Utf8Mark", 11, 4, 0, 0x800000, "xlrd", "", kWithoutDecFloat},
    {"Tabrix3", 17, 1, 0, 0, "ssconvert", ""},
    {"Tabrix3Names", 17, 1, 0, 0x800, "ssconvert", ""},
    {"Tabrix3AskedForUtf8", 17, 4, 0, 0, "ssconvert", ""},
    {"Tabrix5Names", 19, 1, 0, 0x200000, "ssconvert", ""},
    {"Tabrix5", 19, 1, 0, 0, "ssconvert", ""},
    {"Biff8DecFloatNumbers", 16, 1, 0, 0, "xlrd", "", u"ID, DF", nullptr, nullptr, nullptr, kFromRow4, true},
    {"Biff5DecFloatNumbers", 11, 1, 0, 0, "xlrd", "", u"ID, DF", nullptr, nullptr, nullptr, kFromRow4, true},
    {"Biff4DecFloatNumbers", 9, 1, 0, 0, "ssconvert", "", u"ID, DF", nullptr, nullptr, nullptr, kFromRow4, true},
    {"Tabrix3DecFloatNumbers", 17, 1, 0, 0, "ssconvert", "", u"ID, DF", nullptr, nullptr, nullptr, kFromRow4, true},
    {"Biff8DecFloatNumbersAllRows", 16, 1, 0, 0, "xlrd", "", u"ID, DF", nullptr,
     "a DECFLOAT column of worksheet numbers whose first cells are empty is not uploaded: the numbers after "
     "them cannot be converted",
     nullptr, "", true},
    {"Utf16Le", 21, 5, 0, 0, "lines", "utf-16-le"},
    {"Utf16LeMark", 21, 5, 0, 0x800000, "lines", "utf-16-le"},
    {"Utf16BeMark", 21, 6, 0, 0x800000, "lines", "utf-16-be"},
    {"Utf16LeLineRows", 21, 5, 0, 0x800000, "lines", "utf-16-le", nullptr, nullptr, nullptr, nullptr, kLineRows},
    {"Utf8AsType21", 21, 4, 0, 0x800000, "lines", "utf-8"},
    {"XmlSpreadsheet", 22, 4, 0, 0, "xml", ""},
    {"XmlSpreadsheetMark", 22, 4, 0, 0x800000, "xml", ""},
    {"XmlSpreadsheetNamesBySsconvert", 22, 4, 0, 0x8000000, "ssconvert:Gnumeric_Excel:excel_xml", ""},
    {"XmlSpreadsheetWithoutFloatExtremes", 22, 4, 0, 0, "xml", "", nullptr, nullptr, nullptr, nullptr,
     "ID NOT IN (1, 2, 5)"},
};
// clang-format on

bool namesRow(const FileCase& c) {
  switch (c.type) {
    case 5:
    case 9:
    case 10:
      return true;
    default:
      return (c.fileOps & ~0x800000u) != 0;
  }
}

// ---------------------------------------------------------------------------------------------------
// What a format cannot carry.

// A cell that differs where the host value is read back from the file (stage 'r'), where the file is
// uploaded again (stage 'u'), or where a file that ssconvert wrote from ours is uploaded (stage 'f').
// `types` lists the PC file types, `options` the code-page options (none: any), `reader` one reader or
// exporter ("": any); `rows` the host rows by ID (none: any); `arrives` is part of what shows. `warning`
// is the message the library reports for it in that stage. An entry with `open` set is a fault not yet
// mended: the case is skipped with its text once everything else has been checked.
struct Loss {
  char stage;
  std::vector<uint32_t> types;
  std::vector<uint32_t> options;
  const char* reader;
  const char* columns;  // names separated by blanks
  std::vector<int> rows;
  const char* arrives;  // none: nothing differs, the library only warns
  const char* reason;
  const char* warning = "";
  const char* open = nullptr;
  bool decFloatNumbers = false;  // only where decimal floats are written as numbers
};

const std::vector<uint32_t> kAny = {};
const std::vector<int> kAnyRow = {};
const std::vector<uint32_t> kLineTypes = {1, 21};
const std::vector<uint32_t> kRecordTypes = {2, 4, 8, 6};
const std::vector<uint32_t> kBiff255 = {9, 10, 11, 15};
const std::vector<uint32_t> kSheetTypes = {9, 10, 11, 15, 16, 13, 17, 19, 22};
const std::vector<uint32_t> kDoubleSheets = {9, 10, 11, 15, 16, 13, 17, 19};
const std::vector<uint32_t> kTabrix = {13, 17, 19};
const std::vector<uint32_t> kOemTypes = {1, 3, 5, 9, 12, 14, 15};
const char* const kDifBySsconvert = "ssconvert:Gnumeric_dif:dif";
const char* const kSsconvert = "ssconvert";
const char* const kTexts = "C VC G VG DL";
const char* const kAfterTexts = "C VC G VG BIN DT TM TS BN VB DL";

// clang-format off
const Loss kLosses[] = {
    // Numbers.
    {'r', kLineTypes, kAny, "", "R D", {1, 2, 5, 7, 8}, "e",
     "a float is text of 12 (REAL) or 16 (DOUBLE) characters: fewer significant digits"},
    {'u', kLineTypes, kAny, "", "R D", {1, 2, 5, 7, 8}, "",
     "a float is text of 12 (REAL) or 16 (DOUBLE) characters: fewer significant digits"},
    {'u', kLineTypes, kAny, "", "D", {2}, nullptr,
     "1.797693135e+308 is beyond a DOUBLE: the largest value is used", "8"},
    {'r', kLineTypes, kAny, "", "SI I BI DEC NUM R D", {3}, "0", "a line of fields has no null: a null number is 0"},
    {'u', kLineTypes, kAny, "", "SI I BI DEC NUM R D", {3}, "0", "a line of fields has no null: a null number is 0"},
    {'u', kLineTypes, kAny, "", kTexts, {3}, "", "a line of fields has no null: a null text is blanks"},
    {'u', kLineTypes, kAny, "", "BIN BN", {3}, "\\0", "a line of fields has no null: a null binary is blanks, read as zero bytes"},
    {'u', kLineTypes, kAny, "", "VB", {3}, "", "a line of fields has no null: a null binary is blanks, read as no bytes"},
    {'r', {3, 5, 14}, kAny, "", "R D", {5}, "0", "floats are fixed-notation text: the smallest normal floats are 0"},
    {'r', {3, 5, 14}, kAny, "", "R D", {7}, "142857", "floats are \"%f\" text: six decimals"},
    {'u', {3, 5, 14}, kAny, "", "R D", {7}, "0.142857", "floats are \"%f\" text: six decimals"},
    {'r', kRecordTypes, kAny, "", "SI I BI DEC NUM R D DF", {3}, "0", "a fixed-length record has no null: a null number is zeros"},
    {'u', kRecordTypes, kAny, "", "SI I BI DEC NUM R D DF", {3}, "0", "a fixed-length record has no null: a null number is zeros"},
    {'u', kRecordTypes, kAny, "", kTexts, {3}, "", "a fixed-length record has no null: a null text is blanks"},
    {'r', kRecordTypes, kAny, "", "BIN BN VB", {3}, "00000000", "a fixed-length record has no null: a null binary is zero bytes"},
    {'u', kRecordTypes, kAny, "", "BIN BN VB", {3}, "\\0", "a fixed-length record has no null: a null binary is zero bytes"},
    {'r', kRecordTypes, kAny, "", "VB", {1, 4, 5, 6, 7, 8, 9, 10}, "40",
     "a varying binary of a fixed-length record is filled to its field's length with host blanks (0x40)"},
    {'r', {6}, kAny, "", "C VC DL", {5}, " 12,50", "untranslated host text is in code page 37, which has no euro sign"},
    {'u', {6}, kAny, "", "C VC DL", {5}, " 12,50", "untranslated host text is in code page 37, which has no euro sign"},
    {'r', {4}, kAny, "", "DEC", {1, 2, 8}, "number", "type 4 holds decimals as BASIC floats: about 16 digits"},
    {'u', {4}, kAny, "", "DEC", {8}, "1234567890123460000.00", "type 4 holds decimals as BASIC floats: about 16 digits"},
    {'u', {4}, kAny, "", "DEC", {1, 2}, nullptr,
     "a BASIC float of 1E29 is beyond DECIMAL(31, 2): the largest value is used", "8"},
    {'u', kDoubleSheets, kAny, "", "DEC", {1, 2, 8}, "9999999999999999", "a worksheet number is a double: 15 to 17 digits"},
    {'u', kDoubleSheets, kAny, "", "DEC", {8}, "1234567890123456768.00", "a worksheet number is a double: 15 to 17 digits"},
    {'u', kDoubleSheets, kAny, "", "BI", {8}, "1234567890123456768", "a worksheet number is a double: 15 to 17 digits"},
    {'u', kDoubleSheets, kAny, "", "BI", {2}, nullptr,
     "9223372036854775807 as a double is beyond a BIGINT: the largest value is used", "8"},
    {'u', {12}, kAny, "", "DF", {5}, "12.5", "number text keeps no trailing zeros, which a DECFLOAT holds"},
    {'r', {5}, kAny, "", "SI I BI DEC NUM R D", {3}, "number 0", "a DIF number has no empty form: a null number is 0"},
    {'r', kDoubleSheets, kAny, "", "DF", {1, 2}, "<empty>",
     "a decimal float written as a number is a double: one beyond its range leaves the cell empty", "", nullptr, true},
    {'u', kDoubleSheets, kAny, "", "DF", {1, 2}, "<null>",
     "a decimal float written as a number is a double: one beyond its range leaves the cell empty", "", nullptr, true},
    {'u', kDoubleSheets, kAny, "", "DF", {5}, "12.5",
     "a decimal float written as a number is a double: it keeps no trailing zeros", "", nullptr, true},
    {'u', kDoubleSheets, kAny, "", "DF", {7}, "0",
     "a decimal float written as a number is a double: 1E-383 is below its range and becomes 0", "", nullptr, true},
    {'u', kDoubleSheets, kAny, "", "DF", {8}, "1234567890123456800000000000000000",
     "a decimal float written as a number is a double: 15 to 17 digits", "", nullptr, true},

    // Texts.
    {'r', kBiff255, kAny, "", "VC VG", {2}, "text abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm",
     "a BIFF3/4/5 label holds 255 bytes: cut", "11"},
    {'u', kBiff255, kAny, "", "VC VG", {2}, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm",
     "a BIFF3/4/5 label holds 255 bytes: cut"},
    {'r', kOemTypes, {0}, "", kTexts, {5}, "?", "code page 850 has no euro sign: it becomes ?"},
    {'u', kOemTypes, {0}, "", kTexts, {5}, "?", "code page 850 has no euro sign: it becomes ?"},
    {'r', {3}, kAny, "", kAfterTexts, {6}, "",
     "comma text does not double the quotes inside a text: a quote ends it"},
    {'u', {3}, kAny, "", "*", {6}, "upload failed", "comma text does not double the quotes inside a text: a quote ends it"},
    {'u', {3, 5, 14}, kAny, "", "D", {1, 2}, "0",
     "a number is read with 65 characters: the fixed-notation text of a DOUBLE extreme is cut, and a cut number is 0",
     "11"},
    {'u', {3, 5, 14}, kAny, "", "R D", {5}, "0", "floats are fixed-notation text: the smallest normal floats are 0"},
    {'u', {5}, kAny, "", "SI I BI DEC NUM R D", {3}, "0", "a DIF number has no empty form: a null number is 0"},
    {'r', kLineTypes, kAny, "", "VB", {1, 4, 5, 6, 7, 8, 9}, "40",
     "a varying binary in a line of fixed fields is filled to its width with the digits 40 (a host blank a byte)"},
    {'r', kLineTypes, kAny, "", kAfterTexts, {10}, "", "a record is a line: a line end inside a value ends it"},
    {'r', kLineTypes, kAny, "", "*", {10}, "extra row", "a record is a line: a line end inside a value ends it"},
    {'u', kLineTypes, kAny, "", "*", {10}, "upload failed", "a record is a line: a line end inside a value ends it"},
    {'r', {14}, kAny, "", kAfterTexts, {9, 10}, "",
     "tab text has no quoting: a tab or a line end inside a value ends it"},
    {'r', {14}, kAny, "", "*", {9, 10}, "extra row",
     "tab text has no quoting: a tab or a line end inside a value ends it"},
    {'u', {14}, kAny, "", "*", {9, 10}, "upload failed", "tab text has no quoting: a tab or a line end inside a value ends it"},
    {'r', {22}, kAny, "xml", "C VC VG", {10}, "\\n",
     "the XML writer escapes no CR, and an XML reader takes CR LF for LF"},
    {'r', {5}, kAny, "", kTexts, {10}, "text \"", "DIF is a format of lines: a line end inside a string ends it"},
    {'u', {5}, kAny, "", "*", {10}, "upload failed", "DIF is a format of lines: a line end inside a string ends it"},

    // Dates and times.
    {'r', kSheetTypes, kAny, "", "DT TM TS", kAnyRow, "text ", "the library writes dates and times to worksheets as labels"},

    // What the outside readers make of it.
    {'r', {5}, kAny, kDifBySsconvert, kTexts, {4, 5}, "", "ssconvert reads DIF text as Latin-1"},
    {'r', {5}, kAny, kDifBySsconvert, kTexts, {7}, "<empty>", "ssconvert takes a DIF string that starts with = for a formula"},
    {'r', {5}, kAny, kDifBySsconvert, "TM", {5, 10}, "number", "ssconvert takes a DIF string such as 06.30.15 for a date"},
    {'r', {5}, kAny, "", "DT TM TS", kAnyRow, "text ", "DIF has no date or time: they are strings"},
    {'r', kTabrix, kAny, kSsconvert, kTexts, {5}, "12,50", "ssconvert reads no euro sign from a worksheet of these types"},
    {'r', kTabrix, kAny, kSsconvert, "G", {5}, "text", "ssconvert reads no euro sign from a worksheet of these types"},

    // HTML pages (stage 'h').
    {'h', {0}, kAny, "", "R D", {1, 2, 5, 7, 8}, "", "a page shows a float as the text of 12 (REAL) or 16 (DOUBLE) characters"},
    {'h', {0}, kAny, "", "SI I BI DEC NUM R D", {3}, "0", "a page shows a null number as 0, as the texts of fields do"},
    {'h', {0}, kAny, "", "VB", {1, 4, 5, 6, 7, 8, 9, 10}, "40",
     "a page shows a varying binary as the hexadecimal text of its field's width, filled with the digits 40"},

    // Files that ssconvert wrote from our BIFF8 workbook.
    {'u', {18}, kAny, "", "*", {0}, "upload failed",
     "type 18 is the code of the upload from an open workbook: a file of it is refused (message 476)"},
    {'f', {16, 15, 12, 14}, kAny, "", "DEC", {1, 2}, "9999999999999999", "a worksheet number is a double: 15 to 17 digits"},
    {'f', {16, 15, 12, 14}, kAny, "", "DEC", {8}, "1234567890123456768.00", "a worksheet number is a double: 15 to 17 digits"},
    {'f', {16, 15, 12, 14}, kAny, "", "BI", {8}, "1234567890123456768", "a worksheet number is a double: 15 to 17 digits"},
    {'f', {16, 15}, kAny, "", "BI", {2}, nullptr,
     "9223372036854775807 as a double is beyond a BIGINT: the largest value is used", "8"},
    {'f', {15}, kAny, "", "VC VG", {2}, "abcdefghijklmnopqrstuvwxyzabcdefghijklm", "a BIFF7 label holds 255 bytes: cut",
     "11"},
    {'f', {22}, kAny, "", "TS", {2, 10}, "000", "an XML Spreadsheet DateTime holds milliseconds"},
    {'f', {12, 14}, kAny, "", "R", kAnyRow, nullptr, "ssconvert writes 15 to 17 digits: a REAL is rounded back", "7"},
    {'f', {5}, kAny, "", "*", {10}, "upload failed", "DIF is a format of lines: a line end inside a string ends it"},
    {'f', {5}, kAny, "", "I BI DEC R D", {1, 2, 5, 7, 8}, "", "ssconvert writes a DIF number with six significant digits", "8"},
    {'f', {5}, kAny, "", kTexts, {4, 5}, "", "ssconvert writes DIF strings in UTF-8, which a file of code page 1252 does not hold"},
    {'f', {14}, kAny, "", "*", {9, 10}, "upload failed", "tab text has no quoting: a tab or a line end inside a value ends it"},

    // XML Spreadsheet uploads.
    {'u', {22}, kAny, "", "C VC VG", {10}, "\\n", "the XML writer escapes no CR, and an XML reader takes CR LF for LF"},
};
// clang-format on

// ---------------------------------------------------------------------------------------------------

std::string escaped(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  std::string word;
  for (char ch : list + " ") {
    if (ch == ' ' || ch == ',') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  return out;
}

// A cell that differs, as read_back.py reports it or as the copy shows it.
struct Mismatch {
  int row;
  std::string column;
  std::string got;
};

std::vector<Mismatch> parseMismatches(const std::string& output) {
  std::vector<Mismatch> out;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) {
      out.push_back({0, "*", line});
      continue;
    }
    out.push_back({std::atoi(line.substr(0, a).c_str()), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

bool listed(const char* words, const std::string& word) {
  return (std::string(" ") + words + " ").find(" " + word + " ") != std::string::npos;
}

// The outside readers that read_back.py uses, as scripts/setup.sh installs them.
bool haveReaders() {
  static const bool present =
      std::system("/usr/bin/python3 -c 'import xlrd, lxml' >/dev/null 2>&1") == 0 && haveProgram("ssconvert");
  return present;
}

template <typename T>
bool within(const std::vector<T>& list, T value) {
  return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

class RoundTripTest : public RecordSetTest {
 protected:
  void SetUp() override {
    // Dates and times of the session in ISO form: the two-digit years of the default lose the century.
    options_.SetDateFormat(u"ISO");
    options_.SetTimeFormat(u"ISO");
    RecordSetTest::SetUp();
    run(std::string("CREATE TABLE LIB/ALLT (") + kColumns + ")");
    for (size_t i = 0; i < kRows.size(); ++i)
      run("INSERT INTO LIB/ALLT VALUES (" + kRows[i] + ", " + kMoreRows[i] + ")");
  }

  // The host rows of the columns as read_back.py takes them: names, kinds, then the rows (binary columns
  // in hexadecimal, as the PC files hold them).
  void writeHost(const std::vector<std::string>& columns, const std::string& where) {
    const std::vector<std::string> names = split(kNames), kinds = split(kKinds);
    std::string select, nameLine, kindLine;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string& name = columns[i];
      select += (i ? ", " : "") + (listed(kBinaryColumns, name) ? "HEX(" + name + ")" : name);
      nameLine += (i ? "\t" : "") + name;
      kindLine += (i ? "\t" : "") + kinds[std::find(names.begin(), names.end(), name) - names.begin()];
    }
    std::string tsv = nameLine + "\n" + kindLine + "\n";
    for (const auto& row :
         rows("SELECT " + select + " FROM LIB/ALLT" + whereClause(where) + " ORDER BY ID")) {
      for (size_t i = 0; i < row.size(); ++i)
        tsv += (i ? "\t" : "") + (row[i] == "<null>" ? "\\N" : escaped(row[i]));
      tsv += "\n";
    }
    pcDir_.write("host.tsv", tsv);
    presentColumns_ = std::set<std::string>(columns.begin(), columns.end());
    presentColumns_.insert("*");
    presentRows_.clear();
    for (const auto& row : rows("SELECT ID FROM LIB/ALLT" + whereClause(where)))
      presentRows_.insert(std::atoi(row[0].c_str()));
  }

  static std::string whereClause(const std::string& where) { return where.empty() ? "" : " WHERE " + where; }

  uint32_t download(const FileCase& c, const std::string& pcFile, const char16_t* columns,
                    const char16_t* table = u"LIB/ALLT") {
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    request_.sql.HostFile = table;
    request_.sql.Select = columns;
    request_.sql.Where = fromUtf8(c.where);
    request_.sql.OrderBy = u"ID";
    request_.SaveFDF = 1;
    request_.FDFFormat = 0;
    request_.FDFFile = fromUtf8(pcDir_.file(pcFile + ".fdf"));
    request_.PCFile = fromUtf8(pcDir_.file(pcFile));
    request_.CrtOpt = 1;
    request_.PCFileType = c.type;
    request_.ConvType = c.option;
    request_.OtherCCSID = c.ccsid;
    request_.FileOps = c.fileOps;
    request_.properties.ShowWarnings = kAllDataWarnings;
    request_.properties.StoreDecFAsChar = c.decFloatNumbers ? 0 : 1;
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    reporter.SetWarningOption(kAllDataWarnings);
    LuTfTransferStatus status{};
    return luTfReceiveToDisk(&reporter, &request_, &status, nullptr);
  }
  uint32_t upload(uint32_t type, uint32_t option, uint16_t ccsid, const std::string& pcFile,
                  const std::string& table) {
    run("CREATE TABLE LIB/" + table + " LIKE LIB/ALLT");
    LuTfSendRequest send;
    send.SetDefaults();
    send.session = &session_;
    send.HostName = kSystem;
    send.CrtOpt = 3;
    send.PCFile = fromUtf8(pcDir_.file(pcFile));
    send.FDFFile = fromUtf8(pcDir_.file(pcFile + ".fdf"));
    send.HostFile = fromUtf8("LIB/" + table);
    send.PCFileType = type;
    send.ConvType = option;
    send.OtherCCSID = ccsid;
    send.properties.ShowWarnings = kAllDataWarnings;
    send.properties.ConvertTabs =
        1;  // tabs in a text stay tabs (the readers expand them to tab stops otherwise)
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    reporter.SetWarningOption(kAllDataWarnings);
    LuTfTransferStatus status{};
    status.success = 1;
    return luTfStartSend(&reporter, &send, &status, nullptr);
  }
  std::string readBack(const FileCase& c, const std::string& pcFile) {
    return commandOutput(std::string("/usr/bin/python3 ") + HCY_ROUNDTRIP_READER + " " + c.reader + " '" +
                         pcDir_.file(pcFile) + "' '" + pcDir_.file("host.tsv") + "' --fdf '" +
                         pcDir_.file(pcFile + ".fdf") + "' --names " + (namesRow(c) ? "1" : "0") +
                         (*c.encoding ? std::string(" --encoding ") + c.encoding : "") + " 2>&1");
  }
  std::set<std::string> reportedIds() {
    std::set<std::string> ids;
    for (const std::string& m : reported()) ids.insert(m.substr(0, m.find(':')));
    return ids;
  }
  // The cells of the copy that differ from the source, rows matched by ID.
  std::vector<Mismatch> compareCopy(const std::string& table, const std::vector<std::string>& columns,
                                    const std::string& where) {
    std::string select;
    for (size_t i = 0; i < columns.size(); ++i) select += (i ? ", " : "") + columns[i];
    const auto want = rows("SELECT " + select + " FROM LIB/ALLT" + whereClause(where) + " ORDER BY ID");
    std::map<std::string, std::vector<std::string>> got;
    for (auto& row : rows("SELECT " + select + " FROM LIB/" + table + " ORDER BY ID")) got[row[0]] = row;
    std::vector<Mismatch> out;
    for (const auto& row : want) {
      const int id = std::atoi(row[0].c_str());
      auto it = got.find(row[0]);
      if (it == got.end()) {
        out.push_back({id, "*", "row missing"});
        continue;
      }
      for (size_t k = 1; k < row.size(); ++k)
        if (it->second[k] != row[k]) out.push_back({id, columns[k], escaped(it->second[k])});
      got.erase(it);
    }
    for (const auto& [id, row] : got) out.push_back({std::atoi(id.c_str()), "*", "extra row " + escaped(id)});
    return out;
  }

  // Every mismatch must be a listed loss and every listed loss must show; the messages reported must
  // be the warnings of the losses that showed. Returns the open faults met.
  // A loss applies when its rows and columns were transferred; an extra row that a reader shows, or a
  // failed upload, is matched by the rows that cause it, whatever its place.
  std::set<std::string> account(char stage, uint32_t type, uint32_t option, const std::string& reader,
                                const std::vector<Mismatch>& found, const std::set<std::string>& messages,
                                bool complete = true) {
    std::set<std::string> open, warnings;
    std::vector<bool> seen(std::size(kLosses), false);
    const auto present = [&](const Loss& l) {
      bool column = false;
      for (const std::string& name : split(l.columns)) column = column || presentColumns_.count(name);
      if (!column || l.rows.empty()) return column;
      for (int r : l.rows)
        if (r == 0 || presentRows_.count(r)) return true;
      return false;
    };
    const auto applies = [&](const Loss& l) {
      return l.stage == stage && (!l.decFloatNumbers || decFloatNumbers_) && within(l.types, type) && within(l.options, option) &&
             (!*l.reader || reader == l.reader) && present(l);
    };
    for (const Mismatch& m : found) {
      bool explained = false;
      for (size_t i = 0; i < std::size(kLosses); ++i) {
        const Loss& l = kLosses[i];
        const bool ofTheFile =
            m.column == "*" && (m.got.rfind("extra row", 0) == 0 || m.got.rfind("upload failed", 0) == 0);
        if (!applies(l) || !l.arrives || !listed(l.columns, m.column) ||
            !(ofTheFile || within(l.rows, m.row)))
          continue;
        if (m.got.find(l.arrives) == std::string::npos) continue;
        explained = seen[i] = true;
        if (l.open) open.insert(l.open);
        if (*l.warning) warnings.insert(l.warning);
      }
      EXPECT_TRUE(explained) << "stage " << stage << ": row " << m.row << ", column " << m.column << ": "
                             << m.got;
    }
    for (size_t i = 0; i < std::size(kLosses); ++i) {
      if (applies(kLosses[i]) && !kLosses[i].arrives && complete) {
        warnings.insert(kLosses[i].warning);
        if (kLosses[i].open) open.insert(kLosses[i].open);
      } else if (applies(kLosses[i]) && !seen[i] && complete) {
        ADD_FAILURE() << "listed as lost but arrived (" << kLosses[i].reason
                      << (kLosses[i].open ? kLosses[i].open : "") << "): take it out, stage " << stage
                      << ", columns " << kLosses[i].columns;
      }
    }
    if (complete) {
      EXPECT_EQ(messages, warnings) << "stage " << stage << ": " << ::testing::PrintToString(reported());
    }
    return open;
  }

  TempFolder pcDir_;
  bool decFloatNumbers_ = false;  // of the case being checked
  std::set<int> presentRows_;
  std::set<std::string> presentColumns_;
};

class RoundTripCase : public RoundTripTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RoundTripCase, DownloadReadBackUpload) {
  const FileCase& c = GetParam();
  if (!haveReaders()) GTEST_SKIP() << "python3-xlrd, python3-lxml or ssconvert is missing (scripts/setup.sh)";
  const char16_t* columns = columnsOf(c);
  const std::vector<std::string> names = split(columns == std::u16string(u"*") ? kNames : toUtf8(columns));
  writeHost(names, c.where);
  decFloatNumbers_ = c.decFloatNumbers;

  const uint32_t down = download(c, "file", columns);
  if (c.openDownload) {
    ASSERT_NE(down, 1u) << "mended? " << c.openDownload;
    GTEST_SKIP() << "open fault: " << c.openDownload;
  }
  ASSERT_EQ(down, 1u) << ::testing::PrintToString(reported());
  const std::set<std::string> downloadMessages = reportedIds();
  const std::vector<Mismatch> read = parseMismatches(readBack(c, "file"));
  std::set<std::string> open;
  if (c.openRead && !read.empty()) {
    open.insert(c.openRead);
  } else {
    open = account('r', c.type, c.option, c.reader, read, downloadMessages);
  }

  const uint32_t up = upload(c.type, c.option, c.ccsid, "file", "BACK");
  if (up != 1 && c.openUpload) {
    open.insert(std::string(c.openUpload) + " " + ::testing::PrintToString(reported()));
  } else if (up != 1) {
    // Only a listed loss may make the upload fail.
    const std::vector<Mismatch> failed = {{0, "*", "upload failed: " + ::testing::PrintToString(reported())}};
    const std::set<std::string> more = account('u', c.type, c.option, c.reader, failed, {}, false);
    open.insert(more.begin(), more.end());
  } else {
    const std::set<std::string> more =
        account('u', c.type, c.option, c.reader, compareCopy("BACK", names, c.where), reportedIds());
    open.insert(more.begin(), more.end());
  }
  if (!open.empty()) GTEST_SKIP() << "open fault(s): " << ::testing::PrintToString(open);
}

INSTANTIATE_TEST_SUITE_P(EveryType, RoundTripCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------------------------------
// Files another program wrote: ssconvert turns our BIFF8 workbook into each format (it writes no XML
// Spreadsheet: lxml writes that one from the host rows), and the upload takes it with the description
// that a download into that type writes.

struct ForeignCase {
  const char* name;
  const char* exporter;    // ssconvert's export type
  const char* options;     // its export options
  uint32_t type;           // the PC file type uploaded
  uint32_t option;         // ConvType of the upload
  const char* where = "";  // the rows of our workbook
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const ForeignCase kForeign[] = {
    {"Biff8", "Gnumeric_Excel:excel_biff8", "", 16, 1},
    {"XmlSpreadsheetByLxml", "lxml", "", 22, 4},
    {"Biff7", "Gnumeric_Excel:excel_biff7", "", 15, 1},
    {"Dif", "Gnumeric_dif:dif", "", 5, 1},
    {"DifPlainRows", "Gnumeric_dif:dif", "", 5, 1, kPlainRows},
    {"Csv", "Gnumeric_stf:stf_csv", "", 12, 4},
    {"TabText", "Gnumeric_stf:stf_assistant", "separator='\t' format=raw quoting-mode=never eol=windows", 14, 4},
    {"TabTextPlainRows", "Gnumeric_stf:stf_assistant", "separator='\t' format=raw quoting-mode=never eol=windows", 14,
     4, kPlainRows},
};
// clang-format on

class ForeignFileCase : public RoundTripTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignFileCase, UploadOfAFileSsconvertWrote) {
  const ForeignCase& c = GetParam();
  if (!haveReaders()) GTEST_SKIP() << "python3-xlrd, python3-lxml or ssconvert is missing (scripts/setup.sh)";
  const std::vector<std::string> names = split(kNames);
  writeHost(names, c.where);
  FileCase ours{"ours", 16, 1, 0, 0, "", ""};
  ours.where = c.where;
  ASSERT_EQ(download(ours, "ours.xls", u"*"), 1u) << ::testing::PrintToString(reported());
  // The description of the target type, as a download into that type writes it.
  FileCase target{"target", c.type, c.option, 0, 0, "", ""};
  target.where = c.where;
  ASSERT_EQ(download(target, "theirs", u"*"), 1u) << ::testing::PrintToString(reported());
  pcDir_.remove("theirs");
  const std::string said =
      c.exporter == std::string("lxml")
          ? commandOutput(std::string("/usr/bin/python3 ") + HCY_ROUNDTRIP_WRITER + " '" +
                          pcDir_.file("host.tsv") + "' '" + pcDir_.file("theirs") + "' 2>&1")
          : commandOutput(std::string("ssconvert -T ") + c.exporter +
                          (*c.options ? std::string(" -O \"") + c.options + "\"" : "") + " '" +
                          pcDir_.file("ours.xls") + "' '" + pcDir_.file("theirs") + "' 2>&1");
  ASSERT_FALSE(pcDir_.read("theirs").empty()) << "no file written: " << said;

  std::set<std::string> open;
  if (upload(c.type, c.option, 0, "theirs", "BACK") != 1) {
    const std::vector<Mismatch> failed = {{0, "*", "upload failed: " + ::testing::PrintToString(reported())}};
    open = account('f', c.type, c.option, c.exporter, failed, {}, false);
  } else {
    open = account('f', c.type, c.option, c.exporter, compareCopy("BACK", names, c.where), reportedIds());
  }
  if (!open.empty()) GTEST_SKIP() << "open fault(s): " << ::testing::PrintToString(open);
}

INSTANTIATE_TEST_SUITE_P(BySsconvert, ForeignFileCase, ::testing::ValuesIn(kForeign),
                         [](const ::testing::TestParamInfo<ForeignCase>& i) {
                           return std::string(i.param.name);
                         });

// An HTML page of the table, read by lxml: pages are only written, so this is the read-back alone.
TEST_F(RoundTripTest, HtmlPageReadBack) {
  if (!haveReaders()) GTEST_SKIP() << "python3-xlrd, python3-lxml or ssconvert is missing (scripts/setup.sh)";
  writeHost(split(kNames), "");
  request_.session = &session_;
  request_.OutputDevice = kRcsPcFile;
  request_.sql.HostFile = u"LIB/ALLT";
  request_.sql.OrderBy = u"ID";
  request_.PCFile = fromUtf8(pcDir_.file("page.htm"));
  request_.html.ConvInd = 2;  // UTF-8
  request_.properties.ShowWarnings = kAllDataWarnings;
  handle_ = newHandle();
  LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
  reporter.SetWarningOption(kAllDataWarnings);
  LuTfTransferStatus status{};
  status.success = 1;
  ASSERT_EQ(luTfStartReceiveToHTML(&reporter, &request_, &status, nullptr), 1u)
      << ::testing::PrintToString(reported());
  const std::set<std::string> messages = reportedIds();
  const FileCase page{"page", 0, 4, 0, 0, "html", "utf-8"};
  const std::set<std::string> open =
      account('h', 0, 4, "html", parseMismatches(readBack(page, "page.htm")), messages);
  if (!open.empty()) GTEST_SKIP() << "open fault(s): " << ::testing::PrintToString(open);
}

// The codes without a format of their own: 7 and 20 make an empty file, 23 makes none.
TEST_F(RoundTripTest, TypesWithoutAFormatHoldNothing) {
  for (const uint32_t type : {7u, 20u, 23u}) {
    SCOPED_TRACE(type);
    const FileCase c{"none", type, 1, 0, 0, "", ""};
    pcDir_.remove("none");
    ASSERT_EQ(download(c, "none", kWithoutDecFloat), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(std::ifstream(pcDir_.file("none")).good(), type != 23);
    EXPECT_EQ(pcDir_.read("none"), "");
  }
}

// Large objects are refused for every PC file type: the message names the column.
TEST_F(RoundTripTest, LargeObjectsAreRefused) {
  run("CREATE TABLE LIB/LOBS (ID INTEGER NOT NULL, B BLOB(100), C CLOB(100), D DBCLOB(100))");
  run("INSERT INTO LIB/LOBS VALUES (1, NULL, NULL, NULL)");
  const std::pair<const char16_t*, const char*> columns[] = {{u"ID, B", "2"}, {u"ID, C", "2"}, {u"ID, D, C", "2"}};
  for (const uint32_t type : {1u, 6u, 12u, 16u, 22u}) {
    for (const auto& [select, column] : columns) {
      SCOPED_TRACE(std::to_string(type) + " " + toUtf8(select));
      FileCase c{"lob", type, type == 22 ? 4u : 1u, 0, 0, "", ""};
      EXPECT_EQ(download(c, "lob", select, u"LIB/LOBS"), 0u);
      EXPECT_EQ(reported(), std::vector<std::string>{std::string("The value in row 1, column ") + column +
                                                     " is not valid for its field type."});
    }
  }
}

// The columns a type cannot hold are refused whole, with the message that names them.
TEST_F(RoundTripTest, TypesRefuseTheColumnsTheyCannotHold) {
  // The wide delimited writer has no form for a decimal float of the wide types.
  const FileCase wide{"wide", 18, 1, 0, 0, "", ""};
  EXPECT_EQ(download(wide, "refused", u"*"), 0u);
  EXPECT_EQ(reported(), std::vector<std::string>{"12:The file type cannot hold a field of this type."});
  for (const FileCase& c : kCases) {
    if (!refusesDecFloat(c.type)) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(download(c, "refused", u"*"), 0u);
    EXPECT_EQ(reported(),
              std::vector<std::string>{
                  "84:Decimal floating-point columns cannot be downloaded to this PC file type."});
    if (!refusesBinaryNumbers(c.type)) continue;
    EXPECT_EQ(download(c, "refused", kWithoutDecFloat), 0u);
    EXPECT_EQ(reported(), std::vector<std::string>{"475:An 8-byte integer or a floating-point field cannot "
                                                   "be written to this fixed-length PC file type."});
  }
}

}  // namespace
}  // namespace hcy::test
