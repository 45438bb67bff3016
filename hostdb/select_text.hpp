#pragma once
// The text of the SELECT statement of a download, built from the request's SQL clauses. Pure text work:
// the statement engine parses the host file list, asks the host what it must, and calls these.
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/requests.h"

// The clauses of a download after conversion (file qualifiers, ORDER BY expressions, older function
// syntax), in this order.
struct LuTfSelectClauses {
  std::u16string having;
  std::u16string where;
  std::u16string join;
  std::u16string groupBy;
  std::u16string select;
  std::u16string orderBy;
};

namespace hcy {

// Longest statement built from the clauses, and longest statement a request may give whole.
inline constexpr size_t kSelectTextLimit = 8000;
inline constexpr size_t kStatementTextLimit = 65535;

// One host file of the FROM list as the name parser gave it.
struct SelectTable {
  std::u16string library;  // empty when none was named
  std::u16string file;
};

enum class SelectTextResult { Ok, TooLong };

// A clause holds nothing but blanks, tabs, line breaks and ideographic spaces.
bool isBlankClause(std::u16string_view clause);

// library/file as the FROM list names it ("/" only when a library is named). Each part stays one name:
// an ordinary name as it is (in double quotes when it holds a period), a well-formed delimited name as
// it is, anything else delimited with its quotes doubled.
std::u16string tableReference(const SelectTable& table);

// A file part as the qualifiers T1., T2., ... are replaced by it: the file as the FROM list writes it.
std::u16string qualifierName(std::u16string_view file);

// The six clauses folded and converted: the where clause rewritten (older function syntax), the
// order-by clause positions for expressions (unchanged when that fails), then the qualifiers of every
// file replaced in each clause.
void convertClauses(const LuTfSqlClauses& sql, const std::vector<std::u16string>& qualifierNames,
                    LuTfSelectClauses* out);

// SELECT <select list> FROM <tables> [WHERE ...] [GROUP BY ...] [HAVING ...] [ORDER BY ...] FOR FETCH ONLY
// with a trailing blank. The select list is the one to send (after the "*" rule). TooLong when the text
// would pass kSelectTextLimit characters.
SelectTextResult buildSelectText(const LuTfSqlClauses& sql, const LuTfSelectClauses& converted,
                                 std::u16string_view selectList, const std::vector<SelectTable>& tables,
                                 std::u16string* statement);

}  // namespace hcy
