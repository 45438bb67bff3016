/*
 * Drives the delimited file format from both sides and compares exact bytes, values, status bits
 * and messages. Write tests open a handle, put cells by zero-based row and column, close the file
 * and compare its bytes; read tests store bytes, open an upload and fetch fields in record order.
 * Cells have to arrive in ascending order, because gaps are filled as the position moves forward
 * and cannot be filled later. Round trips then pass the written files to the reader here, to
 * Python's csv module and to a spreadsheet converter. The last tests feed the same kind of cells
 * to a clipboard image that is built in memory.
 */
#include "pcfiles/formats/delimited.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;
using pctest::haveProgram;
using pctest::run;

// One cell a download writes: null when value is empty.
struct Cell {
  uint32_t row;
  uint32_t column;
  uint16_t type;
  // An empty optional travels as a null pointer, length 0 and null indicator 1. An empty string
  // has length 0 too, but keeps a data pointer and indicator 0.
  std::optional<std::string> value;
};

// Gives the object's raw bytes in native order, 8 for a double and 4 for a float, so that a binary
// value fits the same string member as text does.
std::string bytesOfDouble(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string bytesOfFloat(float v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
// The length is counted in bytes, two for each UTF-16 unit, and no terminator is added.
std::string bytesOfWide(std::u16string_view w) {
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

class Delimited : public pctest::PcFileTest {
 protected:
  using PcFileTest::put;
  // Describes each column as type 1 of width 40; the type that decides a cell's form comes later
  // with the descriptor that put builds. The decimal character goes to the handle and to the
  // receive setup alike. With replace false the file is opened for appending. The caller closes
  // and frees the returned handle.
  LuTfPcFileHandle* start(const char* name, uint16_t type, uint32_t fieldCount, const char16_t* decimal = u".",
                          bool replace = true) {
    std::vector<Field> fields(fieldCount, Field{1, 40});
    LuTfPcFileHandle* h = handle(type, fields, decimal);
    LuTfReceiveRequest request;
    EXPECT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, decimal, 100));
    EXPECT_TRUE(luTfPfcCreate(api.get(), 0, h, path(name).c_str(), replace));
    return h;
  }
  // Overloads the fixture's put, which stores a whole file's content. The code page option is read
  // from the handle for each cell, so a test may change it after start and before the first cell.
  // The call takes the column before the row, the reverse of the order in Cell.
  bool put(LuTfPcFileHandle* h, const Cell& c) {
    LuTfFieldDesc d = pctest::desc({c.type, 40});
    d.valueLength = c.value ? c.value->size() : 0;
    d.nullIndicator = c.value ? 0 : 1;
    return luTfPfcWriteField(api.get(), h, d, c.value ? c.value->data() : nullptr, c.column, c.row, false,
                             h->codePageOption, false);
  }
  // Writes the cells, closes with the end code and gives the file's bytes.
  std::string write(uint16_t type, uint32_t fieldCount, const std::vector<Cell>& cells, uint32_t endCode = 1,
                    const char16_t* decimal = u".") {
    LuTfPcFileHandle* h = start("w.csv", type, fieldCount, decimal);
    for (const Cell& c : cells) EXPECT_TRUE(put(h, c)) << c.row << "," << c.column;
    EXPECT_TRUE(luTfPfcClose(api.get(), h, endCode));
    luTfPfcFree(api.get(), h);
    return bytes("w.csv");
  }
};

// -----------------------------------------------------------------------------------------------------
// Writing.

TEST_F(Delimited, CellsArePlacedByRowAndColumn) {
  // Cells that were passed over come out as empty quoted text: columns 0 and 2 of three give
  // "a","","b". A first cell in row 1 makes a complete empty row 0 first, and the close fills up
  // the last row. If no cell was written, the end code decides: 3 leaves the file empty, 1 gives
  // one row of empty cells.
  struct Case {
    const char* what;
    uint32_t fields;
    std::vector<Cell> cells;
    uint32_t endCode;
    std::string expected;
  };
  const Case cases[] = {
      {"a skipped cell", 3, {{0, 0, 1, "a"}, {0, 2, 1, "b"}}, 1, "\"a\",\"\",\"b\"\r\n"},
      {"a first value at row 1", 3, {{1, 0, 1, "x"}}, 1, "\"\",\"\",\"\"\r\n\"x\",\"\",\"\"\r\n"},
      {"a null value", 2, {{0, 0, 1, std::nullopt}, {0, 1, 1, "b"}}, 1, "\"\",\"b\"\r\n"},
      {"quotes doubled", 1, {{0, 0, 1, "a\"b"}}, 1, "\"a\"\"b\"\r\n"},
      {"two full rows", 2, {{0, 0, 1, "a"}, {0, 1, 2, "1"}, {1, 0, 1, "c"}, {1, 1, 2, "2"}}, 1,
       "\"a\",1\r\n\"c\",2\r\n"},
      {"a short last row", 3, {{0, 0, 1, "a"}, {0, 1, 1, "b"}, {0, 2, 1, "c"}, {1, 0, 1, "d"}}, 1,
       "\"a\",\"b\",\"c\"\r\n\"d\",\"\",\"\"\r\n"},
      {"nothing written, end code 3", 2, {}, 3, ""},
      {"nothing written, another end code", 2, {}, 1, "\"\",\"\"\r\n"},
      {"line breaks inside text stay inside quotes", 2, {{0, 0, 1, "x\r\ny"}, {0, 1, 1, "z"}}, 1,
       "\"x\r\ny\",\"z\"\r\n"},
  };
  for (const Case& c : cases) {
    // Both file types have to give the same bytes here, since the cells hold 8-bit text and plain
    // digits.
    for (uint16_t type : {kLuTfPcDelimited, kLuTfPcDelimitedWide})
      EXPECT_EQ(write(type, c.fields, c.cells, c.endCode), c.expected) << c.what << " type " << type;
  }
}

TEST_F(Delimited, NumberForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char16_t* decimal;
    uint16_t type;
    std::string value;
    std::string expected;
  };
  // The configured decimal character becomes '.', and trailing zeros go, but one digit stays after
  // the point: "7,000" gives 7.0 while "100" stays as it is. Leading zeros are kept. Blanks or a
  // lone point give 0. Text that is no number under that character is quoted, as "1,5" is when the
  // character is '.'. Floats ignore the character, and the 4-byte 0.1 prints as 0.1 without the
  // extra digits a widened double would show.
  const Case cases[] = {
      {u",", 2, "0012,500", "0012.5"},
      {u",", 2, "7,000", "7.0"},
      {u",", 2, "    ", "0"},
      {u",", 2, "-,500", "-.5"},
      {u".", 2, "1,5", "\"1,5\""},
      {u".", 2, "  12.  ", "12.0"},
      {u".", 2, "100", "100"},
      {u".", 2, "0.000", "0.0"},
      {u".", 2, ".", "0"},
      {u".", 2, "Infinity", "INF"},
      {u".", 2, "-infinity", "-INF"},
      {u".", 2, "nan", "NaN"},
      {u".", 2, "-NaN", "-NaN"},
      {u".", 22, "1.2500", "1.25"},
      {u".", 18, bytesOfDouble(2.5), "2.5"},
      {u".", 18, bytesOfDouble(1234567.89), "1234567.89"},
      {u".", 18, bytesOfDouble(-0.001), "-0.001"},
      {u".", 18, bytesOfDouble(40.0), "40.0"},
      {u".", 18, bytesOfDouble(1e300), "1e+300"},
      {u".", 18, bytesOfDouble(nan), "NaN"},
      {u".", 18, bytesOfDouble(-inf), "-INF"},
      {u".", 17, bytesOfFloat(0.1f), "0.1"},
      {u",", 17, bytesOfFloat(2.5f), "2.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(write(kLuTfPcDelimited, 1, {{0, 0, c.type, c.value}}, 1, c.decimal), c.expected + "\r\n")
        << c.type << " " << c.value;
}

TEST_F(Delimited, RefusedCellsWriteNothing) {
  LuTfPcFileHandle* h = start("r.csv", kLuTfPcDelimited, 3);
  // Starting at column 1 already writes an empty cell for column 0, which is why the next put to
  // column 0 is refused.
  EXPECT_TRUE(put(h, {0, 1, 1, "b"}));
  EXPECT_FALSE(put(h, {0, 0, 1, "a"})) << "an earlier column";
  EXPECT_FALSE(put(h, {0, 1, 1, "c"})) << "the same cell again would shift the row";
  // Moving to row 1 completes row 0 with an empty third cell, so the later put to row 0, column 2
  // comes too late.
  EXPECT_TRUE(put(h, {1, 0, 1, "d"}));
  EXPECT_FALSE(put(h, {0, 2, 1, "e"})) << "an earlier row";
  // A refusal for the position only returns false; no message is held for it, unlike the refusals
  // for the type below.
  EXPECT_TRUE(heldIds().empty());
  // Field types without a delimited form: message 12, code 7012.
  for (uint16_t type : {kLuTfFieldPacked, kLuTfFieldBinary, kLuTfFieldUtf16}) {
    const size_t before = heldIds().size();
    // Row 1, column 1 is the next free position, so the type alone causes the refusal. It leaves
    // no trace in the file either: the close still fills that cell as an empty one.
    EXPECT_FALSE(put(h, {1, 1, type, std::string("\x12\x3F", 2)})) << type;
    ASSERT_EQ(heldIds().size(), before + 1);
    EXPECT_EQ(heldIds().back(), 12u);
    EXPECT_EQ(api->LastCode(), 7012u);
  }
  EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);
  EXPECT_EQ(bytes("r.csv"), "\"\",\"b\",\"\"\r\n\"d\",\"\",\"\"\r\n");
}

TEST_F(Delimited, WideTypeWritesUtf16Text) {
  const std::string name = bytesOfWide(u"caf\u00e9 \"x\"");
  struct Case {
    uint32_t codePageOption;
    std::string expected;
  };
  // The same é is the single byte E9 with option 0 and the UTF-8 pair C3 A9 with option 4. Quotes
  // are doubled in both, and the UTF-16 number 2.50 takes the same short form as an 8-bit one.
  const Case cases[] = {
      {0, "\"caf\xE9 \"\"x\"\"\",2.5\r\n"},
      {4, "\"caf\xC3\xA9 \"\"x\"\"\",2.5\r\n"},
  };
  for (const Case& c : cases) {
    LuTfPcFileHandle* h = start("u.csv", kLuTfPcDelimitedWide, 2);
    h->codePageOption = c.codePageOption;
    EXPECT_TRUE(put(h, {0, 0, kLuTfFieldUtf16, name}));
    EXPECT_TRUE(put(h, {0, 1, kLuTfFieldNumericUtf16, bytesOfWide(u"2.50")}));
    EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    EXPECT_EQ(bytes("u.csv"), c.expected) << c.codePageOption;
  }
}

TEST_F(Delimited, CharactersLostToTheAnsiPageAreReportedOnce) {
  LuTfPcFileHandle* h = start("l.csv", kLuTfPcDelimitedWide, 1);
  // The character has no place in the single-byte page and becomes '?'. The second cell loses one
  // as well but adds no message, and the message counts from 1, so cell 0,0 is reported as column
  // 1, row 1.
  EXPECT_TRUE(put(h, {0, 0, kLuTfFieldUtf16, bytesOfWide(u"a\u4e00")}));
  EXPECT_TRUE(put(h, {1, 0, kLuTfFieldUtf16, bytesOfWide(u"\u4e01")}));
  EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);
  EXPECT_EQ(bytes("l.csv"), "\"a?\"\r\n\"?\"\r\n");
  const auto messages = held();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].messageClass, hcy::kMessageClassWarning);
  EXPECT_NE(messages[0].text.find(u"column 1, row 1"), std::u16string::npos);
}

