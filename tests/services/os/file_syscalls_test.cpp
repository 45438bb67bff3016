// The retry paths of the file service, with the system's results injected: interrupted calls are
// repeated, partial reads and writes are carried on, and a failing call ends with the bytes done so far
// and the error a caller of the service sees.
#include "services/os/file_syscalls.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "os_test_util.hpp"
#include "services/os/files.hpp"

namespace hcy {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// What the next call of one kind gives: the system's result for at most `limit` bytes (0: all asked
// for), a failure with `error`, or 0 bytes.
struct Step {
  enum Kind { kPass, kFail, kNothing } kind;
  // The meaning depends on the kind: a byte limit for kPass, an errno value for kFail, and unused
  // for kNothing.
  int value;
};
Step pass(int limit = 0) {
  return {Step::kPass, limit};
}
Step failWith(int error) {
  return {Step::kFail, error};
}
Step nothing() {
  return {Step::kNothing, 0};
}

std::deque<Step> script;  // for the calls of the kind under test; the system's results once it is used up
// The flags of each scripted open in call order, so its size is also the number of opens made.
std::vector<int> openFlags;

// Each call takes one step off the front. An empty script gives an unlimited pass, so a case lists
// only the calls that should differ from normal ones.
Step next() {
  if (script.empty()) return pass();
  const Step s = script.front();
  script.pop_front();
  return s;
}
// With 10 bytes asked for, pass(3) gives 3; with 2 asked for, pass(4) gives 2. The value is
// checked to be positive before the cast to an unsigned type.
size_t limited(const Step& s, size_t length) {
  return s.value > 0 && size_t(s.value) < length ? s.value : length;
}

ssize_t scriptedRead(int fd, void* buffer, size_t length) {
  const Step s = next();
  // A failure looks as it does from the system: errno is set first, then -1 is returned.
  if (s.kind == Step::kFail) return errno = s.value, -1;
  if (s.kind == Step::kNothing) return 0;
  // This goes to the system's table and not to fileSysCalls(), which holds this very function
  // while it is installed and would call it again without end.
  return systemFileSysCalls().read(fd, buffer, limited(s, length));
}
ssize_t scriptedWrite(int fd, const void* buffer, size_t length) {
  const Step s = next();
  if (s.kind == Step::kFail) return errno = s.value, -1;
  if (s.kind == Step::kNothing) return 0;
  return systemFileSysCalls().write(fd, buffer, limited(s, length));
}
int scriptedOpen(const char* path, int flags, mode_t mode) {
  // The flags are recorded before the step is taken, so failed opens are counted too. A kNothing
  // step has no special meaning here and opens normally.
  openFlags.push_back(flags);
  const Step s = next();
  if (s.kind == Step::kFail) return errno = s.value, -1;
  return systemFileSysCalls().open(path, flags, mode);
}

class FileSysCallsTest : public ::testing::Test {
 protected:
  PosixFiles fs;
  TempDir dir;
  void SetUp() override {
    // The script and the flags are globals shared by the tests, so steps left over from one test
    // would otherwise be played in the next.
    script.clear();
    openFlags.clear();
  }
  FileHandle openData(uint32_t access, uint32_t disposition) {
    return fs.open(dir.wide("data.txt"), access, kFileShareRead | kFileShareWrite, disposition);
  }
};

struct TransferCase {
  const char* what;
  std::vector<Step> steps;
  bool ok;
  uint32_t done;  // bytes the call reports
  Win32Error error;
};

TEST_F(FileSysCallsTest, ReadRepeatsInterruptedAndPartialReads) {
  const std::vector<TransferCase> cases = {
      {"interrupted twice", {failWith(EINTR), failWith(EINTR)}, true, 10, kErrorSuccess},
      {"three bytes at a time", {pass(3), pass(3), pass(3)}, true, 10, kErrorSuccess},
      {"interrupted after a partial read", {pass(4), failWith(EINTR)}, true, 10, kErrorSuccess},
      {"the file ends early", {pass(6), nothing()}, true, 6, kErrorSuccess},
      {"a failure after a partial read", {pass(4), failWith(EIO)}, false, 4, kErrorGenFailure},
      {"a failure at once", {failWith(EBADF)}, false, 0, kErrorInvalidHandle},
  };
  writeFile(dir.native("data.txt"), "0123456789");
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FileHandle h = openData(kGenericRead, kOpenExisting);
    ASSERT_NE(h, kInvalidFileHandle);
    // The script is filled after the file is open, and the scripted read is installed only for the
    // block below, so opening and closing use the system's calls.
    script.assign(c.steps.begin(), c.steps.end());
    char buffer[10] = {};
    // The odd starting value shows that the count is set even when the call fails at once, where 0
    // is expected.
    uint32_t got = 99;
    {
      ScopedFileSysCalls calls({systemFileSysCalls().open, scriptedRead, systemFileSysCalls().write});
      EXPECT_EQ(fs.read(h, buffer, sizeof buffer, &got), c.ok);
      // The error is read straight after the call, before closing the file or anything else could
      // change it.
      EXPECT_EQ(lastError(), c.error);
    }
    EXPECT_EQ(got, c.done);
    // For three bytes at a time the steps give 3 + 3 + 3, and the last byte comes from an
    // unscripted read. Comparing with the prefix shows that each part landed behind the one before
    // it.
    EXPECT_EQ(std::string(buffer, got), std::string("0123456789").substr(0, got));
    EXPECT_TRUE(script.empty()) << "every scripted call was made";
    fs.close(h);
  }
}

