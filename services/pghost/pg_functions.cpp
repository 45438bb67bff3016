#include "services/pghost/pg_functions.hpp"

#include <string>

namespace hcy::pghost {

namespace {

// The version is the name of the last function: a server made by an older build gets the new set.
const char* const kVersionProbe = "SELECT to_regprocedure('hcy_catalog.hcy_functions_1()') IS NOT NULL";

const char* const kFunctions = R"(
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v date, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT to_char(v, CASE f WHEN 'USA' THEN 'MM/DD/YYYY' WHEN 'EUR' THEN 'DD.MM.YYYY' ELSE 'YYYY-MM-DD' END) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v time, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT to_char(v, CASE f WHEN 'USA' THEN 'HH12:MI AM' WHEN 'JIS' THEN 'HH24:MI:SS' ELSE 'HH24.MI.SS' END) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v timestamp, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT to_char(v, 'YYYY-MM-DD-HH24.MI.SS.US') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_functions_1() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 1 $$;
)";

bool present(PgConnState& c, host::SqlError* error, bool* found) {
  PGresult* r = c.exec(kVersionProbe, error);
  if (!r) return false;
  *found = PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
  PQclear(r);
  return true;
}

}  // namespace

bool ensureFunctions(PgConnState& c, host::SqlError* error) {
  bool found = false;
  if (!present(c, error, &found)) return false;
  if (found) return true;
  // One connection at a time makes them; the others wait for the lock and find them made.
  PGresult* r = c.exec("BEGIN; SELECT pg_advisory_xact_lock(74191)", error);
  if (!r) return false;
  PQclear(r);
  if (!present(c, error, &found) || (!found && !(r = c.exec(kFunctions, error)))) {
    PQclear(PQexec(c.conn, "ROLLBACK"));
    return false;
  }
  if (!found) PQclear(r);
  r = c.exec("COMMIT", error);
  if (!r) return false;
  PQclear(r);
  return true;
}

}  // namespace hcy::pghost
