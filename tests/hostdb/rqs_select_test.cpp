// The SELECT of a download on the embedded host: what is sent, what bad input gives, member overrides.
#include <gtest/gtest.h>

#include "hcytfutl/where_clause.h"
#include "tests/hostdb/rqs_engine_fixture.hpp"
#include "tests/support/forwarding_host.hpp"

namespace hcy::test {
namespace {

// A where clause of 8,001 characters.
const std::u16string kLongClause = u"EMPNO > 0 AND NAME <> '" + std::u16string(8001 - 24, u'X') + u"'";

// Runs the SELECT of a download: a test changes request_, calls select() and then looks at three
// places, the statement text in record_, the open result in info_ and the messages of the
// reporter. The holder's statement is shared by successive calls, so a test can show that a failed
// query leaves it usable, while newHolder() gives a fresh one and ends the old holder's overrides.
class RqsSelect : public RqsEngineTest {
 protected:
  // Starts each query with a new record, so a statement text found in it afterwards comes from
  // this call and not from an earlier one. The record is kept on failure too, for checks that it
  // is empty. The result is 0 on success.
  uint32_t select(LuTfMessageReporter& reporter, uint32_t crtOpt = 1) {
    record_.reset(luTfRqsInit(&reporter, kSystem, 1, 1));
    return luTfRqsSelect(&reporter, record_.get(), request_.sql, info_.get(), &request_.properties, crtOpt);
  }
  // Column 1 of the open result's first block, as UTF-8 text.
  std::vector<std::string> firstColumn() {
    // The column type is set before the cells are read so that text() has UTF-16 to convert,
    // whatever the host type. It does not fetch, so rows after the first block would be missing.
    DcResultSet& rs = info_->Statement().result();
    rs.setColumnType(1, kDcKindUtf16);
    std::vector<std::string> out;
    DcCell cell;
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      rs.cell(r, 1, &cell);
      out.push_back(toUtf8(cell.text()));
    }
    return out;
  }
  // A deleter type rather than a function pointer, so record_ can start out empty without a
  // constructor argument.
  struct RecordDeleter {
    void operator()(LuTfRqsRecord* r) const { luTfRqsFree(r); }
  };
  std::unique_ptr<LuTfRqsRecord, RecordDeleter> record_;
};

// T1 and T2 stand for the host files in the order listed and are replaced by their names, the
// blanks between the SUBSTR arguments become commas, and the join condition comes before the
// bracketed where clause. Two rows remain: ADAMS and ALLEN, both of department 10.
TEST_F(RqsSelect, OpensTheBuiltStatementOnTheHost) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  request_.sql.HostFile = u"LIB/EMP, LIB/DEPT";
  request_.sql.Select = u"T1.NAME, T2.DNAME";
  request_.sql.JoinBy = u"T1.DEPT = T2.DEPT";
  request_.sql.Where = u"SUBSTR(T1.NAME 1 1) = 'A'";
  request_.sql.OrderBy = u"T1.NAME";
  ASSERT_EQ(select(reporter), 0u) << ui_.console;
  EXPECT_EQ(toUtf8(record_->statement),
            "SELECT EMP.NAME,DEPT.DNAME FROM LIB/EMP,LIB/DEPT WHERE EMP.DEPT =DEPT.DEPT AND "
            "(SUBSTR(EMP.NAME,1,1) = 'A') ORDER BY EMP.NAME FOR FETCH ONLY ");
  EXPECT_EQ(record_->codePageKind, 3);
  EXPECT_EQ(info_->Statement().result().blockRowCount(), 2u);
}

