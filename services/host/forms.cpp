#include "services/host/forms.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hcy::host {

// An empty digit string counts as zero too.
bool Decimal::isZero() const { return digits.find_first_not_of('0') == std::string::npos; }

namespace {

// Gives every decimal the shape the other routines index by: more digits than the scale, no
// needless leading zeros, and no negative zero. The scale must not be negative.
void normalise(Decimal& d) {
  // Leading zeros of the integer part go; at least one integer digit stays.
  size_t intDigits = d.digits.size() > static_cast<size_t>(d.scale) ? d.digits.size() - d.scale : 0;
  if (intDigits == 0) {
    // Digits 5 with scale 2 get two zeros in front and become 005, which reads as 0.05.
    d.digits.insert(0, static_cast<size_t>(d.scale) + 1 - d.digits.size(), '0');
    intDigits = 1;
  }
  size_t cut = 0;
  while (cut + 1 < intDigits && d.digits[cut] == '0') ++cut;
  d.digits.erase(0, cut);
  if (d.isZero()) d.negative = false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Trailing NUL characters go as well, as in fixed-length fields filled with zeros; leading ones
// stay.
std::string trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(b, e - b));
}

// Accepts a sign, digits around an optional point, and an exponent; a dot is taken whatever
// `point` is. Forms such as .5 and 5. pass, but at least one digit is needed. Leftover characters
// refuse the whole text, and `out` is written only on success.
bool parseDecimal(std::string_view text, char point, Decimal* out) {
  std::string s = trimBlanks(text);
  size_t i = 0;
  Decimal d;
  d.digits.clear();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  while (i < s.size() && s[i] == ' ') ++i;  // "- 5" as some PC files write it
  bool any = false;
  while (i < s.size() && isDigit(s[i])) d.digits += s[i++], any = true;
  if (i < s.size() && (s[i] == point || s[i] == '.')) {
    ++i;
    while (i < s.size() && isDigit(s[i])) d.digits += s[i++], ++d.scale, any = true;
  }
  if (!any) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    if (i >= s.size() || !isDigit(s[i])) return false;
    int exp = 0;
    while (i < s.size() && isDigit(s[i])) {
      exp = exp * 10 + (s[i++] - '0');
      // Bounds the zeros that a short text can ask for and keeps the int from overflowing.
      if (exp > 400) return false;
    }
    // The exponent only moves the point. 1.25E1 keeps digits 125 and lowers the scale from 2 to 1,
    // giving 12.5; 1.5E3 uses up its scale of 1 and appends two zeros, giving 1500.
    if (negExp) {
      d.scale += exp;
    } else if (exp <= d.scale) {
      d.scale -= exp;
    } else {
      d.digits.append(static_cast<size_t>(exp - d.scale), '0');
      d.scale = 0;
    }
  }
  if (i != s.size()) return false;
  if (d.scale > 400) return false;
  normalise(d);
  *out = d;
  return true;
}

// Brings a normalised decimal to exactly `scale` fraction digits, then tests the integer part
// against what the precision leaves. Rounding goes by magnitude, half away from zero: at scale 1,
// 1.25 gives 1.3 and -1.25 gives -1.3. On a range error `out` keeps its old value.
int32_t fitDecimal(const Decimal& in, int precision, int scale, Decimal* out) {
  Decimal d = in;
  int32_t rc = kDcOk;
  if (d.scale > scale) {
    const size_t drop = static_cast<size_t>(d.scale - scale);
    const bool roundUp = d.digits[d.digits.size() - drop] >= '5';
    // Only a dropped digit other than zero counts as rounding, so 1.500 at scale 1 is still exact.
    if (d.digits.find_first_not_of('0', d.digits.size() - drop) != std::string::npos) rc = kDcRounded;
    d.digits.erase(d.digits.size() - drop);
    d.scale = scale;
    if (roundUp) {
      // The carry runs left through nines and may add a digit: 9.99 at scale 1 leaves 99, turns
      // into 00 and gets a 1 in front, so 10.0. That is why the range is tested after rounding.
      int k = static_cast<int>(d.digits.size()) - 1;
      while (k >= 0 && d.digits[k] == '9') d.digits[k--] = '0';
      if (k < 0) d.digits.insert(0, 1, '1'); else ++d.digits[k];
    }
  } else if (d.scale < scale) {
    d.digits.append(static_cast<size_t>(scale - d.scale), '0');
    d.scale = scale;
  }
  normalise(d);
  const size_t intDigits = d.digits.size() - d.scale;
  // The single zero that normalise() keeps before the point takes no precision; without this
  // exception 0.50 would not fit precision 2, scale 2.
  const bool intZero = intDigits == 1 && d.digits[0] == '0';
  if (!intZero && intDigits > static_cast<size_t>(precision - scale)) return kDcConversionRange;
  *out = d;
  return rc;
}