TEST_F(Delimited, WideTypeReadsUtf16TextBack) {
  const std::u16string text = u"caf\u00e9 \"x\"";
  for (uint32_t option : {0u, 4u}) {
    LuTfPcFileHandle* h = start("w16.csv", kLuTfPcDelimitedWide, 2);
    h->codePageOption = option;
    EXPECT_TRUE(put(h, {0, 0, kLuTfFieldUtf16, bytesOfWide(text)}));
    EXPECT_TRUE(put(h, {0, 1, kLuTfFieldNumericUtf16, bytesOfWide(u"-2,50")}));
    EXPECT_TRUE(put(h, {1, 0, kLuTfFieldUtf16, bytesOfWide(u"abcdefgh")}));
    EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);

    // The first column is narrower than its text, and without this option a cut makes the read
    // fail instead of returning the shortened value.
    api->SetWarningOption(kLuTfWarnAccept);
    // Widths are in bytes: 12 bytes hold six UTF-16 units, so the eight units of the text lose
    // their last two.
    auto u = openUpload("w16.csv", kLuTfPcDelimitedWide, {{kLuTfFieldUtf16, 12}, {kLuTfFieldNumericUtf16, 20}});
    // The option has to match the one used for writing and be set before the first read, or the é
    // would be decoded by the wrong page.
    u->h->codePageOption = option;
    const Read name = readField(*u, 0, 0);
    EXPECT_EQ(name.value, bytesOfWide(text.substr(0, 6))) << "six units fit the field; option " << option;
    EXPECT_EQ(name.status, kLuTfReadCut);
    EXPECT_EQ(readField(*u, 1, 0).value, bytesOfWide(u"-2,50")) << "written quoted: '.' is the decimal char";
    EXPECT_EQ(readField(*u, 0, 1).value, bytesOfWide(u"abcdef"));
  }
}

