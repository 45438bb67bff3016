/*
 * Adds the host's SQL functions and collations to a SQLite connection, so that statements run
 * there give host results for dates, decimals and blank-padded text. registerFunctions is the
 * entry point and hands the same FunctionContext to the functions as user data; ctxOf reads it
 * back for the connection's date formats and the time of the statement. A scalar function
 * typically turns its arguments into a Decimal or DateTimeValue, computes on that and returns the
 * stored text form or a number. Failures become SQLite errors through resultError. hcy_sum alone
 * keeps state between calls, in the aggregate memory that SQLite holds for it.
 */
#include "services/host/functions.hpp"

#include <sys/time.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "services/host/codec.hpp"
#include "services/host/forms.hpp"
#include "services/os/civil_days.hpp"

namespace hcy::host {

// Takes the wall clock in the local time zone with microseconds, in the stored timestamp form. The
// C library counts years from 1900 and months from 0, hence the two corrections.
std::string currentTimestamp() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  DateTimeValue v;
  v.year = local.tm_year + 1900, v.month = local.tm_mon + 1, v.day = local.tm_mday;
  v.hour = local.tm_hour, v.minute = local.tm_min, v.second = local.tm_sec, v.micro = static_cast<int>(tv.tv_usec);
  return storedTimestamp(v);
}

// The cast holds only because each function that calls this is registered with a FunctionContext
// as its user data.
FunctionContext* ctxOf(sqlite3_context* c) { return static_cast<FunctionContext*>(sqlite3_user_data(c)); }

