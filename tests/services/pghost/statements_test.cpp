// Statements on a host server: the same SQL answers with the same rows and descriptions as on the
// embedded host, decimals stay exact, rows come in blocks through a cursor, and the failures only a
// server has (an interrupt, an ended conversation, a server that stops) raise the communication
// exception.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/server_fixture.hpp"

namespace hcy::test {
namespace {

using ServerStatementTest = ServerTest;

// Each table is built through both(), so the embedded connection and the server start from the
// same rows before sameAnswer() compares them. The exact decimal is then read back from the server
// alone, against a literal.
TEST_F(ServerStatementTest, TheSameSqlAnswersAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(31, 9), QTY NUMERIC(5, 0), "
       "BORN DATE, SEEN TIMESTAMP, NOTE VARCHAR(20), WEIGHT DOUBLE, SMALL SMALLINT, BIG BIGINT)");
  // The values sit at the edges of their types. The price fills DECIMAL(31, 9) with 22 digits
  // before the point and 9 after it, and 9007199254740993 is 2^53 + 1, the first whole number a
  // double cannot hold, so a detour through a double would show in either column.
  both("INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 1234567890123456789012.123456789, 42, '2024-01-31', "
       "NULL, 'green', 0.5, -3, 9007199254740993)");
  // The columns left out become null, so the comparison also covers null cells of the decimal,
  // date, timestamp and floating types.
  both("INSERT INTO SHOP/ITEMS (ID, NAME) VALUES (2, 'Cake')");
  both("UPDATE SHOP/ITEMS SET NOTE = 'sweet' WHERE ID = 2");
  // The list mixes a plain select, a self-join ordered by column position, results without rows
  // and catalog views. In the QADBXFIL query the literal runs straight into AND with no blank
  // between them, and it has to parse that way.
  const char* queries[] = {
      "SELECT * FROM SHOP/ITEMS ORDER BY ID",
      "SELECT NAME, PRICE FROM SHOP/ITEMS WHERE ID = 1 FOR FETCH ONLY",
      "SELECT I.ID, J.NAME FROM SHOP/ITEMS I, SHOP/ITEMS J WHERE I.ID = J.ID ORDER BY 1 DESC",
      "SELECT ID FROM SHOP/ITEMS WHERE ID > 5",
      // The host's catalog views, as the library queries them.
      "SELECT COLUMN_NAME, COLUMN_TEXT FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='SHOP' AND TABLE_NAME='ITEMS' FOR FETCH ONLY",
      "SELECT DBXFIL,DBXATR,DBXTYP,DBXTXT,DBXLFI FROM QSYS/QADBXFIL WHERE DBXLIB = 'SHOP'AND (DBXLFI = 'ITEMS')",
      "SELECT COLUMN_NAME FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='SHOP' AND TABLE_NAME='NONE'",
  };
  for (const char* sql : queries) sameAnswer(sql);
  // 31 digits, never through a double.
  const QueryResult q = query("SELECT PRICE FROM SHOP/ITEMS WHERE ID = 1", kDcNamesLong, server_.get());
  // This is an ASSERT because the next line indexes the first row, which must not happen on an
  // empty result.
  ASSERT_EQ(q.rows.size(), 1u);
  EXPECT_EQ(q.rows[0][0], "1234567890123456789012.123456789");
}

// One row is read in the host's own cell format, and the same literal bytes are expected from both
// connections. Comparing the two only with each other would miss an error they share.
TEST_F(ServerStatementTest, HostFormsOfTheCells) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/F (P DECIMAL(5, 2), Z NUMERIC(3, 0), I INTEGER, C CHAR(3), G GRAPHIC(2), B CHAR(2) FOR BIT DATA)");
  both("INSERT INTO SHOP/F VALUES (-12.34, -7, 258, 'AB', 'xy', X'0AFF')");
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    auto st = hostDatabase().createStatement();
    st->attach(*on);
    ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT * FROM SHOP/F"), kDcNamesLong), 0);
    DcResultSet& rs = st->result();
    // The kind is set for all six columns before the first cell is read, since it decides the form
    // in which cell() delivers the value.
    for (uint32_t c = 1; c <= 6; ++c) rs.setColumnType(c, kDcKindHost);
    DcCell cell;
    // Copies the bytes out of the shared cell, because the next call fills the same cell again.
    auto bytes = [&](uint32_t c) {
      EXPECT_EQ(rs.cell(1, c, &cell), 0);
      return std::vector<uint8_t>(cell.data(), cell.data() + cell.length);
    };
    // DECIMAL(5, 2) holds -12.34 as the digits 01234 followed by the sign half-byte D, which gives
    // 01 23 4D. The decimal point is not stored.
    EXPECT_EQ(bytes(1), (std::vector<uint8_t>{0x01, 0x23, 0x4D}));  // packed, negative
    // NUMERIC(3, 0) takes one byte a digit. -7 becomes 007, and the sign replaces the upper half
    // of the last byte: F0 F0 D7.
    EXPECT_EQ(bytes(2), (std::vector<uint8_t>{0xF0, 0xF0, 0xD7}));  // EBCDIC zoned
    // 258 is 1 * 256 + 2, so the last two of the four bytes are 1 and 2. In little-endian order
    // they would come first.
    EXPECT_EQ(bytes(3), (std::vector<uint8_t>{0, 0, 1, 2}));        // big-endian
    EXPECT_EQ(bytes(4), (std::vector<uint8_t>{0xC1, 0xC2, 0x40}));  // EBCDIC, blank kept
    EXPECT_EQ(bytes(5), (std::vector<uint8_t>{0, 'x', 0, 'y'}));    // UTF-16BE graphic
    // FOR BIT DATA keeps the column out of any character conversion, so 0A FF comes back as it was
    // inserted.
    EXPECT_EQ(bytes(6), (std::vector<uint8_t>{0x0A, 0xFF}));        // raw bytes
  }
}

