#include "hcytransfer/display_run.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hcytfutl/display.h"
#include "hcytfutl/status.h"
#include "hcytfutl/notice_window.h"
#include "hcytfutl/transfer_api.h"
#include "hcytransfer/transfer_run.hpp"

namespace hcytransfer {

namespace {

// The window ends its download in one of two ways: a failed one closes the window (luTfDisplayShow
// returns by itself), one that showed every row opens the caller's notification dialog with the run's
// status block. The dialog of this program takes the block and ends at once.
struct Finished {
  std::atomic<bool> notified{false};
  uint32_t rows = 0;
  uint32_t success = 0;
};
Finished gFinished;

intptr_t onNotification(LuTfWindowHandle dialog, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message != kHcyUiInitDialog) return 0;
  if (const auto* status = reinterpret_cast<const LuTfTransferStatus*>(lParam)) {
    gFinished.rows = status->rows;
    gFinished.success = status->success;
  }
  gFinished.notified.store(true);
  hcyUiEndDialog(dialog, 0);
  return 1;
}

std::vector<LuTfWindowHandle> topLevelWindows() {
  std::vector<LuTfWindowHandle> out(hcyUiTopLevelWindows(nullptr, 0) + 8);
  out.resize(std::min(out.size(), hcyUiTopLevelWindows(out.data(), out.size())));
  return out;
}

std::string windowText(LuTfWindowHandle window) {
  std::string text(hcyUiWindowText(window, nullptr, 0) + 1, '\0');
  text.resize(hcyUiWindowText(window, text.data(), text.size()));
  return text;
}

// Lines with cells separated by tabs become columns as wide as their widest cell.
std::string asTable(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      cells.push_back(line.substr(from, tab - from));
    cells.push_back(line.substr(from));
    lines.push_back(std::move(cells));
  }
  std::vector<size_t> widths;
  const auto width = [](const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  for (const auto& cells : lines) {
    if (cells.size() < 2) continue;
    if (widths.size() < cells.size()) widths.resize(cells.size());
    for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], width(cells[c]));
  }
  std::string out;
  for (const auto& cells : lines) {
    for (size_t c = 0; c < cells.size(); ++c) {
      out += cells[c];
      if (cells.size() > 1 && c + 1 < cells.size()) out += std::string(widths[c] - width(cells[c]) + 2, ' ');
    }
    out += '\n';
  }
  return out;
}

// Waits for one key on the terminal, without echo and without waiting for a line.
void waitForKey() {
  termios saved{};
  const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  char c;
  while (::read(STDIN_FILENO, &c, 1) < 0 && !stopRequested()) {
  }
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

int runDisplay(LuTfReceiveRequest& request, ErrorHandle& errors) {
  // Signing on here also says plainly what is wrong with the system or the user before a window opens.
  if (!signOn(request, errors)) return kExitFailure;
  const std::vector<LuTfWindowHandle> before = topLevelWindows();
  request.properties.Notify = 1;
  gFinished.notified.store(false);
  // The window's messages, those of its failed download among them, go to this program's error handle.
  luTfApiSetRunErrorHandle(errors.get());
  std::atomic<bool> ended{false};
  uint32_t shown = 0;
  std::thread window([&] {
    shown = luTfDisplayShow(0, &request, onNotification);
    ended.store(true);
  });

  LuTfWindowHandle display = 0;
  while (!ended.load() && !stopRequested() && !gFinished.notified.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (display != 0) continue;
    for (const LuTfWindowHandle w : topLevelWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) {
        display = w;
        break;
      }
  }
  const bool complete = gFinished.notified.load() && gFinished.success == 1;
  int result = complete ? kExitSuccess : stopRequested() ? kExitStopped : kExitFailure;
  // Ctrl-C: the window's download stops with the session's stop (the window's worker is not the
  // session's thread, so the stop does not wait for it; the window does when it closes).
  if (result == kExitStopped) luTfApiStop(request.session, 1, 0);
  if (complete && display != 0 && hcyUiIsWindow(display)) {
    const std::string text = windowText(display);
    if (::isatty(STDOUT_FILENO) == 1) {
      std::fputs(asTable(text).c_str(), stdout);
      std::fputs("Press a key to close the display window.\n", stdout);
      std::fflush(stdout);
      waitForKey();
    } else {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    }
  }
  if (display != 0) hcyUiPostMessage(display, kHcyUiClose, 0, 0);
  window.join();
  luTfApiSetRunErrorHandle(0);
  const uint32_t highest = errors.flush();
  if (shown == 1) {
    toolError("the display window's dialog module could not be loaded");
    result = kExitFailure;
  } else if (result == kExitFailure && highest == 0) {
    toolError("the display window's download failed");
  }
  if (complete) toolNote(std::to_string(gFinished.rows) + " rows shown");
  return complete && highest != 0 ? kExitWarnings : result;
}

}  // namespace hcytransfer
