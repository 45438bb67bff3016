#pragma once
// An embedded host system in a temporary host folder, signed on and connected, for tests that run
// SQL against the real host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"
#ifdef HCY_TEST_HOST_SERVER_MODE
#include "tests/support/pg_cluster.hpp"
#endif

namespace hcy::test {

class HostFolder {
 public:
  HostFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-host-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so it needs the writable buffer of templ.
    path_ = ::mkdtemp(templ.data());
    const char* old = std::getenv("HCY_HOST_DIR");
    // The value is copied because the setenv below may invalidate the pointer from getenv. The
    // flag tells a variable that was set but empty from one that was not set.
    if (old) previous_ = old, hadPrevious_ = true;
    ::setenv("HCY_HOST_DIR", path_.c_str(), 1);
  }
  ~HostFolder() {
    if (hadPrevious_) ::setenv("HCY_HOST_DIR", previous_.c_str(), 1);
    else ::unsetenv("HCY_HOST_DIR");
    std::error_code ec;
    // HCY_TEST_KEEP_HOST keeps the folder whatever its value, even an empty one. The error code
    // stops a failed removal from throwing out of the destructor.
    if (!std::getenv("HCY_TEST_KEEP_HOST")) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, previous_;
  bool hadPrevious_ = false;
};

struct QueryResult {
  int32_t code = 0;
  DcMessageRecord record;
  std::vector<DcColumnDescriptor> columns;
  std::vector<std::vector<std::string>> rows;  // cells as UTF-8 text (kind 2), "<null>" for nulls
};

// The description and every row of an open result, into *q.
inline void readResult(DcResultSet& rs, QueryResult* q) {
  for (uint32_t c = 1; c <= rs.columnCount(); ++c) {
    DcColumnDescriptor d;
    rs.column(c, &d);
    q->columns.push_back(d);
    rs.setColumnType(c, kDcKindUtf16);
  }
  DcCell cell;
  for (;;) {
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      std::vector<std::string> row;
      for (uint32_t c = 1; c <= rs.columnCount(); ++c) {
        const int32_t rc = rs.cell(r, c, &cell);
        row.push_back(rc ? "<error " + std::to_string(rc) + ">" : cell.null ? "<null>" : toUtf8(cell.text()));
      }
      q->rows.push_back(row);
    }
    if (rs.fetch() != 0) break;
  }
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef HCY_TEST_HOST_SERVER_MODE
    // HCY_TEST_HOST_SERVER=1: the suite's system TESTSYS is on the test cluster, a database of its own.
    if (const char* on = std::getenv("HCY_TEST_HOST_SERVER"); on && *on == '1' && !beforeSignOn_) {
      HCY_NEED_PG_CLUSTER();
      PgCluster& c = PgCluster::instance();
      const std::string db = c.newDatabase();
      ASSERT_FALSE(db.empty());
      c.useDatabase(db);
      c.writeServerFile(folder_.path(), "TESTSYS", false);
      beforeSignOn_ = [](HostSystem& s) { asTestUser(s); };
    }
#endif
    ASSERT_EQ(signOn().createHostSystem(u"TESTSYS"), 0);
    connectNew(&system_, &connection_);
  }
  void TearDown() override {
    connection_.reset();
    system_.reset();
  }

  void connectNew(std::unique_ptr<HostSystem>* system, std::unique_ptr<DcConnection>* connection,
                  const DcAttributes& attributes = {}) {
    ASSERT_EQ(signOn().createSystem(u"TESTSYS", system), 0);
    if (beforeSignOn_) beforeSignOn_(**system);
    ASSERT_EQ((*system)->signOn(), 0);
    *connection = hostDatabase().createConnection();
    ASSERT_EQ((*connection)->connect(**system, attributes), 0);
  }

  // A statement prepared on the test's connection.
  std::unique_ptr<DcStatement> prepared(const std::u16string& sql, int32_t* rc = nullptr) {
    auto st = hostDatabase().createStatement();
    st->attach(*connection_);
    DcSqlText text(sql);
    DcPrepareOptions options;
    options.text = &text;
    const int32_t r = st->prepare(options);
    if (rc) *rc = r;
    // The statement is returned even when prepare failed, so the caller can still read its message
    // record.
    return st;
  }

  // Prepares and runs a statement that is not a query.
  int32_t exec(const std::string& sql, DcMessageRecord* record = nullptr, DcConnection* on = nullptr) {
    auto st = hostDatabase().createStatement();
    st->attach(on ? *on : *connection_);
    DcSqlText text(fromUtf8(sql));
    DcPrepareOptions options;
    options.text = &text;
    int32_t rc = st->prepare(options);
    // Execution is skipped after a failed prepare, so the code and the record both belong to the
    // step that failed.
    if (rc == 0) rc = st->execute();
    if (record) *record = st->messageRecord();
    return rc;
  }
  void run(const std::string& sql) {
    DcMessageRecord r;
    ASSERT_EQ(exec(sql, &r), 0) << sql << "\n" << toUtf8(r.messageId) << " " << toUtf8(r.firstLevelText);
  }

  QueryResult query(const std::string& sql, uint32_t nameOption = kDcNamesLong, DcConnection* on = nullptr) {
    QueryResult q;
    auto st = hostDatabase().createStatement();
    st->attach(on ? *on : *connection_);
    q.code = st->prepareDescribeOpen(140, 10, 0, DcSqlText(fromUtf8(sql)), nameOption);
    q.record = st->messageRecord();
    if (q.code != 0 && q.code != kDcEndOfData) return q;
    readResult(st->result(), &q);
    return q;
  }


  HostFolder folder_;
  // Sets up each system object of the test before its sign-on (a user and password for a server).
  std::function<void(HostSystem&)> beforeSignOn_;
  std::unique_ptr<HostSystem> system_;
  std::unique_ptr<DcConnection> connection_;
};

}  // namespace hcy::test
