// The statements the library builds, run against the embedded host.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.hpp"

namespace hcy::test {
namespace {

// Each test starts with three EMP rows and two DEPT rows chosen so that joins and nulls have
// something to show: BAKER's department 20 has no DEPT row, department 30 has no employee, and
// BAKER's NOTE is null. The expectations below are computed from these values, for example SAL
// adds up to 1400.50 over 3 rows, so changing a row here changes results in most of the tests.
class Statements : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    run("CREATE SCHEMA MYLIB");
    // Names longer than ten characters let the catalog queries show the short system name: this
    // library is expected back as MY_LO00001 and EMPLOYEE_MASTER below as EMPLO00001, that is five
    // characters and a five-digit number.
    run("CREATE SCHEMA MY_LONG_LIBRARY_NAME");
    run("CREATE TABLE MYLIB/EMP (EMPNO INTEGER NOT NULL, NAME CHAR(10), DEPTNO SMALLINT, SAL DECIMAL(9, 2), "
        "HIRED DATE, NOTE VARCHAR(40))");
    run("CREATE TABLE MYLIB/DEPT (DEPTNO SMALLINT, DNAME VARCHAR(20))");
    run("CREATE TABLE MYLIB/EMPLOYEE_MASTER (ID INTEGER)");
    run("INSERT INTO MYLIB/EMP VALUES (1, 'ADAMS', 10, 1200.50, '2001-02-03', 'first'), "
        "(2, 'BAKER', 20, 99.99, '1999-12-31', NULL), (3, 'ALLEN', 10, 100.01, '2010-06-30', 'third')");
    run("INSERT INTO MYLIB/DEPT VALUES (10, 'SALES'), (30, 'EMPTY')");
    // Only these two columns get a text, and the SYSCOLUMNS query expects exactly these two rows
    // back.
    run("LABEL ON COLUMN MYLIB/EMP (NAME TEXT IS 'Employee name', SAL TEXT IS 'Salary')");
  }
};

// Cells are compared as text: a null reads <null>, a CHAR(10) value keeps its trailing blanks, and
// a VARCHAR value has none.
struct Form {
  const char* sql;
  std::vector<std::vector<std::string>> rows;  // expected rows, in order
};

