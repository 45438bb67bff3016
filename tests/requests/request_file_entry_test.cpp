// The entry points of request files: the own files' readers and writers with their reports, the
// auto-run switches, and the loader that reads a file of any kind or throws.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/error.h"
#include "hcytfutl/request_files.h"
#include "hcytfutl/return_codes.h"
#include "platform/win32_error.hpp"
#include "tests/requests/older_request_fixture.hpp"

namespace {

using oldreq::joined;
using oldreq::tfrLines;
using oldreq::ttoLines;
using oldreq::u8;

// Drives the public entry points for request files on real files in a temporary folder: writing
// and reading back the own download and upload files, reading the two automatic switches, and
// loading a file by direction and kind. The tests build a request, call an entry point and compare
// its result, the reporter's last code and the message ids held by the error handle. The handle
// outlives the reporters, so messages add up within a test until it is cleared, while a new
// reporter starts with a last code of its own. Failures reach a caller in two ways: the readers
// and writers return a code, the loader throws.
class RequestFileEntry : public oldreq::OlderRequestTest {
 protected:
  // Returned by value, so a test may pass its copy to any entry point without affecting another
  // test. A download keeps its host file inside sql; an upload keeps it directly in the request.
  static LuTfReceiveRequest changedDownload() {
    LuTfReceiveRequest r = download();
    r.HostName = u"SYSB";
    r.sql.HostFile = u"QGPL/CUST";
    r.PCFile = u"/out/cust.txt";
    r.properties.AutoRun = 1;
    return r;
  }
  static LuTfSendRequest changedUpload() {
    LuTfSendRequest r = upload();
    r.HostName = u"SYSC";
    r.HostFile = u"QGPL/NEW";
    r.PCFile = u"/in/new.csv";
    r.properties.AutoClose = 1;
    return r;
  }
};

TEST_F(RequestFileEntry, OwnFilesAreWrittenAndReadBack) {
  // One reporter serves all four calls, so the two checks at the end cover both writes and both
  // reads: none of them may set a code or leave a message.
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  LuTfReceiveRequest d = changedDownload();
  // Overwrite is 0 here, which works because the test's folder does not yet hold a d.dtf; on an
  // existing file the same call is refused.
  ASSERT_EQ(luTfWriteDtfFile(&reporter, path("d.dtf").c_str(), &d, 0), 0u);
  // The file is read into a fresh request rather than into d, so the changed values can only have
  // come from the file.
  LuTfReceiveRequest readD = download();
  ASSERT_EQ(luTfReadDtfFile(&reporter, path("d.dtf").c_str(), &readD), 0u);
  EXPECT_EQ(u8(readD.HostName), "SYSB");
  EXPECT_EQ(u8(readD.sql.HostFile), "QGPL/CUST");
  EXPECT_EQ(u8(readD.PCFile), "/out/cust.txt");

  LuTfSendRequest u = changedUpload();
  ASSERT_EQ(luTfWriteDttFile(&reporter, path("u.dtt").c_str(), &u, 0), 0u);
  LuTfSendRequest readU = upload();
  ASSERT_EQ(luTfReadDttFile(&reporter, path("u.dtt").c_str(), &readU), 0u);
  EXPECT_EQ(u8(readU.HostName), "SYSC");
  EXPECT_EQ(u8(readU.HostFile), "QGPL/NEW");
  EXPECT_EQ(u8(readU.PCFile), "/in/new.csv");

  EXPECT_EQ(reporter.LastCode(), 0u);
  EXPECT_TRUE(heldIds().empty());
}

// The readers answer on two levels: they return the general kLuTfRcBadLineOrValue, while the
// reporter's last code and message 403 tell that reading the request file failed. Five different
// causes must look the same to the caller.
TEST_F(RequestFileEntry, AFileThatCannotBeReadIsReportedAs403) {
  // Names and contents are crossed on purpose: each file exists and can be opened, but its head
  // section is that of the other direction, so the failure comes from the content and not from
  // opening.
  writeBytes("upload.dtf", "[DataTransferToKelvo]\r\nVersion=2.0\r\n");
  writeBytes("download.dtt", "[DataTransferFromKelvo]\r\nVersion=2.0\r\n");
  const struct {
    const char* what;
    // The lambdas build their request inside the call, so the three reads of one case, with a
    // fresh reporter, a used one and none, do not share a request.
    std::function<uint32_t(LuTfMessageReporter*)> read;
  } cases[] = {
      {"download file without its head section",
       [&](LuTfMessageReporter* m) {
         LuTfReceiveRequest r = download();
         return luTfReadDtfFile(m, path("upload.dtf").c_str(), &r);
       }},
      {"missing download file",
       [&](LuTfMessageReporter* m) {
         LuTfReceiveRequest r = download();
         return luTfReadDtfFile(m, path("missing.dtf").c_str(), &r);
       }},
      {"upload file without its head section",
       [&](LuTfMessageReporter* m) {
         LuTfSendRequest r = upload();
         return luTfReadDttFile(m, path("download.dtt").c_str(), &r);
       }},
      {"null path", [&](LuTfMessageReporter* m) {
         LuTfSendRequest r = upload();
         return luTfReadDttFile(m, nullptr, &r);
       }},
      {"null request", [&](LuTfMessageReporter* m) { return luTfReadDtfFile(m, path("upload.dtf").c_str(), nullptr); }},
  };
  for (const auto& c : cases) {
    // Without clearing, the second case would find {403, 403} and the comparison with a single id
    // would fail.
    hcy::core().clearErrorHandle(errorHandle);
    {
      LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
      EXPECT_EQ(c.read(&reporter), kLuTfRcBadLineOrValue) << c.what;
      EXPECT_EQ(reporter.LastCode(), kLuTfRcRequestFileRead) << c.what;
      EXPECT_EQ(heldIds(), std::vector<uint32_t>{403}) << c.what;
    }
    // Reported even after an earlier report.
    hcy::core().clearErrorHandle(errorHandle);
    {
      LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
      // An arbitrary code set beforehand must not hold back the 403. Failed writes behave
      // differently: their 400 is left out once the reporter has a code.
      reporter.SetLastCode(7001);
      EXPECT_EQ(c.read(&reporter), kLuTfRcBadLineOrValue) << c.what;
      EXPECT_EQ(heldIds(), std::vector<uint32_t>{403}) << c.what;
    }
    // Without a reporter only the result tells.
    EXPECT_EQ(c.read(nullptr), kLuTfRcBadLineOrValue) << c.what;
  }
}

TEST_F(RequestFileEntry, AnExistingFileIsReplacedOnlyWhenAsked) {
  // Both names get the same download head section, even u.dtt, so the refusal is tied to the file
  // being there and not to what it holds.
  const std::string before = "[DataTransferFromKelvo]\r\nVersion=2.0\r\n";
  for (const char* name : {"d.dtf", "u.dtt"}) {
    writeBytes(name, before);
    const bool isDownload = std::string(name) == "d.dtf";
    // Brings the two writers, which take different request types, under one call, so that the
    // checks below are written once for both files.
    auto write = [&](LuTfMessageReporter* m, uint32_t overwrite) {
      if (isDownload) {
        LuTfReceiveRequest r = changedDownload();
        return luTfWriteDtfFile(m, path(name).c_str(), &r, overwrite);
      }
      LuTfSendRequest r = changedUpload();
      return luTfWriteDttFile(m, path(name).c_str(), &r, overwrite);
    };
    hcy::core().clearErrorHandle(errorHandle);
    {
      LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
      // The caller sees the general result, and only the last code and message 404 tell that the
      // file was there already. A second id, such as the 400 of a failed write, would break the
      // comparison of the held ids.
      EXPECT_EQ(write(&reporter, 0), kLuTfRcBadLineOrValue) << name;
      EXPECT_EQ(reporter.LastCode(), kLuTfRcRequestFileExists) << name;
      EXPECT_EQ(heldIds(), std::vector<uint32_t>{404}) << name;  // 404 only
      // The refusal has to come before the file is opened for writing; a writer that emptied it
      // first and then gave up would lose the user's request.
      EXPECT_EQ(readBytes(name), before) << name;
    }
    hcy::core().clearErrorHandle(errorHandle);
    {
      LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
      EXPECT_EQ(write(&reporter, 1), 0u) << name;
      EXPECT_TRUE(heldIds().empty()) << name;
      EXPECT_NE(readBytes(name), before) << name;
    }
  }
}

TEST_F(RequestFileEntry, AWriteThatFailsIsReportedAs400UnlessReportedBefore) {
  // The parent folders do not exist, so the file cannot be created. The calls pass overwrite 1,
  // which keeps the check for an existing file from being the cause.
  const std::u16string nowhere = path("no/such/folder/r.dtf");
  LuTfReceiveRequest d = changedDownload();
  LuTfSendRequest u = changedUpload();
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    EXPECT_EQ(luTfWriteDtfFile(&reporter, nowhere.c_str(), &d, 1), kLuTfRcBadLineOrValue);
    EXPECT_EQ(reporter.LastCode(), kLuTfRcUnknownRequestFile);
    // The same reporter goes on without a reset. The first failure set its last code, so this one
    // and the two with null arguments return the error but add no message: four failures, one 400.
    EXPECT_EQ(luTfWriteDttFile(&reporter, nowhere.c_str(), &u, 1), kLuTfRcBadLineOrValue);
    EXPECT_EQ(luTfWriteDttFile(&reporter, nullptr, &u, 1), kLuTfRcBadLineOrValue);
    EXPECT_EQ(luTfWriteDtfFile(&reporter, path("r.dtf").c_str(), nullptr, 1), kLuTfRcBadLineOrValue);
    EXPECT_EQ(heldIds(), std::vector<uint32_t>{400});  // the later failures found a code set
  }
  EXPECT_EQ(luTfWriteDtfFile(nullptr, nowhere.c_str(), &d, 1), kLuTfRcBadLineOrValue);
}

