/*
 * Finds the lead bytes and blank words of a narrow code page and uses them to trim trailing
 * blanks, cut text between characters and look for exponent letters. The functions in the
 * namespace take the table or the blank as an argument; most luTf functions at the end pass in
 * what ansiDbcsInfo holds for the current ANSI code page. Mixed text is scanned forward from its
 * first byte, since what a byte means depends on the bytes before it.
 */
#include "foundation/fcv_dbcs.hpp"

#include <mutex>
#include <string>

#include "platform/codepages.hpp"

namespace hcy {

DbcsInfo dbcsInfoForCodePage(uint32_t codePage) {
  DbcsInfo info{};
  info.ucs2Blank = kEbcdicDbcsBlank;
  CodePages& pages = codePages();
  if (codePage == kCpAcp)
    codePage = pages.ansiCodePage();
  else if (codePage == kCpOemcp)
    codePage = pages.oemCodePage();
  if (codePage == kCpUtf8 || pages.maxCharSize(codePage) != 2) return info;  // no double-byte characters
  bool any = false;
  // The assignment on the right runs first, so one pass fills the table and also notes whether it
  // has a lead byte.
  for (int b = 0; b < 256; ++b) any |= info.lead[b] = pages.isLeadByte(codePage, static_cast<uint8_t>(b));
  info.anyLead = any;
  std::string blank;
  // The first byte goes into the high half, as in the units trimAsciiMixed builds: code page 932
  // gives the bytes 81 40, so 0x8140.
  if (any && pages.fromUtf16(codePage, u"\u3000", &blank) && blank.size() == 2)
    info.dbcsBlank =
        static_cast<uint16_t>(static_cast<uint8_t>(blank[0]) << 8 | static_cast<uint8_t>(blank[1]));
  return info;
}

DbcsInfo ansiDbcsInfo() {
  // Made again when the ANSI code page (a setting) changes.
  static std::mutex mutex;
  // No code page has this number, so the first call fills the table.
  static uint32_t page = ~0u;
  static DbcsInfo info{};
  const uint32_t now = codePages().ansiCodePage();
  std::lock_guard<std::mutex> lock(mutex);
  if (now != page) {
    info = dbcsInfoForCodePage(now);
    page = now;
  }
  // The copy is made while the lock is still held, so another thread's rebuild can't mix into it.
  return info;
}

uint16_t graphicBlankForCcsid(uint32_t ccsid) {
  switch (ccsid) {
    case 1200:
    case 1202:
    case 13488:
    case 17584:
      return kUcs2Blank;
    default:
      return kEbcdicDbcsBlank;
  }
}

size_t trimUcs2Blanks(const uint8_t* data, size_t byteLength, uint16_t blank) {
  size_t n = byteLength & ~static_cast<size_t>(1);
  // The whole length comes back here, so nothing is trimmed.
  if (n != byteLength) return byteLength;  // an odd byte at the end is no blank unit
  const uint8_t hi = static_cast<uint8_t>(blank >> 8), lo = static_cast<uint8_t>(blank);
  while (n >= 2 && data[n - 2] == hi && data[n - 1] == lo) n -= 2;
  return n;
}

size_t trimEbcdicMixed(const uint8_t* data, size_t length, uint16_t dbcsBlank) {
  // Forward scan: single-byte parts end at their last non-blank byte; a double-byte part that holds
  // anything but blanks is kept through its shift-in; one of blanks only can go as a whole.
  size_t keep = 0;
  size_t i = 0;
  while (i < length) {
    const uint8_t b = data[i];
    if (b == kShiftOut) {
      bool content = false;
      size_t lastContent = i + 1;
      size_t j = i + 1;
      // The step is two bytes, so a second byte equal to the shift-in code doesn't end the part.
      while (j < length && data[j] != kShiftIn) {
        if (j + 1 >= length) {  // half a character at the end counts as content
          content = true;
          lastContent = j + 1;
          ++j;
          break;
        }
        const uint16_t unit = static_cast<uint16_t>(data[j] << 8 | data[j + 1]);
        if (unit != dbcsBlank) {
          content = true;
          lastContent = j + 2;
        }
        j += 2;
      }
      if (j < length) {  // shift-in found
        if (content) keep = j + 1;
        i = j + 1;
      } else {  // no shift-in: the part runs to the end of the data
        // With no shift-in to keep, blank units after the last content go too: shift-out, one
        // character and one blank unit (5 bytes) give 3.
        if (content) keep = lastContent;
        i = length;
      }
    } else {
      if (b != kEbcdicBlank) keep = i + 1;
      ++i;
    }
  }
  return keep;
}

// In code page 932 the bytes 83 81 40 are a two-byte character and "@", so 3 is returned; read
// from the end, 81 40 would pass for a blank.
size_t trimAsciiMixed(const DbcsInfo& info, const uint8_t* data, size_t length) {
  if (!info.anyLead) {
    // Single bytes only: the blanks at the end.
    while (length > 0 && data[length - 1] == ' ') --length;
    return length;
  }
  size_t keep = 0;
  size_t i = 0;
  while (i < length) {
    if (info.lead[data[i]] && i + 1 < length) {
      const uint16_t unit = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
      if (unit != info.dbcsBlank) keep = i + 2;
      i += 2;
    } else {
      if (data[i] != ' ') keep = i + 1;
      ++i;
    }
  }
  return keep;
}

// The result can be one below the limit: a single byte and two double-byte characters (5 bytes)
// with limit 4 give 3.
size_t mbcsFitLength(const DbcsInfo& info, std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t i = 0;
  while (i < limit) {
    const size_t step = info.lead[static_cast<uint8_t>(text[i])] && i + 1 < text.size() ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

bool hasExponentChar(const DbcsInfo& info, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 0) break;
    // A second byte can equal a letter, as in 83 45 of code page 932, where 45 is "E", so the pair
    // is skipped.
    if (info.lead[c] && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (c == 'E' || c == 'e' || c == 'F' || c == 'f') return true;
  }
  return false;
}

}  // namespace hcy

bool luTfIsLeadByte(uint8_t byte) {
  return hcy::ansiDbcsInfo().lead[byte];
}

// The two buffers must be the same or not overlap: the copying loop would otherwise read bytes it
// has already overwritten.
void luTfReverseBytes(void* destination, const void* source, size_t length) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  if (length < 2) {
    if (length == 1 && d != s) d[0] = s[0];
    return;
  }
  if (d == s) {
    for (size_t i = 0, j = length - 1; i < j; ++i, --j) {
      const uint8_t t = d[i];
      d[i] = d[j];
      d[j] = t;
    }
    return;
  }
  for (size_t i = 0; i < length; ++i) d[i] = s[length - 1 - i];
}

// Shift codes get no special treatment here; luTfTrimEbcdicMixed handles data that has them.
size_t luTfTrimEbcdicBlanks(const uint8_t* data, size_t length) {
  while (length > 0 && data[length - 1] == hcy::kEbcdicBlank) --length;
  return length;
}

size_t luTfTrimUcs2Blanks(const uint8_t* data, size_t byteLength) {
  return hcy::trimUcs2Blanks(data, byteLength, hcy::ansiDbcsInfo().ucs2Blank);
}

size_t luTfTrimEbcdicMixed(const uint8_t* data, size_t length) {
  return hcy::trimEbcdicMixed(data, length, hcy::ansiDbcsInfo().ucs2Blank);
}

size_t luTfTrimAsciiMixed(const uint8_t* data, size_t length) {
  return hcy::trimAsciiMixed(hcy::ansiDbcsInfo(), data, length);
}

size_t luTfMbcsFitLength(std::string_view text, size_t limit) {
  return hcy::mbcsFitLength(hcy::ansiDbcsInfo(), text, limit);
}

bool luTfHasExponentChar(std::string_view text) {
  return hcy::hasExponentChar(hcy::ansiDbcsInfo(), text);
}