TEST_F(Statements, QueriesTheLibraryBuildsAnswerAsTheHostWould) {
  // Several forms sit on a boundary. SAL + 0 > 100 drops BAKER with 99.99, while ADAMS stays
  // because 1200.50 * 2 = 2401.00 equals the inclusive upper end of BETWEEN. SUM(SAL) for
  // department 10 is 1200.50 + 100.01 = 1300.51. SAL/2 shows 24 decimals, by the same 31 - 9 + 2
  // as the average. 1999-12-31 plus 30 days crosses the year to 2000-01-30.
  const Form forms[] = {
      {"SELECT EMPNO FROM MYLIB/EMP FOR FETCH ONLY ", {{"1"}, {"2"}, {"3"}}},
      {"SELECT EMP.NAME,DEPT.DNAME FROM MYLIB/EMP,MYLIB/DEPT WHERE EMP.DEPTNO = DEPT.DEPTNO ORDER BY 1 FOR FETCH ONLY ",
       {{"ADAMS     ", "SALES"}, {"ALLEN     ", "SALES"}}},
      {"SELECT EMPNO, DNAME FROM MYLIB/EMP LEFT JOIN MYLIB/DEPT ON EMP.DEPTNO = DEPT.DEPTNO ORDER BY EMPNO FOR FETCH ONLY ",
       {{"1", "SALES"}, {"2", "<null>"}, {"3", "SALES"}}},
      {"SELECT DEPTNO, SUM(SAL) FROM MYLIB/EMP GROUP BY DEPTNO HAVING SUM(SAL) > 50 ORDER BY 2  DESC FOR FETCH ONLY ",
       {{"10", "1300.51"}, {"20", "99.99"}}},
      {"SELECT SUBSTR(NAME,1,3) FROM MYLIB/EMP WHERE SUBSTR(NAME,1,1) = 'A' ORDER BY 1 FOR FETCH ONLY ", {{"ADA"}, {"ALL"}}},
      {"SELECT NAME FROM MYLIB/EMP WHERE EMPNO = 1 AND (SAL > 1000) FOR FETCH ONLY ", {{"ADAMS     "}}},
      {"SELECT NAME FROM MYLIB/EMP WHERE NAME = 'BAKER' FOR FETCH ONLY", {{"BAKER     "}}},
      {"SELECT SAL/2, SAL*2 FROM MYLIB/EMP WHERE EMPNO=2", {{"49.995000000000000000000000", "199.98"}}},
      // Decimal arithmetic is exact past the digits of a double.
      {"SELECT DEC(1234567890123.45, 15, 2) + 0.01, DEC(99999999999999.99, 16, 2) * 3, 0.1 + 0.2 - 0.3 FROM MYLIB/EMP WHERE EMPNO=1",
       {{"1234567890123.46", "299999999999999.97", "0.0"}}},
      {"SELECT TIMESTAMP(HIRED,'10.00.00') FROM MYLIB/EMP WHERE EMPNO = 1", {{"2001-02-03-10.00.00.000000"}}},
      {"SELECT \"NAME\",\"SAL\" FROM MYLIB/EMP WHERE EMPNO = 3 FOR FETCH ONLY", {{"ALLEN     ", "100.01"}}},
      {"SELECT NAME FROM MYLIB.EMP WHERE DEPTNO IN (20, 30)", {{"BAKER     "}}},
      {"SELECT COUNT(*), MAX(SAL), MIN(HIRED) FROM MYLIB/EMP", {{"3", "1200.50", "1999-12-31"}}},
      {"SELECT NAME FROM MYLIB/EMP WHERE SAL BETWEEN 100 AND 1000 AND NOTE LIKE 't%'", {{"ALLEN     "}}},
      {"SELECT EMPNO FROM MYLIB/EMP WHERE SAL + 0 > 100 AND SAL * 2 BETWEEN 150 AND 2401 ORDER BY EMPNO", {{"1"}, {"3"}}},
      // An exact average, cut at the scale 31 - 9 + 2.
      {"SELECT AVG(SAL) FROM MYLIB/EMP", {{"466.8" + std::string(23, '3')}}},
      {"SELECT NAME FROM MYLIB/EMP WHERE NOTE IS NULL", {{"BAKER     "}}},
      {"SELECT NAME CONCAT '!' FROM MYLIB/EMP WHERE EMPNO = 2", {{"BAKER     !"}}},
      {"SELECT NAME FROM MYLIB/EMP WHERE EMPNO = ? /*LABEL Employee ENDLABEL*/ OR EMPNO = 2", {}},
      {"SELECT COLUMN_NAME, COLUMN_TEXT FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='MYLIB' AND TABLE_NAME='EMP' AND COLUMN_TEXT <> '' FOR FETCH ONLY",
       {{"NAME", "Employee name"}, {"SAL", "Salary"}}},
      {"SELECT OBJNAME FROM TABLE (QSYS2/OBJECT_STATISTICS('MY_LONG_LIBRARY_NAME','LIB')) AS A FOR FETCH ONLY", {{"MY_LO00001"}}},
      {"SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = 'MYLIB'AND (DBXLFI = 'EMPLOYEE_MASTER') FOR FETCH ONLY", {{"EMPLO00001"}}},
      {"SELECT DBXFIL,DBXATR,DBXTYP FROM QSYS/QADBXFIL WHERE DBXLIB = 'MYLIB' ORDER BY DBXFIL FOR FETCH ONLY",
       {{"DEPT      ", "TB", "D"}, {"EMP       ", "TB", "D"}, {"EMPLO00001", "TB", "D"}}},
      {"SELECT DBXTYP,DBXFIL FROM QSYS/QADBXFIL WHERE (DBXLIB = 'QGPL' OR DBXLIB='MYLIB') AND DBXFIL = 'DEPT' FOR FETCH ONLY",
       {{"D", "DEPT      "}}},
      {"SELECT E.NAME FROM MYLIB/EMP E WHERE EXISTS (SELECT 1 FROM MYLIB/DEPT D WHERE D.DEPTNO = E.DEPTNO) ORDER BY 1",
       {{"ADAMS     "}, {"ALLEN     "}}},
      {"SELECT EMPNO FROM MYLIB/EMP ORDER BY EMPNO DESC FETCH FIRST 1 ROWS ONLY", {{"3"}}},
      {"SELECT YEAR(HIRED), MONTH(HIRED), DAY(HIRED) FROM MYLIB/EMP WHERE EMPNO = 1", {{"2001", "2", "3"}}},
      {"SELECT HIRED + 30 DAYS FROM MYLIB/EMP WHERE EMPNO = 2", {{"2000-01-30"}}},
      {"SELECT DIGITS(DEPTNO), DEC(SAL, 5, 0) FROM MYLIB/EMP WHERE EMPNO = 3", {{"00010", "100"}}},
      {"SELECT CASE WHEN SAL > 1000 THEN 'HIGH' ELSE 'LOW' END FROM MYLIB/EMP ORDER BY EMPNO", {{"HIGH"}, {"LOW"}, {"LOW"}}},
      {"SELECT NAME FROM MYLIB/EMP UNION SELECT DNAME FROM MYLIB/DEPT ORDER BY 1", {{"ADAMS     "}, {"ALLEN     "}, {"BAKER     "}, {"EMPTY"}, {"SALES"}}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.sql);
    // The test looks for a question mark anywhere in the text, even inside a literal or a comment,
    // and the rows of such a form are not compared.
    if (std::string(f.sql).find('?') != std::string::npos) {
      // A statement with a marker prepares; it cannot be opened without values.
      auto st = hostDatabase().createStatement();
      st->attach(*connection_);
      DcSqlText text(fromUtf8(f.sql));
      DcPrepareOptions o;
      // The options hold a pointer to the text, so text has to stay alive until prepare has
      // returned.
      o.text = &text;
      EXPECT_EQ(st->prepare(o), 0) << toUtf8(st->messageRecord().firstLevelText);
      // The marker is followed by a comment and another condition; neither may add to the count.
      EXPECT_EQ(st->parameterCount(), 1u);
      continue;
    }
    const QueryResult q = query(f.sql);
    // A failing code ends the whole test rather than this form alone, so the message id and text
    // printed here, together with the trace of the SQL, are what identifies the statement.
    ASSERT_EQ(q.code, 0) << toUtf8(q.record.messageId) << " " << toUtf8(q.record.firstLevelText);
    EXPECT_EQ(q.rows, f.rows);
  }
}

