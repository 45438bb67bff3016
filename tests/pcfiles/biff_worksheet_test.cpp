/*
 * Checks the BIFF3 and BIFF4 worksheet formats in both directions. The download tests write
 * through the luTfPfc calls and compare the whole file with bytes put together here by header(),
 * dims(), label() and number(), or let other programs read it. The upload tests build a small
 * worksheet from the same helpers, open it with upload() and compare the value and status of
 * single reads. A handle goes through init, create or open, field calls and close, and is then
 * freed; rows are read in ascending order, since the status of a field depends on the cells that
 * follow it.
 */
#include "pcfiles/formats/biff_worksheet.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/formats/biff_records.hpp"
#include "platform/converters.hpp"
#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;
using pctest::run;
using Rows = std::vector<std::vector<std::string>>;

// A record as the tests build their fixtures.
std::string rec(uint16_t type, const std::string& body) {
  // Type and body length, low byte first, then the body. This is written out apart from the code
  // under test, so an error in the writer's own record code cannot cancel out here.
  std::string out;
  out += static_cast<char>(type & 0xFF);
  out += static_cast<char>(type >> 8);
  out += static_cast<char>(body.size() & 0xFF);
  out += static_cast<char>(body.size() >> 8);
  return out + body;
}
std::string u16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// Copies the double as the machine holds it, which matches the file format on a little-endian
// platform.
std::string f64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
// The start shared by the cell records. XF 15 is the default because it is the last of the 16 that
// header() writes and the one the writer gives its cells.
std::string cell(uint16_t row, uint16_t column, uint16_t xf = 15) {
  return u16(row) + u16(column) + u16(xf);
}
std::string number(uint16_t row, uint16_t column, double v, uint16_t xf = 15) {
  return rec(0x0203, cell(row, column, xf) + f64(v));
}
// The text follows a 16-bit byte count directly; these versions have no flags byte for the
// character width.
std::string label(uint16_t row, uint16_t column, const std::string& text) {
  return rec(0x0204, cell(row, column) + u16(static_cast<uint16_t>(text.size())) + text);
}
// The length 6 is passed because the literal contains zero bytes and would otherwise end at the
// first one. The 0x10 marks a worksheet.
const std::string kBof3 = rec(0x0209, std::string("\0\0\x10\0\0\0", 6));
const std::string kBof4 = rec(0x0409, std::string("\0\0\x10\0\0\0", 6));
const std::string kEof = rec(0x000A, "");

// The header every download writes, built from the record layouts of each version.
std::string header(int version) {
  std::string out = version == 3 ? kBof3 : kBof4;
  out += rec(0x0056, u16(1));
  // BIFF4 puts two bytes before the format's text, BIFF3 does not. The leading 7 is the length of
  // "General".
  out += version == 3 ? rec(0x001E, "\x07General") : rec(0x041E, u16(0) + "\x07General");
  // Writes 16 XF records. Numbers 1 and 2 use font 1, 3 and 4 use font 2 and the others font 0;
  // number 15, which the cells use, differs from the rest in its type and parent bits.
  for (int i = 0; i < 16; ++i) {
    const char font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
    const char used = (i == 0 || i == 15) ? 0 : static_cast<char>(0xF4);
    // The braces make a string of two characters, the font and the format number 0. Both versions
    // end up with a body of 12 bytes, but order the middle four differently.
    std::string body{font, 0};
    if (version == 3)
      body += std::string{static_cast<char>(i == 15 ? 0x01 : 0x05), used} + u16(i == 15 ? 0 : 0xFFF0);
    else
      body += u16(i == 15 ? 0x0001 : 0xFFF5) + std::string{0x20, used};
    body += u16(0xCE00) + std::string(4, '\0');
    out += rec(version == 3 ? 0x0243 : 0x0443, body);
  }
  return out + rec(0x0293, std::string("\x00\x80\x00\xFF", 4));
}
// First and last row, then first and last column, the last ones counted one past the end: dims(5,
// 2) covers rows 0 to 4 and columns 0 and 1.
std::string dims(uint16_t rows, uint16_t columns) {
  return rec(0x0200, u16(0) + u16(rows) + u16(0) + u16(columns) + u16(0));
}

// The same bytes as f64(), under a name for values handed to the writer as host data rather than
// for parts of an expected file.
std::string doubleBytes(double v) {
  return f64(v);
}

