// Row blocks and parameter blocks in every conversion kind, checked with decoders of the test's own.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sqlite3.h>

#include <cstring>

#include "tests/support/host_fixture.hpp"

namespace hcy::test {
namespace {

// ---- independent decoders and encoders ----
std::string unpack(const std::vector<uint8_t>& b, int scale) {
  // Packed decimal holds two digits per byte, except that the low nibble of the last byte is the
  // sign. 12 34 56 7D gives the digits 1234567 and a minus, which scale 2 turns into -12345.67.
  std::string digits;
  for (size_t i = 0; i < b.size(); ++i) {
    digits += static_cast<char>('0' + (b[i] >> 4));
    if (i + 1 < b.size()) digits += static_cast<char>('0' + (b[i] & 15));
  }
  // D alone means minus here; other sign nibbles read as plus.
  const bool neg = (b.back() & 15) == 0xD;
  // Drops leading zeros but keeps one digit before the point: 0000005 with scale 2 becomes 005 and
  // then 0.05. For an all-zero value the search finds nothing and the second operand of min
  // decides. The input must have more digits than the scale.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - scale - 1));
  if (scale) digits.insert(digits.size() - scale, ".");
  return (neg ? "-" : "") + digits;
}
// Zoned decimal holds one digit in the low nibble of each byte, with the sign in the zone of the
// last one. F0 F1 F2 F3 D4 gives 01234 and a minus, so scale 1 yields -123.4.
std::string unzone(const std::vector<uint8_t>& b, int scale) {
  std::string digits;
  for (uint8_t c : b) digits += static_cast<char>('0' + (c & 15));
  const uint8_t zone = b.back() >> 4;
  // D is the minus zone of the host form and 7 that of the ASCII form, so one decoder serves both:
  // D4 and 74 each end a negative number in the digit 4.
  const bool neg = zone == 0xD || zone == 0x7;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - scale - 1));
  if (scale) digits.insert(digits.size() - scale, ".");
  return (neg ? "-" : "") + digits;
}
// Takes one to eight bytes and returns them as a signed value, whatever their width.
int64_t bigEndian(const std::vector<uint8_t>& b) {
  uint64_t v = 0;
  for (uint8_t c : b) v = v << 8 | c;
  const int bits = static_cast<int>(b.size()) * 8;
  // Extends the sign of shorter values: FF F4 reads as 0xFFF4, its top bit is set, and filling the
  // bits above with ones gives -12. Eight bytes are left out because they need no filling and a
  // shift by 64 is undefined.
  if (bits < 64 && (v >> (bits - 1))) v |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(v);
}
int64_t littleEndian(const std::vector<uint8_t>& b) {
  std::vector<uint8_t> r(b.rbegin(), b.rend());
  return bigEndian(r);
}
// Decodes through the system's iconv, so that the library's own conversion tables are not used to
// check themselves. Four output bytes for each input byte are room enough for UTF-8.
std::string iconvTo(const char* from, const std::vector<uint8_t>& in) {
  iconv_t cd = iconv_open("UTF-8", from);
  std::string out(in.size() * 4 + 4, '\0');
  // iconv wants a pointer to non-const input, though it does not write to it.
  char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  size_t srcLeft = in.size(), dstLeft = out.size();
  char* dst = out.data();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv counts dstLeft down as it writes, so the difference is the length of the text.
  out.resize(out.size() - dstLeft);
  return out;
}
// The opposite direction, used to build parameter values in the host's encodings.
std::vector<uint8_t> iconvFrom(const char* to, const std::string& in) {
  iconv_t cd = iconv_open(to, "UTF-8");
  std::vector<uint8_t> out(in.size() * 4 + 4);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size(), dstLeft = out.size();
  char* dst = reinterpret_cast<char*>(out.data());
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}
// Appends the sign as one more hex digit, D for minus and C for plus. An odd number of digits then
// fills whole bytes with the sign in the last low nibble: 0098765 and minus give 00 98 76 5D.
std::vector<uint8_t> packed(const std::string& digits, bool negative) {  // digits of odd count
  std::vector<uint8_t> b((digits.size() + 1) / 2);
  std::string d = digits + (negative ? 'D' : 'C');
  for (size_t i = 0; i < d.size(); ++i) {
    const uint8_t n = static_cast<uint8_t>(d[i] >= 'A' ? d[i] - 'A' + 10 : d[i] - '0');
    // Even positions go to the high nibble and odd ones to the low. The OR relies on the vector
    // starting as zeros.
    b[i / 2] |= i % 2 ? n : static_cast<uint8_t>(n << 4);
  }
  return b;
}

