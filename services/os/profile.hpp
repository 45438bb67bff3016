#pragma once
// The profile functions over the file service: every call reads the file afresh, and a write replaces it
// through a temporary file in the same folder, so that a reader never sees half a file. One lock
// serialises the calls of the process.
#include <string>

#include "platform/profile.hpp"

namespace hcy {

class IniProfile : public Profile {
 public:
  uint32_t getString(const char16_t* section, const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                     uint32_t capacity, std::u16string_view file) override;
  uint32_t getInt(const char16_t* section, const char16_t* key, int32_t defaultValue, std::u16string_view file) override;
  uint32_t getSection(const char16_t* section, char16_t* buffer, uint32_t capacity, std::u16string_view file) override;
  bool writeString(const char16_t* section, const char16_t* key, const char16_t* value,
                   std::u16string_view file) override;

  // The file a profile name stands for: a name without a folder lies in the Windows directory.
  static std::u16string profilePath(std::u16string_view file);
};

}  // namespace hcy
