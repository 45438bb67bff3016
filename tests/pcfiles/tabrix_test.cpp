// Worksheet files of types 13, 17 and 19: the fixed records, byte-exact cells, write-then-read through
// the PC-file layer, the reader's sheets and records, and an independent reader.
#include <cmath>
#include <limits>
#include <sstream>

#include "hcytfutl/settings.h"
#include "hcytfutl/tabrix.h"
#include "pc_file_fixture.hpp"
#include "pcfiles/formats/tabrix.hpp"
#include "platform/converters.hpp"
#include "services/core/core_service.hpp"

namespace {

#include "tabrix_listings.inc"

using pctest::Field;

// Splits at any white space, so comparisons with the listings depend on the items and their order,
// not on line breaks or spacing.
std::vector<std::string> tokens(const std::string& items) {
  std::istringstream in(items);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  // Unsigned char keeps bytes from 0x80 up positive; with a signed char the shift could give a
  // negative index into digits. The byte 0xC8 becomes "C8".
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// The low byte comes first, so F2 FF gives 0xFFF2. Each byte passes through uint8_t because a
// sign-extended low byte would set the upper bits of the result. The index is not checked: both
// bytes must lie inside the string.
uint16_t u16At(const std::string& b, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
}
uint32_t u32At(const std::string& b, size_t i) { return u16At(b, i) | (uint32_t{u16At(b, i + 2)} << 16); }

struct Rec {
  uint16_t type;
  size_t at;          // file position of the record
  std::string body;
};
// The records of a file up to its first end record (raw bytes after it are not records).
std::vector<Rec> records(const std::string& b, size_t from = 0) {
  std::vector<Rec> out;
  // A record is a 2-byte type, a 2-byte body length and the body, so the next one begins 4 +
  // length bytes further on. The loop needs a whole 4-byte head; substr shortens a body that runs
  // past the end of the string.
  for (size_t i = from; i + 4 <= b.size();) {
    const uint16_t type = u16At(b, i), length = u16At(b, i + 2);
    out.push_back({type, i, b.substr(i + 4, length)});
    i += 4 + length;
    // The end record has already been stored here, so it is the last element of the result and
    // counts in its size.
    if (type == 1) break;
  }
  return out;
}

// Taking int lets callers write bytes such as 0xF2 in braces; a list of char would reject them as
// narrowing where char is signed.
std::string bytesOf(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s += static_cast<char>(c);
  return s;
}

// A hand-made worksheet file: a first record and the given records.
std::string sheetFile(uint16_t version, uint8_t lastSheet, const std::vector<std::pair<uint16_t, std::string>>& recs) {
  // Bytes that are not set below stay zero, among them the last row in bytes 8 and 9.
  // WideRowsDoNotStopTheReader still gets rows 1 and 2 from such a file, so the reader does not
  // stop at this range.
  std::string body(26, '\0');
  body[0] = static_cast<char>(version & 0xFF);
  body[1] = static_cast<char>(version >> 8);
  body[2] = 4;
  body[10] = static_cast<char>(lastSheet);
  body[16] = 1;
  // Type and length are stored low byte first: a 6-byte body of type 0x16 starts with 16 00 06 00.
  // The length has 16 bits, so a body must stay below 65536 bytes.
  auto rec = [](uint16_t type, const std::string& b) {
    return bytesOf({type & 0xFF, type >> 8, static_cast<int>(b.size() & 0xFF), static_cast<int>(b.size() >> 8)}) + b;
  };
  std::string out = rec(0, body);
  for (const auto& [type, b] : recs) out += rec(type, b);
  return out + rec(1, "");
}
// Row, sheet and column count from 0, and only the row has two bytes: addr(1, 1, 0) is 01 00 01
// 00.
std::string addr(int row, int sheet, int column) { return bytesOf({row & 0xFF, row >> 8, sheet, column}); }
// The closing zero byte is built with a count because a plain "\0" literal would be taken as an
// empty string and add nothing.
std::string label(const std::string& text) { return "'" + text + std::string(1, '\0'); }
// Copies the double as the host stores it, so the result has the file's byte order on a machine
// that keeps the low byte first.
std::string dbl(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

TEST(TabrixExtended, DoublesBothWays) {
  struct Case {
    double value;
    const char* bytes;  // the 10 bytes, empty to check the way back only
  };
  // The bytes run from low to high: 8 of mantissa with its leading 1 written out, then 2 of sign
  // and exponent, biased by 0x3FFF. -12.5 is -1.5625 x 2^3, so the mantissa starts with 0xC8 and
  // the last two bytes are 0x4002 plus the sign bit, 0xC002, stored as 02 C0.
  const Case cases[] = {
      {0.0, "00000000000000000000"},
      {-0.0, "00000000000000000000"},
      {1.0, "0000000000000080FF3F"},
      {-12.5, "00000000000000C802C0"},
      {1e308, ""},
      {std::numeric_limits<double>::denorm_min(), "0000000000000080CD3B"},
      {std::numeric_limits<double>::infinity(), "0000000000000080FF7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    uint8_t out[10];
    hcy::tabrixExtendedFromDouble(c.value, out);
    if (*c.bytes) {
      EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(out), 10)), c.bytes);
    }
    // -0.0 is written as ten zero bytes and so loses its sign; it passes here because 0.0 and -0.0
    // compare equal.
    EXPECT_EQ(hcy::tabrixExtendedToDouble(out), c.value);
  }
}

TEST(TabrixSequences, OneWorksheetIsTheListing) {
  // An item such as 0000:0510 is a record type and its body bytes, all in hex, and an item
  // starting with + is raw bytes without a record head. One worksheet must give exactly the listed
  // items.
  EXPECT_EQ(tokens(hcy::tabrixHeaderItems(kLuTfPcTabrix2)), tokens(kListedHeader13));
  EXPECT_EQ(tokens(hcy::tabrixHeaderItems(kLuTfPcTabrix3)), tokens(kListedHeader17));
  EXPECT_EQ(tokens(hcy::tabrixTrailerItems(kLuTfPcTabrix2, 1)), tokens(kListedTrailer13));
  EXPECT_EQ(tokens(hcy::tabrixTrailerItems(kLuTfPcTabrix3, 1)), tokens(kListedTrailer17));
  EXPECT_EQ(tokens(hcy::tabrixTrailerItems(kLuTfPcTabrix5, 1)), tokens(kListedTrailer19));
  // Type 19's header: the 62 records of type 17 with five of them replaced.
  const auto h17 = tokens(kListedHeader17), h19 = tokens(hcy::tabrixHeaderItems(kLuTfPcTabrix5));
  // An ASSERT, not an EXPECT, because the loop below uses the indexes of h17 on h19.
  ASSERT_EQ(h19.size(), 62u);
  std::vector<size_t> differ;
  for (size_t i = 0; i < h17.size(); ++i)
    if (h17[i] != h19[i]) differ.push_back(i);
  EXPECT_EQ(differ, (std::vector<size_t>{0, 2, 7, 31, 39}));
  EXPECT_EQ(h19[0], "0000:05100400000000000000000001002700010A0000000000000000");
}

TEST(TabrixSequences, TrailerOfSeveralWorksheets) {
  // Identifiers in the items are 4 bytes, low byte first, so 0C000000 is 12 and 0F000000 is 15. In
  // the name, 42 is the letter B.
  const std::string t2 = hcy::tabrixTrailerItems(kLuTfPcTabrix3, 2);
  // The second worksheet's block is named B and numbered 12 to 15.
  EXPECT_NE(t2.find("0100:0C000000 0103:07000000 0205:0D000000 0105:000A1601 0107 010B:06000000 "
                    "0204:00021A0100000000020042005F000000 0104:00021A01 0100:0E000000"),
            std::string::npos);
  EXPECT_NE(t2.find("0100:0F000000 0642:03000000 0640:000000000100000000000100"), std::string::npos);
  // The first worksheet is renumbered, and the list after the 0x0200 record names both.
  EXPECT_NE(t2.find("0104:00061601 0100:08000000 0106 0104:000A1601 0100:09000000"), std::string::npos);
  EXPECT_NE(t2.find("0200:07000000000057000000 +020218000200 +09000000 +0C000000 +00000000000001"),
            std::string::npos);
  // The runs that count the worksheets.
  EXPECT_NE(t2.find("0804:030001000001 0106 0800:0100 0800:0100 0800:FE00 0107"), std::string::npos);
  EXPECT_NE(t2.find("0106 0800:0101 0107 0800:0100 0106 0800:0101 0107 0800:FF00 0803:0100"), std::string::npos);
  // The terms add up to 56 items more than for one worksheet. The count catches an item that is
  // lost or doubled outside the runs searched above.
  EXPECT_EQ(tokens(t2).size(), tokens(kListedTrailer17).size() + 44 + 1 + 1 + 4 + 5 + 1);

  const std::string t3 = hcy::tabrixTrailerItems(kLuTfPcTabrix5, 3);
  EXPECT_NE(t3.find("0804:0300010000010000 0106 0800:01000000 0800:01000000 0800:01000000 0800:FD000000"),
            std::string::npos);
  EXPECT_NE(t3.find("0800:FD000000 0803:0100 0107 0294"), std::string::npos);
  // Worksheet C (k = 2) of type 19: identifiers 17 to 21.
  EXPECT_NE(t3.find("0100:11000000 0103:07000000 0205:12000000"), std::string::npos);
  EXPECT_NE(t3.find("0204:00021A0100000000020043005F000000"), std::string::npos);
  EXPECT_NE(t3.find("0104:00061A01 0100:14000000 0642:03000000 0640:000000000200FF00FFFF0200"), std::string::npos);
  EXPECT_NE(t3.find("+02021C000300 +08000000 +0C000000 +11000000"), std::string::npos);
  EXPECT_EQ(tokens(hcy::tabrixTrailerItems(kLuTfPcTabrix5, 3)).size(),
            tokens(kListedTrailer19).size() + 2 * 45 + 2 + 2);
  // Worksheet 27 is AB; the last one IV.
  EXPECT_NE(hcy::tabrixTrailerItems(kLuTfPcTabrix3, 28).find("02004142005F000000"), std::string::npos);
  // Worksheet names run like column letters. Counted from 1, AB is 1 x 26 + 2 = 28 and IV is 9 x
  // 26 + 22 = 256, which are the worksheet counts asked for here.
  EXPECT_NE(hcy::tabrixTrailerItems(kLuTfPcTabrix3, 256).find("02004956005F000000"), std::string::npos);
}

class TabrixFile : public pctest::PcFileTest {
 protected:
  // writeRow relies on this order: index 0 takes the text, 1 the number text and 2 the double.
  std::vector<Field> fields3 = {{kLuTfFieldChar, 20, u"NAME"}, {kLuTfFieldNumericText, 10, u"QTY"},
                                {kLuTfFieldFloat8, 8, u"PRICE"}};
  // Writes rows of (text, number text, double) as a download does.
  bool download3(const char* name, uint16_t type, uint32_t rows, bool withNames = false) {
    LuTfPcFileHandle* h = handle(type, fields3);
    LuTfReceiveRequest request;
    bool ok = luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0) &&
              luTfPfcCreate(api.get(), 0, h, path(name).c_str(), true);
    if (ok && withNames) ok = luTfPfcWriteFieldNames(api.get(), h, &request);
    for (uint32_t r = 0; ok && r < rows; ++r) {
      // The names take row 0 of the file, so with them the first data row is written as row 1.
      const uint32_t at = r + (withNames ? 1 : 0);
      // Row 2 gets "row2" plus the byte E9, "2.5" and -2.5. The byte above 0x7F makes the tests
      // cover character conversion too.
      ok = writeRow(h, at, "row" + std::to_string(r) + "\xE9", std::to_string(r) + ".5", -1.25 * r);
    }
    ok = luTfPfcClose(api.get(), h, 1) && ok;
    luTfPfcFree(api.get(), h);
    return ok;
  }
  bool writeRow(LuTfPcFileHandle* h, uint32_t row, const std::string& text, const std::string& number, double d) {
    LuTfFieldDesc a = pctest::desc(fields3[0]), b = pctest::desc(fields3[1]), c = pctest::desc(fields3[2]);
    // The two text fields need the real length of each value; the double keeps the fixed length of
    // its description.
    a.valueLength = text.size();
    b.valueLength = number.size();
    return luTfPfcWriteField(api.get(), h, a, text.data(), 0, row, false, 0, false) &&
           luTfPfcWriteField(api.get(), h, b, number.data(), 1, row, false, 0, false) &&
           luTfPfcWriteField(api.get(), h, c, &d, 2, row, false, 0, false);
  }
  std::unique_ptr<Upload> upload(const char* name, uint16_t type, const std::vector<Field>& fields) {
    return openUpload(name, type, fields);
  }
};

