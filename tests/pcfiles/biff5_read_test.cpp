// Uploads from BIFF5/7 workbooks: what our downloads wrote and what another program wrote read back
// value by value; the cell records of other writers (RK, MULRK, MULBLANK, FORMULA, BLANK), date and time
// formats, worksheets after the first, and files that are not what they claim.
#include "hcytfutl/settings.h"
#include "platform/converters.hpp"
#include "tests/pcfiles/biff5_fixture.hpp"

namespace pctest {
namespace {

// A workbook stream built record by record, stored as "Book" (or another name) in a compound file.
class BookBuilder {
 public:
  // The length word comes from the body and is cut to 16 bits, so it always matches a body under
  // 64 KB. A test that wants a false count has to put it inside the body.
  BookBuilder& rec(uint16_t type, const std::string& body) {
    bytes_ += le16(type) + le16(static_cast<uint16_t>(body.size())) + body;
    return *this;
  }
  // Writes the whole globals part: its BOF, the number formats, the XF list, one sheet record per
  // worksheet, and the EOF. An XF's number is its position in xfFormats, so with {0, 14} a cell
  // with XF 1 uses format 14. The worksheets themselves must follow through sheet() and eof().
  BookBuilder& globals(std::vector<uint16_t> xfFormats = {}, std::vector<std::pair<uint16_t, std::string>> formats = {},
                       int sheets = 1) {
    rec(0x0809, bof(5));
    // The text length is a single byte, so a format string may have at most 255 characters.
    for (auto& [index, text] : formats) rec(0x041E, le16(index) + std::string(1, char(text.size())) + text);
    for (uint16_t f : xfFormats) rec(0x00E0, le16(0) + le16(f) + std::string(12, '\0'));
    // The six bytes before the name, stream position included, stay zero. Names have one letter:
    // 'A', 'B', 'C' for three sheets.
    for (int i = 0; i < sheets; ++i) rec(0x0085, std::string(6, '\0') + "\x01" + char('A' + i));
    return rec(0x000A, "");
  }
  // Opens a worksheet; the cells added next belong to it until eof().
  BookBuilder& sheet() { return rec(0x0809, bof(0x10)); }
  BookBuilder& eof() { return rec(0x000A, ""); }
  // The default XF 15 lies past every XF list the tests pass to globals(), so such a cell has no
  // date or time format.
  BookBuilder& number(uint16_t r, uint16_t c, double v, uint16_t xf = 15) { return rec(0x0203, cell(r, c, xf) + f8(v)); }
  // The text length is a 16-bit word here, so labels longer than 255 characters can be written.
  BookBuilder& label(uint16_t r, uint16_t c, const std::string& t) {
    return rec(0x0204, cell(r, c, 15) + le16(static_cast<uint16_t>(t.size())) + t);
  }
  // Takes the value already encoded; use rkInt for a whole number.
  BookBuilder& rk(uint16_t r, uint16_t c, uint32_t v, uint16_t xf = 15) { return rec(0x027E, cell(r, c, xf) + le32(v)); }
  // One record for neighbouring cells of a row: an XF and an RK value for each, then the last
  // column. Four values from column 0 give last column 3. The list must not be empty, or the last
  // column would come before the first.
  BookBuilder& mulrk(uint16_t r, uint16_t first, const std::vector<uint32_t>& values) {
    std::string body = le16(r) + le16(first);
    for (uint32_t v : values) body += le16(15) + le32(v);
    return rec(0x00BD, body + le16(static_cast<uint16_t>(first + values.size() - 1)));
  }
  BookBuilder& mulblank(uint16_t r, uint16_t first, uint16_t count) {
    std::string body = le16(r) + le16(first);
    for (uint16_t i = 0; i < count; ++i) body += le16(15);
    return rec(0x00BE, body + le16(static_cast<uint16_t>(first + count - 1)));
  }
  BookBuilder& blank(uint16_t r, uint16_t c) { return rec(0x0201, cell(r, c, 15)); }
  // result8 must be exactly eight bytes: either a double, or a pattern ending in FF FF that marks
  // a result which is no number. Six zero bytes follow, and no formula expression.
  BookBuilder& formula(uint16_t r, uint16_t c, const std::string& result8) {
    return rec(0x0006, cell(r, c, 15) + result8 + std::string(6, '\0'));
  }
  const std::string& bytes() const { return bytes_; }