TEST_F(RqsSelect, TheRequestsOwnStatementIsSentAsWritten) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  // Switches to the request's own text; HostFile is still set but no longer has a say.
  request_.properties.SQLStmt = 1;
  request_.sql.SQLSelect = u"select name from lib/emp where empno > 2";
  ASSERT_EQ(select(reporter), 0u) << ui_.console;
  // Neither the case is changed nor FOR FETCH ONLY added, unlike in a built statement.
  EXPECT_EQ(toUtf8(record_->statement), "select name from lib/emp where empno > 2");

  // One that does not fit the statement text is refused before anything is sent.
  auto api = apiReporter();
  // The filler alone is as long as the limit, so with the text in front of it the statement is
  // certainly over.
  request_.sql.SQLSelect = u"SELECT * FROM LIB/EMP WHERE NAME <> '" + std::u16string(hcy::kStatementTextLimit, u'x') + u"'";
  EXPECT_EQ(select(*api), kLuTfRcTooLong);
  // The new record stays empty: the text was refused, not cut to fit.
  EXPECT_TRUE(record_->statement.empty());
  EXPECT_EQ(reported(), std::vector<std::string>{"13:" + toUtf8(luTfLoadResourceString(13))});
}

// A value typed for a WHERE-clause marker is a date in the connection's format when its field is a
// date; one that is no date is the host's error.
TEST_F(RqsSelect, AMarkerValueComparedWithADateIsADate) {
  run("CREATE TABLE LIB/HIRES (K INTEGER, D DATE)");
  run("INSERT INTO LIB/HIRES VALUES (1, '2024-01-15'), (2, '1999-12-31')");
  // The connection opened in SetUp() was made with the earlier options. The session is therefore
  // closed and connected again, and each pass of the loop makes its holder on the new connection.
  options_.SetDateFormat(u"MDY");
  options_.SetDateSeparator(u"/");
  session_.Close();
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, reporter)) << ui_.console;
  request_.sql.HostFile = u"LIB/HIRES";
  request_.sql.Select = u"K";
  for (const std::u16string value : {u"01/15/24", u"junk"}) {
    newHolder();
    // The marker's value is filled into this same string, so the clause goes into the request only
    // after parsing and filling. Both steps accept "junk" too; only the host finds out that it is
    // no date.
    std::u16string clause = u"D = ?";
    std::vector<LuTfWhereMarker> markers;
    uint8_t unlabelled = 0;
    ASSERT_EQ(luTfParseWhereClause(clause, &unlabelled, &markers), kLuTfWhereOk);
    ASSERT_EQ(markers.size(), 1u);
    markers[0].value = value;
    ASSERT_EQ(luTfFillWhereMarkers(clause, 0, &markers, 0), kLuTfWhereOk);
    request_.sql.Where = clause;
    auto api = apiReporter();
    if (value == u"junk") {
      // Checked by the start of the message, its id, because the text after it is the host's.
      EXPECT_NE(select(*api), 0u);
      ASSERT_FALSE(reported().empty());
      EXPECT_EQ(reported().front().substr(0, 7), "SQL0180") << reported().front();
      continue;
    }
    ASSERT_EQ(select(*api), 0u) << ui_.console;
    // 01/15/24 read as month, day and year is 2024-01-15, the date of row 1 only.
    EXPECT_EQ(firstColumn(), std::vector<std::string>{"1"});
  }
}

struct BadInput {
  const char* what;
  const char16_t* hostFile;
  const char16_t* select;
  const char16_t* where;
  // 0 means that the host itself has to refuse the statement, so its message is recognised by the
  // prefix SQL; any other number is a message of the library's own resources.
  uint32_t messageId;  // the first message queued in API mode
};

// GoogleTest calls this to show the parameter of a failed case as its description instead of raw
// bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

// Gives select() and the holder of RqsSelect to a test that runs once per BadInput.
class RqsBadInput : public RqsSelect, public testing::WithParamInterface<BadInput> {};

