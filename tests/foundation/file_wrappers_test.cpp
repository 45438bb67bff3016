// The file record and its wrappers, against real files in a temporary folder: trace lines, reports by
// reporter mode and report flag, positions, and injected failures of the file service.
#include "foundation/file_wrappers.hpp"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "foundation/trace.hpp"
#include "tests/foundation/fixture.hpp"
#include "tests/foundation/real_files.hpp"

namespace hcy::test {
namespace {

// Takes at most `limit` bytes of a write; the rest fails as on a full disk, or (failWithError false)
// the write succeeds with the shorter count.
class ShortWriteFiles : public RealFiles {
 public:
  using RealFiles::RealFiles;
  // Hands the first bytes to the real file, so they do reach the disk. Of 10 bytes with a limit of
  // 4, 4 are written and counted before the call fails or succeeds short. A failure of the real
  // write, or a write within the limit, is passed on unchanged.
  bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) override {
    const uint32_t n = std::min(length, limit);
    const bool ok = RealFiles::write(file, buffer, n, bytesWritten);
    if (!ok || n == length) return ok;
    if (!failWithError) return true;
    setLastError(kErrorDiskFull);
    return false;
  }
  // Applies to each call by itself, not to the file as a whole.
  uint32_t limit = 4;
  bool failWithError = true;
};

// Opens files for real and fails just the positioning, which leads the wrapper into its path of
// closing a file it has already opened.
class FailingSeekFiles : public RealFiles {
 public:
  using RealFiles::RealFiles;
  bool seek(FileHandle, int64_t, uint32_t, uint64_t*) override {
    setLastError(kErrorAccessDenied);
    return false;
  }
};

// Counts the entries of /proc/self/fd, so it needs Linux. The descriptor used for reading that
// folder is counted as well, so compare two results and don't rely on a single one.
size_t openDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

size_t occurrences(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class FileWrappersTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // The default core is not owned by the fixture, so this path would stay set after the test.
    // TearDown clears it.
    defaultCore().setTraceFile(fromUtf8(env.windowsDir.file("trace.txt")));
  }
  void TearDown() override {
    defaultCore().setTraceFile(u"");
    FoundationTest::TearDown();
  }
  // The library's trace objects belong to the default core service.
  static Core& defaultCore() { return ServiceTraits<Core>::defaultInstance(); }
  // Gives the whole trace since the start of the test. Tests that run several cases note its
  // length first and look just at what was added. A test that traced nothing gets an empty string.
  std::string trace() { return env.windowsDir.read("trace.txt"); }
  std::u16string path(const std::string& name) const { return fromUtf8(dir.file(name)); }

  // Opens with a share mode of 0; a test that needs another one calls luTfFileOpen itself.
  bool open(LuTfFileRecord& file, LuTfMessageReporter* reporter, const std::u16string& name, uint32_t access,
            uint32_t disposition, uint32_t moveMethod = kFileBegin) {
    return luTfFileOpen(file, reporter, name.c_str(), access, 0, disposition, moveMethod);
  }

  TempFolder dir;
  RealFiles realFiles{env.windowsDir.widePath()};
  // Declared after realFiles because it refers to it: members are destroyed in reverse order, so
  // the scope ends before the service it installed goes away.
  ScopedService<Files> filesScope{realFiles};
};

TEST_F(FileWrappersTest, MissingFileIsTracedAndReportedOnce) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter reporter(kLuTfModeApi, kNoWindow, h);
  LuTfFileRecord file;
  const std::u16string name = path("missing.txt");
  EXPECT_FALSE(open(file, &reporter, name, kGenericRead, kOpenExisting));
  EXPECT_EQ(lastError(), kErrorFileNotFound);
  EXPECT_FALSE(file.isOpen());
  // The record keeps the request even though the open failed, so a caller can still tell which
  // file it was about.
  EXPECT_EQ(std::u16string(file.name), name);
  EXPECT_EQ(file.access, kGenericRead);
  EXPECT_EQ(file.disposition, kOpenExisting);
  EXPECT_EQ(occurrences(trace(), "CreateFile: " + dir.file("missing.txt") + " rc=2\n"), 1u);
  const auto messages = held(h);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].messageClass, kMessageClassError);
  EXPECT_NE(messages[0].text.find(name), std::u16string::npos);
  EXPECT_EQ(reporter.LastCode(), kErrorFileNotFound);
}

