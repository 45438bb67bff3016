#include "services/pghost/pg_sql.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/forms.hpp"
#include "services/host/functions.hpp"
#include "services/host/sort_sequence.hpp"
#include "services/host/sql_parser.hpp"
#include "platform/utf.hpp"
#include "services/host/store.hpp"

namespace hcy::pghost {

namespace {

// Words the server reads as SQL, never as names.
const std::set<std::string>& keywords() {
  static const std::set<std::string> k = {
      "ALL", "AND", "ANY", "AS", "ASC", "BETWEEN", "BIGINT", "BY", "CASE", "CAST", "CHAR", "CHARACTER", "COALESCE",
      "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "DATE", "DECIMAL", "DEFAULT", "DELETE",
      "DESC", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS", "FALSE", "FETCH", "FIRST", "FLOAT", "FOLLOWING", "FOR",
      "FROM", "FULL", "GROUP", "HAVING", "IN", "INNER", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "JOIN",
      "KEY", "LEFT", "LIKE", "LIMIT", "NEXT", "NOT", "NULL", "NULLIF", "NUMERIC", "OFFSET", "ON", "ONLY", "OR", "ORDER",
      "OUTER", "OVER", "PARTITION", "PLACING", "PRECEDING", "PRECISION", "PRIMARY", "RANGE", "REAL", "RIGHT", "ROW", "ROWS", "SCHEMA", "SELECT", "SET", "SMALLINT", "TABLE",
      "THEN", "TIME", "TIMESTAMP", "TRUE", "UNBOUNDED", "UNION", "UNIQUE", "UPDATE", "VALUES", "VARCHAR", "VARYING", "WHEN", "WHERE",
      "WITH"};
  return k;
}

// The host's functions that are the catalog schema's on the server, by their host names.
const std::map<std::string, std::string>& serverFunctions() {
  static const std::map<std::string, std::string> f = {
      {"VARCHAR_FORMAT", "hcy_catalog.varchar_format"}, {"TIMESTAMPDIFF", "hcy_catalog.timestampdiff"},
      {"DAYOFWEEK_ISO", "hcy_catalog.dayofweek_iso"},   {"WEEK_ISO", "hcy_catalog.week_iso"},
      {"NEXT_DAY", "hcy_catalog.next_day"},             {"DATE", "hcy_catalog.hcy_date"},
      {"TIME", "hcy_catalog.hcy_time"},                 {"TIMESTAMP", "hcy_catalog.hcy_timestamp"},
      {"CHAR", "hcy_catalog.hcy_char"},                 {"UPPER", "hcy_catalog.hcy_upper"},
      {"UCASE", "hcy_catalog.hcy_upper"},               {"LOWER", "hcy_catalog.hcy_lower"},
      {"LCASE", "hcy_catalog.hcy_lower"},               {"TRANSLATE", "hcy_catalog.hcy_translate"},
      {"INSERT", "hcy_catalog.hcy_insert"},             {"OVERLAY", "hcy_catalog.hcy_overlay"},
      {"ABSVAL", "abs"},                                {"LN", "hcy_catalog.hcy_ln"},
      {"LOG10", "hcy_catalog.hcy_log10"},               {"SQRT", "hcy_catalog.hcy_sqrt"},
      {"POWER", "hcy_catalog.hcy_power"},               {"VALUE", "COALESCE"},
      {"IFNULL", "COALESCE"},                           {"LEFT", "hcy_catalog.hcy_left"},
      {"RIGHT", "hcy_catalog.hcy_right"},               {"LOCATE", "hcy_catalog.hcy_locate"},
      {"POSSTR", "hcy_catalog.hcy_posstr"},             {"SPACE", "hcy_catalog.hcy_space"},
      {"HEX", "hcy_catalog.hcy_hex"},                   {"TRUNCATE", "hcy_catalog.hcy_truncate"},
      {"TRUNC", "hcy_catalog.hcy_truncate"},            {"ROUND", "hcy_catalog.hcy_round"},
      {"DIGITS", "hcy_catalog.hcy_digits"},             {"YEAR", "hcy_catalog.hcy_year"},
      {"MONTH", "hcy_catalog.hcy_month"},               {"DAY", "hcy_catalog.hcy_day"},
      {"HOUR", "hcy_catalog.hcy_hour"},                 {"MINUTE", "hcy_catalog.hcy_minute"},
      {"SECOND", "hcy_catalog.hcy_second"},             {"MICROSECOND", "hcy_catalog.hcy_microsecond"},
      {"DAYS", "hcy_catalog.hcy_days"},                 {"ADD_MONTHS", "hcy_catalog.add_months"},
      {"DAYOFWEEK", "hcy_catalog.dayofweek"},           {"DAYNAME", "hcy_catalog.dayname"},
      {"MONTHNAME", "hcy_catalog.monthname"},           {"LAST_DAY", "hcy_catalog.last_day"},
      {"TIMESTAMP_FORMAT", "hcy_catalog.timestamp_format"}, {"TO_DATE", "hcy_catalog.timestamp_format"},
      {"DLVALUE", "hcy_catalog.hcy_dlvalue"}};
  return f;
}

// Words after which a name is a table reference, where "/" joins library and file.
bool tablePosition(const std::string& w) {
  return w == "FROM" || w == "JOIN" || w == "INTO" || w == "UPDATE" || w == "TABLE" || w == "SCHEMA";
}

}  // namespace

std::string serverType(const host::HostType& t) {
  const std::string n = std::to_string(t.length);
  switch (t.sqlType) {
    case kSqlSmallint: return "smallint";
    case kSqlInteger: return "integer";
    case kSqlBigint: return "bigint";
    case kSqlDecimal: case kSqlNumeric:
      return "numeric(" + std::to_string(t.precision) + ", " + std::to_string(t.scale) + ")";
    case kSqlFloat: return t.length == 4 ? "real" : "double precision";
    case kSqlDate: return "date";
    case kSqlTime: return "time(0)";
    case kSqlTimestamp: return "timestamp(6)";
    case kSqlChar: case kSqlGraphic: return t.isBinary() ? "bytea" : "char(" + n + ")";
    case kSqlVarchar: case kSqlVargraphic: case kSqlDatalink: return t.isBinary() ? "bytea" : "varchar(" + n + ")";
    case kSqlBinary: case kSqlVarbinary: return "bytea";
    case kSqlDecfloat: return "numeric";
    case kSqlClob: case kSqlDbclob: return "text";
    case kSqlBlob: return "bytea";
    default: return "";
  }
}

namespace {

// Where table references are looked up while rendering, and the first failure of a lookup.
struct NameLookup {
  const TableNames* names = nullptr;
  host::SqlError* error = nullptr;
  bool failed = false;
};

// Tokens [from, to) as the server reads them.
std::string renderRange(const std::vector<host::Token>& t, size_t from, size_t to, NameLookup* lookup = nullptr) {
  std::string sql;
  bool inFrom = false;  // a comma in a FROM list starts another table reference
  int depth = 0;
  auto name = [](const host::Token& k) {
    return k.kind == host::Tok::Ident && !keywords().count(k.text) ? host::quoteIdent(k.text)
           : k.kind == host::Tok::Delimited                          ? host::quoteIdent(k.text)
                                                                     : k.text;
  };
  for (size_t i = from; i < to && i + 1 < t.size(); ++i) {
    const host::Token& k = t[i];
    const host::Token& next = t[i + 1];
    std::string piece;
    if (k.kw("FOR") && ((next.kw("FETCH") || next.kw("READ")) && t[i + 2].kw("ONLY"))) {
      i += 2;  // the host's read-only clause: every cursor here is read-only
      continue;
    }
    if (k.kw("WITH") && next.kw("DEFAULT")) {
      continue;  // the host's "WITH DEFAULT v" is "DEFAULT v"
    }
    if (k.kw("DOUBLE") && !next.kw("PRECISION")) {
      piece = "DOUBLE PRECISION";
    } else if (k.kw("CURRENT") && (next.kw("DATE") || next.kw("TIME") || next.kw("TIMESTAMP"))) {
      piece = "CURRENT_" + next.text;
      ++i;
    } else if (k.kind == host::Tok::Ident && next.op("(") && serverFunctions().count(k.text) && (i == 0 || !t[i - 1].kw("AS"))) {
      piece = serverFunctions().at(k.text);
    } else if (k.kind == host::Tok::Ident && next.op("(") && !keywords().count(k.text)) {
      piece = k.text;  // a function: the server folds its name
    } else if (k.name()) {
      piece = name(k);
      const bool table = i > 0 && (tablePosition(t[i - 1].text) || (inFrom && t[i - 1].op(",") && depth == 0));
      std::string library, file = k.text;
      if (table && (next.op("/") || next.op(".")) && t[i + 2].name()) {
        library = k.text, file = t[i + 2].text;
        piece += "." + name(t[i + 2]);
        i += 2;
      }
      // A file reached through an override, a system name or another member is read under its own name.
      std::string server;
      if (table && lookup && lookup->names && *lookup->names && !t[i - 1 - (library.empty() ? 0 : 2)].kw("TABLE") &&
          !t[i - 1 - (library.empty() ? 0 : 2)].kw("SCHEMA")) {
        host::SqlError later;  // the first failure is the statement's
        const int found = (*lookup->names)(library, file, &server, lookup->failed ? &later : lookup->error);
        if (found < 0) lookup->failed = true;
        if (found > 0) {
          const host::Token& after = t[i + 1];
          const bool alias = after.kw("AS") || after.kind == host::Tok::Delimited ||
                             (after.kind == host::Tok::Ident && !keywords().count(after.text) && !after.kw("FOR") &&
                              !after.kw("NATURAL") && !after.kw("OPTIMIZE") && !after.kw("USING"));
          piece = server + (alias ? "" : " AS " + host::quoteIdent(file));
        }
      }
    } else if (k.kind == host::Tok::String || k.kind == host::Tok::Graphic) {
      piece = host::quoteString(k.text);
    } else if (k.kind == host::Tok::Hex) {
      static const char* digits = "0123456789abcdef";
      piece = "'\\x";
      for (unsigned char c : k.text) piece += digits[c >> 4], piece += digits[c & 15];
      piece += "'::bytea";
    } else {
      piece = k.text;
    }
    if (k.kw("FROM")) inFrom = true, depth = 0;
    else if (k.op("(")) ++depth;
    else if (k.op(")")) --depth;
    else if (depth == 0 && (k.kw("WHERE") || k.kw("GROUP") || k.kw("ORDER") || k.kw("HAVING"))) inFrom = false;
    if (!sql.empty()) sql += ' ';
    sql += piece;
  }
  return sql;
}

// "LIB/FILE", "LIB.FILE" or "FILE" from token *i on.
bool tableName(const std::vector<host::Token>& t, size_t* i, std::string* library, std::string* file) {
  if (!t[*i].name()) return false;
  *file = t[*i].text;
  library->clear();
  if ((t[*i + 1].op("/") || t[*i + 1].op(".")) && t[*i + 2].name()) {
    *library = *file;
    *file = t[*i + 2].text;
    *i += 2;
  }
  ++*i;
  return true;
}

// A host time ("HH.MM.SS") or timestamp ("YYYY-MM-DD-HH.MM.SS.ffffff") text as the server reads a value
// of that type; other text as it is. Only where the type is known: a character column may hold such text.
std::string dateTimeText(std::string s, const host::HostType& t) {
  if (t.sqlType == kSqlTime && s.size() == 8 && s[2] == '.' && s[5] == '.') s[2] = ':', s[5] = ':';
  if (t.sqlType == kSqlTimestamp && s.size() >= 19 && s[10] == '-' && s[13] == '.' && s[16] == '.') s[10] = ' ', s[13] = ':', s[16] = ':';
  return s;
}

// A floating-point constant ("1.5E0"), which the host reads as a double.
bool floatConstant(const host::Token& k) { return k.kind == host::Tok::Number && k.text.find_first_of("Ee") != std::string::npos; }

// A whole value at t[*k] that is a floating-point constant, perhaps after a minus, becomes the text of
// its digits, for a decimal float column: it keeps them exactly, as it keeps a quoted number, where a
// double would not hold them.
void floatDigits(std::vector<host::Token>& t, size_t* k) {
  const bool minus = t[*k].op("-");
  const size_t n = *k + (minus ? 1 : 0);
  if (n + 1 >= t.size() || !floatConstant(t[n])) return;
  const host::Token& next = t[n + 1];
  if (!(next.op(",") || next.op(")") || next.op(";") || next.kw("WHERE") || next.kind == host::Tok::End)) return;
  t[n].kind = host::Tok::String;
  if (!minus) return;
  t[n].text = "-" + t[n].text;
  t.erase(t.begin() + static_cast<long>(*k));
}

// A value of a marked INSERT that is a marker: "?", or the datalink of one, "DLVALUE(?)" or
// "DLVALUE(CAST(? AS VARCHAR(n)))"; *i moves to its last token.
bool marker(const std::vector<host::Token>& t, size_t* i) {
  if (t[*i].kind == host::Tok::Param) return true;
  if (!t[*i].kw("DLVALUE") || !t[*i + 1].op("(")) return false;
  if (t[*i + 2].kind == host::Tok::Param && t[*i + 3].op(")")) return *i += 3, true;
  const size_t k = *i + 2;
  if (t[k].kw("CAST") && t[k + 1].op("(") && t[k + 2].kind == host::Tok::Param && t[k + 3].kw("AS") && t[k + 4].kw("VARCHAR") &&
      t[k + 5].op("(") && t[k + 6].kind == host::Tok::Number && t[k + 7].op(")") && t[k + 8].op(")") && t[k + 9].op(")"))
    return *i = k + 9, true;
  return false;
}

bool isConstraint(const host::Token& k) {
  return k.kw("PRIMARY") || k.kw("UNIQUE") || k.kw("CONSTRAINT") || k.kw("FOREIGN") || k.kw("CHECK");
}

// CREATE TABLE name (column definitions and constraints): the columns with their host types, the
// table in the server's types.
bool createTable(const std::vector<host::Token>& t, size_t i, Rendered* out, host::SqlError* e) {
  TableChange change;
  if (!tableName(t, &i, &change.library, &change.file) || !t[i].op("(")) return false;
  std::string sql = "CREATE TABLE " + (change.library.empty() ? "" : host::quoteIdent(change.library) + ".") +
                    host::quoteIdent(change.file) + " (";
  host::Context ctx;
  host::Plan plan;
  host::sql::Parser parser(ctx, t, &plan);
  ++i;
  bool first = true;
  while (i + 1 < t.size() && !t[i].op(")")) {
    // One element: up to the comma or the closing parenthesis at this depth.
    size_t end = i;
    for (int depth = 0; end + 1 < t.size(); ++end) {
      if (t[end].op("(")) ++depth;
      else if (t[end].op(")") && depth-- == 0) break;
      else if (t[end].op(",") && depth == 0) break;
    }
    if (!first) sql += ", ";
    first = false;
    if (isConstraint(t[i]) || !t[i].name()) {
      sql += renderRange(t, i, end);
    } else {
      host::ColumnInfo c;
      c.longName = c.name = t[i].text;
      size_t k = i + 1;
      if (!parser.typeAt(&k, &c.type, e)) return false;
      if (c.type.sqlType == kSqlRowid) {
        *e = host::hostError(kDcSqlError, "42611", "SQL0084", "Column type of " + c.name + " not supported by the host server.");
        return false;
      }
      std::vector<host::Token> tail(t.begin() + static_cast<long>(k), t.begin() + static_cast<long>(end));
      tail.push_back(host::Token{});  // the end
      for (size_t n = 0; n + 1 < tail.size(); ++n) {
        if (tail[n].kw("NOT") && tail[n + 1].kw("NULL")) c.type.nullable = false;
        if (tail[n].kw("DEFAULT") && tail[n + 1].kind == host::Tok::String) tail[n + 1].text = dateTimeText(tail[n + 1].text, c.type);
      }
      sql += host::quoteIdent(c.name) + " " + serverType(c.type) + (k < end ? " " + renderRange(tail, 0, tail.size()) : "");
      c.position = static_cast<int>(change.columns.size() + 1);
      change.columns.push_back(std::move(c));
    }
    i = end;
    if (t[i].op(",")) ++i;
  }
  if (!t[i].op(")")) return false;
  sql += ")";
  if (change.library.empty()) {
    *e = host::hostError(kDcSqlError, "42601", "SQL0104", "A new table on a host server names its library.");
    return false;
  }
  out->sql = sql;
  out->table = std::move(change);
  return true;
}

// The index of the ")" that closes the "(" at `open`; the end token when none does.
size_t closing(const std::vector<host::Token>& t, size_t open) {
  int depth = 0;
  for (size_t i = open; i + 1 < t.size(); ++i) {
    if (t[i].op("(")) ++depth;
    else if (t[i].op(")") && --depth == 0) return i;
  }
  return t.size() - 1;
}

host::Token word(const std::string& text) {
  host::Token k;
  k.kind = host::Tok::Ident;
  k.text = text;
  return k;
}

// The host's "VALUES e1, e2" of one-column rows: each row in parentheses, as the server reads them.
void valuesRows(std::vector<host::Token>* tokens) {
  std::vector<host::Token>& t = *tokens;
  std::vector<host::Token> out{t[0]};
  for (size_t i = 1; i + 1 < t.size();) {
    size_t end = i;
    for (int depth = 0; end + 1 < t.size(); ++end) {
      if (t[end].op("(")) ++depth;
      else if (t[end].op(")")) --depth;
      else if (depth == 0 && (t[end].op(",") || t[end].op(";") || t[end].kw("ORDER") || t[end].kw("FETCH") ||
                              t[end].kw("UNION") || t[end].kw("EXCEPT") || t[end].kw("INTERSECT")))
        break;
    }
    const bool row = t[i].op("(") && closing(t, i) + 1 == end;
    if (!row) out.push_back(host::Token{host::Tok::Op, "(", 0});
    out.insert(out.end(), t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(end));
    if (!row) out.push_back(host::Token{host::Tok::Op, ")", 0});
    if (!t[end].op(",")) {
      out.insert(out.end(), t.begin() + static_cast<long>(end), t.end());
      break;
    }
    out.push_back(t[end]);
    i = end + 1;
  }
  t = std::move(out);
}

struct TableRef {
  std::string library, file, alias;
  std::vector<NamedType> columns;
};

// The tables the statement names after FROM, JOIN, UPDATE and INTO, with their aliases.
std::vector<TableRef> tablesOf(const std::vector<host::Token>& t) {
  std::vector<TableRef> refs;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (!t[i - 1].kw("FROM") && !t[i - 1].kw("JOIN") && !t[i - 1].kw("UPDATE") && !t[i - 1].kw("INTO")) continue;
    for (size_t k = i;;) {
      TableRef r;
      if (!tableName(t, &k, &r.library, &r.file) || t[k].op("(")) break;
      if (t[k].kw("AS")) ++k;
      if ((t[k].kind == host::Tok::Ident && !keywords().count(t[k].text) && !t[k].kw("ORDER") && !t[k].kw("GROUP")) ||
          t[k].kind == host::Tok::Delimited)
        r.alias = t[k++].text;
      refs.push_back(std::move(r));
      if (!t[k].op(",")) break;
      ++k;
    }
  }
  return refs;
}

std::vector<std::pair<size_t, size_t>> arguments(const std::vector<host::Token>& t, size_t open);

bool isComparison(const host::Token& k) {
  return k.op("=") || k.op("<>") || k.op("<") || k.op(">") || k.op("<=") || k.op(">=") || k.op("!=");
}
bool continuesOperand(const host::Token& k) {
  return k.op("||") || k.op("+") || k.op("-") || k.op("*") || k.op("/") || k.kw("CONCAT");
}

// Date, time and timestamp texts as the host reads them, for the server: typed literals, and string
// literals compared with a date, time or timestamp column (in the connection's format or the ISO,
// USA, EUR and JIS forms). A text that is no such value is the host's error, as there.
bool hostDateTimes(std::vector<host::Token>* tokens, const ColumnTypes& types, const DcAttributes* attributes, host::SqlError* e) {
  std::vector<host::Token>& t = *tokens;
  static const DcAttributes kIso;
  const DcAttributes& a = attributes ? *attributes : kIso;
  std::vector<std::pair<size_t, int16_t>> typed;  // literals that take the keyword of their type
  std::set<size_t> done;
  auto convert = [&](size_t k, int16_t sqlType, bool keyword) {
    if (!done.insert(k).second) return true;
    std::string stored;
    if (!host::sql::storedDateTimeLiteral(t[k].text, sqlType, a, &stored, e)) return false;
    host::HostType type;
    type.sqlType = sqlType;
    t[k].text = dateTimeText(stored, type);
    if (keyword) typed.emplace_back(k, sqlType);
    return true;
  };
  auto literal = [&](size_t k) { return t[k].kind == host::Tok::String && !continuesOperand(t[k + 1]); };
  // DATE('text'), TIME('text'), TIMESTAMP('text') of a literal: the typed literal.
  for (size_t i = 0; i + 3 < t.size(); ++i)
    if ((t[i].kw("DATE") || t[i].kw("TIME") || t[i].kw("TIMESTAMP")) && (i == 0 || !t[i - 1].kw("AS")) && t[i + 1].op("(") &&
        t[i + 2].kind == host::Tok::String && t[i + 3].op(")")) {
      t.erase(t.begin() + static_cast<long>(i) + 3);
      t.erase(t.begin() + static_cast<long>(i) + 1);
    }
  // TIMESTAMP(date, time): texts for either part are a date and a time of day.
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    if (!t[i].kw("TIMESTAMP") || !t[i + 1].op("(") || (i > 0 && t[i - 1].kw("AS"))) continue;
    const auto args = arguments(t, i + 1);
    if (args.size() != 2) continue;
    for (size_t a = 0; a < 2; ++a)
      if (args[a].second == args[a].first + 1 && t[args[a].first].kind == host::Tok::String &&
          !convert(args[a].first, a == 0 ? kSqlDate : kSqlTime, true))
        return false;
  }
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if ((t[i].kw("DATE") || t[i].kw("TIME") || t[i].kw("TIMESTAMP")) && t[i + 1].kind == host::Tok::String &&
        !convert(i + 1, t[i].kw("DATE") ? kSqlDate : t[i].kw("TIME") ? kSqlTime : kSqlTimestamp, false))
      return false;
  const bool texts = std::any_of(t.begin(), t.end(), [](const host::Token& k) { return k.kind == host::Tok::String; });
  std::vector<TableRef> refs = tablesOf(t);
  if (!types || !texts || refs.empty()) return true;
  for (auto& r : refs) r.columns = types(r.library, r.file, {});
  for (size_t c = 1; c + 1 < t.size(); ++c) {
    if (!t[c].name() || t[c + 1].op("(") || t[c + 1].op(".") || t[c - 1].kw("AS") ||
        (t[c].kind == host::Tok::Ident && keywords().count(t[c].text)))
      continue;
    const bool qualified = c >= 2 && t[c - 1].op(".") && t[c - 2].name();
    const size_t first = qualified ? c - 2 : c;
    const host::HostType* type = nullptr;
    for (const auto& r : refs) {
      if (qualified && r.alias != t[c - 2].text && r.file != t[c - 2].text) continue;
      for (const auto& col : r.columns)
        if (col.name == t[c].text) type = &col.type;
      if (type) break;
    }
    if (!type || !type->isDateTime()) continue;
    const int16_t sqlType = type->sqlType;
    size_t k = c + 1;
    if ((isComparison(t[k]) || t[k].op("-")) && literal(k + 1)) {
      if (!convert(k + 1, sqlType, true)) return false;
    } else {
      if (t[k].kw("NOT")) ++k;
      if (t[k].kw("BETWEEN") && literal(k + 1) && t[k + 2].kw("AND")) {
        if (!convert(k + 1, sqlType, true)) return false;
        if (literal(k + 3) && !convert(k + 3, sqlType, true)) return false;
      } else if (t[k].kw("IN") && t[k + 1].op("(")) {
        for (size_t j = k + 2; j + 1 < t.size(); j += 2) {
          if (t[j].kind == host::Tok::String && (t[j + 1].op(",") || t[j + 1].op(")")) && !convert(j, sqlType, true)) return false;
          if (!t[j + 1].op(",")) break;
        }
      }
    }
    if (first >= 2 && isComparison(t[first - 1]) && t[first - 2].kind == host::Tok::String &&
        (first < 3 || !continuesOperand(t[first - 3])) && !convert(first - 2, sqlType, true))
      return false;
  }
  std::sort(typed.begin(), typed.end());
  for (auto it = typed.rbegin(); it != typed.rend(); ++it)
    t.insert(t.begin() + static_cast<long>(it->first),
             word(it->second == kSqlDate ? "DATE" : it->second == kSqlTime ? "TIME" : "TIMESTAMP"));
  return true;
}