// Bad input gets its message and code, and the holder's statement stays usable for the next query.
TEST_P(RqsBadInput, IsReportedAndLeavesNothingOpen) {
  const BadInput& c = GetParam();
  auto api = apiReporter();
  request_.sql.HostFile = c.hostFile;
  request_.sql.Select = c.select;
  request_.sql.Where = c.where;
  const uint32_t rc = select(*api);
  EXPECT_NE(rc, 0u);
  EXPECT_NE(api->LastCode(), 0u);
  const auto messages = reported();
  ASSERT_FALSE(messages.empty());
  if (c.messageId != 0) {
    EXPECT_EQ(messages.front(), std::to_string(c.messageId) + ":" + toUtf8(luTfLoadResourceString(c.messageId)));
  } else {
    // The host's own message, with its message id.
    EXPECT_EQ(messages.front().substr(0, 3), "SQL") << messages.front();
  }

  // The same holder is used again on purpose: a cursor or statement left open by the failure would
  // get in the way of this query.
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  request_.sql.HostFile = u"LIB/EMP";
  request_.sql.Select = u"*";
  request_.sql.Where = u"";
  ASSERT_EQ(select(reporter), 0u) << ui_.console;
  // All four rows of LIB/EMP, so the bad where clause has not stayed behind either.
  EXPECT_EQ(info_->Statement().result().blockRowCount(), 4u);
}

// The first three cases reach the host and fail there; the other three are refused by the library
// with messages 39, 39 and 13. kLongClause is defined above in the same file and lives as long as
// the program, so the pointer to its characters stays valid for the tests.
INSTANTIATE_TEST_SUITE_P(
    Cases, RqsBadInput,
    testing::Values(BadInput{"a select list naming a missing column", u"LIB/EMP", u"NAME, NOSUCH", u"", 0},
                    BadInput{"a where clause with a syntax error", u"LIB/EMP", u"*", u"NAME = = 'A'", 0},
                    BadInput{"a host file that does not exist", u"LIB/NOSUCH", u"NAME", u"", 0},
                    BadInput{"a host file name that does not parse", u"LIB/EMP(M", u"*", u"", 39},
                    BadInput{"no host file", u"  ", u"*", u"", 39},
                    BadInput{"a clause of 8,001 characters", u"LIB/EMP", u"*", kLongClause.c_str(), 13}));

}  // namespace
}  // namespace hcy::test

namespace hcy::test {
namespace {

// LIB/MF has two members with different rows: 1 in the first and 21 and 22 in M2. What a query
// returns thus tells whether an override stood on the session's connection.
class RqsOverrides : public RqsSelect {
 protected:
  void SetUp() override {
    RqsSelect::SetUp();
    run("CREATE TABLE LIB/MF (K INTEGER)");
    run("INSERT INTO LIB/MF VALUES (1)");
    auto catalog = hostDatabase().createCatalogRequest();
    catalog->attach(*admin_);
    ASSERT_EQ(catalog->addMember(128, u"LIB", u"MF", u"M2", u"second"), 0);
    // While this override stands, the administrator's INSERT into LIB/MF goes to M2. It is removed
    // afterwards so that later statements on that connection reach the first member again.
    ASSERT_EQ(catalog->overrideMember(128, u"MF", u"LIB", u"MF", u"M2"), 0);
    run("INSERT INTO LIB/MF VALUES (21), (22)");
    ASSERT_EQ(catalog->removeOverride(0, u"MF"), 0);
  }
  // The rows of LIB/MF as the session's connection sees them.
  std::vector<std::vector<std::string>> sessionRows() {
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    request_.sql.HostFile = u"LIB/MF";
    request_.sql.Select = u"K";
    EXPECT_EQ(select(reporter), 0u) << ui_.console;
    std::vector<std::vector<std::string>> out;
    DcResultSet& rs = info_->Statement().result();
    rs.setColumnType(1, kDcKindUtf16);
    DcCell cell;
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      rs.cell(r, 1, &cell);
      out.push_back({toUtf8(cell.text())});
    }
    return out;
  }
};

TEST_F(RqsOverrides, AMemberIsReachedThroughAnOverrideOfTheTransfer) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  request_.sql.HostFile = u"LIB/MF(M2)";
  request_.sql.Select = u"K";
  ASSERT_EQ(select(reporter), 0u) << ui_.console;
  // The holder keeps a list of the overrides it has made; this is how it knows what to remove when
  // it ends.
  ASSERT_EQ(info_->overrides.size(), 1u);
  EXPECT_EQ(toUtf8(info_->overrides[0].library + u"/" + info_->overrides[0].file + u"(" + info_->overrides[0].member + u")"),
            "LIB/MF(M2)");
  EXPECT_EQ(info_->Statement().result().blockRowCount(), 2u);

