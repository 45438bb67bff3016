// BIFF8 workbooks through the PC-file layer: downloads read by outside readers and walked record by
// record, and uploads of our own workbooks, of another program's (shared strings) and of hand-made
// streams.
#include "pcfiles/formats/biff8.hpp"

#include <gtest/gtest.h>

#include "platform/converters.hpp"
#include "tests/pcfiles/biff5_fixture.hpp"

namespace pctest {
namespace {

// The low byte comes first, as BIFF stores its numbers: le16(0x0809) gives the bytes 09 08.
std::string le16(uint16_t v) {
  return std::string{char(v & 0xFF), char(v >> 8)};
}
// Low half first, like the bytes within it; the cast to uint16_t drops the upper 16 bits from the
// first half.
std::string le32(uint32_t v) {
  return le16(uint16_t(v)) + le16(uint16_t(v >> 16));
}
// The length field has 16 bits, so a body of 65,536 bytes or more would wrap it. The longest body
// here, the label of 40,000 characters, comes to 40,009 bytes.
std::string rec(uint16_t type, const std::string& body) {
  return le16(type) + le16(uint16_t(body.size())) + body;
}
std::string utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += le16(c);
  return out;
}
// Undoes utf16(); an odd last byte is dropped. The casts to uint8_t matter where char is signed:
// without them a low byte of 0xE9 would extend its sign over the high byte.
std::u16string units(const std::string& bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
  return out;
}
// The body is 2 + 2 + 12 = 16 bytes, the size StreamLayout also expects of a written BOF. A caller
// passes another version to build a stream that the reader must refuse.
std::string bof8(uint16_t kind, uint16_t version = 0x0600) {
  return rec(0x0809, le16(version) + le16(kind) + std::string(12, '\0'));
}

// Gives the upload tests one path: store() puts raw bytes into a compound file, openBook() opens
// it, and readRows() turns what is read into one string through shown(). A single comparison then
// covers values, nulls and end marks together.
class Biff8Test : public BiffTest {
 protected:
  // Without `opened`, a failed open fails the test; with it the outcome is handed back, for tests
  // that expect a refusal. The Upload is returned either way. Callers that need a host column type
  // set sqlType on its fields afterwards, before the first read.
  std::unique_ptr<Upload> openBook(const char* name, const std::vector<Field>& fields,
                                   uint8_t convertDates = 0, bool* opened = nullptr) {
    auto u = std::make_unique<Upload>();
    u->h = handle(kLuTfPcBiff8, fields);
    u->request.properties.ConvertExcelDateTime = convertDates;
    EXPECT_TRUE(luTfPfcSendFileInit(api.get(), u->h, &u->request, u->h->fields.data(), u->h->fieldCount(), u".",
                                    65536));
    const bool ok = luTfPfcOpen(api.get(), u->h, path(name).c_str());
    if (opened)
      *opened = ok;
    else
      EXPECT_TRUE(ok);
    return u;
  }
  // One value as the tests compare it: UTF-16 labels and number texts in <>, doubles as numbers, "-" when
  // empty, "|" at the end of a record and "$" at the end of the data.
  std::string shown(const Read& r) {
    // The empty flag is tested before the field type, so a null is not decoded as a double or a
    // text.
    std::string s;
    if (r.status & kLuTfReadEmpty) {
      s = "-";
    } else if (r.field.type == kLuTfFieldFloat8) {
      double v;
      std::memcpy(&v, r.value.data(), 8);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%g", v);
      s = buffer;
    } else if (r.field.type == kLuTfFieldUtf16) {
      s = "<" + hcy::toUtf8(units(r.value)) + ">";
    } else {
      s = "<" + r.value + ">";
    }
    // Both marks can follow one value: the read after the last row shows as "-|$".
    if (r.status & kLuTfReadEndOfRecord) s += "|";
    if (r.status & kLuTfReadEndOfData) s += "$";
    return s;
  }
  // Reads rows until the end of the data, for at most 50 rows, so a reader that never reports the
  // end cannot hang the test. A failed read ends the string with "failed", which makes the
  // comparison show how far it got.
  std::string readRows(Upload& u, uint32_t firstRow) {
    std::string out;
    for (uint32_t row = firstRow; row < firstRow + 50; ++row) {
      bool end = false;
      for (uint32_t i = 0; i < u.h->fields.size(); ++i) {
        const Read r = readField(u, i, row);
        if (!r.ok) return out + "failed";
        out += (i ? " " : "") + shown(r);
        // The rest of the row is skipped at an end mark. Tests that need the answers for fields
        // after the mark call readField() themselves.
        end = (r.status & kLuTfReadEndOfData) != 0;
        if (end || (r.status & kLuTfReadEndOfRecord)) break;
      }
      out += "\n";
      if (end) break;
    }
    return out;
  }
  // True when the first row holds the field names. The tests then read on from row 1; after false
  // they read from row 0, and the first row must still be there.
  bool headerRow(Upload& u) {
    bool namesRow = false;
    EXPECT_TRUE(luTfPfcCheckHeaderRow(api.get(), u.h, &namesRow, false));
    return namesRow;
  }
  // Returns void because the ASSERT macros leave the function with a plain return. They leave only
  // this helper, so the test goes on after a failed store and fails again at the open.
  void store(const char* name, const std::string& bytes) {
    std::unique_ptr<hcy::CompoundFile> file;
    std::unique_ptr<hcy::StorageStream> s;
    ASSERT_EQ(hcy::storage().createDocfile(path(name), hcy::kStgmCreate | hcy::kStgmReadWrite, &file), 0u);
    ASSERT_EQ(file->createStream(u"Workbook", hcy::kStgmCreate | hcy::kStgmReadWrite, &s), 0u);
    uint32_t put = 0;
    ASSERT_EQ(s->write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put), 0u);
    ASSERT_EQ(file->close(), 0u);
  }

