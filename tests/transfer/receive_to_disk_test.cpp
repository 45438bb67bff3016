// Downloads into PC files against the embedded host: file contents, the file-existence rules, the
// status block, refusals, stops, progress and failures.
#include "hcytfutl/receive_to_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/sync.hpp"
#include "platform/win32_error.hpp"
#include "tests/transfer/overlong_cells.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

// Each test fills in request_, runs a download of the embedded host's data into a file in pcDir_,
// and then checks three results: the return value (1 or 0), the status block and the bytes on
// disk. The receive helpers share request_, status_ and handle_, so a setting made for one run
// stays in force for the next run of the same test until it is changed.
class ReceiveToDiskTest : public RecordSetTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the assignments below have the last word on request_.
    RecordSetTest::SetUp();
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    // SQL promises no row order without ORDER BY, and the byte-for-byte comparisons need one.
    // Tests on tables without an EMPNO column have to clear or replace this.
    request_.sql.OrderBy = u"EMPNO";
    request_.SaveFDF = 0;
    // Option 1 replaces an existing file, which lets the loops below download to the same name
    // again and again without deleting it.
    request_.CrtOpt = 1;
    request_.FileOps = 0;  // no end mark, no byte-order mark
    request_.PCFile = fromUtf8(file("out.txt"));
  }

  std::string file(const std::string& name) const { return pcDir_.file(name); }
  // The existence table expects an empty string here for a file that was not created, so empty
  // content does not prove that a file exists. Use exists() for that.
  std::string content(const std::string& name = "out.txt") const { return pcDir_.read(name); }
  bool exists(const std::string& name = "out.txt") const { return std::ifstream(file(name)).good(); }

  uint32_t receive(LuTfMessageReporter& reporter, LuTfReceiveProgress progress = nullptr) {
    // A fresh block for each run keeps the values of an earlier run from satisfying a check. It
    // also means that status checks must come before the next receive call.
    status_ = LuTfTransferStatus{};
    return luTfReceiveToDisk(&reporter, &request_, &status_, progress);
  }
  // Interactive mode has no error handle. With owner 0 there is no window to ask from, and the
  // existence rules then behave differently from a run with an owner.
  uint32_t receiveInteractive(LuTfWindowHandle owner = 0, LuTfReceiveProgress progress = nullptr) {
    LuTfMessageReporter reporter(kLuTfModeInteractive, owner, 0);
    return receive(reporter, progress);
  }
  uint32_t receiveApi(LuTfWindowHandle owner = 0, uint32_t interval = 0) {
    // Each API run takes a new error handle, so the messages checked afterwards are not mixed with
    // those of an earlier run. Interactive runs leave handle_ alone.
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, owner, handle_);
    reporter.SetProgressInterval(interval);
    return receive(reporter);
  }
  // Messages the error handle holds, as "<id>" only.
  std::vector<std::string> reportedIds() {
    std::vector<std::string> ids;
    // Cuts at the first colon, so a message starting with "469:" gives "469". Without a colon,
    // find returns npos and the whole message is kept.
    for (const std::string& m : reported()) ids.push_back(m.substr(0, m.find(':')));
    return ids;
  }

  TempFolder pcDir_;
  LuTfTransferStatus status_{};
};

// The four rows of LIB/EMP (EMPNO INTEGER, NAME CHAR(8), DEPT SMALLINT, SAL DECIMAL(9, 2)).
struct FileCase {
  const char* name;
  uint32_t type;
  uint32_t codePageOption;
  uint32_t fileOps;
  std::string expected;
};

// Appends a zero high byte to each character, which is correct for ASCII only: "SAL" becomes the
// six bytes S, 0, A, 0, L, 0.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// The columns are 11, 8, 6 and 11 bytes wide: numbers are right-aligned with room for the sign
// (and the decimal point for SAL), and names are padded with blanks. A row is thus 36 bytes plus
// CR LF, 38 in all, and the four rows make 152.
const std::string kTextRows =
    "          1ADAMS       10    1200.50\r\n"
    "          2BAKER       20      99.99\r\n"
    "          3ALLEN       10     100.01\r\n"
    "          4CLARK       30      50.00\r\n";

// UTF-8 text gives a character field three bytes per character.
const std::string kUtf8Rows =
    "          1ADAMS                       10    1200.50\r\n"
    "          2BAKER                       20      99.99\r\n"
    "          3ALLEN                       10     100.01\r\n"
    "          4CLARK                       30      50.00\r\n";

// The rows pair up to show which setting matters. Type 1 writes the 0x1A end mark only with bit
// 0x100, while type 3 writes it with FileOps 0. Bit 0x800000 adds a byte-order mark for type 21
// but changes nothing for type 1.
const FileCase kFiles[] = {
    {"text", 1, 1, 0, kTextRows},
    {"comma text", 3, 1, 0, "1,\"ADAMS\",10,1200.5\r\n2,\"BAKER\",20,99.99\r\n3,\"ALLEN\",10,100.01\r\n"
                            "4,\"CLARK\",30,50.\r\n\x1A"},
    {"text with its end mark", 1, 1, 0x100, kTextRows + "\x1A"},
    {"utf16 without a mark", 21, 5, 0, utf16le(kTextRows)},
    {"utf16 with its mark", 21, 5, 0x800000, "\xFF\xFE" + utf16le(kTextRows)},
    {"utf16 big-endian mark", 21, 6, 0x800000, std::string("\xFE\xFF", 2) + "\0" + utf16le(kTextRows).substr(0, 1)},
    {"utf-8 as text with its mark", 21, 4, 0x800000, "\xEF\xBB\xBF" + kUtf8Rows},
    {"utf-8 text without the mark bit", 1, 4, 0, kUtf8Rows},
    {"text ignores the mark bit", 1, 1, 0x800000, kTextRows},
};

