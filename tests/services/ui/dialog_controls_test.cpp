// The dialog side of the headless layer: messages other threads send a running dialog, the list view
// as a model its parent answers, menus, the status bar, global memory and the clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "services/ui/headless_ui.hpp"

namespace hcy {
namespace {

constexpr uint32_t kProbe = 0xC401;
constexpr uint32_t kQuit = 0xC402;
// This bounds the waits on futures only. sendMessage and join have no limit of their own.
constexpr auto kGenerous = std::chrono::seconds(30);

class DialogControlsTest : public ::testing::Test {
 protected:
  // Each test has its own layer, so windows, menus and clipboard content do not carry over.
  HeadlessUi ui;
};

TEST_F(DialogControlsTest, ASendFromAnotherThreadRunsOnTheDialogsThreadAndReturnsItsResult) {
  // The handle exists only once the dialog is running, so the promise carries it to the test's
  // thread.
  std::promise<WindowHandle> started;
  std::thread::id dialogThread;
  std::vector<uint32_t> order;  // touched on the dialog's thread only
  // The start value differs from the expected 7, so a dialog that never returned a result is
  // noticed.
  intptr_t ended = -1;
  std::thread runner([&] {
    dialogThread = std::this_thread::get_id();
    // The call blocks this thread until endDialog and then returns the value given there.
    ended = ui.dialogBox(nullptr, 1, kNoWindow,
                         [&](WindowHandle d, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
                           if (m == kWmInitDialog) {
                             started.set_value(d);
                           } else if (m == kProbe) {
                             EXPECT_EQ(std::this_thread::get_id(), dialogThread);
                             order.push_back(m);
                             // Posted and not sent, so the procedure first returns its answer to
                             // the waiting sender and ends the dialog on a later message.
                             ui.postMessage(d, kQuit, 0, 0);
                             return static_cast<intptr_t>(wp + 1);
                           } else if (m == kQuit) {
                             order.push_back(m);
                             ui.endDialog(d, 7);
                           }
                           return 0;
                         },
                         0);
  });
  auto future = started.get_future();
  ASSERT_EQ(future.wait_for(kGenerous), std::future_status::ready);
  const WindowHandle dialog = future.get();
  // Sent before the dialog's loop may even run: it waits for the loop and gets the procedure's result.
  EXPECT_EQ(ui.sendMessage(dialog, kProbe, 41, 0), 42);
  // The join comes before order and ended are read, since the other thread writes them without a
  // lock.
  runner.join();
  EXPECT_EQ(order, (std::vector<uint32_t>{kProbe, kQuit}));
  EXPECT_EQ(ended, 7);
  EXPECT_EQ(ui.sendMessage(dialog, kProbe, 1, 0), 0) << "no dialog any more";
}

TEST_F(DialogControlsTest, ASenderWaitingOnADialogThatEndsGetsZero) {
  std::promise<WindowHandle> started;
  std::promise<void> sending;
  auto sendingFuture = sending.get_future();
  std::thread runner([&] {
    ui.dialogBox(nullptr, 1, kNoWindow,
                 [&](WindowHandle d, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
                   if (m == kWmInitDialog) {
                     started.set_value(d);
                     // Ends without handling what the other thread sends.
                     sendingFuture.wait_for(kGenerous);
                     // The dialog ends while still inside its first message, so its loop never
                     // gets to handle the probe.
                     ui.endDialog(d, 0);
                   }
                   // A value other than zero shows whether the procedure was wrongly asked to
                   // answer the probe.
                   return 99;
                 },
                 0);
  });
  auto future = started.get_future();
  ASSERT_EQ(future.wait_for(kGenerous), std::future_status::ready);
  const WindowHandle dialog = future.get();
  // This has to come before the send, because the send blocks this thread. The dialog may end
  // before or after the message arrives, and the sender must get zero either way.
  sending.set_value();
  EXPECT_EQ(ui.sendMessage(dialog, kProbe, 0, 0), 0);
  runner.join();
}

TEST_F(DialogControlsTest, PeekOnTheDialogsThreadHandlesSentMessagesAndFiltersByRange) {
  const WindowHandle w = ui.createWindow(u"w", nullptr);
  ui.postMessage(w, 0x0100, 0, 0);
  ui.postMessage(w, kWmCommand, 2, 0);
  ui.postMessage(w, kWmCommand, 40001, 0);
  WindowMessage m;
  // The last argument says whether to remove the message. It stays here, so the next call returns
  // the same one before the third reaches 40001.
  ASSERT_TRUE(ui.peekMessageRange(w, kWmCommand, kWmCommand, &m, false));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(ui.peekMessageRange(w, kWmCommand, kWmCommand, &m, true));
  ASSERT_TRUE(ui.peekMessageRange(w, kWmCommand, kWmCommand, &m, true));
  EXPECT_EQ(m.wParam, 40001u);
  EXPECT_FALSE(ui.peekMessageRange(w, kWmCommand, kWmCommand, &m, false));
  // Message 0x0100 was posted first but lies outside the range, so the filtered calls passed over
  // it without dropping it.
  ASSERT_TRUE(ui.peekMessage(w, &m, false));
  EXPECT_EQ(m.message, 0x0100u) << "the other message stays";
}

// The parent window plays the program that owns the data: it answers requests for cell text and
// records what it was asked.
class ListModelTest : public DialogControlsTest {
 protected:
  void SetUp() override {
    parent = ui.createWindow(u"dialog", [this](WindowHandle, uint32_t m, uintptr_t, intptr_t lp) -> intptr_t {
      if (m != kWmNotify) return 0;
      // The notify header stands at the start of the larger structures, so its code decides which
      // of them lp can be cast to.
      const auto* header = reinterpret_cast<const NotifyHeader*>(lp);
      if (header->code == kLvnGetDispInfo) {
        auto* info = reinterpret_cast<ListViewDisplayInfo*>(lp);
        asked.push_back({info->item, info->subItem});
        // The text is built from single digits, so item data and columns must stay within 0 to 9:
        // data 3 in column 1 gives "r3c1".
        texts = u"r" + std::u16string(1, static_cast<char16_t>(u'0' + info->param)) + u"c" +
                std::u16string(1, static_cast<char16_t>(u'0' + info->subItem));
        // The list gets a pointer, so the string is a member that outlives this call. The next
        // request overwrites it.
        info->text = texts.c_str();
      } else if (header->code == kLvnColumnClick) {
        clicked.push_back(reinterpret_cast<const ListViewNotify*>(lp)->subItem);
      }
      return 0;
    });
    list = ui.dialogItem(parent, 1200);
    for (int32_t c = 0; c < 2; ++c) ui.listInsertColumn(list, c, ListViewColumn{kLvcfmtLeft, 100, u"col"});
  }
  WindowHandle parent = kNoWindow;
  WindowHandle list = kNoWindow;
  std::u16string texts;
  std::vector<std::pair<int32_t, int32_t>> asked;
  std::vector<int32_t> clicked;
};

TEST_F(ListModelTest, RenderAsksTheParentForEveryCallbackCell) {
  // A null text means that the parent is asked for it. The 3 is the item data, and it appears in
  // the answer as "r3".
  ASSERT_EQ(ui.listInsertItem(list, 0, 3, 0, nullptr), 0);
  ASSERT_EQ(ui.listInsertItem(list, 5, 4, 0, u"own"), 1) << "an index past the end appends";
  ui.listSetItemText(list, 0, 1, nullptr);
  ui.listSetItemText(list, 1, 1, u"held");
  const auto shown = ui.renderList(list);
  EXPECT_EQ(shown, (std::vector<std::vector<std::u16string>>{{u"r3c0", u"r3c1"}, {u"own", u"held"}}));
  // Only the two cells without text of their own were requested, so held texts never reach the
  // parent.
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}}));
  ui.clickListColumn(list, 1);
  EXPECT_EQ(clicked, std::vector<int32_t>{1});
}

