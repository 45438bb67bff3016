// Scalar functions of the host's SQL that users type in request clauses: LEFT and RIGHT, exact
// TRUNCATE and ROUND, MICROSECOND, CHAR of a date or time in a named format, VARCHAR_FORMAT and
// TIMESTAMP_FORMAT. Each answers as the host does, errors included.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "services/host/functions.hpp"

namespace hcy::host {

namespace {

// Shared refusal of an argument with SQL0171. It sets the error as the function's result, so
// callers return right after it; the argument number counts from 1 in the SQL function's own
// order.
void argumentError(sqlite3_context* c, const char* function, int argument) {
  resultError(c, hostError(kDcSqlError, "42815", "SQL0171",
                           "Argument " + std::to_string(argument) + " of function " + function + " not valid."));
}

// Characters of UTF-8 text: the byte offset of each and the end.
std::vector<size_t> characterStarts(std::string_view s) {
  // A byte whose top two bits are 10 continues a character and gets no entry. The end offset makes
  // the list one longer than the number of characters, so an empty string gives {0} and entry n is
  // where the first n characters stop.
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) at.push_back(i);
  at.push_back(s.size());
  return at;
}

// hcy_left(s, n, width, limit) and hcy_right(s, n, width, limit): the first or last n characters. A
// CHAR value (width > 0) counts with the blanks that fill it to its width; a shorter value is filled
// with blanks to n. An n beyond the length attribute `limit` (0: none known) is the host's error.
template <bool Right>
void fnSide(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  const RawValue r = rawOf(argv[0]);
  // An integer is written out as decimal text first, so LEFT(12345, 2) gives 12. The other types
  // use SQLite's own text form.
  std::string s = r.type == SQLITE_INTEGER ? std::to_string(r.i) : std::string(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  const int64_t n = sqlite3_value_int64(argv[1]);
  const int64_t width = sqlite3_value_int64(argv[2]), limit = sqlite3_value_int64(argv[3]);
  // The limit is checked against n as given, before any blanks are added; a limit of 0 switches
  // this check off, but a negative n is refused either way.
  if (n < 0 || (limit > 0 && n > limit))
    return resultError(c, hostError(kDcValueError, "22011", "SQL0138", std::string("Argument 2 of ") + (Right ? "RIGHT" : "LEFT") + " not valid."));
  std::vector<size_t> at = characterStarts(s);
  const int64_t chars = static_cast<int64_t>(at.size()) - 1;
  // Blanks needed to reach the larger of the declared width and n. The value then has at least n
  // characters, which keeps both offset lookups below inside the list.
  const int64_t fill = std::max(width, n) - chars;
  if (fill > 0) {
    // Only RIGHT of a value that already fills its width gets the blanks in front: 'AB' with width
    // 0 and n 4 becomes '  AB'. A CHAR value of width 5 is filled at its end, so RIGHT('AB', 3)
    // cuts 'AB   ' to three blanks.
    if (Right && width <= chars) s.insert(0, static_cast<size_t>(fill), ' ');
    else s.append(static_cast<size_t>(fill), ' ');
    // The insertion moved or added offsets, so the list must be built again before it is used.
    at = characterStarts(s);
  }
  const int64_t length = static_cast<int64_t>(at.size()) - 1;
  // Offsets rather than character counts go to substr, so a multibyte character is not split.
  const size_t from = Right ? at[static_cast<size_t>(length - n)] : 0;
  const size_t to = Right ? s.size() : at[static_cast<size_t>(n)];
  resultText(c, s.substr(from, to - from));
}

// hcy_truncate(x, n) and hcy_round(x, n): exact on integers and decimals, n digits after the point
// (negative n: before it); through doubles only for floating-point values.
template <bool Round>
void fnPlaces(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int64_t n = sqlite3_value_int64(argv[1]);
  // Bounds n before it is narrowed to int and before it sets how many zeros the digit string is
  // padded with.
  if (n < -63 || n > 63) return argumentError(c, Round ? "ROUND" : "TRUNCATE", 2);
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
    // A negative n gives a scale below 1, for example 0.01 for -2, so the same multiply and divide
    // work on both sides of the point.
    const double scale = std::pow(10.0, static_cast<double>(n));
    const double v = sqlite3_value_double(argv[0]) * scale;
    return sqlite3_result_double(c, (Round ? std::round(v) : std::trunc(v)) / scale);
  }
  Decimal d;
  if (!readDecimal(argv[0], &d))
    return resultError(c, hostError(kDcValueError, "22018", "SQL0420", "Character in CAST argument not valid."));
  // A place beyond the value's own scale leaves nothing to drop: 1.25 with n 4 keeps 2, drop is 0
  // and the digits pass through unchanged. A negative n stays negative and makes drop larger than
  // the scale.
  const int keep = static_cast<int>(std::min<int64_t>(n, d.scale));
  // Digits past the place become zeros; the scale of the value stays.
  std::string digits = d.digits;
  const int drop = d.scale - keep;  // digits from the right that go
  if (drop > 0) {
    // Pads on the left so that at least one digit stands before the cut. ROUND(7, -1) has drop 1,
    // so '7' becomes '07' and the carry has a place to go, giving 10.
    std::string padded = std::string(static_cast<size_t>(std::max(0, drop + 1 - static_cast<int>(digits.size()))), '0') + digits;
    const size_t cut = padded.size() - static_cast<size_t>(drop);
    // The first dropped digit alone decides, read before it is zeroed. The sign is held apart, so
    // halves round away from zero. For 123.456 and n 1 the digits are 123456 and the cut is 4; the
    // 5 there rounds up and the result is 123.500.
    const bool up = Round && padded[cut] >= '5';
    for (size_t k = cut; k < padded.size(); ++k) padded[k] = '0';
    if (up) {
      size_t k = cut;
      // Carries to the left: a 9 turns to 0 and passes the carry on, and the first other digit
      // takes it and ends the loop.
      while (k > 0) {
        --k;
        if (padded[k] == '9') {
          padded[k] = '0';
          continue;
        }
        ++padded[k];
        break;
      }
      // A leading 0 here means the carry ran through nothing but nines, since a digit that took
      // the carry is at least 1. ROUND(99, -1) goes from 90 to 00 and then to 100.
      if (k == 0 && padded[0] == '0') padded.insert(0, "1");
    }
    digits = padded;
  }
  Decimal r;
  r.negative = d.negative;
  r.digits = digits;
  r.scale = d.scale;
  const size_t lead = r.digits.find_first_not_of('0');
  // Drops leading zeros, such as those from the padding, but stops where one digit is still left
  // before the point. Digits that are all zero shrink to a single 0.
  r.digits = lead == std::string::npos ? "0" : r.digits.substr(std::min(lead, r.digits.size() - static_cast<size_t>(r.scale) - 1));
  // Avoids a negative zero, as when -0.4 is rounded to 0 places.
  if (r.isZero()) r.negative = false;
  // An integer argument gives an integer back. If rounding up takes it past 64 bits, the result
  // falls through to decimal text instead of wrapping.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && r.scale == 0) {
    int64_t i;
    if (decimalToInt64(r, &i)) return sqlite3_result_int64(c, i);
  }
  resultText(c, decimalText(r));
}

