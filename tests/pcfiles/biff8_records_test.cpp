/*
 * Checks the making and reading of single BIFF8 records without running a download. On the writing
 * side the fixture turns one value into one cell record, whose bytes are compared directly or
 * placed in a small compound file for xlrd and ssconvert to read. On the reading side the tests
 * hand over record bodies or texts built in place and check what is taken from them. The cell
 * tests share a reporter, its last code and the answer on cut texts, so the warning option has to
 * be set before the first long value.
 */
#include "pcfiles/formats/biff8_records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/storage.hpp"
#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::run;

// Low byte first, the order in which the records store UTF-16.
std::string utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}
// Copies the bytes in the machine's own order, so comparing them with a record relies on a
// little-endian machine.
std::string f64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

class Biff8Records : public pctest::PcFileTest {
 protected:
  // The cell record of one value, as the workbook writer makes it.
  struct Cell {
    bool ok = false;
    std::string record;
  };
  // The field is declared as long as the value, in bytes: a type 20 text of 5 characters has
  // length 10. Without a reporter of its own, the call reports to the API reporter of the fixture.
  Cell cell(uint16_t type, const std::string& value, bool decFloatAsText = false, uint16_t row = 0,
            uint16_t column = 0, LuTfMessageReporter* reporter = nullptr) {
    LuTfFieldDesc d = pctest::desc({type, value.size()});
    Cell c;
    c.ok = hcy::biff8::cellRecord(reporter ? reporter : api.get(), d, value.data(), row, column,
                                  decFloatAsText, '.', &cutAccepted, &c.record);
    return c;
  }
  // A workbook of one worksheet holding the records, in a compound file as the writer makes it.
  void workbook(const char* name, const std::string& cells, uint32_t rows, uint16_t fields) {
    namespace b8 = hcy::biff8;
    const std::u16string sheet = u"Data";
    const std::string head = b8::globals(1202);
    // BOUNDSHEET must hold the offset of a BOF that comes after it. Its size depends on the name
    // and not on the offset, so it is measured with 0 first and then built with the real value.
    const uint32_t bof =
        static_cast<uint32_t>(head.size() + b8::boundSheet(0, sheet).size() + b8::globalsEnd().size());
    std::string stream = head + b8::boundSheet(bof, sheet) + b8::globalsEnd();
    stream += b8::sheetBof() + b8::index(rows, 0, 0) + b8::sheetFixed() + b8::defColWidth() +
              b8::dimensions(rows, fields) + cells + b8::sheetEnd();
    // A compound file keeps streams under 4,096 bytes in its small sectors; the padding puts this
    // one in the regular ones.
    if (stream.size() < 4096) stream.resize(4096, '\0');
    std::unique_ptr<hcy::CompoundFile> file;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(hcy::storage().createDocfile(path(name), 0x1012, &file), hcy::kSOk);
    std::unique_ptr<hcy::StorageStream> out;
    ASSERT_EQ(file->createStream(u"Workbook", 0x1012, &out), hcy::kSOk);
    uint32_t written = 0;
    ASSERT_EQ(out->write(stream.data(), static_cast<uint32_t>(stream.size()), &written), hcy::kSOk);
    // The stream is released before the file that contains it is closed.
    out.reset();
    ASSERT_EQ(file->close(), hcy::kSOk);
  }
  // Passed to each cellRecord call, so it lasts from one cell to the next within a test; every
  // test starts with a new fixture and 0.
  uint32_t cutAccepted = 0;
};