TEST_F(FileWrappersTest, ReportsFollowTheReporterAndTheFlag) {
  // A report needs both a reporter and a reportFlag other than 0. The mode then decides where it
  // goes: API mode holds it in the error handle, while interactive mode without a window writes it
  // to the console.
  struct Case {
    const char* what;
    bool withReporter;
    uint32_t mode;
    uint8_t reportFlag;
    size_t held, consoleLines;
  };
  const std::vector<Case> cases = {
      {"API mode", true, kLuTfModeApi, 1, 1, 0},
      {"interactive, no window", true, kLuTfModeInteractive, 1, 0, 1},
      {"report flag 0, API mode", true, kLuTfModeApi, 0, 0, 0},
      {"report flag 0, interactive", true, kLuTfModeInteractive, 0, 0, 0},
      {"no reporter", false, kLuTfModeApi, 1, 0, 0},
  };
  const std::u16string name = path("nowhere.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The console text and the trace both grow from case to case, so one is emptied and the other
    // is measured from its present length.
    ui.console.clear();
    const std::string traceBefore = trace();
    const ErrorHandle h = newHandle();
    LuTfMessageReporter reporter(c.mode, kNoWindow, h);
    LuTfFileRecord file;
    file.reportErrors = c.reportFlag;
    EXPECT_FALSE(open(file, c.withReporter ? &reporter : nullptr, name, kGenericRead, kOpenExisting));
    // The error code is left for the caller even when nothing is reported.
    EXPECT_EQ(lastError(), kErrorFileNotFound);
    EXPECT_EQ(held(h).size(), c.held);
    EXPECT_EQ(occurrences(ui.console, dir.file("nowhere.txt")), c.consoleLines);
    // The trace line is written whatever is reported.
    EXPECT_EQ(occurrences(trace().substr(traceBefore.size()), "CreateFile: "), 1u);
  }
}