class BiffWorksheet : public pctest::PcFileTest {
 protected:
  // xlrd's reading of a file: one line per row, cells as repr, separated by '|'.
  std::string xlrdRows(const char* name) {
    // The code page is forced because header() has no record that names one; the byte 0xE9 then
    // reads as "é". Standard error is joined to the output, so a Python failure shows up in the
    // comparison.
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252')\n"
        "s = b.sheet_by_index(0)\n"
        "print(b.biff_version)\n"
        "for r in range(s.nrows):\n"
        "  print('|'.join(repr(s.cell_value(r, c)) for c in range(s.ncols)))\n";
    put("read.py", script);
    return run("/usr/bin/python3 " + dir.native("read.py") + " " + dir.native(name) + " 2>&1");
  }
  // std::system returns 0 only if the import worked, so a missing Python and a missing module both
  // count as no xlrd.
  bool haveXlrd() { return std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0; }
};

// Pairs the file type that selects the writer with the version number that header() takes.
struct Version {
  uint16_t type;
  int version;
};
class BiffWorksheetVersions : public BiffWorksheet, public ::testing::WithParamInterface<Version> {};

TEST_P(BiffWorksheetVersions, EmptyDownloadIsTheHeaderAndDimensions) {
  const Version v = GetParam();
  // The column count 3 comes from the field list, since there are no cells to take it from, while
  // the row count stays 0.
  ASSERT_TRUE(download("t.xls", v.type, {{1, 10}, {18, 8}, {1, 4}}, {}));
  EXPECT_EQ(bytes("t.xls"), header(v.version) + dims(0, 3) + kEof);
}

TEST_P(BiffWorksheetVersions, CellsInTheOrderWrittenAndTheRowExtent) {
  const Version v = GetParam();
  LuTfPcFileHandle* h = handle(v.type, {{1, 10}, {18, 8}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("t.xls").c_str(), true));
  LuTfFieldDesc text = pctest::desc({1, 10});
  LuTfFieldDesc dbl = pctest::desc({18, 8});
  // The calls below go to row 4 first and then to row 2. The file keeps that order, and the row
  // extent is the highest row plus one, 5, not the last row written.
  const std::string d = doubleBytes(2.5);
  text.valueLength = 3;
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, text, "abc", 0, 4, false, 0, false));
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, dbl, d.data(), 1, 4, false, 0, false));
  text.valueLength = 1;
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, text, "z", 0, 2, false, 0, false));
  dbl.nullIndicator = 1;  // nothing written, and no row extent from it
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, dbl, d.data(), 1, 9, false, 0, false));
  EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);
  // DIMENSIONS stands before the cells yet holds an extent known only after the last one. The null
  // at row 9 must leave it at 5.
  EXPECT_EQ(bytes("t.xls"), header(v.version) + dims(5, 2) + label(4, 0, "abc") + number(4, 1, 2.5) +
                                label(2, 0, "z") + kEof);
}

