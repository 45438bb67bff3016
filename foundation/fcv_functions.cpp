#include "foundation/fcv_functions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/fcv_bigint.hpp"
#include "foundation/fcv_internal.hpp"
#include "foundation/number_text.hpp"

namespace {

using hcy::bcdIsZero;

constexpr uint32_t kHostBitsMask = 0xFC;  // flag bits 0x4 to 0x80, copied from the host field

bool isVarying(const LuTfFieldDesc& f) {
  return (f.flags & kLuTfFieldVarying) != 0;
}
bool isNullable(const LuTfFieldDesc& f) {
  return (f.flags & kLuTfFieldNullable) != 0;
}
bool sourceIsNull(const LuTfFcvConverter* c) {
  return c->current.nullIndicator != 0;
}

bool badData(LuTfFcvWarnings* w) {
  w->bits |= kLuTfFcvBadData;
  return false;
}
bool invalidData(LuTfFcvWarnings* w, uint32_t position = 0) {
  w->bits |= kLuTfFcvInvalidData;
  w->errorPosition = position;
  return false;
}

// The target becomes the current field with the given value length; the value is NUL-terminated.
// For a value the converter function stored with its two zero bytes after it.
inline void adoptWithZeros(LuTfFcvConverter* c, const LuTfFieldDesc* t, uint64_t valueLength,
                           bool null = false) {
  c->current.valueLength = valueLength;
  c->current.nullIndicator = null ? 1 : 0;
  c->adoptedFrom = t;
  c->adoptPending = 1;
}

void adopt(LuTfFcvConverter* c, const LuTfFieldDesc* t, uint64_t valueLength, bool null = false) {
  adoptWithZeros(c, t, valueLength, null);
  c->data[valueLength] = 0;
  c->data[valueLength + 1] = 0;
}

// The target's empty value: zero bytes, value length 0 when varying, null when nullable.
bool emptyValue(LuTfFcvConverter* c, LuTfFieldDesc* t, LuTfFcvWarnings* w) {
  if (!c->fits(t->length)) return badData(w);
  const uint64_t n = isVarying(*t) ? 0 : t->length;
  std::memset(c->data.get(), 0, n);
  adopt(c, t, n, isNullable(*t));
  return true;
}

bool isBasicFloat(uint16_t type) {
  return type == kLuTfFieldBasicFloat4 || type == kLuTfFieldBasicFloat8;
}

// Rounding noise of BASIC floats is no warning unless the value rounded away to zero.
void basicRoundingRule(const LuTfFcvConverter* c, LuTfFcvWarnings* w, uint32_t before) {
  if (!(before & kLuTfFcvRounded) && (w->bits & kLuTfFcvRounded) && isBasicFloat(c->current.type) &&
      !bcdIsZero(c->bcd))
    w->bits &= ~kLuTfFcvRounded;
}

bool adjust(LuTfFcvConverter* c, LuTfFcvWarnings* w, unsigned integerDigits, unsigned fractionDigits) {
  if (integerDigits + fractionDigits > kLuTfFcvBcdMaxDigits) return badData(w);
  return luTfFcvAdjustBcdPrecision(&c->bcd, w, static_cast<uint16_t>(integerDigits),
                                   static_cast<uint16_t>(fractionDigits));
}

unsigned integerDigitsOf(const LuTfFcvBcd& b) {
  return b.digitCount - b.fractionDigits;
}

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Character data

bool luTfFcvCopyChar(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const uint16_t pc = c->targetPcType;
  uint8_t pad = ' ';
  if (t->type == kLuTfFieldBinaryData)
    pad = (pc == 2 || pc == 4 || pc == 6 || pc == 8) ? hcy::kEbcdicBlank : 0;
  else if (t->type == kLuTfFieldHostChar ||
           (t->type >= kLuTfFieldHostChar13 && t->type <= kLuTfFieldHostGraphic))
    pad = hcy::kEbcdicBlank;

  const uint64_t length = t->length;
  if (!c->fits(length)) return badData(w);
  uint8_t* d = c->data.get();
  // Graphic data is padded with whole blank units of its CCSID: the UCS-2 blank for the Unicode
  // CCSIDs (0x40 bytes there would be the character U+4040), the EBCDIC double-byte blank otherwise.
  const uint16_t graphicBlank =
      t->type == kLuTfFieldHostGraphic ? hcy::graphicBlankForCcsid(t->ccsid) : hcy::kEbcdicDbcsBlank;
  const bool unitPad = t->type == kLuTfFieldHostGraphic && graphicBlank != hcy::kEbcdicDbcsBlank;
  const auto padAt = [&](uint64_t i) {
    return unitPad ? static_cast<uint8_t>((i & 1) ? graphicBlank : graphicBlank >> 8) : pad;
  };
  const auto fill = [&](uint64_t from, uint64_t to, uint8_t byte) {
    if (!unitPad) {
      std::memset(d + from, byte, to - from);
      return;
    }
    for (uint64_t i = from; i < to; ++i) d[i] = padAt(i);
  };
  if (sourceIsNull(c)) {
    // A NULL binary is the zero bytes of its empty value; host blanks pad only a value.
    const uint64_t n = isVarying(*t) ? 0 : length;
    fill(0, n, t->type == kLuTfFieldBinaryData ? 0 : pad);
    adopt(c, t, n, isNullable(*t));
    return true;
  }

  const LuTfFieldDesc& s = c->current;
  uint64_t n = s.valueLength;
  if (n != length && t->type != kLuTfFieldDecFloat) {
    if (n > length) {
      const bool check = !(c->upload && c->charWidth == hcy::kFcvWidthUtf8 && t->ccsid != 0);
      if (check)
        for (uint64_t i = length; i < n; ++i)
          if (d[i] != padAt(i)) {
            w->bits |= kLuTfFcvTruncated;
            break;
          }
      n = length;
    } else if (!isVarying(*t)) {
      fill(n, length, pad);
      const uint16_t spc = c->sourcePcType;
      if (!isVarying(s) && !(spc == 0 || spc == 1 || spc == 21 || spc == 18) && !(t->flags & kHostBitsMask))
        w->bits |= kLuTfFcvPadded;
      n = length;
    }
  }

  if (!isVarying(s) && isVarying(*t)) {
    const uint16_t tt = t->type;
    if (tt == kLuTfFieldHostChar || (tt >= kLuTfFieldHostChar13 && tt <= kLuTfFieldHostChar15)) {
      n = hcy::trimEbcdicMixed(d, n, c->dbcs.ucs2Blank);
    } else if (tt == kLuTfFieldHostGraphic) {
      n = hcy::trimUcs2Blanks(d, n, hcy::graphicBlankForCcsid(t->ccsid));
    } else if (c->keepBlanks) {
      // trailing blanks stay
    } else if (tt == kLuTfFieldBinaryData) {
      // Binary data loses only the host blanks that pad it in host-form files; its other bytes are
      // data, 0x20 among them.
      const bool binaryColumn = t->sqlType == 908 || t->sqlType == 909;
      if ((binaryColumn && (pc == 2 || pc == 6 || pc == 8)) || pc == 4) n = luTfTrimEbcdicBlanks(d, n);
      // An upload takes them off again, so a varying binary column gets the value that was downloaded.
      const uint16_t spc = c->sourcePcType;
      if (c->upload && binaryColumn && (spc == 2 || spc == 4 || spc == 6 || spc == 8)) n = luTfTrimEbcdicBlanks(d, n);
    } else {
      n = hcy::trimAsciiMixed(c->dbcs, d, n);
    }
  }
  adopt(c, t, n);
  return true;
}

namespace {

// One UTF-16 unit (or one byte for width 4) in the converter's byte order.
struct WideForm {
  unsigned unit;  // 1 or 2 bytes
  uint16_t blankWord;  // blank as it stands in memory, read little-endian
};

// UTF-16 text is little-endian here under either byte order of the file: the transfer turns the
// units of a big-endian file around on their way in and out, the field's blanks and digits with them.
WideForm wideForm(const LuTfFcvConverter* c) {
  if (c->charWidth == hcy::kFcvWidthUtf8) return {1, ' '};
  return {2, 0x0020};
}

uint16_t unitAt(const uint8_t* d, size_t i, unsigned unit) {
  return unit == 1 ? d[i] : static_cast<uint16_t>(d[i] | d[i + 1] << 8);
}
void putUnit(uint8_t* d, size_t i, unsigned unit, uint16_t v) {
  d[i] = static_cast<uint8_t>(v);
  if (unit == 2) d[i + 1] = static_cast<uint8_t>(v >> 8);
}
void fillBlanks(uint8_t* d, uint64_t from, uint64_t to, const WideForm& f) {
  for (uint64_t i = from; i + f.unit <= to; i += f.unit) putUnit(d, i, f.unit, f.blankWord);
  if (f.unit == 2 && ((to - from) & 1)) d[to - 1] = 0;
}

}  // namespace

bool luTfFcvCopyWide(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const WideForm f = wideForm(c);
  if (!c->fits(t->length)) return badData(w);
  uint8_t* d = c->data.get();
  if (sourceIsNull(c)) {
    const uint64_t n = isVarying(*t) ? 0 : t->length;
    fillBlanks(d, 0, n, f);
    adopt(c, t, n, isNullable(*t));
    luTfFcvSettle(c);
    c->current.length = c->fieldLength;
    c->adoptedFrom = nullptr;
    return true;
  }
  uint64_t n = c->current.valueLength;
  const uint16_t pc = c->targetPcType;
  if ((pc == 0 || pc == hcy::kFcvPcBiff8) && !c->keepBlanks) {
    n -= n % f.unit;
    while (n >= f.unit && unitAt(d, n - f.unit, f.unit) == f.blankWord) n -= f.unit;
    if (n >= f.unit && unitAt(d, n - f.unit, f.unit) == 0) n -= f.unit;
  } else if (pc == hcy::kFcvPcUtf16Text && n < t->length) {
    fillBlanks(d, n, t->length, f);
    n = t->length;
  }
  adopt(c, t, n);
  luTfFcvSettle(c);
  c->current.length = c->fieldLength;
  c->adoptedFrom = nullptr;
  return true;
}

namespace {

// Binary bytes to hexadecimal text: `unit` bytes per digit (1 narrow, 2 UTF-16).
bool hexText(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t, const WideForm& f) {
  if (!c->fits(t->length)) return badData(w);
  const uint16_t pc = c->targetPcType;
  if (sourceIsNull(c) && (pc == hcy::kFcvPcText || pc == hcy::kFcvPcUtf16Text)) {
    // A fixed-position text holds a NULL as blanks, as it does for the other texts: zero bytes there
    // would stand in the text, which no reader takes.
    const uint64_t n = isVarying(*t) ? 0 : t->length;
    fillBlanks(c->data.get(), 0, n, f);
    adopt(c, t, n, isNullable(*t));
    return true;
  }
  if (sourceIsNull(c)) return emptyValue(c, t, w);
  const LuTfFieldDesc& s = c->current;
  const uint64_t n = s.valueLength;
  const uint64_t perByte = 2 * f.unit;
  uint8_t* out = c->data.get();
  uint8_t* in = c->work.get();
  std::memcpy(in, out, n);
  uint64_t bytes = n;
  if (t->length < n * perByte) {
    bytes = t->length / perByte;
    for (uint64_t i = bytes; i < n; ++i)
      if (in[i] != 0) {
        w->bits |= kLuTfFcvTruncated;
        break;
      }
  }
  uint64_t k = 0;
  auto put = [&](char ch) {
    putUnit(out, k, f.unit, static_cast<uint8_t>(ch));
    k += f.unit;
  };
  for (uint64_t i = 0; i < bytes; ++i) {
    put(kHex[in[i] >> 4]);
    put(kHex[in[i] & 0x0F]);
  }
  if (!isVarying(*t) && k < t->length) {
    while (k + perByte <= t->length) {
      put('4');
      put('0');
    }
    if (k < t->length) std::memset(out + k, 0, t->length - k);
    k = t->length;
    if (!isVarying(s)) w->bits |= kLuTfFcvPadded;
  }
  adopt(c, t, k);
  return true;
}

// Hexadecimal text to binary bytes.
bool hexBytes(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t, const WideForm& f, bool wide,
              const char* traceName) {
  if (!c->fits(t->length)) return badData(w);
  if (sourceIsNull(c)) return emptyValue(c, t, w);
  const LuTfFieldDesc& s = c->current;
  uint64_t n = s.valueLength - s.valueLength % f.unit;
  uint8_t* out = c->data.get();
  const uint16_t spc = c->sourcePcType;
  const bool textFile =
      wide ? spc == hcy::kFcvPcUtf16Text : (spc == hcy::kFcvPcText || spc == hcy::kFcvPcUtf16Text);
  // A fixed-position text pads its hexadecimal digits with blanks, and holds a NULL as blanks alone.
  if (textFile)
    while (n >= f.unit && unitAt(out, n - f.unit, f.unit) == f.blankWord) n -= f.unit;
  const uint64_t digits = n / f.unit;
  uint8_t* in = c->work.get();
  std::memcpy(in, out, n);
  const uint64_t length = t->length;
  std::memset(out, isVarying(*t) ? hcy::kEbcdicBlank : 0, length);
  uint64_t produced = 0;
  for (uint64_t i = 0; i < digits; ++i) {
    const unsigned ch = unitAt(in, i * f.unit, f.unit);
    const int v = hexValue(ch);
    if (v < 0 || (i + 1 == digits && (digits & 1))) {
      std::memcpy(out, in, n);  // leave the text in place for the trace
      hcy::fcvTraceDump(traceName, in, n);
      return invalidData(w, static_cast<uint32_t>(i));
    }
    if (i / 2 < length) {
      if (i % 2 == 0)
        out[i / 2] = static_cast<uint8_t>(v << 4);
      else
        out[i / 2] = static_cast<uint8_t>(out[i / 2] | v);
      produced = i / 2 + 1;
    } else if (ch != '0') {
      w->bits |= kLuTfFcvTruncated;
    }
  }
  uint64_t result = isVarying(*t) ? produced : length;
  if (produced < length && !isVarying(*t) && !isVarying(s) && !textFile) w->bits |= kLuTfFcvPadded;
  if (!isVarying(s) && isVarying(*t)) result = luTfTrimEbcdicBlanks(out, result);
  adopt(c, t, result);
  return true;
}

}  // namespace

bool luTfFcvAcharFromHex(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  return hexText(c, w, t, WideForm{1, ' '});
}

bool luTfFcvWcharFromHex(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  return hexText(c, w, t, wideForm(c));
}

bool luTfFcvHexFromAchar(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  return hexBytes(c, w, t, WideForm{1, ' '}, false, "luTfFcvHexFromAchar - wrong data - ");
}

bool luTfFcvHexFromWchar(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  return hexBytes(c, w, t, wideForm(c), true, "luTfFcvHexFromWchar - wrong data - ");
}

bool luTfFcvKeep(LuTfFcvConverter*, LuTfFcvWarnings*, LuTfFieldDesc*) {
  return true;
}

bool luTfFcvKeepWide(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (!sourceIsNull(c)) return true;
  if (!c->fits(t->length)) return badData(w);
  const uint64_t n = isVarying(*t) ? 0 : t->length;
  fillBlanks(c->data.get(), 0, n, wideForm(c));
  adopt(c, t, n, isNullable(*t));
  return true;
}

// ---------------------------------------------------------------------------------------------------
// IEEE floating point held raw

namespace {

bool rawFloat(const LuTfFcvConverter* c, double* value, bool* single) {
  const LuTfFieldDesc& s = c->current;
  if (s.type != kLuTfFieldFloat4 && s.type != kLuTfFieldFloat8) return false;
  *single = s.type == kLuTfFieldFloat4;
  const uint64_t need = *single ? 4 : 8;
  if (s.valueLength < need && s.length < need) return false;
  if (*single) {
    float f;
    std::memcpy(&f, c->data.get(), 4);
    *value = f;
  } else {
    std::memcpy(value, c->data.get(), 8);
  }
  return true;
}

void replacePoint(uint8_t* text, size_t length, uint8_t point) {
  if (point == '.') return;
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '.') text[i] = point;
}

// A finite value beyond the target's range is stored as its largest magnitude with an overflow.
template <class T>
T clampToTarget(double value, LuTfFcvWarnings* w) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<T>::max()) {
    w->bits |= kLuTfFcvOverflow;
    return value < 0 ? -std::numeric_limits<T>::max() : std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

bool storeFloat(LuTfFcvConverter* c, LuTfFieldDesc* t, LuTfFcvWarnings* w, double value, bool single) {
  const uint64_t n = single ? 4 : 8;
  if (!c->fits(n)) return badData(w);
  if (single) {
    const float f = clampToTarget<float>(value, w);
    std::memcpy(c->data.get(), &f, 4);
  } else {
    std::memcpy(c->data.get(), &value, 8);
  }
  adopt(c, t, n);
  return true;
}

}  // namespace

