// The window system as a calling program reaches it through the shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hcytfutl/notice_window.h"

namespace {

// Creates notice windows through the exported C calls, passes messages between threads through
// them, and destroys them again. Creation gives a handle that the other calls take, and it stops
// being valid once the window is destroyed. A wait answers 1 for a message, 0 when its time runs
// out and -1 when the window is gone. The helper lists windows in two calls: one without a buffer
// for the count, one to fill the list.
std::vector<LuTfWindowHandle> topLevel() {
  std::vector<LuTfWindowHandle> out(hcyUiTopLevelWindows(nullptr, 0));
  out.resize(hcyUiTopLevelWindows(out.data(), out.size()));
  return out;
}

TEST(NoticeWindow, PostedAndSentMessagesArriveInOrder) {
  const LuTfWindowHandle w = hcyUiCreateNoticeWindow();
  ASSERT_NE(w, 0);
  EXPECT_EQ(hcyUiPostMessage(w, kHcyUiUser + 1, 7, -3), 1);
  // The sent message is queued like the posted one: the call answers 0 at once, and the waits
  // below take the two in the order they were made.
  EXPECT_EQ(hcyUiSendMessage(w, kHcyUiUser + 2, 8, 4), 0);
  HcyUiMessage m{};
  ASSERT_EQ(hcyUiWaitMessage(w, 0, &m), 1);
  EXPECT_EQ(m.message, kHcyUiUser + 1u);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.lParam, -3);
  ASSERT_EQ(hcyUiWaitMessage(w, 0, &m), 1);
  EXPECT_EQ(m.message, kHcyUiUser + 2u);
  EXPECT_EQ(m.lParam, 4);
  EXPECT_EQ(hcyUiWaitMessage(w, 20, &m), 0);
  hcyUiDestroyWindow(w);
}

TEST(NoticeWindow, AWaitEndsWithAPostOfAnotherThreadOrTheWindowsEnd) {
  const LuTfWindowHandle w = hcyUiCreateNoticeWindow();
  std::thread poster([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hcyUiPostMessage(w, kHcyUiClose, 0, 0);
  });
  HcyUiMessage m{};
  EXPECT_EQ(hcyUiWaitMessage(w, 0xFFFFFFFFu, &m), 1);
  EXPECT_EQ(m.message, static_cast<uint32_t>(kHcyUiClose));
  poster.join();

  std::thread destroyer([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hcyUiDestroyWindow(w);
  });
  // The window ends while this wait is running, so it gives -1, not the 0 of a timeout.
  EXPECT_EQ(hcyUiWaitMessage(w, 0xFFFFFFFFu, &m), -1);
  destroyer.join();
}

TEST(NoticeWindow, AnUnknownWindowIsRefused) {
  const LuTfWindowHandle w = hcyUiCreateNoticeWindow();
  hcyUiDestroyWindow(w);
  EXPECT_EQ(hcyUiIsWindow(w), 0);
  EXPECT_EQ(hcyUiWaitMessage(w, 0, nullptr), -1);
  EXPECT_EQ(hcyUiPostMessage(w, kHcyUiUser, 0, 0), 0);
  EXPECT_EQ(hcyUiSendMessage(w, kHcyUiUser, 0, 0), 0);
  // Filled beforehand, so the check below shows that the refused call still writes to the buffer.
  char text[4] = "xyz";
  EXPECT_EQ(hcyUiWindowText(w, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

TEST(NoticeWindow, TopLevelWindowsListTheWindowsThatExist) {
  const LuTfWindowHandle a = hcyUiCreateNoticeWindow();
  const LuTfWindowHandle b = hcyUiCreateNoticeWindow();
  auto windows = topLevel();
  EXPECT_NE(std::find(windows.begin(), windows.end(), a), windows.end());
  EXPECT_NE(std::find(windows.begin(), windows.end(), b), windows.end());
  LuTfWindowHandle one = 0;
  // The result is the number of windows that exist, not the number written: there is room for one
  // here, and at least two exist.
  EXPECT_EQ(hcyUiTopLevelWindows(&one, 1), windows.size());
  EXPECT_EQ(one, windows.front());
  hcyUiDestroyWindow(a);
  windows = topLevel();
  EXPECT_EQ(std::find(windows.begin(), windows.end(), a), windows.end());
  hcyUiDestroyWindow(b);
}

TEST(NoticeWindow, WindowTextOfAnUntitledWindowIsOneEmptyLine) {
  const LuTfWindowHandle w = hcyUiCreateNoticeWindow();
  EXPECT_EQ(hcyUiWindowText(w, nullptr, 0), 1u);  // an empty title: one line
  char text[8];
  EXPECT_EQ(hcyUiWindowText(w, text, sizeof text), 1u);
  EXPECT_STREQ(text, "\n");
  hcyUiDestroyWindow(w);
}

}  // namespace