// Labelled durations, "3 DAYS": a number of intervals of the unit.
void labelledDurations(std::vector<host::Token>* tokens) {
  static const std::map<std::string, std::string> kUnits = {
      {"YEAR", "1 year"},     {"YEARS", "1 year"},     {"MONTH", "1 month"},   {"MONTHS", "1 month"},
      {"DAY", "1 day"},       {"DAYS", "1 day"},       {"HOUR", "1 hour"},     {"HOURS", "1 hour"},
      {"MINUTE", "1 minute"}, {"MINUTES", "1 minute"}, {"SECOND", "1 second"}, {"SECONDS", "1 second"},
      {"MICROSECOND", "1 microsecond"}, {"MICROSECONDS", "1 microsecond"}};
  std::vector<host::Token>& t = *tokens;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    const auto unit = kUnits.find(t[i].kind == host::Tok::Ident ? t[i].text : "");
    if (unit == kUnits.end() || t[i + 1].op("(")) continue;
    const host::Token& before = t[i - 1];
    if (!(before.kind == host::Tok::Number || before.op(")") || before.kind == host::Tok::Delimited ||
          (before.kind == host::Tok::Ident && !keywords().count(before.text))))
      continue;
    host::Token text;
    text.kind = host::Tok::String;
    text.text = unit->second;
    t[i] = word("INTERVAL");
    t.insert(t.begin() + static_cast<long>(i) + 1, text);
    t.insert(t.begin() + static_cast<long>(i), host::Token{host::Tok::Op, "*", 0});
    i += 2;
  }
}