TEST_F(ReceiveToDiskTest, PlainFilesByteForByte) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    request_.PCFileType = c.type;
    request_.ConvType = c.codePageOption;
    request_.FileOps = c.fileOps;
    // A failed run ends the test here, since the content left on disk would belong to the previous
    // case.
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    const std::string got = content();
    // The big-endian case is checked by its mark and its first two characters: EMPNO starts with
    // blanks, and each blank is the byte pair 00 20.
    if (c.codePageOption == 6) {
      EXPECT_EQ(got.substr(0, 2), std::string("\xFE\xFF", 2));
      EXPECT_EQ(got.substr(2, 4), std::string("\0 \0 ", 4));
    } else {
      EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(request_.PCFileType, c.type) << "the request's type is restored";
    EXPECT_EQ(status_.rows, 4u);
  }
}

// The first run creates the file with its mark, and the second one, with CrtOpt 0, adds rows only.
// The result is 2 bytes of mark plus twice 304 bytes of rows, 610 in all. A second mark in the
// middle would be read as a character of the data.
TEST_F(ReceiveToDiskTest, AppendingWritesNoMark) {
  request_.PCFileType = 21;
  request_.ConvType = 5;
  request_.FileOps = 0x800000;
  ASSERT_EQ(receiveApi(), 1u);
  request_.CrtOpt = 0;
  ASSERT_EQ(receiveApi(), 1u);
  EXPECT_EQ(content(), "\xFF\xFE" + utf16le(kTextRows) + utf16le(kTextRows));
}

TEST_F(ReceiveToDiskTest, StatusBlockOfACompleteRun) {
  request_.PCFileType = 1;
  ASSERT_EQ(receiveApi(), 1u);
  EXPECT_EQ(status_.runKind, LUTF_RUN_DOWNLOAD_FILE);
  EXPECT_EQ(status_.rows, 4u);
  EXPECT_EQ(status_.fileOpened, 1u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(status_.untranslated, -1) << "not counted without Check4Untrans";
  // The end date is compared with the clock of the test environment, so the result does not depend
  // on the day the test runs.
  EXPECT_EQ(status_.endYear, env_.clock.now.year);
  EXPECT_EQ(status_.endMonth, env_.clock.now.month);
  EXPECT_EQ(status_.endDay, env_.clock.now.day);

  // With counting on, 0 means that the data was checked and nothing was left untranslated. It has
  // to stay distinct from the -1 of a run that did not count.
  request_.properties.Check4Untrans = 1;
  ASSERT_EQ(receiveApi(), 1u);
  EXPECT_EQ(status_.untranslated, 0);
}

// One starting situation and its expected end. The api flag selects the receive helper, and window
// matters only for interactive runs, because receiveApi is called without an owner here.
struct ExistenceCase {
  const char* name;
  // 0 appends, 1 replaces, and 2 requires that the file does not exist yet.
  uint32_t crtOpt;
  bool existing;
  bool api;
  bool window;
  // In the table 1 accepts the question and 2 refuses it. Any nonzero value also means that
  // exactly one box must have been shown.
  int32_t answer;  // the message box's button, 0 when none is asked
  uint32_t result;
  std::string content;
  std::string queued;  // message id queued in API mode
};

const std::string kOld = "old\r\n";
// The same conflict ends differently by mode. With CrtOpt 2 and an existing file, API mode refuses
// with message 469 and keeps the old bytes, an interactive run without a window replaces the file
// unasked, and one with a window follows the answer. A missing file under CrtOpt 0 is handled in
// the same manner, except that API mode creates it.
const ExistenceCase kExistence[] = {
    {"must not exist, API", 2, true, true, false, 0, 0, kOld, "469"},
    {"must not exist, no window replaces", 2, true, false, false, 0, 1, kTextRows, ""},
    {"must not exist, replace refused", 2, true, false, true, 2, 0, kOld, ""},
    {"must not exist, replace accepted", 2, true, false, true, 1, 1, kTextRows, ""},
    {"must not exist and does not", 2, false, true, false, 0, 1, kTextRows, ""},
    {"append to an existing file", 0, true, true, false, 0, 1, kOld + kTextRows, ""},
    {"append, missing, API creates", 0, false, true, false, 0, 1, kTextRows, ""},
    {"append, missing, creation refused", 0, false, false, true, 2, 0, "", ""},
    {"append, missing, creation accepted", 0, false, false, true, 1, 1, kTextRows, ""},
    {"replace", 1, true, true, false, 0, 1, kTextRows, ""},
};

TEST_F(ReceiveToDiskTest, FileExistenceRules) {
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  for (const ExistenceCase& c : kExistence) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case left, so that a case with existing set to false really starts
    // without a file.
    pcDir_.remove("out.txt");
    if (c.existing) pcDir_.write("out.txt", kOld);
    request_.CrtOpt = c.crtOpt;
    ui_.clearShownMessageBoxes();
    // An answer is scripted only where a question is expected, and the boxes were cleared just
    // before, so the count below belongs to this case alone.
    if (c.answer) ui_.scriptMessageBoxAnswers({c.answer});
    const uint32_t result = c.api ? receiveApi() : receiveInteractive(c.window ? owner : 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(content(), c.content);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), c.answer ? 1u : 0u);
    if (c.api) {
      // A successful API run must leave its error handle empty, so an unexpected message fails the
      // case even when the file is right.
      EXPECT_EQ(reportedIds(), c.queued.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.queued});
      if (!c.queued.empty()) {
        EXPECT_EQ(status_.resultCode, 7002u);
      }
    }
    if (c.result == 0) {
      EXPECT_EQ(status_.success, 0u);
    }
  }
}

