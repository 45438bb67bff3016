// The catalog SQL texts: fixed pieces exact, names as literals with quotes doubled or as single names.
#include "hostdb/catalog_sql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the text each SQL builder writes with a full expected string, so a changed blank,
// keyword or quote fails here. Names compared with catalog columns go in as literals with inner
// quotes doubled, while names after FROM go in as identifiers, delimited when they hold characters
// that a plain name cannot. The last test covers refusal, where a builder returns false and leaves
// the caller's string as it was.
TEST(CatalogSql, Texts) {
  std::u16string sql;
  ASSERT_TRUE(hcy::columnNamesSql(u"LIB", u"O'NEIL", &sql));
  EXPECT_EQ(sql,
            u"SELECT COLUMN_NAME, COLUMN_TEXT FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='LIB' AND "
            u"TABLE_NAME='O''NEIL' FOR FETCH ONLY");
  ASSERT_TRUE(hcy::systemLibrarySql(u"A_VERY_LONG_LIB", &sql));
  EXPECT_EQ(
      sql,
      u"SELECT OBJNAME FROM TABLE (QSYS2/OBJECT_STATISTICS('A_VERY_LONG_LIB','LIB')) AS A FOR FETCH ONLY");
  // The input has four quotes and each is doubled, so the whole text remains one literal and its
  // OR cannot become a condition.
  ASSERT_TRUE(hcy::systemFileSql(u"LIB", u"x' OR '1'='1", &sql));
  EXPECT_EQ(sql,
            u"SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = 'LIB'AND (DBXLFI = 'x'' OR ''1''=''1') FOR "
            u"FETCH ONLY");
  ASSERT_TRUE(hcy::libraryFilesSql(u"", &sql));
  EXPECT_EQ(sql,
            u"SELECT DBXFIL,DBXATR,DBXTYP,DBXTXT,DBXLFI FROM QSYS/QADBXFIL WHERE DBXLIB = '' FOR FETCH ONLY");
  ASSERT_TRUE(hcy::fileKindSql({u"L1"}, u"F", &sql));
  EXPECT_EQ(sql,
            u"SELECT DBXTYP,DBXFIL FROM QSYS/QADBXFIL WHERE (DBXLIB = 'L1') AND DBXFIL = 'F' FOR FETCH ONLY");
  // The first library opens the parenthesis and each later one adds an OR term in the order given.
  ASSERT_TRUE(hcy::fileKindSql({u"L3", u"L'2", u"L1"}, u"F", &sql));
  EXPECT_EQ(
      sql,
      u"SELECT DBXTYP,DBXFIL FROM QSYS/QADBXFIL WHERE (DBXLIB = 'L3' OR DBXLIB='L''2' OR DBXLIB='L1') AND "
      u"DBXFIL = 'F' FOR FETCH ONLY");
}

TEST(CatalogSql, DescribeNamesStayOneName) {
  // An empty library drops the slash too. MY.LIB is delimited so that its dot does not read as a
  // separator, and a name that comes in delimited keeps its doubled quote.
  const struct {
    std::u16string library, file, sql;
  } cases[] = {
      {u"LIB", u"FILE", u"SELECT * FROM LIB/FILE FOR FETCH ONLY"},
      {u"", u"FILE", u"SELECT * FROM FILE FOR FETCH ONLY"},
      {u"MY.LIB", u"A.B", u"SELECT * FROM \"MY.LIB\"/\"A.B\" FOR FETCH ONLY"},
      {u"\"my lib\"", u"\"a\"\"b\"", u"SELECT * FROM \"my lib\"/\"a\"\"b\" FOR FETCH ONLY"},
      {u"LIB", u"F, QSYS/X", u"SELECT * FROM LIB/\"F, QSYS/X\" FOR FETCH ONLY"},
  };
  for (const auto& c : cases) {
    std::u16string sql;
    ASSERT_TRUE(hcy::describeSql(c.library, c.file, &sql));
    EXPECT_EQ(sql, c.sql);
  }
}

TEST(CatalogSql, NamesThatCannotBeHostNamesAreRefused) {
  const std::u16string tooLong(hcy::kMaxCatalogName + 1, u'A');
  const std::u16string longest(hcy::kMaxCatalogName, u'A');
  const std::u16string control = u"LIB\nX";
  // The length is given because a constructor from the pointer alone would stop at the null and
  // pass plain LIB.
  const std::u16string nul(u"LIB\0X", 5);
  // One string goes through the refusals below, so a builder that writes before it refuses fails
  // the check at the end.
  std::u16string sql = u"unchanged";
  EXPECT_FALSE(hcy::columnNamesSql(tooLong, u"T", &sql));
  EXPECT_FALSE(hcy::columnNamesSql(u"S", control, &sql));
  EXPECT_FALSE(hcy::describeSql(u"L", u"", &sql));
  EXPECT_FALSE(hcy::describeSql(nul, u"F", &sql));
  EXPECT_FALSE(hcy::systemLibrarySql(tooLong, &sql));
  EXPECT_FALSE(hcy::systemFileSql(u"L", nul, &sql));
  EXPECT_FALSE(hcy::libraryFilesSql(control, &sql));
  EXPECT_FALSE(hcy::fileKindSql({u"L1", control}, u"F", &sql));
  EXPECT_FALSE(hcy::fileKindSql({}, u"F", &sql));
  EXPECT_EQ(sql, u"unchanged");
  EXPECT_TRUE(hcy::libraryFilesSql(longest, &sql));
}

}  // namespace
