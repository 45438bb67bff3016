#pragma once
// The user interface as a headless, message-driven layer: windows are handles with a message queue and
// an optional window procedure, posts are queued (never waited on), registered messages get stable
// numbers, message boxes are answered without a screen. Without an owner window a message box writes its
// text to the console; with one, the answer comes from a script that tests set (else the box's default
// button), and every box shown is recorded.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

// HWND. 0 is "no window"; the library also passes -1 as a marker that no box may be shown.
using WindowHandle = intptr_t;
inline constexpr Win32Error kErrorInvalidWindowHandle = 1400;
inline constexpr WindowHandle kNoWindow = 0;
inline constexpr WindowHandle kSilentWindow = -1;

// Message box styles (the low bits choose the buttons, the next ones the icon).
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
// Buttons.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdAbort = 3;
inline constexpr int32_t kIdRetry = 4;
inline constexpr int32_t kIdIgnore = 5;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

// Window messages used by the layer itself.
inline constexpr uint32_t kWmNull = 0x0000;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;

struct WindowMessage {
  WindowHandle window = kNoWindow;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// A window procedure: (window, message, wParam, lParam) -> result.
using WindowProcedure = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

// One message box as it was shown.
struct MessageBoxRecord {
  WindowHandle owner = kNoWindow;
  std::u16string text;
  std::u16string caption;
  uint32_t style = 0;
  int32_t answer = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Windows. A new window gets a handle other than 0 and -1; the procedure may be empty (messages are
  // then only queued).
  virtual WindowHandle createWindow(std::u16string_view title, WindowProcedure procedure) = 0;
  virtual bool destroyWindow(WindowHandle window) = 0;
  virtual bool isWindow(WindowHandle window) = 0;

  // PostMessage: queued for the window, returns at once; false with error 1400 for an unknown window.
  virtual bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // SendMessage: runs the window procedure on the calling thread; 0 without a procedure or window.
  virtual intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Takes the oldest queued message of the window; waits up to timeoutMs (kInfinite of platform/sync.hpp
  // waits for ever). False on time-out or when the window is destroyed.
  virtual bool getMessage(WindowHandle window, WindowMessage* out, uint32_t timeoutMs) = 0;
  // PeekMessage: the oldest queued message without waiting; removed when `remove` is true.
  virtual bool peekMessage(WindowHandle window, WindowMessage* out, bool remove) = 0;
  // Hands a message taken from the queue to its window's procedure.
  virtual intptr_t dispatchMessage(const WindowMessage& message) = 0;

  // RegisterWindowMessage: the same name (without regard to case) gives the same number, from 0xC000 on;
  // 0 for an empty name.
  virtual uint32_t registerWindowMessage(std::u16string_view name) = 0;

  // MessageBox: returns the button. Without an owner window the caption and text go to the console and
  // the box's default button is returned; with one the next scripted answer (else the default button).
  virtual int32_t messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                             uint32_t style) = 0;

  // Standard output of the process (the console). Bytes are written as given, followed by nothing.
  virtual void writeConsole(std::string_view bytes) = 0;

  // For tests and for programs that drive the layer: answers for the next message boxes, in order, and
  // the record of the boxes shown.
  virtual void scriptMessageBoxAnswers(std::vector<int32_t> answers) = 0;
  virtual std::vector<MessageBoxRecord> shownMessageBoxes() = 0;
  virtual void clearShownMessageBoxes() = 0;
};
HCY_DECLARE_SERVICE(Ui);
inline Ui& ui() {
  return service<Ui>();
}

// The button a box of this style answers with when nobody chooses (the first button).
constexpr int32_t defaultButton(uint32_t style) {
  switch (style & 0xF) {
    case kMbAbortRetryIgnore:
      return kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo:
      return kIdYes;
    case kMbRetryCancel:
      return kIdRetry;
    default:
      return kIdOk;
  }
}

}  // namespace hcy
