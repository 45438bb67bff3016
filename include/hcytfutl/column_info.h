#pragma once
// LuTfColumnInfoRecord: seven texts describing one host column (export 35), and the process-wide table
// of such records that callers fill through the pointer of export 1572.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/export.h"
#include "hcytfutl/window.h"

class LuTfDBConnection;
struct LuTfRequestProperties;

struct LuTfColumnInfoRecord {
  std::u16string name;  // column name as used in SQL
  std::u16string text;  // column text (label)
  std::u16string typeName;
  std::u16string length;     // length in bytes, decimal
  std::u16string nullable;   // "N" when the column is nullable, else empty
  std::u16string precision;  // decimal
  std::u16string scale;      // decimal
};

using LuTfColumnDescTable = std::vector<LuTfColumnInfoRecord>;

// The result of luTfGetColumnInfo for a file list that is not valid (message 36 shown).
inline constexpr uint32_t kLuTfColumnInfoBadList = 0xFFFFFFFFu;

// 35: one record per column of each file of the comma list `files` ("LIB/FILE(MEMBER)" items), appended
// to *records. Names are delimited; with several files they are qualified by "T<n>." (the n-th file) or,
// with the properties' SQLStmt, by the file name and ".". Returns 0, the last database code reported
// (errors are shown on the owner window), or kLuTfColumnInfoBadList. `properties` may be null.
HCY_API uint32_t luTfGetColumnInfo(LuTfWindowHandle ownerWindow, LuTfDBConnection* connection,
                                   std::vector<LuTfColumnInfoRecord>* records, const char16_t* files,
                                   const LuTfRequestProperties* properties);
