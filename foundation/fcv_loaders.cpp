#include "foundation/fcv_loaders.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/fcv_bigint.hpp"
#include "foundation/fcv_internal.hpp"
#include "foundation/number_text.hpp"
#include "foundation/text.hpp"

namespace hcy {
namespace {

bool invalid(LuTfFcvWarnings* warnings, size_t position) {
  warnings->bits |= kLuTfFcvInvalidData;
  warnings->errorPosition = static_cast<uint32_t>(position);
  return false;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The header of a value whose digits are in place.
bool loaded(LuTfFcvBcd* bcd, bool negative, size_t count, size_t fraction) {
  bcd->holds = 1;
  bcd->negative = negative;
  bcd->digitCount = static_cast<uint16_t>(count);
  bcd->fractionDigits = static_cast<uint16_t>(fraction);
  return true;
}

// Reads up to *textLength bytes; a zero byte ends the text earlier, and *textLength becomes its length.
bool readPlain(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t* textLength, char point,
               bool checkScale, unsigned scale) {
  const size_t length = *textLength;
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  if (i == length || text[i] == 0) {
    *textLength = i;
    bcdSetZero(bcd);
    return true;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    while (i < length && text[i] == ' ') ++i;
    if (i == length || !(isDigit(text[i]) || text[i] == point)) return invalid(warnings, i);
  } else if (!(isDigit(text[i]) || text[i] == point)) {
    return invalid(warnings, i);
  }
  unsigned n = 0, fraction = 0;
  uint8_t* d = bcd->digits;
  for (; i < length && isDigit(text[i]); ++i) {
    if (n == kLuTfFcvBcdMaxDigits) return invalid(warnings, i);
    d[n++] = static_cast<uint8_t>(text[i] - '0');
  }
  if (i < length && text[i] == point) {
    for (++i; i < length && isDigit(text[i]); ++i) {
      if (n == kLuTfFcvBcdMaxDigits) return invalid(warnings, i);
      d[n++] = static_cast<uint8_t>(text[i] - '0');
      ++fraction;
    }
  }
  const size_t end = i;
  while (i < length && text[i] == ' ') ++i;
  if (i != length && text[i] != 0) return invalid(warnings, i);
  *textLength = i;
  if (checkScale && fraction != scale) return invalid(warnings, end);
  if (n == 0) {  // a point without digits
    bcdSetZero(bcd);
    return true;
  }
  return loaded(bcd, negative, n, fraction);
}

#if defined(__SSE2__)
// readPlain for texts of up to 64 bytes in a buffer readable in whole 16-byte blocks: every byte
// classified at once into bit masks, the parse then on the masks.
constexpr size_t kVectorText = 64;

inline __m128i loadBlock(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Which bytes of a text are blanks, digits, decimal points and zero bytes, and which are the text's,
// one bit each.
struct TextClasses {
  uint64_t blank = 0, digit = 0, dot = 0, zero = 0, live = 0;
};

// The classes of the bytes of a text of up to 64 bytes, none past its end: its first zero byte or
// its length, stored in *end.
[[gnu::always_inline]] inline TextClasses classify(const char* text, size_t length, char point, size_t* end) {
  TextClasses m;
  const __m128i blanks = _mm_set1_epi8(' '), points = _mm_set1_epi8(point), nine = _mm_set1_epi8(9);
  const __m128i zeroChar = _mm_set1_epi8('0');
  auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))); };
  for (size_t b = 0; b * 16 < length; ++b) {
    const __m128i v = loadBlock(text + 16 * b);
    const unsigned shift = static_cast<unsigned>(16 * b);
    const __m128i value = _mm_sub_epi8(v, zeroChar);  // a digit's value; other bytes above 9 unsigned
    m.blank |= bits(_mm_cmpeq_epi8(v, blanks)) << shift;
    m.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(value, nine), value)) << shift;
    m.dot |= bits(_mm_cmpeq_epi8(v, points)) << shift;
    m.zero |= bits(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << shift;
  }
  const uint64_t inRange = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
  const uint64_t stop = m.zero | ~inRange;
  *end = stop ? static_cast<size_t>(__builtin_ctzll(stop)) : 64;
  m.live = *end >= 64 ? ~uint64_t{0} : (uint64_t{1} << *end) - 1;
  m.blank &= m.live;
  m.digit &= m.live;
  m.dot &= m.live;
  return m;
}

