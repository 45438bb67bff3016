/*
 * Formats printf-style text for narrow and UTF-16 output with one set of templates on the
 * character type. formatImpl copies plain text and, for each conversion, parses a Spec, lets
 * convert take the argument and build a body and a separate sign or prefix, and lets appendField
 * pad the two to the width. One va_list is shared by pointer through all of these steps, so
 * arguments must be taken exactly in format order: width, precision, value. Numbers are built as
 * ASCII and widened unit by unit; only text arguments go through the code page.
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

// Bounds width and precision, and with them the padding and the digit buffer that one conversion
// can ask for.
constexpr int kMaxField = 4096;

// UTF-8 stands in when the code page conversion fails, so the text still appears in the output;
// wideFromAnsi does the same in the other direction.
std::string ansiFromWide(std::u16string_view text) {
  std::string out;
  if (!codePages().fromUtf16(kCpAcp, text, &out)) out = toUtf8(text);
  return out;
}

std::u16string wideFromAnsi(std::string_view text) {
  std::u16string out;
  if (!codePages().toUtf16(kCpAcp, text, &out)) out = fromUtf8(text);
  return out;
}

struct Options {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // -1 means that no precision was given, which differs from 0: %.0d of 0 prints no digits, %d of
  // 0 prints one.
  int precision = -1;
};

// Integer conversions treat LongDouble like Int, and floating conversions look only for
// LongDouble.
enum class Size { Int, Char, Short, Long64, Pointer, LongDouble };

std::string unsignedDigits(uint64_t v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  // The loop body runs before the test so that 0 gives "0" and not an empty string.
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
  // An explicit precision of 0 prints the value 0 as no digits; the prefix and the width still
  // apply.
  if (opt.precision == 0 && magnitude == 0) digits.clear();
  // Precision is a minimum count of digits, without the sign: %.5d of -42 has the body "00042" and
  // the prefix "-".
  if (opt.precision > static_cast<int>(digits.size())) digits.insert(0, opt.precision - digits.size(), '0');
  if (conv == 'd' || conv == 'i') {
    *prefix = negative ? "-" : opt.plus ? "+" : opt.space ? " " : "";
  } else if (opt.alt && conv == 'o' && (digits.empty() || digits[0] != '0')) {
    // The alternate octal form needs one leading zero, so none is added when precision already
    // supplied it; an empty body from %#.0o of 0 becomes "0".
    digits.insert(0, 1, '0');
  } else if ((opt.alt && magnitude != 0 && (conv == 'x' || conv == 'X')) || conv == 'p') {
    *prefix = conv == 'X' ? "0X" : "0x";
  }
  return digits;
}

// Reads the decimal exponent from lower-case scientific text: "1.5e+07" gives 7 and "2e-05" gives
// -5. The plus sign is skipped by hand because std::from_chars does not accept one.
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
  // The largest double has 309 digits before the point in fixed form, so 340 units beyond the
  // precision hold those digits, the point and any exponent. The precision must not be negative
  // here.
  std::string buf(static_cast<size_t>(precision) + 340, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

// The point goes before the exponent when there is one: "1e+05" becomes "1.e+05" and "100000"
// becomes "100000.".
void ensurePoint(std::string& s) {
  if (s.find('.') != std::string::npos) return;
  const size_t e = s.find_first_of("eEp");
  s.insert(e == std::string::npos ? s.size() : e, 1, '.');
}

// The sign comes from the sign bit, so negative zero prints as "-0.000000", and the body is always
// built from the absolute value. *finite tells the caller that infinities and NaNs must not be
// filled with zeros.
std::string floatBody(double v, char conv, const Options& opt, std::string* prefix, bool* finite) {
  const bool upper = conv == 'F' || conv == 'E' || conv == 'G' || conv == 'A';
  *prefix = std::signbit(v) ? "-" : opt.plus ? "+" : opt.space ? " " : "";
  *finite = std::isfinite(v);
  const double a = std::fabs(v);
  if (std::isnan(v)) return upper ? "NAN" : "nan";
  if (std::isinf(v)) return upper ? "INF" : "inf";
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
      // Without a precision, %a takes the shortest hexadecimal form that gives the value back
      // exactly, not the default of 6 used by the other conversions. std::to_chars writes no "0x",
      // so it joins the sign in the prefix and zero fill lands after it.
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
    // Precision counts significant digits here, so 0 is taken as 1.
    default: {  // g, G
      const int precision = p == 0 ? 1 : p;
      if (!opt.alt) {
        s = toChars(a, std::chars_format::general, precision);
      } else {
        // The general form drops trailing zeros, which '#' must keep, so the choice between fixed
        // and scientific is made here. The exponent is read from the rounded text: 999999.9 at
        // precision 6 rounds to 1.00000e+06, so x is 6 and the scientific form is used, while
        // 100000 has x = 5 and becomes "100000.".
        const int x = exponentOf(toChars(a, std::chars_format::scientific, precision - 1));
        s = (precision > x && x >= -4) ? toChars(a, std::chars_format::fixed, precision - 1 - x)
                                       : toChars(a, std::chars_format::scientific, precision - 1);
        ensurePoint(s);
      }
    }
  }
  // Raising the case comes last because exponentOf and the hexadecimal digits work on lower-case
  // text; the prefix already has its own case.
  if (upper) {
    for (auto& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return s;
}

template <class C>
void appendAscii(std::basic_string<C>& out, std::string_view text) {
  // Going through unsigned char keeps a unit above 127 from being sign-extended when it is
  // widened.
  for (unsigned char c : text) out += static_cast<C>(c);
}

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

// One conversion's flags, width, precision and argument size, as read from its format.
struct Spec {
  Options opt;
  Size size = Size::Int;
  int textWidth = 0;  // -1 narrow, 1 wide, 0 by the format's own width
};

// A width or precision of digits (bounded) from f on.
template <class C>
const C* parseDigits(const C* f, int* value) {
  while (*f >= C('0') && *f <= C('9')) {
    // Digits past the bound are consumed but no longer added, so the value stays below 41000 and
    // cannot overflow; 99999 stops at 9999 and is later cut to 4096.
    if (*value <= kMaxField) *value = *value * 10 + (*f - C('0'));
    ++f;
  }
  return f;
}

// Flags may come in any order and repeat. A '0' is a flag only here, before the width: in "%010d"
// the first 0 is the flag and the width is 10.
template <class C>
const C* parseFlags(const C* f, Options* opt) {
  for (;; ++f) {
    if (*f == C('-'))
      opt->left = true;
    else if (*f == C('+'))
      opt->plus = true;
    else if (*f == C(' '))
      opt->space = true;
    else if (*f == C('#'))
      opt->alt = true;
    else if (*f == C('0'))
      opt->zero = true;
    else
      return f;
  }
}

// The width and the precision, either of which may be taken from the arguments ('*').
template <class C>
const C* parseWidthAndPrecision(const C* f, va_list* ap, Options* opt) {
  if (*f == C('*')) {
    int w = va_arg(*ap, int);
    // A negative width argument means left alignment with its absolute value. INT32_MIN has no
    // positive counterpart in an int, so it takes the largest width instead.
    if (w < 0) {
      opt->left = true;
      w = w == INT32_MIN ? kMaxField : -w;
    }
    opt->width = w;
    ++f;
  } else {
    f = parseDigits(f, &opt->width);
  }
  if (*f == C('.')) {
    ++f;
    // A point without digits means precision 0; a negative precision argument counts as none
    // given.
    opt->precision = 0;
    if (*f == C('*')) {
      const int p = va_arg(*ap, int);
      opt->precision = p < 0 ? -1 : p;
      ++f;
    } else {
      f = parseDigits(f, &opt->precision);
    }
  }
  if (opt->width > kMaxField) opt->width = kMaxField;
  if (opt->precision > kMaxField) opt->precision = kMaxField;
  return f;
}

template <class C>
const C* parseSize(const C* f, Spec* spec) {
  // Longer sizes are tested before their own beginnings: hh before h, ll before l, I64 and I32
  // before I. Each && stops at the first mismatch, so nothing is read past the format's
  // terminator.
  if (f[0] == C('h') && f[1] == C('h')) {
    spec->size = Size::Char;
    return f + 2;
  }
  if (*f == C('h')) {
    spec->size = Size::Short;
    spec->textWidth = -1;
    return f + 1;
  }
  if (f[0] == C('l') && f[1] == C('l')) {
    spec->size = Size::Long64;
    return f + 2;
  }
  if (*f == C('l') || *f == C('w')) {
    spec->textWidth = 1;  // a Windows long is 32 bits: the size stays Int
    return f + 1;
  }
  if (*f == C('L')) {
    spec->size = Size::LongDouble;
    return f + 1;
  }
  if (f[0] == C('I') && f[1] == C('6') && f[2] == C('4')) {
    spec->size = Size::Long64;
    return f + 3;
  }
  // I32 is consumed without a change, because Int is already 32 bits.
  if (f[0] == C('I') && f[1] == C('3') && f[2] == C('2')) return f + 3;
  if (*f == C('I') || *f == C('z') || *f == C('t')) {
    spec->size = Size::Pointer;
    return f + 1;
  }
  if (*f == C('j')) {
    spec->size = Size::Long64;
    return f + 1;
  }
  return f;
}

// The magnitude of an integer argument of the size given, with its sign for a signed conversion.
uint64_t integerArgument(va_list* ap, Size size, bool isSigned, bool* negative) {
  *negative = false;
  if (isSigned) {
    int64_t v = 0;
    switch (size) {
      case Size::Long64:
        v = va_arg(*ap, long long);
        break;
      case Size::Pointer:
        v = static_cast<int64_t>(va_arg(*ap, intptr_t));
        break;
      case Size::Short:
        // Short and char arguments arrive promoted to int, so they are taken as int and then
        // narrowed: %hd of 65535 gives -1, and %hhu of 300 gives 44.
        v = static_cast<int16_t>(va_arg(*ap, int));
        break;
      case Size::Char:
        v = static_cast<int8_t>(va_arg(*ap, int));
        break;
      default:
        v = va_arg(*ap, int);
        break;
    }
    *negative = v < 0;
    // Negating in unsigned arithmetic also covers the smallest 64-bit value, whose magnitude
    // 9223372036854775808 does not fit in int64_t.
    return *negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  }
  switch (size) {
    case Size::Long64:
      return va_arg(*ap, unsigned long long);
    case Size::Pointer:
      return va_arg(*ap, uintptr_t);
    case Size::Short:
      return static_cast<uint16_t>(va_arg(*ap, unsigned));
    case Size::Char:
      return static_cast<uint8_t>(va_arg(*ap, unsigned));
    default:
      return va_arg(*ap, unsigned);
  }
}

// The text of a %c or %s conversion (precision cuts a string).
template <class C>
void textBody(C conv, const Spec& spec, va_list* ap, std::basic_string<C>* body) {
  constexpr bool kWide = sizeof(C) == 2;
  const bool character = conv == C('c') || conv == C('C');
  const C ownWidth = character ? C('c') : C('s');  // the form that takes the format's own width
  // An explicit h, l or w wins. Otherwise the lower-case letter takes the format's own width and
  // the upper-case one the other: in a narrow format %s is narrow and %S wide, in a wide format
  // the reverse.
  const bool wideArg = spec.textWidth ? spec.textWidth > 0 : ((conv == ownWidth) == kWide);
  const int precision = spec.opt.precision;
  if (character) {
    const int v = va_arg(*ap, int);
    if (wideArg) {
      // The temporary string lives until the call ends, so the view on it stays valid. Being one
      // unit long, it also keeps a zero character.
      appendText(*body, std::u16string_view(std::u16string(1, static_cast<char16_t>(v))));
    } else {
      const char ch = static_cast<char>(v);
      appendText(*body, std::string_view(&ch, 1));
    }
  } else if (wideArg) {
    const char16_t* s = va_arg(*ap, const char16_t*);
    std::u16string_view text = s ? std::u16string_view(s) : std::u16string_view(u"(null)");
    // Precision counts the argument's own units, before any change of width. The length is
    // measured first, so the string needs its terminator even when a precision is given.
    if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text = text.substr(0, precision);
    appendText(*body, text);
  } else {
    const char* s = va_arg(*ap, const char*);
    std::string_view text = s ? std::string_view(s) : std::string_view("(null)");
    if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text = text.substr(0, precision);
    appendText(*body, text);
  }
}

enum class Converted { kValue, kNothing, kUnknown };

// The body and sign or prefix of one conversion, its argument taken; *zeroPad cleared where zeros
// would be wrong.
template <class C>
Converted convert(C conv, const Spec& spec, va_list* ap, std::basic_string<C>* body, std::string* prefix,
                  bool* zeroPad) {
  switch (conv) {
    case C('d'):
    case C('i'):
    case C('u'):
    case C('o'):
    case C('x'):
    case C('X'): {
      const char c = static_cast<char>(conv);
      bool negative = false;
      const uint64_t magnitude = integerArgument(ap, spec.size, c == 'd' || c == 'i', &negative);
      // An integer precision switches off the '0' flag: %08.3d of 5 gives five blanks and "005".
      if (spec.opt.precision >= 0) *zeroPad = false;
      appendAscii(*body, integerBody(magnitude, negative, c, spec.opt, prefix));
      return Converted::kValue;
    }
    case C('p'): {
      const auto v = reinterpret_cast<uintptr_t>(va_arg(*ap, void*));
      appendAscii(*body, integerBody(v, false, 'p', spec.opt, prefix));
      return Converted::kValue;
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
          spec.size == Size::LongDouble ? static_cast<double>(va_arg(*ap, long double)) : va_arg(*ap, double);
      bool finite = true;
      appendAscii(*body, floatBody(v, static_cast<char>(conv), spec.opt, prefix, &finite));
      if (!finite) *zeroPad = false;
      return Converted::kValue;
    }
    case C('c'):
    case C('C'):
    case C('s'):
    case C('S'):
      textBody(conv, spec, ap, body);
      *zeroPad = false;
      return Converted::kValue;
    case C('n'):
      (void)va_arg(*ap, void*);  // never written: a format must not write to memory
      // The argument is still taken, so that later conversions read their own arguments.
      return Converted::kNothing;
    default:
      // No argument is taken for an unknown letter, though a '*' before it has already used one.
      return Converted::kUnknown;
  }
}

// The converted field padded to its width: on the right when left-aligned, with zeros after the sign
// or prefix, else with blanks before.
template <class C>
void appendField(std::basic_string<C>& out, const Options& opt, const std::string& prefix,
                 const std::basic_string<C>& body, bool zeroPad) {
  const size_t length = prefix.size() + body.size();
  // The comparison comes before the subtraction because both are unsigned; a field longer than its
  // width is never cut.
  const size_t fill = static_cast<size_t>(opt.width) > length ? opt.width - length : 0;
  if (opt.left) {
    appendAscii(out, prefix);
    out += body;
    pad(out, fill, C(' '));
  } else if (zeroPad) {
    // Zeros go between prefix and body: %06d of -42 gives "-00042", where blanks would give "
    // -42".
    appendAscii(out, prefix);
    pad(out, fill, C('0'));
    out += body;
  } else {
    pad(out, fill, C(' '));
    appendAscii(out, prefix);
    out += body;
  }
}

// A null format gives an empty string.
template <class C>
std::basic_string<C> formatImpl(const C* f, va_list* ap) {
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
    Spec spec;
    // The calls nest from the inside out: flags, then width and precision, then size, each
    // returning where the next starts.
    f = parseSize(parseWidthAndPrecision(parseFlags(f, &spec.opt), ap, &spec.opt), &spec);
    const C conv = *f;
    // A format that ends inside a conversion drops the unfinished part.
    if (!conv) break;
    ++f;
    std::basic_string<C> body;
    std::string prefix;
    // Decided after parsing because a negative '*' width can also set left alignment, which
    // overrides zero fill.
    bool zeroPad = spec.opt.zero && !spec.opt.left;
    switch (convert(conv, spec, ap, &body, &prefix, &zeroPad)) {
      case Converted::kValue:
        appendField(out, spec.opt, prefix, body, zeroPad);
        break;
      case Converted::kNothing:
        break;
      case Converted::kUnknown:  // copied as it stands
        // Only the percent sign and the letter are copied; flags, width and size are dropped, so
        // "%5y" gives "%y".
        out += C('%');
        out += conv;
        break;
    }
  }
  return out;
}

// The arguments are read through a copy of the list, which the helpers share by pointer.
template <class C>
std::basic_string<C> formatList(const C* f, va_list args) {
  va_list ap;
  // The copy leaves the caller's list where it was. It also makes &ap a true va_list pointer:
  // where va_list is an array type, the parameter has decayed to a pointer and its address would
  // have the wrong type.
  va_copy(ap, args);
  std::basic_string<C> out = formatImpl(f, &ap);
  va_end(ap);
  return out;
}

}  // namespace

std::string formatNarrowV(const char* format, va_list args) {
  return formatList<char>(format, args);
}
std::u16string formatWideV(const char16_t* format, va_list args) {
  return formatList<char16_t>(format, args);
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
  // Unlike wideFromAnsi, a failed conversion here does not fall back to UTF-8.
  if (!hcy::codePages().toUtf16(hcy::kCpAcp, text, &out)) return {};
  return out;
}
