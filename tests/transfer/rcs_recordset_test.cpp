// The receive record set: nulls and control characters on the display and the printer, empty results,
// queries that run on the host, refused columns, cells that cannot be read.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

#include "foundation/fcv_converter.hpp"
#include "foundation/globals.hpp"
#include "tests/support/forwarding_host.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Keeps the order of rows and fields but drops the descriptors, so a null and an empty text look
// the same in the result. A test that has to tell them apart reads nullIndicator from d.rows.
Rows valuesOf(const Download& d) {
  Rows out;
  for (const auto& row : d.rows) {
    out.emplace_back();
    for (const auto& f : row) out.back().push_back(f.value);
  }
  return out;
}

class RecordSet : public RecordSetTest {
 protected:
  // Both values are set after the base's set-up so that they stand over what it leaves in the
  // request. With type 3, numbers come as text with a blank in the place of the sign and no
  // padding, as " 1", and a null comes as an empty value.
  void SetUp() override {
    RecordSetTest::SetUp();
    request_.OutputDevice = kRcsPcFile;
    request_.PCFileType = 3;
  }
};

struct QueryCase {
  const char* what;
  const char16_t* hostFile;
  const char16_t* select;
  const char16_t* where;
  const char16_t* join;
  const char16_t* groupBy;
  const char16_t* having;
  const char16_t* orderBy;
  // Goes to MissingFields. The left join case sets it to 1 and so keeps employee 4, who has no
  // department partner; the plain joins leave it 0.
  uint8_t missingFields;
  Rows rows;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its text. Without
// it the parameter would be printed as raw bytes, pointers included.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.what; }

class Queries : public RecordSet, public testing::WithParamInterface<QueryCase> {};

// Joins, grouping and ordering by expressions run on the host and give their rows.
TEST_P(Queries, RunOnTheHost) {
  const QueryCase& c = GetParam();
  request_.sql.HostFile = c.hostFile;
  request_.sql.Select = c.select;
  request_.sql.Where = c.where;
  request_.sql.JoinBy = c.join;
  request_.sql.GroupBy = c.groupBy;
  request_.sql.Having = c.having;
  request_.sql.OrderBy = c.orderBy;
  request_.sql.MissingFields = c.missingFields;
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  const Download d = download(reporter);
  // A read that fails midway leaves the loop in download just as the end of the data does, so
  // readToEnd is checked before the rows are compared. The console text shows which message the
  // run gave.
  ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
  EXPECT_EQ(valuesOf(d), c.rows);
}

// Some clauses differ in spelling on purpose: SUM( SAL ) against SUM(SAL), and SUBSTR(NAME,2,2)
// against SUBSTR(NAME, 2, 2), so the blanks must not matter when an ordering expression is used
// with the select list. In the last case the arguments of SUBSTR are parted by blanks instead of
// commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, Queries,
    testing::Values(
        QueryCase{"join by qualifiers", u"LIB/EMP, LIB/DEPT", u"T1.NAME, T2.DNAME", u"", u"T1.DEPT = T2.DEPT", u"",
                  u"", u"T1.EMPNO", 0, Rows{{"ADAMS", "SALES"}, {"BAKER", "ADMIN"}, {"ALLEN", "SALES"}}},
        QueryCase{"join with a where clause", u"LIB/EMP, LIB/DEPT", u"T1.NAME", u"T1.SAL < 1000",
                  u"T1.DEPT = T2.DEPT", u"", u"", u"T1.NAME", 0, Rows{{"ALLEN"}, {"BAKER"}}},
        QueryCase{"left join keeps rows without a partner", u"LIB/EMP, LIB/DEPT", u"T1.EMPNO, T2.DNAME", u"",
                  u"T1.DEPT = T2.DEPT", u"", u"", u"T1.EMPNO", 1,
                  Rows{{" 1", "SALES"}, {" 2", "ADMIN"}, {" 3", "SALES"}, {" 4", ""}}},
        QueryCase{"group by with having, ordered by the sum", u"LIB/EMP", u"DEPT, SUM(SAL)", u"", u"", u"DEPT",
                  u"COUNT(*) < 3", u"SUM( SAL ) DESC", 0, Rows{{" 10", " 1300.51"}, {" 20", " 99.99"}, {" 30", " 50.00"}}},
        QueryCase{"order by an expression of the select list", u"LIB/EMP", u"NAME, SUBSTR(NAME, 2, 2)", u"EMPNO < 4",
                  u"", u"", u"", u"SUBSTR(NAME,2,2), NAME", 0, Rows{{"BAKER", "AK"}, {"ADAMS", "DA"}, {"ALLEN", "LL"}}},
        QueryCase{"older function syntax", u"LIB/EMP", u"NAME", u"SUBSTR(NAME 1 1) = 'A'", u"", u"", u"",
                  u"NAME DESC", 0, Rows{{"ALLEN"}, {"ADAMS"}}}));

