// Row blocks of an upload against the embedded host: rows per block, when blocks execute, the pending
// member override, values of every host type read back from the host, null and default markers,
// truncated and refused values, and a block that fails in its middle.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostdb/rqs_insert.hpp"
#include "platform/ui.hpp"
#include "tests/hostdb/rqs_engine_fixture.hpp"

namespace hcy::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The string's characters without a terminating zero; the size of the result becomes the value's
// length in putRow().
Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
// Copies the value's bytes in memory order, so on a little-endian machine little<int32_t>(1) is 01
// 00 00 00. T must be trivially copyable for the memcpy.
template <class T>
Bytes little(T value) {
  Bytes b(sizeof(T));
  std::memcpy(b.data(), &value, sizeof(T));
  return b;
}
// The bytes of little() in reverse, which gives the host's byte order: big<int16_t>(300), with 300
// = 0x012C, is 01 2C.
template <class T>
Bytes big(T value) {
  Bytes b = little(value);
  return Bytes(b.rbegin(), b.rend());
}

// A value handed to luTfRqsPutField: its bytes and the three fields the caller's description gives.
struct Value {
  // Empty for nullValue() and defaultValue(), so that putRow() hands over length 0 and only the
  // marker can tell what is to be stored.
  Bytes bytes;
  uint32_t nullIndicator = 0;
  uint32_t releaseFlag = 0;
};
// Carries the null indicator alone. The result is null only where markers count and the column is
// nullable, as NullAndDefaultMarkers shows.
Value nullValue() {
  return {{}, 1, 0};
}
Value defaultValue() {
  return {{}, 0, 1};
}

// Drives an upload in the order a caller would: prepare() builds the record and its INSERT,
// start() sizes the block, putRow() fills it field by field, finish() executes what is left. All
// steps share record_ and the holder info_, so a test that wants another holder calls newHolder()
// before prepare(). Results are read back with rows() and count() on the administrator's
// connection, not on the uploading one, so they show what the host has really stored.
class RqsBlockTest : public RqsEngineTest {
 protected:
  void SetUp() override {
    RqsEngineTest::SetUp();
    send_.SetDefaults();
    send_.sourceFileSwitch = 2;
  }

  // Prepares the INSERT into LIB/<table> with the named columns; the PC side is left unchecked.
  void prepare(const std::string& table, const std::vector<std::u16string>& names, uint16_t pcType = 1) {
    // Frees the record of an earlier prepare(), so one test can prepare several uploads in turn.
    // pcType decides the form in which values must be given: the tests pass little-endian numbers
    // and ASCII with 1, big-endian numbers and EBCDIC with 6 and 20.
    record_.reset(luTfRqsInit(nullptr, kSystem, pcType, 0));
    send_.HostFile = u"LIB/" + fromUtf8(table);
    // One blank description per name, so the PC table and the name list have the same length.
    VectorPcFieldTable pc(23, std::vector<LuTfFieldDesc>(names.size(), LuTfFieldDesc{}));
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    uint32_t count = 0;
    // A failing ASSERT leaves only this helper, not the calling test; the test would then go on
    // with a record that has no usable statement.
    ASSERT_TRUE(luTfRqsReplace(&reporter, record_.get(), &send_, &names, &pc, &count, info_.get(), pcType,
                               &properties_))
        << ui_.console;
  }
  // Called twice in an upload: with keepBlock unset it makes the block ready for rows, and from
  // finish(), with keepBlock set, it executes the rows still held.
  bool start(LuTfMessageReporter& reporter) {
    return luTfRqsSend(&reporter, record_.get(), info_.get(), 1, 1);
  }
  // Counts the row before its first field, so the first row of a block is row 1; the engine sets
  // the counter back to 0 once a full block has executed. Stops at the first field that is
  // refused, so the later fields of that row are not handed over.
  bool putRow(LuTfMessageReporter& reporter, const std::vector<Value>& values) {
    ++record_->blockState->rows;
    for (const Value& v : values) {
      // A new zeroed description for each field, so no marker of the field before carries over.
      LuTfFieldDesc f{};
      f.valueLength = v.bytes.size();
      f.nullIndicator = v.nullIndicator;
      f.releaseFlag = v.releaseFlag;
      if (!luTfRqsPutField(&reporter, record_.get(), v.bytes.data(), &f, info_.get(), 1, 1)) return false;
    }
    return true;
  }
  // Sends the partly filled block. keepBlock stays 1 afterwards, so a test that goes on with the
  // same record has to clear it first.
  bool finish(LuTfMessageReporter& reporter) {
    record_->keepBlock = 1;
    return start(reporter);
  }
  // A new holder with the warning options and a reporter of the mode (with the owner window outside API
  // mode) whose boxes are answered in turn.
  std::unique_ptr<LuTfMessageReporter> caseReporter(uint32_t mode, uint32_t showWarnings,
                                                    const std::vector<int32_t>& answers,
                                                    LuTfWindowHandle window) {
    // The new holder replaces info_, so the case's prepare() has to come after this call. Its API
    // flag must agree with the reporter's mode, hence both derive from the same argument.
    newHolder(showWarnings, mode == kLuTfModeApi);
    ui_.clearShownMessageBoxes();
    ui_.scriptMessageBoxAnswers(answers);
    // A new handle for each case keeps the messages of one case out of the next: "API: accepted"
    // expects none although the case before it reported an error.
    handle_ = newHandle();
    return std::make_unique<LuTfMessageReporter>(mode, mode == kLuTfModeApi ? kNoWindow : window, handle_);
  }
  // The count as text, to be compared with strings such as "270". The table must exist, because
  // rows() gives an empty list when the query fails.
  std::string count(const std::string& table) { return rows("SELECT COUNT(*) FROM LIB/" + table)[0][0]; }
  // Names the columns C0, C1 and so on and appends the same names to the list for prepare(). The
  // list has to come in empty, or the INSERT would name columns the table lacks.
  void createColumns(const std::string& table, const std::vector<std::string>& types,
                     std::vector<std::u16string>* names) {
    std::string sql = "CREATE TABLE LIB/" + table + " (";
    for (size_t i = 0; i < types.size(); ++i) {
      const std::string n = "C" + std::to_string(i);
      sql += (i ? ", " : "") + n + " " + types[i];
      names->push_back(fromUtf8(n));
    }
    run(sql + ")");
  }