size_t runFrom(uint64_t mask, size_t i) {
  if (i >= 64) return 0;
  const uint64_t inverse = ~(mask >> i);
  return inverse ? static_cast<size_t>(__builtin_ctzll(inverse)) : 64 - i;
}

// Copies a run of n digit characters as digit values eight at a time. Each step may read and write up
// to seven bytes past the run: the text's buffer is readable in whole blocks past the value, and the
// digit form has room past any run of a text this short (what follows is written after it or lies
// beyond the digit count).
void copyDigitRun(uint8_t* to, const char* from, size_t n) {
  for (size_t k = 0; k < n; k += 8) fcvStore8(to + k, fcvLoad8(from + k) & (0x0F * kByteOnes));
}

// Sixteen text bytes from `start` on, out of the two blocks of the data buffer that hold them: the
// loads are of whole blocks where the copy into the buffer stored them, so that neither straddles
// stores still in flight, and the bytes are moved into place in the vector registers.
inline __m128i textFrom(const char* text, size_t start) {
  const char* base = text + (start & ~size_t{15});
  const __m128i a = loadBlock(base), b = loadBlock(base + 16);
  const unsigned r = static_cast<unsigned>(start & 15);
  // The words of the 32 bytes in pairs: a = (0, 1), middle = (1, 2), b = (2, 3); a start in the
  // upper half of the first block begins one word on.
  const __m128i middle = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
  const __m128i on = _mm_set1_epi64x(-static_cast<long long>(r >> 3));
  const __m128i low = _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, middle), on));
  const __m128i high = _mm_xor_si128(middle, _mm_and_si128(_mm_xor_si128(middle, b), on));
  const int bits = static_cast<int>(8 * (r & 7));
  // A shift by 64 gives zero, which is what a start on a word boundary needs.
  return _mm_or_si128(_mm_srl_epi64(low, _mm_cvtsi32_si128(bits)),
                      _mm_sll_epi64(high, _mm_cvtsi32_si128(64 - bits)));
}