// Fills and executes a parameter block of a prepared blocked INSERT on `on`; the block's result.
int32_t insertBlock(DcConnection& on, const std::string& sql, int rows, int firstId, DcMessageRecord* record) {
  auto st = hostDatabase().createStatement();
  st->attach(on);
  DcSqlText text(fromUtf8(sql));
  DcPrepareOptions options;
  options.text = &text;
  // A failed prepare returns here with *record untouched. The record is filled only after the
  // block has run.
  if (const int32_t rc = st->prepare(options)) return rc;
  // Both forms of the INSERT used with this function have five parameters. The marker in front of
  // ROWS stands for the row count and is not one of them.
  EXPECT_EQ(st->parameterCount(), 5u);
  DcColumnDescriptor d;
  EXPECT_TRUE(st->parameter(2, &d));
  // An SQL type code plus one is the same type with nulls allowed, and column P is declared
  // without NOT NULL.
  EXPECT_EQ(d.sqlType, kSqlDecimal + 1);
  EXPECT_EQ(d.precision, 7);
  EXPECT_EQ(d.scale, 2);
  auto block = hostDatabase().createParameterBlock();
  // This is the room in the block. How many of its rows are sent is told separately by
  // setRowCount() before execute().
  EXPECT_EQ(block->setRowsPerBlock(static_cast<uint32_t>(rows)), 0);
  EXPECT_EQ(block->attach(*st, 5), 0);
  // Each parameter gets a different kind so that one block exercises several conversions. The kind
  // also fixes how the bytes given to setValue() are read.
  block->setParameterType(1, kDcKindDefault);  // little-endian integer
  block->setParameterType(2, kDcKindHost);     // packed
  block->setParameterType(3, kDcKindPcText);
  block->setParameterType(4, kDcKindPcText);
  block->setParameterType(5, kDcKindUtf16);
  for (int r = 1; r <= rows; ++r) {
    // With rows = 3 and firstId = 10 the keys are 10, 11, 10, so the third row breaks the primary
    // key. With rows = 2 they are firstId and firstId + 1, because the repeat needs more than two
    // rows.
    const int32_t id = firstId + (r == rows && rows > 2 ? 0 : r - 1);  // a last row that repeats the first key
    EXPECT_EQ(block->setValue(r, 1, &id, 4), 0);
    // The digits 0123456 with the scale of 2 make 1234.56. The last half-byte is the sign, C for
    // plus and D for minus.
    const uint8_t packed[] = {0x01, 0x23, 0x45, static_cast<uint8_t>(r % 2 ? 0x6C : 0x6D)};
    // Row 2 sends a null here and asks for the column's default in parameter 4, so a single block
    // mixes values, a null and a default.
    if (r == 2) EXPECT_EQ(block->setNull(r, 2), 0);
    else EXPECT_EQ(block->setValue(r, 2, packed, 4), 0);
    EXPECT_EQ(block->setValue(r, 3, "2024-02-29", 10), 0);
    if (r == 2) EXPECT_EQ(block->setDefault(r, 4), 0);
    else EXPECT_EQ(block->setValue(r, 4, "2024-02-29-23.59.58.000123", 26), 0);
    // The length goes in as bytes, not characters: the note of row 1 is three UTF-16 units long
    // and is passed as 6. The accented letter shows whether the text is converted rather than
    // copied.
    const std::u16string note = u"n\u00e9" + fromUtf8(std::to_string(r));
    EXPECT_EQ(block->setValue(r, 5, note.data(), static_cast<uint32_t>(2 * note.size())), 0);
  }
  block->setRowCount(static_cast<uint32_t>(rows));
  // The block is executed, but the message is read from the statement it is attached to.
  const int32_t rc = block->execute();
  *record = st->messageRecord();
  return rc;
}

// Each connection takes a good block with keys 1 and 2 and then a block that fails on its third
// row. The tables are compared afterwards, so they have to agree on what was kept as well as on
// the codes.
TEST_F(ServerStatementTest, ParameterBlocksInsertAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/T (ID INTEGER NOT NULL PRIMARY KEY, P DECIMAL(7, 2), D DATE, TS TIMESTAMP DEFAULT '2000-01-01-00.00.00', N VARCHAR(10))");
  const std::string insert = "INSERT INTO SHOP/T ? ROWS VALUES (?, ?, ?, ?, ?)";
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    DcMessageRecord r;
    EXPECT_EQ(insertBlock(*on, insert, 2, 1, &r), 0) << toUtf8(r.firstLevelText);
    // A block whose third row repeats a key: nothing of it stays, the message names the row.
    EXPECT_EQ(insertBlock(*on, "INSERT INTO SHOP/T (ID, P, D, TS, N) VALUES (?, ?, ?, ?, ?)", 3, 10, &r), kDcValueError);
    EXPECT_NE(toUtf8(r.firstLevelText).find("Row 3"), std::string::npos) << toUtf8(r.firstLevelText);
  }
  const char* sql = "SELECT * FROM SHOP/T ORDER BY ID";
  const QueryResult embedded = query(sql), server = query(sql, kDcNamesLong, server_.get());
  // Two rows prove that the failed block left nothing behind: keys 10 and 11 came before the bad
  // row and would be here if rows were kept one by one.
  ASSERT_EQ(embedded.rows.size(), 2u);
  EXPECT_EQ(server.rows, embedded.rows);
  // Checks the packed value against a literal too, since two equal but wrong answers would pass
  // the comparison above.
  EXPECT_EQ(server.rows[0][1], "1234.56");
}