  // The ASSERT checks leave only this method when they fail; the calling test goes on and then
  // fails at opening the file.
  void store(const std::string& path, std::u16string_view stream = u"Book") const {
    std::unique_ptr<hcy::CompoundFile> file;
    std::unique_ptr<hcy::StorageStream> s;
    ASSERT_EQ(hcy::storage().createDocfile(hcy::fromUtf8(path), hcy::kStgmCreate | hcy::kStgmReadWrite, &file), 0u);
    ASSERT_EQ(file->createStream(stream, hcy::kStgmCreate | hcy::kStgmReadWrite, &s), 0u);
    uint32_t put = 0;
    ASSERT_EQ(s->write(bytes_.data(), static_cast<uint32_t>(bytes_.size()), &put), 0u);
    ASSERT_EQ(file->close(), 0u);
  }

  static std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
  static std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }
  static std::string bof(uint16_t kind) { return le16(0x0500) + le16(kind) + le32(0x07CA113D); }
  static std::string cell(uint16_t r, uint16_t c, uint16_t xf) { return le16(r) + le16(c) + le16(xf); }
  // An RK value keeps a number in its upper 30 bits. Bit 1 marks a whole number and bit 0 a
  // division by 100. So rkInt(-5) is 0xFFFFFFEE. The cast comes before the shift so that negative
  // values shift as unsigned.
  static uint32_t rkInt(int32_t v) { return (static_cast<uint32_t>(v) << 2) | 2; }

 private:
  std::string bytes_;
};

class BiffReadTest : public BiffTest {
 protected:
  // One value as the tests compare it: "<text>" for labels and number texts, the number for floats,
  // "-" for an empty value; with "|" when the field ended its record and "$" at the end of the data.
  static std::string shown(const Read& r) {
    std::string s;
    // Emptiness is tested first, so the value bytes of an empty field are not looked at.
    if (r.status & kLuTfReadEmpty) {
      s = "-";
    } else if (r.field.type == kLuTfFieldFloat8 && r.value.size() == 8) {
      double v;
      std::memcpy(&v, r.value.data(), 8);
      char buffer[32];
      // %g drops trailing zeros and keeps six significant digits: 3.0 shows as "3" and 2.25 as
      // "2.25".
      std::snprintf(buffer, sizeof buffer, "%g", v);
      s = buffer;
    } else {
      // Numbers delivered as text land here too, so angle brackets tell a text "<4.5E+04>" from a
      // float.
      s = "<" + r.value + ">";
    }
    // Both marks can apply to one field, always in this order: an empty field at the end of the
    // data is "-|$".
    if (r.status & kLuTfReadEndOfRecord) s += "|";
    if (r.status & kLuTfReadEndOfData) s += "$";
    return s;
  }

  struct Book {
    std::unique_ptr<Upload> u;
    bool opened = false;
  };
  Book openBook(const char* name, const std::vector<Field>& fields, uint8_t convertDates = 0,
                uint8_t numbersAsText = 0, LuTfMessageReporter* reporter = nullptr, uint32_t sheetBits = 0,
                const char16_t* decimal = u".") {
    LuTfMessageReporter* r = reporter ? reporter : api.get();
    Book b;
    b.u = std::make_unique<Upload>();
    b.u->h = handle(kLuTfPcBiff5, fields, decimal);
    b.u->request.properties.ConvertExcelDateTime = convertDates;
    b.u->request.properties.AllowNumericsInChar = numbersAsText;
    b.u->h->sheetBits = sheetBits;
    EXPECT_TRUE(luTfPfcSendFileInit(r, b.u->h, &b.u->request, b.u->h->fields.data(), b.u->h->fieldCount(), decimal, 65536));
    b.opened = luTfPfcOpen(r, b.u->h, path(name).c_str());
    return b;
  }

  // Reads rows from `firstRow` on as an upload loop does: field by field until a field ends the record,
  // until the data ends. One line per row.
  // With `everyField` every field of a row is asked for, whether or not an earlier one ended the record.
  std::string readRows(Upload& u, uint32_t firstRow, LuTfMessageReporter* reporter = nullptr, bool everyField = false,
                       uint32_t limit = 50) {
    std::string out;
    // The limit ends the loop even if the end of the data is never reported.
    for (uint32_t row = firstRow; row < firstRow + limit; ++row) {
      bool end = false;
      for (uint32_t i = 0; i < u.h->fields.size(); ++i) {
        const Read r = readField(u, i, row, reporter);
        // Rows read so far are kept in front of "failed", so a mismatch shows where reading
        // stopped.
        if (!r.ok) return out + "failed";
        out += (i ? " " : "") + shown(r);
        // The flag is needed as well as the break below, which leaves only the field loop.
        if (r.status & kLuTfReadEndOfData) end = true;
        if (r.status & kLuTfReadEndOfData) break;
        if ((r.status & kLuTfReadEndOfRecord) && !everyField) break;
      }
      out += "\n";
      if (end) break;
    }
    return out;
  }

