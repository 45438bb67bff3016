#include "pcfiles/pc_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hcytfutl/fdf.h"
#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;

class PcFileLayer : public pctest::PcFileTest {};

TEST_F(PcFileLayer, SetFdtCopiesTheTableAndSizesTheRecordBuffer) {
  struct Case {
    uint16_t type;
    const char16_t* decimal;
    size_t buffer;
    uint8_t decimalChar;
  };
  const Case cases[] = {{1, u",", 12 + 67, ','}, {21, nullptr, 24 + 67, '.'}, {3, u"", 0, '.'}, {2, u".", 0, '.'}};
  for (const Case& c : cases) {
    LuTfPcFileHandle* h = handle(c.type, {{1, 5}, {2, 7}}, c.decimal);
    EXPECT_EQ(h->fieldCount(), 2);
    EXPECT_EQ(h->record.size(), c.buffer) << c.type;
    EXPECT_EQ(h->decimalChar, c.decimalChar) << c.type;
    // A second table replaces the first.
    const LuTfFieldDesc one = pctest::desc({1, 1});
    ASSERT_TRUE(luTfPfcSetFDT(api.get(), h, c.type, &one, 1, c.decimal));
    EXPECT_EQ(h->fieldCount(), 1);
    luTfPfcFree(api.get(), h);
  }
}

TEST_F(PcFileLayer, TypesWithoutRecordsAndWithoutFile) {
  struct Case {
    uint16_t type;
    bool fileMade;
  };
  // Types 7 and 20 create a file but write no data to it. The other three report success without
  // leaving a file.
  for (const Case& c : {Case{7, true}, Case{20, true}, Case{23, false}, Case{0, false}, Case{24, false}}) {
    const std::string name = "n" + std::to_string(c.type) + ".dat";
    ASSERT_TRUE(download(name.c_str(), c.type, {{1, 3}}, {{"abc"}})) << c.type;
    EXPECT_EQ(std::filesystem::exists(dir.native(name)), c.fileMade) << c.type;
    // The content is compared just where a file must exist. It stays empty although a row with
    // "abc" was written.
    if (c.fileMade) {
      EXPECT_EQ(bytes(name.c_str()), "") << c.type;
    }
    // An upload of such a type ends at once instead of reading forever.
    put("empty.dat", "");
    // The empty file gives the open something to find for the types that made none themselves.
    auto u = openUpload("empty.dat", c.type, {{1, 3}});
    const Read got = readField(*u, 0, 0);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.status & kLuTfReadEndOfData, kLuTfReadEndOfData) << c.type;
  }
}

TEST_F(PcFileLayer, FileDescriptionWrittenAndReadBack) {
  const std::vector<Field> fields{{1, 10, u"NAME"}, {2, 7, u"AMOUNT"}, {1, 3, u"CODE"}, {1, 2, u"TAIL"}};
  struct Case {
    uint16_t type;
    uint32_t form;
    const char16_t* decimal;
  };
  for (const Case& c : {Case{1, 1, u"."}, Case{1, 0, u","}, Case{3, 0, u"."}, Case{21, 1, u"."}}) {
    LuTfPcFileHandle* h = handle(c.type, fields);
    LuTfFormatOptions options;
    options.SetDecimalSeparator(c.decimal);
    ASSERT_TRUE(luTfPfcCreateFDF(api.get(), h, &options, path("d.fdf").c_str(), c.form)) << c.type;
    luTfPfcFree(api.get(), h);

    auto* back = new LuTfPcFileHandle();
    uint16_t type = 0;
    LuTfFormatOptions read;
    ASSERT_TRUE(luTfPfcSetFDTbyFDF(api.get(), back, &type, &read, path("d.fdf").c_str(), u".")) << c.type;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(back->pcFileType, c.type);
    EXPECT_EQ(back->decimalChar, static_cast<uint8_t>(c.decimal[0]));
    ASSERT_EQ(back->fieldCount(), 4);
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(std::u16string(back->fields[i].name), fields[i].name);
      EXPECT_EQ(back->fields[i].length, c.type == 21 && fields[i].type == 2 ? 14u : fields[i].length);
    }
    // Trailing text fields of a text file may be empty, the text before the number may not (comma
    // text fields may always be empty).
    const bool text = c.type == 1 || c.type == 21;
    EXPECT_EQ(back->fields[3].flags & 1u, 1u);
    EXPECT_EQ(back->fields[2].flags & 1u, 1u);
    if (text) {
      EXPECT_EQ(back->fields[0].flags & 1u, 0u);
      EXPECT_EQ(back->record.size(), (c.type == 21 ? 2u : 1u) * (10 + (c.type == 21 ? 14 : 7) + 3 + 2) + 67);
    }
    luTfPfcFree(api.get(), back);
  }
}

