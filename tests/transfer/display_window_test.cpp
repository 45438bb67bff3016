// The display window against the embedded host on the headless ui layer: the download shown cell by
// cell, sorting by column, selection and copy to the clipboard, Cancel and the question when the
// worker does not stop, the notification dialog, and the window's closed state.
#include "transfer/display_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.hpp"
#include "hcytfutl/host_session.h"
#include "platform/admin.hpp"
#include "platform/sync.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

constexpr auto kGenerous = std::chrono::seconds(30);

// The layer with hooks: it tells the test when the list gets the focus (the worker's last message),
// and can hold the worker when it sends the cell of a chosen row.
class DisplayUi : public ConsoleUi {
 public:
  WindowHandle dialogItem(WindowHandle dialog, int32_t id) override {
    const WindowHandle item = ConsoleUi::dialogItem(dialog, id);
    if (id == kLuTfDisplayList) {
      std::lock_guard lock(mutex);
      this->dialog = dialog;
      list = item;
      changed.notify_all();
    }
    return item;
  }
  WindowHandle setFocus(WindowHandle window) override {
    {
      std::lock_guard lock(mutex);
      if (window == list) ++focusCount;
    }
    changed.notify_all();
    return ConsoleUi::setFocus(window);
  }
  bool showWindow(WindowHandle window, int32_t command) override {
    {
      std::lock_guard lock(mutex);
      shows.push_back({window, command});
    }
    return ConsoleUi::showWindow(window, command);
  }
  intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == kLuTfDisplayMsgAddCell) {
      const auto* cell = reinterpret_cast<const LuTfDisplayCellRecord*>(lParam);
      std::unique_lock lock(mutex);
      if (holdAtRow >= 0 && cell->row == static_cast<uint32_t>(holdAtRow) && cell->column == 0) {
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
      }
    }
    return ConsoleUi::sendMessage(window, message, wParam, lParam);
  }
  bool endDialog(WindowHandle dialog, intptr_t result) override {
    const bool ended = ConsoleUi::endDialog(dialog, result);
    { std::lock_guard lock(mutex); }
    changed.notify_all();
    return ended;
  }
  int32_t messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                     uint32_t style) override {
    const int32_t answer = ConsoleUi::messageBox(owner, text, caption, style);
    { std::lock_guard lock(mutex); }
    changed.notify_all();
    return answer;
  }

  bool waitFor(const std::function<bool()>& ready) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kGenerous, ready);
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      held = false;
      holdAtRow = -1;
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  WindowHandle dialog = kNoWindow;
  WindowHandle list = kNoWindow;
  int focusCount = 0;
  std::vector<std::pair<WindowHandle, int32_t>> shows;
  int holdAtRow = -1;
  bool held = false;
};

// The policy of the administrator, which can hold the worker at its first question.
class HoldingPolicy : public AdminPolicy {
 public:
  bool allowedWithWindow(void*, uint32_t functionId, const HostSystem*) override { return ask(functionId); }
  bool allowed(uint32_t functionId, const HostSystem*) override { return ask(functionId); }
  bool allowedWithText(uint32_t functionId, const HostSystem*, std::u16string*) override { return ask(functionId); }

  bool ask(uint32_t functionId) {
    std::unique_lock lock(mutex);
    asked.push_back(functionId);
    changed.notify_all();
    changed.wait(lock, [&] { return !hold; });
    return allow;
  }
  bool waitAsked() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kGenerous, [&] { return !asked.empty(); });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> asked;
  bool hold = false;
  bool allow = true;
};

// What the caller's notification dialog saw.
struct Notified {
  std::atomic<int> calls{0};
  LuTfTransferStatus status{};
  void reset() {
    calls = 0;
    status = LuTfTransferStatus{};
  }
};
Notified notified;

// Runs on the dialog's thread; ending its dialog tells the test.
intptr_t notifyProc(LuTfWindowHandle dialog, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message == kWmInitDialog) {
    std::memcpy(&notified.status, reinterpret_cast<const void*>(lParam), sizeof notified.status);
    ++notified.calls;
    ui().endDialog(dialog, 1);
  }
  return 0;
}