TEST_F(Statements, UnqualifiedNamesResolveThroughTheLibraryList) {
  // EMP exists in MYLIB, but no library on the list holds it yet, so the bare name is not found.
  EXPECT_EQ(query("SELECT * FROM EMP").code, kDcNotFound);
  auto cat = hostDatabase().createCatalogRequest();
  cat->attach(*connection_);
  // The second argument gives the place: 1 adds at the end and 0 at the front. The list is changed
  // through the catalog request and read by the queries below, so it is not private to the
  // request.
  ASSERT_EQ(cat->addLibrary(u"MYLIB", 1), 0);
  // A library already on the list is refused even when another place is asked for.
  EXPECT_EQ(cat->addLibrary(u"MYLIB", 0), kDcLibraryListError);
  EXPECT_EQ(cat->addLibrary(u"NOSUCHLIB", 0), kDcNotFound);
  EXPECT_EQ(toUtf8(cat->messageRecord().messageId), "CPF2110");
  // Reading EMP after the two refused additions also shows that they left the list usable with
  // MYLIB still on it.
  const QueryResult q = query("SELECT COUNT(*) FROM EMP");
  ASSERT_EQ(q.code, 0);
  EXPECT_EQ(q.rows[0][0], "3");
  // A library added at the front wins over one at the end.
  run("CREATE SCHEMA OTHER");
  run("CREATE TABLE OTHER/EMP (X INTEGER)");
  ASSERT_EQ(cat->addLibrary(u"OTHER", 0), 0);
  // The EMP in MYLIB has six columns, so a count of 1 proves that the table in OTHER was the one
  // found.
  EXPECT_EQ(query("SELECT * FROM EMP").columns.size(), 1u);
}

