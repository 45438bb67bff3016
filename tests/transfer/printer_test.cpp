// Printer downloads against the embedded host, drawn on a recording device: grid and layout, headings,
// page breaks, truncation, fonts, stops, the abort procedure and failures of every device call.
#include "transfer/printer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "platform/sync.hpp"
#include "services/print/pdf_printer.hpp"
#include "services/print/recording_printer.hpp"
#include "tests/support/font_library_leaks.hpp"
#include "tests/support/forwarding_host.hpp"
#include "tests/support/pdf_reader.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

// Fixture for printer runs. The recording device and the request live for a whole test: a test
// that prints again puts a fresh device in dc_ first when it checks pages or calls of the new run,
// while request settings carry over from the run before unless they are set again.
class PrinterTest : public RecordSetTest {
 protected:
  // The base goes first, then the request is pointed at this fixture's session. The expected pages
  // depend on the rows coming in EMPNO order; tests whose table lacks that column clear OrderBy
  // before they print.
  void SetUp() override {
    RecordSetTest::SetUp();
    request_.session = &session_;
    request_.OutputDevice = kRcsPrinter;
    request_.sql.OrderBy = u"EMPNO";
  }

  // The status is zeroed so that what a test reads afterwards comes from this run. The device is
  // not reset: a second call on the same dc_ adds its calls and pages to those already recorded.
  uint32_t print(LuTfWindowHandle owner = 0, LuTfReceiveProgress progress = nullptr) {
    status_ = LuTfTransferStatus{};
    return luTfReceiveToPrinter(owner, &dc_, &request_, &status_, progress);
  }
  // The texts of a page as "x,y:text" in grid cells.
  std::vector<std::string> cells(const std::vector<PrinterCall>& page, int32_t cw = 60, int32_t lh = 100) const {
    // Integer division turns device units into cells, so x 780 at a cell width of 60 gives 13. A
    // position off the grid is rounded down and would go unnoticed here, which is why the first
    // test checks the remainders itself.
    std::vector<std::string> out;
    for (const PrinterCall& c : page) {
      out.push_back(std::to_string(c.x / cw) + "," + std::to_string(c.y / lh) + ":" + toUtf8(c.text));
    }
    return out;
  }
  // The job ended cleanly: every call in order, nothing left open, no font left behind.
  void expectClosedJob() const {
    // Holds for failed runs as well as good ones: whatever stopped the run, the device must be
    // left with no open page or document and with the stock font selected again.
    EXPECT_EQ(dc_.outOfOrderCalls(), 0);
    EXPECT_FALSE(dc_.documentOpen());
    EXPECT_FALSE(dc_.pageOpen());
    EXPECT_EQ(dc_.liveFonts(), 0);
    EXPECT_EQ(dc_.selectedFont(), kStockFont);
  }

  RecordingPrinterDc dc_;
  LuTfTransferStatus status_{};
};

const std::vector<std::string> kEmpPage = {
    "0,0:EMPNO", "13,0:NAME", "23,0:DEPT", "31,0:SAL",
    "0,2:          1", "13,2:ADAMS   ", "23,2:    10", "31,2:    1200.50",
    "0,3:          2", "13,3:BAKER   ", "23,3:    20", "31,3:      99.99",
    "0,4:          3", "13,4:ALLEN   ", "23,4:    10", "31,4:     100.01",
    "0,5:          4", "13,5:CLARK   ", "23,5:    30", "31,5:      50.00",
};