bool luTfFcvTextFromFloat(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const uint16_t pc = c->targetPcType;
  const bool fixedText = pc == hcy::kFcvPcText || pc == hcy::kFcvPcUtf16Text;
  // A field of a fixed-position text that cannot be empty holds a NULL as 0, as the other numbers do:
  // zero bytes there would stand in the text and, in UTF-16, take twice the field's width.
  if (sourceIsNull(c) && (isNullable(*t) || !fixedText)) return emptyValue(c, t, w);
  double value = 0;
  bool single = c->current.type == kLuTfFieldFloat4;
  if (!sourceIsNull(c) && !rawFloat(c, &value, &single)) return badData(w);
  char text[hcy::kNumberTextMax];
  size_t n = 0;
  if (fixedText) {
    const int room = single ? 12 : 16;
    n = hcy::formatGeneralFitting(text, sizeof text, value, room);
    t->length = static_cast<uint64_t>(room);
    if (!c->fits(t->length)) return badData(w);
    uint8_t* d = c->data.get();
    uint64_t valueLength = n;
    if (!isVarying(*t) && n < t->length) {
      // Fields of fixed-position files keep their width: the text stands right-aligned.
      const size_t pad = t->length - n;
      const bool zeros = c->zeroFill && std::isfinite(value);
      const size_t sign = (zeros && text[0] == '-') ? 1 : 0;
      std::memcpy(d, text, sign);
      std::memset(d + sign, zeros ? '0' : ' ', pad);
      std::memcpy(d + sign + pad, text + sign, n - sign);
      valueLength = t->length;
    } else {
      std::memcpy(d, text, n);
    }
    replacePoint(d, valueLength, c->decimalPoint);
    adopt(c, t, valueLength);
    return true;
  }
  if (pc == hcy::kFcvPcXml) {
    // An XML Spreadsheet's number is the shortest text that reads back as the same float: six fixed
    // digits would make the smallest values 0 and the largest 309 digits that its reader cuts.
    const auto r = single ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                          : std::to_chars(text, text + sizeof text, value);
    n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - text) : 0;
  } else {
    n = hcy::formatFixed(text, sizeof text, value, hcy::NumberFormat{});
  }
  if (n == 0 || !c->fits(n)) return badData(w);
  std::memcpy(c->data.get(), text, n);
  replacePoint(c->data.get(), n, c->decimalPoint);
  adopt(c, t, n);
  return true;
}