  LuTfSendRequest send_;
  // Each prepare() frees the record before it. The last one is freed by the fixture's destructor,
  // which runs after TearDown() has already ended the holder and closed the session.
  std::unique_ptr<LuTfRqsRecord, void (*)(LuTfRqsRecord*)> record_{nullptr, luTfRqsFree};
  // For steps that are expected to succeed: it has no owner window and no handle, and a message it
  // does get can be read in ui_.console.
  LuTfMessageReporter quiet_{kLuTfModeInteractive, kNoWindow, 0};
};

// The expected figures fit 32500 / (row length + 2 bytes per column), rounded down and at least 1.
// Ten CHAR(10) columns take 100 + 20 = 120 bytes, and 32500 / 120 gives 270; one INTEGER takes 4 +
// 2 = 6 bytes, which gives 5416. A DATALINK column forces single rows whatever the length.
TEST_F(RqsBlockTest, RowsPerBlock) {
  struct Case {
    const char* name;
    std::vector<std::string> types;
    uint32_t rowsPerBlock;
  } cases[] = {
      {"row length 100, 10 columns", std::vector<std::string>(10, "CHAR(10)"), 270},
      {"one integer", {"INTEGER"}, 32500 / 6},
      {"row length 32000, 300 columns",
       [] {
         // 299 * 107 + 7 = 32000 bytes of data. With 2 bytes for each of the 300 columns that is
         // 32600, more than 32500, so the quotient is 0 and the block still has to hold one row.
         std::vector<std::string> t(299, "CHAR(107)");
         t.push_back("CHAR(7)");
         return t;
       }(),
       1},
      {"a DATALINK column", {"INTEGER", "DATALINK(200)"}, 1},
  };
  // Numbers the tables R0, R1 and so on, since the tables of earlier cases are not dropped.
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> names;
    const std::string t = "R" + std::to_string(table++);
    createColumns(t, c.types, &names);
    prepare(t, names);
    ASSERT_TRUE(start(quiet_)) << ui_.console;
    EXPECT_EQ(record_->blockState->rowsPerBlock, c.rowsPerBlock);
    // The engine's own count and that of the parameter block must agree: the first decides when a
    // block is full, the second how many rows it has room for.
    EXPECT_EQ(record_->parameterBlock->rowsPerBlock(), c.rowsPerBlock);
    EXPECT_EQ(record_->blockState->columnCount, c.types.size());
  }
}

