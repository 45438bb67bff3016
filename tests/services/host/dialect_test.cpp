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

// The scalar functions, OLAP functions, casts, CASE and literals a data-transfer query uses.
TEST_F(Dialect, FunctionsAndFormsUsersType) {
  run("CREATE TABLE D/CH (C CHAR(6), V VARCHAR(6))");
  run("INSERT INTO D/CH VALUES ('ab', 'ab')");
  const SqlCase cases[] = {
      // Strings.
      {"SELECT LEFT(NAME, 2), RIGHT(NAME, 3) FROM D/EMP WHERE ID = 2", {{"Ba", "ker"}}},
      {"SELECT LEFT(C, 4), RIGHT(C, 4), LEFT(V, 4), RIGHT(V, 4) FROM D/CH", {{"ab  ", "    ", "ab  ", "  ab"}}},
      {"SELECT LEFT(NAME, 21) FROM D/EMP", {}, "22011"},
      {"SELECT UPPER(NAME), LOWER(NAME), LENGTH(NAME), SUBSTR(NAME, 2, 3) FROM D/EMP WHERE ID = 2", {{"BAKER", "baker", "5", "ake"}}},
      {"SELECT LOCATE('a', NAME), POSSTR(NAME, 'k'), REPLACE(NAME, 'a', 'o') FROM D/EMP WHERE ID = 2", {{"2", "3", "Boker"}}},
      {"SELECT TRIM('  x  '), LTRIM('  x'), RTRIM('x  '), 'a' CONCAT 'b', CONCAT('c', 'd') FROM D/CH", {{"x", "x", "x", "ab", "cd"}}},
      {"SELECT CHARACTER_LENGTH(V), SPACE(2) || 'x', REPEAT('ab', 3) FROM D/CH", {{"2", "  x", "ababab"}}},
      {"SELECT HEX(V), HEX(C), HEX(CAST(7 AS SMALLINT)), HEX(DEC(-1.5, 3, 1)), HEX(X'0A1B') FROM D/CH",
       {{"8182", "818240404040", "0007", "015D", "0A1B"}}},
      {"SELECT COALESCE(NULL, 'x'), VALUE(NULL, 'y'), NULLIF(1, 1), IFNULL(NULL, 2) FROM D/CH", {{"x", "y", "<null>", "2"}}},
      // Numbers, exact on decimals.
      {"VALUES (TRUNCATE(1234.5678, 2), ROUND(1234.5678, 2), ROUND(-2.5, 0), TRUNCATE(12345, -2), ROUND(99.95, 1))",
       {{"1234.5600", "1234.5700", "-3.0", "12300", "100.00"}}},
      {"SELECT TRUNC(SAL, 1), ROUND(SAL, 0) FROM D/EMP WHERE ID = 1", {{"1200.50000", "1201.00000"}}},
      {"VALUES (MOD(7, 3), GREATEST(1, 5, 3), LEAST(4, 2), DIGITS(DEC(12, 5, 0)))", {{"1", "5", "2", "00012"}}},
      {"VALUES MOD(7, 0)", {}, "22012"},
      {"VALUES (CAST('12.5' AS DECIMAL(5, 2)), CAST(7 AS CHAR(3)), DEC('1.005', 5, 2), INTEGER(42.9))", {{"12.50", "7  ", "1.00", "42"}}},
      {"VALUES CAST('x' AS INTEGER)", {}, "22018"},
      // Dates and times.
      {"SELECT YEAR(STAMP), MONTH(STAMP), DAY(STAMP), HOUR(STAMP), MINUTE(STAMP), SECOND(STAMP), MICROSECOND(STAMP) "
       "FROM D/EMP WHERE ID = 2", {{"1999", "12", "31", "17", "0", "0", "250000"}}},
      {"SELECT DAYS(HIRED) - DAYS('2024-01-01'), HIRED + 1 MONTH, ADD_MONTHS(HIRED, 1), DAYOFWEEK(HIRED) FROM D/EMP WHERE ID = 1",
       {{"14", "2024-02-15", "2024-02-15", "2"}}},
      {"SELECT DAYNAME(HIRED), MONTHNAME(HIRED), LAST_DAY(HIRED), LAST_DAY(STAMP) FROM D/EMP WHERE ID = 3",
       {{"Thursday", "February", "2024-02-29", "2024-02-29-23.59.59.999999"}}},
      {"SELECT DAYNAME(HIRED) FROM D/EMP WHERE ID = 2", {{"Friday"}}},
      {"SELECT CHAR(HIRED, USA), CHAR(HIRED, EUR), CHAR(HIRED, JIS), CHAR(SHIFT, USA) FROM D/EMP WHERE ID = 2",
       {{"12/31/1999", "31.12.1999", "1999-12-31", "05:00 PM"}}},
      {"SELECT CHAR(HIRED) FROM D/EMP WHERE ID = 1", {{"01/15/24  "}}, "", 1, 0},
      {"SELECT VARCHAR_FORMAT(STAMP, 'YYYY-MM-DD HH24:MI:SS'), VARCHAR_FORMAT(STAMP, 'DD.MM.YYYY HH12 AM FF3') "
       "FROM D/EMP WHERE ID = 2", {{"1999-12-31 17:00:00", "31.12.1999 05 PM 250"}}},
      {"SELECT VARCHAR_FORMAT(STAMP, 'bogus') FROM D/EMP", {}, "42815"},
      {"VALUES (TIMESTAMP_FORMAT('2024-03-01 10:20:30', 'YYYY-MM-DD HH24:MI:SS'), TIMESTAMP_FORMAT('31/12/1999', 'DD/MM/YYYY'))",
       {{"2024-03-01-10.20.30.000000", "1999-12-31-00.00.00.000000"}}},
      {"VALUES TIMESTAMP_FORMAT('xx', 'YYYY')", {}, "22007"},
      {"VALUES TIMESTAMP_FORMAT('2024-02-30', 'YYYY-MM-DD')", {}, "22007"},
      // Typed and graphic literals.
      {"SELECT ID FROM D/EMP WHERE HIRED = DATE '2024-01-15'", {{"1"}}},
      {"SELECT ID FROM D/EMP WHERE STAMP = TIMESTAMP '1999-12-31-17.00.00.25' AND SHIFT = TIME '17.00.00'", {{"2"}}},
      {"VALUES DATE 'junk'", {}, "22007"},
      {"VALUES (GX'00410042', UX'00E9', G'abc', N'xyz')", {{"AB", "é", "abc", "xyz"}}},
      {"VALUES GX'004'", {}, "42606"},
      // CASE, simple and searched.
      {"SELECT CASE WHEN SAL < 0 THEN 'neg' WHEN SAL = 0 THEN 'zero' ELSE 'pos' END, CASE ID WHEN 1 THEN 'one' END "
       "FROM D/EMP ORDER BY ID", {{"pos", "one"}, {"neg", "<null>"}, {"zero", "<null>"}, {"pos", "<null>"}}},
      // The relative record number and the OLAP functions.
      {"SELECT RRN(E), ID FROM D/EMP E ORDER BY ID", {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}},
      {"SELECT RRN(NOSUCH) FROM D/EMP", {}, "42703"},
      {"SELECT ID, ROW_NUMBER() OVER (ORDER BY SAL DESC) FROM D/EMP ORDER BY ID", {{"1", "1"}, {"2", "4"}, {"3", "3"}, {"4", "2"}}},
      {"SELECT ID, RANK() OVER (PARTITION BY YEAR(HIRED) ORDER BY ID), DENSE_RANK() OVER (ORDER BY YEAR(HIRED)) "
       "FROM D/EMP ORDER BY ID", {{"1", "1", "3"}, {"2", "1", "1"}, {"3", "2", "3"}, {"4", "1", "2"}}},
      {"SELECT ID, SUM(SAL) OVER (ORDER BY ID ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM D/EMP ORDER BY ID",
       {{"1", "1200.50000"}, {"2", "1100.51000"}, {"3", "1100.51000"}, {"4", "1131.76000"}}},
      {"SELECT ID, SUM(SAL) OVER (ORDER BY ID ROWS BETWEEN 1 PRECEDING AND CURRENT ROW), COUNT(*) OVER () FROM D/EMP ORDER BY ID",
       {{"1", "1200.50000", "4"}, {"2", "1100.51000", "4"}, {"3", "-99.99000", "4"}, {"4", "31.25000", "4"}}},
      {"SELECT ROW_NUMBER() FROM D/EMP", {}, "42601"},
      // Functions that need arguments, called without any.
      {"SELECT DEC() FROM D/EMP", {}, "42605"},
      {"SELECT VARCHAR(), LENGTH() FROM D/EMP", {}, "42605"},
      {"SELECT NUMERIC(), ZONED(), DECIMAL() FROM D/EMP", {}, "42605"},
  };
  for (const SqlCase& c : cases) check(c);
}