  // One column for each kind of value: UTF-16 text, single-byte text, double and number text.
  const std::vector<Field> fields_{{20, 40, u"NAME"}, {1, 10, u"CODE"}, {18, 8, u"AMOUNT"}, {2, 12, u"QTY"}};
  Rows rows_{{utf16(u"\u20acuro"), Value("caf\xe9"), f8(2.5), Value("12.50")},
             {utf16(u"plain"), Value(), f8(-1e10), Value("-3")}};
};

// An empty result from xlrd() skips its comparison, and ssconvert is run only when installed. The
// null CODE of the second row has no "1,1" line in the first reader's listing and is an empty
// field in the CSV.
TEST_F(Biff8Test, DownloadReadsInOutsideReaders) {
  ASSERT_TRUE(writeBook("t.xls", kLuTfPcBiff8, fields_, rows_));
  const std::string got = xlrd("t.xls");
  if (!got.empty()) {
    EXPECT_EQ(got,
              "version 80 codepage 1200\n"
              "sheet t 2 4\n"
              "0,0 1 '\u20acuro' General\n0,1 1 'caf\u00e9' General\n0,2 2 2.5 General\n0,3 2 12.5 General\n"
              "1,0 1 'plain' General\n1,2 2 -10000000000.0 General\n1,3 2 -3.0 General\n");
  }
  if (haveProgram("ssconvert")) {
    run("ssconvert '" + dir.native("t.xls") + "' '" + dir.native("t.csv") + "' 2>/dev/null");
    EXPECT_EQ(bytes("t.csv"), "\u20acuro,caf\u00e9,2.5,12.5\nplain,,-10000000000,-3\n");
  }
}