bool luTfFcvFloatFromText(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (sourceIsNull(c)) return emptyValue(c, t, w);
  const char* text = reinterpret_cast<const char*>(c->data.get());
  const std::string_view view(text, strnlen(text, c->current.valueLength));
  double value = 0;
  hcy::NumberRange range;
  if (!hcy::parseDouble(view, static_cast<char>(c->decimalPoint), &value, &range)) {
    hcy::fcvTraceDump("luTfFcvFloatFromText - wrong data - ", view.data(), view.size());
    return invalidData(w);
  }
  if (range == hcy::NumberRange::kOverflow) {
    w->bits |= kLuTfFcvOverflow;
    value = value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  return storeFloat(c, t, w, value, t->type == kLuTfFieldFloat4);
}

bool luTfFcvFloatFromDouble(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (sourceIsNull(c) && isNullable(*t)) return emptyValue(c, t, w);
  double value;
  bool single;
  if (!rawFloat(c, &value, &single)) return badData(w);
  return storeFloat(c, t, w, value, true);
}

bool luTfFcvDoubleFromFloat(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (sourceIsNull(c) && isNullable(*t)) return emptyValue(c, t, w);
  double value;
  bool single;
  if (!rawFloat(c, &value, &single)) return badData(w);
  return storeFloat(c, t, w, value, false);
}

// ---------------------------------------------------------------------------------------------------
// Decimal value in hand

namespace {

// Number text of the digit form (after adjusting to the field): a sign position, the integer digits,
// the point and the fraction. Without the zero-fill flag leading zeros are blanks and the sign stands
// right before the first digit shown (the units digit always shows); a zero has no minus.

// Digit counts up to this go word by word, without a branch on the digits.
constexpr unsigned kWordDigits = 64;
constexpr uint64_t kOnes = hcy::kByteOnes;
using hcy::fcvLoad8;
using hcy::fcvStore8;

inline uint64_t load8(const uint8_t* p) {
  return fcvLoad8(p);
}
inline void store8(uint8_t* p, uint64_t v) {
  fcvStore8(p, v);
}
inline uint64_t lowBytes(unsigned m) {
  return hcy::fcvLowBytes(m);
}

// Position of the first integer digit shown: the first significant one, but at least the units
// digit. Without a branch: whether a value is below 1 differs from value to value.
inline unsigned firstShown(unsigned significant, unsigned intDigits) {
  return std::min(significant, intDigits - (intDigits != 0));
}

#if defined(__SSE2__)
// Bytes 0xFF at the positions below n and 0 from n on, for the sixteen positions from `from` (0 or
// 16; n up to 48): one load from a ramp instead of a broadcast and a compare.
__m128i positionsBelow(unsigned n, unsigned from) {
  alignas(16) static constexpr uint8_t kRamp[80] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRamp + 48 - n + from));
}

