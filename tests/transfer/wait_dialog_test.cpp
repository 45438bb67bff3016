// The wait dialog on the headless ui layer: it closes on the completion event, is centred on a larger
// owner, and hides its animation when the file is missing.
#include "transfer/wait_dialog.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "foundation/globals.hpp"
#include "platform/sync.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/support/test_environment.hpp"

namespace hcy::test {
namespace {

class RecordingUi : public HeadlessUi {
 public:
  bool setWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t flags) override {
    std::lock_guard lock(mutex);
    moves.push_back({x, y});
    return HeadlessUi::setWindowPosition(window, x, y, flags);
  }
  bool showWindow(WindowHandle window, int32_t command) override {
    std::lock_guard lock(mutex);
    if (command == kSwHide) ++hidden;
    return HeadlessUi::showWindow(window, command);
  }
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> moves;
  int hidden = 0;
};

class WaitDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(luTfProcessAttach());
    owner_ = ui_.createWindow(u"application", nullptr);
    event_ = luTfGlobals().completionEvent;
    sync().resetEvent(event_);
  }
  void TearDown() override { luTfProcessDetach(); }

  // Runs the dialog on a thread of its own, as the download does; `whileRunning` acts meanwhile.
  void runDialog(const std::function<void()>& whileRunning = {}) {
    std::thread dialog([owner = owner_] { luTfWaitDlgThread(&owner); });
    if (whileRunning) whileRunning();
    dialog.join();
  }

  TestEnvironment env_;
  RecordingUi ui_;
  ScopedService<Ui> scope_{ui_};
  WindowHandle owner_ = kNoWindow;
  Handle event_ = nullptr;
};

TEST_F(WaitDialogTest, AnEventSetBeforeTheDialogClosesItRightAfterItsStart) {
  sync().setEvent(event_);
  runDialog();
  EXPECT_EQ(sync().wait(event_, 0), kWaitTimeout) << "the dialog reset the event it saw";
  ASSERT_EQ(ui_.moves.size(), 1u);
  EXPECT_EQ(ui_.moves[0], std::make_pair(280, 260)) << "centred on the 800 x 600 owner";
  EXPECT_EQ(ui_.hidden, 1) << "no animation file: the control is hidden";
}

TEST_F(WaitDialogTest, TheDownloadEndsTheDialogThroughItsOwnedPopups) {
  ui_.setWindowSize(owner_, 200, 50);
  env_.installDir.write("hcywait.avi", "RIFF");
  runDialog([&] {
    // Until the event is set the dialog keeps running, whatever reaches it.
    for (int i = 0; i < 3; ++i) ui_.showOwnedPopups(owner_, false);
    sync().setEvent(event_);
    ui_.showOwnedPopups(owner_, false);
  });
  EXPECT_TRUE(ui_.moves.empty()) << "an owner smaller than the dialog leaves it where it is";
  EXPECT_EQ(ui_.hidden, 0) << "the animation was found";
}

}  // namespace
}  // namespace hcy::test
