/*
 * Keeps a catalog of libraries, files, columns and members in PostgreSQL tables, next to the
 * tables that hold the rows, and resolves host names to those tables. ensureCatalog has to succeed
 * first, since the other functions query the hcy_catalog tables by name. findFile turns a library
 * and file into a PgFile, members lists that file's storage tables, and applyOverride and tableFor
 * build on both to settle on one table. createLibrary, addMember and removeMember change real
 * objects together with their catalog rows, so they work through inTransaction. The connection
 * state carries the overrides, which applyOverride sets, removeMember prunes and tableFor consults
 * first.
 */
#include "services/pghost/pg_catalog.hpp"

#include <algorithm>
#include <string>

#include "services/host/store.hpp"

namespace hcy::pghost {

namespace {

// The catalog, made again as a whole when a part of it is missing: every statement holds when run twice.
const char* const kCatalog = R"(
CREATE SCHEMA IF NOT EXISTS hcy_catalog;
CREATE SCHEMA IF NOT EXISTS hcy_members;
CREATE TABLE IF NOT EXISTS hcy_catalog.columns(lib text NOT NULL, file text NOT NULL, position integer NOT NULL,
  name text NOT NULL, long_name text NOT NULL, sql_type integer NOT NULL, nullable boolean NOT NULL,
  length integer NOT NULL, precision integer NOT NULL, scale integer NOT NULL, ccsid integer NOT NULL,
  text text NOT NULL DEFAULT '', default_sql text, PRIMARY KEY(lib, file, position));
CREATE TABLE IF NOT EXISTS hcy_catalog.files(lib text NOT NULL, file text NOT NULL, long_name text NOT NULL,
  attribute text NOT NULL, type text NOT NULL, text text NOT NULL DEFAULT '', PRIMARY KEY(lib, file));
ALTER TABLE hcy_catalog.files ADD COLUMN IF NOT EXISTS system_name text;
ALTER TABLE hcy_catalog.files ADD COLUMN IF NOT EXISTS record_length integer NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS hcy_catalog.libraries(lib text PRIMARY KEY, system_name text NOT NULL UNIQUE,
  text text NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS hcy_catalog.members(id bigserial PRIMARY KEY, lib text NOT NULL, file text NOT NULL,
  member text NOT NULL, text text NOT NULL DEFAULT '', storage_schema text NOT NULL, storage_table text NOT NULL,
  UNIQUE(lib, file, member));
CREATE SCHEMA IF NOT EXISTS "QGPL";
CREATE SCHEMA IF NOT EXISTS "QSYS2";
CREATE SCHEMA IF NOT EXISTS "QSYS";
INSERT INTO hcy_catalog.libraries VALUES ('QGPL', 'QGPL', 'General purpose library') ON CONFLICT DO NOTHING;
-- Files recorded before system names and members were kept: their names, and their tables as first members.
UPDATE hcy_catalog.files SET system_name = left(file, 10) WHERE system_name IS NULL;
INSERT INTO hcy_catalog.members(lib, file, member, storage_schema, storage_table) SELECT f.lib, f.file, f.system_name, f.lib, f.file
  FROM hcy_catalog.files f WHERE f.attribute NOT IN ('IX', 'VW') AND NOT EXISTS (SELECT 1 FROM hcy_catalog.members m
  WHERE m.lib = f.lib AND m.file = f.file);
DROP VIEW IF EXISTS "QSYS2"."SYSCOLUMNS", "QSYS2"."SYSTABLES", "QSYS"."QADBXFIL";
CREATE VIEW "QSYS2"."SYSCOLUMNS" AS SELECT k.lib::varchar(128) AS "TABLE_SCHEMA",
  coalesce(f.long_name, k.file)::varchar(128) AS "TABLE_NAME", k.long_name::varchar(128) AS "COLUMN_NAME",
  k.text::varchar(50) AS "COLUMN_TEXT", k.name::char(10) AS "SYSTEM_COLUMN_NAME",
  coalesce(l.system_name, k.lib)::char(10) AS "SYSTEM_TABLE_SCHEMA",
  coalesce(f.system_name, k.file)::char(10) AS "SYSTEM_TABLE_NAME", k.position AS "ORDINAL_POSITION",
  k.sql_type AS "SQL_TYPE", k.length AS "LENGTH", k.scale AS "NUMERIC_SCALE", k.precision AS "NUMERIC_PRECISION",
  k.ccsid AS "CCSID", (CASE WHEN k.nullable THEN 'Y' ELSE 'N' END)::char(1) AS "IS_NULLABLE",
  k.default_sql::varchar(256) AS "COLUMN_DEFAULT"
  FROM hcy_catalog.columns k LEFT JOIN hcy_catalog.files f ON f.lib = k.lib AND f.file = k.file
  LEFT JOIN hcy_catalog.libraries l ON l.lib = k.lib ORDER BY k.lib, k.file, k.position;
CREATE VIEW "QSYS"."QADBXFIL" AS SELECT coalesce(l.system_name, f.lib)::char(10) AS "DBXLIB",
  coalesce(f.system_name, f.file)::char(10) AS "DBXFIL", f.long_name::varchar(128) AS "DBXLFI",
  f.attribute::char(2) AS "DBXATR", f.type::char(1) AS "DBXTYP", f.text::char(50) AS "DBXTXT",
  f.lib::varchar(128) AS "DBXLLB", f.record_length AS "DBXRDL"
  FROM hcy_catalog.files f LEFT JOIN hcy_catalog.libraries l ON l.lib = f.lib ORDER BY f.lib, f.long_name COLLATE "C";
CREATE VIEW "QSYS2"."SYSTABLES" AS SELECT f.lib::varchar(128) AS "TABLE_SCHEMA",
  f.long_name::varchar(128) AS "TABLE_NAME", coalesce(l.system_name, f.lib)::char(10) AS "SYSTEM_TABLE_SCHEMA",
  coalesce(f.system_name, f.file)::char(10) AS "SYSTEM_TABLE_NAME", f.attribute::char(2) AS "TABLE_TYPE",
  f.text::varchar(50) AS "TABLE_TEXT"
  FROM hcy_catalog.files f LEFT JOIN hcy_catalog.libraries l ON l.lib = f.lib;
CREATE OR REPLACE FUNCTION "QSYS2"."OBJECT_STATISTICS"(text, text) RETURNS TABLE("OBJNAME" char(10),
  "OBJLONGNAME" varchar(128), "OBJTYPE" char(8), "OBJTEXT" varchar(50)) LANGUAGE sql STABLE AS $f$
  SELECT l.system_name::char(10), l.lib::varchar(128), '*LIB'::char(8), l.text::varchar(50) FROM hcy_catalog.libraries l
  WHERE upper(trim($2)) IN ('LIB', '*LIB') AND ($1 = 'QSYS' OR l.system_name = $1 OR l.lib = $1)
  UNION ALL SELECT coalesce(f.system_name, f.file)::char(10), f.long_name::varchar(128), '*FILE'::char(8),
  f.text::varchar(50) FROM hcy_catalog.files f LEFT JOIN hcy_catalog.libraries l ON l.lib = f.lib
  WHERE upper(trim($2)) IN ('FILE', '*FILE') AND (f.lib = $1 OR l.system_name = $1)
$f$;
)";

// Statements are built as text without bound parameters, so a name or description used as a value
// goes through here before it is joined in; identifiers go through quoteIdent instead.
std::string literal(const std::string& s) { return host::quoteString(s); }

// Schema and table are quoted apart, so a dot inside either name stays part of that name.
std::string qualified(const std::string& schema, const std::string& table) {
  return host::quoteIdent(schema) + "." + host::quoteIdent(table);
}

// The first column of every row of a query.
bool firstColumn(PgConnState& c, const std::string& sql, std::vector<std::string>* out, host::SqlError* e) {
  // A failed query returns before the output is touched, so the caller's vector then keeps what it
  // held.
  PGresult* r = c.exec(sql, e);
  if (!r) return false;
  out->clear();
  // PQgetvalue gives an empty string for a null, so a query whose nulls matter has to filter them
  // itself, as the one in recordFile does.
  for (int i = 0; i < PQntuples(r); ++i) out->push_back(PQgetvalue(r, i, 0));
  PQclear(r);
  return true;
}

}  // namespace

// The table named like the file itself. Members added later by addMember have their own tables in
// hcy_members.
std::string PgFile::table() const { return qualified(lib, file); }

// The result is released unread, so this also serves for a SELECT that is run for its effect
// alone, such as a lock or a function call.
bool runSql(PgConnState& c, const std::string& sql, host::SqlError* error) {
  PGresult* r = c.exec(sql, error);
  if (!r) return false;
  PQclear(r);
  return true;
}

// Runs work so that its statements take effect together or not at all. The callback reports
// failure by returning false; an exception from it undoes the work too and then goes on to the
// caller.
bool inTransaction(PgConnState& c, host::SqlError* e, const std::function<bool()>& work) {
  // An idle connection gets a transaction of its own. Inside a transaction the caller already
  // opened, a savepoint is used instead, so a failure undoes only this work and keeps the caller's
  // earlier statements.
  const bool outer = PQtransactionStatus(c.conn) == PQTRANS_IDLE;
  if (!runSql(c, outer ? "BEGIN" : "SAVEPOINT hcy_catalog", e)) return false;
  auto undo = [&] {
    // PQexec is called directly, without the error object, so the undo cannot overwrite the error
    // that caused it. ROLLBACK TO leaves the savepoint standing, hence the RELEASE after it. On a
    // lost connection nothing is sent, as the server drops the open transaction itself.
    if (PQstatus(c.conn) == CONNECTION_OK) PQclear(PQexec(c.conn, outer ? "ROLLBACK" : "ROLLBACK TO hcy_catalog; RELEASE hcy_catalog"));
  };
  bool ok = false;
  try {
    ok = work();
  } catch (...) {
    // Without this the connection would stay inside the open transaction after the exception has
    // passed.
    undo();
    throw;
  }
  // A failing COMMIT or RELEASE counts as a failure of the whole. After a failed COMMIT the
  // transaction has already ended, and the ROLLBACK then draws just a warning.
  if (ok && runSql(c, outer ? "COMMIT" : "RELEASE hcy_catalog", e)) return true;
  undo();
  return false;
}

// Probes, and if a part is missing takes a lock, probes again and runs kCatalog. Call it outside a
// transaction: its BEGIN would not nest, and its COMMIT would end the caller's transaction.
bool ensureCatalog(PgConnState& c, host::SqlError* error) {
  // The newest parts of the catalog tell whether it is complete: the members, the system names of the
  // columns view as the host's CHAR(10).
  const char* const probe =
      "SELECT to_regclass('hcy_catalog.members') IS NOT NULL AND coalesce((SELECT atttypid = 'bpchar'::regtype FROM pg_attribute "
      "WHERE attrelid = to_regclass('\"QSYS2\".\"SYSCOLUMNS\"') AND attname = 'SYSTEM_COLUMN_NAME'), false)";
  // The return value says whether the question could be asked, the flag what the answer was, so a
  // failed query is not taken for a missing catalog.
  auto present = [&](bool* yes) {
    PGresult* r = c.exec(probe, error);
    if (!r) return false;
    *yes = PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return true;
  };
  bool yes = false;
  if (!present(&yes)) return false;
  // Once the catalog stands, a call costs this one query and takes no lock.
  if (yes) return true;
  // One connection at a time makes it: the others wait for the lock and find it made.
  if (!runSql(c, "BEGIN; SELECT pg_advisory_xact_lock(74190)", error)) return false;
  // The second probe runs under the lock, so a connection that waited skips kCatalog. It still has
  // to commit, because the advisory lock lasts until its transaction ends. PostgreSQL runs these
  // statements transactionally, so a failure midway leaves no half-made catalog and no dropped
  // views.
  if (!present(&yes) || (!yes && !runSql(c, kCatalog, error)) || !runSql(c, "COMMIT", error)) {
    // Ends the transaction and with it the lock, and leaves the first error in place for the
    // caller.
    PQclear(PQexec(c.conn, "ROLLBACK"));
    return false;
  }
  return true;
}

// Creates the schema and records it under a system name, in one transaction, so no schema is left
// behind when the recording fails.
bool createLibrary(PgConnState& c, const std::string& name, host::SqlError* e) {
  return inTransaction(c, e, [&] {
    std::vector<std::string> used;
    // The system names of all libraries are collected, since the column is unique over the whole
    // table.
    if (!firstColumn(c, "SELECT system_name FROM hcy_catalog.libraries", &used, e)) return false;
    // There is no IF NOT EXISTS here: a schema that already exists must fail, so that the caller
    // hears of it.
    if (!runSql(c, "CREATE SCHEMA " + host::quoteIdent(name), e)) {
      // Just the already-exists error is reworded into the host's message; other errors reach the
      // caller as they came.
      if (e->code == kDcExists) *e = host::hostError(kDcExists, "42710", "SQL0601", name + " in QSYS type *LIB already exists.");
      return false;
    }
    // A row that already stands for this name, for instance after its schema was dropped by other
    // means, is kept with its system name.
    return runSql(c, "INSERT INTO hcy_catalog.libraries(lib, system_name) VALUES (" + literal(name) + ", " +
                         literal(host::systemNameFor(name, used)) + ") ON CONFLICT DO NOTHING",
                  e);
  });
}

// Brings the catalog in line with a table that was created or dropped. Neither this nor recordFile
// opens a transaction, so a caller that needs the table and its rows to change together must hold
// one.
bool recordTable(PgConnState& c, const TableChange& change, host::SqlError* error) {
  // Two literals with a comma, such as 'QGPL', 'ORDERS'. The same text fits a row comparison, a
  // VALUES list, a select list and function arguments.
  const std::string key = literal(change.library) + ", " + literal(change.file);
  if (!change.create) {
    // The file's further members go with it.
    std::vector<std::string> storage;
    // The file's own table is left out of this list, so it is not dropped here. The server quotes
    // the names, so they can be joined into SQL as they are.
    if (!firstColumn(c, "SELECT quote_ident(storage_schema) || '.' || quote_ident(storage_table) FROM hcy_catalog.members "
                        "WHERE (lib, file) = (" + key + ") AND (storage_schema, storage_table) <> (" + key + ")",
                     &storage, error))
      return false;
    std::string sql;
    // IF EXISTS lets the clean-up go on when a member's table is already gone.
    for (const auto& s : storage) sql += "DROP TABLE IF EXISTS " + s + ";";
    return runSql(c, sql + "DELETE FROM hcy_catalog.columns WHERE (lib, file) = (" + key + "); DELETE FROM hcy_catalog.members WHERE (lib, file) = (" +
                         key + "); DELETE FROM hcy_catalog.files WHERE (lib, file) = (" + key + ")",
                  error);
  }
  // TB is neither IX nor VW, so recordFile also gives the new table its first member.
  return recordFile(c, change, "TB", "D", "", error);
}

// Joins all rows of a new file into one string of statements. Their order matters: the file row
// must be there before the UPDATE that copies a record length into it, and the column rows before
// the closing function call.
bool recordFile(PgConnState& c, const TableChange& change, const std::string& attribute, const std::string& type,
                const std::string& text, host::SqlError* error) {
  const std::string key = literal(change.library) + ", " + literal(change.file);
  std::vector<std::string> used;
  // System names need to differ only within one library, so names used in other libraries are not
  // collected.
  if (!firstColumn(c, "SELECT system_name FROM hcy_catalog.files WHERE lib = " + literal(change.library) + " AND system_name IS NOT NULL",
                   &used, error))
    return false;
  const std::string systemName = host::systemNameFor(change.file, used);
  uint32_t recordLength = 0;
  // The sum over the columns: two columns with described lengths of 4 and 10 give a record length
  // of 14. For a file made like another, the UPDATE below replaces the sum.
  for (const auto& col : change.columns) recordLength += host::describeLength(col.type);
  std::string sql = "INSERT INTO hcy_catalog.files(lib, file, long_name, attribute, type, text, system_name, record_length) VALUES (" + key +
                    ", " + literal(change.file) + ", " + literal(attribute) + ", " + literal(type) + ", " + literal(text) + ", " +
                    literal(systemName) + ", " + std::to_string(recordLength) + ");";
  // IX and VW files get no member. For the others the first member bears the file's system name,
  // and the key appears twice because its storage is the file's own table.
  if (attribute != "IX" && attribute != "VW")
    sql += "INSERT INTO hcy_catalog.members(lib, file, member, storage_schema, storage_table) VALUES (" + key + ", " +
           literal(systemName) + ", " + key + ");";
  if (!change.likeFile.empty()) {
    // The INSERT names no columns, so the select list has to follow the column order of
    // hcy_catalog.columns in kCatalog; a column added there must be added here too.
    sql += "INSERT INTO hcy_catalog.columns SELECT " + key + ", position, name, long_name, sql_type, nullable, length, "
           "precision, scale, ccsid, text, default_sql FROM hcy_catalog.columns WHERE (lib, file) = (" +
           literal(change.likeLibrary) + ", " + literal(change.likeFile) + ");"
           "UPDATE hcy_catalog.files SET record_length = (SELECT record_length FROM hcy_catalog.files WHERE (lib, file) = (" +
           literal(change.likeLibrary) + ", " + literal(change.likeFile) + ")) WHERE (lib, file) = (" + key + ");";
  }
  // Holds the short names already given in this file. Each new one is added before the next column
  // is named, so the order of the columns can influence their names.
  std::vector<std::string> columnNames;
  for (const auto& col : change.columns) {
    const host::HostType& t = col.type;
    const std::string name = host::systemNameFor(col.longName, columnNames);
    columnNames.push_back(name);
    // A column without a default is stored as NULL, which keeps it apart from one whose default is
    // an empty text.
    sql += "INSERT INTO hcy_catalog.columns(lib, file, position, name, long_name, sql_type, nullable, length, precision, scale, ccsid, text, default_sql) VALUES (" +
           key + ", " + std::to_string(col.position) + ", " + literal(name) + ", " + literal(col.longName) + ", " +
           std::to_string(t.sqlType) + ", " + (t.nullable ? "true" : "false") + ", " + std::to_string(t.length) + ", " +
           std::to_string(t.precision) + ", " + std::to_string(t.scale) + ", " + std::to_string(t.ccsid) + ", " + literal(col.text) + ", " +
           (col.defaultSql ? literal(*col.defaultSql) : "NULL") + ");";
  }
  // The same files that received a member above. Here the function gets the file's own table as
  // its target; addMember passes the new member's table instead.
  if (attribute != "IX" && attribute != "VW") sql += "SELECT hcy_catalog.hcy_pad_columns(" + key + ", " + key + ");";
  return runSql(c, sql, error);
}

// Looks up a result column by table OID and column number. It returns false when the query fails
// or the column does not exist, and drops the error text. The text pointer must be valid, while
// systemName may be null.
bool catalogType(PgConnState& c, Oid table, int column, host::HostType* type, std::string* text, std::string* systemName) {
  host::SqlError e;
  const std::string q =
      // The host's catalog views answer without nulls but in texts and defaults, as on the embedded host.
      "SELECT a.attnotnull OR (r.relkind = 'v' AND n.nspname IN ('QSYS', 'QSYS2') AND a.attname NOT IN ('COLUMN_TEXT', 'COLUMN_DEFAULT')) "
      // A view's columns may be null as the columns of its query's result, which the catalog keeps.
      "OR (r.relkind = 'v' AND NOT coalesce(k.nullable, true)), "
      "k.sql_type, k.length, k.precision, k.scale, k.ccsid, k.text, k.name FROM pg_attribute a "
      "JOIN pg_class r ON r.oid = a.attrelid JOIN pg_namespace n ON n.oid = r.relnamespace "
      // A member's table has the columns of its file.
      "LEFT JOIN hcy_catalog.members m ON m.storage_schema = n.nspname AND m.storage_table = r.relname "
      "LEFT JOIN hcy_catalog.columns k ON k.lib = coalesce(m.lib, n.nspname) AND k.file = coalesce(m.file, r.relname) "
      "AND k.long_name = a.attname "
      "WHERE a.attrelid = " + std::to_string(table) + " AND a.attnum = " + std::to_string(column) + " LIMIT 1";
  PGresult* r = c.exec(q, &e);
  if (!r) return false;
  const bool found = PQntuples(r) == 1;
  if (found) {
    // The query's first column answers "not null", so the flag is turned round here.
    type->nullable = PQgetvalue(r, 0, 0)[0] != 't';
    // sql_type is NOT NULL in the catalog, so a null means the LEFT JOIN found no entry. The
    // column still counts as found, but apart from nullable the caller's type keeps its earlier
    // values.
    if (!PQgetisnull(r, 0, 1)) {
      type->sqlType = static_cast<int16_t>(std::atoi(PQgetvalue(r, 0, 1)));
      type->length = static_cast<uint32_t>(std::atoi(PQgetvalue(r, 0, 2)));
      type->precision = static_cast<uint16_t>(std::atoi(PQgetvalue(r, 0, 3)));
      type->scale = static_cast<uint16_t>(std::atoi(PQgetvalue(r, 0, 4)));
      type->ccsid = static_cast<uint32_t>(std::atoi(PQgetvalue(r, 0, 5)));
      *text = PQgetvalue(r, 0, 6);
      if (systemName) *systemName = PQgetvalue(r, 0, 7);
    }
  }
  PQclear(r);
  return found;
}

// ---- libraries, files and members ----------------------------------------------------------------

bool findLibrary(PgConnState& c, const std::string& name, std::string* schema, host::SqlError* e) {
  // True sorts after false, so DESC puts a match on the full name first: a library called ABC wins
  // over another whose system name is ABC.
  std::vector<std::string> found;
  // A schema made without the host has no library row, so the server's own list is asked next, by
  // exact name.
  if (!firstColumn(c, "SELECT lib FROM hcy_catalog.libraries WHERE lib = " + literal(name) + " OR system_name = " + literal(name) +
                          " ORDER BY lib = " + literal(name) + " DESC LIMIT 1",
                   &found, e) ||
      (found.empty() && !firstColumn(c, "SELECT nspname FROM pg_namespace WHERE nspname = " + literal(name), &found, e)))
    return false;
  if (found.empty()) {
    *e = host::hostError(kDcNotFound, "42704", "CPF9810", "Library " + name + " not found.");
    return false;
  }
  *schema = found[0];
  return true;
}

// Goes through the libraries in order, and the first that has the file wins. In each one the
// catalog is asked first, then the server's own tables.
bool findFile(PgConnState& c, const std::string& library, const std::string& file, PgFile* out, host::SqlError* e) {
  // An empty library or *LIBL means the whole search list; another name makes a list of one.
  std::vector<std::string> libs = library.empty() || library == "*LIBL" ? c.searchList() : std::vector<std::string>{library};
  if (library == "*CURLIB") libs = {c.currentLibrary};
  for (const auto& l : libs) {
    std::string schema;
    if (!findLibrary(c, l, &schema, e)) {
      // In a list of several, a missing library is passed over. When it is the only one, its
      // absence is the answer, and other errors end the search at once.
      if (e->code != kDcNotFound || libs.size() == 1) return false;
      continue;
    }
    PGresult* r = c.exec("SELECT f.file, coalesce(f.system_name, f.file), f.long_name, f.attribute, f.type, f.text, "
                         "coalesce(l.system_name, f.lib) FROM hcy_catalog.files f LEFT JOIN hcy_catalog.libraries l ON l.lib = f.lib "
                         "WHERE f.lib = " + literal(schema) + " AND (f.file = " + literal(file) + " OR f.system_name = " + literal(file) +
                         ") ORDER BY f.file = " + literal(file) + " DESC LIMIT 1",
                         e);
    if (!r) return false;
    PgFile f;
    f.lib = schema;
    if (PQntuples(r) == 1) {
      f.file = PQgetvalue(r, 0, 0), f.systemName = PQgetvalue(r, 0, 1), f.longName = PQgetvalue(r, 0, 2);
      f.attribute = PQgetvalue(r, 0, 3), f.type = PQgetvalue(r, 0, 4), f.text = PQgetvalue(r, 0, 5);
      f.systemLib = PQgetvalue(r, 0, 6);
      // Tells a file with catalog rows from a bare table; hostFile, members and tableFor decide by
      // it.
      f.recorded = true;
    }
    PQclear(r);
    if (!f.recorded) {
      // Accepts ordinary, partitioned and foreign tables as well as views and materialized views.
      // The name must match exactly, as there is no system name to try.
      r = c.exec("SELECT c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " + literal(schema) +
                     " AND c.relname = " + literal(file) + " AND c.relkind IN ('r', 'v', 'p', 'm', 'f')",
                 e);
      if (!r) return false;
      if (PQntuples(r) == 1) {
        // Without a catalog row the one known name serves as all three, and recorded stays false.
        f.file = f.systemName = f.longName = file;
        f.systemLib = schema;
        // Just a plain view becomes VW; a materialized view counts as TB, so members gives it one
        // member.
        f.attribute = PQgetvalue(r, 0, 0)[0] == 'v' ? "VW" : "TB";
      }
      PQclear(r);
      // An empty name means that neither lookup found the file here, so the next library is tried.
      if (f.file.empty()) continue;
    }
    *out = f;
    return true;
  }
  *e = host::hostError(kDcNotFound, "42704", "CPF9812",
                       "File " + file + " in library " + (library.empty() ? "*LIBL" : library) + " not found.");
  return false;
}

// Also returns an empty list when the query fails, so callers look at the error code before they
// take an empty list to mean no members.
std::vector<PgMember> members(PgConnState& c, const PgFile& f, host::SqlError* e) {
  std::vector<PgMember> out;
  if (!f.recorded) {
    // A table made without the host: one member, named as the file.
    if (f.attribute != "VW") out.push_back({0, f.systemName, "", f.table()});
    return out;
  }
  // Ids come from a sequence, so this order is the order of creation. applyOverride relies on it
  // for *FIRST and *LAST, and tableFor for its default member.
  PGresult* r = c.exec("SELECT id, member, text, quote_ident(storage_schema) || '.' || quote_ident(storage_table) FROM hcy_catalog.members "
                       "WHERE lib = " + literal(f.lib) + " AND file = " + literal(f.file) + " ORDER BY id",
                       e);
  if (!r) return out;
  for (int i = 0; i < PQntuples(r); ++i)
    out.push_back({std::atoll(PQgetvalue(r, i, 0)), PQgetvalue(r, i, 1), PQgetvalue(r, i, 2), PQgetvalue(r, i, 3)});
  PQclear(r);
  return out;
}

namespace {

// Guards the functions that change member or text rows. An unrecorded file has no row to change,
// and an UPDATE that matches nothing would still report success.
bool hostFile(const PgFile& f, host::SqlError* e) {
  if (f.recorded) return true;
  *e = host::hostError(kDcBadArgument, "42809", "CPF3204", "File " + f.file + " was not made through the host and has no members of its own.");
  return false;
}

// Compares names exactly, case included.
std::optional<PgMember> memberNamed(const std::vector<PgMember>& all, const std::string& name) {
  for (const auto& m : all)
    if (m.name == name) return m;
  return std::nullopt;
}

}  // namespace

bool addMember(PgConnState& c, const PgFile& f, const std::string& name, const std::string& text, host::SqlError* e) {
  if (!hostFile(f, e)) return false;
  if (f.attribute == "VW" || f.attribute == "IX") {
    *e = host::hostError(kDcBadArgument, "42809", "CPF3204", "File " + f.systemName + " cannot have members.");
    return false;
  }
  // If recording the member fails, the rollback takes its new table away too.
  return inTransaction(c, e, [&] {
    const auto all = members(c, f, e);
    if (e->code) return false;
    if (memberNamed(all, name)) {
      *e = host::hostError(kDcExists, "42710", "CPF5812", "Member " + name + " already exists in file " + f.systemLib + "/" + f.systemName + ".");
      return false;
    }
    std::vector<std::string> id;
    // The id is drawn before the insert because the table name is made from it: id 57 gives table
    // m57. A sequence does not step back on rollback, so a failed add leaves a gap and the number
    // is not given out again.
    if (!firstColumn(c, "SELECT nextval(pg_get_serial_sequence('hcy_catalog.members', 'id'))", &id, e)) return false;
    const std::string table = "m" + id[0];
    // LIKE with INCLUDING ALL copies columns, defaults, indexes and checks but no rows, so the
    // member starts empty. Should another connection add the same name meanwhile, the UNIQUE
    // constraint on the members table makes this batch fail.
    return runSql(c, "CREATE TABLE hcy_members." + host::quoteIdent(table) + " (LIKE " + f.table() + " INCLUDING ALL);"
                     "INSERT INTO hcy_catalog.members(id, lib, file, member, text, storage_schema, storage_table) VALUES (" + id[0] + ", " +
                         literal(f.lib) + ", " + literal(f.file) + ", " + literal(name) + ", " + literal(text) + ", 'hcy_members', " +
                         literal(table) + ");SELECT hcy_catalog.hcy_pad_columns(" + literal(f.lib) + ", " + literal(f.file) +
                         ", 'hcy_members', " + literal(table) + ")",
                  e);
  });
}

bool removeMember(PgConnState& c, const PgFile& f, const std::string& name, host::SqlError* e) {
  if (!hostFile(f, e)) return false;
  // Carries the storage name out of the callback, because the overrides are touched only after the
  // transaction has succeeded.
  std::string removed;
  const bool ok = inTransaction(c, e, [&] {
    const auto all = members(c, f, e);
    if (e->code) return false;
    const auto m = memberNamed(all, name);
    if (!m) {
      *e = host::hostError(kDcMemberNotFound, "42704", "CPF3141", "Member " + name + " not found in file " + f.systemLib + "/" + f.systemName + ".");
      return false;
    }
    removed = m->storage;
    // The file's own table stays: it describes the file; only its rows go.
    const std::string rows = m->storage == f.table() ? "DELETE FROM " + m->storage : "DROP TABLE " + m->storage;
    return runSql(c, rows + "; DELETE FROM hcy_catalog.members WHERE id = " + std::to_string(m->id), e);
  });
  if (!ok) return false;
  // Overrides to the removed member end with it.
  for (auto it = c.overrides.begin(); it != c.overrides.end();)
    it = it->second.storage == removed ? c.overrides.erase(it) : std::next(it);
  // Raised even when no override was erased: the member's table may be gone, and another member
  // may now come first, so an earlier answer of tableFor may no longer hold.
  ++c.generation;
  return true;
}

bool setFileText(PgConnState& c, const PgFile& f, const std::string& text, host::SqlError* e) {
  if (!hostFile(f, e)) return false;
  // Cut to 50, the width that the catalog views give to a text; a shorter one passes unchanged.
  return runSql(c, "UPDATE hcy_catalog.files SET text = " + literal(text.substr(0, 50)) + " WHERE lib = " + literal(f.lib) +
                       " AND file = " + literal(f.file),
                e);
}

bool setMemberText(PgConnState& c, const PgFile& f, const std::string& member, const std::string& text, host::SqlError* e) {
  if (!hostFile(f, e)) return false;
  // The member should be known to exist: an UPDATE that matches no row still returns true.
  return runSql(c, "UPDATE hcy_catalog.members SET text = " + literal(text.substr(0, 50)) + " WHERE lib = " + literal(f.lib) +
                       " AND file = " + literal(f.file) + " AND member = " + literal(member),
                e);
}

// Resolves the member now and keeps its storage table, so members added later do not move an
// existing *LAST override.
bool applyOverride(PgConnState& c, const std::string& name, const std::string& library, const std::string& file,
                   const std::string& member, host::SqlError* e) {
  PgFile f;
  if (!findFile(c, library, file, &f, e)) {
    // findFile reports a missing file and a missing library under the same code, so the message id
    // decides which object the reworded error names.
    if (e->code == kDcNotFound && e->messageId == "CPF9812") *e = host::notFound(file, library, "*FILE");
    else if (e->code == kDcNotFound) *e = host::notFound(library, "QSYS", "*LIB");
    return false;
  }
  const auto all = members(c, f, e);
  if (e->code) return false;
  // Views come here, as they have no members, and so do files whose members were all removed.
  if (all.empty()) {
    *e = host::notFound(file, library, "*FILE");
    return false;
  }
  std::optional<PgMember> m;
  // With members of ids 3, 8 and 12, an empty name or *FIRST takes 3 and *LAST takes 12.
  if (member.empty() || member == "*FIRST") m = all.front();
  else if (member == "*LAST") m = all.back();
  else m = memberNamed(all, member);
  if (!m) {
    *e = host::hostError(kDcMemberNotFound, "42704", "CPF3141", "Member " + member + " not found in file " + f.systemLib + "/" + f.systemName + ".");
    return false;
  }
  // A second override for the same name replaces the first.
  c.overrides[name] = {m->storage, f.lib, f.file};
  ++c.generation;
  return true;
}

// Returns 1 with the table to use in server, 0 when the name can stay as the statement has it, and
// -1 with the error set.
int tableFor(PgConnState& c, const std::string& library, const std::string& file, std::string* server, host::SqlError* e) {
  // Asked before any lookup, so an overridden name works even if no file of that name exists.
  if (auto it = c.overrides.find(file); it != c.overrides.end()) return *server = it->second.storage, 1;
  PgFile f;
  // A separate error object, so that a file not found, which is no failure here, leaves the
  // caller's error untouched.
  host::SqlError lookup;
  if (!findFile(c, library, file, &f, &lookup)) {
    if (lookup.code == kDcNotFound) return 0;  // the server names what is missing
    return *e = lookup, -1;
  }
  // The override may have been given under the file's other name, so both the system name and the
  // long name are tried.
  for (const std::string* n : {&f.systemName, &f.longName})
    if (auto it = c.overrides.find(*n); it != c.overrides.end()) return *server = it->second.storage, 1;
  // True when the statement already uses the server's own table name. For a file CUSTOMER_ORDERS
  // with system name CUSTOMER_O, the first spelling qualifies, while the second has to be
  // replaced.
  const bool asWritten = file == f.file && (library.empty() || library == f.lib);
  if (!f.recorded || f.attribute == "IX" || (f.attribute == "VW" && asWritten)) return 0;
  if (f.attribute == "VW") return *server = f.table(), 1;  // named by its system name
  const auto all = members(c, f, e);
  if (e->code) return -1;
  if (all.empty()) {
    *e = host::hostError(kDcMemberNotFound, "42704", "SQL0204", "Member of " + f.systemLib + "/" + f.systemName + " not found.");
    return -1;
  }
  // The written name already reaches the right table. Once the first member has been removed, the
  // next one's table is returned instead.
  if (all.front().storage == f.table() && asWritten) return 0;
  *server = all.front().storage;
  return 1;
}

}  // namespace hcy::pghost
