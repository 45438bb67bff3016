// Functions of strings and numbers that transfer queries use and SQLite lacks or answers otherwise:
// UPPER and LOWER of accented, Greek and Cyrillic letters, LPAD and RPAD, TRANSLATE, INSERT and
// OVERLAY, exact MOD and ABS of decimals, the logarithms and SQRT, DECIMAL of text with its own decimal
// character, and CHAR of a floating-point number.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf.hpp"
#include "services/host/functions.hpp"

namespace hcy::host {

namespace {

std::u32string characters(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  const std::string_view s(reinterpret_cast<const char*>(p ? p : reinterpret_cast<const unsigned char*>("")),
                           static_cast<size_t>(sqlite3_value_bytes(v)));
  return toUtf32(s);
}

void resultCharacters(sqlite3_context* c, const std::u32string& s) {
  std::string out;
  for (char32_t ch : s) appendUtf8(out, ch);
  resultText(c, out);
}

template <bool Upper>
void fnCase(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::u32string s = characters(argv[0]);
  for (char32_t& ch : s) ch = Upper ? upperOf(ch) : lowerOf(ch);
  resultCharacters(c, s);
}

void lengthError(sqlite3_context* c, const char* function, int argument) {
  resultError(c, hostError(kDcValueError, "22011", "SQL0138",
                           "Argument " + std::to_string(argument) + " of " + function + " not valid."));
}

bool anyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

// hcy_pad(s, n, pad, left): s filled to n characters with repeats of pad (a blank when pad is
// empty) on the left or the right; a longer s keeps its first n characters.
void fnPad(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(c);
  const bool left = sqlite3_value_int(argv[3]) != 0;
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0 || n > 32740) return lengthError(c, left ? "LPAD" : "RPAD", 2);
  std::u32string s = characters(argv[0]), pad = characters(argv[2]);
  if (pad.empty()) pad = U" ";
  if (static_cast<int64_t>(s.size()) >= n) return resultCharacters(c, s.substr(0, static_cast<size_t>(n)));
  std::u32string fill;
  while (static_cast<int64_t>(fill.size() + s.size()) < n) fill += pad[fill.size() % pad.size()];
  resultCharacters(c, left ? fill + s : s + fill);
}

// hcy_translate(s, to, from, pad): each character of s found in from becomes the character at the
// same place in to, or pad where to is shorter.
void fnTranslate(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(c);
  std::u32string s = characters(argv[0]);
  const std::u32string to = characters(argv[1]), from = characters(argv[2]), pad = characters(argv[3]);
  const char32_t fill = pad.empty() ? U' ' : pad[0];
  for (char32_t& ch : s) {
    const size_t at = from.find(ch);
    if (at != std::u32string::npos) ch = at < to.size() ? to[at] : fill;
  }
  resultCharacters(c, s);
}

// hcy_insert(s, start, length, insert, function): s with `length` characters from `start` (1 the
// first) replaced by insert; OVERLAY without its length replaces as many as insert has (length -1).
void fnInsert(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(c);
  const char* function = reinterpret_cast<const char*>(sqlite3_value_text(argv[4]));
  const std::u32string s = characters(argv[0]), insert = characters(argv[3]);
  const int64_t start = sqlite3_value_int64(argv[1]);
  int64_t length = sqlite3_value_int64(argv[2]);
  if (length == -1 && std::string_view(function) == "OVERLAY") length = static_cast<int64_t>(insert.size());
  const int64_t size = static_cast<int64_t>(s.size());
  if (start < 1 || start > size + 1) return lengthError(c, function, 2);
  if (length < 0 || start - 1 + length > size) return lengthError(c, function, 3);
  resultCharacters(c, s.substr(0, static_cast<size_t>(start - 1)) + insert + s.substr(static_cast<size_t>(start - 1 + length)));
}

void castError(sqlite3_context* c) {
  resultError(c, hostError(kDcValueError, "22018", "SQL0420", "Character in CAST argument not valid."));
}

// hcy_decmod(a, b): the remainder of a / b with the sign of a; exact on decimals, whose scale is the
// larger of the two.
void fnDecMod(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(c);
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT || sqlite3_value_type(argv[1]) == SQLITE_FLOAT) {
    const double b = sqlite3_value_double(argv[1]);
    if (b == 0) return resultError(c, hostError(kDcValueError, "22012", "SQL0802", "Data conversion or data mapping error: division by zero."));
    return sqlite3_result_double(c, std::fmod(sqlite3_value_double(argv[0]), b));
  }
  Decimal a, b;
  if (!readDecimal(argv[0], &a) || !readDecimal(argv[1], &b)) return castError(c);
  if (b.isZero()) return resultError(c, hostError(kDcValueError, "22012", "SQL0802", "Data conversion or data mapping error: division by zero."));
  const int scale = std::max(a.scale, b.scale);
  const std::string x = a.digits + std::string(static_cast<size_t>(scale - a.scale), '0');
  const std::string y = b.digits + std::string(static_cast<size_t>(scale - b.scale), '0');
  // Long division, keeping only the remainder.
  std::string rest = "0";
  for (char digit : x) {
    rest += digit;
    while (compareDigits(rest, y) >= 0) rest = subtractDigits(rest, y);
  }
  Decimal r;
  r.digits = rest, r.scale = scale, r.negative = a.negative;
  Decimal canonical;
  fitDecimal(r, 63, scale, &canonical);
  if (canonical.isZero()) canonical.negative = false;
  int64_t i;
  if (scale == 0 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER &&
      decimalToInt64(canonical, &i))
    return sqlite3_result_int64(c, i);
  resultText(c, decimalText(canonical));
}

