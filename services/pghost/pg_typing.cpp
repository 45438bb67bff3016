/*
 * Maps the server's column descriptions to the host's own file and type forms, so that the host's
 * translator can work out result and marker types for a statement. hostFile resolves a table
 * reference, reads its columns with one query and takes the type kept in hcy_catalog.columns, or
 * that of hostTypeOf where none is kept. hostPlan hands a statement and the connection's settings
 * to the translator, which finds tables through the lookup passed in.
 */
#include "services/pghost/pg_typing.hpp"

#include <cstdlib>

#include "services/host/lexer.hpp"
#include "services/host/sql_parser.hpp"
#include "services/pghost/pg_catalog.hpp"

namespace hcy::pghost {

host::HostType hostTypeOf(Oid type, int mod, uint32_t anyLength, uint32_t otherLength) {
  using host::sql::makeType;
  // For the length types the modifier is the length plus 4: 24 gives 20. A modifier of -1 means
  // none was declared and gives 0, which the cases below replace by a default length.
  const uint32_t length = mod >= 4 ? static_cast<uint32_t>(mod - 4) : 0;
  switch (type) {
    case 16: case 21: return makeType(kSqlSmallint);
    case 23: return makeType(kSqlInteger);
    case 20: return makeType(kSqlBigint);
    case 700: return makeType(kSqlFloat, 4);
    case 701: return makeType(kSqlFloat, 8);
    case 1700:
      // Precision sits in the high 16 bits and scale in the low 16, again plus 4: DECIMAL(10,2)
      // arrives as 655366, and 655362 splits into 10 and 2.
      return mod >= 4 ? makeType(kSqlDecimal, 0, static_cast<uint16_t>(((mod - 4) >> 16) & 0xFFFF), static_cast<uint16_t>((mod - 4) & 0xFFFF))
                      : makeType(kSqlDecimal, 0, 31, 0);
    case 1082: return makeType(kSqlDate);
    case 1083: return makeType(kSqlTime);
    case 1114: return makeType(kSqlTimestamp);
    case 17: return makeType(kSqlVarbinary, anyLength, 0, 0, true, kDcCcsidBinary);
    case 1042: return length ? makeType(kSqlChar, length) : makeType(kSqlVarchar, anyLength);
    case 1043: return makeType(kSqlVarchar, length ? length : anyLength);
    case 25: return makeType(kSqlVarchar, anyLength);
    default: return makeType(kSqlVarchar, otherLength);
  }
}

bool hostFile(PgConnState& c, const std::string& library, const std::string& file, host::FileInfo* out, host::SqlError* e) {
  std::string table;
  // A negative answer ends the lookup; zero means no table was mapped, so the name itself is
  // tried. With no library it stays unqualified, and to_regclass follows the search path.
  const int found = tableFor(c, library, file, &table, e);
  if (found < 0) return false;
  if (found == 0) table = (library.empty() ? "" : host::quoteIdent(library) + ".") + host::quoteIdent(file);
  PGresult* r = c.exec(
      // A view's columns may be null as the catalog keeps them, from its query's result.
      "SELECT a.attname, a.atttypid, a.atttypmod, a.attnotnull OR (r.relkind = 'v' AND NOT coalesce(k.nullable, true)), k.sql_type, k.length, k.precision, k.scale, k.ccsid, "
      "coalesce(k.name, a.attname), coalesce(k.text, ''), pg_get_expr(d.adbin, d.adrelid), r.relkind, n.nspname, r.relname "
      "FROM pg_attribute a JOIN pg_class r ON r.oid = a.attrelid JOIN pg_namespace n ON n.oid = r.relnamespace "
      // A member's table has the columns of its file.
      "LEFT JOIN hcy_catalog.members m ON m.storage_schema = n.nspname AND m.storage_table = r.relname "
      "LEFT JOIN hcy_catalog.columns k ON k.lib = coalesce(m.lib, n.nspname) AND k.file = coalesce(m.file, r.relname) "
      "AND k.long_name = a.attname "
      "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = to_regclass(" + host::quoteString(table) + ") AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      e);
  if (!r) return false;
  const int rows = PQntuples(r);
  // to_regclass gives null for an unknown name instead of an error, so a missing table shows up
  // here as no rows.
  if (rows == 0) {
    PQclear(r);
    *e = host::notFound(file, library.empty() ? "*LIBL" : library, "*FILE");
    return false;
  }
  *out = host::FileInfo{};
  out->library = PQgetvalue(r, 0, 13);
  out->name = out->longName = file;
  out->attribute = PQgetvalue(r, 0, 12)[0] == 'v' ? "VW" : "PF";
  out->sqliteName = "T";  // only the embedded host's SQL names it, and that is not used
  for (int i = 0; i < rows; ++i) {
    host::ColumnInfo col;
    auto number = [&](int k) { return std::atoi(PQgetvalue(r, i, k)); };
    col.position = i + 1;
    col.longName = PQgetvalue(r, i, 0);
    col.name = PQgetvalue(r, i, 9);
    col.text = PQgetvalue(r, i, 10);
    // PQgetvalue returns an empty string for null, so only the null test tells a column without a
    // default.
    if (!PQgetisnull(r, i, 11)) col.defaultSql = PQgetvalue(r, i, 11);
    host::HostType& t = col.type;
    // The LEFT JOIN leaves sql_type null for a column the catalog does not hold.
    if (!PQgetisnull(r, i, 4)) {
      t.sqlType = static_cast<int16_t>(number(4));
      t.length = static_cast<uint32_t>(number(5));
      t.precision = static_cast<uint16_t>(number(6)), t.scale = static_cast<uint16_t>(number(7));
      t.ccsid = static_cast<uint32_t>(number(8));
    } else {
      t = hostTypeOf(static_cast<Oid>(number(1)), number(2));
    }
    // Set after both branches, because hostTypeOf replaces the whole type. Field 3 holds "t" for a
    // column that cannot be null.
    t.nullable = PQgetvalue(r, i, 3)[0] != 't';
    out->columns.push_back(std::move(col));
  }
  PQclear(r);
  return true;
}

bool hostPlan(PgConnState& c, std::string_view sql, const FileLookup& files, host::Plan* plan, ArgumentTypes* arguments) {
  std::vector<host::Token> t;
  host::SqlError e;
  // The error stays in this function: a caller learns only that there is no plan.
  if (!host::tokenize(sql, &t, &e) || t.empty()) return false;
  const host::Token& first = t[0];
  if (!(first.kw("SELECT") || first.kw("WITH") || first.kw("VALUES") || first.op("(") || first.kw("INSERT") ||
        first.kw("UPDATE") || first.kw("DELETE")))
    return false;
  host::Context ctx;
  ctx.libraryList = c.libraryList;
  ctx.currentLibrary = c.currentLibrary;
  ctx.naming = c.attributes.naming;
  ctx.attributes = &c.attributes;
  ctx.files = files;
  ctx.argumentTypes = arguments;
  return host::translate(ctx, sql, plan, &e);
}

}  // namespace hcy::pghost