// Nothing reaches the host until the tenth field of row 270 is put. That call executes the block
// and sets the row counter to 0, so row 271 starts a new block as its row 1 and waits for
// finish().
TEST_F(RqsBlockTest, AFullBlockExecutesAtTheLastFieldOfItsLastRow) {
  std::vector<std::u16string> names;
  createColumns("T10", std::vector<std::string>(10, "CHAR(10)"), &names);
  prepare("T10", names);
  ASSERT_TRUE(start(quiet_));
  ASSERT_EQ(record_->blockState->rowsPerBlock, 270u);
  const std::vector<Value> row(10, Value{text("ABCDEFGHIJ")});
  for (int r = 1; r <= 269; ++r) ASSERT_TRUE(putRow(quiet_, row)) << r;
  // One row short of a full block: the host must not have seen any of the 269 rows yet.
  EXPECT_EQ(count("T10"), "0");
  ASSERT_TRUE(putRow(quiet_, row));
  EXPECT_EQ(count("T10"), "270");
  EXPECT_EQ(record_->blockState->rows, 0u);
  ASSERT_TRUE(putRow(quiet_, row));
  EXPECT_EQ(count("T10"), "270");
  ASSERT_TRUE(finish(quiet_));
  EXPECT_EQ(count("T10"), "271");
}

TEST_F(RqsBlockTest, TheLastBlockAndThePendingOverride) {
  run("CREATE TABLE LIB/MBR (K INTEGER)");
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  ASSERT_EQ(catalog->addMember(0, u"LIB", u"MBR", u"M2", u""), 0);
  // Counts the rows of one member by overriding the file on the administrator's connection just
  // for the query, which leaves the uploading connection's overrides alone. It uses EXPECT because
  // ASSERT cannot be used in a lambda that returns a value.
  auto rowsOfMember = [&](const std::u16string& member) {
    EXPECT_EQ(catalog->overrideMember(128, u"MBR", u"LIB", u"MBR", member), 0);
    const std::string n = count("MBR");
    catalog->removeOverride(0, u"MBR");
    return n;
  };
  // The empty upload comes first on purpose: nothing is deleted between the cases, so after the
  // ten rows the member could no longer count 0.
  for (int rowsToSend : {0, 10}) {
    SCOPED_TRACE(rowsToSend);
    // A new holder per case, so that no override made by the previous one is still standing.
    newHolder();
    info_->overridePending = 1;
    info_->pendingOverride = LuTfObjectName{u"LIB", u"MBR", u"M2", u""};
    prepare("MBR", {u"K"});
    ASSERT_TRUE(start(quiet_));
    for (int r = 0; r < rowsToSend; ++r) ASSERT_TRUE(putRow(quiet_, {Value{little<int32_t>(r)}}));
    // Ten rows are far from a full block, so nothing has executed and the override is still
    // pending. It is made just before a block executes, not at start().
    EXPECT_EQ(rowsOfMember(u"M2"), "0");
    EXPECT_EQ(info_->overridePending, 1u);
    ASSERT_TRUE(finish(quiet_)) << ui_.console;
    // One block of all rows into the member; with no rows nothing executes and no override is made.
    EXPECT_EQ(rowsOfMember(u"M2"), rowsToSend ? "10" : "0");
    // Rows sent without the override would have landed in the file's first member, which has the
    // file's own name.
    EXPECT_EQ(rowsOfMember(u"MBR"), "0");
    EXPECT_EQ(info_->overridePending, rowsToSend ? 0u : 1u);
  }
}