// 0xFF in the bytes from n on: the sixteen bytes at kFromByte + 16 - n.
alignas(16) constexpr uint8_t kFromByte[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sixteen digits or fewer (sixteen only without a point) from the first one at intStart, into the
// digit form in one store: sixteen text bytes from the first digit, the digits after the point
// taken from the same bytes one on. Sixteen digits with a point would need a seventeenth byte.
constexpr bool movesInOneStore(size_t count, size_t fracRun) {
  return count < 16 || (count == 16 && fracRun == 0);
}
inline void moveShortDigits(uint8_t* to, const char* text, size_t intStart, size_t intRun) {
  const __m128i from = textFrom(text, intStart);
  const __m128i fraction =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFromByte + 16 - (intRun < 16 ? intRun : 16)));
  const __m128i digits =
      _mm_or_si128(_mm_andnot_si128(fraction, from), _mm_and_si128(fraction, _mm_srli_si128(from, 1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(digits, _mm_set1_epi8(0x0F)));
}

// The digits of a number text whose shape is known good, into the digit form.
inline bool finishPlain(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t* textLength,
                        size_t end, bool checkScale, unsigned scale, bool negative, size_t intStart,
                        size_t intRun, size_t fracStart, size_t fracRun, size_t digitsEnd) {
  *textLength = end;
  if (checkScale && fracRun != scale) return invalid(warnings, digitsEnd);
  const size_t count = intRun + fracRun;
  if (count == 0) {  // a point without digits
    bcdSetZero(bcd);
    return true;
  }
  if (movesInOneStore(count, fracRun)) {
    moveShortDigits(bcd->digits, text, intStart, intRun);
  } else {
    copyDigitRun(bcd->digits, text + intStart, intRun);
    copyDigitRun(bcd->digits + intRun, text + fracStart, fracRun);
  }
  return loaded(bcd, negative, count, fracRun);
}

// The parse by walking the masks: every shape the common one is not, with the position of a fault.
[[gnu::noinline]] bool walkPlain(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text,
                                 size_t* textLength, char point, bool checkScale, unsigned scale) {
  size_t end;
  const TextClasses m = classify(text, *textLength, point, &end);
  if ((m.live & ~m.blank) == 0) {  // blanks only
    *textLength = end;
    bcdSetZero(bcd);
    return true;
  }
  const uint64_t starts = m.digit | m.dot;
  size_t i = runFrom(m.blank, 0);
  // The sign without a branch (it differs from value to value): blanks after it are skipped the
  // same way, and none follow a digit or a point.
  const bool negative = text[i] == '-';
  i += static_cast<size_t>(negative | (text[i] == '+'));
  i += runFrom(m.blank, i);
  if (i >= end || !((starts >> i) & 1)) return invalid(warnings, i);
  const size_t intStart = i;
  const size_t intRun = runFrom(m.digit, i);
  i += intRun;
  size_t fracStart = i, fracRun = 0;
  if (i < end && ((m.dot >> i) & 1)) {
    fracStart = ++i;
    fracRun = runFrom(m.digit, i);
    i += fracRun;
  }
  const size_t digitsEnd = i;
  i += runFrom(m.blank, i);
  if (i != end) return invalid(warnings, i);
  return finishPlain(bcd, warnings, text, textLength, end, checkScale, scale, negative, intStart, intRun,
                     fracStart, fracRun, digitsEnd);
}

// The common shape of a number text of up to 64 bytes (blanks, a sign, blanks, one run of digits with
// at most one point, blanks) with sixteen digits or fewer, into the digit form; told from the masks at
// once rather than by a walk whose every step waits for the one before. A scale of -1 takes any
// number of fraction digits. False, with nothing reported, for everything else: the walk takes it.
[[gnu::always_inline]] inline bool readCommonNumberText(LuTfFcvBcd* bcd, const char* text, size_t length,
                                                        char point, int scale) {
  size_t end;
  const TextClasses m = classify(text, length, point, &end);
  const uint64_t filled = m.live & ~m.blank;
  if (filled == 0) {
    bcdSetZero(bcd);
    return true;
  }
  const unsigned first = static_cast<unsigned>(__builtin_ctzll(filled));
  const char lead = text[first];
  const uint64_t signBit = static_cast<uint64_t>(lead == '-' || lead == '+') << first;
  const uint64_t body = filled ^ signBit;
  if (!body) return false;
  const unsigned bodyFirst = static_cast<unsigned>(__builtin_ctzll(body));
  const unsigned bodyLast = 63 - static_cast<unsigned>(__builtin_clzll(body));
  const uint64_t run = body >> bodyFirst;
  const uint64_t points = m.dot & body;
  if ((run & (run + 1)) != 0 || (body & ~(m.digit | m.dot)) != 0 || (points & (points - 1)) != 0)
    return false;
  size_t intRun = bodyLast - bodyFirst + 1, fracRun = 0;
  if (points) {
    const unsigned at = static_cast<unsigned>(__builtin_ctzll(points));
    intRun = at - bodyFirst;
    fracRun = bodyLast - at;
  }
  const size_t count = intRun + fracRun;
  if ((scale >= 0 && fracRun != static_cast<unsigned>(scale)) || !movesInOneStore(count, fracRun))
    return false;
  if (count == 0) {  // a point without digits
    bcdSetZero(bcd);
    return true;
  }
  moveShortDigits(bcd->digits, text, bodyFirst, intRun);
  return loaded(bcd, lead == '-', count, fracRun);
}
#endif

bool readExponent(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t length, char point) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint8_t* d = bcd->digits;
  int n = 0, fraction = 0;
  if (i < length && isDigit(text[i])) {
    if (text[i] != '0') d[n++] = static_cast<uint8_t>(text[i] - '0');
    ++i;
  }
  if (i < length && text[i] == point) {
    for (++i; i < length && isDigit(text[i]); ++i) {
      if (n == kLuTfFcvBcdMaxDigits) return invalid(warnings, i);
      d[n++] = static_cast<uint8_t>(text[i] - '0');
      ++fraction;
    }
    while (fraction > 0 && d[n - 1] == 0) --n, --fraction;
  }
  if (i == length || !(text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd'))
    return invalid(warnings, i);
  ++i;
  if (i == length || !(text[i] == '+' || text[i] == '-')) return invalid(warnings, i);
  const bool expNegative = text[i++] == '-';
  int exponent = 0, expDigits = 0;
  for (; i < length && isDigit(text[i]) && expDigits < 3; ++i, ++expDigits)
    exponent = exponent * 10 + (text[i] - '0');
  if (expDigits < 2) return invalid(warnings, i);
  if (i != length) return invalid(warnings, i);
  if (expNegative) exponent = -exponent;

  int lead = 0;
  while (lead < n && d[lead] == 0) ++lead;
  if (lead == n) {
    bcdSetZero(bcd);
    return true;
  }
  int f = fraction - exponent;
  if (f < 0) {
    if (n - f > kLuTfFcvBcdMaxDigits) return invalid(warnings, length);
    std::memset(d + n, 0, -f);
    n -= f;
    f = 0;
  } else if (f > n) {
    if (f > kLuTfFcvBcdMaxDigits) return invalid(warnings, length);
    std::memmove(d + (f - n), d, n);
    std::memset(d, 0, f - n);
    n = f;
  }
  return loaded(bcd, negative, n, f);
}

}  // namespace

bool fcvReadNumberText(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t length,
                       char decimalPoint, bool exponentForm, bool checkScale, unsigned scale) {
  return exponentForm ? readExponent(bcd, warnings, text, length, decimalPoint)
                      : readPlain(bcd, warnings, text, &length, decimalPoint, checkScale, scale);
}

void fcvBinaryToBcd(LuTfFcvBcd* bcd, bool negative, uint64_t mantissa, int exponent, unsigned significant) {
  if (mantissa == 0) {
    bcdSetZero(bcd);
    return;
  }
  FcvBigUint x(mantissa);
  int fraction = 0;
  if (exponent >= 0) {
    x.shiftLeft(static_cast<size_t>(exponent));
  } else {
    // m / 2^k = m * 5^k / 10^k
    int k = -exponent;
    fraction = k;
    while (k >= 13) {
      x.mulAdd(1220703125u, 0);
      k -= 13;
    }
    uint32_t p = 1;
    while (k-- > 0) p *= 5;
    x.mulAdd(p, 0);
  }
  uint8_t* d = bcd->digits;
  int n = static_cast<int>(x.toDecimal(d, kLuTfFcvBcdMaxDigits));
  int drop = 0;
  if (n > static_cast<int>(significant)) {
    drop = n - static_cast<int>(significant);
    const bool up = d[significant] >= 5;
    n = static_cast<int>(significant);
    if (up) {
      int k = n - 1;
      while (k >= 0 && d[k] == 9) d[k--] = 0;
      if (k < 0) {
        d[0] = 1;  // 99..9 rounded up: 10..0, one digit more, kept as n digits times 10
        ++drop;
      } else {
        ++d[k];
      }
    }
  }
  int f = fraction - drop;
  if (f < 0) {
    std::memset(d + n, 0, -f);
    n -= f;
    f = 0;
  } else if (f > n) {
    std::memmove(d + (f - n), d, n);
    std::memset(d, 0, f - n);
    n = f;
  }
  while (f > 0 && d[n - 1] == 0) --n, --f;
  if (n == 0) {
    bcdSetZero(bcd);
    return;
  }
  bcd->holds = 1;
  bcd->negative = negative;
  bcd->digitCount = static_cast<uint16_t>(n);
  bcd->fractionDigits = static_cast<uint16_t>(f);
}

}  // namespace hcy