// Needs a normalised value, since the integer length is the digit count less the scale. Digits 005
// with scale 2 give 0.05.
std::string decimalText(const Decimal& d, char point) {
  std::string s;
  if (d.negative && !d.isZero()) s += '-';
  const size_t intDigits = d.digits.size() - d.scale;
  s.append(d.digits, 0, intDigits);
  if (d.scale > 0) {
    s += point;
    s.append(d.digits, intDigits, std::string::npos);
  }
  return s;
}

std::string decfloatText(const Decimal& d, int precision, char point) {
  const size_t lead = d.digits.find_first_not_of('0');
  std::string coefficient = lead == std::string::npos ? "0" : d.digits.substr(lead);
  long exponent = -static_cast<long>(d.scale);
  // Zeros of a whole number beyond the precision belong to the exponent.
  while (coefficient.size() > static_cast<size_t>(precision > 0 ? precision : 1) && coefficient.back() == '0') {
    coefficient.pop_back();
    ++exponent;
  }
  const long adjusted = exponent + static_cast<long>(coefficient.size()) - 1;
  if (exponent <= 0 && adjusted >= -6) return decimalText(d, point);
  std::string s;
  if (d.negative && !d.isZero()) s += '-';
  s += coefficient[0];
  if (coefficient.size() > 1) {
    s += point;
    s.append(coefficient, 1, std::string::npos);
  }
  s += adjusted < 0 ? "E-" : "E+";
  s += std::to_string(adjusted < 0 ? -adjusted : adjusted);
  return s;
}

Decimal decimalFromInt(int64_t v) {
  Decimal d;
  d.negative = v < 0;
  // Negating as unsigned also works for the smallest int64, whose magnitude 9223372036854775808
  // has no positive int64.
  uint64_t u = d.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  d.digits = std::to_string(u);
  return d;
}

Decimal decimalFromDouble(double v, int scale) {
  Decimal d;
  if (!std::isfinite(v)) return d;
  char buf[512];
  // With at most 60 fraction digits the longest text, 309 integer digits with sign and point,
  // stays well inside the buffer.
  std::snprintf(buf, sizeof buf, "%.*f", scale < 0 ? 0 : (scale > 60 ? 60 : scale), v);
  // snprintf's decimal point is the C locale's; this library never changes it from "C".
  for (char* p = buf; *p; ++p)
    if (*p == ',') *p = '.';
  parseDecimal(buf, '.', &d);
  return d;
}

double decimalToDouble(const Decimal& d) {
  // strtod reads the stored text exactly to the nearest double.
  std::string s = decimalText(d, '.');
  return std::strtod(s.c_str(), nullptr);
}

