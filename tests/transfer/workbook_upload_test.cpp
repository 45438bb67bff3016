// The workbook upload against the embedded host and an application held in memory: the range cursor,
// one cell into a field value, ranges uploaded in both reference styles, headings matched to a file
// description, and the failures with their messages and codes.
#include "hcytfutl/workbook_upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/catalog.h"
#include "hcytfutl/fdf.h"
#include "pcfiles/pc_file.hpp"
#include "platform/admin.hpp"
#include "platform/converters.hpp"
#include "requests/fdf.hpp"
#include "services/spreadsheet/memory_application.hpp"
#include "tests/hostdb/rqs_engine_fixture.hpp"
#include "tests/support/forwarding_host.hpp"
#include "transfer/workbook_upload.hpp"

namespace hcy::test {
namespace {

// A field of a file description: name, PC type, length, scale.
struct FdfField {
  std::u16string name;
  // The descriptions in these tests use 1 for text, date and time columns and 2 for integer,
  // decimal and double columns.
  uint16_t type;
  uint64_t length;
  uint16_t scale = 0;
};

Variant real(double v) {
  return Variant::fromReal(v);
}
// Same double as real() gives, with only the variant type changed. The whole part counts days and
// the fraction is the time of day: 45000 is 2023-03-15 and 0.75 is 18:00:00.
Variant date(double v) {
  return Variant::fromReal(v, VarType::Date);
}
Variant text(const std::u16string& v) {
  return Variant::fromText(v);
}
// The integer counts ten-thousandths, so 99900 is 9.99 and 123456 is 12.3456.
Variant currency(int64_t v) {
  return Variant::fromInteger(v, VarType::Cy);
}

// Fixture that joins an in-memory application, the device that reads its cells and the upload
// context. A test fills cells with row() or setCell(), sets the cursor with range(), then either
// calls upload() or reads single cells through target(). The base fixture supplies the session and
// the embedded host database.
class WorkbookUploadTest : public RqsEngineTest {
 protected:
  void SetUp() override {
    RqsEngineTest::SetUp();
    app_ = std::make_unique<MemoryApplication>(16);
    application_ = app_->application();
    device_ = std::make_unique<LuTfExcelDevice>(application_);
    context_ = std::make_unique<LuTfExcelUploadContext>();
    // The context holds plain pointers to device_ and send_, so both have to live longer than any
    // use of the context.
    context_->device = device_.get();
    context_->request = &send_;
    send_.SetDefaults();
    send_.transferKind = 8;
    send_.HostName = kSystem;
    send_.session = &session_;
    // Value for a host file that already exists; the tests that create one set 1 instead.
    send_.CrtOpt = 3;
    send_.HostFile = u"LIB/T";
    send_.FDFFile = fromUtf8(env_.windowsDir.file("range.fdf"));
    status_ = LuTfTransferStatus{};
  }
  // Teardown runs from user to used: the context points at the device, and the device works on the
  // application, whose reference is released before the MemoryApplication behind it goes. The
  // column table is a global and is emptied so that entries made by one test do not change how the
  // next one reads empty cells.
  void TearDown() override {
    context_.reset();
    device_.reset();
    if (application_) application_->release();
    app_.reset();
    luTfColumnDescTable.clear();
    RqsEngineTest::TearDown();
  }

  // Writes the description through the library's own create, add, close and free calls, to the
  // path send_ already names, so a second call in a test replaces what SetUp wrote. Form 1 is the
  // INI form, 0 the line form. A failed ASSERT here returns only from this helper; the calling
  // test runs on.
  void writeFdf(const std::vector<FdfField>& fields, uint16_t pcType = 1, uint32_t form = 1) {
    LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
    LuTfFormatOptions o;
    LuTfFdfHandle* h = luTfFdfAlloc(&r);
    ASSERT_TRUE(luTfFdfCreate(&r, h, pcType, o, send_.FDFFile.c_str(), form));
    for (const FdfField& f : fields) {
      LuTfFieldDesc d{};
      d.type = f.type;
      // Both lengths get the same value, and the zero initialisation leaves the remaining members
      // empty.
      d.length = d.valueLength = f.length;
      d.scale = f.scale;
      copyWide(d.name, kLuTfFieldNameChars, f.name);
      ASSERT_TRUE(luTfFdfAddField(&r, h, d, 0));
    }
    ASSERT_EQ(luTfFdfClose(&r, h), 1u);
    luTfFdfFree(&r, h);
  }

  // The range in A1 style ("B", "2", "C", "3") or R1C1 style (numbers as texts).
  void range(const std::u16string& firstColumn, const std::u16string& firstRow, const std::u16string& lastColumn,
             const std::u16string& lastRow, int32_t style = kReferenceA1) {
    // The current cell starts at the first one and both end marks are cleared, so calling this
    // again rewinds a cursor that has already walked its range.
    LuTfExcelRangeCursor& c = context_->cursor;
    copyWide(c.firstColumn, 10, firstColumn);
    copyWide(c.currentColumn, 10, firstColumn);
    copyWide(c.lastColumn, 10, lastColumn);
    copyWide(c.firstRow, 10, firstRow);
    copyWide(c.currentRow, 10, firstRow);
    copyWide(c.lastRow, 10, lastRow);
    c.referenceStyle = style;
    c.endOfRow = c.endOfRange = 0;
    // The application has to use the same style as the cursor, since the cursor's column is
    // letters in one style and a number in the other.
    app_->setReferenceStyle(style);
  }
  // Rows and columns count from 1, so a firstColumn of 2 starts at column B. One number format
  // applies to the whole row; cells that need their own format are set again afterwards with
  // setCell().
  void row(uint32_t r, const std::vector<Variant>& values, uint32_t firstColumn = 1,
           const std::u16string& format = u"General") {
    for (size_t i = 0; i < values.size(); ++i) app_->setCell(r, firstColumn + static_cast<uint32_t>(i), values[i], format);
  }

