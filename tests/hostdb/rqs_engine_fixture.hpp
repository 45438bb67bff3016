#pragma once
// The statement engine against the embedded host: a signed-on session on a host system with a library
// LIB of small tables, a statement holder on its connection, and the request a download would carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hcytfutl/db_info.h"
#include "hostdb/rqs.hpp"
#include "tests/hostdb/host_access_fixture.hpp"

namespace hcy::test {

class RqsEngineTest : public HostAccessTest {
 protected:
  void SetUp() override {
    HostAccessTest::SetUp();
    run("CREATE SCHEMA LIB");
    run("CREATE TABLE LIB/EMP (EMPNO INTEGER NOT NULL, NAME CHAR(8), DEPT SMALLINT, SAL DECIMAL(9, 2))");
    run("CREATE TABLE LIB/DEPT (DEPT SMALLINT, DNAME VARCHAR(20))");
    run("INSERT INTO LIB/EMP VALUES (1, 'ADAMS', 10, 1200.50), (2, 'BAKER', 20, 99.99), (3, 'ALLEN', 10, 100.01), "
        "(4, 'CLARK', 30, 50.00)");
    run("INSERT INTO LIB/DEPT VALUES (10, 'SALES'), (20, 'ADMIN'), (40, 'EMPTY')");
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    ASSERT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, reporter)) << ui_.console;
    newHolder();
    request_.SetDefaults();
    request_.HostName = kSystem;
    request_.sql.HostFile = u"LIB/EMP";
  }
  void TearDown() override {
    info_.reset();
    session_.Close();
    HostAccessTest::TearDown();
  }

  void newHolder(uint32_t showWarnings = 0, uint8_t api = 0, uint8_t check4Untrans = 0) {
    info_.reset();
    info_ = std::make_unique<DbInfo>(session_.Connection(), showWarnings, api, check4Untrans);
  }

  // Rows of a query on the administrator's connection, cells as UTF-8 text.
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    auto st = hostDatabase().createStatement();
    st->attach(*admin_);
    if (st->prepareDescribeOpen(140, 10, 0, DcSqlText(fromUtf8(sql)), kDcNamesLong) != 0) return out;
    DcResultSet& rs = st->result();
    for (uint32_t c = 1; c <= rs.columnCount(); ++c) rs.setColumnType(c, kDcKindUtf16);
    DcCell cell;
    do {
      for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
        std::vector<std::string> row;
        for (uint32_t c = 1; c <= rs.columnCount(); ++c) {
          rs.cell(r, c, &cell);
          row.push_back(cell.null ? "<null>" : toUtf8(cell.text()));
        }
        out.push_back(row);
      }
    } while (rs.fetch() == 0);
    return out;
  }

  LuTfHostSession session_;
  std::unique_ptr<DbInfo> info_;
  LuTfReceiveRequest request_;
};

}  // namespace hcy::test