TEST_F(FileWrappersTest, WritesAndReadsBack) {
  LuTfFileRecord out;
  const std::u16string name = path("data.bin");
  ASSERT_TRUE(open(out, nullptr, name, kGenericWrite, kCreateAlways));
  EXPECT_EQ(luTfFileWrite(out, nullptr, "hello world", 11), 11u);
  luTfFileClose(out);

  LuTfFileRecord in;
  ASSERT_TRUE(luTfFileOpen(in, nullptr, name.c_str(), kGenericRead, kFileShareRead, kOpenExisting, 0));
  EXPECT_EQ(in.share, kFileShareRead);
  char buffer[32] = {};
  uint32_t count = 0;
  ASSERT_TRUE(luTfFileRead(in, nullptr, buffer, 5, &count));
  EXPECT_EQ(std::string(buffer, count), "hello");
  // Asks for 32 bytes where 6 are left: a short read is a success, and the count tells how much
  // arrived.
  ASSERT_TRUE(luTfFileRead(in, nullptr, buffer, sizeof buffer, &count));
  EXPECT_EQ(std::string(buffer, count), " world");
  // The end of the file: success with nothing read.
  count = 99;
  EXPECT_TRUE(luTfFileRead(in, nullptr, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 0u);
  luTfFileClose(in);
  // Calls that succeed leave no trace lines, and neither does reaching the end of the file.
  EXPECT_EQ(trace(), "");
}

TEST_F(FileWrappersTest, OpeningPositionsOnlyAnExistingFile) {
  struct Case {
    uint32_t disposition, moveMethod;
    uint32_t position;
    std::string after;  // the file after writing "de"
  };
  // The file holds "abc" before each case. From the end, "de" goes to position 3 and gives
  // "abcde"; from the beginning it replaces "ab" and leaves "dec". Creating empties the file, so
  // the position is 0 whatever the move method.
  const std::vector<Case> cases = {
      {kOpenExisting, kFileEnd, 3, "abcde"},
      {kOpenExisting, kFileBegin, 0, "dec"},
      {kCreateAlways, kFileEnd, 0, "de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    dir.write("append.txt", "abc");
    LuTfFileRecord file;
    ASSERT_TRUE(open(file, nullptr, path("append.txt"), kGenericRead | kGenericWrite, c.disposition, c.moveMethod));
    EXPECT_EQ(luTfFileTell(file), c.position);
    EXPECT_EQ(luTfFileWrite(file, nullptr, "de", 2), 2u);
    luTfFileClose(file);
    EXPECT_EQ(dir.read("append.txt"), c.after);
  }
}

TEST_F(FileWrappersTest, ClosedRecordDoesNothing) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter reporter(kLuTfModeApi, kNoWindow, h);
  LuTfFileRecord file;
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.reportErrors, 1);
  EXPECT_EQ(luTfFileWrite(file, &reporter, "abc", 3), 0u);
  char buffer[4];
  // A value no read here could give, to show that a closed record leaves the count untouched. At
  // the end of an open file the count is set to 0 instead.
  uint32_t count = 77;
  EXPECT_FALSE(luTfFileRead(file, &reporter, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(luTfFileSeek(file, 5, kFileBegin), 0u);
  EXPECT_EQ(luTfFileTell(file), 0u);
  luTfFileClose(file);
  // The second close must find nothing left to close, as a descriptor closed twice could by then
  // belong to another file.
  luTfFileClose(file);
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(held(h).empty());
  EXPECT_EQ(trace(), "");

  // Closing twice after a real open is as harmless.
  ASSERT_TRUE(open(file, &reporter, path("twice.txt"), kGenericWrite, kCreateAlways));
  luTfFileClose(file);
  luTfFileClose(file);
  EXPECT_FALSE(file.isOpen());
}

TEST_F(FileWrappersTest, ShortWriteReturnsTheCountAndReportsOnce) {
  for (const bool failWithError : {true, false}) {
    SCOPED_TRACE(failWithError ? "write fails" : "write succeeds short");
    ShortWriteFiles fullDisk(env.windowsDir.widePath());
    fullDisk.failWithError = failWithError;
    // Takes the place of the fixture's file service until the end of this pass. It is declared
    // after fullDisk, so it goes first.
    ScopedService<Files> fake(fullDisk);
    const std::string traceBefore = trace();
    const ErrorHandle h = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, kNoWindow, h);
    LuTfFileRecord file;
    ASSERT_TRUE(open(file, &reporter, path("full.txt"), kGenericWrite, kCreateAlways));
    EXPECT_EQ(luTfFileWrite(file, &reporter, "0123456789", 10), 4u);
    // In the second pass the service reports success and sets no error, so the disk-full code has
    // to come from the wrapper, which treats a short count as a failure.
    EXPECT_EQ(lastError(), kErrorDiskFull);
    luTfFileClose(file);
    EXPECT_EQ(dir.read("full.txt"), "0123");
    EXPECT_EQ(held(h).size(), 1u);
    // 112 is the value of kErrorDiskFull, so both passes must trace the same line.
    EXPECT_EQ(occurrences(trace().substr(traceBefore.size()), "WriteFile: rc=112\n"), 1u);
  }
}

TEST_F(FileWrappersTest, ReadFailureIsTracedAndReported) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter reporter(kLuTfModeApi, kNoWindow, h);
  LuTfFileRecord file;
  // Opened for writing alone, so the read is refused by the system itself and needs no fake
  // service.
  ASSERT_TRUE(open(file, &reporter, path("writeonly.txt"), kGenericWrite, kCreateAlways));
  char buffer[4];
  uint32_t count = 0;
  EXPECT_FALSE(luTfFileRead(file, &reporter, buffer, sizeof buffer, &count));
  // Fetched at once, since closing the file or reading the trace may change the last error. The
  // test compares with this code and not a fixed one, because it comes from the real file service.
  const uint32_t code = lastError();
  EXPECT_NE(code, kErrorSuccess);
  luTfFileClose(file);
  EXPECT_NE(trace().find("ReadFile: rc=" + std::to_string(code) + "\n"), std::string::npos);
  const auto messages = held(h);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(path("writeonly.txt")), std::u16string::npos);
}