TEST_F(Biff8Test, StreamLayout) {
  ASSERT_TRUE(writeBook("t.xls", kLuTfPcBiff8, fields_, rows_));
  const std::string book = stream("t.xls", u"Workbook");
  ASSERT_EQ(book.size(), 4096u);
  // The stream is padded with zero bytes, which read as empty records of type 0.
  auto recs = biffRecords(book);
  while (!recs.empty() && recs.back().type == 0 && recs.back().body.empty()) recs.pop_back();
  // Guards the fixed indexes used below, such as recs[1].
  ASSERT_GT(recs.size(), 60u);
  EXPECT_EQ(recs[0].type, 0x0809);
  EXPECT_EQ(recs[0].body.size(), 16u);
  EXPECT_EQ(recs[1].type, 0x00E1);
  EXPECT_EQ(recs[1].u16(0), 850) << "the OEM CCSID of conversion option 0";
  size_t boundSheet = 0;
  while (recs[boundSheet].type != 0x0085) ++boundSheet;
  EXPECT_EQ(recs[boundSheet - 1].type, 0x0160);
  // Six bytes are skipped, the 4-byte sheet position and 2 bytes of options. What follows is the
  // name: count 1, flag 1 for 16-bit characters, then "t".
  EXPECT_EQ(recs[boundSheet].body.substr(6), std::string("\x01\x01", 2) + utf16(u"t"));
  EXPECT_EQ(recs[boundSheet + 1].type, 0x008C);
  EXPECT_EQ(recs[boundSheet + 2].type, 0x000A);
  const BiffRec& sheetBof = recs[boundSheet + 3];
  // The position in BOUNDSHEET counts from the start of the stream, and it must hit the BOF that
  // follows the EOF of the workbook part.
  EXPECT_EQ(recs[boundSheet].u32(0), sheetBof.offset);
  EXPECT_EQ(sheetBof.u16(2), 0x10);
  const BiffRec& index = recs[boundSheet + 4];
  ASSERT_EQ(index.type, 0x020B);
  // The fixed part of INDEX has 16 bytes, followed by 4 bytes for each block of up to 32 rows. Two
  // rows make one block, hence 20; the number at offset 8 is the last row plus one.
  EXPECT_EQ(index.body.size(), 16u + 4u);
  EXPECT_EQ(index.u32(8), 2u);
  std::vector<uint16_t> tail;
  for (size_t i = recs.size() - 3; i < recs.size(); ++i) tail.push_back(recs[i].type);
  EXPECT_EQ(tail, (std::vector<uint16_t>{0x023E, 0x001D, 0x000A}));
  EXPECT_EQ(recs[recs.size() - 3].body.size(), 18u);
  for (size_t i = boundSheet + 3; i < recs.size(); ++i) {
    EXPECT_NE(recs[i].type, 0x003D) << "a worksheet of this form has no WINDOW1";
    // DIMENSIONS has 14 bytes in BIFF8, because its row numbers take 32 bits.
    if (recs[i].type == 0x0200) {
      EXPECT_EQ(recs[i].body.size(), 14u);
    }
  }
}

// A test-side walk of INDEX, DBCELL and ROW with the BIFF8 offsets.
TEST_F(Biff8Test, RowBlocksAreFoundThroughIndexAndDbCell) {
  // 33 rows are the smallest number that needs a second block, which then holds row 32 alone.
  Rows rows;
  for (int i = 0; i < 33; ++i) rows.push_back({utf16(u"r" + hcy::wideDecimal(i)), f8(i)});
  ASSERT_TRUE(writeBook("blocks.xls", kLuTfPcBiff8, {{20, 8, u"A"}, {18, 8, u"B"}}, rows));
  const std::string book = stream("blocks.xls", u"Workbook");
  const auto recs = biffRecords(book);
  // Finds the record that starts exactly at an offset. An offset that points into the middle of a
  // record gives null, so a position wrong by one byte fails the test.
  auto at = [&](size_t offset) -> const BiffRec* {
    for (const BiffRec& r : recs)
      if (r.offset == offset) return &r;
    return nullptr;
  };
  const BiffRec* index = nullptr;
  for (const BiffRec& r : recs)
    if (r.type == 0x020B) index = &r;
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->body.size(), 16u + 8u);
  EXPECT_EQ(index->u32(8), 33u);
  // The number at offset 12 leads to the DEFCOLWIDTH record; the DBCELL positions begin after it,
  // at 16.
  ASSERT_NE(at(index->u32(12)), nullptr);
  EXPECT_EQ(at(index->u32(12))->type, 0x0055);
  for (int block = 0; block < 2; ++block) {
    const BiffRec* dbcell = at(index->u32(16 + 4 * block));
    ASSERT_NE(dbcell, nullptr);
    ASSERT_EQ(dbcell->type, 0x00D7);
    // The first number of DBCELL is a distance back from the DBCELL to the first ROW of its block,
    // so it is subtracted.
    const BiffRec* row = at(dbcell->offset - dbcell->u32(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, 0x0208);
    EXPECT_EQ(row->u16(0), block * 32);
    // The cell offsets count from the end of the first ROW record, which is 4 bytes of header and
    // 16 of body. Each offset is relative to the one before it, hence the running sum.
    size_t cell = row->offset + 20;
    // After the 4-byte distance come 2 bytes for each row, so the division gives the number of
    // rows in the block.
    for (size_t k = 0; k < (dbcell->body.size() - 4) / 2; ++k) {
      cell += dbcell->u16(4 + 2 * k);
      const BiffRec* first = at(cell);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->type, 0x0204);
      EXPECT_EQ(first->u16(0), block * 32 + k);
    }
  }
}