TEST_F(TabrixFile, DownloadOfThreeFieldsAndNineRows) {
  for (uint16_t type : {kLuTfPcTabrix2, kLuTfPcTabrix3, kLuTfPcTabrix5}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(download3("d.wk", type, 9));
    const std::string b = bytes("d.wk");
    const auto recs = records(b);
    // The first record: the range rewritten (last cell row 8, sheet 0, column 2) and group 1 in byte 16.
    ASSERT_FALSE(recs.empty());
    const std::string bof = recs[0].body;
    ASSERT_EQ(bof.size(), 26u);
    EXPECT_EQ(u16At(bof, 0), type == kLuTfPcTabrix2 ? 0x1002 : type == kLuTfPcTabrix3 ? 0x1003 : 0x1005);
    // The last row counts from 0, so nine rows give 8.
    EXPECT_EQ(u16At(bof, 8), 8);
    EXPECT_EQ(bof[10], 0);
    EXPECT_EQ(bof[11], 2);
    EXPECT_EQ(bof[16], 1);
    // The index of the first cell record: the cells come straight after the fixed records, of
    // which type 13 has 2 and the others 62.
    const size_t headerRecords = type == kLuTfPcTabrix2 ? 2 : 62;
    // The cells follow the header, one record per cell in row order.
    ASSERT_GT(recs.size(), headerRecords + 27);
    for (uint32_t r = 0; r < 9; ++r) {
      const Rec& text = recs[headerRecords + 3 * r];
      EXPECT_EQ(text.type, 0x16);
      // The E9 of the PC text is stored as the byte 82, the worksheet's own code for the same
      // letter.
      EXPECT_EQ(text.body, addr(static_cast<int>(r), 0, 0) + label("row" + std::to_string(r) + "\x82"));
      const Rec& qty = recs[headerRecords + 3 * r + 1];
      const Rec& price = recs[headerRecords + 3 * r + 2];
      EXPECT_EQ(qty.body.substr(0, 4), addr(static_cast<int>(r), 0, 1));
      EXPECT_EQ(price.body.substr(0, 4), addr(static_cast<int>(r), 0, 2));
      if (type == kLuTfPcTabrix2) {
        EXPECT_EQ(qty.type, 0x17);
        uint8_t ext[10];
        hcy::tabrixExtendedFromDouble(r + 0.5, ext);
        EXPECT_EQ(qty.body.substr(4), std::string(reinterpret_cast<char*>(ext), 10));
      } else {
        EXPECT_EQ(qty.type, 0x27);
        EXPECT_EQ(qty.body.substr(4), dbl(r + 0.5));
        // For r = 0 the price is -0.0. Comparing bytes demands that the 8-byte form keeps its sign
        // bit, unlike the 10-byte form, which turns -0.0 into zero bytes.
        EXPECT_EQ(price.body.substr(4), dbl(-1.25 * r));
      }
    }
    // The trailer's positions.
    const std::string names = type == kLuTfPcTabrix2 ? std::string("TBF\0TBF Property\0TBQ\0TBQ Property\0", 34)
                                                     : std::string("TBX\0TBX Property\0", 17);
    const size_t n = b.find(names);
    ASSERT_NE(n, std::string::npos);
    // Rounds the end of the names up to a multiple of 2 for type 13 and of 4 for the others. If
    // the names end at 1001, a is (1001 + 3) / 4 * 4 = 1004 and three fill bytes lie between.
    const size_t a = (n + names.size() + (type == kLuTfPcTabrix2 ? 1 : 3)) / (type == kLuTfPcTabrix2 ? 2 : 4) *
                     (type == kLuTfPcTabrix2 ? 2 : 4);
    const std::string fill = b.substr(n + names.size(), a - n - names.size());
    EXPECT_EQ(fill, std::string(fill.size(), type == kLuTfPcTabrix2 ? '\0' : '\xFF'));
    // The 4 raw bytes after the first block hold A.
    EXPECT_EQ(u32At(b, a + 47), a);
    if (type != kLuTfPcTabrix2) {
      EXPECT_EQ(u32At(b, a + 51), 0x9Au);
      // This number is the position of the file's last byte, so it changes with anything that
      // alters the length of the file, cells included.
      EXPECT_EQ(u32At(b, a + 69), b.size() - 1);
    } else {
      EXPECT_EQ(u32At(b, b.size() - 4), 0xF0u);
    }
  }
}