TEST_F(Statements, HostCommandsSetFileAndMemberTexts) {
  // The second argument is the length of the command after SQL has turned each doubled quote into
  // one: CHGPF FILE(MYLIB/EMP) TEXT('Employees') has 39 characters. Editing a command means
  // counting it again.
  run("CALL QSYS/QCMDEXC('CHGPF FILE(MYLIB/EMP) TEXT(''Employees'')', 0000000039.00000)");
  // Quotes are halved twice, once by SQL and once by the command. The four quotes between A and B
  // become two in the command text, which is 47 characters long, and one in the stored member
  // text, A'B.
  run("CALL QSYS/QCMDEXC('CHGPFM FILE(MYLIB/EMP) MBR(*FIRST) TEXT(''A''''B'')', 0000000047.00000)");
  run("CREATE SCHEMA LIB");
  run("CREATE TABLE LIB/F (X INTEGER)");
  run("CALL QSYS/QCMDEXC('CHGPF FILE(LIB/F) TEXT(''T'')', 0000000027.00000)");
  // The text column is padded with blanks, so T followed by a blank shows that the text ends after
  // one letter.
  EXPECT_EQ(query("SELECT DBXTXT FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIB' AND DBXFIL = 'F'").rows[0][0].substr(0, 2), "T ");
  // The nine letters and 41 blanks make a fixed width of 50. The query names no library and still
  // gives one row, because MYLIB is the only library here with a file EMP.
  EXPECT_EQ(query("SELECT DBXTXT FROM QSYS/QADBXFIL WHERE DBXFIL = 'EMP'").rows, (std::vector<std::vector<std::string>>{{"Employees" + std::string(41, ' ')}}));
  auto cat = hostDatabase().createCatalogRequest();
  cat->attach(*connection_);
  ASSERT_EQ(cat->listMembers(140, u"MYLIB", u"EMP", 0, u"", 0x30000000, 0), 0);
  DcCell cell;
  // The type for column 2 is set before the cell is fetched, so that the text read from the cell
  // below is UTF-16.
  cat->result().setColumnType(2, kDcKindUtf16);
  ASSERT_EQ(cat->result().cell(1, 2, &cell), 0);
  EXPECT_EQ(toUtf8(cell.text()).substr(0, 3), "A'B");
  DcMessageRecord r;
  // An unknown command fails through the same CALL that ran the valid ones, so the error comes
  // from the command and not from the procedure.
  EXPECT_EQ(exec("CALL QSYS/QCMDEXC('NOSUCHCMD X(1)', 0000000014.00000)", &r), kDcNotFound);
  EXPECT_EQ(toUtf8(r.messageId), "CPD0030");
}