int compareDecimal(const Decimal& a, const Decimal& b) {
  const bool az = a.isZero(), bz = b.isZero();
  if (az && bz) return 0;
  const bool an = a.negative && !az, bn = b.negative && !bz;
  if (an != bn) return an ? -1 : 1;
  const int sign = an ? -1 : 1;
  const size_t ai = a.digits.size() - a.scale, bi = b.digits.size() - b.scale;
  if (ai != bi) return ai < bi ? -sign : sign;
  const int maxScale = a.scale > b.scale ? a.scale : b.scale;
  // The integer parts have equal length here, so equal indexes have equal weight; the shorter
  // fraction is read as if filled with zeros.
  for (size_t k = 0; k < ai + maxScale; ++k) {
    const char ca = k < a.digits.size() ? a.digits[k] : '0';
    const char cb = k < b.digits.size() ? b.digits[k] : '0';
    if (ca != cb) return ca < cb ? -sign : sign;
  }
  return 0;
}

namespace {
// |a| + |b| or |a| - |b| (with |a| >= |b|) on digit strings of equal scale.
std::string addMagnitudes(const std::string& a, const std::string& b) {
  // Works from the right, and the loop runs on while a carry is left: 95 + 7 writes 2, then 0,
  // then the last carry as 1, giving 102.
  std::string r;
  int carry = 0;
  for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int s = carry;
    if (i < a.size()) s += a[a.size() - 1 - i] - '0';
    if (i < b.size()) s += b[b.size() - 1 - i] - '0';
    r.insert(r.begin(), static_cast<char>('0' + s % 10));
    carry = s / 10;
  }
  return r;
}
// The result keeps the length of `a`, so 102 - 7 gives 095 and the caller normalises it. If `a`
// were the smaller, the last borrow would be lost.
std::string subMagnitudes(const std::string& a, const std::string& b) {
  std::string r;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int s = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = s < 0;
    if (s < 0) s += 10;
    r.insert(r.begin(), static_cast<char>('0' + s));
  }
  return r;
}
}  // namespace

// Both values are first filled to the larger scale so that their digits line up. With unlike signs
// the smaller magnitude is taken from the larger, whose sign wins: 1.5 and -0.25 become 150 and
// 025, and the result is 1.25. Normalising also clears the sign of a zero sum.
Decimal addDecimal(const Decimal& x, const Decimal& y) {
  Decimal a = x, b = y;
  const int scale = a.scale > b.scale ? a.scale : b.scale;
  a.digits.append(static_cast<size_t>(scale - a.scale), '0');
  b.digits.append(static_cast<size_t>(scale - b.scale), '0');
  a.scale = b.scale = scale;
  Decimal r;
  r.scale = scale;
  if (a.negative == b.negative) {
    r.digits = addMagnitudes(a.digits, b.digits);
    r.negative = a.negative;
  } else {
    Decimal pa = a, pb = b;
    pa.negative = pb.negative = false;
    if (compareDecimal(pa, pb) >= 0) {
      r.digits = subMagnitudes(a.digits, b.digits);
      r.negative = a.negative;
    } else {
      r.digits = subMagnitudes(b.digits, a.digits);
      r.negative = b.negative;
    }
  }
  normalise(r);
  return r;
}

// Refuses a fraction other than zero instead of rounding: 12.00 gives 12, 12.50 fails.
bool decimalToInt64(const Decimal& d, int64_t* out) {
  if (d.scale > 0 && d.digits.find_first_not_of('0', d.digits.size() - d.scale) != std::string::npos) return false;
  const std::string intPart = d.digits.substr(0, d.digits.size() - d.scale);
  // The largest int64 has 19 digits, and normalised input has no leading zeros to distort the
  // count.
  if (intPart.size() > 19) return false;
  unsigned __int128 v = 0;
  for (char c : intPart) v = v * 10 + static_cast<unsigned>(c - '0');
  // The negative side reaches one further, to 2^63. Its conversion goes through unsigned
  // arithmetic, as that magnitude cannot be negated as a signed value.
  if (d.negative ? v > (static_cast<unsigned __int128>(1) << 63) : v > INT64_MAX) return false;
  *out = d.negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : static_cast<int64_t>(v);
  return true;
}

