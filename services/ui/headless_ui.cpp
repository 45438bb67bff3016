/*
 * Keeps windows, dialogs, message queues, list views, menus, global memory blocks and the
 * clipboard as records in memory, without drawing anything. One mutex guards these records, and
 * window procedures run with it released so that they can call back into the class. Posted
 * messages wait in the window's queue; a message sent from another thread to a dialog waits in a
 * separate list until the dialog's own thread handles it. posted_ wakes the threads that take
 * messages, and replied_ wakes senders waiting for a result. Message boxes and popup menus are
 * recorded for later reading, and a box without an owner also goes to standard output.
 */
#include "services/ui/headless_ui.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <utility>

#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/sync.hpp"
#include "platform/utf.hpp"

namespace hcy {

namespace {

// Only the letters a to z change, by subtracting 32, so u'a' (97) becomes u'A' (65). Accented and
// other non-ASCII letters stay as they are, and two names differing only in the case of such a
// letter remain distinct.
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

// Wraps a dialog procedure so that a close message it answers with 0 turns into a cancel command.
// The command is posted, not sent, so it reaches the procedure only after the close call has
// returned. A nonzero answer suppresses it. The wrapper holds this, so the object must outlive its
// windows.
WindowProcedure HeadlessUi::closableDialog(WindowProcedure procedure) {
  return [this, procedure = std::move(procedure)](WindowHandle dialog, uint32_t message, uintptr_t wParam,
                                                   intptr_t lParam) -> intptr_t {
    const intptr_t result = procedure ? procedure(dialog, message, wParam, lParam) : 0;
    if (message == kWmClose && result == 0) postMessage(dialog, kWmCommand, static_cast<uintptr_t>(kIdCancel), 0);
    return result;
  };
}

// The caller holds mutex_. The returned shared_ptr keeps the record alive after destroyWindow has
// erased it from the map, which lets a running loop or a waiting sender still read its flags. A
// missing window leaves the last error alone.
std::shared_ptr<HeadlessUi::Window> HeadlessUi::find(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

// For calls that report a bad handle to their caller; mutex_ must be held here too.
std::shared_ptr<HeadlessUi::Window> HeadlessUi::findOrFail(WindowHandle window) {
  auto w = find(window);
  if (!w) setLastError(kErrorInvalidWindowHandle);
  return w;
}

// The caller holds mutex_ and has checked the owner where that matters, as nothing is checked
// here. Handles advance by 0x10 and are not taken back when a window goes, so a stale handle does
// not come to mean a newer window.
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
    w = findOrFail(window);
    if (!w) return false;
    windows_.erase(window);
    // Erasing the map entry is not enough: a thread already inside a wait has its own pointer to
    // the record and learns of the end from this flag.
    w->destroyed = true;
  }
  // Both kinds of waiter must wake: loops waiting for messages and threads waiting for a reply.
  // Without this they could sleep on a window that no longer exists.
  posted_.notify_all();
  replied_.notify_all();
  // The destroy message comes after the erase and outside the lock. The procedure may call back
  // into this class, but its own handle is already unknown there.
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
    auto w = findOrFail(window);
    if (!w) return false;
    w->queue.push_back(WindowMessage{window, message, wParam, lParam});
  }
  // All windows share one condition variable, so every waiter is woken and rechecks its own queue;
  // waking just one could pick a thread that waits on another window.
  posted_.notify_all();
  return true;
}

