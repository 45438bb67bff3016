// Statements about the host's objects that the server's catalog carries out itself: libraries,
// indexes, dropped files with their members, the texts of LABEL ON and COMMENT ON, and the host
// commands of QCMDEXC.
#include <cstdlib>

#include "services/host/command_text.hpp"
#include "services/host/store.hpp"
#include "services/pghost/pg_catalog.hpp"

namespace hcy::pghost {

namespace {

using host::Token;

// Builds the SQL0104 record used both by Tokens::bad and by checkStatement; with FOO as near, the
// text is "Token FOO was not valid."
host::SqlError syntax(const std::string& near) {
  return host::hostError(kDcSqlError, "42601", "SQL0104", "Token " + near + " was not valid.");
}

// A cursor over the tokens of one statement.
struct Tokens {
  std::vector<Token> t;
  // Index of the next token not yet consumed. It is also set from outside the cursor: createView
  // moves it onto a marker so that bad() names it, and runDefinition sets it past two words.
  size_t p = 0;
  const Token& cur() const { return t[p]; }
  // Moves on when the word matches and otherwise leaves the cursor alone, so callers can try
  // alternatives in turn, or skip an optional word by ignoring the result.
  bool kw(const char* w) {
    if (!t[p].kw(w)) return false;
    ++p;
    return true;
  }
  bool op(const char* o) {
    if (!t[p].op(o)) return false;
    ++p;
    return true;
  }
  // Leaves out untouched when the current token is not a name.
  bool name(std::string* out) {
    if (!t[p].name()) return false;
    *out = t[p++].text;
    return true;
  }
  // "LIB/NAME", "LIB.NAME" or "NAME".
  bool qualified(std::string* library, std::string* file) {
    // An empty library tells the callers that the statement gave none, so a value from an earlier
    // use must not survive.
    library->clear();
    if (!name(file)) return false;
    // The separator is consumed when a name follows it; otherwise it stays current and the
    // caller's next test fails on it. For LIB/NAME, file first receives LIB, which then moves to
    // library before NAME overwrites file. Reading t[p + 1] stays in the list, as an operator is
    // never the closing End token.
    if ((t[p].op("/") || t[p].op(".")) && t[p + 1].name()) {
      ++p;
      *library = *file;
      return name(file);
    }
    return true;
  }
  // One closing semicolon is allowed, two are not. The cursor does not move.
  bool end() const { return t[p].kind == host::Tok::End || (t[p].op(";") && t[p + 1].kind == host::Tok::End); }
  // Reports the token the cursor stands on, so it has to be called before anything else moves the
  // cursor. Callers use it as "*e = k.bad(), false", where the comma operator makes false the
  // returned value.
  host::SqlError bad() const { return syntax(t[p].kind == host::Tok::End ? "<END-OF-STATEMENT>" : t[p].text); }
};

// Finds a column by its long name or its short one and gives back the long name, which is what the
// server's tables and the catalog updates use. A failed query leaves the error from exec in e; no
// matching row gives SQL0205.
bool columnPosition(PgConnState& c, const PgFile& f, const std::string& column, std::string* longName, host::SqlError* e) {
  // Descending order puts true before false, so if one column has the wanted text as its long name
  // and another has it as its short name, the long name wins and LIMIT 1 drops the other.
  PGresult* r = c.exec("SELECT long_name FROM hcy_catalog.columns WHERE lib = " + host::quoteString(f.lib) + " AND file = " +
                           host::quoteString(f.file) + " AND (long_name = " + host::quoteString(column) + " OR name = " +
                           host::quoteString(column) + ") ORDER BY long_name = " + host::quoteString(column) + " DESC LIMIT 1",
                       e);
  if (!r) return false;
  const bool found = PQntuples(r) == 1;
  // The value is copied into the string here because PQclear frees the memory that PQgetvalue
  // points into.
  if (found) *longName = PQgetvalue(r, 0, 0);
  PQclear(r);
  if (!found)
    *e = host::hostError(kDcSqlError, "42703", "SQL0205", "Column " + column + " not in table " + f.systemName + " in " + f.systemLib + ".");
  return found;
}

// The server keeps an index in the schema of its table: under the host's name when that is the
// index's library, else under a name made of the library and the index's name.
std::string serverIndexName(const std::string& schema, const std::string& name, bool inOwnSchema) {
  // Index IX1 of library LIBB over a table in another schema becomes hcy_LIBB_IX1. The cut at 63
  // bytes matches PostgreSQL's default identifier length, so dropIndex can build the same name
  // again and compare it with pg_indexes.
  return inOwnSchema ? name : ("hcy_" + schema + "_" + name).substr(0, 63);
}

// A file named by a statement: a missing one is the host's SQL0204.
bool statementFile(PgConnState& c, const std::string& library, const std::string& file, PgFile* f, host::SqlError* e) {
  // Errors other than kDcNotFound reach the caller unchanged.
  if (findFile(c, library, file, f, e)) return true;
  if (e->code == kDcNotFound) *e = host::notFound(file, library, e->messageId == "CPF9810" ? "*LIB" : "*FILE");
  return false;
}

// Reads the rest of CREATE INDEX after the word INDEX. The table is resolved before the key list
// is read, because each key of a recorded file is looked up in that file's columns.
bool createIndex(PgConnState& c, Tokens& k, bool unique, host::SqlError* e) {
  std::string ilib, iname, tlib, tname;
  if (!k.qualified(&ilib, &iname) || !k.kw("ON") || !k.qualified(&tlib, &tname) || !k.op("(")) return *e = k.bad(), false;
  PgFile f;
  if (!statementFile(c, tlib, tname, &f, e)) return false;
  std::string keys;
  do {
    std::string column, longName;
    if (!k.name(&column)) return *e = k.bad(), false;
    // A file without catalog records has no column rows to search, so its key names go to the
    // server as written.
    if (f.recorded) {
      if (!columnPosition(c, f, column, &longName, e)) return false;
    } else {
      longName = column;
    }
    // ASC is consumed and adds nothing, as ascending is the server's default; the comma expression
    // exists to step over the word.
    const char* direction = k.kw("DESC") ? " DESC" : (k.kw("ASC"), "");
    keys += (keys.empty() ? "" : ", ") + host::quoteIdent(longName) + direction;
  } while (k.op(","));
  if (!k.op(")") || !k.end()) return *e = k.bad(), false;
  // Without a library of its own the index belongs to the library of its table; findLibrary
  // overwrites this when one was named.
  std::string schema = f.lib;
  if (!ilib.empty() && !findLibrary(c, ilib, &schema, e)) {
    *e = host::notFound(ilib, "QSYS", "*LIB");
    return false;
  }
  const auto all = members(c, f, e);
  // An empty member list is a valid answer, so a failure shows in the error code and not in the
  // list.
  if (e->code) return false;
  // The index is built over the storage of the first member, or over the file's own table when it
  // has no members.
  const std::string storage = all.empty() ? f.table() : all.front().storage;
  // The plain name needs both conditions: the storage is the file's own table, and the index's
  // library is the table's library. A first member stored elsewhere therefore gets the prefixed
  // name even within one library.
  const bool named = storage == f.table() && schema == f.lib;
  TableChange change;
  change.library = schema, change.file = iname;
  // The catalog record is written after the index has been made; if CREATE INDEX fails, && skips
  // recordFile and the whole step reports false.
  const bool ok = inTransaction(c, e, [&] {
    return runSql(c, std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + host::quoteIdent(serverIndexName(schema, iname, named)) + " " +
                         "ON " + storage + " (" + keys + ")",
                  e) &&
           recordFile(c, change, "IX", "D", "", e);
  });
  // Reported with the host's names, since the server's own text could show the prefixed index
  // name, which the caller never wrote.
  if (e->code == kDcExists) *e = host::hostError(kDcExists, "42710", "SQL0601", iname + " in " + schema + " type *FILE already exists.");
  return ok;
}

// An index is found through its row in the files catalog, as tables and views are; a file with
// another attribute than IX counts as not found here.
bool dropIndex(PgConnState& c, Tokens& k, host::SqlError* e) {
  std::string lib, name;
  if (!k.qualified(&lib, &name) || !k.end()) return *e = k.bad(), false;
  PgFile f;
  if (!statementFile(c, lib, name, &f, e)) return false;
  if (f.attribute != "IX") {
    *e = host::notFound(name, lib, "*FILE");
    return false;
  }
  // The pair of literals serves two row comparisons: with (schemaname, indexname) in pg_indexes
  // and with (lib, file) in the catalog.
  const std::string key = host::quoteString(f.lib) + ", " + host::quoteString(f.file);
  std::vector<std::string> indexes;
  // Covers both forms that serverIndexName can give: the plain name in the index's own library, or
  // the prefixed name in whatever schema the table lives in. quote_ident makes each result ready
  // to be put into the DROP statement.
  PGresult* r = c.exec("SELECT quote_ident(schemaname) || '.' || quote_ident(indexname) FROM pg_indexes WHERE (schemaname, indexname) = (" +
                           key + ") OR indexname = " + host::quoteString(serverIndexName(f.lib, f.file, false)),
                       e);
  if (!r) return false;
  for (int i = 0; i < PQntuples(r); ++i) indexes.push_back(PQgetvalue(r, i, 0));
  PQclear(r);
  return inTransaction(c, e, [&] {
    std::string sql;
    // When the server no longer has the index, nothing is added here and the catalog row is still
    // deleted.
    for (const auto& ix : indexes) sql += "DROP INDEX " + ix + "; ";
    return runSql(c, sql + "DELETE FROM hcy_catalog.files WHERE (lib, file) = (" + key + ")", e);
  });
}

// Views over a dropped table or library go with it on the server: their catalog rows with them.
bool forgetDroppedViews(PgConnState& c, host::SqlError* e) {
  // to_regclass gives NULL for a relation that does not exist, so this picks the recorded views
  // the server no longer has. It has to run after the DROP whose CASCADE removed them. quote_ident
  // keeps upper-case names from being folded to lower case.
  const char* const gone = "f.attribute = 'VW' AND to_regclass(quote_ident(f.lib) || '.' || quote_ident(f.file)) IS NULL";
  // Column rows go first: they are chosen by a join with the files rows, and deleting those first
  // would leave the columns behind.
  return runSql(c, std::string("DELETE FROM hcy_catalog.columns k USING hcy_catalog.files f WHERE (k.lib, k.file) = (f.lib, f.file) AND ") + gone +
                       "; DELETE FROM hcy_catalog.files f WHERE " + gone,
                e);
}

// CREATE VIEW name AS query, as the host takes it: no column list and no markers; made in the current
// library when the name has none, with the columns of the query's result in the catalog.
bool createView(PgConnState& c, Tokens& k, std::string_view sql, const QueryDescriber& describe, host::SqlError* e) {
  // Resolves the library, makes sure the name is free, has describe turn the query into server SQL
  // with its result columns, then creates the view and records it.
  std::string lib, name;
  if (!k.qualified(&lib, &name) || !k.kw("AS")) return *e = k.bad(), false;
  // Looks through the whole rest of the statement, and moves the cursor onto the marker so that
  // the error names it.
  for (size_t i = k.p; i < k.t.size(); ++i)
    if (k.t[i].kind == host::Tok::Param) return k.p = i, *e = k.bad(), false;
  if (lib.empty()) lib = c.currentLibrary;
  std::string schema;
  if (!findLibrary(c, lib, &schema, e)) {
    if (e->code == kDcNotFound) *e = host::notFound(lib, "QSYS", "*LIB");
    return false;
  }
  // Shared by the check before the view is made and by a clash that the server reports during
  // CREATE VIEW.
  auto exists = [&] {
    *e = host::hostError(kDcExists, "42710", "SQL0601", name + " in " + schema + " type *FILE already exists.");
    return false;
  };
  PgFile f;
  if (findFile(c, schema, name, &f, e)) return exists();
  // Not found is the wanted outcome here; any other error means the name could not be checked, and
  // the view is not attempted.
  if (e->code != kDcNotFound) return false;
  *e = {};
  std::string query;
  std::vector<host::ResultColumn> result;
  // The token's offset cuts sql at the first token after AS, so sql must be the same text the
  // tokens were read from. Without a describer the query is refused as a syntax error at its first
  // token.
  if (!describe || !describe(sql.substr(k.cur().offset), &query, &result, e)) {
    if (!describe) *e = k.bad();
    return false;
  }
  TableChange change;
  change.library = schema, change.file = name;
  std::string names;
  for (const auto& r : result) {
    host::ColumnInfo col;
    // Positions count from 1: the list is still empty for the first column, which gives 0 + 1.
    col.position = static_cast<int>(change.columns.size() + 1);
    col.longName = r.name, col.type = r.type, col.text = r.text;
    change.columns.push_back(std::move(col));
    // The view's columns are named explicitly, so the server's names are the long names recorded
    // in the catalog.
    names += (names.empty() ? "" : ", ") + host::quoteIdent(r.name);
  }
  const bool ok = inTransaction(c, e, [&] {
    return runSql(c, "CREATE VIEW " + host::quoteIdent(schema) + "." + host::quoteIdent(name) + " (" + names + ") AS " + query, e) &&
           recordFile(c, change, "VW", "D", "", e);
  });
  if (!ok && e->code == kDcExists) return exists();
  return ok;
}

// DROP TABLE or VIEW of a file named by its name or system name: its members go with it.
bool dropFile(PgConnState& c, Tokens& k, bool view, host::SqlError* e) {
  // The drop, the removal of the file's records and the clearing of dependent views run as one
  // unit; a false from any of them ends it.
  std::string lib, name;
  if (!k.qualified(&lib, &name)) return *e = k.bad(), false;
  const bool restrict = k.kw("RESTRICT");
  // CASCADE is the default here, unlike on the server, so the word is read and changes nothing.
  if (!restrict) k.kw("CASCADE");
  if (!k.end()) return *e = k.bad(), false;
  PgFile f;
  if (!findFile(c, lib, name, &f, e)) {
    if (e->code == kDcNotFound) *e = host::notFound(name, lib, "*FILE");
    return false;
  }
  // Indexes have rows in the same files catalog and would be found by name, but they are dropped
  // through dropIndex.
  if (f.attribute == "IX") {
    *e = host::notFound(name, lib, "*FILE");
    return false;
  }
  TableChange change;
  change.create = false;
  change.library = f.lib, change.file = f.file;
  const bool ok = inTransaction(c, e, [&] {
    // The recorded attribute counts as well as the statement's word: DROP TABLE on a file with
    // attribute VW is sent as DROP VIEW, since the server refuses DROP TABLE for a view.
    return runSql(c, std::string(view || f.attribute == "VW" ? "DROP VIEW " : "DROP TABLE ") + f.table() + (restrict ? "" : " CASCADE"), e) &&
           (!f.recorded || recordTable(c, change, e)) && forgetDroppedViews(c, e);
  });
  // RESTRICT keeps a file that views are made over.
  if (!ok && e->sqlState == "2BP01")
    *e = host::hostError(kDcSqlError, "42893", "SQL0478", "Object " + f.systemName + " in " + f.systemLib + " of type *FILE cannot be dropped.");
  return ok;
}

// Expects the cursor on the library's name. DROP SCHEMA and the DLTLIB command both end up here.
bool dropSchema(PgConnState& c, Tokens& k, host::SqlError* e) {
  std::string name, schema;
  if (!k.name(&name)) return *e = k.bad(), false;
  k.kw("CASCADE") || k.kw("RESTRICT");
  if (!k.end()) return *e = k.bad(), false;
  if (!findLibrary(c, name, &schema, e)) {
    *e = host::notFound(name, "QSYS", "*LIB");
    return false;
  }
  const std::string lib = host::quoteString(schema);
  // Member tables kept in hcy_members lie outside the library's schema, so DROP SCHEMA does not
  // reach them. Their names must be read before the member rows are deleted. Tables m1 and m2 give
  // "DROP TABLE IF EXISTS hcy_members.m1; DROP TABLE IF EXISTS hcy_members.m2".
  PGresult* r = c.exec("SELECT string_agg('DROP TABLE IF EXISTS hcy_members.' || quote_ident(storage_table), '; ') FROM hcy_catalog.members "
                       "WHERE lib = " + lib + " AND storage_schema = 'hcy_members'",
                       e);
  if (!r) return false;
  // string_agg without GROUP BY returns one row even when nothing matches, with NULL in it; that
  // case must add no text, not even the semicolon.
  const std::string members = PQgetisnull(r, 0, 0) ? "" : std::string(PQgetvalue(r, 0, 0)) + ";";
  PQclear(r);
  return inTransaction(c, e, [&] {
    // Views of other libraries over these tables fall with CASCADE, and their rows carry another
    // lib, so forgetDroppedViews has to follow.
    return runSql(c, members + "DROP SCHEMA " + host::quoteIdent(schema) + " CASCADE; DELETE FROM hcy_catalog.members WHERE lib = " + lib +
                         "; DELETE FROM hcy_catalog.columns WHERE lib = " + lib + "; DELETE FROM hcy_catalog.files WHERE lib = " + lib +
                         "; DELETE FROM hcy_catalog.libraries WHERE lib = " + lib,
                  e) &&
           forgetDroppedViews(c, e);
  });
}

// LABEL ON TABLE t IS 'x' | LABEL ON COLUMN t.c [TEXT] IS 'x' | LABEL ON COLUMN t (c TEXT IS 'x', ...)
bool label(PgConnState& c, Tokens& k, host::SqlError* e) {
  // Serves LABEL and COMMENT alike; runDefinition has already consumed the verb.
  if (!k.kw("ON")) return *e = k.bad(), false;
  std::string lib, file;
  // Reads IS and a string, keeping its first 50 bytes. When the string is missing, IS is already
  // consumed, so the error names the token after it.
  auto text = [&](std::string* out) {
    if (!k.kw("IS") || k.cur().kind != host::Tok::String) return false;
    *out = k.t[k.p++].text.substr(0, 50);
    return true;
  };
  if (k.kw("TABLE") || k.kw("VIEW")) {
    std::string t;
    if (!k.qualified(&lib, &file) || !text(&t) || !k.end()) return *e = k.bad(), false;
    PgFile f;
    return statementFile(c, lib, file, &f, e) && setFileText(c, f, t, e);
  }
  if (!k.kw("COLUMN")) return *e = k.bad(), false;
  std::vector<std::pair<std::string, std::string>> labels;
  std::string first, second, third;
  if (!k.name(&first)) return *e = k.bad(), false;
  // What follows the names decides their meaning: A.B.C is library, file and column; A.B before a
  // parenthesis is library and file; A.B otherwise is file and column.
  if (k.op("/") || k.op(".")) {
    if (!k.name(&second)) return *e = k.bad(), false;
    if (k.op(".")) {
      if (!k.name(&third)) return *e = k.bad(), false;
      lib = first, file = second, labels.push_back({third, ""});
    } else if (k.cur().op("(")) {
      lib = first, file = second;
    } else {
      file = first, labels.push_back({second, ""});
    }
  } else {
    file = first;
  }
  // No label yet means that no column was named in front, so the parenthesised list must follow.
  // Otherwise the one entry made above still waits for its text.
  if (labels.empty()) {
    if (!k.op("(")) return *e = k.bad(), false;
    do {
      std::string column, t;
      if (!k.name(&column)) return *e = k.bad(), false;
      k.kw("TEXT");
      if (!text(&t)) return *e = k.bad(), false;
      labels.push_back({column, t});
    } while (k.op(","));
    if (!k.op(")")) return *e = k.bad(), false;
  } else {
    k.kw("TEXT");
    if (!text(&labels[0].second)) return *e = k.bad(), false;
  }
  if (!k.end()) return *e = k.bad(), false;
  PgFile f;
  if (!statementFile(c, lib, file, &f, e)) return false;
  std::string sql;
  // Every column is looked up before the updates are sent in one runSql call, so one unknown
  // column in a list leaves all the texts as they were.
  for (const auto& [column, t] : labels) {
    std::string longName;
    if (!columnPosition(c, f, column, &longName, e)) return false;
    sql += "UPDATE hcy_catalog.columns SET text = " + host::quoteString(t) + " WHERE lib = " + host::quoteString(f.lib) + " AND file = " +
           host::quoteString(f.file) + " AND long_name = " + host::quoteString(longName) + ";";
  }
  return runSql(c, sql, e);
}

// The host commands a server system carries out: file and member texts, members, libraries.
bool command(PgConnState& c, std::string_view text, host::SqlError* e) {
  // Each branch below returns its own result; a command name that matches none of them ends in
  // CPD0030.
  host::HostCommand cmd;
  if (!host::parseCommand(text, &cmd, e)) return false;
  // Resolves the FILE parameter for the commands that need it, with errors as the host's command
  // messages under SQLSTATE 38501. An empty library is shown as *LIBL.
  auto file = [&](PgFile* f) {
    if (!cmd.params.count("FILE")) {
      *e = host::hostError(kDcSqlError, "38501", "CPD0071", "Parameter FILE required.");
      return false;
    }
    std::string lib, name;
    cmd.file(&lib, &name);
    if (findFile(c, lib, name, f, e)) return true;
    if (e->code == kDcNotFound)
      *e = host::hostError(kDcNotFound, "38501", "CPF9812", "File " + name + " in library " + (lib.empty() ? "*LIBL" : lib) + " not found.");
    return false;
  };
  // An absent parameter and *SAME both mean no change; the callers then succeed without writing a
  // text.
  auto keeps = [&](const char* key) { return !cmd.params.count(key) || cmd.params.at(key) == "*SAME"; };
  if (cmd.name == "CHGPF") {
    PgFile f;
    return file(&f) && (keeps("TEXT") || setFileText(c, f, cmd.text("TEXT"), e));
  }
  if (cmd.name == "CHGPFM" || cmd.name == "ADDPFM" || cmd.name == "RMVM") {
    PgFile f;
    if (!file(&f)) return false;
    std::string member = cmd.params.count("MBR") ? cmd.params.at("MBR") : "*FIRST";
    // Handled before the member lookup, since the member need not exist yet. An empty name or one
    // starting with an asterisk, including the *FIRST default, makes a member with the file's
    // system name. The test for empty must come before member[0].
    if (cmd.name == "ADDPFM") return addMember(c, f, member.empty() || member[0] == '*' ? f.systemName : member, cmd.text("TEXT"), e);
    const auto all = members(c, f, e);
    if (e->code) return false;
    if (member == "*FIRST") {
      if (all.empty()) return *e = host::hostError(kDcMemberNotFound, "38501", "CPF3141", "Member *FIRST not found."), false;
      // From here on member holds a real name, so removal and text changes below never see *FIRST.
      member = all.front().name;
    }
    bool found = false;
    for (const auto& m : all) found = found || m.name == member;
    if (!found) return *e = host::hostError(kDcMemberNotFound, "38501", "CPF3141", "Member " + member + " not found."), false;
    if (cmd.name == "RMVM") return removeMember(c, f, member, e);
    return keeps("TEXT") || setMemberText(c, f, member, cmd.text("TEXT"), e);
  }
  if (cmd.name == "CRTLIB") {
    const std::string lib = cmd.params.count("LIB") ? cmd.params.at("LIB") : "";
    if (!createLibrary(c, lib, e)) return false;
    // The text is stored by a separate update, as createLibrary takes just the name.
    return runSql(c, "UPDATE hcy_catalog.libraries SET text = " + host::quoteString(cmd.text("TEXT")) + " WHERE lib = " + host::quoteString(lib), e);
  }
  if (cmd.name == "DLTLIB") {
    Tokens k;
    // dropSchema reads its name from a cursor, so the parameter is turned into a statement of one
    // quoted name; the quotes keep unusual characters from splitting it into several tokens.
    if (!host::tokenize(host::quoteIdent(cmd.params.count("LIB") ? cmd.params.at("LIB") : ""), &k.t, e)) return false;
    return dropSchema(c, k, e);
  }
  if (cmd.name == "CRTUSRPRF" || cmd.name == "CHGUSRPRF" || cmd.name == "DLTUSRPRF") {
    // The users of a server system are the server's roles, with the passwords the server keeps.
    *e = host::hostError(kDcNotAuthorized, "38501", "CPF2204",
                         "User profiles of a host server system are the server's roles; they are made on the server.");
    return false;
  }
  *e = host::hostError(kDcNotFound, "38501", "CPD0030", "Command " + cmd.name + " in library *LIBL not found.");
  return false;
}

bool call(PgConnState& c, Tokens& k, host::SqlError* e) {
  std::string lib, name;
  if (!k.qualified(&lib, &name)) return *e = k.bad(), false;
  // QCMDEXC is the one program known here, without a library or in QSYS; any other name gets the
  // host's not-found error.
  if (name != "QCMDEXC" || (!lib.empty() && lib != "QSYS")) {
    *e = host::hostError(kDcNotFound, "42884", "SQL0204", name + " in " + (lib.empty() ? "*LIBL" : lib) + " type *N not found.");
    return false;
  }
  if (!k.op("(") || k.cur().kind != host::Tok::String) return *e = k.bad(), false;
  std::string text = k.t[k.p++].text;
  if (k.op(",")) {
    if (k.cur().kind != host::Tok::Number) return *e = k.bad(), false;
    // The length runs to the command's end or cuts it, as the host's command processor does.
    const long long n = std::strtoll(k.t[k.p++].text.c_str(), nullptr, 10);
    // A length of 6 cuts "DLTLIB LIB(A)" to "DLTLIB", while 100 leaves it whole. strtoll stops at
    // a decimal point, so 13.00000 counts as 13.
    if (n >= 0 && static_cast<size_t>(n) < text.size()) text.resize(static_cast<size_t>(n));
  }
  if (!k.op(")") || !k.end()) return *e = k.bad(), false;
  return command(c, text, e);
}

}  // namespace

// Tests a statement's form without the server, cheapest first: the size before the text is split
// into tokens, then the first word, then the nesting. Exactly 2 MiB still passes.
bool checkStatement(std::string_view sql, host::SqlError* e) {
  if (sql.size() > 2 * 1024 * 1024) {
    *e = host::hostError(kDcSqlError, "54001", "SQL0101", "SQL statement too long or complex.");
    return false;
  }
  std::vector<Token> t;
  if (!host::tokenize(sql, &t, e)) return false;
  // The list holds the End token even for a blank statement, so a size of one means there is
  // nothing in it.
  if (t.size() == 1) {
    *e = host::hostError(kDcSqlError, "42617", "SQL0198", "Statement string is empty.");
    return false;
  }
  static const char* const verbs[] = {"SELECT", "WITH", "VALUES", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER",
                                      "LABEL", "COMMENT", "CALL", "SET", "COMMIT", "ROLLBACK", "GRANT", "REVOKE", "LOCK",
                                      "RENAME", "TRUNCATE", "MERGE", "DECLARE", "SAVEPOINT", "RELEASE"};
  // A statement may also open with a parenthesis, as a bracketed query does.
  bool known = t[0].op("(");
  for (const char* v : verbs) known = known || t[0].kw(v);
  if (!known) {
    *e = syntax(t[0].text);
    return false;
  }
  // The host's limit of nesting, before the server meets it.
  int depth = 0;
  for (const Token& k : t) {
    // Counts open parentheses, not their total: 200 levels pass, the 201st fails, and groups side
    // by side do not add up because each closing one lowers the depth.
    if (k.op("(") && ++depth > 200) {
      *e = host::hostError(kDcSqlError, "54001", "SQL0101", "SQL statement too long or complex.");
      return false;
    }
    if (k.op(")")) --depth;
  }
  return true;
}

// Tells whether a statement is one for runDefinition, from its leading words alone. DROP TABLE is,
// CREATE TABLE is not. Text that cannot be split into tokens answers false, and its error is
// discarded.
bool isDefinition(std::string_view sql) {
  Tokens k;
  host::SqlError ignored;
  // Two words and the End token are the least a definition has; this also makes t[1] and t[2]
  // readable below.
  if (!host::tokenize(sql, &k.t, &ignored) || k.t.size() < 3) return false;
  const auto& t = k.t;
  if (t[0].kw("CREATE")) {
    // The object's word stands at index 1, or at 3 after CREATE OR REPLACE. t[w + 1] is read once
    // UNIQUE has matched, so there is still a token behind it.
    const size_t w = t[1].kw("OR") && t[2].kw("REPLACE") ? 3 : 1;
    return t[w].kw("SCHEMA") || t[w].kw("COLLECTION") || t[w].kw("LIBRARY") || t[w].kw("INDEX") || t[w].kw("VIEW") ||
           (t[w].kw("UNIQUE") && t[w + 1].kw("INDEX"));
  }
  if (t[0].kw("DROP"))
    return t[1].kw("SCHEMA") || t[1].kw("COLLECTION") || t[1].kw("LIBRARY") || t[1].kw("INDEX") || t[1].kw("TABLE") || t[1].kw("VIEW");
  return ((t[0].kw("LABEL") || t[0].kw("COMMENT")) && t[1].kw("ON")) || t[0].kw("CALL");
}

// Consumes the leading words and passes the same cursor on, so each handler starts at the first
// token after them. describe is needed for CREATE VIEW alone.
bool runDefinition(PgConnState& c, std::string_view sql, host::SqlError* e, const QueryDescriber& describe) {
  Tokens k;
  if (!host::tokenize(sql, &k.t, e)) return false;
  if (k.kw("CREATE")) {
    if (k.kw("OR")) k.kw("REPLACE");
    if (k.kw("SCHEMA") || k.kw("COLLECTION") || k.kw("LIBRARY")) {
      std::string name;
      if (!k.name(&name) || !k.end()) return *e = k.bad(), false;
      return createLibrary(c, name, e);
    }
    if (k.kw("VIEW")) return createView(c, k, sql, describe, e);
    const bool unique = k.kw("UNIQUE");
    if (!k.kw("INDEX")) return *e = k.bad(), false;
    return createIndex(c, k, unique, e);
  }
  if (k.kw("DROP")) {
    if (k.kw("INDEX")) return dropIndex(c, k, e);
    if (k.kw("TABLE")) return dropFile(c, k, false, e);
    if (k.kw("VIEW")) return dropFile(c, k, true, e);
    // For a statement that isDefinition accepted, the word left here is SCHEMA, COLLECTION or
    // LIBRARY; index 2 is the name after DROP and that word.
    k.p = 2;
    return dropSchema(c, k, e);
  }
  if (k.kw("LABEL") || k.kw("COMMENT")) return label(c, k, e);
  if (k.kw("CALL")) return call(c, k, e);
  *e = k.bad();
  return false;
}

}  // namespace hcy::pghost