  // Each run gets a new reporter, kept in reporter_ so that a test can still ask for its last code
  // afterwards. Only API mode takes a new handle; the other modes pass 0.
  void upload(uint32_t mode = kLuTfModeInteractive, LuTfWindowHandle owner = kNoWindow) {
    reporter_ = std::make_unique<LuTfMessageReporter>(mode, owner, mode == kLuTfModeApi ? (handle_ = newHandle()) : 0);
    status_ = LuTfTransferStatus{};
    // Both result marks start at 1, so failed() holds only when the upload itself has cleared
    // them. For the same reason succeeded() alone says little, and the tests also compare the rows
    // in the host table.
    status_.success = 1;
    context_->cursor.cellRead = 1;
    luTfStartSendExcel(reporter_.get(), &send_, &status_, nullptr, context_.get());
  }
  // Where luTfExcelCellText puts the current cell: a value buffer of `capacity` bytes, flags, field.
  struct CellTarget {
    std::vector<uint8_t> value;
    uint32_t flags = 0;
    LuTfFieldDesc field{};
  };
  LuTfExcelRangeCursor& target(CellTarget& t, size_t capacity) {
    // The buffer is sized before its address is taken, because assign() may move it. It has two
    // bytes more than the cursor is told of. The cursor keeps pointers into t, so t must outlive
    // every read made through it.
    t.value.assign(capacity + 2, 0);
    LuTfExcelRangeCursor& c = context_->cursor;
    c.value = t.value.data();
    c.valueCapacity = capacity;
    c.flags = &t.flags;
    c.field = &t.field;
    return c;
  }

  // The status and the cursor must agree. These two are not opposites: if only one of the marks
  // were cleared, both functions would return false and the test would fail either way.
  bool succeeded() const { return status_.success == 1 && context_->cursor.cellRead == 1; }
  bool failed() const { return status_.success == 0 && context_->cursor.cellRead == 0; }

