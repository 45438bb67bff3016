// The spreadsheet device against the embedded host and an application held in memory: what lands in
// the sheet, the block puts, the text format of text columns, the sheet's limits, protection, the
// automation helpers and the factories.
#include "hcytfutl/devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/globals.hpp"
#include "platform/modules.hpp"
#include "platform/sync.hpp"
#include "services/spreadsheet/memory_application.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

// Drives a real device against a spreadsheet application held in memory. A test changes
// `request_`, `device_` or `app_`, calls `download()`, and then reads from `app_` what reached the
// sheet and from `ui_` which message boxes were shown.
class ExcelDeviceTest : public RecordSetTest {
 protected:
  // The owner window has to exist before `makeDevice`, which copies its handle into the device.
  // Ordering by EMPNO fixes which employee lands in which sheet row, so the tests can name cells.
  void SetUp() override {
    RecordSetTest::SetUp();
    request_.transferKind = 7;
    request_.session = &session_;
    request_.sql.OrderBy = u"EMPNO";
    owner_ = ui_.createWindow(u"caller", nullptr);
    makeDevice(11);
  }
  // The device works on the application, so it goes first, then the fixture's own reference, and
  // only then the object behind both.
  void TearDown() override {
    device_.reset();
    if (application_) application_->release();
    app_.reset();
    RecordSetTest::TearDown();
  }

  // Gives the test an empty sheet and a device with start cell A1 and the limits of `version`; 11
  // means 65536 rows and 256 columns. Tests call it again between downloads. It leaves `request_`
  // and the recorded message boxes alone, so a test that counts boxes clears them itself.
  void makeDevice(uint32_t version) {
    device_.reset();
    // Null on the first call, the one from `SetUp`.
    if (application_) application_->release();
    app_ = std::make_unique<MemoryApplication>(version);
    application_ = app_->application();
    device_ = std::make_unique<LuTfExcelDevice>(application_);
    device_->ownerWindow = owner_;
    device_->resourceModule = luTfGlobals().dialogModule;
    // `blockRow` is set along with `startRow`; a test that moves the start cell has to move both.
    device_->startRow = device_->blockRow = 1;
    device_->startColumn = 1;
    device_->SetMaxRows(version);
    device_->SetMaxColumns(version);
  }

  // Each run gets its own reporter, so `LastCode()` speaks of the latest download only. It is a
  // member so that it can still be asked after the run.
  bool download() {
    reporter_ = std::make_unique<LuTfMessageReporter>(kLuTfModeInteractive, owner_, 0);
    return device_->Download(&request_, nullptr, reporter_.get());
  }

  // A cell that holds no text comes back as its type number in angle brackets, so a failed
  // comparison shows what was there instead of an empty string.
  std::string text(uint32_t row, uint32_t column) const {
    const Variant v = app_->cell(row, column);
    return v.type == VarType::Bstr ? toUtf8(v.text) : "<" + std::to_string(static_cast<int>(v.type)) + ">";
  }
  // The type is checked as well as the value: a number that arrived as text fails here.
  double number(uint32_t row, uint32_t column) const {
    const Variant v = app_->cell(row, column);
    EXPECT_EQ(v.type, VarType::R8) << row << "," << column;
    return v.real;
  }
  // Leaves out puts to other members, such as the number format, so that tests can count the value
  // blocks alone.
  std::vector<SheetPut> valuePuts() const {
    std::vector<SheetPut> out;
    for (const SheetPut& p : app_->puts())
      if (p.member == dispid::kValue) out.push_back(p);
    return out;
  }
  std::vector<uint32_t> boxStyles() {
    std::vector<uint32_t> styles;
    for (const MessageBoxRecord& b : ui_.shownMessageBoxes()) styles.push_back(b.style);
    return styles;
  }