host::Token op(const char* text) { return host::Token{host::Tok::Op, text, 0}; }

// A whole value at t[k] written into a binary column that joins operands with || or CONCAT: the
// embedded host stores the bytes of the text it gives. Hexadecimal literals alone join into one
// literal, exactly; anything else is written as the text's UTF-8 bytes.
void binaryValue(std::vector<host::Token>& t, size_t k) {
  size_t end = k;
  bool joined = false, hexOnly = true;
  for (int depth = 0; end < t.size() && t[end].kind != host::Tok::End; ++end) {
    const host::Token& x = t[end];
    if (depth == 0 && (x.op(",") || x.op(")") || x.op(";") || x.kw("WHERE") || x.kw("FROM") || x.kw("AS"))) break;
    if (x.op("(")) ++depth;
    else if (x.op(")")) --depth;
    const bool join = x.op("||") || (x.kw("CONCAT") && !t[end + 1].op("("));
    if (depth == 0 && (join || x.kw("CONCAT"))) joined = true;
    if ((end - k) % 2 == 0 ? x.kind != host::Tok::Hex : !join) hexOnly = false;
  }
  if (!joined || end == k) return;
  if (hexOnly && (end - k) % 2 == 1) {
    for (size_t i = k + 2; i < end; i += 2) t[k].text += t[i].text;
    t.erase(t.begin() + static_cast<long>(k + 1), t.begin() + static_cast<long>(end));
    return;
  }
  t.insert(t.begin() + static_cast<long>(end), op(")"));
  t.insert(t.begin() + static_cast<long>(k), {word("hcy_catalog.hcy_bytes"), op("(")});
}
host::Token number(uint32_t n) { return host::Token{host::Tok::Number, std::to_string(n), 0}; }

// The arguments of the call whose "(" is at `open`: [first, last) token ranges at its own depth.
std::vector<std::pair<size_t, size_t>> arguments(const std::vector<host::Token>& t, size_t open) {
  std::vector<std::pair<size_t, size_t>> out;
  const size_t close = closing(t, open);
  size_t from = open + 1;
  int depth = 0;
  for (size_t i = open + 1; i < close; ++i) {
    if (t[i].op("(")) ++depth;
    else if (t[i].op(")")) --depth;
    else if (depth == 0 && t[i].op(",")) out.emplace_back(from, i), from = i + 1;
  }
  if (close > open + 1) out.emplace_back(from, close);
  return out;
}

bool smallNumber(const host::Token& k, uint32_t* n) {
  if (k.kind != host::Tok::Number || k.text.empty() || k.text.size() > 4 || k.text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *n = static_cast<uint32_t>(std::stoul(k.text));
  return true;
}

bool isIntegerType(const host::Token& k) { return k.kw("INTEGER") || k.kw("INT") || k.kw("SMALLINT") || k.kw("BIGINT"); }
bool isDecimalType(const host::Token& k) { return k.kw("DECIMAL") || k.kw("DEC") || k.kw("NUMERIC"); }

// Numbers as the host converts them: casts and the DECIMAL, DEC, NUMERIC, ZONED and INTEGER
// functions cut toward zero (never round), text that is no number is the host's cast error, a
// floating-point constant ("1.5E0") is a double, CHAR of a decimal has the length of its precision,
// and OVERLAY's keywords separate its arguments.
bool hostNumbers(std::vector<host::Token>* tokens, host::SqlError* e) {
  std::vector<host::Token>& t = *tokens;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (floatConstant(t[i])) {
      const host::Token k = t[i];
      t[i] = word("DOUBLE");
      t.insert(t.begin() + static_cast<long>(i) + 1, {word("PRECISION"), op(")")});
      t.insert(t.begin() + static_cast<long>(i), {word("CAST"), op("("), k, word("AS")});
      i += 6;
    }
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (!t[i].kw("OVERLAY") || !t[i + 1].op("(")) continue;
    const size_t close = closing(t, i + 1);
    int depth = 0;
    for (size_t k = i + 2; k < close; ++k) {
      if (t[k].op("(")) ++depth;
      else if (t[k].op(")")) --depth;
      else if (depth == 0 && (t[k].kw("PLACING") || t[k].kw("FROM") || t[k].kw("FOR"))) t[k] = op(",");
    }
  }
  // CHAR, DIGITS and HEX of DEC(x, p, s): in the decimal's precision (CHAR: p + 2 characters).
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    if (!(t[i].kw("CHAR") || t[i].kw("DIGITS") || t[i].kw("HEX")) || !t[i + 1].op("(") ||
        !(isDecimalType(t[i + 2]) || t[i + 2].kw("ZONED")) || !t[i + 3].op("("))
      continue;
    const size_t inner = closing(t, i + 3);
    const auto args = arguments(t, i + 3);
    uint32_t p = 0;
    if (!t[inner + 1].op(")") || args.size() < 2 || args[1].second != args[1].first + 1 || !smallNumber(t[args[1].first], &p)) continue;
    t.insert(t.begin() + static_cast<long>(inner) + 1, {op(","), number(t[i].kw("CHAR") ? p + 2 : p)});
  }
  // From the end, so that a call inside another's arguments is rewritten first.
  for (size_t i = t.size() - 1; i-- > 0;) {
    if (!t[i + 1].op("(") || (i > 0 && t[i - 1].kw("AS"))) continue;
    const bool decimal = isDecimalType(t[i]) || t[i].kw("ZONED");
    if (!decimal && !t[i].kw("INTEGER") && !t[i].kw("INT") && !t[i].kw("SMALLINT") && !t[i].kw("BIGINT")) {
      // CAST(x AS INTEGER) and CAST(x AS DECIMAL(p, s)).
      if (!t[i].kw("CAST")) continue;
      const size_t close = closing(t, i + 1);
      size_t as = close;
      for (size_t k = close; k > i + 2; --k)
        if (t[k].kw("AS")) {
          as = k;
          break;
        }
      if (as == close) continue;
      std::vector<host::Token> value(t.begin() + static_cast<long>(i) + 2, t.begin() + static_cast<long>(as));
      std::vector<host::Token> wrapped;
      if (isIntegerType(t[as + 1]) && as + 2 == close) {
        wrapped = {word("hcy_catalog.hcy_trunc"), op("(")};
        wrapped.insert(wrapped.end(), value.begin(), value.end());
        wrapped.insert(wrapped.end(), {op(","), number(0), op(")")});
      } else if (isDecimalType(t[as + 1])) {
        uint32_t scale = 0;
        if (t[as + 2].op("(") && t[as + 4].op(",") && !smallNumber(t[as + 5], &scale)) continue;
        wrapped = {word("hcy_catalog.hcy_trunc"), op("(")};
        wrapped.insert(wrapped.end(), value.begin(), value.end());
        wrapped.insert(wrapped.end(), {op(","), number(scale), op(")")});
      } else if ((t[as + 1].kw("DATE") || t[as + 1].kw("TIME") || t[as + 1].kw("TIMESTAMP")) && as + 2 == close &&
                 value.size() == 1 && value[0].kind == host::Tok::String) {
        // A text cast to a date or time: the typed literal, read as the host reads it.
        const host::Token type = t[as + 1], text = value[0];
        t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(close) + 1);
        t.insert(t.begin() + static_cast<long>(i), {type, text});
        continue;
      } else {
        continue;
      }
      t.erase(t.begin() + static_cast<long>(i) + 2, t.begin() + static_cast<long>(as));
      t.insert(t.begin() + static_cast<long>(i) + 2, wrapped.begin(), wrapped.end());
      continue;
    }
    // DEC(x [, p [, s [, point]]]) and INTEGER(x): a cast that cuts.
    const auto args = arguments(t, i + 1);
    const size_t close = closing(t, i + 1);
    if (args.empty() || args.size() > (decimal ? 4u : 1u)) continue;  // the server's error then
    uint32_t precision = 15, scale = 0;
    if (args.size() >= 2 && (args[1].second != args[1].first + 1 || !smallNumber(t[args[1].first], &precision))) continue;
    if (args.size() >= 3 && (args[2].second != args[2].first + 1 || !smallNumber(t[args[2].first], &scale))) continue;
    std::vector<host::Token> value(t.begin() + static_cast<long>(args[0].first), t.begin() + static_cast<long>(args[0].second));
    if (args.size() == 4) {
      const host::Token& point = t[args[3].first];
      if (args[3].second != args[3].first + 1 || point.kind != host::Tok::String || point.text.size() != 1) {
        *e = host::hostError(kDcSqlError, "42815", "SQL0171", "Argument 4 of function " + t[i].text + " not valid.");
        return false;
      }
      value.insert(value.begin(), {word("hcy_catalog.hcy_decimal_text"), op("(")});
      value.insert(value.end(), {op(","), point, op(")")});
    }
    std::vector<host::Token> cast = {word("CAST"), op("("), word("hcy_catalog.hcy_trunc"), op("(")};
    cast.insert(cast.end(), value.begin(), value.end());
    cast.insert(cast.end(), {op(","), number(scale), op(")"), word("AS")});
    if (decimal) cast.insert(cast.end(), {word("NUMERIC"), op("("), number(precision), op(","), number(scale), op(")")});
    else cast.push_back(word(t[i].kw("INT") ? "INTEGER" : t[i].text));
    cast.push_back(op(")"));
    t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(close) + 1);
    t.insert(t.begin() + static_cast<long>(i), cast.begin(), cast.end());
  }
  return true;
}

// The server's pattern of a host VARCHAR_FORMAT or TIMESTAMP_FORMAT pattern; false for one the host refuses.
bool serverPattern(const std::string& hostPattern, std::string* out) {
  std::vector<host::Piece> pieces;
  if (!host::parsePattern(hostPattern, &pieces)) return false;
  out->clear();
  for (const host::Piece& p : pieces) {
    switch (p.element) {
      case host::Element::Year4: *out += "YYYY"; break;
      case host::Element::Year2: *out += "YY"; break;
      case host::Element::Month: *out += "MM"; break;
      case host::Element::Day: *out += "DD"; break;
      case host::Element::DayOfYear: *out += "DDD"; break;
      case host::Element::Hour24: *out += "HH24"; break;
      case host::Element::Hour12: *out += "HH12"; break;
      case host::Element::Minute: *out += "MI"; break;
      case host::Element::Second: *out += "SS"; break;
      case host::Element::Micro: *out += "US"; break;
      case host::Element::Fraction:
        *out += "FF" + std::to_string(std::min(p.digits, 6));
        if (p.digits > 6) *out += "\"" + std::string(static_cast<size_t>(p.digits - 6), '0') + "\"";
        break;
      case host::Element::Meridian: *out += "AM"; break;
      case host::Element::Literal: *out += p.text; break;
    }
  }
  return true;
}

// The server's pattern and width of a date or time in the connection's format.
std::pair<std::string, uint32_t> connectionPattern(int16_t sqlType, const DcAttributes& a) {
  if (sqlType == kSqlTime) {
    const std::string sep(1, host::timeSepChar(a.timeSeparator));
    switch (a.timeFormat) {
      case 0: return {"HH24" + sep + "MI" + sep + "SS", 8};
      case 1: return {"HH12:MI AM", 8};
      case 4: return {"HH24:MI:SS", 8};
      default: return {"HH24.MI.SS", 8};
    }
  }
  const std::string sep(1, host::dateSepChar(a.dateSeparator));
  switch (a.dateFormat) {
    case 0: return {"YY" + sep + "DDD", 10};
    case 1: return {"MM" + sep + "DD" + sep + "YY", 10};
    case 2: return {"DD" + sep + "MM" + sep + "YY", 10};
    case 3: return {"YY" + sep + "MM" + sep + "DD", 10};
    case 4: return {"MM/DD/YYYY", 10};
    case 6: return {"DD.MM.YYYY", 10};
    default: return {"YYYY-MM-DD", 10};
  }
}