// Prepares `sql` on `on`: the prepare's code and message, the parameters' descriptions into *params.
std::unique_ptr<DcStatement> prepared(DcConnection& on, const std::string& sql, int32_t* code, DcMessageRecord* record,
                                      std::vector<DcColumnDescriptor>* params) {
  // The statement is returned even when the prepare fails, so callers must look at *code before
  // they use it.
  auto st = hostDatabase().createStatement();
  st->attach(on);
  DcSqlText text(fromUtf8(sql));
  DcPrepareOptions options;
  options.text = &text;
  *code = st->prepare(options);
  *record = st->messageRecord();
  // Parameters are numbered from 1. The test of *code leaves *params empty after a failed prepare.
  for (uint32_t i = 1; *code == 0 && i <= st->parameterCount(); ++i) {
    DcColumnDescriptor d;
    EXPECT_TRUE(st->parameter(i, &d));
    // Appends without clearing, so the caller passes an empty vector for each statement.
    params->push_back(d);
  }
  return st;
}

// Prepares a query with markers on `on`, opens it with the PC texts of `values` through a parameter
// block, and reads its rows; the parameters' descriptions into *params.
QueryResult openWithValues(DcConnection& on, const std::string& sql, const std::vector<const char*>& values,
                           std::vector<DcColumnDescriptor>* params) {
  QueryResult q;
  auto st = prepared(on, sql, &q.code, &q.record, params);
  // A failed prepare is reported through the same code and record as a failed open, with no rows.
  if (q.code) return q;
  auto block = hostDatabase().createParameterBlock();
  EXPECT_EQ(block->attach(*st, static_cast<uint32_t>(values.size())), 0);
  for (uint32_t i = 1; i <= values.size(); ++i) {
    block->setParameterType(i, kDcKindPcText);
    // Parameters count from 1 and the vector from 0, hence i - 1. The text is passed by its length
    // without the closing zero, and a null pointer in `values` stands for an SQL null.
    if (values[i - 1]) EXPECT_EQ(block->setValue(1, i, values[i - 1], static_cast<uint32_t>(std::strlen(values[i - 1]))), 0);
    else EXPECT_EQ(block->setNull(1, i), 0);
  }
  block->setRowCount(1);
  // Executing the block of a prepared query opens the query. A result without rows gives
  // kDcEndOfData, so the rows are read only on 0.
  q.code = block->execute();
  q.record = st->messageRecord();
  if (q.code == 0) readResult(st->result(), &q);
  return q;
}

// Every query runs with the same values on both connections. Codes, rows and the description of
// each marker must agree, and the embedded host's rows are also held against literals.
TEST_F(ServerStatementTest, QueriesWithMarkersAreDescribedAndOpenedWithValuesAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/E (ID INTEGER NOT NULL, NAME CHAR(8), SAL DECIMAL(9, 2), HIRED DATE)");
  both("INSERT INTO SHOP/E VALUES (1, 'ADAMS', 1200.50, '2001-02-03'), (2, 'BAKER', 99.99, '1999-12-31'), "
       "(3, 'ALLEN', 100.01, '2010-06-30')");
  struct Case {
    const char* sql;
    std::vector<const char*> values;
    std::vector<std::vector<std::string>> rows;
  };
  // In the second case 100.01 > 100.00, the name is ALLEN and 2010-06-30 lies before 2011-01-01,
  // so only ID 3 is left. Adding up all three conditions matters because each marker takes its
  // type from a different column.
  const Case cases[] = {
      {"SELECT NAME FROM SHOP/E WHERE ID = ? /*LABEL Employee ENDLABEL*/ OR ID = 2 ORDER BY ID", {"1"}, {{"ADAMS   "}, {"BAKER   "}}},
      {"SELECT ID, SAL FROM SHOP/E WHERE SAL > ? AND NAME = ? AND HIRED < ?", {"100.00", "ALLEN", "2011-01-01"}, {{"3", "100.01"}}},
      {"SELECT E.ID FROM SHOP/E E WHERE ? < E.SAL AND E.HIRED BETWEEN ? AND '2005-01-01'", {"1000", "2000-01-01"}, {{"1"}}},
      // Markers no column types: in lists, arithmetic, function arguments, CASE.
      {"SELECT ID FROM SHOP/E WHERE ID IN (?, ?) ORDER BY ID", {"1", "3"}, {{"1"}, {"3"}}},
      {"SELECT ID, ? + 1 FROM SHOP/E WHERE ID = 1", {"5"}, {{"1", "6"}}},
      {"SELECT ID FROM SHOP/E WHERE ID BETWEEN ? AND ? ORDER BY ID", {"2", "5"}, {{"2"}, {"3"}}},
      {"SELECT CASE WHEN ID = ? THEN 'ONE' ELSE 'OTHER' END FROM SHOP/E ORDER BY ID", {"2"}, {{"OTHER"}, {"ONE"}, {"OTHER"}}},
      {"SELECT ID FROM SHOP/E WHERE UPPER(NAME) = UPPER(?)", {"baker"}, {{"2"}}},
      {"SELECT ID FROM SHOP/E WHERE SUBSTR(NAME, ?, 2) = 'LL'", {"2"}, {{"3"}}},
      // No row, and a null that matches none.
      {"SELECT ID FROM SHOP/E WHERE ID = ?", {"7"}, {}},
      {"SELECT ID FROM SHOP/E WHERE NAME = ?", {nullptr}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<DcColumnDescriptor> embeddedParams, serverParams;
    const QueryResult embedded = openWithValues(*connection_, c.sql, c.values, &embeddedParams);
    const QueryResult server = openWithValues(*server_, c.sql, c.values, &serverParams);
    // An empty list of expected rows also means the code kDcEndOfData, so a case needs no code of
    // its own.
    ASSERT_EQ(embedded.code, c.rows.empty() ? kDcEndOfData : 0) << toUtf8(embedded.record.firstLevelText);
    EXPECT_EQ(server.code, embedded.code) << toUtf8(server.record.firstLevelText);
    EXPECT_EQ(embedded.rows, c.rows);
    EXPECT_EQ(server.rows, embedded.rows);
    ASSERT_EQ(embeddedParams.size(), c.values.size());
    // The sizes are asserted first because the loop indexes both vectors with the same k.
    ASSERT_EQ(serverParams.size(), embeddedParams.size());
    for (size_t k = 0; k < serverParams.size(); ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_EQ(serverParams[k].sqlType, embeddedParams[k].sqlType);
      EXPECT_EQ(serverParams[k].length, embeddedParams[k].length);
      EXPECT_EQ(serverParams[k].precision, embeddedParams[k].precision);
      EXPECT_EQ(serverParams[k].scale, embeddedParams[k].scale);
      EXPECT_EQ(serverParams[k].ccsid, embeddedParams[k].ccsid);
    }
  }
  // Both ends of a BETWEEN take the column's type.
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    std::vector<DcColumnDescriptor> params;
    openWithValues(*on, "SELECT ID FROM SHOP/E WHERE ID BETWEEN ? AND ?", {"1", "2"}, &params);
    ASSERT_EQ(params.size(), 2u);
    // ID is declared NOT NULL, yet the marker compared with it is described as an integer that
    // allows nulls, hence the + 1.
    EXPECT_EQ(params[0].sqlType, kSqlInteger + 1);
    EXPECT_EQ(params[1].sqlType, kSqlInteger + 1);
  }
  // A marker without a value fails the open, on both.
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    auto st = hostDatabase().createStatement();
    st->attach(*on);
    DcSqlText text(u"SELECT ID FROM SHOP/E WHERE ID = ?");
    DcPrepareOptions options;
    options.text = &text;
    ASSERT_EQ(st->prepare(options), 0);
    auto block = hostDatabase().createParameterBlock();
    ASSERT_EQ(block->attach(*st, 1), 0);
    // One row is announced although setValue() was never called for it. That differs from the null
    // case above, where setNull() supplies the value.
    block->setRowCount(1);
    EXPECT_EQ(block->execute(), kDcValueError);
    EXPECT_NE(toUtf8(st->messageRecord().firstLevelText).find("no value"), std::string::npos);
  }
}