// Inside quotes a period belongs to the name and does not separate library from file, and a quoted
// lower-case name keeps its case.
TEST_F(Statements, QuotedNamesWithPeriodsAndLargeObjectsAreDescribed) {
  run("CREATE SCHEMA \"MY.LIB\"");
  run("CREATE TABLE \"MY.LIB\"/\"A.B\" (X INTEGER, \"lower\" VARCHAR(5), L CLOB(1M), B BLOB(100), G DBCLOB(10))");
  // The three large object columns are left out and stay null; the query after it still has to
  // describe all five columns.
  run("INSERT INTO \"MY.LIB\"/\"A.B\" (X, \"lower\") VALUES (1, 'x')");
  const QueryResult q = query("SELECT * FROM \"MY.LIB\"/\"A.B\" FOR FETCH ONLY");
  ASSERT_EQ(q.code, 0) << toUtf8(q.record.firstLevelText);
  ASSERT_EQ(q.columns.size(), 5u);
  EXPECT_EQ(toUtf8(q.columns[1].name), "lower");
  // The lowest bit of an SQL type code says whether the column may be null. Clearing it compares
  // the type alone, whichever way the column was declared.
  EXPECT_EQ(q.columns[2].sqlType & ~1, kSqlClob);
  EXPECT_EQ(q.columns[3].sqlType & ~1, kSqlBlob);
  EXPECT_EQ(q.columns[3].ccsid, kDcCcsidBinary);
  EXPECT_EQ(q.columns[4].sqlType & ~1, kSqlDbclob);
  EXPECT_EQ(query("SELECT \"lower\" FROM \"MY.LIB\"/\"A.B\"").rows[0][0], "x");
  // Describe of expressions: host types inferred from their operands.
  int32_t rc;
  // (grouped: an aggregate beside a plain column needs GROUP BY)
  auto st = prepared(u"SELECT SUM(SAL), COUNT(*), SUBSTR(NAME, 1, 4), CURRENT DATE, SAL + 1 FROM MYLIB/EMP GROUP BY NAME, SAL", &rc);
  ASSERT_EQ(rc, 0);
  struct Want {
    int16_t type;
    uint32_t length;
    uint16_t precision, scale;
  };
  // A packed decimal takes two digits to a byte with half a byte for the sign, so 31 digits need
  // 31 / 2 + 1 = 16 bytes. SUBSTR with the constant length 4 is described as CHAR(4), and a date
  // as the ten characters of its text form.
  const Want want[] = {{kSqlDecimal, 16, 31, 2}, {kSqlInteger, 4, 10, 0}, {kSqlChar, 4, 0, 0}, {kSqlDate, 10, 0, 0},
                       {kSqlDecimal, 16, 31, 2}};
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    DcColumnDescriptor d;
    // Columns are numbered from 1. The assertion stops the test before the fields of an unfilled
    // descriptor are compared.
    ASSERT_TRUE(st->result().column(i + 1, &d));
    EXPECT_EQ(d.sqlType & ~1, want[i].type);
    EXPECT_EQ(d.length, want[i].length);
    EXPECT_EQ(d.precision, want[i].precision);
    EXPECT_EQ(d.scale, want[i].scale);
  }
}

// A unique index refuses a second row with its key, until it is dropped; a plain one does not.
TEST_F(Statements, AUniqueIndexKeepsItsKeysUnique) {
  // The index is built over rows already present, which works because the EMPNO values 1, 2 and 3
  // differ.
  run("CREATE UNIQUE INDEX MYLIB/EMPX ON MYLIB/EMP (EMPNO)");
  run("CREATE INDEX MYLIB/EMPN ON MYLIB/EMP (NAME)");
  DcMessageRecord r;
  EXPECT_EQ(exec("INSERT INTO MYLIB/EMP (EMPNO, NAME) VALUES (1, 'AGAIN')", &r), kDcValueError);
  EXPECT_EQ(toUtf8(r.sqlState), "23505");
  // ADAMS is already in the table, so this row repeats a key of the plain index, while EMPNO 9 is
  // new to the unique one.
  run("INSERT INTO MYLIB/EMP (EMPNO, NAME) VALUES (9, 'ADAMS')");
  // Three starting rows plus the one accepted make 4; the refused row has left nothing behind.
  EXPECT_EQ(query("SELECT COUNT(*) FROM MYLIB/EMP").rows[0][0], "4");
  // A dropped index keeps no key unique.
  run("DROP INDEX MYLIB/EMPX");
  // This is the very insert refused above, so only the dropped index can explain that it now
  // succeeds.
  run("INSERT INTO MYLIB/EMP (EMPNO, NAME) VALUES (1, 'AGAIN')");
  EXPECT_EQ(query("SELECT COUNT(*) FROM MYLIB/EMP").rows[0][0], "5");
}

