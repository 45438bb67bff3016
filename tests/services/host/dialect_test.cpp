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
      // A decimal expression orders by its value, not by its digits.
      {"SELECT ID FROM D/EMP ORDER BY SAL + 1", {{"2"}, {"3"}, {"4"}, {"1"}}},
      {"SELECT ID FROM D/EMP ORDER BY SAL * 2 DESC, ID", {{"1"}, {"4"}, {"3"}, {"2"}}},
      // A decimal later in an IN list matches by value too.
      {"SELECT ID FROM D/EMP WHERE ID + 0 IN (4, 1.0, 2.50) ORDER BY ID", {{"1"}, {"4"}}},
      {"SELECT ID FROM D/EMP WHERE ID NOT IN (4, 3.00) ORDER BY ID", {{"1"}, {"2"}}},
  };
  for (const SqlCase& c : cases) check(c);
  // A floating-point literal stored into a decimal float keeps its digits, also beyond a double's
  // range and precision.
  run("CREATE TABLE D/DF (ID INTEGER, A DECFLOAT(34), B DECFLOAT(16))");
  const SqlCase floats[] = {
      {"INSERT INTO D/DF VALUES (1, 1E-383, -1.5E-300)", {}},
      {"INSERT INTO D/DF VALUES (2, -9.999999999999999999999999999999999E384, 9.999999999999999E384)", {}},
      {"INSERT INTO D/DF (ID, A, B) VALUES (3, 1.234567890123456789012345678901234E-10, 0)", {}},
      {"UPDATE D/DF SET B = -1E-383 WHERE ID = 3", {}},
      {"SELECT A, B FROM D/DF ORDER BY ID",
       {{"1E-383", "-1.5E-300"},
        {"-9.999999999999999999999999999999999E+384", "9.999999999999999E+384"},
        {"1.234567890123456789012345678901234E-10", "-1E-383"}}},
  };
  for (const SqlCase& c : floats) check(c);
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

// Date and time arithmetic of transfer queries: durations of subtraction (yyyymmdd, hhmmss,
// yyyymmddhhmmss.zzzzzz with the host's borrows), labelled durations with the end-of-month rule,
// TIMESTAMPDIFF over the text of a duration, the ISO calendar and NEXT_DAY.
TEST_F(Dialect, DateAndTimeArithmetic) {
  const SqlCase cases[] = {
      // A borrowed day is the last day of the subtrahend's month (January: 31), so this is 1 year,
      // 1 month and 17 days; the other way round the same, negative.
      {"VALUES (DATE('2024-03-01') - DATE('2023-01-15'), DATE('2023-01-15') - DATE('2024-03-01'))", {{"10117", "-10117"}}},
      {"SELECT HIRED - '2024-01-01', HIRED - DATE('2024-01-15') FROM D/EMP WHERE ID = 1", {{"14", "0"}}},
      {"SELECT SHIFT - TIME('08.30.15'), TIME('08.30.15') - SHIFT FROM D/EMP WHERE ID = 2", {{"82945", "-82945"}}},
      {"VALUES TIMESTAMP('2024-03-01-00.00.00') - TIMESTAMP('2024-01-01-12.00.00.500000')", {{"130115959.500000"}}},
      {"VALUES DATE('2024-01-15') - DATE('junk')", {}, "22007"},
      // Labelled durations: a month or year added keeps the day, or takes the month's last.
      {"SELECT HIRED + 3 DAYS, HIRED - 2 MONTHS, HIRED + 1 YEAR, STAMP + 1 YEAR FROM D/EMP WHERE ID = 3",
       {{"2024-03-03", "2023-12-29", "2025-02-28", "2025-02-28-23.59.59.999999"}}},
      {"VALUES (DATE('2024-01-31') + 1 MONTH, DATE('2024-03-31') - 1 MONTH + 3 DAYS, TIMESTAMP('2024-01-31-23.00.00') + 2 HOURS)",
       {{"2024-02-29", "2024-03-03", "2024-02-01-01.00.00.000000"}}},
      // TIMESTAMPDIFF: a year is 365 days and 12 months, a month 30 days; cut toward zero.
      {"SELECT TIMESTAMPDIFF(16, CHAR(TIMESTAMP('2024-03-01-00.00.00') - STAMP)), "
       "TIMESTAMPDIFF(8, CHAR(TIMESTAMP('2024-03-01-00.00.00') - STAMP)), "
       "TIMESTAMPDIFF(64, CHAR(TIMESTAMP('2024-03-01-00.00.00') - STAMP)) FROM D/EMP WHERE ID = 1",
       {{"46", "1119", "1"}}},
      {"VALUES (TIMESTAMPDIFF(2, '00000000000130.250000'), TIMESTAMPDIFF(256, '00011100000000.000000'), "
       "TIMESTAMPDIFF(128, '00000700000000.000000'), TIMESTAMPDIFF(32, '-00000015000000.000000'), TIMESTAMPDIFF(1, '1.5'))",
       {{"90", "1", "2", "-2", "1500000"}}},
      {"VALUES TIMESTAMPDIFF(3, '1')", {}, "42815"},
      {"VALUES TIMESTAMPDIFF(16, 'x')", {}, "42815"},
      // The ISO calendar: Monday is day 1, week 1 holds the year's first Thursday.
      {"VALUES (DAYOFWEEK_ISO('2024-01-14'), DAYOFWEEK_ISO('2024-01-15'), WEEK_ISO('2021-01-03'), WEEK_ISO('2024-12-30'), "
       "WEEK_ISO('2026-12-31'))", {{"7", "1", "53", "1", "53"}}},
      {"SELECT DAYOFWEEK_ISO(HIRED), WEEK_ISO(STAMP) FROM D/EMP WHERE ID = 2", {{"5", "52"}}},
      {"VALUES (NEXT_DAY('2024-01-15', 'FRI'), NEXT_DAY(TIMESTAMP('2024-01-19-10.00.00'), 'friday'), NEXT_DAY(DATE('2024-12-31'), 'TUE'))",
       {{"2024-01-19-00.00.00.000000", "2024-01-26-10.00.00.000000", "2025-01-07-00.00.00.000000"}}},
      {"VALUES NEXT_DAY('2024-01-15', 'FR')", {}, "42815"},
  };
  for (const SqlCase& c : cases) check(c);
}

