// What holds for download and upload request files alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hcytfutl/return_codes.h"
#include "hcytfutl/settings.h"
#include "request_file_fixture.hpp"

namespace {

using reqfile::ScopedEnv;

// Runs each test body on both request types. The base class depends on the template parameter, so
// its members are reached through this->; a bare name would not be looked up there.
template <class Request>
class BothRequestFiles : public reqfile::RequestFileIo<Request> {
 protected:
  // Gives a request in the state SetDefaults leaves, which depends on the environment at the time
  // of the call.
  Request reset() {
    Request r;
    r.SetDefaults();
    return r;
  }
};

using RequestTypes = ::testing::Types<LuTfReceiveRequest, LuTfSendRequest>;
// Each TYPED_TEST below is built and run once per type, with TypeParam as the request type. A
// check that holds for one direction only does not belong in this suite.
TYPED_TEST_SUITE(BothRequestFiles, RequestTypes);

// The encryption choice survives a save on a machine whose secure-sockets default is off.
TYPED_TEST(BothRequestFiles, KeepTheEncryptionChoiceWhateverTheMachinesDefault) {
  // Eight round trips through one file name. From the second on the file already exists, so these
  // saves also rely on write replacing it when no flag is passed.
  for (const char* secureDefault : {"0", "1"}) {
    ScopedEnv machine("HCY_HOST_SECURE", secureDefault);
    for (uint32_t choice : {0u, 1u, 2u, 3u}) {
      // Built under the machine default being tried, then given the choice, so a value that falls
      // back to the default on saving or reading would show.
      TypeParam r = this->reset();
      r.properties.UseSSL = choice;
      ASSERT_EQ(this->write("r.req", r), 0u);
      TypeParam back;
      ASSERT_EQ(this->read("r.req", back), 0u);
      EXPECT_EQ(back.properties.UseSSL, choice) << "default " << secureDefault;
    }
  }
}

TYPED_TEST(BothRequestFiles, ReplaceAnExistingFileOnlyWhenAllowed) {
  this->writeBytes("r.req", "old");
  TypeParam r = this->reset();
  {
    // The reporter in API mode collects messages under the error handle. The refused save adds
    // message 404; the permitted save after it adds none, so the list still has one entry.
    LuTfMessageReporter reporter(kLuTfModeApi, 0, this->errorHandle);
    EXPECT_EQ(this->write("r.req", r, 0, &reporter), kLuTfRequestFileNotWritten);
    EXPECT_EQ(reporter.LastCode(), kLuTfRcRequestFileExists);
    EXPECT_EQ(this->heldIds(), std::vector<uint32_t>{404});
    EXPECT_EQ(this->readBytes("r.req"), "old");
    EXPECT_EQ(this->write("r.req", r, 1, &reporter), 0u);
    EXPECT_EQ(this->heldIds(), std::vector<uint32_t>{404});
  }
  {
    LuTfMessageReporter interactive(kLuTfModeInteractive, 0, 0);
    EXPECT_EQ(this->write("r.req", r, 0, &interactive), kLuTfRequestFileNotWritten);
    EXPECT_EQ(interactive.LastCode(), kLuTfRcRequestFileExists);
  }
  // Without a reporter the refusal has to work just the same, only with no message.
  EXPECT_EQ(this->write("r.req", r, 0, nullptr), kLuTfRequestFileNotWritten);
  TypeParam back;
  // The file written by the one permitted save has to be readable after the two later refusals.
  EXPECT_EQ(this->read("r.req", back), 0u);
}

// A failed save must leave the earlier file whole, so the host name read back is still "OLD". The
// status of the failure has to be kept for the caller.
TYPED_TEST(BothRequestFiles, KeepTheErrorAndTheOldFileWhenTheSaveFails) {
  TypeParam old = this->reset();
  old.HostName = u"OLD";
  ASSERT_EQ(this->write("r.req", old), 0u);
  TypeParam r = this->reset();
  r.HostName = u"NEW";
  this->env.files.failWrites = true;
  EXPECT_EQ(this->write("r.req", r), kLuTfRequestFileNotWritten);
  // Switched off again before the file is read back and before the next two saves, which have to
  // fail for reasons of their own: a directory in the file's place and a missing parent folder.
  this->env.files.failWrites = false;
  EXPECT_EQ(this->lastStatus, 112u);
  TypeParam back;
  ASSERT_EQ(this->read("r.req", back), 0u);
  EXPECT_EQ(back.HostName, u"OLD");

  std::filesystem::create_directory(this->dir.native("folder.req"));
  EXPECT_EQ(this->write("folder.req", r), kLuTfRequestFileNotWritten);
  EXPECT_NE(this->lastStatus, 0u);
  EXPECT_EQ(this->write("no/such/folder/r.req", r), kLuTfRequestFileNotWritten);
  EXPECT_NE(this->lastStatus, 0u);
}

TYPED_TEST(BothRequestFiles, NeitherReadNorWriteWithoutAFileName) {
  using File = reqfile::RequestFile<TypeParam>;
  TypeParam r = this->reset();
  LuTfMessageReporter reporter(kLuTfModeApi, 0, this->errorHandle);
  LuTfIniFile unnamed;
  // Fails even though replacing is allowed, and silently: the last code stays 0 and no message is
  // held.
  EXPECT_EQ(File::write(&unnamed, &reporter, &r, 1), kLuTfRequestFileNotWritten);
  EXPECT_EQ(reporter.LastCode(), 0u);
  EXPECT_TRUE(this->heldIds().empty());
  EXPECT_EQ(File::read(&unnamed, &r), kLuTfRequestFileNotRead);
  EXPECT_FALSE(File::version(&unnamed));
  // An empty name gives the path of the test directory itself, which exists but cannot be read as
  // a request.
  LuTfIniFile folder(this->path("").c_str());
  EXPECT_EQ(File::read(&folder, &r), kLuTfRequestFileNotRead);
}

// Reading a request also records the pool for its host, under the name without the blanks at the
// end. The second file uses another host name, so the first record cannot answer for it. An empty
// pool is looked up as "*SYSBAS" while the property itself stays empty.
TYPED_TEST(BothRequestFiles, RecordTheStoragePoolOfTheSystemWhenRead) {
  TypeParam r;
  ASSERT_EQ(this->readText("[HostInfo]\r\nHostName=POOLSYS  \r\nDatabase=IASP7\r\n", r), 0u);
  EXPECT_EQ(r.HostName, u"POOLSYS");
  std::u16string group;
  EXPECT_EQ(luTfGetAspGroup(group, u"POOLSYS"), u"IASP7");
  ASSERT_EQ(this->readText("[HostInfo]\r\nHostName=POOLSYS2\r\nDatabase=\r\n", r), 0u);
  EXPECT_EQ(luTfGetAspGroup(group, u"POOLSYS2"), u"*SYSBAS");
  EXPECT_EQ(r.properties.Database, u"");
}

TYPED_TEST(BothRequestFiles, TheVersionCheckKeepsTheVersionFound) {
  using File = reqfile::RequestFile<TypeParam>;
  const std::string head = std::string("[") + File::kHead + "]\r\n";
  // A key with an empty value counts as found and gives an empty version. A missing key gives a
  // single blank, and so do "version" in lower case and the heading of the other direction.
  const struct {
    std::string bytes;
    bool found;
    const char16_t* version;
  } cases[] = {
      {head + "Version=1.1\r\n", true, u"1.1"},
      {head + "Version=\r\n", true, u""},
      {head + "Other=1\r\n", false, u" "},
      {head + "version=2.0\r\n", false, u" "},
      {std::string("[") + File::kOtherHead + "]\r\nVersion=2.0\r\n", false, u" "},
  };
  for (const auto& c : cases) {
    this->writeBytes("r.req", c.bytes);
    LuTfIniFile store(this->path("r.req").c_str());
    EXPECT_EQ(File::version(&store), c.found) << c.bytes;
    EXPECT_EQ(store.version, c.version) << c.bytes;
  }
}

struct AutoRunCase {
  const char* what;
  std::string properties;  // lines of the section; no section when empty
  bool otherKind;          // the file is a request file of the other direction
  uint32_t result;
  uint32_t autoRun;    // 9: left as it was
  uint32_t autoClose;  // 9: left as it was
};

// AutoRun is read first, and reading stops at the first switch that is missing or empty. With
// AutoClose missing, autoRun is already set to 1 when the result 4 comes back; with AutoRun empty,
// both stay 9 although AutoClose is there. The value 10 counts as on, 2 as off.
const AutoRunCase kAutoRunCases[] = {
    {"both on", "AutoRun=1\r\nAutoClose=1\r\n", false, 0, 1, 1},
    {"run only", "AutoRun=10\r\nAutoClose=0\r\n", false, 0, 1, 0},
    {"other values are off", "AutoRun=x\r\nAutoClose=2\r\n", false, 0, 0, 0},
    {"close missing", "AutoRun=1\r\n", false, 4, 1, 9},
    {"run empty", "AutoRun=\r\nAutoClose=1\r\n", false, 4, 9, 9},
    {"no section", "", false, 4, 9, 9},
    {"a file of the other direction", "AutoRun=1\r\nAutoClose=1\r\n", true, 4, 9, 9},
};

TYPED_TEST(BothRequestFiles, ReadTheAutoRunSwitches) {
  using File = reqfile::RequestFile<TypeParam>;
  for (const AutoRunCase& c : kAutoRunCases) {
    this->writeBytes("r.req", std::string("[") + (c.otherKind ? File::kOtherHead : File::kHead) +
                                  "]\r\nVersion=2.0\r\n" +
                                  (c.properties.empty() ? std::string() : "[Properties]\r\n" + c.properties));
    LuTfIniFile store(this->path("r.req").c_str());
    // Set afresh for each row; 9 is no possible result, so it shows a switch that was not written.
    uint32_t autoRun = 9, autoClose = 9;
    EXPECT_EQ(File::autoRun(&store, &autoRun, &autoClose), c.result) << c.what;
    EXPECT_EQ(autoRun, c.autoRun) << c.what;
    EXPECT_EQ(autoClose, c.autoClose) << c.what;
  }
  LuTfIniFile missing(this->path("none.req").c_str());
  uint32_t autoRun = 9, autoClose = 9;
  EXPECT_EQ(File::autoRun(&missing, &autoRun, &autoClose), 4u);
}

// A text of several lines is written on one, so that the rest of the value cannot become a line and a
// key of its own.
TYPED_TEST(BothRequestFiles, WriteATextOfSeveralLinesOnOne) {
  TypeParam r = this->reset();
  // A run of line breaks becomes one blank, so both the "\r\n" and the "\n\n" are read back as a
  // single space.
  r.HostName = u"SYS\r\nUseCompression=0\n\nX";
  // The opposite of the value hidden in the host name. If that text became a line of its own, the
  // switch could come back as 0.
  r.properties.UseCompression = 1;
  ASSERT_EQ(this->write("r.req", r), 0u);
  TypeParam back;
  ASSERT_EQ(this->read("r.req", back), 0u);
  EXPECT_EQ(back.HostName, u"SYS UseCompression=0 X");
  EXPECT_EQ(back.properties.UseCompression, 1);
}

}  // namespace
