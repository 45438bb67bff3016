#pragma once
// What the request defaults take from the process-wide settings and the core service.
#include <cstdint>
#include <string>

namespace hcy {

// The "DefaultDateFmt" character of "HCYTFR.INI" and whether it was "1" to "8".
char16_t defaultDateFormatChar();
bool defaultDateFormatGiven();
// The "UseStandardFDF" switch: download requests then write file descriptions in the line form.
bool useStandardFdf();
// The package's default host system name (empty when it cannot be had).
std::u16string defaultSystemName();
// The package's secure-sockets default is on.
bool secureSocketsDefaultOn();

}  // namespace hcy
