// The host's functions and forms beyond the basic ones: LEFT and RIGHT, exact TRUNCATE and ROUND,
// MICROSECOND, CHAR of a date in a named format, VARCHAR_FORMAT and TIMESTAMP_FORMAT, RRN, the OLAP
// functions with their OVER clause, and typed date and time literals.
#include "services/host/sql_parser.hpp"

namespace hcy::host::sql {

namespace {

// The date format code of a CHAR format keyword; 0 for LOCAL (the connection's).
int formatCode(const std::string& keyword) {
  return keyword == "USA" ? 4 : keyword == "ISO" ? 5 : keyword == "EUR" ? 6 : keyword == "JIS" ? 7 : 0;
}

uint32_t literalLength(const Expr& x, uint32_t otherwise) {
  const std::string& s = x.sql;
  if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 6) return static_cast<uint32_t>(std::stoul(s));
  return otherwise;
}

}  // namespace

bool Parser::hostFunction(const std::string& name, std::vector<Expr>& args, Expr* out, bool* handled, SqlError* e) {
  *handled = true;
  const HostType a0 = args.empty() ? makeType(kSqlVarchar, 1) : args[0].type;
  auto argSql = [&](size_t k) { return args[k].sql; };
  out->column = nullptr;
  if (name == "LEFT" || name == "RIGHT") {
    if (args.size() != 2) return fail(e);
    // A CHAR value counts with the blanks that fill it to its length.
    const uint32_t width = a0.sqlType == kSqlChar || a0.sqlType == kSqlGraphic ? a0.length : 0;
    const uint32_t limit = a0.isText() ? a0.length : 0;
    out->sql = std::string(name == "LEFT" ? "hcy_left(" : "hcy_right(") + argSql(0) + ", " + argSql(1) + ", " +
               std::to_string(width) + ", " + std::to_string(limit) + ")";
    out->type = makeType(a0.isGraphic() ? kSqlVargraphic : kSqlVarchar, std::max(1u, literalLength(args[1], textLength(a0))));
    if (a0.isText()) out->type.ccsid = a0.ccsid;
    return true;
  }
  if (isOneOf(name, {"TRUNCATE", "TRUNC", "ROUND"})) {
    if (args.empty() || args.size() > 2) return fail(e);
    out->sql = std::string(name == "ROUND" ? "hcy_round(" : "hcy_truncate(") + argSql(0) + ", " + (args.size() == 2 ? argSql(1) : "0") + ")";
    out->type = a0;
    // Rounding up may need one digit more.
    if (name == "ROUND" && a0.isDecimal()) out->type.precision = static_cast<uint16_t>(std::min(63, a0.precision + 1));
    return true;
  }
  if (name == "MICROSECOND") {
    if (args.size() != 1) return fail(e);
    out->sql = "hcy_microsecond(" + argSql(0) + ")";
    out->type = makeType(kSqlInteger);
    return true;
  }
  if (name == "CHAR" && !args.empty() && a0.isDateTime()) {
    // A date or time as text: in the named format, else in the connection's.
    int code = 0;
    if (args.size() == 2) {
      if (!args[1].literalText) return fail(e);
      code = formatCode(*args[1].literalText);
    } else if (args.size() != 1) {
      return fail(e);
    }
    out->sql = "hcy_datetext(" + argSql(0) + ", " + std::to_string(a0.sqlType) + ", " + std::to_string(code) + ")";
    out->type = makeType(kSqlChar, a0.sqlType == kSqlDate ? 10 : a0.sqlType == kSqlTime ? 8 : 26);
    return true;
  }
  if (isOneOf(name, {"VARCHAR_FORMAT", "TO_CHAR"}) && args.size() == 2 && (a0.isInteger() || a0.isDecimal() || a0.sqlType == kSqlFloat)) {
    out->sql = "hcy_number_format(" + argSql(0) + ", " + argSql(1) + ")";
    out->type = makeType(kSqlVarchar, 254);
    return true;
  }
  if (isOneOf(name, {"VARCHAR_FORMAT", "TO_CHAR"}) && args.size() == 2) {
    out->sql = "hcy_varchar_format(" + argSql(0) + ", " + argSql(1) + ")";
    out->type = makeType(kSqlVarchar, 255);
    return true;
  }
  if (isOneOf(name, {"TIMESTAMP_FORMAT", "TO_DATE"})) {
    if (args.size() != 2) return fail(e);
    out->sql = "hcy_timestamp_format(" + argSql(0) + ", " + argSql(1) + ")";
    out->type = makeType(kSqlTimestamp);
    return true;
  }
  if (isOneOf(name, {"GREATEST", "LEAST"})) {
    if (args.size() < 2) return fail(e);
    std::string list;
    for (const auto& a : args) list += (list.empty() ? "" : ", ") + a.sql;
    out->sql = std::string(name == "GREATEST" ? "max(" : "min(") + list + ")";
    out->type = a0;
    return true;
  }
  if (name == "SPACE" || name == "REPEAT") {
    if (args.size() != (name == "SPACE" ? 1u : 2u)) return fail(e);
    const std::string count = argSql(name == "SPACE" ? 0 : 1);
    const std::string blanks = "printf('%*s', " + count + ", '')";
    out->sql = name == "SPACE" ? blanks : "replace(" + blanks + ", ' ', " + argSql(0) + ")";
    out->type = makeType(kSqlVarchar, 4000);
    return true;
  }
  if (isOneOf(name, {"CHARACTER_LENGTH", "CHAR_LENGTH"})) {
    if (args.size() != 1) return fail(e);
    return basicFunction("LENGTH", args, false, false, out, e);
  }
  if (name == "ADD_MONTHS") {
    if (args.size() != 2) return fail(e);
    out->sql = "hcy_add('MONTH', " + argSql(1) + ", " + argSql(0) + ")";
    out->type = a0;
    return true;
  }
  if (isOneOf(name, {"DAYNAME", "MONTHNAME", "LAST_DAY"})) {
    if (args.size() != 1) return fail(e);
    std::string lower;
    for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    out->sql = "hcy_" + lower + "(" + argSql(0) + ")";
    out->type = name == "LAST_DAY" ? a0 : makeType(kSqlVarchar, 100);
    return true;
  }
  if (name == "HEX") {
    // The host's bytes of the value: EBCDIC text, UTF-16 graphic data, binary integers, packed decimal.
    if (args.size() != 1) return fail(e);
    int form = 4, a = 0, b = 0;
    if (a0.isBinary()) form = 4;
    else if (a0.isGraphic()) form = 1;
    else if (a0.isText() || a0.isDateTime()) form = 0, a = static_cast<int>(a0.isText() ? a0.ccsid : kJobCcsid);
    else if (a0.isInteger()) form = 2, a = a0.sqlType == kSqlSmallint ? 2 : a0.sqlType == kSqlInteger ? 4 : 8;
    else if (a0.sqlType == kSqlDecimal) form = 3, a = a0.precision, b = a0.scale;
    out->sql = "hcy_hex(" + argSql(0) + ", " + std::to_string(form) + ", " + std::to_string(a) + ", " + std::to_string(b) + ")";
    out->type = makeType(kSqlVarchar, std::max(2u, 2 * describeLength(a0)));
    return true;
  }
  bool more = false;
  if (!scalarFunction(name, args, out, &more, e)) return false;
  if (more) return true;
  // The OLAP functions that are only window functions; the aggregates take an OVER clause too.
  if (isOneOf(name, {"ROW_NUMBER", "RANK", "DENSE_RANK", "PERCENT_RANK", "CUME_DIST", "NTILE", "LAG", "LEAD",
                     "FIRST_VALUE", "LAST_VALUE", "NTH_VALUE"})) {
    if (!kw("OVER")) return fail(e);
    std::string list;
    for (const auto& a : args) list += (list.empty() ? "" : ", ") + a.sql;
    std::string lower;
    for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    out->sql = lower + "(" + list + ")";
    if (isOneOf(name, {"ROW_NUMBER", "RANK", "DENSE_RANK"})) out->type = makeType(kSqlBigint, 0, 0, 0, false);
    else if (name == "NTILE") out->type = makeType(kSqlInteger);
    else if (isOneOf(name, {"PERCENT_RANK", "CUME_DIST"})) out->type = makeType(kSqlFloat, 8, 0, 0, false);
    else out->type = a0, out->type.nullable = true;
    return true;
  }
  *handled = false;
  return true;
}

