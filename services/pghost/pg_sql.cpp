#include "services/pghost/pg_sql.hpp"

#include <set>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/sql_parser.hpp"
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
    } else if (k.kind == host::Tok::String) {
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

// "TABLE (LIB/FUNCTION(arguments))", a table function of the host, is the server's "LIB.FUNCTION(arguments)".
void tableFunctions(std::vector<host::Token>* tokens) {
  auto& t = *tokens;
  for (size_t i = 0; i + 6 < t.size(); ++i) {
    if (!(t[i].kw("TABLE") && t[i + 1].op("(") && t[i + 2].name() && (t[i + 3].op("/") || t[i + 3].op(".")) &&
          t[i + 4].name() && t[i + 5].op("(")))
      continue;
    size_t close = i + 6;
    for (int depth = 0; close + 1 < t.size(); ++close) {
      if (t[close].op("(")) ++depth;
      else if (t[close].op(")") && depth-- == 0) break;
    }
    if (close + 2 >= t.size() || !t[close + 1].op(")")) continue;
    t[i + 2].kind = t[i + 4].kind = host::Tok::Delimited;
    t[i + 3].text = ".";
    t.erase(t.begin() + static_cast<long>(close) + 1);
    t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(i) + 2);
  }
}

}  // namespace

bool renderSql(std::string_view hostSql, Rendered* out, host::SqlError* error, const ColumnTypes& types,
               const TableNames& names) {
  std::vector<host::Token> t;
  if (!host::tokenize(hostSql, &t, error)) return false;
  tableFunctions(&t);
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
        for (i += 2; t[i].kind == host::Tok::Param; ++i) {
          ++m.markers;
          if (!t[i + 1].op(",")) {
            ++i;
            break;
          }
          ++i;
        }
        if (m.markers && t[i - 1].kind == host::Tok::Param && t[i].op(")") && (t[i + 1].kind == host::Tok::End || t[i + 1].op(";")))
          out->insert = m;
      }
      // Rows of values: a text that is a whole value of a time or timestamp column is a host time text.
      size_t v = afterName;
      if (t[v].op("("))
        while (v + 1 < t.size() && !t[v].op(")")) ++v;
      if (t[v].op(")")) ++v;
      if (!out->insert && types && t[v].kw("VALUES")) {
        const std::vector<host::HostType> columnTypes = types(m.library, m.file, m.columns);
        size_t index = 0;
        int depth = 0;
        for (size_t k = v + 1; k + 1 < t.size() && !columnTypes.empty(); ++k) {
          if (t[k].op("(")) {
            if (depth++ == 0) index = 0;
          } else if (t[k].op(")")) {
            --depth;
          } else if (t[k].op(",") && depth == 1) {
            ++index;
          } else if (t[k].kind == host::Tok::String && depth == 1 && index < columnTypes.size() &&
                     (t[k - 1].op("(") || t[k - 1].op(",")) && (t[k + 1].op(",") || t[k + 1].op(")"))) {
            t[k].text = dateTimeText(t[k].text, columnTypes[index]);
          }
        }
      }
    }
  }
  if (t[0].kw("DROP") && t[1].kw("TABLE")) {
    size_t i = 2;
    TableChange change;
    change.create = false;
    if (tableName(t, &i, &change.library, &change.file)) out->table = change;
  }
  NameLookup lookup{&names, error};
  out->sql = renderRange(t, 0, t.size(), &lookup);
  return !lookup.failed;
}

}  // namespace hcy::pghost
