#pragma once
// printf-style formatting into standard strings, independent of the process locale ('.' is always the
// decimal point). The conversions follow the Windows run-time library: in a narrow format %s is a narrow
// and %S a wide (UTF-16) text, in a wide format the other way round; %hs and %ls name the width
// explicitly. Integer sizes: none and l are 32 bits, ll, I64 and j 64 bits, h 16, hh 8, z and I the size
// of a pointer. Widths and precisions above 4096 are taken as 4096.
#include <cstdarg>
#include <string>

// Formats into a narrow string (the text of narrow arguments is taken as it is; wide ones become UTF-8).
std::string luTfFormatString(const char* format, ...);
// Formats into a wide string (narrow arguments are taken as ANSI text).
std::u16string luTfFormatWString(const char16_t* format, ...);
// Converts a narrow text of the ANSI code page to UTF-16; empty when the conversion fails.
std::u16string luTfAnsiToWide(const std::string& text);

namespace hcy {
std::string formatNarrowV(const char* format, va_list args);
std::u16string formatWideV(const char16_t* format, va_list args);
}  // namespace hcy
