/*
 * Exercises column descriptions and a result table the caller holds, which is filled and read cell
 * by cell through functions that return 0 or a reason. Columns come first; after that a write to a
 * one-based row and column grows the table by whole rows, and no column can be added until the
 * table is cleared. Cells and indicators are two parallel vectors in row order, and the indicator
 * decides whether a cell reads as a value, as null or as never set. Texts are copies owned by the
 * table, so the fixture clears it after each test.
 */
#include "hcytfutl/api_result_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a description in one expression; the defaults give a column of length 0 that is not
// nullable.
LuTfColumn column(std::u16string_view name, uint32_t kind, uint32_t length = 0, uint8_t nullable = 0) {
  LuTfColumn c;
  c.SetName(name);
  c.SetKind(kind);
  c.SetLength(length);
  c.SetNullable(nullable);
  return c;
}

TEST(ColumnTest, NewColumnIsEmptyNumberColumn) {
  const LuTfColumn c;
  // The outputs start with values a new column does not have, so each getter must really write its
  // result.
  std::u16string name = u"x";
  uint32_t kind = 9, length = 9;
  uint8_t nullable = 9;
  EXPECT_EQ(0u, c.GetName(name));
  EXPECT_EQ(0u, c.GetKind(kind));
  EXPECT_EQ(0u, c.GetLength(length));
  EXPECT_EQ(0u, c.GetNullable(nullable));
  EXPECT_EQ(u"", name);
  EXPECT_EQ(kLuTfColumnNumber, kind);
  EXPECT_EQ(0u, length);
  EXPECT_EQ(0, nullable);
}

TEST(ColumnTest, CopyAndAssignmentKeepEveryField) {
  const LuTfColumn source = column(u"AMOUNT", kLuTfColumnText, 12, 1);
  const LuTfColumn copy(source);
  EXPECT_TRUE(copy == source);
  // Starts with another name, kind, length and nullable flag, so a field the assignment skipped
  // would break the equality below.
  LuTfColumn assigned = column(u"OTHER", kLuTfColumnNumber);
  assigned = source;
  EXPECT_TRUE(assigned == source);
  std::u16string name;
  assigned.GetName(name);
  EXPECT_EQ(u"AMOUNT", name);
}

TEST(ColumnTest, EqualityComparesNameKindLengthAndNullable) {
  const LuTfColumn base = column(u"NAME", kLuTfColumnText, 10, 1);
  // Each unequal case changes one field of the base. Names compare exactly: other case or a
  // trailing blank makes a different column.
  const struct {
    const char* what;
    LuTfColumn other;
    bool equal;
  } cases[] = {
      {"same", column(u"NAME", kLuTfColumnText, 10, 1), true},
      {"name in other case", column(u"name", kLuTfColumnText, 10, 1), false},
      {"longer name", column(u"NAME ", kLuTfColumnText, 10, 1), false},
      {"kind", column(u"NAME", kLuTfColumnNumber, 10, 1), false},
      {"length", column(u"NAME", kLuTfColumnText, 11, 1), false},
      {"nullable", column(u"NAME", kLuTfColumnText, 10, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.equal, base == c.other) << c.what;
}

// A table as the caller holds it; cleared at the end so that nothing it owns is left behind.
class ApiTableTest : public ::testing::Test {
 protected:
  // Frees the text copies and also checks, after each test, that whatever state the test left can
  // be cleared.
  void TearDown() override { EXPECT_EQ(0u, luTfApiTableClear(&table)); }
  // A failed ASSERT returns only from this helper, not from the test that called it.
  void add(const LuTfColumn& c) { ASSERT_EQ(0u, luTfApiTableAddColumn(&table, &c)); }
  // The columns all get the name N: the table accepts repeated names, and cells are addressed by
  // position alone.
  void numbers(int count) {
    for (int i = 0; i < count; ++i) add(column(u"N", kLuTfColumnNumber));
  }
  uint32_t number(uint32_t row, uint32_t col, double* out) { return luTfApiTableGetNumber(&table, row, col, out); }

  LuTfApiResultTable table;
};

TEST_F(ApiTableTest, WritingACellGrowsTheTableByWholeRows) {
  numbers(2);
  // Row 3, column 2 of two columns is index (3 - 1) * 2 + (2 - 1) = 5, so six cells are needed.
  // The five others exist but were never set, and reading them leaves the output at -1.
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 3, 2, 4.5));
  EXPECT_EQ(6u, table.cells.size());
  EXPECT_EQ(6u, table.indicators.size());
  for (uint32_t r = 1; r <= 3; ++r) {
    for (uint32_t c = 1; c <= 2; ++c) {
      double value = -1;
      if (r == 3 && c == 2) {
        EXPECT_EQ(0u, number(r, c, &value));
        EXPECT_EQ(4.5, value);
      } else {
        EXPECT_EQ(kLuTfTableNeverSet, number(r, c, &value)) << r << "," << c;
        EXPECT_EQ(-1, value);
      }
    }
  }
  // A write inside the table does not grow it.
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, -2.25));
  EXPECT_EQ(6u, table.cells.size());
  // Index 0 is row 1, column 1.
  EXPECT_EQ(-2.25, table.cells[0]);
}