  // The expectation covers the call itself; the returned value says whether the first row holds
  // the field names. Callers that get true read on from row 1.
  bool headerRow(Upload& u, LuTfMessageReporter* reporter = nullptr) {
    bool namesRow = false;
    EXPECT_TRUE(luTfPfcCheckHeaderRow(reporter ? reporter : api.get(), u.h, &namesRow, false));
    return namesRow;
  }
};

TEST_F(BiffReadTest, OurDownloadReadsBack) {
  const std::vector<Field> fields = {{1, 10, u"NAME"}, {18, 8, u"AMOUNT"}, {18, 8, u"QTY"}};
  // The last value of the first row is null, so that row has no cell in the last column.
  ASSERT_TRUE(writeBook("ours.xls", kLuTfPcBiff5, fields,
                        {{"alpha", f8(1.5), std::nullopt}, {"beta", f8(-2), f8(3)}, {std::nullopt, f8(4), f8(5)}}));
  ASSERT_TRUE(luTfAllocNumericColumns(3));
  Book b = openBook("ours.xls", fields);
  ASSERT_TRUE(b.opened);
  EXPECT_FALSE(headerRow(*b.u));
  // In the first row 1.5 already ends the record, so the third field is not asked for. The null at
  // the start of the last row shows as "-" without ending it.
  EXPECT_EQ(readRows(*b.u, 0), "<alpha> 1.5|\n<beta> -2 3|\n- 4 5|\n-|$\n");
  EXPECT_EQ(luTfIsNumericColumn(0), 0);
  EXPECT_EQ(luTfIsNumericColumn(1), 1);
  // Asking for the missing last value of the first row passes over no cell of the next row.
  Book again = openBook("ours.xls", fields);
  ASSERT_TRUE(again.opened);
  // Now the third field of the first row is asked for and comes back empty, and "beta" is still
  // there for the next row.
  EXPECT_EQ(readRows(*again.u, 0, nullptr, true), "<alpha> 1.5| -|\n<beta> -2 3|\n- 4 5|\n-|$\n");
}

TEST_F(BiffReadTest, NamesRowAndFilesOfAnotherWriter) {
  // "name,qty,when,amt" / "ab,1,3/5/2024,2.5" / "cd,2,3/6/2024,100" / "ef,,3/7/2024,7" as BIFF7
  hcy::test::copyOtherWritersFile("names_biff7.xls", dir.native("g.xls"));
  std::vector<Field> fields = {{1, 10, u"NAME"}, {18, 8, u"QTY"}, {1, 10, u"WHEN"}, {18, 8, u"AMT"}};
  for (uint8_t convert : {1, 0}) {
    SCOPED_TRACE(int(convert));
    Book b = openBook("g.xls", fields, convert);
    ASSERT_TRUE(b.opened);
    b.u->h->fields[2].sqlType = 384;  // a DATE column of the host
    EXPECT_TRUE(headerRow(*b.u)) << "the names row matches without regard to case";
    EXPECT_EQ(readRows(*b.u, 1), convert ? "<ab> 1 <2024-03-05> 2.5|\n<cd> 2 <2024-03-06> 100|\n"
                                           "<ef> - <2024-03-07> 7|\n-|$\n"
                                         : "<ab> 1 <4.5356000000E+04> 2.5|\n<cd> 2 <4.5357000000E+04> 100|\n"
                                           "<ef> - <4.5358000000E+04> 7|\n-|$\n");
  }
}

TEST_F(BiffReadTest, CellRecordsOfOtherWriters) {
  BookBuilder book;
  book.globals()
      .sheet()
      .mulrk(0, 0, {BookBuilder::rkInt(1), BookBuilder::rkInt(2), BookBuilder::rkInt(3), 0x3FF00000u | 1u})
      .mulblank(1, 0, 2)
      .rk(1, 2, BookBuilder::rkInt(-5))
      .formula(1, 3, std::string("\x01\0\0\0\0\0\xFF\xFF", 8))  // a text result
      .formula(2, 0, f8(2.25))
      .blank(2, 1)
      .label(2, 2, std::string(256, 'a'))
      .label(2, 3, std::string(300, 'b'))
      .eof();
  book.store(dir.native("cells.xls"));
  const std::vector<Field> fields = {{18, 8, u"A"}, {18, 8, u"B"}, {18, 8, u"C"}, {1, 10, u"D"}};
  // A label of more than 256 bytes is cut to 255 and the cut reported: as a warning when cuts are accepted,
  // else as the error that stops the upload.
  api->SetWarningOption(kLuTfWarnAccept);
  Book b = openBook("cells.xls", fields);
  ASSERT_TRUE(b.opened);
  const std::string rows = readRows(*b.u, 0);
  EXPECT_EQ(rows, "1 2 3 <1.0000000000E-02>|\n- - -5 -|\n2.25 - <" + std::string(256, 'a') + "> <" +
                      std::string(255, 'b') + ">|\n-|$\n");
  EXPECT_EQ(heldIds(), std::vector<uint32_t>{11});
  api->SetWarningOption(0);
  Book strict = openBook("cells.xls", fields);
  ASSERT_TRUE(strict.opened);
  EXPECT_EQ(readRows(*strict.u, 0), "1 2 3 <1.0000000000E-02>|\n- - -5 -|\n2.25 - <" + std::string(256, 'a') +
                                        ">failed");
  EXPECT_EQ(api->LastCode(), kLuTfRcValueCut);
}

// Labels come in the code page of the upload, from the one their workbook declares. Another program
// declares 1200 in this form and writes a label of printable ASCII one byte a character, any other in
// UTF-16.
TEST_F(BiffReadTest, LabelsInTheDeclaredCodePage) {
  struct Case {
    const char* name;
    int declared;  // -1: no CODEPAGE record
    uint32_t option;
    std::string label, expect;
  };
  const Case cases[] = {
      {"no record: bytes as they are", -1, 4, "\xC5", "\xC5"},
      {"the upload's own page", 1252, 1, "\xC5ngstr\xF6m", "\xC5ngstr\xF6m"},
      {"850 into ANSI", 850, 1, "\x8Fngstr\x94m", "\xC5ngstr\xF6m"},
      {"1252 into UTF-8", 1252, 4, "\x80 \xC5", "\xE2\x82\xAC \xC3\x85"},
      {"1200 UTF-16 into ANSI", 1200, 1, std::string("\xC5\0n\0g\0", 6), "\xC5ng"},
      {"1200 euro into UTF-8", 1200, 4, std::string("\xAC\x20", 2), "\xE2\x82\xAC"},
      {"1200 ASCII one byte each", 1200, 1, "ab", "ab"},
      {"1200 with a tab", 1200, 1, "a\tb", "a\tb"},
  };
  const std::vector<Field> fields = {{1, 40, u"NAME"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookBuilder book;
    book.rec(0x0809, BookBuilder::bof(5));
    if (c.declared >= 0) book.rec(0x0042, BookBuilder::le16(static_cast<uint16_t>(c.declared)));
    book.rec(0x0085, std::string(6, '\0') + "\x01" + "A").eof().sheet();
    book.label(0, 0, "name").label(1, 0, c.label).eof();
    book.store(dir.native("page.xls"));
    Upload u;
    u.h = handle(kLuTfPcBiff5, fields);
    u.request.ConvType = c.option;
    ASSERT_TRUE(luTfPfcSendFileInit(api.get(), u.h, &u.request, u.h->fields.data(), u.h->fieldCount(), u".", 65536));
    ASSERT_TRUE(luTfPfcOpen(api.get(), u.h, path("page.xls").c_str()));
    EXPECT_TRUE(headerRow(u));
    EXPECT_EQ(readRows(u, 1), "<" + c.expect + ">|\n-|$\n");
  }
}

// Length words that claim more than their record holds are not followed past the record.
TEST_F(BiffReadTest, RecordsThatClaimMoreThanTheyHold) {
  BookBuilder book;
  book.globals()
      .sheet()
      .rec(0x0204, BookBuilder::cell(0, 0, 15) + BookBuilder::le16(200) + "short")
      .rec(0x00BD, BookBuilder::le16(0) + BookBuilder::le16(1) + BookBuilder::le16(15) +
                       BookBuilder::le32(BookBuilder::rkInt(8)) + BookBuilder::le16(9))  // one value, "last column" 9
      .number(1, 1, 4)
      .eof();
  book.store(dir.native("claims.xls"));
  Book b = openBook("claims.xls", {{1, 300, u"A"}, {18, 8, u"B"}, {18, 8, u"C"}});
  ASSERT_TRUE(b.opened);
  // The label gives the five bytes it has, not 200. The MULRK gives one cell in column 1 and none
  // for columns 2 to 9, so the third field is empty.
  EXPECT_EQ(readRows(*b.u, 0, nullptr, true), "<short> 8| -|\n- 4| -|$\n");
}

TEST_F(BiffReadTest, NumbersIntoTextAndFloatFields) {
  BookBuilder book;
  // XF 1 gets format 14, XF 2 gets 45 and XF 3 gets the custom format 0x00A4.
  book.globals({0, 14, 45, 0x00A4}, {{0x00A4, "d-mmm-yy"}})
      .sheet()
      .number(0, 0, 45000.5, 1)   // built-in date format 14
      .number(0, 1, 0.75, 2)      // built-in time format 45
      .number(0, 2, 45001, 3)     // "d-mmm-yy"
      .number(0, 3, 45002, 9)     // an XF past the list: neither
      .number(0, 4, 1234.5, 0)
      .eof();
  book.store(dir.native("dates.xls"));
  std::vector<Field> fields = {{1, 10, u"A"}, {1, 10, u"B"}, {1, 10, u"C"}, {1, 3, u"D"}, {17, 4, u"E"}};
  Book b = openBook("dates.xls", fields, 1);
  ASSERT_TRUE(b.opened);
  // Host column types: 384 is a date, 388 a time and 480 a float.
  const uint16_t sqlTypes[] = {384, 388, 384, 384, 480};
  for (size_t i = 0; i < fields.size(); ++i) b.u->h->fields[i].sqlType = sqlTypes[i];
  std::string row;
  for (uint32_t i = 0; i < 5; ++i) {
    const Read r = readField(*b.u, i, 0);
    ASSERT_TRUE(r.ok);
    if (i < 4) {
      row += r.value + (r.field.type == kLuTfFieldNumericText ? "(n) " : " ");
    } else {
      float f;
      ASSERT_EQ(r.value.size(), 4u);
      std::memcpy(&f, r.value.data(), 4);
      // 1234.5 has an exact float form, so comparing for equality is sound.
      EXPECT_EQ(f, 1234.5f);
    }
  }
  // The date column drops the half day of 45000.5, and 0.75 of a day is 18:00:00. The cell without
  // a date format stays a number; with field length 3, 45002 becomes 4.500E+04.
  EXPECT_EQ(row, "2023-03-15 18:00:00 2023-03-16 4.500E+04(n) ");

  // Numbers into text columns of the host, with the request's decimal char.
  Book t = openBook("dates.xls", fields, 0, 1, nullptr, 0, u",");
  ASSERT_TRUE(t.opened);
  // 448 is a variable-length character column. Even the fifth field, a four-byte float on the PC
  // side, is then delivered as text.
  for (auto& f : t.u->h->fields) f.sqlType = 448;
  std::string texts;
  for (uint32_t i = 0; i < 5; ++i) texts += readField(*t.u, i, 0).value + " ";
  EXPECT_EQ(texts, "45000,5 0,75 45001 45002 1234,5 ");

  // The number format of the settings, when it holds one number conversion.
  put("HCYTFR.INI", "[Halcyra Data Transfer]\r\nExcelNumericFormatter=%.2f\r\n");
  // Detaching and attaching again makes the new settings file take effect for the next book.
  luTfProcessDetach();
  ASSERT_TRUE(luTfProcessAttach());
  Book f = openBook("dates.xls", fields, 0, 1);
  ASSERT_TRUE(f.opened);
  for (auto& field : f.u->h->fields) field.sqlType = 452;
  EXPECT_EQ(readField(*f.u, 0, 0).value, "45000.50");
}

// Stands in for a system where neither converter module can be loaded: both requests return null.
class NoConverters : public hcy::Converters {
 public:
  std::unique_ptr<hcy::SerialDateModule> loadSerialDates(std::u16string_view) override { return nullptr; }
  std::unique_ptr<hcy::StringConverterModule> loadStringConverter(std::u16string_view) override { return nullptr; }
};

TEST_F(BiffReadTest, DatesWithoutTheConverterAreNumberTexts) {
  BookBuilder book;
  book.globals({14}).sheet().number(0, 0, 45000, 0).eof();
  book.store(dir.native("nc.xls"));
  // Declared before the scope that refers to it, so it outlives that scope.
  NoConverters none;
  hcy::ScopedService<hcy::Converters> scope(none);
  Book b = openBook("nc.xls", {{1, 4, u"A"}}, 1);
  ASSERT_TRUE(b.opened);
  b.u->h->fields[0].sqlType = 384;
  const Read r = readField(*b.u, 0, 0);
  // Conversion was asked for and the cell has date format 14, yet the read succeeds with a number
  // text of four decimals, and no message is held.
  EXPECT_EQ(r.value, "4.5000E+04");
  EXPECT_EQ(r.field.type, kLuTfFieldNumericText);
  EXPECT_TRUE(heldIds().empty());
}

TEST_F(BiffReadTest, FurtherWorksheets) {
  // Three worksheets, each with the names row; the rows go on across them.
  const std::vector<Field> fields = {{1, 10, u"NAME"}, {18, 8, u"N"}};
  BookBuilder book;
  book.globals({}, {}, 3);
  for (int s = 0; s < 3; ++s) {
    book.sheet().label(0, 0, "name").label(0, 1, "n");
    // Values tell the sheet and row apart: sheet 2, row 1 holds 21.
    for (int r = 1; r <= 2; ++r) book.label(r, 0, "s" + std::to_string(s) + "r" + std::to_string(r)).number(r, 1, s * 10 + r);
    book.eof();
  }
  book.store(dir.native("three.xls"));
  // The end of the data shows at the read after the last value.
  const std::string all = "<s0r1> 1|\n<s0r2> 2|\n<s1r1> 11|\n<s1r2> 12|\n<s2r1> 21|\n<s2r2> 22|\n-|$\n";
  const std::string first = "<s0r1> 1|\n<s0r2> 2|\n-|$\n";
  LuTfMessageReporter owned(kLuTfModeInteractive, ui.createWindow(u"owner", nullptr), 0);
  // Answers 6 and 7 are the Yes and No of a message box. With the API reporter no box appears and
  // sheetBits decides: 1 reads on, 2 stops after the first worksheet.
  struct Case {
    const char* what;
    LuTfMessageReporter* reporter;
    std::vector<int32_t> answers;
    uint32_t sheetBits;
    size_t boxes;
    std::string rows;
  } cases[] = {
      {"interactive, yes", &owned, {6}, 0, 1, all},
      {"interactive, no", &owned, {7}, 0, 1, first},
      {"api, sheet bit", nullptr, {}, 1, 0, all},
      {"api, no sheet bit", nullptr, {}, 2, 0, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clearShownMessageBoxes();
    // Scripted before openBook, because the question comes up during the open; the box count is
    // checked right after it.
    ui.scriptMessageBoxAnswers(c.answers);
    Book b = openBook("three.xls", fields, 0, 0, c.reporter, c.sheetBits);
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(ui.shownMessageBoxes().size(), c.boxes);
    EXPECT_TRUE(headerRow(*b.u, c.reporter));
    // The names rows of the second and third worksheets do not show up as data.
    EXPECT_EQ(readRows(*b.u, 1, c.reporter), c.rows);
  }
}

// A worksheet whose last row lacks its last cells: looking for them passes the worksheet's end and
// comes back, and the worksheets after it are still read.
TEST_F(BiffReadTest, AShortLastRowDoesNotEndTheData) {
  const std::vector<Field> fields = {{18, 8, u"A"}, {18, 8, u"B"}};
  BookBuilder book;
  book.globals({}, {}, 3);
  book.sheet().number(0, 0, 1).number(0, 1, 2).number(1, 0, 3).eof();
  book.sheet().number(0, 0, 4).eof();
  book.sheet().number(0, 0, 5).number(0, 1, 6).eof();
  book.store(dir.native("short.xls"));
  Book b = openBook("short.xls", fields, 0, 0, nullptr, 1);
  ASSERT_TRUE(b.opened);
  // Row numbers run on across worksheets, so row 0 of the second sheet is asked for as row 2.
  // Neither short row carries "$"; only the read after 6 does.
  EXPECT_EQ(readRows(*b.u, 0, nullptr, true), "1 2|\n3| -|\n4| -|\n5 6|\n-|$\n");
}

TEST_F(BiffReadTest, AWorksheetWithoutGlobalsAndATruncatedStream) {
  BookBuilder lone;
  // The stream starts directly with a worksheet BOF, without a globals part.
  lone.sheet().label(0, 0, "x").number(0, 1, 7).label(1, 0, "y").eof();
  lone.store(dir.native("lone.xls"));
  Book b = openBook("lone.xls", {{1, 5, u"A"}, {18, 8, u"B"}});
  ASSERT_TRUE(b.opened);
  EXPECT_EQ(readRows(*b.u, 0), "<x> 7|\n<y>|\n-|$\n");

  BookBuilder cut;
  cut.globals().sheet().label(0, 0, "x").number(0, 1, 7).label(1, 0, "yyyy");
  std::string bytes = cut.bytes();
  // The length word still promises the full label, so the record runs past the end of the stream.
  // This differs from a complete record with a false count inside.
  bytes.resize(bytes.size() - 2);  // the last record loses its last bytes
  {
    // The shortened bytes are no longer those of the builder, so they are written by hand. The
    // block destroys stream and file before openBook opens the same path.
    std::unique_ptr<hcy::CompoundFile> file;
    std::unique_ptr<hcy::StorageStream> s;
    ASSERT_EQ(hcy::storage().createDocfile(path("cut.xls"), hcy::kStgmCreate | hcy::kStgmReadWrite, &file), 0u);
    ASSERT_EQ(file->createStream(u"Book", hcy::kStgmCreate | hcy::kStgmReadWrite, &s), 0u);
    uint32_t put = 0;
    ASSERT_EQ(s->write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put), 0u);
  }
  Book c = openBook("cut.xls", {{1, 5, u"A"}, {18, 8, u"B"}});
  ASSERT_TRUE(c.opened);
  EXPECT_EQ(readRows(*c.u, 0), "<x> 7|\n-|$\n") << "the data ends where the stream does";
  EXPECT_TRUE(heldIds().empty());
}

TEST_F(BiffReadTest, FilesThatAreNotBiff5Workbooks) {
  put("plain.xls", std::string(600, 'x'));
  BookBuilder sheetless;
  // A globals part that stops without EOF. The literal is split because "\x01A" would be read as
  // one hex escape.
  sheetless.rec(0x0809, BookBuilder::bof(5)).rec(0x0085, std::string(6, '\0') + "\x01" "A");
  sheetless.store(dir.native("noend.xls"));
  BookBuilder notBof;
  notBof.label(0, 0, "x");
  notBof.store(dir.native("nobof.xls"));
  BookBuilder chart;
  // A well-formed BOF and EOF, but of kind 0x20 rather than globals or a worksheet.
  chart.rec(0x0809, BookBuilder::bof(0x20)).eof();
  chart.store(dir.native("chart.xls"));
  BookBuilder book8;
  book8.globals().sheet().eof();
  // The content is valid; only the stream name differs, so the open fails with the same code as
  // for a missing file.
  book8.store(dir.native("wb.xls"), u"Workbook");
  struct Case {
    const char* file;
    uint32_t code;
    uint32_t messageId;  // 0: a system text
  } cases[] = {
      {"missing.xls", hcy::kStgFileNotFound, 0}, {"plain.xls", hcy::kSFalse, 0}, {"wb.xls", hcy::kStgFileNotFound, 0},
      {"noend.xls", kLuTfRcWrongFileType, 27},   {"nobof.xls", kLuTfRcWrongFileType, 27},
      {"chart.xls", kLuTfRcWrongFileType, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Messages and last code are cleared for each case, so nothing left by the one before can
    // satisfy the checks.
    hcy::core().clearErrorHandle(errorHandle);
    api->SetLastCode(0);
    Book b = openBook(c.file, {{1, 5, u"A"}});
    EXPECT_FALSE(b.opened);
    EXPECT_EQ(api->LastCode(), c.code);
    const auto messages = held();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].messageId, c.messageId);
    // The wording of a system text is not compared, only that there is some.
    if (c.messageId == 0) {
      EXPECT_FALSE(messages[0].text.empty());
    }
  }
}

}  // namespace
}  // namespace pctest
