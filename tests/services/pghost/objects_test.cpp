// The host's objects on a host server, against the embedded host: members and overrides (every
// statement reaches the member an override names, under the file's own name; a dropped file takes its
// members with it), quoted names with periods, large objects and system names in their descriptions.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/server_fixture.hpp"

namespace hcy::test {
namespace {

class ServerMembers : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    both("CREATE SCHEMA LIBA");
    both("CREATE TABLE LIBA/DATA (K INTEGER, T VARCHAR(10))");
    both("CREATE TABLE LIBA/CODES (K INTEGER, NAME VARCHAR(10))");
    both("INSERT INTO LIBA/DATA VALUES (1, 'first'), (2, 'second')");
    both("INSERT INTO LIBA/CODES VALUES (1, 'one'), (3, 'three')");
    for (DcConnection* on : {connection_.get(), server_.get()}) {
      auto cat = hostDatabase().createCatalogRequest();
      ASSERT_EQ(cat->attach(*on), 0);
      ASSERT_EQ(cat->addMember(128, u"LIBA", u"DATA", u"M2", u"Second member"), 0);
      catalogs_.push_back(std::move(cat));
    }
  }
  // Runs `step` with the catalog request of each connection; both give the same code.
  void onBoth(const std::function<int32_t(DcCatalogRequest&)>& step) {
    const int32_t embedded = step(*catalogs_[0]), server = step(*catalogs_[1]);
    EXPECT_EQ(server, embedded) << toUtf8(catalogs_[1]->messageRecord().firstLevelText);
  }
  std::vector<std::unique_ptr<DcCatalogRequest>> catalogs_;
};

TEST_F(ServerMembers, StatementsThroughAnOverrideReachOnlyTheMember) {
  // Prepared before the override, executed after it: the statement follows the override.
  std::vector<std::unique_ptr<DcStatement>> early;
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    auto st = hostDatabase().createStatement();
    st->attach(*on);
    DcSqlText text(u"INSERT INTO LIBA/DATA VALUES (7, 'early')");
    DcPrepareOptions options;
    options.text = &text;
    ASSERT_EQ(st->prepare(options), 0);
    early.push_back(std::move(st));
  }
  onBoth([](DcCatalogRequest& c) { return c.overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M2"); });
  for (auto& st : early) EXPECT_EQ(st->execute(), 0) << toUtf8(st->messageRecord().firstLevelText);
  both("INSERT INTO LIBA/DATA (K, T) VALUES (3, 'third')");
  both("UPDATE LIBA/DATA SET T = 'changed' WHERE K = 3");
  both("DELETE FROM LIBA/DATA WHERE K = 7");
  // The file's name qualifies its columns while another table is read.
  sameAnswer("SELECT DATA.K, DATA.T, CODES.NAME FROM LIBA/DATA, LIBA/CODES WHERE DATA.K = CODES.K ORDER BY 1");
  sameAnswer("SELECT D.K, C.NAME FROM LIBA/DATA D LEFT JOIN LIBA/CODES C ON C.K = D.K ORDER BY 1");
  sameAnswer("SELECT K, T FROM LIBA/DATA ORDER BY K");
  onBoth([](DcCatalogRequest& c) { return c.removeOverride(0, u"DATA"); });
  sameAnswer("SELECT K, T FROM LIBA/DATA ORDER BY K");
  // An override to a member that is removed ends with it.
  onBoth([](DcCatalogRequest& c) { return c.overrideMember(128, u"DATA", u"LIBA", u"DATA", u"*LAST"); });
  onBoth([](DcCatalogRequest& c) { return c.memberRequest(128, u"LIBA", u"DATA", u"M2"); });
  onBoth([](DcCatalogRequest& c) { return c.removeOverride(0, u"DATA"); });
  sameAnswer("SELECT K, T FROM LIBA/DATA ORDER BY K");
}

TEST_F(ServerMembers, MembersAndTheirTextsThroughHostCommands) {
  both("CALL QSYS/QCMDEXC('ADDPFM FILE(LIBA/DATA) MBR(M3) TEXT(''Third'')', 0000000044.00000)");
  both("CALL QSYS/QCMDEXC('CHGPFM FILE(LIBA/DATA) MBR(M2) TEXT(''Renamed text'')', 0000000051.00000)");
  both("CALL QSYS/QCMDEXC('RMVM FILE(LIBA/DATA) MBR(M3)', 0000000028.00000)");
  std::vector<std::string> names[2], texts[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(catalogs_[i]->listMembers(140, u"LIBA", u"DATA", 0, u"", 0x30000000, 0), 0);
    DcResultSet& rs = catalogs_[i]->result();
    rs.setColumnType(1, kDcKindUtf16);
    rs.setColumnType(2, kDcKindUtf16);
    DcCell cell;
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      ASSERT_EQ(rs.cell(r, 1, &cell), 0);
      names[i].push_back(toUtf8(cell.text()));
      ASSERT_EQ(rs.cell(r, 2, &cell), 0);
      texts[i].push_back(toUtf8(cell.text()));
    }
  }
  EXPECT_EQ(names[1], names[0]);
  EXPECT_EQ(texts[1], texts[0]);
  ASSERT_EQ(names[0].size(), 2u);
  DcMessageRecord r;
  EXPECT_EQ(exec("CALL QSYS/QCMDEXC('RMVM FILE(LIBA/DATA) MBR(NOSUCH)', 0000000032.00000)", &r, server_.get()), kDcMemberNotFound);
}

