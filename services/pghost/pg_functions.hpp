#pragma once
// The host's functions that the server lacks or names otherwise, made in the catalog's schema
// (hcy_catalog) when a connection finds them missing; the rendered SQL calls them qualified.
#include "services/pghost/pg_impl.hpp"

namespace hcy::pghost {

bool ensureFunctions(PgConnState& c, host::SqlError* error);

}  // namespace hcy::pghost