// The host type of the column that token c names (qualified or not), from the statement's tables.
const host::HostType* columnType(const std::vector<host::Token>& t, size_t c, const std::vector<TableRef>& refs) {
  if (!t[c].name() || t[c + 1].op("(") || t[c + 1].op(".")) return nullptr;
  const bool qualified = c >= 2 && t[c - 1].op(".") && t[c - 2].name();
  for (const auto& r : refs) {
    if (qualified && r.alias != t[c - 2].text && r.file != t[c - 2].text) continue;
    for (const auto& col : r.columns)
      if (col.name == t[c].text) return &col.type;
  }
  return nullptr;
}

// The host type a query's marker takes, as the host gives it: that of the column it is compared with
// ("COL = ?", "? < COL", "COL BETWEEN ? AND ...", "COL LIKE ?"), when known.
std::optional<host::HostType> markerType(const std::vector<host::Token>& t, size_t i, const std::vector<TableRef>& refs) {
  const host::HostType* type = nullptr;
  if (i >= 2 && (isComparison(t[i - 1]) || t[i - 1].kw("BETWEEN") || t[i - 1].kw("LIKE"))) type = columnType(t, i - 2, refs);
  if (!type && i + 2 < t.size() && isComparison(t[i + 1])) {
    const bool qualified = i + 4 < t.size() && t[i + 3].op(".") && t[i + 4].name();
    type = columnType(t, qualified ? i + 4 : i + 2, refs);
  }
  if (!type) return std::nullopt;
  host::HostType marker = *type;
  marker.nullable = true;
  return marker;
}

// The host type of a number literal: INTEGER, or DECIMAL with the literal's digits.
host::HostType literalType(const std::string& text) {
  const size_t dot = text.find('.');
  const size_t digits = text.size() - (dot == std::string::npos ? 0 : 1);
  if (dot == std::string::npos && digits <= 9) return host::sql::makeType(kSqlInteger);
  const uint16_t scale = dot == std::string::npos ? 0 : static_cast<uint16_t>(text.size() - dot - 1);
  return host::sql::makeType(kSqlDecimal, 0, static_cast<uint16_t>(std::min<size_t>(digits, 31)), scale);
}

// One operand of arithmetic the host types: a number literal or a (qualified) column of a known type,
// tokens [from, to).
struct Operand {
  size_t from = 0, to = 0;
  host::HostType type;
};

bool operandBefore(const std::vector<host::Token>& t, size_t op, const std::vector<TableRef>& refs, Operand* out) {
  if (op < 2) return false;
  const host::Token& k = t[op - 1];
  out->to = op;
  if (k.kind == host::Tok::Number) {
    out->from = op - 1, out->type = literalType(k.text);
    return true;
  }
  const host::HostType* type = columnType(t, op - 1, refs);
  if (!type) return false;
  out->from = op >= 4 && t[op - 2].op(".") && t[op - 3].name() ? op - 3 : op - 1;
  out->type = *type;
  return true;
}

bool operandAfter(const std::vector<host::Token>& t, size_t op, const std::vector<TableRef>& refs, Operand* out) {
  if (op + 2 >= t.size()) return false;
  const host::Token& k = t[op + 1];
  out->from = op + 1;
  if (k.kind == host::Tok::Number) {
    out->to = op + 2, out->type = literalType(k.text);
    return true;
  }
  const size_t column = t[op + 2].op(".") && op + 4 < t.size() && t[op + 3].name() ? op + 3 : op + 1;
  const host::HostType* type = columnType(t, column, refs);
  if (!type) return false;
  out->to = column + 1, out->type = *type;
  return true;
}

std::vector<host::Token> castTo(std::vector<host::Token> value, const host::HostType& type) {
  value.insert(value.begin(), {word("CAST"), op("(")});
  value.push_back(word("AS"));
  if (type.isDecimal()) value.insert(value.end(), {word("NUMERIC"), op("("), number(type.precision), op(","), number(type.scale), op(")")});
  else if (type.sqlType == kSqlChar) value.insert(value.end(), {word("CHAR"), op("("), number(type.length), op(")")});
  else value.push_back(word("INTEGER"));
  value.push_back(op(")"));
  return value;
}

bool isArithmetic(const host::Token& k) { return k.op("+") || k.op("-") || k.op("*") || k.op("/"); }

// Results whose host type the server would give otherwise, cast to the host's: COUNT is an INTEGER,
// SUM of a decimal column has precision 31 and the column's scale, SUBSTR of a CHAR column with a
// length is a CHAR of that length, a CHAR column joined with || keeps its blanks, and arithmetic of decimal columns and literals has the precision
// and scale of the host's rules; its division cuts to that scale, as the host's does.
void hostResultTypes(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs) {
  std::vector<host::Token>& t = *tokens;
  auto replace = [&](size_t from, size_t to, const std::vector<host::Token>& with) {
    t.erase(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(to));
    t.insert(t.begin() + static_cast<long>(from), with.begin(), with.end());
  };
  // From the end, so that a call inside another's arguments is cast first.
  for (size_t i = t.size() - 1; i-- > 0;) {
    if (t[i].kind != host::Tok::Ident || !t[i + 1].op("(") || (i > 0 && (t[i - 1].kw("AS") || t[i - 1].op(".")))) continue;
    const size_t close = closing(t, i + 1);
    if (close + 1 >= t.size() || t[close + 1].kw("OVER")) continue;
    const auto args = arguments(t, i + 1);
    const std::vector<host::Token> call(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(close) + 1);
    host::HostType type;
    if (t[i].kw("COUNT")) {
      type = host::sql::makeType(kSqlInteger);
    } else if (t[i].kw("SUM") && args.size() == 1) {
      const size_t last = args[0].second - 1;
      const host::HostType* column = columnType(t, last, refs);
      if (!column || !column->isDecimal() || (last != args[0].first && !(last == args[0].first + 2 && t[last - 1].op("."))))
        continue;
      type = host::sql::makeType(kSqlDecimal, 0, 31, column->scale);
    } else if (t[i].kw("AVG") && args.size() == 1) {
      // The exact average of a decimal or integer column cut to the scale 31 - p + s, as the host's:
      // the integer quotient of the sum scaled up by the count, scaled back.
      const size_t first = args[0].first, last = args[0].second - 1;
      const host::HostType* column = columnType(t, last, refs);
      if (!column || !(column->isDecimal() || column->isInteger()) || (last != first && !(last == first + 2 && t[last - 1].op("."))))
        continue;
      type = host::sql::makeType(kSqlDecimal, 0, 31, static_cast<uint16_t>(std::min(30, 31 - host::sql::precisionOf(*column) +
                                                                                            (column->isDecimal() ? column->scale : 0))));
      const std::vector<host::Token> of(t.begin() + static_cast<long>(first), t.begin() + static_cast<long>(last) + 1);
      const std::string up = "1" + std::string(type.scale, '0');
      const std::string down = type.scale ? "0." + std::string(type.scale - 1u, '0') + "1" : "1";
      std::vector<host::Token> value = {op("div"), op("("), op("sum"), op("(")};
      value.insert(value.end(), of.begin(), of.end());
      value.insert(value.end(), {op(")"), op("*"), op(up.c_str()), op(","), op("count"), op("(")});
      value.insert(value.end(), of.begin(), of.end());
      value.insert(value.end(), {op(")"), op(")"), op("*"), op(down.c_str())});
      replace(i, close + 1, castTo(value, type));
      continue;
    } else if ((t[i].kw("SUBSTR") || t[i].kw("SUBSTRING")) && args.size() == 3 && args[2].second == args[2].first + 1 &&
               t[args[2].first].kind == host::Tok::Number && t[args[2].first].text.find('.') == std::string::npos) {
      const size_t last = args[0].second - 1;
      const host::HostType* column = columnType(t, last, refs);
      if (!column || column->sqlType != kSqlChar || (last != args[0].first && !(last == args[0].first + 2 && t[last - 1].op("."))))
        continue;
      uint32_t length = 0;
      if (!smallNumber(t[args[2].first], &length)) continue;
      type = host::sql::makeType(kSqlChar, std::max(1u, length));
    } else {
      continue;
    }
    replace(i, close + 1, castTo(call, type));
  }
  // A CHAR column joined to other text keeps its blanks, as the host's fixed-length values do.
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (!t[i].op("||")) continue;
    for (const bool left : {true, false}) {
      Operand c;
      if (!(left ? operandBefore(t, i, refs, &c) : operandAfter(t, i, refs, &c)) || c.type.sqlType != kSqlChar || c.to - c.from > 3)
        continue;
      std::vector<host::Token> padded = {op("rpad"), op("(")};
      padded.insert(padded.end(), t.begin() + static_cast<long>(c.from), t.begin() + static_cast<long>(c.to));
      padded.insert(padded.end(), {op(","), number(c.type.length), op(")")});
      replace(c.from, c.to, padded);
      if (left) i += padded.size() - (c.to - c.from);
    }
  }
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (!isArithmetic(t[i])) continue;
    const bool product = t[i].op("*") || t[i].op("/");
    Operand a, b;
    if (!operandBefore(t, i, refs, &a) || !operandAfter(t, i, refs, &b)) continue;
    // Only where the pair is one operation of its own: nothing binds to it more closely.
    const host::Token& before = t[a.from - 1];
    const host::Token& after = t[b.to];
    if (before.op("*") || before.op("/") || before.op(".") || (!product && (isArithmetic(before) || after.op("*") || after.op("/"))))
      continue;
    const bool numbers = (a.type.isDecimal() || a.type.isInteger()) && (b.type.isDecimal() || b.type.isInteger());
    const host::HostType type = host::sql::numericResult(a.type, b.type, t[i].text[0]);
    if (!numbers || !type.isDecimal()) continue;
    std::vector<host::Token> left(t.begin() + static_cast<long>(a.from), t.begin() + static_cast<long>(a.to));
    std::vector<host::Token> right(t.begin() + static_cast<long>(b.from), t.begin() + static_cast<long>(b.to));
    std::vector<host::Token> value;
    if (t[i].op("/")) {
      // The quotient cut to the scale: the integer quotient of the dividend scaled up, scaled back.
      const std::string up = "1" + std::string(type.scale, '0');
      const std::string down = type.scale ? "0." + std::string(type.scale - 1u, '0') + "1" : "1";
      value = {op("div"), op("("), op("(")};
      value.insert(value.end(), left.begin(), left.end());
      value.insert(value.end(), {op(")"), op("*"), op(up.c_str()), op(","), op("(")});
      value.insert(value.end(), right.begin(), right.end());
      value.insert(value.end(), {op(")"), op(")"), op("*"), op(down.c_str())});
    } else {
      value = left;
      value.push_back(t[i]);
      value.insert(value.end(), right.begin(), right.end());
    }
    const std::vector<host::Token> cast = castTo(value, type);
    replace(a.from, b.to, cast);
    i = a.from + cast.size() - 1;
  }
}

// A CHAR column given to a function of the select list keeps its blanks, as the host's fixed-length
// values do (the server's text of one drops them): its value is the column padded to its length. Not
// where the result is compared, nor inside CASE, where the server's comparison of texts would count the
// blanks; nor in aggregates, which the sort sequences read.
void blankedArguments(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs) {
  std::vector<host::Token>& t = *tokens;
  if (!t[0].kw("SELECT")) return;
  size_t end = 1;
  for (int depth = 0; end + 1 < t.size(); ++end) {
    if (t[end].op("(")) ++depth;
    else if (t[end].op(")")) --depth;
    else if (depth == 0 && t[end].kw("FROM")) break;
  }
  std::vector<bool> inCase(end, false);
  for (size_t i = 1, cases = 0; i < end; ++i) {
    if (t[i].kw("CASE")) ++cases;
    else if (t[i].kw("END") && cases) --cases;
    inCase[i] = cases > 0;
  }
  auto compared = [&](const host::Token& k) {
    return isComparison(k) || k.kw("LIKE") || k.kw("IN") || k.kw("BETWEEN") || k.kw("AND") || k.kw("IS");
  };
  for (size_t i = end; i-- > 1;) {
    if (t[i].kind != host::Tok::Ident || !t[i + 1].op("(") || t[i - 1].kw("AS") || t[i - 1].op(".") || inCase[i] ||
        host::sql::isOneOf(t[i].text, {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDDEV", "STDDEV_POP", "STDDEV_SAMP",
                                       "VARIANCE", "VAR_POP", "VAR_SAMP", "CAST"}))
      continue;
    const size_t close = closing(t, i + 1);
    if (compared(t[i - 1]) || compared(t[close + 1])) continue;
    const auto args = arguments(t, i + 1);
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
      const auto [first, last] = *a;
      if (last != first + 1 && !(last == first + 3 && t[first + 1].op("."))) continue;
      const host::HostType* type = columnType(t, last - 1, refs);
      if (!type || (type->sqlType != kSqlChar && type->sqlType != kSqlGraphic) || type->isBinary()) continue;
      t.insert(t.begin() + static_cast<long>(last), {op(","), number(type->length), op(")")});
      t.insert(t.begin() + static_cast<long>(first), {op("rpad"), op("(")});
    }
  }
}