std::string utf8(const std::u16string& s) { return toUtf8(s); }

class DisplayWindowTest : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    // A session of its own with a stop event, as the calling program makes one.
    stopEvent_ = sync().createEvent(true, false);
    stopSession_ = std::make_unique<LuTfHostSession>(stopEvent_);
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    ASSERT_TRUE(stopSession_->ConnectOrReuse(kSystem, options_, properties_, reporter)) << ui_.console;
    request_.session = stopSession_.get();
    request_.OutputDevice = kRcsDisplay;
    request_.sql.OrderBy = u"EMPNO";
    request_.properties.Notify = 0;
    owner_ = displayUi_.createWindow(u"caller", nullptr);
    luTfDisplaySetWaits(0, 10000);
    notified.reset();
  }
  void TearDown() override {
    policy_.release();
    if (show_.joinable()) {
      cancel();
      show_.join();
    }
    luTfDisplaySetWaits(200, 10000);
    policyScope_.reset();
    stopSession_->Close();
    stopSession_.reset();
    RecordSetTest::TearDown();
  }

  // Opens the window on a thread of its own, as the caller's thread would run it.
  void open(LuTfNotifyDialogProc proc = nullptr) {
    show_ = std::thread([this, proc] { showResult_ = luTfDisplayShow(owner_, &request_, proc); });
    ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.list != kNoWindow; }));
  }
  // Opens the window and waits for the worker's end (the list gets the focus).
  void openAndFill() {
    open();
    ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.focusCount > 0; }));
  }
  void command(uint32_t id) { displayUi_.sendMessage(displayUi_.dialog, kWmCommand, id, 0); }
  void cancel() { command(static_cast<uint32_t>(kIdCancel)); }
  // Closes the window and waits until luTfDisplayShow has returned.
  void close() {
    cancel();
    show_.join();
  }
  std::vector<std::vector<std::string>> shown() {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : displayUi_.renderList(displayUi_.list)) {
      std::vector<std::string> cells;
      for (const auto& c : row) cells.push_back(utf8(c));
      out.push_back(cells);
    }
    return out;
  }
  std::vector<std::string> column(size_t k) {
    std::vector<std::string> out;
    for (const auto& row : shown()) out.push_back(k < row.size() ? row[k] : "<none>");
    return out;
  }
  std::u16string statusText() {
    return displayUi_.windowText(displayUi_.windowLong(displayUi_.dialog, 8));
  }
  void selectRows(std::initializer_list<int32_t> rows) {
    for (int32_t r : rows) displayUi_.listSetItemState(displayUi_.list, r, kLvisSelected, kLvisSelected);
  }
  std::vector<uint8_t> clipboard(uint32_t format) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(displayUi_.clipboardData(format, &bytes)) << format;
    return bytes;
  }
  static std::u16string unicodeText(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
      if (c == 0) break;
      text += c;
    }
    return text;
  }

  // The administrator's policy, holding the worker at its question.
  void holdWorker() {
    policy_.hold = true;
    policy_.asked.clear();
    if (!policyScope_) policyScope_.emplace(policy_);
  }
  bool waitForBoxes(size_t count) {
    return displayUi_.waitFor([&] { return displayUi_.shownMessageBoxes().size() >= count; });
  }

  DisplayUi displayUi_;
  ScopedService<Ui> displayScope_{displayUi_};
  HoldingPolicy policy_;
  std::optional<ScopedService<AdminPolicy>> policyScope_;
  Handle stopEvent_ = nullptr;
  std::unique_ptr<LuTfHostSession> stopSession_;
  WindowHandle owner_ = kNoWindow;
  std::thread show_;
  std::atomic<uint32_t> showResult_{99};
};