TEST_F(TabrixFile, ZeroRowsKeepARangeOfOneCell) {
  // With no rows, one less than the row count would wrap round to 0xFFFF in the 2-byte field for
  // the last row.
  ASSERT_TRUE(download3("e.wk", kLuTfPcTabrix3, 0));
  const auto recs = records(bytes("e.wk"));
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(u16At(recs[0].body, 8), 0);  // not 0xFFFF
}

TEST_F(TabrixFile, WriteThenRead) {
  for (uint16_t type : {kLuTfPcTabrix2, kLuTfPcTabrix3, kLuTfPcTabrix5}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(download3("rt.wk", type, 3, true));
    // Makes room for the per-column marks that the reads below set and that luTfIsNumericColumn
    // returns: 0 for the text column, 1 for the QTY column.
    luTfAllocNumericColumns(3);
    // QTY is described with length 6 here, not 10 as when it was written. For a number delivered
    // as text this length gives the decimals, hence 5.000000E-01.
    std::vector<Field> asRead = {{kLuTfFieldChar, 20, u"NAME"}, {kLuTfFieldNumericText, 6, u"QTY"},
                                 {kLuTfFieldFloat8, 8, u"PRICE"}};
    auto u = upload("rt.wk", type, asRead);
    bool namesRow = false;
    // The names occupy row 0 and are recognised here, which is why the data is asked for from row
    // 1 on.
    ASSERT_TRUE(luTfPfcCheckHeaderRow(api.get(), u->h, &namesRow, false));
    EXPECT_TRUE(namesRow);
    for (uint32_t r = 0; r < 3; ++r) {
      const Read a = readField(*u, 0, r + 1), q = readField(*u, 1, r + 1), p = readField(*u, 2, r + 1);
      ASSERT_TRUE(a.ok && q.ok && p.ok);
      EXPECT_EQ(a.value, "row" + std::to_string(r) + "\xE9");
      EXPECT_EQ(a.field.type, kLuTfFieldChar);
      EXPECT_EQ(a.status, 0u);
      EXPECT_EQ(q.value, (std::vector<std::string>{"5.000000E-01", "1.500000E+00", "2.500000E+00"}[r]));
      EXPECT_EQ(q.field.type, kLuTfFieldNumericText);
      double d = 0;
      ASSERT_EQ(p.value.size(), 8u);
      std::memcpy(&d, p.value.data(), 8);
      EXPECT_EQ(d, -1.25 * r);
      EXPECT_EQ(p.status, kLuTfReadEndOfRecord);
    }
    EXPECT_EQ(luTfIsNumericColumn(0), 0);
    EXPECT_EQ(luTfIsNumericColumn(1), 1);
    // Rows 1 to 3 hold the data, so row 4 is the first one behind it and reads as empty together
    // with the end of the data.
    const Read end = readField(*u, 0, 4);
    EXPECT_EQ(end.status, kLuTfReadEmpty | kLuTfReadEndOfData);
    EXPECT_TRUE(heldIds().empty());
  }
}