// A result of false does not mean that the outputs are untouched. With AutoClose missing, run has
// already become 1 while close keeps its 99, so a caller must look at the result before using
// either value.
TEST_F(RequestFileEntry, AutoRunSwitchesAreReadWithoutReports) {
  const struct {
    const char* what;
    std::string bytes;
    bool download;
    bool expected;
    // The value expected after the call; 99 is the value set beforehand and means that the reader
    // did not write this output.
    uint32_t run;
    uint32_t close;
  } cases[] = {
      {"download, both set", "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[Properties]\r\nAutoRun=1\r\nAutoClose=1\r\n",
       true, true, 1, 1},
      {"download, run only", "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[Properties]\r\nAutoRun=1\r\nAutoClose=0\r\n",
       true, true, 1, 0},
      {"download, close missing", "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[Properties]\r\nAutoRun=1\r\n", true,
       false, 1, 99},
      {"upload, both set", "[DataTransferToKelvo]\r\nVersion=2.0\r\n[Properties]\r\nAutoRun=0\r\nAutoClose=1\r\n",
       false, true, 0, 1},
      {"upload switches in a download file",
       "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[Properties]\r\nAutoRun=1\r\nAutoClose=1\r\n", false, false, 99,
       99},
      {"empty file", "", true, false, 99, 99},
  };
  for (const auto& c : cases) {
    // Both readers get the same neutral name, so only the head section can tell a download file
    // from an upload file. Each round replaces the file of the round before.
    writeBytes("a.req", c.bytes);
    uint32_t run = 99;
    uint32_t close = 99;
    const bool read = c.download ? luTfReadDtfAutoRun(path("a.req").c_str(), &run, &close)
                                 : luTfReadDttAutoRun(path("a.req").c_str(), &run, &close);
    EXPECT_EQ(read, c.expected) << c.what;
    EXPECT_EQ(run, c.run) << c.what;
    EXPECT_EQ(close, c.close) << c.what;
  }
  // The outputs may be null too, at least where the file is missing or the path is null; the
  // answer is then simply false.
  EXPECT_FALSE(luTfReadDtfAutoRun(path("missing.dtf").c_str(), nullptr, nullptr));
  EXPECT_FALSE(luTfReadDttAutoRun(nullptr, nullptr, nullptr));
  EXPECT_TRUE(heldIds().empty());
}