TEST_F(Delimited, FieldNamesRowOfBothTypes) {
  for (uint16_t type : {kLuTfPcDelimited, kLuTfPcDelimitedWide}) {
    LuTfPcFileHandle* h = handle(type, {{1, 5, u"NAME"}, {2, 7, u"AMOUNT"}});
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 100));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("n.csv").c_str(), true));
    EXPECT_TRUE(luTfPfcWriteFieldNames(api.get(), h, &request)) << type;
    // The names take row 0, so the data cells start at row 1.
    EXPECT_TRUE(put(h, {1, 0, 1, "ab"}));
    EXPECT_TRUE(put(h, {1, 1, 2, "3.0"}));
    EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    EXPECT_EQ(bytes("n.csv"), "\"NAME\",\"AMOUNT\"\r\n\"ab\",3.0\r\n") << type;
  }
}

TEST_F(Delimited, AppendingStepsBackOverAnEndMark) {
  struct Case {
    std::string before;
    std::string after;
  };
  // An end mark as the last byte is overwritten by the new row; left in place, it would hide the
  // appended data, because reading stops there. Row numbers start at 0 again, whatever the file
  // held before.
  const Case cases[] = {
      {"\"old\"\r\n\x1A", "\"old\"\r\n\"new\"\r\n"},
      {"\"old\"\r\n", "\"old\"\r\n\"new\"\r\n"},
      {"", "\"new\"\r\n"},
  };
  for (const Case& c : cases) {
    put("a.csv", c.before);
    LuTfPcFileHandle* h = start("a.csv", kLuTfPcDelimited, 1, u".", false);
    EXPECT_TRUE(put(h, {0, 0, 1, "new"}));
    EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    EXPECT_EQ(bytes("a.csv"), c.after);
  }
  // A missing file cannot be appended to.
  LuTfPcFileHandle* h = handle(kLuTfPcDelimited, {{1, 3}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 100));
  EXPECT_FALSE(luTfPfcCreate(api.get(), 0, h, path("missing.csv").c_str(), false));
  luTfPfcFree(api.get(), h);
}