TEST_F(TabrixFile, NullsAreMissingFieldsWhenRead) {
  LuTfPcFileHandle* h = handle(kLuTfPcTabrix3, fields3);
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("n.wk").c_str(), true));
  LuTfFieldDesc null = pctest::desc(fields3[1]);
  null.nullIndicator = 1;
  LuTfFieldDesc text = pctest::desc(fields3[0]);
  text.valueLength = 1;
  // Row 0: only the middle field is null; row 1: only the first field has a value.
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, text, "a", 0, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, null, "", 1, 0, false, 0, false));
  const double d = 7;
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, pctest::desc(fields3[2]), &d, 2, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, text, "b", 0, 1, false, 0, false));
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, null, "", 1, 1, false, 0, false));
  // The description made for QTY also serves the PRICE column here; its indicator is what makes
  // the field null.
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, null, "", 2, 1, false, 0, false));
  ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);

  auto u = upload("n.wk", kLuTfPcTabrix3, fields3);
  struct Want {
    uint32_t index, row, status;
    const char* value;
  };
  // Listed in reading order. "b" already ends its record because nothing but nulls follows it in
  // row 1. A null value pointer means that the value is not compared, since field 2 returns the 8
  // bytes of a double.
  const Want wants[] = {
      {0, 0, 0, "a"}, {1, 0, kLuTfReadEmpty, ""}, {2, 0, kLuTfReadEndOfRecord, nullptr},
      {0, 1, kLuTfReadEndOfRecord, "b"}, {1, 1, kLuTfReadEmpty | kLuTfReadEndOfData, ""},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(testing::Message() << w.index << "," << w.row);
    const Read r = readField(*u, w.index, w.row);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, w.status);
    if (w.value) {
      EXPECT_EQ(r.value, w.value);
    }
  }
}