// A file of one kind, the pair that loads it, and a field that shows it was read.
struct LoadCase {
  const char* what;
  const char* name;
  std::string bytes;
  uint32_t direction;
  // Direction and kind are needed together: kinds 3 and 4 occur in both directions, whereas 1 and
  // 6 are loaded only as downloads and 2 and 5 only as uploads.
  uint32_t kind;
  // Not always the spelling in the file: the emulator files hold sysd and sysg, and the request
  // must end up with SYSD and SYSG.
  std::string expectedHostName;
};

// GoogleTest finds this overload through the argument's namespace and prints the short label
// instead of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.what;
}

// The base fixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoadRequestFile : public RequestFileEntry, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadRequestFile, ReadsThroughTheReaderOfDirectionAndKind) {
  const LoadCase& c = GetParam();
  writeBytes(c.name, c.bytes);
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  LuTfReceiveRequest d = download();
  LuTfSendRequest u = upload();
  // The loader takes the common base type, so the object behind the pointer has to be the one that
  // fits the direction.
  LuTfTransferRequest* request = c.direction == kLuTfDirectionDownload ? static_cast<LuTfTransferRequest*>(&d)
                                                                       : static_cast<LuTfTransferRequest*>(&u);
  EXPECT_EQ(luTfLoadRequestFile(path(c.name), c.direction, c.kind, request, &reporter), 0u);
  EXPECT_EQ(u8(request->HostName), c.expectedHostName);
  EXPECT_TRUE(heldIds().empty());

  // What detection says of the file is the pair that loads it.
  uint32_t direction = 0;
  uint32_t kind = 0;
  luTfDetectRequestFile(path(c.name), &direction, &kind, &reporter);
  EXPECT_EQ(direction, c.direction);
  EXPECT_EQ(kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    EveryReader, LoadRequestFile,
    ::testing::Values(
        LoadCase{"line-form download", "r.tto", joined(ttoLines()), kLuTfDirectionDownload, 1, "SYSB"},
        LoadCase{"emulator download", "r.rto", "[RUMBAFIL]\r\nType=RECV\r\nSysName=sysd\r\n", kLuTfDirectionDownload, 3,
                 "SYSD"},
        LoadCase{"older product's download", "r.dt", "[OZRDTApp]\r\nType=R\r\nSysName=SYSE\r\n", kLuTfDirectionDownload,
                 4, "SYSE"},
        LoadCase{"download request file", "r.dtf", "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostName=SYSF\r\n",
                 kLuTfDirectionDownload, 6, "SYSF"},
        LoadCase{"line-form upload", "r.tfr", joined(tfrLines()), kLuTfDirectionUpload, 2, "SYSC"},
        LoadCase{"emulator upload", "r.rto", "[RUMBAFIL]\r\nType=SEND\r\nSysName=sysg\r\n", kLuTfDirectionUpload, 3,
                 "SYSG"},
        LoadCase{"older product's upload", "r.dt", "[OZRDTApp]\r\nType=S\r\nSysName=SYSH\r\n", kLuTfDirectionUpload, 4,
                 "SYSH"},
        LoadCase{"upload request file", "r.dtt", "[DataTransferToKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostName=SYSI\r\n",
                 kLuTfDirectionUpload, 5, "SYSI"}));

