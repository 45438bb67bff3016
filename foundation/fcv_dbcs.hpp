#pragma once
// Byte and blank helpers of the character conversions: lead bytes of double-byte code pages, byte
// reversal, and the trims of trailing blanks in single-, double- and mixed-byte data.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hcy {

// Lead bytes and blank words of one narrow code page. Words are compared high byte first, as the
// bytes stand in the data.
struct DbcsInfo {
  bool lead[256];
  uint16_t dbcsBlank;  // double-byte blank of the narrow PC code page (0 for a single-byte page)
  uint16_t ucs2Blank;  // blank unit of double-byte host data
  bool anyLead;        // some byte is a lead byte: text must be walked from its start
};

inline constexpr uint16_t kEbcdicDbcsBlank = 0x4040;
inline constexpr uint16_t kUcs2Blank = 0x0020;
inline constexpr uint8_t kShiftOut = 0x0E;
inline constexpr uint8_t kShiftIn = 0x0F;
inline constexpr uint8_t kEbcdicBlank = 0x40;

// The lead bytes and blanks of a Windows code page (0 = the ANSI page, 1 = the OEM page).
DbcsInfo dbcsInfoForCodePage(uint32_t codePage);
// The table of the ANSI code page, kept for the process and made again when the page changes.
DbcsInfo ansiDbcsInfo();

// The blank unit of untranslated graphic data of a host column's CCSID: the UCS-2 blank for the
// Unicode CCSIDs, the EBCDIC double-byte blank for every other.
uint16_t graphicBlankForCcsid(uint32_t ccsid);

size_t trimUcs2Blanks(const uint8_t* data, size_t byteLength, uint16_t blank);
size_t trimEbcdicMixed(const uint8_t* data, size_t length, uint16_t dbcsBlank);
size_t trimAsciiMixed(const DbcsInfo& info, const uint8_t* data, size_t length);
size_t mbcsFitLength(const DbcsInfo& info, std::string_view text, size_t limit);
bool hasExponentChar(const DbcsInfo& info, std::string_view text);

}  // namespace hcy

// Whether the byte starts a double-byte character of the ANSI code page.
bool luTfIsLeadByte(uint8_t byte);
// Reverses the byte order of length bytes from source into destination (the same buffer works).
void luTfReverseBytes(void* destination, const void* source, size_t length);
// Length without trailing 0x40 bytes.
size_t luTfTrimEbcdicBlanks(const uint8_t* data, size_t length);
// Byte length without trailing units equal to the host double-byte blank.
size_t luTfTrimUcs2Blanks(const uint8_t* data, size_t byteLength);
// Length without trailing blanks of EBCDIC mixed data (shift-out / shift-in double-byte parts).
size_t luTfTrimEbcdicMixed(const uint8_t* data, size_t length);
// Length without trailing blanks of ANSI mixed data (lead bytes start double-byte characters).
size_t luTfTrimAsciiMixed(const uint8_t* data, size_t length);
// Longest prefix of at most limit bytes that does not split a double-byte character.
size_t luTfMbcsFitLength(std::string_view text, size_t limit);
// Whether the text holds E, e, F or f outside double-byte characters.
bool luTfHasExponentChar(std::string_view text);