using hcy::bcdSetZero;

namespace {

// Lengths that the word-at-a-time loops take; longer values go byte by byte.
constexpr size_t kWordPacked = 32;
constexpr size_t kWordZoned = 64;

// The zone of a zoned digit and the zone of the last one of a negative value: EBCDIC for host
// fields, ASCII for PC fields (with the fixed-length files' own negative zone on upload).
uint8_t zoneOf(const LuTfFcvConverter* c) {
  return c->current.type == kLuTfFieldHostZoned ? 0xF0 : 0x30;
}
uint8_t negativeZoneOf(const LuTfFcvConverter* c) {
  if (c->current.type == kLuTfFieldHostZoned) return 0xD0;
  return c->upload && c->sourcePcType == hcy::kFcvPcFixed2 ? 0xB0 : 0x70;
}

void traceInvalid(const char* prefix, const LuTfFcvConverter* c, size_t length) {
  hcy::fcvTraceDump(prefix, c->data.get(), length);
}

// A length the form cannot have: invalid data at position 0, the value traced.
bool wrongLength(const LuTfFcvConverter* c, LuTfFcvWarnings* warnings, const char* trace, uint64_t n) {
  warnings->bits |= kLuTfFcvInvalidData;
  warnings->errorPosition = 0;
  traceInvalid(trace, c, c->fits(n) ? n : c->fieldLength);
  return false;
}

bool isFloatField(const LuTfFieldDesc& f) {
  return f.type == kLuTfFieldFloat4 || f.type == kLuTfFieldFloat8 || f.isFloat != 0;
}

}  // namespace