TEST_F(Biff8Test, RowsOfNullCellsKeepTheRowsAfterThemInPlace) {
  // Rows without a cell, at a block's start, inside it and at its end, among rows of one and two cells.
  Rows rows;
  for (int i = 0; i < 70; ++i) {
    // Row 0 opens a block, and rows 31 and 63 close one. Row 31 needs its own test because it is
    // not a multiple of 3; 63 is one already.
    const bool empty = i % 3 == 0 || i == 31 || i == 63;
    // An odd row that is not empty has its text cell only, an even one has both. So row 1 gets one
    // cell, row 2 two and row 3 none.
    rows.push_back({empty ? Value() : utf16(u"r" + hcy::wideDecimal(i)), empty || i % 2 ? Value() : f8(i)});
  }
  ASSERT_TRUE(writeBook("nulls.xls", kLuTfPcBiff8, {{20, 8, u"A"}, {18, 8, u"B"}}, rows));
  const auto recs = biffRecords(stream("nulls.xls", u"Workbook"));
  auto at = [&](size_t offset) -> const BiffRec* {
    for (const BiffRec& r : recs)
      if (r.offset == offset) return &r;
    return nullptr;
  };
  // Counts LABEL and NUMBER records by their own row number, apart from the offsets checked
  // further down. at() throws if a cell names a row past 69.
  std::vector<int> cellsOf(70, 0);
  for (const BiffRec& r : recs)
    if (r.type == 0x0204 || r.type == 0x0203) ++cellsOf.at(r.u16(0));
  for (int i = 0; i < 70; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cellsOf[i], i % 3 == 0 || i == 31 || i == 63 ? 0 : i % 2 ? 1 : 2);
  }
  // Each DBCELL's offsets lead to the first cell of every row of its block that has one.
  int block = 0;
  for (const BiffRec& dbcell : recs) {
    if (dbcell.type != 0x00D7) continue;
    const BiffRec* row = at(dbcell.offset - dbcell.u32(0));
    ASSERT_NE(row, nullptr);
    size_t cell = row->offset + 20;
    for (size_t k = 0; k < (dbcell.body.size() - 4) / 2; ++k) {
      // The offset is added before empty rows are passed over, since the next row's offset builds
      // on it. Skipping the addition would shift the rest of the block.
      cell += dbcell.u16(4 + 2 * k);
      const int r = block * 32 + static_cast<int>(k);
      // A row without cells has no first cell to compare, so its position goes unchecked.
      if (cellsOf[r] == 0) continue;
      const BiffRec* first = at(cell);
      ASSERT_NE(first, nullptr) << "row " << r;
      EXPECT_EQ(first->u16(0), r);
    }
    ++block;
  }
  // 70 rows make blocks of 32, 32 and 6.
  EXPECT_EQ(block, 3);
}

TEST_F(Biff8Test, OurDownloadReadsBack) {
  ASSERT_TRUE(writeBook("t.xls", kLuTfPcBiff8, fields_, rows_));
  auto u = openBook("t.xls", fields_);
  // The first row holds data, not the names. The read from row 0 that follows shows that the check
  // put the position back.
  EXPECT_FALSE(headerRow(*u));
  EXPECT_EQ(
      readRows(*u, 0),
      "<\u20acuro> <caf\u00e9> 2.5 <1.250000000000E+01>|\n<plain> - -1e+10 <-3.000000000000E+00>|\n-|$\n");

  // The names row compares without regard to case, in both label forms.
  const std::vector<Field> texts{{20, 20, u"Stra\u00dfe"}, {1, 10, u"code"}};
  ASSERT_TRUE(writeBook("n.xls", kLuTfPcBiff8, texts,
                        {{utf16(u"STRA\u00dfE"), Value("CODE")}, {utf16(u"x"), Value("y")}}));
  auto n = openBook("n.xls", texts);
  EXPECT_TRUE(headerRow(*n));
  EXPECT_EQ(readRows(*n, 1), "<x> <y>|\n-|$\n");
}