  WindowHandle owner_ = kNoWindow;
  std::unique_ptr<MemoryApplication> app_;
  // One reference is given back for each device made, in `makeDevice` or in `TearDown`.
  Dispatch* application_ = nullptr;
  std::unique_ptr<LuTfExcelDevice> device_;
  std::unique_ptr<LuTfMessageReporter> reporter_;
};

TEST_F(ExcelDeviceTest, RowsLandInTheSheetBelowTheirNames) {
  ASSERT_TRUE(download()) << ::testing::PrintToString(boxStyles()) << ui_.console;
  EXPECT_EQ(text(1, 1), "EMPNO");
  EXPECT_EQ(text(1, 4), "SAL");
  EXPECT_EQ(number(2, 1), 1);
  EXPECT_EQ(text(2, 2).substr(0, 5), "ADAMS");
  EXPECT_EQ(number(2, 3), 10);
  EXPECT_DOUBLE_EQ(number(2, 4), 1200.5);
  EXPECT_DOUBLE_EQ(number(5, 4), 50);
  // The names take row 1 and the four employees rows 2 to 5, so row 6 must be untouched.
  EXPECT_EQ(app_->cell(6, 1).type, VarType::Empty);
  // The heading row as one row (a one-dimensional array), then the rows as one block.
  const auto puts = valuePuts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].value.array->dimensions, 1u);
  EXPECT_EQ(puts[1].value.array->dimensions, 2u);
  EXPECT_EQ(puts[1].value.array->rows, 4u);
  EXPECT_EQ(puts[1].range.first.row, 2u);
  EXPECT_EQ(puts[1].range.last.row, 5u);
  // The text column is formatted as text before its values go in; number columns are not.
  EXPECT_EQ(app_->numberFormat(3, 2), u"@");
  EXPECT_EQ(app_->numberFormat(3, 1), u"General");
  EXPECT_TRUE(ui_.shownMessageBoxes().empty());
  device_.reset();
  // The one object left is the application, whose reference the fixture keeps until `TearDown`.
  EXPECT_EQ(app_->liveObjects(), 1) << "every range, sheet and collection was released";
}

// With the start cell at row 3, column 2, the names stand in row 3 from column B on, and the only
// matching employee stands in row 4.
TEST_F(ExcelDeviceTest, StartCellAndSingleRowResult) {
  device_->startRow = device_->blockRow = 3;
  device_->startColumn = 2;
  request_.sql.Where = u"EMPNO = 2";
  ASSERT_TRUE(download());
  EXPECT_EQ(text(3, 2), "EMPNO");
  EXPECT_EQ(number(4, 2), 2);
  EXPECT_EQ(text(4, 3).substr(0, 5), "BAKER");
  const auto puts = valuePuts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[1].value.array->dimensions, 1u) << "a single row goes as a one-dimensional array";
}

// Four columns from column 254 would reach 257, one past the limit of 256. Answering No to
// stopping writes the three that fit (254 to 256) and drops SAL; Yes ends the download before
// anything is put.
TEST_F(ExcelDeviceTest, TooManyColumnsAsksWhetherToStop) {
  struct Case {
    int32_t answer;
    bool result;
    uint32_t columnsWritten;
  } cases[] = {{kIdNo, true, 3}, {kIdYes, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A new sheet for each case, or the puts of the No case would still be there when the Yes case
    // expects none.
    makeDevice(11);
    device_->startColumn = 254;
    ui_.clearShownMessageBoxes();
    ui_.scriptMessageBoxAnswers({c.answer});
    EXPECT_EQ(download(), c.result);
    ASSERT_FALSE(ui_.shownMessageBoxes().empty());
    EXPECT_EQ(ui_.shownMessageBoxes()[0].style, 36u);
    if (c.columnsWritten) {
      EXPECT_EQ(text(1, 254), "EMPNO");
      EXPECT_EQ(text(1, 256), "DEPT");
      // DEPT of the fourth employee, in the last column of the sheet.
      EXPECT_EQ(number(5, 256), 30);
    } else {
      EXPECT_TRUE(app_->puts().empty());
    }
  }
}

TEST_F(ExcelDeviceTest, RowsBeyondTheLastSheetRowStopWithOneWarning) {
  // A sheet of three rows holds the names and two rows.
  struct Case {
    const char16_t* where;
    bool result;
    size_t warnings;
  } cases[] = {{u"", false, 1}, {u"EMPNO <= 2", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.where));
    makeDevice(11);
    // Set after `makeDevice`, which would put the limit of the version back.
    device_->maxRows = 3;
    request_.sql.Where = c.where;
    ui_.clearShownMessageBoxes();
    EXPECT_EQ(download(), c.result);
    // Both cases leave the first two employees in the sheet: running out of rows fails the
    // download but does not take back what was written. Two rows fill the sheet exactly and bring
    // no warning.
    EXPECT_EQ(number(2, 1), 1);
    EXPECT_EQ(number(3, 1), 2);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(ui_.shownMessageBoxes()[0].style, 48u);
      EXPECT_EQ(reporter_->LastCode(), 1u);
    }
  }
}

