// Files the download engine writes, read back through the upload engine against the embedded host:
// every row and every value arrives as it left, and what cannot arrive is refused with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/send.h"
#include "hcytfutl/settings.h"
#include "tests/support/commands.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class DownloadUploadTest : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    request_.SaveFDF = 1;
    request_.FDFFormat = 0;
    request_.CrtOpt = 1;
    request_.FileOps = 0;
    request_.PCFile = fromUtf8(file("data.out"));
    request_.FDFFile = fromUtf8(file("data.fdf"));
    send_.SetDefaults();
    send_.session = &session_;
    send_.HostName = kSystem;
    send_.CrtOpt = 3;
    send_.PCFile = request_.PCFile;
    send_.FDFFile = request_.FDFFile;
  }

  std::string file(const std::string& name) const { return pcDir_.file(name); }

  uint32_t downloadApi() {
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    status_ = LuTfTransferStatus{};
    return luTfReceiveToDisk(&reporter, &request_, &status_, nullptr);
  }
  uint32_t uploadApi(uint32_t warningOption = 0) {
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    reporter.SetWarningOption(warningOption);
    status_ = LuTfTransferStatus{};
    status_.success = 1;
    const uint32_t result = luTfStartSend(&reporter, &send_, &status_, nullptr);
    lastCode_ = reporter.LastCode();
    return result;
  }
  // Downloads `source` (ordered by `order`) into the PC file and uploads it into a new table like it.
  Rows roundTrip(const std::string& source, const std::string& order, uint32_t type, uint32_t option = 1) {
    const std::string copy = "C" + std::to_string(++copies_);
    run("CREATE TABLE LIB/" + copy + " LIKE LIB/" + source);
    request_.sql.HostFile = fromUtf8("LIB/" + source);
    request_.sql.OrderBy = fromUtf8(order);
    request_.PCFileType = type;
    request_.ConvType = option;
    EXPECT_EQ(downloadApi(), 1u) << ::testing::PrintToString(reported());
    send_.HostFile = fromUtf8("LIB/" + copy);
    send_.PCFileType = type;
    send_.ConvType = option;
    EXPECT_EQ(uploadApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(status_.success, 1u);
    return rows("SELECT * FROM LIB/" + copy + " ORDER BY " + order);
  }

  TempFolder pcDir_;
  LuTfSendRequest send_;
  LuTfTransferStatus status_{};
  uint32_t lastCode_ = 0;
  int copies_ = 0;
};

const Rows kEmp = {
    {"1", "ADAMS   ", "10", "1200.50"},
    {"2", "BAKER   ", "20", "99.99"},
    {"3", "ALLEN   ", "10", "100.01"},
    {"4", "CLARK   ", "30", "50.00"},
};

// The FileOps bits that give each worksheet type a names row (types 9 and 10 always have one).
constexpr uint32_t kNamesRowBits = 0x4000 | 0x40000 | 0x10 | 0x2 | 0x800 | 0x200000 | 0x8000000;

// Every worksheet and workbook type gives back each row it was given, the first one included, with and
// without a names row, and a workbook of one row is a workbook, not an empty file.
TEST_F(DownloadUploadTest, WorksheetTypesGiveBackEveryRow) {
  for (uint32_t type : {9u, 10u, 11u, 13u, 15u, 16u, 17u, 19u, 22u}) {
    for (uint32_t names : {0u, 1u}) {
      SCOPED_TRACE("type " + std::to_string(type) + (names ? " with names" : ""));
      request_.FileOps = names ? kNamesRowBits : 0;
      EXPECT_EQ(roundTrip("EMP", "EMPNO", type), kEmp);
      EXPECT_EQ(status_.rows, 4u);
      request_.sql.Where = u"EMPNO = 3";
      EXPECT_EQ(roundTrip("EMP", "EMPNO", type), Rows{kEmp[2]});
      EXPECT_EQ(status_.rows, 1u);
      request_.sql.Where.clear();
    }
  }
}