// Two digits go in a byte and the last low nibble holds the sign, D for negative and F otherwise:
// -123.45 with precision 5 is 12 34 5D. The scale is not stored. Digits beyond the field are
// dropped from the left without notice, so the value must be fitted beforehand.
void encodePacked(const Decimal& d, int precision, uint8_t* out) {
  // An even precision leaves one spare nibble in front: 1234 with precision 4 fills three bytes,
  // 01 23 4F.
  const int bytes = precision / 2 + 1;
  const int nibbles = bytes * 2 - 1;
  std::memset(out, 0, static_cast<size_t>(bytes));
  // Right-align the digits in the digit nibbles.
  const int n = static_cast<int>(d.digits.size());
  for (int k = 0; k < n && k < nibbles; ++k) {
    const int pos = nibbles - 1 - k;  // nibble index from the left
    const uint8_t digit = static_cast<uint8_t>(d.digits[n - 1 - k] - '0');
    if (pos % 2 == 0) out[pos / 2] |= static_cast<uint8_t>(digit << 4);
    else out[pos / 2] |= digit;
  }
  out[bytes - 1] |= (d.negative && !d.isZero()) ? 0x0D : 0x0F;
}

// The scale comes from the caller, as the bytes do not carry it: 12 3D with scale 1 is -12.3. A
// digit nibble above 9, or a sign nibble below A, refuses the field and leaves `out` alone.
bool decodePacked(const uint8_t* in, uint32_t length, int scale, Decimal* out) {
  if (length == 0) return false;
  Decimal d;
  d.digits.clear();
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t hi = in[i] >> 4, lo = in[i] & 0x0F;
    if (hi > 9) return false;
    d.digits += static_cast<char>('0' + hi);
    if (i + 1 < length) {
      if (lo > 9) return false;
      d.digits += static_cast<char>('0' + lo);
    } else {
      if (lo < 0x0A) return false;
      // Both D and B mean negative; the other sign nibbles count as positive.
      d.negative = lo == 0x0D || lo == 0x0B;
    }
  }
  if (static_cast<int>(d.digits.size()) < scale) d.digits.insert(0, static_cast<size_t>(scale) - d.digits.size(), '0');
  d.scale = scale;
  normalise(d);
  *out = d;
  return true;
}

// One byte per digit, right-aligned with zeros in front; a negative `src` is such a filler. The
// sign replaces the zone of the last byte: -12 with precision 2 is F1 D2 in EBCDIC and 31 72 in
// ASCII. Excess leading digits are dropped, so the value must fit.
void encodeZoned(const Decimal& d, int precision, bool ebcdic, uint8_t* out) {
  const uint8_t zone = ebcdic ? 0xF0 : 0x30;
  const int n = static_cast<int>(d.digits.size());
  for (int k = 0; k < precision; ++k) {
    const int src = n - precision + k;
    out[k] = static_cast<uint8_t>(zone | (src >= 0 ? d.digits[src] - '0' : 0));
  }
  if (precision > 0 && d.negative && !d.isZero())
    out[precision - 1] = static_cast<uint8_t>((ebcdic ? 0xD0 : 0x70) | (out[precision - 1] & 0x0F));
}

// Takes EBCDIC and ASCII zones alike, so the caller need not say which it has. Only the last byte
// may carry a sign zone; elsewhere one refuses the field.
bool decodeZoned(const uint8_t* in, uint32_t length, int scale, Decimal* out) {
  if (length == 0) return false;
  Decimal d;
  d.digits.clear();
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t zone = in[i] & 0xF0, digit = in[i] & 0x0F;
    if (digit > 9) return false;
    if (i + 1 < length) {
      if (zone != 0xF0 && zone != 0x30) return false;
    } else {
      switch (zone) {
        case 0xF0: case 0xC0: case 0xA0: case 0xE0: case 0x30: break;
        case 0xD0: case 0xB0: case 0x70: d.negative = true; break;
        default: return false;
      }
    }
    d.digits += static_cast<char>('0' + digit);
  }
  if (static_cast<int>(d.digits.size()) < scale) d.digits.insert(0, static_cast<size_t>(scale) - d.digits.size(), '0');
  d.scale = scale;
  normalise(d);
  *out = d;
  return true;
}

