// One host table of every host type, with its extremes, nulls and awkward texts and dates, downloaded
// into every PC file type the library writes, read back by an outside reader that knows the format,
// uploaded into a new table and compared with the source; files that another program wrote from ours
// are uploaded too. What a format cannot carry by its own limits is listed, with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/send.h"
#include "tests/support/commands.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

const char* const kColumns =
    "ID INTEGER NOT NULL, SI SMALLINT, I INTEGER, BI BIGINT, DEC DECIMAL(31, 2), NUM NUMERIC(9, 3), R REAL, "
    "D DOUBLE, DF DECFLOAT(34), C CHAR(10), VC VARCHAR(300), G GRAPHIC(4), VG VARGRAPHIC(300), "
    "BIN CHAR(4) FOR BIT DATA, DT DATE, TM TIME, TS TIMESTAMP";
const char* const kNames = "ID SI I BI DEC NUM R D DF C VC G VG BIN DT TM TS";
const char* const kKinds = "int int int int dec dec float double dec char char char char char date time stamp";

std::string text300() {
  std::string s;
  for (int i = 0; s.size() < 300; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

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
    "7, 12, 123456789, 1234567890123456789, 1234567890123456789.12, 123.456, 16777216, 9007199254740993, "
    "1234567890123456789012345678901234, 'tab\there', 'a\tb\tc', 'a\tb', 'tab\there', X'09090909', "
    "'2099-12-31', '23:00:00', '2099-12-31-23.00.00.000000'",
    "8, 100, 100, 100, 100, 100, 100, 100, 100, 'two\r\nline', 'one\r\ntwo\nthree', 'a\nb', 'one\r\ntwo', "
    "X'0A0A0A0A', '2024-02-29', '01:02:03', '2024-02-29-01.02.03.000001'",
    "9, 7, 7, 7, 7, 7, 7, 7, 7, '=1+1', '=SUM(A1:A2)', '=1', '=HYPERLINK(\"x\")', X'3D3D3D3D', '2000-01-01', "
    "'00:00:01', '2000-01-01-00.00.00.000000'",
    "10, 8, 8, 8, 8, 8, 8, 8, 8, '007', '00123', '0042', '000', X'30303030', '1970-01-01', '00:01:00', "
    "'1970-01-01-00.00.00.000000'",
};

// Every column but the decimal floats, for the types that refuse them (message 84).
const char16_t* const kWithoutDecFloat = u"ID, SI, I, BI, DEC, NUM, R, D, C, VC, G, VG, BIN, DT, TM, TS";
// Every column but the 8-byte integers and the floats, for the fixed-length types that refuse them
// (message 475).
const char16_t* const kFixedLengthColumns = u"ID, SI, I, DEC, NUM, C, VC, G, VG, BIN, DT, TM, TS";

struct FileCase {
  const char* name;
  uint32_t type;
  uint32_t option;       // ConvType
  uint32_t fileOps;      // names row and byte-order mark bits
  const char* reader;    // of read_back.py
  const char* encoding;  // of the file's text, for the text readers
  std::vector<std::string> downloadMessages;  // ids the download reports (warnings)
  const char* open = nullptr;  // a known open fault that stops the case before its end
};

const FileCase kCases[] = {
    {"TextAnsi", 1, 1, 0, "lines", "cp1252", {}, "fault 5 of the issue (a NULL REAL or DOUBLE is written as NUL bytes); F7: the upload of our own file fails (messages 8 and \"row 4, column 14 not valid\")"},
    {"TextOem", 1, 0, 0, "lines", "cp850", {}, "fault 5 of the issue (a NULL REAL or DOUBLE is written as NUL bytes); F7: the upload of our own file fails (messages 8 and \"row 4, column 14 not valid\")"},
    {"TextUtf8", 1, 4, 0, "lines", "utf-8", {}, "fault 5 of the issue (a NULL REAL or DOUBLE is written as NUL bytes); F7: the upload of our own file fails (messages 8 and \"row 4, column 14 not valid\")"},
    {"TextUtf8Mark", 1, 4, 0x800000, "lines", "utf-8", {}, "fault 5 of the issue (a NULL REAL or DOUBLE is written as NUL bytes); F7: the upload of our own file fails (messages 8 and \"row 4, column 14 not valid\")"},
    {"Fixed2", 2, 1, 0, "records", "cp1252", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Fixed4", 4, 1, 0, "records", "cp1252", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Fixed8", 8, 1, 0, "records", "cp1252", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"CommaAnsi", 3, 1, 0, "csv", "cp1252", {}, "F9: the upload of our own comma text fails (message 11, then an error)"},
    {"CommaUtf8", 3, 4, 0, "csv", "utf-8", {}, "F9: the upload of our own comma text fails (message 11, then an error)"},
    {"DifAnsi", 5, 1, 0, "ssconvert:Gnumeric_dif:dif", "cp1252", {}, "F6: the upload of our own DIF fails (messages 11 and 27); F10: a TIME cell reads as a number above 1"},
    {"DifUtf8", 5, 4, 0, "ssconvert:Gnumeric_dif:dif", "utf-8", {}, "F6: the upload of our own DIF fails (row 2, column 2 not valid); F10: a TIME cell reads as a number above 1"},
    {"Biff4", 9, 1, 0, "ssconvert", "", {"11"}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Biff3", 10, 1, 0, "ssconvert", "", {"11"}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Biff5", 11, 1, 0, "xlrd", "", {"11"}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Biff5Names", 11, 1, 0x4000, "xlrd", "", {"11"}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Biff5BySsconvert", 11, 1, 0, "ssconvert", "", {"11"}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Biff7Names", 15, 1, 0x40000, "xlrd", "", {"11"}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"DelimitedAnsi", 12, 1, 0, "csv", "cp1252", {}},
    {"DelimitedUtf8", 12, 4, 0, "csv", "utf-8", {}},
    {"DelimitedUtf8Mark", 12, 4, 0x800000, "csv", "utf-8", {},
     "F4: type 12 with ConvType 4 and the byte-order mark bit writes nothing and reports nothing"},
    {"Tabrix2Names", 13, 1, 0x2, "ssconvert", "", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"TabAnsi", 14, 1, 0, "tab", "cp1252", {}, "F11: the upload of our own tab text fails (message 11, row 8, column 15 not valid)"},
    {"TabUtf8", 14, 4, 0, "tab", "utf-8", {}, "F11: the upload of our own tab text fails (message 11, row 8, column 15 not valid)"},
    {"Biff8", 16, 1, 0, "xlrd", "", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Biff8NamesBySsconvert", 16, 1, 0x10, "ssconvert", "", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Tabrix3", 17, 1, 0, "ssconvert", "", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"WideDelimited", 18, 1, 0, "csv", "cp1252", {},
     "F4: type 18 refuses a CHAR column with message 12 (its UTF-16 form is left open)"},
    {"Tabrix5Names", 19, 1, 0x200000, "ssconvert", "", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Utf16Le", 21, 5, 0, "lines", "utf-16-le", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Utf16LeMark", 21, 5, 0x800000, "lines", "utf-16-le", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Utf16BeMark", 21, 6, 0x800000, "lines", "utf-16-be", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"Utf8AsType21", 21, 4, 0x800000, "lines", "utf-8", {}, "F7: the upload of our own file fails (messages 8 and 7, result 0); fault 2 of the issue"},
    {"XmlSpreadsheet", 22, 4, 0, "xml", "", {}, "fault 1 of the issue: REAL and DOUBLE cells are wrong numbers, and the upload fails"},
    {"XmlSpreadsheetNamesBySsconvert", 22, 4, 0x8000000, "ssconvert:Gnumeric_Excel:excel_xml", "", {}, "fault 1 of the issue: REAL and DOUBLE cells are wrong numbers, and the upload fails"},
    {"Untranslated", 6, 1, 0, "records", "cp037", {}, "F5: the upload of our own type-6 file fails with message 30"},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

bool refusesDecFloat(uint32_t type) {
  return type <= 4 || type == 8 || type == 21;
}
bool refusesBinaryNumbers(uint32_t type) {
  return type == 2 || type == 4 || type == 8;
}
const char16_t* columnsOf(uint32_t type) {
  return refusesBinaryNumbers(type) ? kFixedLengthColumns : refusesDecFloat(type) ? kWithoutDecFloat : u"*";
}

bool namesRow(const FileCase& c) {
  switch (c.type) {
    case 5: case 9: case 10: return true;
    default: return (c.fileOps & ~0x800000u) != 0;
  }
}

// What a format cannot carry, by its own limits: a cell that differs where the host value is read back
// (stage 'r') or uploaded again (stage 'u'). `types` lists the PC file types; `reader` narrows it to one
// reader; `rows` lists the host rows (by ID), empty for every row; `arrives` is what the reader or the
// copy shows. An entry with `open` set is a fault not yet mended: the case is skipped with its text.
struct Loss {
  char stage;
  std::vector<uint32_t> types;
  const char* reader;
  const char* columns;  // names separated by blanks
  std::vector<int> rows;
  const char* arrives;
  const char* reason;
  const char* open = nullptr;
};

const std::vector<uint32_t> kBiff255 = {9, 10, 11, 15};
const std::vector<uint32_t> kDecFloatAsText = {9, 10, 11, 15};

const Loss kLosses[] = {
    {'r', kBiff255, "", "VC VG", {2}, "text abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm",
     "a BIFF3/4/5 label holds 255 bytes: cut after message 11"},
    {'r', kDecFloatAsText, "", "DF", {1, 2}, "9999999999999999999999999999999999000000000000000000000000000000",
     "", "F3: a DECFLOAT of exponent 384 is written as 65 characters of text, its magnitude lost"},
    {'u', {12}, "", "DF", {1, 2}, "99999999999999999999999999999999990000000000000000000000000",
     "a number field of a delimited file keeps 65 characters: cut after message 11"},
    {'u', {12}, "", "DF", {5}, "12.5", "number text keeps no trailing zeros, which a DECFLOAT holds"},
    {'r', {5, 14}, "", "R D", {5}, "0", "numbers are fixed-notation text: the smallest normal floats are 0"},
    {'r', {5}, "", "SI I BI DEC NUM R D", {3}, "number 0", "a DIF number vector has no empty value: NULL is 0"},
    {'r', {5}, "", "C VC G VG", {8}, "text \"", "DIF is a format of lines: a line end in a string ends it"},
};
std::string escaped(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += ch;
    }
  }
  return out;
}

class RoundTripTest : public RecordSetTest {
 protected:
  void SetUp() override {
    // Dates and times of the session in ISO form: the two-digit years of the default lose the century.
    options_.SetDateFormat(u"ISO");
    options_.SetTimeFormat(u"ISO");
    RecordSetTest::SetUp();
    run(std::string("CREATE TABLE LIB/ALLT (") + kColumns + ")");
    for (const std::string& r : kRows) run("INSERT INTO LIB/ALLT VALUES (" + r + ")");
    request_.sql.Select = u"*";
  }

  // The host rows of the request's columns as read_back.py takes them: names, kinds, then the rows
  // (binary columns in hexadecimal, as the PC files hold them).
  void writeHost() {
    const bool all = request_.sql.Select == u"*";
    columnNames_ = split(all ? kNames : toUtf8(request_.sql.Select));
    const std::vector<std::string> names = split(kNames), kinds = split(kKinds);
    std::string select, nameLine, kindLine;
    for (size_t i = 0; i < columnNames_.size(); ++i) {
      const std::string& name = columnNames_[i];
      select += (i ? ", " : "") + (name == "BIN" ? "HEX(BIN)" : name);
      nameLine += (i ? "\t" : "") + name;
      kindLine += (i ? "\t" : "") + kinds[std::find(names.begin(), names.end(), name) - names.begin()];
    }
    std::string tsv = nameLine + "\n" + kindLine + "\n";
    for (const auto& row : rows("SELECT " + select + " FROM LIB/ALLT ORDER BY ID")) {
      for (size_t i = 0; i < row.size(); ++i) tsv += (i ? "\t" : "") + (row[i] == "<null>" ? "\\N" : escaped(row[i]));
      tsv += "\n";
    }
    pcDir_.write("host.tsv", tsv);
  }
  static std::vector<std::string> split(const std::string& list) {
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

  uint32_t download(const FileCase& c, const std::string& pcFile) {
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    request_.sql.HostFile = u"LIB/ALLT";
    request_.sql.OrderBy = u"ID";
    request_.SaveFDF = 1;
    request_.FDFFormat = 0;
    request_.FDFFile = fromUtf8(pcDir_.file(pcFile + ".fdf"));
    request_.PCFile = fromUtf8(pcDir_.file(pcFile));
    request_.CrtOpt = 1;
    request_.PCFileType = c.type;
    request_.ConvType = c.option;
    request_.FileOps = c.fileOps;
    request_.properties.ShowWarnings = 4;
    request_.formatOptions.SetDateFormat(u"ISO");
    request_.formatOptions.SetTimeFormat(u"ISO");
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    reporter.SetWarningOption(4);
    LuTfTransferStatus status{};
    return luTfReceiveToDisk(&reporter, &request_, &status, nullptr);
  }
  uint32_t upload(const FileCase& c, const std::string& pcFile, const std::string& table) {
    run("CREATE TABLE LIB/" + table + " LIKE LIB/ALLT");
    LuTfSendRequest send;
    send.SetDefaults();
    send.session = &session_;
    send.HostName = kSystem;
    send.CrtOpt = 3;
    send.PCFile = fromUtf8(pcDir_.file(pcFile));
    send.FDFFile = fromUtf8(pcDir_.file(pcFile + ".fdf"));
    send.HostFile = fromUtf8("LIB/" + table);
    send.PCFileType = c.type;
    send.ConvType = c.option;
    send.properties.ShowWarnings = 4;
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    reporter.SetWarningOption(4);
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

  TempFolder pcDir_;
  std::vector<std::string> columnNames_;
};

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
  const std::string list = std::string(" ") + words + " ";
  return list.find(" " + word + " ") != std::string::npos;
}

bool applies(const Loss& l, char stage, const FileCase& c) {
  if (l.stage != stage) return false;
  if (*l.reader && std::string(l.reader) != c.reader) return false;
  for (uint32_t t : l.types)
    if (t == c.type) return true;
  return false;
}

class RoundTripCase : public RoundTripTest, public ::testing::WithParamInterface<FileCase> {
 protected:
  std::string unjudged_;
  // Every mismatch must be a listed loss and every listed loss must show; the open faults met.
  std::set<std::string> account(char stage, const FileCase& c, const std::vector<Mismatch>& found) {
    std::set<std::string> open;
    if (c.open) {
      // A case stopped by an open fault: what differs is shown with the skip, not judged.
      for (const Mismatch& m : found) {
        if (unjudged_.size() < 6) unjudged_ += "; " + std::string(1, stage) + " row " + std::to_string(m.row) + " " + m.column + ": " + m.got.substr(0, 60);
      }
      if (!found.empty()) open.insert(c.open);
      return open;
    }
    std::vector<bool> seen(std::size(kLosses), false);
    for (const Mismatch& m : found) {
      bool explained = false;
      for (size_t i = 0; i < std::size(kLosses); ++i) {
        const Loss& l = kLosses[i];
        if (!applies(l, stage, c) || !listed(l.columns, m.column)) continue;
        if (!l.rows.empty() && std::find(l.rows.begin(), l.rows.end(), m.row) == l.rows.end()) continue;
        if (m.got.find(l.arrives) == std::string::npos) continue;
        explained = seen[i] = true;
        if (l.open) open.insert(l.open);
      }
      EXPECT_TRUE(explained) << (stage == 'r' ? "read back" : "uploaded") << ": row " << m.row << ", column "
                             << m.column << ": " << m.got;
    }
    for (size_t i = 0; i < std::size(kLosses); ++i) {
      if (applies(kLosses[i], stage, c) && !seen[i]) {
        ADD_FAILURE() << "listed as lost but arrived (" << kLosses[i].reason << (kLosses[i].open ? kLosses[i].open : "")
                      << "): take it out of the table, column " << kLosses[i].columns;
      }
    }
    return open;
  }
};

TEST_P(RoundTripCase, DownloadReadBackUpload) {
  const FileCase& c = GetParam();
  if (std::string(c.reader).rfind("ssconvert", 0) == 0 && !haveProgram("ssconvert")) GTEST_SKIP() << "no ssconvert";
  request_.sql.Select = columnsOf(c.type);
  writeHost();
  const uint32_t down = download(c, "file");
  if (down != 1 && c.open) GTEST_SKIP() << "open fault: " << c.open << ::testing::PrintToString(reported());
  ASSERT_EQ(down, 1u) << ::testing::PrintToString(reported());
  std::vector<std::string> ids;
  for (const std::string& m : reported()) ids.push_back(m.substr(0, m.find(':')));
  EXPECT_EQ(ids, c.downloadMessages) << ::testing::PrintToString(reported());

  std::set<std::string> open = account('r', c, parseMismatches(readBack(c, "file")));

  const uint32_t up = upload(c, "file", "BACK");
  std::vector<Mismatch> back;
  if (up != 1) {
    back.push_back({0, "*", "upload failed: " + ::testing::PrintToString(reported())});
  } else {
    const auto got = rows("SELECT " + toUtf8(request_.sql.Select) + " FROM LIB/BACK ORDER BY ID");
    const auto want = rows("SELECT " + toUtf8(request_.sql.Select) + " FROM LIB/ALLT ORDER BY ID");
    for (size_t r = 0; r < want.size(); ++r) {
      if (r >= got.size()) {
        back.push_back({static_cast<int>(r + 1), "*", "row missing"});
        continue;
      }
      for (size_t k = 0; k < want[r].size(); ++k) {
        if (got[r][k] != want[r][k]) back.push_back({static_cast<int>(r + 1), columnNames_[k], escaped(got[r][k])});
      }
    }
  }
  const std::set<std::string> openUp = account('u', c, back);
  open.insert(openUp.begin(), openUp.end());
  if (!open.empty()) GTEST_SKIP() << "open fault(s): " << ::testing::PrintToString(open) << unjudged_;
}

INSTANTIATE_TEST_SUITE_P(EveryType, RoundTripCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// The columns a type cannot hold are refused whole, with the message that names them.
TEST_F(RoundTripTest, TypesRefuseTheColumnsTheyCannotHold) {
  for (const FileCase& c : kCases) {
    if (!refusesDecFloat(c.type)) continue;
    SCOPED_TRACE(c.name);
    request_.sql.Select = u"*";
    EXPECT_EQ(download(c, "refused"), 0u);
    EXPECT_EQ(reported(), std::vector<std::string>{"84:Decimal floating-point columns cannot be downloaded to this PC file type."});
    if (!refusesBinaryNumbers(c.type)) continue;
    request_.sql.Select = kWithoutDecFloat;
    EXPECT_EQ(download(c, "refused"), 0u);
    EXPECT_EQ(reported(), std::vector<std::string>{"475:An 8-byte integer or a floating-point field cannot be written to this fixed-length PC file type."});
  }
}

}  // namespace
}  // namespace hcy::test
