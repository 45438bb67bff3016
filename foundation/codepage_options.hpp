#pragma once
// The PC side of the request's code-page option.
#include <cstdint>

namespace hcy {

// CCSIDs the options name besides the system's own pages.
inline constexpr uint32_t kCcsidUtf8 = 1208;
inline constexpr uint32_t kCcsidUtf16Le = 1202;
inline constexpr uint32_t kCcsidUcs2 = 13488;

// The CCSID of the ANSI and of the OEM code page (the page itself when the core library has no CCSID
// for it).
uint32_t ansiCcsid();
uint32_t oemCcsid();

}  // namespace hcy

// The CCSID of the PC side of a code-page option: 1 ANSI, 3 the given CCSID, 4 UTF-8 (1208), 5 UTF-16LE
// (1202), 6 UCS-2 (13488), any other OEM.
uint32_t luTfGetPcCodePage(uint32_t option, uint32_t givenCcsid);