// Catches what the loader throws, as its caller must.
std::optional<LuTfError> loadError(const std::u16string& path, uint32_t direction, uint32_t kind,
                                   LuTfTransferRequest* request, LuTfMessageReporter* reporter) {
  // Only LuTfError is turned into a value; any other exception passes through and fails the test.
  // An empty result means that the loader returned normally.
  try {
    luTfLoadRequestFile(path, direction, kind, request, reporter);
  } catch (const LuTfError& e) {
    return e;
  }
  return std::nullopt;
}

// The exception itself carries no message to show: its class is 2 and all its other parts are zero
// or empty. Whatever the user is told must come from the reporter.
void expectNamesNoMessage(const LuTfError& e) {
  EXPECT_EQ(e.MessageClass(), 2u);
  EXPECT_EQ(e.SecondWord(), 0u);
  EXPECT_EQ(e.Code(), 0u);
  EXPECT_EQ(e.MessageId(), 0u);
  EXPECT_TRUE(e.Library().empty());
  EXPECT_TRUE(e.Text1().empty());
  EXPECT_TRUE(e.Text2().empty());
}

TEST_F(RequestFileEntry, APairWithoutAReaderThrowsWithoutReading) {
  // A sound upload request file, so a throw can only be due to the pair. Its SYSI would show up in
  // the request if a reader had run after all.
  writeBytes("r.dtt", "[DataTransferToKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostName=SYSI\r\n");
  const struct {
    uint32_t direction;
    uint32_t kind;
  } pairs[] = {{kLuTfDirectionDownload, 5}, {kLuTfDirectionDownload, 2}, {kLuTfDirectionDownload, 0},
               {kLuTfDirectionDownload, 7}, {kLuTfDirectionUpload, 6},   {kLuTfDirectionUpload, 1},
               {kLuTfDirectionUpload, 0},   {0, 5},                      {3, 5}};
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  for (const auto& p : pairs) {
    LuTfReceiveRequest d = download();
    LuTfSendRequest u = upload();
    LuTfTransferRequest* request = p.direction == kLuTfDirectionDownload ? static_cast<LuTfTransferRequest*>(&d)
                                                                         : static_cast<LuTfTransferRequest*>(&u);
    const std::optional<LuTfError> e = loadError(path("r.dtt"), p.direction, p.kind, request, &reporter);
    ASSERT_TRUE(e.has_value()) << p.direction << " " << p.kind;
    expectNamesNoMessage(*e);
    // Uploads and downloads start with the same host name, so one comparison serves both request
    // types.
    EXPECT_EQ(u8(request->HostName), u8(download().HostName)) << p.direction << " " << p.kind;
  }
  EXPECT_TRUE(heldIds().empty());
  // This pair does have a reader, but a null request still ends in a throw.
  EXPECT_TRUE(loadError(path("r.dtt"), kLuTfDirectionUpload, 5, nullptr, &reporter).has_value());
}

