#include "services/ui/headless_ui.hpp"

#include <chrono>
#include <cstdio>

#include <utility>

#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/sync.hpp"
#include "platform/utf.hpp"

namespace hcy {

namespace {

std::u16string foldName(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

// Console text goes out in the OEM code page, as a console program of the package expects; UTF-8 when
// the page cannot hold the text at all.
std::string consoleBytes(std::u16string_view text) {
  std::string bytes;
  if (!codePages().fromUtf16(kCpOemcp, text, &bytes)) bytes = toUtf8(text);
  return bytes;
}

}  // namespace

std::shared_ptr<HeadlessUi::Window> HeadlessUi::find(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

WindowHandle HeadlessUi::addWindow(std::u16string_view title, WindowProcedure procedure, WindowHandle owner,
                                   Rect rect) {
  auto w = std::make_shared<Window>();
  w->title = std::u16string(title);
  w->procedure = std::move(procedure);
  w->owner = owner;
  w->rect = rect;
  const WindowHandle handle = nextWindow_;
  nextWindow_ += 0x10;
  windows_.emplace(handle, std::move(w));
  return handle;
}

WindowHandle HeadlessUi::createWindow(std::u16string_view title, WindowProcedure procedure) {
  std::lock_guard lock(mutex_);
  return addWindow(title, std::move(procedure), kNoWindow, Rect{0, 0, 800, 600});
}

bool HeadlessUi::destroyWindow(WindowHandle window) {
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(mutex_);
    w = find(window);
    if (!w) {
      setLastError(kErrorInvalidWindowHandle);
      return false;
    }
    windows_.erase(window);
    w->destroyed = true;
  }
  posted_.notify_all();
  if (w->procedure) w->procedure(window, kWmDestroy, 0, 0);
  return true;
}

bool HeadlessUi::isWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  return find(window) != nullptr;
}

bool HeadlessUi::postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard lock(mutex_);
    auto w = find(window);
    if (!w) {
      setLastError(kErrorInvalidWindowHandle);
      return false;
    }
    w->queue.push_back(WindowMessage{window, message, wParam, lParam});
  }
  posted_.notify_all();
  return true;
}

intptr_t HeadlessUi::sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowProcedure procedure;
  {
    std::lock_guard lock(mutex_);
    auto w = find(window);
    if (!w) {
      setLastError(kErrorInvalidWindowHandle);
      return 0;
    }
    procedure = w->procedure;
  }
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

bool HeadlessUi::getMessage(WindowHandle window, WindowMessage* out, uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  auto w = find(window);
  if (!w) {
    setLastError(kErrorInvalidWindowHandle);
    return false;
  }
  auto ready = [&] { return w->destroyed || !w->queue.empty(); };
  if (timeoutMs == kInfinite) {
    posted_.wait(lock, ready);
  } else if (!posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    setLastError(kWaitTimeout);
    return false;
  }
  if (w->queue.empty()) return false;
  if (out) *out = w->queue.front();
  w->queue.pop_front();
  return true;
}

bool HeadlessUi::peekMessage(WindowHandle window, WindowMessage* out, bool remove) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w || w->queue.empty()) return false;
  if (out) *out = w->queue.front();
  if (remove) w->queue.pop_front();
  return true;
}

intptr_t HeadlessUi::dispatchMessage(const WindowMessage& message) {
  return sendMessage(message.window, message.message, message.wParam, message.lParam);
}

intptr_t HeadlessUi::dialogBox(Module*, uint32_t, WindowHandle owner, WindowProcedure procedure,
                               intptr_t initParam) {
  WindowHandle dialog;
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(mutex_);
    if (owner != kNoWindow && !find(owner)) {
      setLastError(kErrorInvalidWindowHandle);
      return -1;
    }
    dialog = addWindow(u"", procedure, owner, Rect{0, 0, 240, 80});
    w = find(dialog);
    w->dialog = true;
  }
  if (procedure) procedure(dialog, kWmInitDialog, 0, initParam);
  {
    std::lock_guard lock(mutex_);
    lastActive_ = dialog;
  }
  // The modal loop: every message of the dialog goes to its procedure until EndDialog.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (w->ended || w->destroyed) break;
    }
    WindowMessage m;
    if (!getMessage(dialog, &m, kInfinite)) break;
    if (procedure) procedure(dialog, m.message, m.wParam, m.lParam);
  }
  intptr_t result;
  {
    std::lock_guard lock(mutex_);
    result = w->result;
    if (lastActive_ == dialog) lastActive_ = kNoWindow;
  }
  destroyWindow(dialog);
  return result;
}

bool HeadlessUi::endDialog(WindowHandle dialog, intptr_t result) {
  {
    std::lock_guard lock(mutex_);
    auto w = find(dialog);
    if (!w || !w->dialog) {
      setLastError(kErrorInvalidWindowHandle);
      return false;
    }
    w->ended = true;
    w->result = result;
    w->visible = false;
  }
  posted_.notify_all();
  return true;
}

WindowHandle HeadlessUi::dialogItem(WindowHandle dialog, int32_t id) {
  std::lock_guard lock(mutex_);
  auto w = find(dialog);
  if (!w) {
    setLastError(kErrorInvalidWindowHandle);
    return kNoWindow;
  }
  auto it = w->controls.find(id);
  if (it != w->controls.end()) return it->second;
  const WindowHandle control = addWindow(u"", nullptr, dialog, Rect{0, 0, 0, 0});
  w->controls.emplace(id, control);
  return control;
}