// VARCHAR_FORMAT of numbers in the host's numeric format elements.
TEST_F(Dialect, VarcharFormatOfNumbers) {
  const SqlCase cases[] = {
      {"VALUES (VARCHAR_FORMAT(1234.5, '9999.99'), VARCHAR_FORMAT(-12.5, '9999.99'), VARCHAR_FORMAT(12.5, '0000.00'))",
       {{" 1234.50", "  -12.50", " 0012.50"}}},
      {"VALUES (VARCHAR_FORMAT(1234567.891, '9,999,999.99'), VARCHAR_FORMAT(1234.5, 'FM9,999,999.99'), VARCHAR_FORMAT(0.5, '999.99'))",
       {{" 1,234,567.89", "1,234.50", "    .50"}}},
      {"VALUES (VARCHAR_FORMAT(-5, 'S999'), VARCHAR_FORMAT(5, 'S999'), VARCHAR_FORMAT(-5, '999MI'), VARCHAR_FORMAT(5, '999MI'), "
       "VARCHAR_FORMAT(-5, '999S'), VARCHAR_FORMAT(-5, '999PR'), VARCHAR_FORMAT(5, '$999'))",
       {{"  -5", "  +5", "  5-", "  5 ", "  5-", "  <5>", "   $5"}}},
      // Rounded half away from zero; too many integer digits fill the result with '#'.
      {"VALUES (VARCHAR_FORMAT(2.345, '9.99'), VARCHAR_FORMAT(-2.345, 'FM9.99'), VARCHAR_FORMAT(12345, '999'), VARCHAR_FORMAT(0, '999'))",
       {{" 2.35", "-2.35", "####", "   0"}}},
      {"SELECT VARCHAR_FORMAT(SAL, 'FM99999.9'), VARCHAR_FORMAT(ID, '000') FROM D/EMP WHERE ID = 2", {{"-100.0", " 002"}}},
      {"VALUES VARCHAR_FORMAT(12, '99X')", {}, "42815"},
  };
  for (const SqlCase& c : cases) check(c);
}