// The library overrides a long-named file under its system name; the INSERT names it by its long
// name. The rows must reach the member all the same.
TEST_F(RqsBlockTest, ThePendingOverrideOfALongNamedFileReachesItsMember) {
  run("CREATE TABLE LIB/LONG_MEMBER_FILE (K INTEGER)");
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  ASSERT_EQ(catalog->addMember(0, u"LIB", u"LONG_MEMBER_FILE", u"M2", u""), 0);
  // As in the test before, with the file given by its long name in both the override and the
  // query.
  auto rowsOfMember = [&](const std::u16string& member) {
    EXPECT_EQ(catalog->overrideMember(128, u"LONG_MEMBER_FILE", u"LIB", u"LONG_MEMBER_FILE", member), 0);
    const std::string n = count("LONG_MEMBER_FILE");
    catalog->removeOverride(0, u"LONG_MEMBER_FILE");
    return n;
  };
  info_->overridePending = 1;
  info_->pendingOverride = LuTfObjectName{u"LIB", u"LONG_MEMBER_FILE", u"M2", u""};
  prepare("LONG_MEMBER_FILE", {u"K"});
  ASSERT_TRUE(start(quiet_));
  for (int r = 0; r < 3; ++r) ASSERT_TRUE(putRow(quiet_, {Value{little<int32_t>(r)}}));
  ASSERT_TRUE(finish(quiet_)) << ui_.console;
  EXPECT_EQ(rowsOfMember(u"M2"), "3");
  // The first member must stay empty, which shows that the rows did not take the path of a missing
  // override.
  EXPECT_EQ(rowsOfMember(u"*FIRST"), "0");
}

// One row with a value of each type, so that a wrong conversion shows in its own column. In the
// packed value the last half byte D is the minus sign after nine digits, and scale 2 gives
// -1234567.89. In the zoned value the closing w (0x77) stands for the digit 7 with a minus sign,
// so the digits 1234567 with scale 3 give -1234.567. The VARBINARY value has a zero byte inside,
// which must not end it.
TEST_F(RqsBlockTest, ValuesOfEveryHostTypeArriveExactly) {
  run("CREATE TABLE LIB/ALLT (SI SMALLINT, I INTEGER, BI BIGINT, D DECIMAL(9, 2), N NUMERIC(7, 3), F DOUBLE, "
      "R REAL, C CHAR(8), V VARCHAR(20), DT DATE, TM TIME, TS TIMESTAMP, B BINARY(4), VB VARBINARY(6))");
  const std::vector<std::u16string> names = {u"SI", u"I", u"BI", u"D",  u"N",  u"F", u"R",
                                             u"C",  u"V", u"DT", u"TM", u"TS", u"B", u"VB"};
  // The forms of the translated upload (PC file type 1).
  const std::vector<Value> values = {
      {little<int16_t>(-12345)},
      {little<int32_t>(2147483647)},
      {little<int64_t>(-1234567890123456789LL)},
      {{0x12, 0x34, 0x56, 0x78, 0x9D}},  // packed -1234567.89
      {text("123456w")},                 // ASCII zoned -1234.567
      {little<double>(0.125)},
      {little<float>(-2.5f)},
      {text("ABCD")},
      {text("hello, world")},
      {text("2024-02-29")},
      {text("13.45.30")},
      {text("2024-02-29-13.45.30.123456")},
      {{0x01, 0x02, 0xFE, 0xFF}},
      {{0x0A, 0x00, 0x0C}},
  };
  prepare("ALLT", names);
  ASSERT_TRUE(start(quiet_));
  ASSERT_TRUE(putRow(quiet_, values)) << ui_.console;
  ASSERT_TRUE(finish(quiet_)) << ui_.console;
  EXPECT_EQ(info_->dataErrorSeen, 0);
  // The two binary columns are read through HEX because rows() returns every cell as text.
  const auto got = rows("SELECT SI, I, BI, D, N, F, R, C, V, DT, TM, TS, HEX(B), HEX(VB) FROM LIB/ALLT");
  ASSERT_EQ(got.size(), 1u);
  // CHAR(8) comes back padded with blanks to its length while VARCHAR keeps the length that was
  // sent.
  const std::vector<std::string> expected = {"-12345",      "2147483647", "-1234567890123456789",
                                             "-1234567.89", "-1234.567",  "0.125",
                                             "-2.5",        "ABCD    ",   "hello, world",
                                             "2024-02-29",  "13.45.30",   "2024-02-29-13.45.30.123456",
                                             "0102FEFF",    "0A000C"};
  EXPECT_EQ(got[0], expected);
}