TEST_F(DisplayWindowTest, EveryCellOfEveryRowIsShownThroughTheDisplayInfo) {
  openAndFill();
  const auto rows = shown();
  ASSERT_EQ(rows.size(), 4u);
  // Text as the host holds it (CHAR 8, blank-padded); numbers as their text.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"          1", "ADAMS   ", "    10", "    1200.50"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"          4", "CLARK   ", "    30", "      50.00"}));
  // Every sub-item asks its parent: the list holds no text of its own.
  ListViewItem item;
  ASSERT_TRUE(displayUi_.listItem(displayUi_.list, 1, &item));
  ASSERT_EQ(item.callbackText.size(), 4u);
  for (bool callback : item.callbackText) EXPECT_TRUE(callback);

  EXPECT_EQ(utf8(displayUi_.windowText(displayUi_.dialog)), "TESTSYS - LIB/EMP");
  EXPECT_EQ(utf8(statusText()), "4 rows received");
  EXPECT_NE(displayUi_.windowLong(displayUi_.dialog, kGwlExStyle) & kWsExAppWindow, 0);
  struct Expected {
    const char* name;
    int32_t format;
  };
  const Expected columns[] = {{"EMPNO", kLvcfmtLeft}, {"NAME", kLvcfmtLeft}, {"DEPT", kLvcfmtRight},
                              {"SAL", kLvcfmtRight}};
  ASSERT_EQ(displayUi_.listColumnCount(displayUi_.list), 4);
  for (int32_t c = 0; c < 4; ++c) {
    ListViewColumn col;
    ASSERT_TRUE(displayUi_.listColumn(displayUi_.list, c, &col));
    EXPECT_EQ(utf8(col.text), columns[c].name);
    EXPECT_EQ(col.format, columns[c].format) << c;
  }
  const WindowHandle bar = displayUi_.windowLong(displayUi_.dialog, 8);
  close();
  EXPECT_EQ(showResult_, 0u);
  EXPECT_EQ(utf8(displayUi_.windowText(bar)), "Closing the window...");
  // The caller's window is minimised while the display runs, and comes back after.
  EXPECT_EQ(displayUi_.shows, (std::vector<std::pair<WindowHandle, int32_t>>{{owner_, kSwShowMinimized},
                                                                             {owner_, kSwShowNormal}}));
}

TEST_F(DisplayWindowTest, TheStatusBarCountsTheRowsAfterEveryRow) {
  displayUi_.holdAtRow = 2;
  open();
  ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.held; }));
  EXPECT_EQ(utf8(statusText()), "2 rows received");
  displayUi_.release();
  ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.focusCount > 0; }));
  EXPECT_EQ(utf8(statusText()), "4 rows received");
}

TEST_F(DisplayWindowTest, ColumnWidthsFollowTheListsWidth) {
  HoldingPolicy& policy = policy_;
  holdWorker();
  struct Case {
    int32_t dialogWidth;
    std::vector<int32_t> widths;
  };
  // Four columns: wider than 4 x 100 pixels shares the width; narrower keeps 100 and the last gets 150.
  for (const Case& c : {Case{1000, {250, 250, 250, 250}}, Case{240, {100, 100, 100, 150}}}) {
    holdWorker();
    displayUi_.list = kNoWindow;
    displayUi_.focusCount = 0;
    open();
    ASSERT_TRUE(policy.waitAsked());
    displayUi_.setWindowSize(displayUi_.dialog, c.dialogWidth, 400);
    displayUi_.sendMessage(displayUi_.dialog, kWmSize, 0, 0);
    policy.release();
    ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.focusCount > 0; }));
    for (int32_t k = 0; k < 4; ++k) {
      ListViewColumn col;
      ASSERT_TRUE(displayUi_.listColumn(displayUi_.list, k, &col)) << c.dialogWidth << " column " << k;
      EXPECT_EQ(col.width, c.widths[static_cast<size_t>(k)]) << c.dialogWidth << " column " << k;
    }
    Rect list;
    ASSERT_TRUE(displayUi_.windowRect(displayUi_.list, &list));
    EXPECT_EQ(list.width(), c.dialogWidth);
    EXPECT_EQ(list.height(), 400 - 20) << "the status bar keeps its height";
    close();
  }
  EXPECT_EQ(policy.asked, (std::vector<uint32_t>{3011}));  // of the last run
}

