#pragma once
// LuTfIniFile: a file of the INI form held in memory. Request files and the INI form of file
// descriptions are built on it. Section and key names are compared exactly; keys of a section are kept
// in the order of their UTF-16 code units.
#include <cstdint>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

struct LuTfIniSection {
  std::u16string name;
  std::map<std::u16string, std::u16string> entries;
};

class LuTfIniFile {
 public:
  uint32_t status = 0;  // last save error (Windows error); set by the request writers
  std::u16string fileName;
  std::u16string currentSection;  // the section of GetString, GetInt, SetString, SetInt, NoteBadKey
  std::u16string badKey;
  std::u16string badKeySection;
  std::u16string version;              // the Version value found by the request readers
  uint64_t modified = 0;               // 1 once a key was written through SetString or SetInt
  std::list<LuTfIniSection> sections;  // in order of first creation

  explicit LuTfIniFile(const char16_t* fileName = nullptr);
  virtual ~LuTfIniFile() = default;

  // Reads the whole file (UTF-16 either way, UTF-8 or ANSI, by its byte-order mark) and adds its keys.
  // 0, or the Windows error; on an error the store is unchanged.
  uint32_t Load(std::u16string_view path);
  // Writes every section, as UTF-16 with a byte-order mark or as ANSI text; 0 or the Windows error.
  uint32_t Save(std::u16string_view path, bool unicode);

  // The value of the key, or the default when the section or the key is missing.
  std::u16string Get(std::u16string_view section, std::u16string_view key,
                     std::u16string_view defaultValue) const;
  // Get in the current section; returns the number of characters of the value.
  uint32_t GetString(std::u16string_view key, std::u16string* value,
                     std::u16string_view defaultValue = {}) const;
  // The leading decimal number of the value (blanks skipped, optional sign; 0 when there are no digits;
  // beyond the 32-bit range it stops at the limit), the default when the key is missing. False only
  // for a null out pointer.
  bool GetInt(std::u16string_view key, uint32_t defaultValue, uint32_t* value) const;

  // Sets the key in the section (the section is appended when new); does not mark the store modified.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Set in the current section, marking the store modified.
  void SetString(std::u16string_view key, std::u16string_view value);
  // The value written as a signed 32-bit decimal.
  void SetInt(std::u16string_view key, uint32_t value);

  // Notes the first key found bad, with the current section; later calls change nothing.
  void NoteBadKey(std::u16string_view key);

  // Every section and entry, one per line, in the ANSI code page; for diagnostics.
  void Dump(std::ostream& out) const;

 private:
  const LuTfIniSection* find(std::u16string_view section) const;
};

// Message 56 of "HCYTFMSG.DLL" with the bad key and its section; true when it fits the buffer (its
// terminating zero too), otherwise the buffer is left unchanged.
bool luTfIniBadKeyText(const LuTfIniFile* store, char16_t* buffer, uint32_t capacity);

namespace hcy {
// The leading decimal number of a text as the C library's wide conversion reads it, kept within the
// 32-bit range.
int32_t leadingInt32(std::u16string_view text);
}  // namespace hcy