TEST_F(RequestFileEntry, AFailedReadThrowsAfterTheReadersReport) {
  // The first line is that of a line-form download, but the lines that should follow are missing,
  // so the reader of kind 1 starts and then fails.
  writeBytes("bad.tto", "TRTOPC\r\n");
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  LuTfReceiveRequest d = download();
  std::optional<LuTfError> e = loadError(path("missing.dtf"), kLuTfDirectionDownload, 6, &d, &reporter);
  ASSERT_TRUE(e.has_value());
  expectNamesNoMessage(*e);
  EXPECT_EQ(heldIds(), std::vector<uint32_t>{403});
  EXPECT_EQ(reporter.LastCode(), kLuTfRcRequestFileRead);

  // A fresh reporter, so that its last code can only come from this read. The handle is not
  // cleared, which is why the ids then read 403 followed by 400.
  LuTfMessageReporter second(kLuTfModeApi, 0, errorHandle);
  e = loadError(path("bad.tto"), kLuTfDirectionDownload, 1, &d, &second);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(heldIds(), (std::vector<uint32_t>{403, 400}));
  EXPECT_EQ(second.LastCode(), kLuTfRcUnknownRequestFile);

  // A file of the other direction.
  writeBytes("send.rto", "[RUMBAFIL]\r\nType=SEND\r\n");
  // The kind is right and the file is readable, but its Type says SEND while a download is asked
  // for; the loader must not fill a download request from it.
  EXPECT_TRUE(loadError(path("send.rto"), kLuTfDirectionDownload, 3, &d, &second).has_value());
}

}  // namespace
