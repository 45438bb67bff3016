#pragma once
// The user-locale settings, read from the environment at each call; a setting that is missing or
// empty gives the default.
#include "platform/locale.hpp"

namespace hcy {

class EnvLocale : public Locale {
 public:
  char16_t decimalSeparator() override;
  char16_t thousandSeparator() override;
  char16_t dateSeparator() override;
  char16_t timeSeparator() override;
  std::u16string shortDateFormat() override;
  std::u16string timeFormat() override;
  std::u16string longDateFormat() override;
};

}  // namespace hcy