// Each expression is selected by itself, so a difference points at one function or operator. The
// second row has nulls in NOTE and G, which shows how an expression treats null next to a row
// where it has a value.
TEST_F(ServerStatementTest, ExpressionsAreDescribedAndAnswerAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/X (ID INTEGER NOT NULL, NAME CHAR(8) NOT NULL, NOTE VARCHAR(12), SAL DECIMAL(9, 2), "
       "Q NUMERIC(5, 0), R DOUBLE, S SMALLINT, B BIGINT, D DATE, T TIME, TS TIMESTAMP, G GRAPHIC(4))");
  both("INSERT INTO SHOP/X VALUES (1, 'ADAMS', 'first', 1200.50, 7, 0.5, -3, 9000000000, '2001-02-03', '10.11.12', "
       "'2001-02-03-10.11.12.000000', 'ab'), (2, 'BAKER', NULL, 99.99, 12, 2.25, 4, 1, '1999-12-31', '23.59.59', "
       "'1999-12-31-23.59.59.123456', NULL)");
  // Not among them where the answers differ: VARCHAR(x) and DOUBLE(x) are not served; CAST to a shorter VARCHAR cuts the text; on the
  // embedded host TIME + minutes fails and AVG of a decimal goes through a double.
  const char* expressions[] = {
      // Functions of text, numbers and dates.
      "UPPER(NOTE)", "LOWER(NOTE)", "LENGTH(NOTE)", "TRIM(NAME)", "RTRIM(NAME)", "SUBSTR(NOTE, 2)", "SUBSTR(NAME, 2, 3)",
      "SUBSTR(NOTE, 1, 2)", "LEFT(NAME, 3)", "RIGHT(NOTE, 2)", "UPPER(NAME)", "LENGTH(NAME)", "SUBSTR(NAME, 2)",
      "REPLACE(NAME, 'A', 'xy')", "VALUE(NOTE, NAME)", "RIGHT(X.NAME, 4)", "CASE WHEN UPPER(NAME) = 'ADAMS' THEN 1 ELSE 0 END", "LOCATE('A', NAME)", "REPLACE(NOTE, 'i', 'xy')",
      "ABS(S)", "MOD(ID, 2)", "ROUND(SAL, 1)", "TRUNCATE(SAL, 0)", "CEILING(R)", "FLOOR(SAL)", "HEX(NAME)",
      "YEAR(D)", "MONTH(TS)", "DAYS(D)", "HOUR(T)", "CHAR(D)", "CHAR(SAL)", "CHAR(ID)", "DECIMAL(R, 5, 2)",
      "INTEGER(SAL)", "COALESCE(NOTE, 'none')", "VALUE(NOTE, '-')", "NULLIF(ID, 1)",
      // CASE, CAST and ||.
      "CASE WHEN ID = 1 THEN 'one' ELSE NOTE END", "CASE ID WHEN 1 THEN SAL ELSE Q END",
      "CAST(SAL AS INTEGER)", "CAST(ID AS CHAR(4))", "CAST(Q AS DECIMAL(7, 2))",
      "CAST(D AS CHAR(10))", "NAME || NOTE", "NOTE || 'x'", "NAME CONCAT '!'",
      // Arithmetic of mixed types.
      "ID + 1", "ID + S", "ID * B", "SAL + Q", "SAL * Q", "SAL / 3", "SAL - R", "Q / ID", "S + 1.5", "-SAL", "ID * 2.5",
      // Dates and times.
      "D + 1 DAY", "D - 2 MONTHS", "TS + 3 HOURS", "D - '2001-01-01'", "CURRENT DATE - CURRENT DATE",
  };
  for (const char* x : expressions) sameAnswer(std::string("SELECT ") + x + " FROM SHOP/X X ORDER BY ID");
  // Functions that follow their argument's type, of expressions too, in the connection's formats.
  DcAttributes usa;
  // The formats are changed on both connections alike and only after the first list has run. The
  // queries from here on are answered in the new formats.
  usa.dateFormat = 4, usa.timeFormat = 1;
  ASSERT_EQ(connection_->applyAttributes(usa), 0);
  ASSERT_EQ(server_->applyAttributes(usa), 0);
  // Some lengths step just over a limit. NOTE is VARCHAR(12), so NOTE || 'x' has at most 13
  // characters, and LEFT is asked for 13 and then 14. RIGHT likewise asks for 5 characters of a
  // 4-character SUBSTR.
  const char* typed[] = {"CHAR(D)", "CHAR(D + 1 DAY)", "CHAR(DATE(TS))", "CHAR(T)", "LEFT(NOTE || 'x', 13)",
                         "LEFT(NOTE || 'x', 14)", "RIGHT(SUBSTR(NAME, 1, 4), 5)", "LEFT(X.NOTE, 2)", "DIGITS(Q)",
                         "DIGITS(SAL + 1)", "DIGITS(ID)"};
  for (const char* x : typed) sameAnswer(std::string("SELECT ") + x + " FROM SHOP/X X ORDER BY ID");
  // Aggregates, over the whole table and by group.
  const char* aggregates[] = {"COUNT(*)", "COUNT(NOTE)", "SUM(SAL)", "SUM(ID)", "AVG(ID)", "MIN(NAME)",
                              "MAX(D)", "MAX(SAL + 1)", "SUM(R)", "MIN(NOTE)"};
  // ID is unique, so every group holds one row. For ID 2 the note is null, which makes COUNT(NOTE)
  // 0 and MIN(NOTE) null, while over the whole table that row is merely skipped.
  for (const char* x : aggregates) {
    sameAnswer(std::string("SELECT ") + x + " FROM SHOP/X");
    sameAnswer(std::string("SELECT ID, ") + x + " FROM SHOP/X GROUP BY ID ORDER BY ID");
  }
}

