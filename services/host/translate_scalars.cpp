// The scalar functions of strings, numbers, dates and times that transfer queries use beyond the
// basic ones: padding, TRANSLATE, INSERT, OVERLAY and POSITION, case of every letter, exact MOD and
// ABS, the logarithms, DECIMAL with its decimal character, the ISO calendar, NEXT_DAY, TIMESTAMPDIFF
// and the durations of date and time subtraction.
#include "services/host/sql_parser.hpp"

namespace hcy::host::sql {

namespace {

// Takes a length from an argument's SQL text. Only one to five plain digits count, so stoul cannot
// overflow: "10" gives 10, while "-3", "123456" or a parameter marker gives the fallback.
uint32_t literalCount(const Expr& x, uint32_t otherwise) {
  const std::string& s = x.sql;
  if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 6) return static_cast<uint32_t>(std::stoul(s));
  return otherwise;
}

std::string list(const std::vector<Expr>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : ", ") + a.sql;
  return out;
}

}  // namespace

// Reports three outcomes. True with *handled set means *out holds the call and its type; true with
// *handled clear leaves the name to the caller, perhaps with args rewritten; false means an error.
// A wrong argument count for a name matched here is an error, not a fall-through.
bool Parser::scalarFunction(const std::string& name, std::vector<Expr>& args, Expr* out, bool* handled, SqlError* e) {
  *handled = true;
  // The VARCHAR(1) placeholder lets the type be read before any branch has checked the argument
  // count.
  const HostType a0 = args.empty() ? makeType(kSqlVarchar, 1) : args[0].type;
  // Builds a varying result that stays graphic if the first argument is and keeps the CCSID of
  // other text. The length is at least 1, even for a zero-length argument.
  const auto textOf = [&](uint32_t length) {
    HostType t = makeType(a0.isGraphic() ? kSqlVargraphic : kSqlVarchar, std::max(1u, length));
    if (a0.isText() && !a0.isGraphic()) t.ccsid = a0.ccsid;
    return t;
  };
  if (isOneOf(name, {"UPPER", "UCASE", "LOWER", "LCASE"})) {
    if (args.size() != 1) return fail(e);
    out->sql = std::string(name == "UPPER" || name == "UCASE" ? "hcy_upper(" : "hcy_lower(") + args[0].sql + ")";
    out->type = textOf(textLength(a0));
    return true;
  }
  if (name == "LPAD" || name == "RPAD") {
    if (args.size() != 2 && args.size() != 3) return fail(e);
    out->sql = "hcy_pad(" + args[0].sql + ", " + args[1].sql + ", " + (args.size() == 3 ? args[2].sql : "''") + ", " +
               (name == "LPAD" ? "1" : "0") + ")";
    // The result length is known here only if the length is a literal: LPAD(x, 10) is VARCHAR(10),
    // LPAD(x, ?) is described as 4000.
    out->type = textOf(literalCount(args[1], 4000));
    return true;
  }
  if (name == "TRANSLATE") {
    // With one argument TRANSLATE only folds to upper case; with three, a blank is the pad
    // character.
    if (args.size() == 1) {
      out->sql = "hcy_upper(" + args[0].sql + ")";
    } else if (args.size() == 3 || args.size() == 4) {
      out->sql = "hcy_translate(" + args[0].sql + ", " + args[1].sql + ", " + args[2].sql + ", " +
                 (args.size() == 4 ? args[3].sql : "' '") + ")";
    } else {
      return fail(e);
    }
    out->type = textOf(textLength(a0));
    return true;
  }
  if (name == "INSERT" || name == "OVERLAY") {
    if (args.size() != 4 && !(name == "OVERLAY" && args.size() == 3)) return fail(e);
    // INSERT(s, start, length, t); OVERLAY(s, t, start [, length]).
    const bool overlay = name == "OVERLAY";
    // Brings both argument orders to the one hcy_insert takes: string, start, length, new text. A
    // length of -1 marks an OVERLAY written without one.
    const std::string start = overlay ? args[2].sql : args[1].sql, insert = overlay ? args[1].sql : args[3].sql;
    const std::string length = overlay ? (args.size() == 4 ? args[3].sql : "-1") : args[2].sql;
    out->sql = "hcy_insert(" + args[0].sql + ", " + start + ", " + length + ", " + insert + ", '" + name + "')";
    // The longest result is the one where nothing is replaced, so the lengths add up: CHAR(10)
    // with VARCHAR(5) gives 15. The sum is capped at 32740.
    out->type = textOf(std::min(32740u, textLength(a0) + textLength(args[overlay ? 1 : 3].type)));
    return true;
  }
  if (name == "POSITION" || name == "POSITION_IN") {
    if (args.size() != 2) return fail(e);
    // The arguments swap places: POSITION names the sought text first, SQLite's instr the text to
    // search.
    out->sql = "instr(" + args[1].sql + ", " + args[0].sql + ")";
    out->type = makeType(kSqlInteger);
    return true;
  }
  if (name == "MOD") {
    if (args.size() != 2) return fail(e);
    out->sql = "hcy_decmod(" + list(args) + ")";
    const HostType& a1 = args[1].type;
    // SMALLINT operands widen to INTEGER, and one BIGINT makes the result BIGINT. Other types
    // follow the addition rule, so DECIMAL(7,2) with DECIMAL(5,3) gives DECIMAL(31,3).
    if (a0.isInteger() && a1.isInteger()) out->type = makeType(a0.sqlType == kSqlBigint || a1.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger);
    else out->type = numericResult(a0, a1, '+');
    return true;
  }
  if (name == "ABS" || name == "ABSVAL") {
    if (args.size() != 1) return fail(e);
    out->sql = "hcy_abs(" + args[0].sql + ")";
    out->type = a0;
    return true;
  }
  if (isOneOf(name, {"LOG10", "LN", "SQRT"})) {
    if (args.size() != 1) return fail(e);
    out->sql = std::string(name == "LOG10" ? "hcy_log10(" : name == "LN" ? "hcy_ln(" : "hcy_sqrt(") + args[0].sql + ")";
    out->type = makeType(kSqlFloat, 8);
    return true;
  }
  if (isOneOf(name, {"DEC", "DECIMAL", "NUMERIC", "ZONED"}) && args.size() == 4) {
    // The decimal character of the text: one character given as a literal.
    if (!args[3].literalText || args[3].literalText->size() != 1 || !a0.isText()) {
      *e = hostError(kDcSqlError, "42815", "SQL0171", "Argument 4 of function " + name + " not valid.");
      return false;
    }
    // Folds the decimal character into the first argument and drops the fourth, so the caller sees
    // the ordinary three-argument form. Clearing *handled is what makes it go on with that form.
    args[0].sql = "hcy_decimal_text(" + args[0].sql + ", " + args[3].sql + ")";
    args.pop_back();
    *handled = false;
    return true;
  }
  if (name == "POWER" || name == "EXP") {
    if (args.size() != (name == "POWER" ? 2u : 1u)) return fail(e);
    // A power of integers is an integer on the host; anything else a double.
    const bool integers = name == "POWER" && a0.isInteger() && args[1].type.isInteger();
    // SQLite's power returns a double, so the integer case needs the cast for the value to agree
    // with the type reported below: POWER(2, 3) becomes CAST(power(2, 3) AS INTEGER).
    out->sql = std::string(integers ? "CAST(" : "") + (name == "POWER" ? "power(" : "exp(") + list(args) + ")" + (integers ? " AS INTEGER)" : "");
    out->type = integers ? makeType(a0.sqlType == kSqlBigint || args[1].type.sqlType == kSqlBigint ? kSqlBigint : kSqlInteger) : makeType(kSqlFloat, 8);
    return true;
  }
  // Only CHAR of a float with no further argument is taken; every other CHAR leaves this method
  // unhandled.
  if (name == "CHAR" && args.size() == 1 && a0.sqlType == kSqlFloat) {
    out->sql = "hcy_float_text(" + args[0].sql + ")";
    out->type = makeType(kSqlChar, 24);
    return true;
  }
  if (name == "DAYOFWEEK_ISO" || name == "WEEK_ISO") {
    if (args.size() != 1) return fail(e);
    out->sql = "hcy_iso(" + args[0].sql + ", " + (name == "WEEK_ISO" ? "1" : "0") + ")";
    out->type = makeType(kSqlInteger);
    return true;
  }
  if (name == "NEXT_DAY") {
    if (args.size() != 2) return fail(e);
    out->sql = "hcy_next_day(" + list(args) + ")";
    // The result is described as a timestamp even when the first argument is a date.
    out->type = makeType(kSqlTimestamp);
    return true;
  }
  if (name == "TIMESTAMPDIFF") {
    if (args.size() != 2) return fail(e);
    out->sql = "hcy_timestampdiff(" + list(args) + ")";
    out->type = makeType(kSqlInteger);
    return true;
  }
  *handled = false;
  return true;
}