namespace {

// Fixed-position texts hold exactly the field's fraction digits (floats excepted).
bool checksScale(const LuTfFcvConverter* c) {
  return (c->sourcePcType == hcy::kFcvPcText || c->sourcePcType == hcy::kFcvPcUtf16Text) &&
         !isFloatField(c->current);
}

// Every case of number text: nulls, long texts, the exponent form, faults with their positions.
[[gnu::noinline]] bool setAnumGeneral(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd);
    return true;
  }
  const char* text = reinterpret_cast<const char*>(c->data.get());
  size_t length = c->fits(f.valueLength) ? f.valueLength : c->fieldLength;
  const bool checkScale = checksScale(c);
  const char point = static_cast<char>(c->decimalPoint);
  // The plain form first: a text it takes has no exponent letter, so only a text it refuses can be
  // one in the exponent form. The text ends at its first zero byte.
  LuTfFcvWarnings plain{};
#if defined(__SSE2__)
  // The data buffer is readable in whole blocks past the value (its slack).
  if (length <= hcy::kVectorText ? hcy::walkPlain(&c->bcd, &plain, text, &length, point, checkScale, f.scale)
                                 : hcy::readPlain(&c->bcd, &plain, text, &length, point, checkScale, f.scale))
    return true;
#else
  if (hcy::readPlain(&c->bcd, &plain, text, &length, point, checkScale, f.scale)) return true;
#endif
  length = strnlen(text, length);
  const std::string_view view(text, length);
  if ((f.flags & kLuTfFieldNumberAsText) && hcy::hasExponentChar(c->dbcs, view)) {
    if (hcy::fcvReadNumberText(&c->bcd, warnings, text, length, point, true, false, 0)) return true;
  } else {
    warnings->bits |= plain.bits;
    warnings->errorPosition = plain.errorPosition;
  }
  hcy::fcvTraceDump("luTfFcvSetAnum - invalid data - ", text, length);
  return false;
}

}  // namespace

bool luTfFcvSetAnum(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
#if defined(__SSE2__)
  // The common case: a short text of the common shape (the data buffer is readable in whole blocks
  // past the value, its slack).
  const LuTfFieldDesc& f = c->current;
  const uint64_t length = c->fits(f.valueLength) ? f.valueLength : c->fieldLength;
  if (!f.nullIndicator && length <= hcy::kVectorText &&
      hcy::readCommonNumberText(&c->bcd, reinterpret_cast<const char*>(c->data.get()), length,
                                static_cast<char>(c->decimalPoint), checksScale(c) ? f.scale : -1))
    return true;
#endif
  return setAnumGeneral(c, warnings);
}

