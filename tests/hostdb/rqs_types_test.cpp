/*
 * Runs SQL column descriptions through the functions that turn them into transfer fields and
 * compares the results with tables of expected numbers. The main path has two stages:
 * buildHostFieldEntry makes a host field from a column, and luTfRqsDerivePcFieldEntry makes the PC
 * field from that host field, so a mistake in the first stage shows up again in the second. The
 * remaining tests call the smaller mappings directly: conversion codes, parameter conversion
 * kinds, the spreadsheet type map and name unquoting. No state passes between tests; the expected
 * values sit in tables whose columns are matched by position.
 */
#include "hostdb/rqs_types.hpp"

#include <gtest/gtest.h>

#include "platform/utf.hpp"

namespace {

using namespace hcy;

// Rows are filled by position, so the member order is part of the table: the values up to
// pcFileType are inputs, kind to hostFlags are expected of the host field, and the last three are
// expected of the PC field.
struct ColumnCase {
  const char* what;
  uint16_t sqlType;
  uint32_t ccsid;
  // Length as the host describes it. For the varying SQL types this includes a two-byte length
  // prefix, so varchar 448 described as 22 is expected to give a host length of 20.
  uint64_t length;
  // Affects text widths: zoned 7,0 needs 8 characters (digits and sign), while zoned 7,2 needs 9
  // because of the decimal point.
  uint16_t scale;
  // Is 7 in the spreadsheet rows, which also use PC file type 11, and 0 in the others.
  uint32_t transferKind;
  uint32_t pcFileType;
  uint16_t kind;
  uint16_t type;
  // Compared with both length and valueLength of the host field, which must agree.
  uint64_t hostLength;
  uint32_t hostFlags;
  uint16_t pcType;
  uint64_t pcLength;
  uint32_t pcFlags;
};

// Found by GoogleTest through argument-dependent lookup; a failing row is then reported by its
// description instead of a dump of its bytes.
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.what; }

class HostAndPcFields : public testing::TestWithParam<ColumnCase> {};

// The host field a described column becomes, and the PC field a download derives from it.
TEST_P(HostAndPcFields, FollowTheTypeTables) {
  const ColumnCase& c = GetParam();
  HostFieldContext context;
  context.transferKind = c.transferKind;
  context.pcFileType = c.pcFileType;
  // The code is computed from the file type, not listed in the table, so a change in
  // charConversionCode can move rows here too. File type 6, for example, gets 128, and its
  // character rows then keep host type 10.
  context.conversionCode = charConversionCode(c.pcFileType, 3, 0);
  context.pcCodePage = 1252;
  // Switched on for the whole table, so the decimal float rows show the results with this option
  // set.
  context.storeDecFAsChar = true;
  HostColumn column{c.sqlType, c.ccsid, c.length, c.scale, 0, u"COL"};
  LuTfFieldDesc host;
  uint32_t largest = 0;
  // Must stop the case on failure, since the PC field below is derived from this host entry.
  ASSERT_TRUE(buildHostFieldEntry(column, context, &host, &largest));
  EXPECT_EQ(host.hostKind, c.kind);
  EXPECT_EQ(host.type, c.type);
  EXPECT_EQ(host.length, c.hostLength);
  EXPECT_EQ(host.valueLength, c.hostLength);
  EXPECT_EQ(host.flags, c.hostFlags);
  // The running maximum starts at 0 and must end strictly above the field's own length; merely
  // equal would fail.
  EXPECT_GT(largest, host.length);

  LuTfFieldDesc pc;
  // The output comes before the input here: pc is filled from host.
  luTfRqsDerivePcFieldEntry(static_cast<uint16_t>(c.pcFileType), 1, &pc, &host);
  EXPECT_EQ(pc.type, c.pcType);
  EXPECT_EQ(pc.length, c.pcLength);
  EXPECT_EQ(pc.valueLength, c.pcLength);
  EXPECT_EQ(pc.flags, c.pcFlags);
}

