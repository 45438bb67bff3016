/*
 * Tests the upload request file made of named sections and key=value lines, in both directions.
 * fileFields flattens a request into pairs of name and text, so that a written request, one read
 * back and a table of expected values can be compared in the same way. Several tests start from
 * fillAwayFromDefaults, because a field that already has its default could not show whether it was
 * read or written. The other tests fix the defaults, the value ranges, the encodings and the files
 * that are refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "hcytfutl/return_codes.h"
#include "hcytfutl/settings.h"
#include "request_file_fixture.hpp"

namespace {

using reqfile::expectSameFields;
using reqfile::Field;
using reqfile::fieldValue;
using reqfile::n;
using reqfile::ScopedEnv;

// Every field an upload request file holds, in the order of its sections.
std::vector<Field> fileFields(const LuTfSendRequest& r) {
  const LuTfRequestProperties& p = r.properties;
  // A field that is not in this list is not compared by the tests that use it, so a new key of the
  // file has to be added here too. The names are also what the range cases look up, so they must
  // match the keys.
  std::vector<Field> f = {
      {"Version", r.Version},
      {"HostName", r.HostName},
      {"HostFile", r.HostFile},
      {"FRFFile", r.FRFFile},
      {"CrtOpt", n(r.CrtOpt)},
      {"HostFileType", n(r.HostFileType)},
      {"ObjAuth", n(r.ObjAuth)},
      {"RecLen", n(r.RecLen)},
      {"FileText", r.FileText},
      {"MbrText", r.MbrText},
      {"Database", p.Database},
      {"PCFile", r.PCFile},
      {"UseFDF", n(r.UseFDF)},
      {"PCFileType", n(r.PCFileType)},
      {"FDFFile", r.FDFFile},
      {"ConvType", n(r.ConvType)},
      {"OtherCCSID", n(r.OtherCCSID)},
      {"SendExtraSheets", n(r.SendExtraSheets)},
      {"ConvertTabs", n(p.ConvertTabs)},
      {"ConvertExcelDateTime", n(p.ConvertExcelDateTime)},
      {"AllowNumericsInChar", n(p.AllowNumericsInChar)},
  };
  // These fields come last, and the table of reader defaults further down lists its entries in the
  // same order.
  reqfile::appendSharedPropertyFields(f, p);
  return f;
}

// A request whose every file field is away from both its reset value and its reader default.
void fillAwayFromDefaults(LuTfSendRequest& r) {
  r.Version = u"2.0";
  r.HostName = u"SYSB";
  r.HostFile = u"MYLIB/ORDERS(\"m1\")";
  r.FRFFile = u"MYLIB/REF";
  r.CrtOpt = 3;
  r.HostFileType = 0;
  r.ObjAuth = 3;
  // The highest record length the reader keeps; 32767 would come back as 92.
  r.RecLen = 32766;
  r.FileText = u"Orders of the week, 'copied'";
  r.MbrText = u"Member \u00E9";
  r.properties.Database = u"POOL2";
  r.PCFile = u"/data/orders.csv";
  // Zero is the telling value here, since the reader gives 1 when the key is absent. The same
  // holds for HostFileType and Notify.
  r.UseFDF = 0;
  r.PCFileType = 23;
  r.FDFFile = u"/data/orders.fdf";
  r.ConvType = 4;
  // Must not be 0, because the writer leaves the key out when there is no CCSID.
  r.OtherCCSID = 850;
  r.SendExtraSheets = 5;
  LuTfRequestProperties& p = r.properties;
  p.Check4Untrans = 1;
  p.Convert65535 = 1;
  p.ConvertTabs = 1;
  p.Notify = 0;
  p.DisSysName = 1;
  p.DispLongSchemaName = 0;
  p.AutoRun = 1;
  p.AutoClose = 1;
  p.ShowWarnings = 31;
  p.UseSSL = 0;
  // Option 3 is needed for the round trip: with another option, such as 4, the writer leaves out
  // UserID and LOADER would be lost.
  p.UserOption = 3;
  p.UserID = u"LOADER";
  p.UseCompression = 0;
  p.ConvertExcelDateTime = 1;
  p.AllowNumericsInChar = 1;
  // One entry of each placement: kEnd is written with the letter E and kFront with B. Positions 0
  // and 1 become the keys Lib1 and Lib2.
  p.libraryList = {LuTfLibraryEntry(0, u"LIBA", LuTfLibraryEntry::kEnd),
                   LuTfLibraryEntry(1, u"LIBB", LuTfLibraryEntry::kFront)};
}

using UploadRequestFile = reqfile::RequestFileIo<LuTfSendRequest>;

class UploadRoundTrip : public UploadRequestFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(UploadRoundTrip, ReadsBackEveryFieldItWrote) {
  LuTfSendRequest written;
  fillAwayFromDefaults(written);
  written.Version = hcy::fromUtf8(GetParam());
  ASSERT_EQ(write("r.dtt", written), 0u);
  // A search from the back that starts at 0 can match only at the very beginning. FF FE is the
  // UTF-16LE byte order mark, expected for version 2.0 and not for 1.1.
  EXPECT_EQ(readBytes("r.dtt").rfind("\xFF\xFE", 0) == 0, written.Version == u"2.0");
  LuTfSendRequest read;
  // The local variable read hides the fixture's method of that name, so the call needs this.
  ASSERT_EQ(this->read("r.dtt", read), 0u);
  expectSameFields(fileFields(read), fileFields(written));
}

INSTANTIATE_TEST_SUITE_P(Versions, UploadRoundTrip, ::testing::Values("2.0", "1.1"));

TEST_F(UploadRequestFile, WritesTheKeysOfEverySectionInOrder) {
  LuTfSendRequest r;
  fillAwayFromDefaults(r);
  // Small letters make the writer's upper-casing visible; the quoted member name m1 must stay as
  // it is.
  r.HostFile = u"mylib/orders(\"m1\")";
  // Uses its own store instead of the fixture's write, so that the stored lines can be listed
  // afterwards.
  LuTfIniFile store(path("r.dtt").c_str());
  ASSERT_EQ(luTfWriteUploadRequest(&store, nullptr, &r, 1), 0u);
  // Within a section the keys stand in byte order, so FRFFile comes before FileText. The lines are
  // compared as UTF-8, where the last letter of the member text is the two bytes C3 A9.
  const std::vector<std::string> expected = {
      "[DataTransferToKelvo]", "Version=2.0",
      "[HostInfo]", "CrtOpt=3", "Database=POOL2", "FRFFile=MYLIB/REF", "FileText=Orders of the week, 'copied'",
      "HostFile=MYLIB/ORDERS(\"m1\")", "HostFileType=0", "HostName=SYSB", "MbrText=Member \xC3\xA9", "ObjAuth=3",
      "RecLen=32766",
      "[ClientInfo]", "ConvType=4", "FDFFile=/data/orders.fdf", "OtherCCSID=850", "PCFile=/data/orders.csv",
      "PCFileType=23", "SendExtraSheets=5", "UseFDF=0",
      "[Properties]", "AllowNumericsInChar=1", "AutoClose=1", "AutoRun=1", "Check4Untrans=1", "Convert65535=1",
      "ConvertExcelDateTime=1", "ConvertTabs=1", "DisSysName=1", "DispLongSchemaName=0", "Notify=0",
      "ShowWarnings=31", "UseCompression=0", "UseSSL=0", "UserID=LOADER", "UserOption=3",
      "[LibraryList]", "Lib1=E LIBA", "Lib2=B LIBB",
  };
  EXPECT_EQ(reqfile::storeLines(store), expected);
  // The host file is upper-cased in the request too.
  EXPECT_EQ(r.HostFile, u"MYLIB/ORDERS(\"m1\")");
}

TEST_F(UploadRequestFile, ReadsEveryKeyOfAHandWrittenFile) {
  // Reading evens out what was typed by hand: the blank after SYSB goes, and mylib/orders and liba
  // come back in capitals while the quoted m1 stays small. The body has no version, so readText
  // has to supply it.
  const std::string body =
      "[HostInfo]\r\nHostName=SYSB \r\nHostFile=mylib/orders(\"m1\")\r\nFRFFile=MYLIB/REF\r\nCrtOpt=3\r\n"
      "HostFileType=0\r\nObjAuth=3\r\nRecLen=32766\r\nFileText=Orders of the week, 'copied'\r\n"
      "MbrText=Member \xE9\r\nDatabase=POOL2\r\n"
      "[ClientInfo]\r\nPCFile=/data/orders.csv\r\nUseFDF=0\r\nPCFileType=23\r\nFDFFile=/data/orders.fdf\r\n"
      "ConvType=4\r\nOtherCCSID=850\r\nSendExtraSheets=5\r\n"
      "[Properties]\r\nCheck4Untrans=1\r\nConvert65535=1\r\nConvertTabs=1\r\nNotify=0\r\nDisSysName=1\r\n"
      "DispLongSchemaName=0\r\nAutoRun=1\r\nAutoClose=1\r\nShowWarnings=31\r\nUseSSL=0\r\nUserOption=3\r\n"
      "UserID=LOADER\r\nUseCompression=0\r\nConvertExcelDateTime=1\r\nAllowNumericsInChar=1\r\n"
      "[LibraryList]\r\nLib1=E liba\r\nLib2=B LIBB\r\n";
  LuTfSendRequest read;
  ASSERT_EQ(readText(body, read), 0u);
  LuTfSendRequest expected;
  fillAwayFromDefaults(expected);
  expectSameFields(fileFields(read), fileFields(expected));
}

TEST_F(UploadRequestFile, AFileOfAnEmptyVersionGivesTheReaderDefaults) {
  LuTfSendRequest r;
  fillAwayFromDefaults(r);
  // The third argument is the version. An empty one is accepted, unlike a file without the Version
  // key, which the last test expects to be refused. The request was filled beforehand, so every
  // default in the table must have been set by the reader.
  ASSERT_EQ(readText("", r, ""), 0u);
  const std::vector<Field> expected = {
      {"Version", u""},        {"HostName", u""},     {"HostFile", u""},        {"FRFFile", u""},
      {"CrtOpt", u"2"},        {"HostFileType", u"1"}, {"ObjAuth", u"0"},       {"RecLen", u"92"},
      {"FileText", u""},       {"MbrText", u""},      {"Database", u"*SYSBAS"}, {"PCFile", u""},
      {"UseFDF", u"1"},        {"PCFileType", u"1"},  {"FDFFile", u""},         {"ConvType", u"0"},
      {"OtherCCSID", u"0"},    {"SendExtraSheets", u"0"}, {"ConvertTabs", u"0"}, {"ConvertExcelDateTime", u"0"},
      {"AllowNumericsInChar", u"0"}, {"Check4Untrans", u"0"}, {"Convert65535", u"0"}, {"Notify", u"1"},
      {"DisSysName", u"0"},    {"DispLongSchemaName", u"1"}, {"AutoRun", u"0"}, {"AutoClose", u"0"},
      {"ShowWarnings", u"0"},  {"UseSSL", u"3"},     {"UserOption", u"0"},     {"UserID", u""},
      {"UseCompression", u"1"}, {"library entries", u"0"},
  };
  expectSameFields(fileFields(r), expected);
}

TEST_F(UploadRequestFile, TheReaderDefaultsFollowTheSettings) {
  // These defaults come from outside the file: ForceTranslation turns on Convert65535, TabsAreTabs
  // turns on ConvertTabs, and the environment variable below changes UseSSL from 3 to 2.
  env.ini("[Halcyra Data Transfer]\r\nForceTranslation=1\r\nTabsAreTabs=1\r\n");
  ScopedEnv machine("HCY_HOST_SECURE", "1");
  LuTfSendRequest r;
  ASSERT_EQ(readText("", r), 0u);
  EXPECT_EQ(r.properties.Convert65535, 1);
  EXPECT_EQ(r.properties.ConvertTabs, 1);
  EXPECT_EQ(r.properties.UseSSL, 2u);
}

TEST_F(UploadRequestFile, LeavesEveryFieldTheFileDoesNotName) {
  LuTfSendRequest r;
  r.transferKind = 8;
  r.secondLine = u"second";
  r.applicationKind = 3;
  r.engineFlags[1] = 1;
  r.decimalSeparator = u",";
  r.sourceFileSwitch = 2;
  LuTfRequestProperties& p = r.properties;
  p.UseAlias = 0;
  p.SQLStmt = 1;
  p.StoreDecFAsChar = 0;
  p.skipPolicyQuery = 1;
  p.firstByte = 4;
  // Each key has the opposite of the value set above, for example UseAlias=1 against 0, so a
  // reader that took one of them would change the field and fail the test.
  ASSERT_EQ(readText("[Properties]\r\nUseAlias=1\r\nSQLStmt=0\r\nStoreDecFAsChar=1\r\n", r), 0u);
  EXPECT_EQ(r.transferKind, 8u);
  EXPECT_EQ(r.secondLine, u"second");
  EXPECT_EQ(r.applicationKind, 3u);
  EXPECT_EQ(r.engineFlags[1], 1);
  EXPECT_EQ(std::u16string(r.decimalSeparator), u",");
  EXPECT_EQ(r.sourceFileSwitch, 2u);
  // Download keys are not part of this file.
  EXPECT_EQ(p.UseAlias, 0);
  EXPECT_EQ(p.SQLStmt, 1);
  EXPECT_EQ(p.StoreDecFAsChar, 0);
  EXPECT_EQ(p.skipPolicyQuery, 1);
  EXPECT_EQ(p.firstByte, 4);
}

struct RangeCase {
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.key << "=" << c.value;
}

class UploadRanges : public UploadRequestFile, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(UploadRanges, ReplacesAValueOutOfRangeWithoutANote) {
  const RangeCase& c = GetParam();
  LuTfSendRequest r;
  ASSERT_EQ(readText(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n", r), 0u);
  EXPECT_EQ(hcy::toUtf8(fieldValue(fileFields(r), c.key)), c.expected);
  // The bad value is replaced silently: the read returns 0 and no key is reported.
  EXPECT_EQ(badKey, "");
}

// The replacement for a bad value can differ from the default for an absent key: UseSSL=-1 gives 2
// where an absent key gives 3, and ShowWarnings=1 gives 31 where an absent key gives 0. RecLen is
// kept from 13 to 32766. Text after the digits is ignored, so 0x gives 0, and an OtherCCSID of
// 65537 comes out as 65537 - 65536 = 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, UploadRanges,
    ::testing::Values(RangeCase{"HostInfo", "RecLen", "12", "92"}, RangeCase{"HostInfo", "RecLen", "13", "13"},
                      RangeCase{"HostInfo", "RecLen", "32766", "32766"},
                      RangeCase{"HostInfo", "RecLen", "32767", "92"}, RangeCase{"HostInfo", "CrtOpt", "4", "2"},
                      RangeCase{"HostInfo", "CrtOpt", "0", "0"}, RangeCase{"HostInfo", "HostFileType", "2", "1"},
                      RangeCase{"HostInfo", "ObjAuth", "-1", "0"}, RangeCase{"HostInfo", "ObjAuth", "3", "3"},
                      RangeCase{"ClientInfo", "PCFileType", "18", "1"},
                      RangeCase{"ClientInfo", "PCFileType", "-5", "1"},
                      RangeCase{"ClientInfo", "PCFileType", "30", "30"},
                      RangeCase{"ClientInfo", "UseFDF", "0x", "0"}, RangeCase{"ClientInfo", "UseFDF", "2", "1"},
                      RangeCase{"ClientInfo", "OtherCCSID", "65537", "1"},
                      RangeCase{"Properties", "UserOption", "5", "0"},
                      RangeCase{"Properties", "UserOption", "4", "4"},
                      RangeCase{"Properties", "UseSSL", "-1", "2"},
                      RangeCase{"Properties", "ShowWarnings", "1", "31"},
                      RangeCase{"Properties", "ShowWarnings", "21", "21"},
                      RangeCase{"Properties", "Notify", "0", "0"}));

using WrittenValueCase = reqfile::WrittenValueCase<LuTfSendRequest>;

class UploadWrittenValues : public reqfile::WrittenValues<LuTfSendRequest> {};

TEST_P(UploadWrittenValues, WritesTheValue) {
  expectWrittenValue();
}

// A null expected value means that the key must not be in the file at all. A UseFDF of 2 is
// written as 0, although the reader turns a 2 in the file into 1. A newly reset request writes
// SendExtraSheets=63, while a file without that key is read as 0. In a text each run of line
// breaks becomes one blank, because a value has to fit on its key's line.
INSTANTIATE_TEST_SUITE_P(
    Values, UploadWrittenValues,
    ::testing::Values(
        WrittenValueCase{"a flag of 2 is written as 0", [](LuTfSendRequest& r) { r.properties.Notify = 2; },
                         u"Properties", u"Notify", u"0"},
        WrittenValueCase{"UseFDF of 2 is written as 0", [](LuTfSendRequest& r) { r.UseFDF = 2; }, u"ClientInfo",
                         u"UseFDF", u"0"},
        WrittenValueCase{"AllowNumericsInChar of 2 is written as 0",
                         [](LuTfSendRequest& r) { r.properties.AllowNumericsInChar = 2; }, u"Properties",
                         u"AllowNumericsInChar", u"0"},
        WrittenValueCase{"the reset's SendExtraSheets", [](LuTfSendRequest&) {}, u"ClientInfo", u"SendExtraSheets",
                         u"63"},
        WrittenValueCase{"no CCSID without one", [](LuTfSendRequest&) {}, u"ClientInfo", u"OtherCCSID", nullptr},
        WrittenValueCase{"no user ID without user option 3",
                         [](LuTfSendRequest& r) { r.properties.UserOption = 4, r.properties.UserID = u"U"; },
                         u"Properties", u"UserID", nullptr},
        WrittenValueCase{"the user ID with user option 3",
                         [](LuTfSendRequest& r) { r.properties.UserOption = 3, r.properties.UserID = u"U"; },
                         u"Properties", u"UserID", u"U"},
        WrittenValueCase{"a text of several lines on one",
                         [](LuTfSendRequest& r) { r.FileText = u"first\r\nsecond\n\nthird"; }, u"HostInfo",
                         u"FileText", u"first second third"},
        WrittenValueCase{"no download keys", [](LuTfSendRequest&) {}, u"Properties", u"UseAlias", nullptr}));

// The two letters outside ASCII have different bytes in each encoding family, so a file decoded
// the wrong way fails the checks on MbrText and PCFile.
const std::u16string kSmallFile =
    u"[DataTransferToKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostFile=lib/f\r\nMbrText=M\u00E9mo\r\n"
    u"[ClientInfo]\r\nPCFile=/d/\u00FCber.csv\r\nPCFileType=2\r\n";

class UploadEncodings : public UploadRequestFile, public ::testing::WithParamInterface<reqfile::EncodingCase> {};

TEST_P(UploadEncodings, ReadTheSameRequest) {
  writeBytes("r.dtt", GetParam().bytes);
  LuTfSendRequest r;
  ASSERT_EQ(read("r.dtt", r), 0u);
  EXPECT_EQ(r.HostFile, u"LIB/F");
  EXPECT_EQ(r.MbrText, u"M\u00E9mo");
  EXPECT_EQ(r.PCFile, u"/d/\u00FCber.csv");
  EXPECT_EQ(r.PCFileType, 2u);
}

// The file without a byte order mark is taken as ANSI, where the two letters are the single bytes
// E9 and FC. The literal is split after \xFC because b and e are hex digits and would be read into
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Encodings, UploadEncodings,
    ::testing::Values(reqfile::EncodingCase{"UTF-16LE", reqfile::utf16le(kSmallFile)},
                      reqfile::EncodingCase{"UTF-16BE", reqfile::utf16be(kSmallFile)},
                      reqfile::EncodingCase{"UTF-8 with mark", "\xEF\xBB\xBF" + hcy::toUtf8(kSmallFile)},
                      reqfile::EncodingCase{"ANSI 1252",
                                   "[DataTransferToKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostFile=lib/f\r\n"
                                   "MbrText=M\xE9mo\r\n[ClientInfo]\r\nPCFile=/d/\xFC" "ber.csv\r\nPCFileType=2\r\n"}));

TEST_F(UploadRequestFile, ADownloadRequestFileIsNotRead) {
  // In turn a download's section, an upload section without Version, and no file at all, for which
  // the empty string stands.
  for (const std::string& bytes : {std::string("[DataTransferFromKelvo]\r\nVersion=2.0\r\n"),
                                   std::string("[DataTransferToKelvo]\r\nOther=1\r\n"), std::string()}) {
    // Without this the last round would still find the file written by the round before.
    std::filesystem::remove(dir.native("r.dtt"));
    if (!bytes.empty()) writeBytes("r.dtt", bytes);
    LuTfSendRequest r;
    fillAwayFromDefaults(r);
    // A refused file must leave the request untouched, so its fields are taken before the read and
    // compared afterwards.
    const std::vector<Field> before = fileFields(r);
    EXPECT_EQ(read("r.dtt", r), kLuTfRequestFileNotRead) << bytes;
    expectSameFields(fileFields(r), before);
  }
}

}  // namespace
