/*
 * Pins how a download request is stored as sectioned key=value text and read back: missing keys,
 * values out of range, older versions, library lists, encodings and damaged files. Tests fill a
 * LuTfReceiveRequest, pass it through the shared fixture's write, read or readText, or through the
 * library calls on a LuTfIniFile, and then inspect the request, the stored keys or the raw bytes.
 * fileFields flattens a request into named text values so that whole requests can be compared, and
 * fillAwayFromDefaults supplies a request that makes lost fields show up. The table-driven suites
 * derive from the same fixture and add a case struct each. badKey and badKeySection describe the
 * preceding read, so they are checked after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
using reqfile::t;

// Every field a download request file holds, in the order of its sections.
std::vector<Field> fileFields(const LuTfReceiveRequest& r) {
  // The names pushed below are also lookup keys for fieldValue: the range table and the defaults
  // test find a field by this exact text, so a renamed entry must be renamed there too. Most match
  // the key in the file; a key that packs several members, such as TabMap or CapStyle, is split
  // into one entry per member so that a mismatch names the bit that went wrong.
  const LuTfRequestProperties& p = r.properties;
  const LuTfFormatOptions& o = r.formatOptions;
  const LuTfPrinterOptions& pr = r.printer;
  const LuTfHtmlOptions& h = r.html;
  const LuTfSqlClauses& s = r.sql;
  std::vector<Field> f = {
      {"Version", r.Version},
      {"HostName", r.HostName},
      {"HostFile", s.HostFile},
      {"Database", p.Database},
      {"OutputDevice", n(r.OutputDevice)},
      {"PCFileType", n(r.PCFileType)},
      {"PCFile", r.PCFile},
      {"CrtOpt", n(r.CrtOpt)},
      {"SaveFDF", n(r.SaveFDF)},
      {"FDFFile", r.FDFFile},
      {"FDFFormat", n(r.FDFFormat)},
      {"ConvType", n(r.ConvType)},
      {"OtherCCSID", n(r.OtherCCSID)},
      {"FileOps", n(r.FileOps)},
      {"Select", s.Select},
      {"Where", s.Where},
      {"OrderBy", s.OrderBy},
      {"GroupBy", s.GroupBy},
      {"Having", s.Having},
      {"JoinBy", s.JoinBy},
      {"SQLSelect", s.SQLSelect},
      {"EnableGroup", n(s.EnableGroup)},
      {"MissingFields", n(s.MissingFields)},
      {"IgnoreDecErr", n(o.IgnoreDecErr)},
      {"TimeSep", t(o.timeSeparator)},
      {"TimeFmt", t(o.timeFormat)},
      {"DateSep", t(o.dateSeparator)},
      {"DateFmt", t(o.dateFormat)},
      {"DecimalSep", t(o.decimalSeparator)},
      {"SortSeq", n(o.SortSeq)},
      {"SortTable", o.SortTable},
      {"Lang", n(o.Lang)},
      {"LangID", o.LangID},
      {"LineLength", n(pr.LineLength)},
      {"Truncate", n(pr.Truncate)},
      {"Headings", n(pr.Headings)},
      {"PageLength", n(pr.PageLength)},
      {"Device", pr.Device},
      {"Driver", pr.Driver},
      {"Output", pr.Output},
      {"Copies", n(pr.Copies)},
      {"CPI", n(pr.CPI)},
      {"LPI", n(pr.LPI)},
      {"AutoSize", n(h.AutoSize)},
      {"AutoSizeKB", n(h.AutoSizeKB)},
      {"OverWrite", n(h.OverWrite)},
      {"Charset", h.Charset},
      {"ConvInd", n(h.ConvInd)},
      {"Title", h.Title},
      {"IncDateTime", n(h.IncDateTime)},
      {"DateTimeLoc", n(h.DateTimeLoc)},
      {"TabAlign", n(h.TabAlign)},
      {"TabRows", n(h.TabRows)},
      {"TabCols", n(h.TabCols)},
      {"TabBW", n(h.TabBW)},
      {"TabCS", n(h.TabCS)},
      {"TabCP", n(h.TabCP)},
      {"TabWidth", n(h.TabWidth)},
      {"TabWidthP", n(h.TabWidthP)},
      {"table-map flag 0", n(h.tabMap0)},
  };
  // The six flags share one member array, and the labels run from 1 to 6 because flag 0 is a
  // separate member listed above.
  for (int i = 0; i < 6; ++i) f.push_back({"table-map flag " + std::to_string(i + 1), n(h.tabMap1to6[i])});
  f.push_back({"table-map choice", n(h.tabMapChoice)});
  f.push_back({"table-map form", n(h.tabMapForm)});
  f.push_back({"CapAlign", n(h.CapAlign)});
  for (int i = 0; i < 5; ++i) f.push_back({"caption style " + std::to_string(i), n(h.capStyle[i])});
  f.push_back({"CapSize", n(h.CapSize)});
  f.push_back({"CapIncNum", n(h.CapIncNum)});
  f.push_back({"Caption", h.Caption});
  // Index 0 of the alignment arrays is the header row and index 1 the general rows, which the four
  // RowAlign keys spell as Hdr and Gen. The row styles below use the same order.
  f.push_back({"RowAlignHdrV", n(h.rowAlignV[0])});
  f.push_back({"RowAlignHdrH", n(h.rowAlignH[0])});
  f.push_back({"RowAlignGenV", n(h.rowAlignV[1])});
  f.push_back({"RowAlignGenH", n(h.rowAlignH[1])});
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 5; ++i)
      f.push_back({"row style " + std::to_string(row) + "." + std::to_string(i), n(h.rowStyle[row][i])});
  }
  f.push_back({"CellAlignT", n(h.CellAlignT)});
  f.push_back({"CellAlignN", n(h.CellAlignN)});
  f.push_back({"CellWrap", n(h.CellWrap)});
  f.push_back({"CellSize", n(h.CellSize)});
  f.push_back({"UseTemplate", n(h.UseTemplate)});
  f.push_back({"Template", h.Template});
  f.push_back({"TemplateTag", h.TemplateTag});
  f.push_back({"font present", n(r.displayFont.present)});
  // The font entries are added just when both records exist, since either pointer may be null. Two
  // requests of which one has a font therefore give lists of different length, and "font present"
  // above still tells them apart.
  if (r.displayFont.font && r.displayFont.font->lpLogFont) {
    const LuTfChooseFont& c = *r.displayFont.font;
    const LuTfLogFont& l = *c.lpLogFont;
    f.push_back({"Name", std::u16string(l.lfFaceName)});
    // Signed members are cast so that they print as unsigned 32-bit text. A height of -16 appears
    // here as 4294967280, while the file itself holds -16; both sides of a comparison go through
    // the same cast, so they still match.
    f.push_back({"PointSize", n(static_cast<uint32_t>(c.iPointSize))});
    f.push_back({"Color", n(c.rgbColors)});
    f.push_back({"Type", n(c.nFontType)});
    f.push_back({"Height", n(static_cast<uint32_t>(l.lfHeight))});
    f.push_back({"Width", n(static_cast<uint32_t>(l.lfWidth))});
    f.push_back({"Escapement", n(static_cast<uint32_t>(l.lfEscapement))});
    f.push_back({"Orientation", n(static_cast<uint32_t>(l.lfOrientation))});
    f.push_back({"Weight", n(static_cast<uint32_t>(l.lfWeight))});
    f.push_back({"Italic", n(l.lfItalic)});
    f.push_back({"UnderLn", n(l.lfUnderline)});
    f.push_back({"StrikeOut", n(l.lfStrikeOut)});
    f.push_back({"FCharSet", n(l.lfCharSet)});
    f.push_back({"OutPrecision", n(l.lfOutPrecision)});
    f.push_back({"ClipPrecision", n(l.lfClipPrecision)});
    f.push_back({"Quality", n(l.lfQuality)});
    f.push_back({"PitchAndFamily", n(l.lfPitchAndFamily)});
  }
  f.push_back({"StoreDecFAsChar", n(p.StoreDecFAsChar)});
  f.push_back({"UseAlias", n(p.UseAlias)});
  f.push_back({"SQLStmt", n(p.SQLStmt)});
  // Adds the remaining property fields, among them Check4Untrans, Notify, UseSSL and "library
  // entries", which is why tests can look those names up although they are not pushed in this
  // function.
  reqfile::appendSharedPropertyFields(f, p);
  return f;
}

// A request whose every file field is away from both its reset value and its reader default.
void fillAwayFromDefaults(LuTfReceiveRequest& r) {
  r.Version = u"2.0";
  r.HostName = u"SYSB";
  // Mixes plain and double-quoted names. The unquoted parts are already in upper case, so the
  // writer's folding leaves this value as it is, and the lower-case letters inside the quotes show
  // that quoted text is not folded.
  r.sql.HostFile = u"MYLIB/SALES(M1),\"mixed\"/\"Lower\"";
  r.properties.Database = u"POOL1";
  // Must be 1 here: the writer leaves out the whole Printer section for device 0, and the printer
  // values set below would then be lost on the way through the file.
  r.OutputDevice = 1;
  r.PCFileType = 12;
  // The accented letters take different bytes in the ANSI page and in UTF-16, so the path also
  // exercises the conversion of text in both directions.
  r.PCFile = u"/data/sales \u00E9t\u00E9.xls";
  r.CrtOpt = 3;
  // Zero on purpose, because the reader gives 1 when the key is missing. StoreDecFAsChar,
  // UseAlias, Notify, DispLongSchemaName and UseCompression are zero below for the same reason.
  r.SaveFDF = 0;
  r.FDFFile = u"/data/sales.fdf";
  r.FDFFormat = 1;
  r.ConvType = 5;
  r.OtherCCSID = 1208;
  r.FileOps = 0x1DFE5D3F;  // ASCIITruncation clear
  r.sql.Select = u"A, B";
  r.sql.Where = u"A > 'x=1'";
  r.sql.OrderBy = u"A DESC";
  r.sql.GroupBy = u"A, B";
  r.sql.Having = u"COUNT(*) > 1";
  r.sql.JoinBy = u"T1.A = T2.A";
  r.sql.SQLSelect = u"SELECT * FROM MYLIB/SALES";
  r.sql.EnableGroup = 1;
  r.sql.MissingFields = 1;
  LuTfFormatOptions& o = r.formatOptions;
  o.IgnoreDecErr = 0;
  o.SetTimeSeparator(u".");
  o.SetTimeFormat(u"ISO");
  // A single blank is stored in brackets as "[ ]". Blanks at the end of a plain value are dropped
  // on reading, as the hand-written HostName shows, so the brackets are what keeps this separator.
  o.SetDateSeparator(u" ");
  o.SetDateFormat(u"JUL");
  o.SetDecimalSeparator(u",");
  o.SortSeq = 2;
  o.SortTable = u"QSYS/QSYSTRNTBL";
  o.Lang = 1;
  o.LangID = u"DEU";
  LuTfPrinterOptions& pr = r.printer;
  pr.LineLength = 200;
  pr.Truncate = 1;
  pr.Headings = 1;
  pr.PageLength = 100;
  pr.Device = u"Printer One";
  pr.Driver = u"drv";
  pr.Output = u"lp0";
  pr.Copies = 3;
  pr.CPI = 15;
  pr.LPI = 8;
  LuTfHtmlOptions& h = r.html;
  h.AutoSize = 1;
  h.AutoSizeKB = 64000;
  h.OverWrite = 1;
  h.Charset = u"utf-8";
  h.ConvInd = 2;
  h.Title = u"Sales";
  h.IncDateTime = 1;
  h.DateTimeLoc = 3;
  h.TabAlign = 2;
  h.TabRows = 32000;
  h.TabCols = 7;
  h.TabBW = 255;
  h.TabCS = 4;
  h.TabCP = 5;
  h.TabWidth = 640;
  h.TabWidthP = 1;
  h.tabMap0 = 0;
  // Alternates 0 and 1, so flags 1, 3 and 5 of the array are set. In TabMap they give 4 + 16 + 64
  // = 84; choice 2 adds 384 and form 4 adds 512, which makes the 980 expected in the file.
  for (int i = 0; i < 6; ++i) h.tabMap1to6[i] = i % 2;
  h.tabMapChoice = 2;
  h.tabMapForm = 4;
  h.CapAlign = 4;
  // An uneven pattern, so that reversed or shifted bits would be noticed. Element i is bit i of
  // CapStyle: 2 + 4 + 16 = 22.
  const uint8_t capStyle[5] = {0, 1, 1, 0, 1};
  std::copy(std::begin(capStyle), std::end(capStyle), h.capStyle);
  h.CapSize = 7;
  h.CapIncNum = 1;
  h.Caption = u"Table";
  h.rowAlignV[0] = 1;
  h.rowAlignH[0] = 2;
  h.rowAlignV[1] = 3;
  h.rowAlignH[1] = 4;
  // The header row packs to 2 + 8 + 16 = 26 and the general row to 1 + 2 + 4 = 7. Two different
  // patterns reveal a swap of the rows.
  const uint8_t rowStyles[2][5] = {{0, 1, 0, 1, 1}, {1, 1, 1, 0, 0}};
  // Copies both rows in one go, which relies on rowStyle being two rows of five bytes laid out
  // like the local array.
  std::memcpy(h.rowStyle, rowStyles, sizeof(rowStyles));
  h.CellAlignT = 3;
  h.CellAlignN = 4;
  h.CellWrap = 1;
  h.CellSize = 5;
  h.UseTemplate = 1;
  h.Template = u"/data/t.html";
  h.TemplateTag = u"<!--here-->";
  LuTfChooseFont font{};
  font.iPointSize = 120;
  font.rgbColors = 0x00FF8040;
  font.nFontType = 0x2000;
  LuTfLogFont logFont{};
  const std::u16string face = u"Courier New";
  // Copies the eleven characters without a terminator; the zero-initialised record supplies it.
  // fileFields reads the face name up to that zero.
  std::copy(face.begin(), face.end(), logFont.lfFaceName);
  // A negative height checks that the sign survives the trip through text.
  logFont.lfHeight = -16;
  logFont.lfWidth = 8;
  logFont.lfEscapement = 900;
  logFont.lfOrientation = 450;
  logFont.lfWeight = 700;
  logFont.lfItalic = 1;
  logFont.lfUnderline = 1;
  logFont.lfStrikeOut = 1;
  logFont.lfCharSet = 238;
  logFont.lfOutPrecision = 3;
  logFont.lfClipPrecision = 2;
  logFont.lfQuality = 5;
  logFont.lfPitchAndFamily = 49;
  // Set takes both records, so lpLogFont is not filled in by hand here. Users of the request then
  // reach the second record through displayFont.font->lpLogFont.
  r.displayFont.Set(font, logFont);
  LuTfRequestProperties& p = r.properties;
  p.Check4Untrans = 1;
  p.Convert65535 = 1;
  p.StoreDecFAsChar = 0;
  p.UseAlias = 0;
  p.Notify = 0;
  p.SQLStmt = 1;
  p.DisSysName = 1;
  p.DispLongSchemaName = 0;
  p.AutoRun = 1;
  p.AutoClose = 1;
  p.ShowWarnings = 21;
  p.UseSSL = 1;
  // The value 3 is needed for UserID to be written at all; with user option 2 the writer omits the
  // key, and the user ID set below would not come back.
  p.UserOption = 3;
  p.UserID = u"TESTER";
  p.UseCompression = 0;
  // The first number is the position, which is the number in the key minus one: position 0 is
  // stored as Lib1. kFront is written as the letter B and kEnd as E, so the list becomes "B QGPL",
  // "E MYLIB" and "B "libx"".
  p.libraryList = {LuTfLibraryEntry(0, u"QGPL", LuTfLibraryEntry::kFront),
                   LuTfLibraryEntry(1, u"MYLIB", LuTfLibraryEntry::kEnd),
                   LuTfLibraryEntry(2, u"\"libx\"", LuTfLibraryEntry::kFront)};
}

using DownloadRequestFile = reqfile::RequestFileIo<LuTfReceiveRequest>;

// ---------------------------------------------------------------------------------------------------
// Written and read back

struct RoundTripCase {
  const char* version;
  uint32_t fileOps;  // one the version's adjustment leaves as it is
  // Whether the file is expected to start with the UTF-16 little-endian mark. In these cases that
  // holds for 2.0, while 1.1 and 1.0 are written in the ANSI page.
  bool unicode;
};

// googletest finds this function by argument-dependent lookup and uses it to print the parameter.
// Without it a failing case would be shown as raw bytes of the struct. The other PrintTo functions
// serve the same end.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << "version " << c.version;
}

// Adds GetParam to the request fixture. Each table has a class of its own because
// WithParamInterface is tied to one parameter type.
class DownloadRoundTrip : public DownloadRequestFile, public ::testing::WithParamInterface<RoundTripCase> {};

// Writes a filled request under the given version, reads the file into a fresh request and
// compares all listed fields, so a field that either side drops, renames or converts differently
// fails here.
TEST_P(DownloadRoundTrip, ReadsBackEveryFieldItWrote) {
  const RoundTripCase& c = GetParam();
  LuTfReceiveRequest written;
  fillAwayFromDefaults(written);
  // Version and FileOps are replaced together: the reader adjusts FileOps according to the
  // version, so the pair must be one that the adjustment does not change.
  written.Version = hcy::fromUtf8(c.version);
  written.FileOps = c.fileOps;
  ASSERT_EQ(write("r.dtf", written), 0u);
  const std::string bytes = readBytes("r.dtf");
  // rfind with position 0 can match just at the very start, which makes it a prefix test.
  EXPECT_EQ(bytes.rfind("\xFF\xFE", 0) == 0, c.unicode);

  LuTfReceiveRequest read;
  // The qualifier is needed because the local variable named read hides the fixture's method of
  // that name.
  ASSERT_EQ(this->read("r.dtf", read), 0u);
  // An empty badKey shows that the reader accepted what the writer produced without replacing a
  // value as out of range.
  EXPECT_EQ(badKey, "");
  // The writer upper-cases the host file outside double quotes in the request as well.
  EXPECT_EQ(written.sql.HostFile, u"MYLIB/SALES(M1),\"mixed\"/\"Lower\"");
  // Compares against the request after the write, not a second filled copy, since the writer may
  // change the request it is given, as it does with the host file and the default printer.
  expectSameFields(fileFields(read), fileFields(written));
}

// The FileOps values are chosen to survive the reader. Under 1.0 a small value such as 5 would
// come back with many more bits set, and under 1.1 the bits 0x700000 are added, which 0x1DFF5D3F
// already contains. All three have bit 0x40 clear, in step with the ASCIITruncation=0 that is
// written beside them.
INSTANTIATE_TEST_SUITE_P(Versions, DownloadRoundTrip,
                         ::testing::Values(RoundTripCase{"2.0", 0x1DFE5D3F, true},
                                           RoundTripCase{"1.1", 0x1DFF5D3F, false},
                                           RoundTripCase{"1.0", 0x1DFE5D3F, false}));

// Compares the exact text of all stored lines. Keys are expected in byte order within a section,
// upper case before lower case, so CPI precedes Copies and TabCols follows TabCS. The key
// RowSytleHdr is spelled this way in the file format that the reader and writer share, so the
// spelling here must stay.
TEST_F(DownloadRequestFile, WritesTheKeysOfEverySectionInOrder) {
  LuTfReceiveRequest r;
  fillAwayFromDefaults(r);
  LuTfIniFile store(path("r.dtf").c_str());
  ASSERT_EQ(luTfWriteDownloadRequest(&store, nullptr, &r, 1), 0u);
  // Looks at the store itself and not at bytes on disk, so the encoding of the file plays no part;
  // the accented path is expected as UTF-8.
  const std::vector<std::string> lines = reqfile::storeLines(store);
  const std::vector<std::string> expected = {
      "[DataTransferFromKelvo]", "Version=2.0",
      "[HostInfo]", "Database=POOL1", "HostFile=MYLIB/SALES(M1),\"mixed\"/\"Lower\"", "HostName=SYSB",
      "[ClientInfo]", "ASCIITruncation=0", "ConvType=5", "CrtOpt=3", "FDFFile=/data/sales.fdf", "FDFFormat=1",
      "FileOps=503209279", "OtherCCSID=1208", "OutputDevice=1", "PCFile=/data/sales \xC3\xA9t\xC3\xA9.xls",
      "PCFileType=12", "SaveFDF=0",
      "[SQL]", "EnableGroup=1", "GroupBy=A, B", "Having=COUNT(*) > 1", "JoinBy=T1.A = T2.A", "MissingFields=1",
      "OrderBy=A DESC", "SQLSelect=SELECT * FROM MYLIB/SALES", "Select=A, B", "Where=A > 'x=1'",
      "[Options]", "DateFmt=JUL", "DateSep=[ ]", "DecimalSep=,", "IgnoreDecErr=0", "Lang=1", "LangID=DEU",
      "SortSeq=2", "SortTable=QSYS/QSYSTRNTBL", "TimeFmt=ISO", "TimeSep=[.]",
      "[Printer]", "CPI=15", "Copies=3", "Device=Printer One", "Driver=drv", "Headings=1", "LPI=8",
      "LineLength=200", "Output=lp0", "PageLength=100", "Truncate=1",
      "[HTML]", "AutoSize=1", "AutoSizeKB=64000", "CapAlign=4", "CapIncNum=1", "CapSize=7", "CapStyle=22",
      "Caption=Table", "CellAlignN=4", "CellAlignT=3", "CellSize=5", "CellWrap=1", "Charset=utf-8",
      "ConvInd=2", "DateTimeLoc=3", "IncDateTime=1", "OverWrite=1", "RowAlignGenH=4", "RowAlignGenV=3",
      "RowAlignHdrH=2", "RowAlignHdrV=1", "RowStyleGen=7", "RowSytleHdr=26", "TabAlign=2", "TabBW=255",
      "TabCP=5", "TabCS=4", "TabCols=7", "TabMap=980", "TabRows=32000", "TabWidth=640", "TabWidthP=1",
      "Template=/data/t.html", "TemplateTag=<!--here-->", "Title=Sales", "UseTemplate=1",
      "[DisplayFont]", "ClipPrecision=2", "Color=16744512", "Escapement=900", "FCharSet=238", "Height=-16",
      "Italic=1", "Name=Courier New", "Orientation=450", "OutPrecision=3", "PitchAndFamily=49",
      "PointSize=120", "Quality=5", "StrikeOut=1", "Type=8192", "UnderLn=1", "Weight=700", "Width=8",
      "[Properties]", "AutoClose=1", "AutoRun=1", "Check4Untrans=1", "Convert65535=1", "DisSysName=1",
      "DispLongSchemaName=0", "Notify=0", "SQLStmt=1", "ShowWarnings=21", "StoreDecFAsChar=0", "UseAlias=0",
      "UseCompression=0", "UseSSL=1", "UserID=TESTER", "UserOption=3",
      "[LibraryList]", "Lib1=B QGPL", "Lib2=E MYLIB", "Lib3=B \"libx\"",
  };
  EXPECT_EQ(lines, expected);
}

// A file written by hand with every key: the reader must know each key by its exact name.
TEST_F(DownloadRequestFile, ReadsEveryKeyOfAHandWrittenFile) {
  // The body is ANSI text in which \xE9 is one accented letter. Its keys stand in another order
  // than the writer's, since reading must not depend on order. HostName ends in two blanks that
  // must be dropped, the host file and Lib2 are in lower case and must be folded, and FileOps
  // deliberately disagrees with ASCIITruncation. The head section is missing from the body because
  // readText supplies it.
  const std::string body =
      "[HostInfo]\r\nHostName=SYSB  \r\nHostFile=mylib/sales(m1),\"mixed\"/\"Lower\"\r\nDatabase=POOL1\r\n"
      "[ClientInfo]\r\nOutputDevice=1\r\nPCFileType=12\r\nPCFile=/data/sales \xE9t\xE9.xls\r\nCrtOpt=3\r\n"
      "SaveFDF=0\r\nFDFFile=/data/sales.fdf\r\nFDFFormat=1\r\nConvType=5\r\nOtherCCSID=1208\r\n"
      "FileOps=503209343\r\nASCIITruncation=0\r\n"
      "[SQL]\r\nSelect=A, B\r\nWhere=A > 'x=1'\r\nOrderBy=A DESC\r\nGroupBy=A, B\r\nHaving=COUNT(*) > 1\r\n"
      "JoinBy=T1.A = T2.A\r\nSQLSelect=SELECT * FROM MYLIB/SALES\r\nEnableGroup=1\r\nMissingFields=1\r\n"
      "[Options]\r\nIgnoreDecErr=0\r\nTimeSep=[.]\r\nTimeFmt=ISO\r\nDateSep=[ ]\r\nDateFmt=JUL\r\n"
      "DecimalSep=,\r\nSortSeq=2\r\nSortTable=QSYS/QSYSTRNTBL\r\nLang=1\r\nLangID=DEU\r\n"
      "[Printer]\r\nLineLength=200\r\nTruncate=1\r\nHeadings=1\r\nPageLength=100\r\nDevice=Printer One\r\n"
      "Driver=drv\r\nOutput=lp0\r\nCopies=3\r\nCPI=15\r\nLPI=8\r\n"
      "[HTML]\r\nAutoSize=1\r\nAutoSizeKB=64000\r\nOverWrite=1\r\nCharset=utf-8\r\nConvInd=2\r\nTitle=Sales\r\n"
      "IncDateTime=1\r\nDateTimeLoc=3\r\nTabAlign=2\r\nTabRows=32000\r\nTabCols=7\r\nTabBW=255\r\nTabCS=4\r\n"
      "TabCP=5\r\nTabWidth=640\r\nTabWidthP=1\r\nTabMap=980\r\nCapAlign=4\r\nCapStyle=22\r\nCapSize=7\r\n"
      "CapIncNum=1\r\nCaption=Table\r\nRowAlignHdrV=1\r\nRowAlignHdrH=2\r\nRowAlignGenV=3\r\nRowAlignGenH=4\r\n"
      "RowSytleHdr=26\r\nRowStyleGen=7\r\nCellAlignT=3\r\nCellAlignN=4\r\nCellWrap=1\r\nCellSize=5\r\n"
      "UseTemplate=1\r\nTemplate=/data/t.html\r\nTemplateTag=<!--here-->\r\n"
      "[DisplayFont]\r\nName=Courier New\r\nPointSize=120\r\nColor=16744512\r\nType=8192\r\nHeight=-16\r\n"
      "Width=8\r\nEscapement=900\r\nOrientation=450\r\nWeight=700\r\nItalic=1\r\nUnderLn=1\r\nStrikeOut=1\r\n"
      "FCharSet=238\r\nOutPrecision=3\r\nClipPrecision=2\r\nQuality=5\r\nPitchAndFamily=49\r\n"
      "[Properties]\r\nCheck4Untrans=1\r\nConvert65535=1\r\nStoreDecFAsChar=0\r\nUseAlias=0\r\nNotify=0\r\n"
      "SQLStmt=1\r\nDisSysName=1\r\nDispLongSchemaName=0\r\nAutoRun=1\r\nAutoClose=1\r\nShowWarnings=21\r\n"
      "UseSSL=1\r\nUserOption=3\r\nUserID=TESTER\r\nUseCompression=0\r\n"
      "[LibraryList]\r\nLib1=B QGPL\r\nLib2=E mylib\r\nLib3=B \"libx\"\r\n";
  LuTfReceiveRequest read;
  ASSERT_EQ(readText(body, read), 0u);
  LuTfReceiveRequest expected;
  fillAwayFromDefaults(expected);
  expected.sql.HostFile = u"MYLIB/SALES(M1),\"mixed\"/\"Lower\"";
  // 503209343 is 0x1DFE5D7F, which has the truncation bit 0x40 set. ASCIITruncation=0 in the same
  // file wins and clears it, leaving 0x1DFE5D3F.
  expected.FileOps = 503209343 & ~LuTfReceiveRequest::kFileOpsAsciiTruncation;
  expectSameFields(fileFields(read), fileFields(expected));
  EXPECT_EQ(badKey, "");
}

// ---------------------------------------------------------------------------------------------------
// Reader defaults and the fields the file does not name

TEST_F(DownloadRequestFile, AFileOfAnEmptyVersionGivesTheReaderDefaults) {
  // Starts from a filled request so that a reset value can be told from one that was left alone.
  // The Version key is present but empty, which the reader accepts; a file without the key is
  // refused, as the damaged cases show.
  LuTfReceiveRequest r;
  fillAwayFromDefaults(r);
  // The font has to go first: a file that names no font leaves the request's font in place, and
  // "font present" would then stay 1 instead of the expected 0.
  r.displayFont.Release();
  ASSERT_EQ(readText("", r, ""), 0u);
  const std::vector<Field> f = fileFields(r);
  const std::vector<Field> expected = {
      {"Version", u""},       {"HostName", u""},    {"HostFile", u""},        {"Database", u"*SYSBAS"},
      {"OutputDevice", u"0"}, {"PCFileType", u"1"}, {"CrtOpt", u"1"},         {"SaveFDF", u"1"},
      {"FDFFormat", u"0"},    {"ConvType", u"0"},   {"OtherCCSID", u"0"},     {"FileOps", n(0x1C00007F)},
      {"Select", u""},        {"EnableGroup", u"0"}, {"IgnoreDecErr", u"0"},  {"TimeSep", u":"},
      {"TimeFmt", u"HMS"},    {"DateSep", u"/"},    {"DateFmt", u"MDY"},      {"DecimalSep", u","},
      {"SortSeq", u"0"},      {"Lang", u"0"},       {"LineLength", u"132"},   {"Truncate", u"0"},
      {"Headings", u"0"},     {"PageLength", u"66"}, {"Device", u""},         {"Copies", u"1"},
      {"CPI", u"10"},         {"LPI", u"6"},        {"AutoSize", u"0"},       {"AutoSizeKB", u"128"},
      {"OverWrite", u"0"},    {"ConvInd", u"0"},    {"TabRows", u"2"},        {"TabCols", u"1"},
      {"TabBW", u"1"},        {"TabCS", u"1"},      {"TabCP", u"1"},          {"TabWidth", u"100"},
      {"table-map flag 0", u"0"}, {"table-map choice", u"0"}, {"table-map form", u"3"},
      {"caption style 0", u"0"}, {"CapSize", u"6"},  {"row style 0.0", u"0"},  {"CellWrap", u"0"},
      {"CellSize", u"6"},     {"font present", u"0"}, {"Check4Untrans", u"0"}, {"UseAlias", u"1"},
      {"Notify", u"1"},       {"StoreDecFAsChar", u"1"}, {"DispLongSchemaName", u"1"}, {"AutoRun", u"0"},
      {"ShowWarnings", u"0"}, {"UseSSL", u"3"},     {"UserOption", u"0"},     {"UserID", u""},
      {"UseCompression", u"1"}, {"library entries", u"0"},
  };
  // Looks each field up by name, so the table above may hold a selection in any order. Both sides
  // are turned into UTF-8 to be readable in a failure message.
  for (const Field& e : expected) EXPECT_EQ(hcy::toUtf8(fieldValue(f, e.name)), hcy::toUtf8(e.value)) << e.name;
  EXPECT_EQ(badKey, "");
}

// Sets members that have no key in the file, reads a nearly empty file and checks that none of
// them moved. This guards against a reader that resets the whole request before filling it.
TEST_F(DownloadRequestFile, LeavesEveryFieldTheFileDoesNotName) {
  LuTfReceiveRequest r;
  r.transferKind = 7;
  r.secondLine = u"second";
  r.ownsSession = 1;
  // A made-up address that this test merely compares; it must not be followed.
  r.session = reinterpret_cast<LuTfHostSession*>(0x1234);
  r.applicationKind = 6;
  r.engineFlags[0] = r.engineFlags[1] = 1;
  r.errors.emplace_back(7477, u"hcytfmsg.dll", 477);
  r.reservedText = u"reserved";
  r.reservedNumber = 9;
  LuTfRequestProperties& p = r.properties;
  p.firstByte = 9;
  p.secondByte = 8;
  p.reservedBytes[1] = 7;
  p.ConvertTabs = 1;
  p.AllowNumericsInChar = 1;
  p.ConvertExcelDateTime = 1;
  p.skipPolicyQuery = 1;
  p.reservedText = u"props";
  r.html.htmlCcsid = 1208;
  r.formatOptions.SetDecimalSeparator(u",");
  // Zero, matching the FileOps=0 given in the file. The key has to be there, because a 2.0 file
  // without it yields 0x1C00007F.
  r.FileOps = 0;
  LuTfChooseFont font{};
  // A recognisable size: the file offers PointSize=5 but no Name, and the 99 must survive because
  // the font section counts only when a name is given.
  font.iPointSize = 99;
  LuTfLogFont logFont{};
  logFont.lfFaceName[0] = u'X';
  r.displayFont.Set(font, logFont);

  // No DecimalSep, no ASCIITruncation, no DisplayFont name.
  ASSERT_EQ(readText("[ClientInfo]\r\nFileOps=0\r\n[DisplayFont]\r\nPointSize=5\r\n", r), 0u);

  EXPECT_EQ(r.transferKind, 7u);
  EXPECT_EQ(r.secondLine, u"second");
  EXPECT_EQ(r.ownsSession, 1);
  EXPECT_EQ(r.session, reinterpret_cast<LuTfHostSession*>(0x1234));
  EXPECT_EQ(r.applicationKind, 6u);
  EXPECT_EQ(r.engineFlags[0] + r.engineFlags[1], 2);
  EXPECT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.reservedText, u"reserved");
  EXPECT_EQ(r.reservedNumber, 9u);
  EXPECT_EQ(p.firstByte, 9);
  EXPECT_EQ(p.secondByte, 8);
  EXPECT_EQ(p.reservedBytes[1], 7);
  EXPECT_EQ(p.ConvertTabs, 1);
  EXPECT_EQ(p.AllowNumericsInChar, 1);
  EXPECT_EQ(p.ConvertExcelDateTime, 1);
  EXPECT_EQ(p.skipPolicyQuery, 1);
  EXPECT_EQ(p.reservedText, u"props");
  EXPECT_EQ(r.html.htmlCcsid, 1208u);
  EXPECT_EQ(t(r.formatOptions.decimalSeparator), u",");
  EXPECT_EQ(r.FileOps, 0u);
  // ASSERT and not EXPECT, because the next checks follow the pointer and a null one would end the
  // whole test program.
  ASSERT_NE(r.displayFont.font, nullptr);
  EXPECT_EQ(r.displayFont.font->iPointSize, 99);
  EXPECT_EQ(r.displayFont.font->lpLogFont->lfFaceName[0], u'X');
}

// A Name key makes the reader build a new font and drop the old one. The 40 letters are cut to 31,
// and the comparison builds a string from the array up to its closing zero.
TEST_F(DownloadRequestFile, ANamedFontReplacesTheRequestsFontAndKeepsAtMost31Characters) {
  LuTfReceiveRequest r;
  LuTfChooseFont font{};
  // Flags has no key in the file, so a nonzero value here shows whether the old record was reused:
  // it must be 0 after the read.
  font.Flags = 0x41;
  LuTfLogFont logFont{};
  r.displayFont.Set(font, logFont);
  ASSERT_EQ(readText("[DisplayFont]\r\nName=" + std::string(40, 'F') + "\r\nWeight=400\r\n", r), 0u);
  ASSERT_NE(r.displayFont.font, nullptr);
  EXPECT_EQ(r.displayFont.present, 1);
  EXPECT_EQ(r.displayFont.font->Flags, 0u);  // a new record: what the file does not carry is zero
  EXPECT_EQ(std::u16string(r.displayFont.font->lpLogFont->lfFaceName), std::u16string(31, u'F'));
  EXPECT_EQ(r.displayFont.font->lpLogFont->lfWeight, 400);
}

// ---------------------------------------------------------------------------------------------------
// Values out of range

struct RangeCase {
  const char* section;
  const char* key;
  const char* value;
  const char* field;     // name in fileFields
  const char* expected;  // the field afterwards
  // True when the reader records the key as bad. Some odd values are corrected without a note, so
  // this is independent of whether the value changed.
  bool noted;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.key << "=" << c.value;
}

class DownloadRanges : public DownloadRequestFile, public ::testing::WithParamInterface<RangeCase> {};

// Reads a file holding a single key and checks three things: the read still succeeds, the field
// has the expected value, and the key and its section are noted or not. The field starts from a
// new request, so the outcome rests on this one key.
TEST_P(DownloadRanges, ReplacesAndNotesAValueOutOfRange) {
  const RangeCase& c = GetParam();
  LuTfReceiveRequest r;
  ASSERT_EQ(readText(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n", r), 0u);
  EXPECT_EQ(hcy::toUtf8(fieldValue(fileFields(r), c.field)), c.expected);
  // badKey is compared with the empty string when nothing should be noted, so a needless note
  // fails as well as a missing one.
  EXPECT_EQ(badKey, c.noted ? c.key : "");
  EXPECT_EQ(badKeySection, c.noted ? c.section : "");
}

// Rows sit on both sides of a limit: LineLength 255 is kept, while 79 and 256 become 132. The
// replacement need not equal the value for a missing key: UseSSL is 3 when absent but 2 after a
// bad 4. Numbers are read up to the first non-digit, so "12abc" is 12. OtherCCSID 66744 is 65536 +
// 1208 and comes back as 1208 without a note, whereas Copies 70000 is noted and replaced. In
// TabMap, 128 means choice 1, 128 + 256 means choice 2, and 256 alone means choice 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, DownloadRanges,
    ::testing::Values(
        RangeCase{"ClientInfo", "OutputDevice", "7", "OutputDevice", "0", true},
        RangeCase{"ClientInfo", "OutputDevice", "3", "OutputDevice", "3", false},
        RangeCase{"ClientInfo", "OutputDevice", "-1", "OutputDevice", "0", true},
        RangeCase{"ClientInfo", "PCFileType", "-1", "PCFileType", "1", true},
        RangeCase{"ClientInfo", "PCFileType", "18", "PCFileType", "1", true},
        RangeCase{"ClientInfo", "PCFileType", "25", "PCFileType", "25", false},
        RangeCase{"ClientInfo", "PCFileType", "0", "PCFileType", "0", false},
        RangeCase{"ClientInfo", "CrtOpt", "4", "CrtOpt", "1", true},
        RangeCase{"ClientInfo", "SaveFDF", "x", "SaveFDF", "1", false},
        RangeCase{"ClientInfo", "OtherCCSID", "66744", "OtherCCSID", "1208", false},
        RangeCase{"ClientInfo", "FileOps", "-1", "FileOps", "4294967295", false},
        RangeCase{"ClientInfo", "FileOps", "12abc", "FileOps", "12", false},
        RangeCase{"Options", "SortSeq", "5", "SortSeq", "0", true},
        RangeCase{"Options", "Lang", "2", "Lang", "0", true},
        RangeCase{"Options", "TimeFmt", "hms", "TimeFmt", "HMS", false},
        RangeCase{"Options", "DateSep", "[x]", "DateSep", "/", false},
        RangeCase{"Printer", "LineLength", "79", "LineLength", "132", true},
        RangeCase{"Printer", "LineLength", "255", "LineLength", "255", false},
        RangeCase{"Printer", "LineLength", "256", "LineLength", "132", true},
        RangeCase{"Printer", "PageLength", "0", "PageLength", "66", true},
        RangeCase{"Printer", "Copies", "0", "Copies", "1", true},
        RangeCase{"Printer", "Copies", "70000", "Copies", "1", true},
        RangeCase{"Printer", "Copies", "65535", "Copies", "65535", false},
        RangeCase{"Printer", "CPI", "11", "CPI", "10", true},
        RangeCase{"Printer", "CPI", "12", "CPI", "12", false},
        RangeCase{"Printer", "LPI", "5", "LPI", "6", true},
        RangeCase{"Printer", "Headings", "2", "Headings", "0", false},
        RangeCase{"HTML", "AutoSizeKB", "1", "AutoSizeKB", "128", true},
        RangeCase{"HTML", "ConvInd", "3", "ConvInd", "0", false},
        RangeCase{"HTML", "DateTimeLoc", "4", "DateTimeLoc", "0", true},
        RangeCase{"HTML", "TabAlign", "4", "TabAlign", "0", true},
        RangeCase{"HTML", "TabRows", "0", "TabRows", "2", true},
        RangeCase{"HTML", "TabCols", "32001", "TabCols", "1", true},
        RangeCase{"HTML", "TabBW", "-1", "TabBW", "1", true},
        RangeCase{"HTML", "TabCS", "256", "TabCS", "1", true},
        RangeCase{"HTML", "TabCP", "256", "TabCP", "1", true},
        RangeCase{"HTML", "TabWidth", "-1", "TabWidth", "100", true},
        RangeCase{"HTML", "TabWidth", "0", "TabWidth", "0", false},
        RangeCase{"HTML", "TabWidthP", "2", "TabWidthP", "0", true},
        RangeCase{"HTML", "TabMap", "256", "table-map choice", "0", false},
        RangeCase{"HTML", "TabMap", "128", "table-map choice", "1", false},
        RangeCase{"HTML", "TabMap", "384", "table-map choice", "2", false},
        RangeCase{"HTML", "TabMap", "512", "table-map form", "4", false},
        RangeCase{"HTML", "CapAlign", "5", "CapAlign", "0", true},
        RangeCase{"HTML", "CapSize", "4", "CapSize", "6", true},
        RangeCase{"HTML", "RowAlignHdrV", "5", "RowAlignHdrV", "0", true},
        RangeCase{"HTML", "RowAlignHdrH", "5", "RowAlignHdrH", "0", true},
        RangeCase{"HTML", "RowAlignGenV", "5", "RowAlignGenV", "0", true},
        RangeCase{"HTML", "RowAlignGenH", "5", "RowAlignGenH", "0", true},
        RangeCase{"HTML", "CellAlignT", "5", "CellAlignT", "0", true},
        RangeCase{"HTML", "CellAlignN", "5", "CellAlignN", "0", true},
        RangeCase{"HTML", "CellSize", "8", "CellSize", "6", true},
        RangeCase{"Properties", "UseSSL", "4", "UseSSL", "2", true},
        RangeCase{"Properties", "UserOption", "5", "UserOption", "0", false},
        RangeCase{"Properties", "ShowWarnings", "1", "ShowWarnings", "21", false},
        RangeCase{"Properties", "ShowWarnings", "5", "ShowWarnings", "5", false},
        RangeCase{"Properties", "UseAlias", "2", "UseAlias", "0", false}));

// Three keys in two sections are bad. All three fields are corrected, but the note keeps the first
// one met, so a later bad key must not overwrite it.
TEST_F(DownloadRequestFile, NotesOnlyTheFirstBadKey) {
  LuTfReceiveRequest r;
  ASSERT_EQ(readText("[ClientInfo]\r\nOutputDevice=7\r\nPCFileType=18\r\n[Printer]\r\nCPI=11\r\n", r), 0u);
  EXPECT_EQ(r.OutputDevice, 0u);
  EXPECT_EQ(r.PCFileType, 1u);
  EXPECT_EQ(r.printer.CPI, 10u);
  EXPECT_EQ(badKey, "OutputDevice");
  EXPECT_EQ(badKeySection, "ClientInfo");

  // Opens the file that readText left behind and reads it again, because the message is taken from
  // the store that did the reading and readText keeps its own store to itself.
  LuTfIniFile store(path("r.req").c_str());
  ASSERT_EQ(luTfReadDownloadRequest(&store, nullptr, &r), 0u);
  char16_t text[512];
  // The size is given in char16_t units, not bytes.
  ASSERT_TRUE(luTfIniBadKeyText(&store, text, 512));
  const std::string message = hcy::toUtf8(text);
  // The message is searched for the two names and not compared whole, so its wording may change
  // freely.
  EXPECT_NE(message.find("OutputDevice"), std::string::npos) << message;
  EXPECT_NE(message.find("ClientInfo"), std::string::npos) << message;
}

struct FileOpsCase {
  const char* version;
  const char* fileOps;  // null: no key
  const char* truncation;  // null: no key
  uint32_t expected;
};

// A dash stands for a key that is left out, which keeps an absent key apart from a value of 0 in
// the output.
void PrintTo(const FileOpsCase& c, std::ostream* os) {
  *os << c.version << " " << (c.fileOps ? c.fileOps : "-") << " " << (c.truncation ? c.truncation : "-");
}

class DownloadFileOps : public DownloadRequestFile, public ::testing::WithParamInterface<FileOpsCase> {};

// Builds a ClientInfo section from the optional keys and checks the resulting FileOps. The reader
// first settles the value by version and then lets ASCIITruncation set or clear bit 0x40.
TEST_P(DownloadFileOps, AdjustsFileOpsByTheFilesVersion) {
  const FileOpsCase& c = GetParam();
  std::string body = "[ClientInfo]\r\n";
  // A null pointer means no line at all, which differs from "FileOps=0": under 2.0 the first gives
  // 0x1C00007F and the second gives 0.
  if (c.fileOps) body += std::string("FileOps=") + c.fileOps + "\r\n";
  if (c.truncation) body += std::string("ASCIITruncation=") + c.truncation + "\r\n";
  LuTfReceiveRequest r;
  ASSERT_EQ(readText(body, r, c.version), 0u);
  EXPECT_EQ(r.FileOps, c.expected);
}

// Under 1.0 the values 5 and 7 gain the bits 0x1C7E5D78, so 5 becomes 0x1C7E5D7D, while 8 stays 8.
// Under 1.1 a 0 becomes 0x700000. ASCIITruncation=1 turns 0 into 0x40, and 0 turns 255 into 0xBF;
// a value of "x" changes nothing. The last row shows the order: the version bits go in first, then
// 0x40 is cleared, giving 0x1C7E5D3D.
INSTANTIATE_TEST_SUITE_P(Versions, DownloadFileOps,
                         ::testing::Values(FileOpsCase{"1.0", "5", nullptr, 0x1C7E5D78u | 5},
                                           FileOpsCase{"1.0", "7", nullptr, 0x1C7E5D7Fu},
                                           FileOpsCase{"1.0", "8", nullptr, 8},
                                           FileOpsCase{"1.1", "0", nullptr, 0x700000},
                                           FileOpsCase{"2.0", "0", nullptr, 0},
                                           FileOpsCase{"2.0", nullptr, nullptr, 0x1C00007F},
                                           FileOpsCase{"2.0", "0", "1", 0x40},
                                           FileOpsCase{"2.0", "255", "0", 0xBF},
                                           FileOpsCase{"2.0", "255", "x", 0xFF},
                                           FileOpsCase{"1.0", "5", "0", (0x1C7E5D78u | 5) & ~0x40u}));

// ---------------------------------------------------------------------------------------------------
// The library list

struct LibraryCase {
  const char* what;
  std::string keys;
  std::vector<std::string> entries;  // "position flag name"
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.what;
}

class DownloadLibraryList : public DownloadRequestFile, public ::testing::WithParamInterface<LibraryCase> {};

// Turns the list into short strings so that position, flag, name and order are compared in one
// step.
TEST_P(DownloadLibraryList, BuildsTheListFromTheLibKeys) {
  const LibraryCase& c = GetParam();
  LuTfReceiveRequest r;
  // An entry from before the read, which must be gone afterwards in every case, even when the file
  // has no Lib keys: the list is replaced, not extended.
  r.properties.libraryList = {LuTfLibraryEntry(5, u"OLD", 0)};
  ASSERT_EQ(readText("[LibraryList]\r\n" + c.keys, r), 0u);
  std::vector<std::string> entries;
  for (const LuTfLibraryEntry& e : r.properties.libraryList)
    entries.push_back(std::to_string(e.position) + " " + std::to_string(e.flag) + " " + hcy::toUtf8(e.name));
  EXPECT_EQ(entries, c.entries);
}

// Keys are read from Lib1 upwards until one is missing or empty, so Lib5 is not reached when Lib4
// is absent. A key with a letter but no name adds nothing yet does not stop the reading, and it
// still uses up its number: C from Lib3 gets position 2 as the sole entry. B gives flag 0 and
// other letters flag 1. An entry is a duplicate when both name and flag match. The name ends at
// the next blank, even inside quotes.
INSTANTIATE_TEST_SUITE_P(
    Lists, DownloadLibraryList,
    ::testing::Values(
        LibraryCase{"duplicates dropped, reading stops at the missing key",
                    "Lib1=B QGPL\r\nLib2=E mylib\r\nLib3=B QGPL\r\nLib5=E X\r\n", {"0 0 QGPL", "1 1 MYLIB"}},
        LibraryCase{"no keys empty the list", "", {}},
        LibraryCase{"an empty key ends the list", "Lib1=B A\r\nLib2=\r\nLib3=B C\r\n", {"0 0 A"}},
        LibraryCase{"the same name at the other end is kept", "Lib1=B A\r\nLib2=E A\r\n", {"0 0 A", "1 1 A"}},
        LibraryCase{"any letter but B adds at the end", "Lib1=X A\r\nLib2=b B\r\n", {"0 1 A", "1 1 B"}},
        LibraryCase{"names are cut to 10 characters", "Lib1=B ABCDEFGHIJKLMN\r\n", {"0 0 ABCDEFGHIJ"}},
        LibraryCase{"white space before the name is skipped", "Lib1=E   \tLIB1 rest\r\n", {"0 1 LIB1"}},
        LibraryCase{"any separator character", "Lib1=B,LIB2\r\n", {"0 0 LIB2"}},
        LibraryCase{"a blank ends a quoted name too", "Lib1=B \"lib x\"\r\n", {"0 0 \"lib"}},
        LibraryCase{"quoted names keep their case", "Lib1=B \"low\"er\r\n", {"0 0 \"low\"ER"}},
        LibraryCase{"a value without a name adds nothing", "Lib1=B\r\nLib2=E \r\nLib3=B C\r\n", {"2 0 C"}}));

// ---------------------------------------------------------------------------------------------------
// Encodings

const std::u16string kSmallFile =
    u"[DataTransferFromKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostName=SYS\u00C4\r\nHostFile=lib/f\u00E9\r\n"
    u"[ClientInfo]\r\nPCFile=/d/\u00FCber.txt\r\nCrtOpt=2\r\n[LibraryList]\r\nLib1=E \u00C5LIB\r\n";

// The case type comes from the shared fixture header and pairs a label with the complete bytes of
// a file.
class DownloadEncodings : public DownloadRequestFile, public ::testing::WithParamInterface<reqfile::EncodingCase> {};

// The same small file in several encodings must give the same request. The bytes are written raw,
// with their own head section, and not through readText, so the reader has to recognise the
// encoding itself.
TEST_P(DownloadEncodings, ReadTheSameRequest) {
  writeBytes("r.dtf", GetParam().bytes);
  LuTfReceiveRequest r;
  ASSERT_EQ(read("r.dtf", r), 0u);
  EXPECT_EQ(r.HostName, u"SYS\u00C4");
  EXPECT_EQ(r.sql.HostFile, u"LIB/F\u00E9");  // only a to z are upper-cased
  EXPECT_EQ(r.PCFile, u"/d/\u00FCber.txt");
  EXPECT_EQ(r.CrtOpt, 2u);
  // Stops here if the list is empty, since the next check takes its first element.
  ASSERT_EQ(r.properties.libraryList.size(), 1u);
  // The letter outside ASCII must arrive intact, just like the accented letter in the host file
  // above.
  EXPECT_EQ(r.properties.libraryList[0].name, u"\u00C5LIB");
}

// In the ANSI rows the literal is split after \xFC because the b and e that follow are hexadecimal
// digits and would be taken into the escape. The row with bare line feeds shows that lines need
// not end in a carriage return. These rows repeat the text of kSmallFile by hand, so a change
// there has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DownloadEncodings,
    ::testing::Values(reqfile::EncodingCase{"UTF-16LE", reqfile::utf16le(kSmallFile)},
                      reqfile::EncodingCase{"UTF-16BE", reqfile::utf16be(kSmallFile)},
                      reqfile::EncodingCase{"UTF-8 with mark", "\xEF\xBB\xBF" + hcy::toUtf8(kSmallFile)},
                      reqfile::EncodingCase{"ANSI 1252",
                                   "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[HostInfo]\r\nHostName=SYS\xC4\r\n"
                                   "HostFile=lib/f\xE9\r\n[ClientInfo]\r\nPCFile=/d/\xFC" "ber.txt\r\nCrtOpt=2\r\n"
                                   "[LibraryList]\r\nLib1=E \xC5LIB\r\n"},
                      reqfile::EncodingCase{"ANSI with line feeds only",
                                   "[DataTransferFromKelvo]\nVersion=2.0\n[HostInfo]\nHostName=SYS\xC4\n"
                                   "HostFile=lib/f\xE9\n[ClientInfo]\nPCFile=/d/\xFC" "ber.txt\nCrtOpt=2\n"
                                   "[LibraryList]\nLib1=E \xC5LIB\n"}));

// Checks the bytes on disk, which the round trip cannot do: a reader and writer that shared a
// mistake about the encoding would still agree with each other.
TEST_F(DownloadRequestFile, WritesVersion20AsUtf16AndOthersInTheAnsiPage) {
  LuTfReceiveRequest r;
  r.SetDefaults();
  r.HostName = u"SYS\u00C4";
  ASSERT_EQ(write("u.dtf", r), 0u);
  const std::string unicode = readBytes("u.dtf");
  ASSERT_GE(unicode.size(), 2u);
  EXPECT_EQ(unicode.substr(0, 2), "\xFF\xFE");
  // The search text loses its first two bytes, the size of a UTF-16 mark, because the mark stands
  // at the start of the file and not before each line.
  EXPECT_NE(unicode.find(reqfile::utf16le(u"HostName=SYS\u00C4\r\n").substr(2)), std::string::npos);

  r.Version = u"1.1";
  ASSERT_EQ(write("a.dtf", r), 0u);
  const std::string ansi = readBytes("a.dtf");
  // The file has to begin with the head section itself, with no mark in front, and Version must be
  // its first key.
  EXPECT_EQ(ansi.rfind("[DataTransferFromKelvo]\r\nVersion=1.1\r\n", 0), 0u);
  // In the ANSI page the accented letter is the single byte C4, where UTF-16 needs two bytes and
  // UTF-8 two others.
  EXPECT_NE(ansi.find("HostName=SYS\xC4\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------
// What the writer decides

TEST_F(DownloadRequestFile, WritesThePrinterSectionOnlyForThePrinter) {
  // The value splits at the commas into device, driver and output, as the checks after the second
  // write show. It is set from the start to prove that the first write does not use it.
  ScopedEnv defaultPrinter("HCY_DEFAULT_PRINTER", "Office,pdrv,lp1");
  LuTfReceiveRequest r;
  r.SetDefaults();
  LuTfIniFile store(path("r.dtf").c_str());
  ASSERT_EQ(luTfWriteDownloadRequest(&store, nullptr, &r, 1), 0u);
  // Stored keys are listed as "Section/Key", so a prefix match at position 0 finds anything in the
  // Printer section.
  for (const std::string& key : reqfile::storeKeys(store)) EXPECT_NE(key.rfind("Printer/", 0), 0u) << key;
  EXPECT_EQ(r.printer.Device, u"");

  r.OutputDevice = 1;
  LuTfIniFile printing(path("p.dtf").c_str());
  ASSERT_EQ(luTfWriteDownloadRequest(&printing, nullptr, &r, 1), 0u);
  // With no printer named, the default printer is written and kept in the request.
  EXPECT_EQ(printing.Get(u"Printer", u"Device", u"?"), u"Office");
  EXPECT_EQ(printing.Get(u"Printer", u"Driver", u"?"), u"pdrv");
  EXPECT_EQ(printing.Get(u"Printer", u"Output", u"?"), u"lp1");
  EXPECT_EQ(r.printer.Device, u"Office");

  // Device is emptied but Output is set, so the printer counts as described and the default is not
  // fetched: the empty device name is written as it stands.
  r.printer.Device.clear();
  r.printer.Output = u"lp9";
  LuTfIniFile named(path("n.dtf").c_str());
  ASSERT_EQ(luTfWriteDownloadRequest(&named, nullptr, &r, 1), 0u);
  EXPECT_EQ(named.Get(u"Printer", u"Device", u"?"), u"");
  EXPECT_EQ(named.Get(u"Printer", u"Output", u"?"), u"lp9");
}

using WrittenValueCase = reqfile::WrittenValueCase<LuTfReceiveRequest>;

// A class of its own gives the download tests a separate suite name on top of the fixture template
// shared by request kinds.
class DownloadWrittenValues : public reqfile::WrittenValues<LuTfReceiveRequest> {};

// The fixture does the work: it applies the case's change to a request, writes it and compares one
// key, where a null expected value means that the key must be absent.
TEST_P(DownloadWrittenValues, WritesTheValue) {
  expectWrittenValue();
}

// Flags differ in how they treat 2: Notify stores it as 1, Headings and CellWrap as 0. CapStyle
// counts any nonzero element, so elements 0 and 4 give 1 + 16 = 17, while TabMap wants exactly 1.
// FileOps is written as a signed number, so 0x80000000 appears as -2147483648; the reader takes
// negative text back as the same bits. A line break in a clause becomes one blank, is dropped
// inside single quotes, and vanishes at either end.
INSTANTIATE_TEST_SUITE_P(
    Values, DownloadWrittenValues,
    ::testing::Values(
        WrittenValueCase{"a flag of 2 is written as 1", [](LuTfReceiveRequest& r) { r.properties.Notify = 2; },
                         u"Properties", u"Notify", u"1"},
        WrittenValueCase{"headings of 2 are written as 0",
                         [](LuTfReceiveRequest& r) { r.OutputDevice = 1, r.printer.Headings = 2; }, u"Printer",
                         u"Headings", u"0"},
        WrittenValueCase{"cell wrap of 2 is written as 0", [](LuTfReceiveRequest& r) { r.html.CellWrap = 2; },
                         u"HTML", u"CellWrap", u"0"},
        WrittenValueCase{"caption styles set a bit for each nonzero flag",
                         [](LuTfReceiveRequest& r) { r.html.capStyle[0] = 2, r.html.capStyle[4] = 1; }, u"HTML",
                         u"CapStyle", u"17"},
        WrittenValueCase{"table-map flags set a bit only for 1",
                         [](LuTfReceiveRequest& r) { r.html.tabMap0 = 2, r.html.tabMap1to6[0] = 2; }, u"HTML",
                         u"TabMap", u"0"},
        WrittenValueCase{"table-map choice 1", [](LuTfReceiveRequest& r) { r.html.tabMap0 = 0, r.html.tabMapChoice = 1; },
                         u"HTML", u"TabMap", u"128"},
        WrittenValueCase{"no CCSID without one", [](LuTfReceiveRequest&) {}, u"ClientInfo", u"OtherCCSID", nullptr},
        WrittenValueCase{"ASCIITruncation from FileOps",
                         [](LuTfReceiveRequest& r) { r.FileOps = 0x40; }, u"ClientInfo", u"ASCIITruncation", u"1"},
        WrittenValueCase{"FileOps with the high bit set", [](LuTfReceiveRequest& r) { r.FileOps = 0x80000000; },
                         u"ClientInfo", u"FileOps", u"-2147483648"},
        WrittenValueCase{"no user ID without user option 3",
                         [](LuTfReceiveRequest& r) { r.properties.UserOption = 2, r.properties.UserID = u"U"; },
                         u"Properties", u"UserID", nullptr},
        WrittenValueCase{"an empty time separator", [](LuTfReceiveRequest& r) { r.formatOptions.texts[1][0] = 0; },
                         u"Options", u"TimeSep", u"[]"},
        WrittenValueCase{"clauses are folded",
                         [](LuTfReceiveRequest& r) { r.sql.Where = u"\r\n A = 1\r\nAND B = 'x\r\ny'\r\n"; }, u"SQL",
                         u"Where", u"A = 1 AND B = 'xy'"},
        WrittenValueCase{"a statement on several lines is written on one",
                         [](LuTfReceiveRequest& r) { r.sql.SQLSelect = u"SELECT *\r\nFROM T\nWHERE A = '='"; },
                         u"SQL", u"SQLSelect", u"SELECT * FROM T WHERE A = '='"},
        WrittenValueCase{"no font section without a font", [](LuTfReceiveRequest&) {}, u"DisplayFont", u"Name",
                         nullptr}));

// A host file name of any length is upper-cased and written whole.
TEST_F(DownloadRequestFile, WritesALongHostFileNameWhole) {
  // The loop adds nine characters at a time and stops at 6003, and the tail brings the name to
  // 6008, far beyond a small fixed buffer. Both the request and the file must hold all of it.
  LuTfReceiveRequest r;
  r.SetDefaults();
  std::u16string names;
  while (names.size() < 6000) names += u"lib/file,";
  r.sql.HostFile = names + u"\"q\"/z";
  ASSERT_EQ(write("r.dtf", r), 0u);
  // The expected text is folded here by hand and not with a library call, so the test does not
  // rely on the code it checks. Only a to z change; subtracting 32 gives the capital letter.
  std::u16string upper = names;
  for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // The writer folds the name in the request too. The q keeps its case because it is quoted, while
  // the z after the slash does not.
  EXPECT_EQ(r.sql.HostFile, upper + u"\"q\"/Z");
  LuTfReceiveRequest back;
  ASSERT_EQ(read("r.dtf", back), 0u);
  EXPECT_EQ(back.sql.HostFile, upper + u"\"q\"/Z");
}

TEST_F(DownloadRequestFile, AMultiLineStatementDoesNotCutTheFile) {
  LuTfReceiveRequest r;
  r.SetDefaults();
  // The last line of the statement looks like a key of the same section. If the line breaks were
  // written as they are, the reader would take EnableGroup=1 as a setting and lose the rest of the
  // statement.
  r.sql.SQLSelect = u"SELECT A\r\nFROM T\r\nWHERE B = 1\r\nEnableGroup=1";
  // Stored in a later section and different from the value 1 used when the key is missing, so
  // reading 0 back proves that the part of the file after the statement is still found.
  r.properties.UseCompression = 0;
  ASSERT_EQ(write("r.dtf", r), 0u);
  LuTfReceiveRequest back;
  ASSERT_EQ(read("r.dtf", back), 0u);
  EXPECT_EQ(back.sql.SQLSelect, u"SELECT A FROM T WHERE B = 1 EnableGroup=1");
  EXPECT_EQ(back.sql.EnableGroup, 0);
  EXPECT_EQ(back.properties.UseCompression, 0);
}

// ---------------------------------------------------------------------------------------------------
// Failures

struct DamagedCase {
  const char* what;
  std::string bytes;  // empty: no file at all
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.what;
}

class DownloadDamaged : public DownloadRequestFile, public ::testing::WithParamInterface<DamagedCase> {};

// A refused file must leave the request exactly as it was, so the fields are recorded before the
// read and compared after it. The request is filled first, because a reset would go unnoticed on
// an empty one.
TEST_P(DownloadDamaged, IsNotReadAndLeavesTheRequest) {
  const DamagedCase& c = GetParam();
  // Empty bytes stand for a missing file: nothing is written and the store is given a path that
  // does not exist.
  if (!c.bytes.empty()) writeBytes("r.dtf", c.bytes);
  LuTfReceiveRequest r;
  fillAwayFromDefaults(r);
  const std::vector<Field> before = fileFields(r);
  LuTfIniFile store(path("r.dtf").c_str());
  // A failure is reported through this return code, unlike bad values, which are corrected while
  // the read still returns 0.
  EXPECT_EQ(luTfReadDownloadRequest(&store, nullptr, &r), kLuTfRequestFileNotRead);
  // The version check alone refuses the file as well, so a caller can test a file without having a
  // request to fill.
  EXPECT_FALSE(luTfReadRequestVersion(&store));
  expectSameFields(fileFields(r), before);
}

// A file counts as a download request when it has the head section DataTransferFromKelvo with a
// Version key in it, both matched with their case. The last row appends one byte to a good UTF-16
// file, which leaves half a character at the end and gets the whole file refused, not just its
// last line.
INSTANTIATE_TEST_SUITE_P(
    Files, DownloadDamaged,
    ::testing::Values(DamagedCase{"missing", ""},
                      DamagedCase{"an upload request file", "[DataTransferToKelvo]\r\nVersion=2.0\r\n"},
                      DamagedCase{"no Version key", "[DataTransferFromKelvo]\r\nversion=2.0\r\n[HostInfo]\r\nHostName=X\r\n"},
                      DamagedCase{"the head section in other case", "[datatransferfromkelvo]\r\nVersion=2.0\r\n"},
                      DamagedCase{"UTF-16 of an odd length", reqfile::utf16le(u"[DataTransferFromKelvo]\r\nVersion=2.0") + "x"}));

}  // namespace
