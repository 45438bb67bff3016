// Uploads through the transfer API against the embedded host: the file description the API reads
// first, the checks before sign-on, blocking and started uploads with their messages, and stops.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/transfer/api_fixture.hpp"

namespace hcy::test {
namespace {

// Each test points one upload or HTML download request at the embedded host, runs it blocking or
// on a worker, and then compares four outcomes: return or exit code, status block, queued messages
// and host table. SetUp leaves a request that succeeds as it stands, and the tests change single
// fields of it. The calls also write into the request, so a test that runs twice sets again what
// it depends on. Messages stay queued in the shared handle until it is cleared. Started runs are
// judged only after their completion message has arrived.
class SendApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    run("CREATE TABLE LIB/UP (K INTEGER, NAME CHAR(8), SAL DECIMAL(9, 2))");
    send_.SetDefaults();
    send_.session = apiSession_.get();
    send_.HostName = kSystem;
    send_.CrtOpt = 3;
    // Lower case on purpose: the blocking upload must leave the name in the request as LIB/UP.
    send_.HostFile = u"lib/up";
    send_.PCFile = fromUtf8(file("in.txt"));
    send_.UseFDF = 1;
    // With only this suffix the description is looked for beside the PC file under its base name:
    // in.txt gives in.FDF, and the call puts that full path into the field.
    send_.FDFFile = u".FDF";
    // Differs from the PCFT 1 that fdf writes, so a 1 found here later can only have come from the
    // description.
    send_.PCFileType = 5;
    fdf("*");
    pcDir_.write("in.txt", "          7SMITH       12.50\r\n          8JONES        3.25\r\n");
  }
  // The description of in.txt (type 1) beside it, with the decimal separator code given.
  void fdf(const std::string& decimalCode, const std::string& name = "in.FDF") {
    // The code goes in as the fifth PCFO value: "1" is a period, "2" a comma, and "*" leaves the
    // choice to the request's own separator.
    pcDir_.write(name, "PCFDF\r\nPCFT 1\r\nPCFO *,*,*,*," + decimalCode +
                           "\r\nPCFL K 2 11\r\nPCFL NAME 1 8\r\nPCFL SAL 2 10/2\r\n");
  }
  std::vector<std::vector<std::string>> table() { return rows("SELECT * FROM LIB/UP ORDER BY K"); }

  LuTfSendRequest send_;
};

// NAME is CHAR(8), so the host returns it padded with blanks to eight characters.
const std::vector<std::vector<std::string>> kSent = {{"7", "SMITH   ", "12.50"}, {"8", "JONES   ", "3.25"}};