// Runs the procedure directly on the calling thread, unless the window is in a modal loop on
// another thread; then the message is queued for that thread and the caller blocks for the reply.
// The result is 0 for an unknown window, a window without a procedure, or a dialog that ends
// before its reply is stored.
intptr_t HeadlessUi::sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowProcedure procedure;
  {
    std::unique_lock lock(mutex_);
    auto w = findOrFail(window);
    if (!w) return 0;
    if (w->looping && !onLoopThread(w)) {
      // Another thread's message waits for the dialog's thread, as a window's messages are handled on
      // the thread that owns it.
      if (w->ended) return 0;
      // Shared between both threads: the dialog's thread may still write the result into it after
      // the sender has stopped waiting and returned.
      auto item = std::make_shared<SentMessage>();
      item->message = WindowMessage{window, message, wParam, lParam};
      w->sent.push_back(item);
      posted_.notify_all();
      replied_.wait(lock, [&] { return item->done || w->ended || w->destroyed; });
      // A finished reply is returned even if the dialog ended or was destroyed in the meantime, so
      // done is tested before giving up.
      if (item->done) return item->result;
      // Withdraws a message that was not picked up. If deliverSent has already taken it off the
      // list, the search finds nothing and the sender still returns 0.
      for (auto it = w->sent.begin(); it != w->sent.end(); ++it) {
        if (*it == item) {
          w->sent.erase(it);
          break;
        }
      }
      return 0;
    }
    // The procedure is copied under the lock and called after it is released, so the call does not
    // depend on the window record staying in place.
    procedure = w->procedure;
  }
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// dialogBox stores the id of the thread that runs the modal loop; that thread handles messages
// sent from elsewhere.
bool HeadlessUi::onLoopThread(const std::shared_ptr<Window>& w) const {
  return w->loopThread == std::this_thread::get_id();
}

// Must be called on the dialog's thread without mutex_ held. It takes one message per round and
// tests the flags again each time, because a procedure may end or destroy the dialog while earlier
// messages are being handled.
void HeadlessUi::deliverSent(WindowHandle window, const std::shared_ptr<Window>& w) {
  for (;;) {
    std::shared_ptr<SentMessage> item;
    {
      std::lock_guard lock(mutex_);
      // An ended dialog handles nothing more: its senders get 0.
      if (w->sent.empty() || w->ended || w->destroyed) return;
      // The message leaves the list before its procedure runs, so a nested message loop inside
      // that procedure cannot deliver it a second time.
      item = w->sent.front();
      w->sent.pop_front();
    }
    const intptr_t result =
        w->procedure ? w->procedure(window, item->message.message, item->message.wParam, item->message.lParam) : 0;
    {
      std::lock_guard lock(mutex_);
      item->result = result;
      item->done = true;
    }
    replied_.notify_all();
  }
}

// Waits for a posted message, handling sent ones along the way if the caller is the dialog's
// thread. It returns false for an unknown window, on timeout with kWaitTimeout as the last error,
// or when the window is destroyed with nothing left in its queue.
bool HeadlessUi::getMessage(WindowHandle window, WindowMessage* out, uint32_t timeoutMs) {
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(mutex_);
    w = findOrFail(window);
    if (!w) return false;
  }
  const bool own = onLoopThread(w);
  // The deadline is fixed once, so handling sent messages does not extend the wait: with a timeout
  // of 100 ms and 60 ms spent in procedures, 40 ms remain.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (own) deliverSent(window, w);
    std::unique_lock lock(mutex_);
    // deliverSent takes nothing from an ended dialog. If pending sent messages still counted as
    // ready then, this loop would spin without ever sleeping.
    const bool takeSent = own && !w->ended;
    auto ready = [&] { return w->destroyed || !w->queue.empty() || (takeSent && !w->sent.empty()); };
    if (timeoutMs == kInfinite) {
      posted_.wait(lock, ready);
    } else if (!posted_.wait_until(lock, deadline, ready)) {
      setLastError(kWaitTimeout);
      return false;
    }
    // Going round again releases the lock, which deliverSent needs, and puts sent messages ahead
    // of posted ones.
    if (takeSent && !w->sent.empty() && !w->destroyed) continue;
    // An empty queue at this point means the window was destroyed. Messages already queued are
    // still handed out first.
    if (w->queue.empty()) return false;
    if (out) *out = w->queue.front();
    w->queue.pop_front();
    return true;
  }
}

bool HeadlessUi::peekMessage(WindowHandle window, WindowMessage* out, bool remove) {
  // The range covers all 32-bit message numbers, so nothing is filtered out.
  return peekMessageRange(window, 0, 0xFFFFFFFFu, out, remove);
}

