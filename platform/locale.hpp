#pragma once
// The user-locale facts the library reads (GetLocaleInfo): settings with defaults, never the process
// locale. HCY_LOCALE_DECIMAL ("."), HCY_LOCALE_DATE_FORMAT ("MM/dd/yyyy"), HCY_LOCALE_TIME_FORMAT ("HH:mm:ss"),
// HCY_LOCALE_DATE_SEP ("/"), HCY_LOCALE_TIME_SEP (":"), HCY_LOCALE_THOUSAND (",").
#include <cstdint>
#include <string>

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

}  // namespace hcy