TEST_F(Biff8Test, SharedStringsOfAnotherWriter) {
  // "name,when,amt" / "\u00e9t\u00e9,3/5/2024,2.5" / "plain,3/6/2024,100" as BIFF8
  hcy::test::copyOtherWritersFile("shared_strings_biff8.xls", dir.native("g.xls"));
  for (uint8_t convert : {1, 0}) {
    SCOPED_TRACE(int(convert));
    auto u = openBook("g.xls", {{20, 20, u"NAME"}, {20, 20, u"WHEN"}, {18, 8, u"AMT"}}, convert);
    // 384 marks the host column as DATE. Only with this and the conversion switched on does the
    // serial number 45356 become 2024-03-05; otherwise it arrives as exponent text with as many
    // decimals as the field is long, here 20.
    u->h->fields[1].sqlType = 384;
    EXPECT_TRUE(headerRow(*u));
    EXPECT_EQ(readRows(*u, 1), convert ? "<\u00e9t\u00e9> <2024-03-05> 2.5|\n<plain> <2024-03-06> 100|\n-|$\n"
                                       : "<\u00e9t\u00e9> <4.53560000000000000000E+04> 2.5|\n"
                                         "<plain> <4.53570000000000000000E+04> 100|\n-|$\n");
  }
}

TEST_F(Biff8Test, HandMadeStreams) {
  // A first BOF of version 0x0600 but another type reads as one worksheet.
  const std::string sheetOnly =
      bof8(0x20) + rec(0x0204, le16(0) + le16(0) + le16(15) + le16(2) + '\0' + "ok") + rec(0x000A, "");
  // The label body is row, column, XF and character count, then a flags byte of 0 for 8-bit
  // characters.
  store("one.xls", sheetOnly);
  auto one = openBook("one.xls", {{20, 10}});
  EXPECT_EQ(readRows(*one, 0), "<ok>|\n-|$\n");

  const std::string format = rec(0x041E, le16(0xA4) + le16(8) + '\0' + "m/d/yyyy");
  // XF 0 names the custom format 0xA4 defined above, XF 1 the built-in date format 14. The two
  // cells below use one each, and both must give the same date.
  const std::string xfs = rec(0x00E0, le16(0) + le16(0xA4) + std::string(16, '\0')) +
                          rec(0x00E0, le16(0) + le16(14) + std::string(16, '\0'));
  const std::string book = bof8(5) + format + xfs +
                           rec(0x0085, le32(0) + le16(0) +
                                           "\x01\x00"
                                           "A") +
                           rec(0x000A, "") + bof8(0x10) +
                           rec(0x0203, le16(0) + le16(0) + le16(0) + f8(45356)) +
                           rec(0x0203, le16(0) + le16(1) + le16(1) + f8(45356)) + rec(0x000A, "");
  store("dates.xls", book);
  auto dates = openBook("dates.xls", {{1, 10}, {1, 10}}, 1);
  dates->h->fields[0].sqlType = dates->h->fields[1].sqlType = 384;
  // The cell's format is not consulted in this form: the host DATE column decides.
  EXPECT_EQ(readRows(*dates, 0), "<2024-03-05> <2024-03-05>|\n-|$\n");

  // An 8-bit label whose UTF-16 text is longer than the value buffer holds is cut to it and reported.
  store("big.xls",
        bof8(0x10) +
            rec(0x0204, le16(0) + le16(0) + le16(15) + le16(40000) + '\0' + std::string(40000, 'w')) +
            rec(0x000A, ""));
  // With the warning accepted, the cut value counts as a successful read. The 40,000 characters
  // would need 80,000 bytes as UTF-16, and the field length of 70,000 is above the buffer as well.
  api->SetWarningOption(kLuTfWarnAccept);
  auto big = openBook("big.xls", {{20, 70000}});
  const Read r = readField(*big, 0, 0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.field.valueLength, kLuTfPcValueBuffer - 2);
  EXPECT_TRUE(r.status & kLuTfReadCut);

  // Not a BIFF8 workbook: message 27.
  store("bad.xls", bof8(0x20, 0x0500) + rec(0x000A, ""));
  // Starts as true, so the check below passes only if openBook() stored the refusal.
  bool opened = true;
  auto bad = openBook("bad.xls", {{20, 10}}, 0, &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(api->LastCode(), kLuTfRcWrongFileType);
}

// Three worksheets of our own download, each beginning with the names row; the rows go on across them
// when every worksheet is read.
TEST_F(Biff8Test, FurtherWorksheets) {
  const std::vector<Field> fields{{20, 20, u"NAME"}, {18, 8, u"N"}};
  Rows rows;
  // Gives nine rows: names in 0, 3 and 6, values in the others. The number is s * 10 + r, so 21
  // can only be the first value row of the third worksheet.
  for (int s = 0; s < 3; ++s) {
    rows.push_back({utf16(u"name"), Value("")});
    for (int r = 1; r <= 2; ++r)
      rows.push_back({utf16(u"s" + hcy::wideDecimal(s) + u"r" + hcy::wideDecimal(r)), f8(s * 10 + r)});
  }
  rows[0][1] = rows[3][1] = rows[6][1] = utf16(u"n");
  const std::vector<Field> written{{20, 20, u"NAME"}, {20, 20, u"N"}};
  // The names rows are UTF-16 text in both columns; the value rows hold a double in the second.
  LuTfPcFileHandle* h = handle(kLuTfPcBiff8, written);
  LuTfReceiveRequest request;
  request.PCFile = path("three.xls");
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("three.xls").c_str(), true));
  // The row number runs on from 0 to 8 across the worksheets. NewSheet() is called before rows 3
  // and 6, yet a reader sees three rows in each sheet.
  for (uint32_t r = 0; r < rows.size(); ++r) {
    if (r == 3 || r == 6) {
      ASSERT_TRUE(dynamic_cast<LuTfBiffFile&>(*h->format).NewSheet());
    }
    for (uint32_t i = 0; i < 2; ++i) {
      // The condition groups as (names row or first column) ? UTF-16 : the field's own type. Row 4
      // thus writes column 0 as text and column 1 as a double.
      LuTfFieldDesc d = desc(r % 3 == 0 || i == 0 ? written[i] : fields[i]);
      d.valueLength = rows[r][i]->size();
      ASSERT_TRUE(luTfPfcWriteField(api.get(), h, d, rows[r][i]->data(), i, r, false, 0, false));
    }
  }
  ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);

  const std::string seen = xlrd("three.xls");
  if (!seen.empty()) {
    for (const char* sheet : {"sheet three 1 3 2\n", "sheet three 2 3 2\n", "sheet three 3 3 2\n"})
      EXPECT_NE(seen.find(sheet), std::string::npos) << seen;
    EXPECT_NE(seen.find("2,1 2 22.0 General\n"), std::string::npos) << seen;
  }
  const std::string all = "<s0r1> 1|\n<s0r2> 2|\n<s1r1> 11|\n<s1r2> 12|\n<s2r1> 21|\n<s2r2> 22|\n-|$\n";
  const std::string first = "<s0r1> 1|\n<s0r2> 2|\n-|$\n";
  // With 4 the rows of the three worksheets come as one run, without the names rows of the later
  // ones; with 1 only the first worksheet is read.
  for (uint32_t sheetBits : {4u, 1u}) {
    SCOPED_TRACE(sheetBits);
    auto u = std::make_unique<Upload>();
    u->h = handle(kLuTfPcBiff8, fields);
    u->h->sheetBits = sheetBits;
    ASSERT_TRUE(luTfPfcSendFileInit(api.get(), u->h, &u->request, u->h->fields.data(), 2, u".", 65536));
    ASSERT_TRUE(luTfPfcOpen(api.get(), u->h, path("three.xls").c_str()));
    EXPECT_TRUE(headerRow(*u));
    EXPECT_EQ(readRows(*u, 1), sheetBits == 4 ? all : first);
  }
}