intptr_t HeadlessUi::dispatchMessage(const WindowMessage& message) {
  // Going through sendMessage keeps the thread rule: a message dispatched from a foreign thread is
  // still handled on the dialog's thread.
  return sendMessage(message.window, message.message, message.wParam, message.lParam);
}

// Creates the dialog, runs its modal loop on the calling thread and returns the value given to
// endDialog. An unknown owner gives -1 with the last error set. The module and the template number
// are not used, so the dialog starts without title or controls.
intptr_t HeadlessUi::dialogBox(Module*, uint32_t, WindowHandle owner, WindowProcedure procedure,
                               intptr_t initParam) {
  WindowHandle dialog;
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(mutex_);
    if (owner != kNoWindow && !findOrFail(owner)) return -1;
    dialog = addWindow(u"", closableDialog(procedure), owner, Rect{0, 0, 240, 80});
    w = find(dialog);
    w->dialog = true;
    w->looping = true;
    w->loopThread = std::this_thread::get_id();
  }
  // From here on procedure is the wrapped one, so messages taken by the loop below also get the
  // close-to-cancel handling.
  procedure = w->procedure;
  // Called directly, before the loop. The procedure may already call endDialog here; the loop then
  // stops before taking any posted message.
  procedure(dialog, kWmInitDialog, 0, initParam);
  {
    std::lock_guard lock(mutex_);
    lastActive_ = dialog;
  }
  // The modal loop: every message of the dialog goes to its procedure until EndDialog; messages sent
  // from other threads first.
  for (;;) {
    deliverSent(dialog, w);
    WindowMessage m;
    {
      std::unique_lock lock(mutex_);
      if (w->ended || w->destroyed) break;
      posted_.wait(lock, [&] { return w->ended || w->destroyed || !w->queue.empty() || !w->sent.empty(); });
      // Posted messages still in the queue are dropped once the dialog has ended.
      if (w->ended || w->destroyed) break;
      if (!w->sent.empty()) continue;
      m = w->queue.front();
      w->queue.pop_front();
    }
    procedure(dialog, m.message, m.wParam, m.lParam);
  }
  intptr_t result;
  {
    std::lock_guard lock(mutex_);
    // The result is read before destroyWindow sends the destroy message, so nothing the procedure
    // does during destruction changes the return value.
    result = w->result;
    if (lastActive_ == dialog) lastActive_ = kNoWindow;
  }
  destroyWindow(dialog);
  return result;
}

// Only marks the dialog as ended and hides it; dialogBox notices the mark, leaves its loop and
// destroys the window. It may be called from any thread, and a second call before the loop has
// left replaces the result.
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
  replied_.notify_all();
  return true;
}

// Controls come into being when first asked for, so any id works on an existing dialog, and the
// same id gives the same handle afterwards. They have no procedure, so messages sent to them
// return 0.
WindowHandle HeadlessUi::dialogItem(WindowHandle dialog, int32_t id) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(dialog);
  if (!w) return kNoWindow;
  auto it = w->controls.find(id);
  if (it != w->controls.end()) return it->second;
  const WindowHandle control = addWindow(u"", nullptr, dialog, Rect{0, 0, 0, 0});
  find(control)->controlId = static_cast<uintptr_t>(id);
  find(control)->child = true;
  w->controls.emplace(id, control);
  return control;
}

intptr_t HeadlessUi::sendDialogItemMessage(WindowHandle dialog, int32_t id, uint32_t message, uintptr_t,
                                           intptr_t lParam) {
  // dialogItem takes the lock itself, so it has to be called before the lock below. The file is
  // likewise opened without the lock.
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
  // A null lParam closes the animation and reports 1; otherwise the result tells whether the file
  // could be opened.
  return lParam ? (opened ? 1 : 0) : 1;
}

bool HeadlessUi::showWindow(WindowHandle window, int32_t command) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  // The return value is the earlier visibility, not success: false can mean a hidden window as
  // well as an unknown one.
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