// Scalar functions of strings and numbers a transfer query uses, with the host's results: exact on
// decimals, case of every letter, casts between the types a transfer meets.
TEST_F(Dialect, StringAndNumberFunctions) {
  const SqlCase cases[] = {
      // Strings.
      {"VALUES (INSERT('abcdef', 2, 3, 'XY'), INSERT('abc', 4, 0, 'd'), OVERLAY('abcdef' PLACING 'XY' FROM 2 FOR 3), "
       "OVERLAY('abcdef' PLACING 'XY' FROM 2), OVERLAY('abcdef', 'Z', 1, 0))",
       {{"aXYef", "abcd", "aXYef", "aXYdef", "Zabcdef"}}},
      {"VALUES INSERT('abc', 5, 1, 'x')", {}, "22011"},
      {"VALUES INSERT('abc', 2, 3, 'x')", {}, "22011"},
      {"SELECT LPAD(NAME, 8, '*'), RPAD(NAME, 7, '.-'), LPAD(NAME, 3), RPAD(NAME, 6) || '|' FROM D/EMP WHERE ID = 2",
       {{"***Baker", "Baker.-", "Bak", "Baker |"}}},
      {"VALUES (TRANSLATE('abcabc', 'xy', 'ab'), TRANSLATE('abc'), TRANSLATE('abc', 'x', 'ab', '-'), TRANSLATE('a-b', '', '-'))",
       {{"xycxyc", "ABC", "x-c", "a b"}}},
      {"SELECT POSITION('k' IN NAME), POSITION('z' IN NAME), SUBSTRING(NAME FROM 2 FOR 3), SUBSTRING(NAME FROM 4) FROM D/EMP WHERE ID = 2",
       {{"3", "0", "ake", "er"}}},
      {"VALUES (UPPER('éàüßøæ'), LOWER('ÉÀÜØÆ'), UCASE('žš'), LCASE('ĀĽ'), UPPER('αβγ'), LOWER('ДЖ'))",
       {{"ÉÀÜßØÆ", "éàüøæ", "ŽŠ", "āľ", "ΑΒΓ", "дж"}}},
      // Numbers: MOD and ABS exact on decimals, integer division cut toward zero.
      {"VALUES (MOD(7.5, 2), MOD(-7.5, 2), MOD(12345678901234567890.5, 7), MOD(-7, 3), 7 / 2, -7 / 2)",
       {{"1.5", "-1.5", "1.5", "-1", "3", "-3"}}},
      {"VALUES MOD(7.5, 0)", {}, "22012"},
      {"VALUES (ABS(-12345678901234567890.123), ABS(-7), ABSVAL(2.50), SIGN(-3), SIGN(0))",
       {{"12345678901234567890.123", "7", "2.50", "-1", "0"}}},
      {"SELECT ABS(SAL) FROM D/EMP WHERE ID = 2", {{"99.99000"}}},
      {"VALUES (CHAR(LOG10(1000)), CHAR(SQRT(16)), CHAR(POWER(2, 10)), CHAR(EXP(0)), CHAR(LN(1)))",
       {{"3.0E0                   ", "4.0E0                   ", "1024       ", "1.0E0                   ", "0.0E0                   "}}},
      {"VALUES LN(0)", {}, "22003"},
      {"VALUES LOG10(-1)", {}, "22003"},
      {"VALUES SQRT(-1)", {}, "22003"},
      // DECIMAL of text with its decimal character.
      {"VALUES (DECIMAL('12,5', 5, 2, ','), DEC('-0,125', 5, 3, ','), DECIMAL('7', 3, 0, ','))", {{"12.50", "-0.125", "7"}}},
      {"VALUES DECIMAL('12.5', 5, 2, ',')", {}, "22018"},
      {"VALUES DECIMAL('12,5', 5, 2, ',,')", {}, "42815"},
      // CHAR of numbers: the host's fixed lengths, floating point as a constant.
      {"VALUES (CHAR(7), CHAR(CAST(-5 AS SMALLINT)), CHAR(DEC(12.5, 5, 2)), CHAR(1.5E0), CHAR(-1234.5E0), CHAR(0.001E0))",
       {{"7          ", "-5    ", "12.50  ", "1.5E0                   ", "-1.2345E3               ", "1.0E-3                  "}}},
      // Casts between the types a transfer meets.
      {"SELECT CAST(ID AS CHAR(3)), CAST(ID AS VARCHAR(5)), CAST(SAL AS INTEGER), CAST(SAL AS DECIMAL(7, 1)), CAST(' 42 ' AS INTEGER) "
       "FROM D/EMP WHERE ID = 1", {{"1  ", "1", "1200", "1200.5", "42"}}},
      {"SELECT CAST(STAMP AS DATE), CAST(STAMP AS TIME), CAST(HIRED AS TIMESTAMP), CAST(HIRED AS CHAR(10)), CAST('2024-02-29' AS DATE) "
       "FROM D/EMP WHERE ID = 3", {{"2024-02-29", "23.59.59", "2024-02-29-00.00.00.000000", "2024-02-29", "2024-02-29"}}},
      {"VALUES (CAST(-12.7 AS INTEGER), CAST(1.5E0 AS DECIMAL(5, 2)), CAST(12 AS DECIMAL(4, 2)))",
       {{"-12", "1.50", "12.00"}}},
      {"VALUES CAST(1234.5 AS DECIMAL(3, 0))", {}, "22003"},
      {"VALUES CAST('2024-02-30' AS DATE)", {}, "22007"},
      {"VALUES CAST(99999 AS SMALLINT)", {}, "22003"},
  };
  for (const SqlCase& c : cases) check(c);
}

