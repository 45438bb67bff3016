/*
 * Turns host names into complete catalog statements for the caller to run; nothing here touches a
 * connection. Each builder checks its names before it writes the result, so a false return leaves
 * *sql as it was, while success replaces its whole content.
 */
#include "hostdb/catalog_sql.hpp"

#include <initializer_list>

#include "hostdb/sql_names.hpp"

namespace hcy {
namespace {

bool allCatalogNames(std::initializer_list<std::u16string_view> names) {
  for (auto n : names) {
    if (!isCatalogName(n)) return false;
  }
  return true;
}

}  // namespace

bool isCatalogName(std::u16string_view name) {
  // The length counts UTF-16 units before quotes are doubled, so 281 units pass and 282 fail.
  if (name.size() > kMaxCatalogName) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::u16string literalText(std::u16string_view name) {
  std::u16string out;
  out.reserve(name.size());
  for (char16_t c : name) {
    // A quote is added here and again by the common append below, so O'NEIL becomes O''NEIL and
    // cannot end the literal early.
    if (c == u'\'') out += c;
    out += c;
  }
  return out;
}

bool columnNamesSql(std::u16string_view schema, std::u16string_view table, std::u16string* sql) {
  if (!allCatalogNames({schema, table})) return false;
  *sql = u"SELECT COLUMN_NAME, COLUMN_TEXT FROM QSYS2/SYSCOLUMNS WHERE TABLE_SCHEMA='" + literalText(schema) +
         u"' AND TABLE_NAME='" + literalText(table) + u"' FOR FETCH ONLY";
  return true;
}

bool describeSql(std::u16string_view library, std::u16string_view file, std::u16string* sql) {
  // The library may be empty, which leaves the file unqualified; an empty file would leave FROM
  // without a table.
  if (!allCatalogNames({library, file}) || file.empty()) return false;
  *sql = u"SELECT * FROM ";
  if (!library.empty()) *sql += tableNamePart(library) + u"/";
  *sql += tableNamePart(file) + u" FOR FETCH ONLY";
  return true;
}

bool systemLibrarySql(std::u16string_view schema, std::u16string* sql) {
  if (!isCatalogName(schema)) return false;
  *sql = u"SELECT OBJNAME FROM TABLE (QSYS2/OBJECT_STATISTICS('" + literalText(schema) +
         u"','LIB')) AS A FOR FETCH ONLY";
  return true;
}

bool systemFileSql(std::u16string_view library, std::u16string_view longName, std::u16string* sql) {
  if (!allCatalogNames({library, longName})) return false;
  *sql = u"SELECT DBXFIL FROM QSYS/QADBXFIL WHERE DBXLIB = '" + literalText(library) + u"'AND (DBXLFI = '" +
         literalText(longName) + u"') FOR FETCH ONLY";
  return true;
}

bool libraryFilesSql(std::u16string_view library, std::u16string* sql) {
  if (!isCatalogName(library)) return false;
  *sql = u"SELECT DBXFIL,DBXATR,DBXTYP,DBXTXT,DBXLFI FROM QSYS/QADBXFIL WHERE DBXLIB = '" +
         literalText(library) + u"' FOR FETCH ONLY";
  return true;
}

bool fileKindSql(const std::vector<std::u16string>& libraries, std::u16string_view file,
                 std::u16string* sql) {
  if (libraries.empty() || !isCatalogName(file)) return false;
  // Built in a local because a later library can still be refused after text has been added.
  std::u16string text = u"SELECT DBXTYP,DBXFIL FROM QSYS/QADBXFIL WHERE (DBXLIB = '";
  for (size_t i = 0; i < libraries.size(); ++i) {
    if (!isCatalogName(libraries[i])) return false;
    // Closes the previous literal and opens the next; the last is closed after the loop. Libraries
    // A and B give (DBXLIB = 'A' OR DBXLIB='B'), and the parentheses keep the file condition
    // applying to both, since AND binds tighter than OR.
    if (i > 0) text += u"' OR DBXLIB='";
    text += literalText(libraries[i]);
  }
  *sql = text + u"') AND DBXFIL = '" + literalText(file) + u"' FOR FETCH ONLY";
  return true;
}

}  // namespace hcy
