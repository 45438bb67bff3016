/*
 * Turns the text of one host statement into a Plan. translate checks the size, splits the text
 * into tokens and clears the plan, then Parser::statement chooses a branch by the first keyword.
 * Queries and VALUES fill in SQLite text and result columns, while COMMIT, ROLLBACK and SET SCHEMA
 * store an action that takes effect only when run with a Context. A failed parse can leave the
 * plan partly filled, so use it only after true.
 */
#include "services/host/translator.hpp"

#include "services/host/sql_parser.hpp"

namespace hcy::host {

namespace sql {

bool Parser::statement(SqlError* e) {
  // These words are only peeked at, since query reads them itself.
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
      // An expression without a known type is described as VARCHAR(256).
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
    // acceptKw has moved past the word, so it is the previous token; read it before WORK or HOLD
    // is consumed.
    const bool commit = t_[p_ - 1].text == "COMMIT";
    acceptKw("WORK");
    acceptKw("HOLD");
    plan_->kind = PlanKind::Action;
    plan_->action = [commit](Context& c, SqlError* err) {
      // In autocommit mode no transaction is open and SQLite would reject either statement, so
      // this counts as success.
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
      auto lib = c.store->library(name);
      if (!lib) return *err = notFound(name, "QSYS", "*LIB"), false;
      c.currentLibrary = lib->name;
      return true;
    };
  } else {
    return fail(e);
  }
  acceptOp(";");
  if (cur().kind != Tok::End) return fail(e);
  return true;
}

}  // namespace sql

bool translate(Context& ctx, std::string_view text, Plan* plan, SqlError* error) {
  if (text.size() > 2 * 1024 * 1024) {
    *error = hostError(kDcSqlError, "54001", "SQL0101", "SQL statement too long or complex.");
    return false;
  }
  std::vector<Token> tokens;
  if (!tokenize(text, &tokens, error)) return false;
  *plan = Plan{};
  // A lone token is the end marker.
  if (tokens.size() == 1) {
    *error = hostError(kDcSqlError, "42617", "SQL0198", "Statement string is empty.");
    return false;
  }
  sql::Parser parser(ctx, std::move(tokens), plan);
  return parser.statement(error);
}

}  // namespace hcy::host
