#include "services/pghost/pg_catalog.hpp"

#include <string>

namespace hcy::pghost {

namespace {

const char* const kCatalog = R"(
CREATE SCHEMA IF NOT EXISTS hcy_catalog;
CREATE TABLE IF NOT EXISTS hcy_catalog.columns(lib text NOT NULL, file text NOT NULL, position integer NOT NULL,
  name text NOT NULL, long_name text NOT NULL, sql_type integer NOT NULL, nullable boolean NOT NULL,
  length integer NOT NULL, precision integer NOT NULL, scale integer NOT NULL, ccsid integer NOT NULL,
  text text NOT NULL DEFAULT '', default_sql text, PRIMARY KEY(lib, file, position));
CREATE TABLE IF NOT EXISTS hcy_catalog.files(lib text NOT NULL, file text NOT NULL, long_name text NOT NULL,
  attribute text NOT NULL, type text NOT NULL, text text NOT NULL DEFAULT '', PRIMARY KEY(lib, file));
CREATE SCHEMA IF NOT EXISTS "QGPL";
CREATE SCHEMA IF NOT EXISTS "QSYS2";
CREATE SCHEMA IF NOT EXISTS "QSYS";
CREATE OR REPLACE VIEW "QSYS2"."SYSCOLUMNS" AS SELECT lib::varchar(128) AS "TABLE_SCHEMA",
  file::varchar(128) AS "TABLE_NAME", long_name::varchar(128) AS "COLUMN_NAME", text::varchar(50) AS "COLUMN_TEXT",
  name::varchar(10) AS "SYSTEM_COLUMN_NAME", lib::varchar(10) AS "SYSTEM_TABLE_SCHEMA",
  file::varchar(10) AS "SYSTEM_TABLE_NAME", position AS "ORDINAL_POSITION", sql_type AS "SQL_TYPE", length AS "LENGTH",
  scale AS "NUMERIC_SCALE", precision AS "NUMERIC_PRECISION", ccsid AS "CCSID",
  (CASE WHEN nullable THEN 'Y' ELSE 'N' END)::char(1) AS "IS_NULLABLE", default_sql::varchar(256) AS "COLUMN_DEFAULT"
  FROM hcy_catalog.columns;
CREATE OR REPLACE VIEW "QSYS"."QADBXFIL" AS SELECT lib::char(10) AS "DBXLIB", file::char(10) AS "DBXFIL",
  long_name::varchar(128) AS "DBXLFI", attribute::char(2) AS "DBXATR", type::char(1) AS "DBXTYP",
  text::char(50) AS "DBXTXT" FROM hcy_catalog.files;
)";

bool run(PgConnState& c, const std::string& sql, host::SqlError* error) {
  PGresult* r = c.exec(sql, error);
  if (!r) return false;
  PQclear(r);
  return true;
}

std::string literal(const std::string& s) { return host::quoteString(s); }

}  // namespace

bool ensureCatalog(PgConnState& c, host::SqlError* error) {
  {
    PGresult* r = c.exec("SELECT to_regclass('hcy_catalog.files') IS NOT NULL", error);
    if (!r) return false;
    const bool present = PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    if (present) return true;
  }
  // One connection at a time makes it: the others wait for the lock and find it made.
  if (!run(c, "BEGIN; SELECT pg_advisory_xact_lock(74190)", error)) return false;
  if (!run(c, std::string(kCatalog) + "COMMIT", error)) {
    PQclear(PQexec(c.conn, "ROLLBACK"));
    return false;
  }
  return true;
}

bool recordTable(PgConnState& c, const TableChange& change, host::SqlError* error) {
  const std::string key = literal(change.library) + ", " + literal(change.file);
  if (!change.create)
    return run(c, "DELETE FROM hcy_catalog.columns WHERE (lib, file) = (" + key + "); DELETE FROM hcy_catalog.files WHERE (lib, file) = (" + key + ")", error);
  std::string sql = "INSERT INTO hcy_catalog.files(lib, file, long_name, attribute, type) VALUES (" + key + ", " +
                    literal(change.file) + ", 'TB', 'D');";
  if (!change.likeFile.empty())
    sql += "INSERT INTO hcy_catalog.columns SELECT " + key + ", position, name, long_name, sql_type, nullable, length, "
           "precision, scale, ccsid, text, default_sql FROM hcy_catalog.columns WHERE (lib, file) = (" +
           literal(change.likeLibrary) + ", " + literal(change.likeFile) + ");";
  for (const auto& col : change.columns) {
    const host::HostType& t = col.type;
    sql += "INSERT INTO hcy_catalog.columns(lib, file, position, name, long_name, sql_type, nullable, length, precision, scale, ccsid) VALUES (" +
           key + ", " + std::to_string(col.position) + ", " + literal(col.name.substr(0, 10)) + ", " + literal(col.longName) + ", " +
           std::to_string(t.sqlType) + ", " + (t.nullable ? "true" : "false") + ", " + std::to_string(t.length) + ", " +
           std::to_string(t.precision) + ", " + std::to_string(t.scale) + ", " + std::to_string(t.ccsid) + ");";
  }
  return run(c, sql, error);
}

bool catalogType(PgConnState& c, Oid table, int column, host::HostType* type, std::string* text) {
  host::SqlError e;
  const std::string q =
      // The host's catalog views answer without nulls but in texts and defaults, as on the embedded host.
      "SELECT a.attnotnull OR (r.relkind = 'v' AND n.nspname IN ('QSYS', 'QSYS2') AND a.attname NOT IN ('COLUMN_TEXT', 'COLUMN_DEFAULT')), k.sql_type, k.length, k.precision, k.scale, k.ccsid, k.text FROM pg_attribute a "
      "JOIN pg_class r ON r.oid = a.attrelid JOIN pg_namespace n ON n.oid = r.relnamespace "
      "LEFT JOIN hcy_catalog.columns k ON k.lib = n.nspname AND k.file = r.relname AND k.long_name = a.attname "
      "WHERE a.attrelid = " + std::to_string(table) + " AND a.attnum = " + std::to_string(column);
  PGresult* r = c.exec(q, &e);
  if (!r) return false;
  const bool found = PQntuples(r) == 1;
  if (found) {
    type->nullable = PQgetvalue(r, 0, 0)[0] != 't';
    if (!PQgetisnull(r, 0, 1)) {
      type->sqlType = static_cast<int16_t>(std::atoi(PQgetvalue(r, 0, 1)));
      type->length = static_cast<uint32_t>(std::atoi(PQgetvalue(r, 0, 2)));
      type->precision = static_cast<uint16_t>(std::atoi(PQgetvalue(r, 0, 3)));
      type->scale = static_cast<uint16_t>(std::atoi(PQgetvalue(r, 0, 4)));
      type->ccsid = static_cast<uint32_t>(std::atoi(PQgetvalue(r, 0, 5)));
      *text = PQgetvalue(r, 0, 6);
    }
  }
  PQclear(r);
  return found;
}

}  // namespace hcy::pghost
