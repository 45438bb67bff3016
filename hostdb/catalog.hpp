#pragma once
// Catalog queries that serve the statement engine, the column descriptions and the upload engines.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/catalog.h"
#include "hcytfutl/names.h"

namespace hcy {

// Host release from which long schema and table names have system names behind them (V7R1M0).
inline constexpr uint32_t kLongNameRelease = 0x00070100;

// The one rule by which a host name from a request is replaced by its system name: when it cannot be
// a system name itself (more than 10 characters, or delimited) and the host has long names. A lookup
// that fails or finds nothing keeps the name as given, so the request then fails on that name.
bool needsSystemName(std::u16string_view name);

// Library and file of `name` replaced by their system names by that rule; the library only when
// `translateLibrary` is set (the request's DispLongSchemaName, or an operation's flag). Returns the
// first failing lookup's code (0 when none failed); the names stand either way.
uint32_t resolveSystemNames(LuTfDBConnection& connection, bool translateLibrary, std::u16string* library,
                            std::u16string* file);

}  // namespace hcy

// Column names (delimited) and texts of a table, from the catalog; 32312 when it has no row for it.
uint32_t luTfGetColumnNames(LuTfWindowHandle ownerWindow, LuTfDBConnection& connection,
                            const std::u16string& schema, const std::u16string& table,
                            std::vector<std::u16string>* names, std::vector<std::u16string>* texts);
// The same from a describe of "SELECT * FROM [library/]file"; with no library, the library that holds
// the file on the library list.
uint32_t luTfGetColumnNamesByDescribe(LuTfWindowHandle ownerWindow, LuTfDBConnection& connection,
                                      uint8_t disSysName, const std::u16string& library,
                                      const std::u16string& file, const std::u16string& member,
                                      std::vector<std::u16string>* names, std::vector<std::u16string>* texts);
// The system name behind a long schema name; names of at most 10 characters are their own.
uint32_t luTfGetSystemLibraryName(const std::u16string& schema, std::u16string* systemName,
                                  LuTfDBConnection& connection);
// The system name behind a long table name in a library.
uint32_t luTfGetSystemFileName(const std::u16string& library, LuTfDBConnection& connection,
                               std::u16string longName, std::u16string* systemName);
// Whether "library/file" is a source file (*isSource 1) or a data file (0).
uint32_t luTfGetFileKind(LuTfMessageReporter& reporter, const std::u16string& objectText, DbInfo& info,
                         uint8_t* isSource, const LuTfRequestProperties* properties);
// The library that holds the file on the job's library list: the first of the user library list that
// holds it, else the first that holds it.
bool luTfRqsFindLibrary(LuTfMessageReporter& reporter, DbInfo& info, const std::u16string& file,
                        const std::u16string& member, std::u16string* library, uint8_t longNames);
// The column names of a host file. With `skip`, the first two (the sequence and date columns of a
// source file) are passed over; the others go into *others separated by ",".
bool luTfRqsGetSrcDataFields(LuTfMessageReporter& reporter, DbInfo& info, const LuTfObjectName& name,
                             bool skip, std::u16string* others, std::u16string* first, std::u16string* second,
                             uint32_t* count, const LuTfRequestProperties* properties);