// Floating-point columns, NULLs among them, through every type that carries them both ways. A text of
// fixed positions and DIF have no form for NULL: there every NULL number is 0, floats as the others.
TEST_F(DownloadUploadTest, FloatsAndTheirNulls) {
  run("CREATE TABLE LIB/F (K INTEGER NOT NULL, R REAL, D DOUBLE, T VARCHAR(6), I INTEGER, P DECIMAL(5, 2))");
  run("INSERT INTO LIB/F VALUES (1, 1.5, -2.25, 'a', 7, 1.25), (2, NULL, NULL, 'b', NULL, NULL), "
      "(3, 0.125, 1e+10, 'c', -7, -1.25)");
  const std::vector<std::string> first = {"1", "1.5", "-2.25", "a", "7", "1.25"};
  const std::vector<std::string> last = {"3", "0.125", "1e+10", "c", "-7", "-1.25"};
  const std::vector<std::string> nulls = {"2", "<null>", "<null>", "b", "<null>", "<null>"};
  const std::vector<std::string> zeros = {"2", "0", "0", "b", "0", "0.00"};
  for (uint32_t type : {1u, 3u, 5u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 19u, 21u, 22u}) {
    SCOPED_TRACE(type);
    const bool noNull = type == 1 || type == 5 || type == 21;
    const uint32_t option = type == 21 ? 5 : 1;
    EXPECT_EQ(roundTrip("F", "K", type, option), (Rows{first, noNull ? zeros : nulls, last}));
    // The numbers stand in the file as number text.
    if (type == 22) {
      EXPECT_NE(pcDir_.read("data.out").find("<Data ss:Type=\"Number\">-2.25"), std::string::npos);
    }
  }
}

// UTF-8 asked for with its byte-order mark: every type writes its rows (the mark stands at the start
// of the text types that take one) and gives them back; the request keeps the caller's option.
TEST_F(DownloadUploadTest, Utf8WithItsMarkIntoEveryType) {
  request_.FileOps = 0x800000;
  run("CREATE TABLE LIB/F (K INTEGER NOT NULL, D DOUBLE, R REAL, T VARCHAR(6))");
  run("INSERT INTO LIB/F VALUES (1, -2.25, 1.5, 'a\xC3\xA4'), (2, 1e+10, 0.125, '\xE2\x82\xAC')");
  for (uint32_t type : {1u, 3u, 5u, 9u, 10u, 11u, 12u, 14u, 15u, 16u, 21u, 22u}) {
    SCOPED_TRACE(type);
    // Type 21 with UTF-8 is written as UTF-8 text: its description says so.
    EXPECT_EQ(roundTrip("F", "K", type, 4), (Rows{{"1", "-2.25", "1.5", "a\xC3\xA4"}, {"2", "1e+10", "0.125", "\xE2\x82\xAC"}}));
    EXPECT_EQ(roundTrip("EMP", "EMPNO", type, 4), kEmp);
    EXPECT_EQ(status_.rows, 4u);
    EXPECT_EQ(request_.ConvType, 4u);
    const bool marked = pcDir_.read("data.out").rfind("\xEF\xBB\xBF", 0) == 0;
    EXPECT_EQ(marked, type == 1 || type == 3 || type == 21);
  }
}

// DIF under every code-page option and with the decimal comma: the names row is known as such, the
// floats stand with a point as other programs read them, and every value comes back.
TEST_F(DownloadUploadTest, DifUnderEveryOptionAndTheDecimalComma) {
  run("CREATE TABLE LIB/F (K INTEGER NOT NULL, D DOUBLE, P DECIMAL(5, 2), T VARCHAR(6))");
  run("INSERT INTO LIB/F VALUES (1, 12.5, 1.25, 'a'), (2, -0.75, -3.5, 'b')");
  const Rows expected = {{"1", "12.5", "1.25", "a"}, {"2", "-0.75", "-3.50", "b"}};
  for (const char16_t* separator : {u".", u","}) {
    for (uint32_t option : {1u, 2u, 4u, 5u, 6u}) {
      SCOPED_TRACE(toUtf8(separator) + " option " + std::to_string(option));
      request_.formatOptions.decimalSeparator = separator;
      send_.decimalSeparator = separator;
      EXPECT_EQ(roundTrip("F", "K", 5, option), expected);
      EXPECT_NE(pcDir_.read("data.out").find("\r\n0,12.5\r\nV\r\n"), std::string::npos);
    }
  }
}