TEST_F(ServerMembers, ADroppedFileTakesItsMembersAlong) {
  onBoth([](DcCatalogRequest& c) { return c.overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M2"); });
  both("INSERT INTO LIBA/DATA VALUES (5, 'in m2')");
  onBoth([](DcCatalogRequest& c) { return c.removeOverride(0, u"DATA"); });
  both("DROP TABLE LIBA/DATA");
  sameAnswer("SELECT K FROM LIBA/DATA");
  // No table of a member is left behind on the server.
  const QueryResult left =
      query("SELECT COUNT(*) FROM \"pg_catalog\".\"pg_tables\" WHERE \"schemaname\" = 'hcy_members'", kDcNamesLong, server_.get());
  ASSERT_EQ(left.code, 0) << toUtf8(left.record.firstLevelText);
  EXPECT_EQ(left.rows[0][0], "0");
  // A file made again under the name has one member, empty.
  both("CREATE TABLE LIBA/DATA (K INTEGER, T VARCHAR(10))");
  sameAnswer("SELECT K, T FROM LIBA/DATA");
  onBoth([](DcCatalogRequest& c) { return c.overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M2"); });
  // A file dropped by its system name.
  both("CREATE TABLE LIBA/A_VERY_LONG_TABLE_NAME (X INTEGER)");
  both("DROP TABLE LIBA/A_VER00001");
  sameAnswer("SELECT * FROM LIBA/A_VERY_LONG_TABLE_NAME");
  sameAnswer("SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBA' ORDER BY 1");
}

using ServerObjects = ServerTest;

TEST_F(ServerObjects, QuotedNamesLargeObjectsAndSystemNamesDescribeAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA \"MY.LIB\"");
  both("CREATE TABLE \"MY.LIB\"/\"A.B\" (X INTEGER, \"lower\" VARCHAR(5), L CLOB(1M), B BLOB(100), G DBCLOB(10), "
       "A_VERY_LONG_COLUMN_NAME CHAR(3))");
  both("INSERT INTO \"MY.LIB\"/\"A.B\" (X, \"lower\", L, B) VALUES (1, 'x', 'text', X'00FF')");
  for (uint32_t names : {kDcNamesLong, kDcNamesSystem}) sameAnswer("SELECT * FROM \"MY.LIB\"/\"A.B\" FOR FETCH ONLY", names);
}

// An index in another library than its file's keeps the file's keys unique until it is dropped.
TEST_F(ServerObjects, AnIndexInAnotherLibraryIsKeptAndDropped) {
  both("CREATE SCHEMA LIBA");
  both("CREATE SCHEMA LIBX");
  both("CREATE TABLE LIBA/DATA (K INTEGER)");
  both("CREATE UNIQUE INDEX LIBX/DATAUX ON LIBA/DATA (K)");
  both("INSERT INTO LIBA/DATA VALUES (1)");
  for (DcConnection* on : {connection_.get(), server_.get()}) EXPECT_EQ(exec("INSERT INTO LIBA/DATA VALUES (1)", nullptr, on), kDcValueError);
  sameAnswer("SELECT DBXLIB, DBXFIL, DBXATR FROM QSYS/QADBXFIL WHERE DBXLIB IN ('LIBA', 'LIBX') ORDER BY 1, 2");
  both("DROP INDEX LIBX/DATAUX");
  both("INSERT INTO LIBA/DATA VALUES (1)");
  sameAnswer("SELECT DBXLIB, DBXFIL, DBXATR FROM QSYS/QADBXFIL WHERE DBXLIB IN ('LIBA', 'LIBX') ORDER BY 1, 2");
  const QueryResult left = query("SELECT COUNT(*) FROM \"pg_catalog\".\"pg_indexes\" WHERE \"schemaname\" = 'LIBA'", kDcNamesLong,
                                 server_.get());
  ASSERT_EQ(left.code, 0) << toUtf8(left.record.firstLevelText);
  EXPECT_EQ(left.rows[0][0], "0");
}

// Names and texts reach the server's catalog as written, whatever the server's default for the
// backslash in strings.
TEST_F(ServerObjects, TextsWithBackslashesAndQuotesAreKeptAsWritten) {
  ASSERT_TRUE(PgCluster::instance().admin("ALTER DATABASE " + database_ + " SET standard_conforming_strings = off"));
  connectToServer(&serverSystem_, &server_);
  both("CREATE SCHEMA LIBA");
  both("CREATE TABLE LIBA/DATA (K INTEGER)");
  both("LABEL ON TABLE LIBA/DATA IS 'a\\'' OR ''1''=''1'");
  both("LABEL ON COLUMN LIBA/DATA (K TEXT IS 'back\\slash ''quoted''')");
  sameAnswer("SELECT DBXTXT FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBA'");
  sameAnswer("SELECT COLUMN_TEXT FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA = 'LIBA'");
  const QueryResult q = query("SELECT COLUMN_TEXT FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA = 'LIBA'", kDcNamesLong, server_.get());
  ASSERT_EQ(q.rows.size(), 1u);
  EXPECT_EQ(q.rows[0][0], "back\\slash 'quoted'");
}

// A catalog made by an older release (its columns view with system names of varying length, its file
// view in no order) is made again by the next connection, and answers as the embedded host's.
TEST_F(ServerObjects, ACatalogMadeBeforeIsBroughtUpToDate) {
  both("CREATE SCHEMA LIBA");
  both("CREATE TABLE LIBA/ZETA (A_VERY_LONG_COLUMN_NAME INTEGER, K CHAR(2))");
  both("CREATE TABLE LIBA/ALPHA (K INTEGER)");
  ASSERT_TRUE(PgCluster::instance().admin(
      "DROP VIEW \"QSYS2\".\"SYSCOLUMNS\"; CREATE VIEW \"QSYS2\".\"SYSCOLUMNS\" AS SELECT lib::varchar(128) AS \"TABLE_SCHEMA\", "
      "name::varchar(10) AS \"SYSTEM_COLUMN_NAME\", position AS \"ORDINAL_POSITION\" FROM hcy_catalog.columns; "
      "ALTER VIEW \"QSYS2\".\"SYSCOLUMNS\" OWNER TO alice",
      database_));
  connectToServer(&serverSystem_, &server_);
  sameAnswer("SELECT SYSTEM_COLUMN_NAME, SYSTEM_TABLE_NAME FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA = 'LIBA' "
             "ORDER BY SYSTEM_TABLE_NAME, ORDINAL_POSITION");
  sameAnswer("SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBA'");
}

// A view over another library's table: its rows and description, its catalog rows (columns with their
// texts and nulls, file attribute, record length, text) and its refusals, as on the embedded host.
TEST_F(ServerObjects, ViewsAnswerAndAreListedAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA LIBA");
  both("CREATE SCHEMA LIBV");
  both("CREATE TABLE LIBA/EMP (EMPNO INTEGER NOT NULL, NAME CHAR(10), PAY DECIMAL(7, 2) NOT NULL)");
  both("LABEL ON COLUMN LIBA/EMP (NAME TEXT IS 'Employee name')");
  both("INSERT INTO LIBA/EMP VALUES (1, 'Ann', 10.50), (2, NULL, 30.25), (3, 'Cy', 5.00)");
  both("CREATE VIEW LIBV/WELL_PAID_EMPLOYEES AS SELECT EMPNO, NAME, PAY * 2 AS DOUBLED FROM LIBA/EMP WHERE PAY > 10");
  both("LABEL ON TABLE LIBV/WELL_PAID_EMPLOYEES IS 'Paid above ten'");
  for (uint32_t names : {kDcNamesLong, kDcNamesSystem}) sameAnswer("SELECT * FROM LIBV/WELL_PAID_EMPLOYEES ORDER BY EMPNO", names);
  sameAnswer("SELECT E.EMPNO, V.DOUBLED FROM LIBA/EMP E JOIN LIBV/WELL_00001 V ON V.EMPNO = E.EMPNO ORDER BY 1");
  sameAnswer("SELECT COLUMN_NAME, COLUMN_TEXT, SYSTEM_COLUMN_NAME, ORDINAL_POSITION, SQL_TYPE, LENGTH, NUMERIC_SCALE, "
             "NUMERIC_PRECISION, IS_NULLABLE FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA = 'LIBV' ORDER BY ORDINAL_POSITION");
  sameAnswer("SELECT DBXLIB, DBXFIL, DBXLFI, DBXATR, DBXTYP, DBXTXT, DBXRDL FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBV'");
  sameAnswer("SELECT TABLE_NAME, SYSTEM_TABLE_NAME, TABLE_TYPE, TABLE_TEXT FROM QSYS2/SYSTABLES WHERE TABLE_SCHEMA = 'LIBV'");
  // A view without a library is made in the current library.
  both("CREATE VIEW EMPNAMES AS SELECT NAME FROM LIBA/EMP");
  sameAnswer("SELECT DBXLIB, DBXFIL, DBXATR FROM QSYS/QADBXFIL WHERE DBXFIL = 'EMPNAMES'");

  const char* const refused[] = {
      "CREATE VIEW LIBV/WELL_PAID_EMPLOYEES AS SELECT EMPNO FROM LIBA/EMP",  // made before
      "CREATE VIEW LIBV/LISTED (A) AS SELECT EMPNO FROM LIBA/EMP",           // a column list
      "CREATE VIEW LIBV/MARKED AS SELECT EMPNO FROM LIBA/EMP WHERE EMPNO = ?",
      "CREATE VIEW NOLIB/V AS SELECT EMPNO FROM LIBA/EMP",
      "CREATE VIEW LIBV/V AS SELECT EMPNO FROM LIBA/NOSUCH",
  };
  for (const char* sql : refused) {
    DcMessageRecord embedded, server;
    const int32_t rc = exec(sql, &embedded);
    EXPECT_NE(rc, 0) << sql;
    EXPECT_EQ(exec(sql, &server, server_.get()), rc) << sql << " " << toUtf8(server.firstLevelText);
    EXPECT_EQ(toUtf8(server.messageId), toUtf8(embedded.messageId)) << sql;
  }
  sameAnswer("SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBV' ORDER BY 1");

  both("DROP VIEW LIBV/WELL_00001");
  sameAnswer("SELECT * FROM LIBV/WELL_PAID_EMPLOYEES");
  sameAnswer("SELECT COLUMN_NAME FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA = 'LIBV'");
  sameAnswer("SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBV'");
  sameAnswer("SELECT EMPNO FROM LIBA/EMP ORDER BY 1");

  // On the server a view goes with the table or library it is made over, and its catalog rows with it;
  // RESTRICT keeps a table that a view is made over.
  DcMessageRecord r;
  EXPECT_EQ(exec("DROP TABLE LIBA/EMP RESTRICT", &r, server_.get()), kDcSqlError);
  EXPECT_EQ(toUtf8(r.messageId), "SQL0478");
  auto listed = [&](const std::string& file) {
    const QueryResult q = query("SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXFIL = '" + file + "' UNION ALL SELECT COLUMN_NAME "
                                "FROM QSYS2/SYSCOLUMNS WHERE SYSTEM_TABLE_NAME = '" + file + "'", kDcNamesLong, server_.get());
    EXPECT_EQ(q.code == kDcEndOfData ? 0 : q.code, 0) << toUtf8(q.record.firstLevelText);
    return q.rows.size();
  };
  EXPECT_EQ(listed("EMPNAMES"), 2u);
  EXPECT_EQ(exec("DROP TABLE LIBA/EMP", &r, server_.get()), 0) << toUtf8(r.firstLevelText);
  EXPECT_EQ(listed("EMPNAMES"), 0u);
  EXPECT_EQ(exec("CREATE TABLE LIBA/CODES (K INTEGER)", &r, server_.get()), 0) << toUtf8(r.firstLevelText);
  EXPECT_EQ(exec("CREATE VIEW LIBV/CODEVIEW AS SELECT K FROM LIBA/CODES", &r, server_.get()), 0) << toUtf8(r.firstLevelText);
  EXPECT_EQ(listed("CODEVIEW"), 2u);
  EXPECT_EQ(exec("DROP SCHEMA LIBA", &r, server_.get()), 0) << toUtf8(r.firstLevelText);
  EXPECT_EQ(listed("CODEVIEW"), 0u);
}

}  // namespace
}  // namespace hcy::test