// The order of the three blocks counts: CrtOpt stays 3 in request_ once the last block has set it,
// so the block that expects the failure has to run before.
TEST_F(RecordSet, AnEmptyResultOpensWithNoRowsOutsideApiModeAndFailsInIt) {
  request_.sql.Where = u"EMPNO > 100";
  {
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    const Download d = download(reporter);
    EXPECT_TRUE(d.opened);
    EXPECT_EQ(d.noRows, 1);
    EXPECT_TRUE(d.readToEnd);
    EXPECT_TRUE(d.rows.empty());
    // The four columns are described although no row follows.
    EXPECT_EQ(d.pcTable.size(), 4u);
  }
  {
    newHolder(0, 1);
    auto api = apiReporter();
    const Download d = download(*api);
    // It is the open that fails here, not the first read, and it leaves a message behind.
    EXPECT_FALSE(d.opened);
    EXPECT_FALSE(reported().empty());
  }
  {
    // With CrtOpt 3 an empty result is no error in API mode either.
    newHolder(0, 1);
    auto api = apiReporter();
    request_.CrtOpt = 3;
    const Download d = download(*api);
    EXPECT_TRUE(d.opened);
    EXPECT_EQ(d.noRows, 1);
    EXPECT_TRUE(d.readToEnd);
    EXPECT_TRUE(reported().empty());
  }
}

// The widths checked below come from the columns: DECIMAL(5, 2) takes five digits, a point and a
// sign, which makes 7; INTEGER takes ten digits and a sign, which makes 11.
TEST_F(RecordSet, NullsOnTheDisplayAndThePrinterAreDashes) {
  run("CREATE TABLE LIB/N (T VARCHAR(5), P DECIMAL(5, 2), I INTEGER)");
  run("INSERT INTO LIB/N VALUES (NULL, NULL, NULL)");
  request_.sql.HostFile = u"LIB/N";
  for (uint32_t device : {kRcsDisplay, kRcsPrinter}) {
    request_.OutputDevice = device;
    request_.PCFileType = 21;
    newHolder();
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    const Download d = download(reporter);
    ASSERT_EQ(d.rows.size(), 1u);
    // UTF-16 text of length 10 (five units): "-" and four blanks; number text (7 and 11 characters):
    // blanks and "-" last.
    EXPECT_EQ(d.rows[0][0].value, "-    ");
    EXPECT_EQ(d.rows[0][1].value, "      -");
    EXPECT_EQ(d.rows[0][2].value, "          -");
    for (const auto& f : d.rows[0]) {
      EXPECT_EQ(f.pc.nullIndicator, 1u);
      // A null shown on a device fills the whole width of its field, whereas in a file of type 3
      // its value is empty. The render helper cuts by valueLength, so the padded strings above
      // depend on this too.
      EXPECT_EQ(f.pc.valueLength, f.pc.length);
    }
  }
}

TEST_F(RecordSet, ControlCharactersBecomeBlanksOnlyWhereTheyAreShown) {
  run("CREATE TABLE LIB/TXT (T VARCHAR(10))");
  run("INSERT INTO LIB/TXT VALUES ('a' CONCAT X'09' CONCAT 'b' CONCAT X'0A' CONCAT 'c')");
  request_.sql.HostFile = u"LIB/TXT";
  request_.PCFileType = 21;
  struct Case {
    uint32_t device;
    uint32_t transferKind;
    std::string value;
  };
  // The printer turns both the tab and the line feed into blanks, the display with transfer kind 7
  // keeps the tab and blanks the line feed, and the PC file keeps both.
  for (const Case& c : {Case{kRcsPrinter, 0, "a b c"}, Case{kRcsDisplay, 7, "a\tb c"}, Case{kRcsPcFile, 0, "a\tb\nc"}}) {
    request_.OutputDevice = c.device;
    request_.transferKind = c.transferKind;
    newHolder();
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    const Download d = download(reporter);
    ASSERT_EQ(d.rows.size(), 1u);
    // Shown text can be padded to the width of its column, so just the five characters that were
    // inserted are compared.
    EXPECT_EQ(d.rows[0][0].value.substr(0, 5), c.value) << c.device << "/" << c.transferKind;
  }
}

