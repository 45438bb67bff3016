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
#include "hcytfutl/fdf.h"
#include "pcfiles/pc_file.hpp"
#include "platform/admin.hpp"
#include "platform/converters.hpp"
#include "requests/fdf.hpp"
#include "services/spreadsheet/memory_application.hpp"
#include "tests/hostdb/rqs_engine_fixture.hpp"
#include "transfer/workbook_upload.hpp"

namespace hcy::test {
namespace {

// A field of a file description: name, PC type, length, scale.
struct FdfField {
  std::u16string name;
  uint16_t type;
  uint64_t length;
  uint16_t scale = 0;
};

Variant real(double v) {
  return Variant::fromReal(v);
}
Variant date(double v) {
  return Variant::fromReal(v, VarType::Date);
}
Variant text(const std::u16string& v) {
  return Variant::fromText(v);
}
Variant currency(int64_t v) {
  return Variant::fromInteger(v, VarType::Cy);
}

class WorkbookUploadTest : public RqsEngineTest {
 protected:
  void SetUp() override {
    RqsEngineTest::SetUp();
    app_ = std::make_unique<MemoryApplication>(16);
    application_ = app_->application();
    device_ = std::make_unique<LuTfExcelDevice>(application_);
    context_ = std::make_unique<LuTfExcelUploadContext>();
    context_->device = device_.get();
    context_->request = &send_;
    send_.SetDefaults();
    send_.transferKind = 8;
    send_.HostName = kSystem;
    send_.session = &session_;
    send_.CrtOpt = 3;
    send_.HostFile = u"LIB/T";
    send_.FDFFile = fromUtf8(env_.windowsDir.file("range.fdf"));
    status_ = LuTfTransferStatus{};
  }
  void TearDown() override {
    context_.reset();
    device_.reset();
    if (application_) application_->release();
    app_.reset();
    luTfColumnDescTable.clear();
    RqsEngineTest::TearDown();
  }

  void writeFdf(const std::vector<FdfField>& fields, uint16_t pcType = 1) {
    LuTfMessageReporter r(kLuTfModeInteractive, kNoWindow, 0);
    LuTfFormatOptions o;
    LuTfFdfHandle* h = luTfFdfAlloc(&r);
    ASSERT_TRUE(luTfFdfCreate(&r, h, pcType, o, send_.FDFFile.c_str(), 1));
    for (const FdfField& f : fields) {
      LuTfFieldDesc d{};
      d.type = f.type;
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
    LuTfExcelRangeCursor& c = context_->cursor;
    copyWide(c.firstColumn, 10, firstColumn);
    copyWide(c.currentColumn, 10, firstColumn);
    copyWide(c.lastColumn, 10, lastColumn);
    copyWide(c.firstRow, 10, firstRow);
    copyWide(c.currentRow, 10, firstRow);
    copyWide(c.lastRow, 10, lastRow);
    c.referenceStyle = style;
    c.endOfRow = c.endOfRange = 0;
    app_->setReferenceStyle(style);
  }
  void row(uint32_t r, const std::vector<Variant>& values, uint32_t firstColumn = 1,
           const std::u16string& format = u"General") {
    for (size_t i = 0; i < values.size(); ++i) app_->setCell(r, firstColumn + static_cast<uint32_t>(i), values[i], format);
  }

  void upload(uint32_t mode = kLuTfModeInteractive, LuTfWindowHandle owner = kNoWindow) {
    reporter_ = std::make_unique<LuTfMessageReporter>(mode, owner, mode == kLuTfModeApi ? (handle_ = newHandle()) : 0);
    status_ = LuTfTransferStatus{};
    status_.success = 1;
    context_->cursor.cellRead = 1;
    luTfStartSendExcel(reporter_.get(), &send_, &status_, nullptr, context_.get());
  }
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
    for (int i = 0; i < 10 && !cursor.endOfRange; ++i) {
      seen.push_back(toUtf8(luTfExcelCellAddress(&cursor)));
      EXPECT_TRUE(luTfExcelNextCell(&cursor));
      rowEnds.push_back(cursor.endOfRow);
    }
    EXPECT_EQ(seen, c.visited);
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
  uint16_t type;         // expected field type
  std::string expected;  // the value as text (UTF-16 and narrow texts), "<8>" for a double, "" for none
  bool null = false;
  uint16_t hostKind = 0;
};

TEST_F(WorkbookUploadTest, CellTextByVariantTypeAndNumberFormat) {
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
    uint8_t value[256] = {};
    uint32_t flags = 0;
    LuTfFieldDesc field{};
    field.type = 99;
    field.sqlType = c.sqlType;
    LuTfExcelRangeCursor& cursor = context_->cursor;
    cursor.value = value;
    cursor.valueCapacity = sizeof value - 2;
    cursor.flags = &flags;
    cursor.field = &field;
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
      for (uint64_t i = 0; i < field.valueLength; ++i) got += static_cast<char>(value[2 * i]);
    } else if (field.type == kLuTfFieldNumericUtf16) {
      for (uint64_t i = 0; i + 1 < field.valueLength; i += 2) got += static_cast<char>(value[i]);
    } else if (field.type == kLuTfFieldNumericText) {
      got.assign(reinterpret_cast<const char*>(value), field.valueLength);
    } else if (field.type == kLuTfFieldFloat8) {
      double v = 0;
      std::memcpy(&v, value, 8);
      EXPECT_EQ(v, c.value.real);
      got = "<" + std::to_string(field.valueLength) + ">";
    }
    EXPECT_EQ(got, c.expected);
    if (c.type != 0) {
      EXPECT_TRUE(field.flags & kLuTfFieldNumberAsText);
    }
  }
}

TEST_F(WorkbookUploadTest, EmptyCellOfADateOrTimeColumnIsSerialZero) {
  luTfColumnDescTable.resize(2);
  luTfColumnDescTable[0].typeName = u"DATE";
  luTfColumnDescTable[1].typeName = u"TIME";
  range(u"A", u"1", u"B", u"1");
  uint8_t value[64] = {};
  uint32_t flags = 0;
  LuTfFieldDesc field{};
  LuTfExcelRangeCursor& cursor = context_->cursor;
  cursor.value = value;
  cursor.valueCapacity = sizeof value;
  cursor.flags = &flags;
  cursor.field = &field;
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
    luTfExcelNextCell(&cursor);
  }
}

