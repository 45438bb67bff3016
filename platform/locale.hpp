#pragma once
// The user-locale facts the library reads (GetLocaleInfo): settings with defaults, never the process
// locale. HCY_LOCALE_DECIMAL ("."), HCY_LOCALE_DATE_FORMAT ("MM/dd/yyyy"), HCY_LOCALE_TIME_FORMAT ("HH:mm:ss"),
// HCY_LOCALE_DATE_SEP ("/"), HCY_LOCALE_TIME_SEP (":"), HCY_LOCALE_THOUSAND (","),
// HCY_LOCALE_LONG_DATE_FORMAT ("dddd, MMMM d, yyyy").
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/service.hpp"

namespace hcy {

class Locale {
 public:
  virtual ~Locale() = default;
  virtual char16_t decimalSeparator() = 0;
  virtual char16_t thousandSeparator() = 0;
  virtual char16_t dateSeparator() = 0;
  virtual char16_t timeSeparator() = 0;
  virtual std::u16string shortDateFormat() = 0;
  virtual std::u16string timeFormat() = 0;
  // LOCALE_SLONGDATE.
  virtual std::u16string longDateFormat() { return u"dddd, MMMM d, yyyy"; }
  // LOCALE_IDATE: the order of the short date format, 0 month-day-year, 1 day-month-year, 2 year-month-day.
  virtual uint32_t dateOrder() {
    for (char16_t c : shortDateFormat()) {
      if (c == u'M') return 0;
      if (c == u'd') return 1;
      if (c == u'y') return 2;
    }
    return 0;
  }
};
HCY_DECLARE_SERVICE(Locale);
inline Locale& locale() { return service<Locale>(); }

// GetDateFormat / GetTimeFormat with a picture: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm,
// s ss, t tt (English names, AM/PM); text in single quotes ('' for a quote) and any other character
// stand as they are. For the long date: formatLocalTime(t, locale().longDateFormat()).
std::u16string formatLocalTime(const LocalTime& time, std::u16string_view picture);

}  // namespace hcy
