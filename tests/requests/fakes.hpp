#pragma once
// Stand-ins for the user locale and for failing files in the request tests.
#include <string>

#include "platform/locale.hpp"
#include "platform/service.hpp"
#include "platform/win32_error.hpp"
#include "services/os/files.hpp"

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

// Files whose reads fail, as a lost network drive does, once `allowed` reads have succeeded.
class FailingReads : public hcy::PosixFiles {
 public:
  explicit FailingReads(int allowed) : allowed_(allowed) {}
  bool read(hcy::FileHandle file, void* buffer, uint32_t length, uint32_t* got) override {
    if (++reads_ > allowed_) {
      hcy::setLastError(hcy::kErrorNotReady);
      return false;
    }
    return PosixFiles::read(file, buffer, length, got);
  }

 private:
  int allowed_;
  int reads_ = 0;
};

}  // namespace reqtest