// Windows have no frame here, so the client area is the whole window moved to the origin: {100,
// 50, 900, 650} gives {0, 0, 800, 600}.
bool HeadlessUi::clientRect(WindowHandle window, Rect* out) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  *out = Rect{0, 0, w->rect.width(), w->rect.height()};
  return true;
}

bool HeadlessUi::windowRect(WindowHandle window, Rect* out) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  *out = w->rect;
  return true;
}

bool HeadlessUi::setWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  // Only the position changes. Width and height are taken from the old rectangle before it is
  // overwritten, and the flags are ignored.
  w->rect = Rect{x, y, x + w->rect.width(), y + w->rect.height()};
  return true;
}

WindowHandle HeadlessUi::owner(WindowHandle window) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  return w ? w->owner : kNoWindow;
}

// Gives the dialog most recently entered by dialogBox if this owner owns it directly, and
// otherwise the owner itself.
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
    if (!findOrFail(owner)) return false;
    for (auto& [handle, w] : windows_) {
      // Only dialogs owned directly by this window are touched; controls and dialogs further down
      // keep their state.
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
  // emplace leaves an existing entry alone, so names equal after folding share a number, such as
  // u"Refresh" and u"REFRESH". The counter moves on only when a name is new.
  auto [it, added] = registered_.emplace(foldName(name), nextRegistered_);
  if (added) ++nextRegistered_;
  return it->second;
}

// Nothing waits for a user. A box with an owner takes the next scripted answer, or the default
// button when none is left. A box without an owner takes the default button, leaves the script
// untouched and is printed, for example as "Setup: Done" for that caption and text.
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
  // Answers left over from an earlier script are discarded.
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

// Looks for the first queued message with first <= number <= last and never waits for one.
// Messages outside the range keep their place. Unlike getMessage, an unknown window does not set
// the last error.
bool HeadlessUi::peekMessageRange(WindowHandle window, uint32_t first, uint32_t last, WindowMessage* out,
                                  bool remove) {
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(mutex_);
    w = find(window);
    if (!w) return false;
  }
  // Sent messages are handled first, as their procedures may post messages that the search below
  // should find.
  if (onLoopThread(w)) deliverSent(window, w);
  std::lock_guard lock(mutex_);
  for (auto it = w->queue.begin(); it != w->queue.end(); ++it) {
    if (it->message < first || it->message > last) continue;
    if (out) *out = *it;
    if (remove) w->queue.erase(it);
    return true;
  }
  return false;
}

// ---- Window text, longs, positions, fonts ----

bool HeadlessUi::setWindowText(WindowHandle window, std::u16string_view text) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  w->title = std::u16string(text);
  return true;
}

std::u16string HeadlessUi::windowText(WindowHandle window) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  return w ? w->title : std::u16string();
}

intptr_t HeadlessUi::setWindowLong(WindowHandle window, int32_t index, intptr_t value) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return 0;
  // The index operator creates a missing slot with 0, so the first store at an index returns 0.
  return std::exchange(w->longs[index], value);
}

intptr_t HeadlessUi::windowLong(WindowHandle window, int32_t index) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w) return 0;
  auto it = w->longs.find(index);
  return it == w->longs.end() ? 0 : it->second;
}

bool HeadlessUi::moveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  // Children are placed in their parent's client area; their rectangle is kept in screen terms.
  int32_t left = x, top = y;
  // With a parent at left 100 and top 50, a move to x 10, y 20 with size 200 by 30 stores {110,
  // 70, 310, 100}.
  if (auto parent = find(w->owner)) {
    left += parent->rect.left;
    top += parent->rect.top;
  }
  w->rect = Rect{left, top, left + width, top + height};
  return true;
}

bool HeadlessUi::screenToClient(WindowHandle window, Point* point) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w || !point) {
    setLastError(kErrorInvalidWindowHandle);
    return false;
  }
  // For a window at 110, 70 the screen point 115, 90 becomes 5, 20.
  point->x -= w->rect.left;
  point->y -= w->rect.top;
  return true;
}