  // The holder removes its override when it ends: the connection reaches the first member again.
  newHolder();
  const std::vector<std::vector<std::string>> first = {{"1"}};
  EXPECT_EQ(sessionRows(), first);
}

// The override is made under the file's system name while the statement names the long name: the
// member is reached all the same.
TEST_F(RqsOverrides, AMemberOfALongNamedFileIsReached) {
  run("CREATE TABLE LIB/LONG_FILE_NAME (K INTEGER)");
  run("INSERT INTO LIB/LONG_FILE_NAME VALUES (1)");
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  ASSERT_EQ(catalog->addMember(128, u"LIB", u"LONG_FILE_NAME", u"M2", u""), 0);
  // Fills M2 in the same way as the fixture does for LIB/MF.
  ASSERT_EQ(catalog->overrideMember(128, u"LONG_FILE_NAME", u"LIB", u"LONG_FILE_NAME", u"M2"), 0);
  run("INSERT INTO LIB/LONG_FILE_NAME VALUES (21), (22)");
  ASSERT_EQ(catalog->removeOverride(0, u"LONG_FILE_NAME"), 0);

  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  request_.sql.HostFile = u"LIB/LONG_FILE_NAME(M2)";
  request_.sql.Select = u"K";
  ASSERT_EQ(select(reporter), 0u) << ui_.console;
  // Compares the values: without the override the query would also succeed, but return the 1 of
  // the first member.
  EXPECT_EQ(firstColumn(), (std::vector<std::string>{"21", "22"}));
}

TEST_F(RqsOverrides, AFailedOverrideRemovesTheOnesBeforeIt) {
  auto api = apiReporter();
  // The override for LIB/MF is made first and succeeds, then member NOPE fails, so the engine has
  // one override to take back.
  request_.sql.HostFile = u"LIB/MF(M2), LIB/EMP(NOPE)";
  request_.sql.Select = u"*";
  EXPECT_NE(select(*api), 0u);
  EXPECT_TRUE(info_->overrides.empty());
  EXPECT_FALSE(reported().empty());
  EXPECT_TRUE(record_->statement.empty());

  // Nothing stands any more on the connection, and the holder ends without removing anything twice.
  const std::vector<std::vector<std::string>> first = {{"1"}};
  EXPECT_EQ(sessionRows(), first);
  // Ends the holder here rather than in TearDown(), so that the session's state can be checked
  // afterwards; a second removal of the same override would fail on the connection.
  info_.reset();
  EXPECT_EQ(session_.State(), LuTfHostSession::kConnected);
}

// No employee has a number above 100, so LIB/EMP gives an empty result. With crtOpt 3 the caller
// gets the end-of-data code without a message, with 1 the same code and a message. A missing file
// is reported even with 3, and its code must differ from end of data.
TEST_F(RqsSelect, CrtOpt3TellsAnEmptyResultWithoutReportingIt) {
  struct Case {
    uint32_t crtOpt;
    const char16_t* hostFile;
    uint32_t rc;  // 0: any failure
    bool reported;
  };
  for (const Case& c : {Case{3, u"LIB/EMP", static_cast<uint32_t>(kDcEndOfData), false},
                        Case{1, u"LIB/EMP", static_cast<uint32_t>(kDcEndOfData), true},
                        Case{3, u"LIB/NOSUCH", 0, true}}) {
    auto api = apiReporter();
    request_.sql.HostFile = c.hostFile;
    request_.sql.Where = u"EMPNO > 100";
    const uint32_t rc = select(*api, c.crtOpt);
    if (c.rc != 0) {
      EXPECT_EQ(rc, c.rc) << c.crtOpt << toUtf8(c.hostFile);
    } else {
      EXPECT_NE(rc, 0u) << c.crtOpt << toUtf8(c.hostFile);
      EXPECT_NE(rc, static_cast<uint32_t>(kDcEndOfData));
    }
    // A new API reporter is made in each pass, so only the messages of this case count.
    EXPECT_EQ(!reported().empty(), c.reported) << c.crtOpt << toUtf8(c.hostFile);
  }
}

}  // namespace
}  // namespace hcy::test

