#pragma once
// The host's catalog on a server: the host types, texts and defaults of the tables made through the
// host, which the server's own types cannot tell apart (NUMERIC from DECIMAL, graphic from character,
// CCSIDs), and the host's catalog views over it (QSYS2/SYSCOLUMNS, QSYS/QADBXFIL).
#include <libpq-fe.h>

#include "services/host/translator.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_sql.hpp"

namespace hcy::pghost {

// Makes the catalog when the server's database has none yet; several connections may ask at once.
bool ensureCatalog(PgConnState& c, host::SqlError* error);
// Records a new table's columns, or forgets a dropped table, in the transaction of the statement.
bool recordTable(PgConnState& c, const TableChange& change, host::SqlError* error);
// The host type of column `column` of the server's table `table` (and whether it may be null): the
// catalog's when the table was made through the host. False when the column is not a table's.
bool catalogType(PgConnState& c, Oid table, int column, host::HostType* type, std::string* text);

}  // namespace hcy::pghost
