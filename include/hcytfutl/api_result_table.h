#pragma once
// The API result table: rows of cells under a set of column descriptions, for client programs. The
// caller owns the table object (declaring one gives an empty table), adds its columns while it has no
// rows, then stores and reads cells; rows and columns are counted from 1. Before the caller destroys
// the table it calls luTfApiTableClear, which frees the texts and the column descriptions.
//
// A cell of a number column holds the double; a cell of a text column holds the address of the table's
// own NUL-terminated copy of the text as a double value, or 0 when no text was stored. Each cell has a
// 16-bit indicator: kLuTfIndicatorNeverSet for every cell that growth made, 0 for a value, 0xFFFF for
// null (0x45 is accepted and reads like 0).
#include <cstdint>
#include <vector>

#include "hcytfutl/column.h"
#include "hcytfutl/export.h"

inline constexpr uint16_t kLuTfIndicatorValue = 0;
inline constexpr uint16_t kLuTfIndicatorValue45 = 0x45;
inline constexpr uint16_t kLuTfIndicatorNull = 0xFFFF;
inline constexpr uint16_t kLuTfIndicatorNeverSet = 350;

// Result codes of the table operations besides 0.
inline constexpr uint32_t kLuTfTableOutOfMemory = 8;
inline constexpr uint32_t kLuTfTableBadArgument = 87;  // a null table or out argument
inline constexpr uint32_t kLuTfTableBadPosition = 7013;
inline constexpr uint32_t kLuTfTableNotNumber = 7014;
inline constexpr uint32_t kLuTfTableNotText = 7015;
inline constexpr uint32_t kLuTfTableNeverSet = 7016;
inline constexpr uint32_t kLuTfTableNull = 7017;
inline constexpr uint32_t kLuTfTableIndicatorNeverSet = 7018;
inline constexpr uint32_t kLuTfTableBadIndicator = 7019;
inline constexpr uint32_t kLuTfTableHasRows = 7020;

struct LuTfApiResultTable {
  uint64_t reserved = 0;
  std::vector<LuTfColumn*> columns;  // owned by the table
  std::vector<double> cells;         // row-major: row r, column c at (r - 1) * columns + (c - 1)
  std::vector<uint16_t> indicators;  // one per cell
};

// 103, 104: the number of a cell of a number column.
HCY_API uint32_t luTfApiTableGetNumber(LuTfApiResultTable* table, uint32_t row, uint32_t column, double* value);
HCY_API uint32_t luTfApiTableSetNumber(LuTfApiResultTable* table, uint32_t row, uint32_t column, double value);
// 105: the table's own copy of the text of a cell of a text column (null when a value indicator was set
// on a cell without a text). It stays valid until the cell gets another text or the texts are freed.
HCY_API uint32_t luTfApiTableGetString(LuTfApiResultTable* table, uint32_t row, uint32_t column,
                                       const char** text);
// 106: stores a copy of the text (a null text is stored as the empty text), freeing the cell's old copy.
HCY_API uint32_t luTfApiTableSetString(LuTfApiResultTable* table, uint32_t row, uint32_t column,
                                       const char* text);
// 107, 108: the indicator of a cell; setting one leaves the cell as it is.
HCY_API uint32_t luTfApiTableGetIndicator(LuTfApiResultTable* table, uint32_t row, uint32_t column,
                                          uint16_t* indicator);
HCY_API uint32_t luTfApiTableSetIndicator(LuTfApiResultTable* table, uint32_t row, uint32_t column,
                                          uint16_t indicator);
// 109: the description of a column, assigned to the caller's object.
HCY_API uint32_t luTfApiTableGetColumn(LuTfApiResultTable* table, uint32_t column, LuTfColumn* out);
// 110: appends a copy of the description; only while the table has no rows.
HCY_API uint32_t luTfApiTableAddColumn(LuTfApiResultTable* table, const LuTfColumn* column);
// 111: frees the texts, empties the cells and removes the columns; the table is empty and usable again.
HCY_API uint32_t luTfApiTableClear(LuTfApiResultTable* table);
// 112: frees the texts of every text column; their cells become 0, the indicators stay.
HCY_API void luTfApiTableFreeStrings(LuTfApiResultTable* table);