// The embedded host's text of a hexadecimal literal's bytes: a string literal of them, or the server's
// reading of them where they are no UTF-8 text the server holds.
std::vector<host::Token> hexText(const host::Token& hex) {
  if (isUtf8(hex.text) && hex.text.find('\0') == std::string::npos) {
    host::Token text;
    text.kind = host::Tok::String;
    text.text = hex.text;
    return {text};
  }
  return {word("hcy_catalog.hcy_text"), op("("), hex, op(")")};
}

bool isBinaryType(const host::HostType* type) { return type && type->isBinary(); }

// Bytes where the embedded host reads them as text: hexadecimal literals and binary columns joined with
// || or CONCAT (the function too, which is ||), cast to character data or given to CHAR; hexadecimal literals compared with or given to a
// character column (also in IN lists and BETWEEN), and under UPPER and LOWER (whose result stays binary). HEX of graphic data gives its
// UTF-16 bytes.
void bytesAsText(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs) {
  std::vector<host::Token>& t = *tokens;
  auto replace = [&](size_t from, size_t to, const std::vector<host::Token>& with) {
    t.erase(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(to));
    t.insert(t.begin() + static_cast<long>(from), with.begin(), with.end());
  };
  // Operand [from, to) as text: a hexadecimal literal, or a (qualified) binary column. False for any other.
  auto asText = [&](size_t from, size_t to) {
    if (to == from + 1 && t[from].kind == host::Tok::Hex) {
      replace(from, to, hexText(t[from]));
      return true;
    }
    const bool column = (to == from + 1 || (to == from + 3 && t[from + 1].op(".") && t[from].name())) && t[to - 1].name();
    if (!column || !isBinaryType(columnType(t, to - 1, refs))) return false;
    std::vector<host::Token> with = {word("hcy_catalog.hcy_text"), op("(")};
    with.insert(with.end(), t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(to));
    with.push_back(op(")"));
    replace(from, to, with);
    return true;
  };
  // CONCAT(a, b) is a || b: null when either is.
  for (size_t i = t.size() - 1; i-- > 0;) {
    if (!t[i].kw("CONCAT") || !t[i + 1].op("(") || (i > 0 && t[i - 1].op("."))) continue;
    const auto args = arguments(t, i + 1);
    if (args.size() != 2) continue;
    auto operand = [&](std::pair<size_t, size_t> a) {
      std::vector<host::Token> o(t.begin() + static_cast<long>(a.first), t.begin() + static_cast<long>(a.second));
      const bool plain = o.size() == 1 || (o.size() == 3 && o[1].op(".") && o[0].name() && o[2].name());
      if (!plain) o.insert(o.begin(), op("(")), o.push_back(op(")"));
      return o;
    };
    std::vector<host::Token> with = {op("(")};
    const auto left = operand(args[0]), right = operand(args[1]);
    with.insert(with.end(), left.begin(), left.end());
    with.push_back(op("||"));
    with.insert(with.end(), right.begin(), right.end());
    with.push_back(op(")"));
    replace(i, closing(t, i + 1) + 1, with);
  }
  auto columnBefore = [&](size_t at) { return at >= 3 && t[at - 2].op(".") && t[at - 3].name() ? at - 3 : at - 1; };
  auto columnAfter = [&](size_t at) { return at + 3 < t.size() && t[at + 2].op(".") && t[at + 3].name() ? at + 4 : at + 2; };
  auto textColumnAt = [&](size_t c) {
    const host::HostType* type = columnType(t, c, refs);
    return type && type->isText() && !type->isBinary();
  };
  for (size_t i = t.size() - 1; i-- > 1;) {
    if (t[i].op("||")) {
      asText(i + 1, columnAfter(i));
      asText(columnBefore(i), i);
    } else if (isComparison(t[i])) {
      if (t[i + 1].kind == host::Tok::Hex && textColumnAt(i - 1)) replace(i + 1, i + 2, hexText(t[i + 1]));
      else if (t[i - 1].kind == host::Tok::Hex && textColumnAt(columnAfter(i) - 1)) replace(i - 1, i, hexText(t[i - 1]));
    } else if ((t[i].kw("IN") || t[i].kw("BETWEEN")) && textColumnAt(t[i - 1].kw("NOT") && i >= 2 ? i - 2 : i - 1)) {
      // col [NOT] IN (X'..', ...), col [NOT] BETWEEN X'..' AND X'..'
      std::vector<size_t> literals;
      if (t[i].kw("BETWEEN")) {
        literals = {i + 1};
        if (i + 3 < t.size() && t[i + 2].kw("AND")) literals.push_back(i + 3);
      } else if (t[i + 1].op("(")) {
        for (const auto& a : arguments(t, i + 1))
          if (a.second == a.first + 1) literals.push_back(a.first);
      }
      for (size_t k = literals.size(); k-- > 0;)
        if (t[literals[k]].kind == host::Tok::Hex) replace(literals[k], literals[k] + 1, hexText(t[literals[k]]));
    } else if (t[i + 1].op("(") && i + 2 < t.size()) {
      const auto args = arguments(t, i + 1);
      if (t[i].kw("CHAR") && !args.empty()) {
        asText(args[0].first, args[0].second);
      } else if (t[i].kw("CAST") && args.size() == 1) {
        size_t as = args[0].first;
        for (int d = 0; as < args[0].second && !(d == 0 && t[as].kw("AS")); ++as) d += t[as].op("(") - t[as].op(")");
        const host::Token& type = t[as + 1];
        if (as < args[0].second && (type.kw("CHAR") || type.kw("CHARACTER") || type.kw("VARCHAR") || type.kw("GRAPHIC") ||
                                    type.kw("VARGRAPHIC") || type.kw("CLOB") || type.kw("DBCLOB")))
          asText(args[0].first, as);
      } else if ((t[i].kw("UPPER") || t[i].kw("UCASE") || t[i].kw("LOWER") || t[i].kw("LCASE")) && args.size() == 1 &&
                 args[0].second == args[0].first + 1 && t[args[0].first].kind == host::Tok::Hex) {
        host::Token utf8;
        utf8.kind = host::Tok::String;
        utf8.text = "UTF8";
        std::vector<host::Token> with = {word("convert_to"), op("("), t[i], op("(")};
        const auto text = hexText(t[args[0].first]);
        with.insert(with.end(), text.begin(), text.end());
        with.insert(with.end(), {op(")"), op(","), utf8, op(")")});
        replace(i, args[0].second + 1, with);
      } else if (t[i].kw("HEX") && args.size() == 1) {
        const size_t last = args[0].second - 1;
        const host::HostType* type = columnType(t, last, refs);
        if (type && type->isGraphic() && (last == args[0].first || (last == args[0].first + 2 && t[last - 1].op("."))))
          t[i] = word("hcy_catalog.hcy_hex_graphic");
      }
    }
  }
}

// Expressions of the select list without a name of their own are named by their place, "0000n", as
// the host names them.
void positionNames(std::vector<host::Token>* tokens) {
  std::vector<host::Token>& t = *tokens;
  if (!t[0].kw("SELECT")) return;
  size_t start = t[1].kw("DISTINCT") || t[1].kw("ALL") ? 2 : 1;
  int depth = 0, position = 0;
  for (size_t i = start; i + 1 < t.size(); ++i) {
    if (t[i].op("(")) ++depth;
    else if (t[i].op(")")) --depth;
    const bool end = depth == 0 && (t[i].op(",") || t[i].kw("FROM"));
    if (!end) continue;
    ++position;
    const size_t n = i - start;
    const host::Token& last = t[i - 1];
    const auto isName = [](const host::Token& k) {
      return k.kind == host::Tok::Delimited || (k.kind == host::Tok::Ident && !keywords().count(k.text));
    };
    const bool column = (n == 1 && isName(last)) || (n == 3 && t[i - 2].op(".") && isName(last)) ||
                        (n == 5 && t[i - 2].op(".") && t[i - 4].op(".") && isName(last));
    const bool all = last.op("*") && (n == 1 || (n == 3 && t[i - 2].op(".")));
    // "expr AS x" or "expr x": a name after anything but an operator.
    const bool named = n > 1 && isName(last) && (t[i - 2].kind != host::Tok::Op || t[i - 2].op(")"));
    if (n > 0 && !column && !all && !named) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%05d", position);
      host::Token alias;
      alias.kind = host::Tok::Delimited;
      alias.text = buf;
      t.insert(t.begin() + static_cast<long>(i), {word("AS"), alias});
      i += 2;
    }
    if (t[i].kw("FROM")) return;
    start = i + 1;
  }
}

bool isRanking(const host::Token& k) {
  return k.kw("ROW_NUMBER") || k.kw("RANK") || k.kw("DENSE_RANK") || k.kw("PERCENT_RANK") || k.kw("CUME_DIST");
}

// The host's functions the server answers otherwise: calls without arguments, ranking functions
// without a window, CONCAT between operands, the declared length of LEFT and RIGHT, CHAR of a date or
// time in the connection's format, the date and time patterns, the precision of a decimal for DIGITS
// and HEX, and RRN, the relative record number, as the row's place in its table.
bool hostFunctions(std::vector<host::Token>* tokens, std::vector<TableRef>& refs, const DcAttributes& a,
                   const ArgumentTypes* argumentTypes, host::SqlError* e) {
  std::vector<host::Token>& t = *tokens;
  // The type of an argument [first, last): a plain column's, else the host's type of the expression.
  auto typeOf = [&](std::pair<size_t, size_t> arg) -> const host::HostType* {
    if (arg.second == arg.first + 1)
      if (const host::HostType* column = columnType(t, arg.first, refs)) return column;
    if (!argumentTypes || t[arg.first].offset == 0) return nullptr;
    const auto it = argumentTypes->find(t[arg.first].offset);
    return it == argumentTypes->end() ? nullptr : &it->second;
  };
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (t[i].kind != host::Tok::Ident || !t[i + 1].op("(") || (i > 0 && (t[i - 1].kw("AS") || tablePosition(t[i - 1].text)))) continue;
    if (t[i + 2].op(")") && !isRanking(t[i]) && !t[i].kw("OVER")) {
      *e = host::hostError(kDcSqlError, "42605", "SQL0170", "Number of arguments for function " + t[i].text + " not valid.");
      return false;
    }
    if (isRanking(t[i]) && t[i + 2].op(")") && !t[i + 3].kw("OVER")) {
      *e = host::hostError(kDcSqlError, "42601", "SQL0104", "Token " + t[i].text + " was not valid: it needs OVER.");
      return false;
    }
  }
  for (size_t i = 1; i + 1 < t.size(); ++i)
    if (t[i].kw("CONCAT") && !t[i + 1].op("(")) t[i] = op("||");
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    if (!t[i + 1].op("(") || (i > 0 && t[i - 1].kw("AS"))) continue;
    const auto args = arguments(t, i + 1);
    const size_t close = closing(t, i + 1);
    if ((t[i].kw("LEFT") || t[i].kw("RIGHT")) && args.size() == 2) {
      const host::HostType* type = typeOf(args[0]);
      if (type && type->isText()) t.insert(t.begin() + static_cast<long>(close), {op(","), number(type->length)});
    } else if (t[i].kw("DIGITS") && args.size() == 1) {
      const host::HostType* type = typeOf(args[0]);
      if (type && type->isDecimal()) t.insert(t.begin() + static_cast<long>(close), {op(","), number(type->precision)});
    } else if ((t[i].kw("CHAR") || t[i].kw("VARCHAR")) && args.size() == 1 && args[0].second == args[0].first + 1 &&
               columnType(t, args[0].first, refs) && columnType(t, args[0].first, refs)->sqlType == kSqlDecfloat) {
      // The host's text of a decimal float: 42 characters at most for DECFLOAT(34), 23 for DECFLOAT(16).
      const bool shorter = columnType(t, args[0].first, refs)->precision == 16;
      const bool fixed = t[i].kw("CHAR");
      t.insert(t.begin() + static_cast<long>(close), {op(","), number(shorter ? 16 : 34), op(")"), word("AS"),
                                                      word(fixed ? "char" : "varchar"), op("("), number(shorter ? 23 : 42), op(")")});
      t[i] = word("CAST");
      t.insert(t.begin() + static_cast<long>(i) + 2, {word("hcy_catalog.hcy_decfloat_char"), op("(")});
    } else if (t[i].kw("CHAR") && args.size() == 1) {
      const host::HostType* type = typeOf(args[0]);
      if (!type || (type->sqlType != kSqlDate && type->sqlType != kSqlTime)) continue;
      const auto pattern = connectionPattern(type->sqlType, a);
      host::Token text;
      text.kind = host::Tok::String;
      text.text = pattern.first;
      t[i] = word("hcy_catalog.hcy_datetext");
      t.insert(t.begin() + static_cast<long>(close), {op(","), text, op(","), number(pattern.second)});
    } else if ((t[i].kw("VARCHAR_FORMAT") || t[i].kw("TIMESTAMP_FORMAT") || t[i].kw("TO_DATE")) && args.size() == 2 &&
               args[1].second == args[1].first + 1 && t[args[1].first].kind == host::Tok::String) {
      std::string pattern;
      if (!serverPattern(t[args[1].first].text, &pattern)) continue;
      t[args[1].first].text = pattern;
      t[i] = word(t[i].kw("VARCHAR_FORMAT") ? "hcy_catalog.hcy_format_ts" : "hcy_catalog.hcy_parse_ts");
    }
  }
  // RRN(X): the table X is read with the place of each row.
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    if (!t[i].kw("RRN") || !t[i + 1].op("(") || !t[i + 2].name() || !t[i + 3].op(")")) continue;
    const std::string target = t[i + 2].text;
    bool found = false;
    for (size_t k = 1; k + 1 < t.size() && !found; ++k) {
      if (!t[k - 1].kw("FROM") && !t[k - 1].kw("JOIN") && !t[k - 1].op(",")) continue;
      size_t end = k;
      std::string library, file;
      if (!tableName(t, &end, &library, &file)) continue;
      size_t aliasAt = end;
      if (t[aliasAt].kw("AS")) ++aliasAt;
      const bool hasAlias = (t[aliasAt].kind == host::Tok::Ident && !keywords().count(t[aliasAt].text) &&
                             !t[aliasAt].kw("ORDER") && !t[aliasAt].kw("GROUP")) || t[aliasAt].kind == host::Tok::Delimited;
      if ((hasAlias ? t[aliasAt].text : file) != target) continue;
      found = true;
      std::vector<host::Token> table(t.begin() + static_cast<long>(k), t.begin() + static_cast<long>(end));
      std::vector<host::Token> derived = {op("("), word("SELECT"), op("hcy_t.*, row_number() OVER (ORDER BY hcy_t.ctid) AS hcy_rrn"), word("FROM")};
      derived.insert(derived.end(), table.begin(), table.end());
      derived.insert(derived.end(), {op("hcy_t"), op(")")});
      if (!hasAlias) {
        host::Token alias;
        alias.kind = host::Tok::Delimited;
        alias.text = file;
        derived.push_back(alias);
      }
      t.erase(t.begin() + static_cast<long>(k), t.begin() + static_cast<long>(end));
      t.insert(t.begin() + static_cast<long>(k), derived.begin(), derived.end());
      if (k < i) i += derived.size() - (end - k);
    }
    if (!found) {
      *e = host::hostError(kDcSqlError, "42703", "SQL0206", "Column or global variable " + target + " not found.");
      return false;
    }
    host::Token qualifier = t[i + 2];
    t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(i) + 4);
    t.insert(t.begin() + static_cast<long>(i), {qualifier, op("."), op("hcy_rrn")});
  }
  return true;
}