// The connection's sort sequence orders and compares character data: hexadecimal (the bytes of the
// job's EBCDIC CCSID: lower case, upper case, then digits), shared weight (case and accents share a
// weight), unique weight (shared first, then hexadecimal), and a sort table that names a host file
// whose rows list the characters of each weight in order.
TEST_F(Dialect, SortSequences) {
  run("CREATE TABLE D/S (ID INTEGER, W VARCHAR(10))");
  run("INSERT INTO D/S VALUES (1, 'apple'), (2, 'Apple'), (3, 'APPLE'), (4, 'banana'), (5, '10'), (6, 'Zoo'), (7, 'éclair')");
  run("CREATE TABLE D/SEQ (C VARCHAR(10))");
  run("INSERT INTO D/SEQ VALUES ('0'), ('1'), ('aA'), ('bB'), ('zZ')");
  const std::string order = "SELECT ID FROM D/S ORDER BY W, ID DESC";
  const std::string same = "SELECT COUNT(*) FROM D/S WHERE W = 'APPLE'";
  const std::string below = "SELECT COUNT(*) FROM D/S WHERE W < 'b'";
  const std::string extremes = "SELECT MIN(W), MAX(W) FROM D/S WHERE ID <> 7";
  const std::string groups = "SELECT COUNT(*) FROM D/S GROUP BY W ORDER BY 1 DESC FETCH FIRST 1 ROWS ONLY";
  const Rows hexOrder = {{"7"}, {"1"}, {"4"}, {"2"}, {"3"}, {"6"}, {"5"}};
  const Rows sharedOrder = {{"3"}, {"2"}, {"1"}, {"4"}, {"7"}, {"6"}, {"5"}};
  const Rows uniqueOrder = {{"1"}, {"2"}, {"3"}, {"4"}, {"7"}, {"6"}, {"5"}};
  const Rows tableOrder = {{"5"}, {"2"}, {"1"}, {"3"}, {"4"}, {"6"}, {"7"}};
  const std::u16string seq = u"SEQ", lib = u"D";
  const SqlCase cases[] = {
      {order, hexOrder, "", 5, 1, 0},
      {order, hexOrder, "", 5, 1, 4},  // the job's sequence: hexadecimal
      {order, sharedOrder, "", 5, 1, 1, u"", u"", u"ENU"},
      {order, uniqueOrder, "", 5, 1, 2, u"", u"", u"ENU"},
      {order, tableOrder, "", 5, 1, 3, seq, lib},
      {"SELECT W FROM D/S WHERE ID IN (1, 2, 5, 7) ORDER BY 1", {{"éclair"}, {"apple"}, {"Apple"}, {"10"}}, "", 5, 1, 0},
      {"SELECT W AS X FROM D/S WHERE ID IN (1, 4, 5) ORDER BY X DESC", {{"10"}, {"banana"}, {"apple"}}, "", 5, 1, 0},
      {same, {{"1"}}, "", 5, 1, 0},
      {same, {{"3"}}, "", 5, 1, 1},
      {same, {{"1"}}, "", 5, 1, 2},
      {same, {{"1"}}, "", 5, 1, 3, seq, lib},
      {below, {{"2"}}, "", 5, 1, 0},
      {below, {{"3"}}, "", 5, 1, 1},
      {below, {{"3"}}, "", 5, 1, 2},
      {"SELECT COUNT(*) FROM D/S WHERE W BETWEEN 'a' AND 'B'", {{"4"}}, "", 5, 1, 0},
      {"SELECT COUNT(*) FROM D/S WHERE W IN ('APPLE', 'ZOO')", {{"4"}}, "", 5, 1, 1},
      {extremes, {{"apple", "10"}}, "", 5, 1, 0},
      {extremes, {{"apple", "10"}}, "", 5, 1, 2},
      {extremes, {{"10", "Zoo"}}, "", 5, 1, 3, seq, lib},
      {groups, {{"1"}}, "", 5, 1, 0},
      {groups, {{"3"}}, "", 5, 1, 1},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT W FROM D/S) AS X", {{"7"}}, "", 5, 1, 0},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT W FROM D/S) AS X", {{"5"}}, "", 5, 1, 1},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT UPPER(W) FROM D/S) AS X", {{"5"}}, "", 5, 1, 0},
  };
  for (const SqlCase& c : cases) check(c);

  // A sort table that does not exist is the host's error when the connection takes the attributes.
  DcAttributes a;
  a.sortSequence = 3, a.sortTable = u"NOSUCH", a.sortTableLibrary = u"D";
  EXPECT_EQ(connection_->applyAttributes(a), kDcNotFound);
  EXPECT_EQ(toUtf8(connection_->messageRecord().sqlState), "42704");
  EXPECT_EQ(query(order).rows, hexOrder);
}

}  // namespace
}  // namespace hcy::test