TEST_F(Statements, CreateTableLikeCopiesTheColumns) {
  run("CREATE TABLE MYLIB/EMP2 LIKE MYLIB/EMP");
  const QueryResult a = query("SELECT * FROM MYLIB/EMP"), b = query("SELECT * FROM MYLIB/EMP2");
  // LIKE copies the columns and not the rows, so the query ends with kDcEndOfData instead of 0.
  ASSERT_EQ(b.code, kDcEndOfData);
  int32_t rc;
  // The description comes from a prepared statement, which needs no row to be fetched from the
  // empty table.
  auto st = prepared(u"SELECT * FROM MYLIB/EMP2", &rc);
  ASSERT_EQ(rc, 0);
  // Equal counts are asserted first, since the loop asks for a column of the new table for each
  // column of the old one.
  ASSERT_EQ(st->result().columnCount(), a.columns.size());
  for (uint32_t i = 0; i < a.columns.size(); ++i) {
    DcColumnDescriptor d;
    st->result().column(i + 1, &d);
    // The type is compared with its null bit left in, so EMPNO has to stay NOT NULL in the copy.
    EXPECT_EQ(d.sqlType, a.columns[i].sqlType);
    EXPECT_EQ(d.length, a.columns[i].length);
  }
}

// An expression is matched against GROUP BY as written: SAL + 1 is refused under GROUP BY SAL + 2
// and accepted under GROUP BY SAL + 1, and E.DEPTNO is refused under GROUP BY D.DEPTNO although
// the join makes the two equal. An aggregate inside a subquery counts for that subquery alone, so
// it neither needs a GROUP BY outside nor excuses a plain column there.
TEST_F(Statements, AnAggregateBesideAPlainColumnNeedsGroupBy) {
  // Refused when prepared, before any row is read.
  for (const char* sql : {"SELECT NAME, COUNT(*) FROM MYLIB/EMP",
                          "SELECT SAL + 1, MAX(SAL) FROM MYLIB/EMP",
                          "SELECT E.NAME, (SELECT COUNT(*) FROM MYLIB/DEPT) FROM MYLIB/EMP E HAVING COUNT(*) > 1",
                          "SELECT NAME FROM MYLIB/EMP HAVING COUNT(*) > 1",
                          "SELECT D.DNAME FROM MYLIB/DEPT D WHERE D.DEPTNO IN (SELECT DEPTNO, COUNT(*) FROM MYLIB/EMP)",
                          "SELECT COUNT(*) FROM MYLIB/EMP ORDER BY NAME",
                          // Under GROUP BY a column outside an aggregate must be grouped, also in HAVING and ORDER BY.
                          "SELECT DEPTNO, NAME FROM MYLIB/EMP GROUP BY DEPTNO",
                          "SELECT * FROM MYLIB/DEPT GROUP BY DEPTNO",
                          "SELECT DEPTNO FROM MYLIB/EMP GROUP BY DEPTNO HAVING SAL > 100",
                          "SELECT DEPTNO, COUNT(*) FROM MYLIB/EMP GROUP BY DEPTNO ORDER BY NAME",
                          "SELECT SAL + 1 FROM MYLIB/EMP GROUP BY SAL + 2",
                          "SELECT E.DEPTNO FROM MYLIB/EMP E JOIN MYLIB/DEPT D ON E.DEPTNO = D.DEPTNO GROUP BY D.DEPTNO"}) {
    SCOPED_TRACE(sql);
    auto st = hostDatabase().createStatement();
    st->attach(*connection_);
    DcSqlText text(fromUtf8(sql));
    DcPrepareOptions o;
    o.text = &text;
    EXPECT_EQ(st->prepare(o), kDcSqlError);
    EXPECT_EQ(toUtf8(st->messageRecord().messageId), "SQL0122");
    EXPECT_EQ(toUtf8(st->messageRecord().sqlState), "42803");
  }
  // Columns inside the aggregate, grouped, in WHERE, in a query of their own or under OVER stay valid.
  const Form valid[] = {
      {"SELECT COUNT(NAME), MAX(SAL) + 1 FROM MYLIB/EMP WHERE DEPTNO = 10", {{"2", "1201.50"}}},
      {"SELECT DEPTNO, COUNT(*) FROM MYLIB/EMP GROUP BY DEPTNO ORDER BY DEPTNO", {{"10", "2"}, {"20", "1"}}},
      {"SELECT COUNT(*) FROM MYLIB/EMP HAVING COUNT(*) > 1", {{"3"}}},
      {"SELECT D.DNAME, (SELECT COUNT(*) FROM MYLIB/EMP E WHERE E.DEPTNO = D.DEPTNO) FROM MYLIB/DEPT D ORDER BY 1",
       {{"EMPTY", "0"}, {"SALES", "2"}}},
      {"SELECT (SELECT MAX(EMPNO) FROM MYLIB/EMP), DNAME FROM MYLIB/DEPT ORDER BY 2", {{"3", "EMPTY"}, {"3", "SALES"}}},
      {"SELECT EMPNO, COUNT(*) OVER () FROM MYLIB/EMP ORDER BY EMPNO", {{"1", "3"}, {"2", "3"}, {"3", "3"}}},
      {"SELECT SAL + 1 FROM MYLIB/EMP GROUP BY SAL + 1 ORDER BY 1", {{"100.99"}, {"101.01"}, {"1201.50"}}},
      {"SELECT SUBSTR(NAME, 1, 2), COUNT(*) FROM MYLIB/EMP GROUP BY NAME ORDER BY 1", {{"AD", "1"}, {"AL", "1"}, {"BA", "1"}}},
      {"SELECT DEPTNO, MAX(SAL) FROM MYLIB/EMP GROUP BY DEPTNO HAVING DEPTNO > 0 ORDER BY DEPTNO DESC",
       {{"20", "99.99"}, {"10", "1200.50"}}},
      {"SELECT DEPTNO, COUNT(*) AS N FROM MYLIB/EMP GROUP BY DEPTNO ORDER BY N, DEPTNO", {{"20", "1"}, {"10", "2"}}},
      {"SELECT X.D, COUNT(*) FROM (SELECT DEPTNO AS D, NAME FROM MYLIB/EMP) AS X GROUP BY X.D ORDER BY X.D",
       {{"10", "2"}, {"20", "1"}}},
      {"SELECT E.DEPTNO, (SELECT D.DNAME FROM MYLIB/DEPT D WHERE D.DEPTNO = E.DEPTNO) FROM MYLIB/EMP E GROUP BY E.DEPTNO ORDER BY 1",
       {{"10", "SALES"}, {"20", "<null>"}}},
  };
  // Some of these rows depend on what happens with no match. COUNT(*) over no employees still
  // gives a row, hence 0 for EMPTY, whereas the subquery for DNAME finds no department 20 and
  // yields a null. MAX(SAL) + 1 in department 10 is 1200.50 + 1 = 1201.50.
  for (const Form& f : valid) {
    SCOPED_TRACE(f.sql);
    const QueryResult q = query(f.sql);
    ASSERT_EQ(q.code, 0) << toUtf8(q.record.messageId) << " " << toUtf8(q.record.firstLevelText);
    EXPECT_EQ(q.rows, f.rows);
  }
}

