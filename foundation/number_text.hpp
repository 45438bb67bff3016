#pragma once
// Number text of floating-point values, written and read without the process locale. The writers
// give exactly what the C library's printf conversions give in the "C" locale ("%024f", "%.*E",
// "%#.*g", ...); they write into a caller's buffer and never allocate. Integer forms are in text.hpp.
#include <cstddef>
#include <string>
#include <string_view>

namespace hcy {

// Room that is always enough for one formatted double: "%f" of the largest double is 317 characters.
inline constexpr size_t kNumberTextMax = 400;

struct NumberFormat {
  int precision = 6;       // digits after the point ("%.*f", "%.*E"), or significant digits ("%.*g")
  int width = 0;           // minimum width; padded with blanks on the left, or zeros after the sign
  bool zeroPad = false;    // the "0" flag
  bool alternate = false;  // the "#" flag: always a point, and "%g" keeps its trailing zeros
  bool upper = false;      // "E", "G": upper-case exponent letter and "INF"/"NAN"
};

// "%f" / "%E" / "%g" of `value` into out (capacity bytes, a terminating zero is written when there is
// room). Returns the length of the text; 0 when it does not fit (nothing useful is written then).
size_t formatFixed(char* out, size_t capacity, double value, const NumberFormat& format);
size_t formatExponent(char* out, size_t capacity, double value, const NumberFormat& format);
size_t formatGeneral(char* out, size_t capacity, double value, const NumberFormat& format);

// The fewest significant digits that read back as the same value, in exponent form ("1.2345E+02",
// "1E-01", at least two exponent digits). The float overload gives the digits of the 4-byte value.
size_t formatShortestExponent(char* out, size_t capacity, double value);
size_t formatShortestExponent(char* out, size_t capacity, float value);

// "%#.*g" with the most significant digits whose text fits in `room` characters (sign included):
// the precision is tried from `room` down to 1. Returns the length; 0 when not even one digit fits.
size_t formatGeneralFitting(char* out, size_t capacity, double value, int room);

std::string formatFixed(double value, const NumberFormat& format);
std::string formatExponent(double value, const NumberFormat& format);
std::string formatGeneral(double value, const NumberFormat& format);

// Reads number text as strtod does in the "C" locale, but strictly: optional blanks, an optional sign,
// digits with at most one `decimalPoint`, an optional exponent (E or e, optional sign, digits), then
// only blanks. Also "inf", "infinity" and "nan" without regard to case. The result is correctly
// rounded; a value beyond the range of the type gives +-infinity and kOverflow in *range, one too
// small for it +-0 and kUnderflow. False when the text is not a number.
enum class NumberRange { kInRange, kOverflow, kUnderflow };
bool parseDouble(std::string_view text, char decimalPoint, double* value, NumberRange* range = nullptr);
bool parseFloat(std::string_view text, char decimalPoint, float* value, NumberRange* range = nullptr);

}  // namespace hcy