class Forms : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    run("CREATE SCHEMA T");
    // Fixed-length columns are wider than their values so that padding shows. The default of 7 on
    // NN is what setDefault() must produce in the parameter block tests.
    run("CREATE TABLE T/ALLTYPES (C CHAR(5), V VARCHAR(10), G GRAPHIC(3), VG VARGRAPHIC(5), B CHAR(4) FOR BIT DATA, "
        "BI BINARY(3), VB VARBINARY(5), S SMALLINT, I INTEGER, BG BIGINT, D DECIMAL(7, 2), N NUMERIC(5, 1), R REAL, "
        "DB DOUBLE, DF DECFLOAT(16), DT DATE, TM TIME, TS TIMESTAMP, DL DATALINK(50), NN INTEGER NOT NULL WITH DEFAULT 7)");
    // The umlaut and sharp s tell code pages apart, -9000000000 does not fit in 32 bits, and 1.5
    // and -2.25 are exact in binary, so the floating-point results can be compared with ==.
    run("INSERT INTO T/ALLTYPES VALUES ('ab', 'Grüße', 'xy', 'wide', X'C1C2', X'0102', X'FF00', -12, 123456, -9000000000, "
        "-12345.67, -123.4, 1.5, -2.25, 1.25, '2024-02-29', '13.14.15', '2024-02-29-13.14.15.123456', 'http://h/x', 1)");
  }

  // Cell (1, col) of the one-row table in the kind given.
  std::vector<uint8_t> cell(const char* column, uint32_t kind, bool translated = true, const DcAttributes* attrs = nullptr,
                            const std::string& from = "T/ALLTYPES") {
    std::unique_ptr<HostSystem> sys;
    std::unique_ptr<DcConnection> conn;
    if (attrs) connectNew(&sys, &conn, *attrs);
    auto st = hostDatabase().createStatement();
    st->attach(conn ? *conn : *connection_);
    st->setTranslated(translated);
    EXPECT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT " + fromUtf8(column) + u" FROM " + fromUtf8(from)), kDcNamesLong), 0);
    EXPECT_EQ(st->result().setColumnType(1, kind), 0);
    DcCell c;
    EXPECT_EQ(st->result().cell(1, 1, &c), 0);
    return std::vector<uint8_t>(c.data(), c.data() + c.length);
  }
};

TEST_F(Forms, HostFormsOfEveryTypeDecodeToTheStoredValues) {
  EXPECT_EQ(iconvTo("IBM037", cell("C", kDcKindHost)), "ab   ");
  EXPECT_EQ(iconvTo("IBM037", cell("V", kDcKindHost)), "Grüße");
  // GRAPHIC(3) pads xy with one blank, whereas VARGRAPHIC below keeps its own length.
  EXPECT_EQ(iconvTo("UTF-16BE", cell("G", kDcKindHost)), "xy ");
  EXPECT_EQ(iconvTo("UTF-16BE", cell("VG", kDcKindHost)), "wide");
  // Bit data in a CHAR column is padded with 0x40, the EBCDIC blank; BINARY on the next line is
  // padded with zero bytes, and VARBINARY not at all.
  EXPECT_EQ(cell("B", kDcKindHost), (std::vector<uint8_t>{0xC1, 0xC2, 0x40, 0x40}));
  EXPECT_EQ(cell("BI", kDcKindHost), (std::vector<uint8_t>{1, 2, 0}));
  EXPECT_EQ(cell("VB", kDcKindHost), (std::vector<uint8_t>{0xFF, 0x00}));
  EXPECT_EQ(bigEndian(cell("S", kDcKindHost)), -12);
  // The width needs its own check, since bigEndian() would read -12 alike from two, four or eight
  // bytes.
  EXPECT_EQ(cell("S", kDcKindHost).size(), 2u);
  EXPECT_EQ(bigEndian(cell("I", kDcKindHost)), 123456);
  EXPECT_EQ(bigEndian(cell("BG", kDcKindHost)), -9000000000LL);
  EXPECT_EQ(unpack(cell("D", kDcKindHost), 2), "-12345.67");
  // Seven digits and a sign are eight nibbles, so DECIMAL(7, 2) takes four bytes.
  EXPECT_EQ(cell("D", kDcKindHost).size(), 4u);
  const auto zonedE = cell("N", kDcKindHost);
  // NUMERIC(5, 1) holds -123.4 as the digits 01234, each in zone F, with D in the last zone for
  // the minus.
  EXPECT_EQ(zonedE, (std::vector<uint8_t>{0xF0, 0xF1, 0xF2, 0xF3, 0xD4}));
  EXPECT_EQ(unzone(zonedE, 1), "-123.4");
  float f;
  const auto r = cell("R", kDcKindHost);
  // The cast drops the sign extension that bigEndian() adds to four-byte values. memcpy then turns
  // the bit pattern into a float without breaking the aliasing rules.
  uint32_t bits = static_cast<uint32_t>(bigEndian(r));
  std::memcpy(&f, &bits, 4);
  EXPECT_EQ(f, 1.5f);
  const auto d = cell("DB", kDcKindHost);
  uint64_t dbits = static_cast<uint64_t>(bigEndian(d));
  double dv;
  std::memcpy(&dv, &dbits, 8);
  EXPECT_EQ(dv, -2.25);
  EXPECT_EQ(iconvTo("IBM037", cell("DT", kDcKindHost)), "2024-02-29");
  EXPECT_EQ(iconvTo("IBM037", cell("TM", kDcKindHost)), "13.14.15");
  EXPECT_EQ(iconvTo("IBM037", cell("TS", kDcKindHost)), "2024-02-29-13.14.15.123456");
  EXPECT_EQ(iconvTo("IBM037", cell("DL", kDcKindHost)), "http://h/x");
}

