// What a calling program sees of the windows the library opens: the top-level windows and their
// controls, and a dialog closed by the close message as by its close box.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "services/ui/headless_ui.hpp"

namespace hcy {
namespace {

TEST(WindowList, TopLevelWindowsAreWindowsAndDialogsNotTheirControls) {
  HeadlessUi ui;
  const WindowHandle owner = ui.createWindow(u"caller", nullptr);
  std::promise<WindowHandle> started;
  std::thread runner([&] {
    ui.dialogBox(nullptr, 1, owner, [&](WindowHandle d, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
      if (m == kWmInitDialog) started.set_value(d);
      return 0;
    }, 0);
  });
  const WindowHandle dialog = started.get_future().get();
  const WindowHandle list = ui.dialogItem(dialog, 7);
  const WindowHandle bar = ui.createStatusWindow(0, u"ready", dialog, 9);
  EXPECT_EQ(ui.topLevelWindows(), (std::vector<WindowHandle>{owner, dialog}));
  EXPECT_EQ(ui.childWindows(dialog), (std::vector<WindowHandle>{list, bar}));
  EXPECT_TRUE(ui.childWindows(owner).empty());
  ui.endDialog(dialog, 0);
  runner.join();
  EXPECT_EQ(ui.topLevelWindows(), std::vector<WindowHandle>{owner});
}

TEST(WindowList, ACloseMessageCancelsADialogThatLeavesItUnhandled) {
  const struct {
    const char* name;
    intptr_t closeAnswer;  // what the dialog's procedure answers to the close message
    bool cancelled;
  } cases[] = {{"unhandled", 0, true}, {"handled by the dialog", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui;
    std::promise<WindowHandle> started;
    std::vector<uint32_t> seen;  // touched on the dialog's thread only
    std::thread runner([&] {
      ui.dialogBox(nullptr, 1, kNoWindow, [&](WindowHandle d, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
        if (m == kWmInitDialog) {
          started.set_value(d);
        } else if (m == kWmCommand && wp == static_cast<uintptr_t>(kIdCancel)) {
          seen.push_back(m);
          ui.endDialog(d, 2);
        } else if (m == kWmClose) {
          seen.push_back(m);
          if (c.closeAnswer) ui.endDialog(d, 3);
          return c.closeAnswer;
        }
        return 0;
      }, 0);
    });
    const WindowHandle dialog = started.get_future().get();
    ui.sendMessage(dialog, kWmClose, 0, 0);
    runner.join();
    const std::vector<uint32_t> expected =
        c.cancelled ? std::vector<uint32_t>{kWmClose, kWmCommand} : std::vector<uint32_t>{kWmClose};
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace hcy