// Appending (CrtOpt 0) to an existing file: the types of records add theirs at the end; the types
// written whole refuse with a message, in both modes, and the file stays as it was.
TEST_F(ReceiveToDiskTest, AppendingToATypeWrittenWhole) {
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  for (uint32_t type : {1u, 3u, 5u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 19u, 22u}) {
    SCOPED_TRACE(type);
    request_.PCFileType = type;
    request_.CrtOpt = 1;
    // Creates a complete file of the same type first, because the refusal depends on a file being
    // there to append to.
    ASSERT_EQ(receiveApi(), 1u);
    const std::string before = content();
    request_.CrtOpt = 0;
    // Types 1, 3, 12 and 14 are the ones in this list that can take more records at the end.
    const bool appends = type == 1 || type == 3 || type == 12 || type == 14;
    EXPECT_EQ(receiveApi(), appends ? 1u : 0u);
    if (appends) {
      // Only growth is checked here. The exact bytes after appending are covered for types 1 and
      // 21 by other tests.
      EXPECT_GT(content().size(), before.size());
      continue;
    }
    EXPECT_EQ(content(), before);
    // The message and status of the API run are checked before the interactive run, which resets
    // the status block.
    EXPECT_EQ(reportedIds(), std::vector<std::string>{"591"});
    EXPECT_EQ(status_.resultCode, 7002u);
    EXPECT_EQ(status_.success, 0u);
    ui_.clearShownMessageBoxes();
    EXPECT_EQ(receiveInteractive(owner), 0u);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), 1u);
    // The content is compared again after the interactive run, since each mode must leave the file
    // untouched by itself.
    EXPECT_EQ(content(), before);
  }
}

TEST_F(ReceiveToDiskTest, PolicyRefusal) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // INI file before the download starts.
  std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=4202,3021\n";
  EXPECT_EQ(receiveApi(), 0u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(status_.resultCode, 8500u);
  // The refusal is reported exactly once, and no PC file is created before the policy is applied.
  EXPECT_EQ(reported().size(), 1u);
  EXPECT_FALSE(exists());

  EXPECT_EQ(receiveInteractive(), 0u) << "refused without a window too";
  EXPECT_FALSE(exists());
}

// One column type that the chosen file type or code page cannot take, with the message and the
// result code that must come back. Message number and code are separate values: message 84 goes
// with 7012, message 475 with 7475 and message 521 with 7479.
struct RefusalCase {
  const char* name;
  const char* table;
  uint32_t type;
  uint32_t codePageOption;
  std::string message;
  uint32_t code;
};

const RefusalCase kRefusals[] = {
    {"decimal float to comma text", "CREATE TABLE LIB/R (X DECFLOAT(16))", 3, 1, "84", 7012},
    {"decimal float to text", "CREATE TABLE LIB/R (X DECFLOAT(34))", 1, 1, "84", 7012},
    {"8-byte integer to a fixed-length file", "CREATE TABLE LIB/R (X BIGINT)", 2, 1, "475", 7475},
    {"float to a fixed-length file", "CREATE TABLE LIB/R (X DOUBLE)", 4, 1, "475", 7475},
    {"UTF-16 with the ANSI page", "CREATE TABLE LIB/R (X INTEGER)", 21, 1, "521", 7479},
    {"UTF-16 with the OEM page", "CREATE TABLE LIB/R (X INTEGER)", 21, 0, "521", 7479},
};

TEST_F(ReceiveToDiskTest, RefusedTypesEndWithACode) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    // The distance of the element from the start of the array is its index, so each case gets its
    // own table, LIB/R0 to LIB/R5, and no CREATE TABLE meets an existing name.
    const std::string table = "LIB/R" + std::to_string(&c - kRefusals);
    // Replaces the five characters "LIB/R" with the numbered name: "CREATE TABLE LIB/R (X BIGINT)"
    // runs as "CREATE TABLE LIB/R2 (X BIGINT)".
    run(std::string(c.table).replace(std::string(c.table).find("LIB/R"), 5, table));
    // The table needs a row because a download without rows also returns 0, and the refusal has to
    // come from the type.
    run("INSERT INTO " + table + " VALUES (1)");
    request_.sql.HostFile = fromUtf8(table);
    // These tables have the single column X, so the fixture's order by EMPNO would fail for
    // another reason.
    request_.sql.OrderBy.clear();
    request_.PCFileType = c.type;
    request_.ConvType = c.codePageOption;
    EXPECT_EQ(receiveApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{c.message});
    EXPECT_EQ(status_.resultCode, c.code);
    EXPECT_EQ(status_.success, 0u);
    // The refusal comes before the PC file is opened, so an existing file would not have been cut
    // either.
    EXPECT_EQ(status_.fileOpened, 0u);
    EXPECT_FALSE(exists());
    EXPECT_TRUE(ui_.shownMessageBoxes().empty()) << "no box in API mode";
  }
}