// PC file type 6 passes values in the host's own form: integers with the high byte first, so -7 is
// FF FF FF F9, and zoned digits as F1 to F4 with the sign in the zone of the last byte, D5 for a
// negative 5.
TEST_F(RqsBlockTest, HostFormsOfAnUntranslatedUpload) {
  run("CREATE TABLE LIB/HF (C CHAR(4), I INTEGER, N NUMERIC(5, 2), D DECIMAL(5, 2), S SMALLINT)");
  prepare("HF", {u"C", u"I", u"N", u"D", u"S"}, 6);
  ASSERT_TRUE(start(quiet_));
  ASSERT_TRUE(putRow(quiet_, {{{0xC1, 0xC2, 0x40, 0xF9}},  // EBCDIC "AB 9"
                              {big<int32_t>(-7)},
                              {{0xF1, 0xF2, 0xF3, 0xF4, 0xD5}},  // EBCDIC zoned -123.45
                              {{0x12, 0x34, 0x5C}},              // packed 123.45
                              {big<int16_t>(300)}}))
      << ui_.console;
  ASSERT_TRUE(finish(quiet_));
  const auto got = rows("SELECT * FROM LIB/HF");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::vector<std::string>{"AB 9", "-7", "-123.45", "123.45", "300"}));
}

TEST_F(RqsBlockTest, NullAndDefaultMarkers) {
  run("CREATE TABLE LIB/ND (A INTEGER, B CHAR(4) DEFAULT 'DFLT', C INTEGER NOT NULL)");
  // With the markers (PC file type 1) a null indicator makes a nullable column null and the release
  // flag gives the default; a column that cannot be null takes the value. Without them (PC file type
  // 20) every value is passed as it is.
  struct Case {
    uint16_t pcType;
    // In the second case the same markers are set next to real values, and the values must win: 5,
    // ABCD and 6 are stored. The third column of the first case has a null indicator on a NOT NULL
    // column and still stores 3.
    std::vector<Value> row;
    std::vector<std::string> expected;
  } cases[] = {
      {1, {nullValue(), defaultValue(), {little<int32_t>(3), 1}}, {"<null>", "DFLT", "3"}},
      {20,
       {{big<int32_t>(5), 1}, {{0xC1, 0xC2, 0xC3, 0xC4}, 0, 1}, {big<int32_t>(6), 1}},
       {"5", "ABCD", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcType);
    // Each case reads the whole table and expects exactly one row.
    run("DELETE FROM LIB/ND");
    prepare("ND", {u"A", u"B", u"C"}, c.pcType);
    ASSERT_TRUE(start(quiet_));
    ASSERT_TRUE(putRow(quiet_, c.row)) << ui_.console;
    ASSERT_TRUE(finish(quiet_)) << ui_.console;
    const auto got = rows("SELECT * FROM LIB/ND");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.expected);
  }
}

// Both rows are too long for CHAR(4) and are cut to ABCD and WXYZ. Interactively the first cut
// asks and the answer decides; the second must stay silent, hence one box for two truncations. In
// API mode a cut is an error unless the holder's warning option accepts it.
TEST_F(RqsBlockTest, TruncatedValues) {
  run("CREATE TABLE LIB/TR (C CHAR(4))");
  const LuTfWindowHandle window = ui_.createWindow(u"owner", nullptr);
  struct Case {
    const char* name;
    uint32_t mode;
    // Handed to the holder: in these cases 0 asks or fails, 1 suppresses the box interactively,
    // and 4 accepts the cut in API mode.
    uint32_t showWarnings;
    std::vector<int32_t> answers;
    bool goesOn;
    size_t boxes;
    // The start of the first message held for the API caller, which is its number and a colon; an
    // empty string means that no message may be held.
    std::string reported;
  } cases[] = {
      {"OK goes on, later ones silent", kLuTfModeInteractive, 0, {kIdOk}, true, 1, ""},
      {"Cancel ends the upload", kLuTfModeInteractive, 0, {kIdCancel}, false, 1, ""},
      {"no box when warnings are off", kLuTfModeInteractive, 1, {}, true, 0, ""},
      {"API: an error", kLuTfModeApi, 0, {}, false, 0, "9:"},
      {"API: accepted", kLuTfModeApi, 4, {}, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/TR");
    auto owned = caseReporter(c.mode, c.showWarnings, c.answers, window);
    LuTfMessageReporter& reporter = *owned;
    prepare("TR", {u"C"});
    ASSERT_TRUE(start(reporter));
    bool ok = putRow(reporter, {{text("ABCDEFG")}});
    // After a refusal the upload is over, so neither the second row nor the final block is sent.
    if (ok) ok = putRow(reporter, {{text("WXYZ12")}}) && finish(reporter);
    EXPECT_EQ(ok, c.goesOn);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), c.boxes);
    const auto held = reported();
    if (c.reported.empty()) {
      EXPECT_TRUE(held.empty()) << testing::PrintToString(held);
    } else {
      ASSERT_FALSE(held.empty());
      EXPECT_EQ(held[0].substr(0, c.reported.size()), c.reported);
    }
    if (c.goesOn) {
      EXPECT_EQ(rows("SELECT C FROM LIB/TR ORDER BY C"),
                (std::vector<std::vector<std::string>>{{"ABCD"}, {"WXYZ"}}));
    }
  }
}

