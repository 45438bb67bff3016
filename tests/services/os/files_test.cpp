/*
 * Runs PosixFiles against a real temporary folder and checks that it answers with Win32 results:
 * handles, last-error numbers, share modes and file names matched without regard to case. Tables
 * of cases drive much of it, each row giving a call and the error or content it must leave behind.
 * The files are set up and inspected through the helpers, which use the standard library and so
 * pass by the service's own handles and share checks. The final test needs no folder and covers
 * the error numbers themselves: the errno map, the last error of each thread and the message
 * texts.
 */
#include "services/os/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "os_test_util.hpp"

namespace hcy {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr uint32_t kRead = kGenericRead;
constexpr uint32_t kWrite = kGenericWrite;
constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite;
// Permits later opens every kind of access, yet such an open can still be refused when its own
// share mode excludes the access already held.
constexpr uint32_t kShareAll = kFileShareRead | kFileShareWrite | kFileShareDelete;

// Handles are closed in TearDown, which gtest runs before the members are destroyed, so the folder
// is removed when the recorded handles are already closed.
class FilesTest : public ::testing::Test {
 protected:
  PosixFiles fs;
  TempDir dir;
  std::vector<FileHandle> handles;

  // Takes a name relative to the folder. A refused open is not recorded and nothing runs after it
  // that touches the service, so the caller can still read its last error.
  FileHandle open(std::string_view name, uint32_t access, uint32_t share, uint32_t disposition) {
    const FileHandle h = fs.open(dir.wide(name), access, share, disposition);
    if (h != kInvalidFileHandle) handles.push_back(h);
    return h;
  }
  void TearDown() override {
    for (FileHandle h : handles) fs.close(h);
  }
};

struct OpenCase {
  const char* what;
  std::function<void(const TempDir&)> setup;
  std::u16string name;  // under the folder; empty: `absolute` is used as it stands
  // Passed on unchanged when name is empty. Leaving both empty is how the table tests an empty
  // file name.
  std::u16string absolute;
  uint32_t access;
  uint32_t disposition;
  Win32Error error;  // kErrorSuccess and kErrorAlreadyExists are opens that succeed
  // Compared just for rows that have a setup function; in the rest the empty string has no effect.
  std::string contentAfter;  // of data.txt, when the case names it
};

void dataFile(const TempDir& d) { writeFile(d.native("data.txt"), "old content"); }
// The content goes in before the mode changes, because an ordinary user could not open a 0444 file
// for writing afterwards.
void readOnlyFile(const TempDir& d) {
  dataFile(d);
  ::chmod(d.native("data.txt").c_str(), 0444);
}

TEST_F(FilesTest, DispositionsAndTheirErrorNumbers) {
  // A missing last component gives kErrorFileNotFound, while a missing folder before it, or a file
  // standing where a folder should be, gives kErrorPathNotFound. Drive letters and network shares
  // have no place on this platform and count as missing paths. Two successes differ by error
  // number: CREATE_ALWAYS on data.txt opens it, empties it and reports kErrorAlreadyExists, and on
  // a new name the open reports kErrorSuccess.
  const std::vector<OpenCase> cases = {
      {"missing file in an existing folder", nullptr, u"none.txt", {}, kRead, kOpenExisting, kErrorFileNotFound, ""},
      {"missing folder", nullptr, u"nodir\\none.txt", {}, kRead, kOpenExisting, kErrorPathNotFound, ""},
      {"missing folder on create", nullptr, u"nodir\\new.txt", {}, kWrite, kCreateAlways, kErrorPathNotFound, ""},
      {"a file in place of a folder", dataFile, u"data.txt\\x", {}, kRead, kOpenExisting, kErrorPathNotFound,
       "old content"},
      {"CREATE_NEW on an existing file", dataFile, u"data.txt", {}, kWrite, kCreateNew, kErrorFileExists,
       "old content"},
      {"CREATE_NEW on a new name", nullptr, u"new.txt", {}, kWrite, kCreateNew, kErrorSuccess, ""},
      {"CREATE_ALWAYS truncates and says it existed", dataFile, u"data.txt", {}, kWrite, kCreateAlways,
       kErrorAlreadyExists, ""},
      {"OPEN_ALWAYS keeps the content", dataFile, u"data.txt", {}, kReadWrite, kOpenAlways, kErrorAlreadyExists,
       "old content"},
      {"OPEN_ALWAYS creates", nullptr, u"data.txt", {}, kReadWrite, kOpenAlways, kErrorSuccess, ""},
      {"TRUNCATE_EXISTING", dataFile, u"data.txt", {}, kWrite, kTruncateExisting, kErrorSuccess, ""},
      {"TRUNCATE_EXISTING on a missing file", nullptr, u"data.txt", {}, kWrite, kTruncateExisting,
       kErrorFileNotFound, ""},
      {"TRUNCATE_EXISTING without write access", dataFile, u"data.txt", {}, kRead, kTruncateExisting,
       kErrorInvalidParameter, "old content"},
      {"unknown disposition", dataFile, u"data.txt", {}, kRead, 9, kErrorInvalidParameter, "old content"},
      {"read-only file opened for writing", readOnlyFile, u"data.txt", {}, kWrite, kOpenExisting,
       kErrorAccessDenied, "old content"},
      {"read-only file truncated", readOnlyFile, u"data.txt", {}, kWrite, kCreateAlways, kErrorAccessDenied,
       "old content"},
      {"read-only file read", readOnlyFile, u"data.txt", {}, kRead, kOpenExisting, kErrorSuccess, "old content"},
      {"a folder", nullptr, u".", {}, kRead, kOpenExisting, kErrorAccessDenied, ""},
      {"drive letter", nullptr, {}, u"C:\\data.txt", kRead, kOpenExisting, kErrorPathNotFound, ""},
      {"drive letter, lower case and forward slash", nullptr, {}, u"d:/tmp", kRead, kOpenExisting,
       kErrorPathNotFound, ""},
      {"network share", nullptr, {}, u"\\\\server\\share\\data.txt", kRead, kOpenExisting, kErrorPathNotFound, ""},
      {"empty name", nullptr, {}, u"", kRead, kOpenExisting, kErrorPathNotFound, ""},
      {"name too long", nullptr, std::u16string(5000, u'a'), {}, kRead, kOpenExisting, kErrorFilenameExcedRange, ""},
      {"component too long", nullptr, std::u16string(300, u'a'), {}, kWrite, kCreateAlways, kErrorFilenameExcedRange,
       ""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each row keeps a truncated or read-only data.txt from reaching the next
    // one.
    TempDir d;
    if (c.setup) c.setup(d);
    std::u16string name = c.absolute;
    // The folder part keeps its forward slashes and the rest is joined with a backslash, so the
    // rows also exercise paths that mix both separators.
    if (!c.name.empty()) name = fromUtf8(d.path()) + u"\\" + c.name;
    // A value no row expects. A successful open must therefore set the last error itself, to
    // kErrorSuccess or kErrorAlreadyExists, and cannot pass by leaving it alone.
    setLastError(12345);
    const FileHandle h = fs.open(name, c.access, 0, c.disposition);
    const bool opens = c.error == kErrorSuccess || c.error == kErrorAlreadyExists;
    EXPECT_EQ(h != kInvalidFileHandle, opens);
    // Read before the close below, since close sets the last error too when it fails.
    EXPECT_EQ(lastError(), c.error);
    if (h != kInvalidFileHandle) fs.close(h);
    if (c.setup) {
      // Refused rows expect "old content" here, which shows that the open failed before it could
      // truncate.
      EXPECT_EQ(readFile(d.native("data.txt")), c.contentAfter);
    }
  }
}

TEST_F(FilesTest, NamesAreFoundWithoutRegardToCase) {
  writeFile(dir.native("Sub Dir/Report.TXT"), "found");
  writeFile(dir.native("Sub Dir/exact.txt"), "exact");
  // Two files that differ only in case need a host file system that tells them apart. For the
  // request Exact.TXT neither is an exact match, and EXACT.txt is chosen because 'E' (0x45) sorts
  // before 'e' (0x65).
  writeFile(dir.native("Sub Dir/EXACT.txt"), "upper");
  struct Case {
    std::string_view name;
    std::string_view content;
  } cases[] = {
      {"sub dir\\report.txt", "found"},
      {"SUB DIR/REPORT.TXT", "found"},
      {"Sub Dir\\\\Report.TXT", "found"},  // doubled separators
      {"sub dir\\exact.txt", "exact"},     // the exact name wins over a folded one
      {"sub dir\\Exact.TXT", "upper"},     // the smallest of the folded matches, whatever the folder order
      {"sub dir\\.\\report.txt", "found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // The handles stay open until TearDown and several rows open the same report, so each open
    // must share reading; with a share mode of 0 the second row would end in a sharing violation.
    const FileHandle h = open(c.name, kRead, kFileShareRead, kOpenExisting);
    ASSERT_NE(h, kInvalidFileHandle) << lastError();
    char buffer[16] = {};
    uint32_t got = 0;
    ASSERT_TRUE(fs.read(h, buffer, sizeof buffer, &got));
    // The view is bounded by the count read, so a read that returned too few or too many bytes
    // fails the comparison.
    EXPECT_EQ(std::string_view(buffer, got), c.content);
  }
  // A new file in a folder named in another case lands in that folder, with the name as given.
  ASSERT_NE(open("SUB DIR\\New.txt", kWrite, 0, kCreateNew), kInvalidFileHandle);
  // Uses the folder's spelling on disk, so a second folder named "SUB DIR" would not satisfy it.
  EXPECT_TRUE(std::filesystem::exists(dir.native("Sub Dir/New.txt")));
  // CREATE_NEW sees the existing file under another case, as Windows does.
  EXPECT_EQ(open("sub dir\\REPORT.txt", kWrite, 0, kCreateNew), kInvalidFileHandle);
  EXPECT_EQ(lastError(), kErrorFileExists);
}

// An open succeeds when the check passes both ways: the first share mode must allow the second
// access, and the second share mode must allow the first access.
struct ShareCase {
  uint32_t firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};

TEST_F(FilesTest, ShareModesBindOpensOfTheProcess) {
  writeFile(dir.native("shared.txt"), "content");
  // The fourth and fifth rows differ just in the first access. In both, the first open lets others
  // write and the second shares reading alone. Against a reader and writer that is refused,
  // because the write access already held is not shared; against a plain reader it opens.
  const ShareCase cases[] = {
      {kRead, kFileShareRead, kRead, kFileShareRead, true},
      {kRead, kFileShareRead, kWrite, kFileShareRead | kFileShareWrite, false},
      {kWrite, 0, kRead, kFileShareRead | kFileShareWrite, false},
      {kReadWrite, kFileShareRead | kFileShareWrite, kWrite, kFileShareRead, false},
      {kRead, kFileShareRead | kFileShareWrite, kWrite, kFileShareRead, true},
      {kRead, kFileShareRead | kFileShareWrite, kWrite, kFileShareRead | kFileShareWrite, true},
      // Held for reading, then opened without read sharing: the first reader would lose its share.
      {kRead, kFileShareRead | kFileShareWrite, kWrite, kFileShareWrite, false},
      {kRead, kShareAll, kRead, 0, false},
      {kReadWrite, 0, 0, 0, true},  // an open without data access neither binds nor is bound
      {0, 0, kReadWrite, 0, true},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/"
                                    << c.secondShare);
    // Opened without the fixture's helper, because both handles have to be closed within the row.
    // A handle kept until TearDown would bind the rows that follow.
    const FileHandle first = fs.open(dir.wide("shared.txt"), c.firstAccess, c.firstShare, kOpenExisting);
    ASSERT_NE(first, kInvalidFileHandle);
    // The other spelling shows that share modes are tied to the file and not to the name it was
    // opened by.
    const FileHandle second = fs.open(dir.wide("SHARED.TXT"), c.secondAccess, c.secondShare, kOpenExisting);
    EXPECT_EQ(second != kInvalidFileHandle, c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(lastError(), kErrorSharingViolation);
    }
    if (second != kInvalidFileHandle) fs.close(second);
    fs.close(first);
  }
  // Once closed, the file opens again in any mode.
  const FileHandle again = open("shared.txt", kReadWrite, 0, kOpenExisting);
  EXPECT_NE(again, kInvalidFileHandle);
}

TEST_F(FilesTest, RefusedOpenLeavesTheFileAsItWas) {
  writeFile(dir.native("keep.txt"), "precious");
  ASSERT_NE(open("keep.txt", kRead, kFileShareRead, kOpenExisting), kInvalidFileHandle);
  // Both dispositions empty an existing file, so the share check has to come before the
  // truncation. Truncating as part of the open and checking afterwards would lose "precious" even
  // though the caller is told the open failed.
  for (uint32_t disposition : {kCreateAlways, kTruncateExisting}) {
    EXPECT_EQ(fs.open(dir.wide("keep.txt"), kWrite, kShareAll, disposition), kInvalidFileHandle);
    EXPECT_EQ(lastError(), kErrorSharingViolation);
    EXPECT_EQ(readFile(dir.native("keep.txt")), "precious");
  }
}

TEST_F(FilesTest, DeleteAndRenameOfAnOpenFileNeedShareDelete) {
  writeFile(dir.native("a.txt"), "a");
  writeFile(dir.native("b.txt"), "b");
  // Shares reading but not deletion, which is what the next three calls run into.
  const FileHandle a = open("a.txt", kRead, kFileShareRead, kOpenExisting);
  ASSERT_NE(a, kInvalidFileHandle);
  EXPECT_FALSE(fs.remove(dir.wide("a.txt")));
  EXPECT_EQ(lastError(), kErrorSharingViolation);
  EXPECT_FALSE(fs.move(dir.wide("a.txt"), dir.wide("c.txt"), false));
  EXPECT_EQ(lastError(), kErrorSharingViolation);
  // Here the open file is the target. Replacing is allowed by the last argument, so the refusal
  // can come just from the open handle and not from the name being taken.
  EXPECT_FALSE(fs.move(dir.wide("b.txt"), dir.wide("a.txt"), true));
  EXPECT_EQ(lastError(), kErrorSharingViolation);

  const FileHandle b = open("b.txt", kRead, kShareAll, kOpenExisting);
  ASSERT_NE(b, kInvalidFileHandle);
  // Deletion is shared this time. The name disappears at once, although the handle remains open
  // until TearDown.
  EXPECT_TRUE(fs.remove(dir.wide("B.TXT")));
  EXPECT_FALSE(std::filesystem::exists(dir.native("b.txt")));
}

TEST_F(FilesTest, RemoveMoveAndCreateDirectoryErrors) {
  writeFile(dir.native("a.txt"), "a");
  writeFile(dir.native("b.txt"), "b");
  // POSIX unlink and rename go by the permissions of the folder and not those of the file, so the
  // refusals expected for ro.txt depend on the service looking at the file's mode itself.
  writeFile(dir.native("ro.txt"), "r");
  ::chmod(dir.native("ro.txt").c_str(), 0444);
  struct Case {
    const char* what;
    // Wrapped in a function so that the call runs inside the loop, right before its error is read,
    // and not while the table is built.
    std::function<bool()> call;
    Win32Error error;
  } cases[] = {
      {"remove a missing file", [&] { return fs.remove(dir.wide("none.txt")); }, kErrorFileNotFound},
      {"remove in a missing folder", [&] { return fs.remove(dir.wide("none\\x.txt")); }, kErrorPathNotFound},
      {"remove a read-only file", [&] { return fs.remove(dir.wide("ro.txt")); }, kErrorAccessDenied},
      {"remove a folder", [&] { return fs.remove(fromUtf8(dir.path())); }, kErrorAccessDenied},
      {"move onto an existing file", [&] { return fs.move(dir.wide("a.txt"), dir.wide("B.txt"), false); },
       kErrorAlreadyExists},
      {"move a missing file", [&] { return fs.move(dir.wide("none.txt"), dir.wide("c.txt"), false); },
       kErrorFileNotFound},
      {"move into a missing folder", [&] { return fs.move(dir.wide("a.txt"), dir.wide("none\\c.txt"), false); },
       kErrorPathNotFound},
      {"replace a read-only file", [&] { return fs.move(dir.wide("a.txt"), dir.wide("ro.txt"), true); },
       kErrorAccessDenied},
      {"create an existing folder", [&] { return fs.createDirectory(fromUtf8(dir.path())); }, kErrorAlreadyExists},
      {"create a folder in a missing one", [&] { return fs.createDirectory(dir.wide("x\\y")); }, kErrorPathNotFound},
  };
  // The rows share one folder. That works because every call is expected to fail and change
  // nothing, and the moves after the loop still need a.txt and b.txt as they were written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(lastError(), c.error);
  }
  EXPECT_EQ(readFile(dir.native("b.txt")), "b");

  EXPECT_TRUE(fs.move(dir.wide("a.txt"), dir.wide("b.txt"), true));
  EXPECT_EQ(readFile(dir.native("b.txt")), "a");
  // The target name matches the source itself when case is ignored. It must not count as an
  // existing file, or this move without replacement would fail with kErrorAlreadyExists.
  EXPECT_TRUE(fs.move(dir.wide("b.txt"), dir.wide("B.TXT"), false));  // a change of case only
  EXPECT_EQ(readFile(dir.native("B.TXT")), "a");
  EXPECT_FALSE(std::filesystem::exists(dir.native("b.txt")));
  EXPECT_TRUE(fs.createDirectory(dir.wide("new")));
  FileAttributes attr;
  ASSERT_TRUE(fs.attributes(dir.wide("NEW"), &attr));
  EXPECT_TRUE(attr.directory);
}

TEST_F(FilesTest, Attributes) {
  writeFile(dir.native("f.txt"), "12345");
  writeFile(dir.native("ro.txt"), "1");
  ::chmod(dir.native("ro.txt").c_str(), 0444);
  // One object serves all the queries, so each call has to overwrite what the previous one left.
  FileAttributes attr;
  ASSERT_TRUE(fs.attributes(dir.wide("F.TXT"), &attr));
  EXPECT_TRUE(attr.exists);
  EXPECT_FALSE(attr.directory);
  EXPECT_FALSE(attr.readOnly);
  EXPECT_EQ(attr.size, 5u);
  ASSERT_TRUE(fs.attributes(dir.wide("ro.txt"), &attr));
  EXPECT_TRUE(attr.readOnly);
  // After the query on ro.txt attr.exists is true, so the check below proves that a failed query
  // resets it.
  EXPECT_FALSE(fs.attributes(dir.wide("none.txt"), &attr));
  EXPECT_EQ(lastError(), kErrorFileNotFound);
  EXPECT_FALSE(attr.exists);
  EXPECT_FALSE(fs.attributes(dir.wide("none\\none.txt"), &attr));
  EXPECT_EQ(lastError(), kErrorPathNotFound);
}

TEST_F(FilesTest, ReadWriteSeekAndHandles) {
  const FileHandle h = open("io.bin", kReadWrite, 0, kCreateAlways);
  ASSERT_NE(h, kInvalidFileHandle);
  // The handle value is the descriptor number itself, which lets the test ask the system for its
  // flags.
  EXPECT_NE(::fcntl(static_cast<int>(h), F_GETFD) & FD_CLOEXEC, 0) << "handles must not leak into children";
  uint32_t n = 0;
  ASSERT_TRUE(fs.write(h, "hello world", 11, &n));
  EXPECT_EQ(n, 11u);
  uint64_t pos = 99;
  // The file holds 11 bytes, so five back from the end is 11 - 5 = 6, the start of "world".
  ASSERT_TRUE(fs.seek(h, -5, kFileEnd, &pos));
  EXPECT_EQ(pos, 6u);
  char buffer[32] = {};
  // Asks for 32 bytes where 5 remain: a short read is a success and the count tells how much
  // arrived.
  ASSERT_TRUE(fs.read(h, buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string_view(buffer, n), "world");
  ASSERT_TRUE(fs.read(h, buffer, sizeof buffer, &n));  // end of file: success with nothing read
  EXPECT_EQ(n, 0u);

  // Positions are 64-bit: past 4 GiB (a sparse file).
  const uint64_t far = (uint64_t{5} << 30) + 3;
  ASSERT_TRUE(fs.seek(h, static_cast<int64_t>(far), kFileBegin, &pos));
  EXPECT_EQ(pos, far);
  ASSERT_TRUE(fs.write(h, "x", 1, &n));
  uint64_t size = 0;
  ASSERT_TRUE(fs.size(h, &size));
  EXPECT_EQ(size, far + 1);
  // The position result is optional. The file is then cut at the current position, which makes its
  // size 5.
  ASSERT_TRUE(fs.seek(h, 5, kFileBegin, nullptr));
  ASSERT_TRUE(fs.setEndOfFile(h));
  ASSERT_TRUE(fs.size(h, &size));
  EXPECT_EQ(size, 5u);

  // The position is 5, so this would lead to -1.
  EXPECT_FALSE(fs.seek(h, -6, kFileCurrent, &pos));
  EXPECT_EQ(lastError(), kErrorNegativeSeek);
  EXPECT_FALSE(fs.seek(h, 0, 7, &pos));
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
  EXPECT_TRUE(fs.flush(h));
}

TEST_F(FilesTest, CallsCheckTheHandleAndItsAccess) {
  writeFile(dir.native("r.txt"), "data");
  const FileHandle reader = open("r.txt", kRead, kShareAll, kOpenExisting);
  const FileHandle writer = open("w.txt", kWrite, kShareAll, kCreateAlways);
  ASSERT_NE(reader, kInvalidFileHandle);
  ASSERT_NE(writer, kInvalidFileHandle);
  char buffer[4];
  // A nonzero start shows that a refused write sets the count to 0.
  uint32_t n = 7;
  EXPECT_FALSE(fs.write(reader, "x", 1, &n));
  EXPECT_EQ(lastError(), kErrorAccessDenied);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(fs.read(writer, buffer, sizeof buffer, &n));
  EXPECT_EQ(lastError(), kErrorAccessDenied);
  EXPECT_FALSE(fs.setEndOfFile(reader));
  EXPECT_EQ(lastError(), kErrorAccessDenied);

  // Descriptors the service did not open are not its handles.
  const int foreign = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The last value has bits above 32 only. Narrowed to int before the check it would become 0,
  // which is normally standard input.
  for (FileHandle bad : {kInvalidFileHandle, static_cast<FileHandle>(foreign), FileHandle{1} << 40}) {
    EXPECT_FALSE(fs.read(bad, buffer, sizeof buffer, &n));
    EXPECT_EQ(lastError(), kErrorInvalidHandle);
    EXPECT_FALSE(fs.close(bad));
    EXPECT_EQ(lastError(), kErrorInvalidHandle);
  }
  EXPECT_NE(::fcntl(foreign, F_GETFD), -1) << "a foreign descriptor stays open";
  ::close(foreign);

  ASSERT_TRUE(fs.close(reader));
  // Nothing is opened between the two closes, so the descriptor number cannot have been reused and
  // the second close must find no entry.
  EXPECT_FALSE(fs.close(reader));
  EXPECT_EQ(lastError(), kErrorInvalidHandle);
  // The reader was recorded first, so this drops its entry and TearDown closes the writer alone.
  handles.erase(handles.begin());
}

TEST_F(FilesTest, TempFilesAreNewPrivateAndStayInTheirFolder) {
  std::u16string first, second;
  ASSERT_TRUE(fs.createTempFile(fromUtf8(dir.path()), u"dte", &first));
  ASSERT_TRUE(fs.createTempFile(fromUtf8(dir.path()), u"dtexyz", &second));
  EXPECT_NE(first, second);
  for (const std::u16string& p : {first, second}) {
    const std::string native = toUtf8(p);
    // Searching backwards from position 0 can match just at the start, which makes this a test
    // that the path begins with the folder and prefix.
    EXPECT_EQ(native.rfind(dir.path() + "/dte", 0), 0u) << native;
    EXPECT_EQ(native.find("xyz"), std::string::npos) << "at most three characters of the prefix";
    // Readable and writable by the owner and by nobody else.
    EXPECT_EQ(test::fileMode(native), 0600u);
    EXPECT_EQ(std::filesystem::file_size(native), 0u);
  }
  std::u16string path;
  // A prefix with a separator in it could carry the new file out of the folder it was asked for.
  EXPECT_FALSE(fs.createTempFile(fromUtf8(dir.path()), u"..\\", &path));
  EXPECT_EQ(lastError(), kErrorInvalidName);
  EXPECT_FALSE(fs.createTempFile(dir.wide("none"), u"x", &path));
  EXPECT_EQ(lastError(), kErrorPathNotFound);
  // An empty folder means the temporary folder.
  test::ScopedEnv tmp("TMPDIR", dir.path());
  // The result ends in a separator, so a file name can be appended directly.
  EXPECT_EQ(fs.tempDirectory(), fromUtf8(dir.path()) + u"/");
  ASSERT_TRUE(fs.createTempFile(u"", u"t", &path));
  EXPECT_EQ(toUtf8(path).rfind(dir.path() + "/t", 0), 0u);
}

TEST_F(FilesTest, WindowsDirectoryFromTheSettings) {
  const std::string own = dir.native("win");
  const std::string xdg = dir.native("xdg");
  const std::string home = dir.native("home");
  // The order of precedence is HCY_WINDOWS_DIR as it stands, then hcy under XDG_CONFIG_HOME, then
  // .config/hcy under HOME. The last row shows that a relative XDG_CONFIG_HOME is passed over as
  // if it were not set.
  struct Case {
    std::optional<std::string> windows, config, home;
    std::string expected;
  } cases[] = {
      {own, xdg, home, own + "/"},
      {std::nullopt, xdg, home, xdg + "/hcy/"},
      {std::nullopt, std::nullopt, home, home + "/.config/hcy/"},
      {std::nullopt, std::string("relative"), home, home + "/.config/hcy/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // nullopt removes the variable, so a setting in the tester's own environment cannot decide a
    // row. All three are restored at the end of each pass.
    test::ScopedEnv w("HCY_WINDOWS_DIR", c.windows), x("XDG_CONFIG_HOME", c.config), h("HOME", c.home);
    // Has to run before the directory check, because this call makes the directory. For the third
    // row that means home, .config and hcy, none of which exist yet.
    EXPECT_EQ(fs.windowsDirectory(), fromUtf8(c.expected));
    EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << "made when missing";
  }
}

TEST(Win32ErrorTest, ErrnoMapLastErrorAndTexts) {
  // An errno alone does not settle each case. ENOENT maps to kErrorFileNotFound, though opening a
  // file in a missing folder must give kErrorPathNotFound, and EEXIST maps to kErrorFileExists,
  // though creating an existing folder must give kErrorAlreadyExists. Those distinctions are made
  // apart from this map.
  const std::pair<int, Win32Error> map[] = {
      {0, kErrorSuccess},          {ENOENT, kErrorFileNotFound},     {ENOTDIR, kErrorPathNotFound},
      {EACCES, kErrorAccessDenied}, {EPERM, kErrorAccessDenied},     {EMFILE, kErrorTooManyOpenFiles},
      {EEXIST, kErrorFileExists},   {ENOSPC, kErrorDiskFull},        {ENAMETOOLONG, kErrorFilenameExcedRange},
      {EBUSY, kErrorSharingViolation}, {EBADF, kErrorInvalidHandle}, {EIO, kErrorGenFailure},
  };
  for (const auto& [err, expected] : map) EXPECT_EQ(win32ErrorFromErrno(err), expected) << err;

  setLastError(5);
  // The last error belongs to a thread: the new one starts at kErrorSuccess despite the 5 set
  // here, and its 32 does not reach this thread. The join ensures it has finished before the value
  // is read again.
  std::thread([] {
    EXPECT_EQ(lastError(), kErrorSuccess);
    setLastError(32);
  }).join();
  EXPECT_EQ(lastError(), 5u);

  EXPECT_EQ(systemErrorText(kErrorFileNotFound), u"The file cannot be found.");
  EXPECT_EQ(systemErrorText(99999), u"System error 99999.");
  // None of these may fall back to the numbered text that 99999 receives.
  for (Win32Error e : {kErrorPathNotFound, kErrorAccessDenied, kErrorSharingViolation, kErrorDiskFull})
    EXPECT_NE(systemErrorText(e).rfind(u"System error", 0), 0u) << e;
}

}  // namespace
}  // namespace hcy
