#pragma once
// The charset label of a code-page choice, as web documents name a character set ("windows-1252").
#include <cstdint>

#include "hcytfutl/export.h"

// Room of a label buffer: a label has at most 199 characters and a terminating 0.
inline constexpr uint32_t kLuTfCharsetLabelCapacity = 200;

// 168: option 0 the OEM code page, 1 the ANSI code page, 4 UTF-8 (1208), 3 the CCSID in *ccsid as it
// is, any other code page 0. Except for option 3 the page's CCSID (or the page itself when it has none)
// goes into *ccsid. The label of that CCSID goes into `label`, which holds kLuTfCharsetLabelCapacity
// units: false. True when no label is known (the buffer is left alone), or a pointer is null.
HCY_API bool luTfGetCodePageName(uint32_t* ccsid, char16_t* label, uint32_t option);
