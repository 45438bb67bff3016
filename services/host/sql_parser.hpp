#pragma once
// The front half of the host's SQL: the parser of one statement over its tokens, the scopes column
// names resolve in, and the host types of expressions. The translation units beside it render each
// kind of statement: expressions, queries, data changes, definitions and host commands.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/translator.hpp"

namespace hcy::host::sql {

SqlError syntaxError(const Token& t);
// Whether the upper-cased name is one of the names.
inline bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}
HostType makeType(int16_t sql, uint32_t length = 0, uint16_t precision = 0, uint16_t scale = 0, bool nullable = true,
                  uint32_t ccsid = kJobCcsid);
ColumnInfo pseudoColumn(const char* name, HostType t);

// One table (or derived table) that column names resolve in.
struct ScopeEntry {
  std::string alias;  // as column qualifiers name it
  std::vector<ColumnInfo> columns;
};

struct Scope {
  std::vector<ScopeEntry> entries;
  const Scope* parent = nullptr;
};

struct Expr {
  std::string sql;
  HostType type;
  const ColumnInfo* column = nullptr;  // a plain column reference
  bool literalNull = false;
  bool param = false;
  size_t paramIndex = 0;  // of a marker, in the plan's parameters
  std::string unit;  // of a labelled duration ("DAY"), whose sql is the number
  std::optional<std::string> literalText;  // of a string literal, while sql is that literal alone
  std::optional<std::string> floatText;    // of a floating-point literal with its sign, while sql is it alone
};

// The digits of a floating-point literal as written (with a leading minus), which a decimal float
// keeps exactly where a double would lose them or not hold them at all.
inline std::optional<std::string> exactFloat(const Expr& x) {
  if (!x.floatText) return std::nullopt;
  const std::string& f = *x.floatText;
  return x.sql == (f[0] == '-' ? "(" + f + ")" : f) ? x.floatText : std::nullopt;
}

// The host's names of functions that SQLite lacks or calls otherwise.
const std::map<std::string, std::string>& functionMap();
bool isClauseKeyword(const Token& t);
int precisionOf(const HostType& t);
// The type of a op b for numbers.
HostType numericResult(const HostType& a, const HostType& b, char op);
// Characters of the text form of a value of the type.
uint32_t textLength(const HostType& t);
// Character data that the connection's sort sequence orders: not graphic, binary, CLOB or datalink.
bool isCharacterData(const HostType& t);
// The SQLite call that turns a value into the stored form of the type.
std::string storeCall(const std::string& sql, const HostType& t);
// The stored form of a date, time or timestamp literal (sqlType of the value it stands for), written in
// the connection's format or the ISO, USA, EUR or JIS form; false with the host's error otherwise.
bool storedDateTimeLiteral(const std::string& text, int16_t sqlType, const DcAttributes& a, std::string* stored, SqlError* e);

class Parser {
 public:
  Parser(Context& ctx, std::vector<Token> tokens, Plan* plan) : ctx_(ctx), t_(std::move(tokens)), plan_(plan) {}

  bool statement(SqlError* e);
  // The host type named from token *pos on, as a column definition or a cast names it; *pos moves past it.
  bool typeAt(size_t* pos, HostType* t, SqlError* e) {
    p_ = *pos;
    const bool ok = castType(t, e);
    *pos = p_;
    return ok;
  }

 private:
  // ---- token helpers ----
  const Token& cur() const { return t_[p_]; }
  const Token& at(size_t k) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  bool kw(const char* w) const { return cur().kw(w); }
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

  // ---- names (translate_names.cpp) ----
  struct QName {
    std::string library, file;
    size_t offset = 0;
  };
  bool qualifiedName(QName* q, SqlError* e);
  std::optional<LibraryInfo> findLibrary(const std::string& name, SqlError* e);
  bool resolveTable(const QName& q, FileInfo* out, SqlError* e);
  bool overridden(const std::string& name, FileInfo* out);
  bool pseudoTable(const std::string& lib, const std::string& file, FileInfo* out);

