/*
 * Turns the SQL type, CCSID and length of a host column into a field entry with its conversion
 * kind, and such an entry into the one for the PC file. buildHostFieldEntry picks the kind through
 * mapSpreadsheet or mapOther and the field type through the luTfSqlType functions;
 * luTfRqsDerivePcFieldEntry then starts from a host entry. The conversion code, which
 * charConversionCode can supply, decides whether data counts as translated. Types are compared by
 * their even code, as the low bit only marks a nullable column. Nothing is kept between calls.
 */
#include "hostdb/rqs_types.hpp"

#include <algorithm>
#include <cstring>

#include "foundation/names.hpp"

namespace hcy {
namespace {

// Expects the even code. For a type listed here buildHostFieldEntry takes two bytes off the column
// length.
bool isVaryingSqlType(uint16_t s) {
  return s == kSqlVarchar || s == kSqlLongVarchar || s == kSqlVargraphic || s == kSqlLongVargraphic ||
         s == kSqlVarbinary || s == kSqlDatalink;
}

// Types whose CCSID 65535 makes them binary data (field type 3).
bool binaryByCcsid(uint16_t s) {
  switch (s) {
    case kSqlDate:
    case kSqlTime:
    case kSqlTimestamp:
    case kSqlVargraphic:
    case kSqlGraphic:
    case kSqlLongVargraphic:
    case kSqlFloat:
    case kSqlDecimal:
    case kSqlNumeric:
    case kSqlBigint:
    case kSqlInteger:
    case kSqlSmallint:
    case kSqlVarbinary:
    case kSqlBinary:
      return false;
    // The character types, DATALINK and DECFLOAT end here, as does a type not named above.
    default:
      return true;
  }
}

// PC file types on which a DECFLOAT column comes as a double when it is not stored as text.
bool decfloatAsDouble(uint32_t p) {
  return p == 9 || p == 10 || p == 11 || p == 13 || p == 15 || p == 16 || p == 17 || p == 19;
}

// What the two map functions decide: `kind` becomes hostKind, `graphic` and `decimalFlag` become
// entry flags, and `binary` overrides the field type.
struct Mapping {
  uint32_t kind = kDcKindHost;
  bool binary = false;  // field type 3
  bool graphic = false;
  bool decimalFlag = false;
};

// `c` means the CCSID marks the column as binary and no translation was asked for. Every number
// except DECFLOAT kept as text arrives as an 8-byte float, so INTEGER and DECIMAL columns look the
// same to the spreadsheet side.
Mapping mapSpreadsheet(uint16_t s, bool c, bool storeDecFAsChar) {
  Mapping m;
  switch (s) {
    case kSqlDate:
    case kSqlTime:
    case kSqlTimestamp:
      m.kind = kDcKindDefault;
      break;
    case kSqlDatalink:
      m.kind = c ? kDcKindDefault : kDcKindUtf16;
      break;
    case kSqlVarchar:
    case kSqlLongVarchar:
    case kSqlChar:
      m.kind = c ? kDcKindHost : kDcKindUtf16;
      break;
    case kSqlVargraphic:
    case kSqlLongVargraphic:
    case kSqlGraphic:
      m.kind = kDcKindUtf16;
      m.graphic = true;
      break;
    case kSqlFloat:
    case kSqlDecimal:
    case kSqlNumeric:
    case kSqlBigint:
    case kSqlInteger:
    case kSqlSmallint:
      m.kind = kDcKindFloat8;
      break;
    case kSqlVarbinary:
    case kSqlBinary:
      m.kind = kDcKindHost;
      m.binary = true;
      break;
    case kSqlDecfloat:
      m.kind = storeDecFAsChar ? kDcKindUtf16 : kDcKindFloat8;
      break;
    default:
      m.kind = c ? kDcKindDefault : kDcKindUtf16;
      break;
  }
  return m;
}

// `c` is tested before translation, so a binary column is not converted to PC text even when the
// code translates. `length` must already be without the two bytes of a varying column. The decimal
// flag of the code is passed on for FLOAT, DECIMAL and NUMERIC only.
Mapping mapOther(uint16_t s, bool c, uint8_t code, uint32_t pcFileType, uint64_t length, bool storeDecFAsChar) {
  const bool t = isTranslated(code);
  const uint32_t text = luTfIsWidePcFileType(static_cast<int16_t>(pcFileType)) ? kDcKindUtf16 : kDcKindPcText;
  const bool decimalFlag = (code & kConvDecimalFlag) != 0;
  Mapping m;
  switch (s) {
    case kSqlDate:
    case kSqlTime:
    case kSqlTimestamp:
    case kSqlBigint:
    case kSqlInteger:
    case kSqlSmallint:
      m.kind = t ? kDcKindDefault : kDcKindHost;
      break;
    case kSqlDatalink:
      m.kind = c ? kDcKindHost : t ? text : kDcKindHost;
      break;
    case kSqlVarchar:
    case kSqlLongVarchar:
      // Unlike CHAR, an untranslated VARCHAR takes the default kind, and the host kind is used
      // only when it is binary under a translating code.
      m.kind = c ? (t ? kDcKindHost : kDcKindDefault) : t ? text : kDcKindDefault;
      break;
    case kSqlVargraphic:
    case kSqlLongVargraphic:
    case kSqlGraphic:
      m.kind = t ? text : kDcKindHost;
      m.graphic = true;
      break;
    case kSqlFloat:
      m.kind = t ? (length == 4 ? kDcKindFloat4 : kDcKindFloat8) : kDcKindHost;
      m.decimalFlag = decimalFlag;
      break;
    case kSqlDecimal:
      m.kind = kDcKindHost;
      m.decimalFlag = decimalFlag;
      break;
    case kSqlNumeric:
      m.kind = t ? kDcKindDefault : kDcKindHost;
      m.decimalFlag = decimalFlag;
      break;
    case kSqlVarbinary:
    case kSqlBinary:
      m.kind = kDcKindHost;
      m.binary = true;
      break;
    case kSqlDecfloat:
      // When the value is not wanted as a double, DECFLOAT goes on into the CHAR case and is
      // delivered by the same rules as character data.
      if (!storeDecFAsChar && decfloatAsDouble(pcFileType)) {
        m.kind = kDcKindFloat8;
        break;
      }
      [[fallthrough]];
    case kSqlChar:
      m.kind = c ? kDcKindHost : t ? text : kDcKindHost;
      break;
    default:
      m.kind = c ? kDcKindHost : t ? kDcKindPcText : kDcKindHost;
      break;
  }
  return m;
}

}  // namespace

// A file type without a case keeps `current`. With code page kind 3, which luTfRqsSelect sets,
// file type 8 gives 146 and type 1 gives 129.
uint8_t charConversionCode(uint32_t pcFileType, uint16_t codePageKind, uint8_t current) {
  uint8_t code = current;
  switch (pcFileType) {
    case 6:
      code = 128;
      break;
    case 8:
      code = codePageKind == 3 ? 146 : 145;
      break;
    case 1: case 2: case 3: case 4: case 5: case 7: case 9: case 10: case 11: case 12: case 13: case 14:
    case 15: case 16: case 17: case 18: case 19: case 21: case 22: case 23:
      code = codePageKind == 2 ? 130 : 129;
      break;
    default:
      break;
  }
  // Comes after the switch so that it also applies to a kept `current`. It clears the top bit: 129
  // becomes 1, 146 becomes 18 and 128 becomes 0.
  if (codePageKind == 1) code %= 128;
  return code;
}

// Takes the type with or without the nullable bit; buildHostFieldEntry returns false for these
// columns.
bool isRefusedSqlType(uint16_t sqlType) {
  switch (evenSqlType(sqlType)) {
    case kSqlBlob:
    case kSqlClob:
    case kSqlDbclob:
    case kSqlRowid:
    case 960:  // locators of the three large-object types
    case 964:
    case 968:
      return true;
    default:
      return false;
  }
}

// The length of a graphic column is in bytes, two for each character. A graphic column of 20 bytes
// has 10 characters and needs 30 bytes in UTF-8 or 20 in UTF-16; a CHAR column of 10 needs 30 or
// 20 as well.
uint64_t pcTextLength(uint64_t columnLength, bool graphic, uint32_t pcCodePage) {
  const uint64_t characters = graphic ? columnLength / 2 : columnLength;
  switch (pcCodePage) {
    case 1208:  // UTF-8: at most three bytes for each UTF-16 unit
      return characters * 3;
    case 1200: case 1202: case 13488:  // UTF-16
      return characters * 2;
    default:
      // In an ANSI page a character takes at most two bytes: a graphic column's byte length holds its
      // characters there, and a single-byte column keeps its length.
      return columnLength;
  }
}

// The sums are 1+16+1+1+1+3+1 = 24 and 1+34+1+1+1+4+1 = 43.
uint64_t decfloatTextLength(uint64_t columnLength) {
  // Sign, 16 or 34 digits, point, "E", exponent sign and 3 or 4 exponent digits, and one to spare.
  return columnLength <= 8 ? 24 : 43;
}

void setFieldName(LuTfFieldDesc* entry, std::u16string_view name) {
  // The cut keeps one place for the closing zero. Trailing blanks are dropped after the cut, so a
  // name cut just behind a blank does not keep it, and a name of blanks only becomes empty.
  size_t n = std::min(name.size(), kLuTfFieldNameChars - 1);
  while (n > 0 && name[n - 1] == u' ') --n;
  std::copy_n(name.data(), n, entry->name);
  entry->name[n] = 0;
}

// Fills the entry from scratch. False means a refused type: the name and the varying and nullable
// flags are set by then, but type and lengths are still at their defaults and *largestBuffer is
// untouched.
bool buildHostFieldEntry(const HostColumn& column, const HostFieldContext& context, LuTfFieldDesc* entry,
                         uint32_t* largestBuffer) {
  *entry = LuTfFieldDesc{};
  const uint16_t s = evenSqlType(column.sqlType);
  uint64_t length = column.length;

  std::u16string name(column.name);
  if (context.unquoteNames && name.size() >= 2 && name.front() == u'"' && name.back() == u'"') {
    luTfUnquoteSqlName(name);
  }
  setFieldName(entry, name);

  if (isVaryingSqlType(s)) {
    entry->flags |= kLuTfFieldVarying;
    // A reported length of 52 leaves 50 bytes of data. The test keeps a length of 0 or 1 from
    // wrapping round in the unsigned subtraction.
    length = length >= 2 ? length - 2 : 0;
  }
  // Must look at column.sqlType, since `s` has lost the nullable bit.
  if (column.sqlType & 1) entry->flags |= kLuTfFieldNullable;
  if (isRefusedSqlType(s)) return false;

  const bool spreadsheet = context.transferKind == kTransferKindSpreadsheet;
  // All three conditions are needed: a DECIMAL column with this CCSID stays a number, and
  // translate65535 turns the column back into text.
  const bool c = column.ccsid == kDcCcsidBinary && binaryByCcsid(s) && !context.translate65535;
  const Mapping m = spreadsheet ? mapSpreadsheet(s, c, context.storeDecFAsChar)
                                : mapOther(s, c, context.conversionCode, context.pcFileType, length,
                                           context.storeDecFAsChar);
  entry->hostKind = static_cast<uint16_t>(m.kind);
  if (s == kSqlDatalink) entry->datalink = 1;
  if (m.graphic) {
    entry->flags |= kLuTfFieldGraphic;
    entry->flags &= ~(kLuTfFieldGraphicClear1 | kLuTfFieldGraphicClear2);
  }
  if (m.decimalFlag) entry->flags |= kLuTfFieldDecimalInType8;
  entry->sqlType = column.sqlType;
  entry->ccsid = column.ccsid;

  // Type 0 makes both type functions answer kLuTfFieldBinaryData. `s` keeps the real type for the
  // tests further down.
  const uint16_t mapped = c ? 0 : s;
  uint16_t type;
  if (spreadsheet) {
    // VARBINARY and BINARY need the override, because the type functions would answer
    // kLuTfFieldUtf16 or kLuTfFieldHostChar for them.
    type = m.binary ? uint16_t{kLuTfFieldBinaryData} : luTfSqlTypeToFieldType(mapped);
    // Two bytes for each byte of the column: a VARCHAR with 50 bytes of data gets 100. Whatever is
    // neither of these nor a wide decimal float gets the 8 bytes of a double.
    entry->length = type == kLuTfFieldBinaryData || type == kLuTfFieldUtf16 ? 2 * length
                    : type == kLuTfFieldDecFloatWide                      ? length
                                                                          : 8;
  } else {
    type = m.binary ? uint16_t{kLuTfFieldBinaryData}
                    : luTfSqlTypeToPcFieldType(mapped, context.conversionCode, length, context.pcFileType);
    switch (type) {
      case kLuTfFieldChar:
        entry->length = pcTextLength(length, m.graphic, context.pcCodePage);
        break;
      case kLuTfFieldUtf16:
        // A graphic length already counts two bytes for each character; a single-byte column has
        // to be doubled.
        entry->length = m.graphic ? length : 2 * length;
        break;
      case kLuTfFieldHostChar:
        entry->length = s == kSqlDecfloat ? decfloatTextLength(length) : length;
        break;
      // Binary data ends here and keeps its byte count, while the spreadsheet branch doubles it.
      default:
        entry->length = length;
        break;
    }
  }
  entry->type = type;
  // Other types keep the default scale, which luTfRqsDerivePcFieldEntry reads to decide whether a
  // number needs room for a decimal point.
  if (s == kSqlDecimal || s == kSqlNumeric || s == kSqlBigint || s == kSqlInteger || s == kSqlSmallint) {
    entry->scale = column.scale;
    entry->precision = column.precision;
  }
  entry->valueLength = entry->length;

  // A cell of the column as delivered; never less than the entry it goes into.
  uint64_t buffer = (type == kLuTfFieldBinaryData || m.graphic ? 2 * length : length) + 1;
  // For a CHAR column of 10 going to UTF-8 the cell needs 11, but the entry is 30 long, so 31
  // counts.
  buffer = std::max<uint64_t>(buffer, entry->length + 1);
  // A running maximum: the caller passes the same variable for each column and sets its starting
  // value. Null skips it, and a larger size is held at UINT32_MAX.
  if (largestBuffer && buffer > *largestBuffer) *largestBuffer = static_cast<uint32_t>(std::min<uint64_t>(buffer, UINT32_MAX));
  return true;
}

}  // namespace hcy