TEST_F(TabrixFile, LongTextIsCutAfterOneWarning) {
  const std::string text(600, 'x');
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    api->SetWarningOption(accept ? kLuTfWarnAccept : 0);
    // Drops the message of the previous round, so that held() must contain exactly one.
    hcy::core().clearErrorHandle(errorHandle);
    LuTfPcFileHandle* h = handle(kLuTfPcTabrix3, {{kLuTfFieldChar, 600, u"T"}});
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("cut.wk").c_str(), true));
    LuTfFieldDesc d = pctest::desc({kLuTfFieldChar, 600, u"T"});
    d.valueLength = text.size();
    // The cut itself is the same in both rounds; the warning option alone decides whether the
    // write succeeds, and whether message 11 is held as a warning or as an error.
    EXPECT_EQ(luTfPfcWriteField(api.get(), h, d, text.data(), 0, 0, false, 0, false), accept);
    luTfPfcClose(api.get(), h, 1);
    luTfPfcFree(api.get(), h);
    const auto m = held();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].messageId, 11u);
    EXPECT_EQ(m[0].messageClass, accept ? hcy::kMessageClassWarning : hcy::kMessageClassError);
    if (accept) {
      const auto recs = records(bytes("cut.wk"));
      ASSERT_GT(recs.size(), 62u);
      // Index 62 is the first record after the header, thus the only cell. Of the 600 characters
      // 511 are kept, between the apostrophe and the zero byte.
      EXPECT_EQ(recs[62].body, addr(0, 0, 0) + label(std::string(511, 'x')));
    }
  }
  // Outside API mode the message is shown once per file, and OK goes on.
  LuTfMessageReporter owned(kLuTfModeInteractive, 0, 0);
  owned.SetOwnerWindow(ui.createWindow(u"owner", nullptr));
  // One answer is scripted for two writes that both cut their text. The second write must go
  // through on the first answer, without a box of its own.
  ui.scriptMessageBoxAnswers({1});
  LuTfPcFileHandle* h = handle(kLuTfPcTabrix2, {{kLuTfFieldChar, 600, u"T"}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(&owned, h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(&owned, 0, h, path("cut2.wk").c_str(), true));
  LuTfFieldDesc d = pctest::desc({kLuTfFieldChar, 600, u"T"});
  d.valueLength = text.size();
  EXPECT_TRUE(luTfPfcWriteField(&owned, h, d, text.data(), 0, 0, false, 0, false));
  EXPECT_TRUE(luTfPfcWriteField(&owned, h, d, text.data(), 0, 1, false, 0, false));
  EXPECT_TRUE(luTfPfcClose(&owned, h, 1));
  luTfPfcFree(&owned, h);
  EXPECT_EQ(ui.boxes, 1);
}

TEST_F(TabrixFile, FieldTypesWithoutAPlace) {
  LuTfPcFileHandle* h = handle(kLuTfPcTabrix5, {{kLuTfFieldPacked, 4, u"P"}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  // Creating the file succeeds although the packed field is already in the handle's list; the
  // refusal comes only when a value of that type is written.
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("t.wk").c_str(), true));
  LuTfFieldDesc d = pctest::desc({kLuTfFieldPacked, 4, u"P"});
  EXPECT_FALSE(luTfPfcWriteField(api.get(), h, d, "\x00\x00\x12\x3F", 0, 0, false, 0, false));
  EXPECT_EQ(heldIds(), std::vector<uint32_t>{12});
  EXPECT_EQ(api->LastCode(), kLuTfRcFieldTypeNotAllowed);
  luTfPfcClose(api.get(), h, 1);
  luTfPfcFree(api.get(), h);
}

TEST_F(TabrixFile, FirstRecordDecidesTheKind) {
  struct Case {
    uint16_t readAs;
    std::string content;
    bool accepted;
  };
  // A well-formed label record: 4 address bytes, the apostrophe and the zero byte make its length
  // 6. Only its place at the start of the file is wrong.
  const std::string notBof = bytesOf({0x16, 0, 6, 0}) + addr(0, 0, 0) + label("");
  // The version word behind the 4-byte head decides, not the record type: a first record of type
  // 0x99 passes with 0x1003 for type 17, but fails with 0x1002 for type 19.
  const Case cases[] = {
      {kLuTfPcTabrix2, notBof, false},
      {kLuTfPcTabrix2, "", false},
      {kLuTfPcTabrix3, sheetFile(0x1005, 0, {}), true},  // a 19 file read as 17
      {kLuTfPcTabrix3, bytesOf({0x99, 0, 2, 0, 0x03, 0x10}), true},
      {kLuTfPcTabrix5, bytesOf({0x99, 0, 2, 0, 0x02, 0x10}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.content.substr(0, 8)));
    put("k.wk", c.content);
    hcy::core().clearErrorHandle(errorHandle);
    LuTfPcFileHandle* h = handle(c.readAs, {{kLuTfFieldChar, 5, u"A"}});
    LuTfSendRequest request;
    ASSERT_TRUE(luTfPfcSendFileInit(api.get(), h, &request, nullptr, 1, u".", 0));
    EXPECT_EQ(luTfPfcOpen(api.get(), h, path("k.wk").c_str()), c.accepted);
    EXPECT_EQ(heldIds(), c.accepted ? std::vector<uint32_t>{} : std::vector<uint32_t>{27});
    luTfPfcFree(api.get(), h);
  }
}

TEST_F(TabrixFile, NumberRecordsOfTheReader) {
  struct Case {
    uint16_t type;
    uint16_t record;
    std::string value;
    double expected;  // NaN: no value (status bit 2)
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  uint8_t ext[10];
  hcy::tabrixExtendedFromDouble(-3.75, ext);
  const std::string e(reinterpret_cast<char*>(ext), 10);
  // In record 0x18 an even word is twice the integer. An odd one holds the number above bit 3 and
  // a factor index in bits 1 to 3: 0x35 gives 3 and index 2, factor 0.05; 0x31 gives 3 and index
  // 0, factor 5000. In record 0x25 the low 4 bits are a power of ten: 0x332 >> 6 is 12, power 2,
  // and its bits 0x10 and 0x20 make it -0.12.
  const Case cases[] = {
      {kLuTfPcTabrix2, 0x18, bytesOf({0x0E, 0x00}), 7},                // 14 >> 1
      {kLuTfPcTabrix2, 0x18, bytesOf({0xF2, 0xFF}), -7},               // a negative small integer
      {kLuTfPcTabrix2, 0x18, bytesOf({0x35, 0x00}), 3 * 0.05},         // (0x35 >> 4) x factor 2
      {kLuTfPcTabrix2, 0x18, bytesOf({0x31, 0x00}), 3 * 5000},
      {kLuTfPcTabrix2, 0x17, e, -3.75},
      {kLuTfPcTabrix2, 0x19, e + bytesOf({0, 0}), -3.75},
      {kLuTfPcTabrix2, 0x19, std::string(8, '\0') + bytesOf({0xFF, 0xFF}), none},
      {kLuTfPcTabrix3, 0x25, bytesOf({0x02, 0x03, 0, 0}), 12 * 100},   // (0x302 >> 6) x 10^2
      {kLuTfPcTabrix3, 0x25, bytesOf({0x32, 0x03, 0, 0}), -0.12},      // divided, negative
      {kLuTfPcTabrix3, 0x27, dbl(2.5e-3), 2.5e-3},
      {kLuTfPcTabrix5, 0x28, dbl(8) + bytesOf({1, 2}), 8},
      {kLuTfPcTabrix5, 0x28, std::string(6, '\0') + bytesOf({0xFF, 0xFF}), none},
      {kLuTfPcTabrix3, 0x17, e, none},                                  // a type-13 record in a type-17 file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.record << " " << hex(c.value));
    // The type 19 cases also get version 0x1003, so they show that a reader of type 19 takes such
    // a file.
    const uint16_t version = c.type == kLuTfPcTabrix2 ? 0x1002 : 0x1003;
    // The label in row 1 keeps data behind the cell under test, so row 0 ends with the
    // end-of-record bit alone and not with the end of the data.
    put("num.wk", sheetFile(version, 0, {{c.record, addr(0, 0, 0) + c.value}, {0x16, addr(1, 0, 0) + label("z")}}));
    auto u = upload("num.wk", c.type, {{kLuTfFieldFloat8, 8, u"N"}});
    const Read r = readField(*u, 0, 0);
    ASSERT_TRUE(r.ok);
    // NaN compares unequal to everything, itself included, so the mark for "no value" has to be
    // tested with isnan.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(r.status & kLuTfReadEmpty);
      continue;
    }
    ASSERT_EQ(r.value.size(), 8u);
    double d = 0;
    std::memcpy(&d, r.value.data(), 8);
    // Allows a few units in the last place, since scaled values such as 3 * 0.05 are not exact in
    // binary.
    EXPECT_DOUBLE_EQ(d, c.expected);
    EXPECT_EQ(r.status, kLuTfReadEndOfRecord);
  }
}

TEST_F(TabrixFile, NumbersDeliveredByFieldType) {
  put("nt.wk", sheetFile(0x1003, 0, {{0x27, addr(0, 0, 0) + dbl(1234.5)},
                                     {0x27, addr(0, 0, 1) + dbl(0.25)},
                                     {0x27, addr(0, 0, 2) + dbl(-2)}}));
  LuTfPcFileHandle* h = handle(kLuTfPcTabrix3,
                               {{kLuTfFieldNumericText, 3, u"A"}, {kLuTfFieldFloat4, 4, u"B"}, {kLuTfFieldChar, 2, u"C"}},
                               u",");
  LuTfSendRequest request;
  ASSERT_TRUE(luTfPfcSendFileInit(api.get(), h, &request, nullptr, 3, u",", 0));
  ASSERT_TRUE(luTfPfcOpen(api.get(), h, path("nt.wk").c_str()));
  std::vector<char> buffer(kLuTfPcValueBuffer);
  LuTfFieldDesc f;
  uint32_t status = 0;
  ASSERT_TRUE(luTfPfcReadField(api.get(), h, buffer.data(), &f, &status, 0, 0, false, &request, 2));
  // The field length 3 gives three decimals and the handle's comma replaces the point. 1234.5 lies
  // halfway between 1,234E+03 and 1,235E+03, and the even digit is expected.
  EXPECT_EQ(std::string(buffer.data(), f.valueLength), "1,234E+03");
  ASSERT_TRUE(luTfPfcReadField(api.get(), h, buffer.data(), &f, &status, 1, 0, false, &request, 2));
  float fl = 0;
  ASSERT_EQ(f.valueLength, 4u);
  std::memcpy(&fl, buffer.data(), 4);
  EXPECT_EQ(fl, 0.25f);
  ASSERT_TRUE(luTfPfcReadField(api.get(), h, buffer.data(), &f, &status, 2, 0, false, &request, 2));
  EXPECT_EQ(std::string(buffer.data(), f.valueLength), "-2,00E+00");
  // The column was described as text but holds a number, so the read returns another type. A
  // caller has to go by the returned description, not by the one it asked with.
  EXPECT_EQ(f.type, kLuTfFieldNumericText);
  luTfPfcFree(api.get(), h);
}

TEST_F(TabrixFile, WideRowsDoNotStopTheReader) {
  // Each row holds a fourth cell beyond the two fields; the layer skips nothing for this type.
  std::vector<std::pair<uint16_t, std::string>> recs;
  // Each label spells its own row and column, for example "21" for row 2, column 1, so a reader
  // that slips by a cell returns a visibly wrong value.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) recs.push_back({0x16, addr(r, 0, c) + label(std::to_string(r) + std::to_string(c))});
  put("w.wk", sheetFile(0x1005, 0, recs));
  auto u = upload("w.wk", kLuTfPcTabrix5, {{kLuTfFieldChar, 5, u"A"}, {kLuTfFieldChar, 5, u"B"}});
  for (uint32_t r = 0; r < 3; ++r) {
    // No call skips the rest of a row here: asking for field 0 of the next row is enough to pass
    // the cells in columns 2 and 3.
    EXPECT_EQ(readField(*u, 0, r).value, std::to_string(r) + "0");
    const Read b = readField(*u, 1, r);
    EXPECT_EQ(b.value, std::to_string(r) + "1");
    EXPECT_EQ(b.status, 0u);  // the row goes on in the file
  }
  EXPECT_EQ(readField(*u, 0, 3).status, kLuTfReadEmpty | kLuTfReadEndOfData);
}

// Two worksheets, the second one starting with a names row.
class TabrixSheets : public TabrixFile {
 protected:
  static constexpr uint16_t kTypes[] = {kLuTfPcTabrix2, kLuTfPcTabrix3, kLuTfPcTabrix5};
  static std::string fileOf(uint16_t type) { return "two" + std::to_string(type) + ".wk"; }
  void SetUp() override {
    TabrixFile::SetUp();
    for (uint16_t type : kTypes) {
      LuTfPcFileHandle* h = handle(type, fields3);
      LuTfReceiveRequest request;
      ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
      ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path(fileOf(type).c_str()).c_str(), true));
      ASSERT_TRUE(writeRow(h, 0, "a", "1", 1));
      ASSERT_TRUE(writeRow(h, 1, "b", "2", 2));
      // The second worksheet is started directly on the format object; the cast checks that the
      // handle really carries a TabrixFormat before it is used.
      auto* sheets = dynamic_cast<hcy::TabrixFormat*>(h->format.get());
      ASSERT_NE(sheets, nullptr);
      EXPECT_EQ(sheets->rowsInSheet(), 2u);
      sheets->newSheet();
      ASSERT_TRUE(luTfPfcWriteFieldNames(api.get(), h, &request));
      // The caller's row number goes on with 2, although the cell lands in row 1 of the second
      // worksheet, behind the names in row 0.
      ASSERT_TRUE(writeRow(h, 2, "c", "3", 3));
      EXPECT_EQ(sheets->sheetCount(), 2u);
      ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
      luTfPfcFree(api.get(), h);
    }
  }
  std::vector<std::string> firstFields(uint16_t type, uint32_t sheetBits, bool option) {
    luTfSetApiSheetOption(option ? 1 : 0);
    auto u = std::make_unique<Upload>();
    u->h = handle(type, fields3);
    EXPECT_TRUE(luTfPfcSendFileInit(api.get(), u->h, &u->request, nullptr, 3, u".", 0));
    // The bits are set between the init call and the open, so that they are in the handle when the
    // file is opened.
    u->h->sheetBits = sheetBits;
    EXPECT_TRUE(luTfPfcOpen(api.get(), u->h, path(fileOf(type).c_str()).c_str()));
    std::vector<std::string> out;
    // The limit of five rows lies above the three that the files hold and keeps a reader that
    // never reports the end from looping for ever.
    for (uint32_t r = 0; r < 5; ++r) {
      const Read a = readField(*u, 0, r);
      if (a.status & kLuTfReadEndOfData) break;
      out.push_back(a.value);
      // The values are not used; the other two fields are read so that each row is consumed
      // completely before the next one starts.
      readField(*u, 1, r);
      readField(*u, 2, r);
    }
    // The option is set without a handle, so it would stay on for later reads if it were not put
    // back here.
    luTfSetApiSheetOption(0);
    return out;
  }
};

