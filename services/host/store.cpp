/*
 * Keeps a catalog of libraries, files, columns, members and users in SQLite tables and derives
 * from its ids the names of the SQLite objects that hold the data. ensureCatalog has to succeed
 * first, since the other Store methods query the tables it creates. Lookups run through Stmt and
 * return an empty optional when nothing is found; several also note a SQLite failure in failure_,
 * which lookupFailed later turns into an error. Writers fill the caller's error through
 * sqliteError at once. The free functions translate host types into byte lengths, SQL declarations
 * and SQLite column types.
 */
#include "services/host/store.hpp"

#include <cstdio>
#include <set>

#include "platform/hostdb.hpp"

namespace hcy::host {

// createFile adds these up to get the record length. Graphic lengths count two-byte characters, so
// VARGRAPHIC(10) gives 2 * 10 + 2 = 22 while VARCHAR(10) gives 12. The large-object types get no
// prefix here.
uint32_t describeLength(const HostType& t) {
  switch (t.sqlType) {
    case kSqlDate: return 10;
    case kSqlTime: return 8;
    case kSqlTimestamp: return 26;
    case kSqlSmallint: return 2;
    case kSqlInteger: return 4;
    case kSqlBigint: return 8;
    case kSqlFloat: return t.length == 4 ? 4 : 8;
    // Packed decimal puts two digits in a byte and the sign in a half byte: precision 11 gives 11
    // / 2 + 1 = 6 and precision 10 also gives 6. NUMERIC below takes one byte per digit.
    case kSqlDecimal: return t.precision / 2 + 1;
    case kSqlNumeric: return t.precision;
    case kSqlDecfloat: return t.precision == 16 ? 8 : 16;
    case kSqlGraphic: return 2 * t.length;
    case kSqlVargraphic: case kSqlLongVargraphic: return 2 * t.length + 2;
    case kSqlVarchar: case kSqlLongVarchar: case kSqlVarbinary: case kSqlDatalink: return t.length + 2;
    case kSqlBlob: case kSqlClob: return t.length;
    case kSqlDbclob: return 2 * t.length;
    default: return t.length;
  }
}

// Character types under the binary CCSID get FOR BIT DATA, which tells them apart from text of the
// same length. A type without a case here yields "UNKNOWN" rather than an error.
std::string typeDeclaration(const HostType& t) {
  const std::string n = std::to_string(t.length);
  switch (t.sqlType) {
    case kSqlChar: return "CHAR(" + n + ")" + (t.ccsid == kDcCcsidBinary ? " FOR BIT DATA" : "");
    case kSqlVarchar: return "VARCHAR(" + n + ")" + (t.ccsid == kDcCcsidBinary ? " FOR BIT DATA" : "");
    case kSqlGraphic: return "GRAPHIC(" + n + ")";
    case kSqlVargraphic: return "VARGRAPHIC(" + n + ")";
    case kSqlBinary: return "BINARY(" + n + ")";
    case kSqlVarbinary: return "VARBINARY(" + n + ")";
    case kSqlSmallint: return "SMALLINT";
    case kSqlInteger: return "INTEGER";
    case kSqlBigint: return "BIGINT";
    case kSqlDecimal: return "DECIMAL(" + std::to_string(t.precision) + ", " + std::to_string(t.scale) + ")";
    case kSqlNumeric: return "NUMERIC(" + std::to_string(t.precision) + ", " + std::to_string(t.scale) + ")";
    // Both float types share one sqlType, so the length decides, by the same test as in
    // describeLength.
    case kSqlFloat: return t.length == 4 ? "REAL" : "DOUBLE";
    case kSqlDecfloat: return "DECFLOAT(" + std::to_string(t.precision) + ")";
    case kSqlDate: return "DATE";
    case kSqlTime: return "TIME";
    case kSqlTimestamp: return "TIMESTAMP";
    case kSqlDatalink: return "DATALINK(" + n + ")";
    case kSqlBlob: return "BLOB(" + n + ")";
    case kSqlClob: return "CLOB(" + n + ")";
    case kSqlDbclob: return "DBCLOB(" + n + ")";
    default: return "UNKNOWN";
  }
}

// The HCY* collations are not built into SQLite: the connection must have them registered before
// it compares, sorts or indexes such columns.
std::string sqliteColumnType(const HostType& t) {
  // This test has to come first: CHAR and VARCHAR with CCSID 65535 count as binary and would
  // otherwise fall through to the text column at the end.
  if (t.isBinary()) return "BLOB";
  if (t.isInteger()) return "INTEGER";
  if (t.sqlType == kSqlFloat) return "REAL";
  // Decimals are kept as text because a REAL column cannot hold a value such as 0.10 exactly.
  // Plain text order would put "10" before "9", so comparison is left to the named collation.
  if (t.isDecimal() || t.sqlType == kSqlDecfloat) return "TEXT COLLATE HCYDEC";
  if (t.isDateTime()) return "TEXT COLLATE HCYDT";
  return "TEXT COLLATE HCYCHAR";
}

SqlError hostError(int32_t code, std::string state, std::string id, std::string text) {
  return SqlError{code, std::move(state), std::move(id), std::move(text), ""};
}

// An empty library is shown as the library list: the name ORDERS with type *FILE reads "ORDERS in
// *LIBL type *FILE not found."
SqlError notFound(std::string_view name, std::string_view library, std::string_view type) {
  std::string text = std::string(name) + " in " + std::string(library.empty() ? "*LIBL" : library) + " type " +
                     std::string(type) + " not found.";
  return hostError(kDcNotFound, "42704", "SQL0204", text);
}

// Picks the host code from the primary result code first and from the message text after that. The
// text is that of the connection's latest failure, so call this before another SQLite call on db
// replaces it. A message such as "SQL0802 22003 Overflow" is split by position: id from 0 to 6,
// state from 8 to 12, text from 14 on; it must be longer than 14 characters, which also keeps the
// index tests within the string.
SqlError sqliteError(sqlite3* db, int rc) {
  // Without a connection there is no stored message, so the general text for the code is used.
  const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // The low byte is the primary code, so extended codes take the same case: 2067 (a unique
  // constraint) & 0xFF = 19, SQLITE_CONSTRAINT.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return hostError(kDcObjectInUse, "57033", "SQL0913", "Row or object in use: " + msg + ".");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return hostError(kDcHostDamaged, "58004", "SQL0901", "The host system's storage is damaged: " + msg + ".");
    case SQLITE_CONSTRAINT: {
      // The primary code does not say which constraint failed, but SQLite's message does, as in
      // "UNIQUE constraint failed: ...". What matches neither test, a CHECK for instance, gets the
      // general constraint error.
      if (msg.find("NOT NULL") != std::string::npos)
        return hostError(kDcValueError, "23502", "SQL0407", "Null values not allowed in column: " + msg + ".");
      if (msg.find("UNIQUE") != std::string::npos || msg.find("PRIMARY") != std::string::npos)
        return hostError(kDcValueError, "23505", "SQL0803", "Duplicate key value specified: " + msg + ".");
      return hostError(kDcValueError, "23513", "SQL0545", "Constraint not satisfied: " + msg + ".");
    }
    case SQLITE_NOMEM: return hostError(kDcOutOfMemory, "57011", "SQL0904", "Not enough storage.");
    case SQLITE_FULL: return hostError(kDcValueError, "57011", "SQL0904", "Storage full: " + msg + ".");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return hostError(kDcNotAuthorized, "42501", "SQL0551", "Not authorized: " + msg + ".");
    default: break;
  }
  // Errors raised by the host's own functions carry their message id first: "SQLnnnn sssss text".
  if (msg.size() > 14 && msg.compare(0, 3, "SQL") == 0 && msg[7] == ' ' && msg[13] == ' ')
    return hostError(kDcValueError, msg.substr(8, 5), msg.substr(0, 7), msg.substr(14));
  // SQLite reports these cases with the general SQLITE_ERROR, so the wording of the message is
  // what tells them apart. What remains is reported as an invalid statement.
  if (msg.find("no such function") != std::string::npos)
    return hostError(kDcNotFound, "42884", "SQL0204", msg + ".");
  if (msg.find("no such column") != std::string::npos || msg.find("ambiguous column") != std::string::npos)
    return hostError(kDcSqlError, "42703", "SQL0206", "Column not in specified tables: " + msg + ".");
  return hostError(kDcSqlError, "42601", "SQL0104", "Statement not valid: " + msg + ".");
}