TEST_F(Statements, BadStatementsGiveHostErrorsAndChangeNothing) {
  // This is one character more than the 128 an SQL name may have.
  const std::string longName(129, 'A');
  struct Bad {
    std::string sql;
    int32_t code;
    const char* messageId;
    const char* state;
  };
  // The bad values break one rule each: MUCH TOO LONG has 13 characters for a CHAR(10),
  // 12345678901 has 11 digits where DECIMAL(9, 2) leaves room for seven before the point, February
  // has no day 30, and the last insert leaves the NOT NULL column EMPNO without a value. The
  // 100000 nested parentheses have to come back as an ordinary error, whether they stand inside an
  // expression or around the whole query.
  const Bad bad[] = {
      {"SELEC * FROM MYLIB/EMP", kDcSqlError, "SQL0104", "42601"},
      {"SELECT * FROM MYLIB/EMP WHERE", kDcSqlError, "SQL0104", "42601"},
      {"SELECT * FROM MYLIB/" + longName, kDcSqlError, "SQL0107", "42622"},
      {"SELECT * FROM NOLIB/EMP", kDcNotFound, "SQL0204", "42704"},
      {"SELECT * FROM MYLIB/NOFILE", kDcNotFound, "SQL0204", "42704"},
      {"SELECT 'abc FROM MYLIB/EMP", kDcSqlError, "SQL0010", "42603"},
      {"INSERT INTO MYLIB/EMP (EMPNO, NAME) VALUES (9, 'MUCH TOO LONG')", kDcValueError, "SQL0302", "22001"},
      {"INSERT INTO MYLIB/EMP (EMPNO, SAL) VALUES (9, 12345678901)", kDcValueError, "SQL0406", "22003"},
      {"INSERT INTO MYLIB/EMP (EMPNO, HIRED) VALUES (9, '2001-02-30')", kDcValueError, "SQL0180", "22007"},
      {"INSERT INTO MYLIB/EMP (NAME) VALUES ('NOEMPNO')", kDcValueError, "SQL0407", "23502"},
      {"CREATE TABLE MYLIB/EMP (X INTEGER)", kDcExists, "SQL0601", "42710"},
      {"CREATE UNIQUE TABLE MYLIB/U (X INTEGER)", kDcSqlError, "SQL0104", "42601"},
      {"SELECT NOSUCHCOLUMN FROM MYLIB/EMP", kDcSqlError, "SQL0206", "42703"},
      // A query opened at once cannot give values to its markers.
      {"SELECT NAME FROM MYLIB/EMP WHERE EMPNO > ?", kDcSqlError, "SQL0313", "07004"},
      {"SELECT " + std::string(100000, '(') + "1" + std::string(100000, ')') + " FROM MYLIB/EMP", kDcSqlError, "SQL0101", "54001"},
      {std::string(100000, '(') + "SELECT 1 FROM MYLIB/EMP" + std::string(100000, ')'), kDcSqlError, "SQL0101", "54001"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.sql);
    DcMessageRecord r;
    // The start of the text decides how a statement is run. The misspelt SELEC and the leading
    // parenthesis are listed so that those texts also go through query; a new case that starts
    // differently goes through exec.
    const bool isQuery = b.sql.rfind("SELECT", 0) == 0 || b.sql.rfind("SELEC ", 0) == 0 || b.sql[0] == '(';
    const int32_t rc = isQuery ? query(b.sql).code : exec(b.sql, &r);
    // exec fills the record itself, but for a query it is taken from a second run, which meets the
    // same error because a refused query changes nothing.
    if (isQuery) r = query(b.sql).record;
    EXPECT_EQ(rc, b.code);
    EXPECT_EQ(toUtf8(r.messageId), b.messageId);
    EXPECT_EQ(toUtf8(r.sqlState), b.state);
    EXPECT_FALSE(r.firstLevelText.empty());
  }
  // Four inserts were refused above, so the table still has its 3 starting rows, and the refused
  // CREATE UNIQUE TABLE has left no table U.
  EXPECT_EQ(query("SELECT COUNT(*) FROM MYLIB/EMP").rows[0][0], "3");
  EXPECT_EQ(query("SELECT * FROM MYLIB/U").code, kDcNotFound);
}

}  // namespace
}  // namespace hcy::test
