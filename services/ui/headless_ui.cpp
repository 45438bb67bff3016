#include "services/ui/headless_ui.hpp"

#include <chrono>
#include <cstdio>

#include "platform/codepages.hpp"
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

WindowHandle HeadlessUi::createWindow(std::u16string_view title, WindowProcedure procedure) {
  std::lock_guard lock(mutex_);
  auto w = std::make_shared<Window>();
  w->title = std::u16string(title);
  w->procedure = std::move(procedure);
  const WindowHandle handle = nextWindow_;
  nextWindow_ += 0x10;
  windows_.emplace(handle, std::move(w));
  return handle;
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