void putBigEndian(uint64_t v, int bytes, uint8_t* out) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) out[i] = static_cast<uint8_t>(v);
}
uint64_t getBigEndian(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | in[i];
  return v;
}
void putLittleEndian(uint64_t v, int bytes, uint8_t* out) {
  for (int i = 0; i < bytes; ++i, v >>= 8) out[i] = static_cast<uint8_t>(v);
}
uint64_t getLittleEndian(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (bytes > 0 && bytes <= 8) {
      std::memcpy(&v, in, static_cast<size_t>(bytes));
      return v;
    }
  }
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

// ---- dates and times ------------------------------------------------------------------------------

namespace {

// Needs exactly `digits` digits. On failure `out` is untouched but `i` may have moved, so a caller
// that tries another form must reset it.
bool readNumber(std::string_view s, size_t& i, int digits, int* out) {
  int v = 0;
  for (int k = 0; k < digits; ++k, ++i) {
    if (i >= s.size() || !isDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// Moves on only after a match, so alternatives can be chained with ||.
bool expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, as it indexes the table.
int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Two-digit years as the host windows them: 40-99 are 1940-1999, 00-39 are 2000-2039.
constexpr int kWindowFirstYear = 1940, kWindowLastYear = 2039;
// Two-digit years as the host windows them: 40-99 are 1940-1999, 00-39 are 2000-2039.
int windowYear(int yy) { return yy >= 40 ? 1900 + yy : 2000 + yy; }

// 24:00:00 is allowed as the end of a day, but no later time within hour 24.
bool validTime(const DateTimeValue& v) {
  return v.hour >= 0 && v.minute >= 0 && v.second >= 0 &&
         ((v.hour < 24 && v.minute < 60 && v.second < 60) || (v.hour == 24 && v.minute == 0 && v.second == 0));
}

}  // namespace

char dateSepChar(uint32_t code) {
  switch (code) {
    case 0: return '/';
    case 1: return '-';
    case 2: return '.';
    case 3: return ',';
    case 4: return ' ';
    default: return '/';
  }
}
char timeSepChar(uint32_t code) {
  switch (code) {
    case 1: return '.';
    case 2: return ',';
    case 3: return ' ';
    default: return ':';
  }
}


// The order matters: the month is checked before it reaches the table in daysInMonth().
bool validDate(const DateTimeValue& v) {
  return v.year >= 1 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 &&
         v.day <= daysInMonth(v.year, v.month);
}

// Writes only year, month and day, so a time already in `v` survives; a refused text changes
// nothing. No blanks are trimmed.
bool parseStoredDate(std::string_view s, DateTimeValue* v) {
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    auto d = [&](size_t k) { return s[k] - '0'; };
    bool digits = true;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) digits &= s[k] >= '0' && s[k] <= '9';
    if (digits) {
      DateTimeValue r;
      r.year = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3), r.month = d(5) * 10 + d(6), r.day = d(8) * 10 + d(9);
      if (!validDate(r)) return false;
      v->year = r.year, v->month = r.month, v->day = r.day;
      return true;
    }
  }
  size_t i = 0;
  DateTimeValue r;
  if (!readNumber(s, i, 4, &r.year) || !expect(s, i, '-') || !readNumber(s, i, 2, &r.month) ||
      !expect(s, i, '-') || !readNumber(s, i, 2, &r.day) || i != s.size() || !validDate(r))
    return false;
  v->year = r.year, v->month = r.month, v->day = r.day;
  return true;
}

