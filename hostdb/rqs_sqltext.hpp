#pragma once
// SQL text helpers of the statement engine: a small tokenizer and the rewrites applied to the clauses of
// a download request (older function syntax, the file qualifiers T1., T2., ..., ORDER BY expressions).
// Every rewrite works on tokens, so string literals, delimited names and comments are never changed and
// names match only as whole words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hcy {

enum class SqlTokenKind : uint8_t {
  Word,       // identifier, keyword or number: letters, digits, _ $ # @ and every non-ASCII character
  Literal,    // '...' with '' inside; an unterminated literal runs to the end of the text
  Delimited,  // "..." with "" inside; an unterminated name runs to the end of the text
  Comment,    // /* ... */ or -- to the end of the line
  Blank,      // a run of blanks, tabs, carriage returns and line feeds
  Symbol,     // any other single character
};

struct SqlToken {
  SqlTokenKind kind;
  size_t pos;
  size_t len;
};

bool isSqlWordChar(char16_t c);
std::vector<SqlToken> tokenizeSql(std::u16string_view text);

// Replaces the qualifiers T<n>. (or t<n>.) by files[n - 1] and "." in one pass, so a replaced name is
// never replaced again (an empty name leaves its number alone). A qualifier counts at the start of the text or after one of , ( < > = (the
// blanks between are dropped), or after blanks (the run becomes one blank).
void replaceFileQualifiers(std::u16string& text, const std::vector<std::u16string>& files);

// The select list cut at commas outside parentheses, blanks dropped and words upper-cased (literals and
// delimited names are kept as written).
std::vector<std::u16string> splitSelectList(std::u16string_view selectList);

}  // namespace hcy

// Rewrites the older comma-less forms SUBSTR(A 1 5) and TIMESTAMP(D T) to SUBSTR(A,1,5) and
// TIMESTAMP(D,T), then CURRENT(DATE) to CURRENT DATE followed by a blank. Lengths never change.
void luTfRewriteSqlFunctions(std::u16string& text);

// Replaces each ORDER BY item that is an expression found in the select list by its position:
// with the select list DEPT, SUM(SAL) the clause SUM( SAL ) DESC becomes "2  DESC". False, and the
// clause unchanged, when an expression is not in the select list.
bool luTfConvertOrderBy(std::u16string_view selectList, std::u16string& orderBy);

// Replaces the qualifier of file number n (T<n>.) by the file's name and ".".
void luTfReplaceFileQualifier(uint32_t n, std::u16string_view fileName, std::u16string& text);