// Without a display font a 600-dpi device at 10 characters and 6 lines an inch has cells of 60 x 100.
TEST_F(PrinterTest, OnePageOnTheCharacterGrid) {
  // Both values differ from what a printer run works with, so the checks after the run can tell
  // whether the caller's request was put back.
  request_.PCFileType = 3;
  request_.OutputDevice = kRcsPcFile;
  ASSERT_EQ(print(), 1u) << ui_.console;
  ASSERT_EQ(dc_.pages().size(), 1u);
  EXPECT_EQ(cells(dc_.pages()[0]), kEmpPage);
  const auto pages = dc_.pages();
  for (const PrinterCall& c : pages[0]) {
    EXPECT_EQ(c.x % 60, 0);
    EXPECT_EQ(c.y % 100, 0);
    EXPECT_EQ(c.value, kEtoNumericsLocal);
  }
  EXPECT_EQ(status_.runKind, LUTF_RUN_PRINTER);
  EXPECT_EQ(status_.rows, 4u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.fileOpened, 0u);
  // -1 means that untranslated characters were not counted. With Check4Untrans set, the second run
  // below reports 0, a real count that found none.
  EXPECT_EQ(status_.untranslated, -1);
  EXPECT_EQ(request_.PCFileType, 3u) << "restored after the run";
  EXPECT_EQ(request_.OutputDevice, kRcsPcFile) << "restored after the run";
  EXPECT_EQ(dc_.count(PrinterOp::StartDoc), 1);
  EXPECT_EQ(dc_.calls[std::find_if(dc_.calls.begin(), dc_.calls.end(),
                                   [](const PrinterCall& c) { return c.op == PrinterOp::StartDoc; }) -
                      dc_.calls.begin()]
                .text,
            u"LIB/EMP");
  EXPECT_EQ(dc_.count(PrinterOp::EndDoc), 1);
  EXPECT_EQ(dc_.count(PrinterOp::CreateFont), 0);
  EXPECT_EQ(dc_.abortProcCalls, 1) << "the abort procedure runs while the page is spooled";
  expectClosedJob();

  request_.properties.Check4Untrans = 1;
  ASSERT_EQ(print(), 1u);
  EXPECT_EQ(status_.untranslated, 0);
}

TEST_F(PrinterTest, NullsSpecialWordsAndColumnWidths) {
  run("CREATE TABLE LIB/T (A DOUBLE, B VARCHAR(5), C DECFLOAT(16), D DECFLOAT(34), E CHAR(3))");
  run("INSERT INTO LIB/T VALUES (1.5, NULL, 1.25, 2.5, 'NaN')");
  request_.sql.HostFile = u"LIB/T";
  request_.sql.OrderBy.clear();
  LuTfGlobals& g = luTfGlobals();
  // The special words are global state shared with other tests. The old word is put back before
  // the result is asserted, because a failing ASSERT leaves the test at once and would leave the
  // changed word behind.
  const std::u16string saved = g.specialWords[kLuTfNaN];
  g.specialWords[kLuTfNaN] = u"not a number, in words far longer than the field";
  const uint32_t result = print();
  g.specialWords[kLuTfNaN] = saved;
  ASSERT_EQ(result, 1u) << ui_.console;
  // A decimal float of 8 bytes takes 24 characters, one of 16 bytes 43; a null prints as "-".
  EXPECT_EQ(cells(dc_.pages()[0]),
            (std::vector<std::string>{"0,0:A", "34,0:B", "41,0:C", "67,0:D", "112,0:E", "0,2:1.50000000000000",
                                      "34,2:-    ", "41,2:1.25", "67,2:2.5",
                                      "112,2:not a number, in words far longer than the field"}));

  SCOPED_TRACE("a word longer than the value buffer is cut to it");
  // A new device makes pages()[0] the page of this run and not that of the run above.
  dc_ = RecordingPrinterDc{};
  g.specialWords[kLuTfNaN] = std::u16string(5000, u'w');
  const uint32_t again = print();
  g.specialWords[kLuTfNaN] = saved;
  ASSERT_EQ(again, 1u);
  const std::u16string printed = dc_.pages()[0].back().text;
  // The test does not fix the size of the value buffer. It asks for more than the 3 characters of
  // the column, fewer than the 5000 of the word, and nothing but the word's own letters, so a cut
  // that leaves stray characters at the end fails.
  EXPECT_GT(printed.size(), 3u);
  EXPECT_LT(printed.size(), 5000u);
  EXPECT_EQ(printed, std::u16string(printed.size(), u'w'));
}