// Short names for the flag bits, so that a table row fits on one line and combinations can be
// written with |.
constexpr uint32_t kNull = kLuTfFieldNullable, kVar = kLuTfFieldVarying, kText = kLuTfFieldNumberAsText,
                   kGraphic = kLuTfFieldGraphic, kDec = kLuTfFieldDecimalInType8;

// Packed bytes hold two digits each, less one half-byte for the sign: 6 bytes give 2*6-1 = 11
// digits, plus sign and point makes 13 characters, or 14 for CSV. A smallint needs 6 characters
// for -32768. Binary data doubles as hexadecimal, 4 bytes to 8 characters, and doubles again when
// wide, to 16. In file type 4 the digit count picks the integer size: up to 4 digits take 2 bytes,
// 5 to 7 take 4, and 8 or more take 8, so packed length 4 (7 digits) still fits in 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostAndPcFields,
    testing::Values(
        // PC file type 1 (text), translated
        ColumnCase{"binary varchar", 448, 65535, 22, 0, 0, 1, 15, 3, 20, kVar, 1, 40, 0},
        ColumnCase{"nullable varchar", 449, 37, 42, 0, 0, 1, 1, 1, 40, kVar | kNull, 1, 40, 0},
        ColumnCase{"char", 452, 37, 20, 0, 0, 1, 1, 1, 20, 0, 1, 20, 0},
        ColumnCase{"date", 384, 37, 10, 0, 0, 1, 19, 1, 10, 0, 1, 10, 0},
        ColumnCase{"packed 11,2", 484, 0, 6, 2, 0, 1, 15, 6, 6, 0, 2, 13, kText},
        ColumnCase{"packed 7,2 of length 4", 485, 0, 4, 2, 0, 1, 15, 6, 4, kNull, 2, 9, kText},
        ColumnCase{"zoned 7,0", 488, 0, 7, 0, 0, 1, 19, 5, 7, 0, 2, 8, kText},
        ColumnCase{"zoned 7,2", 488, 0, 7, 2, 0, 1, 19, 5, 7, 0, 2, 9, kText},
        ColumnCase{"smallint", 500, 0, 2, 0, 0, 1, 19, 4, 2, 0, 2, 6, kText},
        ColumnCase{"integer", 496, 0, 4, 0, 0, 1, 19, 4, 4, 0, 2, 11, kText},
        ColumnCase{"bigint", 492, 0, 8, 0, 0, 1, 19, 4, 8, 0, 2, 21, kText},
        ColumnCase{"real", 480, 0, 4, 0, 0, 1, 13, 17, 4, 0, 17, 12, kText},
        ColumnCase{"double", 481, 0, 8, 0, 0, 1, 14, 18, 8, kNull, 18, 16, kText},
        ColumnCase{"binary", 912, 65535, 4, 0, 0, 1, 15, 3, 4, 0, 1, 8, 0},
        ColumnCase{"graphic", 468, 13488, 20, 0, 0, 1, 1, 1, 20, kGraphic, 1, 20, kGraphic},
        ColumnCase{"decfloat as text", 996, 0, 42, 0, 0, 1, 1, 22, 42, 0, 22, 42, kText},
        // PC file type 21 (UTF-16 text) is wide
        ColumnCase{"wide char", 452, 37, 20, 0, 0, 21, 2, 20, 40, 0, 20, 40, 0},
        ColumnCase{"wide vargraphic", 464, 13488, 22, 0, 0, 21, 2, 20, 20, kVar | kGraphic, 20, 20, kGraphic},
        ColumnCase{"wide binary", 908, 65535, 6, 0, 0, 21, 15, 3, 4, kVar, 20, 16, 0},
        ColumnCase{"wide double", 480, 0, 8, 0, 0, 21, 14, 18, 8, 0, 18, 32, kText},
        // PC file type 4 (binary worksheet) keeps numbers binary
        ColumnCase{"type 4 smallint", 500, 0, 2, 0, 0, 4, 19, 4, 2, 0, 7, 2, 0},
        ColumnCase{"type 4 scaled smallint", 500, 0, 2, 1, 0, 4, 19, 4, 2, 0, 8, 4, 0},
        ColumnCase{"type 4 integer", 496, 0, 4, 0, 0, 4, 19, 4, 4, 0, 9, 8, 0},
        ColumnCase{"type 4 zoned 4", 488, 0, 4, 0, 0, 4, 19, 5, 4, 0, 7, 2, 0},
        ColumnCase{"type 4 zoned 5", 488, 0, 5, 0, 0, 4, 19, 5, 5, 0, 8, 4, 0},
        ColumnCase{"type 4 zoned 7", 488, 0, 7, 0, 0, 4, 19, 5, 7, 0, 8, 4, 0},
        ColumnCase{"type 4 zoned 8", 488, 0, 8, 0, 0, 4, 19, 5, 8, 0, 9, 8, 0},
        ColumnCase{"type 4 packed 2", 484, 0, 2, 0, 0, 4, 15, 6, 2, 0, 7, 2, 0},
        ColumnCase{"type 4 packed 3", 484, 0, 3, 0, 0, 4, 15, 6, 3, 0, 8, 4, 0},
        ColumnCase{"type 4 packed 4", 484, 0, 4, 0, 0, 4, 15, 6, 4, 0, 8, 4, 0},
        ColumnCase{"type 4 packed 5", 484, 0, 5, 0, 0, 4, 15, 6, 5, 0, 9, 8, 0},
        ColumnCase{"type 4 real", 480, 0, 4, 0, 0, 4, 13, 17, 4, 0, 8, 4, 0},
        // PC file type 6 asks for host forms: nothing translated
        ColumnCase{"type 6 char", 452, 37, 20, 0, 0, 6, 15, 10, 20, 0, 10, 20, 0},
        ColumnCase{"type 6 varchar", 448, 37, 22, 0, 0, 6, 19, 10, 20, kVar, 10, 20, 0},
        ColumnCase{"type 6 packed", 484, 0, 6, 2, 0, 6, 15, 12, 6, 0, 12, 6, 0},
        ColumnCase{"type 6 zoned", 488, 0, 7, 0, 0, 6, 15, 11, 7, 0, 11, 7, 0},
        ColumnCase{"type 6 integer", 496, 0, 4, 0, 0, 6, 15, 4, 4, 0, 4, 4, 0},
        ColumnCase{"type 6 graphic", 468, 13488, 20, 0, 0, 6, 15, 16, 20, kGraphic, 16, 20, kGraphic},
        // ... and a decimal float as host text at the length of its longest exponent form
        ColumnCase{"type 6 decfloat 34", 996, 37, 16, 0, 0, 6, 15, 10, 43, 0, 10, 43, 0},
        ColumnCase{"type 6 decfloat 16", 997, 37, 8, 0, 0, 6, 15, 10, 24, kNull, 10, 24, 0},
        // PC file type 8 sets the decimal flag on numbers
        ColumnCase{"type 8 packed", 484, 0, 6, 2, 0, 8, 15, 6, 6, kDec, 6, 6, kDec},
        ColumnCase{"type 8 integer", 496, 0, 4, 0, 0, 8, 19, 4, 4, 0, 4, 4, 0},
        // CSV (type 5): nullable and varying PC fields, one more digit for packed numbers
        ColumnCase{"csv packed 11,2", 484, 0, 6, 2, 0, 5, 15, 6, 6, 0, 2, 14, kNull | kVar | kText},
        ColumnCase{"csv char", 452, 37, 20, 0, 0, 5, 1, 1, 20, 0, 1, 20, kNull | kVar},
        // the spreadsheet transfer: text as UTF-16, numbers as doubles
        ColumnCase{"sheet char", 452, 37, 20, 0, 7, 11, 2, 20, 40, 0, 20, 40, kNull | kVar},
        ColumnCase{"sheet packed", 484, 0, 6, 2, 7, 11, 14, 18, 8, 0, 18, 8, kNull | kVar | kText},
        ColumnCase{"sheet date", 384, 37, 10, 0, 7, 11, 19, 20, 20, 0, 20, 20, kNull | kVar},
        ColumnCase{"sheet binary char", 452, 65535, 5, 0, 7, 11, 15, 3, 10, 0, 1, 20, kNull | kVar}));