// Cells gather in the file's buffer: the write that has to empty it fails with the disk's error, and so
// does the close, whose own buffered bytes cannot reach the file either.
TEST_F(Delimited, FailedWriteFailsTheCellAndTheClose) {
  LuTfPcFileHandle* h = start("f.csv", kLuTfPcDelimited, 2);
  files.failWrites = true;
  const std::string value(30, 'a');
  bool failed = false;
  // One row takes 37 bytes: 30 letters, two quotes, a comma, the empty second cell and CR LF. The
  // bound therefore covers more than two buffers, and the loop ends by itself if the failure never
  // shows.
  for (uint32_t row = 0; !failed && row < 2 * kLuTfFileWriteBuffer / value.size(); ++row)
    failed = !put(h, {row, 0, 1, value});
  EXPECT_TRUE(failed);
  EXPECT_EQ(api->LastCode(), 112u);
  EXPECT_FALSE(luTfPfcClose(api.get(), h, 1));
  EXPECT_EQ(api->LastCode(), 112u);
  files.failWrites = false;
  luTfPfcFree(api.get(), h);
}

// -----------------------------------------------------------------------------------------------------
// Reading.

TEST_F(Delimited, ReadCases) {
  // The status is a set of bits. In this table 4 marks the last field of a record and 2 an empty
  // field that is not nullable, so an empty last field gives 6. A nullable field reports emptiness
  // through the null indicator instead and leaves bit 2 clear.
  struct Expect {
    std::string value;
    uint32_t status;
    bool null = false;
  };
  struct Case {
    const char* what;
    std::vector<Field> fields;
    std::string file;
    std::vector<std::vector<Expect>> records;  // then the end of the data
  };
  const Field t{1, 10};
  const Field tn{1, 10, u"T", kLuTfFieldNullable};
  const Field n{2, 10};
  const Case cases[] = {
      {"skipped cells", {t, t, t}, "\"a\",\"\",\"b\"\r\n", {{{"a", 0}, {"", 2}, {"b", 4}}}},
      {"an empty nullable field", {t, tn, t}, "\"a\",,\"b\"\r\n", {{{"a", 0}, {"", 0, true}, {"b", 4}}}},
      {"an empty nullable field at the record end", {t, tn}, "\"b\",\"\"\r\n", {{{"b", 0}, {"", 4, true}}}},
      {"an empty field at the record end", {t, t}, "\"b\",\"\"\r\n", {{{"b", 0}, {"", 6}}}},
      {"a comma before the line end ends the record at the field before it", {t, t}, "\"a\",\r\n\"b\",\"c\"\r\n",
       {{{"a", 4}}, {{"b", 0}, {"c", 4}}}},
      {"quotes and numbers", {t, n}, "\"a\"\"b\",12.5\r\n\"c,d\",-1\r\n",
       {{{"a\"b", 0}, {"12.5", 4}}, {{"c,d", 0}, {"-1", 4}}}},
      {"LF line ends and no final line end", {t, n}, "\"x\",1\n\"y\",2",
       {{{"x", 0}, {"1", 4}}, {{"y", 0}, {"2", 4}}}},
      {"line breaks inside quotes", {t, t}, "\"x\r\ny\",\"z\"\r\n", {{{"x\r\ny", 0}, {"z", 4}}}},
      {"a record ended early", {t, t, t}, "\"a\"\r\n\"b\",\"c\",\"d\"\r\n",
       {{{"a", 4}}, {{"b", 0}, {"c", 0}, {"d", 4}}}},
      {"an end mark", {t}, "\"a\"\r\n\x1A\"ignored\"\r\n", {{{"a", 4}}}},
      {"bare text", {t, t}, "ab c,d\r\n", {{{"ab c", 0}, {"d", 4}}}},
      {"a CR outside quotes is dropped, a quote inside bare text too", {t, t}, "a\rb,c\"d\r\n",
       {{{"ab", 0}, {"cd", 4}}}},
      {"a quote inside bare text after a quoted field", {t, t}, "\"a\",5\" disk\r\n\"b\",4\r\n",
       {{{"a", 0}, {"5 disk", 4}}, {{"b", 0}, {"4", 4}}}},
      // The second value starts 5 bytes before the end of the first read block and ends in the next.
      {"values across the read blocks", {{1, 65535}, t}, std::string(65530, 'x') + ",\"a\"\"b\"\r\n\"c\"\r\n",
       {{{std::string(65530, 'x'), 0}, {"a\"b", 4}}, {{"c", 4}}}},
      // The closing quote is the last byte of the first read block, its separator the first of the next.
      {"a closing quote at the end of a read block", {{1, 65535}, t, t}, std::string(65531, 'x') + ",\"ab\",c\r\n",
       {{{std::string(65531, 'x'), 0}, {"ab", 0}, {"c", 4}}}},
      {"values as long as their fields", {t, t, t}, "\"abcdefghij\",klmnopqrst,\"u\"\n",
       {{{"abcdefghij", 0}, {"klmnopqrst", 0}, {"u", 4}}}},
  };
  for (const Case& c : cases) {
    put("r.csv", c.file);
    auto u = openUpload("r.csv", kLuTfPcDelimited, c.fields);
    // Fields are read strictly forward. After a record that ended early, the next read asks for
    // field 0 of the following row, and the fields that were missing are not asked for.
    for (uint32_t r = 0; r < c.records.size(); ++r) {
      for (uint32_t i = 0; i < c.records[r].size(); ++i) {
        const Read got = readField(*u, i, r);
        const Expect& e = c.records[r][i];
        EXPECT_TRUE(got.ok) << c.what;
        EXPECT_EQ(got.value, e.value) << c.what << " record " << r << " field " << i;
        EXPECT_EQ(got.status, e.status) << c.what << " record " << r << " field " << i;
        EXPECT_EQ(got.field.nullIndicator == 1, e.null) << c.what;
      }
    }
    // Reading past the last record is no failure: the call succeeds and the status alone tells
    // that the data has ended.
    const Read end = readField(*u, 0, static_cast<uint32_t>(c.records.size()));
    EXPECT_TRUE(end.ok) << c.what;
    EXPECT_EQ(end.status, kLuTfReadEmpty | kLuTfReadEndOfData) << c.what;
  }
}

