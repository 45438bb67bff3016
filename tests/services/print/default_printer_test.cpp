#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/printer.hpp"

namespace {

// Sets HCY_DEFAULT_PRINTER for one test and puts the old value back.
class ScopedPrinterSetting {
 public:
  explicit ScopedPrinterSetting(const char* value) {
    if (const char* old = std::getenv(kName)) old_ = old;
    if (value) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
  }
  ~ScopedPrinterSetting() {
    if (old_) {
      setenv(kName, old_->c_str(), 1);
    } else {
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "HCY_DEFAULT_PRINTER";
  std::optional<std::string> old_;
};

struct PrinterCase {
  const char* setting;  // null: unset
  bool found;
  std::u16string device, driver, port;
};

void PrintTo(const PrinterCase& c, std::ostream* os) { *os << (c.setting ? c.setting : "(unset)"); }

class DefaultPrinter : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(DefaultPrinter, ComesFromTheSetting) {
  const PrinterCase& c = GetParam();
  ScopedPrinterSetting setting(c.setting);
  hcy::PrinterNames names{u"old", u"old", u"old"};
  ASSERT_EQ(hcy::printers().defaultPrinter(&names), c.found);
  if (c.found) {
    EXPECT_EQ(names.device, c.device);
    EXPECT_EQ(names.driver, c.driver);
    EXPECT_EQ(names.port, c.port);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPrinter,
    ::testing::Values(PrinterCase{nullptr, false, u"", u"", u""}, PrinterCase{"", false, u"", u"", u""},
                      PrinterCase{"  ", false, u"", u"", u""},
                      PrinterCase{"Office Laser", true, u"Office Laser", u"", u""},
                      PrinterCase{"Office Laser,pdf,lp0", true, u"Office Laser", u"pdf", u"lp0"},
                      PrinterCase{" Office , pdf , COM1:9600,n,8,1", true, u"Office", u"pdf", u"COM1:9600,n,8,1"},
                      PrinterCase{"B\xC3\xBCro", true, u"B\u00FCro", u"", u""}));

}  // namespace
