#include "services/host/codec.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/forms.hpp"

namespace hcy::host {

// National EBCDIC CCSIDs are shifted into the 20000 range, so 273 becomes 20273, while a CCSID
// with no case, such as 37, is its own page number. 65535 gives 0, which sbcsTableLocked declines
// to table.
uint32_t codePageOfCcsid(uint32_t ccsid) {
  switch (ccsid) {
    case 65535: return 0;
    case 1208: return kCpUtf8;
    case 1200: case 13488: return kCpUtf16Be;
    case 819: return 28591;
    case 273: case 277: case 278: case 280: case 284: case 285: case 297: case 871: return 20000 + ccsid;
    default: return ccsid;
  }
}

// Besides giving the blank, the result serves sbcsTableLocked as its test for an EBCDIC page: 0x40
// means EBCDIC, 0x20 anything else. A new EBCDIC page has to be added here or it also gets the
// wrong substitute.
char blankOf(uint32_t codePage) {
  switch (codePage) {
    case 37: case 500: case 875: case 1026: case 20273: case 20277: case 20278: case 20280: case 20284: case 20285:
    case 20297: case 20871:
      return 0x40;
    default:
      return codePage >= 1140 && codePage <= 1149 ? 0x40 : 0x20;
  }
}

namespace {

// The 256 characters of a single-byte page, as the code-page service gives them.
struct SbcsTable {
  char16_t toUnicode[256];
  std::vector<int16_t> fromUnicode;  // 65536 entries, -1 where the page has no byte
  uint8_t substitute;
  uint8_t fromAscii[128];  // fromUnicode of the first 128 characters, the substitute where it has none
  bool asciiSame = false;  // the bytes below 0x80 are the characters of the same codes
};

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes of text, which are ASCII when none has its high bit.
uint64_t eightBytes(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

const SbcsTable* sbcsTableLocked(uint32_t codePage);

// The count of leading bytes below 0x80, eight at a time.
size_t asciiPrefix(std::string_view bytes) {
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

// The last page asked for on this thread is answered without the lock.
const SbcsTable* sbcsTable(uint32_t codePage) {
  // The cached pointer stays good because entries of the shared map are neither erased nor
  // replaced once made. A null answer is cached as well, so a multi-byte page does not take the
  // lock on each call.
  thread_local uint32_t lastPage = 0xFFFFFFFFu;
  thread_local const SbcsTable* lastTable = nullptr;
  if (codePage != lastPage) {
    lastTable = sbcsTableLocked(codePage);
    lastPage = codePage;
  }
  return lastTable;
}

const SbcsTable* sbcsTableLocked(uint32_t codePage) {
  static std::mutex mutex;
  static std::map<uint32_t, std::unique_ptr<SbcsTable>> tables;
  // Only pages the service knows and that are single-byte are tabled.
  if (codePage == kCpUtf8 || codePage == kCpUtf16Be || codePage == kCpUtf16Le || codePage == 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = tables.find(codePage);
  if (it != tables.end()) return it->second.get();
  std::unique_ptr<SbcsTable> t;
  CodePages& cp = codePages();
  if (cp.isValid(codePage) && cp.maxCharSize(codePage) == 1) {
    t = std::make_unique<SbcsTable>();
    t->fromUnicode.assign(65536, -1);
    bool ok = true;
    for (int b = 0; b < 256 && ok; ++b) {
      const char byte = static_cast<char>(b);
      std::u16string u;
      if (!cp.toUtf16(codePage, std::string_view(&byte, 1), &u) || u.size() != 1) {
        t->toUnicode[b] = 0xFFFD;
        continue;
      }
      t->toUnicode[b] = u[0];
      if (t->fromUnicode[u[0]] < 0 && u[0] != 0xFFFD) t->fromUnicode[u[0]] = static_cast<int16_t>(b);
    }
    t->substitute = blankOf(codePage) == 0x40 ? 0x3F : 0x1A;
    if (t->fromUnicode[u'?'] >= 0 && blankOf(codePage) != 0x40) t->substitute = static_cast<uint8_t>(t->fromUnicode[u'?']);
    t->asciiSame = true;
    for (int c = 0; c < 128; ++c) {
      t->fromAscii[c] = static_cast<uint8_t>(t->fromUnicode[c] >= 0 ? t->fromUnicode[c] : t->substitute);
      t->asciiSame = t->asciiSame && t->fromAscii[c] == c;
    }
  }
  const SbcsTable* result = t.get();
  tables[codePage] = std::move(t);
  return result;
}

// UTF-8 text in a single-byte page into `out` (room for utf8.size() bytes); the bytes written.
// *substituted counts the characters the page lacks, written as its substitute.
size_t sbcsFromUtf8(const SbcsTable& t, std::string_view utf8, uint8_t* out, size_t* substituted) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    if (t.asciiSame && i + 8 <= utf8.size()) {
      const uint64_t w = eightBytes(utf8.data() + i);
      if ((w & kHighBits) == 0) {
        std::memcpy(out + n, &w, sizeof w);
        n += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out[n++] = t.fromAscii[b];
      ++i;
      continue;
    }
    char32_t c;
    if (!decodeUtf8(utf8, i, c)) c = 0xFFFD;
    const int16_t m = c < 0x10000 ? t.fromUnicode[c] : -1;
    out[n++] = static_cast<uint8_t>(m >= 0 ? m : t.substitute);
    if (m < 0) ++*substituted;
  }
  return n;
}

}  // namespace

bool utf8ToPage(uint32_t codePage, std::string_view utf8, std::string* out, size_t* substituted) {
  size_t none = 0;
  if (!substituted) substituted = &none;
  out->clear();
  if (codePage == kCpUtf8) {
    out->assign(utf8);
    return true;
  }
  if (const SbcsTable* t = sbcsTable(codePage)) {
    out->resize(utf8.size());
    out->resize(sbcsFromUtf8(*t, utf8, reinterpret_cast<uint8_t*>(out->data()), substituted));
    return true;
  }
  if (codePage == kCpUtf16Be || codePage == kCpUtf16Le) {
    // ASCII text, the common case, unit by unit in place.
    size_t ascii = 0;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    if (ascii == utf8.size()) {
      out->resize(utf8.size() * 2);
      const size_t low = codePage == kCpUtf16Be ? 1 : 0;
      for (size_t i = 0; i < utf8.size(); ++i) {
        (*out)[2 * i + low] = utf8[i];
        (*out)[2 * i + 1 - low] = '\0';
      }
      return true;
    }
  }
  const std::u16string u = fromUtf8(utf8);
  if (codePage == kCpUtf16Be || codePage == kCpUtf16Le) {
    out->resize(u.size() * 2);
    for (size_t i = 0; i < u.size(); ++i) {
      const bool be = codePage == kCpUtf16Be;
      (*out)[2 * i + (be ? 0 : 1)] = static_cast<char>(u[i] >> 8);
      (*out)[2 * i + (be ? 1 : 0)] = static_cast<char>(u[i] & 0xFF);
    }
    return true;
  }
  bool usedDefault = false;
  if (!codePages().fromUtf16(codePage, u, out, &usedDefault)) return false;
  if (usedDefault) ++*substituted;
  return true;
}

bool pageToUtf8(uint32_t codePage, std::string_view bytes, std::string* out) {
  out->clear();
  if (codePage == kCpUtf8) {
    out->assign(bytes);
    return true;
  }
  if (const SbcsTable* t = sbcsTable(codePage)) {
    // Where the page's first half is ASCII, its bytes up to the first of the second half are the UTF-8
    // text as they are.
    const size_t same = t->asciiSame ? asciiPrefix(bytes) : 0;
    if (same == bytes.size()) {
      out->assign(bytes);
      return true;
    }
    // A character of the table is at most three bytes of UTF-8, written in place.
    out->resize(same + (bytes.size() - same) * 3);
    std::memcpy(out->data(), bytes.data(), same);
    char* p = out->data() + same;
    for (unsigned char b : bytes.substr(same)) {
      const char16_t c = t->toUnicode[b];
      if (c < 0x80) {
        *p++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    out->resize(static_cast<size_t>(p - out->data()));
    return true;
  }
  std::u16string u;
  if (codePage == kCpUtf16Be || codePage == kCpUtf16Le) {
    if (bytes.size() % 2) return false;
    const bool be = codePage == kCpUtf16Be;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
      u += static_cast<char16_t>(be ? (a << 8 | b) : (b << 8 | a));
    }
  } else if (!codePages().toUtf16(codePage, bytes, &u)) {
    return false;
  }
  *out = toUtf8(u);
  return true;
}

namespace {

const DcAttributes kDefaultAttributes;  // made once at load, not guarded at every value

const DcAttributes& attributesOf(const CellContext& c) { return c.attributes ? *c.attributes : kDefaultAttributes; }

size_t utf8Length(std::string_view s) {
  // Every byte but the continuation bytes (10xxxxxx) begins a character; eight bytes a step.
  size_t n = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    n += 8 - static_cast<size_t>(std::popcount(word & ~(word << 1) & 0x8080808080808080ull));
  }
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// The first `chars` characters of UTF-8 text.
std::string_view utf8Prefix(std::string_view s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // The cut falls just before the lead byte of the next character, so a sequence is never
      // split. With chars = 2, "aéb" keeps three bytes.
      if (n == chars) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

void setBytes(CellOut* out, const void* p, size_t n) {
  uint8_t* b = out->room(n);
  // An empty value may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (n) std::memcpy(b, p, n);
  out->length = static_cast<uint32_t>(n);
  out->null = false;
}

// Makes a failed cell empty but not null, so it cannot be taken for an SQL null, and passes the
// code through so that callers can return in one statement.
int32_t emptyCell(CellOut* out, int32_t code) {
  out->length = 0;
  out->null = false;
  return code;
}

// The type tag of RawValue decides the source: 1 is an integer in i, 2 a double in d, 3 and 4 text
// or bytes in s. Others, including 5 for SQL null, give false, so callers deal with null
// beforehand.
bool valueDecimal(const RawValue& v, int scale, char point, Decimal* d) {
  switch (v.type) {
    case 1: *d = decimalFromInt(v.i); return true;
    case 2:
      // Infinity and NaN have no decimal digits.
      if (!std::isfinite(v.d)) return false;
      *d = decimalFromDouble(v.d, scale + 2);
      return true;
    case 3: case 4: return parseDecimal(v.s, point, d);
    default: return false;
  }
}

// Text is read with a point as separator whatever the connection's setting. A double is passed on
// as it is, infinities and NaN included.
bool valueDouble(const RawValue& v, double* out) {
  switch (v.type) {
    case 1: *out = static_cast<double>(v.i); return true;
    case 2: *out = v.d; return true;
    case 3: case 4: {
      Decimal d;
      if (!parseDecimal(v.s, '.', &d)) return false;
      *out = decimalToDouble(d);
      return true;
    }
    default: return false;
  }
}

bool valueInt(const RawValue& v, int64_t* out) {
  switch (v.type) {
    case 1: *out = v.i; return true;
    case 2:
      // Written as a negated range test so that NaN, which fails both comparisons, is refused as
      // well.
      if (!(v.d > -9.3e18 && v.d < 9.3e18)) return false;
      *out = static_cast<int64_t>(v.d);
      return true;
    case 3: case 4: {
      Decimal d, w;
      if (!parseDecimal(v.s, '.', &d)) return false;
      // Used only as a range check: the fitted w is dropped, and the result is cut from d below so
      // that no rounding by fitDecimal can get in.
      if (fitDecimal(d, 63, 0, &w) == kDcConversionRange) return false;
      // toward zero, as the host assigns decimals to integers
      Decimal t = d;
      // Removing as many trailing digits as the scale cuts toward zero. Digits 1275 with scale 2
      // leave 12, and digits 75 with scale 2 leave nothing, which becomes 0.
      if (t.scale > 0) {
        t.digits.erase(t.digits.size() - t.scale);
        t.scale = 0;
        if (t.digits.empty()) t.digits = "0";
      }
      return decimalToInt64(t, out);
    }
    default: return false;
  }
}

// An IEEE value of 4 or 8 bytes in either byte order.
void setFloat(CellOut* out, double d, bool single, bool bigEndian) {
  // The value's bits are copied into an integer with memcpy, which avoids aliasing trouble and
  // lets the integer byte-order helpers serve both widths.
  uint8_t buf[8];
  uint64_t bits;
  if (single) {
    const float f = static_cast<float>(d);
    uint32_t b32;
    std::memcpy(&b32, &f, 4);
    bits = b32;
  } else {
    std::memcpy(&bits, &d, 8);
  }
  const int n = single ? 4 : 8;
  if (bigEndian) putBigEndian(bits, n, buf);
  else putLittleEndian(bits, n, buf);
  setBytes(out, buf, static_cast<size_t>(n));
}

// Without attributes the separator is a point; only setting 1 gives a comma.
char pointOf(const CellContext& c) { return c.attributes && c.attributes->decimalSeparator == 1 ? ',' : '.'; }

// to_chars ignores the locale and writes the shortest text that reads back as the same double,
// possibly with an exponent. That takes at most 24 characters, well inside the buffer.
std::string doubleText(double d, char point) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  if (point != '.')
    for (char& ch : s)
      if (ch == '.') ch = point;
  return s;
}

// The text of a value as the column's type shows it (dates in the connection's formats).
int32_t valueText(const RawValue& v, const HostType& t, const CellContext& c, std::string* out) {
  const DcAttributes& a = attributesOf(c);
  if (t.sqlType == kSqlDate || t.sqlType == kSqlTime || t.sqlType == kSqlTimestamp) {
    DateTimeValue dt;
    const std::string_view s = v.s;
    bool ok = false;
    if (v.type == 3) {
      if (t.sqlType == kSqlDate) ok = parseStoredDate(s, &dt) || parseTimestampText(s, &dt);
      else if (t.sqlType == kSqlTime) ok = parseStoredTime(s, &dt) || (parseTimestampText(s, &dt) && s.size() > 10);
      else ok = parseTimestampText(s, &dt);
    }
    if (!ok || (t.sqlType == kSqlDate && !dateFitsFormat(dt, a))) return kDcDataError;
    *out = t.sqlType == kSqlDate ? formatDate(dt, a) : t.sqlType == kSqlTime ? formatTime(dt, a) : storedTimestamp(dt);
    return kDcOk;
  }
  if (t.isDecimal() || t.sqlType == kSqlDecfloat) {
    Decimal d, f;
    if (!valueDecimal(v, t.scale, '.', &d)) return kDcDataError;
    if (t.sqlType == kSqlDecfloat) {
      *out = decfloatText(d, t.precision, pointOf(c));
      return kDcOk;
    }
    if (fitDecimal(d, t.precision, t.scale, &f) == kDcConversionRange) return kDcConversionRange;
    *out = decimalText(f, pointOf(c));
    return kDcOk;
  }
  if (t.isInteger()) {
    int64_t i;
    if (!valueInt(v, &i)) return kDcDataError;
    *out = std::to_string(i);
    return kDcOk;
  }
  if (t.sqlType == kSqlFloat) {
    double d;
    if (!valueDouble(v, &d)) return kDcDataError;
    *out = doubleText(d, pointOf(c));
    return kDcOk;
  }
  switch (v.type) {
    case 1: *out = std::to_string(v.i); break;
    case 2: *out = doubleText(v.d, pointOf(c)); break;
    default: out->assign(v.s); break;
  }
  if ((t.sqlType == kSqlChar || t.sqlType == kSqlGraphic) && !t.isBinary()) {
    const size_t n = utf8Length(*out);
    if (n < t.length) out->append(t.length - n, ' ');
    else if (n > t.length) out->assign(utf8Prefix(*out, t.length));
  }
  return kDcOk;
}


// Stored decimal text "[-]ddd[.ddd]" with at most `scale` fraction digits into `precision` digit
// values, right aligned; false for anything else (the general path then decides). *zero when all are 0.
bool storedDigits(std::string_view s, int precision, int scale, uint8_t* digits, bool* negative, bool* zero) {
  const char* p = s.data();
  const char* const end = p + s.size();
  *negative = p < end && *p == '-';
  if (*negative) ++p;
  const char* const intStart = p;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) ++p;
  const char* const intEnd = p;
  const char *fracStart = p, *fracEnd = p;
  if (p < end && *p == '.') {
    fracStart = ++p;
    while (p < end && static_cast<unsigned>(*p - '0') < 10) ++p;
    fracEnd = p;
  }
  if (p != end || intEnd == intStart) return false;
  const int fracLen = static_cast<int>(fracEnd - fracStart);
  const char* lead = intStart;
  while (lead + 1 < intEnd && *lead == '0') ++lead;
  const int intLen = static_cast<int>(intEnd - lead);
  const bool intZero = intLen == 1 && *lead == '0';
  if (fracLen > scale || (intLen > precision - scale && !intZero)) return false;
  std::memset(digits, 0, static_cast<size_t>(precision));
  unsigned any = 0;
  uint8_t* at = digits + (precision - scale);
  if (!intZero)
    for (int k = 0; k < intLen; ++k) any |= at[k - intLen] = static_cast<uint8_t>(lead[k] - '0');
  for (int k = 0; k < fracLen; ++k) any |= at[k] = static_cast<uint8_t>(fracStart[k] - '0');
  *zero = any == 0;
  return true;
}

// UTF-8 text and `pad` blanks after it as the cell, in a single-byte page.
size_t putSbcsText(const SbcsTable& table, std::string_view text, size_t pad, CellOut* out) {
  uint8_t* b = out->room(text.size() + pad);
  size_t substituted = 0;
  const size_t n = sbcsFromUtf8(table, text, b, &substituted);
  const int16_t blank = table.fromUnicode[u' '];
  if (pad) std::memset(b + n, blank >= 0 ? blank : table.substitute, pad);
  out->length = static_cast<uint32_t>(n + pad);
  out->null = false;
  return substituted;
}

// Stored text of a CHAR (cut or blank-padded to its length in characters) or VARCHAR column as the
// cell, in a single-byte page; the characters the page lacks.
size_t putCharCell(const SbcsTable& table, std::string_view text, const HostType& t, CellOut* out) {
  size_t pad = 0;
  if (t.sqlType == kSqlChar) {
    const size_t n = utf8Length(text);
    if (n < t.length) pad = t.length - n;
    else if (n > t.length) text = utf8Prefix(text, t.length);
  }
  return putSbcsText(table, text, pad, out);
}

// CHAR, VARCHAR and DATE cells in a single-byte PC page straight from the stored text: the bytes
// valueText and utf8ToPage give (CHAR cut or blank-padded to its length in characters), without
// building strings. False leaves the value to the general path.
// With the connection's "ignore decimal data error", stored decimal data that is no number reads as
// zero, as the host repairs it; otherwise the cell reports the data error.
const RawValue& decimalDataChecked(const RawValue& v, const HostType& t, const CellContext& c) {
  static const RawValue kZero{1, 0, 0, {}};
  if (!t.isDecimal() || (v.type != 3 && v.type != 4) || !c.attributes || c.attributes->ignoreDecimalError != 0) return v;
  Decimal d;
  return parseDecimal(v.s, '.', &d) ? v : kZero;
}

// A text cell is whole, or holds the page's substitute for characters the page lacks: the host's
// warning then, with the cell as written.
int32_t textCode(size_t substituted) { return substituted ? kDcSubstituted : kDcOk; }

bool fastPcTextCell(const RawValue& v, const HostType& t, const CellContext& c, CellOut* out, size_t* substituted) {
  if (v.type != 3 || !(t.sqlType == kSqlChar || t.sqlType == kSqlVarchar || t.sqlType == kSqlDate)) return false;
  const SbcsTable* table = sbcsTable(c.pcCodePage);
  if (!table) return false;
  if (t.sqlType == kSqlDate) {
    DateTimeValue dt;
    if (!parseStoredDate(v.s, &dt) || !dateFitsFormat(dt, attributesOf(c))) return false;
    char text[kDateTextMax];
    *substituted += putSbcsText(*table, std::string_view(text, formatDateInto(dt, attributesOf(c), text)), 0, out);
    return true;
  }
  *substituted += putCharCell(*table, v.s, t, out);
  return true;
}

// CHAR and VARCHAR cells of the default form in a single-byte page of the column, as valueText and
// utf8ToPage give them.
bool fastNativeTextCell(const RawValue& v, const HostType& t, CellOut* out, size_t* substituted) {
  if (v.type != 3 || t.isBinary() || t.isGraphic() || !(t.sqlType == kSqlChar || t.sqlType == kSqlVarchar))
    return false;
  const SbcsTable* table = sbcsTable(codePageOfCcsid(t.ccsid));
  if (!table) return false;
  *substituted += putCharCell(*table, v.s, t, out);
  return true;
}

bool fastHostCell(const RawValue& v, const HostType& t, bool native, const CellContext& c, CellOut* out,
                  size_t* substituted) {
  if (v.type != 3) return false;
  if (t.isDecimal()) {
    if (t.precision > 63) return false;
    // The digits right-aligned in 2n - 1 nibbles of packed data: one nibble of zero ahead of an even
    // precision.
    uint8_t nibbles[66];
    nibbles[0] = 0;
    const int lead = t.precision % 2 == 0 ? 1 : 0;
    uint8_t* const digits = nibbles + lead;
    bool neg, zero;
    if (!storedDigits(v.s, t.precision, t.scale, digits, &neg, &zero)) return false;
    neg &= !zero;
    if (t.sqlType == kSqlDecimal) {
      const uint32_t n = t.precision / 2u + 1u;
      // Two nibbles to a byte, the sign in the last nibble.
      uint8_t* b = out->room(n);
      for (uint32_t j = 0; j + 1 < n; ++j) b[j] = static_cast<uint8_t>(nibbles[2 * j] << 4 | nibbles[2 * j + 1]);
      b[n - 1] = static_cast<uint8_t>(nibbles[2 * n - 2] << 4 | (neg ? 0x0D : 0x0F));
      out->length = n;
    } else {
      const uint32_t n = t.precision;
      uint8_t* b = out->room(n);
      const uint8_t zone = native ? 0x30 : 0xF0;
      for (uint32_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(zone | digits[k]);
      if (neg && n) b[n - 1] = static_cast<uint8_t>((native ? 0x70 : 0xD0) | (b[n - 1] & 0x0F));
      out->length = n;
    }
    out->null = false;
    return true;
  }
  if (native || t.isBinary() || t.isGraphic()) return false;
  if (t.sqlType == kSqlDate) {
    // ISO and JIS dates are the stored text itself.
    const uint32_t format = c.attributes ? c.attributes->dateFormat : 5;
    DateTimeValue dt;
    if ((format != 5 && format != 7) || !parseStoredDate(v.s, &dt)) return false;
    const SbcsTable* table = sbcsTable(codePageOfCcsid(kJobCcsid));
    if (!table) return false;
    uint8_t* b = out->room(10);
    for (size_t k = 0; k < 10; ++k) b[k] = static_cast<uint8_t>(table->fromUnicode[static_cast<unsigned char>(v.s[k])]);
    out->length = 10;
    out->null = false;
    return true;
  }
  if (!(t.sqlType == kSqlChar || t.sqlType == kSqlVarchar)) return false;
  const SbcsTable* table = sbcsTable(codePageOfCcsid(t.ccsid));
  if (!table) return false;
  const std::string_view text = v.s;
  const size_t width = t.sqlType == kSqlChar ? t.length : text.size();
  uint8_t* b = out->room(std::max(width, text.size()));
  size_t n = 0;
  for (size_t i = 0; i < text.size() && n < (t.sqlType == kSqlChar ? width : text.size());) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t u;
    if (c < 0x80) u = c, ++i;
    else if (!decodeUtf8(text, i, u)) u = 0xFFFD;
    const int16_t m = u < 0x10000 ? table->fromUnicode[u] : -1;
    b[n++] = static_cast<uint8_t>(m >= 0 ? m : table->substitute);
    if (m < 0) ++*substituted;
  }
  if (t.sqlType == kSqlChar)
    while (n < width) b[n++] = static_cast<uint8_t>(table->fromUnicode[u' '] >= 0 ? table->fromUnicode[u' '] : 0x40);
  out->length = static_cast<uint32_t>(n);
  out->null = false;
  return true;
}

}  // namespace

int32_t encodeCell(const RawValue& stored, const HostType& t, uint32_t kind, const CellContext& c, CellOut* out) {
  if (stored.type == 5) {
    out->null = true;
    out->length = 0;
    return kDcOk;
  }
  if (kind == kDcKindDefault) {
    if (!c.translated) kind = kDcKindHost;
    else if (t.isDateTime()) kind = kDcKindPcText;
  }
  size_t substituted = 0;  // characters the target page lacks
  // Stored decimal digits the fast path takes are a number: the data check would keep them as they are.
  const bool hostForm = kind == kDcKindHost || (kind == kDcKindDefault && !t.isDateTime());
  if (hostForm && t.isDecimal() && fastHostCell(stored, t, kind == kDcKindDefault, c, out, &substituted))
    return kDcOk;
  const RawValue& v = decimalDataChecked(stored, t, c);
  const bool binary = t.isBinary();
  std::string text;
  uint8_t buf[64];
  switch (kind) {
    case kDcKindPcText:
    case kDcKindUtf16: {
      if (binary) {
        setBytes(out, v.s.data(), v.s.size());
        return kDcOk;
      }
      if (kind == kDcKindPcText && fastPcTextCell(v, t, c, out, &substituted)) return textCode(substituted);
      if (const int32_t rc = valueText(v, t, c, &text)) return emptyCell(out, rc);
      std::string bytes;
      if (!utf8ToPage(kind == kDcKindUtf16 ? kCpUtf16Le : c.pcCodePage, text, &bytes, &substituted))
        return emptyCell(out, kDcDataError);
      setBytes(out, bytes.data(), bytes.size());
      return textCode(substituted);
    }
    case kDcKindInt64: {
      int64_t i;
      if (!valueInt(v, &i)) return emptyCell(out, kDcDataError);
      putLittleEndian(static_cast<uint64_t>(i), 8, buf);
      setBytes(out, buf, 8);
      return kDcOk;
    }
    case kDcKindFloat4:
    case kDcKindFloat8: {
      double d;
      if (!valueDouble(v, &d)) return emptyCell(out, kDcDataError);
      // A decimal beyond the float's range (a decimal float of 1E+384) has no float: an overflow,
      // never an infinity in the PC file.
      if (!std::isfinite(kind == kDcKindFloat4 ? static_cast<float>(d) : d)) return emptyCell(out, kDcConversionRange);
      setFloat(out, d, kind == kDcKindFloat4, false);
      return kDcOk;
    }
    default:
      break;
  }
  // Fast paths of the host forms for values in their stored form.
  if (hostForm && !t.isDecimal() && fastHostCell(v, t, kind == kDcKindDefault, c, out, &substituted))
    return textCode(substituted);
  // Host forms (15) and the default form (19) of the types it changes.
  const bool native = kind == kDcKindDefault;
  if (native && fastNativeTextCell(v, t, out, &substituted)) return textCode(substituted);
  if (t.isDecimal()) {
    Decimal d, f;
    if (!valueDecimal(v, t.scale, '.', &d)) return emptyCell(out, kDcDataError);
    if (fitDecimal(d, t.precision, t.scale, &f) == kDcConversionRange) return emptyCell(out, kDcConversionRange);
    const uint32_t n = t.sqlType == kSqlDecimal ? t.precision / 2u + 1u : t.precision;
    uint8_t* b = out->room(n);
    if (t.sqlType == kSqlDecimal) encodePacked(f, t.precision, b);
    else encodeZoned(f, t.precision, !native, b);
    out->length = n;
    out->null = false;
    return kDcOk;
  }
  if (t.isInteger()) {
    int64_t i;
    if (!valueInt(v, &i)) return emptyCell(out, kDcDataError);
    const int n = t.sqlType == kSqlSmallint ? 2 : t.sqlType == kSqlInteger ? 4 : 8;
    if ((n == 2 && (i < -32768 || i > 32767)) || (n == 4 && (i < INT32_MIN || i > INT32_MAX))) return emptyCell(out, kDcConversionRange);
    if (native) putLittleEndian(static_cast<uint64_t>(i), n, buf);
    else putBigEndian(static_cast<uint64_t>(i), n, buf);
    setBytes(out, buf, static_cast<size_t>(n));
    return kDcOk;
  }
  if (t.sqlType == kSqlFloat) {
    double d;
    if (!valueDouble(v, &d)) return emptyCell(out, kDcDataError);
    setFloat(out, d, t.length == 4, true);
    return kDcOk;
  }
  if (binary) {
    std::string_view raw = v.s;
    std::string tmp;
    if (v.type == 1 || v.type == 2) tmp = v.type == 1 ? std::to_string(v.i) : doubleText(v.d, '.'), raw = tmp;
    if (t.sqlType == kSqlChar || t.sqlType == kSqlBinary) {
      const size_t n = t.length;
      uint8_t* b = out->room(n);
      const size_t k = std::min(n, raw.size());
      if (k) std::memcpy(b, raw.data(), k);
      std::memset(b + k, t.sqlType == kSqlBinary ? 0 : 0x40, n - k);
      out->length = static_cast<uint32_t>(n);
      out->null = false;
    } else {
      setBytes(out, raw.data(), std::min<size_t>(raw.size(), t.length ? t.length : raw.size()));
    }
    return kDcOk;
  }
  if (const int32_t rc = valueText(v, t, c, &text)) return emptyCell(out, rc);
  const uint32_t page = t.isDateTime() ? codePageOfCcsid(kJobCcsid) : t.isGraphic() ? kCpUtf16Be : codePageOfCcsid(t.ccsid);
  std::string bytes;
  if (!utf8ToPage(page, text, &bytes, &substituted)) return emptyCell(out, kDcDataError);
  setBytes(out, bytes.data(), bytes.size());
  return textCode(substituted);
}

// Runs the other overload over this cell's own byte buffer. The view is cleared so that one left
// from an earlier use of the cell is not taken for its content.
int32_t encodeCell(const RawValue& v, const HostType& t, uint32_t kind, const CellContext& c, DcCell* out) {
  CellOut cell{out->bytes};
  const int32_t code = encodeCell(v, t, kind, c, &cell);
  out->view = nullptr;
  out->length = cell.length;
  out->null = cell.null;
  return code;
}

// ---- parameters ---------------------------------------------------------------------------------

namespace {

// Marks the value as refused and returns the same code, so the stored code and the returned one
// cannot differ.
int32_t refuse(ParamValue* out, int32_t code) {
  out->kind = ParamValue::Refused;
  out->code = code;
  return code;
}

}  // namespace

namespace {

// A column that stores its value as the text it is given: no number, date, time or binary column.
bool plainText(const HostType& t) {
  return !t.isDecimal() && t.sqlType != kSqlDecfloat && !t.isInteger() && t.sqlType != kSqlFloat && !t.isDateTime() &&
         !t.isBinary();
}

// The UTF-8 text in out->s as a text column stores it: cut to the column's length, CHAR and GRAPHIC
// values blank-padded to it.
int32_t storeText(const HostType& t, ParamValue* out, SqlError* error) {
  std::string& text = out->s;
  int32_t rc = kDcOk;
  size_t chars = t.length ? utf8Length(text) : 0;
  if (t.length && chars > t.length) {
    const std::string_view kept = utf8Prefix(text, t.length);
    if (text.find_first_not_of(' ', kept.size()) != std::string::npos) rc = kDcTruncated;
    text.resize(kept.size());
    chars = t.length;
  }
  // CHAR and GRAPHIC values are blank-padded to their length, as the host stores them.
  if ((t.sqlType == kSqlChar || t.sqlType == kSqlGraphic) && t.length && chars < t.length)
    text.append(t.length - chars, ' ');
  out->kind = ParamValue::Text;
  if (rc == kDcTruncated && error) *error = hostError(kDcValueError, "22001", "SQL0302", "Value too long for its column.");
  return rc;
}

}  // namespace

int32_t storeValue(const RawValue& v, const HostType& t, const DcAttributes& a, ParamValue* out, SqlError* error) {
  auto fail = [&](int32_t code, const char* state, const char* id, std::string text) {
    if (error) *error = hostError(kDcValueError, state, id, std::move(text));
    return refuse(out, code);
  };
  if (v.type == 5) {
    out->kind = ParamValue::Null;
    return kDcOk;
  }
  if (t.isDecimal() || t.sqlType == kSqlDecfloat) {
    Decimal d, f;
    // A double into a decimal float is its shortest exact text: fixed decimals would pad it with
    // digits it does not have, or lose it below them.
    const bool decimalOk = t.sqlType == kSqlDecfloat && v.type == 2
                               ? std::isfinite(v.d) && parseDecimal(doubleText(v.d, '.'), '.', &d)
                               : valueDecimal(v, t.scale, a.decimalSeparator == 1 ? ',' : '.', &d);
    if (!decimalOk)
      return fail(kDcDataError, "22018", "SQL0420", "Character in CAST argument not valid.");
    int32_t rc = kDcOk;
    if (t.sqlType == kSqlDecfloat) f = d;
    else rc = fitDecimal(d, t.precision, t.scale, &f);
    if (rc == kDcConversionRange) return fail(kDcConversionRange, "22003", "SQL0406", "Conversion error on assignment to a decimal value.");
    out->kind = ParamValue::Text;
    out->s = decimalText(f);
    return rc;
  }
  if (t.isInteger()) {
    int64_t i;
    if (!valueInt(v, &i)) return fail(kDcDataError, "22018", "SQL0420", "Character in CAST argument not valid.");
    if ((t.sqlType == kSqlSmallint && (i < -32768 || i > 32767)) || (t.sqlType == kSqlInteger && (i < INT32_MIN || i > INT32_MAX)))
      return fail(kDcConversionRange, "22003", "SQL0406", "Conversion error on assignment to an integer.");
    out->kind = ParamValue::Int;
    out->i = i;
    return kDcOk;
  }
  if (t.sqlType == kSqlFloat) {
    double d;
    if (!valueDouble(v, &d)) return fail(kDcDataError, "22018", "SQL0420", "Character in CAST argument not valid.");
    out->kind = ParamValue::Real;
    out->d = t.length == 4 ? static_cast<double>(static_cast<float>(d)) : d;
    return kDcOk;
  }
  // The stored form is built in the value's own string, which keeps its room from row to row.
  std::string& text = out->s;
  switch (v.type) {
    case 1: text = std::to_string(v.i); break;
    case 2: text = doubleText(v.d, '.'); break;
    default:
      if (v.s.data() >= text.data() && v.s.data() < text.data() + text.capacity())
        text = std::string(v.s);
      else
        text.assign(v.s);
      break;
  }
  if (t.isDateTime()) {
    DateTimeValue dt;
    if (t.sqlType == kSqlDate) {
      if (!parseDateText(text, a, &dt) && !parseTimestampText(text, &dt))
        return fail(kDcDataError, "22007", "SQL0180", "Syntax of date, time or timestamp value not valid.");
      text = storedDate(dt);
    } else if (t.sqlType == kSqlTime) {
      if (!parseTimeText(text, a, &dt)) return fail(kDcDataError, "22007", "SQL0180", "Syntax of date, time or timestamp value not valid.");
      text = storedTime(dt);
    } else {
      if (!parseTimestampText(text, &dt)) {
        DateTimeValue d2;
        if (!parseDateText(text, a, &d2)) return fail(kDcDataError, "22007", "SQL0180", "Syntax of date, time or timestamp value not valid.");
        dt = d2;
      }
      text = storedTimestamp(dt);
    }
    out->kind = ParamValue::Text;
    return kDcOk;
  }
  int32_t rc = kDcOk;
  if (t.isBinary()) {
    if (t.length && text.size() > t.length) {
      rc = kDcTruncated;
      text.resize(t.length);
    }
    // Fixed-length binary is padded as the host pads it.
    if (t.sqlType == kSqlBinary && text.size() < t.length) text.append(t.length - text.size(), '\0');
    if (t.sqlType == kSqlChar && text.size() < t.length) text.append(t.length - text.size(), '\x40');
    out->kind = ParamValue::Blob;
    if (rc == kDcTruncated && error) *error = hostError(kDcValueError, "22001", "SQL0302", "Value too long for its column.");
    return rc;
  }
  return storeText(t, out, error);
}

namespace {

// Packed digits of the column's own precision and scale as the text the store keeps: what decoding
// them, parsing that text and fitting it to the column give. False leaves the value, and any refusal
// or range error, to the general path.
bool packedStoredText(const uint8_t* in, uint32_t length, const HostType& t, std::string* out) {
  if (t.sqlType != kSqlDecimal || length != t.precision / 2u + 1u || length > 32) return false;
  char digits[64];
  int n = 0;
  // Two digits a byte up to the last, which holds one and the sign.
  uint8_t any = 0;
  for (uint32_t i = 0; i + 1 < length; ++i) {
    const uint8_t b = in[i];
    if (b > 0x99 || (b & 0x0F) > 9) return false;
    digits[n] = static_cast<char>('0' + (b >> 4));
    digits[n + 1] = static_cast<char>('0' + (b & 0x0F));
    n += 2;
    any |= b;
  }
  const uint8_t hi = in[length - 1] >> 4, lo = in[length - 1] & 0x0F;
  if (hi > 9 || lo < 0x0A) return false;
  digits[n++] = static_cast<char>('0' + hi);
  const bool zero = (any | hi) == 0;
  const bool negative = lo == 0x0D || lo == 0x0B;
  const int intDigits = n - t.scale;
  if (intDigits < 1) return false;
  int lead = 0;
  while (lead + 1 < intDigits && digits[lead] == '0') ++lead;
  const int shown = intDigits - lead;
  if (shown > t.precision - t.scale && !(shown == 1 && digits[lead] == '0')) return false;
  out->clear();
  if (negative && !zero) out->push_back('-');
  out->append(digits + lead, static_cast<size_t>(shown));
  if (t.scale > 0) {
    out->push_back('.');
    out->append(digits + intDigits, static_cast<size_t>(t.scale));
  }
  return true;
}

}  // namespace

int32_t decodeParam(const uint8_t* bytes, uint32_t length, const HostType& t, uint32_t kind, const CellContext& c,
                    ParamValue* out) {
  const DcAttributes& a = attributesOf(c);
  const std::string_view raw(reinterpret_cast<const char*>(bytes), length);
  // Text in UTF-8 on its way to the stored form, kept from value to value so that its room stays.
  thread_local std::string text;
  if (text.capacity() > (size_t{1} << 16)) std::string().swap(text);  // a long value's room is not kept
  RawValue v;
  if (kind == kDcKindDefault) {
    if (t.isDateTime() && c.translated) kind = kDcKindPcText;
    else if (!c.translated) kind = kDcKindHost;
  }
  switch (kind) {
    case kDcKindPcText:
      if (t.isBinary()) {
        v.type = 4, v.s = raw;
        break;
      }
      if (plainText(t)) {
        // Into the value's own string at once: it would only be copied there.
        if (!pageToUtf8(c.pcCodePage, raw, &out->s)) return refuse(out, kDcDataError);
        return storeText(t, out, nullptr);
      }
      if (!pageToUtf8(c.pcCodePage, raw, &text)) return refuse(out, kDcDataError);
      v.type = 3, v.s = text;
      break;
    case kDcKindUtf16:
      if (!pageToUtf8(kCpUtf16Le, raw, &text)) return refuse(out, kDcDataError);
      v.type = 3, v.s = text;
      break;
    case kDcKindInt64:
      if (length != 8) return refuse(out, kDcDataError);
      v.type = 1, v.i = static_cast<int64_t>(getLittleEndian(bytes, 8));
      break;
    case kDcKindFloat4:
    case kDcKindFloat8: {
      if (length != (kind == kDcKindFloat4 ? 4u : 8u)) return refuse(out, kDcDataError);
      if (kind == kDcKindFloat4) {
        const uint32_t bits = static_cast<uint32_t>(getLittleEndian(bytes, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        v.d = f;
      } else {
        const uint64_t bits = getLittleEndian(bytes, 8);
        std::memcpy(&v.d, &bits, 8);
      }
      if (!std::isfinite(v.d)) return refuse(out, kDcConversionRange);
      v.type = 2;
      break;
    }
    default: {
      const bool native = kind == kDcKindDefault;
      if (t.sqlType == kSqlDecimal) {
        if (packedStoredText(bytes, length, t, &out->s)) {
          out->kind = ParamValue::Text;
          return kDcOk;
        }
        Decimal d;
        if (!decodePacked(bytes, length, t.scale, &d)) return refuse(out, kDcDataError);
        text = decimalText(d);
        v.type = 3, v.s = text;
      } else if (t.sqlType == kSqlNumeric) {
        Decimal d;
        if (!decodeZoned(bytes, length, t.scale, &d)) return refuse(out, kDcDataError);
        text = decimalText(d);
        v.type = 3, v.s = text;
      } else if (t.isInteger()) {
        if (length != 2 && length != 4 && length != 8) return refuse(out, kDcDataError);
        const uint64_t u = native ? getLittleEndian(bytes, static_cast<int>(length)) : getBigEndian(bytes, static_cast<int>(length));
        v.type = 1;
        v.i = length == 2 ? static_cast<int16_t>(u) : length == 4 ? static_cast<int32_t>(u) : static_cast<int64_t>(u);
      } else if (t.sqlType == kSqlFloat) {
        if (length == 4) {
          const uint32_t bits = static_cast<uint32_t>(native ? getLittleEndian(bytes, 4) : getBigEndian(bytes, 4));
          float f;
          std::memcpy(&f, &bits, 4);
          v.d = f;
        } else if (length == 8) {
          const uint64_t bits = native ? getLittleEndian(bytes, 8) : getBigEndian(bytes, 8);
          std::memcpy(&v.d, &bits, 8);
        } else {
          return refuse(out, kDcDataError);
        }
        if (!std::isfinite(v.d)) return refuse(out, kDcConversionRange);
        v.type = 2;
      } else if (t.isBinary()) {
        v.type = 4, v.s = raw;
      } else {
        const uint32_t page = t.isDateTime() ? codePageOfCcsid(kJobCcsid) : t.isGraphic() ? kCpUtf16Be : codePageOfCcsid(t.ccsid);
        if (!pageToUtf8(page, raw, &text)) return refuse(out, kDcDataError);
        v.type = 3, v.s = text;
      }
      break;
    }
  }
  return storeValue(v, t, a, out, nullptr);
}

}  // namespace hcy::host
