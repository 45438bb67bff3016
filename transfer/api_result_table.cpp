/*
 * Keeps a result table as one flat array of doubles, row after row, with a parallel array of
 * indicators that tell whether a cell was never set, is null or has a value. A number sits in its
 * cell directly; a text cell holds the address of a heap copy that the table owns. The accessors
 * turn a row and column into one index and check it, and the setters first grow both arrays by
 * whole rows. Columns must be added before rows, because their count fixes the layout. Texts must
 * be freed while the columns still exist, since the column kind tells which cells hold addresses.
 */
#include "hcytfutl/api_result_table.h"

#include <cstring>
#include <new>

namespace {

// Beyond this many cells a growth is refused as out of memory: a row number from a caller must not
// make the table take all the memory of the process.
constexpr uint64_t kMaxCells = uint64_t{1} << 28;

// A text cell holds its copy's address as a double; only addresses a double holds exactly are stored.
double addressValue(const char* text) {
  // A double represents every integer up to 2^53 exactly; luTfApiTableSetString converts the
  // address back and compares it before relying on this.
  return static_cast<double>(reinterpret_cast<uintptr_t>(text));
}
// A cell of 0 turns into a null pointer, which delete[] ignores, so a cell without text needs no
// special case.
char* textAt(double cell) {
  return reinterpret_cast<char*>(static_cast<uintptr_t>(cell));
}

// The cell index of row and column after the shared checks: row and column from 1, the column within
// the column count, and (unless kind is null) the column of that kind.
uint32_t cellIndex(const LuTfApiResultTable& table, uint32_t row, uint32_t column, const uint32_t* kind,
                   uint32_t wrongKind, uint64_t* index) {
  // The zero tests protect the subtractions below, which would wrap on unsigned values. With 3
  // columns, row 2 and column 3 give index (2 - 1) * 3 + 2 = 5. A table without columns refuses
  // every position here.
  if (row == 0 || column == 0 || column > table.columns.size()) return kLuTfTableBadPosition;
  if (kind && table.columns[column - 1]->Kind() != *kind) return wrongKind;
  *index = (uint64_t{row} - 1) * table.columns.size() + (column - 1);
  return 0;
}

// Both arrays are tested because their lengths are tracked separately and a reader uses both.
bool present(const LuTfApiResultTable& table, uint64_t index) {
  return index < table.cells.size() && index < table.indicators.size();
}

// Grows the table by whole rows until the cell at index exists; new cells are 0 and never set. False
// (the table unchanged) when the memory cannot be had.
bool growTo(LuTfApiResultTable& table, uint64_t index, size_t length) {
  // The length is that of the array the caller is about to write: the value setters pass the
  // cells, the indicator setter the indicators.
  if (index < length) return true;
  const uint64_t columns = table.columns.size();
  // Rounds the missing cells up to whole rows. With 3 columns, length 6 and index 7 this is (7 + 1
  // - 6 + 2) / 3 = 1 row, so the size becomes 9. The divisor is not 0, because cellIndex has
  // already refused a table without columns.
  const uint64_t rows = (index + 1 - length + columns - 1) / columns;
  const uint64_t size = length + rows * columns;
  if (size > kMaxCells) return false;
  try {
    // Memory for both arrays is reserved before either is resized. The resizes then stay within
    // capacity and cannot fail, so the arrays never end up half grown.
    table.cells.reserve(size);
    table.indicators.reserve(size);
  } catch (const std::exception&) {
    return false;
  }
  // Each array is resized only when it is shorter, because resize would cut off the tail of a
  // longer one.
  if (table.cells.size() < size) table.cells.resize(size, 0.0);
  if (table.indicators.size() < size) table.indicators.resize(size, kLuTfIndicatorNeverSet);
  return true;
}

// The shared read path of numbers and texts. The output is written only when the result is 0, so
// the caller's variable keeps its value on every failure.
uint32_t readCell(LuTfApiResultTable* table, uint32_t row, uint32_t column, uint32_t kind, uint32_t wrongKind,
                  double* cell) {
  uint64_t index = 0;
  if (const uint32_t rc = cellIndex(*table, row, column, &kind, wrongKind, &index)) return rc;
  if (!present(*table, index)) return kLuTfTableBadPosition;
  const uint16_t indicator = table->indicators[index];
  // The state is judged before the cell is read, since the 0 in a new cell would otherwise pass
  // for a real number.
  if (indicator == kLuTfIndicatorNeverSet) return kLuTfTableNeverSet;
  if (indicator == kLuTfIndicatorNull) return kLuTfTableNull;
  *cell = table->cells[index];
  return 0;
}

}  // namespace

uint32_t luTfApiTableGetNumber(LuTfApiResultTable* table, uint32_t row, uint32_t column, double* value) {
  if (!table || !value) return kLuTfTableBadArgument;
  return readCell(table, row, column, kLuTfColumnNumber, kLuTfTableNotNumber, value);
}

uint32_t luTfApiTableSetNumber(LuTfApiResultTable* table, uint32_t row, uint32_t column, double value) {
  if (!table) return kLuTfTableBadArgument;
  const uint32_t kind = kLuTfColumnNumber;
  uint64_t index = 0;
  if (const uint32_t rc = cellIndex(*table, row, column, &kind, kLuTfTableNotNumber, &index)) return rc;
  // Setting a cell beyond the last row is how rows come into being; the other new cells stay
  // marked as never set.
  if (!growTo(*table, index, table->cells.size())) return kLuTfTableOutOfMemory;
  table->cells[index] = value;
  table->indicators[index] = kLuTfIndicatorValue;
  return 0;
}