// Either separator is taken at both places, so 13.45.00 and 13:45:00 read the same. Only the time
// fields of `v` are written.
bool parseStoredTime(std::string_view s, DateTimeValue* v) {
  size_t i = 0;
  DateTimeValue r;
  if (!readNumber(s, i, 2, &r.hour) || !(expect(s, i, '.') || expect(s, i, ':')) || !readNumber(s, i, 2, &r.minute) ||
      !(expect(s, i, '.') || expect(s, i, ':')) || !readNumber(s, i, 2, &r.second) || i != s.size() || !validTime(r))
    return false;
  v->hour = r.hour, v->minute = r.minute, v->second = r.second;
  return true;
}

// The time part may be missing, and so may the fraction after the seconds. Unlike the date and
// time parsers, this one replaces the whole of `v` on success.
bool parseTimestampText(std::string_view text, DateTimeValue* v) {
  const std::string t = trimBlanks(text);
  std::string_view s = t;
  size_t i = 0;
  DateTimeValue r;
  if (!readNumber(s, i, 4, &r.year) || !expect(s, i, '-') || !readNumber(s, i, 2, &r.month) ||
      !expect(s, i, '-') || !readNumber(s, i, 2, &r.day))
    return false;
  if (i < s.size()) {
    if (!(expect(s, i, '-') || expect(s, i, ' ') || expect(s, i, 'T'))) return false;
    if (!readNumber(s, i, 2, &r.hour) || !(expect(s, i, '.') || expect(s, i, ':')) || !readNumber(s, i, 2, &r.minute) ||
        !(expect(s, i, '.') || expect(s, i, ':')) || !readNumber(s, i, 2, &r.second))
      return false;
    if (i < s.size()) {
      if (!(expect(s, i, '.') || expect(s, i, ','))) return false;
      int digits = 0;
      // Up to twelve fraction digits are read but only six are kept, cut and not rounded: .1234567
      // gives 123456. Shorter ones are filled up below, so .5 gives 500000.
      while (i < s.size() && isDigit(s[i]) && digits < 12) {
        if (digits < 6) r.micro = r.micro * 10 + (s[i] - '0');
        ++digits, ++i;
      }
      if (digits == 0) return false;
      for (int k = digits; k < 6; ++k) r.micro *= 10;
    }
  }
  if (i != s.size() || !validDate(r) || !validTime(r)) return false;
  *v = r;
  return true;
}

bool parseStoredTimestamp(std::string_view s, DateTimeValue* v) { return parseTimestampText(s, v); }

std::string storedDate(const DateTimeValue& v) {
  char buf[16];
  // Written digit by digit: an upload stores a date for every row.
  if (v.year >= 0 && v.year <= 9999 && v.month >= 0 && v.month <= 99 && v.day >= 0 && v.day <= 99) {
    for (int i = 3, y = v.year; i >= 0; --i, y /= 10) buf[i] = static_cast<char>('0' + y % 10);
    buf[4] = '-';
    buf[5] = static_cast<char>('0' + v.month / 10);
    buf[6] = static_cast<char>('0' + v.month % 10);
    buf[7] = '-';
    buf[8] = static_cast<char>('0' + v.day / 10);
    buf[9] = static_cast<char>('0' + v.day % 10);
    return std::string(buf, 10);
  }
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month, v.day);
  return buf;
}
std::string storedTime(const DateTimeValue& v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", v.hour, v.minute, v.second);
  return buf;
}
std::string storedTimestamp(const DateTimeValue& v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d.%02d.%02d.%06d", v.year, v.month, v.day, v.hour, v.minute,
                v.second, v.micro);
  return buf;
}

namespace {

// Writes a date or time text of fixed-width numbers and separators, without printf: dates are formatted
// for every cell of a row block.
class FixedText {
 public:
  explicit FixedText(char* out) : out_(out) {}
  // Fills its field from the right and drops digits that do not fit: 7 in width 3 is 007. The
  // value must not be negative, and the caller provides the room, since nothing here checks it.
  FixedText& number(int v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10) out_[size_ + i] = static_cast<char>('0' + v % 10);
    size_ += width;
    return *this;
  }
  FixedText& put(char c) {
    out_[size_++] = c;
    return *this;
  }
  size_t size() const { return size_; }

