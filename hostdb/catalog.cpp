// Host catalog queries: catalog SQL through a statement, and catalog requests of the database library.
#include "hostdb/catalog.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hostdb/catalog_sql.hpp"
#include "hostdb/db_report.hpp"
#include "hostdb/sql_names.hpp"
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/ui.hpp"

namespace {

using hcy::DcResultSet;

constexpr char16_t kCoreMessageModule[] = u"HCYCOMSG.DLL";
constexpr uint32_t kMsgBadObjectNameApi = 39, kCodeBadObjectName = 7038;
constexpr uint32_t kMsgBadObjectName = 36;
constexpr uint32_t kMsgFileNotFound = 41, kCodeFileNotFound = 7040;
constexpr uint32_t kMsgObjectNotFound = 543;
constexpr uint32_t kMsgOutOfMemory = 8, kCodeOutOfMemory = 8;
constexpr uint32_t kDbMsgCellUnreadable = 6052;
constexpr size_t kSystemNameChars = 11;
constexpr size_t kLibraryChars = 128;

// Option values the database library takes for the catalog queries.
constexpr uint32_t kQueryOption1 = 140, kQueryOption2 = 10, kQueryOption3 = 0;
constexpr uint32_t kListOption = 140, kExistsOption = 132;
constexpr uint32_t kMaskNames = 0x80000000u, kMaskNamesAndTexts = 0xC0000000u, kMaskMembers = 0x30000000u;
constexpr uint32_t kMaskFileType = 0x8000000u;
constexpr uint8_t kEbcdicSource = 0xE2;  // "S"

// Result codes are signed in the database library and unsigned in this interface; a negative one
// keeps its bits.
uint32_t code(int32_t rc) {
  return static_cast<uint32_t>(rc);
}

// Cell text: kind 2, trailing blanks removed; empty for a null cell or one that could not be read.
int32_t cellText(DcResultSet& result, uint32_t row, uint32_t column, std::u16string* text) {
  hcy::DcCell cell;
  // The text is emptied whatever the outcome, so callers that ignore the code get an empty text
  // and not the previous row's. A null cell returns the code of a good read, so an empty text
  // alone does not tell a failure.
  const int32_t rc = result.cell(row, column, &cell);
  text->clear();
  if (rc != hcy::kDcOk || cell.null) return rc;
  *text = cell.text();
  luTfTrimChar(*text, kLuTfTrimEnd, u' ');
  return rc;
}

// Columns count from 1. Call it on an open result before cellText reads from it; a column left out
// keeps its own type, which luTfGetFileKind relies on when it looks at raw bytes.
void readAsText(DcResultSet& result, uint32_t columns) {
  for (uint32_t c = 1; c <= columns; ++c) result.setColumnType(c, hcy::kDcKindUtf16);
}

// For use once the outcome is settled: a database exception from closing is swallowed so that it
// cannot replace the result the caller is about to return. Other exceptions still pass.
void closeQuietly(hcy::DcStatement& statement) {
  try {
    statement.closeCursor();
  } catch (const DcException&) {
  }
}

uint32_t nameOptionOf(bool useAlias) {
  return useAlias ? hcy::kDcNamesLong : hcy::kDcNamesSystem;
}

// The name option of a query without properties: long names unless "UseFieldNames" is on.
uint32_t defaultNameOption() {
  return luTfIniUseFieldNames() ? hcy::kDcNamesSystem : hcy::kDcNamesLong;
}

// A query prepared, described and opened on a statement of its own or on one given.
int32_t runQuery(hcy::DcStatement& statement, LuTfDBConnection& connection, const std::u16string& sql,
                 uint32_t nameOption) {
  // The statement must belong to the connection before anything is prepared on it. The DcSqlText
  // lives only for this call.
  statement.attach(connection.DatabaseConnection());
  const hcy::DcSqlText text(sql);
  return statement.prepareDescribeOpen(kQueryOption1, kQueryOption2, kQueryOption3, text, nameOption);
}

// Counts UTF-16 units, and a shorter text comes back unchanged.
std::u16string cut(std::u16string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

void setEntryText(char16_t* field, size_t capacity, const std::u16string& text) {
  hcy::copyWide(field, capacity, text);
}

// Fields a list does not fill stay zero, so the Text of a user library entry reads as an empty
// string. The memset requires the entry to remain a plain struct without members that own memory.
LuTfCatalogEntry zeroedEntry() {
  LuTfCatalogEntry entry;
  std::memset(&entry, 0, sizeof entry);
  return entry;
}

// "library/file" split at its first "/"; no "/" gives the library alone.
void splitObject(const std::u16string& object, std::u16string* library, std::u16string* rest) {
  // The rest keeps its slash, so library + rest rebuilds the name: "LIB/FILE" gives "LIB" and
  // "/FILE". Without a slash the rest is empty and substr takes the whole text.
  const size_t slash = object.find(u'/');
  *library = object.substr(0, slash);
  *rest = slash == std::u16string::npos ? std::u16string() : object.substr(slash);
}

// The long-library rule on the library part of an object name; the code of a failed lookup.
uint32_t translateObjectLibrary(LuTfDBConnection& connection, bool translate, std::u16string* object) {
  // Without translation the object is left untouched and the result is 0. After a failed lookup
  // the library part is unchanged, so the object comes back as it was along with the code.
  if (!translate) return 0;
  std::u16string library, rest;
  splitObject(*object, &library, &rest);
  std::u16string none;
  const uint32_t rc = hcy::resolveSystemNames(connection, true, &library, &none);
  *object = library + rest;
  return rc;
}

hcy::HostSystem* systemOf(LuTfDBConnection& connection) {
  return connection.DatabaseConnection().system();
}

// Runs `body`; a database exception is reported by its class (communication, host, base) against the
// statement or request `source`, and its code is the result.
template <class Source, class Body>
auto reportedGuard(LuTfMessageReporter& reporter, LuTfDBConnection& connection, Source& source,
                   bool fromStatement, Body&& body) -> decltype(body()) {
  // The result type of the body selects the failure value: a bool body gives false, any other the
  // reported code converted to its type. The source's last code is read inside the handler, so the
  // source must outlive the guard. Exceptions that are not DcException go on to the caller, and
  // codes the body returns itself are not reported here.
  try {
    return body();
  } catch (const DcException& e) {
    using Result = decltype(body());
    const uint32_t rc =
        hcy::reportDbException(reporter, e, source, source.lastCode(), systemOf(connection), fromStatement);
    if constexpr (std::is_same_v<Result, bool>) {
      return false;
    } else {
      return static_cast<Result>(rc);
    }
  }
}

// Parses "library/file" as the object lists take it; a bad text is reported and gives 8000.
bool parseObject(LuTfMessageReporter& reporter, const std::u16string& objectText, LuTfObjectName* name) {
  // The parser takes a writable buffer and sets a cursor, so it works on a copy and the caller's
  // text stays unchanged.
  std::u16string text = objectText;
  char16_t* cursor = nullptr;
  if (luTfParseObjectName(text.data(), &cursor, name, 0) == kLuTfNameParsed) return true;
  // The queued message and the box differ.
  hcy::reportOrShow(&reporter, reporter.IsApiMode() ? kMsgBadObjectNameApi : kMsgBadObjectName,
                    kCodeBadObjectName);
  return false;
}

}  // namespace

namespace hcy {

// Names of up to 10 units count as system names already. "CUSTOMERDATA" has 12 and needs a lookup,
// and so does a short name that starts with a quote; a lone quote does not.
bool needsSystemName(std::u16string_view name) {
  return name.size() > 10 || (name.size() >= 2 && name[0] == u'"');
}

// Translates in place and changes a name only when its lookup gives a non-empty text. Either
// pointer may be null, which skips that part. The result is 0 or the first failure, and a failed
// library does not stop the file from being tried.
uint32_t resolveSystemNames(LuTfDBConnection& connection, bool translateLibrary, std::u16string* library,
                            std::u16string* file) {
  // Hosts below this release are not asked at all; the names stay as given and the call counts as
  // successful.
  if (connection.HostRelease() < kLongNameRelease) return 0;
  uint32_t failed = 0;
  if (translateLibrary && library && needsSystemName(*library)) {
    std::u16string system;
    const uint32_t rc = luTfGetSystemLibraryName(*library, &system, connection);
    if (rc == 0 && !system.empty()) {
      *library = system;
    } else {
      // A lookup that succeeds with an empty name counts as failed too, and gets the end-of-data
      // code because it has none of its own.
      failed = rc != 0 ? rc : code(kDcEndOfData);
    }
  }
  if (file && needsSystemName(*file)) {
    std::u16string system;
    const uint32_t rc =
        luTfGetSystemFileName(library ? *library : std::u16string(), connection, *file, &system);
    if (rc == 0 && !system.empty()) {
      *file = system;
    } else if (failed == 0) {
      // Reached only while no failure is recorded, so the library's code is kept over the file's.
      failed = rc != 0 ? rc : code(kDcEndOfData);
    }
  }
  return failed;
}

}  // namespace hcy

// ---------------------------------------------------------------------------------------------------
// Column names.

uint32_t luTfGetColumnNames(LuTfWindowHandle, LuTfDBConnection& connection, const std::u16string& schema,
                            const std::u16string& table, std::vector<std::u16string>* names,
                            std::vector<std::u16string>* texts) {
  std::u16string s = schema, t = table;
  // Surrounding quotes come off copies of the names, so delimited and plain names build the same
  // query.
  luTfTrimChar(s, kLuTfTrimBoth, u'"');
  luTfTrimChar(t, kLuTfTrimBoth, u'"');
  std::u16string sql;
  if (!hcy::columnNamesSql(s, t, &sql)) return code(hcy::kDcNotFound);
  auto statement = hcy::hostDatabase().createStatement();
  try {
    int32_t rc = runQuery(*statement, connection, sql, hcy::kDcNamesSystem);
    if (rc != hcy::kDcOk) return code(rc);
    DcResultSet& result = statement->result();
    readAsText(result, 2);
    std::u16string name, text;
    // The first cell is read once as a probe: if it fails, its code is returned before anything is
    // added to the lists. The loop below reads row 1 again.
    rc = cellText(result, 1, 1, &name);
    if (rc != hcy::kDcOk) return code(rc);
    // Rows arrive in blocks. Each pass empties the current block and then fetches the next, so the
    // block that opening delivered is handled before the first fetch.
    for (;;) {
      for (uint32_t row = 1; row <= result.blockRowCount(); ++row) {
        cellText(result, row, 1, &name);
        cellText(result, row, 2, &text);
        std::u16string quoted;
        // Names and texts are added in pairs, so one index serves both lists. A text that cannot
        // be read is added as an empty one to keep them in step.
        names->push_back(luTfQuoteSqlName(quoted, name));
        texts->push_back(text);
      }
      rc = result.fetch();
      // Both codes mean that the rows are used up, which is the normal end here.
      if (rc == hcy::kDcEndOfData || rc == hcy::kDcNoRow) return 0;
      if (rc != hcy::kDcOk) {
        if (luTfTracing()) LuTfTraceLine() << "luTfGetColumnNames - fetching data failed with rc = " << rc;
        // Names added from earlier blocks stay in the caller's lists when a later fetch fails.
        return code(rc);
      }
    }
  } catch (const DcHostException& e) {
    // Only host exceptions become a code here, and nothing is reported; other exceptions reach the
    // caller.
    return code(e.code());
  }
}

// Gets the names from the description of a prepared select instead of a catalog query. The
// statement is never opened, so no rows are read.
uint32_t luTfGetColumnNamesByDescribe(LuTfWindowHandle ownerWindow, LuTfDBConnection& connection,
                                      uint8_t disSysName, const std::u16string& library,
                                      const std::u16string& file, const std::u16string& member,
                                      std::vector<std::u16string>* names,
                                      std::vector<std::u16string>* texts) {
  std::u16string lib = library;
  // Without a library the file is searched through the library list first. If that finds nothing,
  // the library stays empty and describeSql decides what to make of it.
  if (lib.empty()) {
    DbInfo finder(connection, 0, 0, 0);
    LuTfMessageReporter reporter(kLuTfModeInteractive, ownerWindow, 0);
    std::u16string found;
    // The search takes the opposite flag: it asks for long names, while disSysName asks for system
    // names.
    if (luTfRqsFindLibrary(reporter, finder, file, member, &found, disSysName ? 0 : 1)) lib = found;
  }
  std::u16string sql;
  if (!hcy::describeSql(lib, file, &sql)) return code(hcy::kDcNotFound);
  DbInfo info(connection, 0, 0, 0);
  try {
    const hcy::DcSqlText text(sql);
    hcy::DcPrepareOptions prepare;
    prepare.text = &text;
    int32_t rc = info.Statement().prepare(prepare);
    // Describing needs a prepared statement, so it is skipped after a failed prepare and that code
    // is kept.
    if (rc == hcy::kDcOk) rc = info.Statement().describe(hcy::kDcDescribeResult);
    if (rc != hcy::kDcOk) return code(rc);
    DcResultSet& result = info.Statement().result();
    for (uint32_t i = 1; i <= result.columnCount(); ++i) {
      hcy::DcColumnDescriptor column;
      result.column(i, &column);
      std::u16string quoted;
      names->push_back(luTfQuoteSqlName(quoted, column.name));
      texts->push_back(column.text);
    }
    return 0;
  } catch (const DcHostException& e) {
    return code(e.code());
  }
}

// ---------------------------------------------------------------------------------------------------
// System names.

uint32_t luTfGetSystemLibraryName(const std::u16string& schema, std::u16string* systemName,
                                  LuTfDBConnection& connection) {
  // A name that already is a system name is returned without a query, on any host release.
  if (!hcy::needsSystemName(schema)) {
    *systemName = schema;
    return 0;
  }
  std::u16string name = schema;
  // The name has at least two units here, as needsSystemName let it through, so front() has a
  // character to look at.
  if (name.front() == u'"') luTfUndelimitName(name);
  systemName->clear();
  std::u16string sql;
  if (!hcy::systemLibrarySql(name, &sql)) return code(hcy::kDcNotFound);
  auto statement = hcy::hostDatabase().createStatement();
  try {
    const int32_t rc = runQuery(*statement, connection, sql, hcy::kDcNamesSystem);
    if (rc != hcy::kDcOk) return code(rc);
    readAsText(statement->result(), 1);
    // A null cell gives a good code with an empty name; resolveSystemNames turns that pair into a
    // failure.
    return code(cellText(statement->result(), 1, 1, systemName));
  } catch (const DcHostException& e) {
    return code(e.code());
  }
}

// Unlike the library lookup, this one queries for short names as well; resolveSystemNames does the
// filtering. The long name is taken by value because its delimiters are removed in place.
uint32_t luTfGetSystemFileName(const std::u16string& library, LuTfDBConnection& connection,
                               std::u16string longName, std::u16string* systemName) {
  // The search for a quote comes first so that front() is never called on an empty name.
  if (longName.find(u'"') != std::u16string::npos && longName.front() == u'"') luTfUndelimitName(longName);
  systemName->clear();
  std::u16string sql;
  if (!hcy::systemFileSql(library, longName, &sql)) return code(hcy::kDcNotFound);
  auto statement = hcy::hostDatabase().createStatement();
  try {
    const int32_t rc = runQuery(*statement, connection, sql, hcy::kDcNamesSystem);
    if (rc != hcy::kDcOk) {
      closeQuietly(*statement);
      return code(rc);
    }
    readAsText(statement->result(), 1);
    std::u16string text;
    // The code of the read is kept while the text is cut, so a failed read gives an empty name
    // together with its code.
    const int32_t read = cellText(statement->result(), 1, 1, &text);
    *systemName = cut(text, kSystemNameChars);
    return code(read);
  } catch (const DcHostException& e) {
    return code(e.code());
  }
}

// ---------------------------------------------------------------------------------------------------
// Files of a library (export 20).

HCY_API uint32_t luTfListLibraryFiles(LuTfWindowHandle ownerWindow, const char16_t* library,
                                      LuTfDBConnection* connection, std::vector<LuTfCatalogEntry>* entries,
                                      const LuTfRequestProperties* properties) {
  if (!connection || !entries) return code(hcy::kDcBadArgument);
  // Null properties mean the values of a default-constructed object.
  const LuTfRequestProperties defaults;
  const LuTfRequestProperties& p = properties ? *properties : defaults;
  std::u16string lib = library ? std::u16string(library) : std::u16string();
  if (p.DispLongSchemaName) {
    // Only the library is translated, hence the null file. A failed translation ends the call with
    // its code and without a report, since the reporter does not exist yet.
    const uint32_t rc = hcy::resolveSystemNames(*connection, true, &lib, nullptr);
    if (rc != 0) return rc;
  }
  LuTfMessageReporter reporter(kLuTfModeInteractive, ownerWindow, 0);
  std::u16string sql;
  if (!hcy::libraryFilesSql(lib, &sql)) return code(hcy::kDcNotFound);
  auto statement = hcy::hostDatabase().createStatement();
  // The guarded body only returns its code, so the cursor is closed in one place after it, for
  // success, reported failures and database exceptions alike.
  const uint32_t result = reportedGuard(reporter, *connection, *statement, true, [&]() -> uint32_t {
    int32_t rc = runQuery(*statement, *connection, sql, nameOptionOf(p.UseAlias));
    // A library without files opens on no rows.
    if (rc == hcy::kDcEndOfData) return 0;
    if (rc != hcy::kDcOk) {
      reporter.ReportStatementRc(code(rc), statement.get(), u"");
      return code(rc);
    }
    DcResultSet& rows = statement->result();
    readAsText(rows, 5);
    // An empty block ends the loop as well as the end-of-data code from fetch does.
    while (rows.blockRowCount() > 0) {
      for (uint32_t row = 1; row <= rows.blockRowCount(); ++row) {
        std::u16string system, attribute, type, text, longName;
        auto read = [&](uint32_t column, std::u16string* out) {
          // An unreadable cell shows a message but does not drop the row; the field goes on as an
          // empty text.
          if (cellText(rows, row, column, out) != hcy::kDcOk)
            reporter.ShowDbMessage(kDbMsgCellUnreadable, nullptr, u"", 0);
        };
        read(1, &system);
        read(2, &attribute);
        read(3, &type);
        read(4, &text);
        read(5, &longName);
        LuTfCatalogEntry entry = zeroedEntry();
        system = cut(system, kSystemNameChars);
        longName = cut(longName, hcy::kMaxCatalogName);
        // The long name is cut before it is delimited, so the cut cannot remove the closing quote;
        // copying into the entry can still shorten it to the size of the field.
        if (!longName.empty() && luTfNeedsDelimiting(longName)) longName = luTfDelimitName(longName);
        setEntryText(entry.Name, LuTfCatalogEntry::kNameChars, p.DisSysName ? system : longName);
        // Two characters decide: "PF" and "TB" are physical, "LF" and "VW" logical. A row with any
        // other attribute is left out of the list, even though its cells have been read.
        const std::u16string kind = attribute.substr(0, 2);
        if (kind == u"PF" || kind == u"TB") {
          entry.Attribute = LuTfCatalogEntry::kPhysical;
        } else if (kind == u"LF" || kind == u"VW") {
          entry.Attribute = LuTfCatalogEntry::kLogical;
        } else {
          continue;
        }
        // Only a type that starts with D makes a data file; anything else, an empty type included,
        // is listed as a source file.
        entry.Type =
            !type.empty() && type[0] == u'D' ? LuTfCatalogEntry::kDataFile : LuTfCatalogEntry::kSourceFile;
        setEntryText(entry.Text, LuTfCatalogEntry::kTextChars, text);
        entries->push_back(entry);
      }
      rc = rows.fetch();
      if (rc == hcy::kDcEndOfData) break;
      if (rc != hcy::kDcOk) {
        reporter.ReportStatementRc(code(rc), statement.get(), u"");
        // Entries from the blocks read so far remain in the caller's list.
        return code(rc);
      }
    }
    return 0;
  });
  closeQuietly(*statement);
  return result;
}

// ---------------------------------------------------------------------------------------------------
// Members of a file (export 21).

HCY_API uint32_t luTfGetObjectList(LuTfMessageReporter* reporter, const std::u16string& objectText,
                                   LuTfDBConnection* connection, std::vector<LuTfCatalogEntry>* entries,
                                   uint8_t translateFile, uint8_t translateLibrary) {
  if (!reporter || !connection || !entries) return code(hcy::kDcBadArgument);
  LuTfObjectName name;
  // parseObject has told the user already, so the caller gets the code that stands for a reported
  // failure.
  if (!parseObject(*reporter, objectText, &name)) return kLuTfCatalogReported;
  auto request = hcy::hostDatabase().createCatalogRequest();
  return reportedGuard(*reporter, *connection, *request, false, [&]() -> uint32_t {
    request->attach(connection->DatabaseConnection());
    // The two translations differ on failure: a library that cannot be resolved ends the call with
    // its code, while the result for the file is ignored and the request goes out with the name as
    // given. The library goes first because the file is looked up in it.
    if (translateLibrary) {
      const uint32_t rc = hcy::resolveSystemNames(*connection, true, &name.library, nullptr);
      if (rc != 0) return rc;
    }
    if (translateFile) hcy::resolveSystemNames(*connection, false, &name.library, &name.file);
    const int32_t rc = request->listMembers(kListOption, name.library, name.file, 0, u"", kMaskMembers, 0);
    if (rc != hcy::kDcOk) {
      reporter->ReportConnectionRc(code(rc), request.get(), u"");
      return code(rc);
    }
    DcResultSet& rows = request->result();
    readAsText(rows, 2);
    for (uint32_t row = 1; row <= rows.blockRowCount(); ++row) {
      std::u16string member, text;
      // Read codes are ignored here; a cell that cannot be read leaves its field empty and the
      // member is still listed.
      cellText(rows, row, 1, &member);
      cellText(rows, row, 2, &text);
      LuTfCatalogEntry entry = zeroedEntry();
      setEntryText(entry.Name, LuTfCatalogEntry::kNameChars, member);
      setEntryText(entry.Text, LuTfCatalogEntry::kTextChars, text);
      entries->push_back(entry);
    }
    return 0;
  });
}

// ---------------------------------------------------------------------------------------------------
// User library list (export 23).

HCY_API uint32_t luTfGetUserLibraryList(LuTfMessageReporter* reporter, DbInfo* info,
                                        std::vector<LuTfCatalogEntry>* entries) {
  // The connection belongs to the DbInfo and is checked before it is dereferenced below. The
  // DbInfo's own catalog request is used, so a result the caller still holds from that request
  // should be finished with first.
  if (!reporter || !info || !entries || !info->Connection()) return code(hcy::kDcBadArgument);
  hcy::DcCatalogRequest& request = info->Catalog();
  LuTfDBConnection& connection = *info->Connection();
  return reportedGuard(*reporter, connection, request, false, [&]() -> uint32_t {
    const int32_t rc = request.objectInformation(kListOption, u"*USRLIBL", kMaskNames, 0);
    if (rc == kCodeOutOfMemory) {
      // Lack of memory gets two reports, the general message and then the code of the request.
      reporter->ReportMessage(2, kMsgOutOfMemory, kCoreMessageModule, kCodeOutOfMemory, nullptr);
      reporter->ReportConnectionRc(code(rc), &request, u"");
      return code(rc);
    }
    // This code goes back without a report. luTfGetFileKind passes it to its own handler, and
    // luTfRqsFindLibrary simply finds no library.
    if (rc == hcy::kDcNotFound) return code(rc);
    if (rc != hcy::kDcOk) {
      reporter->ReportConnectionRc(code(rc), &request, u"");
      return code(rc);
    }
    DcResultSet& rows = request.result();
    readAsText(rows, 1);
    for (uint32_t row = 1; row <= rows.blockRowCount(); ++row) {
      std::u16string library;
      cellText(rows, row, 1, &library);
      LuTfCatalogEntry entry = zeroedEntry();
      setEntryText(entry.Name, LuTfCatalogEntry::kNameChars, library);
      entries->push_back(entry);
    }
    return 0;
  });
}

// ---------------------------------------------------------------------------------------------------
// One object (exports 66 and 167).

HCY_API uint32_t luTfGetObjectText(LuTfWindowHandle ownerWindow, LuTfDBConnection* connection,
                                   const char16_t* objectName, LuTfCatalogEntry* entry,
                                   uint8_t translateLibrary) {
  if (!connection || !entry) return code(hcy::kDcBadArgument);
  // A null name becomes an empty text and takes the same path as any other name.
  std::u16string object = objectName ? std::u16string(objectName) : std::u16string();
  LuTfMessageReporter reporter(kLuTfModeInteractive, ownerWindow, 0);
  auto request = hcy::hostDatabase().createCatalogRequest();
  return reportedGuard(reporter, *connection, *request, false, [&]() -> uint32_t {
    request->attach(connection->DatabaseConnection());
    // The translated library is written back into object, which the request below uses. A failed
    // translation returns its code without a message.
    const uint32_t translated = translateObjectLibrary(*connection, translateLibrary != 0, &object);
    if (translated != 0) return translated;
    const int32_t rc = request->objectInformation(kListOption, object, kMaskNamesAndTexts, 0);
    DcResultSet& rows = request->result();
    // An object is missing in two ways: the request says so, or it succeeds without rows. Both
    // show the same box, and this test must precede the general one, which would report not found
    // as a connection error.
    if (rc == hcy::kDcNotFound || (rc == hcy::kDcOk && rows.blockRowCount() == 0)) {
      luTfShowMessage(ownerWindow, kMsgObjectNotFound, hcy::kCaptionDataTransfer, hcy::kBoxError);
      return kLuTfCatalogReported;
    }
    if (rc != hcy::kDcOk) {
      reporter.ReportConnectionRc(code(rc), request.get(), u"");
      return code(rc);
    }
    readAsText(rows, 2);
    std::u16string name, text;
    cellText(rows, 1, 1, &name);
    cellText(rows, 1, 2, &text);
    setEntryText(entry->Name, LuTfCatalogEntry::kNameChars, name);
    setEntryText(entry->Text, LuTfCatalogEntry::kTextChars, text);
    // The entry is the caller's and may hold values from earlier use. This request asks only for
    // name and text, so the other two fields are set to 0; on failure the entry is not touched.
    entry->Type = 0;
    entry->Attribute = 0;
    return 0;
  });
}

HCY_API uint32_t luTfCheckObjectExists(LuTfWindowHandle ownerWindow, LuTfDBConnection* connection,
                                       const char16_t* objectName, uint8_t translateLibrary,
                                       std::u16string* name) {
  if (!connection) return code(hcy::kDcBadArgument);
  std::u16string object = objectName ? std::u16string(objectName) : std::u16string();
  LuTfMessageReporter reporter(kLuTfModeInteractive, ownerWindow, 0);
  auto request = hcy::hostDatabase().createCatalogRequest();
  // A result of 0 can only mean "exists": an exception without a code of its own says nothing about the
  // object, so it is not known to exist. (Successful answers never pass through here with 0 otherwise.)
  bool threw = true;
  // The guard runs first, as the argument, so threw has its final value here. If an exception with
  // code 0 ends the request, threw is still true and the result is kLuTfObjectMissing; an
  // exception with code 5 gives 5.
  auto failed = [&](uint32_t rc) { return threw && rc == 0 ? kLuTfObjectMissing : rc; };
  return failed(reportedGuard(reporter, *connection, *request, false, [&]() -> uint32_t {
    request->attach(connection->DatabaseConnection());
    const uint32_t translated = translateObjectLibrary(*connection, translateLibrary != 0, &object);
    if (translated != 0) return translated;
    const int32_t rc = request->objectInformation(kExistsOption, object, kMaskNames, 0);
    // A missing object is an answer and not an error, so no message appears. Other bad codes are
    // returned without a report too; only exceptions are reported, by the guard.
    if (rc == hcy::kDcNotFound) return kLuTfObjectMissing;
    if (rc != hcy::kDcOk) return code(rc);
    // The caller gets the name that was asked for, with its library already translated.
    if (name) *name = object;
    threw = false;
    return request->result().blockRowCount() == 0 ? kLuTfObjectMissing : 0;
  }));
}

// ---------------------------------------------------------------------------------------------------
// File kind, library of a file, source-file columns.

uint32_t luTfGetFileKind(LuTfMessageReporter& reporter, const std::u16string& objectText, DbInfo& info,
                         uint8_t* isSource, const LuTfRequestProperties* properties) {
  *isSource = 0;
  if (!info.Connection()) return code(hcy::kDcBadArgument);
  LuTfDBConnection& connection = *info.Connection();
  hcy::DcCatalogRequest& request = info.Catalog();
  hcy::DcStatement& statement = info.Statement();
  bool cursorOpen = false;
  // Handles a failure on the SQL path. End of data means that none of the libraries has the file
  // and gives the file-not-found message; other codes are reported as request errors. The code is
  // returned unchanged, so callers can write return handle(...).
  auto handle = [&](uint32_t rc) -> uint32_t {
    if (rc == code(hcy::kDcEndOfData)) {
      cursorOpen = false;
      hcy::reportOrShow(&reporter, kMsgFileNotFound, kCodeFileNotFound);
    } else {
      reporter.ReportConnectionRc(rc, &request, u"");
    }
    return rc;
  };
  // Two ways lead to the answer: a catalog request, and a catalog query when the request fails or
  // finds nothing. cursorOpen lives outside the guard, so a cursor the query opened is closed even
  // after an exception.
  const uint32_t result = reportedGuard(reporter, connection, request, false, [&]() -> uint32_t {
    LuTfObjectName name;
    if (!parseObject(reporter, objectText, &name)) return kLuTfCatalogReported;
    const bool longLibrary = properties ? properties->DispLongSchemaName != 0 : false;
    // The result is ignored on purpose of the search: a name that cannot be translated is tried as
    // it stands.
    hcy::resolveSystemNames(connection, longLibrary, &name.library, &name.file);

    const bool disSysName = properties && properties->DisSysName;
    int32_t rc =
        request.filesOfLibrary(kListOption, name.library, name.file, !disSysName, 1, 1, 1, kMaskFileType, 0);
    // A bad code is not reported here, because the query below still gets its chance.
    if (rc == hcy::kDcOk && request.result().blockRowCount() > 0) {
      // The columns are not switched to text, so the row holds host bytes, and the first one is
      // compared with the EBCDIC letter.
      const std::vector<uint8_t> data = request.result().rowData(1);
      *isSource = !data.empty() && data[0] == kEbcdicSource ? 1 : 0;
      return 0;
    }

    std::vector<std::u16string> libraries;
    if (!name.library.empty()) {
      libraries.push_back(name.library);
    } else {
      std::vector<LuTfCatalogEntry> list;
      const uint32_t listed = luTfGetUserLibraryList(&reporter, &info, &list);
      if (listed != 0) return handle(listed);
      // The list is handed over back to front: A, B, C becomes C, B, A. Keep this order together
      // with fileKindSql, which receives it.
      for (auto it = list.rbegin(); it != list.rend(); ++it) libraries.emplace_back(it->Name);
    }
    std::u16string sql;
    // When no query can be built, the file counts as not found and the user sees that message.
    if (!hcy::fileKindSql(libraries, name.file, &sql)) return handle(code(hcy::kDcEndOfData));
    const uint32_t nameOption = properties ? nameOptionOf(properties->UseAlias) : defaultNameOption();
    rc = runQuery(statement, connection, sql, nameOption);
    // Opening on no rows gives the end-of-data code, which handle turns into the file-not-found
    // message.
    if (rc != hcy::kDcOk) return handle(code(rc));
    // Set only after a successful open, so a statement that never opened is not closed below.
    cursorOpen = true;
    if (statement.result().blockRowCount() > 0) {
      const std::vector<uint8_t> data = statement.result().rowData(1);
      *isSource = !data.empty() && data[0] == kEbcdicSource ? 1 : 0;
    }
    return 0;
  });
  if (cursorOpen) closeQuietly(statement);
  return result;
}

// Collects every library of the list that holds the file, then lets the order of the user library
// list choose. The member parameter has no name and plays no part. The library is emptied first,
// so it is empty whenever the result is false.
bool luTfRqsFindLibrary(LuTfMessageReporter& reporter, DbInfo& info, const std::u16string& file,
                        const std::u16string&, std::u16string* library, uint8_t longNames) {
  library->clear();
  if (!info.Connection()) return false;
  LuTfDBConnection& connection = *info.Connection();
  hcy::DcCatalogRequest& request = info.Catalog();
  std::vector<std::u16string> found;
  size_t width = kLibraryChars;
  const bool listed = reportedGuard(reporter, connection, request, false, [&] {
    const int32_t rc =
        request.filesOfLibrary(kListOption, u"*LIBL", file, longNames != 0, 1, 1, 1, kMaskFileType, 0);
    if (rc != hcy::kDcOk) {
      reporter.ReportConnectionRc(code(rc), &request, u"");
      return false;
    }
    DcResultSet& rows = request.result();
    hcy::DcColumnDescriptor column;
    // Twice the described length replaces the default limit: a length of 10 allows 20 units. The
    // default of 128 stays when the column cannot be described.
    if (rows.column(1, &column)) width = 2 * static_cast<size_t>(column.length);
    readAsText(rows, 1);
    while (rows.blockRowCount() > 0) {
      for (uint32_t row = 1; row <= rows.blockRowCount(); ++row) {
        std::u16string text;
        if (cellText(rows, row, 1, &text) != hcy::kDcOk) {
          reporter.ShowDbMessage(kDbMsgCellUnreadable, nullptr, u"", 0);
          // An unreadable name must not become a candidate, so the row is skipped after its
          // message.
          continue;
        }
        found.push_back(cut(text, kLibraryChars));
      }
      // Any code other than success ends the reading, and the libraries found so far are used.
      if (rows.fetch() != hcy::kDcOk) break;
    }
    return true;
  });
  if (!listed || found.empty()) return false;

  std::vector<LuTfCatalogEntry> userList;
  if (luTfGetUserLibraryList(&reporter, &info, &userList) != 0) return false;
  // The first user library that is among those found wins. With QGPL and SALES found and a user
  // list of SALES, QGPL, the result is SALES.
  for (const LuTfCatalogEntry& entry : userList) {
    const std::u16string name(entry.Name);
    if (std::find(found.begin(), found.end(), name) != found.end()) {
      *library = cut(name, width);
      return true;
    }
  }
  // None of the user libraries holds the file, so the first one found is taken, up to its first
  // blank. found is not empty here, as checked above.
  std::u16string first = cut(found.front(), width);
  *library = first.substr(0, first.find(u' '));
  return true;
}

// Splits the columns of a file into the first two and a comma-separated list of the rest. Each
// output may be null. With skip the first two are dropped from the outputs and the count; without
// it the count covers all columns. Columns A, B, C, D give first A, second B, others "C,D" and
// count 4, or with skip only "C,D" and 2.
bool luTfRqsGetSrcDataFields(LuTfMessageReporter& reporter, DbInfo& info, const LuTfObjectName& name,
                             bool skip, std::u16string* others, std::u16string* first, std::u16string* second,
                             uint32_t* count, const LuTfRequestProperties* properties) {
  if (others) others->clear();
  if (first) first->clear();
  if (second) second->clear();
  if (!info.Connection()) return false;
  std::u16string sql;
  if (!hcy::describeSql(name.library, name.file, &sql)) {
    reporter.ReportDbRc(code(hcy::kDcNotFound));
    return false;
  }
  hcy::DcStatement& statement = info.Statement();
  return reportedGuard(reporter, *info.Connection(), statement, true, [&] {
    // The statement belongs to the DbInfo and may have served another query, so its state is
    // cleared before it is prepared again.
    statement.reset();
    const hcy::DcSqlText text(sql);
    hcy::DcPrepareOptions prepare;
    prepare.text = &text;
    // Given properties decide the kind of names; only without them does the setting count. For
    // long names the option keeps its default.
    const bool systemNames = properties ? !properties->UseAlias : luTfIniUseFieldNames();
    if (systemNames) prepare.nameOption = hcy::kDcNamesSystem;
    int32_t rc = statement.prepare(prepare);
    if (rc == hcy::kDcOk) rc = statement.describe(hcy::kDcDescribeResult);
    if (rc != hcy::kDcOk) {
      reporter.ReportStatementRc(code(rc), &statement, u"");
      return false;
    }
    DcResultSet& result = statement.result();
    const uint32_t columns = result.columnCount();
    // The test keeps the unsigned subtraction from wrapping when a file has fewer than two
    // columns: 5 gives 3, and 1 gives 0.
    if (count) *count = skip ? (columns >= 2 ? columns - 2 : 0) : columns;
    for (uint32_t i = 1; i <= columns; ++i) {
      hcy::DcColumnDescriptor column;
      result.column(i, &column);
      std::u16string columnName = column.name;
      const size_t end = columnName.find_last_not_of(u' ');
      // Trailing blanks go, so "AB  " becomes "AB". A name of blanks only keeps one blank instead
      // of becoming empty, and an empty name stays empty.
      columnName.resize(end == std::u16string::npos ? std::min<size_t>(columnName.size(), 1) : end + 1);
      // Host names go into the select list as single names.
      if (luTfNeedsDelimiting(columnName) && !hcy::isDelimitedName(columnName)) {
        columnName = luTfDelimitName(columnName);
      }
      // The first two columns never reach the list, whatever skip says; skip only decides whether
      // they are returned on their own.
      if (i <= 2) {
        if (!skip && i == 1 && first) *first = columnName;
        if (!skip && i == 2 && second) *second = columnName;
        continue;
      }
      if (others) {
        // The comma goes before every name but the first, so the list has none at either end.
        if (!others->empty()) *others += u',';
        *others += columnName;
      }
    }
    return true;
  });
}