bool luTfFcvSetIEEEFP(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const uint64_t n = f.length;
  if (n != 4 && n != 8) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = 0;
    hcy::fcvTrace("luTfFcvSetIEEEFP - length of data, " + hcy::decimalUnsigned(n) + " was incorrect");
    return false;
  }
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd);
    return true;
  }
  double value;
  float single = 0;
  if (n == 4) {
    std::memcpy(&single, c->data.get(), 4);
    value = single;
  } else {
    std::memcpy(&value, c->data.get(), 8);
  }
  char text[hcy::kNumberTextMax];
  size_t length;
  const unsigned wide = n == 4 ? 16 : 24;
  hcy::NumberFormat format;
  format.upper = true;
  if (f.notation != 0 && f.digitCount <= wide) {
    format.width = static_cast<int>(wide);
    format.zeroPad = true;
    length = hcy::formatFixed(text, sizeof text, value, format);
  } else if (f.notation == 0 && f.digitCount != 0) {
    format.precision = f.digitCount;
    length = hcy::formatExponent(text, sizeof text, value, format);
  } else {
    // No digit count to go by (every description but the upload's float fields bound for numeric
    // host fields), or more digits than fixed notation shows: all the digits that make the value.
    length = n == 4 ? hcy::formatShortestExponent(text, sizeof text, single)
                    : hcy::formatShortestExponent(text, sizeof text, value);
  }
  const bool exponentForm = std::memchr(text, 'E', length) != nullptr;
  if (length && hcy::fcvReadNumberText(&c->bcd, warnings, text, length, '.', exponentForm, false, 0))
    return true;
  if (!length) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = 0;
  }
  hcy::fcvTraceDump("luTfFcvSetAnum - invalid data - ", text, length);
  return false;
}

bool luTfFcvSetBin(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const uint64_t n = f.length;
  if (!(n >= 1 && n <= 4) && n != 8) return wrongLength(c, warnings, "luTfFcvSetBin - wrong data - ", n);
  int64_t value = 0;
  if (!f.nullIndicator) {
    const uint8_t* p = c->data.get();
    uint64_t raw = n == 8 ? hcy::fcvLoad8(p) : hcy::fcvLoadShort(p, n);
    if (c->sourcePcType == hcy::kFcvPcHostData || c->targetPcType == hcy::kFcvPcHostData)
      raw = __builtin_bswap64(raw) >> (64 - 8 * n);  // host byte order
    const unsigned shift = 64 - 8 * static_cast<unsigned>(n);
    value = static_cast<int64_t>(raw << shift) >> shift;  // sign-extended
  }
  // The magnitude without a branch on the sign, which differs from value to value.
  const bool negative = value < 0;
  const uint64_t signMask = static_cast<uint64_t>(value >> 63);
  const uint64_t magnitude = (static_cast<uint64_t>(value) ^ signMask) - signMask;
  // As many digits as the largest value of the length has (3, 5, 8, 10; 20 for eight bytes), the
  // digits of the number text fields made for binary columns; leading zeros pad.
  static constexpr unsigned kDigits[] = {0, 3, 5, 8, 10};
  unsigned count = n == 8 ? 20u : kDigits[n];
  uint8_t* d = c->bcd.digits;
  if (n != 8) {
    // Sixteen digits (magnitude below 10^10): two leading digits and eight, then the last `count`.
    const uint64_t high = magnitude / 100000000u;
    const uint64_t w0 = (high / 10) << 48 | (high % 10) << 56;
    const uint64_t w1 = hcy::fcvDigits8(magnitude % 100000000u);
    const unsigned start = 16 - count;
    const unsigned __int128 all = static_cast<unsigned __int128>(w1) << 64 | w0;
    const unsigned __int128 moved = all >> (8 * start);
    hcy::fcvStore16(d, static_cast<uint64_t>(moved), static_cast<uint64_t>(moved >> 64));
  } else {
    // Twenty-four digits (magnitude below 10^19): three leading digits and twice eight.
    const uint64_t top = magnitude / 10000000000000000ull;
    const uint64_t w0 = (top / 100) << 40 | (top / 10 % 10) << 48 | (top % 10) << 56;
    const uint64_t w1 = hcy::fcvDigits8(magnitude / 100000000u % 100000000u);
    const uint64_t w2 = hcy::fcvDigits8(magnitude % 100000000u);
    const unsigned bits = 8 * (24 - count);
    hcy::fcvStore8(d, w0 >> bits | w1 << (64 - bits));
    hcy::fcvStore8(d + 8, w1 >> bits | w2 << (64 - bits));
    hcy::fcvStore8(d + 16, w2 >> bits);
  }
  if (count < f.scale) {
    // More fraction digits than digits: leading zeros make up the difference.
    const unsigned add = f.scale - count;
    std::memmove(d + add, d, count);
    std::memset(d, 0, add);
    count = f.scale;
  }
  return hcy::loaded(&c->bcd, negative, count, f.scale);
}

