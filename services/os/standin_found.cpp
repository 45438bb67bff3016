// Temporary stand-ins for the kernel services until their own implementation is merged: every call
// fails (or answers a fixed default), so that programs link and tests install their own fakes.
#include <ctime>

#include "platform/clock.hpp"
#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/locale.hpp"
#include "platform/modules.hpp"
#include "platform/profile.hpp"
#include "platform/sync.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

namespace {
// Each thread has its own value, so a failure in one thread cannot overwrite the code another is
// about to read. It starts at 0 in each thread.
thread_local Win32Error tlsError = 0;

// Apart from the two directory queries, each method goes through fail() and leaves its out
// parameters untouched, so a caller must test the result before it reads them.
struct NoFiles : Files {
  // The comma runs fail() for its error code, drops its false and yields kInvalidFileHandle,
  // because this method returns a handle and not a bool.
  FileHandle open(std::u16string_view, uint32_t, uint32_t, uint32_t) override { return fail(), kInvalidFileHandle; }
  bool read(FileHandle, void*, uint32_t, uint32_t*) override { return fail(); }
  bool write(FileHandle, const void*, uint32_t, uint32_t*) override { return fail(); }
  bool seek(FileHandle, int64_t, uint32_t, uint64_t*) override { return fail(); }
  bool setEndOfFile(FileHandle) override { return fail(); }
  bool size(FileHandle, uint64_t*) override { return fail(); }
  bool flush(FileHandle) override { return fail(); }
  bool close(FileHandle) override { return fail(); }
  bool attributes(std::u16string_view, FileAttributes*) override { return fail(); }
  bool remove(std::u16string_view) override { return fail(); }
  bool move(std::u16string_view, std::u16string_view, bool) override { return fail(); }
  bool createDirectory(std::u16string_view) override { return fail(); }
  bool createTempFile(std::u16string_view, std::u16string_view, std::u16string*) override { return fail(); }
  // The directory queries answer fixed paths and leave the error code alone. Both paths end in a
  // slash, so a file name can be appended directly.
  std::u16string tempDirectory() override { return u"/tmp/"; }
  std::u16string windowsDirectory() override { return u"/nonexistent/"; }
  bool nativePath(std::u16string_view, std::string*) override { return fail(); }
  // Returns bool only so that a method can record the error and fail in a single expression.
  static bool fail() {
    setLastError(kErrorInvalidFunction);
    return false;
  }
};

struct NoProfile : Profile {
  uint32_t getString(const char16_t*, const char16_t*, const char16_t*, char16_t* buffer, uint32_t capacity,
                     std::u16string_view) override {
    // With capacity 1 only the first zero is written, and with capacity 0 or a null buffer nothing
    // is. The second zero makes the buffer an empty list as well as an empty string, which
    // getSection needs.
    if (buffer && capacity) buffer[0] = 0;
    if (buffer && capacity > 1) buffer[1] = 0;
    return 0;
  }
  uint32_t getInt(const char16_t*, const char16_t*, int32_t defaultValue, std::u16string_view) override {
    // A negative default wraps: -1 comes back as 4294967295, and a cast to int32_t restores it.
    return static_cast<uint32_t>(defaultValue);
  }
  uint32_t getSection(const char16_t*, char16_t* buffer, uint32_t capacity, std::u16string_view) override {
    // The nulls do no harm, since getString looks only at the buffer and its capacity.
    return getString(nullptr, nullptr, nullptr, buffer, capacity, {});
  }
  bool writeString(const char16_t*, const char16_t*, const char16_t*, std::u16string_view) override { return false; }
};

struct NoCodePages : CodePages {
  uint32_t ansiCodePage() override { return 1252; }
  uint32_t oemCodePage() override { return 850; }
  bool isValid(uint32_t) override { return false; }
  uint32_t maxCharSize(uint32_t) override { return 0; }
  bool isLeadByte(uint32_t, uint8_t) override { return false; }
  bool toUtf16(uint32_t, std::string_view, std::u16string*, bool) override { return false; }
  bool fromUtf16(uint32_t, std::u16string_view, std::string*, bool*) override { return false; }
};

// load and installDirectory record a reason for failing; loadString and text fail without touching
// the error code.
struct NoModules : Modules {
  Module* load(std::u16string_view) override {
    setLastError(kErrorModNotFound);
    return nullptr;
  }
  void free(Module*) override {}
  int loadString(Module*, uint32_t, char16_t* buffer, int capacity) override {
    // The capacity is signed here, so the test is for more than 0: a negative one writes nothing.
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  bool text(Module*, uint32_t, std::u16string*) override { return false; }
  bool installDirectory(std::u16string*) override {
    setLastError(kErrorPathNotFound);
    return false;
  }
};

struct SystemClock : Clock {
  LocalTime localTime() override {
    timespec ts{};
    // Seconds and nanoseconds come from one reading, so the milliseconds belong to the second they
    // are reported with.
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    // Fills the local tm instead of the shared one that localtime uses, so threads can ask for the
    // time together.
    localtime_r(&ts.tv_sec, &t);
    // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 become 2024 and 3. The
    // nanoseconds are cut, not rounded, so 999999999 gives 999 and never 1000.
    return LocalTime{static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                     static_cast<uint16_t>(t.tm_wday), static_cast<uint16_t>(t.tm_mday),
                     static_cast<uint16_t>(t.tm_hour), static_cast<uint16_t>(t.tm_min),
                     static_cast<uint16_t>(t.tm_sec), static_cast<uint16_t>(ts.tv_nsec / 1000000)};
  }
  // Time stands still by this count: the difference of two readings is 0, so a loop that waits for
  // it to grow does not end.
  uint64_t tickCountMs() override { return 0; }
};

// Nothing here blocks: waits fail at once and sleep returns immediately. No error code is set.
struct NoSync : Sync {
  Handle createEvent(bool, bool) override { return nullptr; }
  bool setEvent(Handle) override { return false; }
  bool resetEvent(Handle) override { return false; }
  Handle createThread(std::function<uint32_t()>) override { return nullptr; }
  bool exitCode(Handle, uint32_t*) override { return false; }
  uint32_t wait(Handle, uint32_t) override { return kWaitFailed; }
  uint32_t waitAny(const Handle*, uint32_t, uint32_t) override { return kWaitFailed; }
  bool closeHandle(Handle) override { return false; }
  void sleep(uint32_t) override {}
  uint32_t currentThreadId() override { return 0; }
};

struct NoLocale : Locale {
  char16_t decimalSeparator() override { return u'.'; }
  char16_t thousandSeparator() override { return u','; }
  char16_t dateSeparator() override { return u'/'; }
  char16_t timeSeparator() override { return u':'; }
  std::u16string shortDateFormat() override { return u"MM/dd/yyyy"; }
  std::u16string timeFormat() override { return u"HH:mm:ss"; }
};

}  // namespace

Win32Error lastError() { return tlsError; }
void setLastError(Win32Error error) { tlsError = error; }
// The errno value is ignored, so different causes cannot be told apart by the result.
Win32Error win32ErrorFromErrno(int) { return kErrorInvalidFunction; }

// Each instance is made on first use, which C++ guards against two threads arriving together, and
// is never deleted, so it can still be used while other statics are destroyed at exit.
Files& ServiceTraits<Files>::defaultInstance() { static auto* s = new NoFiles; return *s; }
Profile& ServiceTraits<Profile>::defaultInstance() { static auto* s = new NoProfile; return *s; }
CodePages& ServiceTraits<CodePages>::defaultInstance() { static auto* s = new NoCodePages; return *s; }
Modules& ServiceTraits<Modules>::defaultInstance() { static auto* s = new NoModules; return *s; }
Clock& ServiceTraits<Clock>::defaultInstance() { static auto* s = new SystemClock; return *s; }
Sync& ServiceTraits<Sync>::defaultInstance() { static auto* s = new NoSync; return *s; }
Locale& ServiceTraits<Locale>::defaultInstance() { static auto* s = new NoLocale; return *s; }

}  // namespace hcy