 private:
  char* out_;
  size_t size_ = 0;
};

// For 2024-03-01 this is 1 + 31 + 29 = 61.
int dayOfYear(const DateTimeValue& v) {
  int doy = v.day;
  for (int m = 1; m < v.month; ++m) doy += daysInMonth(v.year, m);
  return doy;
}
}  // namespace

// `out` must have room for kDateTextMax characters. Use the returned length, as the usual path
// writes no terminating NUL.
size_t formatDateInto(const DateTimeValue& v, const DcAttributes& a, char* out) {
  // Years out of four digits keep the general form.
  if (v.year < 0 || v.year > 9999) {
    const int n = std::snprintf(out, kDateTextMax, "%04d-%02d-%02d", v.year, v.month, v.day);
    return n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), kDateTextMax - 1);
  }
  const char sep = dateSepChar(a.dateSeparator);
  const int yy = v.year % 100;
  FixedText t(out);
  // Formats 0 to 3 use the connection's separator and a two-digit year, the others fixed
  // separators and four digits. 2024-03-01 is 24/061 in format 0 with a slash; a format not listed
  // falls to the ISO form.
  switch (a.dateFormat) {
    case 0: t.number(yy, 2).put(sep).number(dayOfYear(v), 3); break;  // JUL yy/ddd
    case 1: t.number(v.month, 2).put(sep).number(v.day, 2).put(sep).number(yy, 2); break;
    case 2: t.number(v.day, 2).put(sep).number(v.month, 2).put(sep).number(yy, 2); break;
    case 3: t.number(yy, 2).put(sep).number(v.month, 2).put(sep).number(v.day, 2); break;
    case 4: t.number(v.month, 2).put('/').number(v.day, 2).put('/').number(v.year, 4); break;
    case 6: t.number(v.day, 2).put('.').number(v.month, 2).put('.').number(v.year, 4); break;
    default: t.number(v.year, 4).put('-').number(v.month, 2).put('-').number(v.day, 2); break;  // ISO, JIS
  }
  return t.size();
}

bool dateFitsFormat(const DateTimeValue& v, const DcAttributes& a) {
  const bool twoDigitYear = a.dateFormat <= 3;
  return !twoDigitYear || (v.year >= kWindowFirstYear && v.year <= kWindowLastYear);
}

std::string formatDate(const DateTimeValue& v, const DcAttributes& a) {
  char text[kDateTextMax];
  return std::string(text, formatDateInto(v, a, text));
}

std::string formatTime(const DateTimeValue& v, const DcAttributes& a) {
  char buf[24];
  switch (a.timeFormat) {
    case 0: {
      const char sep = timeSepChar(a.timeSeparator);
      std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", v.hour, sep, v.minute, sep, v.second);
      break;
    }
    // This form has no seconds, so they are lost. Hours 0 and 24 both show as 12 AM, and hour 12
    // as 12 PM.
    case 1: {  // USA hh:mm AM
      int h = v.hour % 12;
      if (h == 0) h = 12;
      std::snprintf(buf, sizeof buf, "%02d:%02d %s", h, v.minute, v.hour >= 12 && v.hour < 24 ? "PM" : "AM");
      break;
    }
    case 4: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.hour, v.minute, v.second); break;
    default: std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", v.hour, v.minute, v.second); break;  // ISO, EUR
  }
  return buf;
}

