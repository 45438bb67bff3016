#include "foundation/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace hcy {
namespace {

// Digits of one conversion before sign and padding; precision is bounded so that this always holds it.
constexpr size_t kBody = 1100;
// The largest double has 309 digits before the point, so the longest fixed body is 309 + 1 + 700 =
// 1010 characters.
constexpr int kMaxPrecision = 700;

// Writes sign + body into out with the width and padding rules of printf.
size_t place(char* out, size_t capacity, bool negative, const char* body, size_t bodyLength, bool finite,
             const NumberFormat& format) {
  const size_t signLength = negative ? 1 : 0;
  size_t length = signLength + bodyLength;
  size_t pad = 0;
  if (format.width > 0 && length < static_cast<size_t>(format.width)) pad = format.width - length;
  length += pad;
  // One more character is needed for the terminator; on failure the output is left untouched.
  if (length + 1 > capacity) return 0;
  char* p = out;
  // Blanks go before the sign and zeros behind it: -3.5 in width 7 is "   -3.5" or "-0003.5".
  // Infinity and NaN get blanks even when zeros are asked for.
  const bool zeros = format.zeroPad && finite;
  if (!zeros) {
    std::memset(p, ' ', pad);
    p += pad;
  }
  if (negative) *p++ = '-';
  if (zeros) {
    std::memset(p, '0', pad);
    p += pad;
  }
  std::memcpy(p, body, bodyLength);
  p += bodyLength;
  *p = 0;
  return length;
}

size_t special(char* out, size_t capacity, double value, const NumberFormat& format) {
  const char* word = std::isnan(value) ? (format.upper ? "NAN" : "nan") : (format.upper ? "INF" : "inf");
  return place(out, capacity, std::signbit(value), word, 3, false, format);
}

// The exponent of a "d.ddde+XX" body written by to_chars.
int exponentOf(const char* body, size_t length) {
  const char* e = static_cast<const char*>(std::memchr(body, 'e', length));
  if (!e) e = static_cast<const char*>(std::memchr(body, 'E', length));
  if (!e) return 0;
  int x = 0;
  // from_chars takes a minus but no plus, so a '+' is stepped over: "e+12" is read from "12",
  // "e-07" from "-07".
  std::from_chars(e + (e[1] == '+' ? 2 : 1), body + length, x);
  return x;
}

size_t fixedBody(char* body, double magnitude, int precision, bool alternate) {
  // The space held back leaves room for the point that may be added below.
  auto r = std::to_chars(body, body + kBody - 2, magnitude, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return 0;
  size_t n = r.ptr - body;
  if (alternate && precision == 0) body[n++] = '.';
  return n;
}

size_t exponentBody(char* body, double magnitude, int precision, bool alternate, bool upper) {
  auto r = std::to_chars(body, body + kBody - 2, magnitude, std::chars_format::scientific, precision);
  if (r.ec != std::errc()) return 0;
  size_t n = r.ptr - body;
  char* e = static_cast<char*>(std::memchr(body, 'e', n));
  if (alternate && precision == 0 && e) {
    // Moves the exponent up one place to make room for the point, "3e+00" to "3.e+00". Afterwards
    // e points at the 'e' again, which the upper-case step relies on.
    std::memmove(e + 1, e, body + n - e);
    *e++ = '.';
    ++n;
  }
  if (upper && e) *e = 'E';
  return n;
}

}  // namespace

size_t formatFixed(char* out, size_t capacity, double value, const NumberFormat& format) {
  if (!std::isfinite(value)) return special(out, capacity, value, format);
  if (format.precision < 0 || format.precision > kMaxPrecision) return 0;
  char body[kBody];
  // The body is made from the magnitude and the sign is taken from the sign bit, so negative zero
  // keeps its minus.
  const size_t n = fixedBody(body, std::fabs(value), format.precision, format.alternate);
  if (n == 0) return 0;
  return place(out, capacity, std::signbit(value), body, n, true, format);
}

size_t formatExponent(char* out, size_t capacity, double value, const NumberFormat& format) {
  if (!std::isfinite(value)) return special(out, capacity, value, format);
  if (format.precision < 0 || format.precision > kMaxPrecision) return 0;
  char body[kBody];
  const size_t n = exponentBody(body, std::fabs(value), format.precision, format.alternate, format.upper);
  if (n == 0) return 0;
  return place(out, capacity, std::signbit(value), body, n, true, format);
}

size_t formatGeneral(char* out, size_t capacity, double value, const NumberFormat& format) {
  if (!std::isfinite(value)) return special(out, capacity, value, format);
  if (format.precision < 0 || format.precision > kMaxPrecision) return 0;
  const int p = format.precision == 0 ? 1 : format.precision;
  const double magnitude = std::fabs(value);
  char body[kBody];
  // The exponent form comes first because rounding can raise the exponent: 9.9996 with 4 digits
  // becomes "1.000e+01", so x is 1 and not 0. The choice of form below must use the rounded
  // exponent.
  size_t n = exponentBody(body, magnitude, p - 1, format.alternate, format.upper);
  if (n == 0) return 0;
  const int x = magnitude == 0 ? 0 : exponentOf(body, n);
  if (x < p && x >= -4) {
    // p counts significant digits, so the decimals depend on x: 0.0001 with p = 6 has x = -4 and
    // needs 6 - 1 + 4 = 9 decimals.
    n = fixedBody(body, magnitude, p - 1 - x, format.alternate);
    if (n == 0) return 0;
    // Zeros are cut only behind a point; without this test "100" would shrink to "1".
    if (!format.alternate && std::memchr(body, '.', n)) {
      while (body[n - 1] == '0') --n;
      if (body[n - 1] == '.') --n;
    }
  } else if (!format.alternate) {
    char* e = static_cast<char*>(std::memchr(body, format.upper ? 'E' : 'e', n));
    char* dot = static_cast<char*>(std::memchr(body, '.', n));
    if (e && dot) {
      char* end = e;
      while (end[-1] == '0') --end;
      if (end[-1] == '.') --end;
      // Closes the gap left by the cut zeros, "1.50000e+10" to "1.5e+10". The two ranges can
      // overlap, hence memmove.
      std::memmove(end, e, body + n - e);
      n -= e - end;
    }
  }
  return place(out, capacity, std::signbit(value), body, n, true, format);
}

namespace {

// The precision loop of formatGeneralFitting, one full "%#.*g" per precision tried.
size_t generalFittingByTrial(char* out, size_t capacity, double value, int room) {
  NumberFormat format;
  format.alternate = true;
  // Counts down from the most digits the room could hold, so the first text that fits is the most
  // precise one. A 0 from formatGeneral is a failure, not a fit.
  for (int p = room; p >= 1; --p) {
    format.precision = p;
    const size_t n = formatGeneral(out, capacity, value, format);
    if (n && n <= static_cast<size_t>(room)) return n;
  }
  return 0;
}

// Length of the "%#.*g" body with p significant digits and decimal exponent x.
int generalBodyLength(int p, int x) {
  // The fixed form has p digits and a point, plus -x zeros below one: 12.500 has 5 + 1 characters,
  // 0.00125 has 3 + 1 + 3.
  if (x >= -4 && x < p) return x >= 0 ? p + 1 : p + 1 - x;
  // The point, the 'e' and its sign make 3, then come two or three exponent digits: "1.25e+10" has
  // 3 + 3 + 2 characters.
  return p + 3 + (x <= -100 || x >= 100 ? 3 : 2);
}

// The "%#.*g" text of p significant digits in fixed notation, for a decimal exponent 0 <= x < p - 1, in
// one conversion: p - 1 - x digits after the point. A rounding carry to a new leading digit makes the
// exponent x + 1, still fixed, with one digit fewer after the point: the last, a zero, is dropped.
size_t generalFixedOfPrecision(char* out, size_t capacity, double magnitude, int sign, int p, int x) {
  if (x < 0 || x + 1 >= p) return 0;
  char body[48];
  const auto r = std::to_chars(body, body + sizeof body, magnitude, std::chars_format::fixed, p - 1 - x);
  if (r.ec != std::errc()) return 0;
  size_t n = static_cast<size_t>(r.ptr - body);
  const char* dot = static_cast<const char*>(std::memchr(body, '.', n));
  if (!dot) return 0;
  if (dot - body > x + 1) --n;
  const size_t length = sign + n;
  if (static_cast<int>(n) != generalBodyLength(p, x) || length + 1 > capacity) return 0;
  char* o = out;
  if (sign) *o++ = '-';
  std::memcpy(o, body, n);
  o[n] = 0;
  return length;
}

// The k shortest digits of a value rounded to p < k of them, where that is surely how the value itself
// rounds: the value lies within half a unit in the last place of its shortest digits, which for p <= 15
// is less than 0.12 of a unit in the p-th digit, so a rest outside 0.38 to 0.62 of that unit rounds the
// same way. False near the half and for a carry out of the first digit (the exponent would change).
bool roundShortestDigits(char* digits, int k, int p) {
  const int rest = (digits[p] - '0') * 10 + (p + 1 < k ? digits[p + 1] - '0' : 0);
  if (rest >= 38 && rest < 62) return false;
  if (rest < 38) return true;
  int i = p - 1;
  while (i >= 0 && digits[i] == '9') --i;
  if (i < 0) return false;
  ++digits[i];
  std::memset(digits + i + 1, '0', static_cast<size_t>(p - 1 - i));
  return true;
}

// Fast form of formatGeneralFitting for normal doubles, built from the shortest round-trip digits
// (cheap) instead of precision conversions (slow). When the shortest digits d (k of them) are no more
// than the precision p <= 15, the correctly rounded p-digit text is d padded with zeros: p-digit
// decimals lie more than 4 units in the last place apart, so d is the only one within half a unit.
// Returns 0 when it cannot decide; the caller then tries the precisions one by one.
size_t generalFittingFromShortest(char* out, size_t capacity, double value, int room) {
  if (room > 16) return 0;
  const double magnitude = std::fabs(value);
  if (!std::isfinite(value) || (magnitude != 0 && magnitude < std::numeric_limits<double>::min())) return 0;
  char shortestText[32];
  auto r = std::to_chars(shortestText, shortestText + sizeof shortestText, magnitude,
                         std::chars_format::scientific);
  if (r.ec != std::errc()) return 0;
  char digits[20];
  int k = 0;
  const char* s = shortestText;
  for (; *s != 'e'; ++s)
    if (*s != '.') digits[k++] = *s;
  const int x = exponentOf(shortestText, r.ptr - shortestText);
  const int sign = std::signbit(value) ? 1 : 0;
  int p = std::min(room - 1, 15);
  while (p >= 1 && sign + generalBodyLength(p, x) > room) --p;
  if (p < k) {
    if (p < 1 || !roundShortestDigits(digits, k, p)) return generalFixedOfPrecision(out, capacity, magnitude, sign, p, x);
    k = p;
  }
  const size_t length = sign + generalBodyLength(p, x);
  if (length + 1 > capacity) return 0;
  std::memset(digits + k, '0', p - k);
  char* o = out;
  if (sign) *o++ = '-';
  if (x >= -4 && x < p) {
    if (x >= 0) {
      std::memcpy(o, digits, x + 1);
      o += x + 1;
      *o++ = '.';
      std::memcpy(o, digits + x + 1, p - x - 1);
      o += p - x - 1;
    } else {
      *o++ = '0';
      *o++ = '.';
      std::memset(o, '0', -x - 1);
      o += -x - 1;
      std::memcpy(o, digits, p);
      o += p;
    }
  } else {
    *o++ = digits[0];
    *o++ = '.';
    std::memcpy(o, digits + 1, p - 1);
    o += p - 1;
    *o++ = 'e';
    *o++ = x < 0 ? '-' : '+';
    const int e = x < 0 ? -x : x;
    if (e >= 100) *o++ = static_cast<char>('0' + e / 100);
    *o++ = static_cast<char>('0' + e / 10 % 10);
    *o++ = static_cast<char>('0' + e % 10);
  }
  *o = 0;
  return length;
}

}  // namespace

size_t formatGeneralFitting(char* out, size_t capacity, double value, int room) {
  // A 0 here only means undecided, and nothing has been written to out by then. A 0 from the trial
  // loop means that no precision fits.
  if (const size_t n = generalFittingFromShortest(out, capacity, value, room)) return n;
  return generalFittingByTrial(out, capacity, value, room);
}

namespace {
// T stays the caller's type because the shortest digits depend on it: 0.1f gives "1E-01", but
// widened to double it would give "1.0000000149011612E-01".
template <class T>
size_t shortest(char* out, size_t capacity, T value) {
  NumberFormat format;
  format.upper = true;
  if (!std::isfinite(value)) return special(out, capacity, value, format);
  char body[64];
  auto r = std::to_chars(body, body + sizeof body, std::fabs(value), std::chars_format::scientific);
  if (r.ec != std::errc()) return 0;
  const size_t n = r.ptr - body;
  if (char* e = static_cast<char*>(std::memchr(body, 'e', n))) *e = 'E';
  return place(out, capacity, std::signbit(value), body, n, true, format);
}
}  // namespace

size_t formatShortestExponent(char* out, size_t capacity, double value) {
  return shortest(out, capacity, value);
}
size_t formatShortestExponent(char* out, size_t capacity, float value) {
  return shortest(out, capacity, value);
}

namespace {
template <size_t (*F)(char*, size_t, double, const NumberFormat&)>
std::string asString(double value, const NumberFormat& format) {
  char buffer[kBody + 64];
  size_t n = F(buffer, sizeof buffer, value, format);
  // 0 may mean that the width outgrew the stack buffer, so a second try gets width + kBody
  // characters. If the precision was the reason, it fails again and the result is empty.
  if (n == 0 && format.width > 0) {
    std::string wide(static_cast<size_t>(format.width) + kBody, '\0');
    n = F(wide.data(), wide.size(), value, format);
    wide.resize(n);
    return wide;
  }
  return std::string(buffer, n);
}
}  // namespace

std::string formatFixed(double value, const NumberFormat& format) {
  return asString<formatFixed>(value, format);
}
std::string formatExponent(double value, const NumberFormat& format) {
  return asString<formatExponent>(value, format);
}
std::string formatGeneral(double value, const NumberFormat& format) {
  return asString<formatGeneral>(value, format);
}

namespace {

bool isBlank(char c) {
  return c == ' ';
}

// Compares only the start of the text, ignoring ASCII case, and expects word in lower case.
// Callers check the length themselves to get a whole match.
bool matchWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

template <class T>
bool parseNumber(std::string_view text, char decimalPoint, T* value, NumberRange* range) {
  // Set first, so that the early returns leave a defined range. *value is written only when the
  // result is true.
  if (range) *range = NumberRange::kInRange;
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  size_t end = text.size();
  while (end > i && isBlank(text[end - 1])) --end;
  bool negative = false;
  // The sign is taken off here because from_chars refuses a leading plus. A second sign is then no
  // digit and fails the parse.
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string_view rest = text.substr(i, end - i);
  if (matchWord(rest, "infinity") && rest.size() == 8) {
    *value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  if (matchWord(rest, "inf") && rest.size() == 3) {
    *value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  if (matchWord(rest, "nan") && rest.size() == 3) {
    *value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    return true;
  }

  // Copy into C form ('.' as the point) and check the shape on the way.
  char small[256];
  std::string large;
  char* buffer = small;
  // Each character of rest yields at most one in the buffer, so its size plus one is enough.
  if (rest.size() + 1 > sizeof small) {
    large.resize(rest.size() + 1);
    buffer = large.data();
  }
  size_t n = 0, k = 0;
  bool point = false, digits = false, nonzero = false;
  int64_t order = 0;  // decimal exponent of the first non-zero digit, before the exponent part
  int64_t integerSignificant = 0, leadingFractionZeros = 0;
  for (; k < rest.size(); ++k) {
    const char c = rest[k];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        // Leading zeros do not count: "0012.5" has 2 significant integer digits.
        if (c != '0' || nonzero) ++integerSignificant;
      } else if (!nonzero && c == '0') {
        ++leadingFractionZeros;
      }
      if (c != '0') nonzero = true;
      buffer[n++] = c;
    } else if (c == decimalPoint && !point) {
      point = true;
      buffer[n++] = '.';
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, a lone point does not.
  if (!digits) return false;
  int64_t exponent = 0;
  if (k < rest.size()) {
    if (rest[k] != 'E' && rest[k] != 'e') return false;
    buffer[n++] = 'e';
    ++k;
    bool expNegative = false;
    if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) {
      expNegative = rest[k] == '-';
      buffer[n++] = rest[k++];
    }
    if (k == rest.size()) return false;
    for (; k < rest.size(); ++k) {
      const char c = rest[k];
      if (c < '0' || c > '9') return false;
      // The tally stops growing at nine digits and so cannot overflow, while the buffer still gets
      // every digit for from_chars.
      if (exponent < 100000000) exponent = exponent * 10 + (c - '0');
      buffer[n++] = c;
    }
    if (expNegative) exponent = -exponent;
  }
  // "12.5e3" gives 2 - 1 + 3 = 4, and "0.00125" with two leading fraction zeros gives -(2 + 1) =
  // -3.
  order = (integerSignificant > 0 ? integerSignificant - 1 : -(leadingFractionZeros + 1)) + exponent;

  T magnitude{};
  auto r = std::from_chars(buffer, buffer + n, magnitude);
  if (r.ptr != buffer + n) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports both directions with the same error, so the order decides: "1e400"
    // becomes infinity and "1e-400" becomes zero. Both still return true, and only range tells the
    // caller.
    const bool overflow = nonzero && order >= 0;
    if (range) *range = overflow ? NumberRange::kOverflow : NumberRange::kUnderflow;
    magnitude = overflow ? std::numeric_limits<T>::infinity() : T(0);
  } else if (r.ec != std::errc()) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool parseDouble(std::string_view text, char decimalPoint, double* value, NumberRange* range) {
  return parseNumber(text, decimalPoint, value, range);
}
// Parsed directly as float, so the value is rounded once and the range is that of float: "1e39"
// overflows here but not in parseDouble.
bool parseFloat(std::string_view text, char decimalPoint, float* value, NumberRange* range) {
  return parseNumber(text, decimalPoint, value, range);
}

}  // namespace hcy