TEST_F(FileWrappersTest, NamesLongerThanTheRecordAreRefused) {
  // The folder's path and the slash behind it count towards the length, so the relative part is
  // made that much shorter.
  const size_t prefix = dir.path().size() + 1;
  struct Case {
    size_t length;
    bool opens;
  };
  // The limit lies between 259 and 260 characters, so both sides of it are tried, along with a
  // length far beyond it.
  const std::vector<Case> cases = {{258, true}, {259, true}, {260, false}, {261, false}, {4000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Folders of 99 characters, so that no single component passes the system's limit.
    std::string relative(c.length - prefix, 'n');
    // Puts a slash at 99, 199 and so on. The bound keeps the last character from becoming one, so
    // a file name of at least one character remains.
    for (size_t i = 99; i + 1 < relative.size(); i += 100) relative[i] = '/';
    const auto parent = std::filesystem::path(dir.file(relative)).parent_path();
    // Made for the refused names as well, so that a missing folder cannot be the reason for the
    // refusal.
    std::filesystem::create_directories(parent);
    const std::u16string name = path(relative);
    ASSERT_EQ(name.size(), c.length);

    const ErrorHandle h = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, kNoWindow, h);
    LuTfFileRecord file;
    EXPECT_EQ(open(file, &reporter, name, kGenericWrite, kCreateAlways), c.opens);
    EXPECT_EQ(file.isOpen(), c.opens);
    // A name that is too long must be refused before anything is created; opening the shortened
    // name would touch some other file.
    EXPECT_EQ(std::filesystem::exists(dir.file(relative)), c.opens);
    // The record holds the name, or as much of it as fits, and always its terminator.
    EXPECT_EQ(std::u16string(file.name), name.substr(0, kLuTfFileNameRoom - 1));
    if (c.opens) {
      EXPECT_TRUE(held(h).empty());
    } else {
      EXPECT_EQ(lastError(), kErrorFilenameExcedRange);
      const auto messages = held(h);
      ASSERT_EQ(messages.size(), 1u);
      // The message carries the full name although the record has room just for its beginning, so
      // it cannot be built from the record.
      EXPECT_NE(messages[0].text.find(name), std::u16string::npos);
    }
    luTfFileClose(file);
  }
}

TEST_F(FileWrappersTest, HandlesAreNotInherited) {
  LuTfFileRecord file;
  ASSERT_TRUE(open(file, nullptr, path("cloexec.txt"), kGenericWrite, kCreateAlways));
  // With RealFiles the handle is the system's descriptor number, so its flags can be asked for
  // directly.
  const int flags = ::fcntl(static_cast<int>(file.handle), F_GETFD);
  ASSERT_NE(flags, -1);
  EXPECT_TRUE(flags & FD_CLOEXEC);
  luTfFileClose(file);
}

TEST_F(FileWrappersTest, ReopeningAnOpenRecordClosesItsFile) {
  LuTfFileRecord file;
  ASSERT_TRUE(open(file, nullptr, path("first.txt"), kGenericWrite, kCreateAlways));
  // Counted while the first file is open. The same count after the second open means that one
  // descriptor was closed for the one gained; a leak would show as one more.
  const size_t open1 = openDescriptors();
  ASSERT_TRUE(open(file, nullptr, path("second.txt"), kGenericWrite, kCreateAlways));
  EXPECT_EQ(openDescriptors(), open1);
  luTfFileClose(file);
  EXPECT_EQ(openDescriptors(), open1 - 1);
}

TEST_F(FileWrappersTest, FailedPositioningClosesTheFile) {
  dir.write("exists.txt", "abc");
  FailingSeekFiles failingSeek(env.windowsDir.widePath());
  ScopedService<Files> fake(failingSeek);
  const ErrorHandle h = newHandle();
  LuTfMessageReporter reporter(kLuTfModeApi, kNoWindow, h);
  LuTfFileRecord file;
  const size_t before = openDescriptors();
  EXPECT_FALSE(open(file, &reporter, path("exists.txt"), kGenericRead | kGenericWrite, kOpenExisting, kFileEnd));
  // The code of the failed seek must outlast the closing of the file that follows it.
  EXPECT_EQ(lastError(), kErrorAccessDenied);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(held(h).size(), 1u);
  // The file itself did open, so the failure must not be traced as one of CreateFile.
  EXPECT_EQ(trace().find("CreateFile"), std::string::npos);
}