TEST_F(WorkbookUploadTest, CellFailures) {
  range(u"A", u"1", u"A", u"1");
  uint8_t value[8] = {};
  uint32_t flags = 0;
  LuTfFieldDesc field{};
  LuTfExcelRangeCursor& cursor = context_->cursor;
  cursor.value = value;
  cursor.valueCapacity = sizeof value;
  cursor.flags = &flags;
  cursor.field = &field;

  // A value longer than the caller's buffer is refused, not written past it.
  app_->setCell(1, 1, text(u"longer than eight bytes"));
  EXPECT_FALSE(luTfExcelCellText(context_.get()));
  EXPECT_EQ(cursor.cellRead, 0u);

  // A cell the application cannot give.
  app_->failMember(dispid::kValue);
  EXPECT_FALSE(luTfExcelCellText(context_.get()));
  EXPECT_EQ(cursor.cellRead, 0u);
}

TEST_F(WorkbookUploadTest, DatesStayNumbersWithoutTheConverterModule) {
  class NoModules : public Converters {
   public:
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
  uint8_t value[64] = {};
  uint32_t flags = 0;
  LuTfFieldDesc field{};
  LuTfExcelRangeCursor& cursor = context_->cursor;
  cursor.value = value;
  cursor.valueCapacity = sizeof value;
  cursor.flags = &flags;
  cursor.field = &field;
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
  void SetUp() override {
    WorkbookUploadTest::SetUp();
    run("CREATE TABLE LIB/T (NAME VARCHAR(10), QTY INTEGER, PRICE DECIMAL(9, 2), D DATE, TM TIME)");
    writeFdf({{u"NAME", 1, 10}, {u"QTY", 2, 9}, {u"PRICE", 2, 9, 2}, {u"D", 1, 10}, {u"TM", 1, 8}});
    context_->cursor.convertDates = 1;
    context_->cursor.columnCount = 5;
  }
  std::vector<std::vector<std::string>> table() {
    return rows("SELECT NAME, QTY, PRICE, CHAR(D), CHAR(TM) FROM LIB/T ORDER BY QTY");
  }
};

TEST_F(WorkbookRangeTest, RangeUploadsInBothReferenceStyles) {
  for (int32_t style : {kReferenceA1, kReferenceR1C1}) {
    SCOPED_TRACE(style);
    run("DELETE FROM LIB/T");
    row(2, {text(u"ADAMS"), real(1), real(12.5)}, 2);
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
    EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{
                           {"ADAMS", "1", "12.50", "2023-03-15", "12.00.00"},
                           {"BAKER", "2", "9.99", "2023-03-16", "06.00.00"},
                       }));
  }
}

}  // namespace
}  // namespace hcy::test