TEST_F(Biff8Records, LabelFormsAndLimits) {
  struct Case {
    const char* what;
    uint16_t type;
    std::string value;
    bool cutMessage;
    uint8_t flags;      // 0 the 8-bit form, 1 the 16-bit form
    size_t characters;  // written
  };
  const std::u16string accented(300, u'\u00e9');
  // The message comes above 255 characters in the 16-bit form but is still absent at 511 in the
  // 8-bit form. The cut comes later: at 1,022 characters in the 8-bit form, and in the 16-bit form
  // where the length word ends, as 9 + 2 * 32,763 = 65,535.
  const Case cases[] = {
      {"ANSI text becomes UTF-16", 1, "caf\xe9", false, 1, 4},
      {"ASCII in the 8-bit form", 20, utf16(u"plain"), false, 0, 5},
      {"511 ASCII characters", 20, utf16(std::u16string(511, u'a')), false, 0, 511},
      {"600 ASCII characters: the message, written whole", 20, utf16(std::u16string(600, u'a')), true, 0,
       600},
      {"1,500 ASCII characters: cut to 1,022", 20, utf16(std::u16string(1500, u'a')), true, 0, 1022},
      {"255 characters in the 16-bit form", 20, utf16(std::u16string(255, u'\u20ac')), false, 1, 255},
      {"300 characters in the 16-bit form: the message, written whole", 20, utf16(accented), true, 1, 300},
      {"a text too long for the record length word", 20, utf16(std::u16string(40000, u'\u00e9')), true, 1,
       32763},
      {"decimal float text with the flag", 23, utf16(u"1.5E+3"), false, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hcy::core().clearErrorHandle(errorHandle);
    // A reporter of its own: a data warning of a kind is queued once per reporter.
    LuTfMessageReporter reporter(kLuTfModeApi, 0, errorHandle);
    // In API mode a text over the limit fails unless warnings are accepted, so the cases with a
    // message need this.
    reporter.SetWarningOption(kLuTfWarnAccept);
    const Cell got = cell(c.type, c.value, true, 0, 0, &reporter);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(heldIds(), c.cutMessage ? std::vector<uint32_t>{11} : std::vector<uint32_t>{});
    const auto* r = reinterpret_cast<const uint8_t*>(got.record.data());
    EXPECT_EQ(r[0] | (r[1] << 8), 0x0204);
    // After the 4 header bytes come the row, column and format words, then the character count at
    // 10, the flags at 12 and the text at 13.
    EXPECT_EQ(static_cast<size_t>(r[10] | (r[11] << 8)), c.characters);
    EXPECT_EQ(r[12], c.flags);
    // The count is in characters, not bytes: "caf\xe9" in the 16-bit form takes 4 + 9 + 4 * 2 = 21
    // bytes.
    EXPECT_EQ(got.record.size(), 4 + 9 + c.characters * (c.flags ? 2 : 1));
  }
}

TEST_F(Biff8Records, NumbersAndRefusedTypes) {
  float f = 2.5f;
  struct Case {
    uint16_t type;
    std::string value;
    double number;
  };
  // Number text may begin with a space, and a 4-byte float is widened to a double, as NUMBER has
  // room for nothing else.
  for (const Case& c :
       {Case{2, " -12.75", -12.75}, Case{17, std::string(reinterpret_cast<char*>(&f), 4), 2.5},
        Case{18, f64(1e300), 1e300}, Case{23, f64(0.125), 0.125}}) {
    SCOPED_TRACE(c.type);
    const Cell got = cell(c.type, c.value, false);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.record.substr(0, 2), std::string("\x03\x02", 2));
    // The double follows the 4 header bytes and the three words for row, column and format, and
    // ends the record.
    EXPECT_EQ(got.record.substr(10), f64(c.number));
  }
  // Type 22 is refused here although the BIFF5 writer takes it; the decimal float type of this
  // form is 23.
  for (uint16_t type : {0, 3, 16, 19, 21, 22, 24}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(cell(type, "12345678").ok);
    EXPECT_EQ(api->LastCode(), kLuTfRcFieldTypeNotAllowed);
  }
}

TEST_F(Biff8Records, ACutInApiModeWithoutAcceptanceFails) {
  api->SetWarningOption(0);
  // 600 ASCII characters would be written whole, yet the message alone is enough to fail the call
  // when warnings are not accepted.
  EXPECT_FALSE(cell(20, utf16(std::u16string(600, u'a'))).ok);
  EXPECT_EQ(api->LastCode(), kLuTfRcValueCut);
}

TEST_F(Biff8Records, AWorkbookOfTheseRecordsReadsInOtherPrograms) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3-xlrd";
  api->SetWarningOption(kLuTfWarnAccept);
  // Two rows of three cells. The row and column given to each cell must agree with the 2 and 3
  // handed to workbook(), which go into DIMENSIONS.
  std::string cells = cell(20, utf16(u"plain"), false, 0, 0).record +
                      cell(20, utf16(u"\u20acuro"), false, 0, 1).record +
                      cell(18, f64(-1.25), false, 0, 2).record + cell(1, "caf\xe9", false, 1, 0).record +
                      cell(20, utf16(std::u16string(600, u'x')), false, 1, 1).record +
                      cell(20, utf16(std::u16string(300, u'\u00e9')), false, 1, 2).record;
  workbook("t.xls", cells, 2, 3);
  // Texts of 20 characters or more are printed as first character and length, so 600 times x comes
  // out as x*600 and the expected text stays short.
  put("read.py",
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "s = b.sheet_by_index(0)\n"
      "print(b.biff_version, s.name, s.nrows, s.ncols)\n"
      "for r in range(s.nrows):\n"
      "  print('|'.join(v if isinstance(v, str) and len(v) < 20 else (repr(v) if not isinstance(v, str) else "
      "'%s*%d' % (v[0], len(v))) for v in s.row_values(r)))\n");
  // Error output is joined in, so a Python failure appears in the comparison instead of as an
  // empty result.
  EXPECT_EQ(run("/usr/bin/python3 " + dir.native("read.py") + " " + dir.native("t.xls") + " 2>&1"),
            "80 Data 2 3\nplain|\u20acuro|-1.25\ncaf\u00e9|x*600|\u00e9*300\n");
  if (pctest::haveProgram("ssconvert")) {
    run("ssconvert '" + dir.native("t.xls") + "' '" + dir.native("t.csv") + "' 2>/dev/null");
    const std::string csv = bytes("t.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "plain,\u20acuro,-1.25");
  }
}