TEST_F(DisplayWindowTest, AColumnClickSortsAscendingThenDescending) {
  run("CREATE TABLE LIB/S (T VARCHAR(5), N INTEGER)");
  run("INSERT INTO LIB/S VALUES ('b', 10), ('B', 9), ('a', NULL), ('c', 100)");
  request_.sql.HostFile = u"LIB/S";
  request_.sql.OrderBy.clear();
  openAndFill();
  // Numbers are right-aligned in their width. A null number shows as its dash: no digit, so it sorts
  // after the numbers ascending.
  displayUi_.clickListColumn(displayUi_.list, 1);
  EXPECT_EQ(column(1), (std::vector<std::string>{"          9", "         10", "        100", "          -"}));
  displayUi_.clickListColumn(displayUi_.list, 1);
  EXPECT_EQ(column(1), (std::vector<std::string>{"          -", "        100", "         10", "          9"}));
  // Texts without regard to case, a small letter before its capital.
  displayUi_.clickListColumn(displayUi_.list, 0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"a    ", "b    ", "B    ", "c    "}));
  displayUi_.clickListColumn(displayUi_.list, 0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"c    ", "B    ", "b    ", "a    "}));
  // Rows move whole.
  EXPECT_EQ(shown()[0], (std::vector<std::string>{"c    ", "        100"}));
}

// The special words come from the dialog module at attach.
class DisplayCompare : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(luTfProcessAttach()); }
  void TearDown() override { luTfProcessDetach(); }
  TestEnvironment env_;
};

TEST_F(DisplayCompare, CellsOfEachKindOfColumnCompareAsTheirKindAsks) {
  // Ascending order of a decimal floating-point column: the special words around the numbers.
  const std::u16string negNaN = luTfSpecialNumberWord(kLuTfNegativeNaN);
  const std::u16string negInf = luTfSpecialNumberWord(kLuTfNegativeInfinity);
  const std::u16string nan = luTfSpecialNumberWord(kLuTfNaN);
  const std::u16string inf = luTfSpecialNumberWord(kLuTfInfinity);
  const std::vector<std::u16string> ordered = {negNaN, negInf, u"-5", u"2.5", u"10", u"abc", inf, nan, u""};
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      const int r = luTfDisplayCompareCells(ordered[i], ordered[j], kLuTfFieldDecFloatWide);
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, expected) << utf8(ordered[i]) << " vs " << utf8(ordered[j]);
    }
  }
  struct Case {
    const char16_t* x;
    const char16_t* y;
    uint32_t type;
    int sign;
  };
  const Case cases[] = {
      {u"9", u"10", kLuTfFieldNumericText, -1},  // by value, not by text
      {u"10", u"abc", kLuTfFieldNumericText, -1},
      {u"abc", u"-", kLuTfFieldNumericText, 0},  // neither is a number
      {u"1e3", u"999", kLuTfFieldNumericText, 1},
      {u" 7", u"+7", kLuTfFieldNumericText, 0},
      {u"9", u"10", kLuTfFieldUtf16, 1},  // as text
      {u"abc", u"ABD", kLuTfFieldUtf16, -1},
  };
  for (const Case& c : cases) {
    const int r = luTfDisplayCompareCells(c.x, c.y, c.type);
    EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << utf8(c.x) << " vs " << utf8(c.y) << " type " << c.type;
  }
}

TEST_F(DisplayCompare, ANumberIsATextWithADigit) {
  struct Case {
    const char16_t* text;
    uint32_t result;
    double value;
  };
  const Case cases[] = {{u"12.5", 0, 12.5}, {u"-3", 0, -3},  {u"abc1", 0, 0},  {u"", 1, 0},
                        {u"abc", 1, 0},     {u"  -", 1, 0},   {u"4 apples", 0, 4}, {u"1e2", 0, 100}};
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(luTfDisplayParseNumber(c.text, &value), c.result) << utf8(c.text);
    EXPECT_DOUBLE_EQ(value, c.value) << utf8(c.text);
  }
}