namespace {

// Every case of zoned decimal: bad lengths, nulls, more than sixteen digits, invalid data with its
// position. Apart from the common case below so that its register saves stay off that path.
[[gnu::noinline]] bool setZonedGeneral(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.length;
  if (n == 0 || n > kLuTfFcvBcdMaxDigits || !c->fits(n))
    return wrongLength(c, warnings, "luTfFcvSetZoned - wrong data - ", n);
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd, static_cast<uint16_t>(n), f.scale);
    return true;
  }
  const uint8_t zone = zoneOf(c), negativeZone = negativeZoneOf(c);
  const uint8_t* __restrict p = c->data.get();
  uint8_t* __restrict d = c->bcd.digits;
  bool bad = false;
  if (n <= kWordZoned) {
    // Eight bytes at a time: the zones of all but the last byte, the digits of all.
    uint64_t wrong = 0;
    for (size_t k = 0; k < n; k += 8) {
      const uint64_t w = hcy::fcvLoad8(p + k);
      const uint64_t digits = w & (0x0F * hcy::kByteOnes);
      const uint64_t zones = (w & (0xF0 * hcy::kByteOnes)) ^ (zone * hcy::kByteOnes);
      wrong |=
          (zones & hcy::fcvLowBytes(n - k - 1)) | (hcy::fcvAboveNine(digits) & hcy::fcvLowBytes(n - k - 1));
      hcy::fcvStore8(d + k, digits);
    }
    bad = wrong != 0;
  } else {
    for (size_t i = 0; i + 1 < n; ++i) bad |= (p[i] & 0xF0) != zone || (p[i] & 0x0F) > 9;
  }
  if (bad) {
    size_t i = 0;
    while (i + 1 < n && (p[i] & 0xF0) == zone && (p[i] & 0x0F) <= 9) ++i;
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = static_cast<uint32_t>(i);
    traceInvalid("luTfFcvSetZoned - wrong data - ", c, n);
    return false;
  }
  if (n > kWordZoned)
    for (size_t i = 0; i + 1 < n; ++i) d[i] = p[i] & 0x0F;
  const uint8_t last = p[n - 1];
  if ((last & 0x0F) > 9) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = static_cast<uint32_t>(n - 1);
    traceInvalid("luTfFcvSetZoned - wrong data - ", c, n);
    return false;
  }
  d[n - 1] = last & 0x0F;
  return hcy::loaded(&c->bcd, (last & 0xF0) == negativeZone, n, f.scale);
}

}  // namespace

bool luTfFcvSetZoned(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
#if defined(__SSE2__)
  // The common case: a value that is there, of sixteen digits or fewer, every zone and digit good.
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.length;
  if (n >= 1 && n <= 16 && c->fits(n) && !f.nullIndicator) {
    // One vector: the zones of all but the last byte, the digits of all.
    const uint8_t* p = c->data.get();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i digits = _mm_and_si128(v, _mm_set1_epi8(0x0F));
    const unsigned zoneOk = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF0))),
                                         _mm_set1_epi8(static_cast<char>(zoneOf(c))))));
    const unsigned digitBad =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9))));
    const unsigned bad = ((~zoneOk & ((1u << (n - 1)) - 1)) | digitBad) & ((1u << n) - 1);
    if (!bad) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c->bcd.digits), digits);
      return hcy::loaded(&c->bcd, (p[n - 1] & 0xF0) == negativeZoneOf(c), n, f.scale);
    }
  }
#endif
  return setZonedGeneral(c, warnings);
}