// The fields past the description are skipped by the quote rule that reads them as fields.
TEST_F(Delimited, SkippingTheRestOfARecord) {
  // In the first file, a skip that stopped at any line feed would end inside "x\ny" and take y for
  // the next record. In the second, a skip that let the quote in 5" open a quoted part would run
  // over the line end and lose the record of b.
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a line break inside quotes", "\"a\",\"x\ny\",3\r\n\"b\",4\r\n"},
      {"a quote inside bare text", "\"a\",5\" disk\r\n\"b\",4\r\n"},
  };
  for (const auto& c : cases) {
    put("s.csv", c.file);
    auto u = openUpload("s.csv", kLuTfPcDelimited, {{1, 5}});
    EXPECT_EQ(readField(*u, 0, 0).value, "a") << c.what;
    EXPECT_TRUE(luTfPfcSkippExtraData(api.get(), u->h)) << c.what;
    EXPECT_EQ(readField(*u, 0, 1).value, "b") << c.what;
    EXPECT_TRUE(luTfPfcSkippExtraData(api.get(), u->h)) << c.what;
    EXPECT_EQ(readField(*u, 0, 2).status, kLuTfReadEmpty | kLuTfReadEndOfData) << c.what;
    EXPECT_TRUE(luTfPfcSkippExtraData(api.get(), u->h)) << c.what << ": at the end nothing is left to skip";
  }
}

