/*
 * Checks how the default printer is read from HCY_DEFAULT_PRINTER. Each case sets or removes the
 * variable, asks the printer service and compares the device, driver and port.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/printer.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace {

struct PrinterCase {
  const char* setting;  // null: unset
  bool found;
  std::u16string device, driver, port;
};

// GoogleTest finds this function by the argument's type and uses it to show a case by its setting.
void PrintTo(const PrinterCase& c, std::ostream* os) {
  *os << (c.setting ? c.setting : "(unset)");
}

class DefaultPrinter : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(DefaultPrinter, ComesFromTheSetting) {
  const PrinterCase& c = GetParam();
  hcy::test::ScopedEnv setting("HCY_DEFAULT_PRINTER",
                               c.setting ? std::optional<std::string>(c.setting) : std::nullopt);
  // Filled beforehand so that a success must overwrite all three names, including those that
  // become empty.
  hcy::PrinterNames names{u"old", u"old", u"old"};
  ASSERT_EQ(hcy::printers().defaultPrinter(&names), c.found);
  if (c.found) {
    EXPECT_EQ(names.device, c.device);
    EXPECT_EQ(names.driver, c.driver);
    EXPECT_EQ(names.port, c.port);
  }
}

// Only the first two commas separate fields, so the port keeps its own: "COM1:9600,n,8,1". Blanks
// around each field are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPrinter,
    ::testing::Values(PrinterCase{nullptr, false, u"", u"", u""}, PrinterCase{"", false, u"", u"", u""},
                      PrinterCase{"  ", false, u"", u"", u""},
                      PrinterCase{"Office Laser", true, u"Office Laser", u"", u""},
                      PrinterCase{"Office Laser,pdf,lp0", true, u"Office Laser", u"pdf", u"lp0"},
                      PrinterCase{" Office , pdf , COM1:9600,n,8,1", true, u"Office", u"pdf",
                                  u"COM1:9600,n,8,1"},
                      PrinterCase{"B\xC3\xBCro", true, u"B\u00FCro", u"", u""}));

}  // namespace