TEST_F(ExcelDeviceTest, ProtectionDecidesTheTextFormat) {
  // Protected contents: the values go in without the text format.
  app_->setProtectContents(true);
  ASSERT_TRUE(download());
  EXPECT_EQ(app_->numberFormat(3, 2), u"General");
  EXPECT_EQ(text(3, 2).substr(0, 5), "BAKER");

  // A range that may not be edited: message 525 and nothing more.
  makeDevice(11);
  app_->setAllowEdit(false);
  ui_.clearShownMessageBoxes();
  EXPECT_FALSE(download());
  ASSERT_EQ(ui_.shownMessageBoxes().size(), 1u);
  EXPECT_NE(toUtf8(ui_.shownMessageBoxes()[0].text).find("locked"), std::string::npos);
  EXPECT_TRUE(valuePuts().empty());

  // The same request succeeds once editing is allowed, so the refusal above came from the range
  // alone.
  makeDevice(11);
  app_->setAllowEdit(true);
  EXPECT_TRUE(download());
}

TEST_F(ExcelDeviceTest, ANullInTheFirstRowKeepsATextColumnText) {
  run("CREATE TABLE LIB/CODES (N INTEGER, CODE VARCHAR(6))");
  run("INSERT INTO LIB/CODES VALUES (1, NULL), (2, '007'), (3, '010')");
  request_.sql.HostFile = u"LIB/CODES";
  request_.sql.OrderBy = u"N";
  ASSERT_TRUE(download());
  EXPECT_EQ(app_->cell(2, 2).type, VarType::Empty);
  EXPECT_EQ(text(3, 2), "007");
  EXPECT_EQ(app_->numberFormat(3, 2), u"@") << "leading zeros survive";
}

// Two texts of 32700 characters are each cut to 31737, yet the question comes once for the whole
// download. Cancelling it makes the download fail.
TEST_F(ExcelDeviceTest, LongTextsAreCutAndAskedAboutOnce) {
  run("CREATE TABLE LIB/LONG (N INTEGER, T VARCHAR(32700))");
  const std::string longText(32700, 'x');
  run("INSERT INTO LIB/LONG VALUES (1, '" + longText + "'), (2, '" + longText + "')");
  request_.sql.HostFile = u"LIB/LONG";
  request_.sql.OrderBy = u"N";
  ASSERT_TRUE(download());
  EXPECT_EQ(app_->cell(2, 2).text.size(), 31737u);
  EXPECT_EQ(app_->cell(3, 2).text.size(), 31737u);
  EXPECT_EQ(boxStyles(), std::vector<uint32_t>{49u});

  makeDevice(11);
  ui_.clearShownMessageBoxes();
  ui_.scriptMessageBoxAnswers({kIdCancel});
  EXPECT_FALSE(download());

  makeDevice(11);
  ui_.clearShownMessageBoxes();
  // The value 1 turns the question off here; the download then goes through without a box.
  request_.properties.ShowWarnings = 1;
  EXPECT_TRUE(download());
  EXPECT_TRUE(ui_.shownMessageBoxes().empty()) << "never asked with warnings off";
}