TEST_F(ApiTableTest, PositionsOutsideTheTable) {
  numbers(2);
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 1.0));
  const struct {
    uint32_t row, column;
  } positions[] = {{0, 1}, {1, 0}, {1, 3}, {2, 1}};
  for (const auto& p : positions) {
    double value = 0;
    const char* text = nullptr;
    uint16_t indicator = 0;
    EXPECT_EQ(kLuTfTableBadPosition, number(p.row, p.column, &value)) << p.row << "," << p.column;
    EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableGetIndicator(&table, p.row, p.column, &indicator));
    if (p.row != 2) {  // writes beyond the last row grow the table instead
      EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableSetNumber(&table, p.row, p.column, 1.0));
      EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableSetIndicator(&table, p.row, p.column, 0));
      EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableGetString(&table, p.row, p.column, &text));
    }
  }
  LuTfColumn out;
  EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableGetColumn(&table, 0, &out));
  EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableGetColumn(&table, 3, &out));
}

// A table without columns and one with a column but no rows answer alike: there is no such
// position.
TEST_F(ApiTableTest, ReadsOfAnEmptyTable) {
  double value = 0;
  EXPECT_EQ(kLuTfTableBadPosition, number(1, 1, &value));
  numbers(1);
  EXPECT_EQ(kLuTfTableBadPosition, number(1, 1, &value));
}

TEST_F(ApiTableTest, OperationsCheckTheColumnKind) {
  add(column(u"NUM", kLuTfColumnNumber));
  add(column(u"TXT", kLuTfColumnText));
  // Kind 2 is neither number nor text, so both families of calls refuse it, each with its own
  // code.
  add(column(u"ODD", 2));
  double value = 0;
  const char* text = nullptr;
  EXPECT_EQ(kLuTfTableNotNumber, luTfApiTableSetNumber(&table, 1, 2, 1.0));
  EXPECT_EQ(kLuTfTableNotNumber, luTfApiTableSetNumber(&table, 1, 3, 1.0));
  EXPECT_EQ(kLuTfTableNotText, luTfApiTableSetString(&table, 1, 1, "a"));
  EXPECT_EQ(kLuTfTableNotText, luTfApiTableSetString(&table, 1, 3, "a"));
  // The kind is checked before the table grows, so the refused writes leave no rows behind.
  EXPECT_TRUE(table.cells.empty());
  // Creates the row that the reads below need; without it they would stop at the position. The
  // cells of columns 1 and 2 are still never set there, yet the kind is what gets reported.
  ASSERT_EQ(0u, luTfApiTableSetIndicator(&table, 1, 3, 0));  // indicators have no kind
  EXPECT_EQ(kLuTfTableNotNumber, number(1, 2, &value));
  EXPECT_EQ(kLuTfTableNotNumber, number(1, 3, &value));
  EXPECT_EQ(kLuTfTableNotText, luTfApiTableGetString(&table, 1, 1, &text));
  EXPECT_EQ(kLuTfTableNotText, luTfApiTableGetString(&table, 1, 3, &text));
}