// Row 1 is valid, row 2 holds text that is no date and row 3 has month 13. Interactively one box
// covers both refusals and OK lets the rows go on being put; in API mode the first refusal already
// ends the upload.
TEST_F(RqsBlockTest, RefusedValuesAreReportedAndNeverStoredStale) {
  run("CREATE TABLE LIB/RF (K INTEGER, D DATE)");
  const LuTfWindowHandle window = ui_.createWindow(u"owner", nullptr);
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<int32_t> answers;
    bool putGoesOn;
    size_t boxes;
    size_t refusedReports;
  } cases[] = {
      {"interactive: one box for both", kLuTfModeInteractive, {kIdOk}, true, 1, 0},
      {"interactive: Cancel ends it", kLuTfModeInteractive, {kIdCancel}, false, 1, 0},
      {"API: each one reported", kLuTfModeApi, {}, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/RF");
    auto owned = caseReporter(c.mode, 0, c.answers, window);
    LuTfMessageReporter& reporter = *owned;
    prepare("RF", {u"K", u"D"});
    ASSERT_TRUE(start(reporter));
    bool ok = putRow(reporter, {{little<int32_t>(1)}, {text("2024-01-01")}});
    ok = ok && putRow(reporter, {{little<int32_t>(2)}, {text("not a date")}});
    // Reached only when the user answered OK; Cancel and API mode stop at row 2 through the short
    // circuit.
    ok = ok && putRow(reporter, {{little<int32_t>(3)}, {text("2024-13-45")}});
    EXPECT_EQ(ok, c.putGoesOn);
    EXPECT_EQ(info_->dataErrorSeen, 1);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), c.boxes);
    size_t refused = 0;
    // Rows and columns are numbered from 1 in the message. The interactive cases expect 0 here
    // because their message went into the box.
    for (const std::string& m : reported()) refused += m.find("row 2, column 2") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refused, c.refusedReports) << testing::PrintToString(reported());
    if (ok) {
      // The block with refused values fails as a whole at its first refused row: nothing of it stays.
      EXPECT_FALSE(finish(reporter));
      // Row 1 was valid, yet it must not be kept either.
      EXPECT_EQ(count("RF"), "0");
    }
  }
}

TEST_F(RqsBlockTest, AFailureInTheMiddleOfABlockKeepsNothingOfIt) {
  run("CREATE TABLE LIB/UK (K INTEGER NOT NULL, PRIMARY KEY (K))");
  prepare("UK", {u"K"});
  auto reporter = apiReporter();
  ASSERT_TRUE(start(*reporter));
  // The duplicate key is no error while the rows are put, since the host sees them only when
  // finish() executes the block.
  for (int32_t k : {1, 2, 2, 3}) ASSERT_TRUE(putRow(*reporter, {{little<int32_t>(k)}}));
  EXPECT_FALSE(finish(*reporter));
  EXPECT_EQ(count("UK"), "0");
  const auto held = reported();
  ASSERT_EQ(held.size(), 1u);
  // The third row, the second key 2, is the one that fails, and rows 1 and 2 before it are not
  // kept.
  EXPECT_NE(held[0].find("Row 3"), std::string::npos) << held[0];
  EXPECT_NE(reporter->LastCode(), 0u);
}

TEST_F(RqsBlockTest, ParameterCountMustMatchTheFieldTable) {
  run("CREATE TABLE LIB/PC (A INTEGER, B INTEGER)");
  prepare("PC", {u"A", u"B"});
  // Leaves one field description for two parameter markers; start() has to notice this before a
  // row can be put.
  record_->fields.pop_back();
  auto reporter = apiReporter();
  EXPECT_FALSE(start(*reporter));
  ASSERT_EQ(reported().size(), 1u);
  EXPECT_EQ(reported()[0].substr(0, 3), "12:");
  EXPECT_EQ(reporter->LastCode(), 7012u);
}

