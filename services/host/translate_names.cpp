// Name resolution: qualified names, the library list, member overrides and the catalog views.
#include "services/host/sql_parser.hpp"

#include <algorithm>


namespace hcy::host {

// The current library goes last, and only when the list lacks it: the list {A, B} with current
// library B gives A, B, and with C gives A, B, C. resolveTable takes the first library that has
// the file, so this order decides which of two files with one name is used.
std::vector<std::string> Context::searchList() const {
  std::vector<std::string> list = libraryList;
  if (std::find(list.begin(), list.end(), currentLibrary) == list.end()) list.push_back(currentLibrary);
  return list;
}

namespace sql {

// A separator is consumed only when a name follows it; otherwise it stays as the current token for
// the caller. An unqualified name leaves the library unset, which resolveTable reads as a search
// of the library list.
bool Parser::qualifiedName(QName* q, SqlError* e) {
  q->offset = cur().offset;
  std::string first;
  if (!namePart(&first, e)) return false;
  if ((cur().op("/") || cur().op(".")) && at(1).name()) {
    ++p_;
    q->library = first;
    return namePart(&q->file, e);
  }
  q->file = first;
  return true;
}

std::optional<LibraryInfo> Parser::findLibrary(const std::string& name, SqlError* e) {
  auto lib = ctx_.store->library(name);
  // lookupFailed is asked first, so that a lookup that went wrong is not reported as a library
  // that does not exist.
  if (!lib && !ctx_.store->lookupFailed(e)) *e = notFound(name, "QSYS", "*LIB");
  return lib;
}

// The file a table position names, through the library list and the member overrides.
// The member an override of `name` reaches, into *out.
bool Parser::overridden(const std::string& name, FileInfo* out) {
  auto ov = ctx_.overrides.find(name);
  if (ov == ctx_.overrides.end()) return false;
  auto f = ctx_.store->fileById(ov->second.fileId);
  if (!f) return false;
  // Only the table name changes, to that of the member: member 42 is read from M42. The columns
  // and names stay those of the file.
  f->sqliteName = "M" + std::to_string(ov->second.memberId);
  *out = *f;
  plan_->usesOverrides = true;
  return true;
}

// The order is fixed: catalog views for a qualified name, then the ctx_.files callback, whose
// answer is final when it is set, then an override of the name as written, then the library or the
// library list.
bool Parser::resolveTable(const QName& q, FileInfo* out, SqlError* e) {
  if (!q.library.empty()) {
    if (pseudoTable(q.library, q.file, out)) return true;
  }
  if (ctx_.files) return ctx_.files(q.library, q.file, out, e);
  // The override is looked up by file name alone, so it applies to a qualified name too, and
  // before the library is looked up.
  if (overridden(q.file, out)) return true;
  if (!q.library.empty()) {
    auto lib = findLibrary(q.library, e);
    if (!lib) return false;
    auto f = ctx_.store->file(lib->id, q.file);
    if (!f) {
      if (!ctx_.store->lookupFailed(e)) *e = notFound(q.file, lib->name, "*FILE");
      return false;
    }
    *out = *f;
  } else {
    bool found = false;
    for (const auto& libName : ctx_.searchList()) {
      auto lib = ctx_.store->library(libName);
      // A listed library that the store does not return is passed over, so one missing entry does
      // not end the search.
      if (!lib) continue;
      if (auto f = ctx_.store->file(lib->id, q.file)) {
        *out = *f;
        found = true;
        break;
      }
    }
    if (!found) {
      if (!ctx_.store->lookupFailed(e)) *e = notFound(q.file, "*LIBL", "*FILE");
      return false;
    }
  }
  // An override made under the file's system name (as the library makes it) or its long name reaches
  // the file whichever of its names the statement uses.
  if (overridden(out->name, out) || overridden(out->longName, out)) return true;
  // This test has to follow the overrides, since an override supplies a member's table for a file
  // whose own name is empty.
  if (out->sqliteName.empty()) {
    *e = hostError(kDcMemberNotFound, "42704", "SQL0204", "Member of " + out->library + "/" + out->name + " not found.");
    return false;
  }
  return true;
}

// Matches exact library and file names and leaves *out untouched when it returns false. The column
// names listed here end up quoted in the SQL, so the SQLite object named in sqliteName must offer
// the same ones.
bool Parser::pseudoTable(const std::string& lib, const std::string& file, FileInfo* out) {
  const HostType v128 = makeType(kSqlVarchar, 128, 0, 0, false), c10 = makeType(kSqlChar, 10, 0, 0, false);
  const HostType integer = makeType(kSqlInteger, 0, 0, 0, false);
  FileInfo f;
  f.library = lib;
  f.name = f.longName = file;
  if ((lib == "QSYS2" || lib == "SYSIBM") && file == "SYSCOLUMNS") {
    f.sqliteName = "hcy_syscolumns";
    f.columns = {pseudoColumn("TABLE_SCHEMA", v128), pseudoColumn("TABLE_NAME", v128), pseudoColumn("COLUMN_NAME", v128),
                 pseudoColumn("COLUMN_TEXT", makeType(kSqlVarchar, 50)), pseudoColumn("SYSTEM_COLUMN_NAME", c10),
                 pseudoColumn("SYSTEM_TABLE_SCHEMA", c10), pseudoColumn("SYSTEM_TABLE_NAME", c10),
                 pseudoColumn("ORDINAL_POSITION", integer), pseudoColumn("SQL_TYPE", integer), pseudoColumn("LENGTH", integer),
                 pseudoColumn("NUMERIC_SCALE", integer), pseudoColumn("NUMERIC_PRECISION", integer),
                 pseudoColumn("CCSID", integer), pseudoColumn("IS_NULLABLE", makeType(kSqlChar, 1, 0, 0, false)),
                 pseudoColumn("COLUMN_DEFAULT", makeType(kSqlVarchar, 2000))};
  } else if (lib == "QSYS" && file == "QADBXFIL") {
    f.sqliteName = "hcy_qadbxfil";
    f.columns = {pseudoColumn("DBXLIB", c10), pseudoColumn("DBXFIL", c10), pseudoColumn("DBXLFI", v128),
                 pseudoColumn("DBXATR", makeType(kSqlChar, 2, 0, 0, false)), pseudoColumn("DBXTYP", makeType(kSqlChar, 1, 0, 0, false)),
                 pseudoColumn("DBXTXT", makeType(kSqlChar, 50, 0, 0, false)), pseudoColumn("DBXLLB", v128),
                 pseudoColumn("DBXRDL", integer)};
  } else if ((lib == "QSYS2" || lib == "SYSIBM") && file == "SYSTABLES") {
    f.sqliteName = "hcy_systables";
    f.columns = {pseudoColumn("TABLE_SCHEMA", v128), pseudoColumn("TABLE_NAME", v128), pseudoColumn("SYSTEM_TABLE_SCHEMA", c10),
                 pseudoColumn("SYSTEM_TABLE_NAME", c10), pseudoColumn("TABLE_TYPE", makeType(kSqlChar, 2, 0, 0, false)),
                 pseudoColumn("TABLE_TEXT", makeType(kSqlVarchar, 50, 0, 0, false))};
  } else {
    return false;
  }
  // Positions follow the order of the list above and start at 1, so inserting a column renumbers
  // those after it.
  for (size_t i = 0; i < f.columns.size(); ++i) f.columns[i].position = static_cast<int>(i + 1);
  *out = f;
  return true;
}

}  // namespace sql

}  // namespace hcy::host