  std::unique_ptr<MemoryApplication> app_;
  Dispatch* application_ = nullptr;
  std::unique_ptr<LuTfExcelDevice> device_;
  std::unique_ptr<LuTfExcelUploadContext> context_;
  LuTfSendRequest send_;
  LuTfTransferStatus status_{};
  std::unique_ptr<LuTfMessageReporter> reporter_;
};

// ---- The cursor ------------------------------------------------------------------------------------

TEST_F(WorkbookUploadTest, NextCellWalksTheRangeRowByRowInBothStyles) {
  // Each range is two columns by two rows, and its last column or row differs from the first. Z to
  // AA covers the step from one letter to two. In R1C1 style an address is the column followed by
  // the row, so "32" is column 3, row 2.
  struct Case {
    int32_t style;
    std::u16string first, last;
    std::vector<std::string> visited;  // cell addresses as messages show them
  } cases[] = {
      {kReferenceA1, u"B", u"C", {"B2", "C2", "B3", "C3"}},
      {kReferenceR1C1, u"2", u"3", {"22", "32", "23", "33"}},
      {kReferenceA1, u"Z", u"AA", {"Z2", "AA2", "Z3", "AA3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.first));
    range(c.first, u"2", c.last, u"3", c.style);
    LuTfExcelRangeCursor& cursor = context_->cursor;
    std::vector<std::string> seen;
    std::vector<uint32_t> rowEnds;
    // The limit of 10 ends the loop even if endOfRange is never set; a correct walk takes four
    // steps.
    for (int i = 0; i < 10 && !cursor.endOfRange; ++i) {
      seen.push_back(toUtf8(luTfExcelCellAddress(&cursor)));
      // The step off the last cell also returns true. The end of the range shows only in
      // endOfRange, which is why the loop tests that and not the result.
      EXPECT_TRUE(luTfExcelNextCell(&cursor));
      rowEnds.push_back(cursor.endOfRow);
    }
    EXPECT_EQ(seen, c.visited);
    // endOfRow is read after each step, so it is 1 once the last column has been left: after C2
    // and again after C3.
    EXPECT_EQ(rowEnds, (std::vector<uint32_t>{0, 1, 0, 1}));
    EXPECT_EQ(cursor.endOfRange, 1u);
    EXPECT_EQ(cursor.cellRead, 1u);
  }
}

// ---- One cell ----------------------------------------------------------------------------------------

struct CellCase {
  const char* name;
  Variant value;
  std::u16string format;
  uint8_t convertDates = 0;
  uint32_t numbersBinary = 0;
  uint8_t formatForChar = 0;
  uint16_t sqlType = 0;
  // 0 stands for a cell taken as empty, where no field type is set and only the null flag tells
  // the result.
  uint16_t type;         // expected field type
  std::string expected;  // the value as text (UTF-16 and narrow texts), "<8>" for a double, "" for none
  bool null = false;
  uint16_t hostKind = 0;
};

TEST_F(WorkbookUploadTest, CellTextByVariantTypeAndNumberFormat) {
  // Numbers keep a decimal point even when whole, so 1000 gives "1000.". Currency is rounded to
  // two places away from zero: 123456 is 12.3456 and gives 12.35, -12350 is -1.235 and gives
  // -1.24, and -5 is -0.0005 and gives "0.00" without a sign. A date is converted only when
  // conversion is on and its format is recognised; with binary numbers the column's SQL type must
  // be a date as well.
  const CellCase cases[] = {
      {"number with a fraction", real(12.5), u"General", 0, 0, 0, 0, kLuTfFieldNumericUtf16, "12.5"},
      {"whole number keeps the point", real(1000), u"General", 0, 0, 0, 0, kLuTfFieldNumericUtf16, "1000."},
      {"small number", real(0.001), u"General", 0, 0, 0, 0, kLuTfFieldNumericUtf16, "0.001"},
      {"negative number", real(-2.25), u"General", 0, 0, 0, 0, kLuTfFieldNumericUtf16, "-2.25"},
      {"zero", real(0), u"General", 0, 0, 0, 0, kLuTfFieldNumericUtf16, "0."},
      {"date by its format", date(45000), u"m/d/yyyy", 1, 0, 0, 0, kLuTfFieldUtf16, "2023-03-15", false, 384},
      {"date not converted", date(45000), u"m/d/yyyy", 0, 0, 0, 0, kLuTfFieldNumericUtf16, "45000."},
      {"number with two decimals", real(45000), u"0.00", 1, 0, 0, 0, kLuTfFieldNumericUtf16, "45000."},
      {"date of an unknown format", date(45000), u"yy-m", 1, 0, 0, 0, kLuTfFieldNumericUtf16, "45000."},
      {"time by its format", real(0.75), u"h:mm:ss", 1, 0, 0, 0, kLuTfFieldUtf16, "18:00:00", false, 388},
      {"binary date needs a date column", date(45000), u"m/d/yyyy", 1, 1, 0, 452, kLuTfFieldFloat8, "<8>"},
      {"binary date into a date column", date(45000), u"m/d/yyyy", 1, 1, 0, 384, kLuTfFieldUtf16, "2023-03-15"},
      {"number as binary", real(2.5), u"General", 0, 1, 0, 0, kLuTfFieldFloat8, "<8>"},
      {"number for a character column", real(2.5), u"General", 0, 0, 1, 452, kLuTfFieldUtf16, "2.5"},
      {"currency rounded", currency(123456), u"General", 0, 0, 0, 0, kLuTfFieldNumericText, "12.35"},
      {"currency zero", currency(0), u"General", 0, 0, 0, 0, kLuTfFieldNumericText, "0"},
      {"small negative currency", currency(-5), u"General", 0, 0, 0, 0, kLuTfFieldNumericText, "0.00"},
      {"negative currency rounds away from zero", currency(-12350), u"General", 0, 0, 0, 0, kLuTfFieldNumericText,
       "-1.24"},
      {"text", text(u"abc"), u"General", 0, 0, 0, 0, kLuTfFieldUtf16, "abc"},
      {"empty", Variant(), u"General", 1, 0, 0, 0, 0, "", true},
      {"truth value taken as empty", Variant::fromBool(true), u"General", 0, 0, 0, 0, 0, "", true},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    range(u"A", u"1", u"A", u"1");
    app_->setCell(1, 1, c.value, c.format);
    CellTarget t;
    LuTfExcelRangeCursor& cursor = target(t, 254);
    const uint8_t* value = t.value.data();
    const uint32_t& flags = t.flags;
    LuTfFieldDesc& field = t.field;
    // The odd starting type shows that the call writes the type itself, including the 0 expected
    // for cells taken as empty.
    field.type = 99;
    field.sqlType = c.sqlType;
    cursor.convertDates = c.convertDates;
    cursor.numbersBinary = c.numbersBinary;
    cursor.formatForChar = c.formatForChar;
    ASSERT_TRUE(luTfExcelCellText(context_.get()));
    EXPECT_EQ(cursor.cellRead, 1u);
    EXPECT_EQ(field.type, c.type);
    EXPECT_EQ((flags & kLuTfCellNull) != 0, c.null);
    EXPECT_EQ(field.hostKind, c.hostKind);
    std::string got;
    if (field.type == kLuTfFieldUtf16) {
      // Here valueLength counts characters, two bytes each: "abc" has length 3 and its low bytes
      // lie at 0, 2 and 4.
      for (uint64_t i = 0; i < field.valueLength; ++i) got += static_cast<char>(value[2 * i]);
    } else if (field.type == kLuTfFieldNumericUtf16) {
      // For numeric UTF-16 text valueLength counts bytes instead: "12.5" has length 8, read at 0,
      // 2, 4 and 6. Mixing up the two units would cut a value in half or read past it.
      for (uint64_t i = 0; i + 1 < field.valueLength; i += 2) got += static_cast<char>(value[i]);
    } else if (field.type == kLuTfFieldNumericText) {
      got.assign(reinterpret_cast<const char*>(value), field.valueLength);
    } else if (field.type == kLuTfFieldFloat8) {
      double v = 0;
      // The double lies in a plain byte buffer, so it is copied out and not read through a cast
      // pointer. It must equal the cell's value exactly, as no text conversion comes between.
      std::memcpy(&v, value, 8);
      EXPECT_EQ(v, c.value.real);
      got = "<" + std::to_string(field.valueLength) + ">";
    }
    EXPECT_EQ(got, c.expected);
    if (c.type != 0) {
      // The flag is expected on every value that has a type, on plain texts and binary doubles
      // too.
      EXPECT_TRUE(field.flags & kLuTfFieldNumberAsText);
    }
  }
}

TEST_F(WorkbookUploadTest, EmptyCellOfADateOrTimeColumnIsSerialZero) {
  // The entries go by column: A takes the first, DATE, and B the second, TIME. Neither cell is
  // ever filled, so the result comes from the column type alone. Serial 0 is 1899-12-30 as a date
  // and midnight as a time.
  luTfColumnDescTable.resize(2);
  luTfColumnDescTable[0].typeName = u"DATE";
  luTfColumnDescTable[1].typeName = u"TIME";
  range(u"A", u"1", u"B", u"1");
  CellTarget t;
  LuTfExcelRangeCursor& cursor = target(t, 64);
  const uint8_t* value = t.value.data();
  LuTfFieldDesc& field = t.field;
  cursor.convertDates = 1;
  const char* expected[] = {"1899-12-30", "00:00:00"};
  const uint16_t kinds[] = {384, 388};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(luTfExcelCellText(context_.get()));
    EXPECT_EQ(field.type, kLuTfFieldUtf16);
    EXPECT_EQ(field.hostKind, kinds[i]);
    std::string got;
    for (uint64_t k = 0; k < field.valueLength; ++k) got += static_cast<char>(value[2 * k]);
    EXPECT_EQ(got, expected[i]);
    // Moves from A1 to B1, and with it from the DATE entry to the TIME entry. The same field is
    // used again, so its host kind has to change from 384 to 388.
    luTfExcelNextCell(&cursor);
  }
}

TEST_F(WorkbookUploadTest, CellFailures) {
  range(u"A", u"1", u"A", u"1");
  CellTarget t;
  // Eight bytes hold four UTF-16 characters; the text below has 23 characters and needs 46 bytes.
  LuTfExcelRangeCursor& cursor = target(t, 8);

  // A value longer than the caller's buffer is refused, not written past it.
  app_->setCell(1, 1, text(u"longer than eight bytes"));
  EXPECT_FALSE(luTfExcelCellText(context_.get()));
  EXPECT_EQ(cursor.cellRead, 0u);

  // A cell the application cannot give.
  app_->failMember(dispid::kValue);
  EXPECT_FALSE(luTfExcelCellText(context_.get()));
  EXPECT_EQ(cursor.cellRead, 0u);
}

// Conversion is switched on and the format is a known date format, yet the cell comes back as a
// number and the call still succeeds: a missing module is not an error for a cell.
TEST_F(WorkbookUploadTest, DatesStayNumbersWithoutTheConverterModule) {
  class NoModules : public Converters {
   public:
    // Records each requested name before refusing, so the test can check both the path and that
    // only one attempt was made.
    std::unique_ptr<SerialDateModule> loadSerialDates(std::u16string_view name) override {
      names.emplace_back(name);
      return nullptr;
    }
    std::unique_ptr<StringConverterModule> loadStringConverter(std::u16string_view) override { return nullptr; }
    std::vector<std::u16string> names;
  } none;
  ScopedService<Converters> scope(none);
  range(u"A", u"1", u"A", u"1");
  app_->setCell(1, 1, date(45000), u"m/d/yyyy");
  CellTarget t;
  LuTfExcelRangeCursor& cursor = target(t, 64);
  LuTfFieldDesc& field = t.field;
  cursor.convertDates = 1;
  ASSERT_TRUE(luTfExcelCellText(context_.get()));
  EXPECT_EQ(field.type, kLuTfFieldNumericUtf16);
  ASSERT_EQ(none.names.size(), 1u);
  // The module is looked for in the install directory, never by its bare name.
  EXPECT_EQ(none.names[0], env_.installPath().substr(0, env_.installPath().size() - 1) + u"\\HCYTFCRT.DLL");
}

// ---- Ranges into the host ------------------------------------------------------------------------------

class WorkbookRangeTest : public WorkbookUploadTest {
 protected:
  // The table, the description and columnCount all describe the same five columns. A test that
  // changes one of them has to keep the others in step, or the upload is refused or puts values
  // into the wrong columns.
  void SetUp() override {
    WorkbookUploadTest::SetUp();
    run("CREATE TABLE LIB/T (NAME VARCHAR(10), QTY INTEGER, PRICE DECIMAL(9, 2), D DATE, TM TIME)");
    writeFdf({{u"NAME", 1, 10}, {u"QTY", 2, 9}, {u"PRICE", 2, 9, 2}, {u"D", 1, 10}, {u"TM", 1, 8}});
    context_->cursor.convertDates = 1;
    context_->cursor.columnCount = 5;
  }
  // Ordering by QTY makes the result independent of the insert order, and CHAR() turns dates and
  // times into text, so noon reads "12.00.00". A null shows as "<null>".
  std::vector<std::vector<std::string>> table() {
    return rows("SELECT NAME, QTY, PRICE, CHAR(D), CHAR(TM) FROM LIB/T ORDER BY QTY");
  }
};

TEST_F(WorkbookRangeTest, RangeUploadsInBothReferenceStyles) {
  for (int32_t style : {kReferenceA1, kReferenceR1C1}) {
    SCOPED_TRACE(style);
    // Both passes write the same two rows, so those of the first pass must go before the second
    // one compares the table.
    run("DELETE FROM LIB/T");
    row(2, {text(u"ADAMS"), real(1), real(12.5)}, 2);
    // Dates and times are set cell by cell because their conversion depends on the number format,
    // and row() gives all its cells the same one.
    app_->setCell(2, 5, date(45000), u"m/d/yyyy");
    app_->setCell(2, 6, real(0.5), u"h:mm:ss");
    row(3, {text(u"BAKER"), real(2), currency(99900)}, 2);
    app_->setCell(3, 5, date(45001), u"yyyy-mm-dd");
    app_->setCell(3, 6, real(0.25), u"hh:mm:ss");
    if (style == kReferenceA1)
      range(u"B", u"2", u"F", u"3");
    else
      range(u"2", u"2", u"6", u"3", style);
    upload();
    EXPECT_TRUE(succeeded()) << ui_.console;
    EXPECT_EQ(status_.runKind, LUTF_RUN_UPLOAD);
    EXPECT_EQ(status_.rows, 2u);
    // The host column decides the final form: 12.5 becomes 12.50 in DECIMAL(9, 2), currency 99900
    // arrives as 9.99, and 0.25 of a day is six o'clock.
    EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{
                           {"ADAMS", "1", "12.50", "2023-03-15", "12.00.00"},
                           {"BAKER", "2", "9.99", "2023-03-16", "06.00.00"},
                       }));
  }
}


TEST_F(WorkbookRangeTest, HeadingsPickTheFieldsOfTheFileDescription) {
  // The sheet's columns in another order than the description's, the headings in the row above.
  row(1, {text(u"price"), text(u"Qty"), text(u"tm"), text(u"NAME"), text(u"d")});
  row(2, {real(7.25), real(3), real(0.5), text(u"CLARK"), date(45000)});
  // The time and date cells were just written with the General format, under which they would stay
  // numbers; setting them again supplies the formats.
  app_->setCell(2, 3, real(0.5), u"h:mm");
  app_->setCell(2, 5, date(45000), u"dd.mm.yyyy");
  // This table has its columns in the order of the sheet, while the description from SetUp keeps
  // NAME, QTY, PRICE, D, TM. The headings "price" and "Qty" also show that the match ignores case.
  run("CREATE TABLE LIB/T2 (PRICE DECIMAL(9, 2), QTY INTEGER, TM TIME, NAME VARCHAR(10), D DATE)");
  send_.HostFile = u"LIB/T2";
  context_->cursor.useHeadings = 1;
  // The range holds the data only. The headings are taken from the row above it, so it has to
  // start at row 2 or lower.
  range(u"A", u"2", u"E", u"2");
  upload();
  ASSERT_TRUE(succeeded()) << ui_.console;
  EXPECT_EQ(rows("SELECT NAME, QTY, PRICE, CHAR(D), CHAR(TM) FROM LIB/T2"),
            (std::vector<std::vector<std::string>>{{"CLARK", "3", "7.25", "2023-03-15", "12.00.00"}}));
  // The cursor is back on the range.
  EXPECT_EQ(toUtf8(std::u16string(context_->cursor.firstRow)), "2");
}

TEST_F(WorkbookRangeTest, NumbersAsBinaryReachEveryNumericColumn) {
  run("CREATE TABLE LIB/N (I INTEGER, P DECIMAL(7, 3), F DOUBLE)");
  writeFdf({{u"I", 2, 9}, {u"P", 2, 7, 3}, {u"F", 2, 20}});
  send_.HostFile = u"LIB/N";
  // Cells now travel as eight-byte doubles and are converted for each column: 42 for the integer,
  // 1.250 at scale 3 and 0.1 for the double.
  context_->cursor.numbersBinary = 1;
  row(1, {real(42), real(1.25), real(0.1)});
  range(u"A", u"1", u"C", u"1");
  upload();
  ASSERT_TRUE(succeeded()) << ui_.console;
  EXPECT_EQ(rows("SELECT I, P, F FROM LIB/N"), (std::vector<std::vector<std::string>>{{"42", "1.250", "0.1"}}));
}

TEST_F(WorkbookRangeTest, EmptyCellsAskOnceAndCancelEndsTheUpload) {
  const WindowHandle owner = ui_.createWindow(u"caller", nullptr);
  struct Case {
    const char* name;
    std::vector<int32_t> answers;
    // With an owner window, 1 suppresses the question about empty cells and 0 lets it appear.
    uint32_t showWarnings;
    LuTfWindowHandle window;
    bool uploaded;
    size_t boxes;
  } cases[] = {
      {"OK goes on, asked once", {1}, 0, owner, true, 1},
      {"Cancel ends it", {2}, 0, owner, false, 1},
      {"warnings off with a window: not asked", {}, 1, owner, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/T");
    // Six cells of the two rows are empty, and C1 is the first the cursor meets. One box naming C1
    // therefore shows that the answer covers the later ones too.
    row(1, {text(u"A"), real(1), Variant(), Variant(), Variant()});
    row(2, {Variant(), real(2), real(3), Variant(), Variant()});
    range(u"A", u"1", u"E", u"2");
    send_.properties.ShowWarnings = c.showWarnings;
    // Earlier passes leave their boxes on record; without clearing them the count below would not
    // be that of this upload alone.
    ui_.clearShownMessageBoxes();
    ui_.scriptMessageBoxAnswers(c.answers);
    upload(kLuTfModeInteractive, c.window);
    EXPECT_EQ(succeeded(), c.uploaded);
    const std::vector<MessageBoxRecord> boxes = ui_.shownMessageBoxes();
    ASSERT_EQ(boxes.size(), c.boxes);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].style, 49u);
      EXPECT_NE(boxes[0].text.find(u"C1"), std::u16string::npos) << toUtf8(boxes[0].text);
    }
    if (c.uploaded) {
      // Empty cells arrive as nulls in text, numeric, date and time columns alike.
      EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{{"A", "1", "<null>", "<null>", "<null>"},
                                                                {"<null>", "2", "3.00", "<null>", "<null>"}}));
    } else {
      // The cancel comes at C1, before the first row is complete, so nothing has reached the
      // table.
      EXPECT_TRUE(table().empty());
    }
  }
}