// Sixteen digits and fewer (packed of 8 bytes, binaries and the like): the text is put together in
// vector registers and stored as two whole vectors, zeros after it.
// The text at its full length (sign slot first); *shownFrom is where a varying text starts.
[[gnu::always_inline]] inline uint64_t vectorTextFull(LuTfFcvConverter* c, uint8_t* out, unsigned intDigits,
                                                      unsigned scale, unsigned* shownFrom) {
  const LuTfFcvBcd& b = c->bcd;
  const unsigned count = b.digitCount;
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.digits));
  const unsigned live = (1u << count) - 1;
  const unsigned nonZero =
      ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128()))) & live;
  const unsigned significant = nonZero ? static_cast<unsigned>(__builtin_ctz(nonZero)) : count;
  // The sign is chosen without a branch: it differs from value to value.
  const int negative = (b.negative != 0) & (nonZero != 0);
  const bool zeroFill = c->zeroFill != 0;
  const unsigned first = zeroFill ? 0 : firstShown(significant, intDigits);
  const unsigned length = 1 + intDigits + (scale ? 1 + scale : 0);

  const __m128i chars = _mm_or_si128(digits, _mm_set1_epi8(0x30));
  // Text position p holds: 0 the sign slot; 1 to I digit p - 1; I + 1 the point; then digit p - 2;
  // zeros from the length on.
  const unsigned pointAt = scale ? intDigits + 1 : 32;
  const __m128i point = _mm_set1_epi8(static_cast<char>(c->decimalPoint));
  auto place = [&](unsigned from, __m128i shift1, __m128i shift2) {
    const __m128i integer = positionsBelow(pointAt, from);
    const __m128i isPoint = _mm_andnot_si128(integer, positionsBelow(pointAt + 1, from));
    __m128i v = _mm_or_si128(_mm_and_si128(integer, shift1), _mm_andnot_si128(integer, shift2));
    v = _mm_or_si128(_mm_andnot_si128(isPoint, v), _mm_and_si128(isPoint, point));
    return _mm_and_si128(v, positionsBelow(length, from));
  };
  // Positions 0 to `first` (the sign slot and the leading zeros, all within the first sixteen) are
  // blanks, and the last of them the minus of a negative value.
  const __m128i blanks = positionsBelow(first + 1, 0);
  const __m128i signAt = _mm_andnot_si128(_mm_srli_si128(blanks, 1), blanks);
  const __m128i minus = _mm_and_si128(_mm_set1_epi32(-negative), _mm_set1_epi8('-' - ' '));
  const __m128i lead = _mm_or_si128(_mm_and_si128(blanks, _mm_set1_epi8(' ')), _mm_and_si128(signAt, minus));
  const __m128i t0 = _mm_or_si128(
      _mm_andnot_si128(blanks, place(0, _mm_slli_si128(chars, 1), _mm_slli_si128(chars, 2))), lead);
  const __m128i t1 =
      length > 16 ? place(16, _mm_srli_si128(chars, 15), _mm_srli_si128(chars, 14)) : _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), t0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), t1);
  *shownFrom = first;
  return length;
}