// A line-form description with `count` text fields.
std::string lineFdf(size_t count) {
  std::string s = "PCFDF\r\nPCFT 1\r\nPCFO *,*,*,*,*\r\n";
  for (size_t i = 0; i < count; ++i) s += "PCFL F" + std::to_string(i) + " 1 1\r\n";
  return s + "\x1A";
}

TEST_F(PcFileLayer, FileDescriptionFieldLimits) {
  struct Case {
    size_t fields;
    bool ok;
    uint32_t message;
    uint32_t code;
  };
  for (const Case& c : {Case{0, false, 24, 7023}, Case{8000, true, 0, 0}, Case{8001, false, 25, 7024}}) {
    put("l.fdf", lineFdf(c.fields));
    auto* h = new LuTfPcFileHandle();
    uint16_t type = 0;
    LuTfFormatOptions options;
    api->SetLastCode(0);
    const size_t before = heldIds().size();
    EXPECT_EQ(luTfPfcSetFDTbyFDF(api.get(), h, &type, &options, path("l.fdf").c_str(), u"."), c.ok) << c.fields;
    if (c.ok) {
      EXPECT_EQ(h->fieldCount(), static_cast<int32_t>(c.fields));
    } else {
      EXPECT_EQ(api->LastCode(), c.code);
      ASSERT_EQ(heldIds().size(), before + 1);
      EXPECT_EQ(heldIds().back(), c.message);
      EXPECT_FALSE(h->hasTable());
      EXPECT_TRUE(h->record.empty());
    }
    luTfPfcFree(api.get(), h);
  }
}

TEST_F(PcFileLayer, MissingFileDescriptionIsReportedOnce) {
  auto* h = new LuTfPcFileHandle();
  uint16_t type = 0;
  LuTfFormatOptions options;
  EXPECT_FALSE(luTfPfcSetFDTbyFDF(api.get(), h, &type, &options, path("none.fdf").c_str(), u"."));
  const std::vector<uint32_t> ids = heldIds();
  // Counts the id and does not look at the last message, so a second report of the same failure
  // would be noticed.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 24u), 1);
  luTfPfcFree(api.get(), h);
}

TEST_F(PcFileLayer, FieldInfoAndNames) {
  LuTfPcFileHandle* h = handle(3, {{1, 5, u"ONE"}, {2, 7, u"TWO"}});
  int32_t count = -1;
  uint16_t type = 0;
  LuTfFieldDesc d;
  EXPECT_TRUE(luTfPfcGetFieldInfo(h, &d, 1, &count, &type));
  EXPECT_EQ(std::u16string(d.name), u"TWO");
  // Both outputs are reset so that the next call has to fill them itself: a bad index fails, yet
  // the count and type are still given.
  count = -1;
  type = 0;
  EXPECT_FALSE(luTfPfcGetFieldInfo(h, &d, 2, &count, &type)) << "index equal to the count";
  EXPECT_EQ(count, 2);
  EXPECT_EQ(type, 3);
  // A negative index fails too, and the null count and type show that these outputs are optional.
  EXPECT_FALSE(luTfPfcGetFieldInfo(h, &d, -1, nullptr, nullptr));
  // With no descriptor to fill, the index is not checked, so 99 succeeds and the call serves to
  // ask for the count.
  EXPECT_TRUE(luTfPfcGetFieldInfo(h, nullptr, 99, &count, nullptr));

  char16_t* names = luTfPfcGetFieldNames(api.get(), h);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(std::u16string(names), u"ONE");
  // The names lie at fixed steps of kLuTfFieldNameChars, and a zero after the last one ends the
  // list.
  EXPECT_EQ(std::u16string(names + kLuTfFieldNameChars), u"TWO");
  EXPECT_EQ(names[2 * kLuTfFieldNameChars], 0);
  // The array belongs to the caller and was made with new[].
  delete[] names;
  luTfPfcFree(api.get(), h);

  auto* empty = new LuTfPcFileHandle();
  EXPECT_EQ(luTfPfcGetFieldNames(api.get(), empty), nullptr);
  LuTfFieldDesc out;
  uint32_t status = 0;
  char value[8];
  EXPECT_FALSE(luTfPfcReadField(api.get(), empty, value, &out, &status, 0, 0, false, nullptr, 0)) << "no table";
  luTfPfcFree(api.get(), empty);
}