TEST_F(ReceiveToDiskTest, Failures) {
  request_.PCFileType = 1;
  {
    SCOPED_TRACE("missing host file");
    request_.sql.HostFile = u"LIB/NOSUCH";
    EXPECT_EQ(receiveApi(), 0u);
    EXPECT_NE(status_.resultCode, 0u);
    EXPECT_FALSE(reported().empty());
    EXPECT_EQ(status_.fileOpened, 0u);
    EXPECT_FALSE(exists());
    // Puts the good table back, so that the next two blocks fail for their own reason.
    request_.sql.HostFile = u"LIB/EMP";
  }
  {
    SCOPED_TRACE("PC file in a missing folder");
    request_.PCFile = fromUtf8(file("missing/out.txt"));
    EXPECT_EQ(receiveApi(), 0u);
    EXPECT_EQ(status_.resultCode, 3u) << "the path is not found";
    EXPECT_EQ(status_.fileOpened, 0u);
    EXPECT_EQ(status_.success, 0u);
  }
  {
    SCOPED_TRACE("writes fail");
    request_.PCFile = fromUtf8(file("out.txt"));
    env_.files.failWrites = true;
    EXPECT_EQ(receiveApi(), 0u);
    // Cleared directly after the run, so that the simulated failure covers this one download.
    env_.files.failWrites = false;
    EXPECT_EQ(status_.resultCode, 112u);
    // Here the file was already open when the write failed, whereas the missing folder above fails
    // at the open itself. The field tells the two stages apart.
    EXPECT_EQ(status_.fileOpened, 1u);
  }
}

TEST_F(ReceiveToDiskTest, EmptyResultWritesNoFile) {
  // The employee numbers run from 1 to 4, so nothing matches. With CrtOpt 1 an empty result counts
  // as a failure and makes no file; the XML Spreadsheet test shows CrtOpt 3 doing the opposite.
  request_.sql.Where = u"EMPNO > 100";
  EXPECT_EQ(receiveApi(), 0u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_FALSE(exists());
}

// The file service of a disk that fills up: writes into the files of one folder take `room` bytes in
// all, then fail as a full disk does. Everything else goes to the real service.
class FillingDisk : public Files {
 public:
  // The room is one budget for all files in the folder, not a limit for each file.
  FillingDisk(std::string folder, uint64_t room) : folder_(std::move(folder)), room_(room) {}
  FileHandle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) override {
    const FileHandle h = real_.open(path, access, share, disposition);
    std::string native;
    // Remembers handles of files whose native path starts with the folder; rfind with position 0
    // tests the prefix only. A failed open is not recorded.
    if (h != kInvalidFileHandle && real_.nativePath(path, &native) && native.rfind(folder_, 0) == 0) held_.push_back(h);
    return h;
  }
  bool read(FileHandle f, void* b, uint32_t n, uint32_t* got) override { return real_.read(f, b, n, got); }
  bool write(FileHandle f, const void* b, uint32_t n, uint32_t* put) override {
    if (std::find(held_.begin(), held_.end(), f) != held_.end()) {
      // A write goes through whole or not at all. With 76 bytes of room, two writes of 38 pass and
      // a third puts 0 bytes. A refused write leaves the room as it was, so a smaller one may
      // still fit.
      if (n > room_) {
        *put = 0;
        // The cause travels through the last-error value, as the false result alone does not say
        // that the disk is full.
        setLastError(112);  // the disk is full
        return false;
      }
      // Counts bytes written, not file size: overwriting after a seek uses up room again, and
      // shortening a file gives none back.
      room_ -= n;
    }
    return real_.write(f, b, n, put);
  }
  bool seek(FileHandle f, int64_t d, uint32_t m, uint64_t* p) override { return real_.seek(f, d, m, p); }
  bool setEndOfFile(FileHandle f) override { return real_.setEndOfFile(f); }
  bool size(FileHandle f, uint64_t* s) override { return real_.size(f, s); }
  bool flush(FileHandle f) override { return real_.flush(f); }
  bool close(FileHandle f) override {
    // Forgets the handle before closing it, because its value may be given to another file later,
    // which must not fall under the limit by accident.
    held_.erase(std::remove(held_.begin(), held_.end(), f), held_.end());
    return real_.close(f);
  }
  bool attributes(std::u16string_view p, FileAttributes* out) override { return real_.attributes(p, out); }
  bool remove(std::u16string_view p) override { return real_.remove(p); }
  bool move(std::u16string_view a, std::u16string_view b, bool r) override { return real_.move(a, b, r); }
  bool createDirectory(std::u16string_view p) override { return real_.createDirectory(p); }
  bool createTempFile(std::u16string_view d, std::u16string_view p, std::u16string* out) override {
    return real_.createTempFile(d, p, out);
  }
  std::u16string tempDirectory() override { return real_.tempDirectory(); }
  std::u16string windowsDirectory() override { return real_.windowsDirectory(); }
  bool saveTarget(std::u16string_view p, std::u16string* target) override { return real_.saveTarget(p, target); }
  bool takeMode(std::u16string_view f, std::u16string_view like) override { return real_.takeMode(f, like); }
  bool nativePath(std::u16string_view p, std::string* native) override { return real_.nativePath(p, native); }

 private:
  // Calls are forwarded to the default file service. Going through the currently installed one
  // would lead back to this object while it is in use.
  Files& real_ = ServiceTraits<Files>::defaultInstance();
  std::string folder_;
  uint64_t room_;
  std::vector<FileHandle> held_;
};