TEST_F(ListModelTest, ItemsCarryStateAndSortByTheirItemData) {
  // The data comes out as 10, 13, 12, 11, so the list is unsorted and row 1 holds 13.
  for (int32_t i = 0; i < 4; ++i) ui.listInsertItem(list, i, 10 + (i * 7) % 4, 0, nullptr);
  ui.listSetItemState(list, 1, kLvisSelected, kLvisSelected);
  // The comparison receives item data and not row numbers.
  ui.listSortItems(list, [](intptr_t a, intptr_t b) { return a < b ? -1 : a > b ? 1 : 0; });
  std::vector<intptr_t> params;
  std::vector<uint32_t> states;
  for (int32_t i = 0; i < ui.listItemCount(list); ++i) {
    ListViewItem item;
    ASSERT_TRUE(ui.listItem(list, i, &item));
    params.push_back(item.param);
    states.push_back(ui.listItemState(list, i, kLvisSelected));
  }
  EXPECT_EQ(params, (std::vector<intptr_t>{10, 11, 12, 13}));
  // Item data 13 was selected and moved with its state.
  EXPECT_EQ(states, (std::vector<uint32_t>{0, 0, 0, kLvisSelected}));
  // Index -1 applies the change to every row, while an index past the last row is refused.
  ui.listSetItemState(list, -1, kLvisSelected, kLvisSelected);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ui.listItemState(list, i, kLvisSelected), kLvisSelected);
  EXPECT_FALSE(ui.listSetItemState(list, 4, 0, kLvisSelected));
}