TEST_F(RecordSet, TheValueBufferHoldsTheWidestFieldAndNeverLessThan512Bytes) {
  run("CREATE TABLE LIB/W (A CHAR(10), B VARCHAR(1000))");
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  for (const char16_t* file : {u"LIB/EMP", u"LIB/W"}) {
    request_.sql.HostFile = file;
    request_.PCFileType = 21;
    newHolder();
    // The record set is handed to luTfRcsClose when the round is done and is not deleted here.
    auto* rs = new LuTfRecordSet{};
    uint8_t noRows = 0;
    ASSERT_TRUE(luTfRcsOpen(&reporter, rs, request_, info_.get(), 1, &noRows, request_.properties));
    // The u16string_view makes this a comparison of characters; two plain pointers would compare
    // addresses. For LIB/W the widest field is B: 1000 characters of two bytes and one byte more
    // give 2001. The fields of LIB/EMP need less than the floor of 512.
    EXPECT_EQ(rs->ValueBufferSize(), file == std::u16string_view(u"LIB/EMP") ? 512u : 2001u);
    EXPECT_EQ(rs->converter->fieldLength, rs->ValueBufferSize());
    luTfRcsClose(rs);
  }
}

TEST_F(RecordSet, AColumnOfAnUnsupportedTypeEndsTheDescription) {
  run("CREATE TABLE LIB/LOB (K INTEGER, B BLOB(100))");
  run("INSERT INTO LIB/LOB VALUES (1, X'00')");
  request_.sql.HostFile = u"LIB/LOB";
  newHolder(0, 1);
  auto api = apiReporter();
  const Download d = download(*api);
  EXPECT_FALSE(d.opened);
  EXPECT_EQ(api->LastCode(), kLuTfRcInvalidData);
  std::string text = toUtf8(luTfLoadResourceString(5));
  text.replace(text.find("%1"), 2, "1");
  text.replace(text.find("%2"), 2, "2");
  // The whole list is compared, so a second message about the same column would fail the test as
  // well.
  EXPECT_EQ(reported(), std::vector<std::string>{text});
  // The statement is closed: the holder opens the next query.
  request_.sql.HostFile = u"LIB/EMP";
  // No new holder is made in between: this open goes through the one whose open has just failed.
  EXPECT_TRUE(download(*api).opened);
}

TEST_F(RecordSet, RefusesUtf16TextInTheAnsiAndOemCodePages) {
  struct Case {
    uint32_t pcFileType, option;
    bool refused;
  };
  // Type 21 is refused with options 0 and 1 and accepted with 4 and 5. Types 1 and 16 pass with
  // the very options that type 21 may not have.
  for (const Case& c : {Case{21, 0, true}, Case{21, 1, true}, Case{21, 4, false}, Case{21, 5, false},
                        Case{1, 0, false}, Case{16, 1, false}}) {
    EXPECT_EQ(luTfCheckUnicodeCodePage(c.pcFileType, c.option), c.refused) << c.pcFileType << "/" << c.option;
  }
}