// A value of a parameter block that asks for the column's default.
const char kDefault[] = "<default>";

// The outcome of one data change, in a form that can be compared between the connections. After a
// failed prepare, rows stays 0 and params stays empty.
struct ChangeResult {
  int32_t code = 0;
  std::string text;
  uint64_t rows = 0;
  std::vector<DcColumnDescriptor> params;
};

// Prepares a data change with markers on `on` and runs it with a parameter block of the PC texts of
// `rows` (null: a null value, kDefault: the default).
ChangeResult changeWithValues(DcConnection& on, const std::string& sql, const std::vector<std::vector<const char*>>& rows) {
  ChangeResult out;
  DcMessageRecord record;
  auto st = prepared(on, sql, &out.code, &record, &out.params);
  out.text = toUtf8(record.firstLevelText);
  if (out.code) return out;
  // Without a block the markers have no values.
  EXPECT_EQ(st->execute(), kDcSqlError);
  auto block = hostDatabase().createParameterBlock();
  EXPECT_EQ(block->attach(*st, static_cast<uint32_t>(out.params.size())), 0);
  block->setRowsPerBlock(static_cast<uint32_t>(rows.size()));
  for (uint32_t r = 1; r <= rows.size(); ++r)
    for (uint32_t i = 1; i <= rows[r - 1].size(); ++i) {
      // The value is compared with kDefault by address, not by content. A case has to pass the
      // array itself, and a text that merely spells the same would be sent as a value.
      const char* v = rows[r - 1][i - 1];
      block->setParameterType(i, kDcKindPcText);
      if (!v) block->setNull(r, i);
      else if (v == kDefault) block->setDefault(r, i);
      else block->setValue(r, i, v, static_cast<uint32_t>(std::strlen(v)));
    }
  block->setRowCount(static_cast<uint32_t>(rows.size()));
  out.code = block->execute();
  out.text = toUtf8(st->messageRecord().firstLevelText);
  // The count is taken from the statement after the block has run, and it is read for a failed
  // block as well, so the connections must agree there too.
  out.rows = st->rowsAffected();
  return out;
}

