// Communication faults, interrupts, end of data and damaged or locked host files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/support/host_fixture.hpp"

namespace hcy::test {
namespace {

// Gives the tests a ten-row table E/T, numbered 1 to 10, on top of the connection that the base
// fixture sets up. Tests that break, interrupt or lock something end by counting E/T again: 10
// shows both that the connection answers and that no row was added or lost.
class Errors : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    run("CREATE SCHEMA E");
    run("CREATE TABLE E/T (N INTEGER)");
    // The row count matters to kLong, which joins E/T with itself ten times. Ten rows make 10^10
    // combinations to count, so the query is still running when a test acts on it; a much smaller
    // table would let it finish first.
    run("INSERT INTO E/T VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)");
  }
  // A query that runs for minutes unless it is stopped.
  static constexpr const char* kLong = "SELECT COUNT(*) FROM E/T A, E/T B, E/T C, E/T D, E/T F, E/T G, E/T H, E/T I, E/T J, E/T K";
};

// The open blocks in a worker thread, which leaves this thread free to call interrupt() on the
// shared connection.
TEST_F(Errors, AnInterruptFromAnotherThreadEndsTheRunningStatement) {
  auto st = hostDatabase().createStatement();
  st->attach(*connection_);
  // Stays false if the open returns normally or throws another code. An exception of another type
  // would leave the lambda and end the whole process.
  std::atomic<bool> threw{false};
  std::thread worker([&] {
    try {
      st->prepareDescribeOpen(140, 10, 0, DcSqlText(fromUtf8(kLong)), kDcNamesLong);
    } catch (const DcCommException& e) {
      threw = e.code() == kCommInterrupted;
    }
  });
  // Gives the worker time to get into the query, so that the interrupt meets a running statement
  // and not an idle connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  connection_->interrupt();
  // The join must come before the flag is read, and before the locals that the lambda holds by
  // reference go away.
  worker.join();
  EXPECT_TRUE(threw);
  // The connection stays usable.
  EXPECT_EQ(query("SELECT COUNT(*) FROM E/T").rows[0][0], "10");
}

