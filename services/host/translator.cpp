/*
 * Translates one SQL statement of the host's dialect into SQLite SQL, or into a deferred action on
 * the store, and carries out the host commands given to QCMDEXC. translate() tokenizes the text
 * and gives it to a Parser, which descends recursively through the grammar, writing SQLite text as
 * it reads and carrying a host type beside each expression. Table names resolve through overrides
 * and the library list, column names through a chain of scopes. The Plan collects SQL, result
 * columns, and parameters that must stay in the order of their markers; catalog changes become
 * closures that run later against a Context.
 */
#include "services/host/translator.hpp"

#include <algorithm>
#include <memory>

#include "platform/hostdb.hpp"
#include "services/host/forms.hpp"
#include "services/host/password.hpp"

namespace hcy::host {

// The current library goes last and just once: a list of A, B with current library C gives A, B,
// C, while current library A leaves the list as it is. The order matters, since lookups stop at
// the first library that holds the file.
std::vector<std::string> Context::searchList() const {
  std::vector<std::string> list = libraryList;
  if (std::find(list.begin(), list.end(), currentLibrary) == list.end()) list.push_back(currentLibrary);
  return list;
}

namespace {

// The token text is cut to 40 characters so that a long literal cannot fill the message. The
// position is the token's offset as the lexer recorded it.
SqlError syntaxError(const Token& t) {
  std::string what = t.kind == Tok::End ? "end of statement" : "token " + t.text.substr(0, 40);
  return hostError(kDcSqlError, "42601", "SQL0104", "Unexpected " + what + " at position " + std::to_string(t.offset) + ".");
}

// Two arguments can be overruled: graphic types get the graphic CCSID whatever the caller passes,
// and a FLOAT without a length becomes the 8-byte one. Types are nullable unless the caller says
// otherwise.
HostType makeType(int16_t sql, uint32_t length = 0, uint16_t precision = 0, uint16_t scale = 0, bool nullable = true,
                  uint32_t ccsid = kJobCcsid) {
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

// System name and SQL name are the same here, so a lookup by either one matches.
ColumnInfo pseudoColumn(const char* name, HostType t) {
  ColumnInfo c;
  c.name = c.longName = name;
  c.type = t;
  return c;
}

// One table (or derived table) that column names resolve in.
struct ScopeEntry {
  std::string alias;  // as column qualifiers name it
  std::vector<ColumnInfo> columns;
};

// Scopes form a chain from the innermost query outwards. This lets a correlated subquery name the
// columns of the query around it.
struct Scope {
  std::vector<ScopeEntry> entries;
  const Scope* parent = nullptr;
};

// What the parser knows of an expression it has read: the SQLite text to emit and the host type to
// describe it by. The flags tell the caller what it may still adjust, such as the type of a bare
// marker.
struct Expr {
  std::string sql;
  HostType type;
  // Points into the columns of a Scope that the parser owns, so it holds as long as the parser
  // does. Operators reset it, because a set pointer makes the select list take over the column's
  // names and text.
  const ColumnInfo* column = nullptr;  // a plain column reference
  bool literalNull = false;
  // Marks a bare '?', whose parameter entry can still take a type from its surroundings.
  bool param = false;
  std::string unit;  // of a labelled duration ("DAY"), whose sql is the number
};

// The host's names of functions that SQLite lacks or calls otherwise.
const std::map<std::string, std::string>& functionMap() {
  // A function missing from this map keeps its own name. The empty entry of DLVALUE does not reach
  // the SQL, as functionCall returns before it uses the mapped name.
  static const std::map<std::string, std::string> m = {
      {"SUBSTRING", "substr"}, {"UCASE", "upper"}, {"LCASE", "lower"}, {"STRIP", "trim"},
      {"VALUE", "coalesce"}, {"POSSTR", "instr"}, {"SUM", "hcy_sum"}, {"YEAR", "hcy_year"},
      {"MONTH", "hcy_month"}, {"DAY", "hcy_day"}, {"HOUR", "hcy_hour"}, {"MINUTE", "hcy_minute"},
      {"SECOND", "hcy_second"}, {"DAYS", "hcy_days"}, {"DATE", "hcy_date"}, {"TIME", "hcy_time"},
      {"TIMESTAMP", "hcy_timestamp"}, {"DIGITS", "hcy_digits"}, {"CHAR", "hcy_char"}, {"MOD", "hcy_mod"},
      {"DLVALUE", ""}, {"CEILING", "hcy_ceil"}, {"CEIL", "hcy_ceil"}, {"FLOOR", "hcy_floor"}};
  return m;
}

// Tells an alias from the next clause: without it, FROM ITEM WHERE would read WHERE as the alias
// of ITEM. A delimited name is not a keyword, so "ORDER" in quotes can still serve as a name.
// primary() also uses this to refuse such words as column or function names.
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

// Decimal digits a value of the type can need. Types without a fixed count answer 31, the
// precision that decimal results get in numericResult.
int precisionOf(const HostType& t) {
  switch (t.sqlType) {
    case kSqlSmallint: return 5;
    case kSqlInteger: return 10;
    case kSqlBigint: return 19;
    case kSqlDecimal: case kSqlNumeric: return t.precision;
    default: return 31;
  }
}

// Result type of arithmetic on two operands. One FLOAT or DECFLOAT makes the result DOUBLE, two
// integers stay integer (BIGINT if either is), and a mix of integers and decimals gives DECIMAL
// with precision 31.
HostType numericResult(const HostType& a, const HostType& b, char op) {
  if (a.sqlType == kSqlFloat || b.sqlType == kSqlFloat || a.sqlType == kSqlDecfloat || b.sqlType == kSqlDecfloat)
    return makeType(kSqlFloat, 8);
  if (a.isInteger() && b.isInteger()) return makeType(a.sqlType == kSqlBigint || b.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger);
  if ((a.isDecimal() || a.isInteger()) && (b.isDecimal() || b.isInteger())) {
    const int sa = a.isDecimal() ? a.scale : 0, sb = b.isDecimal() ? b.scale : 0;
    int scale = op == '*' ? sa + sb : std::max(sa, sb);
    // A quotient gets the digits that the dividend leaves free. DECIMAL(11,2) / DECIMAL(5,0) gives
    // 31 - 11 + 2 - 0 = 22. DECIMAL(31,0) / DECIMAL(5,2) would give -2, so the larger operand
    // scale, 2, is used instead.
    if (op == '/') scale = std::max(std::min(31 - precisionOf(a) + sa - sb, 31), std::max(sa, sb));
    // At most 30 of the 31 digits may be decimals, which leaves one for the integer part.
    scale = std::min(scale, 30);
    return makeType(kSqlDecimal, 0, 31, static_cast<uint16_t>(std::max(0, scale)));
  }
  // Operands that are neither decimal nor integer, such as text, are calculated as DOUBLE.
  return makeType(kSqlFloat, 8);
}

// Characters a value needs when written as text. Numbers count their sign and decimals also the
// point: SMALLINT needs 6 for -32768, DECIMAL(11,2) needs 11 + 2 = 13. TIMESTAMP has 26 with its
// six fraction digits.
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

// Wraps a value in the SQL function that converts it to the type, passed as five numbers: type,
// length, precision, scale and CCSID. For DECIMAL(11,2) the last four are 0, 11, 2 and 37.
// Nullability is not passed on.
std::string storeCall(const std::string& sql, const HostType& t) {
  return "hcy_store(" + sql + "," + std::to_string(t.sqlType) + "," + std::to_string(t.length) + "," +
         std::to_string(t.precision) + "," + std::to_string(t.scale) + "," + std::to_string(t.ccsid) + ")";
}

// Reads one statement and is then done with. Methods move p_ forward over what they accept and
// return false with *e filled on an error. After a false return p_, scope_ and the plan may be
// half-way through a change, so callers just pass the failure up.
class Parser {
 public:
  Parser(Context& ctx, std::vector<Token> tokens, Plan* plan) : ctx_(ctx), t_(std::move(tokens)), plan_(plan) {}

  bool statement(SqlError* e);

 private:
  // ---- token helpers ----
  const Token& cur() const { return t_[p_]; }
  // Looking ahead is clamped to the last token, the end marker, so at(2) near the end does not run
  // over. cur() has no such bound, so p_ must not be moved beyond the end marker.
  const Token& at(size_t k) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  bool kw(const char* w) const { return cur().kw(w); }
  // Moves on just when the word matches. Optional words can therefore be skipped by calling this
  // and ignoring the result.
  bool acceptKw(const char* w) {
    if (!kw(w)) return false;
    ++p_;
    return true;
  }
  bool acceptOp(const char* o) {
    if (!cur().op(o)) return false;
    ++p_;
    return true;
  }
  // On a mismatch p_ stays where it is, so the message names the token that was found instead.
  bool expectKw(const char* w, SqlError* e) {
    if (acceptKw(w)) return true;
    *e = syntaxError(cur());
    return false;
  }
  bool expectOp(const char* o, SqlError* e) {
    if (acceptOp(o)) return true;
    *e = syntaxError(cur());
    return false;
  }
  bool fail(SqlError* e) {
    *e = syntaxError(cur());
    return false;
  }
  bool atEnd() const { return cur().kind == Tok::End || (cur().op(";") && at(1).kind == Tok::End); }
  // A name part: ordinary (upper-cased) or delimited.
  bool namePart(std::string* out, SqlError* e) {
    if (!cur().name()) return fail(e);
    *out = cur().text;
    ++p_;
    return true;
  }
  // Takes plain digits and no more than 15 of them, so stoll cannot overflow. 1.5 and 1E3 are
  // refused.
  bool number(int64_t* out, SqlError* e) {
    if (cur().kind != Tok::Number || cur().text.find_first_not_of("0123456789") != std::string::npos || cur().text.size() > 15)
      return fail(e);
    *out = std::stoll(cur().text);
    ++p_;
    return true;
  }
  bool stringLit(std::string* out, SqlError* e) {
    if (cur().kind != Tok::String) return fail(e);
    *out = cur().text;
    ++p_;
    return true;
  }

  // ---- names ----
  struct QName {
    std::string library, file;
    size_t offset = 0;
  };
  // Reads FILE, LIB/FILE or LIB.FILE. The library stays empty when none is written, which later
  // means a search through the library list.
  bool qualifiedName(QName* q, SqlError* e) {
    q->offset = cur().offset;
    std::string first;
    if (!namePart(&first, e)) return false;
    // The separator counts only if a name follows it. Otherwise it is left for the caller, who can
    // report it or use it.
    if ((cur().op("/") || cur().op(".")) && at(1).name()) {
      ++p_;
      q->library = first;
      return namePart(&q->file, e);
    }
    q->file = first;
    return true;
  }
  // An empty result can mean that the library is absent or that the lookup itself failed.
  // lookupFailed() is asked first, as it fills *e with the real cause; "not found" is reported
  // just when there is no such failure.
  std::optional<LibraryInfo> findLibrary(const std::string& name, SqlError* e) {
    auto lib = ctx_.store->library(name);
    if (!lib && !ctx_.store->lookupFailed(e)) *e = notFound(name, "QSYS", "*LIB");
    return lib;
  }
  // The file a table position names, through the library list and the member overrides.
  bool resolveTable(const QName& q, FileInfo* out, SqlError* e) {
    // The order decides which file is meant: first the built-in catalog tables, which need a
    // library, then an override, then the named library or the search list.
    if (!q.library.empty()) {
      if (pseudoTable(q.library, q.file, out)) return true;
    }
    // Overrides are keyed by file name alone, so they also apply to a name written with a library.
    // If the overriding file is not found, the ordinary lookup goes on.
    auto ov = ctx_.overrides.find(q.file);
    if (ov != ctx_.overrides.end()) {
      auto f = ctx_.store->fileById(ov->second.fileId);
      if (f) {
        // Redirects the SQL to the table of the overriding member: member id 12 becomes M12. The
        // flag records in the plan that its SQL depends on the overrides in force now.
        f->sqliteName = "M" + std::to_string(ov->second.memberId);
        *out = *f;
        plan_->usesOverrides = true;
        return true;
      }
    }
    if (!q.library.empty()) {
      auto lib = findLibrary(q.library, e);
      if (!lib) return false;
      auto f = ctx_.store->file(lib->id, q.file);
      if (!f) {
        if (!ctx_.store->lookupFailed(e)) *e = notFound(q.file, lib->name, "*FILE");
        return false;
      }
      *out = *f;
    } else {
      // The first library that holds the file wins. Libraries of the list that do not exist are
      // passed over, and a failure met on the way is still picked up by lookupFailed() after the
      // loop.
      bool found = false;
      for (const auto& libName : ctx_.searchList()) {
        auto lib = ctx_.store->library(libName);
        if (!lib) continue;
        if (auto f = ctx_.store->file(lib->id, q.file)) {
          *out = *f;
          found = true;
          break;
        }
      }
      if (!found) {
        if (!ctx_.store->lookupFailed(e)) *e = notFound(q.file, "*LIBL", "*FILE");
        return false;
      }
    }
    // A file without a member has no table to read. Stopping here keeps an empty table name out of
    // the generated SQL.
    if (out->sqliteName.empty()) {
      *e = hostError(kDcMemberNotFound, "42704", "SQL0204", "Member of " + out->library + "/" + out->name + " not found.");
      return false;
    }
    return true;
  }
  // Answers for host catalog tables that are not files of the store, so their columns are spelled
  // out here. The "hcy_" prefix of the SQLite name is also what the write statements test to
  // refuse changes to them. A false result means "not one of these" and leaves *out and the error
  // untouched.
  bool pseudoTable(const std::string& lib, const std::string& file, FileInfo* out) {
    const HostType v128 = makeType(kSqlVarchar, 128, 0, 0, false), c10 = makeType(kSqlChar, 10, 0, 0, false);
    const HostType integer = makeType(kSqlInteger, 0, 0, 0, false);
    FileInfo f;
    f.library = lib;
    f.name = f.longName = file;
    if ((lib == "QSYS2" || lib == "SYSIBM") && file == "SYSCOLUMNS") {
      f.sqliteName = "hcy_syscolumns";
      f.columns = {pseudoColumn("TABLE_SCHEMA", v128), pseudoColumn("TABLE_NAME", v128), pseudoColumn("COLUMN_NAME", v128),
                   pseudoColumn("COLUMN_TEXT", makeType(kSqlVarchar, 50)), pseudoColumn("SYSTEM_COLUMN_NAME", c10),
                   pseudoColumn("SYSTEM_TABLE_SCHEMA", c10), pseudoColumn("SYSTEM_TABLE_NAME", c10),
                   pseudoColumn("ORDINAL_POSITION", integer), pseudoColumn("SQL_TYPE", integer), pseudoColumn("LENGTH", integer),
                   pseudoColumn("NUMERIC_SCALE", integer), pseudoColumn("NUMERIC_PRECISION", integer),
                   pseudoColumn("CCSID", integer), pseudoColumn("IS_NULLABLE", makeType(kSqlChar, 1, 0, 0, false)),
                   pseudoColumn("COLUMN_DEFAULT", makeType(kSqlVarchar, 2000))};
    } else if (lib == "QSYS" && file == "QADBXFIL") {
      f.sqliteName = "hcy_qadbxfil";
      f.columns = {pseudoColumn("DBXLIB", c10), pseudoColumn("DBXFIL", c10), pseudoColumn("DBXLFI", v128),
                   pseudoColumn("DBXATR", makeType(kSqlChar, 2, 0, 0, false)), pseudoColumn("DBXTYP", makeType(kSqlChar, 1, 0, 0, false)),
                   pseudoColumn("DBXTXT", makeType(kSqlChar, 50, 0, 0, false)), pseudoColumn("DBXLLB", v128),
                   pseudoColumn("DBXRDL", integer)};
    } else if ((lib == "QSYS2" || lib == "SYSIBM") && file == "SYSTABLES") {
      f.sqliteName = "hcy_systables";
      f.columns = {pseudoColumn("TABLE_SCHEMA", v128), pseudoColumn("TABLE_NAME", v128), pseudoColumn("SYSTEM_TABLE_SCHEMA", c10),
                   pseudoColumn("SYSTEM_TABLE_NAME", c10), pseudoColumn("TABLE_TYPE", makeType(kSqlChar, 2, 0, 0, false)),
                   pseudoColumn("TABLE_TEXT", makeType(kSqlVarchar, 50, 0, 0, false))};
    } else {
      return false;
    }
    // Positions follow the order of the list above and start at 1.
    for (size_t i = 0; i < f.columns.size(); ++i) f.columns[i].position = static_cast<int>(i + 1);
    *out = f;
    return true;
  }

  // ---- expressions ----
  // Nesting is bounded so that no statement can exhaust the stack.
  bool expr(Expr* out, SqlError* e) {
    // Parentheses, function arguments and CASE parts come back through here, so this counts
    // nesting and not length. query() adds to the same counter. The error path leaves the count
    // raised, which does no harm because the parse ends there.
    if (++depth_ > kMaxDepth) return tooComplex(e);
    const bool ok = orExpr(out, e);
    --depth_;
    return ok;
  }
  bool tooComplex(SqlError* e) {
    *e = hostError(kDcSqlError, "54001", "SQL0101", "SQL statement too long or complex.");
    return false;
  }
  static constexpr int kMaxDepth = 200;
  int depth_ = 0;

  // Lowest level of the precedence ladder: OR, AND, NOT, comparison, concatenation, addition,
  // multiplication, sign, primary. Each step writes its own parentheses, so A OR B OR C becomes
  // ((A OR B) OR C) and the grouping does not depend on SQLite's precedence.
  bool orExpr(Expr* out, SqlError* e) {
    if (!andExpr(out, e)) return false;
    while (acceptKw("OR")) {
      Expr r;
      if (!andExpr(&r, e)) return false;
      out->sql = "(" + out->sql + " OR " + r.sql + ")";
      out->type = makeType(kSqlInteger), out->column = nullptr;
    }
    return true;
  }
  bool andExpr(Expr* out, SqlError* e) {
    if (!notExpr(out, e)) return false;
    while (acceptKw("AND")) {
      Expr r;
      if (!notExpr(&r, e)) return false;
      out->sql = "(" + out->sql + " AND " + r.sql + ")";
      out->type = makeType(kSqlInteger), out->column = nullptr;
    }
    return true;
  }
  // NOT binds tighter than AND but looser than a comparison: NOT A = 1 AND B = 2 becomes ((NOT (A
  // = 1)) AND (B = 2)).
  bool notExpr(Expr* out, SqlError* e) {
    if (acceptKw("NOT")) {
      if (!notExpr(out, e)) return false;
      out->sql = "(NOT " + out->sql + ")";
      out->column = nullptr;
      return true;
    }
    return predicate(out, e);
  }
  // A '?' compared with a column takes the column's type.
  void typeParam(Expr& maybeParam, const Expr& other) {
    // The entry changed is the last one in the plan, so this fits a marker that was the latest one
    // read. The copy is made nullable because a NULL may be bound even when the column itself is
    // NOT NULL.
    if (maybeParam.param && !plan_->params.empty() && other.type.sqlType) {
      plan_->params.back().type = other.type;
      plan_->params.back().type.nullable = true;
    }
  }
  // Reads an operand and then, in a loop, the comparisons that follow it, each wrapping the text
  // so far. It returns at the first token that starts no further comparison. Truth values have
  // type INTEGER, as SQLite has no boolean type.
  bool predicate(Expr* out, SqlError* e) {
    if (acceptKw("EXISTS")) {
      if (!expectOp("(", e)) return false;
      std::string sub;
      std::vector<ResultColumn> cols;
      // The current scope becomes the parent of the subquery, so that its conditions can refer to
      // columns of the outer query.
      if (!query(&sub, &cols, scope_, e) || !expectOp(")", e)) return false;
      out->sql = "EXISTS (" + sub + ")";
      out->type = makeType(kSqlInteger);
      return true;
    }
    if (!concatExpr(out, e)) return false;
    for (;;) {
      static const char* const kCompare[] = {"=", "<>", "<", ">", "<=", ">="};
      bool matched = false;
      for (const char* op : kCompare) {
        if (cur().op(op)) {
          ++p_;
          Expr r;
          // The parenthesis is checked as well, so that ANY, ALL and SOME count as quantifiers
          // only before a subquery.
          if ((kw("ANY") || kw("ALL") || kw("SOME")) && at(1).op("(")) {
            const std::string q = cur().text;
            p_ += 2;
            std::string sub;
            std::vector<ResultColumn> cols;
            if (!query(&sub, &cols, scope_, e) || !expectOp(")", e)) return false;
            // SQLite has no quantified comparison: = ANY is IN; the others through MIN/MAX.
            if (std::string(op) == "=" && q != "ALL") out->sql = "(" + out->sql + " IN (" + sub + "))";
            else if (std::string(op) == "<>" && q == "ALL") out->sql = "(" + out->sql + " NOT IN (" + sub + "))";
            else {
              // X > ALL must exceed the largest value and X > ANY just the smallest; with < it is
              // the other way round. For > ALL both sides of the outer == are true, which picks
              // max; for < ALL they differ, which picks min.
              const bool wantMax = (std::string(op)[0] == '>') == (q == "ALL");
              out->sql = "(" + out->sql + " " + op + " (SELECT " + (wantMax ? "max" : "min") + "(x) FROM (" + sub + ") AS q(x)))";
            }
          } else {
            if (!concatExpr(&r, e)) return false;
            // A marker can stand on either side, so both directions are tried: QTY = ? and ? = QTY
            // both give the parameter the type of QTY.
            typeParam(r, *out);
            typeParam(*out, r);
            out->sql = "(" + out->sql + " " + op + " " + r.sql + ")";
          }
          out->type = makeType(kSqlInteger), out->column = nullptr, out->param = false;
          matched = true;
          break;
        }
      }
      if (matched) continue;
      // NOT is consumed here only as part of NOT BETWEEN, NOT IN or NOT LIKE. A NOT before
      // anything else stays for the caller.
      const bool negate = kw("NOT") && (at(1).kw("BETWEEN") || at(1).kw("IN") || at(1).kw("LIKE"));
      if (negate) ++p_;
      const std::string notText = negate ? " NOT" : "";
      if (acceptKw("BETWEEN")) {
        Expr a, b;
        // The bounds are read below the level of AND. With expr() the first bound would swallow
        // the AND that separates it from the second one.
        if (!concatExpr(&a, e) || !expectKw("AND", e) || !concatExpr(&b, e)) return false;
        typeParam(a, *out), typeParam(b, *out);
        out->sql = "(" + out->sql + notText + " BETWEEN " + a.sql + " AND " + b.sql + ")";
      } else if (acceptKw("IN")) {
        if (!expectOp("(", e)) return false;
        if (kw("SELECT") || kw("WITH")) {
          std::string sub;
          std::vector<ResultColumn> cols;
          if (!query(&sub, &cols, scope_, e)) return false;
          out->sql = "(" + out->sql + notText + " IN (" + sub + "))";
        } else {
          std::string list;
          do {
            Expr a;
            if (!expr(&a, e)) return false;
            // Typed inside the loop, while the marker is still the last parameter. Thus in QTY IN
            // (?, ?) both markers get the type of QTY.
            typeParam(a, *out);
            list += (list.empty() ? "" : ", ") + a.sql;
          } while (acceptOp(","));
          out->sql = "(" + out->sql + notText + " IN (" + list + "))";
        }
        if (!expectOp(")", e)) return false;
      } else if (acceptKw("LIKE")) {
        Expr pat;
        if (!concatExpr(&pat, e)) return false;
        typeParam(pat, *out);
        std::string sql = "(" + out->sql + notText + " LIKE " + pat.sql;
        if (acceptKw("ESCAPE")) {
          Expr esc;
          if (!concatExpr(&esc, e)) return false;
          sql += " ESCAPE " + esc.sql;
        }
        out->sql = sql + ")";
      } else if (acceptKw("IS")) {
        const bool isNot = acceptKw("NOT");
        if (!expectKw("NULL", e)) return false;
        out->sql = "(" + out->sql + (isNot ? " IS NOT NULL)" : " IS NULL)");
      } else {
        if (negate) --p_;
        return true;
      }
      out->type = makeType(kSqlInteger), out->column = nullptr, out->param = false;
    }
  }
  bool concatExpr(Expr* out, SqlError* e) {
    if (!addExpr(out, e)) return false;
    // The word CONCAT between two operands is the same operator as ||. The function form CONCAT(A,
    // B) is handled in functionCall.
    while (cur().op("||") || kw("CONCAT")) {
      ++p_;
      Expr r;
      if (!addExpr(&r, e)) return false;
      out->sql = "(" + out->sql + " || " + r.sql + ")";
      // The result holds both operands as text: CHAR(10) || INTEGER gives VARCHAR(21), 10 plus 11.
      // The sum is capped at 32740. The left operand decides whether the result is graphic.
      out->type = makeType(out->type.isGraphic() ? kSqlVargraphic : kSqlVarchar, std::min(32740u, textLength(out->type) + textLength(r.type)));
      out->column = nullptr;
    }
    return true;
  }
  bool addExpr(Expr* out, SqlError* e) {
    if (!mulExpr(out, e)) return false;
    while (cur().op("+") || cur().op("-")) {
      const char op = cur().text[0];
      ++p_;
      Expr r;
      if (!mulExpr(&r, e)) return false;
      if (r.param) typeParam(r, *out);
      // A right operand with a unit is a duration, so HIRED + 30 DAYS becomes
      // hcy_add('DAY',30,"HIRED"). Subtraction passes the number negated. The type stays that of
      // the left operand.
      if (!r.unit.empty()) {
        // date + 30 DAYS and its kind
        out->sql = "hcy_add('" + r.unit + "'," + (op == '-' ? "-(" + r.sql + ")" : r.sql) + "," + out->sql + ")";
        out->column = nullptr;
        continue;
      }
      // The type is worked out first, since it decides between exact decimal functions and
      // SQLite's own operator.
      const HostType t = numericResult(out->type, r.type, op);
      // Decimals add and subtract exactly, never through floating point.
      if (t.isDecimal()) out->sql = std::string("hcy_decop('") + op + "', " + out->sql + ", " + r.sql + ")";
      else out->sql = "(" + out->sql + " " + op + " " + r.sql + ")";
      out->type = t;
      out->column = nullptr;
    }
    return true;
  }
  bool mulExpr(Expr* out, SqlError* e) {
    if (!unary(out, e)) return false;
    while (cur().op("*") || cur().op("/")) {
      const char op = cur().text[0];
      ++p_;
      Expr r;
      if (!unary(&r, e)) return false;
      // hcy_div needs the result scale as an argument: DECIMAL(11,2) / 3 is computed with 31 - 11
      // + 2 - 0 = 22 decimals. Two integers keep SQLite's operator, which truncates, so 7 / 2
      // gives 3.
      HostType t = numericResult(out->type, r.type, op);
      if (op == '/' && t.isDecimal()) out->sql = "hcy_div(" + out->sql + ", " + r.sql + ", " + std::to_string(t.scale) + ")";
      else if (t.isDecimal()) out->sql = "hcy_decop('*', " + out->sql + ", " + r.sql + ")";
      else out->sql = "(" + out->sql + " " + op + " " + r.sql + ")";
      out->type = t;
      out->column = nullptr;
    }
    return true;
  }
  // Signs may repeat, because the operand of a sign is read by the same method. The type of the
  // operand is kept.
  bool unary(Expr* out, SqlError* e) {
    if (cur().op("-") || cur().op("+")) {
      const std::string op = cur().text;
      ++p_;
      if (!unary(out, e)) return false;
      // The parentheses are needed: - -5 becomes (-(-5)), whereas two signs side by side would
      // start an SQL comment.
      out->sql = "(" + op + out->sql + ")";
      out->column = nullptr;
      return true;
    }
    if (!primary(out, e)) return false;
    // Labelled durations: 30 DAYS, 2 MONTHS ...
    static const char* const kUnits[] = {"YEAR", "YEARS", "MONTH", "MONTHS", "DAY", "DAYS", "HOUR", "HOURS",
                                         "MINUTE", "MINUTES", "SECOND", "SECONDS", "MICROSECOND", "MICROSECONDS"};
    for (const char* u : kUnits) {
      // The check for a parenthesis keeps DAY(X) and the like as function calls. A unit word
      // counts as a duration just when it follows a value, as in 30 DAYS.
      if (kw(u) && !at(1).op("(")) {
        std::string unit = cur().text;
        // Plural and singular mean the same: DAYS becomes DAY. None of the singular units in the
        // list ends in S.
        if (unit.back() == 'S') unit.pop_back();
        ++p_;
        out->unit = unit;
        out->column = nullptr;
        break;
      }
    }
    return true;
  }
  bool castType(HostType* t, SqlError* e);
  bool columnRef(Expr* out, SqlError* e);
  bool functionCall(const std::string& name, Expr* out, SqlError* e);
  bool primary(Expr* out, SqlError* e);

  // ---- queries ----
  bool query(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, SqlError* e,
             bool aliasColumns = false);
  bool queryTerm(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, Scope* own, SqlError* e,
                 bool aliasColumns);
  bool fromClause(Scope* scope, std::string* sql, SqlError* e);
  bool tableRef(Scope* scope, std::string* sql, SqlError* e);
  bool orderBy(std::string* sql, Scope* scope, SqlError* e);
  bool tail(std::string* sql, SqlError* e);

  // ---- statements ----
  bool insertStatement(SqlError* e);
  bool updateStatement(SqlError* e);
  bool deleteStatement(SqlError* e);
  bool writableTarget(const char* next, FileInfo* f, Scope** scope, std::string* alias, SqlError* e);
  bool createStatement(SqlError* e);
  bool dropStatement(SqlError* e);
  bool labelStatement(SqlError* e);
  bool callStatement(SqlError* e);
  bool columnDefinition(ColumnInfo* c, std::vector<std::string>* constraints, SqlError* e);

  // SQLite numbers plain '?' markers by their place in the text, so entries must be added in the
  // order in which the markers will stand there. The name and default stay empty until an INSERT
  // or UPDATE gives them.
  std::string newParam(const HostType& t) {
    plan_->params.push_back({t, "", std::nullopt});
    return "?";
  }

  Context& ctx_;
  // Not changed after construction, so references to a token stay good while p_ moves.
  std::vector<Token> t_;
  Plan* plan_;
  size_t p_ = 0;
  const Scope* scope_ = nullptr;  // the scope column names resolve in
  // Owns the scopes of the statement until the parser goes. They are held by pointer so that
  // growth of this vector does not move a Scope that scope_, a parent link or an Expr refers to.
  std::vector<std::unique_ptr<Scope>> scopes_;
};

// Reads a type name with its length and its CCSID suffixes, for CAST and for column definitions.
// The defaults for a missing length differ by type, and the range is checked at the end, when the
// CCSID is known.
bool Parser::castType(HostType* t, SqlError* e) {
  std::string name;
  if (!namePart(&name, e)) return false;
  // -1 stands for "no length written", which must differ from a written 0: CHAR means CHAR(1), but
  // CHAR(0) is refused below.
  int64_t a = -1, b = 0;
  // Reads the optional parenthesis. With `two` set it also takes a scale, as in DECIMAL(11, 2);
  // without a parenthesis it succeeds and leaves a and b as they are.
  auto args = [&](bool two) {
    if (acceptOp("(")) {
      if (!number(&a, e)) return false;
      if (cur().kind == Tok::Ident && (cur().text == "K" || cur().text == "M" || cur().text == "G")) {
        // Multipliers are powers of 1024, so 2M means 2 * 1048576 = 2097152.
        a *= cur().text == "K" ? 1024 : cur().text == "M" ? 1048576 : 1073741824;
        ++p_;
      }
      if (two && acceptOp(",") && !number(&b, e)) return false;
      return expectOp(")", e);
    }
    return true;
  };
  uint32_t ccsid = kJobCcsid;
  if (name == "CHAR" || name == "CHARACTER") {
    if (!args(false)) return false;
    if (acceptKw("VARYING")) *t = makeType(kSqlVarchar, a < 0 ? 1 : static_cast<uint32_t>(a));
    else *t = makeType(kSqlChar, a < 0 ? 1 : static_cast<uint32_t>(a));
  } else if (name == "VARCHAR") {
    if (!args(false)) return false;
    // VARCHAR has no default length, unlike CHAR, so a missing one is a syntax error.
    if (a < 0) return fail(e);
    *t = makeType(kSqlVarchar, static_cast<uint32_t>(a));
    // ALLOCATE(n) has no counterpart in HostType; it is read so that the statement is accepted,
    // and its number is dropped.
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
    // A bare DECIMAL is DECIMAL(5,0). Precision may run from 1 to 63 and the scale from 0 to the
    // precision, so DECIMAL(5,6) is refused.
    const int64_t p = a < 0 ? 5 : a;
    if (p < 1 || p > 63 || b < 0 || b > p) {
      *e = hostError(kDcSqlError, "42611", "SQL0604", "Length, precision or scale not valid.");
      return false;
    }
    *t = makeType(name == "NUMERIC" || name == "NUM" ? kSqlNumeric : kSqlDecimal, 0, static_cast<uint16_t>(p), static_cast<uint16_t>(b));
  } else if (name == "REAL") {
    *t = makeType(kSqlFloat, 4);
  } else if (name == "FLOAT") {
    // The argument of FLOAT is a number of binary digits: 1 to 24 give the 4-byte type, while
    // FLOAT(53) or a bare FLOAT gives the 8-byte one.
    if (!args(false)) return false;
    *t = makeType(kSqlFloat, a > 0 && a <= 24 ? 4 : 8);
  } else if (name == "DOUBLE") {
    acceptKw("PRECISION");
    *t = makeType(kSqlFloat, 8);
  } else if (name == "DECFLOAT") {
    // 16 gives the short form; a missing or different number gives 34 digits, kept in the
    // precision field.
    if (!args(false)) return false;
    *t = makeType(kSqlDecfloat, 0, a == 16 ? 16 : 34);
  } else if (name == "DATE" || name == "TIME" || name == "TIMESTAMP") {
    *t = makeType(name == "DATE" ? kSqlDate : name == "TIME" ? kSqlTime : kSqlTimestamp);
    // The fraction digits of TIMESTAMP(n) are read and dropped, since the type holds no such
    // number.
    if (name == "TIMESTAMP" && cur().op("(")) {
      if (!args(false)) return false;
    }
  } else if (name == "DATALINK") {
    if (!args(false)) return false;
    *t = makeType(kSqlDatalink, a < 0 ? 200 : static_cast<uint32_t>(a));
  } else if (name == "BLOB" || name == "CLOB" || name == "DBCLOB") {
    // A large object without a length gets 1048576.
    if (!args(false)) return false;
    *t = makeType(name == "BLOB" ? kSqlBlob : name == "CLOB" ? kSqlClob : kSqlDbclob, a < 0 ? 1048576 : static_cast<uint32_t>(a));
    if (name == "BLOB") t->ccsid = kDcCcsidBinary;
  } else if (name == "ROWID") {
    *t = makeType(kSqlRowid, 40, 0, 0, true, kDcCcsidBinary);
  } else {
    *e = hostError(kDcNotFound, "42704", "SQL0204", name + " in *LIBL type *SQLUDT not found.");
    return false;
  }
  // Suffixes may come in either order and the last one wins. They replace the CCSID chosen by the
  // type above.
  for (;;) {
    // Three words are checked before one is consumed. In a column definition FOR may also
    // introduce the system name of the column, and that form must be left for columnDefinition.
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
  // Numbers, dates and times keep the CCSID that makeType gave them.
  if (t->isText() || t->isBinary()) t->ccsid = ccsid;
  // Text and binary lengths must be 1 to 32766. The large object types are exempt from this limit.
  if ((t->isText() || t->isBinary()) && (t->length == 0 || t->length > 32766)) {
    if (!(t->sqlType == kSqlBlob || t->sqlType == kSqlClob || t->sqlType == kSqlDbclob)) {
      *e = hostError(kDcSqlError, "42611", "SQL0604", "Length, precision or scale not valid.");
      return false;
    }
  }
  return true;
}

// Finds a column by its SQL name or its system name and writes the SQL name, so both spellings
// lead to the same SQLite column. It succeeds even when nothing matches; the name is then passed
// on as written.
bool Parser::columnRef(Expr* out, SqlError* e) {
  std::string first = cur().text;
  const bool delimited = cur().kind == Tok::Delimited;
  ++p_;
  std::string qualifier, name = first;
  if (cur().op(".") && (at(1).name() || at(1).op("*"))) {
    // T.* has a meaning only as a select list item, where queryTerm takes it before an expression
    // is read.
    if (at(1).op("*")) return fail(e);
    ++p_;
    qualifier = first;
    name = cur().text;
    ++p_;
  }
  // The search runs from the inner query outwards, so a column of the inner tables hides one of
  // the same name outside. Within one scope the tables are tried in FROM order.
  for (const Scope* s = scope_; s; s = s->parent) {
    for (const auto& entry : s->entries) {
      if (!qualifier.empty() && entry.alias != qualifier) continue;
      for (const auto& c : entry.columns) {
        if (c.longName == name || c.name == name) {
          // The qualifier is repeated only if one was written, so an unqualified name stays
          // unqualified in the SQL.
          out->sql = (qualifier.empty() ? "" : quoteIdent(entry.alias) + ".") + quoteIdent(c.longName);
          out->type = c.type;
          out->column = &c;
          return true;
        }
      }
    }
  }
  // Not a column of the tables in scope: an alias of the select list (ORDER BY), or an error SQLite names.
  out->sql = (qualifier.empty() ? "" : quoteIdent(qualifier) + ".") + quoteIdent(name);
  // The real type is not known here, so a wide text type is reported.
  out->type = makeType(kSqlVarchar, 256);
  (void)delimited;
  return true;
}

// Reads the arguments, then picks the SQLite function and the host result type by name. Branches
// whose SQL is not a plain call build it themselves and return early; the others set fn, argSql
// and t for the common ending.
bool Parser::functionCall(const std::string& name, Expr* out, SqlError* e) {
  // cur() is "(".
  ++p_;
  std::vector<Expr> args;
  bool distinct = false, star = false;
  if (name == "COUNT" && acceptOp("*")) {
    star = true;
  } else if (!cur().op(")")) {
    distinct = acceptKw("DISTINCT");
    if (!distinct) acceptKw("ALL");
    do {
      Expr a;
      if (!expr(&a, e)) return false;
      args.push_back(std::move(a));
    } while (acceptOp(","));
  }
  if (!expectOp(")", e)) return false;
  std::string fn = name;
  auto it = functionMap().find(name);
  if (it != functionMap().end()) fn = it->second;
  std::string argSql;
  for (size_t i = 0; i < args.size(); ++i) argSql += (i ? "," : "") + args[i].sql;
  // Gives the type rules below a first argument to look at even when the call has none.
  const HostType a0 = args.empty() ? makeType(kSqlVarchar, 1) : args[0].type;
  HostType t = a0;
  // COUNT gives 0 and not NULL when there are no rows, so its type is not nullable.
  if (name == "COUNT") {
    out->sql = std::string("count(") + (star ? "*" : (distinct ? "DISTINCT " : "") + argSql) + ")";
    out->type = makeType(kSqlInteger, 0, 0, 0, false);
    return true;
  }
  // DLVALUE leaves no trace in the SQL: the argument itself is the value. The DATALINK type put on
  // the expression and its marker is what tells insertStatement later that the function was used.
  if (name == "DLVALUE") {
    if (args.size() != 1) return fail(e);
    *out = args[0];
    out->type.sqlType = kSqlDatalink;
    if (!plan_->params.empty() && args[0].param) plan_->params.back().type.sqlType = kSqlDatalink;
    return true;
  }
  // SUM keeps the scale at precision 31. AVG uses the free digits: DECIMAL(11,2) gives scale
  // max(2, 31 - 11) = 20, and INTEGER gives 31 - 10 = 21. Other operands give DOUBLE.
  if (name == "SUM") t = a0.isDecimal() ? makeType(kSqlDecimal, 0, 31, a0.scale) : a0.isInteger() ? makeType(a0.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger) : makeType(kSqlFloat, 8);
  else if (name == "AVG") t = a0.isDecimal() || a0.isInteger() ? makeType(kSqlDecimal, 0, 31, static_cast<uint16_t>(std::max<int>(a0.isDecimal() ? a0.scale : 0, 31 - precisionOf(a0)))) : makeType(kSqlFloat, 8);
  else if (name == "MIN" || name == "MAX") t = a0, t.nullable = true;
  else if (name == "SUBSTR" || name == "SUBSTRING") {
    if (args.size() < 2) return fail(e);
    // Without a usable third argument the result may be as long as the whole first argument.
    uint32_t len = textLength(a0);
    // Just a plain number can be evaluated here: SUBSTR(NAME, 1, 3) has length 3, while a length
    // that is calculated keeps the full size.
    if (args.size() == 3 && !args[2].sql.empty() && args[2].sql.find_first_not_of("0123456789") == std::string::npos) len = std::stoul(args[2].sql);
    // The result is fixed CHAR only for a CHAR argument with a length argument; otherwise the
    // actual length can vary. At least 1 is described, even for a length of 0.
    t = makeType(a0.isGraphic() ? kSqlVargraphic : (a0.isText() && a0.sqlType == kSqlChar && args.size() == 3) ? kSqlChar : kSqlVarchar, std::max(1u, len));
    // Carrying the CCSID over keeps a substring of binary character data binary.
    if (a0.isText()) t.ccsid = a0.ccsid;
  } else if (name == "LENGTH" || name == "POSSTR" || name == "LOCATE" || name == "YEAR" || name == "MONTH" || name == "DAY" || name == "HOUR" ||
             name == "MINUTE" || name == "SECOND" || name == "DAYS" || name == "MOD" || name == "INSTR") {
    t = makeType(name == "DAYS" ? kSqlInteger : (a0.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger));
    // Holds for a plain column only, whose declared length is known: for a CHAR(10) column the
    // result is 10, however short the stored text. A NULL value still gives NULL.
    if (name == "LENGTH" && a0.sqlType == kSqlChar && args[0].column) {
      // CHAR values are blank-padded on the host: their length is the column's.
      out->sql = "(CASE WHEN " + args[0].sql + " IS NULL THEN NULL ELSE " + std::to_string(a0.length) + " END)";
      out->type = t;
      return true;
    }
    // LOCATE takes the searched text first and instr takes it second, so the arguments are
    // swapped. POSSTR already has the order of instr.
    if (name == "LOCATE" && args.size() >= 2) argSql = args[1].sql + "," + args[0].sql, fn = "instr";
  } else if (name == "UPPER" || name == "UCASE" || name == "LOWER" || name == "LCASE" || name == "TRIM" || name == "STRIP" ||
             name == "LTRIM" || name == "RTRIM" || name == "REPLACE") {
    t = makeType(a0.isGraphic() ? kSqlVargraphic : kSqlVarchar, textLength(a0));
    if (name == "STRIP" && args.size() > 1) argSql = args[0].sql;
  } else if (name == "CONCAT") {
    if (args.size() != 2) return fail(e);
    out->sql = "(" + args[0].sql + " || " + args[1].sql + ")";
    out->type = makeType(kSqlVarchar, textLength(args[0].type) + textLength(args[1].type));
    return true;
  } else if (name == "DATE") t = makeType(kSqlDate);
  else if (name == "TIME") t = makeType(kSqlTime);
  else if (name == "TIMESTAMP") t = makeType(kSqlTimestamp);
  else if (name == "DIGITS") {
    // The width depends on the argument's type, which SQLite does not know at run time, so it is
    // passed along: DIGITS of an INTEGER calls hcy_digits(x,10) and has type CHAR(10).
    t = makeType(kSqlChar, static_cast<uint32_t>(precisionOf(a0)));
    argSql += "," + std::to_string(precisionOf(a0));
  } else if (name == "CHAR" || name == "VARCHAR") {
    // The leading "0" makes stoul yield a number for SQL text that does not begin with digits:
    // "20" reads as 020 and gives 20, "?" gives 0. The next line replaces 0 by the length of the
    // argument as text.
    t = makeType(name == "CHAR" ? kSqlChar : kSqlVarchar, args.size() > 1 && name == "VARCHAR" ? std::stoul("0" + args[1].sql) : textLength(a0));
    if (t.length == 0) t.length = textLength(a0);
    if (name == "VARCHAR") {
      out->sql = "hcy_char(" + args[0].sql + ")";
      out->type = t;
      return true;
    }
    if (args.size() > 1) argSql = args[0].sql;
  } else if (name == "DEC" || name == "DECIMAL" || name == "NUMERIC" || name == "ZONED") {
    // The function form defaults to DECIMAL(15,0), unlike the declared type with its (5,0). atoi
    // gives 0 for a precision that does not start with a number, and the range check then refuses
    // it.
    int p = 15, s = 0;
    if (args.size() > 1) p = std::atoi(args[1].sql.c_str());
    if (args.size() > 2) s = std::atoi(args[2].sql.c_str());
    if (p < 1 || p > 63 || s < 0 || s > p) return fail(e);
    t = makeType(name == "NUMERIC" || name == "ZONED" ? kSqlNumeric : kSqlDecimal, 0, static_cast<uint16_t>(p), static_cast<uint16_t>(s));
    out->sql = storeCall(args[0].sql, t);
    out->type = t;
    return true;
  } else if (name == "INT" || name == "INTEGER" || name == "SMALLINT" || name == "BIGINT") {
    t = makeType(name == "SMALLINT" ? kSqlSmallint : name == "BIGINT" ? kSqlBigint : kSqlInteger);
    // The conversion is the same hcy_store call that writes use, so a cast value and a stored
    // value follow the same rules.
    out->sql = storeCall(args.empty() ? "NULL" : args[0].sql, t);
    out->type = t;
    return true;
  } else if (name == "DOUBLE" || name == "FLOAT" || name == "REAL" || name == "DOUBLE_PRECISION") {
    t = makeType(kSqlFloat, name == "REAL" ? 4 : 8);
    out->sql = "CAST(" + argSql + " AS REAL)";
    out->type = t;
    return true;
  } else if (name == "COALESCE" || name == "VALUE" || name == "IFNULL" || name == "NULLIF") {
    t = a0;
    // The first argument that is not a literal NULL decides: COALESCE(NULL, QTY) has the type of
    // QTY.
    for (const auto& a : args) if (!a.literalNull && a.type.sqlType) { t = a.type; break; }
  } else if (name == "ABS" || name == "ROUND" || name == "CEILING" || name == "CEIL" || name == "FLOOR") {
    t = a0;
  } else if (name == "HEX") {
    // Two hexadecimal digits stand for one byte.
    t = makeType(kSqlVarchar, 2 * textLength(a0));
  } else if (name == "DAYOFWEEK" || name == "DAYOFYEAR" || name == "WEEK" || name == "QUARTER") {
    t = makeType(kSqlInteger);
    fn = "hcy_" + std::string(name == "DAYOFWEEK" ? "dayofweek" : name == "DAYOFYEAR" ? "dayofyear" : name == "WEEK" ? "week" : "quarter");
  } else {
    // An unknown function is passed on under its own name as VARCHAR(256). Whether it exists is
    // for SQLite to say when it prepares the statement.
    t = makeType(kSqlVarchar, 256);
  }
  out->sql = fn + "(" + (distinct ? "DISTINCT " : "") + argSql + ")";
  out->type = t;
  return true;
}

// Reads the smallest unit of an expression: a literal, marker, parenthesis, special register,
// CASE, CAST, function call or column. The flags are reset first because the Expr may carry those
// of an earlier use.
bool Parser::primary(Expr* out, SqlError* e) {
  const Token& tk = cur();
  out->column = nullptr;
  out->param = false;
  out->literalNull = false;
  out->unit.clear();
  switch (tk.kind) {
    case Tok::String:
      out->sql = quoteString(tk.text);
      // The length is counted in bytes of the token and is at least 1, so '' is described as
      // VARCHAR(1).
      out->type = makeType(kSqlVarchar, std::max<uint32_t>(1, static_cast<uint32_t>(tk.text.size())), 0, 0, false);
      ++p_;
      return true;
    case Tok::Hex: {
      std::string hex;
      static const char* const kHex = "0123456789ABCDEF";
      // unsigned char matters here: a byte of 0x80 or more in a signed char would give a negative
      // table index. Byte 0xC1 is written as C1.
      for (unsigned char c : tk.text) hex += kHex[c >> 4], hex += kHex[c & 15];
      out->sql = "X'" + hex + "'";
      out->type = makeType(kSqlVarchar, std::max<uint32_t>(1, static_cast<uint32_t>(tk.text.size())), 0, 0, false, kDcCcsidBinary);
      ++p_;
      return true;
    }
    case Tok::Number: {
      const std::string& n = tk.text;
      out->sql = n;
      // An exponent makes the literal DOUBLE, even when it has a point too.
      if (n.find_first_of("Ee") != std::string::npos) {
        out->type = makeType(kSqlFloat, 8, 0, 0, false);
      } else if (n.find('.') != std::string::npos) {
        const size_t dot = n.find('.');
        // For 12.50 the size is 5 and the point at 2, so the scale is 5 - 2 - 1 = 2 and the
        // precision 5 - 1 = 4.
        const uint16_t scale = static_cast<uint16_t>(n.size() - dot - 1);
        out->type = makeType(kSqlDecimal, 0, static_cast<uint16_t>(std::max<size_t>(1, n.size() - 1)), scale, false);
        out->sql = "'" + n + "'";  // exact: decimal text, compared and summed exactly
        // A literal such as .5 gets its leading zero and becomes '0.5'.
        if (n[0] == '.') out->sql = "'0" + n + "'";
      } else {
        // The type goes by the number of digits: up to 9 fit 32 bits whatever they are. 2147483647
        // has ten and is thus described as BIGINT.
        out->type = makeType(n.size() > 9 ? kSqlBigint : kSqlInteger, 0, 0, 0, false);
        // More than 18 digits may not fit 64 bits. SQLite would turn such a number into floating
        // point, so it is kept as decimal text.
        if (n.size() > 18) {
          out->type = makeType(kSqlDecimal, 0, static_cast<uint16_t>(std::min<size_t>(63, n.size())), 0, false);
          out->sql = "'" + n + "'";
        }
      }
      ++p_;
      return true;
    }
    case Tok::Param:
      ++p_;
      // The widest VARCHAR in use here is a first guess. A comparison, CAST, INSERT or UPDATE
      // around the marker replaces it by the real type.
      out->sql = newParam(makeType(kSqlVarchar, 32740));
      out->type = makeType(kSqlVarchar, 32740);
      out->param = true;
      return true;
    case Tok::Op:
      if (tk.op("(")) {
        ++p_;
        if (kw("SELECT") || kw("WITH")) {
          std::string sub;
          std::vector<ResultColumn> cols;
          if (!query(&sub, &cols, scope_, e) || !expectOp(")", e)) return false;
          out->sql = "(" + sub + ")";
          out->type = cols.empty() ? makeType(kSqlVarchar, 1) : cols[0].type;
          // A subquery that finds no row yields NULL, even when its column is NOT NULL.
          out->type.nullable = true;
          return true;
        }
        if (!expr(out, e)) return false;
        // A list such as (A, B) is refused as a value. In other cases the parentheses keep the
        // column and marker flags, so (?) can still be given a type.
        if (cur().op(",")) return fail(e);
        if (!expectOp(")", e)) return false;
        out->sql = "(" + out->sql + ")";
        return true;
      }
      return fail(e);
    case Tok::Delimited:
      return columnRef(out, e);
    case Tok::Ident:
      break;
    default:
      return fail(e);
  }
  const std::string& w = tk.text;
  if (w == "NULL") {
    ++p_;
    out->sql = "NULL";
    out->type = makeType(kSqlVarchar, 1);
    // Lets CASE, COALESCE and the write statements pass over the made-up type of a bare NULL.
    out->literalNull = true;
    return true;
  }
  if (w == "CURRENT" || w == "CURRENT_DATE" || w == "CURRENT_TIME" || w == "CURRENT_TIMESTAMP" || w == "USER" ||
      w == "SESSION_USER" || w == "SYSTEM_USER" || w == "CURRENT_USER" || w == "CURRENT_SCHEMA" || w == "CURRENT_SERVER") {
    std::string reg = w;
    if (w == "CURRENT") {
      const Token& n = at(1);
      // CURRENT without a word after it is an ordinary column name. With one, CURRENT DATE and
      // CURRENT_DATE lead to the same register.
      if (n.kind != Tok::Ident) return columnRef(out, e);
      reg = "CURRENT_" + n.text;
      ++p_;
    }
    ++p_;
    // The clock registers become function calls that SQLite evaluates when the statement runs.
    // User, schema and server are written into the SQL as literals, so a plan keeps the values
    // from the time of its translation.
    if (reg == "CURRENT_DATE") out->sql = "hcy_now('D')", out->type = makeType(kSqlDate, 0, 0, 0, false);
    else if (reg == "CURRENT_TIME") out->sql = "hcy_now('T')", out->type = makeType(kSqlTime, 0, 0, 0, false);
    else if (reg == "CURRENT_TIMESTAMP") out->sql = "hcy_now('S')", out->type = makeType(kSqlTimestamp, 0, 0, 0, false);
    else if (reg == "USER" || reg == "SESSION_USER" || reg == "SYSTEM_USER" || reg == "CURRENT_USER" || reg == "CURRENT_PATH")
      out->sql = quoteString(ctx_.user), out->type = makeType(kSqlVarchar, 18, 0, 0, false);
    else if (reg == "CURRENT_SCHEMA") out->sql = quoteString(ctx_.currentLibrary), out->type = makeType(kSqlVarchar, 128, 0, 0, false);
    else if (reg == "CURRENT_SERVER") out->sql = quoteString(ctx_.systemName), out->type = makeType(kSqlVarchar, 18, 0, 0, false);
    else return fail(e);
    return true;
  }
  if (w == "CASE") {
    ++p_;
    std::string sql = "(CASE";
    // In the simple form CASE X WHEN 1 a subject comes before the first WHEN; in the searched form
    // the conditions stand alone.
    if (!kw("WHEN")) {
      Expr subject;
      if (!expr(&subject, e)) return false;
      sql += " " + subject.sql;
    }
    bool typed = false;
    while (acceptKw("WHEN")) {
      Expr c, r;
      if (!expr(&c, e) || !expectKw("THEN", e) || !expr(&r, e)) return false;
      sql += " WHEN " + c.sql + " THEN " + r.sql;
      // The first result that is not a literal NULL sets the type of the whole CASE. In CASE WHEN
      // A = 1 THEN NULL ELSE QTY END that is the ELSE branch.
      if (!typed && !r.literalNull) out->type = r.type, typed = true;
    }
    if (acceptKw("ELSE")) {
      Expr r;
      if (!expr(&r, e)) return false;
      sql += " ELSE " + r.sql;
      if (!typed && !r.literalNull) out->type = r.type, typed = true;
    }
    if (!expectKw("END", e)) return false;
    if (!typed) out->type = makeType(kSqlVarchar, 1);
    out->type.nullable = true;
    out->sql = sql + " END)";
    return true;
  }
  if (w == "CAST" && at(1).op("(")) {
    p_ += 2;
    Expr v;
    HostType t;
    if (!expr(&v, e) || !expectKw("AS", e) || !castType(&t, e) || !expectOp(")", e)) return false;
    // A cast marker just passes the target type to its parameter and stays a bare '?'. Other
    // values are converted in the SQL.
    if (v.param && !plan_->params.empty()) plan_->params.back().type = t;
    out->sql = v.param ? v.sql : storeCall(v.sql, t);
    out->type = t;
    out->param = v.param;
    return true;
  }
  // Tested ahead of the keyword check below, which refuses words that cannot begin an expression.
  if (at(1).op("(") && !isClauseKeyword(tk)) {
    ++p_;
    return functionCall(w, out, e);
  }
  if (isClauseKeyword(tk)) return fail(e);
  return columnRef(out, e);
}

// ---- queries ------------------------------------------------------------------------------------

bool Parser::tableRef(Scope* scope, std::string* sql, SqlError* e) {
  // Reads one item of the FROM clause: a derived table, a table function or a named file. In each
  // case the columns go into the scope under the alias, and the same alias is written into the SQL
  // so that qualifiers match.
  ScopeEntry entry;
  if (cur().op("(")) {
    ++p_;
    std::string sub;
    std::vector<ResultColumn> cols;
    // While queryTerm reads a FROM clause, scope_ is the outer query's. A derived table therefore
    // sees that, but not its neighbours in the same FROM.
    if (!query(&sub, &cols, scope_, e) || !expectOp(")", e)) return false;
    acceptKw("AS");
    if (!namePart(&entry.alias, e)) return false;
    // The result columns of the subquery become the columns of the derived table, so outer
    // references get their host types.
    for (size_t i = 0; i < cols.size(); ++i) {
      ColumnInfo c;
      c.position = static_cast<int>(i + 1);
      c.name = cols[i].systemName;
      c.longName = cols[i].name;
      c.type = cols[i].type;
      entry.columns.push_back(c);
    }
    *sql = "(" + sub + ") AS " + quoteIdent(entry.alias);
  } else if (kw("TABLE") && at(1).op("(")) {
    p_ += 2;
    QName fn;
    if (!qualifiedName(&fn, e) || !expectOp("(", e)) return false;
    std::vector<Expr> args;
    const Scope* saved = scope_;
    do {
      Expr a;
      if (!expr(&a, e)) return false;
      args.push_back(a);
    } while (acceptOp(","));
    scope_ = saved;
    if (!expectOp(")", e) || !expectOp(")", e)) return false;
    // OBJECT_STATISTICS is the one table function known. It needs at least a library and an object
    // type.
    if (fn.file != "OBJECT_STATISTICS" || (fn.library != "QSYS2" && !fn.library.empty()) || args.size() < 2) {
      *e = hostError(kDcNotFound, "42704", "SQL0204", fn.file + " in " + (fn.library.empty() ? "*LIBL" : fn.library) + " type *N not found.");
      return false;
    }
    acceptKw("AS");
    if (!namePart(&entry.alias, e)) return false;
    const HostType c10 = makeType(kSqlChar, 10, 0, 0, false);
    entry.columns = {pseudoColumn("OBJNAME", c10), pseudoColumn("OBJLONGNAME", makeType(kSqlVarchar, 128, 0, 0, false)),
                     pseudoColumn("OBJTYPE", makeType(kSqlChar, 8, 0, 0, false)), pseudoColumn("OBJTEXT", makeType(kSqlVarchar, 50, 0, 0, false))};
    // Two halves are joined by UNION ALL, and the type argument opens one of them: LIB or *LIB the
    // libraries, FILE or *FILE the files. Another type gives no rows. The library name QSYS lists
    // all the libraries.
    const std::string a = args[0].sql, type = args[1].sql;
    *sql = "(SELECT name AS OBJNAME, long_name AS OBJLONGNAME, '*LIB' AS OBJTYPE, text AS OBJTEXT FROM hcy_library "
           "WHERE (upper(trim(" + type + ")) IN ('LIB', '*LIB')) AND ((" + a + ") = 'QSYS' OR name = (" + a +
           ") OR long_name = (" + a + ")) UNION ALL SELECT f.name, f.long_name, '*FILE', f.text FROM hcy_file f JOIN hcy_library l "
           "ON l.id = f.library_id WHERE upper(trim(" + type + ")) IN ('FILE', '*FILE') AND (l.name = (" + a + ") OR l.long_name = (" + a +
           "))) AS " + quoteIdent(entry.alias);
  } else {
    QName q;
    if (!qualifiedName(&q, e)) return false;
    FileInfo f;
    if (!resolveTable(q, &f, e)) return false;
    // Without an alias the file name alone is the qualifier, so FROM QGPL/ITEM is still addressed
    // as ITEM.QTY.
    entry.alias = q.file;
    if (acceptKw("AS")) {
      if (!namePart(&entry.alias, e)) return false;
    } else if (cur().name() && !isClauseKeyword(cur())) {
      entry.alias = cur().text;
      ++p_;
    }
    // The table appears under its alias, as in "M12" AS "ITEM", which hides the numbered name from
    // the rest of the statement.
    entry.columns = f.columns;
    *sql = quoteIdent(f.sqliteName) + " AS " + quoteIdent(entry.alias);
  }
  scope->entries.push_back(std::move(entry));
  return true;
}

bool Parser::fromClause(Scope* scope, std::string* sql, SqlError* e) {
  std::string piece;
  if (!tableRef(scope, &piece, e)) return false;
  *sql = piece;
  for (;;) {
    if (acceptOp(",")) {
      if (!tableRef(scope, &piece, e)) return false;
      *sql += ", " + piece;
      continue;
    }
    std::string join;
    // The branches move p_ up to the word JOIN itself, which the shared step after them consumes.
    if (kw("JOIN")) join = "JOIN";
    else if (kw("INNER") && at(1).kw("JOIN")) join = "INNER JOIN", ++p_;
    else if ((kw("LEFT") || kw("RIGHT") || kw("FULL")) && (at(1).kw("JOIN") || (at(1).kw("OUTER") && at(2).kw("JOIN")))) {
      join = cur().text + " JOIN";
      // OUTER adds no meaning and is dropped: LEFT OUTER JOIN is written as LEFT JOIN.
      if (at(1).kw("OUTER")) ++p_;
      ++p_;
    } else if (kw("LEFT") && at(1).kw("EXCEPTION") && at(2).kw("JOIN")) {
      // rows of the left table without a match
      *e = hostError(kDcSqlError, "42601", "SQL0104", "EXCEPTION JOIN is not supported by this host.");
      return false;
    } else if (kw("CROSS") && at(1).kw("JOIN")) join = "CROSS JOIN", ++p_;
    else break;
    ++p_;  // JOIN
    if (!tableRef(scope, &piece, e)) return false;
    *sql += " " + join + " " + piece;
    if (join != "CROSS JOIN") {
      if (!expectKw("ON", e)) return false;
      const Scope* saved = scope_;
      // The condition is read in the scope being built, which at this moment holds the tables up
      // to the one just joined. Later tables of the clause cannot be named in it.
      scope_ = scope;
      Expr cond;
      const bool ok = expr(&cond, e);
      scope_ = saved;
      if (!ok) return false;
      *sql += " ON " + cond.sql;
    }
  }
  return true;
}

// Translates one SELECT without ORDER BY. The FROM clause is read before the select list although
// it stands after it, because types and names of the list depend on the tables. p_ therefore
// jumps: over the list, through FROM, back to the list, then on to WHERE.
bool Parser::queryTerm(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, Scope* own, SqlError* e,
                       bool aliasColumns) {
  // SQLite does not accept a parenthesis around an operand of UNION, so the inner query is wrapped
  // in a SELECT of its own.
  if (acceptOp("(")) {
    if (!query(sql, cols, parent, e, aliasColumns) || !expectOp(")", e)) return false;
    *sql = "SELECT * FROM (" + *sql + ")";
    return true;
  }
  if (!expectKw("SELECT", e)) return false;
  std::string head = "SELECT ";
  if (acceptKw("DISTINCT")) head += "DISTINCT ";
  else acceptKw("ALL");
  // The select list is translated after the FROM clause, whose tables it names.
  const size_t listStart = p_;
  int depth = 0;
  // Finds the FROM of this query by skipping those inside parentheses. In SELECT (SELECT MAX(A)
  // FROM T) FROM U the first FROM is at depth 1. A closing parenthesis at depth 0 ends a subquery
  // that has no FROM.
  while (cur().kind != Tok::End && !(depth == 0 && kw("FROM"))) {
    if (cur().op("(")) ++depth;
    if (cur().op(")")) {
      if (depth == 0) break;
      --depth;
    }
    ++p_;
  }
  const size_t listEnd = p_;
  own->parent = parent;
  std::string from;
  // Parameters added from here on belong to the FROM clause. They are taken out again and put back
  // after those of the select list, since reading order and text order differ.
  const size_t paramMark = plan_->params.size();
  std::vector<ParamInfo> fromParams;
  size_t afterFrom = listEnd;
  if (acceptKw("FROM")) {
    const Scope* saved = scope_;
    // Tables of the FROM clause must not see the half-filled scope of their own query; just the
    // outer one is visible.
    scope_ = parent;
    if (!fromClause(own, &from, e)) return false;
    scope_ = saved;
    // Markers of the FROM clause follow those of the select list in the text.
    fromParams.assign(plan_->params.begin() + static_cast<long>(paramMark), plan_->params.end());
    plan_->params.resize(paramMark);
    afterFrom = p_;
  }
  p_ = listStart;
  const Scope* saved = scope_;
  scope_ = own;
  std::string list;
  int position = 0;
  do {
    ++position;
    std::string item;
    // A star is spelled out column by column, because the result description needs the names and
    // types. Column order follows the tables and their definitions.
    if (cur().op("*")) {
      ++p_;
      for (const auto& entry : own->entries)
        for (const auto& c : entry.columns) {
          item += (item.empty() ? "" : ", ") + quoteIdent(entry.alias) + "." + quoteIdent(c.longName);
          cols->push_back({c.longName, c.name, c.text, c.type});
        }
      // A star without tables has nothing to stand for.
      if (item.empty()) return fail(e);
    } else if (cur().name() && at(1).op(".") && at(2).op("*")) {
      const std::string q = cur().text;
      p_ += 3;
      bool found = false;
      for (const auto& entry : own->entries) {
        if (entry.alias != q) continue;
        found = true;
        for (const auto& c : entry.columns) {
          item += (item.empty() ? "" : ", ") + quoteIdent(entry.alias) + "." + quoteIdent(c.longName);
          cols->push_back({c.longName, c.name, c.text, c.type});
        }
      }
      if (!found) {
        *e = hostError(kDcSqlError, "42703", "SQL5001", "Column qualifier " + q + " undefined.");
        return false;
      }
    } else {
      Expr x;
      if (!expr(&x, e)) return false;
      ResultColumn rc;
      rc.type = x.type;
      if (x.column) rc.name = x.column->longName, rc.systemName = x.column->name, rc.text = x.column->text;
      else {
        char buf[16];
        // An expression without a name is named after its place: the third item is 00003. An alias
        // replaces it below.
        std::snprintf(buf, sizeof buf, "%05d", position);
        rc.name = rc.systemName = buf;
      }
      std::string alias;
      if (acceptKw("AS")) {
        if (!namePart(&alias, e)) return false;
      } else if (cur().name() && !isClauseKeyword(cur())) {
        alias = cur().text;
        ++p_;
      }
      // The system name of an alias is its first ten characters: ORDERQUANTITY gives ORDERQUANT.
      if (!alias.empty()) rc.name = alias, rc.systemName = alias.substr(0, 10);
      // Expression results compare as their host type does (ORDER BY position, UNION).
      std::string itemSql = x.sql;
      // Plain columns are left alone, as their collation comes with the column declaration. A
      // calculated value has none, so decimals held as text would otherwise sort as text, with
      // '10' before '9'.
      if (!x.column) {
        if (rc.type.isDecimal() || rc.type.sqlType == kSqlDecfloat) itemSql = "(" + itemSql + ") COLLATE HCYDEC";
        else if (rc.type.isDateTime()) itemSql = "(" + itemSql + ") COLLATE HCYDT";
        else if (rc.type.isText() && !rc.type.isBinary()) itemSql = "(" + itemSql + ") COLLATE HCYCHAR";
      }
      // With aliasColumns the item is called c1, c2 and so on by position, and a wrapping INSERT
      // can address it without knowing its real name. The size is read before the item is added,
      // hence the + 1.
      item = itemSql + " AS " + quoteIdent(aliasColumns ? "c" + std::to_string(cols->size() + 1) : rc.name);
      if (rc.type.sqlType == 0) rc.type = makeType(kSqlVarchar, 256);
      cols->push_back(rc);
    }
    list += (list.empty() ? "" : ", ") + item;
  } while (acceptOp(","));
  // The list must end exactly where the search for FROM stopped. Anything left between the two is
  // a syntax error.
  if (p_ != listEnd) {
    scope_ = saved;
    return fail(e);
  }
  // For SELECT ?, A FROM (SELECT ... WHERE B = ?) the list's marker is now first and the derived
  // table's second, as in the generated text. Markers of WHERE and later clauses follow by
  // themselves.
  plan_->params.insert(plan_->params.end(), fromParams.begin(), fromParams.end());
  p_ = afterFrom;
  std::string rest;
  if (acceptKw("WHERE")) {
    Expr w;
    if (!expr(&w, e)) return false;
    rest += " WHERE " + w.sql;
  }
  if (kw("GROUP") && at(1).kw("BY")) {
    p_ += 2;
    std::string g;
    do {
      Expr x;
      if (!expr(&x, e)) return false;
      g += (g.empty() ? "" : ", ") + x.sql;
    } while (acceptOp(","));
    rest += " GROUP BY " + g;
  }
  if (acceptKw("HAVING")) {
    Expr h;
    if (!expr(&h, e)) return false;
    rest += " HAVING " + h.sql;
  }
  // Given back for the caller, who may still be inside an expression of the outer query.
  scope_ = saved;
  *sql = head + list + (from.empty() ? "" : " FROM " + from) + rest;
  return true;
}

// Does nothing and succeeds when there is no ORDER BY. A number goes through as it is, so ORDER BY
// 2 keeps its positional meaning in SQLite, and a select list alias passes through columnRef
// unresolved.
bool Parser::orderBy(std::string* sql, Scope* scope, SqlError* e) {
  if (!(kw("ORDER") && at(1).kw("BY"))) return true;
  p_ += 2;
  const Scope* saved = scope_;
  scope_ = scope;
  std::string o;
  do {
    Expr x;
    if (!expr(&x, e)) return false;
    o += (o.empty() ? "" : ", ") + x.sql;
    if (acceptKw("DESC")) o += " DESC";
    else acceptKw("ASC");
  } while (acceptOp(","));
  scope_ = saved;
  *sql += " ORDER BY " + o;
  return true;
}

// FETCH FIRST, OPTIMIZE FOR, FOR FETCH ONLY / READ ONLY / UPDATE, WITH isolation: in any order.
bool Parser::tail(std::string* sql, SqlError* e) {
  for (;;) {
    // The count may be missing: FETCH FIRST ROW ONLY means one row. FETCH FIRST 10 ROWS ONLY
    // becomes LIMIT 10.
    if (kw("FETCH") && (at(1).kw("FIRST") || at(1).kw("NEXT"))) {
      p_ += 2;
      int64_t n = 1;
      if (cur().kind == Tok::Number && !number(&n, e)) return false;
      if (!(acceptKw("ROWS") || acceptKw("ROW")) || !expectKw("ONLY", e)) return fail(e);
      *sql += " LIMIT " + std::to_string(n);
    } else if (kw("LIMIT")) {
      ++p_;
      int64_t n = 0;
      if (!number(&n, e)) return false;
      *sql += " LIMIT " + std::to_string(n);
    } else if (kw("OPTIMIZE") && at(1).kw("FOR")) {
      // Like the read-only, update and isolation clauses below, this has no effect on the SQL; it
      // is read so that the statement is accepted.
      p_ += 2;
      int64_t n = 0;
      if (kw("ALL")) ++p_;
      else if (!number(&n, e)) return false;
      if (!(acceptKw("ROWS") || acceptKw("ROW"))) return fail(e);
    } else if (kw("FOR") && (at(1).kw("FETCH") || at(1).kw("READ")) && at(2).kw("ONLY")) {
      p_ += 3;
    } else if (kw("FOR") && at(1).kw("UPDATE")) {
      p_ += 2;
      if (acceptKw("OF")) {
        std::string n;
        do {
          if (!namePart(&n, e)) return false;
        } while (acceptOp(","));
      }
    } else if (kw("WITH") && (at(1).kw("UR") || at(1).kw("CS") || at(1).kw("RS") || at(1).kw("RR") || at(1).kw("NC") || at(1).kw("CHG") || at(1).kw("ALL"))) {
      p_ += 2;
    } else {
      // An unknown token is not an error here. The caller checks for the closing parenthesis or
      // the end of the statement.
      return true;
    }
  }
}

// Translates a full query: terms joined by set operators, then ORDER BY and the trailing clauses.
// The columns of the first term name the result; later terms can only change the types.
// aliasColumns is handed to the terms.
bool Parser::query(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, SqlError* e, bool aliasColumns) {
  if (++depth_ > kMaxDepth) return --depth_, tooComplex(e);
  // Takes the level back on every way out, including the many early error returns.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  // A term gets a new scope of its own, which lives on after this method because Expr and parent
  // pointers may refer to it.
  scopes_.push_back(std::make_unique<Scope>());
  Scope* own = scopes_.back().get();
  if (!queryTerm(sql, cols, parent, own, e, aliasColumns)) return false;
  for (;;) {
    std::string op;
    if (kw("UNION")) op = at(1).kw("ALL") ? "UNION ALL" : "UNION";
    else if (kw("EXCEPT")) op = "EXCEPT";
    else if (kw("INTERSECT")) op = "INTERSECT";
    else break;
    p_ += op == "UNION ALL" ? 2 : 1;
    if (op != "UNION ALL") acceptKw("DISTINCT");
    std::vector<ResultColumn> more;
    scopes_.push_back(std::make_unique<Scope>());
    Scope* next = scopes_.back().get();
    std::string right;
    if (!queryTerm(&right, &more, parent, next, e, aliasColumns)) return false;
    // The types are merged pairwise below, which needs equal numbers of columns.
    if (more.size() != cols->size()) {
      *e = hostError(kDcSqlError, "42826", "SQL0421", "Operands of " + op + " not compatible.");
      return false;
    }
    // The result type must fit both operands. CHAR(5) with VARCHAR(20) gives VARCHAR(20), and
    // INTEGER with DECIMAL(7,2) gives DECIMAL(31,2). A column is nullable if it is so in either
    // operand.
    for (size_t k = 0; k < cols->size(); ++k) {
      HostType& a = (*cols)[k].type;
      const HostType& b = more[k].type;
      if (a.sqlType != b.sqlType && a.isText() && b.isText()) {
        a.sqlType = a.isGraphic() ? kSqlVargraphic : kSqlVarchar;
        a.length = std::max(a.length, b.length);
      } else if (a.sqlType != b.sqlType && (a.isDecimal() || a.isInteger()) && (b.isDecimal() || b.isInteger())) {
        a = numericResult(a, b, '+');
      }
      a.nullable = a.nullable || b.nullable;
    }
    *sql += " " + op + " " + right;
    // ORDER BY after a set operator is resolved in the scope of the last term.
    own = next;
  }
  // ORDER BY has to come before the LIMIT that tail() may add, as SQLite demands that order.
  if (!orderBy(sql, own, e)) return false;
  return tail(sql, e);
}

// ---- statements ----------------------------------------------------------------------------------

bool Parser::insertStatement(SqlError* e) {
  if (!expectKw("INTO", e)) return false;
  QName q;
  if (!qualifiedName(&q, e)) return false;
  FileInfo f;
  if (!resolveTable(q, &f, e)) return false;
  // Catalog tables are known by the prefix of their SQLite name and views by their attribute. Both
  // are refused before SQL is built.
  if (f.sqliteName.rfind("hcy_", 0) == 0 || f.attribute == "VW") {
    *e = hostError(kDcNotAuthorized, "42807", "SQL0150", q.file + " in " + f.library + " is read-only.");
    return false;
  }
  // These pointers refer to f.columns, so f must stay unchanged while they are in use.
  std::vector<const ColumnInfo*> targets;
  // A parenthesis here can open a column list or a query, and the next word tells them apart.
  if (cur().op("(") && !(at(1).kw("SELECT") || at(1).kw("WITH"))) {
    ++p_;
    do {
      std::string n;
      if (!namePart(&n, e)) return false;
      const ColumnInfo* found = nullptr;
      for (const auto& c : f.columns)
        if (c.longName == n || c.name == n) found = &c;
      if (!found) {
        *e = hostError(kDcSqlError, "42703", "SQL0205", "Column " + n + " not in table " + f.name + " in " + f.library + ".");
        return false;
      }
      targets.push_back(found);
    } while (acceptOp(","));
    if (!expectOp(")", e)) return false;
  } else {
    for (const auto& c : f.columns) targets.push_back(&c);
  }
  std::string colList;
  for (const auto* c : targets) colList += (colList.empty() ? "" : ", ") + quoteIdent(c->longName);
  const std::string head = "INSERT INTO " + quoteIdent(f.sqliteName) + " (" + colList + ") ";
  // The blocked form: "? ROWS VALUES (?, ...)"; the first marker is the row count.
  bool blocked = false;
  if (cur().kind == Tok::Param && at(1).kw("ROWS")) {
    // The marker of the count is skipped without newParam, so plan_->params describes the values
    // of one row and nothing else.
    p_ += 2;
    blocked = true;
  } else if (cur().kind == Tok::Number && at(1).kw("ROWS")) {
    // A count written as a number is dropped, and the statement goes on as an ordinary INSERT.
    p_ += 2;
  }
  if (acceptKw("VALUES")) {
    std::string rows;
    do {
      if (!expectOp("(", e)) return false;
      std::string row;
      size_t k = 0;
      do {
        if (k >= targets.size()) {
          *e = hostError(kDcSqlError, "42802", "SQL0117", "Statement contains wrong number of values.");
          return false;
        }
        const HostType& t = targets[k]->type;
        if (acceptKw("DEFAULT")) {
          // SQLite has no DEFAULT inside VALUES, so the column's default expression is written in
          // its place, or NULL if there is none.
          row += (row.empty() ? "" : ", ") + (targets[k]->defaultSql ? "(" + *targets[k]->defaultSql + ")" : std::string("NULL"));
          ++k;
          continue;
        }
        Expr x;
        if (!expr(&x, e)) return false;
        if (x.param && !plan_->params.empty()) {
          auto& pi = plan_->params.back();
          // The parameter takes type, name and default from its target column. A DATALINK mark set
          // by DLVALUE is remembered first and put back, or the column's type would erase it.
          const bool datalink = pi.type.sqlType == kSqlDatalink;
          pi.type = t;
          if (datalink && t.sqlType != kSqlDatalink) pi.type.sqlType = kSqlDatalink;
          pi.name = targets[k]->longName;
          pi.defaultSql = targets[k]->defaultSql;
          // An ordinary INSERT converts the bound value in SQL. The blocked form leaves the marker
          // bare.
          row += (row.empty() ? "" : ", ") + (blocked ? x.sql : storeCall(x.sql, t));
        } else {
          row += (row.empty() ? "" : ", ") + (x.literalNull ? std::string("NULL") : storeCall(x.sql, t));
        }
        ++k;
      } while (acceptOp(","));
      // Too many values were refused inside the loop; this catches too few.
      if (k != targets.size()) {
        *e = hostError(kDcSqlError, "42802", "SQL0117", "Statement contains wrong number of values.");
        return false;
      }
      if (!expectOp(")", e)) return false;
      rows += (rows.empty() ? "" : ", ") + ("(" + row + ")");
    } while (!blocked && acceptOp(","));
    plan_->sql = head + "VALUES " + rows;
    plan_->kind = blocked ? PlanKind::BlockedInsert : PlanKind::Dml;
  } else {
    if (blocked) return fail(e);
    // The query may stand in parentheses of its own, which are not carried over to the SQL.
    const bool paren = acceptOp("(");
    std::string sub;
    std::vector<ResultColumn> cols;
    // No parent scope is given, so the query cannot name columns of the target. The last argument
    // asks for the output names c1, c2 and so on.
    if (!query(&sub, &cols, nullptr, e, true)) return false;
    if (paren && !expectOp(")", e)) return false;
    if (cols.size() != targets.size()) {
      *e = hostError(kDcSqlError, "42802", "SQL0117", "Statement contains wrong number of values.");
      return false;
    }
    std::string sel;
    // The query is wrapped so that its values pass through hcy_store with the types of the target
    // columns: the second target reads q."c2". Matching goes by position, not by name.
    for (size_t k = 0; k < targets.size(); ++k)
      sel += (k ? ", " : "") + storeCall("q.\"c" + std::to_string(k + 1) + "\"", targets[k]->type);
    plan_->sql = head + "SELECT " + sel + " FROM (" + sub + ") AS q";
    plan_->kind = PlanKind::Dml;
  }
  return true;
}

// The table of an UPDATE or DELETE with its correlation name, in a scope of its own.
bool Parser::writableTarget(const char* next, FileInfo* f, Scope** scope, std::string* alias, SqlError* e) {
  // `next` is the keyword that may follow the table name; it is passed in so that SET or WHERE is
  // not taken for a correlation name.
  QName q;
  if (!qualifiedName(&q, e)) return false;
  if (!resolveTable(q, f, e)) return false;
  if (f->sqliteName.rfind("hcy_", 0) == 0 || f->attribute == "VW") {
    *e = hostError(kDcNotAuthorized, "42807", "SQL0150", q.file + " in " + f->library + " is read-only.");
    return false;
  }
  scopes_.push_back(std::make_unique<Scope>());
  *scope = scopes_.back().get();
  ScopeEntry entry;
  entry.alias = q.file;
  if (acceptKw("AS")) {
    if (!namePart(&entry.alias, e)) return false;
  } else if (cur().name() && !kw(next)) {
    entry.alias = cur().text;
    ++p_;
  }
  entry.columns = f->columns;
  *alias = entry.alias;
  (*scope)->entries.push_back(std::move(entry));
  // Stays in force for the rest of the statement, so SET and WHERE resolve columns in this table.
  scope_ = *scope;
  return true;
}

bool Parser::updateStatement(SqlError* e) {
  FileInfo f;
  Scope* scope = nullptr;
  std::string alias;
  if (!writableTarget("SET", &f, &scope, &alias, e)) return false;
  if (!expectKw("SET", e)) return false;
  std::string sets;
  do {
    std::string n;
    if (!namePart(&n, e)) return false;
    // SET in SQLite takes bare column names, so a qualifier is read and dropped.
    if (cur().op(".")) {
      ++p_;
      if (!namePart(&n, e)) return false;
    }
    const ColumnInfo* target = nullptr;
    for (const auto& c : scope->entries[0].columns)
      if (c.longName == n || c.name == n) target = &c;
    if (!target) {
      *e = hostError(kDcSqlError, "42703", "SQL0206", "Column " + n + " not in specified tables.");
      return false;
    }
    if (!expectOp("=", e)) return false;
    std::string value;
    if (acceptKw("DEFAULT")) {
      value = target->defaultSql ? "(" + *target->defaultSql + ")" : "NULL";
    } else {
      Expr x;
      if (!expr(&x, e)) return false;
      // A marker alone on the right side takes the type and name of its column, while one inside
      // an expression keeps the type found there.
      if (x.param && !plan_->params.empty()) plan_->params.back().type = target->type, plan_->params.back().name = target->longName;
      value = x.literalNull ? "NULL" : storeCall(x.sql, target->type);
    }
    sets += (sets.empty() ? "" : ", ") + quoteIdent(target->longName) + " = " + value;
  } while (acceptOp(","));
  std::string where;
  if (acceptKw("WHERE")) {
    Expr w;
    if (!expr(&w, e)) return false;
    where = " WHERE " + w.sql;
  }
  // The plan's kind is not set here or in deleteStatement, so both rely on the value that a fresh
  // Plan starts with.
  plan_->sql = "UPDATE " + quoteIdent(f.sqliteName) + " AS " + quoteIdent(alias) + " SET " + sets + where;
  return true;
}

bool Parser::deleteStatement(SqlError* e) {
  if (!expectKw("FROM", e)) return false;
  FileInfo f;
  Scope* scope = nullptr;
  std::string alias;
  if (!writableTarget("WHERE", &f, &scope, &alias, e)) return false;
  std::string where;
  if (acceptKw("WHERE")) {
    Expr w;
    if (!expr(&w, e)) return false;
    where = " WHERE " + w.sql;
  }
  plan_->sql = "DELETE FROM " + quoteIdent(f.sqliteName) + " AS " + quoteIdent(alias) + where;
  return true;
}

std::string defaultLiteral(const Token& t, const HostType& type) {
  (void)type;
  if (t.kind == Tok::String) return quoteString(t.text);
  // A number with a point is kept as text for exact decimals: 0.10 becomes '0.10'. Whole numbers
  // stay as they are.
  if (t.kind == Tok::Number) return t.text.find('.') != std::string::npos ? quoteString(t.text) : t.text;
  return "NULL";
}

// The default that a bare WITH DEFAULT means for the type, as a SQLite expression. For dates and
// times it is a call and not a value, so it gives the moment of its evaluation in local time.
std::string implicitDefault(const HostType& t) {
  if (t.isInteger() || t.sqlType == kSqlFloat) return "0";
  if (t.isDecimal() || t.sqlType == kSqlDecfloat) return "'0'";
  if (t.sqlType == kSqlDate) return "strftime('%Y-%m-%d', 'now', 'localtime')";
  if (t.sqlType == kSqlTime) return "strftime('%H.%M.%S', 'now', 'localtime')";
  // %f gives seconds with three decimals, such as 07.123. The added 000 extends them to the six
  // digits of a host timestamp.
  if (t.sqlType == kSqlTimestamp) return "strftime('%Y-%m-%d-%H.%M.%f000', 'now', 'localtime')";
  if (t.isBinary()) return "X''";
  return "''";
}

// Reads the name, the type and then the attributes in whatever order they come. Key and UNIQUE
// attributes are turned into table constraints, so they end up in the same list as those written
// separately.
bool Parser::columnDefinition(ColumnInfo* c, std::vector<std::string>* constraints, SqlError* e) {
  if (!namePart(&c->longName, e)) return false;
  if (!castType(&c->type, e)) return false;
  c->type.nullable = true;
  for (;;) {
    if (kw("NOT") && at(1).kw("NULL")) {
      p_ += 2;
      c->type.nullable = false;
    } else if (kw("WITH") && at(1).kw("DEFAULT")) {
      p_ += 2;
      if (cur().kind == Tok::String || cur().kind == Tok::Number || cur().op("-")) {
        std::string sign = acceptOp("-") ? "-" : "";
        c->defaultSql = defaultLiteral(cur(), c->type);
        // A negative default with a point must be quoted together with its sign: -1.5 gives
        // '-1.5', while -5 stays a number.
        if (!sign.empty()) c->defaultSql = cur().kind == Tok::Number && cur().text.find('.') != std::string::npos ? quoteString("-" + cur().text) : "-" + cur().text;
        ++p_;
      } else {
        c->defaultSql = implicitDefault(c->type);
      }
    } else if (acceptKw("DEFAULT")) {
      if (acceptKw("NULL")) c->defaultSql = "NULL";
      else if (kw("CURRENT") || kw("CURRENT_DATE") || kw("CURRENT_TIME") || kw("CURRENT_TIMESTAMP")) {
        // Two tokens are consumed for CURRENT DATE and one for CURRENT_DATE. The column's type
        // then decides which current value is meant.
        if (kw("CURRENT")) ++p_;
        ++p_;
        c->defaultSql = implicitDefault(c->type);
      } else if (cur().kind == Tok::String || cur().kind == Tok::Number || cur().op("-")) {
        std::string sign = acceptOp("-") ? "-" : "";
        c->defaultSql = defaultLiteral(cur(), c->type);
        if (!sign.empty()) c->defaultSql = cur().text.find('.') != std::string::npos ? quoteString("-" + cur().text) : "-" + cur().text;
        ++p_;
      } else {
        c->defaultSql = implicitDefault(c->type);
      }
    } else if (kw("PRIMARY") && at(1).kw("KEY")) {
      p_ += 2;
      // A primary key column also becomes NOT NULL in the catalog type, even if that was not
      // written.
      constraints->push_back("PRIMARY KEY (" + quoteIdent(c->longName) + ")");
      c->type.nullable = false;
    } else if (acceptKw("UNIQUE")) {
      constraints->push_back("UNIQUE (" + quoteIdent(c->longName) + ")");
    } else if (kw("FOR") && (at(1).kw("COLUMN") || at(1).name()) && !at(1).kw("BIT")) {
      // FOR COLUMN X and FOR X both give the short system name, limited to 10 characters. FOR BIT
      // DATA belongs to the type and was read by castType.
      ++p_;
      acceptKw("COLUMN");
      if (!namePart(&c->name, e)) return false;
      if (c->name.size() > 10) {
        *e = hostError(kDcSqlError, "42622", "SQL0107", "Name " + c->name + " too long.");
        return false;
      }
    } else {
      break;
    }
  }
  // Decimals are held as text, so a default such as 0 on a DECIMAL(7,2) column becomes '0'. NULL
  // and values already quoted are left alone.
  if (c->defaultSql && *c->defaultSql != "NULL" && c->type.isDecimal() && c->defaultSql->front() != '\'') c->defaultSql = quoteString(*c->defaultSql);
  if (!c->type.nullable && !c->defaultSql) {
    // NOT NULL without a default: a value must be given
  }
  return true;
}

// Parses the definition now but changes nothing in the store; the change is put into
// plan_->action. The closures capture copies, because they run after the parser and its locals are
// gone.
bool Parser::createStatement(SqlError* e) {
  acceptKw("OR");
  acceptKw("REPLACE");
  if (acceptKw("SCHEMA") || acceptKw("COLLECTION") || acceptKw("LIBRARY")) {
    std::string name;
    if (!namePart(&name, e)) return false;
    plan_->kind = PlanKind::Action;
    plan_->action = [name](Context& c, SqlError* err) { return c.store->createLibrary(name, "", err); };
    return true;
  }
  if (acceptKw("UNIQUE") || true) {
  }
  if (acceptKw("INDEX")) {
    QName idx, tbl;
    if (!qualifiedName(&idx, e) || !expectKw("ON", e) || !qualifiedName(&tbl, e) || !expectOp("(", e)) return false;
    FileInfo f;
    if (!resolveTable(tbl, &f, e)) return false;
    std::vector<std::string> cols;
    do {
      std::string n;
      if (!namePart(&n, e)) return false;
      std::string col;
      for (const auto& c : f.columns)
        if (c.longName == n || c.name == n) col = c.longName;
      if (col.empty()) {
        *e = hostError(kDcSqlError, "42703", "SQL0205", "Column " + n + " not in table " + f.name + ".");
        return false;
      }
      // The comma expression skips an optional ASC and yields an empty text, as ascending is the
      // default.
      std::string dir = acceptKw("DESC") ? " DESC" : (acceptKw("ASC"), "");
      cols.push_back(quoteIdent(col) + dir);
    } while (acceptOp(","));
    if (!expectOp(")", e)) return false;
    // An index without a library goes into the library of its table, not into the current one.
    const std::string libName = idx.library.empty() ? f.library : idx.library;
    plan_->kind = PlanKind::Action;
    // The catalog entry comes first, because its id names the SQLite index: id 40 gives "I40". The
    // index is built on the table that was resolved during parsing.
    plan_->action = [libName, idx, f, cols](Context& c, SqlError* err) {
      auto lib = c.store->library(libName);
      if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
      FileInfo created;
      if (!c.store->createFile(*lib, idx.file, {}, "IX", "D", "", {}, &created, err)) return false;
      std::string list;
      for (const auto& k : cols) list += (list.empty() ? "" : ", ") + k;
      return c.store->exec("CREATE INDEX \"I" + std::to_string(created.id) + "\" ON " + quoteIdent(f.sqliteName) + " (" + list + ")", err);
    };
    return true;
  }
  if (acceptKw("VIEW")) {
    QName v;
    if (!qualifiedName(&v, e)) return false;
    if (cur().op("(")) return fail(e);
    if (!expectKw("AS", e)) return false;
    std::string sub;
    std::vector<ResultColumn> cols;
    if (!query(&sub, &cols, nullptr, e)) return false;
    // Nothing could supply values for markers once the view exists, so they are refused.
    if (!plan_->params.empty()) return fail(e);
    std::vector<ColumnInfo> vc;
    for (const auto& rc : cols) {
      ColumnInfo c;
      c.longName = rc.name;
      c.text = rc.text;
      c.type = rc.type;
      vc.push_back(c);
    }
    std::string libName = v.library;
    if (libName.empty()) libName = ctx_.currentLibrary;
    plan_->kind = PlanKind::Action;
    // As with an index, the catalog entry is made first and its id names the SQLite view: id 41
    // gives "V41".
    plan_->action = [libName, v, vc, sub](Context& c, SqlError* err) {
      auto lib = c.store->library(libName);
      if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
      FileInfo created;
      if (!c.store->createFile(*lib, v.file, vc, "VW", "D", "", {}, &created, err)) return false;
      std::string names;
      // The names are taken from the created entry and listed explicitly, so the view's columns
      // match the catalog and not the aliases in the query.
      for (const auto& col : created.columns) names += (names.empty() ? "" : ", ") + quoteIdent(col.longName);
      return c.store->exec("CREATE VIEW \"V" + std::to_string(created.id) + "\" (" + names + ") AS " + sub, err);
    };
    return true;
  }
  if (!expectKw("TABLE", e)) return false;
  QName q;
  if (!qualifiedName(&q, e)) return false;
  std::string libName = q.library.empty() ? ctx_.currentLibrary : q.library;
  std::vector<ColumnInfo> cols;
  std::vector<std::string> constraints;
  if (acceptKw("LIKE")) {
    QName r;
    if (!qualifiedName(&r, e)) return false;
    FileInfo ref;
    if (!resolveTable(r, &ref, e)) return false;
    // The options after LIKE are skipped word by word; they do not affect the copy.
    while (kw("INCLUDING") || kw("EXCLUDING")) {
      p_ += 1;
      while (cur().kind == Tok::Ident && !kw("INCLUDING") && !kw("EXCLUDING")) ++p_;
    }
    // The column definitions are copied from the model with types, texts and defaults. The
    // constraint list stays empty.
    cols = ref.columns;
  } else if (acceptKw("AS")) {
    if (!expectOp("(", e)) return false;
    std::string sub;
    std::vector<ResultColumn> rcs;
    // The positional names c1, c2 and so on are needed for the copy below, which reads the query
    // as a derived table.
    if (!query(&sub, &rcs, nullptr, e, true) || !expectOp(")", e)) return false;
    const bool withData = kw("WITH") && at(1).kw("DATA");
    // One of WITH DATA and WITH NO DATA must be written; there is no default.
    if (!((kw("WITH") && (at(1).kw("DATA") || (at(1).kw("NO") && at(2).kw("DATA")))))) return fail(e);
    p_ += at(1).kw("NO") ? 3 : 2;
    for (const auto& rc : rcs) {
      ColumnInfo c;
      c.longName = rc.name;
      c.text = rc.text;
      c.type = rc.type;
      cols.push_back(c);
    }
    plan_->kind = PlanKind::Action;
    // Creates the table and, for WITH DATA, fills it from the same query. The values pass through
    // hcy_store, so they follow the types of the new columns.
    plan_->action = [libName, q, cols, sub, withData](Context& c, SqlError* err) {
      auto lib = c.store->library(libName);
      if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
      FileInfo created;
      if (!c.store->createFile(*lib, q.file, cols, "TB", "D", "", {}, &created, err)) return false;
      if (!withData) return true;
      std::string sel;
      for (size_t k = 0; k < created.columns.size(); ++k)
        sel += (k ? ", " : "") + storeCall("q.\"c" + std::to_string(k + 1) + "\"", created.columns[k].type);
      return c.store->exec("INSERT INTO " + quoteIdent(created.sqliteName) + " SELECT " + sel + " FROM (" + sub + ") AS q", err);
    };
    return true;
  } else {
    if (!expectOp("(", e)) return false;
    do {
      if (kw("PRIMARY") || kw("UNIQUE") || kw("CONSTRAINT")) {
        if (acceptKw("CONSTRAINT")) {
          std::string n;
          if (!namePart(&n, e)) return false;
        }
        std::string kind = acceptKw("UNIQUE") ? "UNIQUE" : (expectKw("PRIMARY", e) && expectKw("KEY", e) ? "PRIMARY KEY" : "");
        if (kind.empty()) return false;
        if (!expectOp("(", e)) return false;
        std::string list;
        do {
          std::string n;
          if (!namePart(&n, e)) return false;
          std::string col;
          // Just the columns read so far are searched, so a constraint must stand after the
          // columns it names. A primary key also makes them NOT NULL.
          for (auto& c : cols)
            if (c.longName == n || c.name == n) {
              col = c.longName;
              if (kind == "PRIMARY KEY") c.type.nullable = false;
            }
          if (col.empty()) {
            *e = hostError(kDcSqlError, "42703", "SQL0205", "Column " + n + " not in table " + q.file + ".");
            return false;
          }
          list += (list.empty() ? "" : ", ") + quoteIdent(col);
        } while (acceptOp(","));
        if (!expectOp(")", e)) return false;
        constraints.push_back(kind + " (" + list + ")");
        continue;
      }
      ColumnInfo c;
      if (!columnDefinition(&c, &constraints, e)) return false;
      // Duplicates are looked for by SQL name before the column is added to the list.
      for (const auto& other : cols)
        if (other.longName == c.longName) {
          *e = hostError(kDcSqlError, "42711", "SQL0612", c.longName + " is a duplicate column name.");
          return false;
        }
      cols.push_back(c);
    } while (acceptOp(","));
    if (!expectOp(")", e)) return false;
    if (cols.empty() || cols.size() > 8000) return fail(e);
  }
  plan_->kind = PlanKind::Action;
  // Shared by the column list form and CREATE TABLE LIKE. The created entry is not needed
  // afterwards, hence the null pointer.
  plan_->action = [libName, q, cols, constraints](Context& c, SqlError* err) {
    auto lib = c.store->library(libName);
    if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
    return c.store->createFile(*lib, q.file, cols, "TB", "D", "", constraints, nullptr, err);
  };
  return true;
}

bool Parser::dropStatement(SqlError* e) {
  if (acceptKw("SCHEMA") || acceptKw("COLLECTION")) {
    std::string name;
    if (!namePart(&name, e)) return false;
    acceptKw("CASCADE") || acceptKw("RESTRICT");
    plan_->kind = PlanKind::Action;
    plan_->action = [name](Context& c, SqlError* err) { return c.store->dropLibrary(name, err); };
    return true;
  }
  // Tables, views and indexes are all files in the catalog, so one lookup and one dropFile serve
  // the three.
  if (!(acceptKw("TABLE") || acceptKw("VIEW") || acceptKw("INDEX"))) return fail(e);
  QName q;
  if (!qualifiedName(&q, e)) return false;
  acceptKw("CASCADE") || acceptKw("RESTRICT");
  plan_->kind = PlanKind::Action;
  plan_->action = [q](Context& c, SqlError* err) {
    // The search list is read when the action runs, so it reflects the library list of that
    // moment. Just the first match is dropped.
    std::vector<std::string> libs = q.library.empty() ? c.searchList() : std::vector<std::string>{q.library};
    for (const auto& l : libs) {
      auto lib = c.store->library(l);
      if (!lib) continue;
      if (auto f = c.store->file(lib->id, q.file)) return c.store->dropFile(*f, err);
    }
    *err = notFound(q.file, q.library, "*FILE");
    return false;
  };
  return true;
}

bool Parser::labelStatement(SqlError* e) {
  // LABEL ON TABLE t IS 'x' | LABEL ON COLUMN t.c [TEXT] IS 'x' | LABEL ON COLUMN t (c TEXT IS 'x', ...)
  // COMMENT ON takes the same forms; both set the texts of the catalog.
  if (!expectKw("ON", e)) return false;
  if (acceptKw("TABLE") || acceptKw("VIEW")) {
    QName q;
    std::string text;
    if (!qualifiedName(&q, e) || !expectKw("IS", e) || !stringLit(&text, e)) return false;
    FileInfo f;
    if (!resolveTable(q, &f, e)) return false;
    const int64_t id = f.id;
    plan_->kind = PlanKind::Action;
    plan_->action = [id, text](Context& c, SqlError* err) { return c.store->setFileText(id, text.substr(0, 50), err); };
    return true;
  }
  if (!expectKw("COLUMN", e)) return false;
  std::vector<std::pair<std::string, std::string>> labels;
  QName q;
  std::string first;
  if (!namePart(&first, e)) return false;
  // The number of name parts decides the reading: three are library, table and column; two before
  // a parenthesis are library and table; two without one are table and column.
  if (cur().op("/") || cur().op(".")) {
    ++p_;
    std::string second;
    if (!namePart(&second, e)) return false;
    if (cur().op(".")) {
      ++p_;
      std::string third;
      if (!namePart(&third, e)) return false;
      q.library = first, q.file = second;
      labels.push_back({third, ""});
    } else if (cur().op("(")) {
      q.library = first, q.file = second;
    } else {
      // The text is left empty here and filled in after IS has been read.
      q.file = first;
      labels.push_back({second, ""});
    }
  } else {
    q.file = first;
  }
  // No label yet means the list form with its parenthesis, where column names and texts come in
  // pairs.
  if (labels.empty()) {
    if (!expectOp("(", e)) return false;
    do {
      std::string col, text;
      if (!namePart(&col, e)) return false;
      acceptKw("TEXT");
      if (!expectKw("IS", e) || !stringLit(&text, e)) return false;
      labels.push_back({col, text});
    } while (acceptOp(","));
    if (!expectOp(")", e)) return false;
  } else {
    acceptKw("TEXT");
    if (!expectKw("IS", e) || !stringLit(&labels[0].second, e)) return false;
  }
  FileInfo f;
  if (!resolveTable(q, &f, e)) return false;
  // All the names are resolved while parsing, so an unknown column fails before a text has been
  // changed. Texts are cut to 50 characters.
  std::vector<std::pair<int, std::string>> updates;
  for (const auto& [col, text] : labels) {
    // 0 serves as "not found", since column positions start at 1.
    int pos = 0;
    for (const auto& c : f.columns)
      if (c.longName == col || c.name == col) pos = c.position;
    if (!pos) {
      *e = hostError(kDcSqlError, "42703", "SQL0205", "Column " + col + " not in table " + f.name + " in " + f.library + ".");
      return false;
    }
    updates.push_back({pos, text.substr(0, 50)});
  }
  const int64_t id = f.id;
  plan_->kind = PlanKind::Action;
  plan_->action = [id, updates](Context& c, SqlError* err) {
    for (const auto& [pos, text] : updates)
      if (!c.store->setColumnText(id, pos, text, err)) return false;
    return true;
  };
  return true;
}

// QCMDEXC is the one procedure known, unqualified or in QSYS. Its command is read here and carried
// out when the plan's action runs.
bool Parser::callStatement(SqlError* e) {
  QName q;
  if (!qualifiedName(&q, e)) return false;
  if (q.file != "QCMDEXC" || (!q.library.empty() && q.library != "QSYS")) {
    *e = hostError(kDcNotFound, "42884", "SQL0204", q.file + " in " + (q.library.empty() ? "*LIBL" : q.library) + " type *N not found.");
    return false;
  }
  std::string command;
  // The command must be a literal; a marker is refused.
  if (!expectOp("(", e) || !stringLit(&command, e)) return false;
  if (acceptOp(",")) {
    if (cur().kind != Tok::Number) return fail(e);
    // The length runs to the command's end or cuts it, as the host's command processor does.
    Decimal len;
    if (!parseDecimal(cur().text, '.', &len)) return fail(e);
    ++p_;
    int64_t n = 0;
    Decimal whole;
    fitDecimal(len, 31, 0, &whole);
    // The length usually comes with decimals, as in 0000000020.00000, so it is fitted to scale 0
    // first. 20 cuts a command of 25 characters to its first 20, while a length beyond the end
    // changes nothing.
    if (decimalToInt64(whole, &n) && n >= 0 && static_cast<size_t>(n) < command.size()) command.resize(static_cast<size_t>(n));
  }
  if (!expectOp(")", e)) return false;
  plan_->kind = PlanKind::Action;
  plan_->action = [command](Context& c, SqlError* err) { return runCommand(c, command, err); };
  return true;
}

// Chooses the method by the first word and then insists that the whole text was used. Query and
// VALUES fill sql and columns, the write statements fill sql, and the rest leave an action.
bool Parser::statement(SqlError* e) {
  if (kw("SELECT") || kw("WITH") || cur().op("(")) {
    plan_->kind = PlanKind::Query;
    if (!query(&plan_->sql, &plan_->columns, nullptr, e)) return false;
  } else if (acceptKw("VALUES")) {
    plan_->kind = PlanKind::Query;
    std::string list;
    int position = 0;
    const bool paren = acceptOp("(");
    do {
      Expr x;
      if (!expr(&x, e)) return false;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%05d", ++position);
      list += (list.empty() ? "" : ", ") + x.sql;
      // VALUES has no names to offer, so the columns are called 00001, 00002 and so on, as unnamed
      // expressions in a SELECT are.
      plan_->columns.push_back({buf, buf, "", x.type.sqlType ? x.type : makeType(kSqlVarchar, 256)});
    } while (acceptOp(","));
    if (paren && !expectOp(")", e)) return false;
    plan_->sql = "SELECT " + list;
  } else if (acceptKw("INSERT")) {
    if (!insertStatement(e)) return false;
  } else if (acceptKw("UPDATE")) {
    if (!updateStatement(e)) return false;
  } else if (acceptKw("DELETE")) {
    if (!deleteStatement(e)) return false;
  } else if (acceptKw("CREATE")) {
    if (!createStatement(e)) return false;
  } else if (acceptKw("DROP")) {
    if (!dropStatement(e)) return false;
  } else if (acceptKw("LABEL") || acceptKw("COMMENT")) {
    if (!labelStatement(e)) return false;
  } else if (acceptKw("CALL")) {
    if (!callStatement(e)) return false;
  } else if (acceptKw("COMMIT") || acceptKw("ROLLBACK")) {
    // The word was consumed by the condition above, so it is read back from the previous token.
    // This must happen before WORK or HOLD moves p_ on.
    const bool commit = t_[p_ - 1].text == "COMMIT";
    acceptKw("WORK");
    acceptKw("HOLD");
    plan_->kind = PlanKind::Action;
    plan_->action = [commit](Context& c, SqlError* err) {
      // In autocommit mode no transaction is open and SQLite would report an error for COMMIT or
      // ROLLBACK. The host statement is treated as done instead.
      if (sqlite3_get_autocommit(c.store->db())) return true;
      return c.store->exec(commit ? "COMMIT" : "ROLLBACK", err);
    };
  } else if (acceptKw("SET")) {
    acceptKw("CURRENT");
    if (!(acceptKw("SCHEMA") || acceptKw("SQLID"))) return fail(e);
    acceptOp("=");
    std::string name;
    if (cur().kind == Tok::String) name = cur().text, ++p_;
    else if (!namePart(&name, e)) return false;
    plan_->kind = PlanKind::Action;
    plan_->action = [name](Context& c, SqlError* err) {
      // The library must exist, and its system name is stored even if the long name was given. The
      // change lasts in the Context and affects the name lookups of later statements.
      auto lib = c.store->library(name);
      if (!lib) return *err = notFound(name, "QSYS", "*LIB"), false;
      c.currentLibrary = lib->name;
      return true;
    };
  } else {
    return fail(e);
  }
  acceptOp(";");
  // One statement is accepted, with at most one semicolon after it. Leftover tokens are an error,
  // also when the part before them was valid.
  if (cur().kind != Tok::End) return fail(e);
  return true;
}

// ---- host commands --------------------------------------------------------------------------------

struct Command {
  // In upper case and without a library qualifier.
  std::string name;
  std::map<std::string, std::string> params;  // keyword -> value as written (quotes removed)
};

// Splits CHGPF FILE(QGPL/ITEM) TEXT('New text') into the name and a map of keywords. Name and
// keywords are made upper case, while values keep their case.
bool parseCommand(std::string_view text, Command* cmd, SqlError* e) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto bad = [&](const std::string& why) {
    *e = hostError(kDcSqlError, "38501", "CPD0043", "Command not valid: " + why + ".");
    return false;
  };
  skip();
  while (i < text.size() && text[i] != ' ' && text[i] != '(') {
    char c = text[i++];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    cmd->name += c;
  }
  // A command may be written with its library: QSYS/CHGPF becomes CHGPF.
  if (const size_t slash = cmd->name.find('/'); slash != std::string::npos) cmd->name.erase(0, slash + 1);
  for (;;) {
    skip();
    if (i >= text.size()) break;
    std::string key;
    while (i < text.size() && text[i] != '(' && text[i] != ' ') {
      char c = text[i++];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      key += c;
    }
    // Parameters must be written with their keyword; a value by position is refused.
    if (i >= text.size() || text[i] != '(') return bad("keyword " + key + " has no value");
    ++i;
    std::string value;
    // Counts parentheses inside the value, so that KEY(A(B)) yields A(B) and not A(B.
    int depth = 0;
    for (;;) {
      if (i >= text.size()) return bad("value of " + key + " not closed");
      const char c = text[i];
      if (c == '\'') {
        ++i;
        for (;;) {
          if (i >= text.size()) return bad("text of " + key + " not closed");
          if (text[i] == '\'') {
            // Two quotes inside a quoted text stand for one: 'It''s' gives It's. Parentheses
            // within quotes are copied without being counted.
            if (i + 1 < text.size() && text[i + 1] == '\'') {
              value += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value += text[i++];
        }
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') {
        // This parenthesis closes the value and is not part of it; it is skipped after the loop.
        if (depth == 0) break;
        --depth;
      }
      value += c;
      ++i;
    }
    ++i;
    // If a keyword is repeated, the last value stands.
    cmd->params[key] = value;
  }
  return true;
}

// Finds the file of the FILE parameter, written as FILE or LIB/FILE. Unlike resolveTable it does
// not look at overrides, and it accepts a file without members.
bool commandFile(Context& ctx, const Command& cmd, FileInfo* f, SqlError* e) {
  auto it = cmd.params.find("FILE");
  if (it == cmd.params.end()) {
    *e = hostError(kDcSqlError, "38501", "CPD0071", "Parameter FILE required.");
    return false;
  }
  std::string lib, file = it->second;
  if (const size_t slash = file.find('/'); slash != std::string::npos) lib = file.substr(0, slash), file = file.substr(slash + 1);
  std::vector<std::string> libs = lib.empty() || lib == "*LIBL" ? ctx.searchList() : std::vector<std::string>{lib};
  // *CURLIB is not a library name, so the one-element list made from it above is replaced by the
  // current library.
  if (lib == "*CURLIB") libs = {ctx.currentLibrary};
  for (const auto& l : libs) {
    auto li = ctx.store->library(l);
    if (!li) continue;
    if (auto fi = ctx.store->file(li->id, file)) {
      *f = *fi;
      return true;
    }
  }
  *e = hostError(kDcNotFound, "38501", "CPF9812", "File " + file + " in library " + (lib.empty() ? "*LIBL" : lib) + " not found.");
  return false;
}

// A missing text and *BLANK both give an empty one. Callers that must tell "not given" apart test
// for the parameter first. Texts are cut to 50 characters.
std::string commandText(const Command& cmd, const char* key) {
  auto it = cmd.params.find(key);
  if (it == cmd.params.end() || it->second == "*BLANK") return "";
  return it->second.substr(0, 50);
}

}  // namespace

// Parses a command and carries it out at once, unlike the SQL statements above, whose changes wait
// in an action. Names that match no branch are reported as an unknown command.
bool runCommand(Context& ctx, std::string_view text, SqlError* e) {
  Command cmd;
  if (!parseCommand(text, &cmd, e)) return false;
  if (cmd.name == "CHGPF") {
    FileInfo f;
    if (!commandFile(ctx, cmd, &f, e)) return false;
    // Without a text, or with *SAME, there is nothing to change, and the command succeeds.
    if (!cmd.params.count("TEXT") || cmd.params["TEXT"] == "*SAME") return true;
    return ctx.store->setFileText(f.id, commandText(cmd, "TEXT"), e);
  }
  if (cmd.name == "CHGPFM" || cmd.name == "ADDPFM" || cmd.name == "RMVM") {
    FileInfo f;
    if (!commandFile(ctx, cmd, &f, e)) return false;
    std::string mbr = cmd.params.count("MBR") ? cmd.params["MBR"] : "*FIRST";
    const auto members = ctx.store->members(f.id);
    if (cmd.name == "ADDPFM") {
      // A new member without a name, or with a special value such as *FILE, is named after the
      // file.
      if (mbr.empty() || mbr[0] == '*') mbr = f.name;
      return ctx.store->addMember(f, mbr, commandText(cmd, "TEXT"), e);
    }
    if (mbr == "*FIRST") {
      if (members.empty()) {
        *e = hostError(kDcMemberNotFound, "38501", "CPF3141", "Member *FIRST not found.");
        return false;
      }
      // *FIRST becomes a real name here, the first in the order in which the store lists members,
      // so the code below handles just one case.
      mbr = members.front().name;
    }
    auto m = ctx.store->member(f.id, mbr);
    if (!m) {
      *e = hostError(kDcMemberNotFound, "38501", "CPF3141", "Member " + mbr + " not found.");
      return false;
    }
    if (cmd.name == "RMVM") return ctx.store->removeMember(f, mbr, e);
    if (!cmd.params.count("TEXT") || cmd.params["TEXT"] == "*SAME") return true;
    return ctx.store->setMemberText(m->id, commandText(cmd, "TEXT"), e);
  }
  if (cmd.name == "CRTLIB") {
    return ctx.store->createLibrary(cmd.params["LIB"], commandText(cmd, "TEXT"), e);
  }
  if (cmd.name == "DLTLIB") return ctx.store->dropLibrary(cmd.params["LIB"], e);
  if (cmd.name == "CRTUSRPRF" || cmd.name == "CHGUSRPRF") {
    const std::string user = cmd.params["USRPRF"];
    auto pw = cmd.params.find("PASSWORD");
    // A user name has 1 to 10 characters, and the password must not be empty.
    if (user.empty() || user.size() > 10 || pw == cmd.params.end() || pw->second.empty()) {
      *e = hostError(kDcSqlError, "38501", "CPD0071", "Parameters USRPRF and PASSWORD required.");
      return false;
    }
    const std::string password = pw->second;
    std::string hash;
    // Just the hash is handed to the store; the password itself goes no further than this block.
    // Creating and changing a profile then use the same setUser call.
    if (!hashPassword(password, &hash)) {
      *e = hostError(kDcSqlError, "38501", "CPF2204", "The password could not be stored.");
      return false;
    }
    return ctx.store->setUser(user, hash, e);
  }
  if (cmd.name == "DLTUSRPRF") return ctx.store->dropUser(cmd.params["USRPRF"], e);
  *e = hostError(kDcNotFound, "38501", "CPD0030", "Command " + cmd.name + " in library *LIBL not found.");
  return false;
}

// Fills *plan for one statement. Errors can occur after parts of the plan are written, so its
// content counts only when the result is true. Actions have not run yet at that point.
bool translate(Context& ctx, std::string_view sql, Plan* plan, SqlError* error) {
  // The limit is 2 * 1024 * 1024 = 2097152 bytes and is tested before tokenizing, so an oversized
  // text costs nothing.
  if (sql.size() > 2 * 1024 * 1024) {
    *error = hostError(kDcSqlError, "54001", "SQL0101", "SQL statement too long or complex.");
    return false;
  }
  std::vector<Token> tokens;
  if (!tokenize(sql, &tokens, error)) return false;
  *plan = Plan{};
  // The token list ends with an end marker, so a single token means that the text held nothing
  // else.
  if (tokens.size() == 1) {
    *error = hostError(kDcSqlError, "42617", "SQL0198", "Statement string is empty.");
    return false;
  }
  Parser parser(ctx, std::move(tokens), plan);
  return parser.statement(error);
}

}  // namespace hcy::host