TEST_F(ListModelTest, HitTestFindsTheRowUnderAPoint) {
  ui.moveWindow(list, 0, 0, 300, 200);
  for (int32_t i = 0; i < 3; ++i) ui.listInsertItem(list, i, i, 0, nullptr);
  struct Case {
    Point at;
    int32_t item;
  };
  // The cases fit rows 16 units high that start at y 20: row 0 ends at 35, row 1 starts at 36, row
  // 2 ends at 67. The right edge at x 300 is already outside.
  for (const Case& c : {Case{{5, 5}, -1}, Case{{5, 20}, 0}, Case{{5, 35}, 0}, Case{{5, 36}, 1}, Case{{5, 67}, 2},
                        Case{{5, 68}, -1}, Case{{300, 30}, -1}, Case{{-1, 30}, -1}}) {
    EXPECT_EQ(ui.listHitTest(list, c.at), c.item) << c.at.x << "," << c.at.y;
  }
}

TEST_F(DialogControlsTest, TheStatusBarLiesAcrossTheBottomOfItsParent) {
  const WindowHandle w = ui.createWindow(u"w", nullptr);
  ui.setWindowSize(w, 400, 300);
  const WindowHandle bar = ui.createStatusWindow(0x50000000, u"ready", w, 30303);
  Rect r;
  ASSERT_TRUE(ui.windowRect(bar, &r));
  // With a height of 20 and its bottom at 300, the bar starts at 280.
  EXPECT_EQ(r.height(), 20);
  EXPECT_EQ(r.width(), 400);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(ui.windowText(bar), u"ready");
  ui.setWindowText(bar, u"3 rows");
  EXPECT_EQ(ui.windowText(bar), u"3 rows");
  // An owner that does not exist gives no window.
  EXPECT_EQ(ui.createStatusWindow(0, u"x", 0x7777, 1), kNoWindow);
}

TEST_F(DialogControlsTest, PopupMenusAreRecordedWithTheirMenuAndOwner) {
  const WindowHandle w = ui.createWindow(u"w", nullptr);
  const MenuHandle menu = ui.loadMenu(nullptr, 283);
  const MenuHandle popup = ui.subMenu(menu, 0);
  ASSERT_NE(popup, 0);
  EXPECT_TRUE(ui.trackPopupMenu(popup, kTpmRightButton, 10, 20, w));
  // The refused call must leave no record, which is why exactly one menu is expected below.
  EXPECT_FALSE(ui.trackPopupMenu(popup, 0, 0, 0, 0x7777)) << "no such owner";
  EXPECT_TRUE(ui.destroyMenu(menu));
  EXPECT_FALSE(ui.destroyMenu(menu));
  // Read after the menu is destroyed: the record keeps the menu's number and position, so it does
  // not depend on the handle.
  const auto shown = ui.shownPopupMenus();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].menuId, 283u);
  EXPECT_EQ(shown[0].subMenu, 0);
  EXPECT_EQ(shown[0].at.x, 10);
  EXPECT_EQ(shown[0].owner, w);
}

TEST_F(DialogControlsTest, TheClipboardTakesItsBlocksAndIsOpenForOneAtATime) {
  const WindowHandle w = ui.createWindow(u"w", nullptr);
  const uint32_t csv = ui.registerClipboardFormat(u"Csv");
  EXPECT_GE(csv, kFirstRegisteredMessage);
  // Format names are compared without regard to case, so both spellings share one number.
  EXPECT_EQ(csv, ui.registerClipboardFormat(u"CSV"));

  const GlobalHandle block = ui.globalAlloc(kGmemMoveable | kGmemDdeShare, 6);
  ASSERT_NE(block, 0);
  EXPECT_EQ(ui.globalSize(block), 6u);
  auto* p = static_cast<uint8_t*>(ui.globalLock(block));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[5], 0) << "zero-filled";
  // Five of the six bytes are written, and the zero-filled sixth remains as the terminator.
  std::memcpy(p, "a,b\r\n", 5);
  // False here means that the last lock was released and is not a failure.
  EXPECT_FALSE(ui.globalUnlock(block)) << "no lock left";

  // The refused call leaves the block with the caller, so it can be offered again once the
  // clipboard is open.
  EXPECT_FALSE(ui.setClipboardData(csv, block)) << "not open";
  ASSERT_TRUE(ui.openClipboard(w));
  EXPECT_FALSE(ui.openClipboard(w)) << "already open";
  EXPECT_TRUE(ui.emptyClipboard());
  EXPECT_TRUE(ui.setClipboardData(csv, block));
  EXPECT_EQ(ui.globalSize(block), 0u) << "the clipboard owns the block now";
  // After the handover the caller's handle no longer counts, so the block cannot be freed a second
  // time.
  EXPECT_FALSE(ui.globalFree(block));
  EXPECT_TRUE(ui.closeClipboard());

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ui.clipboardData(csv, &bytes));
  // The explicit length keeps the final zero byte in the comparison; all six bytes of the block
  // must arrive.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("a,b\r\n\0", 6));
  EXPECT_FALSE(ui.clipboardData(kCfUnicodeText, &bytes));
  ASSERT_TRUE(ui.openClipboard(w));
  ui.emptyClipboard();
  ui.closeClipboard();
  EXPECT_FALSE(ui.clipboardData(csv, &bytes)) << "emptied";
}

}  // namespace
}  // namespace hcy
