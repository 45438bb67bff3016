#pragma once
// The host's SQL for the server, over the embedded host's tokenizer: system names (LIB/FILE) in table
// positions become schema-qualified names, ordinary names are kept upper case as the host folds them,
// the host's two-word registers and its read-only clause are rewritten.
#include <string>
#include <string_view>

#include "services/host/lexer.hpp"

namespace hcy::pghost {

// False with *error filled for text the tokenizer refuses; *query tells whether it is a query.
bool renderSql(std::string_view hostSql, std::string* out, bool* query, host::SqlError* error);

}  // namespace hcy::pghost