uint64_t vectorText(LuTfFcvConverter* c, uint8_t* out, unsigned intDigits, unsigned scale, bool fixed) {
  unsigned first = 0;
  const uint64_t length = vectorTextFull(c, out, intDigits, scale, &first);
  if (fixed || first == 0) return length;
  std::memmove(out, out + first, length - first);
  out[length - first] = 0;
  out[length - first + 1] = 0;
  return length - first;
}
#endif

uint64_t wordText(LuTfFcvConverter* c, uint8_t* out, unsigned intDigits, unsigned scale, bool fixed) {
  const LuTfFcvBcd& b = c->bcd;
  const uint8_t* d = b.digits;
  const unsigned count = b.digitCount;
  // First non-zero digit; `count` when all are zero. The trip count depends on the field only.
  unsigned significant = count;
  for (unsigned k = 0; k < count; k += 8) {
    uint64_t v = load8(d + k) & lowBytes(count - k);
    const unsigned at = k + static_cast<unsigned>(__builtin_ctzll(v | (uint64_t{1} << 63)) / 8);
    significant = (v != 0 && significant == count) ? at : significant;
  }
  const bool negative = b.negative && significant < count;
  // Sign position, integer digits, point, fraction: whole words, the slack taking the overshoot.
  // Without zero fill, leading zeros become blanks and the sign goes right before the first digit
  // shown.
  const bool zeroFill = c->zeroFill != 0;
  const unsigned first = zeroFill ? 0 : firstShown(significant, intDigits);
  out[0] = ' ';
  for (unsigned k = 0; k < intDigits; k += 8) {
    const uint64_t blank = lowBytes(first > k ? first - k : 0);
    const uint64_t v = load8(d + k) | (0x30 * kOnes);
    store8(out + 1 + k, (v & ~blank) | ((0x20 * kOnes) & blank));
  }
  uint64_t n = 1 + intDigits;
  if (scale) {
    out[n] = c->decimalPoint;
    for (unsigned k = 0; k < scale; k += 8)
      store8(out + n + 1 + k, load8(d + intDigits + k) | (0x30 * kOnes));
    n += 1 + scale;
  }
  out[first] = negative ? '-' : ' ';
  if (fixed || zeroFill) return n;
  std::memmove(out, out + first, n - first);
  return n - first;
}

uint64_t plainText(LuTfFcvConverter* c, uint8_t* out, unsigned intDigits, unsigned scale,
                   uint64_t fixedLength) {
  const LuTfFcvBcd& b = c->bcd;
  const uint8_t* d = b.digits;
  const unsigned count = b.digitCount;
  unsigned significant = 0;
  while (significant < count && d[significant] == 0) ++significant;
  const bool negative = b.negative && significant < count;
  uint8_t* p = out;
  unsigned first = 0;
  if (c->zeroFill) {
    *p++ = negative ? '-' : ' ';
  } else {
    first = firstShown(significant, intDigits);
    const uint64_t text = 1 + (intDigits - first) + (scale ? 1 + scale : 0);
    if (fixedLength > text) {
      std::memset(p, ' ', fixedLength - text);
      p += fixedLength - text;
    }
    *p++ = negative ? '-' : ' ';
  }
  for (unsigned i = first; i < intDigits; ++i) *p++ = static_cast<uint8_t>('0' | d[i]);
  if (scale) {
    *p++ = c->decimalPoint;
    for (unsigned i = intDigits; i < count; ++i) *p++ = static_cast<uint8_t>('0' | d[i]);
  }
  return p - out;
}

}  // namespace

namespace {

// Every case of number text from digits: nulls, fields too short for the digits, more than sixteen
// digits. Apart from the common case below so that its register saves stay off that path.
[[gnu::noinline]] bool textFromBcdGeneral(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (sourceIsNull(c) && isNullable(*t)) return emptyValue(c, t, w);
  const uint64_t length = t->length;
  const unsigned scale = t->scale;
  if (!c->fits(length)) return badData(w);
  const int64_t integer = static_cast<int64_t>(length) - scale - 1 - (scale ? 1 : 0);
  if (integer < 0) return invalidData(w);
  LuTfFcvBcd& b = c->bcd;
  if (integer == 0 && scale == 0) {
    // Room for the sign only.
    if (!bcdIsZero(b)) w->bits |= kLuTfFcvOverflow;
    b.digitCount = 0;
    b.fractionDigits = 0;
  } else if (!(b.digitCount == integer + scale && b.fractionDigits == scale) &&
             !adjust(c, w, static_cast<unsigned>(integer), scale)) {
    return false;
  }
  const unsigned count = b.digitCount;
  const unsigned intDigits = count - b.fractionDigits;
  uint8_t* const out = c->data.get();
  uint64_t n;
#if defined(__SSE2__)
  if (count <= 16) {  // the slack takes the two vectors
    n = vectorText(c, out, intDigits, scale, !isVarying(*t));
    adoptWithZeros(c, t, n);
    return true;
  }
#endif
  if (count <= kWordDigits) {
    n = wordText(c, out, intDigits, scale, !isVarying(*t));
  } else {
    n = plainText(c, out, intDigits, scale, isVarying(*t) ? 0 : length);
  }
  adopt(c, t, n);
  return true;
}

}  // namespace