TEST_P(BiffWorksheetVersions, ReadByXlrd) {
  if (!haveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
  const Version v = GetParam();
  const std::vector<Field> fields{{1, 10}, {2, 10}, {17, 4}, {18, 8}, {22, 8}};
  float f = 0.5f;
  // The number texts use a comma as decimal sign, as passed to handle() and init, and may begin
  // with blanks: "1,25" becomes 1.25 and "  -2" becomes -2. The empty text still gets a cell,
  // which xlrd shows as ''.
  const Rows rows{
      {"caf\xe9", "1,25", std::string(reinterpret_cast<char*>(&f), 4), doubleBytes(-3e10), "7.50"},
      {"", "  -2", std::string(reinterpret_cast<char*>(&f), 4), doubleBytes(1), "x"}};
  LuTfPcFileHandle* h = handle(v.type, fields, u",");
  LuTfReceiveRequest request;
  request.ConvType = 1;  // the texts above are in the ANSI page
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u",", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("t.xls").c_str(), true));
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (uint32_t i = 0; i < rows[r].size(); ++i) {
      LuTfFieldDesc d = pctest::desc(fields[i]);
      d.valueLength = rows[r][i].size();
      // The last argument, true, has the decimal float column written as text, so "7.50" keeps its
      // final zero.
      ASSERT_TRUE(luTfPfcWriteField(api.get(), h, d, rows[r][i].data(), i, r, false, 0, true));
    }
  ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);
  // xlrd reports the version times ten, 30 or 40, on the first line.
  EXPECT_EQ(xlrdRows("t.xls"), std::to_string(v.version * 10) +
                                   "\n'café'|1.25|0.5|-30000000000.0|'7.50'\n"
                                   "''|-2.0|0.5|1.0|'x'\n");
  if (pctest::haveProgram("ssconvert")) {
    run("ssconvert '" + dir.native("t.xls") + "' '" + dir.native("t.csv") + "' 2>/dev/null");
    EXPECT_EQ(bytes("t.csv"), "café,1.25,0.5,-30000000000,7.50\n,-2,0.5,1,x\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, BiffWorksheetVersions,
                         ::testing::Values(Version{kLuTfPcBiff3, 3}, Version{kLuTfPcBiff4, 4}),
                         [](const auto& info) { return "Biff" + std::to_string(info.param.version); });

TEST_F(BiffWorksheet, TypesTheFormCannotHoldAreRefused) {
  // Each type gets a handle of its own and is refused by the field write, not by init or create.
  // The handle is still closed and freed after the refusal.
  for (uint16_t type : {3, 4, 5, 6, 20, 21, 23}) {
    SCOPED_TRACE(type);
    LuTfPcFileHandle* h = handle(kLuTfPcBiff3, {{type, 8}});
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("t.xls").c_str(), true));
    const LuTfFieldDesc d = pctest::desc({type, 8});
    EXPECT_FALSE(luTfPfcWriteField(api.get(), h, d, "12345678", 0, 0, false, 0, false));
    EXPECT_EQ(api->LastCode(), kLuTfRcFieldTypeNotAllowed);
    luTfPfcClose(api.get(), h, 1);
    luTfPfcFree(api.get(), h);
  }
  // One message 12 for each of the seven types: the vector holds seven copies of 12.
  EXPECT_EQ(heldIds(), std::vector<uint32_t>(7, 12));
}

TEST_F(BiffWorksheet, NumberTextThatHoldsNoNumberIsKeptAsText) {
  // Leading digits are enough for a number, so "12abc" becomes 12. Texts without one, "abc" and
  // the two blanks, become labels with their bytes unchanged.
  ASSERT_TRUE(download("t.xls", kLuTfPcBiff3, {{2, 8}}, {{"12abc"}, {"abc"}, {"  "}}));
  EXPECT_EQ(bytes("t.xls"),
            header(3) + dims(3, 1) + number(0, 0, 12) + label(1, 0, "abc") + label(2, 0, "  ") + kEof);
}

TEST_F(BiffWorksheet, DecimalFloatIsTextOnlyWithTheFlag) {
  // The same eight bytes go in on both passes. With the flag they are copied into a label as they
  // are, without it they are taken as the double 4.25.
  const std::string d = doubleBytes(4.25);
  for (bool asText : {true, false}) {
    LuTfPcFileHandle* h = handle(kLuTfPcBiff4, {{22, 8}});
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("t.xls").c_str(), true));
    LuTfFieldDesc f = pctest::desc({22, 8});
    ASSERT_TRUE(luTfPfcWriteField(api.get(), h, f, d.data(), 0, 0, false, 0, asText));
    ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    EXPECT_EQ(bytes("t.xls"), header(4) + dims(1, 1) + (asText ? label(0, 0, d) : number(0, 0, 4.25)) + kEof);
  }
}

// A decimal float too long for a label keeps every significant digit and its magnitude.
TEST(BiffDecimalExponentText, KeepsTheDigitsAndTheMagnitude) {
  // 34 nines and 351 zeros are 385 digits, so the exponent is 384, one less than the digit count.
  // Only the 34 significant digits stay.
  const std::string big = "9999999999999999999999999999999999" + std::string(351, '0');
  const struct {
    std::string text;
    const char* expect;
  } cases[] = {
      {big, "9.999999999999999999999999999999999E384"},
      {"-" + big, "-9.999999999999999999999999999999999E384"},
      {"0." + std::string(300, '0') + "12", "1.2E-301"},
      {"1" + std::string(300, '0'), "1E300"},
      {"120.50", "1.205E2"},
      {"0.000", "0"},
      {"12a", "12a"},
  };
  // The point moves behind the first digit that is not zero and trailing zeros go: "120.50" gives
  // 1.205E2, and 300 zeros after the point put the 1 at place 301, hence E-301. A zero loses its
  // decimals, and text that is not a number, "12a", comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(hcy::biff::decimalExponentText(c.text), c.expect) << c.text;
}