// Other programs write the column names as the first row: a first row of the field names (without
// regard to case, quoted or not) is the names row; any other first row is data.
TEST_F(Delimited, HeaderRowOfTheFieldNames) {
  // The row counts as names only if the number of fields matches too: F alone and F,G,H are both
  // data. When it is a names row it is consumed, so row 0 is then the line after it; otherwise row
  // 0 is still the first line.
  struct Case {
    const char* content;
    bool namesRow;
    const char* firstValue;
  } cases[] = {
      {"\"F\",G\r\n\"v\",w\r\n", true, "v"},
      {"f,g\nv,w\n", true, "v"},
      {"F,H\r\nv,w\r\n", false, "F"},
      {"F\r\nv\r\n", false, "F"},
      {"F,G,H\r\nv,w,x\r\n", false, "F"},
      // The row is read as the reader reads a record: a doubled quote is a quote of the value, a quote
      // after a field's first byte is dropped, and a file's last line needs no line end.
      {"\"F\"\"\",G\r\nv,w\r\n", false, "F\""},
      {"F\"\",G\r\nv,w\r\n", true, "v"},
      {"F,G", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    put("h.csv", c.content);
    auto u = openUpload("h.csv", kLuTfPcDelimited, {{1, 5, u"F"}, {1, 5, u"G"}});
    // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
    // fails the test.
    bool namesRow = !c.namesRow;
    EXPECT_TRUE(luTfPfcCheckHeaderRow(api.get(), u->h, &namesRow, false));
    EXPECT_EQ(namesRow, c.namesRow);
    EXPECT_EQ(readField(*u, 0, 0).value, c.firstValue);
  }
}

TEST_F(Delimited, CutValues) {
  struct Case {
    const char* what;
    uint32_t warningOption;
    bool ok;
    uint32_t messageClass;
  };
  const Case cases[] = {
      {"cuts refused", 0, false, hcy::kMessageClassError},
      {"cuts allowed", kLuTfWarnAccept, true, hcy::kMessageClassWarning},
  };
  for (const Case& c : cases) {
    // The text has six characters for a field of 3, the number 70 digits for a field of 10.
    put("c.csv", "\"abcdef\",1234567890123456789012345678901234567890123456789012345678901234567890\r\n"
                 "\"ghijkl\",2\r\n");
    api->SetWarningOption(c.warningOption);
    // The message list carries over from one case to the next, so only its growth is compared.
    const size_t before = held().size();
    auto u = openUpload("c.csv", kLuTfPcDelimited, {{1, 3}, {2, 10}});
    const Read text = readField(*u, 0, 0);
    EXPECT_EQ(text.ok, c.ok) << c.what;
    EXPECT_EQ(text.status & kLuTfReadCut, kLuTfReadCut) << c.what;
    const auto messages = held();
    ASSERT_EQ(messages.size(), before + 1) << c.what;
    EXPECT_EQ(messages.back().messageId, 11u);
    EXPECT_EQ(messages.back().messageClass, c.messageClass);
    // A refused cut fails the read itself, so this case has no value to compare and no further
    // field to read.
    if (!c.ok) {
      EXPECT_EQ(api->LastCode(), 7011u);
      continue;
    }
    EXPECT_EQ(text.value, "abc");
    const Read number = readField(*u, 1, 0);
    EXPECT_TRUE(number.ok);
    // Shortened text is still its own beginning, but the first ten digits would be a different
    // number, so 0 is returned with the cut bit set.
    EXPECT_EQ(number.value, "0") << "a cut number is replaced";
    EXPECT_EQ(number.status, kLuTfReadCut | kLuTfReadEndOfRecord);
    EXPECT_EQ(readField(*u, 0, 1).value, "ghi");
    EXPECT_EQ(held().size(), before + 1) << "the cut is reported once per file";
  }
}

TEST_F(Delimited, CutOutsideApiModeAskedOnce) {
  put("c.csv", "\"abcdef\"\r\n\"ghijkl\"\r\n");
  LuTfMessageReporter interactive(kLuTfModeInteractive, 7, errorHandle);
  // A single answer is scripted. The second record is cut as well, and the box count of 1 shows
  // that the first answer holds for the rest of the file.
  ui.scriptMessageBoxAnswers({1});
  auto u = openUpload("c.csv", kLuTfPcDelimited, {{1, 3}});
  EXPECT_TRUE(readField(*u, 0, 0, &interactive).ok);
  EXPECT_TRUE(readField(*u, 0, 1, &interactive).ok);
  EXPECT_EQ(ui.boxes, 1);
}

// Lets a test switch read failures on in the middle of a file; with the flag off, reads go to the
// base class.
class FailingReads : public hcy::test::FailingFiles {
 public:
  bool read(hcy::FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) override {
    if (failReads) return false;
    return FailingFiles::read(file, buffer, length, bytesRead);
  }
  bool failReads = false;
};

TEST_F(Delimited, FailedReadIsNotTheEndOfTheData) {
  put("e.csv", "\"a\"\r\n");
  FailingReads failing;
  // Declared after the object it refers to and before the upload, so the upload is destroyed
  // first, while this service is still in place.
  hcy::ScopedService<hcy::Files> scope(failing);
  auto u = openUpload("e.csv", kLuTfPcDelimited, {{1, 3}});
  // Set only after the open. Both calls must then fail, since reporting the end of the data would
  // make a file that was read in part look complete.
  failing.failReads = true;
  EXPECT_FALSE(readField(*u, 0, 0).ok);
  EXPECT_FALSE(luTfPfcSkippExtraData(api.get(), u->h));
}

// -----------------------------------------------------------------------------------------------------
// Round trips and other readers.

class DelimitedRoundTrip : public Delimited {
 protected:
  using Rows = std::vector<std::vector<std::string>>;
  // The numbers are already in the form the writer produces, so they come back unchanged; 7.50
  // would return as 7.5. The last row pairs an empty text with a number.
  const Rows rows{{"plain", "12.5"}, {"with \"quotes\"", "-0.25"}, {"a,b", "7.0"}, {"line\r\nbreak", "100"}, {"", "0"}};
  // Expects two values in each row, text then number, and writes them row by row as the format
  // demands.
  void writeRows(uint16_t type, const Rows& data) {
    LuTfPcFileHandle* h = start("t.csv", type, 2);
    for (uint32_t r = 0; r < data.size(); ++r) {
      EXPECT_TRUE(put(h, {r, 0, 1, data[r][0]}));
      EXPECT_TRUE(put(h, {r, 1, 2, data[r][1]}));
    }
    EXPECT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
  }
  // One line per record, fields joined by '|', line breaks inside values shown as <CR> and <LF>.
  static std::string lines(const Rows& data) {
    // Real line breaks are replaced so that each record stays on one output line and can be
    // compared with what the Python script prints.
    std::string out;
    for (const auto& r : data) {
      for (size_t i = 0; i < r.size(); ++i) {
        if (i) out += '|';
        for (char c : r[i]) out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
      }
      out += '\n';
    }
    return out;
  }
  // python3's csv module reading the file, printed as lines() does.
  std::string pythonRead(const std::string& file) {
    // Opening with newline='' keeps CR LF inside quotes, which Python would otherwise turn into
    // LF, and strict=True makes bad quoting an error instead of being tolerated.
    put("read.py",
        "import csv, sys\n"
        "for r in csv.reader(open(sys.argv[1], newline=''), strict=True):\n"
        "    print('|'.join(c.replace('\\r', '<CR>').replace('\\n', '<LF>') for c in r))\n");
    return run("python3 " + dir.native("read.py") + " " + dir.native(file.c_str()));
  }
};

TEST_F(DelimitedRoundTrip, ThroughTheLayer) {
  for (uint16_t type : {kLuTfPcDelimited, kLuTfPcDelimitedWide}) {
    writeRows(type, rows);
    auto u = openUpload("t.csv", type, {{1, 40, u"T", kLuTfFieldNullable}, {2, 10}});
    for (uint32_t r = 0; r < rows.size(); ++r) {
      const Read text = readField(*u, 0, r);
      const Read number = readField(*u, 1, r);
      EXPECT_EQ(text.value, rows[r][0]) << type;
      EXPECT_EQ(number.value, rows[r][1]) << type;
      EXPECT_EQ(number.status, kLuTfReadEndOfRecord) << type;
    }
    // Row 5 is the first one past the five rows written.
    EXPECT_EQ(readField(*u, 0, 5).status, kLuTfReadEmpty | kLuTfReadEndOfData);
  }
}

TEST_F(DelimitedRoundTrip, ReadByPythonCsv) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  writeRows(kLuTfPcDelimited, rows);
  EXPECT_EQ(pythonRead("t.csv"), lines(rows));
}