using namespace hcy;

// The range tests rely on the numeric order of the type codes, and the + 1 lets in the nullable
// form of the last one. 0 means no field type is known.
uint16_t luTfSqlTypeToFieldType(uint16_t sqlType) {
  if (sqlType <= 1) return kLuTfFieldBinaryData;
  if ((sqlType >= kSqlDate && sqlType <= kSqlLongVargraphic + 1) || evenSqlType(sqlType) == kSqlVarbinary ||
      evenSqlType(sqlType) == kSqlBinary) {
    return kLuTfFieldUtf16;
  }
  if (sqlType >= kSqlFloat && sqlType <= kSqlSmallint + 1) return kLuTfFieldFloat8;
  if (evenSqlType(sqlType) == kSqlDecfloat) return kLuTfFieldDecFloatWide;
  return 0;
}

// Whether the file is wide matters for translated text and for DECFLOAT. Packed and zoned numbers
// have a host form of their own when untranslated, while integers and floats keep one field type
// either way.
uint16_t luTfSqlTypeToPcFieldType(uint16_t sqlType, uint8_t conversionCode, uint64_t length, uint32_t pcFileType) {
  const bool t = isTranslated(conversionCode);
  const bool wide = luTfIsWidePcFileType(static_cast<int16_t>(pcFileType));
  switch (evenSqlType(sqlType)) {
    case 0:
      return kLuTfFieldBinaryData;
    case kSqlDate: case kSqlTime: case kSqlTimestamp: case kSqlDatalink: case kSqlVarchar: case kSqlChar:
    case kSqlLongVarchar:
      return t ? (wide ? kLuTfFieldUtf16 : kLuTfFieldChar) : kLuTfFieldHostChar;
    case kSqlVargraphic: case kSqlGraphic: case kSqlLongVargraphic:
      return t ? (wide ? kLuTfFieldUtf16 : kLuTfFieldChar) : kLuTfFieldHostGraphic;
    case kSqlFloat:
      return length == 4 ? kLuTfFieldFloat4 : kLuTfFieldFloat8;
    case kSqlDecimal:
      return t ? kLuTfFieldPacked : kLuTfFieldHostPacked;
    case kSqlNumeric:
      return t ? kLuTfFieldZoned : kLuTfFieldHostZoned;
    case kSqlBigint: case kSqlInteger: case kSqlSmallint:
      return kLuTfFieldBinary;
    // buildHostFieldEntry does not ask for these two, as Mapping.binary has settled them before.
    case kSqlVarbinary: case kSqlBinary:
      return kLuTfFieldHostChar;
    case kSqlDecfloat:
      // Untranslated records hold a decimal float as host text at a fixed length: a field type that a
      // description of such a file may give, so the file can be read back.
      if (pcFileType == 6) return kLuTfFieldHostChar;
      return wide ? kLuTfFieldDecFloatWide : kLuTfFieldDecFloat;
    default:
      return 0;
  }
}

