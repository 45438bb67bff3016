#pragma once
// Storage of one host system in one SQLite file: the catalog (libraries, files, members, columns,
// users) in tables of its own, each member a table "M<id>", each view "V<id>".
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/host/lexer.hpp"

namespace hcy::host {

// A column type as the catalog keeps it; sqlType even, length in characters (graphic), bytes (binary,
// character) or digits (decimal: precision).
struct HostType {
  int16_t sqlType = 448;
  bool nullable = true;
  uint32_t length = 0;
  uint16_t precision = 0, scale = 0;
  uint32_t ccsid = 37;
  bool isGraphic() const { return sqlType == 468 || sqlType == 464 || sqlType == 472 || sqlType == 412; }
  // character, graphic, datalink
  bool isText() const { return sqlType == 452 || sqlType == 448 || sqlType == 456 || isGraphic() || sqlType == 396 || sqlType == 408; }
  bool isVarying() const {
    return sqlType == 448 || sqlType == 456 || sqlType == 464 || sqlType == 472 || sqlType == 908 || sqlType == 396;
  }
  // BINARY, VARBINARY, or character with CCSID 65535
  bool isBinary() const {
    return sqlType == 912 || sqlType == 908 || sqlType == 404 || ((sqlType == 452 || sqlType == 448) && ccsid == 65535);
  }
  bool isDecimal() const { return sqlType == 484 || sqlType == 488; }
  bool isInteger() const { return sqlType == 500 || sqlType == 496 || sqlType == 492; }
  bool isDateTime() const { return sqlType == 384 || sqlType == 388 || sqlType == 392; }
};

// Bytes the host describes for a value of the type (varying types with their 2-byte prefix).
uint32_t describeLength(const HostType& t);
// The type of an SQL declaration, as "DECIMAL(11, 2)".
std::string typeDeclaration(const HostType& t);

inline constexpr uint32_t kJobCcsid = 37;
inline constexpr uint32_t kGraphicCcsid = 1200;

struct ColumnInfo {
  int position = 0;
  std::string name;      // system name (at most 10)
  std::string longName;  // SQL name
  HostType type;
  std::string text;
  std::optional<std::string> defaultSql;  // SQLite expression of the default, if any
};

struct LibraryInfo {
  int64_t id = 0;
  std::string name, longName, text;
};

struct MemberInfo {
  int64_t id = 0;
  std::string name, text;
};

struct FileInfo {
  int64_t id = 0;
  int64_t libraryId = 0;
  std::string library;  // system name of the library
  std::string name, longName, attribute, type, text;
  int recordLength = 0;
  std::vector<ColumnInfo> columns;
  std::string sqliteName;  // the table or view to read; empty for files without members
};

// A system name for a long name among the names in use: the name when it has at most 10 characters
// of a system name, else its first five characters and a five-digit number.
std::string systemNameFor(std::string_view longName, const std::vector<std::string>& used);

// Every function below works on an open SQLite connection of the system's file and reports failures
// as SqlError in host style.
class Store {
 public:
  explicit Store(sqlite3* db) : db_(db) {}
  sqlite3* db() const { return db_; }

  // Creates the catalog when the file is new; false when the file is not a host system.
  bool ensureCatalog(SqlError* error);

  std::optional<LibraryInfo> library(std::string_view name);
  std::vector<LibraryInfo> libraries();
  std::optional<FileInfo> file(int64_t libraryId, std::string_view name);
  std::optional<FileInfo> fileById(int64_t id);
  std::vector<FileInfo> files(int64_t libraryId);
  std::vector<MemberInfo> members(int64_t fileId);
  std::optional<MemberInfo> member(int64_t fileId, std::string_view name);

  bool createLibrary(std::string_view name, std::string_view text, SqlError* error);
  bool dropLibrary(std::string_view name, SqlError* error);
  // A new file with its first member (named as the file) unless attribute is "VW" or "IX".
  bool createFile(const LibraryInfo& lib, std::string_view longName, std::vector<ColumnInfo> columns,
                  std::string_view attribute, std::string_view type, std::string_view text,
                  const std::vector<std::string>& constraints, FileInfo* created, SqlError* error);
  bool dropFile(const FileInfo& f, SqlError* error);
  bool addMember(const FileInfo& f, std::string_view name, std::string_view text, SqlError* error);
  bool removeMember(const FileInfo& f, std::string_view name, SqlError* error);
  bool setFileText(int64_t fileId, std::string_view text, SqlError* error);
  bool setMemberText(int64_t memberId, std::string_view text, SqlError* error);
  bool setColumnText(int64_t fileId, int position, std::string_view text, SqlError* error);

  bool hasUsers();
  std::optional<std::string> passwordHash(std::string_view user);
  bool setUser(std::string_view user, std::string_view hash, SqlError* error);
  bool dropUser(std::string_view user, SqlError* error);

  std::string systemNameFor(std::string_view longName, const std::vector<std::string>& used) {
    return host::systemNameFor(longName, used);
  }

  bool exec(const std::string& sql, SqlError* error);
  // Whether a lookup above failed for another reason than a missing object (a lock, damage); the
  // host error then, and the failure is cleared.
  bool lookupFailed(SqlError* error);
  void noteFailure(int rc) {
    if (rc != 0 && rc != 100 && rc != 101 && !failure_) failure_ = rc;
  }

 private:
  int failure_ = 0;
  std::vector<ColumnInfo> columns(int64_t fileId);
  template <class S>
  std::optional<FileInfo> firstFile(S& s);
  sqlite3* db_;
};

// A host-style error from the last SQLite failure of `db`.
SqlError sqliteError(sqlite3* db, int rc);
SqlError notFound(std::string_view name, std::string_view library, std::string_view type);
SqlError hostError(int32_t code, std::string state, std::string id, std::string text);

// The SQLite column declaration of a host type (affinity and collation).
std::string sqliteColumnType(const HostType& t);

}  // namespace hcy::host
