/*
 * Expands printf-style formats for narrow and wide strings through one template, formatImpl. It
 * reads flags, width, precision and size, takes the matching argument from the list, and has
 * integerBody or floatBody make the digits. Those two hand back the sign or 0x apart from the
 * digits, because zero padding has to go between them. Text of the other width passes through the
 * ANSI code page. The argument types must match the format, since va_arg cannot check them.
 */
#include "foundation/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"

namespace hcy {

namespace {

constexpr int kMaxField = 4096;

std::string ansiFromWide(std::u16string_view text) {
  std::string out;
  // Text the code page cannot convert becomes UTF-8, so the field is not lost.
  if (!codePages().fromUtf16(kCpAcp, text, &out)) out = toUtf8(text);
  return out;
}

std::u16string wideFromAnsi(std::string_view text) {
  std::u16string out;
  if (!codePages().toUtf16(kCpAcp, text, &out)) out = fromUtf8(text);
  return out;
}

// Precision -1 means none was given, which differs from 0: 2.5 gives "2.500000" with %f but no
// fraction at all with %.0f.
struct Options {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
};

// Tells which type va_arg must take. Int also stands for l, w and I32; Pointer follows the
// platform's pointer size.
enum class Size { Int, Char, Short, Long64, Pointer, LongDouble };

std::string unsignedDigits(uint64_t v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  // Digits come out lowest first and go in at the front. The test at the end makes 0 yield "0"
  // rather than an empty string.
  do {
    s.insert(s.begin(), digits[v % base]);
    v /= base;
  } while (v);
  return s;
}

// Applies precision, sign or prefix and zero padding to integer digits; the width is applied later.
std::string integerBody(uint64_t magnitude, bool negative, char conv, const Options& opt, std::string* prefix) {
  const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
  std::string digits = unsignedDigits(magnitude, base, conv == 'X');
  // As in C, %.0d of 0 prints no digits; %#.0o gets its single "0" back below.
  if (opt.precision == 0 && magnitude == 0) digits.clear();
  // Precision is a minimum digit count: %.5d of 42 gives "00042".
  if (opt.precision > static_cast<int>(digits.size())) digits.insert(0, opt.precision - digits.size(), '0');
  if (conv == 'd' || conv == 'i') {
    *prefix = negative ? "-" : opt.plus ? "+" : opt.space ? " " : "";
  } else if (opt.alt && conv == 'o' && (digits.empty() || digits[0] != '0')) {
    // The zero is added just where none leads yet: %#o of 8 turns "10" into "010", while %#.3o
    // already has "010".
    digits.insert(0, 1, '0');
  } else if ((opt.alt && magnitude != 0 && (conv == 'x' || conv == 'X')) || conv == 'p') {
    *prefix = conv == 'X' ? "0X" : "0x";
  }
  return digits;
}

// Reads the decimal exponent back from scientific text: "1.5e-05" gives -5. from_chars takes a
// minus but refuses a plus, hence the skip.
int exponentOf(const std::string& scientific) {
  const size_t e = scientific.find('e');
  int x = 0;
  if (e != std::string::npos) {
    const char* p = scientific.data() + e + 1;
    if (*p == '+') ++p;
    std::from_chars(p, scientific.data() + scientific.size(), x);
  }
  return x;
}

std::string toChars(double v, std::chars_format fmt, int precision) {
  // The largest double has 309 digits before the point, so 340 beyond the precision leaves room
  // for them, the point and an exponent. The precision must not be negative.
  std::string buf(static_cast<size_t>(precision) + 340, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

// Supplies the point that '#' demands, ahead of any exponent: "1e+05" becomes "1.e+05".
void ensurePoint(std::string& s) {
  if (s.find('.') != std::string::npos) return;
  const size_t e = s.find_first_of("eEp");
  s.insert(e == std::string::npos ? s.size() : e, 1, '.');
}

std::string floatBody(double v, char conv, const Options& opt, std::string* prefix, bool* finite) {
  const bool upper = conv == 'F' || conv == 'E' || conv == 'G' || conv == 'A';
  *prefix = std::signbit(v) ? "-" : opt.plus ? "+" : opt.space ? " " : "";
  *finite = std::isfinite(v);
  // The sign comes from the sign bit and the digits from the absolute value, so -0.0 keeps its
  // minus and a sign never appears inside the body.
  const double a = std::fabs(v);
  if (std::isnan(v)) return upper ? "NAN" : "nan";
  if (std::isinf(v)) return upper ? "INF" : "inf";
  // The default of 6 serves f, e and g. The a conversion looks at opt.precision itself, because no
  // precision there means the shortest exact hex form.
  const int p = opt.precision < 0 ? 6 : opt.precision;
  std::string s;
  switch (conv) {
    case 'f':
    case 'F':
      s = toChars(a, std::chars_format::fixed, p);
      if (opt.alt && p == 0) s += '.';
      break;
    case 'e':
    case 'E':
      s = toChars(a, std::chars_format::scientific, p);
      if (opt.alt && p == 0) ensurePoint(s);
      break;
    case 'a':
    case 'A': {
      // to_chars writes hex without 0x, so that goes into the prefix after the sign: -3.0 becomes
      // "-0x" and "1.8p+1".
      s = opt.precision < 0 ? [&] {
        std::string b(64, '\0');
        auto r = std::to_chars(b.data(), b.data() + b.size(), a, std::chars_format::hex);
        b.resize(static_cast<size_t>(r.ptr - b.data()));
        return b;
      }()
                             : toChars(a, std::chars_format::hex, p);
      *prefix += upper ? "0X" : "0x";
      break;
    }
    default: {  // g, G
      // %g counts significant digits, so a precision of 0 is taken as 1.
      const int precision = p == 0 ? 1 : p;
      if (!opt.alt) {
        s = toChars(a, std::chars_format::general, precision);
      } else {
        // The general form drops trailing zeros, which '#' must keep, so the choice between fixed
        // and scientific is made by hand. The exponent is taken after rounding: 999999.9 at
        // precision 6 rounds to 1.00000e+06, so x is 6 and the scientific form is used. For 100.0,
        // x is 2 and three decimals give "100.000".
        const int x = exponentOf(toChars(a, std::chars_format::scientific, precision - 1));
        s = (precision > x && x >= -4) ? toChars(a, std::chars_format::fixed, precision - 1 - x)
                                       : toChars(a, std::chars_format::scientific, precision - 1);
        ensurePoint(s);
      }
    }
  }
  if (upper) {
    for (auto& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return s;
}

template <class C>
void appendAscii(std::basic_string<C>& out, std::string_view text) {
  for (unsigned char c : text) out += static_cast<C>(c);
}

// The overloads are picked by the widths of output and argument: equal widths are copied
// unchanged, differing ones converted. The field width is applied after this, so it counts
// converted units, not source characters.
void appendText(std::string& out, std::string_view narrow) {
  out.append(narrow);
}
void appendText(std::u16string& out, std::string_view narrow) {
  out += wideFromAnsi(narrow);
}
void appendText(std::string& out, std::u16string_view wide) {
  out += ansiFromWide(wide);
}
void appendText(std::u16string& out, std::u16string_view wide) {
  out.append(wide);
}

template <class C>
void pad(std::basic_string<C>& out, size_t count, C c) {
  out.append(count, c);
}

// Null gives an empty string. The longer size prefixes are tested before the shorter ones they
// start with (hh before h, I64 before I), and each look ahead stops at the terminator because the
// earlier character is compared first.
template <class C>
std::basic_string<C> formatImpl(const C* f, va_list ap) {
  constexpr bool kWide = sizeof(C) == 2;
  std::basic_string<C> out;
  if (!f) return out;
  while (*f) {
    if (*f != C('%')) {
      out += *f++;
      continue;
    }
    ++f;
    if (*f == C('%')) {
      out += *f++;
      continue;
    }
    Options opt;
    // Flags may come in any order and may repeat.
    for (;; ++f) {
      if (*f == C('-'))
        opt.left = true;
      else if (*f == C('+'))
        opt.plus = true;
      else if (*f == C(' '))
        opt.space = true;
      else if (*f == C('#'))
        opt.alt = true;
      else if (*f == C('0'))
        opt.zero = true;
      else
        break;
    }
    if (*f == C('*')) {
      int w = va_arg(ap, int);
      // A negative width from '*' means left alignment with its absolute value. INT32_MIN has no
      // positive counterpart, so it goes straight to the limit.
      if (w < 0) {
        opt.left = true;
        w = w == INT32_MIN ? kMaxField : -w;
      }
      opt.width = w;
      ++f;
    } else {
      while (*f >= C('0') && *f <= C('9')) {
        // Further digits are consumed but no longer added once the value is above 4096. It
        // therefore peaks at 40969 and cannot overflow before it is cut below.
        if (opt.width <= kMaxField) opt.width = opt.width * 10 + (*f - C('0'));
        ++f;
      }
    }
    if (*f == C('.')) {
      ++f;
      opt.precision = 0;
      if (*f == C('*')) {
        const int p = va_arg(ap, int);
        // A negative precision from '*' counts as not given.
        opt.precision = p < 0 ? -1 : p;
        ++f;
      } else {
        while (*f >= C('0') && *f <= C('9')) {
          if (opt.precision <= kMaxField) opt.precision = opt.precision * 10 + (*f - C('0'));
          ++f;
        }
      }
    }
    // Cut here once more because a value from '*' has not met any limit yet.
    if (opt.width > kMaxField) opt.width = kMaxField;
    if (opt.precision > kMaxField) opt.precision = kMaxField;

    Size size = Size::Int;
    int textWidth = 0;  // -1 narrow, 1 wide, 0 by the format's own width
    if (f[0] == C('h') && f[1] == C('h')) {
      size = Size::Char;
      f += 2;
    } else if (*f == C('h')) {
      size = Size::Short;
      textWidth = -1;
      ++f;
    } else if (f[0] == C('l') && f[1] == C('l')) {
      size = Size::Long64;
      f += 2;
    } else if (*f == C('l') || *f == C('w')) {
      textWidth = 1;  // a Windows long is 32 bits: the size stays Int
      ++f;
    } else if (*f == C('L')) {
      size = Size::LongDouble;
      ++f;
    } else if (f[0] == C('I') && f[1] == C('6') && f[2] == C('4')) {
      size = Size::Long64;
      f += 3;
    } else if (f[0] == C('I') && f[1] == C('3') && f[2] == C('2')) {
      f += 3;
    } else if (*f == C('I') || *f == C('z') || *f == C('t')) {
      size = Size::Pointer;
      ++f;
    } else if (*f == C('j')) {
      size = Size::Long64;
      ++f;
    }
    const C conv = *f;
    // A format that ends inside a conversion stops here, and the unfinished part is dropped.
    if (!conv) break;
    ++f;

    std::basic_string<C> body;
    std::string prefix;
    bool zeroPad = opt.zero && !opt.left;
    switch (conv) {
      case C('d'):
      case C('i'):
      case C('u'):
      case C('o'):
      case C('x'):
      case C('X'): {
        const char c = static_cast<char>(conv);
        const bool isSigned = c == 'd' || c == 'i';
        uint64_t magnitude = 0;
        bool negative = false;
        // Arguments shorter than int arrive promoted to int, so they are taken as int and then
        // cut: %hhd of 200 prints -56.
        if (isSigned) {
          int64_t v = 0;
          switch (size) {
            case Size::Long64:
              v = va_arg(ap, long long);
              break;
            case Size::Pointer:
              v = static_cast<int64_t>(va_arg(ap, intptr_t));
              break;
            case Size::Short:
              v = static_cast<int16_t>(va_arg(ap, int));
              break;
            case Size::Char:
              v = static_cast<int8_t>(va_arg(ap, int));
              break;
            default:
              v = va_arg(ap, int);
              break;
          }
          negative = v < 0;
          // Negated in unsigned arithmetic, since the smallest 64-bit value has no positive signed
          // form; its magnitude 9223372036854775808 fits here.
          magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else {
          switch (size) {
            case Size::Long64:
              magnitude = va_arg(ap, unsigned long long);
              break;
            case Size::Pointer:
              magnitude = va_arg(ap, uintptr_t);
              break;
            case Size::Short:
              magnitude = static_cast<uint16_t>(va_arg(ap, unsigned));
              break;
            case Size::Char:
              magnitude = static_cast<uint8_t>(va_arg(ap, unsigned));
              break;
            default:
              magnitude = va_arg(ap, unsigned);
              break;
          }
        }
        // A precision switches the 0 flag off for integers: %05.3d of 7 gives two spaces and
        // "007".
        if (opt.precision >= 0) zeroPad = false;
        appendAscii(body, integerBody(magnitude, negative, c, opt, &prefix));
        break;
      }
      case C('p'): {
        const auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        appendAscii(body, integerBody(v, false, 'p', opt, &prefix));
        break;
      }
      case C('f'):
      case C('F'):
      case C('e'):
      case C('E'):
      case C('g'):
      case C('G'):
      case C('a'):
      case C('A'): {
        const double v =
            size == Size::LongDouble ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
        bool finite = true;
        appendAscii(body, floatBody(v, static_cast<char>(conv), opt, &prefix, &finite));
        // Infinity and NaN are filled with blanks, as zeros would make "000inf".
        if (!finite) zeroPad = false;
        break;
      }
      case C('c'):
      case C('C'): {
        // h or l decides first. Otherwise the lower-case letter means the output's own width and
        // the upper-case one the other: in a narrow format %C compares false with false, so the
        // argument is wide.
        const bool wideArg = textWidth ? textWidth > 0 : ((conv == C('c')) == kWide);
        const int v = va_arg(ap, int);
        if (wideArg) {
          appendText(body, std::u16string_view(std::u16string(1, static_cast<char16_t>(v))));
        } else {
          const char ch = static_cast<char>(v);
          appendText(body, std::string_view(&ch, 1));
        }
        zeroPad = false;
        break;
      }
      case C('s'):
      case C('S'): {
        const bool wideArg = textWidth ? textWidth > 0 : ((conv == C('s')) == kWide);
        if (wideArg) {
          const char16_t* s = va_arg(ap, const char16_t*);
          std::u16string_view text = s ? std::u16string_view(s) : std::u16string_view(u"(null)");
          // The precision counts units of the argument before conversion. The whole text is
          // measured first, so it must end in a zero even when a precision is given.
          if (opt.precision >= 0 && text.size() > static_cast<size_t>(opt.precision))
            text = text.substr(0, opt.precision);
          appendText(body, text);
        } else {
          const char* s = va_arg(ap, const char*);
          std::string_view text = s ? std::string_view(s) : std::string_view("(null)");
          if (opt.precision >= 0 && text.size() > static_cast<size_t>(opt.precision))
            text = text.substr(0, opt.precision);
          appendText(body, text);
        }
        zeroPad = false;
        break;
      }
      case C('n'):
        (void)va_arg(ap, void*);  // never written: a format must not write to memory
        // The argument has been taken from the list all the same, so the conversions that follow
        // still get their own.
        continue;
      // Flags, width and size are dropped and no argument is taken: %5y comes out as "%y".
      default:
        // An unknown conversion is copied as it stands.
        out += C('%');
        out += conv;
        continue;
    }
    const size_t length = prefix.size() + body.size();
    // Compared before subtracting, as an unsigned difference would wrap for a body longer than the
    // width.
    const size_t fill = static_cast<size_t>(opt.width) > length ? opt.width - length : 0;
    // With width 6, -42 gives "-42" and three blanks when left-aligned, "-00042" with zero
    // padding, and three blanks and "-42" otherwise.
    if (opt.left) {
      appendAscii(out, prefix);
      out += body;
      pad(out, fill, C(' '));
    } else if (zeroPad) {
      appendAscii(out, prefix);
      pad(out, fill, C('0'));
      out += body;
    } else {
      pad(out, fill, C(' '));
      appendAscii(out, prefix);
      out += body;
    }
  }
  return out;
}

}  // namespace

// The list is used up by the call: the caller may do nothing more with it than va_end.
std::string formatNarrowV(const char* format, va_list args) {
  return formatImpl<char>(format, args);
}
std::u16string formatWideV(const char16_t* format, va_list args) {
  return formatImpl<char16_t>(format, args);
}

}  // namespace hcy

std::string luTfFormatString(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = hcy::formatNarrowV(format, ap);
  va_end(ap);
  return s;
}

std::u16string luTfFormatWString(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = hcy::formatWideV(format, ap);
  va_end(ap);
  return s;
}

std::u16string luTfAnsiToWide(const std::string& text) {
  std::u16string out;
  // Unlike wideFromAnsi there is no UTF-8 fallback, so a failed conversion looks the same as an
  // empty text.
  if (!hcy::codePages().toUtf16(hcy::kCpAcp, text, &out)) return {};
  return out;
}