TEST_F(DisplayWindowTest, SelectedRowsAreCopiedAsTextAndAsTheCommaSeparatedImage) {
  openAndFill();
  selectRows({0, 2});
  command(kLuTfDisplayCopy);
  EXPECT_EQ(utf8(unicodeText(clipboard(kCfUnicodeText))),
            "          1\tADAMS   \t    10\t    1200.50\r\n          3\tALLEN   \t    10\t     100.01\r\n");
  const std::vector<uint8_t> csv = clipboard(displayUi_.registerClipboardFormat(u"Csv"));
  EXPECT_EQ(std::string(csv.begin(), csv.end()), "1,\"ADAMS   \",10,1200.50\r\n3,\"ALLEN   \",10,100.01\r\n");
  const uint32_t biffFormat = displayUi_.registerClipboardFormat(u"Biff3");
  // The worksheet image: a BIFF3 stream from BOF to EOF.
  const std::vector<uint8_t> biff = clipboard(biffFormat);
  ASSERT_GE(biff.size(), 8u);
  EXPECT_EQ(biff[0] | (biff[1] << 8), 0x0209);
  EXPECT_EQ(biff[biff.size() - 4] | (biff[biff.size() - 3] << 8), 0x000A);
  // Invert, then copy again: the other two rows, in list order.
  command(kLuTfDisplayInvert);
  command(kLuTfDisplayCopy);
  EXPECT_EQ(utf8(unicodeText(clipboard(kCfUnicodeText))),
            "          2\tBAKER   \t    20\t      99.99\r\n          4\tCLARK   \t    30\t      50.00\r\n");
  command(kLuTfDisplaySelectAll);
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(displayUi_.listItemState(displayUi_.list, i, kLvisSelected)) << i;
}

TEST_F(DisplayWindowTest, ACopyWithoutSelectionGivesAnEmptyTextAndEmptyImages) {
  openAndFill();
  command(kLuTfDisplayCopy);
  const std::vector<uint8_t> text = clipboard(kCfUnicodeText);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0] | text[1], 0);
  const std::vector<uint8_t> csv = clipboard(displayUi_.registerClipboardFormat(u"Csv"));
  // The image of no cells: one row of empty cells, one per column.
  EXPECT_EQ(std::string(csv.begin(), csv.end()), "\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(DisplayWindowTest, TheDecimalSeparatorOfTheRequestGoesIntoTheImage) {
  request_.formatOptions.SetDecimalSeparator(u",");
  openAndFill();
  const auto rows = shown();
  ASSERT_EQ(rows.size(), 4u);
  selectRows({1});
  command(kLuTfDisplayCopy);
  const std::vector<uint8_t> csv = clipboard(displayUi_.registerClipboardFormat(u"Csv"));
  EXPECT_EQ(rows[1][3], "      99,99");
  // The image reads the cell's number with the request's separator and writes it as a number.
  EXPECT_EQ(std::string(csv.begin(), csv.end()), "2,\"BAKER   \",20,99.99\r\n");
}

TEST_F(DisplayWindowTest, FloatingPointCellsAreCopiedAsTheNumbersShown) {
  run("CREATE TABLE LIB/F (D DOUBLE, R REAL)");
  run("INSERT INTO LIB/F VALUES (2.5, -0.125)");
  request_.sql.HostFile = u"LIB/F";
  request_.sql.OrderBy.clear();
  openAndFill();
  const auto rows = shown();
  ASSERT_EQ(rows.size(), 1u);
  selectRows({0});
  command(kLuTfDisplayCopy);
  const std::vector<uint8_t> csv = clipboard(displayUi_.registerClipboardFormat(u"Csv"));
  // The cells are number texts whatever the column's field type: the image takes them as numbers.
  EXPECT_EQ(std::string(csv.begin(), csv.end()), "2.50000000000000,-0.125000000\r\n") << rows[0][0] << "|" << rows[0][1];
}