TEST_F(PrinterTest, DocumentNameWithoutLineBreaksCutTo63) {
  request_.properties.SQLStmt = 1;
  request_.sql.SQLSelect = u"SELECT * FROM LIB/EMP";
  // The line break is dropped before the name is cut: LIB/EMP has 7 characters, so 56 of the 70 x
  // fill it up to 63. Cutting first would count the carriage return and line feed and leave 54.
  request_.sql.HostFile = u"LIB/EMP\r\n" + std::u16string(70, u'x');
  ASSERT_EQ(print(), 1u) << ui_.console;
  const auto start = std::find_if(dc_.calls.begin(), dc_.calls.end(),
                                  [](const PrinterCall& c) { return c.op == PrinterOp::StartDoc; });
  // Must be an ASSERT, since the next line dereferences the iterator.
  ASSERT_NE(start, dc_.calls.end());
  EXPECT_EQ(start->text, u"LIB/EMP" + std::u16string(56, u'x'));
}

// Truncate 0 wraps the fields of a record that is wider than the line onto further lines of it.
TEST_F(PrinterTest, WrappingAndTruncation) {
  request_.printer.LineLength = 30;
  request_.printer.Truncate = 0;
  ASSERT_EQ(print(), 1u);
  std::vector<std::string> page = cells(dc_.pages()[0]);
  page.resize(8);
  // EMPNO (11), NAME (8) and DEPT (6) fit 30 characters with their gaps; SAL starts the second line.
  EXPECT_EQ(page, (std::vector<std::string>{"0,0:EMPNO", "13,0:NAME", "23,0:DEPT", "0,1:SAL", "0,3:          1",
                                            "13,3:ADAMS   ", "23,3:    10", "0,4:    1200.50"}));
  EXPECT_EQ(cells(dc_.pages()[0]).back(), "0,10:      50.00") << "two lines per record";

  dc_ = RecordingPrinterDc{};
  request_.printer.Truncate = 1;
  ASSERT_EQ(print(), 1u);
  EXPECT_EQ(cells(dc_.pages()[0]), kEmpPage) << "one line per record; the device cuts at the margin";
}

// One row of the paging table. The first and last text of a page are enough to pin where it starts
// and ends, because the records are numbered in order.
struct PagingCase {
  const char* name;
  uint32_t headings;      // the request's Headings
  uint16_t pageLength;    // lines per page
  int rows;
  std::vector<std::vector<std::string>> pages;  // first and last texts of each page
};

// With 5 lines a page, the headings and the empty line leave room for 3 records, and a page
// without headings holds 5. So 7 rows with headings on every page split 3 + 3 + 1, and 9 rows with
// headings on the first page split 3 + 5 + 1. The 8-row and 6-row cases end exactly at the bottom
// of a page, where a break made too early would add an empty one.
const PagingCase kPaging[] = {
    {"headings on every page", 0, 5, 7,
     {{"0,0:N", "0,4:          3"}, {"0,0:N", "0,4:          6"}, {"0,0:N", "0,2:          7"}}},
    {"headings on the first page only", 1, 5, 9,
     {{"0,0:N", "0,4:          3"}, {"0,0:          4", "0,4:          8"}, {"0,0:          9", "0,0:          9"}}},
    {"no page after a last record that fills one", 1, 5, 8,
     {{"0,0:N", "0,4:          3"}, {"0,0:          4", "0,4:          8"}}},
    {"no page after a last record that fills one, with headings", 0, 5, 6,
     {{"0,0:N", "0,4:          3"}, {"0,0:N", "0,4:          6"}}},
    // Headings and one record do not fit 2 lines: only the first page has them (its record passes the
    // bottom and is cut by the device).
    {"a page too short for headings and a record", 0, 2, 3,
     {{"0,0:N", "0,2:          1"}, {"0,0:          2", "0,1:          3"}}},
};