// The same row as above, read in PC forms: code page 1252 or UTF-16LE text, and numbers in
// little-endian order.
TEST_F(Forms, TranslatedKindsGiveThePcForms) {
  EXPECT_EQ(iconvTo("CP1252", cell("V", kDcKindPcText)), "Grüße");
  EXPECT_EQ(iconvTo("UTF-16LE", cell("V", kDcKindUtf16)), "Grüße");
  EXPECT_EQ(iconvTo("UTF-16LE", cell("D", kDcKindUtf16)), "-12345.67");
  EXPECT_EQ(littleEndian(cell("BG", kDcKindInt64)), -9000000000LL);
  EXPECT_EQ(littleEndian(cell("I", kDcKindInt64)), 123456);
  double dv;
  const auto d = cell("D", kDcKindFloat8);
  uint64_t bits = static_cast<uint64_t>(littleEndian(d));
  std::memcpy(&dv, &bits, 8);
  // -12345.67 has no exact binary form, so equality holds only if the conversion picks the same
  // nearest double as the literal.
  EXPECT_EQ(dv, -12345.67);
  float fv;
  const auto f = cell("DB", kDcKindFloat4);
  uint32_t fb = static_cast<uint32_t>(littleEndian(f));
  std::memcpy(&fv, &fb, 4);
  EXPECT_EQ(fv, -2.25f);
  // The default form: little-endian integers, ASCII zoned, narrow date text.
  EXPECT_EQ(littleEndian(cell("S", kDcKindDefault)), -12);
  // The ASCII zone is 3, and 7 in the last byte marks the minus, so 74 is a negative 4.
  EXPECT_EQ(cell("N", kDcKindDefault), (std::vector<uint8_t>{0x30, 0x31, 0x32, 0x33, 0x74}));
  EXPECT_EQ(unzone(cell("N", kDcKindDefault), 1), "-123.4");
  EXPECT_EQ(iconvTo("CP1252", cell("DT", kDcKindDefault)), "2024-02-29");
  // Untranslated, the default form is the host's own.
  EXPECT_EQ(iconvTo("IBM037", cell("V", kDcKindDefault, false)), "Grüße");
  // With translation off, the same default kind yields big-endian integers.
  EXPECT_EQ(bigEndian(cell("S", kDcKindDefault, false)), -12);
}

TEST_F(Forms, DatesAndTimesFollowTheConnectionsFormats) {
  struct Case {
    uint32_t dateFormat, dateSep, timeFormat, timeSep, decimal;
    const char *date, *time, *dec;
  };
  // Date separator codes 0, 1 and 2 stand for slash, hyphen and period, and time separator codes 0
  // and 1 for colon and period. The USA time drops the seconds and counts to twelve, so 13.14.15
  // becomes 01:14 PM. The Julian date gives the day of the year: 31 days of January and 29 of
  // February make 060.
  const Case cases[] = {
      {5, 1, 2, 1, 0, "2024-02-29", "13.14.15", "-12345.67"},  // ISO
      {4, 0, 1, 0, 0, "02/29/2024", "01:14 PM", "-12345.67"},  // USA
      {6, 2, 3, 1, 1, "29.02.2024", "13.14.15", "-12345,67"},  // EUR, decimal comma
      {1, 0, 0, 0, 0, "02/29/24", "13:14:15", "-12345.67"},    // MDY, HMS
      {2, 1, 0, 1, 0, "29-02-24", "13.14.15", "-12345.67"},    // DMY
      {3, 2, 4, 0, 0, "24.02.29", "13:14:15", "-12345.67"},    // YMD, JIS
      {0, 0, 0, 0, 0, "24/060", "13:14:15", "-12345.67"},      // JUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    DcAttributes a;
    a.dateFormat = c.dateFormat, a.dateSeparator = c.dateSep, a.timeFormat = c.timeFormat, a.timeSeparator = c.timeSep;
    a.decimalSeparator = c.decimal;
    // cell() opens a new connection each time it gets attributes, so the formats of one case
    // cannot reach the next.
    EXPECT_EQ(iconvTo("UTF-16LE", cell("DT", kDcKindUtf16, true, &a)), c.date);
    EXPECT_EQ(iconvTo("UTF-16LE", cell("TM", kDcKindUtf16, true, &a)), c.time);
    EXPECT_EQ(iconvTo("UTF-16LE", cell("D", kDcKindUtf16, true, &a)), c.dec);
  }
}