// The field type decides first; SQL type, length and translation only choose within some of the
// cases. `numericColumn` counts for the two decimal-float types alone: a number goes as a double,
// otherwise as narrow or wide text.
uint16_t luTfParamConversionKind(uint16_t fieldType, uint16_t sqlType, uint64_t length, uint8_t conversionCode,
                                 bool numericColumn) {
  const bool t = isTranslated(conversionCode);
  const uint16_t s = evenSqlType(sqlType);
  switch (fieldType) {
    case kLuTfFieldChar:
      return kDcKindPcText;
    // Number text follows the target column: for BIGINT it goes as a 64-bit integer, for INTEGER
    // as the default kind, and for DECIMAL as the host kind.
    case kLuTfFieldNumericText:
      if (s == kSqlFloat) return t ? (length == 4 ? kDcKindFloat4 : kDcKindFloat8) : kDcKindHost;
      if (s == kSqlNumeric) return t ? kDcKindDefault : kDcKindHost;
      if (s == kSqlBigint) return kDcKindInt64;
      if (s == kSqlInteger || s == kSqlSmallint) return kDcKindDefault;
      return kDcKindHost;
    case kLuTfFieldBinaryData:
      return s == kSqlDatalink || s == kSqlVarchar || s == kSqlLongVarchar || s == kSqlVargraphic ||
                     s == kSqlLongVargraphic
                 ? kDcKindDefault
                 : kDcKindHost;
    case kLuTfFieldBinary:
      if (!t) return kDcKindHost;
      return length == 2 || length == 4 ? kDcKindDefault : kDcKindInt64;
    case kLuTfFieldZoned:
      return t ? kDcKindDefault : kDcKindHost;
    case kLuTfFieldShort:
    case kLuTfFieldBasicFloat4:
      return kDcKindDefault;
    case kLuTfFieldBasicFloat8:
      return kDcKindInt64;
    case kLuTfFieldFloat4:
      // The host kind needs an exact match: an untranslated 4-byte field for an 8-byte FLOAT
      // column is still given as kDcKindFloat4.
      return s == kSqlFloat && !t && length == 4 ? kDcKindHost : kDcKindFloat4;
    case kLuTfFieldFloat8:
      return s == kSqlFloat && !t && length == 8 ? kDcKindHost : kDcKindFloat8;
    case 19:
      return s == kSqlBigint && !t ? kDcKindHost : kDcKindInt64;
    case kLuTfFieldUtf16:
      return kDcKindUtf16;
    case kLuTfFieldDecFloat:
      return numericColumn ? kDcKindFloat8 : kDcKindPcText;
    case kLuTfFieldDecFloatWide:
      return numericColumn ? kDcKindFloat8 : kDcKindUtf16;
    default:
      return kDcKindHost;
  }
}

