// Catalog requests, members and member overrides.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.hpp"

namespace hcy::test {
namespace {

// Gives each test two libraries that both hold a table DATA, plus an index and a file with a long
// mixed-case name in LIBA. The same name in two libraries is what makes the tests of the library
// list and of overrides meaningful.
class Catalog : public HostTest {
 protected:
  void SetUp() override {
    // The base class comes first, because the statements and the attach below need its connection.
    HostTest::SetUp();
    run("CREATE SCHEMA LIBA");
    run("CREATE SCHEMA LIBB");
    run("CREATE TABLE LIBA/DATA (K INTEGER, T VARCHAR(10))");
    run("CREATE TABLE LIBB/DATA (K INTEGER, T VARCHAR(10))");
    run("CREATE TABLE LIBA/\"Mixed Case File\" (X INTEGER)");
    run("CREATE INDEX LIBA/DATAIX ON LIBA/DATA (K)");
    run("LABEL ON TABLE LIBA/DATA IS 'Data of A'");
    cat_ = hostDatabase().createCatalogRequest();
    ASSERT_EQ(cat_->attach(*connection_), 0);
  }
  // Column c of every row of the request's result as text.
  std::vector<std::string> column(uint32_t c) {
    std::vector<std::string> out;
    DcResultSet& rs = cat_->result();
    // The type is set before the cells are read, so that text() yields UTF-16 whatever the host
    // sent. Rows count from 1.
    rs.setColumnType(c, kDcKindUtf16);
    DcCell cell;
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      EXPECT_EQ(rs.cell(r, c, &cell), 0);
      std::string t = toUtf8(cell.text());
      // Removes the blanks that pad host fields. For a cell of blanks alone the search gives npos,
      // and npos + 1 is 0, so the whole text is erased.
      t.erase(t.find_last_not_of(' ') + 1);
      out.push_back(t);
    }
    return out;
  }
  std::unique_ptr<DcCatalogRequest> cat_;
};

using Names = std::vector<std::string>;

TEST_F(Catalog, SourceFilesMembersAndTheirTexts) {
  ASSERT_EQ(cat_->createSourceFile(240, u"LIBA", u"SRC", u"MBR1", 92, 65535, 2, u"Sources", u"First member"), 0);
  ASSERT_EQ(cat_->listMembers(140, u"LIBA", u"SRC", 0, u"", 0x30000000, 0), 0);
  EXPECT_EQ(column(1), (Names{"MBR1"}));
  EXPECT_EQ(column(2), (Names{"First member"}));
  ASSERT_EQ(cat_->addMember(128, u"LIBA", u"SRC", u"MBR2", u"Second"), 0);
  // Adding a name twice is refused, and the next list shows MBR2 once.
  EXPECT_EQ(cat_->addMember(128, u"LIBA", u"SRC", u"MBR2", u"Again"), kDcExists);
  // The list is requested again after each change, since result() holds the rows of the latest
  // request.
  ASSERT_EQ(cat_->listMembers(140, u"LIBA", u"SRC", 0, u"", 0x30000000, 0), 0);
  EXPECT_EQ(column(1), (Names{"MBR1", "MBR2"}));
  // This request takes MBR1 out of the file, as the list after it shows.
  ASSERT_EQ(cat_->memberRequest(128, u"LIBA", u"SRC", u"MBR1"), 0);
  ASSERT_EQ(cat_->listMembers(140, u"LIBA", u"SRC", 0, u"", 0x30000000, 0), 0);
  EXPECT_EQ(column(1), (Names{"MBR2"}));
  // The source file's columns: sequence zoned (6,2), date zoned (6,0), text of the record length less 12.
  const QueryResult q = query("SELECT * FROM LIBA/SRC");
  ASSERT_EQ(q.columns.size(), 3u);
  // The lowest bit of an SQL type number tells whether the column can be null; it is masked out so
  // that only the type is compared.
  EXPECT_EQ(q.columns[0].sqlType & ~1, kSqlNumeric);
  EXPECT_EQ(q.columns[0].precision, 6);
  EXPECT_EQ(q.columns[0].scale, 2);
  EXPECT_EQ(q.columns[1].scale, 0);
  // The record length was given as 92, and 92 less 6 for the sequence and 6 for the date leaves
  // 80.
  EXPECT_EQ(q.columns[2].length, 80u);
  ASSERT_EQ(cat_->filesOfLibrary(140, u"LIBA", u"SRC", true, 1, 1, 1, 0x8000000, 0), 0);
  ASSERT_EQ(cat_->result().blockRowCount(), 1u);
  EXPECT_EQ(cat_->result().rowData(1)[0], 0xE2);  // EBCDIC "S"
  ASSERT_EQ(cat_->filesOfLibrary(140, u"LIBA", u"DATA", true, 1, 1, 1, 0x8000000, 0), 0);
  EXPECT_EQ(cat_->result().rowData(1)[0], 0xC4);  // EBCDIC "D"
}

TEST_F(Catalog, FilesOfALibraryOnTheLibraryListAndObjects) {
  ASSERT_EQ(cat_->addLibrary(u"LIBB", 1), 0);
  ASSERT_EQ(cat_->addLibrary(u"LIBA", 1), 0);
  ASSERT_EQ(cat_->filesOfLibrary(140, u"*LIBL", u"DATA", true, 1, 1, 1, 0x8000000, 0), 0);
  // The rows follow the order in which the libraries were added, not the alphabet.
  EXPECT_EQ(column(1), (Names{"LIBB", "LIBA"}));
  ASSERT_EQ(cat_->filesOfLibrary(140, u"LIBA", u"", true, 1, 1, 1, 0x8000000, 0), 0);
  EXPECT_EQ(column(4), (Names{"TB", "IX", "TB"}));
  ASSERT_EQ(cat_->objectInformation(140, u"*USRLIBL", 0x80000000, 0), 0);
  EXPECT_EQ(column(1), (Names{"LIBB", "LIBA"}));
  ASSERT_EQ(cat_->objectInformation(140, u"LIBA/DATA", 0xC0000000, 0), 0);
  EXPECT_EQ(column(2), (Names{"Data of A"}));
  // A missing object in an existing library and a missing library give the same code.
  EXPECT_EQ(cat_->objectInformation(132, u"LIBA/NOPE", 0x80000000, 0), kDcNotFound);
  EXPECT_EQ(cat_->objectInformation(132, u"NOLIB", 0x80000000, 0), kDcNotFound);
  EXPECT_EQ(cat_->filesOfLibrary(140, u"NOLIB", u"", true, 1, 1, 1, 0x8000000, 0), kDcNotFound);
  // QADBXFIL lists the index too; the library's long-named file keeps its long name.
  const QueryResult q = query("SELECT DBXFIL, DBXLFI, DBXATR FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIBA' ORDER BY DBXATR, DBXFIL");
  // Sorting by DBXATR first puts the index ahead of the two tables, so the checks below can use
  // fixed positions.
  ASSERT_EQ(q.rows.size(), 3u);
  EXPECT_EQ(q.rows[0][2], "IX");
  EXPECT_EQ(q.rows[2][1], "Mixed Case File");
}

TEST_F(Catalog, OverridesReachTheMemberUntilRemoved) {
  ASSERT_EQ(cat_->addMember(128, u"LIBA", u"DATA", u"M2", u""), 0);
  run("INSERT INTO LIBA/DATA VALUES (1, 'first')");
  // The member is checked when the override is made, not when a statement later uses it.
  EXPECT_EQ(cat_->overrideMember(128, u"DATA", u"LIBA", u"DATA", u"NOSUCH"), kDcMemberNotFound);
  // From here on the name DATA leads to M2. The row with key 2 goes there, and the query sees that
  // row alone although key 1 is in the same file.
  ASSERT_EQ(cat_->overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M2"), 0);
  run("INSERT INTO LIBA/DATA VALUES (2, 'second')");
  EXPECT_EQ(query("SELECT K FROM LIBA/DATA").rows, (std::vector<Names>{{"2"}}));
  // A statement prepared before the override is removed follows the connection's overrides.
  auto st = hostDatabase().createStatement();
  st->attach(*connection_);
  ASSERT_EQ(cat_->removeOverride(0, u"DATA"), 0);
  // An override can be removed once; the second attempt finds nothing.
  EXPECT_EQ(cat_->removeOverride(0, u"DATA"), kDcNotFound);
  // The first member still holds its own row, so the insert made under the override did not touch
  // it.
  EXPECT_EQ(query("SELECT K FROM LIBA/DATA").rows, (std::vector<Names>{{"1"}}));
  // Another connection never sees this connection's overrides.
  ASSERT_EQ(cat_->overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M2"), 0);
  std::unique_ptr<HostSystem> sys2;
  // Declared after sys2 and so destroyed before it, which lets the connection end while its system
  // still exists.
  std::unique_ptr<DcConnection> conn2;
  connectNew(&sys2, &conn2);
  // The override is still active on the first connection while this one reads the first member and
  // gets key 1.
  EXPECT_EQ(query("SELECT K FROM LIBA/DATA", kDcNamesLong, conn2.get()).rows, (std::vector<Names>{{"1"}}));
}

TEST_F(Catalog, AnOverrideBeforeTheFirstInsertTakesEffectWhenTheBlockRuns) {
  ASSERT_EQ(cat_->addMember(128, u"LIBA", u"DATA", u"M3", u""), 0);
  int32_t rc;
  // Prepared before the override exists, so the target member cannot be settled at this point;
  // execute() has to respect the later override.
  auto st = prepared(u"INSERT INTO LIBA/DATA (K,T) ? ROWS VALUES (?,?)", &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(cat_->overrideBeforeFirstInsert(128, u"LIBA", u"DATA", u"M3"), 0);
  auto block = hostDatabase().createParameterBlock();
  ASSERT_EQ(block->attach(*st, 2), 0);
  block->setParameterType(1, kDcKindPcText);
  block->setParameterType(2, kDcKindPcText);
  block->setValue(1, 1, "9", 1);
  // The last argument is the length of the text in bytes: "nine" has 4.
  block->setValue(1, 2, "nine", 4);
  block->setRowCount(1);
  ASSERT_EQ(block->execute(), 0) << toUtf8(st->messageRecord().firstLevelText);
  EXPECT_EQ(query("SELECT K FROM LIBA/DATA").rows, (std::vector<Names>{{"9"}}));
  ASSERT_EQ(cat_->removeOverride(0, u"DATA"), 0);
  // With the override gone the query reads the first member again. A count of 0 shows that the row
  // went to M3 and not to both.
  EXPECT_EQ(query("SELECT COUNT(*) FROM LIBA/DATA").rows[0][0], "0");
}

// The override before the first insert replaces the member: its rows go with the first block, and a
// first block that fails leaves them where they were.
TEST_F(Catalog, AnOverrideBeforeTheFirstInsertReplacesTheMembersRows) {
  ASSERT_EQ(cat_->addMember(128, u"LIBA", u"DATA", u"M4", u""), 0);
  ASSERT_EQ(cat_->overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M4"), 0);
  run("INSERT INTO LIBA/DATA VALUES (1, 'old'), (2, 'old')");
  ASSERT_EQ(cat_->removeOverride(0, u"DATA"), 0);
  int32_t rc;
  auto st = prepared(u"INSERT INTO LIBA/DATA (K,T) ? ROWS VALUES (?,?)", &rc);
  ASSERT_EQ(rc, 0);
  auto block = hostDatabase().createParameterBlock();
  ASSERT_EQ(block->attach(*st, 2), 0);
  block->setParameterType(1, kDcKindPcText);
  block->setParameterType(2, kDcKindPcText);
  auto members = [&] {
    EXPECT_EQ(cat_->overrideMember(128, u"DATA", u"LIBA", u"DATA", u"M4"), 0);
    const auto rows = query("SELECT K FROM LIBA/DATA ORDER BY K").rows;
    EXPECT_EQ(cat_->removeOverride(0, u"DATA"), 0);
    return rows;
  };
  // A first block that fails: nothing of the member is lost.
  ASSERT_EQ(cat_->overrideBeforeFirstInsert(128, u"LIBA", u"DATA", u"M4"), 0);
  block->setValue(1, 1, "x", 1);
  block->setValue(1, 2, "bad", 3);
  block->setRowCount(1);
  EXPECT_NE(block->execute(), 0);
  ASSERT_EQ(cat_->removeOverride(0, u"DATA"), 0);
  EXPECT_EQ(members(), (std::vector<Names>{{"1"}, {"2"}}));
  // A first block that runs replaces the rows; later blocks add to them.
  ASSERT_EQ(cat_->overrideBeforeFirstInsert(128, u"LIBA", u"DATA", u"M4"), 0);
  block->setValue(1, 1, "9", 1);
  block->setValue(1, 2, "nine", 4);
  ASSERT_EQ(block->execute(), 0) << toUtf8(st->messageRecord().firstLevelText);
  block->setValue(1, 1, "10", 2);
  ASSERT_EQ(block->execute(), 0) << toUtf8(st->messageRecord().firstLevelText);
  ASSERT_EQ(cat_->removeOverride(0, u"DATA"), 0);
  EXPECT_EQ(members(), (std::vector<Names>{{"9"}, {"10"}}));
}

TEST_F(Catalog, CreateFromAReferenceFileAndEndOfWork) {
  ASSERT_EQ(cat_->createFromReference(128, u"LIBB", u"COPY", u"LIBA", u"DATA", 2, u"Copied", 0), 0);
  EXPECT_EQ(cat_->createFromReference(128, u"LIBB", u"COPY", u"LIBA", u"DATA", 2, u"Copied", 0), kDcExists);
  // Only the first six characters are compared, so blanks that pad the text do not matter.
  EXPECT_EQ(query("SELECT DBXTXT FROM QSYS/QADBXFIL WHERE DBXLIB='LIBB' AND DBXFIL='COPY'").rows[0][0].substr(0, 6), "Copied");
  auto st = hostDatabase().createStatement();
  st->attach(*connection_);
  // The copied file must outlast the end of work: its columns are looked up afterwards.
  EXPECT_EQ(st->endWork(0, 0), 0);
  const QueryResult cols = query("SELECT COLUMN_NAME FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='LIBB' AND TABLE_NAME='COPY'");
  EXPECT_EQ(cols.rows, (std::vector<Names>{{"K"}, {"T"}}));
  // A query that finds no rows reports the end of data as its code.
  EXPECT_EQ(query("SELECT COLUMN_NAME FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='LIBB' AND TABLE_NAME='NONE'").code, kDcEndOfData);
}

TEST_F(Catalog, AQuotedNameHoldingAQuoteNamesItsFile) {
  run("CREATE TABLE LIBA/\"Q\"\"T\" (X INTEGER)");
  // Blanks around the name go; the doubled quote inside the quoted name is one quote of the name.
  const std::u16string quoted = u" \"Q\"\"T\" ";
  ASSERT_EQ(cat_->addMember(128, u"LIBA", quoted, u"M2", u"Second"), 0);
  ASSERT_EQ(cat_->listMembers(140, u"LIBA", quoted, 0, u"", 0x30000000, 0), 0);
  const Names members = column(1);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1], "M2");
  ASSERT_EQ(cat_->filesOfLibrary(140, u"LIBA", quoted, true, 1, 1, 1, 0x8000000, 0), 0);
  EXPECT_EQ(column(6), (Names{"Q\"T"}));
}

// A long name gets a system name of ten characters, the first five plus a five-digit number:
// A_VERY_LONG_SCHEMA_NAME becomes A_VER00001. Schema, table and column all get 00001 here, so the
// count of one kind does not use up numbers of another.
TEST_F(Catalog, SystemNamesOfLongNames) {
  run("CREATE SCHEMA A_VERY_LONG_SCHEMA_NAME");
  run("CREATE TABLE A_VERY_LONG_SCHEMA_NAME/A_VERY_LONG_TABLE_NAME (A_VERY_LONG_COLUMN_NAME INTEGER)");
  EXPECT_EQ(query("SELECT OBJNAME FROM TABLE (QSYS2/OBJECT_STATISTICS('A_VERY_LONG_SCHEMA_NAME','LIB')) AS A FOR FETCH ONLY").rows,
            (std::vector<Names>{{"A_VER00001"}}));
  // System naming writes library and file with a slash and returns the short column name. The
  // query with long naming below uses a dot and gets the full name of the same column.
  const QueryResult q = query("SELECT * FROM A_VER00001/A_VER00001", kDcNamesSystem);
  ASSERT_EQ(q.columns.size(), 1u);
  EXPECT_EQ(toUtf8(q.columns[0].name), "A_VER00001");
  const QueryResult l = query("SELECT * FROM A_VERY_LONG_SCHEMA_NAME.A_VERY_LONG_TABLE_NAME", kDcNamesLong);
  EXPECT_EQ(toUtf8(l.columns[0].name), "A_VERY_LONG_COLUMN_NAME");
}

}  // namespace
}  // namespace hcy::test
