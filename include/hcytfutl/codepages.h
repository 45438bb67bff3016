#pragma once
// The code-page pair of a transfer: the request's code-page option (ConvType, with OtherCCSID) as the
// CCSIDs the database library converts with.
#include <cstdint>

#include "hcytfutl/export.h"

class DbInfo;

// Options of ConvType.
inline constexpr uint32_t kLuTfCodePageAnsi = 1;
inline constexpr uint32_t kLuTfCodePageGiven = 3;
inline constexpr uint32_t kLuTfCodePageUtf8 = 4;
inline constexpr uint32_t kLuTfCodePageUtf16Le = 5;
inline constexpr uint32_t kLuTfCodePageUtf16Be = 6;

// Writes the pair (PC CCSID, Unicode CCSID) of the option into the statement and the catalog request
// of the holder; 0. Option 6 takes the Unicode CCSID 13488 when `flag` is set, else 1202.
HCY_API uint32_t luTfSetCodePages(DbInfo* info, uint32_t option, uint32_t givenCcsid, uint8_t flag);