// The connection's sort sequence as a key the server orders by: each character becomes the
// character of its weight's rank (ranks from 1, below every character the maps leave alone, which
// keep their own order after them), trailing blanks left out; the unique weight appends the
// hexadecimal key. A key is the server's bytes of that text.
class SortKeys {
 public:
  explicit SortKeys(const host::SortSequence& seq) : seq_(seq) {
    shared_ = maps(seq, &ranks_);
    host::SortSequence hex;
    std::vector<int32_t> hexRanks;
    hex_ = maps(hex, &hexRanks);
  }
  // LIKE in a sequence that shares weights: the value's characters as the characters of their
  // weights, matched against the pattern's, whose '%' and '_' stay wildcards. False with the host's
  // error for a bad escape.
  bool like(const std::vector<host::Token>& value, const std::string& pattern, const std::string* escape,
            std::vector<host::Token>* out, host::SqlError* e) const {
    const std::u32string p = toUtf32(pattern);
    char32_t esc = 0;
    if (escape) {
      const std::u32string x = toUtf32(*escape);
      if (x.size() != 1) {
        *e = host::hostError(kDcValueError, "22019", "SQL0130", "Escape character not valid.");
        return false;
      }
      esc = x[0];
    }
    std::string mapped;
    for (size_t i = 0; i < p.size(); ++i) {
      char32_t c = p[i];
      if (esc && c == esc) {
        if (i + 1 == p.size() || (p[i + 1] != '%' && p[i + 1] != '_' && p[i + 1] != esc)) {
          *e = host::hostError(kDcValueError, "22025", "SQL0130", "Escape character not followed by a pattern character.");
          return false;
        }
        c = p[++i];
      } else if (c == '%' || c == '_') {
        mapped += static_cast<char>(c);
        continue;
      }
      int32_t w[2];
      const int n = c < kDomain ? weightIn(seq_, false, c, w) : 0;
      for (int k = 0; k < (c < kDomain ? n : 1); ++k) {
        const char32_t r = c < kDomain ? rank(w[k]) : c;
        if (r == '%' || r == '_' || r == '\\') mapped += '\\';
        appendUtf8(mapped, r);
      }
    }
    const bool german = seq_.language == host::SortLanguage::German;
    out->push_back(op(german ? "translate(replace((" : "translate(("));
    out->insert(out->end(), value.begin(), value.end());
    out->push_back(op((std::string(german ? ")::text, 'ß', 'SS'), " : ")::text, ") + host::quoteString(shared_.first) + ", " +
                       host::quoteString(shared_.second) + ") LIKE " + host::quoteString(mapped)).c_str()));
    return true;
  }
  // Whether values equal in the sequence may differ as texts: then equality needs the keys too.
  bool sharesWeights() const { return seq_.kind == 1 || seq_.kind == 3; }
  // The server's collation of the shared weights, for set operations; empty for a sort table.
  std::string collation() const {
    if (seq_.kind != 1) return "";
    switch (seq_.language) {
      case host::SortLanguage::Swedish: return "hcy_catalog.hcy_shared_sv";
      case host::SortLanguage::Danish: return "hcy_catalog.hcy_shared_da";
      case host::SortLanguage::German: return "hcy_catalog.hcy_shared_de";
      default: return "hcy_catalog.hcy_shared";
    }
  }
  bool hexadecimal() const { return seq_.kind != 1 && seq_.kind != 2 && seq_.kind != 3; }
  std::vector<host::Token> key(const std::vector<host::Token>& value) const {
    std::vector<host::Token> out;
    const bool german = (seq_.kind == 1 || seq_.kind == 2) && seq_.language == host::SortLanguage::German;
    auto one = [&](const std::pair<std::string, std::string>& m, bool expand) {
      out.push_back(op(expand ? "convert_to(translate(replace(rtrim((" : "convert_to(translate(rtrim(("));
      out.insert(out.end(), value.begin(), value.end());
      out.push_back(op(expand ? ")::text), 'ß', 'SS'), " : ")::text), "));
      out.push_back(op((host::quoteString(m.first) + ", " + host::quoteString(m.second) + "), 'UTF8')").c_str()));
    };
    out.push_back(op("("));
    one(shared_, german);
    if (seq_.kind == 2) {
      out.push_back(op("|| '\\x00'::bytea ||"));  // below every rank: the shared weights decide first
      one(hex_, false);
    }
    out.push_back(op(")"));
    return out;
  }

 private:
  char32_t rank(int32_t weight) const {
    return static_cast<char32_t>(1 + (std::lower_bound(ranks_.begin(), ranks_.end(), weight) - ranks_.begin()));
  }
  static std::pair<std::string, std::string> maps(const host::SortSequence& seq, std::vector<int32_t>* ranks) {
    std::vector<std::pair<int32_t, char32_t>> weights;
    for (char32_t c = 1; c < kDomain; ++c) {
      int32_t w[2];
      weightIn(seq, false, c, w);
      weights.emplace_back(w[0], c);
    }
    std::vector<int32_t>& distinct = *ranks;
    for (const auto& w : weights) distinct.push_back(w.first);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // The letters first: the server looks each character up from the start of the map.
    std::stable_sort(weights.begin(), weights.end(), [](const auto& a, const auto& b) { return (a.second < 0x80) > (b.second < 0x80); });
    std::pair<std::string, std::string> m;
    for (const auto& [w, c] : weights) {
      appendUtf8(m.first, c);
      appendUtf8(m.second, static_cast<char32_t>(1 + (std::lower_bound(distinct.begin(), distinct.end(), w) - distinct.begin())));
    }
    return m;
  }
  static constexpr char32_t kDomain = 0x500;
  host::SortSequence seq_;
  std::pair<std::string, std::string> shared_, hex_;
  std::vector<int32_t> ranks_;
};

// The tokens [from, to) of a plain column reference ("W", "X.W") of character data.
bool characterColumn(const std::vector<host::Token>& t, size_t from, size_t to, const std::vector<TableRef>& refs) {
  if (to == from + 3 && !t[from + 1].op(".")) return false;
  if (to != from + 1 && to != from + 3) return false;
  const host::HostType* type = columnType(t, to - 1, refs);
  return type && host::sql::isCharacterData(*type);
}

// Character or graphic data: what LIKE and the set operations compare in the sequence.
bool textColumn(const std::vector<host::Token>& t, size_t from, size_t to, const std::vector<TableRef>& refs) {
  if ((to == from + 3 && !t[from + 1].op(".")) || (to != from + 1 && to != from + 3)) return false;
  const host::HostType* type = columnType(t, to - 1, refs);
  return type && (host::sql::isCharacterData(*type) || (type->isGraphic() && type->sqlType != kSqlDbclob));
}

std::vector<host::Token> slice(const std::vector<host::Token>& t, size_t from, size_t to) {
  return std::vector<host::Token>(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(to));
}

// The LIKE of a column with a literal pattern: its escape checked as the host checks it, and in a
// sequence that shares weights matched by weights. [from, end) is the predicate; false with the error.
bool likeInSequence(std::vector<host::Token>& t, size_t first, size_t column, const SortKeys& keys, size_t* end, host::SqlError* e) {
  const size_t l = t[column + 1].kw("NOT") ? column + 2 : column + 1;
  *end = 0;
  if (!t[l].kw("LIKE") || t[l + 1].kind != host::Tok::String) return true;
  const bool escaped = t[l + 2].kw("ESCAPE") && t[l + 3].kind == host::Tok::String;
  std::vector<host::Token> with;
  if (l == column + 2) with.push_back(op("NOT"));
  if (!keys.like(slice(t, first, column + 1), t[l + 1].text, escaped ? &t[l + 3].text : nullptr, &with, e)) return false;
  if (!keys.sharesWeights()) return true;  // the server's LIKE matches as the hexadecimal order does
  with.insert(with.begin(), op("("));
  with.push_back(op(")"));
  t.erase(t.begin() + static_cast<long>(first), t.begin() + static_cast<long>(escaped ? l + 4 : l + 2));
  t.insert(t.begin() + static_cast<long>(first), with.begin(), with.end());
  *end = first + with.size();
  return true;
}

// An explicit order of nulls, the one token "NULLS FIRST" or "NULLS LAST".
bool isNullOrder(const host::Token& k) { return k.op("NULLS FIRST") || k.op("NULLS LAST"); }

// The embedded host's order of nulls on every ORDER BY term (of queries, subqueries and windows): the
// server puts them last ascending and first descending, the embedded host the other way round. A term
// that names its own order keeps it.
void nullOrders(std::vector<host::Token>* tokens) {
  std::vector<host::Token>& t = *tokens;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i].kw("NULLS") && (t[i + 1].kw("FIRST") || t[i + 1].kw("LAST"))) {
      t[i] = op(t[i + 1].kw("FIRST") ? "NULLS FIRST" : "NULLS LAST");
      t.erase(t.begin() + static_cast<long>(i) + 1);
    }
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (!t[i].kw("ORDER") || !t[i + 1].kw("BY")) continue;
    auto ends = [](const host::Token& k) {
      return k.kind == host::Tok::End || k.op(";") || k.kw("FETCH") || k.kw("FOR") || k.kw("LIMIT") || k.kw("OFFSET") ||
             k.kw("OPTIMIZE") || k.kw("WITH") || k.kw("UNION") || k.kw("EXCEPT") || k.kw("INTERSECT") || k.kw("ROWS") ||
             k.kw("RANGE");
    };
    int depth = 0;
    for (size_t k = i + 2; k < t.size(); ++k) {
      const bool last = depth == 0 && (ends(t[k]) || t[k].op(")"));
      if (depth == 0 && (last || t[k].op(","))) {
        if (k > i + 2 && !isNullOrder(t[k - 1]) && !t[k - 1].op(",")) {
          t.insert(t.begin() + static_cast<long>(k), op(t[k - 1].kw("DESC") ? "NULLS LAST" : "NULLS FIRST"));
          ++k;
        }
        if (last) break;
        continue;
      }
      if (t[k].op("(")) ++depth;
      else if (t[k].op(")")) --depth;
    }
  }
}

