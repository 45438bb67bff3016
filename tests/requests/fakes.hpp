#pragma once
// Stand-ins for the user locale in the request tests.
#include <string>

#include "platform/locale.hpp"
#include "platform/service.hpp"

namespace reqtest {

// A user locale with settable facts; a zero character is an item that cannot be read.
class FakeLocale : public hcy::Locale {
 public:
  char16_t decimal = u'.';
  char16_t thousand = u',';
  char16_t dateSep = u'/';
  char16_t timeSep = u':';
  std::u16string shortDate = u"MM/dd/yyyy";
  std::u16string time = u"HH:mm:ss";

  char16_t decimalSeparator() override { return decimal; }
  char16_t thousandSeparator() override { return thousand; }
  char16_t dateSeparator() override { return dateSep; }
  char16_t timeSeparator() override { return timeSep; }
  std::u16string shortDateFormat() override { return shortDate; }
  std::u16string timeFormat() override { return time; }
};

// Installs a FakeLocale for the lifetime of the object.
class ScopedLocale {
 public:
  ScopedLocale() : scope_(locale) {}
  FakeLocale locale;

 private:
  hcy::ScopedService<hcy::Locale> scope_;
};

}  // namespace reqtest