TEST_F(RqsBlockTest, RoundedAndOutOfRangeValues) {
  run("CREATE TABLE LIB/RD (D DECIMAL(5, 2))");
  prepare("RD", {u"D"});
  const LuTfWindowHandle window = ui_.createWindow(u"owner", nullptr);
  ui_.clearShownMessageBoxes();
  // One answer is enough: rounding asks nothing, so it is still there for the refused value at the
  // end.
  ui_.scriptMessageBoxAnswers({kIdOk});
  LuTfMessageReporter reporter(kLuTfModeInteractive, window, 0);
  ASSERT_TRUE(start(reporter));
  // Text into the decimal column, so that the host has digits to round.
  ASSERT_EQ(record_->parameterBlock->setParameterType(1, kDcKindPcText), 0);
  // Three decimals into scale 2: 1.005 is stored as 1.01.
  ASSERT_TRUE(putRow(reporter, {{text("1.005")}}));
  EXPECT_TRUE(ui_.shownMessageBoxes().empty());  // rounding is never a message
  EXPECT_EQ(info_->dataErrorSeen, 0);
  ASSERT_TRUE(finish(reporter));
  EXPECT_EQ(rows("SELECT D FROM LIB/RD"), (std::vector<std::vector<std::string>>{{"1.01"}}));
  // A value out of the column's range is refused.
  record_->keepBlock = 0;
  // DECIMAL(5, 2) reaches only 999.99. The row still counts as put because the box is answered
  // with OK; dataErrorSeen is what records the refusal.
  ASSERT_TRUE(putRow(reporter, {{text("12345.6")}}));
  EXPECT_EQ(info_->dataErrorSeen, 1);
  EXPECT_EQ(ui_.shownMessageBoxes().size(), 1u);
}

// A parameter block whose execution loses the connection.
class BrokenBlock : public DcParameterBlock {
 public:
  // Takes over the real block and passes each call on to it, except execute().
  explicit BrokenBlock(std::unique_ptr<DcParameterBlock> real) : real_(std::move(real)) {}
  int32_t attach(DcStatement& s, uint32_t c) override { return real_->attach(s, c); }
  int32_t setRowsPerBlock(uint32_t rows) override { return real_->setRowsPerBlock(rows); }
  uint32_t rowsPerBlock() const override { return real_->rowsPerBlock(); }
  uint32_t parameterCount() const override { return real_->parameterCount(); }
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override { return real_->parameter(i, out); }
  int32_t setParameterType(uint32_t i, uint32_t kind) override { return real_->setParameterType(i, kind); }
  int32_t setValue(uint32_t r, uint32_t c, const void* b, uint32_t l) override {
    return real_->setValue(r, c, b, l);
  }
  int32_t setNull(uint32_t r, uint32_t c, uint32_t f) override { return real_->setNull(r, c, f); }
  int32_t setDefault(uint32_t r, uint32_t c, uint32_t f) override { return real_->setDefault(r, c, f); }
  void setRowCount(uint32_t rows) override { real_->setRowCount(rows); }
  uint32_t rowCount() const override { return real_->rowCount(); }
  // Throws instead of returning a code, as a lost connection does, so the engine has to turn an
  // exception into a message and a failed result.
  int32_t execute(uint32_t) override { throw DcCommException(kDcNotOpen); }
  int32_t reset() override { return real_->reset(); }

 private:
  std::unique_ptr<DcParameterBlock> real_;
};

TEST_F(RqsBlockTest, ACommunicationFailureEndsTheUpload) {
  run("CREATE TABLE LIB/CF (K INTEGER)");
  prepare("CF", {u"K"});
  // Has to follow prepare(), which creates the real block. The argument is moved out first, and
  // the record then owns the wrapper, which owns the real block.
  record_->parameterBlock = std::make_unique<BrokenBlock>(std::move(record_->parameterBlock));
  auto reporter = apiReporter();
  ASSERT_TRUE(start(*reporter));
  ASSERT_TRUE(putRow(*reporter, {{little<int32_t>(1)}}));
  // start() and putRow() work as usual because the loss shows only on execution; the exception
  // must end here as a plain false with a message and a code.
  EXPECT_FALSE(finish(*reporter));
  EXPECT_NE(reporter->LastCode(), 0u);
  EXPECT_FALSE(reported().empty());
  EXPECT_EQ(count("CF"), "0");
}

}  // namespace
}  // namespace hcy::test
