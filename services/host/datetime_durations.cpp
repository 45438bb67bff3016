// Date and time durations as the host computes them: a date minus a date is a date duration
// (yyyymmdd), a time minus a time a time duration (hhmmss), a timestamp minus a timestamp a timestamp
// duration (yyyymmddhhmmss.zzzzzz), each a signed decimal; TIMESTAMPDIFF estimates an interval from
// the text of a timestamp duration; DAYOFWEEK_ISO, WEEK_ISO and NEXT_DAY.
#include <cstdlib>
#include <string>

#include "services/host/functions.hpp"
#include "services/os/civil_days.hpp"

namespace hcy::host {

namespace {

int lastDay(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int64_t microsOfDay(const DateTimeValue& v) {
  return ((v.hour * 60LL + v.minute) * 60 + v.second) * 1000000 + v.micro;
}

bool later(const DateTimeValue& a, const DateTimeValue& b) {
  const int64_t da = daysFromCivil(a.year, a.month, a.day), db = daysFromCivil(b.year, b.month, b.day);
  return da != db ? da > db : microsOfDay(a) > microsOfDay(b);
}

// a - b for a not before b, element by element with the host's borrows: a day borrowed is the last
// day of b's month, and b's month moves on by one.
void subtract(const DateTimeValue& a, DateTimeValue b, bool dates, bool times, DateTimeValue* r) {
  *r = DateTimeValue{};
  if (times) {
    int64_t micros = microsOfDay(a) - microsOfDay(b);
    if (micros < 0) micros += 86400000000LL, b.day += 1;  // one day borrowed
    r->micro = static_cast<int>(micros % 1000000);
    const int64_t seconds = micros / 1000000;
    r->hour = static_cast<int>(seconds / 3600), r->minute = static_cast<int>(seconds / 60 % 60), r->second = static_cast<int>(seconds % 60);
  }
  if (!dates) return;
  int day = a.day, month = a.month, year = a.year;
  if (b.day > day) {
    day += lastDay(b.year, b.month);
    if (++b.month > 12) b.month = 1, ++b.year;
  }
  r->day = day - b.day;
  if (b.month > month) month += 12, --year;
  r->month = month - b.month;
  r->year = year - b.year;
}

// hcy_duration(a, b, kind): a - b; kind 0 dates, 1 times, 2 timestamps.
void fnDuration(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int kind = sqlite3_value_int(argv[2]);
  const DcAttributes& attributes = ctxOf(c)->attributes;
  DateTimeValue a, b;
  bool da, ta, db, tb;
  if (!readDateTime(argv[0], attributes, &a, &da, &ta) || !readDateTime(argv[1], attributes, &b, &db, &tb)) return dateError(c);
  const bool dates = kind != 1, times = kind != 0;
  if ((dates && !(da && db)) || (kind == 1 && !(ta && tb))) return dateError(c);
  if (kind == 0) a.hour = a.minute = a.second = a.micro = b.hour = b.minute = b.second = b.micro = 0;
  if (kind == 1) a.year = b.year = 2000, a.month = b.month = 1, a.day = b.day = 1;
  const bool negative = later(b, a);
  DateTimeValue r;
  subtract(negative ? b : a, negative ? a : b, dates, times, &r);
  char buf[48];
  if (kind == 0) std::snprintf(buf, sizeof buf, "%d", r.year * 10000 + r.month * 100 + r.day);
  else if (kind == 1) std::snprintf(buf, sizeof buf, "%d", r.hour * 10000 + r.minute * 100 + r.second);
  else
    std::snprintf(buf, sizeof buf, "%lld.%06d",
                  static_cast<long long>(((((r.year * 100LL + r.month) * 100 + r.day) * 100 + r.hour) * 100 + r.minute) * 100 + r.second),
                  r.micro);
  std::string s = buf;
  if (negative && s.find_first_not_of("0.") != std::string::npos) s.insert(0, "-");
  if (kind == 2) return resultText(c, s);
  sqlite3_result_int64(c, std::strtoll(s.c_str(), nullptr, 10));
}

// hcy_timestampdiff(code, duration): the interval of the code (1 microseconds, 2 seconds, 4 minutes,
// 8 hours, 16 days, 32 weeks, 64 months, 128 quarters, 256 years) in a timestamp duration given as
// text, estimated as the host does: a year of 365 days and 12 months, a month of 30 days; the result
// is cut toward zero.
void fnTimestampDiff(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int64_t code = sqlite3_value_int64(argv[0]);
  static const int64_t kCodes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  bool known = false;
  for (int64_t k : kCodes) known = known || k == code;
  auto invalid = [&](int argument) {
    resultError(c, hostError(kDcSqlError, "42815", "SQL0171",
                             "Argument " + std::to_string(argument) + " of function TIMESTAMPDIFF not valid."));
  };
  if (!known) return invalid(1);
  Decimal d;
  if (!readDecimal(argv[1], &d) || d.scale > 6) return invalid(2);
  // The digits as yyyymmddhhmmss and the microseconds.
  std::string digits = d.digits + std::string(static_cast<size_t>(6 - d.scale), '0');
  digits.insert(0, std::string(digits.size() < 20 ? 20 - digits.size() : 0, '0'));
  if (digits.size() > 20) return invalid(2);
  auto field = [&](size_t from, size_t n) { return std::strtoll(digits.substr(from, n).c_str(), nullptr, 10); };
  const int64_t years = field(0, 4), months = field(4, 2), days = field(6, 2), hours = field(8, 2), minutes = field(10, 2),
                seconds = field(12, 2), micros = field(14, 6);
  // Everything below a month, in microseconds.
  const __int128 dayMicros = 86400000000LL;
  const __int128 belowMonth = days * dayMicros + ((hours * 60 + minutes) * 60 + seconds) * 1000000LL + micros;
  __int128 r;
  if (code >= 64) {
    const __int128 monthsAll = years * 12 + months + belowMonth / (30 * dayMicros);
    r = code == 64 ? monthsAll : code == 128 ? monthsAll / 3 : monthsAll / 12;
  } else {
    const __int128 all = (years * 365 + months * 30) * dayMicros + belowMonth;
    const int64_t unit = code == 1 ? 1 : code == 2 ? 1000000LL : code == 4 ? 60000000LL : code == 8 ? 3600000000LL
                         : code == 16 ? 86400000000LL : 604800000000LL;
    r = all / unit;
  }
  if (d.negative) r = -r;
  if (r > INT32_MAX || r < INT32_MIN)
    return resultError(c, hostError(kDcValueError, "22003", "SQL0802", "Data conversion or data mapping error: result out of range."));
  sqlite3_result_int64(c, static_cast<int64_t>(r));
}

int64_t dayNumber(const DateTimeValue& v) { return daysFromCivil(v.year, v.month, v.day); }

// Monday 1 ... Sunday 7.
int isoWeekday(int64_t days) { return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1; }

// The ISO week: weeks start on Monday, and week 1 holds the year's first Thursday.
int isoWeek(const DateTimeValue& v) {
  const int64_t days = dayNumber(v);
  const int64_t thursday = days - isoWeekday(days) + 4;
  const CivilDate t = civilFromDays(thursday);
  return static_cast<int>((thursday - daysFromCivil(t.year, 1, 1)) / 7 + 1);
}

// hcy_iso(x, which): DAYOFWEEK_ISO (0) or WEEK_ISO (1).
void fnIso(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !d) return dateError(c);
  sqlite3_result_int64(c, sqlite3_value_int(argv[1]) == 0 ? isoWeekday(dayNumber(v)) : isoWeek(v));
}

// hcy_next_day(x, name): the timestamp of the first day after x that is the named weekday ('MON' or
// 'MONDAY', any case); a date's time is midnight, a timestamp keeps its own.
void fnNextDay(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !d) return dateError(c);
  std::string name;
  for (const unsigned char* p = sqlite3_value_text(argv[1]); p && *p; ++p)
    if (*p != ' ') name += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
  static const char* const kNames[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};
  int wanted = 0;
  for (int k = 0; k < 7; ++k)
    if (name.size() >= 3 && std::string(kNames[k]).rfind(name, 0) == 0 && (name.size() == 3 || name == kNames[k])) wanted = k + 1;
  if (!wanted)
    return resultError(c, hostError(kDcSqlError, "42815", "SQL0171", "Argument 2 of function NEXT_DAY not valid."));
  const int64_t days = dayNumber(v);
  const int64_t ahead = (wanted - isoWeekday(days) + 7) % 7;
  const CivilDate n = civilFromDays(days + (ahead == 0 ? 7 : ahead));
  v.year = n.year, v.month = n.month, v.day = n.day;
  if (!t) v.hour = v.minute = v.second = v.micro = 0;
  if (!validDate(v)) return dateError(c);
  resultText(c, storedTimestamp(v));
}

}  // namespace

bool registerDurationFunctions(sqlite3* db, FunctionContext* context) {
  const ScalarFunction fns[] = {{"hcy_duration", 3, fnDuration, true},
                                {"hcy_timestampdiff", 2, fnTimestampDiff, true},
                                {"hcy_iso", 2, fnIso, true},
                                {"hcy_next_day", 2, fnNextDay, true}};
  return registerScalars(db, context, fns, sizeof fns / sizeof fns[0]);
}

}  // namespace hcy::host