// Refusal is a plain false return. The list has 404 and its nullable form 405, so the null bit
// must not let a large object through.
TEST(HostFieldEntry, RefusesLargeObjectsRowidsAndLocators) {
  HostFieldContext context;
  context.pcFileType = 1;
  context.conversionCode = 129;
  for (uint16_t sqlType : {404, 405, 408, 412, 904, 960, 964, 968}) {
    LuTfFieldDesc entry;
    HostColumn column{sqlType, 65535, 100, 0, 0, u"LOB"};
    // The last argument is null: a caller that does not track the largest length may leave it out.
    EXPECT_FALSE(buildHostFieldEntry(column, context, &entry, nullptr)) << sqlType;
  }
}

// One entry is filled three times, so a later call must fully replace the name left by the earlier
// one.
TEST(HostFieldEntry, NamesAreUnquotedOnlyWithoutDelimitedNamesAndCutAtTheRecord) {
  HostFieldContext context;
  context.pcFileType = 1;
  context.conversionCode = 129;
  LuTfFieldDesc entry;
  // The name is a quoted identifier with a doubled quote and a trailing blank. Left quoted it is
  // unchanged; unquoted, the outer quotes go, the pair becomes one quote and the blank is dropped,
  // leaving a"b.
  HostColumn column{452, 37, 4, 0, 0, u"\"a\"\"b \""};
  ASSERT_TRUE(buildHostFieldEntry(column, context, &entry, nullptr));
  EXPECT_EQ(hcy::toUtf8(entry.name), "\"a\"\"b \"");
  context.unquoteNames = true;
  ASSERT_TRUE(buildHostFieldEntry(column, context, &entry, nullptr));
  EXPECT_EQ(hcy::toUtf8(entry.name), "a\"b");

  // 300 characters without quotes, so unquoting has nothing to remove and the result of 258 comes
  // from the cut alone. A name that is too long is shortened, not refused.
  const std::u16string longName(300, u'N');
  column.name = longName;
  ASSERT_TRUE(buildHostFieldEntry(column, context, &entry, nullptr));
  EXPECT_EQ(std::u16string(entry.name).size(), 258u);
}