// A file that cannot be finished because the disk is full ends the run as a failure with a message,
// whether the type writes its data while the rows come or only when the file is closed (workbooks).
TEST_F(ReceiveToDiskTest, AFileThatCannotBeFinishedIsAFailure) {
  for (uint32_t type : {1u, 5u, 9u, 11u, 12u, 13u, 15u, 16u, 17u, 19u, 22u}) {
    SCOPED_TRACE(type);
    request_.PCFileType = type;
    ASSERT_EQ(receiveApi(), 1u);
    // The size of a complete file sets the limit for the second run. For type 1 that is 152 bytes,
    // which leaves room for 76.
    const uint64_t whole = content().size();
    {
      FillingDisk disk(pcDir_.file(""), whole / 2);
      // Declared after the disk, so it is destroyed first, and the service is no longer in use
      // when the disk goes away.
      ScopedService<Files> scope(disk);
      EXPECT_EQ(receiveApi(), 0u);
    }
    EXPECT_FALSE(reported().empty());
    EXPECT_NE(status_.resultCode, 0u);
    // A file shorter than the complete one also shows that this is not the untouched result of the
    // first run.
    EXPECT_LT(content().size(), whole);
  }
}

// The format families of the layer are reached through the same engine: DIF, tab-delimited text and
// delimited files.
TEST_F(ReceiveToDiskTest, FormatFamiliesThroughTheEngine) {
  request_.PCFileType = 5;
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  const std::string dif = content();
  EXPECT_EQ(dif.rfind("TABLE\r\n0,1\r\n", 0), 0u) << dif;
  EXPECT_NE(dif.find("\"ADAMS"), std::string::npos) << dif;
  EXPECT_NE(dif.find("EOD"), std::string::npos) << dif;
  EXPECT_EQ(status_.rows, 4u);

  request_.PCFileType = 14;
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  const std::string tab = content();
  // Values in this format carry no padding and no trailing zeros: 1200.50 of the text file is
  // 1200.5 here.
  EXPECT_EQ(tab.substr(0, tab.find("\r\n")), "1\tADAMS\t10\t1200.5") << tab;
  EXPECT_EQ(status_.rows, 4u);

  request_.PCFileType = 12;
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  const std::string delimited = content();
  EXPECT_EQ(delimited.rfind("1,\"ADAMS", 0), 0u) << delimited;
  EXPECT_EQ(status_.rows, 4u);

  // Worksheets: BOF first, a LABEL with the name, EOF last.
  for (uint32_t type : {9u, 10u}) {
    request_.PCFileType = type;
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    const std::string sheet = content();
    // The first two bytes are the type of the BOF record, low byte first: 0x0409 for type 9 and
    // 0x0209 for type 10.
    EXPECT_EQ(sheet.substr(0, 2), type == 9 ? std::string("\x09\x04") : std::string("\x09\x02"));
    EXPECT_NE(sheet.find("ADAMS"), std::string::npos);
    // The EOF record is its type 0x000A followed by a length of zero. The explicit length 4 is
    // needed because the literal contains zero bytes.
    EXPECT_EQ(sheet.substr(sheet.size() - 4), std::string("\x0A\0\0\0", 4));
    EXPECT_EQ(status_.rows, 4u);
  }

  // Workbooks: a compound file whose stream holds the rows.
  for (uint32_t type : {11u, 16u}) {
    request_.PCFileType = type;
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    const std::string book = content();
    // These eight bytes are the signature at the start of a compound file.
    EXPECT_EQ(book.rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0), 0u);
    EXPECT_NE(book.find("ADAMS"), std::string::npos);
    EXPECT_EQ(status_.rows, 4u);
  }

  // Worksheets: the first record holds the range of the rows written.
  for (uint32_t type : {13u, 17u, 19u}) {
    SCOPED_TRACE(type);
    request_.PCFileType = type;
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    const std::string sheet = content();
    // The first record takes 30 bytes, a 4-byte header and 0x1A = 26 bytes of data. Checking the
    // size first keeps the indexing below within the string.
    ASSERT_GT(sheet.size(), 30u);
    EXPECT_EQ(sheet.substr(0, 4), std::string("\0\0\x1A\0", 4));
    // Skips the 4-byte header and reads offset 8 of the record's data. Rows count from 0, so four
    // rows end at 3. The cast avoids a comparison with a signed char.
    EXPECT_EQ(static_cast<uint8_t>(sheet[4 + 8]), 3);  // rows 0 to 3
    EXPECT_NE(sheet.find("'ADAMS"), std::string::npos);
    EXPECT_EQ(status_.rows, 4u);
  }
}

// The code-page option a file type holds whatever the request says: the worksheet types of ANSI text
// leave it at 1 in the request, the types that take UTF-8 (XML Spreadsheet) or refuse it (BIFF8) give the
// caller's option back, and the other types run with the caller's option.
TEST_F(ReceiveToDiskTest, TheRequestsCodePageOptionAfterADownloadByFileType) {
  // Type 13 asked for option 4 comes back with 1, while type 16 with 4 comes back with 4. Type 22
  // is listed with 1 and 0 to show that the caller's value returns and not a fixed one.
  struct Case {
    uint32_t type;
    uint32_t option;
    uint32_t after;
  } cases[] = {
      {13, 4, 1}, {17, 0, 1}, {19, 5, 1}, {22, 1, 1}, {22, 0, 0}, {16, 4, 4}, {16, 0, 0}, {1, 4, 4}, {3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " option " << c.option);
    request_.PCFileType = c.type;
    // Set again for each case, because a worksheet type leaves its own 1 in the request for
    // whoever uses it next.
    request_.ConvType = c.option;
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(request_.ConvType, c.after);
    EXPECT_EQ(request_.PCFileType, c.type);
    EXPECT_EQ(status_.rows, 4u);
  }
}