TEST_F(SendApiTest, BlockingUploadReadsTheDescriptionAndSends) {
  EXPECT_EQ(luTfApiSend(&send_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
  EXPECT_EQ(table(), kSent);
  EXPECT_EQ(send_.FDFFile, fromUtf8(file("in.FDF")));
  EXPECT_EQ(send_.PCFileType, 1u) << "the type comes from the description";
  EXPECT_EQ(send_.HostFile, u"LIB/UP");
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(status_.rows, 2u);
  EXPECT_TRUE(queuedIds().empty());
}

// A description that a download wrote, in either form, is read back by the upload, also when a
// column's name (an alias) holds blanks or quotes.
TEST_F(SendApiTest, UploadReadsTheDescriptionADownloadWrote) {
  run("INSERT INTO LIB/UP VALUES (7, 'SMITH', 12.50), (8, 'JONES', 3.25)");
  // The second name is a"b: inside a quoted name, a doubled quote stands for one.
  run("CREATE TABLE LIB/ALIASED (\"The Key\" INTEGER, \"a\"\"b\" CHAR(8), SAL DECIMAL(9, 2))");
  request_.sql.HostFile = u"LIB/UP";
  request_.sql.Select = u"K AS \"The Key\", NAME AS \"a\"\"b\", SAL";
  request_.sql.OrderBy = u"K";
  request_.PCFile = fromUtf8(file("in.txt"));
  request_.SaveFDF = 1;
  send_.HostFile = u"LIB/ALIASED";
  for (const uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form == 0 ? "the line form" : "the INI form");
    request_.FDFFormat = form;
    // Set on every pass, so the second run does not depend on what the first left in the field.
    // The upload's own field is not reset: after the first pass it holds the full path of in.FDF,
    // which is the same file.
    request_.FDFFile = u".FDF";
    // A failure must end the test here, because SetUp has already left an in.txt and an in.FDF
    // under these names and the upload would read those instead.
    ASSERT_EQ(luTfApiReceive(&request_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
    if (form == 0) {
      EXPECT_NE(content("in.FDF").find("PCFL \"The Key\" "), std::string::npos) << content("in.FDF");
      EXPECT_NE(content("in.FDF").find("PCFL \"a\"\"b\" "), std::string::npos) << content("in.FDF");
    }
    // Without this the second pass would add its two rows to those of the first.
    run("DELETE FROM LIB/ALIASED");
    EXPECT_EQ(luTfApiSend(&send_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
    // Sorting by SAL downwards puts 12.50 before 3.25, which is the order of kSent.
    EXPECT_EQ(rows("SELECT * FROM LIB/ALIASED ORDER BY SAL DESC"), kSent);
  }
}

TEST_F(SendApiTest, ChecksRefuseBeforeSigningOn) {
  struct Case {
    const char* name;
    std::u16string hostFile;
    std::string pcFile, fdfFile;
    // The returned code and the queued id are separate numbers: a missing host file returns 7040
    // but queues 34.
    uint32_t code, messageId;  // the last message queued
  };
  const Case cases[] = {
      {"no host file", u"", "in.txt", ".FDF", 7040, 34},
      {"a host name that does not parse", u"LIB/UP(", "in.txt", ".FDF", 7038, 39},
      {"more than one host file", u"LIB/UP, LIB/EMP", "in.txt", ".FDF", 7073, 69},
      {"no PC file", u"LIB/UP", "", ".FDF", 7034, 35},
      {"no file description", u"LIB/UP", "in.txt", "missing.fdf", 7023, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the messages of the case before, so that an id found below belongs to this one.
    core().clearErrorHandle(handle_);
    send_.HostFile = c.hostFile;
    // An empty name bypasses file(), so the request really carries no PC file.
    send_.PCFile = c.pcFile.empty() ? u"" : fromUtf8(file(c.pcFile));
    send_.FDFFile = c.fdfFile == ".FDF" ? u".FDF" : fromUtf8(file(c.fdfFile));
    EXPECT_EQ(luTfApiSend(&send_, &status_, handle_), c.code);
    EXPECT_EQ(status_.resultCode, c.code);
    const std::vector<uint32_t> ids = queuedIds();
    ASSERT_FALSE(ids.empty());
    // Only the last id is fixed; a check may queue others ahead of it.
    EXPECT_EQ(ids.back(), c.messageId);
    // The session is shared by all cases and must still be unconnected after each, which shows
    // that the refusal came before sign-on.
    EXPECT_EQ(apiSession_->State(), LuTfHostSession::kDisconnected);
  }
  EXPECT_TRUE(table().empty());
}

TEST_F(SendApiTest, LoadSendFdfTakesTypeAndDecimalSeparator) {
  struct Case {
    const char* name;
    std::string code;
    const char16_t* requestSeparator;
    std::u16string expected;
  };
  // In the first two cases the request holds the opposite separator, so the expected one can only
  // come from the file. With "*" the request's value must survive.
  const Case cases[] = {
      {"a period", "1", u",", u"."},
      {"a comma", "2", u".", u","},
      {"the default takes the request's comma", "*", u",", u","},
      {"the default takes the request's period", "*", u".", u"."},
  };
  send_.FDFFile = fromUtf8(file("in.FDF"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fdf(c.code);
    send_.PCFileType = 5;
    send_.decimalSeparator = c.requestSeparator;
    EXPECT_EQ(luTfApiLoadSendFdf(&send_, handle_), 0u) << ::testing::PrintToString(reported());
    EXPECT_EQ(send_.PCFileType, 1u);
    EXPECT_EQ(std::u16string(send_.decimalSeparator), c.expected);
  }
  EXPECT_TRUE(queuedIds().empty());

  send_.PCFileType = 5;
  send_.FDFFile = fromUtf8(file("missing.fdf"));
  EXPECT_EQ(luTfApiLoadSendFdf(&send_, handle_), 7023u);
  // A failed load leaves the request's type as it was.
  EXPECT_EQ(send_.PCFileType, 5u);
  EXPECT_EQ(luTfApiLoadSendFdf(nullptr, handle_), 87u);
}

TEST_F(SendApiTest, StartedUploadPostsUploadMessages) {
  ASSERT_EQ(luTfApiStartSend(&send_, 1, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion(kLuTfApiUploadMessage);
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> seen;
  for (const WindowMessage& m : got) seen.emplace_back(m.message, m.wParam, m.lParam);
  // The step is in wParam: 3, 6 and 7 come once each, 8 comes per row with the running row count
  // in lParam, and 0 ends a complete run with the address of the status block. The first step
  // arrives as 1025, the number a download completes with, and the rest as 1026.
  const std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> expected = {
      {1025, 3, 0}, {1026, 6, 0}, {1026, 7, 0},
      {1026, 8, 1}, {1026, 8, 2}, {1026, 0, reinterpret_cast<intptr_t>(&status_)}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(workerExitCode(), 0u);
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(table(), kSent);
}

TEST_F(SendApiTest, StartedUploadThatFailsCompletesWithItsCode) {
  send_.HostFile = u"LIB/UP, LIB/EMP";
  // The start itself succeeds although the request is bad; the refusal, 7073 as in the blocking
  // call, shows only in the worker's exit code and the status block.
  ASSERT_EQ(luTfApiStartSend(&send_, 0, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion(kLuTfApiUploadMessage);
  // The completion is the only message, as the run ends before its first step. Its wParam of 2
  // marks a failure.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.back().message, 1026u);
  EXPECT_EQ(got.back().wParam, 2u);
  EXPECT_EQ(workerExitCode(), 7073u);
  EXPECT_EQ(status_.resultCode, 7073u);
}

// A stop lets the upload end early as a success: the caller must not take it for a complete upload.
TEST_F(SendApiTest, StoppedUploadsAreNotReportedAsComplete) {
  std::string many;
  // Nine blanks, the digit and a zero fill the 11 characters of K, so the keys run from 10 to 90.
  for (int i = 1; i <= 9; ++i) many += "         " + std::to_string(i) + "0SMITH       12.50\r\n";
  pcDir_.write("in.txt", many);
  gated_.stopEvent = stopEvent_;
  gated_.stopMessage = 1026;
  // Row 2 of nine puts the stop in the middle of the upload, with records still to send.
  gated_.stopAtRow = 2;
  ASSERT_EQ(luTfApiStartSend(&send_, 1, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion(kLuTfApiUploadMessage);
  ASSERT_FALSE(got.empty());
  // A stopped run completes with 1, distinct from 0 for a complete one and 2 for a failed one.
  EXPECT_EQ(got.back().wParam, 1u);
  EXPECT_EQ(workerExitCode(), 7472u);
  EXPECT_EQ(status_.resultCode, 7472u);
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{472});
  // Just an upper bound: how many rows got in before the stop took effect is left open.
  EXPECT_LT(table().size(), 9u);

  SCOPED_TRACE("a blocking upload does not look at the stop event: it sends every record");
  // The stop's message 472 is still queued and would break the check for an empty queue below.
  core().clearErrorHandle(handle_);
  run("DELETE FROM LIB/UP");
  EXPECT_EQ(luTfApiSend(&send_, &status_, handle_), 0u);
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_TRUE(queuedIds().empty());
  EXPECT_EQ(table().size(), 9u);
}

using HtmlApiTest = ApiTest;

TEST_F(HtmlApiTest, BlockingHtmlDownloadMakesNoDescription) {
  request_.OutputDevice = kRcsHtml;
  request_.PCFile = fromUtf8(file("report.htm"));
  // Differs from the PC file's name only in case, and the download must still succeed and leave it
  // unchanged.
  request_.FDFFile = fromUtf8(file("REPORT.HTM"));
  // Asks for a description, so that its absence is not merely due to the option being off.
  request_.SaveFDF = 1;
  EXPECT_EQ(luTfApiReceiveToHTML(&request_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
  EXPECT_NE(content("report.htm").find("ADAMS"), std::string::npos);
  EXPECT_EQ(request_.FDFFile, fromUtf8(file("REPORT.HTM"))) << "the PC file is not compared with it";
  request_.FDFFile = u".FDF";
  pcDir_.remove("report.htm");
  EXPECT_EQ(luTfApiReceiveToHTML(&request_, &status_, handle_), 0u);
  EXPECT_EQ(request_.FDFFile, u".FDF") << "no description name is made";
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(status_.rows, 4u);

  request_.sql.HostFile = u"";
  EXPECT_EQ(luTfApiReceiveToHTML(&request_, &status_, handle_), 7040u);
}

// Files whose writes fail without saying why: the engine fails without a system error to report.
class SilentWriteFailure : public PosixFiles {
 public:
  bool write(FileHandle, const void*, uint32_t, uint32_t* bytesWritten) override {
    *bytesWritten = 0;
    // Wipes any code left by an earlier call, which could otherwise be taken for the reason of
    // this failure.
    setLastError(0);
    return false;
  }
};

// An engine failure that stored no code is still a failure, blocking and on a worker.
TEST_F(HtmlApiTest, FailureWithoutACodeIsNotASuccess) {
  request_.OutputDevice = kRcsHtml;
  request_.PCFile = fromUtf8(file("report.htm"));
  SilentWriteFailure files;
  // Declared after files, so the replacement is undone before the object it refers to is
  // destroyed.
  ScopedService<Files> scope(files);
  // The code is kept rather than compared with a fixed number: it must be nonzero, and the worker
  // must later end with the same one.
  const uint32_t blocking = luTfApiReceiveToHTML(&request_, &status_, handle_);
  EXPECT_NE(blocking, 0u);
  EXPECT_EQ(status_.resultCode, blocking);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_FALSE(queuedIds().empty());

  // Clears the first run's result, so the code checked at the end must have been stored by the
  // worker.
  luTfApiInitStatus(&status_);
  pcDir_.remove("report.htm");
  ASSERT_EQ(luTfApiStartReceiveToHTML(&request_, 0, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().wParam, 2u);
  EXPECT_EQ(workerExitCode(), blocking);
  EXPECT_EQ(status_.resultCode, blocking);
}

TEST_F(HtmlApiTest, StartedHtmlDownloadCompletesAsADownload) {
  request_.OutputDevice = kRcsHtml;
  request_.PCFile = fromUtf8(file("report.htm"));
  ASSERT_EQ(luTfApiStartReceiveToHTML(&request_, 0, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().wParam, 3u);
  // An HTML download reports its end under the download's number, not the 1026 of uploads.
  EXPECT_EQ(got.back().message, 1025u);
  EXPECT_EQ(got.back().wParam, 0u);
  EXPECT_EQ(workerExitCode(), 0u);
  EXPECT_NE(content("report.htm").find("CLARK"), std::string::npos);
}

}  // namespace
}  // namespace hcy::test