// The sort sequence also decides which rows UNION, EXCEPT and INTERSECT take as equal, for character
// and graphic columns, and which rows LIKE matches; graphic data in hexadecimal order is in code units.
TEST_F(Dialect, SortSequencesInSetOperationsAndLike) {
  run("CREATE TABLE D/A (W VARCHAR(10), G VARGRAPHIC(10), C CHAR(6))");
  run("CREATE TABLE D/B (W VARCHAR(10), G VARGRAPHIC(10), C CHAR(6))");
  run("INSERT INTO D/A VALUES ('apple', G'apple', 'apple'), ('Zoo', G'Zoo', 'Zoo')");
  run("INSERT INTO D/B VALUES ('APPLE', G'APPLE', 'APPLE'), ('banana', G'banana', 'banana')");
  run("CREATE TABLE D/S (ID INTEGER, W VARCHAR(10))");
  run("INSERT INTO D/S VALUES (1, 'apple'), (2, 'Apple'), (3, 'APPLE'), (4, 'éclair'), (5, 'a_b'), (6, 'axb')");
  const std::string unionW = "SELECT W FROM D/A UNION SELECT W FROM D/B ORDER BY 1";
  const std::string unionG = "SELECT G FROM D/A UNION SELECT G FROM D/B ORDER BY 1";
  // Which of two equal values a set operation keeps is the engine's choice: the cases count or fold.
  const std::string unionFolded = "SELECT UPPER(W) FROM (SELECT W FROM D/A UNION SELECT W FROM D/B) AS X ORDER BY 1";
  const std::string unionFoldedG = "SELECT UPPER(G) FROM (SELECT G FROM D/A UNION SELECT G FROM D/B) AS X ORDER BY 1";
  const std::string intersect = "SELECT COUNT(*) FROM (SELECT C FROM D/A INTERSECT SELECT C FROM D/B) AS X";
  const std::string except = "SELECT W FROM D/A EXCEPT SELECT W FROM D/B ORDER BY 1";
  const std::string like = "SELECT COUNT(*) FROM D/S WHERE W LIKE 'a%'";
  const Rows folded = {{"APPLE"}, {"BANANA"}, {"ZOO"}};
  const SqlCase cases[] = {
      {unionW, {{"apple"}, {"banana"}, {"APPLE"}, {"Zoo"}}},
      {unionFolded, {{"APPLE"}, {"APPLE"}, {"BANANA"}, {"ZOO"}}},
      {unionFolded, folded, "", 5, 1, 1},
      {unionW, {{"apple"}, {"APPLE"}, {"banana"}, {"Zoo"}}, "", 5, 1, 2},
      {unionG, {{"APPLE"}, {"Zoo"}, {"apple"}, {"banana"}}},
      {unionFoldedG, folded, "", 5, 1, 1},
      {"SELECT COUNT(*) FROM (SELECT W FROM D/A UNION ALL SELECT W FROM D/B) AS X", {{"4"}}, "", 5, 1, 1},
      {intersect, {{"0"}}},
      {intersect, {{"1"}}, "", 5, 1, 1},
      {intersect, {{"0"}}, "", 5, 1, 2},
      {except, {{"apple"}, {"Zoo"}}},
      {except, {{"Zoo"}}, "", 5, 1, 1},
      // A set operation in a subquery of the WHERE clause, which IN compares in the sequence too.
      {"SELECT ID FROM D/S WHERE W IN (SELECT W FROM D/A INTERSECT SELECT W FROM D/B) ORDER BY ID", {{"1"}, {"2"}, {"3"}}, "", 5, 1, 1},
      {"SELECT ID FROM D/S WHERE W IN (SELECT W FROM D/B) ORDER BY ID", {{"3"}}},
      // LIKE: case counts unless the sequence shares weights; accents share the letter's weight.
      {like, {{"3"}}},
      {like, {{"5"}}, "", 5, 1, 1},
      {like, {{"3"}}, "", 5, 1, 2},
      {"SELECT COUNT(*) FROM D/S WHERE W LIKE 'E%'", {{"1"}}, "", 5, 1, 1},
      {"SELECT COUNT(*) FROM D/S WHERE W NOT LIKE 'A%'", {{"4"}}},
      {"SELECT ID FROM D/S WHERE W LIKE '_P%' ORDER BY ID", {{"3"}}},
      {"SELECT ID FROM D/S WHERE W LIKE 'a\\_b' ESCAPE '\\'", {{"5"}}},
      {"SELECT ID FROM D/S WHERE W LIKE 'A!_B' ESCAPE '!'", {{"5"}}, "", 5, 1, 1},
      {"SELECT ID FROM D/S WHERE W LIKE 'a!b' ESCAPE '!'", {}, "22025"},
      {"SELECT ID FROM D/S WHERE W LIKE 'a%' ESCAPE '!!'", {}, "22019"},
      {"SELECT COUNT(*) FROM D/A WHERE G LIKE 'A%'", {{"0"}}},
      {"SELECT COUNT(*) FROM D/A WHERE G LIKE 'A%'", {{"1"}}, "", 5, 1, 1},
  };
  for (const SqlCase& c : cases) check(c);
}

