// Trace objects: lines go to the trace file while one is set, as
// "HH:MM:SS.mmm <thread> <component>[<kind>] <text>".
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "platform/clock.hpp"
#include "platform/utf.hpp"
#include "services/core/core_service.hpp"

namespace hcy {

namespace {

// Holds a plain reference to the service, so it must not outlive it. Whether tracing is on is
// asked at each call, so a change through setTraceFile also reaches objects created earlier.
class CoreTraceObject : public TraceObject {
 public:
  CoreTraceObject(CoreService& core, std::u16string_view product, std::u16string_view component,
                  uint32_t kind)
      : core_(core), product_(product), component_(component), kind_(kind) {}

  uint32_t kind() const override { return kind_; }
  bool isOn() override { return core_.traceOn(); }
  void entry(std::string_view function) override {
    // Tested before the text is built, which spares the conversion while tracing is off.
    if (isOn()) core_.writeTraceLine(component_, kind_, u"> " + fromUtf8(function));
  }
  // Writes "< name", followed by the result when there is one; entry uses ">" for the matching
  // line.
  void exit(std::string_view function, std::string_view result) override {
    if (!isOn()) return;
    std::u16string text = u"< " + fromUtf8(function);
    if (!result.empty()) text += u" " + fromUtf8(result);
    core_.writeTraceLine(component_, kind_, text);
  }
  void line(std::u16string_view text) override {
    if (isOn()) core_.writeTraceLine(component_, kind_, text);
  }

 private:
  CoreService& core_;
  std::u16string product_;
  std::u16string component_;
  uint32_t kind_;
};

}  // namespace

std::unique_ptr<TraceObject> CoreService::createTrace(std::u16string_view product,
                                                      std::u16string_view component, uint32_t kind) {
  return std::make_unique<CoreTraceObject>(*this, product, component, kind);
}

// Closes the old file and opens the new one under one lock, so no writer sees a closed file. An
// empty path turns tracing off, and so does a path that cannot be opened. Existing content is
// kept, as the file is opened for appending.
void CoreService::setTraceFile(std::u16string_view nativePath) {
  std::lock_guard lock(traceMutex_);
  if (traceFile_) std::fclose(traceFile_);
  traceFile_ = nativePath.empty() ? nullptr : std::fopen(toUtf8(nativePath).c_str(), "a");
}

bool CoreService::traceOn() {
  std::lock_guard lock(traceMutex_);
  return traceFile_ != nullptr;
}

// Gives a line such as "09:05:03.007 4711 COMP[2] > open". It is put together before the lock is
// taken, so threads wait only for the write itself.
void CoreService::writeTraceLine(std::u16string_view component, uint32_t kind, std::u16string_view text) {
  const LocalTime t = clock().localTime();
  char head[64];
  std::snprintf(head, sizeof head, "%02u:%02u:%02u.%03u %ld ", t.hour, t.minute, t.second, t.milliseconds,
                static_cast<long>(::syscall(SYS_gettid)));
  std::string line = head + toUtf8(component) + "[" + std::to_string(kind) + "] " + toUtf8(text) + "\n";
  std::lock_guard lock(traceMutex_);
  // Tested again under the lock, because the file may have been closed since the caller asked
  // traceOn.
  if (!traceFile_) return;
  std::fwrite(line.data(), 1, line.size(), traceFile_);
  // Keeps the last lines in the file even if the process ends abruptly.
  std::fflush(traceFile_);
}

}  // namespace hcy