  // ---- expressions (translate_expressions.cpp) ----
  // Nesting is bounded so that no statement can exhaust the stack.
  bool expr(Expr* out, SqlError* e);
  bool tooComplex(SqlError* e);
  bool orExpr(Expr* out, SqlError* e);
  bool andExpr(Expr* out, SqlError* e);
  bool notExpr(Expr* out, SqlError* e);
  void typeParam(Expr& maybeParam, const Expr& other);
  // The SQL of x, in the connection's sort sequence when x is character data.
  static std::string sorted(const Expr& x);
  static std::string sorted(const Expr& x, const Expr& other);
  bool dateLiteral(Expr& maybeLiteral, const Expr& other, SqlError* e);
  void hexAsText(Expr& maybeHex, const Expr& other);
  bool predicate(Expr* out, SqlError* e);
  bool concatExpr(Expr* out, SqlError* e);
  bool addExpr(Expr* out, SqlError* e);
  bool mulExpr(Expr* out, SqlError* e);
  bool unary(Expr* out, SqlError* e);
  static constexpr int kMaxDepth = 200;
  int depth_ = 0;
  bool castType(HostType* t, SqlError* e);
  bool columnRef(Expr* out, SqlError* e);
  bool functionCall(const std::string& name, Expr* out, SqlError* e);
  bool basicFunction(const std::string& name, std::vector<Expr>& args, bool distinct, bool star, Expr* out, SqlError* e);
  // ---- the host's further functions and forms (translate_functions.cpp) ----
  bool hostFunction(const std::string& name, std::vector<Expr>& args, Expr* out, bool* handled, SqlError* e);
  bool rrnFunction(Expr* out, SqlError* e);
  // ---- the scalar functions of strings, numbers and dates beyond those (translate_scalars.cpp) ----
  bool scalarFunction(const std::string& name, std::vector<Expr>& args, Expr* out, bool* handled, SqlError* e);
  // POSITION(x IN y), OVERLAY(s PLACING t FROM n [FOR m]) and SUBSTRING(s FROM n [FOR m]), cur() after "(".
  bool keywordArguments(const std::string& name, std::vector<Expr>* args, bool* matched, SqlError* e);
  // a - b of dates, times or timestamps: the host's duration.
  bool durationOf(Expr* left, Expr& right, SqlError* e);
  bool overClause(const std::string& name, Expr* out, SqlError* e);
  bool typedLiteral(Expr* out, SqlError* e);
  bool primary(Expr* out, SqlError* e);
  bool literal(Expr* out);

  // ---- queries (translate_queries.cpp) ----
  bool query(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, SqlError* e,
             bool aliasColumns = false);
  bool queryTerm(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, Scope* own, SqlError* e,
                 bool aliasColumns);
  bool fromClause(Scope* scope, std::string* sql, SqlError* e);
  bool tableRef(Scope* scope, std::string* sql, SqlError* e);
  bool orderBy(std::string* sql, Scope* scope, const std::vector<ResultColumn>& cols, SqlError* e);
  bool tail(std::string* sql, SqlError* e);
  bool setOperationFollows() const;

  // ---- statements (translate_changes.cpp, translate_definitions.cpp, host_commands.cpp) ----
  bool insertStatement(SqlError* e);
  bool updateStatement(SqlError* e);
  bool deleteStatement(SqlError* e);
  bool writableTarget(const char* next, FileInfo* f, Scope** scope, std::string* alias, SqlError* e);
  bool createStatement(SqlError* e);
  bool createSchema(SqlError* e);
  bool createIndex(bool unique, SqlError* e);
  bool createView(SqlError* e);
  bool createTable(SqlError* e);
  bool likeColumns(std::vector<ColumnInfo>* cols, SqlError* e);
  bool createTableAs(const QName& q, const std::string& libName, SqlError* e);
  bool tableElements(const QName& q, std::vector<ColumnInfo>* cols, std::vector<std::string>* constraints, SqlError* e);
  bool tableConstraint(const QName& q, std::vector<ColumnInfo>* cols, std::vector<std::string>* constraints, SqlError* e);
  bool dropStatement(SqlError* e);
  bool labelStatement(SqlError* e);
  bool callStatement(SqlError* e);
  bool columnDefinition(ColumnInfo* c, std::vector<std::string>* constraints, SqlError* e);

  std::string newParam(const HostType& t) {
    plan_->params.push_back({t, "", std::nullopt});
    return "?";
  }

  Context& ctx_;
  std::vector<Token> t_;
  Plan* plan_;
  size_t p_ = 0;
  const Scope* scope_ = nullptr;  // the scope column names resolve in
  // The query term whose select list, HAVING or ORDER BY clause is read: its aggregates, and the
  // columns read outside one, each with the part (select item, HAVING, ORDER BY item) it is in. Beside
  // an aggregate or under GROUP BY each must be grouped: a grouping column itself, or inside a copy of a
  // grouping expression that reads it.
  struct Grouping {
    struct Loose {
      const ColumnInfo* column;
      size_t part;
    };
    const Scope* scope = nullptr;  // its own tables; none while other clauses are read
    int aggregates = 0;
    std::vector<Loose> loose;
    std::vector<std::string> parts;  // the SQL of each part read
    size_t part = 0;                 // the part being read
    struct Group {
      std::string sql;
      const ColumnInfo* column;  // a plain column
      std::vector<const ColumnInfo*> reads;
    };
    bool grouped = false;
    std::vector<Group> groups;
  };
  // SQL0122 for the first column of the term that is neither grouped nor inside an aggregate; ORDER BY
  // may also name a result column.
  bool groupingValid(const std::vector<ResultColumn>* results, SqlError* e) const;
  Grouping grouping_;
  Grouping termGrouping_;  // that of the query term read last, for its ORDER BY
  bool setOperand_ = false;       // the next query term is the right operand of UNION, EXCEPT or INTERSECT
  std::vector<std::unique_ptr<Scope>> scopes_;
};

}  // namespace hcy::host::sql