// hcy_microsecond(x).
void fnMicrosecond(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  // A value without a time part is an error here, not 0 microseconds.
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !t) return dateError(c);
  sqlite3_result_int64(c, v.micro);
}

// hcy_dayname(x), hcy_monthname(x) and hcy_last_day(x): the English names, and the last day of the
// month of a date or timestamp (a timestamp keeps its time).
template <int Which>
void fnCalendar(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  DateTimeValue v;
  bool d, t;
  // Unlike MICROSECOND, these need the date part, so a time alone is refused.
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t) || !d) return dateError(c);
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  if (Which == 0) {
    // Zeller's rule on the proleptic Gregorian calendar: 0 is Saturday.
    const int m = v.month < 3 ? v.month + 12 : v.month, y = v.month < 3 ? v.year - 1 : v.year;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 2024-03-01 the sum is 1 + 10 + 2024 + 506 - 20 + 5 =
    // 2526, and 2526 % 7 is 6.
    const int h = (v.day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;
    // Moves the rule's Saturday-based number to the table's Sunday-based one: 6 becomes 12 % 7 =
    // 5, Friday.
    return resultText(c, kDays[(h + 6) % 7]);
  }
  if (Which == 1) return resultText(c, kMonths[v.month - 1]);
  static const int kLast[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (v.year % 4 == 0 && v.year % 100 != 0) || v.year % 400 == 0;
  // Only the day changes, so 2024-02-10 becomes 2024-02-29 and a timestamp can still be written
  // with its time.
  v.day = kLast[v.month - 1] + (v.month == 2 && leap ? 1 : 0);
  resultText(c, t ? storedTimestamp(v) : storedDate(v));
}

// hcy_datetext(x, type, format): CHAR(date or time, ISO | USA | EUR | JIS); format 0 the connection's.
void fnDateText(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int type = sqlite3_value_int(argv[1]);
  // A copy, so the format named in this call does not change the connection's attributes.
  DcAttributes a = ctxOf(c)->attributes;
  if (const int format = sqlite3_value_int(argv[2])) {
    a.dateFormat = static_cast<uint32_t>(format);
    // The standard time form of each: USA 1, ISO 2, EUR 3, JIS 4.
    a.timeFormat = format == 4 ? 1 : format == 5 ? 2 : format == 6 ? 3 : 4;
  }
  DateTimeValue v;
  bool d, t;
  // The named format also applies to reading the argument, because the changed copy is passed
  // here.
  if (!readDateTime(argv[0], a, &v, &d, &t)) return dateError(c);
  // The declared type picks the output and the value must have the matching part. A value that
  // fits neither type but has both date and time comes out in the stored timestamp form; the rest
  // is a date error.
  if (type == kSqlDate && d) {
    if (!dateFitsFormat(v, a)) return resultError(c, hostError(kDcValueError, "22008", "SQL0183", "Result of date or timestamp not within the format's years."));
    return resultText(c, formatDate(v, a));
  }
  if (type == kSqlTime && t) return resultText(c, formatTime(v, a));
  if (d && t) return resultText(c, storedTimestamp(v));
  dateError(c);
}

}  // namespace

