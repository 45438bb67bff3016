#include "foundation/fcv_loaders.hpp"

#include <cstring>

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readPlain(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t length, char point,
               bool checkScale, unsigned scale) {
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  if (i == length) {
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
  if (i != length) return invalid(warnings, i);
  if (checkScale && fraction != scale) return invalid(warnings, end);
  if (n == 0) {  // a point without digits
    bcdSetZero(bcd);
    return true;
  }
  bcd->holds = 1;
  bcd->negative = negative;
  bcd->digitCount = static_cast<uint16_t>(n);
  bcd->fractionDigits = static_cast<uint16_t>(fraction);
  return true;
}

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
  for (; i < length && isDigit(text[i]) && expDigits < 3; ++i, ++expDigits) exponent = exponent * 10 + (text[i] - '0');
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
  bcd->holds = 1;
  bcd->negative = negative;
  bcd->digitCount = static_cast<uint16_t>(n);
  bcd->fractionDigits = static_cast<uint16_t>(f);
  return true;
}

}  // namespace

bool fcvReadNumberText(LuTfFcvBcd* bcd, LuTfFcvWarnings* warnings, const char* text, size_t length,
                       char decimalPoint, bool exponentForm, bool checkScale, unsigned scale) {
  return exponentForm ? readExponent(bcd, warnings, text, length, decimalPoint)
                      : readPlain(bcd, warnings, text, length, decimalPoint, checkScale, scale);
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

void traceInvalid(const char* prefix, const LuTfFcvConverter* c, size_t length) {
  hcy::fcvTraceDump(prefix, c->data.get(), length);
}

bool isFloatField(const LuTfFieldDesc& f) {
  return f.type == kLuTfFieldFloat4 || f.type == kLuTfFieldFloat8 || f.isFloat != 0;
}

}  // namespace

bool luTfFcvSetAnum(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd);
    return true;
  }
  const char* text = reinterpret_cast<const char*>(c->data.get());
  const size_t length = strnlen(text, c->fits(f.valueLength) ? f.valueLength : c->fieldLength);
  const std::string_view view(text, length);
  const bool exponentForm = (f.flags & kLuTfFieldNumberAsText) && hcy::hasExponentChar(c->dbcs, view);
  const bool checkScale = (c->sourcePcType == hcy::kFcvPcText || c->sourcePcType == hcy::kFcvPcUtf16Text) &&
                          !isFloatField(f);
  if (hcy::fcvReadNumberText(&c->bcd, warnings, text, length, static_cast<char>(c->decimalPoint), exponentForm,
                             checkScale, f.scale))
    return true;
  hcy::fcvTraceDump("luTfFcvSetAnum - invalid data - ", text, length);
  return false;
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
  if (length && hcy::fcvReadNumberText(&c->bcd, warnings, text, length, '.', exponentForm, false, 0)) return true;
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
  if (!(n >= 1 && n <= 4) && n != 8) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = 0;
    traceInvalid("luTfFcvSetBin - wrong data - ", c, c->fits(n) ? n : c->fieldLength);
    return false;
  }
  int64_t value = 0;
  if (!f.nullIndicator) {
    uint8_t bytes[8];
    if (c->sourcePcType == hcy::kFcvPcHostData || c->targetPcType == hcy::kFcvPcHostData)
      luTfReverseBytes(bytes, c->data.get(), n);
    else
      std::memcpy(bytes, c->data.get(), n);
    uint64_t raw = 0;
    for (size_t i = n; i-- > 0;) raw = raw << 8 | bytes[i];
    if (n < 8) {
      const unsigned shift = 64 - 8 * static_cast<unsigned>(n);
      value = static_cast<int64_t>(raw << shift) >> shift;
    } else {
      value = static_cast<int64_t>(raw);
    }
  }
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The digits "%010d" / "%021lld" print: the width less the sign, or more when the value needs it.
  uint8_t tmp[24];
  unsigned k = 0;
  do {
    tmp[k++] = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  const unsigned width = (n == 8 ? 21u : 10u) - (negative ? 1u : 0u);
  unsigned digits = k > width ? k : width;
  if (digits < f.scale) digits = f.scale;
  uint8_t* d = c->bcd.digits;
  const unsigned zeros = digits - k;
  std::memset(d, 0, zeros);
  for (unsigned i = 0; i < k; ++i) d[zeros + i] = tmp[k - 1 - i];
  c->bcd.holds = 1;
  c->bcd.negative = negative;
  c->bcd.digitCount = static_cast<uint16_t>(digits);
  c->bcd.fractionDigits = f.scale;
  return true;
}