// A worksheet whose last row lacks its last cells: the end of that worksheet is counted once, so the
// worksheets after it are still read.
TEST_F(Biff8Test, AShortLastRowDoesNotEndTheData) {
  auto number = [](uint16_t r, uint16_t c, double v) {
    return rec(0x0203, le16(r) + le16(c) + le16(15) + f8(v));
  };
  std::string book = bof8(5);
  for (int i = 0; i < 3; ++i) book += rec(0x0085, le32(0) + le16(0) + "\x01\x00" + char('A' + i));
  book += rec(0x000A, "");
  // The sheets have two rows, one row and one row. Row 1 of the first and the single row of the
  // second lack column B, so a short row ends a worksheet twice in succession.
  book += bof8(0x10) + number(0, 0, 1) + number(0, 1, 2) + number(1, 0, 3) + rec(0x000A, "");
  book += bof8(0x10) + number(0, 0, 4) + rec(0x000A, "");
  book += bof8(0x10) + number(0, 0, 5) + number(0, 1, 6) + rec(0x000A, "");
  store("short.xls", book);
  auto u = std::make_unique<Upload>();
  u->h = handle(kLuTfPcBiff8, {{18, 8, u"A"}, {18, 8, u"B"}});
  u->h->sheetBits = 4;
  ASSERT_TRUE(luTfPfcSendFileInit(api.get(), u->h, &u->request, u->h->fields.data(), 2, u".", 65536));
  ASSERT_TRUE(luTfPfcOpen(api.get(), u->h, path("short.xls").c_str()));
  std::string out;
  // Asks for both fields of six rows whatever the end marks say, two rows more than there are.
  // Reads past the end must keep answering "-|$".
  for (uint32_t row = 0; row < 6; ++row) {
    for (uint32_t i = 0; i < 2; ++i) out += (i ? " " : "") + shown(readField(*u, i, row));
    out += "\n";
  }
  // A field before a worksheet's end ends its record.
  EXPECT_EQ(out, "1 2|\n3| -|\n4| -|\n5 6|\n-|$ -|$\n-|$ -|$\n");
}

