// Queries: SELECT with its FROM, WHERE, GROUP BY, HAVING, set operations, ORDER BY and the tail clauses.
#include "services/host/sql_parser.hpp"


namespace hcy::host::sql {

// Reads one item of the FROM clause: a nested query, a table function or a named file. The entry
// joins the scope only at the end, once its alias and columns are complete, so a failed item
// leaves the scope as it was.
bool Parser::tableRef(Scope* scope, std::string* sql, SqlError* e) {
  ScopeEntry entry;
  if (cur().op("(")) {
    ++p_;
    std::string sub;
    std::vector<ResultColumn> cols;
    // The nested query gets scope_ as its parent. While queryTerm reads a FROM clause, that is the
    // scope of the enclosing query, so the nested query does not see the tables beside it.
    if (!query(&sub, &cols, scope_, e) || !expectOp(")", e)) return false;
    acceptKw("AS");
    if (!namePart(&entry.alias, e)) return false;
    for (size_t i = 0; i < cols.size(); ++i) {
      // The result names of the nested query become its column names: SELECT A AS X makes X the
      // long name that the outer query refers to.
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
    // The test waits until the arguments and both closing parentheses are read. The function is
    // accepted unqualified or in QSYS2, and needs at least two arguments because the SQL below
    // uses the first two.
    if (fn.file != "OBJECT_STATISTICS" || (fn.library != "QSYS2" && !fn.library.empty()) || args.size() < 2) {
      *e = hostError(kDcNotFound, "42704", "SQL0204", fn.file + " in " + (fn.library.empty() ? "*LIBL" : fn.library) + " type *N not found.");
      return false;
    }
    acceptKw("AS");
    if (!namePart(&entry.alias, e)) return false;
    const HostType c10 = makeType(kSqlChar, 10, 0, 0, false);
    entry.columns = {pseudoColumn("OBJNAME", c10), pseudoColumn("OBJLONGNAME", makeType(kSqlVarchar, 128, 0, 0, false)),
                     pseudoColumn("OBJTYPE", makeType(kSqlChar, 8, 0, 0, false)), pseudoColumn("OBJTEXT", makeType(kSqlVarchar, 50, 0, 0, false))};
    // The first argument selects the library and the second the kind of object. The type test
    // stands in both halves of the UNION ALL, so '*FILE' empties the library half and '*LIB' the
    // file half.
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
    // Without an alias the table goes by the file name as written, not by its SQLite name, so
    // FILE.COL still resolves when an override has changed the table to a member such as M42.
    entry.alias = q.file;
    if (acceptKw("AS")) {
      if (!namePart(&entry.alias, e)) return false;
    } else if (cur().name() && !isClauseKeyword(cur())) {
      entry.alias = cur().text;
      ++p_;
    }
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
  // Commas and joins are taken from left to right until a token fits neither, which is left for
  // queryTerm.
  for (;;) {
    if (acceptOp(",")) {
      if (!tableRef(scope, &piece, e)) return false;
      *sql += ", " + piece;
      continue;
    }
    std::string join;
    // Each accepted form leaves p_ on the word JOIN, which the shared step below passes. LEFT
    // OUTER JOIN moves two tokens here, INNER JOIN one and a plain JOIN none.
    if (kw("JOIN")) join = "JOIN";
    else if (kw("INNER") && at(1).kw("JOIN")) join = "INNER JOIN", ++p_;
    else if ((kw("LEFT") || kw("RIGHT") || kw("FULL")) && (at(1).kw("JOIN") || (at(1).kw("OUTER") && at(2).kw("JOIN")))) {
      join = cur().text + " JOIN";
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
      // The condition is read in the scope being filled, so it can name the tables joined so far,
      // including the one just read. scope_ is put back before the result is tested, so a failure
      // restores it too.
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

bool Parser::queryTerm(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, Scope* own, SqlError* e,
                       bool aliasColumns) {
  // SQLite takes no parenthesized query as an operand of a set operation, so it is wrapped as a
  // derived table. The scope `own` stays empty in this case.
  if (acceptOp("(")) {
    if (!query(sql, cols, parent, e, aliasColumns) || !expectOp(")", e)) return false;
    *sql = "SELECT * FROM (" + *sql + ")";
    return true;
  }
  if (!expectKw("SELECT", e)) return false;
  std::string head = "SELECT ";
  // The operand of a set operation compares its columns in the sort sequence, as DISTINCT does; the
  // queries nested in it do not inherit that.
  const bool setOperand = setOperand_;
  setOperand_ = false;
  const bool distinct = acceptKw("DISTINCT");
  if (distinct) head += "DISTINCT ";
  else acceptKw("ALL");
  // The select list is translated after the FROM clause, whose tables it names.
  const size_t listStart = p_;
  // This pass only finds the end of the select list. Depth keeps the FROM of a nested query, as in
  // SELECT (SELECT MAX(A) FROM T), from ending it, and an unmatched closing parenthesis ends a
  // query without FROM that is itself nested.
  int depth = 0;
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
  // Each term collects its own columns and aggregates. The enclosing query's are set aside here
  // and put back at the end, so a nested aggregate does not make the outer query a grouped one.
  const Grouping outer = grouping_;
  grouping_ = {};
  std::string from;
  // In SELECT ? FROM T JOIN U ON U.K = ? the marker of the join is read first. It is cut from the
  // plan here and appended again after the select list, so the plan holds the markers in the order
  // of the text.
  const size_t paramMark = plan_->params.size();
  std::vector<ParamInfo> fromParams;
  size_t afterFrom = listEnd;
  if (acceptKw("FROM")) {
    const Scope* saved = scope_;
    // The tables of a FROM clause see the enclosing query, not each other; only the ON conditions
    // switch to this term's scope.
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
  // From here on, columns that expressions read are noted against this term, for the check in
  // groupingValid.
  grouping_.scope = own;
  std::string list;
  int position = 0;
  do {
    ++position;
    std::string item;
    if (cur().op("*")) {
      ++p_;
      // The star is written out column by column, so that cols describes exactly the columns the
      // SQL returns, in the same order.
      for (const auto& entry : own->entries)
        for (const auto& c : entry.columns) {
          item += (item.empty() ? "" : ", ") + quoteIdent(entry.alias) + "." + quoteIdent(c.longName);
          cols->push_back({c.longName, c.name, c.text, c.type});
          // The index is that of the part this item is about to get; the whole star shares one
          // part, which is pushed at the end of the loop.
          grouping_.loose.push_back({&c, grouping_.parts.size()});
        }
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
          grouping_.loose.push_back({&c, grouping_.parts.size()});
        }
      }
      if (!found) {
        *e = hostError(kDcSqlError, "42703", "SQL5001", "Column qualifier " + q + " undefined.");
        return false;
      }
    } else {
      Expr x;
      // Must be set before the expression is read, because columns are noted during the reading,
      // while the text they belong to is pushed only afterwards.
      grouping_.part = grouping_.parts.size();
      if (!expr(&x, e)) return false;
      grouping_.parts.push_back(x.sql);
      ResultColumn rc;
      rc.type = x.type;
      if (x.column) rc.name = x.column->longName, rc.systemName = x.column->name, rc.text = x.column->text;
      else {
        char buf[16];
        // An expression without a name is called by its position: the third item, say A + 1,
        // becomes 00003 unless an alias follows.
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
      // The system name is the first ten characters of the alias: CUSTOMER_NUMBER gives
      // CUSTOMER_N.
      if (!alias.empty()) rc.name = alias, rc.systemName = alias.substr(0, 10);
      // Expression results compare as their host type does (ORDER BY position, UNION); character data
      // in the sort sequence, which DISTINCT follows for columns too.
      std::string itemSql = x.sql;
      if (!x.column) {
        if (rc.type.isDecimal() || rc.type.sqlType == kSqlDecfloat) itemSql = "(" + itemSql + ") COLLATE HCYDEC";
        else if (rc.type.isDateTime()) itemSql = "(" + itemSql + ") COLLATE HCYDT";
        else if (isCharacterData(rc.type)) itemSql = sorted(x);
        else if (rc.type.isText() && !rc.type.isBinary()) itemSql = "(" + itemSql + ") COLLATE HCYCHAR";
      } else if (distinct || setOperand) {
        itemSql = sorted(x);
      }
      // With aliasColumns the number counts result columns, not items: after a star of three
      // columns the next expression is c4.
      item = itemSql + " AS " + quoteIdent(aliasColumns ? "c" + std::to_string(cols->size() + 1) : rc.name);
      // An expression without a known type is described as VARCHAR(256), so the caller finds a
      // type on each such column.
      if (rc.type.sqlType == 0) rc.type = makeType(kSqlVarchar, 256);
      cols->push_back(rc);
    }
    list += (list.empty() ? "" : ", ") + item;
    // Keeps one part per item, since the indexes in `loose` point into this list. Expressions have
    // pushed theirs already.
    if (grouping_.parts.size() < static_cast<size_t>(position)) grouping_.parts.push_back(item);  // a * item
  } while (acceptOp(","));
  // The second reading must stop exactly where the first pass did; tokens left over mean that the
  // list is malformed.
  if (p_ != listEnd) {
    scope_ = saved;
    return fail(e);
  }
  plan_->params.insert(plan_->params.end(), fromParams.begin(), fromParams.end());
  p_ = afterFrom;
  std::string rest;
  // WHERE filters rows before they are grouped, so its columns are free of the grouping rule and
  // are not to be noted.
  grouping_.scope = nullptr;
  if (acceptKw("WHERE")) {
    Expr w;
    if (!expr(&w, e)) return false;
    rest += " WHERE " + w.sql;
  }
  grouping_.grouped = kw("GROUP") && at(1).kw("BY");
  if (grouping_.grouped) {
    p_ += 2;
    std::string g;
    do {
      // The columns a grouping expression reads are noted apart from those of the select list.
      grouping_.scope = own;
      const size_t mark = grouping_.loose.size();
      Expr x;
      if (!expr(&x, e)) return false;
      // For GROUP BY A + B the column is null and `reads` becomes A and B, which lets
      // groupingValid accept those columns inside a matching expression.
      Grouping::Group group{x.sql, x.column, {}};
      for (size_t k = mark; k < grouping_.loose.size(); ++k) group.reads.push_back(grouping_.loose[k].column);
      // Drops the columns just noted, which would otherwise be checked as if they stood in the
      // select list.
      grouping_.loose.resize(mark);
      grouping_.groups.push_back(std::move(group));
      grouping_.scope = nullptr;
      // Grouping in the sort sequence puts values that it treats as equal into one group.
      g += (g.empty() ? "" : ", ") + sorted(x);
    } while (acceptOp(","));
    rest += " GROUP BY " + g;
  }
  if (acceptKw("HAVING")) {
    grouping_.scope = own;
    // HAVING is held to the same rule as the select list, so it gets a part of its own.
    grouping_.part = grouping_.parts.size();
    Expr h;
    if (!expr(&h, e)) return false;
    grouping_.parts.push_back(h.sql);
    rest += " HAVING " + h.sql;
  }
  // No result names are passed, so within the term itself an alias does not excuse a column; that
  // is allowed only for ORDER BY.
  if (!groupingValid(nullptr, e)) return false;
  // ORDER BY of a query of this term alone is read under the same rule.
  grouping_.scope = own;
  termGrouping_ = std::move(grouping_);
  grouping_ = outer;
  scope_ = saved;
  *sql = head + list + (from.empty() ? "" : " FROM " + from) + rest;
  return true;
}

// With GROUP BY A, the list A, SUM(B) passes, while A, B fails on B with SQL0122. Without GROUP
// BY, SELECT B, SUM(C) fails in the same way, as there is no group that B could match.
bool Parser::groupingValid(const std::vector<ResultColumn>* results, SqlError* e) const {
  const Grouping& g = grouping_;
  // Aggregates without GROUP BY make the whole table one group: a column beside them has no one value.
  if (!g.grouped && g.aggregates == 0) return true;
  for (const Grouping::Loose& l : g.loose) {
    const std::string& part = g.parts[l.part];
    // A column passes if it is itself grouped, or if a grouping expression reads it and that
    // expression's text occurs in the item: GROUP BY A + B allows (A + B) * 2 but not A alone. The
    // comparison is on translated SQL, so both places must translate alike.
    const bool grouped = std::any_of(g.groups.begin(), g.groups.end(), [&](const Grouping::Group& group) {
      if (group.column == l.column) return true;
      return std::find(group.reads.begin(), group.reads.end(), l.column) != group.reads.end() &&
             part.find(group.sql) != std::string::npos;
    });
    const bool named = results && std::any_of(results->begin(), results->end(),
                                              [&](const ResultColumn& r) { return r.name == l.column->longName; });
    if (grouped || named) continue;
    *e = hostError(kDcSqlError, "42803", "SQL0122", "Column " + l.column->longName + " or expression in SELECT list not valid.");
    return false;
  }
  return true;
}

bool Parser::orderBy(std::string* sql, Scope* scope, const std::vector<ResultColumn>& cols, SqlError* e) {
  if (!(kw("ORDER") && at(1).kw("BY"))) return true;
  p_ += 2;
  const Scope* saved = scope_;
  scope_ = scope;
  std::string o;
  do {
    Expr x;
    grouping_.part = grouping_.parts.size();
    if (!expr(&x, e)) return false;
    grouping_.parts.push_back(x.sql);
    // A position orders by its result column, in the sort sequence when that is character data.
    const std::string& n = x.sql;
    // A translated item of one to four digits is a position. ORDER BY 2 takes the type of the
    // second result column, so character data there follows the sort sequence; a number outside
    // the list keeps its own type.
    const bool position = !n.empty() && n.size() < 5 && n.find_first_not_of("0123456789") == std::string::npos;
    if (position) {
      const size_t k = std::stoul(n);
      if (k >= 1 && k <= cols.size()) x.type = cols[k - 1].type;
    }
    // A decimal expression is kept as text: it orders by value, as its select item does.
    const bool decimal = x.type.isDecimal() || x.type.sqlType == kSqlDecfloat;
    o += (o.empty() ? "" : ", ") + (!position && !x.column && decimal ? "(" + x.sql + ") COLLATE HCYDEC" : sorted(x));
    if (acceptKw("DESC")) o += " DESC";
    else acceptKw("ASC");
  } while (acceptOp(","));
  scope_ = saved;
  *sql += " ORDER BY " + o;
  return true;
}

// FETCH FIRST, OPTIMIZE FOR, FOR FETCH ONLY / READ ONLY / UPDATE, WITH isolation: in any order.
bool Parser::tail(std::string* sql, SqlError* e) {
  // Only FETCH FIRST and LIMIT add to the SQL. The other clauses are checked and dropped, and the
  // first token that starts none of them ends the loop successfully.
  for (;;) {
    if (kw("FETCH") && (at(1).kw("FIRST") || at(1).kw("NEXT"))) {
      p_ += 2;
      // The count may be left out: FETCH FIRST ROW ONLY becomes LIMIT 1.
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
      return true;
    }
  }
}

// Whether the query from here on has a UNION, EXCEPT or INTERSECT that removes duplicates.
bool Parser::setOperationFollows() const {
  int depth = 0;
  // A closing parenthesis below the starting depth ends the query being looked at. UNION ALL does
  // not count but the scan goes on, so A UNION ALL B UNION C gives true for the whole query.
  for (size_t k = p_; k < t_.size() && t_[k].kind != Tok::End; ++k) {
    const Token& t = t_[k];
    if (t.op("(")) ++depth;
    else if (t.op(")") && --depth < 0) return false;
    else if (depth == 0 && ((t.kw("UNION") && !(k + 1 < t_.size() && t_[k + 1].kw("ALL"))) || t.kw("EXCEPT") || t.kw("INTERSECT")))
      return true;
  }
  return false;
}

bool Parser::query(std::string* sql, std::vector<ResultColumn>* cols, const Scope* parent, SqlError* e, bool aliasColumns) {
  // The guard below does not exist yet at this point, so this return lowers the depth itself;
  // later returns leave that to the guard.
  if (++depth_ > kMaxDepth) return --depth_, tooComplex(e);
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  // Scopes are held by pointer so that their addresses survive growth of the vector; parent links
  // and the saved grouping refer to them.
  scopes_.push_back(std::make_unique<Scope>());
  Scope* own = scopes_.back().get();
  const bool sets = setOperationFollows();
  setOperand_ = sets;
  if (!queryTerm(sql, cols, parent, own, e, aliasColumns)) return false;
  const Scope* first = own;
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
    // Set again for each operand, because queryTerm clears the flag when it starts a SELECT.
    setOperand_ = sets;
    if (!queryTerm(&right, &more, parent, next, e, aliasColumns)) return false;
    if (more.size() != cols->size()) {
      *e = hostError(kDcSqlError, "42826", "SQL0421", "Operands of " + op + " not compatible.");
      return false;
    }
    for (size_t k = 0; k < cols->size(); ++k) {
      HostType& a = (*cols)[k].type;
      const HostType& b = more[k].type;
      // The first operand's columns are widened to describe both: CHAR(10) with VARCHAR(30)
      // becomes VARCHAR(30). Differing integer and decimal types take the type that adding them
      // would give.
      if (a.sqlType != b.sqlType && a.isText() && b.isText()) {
        a.sqlType = a.isGraphic() ? kSqlVargraphic : kSqlVarchar;
        a.length = std::max(a.length, b.length);
      } else if (a.sqlType != b.sqlType && (a.isDecimal() || a.isInteger()) && (b.isDecimal() || b.isInteger())) {
        a = numericResult(a, b, '+');
      }
      // A column may be null in the result if it may be in either operand.
      a.nullable = a.nullable || b.nullable;
    }
    *sql += " " + op + " " + right;
    own = next;
  }
  // ORDER BY after a set operation names result columns, those of no one term.
  Grouping term = std::exchange(termGrouping_, {});
  if (own != first) term = {};
  // Lends the term's grouping to orderBy, which adds its own columns to it, and to groupingValid,
  // which now also accepts result names. The second swap comes before the test, so the enclosing
  // query's grouping returns on failure too.
  std::swap(grouping_, term);
  const bool ordered = orderBy(sql, own, *cols, e) && groupingValid(cols, e);
  std::swap(grouping_, term);
  if (!ordered) return false;
  return tail(sql, e);
}

}  // namespace hcy::host::sql
