#pragma once
// How a request's format options become the attributes of a host connection.
#include <cstdint>

namespace hcy {

// The date formats "MDY", "DMY", "YMD" and "JUL" take the option's separator; the others imply one:
// "ISO" and "JIS" 1, "USA" 0, "EUR" 2, any other 5.
bool dateFormatTakesSeparator(const char16_t* dateFormat);
uint32_t impliedDateSeparator(const char16_t* dateFormat);
uint32_t dateSeparatorAttribute(const char16_t* dateFormat, const char16_t* dateSeparator);

// The time format "HMS" takes the option's separator; the others imply one: "ISO" and "EUR" 1, "USA"
// and "JIS" 0, any other 4.
bool timeFormatTakesSeparator(const char16_t* timeFormat);
uint32_t impliedTimeSeparator(const char16_t* timeFormat);
uint32_t timeSeparatorAttribute(const char16_t* timeFormat, const char16_t* timeSeparator);

// The application name the connection sends, by the calling program's application kind. Kinds 7 and
// 8 take a string of the resource module (kAppNameResourceKind7/8); null is returned for them.
inline constexpr uint32_t kAppNameResourceKind7 = 59439;
inline constexpr uint32_t kAppNameResourceKind8 = 59440;
const char16_t* applicationName(uint32_t applicationKind);

}  // namespace hcy
