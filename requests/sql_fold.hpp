#pragma once
#include <string>
#include <string_view>

namespace hcy {

// An SQL clause typed on several lines as one line: leading blanks and line breaks go, a run of line
// breaks becomes one blank outside a quoted literal and nothing inside one, trailing line breaks go.
// A line comment ("--" outside literals, quoted names and comments) ends where its line ended: it
// becomes a comment with an end ("/* ... */"), or, without `keepComments`, is left out.
std::u16string foldSqlClause(std::u16string_view clause, bool keepComments = true);

}  // namespace hcy
