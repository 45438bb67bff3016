#pragma once
// The number text that the DIF and tab-delimited writers put into their files.
#include <cstddef>
#include <string>
#include <string_view>

#include "hcytfutl/field_desc.h"

namespace hcy {
// Room numberTextInto needs for the text of a float.
inline constexpr size_t kNumberTextRoom = 400;
// The text of a number field: the value's bytes for number text, fixed notation with six fraction
// digits for the floats (with `decimal` as the decimal char).
std::string numberTextOf(const LuTfFieldDesc& field, const void* value, size_t length, char decimal);
// The same text without a string: the value's own bytes, or a float's text made in `room`.
std::string_view numberTextInto(const LuTfFieldDesc& field, const void* value, size_t length, char decimal,
                                char (&room)[kNumberTextRoom]);
// Leading blanks and zeros dropped (kept with `keepLeading`), and trailing ones too when the text holds
// the decimal char; "0" when nothing or only the decimal char remains (with `keepLeading` the text up to
// its last character, that character made '0').
std::string trimmedNumberText(std::string_view text, char decimal, bool keepLeading);
// trimmedNumberText as a part of `text` (or "0"); false for the one result that is no part of it, the
// kept text whose last character becomes '0'.
bool trimmedNumberSpan(std::string_view text, char decimal, bool keepLeading, std::string_view* out);
}  // namespace hcy
