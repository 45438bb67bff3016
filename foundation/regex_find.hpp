#pragma once
// Regular-expression search over wide text (ECMAScript syntax, case-sensitive).
#include <cstdint>
#include <string_view>

// Index (in UTF-16 units) of the first match of `pattern` in `subject`, with the match's length in
// *matchLength; -1 and length 0 when nothing matches or the pattern is not a valid expression.
int64_t luTfRegexFind(std::u16string_view subject, std::u16string_view pattern, uint64_t* matchLength);