bool luTfFcvTextFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
#if defined(__SSE2__)
  // The common case: a value that is there, already holding the field's digits (the target's text
  // was sized from the source), sixteen digits or fewer.
  // The text is the digits with a sign slot and a point after the integer digits, of which there is
  // one at least.
  static_assert(LuTfFcvConverter::kSlack >= 32, "the text is stored as two whole vectors");
  const uint64_t length = t->length;
  const unsigned scale = t->scale;
  const LuTfFcvBcd& b = c->bcd;
  const unsigned count = b.digitCount;
  if (!c->current.nullIndicator && b.fractionDigits == scale && count > scale && count <= 16 &&
      length == count + 1u + (scale ? 1 : 0) && length <= c->fieldLength && (!isVarying(*t) || c->zeroFill)) {
    unsigned first;
    const uint64_t n = vectorTextFull(c, c->data.get(), count - scale, scale, &first);
    adoptWithZeros(c, t, n);
    return true;
  }
#endif
  return textFromBcdGeneral(c, w, t);
}

namespace {

// The digits after adjusting as an unsigned magnitude; false when they exceed `limit`.
bool magnitudeOf(const LuTfFcvBcd& b, uint64_t limit, uint64_t* value) {
  unsigned i = 0;
  while (i < b.digitCount && b.digits[i] == 0) ++i;
  if (b.digitCount - i > 19) return false;
  uint64_t v = 0;
  for (; i < b.digitCount; ++i) v = v * 10 + b.digits[i];
  if (v > limit) return false;
  *value = v;
  return true;
}

bool storeBinary(LuTfFcvConverter* c, LuTfFieldDesc* t, LuTfFcvWarnings* w, unsigned bytes,
                 uint64_t maxPositive, bool limitIntegerDigits = false) {
  if (!c->fits(t->length < bytes ? bytes : t->length)) return badData(w);
  const uint32_t before = w->bits;
  if (!adjust(c, w, integerDigitsOf(c->bcd) + 1, t->scale)) return false;
  basicRoundingRule(c, w, before);
  const LuTfFcvBcd& b = c->bcd;
  if (limitIntegerDigits) {
    // An integer part of 20 digits or more has no 64-bit text form.
    const unsigned intDigits = integerDigitsOf(b);
    unsigned lead = 0;
    while (lead < intDigits && b.digits[lead] == 0) ++lead;
    if (intDigits - lead >= 20) return badData(w);
  }
  const bool negative = b.negative && !bcdIsZero(b);
  uint64_t magnitude = 0;
  int64_t value;
  if (!magnitudeOf(b, negative ? maxPositive + 1 : maxPositive, &magnitude)) {
    w->bits |= kLuTfFcvOverflow;
    value = negative ? -static_cast<int64_t>(maxPositive) - 1 : static_cast<int64_t>(maxPositive);
  } else {
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  }
  uint8_t* d = c->data.get();
  uint64_t u = static_cast<uint64_t>(value);
  for (unsigned i = 0; i < bytes; ++i, u >>= 8) d[i] = static_cast<uint8_t>(u);
  if (c->upload && c->sourcePcType == hcy::kFcvPcHostData) luTfReverseBytes(d, d, bytes);
  adopt(c, t, bytes);
  return true;
}

bool keepRaw(LuTfFcvConverter* c, LuTfFieldDesc* t, LuTfFcvWarnings* w) {
  if (!c->fits(t->length)) return badData(w);
  if (c->upload && c->sourcePcType == hcy::kFcvPcHostData)
    luTfReverseBytes(c->data.get(), c->data.get(), t->length);
  adopt(c, t, t->length);
  return true;
}

}  // namespace

bool luTfFcvBin2FromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const uint16_t pc = c->targetPcType;
  if (pc == 2 || pc == 8 || pc == hcy::kFcvPcHostData) return keepRaw(c, t, w);
  if (sourceIsNull(c)) return emptyValue(c, t, w);
  return storeBinary(c, t, w, 2, 32767);
}

bool luTfFcvBin4FromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const uint16_t pc = c->targetPcType;
  if (pc == 2 || pc == 8 || pc == hcy::kFcvPcHostData) return keepRaw(c, t, w);
  if (sourceIsNull(c)) return emptyValue(c, t, w);
  // Four bytes, or the narrower binaries of file descriptions with their own limits.
  const unsigned bytes = (t->length >= 1 && t->length < 4) ? static_cast<unsigned>(t->length) : 4;
  return storeBinary(c, t, w, bytes, (uint64_t{1} << (8 * bytes - 1)) - 1);
}

bool luTfFcvBin8FromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (sourceIsNull(c) && isNullable(*t)) return emptyValue(c, t, w);
  if (c->targetPcType == hcy::kFcvPcHostData) return keepRaw(c, t, w);
  // Values beyond the 64-bit range are stored as its limit with an overflow, as the narrower
  // binaries do, instead of wrapping.
  return storeBinary(c, t, w, 8, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), true);
}

bool luTfFcvBinFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  if (t->length == 2) return luTfFcvBin2FromBCD(c, w, t);
  if (t->length == 8) return luTfFcvBin8FromBCD(c, w, t);
  return luTfFcvBin4FromBCD(c, w, t);
}

bool luTfFcvZonedFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const uint64_t length = t->length;
  const unsigned scale = t->scale;
  if (length < scale || length == 0 || length > kLuTfFcvBcdMaxDigits) return invalidData(w);
  if (!c->fits(length)) return badData(w);
  const bool ebcdic = t->type == kLuTfFieldHostZoned;
  const uint8_t zone = ebcdic ? 0xF0 : 0x30;
  const uint8_t negativeZone = ebcdic ? 0xD0 : (c->targetPcType == hcy::kFcvPcFixed2 ? 0xB0 : 0x70);
  uint8_t* out = c->data.get();
  if (sourceIsNull(c)) {
    std::memset(out, zone, length);
    adopt(c, t, length, isNullable(*t));
    return true;
  }
  const uint32_t before = w->bits;
  LuTfFcvBcd& b = c->bcd;
  if (!(b.digitCount == length && b.fractionDigits == scale) &&
      !adjust(c, w, static_cast<unsigned>(length - scale), scale))
    return false;
  basicRoundingRule(c, w, before);
  for (uint64_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(zone | b.digits[i]);
  if (b.negative && !bcdIsZero(b))
    out[length - 1] = static_cast<uint8_t>(negativeZone | b.digits[length - 1]);
  adopt(c, t, length);
  return true;
}

