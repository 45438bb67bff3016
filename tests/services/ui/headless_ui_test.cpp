/*
 * Checks the windowless UI layer from the outside: registered message numbers, the message queue
 * of a window, window procedures, and message boxes. Every test gets a fresh layer from the
 * fixture, so numbers, queues and scripted answers don't carry over. Console output ends in a
 * string instead of the terminal, because the layer writes through a virtual method that the
 * capturing class overrides. A box without an owner window is printed and answered with its
 * default button, while a box with an owner takes the next scripted answer and is recorded.
 */
#include "services/ui/headless_ui.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sync.hpp"

namespace hcy {
namespace {

// The layer with its console captured.
class CapturingUi : public HeadlessUi {
 public:
  void writeConsole(std::string_view bytes) override { console += bytes; }
  std::string console;
};

class HeadlessUiTest : public ::testing::Test {
 protected:
  CapturingUi ui;
};

TEST_F(HeadlessUiTest, RegisteredMessagesAreStablePerNameWithoutCase) {
  const uint32_t a =
      ui.registerWindowMessage(u"DATA_RETRIEVAL_COMPLETE-{55B1AF79-E7E3-48ef-B725-1CEC12705B5E}");
  const uint32_t b = ui.registerWindowMessage(u"Other");
  EXPECT_GE(a, kFirstRegisteredMessage);
  EXPECT_GE(b, kFirstRegisteredMessage);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, ui.registerWindowMessage(u"data_retrieval_complete-{55b1af79-e7e3-48ef-b725-1cec12705b5e}"));
  EXPECT_EQ(b, ui.registerWindowMessage(u"OTHER"));
  EXPECT_EQ(0u, ui.registerWindowMessage(u""));
}

TEST_F(HeadlessUiTest, PostsAreQueuedInOrderAndUnknownWindowsRefused) {
  const WindowHandle w = ui.createWindow(u"owner", {});
  ASSERT_NE(kNoWindow, w);
  ASSERT_NE(kSilentWindow, w);
  EXPECT_TRUE(ui.postMessage(w, 1025, 3, 0));
  EXPECT_TRUE(ui.postMessage(w, 1025, 8, 40));
  WindowMessage m;
  // Peeking with false leaves the message queued, so the getMessage below sees wParam 3 again
  // before 8 arrives.
  ASSERT_TRUE(ui.peekMessage(w, &m, false));
  EXPECT_EQ(3u, m.wParam);
  ASSERT_TRUE(ui.getMessage(w, &m, 0));
  EXPECT_EQ(3u, m.wParam);
  ASSERT_TRUE(ui.getMessage(w, &m, 0));
  EXPECT_EQ(8u, m.wParam);
  EXPECT_EQ(40, m.lParam);
  EXPECT_FALSE(ui.getMessage(w, &m, 10));

  EXPECT_FALSE(ui.postMessage(w + 1, 1025, 0, 0));
  EXPECT_EQ(kErrorInvalidWindowHandle, lastError());
  EXPECT_TRUE(ui.destroyWindow(w));
  EXPECT_FALSE(ui.isWindow(w));
  EXPECT_FALSE(ui.postMessage(w, 1025, 0, 0));
}

TEST_F(HeadlessUiTest, GetMessageWaitsForAPostOfAnotherThread) {
  const WindowHandle w = ui.createWindow(u"owner", {});
  // The post may land before or during the wait, and both orders must pass. The thread uses w and
  // ui by reference, so it is joined before they go away.
  std::thread poster([&] { ui.postMessage(w, 1026, 7, 0); });
  WindowMessage m;
  EXPECT_TRUE(ui.getMessage(w, &m, kInfinite));
  EXPECT_EQ(1026u, m.message);
  poster.join();
}

TEST_F(HeadlessUiTest, SendAndDispatchRunTheWindowProcedure) {
  std::vector<uint32_t> seen;
  // The result is twice wParam, so 5 gives 10 when sent and 1 gives 2 when dispatched.
  const WindowHandle w = ui.createWindow(u"list", [&](WindowHandle, uint32_t msg, uintptr_t wp, intptr_t) {
    seen.push_back(msg);
    return static_cast<intptr_t>(wp * 2);
  });
  EXPECT_EQ(10, ui.sendMessage(w, 0xC400, 5, 0));
  ui.postMessage(w, 0xC402, 1, 0);
  WindowMessage m;
  ASSERT_TRUE(ui.getMessage(w, &m, 0));
  EXPECT_EQ(2, ui.dispatchMessage(m));
  // Destroying the window runs the procedure once more with kWmDestroy, which is the third entry
  // expected below.
  ui.destroyWindow(w);
  EXPECT_EQ((std::vector<uint32_t>{0xC400, 0xC402, kWmDestroy}), seen);
}

TEST_F(HeadlessUiTest, BoxesWithoutWindowGoToTheConsoleWithTheDefaultButton) {
  struct Case {
    uint32_t style;
    int32_t button;
  } cases[] = {{0, kIdOk},
               {16, kIdOk},
               {49, kIdOk},
               {kMbAbortRetryIgnore, kIdAbort},
               {kMbYesNo | 0x20, kIdYes},
               {kMbRetryCancel, kIdRetry}};
  ui.scriptMessageBoxAnswers({kIdCancel});
  for (const auto& c : cases) {
    // writeConsole appends, so the text of the previous case must go first.
    ui.console.clear();
    EXPECT_EQ(c.button, ui.messageBox(kNoWindow, u"Caf\u00e9 closed", u"Data Transfer", c.style)) << c.style;
    // In the OEM code page (850 by default).
    EXPECT_EQ("Data Transfer: Caf\x82 closed\n", ui.console);
  }
  // The script is for boxes with an owner: still there.
  EXPECT_EQ(kIdCancel, ui.messageBox(0x5000, u"t", u"c", kMbOkCancel));
}

TEST_F(HeadlessUiTest, BoxesWithWindowTakeScriptedAnswersInOrderAndAreRecorded) {
  ui.scriptMessageBoxAnswers({kIdCancel, kIdNo});
  EXPECT_EQ(kIdCancel, ui.messageBox(0x5000, u"first", u"cap", kMbOkCancel));
  EXPECT_EQ(kIdNo, ui.messageBox(0x5000, u"second", u"cap", kMbYesNo));
  // Two answers were scripted, so the third box falls back to kIdOk.
  EXPECT_EQ(kIdOk, ui.messageBox(0x5000, u"third", u"cap", kMbOkCancel));
  EXPECT_TRUE(ui.console.empty());
  const auto shown = ui.shownMessageBoxes();
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ(u"second", shown[1].text);
  EXPECT_EQ(kMbYesNo, shown[1].style);
  EXPECT_EQ(kIdNo, shown[1].answer);
  ui.clearShownMessageBoxes();
  EXPECT_TRUE(ui.shownMessageBoxes().empty());
}

}  // namespace
}  // namespace hcy