TEST_F(FileWrappersTest, SeekAndTell) {
  struct Case {
    int32_t distance;
    uint32_t method;
    uint32_t result;    // of the seek
    uint32_t position;  // afterwards
    uint32_t error;     // traced on failure
  };
  // Each case starts at position 5 of a file of 10 bytes. Moving 3 on gives 8, and 5 past the end
  // gives 15, which is allowed. The distances -1, -6 and -11 would each end at -1, so they fail
  // and the position stays 5. Method 7 is none of the three move methods.
  const std::vector<Case> cases = {
      {2, kFileBegin, 2, 2, 0},
      {3, kFileCurrent, 8, 8, 0},
      {-5, kFileCurrent, 0, 0, 0},
      {-1, kFileEnd, 9, 9, 0},
      {5, kFileEnd, 15, 15, 0},
      {-1, kFileBegin, kLuTfInvalidFilePosition, 5, kErrorNegativeSeek},
      {-6, kFileCurrent, kLuTfInvalidFilePosition, 5, kErrorNegativeSeek},
      {-11, kFileEnd, kLuTfInvalidFilePosition, 5, kErrorNegativeSeek},
      {0, 7, kLuTfInvalidFilePosition, 5, kErrorInvalidParameter},
  };
  dir.write("ten.txt", "0123456789");
  LuTfFileRecord file;
  ASSERT_TRUE(open(file, nullptr, path("ten.txt"), kGenericRead, kOpenExisting));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " from " << c.method);
    // Starts each case from the same place, whatever the one before did. It comes before the trace
    // is measured, so it cannot add to what is checked.
    ASSERT_EQ(luTfFileSeek(file, 5, kFileBegin), 5u);
    const std::string traceBefore = trace();
    EXPECT_EQ(luTfFileSeek(file, c.distance, c.method), c.result);
    EXPECT_EQ(luTfFileTell(file), c.position);
    const std::string traced = trace().substr(traceBefore.size());
    if (c.error)
      EXPECT_EQ(occurrences(traced, "SetFilePointer: rc=" + std::to_string(c.error) + "\n"), 1u);
    else
      EXPECT_EQ(traced, "");
  }
  luTfFileClose(file);
}

TEST_F(FileWrappersTest, PositionsBeyondThe32BitRangeFailWithoutMoving) {
  const std::string big = dir.file("big.bin");
  dir.write("big.bin", "");
  // 5 GiB and 3 bytes, above the 4 GiB that a 32-bit position can express.
  const uint64_t size = (uint64_t{5} << 30) + 3;  // sparse
  std::filesystem::resize_file(big, size);
  LuTfFileRecord file;
  // Appending is positioned by the full 64-bit file pointer.
  ASSERT_TRUE(open(file, nullptr, fromUtf8(big), kGenericRead | kGenericWrite, kOpenExisting, kFileEnd));
  // The open succeeds, yet the position cannot be returned in 32 bits, so the invalid value stands
  // for "too large" here, not for a closed or failed file.
  EXPECT_EQ(luTfFileTell(file), kLuTfInvalidFilePosition);
  EXPECT_NE(trace().find("GetFilePointer: rc=87\n"), std::string::npos);
  EXPECT_EQ(luTfFileWrite(file, nullptr, "xy", 2), 2u);
  // The two bytes must land at the very end. A position cut to 32 bits would overwrite data at 1
  // GiB and 3 bytes and leave the size as it was.
  EXPECT_EQ(std::filesystem::file_size(big), size + 2);

  EXPECT_EQ(luTfFileSeek(file, 100, kFileBegin), 100u);
  EXPECT_EQ(luTfFileSeek(file, 0, kFileEnd), kLuTfInvalidFilePosition);
  // The failed seek to the end must leave the file at 100, so a caller that goes on reading or
  // writing does so where it was.
  EXPECT_EQ(luTfFileTell(file), 100u);
  EXPECT_NE(trace().find("SetFilePointer: rc=87\n"), std::string::npos);
  luTfFileClose(file);
}

TEST_F(FileWrappersTest, ExistsCountsDirectories) {
  dir.write("here.txt", "x");
  std::filesystem::create_directories(dir.file("folder"));
  struct Case {
    std::u16string name;
    bool exists;
  };
  // A path whose folders are missing and an empty name both count as absent, just as the null name
  // below does.
  const std::vector<Case> cases = {
      {path("here.txt"), true},        {path("folder"), true},
      {path("absent.txt"), false},     {path("no/such/file.txt"), false},
      {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(luTfFileExists(this, c.name.c_str()), c.exists);
  EXPECT_FALSE(luTfFileExists(nullptr, nullptr));
}

}  // namespace
}  // namespace hcy::test