TEST_F(PrinterTest, PageBreaksAndHeadings) {
  // One table of nine rows serves all the cases; the Where bound below picks how many of them are
  // printed.
  manyRows(9);
  for (const PagingCase& c : kPaging) {
    SCOPED_TRACE(c.name);
    dc_ = RecordingPrinterDc{};
    request_.printer.Headings = c.headings;
    request_.printer.PageLength = c.pageLength;
    request_.sql.Where = u"N <= " + fromUtf8(std::to_string(c.rows));
    ASSERT_EQ(print(), 1u) << ui_.console;
    std::vector<std::vector<std::string>> pages;
    for (const auto& page : dc_.pages()) {
      const std::vector<std::string> texts = cells(page);
      pages.push_back({texts.front(), texts.back()});
    }
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(dc_.count(PrinterOp::StartPage), static_cast<int>(c.pages.size()));
    EXPECT_EQ(status_.rows, static_cast<uint32_t>(c.rows));
    expectClosedJob();
  }
}

// A record that does not fit on the rest of a page starts the next one; one taller than a page is
// printed from the top of a page.
TEST_F(PrinterTest, RecordsNeverSplitUnlessTallerThanAPage) {
  request_.printer.Truncate = 0;
  request_.printer.LineLength = 14;  // every field on a line of its own: 4 lines a record
  request_.printer.Headings = 1;
  request_.printer.PageLength = 10;
  ASSERT_EQ(print(), 1u);
  auto pages = dc_.pages();
  ASSERT_EQ(pages.size(), 3u);
  // Page 1: headings (lines 0-3), an empty line, record 1 (lines 5-8); record 2 would pass line 10.
  EXPECT_EQ(cells(pages[0]).back(), "0,8:    1200.50");
  EXPECT_EQ(cells(pages[1]).front(), "0,0:          2");
  EXPECT_EQ(cells(pages[1]).back(), "0,7:     100.01");
  EXPECT_EQ(cells(pages[2]).size(), 4u);

  dc_ = RecordingPrinterDc{};
  request_.printer.PageLength = 3;
  ASSERT_EQ(print(), 1u);
  pages = dc_.pages();
  ASSERT_EQ(pages.size(), 4u) << "one record a page";
  // The prefix compared is the position alone: the record must start at the top left of its page,
  // whatever its number.
  for (size_t i = 1; i < pages.size(); ++i) EXPECT_EQ(cells(pages[i]).front().substr(0, 4), "0,0:");
}

TEST_F(PrinterTest, DisplayFontSetsTheGridAndIsGivenBack) {
  LuTfLogFont logFont{};
  // This height is deliberately at odds with the point size set below: the run must work out its
  // own height from the points, and do so on a copy, since the request's value is checked again
  // afterwards.
  logFont.lfHeight = -13;
  logFont.lfWeight = 700;
  // Ten characters: the nine of the name and its terminating null.
  std::copy_n(u"Mono Face", 10, logFont.lfFaceName);
  LuTfChooseFont font{};
  font.iPointSize = 120;  // 12 points
  font.rgbColors = 0x0000FF;
  request_.displayFont.Set(font, logFont);
  request_.displayFont.present = 1;
  ASSERT_EQ(print(), 1u);
  ASSERT_EQ(dc_.fonts.size(), 1u);
  // The point size is given in tenths, so 120 is 12 points, and 12 * 600 / 72 = 100. The minus
  // sign asks for a character height, not a cell height, as usual in a Windows logical font.
  EXPECT_EQ(dc_.fonts[0].height, -100) << "12 points at 600 dpi";
  EXPECT_EQ(dc_.fonts[0].weight, 700);
  EXPECT_EQ(toUtf8(dc_.fonts[0].faceName), "Mono Face");
  EXPECT_EQ(request_.displayFont.font->lpLogFont->lfHeight, -13) << "the request's font is unchanged";
  // Cell from the font: (3 x 20 + 40) / 4 = 25 wide, 50 + 4 = 54 high.
  const auto pages = dc_.pages();
  ASSERT_EQ(pages.size(), 1u);
  // The expected cells are the same as without a font, because the layout is made in characters
  // and lines; the font changes just the size of a cell.
  EXPECT_EQ(cells(pages[0], 25, 54), kEmpPage);
  EXPECT_EQ(pages[0][0].font, kStockFont + 1);
  EXPECT_EQ(dc_.textColor(), 0u) << "the colour before is given back";
  EXPECT_EQ(dc_.count(PrinterOp::DeleteFont), 1);
  expectClosedJob();

  SCOPED_TRACE("a device not in MM_TEXT keeps the font's own height");
  dc_ = RecordingPrinterDc{};
  // In other mapping modes a logical unit is not a device pixel, so a height worked out from dots
  // per inch would not fit. The font's own -13 is passed on instead.
  dc_.mode = 2;
  ASSERT_EQ(print(), 1u);
  EXPECT_EQ(dc_.fonts[0].height, -13);
}