TEST_F(DisplayWindowTest, TheRequestsDisplayFontGoesToTheList) {
  LuTfLogFont logFont{};
  logFont.lfHeight = -13;
  logFont.lfWeight = 700;
  std::copy_n(u"Mono", 5, logFont.lfFaceName);
  LuTfChooseFont font{};
  font.lStructSize = sizeof font;
  font.rgbColors = 0x00FF0000;
  request_.displayFont.Set(font, logFont);
  request_.displayFont.present = 1;
  openAndFill();
  LogFont shownFont;
  ASSERT_TRUE(displayUi_.font(displayUi_.list, &shownFont));
  EXPECT_EQ(shownFont.height, -13);
  EXPECT_EQ(shownFont.weight, 700);
  EXPECT_EQ(std::u16string(shownFont.faceName), u"Mono");
  EXPECT_EQ(displayUi_.textColor(displayUi_.list), 0x00FF0000u);
}

// The clipboard can be held by another program: the copy then leaves nothing behind.
class BusyClipboardUi : public DisplayUi {
 public:
  bool openClipboard(WindowHandle) override { return false; }
};

TEST_F(DisplayWindowTest, ACopyWhileTheClipboardIsBusyPlacesNothing) {
  BusyClipboardUi busy;
  ScopedService<Ui> scope(busy);
  // The window runs on the busy layer from the start.
  WindowHandle owner = busy.createWindow(u"caller", nullptr);
  std::thread show([&] { luTfDisplayShow(owner, &request_, nullptr); });
  ASSERT_TRUE(busy.waitFor([&] { return busy.focusCount > 0; }));
  busy.listSetItemState(busy.list, -1, kLvisSelected, kLvisSelected);
  busy.sendMessage(busy.dialog, kWmCommand, kLuTfDisplayCopy, 0);
  EXPECT_FALSE(busy.clipboardData(kCfUnicodeText, nullptr));
  busy.sendMessage(busy.dialog, kWmCommand, static_cast<uintptr_t>(kIdCancel), 0);
  show.join();
}

TEST_F(DisplayWindowTest, TheContextMenuOpensOnAnItemOnly) {
  openAndFill();
  Rect list;
  ASSERT_TRUE(displayUi_.windowRect(displayUi_.list, &list));
  // Rows are 16 pixels high below a 20-pixel header: (5, 30) is on the first row, (5, 200) below the last.
  auto at = [&](int32_t x, int32_t y) {
    const intptr_t point = ((list.top + y) << 16) | ((list.left + x) & 0xFFFF);
    displayUi_.sendMessage(displayUi_.dialog, kWmContextMenu, 0, point);
  };
  at(5, 200);
  EXPECT_TRUE(displayUi_.shownPopupMenus().empty());
  at(5, 30);
  const auto menus = displayUi_.shownPopupMenus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].menuId, kLuTfDisplayMenu);
  EXPECT_EQ(menus[0].subMenu, 0);
  EXPECT_EQ(menus[0].owner, displayUi_.dialog);
  EXPECT_EQ(menus[0].flags, kTpmRightButton);
}

TEST_F(DisplayWindowTest, ASuccessfulRunShowsTheNotificationDialogWithTheStatusBlock) {
  struct Case {
    uint8_t notify;
    bool withProc;
    int calls;
  };
  for (const Case& c : {Case{1, true, 1}, Case{0, true, 0}, Case{1, false, 0}}) {
    notified.reset();
    request_.properties.Notify = c.notify;
    displayUi_.list = kNoWindow;
    displayUi_.focusCount = 0;
    open(c.withProc ? notifyProc : nullptr);
    if (c.calls) {
      ASSERT_TRUE(displayUi_.waitFor([&] { return notified.calls > 0; }));
    } else {
      // Without a notification the list only gets the focus.
      ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.focusCount > 0; }));
    }
    close();
    EXPECT_EQ(notified.calls, c.calls) << int(c.notify) << c.withProc;
  }
  // The status block of the run with the notification.
  request_.properties.Notify = 1;
  notified.reset();
  displayUi_.list = kNoWindow;
  open(notifyProc);
  ASSERT_TRUE(displayUi_.waitFor([&] { return notified.calls > 0; }));
  close();
  EXPECT_EQ(notified.status.runKind, 3);
  EXPECT_EQ(notified.status.rows, 4u);
  EXPECT_EQ(notified.status.untranslated, -1);
  EXPECT_EQ(notified.status.userStopped, 0u);
  EXPECT_EQ(notified.status.success, 1u);
}

