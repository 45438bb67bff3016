// Definitions: CREATE and DROP of libraries, tables, views and indexes; LABEL ON and COMMENT ON.
#include "services/host/sql_parser.hpp"

namespace hcy::host::sql {

// Turns a literal token into the SQL text of a default. A number with a decimal point is quoted so
// that its digits stay as written and do not become a double: 1.50 gives '1.50', while 150 stays
// 150. A token that is neither string nor number gives NULL.
std::string defaultLiteral(const Token& t, const HostType& type) {
  (void)type;
  if (t.kind == Tok::String) return quoteString(t.text);
  if (t.kind == Tok::Number) return t.text.find('.') != std::string::npos ? quoteString(t.text) : t.text;
  return "NULL";
}

// The default of a column whose definition says DEFAULT without a value, as SQL text. Numbers get
// zero, which is quoted for decimal and decimal float. Dates and times get a strftime call, so the
// clock is read when SQLite evaluates the default, not when the table is defined.
std::string implicitDefault(const HostType& t) {
  if (t.isInteger() || t.sqlType == kSqlFloat) return "0";
  if (t.isDecimal() || t.sqlType == kSqlDecfloat) return "'0'";
  if (t.sqlType == kSqlDate) return "strftime('%Y-%m-%d', 'now', 'localtime')";
  if (t.sqlType == kSqlTime) return "strftime('%H.%M.%S', 'now', 'localtime')";
  // %f gives seconds with three decimals, and the literal 000 extends them to six: 12.345 becomes
  // 12.345000.
  if (t.sqlType == kSqlTimestamp) return "strftime('%Y-%m-%d-%H.%M.%f000', 'now', 'localtime')";
  if (t.isBinary()) return "X''";
  return "''";
}

// Reads a name and a type, then the column options in any order until a token fits none of them.
// That token is left for the caller, which expects a comma or the closing parenthesis. Keys are
// not kept in the column but added to constraints as table constraints.
bool Parser::columnDefinition(ColumnInfo* c, std::vector<std::string>* constraints, SqlError* e) {
  if (!namePart(&c->longName, e)) return false;
  if (!castType(&c->type, e)) return false;
  // Set after castType has filled the type and before the options, since NOT NULL and PRIMARY KEY
  // below clear it.
  c->type.nullable = true;
  for (;;) {
    if (kw("NOT") && at(1).kw("NULL")) {
      p_ += 2;
      c->type.nullable = false;
    } else if (kw("WITH") && at(1).kw("DEFAULT")) {
      p_ += 2;
      if (cur().kind == Tok::String || cur().kind == Tok::Number || cur().op("-")) {
        // The minus sign is a token of its own, so after acceptOp the current token is the number.
        // The signed text then replaces the unsigned default: -1.50 gives '-1.50' and -5 gives -5.
        std::string sign = acceptOp("-") ? "-" : "";
        c->defaultSql = defaultLiteral(cur(), c->type);
        if (!sign.empty()) c->defaultSql = cur().kind == Tok::Number && cur().text.find('.') != std::string::npos ? quoteString("-" + cur().text) : "-" + cur().text;
        ++p_;
      } else {
        // No literal follows, so the type supplies the value. The current token is not consumed;
        // the next turn of the loop looks at it.
        c->defaultSql = implicitDefault(c->type);
      }
    } else if (acceptKw("DEFAULT")) {
      if (acceptKw("NULL")) c->defaultSql = "NULL";
      else if (kw("CURRENT") || kw("CURRENT_DATE") || kw("CURRENT_TIME") || kw("CURRENT_TIMESTAMP")) {
        // CURRENT DATE is two tokens and CURRENT_DATE is one, so the first step is taken only for
        // the spaced form. The default itself comes from the column's type.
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
      constraints->push_back("PRIMARY KEY (" + quoteIdent(c->longName) + ")");
      // A key column is not nullable, even without NOT NULL in its definition.
      c->type.nullable = false;
    } else if (acceptKw("UNIQUE")) {
      constraints->push_back("UNIQUE (" + quoteIdent(c->longName) + ")");
    } else if (kw("FOR") && (at(1).kw("COLUMN") || at(1).name()) && !at(1).kw("BIT")) {
      ++p_;
      acceptKw("COLUMN");
      if (!namePart(&c->name, e)) return false;
      // The short name has at most 10 characters; the long name is not limited here.
      if (c->name.size() > 10) {
        *e = hostError(kDcSqlError, "42622", "SQL0107", "Name " + c->name + " too long.");
        return false;
      }
    } else {
      break;
    }
  }
  // Decimal defaults are kept as quoted text, so a whole number is quoted here too: DEFAULT 5
  // becomes '5'. A default that already starts with a quote, such as the implicit '0', is not
  // quoted twice, and NULL must stay a keyword.
  if (c->defaultSql && *c->defaultSql != "NULL" && c->type.isDecimal() && c->defaultSql->front() != '\'') c->defaultSql = quoteString(*c->defaultSql);
  if (!c->type.nullable && !c->defaultSql) {
    // NOT NULL without a default: a value must be given
  }
  return true;
}

namespace {

// The columns of a file made from a query's result.
std::vector<ColumnInfo> columnsOf(const std::vector<ResultColumn>& result) {
  // Only name, text and type come from the query. Defaults, short names and positions keep the
  // initial values of ColumnInfo.
  std::vector<ColumnInfo> cols;
  for (const auto& rc : result) {
    ColumnInfo c;
    c.longName = rc.name;
    c.text = rc.text;
    c.type = rc.type;
    cols.push_back(c);
  }
  return cols;
}

}  // namespace

bool Parser::createStatement(SqlError* e) {
  acceptKw("OR");
  acceptKw("REPLACE");
  if (acceptKw("SCHEMA") || acceptKw("COLLECTION") || acceptKw("LIBRARY")) return createSchema(e);
  // Only an index is unique: CREATE UNIQUE TABLE (or VIEW) is refused at the token after UNIQUE.
  const bool unique = acceptKw("UNIQUE");
  // The check comes before INDEX is accepted, so the error arises at the token that follows
  // UNIQUE.
  if (unique && !kw("INDEX")) return fail(e);
  if (acceptKw("INDEX")) return createIndex(unique, e);
  if (acceptKw("VIEW")) return createView(e);
  if (!expectKw("TABLE", e)) return false;
  return createTable(e);
}

bool Parser::createSchema(SqlError* e) {
  std::string name;
  if (!namePart(&name, e)) return false;
  plan_->kind = PlanKind::Action;
  // Parsing changes nothing in the store; it only records this action for later. The name is
  // captured by value because the local variable is gone by the time the action runs.
  plan_->action = [name](Context& c, SqlError* err) { return c.store->createLibrary(name, "", err); };
  return true;
}

bool Parser::createIndex(bool unique, SqlError* e) {
  QName idx, tbl;
  if (!qualifiedName(&idx, e) || !expectKw("ON", e) || !qualifiedName(&tbl, e) || !expectOp("(", e)) return false;
  FileInfo f;
  if (!resolveTable(tbl, &f, e)) return false;
  std::vector<std::string> cols;
  do {
    std::string n;
    if (!namePart(&n, e)) return false;
    std::string col;
    // Either name finds the column, but the index is built on the long name, the one used in the
    // generated SQL.
    for (const auto& c : f.columns)
      if (c.longName == n || c.name == n) col = c.longName;
    if (col.empty()) {
      *e = hostError(kDcSqlError, "42703", "SQL0205", "Column " + n + " not in table " + f.name + ".");
      return false;
    }
    // The comma expression consumes an optional ASC and yields an empty string, ascending being
    // SQLite's default order.
    std::string dir = acceptKw("DESC") ? " DESC" : (acceptKw("ASC"), "");
    cols.push_back(quoteIdent(col) + dir);
  } while (acceptOp(","));
  if (!expectOp(")", e)) return false;
  // An index without a library goes into the library of its table, which may differ from the
  // current one.
  const std::string libName = idx.library.empty() ? f.library : idx.library;
  plan_->kind = PlanKind::Action;
  plan_->action = [libName, idx, f, cols, unique](Context& c, SqlError* err) {
    auto lib = c.store->library(libName);
    if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
    FileInfo created;
    // The catalog entry, of attribute IX and without columns, has to come first: its id makes the
    // SQLite name. An id of 12 gives the index "I12".
    if (!c.store->createFile(*lib, idx.file, {}, "IX", "D", "", {}, &created, err)) return false;
    std::string list;
    for (const auto& k : cols) list += (list.empty() ? "" : ", ") + k;
    return c.store->exec(std::string(unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") + " \"I" + std::to_string(created.id) +
                             "\" ON " + quoteIdent(f.sqliteName) + " (" + list + ")",
                         err);
  };
  return true;
}

bool Parser::createView(SqlError* e) {
  QName v;
  if (!qualifiedName(&v, e)) return false;
  // A list of column names after the view name is refused; the names come from the query.
  if (cur().op("(")) return fail(e);
  if (!expectKw("AS", e)) return false;
  std::string sub;
  std::vector<ResultColumn> cols;
  if (!query(&sub, &cols, nullptr, e)) return false;
  // SQLite does not allow parameters in a view, since its query is stored and run later with
  // nothing to bind. This can be tested only after query has collected the markers.
  if (!plan_->params.empty()) return fail(e);
  const std::vector<ColumnInfo> vc = columnsOf(cols);
  std::string libName = v.library;
  if (libName.empty()) libName = ctx_.currentLibrary;
  plan_->kind = PlanKind::Action;
  plan_->action = [libName, v, vc, sub](Context& c, SqlError* err) {
    auto lib = c.store->library(libName);
    if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
    FileInfo created;
    if (!c.store->createFile(*lib, v.file, vc, "VW", "D", "", {}, &created, err)) return false;
    std::string names;
    // The view gets an explicit column list, taken from the file createFile returned. Its users
    // therefore see these names and not those the translated query gives its columns.
    for (const auto& col : created.columns) names += (names.empty() ? "" : ", ") + quoteIdent(col.longName);
    return c.store->exec("CREATE VIEW \"V" + std::to_string(created.id) + "\" (" + names + ") AS " + sub, err);
  };
  return true;
}

bool Parser::createTable(SqlError* e) {
  QName q;
  if (!qualifiedName(&q, e)) return false;
  // Unlike an index, a table without a library goes into the current library.
  std::string libName = q.library.empty() ? ctx_.currentLibrary : q.library;
  std::vector<ColumnInfo> cols;
  std::vector<std::string> constraints;
  if (acceptKw("LIKE")) {
    if (!likeColumns(&cols, e)) return false;
  } else if (acceptKw("AS")) {
    // createTableAs records its own action, so the one below must not replace it. The LIKE form
    // does reach it, with an empty list of constraints.
    return createTableAs(q, libName, e);
  } else if (!tableElements(q, &cols, &constraints, e)) {
    return false;
  }
  plan_->kind = PlanKind::Action;
  plan_->action = [libName, q, cols, constraints](Context& c, SqlError* err) {
    auto lib = c.store->library(libName);
    if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
    // The null pointer stands where the other definitions pass a FileInfo to be filled; nothing
    // more is done with the new file here.
    return c.store->createFile(*lib, q.file, cols, "TB", "D", "", constraints, nullptr, err);
  };
  return true;
}

// LIKE ref [INCLUDING | EXCLUDING ...]: the columns of the reference file.
bool Parser::likeColumns(std::vector<ColumnInfo>* cols, SqlError* e) {
  QName r;
  if (!qualifiedName(&r, e)) return false;
  FileInfo ref;
  if (!resolveTable(r, &ref, e)) return false;
  // An option is its keyword and the identifiers after it, up to the next INCLUDING or EXCLUDING.
  while (kw("INCLUDING") || kw("EXCLUDING")) {
    p_ += 1;
    while (cur().kind == Tok::Ident && !kw("INCLUDING") && !kw("EXCLUDING")) ++p_;
  }
  *cols = ref.columns;
  return true;
}

// AS (query) WITH [NO] DATA.
bool Parser::createTableAs(const QName& q, const std::string& libName, SqlError* e) {
  if (!expectOp("(", e)) return false;
  std::string sub;
  std::vector<ResultColumn> rcs;
  if (!query(&sub, &rcs, nullptr, e, true) || !expectOp(")", e)) return false;
  const bool withData = kw("WITH") && at(1).kw("DATA");
  // The clause is required: after the query either WITH DATA or WITH NO DATA must follow.
  if (!((kw("WITH") && (at(1).kw("DATA") || (at(1).kw("NO") && at(2).kw("DATA")))))) return fail(e);
  // WITH NO DATA is three tokens and WITH DATA is two.
  p_ += at(1).kw("NO") ? 3 : 2;
  const std::vector<ColumnInfo> cols = columnsOf(rcs);
  plan_->kind = PlanKind::Action;
  plan_->action = [libName, q, cols, sub, withData](Context& c, SqlError* err) {
    auto lib = c.store->library(libName);
    if (!lib) return *err = notFound(libName, "QSYS", "*LIB"), false;
    FileInfo created;
    // The table must exist before it can be filled, and the INSERT below takes its SQLite name and
    // column types from created.
    if (!c.store->createFile(*lib, q.file, cols, "TB", "D", "", {}, &created, err)) return false;
    // For WITH NO DATA the query has served only to give the columns.
    if (!withData) return true;
    std::string sel;
    for (size_t k = 0; k < created.columns.size(); ++k)
      sel += (k ? ", " : "") + storeCall("q.\"c" + std::to_string(k + 1) + "\"", created.columns[k].type);
    return c.store->exec("INSERT INTO " + quoteIdent(created.sqliteName) + " SELECT " + sel + " FROM (" + sub + ") AS q", err);
  };
  return true;
}

// ( column definition | table constraint, ... )
bool Parser::tableElements(const QName& q, std::vector<ColumnInfo>* cols, std::vector<std::string>* constraints, SqlError* e) {
  if (!expectOp("(", e)) return false;
  do {
    if (kw("PRIMARY") || kw("UNIQUE") || kw("CONSTRAINT")) {
      if (!tableConstraint(q, cols, constraints, e)) return false;
      // Jumps to the loop condition, which still consumes the comma after the constraint.
      continue;
    }
    ColumnInfo c;
    if (!columnDefinition(&c, constraints, e)) return false;
    // Compared before the new column is added, so it is never compared with itself.
    for (const auto& other : *cols)
      if (other.longName == c.longName) {
        *e = hostError(kDcSqlError, "42711", "SQL0612", c.longName + " is a duplicate column name.");
        return false;
      }
    cols->push_back(c);
  } while (acceptOp(","));
  if (!expectOp(")", e)) return false;
  if (cols->empty() || cols->size() > 8000) return fail(e);
  return true;
}

// [CONSTRAINT name] PRIMARY KEY (cols) | UNIQUE (cols), over the columns defined before it.
bool Parser::tableConstraint(const QName& q, std::vector<ColumnInfo>* cols, std::vector<std::string>* constraints, SqlError* e) {
  // The name of a constraint is read but not passed on; the constraint text begins with its kind.
  if (acceptKw("CONSTRAINT")) {
    std::string n;
    if (!namePart(&n, e)) return false;
  }
  // When neither kind is found, expectKw has already reported the error, and the empty kind only
  // signals failure to the next line.
  std::string kind = acceptKw("UNIQUE") ? "UNIQUE" : (expectKw("PRIMARY", e) && expectKw("KEY", e) ? "PRIMARY KEY" : "");
  if (kind.empty()) return false;
  if (!expectOp("(", e)) return false;
  std::string list;
  do {
    std::string n;
    if (!namePart(&n, e)) return false;
    std::string col;
    // Not const, because a primary key also makes its columns not nullable. Columns defined after
    // the constraint are not in cols yet and are reported as missing.
    for (auto& c : *cols)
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
  constraints->push_back(kind + " (" + list + ")");
  return true;
}

bool Parser::dropStatement(SqlError* e) {
  if (acceptKw("SCHEMA") || acceptKw("COLLECTION")) {
    std::string name;
    if (!namePart(&name, e)) return false;
    // The || stops after the first match, so at most one of the two words is consumed.
    acceptKw("CASCADE") || acceptKw("RESTRICT");
    plan_->kind = PlanKind::Action;
    plan_->action = [name](Context& c, SqlError* err) { return c.store->dropLibrary(name, err); };
    return true;
  }
  if (!(acceptKw("TABLE") || acceptKw("VIEW") || acceptKw("INDEX"))) return fail(e);
  QName q;
  if (!qualifiedName(&q, e)) return false;
  acceptKw("CASCADE") || acceptKw("RESTRICT");
  plan_->kind = PlanKind::Action;
  plan_->action = [q](Context& c, SqlError* err) {
    // The file is looked up when the action runs. Without a library the search list is walked in
    // order and only the first match is dropped; a library in the list that doesn't exist is
    // passed over.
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
    // The table is resolved while parsing, so an unknown one fails at once, and the action needs
    // only the id.
    const int64_t id = f.id;
    plan_->kind = PlanKind::Action;
    // Texts are cut to 50, here and for columns, rather than refused.
    plan_->action = [id, text](Context& c, SqlError* err) { return c.store->setFileText(id, text.substr(0, 50), err); };
    return true;
  }
  if (!expectKw("COLUMN", e)) return false;
  std::vector<std::pair<std::string, std::string>> labels;
  QName q;
  std::string first;
  if (!namePart(&first, e)) return false;
  // What the first name means depends on what follows. LIB/T.C gives library, file and column,
  // LIB/T ( gives library and file, and T.C gives file and column. With no separator the name is
  // the file and a list must follow.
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
      q.file = first;
      labels.push_back({second, ""});
    }
  } else {
    q.file = first;
  }
  // No label so far means the list form, where each column brings its own text. Otherwise the
  // single column is already in labels with an empty text, filled in below.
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
  std::vector<std::pair<int, std::string>> updates;
  for (const auto& [col, text] : labels) {
    // 0 means not found, which relies on catalog positions starting at 1.
    int pos = 0;
    for (const auto& c : f.columns)
      if (c.longName == col || c.name == col) pos = c.position;
    if (!pos) {
      *e = hostError(kDcSqlError, "42703", "SQL0205", "Column " + col + " not in table " + f.name + " in " + f.library + ".");
      return false;
    }
    // Columns are resolved to positions before the action is recorded, so one unknown name in a
    // list fails the statement before any text is set.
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

}  // namespace hcy::host::sql