// A ten-character text is tried in the standard forms whatever the connection's format is; after
// that only that format's short form counts. `v` gets its date fields only once the calendar check
// has passed.
bool parseDateText(std::string_view text, const DcAttributes& a, DateTimeValue* v) {
  const std::string t = trimBlanks(text);
  std::string_view s = t;
  DateTimeValue r;
  size_t i = 0;
  auto ok = [&](void) {
    if (i != s.size() || !validDate(r)) return false;
    v->year = r.year, v->month = r.month, v->day = r.day;
    return true;
  };
  // The four standard forms first.
  if (s.size() == 10) {
    i = 0;
    if (readNumber(s, i, 4, &r.year) && expect(s, i, '-') && readNumber(s, i, 2, &r.month) && expect(s, i, '-') &&
        readNumber(s, i, 2, &r.day) && ok())
      return true;
    // The failed attempt may have advanced `i`, so each form starts over; the fields of `r` are
    // overwritten as they are read.
    i = 0;
    if (readNumber(s, i, 2, &r.month) && expect(s, i, '/') && readNumber(s, i, 2, &r.day) && expect(s, i, '/') &&
        readNumber(s, i, 4, &r.year) && ok())
      return true;
    i = 0;
    if (readNumber(s, i, 2, &r.day) && expect(s, i, '.') && readNumber(s, i, 2, &r.month) && expect(s, i, '.') &&
        readNumber(s, i, 4, &r.year) && ok())
      return true;
  }
  // The connection's short forms (any single separator).
  i = 0;
  int f1 = 0, f2 = 0, f3 = 0;
  auto sepAt = [&]() {
    if (i < s.size() && !isDigit(s[i])) {
      ++i;
      return true;
    }
    return false;
  };
  switch (a.dateFormat) {
    case 0:
      if (readNumber(s, i, 2, &f1) && sepAt() && readNumber(s, i, 3, &f2) && i == s.size()) {
        r.year = windowYear(f1);
        int doy = f2;
        // The bound keeps the month loop below within December. 24/061 gives 2024 with day 61:
        // less 31 is 30, less 29 is 1, so March 1.
        if (doy < 1 || doy > (leapYear(r.year) ? 366 : 365)) return false;
        r.month = 1;
        while (doy > daysInMonth(r.year, r.month)) doy -= daysInMonth(r.year, r.month++);
        r.day = doy;
        return ok();
      }
      return false;
    case 1: case 2: case 3:
      if (readNumber(s, i, 2, &f1) && sepAt() && readNumber(s, i, 2, &f2) && sepAt() && readNumber(s, i, 2, &f3)) {
        if (a.dateFormat == 1) r.month = f1, r.day = f2, r.year = windowYear(f3);
        else if (a.dateFormat == 2) r.day = f1, r.month = f2, r.year = windowYear(f3);
        else r.year = windowYear(f1), r.month = f2, r.day = f3;
        return ok();
      }
      return false;
    default:
      return false;
  }
}

// Takes hours and minutes with optional seconds, or a 12-hour time ending in AM or PM, whatever
// time format the connection has. One character that is no digit serves as separator.
bool parseTimeText(std::string_view text, const DcAttributes& a, DateTimeValue* v) {
  const std::string t = trimBlanks(text);
  std::string_view s = t;
  DateTimeValue r;
  size_t i = 0;
  if (readNumber(s, i, 2, &r.hour) && i < s.size() && !isDigit(s[i])) {
    ++i;
    if (readNumber(s, i, 2, &r.minute)) {
      if (i == s.size()) {
        if (!validTime(r)) return false;
      } else if (s[i] == ' ' && (s.substr(i + 1) == "AM" || s.substr(i + 1) == "PM")) {  // USA
        if (r.hour < 1 || r.hour > 12) return false;
        const bool pm = s.substr(i + 1) == "PM";
        // The remainder turns 12 into 0 before the half day is added: 12:05 AM becomes 0:05, 12:05
        // PM stays 12:05 and 01:45 PM becomes 13:45.
        r.hour = r.hour % 12 + (pm ? 12 : 0);
      } else if (!isDigit(s[i]) && (++i, readNumber(s, i, 2, &r.second)) && i == s.size() && validTime(r)) {
      } else {
        return false;
      }
      v->hour = r.hour, v->minute = r.minute, v->second = r.second;
      return true;
    }
  }
  (void)a;
  return false;
}

}  // namespace hcy::host