// UTF-16 text in both byte orders, with and without the mark: the texts stand in the file's order as
// its numbers do, and the file comes back.
TEST_F(DownloadUploadTest, Utf16TextInBothByteOrders) {
  struct Case {
    uint32_t option;
    uint32_t fileOps;
    std::string start;  // the file's first bytes
    std::string name;   // "ADAMS" in the file's order
  } cases[] = {
      {5, 0x800000, "\xFF\xFE", std::string("A\0D\0A\0M\0S\0", 10)},
      {6, 0x800000, "\xFE\xFF", std::string("\0A\0D\0A\0M\0S", 10)},
      {6, 0, std::string("\0 ", 2), std::string("\0A\0D\0A\0M\0S", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.fileOps));
    request_.FileOps = c.fileOps;
    EXPECT_EQ(roundTrip("EMP", "EMPNO", 21, c.option), kEmp);
    const std::string file = pcDir_.read("data.out");
    EXPECT_EQ(file.substr(0, c.start.size()), c.start);
    EXPECT_NE(file.find(c.name), std::string::npos);
  }
}

// Untranslated host data has records of one length, the sum of the description's field lengths
// (4 + 6 + 3 + 4), whatever the values' lengths, so that a reader can cut them; the upload gives every
// value back, a NULL text as an empty one (the records have no form for NULL).
TEST_F(DownloadUploadTest, HostDataRecordsHaveOneLength) {
  run("CREATE TABLE LIB/V (K INTEGER NOT NULL, V VARCHAR(6), C CHAR(3), N VARCHAR(4))");
  run("INSERT INTO LIB/V VALUES (1, 'ab', 'x', NULL), (2, 'abcdef', 'yz', 'q'), (3, '', 'w', 'pqrs')");
  EXPECT_EQ(roundTrip("V", "K", 6), (Rows{{"1", "ab", "x  ", ""}, {"2", "abcdef", "yz ", "q"}, {"3", "", "w  ", "pqrs"}}));
  EXPECT_EQ(pcDir_.read("data.out").size(), 3u * 17u);

  SCOPED_TRACE("a graphic text of UTF-16 is filled with its own blanks");
  run("CREATE TABLE LIB/W (K INTEGER NOT NULL, G VARGRAPHIC(4) CCSID 1200)");
  run("INSERT INTO LIB/W VALUES (1, 'a'), (2, 'abcd')");
  EXPECT_EQ(roundTrip("W", "K", 6), (Rows{{"1", "a"}, {"2", "abcd"}}));
  EXPECT_EQ(pcDir_.read("data.out").substr(4, 8), std::string("\0a\0 \0 \0 ", 8));
}

// A view downloads as the rows of its query, and a table made like it takes them back: in host data
// records of the view's record length and in a worksheet. Under its system name it gives the same file.
TEST_F(DownloadUploadTest, AViewDownloadsTheRowsOfItsQuery) {
  run("CREATE VIEW LIB/EMPLOYEES_OF_TEN AS SELECT EMPNO, NAME, SAL FROM LIB/EMP WHERE DEPT = 10");
  const Rows ten = {{"1", "ADAMS   ", "1200.50"}, {"3", "ALLEN   ", "100.01"}};
  EXPECT_EQ(roundTrip("EMPLOYEES_OF_TEN", "EMPNO", 22), ten);
  EXPECT_EQ(roundTrip("EMPLOYEES_OF_TEN", "EMPNO", 6), ten);
  const std::string records = pcDir_.read("data.out");
  EXPECT_EQ(records.size(), 2u * (4 + 8 + 5));
  request_.sql.HostFile = u"LIB/EMPLO00001";
  EXPECT_EQ(downloadApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(pcDir_.read("data.out"), records);
}

// A file that is not whole (a workbook cut short, an empty XML Spreadsheet) is refused with a message
// that names it, never as a file that cannot be found, in API mode and on the console alike.
TEST_F(DownloadUploadTest, FilesThatAreNotWhole) {
  for (uint32_t type : {11u, 15u, 16u, 22u}) {
    SCOPED_TRACE(type);
    run("CREATE TABLE LIB/T" + std::to_string(type) + " LIKE LIB/EMP");
    request_.PCFileType = type;
    ASSERT_EQ(downloadApi(), 1u);
    const std::string whole = pcDir_.read("data.out");
    send_.HostFile = fromUtf8("LIB/T" + std::to_string(type));
    send_.PCFileType = type;
    for (size_t keep : {whole.size() / 2, size_t{0}}) {
      SCOPED_TRACE(keep);
      pcDir_.write("data.out", whole.substr(0, keep));
      EXPECT_EQ(uploadApi(), 0u);
      EXPECT_EQ(status_.success, 0u);
      const std::vector<std::string> messages = reported();
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages[0].find("cannot be found"), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find(file("data.out")), std::string::npos) << messages[0];
      EXPECT_NE(lastCode_, 0u);
      ui_.console.clear();
      LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
      status_ = LuTfTransferStatus{};
      EXPECT_EQ(luTfStartSend(&reporter, &send_, &status_, nullptr), 0u);
      EXPECT_NE(ui_.console.find(toUtf8(fromUtf8(file("data.out")))), std::string::npos) << ui_.console;
    }
  }
}