TEST(ConversionCode, FollowsThePcFileTypeAndTheCodePageKind) {
  struct Case {
    uint32_t pcFileType;
    uint16_t kind;
    uint8_t current;
    uint8_t code;
  };
  // Rows read file type, kind, current code, expected code. File type 1 ignores the current code
  // for kinds 3 and 2 (129 and 130), whereas types 20 and 24 hand the current code back, 2 and 17
  // here.
  for (const Case& c : {Case{1, 3, 1, 129}, Case{1, 2, 1, 130}, Case{1, 1, 1, 1}, Case{4, 3, 0, 129},
                        Case{6, 3, 0, 128}, Case{6, 1, 0, 0}, Case{8, 3, 0, 146}, Case{8, 2, 0, 145},
                        Case{20, 3, 2, 2}, Case{24, 3, 17, 17}, Case{23, 3, 0, 129}}) {
    EXPECT_EQ(charConversionCode(c.pcFileType, c.kind, c.current), c.code) << c.pcFileType << "/" << c.kind;
  }
}

TEST(TrailingTextFields, PcTableMarksNothingElse) {
  // luTfRqsDerivePcFieldEntry leaves types 2, 6, 8 and 20 and unknown types as the host field has them.
  LuTfFieldDesc host{};
  host.type = kLuTfFieldPacked;
  host.length = 6;
  host.scale = 2;
  // Nullable and varying are set going in and must be gone from the PC field, while the decimal
  // flag survives. Type and length must also stay packed and 6, with no conversion to a text
  // width.
  host.flags = kNull | kVar | kDec;
  for (uint16_t p : {2, 6, 8, 20, 0, 24}) {
    LuTfFieldDesc pc;
    luTfRqsDerivePcFieldEntry(p, 1, &pc, &host);
    EXPECT_EQ(pc.type, kLuTfFieldPacked) << p;
    EXPECT_EQ(pc.length, 6u) << p;
    EXPECT_EQ(pc.flags, kDec) << p;
  }
}