TEST_F(ApiTableTest, Indicators) {
  numbers(2);
  uint16_t indicator = 0;
  double value = -1;
  // The value is checked before the position.
  EXPECT_EQ(kLuTfTableBadIndicator, luTfApiTableSetIndicator(&table, 0, 1, 5));
  EXPECT_EQ(kLuTfTableBadPosition, luTfApiTableSetIndicator(&table, 0, 1, 0));
  EXPECT_TRUE(table.indicators.empty());

  // Setting an indicator grows the table; the cell of a never-set number reads as its 0.
  ASSERT_EQ(0u, luTfApiTableSetIndicator(&table, 2, 1, 0));
  EXPECT_EQ(4u, table.cells.size());
  EXPECT_EQ(0u, number(2, 1, &value));
  EXPECT_EQ(0.0, value);
  // Growing to row 2 brought row 1 along, but its indicators stay unset.
  EXPECT_EQ(kLuTfTableIndicatorNeverSet, luTfApiTableGetIndicator(&table, 1, 1, &indicator));

  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 7.0));
  // Null hides the value without erasing it: reads report null while the cell still holds 7.0, and
  // a value indicator set later brings it back.
  ASSERT_EQ(0u, luTfApiTableSetIndicator(&table, 1, 1, kLuTfIndicatorNull));
  EXPECT_EQ(kLuTfTableNull, number(1, 1, &value));
  EXPECT_EQ(0u, luTfApiTableGetIndicator(&table, 1, 1, &indicator));
  EXPECT_EQ(kLuTfIndicatorNull, indicator);
  EXPECT_EQ(7.0, table.cells[0]);  // the cell stays

  ASSERT_EQ(0u, luTfApiTableSetIndicator(&table, 1, 1, kLuTfIndicatorValue45));
  EXPECT_EQ(0u, number(1, 1, &value));
  EXPECT_EQ(7.0, value);
  // Codes outside the accepted set are refused even for a cell that exists.
  for (uint16_t bad : {uint16_t{1}, uint16_t{350}, uint16_t{0xFFFE}})
    EXPECT_EQ(kLuTfTableBadIndicator, luTfApiTableSetIndicator(&table, 1, 1, bad)) << bad;
}

TEST_F(ApiTableTest, ColumnsOnlyWhileThereAreNoRows) {
  numbers(1);
  LuTfColumn second = column(u"SECOND", kLuTfColumnText, 30, 1);
  add(second);
  LuTfColumn out;
  ASSERT_EQ(0u, luTfApiTableGetColumn(&table, 2, &out));
  EXPECT_TRUE(out == second);
  second.SetName(u"CHANGED");  // the table holds its own copy
  ASSERT_EQ(0u, luTfApiTableGetColumn(&table, 2, &out));
  EXPECT_FALSE(out == second);

  // An indicator alone is enough to create a row. From then on the column count is fixed, because
  // cell indexes depend on it: row 2, column 1 is index 2 with two columns but would be 3 with
  // three.
  ASSERT_EQ(0u, luTfApiTableSetIndicator(&table, 1, 2, kLuTfIndicatorNull));
  EXPECT_EQ(kLuTfTableHasRows, luTfApiTableAddColumn(&table, &second));
  EXPECT_EQ(2u, table.columns.size());
}

TEST_F(ApiTableTest, Texts) {
  add(column(u"T", kLuTfColumnText));
  char buffer[] = "first";
  // Written to row 2 first, so that row 1 exists as a text cell that was never set.
  ASSERT_EQ(0u, luTfApiTableSetString(&table, 2, 1, buffer));
  std::strcpy(buffer, "xxxxx");  // the table keeps a copy
  const char* text = nullptr;
  ASSERT_EQ(0u, luTfApiTableGetString(&table, 2, 1, &text));
  EXPECT_STREQ("first", text);
  EXPECT_EQ(kLuTfTableNeverSet, luTfApiTableGetString(&table, 1, 1, &text));

  // Another text in the same cell replaces the copy (the old one is freed: the leak checker would
  // report it otherwise).
  ASSERT_EQ(0u, luTfApiTableSetString(&table, 2, 1, "second"));
  // The pointer handed out is the table's own copy: the caller does not free it, and has to fetch
  // it again after the cell is set, as the old copy is gone.
  ASSERT_EQ(0u, luTfApiTableGetString(&table, 2, 1, &text));
  EXPECT_STREQ("second", text);

  // A null text is stored as an empty one, so the cell counts as set and reads back as "" rather
  // than as a null pointer.
  ASSERT_EQ(0u, luTfApiTableSetString(&table, 1, 1, nullptr));
  ASSERT_EQ(0u, luTfApiTableGetString(&table, 1, 1, &text));
  EXPECT_STREQ("", text);
}

