#include "hcytransfer/display_run.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hcytfutl/display.h"
#include "hcytfutl/notice_window.h"
#include "hcytfutl/transfer_api.h"
#include "hcytransfer/transfer_run.hpp"

namespace hcytransfer {

namespace {

// The window tells its owner nothing when its rows are in: they are in when its status line counts
// rows received and its text has stayed the same for kSettled; a window that counts none for
// kQuietLimit received none (the download did not start, or the query has no rows).
constexpr auto kSettled = std::chrono::seconds(2);
constexpr auto kQuietLimit = std::chrono::seconds(10);
// Its text is made anew from every row: it is looked at this often.
constexpr auto kLookEvery = std::chrono::milliseconds(500);

// The count of the status line ("<n> rows received"), or -1.
long rowsReceived(const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, std::regex("(^|\\n)([0-9]+) rows received\\n")) ? std::stol(m[2]) : -1;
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
  // Signing on here also says plainly what is wrong with the system or the user, which the window
  // would only show in a box of its own.
  if (!signOn(request, errors)) return kExitFailure;
  const std::vector<LuTfWindowHandle> before = topLevelWindows();
  // The notification dialog after the download would stay open for good: a calling program cannot
  // end a dialog of the library's.
  request.properties.Notify = 0;
  std::atomic<bool> ended{false};
  uint32_t shown = 0;
  std::thread window([&] {
    shown = luTfDisplayShow(0, &request, nullptr);
    ended.store(true);
  });

  LuTfWindowHandle display = 0;
  std::string last;
  long rows = -1;
  bool complete = false;
  auto changed = std::chrono::steady_clock::now();
  while (!ended.load() && !stopRequested()) {
    std::this_thread::sleep_for(display == 0 ? std::chrono::milliseconds(20) : kLookEvery);
    if (display == 0) {
      for (const LuTfWindowHandle w : topLevelWindows())
        if (std::find(before.begin(), before.end(), w) == before.end()) {
          display = w;
          break;
        }
      continue;
    }
    const std::string now = windowText(display);
    const auto at = std::chrono::steady_clock::now();
    if (now != last) {
      last = now;
      changed = at;
      rows = rowsReceived(now);
    } else if (rows >= 0 && at - changed >= kSettled) {
      complete = true;
      break;
    } else if (rows < 0 && at - changed >= kQuietLimit) {
      break;
    }
  }
  int result = complete ? kExitSuccess : stopRequested() ? kExitStopped : kExitFailure;
  // Ctrl-C: the window's download stops with the session's stop (the window's worker is not the
  // session's thread, so the stop does not wait for it; the window does when it closes).
  if (result == kExitStopped) luTfApiStop(request.session, 1, 0);
  if (display != 0 && hcyUiIsWindow(display)) {
    const std::string text = windowText(display);
    if (::isatty(STDOUT_FILENO) == 1) {
      std::fputs(asTable(text).c_str(), stdout);
      if (complete) std::fputs("Press a key to close the display window.\n", stdout);
      std::fflush(stdout);
      if (complete) waitForKey();
    } else {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    }
  }
  if (display != 0) hcyUiPostMessage(display, kHcyUiClose, 0, 0);
  window.join();
  errors.flush();
  if (shown == 1) {
    toolError("the display window's dialog module could not be loaded");
    result = kExitFailure;
  } else if (!complete && result == kExitFailure) {
    toolError("the display window received no rows");
  }
  if (complete) toolNote(std::to_string(rows) + " rows shown");
  return result;
}

}  // namespace hcytransfer
