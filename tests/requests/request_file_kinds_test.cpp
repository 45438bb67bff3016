// Kind detection of request files: small files of every kind, of none, empty and damaged, written into
// a temporary folder and detected as a caller would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/request_files.h"
#include "platform/win32_error.hpp"
#include "requests/request_file_kinds.hpp"
#include "services/os/files.hpp"
#include "tests/requests/fakes.hpp"
#include "tests/requests/older_request_fixture.hpp"

namespace {

// Smallest contents recognised as these two kinds: the head section with a Version line inside it.
// Both parts are needed; the NoKind cases drop Version or put it under another section and expect
// kind 0.
const std::string kDtf = "[DataTransferFromKelvo]\r\nVersion=2.0\r\n";
const std::string kDtt = "[DataTransferToKelvo]\r\nVersion=2.0\r\n";
// The emulator files carry their direction in Type. Both send and Recv are recognised as spelled
// here, while BOTH gives kind 0.
const std::string kRtoSend = "[RUMBAFIL]\r\nType=send\r\n";
const std::string kRtoRecv = "[RUMBAFIL]\r\nType=Recv\r\n";
// Here Type must be exactly one capital letter: s and SR are expected to give no kind.
const std::string kDtSend = "[OZRDTApp]\r\nType=S\r\n";
const std::string kDtRecv = "[OZRDTApp]\r\nType=R\r\n";

// The paths are passed as bare text and none is written to disk, so the answer has to come from
// the name alone.
TEST(RequestFileKindGuess, FollowsTheExtensionOfTheFileName) {
  const struct {
    // The last point counts (r.tar.tto), and both separators end a folder name, so the point in
    // dir.dtf/r belongs to the folder and r has no extension.
    const char16_t* path;
    LuTfRequestFileKind expected;
  } cases[] = {
      {u"a.tto", kLuTfRequestFileTto},
      {u"A.TFR", kLuTfRequestFileTfr},
      {u"x\\y.rto", kLuTfRequestFileEmulator},
      {u"/d/r.Dt", kLuTfRequestFileProfile},
      {u"r.dTt", kLuTfRequestFileDtt},
      {u"r.DTF", kLuTfRequestFileDtf},
      {u"C:r.dtf", kLuTfRequestFileDtf},
      {u"r.tar.tto", kLuTfRequestFileTto},
      {u".dtf", kLuTfRequestFileDtf},
      {u"r.dtfx", kLuTfRequestFileUnknown},  // the point and four letters: too long
      {u"r.d", kLuTfRequestFileUnknown},
      {u"r.", kLuTfRequestFileUnknown},
      {u"r", kLuTfRequestFileUnknown},
      {u"dir.dtf/r", kLuTfRequestFileUnknown},
      {u"dir.dtf\\r", kLuTfRequestFileUnknown},
      {u"", kLuTfRequestFileUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hcy::guessRequestFileKind(c.path), c.expected) << hcy::toUtf8(c.path);
}

// One file and what detection makes of it.
struct KindCase {
  const char* what;
  const char* name;
  std::string bytes;
  uint8_t kind;
  // 1 for upload, 0 for download. It is expected even with kind 0, where it follows the extension.
  uint8_t upload;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.what;
}

// OlderRequestTest is already a GoogleTest fixture, so the parameter comes from
// WithParamInterface; TestWithParam would add ::testing::Test as a second base.
class RequestFileKinds : public oldreq::OlderRequestTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RequestFileKinds, AreDetectedFromNameAndContent) {
  const KindCase& c = GetParam();
  writeBytes(c.name, c.bytes);
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  // 99 is no valid answer, so an output that the call leaves unwritten fails the comparisons
  // below.
  uint8_t kind = 99;
  uint8_t upload = 99;
  // The result is 0 for the NoKind cases too: an unrecognised content is an answer, not an error.
  EXPECT_EQ(luTfGetRequestFileKind(&reporter, path(c.name).c_str(), &kind, &upload), 0u);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(upload, c.upload);
  EXPECT_TRUE(heldIds().empty());  // a readable file is never reported

