#include "hostdb/fix_level.hpp"

#include "platform/profile.hpp"

namespace hcy {

std::u16string currentFixLevel() {
  // The value is read into 20 bytes; the profile read always ends what it copies.
  char16_t buffer[20] = {};
  const uint32_t n = profile().getString(u"HKEY_LOCAL_MACHINE\\Software\\Norvane\\Halcyra\\CurrentVersion",
                                         u"CurrentFixLevel", u"", buffer, 20, u"hcyreg.ini");
  return std::u16string(buffer, n);
}

}  // namespace hcy