// Shared weights of the languages whose letters differ: the Nordic letters follow Z in their own
// order, and German ß weighs as SS.
TEST_F(Dialect, SharedWeightsOfLanguages) {
  run("CREATE TABLE D/N (ID INTEGER, W VARCHAR(10))");
  run("INSERT INTO D/N VALUES (1, 'Zeta'), (2, 'Åsa'), (3, 'Ärla'), (4, 'Örn'), (5, 'Ødegaard'), (6, 'Æble'), (7, 'Apfel'), "
      "(8, 'Straße'), (9, 'Strasse'), (10, 'Strasz'), (11, 'über'), (12, 'Yngve'), (13, 'Uhr')");
  const std::string order = "SELECT ID FROM D/N ORDER BY W, ID";
  const auto ids = [](std::initializer_list<int> list) {
    Rows r;
    for (int i : list) r.push_back({std::to_string(i)});
    return r;
  };
  const SqlCase cases[] = {
      {order, ids({6, 7, 3, 2, 5, 4, 8, 9, 10, 11, 13, 12, 1}), "", 5, 1, 1, u"", u"", u"ENU"},
      {order, ids({7, 8, 9, 10, 13, 11, 12, 1, 2, 6, 3, 5, 4}), "", 5, 1, 1, u"", u"", u"SVE"},
      {order, ids({7, 8, 9, 10, 13, 11, 12, 1, 2, 6, 3, 5, 4}), "", 5, 1, 1, u"", u"", u"FIN"},
      {order, ids({7, 8, 9, 10, 13, 11, 12, 1, 6, 3, 5, 4, 2}), "", 5, 1, 1, u"", u"", u"DAN"},
      {order, ids({7, 8, 9, 10, 13, 11, 12, 1, 6, 3, 5, 4, 2}), "", 5, 1, 1, u"", u"", u"NOR"},
      {order, ids({6, 7, 3, 2, 5, 4, 8, 9, 10, 11, 13, 12, 1}), "", 5, 1, 1, u"", u"", u"DEU"},
      // Equal weights: ß and ss in German, Ä and Æ in Swedish; unique weight keeps them apart.
      {"SELECT COUNT(*) FROM D/N WHERE W = 'STRASSE'", {{"2"}}, "", 5, 1, 1, u"", u"", u"DEU"},
      {"SELECT COUNT(*) FROM D/N WHERE W = 'STRASSE'", {{"1"}}, "", 5, 1, 1, u"", u"", u"ENU"},
      {"SELECT COUNT(*) FROM D/N WHERE W = 'STRASSE'", {{"0"}}, "", 5, 1, 2, u"", u"", u"DEU"},
      {"SELECT COUNT(*) FROM D/N WHERE W LIKE 'strasse'", {{"2"}}, "", 5, 1, 1, u"", u"", u"DEU"},
      {"SELECT ID FROM D/N WHERE W LIKE 'ä%' ORDER BY ID", {{"3"}, {"6"}}, "", 5, 1, 1, u"", u"", u"SVE"},
      {"SELECT ID FROM D/N WHERE W LIKE 'a%' ORDER BY ID", {{"7"}}, "", 5, 1, 1, u"", u"", u"SVE"},
      {"SELECT ID FROM D/N WHERE W LIKE 'a%' ORDER BY ID", {{"2"}, {"3"}, {"6"}, {"7"}}, "", 5, 1, 1, u"", u"", u"DEU"},
      {"SELECT MIN(W), MAX(W) FROM D/N", {{"Apfel", "Örn"}}, "", 5, 1, 1, u"", u"", u"SVE"},
      {"SELECT MIN(W), MAX(W) FROM D/N", {{"Apfel", "Åsa"}}, "", 5, 1, 2, u"", u"", u"DAN"},
  };
  for (const SqlCase& c : cases) check(c);
}

}  // namespace
}  // namespace hcy::test