// Files that another program wrote from the same rows, with its names row and its own forms of dates,
// each uploaded with the description the download made for its type: a CSV, BIFF7 and BIFF8 workbooks
// (dates as serial numbers formatted "yyyy-mm-dd", read as dates when the request asks for it). The
// CSV's dates ("2024/02/29") are no date form of the host: they are refused at their row and column.
TEST_F(DownloadUploadTest, FilesOfAnotherProgram) {
  run("CREATE TABLE LIB/G (K INTEGER NOT NULL, NAME VARCHAR(8), D DATE, SAL DECIMAL(9, 2))");
  run("CREATE TABLE LIB/H (K INTEGER NOT NULL, NAME VARCHAR(8), SAL DECIMAL(9, 2))");
  run("INSERT INTO LIB/G VALUES (9, 'X', '2000-01-01', 0)");
  run("INSERT INTO LIB/H VALUES (9, 'X', 0)");
  // The other program's files of G: "K,NAME,D,SAL" / "1,ADAMS,2024-02-29,1200.5" /
  // "2,\"BA,KER\",1900-03-01,-3.25"; of H: "K,NAME,SAL" / "1,ADAMS,1200.5" / "2,\"BA,KER\",99.99".
  const Rows dated = {{"1", "ADAMS", "2024-02-29", "1200.50"}, {"2", "BA,KER", "1900-03-01", "-3.25"}};
  const Rows undated = {{"1", "ADAMS", "1200.50"}, {"2", "BA,KER", "99.99"}};
  struct Case {
    const char* table;
    uint32_t type;
    const char* otherFile;  // as the other program wrote it from the rows of the table
    Rows expected;  // none: refused
  } cases[] = {
      {"H", 12, "rows_h.csv", undated},
      {"G", 12, "rows_g.csv", {}},
      {"G", 15, "rows_g_biff7.xls", dated},
      {"G", 16, "rows_g_biff8.xls", dated},
      {"H", 5, "rows_h.dif", undated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.type));
    request_.sql.HostFile = fromUtf8(std::string("LIB/") + c.table);
    request_.PCFileType = c.type;
    ASSERT_EQ(downloadApi(), 1u);
    copyOtherWritersFile(c.otherFile, file("data.out"));
    const std::string copy = "C" + std::to_string(++copies_);
    run("CREATE TABLE LIB/" + copy + " LIKE LIB/" + c.table);
    send_.HostFile = fromUtf8("LIB/" + copy);
    send_.PCFileType = c.type;
    send_.properties.ConvertExcelDateTime = 1;
    if (c.expected.empty()) {
      EXPECT_EQ(uploadApi(), 0u);
      ASSERT_EQ(reported().size(), 1u);
      EXPECT_NE(reported()[0].find("row 2, column 3"), std::string::npos) << reported()[0];
      continue;
    }
    EXPECT_EQ(uploadApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(rows("SELECT * FROM LIB/" + copy + " ORDER BY K"), c.expected);
  }
}