TEST_F(PcFileLayer, HeaderRowTestOfThePlainTypes) {
  for (uint16_t type : {1, 3, 7, 12, 21, 23}) {
    LuTfPcFileHandle* h = handle(type, {{1, 3}});
    // Set to true, and the skip flag is passed as well, so the false below must come from the
    // call. These types succeed without finding a names row.
    bool namesRow = true;
    EXPECT_TRUE(luTfPfcCheckHeaderRow(api.get(), h, &namesRow, true)) << type;
    EXPECT_FALSE(namesRow) << type;
    luTfPfcFree(api.get(), h);
  }
}

TEST_F(PcFileLayer, FieldNamesRow) {
  const std::vector<Field> fields{{1, 6, u"NAME"}, {2, 5, u"N\u00C4"}};
  struct Case {
    uint16_t type;
    uint32_t option;
    std::string expected;
  };
  // The text file joins the names without padding: NAME in a column of 6 is followed directly by
  // the next name. Type 21 with option 5 gives two bytes per character, low byte first, and no
  // closing \x1A: 8 characters make 16 bytes. The length is explicit because the string contains
  // zero bytes.
  const Case cases[] = {
      {1, 0, "NAMEN\xC4\r\n\x1A"},
      {3, 0, "\"NAME\",\"N\xC4\"\r\n\x1A"},
      {21, 5, std::string("N\0A\0M\0E\0N\0\xC4\0\r\0\n\0", 16)},
  };
  for (const Case& c : cases) {
    LuTfPcFileHandle* h = handle(c.type, fields);
    h->codePageOption = c.option;
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("h.txt").c_str(), true));
    ASSERT_TRUE(luTfPfcWriteFieldNames(api.get(), h, &request)) << c.type;
    ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    EXPECT_EQ(bytes("h.txt"), c.expected) << c.type;
  }
}

TEST_F(PcFileLayer, SourceMemberValues) {
  struct Case {
    uint32_t index;
    uint32_t row;
    const char16_t* decimal;
    bool asText;
    std::string expected;
  };
  // Field 0 is the row number plus one with two decimals, held at 9999: row 9998 gives 09999.00
  // and so does row 20000. Field 1 is six zeros for any row tried. With asText false the digits
  // are EBCDIC bytes without a decimal character, so row 41 becomes 42.00 and then the six digits
  // 004200.
  const Case cases[] = {
      {0, 0, u".", true, "00001.00"},
      {0, 9998, u".", true, "09999.00"},
      {0, 20000, u",", true, "09999,00"},
      {1, 5, u".", true, "000000"},
      {0, 41, u".", false, "\xF0\xF0\xF4\xF2\xF0\xF0"},
      {1, 0, u".", false, "\xF0\xF0\xF0\xF0\xF0\xF0"},
  };
  for (const Case& c : cases) {
    LuTfPcFileHandle* h = handle(1, {{2, 8}, {2, 6}, {1, 3}}, c.decimal);
    char value[32] = {};
    LuTfFieldDesc d;
    // Preset to 99 so that a call that never sets the status is noticed.
    uint32_t status = 99;
    ASSERT_TRUE(luTfPfcGetSourceFieldValue(api.get(), h, value, &d, &status, c.index, c.row, c.asText));
    EXPECT_EQ(std::string(value, d.valueLength), c.expected) << c.index << " " << c.row;
    EXPECT_EQ(status, 0u);
    luTfPfcFree(api.get(), h);
  }
}

TEST_F(PcFileLayer, SourceMemberFieldsAreNotInTheTextFile) {
  put("s.txt", "abc12\r\n");
  // The table has two fields more than the line: abc12 covers just the last two, 3 + 2 characters.
  // With the source-member flag, field 2 therefore has to start at the first column of the record.
  auto u = openUpload("s.txt", 1, {{2, 8}, {2, 6}, {1, 3}, {2, 2}});
  const Read a = readField(*u, 2, 0, nullptr, true);
  EXPECT_EQ(a.value, "abc");
  const Read b = readField(*u, 3, 0, nullptr, true);
  EXPECT_EQ(b.value, "12");
  EXPECT_EQ(b.status, kLuTfReadEndOfRecord);
}

TEST_F(PcFileLayer, FailedWriteFailsTheField) {
  LuTfPcFileHandle* h = handle(2, {{1, 3}});
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("w.dat").c_str(), true));
  files.failWrites = true;
  LuTfFieldDesc d = pctest::desc({1, 3});
  // The fields wait in the file's buffer until it is full; that write fails.
  bool failed = false;
  for (uint32_t row = 0; !failed && row <= kLuTfFileWriteBuffer / 3; ++row)
    failed = !luTfPfcWriteField(api.get(), h, d, "abc", 0, row, false, 0, false);
  EXPECT_TRUE(failed);
  EXPECT_EQ(api->LastCode(), 112u);
  files.failWrites = false;
  luTfPfcClose(api.get(), h, 1);
  luTfPfcFree(api.get(), h);
}

}  // namespace