TEST_F(DisplayWindowTest, CancelDuringTheDownloadStopsTheEngineAtItsNextCell) {
  run("CREATE TABLE LIB/MANY (N INTEGER, T CHAR(3))");
  std::string sql = "INSERT INTO LIB/MANY VALUES (0, 'r0')";
  for (int i = 1; i < 50; ++i) sql += ", (" + std::to_string(i) + ", 'r" + std::to_string(i) + "')";
  run(sql);
  request_.sql.HostFile = u"LIB/MANY";
  request_.sql.OrderBy = u"N";
  request_.properties.Notify = 1;
  displayUi_.holdAtRow = 3;
  open(notifyProc);
  ASSERT_TRUE(displayUi_.waitFor([&] { return displayUi_.held; }));
  // The worker is about to hand over row 3. Cancel closes the gate and asks for the stop; the dialog
  // then waits for the worker, which still delivers the cell it holds and stops at the next one.
  cancel();
  ASSERT_EQ(sync().wait(stopEvent_, 30000), kWaitObject0);
  displayUi_.release();
  show_.join();
  EXPECT_EQ(showResult_, 0u);
  EXPECT_EQ(notified.calls, 0) << "no notification after Cancel";
  EXPECT_EQ(displayUi_.listItemCount(displayUi_.list), 3) << "rows 0 to 2; row 3 never completed";
  EXPECT_TRUE(displayUi_.shownMessageBoxes().empty()) << "the worker stopped in time: no question";
  // The stop the window asked for ended with it: the session serves the next transfer.
  EXPECT_EQ(stopSession_->CheckStop(), LuTfHostSession::kNotStopped);
}

TEST_F(DisplayWindowTest, AWorkerThatDoesNotStopBringsTheQuestion) {
  HoldingPolicy& policy = policy_;
  holdWorker();
  luTfDisplaySetWaits(0, 50);
  displayUi_.scriptMessageBoxAnswers({kIdNo});
  open();
  ASSERT_TRUE(policy.waitAsked());
  cancel();
  // No: the window stays.
  ASSERT_TRUE(waitForBoxes(1));
  const MessageBoxRecord box = displayUi_.shownMessageBoxes()[0];
  EXPECT_EQ(utf8(box.text), "The transfer has not stopped yet. End the connection to the host system and close the window?");
  EXPECT_EQ(utf8(box.caption), "Data Transfer");
  EXPECT_EQ(box.style, kMbYesNo | kMbIconQuestion);
  EXPECT_EQ(box.owner, displayUi_.dialog);
  EXPECT_TRUE(displayUi_.isWindow(displayUi_.dialog));
  // The worker ends: the next Cancel closes without a question.
  policy.release();
  close();
  EXPECT_EQ(displayUi_.shownMessageBoxes().size(), 1u);
  EXPECT_EQ(showResult_, 0u);
}

TEST_F(DisplayWindowTest, YesToTheQuestionEndsTheHostConversationAndCloses) {
  HoldingPolicy& policy = policy_;
  holdWorker();
  luTfDisplaySetWaits(0, 50);
  displayUi_.scriptMessageBoxAnswers({kIdYes});
  open();
  ASSERT_TRUE(policy.waitAsked());
  cancel();
  ASSERT_TRUE(waitForBoxes(1));
  ASSERT_TRUE(displayUi_.waitFor([&] { return !displayUi_.isWindow(displayUi_.dialog); }));
  EXPECT_EQ(stopSession_->State(), LuTfHostSession::kFailed) << "the forced wait ended the conversation";
  // The window is gone; luTfDisplayShow still waits for the worker, which uses the caller's request
  // and the status block of its frame.
  EXPECT_EQ(showResult_, 99u) << "returned before its worker ended";
  policy.release();
  show_.join();
  EXPECT_EQ(showResult_, 0u);
}