TEST_F(TabrixSheets, DownloadWritesBothSheets) {
  for (uint16_t type : kTypes) {
    SCOPED_TRACE(type);
    const std::string b = bytes(fileOf(type).c_str());
    const auto recs = records(b);
    EXPECT_EQ(recs[0].body[10], 1);        // last sheet
    EXPECT_EQ(u16At(recs[0].body, 8), 1);  // names row and one row on the second sheet
    // Second sheet: the names row at row 0 and the data at row 1.
    EXPECT_NE(b.find(addr(0, 1, 0) + label("NAME")), std::string::npos);
    EXPECT_NE(b.find(addr(1, 1, 0) + label("c")), std::string::npos);
    // The list names the first identifier of each worksheet: 9 and 12 for type 17, 8 and 12 for
    // type 19, the same numbers as in the trailer items tested above. Type 13 has no such list.
    const std::string list = bytesOf({0x02, 0x02, 0x18, 0x00, 0x02, 0x00, type == kLuTfPcTabrix3 ? 9 : 8, 0, 0, 0,
                                      0x0C, 0, 0, 0});
    EXPECT_EQ(b.find(list) != std::string::npos, type != kLuTfPcTabrix2);
  }
}

TEST_F(TabrixSheets, IndependentReaderSeesBothSheets) {
  if (!pctest::haveProgram("ssconvert")) GTEST_SKIP() << "ssconvert is not installed";
  for (uint16_t type : kTypes) {
    SCOPED_TRACE(type);
    // Removes the output of the previous type, so that a conversion that fails cannot pass on old
    // files.
    std::remove(dir.native("sheet0.csv").c_str());
    std::remove(dir.native("sheet1.csv").c_str());
    pctest::run("cd '" + dir.path() + "' && ssconvert -S " + fileOf(type) + " sheet%n.csv 2>/dev/null");
    EXPECT_EQ(hcy::test::readFile(dir.native("sheet0.csv")), "a,1,1\nb,2,2\n");
    EXPECT_EQ(hcy::test::readFile(dir.native("sheet1.csv")), "NAME,QTY,PRICE\nc,3,3\n");
  }
}

TEST_F(TabrixSheets, ReadAllSheetsOnlyWhenAsked) {
  const std::vector<std::string> both = {"a", "b", "c"}, first = {"a", "b"};
  for (uint16_t type : kTypes) {
    SCOPED_TRACE(type);
    // The type's bit with the switch on: both sheets, the names row skipped, the rows continuing.
    const uint32_t bit = type == kLuTfPcTabrix2 ? 8 : type == kLuTfPcTabrix3 ? 16 : 32;
    EXPECT_EQ(firstFields(type, bit, true), both);
    // 63 & ~bit sets the other five of the six low bits, for example 47 for type 17. Reading only
    // the first worksheet then proves that the bits of other types do not count.
    EXPECT_EQ(firstFields(type, 63 & ~bit, true), first);
    EXPECT_EQ(firstFields(type, bit, false), first);
  }
}

TEST_F(TabrixSheets, QuestionOutsideApiMode) {
  // 6 and 7 are the Windows message box answers Yes and No. Yes reads on into the second worksheet
  // and gives three rows, No stops after the two of the first.
  for (int answer : {6, 7}) {
    LuTfMessageReporter owned(kLuTfModeInteractive, 0, 0);
    owned.SetOwnerWindow(ui.createWindow(u"owner", nullptr));
    ui.scriptMessageBoxAnswers({answer});
    ui.boxes = 0;
    auto u = std::make_unique<Upload>();
    u->h = handle(kLuTfPcTabrix3, fields3);
    ASSERT_TRUE(luTfPfcSendFileInit(&owned, u->h, &u->request, nullptr, 3, u".", 0));
    ASSERT_TRUE(luTfPfcOpen(&owned, u->h, path(fileOf(kLuTfPcTabrix3).c_str()).c_str()));
    // The box has already been shown at this point, so the question belongs to opening the file
    // and not to the first read.
    EXPECT_EQ(ui.boxes, 1);
    int rows = 0;
    for (uint32_t r = 0; r < 5 && !(readField(*u, 0, r, &owned).status & kLuTfReadEndOfData); ++r) {
      readField(*u, 1, r, &owned);
      readField(*u, 2, r, &owned);
      ++rows;
    }
    EXPECT_EQ(rows, answer == 6 ? 3 : 2);
  }
}

