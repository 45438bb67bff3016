// The profile-form request files: the emulator's transfer files and the older product's files, as real
// files in a temporary folder read through the profile functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/older_requests.h"
#include "hcytfutl/return_codes.h"
#include "platform/win32_error.hpp"
#include "requests/older_request_files.hpp"
#include "tests/requests/fakes.hpp"
#include "tests/requests/older_request_fixture.hpp"

namespace {

using oldreq::libraries;
using oldreq::u8;

class ProfileFormTest : public oldreq::OlderRequestTest {
 protected:
  // Writes the text and returns its path, so a test can create and read a file in one expression;
  // the temporary string outlives the call that uses its c_str().
  std::u16string file(const std::string& name, const std::string& text) {
    writeBytes(name, text);
    return path(name);
  }
  // Held as a member so that it is in place for the whole test. Separators and the date format
  // that a file leaves out can come from it, so tests set locale.locale before reading.
  reqtest::ScopedLocale locale;
};

// ---------------------------------------------------------------------------------------------------
// The emulator's files.

const char kRtoDownload[] =
    "[RUMBAFIL]\r\nType=recv\r\nSysName=sysb  \r\nASName=qgpl/cust \"x y\"\r\nPCName=/out/cust.txt\r\n"
    "Ignore=0\r\nDecSep=2\r\nTimeSep=2\r\nTimFor=3\r\nDatSep=3\r\nDatFor=2\r\nSrtSeq=qsys/qla1\r\n"
    "LangID=deu\r\nNotify=false\r\nPassword=Secret99\r\nUserID=ALICE\r\n"
    "[ToPC]\r\nFType=22\r\nStd=1\r\nFname=/out/cust.fdf\r\nFilb=3\r\nApp=2\r\nASCII=1\r\n"
    "[FrAS]\r\nSel=name, city\r\nWhr=city = 'Bern'\r\nGrp=city\r\nJoin=a.x=b.x\r\nHav=\r\nOrd=name\r\nMiss=0\r\n"
    "[Print]\r\nLineL=80\r\nPageL=60\r\nHdPl=1\r\nCPI=12\r\nLPI=8\r\nCopies=3\r\nDevName=Laser\r\n"
    "DrvName=pdf\r\nOutput=LPT1\r\n"
    "[Libraries]\r\nLib1=mylib extra\r\nLib2=LongLibraryName\r\nLib3=MYLIB\r\n";

TEST_F(ProfileFormTest, EmulatorDownloadFileFillsEveryFieldItNames) {
  LuTfReceiveRequest r = download();
  // No key of the file feeds FileOps, so the odd value must come through the read unchanged.
  r.FileOps = 0x1234;
  ASSERT_EQ(luTfReadRtoReceiveFile(nullptr, file("d.rto", kRtoDownload).c_str(), &r), 0u);
  // The emulator reader drops the trailing blanks of the system name and turns it to upper case.
  EXPECT_EQ(u8(r.HostName), "SYSB");
  // Upper-casing stops inside double quotes: qgpl/cust changes, "x y" keeps its case and its
  // blank.
  EXPECT_EQ(u8(r.sql.HostFile), "QGPL/CUST \"x y\"");
  EXPECT_EQ(u8(r.PCFile), "/OUT/CUST.TXT");
  const LuTfFormatOptions& f = r.formatOptions;
  EXPECT_EQ(f.IgnoreDecErr, 0);
  EXPECT_EQ(u8(f.decimalSeparator), ",");
  EXPECT_EQ(u8(f.timeSeparator), ".");
  // The emulator's numbers run in the order of the FDF option texts, not of the luTf keyword
  // codes: 3 is USA here, while luTfTimeFormatName(3) would be EUR.
  EXPECT_EQ(u8(f.timeFormat), "USA");
  EXPECT_EQ(u8(f.dateSeparator), ".");
  EXPECT_EQ(u8(f.dateFormat), "DMY");
  // A SrtSeq value that is not one of the * keywords is a table name, so the code becomes 2 and
  // the name goes to SortTable. LangID works alike: a plain ID gives Lang 1, *job gives 0.
  EXPECT_EQ(f.SortSeq, 2u);
  EXPECT_EQ(u8(f.SortTable), "QSYS/QLA1");
  EXPECT_EQ(f.Lang, 1u);
  EXPECT_EQ(u8(f.LangID), "DEU");
  EXPECT_EQ(r.PCFileType, 4u);
  EXPECT_EQ(r.SaveFDF, 1u);
  EXPECT_EQ(u8(r.FDFFile), "/OUT/CUST.FDF");
  EXPECT_EQ(r.OutputDevice, 1u);
  EXPECT_EQ(r.CrtOpt, 1u);
  // The ASCII key is inverted: 1 gives ConvType 0, while 0 or a missing key gives 1.
  EXPECT_EQ(r.ConvType, 0u);
  EXPECT_EQ(u8(r.sql.Select), "name, city");
  EXPECT_EQ(u8(r.sql.Where), "city = 'Bern'");
  EXPECT_EQ(u8(r.sql.GroupBy), "city");
  EXPECT_EQ(r.sql.EnableGroup, 1);  // Grp given, Hav empty
  EXPECT_EQ(u8(r.sql.JoinBy), "a.x=b.x");
  EXPECT_EQ(u8(r.sql.OrderBy), "name");
  EXPECT_EQ(r.sql.MissingFields, 0);
  EXPECT_EQ(r.printer.LineLength, 80);
  EXPECT_EQ(r.printer.PageLength, 60);
  EXPECT_EQ(r.printer.Headings, 1u);
  EXPECT_EQ(r.printer.CPI, 12);
  EXPECT_EQ(r.printer.LPI, 8);
  EXPECT_EQ(r.printer.Copies, 3);
  EXPECT_EQ(u8(r.printer.Device), "Laser");
  EXPECT_EQ(u8(r.printer.Driver), "pdf");
  EXPECT_EQ(u8(r.printer.Output), "LPT1");
  EXPECT_EQ(r.properties.Notify, 0);
  // A library entry is the first word in upper case, cut to ten characters, so "mylib extra" gives
  // MYLIB and LongLibraryName gives LONGLIBRAR. Lib3 repeats MYLIB and adds no entry.
  EXPECT_EQ(libraries(r.properties), (std::vector<std::string>{"1 1 MYLIB", "2 1 LONGLIBRAR"}));
  EXPECT_EQ(r.FileOps, 0x1234u);
  // The emulator's stored sign-on is not taken into the request.
  EXPECT_EQ(r.properties.UserID, u"");
  for (const std::u16string* text : {&r.HostName, &r.sql.HostFile, &r.PCFile, &r.sql.Where, &r.properties.UserID})
    EXPECT_EQ(text->find(u"Secret99"), std::u16string::npos);
}

TEST_F(ProfileFormTest, EmulatorUploadFileFillsEveryFieldItNames) {
  const char text[] =
      "[RUMBAFIL]\r\nType=Send\r\nSysName=sysc\r\nASName=qgpl/new\r\nPCName=/in/a.csv\r\nDecSep=2\r\n"
      "[FrPC]\r\nPCFd=2\r\nFType2=4\r\nFnm=/in/a.fdf\r\nsDB=1\r\nASCII=0\r\n"
      "[ToAS]\r\nObj=3\r\nAuth=4\r\nRecl=70000\r\nMtxt=member\r\nFtxt=file\r\nFrfName=qgpl/frf\r\n"
      "[Libraries]\r\nLib1=one\r\n";
  LuTfSendRequest r = upload();
  // No key names this field either, so 7 must survive the read.
  r.SendExtraSheets = 7;
  ASSERT_EQ(luTfReadRtoSendFile(nullptr, file("u.rto", text).c_str(), &r), 0u);
  EXPECT_EQ(u8(r.HostName), "SYSC");
  EXPECT_EQ(u8(r.HostFile), "QGPL/NEW");
  EXPECT_EQ(u8(r.PCFile), "/IN/A.CSV");
  EXPECT_EQ(r.UseFDF, 1);
  EXPECT_EQ(r.PCFileType, 5u);
  EXPECT_EQ(u8(r.FDFFile), "/IN/A.FDF");
  EXPECT_EQ(u8(r.decimalSeparator), ",");
  EXPECT_EQ(r.HostFileType, 1u);
  EXPECT_EQ(r.ConvType, 1u);
  // Obj and Auth count from 1 in the file and from 0 in the request: Obj=3 gives 2, Auth=4 gives
  // 3.
  EXPECT_EQ(r.CrtOpt, 2u);
  EXPECT_EQ(r.ObjAuth, 3u);
  // The record length keeps its low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(r.RecLen, 70000u & 0xFFFF);
  EXPECT_EQ(u8(r.MbrText), "member");
  EXPECT_EQ(u8(r.FileText), "file");
  EXPECT_EQ(u8(r.FRFFile), "QGPL/FRF");
  EXPECT_EQ(r.properties.Notify, 1);
  EXPECT_EQ(libraries(r.properties), (std::vector<std::string>{"1 1 ONE"}));
  EXPECT_EQ(r.SendExtraSheets, 7u);
}

// The direction test ignores the case of section, key and value. A missing file yields no Type, so
// it returns the same code as a file of the other direction, unlike the older product's readers,
// which return the open error.
TEST_F(ProfileFormTest, EmulatorDirectionAndMissingFiles) {
  const std::u16string recv = file("recv.rto", "[RUMBAFIL]\r\nType=RECV\r\n");
  const std::u16string send = file("send.rto", "[rumbafil]\r\ntype=send\r\n");
  const std::u16string missing = path("missing.rto");
  LuTfReceiveRequest d = download();
  LuTfSendRequest u = upload();
  EXPECT_EQ(luTfReadRtoReceiveFile(nullptr, recv.c_str(), &d), 0u);
  EXPECT_EQ(luTfReadRtoReceiveFile(nullptr, send.c_str(), &d), kLuTfRcWrongDirection7);
  EXPECT_EQ(luTfReadRtoReceiveFile(nullptr, missing.c_str(), &d), kLuTfRcWrongDirection7);
  EXPECT_EQ(luTfReadRtoSendFile(nullptr, send.c_str(), &u), 0u);
  EXPECT_EQ(luTfReadRtoSendFile(nullptr, recv.c_str(), &u), kLuTfRcWrongDirection8);
  EXPECT_EQ(luTfReadRtoSendFile(nullptr, missing.c_str(), &u), kLuTfRcWrongDirection8);
}

// Pins what absent keys turn into. Some results look like a deliberate choice in the file: SortSeq
// is 2 with an empty table name, and SaveFDF is 1 without a file name.
TEST_F(ProfileFormTest, EmulatorFileOfTypeOnlyTakesTheDefaults) {
  LuTfReceiveRequest d = download();
  ASSERT_EQ(luTfReadRtoReceiveFile(nullptr, file("d.rto", "[RUMBAFIL]\r\nType=RECV\r\n").c_str(), &d), 0u);
  EXPECT_EQ(d.PCFileType, 1u);
  EXPECT_EQ(d.formatOptions.SortSeq, 2u);
  EXPECT_EQ(d.formatOptions.SortTable, u"");
  EXPECT_EQ(d.formatOptions.Lang, 1u);
  EXPECT_EQ(d.SaveFDF, 1u);
  EXPECT_EQ(d.sql.Select, u"*");
  EXPECT_EQ(d.sql.EnableGroup, 0);
  EXPECT_EQ(d.ConvType, 1u);
  EXPECT_EQ(d.properties.Notify, 1);
  EXPECT_EQ(d.OutputDevice, 0u);
  EXPECT_EQ(d.CrtOpt, 2u);
  LuTfSendRequest u = upload();
  ASSERT_EQ(luTfReadRtoSendFile(nullptr, file("u.rto", "[RUMBAFIL]\r\nType=SEND\r\n").c_str(), &u), 0u);
  EXPECT_EQ(u.PCFileType, 6u);
  // A missing record length reads as 65535, the largest 16-bit value, not as 0.
  EXPECT_EQ(u.RecLen, 65535u);
  EXPECT_EQ(u.UseFDF, 0);
  EXPECT_EQ(u.CrtOpt, 0u);
}

TEST_F(ProfileFormTest, EmulatorCodes) {
  // One key is varied per row, and the captureless lambda picks the field to compare, so rows for
  // different fields share one loop. FType values follow no formula, hence the samples; 27 gives
  // 1, the same as a file without the key. The Hav row shows that a Having text alone turns
  // grouping on. The Std row adds ten times the length of the FDF name, so 0 proves both that the
  // flag is off and that the name is empty.
  const struct {
    const char* section;
    const char* key;
    const char* value;
    uint32_t (*field)(const LuTfReceiveRequest&);
    uint32_t expected;
  } cases[] = {
      {"ToPC", "FType", "0", [](const LuTfReceiveRequest& r) { return r.PCFileType; }, 10},
      {"ToPC", "FType", "5", [](const LuTfReceiveRequest& r) { return r.PCFileType; }, 6},
      {"ToPC", "FType", "20", [](const LuTfReceiveRequest& r) { return r.PCFileType; }, 0},
      {"ToPC", "FType", "26", [](const LuTfReceiveRequest& r) { return r.PCFileType; }, 18},
      {"ToPC", "FType", "27", [](const LuTfReceiveRequest& r) { return r.PCFileType; }, 1},
      {"ToPC", "Std", "0", [](const LuTfReceiveRequest& r) { return r.SaveFDF + 10 * uint32_t(r.FDFFile.size()); }, 0},
      {"ToPC", "Filb", "1", [](const LuTfReceiveRequest& r) { return r.OutputDevice; }, 2},
      {"ToPC", "App", "1", [](const LuTfReceiveRequest& r) { return r.CrtOpt; }, 0},
      {"RUMBAFIL", "SrtSeq", "*hex", [](const LuTfReceiveRequest& r) { return r.formatOptions.SortSeq; }, 1},
      {"RUMBAFIL", "SrtSeq", "*LANGIDUNQ", [](const LuTfReceiveRequest& r) { return r.formatOptions.SortSeq; }, 4},
      {"RUMBAFIL", "LangID", "*job", [](const LuTfReceiveRequest& r) { return r.formatOptions.Lang; }, 0},
      {"FrAS", "Hav", "count(*) > 1", [](const LuTfReceiveRequest& r) { return uint32_t(r.sql.EnableGroup); }, 1},
      {"RUMBAFIL", "Ignore", "2", [](const LuTfReceiveRequest& r) { return uint32_t(r.formatOptions.IgnoreDecErr); }, 0},
  };
  for (const auto& c : cases) {
    std::string text = "[RUMBAFIL]\r\nType=RECV\r\n";
    // A second section of the same name would not be read: the first one wins.
    if (std::string(c.section) != "RUMBAFIL") text += std::string("[") + c.section + "]\r\n";
    text += std::string(c.key) + "=" + c.value + "\r\n";
    // Gives Std=0 a name to drop. If "/x.fdf" were kept, the row would yield 60 instead of 0.
    if (std::string(c.key) == "Std") text += "Fname=/x.fdf\r\n";
    LuTfReceiveRequest r = download();
    ASSERT_EQ(luTfReadRtoReceiveFile(nullptr, file("c.rto", text).c_str(), &r), 0u) << c.key;
    EXPECT_EQ(c.field(r), c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(ProfileFormTest, EmulatorSeparatorsAndFormats) {
  // These three differ from the values a file can set by accident in the first row, so a fallback
  // to the locale is visible in the result.
  locale.locale.decimal = u',';
  locale.locale.dateSep = u'-';
  locale.locale.timeSep = u'.';
  // The same number can mean different things per key: DatSep=5 is a blank, but TimeSep=5 has no
  // separator of its own and gives the locale's ".".
  const struct {
    const char* keys;
    const char* decimal;
    const char* timeSep;
    const char* time;
    const char* dateSep;
    const char* date;
  } cases[] = {
      {"", ",", ":", "HMS", "-", "MDY"},  // time separator unchanged, the rest from the locale
      {"DecSep=1\r\nTimeSep=5\r\nTimFor=5\r\nDatSep=5\r\nDatFor=8\r\n", ".", ".", "JIS", " ", "JIS"},
      {"TimeSep=4\r\nTimFor=1\r\nDatSep=4\r\nDatFor=4\r\n", ",", " ", "HMS", ",", "JUL"},
  };
  for (const auto& c : cases) {
    LuTfReceiveRequest r = download();
    // Must differ from the locale's "."; otherwise a missing TimeSep that leaves the field alone
    // could not be told from one that takes the locale's value.
    r.formatOptions.SetTimeSeparator(u":");
    const std::string text = std::string("[RUMBAFIL]\r\nType=RECV\r\n") + c.keys;
    ASSERT_EQ(luTfReadRtoReceiveFile(nullptr, file("s.rto", text).c_str(), &r), 0u);
    const LuTfFormatOptions& f = r.formatOptions;
    EXPECT_EQ(u8(f.decimalSeparator), c.decimal) << c.keys;
    EXPECT_EQ(u8(f.timeSeparator), c.timeSep) << c.keys;
    EXPECT_EQ(u8(f.timeFormat), c.time) << c.keys;
    EXPECT_EQ(u8(f.dateSeparator), c.dateSep) << c.keys;
    EXPECT_EQ(u8(f.dateFormat), c.date) << c.keys;
  }
}

// ---------------------------------------------------------------------------------------------------
// The older product's files.

TEST_F(ProfileFormTest, ReaderModes) {
  LuTfReceiveRequest d = download();
  LuTfSendRequest u = upload();
  // The file says Type=R, yet the upload read in mode 1 succeeds too: at this level the mode
  // depends on which request was passed, not on Type.
  const std::u16string p = file("m.dt", "[OZRDTApp]\r\nType=R\r\n");
  const struct {
    LuTfReceiveRequest* download;
    LuTfSendRequest* upload;
    uint32_t mode;
    uint32_t downloadResult;
    uint32_t uploadResult;
  } cases[] = {{&d, nullptr, 2, 0, kLuTfRcBadLineOrValue},
               {nullptr, &u, 1, kLuTfRcBadLineOrValue, 0},
               {&d, &u, 0, kLuTfRcBadLineOrValue, kLuTfRcBadLineOrValue},
               {nullptr, nullptr, 0, kLuTfRcBadLineOrValue, kLuTfRcBadLineOrValue}};
  for (const auto& c : cases) {
    // Both reads run on the same reader, so a mode that accepts one direction must refuse the
    // other. Passing both requests is refused just like passing none.
    LuTfProfileRequestReader reader(p.c_str(), c.download, c.upload);
    EXPECT_EQ(reader.mode(), c.mode);
    EXPECT_EQ(luTfReadOzrDownloadRequest(reader), c.downloadResult) << c.mode;
    EXPECT_EQ(luTfReadOzrUploadRequest(reader), c.uploadResult) << c.mode;
  }
  // A null request leaves the reader without a direction, so even a readable file gives the bad
  // value code.
  EXPECT_EQ(luTfReadDtReceiveFile(nullptr, p.c_str(), nullptr), kLuTfRcBadLineOrValue);
  EXPECT_EQ(luTfReadDtSendFile(nullptr, p.c_str(), nullptr), kLuTfRcBadLineOrValue);
}

TEST_F(ProfileFormTest, OlderProductDownloadFileFillsEveryFieldItNames) {
  const char text[] =
      "[OZRDTApp]\r\nType=R\r\nSysName=sysb  \r\nDevice=2\r\nASName=  qgpl/a   qgpl/\"b c\" \r\n"
      "PCName=/out/a.txt\r\nNotify=1\r\n"
      "[SQL]\r\nSel=\r\nWhe=x = 'y'\r\nJoi=a.x=b.x\r\nOrd=x\r\nGro=x\r\nMiss=0\r\n"
      "[OPTIONS]\r\nignore=1\r\nDecSep=2\r\nTimSep=2\r\nTimFor=3\r\nDatSep=2\r\nDatFor=7\r\nSorSeq=3\r\n"
      "SeqNam=qsys/qla1234567890123456\r\nLangID=2\r\nLang=deu\r\n"
      "[PCFile]\r\nFType=13\r\nReplace=2\r\nSaveFDF=1\r\nFDF=/out/a.fdf\r\nANSI=5\r\n"
      "[Printer]\r\nTruncate=0\r\nHeadings=2\r\nMaxChars=70000\r\nMaxLines=50\r\nCPI=15\r\nLPI=9\r\n"
      "[PrintDevice]\r\nPortName=LPT2\r\nName=Laser\r\n"
      "[LibraryList]\r\nLib1=one two\r\nLib2=twelvecharss\r\nLib3=ONE\r\n";
  LuTfReceiveRequest r = download();
  // The file has no key for the driver or for Having. Filling both first proves that the read
  // empties them rather than leaving them alone.
  r.printer.Driver = u"cleared";
  r.sql.Having = u"cleared";
  ASSERT_EQ(luTfReadDtReceiveFile(nullptr, file("d.dt", text).c_str(), &r), 0u);
  // Trailing blanks go, but the case stays, unlike the emulator's SysName.
  EXPECT_EQ(u8(r.HostName), "sysb");
  EXPECT_EQ(r.OutputDevice, 1u);
  // The blank-separated list becomes a comma list, with outer blanks dropped. The blank within "b
  // c" is part of the name and does not split it.
  EXPECT_EQ(u8(r.sql.HostFile), "QGPL/A,QGPL/\"b c\"");
  EXPECT_EQ(u8(r.PCFile), "/OUT/A.TXT");
  // An empty Sel means all fields, the same as a missing one.
  EXPECT_EQ(u8(r.sql.Select), "*");
  EXPECT_EQ(u8(r.sql.Where), "x = 'y'");
  EXPECT_EQ(u8(r.sql.JoinBy), "a.x=b.x");
  EXPECT_EQ(u8(r.sql.Having), "");
  EXPECT_EQ(u8(r.sql.OrderBy), "x");
  EXPECT_EQ(u8(r.sql.GroupBy), "x");
  EXPECT_EQ(r.sql.EnableGroup, 1);
  EXPECT_EQ(r.sql.MissingFields, 0);
  const LuTfFormatOptions& f = r.formatOptions;
  EXPECT_EQ(f.IgnoreDecErr, 1);
  EXPECT_EQ(u8(f.decimalSeparator), ",");
  EXPECT_EQ(u8(f.timeSeparator), ".");
  // The numbering differs from the emulator's files, where TimFor=3 is USA.
  EXPECT_EQ(u8(f.timeFormat), "EUR");
  EXPECT_EQ(u8(f.dateSeparator), "-");
  EXPECT_EQ(u8(f.dateFormat), "YMD");
  EXPECT_EQ(f.SortSeq, 2u);
  // The cut applies to the whole text, not to the part behind the slash: the 24 characters of the
  // value lose their last three digits.
  EXPECT_EQ(u8(f.SortTable), "QSYS/QLA1234567890123");  // 21 characters
  EXPECT_EQ(f.Lang, 1u);
  // LangID is the number here and Lang the text, whose case is kept; in the emulator's files
  // LangID holds the text itself and is upper-cased.
  EXPECT_EQ(u8(f.LangID), "deu");
  EXPECT_EQ(r.PCFileType, 18u);
  EXPECT_EQ(r.CrtOpt, 0u);
  EXPECT_EQ(r.SaveFDF, 1u);
  EXPECT_EQ(u8(r.FDFFile), "/OUT/A.FDF");
  // A download takes ANSI=5 over as it stands; the upload test below expects 1 for the same value.
  EXPECT_EQ(r.ConvType, 5u);
  EXPECT_EQ(r.printer.Truncate, 0);
  EXPECT_EQ(r.printer.Headings, 1u);
  // Wraps to 16 bits like the record length above, giving 4464.
  EXPECT_EQ(r.printer.LineLength, 70000 & 0xFFFF);
  EXPECT_EQ(r.printer.PageLength, 50);
  EXPECT_EQ(r.printer.CPI, 15);
  EXPECT_EQ(r.printer.LPI, 9);
  EXPECT_EQ(u8(r.printer.Output), "LPT2");
  EXPECT_EQ(u8(r.printer.Device), "Laser");
  EXPECT_EQ(u8(r.printer.Driver), "");
  // The duplicate check works on the upper-cased first word, so Lib1 "one two" already covers Lib3
  // "ONE". The twelve characters of Lib2 are cut to ten.
  EXPECT_EQ(libraries(r.properties), (std::vector<std::string>{"1 1 ONE", "2 1 TWELVECHAR"}));
  EXPECT_EQ(r.properties.Notify, 1);
}

TEST_F(ProfileFormTest, OlderProductFileOfTypeOnly) {
  LuTfReceiveRequest r = download();
  // Absent keys fall into two groups: SysName and Whe leave their fields alone, while Ord empties
  // its field. The starting texts name the result expected for each.
  r.HostName = u"KEPT";
  r.sql.Where = u"kept";
  r.sql.OrderBy = u"cleared";
  r.formatOptions.SetTimeSeparator(u".");
  // Without a library section the old list must still go, or entries of a former request would
  // stay in this one.
  r.properties.libraryList.emplace_back(0, u"GONE", LuTfLibraryEntry::kEnd);
  ASSERT_EQ(luTfReadDtReceiveFile(nullptr, file("d.dt", "[OZRDTApp]\r\nType=R\r\n").c_str(), &r), 0u);
  EXPECT_EQ(u8(r.HostName), "KEPT");
  EXPECT_EQ(u8(r.sql.Where), "kept");
  EXPECT_EQ(u8(r.sql.OrderBy), "");
  EXPECT_EQ(u8(r.sql.Select), "*");
  EXPECT_EQ(u8(r.formatOptions.timeSeparator), ".");
  EXPECT_EQ(u8(r.formatOptions.dateSeparator), "/");
  EXPECT_EQ(r.printer.Headings, 0u);
  EXPECT_EQ(r.PCFileType, 1u);
  EXPECT_EQ(r.CrtOpt, 1u);
  EXPECT_EQ(r.OutputDevice, 2u);
  EXPECT_EQ(r.ConvType, 1u);
  EXPECT_TRUE(r.properties.libraryList.empty());
  EXPECT_EQ(r.properties.Notify, 0);

  LuTfSendRequest u = upload();
  // The upload side differs from the download side: a missing SysName empties HostName here, while
  // a missing ASName keeps HostFile.
  u.HostName = u"EMPTIED";
  u.HostFile = u"KEPT/FILE";
  u.secondLine = u"emptied";
  ASSERT_EQ(luTfReadDtSendFile(nullptr, file("u.dt", "[OZRDTApp]\r\nType=S\r\n").c_str(), &u), 0u);
  EXPECT_EQ(u8(u.HostName), "");
  EXPECT_EQ(u8(u.HostFile), "KEPT/FILE");
  EXPECT_EQ(u8(u.secondLine), "");
  EXPECT_EQ(u.RecLen, 65535u);
  EXPECT_EQ(u.CrtOpt, 1u);
  EXPECT_EQ(u.ConvType, 1u);
  EXPECT_EQ(u8(u.decimalSeparator), ".");
}

TEST_F(ProfileFormTest, OlderProductUploadFileFillsEveryFieldItNames) {
  const char text[] =
      "[OZRDTApp]\r\nType=S\r\nSysName=sysc \r\nASName=qgpl/new\r\nPCName=/in/a.txt\r\nNotify=2\r\n"
      "[OPTIONS]\r\nDecSep=2\r\n"
      "[PCFile]\r\nANSI=5\r\nFType=2\r\n"
      "[Kelvo]\r\nCrtFile=4\r\nHfType=2\r\nRcdLen=200\r\nAuth=3\r\nRFile=qgpl/frf\r\nFDesc=File\r\n"
      "MDesc=Member\r\nUseFDF=0\r\nFDF=/in/a.fdf\r\n"
      "[LibraryList]\r\nLib1=one\r\n";
  LuTfSendRequest r = upload();
  ASSERT_EQ(luTfReadDtSendFile(nullptr, file("u.dt", text).c_str(), &r), 0u);
  EXPECT_EQ(u8(r.HostName), "sysc");
  EXPECT_EQ(u8(r.HostFile), "QGPL/NEW");
  EXPECT_EQ(u8(r.PCFile), "/IN/A.TXT");
  EXPECT_EQ(u8(r.decimalSeparator), ",");
  // ANSI=5 is not taken over in an upload; the result is 1, which is also what a file without the
  // key gives.
  EXPECT_EQ(r.ConvType, 1u);
  EXPECT_EQ(r.CrtOpt, 2u);
  // HfType and Auth are one lower in the request: 2 gives 1, 3 gives 2.
  EXPECT_EQ(r.HostFileType, 1u);
  EXPECT_EQ(r.RecLen, 200u);
  EXPECT_EQ(r.ObjAuth, 2u);
  EXPECT_EQ(r.PCFileType, 2u);
  EXPECT_EQ(u8(r.FRFFile), "QGPL/FRF");
  EXPECT_EQ(u8(r.FileText), "File");
  EXPECT_EQ(u8(r.MbrText), "Member");
  EXPECT_EQ(r.UseFDF, 0);
  // UseFDF=0 does not drop the name, in contrast to Std=0 in an emulator download.
  EXPECT_EQ(u8(r.FDFFile), "/IN/A.FDF");
  EXPECT_EQ(libraries(r.properties), (std::vector<std::string>{"1 1 ONE"}));
  // Notify=2 in the file becomes 1 in the request.
  EXPECT_EQ(r.properties.Notify, 1);
}

TEST_F(ProfileFormTest, FileThatCannotBeOpenedIsNoRequestOfDefaults) {
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
  LuTfReceiveRequest d = download();
  // A readable file without Ord would empty this field, so its survival shows that a failed open
  // returns before any default is applied.
  d.sql.OrderBy = u"kept";
  EXPECT_EQ(luTfReadDtReceiveFile(&reporter, path("missing.dt").c_str(), &d), hcy::kErrorFileNotFound);
  EXPECT_EQ(u8(d.sql.OrderBy), "kept");
  // The reporter must hold the same code that the function returned.
  EXPECT_EQ(reporter.LastCode(), hcy::kErrorFileNotFound);
  LuTfSendRequest u = upload();
  // The missing folder gives a code of its own, distinct from a missing file, and the read works
  // without a reporter.
  EXPECT_EQ(luTfReadDtSendFile(nullptr, path("none/missing.dt").c_str(), &u), hcy::kErrorPathNotFound);
}

TEST_F(ProfileFormTest, BlankListsBecomeCommaLists) {
  // Runs of blanks collapse to one comma, and blanks at either end add none, so a text of blanks
  // becomes empty. Double blanks within quotes stay as they are. The ideographic space U+3000
  // separates like an ordinary blank. A quote that is never closed protects everything up to the
  // end of the text.
  const struct {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"", u""},
      {u"  A/B   C/D ", u"A/B,C/D"},
      {u"A/B", u"A/B"},
      {u"A/\"x  y\"  C/D", u"A/\"x  y\",C/D"},
      {u"A/B\u3000C/D", u"A/B,C/D"},
      {u"   ", u""},
      {u"A/\"open  end", u"A/\"open  end"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.in;
    EXPECT_EQ(u8(luTfBlankListToCommaList(text)), u8(c.out)) << u8(c.in);
  }
}

}  // namespace
