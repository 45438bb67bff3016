// Data changes: INSERT (single-row, multi-row, blocked and from a query), UPDATE and DELETE.
#include "services/host/sql_parser.hpp"


namespace hcy::host::sql {

namespace {

// The value stored into a column of type t: a floating-point literal into a decimal float as its
// exact digits, as a quoted one is kept, rather than through a double.
std::string storedSql(const Expr& x, const HostType& t) {
  // exactFloat yields digits only for some expressions. They are used, as a quoted string, only
  // when the column is decimal float; in every other case the expression's own SQL goes through
  // unchanged.
  const auto digits = exactFloat(x);
  return digits && t.sqlType == kSqlDecfloat ? quoteString(*digits) : x.sql;
}

}  // namespace

bool Parser::insertStatement(SqlError* e) {
  if (!expectKw("INTO", e)) return false;
  QName q;
  if (!qualifiedName(&q, e)) return false;
  FileInfo f;
  if (!resolveTable(q, &f, e)) return false;
  // rfind with position 0 is a prefix test. Tables whose SQLite name begins with hcy_ are refused
  // like views, before anything of the column list is read.
  if (f.sqliteName.rfind("hcy_", 0) == 0 || f.attribute == "VW") {
    *e = hostError(kDcNotAuthorized, "42807", "SQL0150", q.file + " in " + f.library + " is read-only.");
    return false;
  }
  std::vector<const ColumnInfo*> targets;
  // An opening parenthesis starts either a column list or a query in parentheses, and the token
  // after it decides. For a query it is left unread, because the query branch below accepts it
  // itself.
  if (cur().op("(") && !(at(1).kw("SELECT") || at(1).kw("WITH"))) {
    ++p_;
    do {
      std::string n;
      if (!namePart(&n, e)) return false;
      const ColumnInfo* found = nullptr;
      // Both the long and the short name select a column. The pointer kept in targets points into
      // f.columns, so f must not be changed while targets is in use.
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
  // The generated SQL names columns by their long names, even where the statement used the short
  // ones.
  for (const auto* c : targets) colList += (colList.empty() ? "" : ", ") + quoteIdent(c->longName);
  const std::string head = "INSERT INTO " + quoteIdent(f.sqliteName) + " (" + colList + ") ";
  // The blocked form: "? ROWS VALUES (?, ...)"; the first marker is the row count.
  bool blocked = false;
  if (cur().kind == Tok::Param && at(1).kw("ROWS")) {
    p_ += 2;
    blocked = true;
  } else if (cur().kind == Tok::Number && at(1).kw("ROWS")) {
    p_ += 2;
  }
  if (acceptKw("VALUES")) {
    std::string rows;
    do {
      if (!expectOp("(", e)) return false;
      std::string row;
      size_t k = 0;
      do {
        // Checked before the value is parsed, so targets[k] is in range below. Too few values are
        // caught after the row, where k must equal the number of targets.
        if (k >= targets.size()) {
          *e = hostError(kDcSqlError, "42802", "SQL0117", "Statement contains wrong number of values.");
          return false;
        }
        const HostType& t = targets[k]->type;
        if (acceptKw("DEFAULT")) {
          // The default is SQL text and may be a function call, hence the parentheses. A column
          // without a default gets NULL.
          row += (row.empty() ? "" : ", ") + (targets[k]->defaultSql ? "(" + *targets[k]->defaultSql + ")" : std::string("NULL"));
          ++k;
          // In a do-while loop this goes to the condition, so the comma after DEFAULT is still
          // consumed.
          continue;
        }
        Expr x;
        if (!expr(&x, e)) return false;
        if (x.param && !plan_->params.empty()) {
          // The marker just parsed is the last entry in params. It takes over the column's type,
          // name and default, except that a marker already typed as a datalink keeps that SQL
          // type.
          auto& pi = plan_->params.back();
          const bool datalink = pi.type.sqlType == kSqlDatalink;
          pi.type = t;
          if (datalink && t.sqlType != kSqlDatalink) pi.type.sqlType = kSqlDatalink;
          pi.name = targets[k]->longName;
          pi.defaultSql = targets[k]->defaultSql;
          // In a blocked insert the marker stands bare; otherwise storeCall wraps it for the
          // column's type. The parameter entry describes the column either way.
          row += (row.empty() ? "" : ", ") + (blocked ? x.sql : storeCall(x.sql, t));
        } else {
          row += (row.empty() ? "" : ", ") + (x.literalNull ? std::string("NULL") : storeCall(storedSql(x, t), t));
        }
        ++k;
      } while (acceptOp(","));
      if (k != targets.size()) {
        *e = hostError(kDcSqlError, "42802", "SQL0117", "Statement contains wrong number of values.");
        return false;
      }
      if (!expectOp(")", e)) return false;
      // The blocked form takes exactly one row of values, so a comma after it is not consumed
      // here.
      rows += (rows.empty() ? "" : ", ") + ("(" + row + ")");
    } while (!blocked && acceptOp(","));
    plan_->sql = head + "VALUES " + rows;
    plan_->kind = blocked ? PlanKind::BlockedInsert : PlanKind::Dml;
  } else {
    // A row count given as a marker goes only with VALUES, never with a query.
    if (blocked) return fail(e);
    const bool paren = acceptOp("(");
    std::string sub;
    std::vector<ResultColumn> cols;
    if (!query(&sub, &cols, nullptr, e, true)) return false;
    if (paren && !expectOp(")", e)) return false;
    if (cols.size() != targets.size()) {
      *e = hostError(kDcSqlError, "42802", "SQL0117", "Statement contains wrong number of values.");
      return false;
    }
    // The query's columns are reached by position as q."c1", q."c2" and so on, so their own names
    // don't matter. The count check above guarantees that each target has one.
    std::string sel;
    for (size_t k = 0; k < targets.size(); ++k)
      sel += (k ? ", " : "") + storeCall("q.\"c" + std::to_string(k + 1) + "\"", targets[k]->type);
    plan_->sql = head + "SELECT " + sel + " FROM (" + sub + ") AS q";
    plan_->kind = PlanKind::Dml;
  }
  return true;
}

// The table of an UPDATE or DELETE with its correlation name, in a scope of its own.
bool Parser::writableTarget(const char* next, FileInfo* f, Scope** scope, std::string* alias, SqlError* e) {
  QName q;
  if (!qualifiedName(&q, e)) return false;
  if (!resolveTable(q, f, e)) return false;
  if (f->sqliteName.rfind("hcy_", 0) == 0 || f->attribute == "VW") {
    *e = hostError(kDcNotAuthorized, "42807", "SQL0150", q.file + " in " + f->library + " is read-only.");
    return false;
  }
  // scopes_ owns each Scope through a unique_ptr, so the raw pointers in *scope and scope_ stay
  // valid when the vector grows.
  scopes_.push_back(std::make_unique<Scope>());
  *scope = scopes_.back().get();
  ScopeEntry entry;
  entry.alias = q.file;
  // The correlation name may follow AS or stand alone. Standing alone it must differ from next, or
  // the SET in UPDATE T SET would be read as a name. Without one, the table's own name serves.
  if (acceptKw("AS")) {
    if (!namePart(&entry.alias, e)) return false;
  } else if (cur().name() && !kw(next)) {
    entry.alias = cur().text;
    ++p_;
  }
  entry.columns = f->columns;
  *alias = entry.alias;
  (*scope)->entries.push_back(std::move(entry));
  // Expressions parsed from here on resolve their columns against this table, so callers must run
  // writableTarget before they parse any value or condition.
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
    if (cur().op(".")) {
      ++p_;
      if (!namePart(&n, e)) return false;
    }
    // entries[0] is the entry writableTarget has just added, with a copy of the table's columns.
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
      // A bare marker takes the type and name of the column it is assigned to, as in an INSERT.
      if (x.param && !plan_->params.empty()) plan_->params.back().type = target->type, plan_->params.back().name = target->longName;
      value = x.literalNull ? "NULL" : storeCall(storedSql(x, target->type), target->type);
    }
    sets += (sets.empty() ? "" : ", ") + quoteIdent(target->longName) + " = " + value;
  } while (acceptOp(","));
  std::string where;
  if (acceptKw("WHERE")) {
    Expr w;
    if (!expr(&w, e)) return false;
    where = " WHERE " + w.sql;
  }
  // The table is known to SQLite by sqliteName, but the expressions refer to it by the alias. AS
  // is therefore written even when the statement gave no correlation name.
  plan_->sql = "UPDATE " + quoteIdent(f.sqliteName) + " AS " + quoteIdent(alias) + " SET " + sets + where;
  return true;
}

bool Parser::deleteStatement(SqlError* e) {
  if (!expectKw("FROM", e)) return false;
  FileInfo f;
  Scope* scope = nullptr;
  std::string alias;
  if (!writableTarget("WHERE", &f, &scope, &alias, e)) return false;
  // Without WHERE this stays empty and the DELETE covers the whole table.
  std::string where;
  if (acceptKw("WHERE")) {
    Expr w;
    if (!expr(&w, e)) return false;
    where = " WHERE " + w.sql;
  }
  plan_->sql = "DELETE FROM " + quoteIdent(f.sqliteName) + " AS " + quoteIdent(alias) + where;
  return true;
}

}  // namespace hcy::host::sql
