#pragma once
// The host's functions that the server lacks or names otherwise, made in the catalog's schema
// (hcy_catalog) when a connection finds them missing; the rendered SQL calls them qualified.
#include "services/host/sort_sequence.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_sql.hpp"

namespace hcy::pghost {

bool ensureFunctions(PgConnState& c, host::SqlError* error);

// The names and host types of a table's columns (the named ones, in their order; all for an empty
// list): the host's catalog where the table was made through the host, else the server's own types.
std::vector<NamedType> tableColumns(PgConnState& conn, const std::string& library, const std::string& file,
                                    const std::vector<std::string>& columns);
// The sort sequence the attributes ask for; a sort table is a host file whose first column lists the
// characters of one weight in each row, rows in their order. False when that file is not found.
bool sortSequenceOf(PgConnState& conn, const DcAttributes& a, host::SortSequence* seq, host::SqlError* error);

}  // namespace hcy::pghost