TEST_F(WorkbookRangeTest, AValueTheColumnCannotTakeFailsTheUpload) {
  row(1, {text(u"A"), text(u"not a number"), real(2), Variant(), Variant()});
  range(u"A", u"1", u"E", u"1");
  // API mode puts messages into an error handle, where the test reads them back, instead of
  // showing them.
  upload(kLuTfModeApi);
  EXPECT_TRUE(failed());
  EXPECT_FALSE(reported().empty());
  EXPECT_TRUE(table().empty());
}

TEST_F(WorkbookRangeTest, ARangeThatDoesNotFitTheFieldTableIsRefused) {
  row(1, {text(u"A"), real(1), real(2), real(3)});
  row(2, {text(u"B"), real(4), real(5), real(6)});
  // Four columns against five fields: rows would run into each other.
  range(u"A", u"1", u"D", u"2");
  upload();
  EXPECT_TRUE(failed());
  // Two rows of four cells against five fields would make A2 the fifth value of the first row, so
  // the upload stops before any row is sent.
  EXPECT_EQ(context_->cursor.errorCode, 514u);
  EXPECT_TRUE(table().empty());

  // With the description to be saved, the host table's columns are counted first.
  context_->cursor.saveFdf = 1;
  // columnCount now matches the four columns of the range, so it is the host table with its five
  // columns that causes the refusal.
  context_->cursor.columnCount = 4;
  // Cleared so that the second 514 can only come from the second upload.
  context_->cursor.errorCode = 0;
  upload();
  EXPECT_TRUE(failed());
  EXPECT_EQ(context_->cursor.errorCode, 514u);
}