namespace {

// Digit counts the packed fast path takes: it reads sixteen digits from where the value may start.
constexpr unsigned kFastPackedDigits = kLuTfFcvBcdMaxDigits - 16;

// Sixteen digit bytes (the first lowest) as eight bytes of two nibbles each, the first digit high.
uint64_t pairNibbles(const uint8_t* digits) {
#if defined(__SSE2__)
  const __m128i d =
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), _mm_set1_epi8(0x0F));
  // Each pair of digit bytes as a 16-bit lane: the first digit up a nibble, the second down a byte.
  const __m128i pairs =
      _mm_and_si128(_mm_or_si128(_mm_slli_epi16(d, 4), _mm_srli_epi16(d, 8)), _mm_set1_epi16(0x00FF));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(pairs, pairs)));
#else
  auto half = [](uint64_t eight) {
    uint64_t t = ((eight << 4) | (eight >> 8)) & 0x00FF00FF00FF00FFull;
    t = (t | t >> 8) & 0x0000FFFF0000FFFFull;
    return (t | t >> 16) & 0x00000000FFFFFFFFull;
  };
  const uint64_t mask = 0x0F * hcy::kByteOnes;
  return half(hcy::fcvLoad8(digits) & mask) | half(hcy::fcvLoad8(digits + 8) & mask) << 32;
#endif
}

// Packed fields of up to 8 bytes (15 digits) with nothing to round, whose integer digits fit: the
// digits are moved into their nibble positions as they stand, without adjusting the digit form.
// False when the value needs the general path (rounding, overflow, longer fields).
[[gnu::always_inline]] inline bool packedAsPlaced(LuTfFcvConverter* c, LuTfFieldDesc* t, unsigned nibbles,
                                                  uint8_t positive, uint8_t negativeSign) {
  const LuTfFcvBcd& b = c->bcd;
  const unsigned scale = t->scale, precision = t->precision;
  const unsigned count = b.digitCount, fraction = b.fractionDigits;
  if (t->length > 8 || fraction > scale || scale > nibbles || count > kFastPackedDigits) return false;
  const unsigned integer = count - fraction;
  const unsigned room = (precision < nibbles ? precision : nibbles) - scale;
  // Integer digits beyond the room must be leading zeros.
  const unsigned skip = integer > room ? integer - room : 0;
  for (unsigned k = 0; k < skip; ++k)
    if (b.digits[k]) return false;
  // The sixteen digit bytes from `skip` on (at most `nibbles` of them the value's), loaded where the
  // loader stored them and paired into nibbles, then read as a big-endian
  // number (first digit highest): moving the digits to their nibbles is one shift, and the digits
  // after the value are masked off. Mask and sign are chosen without branches: they differ from
  // value to value.
  const unsigned used = count - skip;
  const unsigned at = nibbles - scale - (integer - skip);
  // Usually nothing is skipped: the digits are then loaded without waiting for the count.
  const uint64_t pairs = skip == 0 ? pairNibbles(b.digits) : pairNibbles(b.digits + skip);
  const uint64_t firstHighest = __builtin_bswap64(pairs) & ~(~uint64_t{0} >> (4 * used));
  const uint64_t minus = (b.negative != 0) & (firstHighest != 0);
  const uint64_t sign = positive ^ ((positive ^ negativeSign) & (0 - minus));
  const uint64_t packed = __builtin_bswap64(firstHighest >> (4 * at) | sign << (64 - 8 * t->length));
  // The bytes after the value are zero, the two that end it among them: one store, so that taking
  // the value out finds it whole (the slack takes the rest of the block).
  hcy::fcvStore16(c->data.get(), packed, 0);
  adoptWithZeros(c, t, t->length);
  return true;
}

}  // namespace

namespace {

// Every case of packed decimal from digits: nulls, bad descriptions, values to round or cut, fields of
// more than 8 bytes. Apart from the common case below so that its register saves stay off that path.
[[gnu::noinline]] bool packedFromBcdGeneral(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const uint64_t length = t->length;
  const unsigned scale = t->scale, precision = t->precision;
  const bool hostSigns = t->type == kLuTfFieldHostPacked || c->targetPcType != hcy::kFcvPcFixed2;
  const uint8_t positive = hostSigns ? 0x0F : 0x03;
  const uint8_t negativeSign = hostSigns ? 0x0D : 0x0B;
  if (length == 0 || 2 * length - 1 > kLuTfFcvBcdMaxDigits || !c->fits(length)) return badData(w);
  uint8_t* out = c->data.get();
  if (sourceIsNull(c)) {
    std::memset(out, 0, length);
    out[length - 1] = positive;
    adopt(c, t, length, isNullable(*t));
    return true;
  }
  if (precision < scale) {
    w->bits |= kLuTfFcvInvalidData;
    hcy::fcvTraceDump("luTfFcvPackedFromBCD - wrong data - ", out, length);
    return false;
  }
  const unsigned nibbles = static_cast<unsigned>(2 * length - 1);
  const uint32_t before = w->bits;
  LuTfFcvBcd& b = c->bcd;
  if (packedAsPlaced(c, t, nibbles, positive, negativeSign)) return true;
  if (!(b.digitCount == nibbles && b.fractionDigits == scale && precision == nibbles)) {
    if (!adjust(c, w, precision - scale, scale)) return false;
    if (precision != nibbles && !adjust(c, w, nibbles - scale, scale)) return false;
  }
  basicRoundingRule(c, w, before);
  const uint8_t* d = b.digits;
  for (uint64_t i = 0; i + 1 < length; ++i) out[i] = static_cast<uint8_t>(d[2 * i] << 4 | d[2 * i + 1]);
  const uint8_t sign = (b.negative && !bcdIsZero(b)) ? negativeSign : positive;
  out[length - 1] = static_cast<uint8_t>(d[nibbles - 1] << 4 | sign);
  adopt(c, t, length);
  return true;
}

}  // namespace

