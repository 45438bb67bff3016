/*
 * Checks the environment-driven locale settings, the formatting of date and time pictures, and the
 * clock. The tests set or remove variables through ScopedEnv and then ask the locale object, so
 * each expectation depends on which scope is open at that moment. Formatting is checked against
 * fixed LocalTime values, and the clock against the C library's own reading.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "os_test_util.hpp"
#include "services/os/clock.hpp"
#include "services/os/locale.hpp"

namespace hcy {
namespace {

using test::ScopedEnv;

TEST(LocaleTest, SettingsAndTheirDefaults) {
  EnvLocale locale;
  {
    ScopedEnv a("HCY_LOCALE_DECIMAL", std::nullopt), b("HCY_LOCALE_THOUSAND", ""), c("HCY_LOCALE_DATE_SEP", std::nullopt),
        d("HCY_LOCALE_TIME_SEP", std::nullopt), e("HCY_LOCALE_DATE_FORMAT", std::nullopt),
        f("HCY_LOCALE_TIME_FORMAT", std::nullopt);
    EXPECT_EQ(locale.decimalSeparator(), u'.');
    EXPECT_EQ(locale.thousandSeparator(), u',');
    EXPECT_EQ(locale.dateSeparator(), u'/');
    EXPECT_EQ(locale.timeSeparator(), u':');
    EXPECT_EQ(locale.shortDateFormat(), u"MM/dd/yyyy");
    EXPECT_EQ(locale.timeFormat(), u"HH:mm:ss");
    EXPECT_EQ(locale.dateOrder(), 0u);
  }
  // The locale object made before the block must now give the new values, so settings have to be
  // read at each call and not kept from construction. Of ",." only the first character counts, and
  // the bytes C2 A0 are UTF-8 for U+00A0.
  ScopedEnv a("HCY_LOCALE_DECIMAL", ",."), b("HCY_LOCALE_THOUSAND", "\xC2\xA0"), c("HCY_LOCALE_DATE_SEP", "."),
      d("HCY_LOCALE_TIME_SEP", "."), e("HCY_LOCALE_DATE_FORMAT", "dd.MM.yyyy"), f("HCY_LOCALE_TIME_FORMAT", "H.mm");
  EXPECT_EQ(locale.decimalSeparator(), u',');
  EXPECT_EQ(locale.thousandSeparator(), u'\xA0');
  EXPECT_EQ(locale.dateSeparator(), u'.');
  EXPECT_EQ(locale.timeSeparator(), u'.');
  EXPECT_EQ(locale.shortDateFormat(), u"dd.MM.yyyy");
  EXPECT_EQ(locale.timeFormat(), u"H.mm");
  EXPECT_EQ(locale.dateOrder(), 1u);
  // Overrides the variable that e already holds. Objects are destroyed in reverse order, so g puts
  // back "dd.MM.yyyy" before e restores the value from outside the test.
  ScopedEnv g("HCY_LOCALE_DATE_FORMAT", "yyyy-MM-dd");
  EXPECT_EQ(locale.dateOrder(), 2u);
}

TEST(LocaleTest, DateAndTimePictures) {
  // The third field is the day of the week counted from Sunday as 0, so 2 is Tuesday; the day of
  // the month follows it.
  const LocalTime t{2024, 3, 2, 5, 14, 7, 9, 250};  // Tuesday 5 March 2024, 14:07:09
  const LocalTime midnight{1999, 12, 5, 31, 0, 0, 0, 0};
  const struct {
    LocalTime time;
    std::u16string picture, expected;
  } cases[] = {
      {t, u"dddd, MMMM d, yyyy", u"Tuesday, March 5, 2024"},
      {t, u"ddd dd MMM yy", u"Tue 05 Mar 24"},
      {t, u"M/d/y", u"3/5/24"},
      {t, u"HH:mm:ss", u"14:07:09"},
      {t, u"h:mm tt", u"2:07 PM"},
      {t, u"hh t", u"02 P"},
      {midnight, u"h:mm:ss tt", u"12:00:00 AM"},
      {t, u"'Day' d 'o''clock' ''", u"Day 5 o'clock '"},
      {t, u"yyyy-MM-dd, H", u"2024-03-05, 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLocalTime(c.time, c.picture), c.expected) << toUtf8(c.picture);
  EnvLocale locale;
  ScopedEnv unset("HCY_LOCALE_LONG_DATE_FORMAT", std::nullopt);
  EXPECT_EQ(formatLocalTime(t, locale.longDateFormat()), u"Tuesday, March 5, 2024");
}

TEST(ClockTest, LocalTimeAgreesWithTheSystem) {
  SystemClock clock;
  // Taken before the clock is asked, so within one minute the clock's seconds can be equal or
  // later but not earlier.
  const time_t before = ::time(nullptr);
  const LocalTime t = clock.localTime();
  tm expected{};
  ::localtime_r(&before, &expected);
  EXPECT_EQ(t.year, expected.tm_year + 1900);
  EXPECT_EQ(t.month, expected.tm_mon + 1);
  EXPECT_LE(t.dayOfWeek, 6);
  EXPECT_LT(t.milliseconds, 1000);
  // Within the same minute unless the minute turned during the call.
  if (t.minute == expected.tm_min) {
    EXPECT_GE(t.second, expected.tm_sec);
  }
  const uint64_t first = clock.tickCountMs();
  EXPECT_GE(clock.tickCountMs(), first);
}

}  // namespace
}  // namespace hcy