bool orderedOverDerived(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs, const SortKeys& keys);

// A query with UNION, EXCEPT or INTERSECT: in a shared-weight sequence the operands' text columns
// compare in the server's collation of equal weights, as does a column IN a subquery; an ORDER BY
// of the whole orders the result in the sequence, through a derived table.
bool setOperations(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs, const SortKeys& keys, host::SqlError* e) {
  std::vector<host::Token>& t = *tokens;
  const std::string collation = keys.collation();
  for (size_t i = t.size() - 1; i-- > 0;) {
    if (!t[i].name() || t[i + 1].op("(") || t[i + 1].op(".")) continue;
    const size_t first = i >= 2 && t[i - 1].op(".") && t[i - 2].name() ? i - 2 : i;
    if (!textColumn(t, first, i + 1, refs)) continue;
    size_t end = 0;
    if (!likeInSequence(t, first, i, keys, &end, e)) return false;
    if (end) {
      i = first;
      continue;
    }
    if (collation.empty()) continue;
    // A select-list item (after SELECT or a comma, before a comma or FROM) or a column IN a subquery.
    const bool item = (t[first - 1].kw("SELECT") || t[first - 1].op(",")) && (t[i + 1].op(",") || t[i + 1].kw("FROM"));
    const bool in = t[i + 1].kw("IN") && t[i + 2].op("(") && t[i + 3].kw("SELECT");
    if (!item && !in) continue;
    const std::string clause = "COLLATE " + collation;
    std::vector<host::Token> with = {op(clause.c_str())};
    if (item) {
      host::Token name;
      name.kind = host::Tok::Delimited;
      name.text = t[i].text;
      with.push_back(word("AS"));
      with.push_back(name);
    }
    t.insert(t.begin() + static_cast<long>(i) + 1, with.begin(), with.end());
    i = first;
  }
  return orderedOverDerived(tokens, refs, keys);
}

// The ORDER BY of a whole query whose ordering keys cannot stand beside its select list (a set
// operation, SELECT DISTINCT): the terms of character columns by their keys, over a derived table.
bool orderedOverDerived(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs, const SortKeys& keys) {
  std::vector<host::Token>& t = *tokens;
  size_t order = t.size();
  int depth = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].op("(")) ++depth;
    else if (t[i].op(")")) --depth;
    else if (depth == 0 && t[i].kw("ORDER") && t[i + 1].kw("BY")) order = i;
  }
  if (order == t.size()) return true;
  // The first operand's select list names the result's columns.
  std::vector<std::pair<std::string, bool>> columns;  // name, character data
  {
    size_t k = 1, from = 1;
    if (t[k].kw("DISTINCT")) from = k = 2;
    for (int d = 0; k + 1 < t.size(); ++k) {
      if (t[k].op("(")) ++d;
      else if (t[k].op(")")) --d;
      else if (d == 0 && (t[k].op(",") || t[k].kw("FROM"))) {
        size_t end = k;
        if (end >= from + 3 && t[end - 2].kw("AS")) end -= 2;
        if (end > from && t[end - 1].kind == host::Tok::Op && t[end - 1].text.rfind("COLLATE ", 0) == 0) --end;
        const bool text = characterColumn(t, from, end, refs);
        columns.emplace_back(t[k - 1].name() ? t[k - 1].text : "", text);  // an expression without a name: none
        from = k + 1;
        if (t[k].kw("FROM")) break;
      }
    }
  }
  if (!t[0].kw("SELECT")) return true;
  std::vector<host::Token> terms;
  bool keyed = false;
  size_t k = order + 2;
  for (; k + 1 < t.size(); ++k) {
    if (t[k].kw("FETCH") || t[k].kw("FOR") || t[k].kw("LIMIT") || t[k].kw("OFFSET")) break;
    uint32_t position = 0;
    const std::pair<std::string, bool>* column = nullptr;
    if (smallNumber(t[k], &position) && position >= 1 && position <= columns.size()) column = &columns[position - 1];
    else if (t[k].name())
      for (const auto& c : columns)
        if (c.first == t[k].text) column = &c;
    if (column && column->first.empty()) column = nullptr;
    if (column && (t[k + 1].op(",") || t[k + 1].kw("ASC") || t[k + 1].kw("DESC") || isNullOrder(t[k + 1]) ||
                   t[k + 1].kind == host::Tok::End)) {
      host::Token name;
      name.kind = host::Tok::Delimited;
      name.text = column->first;
      const std::vector<host::Token> ref = {op("hcy_s."), name};
      if (column->second) {
        const auto key = keys.key(ref);
        terms.insert(terms.end(), key.begin(), key.end());
        keyed = true;
      } else {
        terms.insert(terms.end(), ref.begin(), ref.end());
      }
      continue;
    }
    terms.push_back(t[k]);
  }
  if (!keyed) return true;
  std::vector<host::Token> wrapped = {word("SELECT"), op("*"), word("FROM"), op("(")};
  wrapped.insert(wrapped.end(), t.begin(), t.begin() + static_cast<long>(order));
  wrapped.insert(wrapped.end(), {op(")"), op("hcy_s"), word("ORDER"), word("BY")});
  wrapped.insert(wrapped.end(), terms.begin(), terms.end());
  wrapped.insert(wrapped.end(), t.begin() + static_cast<long>(k), t.end());
  t = std::move(wrapped);
  return true;
}

// Character data in the connection's sort sequence: ORDER BY terms (by name, alias or position),
// comparisons with literals, MIN and MAX, and, where the sequence shares weights, GROUP BY and
// DISTINCT, for plain columns of character data. A query with a set operation keeps the server's order.
bool sortSequences(std::vector<host::Token>* tokens, const std::vector<TableRef>& refs, const SortKeys& keys, host::SqlError* e) {
  std::vector<host::Token>& t = *tokens;
  const bool setOperation = std::any_of(t.begin(), t.end(), [](const host::Token& k) {
    return k.kw("UNION") || k.kw("EXCEPT") || k.kw("INTERSECT");
  });
  auto replaceRange = [&](size_t from, size_t to, const std::vector<host::Token>& with) {
    t.erase(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(to));
    t.insert(t.begin() + static_cast<long>(from), with.begin(), with.end());
    return with.size();
  };
  if (setOperation) return setOperations(tokens, refs, keys, e);
  if (t[0].kw("SELECT") && t[1].kw("DISTINCT")) orderedOverDerived(tokens, refs, keys);
  // From the end, so that earlier positions stay valid.
  for (size_t i = t.size() - 1; i-- > 0;) {
    // MIN(col) and MAX(col): the value first in the sequence.
    if ((t[i].kw("MIN") || t[i].kw("MAX")) && t[i + 1].op("(")) {
      const size_t close = closing(t, i + 1);
      if (!characterColumn(t, i + 2, close, refs)) continue;
      const auto column = slice(t, i + 2, close);
      std::vector<host::Token> with = {op("(array_agg(")};
      with.insert(with.end(), column.begin(), column.end());
      with.push_back(op("ORDER BY"));
      const auto k = keys.key(column);
      with.insert(with.end(), k.begin(), k.end());
      with.push_back(op(t[i].kw("MIN") ? "NULLS LAST))[1]" : "DESC NULLS LAST))[1]"));
      replaceRange(i, close + 1, with);
      continue;
    }
    // ORDER BY and GROUP BY terms.
    if ((t[i].kw("ORDER") || t[i].kw("GROUP")) && t[i + 1].kw("BY")) {
      if (t[i].kw("GROUP") && !keys.sharesWeights()) continue;
      // The select list of this query: the nearest SELECT before at the same depth.
      std::vector<std::pair<size_t, size_t>> items;
      {
        int depth = 0;
        size_t select = t.size();
        for (size_t k = i; k-- > 0;) {
          if (t[k].op(")")) ++depth;
          else if (t[k].op("(") && depth-- == 0) break;
          else if (depth == 0 && t[k].kw("SELECT")) {
            select = k;
            break;
          }
        }
        if (select < t.size()) {
          size_t from = select + 1, k = from;
          if (t[from].kw("DISTINCT")) from = k = select + 2;
          for (int d = 0; k < i; ++k) {
            if (t[k].op("(")) ++d;
            else if (t[k].op(")")) --d;
            else if (d == 0 && (t[k].op(",") || t[k].kw("FROM"))) {
              items.emplace_back(from, k);
              from = k + 1;
              if (t[k].kw("FROM")) break;
            }
          }
        }
      }
      std::vector<std::pair<size_t, size_t>> terms;
      size_t from = i + 2, k = from;
      for (int d = 0; k + 1 < t.size(); ++k) {
        if (t[k].op("(")) ++d;
        else if (t[k].op(")") && d-- == 0) break;
        else if (d == 0 && (t[k].op(",") || t[k].kw("FETCH") || t[k].kw("HAVING") || t[k].kw("ORDER") || t[k].kw("LIMIT") ||
                            t[k].kw("OFFSET") || t[k].kw("FOR"))) {
          if (!t[k].op(",")) break;
          terms.emplace_back(from, k);
          from = k + 1;
        }
      }
      terms.emplace_back(from, k);
      for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
        size_t a = it->first, b = it->second;
        while (b > a && (t[b - 1].kw("ASC") || t[b - 1].kw("DESC") || isNullOrder(t[b - 1]))) --b;
        std::vector<host::Token> column;
        uint32_t position = 0;
        if (characterColumn(t, a, b, refs)) {
          column = slice(t, a, b);
        } else if (b == a + 1 && smallNumber(t[a], &position) && position >= 1 && position <= items.size()) {
          const auto [f, e] = items[position - 1];
          size_t end = e;
          if (end >= f + 2 && t[end - 2].kw("AS")) end -= 2;
          if (characterColumn(t, f, end, refs)) column = slice(t, f, end);
        } else if (b == a + 1 && t[a].name()) {
          for (const auto& [f, e] : items)
            if (e >= f + 3 && t[e - 2].kw("AS") && t[e - 1].text == t[a].text && characterColumn(t, f, e - 2, refs)) column = slice(t, f, e - 2);
        }
        if (!column.empty()) replaceRange(a, b, keys.key(column));
      }
      continue;
    }
    // SELECT DISTINCT col where equal weights make equal values.
    if (t[i].kw("SELECT") && t[i + 1].kw("DISTINCT") && keys.sharesWeights()) {
      size_t k = i + 2;
      while (k < t.size() - 1 && !t[k].kw("FROM") && !t[k].op(",")) ++k;
      if (!t[k].kw("FROM") || !characterColumn(t, i + 2, k, refs)) continue;
      std::vector<host::Token> with = {op("DISTINCT ON (")};
      const auto key = keys.key(slice(t, i + 2, k));
      with.insert(with.end(), key.begin(), key.end());
      with.push_back(op(")"));
      replaceRange(i + 1, i + 2, with);
      continue;
    }
    // col op 'text', 'text' op col, col [NOT] BETWEEN 'a' AND 'b', col [NOT] IN ('a', ...), col [NOT] LIKE 'pattern'.
    if (!t[i].name() || t[i + 1].op("(") || t[i + 1].op(".")) continue;
    const size_t first = i >= 2 && t[i - 1].op(".") && t[i - 2].name() ? i - 2 : i;
    size_t end = 0;
    if (textColumn(t, first, i + 1, refs) && !likeInSequence(t, first, i, keys, &end, e)) return false;
    if (end) {
      i = first;
      continue;
    }
    if (!characterColumn(t, first, i + 1, refs)) continue;
    auto literalAt = [&](size_t k) { return k < t.size() && t[k].kind == host::Tok::String && !continuesOperand(t[k + 1]); };
    auto ordered = [](const host::Token& k) { return k.op("<") || k.op(">") || k.op("<=") || k.op(">="); };
    std::vector<size_t> literals;
    size_t k = i + 1;
    bool keyed = false;
    if (isComparison(t[k]) && literalAt(k + 1)) {
      keyed = ordered(t[k]) || keys.sharesWeights();
      literals.push_back(k + 1);
    } else {
      if (t[k].kw("NOT")) ++k;
      if (t[k].kw("BETWEEN") && literalAt(k + 1) && t[k + 2].kw("AND") && literalAt(k + 3)) {
        keyed = true;
        literals = {k + 1, k + 3};
      } else if (t[k].kw("IN") && t[k + 1].op("(")) {
        for (size_t j = k + 2; j + 1 < t.size(); j += 2) {
          if (!literalAt(j)) {
            literals.clear();
            break;
          }
          literals.push_back(j);
          if (!t[j + 1].op(",")) break;
        }
        keyed = keys.sharesWeights() && !literals.empty();
      }
    }
    if (!keyed && first >= 2 && isComparison(t[first - 1]) && t[first - 2].kind == host::Tok::String &&
        (first < 3 || !continuesOperand(t[first - 3]))) {
      keyed = ordered(t[first - 1]) || keys.sharesWeights();
      literals = {first - 2};
    }
    if (!keyed) continue;
    for (auto it = literals.rbegin(); it != literals.rend(); ++it)
      if (*it > i) replaceRange(*it, *it + 1, keys.key({t[*it]}));
    const auto column = slice(t, first, i + 1);
    replaceRange(first, i + 1, keys.key(column));
    for (size_t literal : literals)
      if (literal < first) replaceRange(literal, literal + 1, keys.key({t[literal]}));
    i = first;
  }
  return true;
}

