#pragma once
// An embedded host system and a system on the test's server cluster side by side, signed on and
// connected, so that the same SQL can be run on both.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.hpp"
#include "tests/support/pg_cluster.hpp"

namespace hcy::test {

class ServerTest : public HostTest {
 protected:
  void SetUp() override {
    HCY_NEED_PG_CLUSTER();
    HostTest::SetUp();
    PgCluster& c = PgCluster::instance();
    database_ = c.newDatabase();
    ASSERT_FALSE(database_.empty());
    c.useDatabase(database_);
    c.writeServerFile(folder_.path(), "SRV", false);
    connectToServer(&serverSystem_, &server_);
  }
  static void connectToServer(std::unique_ptr<HostSystem>* system, std::unique_ptr<DcConnection>* connection) {
    ASSERT_EQ(signOn().createSystem(u"SRV", system), 0);
    asTestUser(**system);
    ASSERT_EQ((*system)->signOn(), 0);
    *connection = hostDatabase().createConnection();
    ASSERT_EQ((*connection)->connect(**system, {}), 0);
  }
  void TearDown() override {
    server_.reset();
    serverSystem_.reset();
    HostTest::TearDown();
  }
  void both(const std::string& sql) {
    DcMessageRecord r;
    ASSERT_EQ(exec(sql, &r), 0) << sql << " (embedded) " << toUtf8(r.firstLevelText);
    ASSERT_EQ(exec(sql, &r, server_.get()), 0) << sql << " (server) " << toUtf8(r.firstLevelText);
  }
  // Runs a query on both: the same code, rows and column descriptions.
  void sameAnswer(const std::string& sql, uint32_t names = kDcNamesLong) {
    SCOPED_TRACE(sql);
    const QueryResult embedded = query(sql, names), server = query(sql, names, server_.get());
    EXPECT_EQ(server.code, embedded.code) << toUtf8(server.record.firstLevelText);
    EXPECT_EQ(server.rows, embedded.rows);
    ASSERT_EQ(server.columns.size(), embedded.columns.size());
    for (size_t c = 0; c < server.columns.size(); ++c) {
      SCOPED_TRACE(toUtf8(embedded.columns[c].name));
      EXPECT_EQ(toUtf8(server.columns[c].name), toUtf8(embedded.columns[c].name));
      EXPECT_EQ(server.columns[c].sqlType, embedded.columns[c].sqlType);
      EXPECT_EQ(server.columns[c].length, embedded.columns[c].length);
      EXPECT_EQ(server.columns[c].precision, embedded.columns[c].precision);
      EXPECT_EQ(server.columns[c].scale, embedded.columns[c].scale);
      EXPECT_EQ(server.columns[c].ccsid, embedded.columns[c].ccsid);
    }
  }
  // Opens a query on the server whose rows are counted by the server for a long time.
  std::unique_ptr<DcStatement> longQuery(int32_t* rc) {
    auto st = hostDatabase().createStatement();
    st->attach(*server_);
    *rc = st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT COUNT(*) FROM generate_series(1, 4000000000)"),
                                  kDcNamesLong);
    return st;
  }

  std::string database_;  // the server's database of the test
  std::unique_ptr<HostSystem> serverSystem_;
  std::unique_ptr<DcConnection> server_;
};

}  // namespace hcy::test