// Fills just the field that matches the SQLite type: i, d or s. For NULL only the type is set, so
// callers look at the type before they use a field.
RawValue rawOf(sqlite3_value* v) {
  RawValue r;
  r.type = sqlite3_value_type(v);
  switch (r.type) {
    case SQLITE_INTEGER: r.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: r.d = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      r.s = std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    case SQLITE_BLOB:
      r.s = std::string_view(static_cast<const char*>(sqlite3_value_blob(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    default: break;
  }
  return r;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which local strings need
// because they die with the function.
void resultText(sqlite3_context* c, const std::string& s) {
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// An SQLite function error carries only a text, so message id, SQL state and text travel in it in
// that order, parted by single blanks.
void resultError(sqlite3_context* c, const SqlError& e) {
  const std::string msg = e.messageId + " " + e.sqlState + " " + e.text;
  sqlite3_result_error(c, msg.c_str(), static_cast<int>(msg.size()));
}

namespace {

// Text and Blob share the string field and differ only in the SQLite type they are given. A kind
// not listed here becomes NULL.
void resultParam(sqlite3_context* c, const ParamValue& p) {
  switch (p.kind) {
    case ParamValue::Int: sqlite3_result_int64(c, p.i); break;
    case ParamValue::Real: sqlite3_result_double(c, p.d); break;
    case ParamValue::Text: sqlite3_result_text(c, p.s.data(), static_cast<int>(p.s.size()), SQLITE_TRANSIENT); break;
    case ParamValue::Blob: sqlite3_result_blob(c, p.s.data(), static_cast<int>(p.s.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(c); break;
  }
}

// hcy_store(value, sqlType, length, precision, scale, ccsid): the value in the stored form of the type.
void fnStore(sqlite3_context* c, int, sqlite3_value** argv) {
  HostType t;
  t.sqlType = static_cast<int16_t>(sqlite3_value_int(argv[1]));
  t.length = static_cast<uint32_t>(sqlite3_value_int(argv[2]));
  t.precision = static_cast<uint16_t>(sqlite3_value_int(argv[3]));
  t.scale = static_cast<uint16_t>(sqlite3_value_int(argv[4]));
  t.ccsid = static_cast<uint32_t>(sqlite3_value_int(argv[5]));
  ParamValue p;
  SqlError e;
  const int32_t rc = storeValue(rawOf(argv[0]), t, ctxOf(c)->attributes, &p, &e);
  // Rounding counts as success: the value was stored with fewer fraction digits, and the statement
  // goes on with it.
  if (rc != kDcOk && rc != kDcRounded) return resultError(c, e);
  resultParam(c, p);
}

// hcy_sum: exact for integers and decimal texts; doubles once any value is a double. Also a window
// function (SUM(x) OVER (...)): values leave the frame through the inverse step.
struct SumState {
  // SQLite hands out zeroed memory for this state, so ready reads false until the constructor has
  // run. real and decimal record which kinds of value were seen and decide the form of the result;
  // they are set by sumAdd and not cleared when a value leaves the frame.
  bool ready = false, real = false, decimal = false;
  int64_t count = 0;
  double d = 0;
  Decimal dec;
};

// With create false the size is 0, and SQLite then returns null if no step has run, instead of
// allocating. The state holds a std::string inside its Decimal, so it has to be constructed in
// place before its first use.
SumState* sumState(sqlite3_context* c, bool create) {
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(c, create ? sizeof(SumState) : 0));
  if (s && !s->ready) {
    new (s) SumState();
    s->ready = true;
  }
  return s;
}

// Serves both directions of the window: removing a value adds its negative and lowers the count.
// NULLs are skipped before the count changes, so a frame of NULLs alone still has count 0.
void sumAdd(sqlite3_context* c, sqlite3_value* arg, bool remove) {
  SumState* s = sumState(c, true);
  if (!s) return sqlite3_result_error_nomem(c);
  const RawValue v = rawOf(arg);
  if (v.type == SQLITE_NULL) return;
  s->count += remove ? -1 : 1;
  if (v.type == SQLITE_FLOAT) {
    s->real = true;
    s->d += remove ? -v.d : v.d;
    return;
  }
  Decimal d;
  // Text that does not read as a decimal is summed as the double SQLite makes of it, and this
  // turns the whole result into a double.
  if (v.type == SQLITE_INTEGER) d = decimalFromInt(v.i);
  else if (!parseDecimal(v.s, '.', &d)) {
    s->real = true;
    s->d += remove ? -sqlite3_value_double(arg) : sqlite3_value_double(arg);
    return;
  }
  // One decimal text is enough to make the result a text, even if the total has no fraction.
  if (v.type != SQLITE_INTEGER) s->decimal = true;
  if (remove) d.negative = !d.negative;
  s->dec = addDecimal(s->dec, d);
  // The double total runs along with the exact one, so that it already covers the earlier exact
  // values if a double turns up later.
  s->d += decimalToDouble(d);
}

void sumStep(sqlite3_context* c, int, sqlite3_value** argv) { sumAdd(c, argv[0], false); }
void sumInverse(sqlite3_context* c, int, sqlite3_value** argv) { sumAdd(c, argv[0], true); }

// Called for each window frame as well as at the end, so it must leave the state unchanged. No
// counted values give NULL, not 0.
void sumValue(sqlite3_context* c) {
  SumState* s = sumState(c, false);
  if (!s || s->count == 0) return sqlite3_result_null(c);
  if (s->real) return sqlite3_result_double(c, s->d);
  int64_t i;
  // A sum of integers beyond 64 bits does not convert here and falls through to the exact decimal
  // text, where a wrapped integer would be wrong.
  if (!s->decimal && decimalToInt64(s->dec, &i)) return sqlite3_result_int64(c, i);
  const std::string t = decimalText(s->dec);
  sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

void sumFinal(sqlite3_context* c) {
  sumValue(c);
  // SQLite frees the memory but knows nothing of C++ destructors, so the string in the Decimal
  // must be released here, after sumValue has read it.
  if (SumState* s = sumState(c, false)) s->~SumState();
}

void fnNow(sqlite3_context* c, int, sqlite3_value** argv) {
  FunctionContext* fc = ctxOf(c);
  // The first call stores the time and later calls reuse it while it is set, so that several uses
  // in one statement agree. Nothing in these functions empties it again.
  if (fc->statementTime.empty()) fc->statementTime = currentTimestamp();
  const std::string& ts = fc->statementTime;
  const char* what = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  std::string out;
  // Cuts by position in the stored form: from "2024-03-05-14.30.00.123456", D takes "2024-03-05"
  // and T takes "14.30.00". Other arguments get the full timestamp.
  if (what && *what == 'D') out = ts.substr(0, 10);
  else if (what && *what == 'T') out = ts.substr(11, 8);
  else out = ts;
  sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Reads a text as timestamp, date or time, in that order, and reports which parts it holds. For a
// value that is not text it returns false without touching the flags, so callers must test the
// result before they read them.
bool readDateTime(sqlite3_value* v, const DcAttributes& a, DateTimeValue* dt, bool* hasDate, bool* hasTime) {
  const RawValue r = rawOf(v);
  if (r.type != SQLITE_TEXT) return false;
  *hasDate = *hasTime = false;
  if (parseTimestampText(r.s, dt)) {
    *hasDate = true;
    *hasTime = r.s.size() > 10;
    // A timestamp text of at most 10 characters has room for the date alone, so hasTime stays
    // false for it.
    return true;
  }
  if (parseDateText(r.s, a, dt)) return *hasDate = true;
  if (parseTimeText(r.s, a, dt)) return *hasTime = true;
  return false;
}

// The shared error for a value that cannot be read, lacks the part a function needs, or leads to
// an invalid result.
void dateError(sqlite3_context* c) {
  resultError(c, hostError(kDcValueError, "22007", "SQL0181", "Value in date, time or timestamp string not valid."));
}

namespace {

// Writes only year, month and day; the time fields keep what they held, and fnAdd sets them
// separately.
void civilFromDays(int64_t days, DateTimeValue* v) {
  const CivilDate date = hcy::civilFromDays(days);
  v->year = date.year, v->month = date.month, v->day = date.day;
}

// hcy_part(x): YEAR, MONTH, ... of a date, time or timestamp.
template <int Part>
void fnPart(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t)) return dateError(c);
  const int64_t days = daysFromCivil(v.year, v.month, v.day);
  int64_t r = 0;
  // Part is fixed at compile time by the table in registerFunctions, so a case number changed here
  // must change there too.
  switch (Part) {
    case 0: r = v.year; break;
    case 1: r = v.month; break;
    case 2: r = v.day; break;
    case 3: r = v.hour; break;
    case 4: r = v.minute; break;
    case 5: r = v.second; break;
    case 6: r = days + 719163; break;  // DAYS: 0001-01-01 is day 1
    // Day 0 is 1970-01-01, a Thursday: (0 + 4) % 7 + 1 gives 5.
    case 7: r = (days + 4) % 7 + 1; break;  // DAYOFWEEK: Sunday 1
    case 8: r = days - daysFromCivil(v.year, 1, 1) + 1; break;
    case 9: r = (v.month - 1) / 3 + 1; break;
    // Weeks start on Sunday and week 1 is the one with January 1. In 2024 January 1 is a Monday,
    // offset 1: January 6 gives (5 + 1) / 7 + 1 = 1, and Sunday January 7 gives (6 + 1) / 7 + 1 =
    // 2.
    case 10: r = (days - daysFromCivil(v.year, 1, 1) + (daysFromCivil(v.year, 1, 1) + 4) % 7) / 7 + 1; break;
  }
  sqlite3_result_int64(c, r);
}

void fnDate(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d = false, t = false;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    // An integer is a day number as hcy_days returns it, so 1 becomes 0001-01-01.
    civilFromDays(sqlite3_value_int64(argv[0]) - 719163, &v);
    d = true;
  } else if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !d) {
    return dateError(c);
  }
  (void)argc;
  const std::string s = storedDate(v);
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Takes a time or a timestamp; a date alone has no time part and is an error.
void fnTime(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !t) return dateError(c);
  const std::string s = storedTime(v);
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void fnTimestamp(sqlite3_context* c, int argc, sqlite3_value** argv) {
  // A NULL in either argument makes the result NULL, ahead of any check of the other one.
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !d) return dateError(c);
  if (argc > 1) {
    DateTimeValue tv;
    bool d2, t2;
    if (!readDateTime(argv[1], ctxOf(c)->attributes, &tv, &d2, &t2) || !t2) return dateError(c);
    // With two arguments the first gives the date and the second the time of day. A time in the
    // first is overwritten, and the microseconds become 0.
    v.hour = tv.hour, v.minute = tv.minute, v.second = tv.second, v.micro = 0;
  }
  const std::string s = storedTimestamp(v);
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// hcy_add(unit, n, value): a labelled duration added to a date, time or timestamp.
void fnAdd(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (argc != 3) return dateError(c);
  // A NULL unit becomes an empty string, because a std::string must not be built from a null
  // pointer.
  const std::string unit = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]) ? sqlite3_value_text(argv[0]) : reinterpret_cast<const unsigned char*>(""));
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (sqlite3_value_type(argv[2]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  const RawValue r = rawOf(argv[2]);
  if (!readDateTime(argv[2], ctxOf(c)->attributes, &v, &d, &t)) return dateError(c);
  if (!d) {
    // A time has no day: hours, minutes and seconds go round the clock.
    const int64_t unitSeconds = unit == "HOUR" ? 3600 : unit == "MINUTE" ? 60 : unit == "SECOND" ? 1 : 0;
    if (!unitSeconds) return dateError(c);
    // Taking n modulo the units in a day drops whole days and keeps the product small for a large
    // n. 23.30.00 plus 45 MINUTE is 84600 + 2700 = 87300 seconds, which leaves 900, or 00.15.00.
    int64_t of = (v.hour * 3600 + v.minute * 60 + v.second + n % (86400 / unitSeconds) * unitSeconds) % 86400;
    // The C++ remainder keeps the sign of the dividend: 00.10.00 minus 1 HOUR gives -3000, and
    // adding a day makes it 83400, or 23.10.00.
    if (of < 0) of += 86400;
    v.hour = static_cast<int>(of / 3600), v.minute = static_cast<int>(of / 60 % 60), v.second = static_cast<int>(of % 60);
    const std::string s = storedTime(v);
    return sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (unit == "YEAR" || unit == "MONTH") {
    // Counts months from year 0 with January as 0, so that carries into the year come from one
    // division. 2024-01-31 plus 1 MONTH is 24289, which splits into year 2024 and month 2.
    int64_t months = v.year * 12 + (v.month - 1) + (unit == "YEAR" ? 12 * n : n);
    v.year = static_cast<int>(months / 12), v.month = static_cast<int>(months % 12 + 1);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The comparison adds 1 to February in a leap year. A day past the end of the month is pulled
    // back to its last day, so the example ends as 2024-02-29.
    int last = kDays[v.month - 1] + (v.month == 2 && ((v.year % 4 == 0 && v.year % 100) || v.year % 400 == 0));
    if (v.day > last) v.day = last;
  } else {
    int64_t seconds = unit == "DAY" ? n * 86400 : unit == "HOUR" ? n * 3600 : unit == "MINUTE" ? n * 60 : unit == "SECOND" ? n : 0;
    int64_t micro = unit == "MICROSECOND" ? n : 0;
    // Puts the whole value on one scale, microseconds since 1970-01-01, so that carries between
    // seconds, hours and days need no steps of their own.
    int64_t total = (daysFromCivil(v.year, v.month, v.day) * 86400 + v.hour * 3600 + v.minute * 60 + v.second + seconds) * 1000000 +
                    v.micro + micro;
    int64_t day = total / 86400000000LL;
    int64_t rest = total % 86400000000LL;
    // Before 1970 the total is negative and division rounds toward zero; this moves to the day
    // below. 1969-12-31-23.00.00 is -3600 seconds, which becomes day -1 with 82800 seconds left.
    if (rest < 0) rest += 86400000000LL, --day;
    civilFromDays(day, &v);
    v.micro = static_cast<int>(rest % 1000000);
    rest /= 1000000;
    v.hour = static_cast<int>(rest / 3600), v.minute = static_cast<int>(rest / 60 % 60), v.second = static_cast<int>(rest % 60);
  }
  // The sums above set no bounds on the year, so the result is checked before it is formatted.
  if (!validDate(v)) return dateError(c);
  // The result keeps the form of the operand: 30 HOUR added to a plain date moves it by one day,
  // and the remaining 6 hours are not shown.
  std::string s = d && !t ? storedDate(v) : (!d ? storedTime(v) : storedTimestamp(v));
  (void)r;
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Returns the bare digits in a width of p, without sign or decimal point. For -12.30 the digits
// are 1230: a width of 6 gives "001230", and a width of 3 keeps the low-order "230".
void fnDigits(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int p = sqlite3_value_int(argv[1]);
  Decimal d;
  const RawValue r = rawOf(argv[0]);
  if (r.type == SQLITE_INTEGER) d = decimalFromInt(r.i);
  else if (r.type == SQLITE_FLOAT) d = decimalFromDouble(r.d, 0);
  else if (!parseDecimal(r.s, '.', &d)) return resultError(c, hostError(kDcValueError, "22018", "SQL0420", "Character in CAST argument not valid."));
  std::string s = d.digits;
  if (static_cast<int>(s.size()) < p) s.insert(0, static_cast<size_t>(p) - s.size(), '0');
  else s = s.substr(s.size() - static_cast<size_t>(p));
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void fnChar(sqlite3_context* c, int, sqlite3_value** argv) {
  const RawValue r = rawOf(argv[0]);
  std::string s;
  switch (r.type) {
    case SQLITE_NULL: return sqlite3_result_null(c);
    case SQLITE_INTEGER: s = std::to_string(r.i); break;
    case SQLITE_FLOAT: {
      char buf[40];
      // Fifteen significant digits hide the binary noise of a double: 0.1 prints as 0.1.
      std::snprintf(buf, sizeof buf, "%.15G", r.d);
      s = buf;
      break;
    }
    default: s.assign(r.s); break;
  }
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// CHAR of a decimal float: its text as the host shows it (exponent form beyond the positional range),
// not the positional digits it is stored in.
void fnDecfloatChar(sqlite3_context* c, int, sqlite3_value** argv) {
  const RawValue r = rawOf(argv[0]);
  if (r.type == SQLITE_NULL) return sqlite3_result_null(c);
  std::string text;
  if (r.type == SQLITE_INTEGER) {
    text = std::to_string(r.i);
  } else if (r.type == SQLITE_FLOAT) {
    char buf[40];
    // Seventeen significant digits identify a double exactly. The exponent that G may print is
    // read by parseDecimal below.
    std::snprintf(buf, sizeof buf, "%.17G", r.d);
    text = buf;
  } else {
    text.assign(r.s);
  }
  Decimal d;
  // Text that is no decimal number goes back unchanged.
  if (parseDecimal(text, '.', &d)) text = decfloatText(d, static_cast<int>(sqlite3_value_int(argv[1])));
  resultText(c, text);
}

// The remainder takes the sign of the dividend, so -7 and 3 give -1. Zero is refused first because
// the C++ operator is undefined for it.
void fnMod(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int64_t b = sqlite3_value_int64(argv[1]);
  if (b == 0) return resultError(c, hostError(kDcValueError, "22012", "SQL0802", "Data conversion or data mapping error: division by zero."));
  sqlite3_result_int64(c, sqlite3_value_int64(argv[0]) % b);
}

}  // namespace

// Magnitude of a digit string compared with another.
int compareDigits(const std::string& a, const std::string& b) {
  const size_t ia = a.find_first_not_of('0'), ib = b.find_first_not_of('0');
  // Leading zeros go first, so that the number of digits ranks the values: "007" is shorter than
  // "12" and thus smaller. A string of zeros becomes empty and equals any other zero.
  const std::string x = ia == std::string::npos ? "" : a.substr(ia), y = ib == std::string::npos ? "" : b.substr(ib);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  // At equal length the order of the characters is the order of the numbers.
  return x.compare(y) < 0 ? -1 : x == y ? 0 : 1;
}

// Long subtraction from the right with a borrow. It needs a >= b, since a borrow left at the end
// is lost. The result keeps the length of a, leading zeros included: "100" less "7" is "093".
std::string subtractDigits(const std::string& a, const std::string& b) {
  std::string r = a;
  int borrow = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const size_t ia = r.size() - 1 - i;
    int d = (r[ia] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    if (d < 0) d += 10;
    r[ia] = static_cast<char>('0' + d);
  }
  return r;
}

// Gives a Decimal from an integer, a double taken to 17 fraction digits, or a decimal text.
// Callers deal with NULL before this.
bool readDecimal(sqlite3_value* v, Decimal* d) {
  const RawValue r = rawOf(v);
  if (r.type == SQLITE_INTEGER) return *d = decimalFromInt(r.i), true;
  if (r.type == SQLITE_FLOAT) return *d = decimalFromDouble(r.d, 17), true;
  return parseDecimal(r.s, '.', d);
}

namespace {

// hcy_decop(op, a, b): the exact sum, difference or product of two decimals.
void fnDecOp(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) return sqlite3_result_null(c);
  const char* op = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  Decimal a, b, r;
  if (!op || !readDecimal(argv[1], &a) || !readDecimal(argv[2], &b))
    return resultError(c, hostError(kDcValueError, "22018", "SQL0420", "Character in CAST argument not valid."));
  if (*op == '*') {
    // Two factors of n and m digits give at most n + m digits, so this size is enough.
    std::vector<int> prod(a.digits.size() + b.digits.size(), 0);
    for (size_t i = 0; i < a.digits.size(); ++i)
      for (size_t j = 0; j < b.digits.size(); ++j)
        prod[i + j + 1] += (a.digits[i] - '0') * (b.digits[j] - '0');
    // Carries run from the last place to the first, after all partial products are in. 99 * 99
    // collects 0, 81, 162, 81 and ends as 9801.
    for (size_t k = prod.size() - 1; k > 0; --k) prod[k - 1] += prod[k] / 10, prod[k] %= 10;
    r.digits.clear();
    for (int d : prod) r.digits += static_cast<char>('0' + d);
    r.scale = a.scale + b.scale;
    r.negative = a.negative != b.negative;
    Decimal n;
    // The scale stays as it is, so this rounds nothing and only brings the digits into normal
    // form. A product that does not fit 126 digits stays as computed.
    if (fitDecimal(r, 126, r.scale, &n) != kDcOk) n = r;
    r = n;
  } else {
    // A difference is the sum with b negated; an operator other than * and - adds.
    if (*op == '-') b.negative = !b.negative;
    r = addDecimal(a, b);
  }
  const std::string t = decimalText(r);
  sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// hcy_div(a, b, scale): the exact quotient of two decimals, cut to `scale` digits as the host does.
void fnDiv(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int scale = sqlite3_value_int(argv[2]);
  Decimal a, b;
  auto read = [](sqlite3_value* v, Decimal* d) {
    const RawValue r = rawOf(v);
    if (r.type == SQLITE_INTEGER) return *d = decimalFromInt(r.i), true;
    if (r.type == SQLITE_FLOAT) return *d = decimalFromDouble(r.d, 17), true;
    return parseDecimal(r.s, '.', d);
  };
  if (!read(argv[0], &a) || !read(argv[1], &b)) return resultError(c, hostError(kDcValueError, "22018", "SQL0420", "Character in CAST argument not valid."));
  // This test also keeps the division loop below finite, as subtracting zero would never bring the
  // remainder down.
  if (b.isZero()) return resultError(c, hostError(kDcValueError, "22012", "SQL0802", "Data conversion or data mapping error: division by zero."));
  // a / b = (A / 10^sa) / (B / 10^sb); the quotient with `scale` digits is A * 10^(scale + sb - sa) / B.
  std::string dividend = a.digits;
  // For 10 / 3 with scale 2 the shift is 2 and the dividend becomes 1000. With a negative shift
  // low digits are dropped instead, which leaves the truncated quotient the same.
  int shift = scale + b.scale - a.scale;
  if (shift >= 0) dividend.append(static_cast<size_t>(shift), '0');
  else dividend.erase(dividend.size() - std::min(dividend.size(), static_cast<size_t>(-shift)));
  if (dividend.empty()) dividend = "0";
  std::string quotient, rest = "0";
  // Long division, one digit at a time. The remainder is below the divisor before each digit is
  // added, so at most nine subtractions follow. 1000 by 3 gives "0333", which at scale 2 is 3.33.
  for (char digit : dividend) {
    rest += digit;
    int q = 0;
    while (compareDigits(rest, b.digits) >= 0) rest = subtractDigits(rest, b.digits), ++q;
    quotient += static_cast<char>('0' + q);
  }
  Decimal r;
  r.digits = quotient;
  r.scale = scale;
  r.negative = a.negative != b.negative;
  Decimal n;
  fitDecimal(r, 63, scale, &n);
  const std::string t = decimalText(n);
  sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

template <bool Ceil>
void fnRound(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  // Integers are returned directly because a double cannot hold all of them above 2^53.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_int64(c, sqlite3_value_int64(argv[0]));
  const double d = sqlite3_value_double(argv[0]);
  sqlite3_result_double(c, Ceil ? std::ceil(d) : std::floor(d));
}

// CHAR and VARCHAR compare as the host does: trailing blanks do not count.
int collateChar(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  // The common part compares as unsigned bytes; if it is equal, the shorter text, counted without
  // its trailing blanks, comes first.
  const int r = std::memcmp(a, b, static_cast<size_t>(n1 < n2 ? n1 : n2));
  if (r) return r;
  return n1 < n2 ? -1 : n1 > n2 ? 1 : 0;
}

// Decimal texts compare by value.
int collateDecimal(void*, int n1, const void* p1, int n2, const void* p2) {
  Decimal a, b;
  const std::string_view s1(static_cast<const char*>(p1), static_cast<size_t>(n1));
  const std::string_view s2(static_cast<const char*>(p2), static_cast<size_t>(n2));
  const bool oa = parseDecimal(s1, '.', &a), ob = parseDecimal(s2, '.', &b);
  if (oa && ob) return compareDecimal(a, b);
  // Texts that are numbers sort before those that are not. Mixed pairs need such a fixed rank, or
  // the order that SQLite sorts and searches by would contradict itself.
  if (oa != ob) return oa ? -1 : 1;
  return s1.compare(s2);
}

// Dates, times and timestamps compare by their digits, whatever the separators.
int collateDateTime(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const char*>(p1);
  const auto* b = static_cast<const char*>(p2);
  int i = 0, j = 0;
  for (;;) {
    while (i < n1 && !(a[i] >= '0' && a[i] <= '9')) ++i;
    while (j < n2 && !(b[j] >= '0' && b[j] <= '9')) ++j;
    // A text that has run out of digits counts as zeros, so "2024-03-05" equals the timestamp of
    // its midnight, and "14:30" equals "14.30.00".
    const char ca = i < n1 ? a[i] : '0', cb = j < n2 ? b[j] : '0';
    if (i >= n1 && j >= n2) return 0;
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i, ++j;
  }
}

}  // namespace

// Stops at the first function SQLite refuses and leaves those before it registered. No destructor
// is passed for the context, so the caller keeps ownership and it must outlive its use by the
// connection.
bool registerScalars(sqlite3* db, FunctionContext* context, const ScalarFunction* functions, size_t count) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  for (size_t i = 0; i < count; ++i) {
    const ScalarFunction& f = functions[i];
    if (sqlite3_create_function_v2(db, f.name, f.args, f.deterministic ? det : SQLITE_UTF8, context, f.f, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      return false;
  }
  return true;
}

// Registers scalars, the sum, the functions of the other groups and the collations, and returns
// false at the first failure without undoing what was already added.
bool registerFunctions(sqlite3* db, FunctionContext* context) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  using Fn = ScalarFunction;
  // Each entry holds name, argument count, function and whether it is deterministic. SQLite tells
  // functions apart by name and argument count, so hcy_timestamp stands twice. hcy_now reads the
  // clock and must not be marked deterministic.
  const Fn fns[] = {{"hcy_store", 6, fnStore, true},      {"hcy_now", 1, fnNow, false},
                    {"hcy_year", 1, fnPart<0>, true},     {"hcy_month", 1, fnPart<1>, true},
                    {"hcy_day", 1, fnPart<2>, true},      {"hcy_hour", 1, fnPart<3>, true},
                    {"hcy_minute", 1, fnPart<4>, true},   {"hcy_second", 1, fnPart<5>, true},
                    {"hcy_days", 1, fnPart<6>, true},     {"hcy_dayofweek", 1, fnPart<7>, true},
                    {"hcy_dayofyear", 1, fnPart<8>, true}, {"hcy_quarter", 1, fnPart<9>, true},
                    {"hcy_week", 1, fnPart<10>, true},    {"hcy_date", 1, fnDate, true},
                    {"hcy_time", 1, fnTime, true},        {"hcy_timestamp", 1, fnTimestamp, true},
                    {"hcy_timestamp", 2, fnTimestamp, true}, {"hcy_add", 3, fnAdd, true},
                    {"hcy_digits", 2, fnDigits, true},    {"hcy_char", 1, fnChar, true}, {"hcy_decfloat_char", 2, fnDecfloatChar, true},
                    {"hcy_mod", 2, fnMod, true},          {"hcy_div", 3, fnDiv, true}, {"hcy_decop", 3, fnDecOp, true},          {"hcy_ceil", 1, fnRound<true>, true},
                    {"hcy_floor", 1, fnRound<false>, true}};
  if (!registerScalars(db, context, fns, sizeof fns / sizeof fns[0])) return false;
  // The value and inverse steps are what let hcy_sum run over a moving window; as a plain
  // aggregate SQLite uses only step and final.
  if (sqlite3_create_window_function(db, "hcy_sum", 1, det, context, sumStep, sumFinal, sumValue, sumInverse, nullptr) !=
      SQLITE_OK)
    return false;
  if (!registerScalarFunctions(db, context) || !registerDurationFunctions(db, context) ||
      !registerTextNumberFunctions(db, context) || !registerNumberFormat(db, context))
    return false;
  // SQL text refers to the collations by these names.
  return sqlite3_create_collation(db, "HCYCHAR", SQLITE_UTF8, nullptr, collateChar) == SQLITE_OK &&
         sqlite3_create_collation(db, "HCYDEC", SQLITE_UTF8, nullptr, collateDecimal) == SQLITE_OK &&
         sqlite3_create_collation(db, "HCYDT", SQLITE_UTF8, nullptr, collateDateTime) == SQLITE_OK;
}

}  // namespace hcy::host