bool luTfFcvPackedFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  // The common case: a value that is there, into a host packed field of up to 8 bytes that holds its
  // digits as they stand.
  const uint64_t length = t->length;
  if (t->type == kLuTfFieldHostPacked && length >= 1 && length <= 8 && c->fits(length) &&
      !c->current.nullIndicator && t->precision >= t->scale &&
      packedAsPlaced(c, t, static_cast<unsigned>(2 * length - 1), 0x0F, 0x0D))
    return true;
  return packedFromBcdGeneral(c, w, t);
}

bool luTfFcvBasFloatFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  const unsigned bytes = t->type == kLuTfFieldBasicFloat4 ? 4 : 8;
  if (!c->fits(bytes)) return badData(w);
  uint8_t* out = c->data.get();
  std::memset(out, 0, bytes);
  t->type = bytes == 4 ? kLuTfFieldBasicFloat4 : kLuTfFieldBasicFloat8;
  t->length = bytes;
  t->scale = 0;
  const LuTfFcvBcd& b = c->bcd;
  if (sourceIsNull(c) || bcdIsZero(b)) {
    adopt(c, t, bytes, sourceIsNull(c) && isNullable(*t));
    return true;
  }
  const unsigned mbits = bytes == 4 ? 24 : 56;  // mantissa bits with the implied leading 1
  const bool negative = b.negative != 0;
  // Magnitude checks on the decimal digits first keep the big numbers small: 2^127 has 39 digits,
  // and values below 2^-130 (40 leading fraction zeros) are zero.
  unsigned lead = 0;
  while (lead < b.digitCount && b.digits[lead] == 0) ++lead;
  const int intSignificant = static_cast<int>(b.digitCount - b.fractionDigits) - static_cast<int>(lead);
  int exponent = 0;
  uint64_t mantissa = 0;
  bool over = intSignificant > 39, zero = intSignificant < -40;
  if (!over && !zero) {
    hcy::FcvBigUint x;
    for (unsigned i = lead; i < b.digitCount; ++i) x.mulAdd(10, b.digits[i]);
    const unsigned f = b.fractionDigits;
    // x * 2^s / 5^f / 2^f; s makes the quotient hold at least mbits + 2 bits.
    const long want = static_cast<long>(mbits) + 3 + static_cast<long>((f * 2321928UL) / 1000000UL + 1);
    const long s = want > static_cast<long>(x.bitLength()) ? want - static_cast<long>(x.bitLength()) : 0;
    x.shiftLeft(static_cast<size_t>(s));
    bool sticky = false;
    unsigned k = f;
    while (k >= 13) {
      sticky |= x.divSmall(1220703125u) != 0;
      k -= 13;
    }
    uint32_t p = 1;
    while (k-- > 0) p *= 5;
    if (p > 1) sticky |= x.divSmall(p) != 0;
    const size_t bl = x.bitLength();
    const size_t low = bl - mbits;
    mantissa = x.bits(low, mbits);
    const bool half = x.bit(low - 1);
    sticky |= x.anyBelow(low - 1);
    if (half && (sticky || (mantissa & 1))) ++mantissa;
    exponent = static_cast<int>(bl) - 1 - static_cast<int>(s) - static_cast<int>(f);
    if (mantissa >> mbits) {
      mantissa >>= 1;
      ++exponent;
    }
    over = exponent > 126;
    zero = exponent + 129 < 1;
  }
  if (zero) {
    adopt(c, t, bytes);
    return true;
  }
  if (over) {
    w->bits |= kLuTfFcvOverflow;
    std::memset(out, 0xFF, bytes);
    out[bytes - 2] = negative ? 0xFF : 0x7F;
    adopt(c, t, bytes);
    return true;
  }
  for (unsigned i = 0; i + 1 < bytes; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  out[bytes - 2] = static_cast<uint8_t>((out[bytes - 2] & 0x7F) | (negative ? 0x80 : 0));
  out[bytes - 1] = static_cast<uint8_t>(exponent + 129);
  adopt(c, t, bytes);
  return true;
}

namespace {

bool floatFromDigits(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t, bool single) {
  if (sourceIsNull(c) && isNullable(*t)) return emptyValue(c, t, w);
  const LuTfFcvBcd& b = c->bcd;
  // "-", the integer digits without leading zeros (or "0"), the point and the fraction digits. A scale
  // beyond the digits puts zeros between the point and the digits.
  const unsigned intDigits = b.digitCount > b.fractionDigits ? b.digitCount - b.fractionDigits : 0;
  const unsigned leadingZeros = b.fractionDigits > b.digitCount ? b.fractionDigits - b.digitCount : 0;
  char small[128];
  std::string large;
  char* text = small;
  const size_t need = size_t{b.digitCount} + leadingZeros + 4;
  if (need > sizeof small) {
    large.resize(need);
    text = large.data();
  }
  size_t n = 0;
  unsigned i = 0;
  while (i < intDigits && b.digits[i] == 0) ++i;
  if (b.negative && !bcdIsZero(b)) text[n++] = '-';
  if (i == intDigits) text[n++] = '0';
  for (; i < intDigits; ++i) text[n++] = static_cast<char>('0' + b.digits[i]);
  if (b.fractionDigits) {
    text[n++] = '.';
    for (unsigned k = 0; k < leadingZeros; ++k) text[n++] = '0';
    for (unsigned k = intDigits; k < b.digitCount; ++k) text[n++] = static_cast<char>('0' + b.digits[k]);
  }
  hcy::NumberRange range;
  double value = 0;
  if (single) {
    float f = 0;
    if (!hcy::parseFloat(std::string_view(text, n), '.', &f, &range)) return invalidData(w);
    if (range == hcy::NumberRange::kOverflow) {
      w->bits |= kLuTfFcvOverflow;
      f = f < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    }
    value = f;
  } else {
    if (!hcy::parseDouble(std::string_view(text, n), '.', &value, &range)) return invalidData(w);
    if (range == hcy::NumberRange::kOverflow) {
      w->bits |= kLuTfFcvOverflow;
      value = value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
  }
  if (value == 0) value = 0;  // no negative zero
  return storeFloat(c, t, w, value, single);
}

}  // namespace

bool luTfFcvFloatFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  return floatFromDigits(c, w, t, true);
}

bool luTfFcvDoubleFromBCD(LuTfFcvConverter* c, LuTfFcvWarnings* w, LuTfFieldDesc* t) {
  return floatFromDigits(c, w, t, false);
}
