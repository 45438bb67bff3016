// Files the download engine writes, read back through the upload engine against the embedded host:
// every row and every value arrives as it left, and what cannot arrive is refused with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/send.h"
#include "hcytfutl/settings.h"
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
    if (type == 22) EXPECT_NE(pcDir_.read("data.out").find("<Data ss:Type=\"Number\">-2.25"), std::string::npos);
  }
}

// UTF-8 asked for with its byte-order mark: every type writes its rows (the mark stands at the start
// of the text types that take one) and gives them back; the request keeps the caller's option.
TEST_F(DownloadUploadTest, Utf8WithItsMarkIntoEveryType) {
  request_.FileOps = 0x800000;
  for (uint32_t type : {1u, 3u, 5u, 9u, 10u, 11u, 12u, 14u, 15u, 21u, 22u}) {
    SCOPED_TRACE(type);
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
