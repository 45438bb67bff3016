#pragma once
// The host types of a statement on a server connection, as the embedded host gives them: its own
// translator run over the server's catalog, whose SQL is left unused.
#include <libpq-fe.h>

#include <functional>
#include <string_view>
#include <vector>

#include "services/host/translator.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_sql.hpp"

namespace hcy::pghost {

// The host type of a value of the server's type `type` (modifier `mod`) where the host's catalog has none.
// A text or bytes without a length are `anyLength` long, a type the host has no form of a text of
// `otherLength`.
host::HostType hostTypeOf(Oid type, int mod, uint32_t anyLength = 32740, uint32_t otherLength = 32740);

// The file a table reference of a statement reaches on the server (through the overrides, the system
// names and the first member), with its columns, their host types, texts and defaults.
bool hostFile(PgConnState& c, const std::string& library, const std::string& file, host::FileInfo* out, host::SqlError* e);

// The names and host types of the named columns of a file (all of them for an empty list); empty when
// one of the names is not the file's.
std::vector<NamedType> columnsOf(const host::FileInfo& f, const std::vector<std::string>& columns);

// Where a statement's tables are looked up: hostFile, or a copy of what it found.
using FileLookup = std::function<bool(const std::string& library, const std::string& file, host::FileInfo* out, host::SqlError* e)>;

// The embedded host's plan of a query or data change (its result columns and markers with their host
// types) over the files `files` finds; false for any other statement and for one the embedded host's
// translator refuses.
// `arguments` (when given) receives the types of the function arguments.
bool hostPlan(PgConnState& c, std::string_view sql, const FileLookup& files, host::Plan* plan,
              ArgumentTypes* arguments = nullptr);

}  // namespace hcy::pghost
