#pragma once
// The host's catalog on a server: libraries with their system names, files with their host types,
// texts, defaults and members (which the server's own tables cannot tell: NUMERIC from DECIMAL, graphic
// from character, CCSIDs, members), and the host's catalog views over it (QSYS2/SYSCOLUMNS,
// QSYS2/SYSTABLES, QSYS/QADBXFIL, QSYS2/OBJECT_STATISTICS).
#include <libpq-fe.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/host/translator.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_sql.hpp"

namespace hcy::pghost {

// Makes the catalog when the server's database has none yet; several connections may ask at once.
bool ensureCatalog(PgConnState& c, host::SqlError* error);
// Records a new table's columns, or forgets a dropped table, in the transaction of the statement.
bool recordTable(PgConnState& c, const TableChange& change, host::SqlError* error);
// Records a new file of the host (attribute "TB", "PF", "IX"; type "D" data or "S" source) with its
// first member, named by the file's system name, in the file's own table.
bool recordFile(PgConnState& c, const TableChange& change, const std::string& attribute, const std::string& type,
                const std::string& text, host::SqlError* error);
// The host type of column `column` of the server's table `table` (and whether it may be null): the
// catalog's when the table was made through the host, with the column's system name and text. False
// when the column is not a table's.
bool catalogType(PgConnState& c, Oid table, int column, host::HostType* type, std::string* text,
                 std::string* systemName = nullptr);

// A file as the catalog knows it; a table or view of the server made without the host is a file of
// one member, its table, under its own name.
struct PgFile {
  std::string lib, file;      // the server's schema and table
  std::string systemLib, systemName, longName, attribute = "TB", type = "D", text;
  bool recorded = false;      // in the host catalog
  std::string table() const;  // the file's own table, quoted
};

struct PgMember {
  int64_t id = 0;
  std::string name, text;
  std::string storage;  // the server table of the member's rows, quoted
};

// The schema of a library named by its name or system name; false with kDcNotFound (CPF9810) when
// there is none.
bool findLibrary(PgConnState& c, const std::string& name, std::string* schema, host::SqlError* e);
// The file `file` (name or system name) of `library`, or of the first library of the search list that
// has one (empty, *LIBL), or of the current library (*CURLIB). False with kDcNotFound (CPF9812 or
// CPF9810) when there is none, or with the failure of the lookup.
bool findFile(PgConnState& c, const std::string& library, const std::string& file, PgFile* out, host::SqlError* e);
std::vector<PgMember> members(PgConnState& c, const PgFile& f, host::SqlError* e);

bool createLibrary(PgConnState& c, const std::string& name, host::SqlError* e);
// A file's further member: a table of its own, with the file's columns.
bool addMember(PgConnState& c, const PgFile& f, const std::string& name, const std::string& text, host::SqlError* e);
// Removes a member and its rows; overrides to it end with it.
bool removeMember(PgConnState& c, const PgFile& f, const std::string& name, host::SqlError* e);
bool setFileText(PgConnState& c, const PgFile& f, const std::string& text, host::SqlError* e);
bool setMemberText(PgConnState& c, const PgFile& f, const std::string& member, const std::string& text, host::SqlError* e);

// Sets override `name` to the member (empty or *FIRST, *LAST, a name) of the file, as the host's
// OVRDBF does for the connection.
bool applyOverride(PgConnState& c, const std::string& name, const std::string& library, const std::string& file,
                   const std::string& member, host::SqlError* e);
// The server table a statement's table reference reaches: through the connection's overrides, the
// system names and the file's first member. 0: the reference stays as written; 1: *server is the
// table; -1: *e is the failure.
int tableFor(PgConnState& c, const std::string& library, const std::string& file, std::string* server, host::SqlError* e);

// Runs SQL that returns no rows; false with *e filled.
bool runSql(PgConnState& c, const std::string& sql, host::SqlError* e);
// Runs `work` in one transaction, or a savepoint inside the caller's: all of it or nothing.
bool inTransaction(PgConnState& c, host::SqlError* e, const std::function<bool()>& work);

// Statements about the host's objects that the catalog carries out itself: CREATE and DROP of
// libraries, indexes and views, DROP of files, LABEL ON and COMMENT ON, CALL QCMDEXC with the host's commands.
bool isDefinition(std::string_view sql);
// The host's refusals of a statement before the server sees it: an empty one, an unknown first word
// (SQL0104), nesting past the host's limit (SQL0101).
bool checkStatement(std::string_view sql, host::SqlError* e);
// The server's SQL of a query of the host and the columns of its result, as the statement running a
// definition renders and describes it (for CREATE VIEW).
using QueryDescriber = std::function<bool(std::string_view hostQuery, std::string* serverSql,
                                          std::vector<host::ResultColumn>* columns, host::SqlError* e)>;
bool runDefinition(PgConnState& c, std::string_view sql, host::SqlError* e, const QueryDescriber& describe = {});

}  // namespace hcy::pghost
