#include "services/pghost/pg_sql.hpp"

#include <set>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/store.hpp"

namespace hcy::pghost {

namespace {

// Words the server reads as SQL, never as names.
const std::set<std::string>& keywords() {
  static const std::set<std::string> k = {
      "ALL", "AND", "ANY", "AS", "ASC", "BETWEEN", "BIGINT", "BY", "CASE", "CAST", "CHAR", "CHARACTER", "COALESCE",
      "CREATE", "CROSS", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "DATE", "DECIMAL", "DEFAULT", "DELETE",
      "DESC", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS", "FALSE", "FETCH", "FIRST", "FLOAT",
      "FROM", "FULL", "GROUP", "HAVING", "IN", "INNER", "INSERT", "INT", "INTEGER", "INTERSECT", "INTO", "IS", "JOIN",
      "KEY", "LEFT", "LIKE", "LIMIT", "NEXT", "NOT", "NULL", "NULLIF", "NUMERIC", "OFFSET", "ON", "ONLY", "OR", "ORDER",
      "OUTER", "PRECISION", "PRIMARY", "REAL", "RIGHT", "ROW", "ROWS", "SCHEMA", "SELECT", "SET", "SMALLINT", "TABLE",
      "THEN", "TIME", "TIMESTAMP", "TRUE", "UNION", "UNIQUE", "UPDATE", "VALUES", "VARCHAR", "VARYING", "WHEN", "WHERE",
      "WITH"};
  return k;
}

// Words after which a name is a table reference, where "/" joins library and file.
bool tablePosition(const std::string& w) {
  return w == "FROM" || w == "JOIN" || w == "INTO" || w == "UPDATE" || w == "TABLE" || w == "SCHEMA";
}

// The host's timestamp text "YYYY-MM-DD-HH.MM.SS[.ffffff]" as the server reads it; other text as it is.
std::string literal(const std::string& text) {
  auto digits = [&](size_t from, size_t n) {
    for (size_t k = from; k < from + n; ++k)
      if (k >= text.size() || text[k] < '0' || text[k] > '9') return false;
    return true;
  };
  const bool stamp = (text.size() == 19 || (text.size() > 20 && text.size() <= 26 && text[19] == '.' && digits(20, text.size() - 20))) &&
                     digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2) && text[10] == '-' &&
                     digits(11, 2) && text[13] == '.' && digits(14, 2) && text[16] == '.' && digits(17, 2);
  if (!stamp) return host::quoteString(text);
  std::string s = text;
  s[10] = ' ', s[13] = ':', s[16] = ':';
  return host::quoteString(s);
}

}  // namespace

bool renderSql(std::string_view hostSql, std::string* out, bool* query, host::SqlError* error) {
  std::vector<host::Token> t;
  if (!host::tokenize(hostSql, &t, error)) return false;
  if (t.size() <= 1) {
    *error = host::hostError(kDcSqlError, "42617", "SQL0198", "Statement string is empty.");
    return false;
  }
  *query = t[0].kw("SELECT") || t[0].kw("WITH") || t[0].kw("VALUES") || t[0].op("(");
  std::string sql;
  bool inFrom = false;  // a comma in a FROM list starts another table reference
  int depth = 0;
  auto name = [](const host::Token& k) {
    return k.kind == host::Tok::Ident && !keywords().count(k.text) ? host::quoteIdent(k.text)
           : k.kind == host::Tok::Delimited                          ? host::quoteIdent(k.text)
                                                                     : k.text;
  };
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    const host::Token& k = t[i];
    const host::Token& next = t[i + 1];
    std::string piece;
    if (k.kw("FOR") && ((next.kw("FETCH") || next.kw("READ")) && t[i + 2].kw("ONLY"))) {
      i += 2;  // the host's read-only clause: every cursor here is read-only
      continue;
    }
    if (k.kw("DOUBLE") && !next.kw("PRECISION")) {
      piece = "DOUBLE PRECISION";
    } else if (k.kw("CURRENT") && (next.kw("DATE") || next.kw("TIME") || next.kw("TIMESTAMP"))) {
      piece = "CURRENT_" + next.text;
      ++i;
    } else if (k.kind == host::Tok::Ident && next.op("(") && !keywords().count(k.text)) {
      piece = k.text;  // a function: the server folds its name
    } else if (k.name()) {
      piece = name(k);
      const bool table = i > 0 && (tablePosition(t[i - 1].text) || (inFrom && t[i - 1].op(",") && depth == 0));
      if (table && next.op("/") && t[i + 2].name()) {
        piece += "." + name(t[i + 2]);
        i += 2;
      }
    } else if (k.kind == host::Tok::String) {
      piece = literal(k.text);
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
  *out = sql;
  return true;
}

}  // namespace hcy::pghost
