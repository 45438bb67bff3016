#pragma once
// The SQL texts of the host catalog queries. Names go into string literals with every single quote
// doubled, and into table positions as single names (hcy::tableNamePart); a name that could not be a
// host name at all (longer than kMaxCatalogName, or holding a control character) is refused before it
// reaches SQL and the builder returns false.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hcy {

// Longest name a catalog entry holds.
inline constexpr size_t kMaxCatalogName = 281;

// A name that may be put into catalog SQL (it may be empty).
bool isCatalogName(std::u16string_view name);

// The name as it stands between single quotes: every single quote doubled, nothing else changed.
std::u16string literalText(std::u16string_view name);

// Column names and texts of a table, from SYSCOLUMNS.
bool columnNamesSql(std::u16string_view schema, std::u16string_view table, std::u16string* sql);
// "SELECT * FROM [lib/]file FOR FETCH ONLY", for a describe of the file's columns.
bool describeSql(std::u16string_view library, std::u16string_view file, std::u16string* sql);
// The system name of a long schema name.
bool systemLibrarySql(std::u16string_view schema, std::u16string* sql);
// The system name of a long file name in a library.
bool systemFileSql(std::u16string_view library, std::u16string_view longName, std::u16string* sql);
// The files of a library with attribute, type, text and long name.
bool libraryFilesSql(std::u16string_view library, std::u16string* sql);
// The type of a file in one library, or in any of several (in the order given).
bool fileKindSql(const std::vector<std::u16string>& libraries, std::u16string_view file, std::u16string* sql);

}  // namespace hcy