// hcy_abs(x): exact on decimals; the largest negative integer has no absolute value.
void fnAbs(sqlite3_context* c, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(c);
    case SQLITE_INTEGER: {
      const int64_t i = sqlite3_value_int64(argv[0]);
      if (i == INT64_MIN)
        return resultError(c, hostError(kDcValueError, "22003", "SQL0802", "Data conversion or data mapping error: result out of range."));
      return sqlite3_result_int64(c, i < 0 ? -i : i);
    }
    case SQLITE_FLOAT: return sqlite3_result_double(c, std::fabs(sqlite3_value_double(argv[0])));
    default: {
      Decimal d;
      if (!readDecimal(argv[0], &d)) return castError(c);
      d.negative = false;
      resultText(c, decimalText(d));
    }
  }
}

// hcy_log10(x) and hcy_ln(x): of a positive number only.
template <bool Ten>
void fnLog(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  const double x = sqlite3_value_double(argv[0]);
  if (!(x > 0))
    return resultError(c, hostError(kDcValueError, "22003", "SQL0802", "Data conversion or data mapping error: argument of logarithm not positive."));
  sqlite3_result_double(c, Ten ? std::log10(x) : std::log(x));
}

// hcy_sqrt(x): of a number not below zero.
void fnSqrt(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  const double x = sqlite3_value_double(argv[0]);
  if (x < 0)
    return resultError(c, hostError(kDcValueError, "22003", "SQL0802", "Data conversion or data mapping error: argument of SQRT negative."));
  sqlite3_result_double(c, std::sqrt(x));
}

// hcy_decimal_text(text, point): the number in text written with the decimal character `point`,
// as decimal text; text that is no number is the host's cast error.
void fnDecimalText(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(c, argv[0]);
  const unsigned char* p = sqlite3_value_text(argv[1]);
  const char point = p && *p ? static_cast<char>(*p) : '.';
  std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  // Only the given character is the decimal point: a '.' beside a ',' point is no number.
  if (point != '.' && text.find('.') != std::string::npos) return castError(c);
  for (char& ch : text)
    if (ch == point) ch = '.';
  Decimal d;
  if (!parseDecimal(text, '.', &d)) return castError(c);
  resultText(c, decimalText(d));
}

// hcy_float_text(x): CHAR of a floating-point number, as a floating-point constant in the fewest
// digits that read back as the same number: 1.5E0, -1.2345E3, 1.0E-3.
void fnFloatText(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  const double x = sqlite3_value_double(argv[0]);
  if (!std::isfinite(x)) return castError(c);
  char buf[40];
  for (int digits = 0; digits <= 16; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*E", digits, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  std::string s = buf;
  const size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  const int exponent = std::atoi(s.c_str() + e + 1);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  resultText(c, mantissa + "E" + std::to_string(exponent));
}

}  // namespace

char32_t upperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

char32_t lowerOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool registerTextNumberFunctions(sqlite3* db, FunctionContext* context) {
  const ScalarFunction fns[] = {{"hcy_upper", 1, fnCase<true>, true},   {"hcy_lower", 1, fnCase<false>, true},
                                {"hcy_pad", 4, fnPad, true},            {"hcy_translate", 4, fnTranslate, true},
                                {"hcy_insert", 5, fnInsert, true},      {"hcy_decmod", 2, fnDecMod, true},
                                {"hcy_abs", 1, fnAbs, true},            {"hcy_log10", 1, fnLog<true>, true},
                                {"hcy_ln", 1, fnLog<false>, true},      {"hcy_sqrt", 1, fnSqrt, true},
                                {"hcy_decimal_text", 2, fnDecimalText, true}, {"hcy_float_text", 1, fnFloatText, true}};
  return registerScalars(db, context, fns, sizeof fns / sizeof fns[0]);
}

}  // namespace hcy::host