// The string converter's load, with the failures of the module injected.
class TabrixConverter : public pctest::PcFileTest {
 protected:
  // Stands in for the core service so that a test can choose the installation directory or make
  // the call fail. The path is cut to capacity - 1 characters, which leaves room for the closing
  // zero.
  struct DirectoryCore : hcy::CoreService {
    uint32_t installDirectory(char16_t* buffer, uint32_t capacity) override {
      if (fail) return 3;
      const size_t n = std::min<size_t>(dir.size(), capacity - 1);
      std::copy(dir.begin(), dir.begin() + static_cast<long>(n), buffer);
      buffer[n] = 0;
      return 0;
    }
    std::u16string dir;
    bool fail = false;
  };
  // Passes calls on to the real module except where a failure is injected. It counts itself in a
  // counter owned by the loader, up on construction and down on destruction, so a count of 0
  // proves that the module was released.
  struct Module : hcy::StringConverterModule {
    std::unique_ptr<hcy::StringConverterModule> real;
    uint32_t missing = 0, tableRc = 0, createRc = 0;
    int* open;
    explicit Module(int* openCount) : open(openCount) { ++*open; }
    ~Module() override { --*open; }
    // Hides one entry by its number; 0 stands for none missing.
    bool hasEntry(uint32_t o) override { return o != missing && real->hasEntry(o); }
    uint32_t openTable(uint32_t* t, const std::string& p) override {
      // An injected failure never reaches the real module, so no table is opened that would need
      // closing; the handle is set to 0 along with the error code.
      return tableRc ? (*t = 0, tableRc) : real->openTable(t, p);
    }
    uint32_t ccsidId(uint32_t* id, uint32_t c, uint32_t f, uint32_t t) override { return real->ccsidId(id, c, f, t); }
    uint32_t createConverter(uint32_t* c, int32_t s, uint32_t o, uint32_t id, uint8_t g, uint32_t r,
                             uint32_t t) override {
      return createRc ? (*c = 0, createRc) : real->createConverter(c, s, o, id, g, r, t);
    }
    uint32_t convert(uint32_t a, uint32_t b, char* out, uint32_t n, const char* text, uint32_t w[4]) override {
      return real->convert(a, b, out, n, text, w);
    }
    uint32_t finish(uint32_t c, const char* b, uint32_t* l) override { return real->finish(c, b, l); }
    void closeTable(uint32_t t) override { real->closeTable(t); }
    void closeConverter(uint32_t c) override { real->closeConverter(c); }
  };
  struct Loader : hcy::Converters {
    std::unique_ptr<hcy::SerialDateModule> loadSerialDates(std::u16string_view n) override {
      return hcy::ServiceTraits<hcy::Converters>::defaultInstance().loadSerialDates(n);
    }
    std::unique_ptr<hcy::StringConverterModule> loadStringConverter(std::u16string_view p) override {
      // Recorded before the failure check, so the path is known even when no module is returned.
      loadedFrom = std::u16string(p);
      if (noLibrary) return nullptr;
      auto m = std::make_unique<Module>(&open);
      m->real = hcy::ServiceTraits<hcy::Converters>::defaultInstance().loadStringConverter(p);
      // The settings are copied at load time, so a test must set them before it calls
      // luTfLoadStringConverter; later changes do not reach a loaded module.
      m->missing = missing;
      m->tableRc = tableRc;
      m->createRc = createRc;
      return m;
    }
    bool noLibrary = false;
    uint32_t missing = 0, tableRc = 0, createRc = 0;
    int open = 0;
    std::u16string loadedFrom;
  };
  void SetUp() override {
    PcFileTest::SetUp();
    const char* install = std::getenv("HCY_INSTALL_DIR");
    ASSERT_NE(install, nullptr);
    // Each byte becomes one UTF-16 unit without conversion, so the installation path has to be
    // plain ASCII.
    core.dir = std::u16string(install, install + std::strlen(install)) + u"/";
  }
  bool handlesZero(const LuTfTabrixFile& o) {
    return o.converterLibrary == nullptr && o.tableHandle == 0 && o.converterHandle == 0 &&
           o.secondConverterHandle == 0;
  }
  // Each service is declared before the scope that installs it. Members are destroyed in reverse
  // order, so the scope ends while the object it refers to still exists.
  DirectoryCore core;
  hcy::ScopedService<hcy::Core> coreScope{core};
  Loader loader;
  hcy::ScopedService<hcy::Converters> loaderScope{loader};
};

TEST_F(TabrixConverter, LoadsAndReleasesTwice) {
  LuTfTabrixFile o;
  ASSERT_NE(luTfLoadStringConverter(api.get(), &o), 0);
  EXPECT_EQ(o.codePageGroup, 1u);
  EXPECT_NE(o.converterHandle, 0u);
  EXPECT_NE(o.secondConverterHandle, 0u);
  EXPECT_EQ(loader.open, 1);
  EXPECT_EQ(loader.loadedFrom.substr(loader.loadedFrom.size() - 12), u"HCYTFSTR.DLL");
  luTfFreeStringConverter(&o);
  EXPECT_TRUE(handlesZero(o));
  EXPECT_EQ(loader.open, 0);
  // A second release must find nothing to do: the first one left the library pointer and the
  // handles at zero, and the load count stays at 0.
  luTfFreeStringConverter(&o);
  EXPECT_TRUE(handlesZero(o));
}

TEST_F(TabrixConverter, EveryFailureLeavesNothingLoaded) {
  struct Case {
    const char* what;
    bool noDirectory, noLibrary, emptyDirectory;
    uint32_t missing, tableRc, createRc;
    uint32_t message, code;
  };
  // Causes share results. A missing library and a missing table file both give code 7053; a
  // missing entry and a bad table (1566) give 7406; lack of memory (1555) gives 8 from either
  // call. Codes without a case of their own, 4711 and 99, end in 7407.
  const Case cases[] = {
      {"no directory", true, false, false, 0, 0, 0, 58, 7405},
      {"no library", false, true, false, 0, 0, 0, 59, 7053},
      {"no convert entry", false, false, false, 2130, 0, 0, 64, 7406},
      {"no close entry", false, false, false, 3, 0, 0, 64, 7406},
      {"no table file", false, false, true, 0, 0, 0, 59, 7053},
      {"bad table", false, false, false, 0, 1566, 0, 64, 7406},
      {"table without memory", false, false, false, 0, 1555, 0, 60, 8},
      {"table fails", false, false, false, 0, 4711, 0, 63, 7407},
      {"no such group", false, false, false, 0, 0, 1554, 62, 7408},
      {"converter without memory", false, false, false, 0, 0, 1555, 60, 8},
      {"converter fails", false, false, false, 0, 0, 99, 63, 7407},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hcy::core().clearErrorHandle(errorHandle);
    hcy::test::TempDir empty;
    const std::u16string installed = core.dir;
    // Here the injected library still loads and only the table file is absent, which is why the
    // insert checked below names HCYTFSTR.TLB.
    if (c.emptyDirectory) core.dir = empty.wide("");
    core.fail = c.noDirectory;
    loader.noLibrary = c.noLibrary;
    loader.missing = c.missing;
    loader.tableRc = c.tableRc;
    loader.createRc = c.createRc;
    LuTfTabrixFile o;
    EXPECT_EQ(luTfLoadStringConverter(api.get(), &o), 0);
    EXPECT_TRUE(handlesZero(o));
    // Holds for failures after the module was loaded too: the load function has to release what it
    // had already opened before it returns 0.
    EXPECT_EQ(loader.open, 0);
    const auto m = held();
    ASSERT_EQ(m.size(), 1u);
    // The library's own load failure is shown as a text with its name.
    if (c.noLibrary) {
      EXPECT_NE(m[0].text.find(u"HCYTFSTR.DLL"), std::u16string::npos);
    } else {
      EXPECT_EQ(m[0].messageId, c.message);
    }
    EXPECT_EQ(api->LastCode(), c.code);
    if (c.emptyDirectory) {
      ASSERT_FALSE(m[0].inserts.empty());
      EXPECT_NE(m[0].inserts[0].second.find(u"HCYTFSTR.TLB"), std::u16string::npos);
    }
    if (c.createRc == 1554) {
      ASSERT_FALSE(m[0].inserts.empty());
      // The insert joins the code page and the group that was looked for: page 1252 belongs to
      // group 1.
      EXPECT_EQ(m[0].inserts[0].second, u"1252/1");
    }
    // Put back for the next case; the temporary directory disappears at the end of this round.
    core.dir = installed;
    core.fail = loader.noLibrary = false;
    loader.missing = loader.tableRc = loader.createRc = 0;
  }
}