TEST_F(ApiTableTest, FreeingTextsKeepsIndicatorsAndNumbers) {
  numbers(1);
  add(column(u"T", kLuTfColumnText));
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 3.0));
  ASSERT_EQ(0u, luTfApiTableSetString(&table, 1, 2, "text"));
  // Only the copies go. The indicator still says the cell is set, so the read returns 0 with a
  // null pointer, and a caller has to check the pointer as well as the code.
  luTfApiTableFreeStrings(&table);
  const char* text = "not null";
  EXPECT_EQ(0u, luTfApiTableGetString(&table, 1, 2, &text));
  EXPECT_EQ(nullptr, text);
  double value = 0;
  EXPECT_EQ(0u, number(1, 1, &value));
  EXPECT_EQ(3.0, value);
  luTfApiTableFreeStrings(&table);  // twice is harmless
}

TEST_F(ApiTableTest, ClearLeavesAnEmptyUsableTable) {
  numbers(1);
  add(column(u"T", kLuTfColumnText));
  ASSERT_EQ(0u, luTfApiTableSetString(&table, 3, 2, "text"));
  // Clearing drops the columns along with the rows, which is why a new column can be added right
  // after it.
  ASSERT_EQ(0u, luTfApiTableClear(&table));
  EXPECT_TRUE(table.columns.empty());
  EXPECT_TRUE(table.cells.empty());
  EXPECT_TRUE(table.indicators.empty());
  double value = 0;
  EXPECT_EQ(kLuTfTableBadPosition, number(1, 1, &value));
  add(column(u"NEW", kLuTfColumnNumber));
  EXPECT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 1.0));
}

TEST_F(ApiTableTest, HugeRowsAreRefusedAsOutOfMemory) {
  numbers(2);
  add(column(u"T", kLuTfColumnText));
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 1.0));
  const struct {
    const char* what;
    uint32_t rc;
  } cases[] = {
      {"number", luTfApiTableSetNumber(&table, 4000000000u, 1, 2.0)},
      {"text", luTfApiTableSetString(&table, 4000000000u, 3, "lost")},
      {"indicator", luTfApiTableSetIndicator(&table, 4000000000u, 1, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(kLuTfTableOutOfMemory, c.rc) << c.what;
  EXPECT_EQ(3u, table.cells.size());
  EXPECT_EQ(3u, table.indicators.size());
}

TEST_F(ApiTableTest, AnIndexPastThirtyTwoBitsDoesNotWrapToTheFirstRow) {
  numbers(2);
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 1.0));
  // (row - 1) * 2 is exactly 2^32 here.
  EXPECT_EQ(kLuTfTableOutOfMemory, luTfApiTableSetNumber(&table, 2147483649u, 1, 9.0));
  // Cut to 32 bits that index would be 0, and the write would replace the 1.0 in the first cell
  // with 9.0. The read of the same row must likewise find no such position, not the first row.
  double value = 0;
  EXPECT_EQ(0u, number(1, 1, &value));
  EXPECT_EQ(1.0, value);
  EXPECT_EQ(kLuTfTableBadPosition, number(2147483649u, 1, &value));
}

TEST_F(ApiTableTest, NullArgumentsAreRefused) {
  numbers(1);
  ASSERT_EQ(0u, luTfApiTableSetNumber(&table, 1, 1, 1.0));
  // The cell is set and in range, so only the null output can be the reason. The text read asks
  // for a number column and still reports the argument, so this check comes before the kind.
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableGetNumber(&table, 1, 1, nullptr));
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableGetString(&table, 1, 1, nullptr));
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableGetIndicator(&table, 1, 1, nullptr));
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableGetColumn(&table, 1, nullptr));
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableAddColumn(&table, nullptr));
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableSetNumber(nullptr, 1, 1, 1.0));
  EXPECT_EQ(kLuTfTableBadArgument, luTfApiTableClear(nullptr));
  // Has no code to check; it only has to return without touching the missing table.
  luTfApiTableFreeStrings(nullptr);
}

}  // namespace