TEST_F(DisplayWindowTest, ARefusedPolicyLeavesTheWindowOpenAndEmpty) {
  std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=3011\n";
  openAndFill();
  EXPECT_EQ(displayUi_.listColumnCount(displayUi_.list), 0);
  EXPECT_EQ(displayUi_.listItemCount(displayUi_.list), 0);
  EXPECT_TRUE(displayUi_.isWindow(displayUi_.dialog));
  close();
  EXPECT_EQ(request_.PCFileType, 1u) << "the request's own type comes back";
}

TEST_F(DisplayWindowTest, AFailedQueryClosesTheWindowByItself) {
  request_.sql.HostFile = u"LIB/MISSING";
  displayUi_.scriptMessageBoxAnswers({kIdOk, kIdOk});
  open();
  show_.join();
  EXPECT_EQ(showResult_, 0u);
  EXPECT_FALSE(displayUi_.shownMessageBoxes().empty()) << "the record set reported on the window";
  EXPECT_EQ(request_.PCFileType, 1u);
}

TEST_F(DisplayWindowTest, AMissingDialogModuleIsReportedAndNoWindowRuns) {
  env_.installDir.remove("hcytfdr.cat");
  EXPECT_EQ(luTfDisplayShow(owner_, &request_, nullptr), 1u);
  EXPECT_EQ(displayUi_.list, kNoWindow);
  EXPECT_NE(displayUi_.console.find("HCYTFDR.DLL"), std::string::npos) << displayUi_.console;
}

TEST_F(DisplayWindowTest, WithoutAWindowColumnsAndCellsAreRefusedAndTheEngineStops) {
  EXPECT_EQ(luTfDisplayAddColumn(u"A", 0, 0, kLuTfFieldUtf16), 1u);
  EXPECT_EQ(luTfDisplayAddCell(u"x", 0, 0), 1u);
  EXPECT_EQ(luTfDisplayEndData(), 1u);
  // The engine of a window that was closed: its first column finds no window.
  LuTfTransferStatus status{};
  request_.PCFileType = 5;
  EXPECT_EQ(luTfReceiveToDisplay(owner_, &request_, &status), 0u);
  EXPECT_EQ(status.userStopped, 1u);
  EXPECT_EQ(status.success, 1u);
  EXPECT_EQ(status.rows, 0u);
  EXPECT_EQ(status.runKind, 3);
  EXPECT_EQ(request_.PCFileType, 5u);
  // A closed window answers the list's questions with empty texts.
  ListViewDisplayInfo info;
  info.header.code = kLvnGetDispInfo;
  info.mask = kLvifText;
  openAndFill();
  close();
  luTfDisplayDlgProc(displayUi_.dialog, kWmNotify, 0, reinterpret_cast<intptr_t>(&info));
  ASSERT_NE(info.text, nullptr);
  EXPECT_EQ(std::u16string(info.text), u"");
  // Only a question for the text alone is answered.
  ListViewDisplayInfo other = info;
  other.mask = kLvifText | kLvifParam;
  other.text = nullptr;
  luTfDisplayDlgProc(displayUi_.dialog, kWmNotify, 0, reinterpret_cast<intptr_t>(&other));
  EXPECT_EQ(other.text, nullptr);
}

TEST_F(DisplayWindowTest, AStopAskedForBeforeTheStartShowsNothing) {
  sync().setEvent(stopEvent_);
  openAndFill();
  EXPECT_EQ(displayUi_.listItemCount(displayUi_.list), 0);
  close();
  EXPECT_EQ(showResult_, 0u);
  EXPECT_EQ(stopSession_->CheckStop(), LuTfHostSession::kStopRequested) << "the caller's stop stays";
}

}  // namespace
}  // namespace hcy::test
