// The SQL users type in request clauses, run on the embedded host as the host answers it: date and
// time literals, exact decimals, the host's functions and forms, and sort sequences. One table of
// cases: the statement, the connection it runs on, and the rows or the SQLSTATE it gives.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.hpp"

namespace hcy::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct SqlCase {
  std::string sql;
  Rows rows;                   // expected rows, in order, when state is empty
  std::string state = "";      // the SQLSTATE of the failure
  uint32_t dateFormat = 5;     // of the connection: ISO unless the case says otherwise
  uint32_t dateSeparator = 1;
  uint32_t sortSequence = 0;   // hexadecimal unless the case says otherwise
  std::u16string sortTable = u"", sortTableLibrary = u"", languageId = u"";
};

class Dialect : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    run("CREATE SCHEMA D");
    run("CREATE TABLE D/EMP (ID INTEGER, NAME VARCHAR(20), HIRED DATE, SHIFT TIME, STAMP TIMESTAMP, SAL DECIMAL(31, 5))");
    run("INSERT INTO D/EMP VALUES (1, 'adams', '2024-01-15', '08.30.00', '2024-01-15-08.30.00.000000', 1200.50), "
        "(2, 'Baker', '1999-12-31', '17.00.00', '1999-12-31-17.00.00.250000', -99.99), "
        "(3, 'ALLEN', '2024-02-29', '23.59.59', '2024-02-29-23.59.59.999999', 0), "
        "(4, 'zed', '2010-06-30', '12.00.00', '2010-06-30-12.00.00.000001', 31.25)");
  }

  // Runs one case on a connection with the case's attributes.
  void check(const SqlCase& c) {
    SCOPED_TRACE(c.sql);
    DcAttributes a;
    a.dateFormat = c.dateFormat, a.dateSeparator = c.dateSeparator;
    a.sortSequence = c.sortSequence, a.sortTable = c.sortTable, a.sortTableLibrary = c.sortTableLibrary;
    a.languageId = c.languageId;
    std::unique_ptr<HostSystem> sys;
    std::unique_ptr<DcConnection> conn;
    connectNew(&sys, &conn, a);
    const bool isQuery = c.sql.rfind("SELECT", 0) == 0 || c.sql.rfind("VALUES", 0) == 0 || c.sql.rfind("WITH", 0) == 0;
    if (!isQuery) {
      DcMessageRecord r;
      const int32_t rc = exec(c.sql, &r, conn.get());
      if (!c.state.empty()) {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(toUtf8(r.sqlState), c.state) << toUtf8(r.messageId) << " " << toUtf8(r.firstLevelText);
      } else {
        EXPECT_EQ(rc, 0) << toUtf8(r.messageId) << " " << toUtf8(r.firstLevelText);
      }
      return;
    }
    const QueryResult q = query(c.sql, kDcNamesLong, conn.get());
    if (!c.state.empty()) {
      EXPECT_NE(q.code, 0);
      EXPECT_EQ(toUtf8(q.record.sqlState), c.state) << toUtf8(q.record.messageId) << " " << toUtf8(q.record.firstLevelText);
      return;
    }
    ASSERT_TRUE(q.code == 0 || q.code == kDcEndOfData) << toUtf8(q.record.messageId) << " " << toUtf8(q.record.firstLevelText);
    EXPECT_EQ(q.rows, c.rows);
  }
};

// Date and time literals compared with DATE, TIME and TIMESTAMP columns are values of the column's
// type: in the connection's date format or in the ISO, USA, EUR and JIS forms.
TEST_F(Dialect, DateAndTimeLiteralsInClauses) {
  const SqlCase cases[] = {
      {"SELECT ID FROM D/EMP WHERE HIRED = '01/15/24'", {{"1"}}, "", 1, 0},                      // MDY
      {"SELECT ID FROM D/EMP WHERE HIRED = '01/15/2024'", {{"1"}}, "", 1, 0},                    // USA under MDY
      {"SELECT ID FROM D/EMP WHERE HIRED = '15.01.2024'", {{"1"}}},                              // EUR
      {"SELECT ID FROM D/EMP WHERE HIRED = '2024-01-15'", {{"1"}}, "", 1, 0},                    // ISO under MDY
      {"SELECT ID FROM D/EMP WHERE HIRED > '12/31/99' ORDER BY ID", {{"1"}, {"3"}, {"4"}}, "", 1, 0},
      {"SELECT ID FROM D/EMP WHERE '31-12-99' = HIRED", {{"2"}}, "", 2, 1},                      // DMY, literal first
      {"SELECT ID FROM D/EMP WHERE HIRED BETWEEN '01/01/2000' AND '12/31/2020' ORDER BY ID", {{"4"}}},
      {"SELECT ID FROM D/EMP WHERE HIRED IN ('02/29/2024', '1999-12-31') ORDER BY ID", {{"2"}, {"3"}}},
      {"SELECT ID FROM D/EMP WHERE HIRED NOT IN ('02/29/2024', '1999-12-31') ORDER BY ID", {{"1"}, {"4"}}},
      {"SELECT ID FROM D/EMP WHERE SHIFT = '05:00 PM'", {{"2"}}},                                 // USA time
      {"SELECT ID FROM D/EMP WHERE SHIFT >= '23:59:59'", {{"3"}}},                                // JIS time
      {"SELECT ID FROM D/EMP WHERE STAMP = '1999-12-31-17.00.00.25'", {{"2"}}},
      {"SELECT ID FROM D/EMP WHERE STAMP > '2024-01-15 08:30:00' ORDER BY ID", {{"3"}}},
      {"SELECT ID FROM D/EMP WHERE HIRED = 'junk'", {}, "22007"},
      {"SELECT ID FROM D/EMP WHERE HIRED = '02/30/2024'", {}, "22007"},
      {"SELECT ID FROM D/EMP WHERE HIRED = '13/01/24'", {}, "22007", 1, 0},
      {"SELECT ID FROM D/EMP WHERE SHIFT = '25.00.00'", {}, "22007"},
      // Text that is not compared with a date stays text.
      {"SELECT ID FROM D/EMP WHERE NAME = '01/15/24'", {}},
  };
  for (const SqlCase& c : cases) check(c);
}

// Decimal literals are exact, signed or not, wherever they stand.
TEST_F(Dialect, DecimalLiteralsStayExact) {
  run("CREATE TABLE D/BIG (X DECIMAL(31, 5))");
  const SqlCase cases[] = {
      {"INSERT INTO D/BIG VALUES (-12345678901234567890123456.12345)", {}},
      {"SELECT X FROM D/BIG", {{"-12345678901234567890123456.12345"}}},
      {"SELECT ID FROM D/EMP WHERE SAL = -99.99", {{"2"}}},
      {"SELECT ID FROM D/EMP WHERE SAL > -(-1200.49)", {{"1"}}},
      {"VALUES -12345678901234567890123456.12345", {{"-12345678901234567890123456.12345"}}},
      {"VALUES - -0.1", {{"0.1"}}},
      {"VALUES -(0.1 + 0.2) + 0.3", {{"0.0"}}},
      {"VALUES -9999999999999999999999999.99999 - 0.00001", {{"-10000000000000000000000000.00000"}}},
      {"SELECT -SAL FROM D/EMP WHERE ID = 2", {{"99.99000"}}},
      {"VALUES -9223372036854775808", {{"-9223372036854775808"}}},
  };
  for (const SqlCase& c : cases) check(c);
}

}  // namespace
}  // namespace hcy::test
