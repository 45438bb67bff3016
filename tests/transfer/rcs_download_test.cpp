// Downloads of every host type through the record set, for every PC file type.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

class AllTypes : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    run("CREATE TABLE LIB/ALLTYPES (K SMALLINT NOT NULL, I INTEGER, S SMALLINT, BI BIGINT, D DECIMAL(11, 2), "
        "N NUMERIC(7, 0), R REAL, F DOUBLE, X DECFLOAT(16), C CHAR(5), V VARCHAR(10), G GRAPHIC(3), "
        "VG VARGRAPHIC(4), B BINARY(3), VB VARBINARY(4), CB CHAR(3) FOR BIT DATA, DT DATE, TM TIME, TS TIMESTAMP)");
    run("INSERT INTO LIB/ALLTYPES VALUES (1, 1, -7, 123456789012, -12.50, 42, 0.5, 1.5, 3.25, 'ab', 'xyz', 'GHI', "
        "'wx', X'010203', X'FF00', X'414243', '2024-01-02', '10.11.12', '2024-01-02-10.11.12.123456')");
    // 2039-12-31: the last date the default date format (MDY) holds; a later one fails its cell.
    run("INSERT INTO LIB/ALLTYPES VALUES (2, 2147483647, -32768, -9223372036854775808, -999999999.99, -9999999, "
        "-3.5, -1.25E10, -1.5, 'XXXXX', '0123456789', 'ZZZ', 'abcd', X'FFFFFF', X'00', X'000000', '2039-12-31', "
        "'23.59.59', '9999-12-31-23.59.59.999999')");
    run("INSERT INTO LIB/ALLTYPES (K) VALUES (3)");
    request_.sql.HostFile = u"LIB/ALLTYPES";
    request_.sql.OrderBy = u"K";
    request_.OutputDevice = kRcsPcFile;
  }
  // The whole table as PC file type `pc`, with a new holder.
  Download downloadAs(uint32_t pc) {
    request_.PCFileType = pc;
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    newHolder();
    return download(reporter);
  }
};

struct ValueCase {
  // The file types that share this expectation; the same column may appear in several entries with
  // different lists.
  std::vector<uint32_t> pcTypes;
  const char* column;
  size_t row;  // 0 ordinary values, 1 negatives and the largest values, 2 nulls
  uint16_t type;
  // Character values stand as they are, padding included; binary ones are written as 0x and their
  // bytes in storage order.
  std::string value;
  // Not every null is marked. In file type 1 a null number arrives as zero with 0 here, while a
  // null text arrives as blanks with 1.
  uint32_t nullIndicator = 0;
};

const std::vector<uint32_t> kDelimited = {3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 17, 19, 22, 23};
// Differs from the list above in having 16 and 18 and lacking 22. It is kept apart because file
// types that agree on their other values do not agree on how floats are passed on.
const std::vector<uint32_t> kBinaryFloats = {3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23};