// API mode with an owner window: progress notices every interval rows and a final one; never a notice
// ahead of the final count.
TEST_F(ReceiveToDiskTest, ProgressNotices) {
  manyRows(29);
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  struct Case {
    uint32_t interval;
    std::vector<intptr_t> notices;
  };
  // 29 rows at interval 10 give 10, 20 and the final 29. At interval 29 the last interval and the
  // final count fall together, and a single notice must come, not two.
  for (const Case& c : {Case{10, {10, 20, 29}}, Case{5, {5, 10, 15, 20, 25, 29}}, Case{29, {29}}}) {
    SCOPED_TRACE(c.interval);
    ASSERT_EQ(receiveApi(owner, c.interval), 1u);
    std::vector<intptr_t> notices;
    bool allRows = false;
    WindowMessage m;
    // Reading with removal empties the queue, so the next interval starts without old notices. The
    // notices with wParam 8 carry the count in lParam.
    while (ui_.peekMessage(owner, &m, true)) {
      if (m.message == 1025 && m.wParam == 8) notices.push_back(m.lParam);
      if (m.message == 1025 && m.wParam == 9) allRows = true;
    }
    EXPECT_EQ(notices, c.notices);
    EXPECT_TRUE(allRows);
  }
}

// The callback receives a window and a count but no context argument, so the list and the event it
// works on live at namespace scope. Tests must reset both before each run.
std::vector<uint32_t> gCallbacks;
void* gStopOnCallback = nullptr;
void recordProgress(LuTfWindowHandle, uint32_t count) {
  gCallbacks.push_back(count);
  if (gStopOnCallback) sync().setEvent(gStopOnCallback);
}

TEST_F(ReceiveToDiskTest, ProgressCallbackAndStop) {
  manyRows(100);
  // The event stays set once signalled. The last block below relies on this, as the stop raised in
  // the second run must still be there for the third.
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  request_.session = &stopping;

  gCallbacks.clear();
  gStopOnCallback = nullptr;
  ASSERT_EQ(receiveInteractive(0, recordProgress), 1u);
  // The callback comes every 43 rows and once at the end: 43, 86, then 100, as the next step of
  // 129 lies past the last row.
  EXPECT_EQ(gCallbacks, (std::vector<uint32_t>{43, 86, 100}));

  {
    SCOPED_TRACE("a stop during the rows ends the run early, with what was written");
    gCallbacks.clear();
    gStopOnCallback = event;
    // The event is set inside the first callback, at row 43. The run still returns 1 and keeps a
    // usable file of 43 lines.
    ASSERT_EQ(receiveInteractive(0, recordProgress), 1u);
    EXPECT_EQ(status_.rows, 43u);
    EXPECT_EQ(status_.success, 1u);
    std::istringstream lines(content());
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) ++count;
    EXPECT_EQ(count, 43u);
  }
  {
    SCOPED_TRACE("a stop already set refuses the run");
    // The callback no longer sets the event, so the refusal can only come from the state left by
    // the run before.
    gStopOnCallback = nullptr;
    // Without this the file of the stopped run would still exist and the last check would fail.
    pcDir_.remove("out.txt");
    EXPECT_EQ(receiveInteractive(0, recordProgress), 0u);
    EXPECT_EQ(status_.success, 0u);
    EXPECT_FALSE(exists());
  }
  // The session was built on the event, so it is closed before the event handle.
  stopping.Close();
  sync().closeHandle(event);
}

}  // namespace
}  // namespace hcy::test

