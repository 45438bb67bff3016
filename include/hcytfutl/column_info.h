#pragma once
// LuTfColumnInfoRecord: seven texts describing one host column (export 35), and the process-wide table
// of such records that callers fill through the pointer of export 1572.
#include <string>
#include <vector>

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
