/*
 * Finds the charset label for a CCSID and turns a code-page option into that CCSID.
 * luTfGetCodePageName first resolves the option with charsetCcsid, then builds a LuTfCharsetMap,
 * which loads the built-in pairs and merges the labels from the settings, and finally searches it
 * from the front. Because the first match answers, the order of the entries matters. The map lives
 * for one call, so a changed setting takes effect on the next call.
 */
#include "foundation/charset_map.hpp"

#include <algorithm>
#include <limits>

#include "foundation/codepage_options.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/addin_settings.h"
#include "hcytfutl/charset_map.h"
#include "platform/core.hpp"

namespace {

struct BuiltIn {
  uint32_t ccsid;
  const char16_t* label;
};

// Where a CCSID appears twice, the first pair answers.
constexpr BuiltIn kBuiltIn[] = {
    {437, u"us-ascii"},         {813, u"iso-8859-7"},       {819, u"iso-8859-1"},
    {874, u"x-nrv-874"},        {912, u"iso-8859-2"},       {915, u"iso-8859-5"},
    {916, u"iso-8859-8"},       {920, u"iso-8859-9"},       {943, u"x-sjis"},
    {943, u"shift_jis"},        {950, u"big5"},             {970, u"euc-kr"},
    {1089, u"iso-8859-6"},      {1200, u"iso-10646-ucs-2"}, {1208, u"utf-8"},
    {1250, u"windows-1250"},    {1251, u"windows-1251"},    {1252, u"windows-1252"},
    {1253, u"windows-1253"},    {1254, u"windows-1254"},    {1255, u"windows-1255"},
    {1256, u"windows-1256"},    {1257, u"windows-1257"},    {1258, u"windows-1258"},
    {1381, u"gb2312"},          {9066, u"x-nrv-874"},       {13488, u"iso-10646-ucs-2"},
    {99999, u"iso-10646-ucs-4"}, {99999, u"viscii"},
};

bool isBlank(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// At most kMaxLabel units, without splitting a surrogate pair.
std::u16string_view cutLabel(std::u16string_view label) {
  if (label.size() <= LuTfCharsetEntry::kMaxLabel) return label;
  size_t n = LuTfCharsetEntry::kMaxLabel;
  // If the last unit kept is the first half of a surrogate pair, it goes too, leaving 198 units
  // instead of 199.
  if (label[n - 1] >= 0xD800 && label[n - 1] <= 0xDBFF) --n;
  return label.substr(0, n);
}

}  // namespace

LuTfCharsetEntry::LuTfCharsetEntry(uint32_t ccsid, std::u16string_view label)
    : ccsid_(ccsid), charset_(cutLabel(label)) {}

LuTfCharsetMap::LuTfCharsetMap() {
  entries_.reserve(std::size(kBuiltIn));
  for (const auto& b : kBuiltIn) entries_.emplace_back(b.ccsid, b.label);

  LuTfConfig config;
  std::vector<std::u16string> names;
  config.ListCharsets(names);
  for (const auto& name : names) {
    std::u16string label;
    // A setting without text is passed over and leaves the built-in label in force.
    if (config.GetCharset(label, name).empty()) continue;
    // The entry name is the CCSID in decimal; a name without leading digits, such as "abc", counts
    // as CCSID 0.
    const LuTfCharsetEntry entry(static_cast<uint32_t>(hcy::wideAtol(name)), label);
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const LuTfCharsetEntry& e) { return e.SameCcsid(entry); });
    // A label set for 819 removes the built-in iso-8859-1 pair and goes to the end of the list,
    // where Find(819) then meets it.
    if (same != entries_.end()) entries_.erase(same);
    entries_.push_back(entry);
  }
}

// The result points into the map's own vector, so it must not be used after the map is gone.
const LuTfCharsetEntry* LuTfCharsetMap::Find(uint32_t ccsid) const {
  for (const auto& e : entries_)
    if (e.Ccsid() == ccsid) return &e;
  return nullptr;
}

namespace hcy {

int32_t wideAtol(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  // The negative limit, 2147483648, does not fit 32 bits, hence the 64-bit arithmetic. Capping
  // after each digit also keeps long inputs from overflowing: "99999999999" ends at 2147483647,
  // and " -12x" gives -12.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), limit);
  return static_cast<int32_t>(negative ? -value : value);
}

uint32_t charsetCcsid(uint32_t option, uint32_t givenCcsid) {
  switch (option) {
    case 0:
      return oemCcsid();
    case 1:
      return ansiCcsid();
    case 3:
      return givenCcsid;
    default:
      break;
  }
  // Code page 1208 for option 4 (the core maps it to itself), code page 0 for any other option.
  const uint32_t codePage = option == 4 ? kCcsidUtf8 : 0;
  uint32_t ccsid = 0;
  // Without a CCSID from the core, the code page number itself is the answer.
  return core().ccsidOfCodePage(codePage, &ccsid) ? ccsid : codePage;
}

}  // namespace hcy

// The result is true on failure and false once the label was copied. ccsid is both input and
// output: option 3 reads it, and it holds the resolved CCSID even when no label is found.
bool luTfGetCodePageName(uint32_t* ccsid, char16_t* label, uint32_t option) {
  if (!ccsid || !label) return true;
  *ccsid = hcy::charsetCcsid(option, *ccsid);
  const LuTfCharsetMap map;
  const LuTfCharsetEntry* entry = map.Find(*ccsid);
  if (!entry) return true;
  hcy::copyWide(label, kLuTfCharsetLabelCapacity, entry->Charset());
  return false;
}