// A short row followed by a full one: looking for the missing cells of the short row does not pass over
// the cells of the next.
TEST_F(Biff8Test, MissingCellsOfAShortRow) {
  // The first row has one cell, the second three. Asking for columns 1 and 2 of row 0 meets the
  // cell of row 1, which must stay unread until its own row is asked for.
  auto number = [](uint16_t r, uint16_t c, double v) {
    return rec(0x0203, le16(r) + le16(c) + le16(15) + f8(v));
  };
  store("sparse.xls",
        bof8(0x10) + number(0, 0, 1) + number(1, 0, 2) + number(1, 1, 3) + number(1, 2, 4) + rec(0x000A, ""));
  auto u = openBook("sparse.xls", {{18, 8}, {18, 8}, {18, 8}});
  std::string out;
  for (uint32_t row = 0; row < 2; ++row) {
    for (uint32_t i = 0; i < 3; ++i) out += (i ? " " : "") + shown(readField(*u, i, row));
    out += "\n";
  }
  EXPECT_EQ(out, "1| -| -|\n2 3 4|\n");
}

TEST_F(Biff8Test, RefusedTypesAndSheetNames) {
  EXPECT_FALSE(writeBook("t.xls", kLuTfPcBiff8, {{22, 8}}, {{f8(1)}}));
  EXPECT_EQ(api->LastCode(), kLuTfRcFieldTypeNotAllowed);
  // Three worksheets named after BaseSheetName, cut to ten characters.
  put("HCYTFR.INI", "[Halcyra Data Transfer]\r\nBaseSheetName=Overview12345\r\n");
  ASSERT_TRUE(writeBook("s.xls", kLuTfPcBiff8, {{20, 8}}, {{utf16(u"a")}, {utf16(u"b")}, {utf16(u"c")}},
                        Options().sheetsBefore({1, 2})));
  std::vector<std::u16string> names;
  for (const BiffRec& r : biffRecords(stream("s.xls", u"Workbook")))
    if (r.type == 0x0085) names.push_back(units(r.body.substr(8)));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Overview12 1", u"Overview12 2", u"Overview12 3"}));
}

}  // namespace
}  // namespace pctest