TEST(Biff8Writing, SheetNamesFitTheirBoundSheet) {
  namespace b8 = hcy::biff8;
  EXPECT_EQ(b8::sheetName(u"book", 1, 1), u"book");
  EXPECT_EQ(b8::sheetName(u"book", 12, 12), u"book 12");
  const std::u16string longBase(300, u'n');
  // The number is kept and the base gives way: 252 characters plus " 12" make 255.
  EXPECT_EQ(b8::sheetName(longBase, 12, 12), std::u16string(252, u'n') + u" 12");
  // boundSheet limits the name on its own as well: 300 characters go in and 255 are stored, after
  // 4 header bytes and 8 for offset, options, length and flags.
  EXPECT_EQ(b8::boundSheet(7, longBase).size(), 4u + 8u + 2u * 255u);
}

TEST(Biff8Reading, BofFormatAndLabel) {
  bool globals = false;
  struct Bof {
    uint16_t version, type;
    bool accepted, globals;
  };
  // Type 5 is the workbook globals, 0x10 a worksheet and 0x20 a chart; a chart is accepted with
  // version 0x0600 but not with 0x0500.
  for (const Bof& c : {Bof{0x0600, 5, true, true}, Bof{0x0500, 0x10, true, false},
                       Bof{0x0600, 0x20, true, false}, Bof{0x0500, 0x20, false, false}}) {
    const uint8_t body[4] = {static_cast<uint8_t>(c.version), static_cast<uint8_t>(c.version >> 8),
                             static_cast<uint8_t>(c.type), 0};
    EXPECT_EQ(hcy::biff8::acceptedBof(body, 4, &globals), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(globals, c.globals);
    }
  }
  struct Format {
    std::string text;
    uint8_t flags;
    bool date, time;
  };
  // Recognition goes by particular texts, not by any date-like one: "m/d/yyyy" gives neither flag.
  // Nor does "h:mm" when its flags byte announces 16-bit characters, though the record itself
  // still reads as valid.
  for (const Format& c : {Format{"d-mmm-yy", 0, true, false}, Format{"m/d/yyyy", 0, false, false},
                          Format{"m/d/yy h:mm", 0, true, true}, Format{"[h]:mm:ss", 0, false, true},
                          Format{"h:mm", 1, false, false}}) {
    std::string body = std::string("\xA4\x00", 2) + static_cast<char>(c.text.size()) + '\0' +
                       static_cast<char>(c.flags) + c.text;
    hcy::biff8::FormatInfo info;
    ASSERT_TRUE(hcy::biff8::readFormat(reinterpret_cast<const uint8_t*>(body.data()),
                                       static_cast<uint16_t>(body.size()), &info));
    EXPECT_EQ(info.index, 0xA4);
    EXPECT_EQ(info.date, c.date) << c.text;
    EXPECT_EQ(info.time, c.time) << c.text;
  }
  // A LABEL whose count runs past its record gives only what the record holds.
  const std::string label = std::string(6, '\0') + std::string("\xFF\x00\x01", 3) + utf16(u"ab");
  // The count says 255 characters, but only the 4 bytes of "ab" follow the flags, so reading has
  // to stop at the record length.
  EXPECT_EQ(hcy::biff8::labelText(reinterpret_cast<const uint8_t*>(label.data()),
                                  static_cast<uint16_t>(label.size())),
            u"ab");
}

TEST(Biff8Reading, LabelsNeverOverrunTheValueBuffer) {
  LuTfFieldDesc field{};
  field.type = kLuTfFieldChar;
  std::vector<uint8_t> buffer(16, 0xEE);
  bool cut = false;
  // Capacity 12 leaves room for five characters (10 bytes) and a 2-byte zero, so valueLength is 10
  // and "fghij" is dropped. The last 4 bytes of the buffer lie beyond the capacity and must keep
  // their 0xEE.
  hcy::biff8::giveLabel(u"abcdefghij", &field, buffer.data(), 12, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(field.type, kLuTfFieldUtf16);
  EXPECT_EQ(field.valueLength, 10u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 12), utf16(u"abcde") + std::string(2, '\0'));
  EXPECT_EQ(buffer[12], 0xEE);
  field.type = kLuTfFieldDecFloatWide;
  // This type already takes wide text, so it is kept where the plain character type was changed.
  // The flag left true by the call before must come back false.
  hcy::biff8::giveLabel(u"1.5", &field, buffer.data(), 12, &cut);
  EXPECT_FALSE(cut);
  EXPECT_EQ(field.type, kLuTfFieldDecFloatWide);
  EXPECT_TRUE(hcy::biff8::namesRowMatch(u"Amount", u"AMOUNT"));
  // Names are compared without regard to case, but two of 1,023 characters that differ in case
  // alone do not match.
  EXPECT_FALSE(hcy::biff8::namesRowMatch(std::u16string(1023, u'a'), std::u16string(1023, u'A')));
}

}  // namespace