TEST_F(WorkbookRangeTest, SavedDescriptionDescribesTheRange) {
  row(1, {text(u"A"), real(1), real(2), Variant(), Variant()});
  range(u"A", u"1", u"E", u"1");
  context_->cursor.saveFdf = 1;
  // D1 and E1 are empty, so the upload asks once; 1 is the OK that lets it go on.
  ui_.scriptMessageBoxAnswers({1});
  upload();
  ASSERT_TRUE(succeeded()) << ui_.console;
  LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
  // Allocated on the heap because the handle is given up to luTfPfcFree at the end; the test does
  // not delete it.
  auto* handle = new LuTfPcFileHandle;
  LuTfFormatOptions o;
  uint16_t type = 0;
  ASSERT_TRUE(luTfPfcSetFDTbyFDF(&r, handle, &type, &o, send_.FDFFile.c_str(), u"."));
  // SetUp wrote the description with PC type 1, so 18 shows that the upload has replaced it. The
  // field types are those a text cell and a number cell get when they are read.
  EXPECT_EQ(type, 18);
  ASSERT_EQ(handle->fields.size(), 5u);
  EXPECT_EQ(toUtf8(handle->fields[0].name), "NAME");
  EXPECT_EQ(handle->fields[0].type, kLuTfFieldUtf16);
  EXPECT_EQ(handle->fields[1].type, kLuTfFieldNumericUtf16);
  luTfPfcFree(&r, handle);
}