// The grid cell may never be empty: characters or lines per inch of 0, and devices too coarse for them.
TEST_F(PrinterTest, DegenerateGrids) {
  request_.printer.CPI = 0;
  request_.printer.LPI = 0;
  ASSERT_EQ(print(), 1u);
  EXPECT_EQ(cells(dc_.pages()[0]), kEmpPage) << "the defaults 10 and 6";

  dc_ = RecordingPrinterDc{};
  // At 5 dots an inch, 10 characters or 6 lines an inch leave less than one dot for a cell, which
  // whole-number division makes 0. The run must still use a cell of at least 1 x 1.
  dc_.dpiX = dc_.dpiY = 5;
  request_.printer.CPI = 10;
  request_.printer.LPI = 6;
  ASSERT_EQ(print(), 1u);
  EXPECT_EQ(cells(dc_.pages()[0], 1, 1).front(), "0,0:EMPNO");
  expectClosedJob();
}

// The n-th call of op fails. The expected result is 0 where the failure ends the run, and 1 for
// the font calls, after which printing goes on without the display font.
struct DeviceFailure {
  const char* name;
  PrinterOp op;
  int n;
  bool withFont;
  uint32_t result;
  int texts;  // text outputs tried, the failed one included
};

// The counts follow from the two pages: 4 headings and 2 records of 4 fields make 12 texts on the
// first page, and 2 more records make 20 in all. The seventh text is the third field of record 1,
// so that run stops in mid-row.
const DeviceFailure kFailures[] = {
    {"set abort procedure", PrinterOp::SetAbortProc, 1, false, 0, 0},
    {"start document", PrinterOp::StartDoc, 1, false, 0, 0},
    {"start of the first page", PrinterOp::StartPage, 1, false, 0, 0},
    {"start of the second page", PrinterOp::StartPage, 2, false, 0, 12},
    {"a heading", PrinterOp::TextOut, 2, false, 0, 2},
    {"a field in the middle of a row", PrinterOp::TextOut, 7, false, 0, 7},
    {"end of the first page", PrinterOp::EndPage, 1, false, 0, 12},
    {"end of document", PrinterOp::EndDoc, 1, false, 0, 20},
    {"font made", PrinterOp::CreateFont, 1, true, 1, 20},
    {"font selected", PrinterOp::SelectFont, 1, true, 1, 20},
    {"font metrics", PrinterOp::TextMetrics, 1, true, 1, 20},
};