// Characters a target page lacks become its substitute with the host's warning (SQL0335, 01517); the
// cell keeps the rest of its text. Pages that hold every character give no warning.
TEST_F(Forms, SubstitutedCharactersComeWithTheHostsWarning) {
  run("CREATE TABLE T/TEXTS (V VARCHAR(10), C CHAR(4))");
  run("INSERT INTO T/TEXTS VALUES ('a\u65E5b', '\u20AC')");
  struct Case {
    const char* column;
    uint32_t kind;
    int32_t code;
    const char* page;  // of the cell, for iconv
    const char* text;
  };
  const Case cases[] = {
      {"V", kDcKindPcText, kDcSubstituted, "CP1252", "a?b"},
      {"V", kDcKindUtf16, 0, "UTF-16LE", "a\u65E5b"},
      {"V", kDcKindHost, kDcSubstituted, "IBM037", "a\x1A" "b"},
      {"C", kDcKindPcText, 0, "CP1252", "\u20AC   "},
      {"C", kDcKindHost, kDcSubstituted, "IBM037", "\x1A   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.kind));
    auto st = hostDatabase().createStatement();
    st->attach(*connection_);
    ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT " + fromUtf8(c.column) + u" FROM T/TEXTS"), kDcNamesLong), 0);
    ASSERT_EQ(st->result().setColumnType(1, c.kind), 0);
    DcCell cell;
    EXPECT_EQ(st->result().cell(1, 1, &cell), c.code);
    EXPECT_EQ(iconvTo(c.page, std::vector<uint8_t>(cell.data(), cell.data() + cell.length)), c.text);
    if (c.code) {
      EXPECT_EQ(toUtf8(st->messageRecord().messageId), "SQL0335");
      EXPECT_EQ(toUtf8(st->messageRecord().sqlState), "01517");
    }
  }
}

// Stored decimal data that is no number (written around the host) is a data error of its cell, or
// reads as zero when the connection ignores decimal data errors.
TEST_F(Forms, DecimalDataErrorsAreReportedOrReadAsZero) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((folder_.path() + "/TESTSYS.hcydb").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT m.id FROM hcy_member m JOIN hcy_file f ON f.id = m.file_id WHERE f.name = 'ALLTYPES'",
                               -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  const std::string update = "UPDATE \"M" + std::to_string(sqlite3_column_int64(s, 0)) + "\" SET \"D\" = 'x1', \"N\" = X'FF'";
  sqlite3_finalize(s);
  ASSERT_EQ(sqlite3_exec(raw, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  for (const uint32_t ignore : {0u, 1u}) {
    DcAttributes a;
    a.ignoreDecimalError = ignore;
    std::unique_ptr<HostSystem> sys;
    std::unique_ptr<DcConnection> conn;
    connectNew(&sys, &conn, a);
    for (const char* column : {"D", "N"}) {
      for (const uint32_t kind : {kDcKindPcText, kDcKindHost, kDcKindDefault, kDcKindFloat8}) {
        SCOPED_TRACE(testing::Message() << column << " kind " << kind << " ignore " << ignore);
        auto st = hostDatabase().createStatement();
        st->attach(*conn);
        ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT " + fromUtf8(column) + u" FROM T/ALLTYPES"), kDcNamesLong), 0);
        ASSERT_EQ(st->result().setColumnType(1, kind), 0);
        DcCell c;
        const int32_t rc = st->result().cell(1, 1, &c);
        if (ignore) {
          EXPECT_EQ(rc, kDcDataError);
          continue;
        }
        ASSERT_EQ(rc, 0);
        const std::vector<uint8_t> bytes(c.data(), c.data() + c.length);
        if (kind == kDcKindPcText) { EXPECT_EQ(iconvTo("CP1252", bytes), std::string(column) == "D" ? "0.00" : "0.0"); }
        if (kind == kDcKindHost && std::string(column) == "D") { EXPECT_EQ(unpack(bytes, 2), "0.00"); }
        if (kind == kDcKindHost && std::string(column) == "N") { EXPECT_EQ(unzone(bytes, 1), "0.0"); }
        if (kind == kDcKindFloat8) { EXPECT_EQ(littleEndian(bytes), 0); }
      }
    }
  }
}

// A date that a two-digit-year format cannot hold fails its cell alone, in every kind that carries
// date text; the other cells of its row stay readable. Four-digit formats hold every date.
TEST_F(Forms, DatesOutsideTheTwoDigitYearWindowFailTheirCellAlone) {
  run("CREATE TABLE T/DATES (N INTEGER, DT DATE)");
  run("INSERT INTO T/DATES VALUES (1, '0001-01-01'), (2, '1899-12-30'), (3, '1939-12-31'), (4, '1940-01-01'), "
      "(5, '2039-12-31'), (6, '2040-01-01'), (7, '2099-12-31'), (8, '9999-12-31')");
  const bool inWindow[] = {false, false, false, true, true, false, false, false};
  for (uint32_t format = 0; format <= 7; ++format) {
    DcAttributes a;
    a.dateFormat = format;
    a.dateSeparator = 0;
    std::unique_ptr<HostSystem> sys;
    std::unique_ptr<DcConnection> conn;
    connectNew(&sys, &conn, a);
    for (const uint32_t kind : {kDcKindPcText, kDcKindUtf16, kDcKindHost, kDcKindDefault}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " kind " << kind);
      auto st = hostDatabase().createStatement();
      st->attach(*conn);
      ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT N, DT FROM T/DATES ORDER BY N"), kDcNamesLong), 0);
      ASSERT_EQ(st->result().setColumnType(1, kDcKindUtf16), 0);
      ASSERT_EQ(st->result().setColumnType(2, kind), 0);
      ASSERT_EQ(st->result().blockRowCount(), 8u);
      for (uint32_t r = 1; r <= 8; ++r) {
        DcCell c;
        ASSERT_EQ(st->result().cell(r, 1, &c), 0);
        EXPECT_EQ(iconvTo("UTF-16LE", std::vector<uint8_t>(c.data(), c.data() + c.length)), std::to_string(r));
        const bool fits = format > 3 || inWindow[r - 1];
        EXPECT_EQ(st->result().cell(r, 2, &c), fits ? 0 : kDcDataError) << "row " << r;
        if (!fits) { EXPECT_EQ(c.length, 0u); }
      }
    }
  }
}

// PC text cells of character and date columns are written straight from the stored text: they must be
// the UTF-16 cells' text in the PC code page, for every date format.
TEST_F(Forms, PcTextCellsAreTheUtf16TextInThePcPage) {
  // Ties the code page text to a known value first; the comparisons that follow only show that the
  // two kinds agree with each other.
  EXPECT_EQ(iconvTo("CP1252", cell("C", kDcKindPcText)), "ab   ");
  EXPECT_EQ(iconvTo("CP1252", cell("C", kDcKindPcText)), iconvTo("UTF-16LE", cell("C", kDcKindUtf16)));
  // Goes on to format 7, which the cases of the test before do not use. The remainder pairs the
  // formats with separators 0 to 4 and then 0 to 2 again.
  for (uint32_t format = 0; format <= 7; ++format) {
    SCOPED_TRACE(format);
    DcAttributes a;
    a.dateFormat = format;
    a.dateSeparator = format % 5;
    EXPECT_EQ(iconvTo("CP1252", cell("DT", kDcKindPcText, true, &a)),
              iconvTo("UTF-16LE", cell("DT", kDcKindUtf16, true, &a)));
  }
}

// Decimal floats are shown positionally only while that stays short: the extremes of the exponent take
// the exponent form, which keeps within the text length of the column (24 or 43) and reads back exactly.
TEST_F(Forms, DecimalFloatTextKeepsToTheLengthOfItsColumn) {
  run("CREATE TABLE T/DFS (ID INTEGER, DF DECFLOAT(34), DS DECFLOAT(16))");
  struct Case {
    const char* value;
    const char* column;
    const char* text;
  };
  const Case cases[] = {
      {"'9.999999999999999999999999999999999E384'", "DF", "9.999999999999999999999999999999999E+384"},
      {"'-9.999999999999999999999999999999999E384'", "DF", "-9.999999999999999999999999999999999E+384"},
      {"'1E-383'", "DF", "1E-383"},
      {"'-1.5E-300'", "DF", "-1.5E-300"},
      {"'1234567890123456789012345678901234'", "DF", "1234567890123456789012345678901234"},
      {"'0.000001'", "DF", "0.000001"},
      {"'0.0000001'", "DF", "1E-7"},
      {"'12.50'", "DF", "12.50"},
      {"'1E20'", "DF", "100000000000000000000"},
      {"'1E20'", "DS", "1.000000000000000E+20"},
      {"'9.999999999999999E384'", "DS", "9.999999999999999E+384"},
      {"'-0.1'", "DS", "-0.1"},
      {"'0'", "DS", "0"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ++id;
    run("INSERT INTO T/DFS (ID, " + std::string(c.column) + ") VALUES (" + std::to_string(id) + ", " + c.value + ")");
    const std::string where = "T/DFS WHERE ID = " + std::to_string(id);
    EXPECT_EQ(iconvTo("CP1252", cell(c.column, kDcKindPcText, true, nullptr, where)), c.text);
    EXPECT_EQ(iconvTo("UTF-16LE", cell(c.column, kDcKindUtf16, true, nullptr, where)), c.text);
    // The text SQL makes of it is the same display, not the digits the value is kept in.
    const QueryResult q = query("SELECT VARCHAR(" + std::string(c.column) + ") FROM " + where);
    EXPECT_EQ(q.rows, (std::vector<std::vector<std::string>>{{c.text}}));
    // Described as the host describes them: 42 characters for DECFLOAT(34), 23 for DECFLOAT(16) (the
    // length of a VARCHAR counts its two length bytes).
    const uint32_t length = std::string(c.column) == "DS" ? 23 : 42;
    const QueryResult fixed = query("SELECT CHAR(" + std::string(c.column) + ") FROM " + where);
    ASSERT_EQ(q.columns.size(), 1u);
    ASSERT_EQ(fixed.columns.size(), 1u);
    EXPECT_EQ(q.columns[0].sqlType & ~1, kSqlVarchar);
    EXPECT_EQ(q.columns[0].length, length + 2);
    EXPECT_EQ(fixed.columns[0].sqlType & ~1, kSqlChar);
    EXPECT_EQ(fixed.columns[0].length, length);
    ASSERT_EQ(fixed.rows.size(), 1u);
    EXPECT_EQ(fixed.rows[0][0], c.text + std::string(length - std::strlen(c.text), ' '));
  }
}

TEST_F(Forms, ManyBlocksKeepEveryRowAndItsHostForm) {
  run("CREATE TABLE T/MANY (N INTEGER, D DECIMAL(9, 2), C CHAR(3))");
  run("CREATE TABLE T/DIGIT (X INTEGER)");
  run("INSERT INTO T/DIGIT VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
  // Joining the digit table four times gives each number from 0 to 9999 once. D is N / 100, so
  // both the row number and the decimal text can be worked out from the position: 1234 goes with
  // 12.34.
  run("INSERT INTO T/MANY SELECT A.X * 1000 + B.X * 100 + C.X * 10 + D.X, (A.X * 1000 + B.X * 100 + C.X * 10 + D.X) * 0.01, "
      "'abc' FROM T/DIGIT A, T/DIGIT B, T/DIGIT C, T/DIGIT D");
  auto st = hostDatabase().createStatement();
  st->attach(*connection_);
  ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT N, D, C FROM T/MANY ORDER BY N"), kDcNamesLong), 0);
  DcResultSet& rs = st->result();
  // The kinds are set once, before the first block is read, and must hold for the blocks that
  // fetch() loads later.
  for (uint32_t c = 1; c <= 3; ++c) rs.setColumnType(c, kDcKindHost);
  DcCell cell;
  int64_t expected = 0;
  int blocks = 0;
  // A do loop, because the open has already loaded the first block. Row numbers start at 1 again
  // in each block, while expected runs on across them, so a row lost or repeated at a block's edge
  // fails at once.
  do {
    ++blocks;
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r, ++expected) {
      ASSERT_EQ(rs.cell(r, 1, &cell), 0);
      ASSERT_EQ(bigEndian(std::vector<uint8_t>(cell.data(), cell.data() + cell.length)), expected);
      ASSERT_EQ(rs.cell(r, 2, &cell), 0);
      char want[32];
      // Builds the text that unpack() returns, with at least one digit before the point and two
      // after it: 5 gives 0.05.
      std::snprintf(want, sizeof want, "%lld.%02lld", static_cast<long long>(expected / 100), static_cast<long long>(expected % 100));
      ASSERT_EQ(unpack(std::vector<uint8_t>(cell.data(), cell.data() + cell.length), 2), want);
      ASSERT_EQ(rs.cell(r, 3, &cell), 0);
      ASSERT_EQ(iconvTo("IBM037", std::vector<uint8_t>(cell.data(), cell.data() + cell.length)), "abc");
    }
  } while (rs.fetch() == 0);
  // The loop checks only the rows it gets; this total shows that none is missing at the end.
  EXPECT_EQ(expected, 10000);
  // Guards the test itself: with fewer blocks the passage from one to the next would hardly be
  // tried.
  EXPECT_GT(blocks, 2);
}

class Blocks : public Forms {
 protected:
  // A blocked INSERT of the given columns, prepared and bound.
  void prepare(const std::string& columns, int count, const std::string& table = "T/ALLTYPES") {
    st_ = hostDatabase().createStatement();
    st_->attach(*connection_);
    std::string marks = "?";
    for (int i = 1; i < count; ++i) marks += ",?";
    DcSqlText text(fromUtf8("INSERT INTO " + table + " (" + columns + ") ? ROWS VALUES (" + marks + ")"));
    DcPrepareOptions o;
    o.text = &text;
    ASSERT_EQ(st_->prepare(o), 0) << toUtf8(st_->messageRecord().firstLevelText);
    ASSERT_EQ(st_->describe(kDcDescribeParameters), 0);
    ASSERT_EQ(st_->parameterCount(), static_cast<uint32_t>(count));
    block_ = hostDatabase().createParameterBlock();
    ASSERT_EQ(block_->attach(*st_, count), 0);
    ASSERT_EQ(block_->setRowsPerBlock(4), 0);
  }
  std::unique_ptr<DcStatement> st_;
  std::unique_ptr<DcParameterBlock> block_;
};

// The reverse of the reading tests: values arrive in mixed host and PC forms within one row, and a
// plain query must give back the same values as text.
TEST_F(Blocks, ParametersInHostFormsAreStoredExactly) {
  run("DELETE FROM T/ALLTYPES");
  prepare("D, N, S, I, V, C, DT, G, NN", 9);
  const uint32_t kinds[] = {kDcKindHost, kDcKindHost, kDcKindHost, kDcKindDefault, kDcKindHost, kDcKindPcText,
                            kDcKindPcText, kDcKindHost, kDcKindInt64};
  // The array counts from 0, parameters from 1.
  for (uint32_t i = 0; i < 9; ++i) ASSERT_EQ(block_->setParameterType(i + 1, kinds[i]), 0);
  const auto pk = packed("0098765", true);          // -987.65
  // Zone C in the last byte is a plus, so the digits 00425 with scale 1 are 42.5.
  const std::vector<uint8_t> zn{0xF0, 0xF0, 0xF4, 0xF2, 0xC5};  // +42.5
  const std::vector<uint8_t> s{0xFF, 0xFE};         // -2 big-endian
  const std::vector<uint8_t> i{0x39, 0x30, 0, 0};   // 12345 little-endian
  const auto v = iconvFrom("IBM037", "Ünïcode");
  const std::string c = "abc", dt = "2024-01-31";
  const auto g = iconvFrom("UTF-16BE", "日本");
  // Eight bytes for a four-byte INTEGER column: the kind describes the caller's data, not the
  // column.
  const std::vector<uint8_t> nn{5, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(block_->setValue(1, 1, pk.data(), static_cast<uint32_t>(pk.size())), 0);
  EXPECT_EQ(block_->setValue(1, 2, zn.data(), 5), 0);
  EXPECT_EQ(block_->setValue(1, 3, s.data(), 2), 0);
  EXPECT_EQ(block_->setValue(1, 4, i.data(), 4), 0);
  EXPECT_EQ(block_->setValue(1, 5, v.data(), static_cast<uint32_t>(v.size())), 0);
  EXPECT_EQ(block_->setValue(1, 6, c.data(), 3), 0);
  EXPECT_EQ(block_->setValue(1, 7, dt.data(), 10), 0);
  EXPECT_EQ(block_->setValue(1, 8, g.data(), static_cast<uint32_t>(g.size())), 0);
  EXPECT_EQ(block_->setValue(1, 9, nn.data(), 8), 0);
  // Only the first of the block's four rows is filled.
  block_->setRowCount(1);
  ASSERT_EQ(block_->execute(), 0) << toUtf8(st_->messageRecord().firstLevelText);
  const QueryResult q = query("SELECT D, N, S, I, V, C, DT, G, NN FROM T/ALLTYPES");
  ASSERT_EQ(q.rows.size(), 1u);
  // The CHAR(5) and GRAPHIC(3) values come back padded with blanks.
  EXPECT_EQ(q.rows[0], (std::vector<std::string>{"-987.65", "42.5", "-2", "12345", "Ünïcode", "abc  ", "2024-01-31", "日本 ", "5"}));
}

TEST_F(Blocks, PackedParametersAreStoredAsTheirNumber) {
  // Signs, zeros, leading zeros, a fraction only, and the extra digit of an even precision.
  run("CREATE TABLE T/PK (E DECIMAL(6, 2), D DECIMAL(7, 2), Z DECIMAL(3, 3))");
  prepare("E, D, Z", 3, "T/PK");
  for (uint32_t k = 1; k <= 3; ++k) ASSERT_EQ(block_->setParameterType(k, kDcKindHost), 0);
  struct Case {
    uint32_t column;
    std::string nibbles;  // digits, then the sign nibble
    int32_t code;
    std::string stored;
  };
  const Case cases[] = {
      {2, "0000000C", 0, "0.00"},       {2, "0000000D", 0, "0.00"},    {2, "0012345B", 0, "-123.45"},
      {2, "9999999F", 0, "99999.99"},   {2, "0000005A", 0, "0.05"},    {2, "1000000E", 0, "10000.00"},
      {1, "0123456C", 0, "1234.56"},    {1, "1000000C", kDcConversionRange, ""},
      {1, "0000001D", 0, "-0.01"},      {3, "123D", 0, "-0.123"},      {3, "000C", 0, "0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nibbles);
    std::vector<uint8_t> bytes(c.nibbles.size() / 2);
    for (size_t i = 0; i < c.nibbles.size(); ++i) {
      const char n = c.nibbles[i];
      bytes[i / 2] |= static_cast<uint8_t>((n >= 'A' ? n - 'A' + 10 : n - '0') << (i % 2 ? 0 : 4));
    }
    if (c.code != 0) {
      EXPECT_EQ(block_->setValue(1, c.column, bytes.data(), static_cast<uint32_t>(bytes.size())), c.code);
      continue;
    }
    block_->reset();
    for (uint32_t k = 1; k <= 3; ++k)
      if (k != c.column) block_->setNull(1, k);
    ASSERT_EQ(block_->setValue(1, c.column, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    block_->setRowCount(1);
    ASSERT_EQ(block_->execute(), 0) << toUtf8(st_->messageRecord().firstLevelText);
    const char* name = c.column == 1 ? "E" : c.column == 2 ? "D" : "Z";
    const QueryResult q = query(std::string("SELECT ") + name + " FROM T/PK WHERE " + name + " IS NOT NULL");
    ASSERT_EQ(q.rows.size(), 1u);
    EXPECT_EQ(q.rows[0][0], c.stored);
    run("DELETE FROM T/PK");
  }
}

TEST_F(Blocks, ValueCodesTruncationRoundingAndRefusals) {
  prepare("V, D, DT, NN, I", 5);
  for (uint32_t k = 1; k <= 5; ++k) block_->setParameterType(k, kDcKindPcText);
  struct Case {
    uint32_t column;
    std::string value;
    int32_t code;
  };
  const Case cases[] = {
      {1, "exactly10!", 0},
      {1, "eleven char", kDcTruncated},
      {1, "ten       ", 0},      // trailing blanks past the length are not a truncation
      {1, "ten" + std::string(12, ' '), 0},
      {1, "ten" + std::string(12, ' ') + "x", kDcTruncated},
      {2, "12.345", kDcRounded},
      {2, "99999.99", 0},
      {2, "123456.7", kDcConversionRange},
      {2, "1,5x", kDcDataError},
      {3, "2024-13-01", kDcDataError},
      {3, "12/31/2023", 0},
      {5, "2147483648", kDcConversionRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(block_->setValue(1, c.column, c.value.data(), static_cast<uint32_t>(c.value.size())), c.code);
  }
  // A packed value with a bad digit nibble or sign is refused, and so is null for a NOT NULL column.
  block_->setParameterType(2, kDcKindHost);
  const std::vector<uint8_t> badDigit{0x12, 0xA4, 0x5C}, badSign{0x12, 0x34, 0x56};
  EXPECT_EQ(block_->setValue(2, 2, badDigit.data(), 3), kDcDataError);
  EXPECT_EQ(block_->setValue(3, 2, badSign.data(), 3), kDcDataError);
  EXPECT_EQ(block_->setNull(1, 4, 1), kDcValueError);
  EXPECT_EQ(block_->setNull(1, 5, 1), 0);
}

// A double into a decimal float keeps the digits the double has, no more and no fewer.
TEST_F(Blocks, DoublesIntoDecimalFloatsKeepTheirShortestDigits) {
  run("CREATE TABLE T/DFP (ID INTEGER, DF DECFLOAT(34))");
  prepare("ID, DF", 2, "T/DFP");
  ASSERT_EQ(block_->setParameterType(1, kDcKindInt64), 0);
  ASSERT_EQ(block_->setParameterType(2, kDcKindFloat8), 0);
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"}, {0.1, "0.1"}, {0.0, "0"}, {-2.5e-40, "-2.5E-40"}, {1.2345678901234568e33, "1234567890123456800000000000000000"}};
  int64_t id = 0;
  for (const auto& [value, stored] : cases) {
    SCOPED_TRACE(stored);
    block_->reset();
    ++id;
    uint8_t b[8];
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
    uint8_t n[8];
    for (int i = 0; i < 8; ++i) n[i] = static_cast<uint8_t>(static_cast<uint64_t>(id) >> (8 * i));
    ASSERT_EQ(block_->setValue(1, 1, n, 8), 0);
    ASSERT_EQ(block_->setValue(1, 2, b, 8), 0);
    block_->setRowCount(1);
    ASSERT_EQ(block_->execute(), 0) << toUtf8(st_->messageRecord().firstLevelText);
    const QueryResult q = query("SELECT DF FROM T/DFP WHERE ID = " + std::to_string(id));
    ASSERT_EQ(q.rows.size(), 1u);
    EXPECT_EQ(q.rows[0][0], stored);
  }
}

// The block remembers a refused value. The codes of setValue() are not looked at here, yet
// execute() must fail, and the good first row must not be stored either.
TEST_F(Blocks, ARefusedValueFailsTheBlockAndLeavesTheTableAsItWas) {
  run("DELETE FROM T/ALLTYPES");
  prepare("I, NN", 2);
  block_->setParameterType(1, kDcKindPcText);
  block_->setParameterType(2, kDcKindPcText);
  const std::string good = "1", bad = "x";
  block_->setValue(1, 1, good.data(), 1);
  block_->setValue(1, 2, good.data(), 1);
  block_->setValue(2, 1, bad.data(), 1);  // refused
  block_->setValue(2, 2, good.data(), 1);
  block_->setRowCount(2);
  EXPECT_NE(block_->execute(), 0);
  // The message names the row, counted from 1, so that a caller can find the value at fault.
  EXPECT_NE(toUtf8(st_->messageRecord().firstLevelText).find("Row 2"), std::string::npos);
  EXPECT_EQ(query("SELECT COUNT(*) FROM T/ALLTYPES").rows[0][0], "0");
  // Defaults and nulls of a good block.
  block_->reset();
  block_->setValue(1, 1, good.data(), 1);
  block_->setDefault(1, 2);
  block_->setNull(2, 1);
  block_->setValue(2, 2, good.data(), 1);
  block_->setRowCount(2);
  ASSERT_EQ(block_->execute(), 0) << toUtf8(st_->messageRecord().firstLevelText);
  // Row 1 took the column default of 7 and row 2 has a null in I. Sorting by NN downwards puts the
  // row with the default first.
  EXPECT_EQ(query("SELECT I, NN FROM T/ALLTYPES ORDER BY NN DESC").rows,
            (std::vector<std::vector<std::string>>{{"1", "7"}, {"<null>", "1"}}));
}

TEST_F(Blocks, TheDatalinkSingleRowFormDescribesTheDatalink) {
  st_ = hostDatabase().createStatement();
  st_->attach(*connection_);
  DcSqlText text(u"INSERT INTO T/ALLTYPES (I, DL, NN) VALUES( ?,DLVALUE(CAST(? AS VARCHAR(50))),?)");
  DcPrepareOptions o;
  o.text = &text;
  ASSERT_EQ(st_->prepare(o), 0) << toUtf8(st_->messageRecord().firstLevelText);
  ASSERT_EQ(st_->parameterCount(), 3u);
  DcColumnDescriptor d;
  // The second marker stands inside DLVALUE and a cast to VARCHAR(50), but must be described as
  // the DATALINK column it feeds.
  ASSERT_TRUE(st_->parameter(2, &d));
  // The lowest bit of an SQL type tells whether nulls are allowed; masking it leaves the type
  // itself.
  EXPECT_EQ(d.sqlType & ~1, kSqlDatalink);
  EXPECT_EQ(d.length, 52u);
  // The length of a row is the sum of its parameters: INTEGER I, the DATALINK's 52 bytes and
  // INTEGER NN.
  EXPECT_EQ(st_->parameterRowLength(), 4u + 52u + 4u);
}

// Two-digit years read through the same window; a four-digit year is taken as written.
TEST_F(Blocks, TwoDigitYearsAreReadThroughTheWindow) {
  run("DELETE FROM T/ALLTYPES");
  DcAttributes a;
  a.dateFormat = 1;  // MDY
  a.dateSeparator = 0;
  std::unique_ptr<HostSystem> sys;
  std::unique_ptr<DcConnection> conn;
  connectNew(&sys, &conn, a);
  connection_ = std::move(conn);
  prepare("DT, NN", 2);
  ASSERT_EQ(block_->setRowsPerBlock(8), 0);
  block_->setParameterType(1, kDcKindPcText);
  block_->setParameterType(2, kDcKindPcText);
  const char* const values[] = {"01/01/40", "12/31/99", "01/01/00", "12/31/39", "12/30/1899", "12/31/2099"};
  uint32_t row = 0;
  for (const char* v : values) {
    ++row;
    const std::string n = std::to_string(row);
    ASSERT_EQ(block_->setValue(row, 1, v, static_cast<uint32_t>(std::strlen(v))), 0) << v;
    ASSERT_EQ(block_->setValue(row, 2, n.data(), static_cast<uint32_t>(n.size())), 0);
  }
  block_->setRowCount(row);
  ASSERT_EQ(block_->execute(), 0) << toUtf8(st_->messageRecord().firstLevelText);
  EXPECT_EQ(query("SELECT CHAR(DT, ISO) FROM T/ALLTYPES ORDER BY NN").rows,
            (std::vector<std::vector<std::string>>{{"1940-01-01"}, {"1999-12-31"}, {"2000-01-01"}, {"2039-12-31"},
                                                   {"1899-12-30"}, {"2099-12-31"}}));
}

}  // namespace
}  // namespace hcy::test