namespace hcy::test {
namespace {

// A statement of the real host whose describe fails, as a column look-up by describe would meet it.
class FailingDescribe : public ForwardingStatement {
 public:
  using ForwardingStatement::ForwardingStatement;
  // The other calls go to the real statement, so the failure comes from the column look-up alone.
  int32_t describe(uint32_t) override { return kDcNotFound; }
};

class RqsSourceFiles : public RqsSelect {
 protected:
  // Adds a source file with one line. Its row has three values, of which the third is the text of
  // the line.
  void SetUp() override {
    RqsSelect::SetUp();
    auto catalog = hostDatabase().createCatalogRequest();
    catalog->attach(*admin_);
    ASSERT_EQ(catalog->createSourceFile(240, u"LIB", u"SRC", u"SRC", 92, 65535, 2, u"", u""), 0);
    run("INSERT INTO LIB/SRC VALUES (1.00, 0, 'first line')");
  }
};

TEST_F(RqsSourceFiles, StarOverSourceFilesSelectsTheirDataColumns) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  request_.sql.HostFile = u"LIB/SRC";
  ASSERT_EQ(select(reporter), 0u) << ui_.console;
  // The star becomes the text column alone; the two values in front of it, 1.00 and 0, are not
  // selected.
  EXPECT_EQ(toUtf8(record_->statement), "SELECT SRCDTA FROM LIB/SRC FOR FETCH ONLY ");
}

// For a source file the star means one column and for a data file all of them, so no single select
// list fits both. The refusal comes with its own code and message 38.
TEST_F(RqsSourceFiles, SourceAndDataFilesMixedUnderStarAreRefused) {
  auto api = apiReporter();
  request_.sql.HostFile = u"LIB/SRC, LIB/EMP";
  EXPECT_EQ(select(*api), kLuTfRcMixedSourceFiles);
  EXPECT_EQ(reported(), std::vector<std::string>{"38:" + toUtf8(luTfLoadResourceString(38))});
}

// A statement of the real host whose open fails after the host opened the cursor, as a failure late in
// the open meets it; it counts the cursor closes that follow.
class FailingAfterOpen : public ForwardingStatement {
 public:
  using ForwardingStatement::ForwardingStatement;
  int32_t prepareDescribeOpen(uint32_t a, uint32_t b, uint32_t c, const DcSqlText& t, uint32_t n) override {
    // The real open runs first, so there is a cursor to close. Only a success is turned into a
    // failure; a real error code is passed on unchanged.
    const int32_t rc = real_->prepareDescribeOpen(a, b, c, t, n);
    return rc == 0 ? kDcNotFound : rc;
  }
  int32_t closeCursor() override {
    ++closes;
    return real_->closeCursor();
  }
  // Static because the statements are created through the host service and the test holds no
  // pointer to one. The count is shared by all of them and has to be set to 0 before each use.
  static inline int closes = 0;
};

TEST_F(RqsSelect, AFailedOpenClosesTheCursor) {
  StatementsOf<FailingAfterOpen> failing;
  ScopedService<HostDatabase> scope(failing);
  // After the service has been replaced, so that the new holder gets its statement from the
  // failing host; the holder made in SetUp() has a normal one.
  newHolder();
  for (uint32_t mode : {kLuTfModeApi, kLuTfModeInteractive}) {
    SCOPED_TRACE(mode);
    FailingAfterOpen::closes = 0;
    auto reporter = mode == kLuTfModeApi ? apiReporter() : std::make_unique<LuTfMessageReporter>(mode, kNoWindow, 0);
    request_.sql.HostFile = u"LIB/EMP";
    EXPECT_NE(select(*reporter), 0u);
    // Exactly one close in either mode: none would leave the cursor open, and a second would hit a
    // cursor that is already closed.
    EXPECT_EQ(FailingAfterOpen::closes, 1);
  }
}

// The star over a source file needs its columns looked up. When that fails, the engine must not
// fall back to a plain star: the call fails and no statement text is left in the record.
TEST_F(RqsSourceFiles, AColumnLookupThatFailsIsAFailureNeverAnOpenStatement) {
  StatementsOf<FailingDescribe> failing;
  ScopedService<HostDatabase> scope(failing);
  newHolder();
  for (uint32_t mode : {kLuTfModeApi, kLuTfModeInteractive}) {
    auto reporter = mode == kLuTfModeApi ? apiReporter() : std::make_unique<LuTfMessageReporter>(mode, kNoWindow, 0);
    request_.sql.HostFile = u"LIB/SRC";
    EXPECT_NE(select(*reporter), 0u) << mode;
    EXPECT_TRUE(record_->statement.empty()) << mode;
  }
}

}  // namespace
}  // namespace hcy::test

