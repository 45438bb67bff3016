// The default printer on Linux is a setting: HCY_DEFAULT_PRINTER holds "device[,driver[,port]]", the
// form of a printer line in the Windows profile; unset or empty means there is none.
#include <cstdlib>
#include <string_view>

#include "platform/printer.hpp"
#include "platform/utf.hpp"

namespace hcy {
namespace {

std::u16string trimmed(std::u16string_view s) {
  const size_t b = s.find_first_not_of(u' ');
  if (b == std::u16string_view::npos) return {};
  const size_t e = s.find_last_not_of(u' ');
  return std::u16string(s.substr(b, e - b + 1));
}

class SettingPrinters final : public Printers {
 public:
  bool defaultPrinter(PrinterNames* out) override {
    const char* value = std::getenv("HCY_DEFAULT_PRINTER");
    const std::u16string text = value ? fromUtf8(value) : std::u16string();
    std::u16string_view rest = text;
    std::u16string parts[3];
    for (int i = 0; i < 3; ++i) {
      // The port is the rest of the line: port names may hold commas ("COM1:9600,n,8,1").
      const size_t comma = i < 2 ? rest.find(u',') : std::u16string_view::npos;
      parts[i] = trimmed(rest.substr(0, comma));
      if (comma == std::u16string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (parts[0].empty()) return false;
    if (out) *out = PrinterNames{parts[0], parts[1], parts[2]};
    return true;
  }
};

}  // namespace

Printers& ServiceTraits<Printers>::defaultInstance() {
  static SettingPrinters instance;
  return instance;
}

}  // namespace hcy