// Long texts: 255 bytes are written whole; a longer one is cut to 255 when the cut is accepted.
TEST_F(BiffWorksheet, LongTextsAreCutAsTheReporterAllows) {
  // One text exactly at the limit and one above it. Since a single message is expected for the
  // download, the text of 255 bytes must not raise one.
  const std::string exact(255, 'a'), longer(300, 'b');
  struct Case {
    uint32_t warningOption;
    bool ok;
    uint32_t messageClass;
  };
  for (const Case& c :
       {Case{kLuTfWarnAccept, true, hcy::kMessageClassWarning}, Case{0, false, hcy::kMessageClassError}}) {
    SCOPED_TRACE(c.warningOption);
    api->SetWarningOption(c.warningOption);
    // Empties the held messages left by the pass before; otherwise the count of one below would
    // fail on the second pass.
    hcy::core().clearErrorHandle(errorHandle);
    // The warning option decides both the result and the class of message 11: accepted, the
    // download goes on with a warning; otherwise the write fails with an error.
    EXPECT_EQ(download("t.xls", kLuTfPcBiff3, {{1, 300}}, {{exact}, {longer}}), c.ok);
    ASSERT_EQ(held().size(), 1u);
    EXPECT_EQ(held()[0].messageId, 11u);
    EXPECT_EQ(held()[0].messageClass, c.messageClass);
    if (c.ok) {
      EXPECT_EQ(bytes("t.xls"),
                header(3) + dims(2, 1) + label(0, 0, exact) + label(1, 0, longer.substr(0, 255)) + kEof);
    }
  }
}

