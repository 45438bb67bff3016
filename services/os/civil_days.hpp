/*
 * Converts between a calendar date and a signed day count in 400-year eras of 146097 days, with
 * years that begin in March so that the leap day comes last.
 */
#pragma once
// Days since 1970-01-01 and dates of the proleptic Gregorian calendar, both ways.
#include <cstdint>

namespace hcy {

struct CivilDate {
  int year, month, day;
};

constexpr int64_t daysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  // Rounds down for negative years too: -1 - 399 = -400 gives era -1.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  // March is month 0, so 1 March gives 0, and 1 January, as month 10, gives 1532 / 5 = 306.
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr CivilDate civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2)), month, static_cast<int>(doy - (153 * mp + 2) / 5 + 1)};
}

static_assert(daysFromCivil(1970, 1, 1) == 0 && civilFromDays(-1).year == 1969 && civilFromDays(59).month == 3);

}  // namespace hcy
