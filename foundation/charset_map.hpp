#pragma once
// The charset labels of CCSIDs: a built-in list, extended and overridden by the add-in settings'
// section "Charsets" (entry name the CCSID, text the label). Built anew on every use.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LuTfCharsetEntry {
 public:
  // Labels longer than this are cut.
  static constexpr size_t kMaxLabel = 199;

  LuTfCharsetEntry(uint32_t ccsid, std::u16string_view label);
  uint32_t Ccsid() const { return ccsid_; }
  const std::u16string& Charset() const { return charset_; }
  bool SameCcsid(const LuTfCharsetEntry& key) const { return ccsid_ == key.ccsid_; }

 private:
  uint32_t ccsid_;
  std::u16string charset_;
};

class LuTfCharsetMap {
 public:
  // The built-in pairs in their order, then the settings merged.
  LuTfCharsetMap();
  const std::vector<LuTfCharsetEntry>& Entries() const { return entries_; }
  // The first entry of the CCSID; null when there is none.
  const LuTfCharsetEntry* Find(uint32_t ccsid) const;

 private:
  std::vector<LuTfCharsetEntry> entries_;
};

namespace hcy {

// A name read as a decimal number the way the C runtime's wide atol reads it: leading blanks and a
// sign, digits up to the first other character, 0 without digits; out-of-range values saturate.
int32_t wideAtol(std::u16string_view text);

// The CCSID of a code-page option of export 168 (the given CCSID for option 3).
uint32_t charsetCcsid(uint32_t option, uint32_t givenCcsid);

}  // namespace hcy