bool luTfFcvSetZoned(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.length;
  if (n == 0 || n > kLuTfFcvBcdMaxDigits || !c->fits(n)) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = 0;
    traceInvalid("luTfFcvSetZoned - wrong data - ", c, c->fits(n) ? n : c->fieldLength);
    return false;
  }
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd, static_cast<uint16_t>(n), f.scale);
    return true;
  }
  const bool ebcdic = f.type == kLuTfFieldHostZoned;
  const uint8_t zone = ebcdic ? 0xF0 : 0x30;
  uint8_t negativeZone = ebcdic ? 0xD0 : 0x70;
  if (!ebcdic && c->upload && c->sourcePcType == hcy::kFcvPcFixed2) negativeZone = 0xB0;
  const uint8_t* p = c->data.get();
  uint8_t* d = c->bcd.digits;
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint8_t b = p[i];
    if ((b & 0xF0) != zone || (b & 0x0F) > 9) {
      warnings->bits |= kLuTfFcvInvalidData;
      warnings->errorPosition = static_cast<uint32_t>(i);
      traceInvalid("luTfFcvSetZoned - wrong data - ", c, n);
      return false;
    }
    d[i] = b & 0x0F;
  }
  const uint8_t last = p[n - 1];
  if ((last & 0x0F) > 9) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = static_cast<uint32_t>(n - 1);
    traceInvalid("luTfFcvSetZoned - wrong data - ", c, n);
    return false;
  }
  d[n - 1] = last & 0x0F;
  c->bcd.holds = 1;
  c->bcd.negative = (last & 0xF0) == negativeZone;
  c->bcd.digitCount = static_cast<uint16_t>(n);
  c->bcd.fractionDigits = f.scale;
  return true;
}

bool luTfFcvSetPacked(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.length;
  const size_t count = 2 * n - 1;
  if (n == 0 || count > kLuTfFcvBcdMaxDigits || !c->fits(n)) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = 0;
    traceInvalid("luTfFcvSetPacked - wrong data - ", c, c->fits(n) ? n : c->fieldLength);
    return false;
  }
  if (f.nullIndicator) {
    bcdSetZero(&c->bcd, static_cast<uint16_t>(count), f.scale);
    return true;
  }
  const uint8_t* p = c->data.get();
  uint8_t* d = c->bcd.digits;
  unsigned bad = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint8_t hi = p[i] >> 4, lo = p[i] & 0x0F;
    d[2 * i] = hi;
    d[2 * i + 1] = lo;
    bad |= (hi > 9) | (lo > 9);
  }
  const uint8_t hi = p[n - 1] >> 4, sign = p[n - 1] & 0x0F;
  d[count - 1] = hi;
  bad |= hi > 9;
  if (bad) {
    size_t at = 0;
    while (d[at] <= 9) ++at;
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = static_cast<uint32_t>(at);
    traceInvalid("luTfFcvSetPacked - wrong data - ", c, n);
    return false;
  }
  bool negative = sign == 0x0D;
  if (sign == 0x0B && f.type == kLuTfFieldPacked && c->upload && c->sourcePcType == hcy::kFcvPcFixed2)
    negative = true;
  c->bcd.holds = 1;
  c->bcd.negative = negative;
  c->bcd.digitCount = static_cast<uint16_t>(count);
  c->bcd.fractionDigits = f.scale;
  return true;
}

bool luTfFcvSetBasFloat(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  const LuTfFieldDesc& f = c->current;
  const size_t n = f.type == kLuTfFieldBasicFloat4 ? 4 : 8;
  if (f.length < n || !c->fits(n)) {
    warnings->bits |= kLuTfFcvInvalidData;
    warnings->errorPosition = 0;
    traceInvalid("luTfFcvSetBasFloat - bad data - ", c, c->fits(f.length) ? f.length : c->fieldLength);
    return false;
  }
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
