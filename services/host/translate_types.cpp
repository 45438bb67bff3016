// Host types: of literals and expressions, and the data types of CAST and column definitions.
#include "services/host/sql_parser.hpp"


namespace hcy::host::sql {

// Quotes at most 40 characters of the token, which keeps a long literal from filling the message.
SqlError syntaxError(const Token& t) {
  std::string what = t.kind == Tok::End ? "end of statement" : "token " + t.text.substr(0, 40);
  return hostError(kDcSqlError, "42601", "SQL0104", "Unexpected " + what + " at position " + std::to_string(t.offset) + ".");
}

// Length comes before precision and scale, so decimal types pass 0 for it. Graphic types get the
// graphic CCSID whatever the caller passes, and a float without a length becomes the 8-byte
// double.
HostType makeType(int16_t sql, uint32_t length, uint16_t precision, uint16_t scale, bool nullable, uint32_t ccsid) {
  HostType t;
  t.sqlType = sql;
  t.length = length;
  t.precision = precision;
  t.scale = scale;
  t.nullable = nullable;
  t.ccsid = sql == kSqlGraphic || sql == kSqlVargraphic ? kGraphicCcsid : ccsid;
  if (sql == kSqlFloat && length == 0) t.length = 8;
  return t;
}

ColumnInfo pseudoColumn(const char* name, HostType t) {
  ColumnInfo c;
  c.name = c.longName = name;
  c.type = t;
  return c;
}

// Maps host function names to the SQLite or hcy_ functions that replace them. The keys are upper
// case and matched exactly, so look names up in that form. The map is built once, on first use.
const std::map<std::string, std::string>& functionMap() {
  static const std::map<std::string, std::string> m = {
      {"SUBSTRING", "substr"}, {"UCASE", "upper"}, {"LCASE", "lower"}, {"STRIP", "trim"},
      {"VALUE", "coalesce"}, {"POSSTR", "instr"}, {"SUM", "hcy_sum"}, {"YEAR", "hcy_year"},
      {"MONTH", "hcy_month"}, {"DAY", "hcy_day"}, {"HOUR", "hcy_hour"}, {"MINUTE", "hcy_minute"},
      {"SECOND", "hcy_second"}, {"DAYS", "hcy_days"}, {"DATE", "hcy_date"}, {"TIME", "hcy_time"},
      {"TIMESTAMP", "hcy_timestamp"}, {"DIGITS", "hcy_digits"}, {"CHAR", "hcy_char"}, {"MOD", "hcy_mod"},
      {"DLVALUE", ""}, {"CEILING", "hcy_ceil"}, {"CEIL", "hcy_ceil"}, {"FLOOR", "hcy_floor"}};
  return m;
}

// Matches identifier tokens only, so a string literal 'FROM' is no keyword. The comparison is
// exact and expects upper-case token text.
bool isClauseKeyword(const Token& t) {
  static const char* const kWords[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "FETCH", "FOR", "UNION", "EXCEPT",
                                       "INTERSECT", "OPTIMIZE", "WITH", "LIMIT", "ON", "JOIN", "LEFT", "RIGHT", "INNER",
                                       "FULL", "CROSS", "OUTER", "SET", "VALUES", "INTO", "AS", "THEN", "ELSE", "END",
                                       "WHEN", "AND", "OR", "NOT", "BETWEEN", "IN", "LIKE", "IS", "ESCAPE", "ASC", "DESC",
                                       "EXISTS", "CASE", "SELECT", "DISTINCT", "ALL", "BY", "NULL", "ROWS", "ONLY", "EXCLUSIVE", "KEEP"};
  if (t.kind != Tok::Ident) return false;
  for (const char* w : kWords)
    if (t.text == w) return true;
  return false;
}

// Gives the decimal digits a type can need, such as 5 for SMALLINT with its 32767. Types without a
// precision of their own count as 31, the width numericResult gives its decimals.
int precisionOf(const HostType& t) {
  switch (t.sqlType) {
    case kSqlSmallint: return 5;
    case kSqlInteger: return 10;
    case kSqlBigint: return 19;
    case kSqlDecimal: case kSqlNumeric: return t.precision;
    default: return 31;
  }
}

// Floats decide first, and DECFLOAT counts as one, giving a double. Two integers stay an integer
// for every operator, division included. Decimals, alone or mixed with integers, always get
// precision 31, so only the scale depends on the operator.
HostType numericResult(const HostType& a, const HostType& b, char op) {
  if (a.sqlType == kSqlFloat || b.sqlType == kSqlFloat || a.sqlType == kSqlDecfloat || b.sqlType == kSqlDecfloat)
    return makeType(kSqlFloat, 8);
  if (a.isInteger() && b.isInteger()) return makeType(a.sqlType == kSqlBigint || b.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger);
  if ((a.isDecimal() || a.isInteger()) && (b.isDecimal() || b.isInteger())) {
    const int sa = a.isDecimal() ? a.scale : 0, sb = b.isDecimal() ? b.scale : 0;
    int scale = op == '*' ? sa + sb : std::max(sa, sb);
    // Division gives the quotient the digits the dividend leaves free: DECIMAL(7,2) / DECIMAL(5,1)
    // has scale 31 - 7 + 2 - 1 = 25. A wide dividend would leave too few or a negative number, so
    // the larger operand scale is the floor: DECIMAL(31,2) / DECIMAL(5,2) has scale 2.
    if (op == '/') scale = std::max(std::min(31 - precisionOf(a) + sa - sb, 31), std::max(sa, sb));
    // Keeps at least one digit before the decimal point: multiplying scales 20 and 15 gives 35,
    // cut to 30.
    scale = std::min(scale, 30);
    return makeType(kSqlDecimal, 0, 31, static_cast<uint16_t>(std::max(0, scale)));
  }
  return makeType(kSqlFloat, 8);
}

// Counts the characters a value needs as text. Integers add one for the sign, decimals two for
// sign and decimal point: DECIMAL(7,2) needs 9, as in -12345.67.
uint32_t textLength(const HostType& t) {
  if (t.isText() || t.isBinary()) return t.length;
  switch (t.sqlType) {
    case kSqlDate: return 10;
    case kSqlTime: return 8;
    case kSqlTimestamp: return 26;
    case kSqlSmallint: return 6;
    case kSqlInteger: return 11;
    case kSqlBigint: return 20;
    case kSqlDecimal: case kSqlNumeric: return t.precision + 2u;
    default: return 24;
  }
}

// An SQL function cannot receive a HostType, so its fields travel as plain numbers in a fixed
// order: type, length, precision, scale, CCSID. DECIMAL(7,2) passes 0, 7 and 2 in the middle.
// Nullability is not passed.
std::string storeCall(const std::string& sql, const HostType& t) {
  return "hcy_store(" + sql + "," + std::to_string(t.sqlType) + "," + std::to_string(t.length) + "," +
         std::to_string(t.precision) + "," + std::to_string(t.scale) + "," + std::to_string(t.ccsid) + ")";
}

// Reads a type name, its optional numbers and then any CCSID clauses. The length limits are
// checked last, once for all text and binary types.
bool Parser::castType(HostType* t, SqlError* e) {
  std::string name;
  if (!namePart(&name, e)) return false;
  // The -1 marks a length that was not written. An explicit 0 stays distinct, so CHAR means
  // CHAR(1) while CHAR(0) fails the check at the end.
  int64_t a = -1, b = 0;
  // The parentheses are optional here, and a type that requires a length tests a afterwards. Only
  // callers passing true accept a second number, the scale.
  auto args = [&](bool two) {
    if (acceptOp("(")) {
      if (!number(&a, e)) return false;
      if (cur().kind == Tok::Ident && (cur().text == "K" || cur().text == "M" || cur().text == "G")) {
        // The unit is a separate token after the number: 16K gives 16384.
        a *= cur().text == "K" ? 1024 : cur().text == "M" ? 1048576 : 1073741824;
        ++p_;
      }
      if (two && acceptOp(",") && !number(&b, e)) return false;
      return expectOp(")", e);
    }
    return true;
  };
  // This value overwrites the CCSID of every text or binary type at the end, so the graphic and
  // binary branches must set it too, or the job's CCSID would replace theirs.
  uint32_t ccsid = kJobCcsid;
  if (name == "CHAR" || name == "CHARACTER") {
    if (!args(false)) return false;
    if (acceptKw("VARYING")) *t = makeType(kSqlVarchar, a < 0 ? 1 : static_cast<uint32_t>(a));
    else *t = makeType(kSqlChar, a < 0 ? 1 : static_cast<uint32_t>(a));
  } else if (name == "VARCHAR") {
    if (!args(false)) return false;
    if (a < 0) return fail(e);
    *t = makeType(kSqlVarchar, static_cast<uint32_t>(a));
    // The allocated length is checked for syntax and dropped.
    if (acceptKw("ALLOCATE")) {
      int64_t dummy;
      if (!expectOp("(", e) || !number(&dummy, e) || !expectOp(")", e)) return false;
    }
  } else if (name == "GRAPHIC" || name == "VARGRAPHIC") {
    if (!args(false)) return false;
    if (name == "VARGRAPHIC" && a < 0) return fail(e);
    *t = makeType(name == "GRAPHIC" ? kSqlGraphic : kSqlVargraphic, a < 0 ? 1 : static_cast<uint32_t>(a));
    ccsid = kGraphicCcsid;
  } else if (name == "BINARY" || name == "VARBINARY") {
    if (!args(false)) return false;
    if (name == "VARBINARY" && a < 0) return fail(e);
    *t = makeType(name == "BINARY" ? kSqlBinary : kSqlVarbinary, a < 0 ? 1 : static_cast<uint32_t>(a), 0, 0, true, kDcCcsidBinary);
    ccsid = kDcCcsidBinary;
  } else if (name == "SMALLINT") {
    *t = makeType(kSqlSmallint);
  } else if (name == "INT" || name == "INTEGER") {
    *t = makeType(kSqlInteger);
  } else if (name == "BIGINT") {
    *t = makeType(kSqlBigint);
  } else if (name == "DEC" || name == "DECIMAL" || name == "NUMERIC" || name == "NUM") {
    if (!args(true)) return false;
    // DECIMAL without numbers is DECIMAL(5,0). The scale may equal the precision but not exceed
    // it, so DECIMAL(5,7) is refused.
    const int64_t p = a < 0 ? 5 : a;
    if (p < 1 || p > 63 || b < 0 || b > p) {
      *e = hostError(kDcSqlError, "42611", "SQL0604", "Length, precision or scale not valid.");
      return false;
    }
    *t = makeType(name == "NUMERIC" || name == "NUM" ? kSqlNumeric : kSqlDecimal, 0, static_cast<uint16_t>(p), static_cast<uint16_t>(b));
  } else if (name == "REAL") {
    *t = makeType(kSqlFloat, 4);
  } else if (name == "FLOAT") {
    // The number counts binary digits: FLOAT(24) takes 4 bytes, FLOAT(25) and plain FLOAT take 8.
    if (!args(false)) return false;
    *t = makeType(kSqlFloat, a > 0 && a <= 24 ? 4 : 8);
  } else if (name == "DOUBLE") {
    acceptKw("PRECISION");
    *t = makeType(kSqlFloat, 8);
  } else if (name == "DECFLOAT") {
    if (!args(false)) return false;
    *t = makeType(kSqlDecfloat, 0, a == 16 ? 16 : 34);
  } else if (name == "DATE" || name == "TIME" || name == "TIMESTAMP") {
    *t = makeType(name == "DATE" ? kSqlDate : name == "TIME" ? kSqlTime : kSqlTimestamp);
    // A timestamp precision is accepted but does not change the type.
    if (name == "TIMESTAMP" && cur().op("(")) {
      if (!args(false)) return false;
    }
  } else if (name == "DATALINK") {
    if (!args(false)) return false;
    *t = makeType(kSqlDatalink, a < 0 ? 200 : static_cast<uint32_t>(a));
  } else if (name == "BLOB" || name == "CLOB" || name == "DBCLOB") {
    if (!args(false)) return false;
    *t = makeType(name == "BLOB" ? kSqlBlob : name == "CLOB" ? kSqlClob : kSqlDbclob, a < 0 ? 1048576 : static_cast<uint32_t>(a));
    if (name == "BLOB") t->ccsid = kDcCcsidBinary;
  } else if (name == "ROWID") {
    *t = makeType(kSqlRowid, 40, 0, 0, true, kDcCcsidBinary);
  } else {
    *e = hostError(kDcNotFound, "42704", "SQL0204", name + " in *LIBL type *SQLUDT not found.");
    return false;
  }
  for (;;) {
    // All three words must match before any is consumed, so a FOR that begins something else stays
    // unread. Clauses may repeat, and the last one wins.
    if (kw("FOR") && at(1).kw("BIT") && at(2).kw("DATA")) {
      p_ += 3;
      ccsid = kDcCcsidBinary;
    } else if (acceptKw("CCSID")) {
      int64_t c;
      if (!number(&c, e)) return false;
      ccsid = static_cast<uint32_t>(c);
    } else {
      break;
    }
  }
  if (t->isText() || t->isBinary()) t->ccsid = ccsid;
  // Large objects are exempt from the 32766 limit and from the refusal of length 0.
  if ((t->isText() || t->isBinary()) && (t->length == 0 || t->length > 32766)) {
    if (!(t->sqlType == kSqlBlob || t->sqlType == kSqlClob || t->sqlType == kSqlDbclob)) {
      *e = hostError(kDcSqlError, "42611", "SQL0604", "Length, precision or scale not valid.");
      return false;
    }
  }
  return true;
}

}  // namespace hcy::host::sql