// Parses POSITION(a IN b), OVERLAY(a PLACING b FROM c FOR d) and SUBSTRING(a FROM b FOR c) into
// args, in the order of the comma form. If *matched stays false on success, nothing was consumed.
// The closing parenthesis is left unread.
bool Parser::keywordArguments(const std::string& name, std::vector<Expr>* args, bool* matched, SqlError* e) {
  *matched = false;
  const char* first = name == "POSITION" ? "IN" : name == "OVERLAY" ? "PLACING" : name == "SUBSTRING" ? "FROM" : nullptr;
  if (!first) return true;
  // The first argument stops before the keyword: IN is no predicate here.
  const size_t start = p_, params = plan_->params.size();
  Expr a;
  if (!concatExpr(&a, e)) return false;
  if (!kw(first)) {
    // Undoes the trial parse. Markers it met are already in the plan, so without the resize
    // POSITION(?, x) would count its marker twice when the arguments are read again.
    p_ = start;
    plan_->params.resize(params);
    return true;
  }
  *matched = true;
  args->push_back(std::move(a));
  ++p_;
  auto next = [&]() {
    Expr x;
    if (!concatExpr(&x, e)) return false;
    args->push_back(std::move(x));
    return true;
  };
  if (!next()) return false;
  if (name == "OVERLAY") {
    if (!expectKw("FROM", e) || !next()) return false;
  }
  // Without FOR, OVERLAY ends with three arguments, which scalarFunction turns into the length -1.
  if (name != "POSITION" && acceptKw("FOR") && !next()) return false;
  if (acceptKw("USING")) {
    // CODEUNITS32 and OCTETS: characters are what this host counts.
    if (!cur().name()) return fail(e);
    ++p_;
  }
  return true;
}

// Replaces *left with the duration from subtracting right from it; the type of the left operand
// alone picks the kind.
bool Parser::durationOf(Expr* left, Expr& right, SqlError* e) {
  if (!dateLiteral(right, *left, e)) return false;
  const int16_t type = left->type.sqlType;
  const int kind = type == kSqlDate ? 0 : type == kSqlTime ? 1 : 2;
  left->sql = "hcy_duration(" + left->sql + ", " + right.sql + ", " + std::to_string(kind) + ")";
  // The digits follow the host's duration layouts: yyyymmdd for dates, hhmmss for times, and
  // yyyymmddhhmmss with six decimals for timestamps. Two months and five days is thus the number
  // 205.
  left->type = kind == 0 ? makeType(kSqlDecimal, 0, 8, 0) : kind == 1 ? makeType(kSqlDecimal, 0, 6, 0) : makeType(kSqlDecimal, 0, 20, 6);
  // The value is now computed, so it must no longer pass for the column or literal it came from.
  left->column = nullptr;
  left->literalText.reset();
  return true;
}

}  // namespace hcy::host::sql