// Starts as a copy of the host entry and changes only what the file type asks for. File types
// outside both branches, such as 6 and 8, keep the host type and length and lose just the nullable
// and varying flags.
void luTfRqsDerivePcFieldEntry(uint16_t pcFileType, uint32_t conversionType, LuTfFieldDesc* pc,
                               const LuTfFieldDesc* host) {
  *pc = *host;
  pc->flags &= ~(kLuTfFieldNullable | kLuTfFieldVarying);
  const uint16_t p = pcFileType;
  const uint16_t hostType = host->type;
  const uint64_t hostLength = host->length;
  const bool scaled = host->scale != 0;
  auto set = [pc](uint16_t type, uint64_t length) {
    pc->type = type;
    pc->length = length;
  };
  // A decimal number on PC file type 4: a 2-byte integer when unscaled and short enough, else a 4-byte
  // BASIC float when it has few digits, else an 8-byte one.
  auto basicNumber = [&](uint64_t shortUpTo, uint64_t float4UpTo) {
    // A scaled number skips the integer, which has no room for a fraction. Packed with length 2
    // becomes a short when unscaled and a 4-byte float when scaled; with length 5 it becomes an
    // 8-byte float.
    if (!scaled && hostLength <= shortUpTo) {
      set(kLuTfFieldShort, 2);
    } else if (hostLength <= float4UpTo) {
      set(kLuTfFieldBasicFloat4, 4);
    } else {
      set(kLuTfFieldBasicFloat8, 8);
    }
  };

  if (p == 4) {
    switch (hostType) {
      case kLuTfFieldBinary:
        if (hostLength == 2) {
          scaled ? set(kLuTfFieldBasicFloat4, 4) : set(kLuTfFieldShort, 2);
        } else {
          set(kLuTfFieldBasicFloat8, 8);
        }
        break;
      // Zoned has one digit in each byte and packed two, less the half byte of the sign, so the
      // limits 7 here and 4 for packed both stand for seven digits.
      case kLuTfFieldZoned:
        basicNumber(4, 7);
        break;
      case kLuTfFieldPacked:
        basicNumber(2, 4);
        break;
      case kLuTfFieldFloat4:
        set(kLuTfFieldBasicFloat4, 4);
        break;
      case kLuTfFieldFloat8:
        set(kLuTfFieldBasicFloat8, 8);
        break;
      default:
        break;
    }
  } else if (p == 1 || p == 3 || p == 5 || p == 7 || (p >= 9 && p <= 19) || p == 21 || p == 22 || p == 23) {
    // Both flags are set whatever the host column had, so they say nothing about the column itself
    // from here on.
    if (p != 1 && p != 21) pc->flags |= kLuTfFieldNullable | kLuTfFieldVarying;
    const bool wideOut = p == 16 || (p == 21 && conversionType != 4);
    const bool textFloat = p == 1 || p == 3 || p == 5 || p == 7 || p == 12 || p == 14 || p == 18 || p == 21;
    // Doubles the text width of floats for UTF-16 output on type 21: a 4-byte float takes 24 there
    // instead of 12. Type 16 is wide for binary data, yet its floats stay at 4 and 8.
    const uint64_t floatFactor = p == 21 && conversionType != 4 ? 2 : 1;
    switch (hostType) {
      // Two characters for each byte: 10 bytes take 20 in narrow text and 40 in UTF-16.
      case kLuTfFieldBinaryData:
        wideOut ? set(kLuTfFieldUtf16, 4 * hostLength) : set(kLuTfFieldChar, 2 * hostLength);
        break;
      // Room for sign and digits: -32768 takes 6 and -2147483648 takes 11. A scaled number gets
      // one more for the decimal point.
      case kLuTfFieldBinary:
        set(kLuTfFieldNumericText, (hostLength == 2 ? 6 : hostLength == 8 ? 21 : 11) + (scaled ? 1 : 0));
        break;
      // One place for the sign and, when scaled, one for the point: five digits with a scale need
      // 7.
      case kLuTfFieldZoned:
        set(kLuTfFieldNumericText, hostLength + (scaled ? 2 : 1));
        break;
      case kLuTfFieldPacked: {
        // n bytes hold 2n - 1 digits, and the sign makes it 2n. Four bytes with a scale give 9,
        // and 10 on the file types of the next line.
        uint64_t length = 2 * hostLength + (scaled ? 1 : 0);
        if (p == 3 || p == 5 || p == 7 || p == 12 || p == 18) ++length;
        set(kLuTfFieldNumericText, length);
        break;
      }
      case kLuTfFieldFloat4:
        set(kLuTfFieldFloat4, (textFloat ? 12 : 4) * floatFactor);
        break;
      case kLuTfFieldFloat8:
        set(kLuTfFieldFloat8, (textFloat ? 16 : 8) * floatFactor);
        break;
      default:  // 22 and 23 keep the host length, like every other type
        break;
    }
    // Read after the switch, because the flag depends on the new type: a binary integer counts as
    // number text only once it has been changed above.
    const uint16_t t = pc->type;
    const bool numberAsText = t == kLuTfFieldNumericText || t == kLuTfFieldFloat4 || t == kLuTfFieldFloat8 ||
                              t == kLuTfFieldDecFloat || t == kLuTfFieldDecFloatWide;
    const bool textFile = p == 1 || p == 3 || p == 5 || p == 7 || (p >= 9 && p <= 13) || (p >= 15 && p <= 19) ||
                          p == 21;
    // An XML Spreadsheet takes its floats as number text too (the conversion makes text for it).
    const bool xmlFloat = p == 22 && (t == kLuTfFieldFloat4 || t == kLuTfFieldFloat8);
    if (numberAsText && (textFile || xmlFloat)) pc->flags |= kLuTfFieldNumberAsText;
  }
  // The copy brought the host's value length along, so it has to follow the new length.
  pc->valueLength = pc->length;
}

// Removes the outer quotes and halves doubled ones inside: "A""B" becomes A"B. A name without both
// outer quotes stays as it is, and a lone quote is too short to count as a pair.
void luTfUnquoteSqlName(std::u16string& name) {
  if (name.size() < 2 || name.front() != u'"' || name.back() != u'"') return;
  std::u16string out;
  out.reserve(name.size() - 2);
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    out += name[i];
    // The bound on i + 2 keeps the closing quote from being taken for the second half of a pair.
    if (name[i] == u'"' && i + 2 < name.size() && name[i + 1] == u'"') ++i;
  }
  name = std::move(out);
}