// A cell the host cannot deliver: its value is the empty value of its field, never the one before it.
class BadCells : public RecordSet {
 protected:
  void SetUp() override {
    RecordSet::SetUp();
    run("CREATE TABLE LIB/BAD (K INTEGER, D DECIMAL(7, 2))");
    run("INSERT INTO LIB/BAD VALUES (1, 11.11), (2, 22.22), (3, 33.33)");
    // The stored value of row 2 is damaged behind the host's back.
    sqlite3* db = nullptr;
    // A second connection to the host's own database file. A failed ASSERT in SetUp keeps the test
    // body from running, so no test goes on with an undamaged table.
    ASSERT_EQ(sqlite3_open((hostFolder_.path() + "/TESTSYS.hcydb").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Picks the table with the highest number after the M, which is the one just created for
    // LIB/BAD. The number is compared as an integer because as text M9 would sort after M10.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'M[0-9]*' "
                                     "ORDER BY CAST(substr(name, 2) AS INTEGER) DESC LIMIT 1", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Copied into a string before the statement is finalized, since SQLite frees the column text
    // with it.
    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    // SQLite stores a text that it can't turn into a number as it is, even in a numeric column, so
    // the update succeeds and the error shows first when the row is read.
    const std::string damage = "UPDATE \"" + table + "\" SET \"D\" = 'not a number' WHERE \"K\" = 2";
    ASSERT_EQ(sqlite3_exec(db, damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    request_.sql.HostFile = u"LIB/BAD";
    request_.sql.OrderBy = u"K";
    // Decimal data errors reported, not repaired to zero as the default options ask of the host.
    options_.IgnoreDecErr = 0;
    // The changed option is passed with the connect below, so the session opened earlier is closed
    // first, and a holder is made anew on the new connection.
    session_.Close();
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    ASSERT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, reporter)) << ui_.console;
    newHolder();
  }
};

// Row 3 must still arrive intact after the bad cell. Type 1 has fixed widths, so DECIMAL(7, 2)
// takes 9 characters and the empty value is a padded zero without a null mark; type 3 gives an
// empty value marked as null.
TEST_F(BadCells, AreWarnedAboutOnceAndDeliveredEmpty) {
  for (uint32_t pc : {3u, 1u}) {
    request_.PCFileType = pc;
    newHolder(0, 0, 1);
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    const Download d = download(reporter);
    ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[0][1].value, pc == 3 ? " 11.11" : "    11.11");
    EXPECT_EQ(d.rows[1][1].value, pc == 3 ? "" : "     0.00");
    EXPECT_EQ(d.rows[1][1].pc.nullIndicator, pc == 3 ? 1u : 0u);
    EXPECT_EQ(d.rows[2][1].value, pc == 3 ? " 33.33" : "    33.33");
    // Stays 1 in the second round too, because the count belongs to the holder made for that
    // round.
    EXPECT_EQ(info_->errorCount, 1u);
    EXPECT_EQ(info_->dataErrorSeen, 1);
  }
  // One message for each transfer: row 2, column 2.
  std::string text = toUtf8(luTfLoadResourceString(78));
  text.replace(text.find("%1"), 2, "2");
  text.replace(text.find("%2"), 2, "2");
  size_t count = 0;
  // The console is not cleared between the two rounds, so one message from each adds up to 2.
  for (size_t at = ui_.console.find(text); at != std::string::npos; at = ui_.console.find(text, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << ui_.console;
}

// The request's default asks the host to ignore decimal data errors: the damaged value reads as zero.
TEST_F(BadCells, ReadAsZeroWhenTheRequestIgnoresDecimalDataErrors) {
  options_.IgnoreDecErr = 1;
  session_.Close();
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, reporter)) << ui_.console;
  newHolder(0, 0, 1);
  request_.PCFileType = 3;
  const Download d = download(reporter);
  ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
  ASSERT_EQ(d.rows.size(), 3u);
  // A real zero with its sign blank, not the empty value that an unreadable cell has in this file
  // type. Nothing is counted or reported for it.
  EXPECT_EQ(d.rows[1][1].value, " 0.00");
  EXPECT_EQ(info_->errorCount, 0u);
  EXPECT_TRUE(ui_.console.empty()) << ui_.console;
}

TEST_F(BadCells, StopAnApiTransferUnlessWarningsAreAccepted) {
  {
    newHolder(0, 1);
    auto api = apiReporter();
    const Download d = download(*api);
    EXPECT_TRUE(d.opened);
    EXPECT_FALSE(d.readToEnd);
    // Row 1 is complete, and row 2 counts because its K was delivered and started the row before
    // its D stopped the read. The second row therefore holds a single field.
    EXPECT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(api->LastCode(), static_cast<uint32_t>(kDcDataError));
  }
  {
    newHolder(0x10, 1);
    auto api = apiReporter();
    // The value 0x10 is given twice, to the holder and to the read; with it the transfer passes
    // the bad cell and reaches row 3.
    const Download d = download(*api, 0x10);
    EXPECT_TRUE(d.readToEnd);
    EXPECT_EQ(d.rows.size(), 3u);
  }
}

}  // namespace
}  // namespace hcy::test

