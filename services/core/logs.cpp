// History log and message log: text files in the Windows directory, one line per write:
// "YYYY-MM-DD HH:MM:SS.mmm <product> <component>: <text>" (the message log adds the class).
#include <cstdio>

#include "platform/clock.hpp"
#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/utf.hpp"
#include "services/core/core_service.hpp"

namespace hcy {

namespace {

constexpr char16_t kHistoryLog[] = u"hcyhist.log";
constexpr char16_t kMessageLog[] = u"hcymsg.log";

// Local time with fixed-width fields, so lines written by one clock setting sort as text.
std::string timestamp() {
  const LocalTime t = clock().localTime();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.milliseconds);
  return buf;
}

// Appends one line to a log of the Windows directory, making the directory when it is missing.
bool appendLine(std::u16string_view name, const std::string& line) {
  std::u16string dir = files().windowsDirectory();
  // The directory is expected to end with its separator, as the name is appended directly.
  std::u16string path = dir + std::u16string(name);
  FileHandle f = files().open(path, kGenericWrite, kFileShareRead | kFileShareWrite, kOpenAlways);
  // kOpenAlways creates a missing file but not a missing directory. Only that error leads to a
  // second attempt; the directory is created without its trailing separator.
  if (f == kInvalidFileHandle && lastError() == kErrorPathNotFound && !dir.empty()) {
    files().createDirectory(dir.substr(0, dir.size() - 1));
    f = files().open(path, kGenericWrite, kFileShareRead | kFileShareWrite, kOpenAlways);
  }
  if (f == kInvalidFileHandle) return false;
  uint32_t written = 0;
  // An existing file opens at its start, so without the seek the line would overwrite the oldest
  // entries. A write that stores fewer bytes than asked counts as failed.
  bool ok = files().seek(f, 0, kFileEnd, nullptr) &&
            files().write(f, line.data(), static_cast<uint32_t>(line.size()), &written) &&
            written == line.size();
  // Saved before close, which may change the last error, and put back for the caller.
  const Win32Error e = ok ? 0 : lastError();
  files().close(f);
  if (!ok) setLastError(e);
  return ok;
}

}  // namespace

// Only registers the entry; the log file is first touched by writeLog. Returns 0 when the counter
// has run out.
LogHandle CoreService::openEntry(bool messageLog, std::u16string_view product,
                                 std::u16string_view component) {
  std::lock_guard lock(logMutex_);
  if (nextLog_ == 0) return 0;
  const LogHandle h = nextLog_++;
  logEntries_[h] = LogEntry{messageLog, std::u16string(product), std::u16string(component), 0};
  return h;
}

LogHandle CoreService::openHistoryEntry(std::u16string_view product, std::u16string_view component) {
  return openEntry(false, product, component);
}

LogHandle CoreService::openMessageEntry(std::u16string_view product, std::u16string_view component) {
  return openEntry(true, product, component);
}

bool CoreService::setLogClass(LogHandle entry, uint32_t messageClass) {
  std::lock_guard lock(logMutex_);
  auto it = logEntries_.find(entry);
  if (it == logEntries_.end()) return false;
  it->second.messageClass = messageClass;
  return true;
}

// The lock is held until the line is in the file. That keeps the entry from being closed while it
// is read, and keeps another thread of this service from writing between the seek and the write.
bool CoreService::writeLog(LogHandle entry, std::u16string_view text) {
  std::lock_guard lock(logMutex_);
  auto it = logEntries_.find(entry);
  if (it == logEntries_.end()) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  const LogEntry& e = it->second;
  std::string line = timestamp() + " " + toUtf8(e.product) + " " + toUtf8(e.component);
  if (e.messageLog) {
    // Other classes, including the initial 0, get no tag.
    line += e.messageClass == kMessageClassError     ? " [error]"
            : e.messageClass == kMessageClassWarning ? " [warning]"
                                                     : "";
  }
  // One entry is one line: line ends inside the text would start lines that look like entries.
  std::u16string flat(text);
  for (auto& c : flat) {
    // Each character is replaced by itself, so "a\r\nb" is logged with two blanks between a and b.
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  line += ": " + toUtf8(flat) + "\n";
  return appendLine(e.messageLog ? kMessageLog : kHistoryLog, line);
}

// Converts before calling the other overload, which takes the lock. If the ANSI conversion fails,
// the bytes are read as UTF-8 so that the entry is still written.
bool CoreService::writeLog(LogHandle entry, std::string_view ansiText) {
  std::u16string wide;
  if (!codePages().toUtf16(kCpAcp, ansiText, &wide)) wide = fromUtf8(ansiText);
  return writeLog(entry, wide);
}

// Nothing needs flushing, because each write opens and closes the file itself. Later writes with
// this handle fail with kErrorInvalidHandle.
void CoreService::closeLog(LogHandle entry) {
  std::lock_guard lock(logMutex_);
  logEntries_.erase(entry);
}

}  // namespace hcy
