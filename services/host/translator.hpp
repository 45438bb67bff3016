#pragma once
// Translates the host's SQL (system or SQL naming, library list, member overrides, host types and
// functions, catalog views, blocked INSERT, host commands) into SQLite statements and catalog actions,
// with the host description of every result column and parameter.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/store.hpp"

namespace hcy::host {

struct OverrideTarget {
  int64_t fileId = 0;
  int64_t memberId = 0;
};

// What the translation of one statement depends on: the connection's state.
struct Context {
  Store* store = nullptr;
  std::vector<std::string> libraryList;     // user part, system names, in order
  std::string currentLibrary = "QGPL";
  // By override name. A table reference reaches an override by the name as written, or by the system
  // or long name of the file it resolves to.
  std::map<std::string, OverrideTarget> overrides;
  uint32_t naming = 1;
  std::string user;
  std::string systemName;
  const DcAttributes* attributes = nullptr;  // the connection's date, time and sort attributes
  // Set by a back end whose catalog is not the store (a server): the file a table reference names
  // (library empty: through the search list and the overrides), with its columns and their host types.
  // Only queries and data changes are translated through it.
  std::function<bool(const std::string& library, const std::string& file, FileInfo* out, SqlError* error)> files;
  // When set: the host type of each function argument, by the offset of its first token in the text.
  std::map<size_t, HostType>* argumentTypes = nullptr;
  // The libraries searched for an unqualified name: the user list, then the current library.
  std::vector<std::string> searchList() const;
};

struct ResultColumn {
  std::string name;        // long SQL name or alias; the position "0000n" for expressions
  std::string systemName;  // system field name; the same as name for expressions
  std::string text;
  HostType type;
};

struct ParamInfo {
  HostType type;
  std::string name;
  std::optional<std::string> defaultSql;
};

enum class PlanKind { Query, Dml, BlockedInsert, Action };

struct Plan {
  PlanKind kind = PlanKind::Dml;
  std::string sql;                      // SQLite text (Query, Dml, BlockedInsert)
  std::vector<ResultColumn> columns;    // Query
  std::vector<ParamInfo> params;        // every '?' marker in order (not the row count of "? ROWS")
  std::function<bool(Context&, SqlError*)> action;  // catalog work and host commands
  bool usesOverrides = false;           // a table reference was resolved through an override
};

bool translate(Context& ctx, std::string_view sql, Plan* plan, SqlError* error);

// Host commands of QCMDEXC, also used by the console.
bool runCommand(Context& ctx, std::string_view command, SqlError* error);

}  // namespace hcy::host