TEST_F(TabrixConverter, GroupsOfCodePages) {
  // Several pages may share a group: 932 and 943 both give 16, 936 and 1386 both give 19.
  const std::pair<uint32_t, uint32_t> table[] = {{1252, 1}, {1253, 2}, {1255, 3}, {1256, 4}, {1251, 5}, {1250, 6},
                                                 {1254, 8}, {874, 11},  {932, 16},  {943, 16},  {949, 17}, {950, 18},
                                                 {936, 19}, {1386, 19}};
  for (const auto& [page, group] : table) EXPECT_EQ(luTfTabrixCodePageGroup(api.get(), page), group) << page;
  EXPECT_TRUE(heldIds().empty());
  // A page without a group is not a failure: the result falls back to group 1, and a warning is
  // held.
  EXPECT_EQ(luTfTabrixCodePageGroup(api.get(), 437), 1u);
  const auto m = held();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].messageId, 61u);
  EXPECT_EQ(m[0].messageClass, hcy::kMessageClassWarning);
  EXPECT_EQ(api->LastCode(), 7409u);
}

TEST_F(TabrixConverter, ReaderKeepsTheGroupOfItsFile) {
  LuTfTabrixFile o;
  // A group that is already set must survive the load. In LoadsAndReleasesTwice it is not set
  // beforehand, and the load chooses group 1.
  o.codePageGroup = 5;
  ASSERT_NE(luTfLoadStringConverter(api.get(), &o), 0);
  EXPECT_EQ(o.codePageGroup, 5u);
  luTfFreeStringConverter(&o);
}

// Characters that the worksheet's groups cannot take back into the PC's code page.
TEST_F(TabrixFile, LostCharactersStopAnApiRead) {
  put("l.wk", sheetFile(0x1003, 0, {{0x16, addr(0, 0, 0) + label("x\x05\xE0")}}));
  auto u = upload("l.wk", kLuTfPcTabrix3, {{kLuTfFieldChar, 5, u"A"}});
  const Read r = readField(*u, 0, 0);
  // In API mode nobody can be asked, so a lost character fails the read itself instead of opening
  // a box.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(api->LastCode(), kLuTfRcCharactersLost);
  ASSERT_EQ(held().size(), 1u);
  EXPECT_NE(held()[0].text.find(u"1"), std::u16string::npos);
}

TEST_F(TabrixFile, IndependentReaderReadsOurFiles) {
  if (!pctest::haveProgram("ssconvert")) GTEST_SKIP() << "ssconvert is not installed";
  for (uint16_t type : {kLuTfPcTabrix2, kLuTfPcTabrix3, kLuTfPcTabrix5}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(download3("ind.wk1", type, 3, true));
    const std::string csv = dir.native("ind.csv");
    // All three types use the same names, so the old output has to go first; otherwise a failed
    // conversion would be compared with the text of the type before.
    std::remove(csv.c_str());
    pctest::run("ssconvert '" + dir.native("ind.wk1") + "' '" + csv + "' 2>/dev/null");
    // The letter comes back as C3 A9, the UTF-8 form of the E9 that was written, so another
    // program understands the stored byte 82 in the same way. The -0.0 of the first row is shown
    // as 0.
    EXPECT_EQ(hcy::test::readFile(csv),
              "NAME,QTY,PRICE\n"
              "row0\xC3\xA9,0.5,0\n"
              "row1\xC3\xA9,1.5,-1.25\n"
              "row2\xC3\xA9,2.5,-2.5\n");
  }
}

}  // namespace

namespace {

// Characters that no group holds are lost on the way into the file: message 77 once per file, and only
// OK goes on.
TEST_F(TabrixFile, LostCharactersOnWriteAskOnce) {
  // Makes UTF-8 the PC's code page, so that the three bytes E2 98 83 count as one character, which
  // no worksheet group holds.
  hcy::test::ScopedEnv utf8("HCY_ANSI_CODEPAGE", "65001");
  for (int answer : {1, 2}) {
    SCOPED_TRACE(answer);
    LuTfMessageReporter owned(kLuTfModeInteractive, 0, 0);
    owned.SetOwnerWindow(ui.createWindow(u"owner", nullptr));
    ui.scriptMessageBoxAnswers({1, answer});  // message 61 (no group of its own for the page), then 77
    ui.boxes = 0;
    LuTfPcFileHandle* h = handle(kLuTfPcTabrix5, {{kLuTfFieldChar, 10, u"T"}});
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(&owned, h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(&owned, 0, h, path("lost.wk").c_str(), true));
    LuTfFieldDesc d = pctest::desc({kLuTfFieldChar, 10, u"T"});
    const std::string snowman = "a\xE2\x98\x83";
    d.valueLength = snowman.size();
    EXPECT_EQ(luTfPfcWriteField(&owned, h, d, snowman.data(), 0, 0, false, 0, false), answer == 1);
    if (answer == 1) {
      // No scripted answer is left for this write, and the final count of two boxes shows that the
      // question is not asked again for the same file.
      EXPECT_TRUE(luTfPfcWriteField(&owned, h, d, snowman.data(), 0, 1, false, 0, false));
    }
    luTfPfcClose(&owned, h, 1);
    luTfPfcFree(&owned, h);
    EXPECT_EQ(ui.boxes, 2);
    if (answer == 1) {
      // After OK the lost character is stored as a question mark and the rest of the text is kept.
      // Row 1 is checked, the row written without a box.
      EXPECT_NE(bytes("lost.wk").find(addr(1, 0, 0) + label("a?")), std::string::npos);
    }
  }
}

}  // namespace