bool HeadlessUi::setFont(WindowHandle window, const LogFont& font) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  w->hasFont = true;
  w->logFont = font;
  return true;
}

bool HeadlessUi::font(WindowHandle window, LogFont* out) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  if (!w || !w->hasFont) return false;
  if (out) *out = w->logFont;
  return true;
}

bool HeadlessUi::setTextColor(WindowHandle window, uint32_t colorRef) {
  std::lock_guard lock(mutex_);
  auto w = findOrFail(window);
  if (!w) return false;
  w->textColor = colorRef;
  return true;
}

uint32_t HeadlessUi::textColor(WindowHandle window) {
  std::lock_guard lock(mutex_);
  auto w = find(window);
  return w ? w->textColor : 0;
}

WindowHandle HeadlessUi::createStatusWindow(uint32_t, std::u16string_view text, WindowHandle parent, uint32_t id) {
  std::lock_guard lock(mutex_);
  auto p = findOrFail(parent);
  if (!p) return kNoWindow;
  constexpr int32_t kHeight = 20;
  // The bar takes the bottom 20 units of the parent: {0, 0, 800, 600} gives {0, 580, 800, 600}.
  // This is worked out once; a later resize of the parent does not move it.
  const WindowHandle bar = addWindow(text, nullptr, parent,
                                     Rect{p->rect.left, p->rect.bottom - kHeight, p->rect.right, p->rect.bottom});
  find(bar)->controlId = id;
  find(bar)->child = true;
  return bar;
}

// ---- The list view ----

namespace {
// These fixed heights serve listHitTest, which has no drawn list to measure.
constexpr int32_t kListHeaderHeight = 20;
constexpr int32_t kListRowHeight = 16;
}  // namespace

int32_t HeadlessUi::listInsertColumn(WindowHandle list, int32_t index, const ListViewColumn& column) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || index < 0) return -1;
  // An index past the end appends: with two columns, index 10 inserts at 2 and returns 2. The
  // caller should go on with the returned position.
  const auto at = std::min<size_t>(static_cast<size_t>(index), w->columns.size());
  w->columns.insert(w->columns.begin() + static_cast<std::ptrdiff_t>(at), column);
  return static_cast<int32_t>(at);
}

bool HeadlessUi::listSetColumnWidth(WindowHandle list, int32_t column, int32_t width) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || column < 0 || static_cast<size_t>(column) >= w->columns.size()) return false;
  w->columns[static_cast<size_t>(column)].width = width;
  return true;
}

bool HeadlessUi::listColumn(WindowHandle list, int32_t column, ListViewColumn* out) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || column < 0 || static_cast<size_t>(column) >= w->columns.size()) return false;
  if (out) *out = w->columns[static_cast<size_t>(column)];
  return true;
}

int32_t HeadlessUi::listColumnCount(WindowHandle list) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  return w ? static_cast<int32_t>(w->columns.size()) : 0;
}

int32_t HeadlessUi::listInsertItem(WindowHandle list, int32_t index, intptr_t param, uint32_t state,
                                   const char16_t* text) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || index < 0) return -1;
  ListViewItem item;
  item.param = param;
  item.state = state;
  // A null text marks the cell as supplied by the parent when the list is rendered. callbackText
  // and text run in parallel and must keep the same length.
  item.callbackText.assign(1, text == nullptr);
  item.text.assign(1, text ? std::u16string(text) : std::u16string());
  const auto at = std::min<size_t>(static_cast<size_t>(index), w->items.size());
  w->items.insert(w->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return static_cast<int32_t>(at);
}