  // The second export must agree with the first on the same file; it gives 32-bit values and names
  // the direction by a constant instead of 1 or 0.
  uint32_t direction = 99;
  uint32_t kind32 = 99;
  luTfDetectRequestFile(path(c.name), &direction, &kind32, &reporter);
  EXPECT_EQ(kind32, c.kind);
  EXPECT_EQ(direction, c.upload == 1 ? kLuTfDirectionUpload : kLuTfDirectionDownload);
}

using oldreq::joined;
using oldreq::tfrLines;
using oldreq::ttoLines;

// A file that passes two tests: the extension decides which comes first.
const std::string kDtfAndRto = kDtf + kRtoSend;
const std::string kDtfAndDt = kDtf + kDtSend;
// The line form is recognised by the whole first line, so its marker has to stand before the
// section text.
const std::string kTtoAndDtf = "TRTOPC\r\n" + kDtf;

// The last two values are kind and upload. Content decides over the name: kDtf in r.dtt gives 6
// and 0, a download. The extension matters when two tests would pass: kDtfAndRto is 3 as r.rto,
// but 6 as r.rtox, whose extension names no kind.
INSTANTIATE_TEST_SUITE_P(
    Detection, RequestFileKinds,
    ::testing::Values(
        KindCase{"download line form", "r.tto", joined(ttoLines()), 1, 0},
        KindCase{"upload line form", "r.tfr", joined(tfrLines()), 2, 1},
        KindCase{"first line alone, without line end", "r.tto", "TRTOPC", 1, 0},
        KindCase{"upload line under a download name", "r.TTO", "TRFRPC\r\n", 2, 1},
        KindCase{"upload line under another name", "r.txt", "TRFRPC\r\n", 2, 1},
        KindCase{"emulator upload", "r.rto", kRtoSend, 3, 1},
        KindCase{"emulator download", "r.RTO", kRtoRecv, 3, 0},
        KindCase{"emulator file without extension", "transfer", kRtoSend, 3, 1},
        // The profile tests take the path as it is: no code page can lose a character of it.
        KindCase{"emulator file named outside the ANSI page", "\xCE\xA9\xE2\x88\x91.rto", kRtoSend, 3, 1},
        KindCase{"older product's file named outside the ANSI page", "\xCE\xA9.dt", kDtRecv, 4, 0},
        KindCase{"older product upload", "r.dt", kDtSend, 4, 1},
        KindCase{"older product download", "r.dt", kDtRecv, 4, 0},
        KindCase{"upload request file", "r.dtt", kDtt, 5, 1},
        KindCase{"download request file", "r.dtf", kDtf, 6, 0},
        KindCase{"upload request file in UTF-16", "r.dtt", reqfile::utf16le(u"[DataTransferToKelvo]\r\nVersion=2.0\r\n"), 5, 1},
        KindCase{"upload content under a download name", "r.DTF", kDtt, 5, 1},
        KindCase{"download content under an upload name", "r.dtt", kDtf, 6, 0},
        KindCase{"download content under another name", "r.xyz", kDtf, 6, 0},
        KindCase{"two kinds: the emulator name tests it first", "r.rto", kDtfAndRto, 3, 1},
        KindCase{"two kinds: an extension too long tests in order", "r.rtox", kDtfAndRto, 6, 0},
        KindCase{"two kinds: no extension tests in order", "r", kDtfAndRto, 6, 0},
        KindCase{"two kinds: the older product's name tests it first", "r.dt", kDtfAndDt, 4, 1},
        KindCase{"two kinds: the line form comes first in order", "r.ini", kTtoAndDtf, 1, 0},
        KindCase{"two kinds: the download name tests it first", "r.dtf", kTtoAndDtf, 6, 0}));

// Upload follows the extension here because the content gives no direction: 1 for r.tfr and r.dtt,
// 0 for the rest. The binary case passes its length of 8, since its first byte is NUL and would
// otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    NoKind, RequestFileKinds,
    ::testing::Values(
        KindCase{"empty, download name", "r.dtf", "", 0, 0},
        KindCase{"empty, upload name", "r.tfr", "", 0, 1},
        KindCase{"empty, upload request name", "r.dtt", "", 0, 1},
        KindCase{"empty, no extension", "r", "", 0, 0},
        KindCase{"first line with a trailing blank", "r.tto", "TRTOPC \r\n", 0, 0},
        KindCase{"first line in lower case", "r.tfr", "trfrpc\r\n", 0, 1},
        KindCase{"first line after an end-of-data mark", "r.tto", "\x1ATRTOPC\r\n", 0, 0},
        KindCase{"head section without Version", "r.dtf", "[DataTransferFromKelvo]\r\nHostName=SYSA\r\n", 0, 0},
        KindCase{"Version in another section", "r.dtt", "[HostInfo]\r\nVersion=2.0\r\n", 0, 1},
        KindCase{"emulator file of no direction", "r.rto", "[RUMBAFIL]\r\nType=BOTH\r\n", 0, 0},
        KindCase{"older product's type in lower case", "r.dt", "[OZRDTApp]\r\nType=s\r\n", 0, 0},
        KindCase{"older product's type of two letters", "r.dt", "[OZRDTApp]\r\nType=SR\r\n", 0, 0},
        KindCase{"a text file", "r.txt", "Dear reader,\r\nthis is no request.\r\n", 0, 0},
        KindCase{"binary bytes", "r.dtf", std::string("\x00\x01\xFF\xFE\x1A\r\n\x80", 8), 0, 0}));

