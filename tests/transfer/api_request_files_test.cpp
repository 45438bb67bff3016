// Request files and the HTML charset through the transfer API: kind detection, reading and writing
// with the codes the caller gets, and the charset label of each code-page choice.
#include <gtest/gtest.h>

#include "hcytfutl/request_files.h"
#include "tests/requests/older_request_fixture.hpp"
#include "tests/transfer/api_fixture.hpp"

namespace hcy::test {
namespace {

using RequestFilesApiTest = ApiTest;

TEST_F(RequestFilesApiTest, KindOfARequestFile) {
  // The download file is written through the API itself, so detection is tried on what the writer
  // really produces.
  LuTfReceiveRequest download;
  download.SetDefaults();
  download.sql.HostFile = u"LIB/EMP";
  ASSERT_EQ(luTfApiWriteDownloadRequest(fromUtf8(file("r.dtf")).c_str(), 0, &download, handle_), 0u);
  pcDir_.write("junk.dtf", "nothing a request file would hold\r\n");

  struct Case {
    const char* name;
    std::string file;
    uint32_t code;
    uint8_t kind, upload;
    std::vector<uint32_t> queued;
  };
  // An unknown file and a missing one cannot be told apart: both return 7400 with message 400 and
  // set both outputs to 0.
  const Case cases[] = {
      {"a download request file", "r.dtf", 0, 6, 0, {}},
      {"an older upload file", "r.tfr", 0, 2, 1, {}},
      {"a file of no known kind", "junk.dtf", 7400, 0, 0, {400}},
      {"a missing file reports its kind only", "missing.dtf", 7400, 0, 0, {400}},
  };
  // The cases hold file names only, so it is enough that this file exists before the loop opens
  // it.
  pcDir_.write("r.tfr", oldreq::joined(oldreq::tfrLines()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core().clearErrorHandle(handle_);
    // Starting at 99 shows that both outputs are written even when the call fails.
    uint8_t kind = 99, upload = 99;
    EXPECT_EQ(luTfApiGetRequestFileKind(fromUtf8(file(c.file)).c_str(), &kind, &upload, handle_), c.code);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(upload, c.upload);
    EXPECT_EQ(queuedIds(), c.queued);
  }
}

// Line comments in the clauses keep to their lines: the rows and their order are the ones the clauses
// ask for, run at once and after the request was saved and read back; a statement of its own too.
TEST_F(RequestFilesApiTest, LineCommentsKeepTheirMeaningThroughSavingAndBuilding) {
  const struct {
    const char* what;
    std::u16string where, orderBy, statement;
  } cases[] = {
      {"a WHERE on two lines with a comment", u"DEPT = 10 -- the first department\r\nOR DEPT = 30", u"NAME", u""},
      {"a one-line WHERE ending in a comment", u"DEPT <> 20 -- not the second", u"NAME -- by name", u""},
      {"a statement of its own",  u"", u"",
       u"SELECT * FROM LIB/EMP -- every employee\r\nWHERE DEPT <> 20 -- but these\r\nORDER BY NAME"},
  };
  const std::string expected =
      "          1ADAMS       10    1200.50\r\n"
      "          3ALLEN       10     100.01\r\n"
      "          4CLARK       30      50.00\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    request_.sql.HostFile = u"LIB/EMP";
    request_.sql.Where = c.where;
    request_.sql.OrderBy = c.orderBy;
    request_.sql.SQLSelect = c.statement;
    request_.properties.SQLStmt = c.statement.empty() ? 0 : 1;
    request_.CrtOpt = 1;
    ASSERT_EQ(luTfApiReceive(&request_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
    EXPECT_EQ(content(), expected);

    const std::u16string dtf = fromUtf8(file("comments.dtf"));
    ASSERT_EQ(luTfApiWriteDownloadRequest(dtf.c_str(), 1, &request_, handle_), 0u);
    LuTfReceiveRequest read;
    read.SetDefaults();
    ASSERT_EQ(luTfApiReadDownloadRequest(dtf.c_str(), &read, handle_), 0u);
    request_.sql = read.sql;
    ASSERT_EQ(luTfApiReceive(&request_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
    EXPECT_EQ(content(), expected);
  }
}

TEST_F(RequestFilesApiTest, WriteAndReadBack) {
  LuTfReceiveRequest download;
  download.SetDefaults();
  download.sql.HostFile = u"LIB/EMP";
  download.PCFile = u"/data/emp.txt";
  const std::u16string dtf = fromUtf8(file("emp.dtf"));
  ASSERT_EQ(luTfApiWriteDownloadRequest(dtf.c_str(), 0, &download, handle_), 0u);
  // The second argument decides about an existing file: 0 refuses with 7404, 1 replaces it.
  EXPECT_EQ(luTfApiWriteDownloadRequest(dtf.c_str(), 0, &download, handle_), 7404u) << "no overwrite";
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{404});
  // The changed PC file name tells the two writes apart: reading back emp2.txt proves that the
  // second one replaced the first.
  download.PCFile = u"/data/emp2.txt";
  // Drops the expected message 404, so that the empty queue checked further down speaks for the
  // calls after this point.
  core().clearErrorHandle(handle_);
  ASSERT_EQ(luTfApiWriteDownloadRequest(dtf.c_str(), 1, &download, handle_), 0u);
  LuTfReceiveRequest read;
  read.SetDefaults();
  ASSERT_EQ(luTfApiReadDownloadRequest(dtf.c_str(), &read, handle_), 0u);
  EXPECT_EQ(read.sql.HostFile, u"LIB/EMP");
  EXPECT_EQ(read.PCFile, u"/data/emp2.txt");

  // The upload file makes the same round trip with its own pair of calls; a request file can be
  // read only by the call for its direction.
  LuTfSendRequest upload;
  upload.SetDefaults();
  upload.HostFile = u"LIB/NEW";
  upload.PCFile = u"/data/new.txt";
  const std::u16string dtt = fromUtf8(file("new.dtt"));
  ASSERT_EQ(luTfApiWriteUploadRequest(dtt.c_str(), 0, &upload, handle_), 0u);
  LuTfSendRequest readUpload;
  readUpload.SetDefaults();
  ASSERT_EQ(luTfApiReadUploadRequest(dtt.c_str(), &readUpload, handle_), 0u);
  EXPECT_EQ(readUpload.HostFile, u"LIB/NEW");
  EXPECT_EQ(readUpload.PCFile, u"/data/new.txt");
  EXPECT_TRUE(queuedIds().empty());

  SCOPED_TRACE("a file of the other direction is not read");
  // A file of the wrong direction and a missing file give the same code, 7403, so the caller
  // cannot tell from the code which it was.
  EXPECT_EQ(luTfApiReadUploadRequest(dtf.c_str(), &readUpload, handle_), 7403u);
  EXPECT_EQ(luTfApiReadDownloadRequest(fromUtf8(file("missing.dtf")).c_str(), &read, handle_), 7403u);
}

TEST_F(RequestFilesApiTest, OlderRequestFiles) {
  pcDir_.write("r.tto", oldreq::joined(oldreq::ttoLines()));
  pcDir_.write("r.tfr", oldreq::joined(oldreq::tfrLines()));
  // Holds a single line and then ends, which is the early end the last part of this test needs.
  pcDir_.write("bad.tto", "TRTOPC\r\n");
  LuTfReceiveRequest download;
  download.SetDefaults();
  EXPECT_EQ(luTfApiReadOldDownloadRequest(fromUtf8(file("r.tto")).c_str(), &download, handle_), 0u);
  // The path keeps its mixed case; the folding applied to host names does not reach PC file names.
  EXPECT_EQ(download.PCFile, u"/out/Cust.txt");
  LuTfSendRequest upload;
  upload.SetDefaults();
  EXPECT_EQ(luTfApiReadOldUploadRequest(fromUtf8(file("r.tfr")).c_str(), &upload, handle_), 0u);
  EXPECT_EQ(upload.PCFile, u"/in/cust.txt");
  EXPECT_TRUE(queuedIds().empty());

  // The exact code is left open: what counts is that the reader does not return 0 for half a
  // request and that it queues a message.
  const uint32_t code = luTfApiReadOldDownloadRequest(fromUtf8(file("bad.tto")).c_str(), &download, handle_);
  EXPECT_NE(code, 0u) << "a file that ends early is not a success";
  EXPECT_FALSE(queuedIds().empty());
}

TEST_F(RequestFilesApiTest, HtmlCharset) {
  struct Case {
    uint32_t convInd;
    uint32_t ccsid;
    std::u16string charset;
  };
  // Both 0 and 7 lead to code page 1252 and its label, and 2 leads to 1208, labelled utf-8. Code
  // page 850 is set as well, but with an empty label.
  const Case cases[] = {
      {2, 1208, u"utf-8"},
      {0, 1252, u"windows-1252"},
      {7, 1252, u"windows-1252"},
      {1, 850, u""},  // the OEM page has no label
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.convInd);
    request_.html.ConvInd = c.convInd;
    // A label from an earlier choice must not survive: for 850 the call has to empty this text,
    // not just leave it alone.
    request_.html.Charset = u"stale";
    EXPECT_EQ(luTfApiSetHtmlCharset(&request_, handle_), 0u);
    EXPECT_EQ(request_.html.htmlCcsid, c.ccsid);
    EXPECT_EQ(request_.html.Charset, c.charset);
  }
}

}  // namespace
}  // namespace hcy::test