// The text returned is the table's own copy, not the caller's to free. It becomes invalid when the
// cell is set again or the table's strings are freed.
uint32_t luTfApiTableGetString(LuTfApiResultTable* table, uint32_t row, uint32_t column, const char** text) {
  if (!table || !text) return kLuTfTableBadArgument;
  double cell = 0;
  const uint32_t rc = readCell(table, row, column, kLuTfColumnText, kLuTfTableNotText, &cell);
  if (rc == 0) *text = textAt(cell);
  return rc;
}

uint32_t luTfApiTableSetString(LuTfApiResultTable* table, uint32_t row, uint32_t column, const char* text) {
  if (!table) return kLuTfTableBadArgument;
  const uint32_t kind = kLuTfColumnText;
  uint64_t index = 0;
  if (const uint32_t rc = cellIndex(*table, row, column, &kind, kLuTfTableNotText, &index)) return rc;
  if (!text) text = "";
  // The copy is made before the old text is freed, so the argument may be the very pointer
  // luTfApiTableGetString returned for this cell.
  const size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (!copy) return kLuTfTableOutOfMemory;
  std::memcpy(copy, text, size);
  // The address is tested before the table grows. Either failure drops the new copy and leaves the
  // cell with its old text.
  if (textAt(addressValue(copy)) != copy || !growTo(*table, index, table->cells.size())) {
    delete[] copy;
    return kLuTfTableOutOfMemory;
  }
  // The cell's previous copy is no longer reachable from the table.
  delete[] textAt(table->cells[index]);
  table->cells[index] = addressValue(copy);
  table->indicators[index] = kLuTfIndicatorValue;
  return 0;
}

uint32_t luTfApiTableGetIndicator(LuTfApiResultTable* table, uint32_t row, uint32_t column,
                                  uint16_t* indicator) {
  if (!table || !indicator) return kLuTfTableBadArgument;
  uint64_t index = 0;
  // The null kind skips the kind check, so indicators can be read for number and text columns
  // alike.
  if (const uint32_t rc = cellIndex(*table, row, column, nullptr, 0, &index)) return rc;
  if (!present(*table, index)) return kLuTfTableBadPosition;
  if (table->indicators[index] == kLuTfIndicatorNeverSet) return kLuTfTableIndicatorNeverSet;
  *indicator = table->indicators[index];
  return 0;
}

uint32_t luTfApiTableSetIndicator(LuTfApiResultTable* table, uint32_t row, uint32_t column,
                                  uint16_t indicator) {
  if (!table) return kLuTfTableBadArgument;
  if (indicator != kLuTfIndicatorValue && indicator != kLuTfIndicatorValue45 && indicator != kLuTfIndicatorNull)
    return kLuTfTableBadIndicator;
  uint64_t index = 0;
  if (const uint32_t rc = cellIndex(*table, row, column, nullptr, 0, &index)) return rc;
  if (!growTo(*table, index, table->indicators.size())) return kLuTfTableOutOfMemory;
  // Only the indicator changes. A text marked null keeps its copy in the cell, to be freed by a
  // later set or by luTfApiTableFreeStrings.
  table->indicators[index] = indicator;
  return 0;
}

uint32_t luTfApiTableGetColumn(LuTfApiResultTable* table, uint32_t column, LuTfColumn* out) {
  if (!table || !out) return kLuTfTableBadArgument;
  if (column == 0 || column > table->columns.size()) return kLuTfTableBadPosition;
  *out = *table->columns[column - 1];
  return 0;
}

uint32_t luTfApiTableAddColumn(LuTfApiResultTable* table, const LuTfColumn* column) {
  if (!table || !column) return kLuTfTableBadArgument;
  // A new column would shift every stored cell: row 2, column 1 is index 2 with two columns but
  // index 3 with three. Columns are therefore refused once one whole row exists.
  if (!table->columns.empty() && table->cells.size() >= table->columns.size()) return kLuTfTableHasRows;
  LuTfColumn* copy = new (std::nothrow) LuTfColumn(*column);
  if (!copy) return kLuTfTableOutOfMemory;
  try {
    // The vector may throw while it grows, and at that moment only this function knows the copy,
    // so it must delete it. After a successful push the table owns it until luTfApiTableClear.
    table->columns.push_back(copy);
  } catch (const std::exception&) {
    delete copy;
    return kLuTfTableOutOfMemory;
  }
  return 0;
}

void luTfApiTableFreeStrings(LuTfApiResultTable* table) {
  // The columns test also guards the division below against a divisor of 0.
  if (!table || table->columns.empty()) return;
  const size_t columns = table->columns.size();
  const size_t rows = table->cells.size() / columns;
  for (size_t c = 0; c < columns; ++c) {
    if (table->columns[c]->Kind() != kLuTfColumnText) continue;
    for (size_t r = 0; r < rows; ++r) {
      double& cell = table->cells[r * columns + c];
      // Cells of 0 hold no text. Freed cells are set to 0 as well, so a second call finds nothing
      // left to free.
      if (cell == 0) continue;
      delete[] textAt(cell);
      cell = 0;
    }
  }
}

uint32_t luTfApiTableClear(LuTfApiResultTable* table) {
  if (!table) return kLuTfTableBadArgument;
  // Has to come before the columns are deleted and the cells cleared; otherwise the addresses of
  // the texts would be lost.
  luTfApiTableFreeStrings(table);
  table->cells.clear();
  table->indicators.clear();
  while (!table->columns.empty()) {
    delete table->columns.back();
    table->columns.pop_back();
  }
  return 0;
}
