/*
 * Installs on a PostgreSQL server the SQL functions, operators and collations with which its
 * queries answer as the host does. ensureFunctions is the way in: it asks present whether this
 * version's marker function exists and, if not, opens a transaction, waits for an advisory lock,
 * asks again and sends one script. The script joins the texts of caseFunctions and hexFunction,
 * worked out at run time from the host's case maps and code page, with the fixed kFunctions. The
 * marker comes last in the same transaction, so finding it means the script was committed. The
 * schema hcy_catalog must exist beforehand; the script does not create it.
 */
#include "services/pghost/pg_functions.hpp"

#include <string>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/functions.hpp"

namespace hcy::pghost {

namespace {

// The version is the name of the last function: a server made by an older build gets the new set.
const char* const kVersionProbe = "SELECT to_regprocedure('hcy_catalog.hcy_functions_14()') IS NOT NULL";

// A raw literal, so the backslashes of patterns such as \d and \1 reach the server as written; a
// closing parenthesis followed at once by a double quote would end it. The server checks a
// LANGUAGE sql body on creation, so callees stand above their callers. CREATE OR REPLACE cannot
// rename a parameter or change a return type; that takes a DROP first, as is done for the
// operators, which have no REPLACE form. A change here needs a new number both in kVersionProbe
// and in the last function, or servers that have the marker keep the old text.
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
-- A date, time or timestamp text in the host's forms ("2024-01-15-08.30.00.000000" among them) or
-- the server's; anything else is the host's error.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_ts(v text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
DECLARE s text := btrim(v);
BEGIN
  IF s ~ '^\d{4}-\d{2}-\d{2}-\d{2}\.\d{2}\.\d{2}(\.\d{1,6})?$' THEN
    s := regexp_replace(s, '^(.{10})-(\d{2})\.(\d{2})\.', '\1 \2:\3:');
  ELSIF s ~ '^\d{2}\.\d{2}\.\d{2}$' THEN
    s := '2000-01-01 ' || replace(s, '.', ':');
  END IF;
  RETURN s::timestamp;
EXCEPTION WHEN others THEN
  RAISE EXCEPTION USING ERRCODE = '22007', MESSAGE = 'Syntax of date, time or timestamp value not valid.';
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_date(v text) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_ts(v)::date $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_date(v date) RETURNS date LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_date(v timestamp) RETURNS date LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v::date $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_time(v text) RETURNS time LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_ts(v)::time $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_time(v time) RETURNS time LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_time(v timestamp) RETURNS time LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v::time $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_timestamp(v text) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_ts(v) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_timestamp(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_timestamp(v date) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v::timestamp $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_timestamp(d date, t time) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT d + t $$;

-- a - b as the host's duration: yyyymmdd of dates (kind 0), hhmmss of times (1), yyyymmddhhmmss.zzzzzz
-- of timestamps (2), element by element with the host's borrows: a day borrowed is the last day of
-- b's month, and b's month moves on by one.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_duration(a timestamp, b timestamp, kind integer) RETURNS numeric LANGUAGE plpgsql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$
DECLARE
  neg bool := b > a; x timestamp; y timestamp; micros bigint;
  yb int; mb int; db int; ya int; ma int; da int;
  rh int := 0; rmi int := 0; rs int := 0; rmic int := 0; ry int := 0; rmo int := 0; rd int := 0; secs bigint; r numeric;
BEGIN
  IF neg THEN x := b; y := a; ELSE x := a; y := b; END IF;
  yb := extract(year FROM y); mb := extract(month FROM y); db := extract(day FROM y);
  ya := extract(year FROM x); ma := extract(month FROM x); da := extract(day FROM x);
  IF kind <> 0 THEN
    micros := (extract(epoch FROM x::time) * 1000000)::bigint - (extract(epoch FROM y::time) * 1000000)::bigint;
    IF micros < 0 THEN
      micros := micros + 86400000000;
      db := db + 1;
    END IF;
    rmic := micros % 1000000;
    secs := micros / 1000000;
    rh := secs / 3600; rmi := secs / 60 % 60; rs := secs % 60;
  END IF;
  IF kind <> 1 THEN
    IF db > da THEN
      da := da + extract(day FROM make_date(yb, mb, 1) + interval '1 month' - interval '1 day')::int;
      mb := mb + 1;
      IF mb > 12 THEN mb := 1; yb := yb + 1; END IF;
    END IF;
    rd := da - db;
    IF mb > ma THEN ma := ma + 12; ya := ya - 1; END IF;
    rmo := ma - mb;
    ry := ya - yb;
  END IF;
  IF kind = 0 THEN r := ry * 10000 + rmo * 100 + rd;
  ELSIF kind = 1 THEN r := rh * 10000 + rmi * 100 + rs;
  ELSE r := round((((((ry * 100::numeric + rmo) * 100 + rd) * 100 + rh) * 100 + rmi) * 100 + rs) + rmic / 1000000.0, 6);
  END IF;
  RETURN CASE WHEN neg THEN -r ELSE r END;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minus(a date, b date) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_duration(a::timestamp, b::timestamp, 0) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minus(a time, b time) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_duration(date '2000-01-01' + a, date '2000-01-01' + b, 1) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minus(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_duration(a, b, 2) $$;
-- A labelled duration added to a date keeps a date (a month or year added takes the month's last day
-- where the day is past it).
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_plus(a date, i interval) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (a + i)::date $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minus(a date, i interval) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (a - i)::date $$;
-- The host's operators, found before the server's own: the connection's search path ends with
-- hcy_ops, then pg_catalog.
CREATE SCHEMA IF NOT EXISTS hcy_ops;
DROP OPERATOR IF EXISTS hcy_ops.- (date, date);
CREATE OPERATOR hcy_ops.- (LEFTARG = date, RIGHTARG = date, FUNCTION = hcy_catalog.hcy_minus);
DROP OPERATOR IF EXISTS hcy_ops.- (time, time);
CREATE OPERATOR hcy_ops.- (LEFTARG = time, RIGHTARG = time, FUNCTION = hcy_catalog.hcy_minus);
DROP OPERATOR IF EXISTS hcy_ops.- (timestamp, timestamp);
CREATE OPERATOR hcy_ops.- (LEFTARG = timestamp, RIGHTARG = timestamp, FUNCTION = hcy_catalog.hcy_minus);
DROP OPERATOR IF EXISTS hcy_ops.+ (date, interval);
CREATE OPERATOR hcy_ops.+ (LEFTARG = date, RIGHTARG = interval, FUNCTION = hcy_catalog.hcy_plus);
DROP OPERATOR IF EXISTS hcy_ops.- (date, interval);
CREATE OPERATOR hcy_ops.- (LEFTARG = date, RIGHTARG = interval, FUNCTION = hcy_catalog.hcy_minus);

-- TIMESTAMPDIFF(code, duration text): the interval of the code (1 microseconds, 2 seconds, 4 minutes,
-- 8 hours, 16 days, 32 weeks, 64 months, 128 quarters, 256 years) in a timestamp duration, estimated
-- as the host does: a year of 365 days and 12 months, a month of 30 days; cut toward zero.
CREATE OR REPLACE FUNCTION hcy_catalog.timestampdiff(code integer, d text) RETURNS integer LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
DECLARE
  v numeric; digits text; below numeric; total numeric; r numeric;
BEGIN
  IF code NOT IN (1, 2, 4, 8, 16, 32, 64, 128, 256) THEN
    RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 1 of function TIMESTAMPDIFF not valid.';
  END IF;
  BEGIN
    v := btrim(d)::numeric;
  EXCEPTION WHEN others THEN
    RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 2 of function TIMESTAMPDIFF not valid.';
  END;
  digits := ltrim(replace(abs(v)::text, '.', ''), '0') || repeat('0', greatest(6 - scale(v), 0));
  IF scale(v) > 6 OR length(digits) > 20 THEN
    RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 2 of function TIMESTAMPDIFF not valid.';
  END IF;
  digits := lpad(digits, 20, '0');
  below := substr(digits, 7, 2)::numeric * 86400000000 +
           ((substr(digits, 9, 2)::numeric * 60 + substr(digits, 11, 2)::numeric) * 60 + substr(digits, 13, 2)::numeric) * 1000000 +
           substr(digits, 15, 6)::numeric;
  IF code >= 64 THEN
    total := substr(digits, 1, 4)::numeric * 12 + substr(digits, 5, 2)::numeric + trunc(below / (30 * 86400000000::numeric));
    r := CASE code WHEN 64 THEN total WHEN 128 THEN trunc(total / 3) ELSE trunc(total / 12) END;
  ELSE
    total := (substr(digits, 1, 4)::numeric * 365 + substr(digits, 5, 2)::numeric * 30) * 86400000000 + below;
    r := trunc(total / CASE code WHEN 1 THEN 1 WHEN 2 THEN 1000000 WHEN 4 THEN 60000000 WHEN 8 THEN 3600000000
                                 WHEN 16 THEN 86400000000 ELSE 604800000000 END);
  END IF;
  IF v < 0 THEN r := -r; END IF;
  IF r > 2147483647 OR r < -2147483648 THEN
    RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = 'Data conversion or data mapping error: result out of range.';
  END IF;
  RETURN r::integer;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.timestampdiff(code integer, d numeric) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.timestampdiff(code, d::text) $$;

-- NEXT_DAY(x, name): the timestamp of the first day after x that is the named weekday ('MON' or
-- 'MONDAY', any case); a date's time is midnight, a timestamp keeps its own.
CREATE OR REPLACE FUNCTION hcy_catalog.next_day(v timestamp, name text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
DECLARE
  n text := upper(replace(name, ' ', ''));
  names text[] := ARRAY['MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY', 'SUNDAY'];
  wanted int := 0; ahead int;
BEGIN
  FOR k IN 1..7 LOOP
    IF length(n) >= 3 AND left(names[k], length(n)) = n AND (length(n) = 3 OR n = names[k]) THEN wanted := k; END IF;
  END LOOP;
  IF wanted = 0 THEN
    RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 2 of function NEXT_DAY not valid.';
  END IF;
  ahead := (wanted - extract(isodow FROM v)::int + 7) % 7;
  RETURN v + (CASE WHEN ahead = 0 THEN 7 ELSE ahead END) * interval '1 day';
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.next_day(v date, name text) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.next_day(v::timestamp, name) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.next_day(v text, name text) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.next_day(hcy_catalog.hcy_ts(v), name) $$;

-- CHAR of a number: the host's text of it.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v numeric) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v::text $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT rpad(v::text, 11) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v smallint) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT rpad(v::text, 6) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT rpad(v::text, 20) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v numeric, width integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT rpad(v::text, width) $$;
-- CHAR of a floating-point number: a floating-point constant in the fewest digits that read back as
-- the same number (1.5E0, -1.2345E3, 1.0E-3), in 24 characters.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v double precision) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog SET extra_float_digits = 1 AS $$
DECLARE
  s text := abs(v)::text; m text; x int := 0; d text; intLen int; lead int; e int;
BEGIN
  IF v = 0 THEN RETURN rpad('0.0E0', 24); END IF;
  IF s IN ('Infinity', 'NaN') THEN
    RAISE EXCEPTION USING ERRCODE = '22018', MESSAGE = 'Character in CAST argument not valid.';
  END IF;
  m := split_part(s, 'e', 1);
  IF position('e' in s) > 0 THEN x := split_part(s, 'e', 2)::int; END IF;
  intLen := CASE WHEN position('.' in m) > 0 THEN position('.' in m) - 1 ELSE length(m) END;
  d := replace(m, '.', '');
  lead := length(d) - length(ltrim(d, '0'));
  d := rtrim(ltrim(d, '0'), '0');
  e := x + intLen - 1 - lead;
  RETURN rpad(CASE WHEN v < 0 THEN '-' ELSE '' END || left(d, 1) || '.' ||
              CASE WHEN length(d) > 1 THEN substr(d, 2) ELSE '0' END || 'E' || e::text, 24);
END $$;

-- INSERT(s, start, length, t) and OVERLAY(s, t, start [, length]): s with `length` characters from
-- `start` replaced by t; OVERLAY without its length replaces as many as t has.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_insert(s text, start integer, len integer, ins text, fn text) RETURNS text
  LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
BEGIN
  IF start < 1 OR start > length(s) + 1 THEN
    RAISE EXCEPTION USING ERRCODE = '22011', MESSAGE = 'Argument 2 of ' || fn || ' not valid.';
  END IF;
  IF len < 0 OR start - 1 + len > length(s) THEN
    RAISE EXCEPTION USING ERRCODE = '22011', MESSAGE = 'Argument 3 of ' || fn || ' not valid.';
  END IF;
  RETURN left(s, start - 1) || ins || substr(s, start + len);
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_insert(s text, start integer, len integer, ins text) RETURNS text LANGUAGE sql
  IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_insert(s, start, len, ins, 'INSERT') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_overlay(s text, ins text, start integer, len integer) RETURNS text LANGUAGE sql
  IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_insert(s, start, len, ins, 'OVERLAY') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_overlay(s text, ins text, start integer) RETURNS text LANGUAGE sql
  IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_insert(s, start, length(ins), ins, 'OVERLAY') $$;

-- TRANSLATE(s, to, from [, pad]): each character of s found in from becomes the character at the same
-- place in to, or pad (a blank) where to is shorter; TRANSLATE(s) is s in upper case.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_translate(s text, t text, f text, pad text) RETURNS text LANGUAGE plpgsql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$
DECLARE
  o text := ''; ch text; at int; fill text := CASE WHEN pad = '' THEN ' ' ELSE left(pad, 1) END;
BEGIN
  FOR k IN 1..length(s) LOOP
    ch := substr(s, k, 1);
    at := position(ch in f);
    o := o || CASE WHEN at = 0 THEN ch WHEN at <= length(t) THEN substr(t, at, 1) ELSE fill END;
  END LOOP;
  RETURN o;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_translate(s text, t text, f text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_translate(s, t, f, ' ') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_translate(s text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_upper(s) $$;

-- The logarithms and the square root of the host: of a positive number (not below zero) only.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_log(v double precision, ten boolean) RETURNS double precision LANGUAGE plpgsql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$
BEGIN
  IF NOT v > 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = 'Data conversion or data mapping error: argument of logarithm not positive.';
  END IF;
  RETURN CASE WHEN ten THEN log(v) ELSE ln(v) END;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_ln(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_log(v, false) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_log10(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_log(v, true) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_sqrt(v double precision) RETURNS double precision LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
BEGIN
  IF v < 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = 'Data conversion or data mapping error: argument of SQRT negative.';
  END IF;
  RETURN sqrt(v);
END $$;
-- A power of integers is an integer on the host; anything else a double.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_power(a integer, b integer) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT power(a, b)::integer $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_power(a bigint, b bigint) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT power(a, b)::bigint $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_power(a double precision, b double precision) RETURNS double precision LANGUAGE sql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$ SELECT power(a, b) $$;

-- Numbers as the host's casts take them: cut toward zero to the scale, never rounded; text that is
-- no number is the host's cast error.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_number(v text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
BEGIN
  RETURN btrim(v)::numeric;
EXCEPTION WHEN others THEN
  RAISE EXCEPTION USING ERRCODE = '22018', MESSAGE = 'Character in CAST argument not valid.';
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_trunc(v numeric, s integer) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT trunc(v, s) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_trunc(v double precision, s integer) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT trunc(v::numeric, s) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_trunc(v text, s integer) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT trunc(hcy_catalog.hcy_number(v), s) $$;
-- The number in text written with the decimal character `point`: a '.' beside another point is no number.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_decimal_text(v text, point text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
BEGIN
  IF point <> '.' AND position('.' in v) > 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22018', MESSAGE = 'Character in CAST argument not valid.';
  END IF;
  RETURN hcy_catalog.hcy_number(replace(v, point, '.'));
END $$;
-- A fixed-length text with its blanks, which the server's conversions to text drop.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_padded(v bpchar) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT rpad(v::text, char_length(v::text) + octet_length(v) - octet_length(v::text)) $$;
-- LEFT and RIGHT: n characters, blank-filled; n beyond the declared length (when known) is the host's error.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_side(v text, n integer, declared integer, fromRight boolean) RETURNS text
  LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog AS $$
BEGIN
  IF v IS NULL OR n IS NULL THEN RETURN NULL; END IF;
  IF n < 0 OR n > coalesce(declared, 32740) THEN
    RAISE EXCEPTION USING ERRCODE = '22011', MESSAGE = 'Argument 2 of ' || CASE WHEN fromRight THEN 'RIGHT' ELSE 'LEFT' END || ' not valid.';
  END IF;
  RETURN CASE WHEN fromRight THEN lpad(right(v, n), n) ELSE rpad(left(v, n), n) END;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_left(v text, n integer, declared integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_side(v, n, declared, false) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_right(v text, n integer, declared integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_side(v, n, declared, true) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_left(v text, n integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_left(v, n, NULL) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_right(v text, n integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_right(v, n, NULL) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_left(v bpchar, n integer, declared integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_left(hcy_catalog.hcy_padded(v), n, declared) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_right(v bpchar, n integer, declared integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_right(hcy_catalog.hcy_padded(v), n, declared) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_left(v bpchar, n integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_left(hcy_catalog.hcy_padded(v), n, NULL) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_right(v bpchar, n integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT hcy_catalog.hcy_right(hcy_catalog.hcy_padded(v), n, NULL) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_locate(needle text, hay text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT position(needle in hay) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_locate(needle text, hay text, start integer) RETURNS integer LANGUAGE sql
  IMMUTABLE STRICT SET search_path = pg_catalog AS
  $$ SELECT CASE WHEN position(needle in substr(hay, start)) = 0 THEN 0 ELSE position(needle in substr(hay, start)) + start - 1 END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_posstr(hay text, needle text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT position(needle in hay) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_space(n integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT repeat(' ', n) $$;

-- HEX: the bytes of the host's form of the value, in hexadecimal: character data in the job's EBCDIC
-- CCSID, integers big-endian, decimals packed in their precision.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v bytea) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT upper(encode(v, 'hex')) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v smallint) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT upper(lpad(to_hex(v::integer & 65535), 4, '0')) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT upper(lpad(to_hex(v), 8, '0')) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT upper(lpad(to_hex(v), 16, '0')) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v numeric, p integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS
  $$ SELECT lpad(replace(trunc(abs(v) * power(10::numeric, scale(v)))::text, '.', ''), p + (p + 1) % 2, '0') ||
            CASE WHEN v < 0 THEN 'D' ELSE 'C' END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v bpchar) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_hex(hcy_catalog.hcy_padded(v)) $$;

-- TRUNCATE and ROUND of decimals keep the scale of the argument.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_truncate(v numeric, n integer) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT round(trunc(v, n), scale(v)) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_round(v numeric, n integer) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT round(round(v, n), scale(v)) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_truncate(v double precision, n integer) RETURNS double precision LANGUAGE sql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$ SELECT trunc(v::numeric, n)::double precision $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_round(v double precision, n integer) RETURNS double precision LANGUAGE sql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$ SELECT round(v::numeric, n)::double precision $$;
-- DIGITS: the digits of the absolute value in the precision of its type.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_digits(v numeric, p integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT lpad(trunc(abs(v) * power(10::numeric, scale(v)))::text, p, '0') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_digits(v smallint) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT lpad(abs(v)::text, 5, '0') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_digits(v integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT lpad(abs(v::bigint)::text, 10, '0') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_digits(v bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT lpad(abs(v::numeric)::text, 19, '0') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_digits(v numeric) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT trunc(abs(v) * power(10::numeric, scale(v)))::text $$;

-- The parts of dates, times and timestamps.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_part(v timestamp, part text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS
  $$ SELECT CASE part WHEN 'MICROSECOND' THEN (extract(microseconds FROM v)::bigint % 1000000)::integer
                      WHEN 'SECOND' THEN floor(extract(second FROM v))::integer ELSE date_part(part, v)::integer END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_part(v date, part text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_part(v::timestamp, part) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_part(v time, part text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT hcy_catalog.hcy_part(date '2000-01-01' + v, part) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_part(v text, part text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_part(hcy_catalog.hcy_ts(v), part) $$;
-- The ISO calendar: Monday is day 1, week 1 holds the year's first Thursday.
CREATE OR REPLACE FUNCTION hcy_catalog.dayofweek_iso(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'ISODOW') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayofweek_iso(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'ISODOW') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayofweek_iso(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'ISODOW') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.week_iso(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'WEEK') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.week_iso(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'WEEK') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.week_iso(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'WEEK') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_year(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'YEAR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_year(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'YEAR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_year(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'YEAR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_year(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'YEAR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_month(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MONTH') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_month(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MONTH') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_month(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MONTH') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_month(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MONTH') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_day(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'DAY') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_day(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'DAY') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_day(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'DAY') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_day(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'DAY') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hour(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'HOUR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hour(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'HOUR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hour(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'HOUR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hour(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'HOUR') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minute(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MINUTE') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minute(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MINUTE') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minute(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MINUTE') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_minute(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MINUTE') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_second(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'SECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_second(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'SECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_second(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'SECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_second(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'SECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_microsecond(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MICROSECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_microsecond(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MICROSECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_microsecond(v time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MICROSECOND') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_microsecond(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT hcy_catalog.hcy_part(v, 'MICROSECOND') $$;
-- DAYS: the day's number, 1 for 0001-01-01.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_days(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (v::date - date '0001-01-01') + 1 $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_days(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (v - date '0001-01-01') + 1 $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_days(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_days(hcy_catalog.hcy_ts(v)) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.add_months(v date, n integer) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (v + n * interval '1 month')::date $$;
CREATE OR REPLACE FUNCTION hcy_catalog.add_months(v timestamp, n integer) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT v + n * interval '1 month' $$;
CREATE OR REPLACE FUNCTION hcy_catalog.add_months(v text, n integer) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.add_months(hcy_catalog.hcy_date(v), n) $$;
-- DAYOFWEEK: Sunday is 1.
CREATE OR REPLACE FUNCTION hcy_catalog.dayofweek(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT extract(dow FROM v)::integer + 1 $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayofweek(v date) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT extract(dow FROM v)::integer + 1 $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayofweek(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.dayofweek(hcy_catalog.hcy_ts(v)) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayname(v timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (ARRAY['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'])[extract(dow FROM v)::integer + 1] $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayname(v date) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.dayname(v::timestamp) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.dayname(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.dayname(hcy_catalog.hcy_ts(v)) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.monthname(v timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT (ARRAY['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
    'September', 'October', 'November', 'December'])[extract(month FROM v)::integer] $$;
CREATE OR REPLACE FUNCTION hcy_catalog.monthname(v date) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.monthname(v::timestamp) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.monthname(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.monthname(hcy_catalog.hcy_ts(v)) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.last_day(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT v + ((date_trunc('month', v) + interval '1 month' - interval '1 day')::date - v::date) * interval '1 day' $$;
CREATE OR REPLACE FUNCTION hcy_catalog.last_day(v date) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.last_day(v::timestamp)::date $$;
CREATE OR REPLACE FUNCTION hcy_catalog.last_day(v text) RETURNS date LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.last_day(hcy_catalog.hcy_date(v)) $$;
-- CHAR of a date or time in the connection's format, given as the server's pattern; a date that a
-- two-digit year cannot hold is the host's error.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_datetext(v date, pattern text, width integer) RETURNS text LANGUAGE plpgsql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$
BEGIN
  IF position('YYYY' in pattern) = 0 AND (extract(year FROM v) < 1940 OR extract(year FROM v) > 2039) THEN
    RAISE EXCEPTION USING ERRCODE = '22008', MESSAGE = 'Result of date or timestamp not within the format''s years.';
  END IF;
  RETURN rpad(to_char(v, pattern), width);
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_datetext(v time, pattern text, width integer) RETURNS text LANGUAGE sql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$ SELECT rpad(to_char(v, pattern), width) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_datetext(v timestamp, pattern text, width integer) RETURNS text LANGUAGE sql
  IMMUTABLE STRICT SET search_path = pg_catalog AS $$ SELECT to_char(v, 'YYYY-MM-DD-HH24.MI.SS.US') $$;
-- VARCHAR_FORMAT and TIMESTAMP_FORMAT with the host's pattern given as the server's; a pattern the
-- host refuses comes here untranslated.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_format_ts(v timestamp, pattern text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT to_char(v, pattern) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_format_ts(v date, pattern text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT to_char(v::timestamp, pattern) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.varchar_format(v timestamp, pattern text) RETURNS text LANGUAGE plpgsql IMMUTABLE
  STRICT AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 2 of function VARCHAR_FORMAT not valid.';
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_parse_ts(v text, pattern text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE
  STRICT SET search_path = pg_catalog AS $$
BEGIN
  RETURN to_timestamp(v, pattern)::timestamp;
EXCEPTION WHEN others THEN
  RAISE EXCEPTION USING ERRCODE = '22007', MESSAGE = 'Value in date, time or timestamp string not valid.';
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.timestamp_format(v text, pattern text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE
  STRICT AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = '42815', MESSAGE = 'Argument 2 of function TIMESTAMP_FORMAT not valid.';
END $$;
-- The one-argument forms the server had before: CHAR of text and of dates and times in the ISO forms,
-- ROUND and TRUNCATE to whole numbers, HEX of a decimal in its own digits.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v date) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_char(v, 'ISO') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v time) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_char(v, 'ISO') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_char(v, 'ISO') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_round(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_round(v, 0) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_truncate(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_truncate(v, 0) $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v numeric) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_hex(v, greatest(length(hcy_catalog.hcy_digits(v)), 1)) $$;
-- Equal weights for the set operations in a shared-weight sequence: case and accents do not count.
-- A server without ICU goes without them.
DO $$
BEGIN
  CREATE COLLATION IF NOT EXISTS hcy_catalog.hcy_shared (provider = icu, locale = 'und-u-ks-level1', deterministic = false);
  CREATE COLLATION IF NOT EXISTS hcy_catalog.hcy_shared_sv (provider = icu, locale = 'sv-u-ks-level1', deterministic = false);
  CREATE COLLATION IF NOT EXISTS hcy_catalog.hcy_shared_da (provider = icu, locale = 'da-u-ks-level1', deterministic = false);
  CREATE COLLATION IF NOT EXISTS hcy_catalog.hcy_shared_de (provider = icu, locale = 'de-u-ks-level1', deterministic = false);
EXCEPTION WHEN others THEN
  NULL;
END $$;
-- Bytes read as text, as the embedded host reads binary data and hexadecimal literals in text: UTF-8,
-- where a byte that starts no character (and NUL, which server text cannot hold) is U+FFFD.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_text(v bytea) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
DECLARE o text := ''; i int := 0; n int := length(v); b int; w int;
BEGIN
  IF position('\x00'::bytea in v) = 0 THEN
    BEGIN
      RETURN convert_from(v, 'UTF8');
    EXCEPTION WHEN character_not_in_repertoire OR untranslatable_character THEN
      NULL;
    END;
  END IF;
  WHILE i < n LOOP
    b := get_byte(v, i);
    w := CASE WHEN b BETWEEN 1 AND 127 THEN 1 WHEN b BETWEEN 194 AND 223 THEN 2 WHEN b BETWEEN 224 AND 239 THEN 3
              WHEN b BETWEEN 240 AND 244 THEN 4 ELSE 0 END;
    IF w = 1 THEN
      o := o || chr(b);
    ELSIF w > 1 AND i + w <= n THEN
      BEGIN
        o := o || convert_from(substr(v, i + 1, w), 'UTF8');
        i := i + w;
        CONTINUE;
      EXCEPTION WHEN character_not_in_repertoire OR untranslatable_character THEN
        o := o || U&'\FFFD';
      END;
    ELSE
      o := o || U&'\FFFD';
    END IF;
    i := i + 1;
  END LOOP;
  RETURN o;
END $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_char(v bytea) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_text(v) $$;
-- HEX of graphic data: its UTF-16 big-endian bytes.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex_graphic(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS
  $$ SELECT coalesce(string_agg(CASE WHEN c < 65536 THEN lpad(upper(to_hex(c)), 4, '0')
                            ELSE upper(lpad(to_hex(55296 + ((c - 65536) >> 10)), 4, '0') || lpad(to_hex(56320 + ((c - 65536) & 1023)), 4, '0')) END,
                       '' ORDER BY k), '')
       FROM (SELECT k, ascii(substr(v, k, 1)) AS c FROM generate_series(1, length(v)) AS k) AS chars $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex_graphic(v bpchar) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT hcy_catalog.hcy_hex_graphic(hcy_catalog.hcy_padded(v)) $$;
-- DLVALUE: the datalink of a URL is the URL.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_dlvalue(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT v $$;
-- CHAR and VARCHAR of a decimal float of p digits: its text as the host shows it, in the exponent form
-- beyond the positional range (the server keeps it as a positional numeric); zeros of a whole number
-- beyond p digits belong to the exponent.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_decfloat_char(v numeric, p integer) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$
DECLARE
  t text := v::text;
  body text := ltrim(t, '-');
  point int := position('.' in body);
  c text := ltrim(replace(body, '.', ''), '0');
  x int := CASE WHEN point > 0 THEN point - length(body) ELSE 0 END;
  z int;
  adjusted int;
BEGIN
  IF c = '' THEN c := '0'; END IF;
  z := least(length(c) - length(rtrim(c, '0')), length(c) - greatest(p, 1));
  IF z > 0 THEN c := left(c, -z); x := x + z; END IF;
  adjusted := x + length(c) - 1;
  IF x <= 0 AND adjusted >= -6 THEN RETURN t; END IF;
  RETURN CASE WHEN v < 0 THEN '-' ELSE '' END || left(c, 1) || CASE WHEN length(c) > 1 THEN '.' || substr(c, 2) ELSE '' END ||
         CASE WHEN adjusted < 0 THEN 'E-' ELSE 'E+' END || abs(adjusted)::text;
END $$;
-- Binary data (bytea on the server) is held to its column's length as the host holds it: a longer value
-- is refused, a shorter one in a fixed-length column padded (BINARY with zero bytes, CHAR FOR BIT DATA
-- with 40). A trigger on each table that has such columns checks every row written, whichever statement
-- writes it; its arguments are the columns' names, lengths and pad bytes (none: varying), three by three.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_pad() RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE j jsonb := to_jsonb(NEW); changes jsonb := '{}'; v bytea; n int; k int := 0;
BEGIN
  WHILE k + 2 < TG_NARGS LOOP
    v := decode(substr(j ->> TG_ARGV[k], 3), 'hex');
    n := TG_ARGV[k + 1]::int;
    IF length(v) > n THEN
      RAISE EXCEPTION USING ERRCODE = '22001', MESSAGE = 'Value too long for its column.';
    ELSIF length(v) < n AND TG_ARGV[k + 2] <> '' THEN
      changes := changes || jsonb_build_object(TG_ARGV[k], '\x' || encode(v, 'hex') || repeat(TG_ARGV[k + 2], n - length(v)));
    END IF;
    k := k + 3;
  END LOOP;
  IF changes <> '{}' THEN NEW := jsonb_populate_record(NEW, changes); END IF;
  RETURN NEW;
END $$;
-- Gives the table (s, t) that holds rows of the host's file (l, f) the trigger that pads its columns.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_pad_columns(l text, f text, s text, t text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog AS $$
DECLARE a text;
BEGIN
  SELECT string_agg(quote_literal(long_name) || ', ' || quote_literal(length::text) || ', ' ||
                    CASE sql_type WHEN 912 THEN quote_literal('00') WHEN 452 THEN quote_literal('40') ELSE quote_literal('') END,
                    ', ' ORDER BY position) INTO a
    FROM hcy_catalog.columns WHERE lib = l AND file = f AND length > 0 AND (sql_type IN (908, 912) OR (sql_type IN (448, 452) AND ccsid = 65535));
  EXECUTE format('DROP TRIGGER IF EXISTS hcy_pad ON %I.%I', s, t);
  IF a IS NOT NULL THEN
    EXECUTE format('CREATE TRIGGER hcy_pad BEFORE INSERT OR UPDATE ON %I.%I FOR EACH ROW EXECUTE FUNCTION hcy_catalog.hcy_pad(%s)', s, t, a);
  END IF;
END $$;
-- A value written into a binary column: text (what || and CONCAT give) as its UTF-8 bytes.
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_bytes(v bytea) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_bytes(v text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
  SET search_path = pg_catalog AS $$ SELECT convert_to(v, 'UTF8') $$;
CREATE OR REPLACE FUNCTION hcy_catalog.hcy_functions_14() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 14 $$;
)";

// UPPER and LOWER with the host's letters: the pairs of its case maps, as the server's TRANSLATE.
std::string caseFunctions() {
  // The two lists handed to the server's translate in hcy_upper, which replaces the character at
  // place k of the first by the one at place k of the second. They must grow in step and end with
  // the same number of characters, since translate deletes a character whose place the second list
  // lacks. Their byte lengths may differ: the server counts characters, so a letter of two bytes
  // in UTF-8 can pair with one of one or three.
  std::string lower, upper;
  // Covers the 1248 code points from U+0020 to U+04FF, which take in the common Latin, Greek and
  // Cyrillic letters. A letter beyond them, such as the Armenian U+0561, gets no pair and passes
  // through hcy_upper as it is, whatever upperOf says of it. Raising the bound lengthens both
  // literals and reaches a server that already has the marker only with a new version number. The
  // range has no NUL, which server text cannot hold, and no surrogates, so each c has a UTF-8
  // form.
  for (char32_t c = 0x20; c < 0x500; ++c) {
    // The comma joins the two appends into one statement, so both depend on the if; as two
    // statements, the second would run for every c and push the lists out of step. A code point
    // that is its own capital is left out, because translate copies characters that it does not
    // find in its first list. With upperOf(U+0061) giving U+0041, 'a' and 'A' land at the same
    // place of the two lists. One code point is exchanged for one, so the text keeps its length in
    // characters.
    if (host::upperOf(c) != c) appendUtf8(lower, c), appendUtf8(upper, host::upperOf(c));
  }
  // A second pair of lists, for hcy_lower, gathered from lowerOf instead of turning the first pair
  // round, because case maps need not mirror each other. In Unicode, for instance, U+00B5 (micro
  // sign) and U+03BC (mu) share the capital U+039C. Turned round, the first list would hold U+039C
  // twice, and since translate takes the first match, a capital mu would become the micro sign.
  // Place k of capitals belongs to place k of smalls.
  std::string capitals, smalls;
  // The bounds are those of the first loop, so hcy_upper and hcy_lower look at the same span of
  // code points. It is the capital c that has to lie in the span; the small letter it turns into
  // may lie outside and is still written. A capital beyond the span, such as U+212A (Kelvin sign),
  // comes out of hcy_lower unchanged. If the bounds differed, one function could change letters of
  // a script that the other leaves alone.
  for (char32_t c = 0x20; c < 0x500; ++c) {
    // Here the capital goes to the first list and its small letter to the second; exchanging the
    // two variables would turn hcy_lower into a function that raises letters. A c that lowerOf
    // returns unchanged takes no place and is copied by translate. Each c is visited once, so no
    // character stands twice in capitals and the first-match rule never has to choose, while
    // smalls may well hold the same letter more than once.
    if (host::lowerOf(c) != c) appendUtf8(capitals, c), appendUtf8(smalls, host::lowerOf(c));
  }
  // The bodies carry the lists as literals, so the server keeps the case maps as they were when
  // the script ran: a change of upperOf or lowerOf reaches an existing server only with a new
  // version number. The pinned search_path makes translate the server's own, whatever path the
  // caller has set. STRICT gives NULL for NULL without running the body. The bodies stand between
  // $$ marks, so a list must not contain two dollar signs in a row. Both statements end with a
  // semicolon, as ensureFunctions appends more SQL directly behind them.
  return "CREATE OR REPLACE FUNCTION hcy_catalog.hcy_upper(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT "
         "SET search_path = pg_catalog AS $$ SELECT translate(v, " + host::quoteString(lower) + ", " + host::quoteString(upper) +
         ") $$;\nCREATE OR REPLACE FUNCTION hcy_catalog.hcy_lower(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT "
         "SET search_path = pg_catalog AS $$ SELECT translate(v, " + host::quoteString(capitals) + ", " + host::quoteString(smalls) +
         ") $$;\n";
}

// HEX of text: the bytes of the job's CCSID for each character; one it lacks is its substitute.
std::string hexFunction() {
  // Ends up with 255 characters, the one at place b being what byte b of the job's CCSID stands
  // for. The server's position counts from 1, so the place it finds for a character is already the
  // byte value, with no second table and no arithmetic. The loop has to keep this exact: a byte
  // left out, or one that added two characters, would make the hexadecimal of the bytes behind it
  // wrong by one.
  std::string chars;
  // Starts at 1 because position does. Byte 0 gets no place, which loses nothing: it is NUL in the
  // EBCDIC code pages, and server text cannot hold a NUL. Starting at 0 would move the places up
  // by one, and an 'A', whose EBCDIC byte is C1, would be shown as C2. The counter is an int
  // because an 8-bit one could not reach 256, and the loop would not end.
  for (int b = 1; b < 256; ++b) {
    // Declared inside the loop so that it begins empty for each byte; the size test below then
    // judges the units of this byte alone, whether toUtf16 replaces what the string holds or
    // appends to it.
    std::u16string u;
    // A named char gives the one-byte view below something to point at; the view is built with its
    // length spelled out because no NUL follows the byte. The cast keeps the bits: where char is
    // signed, b = 193 becomes -63, which is still the byte C1, so the conversion is given the same
    // data on platforms with signed and with unsigned char.
    const char byte = static_cast<char>(b);
    // A byte that does not convert, or that yields no unit or more than one, such as a surrogate
    // pair, is no error here: U+FFFD takes its place, so that the bytes after it keep theirs. If
    // byte 65 were dropped instead, the character of byte 66 would be found at place 65 and come
    // out as 41 where 42 is right. When two bytes convert to the same character, the server finds
    // the first of them, so the lower byte value is shown.
    if (!codePages().toUtf16(host::kJobCcsid, std::string_view(&byte, 1), &u) || u.size() != 1) u = u"\uFFFD";
    // Reading u[0] is valid because the line above leaves exactly one unit in u on either outcome.
    // One character is added per byte value, though it may take one to three bytes of UTF-8; what
    // counts is the server's view of the list, in characters. After the turn for b the list is b
    // characters long, which is the rule that hcy_hex relies on.
    appendUtf8(chars, u[0]);
  }
  // Writes a PL/pgSQL function that walks the text and turns the place of each character in the
  // list into two hexadecimal digits. With 'A' at place 193 that is C1; place 5 gives '5' from
  // to_hex, and lpad makes it '05', without which the digits of neighbouring bytes would run
  // together. For a character the list lacks, position gives 0, and 63 is shown in its stead, as
  // 3F. An empty text skips the loop and gives an empty result. The CCSID is fixed in the body
  // when the script runs.
  return "CREATE OR REPLACE FUNCTION hcy_catalog.hcy_hex(v text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT "
         "SET search_path = pg_catalog AS $$\nDECLARE o text := ''; at int;\nBEGIN\n  FOR k IN 1..length(v) LOOP\n"
         "    at := position(substr(v, k, 1) in " + host::quoteString(chars) + ");\n"
         "    o := o || upper(lpad(to_hex(CASE WHEN at = 0 THEN 63 ELSE at END), 2, '0'));\n  END LOOP;\n  RETURN o;\nEND $$;\n";
}

// Answers two things separately: the return value says whether the server could be asked, *found
// whether the marker function is there. On failure *found keeps its old value, so a caller must
// look at the return value first. The answer rests on the marker's name alone. The other functions
// are not looked at, so one that was dropped by hand is neither noticed nor made again while the
// marker stands. ensureFunctions asks twice, before it has the lock and again while holding it.
bool present(PgConnState& c, host::SqlError* error, bool* found) {
  // The probe must not fail when the marker is missing, because the second call runs inside the
  // open transaction, where an error would make the server refuse the script that follows.
  // to_regprocedure fits this: it gives NULL for an unknown name, where a cast to regprocedure
  // would raise an error. The name in the probe has its empty parentheses because a full signature
  // is looked up. The result handed back belongs to this function until PQclear.
  PGresult* r = c.exec(kVersionProbe, error);
  // Null means that the query failed, which is kept apart from the answer that the marker is
  // missing: reported as *found = false with a true return, it would send the caller on to take
  // the lock and run the script after a failed query. In the line that follows, the row count is
  // tested before PQgetvalue reads row 0, and the boolean is compared with the letter t because it
  // arrives as the text t or f.
  if (!r) return false;
  *found = PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
  // The text that PQgetvalue points to is part of r and goes away with it, so *found is worked out
  // before this line. libpq does not free a result by itself; without this call each probe would
  // leave one behind.
  PQclear(r);
  // True says that the question was answered, also when the answer is no; the answer itself is in
  // *found.
  return true;
}

}  // namespace

// Brings the server to this version's functions and returns true once they are known to be there,
// whether this connection made them or another did. Calling it again costs one query and no lock
// once the marker exists. The connection must not be inside a transaction already: BEGIN there
// gives just a warning, and the COMMIT or ROLLBACK below would end the caller's own work. The
// variable r is reused from step to step and is valid only between an exec and its PQclear, so the
// order of these lines matters.
bool ensureFunctions(PgConnState& c, host::SqlError* error) {
  // Written by both probes, the second replacing the answer of the first. After the second it also
  // records whether the script was run, and with that whether r has a new result to clear.
  bool found = false;
  // The first probe is made without the lock, so that connections to a server already set up do
  // not queue behind one another. If it fails, the call ends before a transaction has been opened,
  // and there is nothing to roll back.
  if (!present(c, error, &found)) return false;
  // A yes can be relied on at once, since the marker becomes visible to other connections only
  // when the transaction that made the set with it commits. A no is provisional: another
  // connection may be halfway through the script, its work not yet visible, which is why the
  // question is put again under the lock. The marker of an older version does not count, because
  // the probe names the exact number; such a server goes on to the script and has its functions
  // replaced.
  if (found) return true;
  // One connection at a time makes them; the others wait for the lock and find them made.
  PGresult* r = c.exec("BEGIN; SELECT pg_advisory_xact_lock(74191)", error);
  // Without a result the lock is not known to be held, so the script must not be sent: two
  // connections that replace the same functions at the same time can fail on each other's catalog
  // rows.
  if (!r) return false;
  // The result is cleared unread, as the wait for the lock was the purpose of the query. The lock
  // is not tied to r: pg_advisory_xact_lock holds it until the transaction ends, so there is no
  // unlock call, and COMMIT or ROLLBACK gives it up. Its key is shared by the whole database, so
  // other code there that locks the same number would wait for this function and hold it up in
  // turn. From here on r points to freed memory until it is assigned again.
  PQclear(r);
  // When the lock is granted, an earlier holder has committed or rolled back, so this probe
  // settles whether work is left. The order of the operands counts: the script runs only if the
  // probe succeeded and found nothing, and only then does r get a new value. The texts from
  // caseFunctions and hexFunction go ahead of kFunctions because hcy_translate(text) there calls
  // hcy_upper in a body that is checked on creation. The SQL has no transaction commands of its
  // own, so its statements take effect together or not at all.
  if (!present(c, error, &found) || (!found && !(r = c.exec(caseFunctions() + hexFunction() + kFunctions, error)))) {
    // A failed probe and a failed script both come here. After an error inside a transaction the
    // server refuses further statements until the transaction ends, so the connection is of use
    // again only after this. ROLLBACK also gives up the lock and lets a waiting connection try.
    // PQexec is called directly, without the error argument, so the outcome of the clean-up does
    // not replace what the failed step left there for the caller. Its result may be null, which
    // PQclear accepts.
    PQclear(PQexec(c.conn, "ROLLBACK"));
    // PostgreSQL creates and replaces functions, operators and schemas transactionally, so after
    // the rollback the server has the set it had before, an older version included, and not a
    // mixture of two. The marker is not there either, and the next call starts over from the first
    // probe. On this path r is not cleared: it is null after a failed script, and after a failed
    // probe it is the lock's result, which has been cleared already.
    return false;
  }
  // Only a script that ran has put a new result in r. If another connection made the functions
  // while this one waited, r still points to the lock's result, cleared above, and a second
  // PQclear would free it twice.
  if (!found) PQclear(r);
  // Needed whether or not the script ran. After the script it shows the functions and their marker
  // to other connections in one step; where the second probe found them, there is nothing to save,
  // but the transaction ends and the lock is let go for those that wait. It has to come after the
  // check of the script's result: in a transaction that has failed, the server answers COMMIT with
  // a rollback and reports no error, so a failure could not be told from success here.
  r = c.exec("COMMIT", error);
  // A commit that was not confirmed is not reported as success. If the connection broke, the
  // server may have acted on the COMMIT or not, so the functions may or may not be there, and the
  // probe of a later call finds out. The script can be run a second time, because its statements
  // replace what exists, drop it first or create it only if it is missing.
  if (!r) return false;
  // COMMIT gives no rows, but its result still takes memory and has to be freed like the others.
  PQclear(r);
  // Reached with the transaction closed and the lock given up, and with the marker either found
  // under the lock or just committed, so the caller may use the functions on this connection
  // straight away.
  return true;
}

}  // namespace hcy::pghost
