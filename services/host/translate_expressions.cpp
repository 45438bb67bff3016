// Expressions: predicates, arithmetic, column references, function calls and literals.
#include "services/host/sql_parser.hpp"

#include "services/host/forms.hpp"


namespace hcy::host::sql {

// Nested expressions come back through here: parentheses, function arguments, CASE branches and
// the values of an IN list. depth_ counts those levels, so a deeply nested statement ends as a
// host error instead of exhausting the call stack.
bool Parser::expr(Expr* out, SqlError* e) {
  if (++depth_ > kMaxDepth) return tooComplex(e);
  const bool ok = orExpr(out, e);
  --depth_;
  return ok;
}

bool Parser::tooComplex(SqlError* e) {
  *e = hostError(kDcSqlError, "54001", "SQL0101", "SQL statement too long or complex.");
  return false;
}


// Precedence lies in the chain of calls, loosest first: orExpr, andExpr, notExpr, predicate,
// concatExpr, addExpr, mulExpr, unary, primary. Each level wraps what it builds in parentheses, so
// SQLite groups the text as it was parsed here whatever its own precedence is. A OR B AND C
// becomes (A OR (B AND C)).
bool Parser::orExpr(Expr* out, SqlError* e) {
  if (!andExpr(out, e)) return false;
  while (acceptKw("OR")) {
    Expr r;
    if (!andExpr(&r, e)) return false;
    out->sql = "(" + out->sql + " OR " + r.sql + ")";
    // The result is a truth value held as an integer. Clearing column keeps a later step from
    // treating the condition as the bare column it began with.
    out->type = makeType(kSqlInteger), out->column = nullptr;
  }
  return true;
}

bool Parser::andExpr(Expr* out, SqlError* e) {
  if (!notExpr(out, e)) return false;
  while (acceptKw("AND")) {
    Expr r;
    if (!notExpr(&r, e)) return false;
    out->sql = "(" + out->sql + " AND " + r.sql + ")";
    out->type = makeType(kSqlInteger), out->column = nullptr;
  }
  return true;
}

bool Parser::notExpr(Expr* out, SqlError* e) {
  if (acceptKw("NOT")) {
    // The recursion takes a run of NOTs, and NOT binds looser than a comparison: NOT A = 1 negates
    // the whole comparison.
    if (!notExpr(out, e)) return false;
    out->sql = "(NOT " + out->sql + ")";
    out->column = nullptr;
    return true;
  }
  return predicate(out, e);
}

// A '?' compared with a column takes the column's type.
void Parser::typeParam(Expr& maybeParam, const Expr& other) {
  // Nothing happens unless the operand is a marker registered in the plan and the other side has a
  // known type, so callers may pass both operands in either order without checking first.
  if (maybeParam.param && maybeParam.paramIndex < plan_->params.size() && other.type.sqlType) {
    plan_->params[maybeParam.paramIndex].type = other.type;
    // The marker takes the column's type but not its nullability: a null may be bound even where
    // the column is NOT NULL.
    plan_->params[maybeParam.paramIndex].type.nullable = true;
    // The comparison reads the marker as a value of that type too, not as text.
    if (!other.param) maybeParam.type = plan_->params[maybeParam.paramIndex].type;
  }
}

// A string literal compared with a date, time or timestamp is a value of that type, written in the
// connection's format or in the ISO, USA, EUR or JIS form; one that is none of them is the host's
// error, never a comparison of texts.
bool Parser::dateLiteral(Expr& maybeLiteral, const Expr& other, SqlError* e) {
  // Comparing sql with the quoted text proves that the operand is still the bare literal.
  // concatExpr leaves literalText set on its left operand, so without this test 'A' || 'B' would
  // be replaced by a value made from 'A' alone.
  if (!maybeLiteral.literalText || !other.type.isDateTime() || maybeLiteral.sql != quoteString(*maybeLiteral.literalText))
    return true;
  static const DcAttributes kIso;
  std::string stored;
  if (!storedDateTimeLiteral(*maybeLiteral.literalText, other.type.sqlType, ctx_.attributes ? *ctx_.attributes : kIso, &stored, e))
    return false;
  // The literal is rewritten in the stored form, so the comparison is between two values of one
  // form. Dropping literalText marks it as converted, and a second pass then leaves it alone.
  maybeLiteral.sql = quoteString(stored);
  maybeLiteral.type = other.type;
  maybeLiteral.literalText.reset();
  return true;
}

// A hexadecimal literal compared with character or graphic data is its bytes as text, as it is
// where it is joined or stored there: SQLite orders every text below every blob, so compared as bytes
// it never equals the text and is above all of them.
void Parser::hexAsText(Expr& maybeHex, const Expr& other) {
  const std::string& s = maybeHex.sql;
  // The first quote after the opening one must be the last character, so the text is one whole
  // X'...' literal and not a longer expression that happens to start and end like one. X'' passes
  // too, with size 3.
  const bool hex = s.size() >= 3 && s[0] == 'X' && s[1] == '\'' && s.back() == '\'' && s.find('\'', 2) == s.size() - 1;
  // A marker on the other side is left out because its type may be just the default text type,
  // which says nothing about the data.
  if (!hex || other.param || !other.type.isText() || other.type.isBinary()) return;
  maybeHex.sql = "CAST(" + s + " AS TEXT)";
  maybeHex.type = makeType(kSqlVarchar, maybeHex.type.length, 0, 0, false);
}

// Reads the text as the given type and returns its stored form. An empty stored means that no
// reader accepted it, which also covers a sqlType other than date, time and timestamp. For a date,
// 2024-13-01 has the right kind of characters and gives SQL0181, while HELLO gives SQL0180.
bool storedDateTimeLiteral(const std::string& text, int16_t sqlType, const DcAttributes& a, std::string* stored, SqlError* e) {
  DateTimeValue v;
  stored->clear();
  if (sqlType == kSqlDate && parseDateText(text, a, &v)) *stored = storedDate(v);
  else if (sqlType == kSqlTime && parseTimeText(text, a, &v)) *stored = storedTime(v);
  else if (sqlType == kSqlTimestamp && parseTimestampText(text, &v)) *stored = storedTimestamp(v);
  if (!stored->empty()) return true;
  // Digits and separators in a form that is no date (a month 13, a 30th of February) are a bad value;
  // anything else is a bad syntax.
  const bool shaped = !text.empty() && text.find_first_not_of("0123456789/-.:, APM") == std::string::npos &&
                      text.find_first_of("0123456789") != std::string::npos;
  *e = shaped ? hostError(kDcValueError, "22007", "SQL0181", "Value in date, time or timestamp string not valid.")
              : hostError(kDcValueError, "22007", "SQL0180", "Syntax of date, time or timestamp value not valid.");
  return false;
}

// Tells which types are compared in the character sort sequence. Graphic data has its own
// sequence, and binary, datalink and CLOB values get none.
bool isCharacterData(const HostType& t) {
  return t.isText() && !t.isGraphic() && !t.isBinary() && t.sqlType != kSqlDatalink && t.sqlType != kSqlClob;
}

namespace {

bool isGraphicData(const HostType& t) { return t.isGraphic() && t.sqlType != kSqlDbclob; }

bool isDecimalData(const HostType& t) { return t.isDecimal() || t.sqlType == kSqlDecfloat; }

}  // namespace

// The form for a value with no single partner, such as the argument of MIN and MAX or the left
// side of IN with a subquery. The collation goes on the expression itself because SQLite takes the
// collating sequence of IN from its left operand and that of MIN and MAX from the argument.
std::string Parser::sorted(const Expr& x) {
  if (isGraphicData(x.type)) return "(" + x.sql + ") COLLATE HCYSORTG";
  return isCharacterData(x.type) ? "(" + x.sql + ") COLLATE HCYSORT" : x.sql;
}

// The left operand of a comparison: in the sort sequence when either side is character or graphic
// data; graphic data orders by its code units where the sequence is hexadecimal. Decimals are kept
// as texts: compared with a decimal or an integer they compare by value, with a double as doubles.
std::string Parser::sorted(const Expr& x, const Expr& other) {
  // Graphic is tested before character, so a mix of the two uses the graphic sequence. One
  // explicit COLLATE on the left is enough, since SQLite gives it precedence for the whole
  // comparison.
  if (isGraphicData(x.type) || isGraphicData(other.type)) return "(" + x.sql + ") COLLATE HCYSORTG";
  if (isCharacterData(x.type) || isCharacterData(other.type)) return "(" + x.sql + ") COLLATE HCYSORT";
  const bool dx = isDecimalData(x.type), dother = isDecimalData(other.type);
  if (!dx && !dother) return x.sql;
  // From here on at least one side is a decimal. A double on the left stays as it is, and
  // comparedWith casts the decimal on the right to REAL; the next line handles the mirrored case.
  if (x.type.sqlType == kSqlFloat) return x.sql;
  if (other.type.sqlType == kSqlFloat) return "CAST(" + x.sql + " AS REAL)";
  // SQLite applies a collation when both values are text, so a non-decimal operand is cast to TEXT
  // before HCYDEC compares the two by value. An integer column N against 2.50 becomes (CAST(N AS
  // TEXT)) COLLATE HCYDEC on the left and '2.50' on the right.
  return "(" + (dx ? x.sql : "CAST(" + x.sql + " AS TEXT)") + ") COLLATE HCYDEC";
}

// The right operand of a comparison with x, in the form sorted(x, r) compares it in.
std::string Parser::comparedWith(const Expr& r, const Expr& x) {
  // The branches here mirror those of sorted(x, r) and must change together with them. If one side
  // were cast to REAL and the other left as text, SQLite would compare by storage class instead of
  // by value.
  if (isCharacterData(x.type) || isCharacterData(r.type) || isGraphicData(x.type) || isGraphicData(r.type)) return r.sql;
  const bool dx = isDecimalData(x.type), dr = isDecimalData(r.type);
  if (!dx && !dr) return r.sql;
  if (r.type.sqlType == kSqlFloat) return r.sql;
  if (x.type.sqlType == kSqlFloat) return "CAST(" + r.sql + " AS REAL)";
  return dr ? r.sql : "CAST(" + r.sql + " AS TEXT)";
}

bool Parser::predicate(Expr* out, SqlError* e) {
  if (acceptKw("EXISTS")) {
    if (!expectOp("(", e)) return false;
    std::string sub;
    std::vector<ResultColumn> cols;
    // The current scope is passed down as the parent, so names inside the subquery can refer to
    // tables of the enclosing query.
    if (!query(&sub, &cols, scope_, e) || !expectOp(")", e)) return false;
    out->sql = "EXISTS (" + sub + ")";
    out->type = makeType(kSqlInteger);
    return true;
  }
  if (!concatExpr(out, e)) return false;
  // Each pass turns what has been read so far into the left operand of the next comparison or
  // test; the loop ends at the first token that continues no predicate.
  for (;;) {
    static const char* const kCompare[] = {"=", "<>", "<", ">", "<=", ">="};
    bool matched = false;
    for (const char* op : kCompare) {
      if (cur().op(op)) {
        ++p_;
        Expr r;
        // The parenthesis must follow at once; otherwise ANY, ALL or SOME is read as an ordinary
        // operand.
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
            const bool wantMax = (std::string(op)[0] == '>') == (q == "ALL");
            out->sql = "(" + out->sql + " " + op + " (SELECT " + (wantMax ? "max" : "min") + "(x) FROM (" + sub + ") AS q(x)))";
          }
        } else {
          if (!concatExpr(&r, e)) return false;
          // The order matters. Markers get their type first, because the hexadecimal and date
          // steps and the choice of collation all look at the types. With ? = PRICE, where PRICE
          // is a decimal, the marker becomes a decimal here and the comparison then runs under
          // HCYDEC. Both directions are tried since either side may be the marker or the literal.
          typeParam(r, *out);
          typeParam(*out, r);
          hexAsText(r, *out);
          hexAsText(*out, r);
          if (!dateLiteral(r, *out, e) || !dateLiteral(*out, r, e)) return false;
          out->sql = "(" + sorted(*out, r) + " " + op + " " + comparedWith(r, *out) + ")";
        }
        // The result is a truth value, no longer a column or a bare marker. With param left set, a
        // following comparison would give the marker behind it a new type.
        out->type = makeType(kSqlInteger), out->column = nullptr, out->param = false;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // NOT is taken here just when BETWEEN, IN or LIKE follows it. A NOT in front of a whole
    // condition has already been handled by notExpr.
    const bool negate = kw("NOT") && (at(1).kw("BETWEEN") || at(1).kw("IN") || at(1).kw("LIKE"));
    if (negate) ++p_;
    const std::string notText = negate ? " NOT" : "";
    if (acceptKw("BETWEEN")) {
      Expr a, b;
      // The bounds are read with concatExpr, not expr: expr would take the AND between them as a
      // logical AND and swallow the upper bound.
      if (!concatExpr(&a, e) || !expectKw("AND", e) || !concatExpr(&b, e)) return false;
      typeParam(a, *out), typeParam(b, *out);
      hexAsText(a, *out), hexAsText(b, *out);
      if (!dateLiteral(a, *out, e) || !dateLiteral(b, *out, e)) return false;
      // A single left operand serves both bounds, so it needs one form. The lower bound decides
      // it, unless the upper one alone is a decimal: for an integer N BETWEEN 1 AND 2.5 the
      // partner is 2.5, and N is compared under HCYDEC.
      out->sql = "(" + sorted(*out, isDecimalData(a.type) || !isDecimalData(b.type) ? a : b) + notText + " BETWEEN " + comparedWith(a, *out) + " AND " +
                 comparedWith(b, *out) + ")";
    } else if (acceptKw("IN")) {
      if (!expectOp("(", e)) return false;
      if (kw("SELECT") || kw("WITH")) {
        std::string sub;
        std::vector<ResultColumn> cols;
        if (!query(&sub, &cols, scope_, e)) return false;
        // The rows of the subquery are not rewritten, so the left operand takes its form from its
        // own type alone.
        out->sql = "(" + sorted(*out) + notText + " IN (" + sub + "))";
      } else {
        std::string list;
        std::optional<Expr> first, decimal;
        // Each value goes through the same steps as the right side of a comparison: marker type,
        // hexadecimal text, date form, then its text for the list. The list needs at least one
        // value, which is why first can be dereferenced after the loop.
        do {
          Expr a;
          if (!expr(&a, e)) return false;
          typeParam(a, *out);
          hexAsText(a, *out);
          if (!dateLiteral(a, *out, e)) return false;
          list += (list.empty() ? "" : ", ") + comparedWith(a, *out);
          if (!first) first = a;
          if (!decimal && isDecimalData(a.type)) decimal = a;
        } while (acceptOp(","));
        // A decimal anywhere in the list makes the values compare as decimals, as a decimal first does.
        const Expr* partner = isDecimalData(out->type) ? &*first : decimal ? &*decimal : nullptr;
        // With no decimal on either side there is no partner and the operand's own type picks the
        // collation. For an integer N IN (1, 2.5) the partner is 2.5, although it is not the first
        // value.
        out->sql = "(" + (partner ? sorted(*out, *partner) : sorted(*out)) + notText + " IN (" + list + "))";
      }
      if (!expectOp(")", e)) return false;
    } else if (acceptKw("LIKE")) {
      Expr pat;
      if (!concatExpr(&pat, e)) return false;
      typeParam(pat, *out);
      // Characters match by their weight in the sort sequence, and case always counts unless the
      // sequence shares weights.
      std::string escape = "NULL";
      if (acceptKw("ESCAPE")) {
        Expr esc;
        if (!concatExpr(&esc, e)) return false;
        escape = esc.sql;
      }
      const bool graphic = isGraphicData(out->type) || isGraphicData(pat.type);
      // The call takes value, pattern, escape and a graphic flag, with NULL as the escape when
      // none was written. NAME NOT LIKE 'A%' on a character column becomes (NOT hcy_like(NAME,
      // 'A%', NULL, 0)).
      out->sql = "(" + std::string(negate ? "NOT " : "") + "hcy_like(" + out->sql + ", " + pat.sql + ", " + escape + ", " +
                 (graphic ? "1" : "0") + "))";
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

bool Parser::concatExpr(Expr* out, SqlError* e) {
  if (!addExpr(out, e)) return false;
  while (cur().op("||") || kw("CONCAT")) {
    ++p_;
    Expr r;
    if (!addExpr(&r, e)) return false;
    out->sql = "(" + out->sql + " || " + r.sql + ")";
    // The left operand decides between graphic and character. Lengths add up to a ceiling of
    // 32740: 10 and 20 give 30, while 20000 and 20000 give 32740.
    out->type = makeType(out->type.isGraphic() ? kSqlVargraphic : kSqlVarchar, std::min(32740u, textLength(out->type) + textLength(r.type)));
    out->column = nullptr, out->param = false;
  }
  return true;
}

bool Parser::addExpr(Expr* out, SqlError* e) {
  if (!mulExpr(out, e)) return false;
  while (cur().op("+") || cur().op("-")) {
    const char op = cur().text[0];
    ++p_;
    Expr r;
    if (!mulExpr(&r, e)) return false;
    // A marker on the right takes the type of the left operand before the result type is worked
    // out, so a marker subtracted from a date is handled as a date below.
    if (r.param) typeParam(r, *out);
    // A labelled duration must be tested before any arithmetic on types, because its own type is
    // just that of the number. HIRED - 30 DAYS becomes hcy_add('DAY',-(30),HIRED), and the result
    // keeps the type of the left operand.
    if (!r.unit.empty()) {
      // date + 30 DAYS and its kind
      out->sql = "hcy_add('" + r.unit + "'," + (op == '-' ? "-(" + r.sql + ")" : r.sql) + "," + out->sql + ")";
      out->column = nullptr, out->param = false;
      continue;
    }
    // Subtracting a date, or a string literal standing for one, gives a duration and not a number,
    // so durationOf builds the result instead of the arithmetic below.
    if (op == '-' && out->type.isDateTime() && (r.type.isDateTime() || r.literalText)) {
      if (!durationOf(out, r, e)) return false;
      continue;
    }
    const HostType t = numericResult(out->type, r.type, op);
    // Decimals add and subtract exactly, never through floating point.
    if (t.isDecimal()) out->sql = std::string("hcy_decop('") + op + "', " + out->sql + ", " + r.sql + ")";
    else out->sql = "(" + out->sql + " " + op + " " + r.sql + ")";
    out->type = t;
    // An expression of a marker is no bare marker: it has neither the column's name nor its default.
    out->column = nullptr, out->param = false;
  }
  return true;
}

bool Parser::mulExpr(Expr* out, SqlError* e) {
  if (!unary(out, e)) return false;
  while (cur().op("*") || cur().op("/")) {
    const char op = cur().text[0];
    ++p_;
    Expr r;
    if (!unary(&r, e)) return false;
    HostType t = numericResult(out->type, r.type, op);
    // Decimal division needs the result scale, since a quotient may have no finite decimal form;
    // the scale from numericResult goes along as the third argument. Other decimal products go
    // through hcy_decop, and the rest use SQLite's own operators.
    if (op == '/' && t.isDecimal()) out->sql = "hcy_div(" + out->sql + ", " + r.sql + ", " + std::to_string(t.scale) + ")";
    else if (t.isDecimal()) out->sql = "hcy_decop('*', " + out->sql + ", " + r.sql + ")";
    else out->sql = "(" + out->sql + " " + op + " " + r.sql + ")";
    out->type = t;
    out->column = nullptr, out->param = false;
  }
  return true;
}

bool Parser::unary(Expr* out, SqlError* e) {
  if (cur().op("-") || cur().op("+")) {
    const std::string op = cur().text;
    ++p_;
    // The recursion lets signs repeat and reads a unit along with its number, so -30 DAYS arrives
    // here as 30 with the unit DAY and leaves with its number negated and the unit kept.
    if (!unary(out, e)) return false;
    out->column = nullptr, out->param = false;
    if (op == "-" && (out->type.isDecimal() || out->type.sqlType == kSqlDecfloat)) {
      // Decimals stay exact: a literal takes the sign into its text, anything else is subtracted from
      // zero exactly, never negated through a double.
      const std::string& t = out->sql;
      // The test accepts a single quoted literal: the first quote after the opening one is the
      // last character. '1.5' becomes '-1.5', and '-1.5' becomes '1.5', so two signs cancel in the
      // text itself.
      if (t.size() > 2 && t.front() == '\'' && t.back() == '\'' && t.find('\'', 1) == t.size() - 1)
        out->sql = t[1] == '-' ? "'" + t.substr(2) : "'-" + t.substr(1);
      else
        out->sql = "hcy_decop('-', 0, " + t + ")";
      out->literalText.reset();
      return true;
    }
    if (op == "-" && exactFloat(*out) && out->floatText->front() != '-') out->floatText = "-" + *out->floatText;
    out->sql = "(" + op + out->sql + ")";
    out->literalText.reset();
    return true;
  }
  if (!primary(out, e)) return false;
  // Labelled durations: 30 DAYS, 2 MONTHS ...
  static const char* const kUnits[] = {"YEAR", "YEARS", "MONTH", "MONTHS", "DAY", "DAYS", "HOUR", "HOURS",
                                       "MINUTE", "MINUTES", "SECOND", "SECONDS", "MICROSECOND", "MICROSECONDS"};
  for (const char* u : kUnits) {
    // A parenthesis after the word means a function call such as DAY(...), not a unit.
    if (kw(u) && !at(1).op("(")) {
      std::string unit = cur().text;
      // The plural is folded into the singular so hcy_add sees one name for each unit: DAYS
      // becomes DAY. None of the singular names ends in S.
      if (unit.back() == 'S') unit.pop_back();
      ++p_;
      out->unit = unit;
      out->column = nullptr;
      break;
    }
  }
  return true;
}
// Resolves a name of one or two parts, from the innermost scope outwards. The first match wins, so
// a column of the subquery hides one of the same name in the enclosing query.
bool Parser::columnRef(Expr* out, SqlError* e) {
  std::string first = cur().text;
  const bool delimited = cur().kind == Tok::Delimited;
  ++p_;
  std::string qualifier, name = first;
  if (cur().op(".") && (at(1).name() || at(1).op("*"))) {
    // A qualified star is a select list item and has no value, so it is refused inside an
    // expression.
    if (at(1).op("*")) return fail(e);
    ++p_;
    qualifier = first;
    name = cur().text;
    ++p_;
  }
  for (const Scope* s = scope_; s; s = s->parent) {
    for (const auto& entry : s->entries) {
      if (!qualifier.empty() && entry.alias != qualifier) continue;
      for (const auto& c : entry.columns) {
        // A column answers to either of its names, but the SQL is written with longName whichever
        // was used.
        if (c.longName == name || c.name == name) {
          // Columns of the query being grouped are recorded as loose, meaning read outside an
          // aggregate. functionCall takes them off again when they turn out to be the argument of
          // one. Columns found in another scope are not recorded.
          if (s == grouping_.scope) grouping_.loose.push_back({&c, grouping_.part});
          // An unqualified name stays unqualified in the SQL; a qualified one gets the alias of
          // the table it was found in.
          out->sql = (qualifier.empty() ? "" : quoteIdent(entry.alias) + ".") + quoteIdent(c.longName);
          out->type = c.type;
          // This points into the scope's own column list, so it holds just as long as that list
          // exists unchanged.
          out->column = &c;
          return true;
        }
      }
    }
  }
  // Not a column of the tables in scope: an alias of the select list (ORDER BY), or an error SQLite names.
  out->sql = (qualifier.empty() ? "" : quoteIdent(qualifier) + ".") + quoteIdent(name);
  // The real type is unknown at this point, so a general text type stands in for it, and column
  // stays unset.
  out->type = makeType(kSqlVarchar, 256);
  (void)delimited;
  return true;
}

bool Parser::functionCall(const std::string& name, Expr* out, SqlError* e) {
  // cur() is "(".
  ++p_;
  // RRN reads its own argument and closing parenthesis, so it leaves before the general argument
  // list is parsed.
  if (name == "RRN") return rrnFunction(out, e);
  std::vector<Expr> args;
  bool distinct = false, star = false;
  // Remembers how many loose columns there were before the arguments, so that those added by the
  // arguments can be dropped if this is an aggregate.
  const size_t looseBefore = grouping_.loose.size();
  if (name == "COUNT" && acceptOp("*")) {
    star = true;
  } else if (bool keywords = false; !keywordArguments(name, &args, &keywords, e)) {
    return false;
  } else if (!keywords && !cur().op(")")) {
    distinct = acceptKw("DISTINCT");
    // ALL is the default for an aggregate; it is read and left out of the SQL.
    if (!distinct) acceptKw("ALL");
    do {
      Expr a;
      // The keyword counts as a format just as the last argument and never as the first, so
      // CHAR(ISO) still reads a column named ISO. It is passed on as a quoted string.
      if (!args.empty() && cur().kind == Tok::Ident && at(1).op(")") &&
          (kw("ISO") || kw("USA") || kw("EUR") || kw("JIS") || kw("LOCAL"))) {
        // The format keyword of CHAR(date, USA) and its kind.
        a.literalText = cur().text;
        a.sql = quoteString(cur().text);
        ++p_;
      } else {
        const size_t start = cur().offset;
        if (!expr(&a, e)) return false;
        // The type is filed under the offset of the argument's first token, so a caller that asked
        // for the map can find it by position in the statement.
        if (ctx_.argumentTypes) (*ctx_.argumentTypes)[start] = a.type;
      }
      args.push_back(std::move(a));
    } while (acceptOp(","));
  }
  if (!expectOp(")", e)) return false;
  // Only the ranking functions take no argument; for every other one an empty list is the host's
  // "number of arguments not valid".
  if (args.empty() && !star && !isOneOf(name, {"ROW_NUMBER", "RANK", "DENSE_RANK", "PERCENT_RANK", "CUME_DIST"})) {
    *e = hostError(kDcSqlError, "42605", "SQL0170", "Number of arguments for function " + name + " not valid.");
    return false;
  }
  bool handled = false;
  // hostFunction gets the first chance; basicFunction takes the names it does not mark as handled.
  if (!hostFunction(name, args, out, &handled, e)) return false;
  if (!handled && !basicFunction(name, args, distinct, star, out, e)) return false;
  // A window function returns before the aggregate step: it does not collapse rows, so the columns
  // it reads stay loose and it is not counted as an aggregate.
  if (kw("OVER")) return overClause(name, out, e);
  // An aggregate (MIN and MAX of more than one argument are scalar): the columns it reads are not loose.
  if ((star || args.size() == 1) && isOneOf(name, {"COUNT", "SUM", "AVG", "MIN", "MAX"})) {
    grouping_.loose.resize(looseBefore);
    ++grouping_.aggregates;
  }
  return true;
}

// Builds the SQL and the result type of a function. Some branches write the whole expression and
// return; the others set t, and perhaps fn or argSql, and fall through to the common call at the
// end. A name not in functionMap goes into the SQL unchanged.
bool Parser::basicFunction(const std::string& name, std::vector<Expr>& args, bool distinct, bool star, Expr* out,
                           SqlError* e) {
  std::string fn = name;
  auto it = functionMap().find(name);
  if (it != functionMap().end()) fn = it->second;
  std::string argSql;
  for (size_t i = 0; i < args.size(); ++i) argSql += (i ? "," : "") + args[i].sql;
  // A call without arguments still has a type to read here, so the branches below need not test
  // for it.
  const HostType a0 = args.empty() ? makeType(kSqlVarchar, 1) : args[0].type;
  HostType t = a0;
  if (name == "COUNT") {
    out->sql = std::string("count(") + (star ? "*" : (distinct ? "DISTINCT " : "") + argSql) + ")";
    out->type = makeType(kSqlInteger, 0, 0, 0, false);
    return true;
  }
  // No function is called: the argument passes through and only its type becomes a datalink. A
  // marker's entry in the plan changes too, so that its value is described the same way.
  if (name == "DLVALUE") {
    if (args.size() != 1) return fail(e);
    *out = args[0];
    out->type.sqlType = kSqlDatalink;
    if (args[0].param && args[0].paramIndex < plan_->params.size()) plan_->params[args[0].paramIndex].type.sqlType = kSqlDatalink;
    return true;
  }
  // A sum of decimals keeps its scale and widens to 31 digits. An average gets the scale 31 -
  // precision + scale, at most 30: precision 9 and scale 2 give 24, while precision 5 and scale 5
  // would give 31 and are held at 30.
  if (name == "SUM") t = a0.isDecimal() ? makeType(kSqlDecimal, 0, 31, a0.scale) : a0.isInteger() ? makeType(a0.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger) : makeType(kSqlFloat, 8);
  else if (name == "AVG") t = a0.isDecimal() || a0.isInteger() ? makeType(kSqlDecimal, 0, 31, static_cast<uint16_t>(std::min(30, 31 - precisionOf(a0) + (a0.isDecimal() ? a0.scale : 0)))) : makeType(kSqlFloat, 8);
  else if (name == "MIN" || name == "MAX") {
    // The result may be null even for a NOT NULL column, because an aggregate over no rows has no
    // value.
    t = a0, t.nullable = true;
    // With one argument this is the aggregate, and the collation makes it pick by the sort
    // sequence. With more it is the scalar form, and the arguments stay as they are.
    if (args.size() == 1) argSql = sorted(args[0]);
  }
  else if (name == "SUBSTR" || name == "SUBSTRING") {
    if (args.size() < 2) return fail(e);
    uint32_t len = textLength(a0);
    // The result length is known in advance if the third argument is a plain number: SUBSTR(NAME,
    // 1, 3) has length 3. For a marker or an expression the full length of the source is declared.
    if (args.size() == 3 && !args[2].sql.empty() && args[2].sql.find_first_not_of("0123456789") == std::string::npos) len = std::stoul(args[2].sql);
    t = makeType(a0.isGraphic() ? kSqlVargraphic : (a0.isText() && a0.sqlType == kSqlChar && args.size() == 3) ? kSqlChar : kSqlVarchar, std::max(1u, len));
    if (a0.isText()) t.ccsid = a0.ccsid;
  } else if (name == "LENGTH" || name == "POSSTR" || name == "LOCATE" || name == "YEAR" || name == "MONTH" || name == "DAY" || name == "HOUR" ||
             name == "MINUTE" || name == "SECOND" || name == "DAYS" || name == "MOD" || name == "INSTR") {
    t = makeType(name == "DAYS" ? kSqlInteger : (a0.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger));
    if (name == "LENGTH" && a0.sqlType == kSqlChar && args[0].column) {
      // CHAR values are blank-padded on the host: their length is the column's.
      out->sql = "(CASE WHEN " + args[0].sql + " IS NULL THEN NULL ELSE " + std::to_string(a0.length) + " END)";
      out->type = t;
      return true;
    }
    // LOCATE names the searched string first, while SQLite's instr wants the text to search in
    // first, so the arguments change places.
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
    // One digit for each position of the precision: a number of precision 5 gives CHAR(5), and the
    // 5 is passed on so that the function can pad to it.
    t = makeType(kSqlChar, static_cast<uint32_t>(precisionOf(a0)));
    argSql += "," + std::to_string(precisionOf(a0));
  } else if ((name == "CHAR" || name == "VARCHAR") && args.size() == 1 && a0.sqlType == kSqlDecfloat) {
    // The host's text of a decimal float: 42 characters at most for DECFLOAT(34), 23 for DECFLOAT(16).
    const int digits = a0.precision == 16 ? 16 : 34;
    out->sql = "hcy_decfloat_char(" + args[0].sql + "," + std::to_string(digits) + ")";
    out->type = makeType(name == "CHAR" ? kSqlChar : kSqlVarchar, digits == 16 ? 23 : 42);
    return true;
  } else if (name == "CHAR" || name == "VARCHAR") {
    // The leading 0 lets the conversion succeed on text that is no number. VARCHAR(NAME, 20) reads
    // 020 and gets 20; VARCHAR(HIRED, USA) reads a 0 followed by a quote, gets 0, and the next
    // line falls back to the length of the source.
    t = makeType(name == "CHAR" ? kSqlChar : kSqlVarchar, args.size() > 1 && name == "VARCHAR" ? std::stoul("0" + args[1].sql) : textLength(a0));
    if (t.length == 0) t.length = textLength(a0);
    if (name == "VARCHAR") {
      out->sql = "hcy_char(" + args[0].sql + ")";
      out->type = t;
      return true;
    }
    if (args.size() > 1) argSql = args[0].sql;
  } else if (name == "DEC" || name == "DECIMAL" || name == "NUMERIC" || name == "ZONED") {
    int p = 15, s = 0;
    // The argument is read from its SQL text, so it has to be a plain number. Anything else reads
    // as 0, and a precision of 0 is refused below.
    if (args.size() > 1) p = std::atoi(args[1].sql.c_str());
    if (args.size() > 2) s = std::atoi(args[2].sql.c_str());
    if (p < 1 || p > 63 || s < 0 || s > p) return fail(e);
    t = makeType(name == "NUMERIC" || name == "ZONED" ? kSqlNumeric : kSqlDecimal, 0, static_cast<uint16_t>(p), static_cast<uint16_t>(s));
    // The host cuts the digits past the scale; it never rounds them.
    out->sql = storeCall(args[0].type.isText() || args[0].type.isDecimal() ? "hcy_truncate(" + args[0].sql + ", " + std::to_string(s) + ")" : args[0].sql, t);
    out->type = t;
    return true;
  } else if (name == "INT" || name == "INTEGER" || name == "SMALLINT" || name == "BIGINT") {
    t = makeType(name == "SMALLINT" ? kSqlSmallint : name == "BIGINT" ? kSqlBigint : kSqlInteger);
    out->sql = storeCall(args.empty() ? "NULL" : args[0].sql, t);
    out->type = t;
    return true;
  } else if (name == "DOUBLE" || name == "FLOAT" || name == "REAL" || name == "DOUBLE_PRECISION") {
    // REAL and DOUBLE are computed alike, since SQLite has a single floating type; they differ
    // just in the declared length.
    t = makeType(kSqlFloat, name == "REAL" ? 4 : 8);
    out->sql = "CAST(" + argSql + " AS REAL)";
    out->type = t;
    return true;
  } else if (name == "COALESCE" || name == "VALUE" || name == "IFNULL" || name == "NULLIF") {
    t = a0;
    // The first argument that is not the word NULL gives the type, so COALESCE(NULL, 5) is an
    // integer and not the placeholder type of NULL.
    for (const auto& a : args) if (!a.literalNull && a.type.sqlType) { t = a.type; break; }
  } else if (name == "ABS" || name == "ROUND" || name == "CEILING" || name == "CEIL" || name == "FLOOR") {
    t = a0;
  } else if (name == "HEX") {
    t = makeType(kSqlVarchar, 2 * textLength(a0));
  } else if (name == "DAYOFWEEK" || name == "DAYOFYEAR" || name == "WEEK" || name == "QUARTER") {
    t = makeType(kSqlInteger);
    fn = "hcy_" + std::string(name == "DAYOFWEEK" ? "dayofweek" : name == "DAYOFYEAR" ? "dayofyear" : name == "WEEK" ? "week" : "quarter");
  } else {
    // For a name with no rule here the result is described as general text.
    t = makeType(kSqlVarchar, 256);
  }
  out->sql = fn + "(" + (distinct ? "DISTINCT " : "") + argSql + ")";
  // This replaces the call built just above. With OVER next, the plain call has to stay, because a
  // window clause attaches to one function and not to a quotient of two.
  if (name == "AVG" && t.isDecimal() && !kw("OVER")) {
    // Exact, as the host averages decimals and integers: their exact sum divided by their count, cut
    // at the result's scale, never through a double.
    const std::string of = std::string(distinct ? "DISTINCT " : "") + argSql;
    out->sql = "hcy_div(hcy_sum(" + of + "), count(" + of + "), " + std::to_string(t.scale) + ")";
  }
  out->type = t;
  return true;
}

// A string, graphic, hexadecimal or numeric literal.
bool Parser::literal(Expr* out) {
  const Token& tk = cur();
  switch (tk.kind) {
    case Tok::String:
      out->literalText = tk.text;
      out->sql = quoteString(tk.text);
      // The length is in bytes and at least 1, so an empty string still gets a valid length.
      out->type = makeType(kSqlVarchar, std::max<uint32_t>(1, static_cast<uint32_t>(tk.text.size())), 0, 0, false);
      ++p_;
      return true;
    case Tok::Graphic: {
      out->literalText = tk.text;
      out->sql = quoteString(tk.text);
      size_t chars = 0;
      // Counts characters and not bytes: a UTF-8 continuation byte has the form 10xxxxxx and is
      // skipped, so a letter stored in two bytes counts once.
      for (unsigned char ch : tk.text) chars += (ch & 0xC0) != 0x80;
      out->type = makeType(kSqlVargraphic, std::max<uint32_t>(1, static_cast<uint32_t>(chars)), 0, 0, false);
      ++p_;
      return true;
    }
    case Tok::Hex: {
      std::string hex;
      static const char* const kHex = "0123456789ABCDEF";
      // Each byte gives its high half first: 0x4A becomes 4A. The type is marked as binary, while
      // the declared length stays the number of bytes and not of digits.
      for (unsigned char c : tk.text) hex += kHex[c >> 4], hex += kHex[c & 15];
      out->sql = "X'" + hex + "'";
      out->type = makeType(kSqlVarchar, std::max<uint32_t>(1, static_cast<uint32_t>(tk.text.size())), 0, 0, false, kDcCcsidBinary);
      ++p_;
      return true;
    }
    case Tok::Number: {
      const std::string& n = tk.text;
      out->sql = n;
      // The exponent is tested before the point, because 1.5E3 has both and is a floating value.
      // Its original text is kept beside the SQL.
      if (n.find_first_of("Ee") != std::string::npos) {
        out->type = makeType(kSqlFloat, 8, 0, 0, false);
        out->floatText = n;
      } else if (n.find('.') != std::string::npos) {
        const size_t dot = n.find('.');
        // The scale is the number of digits after the point, and the precision counts the digits
        // without it: 12.50 has scale 2 and precision 4.
        const uint16_t scale = static_cast<uint16_t>(n.size() - dot - 1);
        out->type = makeType(kSqlDecimal, 0, static_cast<uint16_t>(std::max<size_t>(1, n.size() - 1)), scale, false);
        out->sql = "'" + n + "'";  // exact: decimal text, compared and summed exactly
        if (n[0] == '.') out->sql = "'0" + n + "'";
      } else {
        // Nine digits fit a 32-bit integer and eighteen a 64-bit one whatever the digits are, so
        // the length alone decides. From nineteen digits on the number is kept as decimal text,
        // because SQLite would turn one that is too large into a double.
        out->type = makeType(n.size() > 9 ? kSqlBigint : kSqlInteger, 0, 0, 0, false);
        if (n.size() > 18) {
          out->type = makeType(kSqlDecimal, 0, static_cast<uint16_t>(std::min<size_t>(63, n.size())), 0, false);
          out->sql = "'" + n + "'";
        }
      }
      ++p_;
      return true;
    }
    default:
      return false;
  }
}

bool Parser::primary(Expr* out, SqlError* e) {
  const Token& tk = cur();
  out->column = nullptr;
  out->param = false;
  out->literalNull = false;
  out->unit.clear();
  out->literalText.reset();
  switch (tk.kind) {
    case Tok::String:
    case Tok::Graphic:
    case Tok::Hex:
    case Tok::Number:
      return literal(out);
    case Tok::Param:
      ++p_;
      // A marker starts as the longest text and gets a better type once its surroundings are
      // known, from a comparison, an addition or a CAST. newParam has to run first, as the index
      // below is that of the entry it adds.
      out->sql = newParam(makeType(kSqlVarchar, 32740));
      out->type = makeType(kSqlVarchar, 32740);
      out->param = true;
      out->paramIndex = plan_->params.size() - 1;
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
          // A scalar subquery that finds no row yields null, whatever its column allows.
          out->type.nullable = true;
          return true;
        }
        if (!expr(out, e)) return false;
        // A comma here means a list of values in parentheses, which is refused.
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
    // The type is a placeholder. CASE and COALESCE look at literalNull to pass over it and take
    // the type of a real value.
    out->type = makeType(kSqlVarchar, 1);
    out->literalNull = true;
    return true;
  }
  if (w == "CURRENT" || w == "CURRENT_DATE" || w == "CURRENT_TIME" || w == "CURRENT_TIMESTAMP" || w == "USER" ||
      w == "SESSION_USER" || w == "SYSTEM_USER" || w == "CURRENT_USER" || w == "CURRENT_SCHEMA" || w == "CURRENT_SERVER") {
    std::string reg = w;
    if (w == "CURRENT") {
      const Token& n = at(1);
      // With no word after it, CURRENT is taken as a column name. Otherwise the two words are
      // joined, so CURRENT DATE and CURRENT_DATE follow the same path.
      if (n.kind != Tok::Ident) return columnRef(out, e);
      reg = "CURRENT_" + n.text;
      ++p_;
    }
    ++p_;
    // Dates and times become a call evaluated when the statement runs. User, schema and server are
    // written in as literals at translation, so the resulting SQL holds for the context it was
    // translated in.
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
    // Without WHEN next this is the simple form, where a subject is compared with each WHEN value;
    // SQLite knows both forms, so the structure is copied.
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
      // The first result that is not a literal NULL sets the type of the whole CASE: THEN NULL
      // ELSE 5 gives an integer. If all are NULL, the placeholder type is used after END.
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
  // The string must follow directly: DATE '...' is a typed literal, while DATE(...) goes on to the
  // function call below.
  if ((w == "DATE" || w == "TIME" || w == "TIMESTAMP") && at(1).kind == Tok::String) return typedLiteral(out, e);
  if (w == "CAST" && at(1).op("(")) {
    p_ += 2;
    Expr v;
    HostType t;
    if (!expr(&v, e) || !expectKw("AS", e) || !castType(&t, e) || !expectOp(")", e)) return false;
    // A marker takes the target type in the plan and stays a bare marker in the SQL; the
    // conversions below apply to other values.
    if (v.param && v.paramIndex < plan_->params.size()) plan_->params[v.paramIndex].type = t;
    // Text and decimals are cut to the target scale before they are stored, so that nothing is
    // rounded: 1.99 cast to scale 1 is 1.9.
    const bool cut = t.isDecimal() && (v.type.isText() || v.type.isDecimal());
    out->sql = v.param ? v.sql : storeCall(cut ? "hcy_truncate(" + v.sql + ", " + std::to_string(t.scale) + ")" : v.sql, t);
    // Character data cast to a shorter string is cut to its length, as the host cuts it.
    const bool shorter = (isCharacterData(t) && isCharacterData(v.type)) || (isGraphicData(t) && isGraphicData(v.type));
    // Casting VARCHAR(10) to CHAR(3) stores substr(value, 1, 3). The lengths compared are the
    // declared ones, so the cut is written into the SQL whatever the actual value is.
    if (!v.param && shorter && t.length < textLength(v.type))
      out->sql = storeCall("substr(" + v.sql + ", 1, " + std::to_string(t.length) + ")", t);
    // A timestamp cast to its date or time, a date to the timestamp of its midnight.
    if (!v.param && v.type.isDateTime() && t.isDateTime() && v.type.sqlType != t.sqlType && !(v.type.sqlType == kSqlTime && t.sqlType != kSqlTime))
      out->sql = std::string(t.sqlType == kSqlDate ? "hcy_date(" : t.sqlType == kSqlTime ? "hcy_time(" : "hcy_timestamp(") + v.sql + ")";
    out->type = t;
    out->param = v.param;
    out->paramIndex = v.paramIndex;
    return true;
  }
  // LEFT and RIGHT also begin joins, so they are clause keywords, but with a parenthesis after
  // them they are functions. Other clause keywords are not taken as function names.
  if (at(1).op("(") && (!isClauseKeyword(tk) || w == "LEFT" || w == "RIGHT")) {
    ++p_;
    return functionCall(w, out, e);
  }
  // A clause keyword cannot stand as an unquoted column name; a delimited one has already gone to
  // columnRef above. NULL, CASE and the like are handled earlier, so this test does not reach
  // them.
  if (isClauseKeyword(tk)) return fail(e);
  return columnRef(out, e);
}

}  // namespace hcy::host::sql
