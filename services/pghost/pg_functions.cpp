#include "services/pghost/pg_functions.hpp"

#include <string>

namespace hcy::pghost {

namespace {

// The version is the name of the last function: a server made by an older build gets the new set.
const char* const kVersionProbe = "SELECT to_regprocedure('hcy_catalog.hcy_functions_2()') IS NOT NULL";

const char* const kFunctions = R"(
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v date, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT to_char(v, CASE f WHEN 'USA' THEN 'MM/DD/YYYY' WHEN 'EUR' THEN 'DD.MM.YYYY' ELSE 'YYYY-MM-DD' END) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v time, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT to_char(v, CASE f WHEN 'USA' THEN 'HH12:MI AM' WHEN 'JIS' THEN 'HH24:MI:SS' ELSE 'HH24.MI.SS' END) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v timestamp, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT to_char(v, 'YYYY-MM-DD-HH24.MI.SS.US') $$;
-- VARCHAR_FORMAT of a number in the host's numeric format elements: '9' a digit whose leading zeros
-- are blanks, '0' a digit shown with its zeros, '.' or 'D' the point, ',' or 'G' a group separator,
-- '$' the currency sign, 'S' a leading or trailing sign, 'MI' a trailing '-', 'PR' angle brackets
-- around a negative value, 'FM' first: no blanks around the result. Without S, MI or PR a place for
-- the sign comes before the first digit. Rounded half away from zero; more integer digits than the
-- format holds are '#' over the whole width.
CREATE OR REPLACE FUNCTION hcy_catalog.varchar_format(v numeric, f text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
  u text := upper(f);
  i int := 1;
  fm bool := false; cur bool := false; ls bool := false; ts bool := false; mi bool := false; pr bool := false;
  pt bool := false; digits bool := false;
  ip text := ''; fp text := ''; ch text;
  r text; ai text; af text; neg bool; own bool; slots int; width int; zslot int;
  shown text[] := '{}'; firstShown int; fromRight int := 0; k int; lead text := ''; body text := ''; o text := '';
BEGIN
  IF substr(u, i, 2) = 'FM' THEN fm := true; i := i + 2; END IF;
  IF substr(u, i, 1) = '$' THEN cur := true; i := i + 1; END IF;
  IF substr(u, i, 1) = 'S' THEN ls := true; i := i + 1; END IF;
  IF NOT cur AND substr(u, i, 1) = '$' THEN cur := true; i := i + 1; END IF;
  WHILE i <= length(u) LOOP
    ch := substr(u, i, 1);
    IF ch IN ('9', '0') THEN
      IF pt THEN fp := fp || ch; ELSE ip := ip || ch; END IF;
      digits := true;
    ELSIF ch IN (',', 'G') AND NOT pt THEN ip := ip || ',';
    ELSIF ch IN ('.', 'D') AND NOT pt THEN pt := true;
    ELSE EXIT;
    END IF;
    i := i + 1;
  END LOOP;
  IF NOT ls THEN
    IF substr(u, i, 2) = 'MI' THEN mi := true; i := i + 2;
    ELSIF substr(u, i, 2) = 'PR' THEN pr := true; i := i + 2;
    ELSIF substr(u, i, 1) = 'S' THEN ts := true; i := i + 1;
    END IF;
  END IF;
  IF NOT digits OR i <= length(u) THEN
    RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 2 of function VARCHAR_FORMAT not valid.';
  END IF;
  r := round(abs(v), length(fp))::text;
  ai := ltrim(split_part(r, '.', 1), '0');
  af := split_part(r, '.', 2);
  neg := v < 0 AND round(abs(v), length(fp)) <> 0;
  own := NOT (ls OR ts OR mi OR pr);
  slots := length(replace(ip, ',', ''));
  width := length(ip) + (CASE WHEN pt THEN 1 ELSE 0 END) + length(fp) + (CASE WHEN cur THEN 1 ELSE 0 END) +
           (CASE WHEN ls OR ts OR mi THEN 1 ELSE 0 END) + (CASE WHEN pr THEN 2 ELSE 0 END) + (CASE WHEN own THEN 1 ELSE 0 END);
  IF length(ai) > slots THEN RETURN repeat('#', width); END IF;
  -- The integer part, right to left; shown from the first significant digit or the first '0' slot.
  zslot := position('0' in ip);
  firstShown := length(ip) + 1;
  FOR k IN REVERSE length(ip)..1 LOOP
    IF substr(ip, k, 1) = ',' THEN
      shown[k] := ',';
      CONTINUE;
    END IF;
    shown[k] := CASE WHEN fromRight < length(ai) THEN substr(ai, length(ai) - fromRight, 1) ELSE '0' END;
    fromRight := fromRight + 1;
    IF fromRight <= length(ai) OR (zslot > 0 AND k >= zslot) THEN firstShown := k; END IF;
  END LOOP;
  -- Zero with no fraction places still shows its last digit.
  IF firstShown = length(ip) + 1 AND fp = '' AND ip <> '' THEN
    firstShown := length(rtrim(ip, ','));
  END IF;
  FOR k IN 1..length(ip) LOOP
    IF k < firstShown THEN lead := lead || ' '; ELSE body := body || shown[k]; END IF;
  END LOOP;
  -- A separator before the first digit shown is a blank.
  WHILE body <> '' AND left(body, 1) = ',' LOOP
    body := substr(body, 2);
    lead := lead || ' ';
  END LOOP;
  IF pt THEN body := body || '.' || af; END IF;
  o := lead;
  IF own THEN o := o || CASE WHEN neg THEN '-' ELSE ' ' END; END IF;
  IF ls THEN o := o || CASE WHEN neg THEN '-' ELSE '+' END; END IF;
  IF pr THEN o := o || CASE WHEN neg THEN '<' ELSE ' ' END; END IF;
  IF cur THEN o := o || '$'; END IF;
  o := o || body;
  IF ts THEN o := o || CASE WHEN neg THEN '-' ELSE '+' END; END IF;
  IF mi THEN o := o || CASE WHEN neg THEN '-' ELSE ' ' END; END IF;
  IF pr THEN o := o || CASE WHEN neg THEN '>' ELSE ' ' END; END IF;
  IF fm THEN o := btrim(o, ' '); END IF;
  RETURN o;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_functions_2() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 2 $$;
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