TEST_F(FileSysCallsTest, WriteCarriesOnAfterInterruptedAndShortWrites) {
  // A write that returns 0 bytes is expected to end as a full disk and not to be repeated, since
  // repeating it could go on forever. In the short writes case 1 + 4 + 2 = 7 bytes are scripted
  // and the remaining 3 go out in a normal write.
  const std::vector<TransferCase> cases = {
      {"interrupted twice", {failWith(EINTR), failWith(EINTR)}, true, 10, kErrorSuccess},
      {"short writes", {pass(1), pass(4), pass(2)}, true, 10, kErrorSuccess},
      {"interrupted after a short write", {pass(3), failWith(EINTR)}, true, 10, kErrorSuccess},
      {"the disk fills after a short write", {pass(7), failWith(ENOSPC)}, false, 7, kErrorDiskFull},
      {"nothing written after a short write", {pass(2), nothing()}, false, 2, kErrorDiskFull},
      {"a failure at once", {failWith(EIO)}, false, 0, kErrorGenFailure},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    // kCreateAlways empties the file left by the previous case, so the content checked at the end
    // comes from this case alone.
    const FileHandle h = openData(kGenericWrite, kCreateAlways);
    ASSERT_NE(h, kInvalidFileHandle);
    script.assign(c.steps.begin(), c.steps.end());
    uint32_t put = 99;
    {
      ScopedFileSysCalls calls({systemFileSysCalls().open, systemFileSysCalls().read, scriptedWrite});
      EXPECT_EQ(fs.write(h, "0123456789", 10, &put), c.ok);
      EXPECT_EQ(lastError(), c.error);
    }
    EXPECT_EQ(put, c.done);
    EXPECT_TRUE(script.empty()) << "every scripted call was made";
    fs.close(h);
    EXPECT_EQ(readFile(dir.native("data.txt")), std::string("0123456789").substr(0, c.done))
        << "what the file holds is what the call reports";
  }
}

// An open that creates the file when it is missing is repeated while another process creates and
// removes the file in between, a bounded number of times; other failures end it at once.
TEST_F(FileSysCallsTest, OpenRepeatsWhileTheFileComesAndGoes) {
  std::vector<Step> overAndOver;
  // Each round is a create refused because the file exists and an open refused because it is gone.
  // Eight rounds make 16 calls, the bound expected below; a 17th call would find the script empty
  // and open the file, and the case would fail.
  for (int k = 0; k < 8; ++k) overAndOver.insert(overAndOver.end(), {failWith(EEXIST), failWith(ENOENT)});
  struct Case {
    const char* what;
    uint32_t disposition;
    std::vector<Step> steps;
    bool opened;
    Win32Error error;  // of a refused open
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"created by another process, then removed",
       kOpenAlways,
       {failWith(EEXIST), failWith(ENOENT)},
       true,
       {},
       3},
      {"created and removed over and over", kCreateAlways, overAndOver, false, kErrorFileNotFound, 16},
      {"a failing create", kOpenAlways, {failWith(EACCES)}, false, kErrorAccessDenied, 1},
      {"a failing open of the existing file",
       kOpenAlways,
       {failWith(EEXIST), failWith(EMFILE)},
       false,
       kErrorTooManyOpenFiles,
       2},
      {"an exclusive create of a file another process created",
       kCreateNew,
       {failWith(EEXIST)},
       false,
       kErrorFileExists,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.assign(c.steps.begin(), c.steps.end());
    openFlags.clear();
    FileHandle h;
    Win32Error error;
    {
      ScopedFileSysCalls calls({scriptedOpen, systemFileSysCalls().read, systemFileSysCalls().write});
      h = openData(kGenericRead | kGenericWrite, c.disposition);
      // The error is saved inside the block, before the system's calls are put back.
      error = lastError();
    }
    EXPECT_EQ(openFlags.size(), c.calls);
    ASSERT_EQ(h != kInvalidFileHandle, c.opened) << error;
    if (!c.opened) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    EXPECT_TRUE(openFlags.back() & O_CREAT) << "the file missing again is created";
    uint32_t put = 0;
    EXPECT_TRUE(fs.write(h, "x", 1, &put));
    fs.close(h);
    // The file is removed after this check, so that the next case again starts without it.
    EXPECT_EQ(readFile(dir.native("data.txt")), "x");
    ::unlink(dir.native("data.txt").c_str());
  }
}

TEST_F(FileSysCallsTest, TheSystemCallsAreRestored) {
  {
    // No write happens inside the block, so this failing step stays in the script. If the scripted
    // write were still installed afterwards, the write below would take the step and fail.
    script.assign({failWith(EIO)});
    ScopedFileSysCalls calls({systemFileSysCalls().open, systemFileSysCalls().read, scriptedWrite});
    EXPECT_EQ(fileSysCalls().write, scriptedWrite);
  }
  EXPECT_EQ(fileSysCalls().write, systemFileSysCalls().write);
  const FileHandle h = openData(kGenericWrite, kCreateAlways);
  uint32_t put = 0;
  EXPECT_TRUE(fs.write(h, "ok", 2, &put));
  fs.close(h);
  EXPECT_EQ(readFile(dir.native("data.txt")), "ok");
}

}  // namespace
}  // namespace hcy
