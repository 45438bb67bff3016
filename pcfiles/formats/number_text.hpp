#pragma once
// The number text that the DIF and tab-delimited writers put into their files.
#include <cstddef>
#include <string>
#include <string_view>

#include "hcytfutl/field_desc.h"

namespace hcy {
// The text of a number field: the value's bytes for number text, fixed notation with six fraction
// digits for the floats (with `decimal` as the decimal char).
std::string numberTextOf(const LuTfFieldDesc& field, const void* value, size_t length, char decimal);
// Leading blanks and zeros dropped (kept with `keepLeading`), and trailing ones too when the text holds
// the decimal char; "0" when nothing or only the decimal char remains (with `keepLeading` the text up to
// its last character, that character made '0').
std::string trimmedNumberText(std::string_view text, char decimal, bool keepLeading);
}  // namespace hcy