namespace {

// Owns one prepared statement and finalizes it at the end of its scope. Parameters are numbered
// from 1, result columns from 0. A failed prepare makes row() and run() return false, so callers
// can chain binds without testing first and then read rc().
class Stmt {
 public:
  // The prepare result is kept apart in prepared_, because rc_ is overwritten by each step while
  // ok() must go on telling whether there is a statement at all.
  Stmt(sqlite3* db, const char* sql) : db_(db) { prepared_ = rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  bool ok() const { return prepared_ == SQLITE_OK; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be passed. A view
  // whose data pointer is null, such as a default-constructed one, is bound as NULL and not as an
  // empty string, which a NOT NULL column refuses.
  Stmt& bind(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bindNull(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
  }
  // False means the end of the rows or a failure; rc() tells which, SQLITE_DONE being the end.
  bool row() { return ok() && (rc_ = sqlite3_step(s_)) == SQLITE_ROW; }
  // Steps once, which carries out an INSERT, UPDATE or DELETE completely. A returned row counts as
  // success too.
  bool run() {
    if (!ok()) return false;
    rc_ = sqlite3_step(s_);
    return rc_ == SQLITE_DONE || rc_ == SQLITE_ROW;
  }
  int rc() const { return rc_; }
  int64_t i(int c) { return sqlite3_column_int64(s_, c); }
  // NULL comes back as an empty string, so ask null() where the difference matters, and ask it
  // before reading the column, as SQLite leaves the type undefined after a conversion. The text is
  // fetched before its byte count, since fetching may convert the value and change its size.
  std::string t(int c) {
    const unsigned char* p = sqlite3_column_text(s_, c);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
  }
  bool null(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int rc_, prepared_;
};

// Can be run again on a partly filled catalog, as it skips what exists. The integer primary keys
// are SQLite rowids, which is why sqlite3_last_insert_rowid yields the new id. Without
// AUTOINCREMENT, the id of a deleted last row can be given out again, so the table or view named
// after an id must be dropped along with its row. No foreign keys are declared, so deleting a
// parent row removes nothing else. The 'format' row is the mark ensureCatalog looks for.
const char* const kCatalog = R"(
CREATE TABLE IF NOT EXISTS hcy_meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS hcy_library(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, long_name TEXT NOT NULL UNIQUE,
  text TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS hcy_file(id INTEGER PRIMARY KEY, library_id INTEGER NOT NULL, name TEXT NOT NULL,
  long_name TEXT NOT NULL, attribute TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL DEFAULT '',
  record_length INTEGER NOT NULL DEFAULT 0, UNIQUE(library_id, name), UNIQUE(library_id, long_name));
CREATE TABLE IF NOT EXISTS hcy_member(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL, name TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '', UNIQUE(file_id, name));
CREATE TABLE IF NOT EXISTS hcy_column(file_id INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL,
  long_name TEXT NOT NULL, sql_type INTEGER NOT NULL, nullable INTEGER NOT NULL, length INTEGER NOT NULL,
  precision INTEGER NOT NULL, scale INTEGER NOT NULL, ccsid INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',
  default_sql TEXT, PRIMARY KEY(file_id, position));
CREATE TABLE IF NOT EXISTS hcy_user(name TEXT PRIMARY KEY, password_hash TEXT NOT NULL);
CREATE VIEW IF NOT EXISTS hcy_syscolumns AS SELECT l.long_name AS TABLE_SCHEMA, f.long_name AS TABLE_NAME,
  c.long_name AS COLUMN_NAME, c.text AS COLUMN_TEXT, c.name AS SYSTEM_COLUMN_NAME, l.name AS SYSTEM_TABLE_SCHEMA,
  f.name AS SYSTEM_TABLE_NAME, c.position AS ORDINAL_POSITION, c.sql_type AS SQL_TYPE, c.length AS LENGTH,
  c.scale AS NUMERIC_SCALE, c.precision AS NUMERIC_PRECISION, c.ccsid AS CCSID,
  CASE c.nullable WHEN 1 THEN 'Y' ELSE 'N' END AS IS_NULLABLE, c.default_sql AS COLUMN_DEFAULT
  FROM hcy_column c JOIN hcy_file f ON f.id = c.file_id JOIN hcy_library l ON l.id = f.library_id;
CREATE VIEW IF NOT EXISTS hcy_qadbxfil AS SELECT l.name AS DBXLIB, f.name AS DBXFIL, f.long_name AS DBXLFI,
  f.attribute AS DBXATR, f.type AS DBXTYP, f.text AS DBXTXT, l.long_name AS DBXLLB, f.record_length AS DBXRDL
  FROM hcy_file f JOIN hcy_library l ON l.id = f.library_id;
CREATE VIEW IF NOT EXISTS hcy_systables AS SELECT l.long_name AS TABLE_SCHEMA, f.long_name AS TABLE_NAME,
  l.name AS SYSTEM_TABLE_SCHEMA, f.name AS SYSTEM_TABLE_NAME, f.attribute AS TABLE_TYPE, f.text AS TABLE_TEXT
  FROM hcy_file f JOIN hcy_library l ON l.id = f.library_id;
INSERT OR IGNORE INTO hcy_meta VALUES('format', 'hcy host 1');
INSERT OR IGNORE INTO hcy_library(name, long_name, text) VALUES('QGPL', 'QGPL', 'General purpose library');
)";

}  // namespace

// Call this directly after a lookup that came back empty: the code was saved then, but the message
// is read from the connection now. noteFailure keeps the first failure until it is cleared here,
// so one left unread would be reported for a later lookup.
bool Store::lookupFailed(SqlError* error) {
  if (!failure_) return false;
  *error = sqliteError(db_, failure_);
  failure_ = 0;
  return true;
}

// Accepts several statements separated by semicolons; SQLite stops at the first that fails and the
// ones before it stay in effect unless a transaction is rolled back.
bool Store::exec(const std::string& sql, SqlError* error) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
  // The copy of the message is released at once, as sqliteError reads the text from the
  // connection; freeing a null pointer does nothing.
  sqlite3_free(msg);
  if (rc != SQLITE_OK) {
    *error = sqliteError(db_, rc);
    return false;
  }
  return true;
}

bool Store::ensureCatalog(SqlError* error) {
  {
    // The block finalizes its statements before the catalog is created; the count query below
    // stops on its row and would otherwise still hold its read open.
    Stmt s(db_, "SELECT value FROM hcy_meta WHERE key = 'format'");
    if (s.row()) return true;
    // A failed prepare can mean that hcy_meta does not exist, so the schema is counted: 0 entries
    // is a new file to fill, more is a file of another kind. If the file is no database at all,
    // the count fails as well and its own code is reported.
    if (!s.ok()) {
      // A file of another kind with tables in it is not taken over.
      Stmt any(db_, "SELECT count(*) FROM sqlite_schema");
      if (!any.row()) {
        *error = sqliteError(db_, any.rc());
        return false;
      }
      if (any.i(0) != 0) {
        *error = hostError(kDcHostDamaged, "58004", "SQL0901", "The file is not a host system.");
        return false;
      }
    }
  }
  // A failure within kCatalog stops exec before COMMIT and leaves the transaction open, hence the
  // ROLLBACK. The comma operator makes the result false whatever ROLLBACK returns, and one that
  // succeeds leaves the first error in place.
  return exec(std::string("BEGIN IMMEDIATE;") + kCatalog + "COMMIT;", error) || (exec("ROLLBACK", error), false);
}

// Finds a library by system or long name, with case counting. The comparison in ORDER BY is 1 or
// 0, so when one library's system name equals another's long name, the system name wins.
std::optional<LibraryInfo> Store::library(std::string_view name) {
  Stmt s(db_, "SELECT id, name, long_name, text FROM hcy_library WHERE name = ?1 OR long_name = ?1 ORDER BY name = ?1 DESC");
  s.bind(1, name);
  if (!s.row()) {
    // noteFailure ignores SQLITE_DONE, so a library that is simply absent leaves no failure
    // behind. A failed prepare is noted as SQLITE_ERROR.
    noteFailure(s.ok() ? s.rc() : SQLITE_ERROR);
    return std::nullopt;
  }
  return LibraryInfo{s.i(0), s.t(1), s.t(2), s.t(3)};
}

std::vector<LibraryInfo> Store::libraries() {
  std::vector<LibraryInfo> out;
  Stmt s(db_, "SELECT id, name, long_name, text FROM hcy_library ORDER BY name");
  while (s.row()) out.push_back({s.i(0), s.t(1), s.t(2), s.t(3)});
  return out;
}

// Returns the columns in position order, which memberTableSql relies on to lay out the member
// tables.
std::vector<ColumnInfo> Store::columns(int64_t fileId) {
  std::vector<ColumnInfo> out;
  Stmt s(db_,
         "SELECT position, name, long_name, sql_type, nullable, length, precision, scale, ccsid, text, default_sql "
         "FROM hcy_column WHERE file_id = ?1 ORDER BY position");
  s.bind(1, fileId);
  while (s.row()) {
    ColumnInfo c;
    c.position = static_cast<int>(s.i(0));
    c.name = s.t(1);
    c.longName = s.t(2);
    c.type.sqlType = static_cast<int16_t>(s.i(3));
    c.type.nullable = s.i(4) != 0;
    c.type.length = static_cast<uint32_t>(s.i(5));
    c.type.precision = static_cast<uint16_t>(s.i(6));
    c.type.scale = static_cast<uint16_t>(s.i(7));
    c.type.ccsid = static_cast<uint32_t>(s.i(8));
    c.text = s.t(9);
    // An unset defaultSql means no default and must stay distinct from an empty expression, which
    // t() alone could not show.
    if (!s.null(10)) c.defaultSql = s.t(10);
    out.push_back(std::move(c));
  }
  return out;
}

namespace {
// The column order is a contract with HCY_FILL_FILE, which reads by index 0 to 9; change both
// together. The subquery gives the oldest member's id, or NULL for a file without members. The
// trailing space lets callers append their WHERE clause.
const char* const kFileSelect =
    "SELECT f.id, f.library_id, l.name, f.name, f.long_name, f.attribute, f.type, f.text, f.record_length, "
    "(SELECT min(m.id) FROM hcy_member m WHERE m.file_id = f.id) FROM hcy_file f JOIN hcy_library l ON l.id = f.library_id ";
}

// Sets sqliteName from the ids: a view with id 7 reads "V7", and a file with members 12 and 15
// reads "M12". Without members it stays empty. The macro expands to more than one statement, so it
// cannot be the body of an unbraced if or loop.
#define HCY_FILL_FILE(s, f)                                              \
  f.id = s.i(0), f.libraryId = s.i(1), f.library = s.t(2), f.name = s.t(3), f.longName = s.t(4), \
  f.attribute = s.t(5), f.type = s.t(6), f.text = s.t(7), f.recordLength = static_cast<int>(s.i(8)); \
  if (f.attribute == "VW") f.sqliteName = "V" + std::to_string(f.id); \
  else if (!s.null(9)) f.sqliteName = "M" + std::to_string(s.i(9))

// The first file of a bound file query, with its columns.
template <class S>
std::optional<FileInfo> Store::firstFile(S& s) {
  if (!s.row()) {
    noteFailure(s.ok() ? s.rc() : SQLITE_ERROR);
    return std::nullopt;
  }
  FileInfo f;
  HCY_FILL_FILE(s, f);
  f.columns = columns(f.id);
  return f;
}

// Like library(), prefers a match on the system name to one on the long name.
std::optional<FileInfo> Store::file(int64_t libraryId, std::string_view name) {
  Stmt s(db_, (std::string(kFileSelect) + "WHERE f.library_id = ?1 AND (f.name = ?2 OR f.long_name = ?2) ORDER BY f.name = ?2 DESC").c_str());
  s.bind(1, libraryId).bind(2, name);
  return firstFile(s);
}

std::optional<FileInfo> Store::fileById(int64_t id) {
  Stmt s(db_, (std::string(kFileSelect) + "WHERE f.id = ?1").c_str());
  s.bind(1, id);
  return firstFile(s);
}

// Leaves columns empty in the results. Use file() or fileById() for a FileInfo whose columns are
// needed, as addMember does.
std::vector<FileInfo> Store::files(int64_t libraryId) {
  std::vector<FileInfo> out;
  Stmt s(db_, (std::string(kFileSelect) + "WHERE f.library_id = ?1 ORDER BY f.name").c_str());
  s.bind(1, libraryId);
  while (s.row()) {
    FileInfo f;
    HCY_FILL_FILE(s, f);
    out.push_back(std::move(f));
  }
  return out;
}
#undef HCY_FILL_FILE

// Ordered by id, so the first entry is the member that sqliteName refers to.
std::vector<MemberInfo> Store::members(int64_t fileId) {
  std::vector<MemberInfo> out;
  Stmt s(db_, "SELECT id, name, text FROM hcy_member WHERE file_id = ?1 ORDER BY id");
  s.bind(1, fileId);
  while (s.row()) out.push_back({s.i(0), s.t(1), s.t(2)});
  return out;
}

std::optional<MemberInfo> Store::member(int64_t fileId, std::string_view name) {
  Stmt s(db_, "SELECT id, name, text FROM hcy_member WHERE file_id = ?1 AND name = ?2");
  s.bind(1, fileId).bind(2, name);
  if (!s.row()) {
    noteFailure(s.ok() ? s.rc() : SQLITE_ERROR);
    return std::nullopt;
  }
  return MemberInfo{s.i(0), s.t(1), s.t(2)};
}

// "customer_orders" gives the stem "CUSTO" and then "CUSTO00001", or "CUSTO00002" if that is in
// use. A plain name is returned without a look at used; createLibrary and createFile first search
// both name columns for it. A short name in lower case is not plain: "name" becomes "NAME00001".
std::string systemNameFor(std::string_view longName, const std::vector<std::string>& used) {
  bool plain = longName.size() <= 10 && !longName.empty();
  for (char c : longName)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#' || c == '@')) plain = false;
  if (plain) return std::string(longName);
  std::string stem;
  for (char c : longName) {
    if (stem.size() == 5) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Characters outside this set are skipped, among them $, # and @, although a plain name may
    // contain them.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') stem += c;
  }
  // A stem must not be empty or start with a digit. "2024 totals" yields "2024T", then "Q2024T",
  // which the next line cuts back to "Q2024" so that the five digits still fit within 10
  // characters.
  if (stem.empty() || (stem[0] >= '0' && stem[0] <= '9')) stem.insert(0, "Q");
  if (stem.size() > 5) stem.resize(5);
  const std::set<std::string> taken(used.begin(), used.end());
  for (int n = 1; n < 100000; ++n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05d", n);
    std::string candidate = stem + buf;
    if (!taken.count(candidate)) return candidate;
  }
  return stem + "99999";
}

// The name passed in becomes the long name; the system name is derived from it against those of
// the existing libraries.
bool Store::createLibrary(std::string_view name, std::string_view text, SqlError* error) {
  if (library(name)) {
    *error = hostError(kDcExists, "42710", "SQL0601", std::string(name) + " in QSYS type *LIB already exists.");
    return false;
  }
  std::vector<std::string> used;
  for (const auto& l : libraries()) used.push_back(l.name);
  const std::string sys = systemNameFor(name, used);
  Stmt s(db_, "INSERT INTO hcy_library(name, long_name, text) VALUES(?1, ?2, ?3)");
  s.bind(1, sys).bind(2, name).bind(3, text);
  if (!s.run()) {
    *error = sqliteError(db_, s.rc());
    return false;
  }
  return true;
}

bool Store::dropLibrary(std::string_view name, SqlError* error) {
  const auto lib = library(name);
  if (!lib) {
    *error = notFound(name, "QSYS", "*LIB");
    return false;
  }
  // The files go first, since deleting the library row would not remove their rows or member
  // tables. files() leaves out the columns, but dropFile needs just the id and attribute.
  for (const auto& f : files(lib->id))
    if (!dropFile(f, error)) return false;
  Stmt s(db_, "DELETE FROM hcy_library WHERE id = ?1");
  s.bind(1, lib->id);
  if (!s.run()) {
    *error = sqliteError(db_, s.rc());
    return false;
  }
  return true;
}

namespace {
// Columns carry their long names in SQLite. The default is wrapped in parentheses because SQLite
// demands them around a general expression, and table constraints must follow the last column.
// Defaults and constraints go in as they are, so they must already be valid SQLite text.
std::string memberTableSql(int64_t memberId, const std::vector<ColumnInfo>& cols, const std::vector<std::string>& constraints) {
  std::string sql = "CREATE TABLE \"M" + std::to_string(memberId) + "\" (";
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) sql += ", ";
    sql += quoteIdent(cols[i].longName) + " " + sqliteColumnType(cols[i].type);
    if (!cols[i].type.nullable) sql += " NOT NULL";
    if (cols[i].defaultSql) sql += " DEFAULT (" + *cols[i].defaultSql + ")";
  }
  for (const auto& c : constraints) sql += ", " + c;
  return sql + ")";
}
}  // namespace

// For "VW" and "IX" this writes catalog rows alone; the SQLite view or index itself is not made
// here, while dropFile expects it under "V<id>" or "I<id>". cols is taken by value because
// positions and missing system names are filled in.
bool Store::createFile(const LibraryInfo& lib, std::string_view longName, std::vector<ColumnInfo> cols,
                       std::string_view attribute, std::string_view type, std::string_view text,
                       const std::vector<std::string>& constraints, FileInfo* created, SqlError* error) {
  if (file(lib.id, longName)) {
    *error = hostError(kDcExists, "42710", "SQL0601", std::string(longName) + " in " + lib.name + " type *FILE already exists.");
    return false;
  }
  std::vector<std::string> used;
  for (const auto& f : files(lib.id)) used.push_back(f.name);
  const std::string sys = systemNameFor(longName, used);
  int recordLength = 0;
  std::vector<std::string> colNames;
  // Positions count from 1. A missing system name is derived against those of the columns before
  // it. The record length is the sum of the described lengths: INTEGER, DECIMAL(11, 2) and
  // VARCHAR(20) give 4 + 6 + 22 = 32.
  for (size_t i = 0; i < cols.size(); ++i) {
    cols[i].position = static_cast<int>(i + 1);
    if (cols[i].name.empty()) cols[i].name = systemNameFor(cols[i].longName, colNames);
    colNames.push_back(cols[i].name);
    recordLength += static_cast<int>(describeLength(cols[i].type));
  }
  Stmt ins(db_, "INSERT INTO hcy_file(library_id, name, long_name, attribute, type, text, record_length) VALUES(?1,?2,?3,?4,?5,?6,?7)");
  ins.bind(1, lib.id).bind(2, sys).bind(3, longName).bind(4, attribute).bind(5, type).bind(6, text).bind(7, int64_t{recordLength});
  if (!ins.run()) {
    *error = sqliteError(db_, ins.rc());
    return false;
  }
  // Must be saved before the column rows are inserted, as each insert on the connection replaces
  // the last rowid.
  const int64_t fileId = sqlite3_last_insert_rowid(db_);
  for (const auto& c : cols) {
    Stmt s(db_,
           "INSERT INTO hcy_column(file_id, position, name, long_name, sql_type, nullable, length, precision, scale, ccsid, text, default_sql) "
           "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
    s.bind(1, fileId).bind(2, int64_t{c.position}).bind(3, c.name).bind(4, c.longName).bind(5, int64_t{c.type.sqlType})
        .bind(6, int64_t{c.type.nullable}).bind(7, int64_t{c.type.length}).bind(8, int64_t{c.type.precision})
        .bind(9, int64_t{c.type.scale}).bind(10, int64_t{c.type.ccsid}).bind(11, c.text);
    // No default is stored as NULL, which columns() reads back as an unset defaultSql.
    if (c.defaultSql) s.bind(12, *c.defaultSql); else s.bindNull(12);
    if (!s.run()) {
      *error = sqliteError(db_, s.rc());
      return false;
    }
  }
  FileInfo f = *fileById(fileId);
  if (attribute != "VW" && attribute != "IX") {
    Stmt m(db_, "INSERT INTO hcy_member(file_id, name, text) VALUES(?1, ?2, '')");
    m.bind(1, fileId).bind(2, sys);
    if (!m.run()) {
      *error = sqliteError(db_, m.rc());
      return false;
    }
    // The last rowid is still that of the member row just inserted, and it names the new table. An
    // insert placed in between would give the table a wrong name.
    if (!exec(memberTableSql(sqlite3_last_insert_rowid(db_), f.columns, constraints), error)) return false;
    // Read again because the first copy was taken before the member existed and so has no
    // sqliteName.
    f = *fileById(fileId);
  }
  if (created) *created = f;
  return true;
}

// Drops the SQLite objects while the catalog rows still supply their ids, then deletes the rows of
// members, columns and the file itself.
bool Store::dropFile(const FileInfo& f, SqlError* error) {
  for (const auto& m : members(f.id))
    if (!exec("DROP TABLE IF EXISTS \"M" + std::to_string(m.id) + "\"", error)) return false;
  if (f.attribute == "VW" && !exec("DROP VIEW IF EXISTS \"V" + std::to_string(f.id) + "\"", error)) return false;
  // A dropped index keeps no keys unique.
  if (f.attribute == "IX" && !exec("DROP INDEX IF EXISTS \"I" + std::to_string(f.id) + "\"", error)) return false;
  const std::string id = std::to_string(f.id);
  return exec("DELETE FROM hcy_member WHERE file_id = " + id + "; DELETE FROM hcy_column WHERE file_id = " + id +
                  "; DELETE FROM hcy_file WHERE id = " + id,
              error);
}

// f must come with its columns filled, since the new member's table is built from f.columns.
bool Store::addMember(const FileInfo& f, std::string_view name, std::string_view text, SqlError* error) {
  if (f.attribute == "VW" || f.attribute == "IX") {
    *error = hostError(kDcBadArgument, "42809", "CPF3204", "File " + f.name + " cannot have members.");
    return false;
  }
  if (member(f.id, name)) {
    *error = hostError(kDcExists, "42710", "CPF5812", "Member " + std::string(name) + " already exists in file " + f.library + "/" + f.name + ".");
    return false;
  }
  Stmt m(db_, "INSERT INTO hcy_member(file_id, name, text) VALUES(?1, ?2, ?3)");
  m.bind(1, f.id).bind(2, name).bind(3, text);
  if (!m.run()) {
    *error = sqliteError(db_, m.rc());
    return false;
  }
  return exec(memberTableSql(sqlite3_last_insert_rowid(db_), f.columns, {}), error);
}

bool Store::removeMember(const FileInfo& f, std::string_view name, SqlError* error) {
  const auto m = member(f.id, name);
  if (!m) {
    *error = hostError(kDcMemberNotFound, "42704", "CPF3141", "Member " + std::string(name) + " not found in file " + f.library + "/" + f.name + ".");
    return false;
  }
  // The table goes before the row; if the DROP fails, exec stops and the member stays in the
  // catalog. When the oldest member is removed, a FileInfo read afterwards points to the next
  // oldest, so copies read earlier hold an outdated sqliteName.
  return exec("DROP TABLE \"M" + std::to_string(m->id) + "\"; DELETE FROM hcy_member WHERE id = " + std::to_string(m->id), error);
}

// An id that matches no row is not an error: the UPDATE changes nothing and the result is true.
// The same holds for the two setters below.
bool Store::setFileText(int64_t fileId, std::string_view text, SqlError* error) {
  Stmt s(db_, "UPDATE hcy_file SET text = ?2 WHERE id = ?1");
  s.bind(1, fileId).bind(2, text);
  if (!s.run()) return *error = sqliteError(db_, s.rc()), false;
  return true;
}
bool Store::setMemberText(int64_t memberId, std::string_view text, SqlError* error) {
  Stmt s(db_, "UPDATE hcy_member SET text = ?2 WHERE id = ?1");
  s.bind(1, memberId).bind(2, text);
  if (!s.run()) return *error = sqliteError(db_, s.rc()), false;
  return true;
}
bool Store::setColumnText(int64_t fileId, int position, std::string_view text, SqlError* error) {
  Stmt s(db_, "UPDATE hcy_column SET text = ?3 WHERE file_id = ?1 AND position = ?2");
  s.bind(1, fileId).bind(2, int64_t{position}).bind(3, text);
  if (!s.run()) return *error = sqliteError(db_, s.rc()), false;
  return true;
}

bool Store::hasUsers() {
  Stmt s(db_, "SELECT 1 FROM hcy_user LIMIT 1");
  return s.row();
}
// An empty result stands for an unknown user or a failed lookup; lookupFailed tells the two apart.
std::optional<std::string> Store::passwordHash(std::string_view user) {
  Stmt s(db_, "SELECT password_hash FROM hcy_user WHERE name = ?1");
  s.bind(1, user);
  if (!s.row()) {
    noteFailure(s.ok() ? s.rc() : SQLITE_ERROR);
    return std::nullopt;
  }
  return s.t(0);
}
// An existing user's row is replaced, so this serves both to add a user and to change a password.
// The hash is stored as given; the caller computes it.
bool Store::setUser(std::string_view user, std::string_view hash, SqlError* error) {
  Stmt s(db_, "INSERT OR REPLACE INTO hcy_user(name, password_hash) VALUES(?1, ?2)");
  s.bind(1, user).bind(2, hash);
  if (!s.run()) return *error = sqliteError(db_, s.rc()), false;
  return true;
}
// Returns true for an unknown user too, as a DELETE without matches succeeds.
bool Store::dropUser(std::string_view user, SqlError* error) {
  Stmt s(db_, "DELETE FROM hcy_user WHERE name = ?1");
  s.bind(1, user);
  if (!s.run()) return *error = sqliteError(db_, s.rc()), false;
  return true;
}

}  // namespace hcy::host
