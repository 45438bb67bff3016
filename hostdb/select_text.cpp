/*
 * Builds the SELECT text of a download in two steps. convertClauses folds the request's clauses,
 * converts WHERE and ORDER BY and puts file names in place of the qualifiers; buildSelectText then
 * joins the results with the table references. The second step takes clause text from the
 * converted set but tests the original clauses to decide which keywords appear, so both arguments
 * must belong to the same request. The length limit is checked on every append and reported once,
 * at the end.
 */
#include "hostdb/select_text.hpp"

#include "hostdb/rqs_sqltext.hpp"
#include "hostdb/sql_names.hpp"
#include "requests/sql_fold.hpp"

namespace hcy {
namespace {

bool isBlankChar(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; }

// Appends pieces while the statement stays within its limit.
class LimitedText {
 public:
  LimitedText(std::u16string* out, size_t limit) : out_(out), limit_(limit) { out_->clear(); }
  LimitedText& operator<<(std::u16string_view piece) {
    // The first piece that does not fit ends all appending, even if a later one would fit. At 7990
    // characters of 8000 a piece of 10 still goes in and one of 11 does not, so the output is a
    // gapless beginning of the statement.
    if (ok_ && out_->size() + piece.size() > limit_) ok_ = false;
    if (ok_) out_->append(piece);
    return *this;
  }
  bool ok() const { return ok_; }

 private:
  std::u16string* out_;
  size_t limit_;
  bool ok_ = true;
};

std::u16string folded(std::u16string_view clause) { return foldSqlClause(clause); }

}  // namespace

bool isBlankClause(std::u16string_view clause) {
  for (char16_t c : clause) {
    if (!isBlankChar(c)) return false;
  }
  return true;
}

std::u16string tableReference(const SelectTable& table) {
  std::u16string out;
  if (!table.library.empty()) out = tableNamePart(table.library) + u"/";
  out += tableNamePart(table.file);
  return out;
}

std::u16string qualifierName(std::u16string_view file) { return tableNamePart(file); }

void convertClauses(const LuTfSqlClauses& sql, const std::vector<std::u16string>& qualifierNames,
                    LuTfSelectClauses* out) {
  out->join = folded(sql.JoinBy);
  out->having = folded(sql.Having);
  out->groupBy = folded(sql.GroupBy);
  out->select = folded(sql.Select);
  out->where = folded(sql.Where);
  luTfRewriteSqlFunctions(out->where);
  out->orderBy = folded(sql.OrderBy);
  std::u16string orderBy = out->orderBy;
  // The conversion works on a copy, so whatever a failed attempt leaves there is dropped and the
  // folded clause stands.
  if (luTfConvertOrderBy(sql.Select, orderBy)) out->orderBy = std::move(orderBy);
  for (std::u16string* clause : {&out->having, &out->where, &out->join, &out->groupBy, &out->select, &out->orderBy}) {
    replaceFileQualifiers(*clause, qualifierNames);
  }
}

SelectTextResult buildSelectText(const LuTfSqlClauses& sql, const LuTfSelectClauses& converted,
                                 std::u16string_view selectList, const std::vector<SelectTable>& tables,
                                 std::u16string* statement) {
  std::vector<std::u16string> references;
  for (const SelectTable& table : tables) references.push_back(tableReference(table));

  LimitedText text(statement, kSelectTextLimit);
  text << u"SELECT " << selectList << u" FROM ";

  const bool hasJoin = !isBlankClause(sql.JoinBy);
  const bool hasWhere = !isBlankClause(sql.Where);
  // One ON clause can link just two files; with three, the join condition goes into WHERE even
  // when MissingFields is 1.
  const bool leftJoin = hasJoin && sql.MissingFields == 1 && tables.size() == 2;
  if (leftJoin) {
    text << references[0] << u" LEFT JOIN " << references[1] << u" ON " << folded(converted.join);
  } else {
    for (size_t i = 0; i < references.size(); ++i) {
      if (i > 0) text << u",";
      text << references[i];
    }
  }

  // The parentheses keep an OR inside the user's condition: join A=B with where X=1 OR Y=2 gives
  // A=B AND (X=1 OR Y=2). Without them, rows with Y=2 would pass unjoined. A left join has its
  // condition in ON already and falls through to the plain WHERE.
  if (hasJoin && hasWhere && !leftJoin) {
    text << u" WHERE " << converted.join << u" AND (" << converted.where << u")";
  } else if (hasJoin && !leftJoin) {
    text << u" WHERE " << converted.join;
  } else if (hasWhere) {
    text << u" WHERE " << converted.where;
  }
  if (!isBlankClause(sql.GroupBy)) text << u" GROUP BY " << folded(converted.groupBy);
  if (!isBlankClause(sql.Having)) text << u" HAVING " << folded(converted.having);
  if (!isBlankClause(sql.OrderBy)) text << u" ORDER BY " << folded(converted.orderBy);
  text << u" FOR FETCH ONLY ";
  return text.ok() ? SelectTextResult::Ok : SelectTextResult::TooLong;
}

}  // namespace hcy