namespace {

// Without a branch on D: the sign differs from value to value (the fixed-length files' B is rare).
bool packedIsNegative(const LuTfFcvConverter* c, uint8_t sign) {
  return (sign == 0x0D) | (sign == 0x0B && c->current.type == kLuTfFieldPacked && c->upload &&
                           c->sourcePcType == hcy::kFcvPcFixed2);
}

// Every case of packed decimal: bad lengths, nulls, fields of more than 8 bytes, invalid data with its
// position. Apart from the common case below so that its register saves stay off that path.
[[gnu::noinline]] bool setPackedGeneral(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.length;
  const size_t count = 2 * n - 1;
  if (n == 0 || count > kLuTfFcvBcdMaxDigits || !c->fits(n))
    return wrongLength(c, warnings, "luTfFcvSetPacked - wrong data - ", n);
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd, static_cast<uint16_t>(count), f.scale);
    return true;
  }
  const uint8_t* __restrict p = c->data.get();
  uint8_t* __restrict d = c->bcd.digits;
  uint64_t bad = 0;
  if (n <= kWordPacked) {
    // Eight bytes at a time: both nibbles of each byte checked and spread to two digits (the data
    // buffer's slack covers the read beyond the value, the digit room the write beyond the digits).
    for (size_t k = 0; k < n; k += 8) {
      const uint64_t w = hcy::fcvLoad8(p + k);
      const uint64_t hi = (w >> 4) & (0x0F * hcy::kByteOnes), lo = w & (0x0F * hcy::kByteOnes);
      const size_t left = n - k;
      bad |= (hcy::fcvAboveNine(hi) & hcy::fcvLowBytes(left)) |
             (hcy::fcvAboveNine(lo) & hcy::fcvLowBytes(left - 1));
#if defined(__SSE2__)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * k),
                       _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(hi)),
                                         _mm_cvtsi64_si128(static_cast<int64_t>(lo))));
#else
      for (unsigned j = 0; j < 8; ++j) {
        d[2 * k + 2 * j] = static_cast<uint8_t>(hi >> (8 * j));
        d[2 * k + 2 * j + 1] = static_cast<uint8_t>(lo >> (8 * j));
      }
#endif
    }
  } else {
    for (size_t i = 0; i + 1 < n; ++i) {
      const uint8_t hi = p[i] >> 4, lo = p[i] & 0x0F;
      d[2 * i] = hi;
      d[2 * i + 1] = lo;
      bad |= (hi > 9) | (lo > 9);
    }
    d[count - 1] = p[n - 1] >> 4;
    bad |= d[count - 1] > 9;
  }
  const uint8_t sign = p[n - 1] & 0x0F;
  if (bad) {
    for (size_t i = 0; i < count; ++i)
      d[i] = static_cast<uint8_t>(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F);
    size_t at = 0;
    while (d[at] <= 9) ++at;
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = static_cast<uint32_t>(at);
    traceInvalid("luTfFcvSetPacked - wrong data - ", c, n);
    return false;
  }
  return hcy::loaded(&c->bcd, packedIsNegative(c, sign), count, f.scale);
}

}  // namespace

bool luTfFcvSetPacked(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
#if defined(__SSE2__)
  // The common case: a value that is there, of up to 8 bytes (15 digits), every digit good. Both
  // nibbles of each byte spread to two digit bytes in one vector.
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.length;
  if (n >= 1 && n <= 8 && c->fits(n) && !f.nullIndicator) {
    const uint8_t* p = c->data.get();
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i digits =
        _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(v, 4), nibble), _mm_and_si128(v, nibble));
    const unsigned count = static_cast<unsigned>(2 * n - 1);
    const unsigned bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)))) &
                         ((1u << count) - 1);
    if (!bad) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c->bcd.digits), digits);
      return hcy::loaded(&c->bcd, packedIsNegative(c, p[n - 1] & 0x0F), count, f.scale);
    }
  }
#endif
  return setPackedGeneral(c, warnings);
}

bool luTfFcvSetBasFloat(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.type == kLuTfFieldBasicFloat4 ? 4 : 8;
  if (f.length < n || !c->fits(n))
    return wrongLength(c, warnings, "luTfFcvSetBasFloat - bad data - ", f.length);
  const uint8_t* p = c->data.get();
  if (f.nullIndicator || p[n - 1] == 0) {
    bcdSetZero(&c->bcd);
  } else {
    // Exponent byte with bias 129 around an implied leading 1; sign in the top bit of the byte before.
    const bool negative = (p[n - 2] & 0x80) != 0;
    uint64_t mantissa = p[n - 2] & 0x7F;
    for (size_t i = n - 2; i-- > 0;) mantissa = mantissa << 8 | p[i];
    const int bits = static_cast<int>(n * 8 - 9);  // 23 or 55 stored mantissa bits
    mantissa |= uint64_t{1} << bits;
    hcy::fcvBinaryToBcd(&c->bcd, negative, mantissa, p[n - 1] - 129 - bits, 15);
  }
  c->bcd.holds = 1;
  return true;
}
