#pragma once
// The host's SQL for the server, over the embedded host's tokenizer: system names (LIB/FILE) in table
// positions become schema-qualified names, ordinary names are kept upper case as the host folds them,
// the host's two-word registers and its read-only clause are rewritten.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/lexer.hpp"
#include "services/host/sort_sequence.hpp"
#include "services/host/store.hpp"

namespace hcy::pghost {

// A table the statement makes or drops, for the server's host catalog.
struct TableChange {
  bool create = true;
  std::string library, file;
  std::vector<host::ColumnInfo> columns;  // of a new table, with their host types
  std::string likeLibrary, likeFile;      // CREATE TABLE ... LIKE: the table whose columns it takes
};

// An INSERT whose values are all parameter markers (the blocked "? ROWS" form or one row): its rows
// come from a parameter block.
struct MarkedInsert {
  std::string library, file;        // library empty: the first of the search path
  std::vector<std::string> columns; // empty: every column
  size_t markers = 0;
};

struct Rendered {
  std::string sql;
  bool query = false;
  std::optional<TableChange> table;
  std::optional<MarkedInsert> insert;
  // The markers of a query or of a data change that is not a MarkedInsert, in order, rendered as $1,
  // $2, ...: the type of the column each is compared with, where the statement names one.
  std::vector<std::optional<host::HostType>> markers;
};

struct NamedType {
  std::string name;
  host::HostType type;
};

// The names and host types of the named columns of a table (all of them for an empty list); empty
// when unknown.
using ColumnTypes = std::function<std::vector<NamedType>(const std::string& library, const std::string& file,
                                                         const std::vector<std::string>& columns)>;

// The host type of each function argument of a statement, by the offset of its first token in the text.
using ArgumentTypes = std::map<size_t, host::HostType>;

// The server table a table reference (library empty when unqualified) reaches: 0 the reference stays as
// written, 1 *server is the table to read, -1 *error is the failure.
using TableNames = std::function<int(const std::string& library, const std::string& file, std::string* server,
                                     host::SqlError* error)>;

// False with *error filled for text the tokenizer or the host's type rules refuse. `types` gives the
// columns of the tables the statement names: date and time texts written into or compared with such
// columns are then read as the host reads them, in the connection's `attributes` (ISO without).
// Character data of queries orders and compares in `sequence` when one is given. `names` gives the
// server table each table reference reaches. `arguments` gives the types of function arguments that are
// expressions (LEFT, RIGHT, CHAR, DIGITS follow them as they follow a column's).
bool renderSql(std::string_view hostSql, Rendered* out, host::SqlError* error, const ColumnTypes& types = {},
               const DcAttributes* attributes = nullptr, const host::SortSequence* sequence = nullptr,
               const TableNames& names = {}, const ArgumentTypes* arguments = nullptr);

// The server's type of a host type: numeric(p, s) for DECIMAL and NUMERIC, character types with their
// lengths (graphic ones in characters), bytea for binary data.
std::string serverType(const host::HostType& t);

}  // namespace hcy::pghost
