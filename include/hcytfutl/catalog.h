#pragma once
// Host catalog lists: the files of a library, the members of a file, the user part of the library list,
// the name and text of one object, and whether an object exists.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/export.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/window.h"

class DbInfo;
class LuTfDBConnection;
class LuTfMessageReporter;

// One row of a catalog list, filled with zeros before it is filled in.
struct LuTfCatalogEntry {
  static constexpr size_t kNameChars = 282;  // at most 281 characters and a terminating zero
  static constexpr size_t kTextChars = 51;   // at most 50 characters and a terminating zero
  static constexpr uint16_t kDataFile = 1, kSourceFile = 2;
  static constexpr uint16_t kPhysical = 3, kLogical = 4;

  char16_t Name[kNameChars];
  char16_t Text[kTextChars];
  uint16_t Type;       // kDataFile, kSourceFile, or 0 where the list does not say
  uint16_t Attribute;  // kPhysical (file or SQL table), kLogical (file or SQL view), or 0
};
static_assert(sizeof(LuTfCatalogEntry) == (282 + 51) * 2 + 2 + 2, "catalog entry layout");

// Results besides the database library's own codes.
inline constexpr uint32_t kLuTfCatalogReported = 8000;  // a failure already reported
inline constexpr uint32_t kLuTfObjectMissing = 9999;    // the answer of luTfCheckObjectExists

// The files of a library (physical and logical files, SQL tables and views), appended to *entries.
// `library` may be null (empty). Long names are listed delimited where they need it.
HCY_API uint32_t luTfListLibraryFiles(LuTfWindowHandle ownerWindow, const char16_t* library,
                                      LuTfDBConnection* connection, std::vector<LuTfCatalogEntry>* entries,
                                      const LuTfRequestProperties* properties);
// The members of the file "library/file", appended to *entries.
HCY_API uint32_t luTfGetObjectList(LuTfMessageReporter* reporter, const std::u16string& objectText,
                                   LuTfDBConnection* connection, std::vector<LuTfCatalogEntry>* entries,
                                   uint8_t translateFile, uint8_t translateLibrary);
// The libraries of the user part of the job's library list, in order, appended to *entries.
HCY_API uint32_t luTfGetUserLibraryList(LuTfMessageReporter* reporter, DbInfo* info,
                                        std::vector<LuTfCatalogEntry>* entries);
// The name and text of one object; kLuTfCatalogReported after the not-found message.
HCY_API uint32_t luTfGetObjectText(LuTfWindowHandle ownerWindow, LuTfDBConnection* connection,
                                   const char16_t* objectName, LuTfCatalogEntry* entry,
                                   uint8_t translateLibrary);
// 0 when the object exists (*name gets the name asked for, translated), kLuTfObjectMissing when it does
// not, else the failure's code.
HCY_API uint32_t luTfCheckObjectExists(LuTfWindowHandle ownerWindow, LuTfDBConnection* connection,
                                       const char16_t* objectName, uint8_t translateLibrary,
                                       std::u16string* name);