// The answer is remembered for the download: two values are too long, but one box is shown.
TEST_F(BiffWorksheet, TheCutQuestionIsAskedOnce) {
  LuTfMessageReporter interactive(kLuTfModeInteractive, 7, errorHandle);
  LuTfPcFileHandle* h = handle(kLuTfPcBiff3, {{1, 300}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(&interactive, h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(&interactive, 0, h, path("t.xls").c_str(), true));
  const std::string text(300, 'c');
  LuTfFieldDesc d = pctest::desc({1, 300});
  // One scripted answer is enough for both writes, as the second must not ask again.
  ui.scriptMessageBoxAnswers({1});
  EXPECT_TRUE(luTfPfcWriteField(&interactive, h, d, text.data(), 0, 0, false, 0, false));
  EXPECT_TRUE(luTfPfcWriteField(&interactive, h, d, text.data(), 0, 1, false, 0, false));
  EXPECT_EQ(ui.boxes, 1);
  luTfPfcClose(&interactive, h, 1);
  luTfPfcFree(&interactive, h);

  // Cancel ends the download; a request that accepts data warnings is never asked.
  for (uint32_t showWarnings : {0u, 1u}) {
    ui.boxes = 0;
    // A fresh handle is needed, since the first download has its answer already. The reporter
    // stays the same and the box appears again, so the answer belongs to the download and not to
    // the reporter.
    h = handle(kLuTfPcBiff3, {{1, 300}});
    request.properties.ShowWarnings = showWarnings;
    ASSERT_TRUE(luTfPfcReceiveFileInit(&interactive, h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(&interactive, 0, h, path("t.xls").c_str(), true));
    ui.scriptMessageBoxAnswers({2});
    // Answer 2 refuses the cut and fails the write. With ShowWarnings at 1 the scripted answer
    // goes unused: the write succeeds without a box.
    EXPECT_EQ(luTfPfcWriteField(&interactive, h, d, text.data(), 0, 0, false, 0, false), showWarnings == 1);
    EXPECT_EQ(ui.boxes, showWarnings == 1 ? 0 : 1);
    luTfPfcClose(&interactive, h, 1);
    luTfPfcFree(&interactive, h);
  }
}

TEST_F(BiffWorksheet, AFailedWriteFailsTheClose) {
  LuTfPcFileHandle* h = handle(kLuTfPcBiff3, {{1, 10}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("t.xls").c_str(), true));
  // Set after the create, so the failure falls into the close, which has to report it instead of
  // leaving a damaged file behind as good.
  files.failWrites = true;
  EXPECT_FALSE(luTfPfcClose(api.get(), h, 1));
  // Taken back before the handle is freed, so the failure stays confined to the close.
  files.failWrites = false;
  luTfPfcFree(api.get(), h);
}

// -----------------------------------------------------------------------------------------------------
// Reading.

class BiffWorksheetRead : public BiffWorksheet {
 protected:
  // Stores the content as in.xls and opens it; a second call in a test replaces that file. The
  // open is expected to succeed, so tests of refused files call the functions themselves. Host
  // column types are set by the caller on the returned handle, before the field is read.
  std::unique_ptr<Upload> upload(const std::string& content, uint16_t type, const std::vector<Field>& fields,
                                 bool convertDates = false, bool numbersAsText = false) {
    put("in.xls", content);
    auto u = std::make_unique<Upload>();
    u->h = handle(type, fields);
    u->request.properties.ConvertExcelDateTime = convertDates;
    u->request.properties.AllowNumericsInChar = numbersAsText;
    EXPECT_TRUE(luTfPfcSendFileInit(api.get(), u->h, &u->request, u->h->fields.data(), u->h->fieldCount(), u".",
                                    65536));
    EXPECT_TRUE(luTfPfcOpen(api.get(), u->h, path("in.xls").c_str()));
    return u;
  }
};

TEST_F(BiffWorksheetRead, WhatTheWriterWroteReadsBack) {
  const std::vector<Field> fields{{1, 10}, {17, 4}, {18, 8}, {2, 10}};
  float f = 1.5f;
  ASSERT_TRUE(download("t.xls", kLuTfPcBiff4, fields,
                       {{"abc", std::string(reinterpret_cast<char*>(&f), 4), doubleBytes(-2.25), "12.5"}}));
  put("in.xls", bytes("t.xls"));
  auto u = upload(bytes("t.xls"), kLuTfPcBiff4, fields);
  // The initializers run from left to right, so the fields are read in column order, as the reader
  // needs them.
  Read a = readField(*u, 0, 0), b = readField(*u, 1, 0), c = readField(*u, 2, 0), d = readField(*u, 3, 0);
  EXPECT_TRUE(a.ok && b.ok && c.ok && d.ok);
  EXPECT_EQ(a.value, "abc");
  EXPECT_EQ(a.field.type, kLuTfFieldChar);
  EXPECT_EQ(a.status, 0u);
  float fb;
  std::memcpy(&fb, b.value.data(), 4);
  EXPECT_EQ(fb, 1.5f);
  double dc;
  std::memcpy(&dc, c.value.data(), 8);
  EXPECT_EQ(dc, -2.25);
  // A number into a number-text field of length 10: ten digits in exponent form.
  EXPECT_EQ(d.value, "1.2500000000E+01");
  EXPECT_EQ(d.field.type, kLuTfFieldNumericText);
  // The last field of the last row ends the record but not yet the data; that is reported by the
  // next read, which finds no cell.
  EXPECT_EQ(d.status, kLuTfReadEndOfRecord);
  Read end = readField(*u, 0, 1);
  EXPECT_EQ(end.status, kLuTfReadEmpty | kLuTfReadEndOfData | kLuTfReadEndOfRecord);
}

TEST_F(BiffWorksheetRead, MissingCellsAndTheEndOfTheRecord) {
  // Row 0 lacks column 1 and row 1 has column 1 alone, so there is a gap before, between and after
  // cells.
  const std::string file = kBof3 + number(0, 0, 1) + number(0, 2, 3) + number(1, 1, 5) + kEof;
  auto u = upload(file, kLuTfPcBiff3, {{18, 8}, {18, 8}, {18, 8}});
  struct Expect {
    uint32_t index, row, status;
  };
  // A missing cell is plainly empty while another cell of its row follows, as at row 0, column 1.
  // The last cell of a row carries the end of the record, even in column 1 of 3. Column 2 of row 1
  // finds nothing but the EOF record and gets all three marks.
  for (const Expect& e : {Expect{0, 0, 0}, Expect{1, 0, kLuTfReadEmpty}, Expect{2, 0, kLuTfReadEndOfRecord},
                          Expect{0, 1, kLuTfReadEmpty}, Expect{1, 1, kLuTfReadEndOfRecord},
                          Expect{2, 1, kLuTfReadEmpty | kLuTfReadEndOfData | kLuTfReadEndOfRecord}}) {
    SCOPED_TRACE(testing::Message() << e.row << "," << e.index);
    const Read r = readField(*u, e.index, e.row);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, e.status);
  }
}

// Either reader takes either form, and reads the records of the form the file's BOF names: a BIFF4
// file read as type 10 keeps its formula results and its date formats.
TEST_F(BiffWorksheetRead, EitherReaderTakesEitherForm) {
  // A BIFF4 formula whose stored result is 45000, the serial number of 2023-03-15, in a cell with
  // XF 1.
  const std::string formula4 = rec(0x0406, cell(0, 1, 1) + f64(45000) + u16(0) + std::string(4, '\0'));
  // Format 0 is redefined as a date, and both XF records use it through their zero format byte.
  // The conversion therefore depends on reading the BIFF4 layouts of FORMAT and XF.
  const std::string dates4 = rec(0x041E, u16(0) + "\x06m/d/yy") + rec(0x0443, std::string(12, '\0')) +
                             rec(0x0443, std::string(1, '\0') + std::string(1, '\0') + std::string(10, '\0'));
  for (uint16_t type : {kLuTfPcBiff3, kLuTfPcBiff4}) {
    SCOPED_TRACE(type);
    for (const std::string& bof : {kBof3, kBof4}) {
      auto u = upload(bof + label(0, 0, "x") + kEof, type, {{1, 10}});
      EXPECT_EQ(readField(*u, 0, 0).value, "x");
    }
    auto u = upload(kBof4 + dates4 + label(0, 0, "x") + formula4 + kEof, type, {{1, 10}, {1, 10}}, true);
    // 384 is the DATE type; without it on the field the result would not be converted.
    u->h->fields[1].sqlType = 384;
    EXPECT_EQ(readField(*u, 0, 0).value, "x");
    EXPECT_EQ(readField(*u, 1, 0).value, "2023-03-15");
  }
}

TEST_F(BiffWorksheetRead, FilesOfOtherKindsAreRefused) {
  for (const std::string& content :
       {std::string(), std::string("plain text"), rec(0x0809, std::string("\0\x05\x10\0", 4)),
        rec(0x0209, std::string("\0\0\x20\0\0\0", 6))}) {
    put("in.xls", content);
    LuTfPcFileHandle* h = handle(kLuTfPcBiff3, {{1, 10}});
    LuTfSendRequest request;
    // Init succeeds even for these contents, since the file is first looked at in the open. No
    // close follows a refused open, only the free.
    ASSERT_TRUE(luTfPfcSendFileInit(api.get(), h, &request, h->fields.data(), 1, u".", 65536));
    EXPECT_FALSE(luTfPfcOpen(api.get(), h, path("in.xls").c_str()));
    EXPECT_EQ(api->LastCode(), kLuTfRcWrongFileType);
    luTfPfcFree(api.get(), h);
  }
}

// The formats a BIFF3 file names by their FORMAT records: the third one is index 2.
TEST_F(BiffWorksheetRead, DatesAndTimesByTheCellsFormat) {
  // The second byte of a BIFF3 XF is its format number: 0 for General, 2 for the date and 3 for
  // the time, counted in the order of the FORMAT records below.
  const std::string xf0 = rec(0x0243, std::string("\0\0\x05\0", 4) + std::string(8, '\0'));
  const std::string xfDate = rec(0x0243, std::string("\0\x02\x01\0", 4) + std::string(8, '\0'));
  const std::string xfTime = rec(0x0243, std::string("\0\x03\x01\0", 4) + std::string(8, '\0'));
  const std::string file = kBof3 + rec(0x001E, "\x07General") +
                           rec(0x001E,
                               "\x01"
                               "0") +
                           rec(0x001E,
                               "\x0A"
                               "d\\-mmm\\-yy") +
                           rec(0x001E, "\x07h:mm:ss") + xf0 + xfDate + xfTime + number(0, 0, 45000.75, 1) +
                           number(0, 1, 45000.75, 2) + number(0, 2, 45000.75, 1) + number(0, 3, 45000.75, 9) +
                           kEof;
  std::vector<Field> fields{{1, 10}, {1, 10}, {1, 10}, {1, 10}};
  // Stands for a system without the converter modules: both loads give null, and the reader must
  // then keep the numbers instead of failing.
  struct NoModule : hcy::Converters {
    std::unique_ptr<hcy::SerialDateModule> loadSerialDates(std::u16string_view) override { return nullptr; }
    std::unique_ptr<hcy::StringConverterModule> loadStringConverter(std::u16string_view) override {
      return nullptr;
    }
  } noModule;
  for (int pass = 0; pass < 3; ++pass) {
    // Pass 0 converts; pass 1 does not ask for it; pass 2 asks without the converter module.
    const bool convert = pass != 1;
    // The optional lets the replacement service exist in pass 2 alone. It ends with the pass,
    // which puts the former converters back.
    std::optional<hcy::ScopedService<hcy::Converters>> missing;
    if (pass == 2) missing.emplace(noModule);
    auto u = upload(file, kLuTfPcBiff3, fields, convert);
    // The types are DATE, TIME, TIME and DATE. The third cell has a date format under a TIME
    // column and the fourth an XF that does not exist, so both stay numbers: format and column
    // must agree.
    const uint16_t types[] = {384, 388, 388, 384};
    std::vector<std::string> got;
    for (uint32_t i = 0; i < 4; ++i) {
      u->h->fields[i].sqlType = types[i];
      got.push_back(readField(*u, i, 0).value);
    }
    // One value serves both kinds: 45000 days are 2023-03-15 and the fraction 0.75 is 18:00:00.
    if (pass == 0) {
      // An XF outside the file's XF records is neither a date nor a time.
      EXPECT_EQ(got,
                (std::vector<std::string>{"2023-03-15", "18:00:00", "4.5000750000E+04", "4.5000750000E+04"}));
    } else {
      EXPECT_EQ(got, std::vector<std::string>(4, "4.5000750000E+04"));
    }
  }
}

TEST_F(BiffWorksheetRead, FormulasRksBlanksAndNumbersAsText) {
  // A formula result ending in the bytes FF FF is no double but a sign that the result is of
  // another kind, here a text. Such a cell reads as empty.
  const std::string textResult = std::string("\0\0\0\0\0\0\xFF\xFF", 8);
  const std::string file =
      kBof4 + rec(0x0406, cell(0, 0) + f64(6.5) + u16(0) + std::string(4, '\0')) +
      rec(0x0406, cell(0, 1) + textResult + u16(0) + std::string(4, '\0')) +
      rec(0x027E, cell(0, 2) + std::string("\x0F\x27\x00\x00", 4) /* 0x270F: 2499.75 / 100 */) +
      rec(0x0201, cell(0, 3)) + rec(0x0205, cell(0, 4) + std::string("\x01\x00", 2)) + kEof;
  auto u = upload(file, kLuTfPcBiff4, {{18, 8}, {18, 8}, {1, 20}, {18, 8}, {18, 8}}, false, true);
  // 448 is a varying-length character type. Together with AllowNumericsInChar it gives the short
  // form "24.99" instead of exponent text.
  u->h->fields[2].sqlType = 448;
  Read formula = readField(*u, 0, 0), text = readField(*u, 1, 0), rk = readField(*u, 2, 0);
  Read blank = readField(*u, 3, 0), boolean = readField(*u, 4, 0);
  double v;
  std::memcpy(&v, formula.value.data(), 8);
  EXPECT_EQ(v, 6.5);
  EXPECT_EQ(text.status, kLuTfReadEmpty);
  // Both low bits of 0x270F are set, so the value is the integer 0x270F >> 2 = 2499, divided by
  // 100.
  EXPECT_EQ(rk.value, "24.99");  // "%G", as a text column takes it
  EXPECT_EQ(rk.field.type, kLuTfFieldChar);
  EXPECT_EQ(blank.status, kLuTfReadEmpty);
  // The BOOLERR cell counts as empty too, but as the last cell of the row it still ends the
  // record.
  EXPECT_EQ(boolean.status, kLuTfReadEmpty | kLuTfReadEndOfRecord);
}

TEST_F(BiffWorksheetRead, LongLabelsAndOverlongRecords) {
  // A label claiming more bytes than its record holds gives only the record's bytes; a record too long
  // for the buffer is passed over.
  std::string lying = rec(0x0204, cell(0, 1) + u16(200) + "short");
  const std::string file = kBof3 + label(0, 0, std::string(256, 'x')) + lying +
                           rec(0x00FC, std::string(5000, 'z')) + label(0, 2, std::string(300, 'y')) + kEof;
  // The fields are 400 long, so the lengths below are not the result of a field limit.
  auto u = upload(file, kLuTfPcBiff3, {{1, 400}, {1, 400}, {1, 400}});
  EXPECT_EQ(readField(*u, 0, 0).value, std::string(256, 'x'));
  EXPECT_EQ(readField(*u, 1, 0).value, "short");
  // This label lies behind the record of 5,000 bytes, so finding it shows that the whole record
  // was stepped over and reading went on at the next header.
  EXPECT_EQ(readField(*u, 2, 0).value, std::string(255, 'y'));
}

TEST_F(BiffWorksheetRead, TheNamesRowComparesWithCase) {
  const std::string file = kBof3 + label(0, 0, "Name") + label(0, 1, "Qty") + label(1, 0, "a") + kEof;
  struct Case {
    const char16_t* second;
    bool namesRow;
    const char* firstValue;
  };
  // One name in another case is enough to make the row data. The position then goes back, so row 0
  // gives "Name"; with a match the reading goes on with row 1.
  for (const Case& c : {Case{u"Qty", true, "a"}, Case{u"QTY", false, "Name"}}) {
    auto u = upload(file, kLuTfPcBiff3, {{1, 10, u"Name"}, {1, 10, c.second}});
    bool namesRow = false;
    ASSERT_TRUE(luTfPfcCheckHeaderRow(api.get(), u->h, &namesRow, false));
    EXPECT_EQ(namesRow, c.namesRow);
    EXPECT_EQ(readField(*u, 0, c.namesRow ? 1 : 0).value, c.firstValue);
  }
}

TEST_F(BiffWorksheetRead, SaveAndRestoreThePosition) {
  const std::string file = kBof3 + label(0, 0, "a") + label(1, 0, "b") + kEof;
  auto u = upload(file, kLuTfPcBiff3, {{1, 10}});
  // The same buffer serves the three reads, so a text is taken by valueLength and not up to a zero
  // byte.
  std::vector<char> buffer(kLuTfPcValueBuffer);
  LuTfFieldDesc d{};
  uint32_t status = 0;
  ASSERT_TRUE(luTfPfcReadField(api.get(), u->h, buffer.data(), &d, &status, 0, 0, false, &u->request, 0));
  ASSERT_TRUE(luTfPfcReadField(api.get(), u->h, buffer.data(), &d, &status, 0, 1, false, &u->request, 2));
  EXPECT_EQ(std::string(buffer.data(), d.valueLength), "b");
  // Back to where the first read began: the first row reads again.
  ASSERT_TRUE(luTfPfcReadField(api.get(), u->h, buffer.data(), &d, &status, 0, 0, false, &u->request, 1));
  EXPECT_EQ(std::string(buffer.data(), d.valueLength), "a");
}

TEST(BiffCommon, RkValues) {
  struct Case {
    uint32_t rk;
    double value;
  };
  // An RK keeps the upper 30 bits of a double or an integer. Bit 1 marks the integer, bit 0 a
  // division by 100: (1234 << 2) | 3 is 1234 / 100 = 12.34, and the high word of 1.0 with bit 0
  // set is 0.01. The -7 needs a shift that keeps the sign.
  const uint32_t oneHigh = 0x3FF00000;  // the high word of 1.0
  for (const Case& c :
       {Case{(5u << 2) | 2, 5}, Case{(static_cast<uint32_t>(-7) << 2) | 2, -7}, Case{(1234u << 2) | 3, 12.34},
        Case{oneHigh, 1.0}, Case{oneHigh | 1, 0.01}, Case{0xC0000000u, -2.0}}) {
    SCOPED_TRACE(c.rk);
    EXPECT_DOUBLE_EQ(hcy::biffDecodeRk(c.rk), c.value);
  }
}

}  // namespace