intptr_t HeadlessUi::sendDialogItemMessage(WindowHandle dialog, int32_t id, uint32_t message, uintptr_t,
                                           intptr_t lParam) {
  const WindowHandle control = dialogItem(dialog, id);
  if (control == kNoWindow || message != kAcmOpen) return 0;
  bool opened = false;
  if (lParam) {
    // The animation plays from the file; it has to be there and readable.
    const std::u16string path(reinterpret_cast<const char16_t*>(lParam));
    const FileHandle f = files().open(path, kGenericRead, kFileShareRead, kOpenExisting);
    opened = f != kInvalidFileHandle;
    if (opened) files().close(f);
  }
  std::lock_guard lock(mutex_);
  auto w = find(control);
  if (w) w->animationOpen = opened;
  return lParam ? (opened ? 1 : 0) : 1;
}

bool HeadlessUi::showWindow(WindowHandle window, int32_t command) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w) {
    setLastError(kErrorInvalidWindowHandle);
    return false;
  }
  const bool was = w->visible;
  w->visible = command != kSwHide;
  return was;
}

bool HeadlessUi::isWindowVisible(WindowHandle window) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w || !w->visible) return false;
  // A child is visible only when its owner is.
  for (auto o = find(w->owner); o; o = find(o->owner))
    if (!o->visible) return false;
  return true;
}

bool HeadlessUi::clientRect(WindowHandle window, Rect* out) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w) {
    setLastError(kErrorInvalidWindowHandle);
    return false;
  }
  *out = Rect{0, 0, w->rect.width(), w->rect.height()};
  return true;
}

bool HeadlessUi::windowRect(WindowHandle window, Rect* out) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w) {
    setLastError(kErrorInvalidWindowHandle);
    return false;
  }
  *out = w->rect;
  return true;
}

bool HeadlessUi::setWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w) {
    setLastError(kErrorInvalidWindowHandle);
    return false;
  }
  w->rect = Rect{x, y, x + w->rect.width(), y + w->rect.height()};
  return true;
}

WindowHandle HeadlessUi::owner(WindowHandle window) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  return w ? w->owner : kNoWindow;
}

WindowHandle HeadlessUi::lastActivePopup(WindowHandle owner) {
  std::lock_guard lock(mutex_);
  auto active = find(lastActive_);
  return (active && active->owner == owner) ? lastActive_ : owner;
}

WindowHandle HeadlessUi::setFocus(WindowHandle window) {
  std::lock_guard lock(mutex_);
  return std::exchange(focus_, window);
}

WindowHandle HeadlessUi::focus() {
  std::lock_guard lock(mutex_);
  return focus_;
}

bool HeadlessUi::showOwnedPopups(WindowHandle owner, bool show) {
  {
    std::lock_guard lock(mutex_);
    if (!find(owner)) {
      setLastError(kErrorInvalidWindowHandle);
      return false;
    }
    for (auto& [handle, w] : windows_) {
      if (w->owner != owner || !w->dialog) continue;
      w->visible = show;
      w->queue.push_back(WindowMessage{handle, kWmShowWindow, show ? 1u : 0u, 0});
    }
  }
  posted_.notify_all();
  return true;
}

void HeadlessUi::setWindowSize(WindowHandle window, int32_t width, int32_t height) {
  std::lock_guard lock(mutex_);
  if (auto w = find(window)) w->rect = Rect{w->rect.left, w->rect.top, w->rect.left + width, w->rect.top + height};
}

uint32_t HeadlessUi::registerWindowMessage(std::u16string_view name) {
  if (name.empty()) {
    setLastError(kErrorInvalidParameter);
    return 0;
  }
  std::lock_guard lock(mutex_);
  auto [it, added] = registered_.emplace(foldName(name), nextRegistered_);
  if (added) ++nextRegistered_;
  return it->second;
}

int32_t HeadlessUi::messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                               uint32_t style) {
  int32_t answer = defaultButton(style);
  {
    std::lock_guard lock(mutex_);
    if (owner != kNoWindow && !answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    shown_.push_back(MessageBoxRecord{owner, std::u16string(text), std::u16string(caption), style, answer});
  }
  if (owner == kNoWindow) {
    std::u16string line;
    if (!caption.empty()) line.append(caption).append(u": ");
    line.append(text).append(u"\n");
    writeConsole(consoleBytes(line));
  }
  return answer;
}

void HeadlessUi::writeConsole(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void HeadlessUi::scriptMessageBoxAnswers(std::vector<int32_t> answers) {
  std::lock_guard lock(mutex_);
  answers_.assign(answers.begin(), answers.end());
}

std::vector<MessageBoxRecord> HeadlessUi::shownMessageBoxes() {
  std::lock_guard lock(mutex_);
  return shown_;
}

void HeadlessUi::clearShownMessageBoxes() {
  std::lock_guard lock(mutex_);
  shown_.clear();
}

Ui& ServiceTraits<Ui>::defaultInstance() {
  // Never destroyed: the library's own objects may still show a box while the process ends.
  static auto* instance = new HeadlessUi;
  return *instance;
}

}  // namespace hcy