// The extremes of the numbers come back as they left: floats from an XML Spreadsheet (where outside
// readers read the same numbers), decimal floats from DIF, where they stand as texts as long as they are.
TEST_F(DownloadUploadTest, ExtremeNumbersComeBack) {
  run("CREATE TABLE LIB/X (K INTEGER NOT NULL, R REAL, D DOUBLE)");
  run("INSERT INTO LIB/X VALUES (1, 3.4028235e+38, 1.7976931348623157e+308), "
      "(2, 1.17549435e-38, 2.2250738585072014e-308), (3, -0.1, 0.1)");
  run("CREATE TABLE LIB/DF (K INTEGER NOT NULL, F DECFLOAT(34), G DECFLOAT(16))");
  run("INSERT INTO LIB/DF VALUES (1, '1234567890123456789012345678901234', '1234567890123456'), "
      "(2, '-9.99E+384', '-1.5E-300')");
  for (const auto& [table, type] : {std::pair<std::string, uint32_t>{"X", 22}, {"DF", 5}}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(roundTrip(table, "K", type), rows("SELECT * FROM LIB/" + table + " ORDER BY K"));
    EXPECT_TRUE(reported().empty()) << ::testing::PrintToString(reported());
  }
  if (!haveProgram("ssconvert")) return;
  roundTrip("X", "K", 22);
  ASSERT_EQ(std::system(("ssconvert --import-type=Gnumeric_Excel:excel_xml '" + file("data.out") + "' '" +
                         file("x.csv") + "' 2>/dev/null").c_str()),
            0);
  const std::string csv = pcDir_.read("x.csv");
  EXPECT_NE(csv.find("1.7976931348623157E+308"), std::string::npos) << csv;
  EXPECT_NE(csv.find("2.2250738585072014E-308"), std::string::npos) << csv;
}

// Number columns whose first cells are empty: the cell that is read in advance to tell which columns
// hold numbers is none, and the numbers below it arrive all the same, decimal floats written as
// numbers among them, in every worksheet and workbook type, under either decimal separator.
TEST_F(DownloadUploadTest, NumbersBelowAnEmptyFirstCell) {
  run("CREATE TABLE LIB/E (K INTEGER NOT NULL, F DECFLOAT(16), G DECFLOAT(34), D DOUBLE, P DECIMAL(7, 2))");
  run("INSERT INTO LIB/E VALUES (1, NULL, NULL, NULL, NULL), (2, 1.5, -2.25, 1e+10, 12.34), "
      "(3, 0.1, 123456.789, -0.5, -1.00), (4, -7, 1e-5, 0, 0)");
  request_.properties.StoreDecFAsChar = 0;
  const Rows source = rows("SELECT * FROM LIB/E ORDER BY K");
  for (const char16_t* separator : {u".", u","}) {
    request_.formatOptions.decimalSeparator = separator;
    send_.decimalSeparator = separator;
    for (uint32_t type : {9u, 10u, 11u, 13u, 15u, 16u, 17u, 19u}) {
      SCOPED_TRACE(toUtf8(separator) + " type " + std::to_string(type));
      EXPECT_EQ(roundTrip("E", "K", type), source);
      EXPECT_EQ(status_.rows, 4u);
      EXPECT_TRUE(reported().empty()) << ::testing::PrintToString(reported());
    }
  }
}

// A workbook whose rows went on into a second worksheet gives back every row of both when the caller
// asks for every worksheet, with the names row on the first worksheet only or on both.
TEST_F(DownloadUploadTest, WorkbookRowsOverTwoWorksheets) {
  manyRows(16390);
  luTfSetApiSheetOption(1);
  struct Case {
    uint32_t type;
    uint32_t fileOps;
  } cases[] = {{11, 0x2000 | 0x8000 | 0x4000}, {11, 0x2000 | 0x4000}, {11, 0x2000}, {15, 0x20000 | 0x80000 | 0x40000},
               {15, 0x20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.fileOps));
    request_.FileOps = c.fileOps;
    const Rows got = roundTrip("MANY", "N", c.type);
    ASSERT_EQ(got.size(), 16390u);
    EXPECT_EQ(got.front(), std::vector<std::string>{"1"});
    EXPECT_EQ(got[16383], std::vector<std::string>{"16384"});
    EXPECT_EQ(got.back(), std::vector<std::string>{"16390"});
    EXPECT_EQ(status_.rows, 16390u);
  }
  luTfSetApiSheetOption(0);
}

}  // namespace
}  // namespace hcy::test