bool HeadlessUi::listSetItemText(WindowHandle list, int32_t item, int32_t subItem, const char16_t* text) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || item < 0 || subItem < 0 || static_cast<size_t>(item) >= w->items.size()) return false;
  ListViewItem& it = w->items[static_cast<size_t>(item)];
  const auto sub = static_cast<size_t>(subItem);
  // Both vectors grow together. Setting sub-item 3 on an item with one cell makes four cells, with
  // 1 and 2 as plain empty text.
  if (it.text.size() <= sub) {
    it.text.resize(sub + 1);
    it.callbackText.resize(sub + 1, false);
  }
  it.callbackText[sub] = text == nullptr;
  it.text[sub] = text ? std::u16string(text) : std::u16string();
  return true;
}

int32_t HeadlessUi::listItemCount(WindowHandle list) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  return w ? static_cast<int32_t>(w->items.size()) : 0;
}

bool HeadlessUi::listItem(WindowHandle list, int32_t item, ListViewItem* out) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || item < 0 || static_cast<size_t>(item) >= w->items.size()) return false;
  if (out) *out = w->items[static_cast<size_t>(item)];
  return true;
}

uint32_t HeadlessUi::listItemState(WindowHandle list, int32_t item, uint32_t mask) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || item < 0 || static_cast<size_t>(item) >= w->items.size()) return 0;
  return w->items[static_cast<size_t>(item)].state & mask;
}

bool HeadlessUi::listSetItemState(WindowHandle list, int32_t item, uint32_t state, uint32_t mask) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w) return false;
  // Bits outside the mask survive: state 3 with new state 0 and mask 2 becomes 1. Item -1 applies
  // this to the whole list and succeeds even when the list is empty.
  auto apply = [&](ListViewItem& it) { it.state = (it.state & ~mask) | (state & mask); };
  if (item == -1) {
    for (auto& it : w->items) apply(it);
    return true;
  }
  if (item < 0 || static_cast<size_t>(item) >= w->items.size()) return false;
  apply(w->items[static_cast<size_t>(item)]);
  return true;
}

// Sorts a copy by the items' param values and then puts it back. The comparison must not change
// the list, since the sorted copy replaces whatever the list holds by then.
bool HeadlessUi::listSortItems(WindowHandle list, const std::function<int(intptr_t, intptr_t)>& compare) {
  std::vector<ListViewItem> items;
  {
    std::lock_guard lock(mutex_);
    auto w = find(list);
    if (!w) return false;
    items = w->items;
  }
  // The comparison is the caller's: it runs without the layer's lock. A comparison that is not a strict
  // order must not break the sort, so the items are merged rather than sorted in place by std::sort.
  std::stable_sort(items.begin(), items.end(),
                   [&](const ListViewItem& a, const ListViewItem& b) { return compare(a.param, b.param) < 0; });
  std::lock_guard lock(mutex_);
  // Looked up again, as the list may have been destroyed while the lock was released.
  auto w = find(list);
  if (!w) return false;
  w->items = std::move(items);
  return true;
}

int32_t HeadlessUi::listHitTest(WindowHandle list, Point client) {
  std::lock_guard lock(mutex_);
  auto w = find(list);
  if (!w || client.x < 0 || client.x >= w->rect.width() || client.y < kListHeaderHeight) return -1;
  // Rows begin below the header and there is no scrolling: y 20 to 35 is row 0, and y 53 gives (53
  // - 20) / 16 = 2.
  const auto row = static_cast<size_t>((client.y - kListHeaderHeight) / kListRowHeight);
  return row < w->items.size() ? static_cast<int32_t>(row) : -1;
}

