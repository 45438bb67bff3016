#include "services/os/locale.hpp"

#include <stdlib.h>

#include "platform/utf.hpp"

namespace hcy {

namespace {

std::u16string setting(const char* name, std::u16string_view fallback) {
  const char* v = ::getenv(name);
  if (!v || !*v) return std::u16string(fallback);
  return fromUtf8(v);
}

char16_t firstChar(const char* name, char16_t fallback) { return setting(name, std::u16string(1, fallback))[0]; }

}  // namespace

char16_t EnvLocale::decimalSeparator() { return firstChar("HCY_LOCALE_DECIMAL", u'.'); }
char16_t EnvLocale::thousandSeparator() { return firstChar("HCY_LOCALE_THOUSAND", u','); }
char16_t EnvLocale::dateSeparator() { return firstChar("HCY_LOCALE_DATE_SEP", u'/'); }
char16_t EnvLocale::timeSeparator() { return firstChar("HCY_LOCALE_TIME_SEP", u':'); }
std::u16string EnvLocale::shortDateFormat() { return setting("HCY_LOCALE_DATE_FORMAT", u"MM/dd/yyyy"); }
std::u16string EnvLocale::timeFormat() { return setting("HCY_LOCALE_TIME_FORMAT", u"HH:mm:ss"); }

// Never destroyed: threads still running at exit may use it.
Locale& ServiceTraits<Locale>::defaultInstance() {
  static EnvLocale* const instance = new EnvLocale;
  return *instance;
}

}  // namespace hcy