namespace hcy::test {
namespace {


TEST_F(ReceiveToDiskTest, StopInApiModeLeavesTheCodeToTheWorker) {
  manyRows(30);
  StoppingUi ui;
  ScopedService<Ui> scope(ui);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  request_.session = &stopping;
  ui.event = event;
  ui.stopAt = 12;
  // The owner is created in the replacing UI and not in the fixture's ui_, since the notices have
  // to reach the UI installed for this test.
  const WindowHandle owner = ui.createWindow(u"caller", {});

  EXPECT_EQ(receiveApi(owner, 4), 1u);
  // With an interval of 4 the notices fall on 4, 8 and 12, so the stop at 12 coincides with the
  // third notice, and no row after it is written.
  EXPECT_EQ(status_.rows, 12u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(content().size(), 12u * 13u) << "twelve lines of an 11-digit number and CR LF";
  stopping.Close();
  sync().closeHandle(event);
}

// Fields adding up past 65535 bytes: the value buffer still holds the widest value.
TEST_F(ReceiveToDiskTest, WideRecords) {
  // The declared lengths add up to 90000. Kept in 16 bits that would be 24464, less than a single
  // value of 30000 bytes, so a buffer sized from it would be too small.
  run("CREATE TABLE LIB/WIDE (A VARCHAR(30000), B VARCHAR(30000), C VARCHAR(30000))");
  const std::string a(30000, 'a'), b(30000, 'b'), c(29999, 'c');
  run("INSERT INTO LIB/WIDE VALUES ('" + a + "', '" + b + "', '" + c + "')");
  request_.sql.HostFile = u"LIB/WIDE";
  request_.sql.OrderBy.clear();
  request_.PCFileType = 3;
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  // The full comparison covers 90010 bytes: 89999 letters, six quotes, two commas, CR LF and the
  // end mark.
  EXPECT_EQ(content(), "\"" + a + "\",\"" + b + "\",\"" + c + "\"\r\n\x1A");
}

TEST_F(ReceiveToDiskTest, FileDescriptionBesideTheFile) {
  request_.SaveFDF = 1;
  request_.FDFFile = fromUtf8(file("out.fdf"));
  request_.PCFileType = 3;
  ASSERT_EQ(receiveApi(), 1u);
  const std::string fdf = content("out.fdf");
  // The names are searched as UTF-16 bytes; a description written in a single-byte code page would
  // not match.
  EXPECT_NE(fdf.find(utf16le("EMPNO")), std::string::npos) << "a UTF-16 INI form";
  EXPECT_NE(fdf.find(utf16le("SAL")), std::string::npos);

  SCOPED_TRACE("a description that cannot be written ends the run before the file");
  // The first run left a file here, which would hide whether the second run stopped in time.
  pcDir_.remove("out.txt");
  request_.FDFFile = fromUtf8(file("missing/out.fdf"));
  EXPECT_EQ(receiveApi(), 0u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_FALSE(exists());
}

// An XML Spreadsheet download: header, names row, rows and trailer from the engine, in UTF-8 whatever
// code page the request names; read back by an outside reader.
TEST_F(ReceiveToDiskTest, XmlSpreadsheetThroughTheEngine) {
  run("CREATE TABLE LIB/XT (NAME VARCHAR(10), N DECIMAL(5, 2))");
  // The rows cover a character of two UTF-8 bytes, a character that XML must escape, a negative
  // number, and NULL in both column types.
  run("INSERT INTO LIB/XT VALUES ('Caf\xC3\xA9', 1.5), ('x<y', -2), (NULL, NULL)");
  request_.sql.HostFile = u"LIB/XT";
  request_.sql.OrderBy = u"N DESC";
  request_.PCFileType = 22;
  // Option 1 is requested on purpose: the search for the bytes C3 A9 further down proves that the
  // file is UTF-8 all the same.
  request_.ConvType = 1;
  request_.FileOps = 0x8000000;  // names row
  request_.PCFile = fromUtf8(file("out.xml"));
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(status_.rows, 3u);
  EXPECT_EQ(request_.PCFileType, 22u);
  const std::string xml = content("out.xml");
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\r\n<Workbook ", 0), 0u) << xml;
  EXPECT_NE(xml.find("<Cell><Data ss:Type=\"String\">NAME</Data></Cell>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Data ss:Type=\"String\">Caf\xC3\xA9</Data>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Data ss:Type=\"Number\">-2"), std::string::npos) << xml;
  const std::string trailer = "</Table>\r\n</Worksheet>\r\n</Workbook>\r\n";
  EXPECT_EQ(xml.substr(xml.size() - trailer.size()), trailer);
  // xmllint exits with 0 only for well-formed XML, so an unescaped "<" in the data would fail
  // here. The test needs xmllint and ssconvert on the machine.
  EXPECT_EQ(std::system(("xmllint --noout '" + file("out.xml") + "'").c_str()), 0);
  const std::string csv = file("out.csv");
  std::system(("ssconvert --import-type=Gnumeric_Excel:excel_xml '" + file("out.xml") + "' '" + csv +
               "' >/dev/null 2>&1").c_str());
  // The converter's own exit status is not checked; a failed conversion shows up as different
  // content. Three rows were counted, but the row of NULLs leaves no line in the CSV.
  EXPECT_EQ(content("out.csv"), "NAME,N\nCaf\xC3\xA9,1.5\nx<y,-2\n");

  SCOPED_TRACE("a download without rows that still makes its file");
  request_.sql.Where = u"N > 100";
  request_.CrtOpt = 3;
  // Turns the names row off, so that any "<Row" in the file would have to be a data row.
  request_.FileOps = 0;
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  const std::string empty = content("out.xml");
  EXPECT_EQ(empty.find("<Row"), std::string::npos) << empty;
  EXPECT_EQ(empty.substr(empty.size() - trailer.size()), trailer);
  EXPECT_EQ(std::system(("xmllint --noout '" + file("out.xml") + "'").c_str()), 0);
}

// At the row limit of a worksheet the download goes on in a new one when the request allows it, with
// the names row again; otherwise it stops at the limit, and the file still ends well-formed.
TEST_F(ReceiveToDiskTest, XmlSpreadsheetWorksheetsAtTheRowLimit) {
  manyRows(65540);
  request_.PCFileType = 22;
  request_.PCFile = fromUtf8(file("out.xml"));
  // The names row takes one of the 65536 rows of a worksheet, so the first sheet ends with value
  // 65535 and Sheet2 starts with its own names row and then 65536.
  request_.FileOps = 0x4000000 | 0x10000000 | 0x8000000;
  ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(status_.rows, 65540u);
  std::string xml = content("out.xml");
  // Sheet name, names row and first value are searched as one piece of text, which proves that
  // they follow each other directly.
  const size_t second = xml.find("<Worksheet ss:Name=\"Sheet2\">\r\n<Table>\r\n <Row>\r\n"
                                 "  <Cell><Data ss:Type=\"String\">N</Data></Cell>\r\n </Row>\r\n"
                                 " <Row>\r\n  <Cell><Data ss:Type=\"Number\">65536</Data></Cell>");
  EXPECT_NE(second, std::string::npos);
  // Searches backwards from the start of Sheet2, so the match lies in the first worksheet.
  EXPECT_NE(xml.rfind("<Data ss:Type=\"Number\">65535</Data>", second), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + file("out.xml") + "'").c_str()), 0);

  // With the names row alone, no new sheet is allowed: the run ends after 65536 - 1 = 65535 rows,
  // reports message 3 and still counts as a success.
  request_.FileOps = 0x8000000;
  EXPECT_EQ(receiveApi(), 1u);
  EXPECT_EQ(reportedIds(), (std::vector<std::string>{"3"}));
  EXPECT_EQ(status_.rows, 65535u);
  xml = content("out.xml");
  EXPECT_EQ(xml.find("Sheet2"), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + file("out.xml") + "'").c_str()), 0);
}

