#pragma once
// The process-wide settings and tables of the library: the numeric-column array of the worksheet
// readers, spreadsheet column letters, storage-pool (ASP) groups per host system, the API sheet switch,
// the defaults read from "HCYTFR.INI", and the column description table.
#include <cstdint>
#include <string>

#include "hcytfutl/column_info.h"
#include "hcytfutl/export.h"

// 1554: marks a worksheet column (from 0) as holding a number (1) or a label (0). A column outside the
// array allocated last is ignored.
HCY_API void luTfSetNumericColumn(uint32_t column, uint8_t value);
// 1555: makes a new array of `count` columns, all 0, in place of the previous one; false when the memory
// cannot be had (there is then no array).
HCY_API bool luTfAllocNumericColumns(uint32_t count);
// 1556: the spreadsheet letters of a column (from 1) into `letters`, ended by a zero byte; callers pass
// 26 and 1 (and room for 8 bytes). An empty text for column 0 or a one-letter count below 26.
HCY_API void luTfColumnNumberToLetters(uint32_t column, char* letters, uint32_t oneLetterCount,
                                       uint16_t startingLetterCount);
// 1557: sets the ASP group of a host system (the last entry of that system, names without regard to
// case), or appends an entry.
HCY_API void luTfSetAspGroup(const std::u16string& system, const std::u16string& group);
// 1558: the ASP group of a host system, "*SYSBAS" when it has none; returns `out`.
HCY_API std::u16string& luTfGetAspGroup(std::u16string& out, const std::u16string& system);
// 1559: removes the first entry of the placeholder system "AN0NYM0U5-5Y5-NAM3".
HCY_API void luTfRemoveAnonymousAsp();
// 1560: the API sheet switch read by the PC-file layer's open.
HCY_API void luTfSetApiSheetOption(uint8_t value);
// 1561, 1562: the "DefaultDateFmt" character of "HCYTFR.INI", and whether it was "1" to "8".
HCY_API uint16_t luTfGetDefaultDateFmt();
HCY_API bool luTfIsDefaultDateFmtSet();
// 1572: the process-wide column description table itself.
HCY_API LuTfColumnDescTable* luTfGetColumnDescTable();
// 1573: the "UseStandardFDF" switch of "HCYTFR.INI".
HCY_API bool luTfUseStandardFdf();