TEST(ParamConversionKind, FollowsTheParameterTable) {
  struct Case {
    uint16_t fieldType, sqlType;
    uint64_t length;
    uint8_t code;
    bool numeric;
    uint16_t kind;
  };
  // The result depends on more than the field type. Type 2 with SQL type 480 gives 13 at length 4
  // and 14 at length 8, but 15 when the conversion code is 0. For type 22 the numeric flag decides
  // between 14 and 1. Types 0 and 24 end at 15.
  for (const Case& c : {Case{1, 452, 10, 129, false, 1}, Case{2, 480, 4, 129, false, 13},
                        Case{2, 480, 8, 129, false, 14}, Case{2, 480, 8, 0, false, 15},
                        Case{2, 488, 7, 129, false, 19}, Case{2, 492, 8, 129, false, 11},
                        Case{2, 496, 4, 129, false, 19}, Case{2, 484, 6, 129, false, 15},
                        Case{3, 449, 10, 129, false, 19}, Case{3, 452, 10, 129, false, 15},
                        Case{4, 496, 4, 0, false, 15}, Case{4, 496, 4, 129, false, 19},
                        Case{4, 492, 8, 129, false, 11}, Case{5, 488, 7, 129, false, 19},
                        Case{5, 488, 7, 0, false, 15}, Case{7, 500, 2, 129, false, 19},
                        Case{9, 492, 8, 129, false, 11}, Case{17, 480, 4, 0, false, 15},
                        Case{17, 480, 4, 129, false, 13}, Case{18, 480, 8, 0, false, 15},
                        Case{18, 484, 8, 0, false, 14}, Case{19, 492, 8, 0, false, 15},
                        Case{19, 492, 8, 129, false, 11}, Case{20, 468, 20, 0, false, 2},
                        Case{22, 996, 8, 129, true, 14}, Case{22, 996, 8, 129, false, 1},
                        Case{23, 996, 8, 129, false, 2}, Case{0, 452, 1, 129, false, 15},
                        Case{24, 452, 1, 129, false, 15}}) {
    EXPECT_EQ(luTfParamConversionKind(c.fieldType, c.sqlType, c.length, c.code, c.numeric), c.kind)
        << c.fieldType << "/" << c.sqlType;
  }
}

TEST(SqlTypeToFieldType, SpreadsheetMap) {
  struct Case {
    uint16_t sqlType, type;
  };
  // Nullable SQL types are odd and must map like their even partner, as 996 and 997 both do to 23.
  // Large object 904 and the unlisted 600 give 0, meaning no field type.
  for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{384, 20}, Case{473, 20}, Case{909, 20}, Case{912, 20},
                        Case{480, 18}, Case{501, 18}, Case{996, 23}, Case{997, 23}, Case{600, 0}, Case{904, 0}}) {
    EXPECT_EQ(luTfSqlTypeToFieldType(c.sqlType), c.type) << c.sqlType;
  }
}

TEST(UnquoteSqlName, RemovesQuotesAndUndoublesInnerOnes) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // A lone quote is no pair and stays as it is, whereas two quotes enclose an empty name and leave
  // an empty string.
  for (const Case& c : {Case{u"\"A\"\"B\"", u"A\"B"}, Case{u"\"x y\"", u"x y"}, Case{u"ABC", u"ABC"},
                        Case{u"\"\"", u""}, Case{u"\"", u"\""}}) {
    std::u16string name = c.in;
    luTfUnquoteSqlName(name);
    EXPECT_EQ(hcy::toUtf8(name), hcy::toUtf8(c.out));
  }
}

}  // namespace
