/*
 * Checks what the transfer request records hold after they are built, reset, changed through
 * setters and copied. A fixture first pins the inputs of the defaults: environment variables stand
 * for the system, locale and printer, a temporary directory holds the INI file, and three
 * process-wide switches are cleared. The reset tests dirty a record, call SetDefaults and compare
 * it with a table of expected texts. The locale and setter tests run once per row of a parameter
 * table. Environment and globals have to be set before a record is constructed or reset, because
 * the defaults are taken at that moment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "foundation/globals.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/error.h"
#include "hcytfutl/requests.h"
#include "requests/options.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace {

using hcy::test::ScopedEnv;
using hcy::test::TempDir;
using hcy::test::writeFile;

// The settings the request defaults read: "HCYTFR.INI" in a Windows directory of the test, the user
// locale, the sign-on defaults and the process-wide switches read at attach.
class RequestDefaults : public ::testing::Test {
 protected:
  // The globals outlive a single test, so the three switches are cleared here whatever an earlier
  // test or the process start left in them. The fixture's environment variables are already set by
  // now, since members are constructed before SetUp runs.
  void SetUp() override {
    saved_ = luTfGlobals();
    luTfGlobals().defaultDateFmt = 0;
    luTfGlobals().defaultDateFmtGiven = false;
    luTfGlobals().standardFdf = false;
  }
  // Only the three fields that the tests change are put back. A test that changes another global
  // has to add it here and in SetUp, or the change reaches the tests that run after it.
  void TearDown() override {
    luTfGlobals().defaultDateFmt = saved_.defaultDateFmt;
    luTfGlobals().defaultDateFmtGiven = saved_.defaultDateFmtGiven;
    luTfGlobals().standardFdf = saved_.standardFdf;
  }
  void writeIni(const std::string& text) { writeFile(windowsDir.native("HCYTFR.INI"), text); }

  // Has to stay ahead of the variables below: members are built in declaration order and the next
  // one calls windowsDir.path(). Destruction runs in reverse, so the directory outlives the
  // variable that names it.
  TempDir windowsDir;
  ScopedEnv windows{"HCY_WINDOWS_DIR", windowsDir.path()};
  ScopedEnv system{"HCY_HOST_SYSTEM", "SYSA"};
  // With no value here the expected UseSSL default is 3; with "1" it is 2, as the last row of the
  // configuration file test shows.
  ScopedEnv secure{"HCY_HOST_SECURE", std::nullopt};
  ScopedEnv decimal{"HCY_LOCALE_DECIMAL", "."};
  ScopedEnv dateSep{"HCY_LOCALE_DATE_SEP", "/"};
  ScopedEnv timeSep{"HCY_LOCALE_TIME_SEP", ":"};
  ScopedEnv dateFormat{"HCY_LOCALE_DATE_FORMAT", "MM/dd/yyyy"};
  ScopedEnv printer{"HCY_DEFAULT_PRINTER", std::nullopt};

 private:
  LuTfGlobals saved_;
};

// One field of a record: its name, its value as text and the value expected.
struct Field {
  // All values are held as text, so that numbers, flags and strings fit in one table and share one
  // comparison. The strings are copies, taken when the table is built, so a table has to be built
  // after the call under test.
  std::string name;
  std::u16string actual;
  std::u16string expected;
};

// Every number is widened to 64 bits without a sign. A negative value would therefore show up as a
// huge number, -1 as 18446744073709551615, and not as "-1".
std::u16string n(uint64_t v) {
  return hcy::widen(hcy::decimalUnsigned(v));
}
// Building a std::u16string from a null pointer is undefined, so null gets a text of its own. A
// format field that is unexpectedly null then fails its comparison and leaves the test running.
std::u16string t(const char16_t* s) {
  return s ? std::u16string(s) : u"(null)";
}

// EXPECT_EQ goes on after a mismatch, so one run lists all the wrong fields, each with its name.
void expectFields(const std::vector<Field>& fields) {
  for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

// Gives the shared part of a request values that differ from those SetDefaults has to produce; a
// value equal to its default would let a forgotten reset pass. A new shared field needs a line
// here and one in commonFields. It takes the base type, so both directions use it.
void scramble(LuTfTransferRequest& r) {
  r.transferKind = 7;
  r.OtherCCSID = 1208;
  r.HostName = u"OTHER";
  r.secondLine = u"line";
  r.ownsSession = 1;
  // An address with no object behind it, used here as a plain number: 0x1234 is 4660, which
  // commonFields expects to find unchanged.
  r.session = reinterpret_cast<LuTfHostSession*>(0x1234);
  r.applicationKind = 6;
  r.engineFlags[0] = r.engineFlags[1] = 1;
  // One entry is enough to show that the reset empties the list: its size has to go from 1 to 0.
  r.errors.emplace_back(7477, u"hcytfmsg.dll", 477);
  r.ConvType = 5;
  r.Version = u"1.1";
  r.reservedText = u"x";
  r.reservedNumber = 9;
  LuTfRequestProperties& p = r.properties;
  p.firstByte = 9;
  p.secondByte = 9;
  p.Check4Untrans = p.Convert65535 = p.ConvertTabs = 1;
  p.UseAlias = p.Notify = 0;
  p.DisSysName = 1;
  p.DispLongSchemaName = 0;
  p.reservedBytes[0] = p.reservedBytes[1] = p.reservedBytes[2] = 9;
  p.SQLStmt = p.AutoRun = p.AutoClose = p.skipPolicyQuery = 1;
  p.UseCompression = 0;
  p.AllowNumericsInChar = p.ConvertExcelDateTime = 1;
  p.StoreDecFAsChar = 0;
  p.ShowWarnings = 21;
  p.UseSSL = 1;
  p.UserOption = 3;
  p.UserID = u"USER";
  p.reservedText = u"y";
  p.Database = u"POOL1";
  // The reset keeps this list, so its size is still expected to be 1 afterwards.
  p.libraryList = {LuTfLibraryEntry(0, u"QGPL", LuTfLibraryEntry::kFront)};
}

// Pairs the shared fields with their state after scramble and then SetDefaults. Rows marked
// "(kept)" expect the value that scramble stored, the others expect the default. HostName expects
// "SYSA" because the fixture sets that as the host system, so the table holds only under this
// fixture's environment.
std::vector<Field> commonFields(const LuTfTransferRequest& r) {
  const LuTfRequestProperties& p = r.properties;
  return {
      {"transfer kind (kept)", n(r.transferKind), u"7"},
      {"OtherCCSID", n(r.OtherCCSID), u"0"},
      {"HostName", r.HostName, u"SYSA"},
      {"second line", r.secondLine, u""},
      {"owning flag (kept)", n(r.ownsSession), u"1"},
      {"session (kept)", n(reinterpret_cast<uintptr_t>(r.session)), u"4660"},
      {"application kind (kept)", n(r.applicationKind), u"6"},
      {"engine flag 1", n(r.engineFlags[0]), u"0"},
      {"engine flag 2", n(r.engineFlags[1]), u"0"},
      {"error list", n(r.errors.size()), u"0"},
      {"ConvType", n(r.ConvType), u"0"},
      {"Version", r.Version, u"2.0"},
      {"reserved text", r.reservedText, u""},
      {"reserved number", n(r.reservedNumber), u"0"},
      {"first byte", n(p.firstByte), u"0"},
      {"second byte", n(p.secondByte), u"1"},
      {"Check4Untrans", n(p.Check4Untrans), u"0"},
      {"Convert65535", n(p.Convert65535), u"0"},
      {"ConvertTabs", n(p.ConvertTabs), u"0"},
      {"UseAlias", n(p.UseAlias), u"1"},
      {"Notify", n(p.Notify), u"1"},
      {"DisSysName", n(p.DisSysName), u"0"},
      {"DispLongSchemaName", n(p.DispLongSchemaName), u"1"},
      {"three bytes", n(p.reservedBytes[0] + p.reservedBytes[1] + p.reservedBytes[2]), u"0"},
      {"SQLStmt", n(p.SQLStmt), u"0"},
      {"AutoRun", n(p.AutoRun), u"0"},
      {"AutoClose", n(p.AutoClose), u"0"},
      {"policy-query skip", n(p.skipPolicyQuery), u"0"},
      {"UseCompression", n(p.UseCompression), u"1"},
      {"AllowNumericsInChar", n(p.AllowNumericsInChar), u"0"},
      {"ConvertExcelDateTime", n(p.ConvertExcelDateTime), u"0"},
      {"StoreDecFAsChar", n(p.StoreDecFAsChar), u"1"},
      {"ShowWarnings", n(p.ShowWarnings), u"0"},
      {"UseSSL", n(p.UseSSL), u"3"},
      {"UserOption", n(p.UserOption), u"0"},
      {"UserID", p.UserID, u""},
      {"properties reserved text", p.reservedText, u""},
      {"library list (kept)", n(p.libraryList.size()), u"1"},
      {"Database", p.Database, u"*SYSBAS"},
  };
}

TEST_F(RequestDefaults, DownloadRequestResetsFieldByField) {
  LuTfReceiveRequest r;
  scramble(r);
  r.OutputDevice = 1;
  // ISO is a format without a separator, so this also turns dateHasSeparator off. The reset has to
  // bring back both the text "MDY" and the flag 1.
  r.formatOptions.SetDateFormat(u"ISO");
  r.formatOptions.IgnoreDecErr = 0;
  r.formatOptions.SortSeq = 2;
  r.formatOptions.SortTable = u"QSYS/T";
  LuTfChooseFont font{};
  LuTfLogFont logFont{};
  // The font is stored as a separate record behind a pointer, so the reset has to drop the record
  // as well as clear the flag; the table below checks both.
  r.displayFont.Set(font, logFont);
  r.SaveFDF = 0;
  r.CrtOpt = 3;
  r.FileOps = 0;
  r.FDFFormat = 0;
  r.PCFile = u"a.txt";
  r.FDFFile = u"a.fdf";
  r.PCFileType = 12;
  r.html.TabCols = 9;
  r.html.Title = u"T";
  r.html.htmlCcsid = 1208;
  r.printer.LineLength = 80;
  r.printer.Device = u"P";
  r.sql.Select = u"A, B";
  r.sql.Where = u"A > 1";
  r.sql.HostFile = u"LIB/FILE";

  r.SetDefaults();

  std::vector<Field> fields = commonFields(r);
  const LuTfFormatOptions& o = r.formatOptions;
  const LuTfHtmlOptions& h = r.html;
  const LuTfPrinterOptions& p = r.printer;
  const LuTfSqlClauses& s = r.sql;
  // The format rows follow the fixture's locale: "MM/dd/yyyy" gives MDY and "/", and the decimal
  // separator is a point. Small style flags are packed into one number to save rows. In the
  // caption style each flag has its own decimal place, so 1,0,0,0,0 gives 10000 and a second flag
  // set would give 11000. In the row styles the last four flags are only summed, so a failure
  // there tells that one is set but not which.
  const std::vector<Field> own = {
      {"OutputDevice", n(r.OutputDevice), u"0"},
      {"IgnoreDecErr", n(o.IgnoreDecErr), u"1"},
      {"time format", t(o.timeFormat), u"HMS"},
      {"time separator", t(o.timeSeparator), u":"},
      {"date format", t(o.dateFormat), u"MDY"},
      {"date separator", t(o.dateSeparator), u"/"},
      {"time is HMS", n(o.timeIsHms), u"1"},
      {"date has separator", n(o.dateHasSeparator), u"1"},
      {"decimal separator", t(o.decimalSeparator), u"."},
      {"SortSeq", n(o.SortSeq), u"0"},
      {"Lang", n(o.Lang), u"0"},
      {"SortTable", o.SortTable, u""},
      {"LangID", o.LangID, u""},
      {"display font record", n(r.displayFont.font != nullptr), u"0"},
      {"display font present", n(r.displayFont.present), u"0"},
      {"SaveFDF", n(r.SaveFDF), u"1"},
      {"CrtOpt", n(r.CrtOpt), u"1"},
      {"FileOps", n(r.FileOps), n(0x1DFE5D7F)},
      {"FDFFormat", n(r.FDFFormat), u"1"},
      {"PCFile", r.PCFile, u""},
      {"FDFFile", r.FDFFile, u""},
      {"PCFileType", n(r.PCFileType), u"1"},
      {"IncDateTime", n(h.IncDateTime), u"0"},
      {"DateTimeLoc", n(h.DateTimeLoc), u"0"},
      {"TabAlign", n(h.TabAlign), u"0"},
      {"TabRows", n(h.TabRows), u"2"},
      {"table-map flag 0", n(h.tabMap0), u"1"},
      {"TabCols", n(h.TabCols), u"2"},
      {"TabBW", n(h.TabBW), u"1"},
      {"TabCS", n(h.TabCS), u"1"},
      {"TabCP", n(h.TabCP), u"1"},
      {"TabWidth", n(h.TabWidth), u"100"},
      {"TabWidthP", n(h.TabWidthP), u"0"},
      {"table-map flags 1 to 6",
       n(h.tabMap1to6[0] + h.tabMap1to6[1] + h.tabMap1to6[2] + h.tabMap1to6[3] + h.tabMap1to6[4] +
         h.tabMap1to6[5]),
       u"0"},
      {"CapSize", n(h.CapSize), u"6"},
      {"CapAlign", n(h.CapAlign), u"0"},
      {"caption style",
       n(h.capStyle[0] * 10000 + h.capStyle[1] * 1000 + h.capStyle[2] * 100 + h.capStyle[3] * 10 +
         h.capStyle[4]),
       u"10000"},
      {"row alignments", n(h.rowAlignH[0] + h.rowAlignH[1] + h.rowAlignV[0] + h.rowAlignV[1]), u"0"},
      {"heading row style",
       n(h.rowStyle[0][0] * 10000 + h.rowStyle[0][1] + h.rowStyle[0][2] + h.rowStyle[0][3] +
         h.rowStyle[0][4]),
       u"10000"},
      {"other rows style",
       n(h.rowStyle[1][0] * 10000 + h.rowStyle[1][1] + h.rowStyle[1][2] + h.rowStyle[1][3] +
         h.rowStyle[1][4]),
       u"10000"},
      {"table-map choice", n(h.tabMapChoice), u"0"},
      {"table-map form", n(h.tabMapForm), u"3"},
      {"CellAlignT", n(h.CellAlignT), u"0"},
      {"CellAlignN", n(h.CellAlignN), u"0"},
      {"CellWrap", n(h.CellWrap), u"1"},
      {"CellSize", n(h.CellSize), u"6"},
      {"CapIncNum", n(h.CapIncNum), u"0"},
      {"OverWrite", n(h.OverWrite), u"1"},
      {"AutoSize", n(h.AutoSize), u"0"},
      {"HTML CCSID", n(h.htmlCcsid), u"0"},
      {"UseTemplate", n(h.UseTemplate), u"0"},
      {"AutoSizeKB", n(h.AutoSizeKB), u"128"},
      {"ConvInd", n(h.ConvInd), u"0"},
      {"Charset", h.Charset, u""},
      {"Template", h.Template, u""},
      {"TemplateTag", h.TemplateTag, u""},
      {"Caption", h.Caption, u""},
      {"Title", h.Title, u""},
      {"LineLength", n(p.LineLength), u"132"},
      {"PageLength", n(p.PageLength), u"66"},
      {"Headings", n(p.Headings), u"0"},
      {"Truncate", n(p.Truncate), u"1"},
      {"CPI", n(p.CPI), u"10"},
      {"LPI", n(p.LPI), u"6"},
      {"Copies", n(p.Copies), u"1"},
      {"Device", p.Device, u""},
      {"Driver", p.Driver, u""},
      {"Output", p.Output, u""},
      {"EnableGroup", n(s.EnableGroup), u"0"},
      {"MissingFields", n(s.MissingFields), u"0"},
      {"HostFile", s.HostFile, u""},
      {"JoinBy", s.JoinBy, u""},
      {"GroupBy", s.GroupBy, u""},
      {"Select", s.Select, u"*"},
      {"Where", s.Where, u""},
      {"Having", s.Having, u""},
      {"OrderBy", s.OrderBy, u""},
      {"SQLSelect", s.SQLSelect, u""},
  };
  // Shared and own rows are joined so that a single call reports the mismatches of both.
  fields.insert(fields.end(), own.begin(), own.end());
  expectFields(fields);
}

// Follows the same steps as the download test. The values set here differ from the upload
// defaults, for example RecLen goes from 200 back to 92 and CrtOpt from 0 to 2, which is not the
// download default of 1.
TEST_F(RequestDefaults, UploadRequestResetsFieldByField) {
  LuTfSendRequest r;
  scramble(r);
  r.UseFDF = 0;
  r.PCFileType = 12;
  // The field is a pointer to text. A literal lives as long as the program, so the pointer stays
  // valid until the reset points it elsewhere.
  r.decimalSeparator = u",";
  r.SendExtraSheets = 0;
  r.PCFile = u"a";
  r.FDFFile = u"b";
  r.HostFileType = 0;
  r.CrtOpt = 0;
  r.ObjAuth = 3;
  r.sourceFileSwitch = 2;
  r.RecLen = 200;
  r.HostFile = u"L/F";
  r.FRFFile = u"L/R";
  r.FileText = u"f";
  r.MbrText = u"m";

  r.SetDefaults();

  std::vector<Field> fields = commonFields(r);
  const std::vector<Field> own = {
      {"UseFDF", n(r.UseFDF), u"1"},
      {"PCFileType", n(r.PCFileType), u"1"},
      {"decimal separator", t(r.decimalSeparator), u"."},
      {"SendExtraSheets", n(r.SendExtraSheets), u"63"},
      {"PCFile", r.PCFile, u""},
      {"FDFFile", r.FDFFile, u""},
      {"HostFileType", n(r.HostFileType), u"1"},
      {"CrtOpt", n(r.CrtOpt), u"2"},
      {"ObjAuth", n(r.ObjAuth), u"0"},
      {"source-file switch", n(r.sourceFileSwitch), u"0"},
      {"RecLen", n(r.RecLen), u"92"},
      {"HostFile", r.HostFile, u""},
      {"FRFFile", r.FRFFile, u""},
      {"FileText", r.FileText, u""},
      {"MbrText", r.MbrText, u""},
  };
  fields.insert(fields.end(), own.begin(), own.end());
  expectFields(fields);
}

// Three keys of the INI section drive three properties. ForceTranslation sets Convert65535 and
// TabsAreTabs sets ConvertTabs, while UseFieldNames works in reverse: 1 turns UseAlias off. UseSSL
// does not come from the file in these rows but from HCY_HOST_SECURE.
TEST_F(RequestDefaults, PropertiesFollowTheConfigurationFile) {
  struct Case {
    const char* what;
    std::optional<std::string> ini;  // nullopt: no file
    const char* secure;
    uint8_t convert65535, convertTabs, useAlias;
    uint32_t useSsl;
  };
  // A number other than 0 counts as on, so TabsAreTabs=2 is expected to give 1, not 2. Text that
  // is no number and an empty value count as 0, which leaves UseAlias at 1 because of its reversed
  // sense. Section and key names match without regard to case.
  const Case cases[] = {
      {"no file", std::nullopt, nullptr, 0, 0, 1, 3},
      {"switches on", "[Halcyra Data Transfer]\r\nForceTranslation=1\r\nTabsAreTabs=2\r\nUseFieldNames=1\r\n",
       nullptr, 1, 1, 0, 3},
      {"switches off",
       "[Halcyra Data Transfer]\r\nForceTranslation=0\r\nTabsAreTabs=0\r\nUseFieldNames=0\r\n", nullptr, 0, 0,
       1, 3},
      {"names without case, other section ignored",
       "[Other]\r\nForceTranslation=1\r\n[halcyra data transfer]\r\nusefieldnames=2\r\n", nullptr, 0, 0, 0,
       3},
      {"garbage values",
       "[Halcyra Data Transfer]\r\nForceTranslation=yes\r\nTabsAreTabs=\r\nUseFieldNames=x\r\n", nullptr, 0,
       0, 1, 3},
      {"secure sockets by default", std::nullopt, "1", 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    if (c.ini) {
      writeIni(*c.ini);
    } else {
      // The rows share one directory, so the file of the row before has to go. Without this the
      // last row would read the garbage values and not test a missing file.
      std::remove(windowsDir.native("HCYTFR.INI").c_str());
    }
    // Lives for one pass of the loop and covers the fixture's own setting of the same variable, so
    // a row with "1" does not affect the row after it.
    ScopedEnv sslDefault("HCY_HOST_SECURE", c.secure ? std::optional<std::string>(c.secure) : std::nullopt);
    LuTfRequestProperties p;
    // 7 is a value that no row expects, so a pass proves that SetDefaults wrote the field even
    // where the result is 0.
    p.Convert65535 = 7;
    // SetDefaults also returns a value, which has to agree with UseAlias as it is stored.
    EXPECT_EQ(p.SetDefaults(), c.useAlias) << c.what;
    EXPECT_EQ(p.Convert65535, c.convert65535) << c.what;
    EXPECT_EQ(p.ConvertTabs, c.convertTabs) << c.what;
    EXPECT_EQ(p.UseAlias, c.useAlias) << c.what;
    EXPECT_EQ(p.UseSSL, c.useSsl) << c.what;
  }
}

TEST_F(RequestDefaults, StandardFdfSwitchChoosesTheLineForm) {
  // Set before the request is built and reset, so that the defaults see it. With the switch off,
  // as in the download test, FDFFormat is 1.
  luTfGlobals().standardFdf = true;
  LuTfReceiveRequest r;
  r.SetDefaults();
  EXPECT_EQ(r.FDFFormat, 0u);
}

// The default system is taken over as it stands, even when it is only blanks. SetHostName removes
// blanks at the end but keeps those in front and inside: " A B " becomes " A B", and a name of
// blanks becomes empty.
TEST_F(RequestDefaults, HostNameIsTheDefaultSystemAsGivenAndTheSetterTrims) {
  ScopedEnv name("HCY_HOST_SYSTEM", "  ");
  LuTfSendRequest r;
  r.SetDefaults();
  EXPECT_EQ(r.HostName, u"  ");
  r.SetHostName(u"SYSB   ");
  EXPECT_EQ(r.HostName, u"SYSB");
  r.SetHostName(u"   ");
  EXPECT_EQ(r.HostName, u"");
  r.SetHostName(u" A B ");
  EXPECT_EQ(r.HostName, u" A B");
}

// One row holds the four locale settings and the process default that go in, followed by the four
// texts that have to come out.
struct LocaleCase {
  const char* what;
  const char* timeSep;
  const char* dateSep;
  const char* decimal;
  const char* dateFormat;
  // A digit as a character, not a number: u'5' selects ISO and u'8' JIS, while u'9' is outside the
  // range and leaves the choice to the locale.
  char16_t processDefault;  // "DefaultDateFmt", 0 for none
  std::u16string timeSepOut, dateFormatOut, dateSepOut, decimalOut;
};

// GoogleTest finds this function through the namespace of the parameter type, so it has to stay
// beside the struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.what;
}

class FormatOptionDefaults : public RequestDefaults, public ::testing::WithParamInterface<LocaleCase> {};

// Checks the defaults along two paths: the members of a newly built options record and the free
// luTfDefault functions. Both have to give the same texts for the same locale.
TEST_P(FormatOptionDefaults, FollowTheUserLocale) {
  const LocaleCase& c = GetParam();
  ScopedEnv ts("HCY_LOCALE_TIME_SEP", c.timeSep);
  ScopedEnv ds("HCY_LOCALE_DATE_SEP", c.dateSep);
  ScopedEnv dec("HCY_LOCALE_DECIMAL", c.decimal);
  ScopedEnv df("HCY_LOCALE_DATE_FORMAT", c.dateFormat);
  luTfGlobals().defaultDateFmt = c.processDefault;
  // The test sets the flag itself, with the digits 1 to 8 as the valid range. For u'9' it is
  // false, so the row with "dd/MM/yyyy" expects DMY from the locale.
  luTfGlobals().defaultDateFmtGiven = c.processDefault >= u'1' && c.processDefault <= u'8';

  // Constructed only after the variables and globals are set, because the constructor alone fills
  // in the defaults; SetDefaults is not called here.
  LuTfFormatOptions o;
  EXPECT_EQ(o.IgnoreDecErr, 1);
  EXPECT_EQ(t(o.timeFormat), u"HMS");
  EXPECT_EQ(t(o.timeSeparator), c.timeSepOut);
  EXPECT_EQ(t(o.dateFormat), c.dateFormatOut);
  EXPECT_EQ(t(o.dateSeparator), c.dateSepOut);
  EXPECT_EQ(t(o.decimalSeparator), c.decimalOut);
  EXPECT_EQ(o.timeIsHms, 1);
  // Derived from the expected format, so the table needs no column for it. These four formats use
  // the date separator; ISO and JIS, the other formats in the table, do not.
  const bool hasSep = c.dateFormatOut == u"MDY" || c.dateFormatOut == u"DMY" || c.dateFormatOut == u"YMD" ||
                      c.dateFormatOut == u"JUL";
  EXPECT_EQ(o.dateHasSeparator, hasSep ? 1 : 0);

  EXPECT_EQ(t(luTfDefaultTimeSep()), c.timeSepOut);
  EXPECT_EQ(t(luTfDefaultDateSep()), c.dateSepOut);
  EXPECT_EQ(t(luTfDefaultDateFmt()), c.dateFormatOut);
  EXPECT_EQ(t(luTfDefaultDecimalSep()), c.decimalOut);
  EXPECT_EQ(t(luTfDefaultTimeFmt()), u"HMS");
}

// The date order follows the day, month and year letters of the pattern, with or without
// separators: "ddMMyyyy" gives DMY. A separator that is not accepted falls back to a fixed one:
// time "h" to ":", date "x" to "-", decimal "'" to ".". A blank is accepted for time and date but
// not as a decimal separator. A process default replaces the date format only: with u'5' the
// German row still has "." as its date separator.
INSTANTIATE_TEST_SUITE_P(
    Locales, FormatOptionDefaults,
    ::testing::Values(
        LocaleCase{"US", ":", "/", ".", "M/d/yyyy", 0, u":", u"MDY", u"/", u"."},
        LocaleCase{"German", ":", ".", ",", "dd.MM.yyyy", 0, u":", u"DMY", u".", u","},
        LocaleCase{"Finnish time", ".", ".", ",", "d.M.yyyy", 0, u".", u"DMY", u".", u","},
        LocaleCase{"ISO order", ":", "-", ".", "yyyy-MM-dd", 0, u":", u"YMD", u"-", u"."},
        LocaleCase{"blank separators", " ", " ", " ", "dd MM yyyy", 0, u" ", u"DMY", u" ", u"."},
        LocaleCase{"comma separators", ",", ",", ",", "MM,dd,yyyy", 0, u",", u"MDY", u",", u","},
        LocaleCase{"unknown separators", "h", "x", "'", "ddMMyyyy", 0, u":", u"DMY", u"-", u"."},
        LocaleCase{"process default ISO wins", ":", ".", ",", "dd.MM.yyyy", u'5', u":", u"ISO", u".", u","},
        LocaleCase{"process default JIS", ":", "/", ".", "M/d/yyyy", u'8', u":", u"JIS", u"/", u"."},
        LocaleCase{"process default 9 is not given", ":", "/", ".", "dd/MM/yyyy", u'9', u":", u"DMY", u"/",
                   u"."}));

// Zero characters and an empty pattern stand for settings that could not be read. The date
// separator shows that the fallback is in use: the fixture's locale would give "/", and "-" is
// expected.
TEST_F(RequestDefaults, FormatOptionsWhenTheLocaleCannotBeRead) {
  reqtest::ScopedLocale scoped;
  scoped.locale.timeSep = 0;
  scoped.locale.dateSep = 0;
  scoped.locale.decimal = 0;
  scoped.locale.shortDate = u"";
  LuTfFormatOptions o;
  EXPECT_EQ(t(o.timeSeparator), u":");
  EXPECT_EQ(t(o.dateSeparator), u"-");
  EXPECT_EQ(t(o.dateFormat), u"MDY");
  EXPECT_EQ(t(o.decimalSeparator), u".");
}

// A row names the setter and the field it changes through pointers to members, so one test body
// serves all the setters.
struct SetterCase {
  const char* what;
  void (LuTfFormatOptions::*setter)(const char16_t*);
  const char16_t* text;
  // The extra const makes this a read-only view of the field: the test can compare the text but
  // has to change it through the setter.
  const char16_t* const LuTfFormatOptions::*field;
  std::u16string stored;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
  *os << c.what;
}

class FormatOptionSetters : public RequestDefaults, public ::testing::WithParamInterface<SetterCase> {};

// The locale set below gives the defaults "." for time and date, "," for decimals and YMD for the
// date format. A row that expects one of these for a different input therefore shows a refused
// text and not one that was stored.
TEST_P(FormatOptionSetters, StoreKeywordsOrTheDefault) {
  const SetterCase& c = GetParam();
  // A locale whose defaults differ from the keywords tried.
  ScopedEnv ts("HCY_LOCALE_TIME_SEP", ".");
  ScopedEnv ds("HCY_LOCALE_DATE_SEP", ".");
  ScopedEnv dec("HCY_LOCALE_DECIMAL", ",");
  ScopedEnv df("HCY_LOCALE_DATE_FORMAT", "yyyy.MM.dd");
  LuTfFormatOptions o;
  (o.*c.setter)(c.text);
  EXPECT_EQ(t(o.*c.field), c.stored);
}

using O = LuTfFormatOptions;
// The setters differ in what they take. "DFT" is stored as it is for the time format, but for the
// date format it turns into the default, here YMD. A slash is a date separator but no time
// separator, and a colon the other way round. Brackets are taken off for time and date, so "[:]"
// is stored as ":", while "[.]" is refused as a decimal separator. Keywords have to match in full:
// "MDYY" gives the default.
INSTANTIATE_TEST_SUITE_P(
    Setters, FormatOptionSetters,
    ::testing::Values(
        SetterCase{"time HMS", &O::SetTimeFormat, u"HMS", &O::timeFormat, u"HMS"},
        SetterCase{"time ISO", &O::SetTimeFormat, u"ISO", &O::timeFormat, u"ISO"},
        SetterCase{"time USA", &O::SetTimeFormat, u"USA", &O::timeFormat, u"USA"},
        SetterCase{"time EUR", &O::SetTimeFormat, u"EUR", &O::timeFormat, u"EUR"},
        SetterCase{"time JIS", &O::SetTimeFormat, u"JIS", &O::timeFormat, u"JIS"},
        SetterCase{"time DFT kept", &O::SetTimeFormat, u"DFT", &O::timeFormat, u"DFT"},
        SetterCase{"time lower case", &O::SetTimeFormat, u"hms", &O::timeFormat, u"HMS"},
        SetterCase{"time DDS", &O::SetTimeFormat, u"DDS", &O::timeFormat, u"HMS"},
        SetterCase{"time null", &O::SetTimeFormat, nullptr, &O::timeFormat, u"HMS"},
        SetterCase{"date MDY", &O::SetDateFormat, u"MDY", &O::dateFormat, u"MDY"},
        SetterCase{"date DMY", &O::SetDateFormat, u"DMY", &O::dateFormat, u"DMY"},
        SetterCase{"date JUL", &O::SetDateFormat, u"JUL", &O::dateFormat, u"JUL"},
        SetterCase{"date ISO", &O::SetDateFormat, u"ISO", &O::dateFormat, u"ISO"},
        SetterCase{"date USA", &O::SetDateFormat, u"USA", &O::dateFormat, u"USA"},
        SetterCase{"date EUR", &O::SetDateFormat, u"EUR", &O::dateFormat, u"EUR"},
        SetterCase{"date JIS", &O::SetDateFormat, u"JIS", &O::dateFormat, u"JIS"},
        SetterCase{"date DFT", &O::SetDateFormat, u"DFT", &O::dateFormat, u"YMD"},
        SetterCase{"date too long", &O::SetDateFormat, u"MDYY", &O::dateFormat, u"YMD"},
        SetterCase{"time separator colon", &O::SetTimeSeparator, u":", &O::timeSeparator, u":"},
        SetterCase{"time separator comma", &O::SetTimeSeparator, u",", &O::timeSeparator, u","},
        SetterCase{"time separator blank", &O::SetTimeSeparator, u" ", &O::timeSeparator, u" "},
        SetterCase{"time separator bracketed", &O::SetTimeSeparator, u"[:]", &O::timeSeparator, u":"},
        SetterCase{"time separator slash", &O::SetTimeSeparator, u"/", &O::timeSeparator, u"."},
        SetterCase{"time separator NUL", &O::SetTimeSeparator, u"NUL", &O::timeSeparator, u"."},
        SetterCase{"time separator empty", &O::SetTimeSeparator, u"", &O::timeSeparator, u"."},
        SetterCase{"date separator point bracketed", &O::SetDateSeparator, u"[.]", &O::dateSeparator, u"."},
        SetterCase{"date separator slash", &O::SetDateSeparator, u"/", &O::dateSeparator, u"/"},
        SetterCase{"date separator dash", &O::SetDateSeparator, u"-", &O::dateSeparator, u"-"},
        SetterCase{"date separator blank bracketed", &O::SetDateSeparator, u"[ ]", &O::dateSeparator, u" "},
        SetterCase{"date separator colon", &O::SetDateSeparator, u":", &O::dateSeparator, u"."},
        SetterCase{"date separator DFT", &O::SetDateSeparator, u"DFT", &O::dateSeparator, u"."},
        SetterCase{"decimal point", &O::SetDecimalSeparator, u".", &O::decimalSeparator, u"."},
        SetterCase{"decimal comma", &O::SetDecimalSeparator, u",", &O::decimalSeparator, u","},
        SetterCase{"decimal bracketed is no separator", &O::SetDecimalSeparator, u"[.]", &O::decimalSeparator,
                   u","},
        SetterCase{"decimal DFT", &O::SetDecimalSeparator, u"DFT", &O::decimalSeparator, u","}));

TEST_F(RequestDefaults, FormatSettersKeepTheFlagsInStep) {
  // The flags say what the format texts are, whichever setter changed them last; a description
  // written from the options then names the separators that apply.
  struct Case {
    const char16_t* timeFormat;
    const char16_t* dateFormat;
    uint8_t timeIsHms, dateHasSeparator;
  };
  // The third row shows how DFT differs between the two. The time text stays "DFT", which is not
  // HMS, so its flag is 0. The date text becomes the fixture's MDY, so its flag is 1.
  for (const Case& c : {Case{u"USA", u"ISO", 0, 0}, Case{u"HMS", u"JUL", 1, 1}, Case{u"DFT", u"DFT", 0, 1},
                        Case{u"EUR", u"YMD", 0, 1}}) {
    LuTfFormatOptions o;
    o.SetTimeFormat(c.timeFormat);
    o.SetDateFormat(c.dateFormat);
    EXPECT_EQ(o.timeIsHms, c.timeIsHms) << hcy::toUtf8(c.timeFormat);
    EXPECT_EQ(o.dateHasSeparator, c.dateHasSeparator) << hcy::toUtf8(c.dateFormat);
  }
  // With ISO as the process default a new record starts with the flag off, so the call to
  // SetDateFormat below has to turn it on. The rows above cover the other direction, from MDY to
  // ISO.
  luTfGlobals().defaultDateFmt = u'5';
  luTfGlobals().defaultDateFmtGiven = true;
  LuTfFormatOptions iso;
  EXPECT_EQ(iso.dateHasSeparator, 0);
  iso.SetDateFormat(u"MDY");
  EXPECT_EQ(iso.dateHasSeparator, 1);
}

// The format fields are pointers into the record's own texts array. Copying them member by member
// would leave the copy pointing into its source, where it would change with the source and dangle
// once that is gone. Copy construction and assignment are separate code paths, so both are tried.
TEST_F(RequestDefaults, CopiedOptionsPointAtTheirOwnTexts) {
  LuTfFormatOptions a;
  a.SetDateFormat(u"ISO");
  a.SortTable = u"T";
  LuTfFormatOptions b(a);
  LuTfFormatOptions c;
  c = a;
  for (const LuTfFormatOptions* copy : {&b, &c}) {
    EXPECT_EQ(t(copy->dateFormat), u"ISO");
    EXPECT_EQ(copy->SortTable, u"T");
    // Compares addresses, not characters: the pointer has to lead into the copy's own array. Slot
    // 0 holds the time format, slot 2 the date format and slot 4 the decimal separator.
    EXPECT_EQ(copy->dateFormat, copy->texts[2]);
    EXPECT_EQ(copy->timeFormat, copy->texts[0]);
    EXPECT_EQ(copy->decimalSeparator, copy->texts[4]);
  }
  // Changing the source afterwards must not reach the copy, which still has to read ISO.
  a.SetDateFormat(u"EUR");
  EXPECT_EQ(t(b.dateFormat), u"ISO");
  LuTfReceiveRequest r1;
  r1.formatOptions.SetDateFormat(u"JIS");
  // The same rule has to hold when the options are copied as part of a whole request.
  LuTfReceiveRequest r2 = r1;
  EXPECT_EQ(r2.formatOptions.dateFormat, r2.formatOptions.texts[2]);
  EXPECT_EQ(t(r2.formatOptions.dateFormat), u"JIS");
}

TEST_F(RequestDefaults, DisplayFontIsOwnedAndCopiedWhole) {
  // The flag is set by hand with no record behind it. Release has to cope with the null pointer
  // and still clear the flag.
  LuTfDisplayFont absent;
  absent.present = 1;
  absent.Release();
  EXPECT_EQ(absent.present, 0);
  EXPECT_EQ(absent.font, nullptr);

  LuTfLogFont logFont{};
  logFont.lfHeight = -12;
  // A face name that fills the whole array, with no zero at its end. The stored copy has to end in
  // one, so its element 31 is expected to be 0 and not u'A'.
  for (char16_t& c : logFont.lfFaceName) c = u'A';  // not terminated
  LuTfChooseFont dialog{};
  dialog.iPointSize = 100;
  dialog.lpLogFont = &logFont;

  LuTfDisplayFont font;
  // With one argument the font details are taken from the record that lpLogFont points to. That
  // record is a local variable here, so keeping the pointer would tie the request to its lifetime.
  font.Set(dialog);
  // An ASSERT, because the lines below follow the pointer and a null would end the whole test
  // program.
  ASSERT_NE(font.font, nullptr);
  EXPECT_EQ(font.present, 1);
  EXPECT_EQ(font.font->iPointSize, 100);
  ASSERT_NE(font.font->lpLogFont, nullptr);
  EXPECT_NE(font.font->lpLogFont, &logFont) << "the copy owns its own LOGFONT record";
  EXPECT_EQ(font.font->lpLogFont->lfHeight, -12);
  EXPECT_EQ(font.font->lpLogFont->lfFaceName[31], 0);

  LuTfDisplayFont copy = font;
  EXPECT_NE(copy.font, font.font);
  EXPECT_NE(copy.font->lpLogFont, font.font->lpLogFont);
  // Released before the copy is read again: if the two shared a record, the next check would read
  // freed memory.
  font.Release();
  EXPECT_EQ(copy.font->lpLogFont->lfHeight, -12);

  LuTfReceiveRequest r;
  r.displayFont.Set(dialog);
  r.displayFont.Set(dialog);  // replaces the first without leaving it behind
  // The reset has to drop the font as well, leaving a null pointer.
  r.SetDefaults();
  EXPECT_EQ(r.displayFont.font, nullptr);
}

// A point taken from the FDF does not give a point: under a locale with a decimal comma the
// request ends up with ",". A character that is no separator, such as ";", also gives the
// locale's.
TEST_F(RequestDefaults, UploadDecimalSeparatorFromAnFdf) {
  ScopedEnv dec("HCY_LOCALE_DECIMAL", ",");
  LuTfSendRequest r;
  luTfSendRequestSetDecimalSep(&r, u',');
  EXPECT_EQ(t(r.decimalSeparator), u",");
  luTfSendRequestSetDecimalSep(&r, u'.');
  EXPECT_EQ(t(r.decimalSeparator), u",") << "the locale's separator";
  // Covers the earlier setting of the same variable. The two end in reverse order, so each puts
  // back what it found.
  ScopedEnv point("HCY_LOCALE_DECIMAL", ".");
  luTfSendRequestSetDecimalSep(&r, u';');
  EXPECT_EQ(t(r.decimalSeparator), u".");
  r.SetDefaults();
  EXPECT_EQ(t(r.decimalSeparator), u".");
}

TEST_F(RequestDefaults, DefaultPrinterFillsThePrinterBlock) {
  LuTfReceiveRequest r;
  // Old values in all three fields show later that a missing printer clears them and does not just
  // leave them alone.
  r.printer.Device = u"old";
  r.printer.Driver = u"old";
  r.printer.Output = u"old";
  {
    // The text holds device, driver and output in that order, separated by commas. The inner block
    // ends this setting, so the call after it runs without a default printer again.
    ScopedEnv set("HCY_DEFAULT_PRINTER", "Office,pdf,lp0");
    luTfGetDefaultPrinter(&r);
    EXPECT_EQ(r.printer.Device, u"Office");
    EXPECT_EQ(r.printer.Driver, u"pdf");
    EXPECT_EQ(r.printer.Output, u"lp0");
  }
  luTfGetDefaultPrinter(&r);  // no default printer
  EXPECT_EQ(r.printer.Device, u"");
  EXPECT_EQ(r.printer.Driver, u"");
  EXPECT_EQ(r.printer.Output, u"");
  // A null request has to be accepted; the check is simply that the call returns.
  luTfGetDefaultPrinter(nullptr);
}

// The constructor stores the position and name unchanged, turns kEnd into the flag value 1 and
// sets the reserved field to 0.
TEST_F(RequestDefaults, LibraryEntriesAreKeptAsMade) {
  const LuTfLibraryEntry e(3, u"MYLIB", LuTfLibraryEntry::kEnd);
  EXPECT_EQ(e.position, 3u);
  EXPECT_EQ(e.flag, 1);
  EXPECT_EQ(e.reserved, 0u);
  EXPECT_EQ(e.name, u"MYLIB");
}

}  // namespace