// Each case spoils one value and keeps the others within the sheet's limits. The refusal must come
// with one message and before the first put, the names row included.
TEST_F(ExcelDeviceTest, StartCellsAndLimitsThatMakeNoSenseAreRefused) {
  struct Case {
    const char* name;
    uint32_t startRow, startColumn, maxRows, maxColumns;
  } cases[] = {{"column 0", 1, 0, 65536, 256},
               {"row 0", 0, 1, 65536, 256},
               {"no column limit", 1, 1, 65536, 0},
               {"start beyond the last column", 1, 300, 65536, 256},
               {"start beyond the last row", 70000, 1, 65536, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeDevice(11);
    device_->startRow = device_->blockRow = c.startRow;
    device_->startColumn = c.startColumn;
    device_->maxRows = c.maxRows;
    device_->maxColumns = c.maxColumns;
    ui_.clearShownMessageBoxes();
    EXPECT_FALSE(download());
    EXPECT_EQ(ui_.shownMessageBoxes().size(), 1u);
    EXPECT_TRUE(app_->puts().empty());
  }
}

// The text format goes in ahead of the values, so a failure there must end the download with a
// single message.
TEST_F(ExcelDeviceTest, AFailedPutEndsWithMessage12) {
  app_->failMember(dispid::kNumberFormat);
  EXPECT_FALSE(download());
  ASSERT_EQ(ui_.shownMessageBoxes().size(), 1u);
  EXPECT_NE(toUtf8(ui_.shownMessageBoxes()[0].text).find("cannot hold"), std::string::npos);
}

TEST_F(ExcelDeviceTest, NoRowsEndWith7004) {
  request_.sql.Where = u"EMPNO > 100";
  EXPECT_FALSE(download());
  EXPECT_EQ(reporter_->LastCode(), 7004u);
  // An empty result does not leave a lone names row in the sheet.
  EXPECT_TRUE(app_->puts().empty());
}

TEST_F(ExcelDeviceTest, TheWaitDialogClosesWhenTheDownloadEnds) {
  ASSERT_TRUE(download());
  device_.reset();  // waits for the dialog thread
  // A wait of 0 only looks at the event. It is shared through the globals, so one left set would
  // reach later downloads too.
  EXPECT_EQ(sync().wait(luTfGlobals().completionEvent, 0), kWaitTimeout) << "the dialog reset the event";
}

// Without the application's window no wait dialog is shown: none is left waiting for a message that
// never comes, and no completion event is left set to close the next dialog at once.
TEST_F(ExcelDeviceTest, NoWaitDialogWithoutTheApplicationsWindow) {
  app_->failMember(dispid::kHwnd);
  ASSERT_TRUE(download());
  EXPECT_EQ(sync().wait(luTfGlobals().completionEvent, 0), kWaitTimeout) << "no event left set";
  device_.reset();
  EXPECT_EQ(sync().wait(luTfGlobals().completionEvent, 0), kWaitTimeout);
}

// A device used again after a download it stopped early starts afresh: the headings from the start
// column, the rows below them.
TEST_F(ExcelDeviceTest, ADeviceUsedAgainAfterAnEarlyStopStartsAfresh) {
  run("CREATE TABLE LIB/LONG (N INTEGER, T VARCHAR(32700))");
  run("INSERT INTO LIB/LONG VALUES (1, '" + std::string(32700, 'x') + "')");
  request_.sql.HostFile = u"LIB/LONG";
  request_.sql.OrderBy = u"N";
  ui_.scriptMessageBoxAnswers({kIdCancel});
  EXPECT_FALSE(download()) << "stopped at the long text, in the row's second column";
  request_.sql.HostFile = u"LIB/EMP";
  request_.sql.OrderBy = u"EMPNO";
  // Only the row is set again. The test does not touch the column, so the device itself has to
  // return from the second column, where it stopped, to the start column.
  device_->blockRow = device_->startRow;  // the caller's start cell for the next download
  ASSERT_TRUE(download());
  EXPECT_EQ(text(1, 1), "EMPNO");
  EXPECT_EQ(text(1, 2), "NAME");
  EXPECT_EQ(number(2, 1), 1.0);
}

TEST_F(ExcelDeviceTest, AutomationHelpers) {
  app_->setCell(2, 3, Variant::fromReal(45000, VarType::Date), u"m/d/yyyy");
  app_->setCell(2, 4, Variant::fromText(u"x"));
  app_->setCell(2, 5, Variant::fromReal(1.5));
  Variant* v = device_->GetCellValue(u"C2", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, VarType::Date);
  EXPECT_EQ(device_->FormatOfCell(), u"m/d/yyyy");
  v = device_->GetCellValue(u"D2", true);
  EXPECT_EQ(v->text, u"x");
  EXPECT_EQ(device_->FormatOfCell(), u"") << "texts have their format not read";
  device_->ClearValue();
  // `v` points to a value the device keeps, so clearing it there empties it for the caller too.
  EXPECT_EQ(v->type, VarType::Empty);

  // Three columns from C in row 2, that is C, D and E, become indexes 0, 1 and 2. The marks are
  // read through a free function, not through the device.
  ASSERT_TRUE(device_->MarkNumericColumns(u"C", u"2", 3));
  EXPECT_EQ(luTfIsNumericColumn(0), 0) << "a date is no number";
  EXPECT_EQ(luTfIsNumericColumn(1), 0);
  EXPECT_EQ(luTfIsNumericColumn(2), 1);

  // Rows 4 to 9 are six and columns 2 to 3 are two. `GetCount` answers for whichever of `GetRows`
  // and `GetColumns` was called last.
  app_->setSelection({{4, 2}, {9, 3}});
  ASSERT_TRUE(device_->GetSelection());
  EXPECT_EQ(device_->GetRow(), 4);
  EXPECT_EQ(device_->GetColumn(), 2);
  ASSERT_TRUE(device_->GetRows());
  EXPECT_EQ(device_->GetCount(), 6);
  ASSERT_TRUE(device_->GetColumns());
  EXPECT_EQ(device_->GetCount(), 2);
  EXPECT_FALSE(device_->IsMergeCells());
  app_->setMergeCells(Variant{});
  app_->cell(1, 1);
  Variant partly;
  partly.type = VarType::Null;
  app_->setMergeCells(partly);
  EXPECT_TRUE(device_->IsMergeCells()) << "a partly merged range counts as merged";
  device_->ReleaseRange();
  EXPECT_EQ(device_->GetCount(), -1);

  app_->setReferenceStyle(kReferenceR1C1);
  EXPECT_EQ(device_->GetReferenceStyle(), kReferenceR1C1);
  app_->failMember(dispid::kReferenceStyle);
  EXPECT_EQ(device_->GetReferenceStyle(), -1);
  // Rows count from 1 in this notation, so A0 names no cell.
  EXPECT_FALSE(device_->GetRange(u"A0", u"A1"));
}

TEST(DeviceFamily, FactoriesLimitsAndColumnLetters) {
  LuTfReceiveRequest request;
  request.transferKind = 7;
  std::unique_ptr<LuTfDownloadDevice> d(luTfCreateDownloadDevice(&request, nullptr));
  EXPECT_NE(dynamic_cast<LuTfExcelDevice*>(d.get()), nullptr);
  request.transferKind = 1;
  d.reset(luTfCreateDownloadDevice(&request, nullptr));
  EXPECT_NE(dynamic_cast<LuTfFileDevice*>(d.get()), nullptr);
  // The file device accepts a call without request, status or reporter and reports success.
  EXPECT_TRUE(d->Download(nullptr, nullptr, nullptr));
  EXPECT_TRUE(d->IsReady());
  request.transferKind = 8;
  std::unique_ptr<LuTfUploadDevice> u(luTfCreateUploadDevice(&request, nullptr));
  EXPECT_NE(dynamic_cast<LuTfExcelDevice*>(u.get()), nullptr);
  // Kind 7 has a download device only; kind 8 is the one that gives an upload device for the
  // spreadsheet.
  request.transferKind = 7;
  EXPECT_EQ(luTfCreateUploadDevice(&request, nullptr), nullptr);

  LuTfExcelDevice device(nullptr);
  EXPECT_EQ(device.SetMaxRows(11), 65536u);
  EXPECT_EQ(device.SetMaxRows(12), 1048576u);
  EXPECT_EQ(device.SetMaxColumns(11), 256u);
  EXPECT_EQ(device.SetMaxColumns(16), 16384u);

  // Column letters have no zero digit: ZZ is 26 * 26 + 26 = 702, so 703 is AAA. XFD is 24 * 676 +
  // 6 * 26 + 4 = 16384, the last column; 0 and 16385 give an empty text.
  struct Letters {
    uint32_t column;
    const char16_t* letters;
  } letters[] = {{1, u"A"}, {26, u"Z"}, {27, u"AA"}, {702, u"ZZ"}, {703, u"AAA"}, {16384, u"XFD"}, {0, u""},
                 {16385, u""}};
  for (const Letters& c : letters) {
    char16_t out[8];
    EXPECT_EQ(std::u16string(luTfExcelColumnLetters(c.column, out)), c.letters) << c.column;
  }
  // Lower case is accepted. Whatever is no column gives 0: an empty text, a digit among the
  // letters, or AAAA, which would be 18279.
  struct Number {
    const char16_t* letters;
    uint32_t column;
  } numbers[] = {{u"xfd", 16384}, {u"A", 1}, {u"zz", 702}, {u"AAAA", 0}, {u"", 0}, {u"A1", 0}};
  for (const Number& c : numbers) EXPECT_EQ(luTfExcelColumnNumber(c.letters), c.column) << toUtf8(c.letters);
}

// Character data tagged CCSID 65535 cannot go into a cell as it is; with the request's switch it is
// text of the connection's code page and lands in its cell.
TEST_F(ExcelDeviceTest, TheCcsid65535SwitchMakesTaggedDataText) {
  run("CREATE TABLE LIB/TAGGED (K SMALLINT, CB CHAR(4) FOR BIT DATA)");
  run("INSERT INTO LIB/TAGGED VALUES (1, 'ABCD')");
  request_.sql.HostFile = u"LIB/TAGGED";
  request_.sql.OrderBy = u"K";
  EXPECT_FALSE(download()) << "binary data stops the download";
  makeDevice(11);
  request_.properties.Convert65535 = 1;
  ASSERT_TRUE(download());
  EXPECT_EQ(text(1, 2), "CB");
  EXPECT_EQ(text(2, 2), "ABCD");
}

// The request's console-warning byte is where the row loop starts and what it leaves: a warning
// acknowledged in an earlier run stays acknowledged. (Numbers come to the sheet as 8-byte floats and
// texts as UTF-16, which no conversion cuts, so no value of the sheet's own sets it.)
TEST_F(ExcelDeviceTest, TheConsoleWarningByteOfTheRequestIsKept) {
  // Both values are needed: with 0 alone a loop that clears the byte would pass, with 1 alone one
  // that sets it.
  for (const uint8_t before : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{before});
    makeDevice(11);
    request_.engineFlags[0] = before;
    ASSERT_TRUE(download());
    EXPECT_EQ(request_.engineFlags[0], before);
  }
}

}  // namespace
}  // namespace hcy::test