// A workbook's sheet holds 16384 rows (65536 in BIFF8): the next rows go to a new sheet when the request
// allows it, with the names row again when both of its bits are set; otherwise the run stops there. An
// outside reader counts the rows of each sheet and reads the last value of each.
TEST_F(ReceiveToDiskTest, WorkbookSheetsAtTheRowLimit) {
  // The check depends on Python's xlrd, so the test is skipped where the import fails.
  if (std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xlrd";
  manyRows(65540);
  request_.PCFile = fromUtf8(file("out.xls"));
  // Gives one "rows:last value" pair per sheet. The names row is included in the row count, and
  // numbers print as floating point, as in 16383.0.
  const auto sheets = [&] {
    const std::string script = "/usr/bin/python3 -c \"import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); "
                               "print(' '.join('%d:%s' % (s.nrows, s.cell_value(s.nrows - 1, 0)) for s in b.sheets()))\" '" +
                               file("out.xls") + "' > '" + file("sheets.txt") + "'";
    EXPECT_EQ(std::system(script.c_str()), 0);
    return content("sheets.txt");
  };
  // With names on both sheets, type 11 puts 1 + 16383 rows on the first. The other 7 of the 16390
  // plus a names row make 8; without the second names row it is 7. Type 16 works the same at
  // 65536: 65535 values first, then 5 plus names, 6 in all.
  struct Case {
    uint32_t type;
    const char* where;
    uint32_t fileOps;
    uint32_t rows;
    const char* sheets;
  } cases[] = {
      {11, "N <= 16390", 0x2000 | 0x8000 | 0x4000, 16390, "16384:16383.0 8:16390.0\n"},  // names on both
      {11, "N <= 16390", 0x2000 | 0x4000, 16390, "16384:16383.0 7:16390.0\n"},           // on the first
      {11, "N <= 16390", 0x4000, 16383, "16384:16383.0\n"},                                // the limit
      {15, "N <= 16390", 0x20000, 16390, "16384:16384.0 6:16390.0\n"},
      {16, "", 0x8 | 0x20 | 0x10, 65540, "65536:65535.0 6:65540.0\n"},
      {16, "", 0, 65536, "65536:65536.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.fileOps));
    request_.PCFileType = c.type;
    // An empty condition selects all 65540 rows, which the types with the larger sheets need to
    // reach their limit.
    request_.sql.Where = fromUtf8(c.where);
    request_.FileOps = c.fileOps;
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(status_.rows, c.rows);
    EXPECT_EQ(sheets(), c.sheets);
  }
}

// Character data tagged CCSID 65535 is binary data (hexadecimal on a text file) unless the request's
// switch makes it text of the connection's code page.
TEST_F(ReceiveToDiskTest, TheCcsid65535SwitchMakesTaggedDataText) {
  run("CREATE TABLE LIB/TAGGED (K SMALLINT, CB CHAR(4) FOR BIT DATA, VB VARCHAR(6) FOR BIT DATA)");
  run("INSERT INTO LIB/TAGGED VALUES (1, 'ABCD', 'xyz')");
  request_.sql.HostFile = u"LIB/TAGGED";
  request_.sql.OrderBy = u"K";
  // Untranslated, each byte becomes two hexadecimal digits: ABCD gives 41424344, and xyz gives
  // 78797A with 404040 as padding to the declared six bytes. With the switch on, the same columns
  // take four and six characters, padded with blanks.
  const struct {
    uint32_t type, convert;
    std::string file;
  } cases[] = {
      {1, 0, "     14142434478797A404040\r\n"},
      {1, 1, "     1ABCDxyz   \r\n"},
      {21, 1, utf16le("     1ABCDxyz   \r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.convert ? " translated" : ""));
    request_.PCFileType = c.type;
    request_.ConvType = c.type == 21 ? 5 : 1;
    request_.properties.Convert65535 = static_cast<uint8_t>(c.convert);
    ASSERT_EQ(receiveApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(content(), c.file);
  }
}

// The console-warning byte of the request: a warning acknowledged on the console sets it, and the run
// writes it back; one set before the run stays set.
TEST_F(ReceiveToDiskTest, TheConsoleWarningByteIsTakenFromTheRequestAndWrittenBack) {
  OverlongCellHost host;
  ScopedService<HostDatabase> scope(host);
  newHolder();
  // The helper gets the download as a callable, so that it can set and check the byte in request_
  // around it. A failed ASSERT_EQ leaves the lambda only, not the whole test.
  checkConsoleWarningByte(request_, [&] {
    ASSERT_EQ(receiveInteractive(), 1u) << ui_.console;
    EXPECT_EQ(content(), kTextRows) << "the name cut to its field";
  });
}

}  // namespace
}  // namespace hcy::test
