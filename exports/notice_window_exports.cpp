// The window system as a calling program reaches it: notice windows, their messages, and the windows
// the library opens shown as text.
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "exports/utf8_out.hpp"
#include "hcytfutl/notice_window.h"
#include "platform/sync.hpp"
#include "platform/ui.hpp"
#include "platform/utf.hpp"

namespace {

// The windows made by hcyUiCreateNoticeWindow: the only ones a program waits on or destroys. The
// library's own windows read their queues themselves and end when they are closed.
std::mutex noticeMutex;
std::set<LuTfWindowHandle>& noticeWindows() {
  static std::set<LuTfWindowHandle> windows;
  return windows;
}
bool isNoticeWindow(LuTfWindowHandle window) {
  std::lock_guard lock(noticeMutex);
  return noticeWindows().count(window) != 0;
}

// The text of one control: a list as its heading line and one line per row, cells separated by tabs;
// any other control as its window text.
void appendControl(hcy::Ui& ui, hcy::WindowHandle control, std::u16string& out) {
  const int32_t columns = ui.listColumnCount(control);
  if (columns == 0 && ui.listItemCount(control) == 0) {
    const std::u16string text = ui.windowText(control);
    if (!text.empty()) out += text + u"\n";
    return;
  }
  for (int32_t c = 0; c < columns; ++c) {
    hcy::ListViewColumn column;
    if (c > 0) out += u'\t';
    if (ui.listColumn(control, c, &column)) out += column.text;
  }
  if (columns > 0) out += u'\n';
  for (const auto& row : ui.renderList(control)) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += u'\t';
      out += row[c];
    }
    out += u'\n';
  }
}

}  // namespace

LuTfWindowHandle hcyUiCreateNoticeWindow(void) {
  hcy::Ui& ui = hcy::ui();
  // A sent message is collected as a posted one is; the window itself answers nothing.
  const LuTfWindowHandle window =
      ui.createWindow(u"", [&ui](hcy::WindowHandle w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (message != hcy::kWmDestroy) ui.postMessage(w, message, wParam, lParam);
        return intptr_t{0};
      });
  std::lock_guard lock(noticeMutex);
  if (window != 0) noticeWindows().insert(window);
  return window;
}

void hcyUiDestroyWindow(LuTfWindowHandle window) {
  {
    std::lock_guard lock(noticeMutex);
    if (noticeWindows().erase(window) == 0) return;
  }
  hcy::ui().destroyWindow(window);
}

int hcyUiWaitMessage(LuTfWindowHandle window, uint32_t timeoutMs, HcyUiMessage* out) {
  if (!isNoticeWindow(window)) return -1;
  hcy::Ui& ui = hcy::ui();
  hcy::WindowMessage m;
  if (!ui.getMessage(window, &m, timeoutMs)) return ui.isWindow(window) ? 0 : -1;
  if (out) *out = HcyUiMessage{m.message, m.wParam, m.lParam};
  return 1;
}

int hcyUiPostMessage(LuTfWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return hcy::ui().postMessage(window, message, wParam, lParam) ? 1 : 0;
}

intptr_t hcyUiSendMessage(LuTfWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return hcy::ui().sendMessage(window, message, wParam, lParam);
}

int hcyUiEndDialog(LuTfWindowHandle dialog, intptr_t result) {
  return hcy::ui().endDialog(dialog, result) ? 1 : 0;
}

int hcyUiIsWindow(LuTfWindowHandle window) {
  return hcy::ui().isWindow(window) ? 1 : 0;
}

size_t hcyUiTopLevelWindows(LuTfWindowHandle* out, size_t capacity) {
  const auto windows = hcy::ui().topLevelWindows();
  for (size_t i = 0; out && i < capacity && i < windows.size(); ++i) out[i] = windows[i];
  return windows.size();
}

size_t hcyUiWindowText(LuTfWindowHandle window, char* utf8, size_t capacity) {
  hcy::Ui& ui = hcy::ui();
  if (!ui.isWindow(window)) {
    if (utf8 && capacity > 0) utf8[0] = 0;
    return 0;
  }
  std::u16string text = ui.windowText(window) + u"\n";
  for (const hcy::WindowHandle control : ui.childWindows(window)) appendControl(ui, control, text);
  return hcyCopyUtf8Out(hcy::toUtf8(text), utf8, capacity);
}