TEST_F(PrinterTest, FailuresOfEveryDeviceCall) {
  request_.printer.PageLength = 4;  // two pages: headings and two records, then two records
  request_.printer.Headings = 1;
  for (const DeviceFailure& c : kFailures) {
    SCOPED_TRACE(c.name);
    dc_ = RecordingPrinterDc{};
    // Armed after the device is replaced, because the assignment above would wipe out a failure
    // set earlier.
    dc_.failCall(c.op, c.n);
    // Drops the font of an earlier case, so that cases without one run on the plain character
    // grid.
    request_.displayFont.Release();
    if (c.withFont) {
      LuTfLogFont logFont{};
      LuTfChooseFont font{};
      font.iPointSize = 100;
      request_.displayFont.Set(font, logFont);
      request_.displayFont.present = 1;
    }
    EXPECT_EQ(print(), c.result);
    EXPECT_EQ(status_.success, c.result) << "a failed run is not reported as success";
    int texts = 0;
    bool afterFailure = false;
    for (const PrinterCall& call : dc_.calls) {
      if (call.op == PrinterOp::TextOut) {
        ++texts;
        EXPECT_FALSE(afterFailure) << "nothing is drawn after a failed output";
      }
      // The flag is raised after the check above, so the failed output itself passes and a text
      // drawn after it does not.
      if (call.op == PrinterOp::TextOut && call.failed) afterFailure = true;
    }
    EXPECT_EQ(texts, c.texts);
    // A failure of the abort procedure or of StartDoc comes before there is a job, so EndDoc must
    // not be called. A failing EndDoc still counts as the one call: it is not tried again.
    const bool started = c.op != PrinterOp::SetAbortProc && c.op != PrinterOp::StartDoc;
    EXPECT_EQ(dc_.count(PrinterOp::EndDoc), started ? 1 : 0) << "a started job is always ended, once";
    expectClosedJob();
    if (c.result == 1) {
      EXPECT_EQ(cells(dc_.pages()[0]).front(), "0,0:EMPNO") << "the character grid stands in for the font";
    }
  }
}

TEST_F(PrinterTest, EmptyResultAndBadQueryPrintNothing) {
  // The first condition is valid but matches no row, the second names a column that does not
  // exist. Both must be found out before StartDoc, so that no empty job reaches the printer.
  for (const char16_t* where : {u"EMPNO > 100", u"NOSUCH = 1"}) {
    SCOPED_TRACE(toUtf8(where));
    dc_ = RecordingPrinterDc{};
    ui_.console.clear();
    request_.sql.Where = where;
    EXPECT_EQ(print(), 0u);
    EXPECT_EQ(status_.success, 0u);
    EXPECT_EQ(status_.rows, 0u);
    EXPECT_EQ(dc_.count(PrinterOp::StartDoc), 0);
    expectClosedJob();
  }
  // The console is cleared at the start of each pass, so what is left here comes from the bad
  // query alone.
  EXPECT_FALSE(ui_.console.empty()) << "without a window the host's message goes to the console";

  request_.sql.Where.clear();
  status_ = LuTfTransferStatus{};
  EXPECT_EQ(luTfReceiveToPrinter(0, nullptr, &request_, &status_, nullptr), 0u) << "no device context";
  EXPECT_EQ(status_.success, 0u);
}