namespace hcy::test {
namespace {

// Outside API mode the message goes to the owner window (here the console) and its number is the result.
TEST_F(RqsSelect, OutsideApiModeTheResultIsTheMessageShown) {
  struct Case {
    const char16_t* hostFile;
    const char16_t* where;
    uint32_t message;
  };
  // kLongClause is 23 characters, 7977 times X and the closing quote, which makes 8001. The clause
  // is refused for its length before the host sees it.
  for (const Case& c : {Case{u"LIB/EMP(", u"", 36}, Case{u"LIB/EMP", kLongClause.c_str(), 13}}) {
    // Cleared so that the text found below belongs to this case.
    ui_.console.clear();
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    request_.sql.HostFile = c.hostFile;
    request_.sql.Where = c.where;
    EXPECT_EQ(select(reporter), c.message);
    EXPECT_NE(ui_.console.find(toUtf8(luTfLoadResourceString(c.message))), std::string::npos) << ui_.console;
  }
}

// An index counts only when it is below the number of fields: 0 fails on the empty record and 2
// fails with two fields. A null target is accepted when the index is valid, so a caller can use
// the call just to ask whether a field exists.
TEST(RqsRecord, FieldDescriptionsByIndex) {
  LuTfRqsRecord record;
  LuTfFieldDesc entry{};
  EXPECT_FALSE(luTfRqsGetFieldDesc(nullptr, &record, &entry, 0));
  record.fields.resize(2);
  record.fields[1].type = kLuTfFieldPacked;
  EXPECT_TRUE(luTfRqsGetFieldDesc(nullptr, &record, &entry, 1));
  EXPECT_EQ(entry.type, kLuTfFieldPacked);
  EXPECT_FALSE(luTfRqsGetFieldDesc(nullptr, &record, &entry, 2));
  EXPECT_TRUE(luTfRqsGetFieldDesc(nullptr, &record, nullptr, 0));

  // A value that cannot be right, to show that the call overwrites it.
  uint32_t count = 9;
  // The copy belongs to the caller and has to be released with std::free, not delete. It is
  // independent of the record, whose fields can change afterwards.
  LuTfFieldDesc* copy = luTfRqsGetFDT(nullptr, &record, &count);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(copy[1].type, kLuTfFieldPacked);
  std::free(copy);
  record.fields.clear();
  // Without fields there is nothing to copy: the result is null and the count is set from 2 to 0,
  // so a caller may loop over the count without looking at the pointer first.
  EXPECT_EQ(luTfRqsGetFDT(nullptr, &record, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace hcy::test
