// The request defaults' view of the process-wide settings and of the package's sign-on defaults.
#include "requests/process_settings.hpp"

#include <cstdlib>

#include "hcytfutl/settings.h"
#include "platform/utf.hpp"

namespace hcy {

char16_t defaultDateFormatChar() {
  return luTfGetDefaultDateFmt();
}
bool defaultDateFormatGiven() {
  return luTfIsDefaultDateFmtSet();
}
bool useStandardFdf() {
  return luTfUseStandardFdf();
}

// The sign-on defaults of the host connection: HCY_HOST_SYSTEM (else "LOCALHOST") names the default
// system, HCY_HOST_SECURE "1" turns secure sockets on by default.
std::u16string defaultSystemName() {
  const char* name = std::getenv("HCY_HOST_SYSTEM");
  return name && *name ? fromUtf8(name) : std::u16string(u"LOCALHOST");
}

bool secureSocketsDefaultOn() {
  const char* on = std::getenv("HCY_HOST_SECURE");
  return on && on[0] == '1';
}

}  // namespace hcy