TEST_F(PrinterTest, PolicyRefusal) {
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // written and closed before the run reads it.
  std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=3011,3021\n";
  EXPECT_EQ(print(), 0u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_TRUE(dc_.calls.empty());
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  EXPECT_EQ(print(owner), 0u) << "refused with a window too";
  request_.properties.skipPolicyQuery = 1;
  EXPECT_EQ(print(owner), 1u) << "the calling program asked not to query";
  // Covers the refused run with a window too: the refusal shows in the result and the status, with
  // no message box.
  EXPECT_TRUE(ui_.shownMessageBoxes().empty());
}

// Globals, because the progress callback is a plain function pointer and takes no context. The
// event doubles as the switch: while it is null, the callback just records the counts.
std::vector<uint32_t> gProgress;
void* gStopAt3 = nullptr;
void progressStopping(LuTfWindowHandle, uint32_t count) {
  gProgress.push_back(count);
  // The stop is raised from within the run, at an exact row, which makes the result repeatable:
  // row 3 is still printed and row 4 is not.
  if (gStopAt3 && count == 3) sync().setEvent(gStopAt3);
}

TEST_F(PrinterTest, ProgressAndStop) {
  manyRows(10);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  request_.session = &stopping;

  gProgress.clear();
  gStopAt3 = event;
  ASSERT_EQ(print(0, progressStopping), 1u) << "a stop is not a failure";
  // The callback is called once with 0 before the first row, then after each row with the number
  // printed so far.
  EXPECT_EQ(gProgress, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(status_.rows, 3u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(cells(dc_.pages()[0]).back(), "0,4:          3");
  EXPECT_NE(stopping.State(), LuTfHostSession::kFailed) << "the cursor was closed";
  expectClosedJob();

  // The event set by the first run is not reset here. This run passes no callback, so all ten rows
  // come out although the stop is still asked for.
  SCOPED_TRACE("without a callback the stop is not seen");
  dc_ = RecordingPrinterDc{};
  gStopAt3 = nullptr;
  ASSERT_EQ(print(), 1u);
  EXPECT_EQ(status_.rows, 10u);
  // The session was built on this event, so it is closed before the handle is.
  stopping.Close();
  sync().closeHandle(event);
}

class ThrowingClose : public ForwardingStatement {
 public:
  using ForwardingStatement::ForwardingStatement;
  // Just the closing of the cursor fails; opening and reading still go to the host behind it, so
  // the run gets as far as the stop.
  int32_t closeCursor() override { throw DcCommException(32002); }
};

// A stop leaves rows behind: the cursor is closed, and a close that fails marks the session failed.
TEST_F(PrinterTest, AFailedCloseAfterAStopMarksTheSessionFailed) {
  manyRows(10);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  request_.session = &stopping;
  StatementsOf<ThrowingClose> failing;
  // Put in place after the session has connected, so the connection is made through the ordinary
  // host and the run works with the failing statements.
  ScopedService<HostDatabase> scope(failing);
  gProgress.clear();
  gStopAt3 = event;
  ui_.console.clear();
  EXPECT_EQ(print(0, progressStopping), 1u) << "the rows printed stand";
  // Cleared before the handle is closed below, so that a later use of the callback cannot signal a
  // closed event.
  gStopAt3 = nullptr;
  EXPECT_EQ(status_.rows, 3u);
  EXPECT_EQ(stopping.State(), LuTfHostSession::kFailed);
  EXPECT_FALSE(ui_.console.empty()) << "the communication failure is reported";
  expectClosedJob();
  stopping.Close();
  sync().closeHandle(event);
}

// While a page is spooled the abort procedure lets the owner window's messages through.
TEST_F(PrinterTest, AbortProcedureDispatchesTheOwnersMessages) {
  std::vector<uint32_t> seen;
  const WindowHandle owner = ui_.createWindow(u"caller", [&](WindowHandle, uint32_t m, uintptr_t, intptr_t) {
    seen.push_back(m);
    return intptr_t{0};
  });
  // Posted before the run and left in the queue. The direct call below must not take it, so the
  // single entry in seen at the end shows that it was the run's own abort procedure that delivered
  // it.
  ui_.postMessage(owner, kWmUser + 7, 0, 0);
  EXPECT_EQ(luTfPrtAbortProc(&dc_, 0), 1) << "no run: nothing to dispatch, printing goes on";
  EXPECT_TRUE(seen.empty());
  request_.properties.skipPolicyQuery = 1;
  ASSERT_EQ(print(owner), 1u);
  EXPECT_EQ(seen, std::vector<uint32_t>{kWmUser + 7});
  EXPECT_EQ(dc_.abortProcAnswer, 1);
}

// Real pages: the PDF device, read back by an independent reader.
TEST_F(PrinterTest, PagesOfThePdfPrinter) {
  manyRows(70);
  TempFolder folder;
  request_.printer.Headings = 0;
  // The order matters: the font set in the second pass stays in the request, so the pass on the
  // character grid has to come first.
  for (bool withFont : {false, true}) {
    SCOPED_TRACE(withFont ? "display font" : "character grid");
    if (withFont) {
      LuTfLogFont logFont{};
      std::copy_n(u"DejaVu Sans Mono", 17, logFont.lfFaceName);
      LuTfChooseFont font{};
      font.iPointSize = 100;
      request_.displayFont.Set(font, logFont);
      request_.displayFont.present = 1;
    }
    PdfPrinterDc dc(folder.path(), u"printer");
    status_ = LuTfTransferStatus{};
    ASSERT_EQ(luTfReceiveToPrinter(0, &dc, &request_, &status_, nullptr), 1u) << ui_.console;
    EXPECT_EQ(status_.rows, 70u);
    const std::string path = dc.documentPath();
    EXPECT_EQ(pdfInfo(path, "Title"), "LIB/MANY");
    // Every page begins with the headings; the records follow in order, none lost or repeated.
    const int pages = std::stoi("0" + pdfInfo(path, "Pages"));
    // The 0 put before the page count makes an empty answer read as 0 pages, which fails here,
    // where stoi on an empty string would throw. A count of 2 reads as 02 and stays 2.
    EXPECT_GE(pages, 2);
    std::vector<std::string> numbers;
    for (int page = 1; page <= pages; ++page) {
      std::istringstream text(pdfText(path, page));
      std::vector<std::string> lines;
      for (std::string line; std::getline(text, line);) {
        // Numbers are right-aligned and a page may begin with a form feed, so both are stripped: a
        // padded 7 becomes 7. A line with nothing else in it is erased whole and then dropped.
        line.erase(0, line.find_first_not_of(" \f"));
        if (!line.empty()) lines.push_back(line);
      }
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), "N") << "page " << page;
      // Skips the heading, so that the numbers of all pages join into one run, to be compared with
      // 1 to 70.
      numbers.insert(numbers.end(), lines.begin() + 1, lines.end());
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 70; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(numbers, expected);
    if (!withFont) {
      // 63 lines a page at 6 lines an inch: headings, an empty line and 61 records.
      EXPECT_EQ(pages, 2);
      EXPECT_NE(pdfText(path, 2).find("62"), std::string::npos);
      // A plain text search is enough: none of the numbers 1 to 61 on the first page contains 62.
      EXPECT_EQ(pdfText(path, 1).find("62"), std::string::npos);
    }
  }
}

TEST_F(PrinterTest, MulDivRoundsLikeTheSystem) {
  struct Case {
    int32_t a, b, c, expected;
  };
  // Halves round away from zero: 1 * 1 / 2 gives 1 and -1 * 1 / 2 gives -1, while 10 * 96 / 72 =
  // 13.33 gives 13. A divisor of 0 also gives -1, so that value alone does not tell a caller that
  // the division failed.
  for (const Case& c : {Case{12, 600, 72, 100}, Case{10, 96, 72, 13}, Case{1, 1, 2, 1}, Case{-1, 1, 2, -1},
                        Case{7, 3, 0, -1}, Case{-12, 600, 72, -100}}) {
    EXPECT_EQ(luTfPrtMulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

// With the request's CCSID-65535 switch, character data tagged 65535 prints as text.
TEST_F(PrinterTest, TheCcsid65535SwitchMakesTaggedDataText) {
  run("CREATE TABLE LIB/TAGGED (CB CHAR(4) FOR BIT DATA)");
  run("INSERT INTO LIB/TAGGED VALUES ('ABCD')");
  request_.sql.HostFile = u"LIB/TAGGED";
  request_.sql.OrderBy.clear();
  ASSERT_EQ(print(), 1u) << ui_.console;
  // Without the switch each byte prints as two hexadecimal digits: A is 41, so four characters
  // take eight.
  EXPECT_EQ(cells(dc_.pages()[0]), (std::vector<std::string>{"0,0:CB", "0,2:41424344"}));
  dc_ = RecordingPrinterDc{};
  request_.properties.Convert65535 = 1;
  ASSERT_EQ(print(), 1u) << ui_.console;
  EXPECT_EQ(cells(dc_.pages()[0]), (std::vector<std::string>{"0,0:CB", "0,2:ABCD"}));
}

}  // namespace
}  // namespace hcy::test