TEST_F(WorkbookRangeTest, HeadingFailuresWithTheirMessagesAndCodes) {
  // The host table has the column A that the heading names, so the failures come from the
  // description alone.
  run("CREATE TABLE LIB/H (A INTEGER)");
  send_.HostFile = u"LIB/H";
  context_->cursor.useHeadings = 1;
  row(1, {text(u"A")});
  row(2, {real(1)});
  range(u"A", u"2", u"A", u"2");
  struct Case {
    const char* name;
    std::vector<FdfField> fields;
    const char* heading;
    std::string message;  // as the error handle holds it
  } cases[] = {
      {"heading without a field", {{u"B", 2, 9}}, "A", "510:"},
      {"description without fields", {}, "A", "24:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFdf(c.fields);
    upload(kLuTfModeApi);
    EXPECT_TRUE(failed());
    const std::vector<std::string> held = reported();
    bool found = false;
    // Matches only at the start of a message. The colon belongs to the text compared, so "24:"
    // does not match a longer number that begins with 24.
    for (const std::string& m : held) found = found || m.rfind(c.message, 0) == 0;
    EXPECT_TRUE(found) << ::testing::PrintToString(held);
  }
  // More fields than a description may hold.
  std::vector<FdfField> many;
  // Names run from F0 to F8000, so that each is different.
  for (int i = 0; i < 8001; ++i) many.push_back({u"F" + wideDecimal(i), 2, 9});
  writeFdf(many, 1, 0);  // the line form: quicker to write and read than the INI form
  upload(kLuTfModeApi);
  EXPECT_TRUE(failed());
  EXPECT_EQ(reporter_->LastCode(), 7024u);
}

TEST_F(WorkbookRangeTest, EveryEarlyEndIsAFailure) {
  row(1, {text(u"A"), real(1), real(2), Variant(), Variant()});
  class Refusing : public AdminPolicy {
   public:
    // All three questions refuse the same id, so the case works whichever of them the upload asks.
    bool allowedWithWindow(void*, uint32_t id, const HostSystem*) override { return id != refused; }
    bool allowed(uint32_t id, const HostSystem*) override { return id != refused; }
    bool allowedWithText(uint32_t id, const HostSystem*, std::u16string*) override { return id != refused; }
    uint32_t refused = 0;
  } policy;
  ScopedService<AdminPolicy> scope(policy);
  struct Case {
    const char* name;
    std::u16string hostFile;
    uint32_t refused;
    const char* console;  // a piece of what was shown
  } cases[] = {
      {"upload refused", u"LIB/T", 3251, ""},
      {"member override refused", u"LIB/T", 3211, ""},
      {"host name not valid", u"LIB/\"T", 0, "not valid"},
      {"host file missing", u"LIB/NOSUCH", 0, "cannot be used"},
      {"library not on the list", u"NOSUCH", 0, "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, since text left by an earlier failure could otherwise satisfy the
    // search below.
    ui_.console.clear();
    policy.refused = c.refused;
    send_.HostFile = c.hostFile;
    range(u"A", u"1", u"E", u"1");
    upload();
    EXPECT_TRUE(failed());
    EXPECT_NE(ui_.console.find(c.console), std::string::npos) << ui_.console;
  }
  // Checked once for all cases: none of them may have left a row in the existing table.
  EXPECT_TRUE(table().empty());
}

TEST_F(WorkbookRangeTest, MemberOverrideMadeForTheUploadAndRemovedAfter) {
  run("CREATE TABLE LIB/M (NAME VARCHAR(10), QTY INTEGER, PRICE DECIMAL(9, 2), D DATE, TM TIME)");
  LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  // The file now has two members, and the upload must reach the second, which the host name gives
  // in parentheses.
  ASSERT_EQ(catalog->addMember(128, u"LIB", u"M", u"M2", u""), 0);
  row(1, {text(u"X"), real(5), real(1), Variant(), Variant()});
  range(u"A", u"1", u"E", u"1");
  send_.HostFile = u"LIB/M(M2)";
  ui_.scriptMessageBoxAnswers({1});
  upload();
  ASSERT_TRUE(succeeded()) << ui_.console;
  // Without an override a query reads the first member. Finding it empty shows both that the row
  // went elsewhere and that the upload's own override is gone.
  EXPECT_TRUE(rows("SELECT * FROM LIB/M").empty()) << "the first member stays empty";
  // The test makes an override of its own to read what was written to M2.
  ASSERT_EQ(catalog->overrideMember(128, u"M", u"LIB", u"M", u"M2"), 0);
  EXPECT_EQ(rows("SELECT NAME, QTY FROM LIB/M"), (std::vector<std::vector<std::string>>{{"X", "5"}}));
  // State 4 is the mark a failed override removal leaves on the session, so it must not appear
  // after a normal run.
  EXPECT_NE(session_.State(), 4u);
}

TEST_F(WorkbookRangeTest, CreatedFromTheReferenceFileKeepingOnlyTheNamedMember) {
  row(1, {text(u"NEW"), real(9), real(4.5), Variant(), Variant()});
  range(u"A", u"1", u"E", u"1");
  // With 1 the upload creates the host file, here modelled on the reference file LIB/T, and the
  // member named in parentheses receives the rows.
  send_.CrtOpt = 1;
  send_.UseFDF = 1;
  send_.FRFFile = u"LIB/T";
  send_.HostFile = u"LIB/NEWFILE(MBR1)";
  send_.FileText = u"made from a workbook";
  ui_.scriptMessageBoxAnswers({1});
  upload();
  ASSERT_TRUE(succeeded()) << ui_.console;
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  std::vector<LuTfCatalogEntry> members;
  LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_EQ(luTfGetObjectList(&r, u"LIB/NEWFILE", &session_.Connection(), &members, 1, 0), 0u);
  // Exactly one member may remain; a second would mean that one made along with the file had been
  // left behind.
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(toUtf8(members[0].Name), "MBR1");
  ASSERT_EQ(catalog->overrideMember(128, u"NEWFILE", u"LIB", u"NEWFILE", u"MBR1"), 0);
  EXPECT_EQ(rows("SELECT NAME, QTY, PRICE FROM LIB/NEWFILE"),
            (std::vector<std::vector<std::string>>{{"NEW", "9", "4.50"}}));
  EXPECT_EQ(send_.sourceFileSwitch, 2u);
}

TEST_F(WorkbookRangeTest, LongFileNameIsCreatedLikeTheReferenceFile) {
  row(1, {text(u"LONG"), real(3), real(1.5), Variant(), Variant()});
  range(u"A", u"1", u"E", u"1");
  send_.CrtOpt = 1;
  send_.UseFDF = 1;
  send_.FRFFile = u"LIB/T";
  send_.HostFile = u"LIB/WORKBOOK_ROWS";
  // The texts go through host commands; an apostrophe stays part of the text.
  send_.FileText = u"Bob's rows";
  // Apostrophes at the edge of a word and at the very end of the text are the hard places for
  // quoting. Both texts are read back below and must match character for character, without
  // doubled apostrophes.
  send_.MbrText = u"first 'member'";
  ui_.scriptMessageBoxAnswers({1});
  upload();
  ASSERT_TRUE(succeeded()) << ui_.console;
  EXPECT_EQ(rows("SELECT NAME, QTY, PRICE FROM LIB/WORKBOOK_ROWS"),
            (std::vector<std::vector<std::string>>{{"LONG", "3", "1.50"}}));
  LuTfCatalogEntry entry{};
  ASSERT_EQ(luTfGetObjectText(0, &session_.Connection(), u"LIB/WORKBOOK_ROWS", &entry, 0), 0u);
  EXPECT_EQ(toUtf8(entry.Text), "Bob's rows");
  std::vector<LuTfCatalogEntry> members;
  LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_EQ(luTfGetObjectList(&r, u"LIB/WORKBOOK_ROWS", &session_.Connection(), &members, 1, 0), 0u);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(toUtf8(members[0].Text), "first 'member'");
}

// Catalog requests of the embedded host whose override removal fails: with a code, or by throwing.
class FailingRemoval : public ForwardingCatalogRequest {
 public:
  FailingRemoval(std::unique_ptr<DcCatalogRequest> real, int32_t code, bool throws)
      : ForwardingCatalogRequest(std::move(real)), code_(code), throws_(throws) {}
  // The two ways of failing differ in what they leave: the throwing one stops before the host is
  // called, so the override stays in force, while the other removes it and then reports the code
  // anyway.
  int32_t removeOverride(uint32_t o, std::u16string_view n) override {
    if (throws_) throw DcCommException(code_);
    real_->removeOverride(o, n);
    return code_;
  }

 private:
  int32_t code_;
  bool throws_;
};

TEST_F(WorkbookRangeTest, AFailedOverrideRemovalMarksTheSessionFailed) {
  run("CREATE TABLE LIB/M (NAME VARCHAR(10), QTY INTEGER, PRICE DECIMAL(9, 2), D DATE, TM TIME)");
  // Created before the failing host is installed, so this request talks to the embedded host
  // directly.
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  ASSERT_EQ(catalog->addMember(128, u"LIB", u"M", u"M2", u""), 0);
  row(1, {text(u"X"), real(5), real(1), Variant(), Variant()});
  send_.HostFile = u"LIB/M(M2)";
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    class Host : public HostDatabase {
     public:
      explicit Host(bool t) : throws(t) {}
      std::unique_ptr<DcConnection> createConnection() override { return real.createConnection(); }
      std::unique_ptr<DcStatement> createStatement() override { return real.createStatement(); }
      std::unique_ptr<DcParameterBlock> createParameterBlock() override { return real.createParameterBlock(); }
      std::unique_ptr<DcCatalogRequest> createCatalogRequest() override {
        return std::make_unique<FailingRemoval>(real.createCatalogRequest(), kDcNotFound, throws);
      }
      // Bound to the default instance and not looked up through the service, which names this
      // object itself while the scope below is active.
      HostDatabase& real = ServiceTraits<HostDatabase>::defaultInstance();
      bool throws;
    } host(throws);
    ScopedService<HostDatabase> scope(host);
    // The first pass leaves state 4 behind; resetting it makes each pass prove that it set the
    // state itself.
    session_.SetState(0);
    range(u"A", u"1", u"E", u"1");
    ui_.scriptMessageBoxAnswers({1});
    upload();
    // The rows themselves can be uploaded without trouble here; the failed removal afterwards is
    // enough to fail the whole run.
    EXPECT_TRUE(failed());
    EXPECT_EQ(session_.State(), 4u);
  }
}

TEST_F(WorkbookUploadTest, BuildSelectForFetchQuotesTheNames) {
  // The table's name is A"B.C. The quote inside it is doubled, and the period is part of the name,
  // not a separator.
  run("CREATE TABLE LIB/\"A\"\"B.C\" (X INTEGER, Y INTEGER)");
  LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
  uint32_t count = 0;
  EXPECT_TRUE(luTfBuildSelectForFetch(&r, u"LIB/\"A\"\"B.C\"", &properties_, &count, info_.get())) << ui_.console;
  EXPECT_EQ(count, 2u);
  // A name that tries to end the statement stays one name: the table is not found.
  count = 0;
  // If the quote inside were not doubled again in the built statement, the name would end at EMP
  // and the rest would be read as SQL. LIB/EMP exists and has four columns, as the last check
  // shows, so a count other than 0 would reveal that.
  EXPECT_FALSE(luTfBuildSelectForFetch(&r, u"LIB/\"EMP\"\" FOR FETCH ONLY --\"", &properties_, &count,
                                       info_.get()));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(luTfBuildSelectForFetch(&r, u"LIB/EMP", &properties_, &count, info_.get()));
  EXPECT_EQ(count, 4u);
}

TEST_F(WorkbookUploadTest, ConverterRunOfExport192) {
  LuTfCrtTransferBlock block;
  block.request = &send_;
  block.cursor = &context_->cursor;
  // A comma is set on purpose: the run has to replace it with a point in the request itself.
  send_.decimalSeparator = u",";
  EXPECT_EQ(luTfRunCrtTransfer(0, &block), 0u);
  EXPECT_EQ(context_->cursor.cellRead, 1u);
  EXPECT_EQ(context_->cursor.errorCode, 0u);
  EXPECT_EQ(std::u16string(send_.decimalSeparator), u".");

  class Missing : public Converters {
   public:
    // Both loaders return nothing, so the result does not depend on which module the run asks for.
    std::unique_ptr<SerialDateModule> loadSerialDates(std::u16string_view) override { return nullptr; }
    std::unique_ptr<StringConverterModule> loadStringConverter(std::u16string_view) override { return nullptr; }
  } missing;
  ScopedService<Converters> scope(missing);
  // The same block is used again, so cellRead going from 1 to 0 and errorCode from 0 to 506 are
  // the work of this second run.
  EXPECT_EQ(luTfRunCrtTransfer(0, &block), 1u);
  EXPECT_EQ(context_->cursor.cellRead, 0u);
  EXPECT_EQ(context_->cursor.errorCode, 506u);
}

}  // namespace
}  // namespace hcy::test
