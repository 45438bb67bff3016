#pragma once
// The printers of the system, as the print dialog finds them.
#include <string>

#include "platform/service.hpp"

namespace hcy {

struct PrinterNames {
  std::u16string device;  // printer name
  std::u16string driver;
  std::u16string port;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // The default printer without showing a dialog; false when the system has none.
  virtual bool defaultPrinter(PrinterNames* out) = 0;
};
HCY_DECLARE_SERVICE(Printers);
inline Printers& printers() {
  return service<Printers>();
}

}  // namespace hcy