TEST_F(DelimitedRoundTrip, ReadBySsconvert) {
  if (!haveProgram("ssconvert") || !haveProgram("python3")) GTEST_SKIP() << "ssconvert or python3 is not installed";
  // The spreadsheet's own guess of the separators takes a '-' for one, so these numbers have no sign.
  const Rows data{{"plain", "12.5"}, {"with \"quotes\"", "0.25"}, {"a,b", "7.5"}, {"line\r\nbreak", "100"}};
  writeRows(kLuTfPcDelimited, data);
  run("ssconvert " + dir.native("t.csv") + " " + dir.native("back.csv") + " 2>/dev/null");
  // The output of the command is not looked at, so the existence of the result file is what shows
  // that the conversion ran.
  ASSERT_TRUE(std::filesystem::exists(dir.native("back.csv")));
  EXPECT_EQ(pythonRead("back.csv"), lines(data));
}

// -----------------------------------------------------------------------------------------------------
// The clipboard image.

class CsvClip : public Delimited {
 protected:
  // The displayed column count is what makes rows three cells wide in the images below. It lives
  // outside the clipboard state, so TearDown sets it back to 0 for the tests that follow.
  void SetUp() override {
    Delimited::SetUp();
    hcy::setCsvClipDisplayedColumns(3);
    ASSERT_TRUE(luTfCsvClipBegin(nullptr, 100, &state, &memory));
  }
  void TearDown() override {
    EXPECT_EQ(luTfCsvClipFree(nullptr, &state), 0);
    EXPECT_EQ(state, nullptr);
    hcy::setCsvClipDisplayedColumns(0);
    Delimited::TearDown();
  }
  // Builds the same descriptor as put, but passes the memory along with the state, because adding
  // a cell may have to enlarge the block.
  bool add(const Cell& c) {
    LuTfFieldDesc d = pctest::desc({c.type, 40});
    d.valueLength = c.value ? c.value->size() : 0;
    d.nullIndicator = c.value ? 0 : 1;
    return luTfCsvClipAddCell(0, state, &memory, d, c.value ? c.value->data() : nullptr, c.column, c.row);
  }
  // Finishes the last row and returns only the image. The block is usually larger than that, and
  // its remaining bytes have to be zero.
  std::string end() {
    uint64_t size = 0;
    EXPECT_TRUE(luTfCsvClipEnd(nullptr, state, &memory, &size));
    EXPECT_LE(size, memory.block.size());
    for (uint64_t i = size; i < memory.block.size(); ++i) EXPECT_EQ(memory.block[i], 0) << "zero after the image";
    return std::string(memory.block.begin(), memory.block.begin() + static_cast<ptrdiff_t>(size));
  }
  LuTfCsvClipState* state = nullptr;
  hcy::CsvClipMemory memory;
};