// CHAR(date or time, ISO | USA | EUR | JIS): the text in the named format, by the server function.
void charFormats(std::vector<host::Token>* tokens) {
  std::vector<host::Token>& t = *tokens;
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (!t[i].kw("CHAR") || !t[i + 1].op("(")) continue;
    const size_t close = closing(t, i + 1);
    if (close < i + 4 || !t[close].op(")") || !t[close - 2].op(",")) continue;
    const host::Token& f = t[close - 1];
    if (!f.kw("ISO") && !f.kw("USA") && !f.kw("EUR") && !f.kw("JIS")) continue;
    t[close - 1].kind = host::Tok::String;  // CHAR itself is the server function's
  }
}

// "TABLE (LIB/FUNCTION(arguments))", a table function of the host, is the server's "LIB.FUNCTION(arguments)".
void tableFunctions(std::vector<host::Token>* tokens) {
  auto& t = *tokens;
  for (size_t i = 0; i + 6 < t.size(); ++i) {
    if (!(t[i].kw("TABLE") && t[i + 1].op("(") && t[i + 2].name() && (t[i + 3].op("/") || t[i + 3].op(".")) &&
          t[i + 4].name() && t[i + 5].op("(")))
      continue;
    const size_t close = closing(t, i + 5);
    if (close + 2 >= t.size() || !t[close + 1].op(")")) continue;
    t[i + 2].kind = t[i + 4].kind = host::Tok::Delimited;
    t[i + 3].text = ".";
    t.erase(t.begin() + static_cast<long>(close) + 1);
    t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(i) + 2);
  }
}

}  // namespace

bool renderSql(std::string_view hostSql, Rendered* out, host::SqlError* error, const ColumnTypes& types,
               const DcAttributes* attributes, const host::SortSequence* sequence, const TableNames& names,
               const ArgumentTypes* arguments) {
  std::vector<host::Token> t;
  if (!host::tokenize(hostSql, &t, error)) return false;
  tableFunctions(&t);
  nullOrders(&t);
  if (t.size() <= 1) {
    *error = host::hostError(kDcSqlError, "42617", "SQL0198", "Statement string is empty.");
    return false;
  }
  *out = Rendered{};
  out->query = t[0].kw("SELECT") || t[0].kw("WITH") || t[0].kw("VALUES") || t[0].op("(");
  if (t[0].kw("CREATE") && t[1].kw("TABLE") && (t[3].kw("LIKE") || t[5].kw("LIKE"))) {
    size_t i = 2;
    TableChange change;
    if (tableName(t, &i, &change.library, &change.file) && t[i].kw("LIKE") &&
        (++i, tableName(t, &i, &change.likeLibrary, &change.likeFile)) && t[i].kind == host::Tok::End &&
        !change.library.empty() && !change.likeLibrary.empty()) {
      out->sql = "CREATE TABLE " + host::quoteIdent(change.library) + "." + host::quoteIdent(change.file) + " (LIKE " +
                 host::quoteIdent(change.likeLibrary) + "." + host::quoteIdent(change.likeFile) + " INCLUDING DEFAULTS)";
      out->table = std::move(change);
      return true;
    }
    *error = host::hostError(kDcSqlError, "42601", "SQL0104", "Statement not valid for the host server.");
    return false;
  }
  if (t[0].kw("CREATE") && t[1].kw("TABLE")) {
    error->code = 0;
    if (createTable(t, 2, out, error)) return true;
    if (error->code != 0) return false;
    *error = host::hostError(kDcSqlError, "42601", "SQL0104", "Statement not valid for the host server.");
    return false;
  }
  if (t[0].kw("INSERT") && t[1].kw("INTO")) {
    size_t i = 2;
    MarkedInsert m;
    if (tableName(t, &i, &m.library, &m.file)) {
      const size_t afterName = i;
      bool ok = true;
      if (t[i].op("(")) {
        for (++i; ok && t[i].name(); ++i) {
          m.columns.push_back(t[i].text);
          if (t[i + 1].op(",")) ++i;
        }
        ok = t[i].op(")");
        ++i;
      }
      if (ok && t[i].kind == host::Tok::Param && t[i + 1].kw("ROWS")) i += 2;  // the block's row count
      if (ok && t[i].kw("VALUES") && t[i + 1].op("(")) {
        for (i += 2; marker(t, &i); ++i) {
          ++m.markers;
          if (!t[i + 1].op(",")) {
            ++i;
            break;
          }
          ++i;
        }
        if (m.markers && (t[i - 1].kind == host::Tok::Param || t[i - 1].op(")")) && t[i].op(")") && (t[i + 1].kind == host::Tok::End || t[i + 1].op(";")))
          out->insert = m;
      }
      // Rows of values: a text that is a whole value of a time or timestamp column is a host time text.
      size_t v = afterName;
      if (t[v].op("("))
        while (v + 1 < t.size() && !t[v].op(")")) ++v;
      if (t[v].op(")")) ++v;
      if (types && t[v].kw("SELECT")) {
        // INSERT ... SELECT: the select list's values in the order of the columns.
        const std::vector<NamedType> columnTypes = types(m.library, m.file, m.columns);
        size_t index = 0;
        int depth = 0;
        const size_t first = t[v + 1].kw("DISTINCT") || t[v + 1].kw("ALL") ? v + 2 : v + 1;
        for (size_t k = first; k + 1 < t.size() && !(depth == 0 && t[k].kw("FROM")); ++k) {
          if (depth == 0 && (t[k - 1].op(",") || k == first) && index < columnTypes.size() && columnTypes[index].type.isBinary())
            binaryValue(t, k);
          if (t[k].op("(")) ++depth;
          else if (t[k].op(")")) --depth;
          else if (depth == 0 && t[k].op(",")) ++index;
        }
      }
      if (!out->insert && types && t[v].kw("VALUES")) {
        const std::vector<NamedType> columnTypes = types(m.library, m.file, m.columns);
        size_t index = 0;
        int depth = 0;
        for (size_t k = v + 1; k + 1 < t.size() && !columnTypes.empty(); ++k) {
          if (depth == 1 && (t[k - 1].op("(") || t[k - 1].op(",")) && index < columnTypes.size() &&
              columnTypes[index].type.sqlType == kSqlDecfloat)
            floatDigits(t, &k);
          if (depth == 1 && (t[k - 1].op("(") || t[k - 1].op(",")) && index < columnTypes.size() && columnTypes[index].type.isBinary())
            binaryValue(t, k);
          if (t[k].op("(")) {
            if (depth++ == 0) index = 0;
          } else if (t[k].op(")")) {
            --depth;
          } else if (t[k].op(",") && depth == 1) {
            ++index;
          } else if (t[k].kind == host::Tok::String && depth == 1 && index < columnTypes.size() &&
                     (t[k - 1].op("(") || t[k - 1].op(",")) && (t[k + 1].op(",") || t[k + 1].op(")"))) {
            t[k].text = dateTimeText(t[k].text, columnTypes[index].type);
          } else if (t[k].kind == host::Tok::Hex && depth == 1 && index < columnTypes.size() && columnTypes[index].type.isText() &&
                     !columnTypes[index].type.isBinary() && (t[k - 1].op("(") || t[k - 1].op(",")) &&
                     (t[k + 1].op(",") || t[k + 1].op(")"))) {
            const std::vector<host::Token> text = hexText(t[k]);  // the embedded host stores the bytes as text
            t.erase(t.begin() + static_cast<long>(k));
            t.insert(t.begin() + static_cast<long>(k), text.begin(), text.end());
            k += text.size() - 1;
          }
        }
      }
    }
  }
  // UPDATE ... SET: a floating-point constant set into a decimal float column keeps its digits; a value
  // joined with || set into a binary column is its bytes.
  if (size_t target = 1; t[0].kw("UPDATE") && types) {
    std::string library, file;
    std::vector<NamedType> columns;  // read at the first value that needs them
    int depth = 0;
    for (size_t k = tableName(t, &target, &library, &file) ? target : t.size(); k + 3 < t.size() && !(depth == 0 && t[k].kw("WHERE")); ++k) {
      if (t[k].op("(")) ++depth;
      else if (t[k].op(")")) --depth;
      if (depth != 0 || !t[k].name() || !t[k + 1].op("=")) continue;
      const bool floating = floatConstant(t[t[k + 2].op("-") ? k + 3 : k + 2]);
      const bool joined = std::any_of(t.begin() + static_cast<long>(k + 2), t.end(), [](const host::Token& x) { return x.op("||") || x.kw("CONCAT"); });
      if (!floating && !joined) continue;
      if (columns.empty()) columns = types(library, file, {});
      for (const auto& c : columns) {
        if (c.name != t[k].text) continue;
        size_t value = k + 2;
        if (floating && c.type.sqlType == kSqlDecfloat) floatDigits(t, &value);
        else if (joined && c.type.isBinary()) binaryValue(t, value);
      }
    }
  }
  if (t[0].kw("DROP") && t[1].kw("TABLE")) {
    size_t i = 2;
    TableChange change;
    change.create = false;
    if (tableName(t, &i, &change.library, &change.file)) out->table = change;
  }
  if (!hostNumbers(&t, error) || !hostDateTimes(&t, types, attributes, error)) return false;
  {
    static const DcAttributes kIso;
    std::vector<TableRef> refs = tablesOf(t);
    const bool named = std::any_of(t.begin(), t.end(), [](const host::Token& k) {
      return k.kw("LEFT") || k.kw("RIGHT") || k.kw("CHAR") || k.kw("VARCHAR") || k.kw("DIGITS");
    });
    // The columns of the statement's tables, read from the catalog once, by the first step that needs them.
    bool loaded = false;
    auto load = [&] {
      if (loaded || !types) return;
      for (auto& r : refs) r.columns = types(r.library, r.file, {});
      loaded = true;
    };
    if (named) load();
    if (!hostFunctions(&t, refs, attributes ? *attributes : kIso, arguments, error)) return false;
    const bool typed = std::any_of(t.begin(), t.end(), [](const host::Token& k) {
      return isArithmetic(k) || k.op("||") || k.kw("COUNT") || k.kw("SUM") || k.kw("SUBSTR") || k.kw("SUBSTRING");
    });
    if (std::any_of(t.begin(), t.end(), [](const host::Token& k) {
          return k.kind == host::Tok::Hex || k.op("||") || k.kw("CAST") || k.kw("HEX") || k.kw("CONCAT") || k.kw("CHAR");
        })) {
      load();
      bytesAsText(&t, refs);
    }
    if (out->query && types && typed) {
      load();
      hostResultTypes(&t, refs);
    }
    if (out->query && sequence && types) {
      load();
      if (!sortSequences(&t, refs, SortKeys(*sequence), error)) return false;
    }
    if (out->query && types) {
      load();
      blankedArguments(&t, refs);
    }
    // The row count of a blocked INSERT that is not all markers: each row of the block runs the statement.
    for (size_t i = 3; !out->insert && t[0].kw("INSERT") && i + 2 < t.size(); ++i)
      if ((t[i].kind == host::Tok::Param || t[i].kind == host::Tok::Number) && t[i + 1].kw("ROWS") && t[i + 2].kw("VALUES") &&
          (t[i - 1].op(")") || t[i - 1].name())) {
        t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(i) + 2);
        break;
      }
    const bool marked = std::any_of(t.begin(), t.end(), [](const host::Token& k) { return k.kind == host::Tok::Param; });
    if (marked && !out->insert) {
      load();
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != host::Tok::Param) continue;
        out->markers.push_back(markerType(t, i, refs));
        t[i].text = "$" + std::to_string(out->markers.size());
      }
    }
  }
  charFormats(&t);
  labelledDurations(&t);
  if (out->query) positionNames(&t);
  if (t[0].kw("VALUES")) valuesRows(&t);
  NameLookup lookup{&names, error};
  out->sql = renderRange(t, 0, t.size(), &lookup);
  return !lookup.failed;
}

}  // namespace hcy::pghost