// Splits a format pattern into pieces for both VARCHAR_FORMAT and TIMESTAMP_FORMAT, so the two
// accept the same elements. On false, pieces found before the bad spot may already be in the
// output, and callers must not use them.
bool parsePattern(std::string_view f, std::vector<Piece>* out) {
  // The first match wins, so a longer name has to stand before one that is its prefix: YYYY before
  // YY, DDD before DD, HH24 and HH12 before HH. With YY first, YYYY would turn into two two-digit
  // years.
  static const struct {
    const char* name;
    Element element;
  } kNames[] = {{"YYYY", Element::Year4}, {"HH24", Element::Hour24}, {"HH12", Element::Hour12}, {"NNNNNN", Element::Micro},
                {"DDD", Element::DayOfYear}, {"YY", Element::Year2}, {"MM", Element::Month}, {"DD", Element::Day},
                {"HH", Element::Hour12}, {"MI", Element::Minute}, {"SS", Element::Second}, {"AM", Element::Meridian},
                {"PM", Element::Meridian}};
  size_t i = 0;
  while (i < f.size()) {
    const std::string_view rest = f.substr(i);
    // Compares without regard to case by raising ASCII letters of the pattern only; the names
    // passed in must be upper case.
    auto upperIs = [&](const char* name) {
      const size_t n = std::char_traits<char>::length(name);
      if (rest.size() < n) return false;
      for (size_t k = 0; k < n; ++k)
        if ((rest[k] >= 'a' && rest[k] <= 'z' ? rest[k] - 32 : rest[k]) != name[k]) return false;
      return true;
    };
    // FF takes up to two digits as its count and stands for six without them. FF3 gives 3, while
    // FF0 and FF13 are refused by the range check.
    if (upperIs("FF")) {
      size_t k = 2;
      int digits = 0;
      while (k < rest.size() && k < 4 && rest[k] >= '0' && rest[k] <= '9') digits = digits * 10 + (rest[k++] - '0');
      if (k == 2) digits = 6;
      if (digits < 1 || digits > 12) return false;
      out->push_back({Element::Fraction, digits, ""});
      i += k;
      continue;
    }
    bool matched = false;
    for (const auto& n : kNames) {
      if (upperIs(n.name)) {
        out->push_back({n.element, 0, ""});
        i += std::char_traits<char>::length(n.name);
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const char ch = f[i];
    // Only these separators may stand between elements; any other character rejects the whole
    // pattern.
    if (std::string_view(" -/.,:;").find(ch) == std::string_view::npos) return false;
    out->push_back({Element::Literal, 0, std::string(1, ch)});
    ++i;
  }
  // An empty pattern counts as invalid, so callers have at least one piece on success.
  return !out->empty();
}

namespace {

// Pads with zeros on the left to the width; a longer number is kept whole, not cut.
std::string number(int64_t v, int width) {
  std::string s = std::to_string(v);
  return std::string(width > static_cast<int>(s.size()) ? static_cast<size_t>(width) - s.size() : 0, '0') + s;
}

int dayOfYear(const DateTimeValue& v) {
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (v.year % 4 == 0 && v.year % 100 != 0) || v.year % 400 == 0;
  // Days before the month plus the day, with one more after February of a leap year: 2024-03-01 is
  // 59 + 1 + 1 = 61.
  return kBefore[v.month - 1] + v.day + (leap && v.month > 2 ? 1 : 0);
}

// hcy_varchar_format(timestamp, pattern).
void fnVarcharFormat(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::vector<Piece> pieces;
  const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  // A null pattern is an argument error, while a null timestamp gives null.
  if (!pattern || !parsePattern(pattern, &pieces)) return argumentError(c, "VARCHAR_FORMAT", 2);
  DateTimeValue v;
  bool d, t;
  if (!readDateTime(argv[0], ctxOf(c)->attributes, &v, &d, &t)) return argumentError(c, "VARCHAR_FORMAT", 1);
  std::string out;
  for (const Piece& p : pieces) {
    switch (p.element) {
      case Element::Year4: out += number(v.year, 4); break;
      case Element::Year2: out += number(v.year % 100, 2); break;
      case Element::Month: out += number(v.month, 2); break;
      case Element::Day: out += number(v.day, 2); break;
      case Element::DayOfYear: out += number(dayOfYear(v), 3); break;
      case Element::Hour24: out += number(v.hour, 2); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 01.
      case Element::Hour12: out += number(v.hour % 12 == 0 ? 12 : v.hour % 12, 2); break;
      case Element::Minute: out += number(v.minute, 2); break;
      case Element::Second: out += number(v.second, 2); break;
      case Element::Micro: out += number(v.micro, 6); break;
      case Element::Fraction: {
        // Six digits of microseconds and six zeros cover the 12 digits the pattern may ask for.
        // With 123456 microseconds, FF3 cuts to 123 without rounding and FF9 gives 123456000.
        const std::string f = number(v.micro, 6) + std::string(6, '0');
        out += f.substr(0, static_cast<size_t>(p.digits));
        break;
      }
      case Element::Meridian: out += v.hour < 12 ? "AM" : "PM"; break;
      case Element::Literal: out += p.text; break;
    }
  }
  resultText(c, out);
}

// hcy_timestamp_format(text, pattern): the timestamp the text shows in the pattern.
void fnTimestampFormat(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::vector<Piece> pieces;
  const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!pattern || !parsePattern(pattern, &pieces)) return argumentError(c, "TIMESTAMP_FORMAT", 2);
  const std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  auto bad = [&] {
    resultError(c, hostError(kDcValueError, "22007", "SQL0180", "Syntax of date, time or timestamp value not valid."));
  };
  DateTimeValue v;
  v.year = 1, v.month = 1, v.day = 1;  // the elements the pattern lacks
  int doy = 0;
  bool pm = false, meridian = false;
  size_t i = 0;
  // Takes up to width digits and needs at least one, so '2024-3-5' fits YYYY-MM-DD. Without
  // separators it is greedy: '305' under MMDD reads month 30 and day 5.
  auto read = [&](int width, int* outValue) {
    int value = 0, k = 0;
    for (; k < width && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++k, ++i) value = value * 10 + (text[i] - '0');
    *outValue = value;
    return k > 0;
  };
  for (const Piece& p : pieces) {
    int n = 0;
    bool ok = true;
    switch (p.element) {
      case Element::Year4: ok = read(4, &v.year); break;
      // Two-digit years from 40 on belong to the 1900s and those below to the 2000s: 40 is 1940,
      // 39 is 2039.
      case Element::Year2: ok = read(2, &n), v.year = n >= 40 ? 1900 + n : 2000 + n; break;
      case Element::Month: ok = read(2, &v.month); break;
      case Element::Day: ok = read(2, &v.day); break;
      case Element::DayOfYear: ok = read(3, &doy); break;
      case Element::Hour24: ok = read(2, &v.hour); break;
      case Element::Hour12: ok = read(2, &v.hour) && v.hour >= 1 && v.hour <= 12; break;
      case Element::Minute: ok = read(2, &v.minute); break;
      case Element::Second: ok = read(2, &v.second); break;
      case Element::Micro: ok = read(6, &v.micro); break;
      case Element::Fraction: {
        const size_t start = i;
        ok = read(p.digits, &n);
        // Scales a short fraction to microseconds by the digits actually read: '25' is 250000, not
        // 25.
        for (size_t k = i - start; k < 6; ++k) n *= 10;
        for (size_t k = i - start; k > 6; --k) n /= 10;
        v.micro = n;
        break;
      }
      case Element::Meridian:
        meridian = true;
        // Either marker in the pattern accepts AM or PM in the text, but only in upper case. The
        // index never passes the end of the text here, which compare needs to avoid throwing.
        if (text.compare(i, 2, "AM") == 0 || text.compare(i, 2, "PM") == 0) pm = text[i] == 'P', i += 2;
        else ok = false;
        break;
      // The index moves on even at a mismatch, which does no harm because the failed check below
      // leaves the function at once.
      case Element::Literal: ok = i < text.size() && text[i] == p.text[0], ++i; break;
    }
    if (!ok) return bad();
  }
  while (i < text.size() && text[i] == ' ') ++i;
  // Trailing blanks are allowed, any other leftover text is not.
  if (i != text.size()) return bad();
  // Applied after all pieces are read, because the marker may stand before the hour. 12 AM becomes
  // 0, 12 PM stays 12 and 5 PM becomes 17.
  if (meridian) v.hour = v.hour % 12 + (pm ? 12 : 0);
  // A day of the year replaces month and day, and waits until here because the year may come later
  // in the pattern. Day 61 of 2024 loses 31 and then 29, which leaves March 1; in 2023 it is March
  // 2.
  if (doy) {
    v.month = 1, v.day = doy;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (v.year % 4 == 0 && v.year % 100 != 0) || v.year % 400 == 0;
    while (v.month <= 12 && v.day > kDays[v.month - 1] + (v.month == 2 && leap ? 1 : 0))
      v.day -= kDays[v.month - 1] + (v.month == 2 && leap ? 1 : 0), ++v.month;
    // Day 366 of a common year runs past December and ends here.
    if (v.month > 12) return bad();
  }
  const std::string stored = storedTimestamp(v);
  DateTimeValue check;
  // The range check of the fields: the value is written in its stored form and read back. What the
  // parser refuses is reported as SQL0181, apart from SQL0180 for text that does not follow the
  // pattern.
  if (!parseStoredTimestamp(stored, &check)) {
    return resultError(c, hostError(kDcValueError, "22007", "SQL0181", "Value in date, time or timestamp string not valid."));
  }
  resultText(c, stored);
}

// hcy_hex(x, form, a, b): the hexadecimal of the value's bytes on the host. Form 0: text in CCSID a;
// 1: graphic (UTF-16BE); 2: a binary integer of a bytes; 3: packed decimal of precision a, scale b;
// anything else: the bytes as they are.
void fnHex(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  const int form = sqlite3_value_int(argv[1]), a = sqlite3_value_int(argv[2]), b = sqlite3_value_int(argv[3]);
  const RawValue r = rawOf(argv[0]);
  std::string bytes;
  const std::string text = r.type == SQLITE_INTEGER ? std::to_string(r.i) : std::string(r.s);
  if (form == 0 || form == 1) {
    // Text that cannot be converted to the code page is shown by its unconverted bytes instead of
    // failing.
    if (!utf8ToPage(form == 1 ? 1201u : codePageOfCcsid(static_cast<uint32_t>(a)), text, &bytes)) bytes = text;
  } else if (form == 2 && a >= 1 && a <= 8) {
    uint8_t buf[8];
    // The cast keeps the two's complement bits of a negative number. A value of 1 in 2 bytes shows
    // as 0001.
    putBigEndian(static_cast<uint64_t>(sqlite3_value_int64(argv[0])), a, buf);
    bytes.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(a));
  } else if (form == 3 && a >= 1 && a <= 63) {
    Decimal d, f;
    // Only a value out of range for the precision and scale is refused; other outcomes of the fit
    // go on to be encoded.
    if (!readDecimal(argv[0], &d) || fitDecimal(d, a, b, &f) == kDcConversionRange) return argumentError(c, "HEX", 1);
    // Packed decimal holds two digits a byte with the sign in the last half byte, so precision a
    // takes a / 2 + 1 bytes: 3 for 5 digits, and 32 for the largest precision let in, 63.
    uint8_t buf[32];
    encodePacked(f, a, buf);
    bytes.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(a / 2 + 1));
  } else {
    bytes = text;
  }
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned so that a byte from 0x80 up does not give a negative index. The
  // high half comes first.
  for (unsigned char ch : bytes) out += kHex[ch >> 4], out += kHex[ch & 15];
  resultText(c, out);
}

}  // namespace

// Binds the SQL names to the functions above; the template arguments choose the side, the rounding
// or the calendar result. The number beside each name must match the argv entries its function
// reads. The context is what ctxOf gives back for the connection's attributes.
bool registerScalarFunctions(sqlite3* db, FunctionContext* context) {
  const ScalarFunction fns[] = {{"hcy_left", 4, fnSide<false>, true},          {"hcy_right", 4, fnSide<true>, true},
                                {"hcy_truncate", 2, fnPlaces<false>, true},    {"hcy_round", 2, fnPlaces<true>, true},
                                {"hcy_microsecond", 1, fnMicrosecond, true},   {"hcy_datetext", 3, fnDateText, true},
                                {"hcy_varchar_format", 2, fnVarcharFormat, true},
                                {"hcy_timestamp_format", 2, fnTimestampFormat, true}, {"hcy_hex", 4, fnHex, true},
                                {"hcy_dayname", 1, fnCalendar<0>, true},       {"hcy_monthname", 1, fnCalendar<1>, true},
                                {"hcy_last_day", 1, fnCalendar<2>, true}};
  return registerScalars(db, context, fns, sizeof fns / sizeof fns[0]);
}

}  // namespace hcy::host