// Two values show how the binary forms relate. The double 1.5 is 3FF8000000000000 with the high
// byte first, as file type 6 keeps it, and 000000000000F83F reversed for the fixed-length records.
// The DECIMAL(11, 2) value -12.50 packs its 11 digits and a sign into 6 bytes, 00000001250 and
// then B for file type 2 or D for type 6. In number text a positive value keeps a blank where the
// minus sign would be, hence " 1" beside "-32768".
const ValueCase kValues[] = {
    // Text with every field at a fixed position: numbers right-aligned in their width, text padded.
    {{1}, "K", 0, 2, "     1"},
    {{1}, "I", 1, 2, " 2147483647"},
    {{1}, "BI", 1, 2, " -9223372036854775808"},
    {{1}, "D", 0, 2, "       -12.50"},
    {{1}, "D", 1, 2, "-999999999.99"},
    {{1}, "N", 1, 2, "-9999999"},
    {{1}, "R", 0, 17, "0.5000000000"},
    {{1}, "F", 1, 18, "-12500000000.000"},
    {{1, 2, 4, 8, 20}, "X", 0, 22, "3.25"},
    {{1}, "C", 0, 1, "ab   "},
    {{1}, "G", 0, 1, "GHI   "},
    {{1}, "B", 0, 1, "010203"},
    {{1, 5, 12}, "CB", 1, 1, "000000"},
    {{1}, "VB", 0, 1, "FF004040"},
    {{1}, "DT", 0, 1, "01/02/24  "},
    {{1}, "TM", 1, 1, "23:59:59"},
    {{1}, "TS", 1, 1, "9999-12-31-23.59.59.999999"},
    {{1}, "I", 2, 2, "          0"},
    {{1}, "D", 2, 2, "         0.00"},
    {{1}, "C", 2, 1, "     ", 1},
    // Delimited files and worksheets: numbers and text without their padding; floats stay binary for
    // the writers; a null is an empty value marked null.
    {kDelimited, "I", 0, 2, " 1"},
    {kDelimited, "S", 1, 2, "-32768"},
    {kDelimited, "BI", 0, 2, " 123456789012"},
    {kDelimited, "D", 0, 2, "-12.50"},
    {kDelimited, "D", 1, 2, "-999999999.99"},
    {kDelimited, "N", 0, 2, " 42"},
    {kBinaryFloats, "F", 0, 18, "0x000000000000F83F"},
    {kBinaryFloats, "R", 1, 17, "0x000060C0"},
    {kDelimited, "X", 0, 22, "3.25"},
    {kDelimited, "C", 0, 1, "ab"},
    {kDelimited, "V", 1, 1, "0123456789"},
    {kDelimited, "G", 1, 1, "ZZZ"},
    {kDelimited, "B", 1, 1, "FFFFFF"},
    {kDelimited, "VB", 0, 1, "FF00"},
    {kDelimited, "DT", 0, 1, "01/02/24"},
    {kDelimited, "I", 2, 2, "", 1},
    {kDelimited, "C", 2, 1, "", 1},
    {kDelimited, "DT", 2, 1, "", 1},
    // Wide files: character data as UTF-16, numbers as number text.
    {{16, 18}, "D", 0, 2, "-12.50"},
    {{21}, "D", 0, 2, "       -12.50"},
    {{16}, "C", 0, 20, "ab"},
    {{18, 21}, "C", 0, 20, "ab   "},
    {{16, 18, 21}, "G", 1, 20, "ZZZ"},
    {{16, 18}, "VG", 0, 20, "wx"},
    {{21}, "VG", 0, 20, "wx  "},
    {{16, 21}, "B", 0, 20, "010203"},
    {{18}, "B", 0, 1, "010203"},
    {{16, 18, 21}, "X", 0, 23, "3.25"},
    {{16, 18, 21}, "TS", 0, 20, "2024-01-02-10.11.12.123456"},
    {{21}, "F", 0, 18, "1.50000000000000"},
    {{21}, "C", 2, 20, "     ", 1},
    // Fixed-length records: numbers in their binary forms, little-endian.
    {{2, 8, 20}, "I", 1, 4, "0xFFFFFF7F"},
    {{2, 8, 20}, "BI", 0, 4, "0x141A99BE1C000000"},
    {{2}, "D", 0, 6, "0x00000001250B"},
    {{8, 20}, "D", 1, 6, "0x99999999999D"},
    {{2}, "N", 1, 5, "0x393939393939B9"},
    {{8, 20}, "N", 1, 5, "0x39393939393979"},
    {{2, 8, 20}, "F", 0, 18, "0x000000000000F83F"},
    {{2, 4, 8, 20}, "C", 0, 1, "ab   "},
    {{2, 4, 8, 20}, "CB", 0, 3, "0x414243"},
    {{2}, "D", 2, 6, "0x000000000003"},
    // Fixed-length records with BASIC floating point numbers.
    {{4}, "K", 0, 7, "0x0100"},
    {{4}, "S", 0, 7, "0xF9FF"},
    {{4}, "I", 0, 9, "0x0000000000000081"},
    {{4}, "D", 0, 9, "0x000000000000C884"},
    {{4}, "N", 0, 8, "0x00002886"},
    {{4}, "R", 0, 8, "0x00000080"},
    {{4}, "F", 0, 9, "0x0000000000004081"},
    // Host data untranslated: packed and zoned decimal, big-endian binary, EBCDIC text.
    {{6}, "I", 1, 4, "0x7FFFFFFF"},
    {{6}, "BI", 1, 4, "0x8000000000000000"},
    {{6}, "D", 0, 12, "0x00000001250D"},
    {{6}, "D", 1, 12, "0x99999999999D"},
    {{6}, "N", 1, 11, "0xF9F9F9F9F9F9D9"},
    {{6}, "F", 0, 18, "0x3FF8000000000000"},
    {{6}, "C", 0, 10, "0x8182404040"},
    {{6}, "V", 0, 10, "0xA7A8A9"},
    {{6}, "G", 0, 16, "0x004700480049"},
    {{6}, "DT", 0, 10, "0xF0F161F0F261F2F4"},
    {{6}, "D", 2, 12, "0x00000000000F"},
    {{6}, "C", 2, 10, "0x4040404040"},
};