namespace hcy::test {
namespace {

// Inherits the constructors so that StatementsOf can build it like the class it derives from, and
// changes nothing but the result of closing the cursor.
class FailingClose : public ForwardingStatement {
 public:
  using ForwardingStatement::ForwardingStatement;
  int32_t closeCursor() override { return kDcNotOpen; }
};

TEST_F(RecordSet, ClosingTheCursorOfAnUnfinishedReadKeepsTheSessionUnlessItFails) {
  for (bool fails : {false, true}) {
    StatementsOf<FailingClose> failing;
    // Holds the replaced host service in the failing round alone. It is declared after failing and
    // so destroyed before it, and it is filled before newHolder so that the holder's statement
    // comes from the replacement.
    std::optional<ScopedService<HostDatabase>> scope;
    if (fails) scope.emplace(failing);
    newHolder();
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    auto* rs = new LuTfRecordSet{};
    uint8_t noRows = 0;
    ASSERT_TRUE(luTfRcsOpen(&reporter, rs, request_, info_.get(), 1, &noRows, request_.properties));
    std::vector<uint8_t> value(rs->ValueBufferSize());
    LuTfFieldDesc desc;
    uint8_t endOfData = 0;
    // Reads one field and stops, which leaves the cursor open with data still to come.
    ASSERT_TRUE(luTfRcsGetFieldData(&reporter, rs, value.data(), value.size(), &desc, &endOfData, info_.get(), 0, 0,
                                    nullptr, 0, 0, nullptr, 1));
    luTfRcsCloseCursor(&reporter, info_.get(), request_);
    EXPECT_EQ(session_.State(), fails ? LuTfHostSession::kFailed : LuTfHostSession::kConnected);
    luTfRcsClose(rs);
    // Both rounds share session_, so the failed state is taken back before anything else uses it.
    session_.SetState(LuTfHostSession::kConnected);
  }
}

// The spreadsheet transfer: text as UTF-16, every number as a double.
TEST_F(RecordSet, TheSpreadsheetTransferTakesTextAsUtf16AndNumbersAsDoubles) {
  run("CREATE TABLE LIB/SHEET (T CHAR(4), I INTEGER, D DECIMAL(5, 2), DT DATE)");
  run("INSERT INTO LIB/SHEET VALUES ('ab', -3, 12.25, '2024-01-02')");
  request_.sql.HostFile = u"LIB/SHEET";
  request_.transferKind = 7;
  request_.PCFileType = 16;
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  const Download d = download(reporter);
  ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
  ASSERT_EQ(d.rows.size(), 1u);
  // The doubles appear as their bytes in memory, lowest first: -3 is C008000000000000 and 12.25 is
  // 4028800000000000, each read backwards by byte pairs. The text loses the blanks that pad
  // CHAR(4), and the date comes as text with the month first.
  const std::vector<std::string> values = {"ab", "0x00000000000008C0", "0x0000000000802840", "01/02/24"};
  EXPECT_EQ(valuesOf(d)[0], values);
}

}  // namespace
}  // namespace hcy::test

namespace hcy::test {
namespace {

// Rows of several blocks: every row arrives once and in order, also when the last block is full.
TEST_F(RecordSet, RowsOfSeveralBlocksArriveInOrder) {
  run("CREATE TABLE LIB/WIDE (K INTEGER, T CHAR(3000))");
  run("INSERT INTO LIB/WIDE VALUES (1, 'one')");
  // Each pass copies the rows there are with K raised by their count: 1, 2, 4 and so on up to 64.
  // The last pass adds just 65 to 84, as the WHERE clause cuts off the rest.
  for (int have = 1; have < 84; have *= 2) {
    const std::string n = std::to_string(have);
    run("INSERT INTO LIB/WIDE SELECT K + " + n + ", T FROM LIB/WIDE WHERE K + " + n + " <= 84");
  }
  request_.sql.HostFile = u"LIB/WIDE";
  // The host sends blocks of 21 rows of this record: 84 rows fill four of them.
  request_.sql.Select = u"K, T";
  request_.sql.OrderBy = u"K";
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  const Download d = download(reporter);
  ASSERT_TRUE(d.opened && d.readToEnd) << ui_.console;
  ASSERT_EQ(d.rows.size(), 84u);
  for (size_t i = 0; i < d.rows.size(); ++i) {
    EXPECT_EQ(d.rows[i][0].value, " " + std::to_string(i + 1));
    EXPECT_EQ(d.rows[i][1].value, "one");
  }
  // With four full blocks no short block marks the end, so the end is found by a further fetch
  // that brings no rows.
  EXPECT_EQ(info_->Statement().result().blockRowCount(), 0u);
}

}  // namespace
}  // namespace hcy::test
