// The built-in serial date and time module ("HCYTFCRT.DLL").
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/converters.hpp"
#include "services/converters/converters_impl.hpp"
#include "services/os/civil_days.hpp"

namespace hcy {
namespace {

// 9999-12-31, the last date the host holds.
constexpr double kLastSerial = 2958465.0;
// Serial 25569 is 1970-01-01.
constexpr int64_t kSerialOfUnixEpoch = 25569;

// The upper bound lies a day past the last date so that its hours still count: 2958465.75 passes
// and 2958466.0 does not. NaN and infinities fail too.
bool serialInRange(double serial) { return std::isfinite(serial) && serial >= 0.0 && serial < kLastSerial + 1.0; }

// Formats serials as date and time text and hands out run handles. The text methods touch no
// shared state; the handles are guarded by mutex_.
class BuiltInSerialDates : public SerialDateModule {
 public:
  bool hasEntry(uint32_t ordinal) override {
    switch (ordinal) {
      case kCrtOpen: case kCrtClose: case kCrtRun: case kCrtFinish:
      case kCrtDateText: case kCrtTimeText: case kCrtDateTextW: case kCrtTimeTextW:
        return true;
      default:
        return false;
    }
  }

  std::string dateText(double serial) override {
    if (!serialInRange(serial)) return {};
    // The floor drops the time of day before the epoch is moved: 25570.5 becomes day 1, which is
    // 1970-01-02.
    const CivilDate date = civilFromDays(static_cast<int64_t>(std::floor(serial)) - kSerialOfUnixEpoch);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
  }

  std::string timeText(double serial) override {
    if (!serialInRange(serial)) return {};
    // Rounded to the second; the last half second of a day stays in that day.
    double seconds = std::round((serial - std::floor(serial)) * 86400.0);
    // Without this limit 0.999999 of a day, 86399.91 seconds, would round to 86400 and print as
    // 24:00:00 instead of 23:59:59.
    if (seconds > 86399.0) seconds = 86399.0;
    const int s = static_cast<int>(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return text;
  }

  std::u16string dateTextW(double serial) override { return widen(dateText(serial)); }
  std::u16string timeTextW(double serial) override { return widen(timeText(serial)); }

  // The built-in module has no conversion of its own to run: a run is made and ended, and changes nothing.
  CrtRunHandle open() override {
    std::lock_guard<std::mutex> lock(mutex_);
    const CrtRunHandle handle = next_++;
    runs_[handle] = true;
    return handle;
  }
  uint32_t run(CrtRunHandle handle, uintptr_t, std::u16string_view, std::u16string_view, std::u16string_view,
               std::u16string_view, uint32_t, void*, void*) override {
    // A handle that was never opened, or is closed already, gives 6; the other arguments are
    // ignored.
    return known(handle) ? 0 : 6;
  }
  uint32_t finish(CrtRunHandle handle, void*) override { return known(handle) ? 0 : 6; }
  void close(CrtRunHandle handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_.erase(handle);
  }

 private:
  // Widening unit by unit is right for ASCII only, which holds here: the texts are digits, '-' and
  // ':'.
  static std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
  // Takes the lock itself, so it must not be called with mutex_ held.
  bool known(CrtRunHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_.count(handle) != 0;
  }

  std::mutex mutex_;
  std::map<CrtRunHandle, bool> runs_;
  CrtRunHandle next_ = 1;
};

}  // namespace

std::unique_ptr<SerialDateModule> makeBuiltInSerialDates() { return std::make_unique<BuiltInSerialDates>(); }

}  // namespace hcy