TEST_F(CsvClip, OneRowOfThreeDisplayedColumns) {
  EXPECT_EQ(memory.block.size(), 4096u);
  EXPECT_TRUE(add({0, 0, 1, "a\"b"}));
  // Blanks around the number go but its last zero stays, whereas the file writer would shorten
  // 12.50 to 12.5.
  EXPECT_TRUE(add({0, 2, 2, "  12.50 "}));
  EXPECT_EQ(end(), "\"a\"\"b\",\"\",12.50\r\n");
}

TEST_F(CsvClip, ValueForms) {
  luTfCsvClipSetDecimalChar(nullptr, state, u',');
  EXPECT_TRUE(add({0, 0, 2, "1,5"}));
  // A blank number leaves the cell empty here, while the file writer gives 0; a lone decimal
  // character becomes 0 in both.
  EXPECT_TRUE(add({0, 1, 2, "   "}));
  EXPECT_TRUE(add({0, 2, kLuTfFieldFloat8, bytesOfDouble(1234567.89)}));
  EXPECT_TRUE(add({1, 0, kLuTfFieldUtf16, bytesOfWide(u"\u00e9t\u00e9")}));
  EXPECT_TRUE(add({1, 1, 2, ","}));
  EXPECT_TRUE(add({1, 2, 1, std::nullopt}));
  // The position is already past row 1, column 2. Neither this call nor the next changes the
  // image.
  EXPECT_FALSE(add({0, 0, 1, "x"})) << "an earlier cell";
  EXPECT_FALSE(add({1, 2, kLuTfFieldPacked, "\x12"}));
  EXPECT_NE(ui.console.find("cannot hold"), std::string::npos) << "message 12 without an owner window";
  EXPECT_EQ(end(), "1.5,,1234567.89\r\n\"\xE9t\xE9\",0,\"\"\r\n");
}

TEST_F(CsvClip, GrowsPastTheFirstBlock) {
  // A row takes 1510 bytes with its quotes, two empty cells and line end, so the third row already
  // passes the first block of 4096, and ten rows need 15100.
  const std::string text(1500, 'x');
  std::string expected;
  for (uint32_t r = 0; r < 10; ++r) {
    EXPECT_TRUE(add({r, 0, 1, text}));
    expected += "\"" + text + "\",\"\",\"\"\r\n";
  }
  EXPECT_EQ(end(), expected);
}

}  // namespace