class RequestFileKindFailures : public oldreq::OlderRequestTest {};

TEST_F(RequestFileKindFailures, AMissingFileIsReportedOnceAndGivesTheOpenError) {
  const struct {
    const char* name;
    uint8_t upload;
    uint32_t direction;
  } cases[] = {{"missing.tfr", 1, kLuTfDirectionUpload},
               {"missing.dtf", 0, kLuTfDirectionDownload},
               {"missing.dtt", 1, kLuTfDirectionUpload},
               {"missing", 0, kLuTfDirectionDownload},
               {"missing.rto", 0, kLuTfDirectionDownload}};
  // The held messages belong to the fixture's error handle, not to the reporter made anew for each
  // case, so the count runs on through the loop: two per case, ten after the five cases.
  size_t held = 0;
  for (const auto& c : cases) {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    uint8_t kind = 99;
    uint8_t upload = 99;
    EXPECT_EQ(luTfGetRequestFileKind(&reporter, path(c.name).c_str(), &kind, &upload), hcy::kErrorFileNotFound)
        << c.name;
    EXPECT_EQ(kind, 0) << c.name;
    EXPECT_EQ(upload, c.upload) << c.name;
    EXPECT_EQ(heldIds().size(), ++held) << c.name;

    uint32_t direction = 99;
    uint32_t kind32 = 99;
    // This call tries the file again and adds a message of its own, even through a reporter that
    // has already reported once.
    luTfDetectRequestFile(path(c.name), &direction, &kind32, &reporter);
    EXPECT_EQ(direction, c.direction) << c.name;
    EXPECT_EQ(kind32, 0u) << c.name;
    EXPECT_EQ(heldIds().size(), ++held) << c.name;
  }
}

// The file holds a valid first line, so kind 0 and the error code come from the failing read. The
// .dat name gives no direction, hence upload 0.
TEST_F(RequestFileKindFailures, AFailedReadOfTheFirstLineGivesItsError) {
  writeBytes("r.dat", "TRTOPC\r\n");
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  reqtest::FailingReads files(0);  // the first line comes in one read
  hcy::ScopedService<hcy::Files> scoped(files);
  uint8_t kind = 99;
  uint8_t upload = 99;
  EXPECT_EQ(luTfGetRequestFileKind(&reporter, path("r.dat").c_str(), &kind, &upload), hcy::kErrorNotReady);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(upload, 0);
}

TEST_F(RequestFileKindFailures, ANullPathOrNullOutputsAreHarmless) {
  uint8_t kind = 99;
  uint8_t upload = 99;
  // A null path counts as success, but both outputs must still be cleared.
  EXPECT_EQ(luTfGetRequestFileKind(nullptr, nullptr, &kind, &upload), 0u);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(upload, 0);
  writeBytes("r.dtt", kDtt);
  EXPECT_EQ(luTfGetRequestFileKind(nullptr, path("r.dtt").c_str(), nullptr, nullptr), 0u);
  luTfDetectRequestFile(path("r.dtt"), nullptr, nullptr, nullptr);
  // Without a reporter the open failure is only traced.
  EXPECT_EQ(luTfGetRequestFileKind(nullptr, path("missing.tto").c_str(), &kind, &upload), hcy::kErrorFileNotFound);
  EXPECT_TRUE(heldIds().empty());
}

}  // namespace
