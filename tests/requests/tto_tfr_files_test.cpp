// The line-form request files: real files in a temporary folder, read line by line.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/older_requests.h"
#include "hcytfutl/return_codes.h"
#include "platform/win32_error.hpp"
#include "requests/older_request_files.hpp"
#include "services/os/codepages.hpp"
#include "services/os/files.hpp"
#include "tests/requests/fakes.hpp"
#include "tests/requests/older_request_fixture.hpp"

namespace {

using oldreq::joined;
using oldreq::kw;
using oldreq::Lines;
using oldreq::tfrLines;
using oldreq::ttoLines;

// Replaces line `index` (from 0) or, with nullptr, removes it.
Lines with(Lines lines, size_t index, const char* line) {
  // A null line removes the entry, and what follows moves up by one. An index used on the result
  // must then count in the shortened list.
  if (line)
    lines[index] = line;
  else
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  return lines;
}
// Cuts the file off after count lines. A count above the size would append empty lines instead, so
// it must not exceed it.
Lines upTo(Lines lines, size_t count) {
  lines.resize(count);
  return lines;
}

// Both helpers write the bytes to a real file and read it through the export, so the tests cover
// line splitting and code-page conversion as well as the values. Writing under the same name each
// time lets a test loop over many contents.
class LineFormTest : public oldreq::OlderRequestTest {
 protected:
  // Without a reporter a test sees a failure in the return code alone; pass one to check the
  // messages too.
  uint32_t readTto(const std::string& bytes, LuTfReceiveRequest& r, LuTfMessageReporter* reporter = nullptr) {
    writeBytes("r.tto", bytes);
    return luTfReadTtoFile(reporter, path("r.tto").c_str(), &r);
  }
  uint32_t readTfr(const std::string& bytes, LuTfSendRequest& r, LuTfMessageReporter* reporter = nullptr) {
    writeBytes("r.tfr", bytes);
    return luTfReadTfrFile(reporter, path("r.tfr").c_str(), &r);
  }
};

using oldreq::libraries;
using oldreq::u8;

TEST_F(LineFormTest, DownloadFileFillsEveryFieldItNames) {
  LuTfReceiveRequest r = download();
  // FileOps and UserID are preset and no line of the file names them. They must come out as they
  // went in, which shows that the reader fills the caller's request and does not start from an
  // empty one.
  r.FileOps = 0x1234;  // not in the file
  r.properties.UserID = u"KEPT";
  ASSERT_EQ(readTto(joined(ttoLines()), r), 0u);

  EXPECT_EQ(u8(r.secondLine), "a saved download");
  // Text outside quotes comes out in upper case, while "Ord ers" and 'Smith' keep their case. The
  // raw text can be seen in EmptyOptionsEndTheReadAsTheyStand, where the read ends before this
  // step.
  EXPECT_EQ(u8(r.sql.HostFile), "QGPL/CUST, QGPL/\"Ord ers\"");
  EXPECT_EQ(u8(r.sql.Select), "NAME, 'Smith' AS WHO,CITY");
  // Unlike the fields above, the condition keeps its case. It is joined from two WHERE lines.
  EXPECT_EQ(u8(r.sql.Where), "name = 'Smith' and city = 'Bern'");
  EXPECT_EQ(u8(r.sql.OrderBy), "NAME");
  EXPECT_EQ(r.OutputDevice, 1u);
  EXPECT_EQ(u8(r.PCFile), "/out/Cust.txt");
  EXPECT_EQ(r.PCFileType, 9u);
  EXPECT_EQ(r.CrtOpt, 1u);
  EXPECT_EQ(r.SaveFDF, 0u);
  // These four values share one line of fixed columns. Its form shows in the bad case 080130660:
  // 080 for the length, 1 to truncate, the headings digit, which is wrong there, and 066 for the
  // page.
  EXPECT_EQ(r.printer.LineLength, 80);
  EXPECT_EQ(r.printer.Truncate, 1);
  EXPECT_EQ(r.printer.Headings, 1u);
  EXPECT_EQ(r.printer.PageLength, 66);
  EXPECT_EQ(u8(r.FDFFile), "/OUT/CUST.FDF");
  EXPECT_EQ(r.sql.MissingFields, 1);
  EXPECT_EQ(r.sql.EnableGroup, 0);
  EXPECT_EQ(u8(r.sql.JoinBy), "A.X = B.X");
  EXPECT_EQ(u8(r.sql.GroupBy), "CITY");
  EXPECT_EQ(u8(r.sql.Having), "count(*) > 1");
  EXPECT_EQ(u8(r.HostName), "SYSB");

  const LuTfFormatOptions& f = r.formatOptions;
  EXPECT_EQ(f.IgnoreDecErr, 1);
  EXPECT_EQ(u8(f.timeSeparator), ":");
  EXPECT_EQ(u8(f.dateSeparator), "/");
  EXPECT_EQ(u8(f.decimalSeparator), ".");
  EXPECT_EQ(u8(f.timeFormat), "HMS");
  EXPECT_EQ(u8(f.dateFormat), "DMY");
  EXPECT_EQ(f.timeIsHms, 1);
  EXPECT_EQ(f.dateHasSeparator, 1);
  EXPECT_EQ(f.SortSeq, 1u);
  EXPECT_EQ(f.Lang, 2u);
  EXPECT_EQ(u8(f.SortTable), "QSYS/QLA1");
  EXPECT_EQ(u8(f.LangID), "DEU");
  EXPECT_EQ(u8(r.printer.Device), "Laser");
  EXPECT_EQ(u8(r.printer.Driver), "pdf");
  EXPECT_EQ(u8(r.printer.Output), "LPT1");
  EXPECT_EQ(r.printer.Copies, 2);
  EXPECT_EQ(r.printer.CPI, 12);
  EXPECT_EQ(r.printer.LPI, 8);
  EXPECT_EQ(r.ConvType, 1u);
  EXPECT_EQ(u8(r.sql.SQLSelect), "SELECT NAME FROM CUST WHERE NAME = 'Smith'");

  const LuTfHtmlOptions& h = r.html;
  EXPECT_EQ(h.IncDateTime, 1);
  EXPECT_EQ(h.DateTimeLoc, 2u);
  EXPECT_EQ(h.TabAlign, 3u);
  EXPECT_EQ(h.TabRows, 1u);
  EXPECT_EQ(h.TabCols, 2u);
  EXPECT_EQ(h.TabBW, 2u);
  EXPECT_EQ(h.TabCS, 3u);
  EXPECT_EQ(h.TabCP, 4u);
  EXPECT_EQ(h.TabWidth, 50u);
  EXPECT_EQ(h.TabWidthP, 1);
  // Arrays are compared as vectors, so a failure prints the whole row and not a single flag.
  EXPECT_EQ(std::vector<int>(h.tabMap1to6, h.tabMap1to6 + 6), (std::vector<int>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(h.CapAlign, 3u);
  EXPECT_EQ(std::vector<int>(h.capStyle, h.capStyle + 5), (std::vector<int>{0, 1, 0, 0, 0}));
  EXPECT_EQ(h.rowAlignH[0], 1u);
  EXPECT_EQ(h.rowAlignH[1], 1u);
  EXPECT_EQ(h.rowAlignV[0], 1u);
  EXPECT_EQ(h.rowAlignV[1], 1u);
  EXPECT_EQ(std::vector<int>(h.rowStyle[0], h.rowStyle[0] + 5), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(h.rowStyle[1], h.rowStyle[1] + 5), (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_EQ(h.tabMapChoice, 1u);
  EXPECT_EQ(h.tabMapForm, 4u);
  EXPECT_EQ(h.CellAlignT, 3u);
  EXPECT_EQ(h.CellAlignN, 2u);
  EXPECT_EQ(h.CapSize, 5u);
  EXPECT_EQ(h.CellWrap, 1);
  EXPECT_EQ(h.CellSize, 7u);
  EXPECT_EQ(h.CapIncNum, 1);
  EXPECT_EQ(h.AutoSize, 1);
  EXPECT_EQ(h.OverWrite, 1);
  EXPECT_EQ(h.ConvInd, 0u);
  EXPECT_EQ(u8(h.Charset), "iso-8859-1");
  EXPECT_EQ(u8(h.Title), "The title");
  EXPECT_EQ(u8(h.Caption), "The caption");

  // Assertions, not expectations, because the lines below go through both pointers.
  ASSERT_TRUE(r.displayFont.present);
  ASSERT_NE(r.displayFont.font, nullptr);
  ASSERT_NE(r.displayFont.font->lpLogFont, nullptr);
  EXPECT_EQ(r.displayFont.font->iPointSize, 12);
  EXPECT_EQ(r.displayFont.font->rgbColors, 255000u);
  EXPECT_EQ(r.displayFont.font->nFontType, 4);
  const LuTfLogFont& lf = *r.displayFont.font->lpLogFont;
  // A negative height must keep its sign on the way from text to number.
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWidth, 8);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfOutPrecision, 3);
  EXPECT_EQ(lf.lfPitchAndFamily, 34);
  EXPECT_EQ(u8(lf.lfFaceName), "Courier New");

  const LuTfRequestProperties& p = r.properties;
  EXPECT_EQ(std::vector<int>({p.Check4Untrans, p.Convert65535, p.ConvertTabs, p.UseAlias, p.Notify, p.SQLStmt}),
            (std::vector<int>{1, 0, 1, 0, 1, 1}));
  // The size is asserted first, as the entries are then read by index.
  ASSERT_EQ(p.libraryList.size(), 2u);
  EXPECT_EQ(p.libraryList[0].position, 1u);
  EXPECT_EQ(u8(p.libraryList[0].name), "mylib");
  EXPECT_EQ(p.libraryList[1].position, 2u);
  EXPECT_EQ(u8(p.libraryList[1].name), "other");

  EXPECT_EQ(r.FileOps, 0x1234u);
  EXPECT_EQ(u8(r.properties.UserID), "KEPT");
}

TEST_F(LineFormTest, UploadFileFillsEveryFieldItNames) {
  LuTfSendRequest r = upload();
  // The preset number of extra sheets must survive, while the preset comma must give way to the
  // point from the file.
  r.SendExtraSheets = 7;  // not in the file
  r.decimalSeparator = u",";
  ASSERT_EQ(readTfr(joined(tfrLines()), r), 0u);
  EXPECT_EQ(u8(r.secondLine), "a saved upload");
  EXPECT_EQ(u8(r.HostFile), "QGPL/\"New File\"");
  EXPECT_EQ(u8(r.PCFile), "/in/cust.txt");
  EXPECT_EQ(r.UseFDF, 1);
  EXPECT_EQ(r.PCFileType, 9u);
  EXPECT_EQ(u8(r.decimalSeparator), ".");
  EXPECT_EQ(u8(r.FDFFile), "/in/cust.fdf");
  // CrtOpt, HostFileType, RecLen and ObjAuth come from one line of seven columns; the cases of
  // UploadRecordLengthsAndCodePages take it apart.
  EXPECT_EQ(r.CrtOpt, 1u);
  EXPECT_EQ(r.HostFileType, 0u);
  EXPECT_EQ(r.RecLen, 100u);
  EXPECT_EQ(r.ObjAuth, 2u);
  EXPECT_EQ(u8(r.FRFFile), "QGPL/FRF");
  EXPECT_EQ(u8(r.FileText), "File text");
  EXPECT_EQ(u8(r.MbrText), "Member text");
  EXPECT_EQ(u8(r.HostName), "SYSC");
  EXPECT_EQ(r.ConvType, 3u);
  const LuTfRequestProperties& p = r.properties;
  EXPECT_EQ(std::vector<int>({p.Check4Untrans, p.Convert65535, p.ConvertTabs, p.UseAlias, p.Notify}),
            (std::vector<int>{1, 0, 1, 0, 1}));
  ASSERT_EQ(p.libraryList.size(), 1u);
  EXPECT_EQ(p.libraryList[0].flag, LuTfLibraryEntry::kFront);
  EXPECT_EQ(r.SendExtraSheets, 7u);
}

struct BadFileCase {
  const char* what;
  // The whole file, in most cases a good one with a single line changed, so that the code can be
  // traced to that line.
  std::string bytes;
  uint32_t expected;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.what;
}

// Takes its parameter through WithParamInterface because LineFormTest already derives from
// ::testing::Test.
class BadDownloadFiles : public LineFormTest, public ::testing::WithParamInterface<BadFileCase> {};

// Compares the return code alone; what a failed read leaves in the request is not pinned down
// here.
TEST_P(BadDownloadFiles, GiveTheirCode) {
  LuTfReceiveRequest r = download();
  EXPECT_EQ(readTto(GetParam().bytes, r), GetParam().expected);
}

// The code tells where the read stopped: a wrong first line is NotThisKind, a bad or absent plain
// line is BadLineOrValue, and an absent or malformed keyword line is SectionMissing. kw puts the
// value after 12 columns, so 244 characters make a SYSTEM line of 256, and 36 make an OPTIONS line
// of 48.
INSTANTIATE_TEST_SUITE_P(
    LineForms, BadDownloadFiles,
    ::testing::Values(
        BadFileCase{"empty file", "", kLuTfRcBadLineOrValue},
        BadFileCase{"first line with a trailing blank", joined(with(ttoLines(), 0, "TRTOPC ")), kLuTfRcNotThisKind},
        BadFileCase{"an upload file", joined(tfrLines()), kLuTfRcNotThisKind},
        BadFileCase{"ends after the first line", "TRTOPC", kLuTfRcBadLineOrValue},
        BadFileCase{"ends before FROM", joined(upTo(ttoLines(), 2)), kLuTfRcSectionMissing},
        BadFileCase{"no ORDER BY", joined(with(ttoLines(), 7, nullptr)), kLuTfRcSectionMissing},
        BadFileCase{"keyword not alone in its columns", joined(with(ttoLines(), 2, "FROMX       a/b")),
                    kLuTfRcSectionMissing},
        BadFileCase{"output device 5", joined(with(ttoLines(), 8, "5")), kLuTfRcBadLineOrValue},
        BadFileCase{"output device of two characters", joined(with(ttoLines(), 8, "22")), kLuTfRcBadLineOrValue},
        BadFileCase{"PC file line too long", joined(with(ttoLines(), 10, "90121")), kLuTfRcBadLineOrValue},
        BadFileCase{"create option 3", joined(with(ttoLines(), 10, "9032")), kLuTfRcBadLineOrValue},
        BadFileCase{"printer line too short", joined(with(ttoLines(), 11, "08012066")), kLuTfRcBadLineOrValue},
        BadFileCase{"headings 3", joined(with(ttoLines(), 11, "080130660")), kLuTfRcBadLineOrValue},
        BadFileCase{"switches 13", joined(with(ttoLines(), 13, "13")), kLuTfRcBadLineOrValue},
        BadFileCase{"ends in the plain lines", joined(upTo(ttoLines(), 10)), kLuTfRcBadLineOrValue},
        BadFileCase{"no SYSTEM", joined(with(ttoLines(), 17, nullptr)), kLuTfRcSectionMissing},
        BadFileCase{"SYSTEM line of 256 characters", joined(with(ttoLines(), 17, kw("SYSTEM", std::string(244, 'S')).c_str())),
                    kLuTfRcSectionMissing},
        BadFileCase{"OPTIONS line of 48 characters", joined(with(ttoLines(), 18, kw("OPTIONS", std::string(36, '1')).c_str())),
                    kLuTfRcSectionMissing},
        BadFileCase{"SQLSEL expected but another line", joined(with(ttoLines(), 28, "select")), kLuTfRcSectionMissing},
        BadFileCase{"HTML without its title", joined(with(ttoLines(), 31, nullptr)), kLuTfRcSectionMissing},
        BadFileCase{"font without its face name", joined(with(ttoLines(), 36, nullptr)), kLuTfRcSectionMissing}));

class BadUploadFiles : public LineFormTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadUploadFiles, GiveTheirCode) {
  LuTfSendRequest r = upload();
  EXPECT_EQ(readTfr(GetParam().bytes, r), GetParam().expected);
}

// An empty file differs from the download side: NotThisKind here, BadLineOrValue there. In 39 the
// first column is the FDF switch, in 5101003 the first is the create option, in 2101000 the last
// is the authority, and 21010034 has eight columns where seven belong.
INSTANTIATE_TEST_SUITE_P(
    LineForms, BadUploadFiles,
    ::testing::Values(BadFileCase{"empty file", "", kLuTfRcNotThisKind},
                      BadFileCase{"a download file", joined(ttoLines()), kLuTfRcNotThisKind},
                      BadFileCase{"ends after the first line", "TRFRPC\r\n", kLuTfRcBadLineOrValue},
                      BadFileCase{"no TO", joined(with(tfrLines(), 2, "FROM        x/y")), kLuTfRcSectionMissing},
                      BadFileCase{"FDF switch 3", joined(with(tfrLines(), 4, "39")), kLuTfRcBadLineOrValue},
                      BadFileCase{"create option 5", joined(with(tfrLines(), 6, "5101003")), kLuTfRcBadLineOrValue},
                      BadFileCase{"host line too long", joined(with(tfrLines(), 6, "21010034")), kLuTfRcBadLineOrValue},
                      BadFileCase{"authority 0", joined(with(tfrLines(), 6, "2101000")), kLuTfRcBadLineOrValue},
                      BadFileCase{"no SYSTEM", joined(with(tfrLines(), 10, "SYS")), kLuTfRcSectionMissing},
                      BadFileCase{"ends before SYSTEM", joined(upTo(tfrLines(), 10)), kLuTfRcSectionMissing}));

// How continued sections are joined.
struct JoinCase {
  const char* what;
  // Takes the place of both WHERE lines of the good file; there may be one or more.
  Lines whereLines;
  std::string expected;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.what;
}

class SectionJoins : public LineFormTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(SectionJoins, GiveTheValue) {
  Lines lines = ttoLines();
  // The good file has its two WHERE lines at 5 and 6. Removing them first and inserting at the
  // same place keeps the new ones between the sections around them.
  lines.erase(lines.begin() + 5, lines.begin() + 7);
  lines.insert(lines.begin() + 5, GetParam().whereLines.begin(), GetParam().whereLines.end());
  LuTfReceiveRequest r = download();
  ASSERT_EQ(readTto(joined(lines), r), 0u);
  EXPECT_EQ(u8(r.sql.Where), GetParam().expected);
}

// Continued values are glued without a blank unless the first ends in the word AND or OR: color
// followed by b gives colorb. Inside an open quote the value is first filled with blanks to 48
// columns: 6 characters and 42 blanks, or 10 and 38. An AND in quoted text gets no special
// treatment.
INSTANTIATE_TEST_SUITE_P(
    LineForms, SectionJoins,
    ::testing::Values(
        JoinCase{"one line", {kw("WHERE", "a = 1")}, "a = 1"},
        JoinCase{"empty value", {kw("WHERE")}, ""},
        JoinCase{"keyword alone without blanks", {"WHERE"}, ""},
        JoinCase{"AND at the end in any case", {kw("WHERE", "a = 1 aNd"), kw("WHERE", "b = 2")}, "a = 1 aNd b = 2"},
        JoinCase{"OR at the end", {kw("WHERE", "a = 1 or"), kw("WHERE", "b = 2")}, "a = 1 or b = 2"},
        JoinCase{"a word ending in or", {kw("WHERE", "a = color"), kw("WHERE", "b")}, "a = colorb"},
        JoinCase{"comma at the end", {kw("WHERE", "a in (1,"), kw("WHERE", "2)")}, "a in (1,2)"},
        JoinCase{"quoted text going on",
                 {kw("WHERE", "a = 'x"), kw("WHERE", "y'")},
                 "a = 'x" + std::string(42, ' ') + "y'"},
        JoinCase{"AND inside a quoted text", {kw("WHERE", "a = 'x and"), kw("WHERE", "y'")},
                 "a = 'x and" + std::string(38, ' ') + "y'"}));

TEST_F(LineFormTest, JoinedSectionOf4096CharactersIsRefused) {
  // One length just below the limit and one on it, so a limit moved by one in either direction
  // fails.
  for (size_t total : {4095u, 4096u}) {
    Lines lines = ttoLines();
    // Sized so that the characters of the two values add up to total: 18 + 4077 = 4095 is read, 18
    // + 4078 = 4096 is refused.
    lines[6] = kw("WHERE", std::string(total - 18, 'b'));  // the first line's value has 18 characters
    LuTfReceiveRequest r = download();
    EXPECT_EQ(readTto(joined(lines), r), total < 4096 ? 0u : kLuTfRcBadLineOrValue) << total;
  }
}

// The code is a character counted from '0', and the count runs on past the digits: ':' is 10 and
// 'D' is 20. 'E' (21) and 'a' (49) lie beyond that and fall back to type 1, and so does '7'.
TEST_F(LineFormTest, PcFileTypeCodes) {
  const struct {
    char code;
    uint32_t type;
  } cases[] = {{'0', 0}, {'1', 1}, {'7', 1}, {'2', 2}, {'9', 9}, {':', 10}, {'D', 20}, {'E', 1}, {'a', 1}};
  for (const auto& c : cases) {
    std::string line = "9012";
    // The type is the first of the four columns; the other three stay valid, so the type alone
    // varies.
    line[0] = c.code;
    LuTfReceiveRequest r = download();
    ASSERT_EQ(readTto(joined(with(ttoLines(), 10, line.c_str())), r), 0u) << c.code;
    EXPECT_EQ(r.PCFileType, c.type) << c.code;
  }
}

TEST_F(LineFormTest, OptionsValue) {
  const struct {
    // Fixed columns: the error switch, the time, date and decimal separators, three letters of
    // time format, three of date format, a blank, then a digit each for sort sequence and
    // language. Switch and digits are stored one lower: 2:/.HMSDMY 22 gives 1, 1 and 1, and the
    // digits 35 give 2 and 4. A digit 0 stays 0, and an absent one gives 0. Blanks before the
    // switch are skipped.
    const char* value;
    // A character held as a number, hence the cast back where the line is built.
    uint32_t pcFileType;  // digit of line 9
    const char* time;
    const char* timeSep;
    const char* date;
    const char* dateSep;
    const char* decimal;
    int ignore;
    uint32_t sortSeq;
    uint32_t lang;
  } cases[] = {
      {"2:/.HMSDMY 22", '9', "HMS", ":", "DMY", "/", ".", 1, 1, 1},
      {"  1.-,ISOYMD 10", '9', "ISO", ".", "YMD", "-", ",", 0, 0, 0},
      {"1:/,USAISO 35", '9', "USA", ":", "ISO", "/", ",", 0, 2, 4},
      {"1[..EURMDY 11", '9', "EUR", ".", "MDY", ".", ".", 0, 0, 0},
      {"1:/,HMSMDY 11", '3', "HMS", ":", "MDY", "/", ".", 0, 0, 0},  // type 3 always has "."
      {"1:/.XYZQRS", '9', "HMS", ":", "MDY", "/", ".", 0, 0, 0},     // unknown formats take defaults
  };
  for (const auto& c : cases) {
    std::string type = "9012";
    type[0] = static_cast<char>(c.pcFileType);
    Lines lines = with(ttoLines(), 10, type.c_str());
    lines[18] = kw("OPTIONS", c.value);
    LuTfReceiveRequest r = download();
    ASSERT_EQ(readTto(joined(lines), r), 0u) << c.value;
    const LuTfFormatOptions& f = r.formatOptions;
    EXPECT_EQ(u8(f.timeFormat), c.time) << c.value;
    EXPECT_EQ(u8(f.timeSeparator), c.timeSep) << c.value;
    EXPECT_EQ(u8(f.dateFormat), c.date) << c.value;
    EXPECT_EQ(u8(f.dateSeparator), c.dateSep) << c.value;
    EXPECT_EQ(u8(f.decimalSeparator), c.decimal) << c.value;
    EXPECT_EQ(f.IgnoreDecErr, c.ignore) << c.value;
    EXPECT_EQ(f.SortSeq, c.sortSeq) << c.value;
    EXPECT_EQ(f.Lang, c.lang) << c.value;
  }
}

TEST_F(LineFormTest, EmptyOptionsEndTheReadAsTheyStand) {
  Lines lines = upTo(ttoLines(), 19);
  lines[18] = kw("OPTIONS");
  // Gives the reader something to find if it went on past the empty OPTIONS line; the checks below
  // show that it did not.
  lines.push_back("ignored");
  LuTfReceiveRequest r = download();
  // Preset to show that the list is left alone: the read ends before the part that would replace
  // it.
  r.properties.libraryList.emplace_back(0, u"KEPT", LuTfLibraryEntry::kEnd);
  ASSERT_EQ(readTto(joined(lines), r), 0u);
  // Lower case as in the file: an empty OPTIONS value ends the read before names are turned into
  // upper case. The FDF file name below shows the same.
  EXPECT_EQ(u8(r.sql.Select), "name, 'Smith' as who,city");
  EXPECT_EQ(u8(r.sql.HostFile), "qgpl/cust, qgpl/\"Ord ers\"");
  EXPECT_EQ(u8(r.FDFFile), "/out/cust.fdf");
  ASSERT_EQ(r.properties.libraryList.size(), 1u);
  EXPECT_EQ(u8(r.properties.libraryList[0].name), "KEPT");
  EXPECT_TRUE(r.formatOptions.SortTable.empty());
}

TEST_F(LineFormTest, FileEndingAfterOptionsKeepsTheRest) {
  LuTfReceiveRequest r = download();
  // The file is cut off before the lines with the printer's name and copies, so both preset values
  // must survive.
  r.printer.Device = u"Kept";
  r.printer.Copies = 4;
  // Type 10 without a code-page line converts; the font and HTML texts are cleared.
  Lines lines = upTo(with(ttoLines(), 10, ":012"), 21);
  // The 0x1A byte ends the text, so the bytes behind it must not be taken for another line.
  ASSERT_EQ(readTto(joined(lines) + "\x1A" "garbage", r), 0u);
  EXPECT_EQ(u8(r.formatOptions.LangID), "DEU");
  EXPECT_EQ(u8(r.printer.Device), "Kept");
  EXPECT_EQ(r.printer.Copies, 4);
  EXPECT_EQ(r.ConvType, 1u);
  EXPECT_TRUE(r.properties.libraryList.empty());
  EXPECT_FALSE(r.displayFont.present);
}

TEST_F(LineFormTest, DownloadCodePageLine) {
  // A filled line decides by itself: 1 converts, 0 and 7 do not. An empty or absent line leaves
  // the choice to the type, where '9', 'D', '?' and '@' give 1 and '2', 'B', 'C' and '>' give 0.
  const struct {
    const char* line;  // null: the file ends before it
    char type;
    uint32_t expected;
  } cases[] = {{"1", '2', 1}, {"0", '9', 0}, {"7", '9', 0}, {"", '9', 1}, {"", '2', 0}, {nullptr, 'B', 0},
               {nullptr, 'D', 1}, {nullptr, 'C', 0}, {"", '?', 1}, {"", '>', 0}, {"", '@', 1}};
  for (const auto& c : cases) {
    std::string type = "9012";
    type[0] = c.type;
    // The code-page line is entry 27, so 28 lines include it and 27 end the file right before it.
    Lines lines = upTo(with(ttoLines(), 10, type.c_str()), c.line ? 28 : 27);
    if (c.line) lines[27] = c.line;
    LuTfReceiveRequest r = download();
    // No row expects 5, so a ConvType that the reader leaves untouched would show.
    r.ConvType = 5;
    ASSERT_EQ(readTto(joined(lines), r), 0u) << c.type;
    EXPECT_EQ(r.ConvType, c.expected) << (c.line ? c.line : "(end)") << " " << c.type;
  }
}

TEST_F(LineFormTest, UploadRecordLengthsAndCodePages) {
  // The host line holds the create option, the file type, four columns of record length and the
  // authority. Lengths from 16 to 4105 are taken and the others here become 92: 2141053 gives
  // 4105, but 2141063 holds 4106 and 2100153 holds 15. The -100 in 21-1003 also gives 92. Code
  // pages 1, 3 and 6 are kept, 2 becomes 0, and an empty or absent line is decided by the type.
  const struct {
    const char* hostLine;
    const char* codePage;  // null: the file ends before it
    char type;
    uint32_t recLen;
    uint32_t convType;
  } cases[] = {{"2100103", "3", '1', 92, 3},      {"2141053", "6", '1', 4105, 6}, {"2141063", "2", '1', 92, 0},
               {"2100163", "", '9', 16, 1},       {"2100153", "", '9', 92, 1},   {"2101003", "", 'B', 100, 0},
               {"2101003", nullptr, 'A', 100, 1}, {"2101003", "", 'C', 100, 0}, {"21-1003", "1", '1', 92, 1}};
  for (const auto& c : cases) {
    // The first column is the FDF switch, the second the file type.
    std::string file = "19";
    file[1] = c.type;
    // Neither change removes a line, so 4 and 6 both count in the good file. Entry 11 is the code
    // page, hence 12 lines with it and 11 without.
    Lines lines = upTo(with(with(tfrLines(), 4, file.c_str()), 6, c.hostLine), c.codePage ? 12 : 11);
    if (c.codePage) lines[11] = c.codePage;
    LuTfSendRequest r = upload();
    ASSERT_EQ(readTfr(joined(lines), r), 0u) << c.hostLine;
    EXPECT_EQ(r.RecLen, c.recLen) << c.hostLine;
    EXPECT_EQ(r.ConvType, c.convType) << c.hostLine << " " << c.type;
  }
  LuTfSendRequest r = upload();
  ASSERT_EQ(readTfr(joined(with(tfrLines(), 4, "1D")), r), 0u);
  EXPECT_EQ(r.PCFileType, 1u);  // types from 19 on are not uploaded
}

TEST_F(LineFormTest, UploadWithoutCodePageLineReadsNoProperties) {
  // The lines behind the emptied one stay in the file, so there are properties to read if the
  // reader went on.
  Lines lines = with(tfrLines(), 11, "");
  LuTfSendRequest r = upload();
  // The good file sets this to 1 and names one library, so 0 and an empty list show that those
  // lines were not used.
  r.properties.Check4Untrans = 0;
  ASSERT_EQ(readTfr(joined(lines), r), 0u);
  EXPECT_EQ(r.properties.Check4Untrans, 0);
  EXPECT_TRUE(r.properties.libraryList.empty());
}

TEST_F(LineFormTest, LibraryLists) {
  // The position comes from the number in the keyword, the flag from the digit before the name;
  // digit 2 is stored as 1. A name without a digit gets 1 when it comes first, but 0 after an
  // entry of 0. A gap in the numbers ends the list, as LIB4 does after LIB2, whereas an empty LIB1
  // just adds no entry and LIB2 keeps position 2.
  const struct {
    const char* what;
    Lines sections;
    std::vector<std::string> expected;  // "<position> <flag> <name>"
  } cases[] = {
      {"digits and names", {kw("LIB1", "1 one"), kw("LIB2", "2 two")}, {"1 1 one", "2 1 two"}},
      {"a gap ends the list", {kw("LIB1", "1 one"), kw("LIB2", "1 two"), kw("LIB4", "1 four")}, {"1 1 one", "2 1 two"}},
      {"digit 0 is the front", {kw("LIB1", "0 one"), kw("LIB2", "two")}, {"1 0 one", "2 0 two"}},
      {"no digit takes 1", {kw("LIB1", "one more")}, {"1 1 one"}},
      {"continued value", {kw("LIB1", "1"), kw("LIB1", " one")}, {"1 1 one"}},
      {"a repeated library stays", {kw("LIB1", "1 one"), kw("LIB2", "1 one")}, {"1 1 one", "2 1 one"}},
      {"a line too long ends the list", {kw("LIB1", "1 one"), kw("LIB2", "1 " + std::string(270, 'x'))}, {"1 1 one"}},
      {"no value is no entry", {kw("LIB1", ""), kw("LIB2", "1 two")}, {"2 1 two"}},
  };
  for (const auto& c : cases) {
    // The first 38 lines stop before the good file's own library lines, so the list comes from the
    // row alone.
    Lines lines = upTo(ttoLines(), 38);
    lines.insert(lines.end(), c.sections.begin(), c.sections.end());
    LuTfReceiveRequest r = download();
    ASSERT_EQ(readTto(joined(lines), r), 0u) << c.what;
    EXPECT_EQ(libraries(r.properties), c.expected) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------------
// Lines as the reader meets them.

TEST_F(LineFormTest, OemLines) {
  const struct {
    const char* what;
    // Literals are split after \x1A because C++ would take a following c or e as a further hex
    // digit.
    std::string bytes;
    // One more than the characters kept: with 4, a line of six characters yields abc, yet is
    // counted as 6.
    uint32_t maxLength;
    // The length is in characters, not in bytes of the UTF-8 text: the two OEM characters give 2
    // although their text takes four bytes.
    std::vector<std::string> lines;  // "<length>:<text>" of each line before the end
  } cases[] = {
      {"CR LF ends lines", "ab\r\ncd\r\n", 100, {"2:ab", "2:cd"}},
      {"last line without CR LF comes once", "ab\r\ncd", 100, {"2:ab", "2:cd"}},
      {"LF alone is a character", "a\nb\r\n", 100, {"3:a\nb"}},
      {"CR alone is a character", "a\rb\r\n", 100, {"3:a\rb"}},
      {"0x1A ends the file", "ab\r\ncd\x1A" "ef\r\n", 100, {"2:ab", "2:cd"}},
      {"0x1A at a line start", "ab\r\n\x1A" "cd", 100, {"2:ab"}},
      {"empty lines", "\r\n\r\nx", 100, {"0:", "0:", "1:x"}},
      {"a long line is cut but counted", "abcdef\r\nxy\r\n", 4, {"6:abc", "2:xy"}},
      {"OEM characters", "\x81\x84\r\n", 100, {"2:\xC3\xBC\xC3\xA4"}},
  };
  for (const auto& c : cases) {
    writeBytes("lines.txt", c.bytes);
    LuTfFileRecord file;
    ASSERT_TRUE(luTfFileOpen(file, nullptr, path("lines.txt").c_str(), hcy::kGenericRead, hcy::kFileShareRead,
                             hcy::kOpenExisting, 0));
    std::vector<std::string> got;
    // Bounds the loop, so a reader that never signals the end fails the comparison and does not
    // hang the test.
    for (int guard = 0; guard < 10; ++guard) {
      std::u16string line;
      bool end = false;
      const int32_t n = luTfReadOemLine(nullptr, file, c.maxLength, &line, &end);
      ASSERT_GE(n, 0) << c.what;
      // The call that meets the end brings no line of its own, so a last line without CR LF has to
      // come one call earlier.
      if (end) break;
      got.push_back(std::to_string(n) + ":" + u8(line));
    }
    luTfFileClose(file);
    EXPECT_EQ(got, c.lines) << c.what;
  }
}

// Files that count the reads made of them.
class CountingReads : public hcy::PosixFiles {
 public:
  // Counts before passing the call on, so a read that fails is counted too.
  bool read(hcy::FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) override {
    ++reads;
    return PosixFiles::read(file, buffer, length, bytesRead);
  }
  int reads = 0;
};

// A line consumes its bytes and its CR LF, nothing after them, and a first 0x1A; a file without line
// breaks is read in blocks, not byte by byte.
TEST_F(LineFormTest, OemLinesConsumeTheirBytesReadingInBlocks) {
  // One line of 1048576 bytes: reading it byte by byte would take as many reads and break the
  // bound below.
  const std::string big(1 << 20, 'x');
  const struct {
    const char* what;
    std::string bytes;
    // In "ab", CR LF, "cd" the first call stops at 4, behind the break, the second at 6, and the
    // third meets the end and stays there. With 0x1A between "ab" and "cd" the first stops at 2
    // and the second steps over the mark to 3; "cd" is never consumed.
    std::vector<uint32_t> positions;  // after each call, up to and including the one that meets the end
  } cases[] = {
      {"CR LF", "ab\r\ncd", {4, 6, 6}},
      {"0x1A after a line stays, then is read", "ab\x1A" "cd", {2, 3}},
      {"CR before 0x1A", "ab\r\x1A", {3, 4}},
      {"a line longer than a block", std::string(5000, 'y') + "\r\nz", {5002, 5003, 5003}},
      {"no line break at all", big, {static_cast<uint32_t>(big.size()), static_cast<uint32_t>(big.size())}},
  };
  for (const auto& c : cases) {
    writeBytes("lines.txt", c.bytes);
    CountingReads files;
    // In place before the open, so that the file is opened and read through the same counting
    // service.
    hcy::ScopedService<hcy::Files> scope(files);
    LuTfFileRecord file;
    ASSERT_TRUE(luTfFileOpen(file, nullptr, path("lines.txt").c_str(), hcy::kGenericRead, hcy::kFileShareRead,
                             hcy::kOpenExisting, 0));
    std::vector<uint32_t> positions;
    for (int guard = 0; guard < 10; ++guard) {
      std::u16string line;
      bool end = false;
      ASSERT_GE(luTfReadOemLine(nullptr, file, 100, &line, &end), 0) << c.what;
      // Noted before the check for the end, because the expected positions include that of the
      // last call.
      positions.push_back(luTfFileTell(file));
      if (end) break;
    }
    luTfFileClose(file);
    EXPECT_EQ(positions, c.positions) << c.what;
    // One read per 1024 bytes and some to spare: at most 1033 for the big file and at most 9 for
    // the tiny ones.
    EXPECT_LT(files.reads, static_cast<int>(c.bytes.size() / 1024) + 10) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------------
// Failures of the file and what reaches the caller's error handle.

// Files whose one-byte seeks back fail, as on a lost network drive.
class FailingSeekBack : public hcy::PosixFiles {
 public:
  // Fails absolute seeks to a place behind the start, such as one that puts back bytes read ahead.
  // Other seeks pass through.
  bool seek(hcy::FileHandle file, int64_t distance, uint32_t method, uint64_t* position) override {
    if (method == hcy::kFileBegin && distance > 0) {
      // The code has to be set before returning false: the test expects this very error as the
      // result of the read.
      hcy::setLastError(hcy::kErrorNotReady);
      return false;
    }
    return PosixFiles::seek(file, distance, method, position);
  }
};

// Code pages that run out of memory.
class NoMemoryCodePages : public hcy::IconvCodePages {
 public:
  // Throws at the first conversion to UTF-16; the export must turn the exception into a return
  // code and not let it out.
  bool toUtf16(uint32_t, std::string_view, std::u16string*, bool) override { throw std::bad_alloc(); }
};

// Each block has its own reporter, but they share the error handle, so the count of held messages
// runs on: 1, 1, 2, 3, 4. Moving or removing a block changes the numbers expected in those after
// it.
TEST_F(LineFormTest, FailuresReachTheCallerOnce) {
  const std::string missingOrderBy = joined(with(ttoLines(), 7, nullptr));
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    LuTfReceiveRequest r = download();
    EXPECT_EQ(readTto(missingOrderBy, r, &reporter), kLuTfRcSectionMissing);
    // The reporter gets a general code for the unusable file, while the return value keeps the
    // exact reason.
    EXPECT_EQ(reporter.LastCode(), kLuTfRcUnknownRequestFile);
    EXPECT_EQ(heldIds(), (std::vector<uint32_t>{400}));
  }
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    reporter.SetLastCode(7001);  // reported before: nothing more
    LuTfSendRequest r = upload();
    EXPECT_EQ(readTfr("TRTOPC\r\n", r, &reporter), kLuTfRcNotThisKind);
    EXPECT_EQ(heldIds().size(), 1u);
  }
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    LuTfReceiveRequest r = download();
    // Calls the export directly, since readTto would create the file first.
    EXPECT_EQ(luTfReadTtoFile(&reporter, path("missing.tto").c_str(), &r), hcy::kErrorFileNotFound);
    EXPECT_EQ(reporter.LastCode(), hcy::kErrorFileNotFound);
    EXPECT_EQ(heldIds().size(), 2u);  // the open failure, once
  }
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    FailingSeekBack files;
    hcy::ScopedService<hcy::Files> scoped(files);
    LuTfReceiveRequest r = download();
    // The mark is the last of seven bytes. To leave it unread after the first line the reader has
    // to seek back to 6, and that seek fails.
    EXPECT_EQ(readTto("TRTOPC\x1A", r, &reporter), hcy::kErrorNotReady);
    EXPECT_EQ(reporter.LastCode(), hcy::kErrorNotReady);  // not success
    EXPECT_EQ(heldIds().size(), 3u);
  }
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    // With 0 the very first read would fail; 10 lets the reader get into the file before the error
    // comes.
    reqtest::FailingReads files(10);
    hcy::ScopedService<hcy::Files> scoped(files);
    LuTfSendRequest r = upload();
    EXPECT_EQ(readTfr(joined(tfrLines()), r, &reporter), hcy::kErrorNotReady);
    EXPECT_EQ(reporter.LastCode(), hcy::kErrorNotReady);
    EXPECT_EQ(heldIds().size(), 4u);
  }
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    NoMemoryCodePages pages;
    hcy::ScopedService<hcy::CodePages> scoped(pages);
    LuTfReceiveRequest r = download();
    EXPECT_EQ(readTto(joined(ttoLines()), r, &reporter), kLuTfRcOutOfMemory);
    EXPECT_EQ(reporter.LastCode(), kLuTfRcOutOfMemory);
    // Checks the newest message, not how many there are.
    EXPECT_EQ(heldIds().back(), 8u);
  }
  // Without API mode nothing but the file wrappers' own report is made.
  LuTfMessageReporter console(0, 0, errorHandle);
  LuTfReceiveRequest r = download();
  // The return code is the same as in API mode; what differs is that the reporter's last code
  // stays 0.
  EXPECT_EQ(readTto(missingOrderBy, r, &console), kLuTfRcSectionMissing);
  EXPECT_EQ(console.LastCode(), 0u);
}

}  // namespace