// The cases run in order on one table, and each starts from what the ones before it left. Moving
// or adding a case therefore changes the rows expected at the end.
TEST_F(ServerStatementTest, ChangesWithMarkersRunWithTheirValuesAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/E (ID INTEGER NOT NULL, NAME CHAR(8), SAL DECIMAL(9, 2), HIRED DATE, NOTE VARCHAR(10) DEFAULT 'none')");
  // Row 4 has a name with a doubled quote and a question mark inside the literal. The second case
  // excludes it by that name, which works only if the literal is read as a whole.
  both("INSERT INTO SHOP/E (ID, NAME, SAL, HIRED) VALUES (1, 'ADAMS', 1200.50, '2001-02-03'), (2, 'BAKER', 99.99, '1999-12-31'), "
       "(3, 'ALLEN', 100.01, '2010-06-30'), (4, 'it''s ?', 1, '2000-01-01')");
  struct Case {
    const char* sql;
    std::vector<std::vector<const char*>> rows;
  };
  const Case cases[] = {
      {"UPDATE SHOP/E SET SAL = ?, NAME = ? WHERE ID = ?", {{"1300.25", "ADA", "1"}, {"50", "BEA", "2"}}},
      // A marker in a literal or a comment is none.
      {"UPDATE SHOP/E SET SAL = SAL + ? /* ? */ WHERE HIRED < ? AND NAME <> 'it''s ?'", {{"1", "2005-01-01"}}},
      {"UPDATE SHOP/E E SET NOTE = ? WHERE E.ID IN (?, ?)", {{nullptr, "3", "4"}}},
      {"INSERT INTO SHOP/E (ID, NAME, SAL, HIRED) VALUES (?, 'NEW', ? * 2, ?)", {{"10", "5.5", "2020-02-29"}}},
      {"INSERT INTO SHOP/E ? ROWS VALUES (?, ?, 7.5, '2021-01-01', ?)", {{"11", "X", "x"}, {"12", "Y", kDefault}}},
      {"INSERT INTO SHOP/E (ID, SAL, NOTE) VALUES (?, 1, ?)", {{"13", kDefault}}},
      {"DELETE FROM SHOP/E WHERE NAME LIKE ? OR ID = ?", {{"X%", "13"}}},
      // A refused value fails the block, which leaves the table as it was.
      {"INSERT INTO SHOP/E (ID, NAME, SAL) VALUES (?, 'Z', 3)", {{"20"}, {nullptr}}},
      {"DELETE FROM SHOP/E WHERE ID = ? AND ? = 'x'", {{"1", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const ChangeResult embedded = changeWithValues(*connection_, c.sql, c.rows);
    const ChangeResult server = changeWithValues(*server_, c.sql, c.rows);
    EXPECT_EQ(server.code, embedded.code) << server.text << " / " << embedded.text;
    EXPECT_EQ(server.text, embedded.text);
    EXPECT_EQ(server.rows, embedded.rows);
    // The length of the first row is the number of markers expected. For the INSERT with ? ROWS it
    // is 3, as the marker before ROWS is not described as a parameter.
    ASSERT_EQ(embedded.params.size(), c.rows[0].size());
    ASSERT_EQ(server.params.size(), embedded.params.size());
    for (size_t k = 0; k < server.params.size(); ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_EQ(server.params[k].sqlType, embedded.params[k].sqlType);
      EXPECT_EQ(server.params[k].length, embedded.params[k].length);
      EXPECT_EQ(server.params[k].precision, embedded.params[k].precision);
      EXPECT_EQ(server.params[k].scale, embedded.params[k].scale);
      EXPECT_EQ(server.params[k].ccsid, embedded.params[k].ccsid);
      EXPECT_EQ(server.params[k].name, embedded.params[k].name);
    }
    // Compares the whole table after every case, so a change that reports the right count but
    // touches the wrong rows is caught at the case that made it.
    sameAnswer("SELECT * FROM SHOP/E ORDER BY ID");
  }
  const QueryResult rows = query("SELECT ID, NAME, SAL, NOTE FROM SHOP/E ORDER BY ID", kDcNamesLong, server_.get());
  // ID 1 is set to 1300.25 and then raised by 1. ID 2 goes from 50 to 51.00, and ID 4 keeps 1.00
  // because its name is excluded. ID 10 gets 5.5 * 2 = 11.00. IDs 11 and 13 are deleted again, and
  // ID 20 never stays because its block failed on a null key.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "ADA     ", "1301.25", "none"}, {"2", "BEA     ", "51.00", "none"}, {"3", "ALLEN   ", "100.01", "<null>"},
      {"4", "it's ?  ", "1.00", "<null>"}, {"10", "NEW     ", "11.00", "none"}, {"12", "Y       ", "7.50", "none"}};
  EXPECT_EQ(rows.rows, expected);
}

TEST_F(ServerStatementTest, CatalogRequestsAnswerAsOnTheEmbeddedHost) {
  both("CREATE SCHEMA SHOP");
  both("CREATE SCHEMA MORE");
  both("CREATE TABLE SHOP/ITEMS (ID INTEGER)");
  both("CREATE TABLE MORE/ORDERS (ID INTEGER)");
  // Rows of a request as text, and the first byte of each row's record.
  auto rows = [](DcCatalogRequest& r) {
    std::vector<std::string> out;
    DcResultSet& rs = r.result();
    // The kinds are set on every call, since the requests may answer with different columns.
    for (uint32_t c = 1; c <= rs.columnCount(); ++c) rs.setColumnType(c, kDcKindUtf16);
    DcCell cell;
    // Reads only the block that came with the answer. Nothing is fetched after it.
    for (uint32_t row = 1; row <= rs.blockRowCount(); ++row) {
      std::string line;
      for (uint32_t c = 1; c <= rs.columnCount(); ++c) {
        rs.cell(row, c, &cell);
        line += toUtf8(cell.text()) + "|";
      }
      // The first byte of the raw record is added as a number, so rows with equal cells but a
      // different first byte still compare unequal.
      out.push_back(line + std::to_string(rs.rowData(row).at(0)));
    }
    return out;
  };
  // Everything one connection answered, kept together so that the whole sequence can be compared
  // at once.
  struct Answer {
    std::vector<int32_t> codes;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::u16string> list;
  };
  // One request object serves the whole sequence. The rows of each answer are copied out before
  // the next call, because they are all read through the same result.
  auto ask = [&](DcConnection& on) {
    Answer a;
    auto r = hostDatabase().createCatalogRequest();
    r->attach(on);
    // The four calls add a new name, a name in lower case, a name already listed and a library
    // that was not created. Their codes are compared between the connections, and the list
    // expected below holds just MORE and SHOP.
    a.codes.push_back(r->addLibrary(u"SHOP", 1));
    a.codes.push_back(r->addLibrary(u"more", 0));
    a.codes.push_back(r->addLibrary(u"SHOP", 1));
    a.codes.push_back(r->addLibrary(u"NOSUCH", 1));
    a.list = on.libraryList();
    a.codes.push_back(r->objectInformation(140, u"*USRLIBL", 0x80000000, 0));
    a.rows.push_back(rows(*r));
    a.codes.push_back(r->filesOfLibrary(140, u"SHOP", u"", false, 1, 1, 1, 0x8000000, 0));
    a.rows.push_back(rows(*r));
    a.codes.push_back(r->filesOfLibrary(140, u"*LIBL", u"ORDERS", false, 1, 1, 1, 0x8000000, 0));
    a.rows.push_back(rows(*r));
    a.codes.push_back(r->listMembers(140, u"SHOP", u"ITEMS", 0, u"", 0x30000000, 0));
    a.rows.push_back(rows(*r));
    // Only the codes matter for these two, one for a file that exists and one for a file that does
    // not.
    a.codes.push_back(r->objectInformation(132, u"SHOP/ITEMS", 0x80000000, 0));
    a.codes.push_back(r->objectInformation(132, u"SHOP/NONE", 0x80000000, 0));
    return a;
  };
  const Answer embedded = ask(*connection_), server = ask(*server_);
  EXPECT_EQ(server.codes, embedded.codes);
  EXPECT_EQ(server.rows, embedded.rows);
  EXPECT_EQ(server.list, embedded.list);
  // Holds the embedded list against a literal. As the server's list equals it, both are known to
  // have MORE ahead of SHOP.
  EXPECT_EQ(embedded.list, (std::vector<std::u16string>{u"MORE", u"SHOP"}));
  // Unqualified names follow the library list on the server too.
  EXPECT_EQ(query("SELECT ID FROM ORDERS", kDcNamesLong, server_.get()).code, kDcEndOfData);
}

TEST_F(ServerStatementTest, AServerThatStopsInTheMiddleOfAnUploadKeepsOnlyWholeBlocks) {
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/T (ID INTEGER NOT NULL PRIMARY KEY, P DECIMAL(7, 2), D DATE, TS TIMESTAMP, N VARCHAR(10))");
  DcMessageRecord r;
  // This block is complete before the server stops, so keys 1 and 2 are the rows that must
  // survive.
  ASSERT_EQ(insertBlock(*server_, "INSERT INTO SHOP/T ? ROWS VALUES (?, ?, ?, ?, ?)", 2, 1, &r), 0);
  ASSERT_TRUE(PgCluster::instance().stop());
  // insertBlock() has to leave by the exception. A normal return, whatever its code, reaches
  // ADD_FAILURE.
  try {
    insertBlock(*server_, "INSERT INTO SHOP/T ? ROWS VALUES (?, ?, ?, ?, ?)", 2, 10, &r);
    ADD_FAILURE() << "the block was taken without a server";
  } catch (const DcCommException& e) {
    EXPECT_EQ(e.code(), kCommConnectionLost);
  }
  // The cluster is shared through instance(), so it has to run again for the query below and for
  // the tests that follow.
  ASSERT_TRUE(PgCluster::instance().start());
  // The old connection is lost, so a new sign-on reads the table. The system is declared first and
  // therefore destroyed last, after the connection made on it.
  std::unique_ptr<HostSystem> system;
  std::unique_ptr<DcConnection> again;
  connectToServer(&system, &again);
  EXPECT_EQ(query("SELECT ID FROM SHOP/T ORDER BY ID", kDcNamesLong, again.get()).rows,
            (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

TEST_F(ServerStatementTest, RowsComeInBlocksThroughACursor) {
  both("CREATE SCHEMA SHOP");
  // The table exists on the server only: generate_series is a PostgreSQL function, and the cursor
  // is what this test is about.
  ASSERT_EQ(exec("CREATE TABLE SHOP/NUMS (N INTEGER NOT NULL, T CHAR(100))", nullptr, server_.get()), 0);
  ASSERT_EQ(exec("INSERT INTO SHOP/NUMS SELECT G, 'row' FROM generate_series(1, 20000) G", nullptr, server_.get()), 0);
  auto st = hostDatabase().createStatement();
  st->attach(*server_);
  ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT N FROM SHOP/NUMS ORDER BY N"), kDcNamesLong), 0);
  DcResultSet& rs = st->result();
  rs.setColumnType(1, kDcKindInt64);
  int64_t expected = 1;
  uint32_t blocks = 0, largest = 0;
  DcCell cell;
  // Opening the query already delivers the first block, so it is read before the first fetch().
  // Each successful fetch() replaces it with the next block, and any other code ends the loop.
  do {
    ++blocks;
    largest = std::max(largest, rs.blockRowCount());
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      ASSERT_EQ(rs.cell(r, 1, &cell), 0);
      int64_t v;
      std::memcpy(&v, cell.data(), 8);
      // The values must be 1, 2, 3 and so on across block borders, so a row lost or repeated
      // between two blocks fails at once.
      ASSERT_EQ(v, expected++);
    }
  } while (rs.fetch() == 0);
  // The counter stands one past the last value read, so 20001 means that all 20000 rows came.
  EXPECT_EQ(expected, 20001);
  // More than two blocks means that at least two fetches brought rows. The next check rules out
  // that each block held a single row.
  EXPECT_GT(blocks, 2u);
  EXPECT_GT(largest, 1u);
}

// One statement opened on one query after another reads each query's cells by that query's types.
TEST_F(ServerStatementTest, AStatementOpenedAgainReadsTheNewQuerysTypes) {
  // The first query yields an integer and a date, the second a text and an integer. A description
  // left over from the first would read both columns by the wrong type.
  both("CREATE SCHEMA SHOP");
  both("CREATE TABLE SHOP/ITEMS (ID INTEGER, NAME CHAR(4), BORN DATE)");
  both("INSERT INTO SHOP/ITEMS VALUES (7, 'Tea', '2024-01-31')");
  auto st = hostDatabase().createStatement();
  st->attach(*server_);
  ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT ID, BORN FROM SHOP/ITEMS"), kDcNamesLong), 0);
  ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT NAME, ID FROM SHOP/ITEMS"), kDcNamesLong), 0);
  DcResultSet& rs = st->result();
  rs.setColumnType(1, kDcKindUtf16);
  rs.setColumnType(2, kDcKindInt64);
  DcCell cell;
  ASSERT_EQ(rs.cell(1, 1, &cell), 0);
  // CHAR(4) keeps its blank, so the three letters come back as four characters.
  EXPECT_EQ(toUtf8(cell.text()), "Tea ");
  ASSERT_EQ(rs.cell(1, 2, &cell), 0);
  int64_t id = 0;
  std::memcpy(&id, cell.data(), 8);
  EXPECT_EQ(id, 7);
}

// The query blocks this thread, so the interrupt has to come from a second one.
TEST_F(ServerStatementTest, AnInterruptCancelsTheRunningStatementAndTheConnectionStays) {
  std::thread stopper([&] {
    // The pause lets the query get under way. It is only a delay, so longQuery() has to run well
    // beyond 300 milliseconds for the interrupt to meet a running statement.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_->interrupt();
  });
  int32_t rc = 0;
  try {
    longQuery(&rc);
    // ADD_FAILURE lets the test go on to join(). A fatal failure would return here, and destroying
    // a thread that was not joined ends the whole program.
    ADD_FAILURE() << "not interrupted, " << rc;
  } catch (const DcCommException& e) {
    EXPECT_EQ(e.code(), kCommInterrupted);
  }
  stopper.join();
  // The missing table is the point: kDcNotFound is an answer from the server, so the connection
  // still works after the interrupt.
  EXPECT_EQ(query("SELECT 1 FROM SHOP/NOTHING", kDcNamesLong, server_.get()).code, kDcNotFound);
}

TEST_F(ServerStatementTest, EndingTheConversationStopsTheStatementAndTheConnection) {
  // The conversation is fetched and checked before the thread starts, so the thread has nothing to
  // look up and a failed check returns with no thread to join.
  auto conversation = serverSystem_->conversation();
  ASSERT_TRUE(conversation);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    conversation->end(4, 1);
  });
  int32_t rc = 0;
  try {
    longQuery(&rc);
    ADD_FAILURE() << "not stopped, " << rc;
  } catch (const DcCommException& e) {
    // The code differs from the one of an interrupt, which lets a caller tell a cancelled
    // statement from a connection that is gone.
    EXPECT_EQ(e.code(), kCommConnectionEnded);
  }
  stopper.join();
  // The same query that is answered after an interrupt throws here, because the connection ended
  // with its conversation.
  EXPECT_THROW(query("SELECT 1 FROM SHOP/NOTHING", kDcNamesLong, server_.get()), DcCommException);
}

TEST_F(ServerStatementTest, AServerThatStopsInTheMiddleOfADownloadRaisesTheCommunicationException) {
  both("CREATE SCHEMA SHOP");
  ASSERT_EQ(exec("CREATE TABLE SHOP/NUMS (N INTEGER, T CHAR(200))", nullptr, server_.get()), 0);
  // 50000 rows with 200 characters each make about 10 million characters, so that much is still to
  // come when the server stops after the second block.
  ASSERT_EQ(exec("INSERT INTO SHOP/NUMS SELECT G, 'row' FROM generate_series(1, 50000) G", nullptr, server_.get()), 0);
  auto st = hostDatabase().createStatement();
  st->attach(*server_);
  ASSERT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT * FROM SHOP/NUMS"), kDcNamesLong), 0);
  ASSERT_EQ(st->result().fetch(), 0);
  ASSERT_TRUE(PgCluster::instance().stop());
  try {
    int32_t rc = 0;
    // Blocks that had already arrived may still be handed out, so the loop goes on until fetch()
    // throws. Leaving it with a code would mean that a cut-off result passed for a complete one.
    while ((rc = st->result().fetch()) == 0) {
    }
    ADD_FAILURE() << "the download ended as if complete: " << rc;
  } catch (const DcCommException& e) {
    EXPECT_EQ(e.code(), kCommConnectionLost);
  }
  // The failure lasts: a further fetch() throws again and does not report the end of the data.
  EXPECT_THROW(st->result().fetch(), DcCommException);
  EXPECT_TRUE(PgCluster::instance().start());
}

}  // namespace
}  // namespace hcy::test