// Unlike an interrupt, ending the conversation is final for the connection: later calls throw
// until there has been a new sign-on and a new connect().
TEST_F(Errors, EndingTheConversationBreaksTheConnection) {
  auto st = hostDatabase().createStatement();
  st->attach(*connection_);
  std::atomic<int32_t> code{0};
  std::thread worker([&] {
    try {
      st->prepareDescribeOpen(140, 10, 0, DcSqlText(fromUtf8(kLong)), kDcNamesLong);
    } catch (const DcCommException& e) {
      code = e.code();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The conversation comes from the system object, and ending it there is what makes the worker's
  // open throw.
  auto conversation = system_->conversation();
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(conversation->end(4, 1), 0);
  worker.join();
  EXPECT_EQ(code, kCommConnectionEnded);
  // A broken connection shows as an exception from the query, while connectedFor() reports it by a
  // non-zero code.
  EXPECT_THROW(query("SELECT 1 FROM E/T"), DcCommException);
  EXPECT_NE(system_->connectedFor(kHostServiceDatabase, nullptr), 0);
  // A new sign-on and connection work again.
  ASSERT_EQ(system_->signOn(), 0);
  // The sign-on alone does not revive the connection: until connect() has run, a statement
  // attached earlier still throws.
  EXPECT_THROW(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT 1 FROM E/T"), kDcNamesLong), DcCommException);
  ASSERT_EQ(connection_->connect(*system_, {}), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM E/T").rows[0][0], "10");
}

TEST_F(Errors, EndOfDataAndEmptyQueries) {
  // No N is above 100. An empty result is reported as kDcEndOfData and not 0, so a caller must not
  // take every non-zero code for a failure.
  const QueryResult none = query("SELECT N FROM E/T WHERE N > 100");
  EXPECT_EQ(none.code, kDcEndOfData);
  EXPECT_EQ(toUtf8(none.record.sqlState), "02000");
  auto st = hostDatabase().createStatement();
  st->attach(*connection_);
  ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT N FROM E/T"), kDcNamesLong), 0);
  // The open has already loaded the first block, and it holds the whole table. The first fetch()
  // therefore finds nothing more, and asking again gives the same answer.
  EXPECT_EQ(st->result().blockRowCount(), 10u);
  EXPECT_EQ(st->result().fetch(), kDcEndOfData);
  EXPECT_EQ(st->result().fetch(), kDcEndOfData);
  EXPECT_EQ(query("SELECT * FROM E/NOPE").code, kDcNotFound);
}

// Calls made before their object is ready throw DcException instead of returning a code: a
// statement without a connection, a parameter block without a statement, a connection never
// connected.
TEST_F(Errors, MisuseThrowsTheDatabaseException) {
  auto st = hostDatabase().createStatement();
  EXPECT_THROW(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT 1 FROM E/T"), kDcNamesLong), DcException);
  auto block = hostDatabase().createParameterBlock();
  EXPECT_THROW(block->setValue(1, 1, "x", 1), DcException);
  auto conn = hostDatabase().createConnection();
  EXPECT_THROW(conn->applyAttributes({}), DcException);
}

TEST_F(Errors, AHostFileThatIsNotADatabaseOrIsLocked) {
  {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the sign-on reads it.
    std::ofstream(folder_.path() + "/BROKEN.hcydb") << "this is not a database file at all, just text.......";
  }
  std::unique_ptr<HostSystem> sys;
  // Creating the system object succeeds even for a damaged file; the damage shows only at
  // signOn().
  ASSERT_EQ(signOn().createSystem(u"BROKEN", &sys), 0);
  EXPECT_NE(sys->signOn(), 0);
  EXPECT_FALSE(sys->messageRecord().firstLevelText.empty());
  // A locked file: another process's connection holds an exclusive lock.
  sqlite3* other = nullptr;
  // A second SQLite handle on the fixture's own host file plays the other process, since SQLite
  // locks hold between connections too.
  ASSERT_EQ(sqlite3_open((folder_.path() + "/TESTSYS.hcydb").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  DcMessageRecord r;
  EXPECT_EQ(exec("INSERT INTO E/T VALUES (11)", &r), kDcObjectInUse);
  EXPECT_EQ(toUtf8(r.sqlState), "57033");
  // The lock has to go before the count below, which shows that the refused INSERT left no
  // eleventh row.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(query("SELECT COUNT(*) FROM E/T").rows[0][0], "10");
}

// The variable is read at each call, so a change shows on a connection that is already open.
TEST_F(Errors, TheHostReleaseCanBeSetForCallersOfOlderHosts) {
  EXPECT_EQ(connection_->hostRelease(), kDcHostRelease);
  ::setenv("HCY_HOST_RELEASE", "V5R1M0", 1);
  // One byte each for version, release and modification: V5 R1 M0 gives 05 01 00.
  EXPECT_EQ(connection_->hostRelease(), 0x050100u);
  ::setenv("HCY_HOST_RELEASE", "garbage", 1);
  // Text that is not a release counts as no setting at all, and the default comes back.
  EXPECT_EQ(connection_->hostRelease(), kDcHostRelease);
  ::unsetenv("HCY_HOST_RELEASE");
  EXPECT_EQ(toUtf8(connection_->databaseName()), "TESTSYS");
}

// The system name becomes part of a file name, as in TESTSYS.hcydb. Empty names, both kinds of
// slash, leading dots and blanks are therefore refused before a file is touched.
TEST_F(Errors, SystemNamesCannotLeaveTheHostFolder) {
  const char16_t* bad[] = {u"", u"../ETC", u"A/B", u"..", u".HIDDEN", u"A\\B", u"NAME WITH BLANK"};
  for (const char16_t* name : bad) {
    std::unique_ptr<HostSystem> sys;
    EXPECT_EQ(signOn().createSystem(name, &sys), kSignOnBadSystemName) << toUtf8(name);
    EXPECT_EQ(signOn().createHostSystem(name), kSignOnBadSystemName);
  }
  std::unique_ptr<HostSystem> sys;
  // A well-formed name is folded to upper case and accepted even if no such host exists; that is
  // found out at signOn().
  ASSERT_EQ(signOn().createSystem(u"nosuchsystem", &sys), 0);
  EXPECT_EQ(toUtf8(sys->systemName()), "NOSUCHSYSTEM");
  EXPECT_EQ(sys->signOn(), kSignOnSystemNotFound);
}

}  // namespace
}  // namespace hcy::test