// Every PC file type: all rows and fields arrive, and the values are those of the type's PC field.
TEST_F(AllTypes, EveryPcFileTypeGetsThePcValues) {
  for (uint32_t pc = 1; pc <= 23; ++pc) {
    const Download d = downloadAs(pc);
    ASSERT_TRUE(d.opened && d.readToEnd) << pc << ui_.console;
    ASSERT_EQ(d.rows.size(), 3u) << pc;
    for (const auto& row : d.rows) ASSERT_EQ(row.size(), 19u) << pc;
    for (const ValueCase& c : kValues) {
      if (std::find(c.pcTypes.begin(), c.pcTypes.end(), pc) == c.pcTypes.end()) continue;
      const auto& row = d.rows[c.row];
      auto field = std::find_if(row.begin(), row.end(), [&](const DownloadedField& f) {
        return toUtf8(f.pc.name) == c.column;
      });
      ASSERT_NE(field, row.end()) << c.column;
      EXPECT_EQ(field->pc.type, c.type) << "PC file type " << pc << ", " << c.column << ", row " << c.row;
      EXPECT_EQ(field->value, c.value) << "PC file type " << pc << ", " << c.column << ", row " << c.row;
      EXPECT_EQ(field->pc.nullIndicator, c.nullIndicator) << "PC file type " << pc << ", " << c.column << ", row " << c.row;
    }
  }
  EXPECT_TRUE(ui_.console.empty()) << ui_.console;
}

// A value shorter than its fixed-length binary column was padded to the column's length when it was
// written (BINARY with zero bytes, CHAR FOR BIT DATA with 40): it arrives so in fixed-length records
// and in the host's own form.
TEST_F(AllTypes, ShortFixedLengthBinaryValuesArrivePadded) {
  run("UPDATE LIB/ALLTYPES SET B = X'01', CB = X'41' || X'42' WHERE K = 1");
  for (const uint32_t pc : {2u, 6u}) {
    const Download d = downloadAs(pc);
    ASSERT_TRUE(d.opened && d.readToEnd) << pc << ui_.console;
    ASSERT_EQ(d.rows.size(), 3u) << pc;
    EXPECT_EQ(d.rows[0][13].value, "0x010000") << pc;
    EXPECT_EQ(d.rows[0][15].value, "0x414240") << pc;
  }
}

// A date the request's date format cannot hold (MDY holds 1940 to 2039) is never written as another
// date: its cell is a conversion error reported with its row and column, and the rest of the row
// arrives.
TEST_F(AllTypes, ADateOutsideTheFormatsYearsFailsItsCellAlone) {
  run("UPDATE LIB/ALLTYPES SET DT = '2099-12-31' WHERE K = 2");
  request_.PCFileType = 3;
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  const Download d = download(reporter);
  ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
  ASSERT_EQ(d.rows.size(), 3u);
  ASSERT_EQ(d.rows[1].size(), 19u);
  EXPECT_EQ(d.rows[1][16].value, "");
  EXPECT_EQ(d.rows[1][17].value, "23:59:59");
  EXPECT_EQ(d.rows[1][0].value, " 2");
  EXPECT_EQ(d.rows[0][16].value, "01/02/24");
  EXPECT_NE(ui_.console.find("row 2, column 17"), std::string::npos) << ui_.console;
}

// Characters the PC code page lacks arrive as its substitute, with the host's warning: the text of the
// cell is kept, the warning is shown once, and with Check4Untrans every such cell is counted.
TEST_F(AllTypes, UntranslatableCharactersAreCountedAndWarnedOf) {
  run("CREATE TABLE LIB/TEXTS (K INTEGER, T VARCHAR(10))");
  run("INSERT INTO LIB/TEXTS VALUES (1, 'plain'), (2, 'a\u65E5b'), (3, 'ok'), (4, '\u0416\u0416')");
  request_.sql.HostFile = u"LIB/TEXTS";
  request_.PCFileType = 3;
  for (const uint8_t check : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(check));
    ui_.console.clear();
    newHolder(0, 0, check);
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    const Download d = download(reporter);
    ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
    ASSERT_EQ(d.rows.size(), 4u);
    EXPECT_EQ(d.rows[0][1].value, "plain");
    EXPECT_EQ(d.rows[1][1].value, "a?b");
    EXPECT_EQ(d.rows[2][1].value, "ok");
    EXPECT_EQ(d.rows[3][1].value, "??");
    EXPECT_NE(ui_.console.find("SQL0335"), std::string::npos) << ui_.console;
    EXPECT_EQ(info_->errorCount, check ? 2u : 0u);
  }
  // A run of the API reads every row and keeps no failure code for the warning.
  newHolder(0, 1, 1);
  auto api = apiReporter();
  const Download d = download(*api);
  EXPECT_TRUE(d.readToEnd);
  EXPECT_EQ(d.rows.size(), 4u);
  EXPECT_EQ(info_->errorCount, 2u);
  EXPECT_EQ(api->LastCode(), 0u);
}

}  // namespace
}  // namespace hcy::test
