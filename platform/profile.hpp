#pragma once
// The profile (INI) functions with Windows semantics: section and key names compared without regard to
// case, the first match wins, one pair of surrounding quotes is stripped from a value, results are cut to
// the buffer size. A file named without a path lies in the Windows directory. Files are read in the ANSI
// code page, or as UTF-8 / UTF-16 when they begin with a byte-order mark; a missing file reads as empty.
// Leading and trailing blanks of names and values do not count; lines beginning with ';' are comments.
#include <cstdint>
#include <string_view>

#include "platform/service.hpp"

namespace hcy {

class Profile {
 public:
  virtual ~Profile() = default;

  // GetPrivateProfileString. A null section lists the section names, a null key the key names of the
  // section, each ended by a zero and the list by a second zero. Returns the characters copied, without
  // the final zero; a cut value returns capacity - 1, a cut list capacity - 2.
  virtual uint32_t getString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                             char16_t* buffer, uint32_t capacity, std::u16string_view file) = 0;
  // GetPrivateProfileInt: the leading decimal digits of the value (with a sign); a missing or empty value
  // gives the default, a value that is no number 0.
  virtual uint32_t getInt(const char16_t* section, const char16_t* key, int32_t defaultValue,
                          std::u16string_view file) = 0;
  // GetPrivateProfileSection: "key=value" lines, each ended by a zero, the list by a second zero.
  virtual uint32_t getSection(const char16_t* section, char16_t* buffer, uint32_t capacity,
                              std::u16string_view file) = 0;
  // WritePrivateProfileString: a null key deletes the section, a null value deletes the key. The file
  // keeps its encoding (a new file is in the ANSI code page), its other lines stay as they were, lines end
  // with CR LF, and the file is replaced whole, never left half written. Refused with error 87 for a line
  // break in any part or a key that would read back as something else ('=' in it, or beginning with '['
  // or ';'), and with 1113 for text the file's code page cannot hold.
  virtual bool writeString(const char16_t* section, const char16_t* key, const char16_t* value,
                           std::u16string_view file) = 0;
};
HCY_DECLARE_SERVICE(Profile);
inline Profile& profile() { return service<Profile>(); }

}  // namespace hcy
