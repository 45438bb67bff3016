#pragma once
// The headless user-interface layer: windows as message queues, message boxes answered by script or
// written to the console.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui.hpp"

namespace hcy {

class HeadlessUi : public Ui {
 public:
  WindowHandle createWindow(std::u16string_view title, WindowProcedure procedure) override;
  bool destroyWindow(WindowHandle window) override;
  bool isWindow(WindowHandle window) override;
  bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  bool getMessage(WindowHandle window, WindowMessage* out, uint32_t timeoutMs) override;
  bool peekMessage(WindowHandle window, WindowMessage* out, bool remove) override;
  intptr_t dispatchMessage(const WindowMessage& message) override;
  uint32_t registerWindowMessage(std::u16string_view name) override;
  intptr_t dialogBox(Module* module, uint32_t templateId, WindowHandle owner, WindowProcedure procedure,
                     intptr_t initParam) override;
  bool endDialog(WindowHandle dialog, intptr_t result) override;
  WindowHandle dialogItem(WindowHandle dialog, int32_t id) override;
  intptr_t sendDialogItemMessage(WindowHandle dialog, int32_t id, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) override;
  bool showWindow(WindowHandle window, int32_t command) override;
  bool isWindowVisible(WindowHandle window) override;
  bool clientRect(WindowHandle window, Rect* out) override;
  bool windowRect(WindowHandle window, Rect* out) override;
  bool setWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t flags) override;
  WindowHandle owner(WindowHandle window) override;
  WindowHandle lastActivePopup(WindowHandle owner) override;
  WindowHandle setFocus(WindowHandle window) override;
  WindowHandle focus() override;
  bool showOwnedPopups(WindowHandle owner, bool show) override;
  void setWindowSize(WindowHandle window, int32_t width, int32_t height) override;
  int32_t messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                     uint32_t style) override;
  void writeConsole(std::string_view bytes) override;
  void scriptMessageBoxAnswers(std::vector<int32_t> answers) override;
  std::vector<MessageBoxRecord> shownMessageBoxes() override;
  void clearShownMessageBoxes() override;

 private:
  struct Window {
    std::u16string title;
    WindowProcedure procedure;
    std::deque<WindowMessage> queue;
    bool destroyed = false;
    WindowHandle owner = kNoWindow;
    Rect rect{0, 0, 800, 600};
    bool visible = true;
    bool dialog = false;
    bool ended = false;
    intptr_t result = 0;
    std::map<int32_t, WindowHandle> controls;
    bool animationOpen = false;
  };
  WindowHandle addWindow(std::u16string_view title, WindowProcedure procedure, WindowHandle owner, Rect rect);
  std::shared_ptr<Window> find(WindowHandle window);

  std::mutex mutex_;
  std::condition_variable posted_;
  std::map<WindowHandle, std::shared_ptr<Window>> windows_;
  WindowHandle nextWindow_ = 0x10010;
  WindowHandle focus_ = kNoWindow;
  WindowHandle lastActive_ = kNoWindow;
  std::map<std::u16string, uint32_t> registered_;
  uint32_t nextRegistered_ = kFirstRegisteredMessage;
  std::deque<int32_t> answers_;
  std::vector<MessageBoxRecord> shown_;
};

}  // namespace hcy