// Returns the cell texts as a user would see them, row by row. It works on a copy of the items
// because callback cells are fetched from the parent through sendMessage, which takes the lock
// itself.
std::vector<std::vector<std::u16string>> HeadlessUi::renderList(WindowHandle list) {
  std::vector<std::vector<std::u16string>> out;
  WindowHandle parent;
  uintptr_t id;
  size_t columns;
  std::vector<ListViewItem> items;
  {
    std::lock_guard lock(mutex_);
    auto w = find(list);
    if (!w) return out;
    parent = w->owner;
    id = w->controlId;
    // A list without columns still shows the first cell of its items.
    columns = std::max<size_t>(w->columns.size(), 1);
    items = w->items;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    std::vector<std::u16string> row;
    for (size_t c = 0; c < columns; ++c) {
      const bool callback = c < items[i].callbackText.size() && items[i].callbackText[c];
      if (!callback) {
        row.push_back(c < items[i].text.size() ? items[i].text[c] : std::u16string());
        continue;
      }
      ListViewDisplayInfo info;
      info.header = NotifyHeader{list, id, kLvnGetDispInfo};
      info.mask = kLvifText;
      info.item = static_cast<int32_t>(i);
      info.subItem = static_cast<int32_t>(c);
      info.param = items[i].param;
      sendMessage(parent, kWmNotify, id, reinterpret_cast<intptr_t>(&info));
      // The text belongs to the parent, so it is copied before the next request. A parent that
      // leaves it null gives an empty cell.
      row.push_back(info.text ? std::u16string(info.text) : std::u16string());
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Sends the parent the notification for a header click and returns its answer. The list itself is
// not reordered; that is up to the parent.
intptr_t HeadlessUi::clickListColumn(WindowHandle list, int32_t column) {
  WindowHandle parent;
  uintptr_t id;
  {
    std::lock_guard lock(mutex_);
    auto w = find(list);
    if (!w) return 0;
    parent = w->owner;
    id = w->controlId;
  }
  ListViewNotify notify;
  notify.header = NotifyHeader{list, id, kLvnColumnClick};
  notify.subItem = column;
  return sendMessage(parent, kWmNotify, id, reinterpret_cast<intptr_t>(&notify));
}

// ---- Menus ----

MenuHandle HeadlessUi::loadMenu(Module*, uint32_t id) {
  std::lock_guard lock(mutex_);
  const MenuHandle handle = nextMenu_;
  nextMenu_ += 0x10;
  // The -1 stands for the menu as a whole, while subMenu stores a position from 0 upwards. The id
  // is not checked against any resource.
  menus_.emplace(handle, Menu{id, -1});
  return handle;
}

MenuHandle HeadlessUi::subMenu(MenuHandle menu, int32_t position) {
  std::lock_guard lock(mutex_);
  auto it = menus_.find(menu);
  if (it == menus_.end() || position < 0) return 0;
  const MenuHandle handle = nextMenu_;
  nextMenu_ += 0x10;
  // A submenu is a separate entry with a new handle on each call, and it stays until destroyMenu
  // is called on that handle, even if its parent is destroyed first.
  menus_.emplace(handle, Menu{it->second.id, position});
  return handle;
}

bool HeadlessUi::trackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner) {
  std::lock_guard lock(mutex_);
  auto it = menus_.find(menu);
  if (it == menus_.end() || !find(owner)) return false;
  // The popup is only recorded and the call returns at once; no command is chosen or posted.
  popups_.push_back(PopupMenuRecord{it->second.id, it->second.subMenu, flags, Point{x, y}, owner});
  return true;
}

bool HeadlessUi::destroyMenu(MenuHandle menu) {
  std::lock_guard lock(mutex_);
  return menus_.erase(menu) != 0;
}

std::vector<PopupMenuRecord> HeadlessUi::shownPopupMenus() {
  std::lock_guard lock(mutex_);
  return popups_;
}

// ---- Global memory and the clipboard ----

GlobalHandle HeadlessUi::globalAlloc(uint32_t, size_t bytes) {
  std::lock_guard lock(mutex_);
  try {
    GlobalBlock block;
    // The block is zero-filled whatever flags were passed. Running out of memory gives handle 0
    // and a last error instead of an exception.
    block.bytes.assign(bytes, 0);
    const GlobalHandle handle = nextGlobal_;
    nextGlobal_ += 0x10;
    globals_.emplace(handle, std::move(block));
    return handle;
  } catch (const std::bad_alloc&) {
    setLastError(kErrorNotEnoughMemory);
    return 0;
  }
}

void* HeadlessUi::globalLock(GlobalHandle memory) {
  std::lock_guard lock(mutex_);
  auto it = globals_.find(memory);
  if (it == globals_.end()) {
    setLastError(kErrorInvalidHandle);
    return nullptr;
  }
  ++it->second.locks;
  // A block of no bytes still has an address.
  if (it->second.bytes.empty()) it->second.bytes.reserve(1);
  return it->second.bytes.data();
}

bool HeadlessUi::globalUnlock(GlobalHandle memory) {
  std::lock_guard lock(mutex_);
  auto it = globals_.find(memory);
  if (it == globals_.end() || it->second.locks == 0) return false;
  // True means the block is still locked: with two locks, the first unlock returns true and the
  // second false. False is therefore also the normal answer to the last unlock.
  return --it->second.locks != 0;
}

size_t HeadlessUi::globalSize(GlobalHandle memory) {
  std::lock_guard lock(mutex_);
  auto it = globals_.find(memory);
  return it == globals_.end() ? 0 : it->second.bytes.size();
}

bool HeadlessUi::globalFree(GlobalHandle memory) {
  std::lock_guard lock(mutex_);
  return globals_.erase(memory) != 0;
}

bool HeadlessUi::openClipboard(WindowHandle owner) {
  std::lock_guard lock(mutex_);
  // A second open fails until closeClipboard is called, even for the same owner.
  if (clipboardOpen_) {
    setLastError(kErrorAccessDenied);
    return false;
  }
  clipboardOpen_ = true;
  clipboardOwner_ = owner;
  return true;
}

bool HeadlessUi::emptyClipboard() {
  std::lock_guard lock(mutex_);
  if (!clipboardOpen_) return false;
  clipboard_.clear();
  return true;
}

uint32_t HeadlessUi::registerClipboardFormat(std::u16string_view name) {
  // Formats and window messages share one table, so a name registered both ways has the same
  // number. The lock is taken in the called method.
  return registerWindowMessage(name);
}

bool HeadlessUi::setClipboardData(uint32_t format, GlobalHandle memory) {
  std::lock_guard lock(mutex_);
  auto it = globals_.find(memory);
  if (!clipboardOpen_ || it == globals_.end()) return false;
  // The clipboard owns the block from now on.
  clipboard_[format] = std::move(it->second.bytes);
  // The handle is invalid after this, and the caller must not free or lock it again. When the call
  // fails, the block stays with the caller.
  globals_.erase(it);
  return true;
}

bool HeadlessUi::closeClipboard() {
  std::lock_guard lock(mutex_);
  if (!clipboardOpen_) return false;
  clipboardOpen_ = false;
  clipboardOwner_ = kNoWindow;
  return true;
}

bool HeadlessUi::clipboardData(uint32_t format, std::vector<uint8_t>* out) {
  std::lock_guard lock(mutex_);
  // Reading works whether or not the clipboard is open, and the caller receives a copy of the
  // bytes.
  auto it = clipboard_.find(format);
  if (it == clipboard_.end()) return false;
  if (out) *out = it->second;
  return true;
}

// What counts is the child mark set by dialogItem and createStatusWindow, not the owner, so a
// dialog with an owner is listed here too.
std::vector<WindowHandle> HeadlessUi::topLevelWindows() {
  std::lock_guard lock(mutex_);
  std::vector<WindowHandle> out;
  for (const auto& [handle, w] : windows_)
    if (!w->child) out.push_back(handle);
  return out;
}

// Returns direct children only; owned dialogs are left out because they lack the child mark.
std::vector<WindowHandle> HeadlessUi::childWindows(WindowHandle window) {
  std::lock_guard lock(mutex_);
  std::vector<WindowHandle> out;
  for (const auto& [handle, w] : windows_)
    if (w->child && w->owner == window) out.push_back(handle);
  return out;
}

Ui& ServiceTraits<Ui>::defaultInstance() {
  // Never destroyed: the library's own objects may still show a box while the process ends.
  static auto* instance = new HeadlessUi;
  return *instance;
}

}  // namespace hcy