// RRN(table): the relative record number of the row of a table in the FROM clause.
bool Parser::rrnFunction(Expr* out, SqlError* e) {
  std::string table;
  if (!namePart(&table, e) || !expectOp(")", e)) return false;
  for (const Scope* s = scope_; s; s = s->parent)
    for (const auto& entry : s->entries)
      if (entry.alias == table) {
        out->sql = quoteIdent(entry.alias) + ".rowid";
        out->type = makeType(kSqlDecimal, 0, 15, 0, false);
        out->column = nullptr;
        return true;
      }
  *e = hostError(kDcSqlError, "42703", "SQL5001", "Column qualifier " + table + " undefined.");
  return false;
}

// OVER ([PARTITION BY ...] [ORDER BY ... [ASC | DESC] [NULLS FIRST | LAST]] [ROWS | RANGE frame]).
bool Parser::overClause(const std::string& name, Expr* out, SqlError* e) {
  (void)name;
  ++p_;  // OVER
  if (!expectOp("(", e)) return false;
  std::string window;
  auto list = [&](bool ordering) {
    std::string items;
    do {
      Expr x;
      if (!expr(&x, e)) return false;
      items += (items.empty() ? "" : ", ") + x.sql;
      if (ordering) {
        if (acceptKw("DESC")) items += " DESC";
        else acceptKw("ASC");
        if (kw("NULLS") && (at(1).kw("FIRST") || at(1).kw("LAST"))) items += " NULLS " + at(1).text, p_ += 2;
      }
    } while (acceptOp(","));
    window += items;
    return true;
  };
  if (kw("PARTITION") && at(1).kw("BY")) {
    p_ += 2;
    window += "PARTITION BY ";
    if (!list(false)) return false;
  }
  if (kw("ORDER") && at(1).kw("BY")) {
    p_ += 2;
    window += std::string(window.empty() ? "" : " ") + "ORDER BY ";
    if (!list(true)) return false;
  }
  if (kw("ROWS") || kw("RANGE")) {
    // The frame: keywords and row counts only.
    window += " " + cur().text;
    ++p_;
    while (!cur().op(")") && cur().kind != Tok::End) {
      if (cur().kind == Tok::Ident) window += " " + cur().text;
      else if (cur().kind == Tok::Number && cur().text.find_first_not_of("0123456789") == std::string::npos) window += " " + cur().text;
      else return fail(e);
      ++p_;
    }
  }
  if (!expectOp(")", e)) return false;
  out->sql += " OVER (" + window + ")";
  out->column = nullptr;
  return true;
}

// DATE 'text', TIME 'text', TIMESTAMP 'text': a value of the type, or the host's error.
bool Parser::typedLiteral(Expr* out, SqlError* e) {
  const std::string type = cur().text;
  Expr target;
  target.type = makeType(type == "DATE" ? kSqlDate : type == "TIME" ? kSqlTime : kSqlTimestamp, 0, 0, 0, false);
  Expr literal;
  literal.literalText = at(1).text;
  literal.sql = quoteString(at(1).text);
  p_ += 2;
  if (!dateLiteral(literal, target, e)) return false;
  *out = literal;
  out->type = target.type;
  return true;
}

}  // namespace hcy::host::sql
