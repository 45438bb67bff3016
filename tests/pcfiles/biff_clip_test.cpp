/*
 * Builds BIFF3 clipboard images cell by cell in a growing memory block and compares them byte for
 * byte with records put together here. The fixture begins an image of three columns before a test
 * and frees its state afterwards; in between, cells are added, and ending the image yields the
 * used size of the block. The tests cover conversion by field type, refused cells, the question
 * asked before a long text is cut, and growth of the block. The last one reads an image back
 * through the upload reader and, where it is installed, through an outside reader.
 */
#include "pcfiles/formats/biff_clip.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;

std::string u16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string rec(uint16_t type, const std::string& body) {
  return u16(type) + u16(static_cast<uint16_t>(body.size())) + body;
}
std::string f64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
std::string number(uint16_t row, uint16_t column, double v) {
  return rec(0x0203, u16(row) + u16(column) + u16(15) + f64(v));
}
// BIFF3 labels have a 16-bit length and then plain bytes, with no option byte as in BIFF8. XF 15
// is the one expected for the cells.
std::string label(uint16_t row, uint16_t column, const std::string& t) {
  return rec(0x0204, u16(row) + u16(column) + u16(15) + u16(static_cast<uint16_t>(t.size())) + t);
}
std::string utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += u16(c);
  return out;
}
// The length 6 is given explicitly because the body begins with zero bytes, at which a plain
// literal would end.
const std::string kBof = rec(0x0209, std::string("\0\0\x10\0\0\0", 6));
// The bounds are the first row and one past the last, then the same for the columns.
std::string dims(uint16_t rows, uint16_t columns) {
  return rec(0x0200, u16(0) + u16(rows) + u16(0) + u16(columns) + u16(0));
}

class BiffClip : public pctest::PcFileTest {
 protected:
  void SetUp() override {
    PcFileTest::SetUp();
    ASSERT_TRUE(luTfBiffClipBegin(nullptr, &state, &memory, 3));
  }
  void TearDown() override {
    luTfBiffClipFree(nullptr, &state, nullptr);
    PcFileTest::TearDown();
  }
  // UINT64_MAX stands for "the size of the value". Number texts pass their own length, because
  // theirs counts characters and not bytes.
  bool add(uint16_t type, const std::string& value, uint16_t column, uint32_t row, LuTfWindowHandle owner = 7,
           uint64_t valueLength = UINT64_MAX) {
    LuTfFieldDesc d = pctest::desc({type, value.size()});
    d.valueLength = valueLength == UINT64_MAX ? value.size() : valueLength;
    return luTfBiffClipAddCell(owner, state, &memory, d, value.data(), column, row);
  }
  // The block is larger than the image, so only the bytes up to the reported size are taken.
  std::string image() {
    uint64_t size = 0;
    EXPECT_TRUE(luTfBiffClipEnd(7, state, &memory, &size));
    return std::string(memory.block.begin(), memory.block.begin() + static_cast<std::ptrdiff_t>(size));
  }

  LuTfBiffClipState* state = nullptr;
  hcy::BiffClipMemory memory;
};

TEST_F(BiffClip, AnImageWithoutCells) {
  EXPECT_EQ(image(), kBof + dims(0, 3) + rec(0x000A, ""));
  EXPECT_EQ(memory.block.size(), 4096u);
}

TEST_F(BiffClip, CellsOfEveryType) {
  luTfBiffClipSetDecimalChar(nullptr, state, ',');
  ASSERT_TRUE(add(1, "abc", 0, 0));
  ASSERT_TRUE(add(20, utf16(u"\u00e9t\u00e9"), 1, 0));
  const std::u16string number15 = u"  1,5";
  // Five characters in ten bytes. The leading blanks are skipped and the comma set above is the
  // decimal sign, so the cell is the number 1.5.
  ASSERT_TRUE(add(2, utf16(number15), 2, 0, 7, number15.size()));
  ASSERT_TRUE(add(18, f64(-0.25), 0, 1));
  const std::u16string notNumber = u"n/a";
  ASSERT_TRUE(add(2, utf16(notNumber), 1, 1, 7, notNumber.size()));
  LuTfFieldDesc null = pctest::desc({1, 3});
  // A null cell writes nothing and does not widen the extent: although it names row 5, DIMENSIONS
  // still says 2 rows.
  null.nullIndicator = 1;
  ASSERT_TRUE(luTfBiffClipAddCell(7, state, &memory, null, "xyz", 2, 5));
  EXPECT_EQ(image(), kBof + dims(2, 3) + label(0, 0, "abc") + label(0, 1, "\xe9t\xe9") + number(0, 2, 1.5) +
                         number(1, 0, -0.25) + label(1, 1, "n/a") + rec(0x000A, ""));
}

TEST_F(BiffClip, RefusedCells) {
  EXPECT_FALSE(add(17, "abcd", 0, 0));
  EXPECT_EQ(ui.boxes, 1);
  // A row whose number the form cannot hold would overwrite an earlier one.
  EXPECT_FALSE(add(1, "x", 0, 65535));
  // The extent is the last row plus one, so row 65534 gives 65535, the most its 16 bits hold.
  EXPECT_TRUE(add(1, "x", 0, 65534));
  EXPECT_EQ(image(), kBof + dims(65535, 3) + label(65534, 0, "x") + rec(0x000A, ""));
}

TEST_F(BiffClip, TheCutQuestionIsAskedOncePerImage) {
  const std::string longer(300, 'q');
  ui.scriptMessageBoxAnswers({1});
  ASSERT_TRUE(add(1, longer, 0, 0));
  ASSERT_TRUE(add(1, longer, 1, 0));
  // One box for two long cells: the first answer, OK, holds for the rest of the image. The second
  // image below has its own state and asks again, and Cancel refuses its cell.
  EXPECT_EQ(ui.boxes, 1);
  EXPECT_EQ(image(), kBof + dims(1, 3) + label(0, 0, longer.substr(0, 255)) +
                         label(0, 1, longer.substr(0, 255)) + rec(0x000A, ""));

  LuTfBiffClipState* other = nullptr;
  hcy::BiffClipMemory block;
  ASSERT_TRUE(luTfBiffClipBegin(nullptr, &other, &block, 1));
  ui.scriptMessageBoxAnswers({2});
  LuTfFieldDesc d = pctest::desc({1, 300});
  EXPECT_FALSE(luTfBiffClipAddCell(7, other, &block, d, longer.data(), 0, 0));
  EXPECT_TRUE(luTfBiffClipFree(nullptr, &other, nullptr));
}

// Many cells grow the block 4,096 bytes at a time; the image reads back whole through the BIFF3 reader,
// and an outside reader takes it once the header records it lacks are put in front.
TEST_F(BiffClip, ALargeImageReadsBack) {
  for (uint32_t r = 0; r < 300; ++r) {
    ASSERT_TRUE(add(1, "row" + std::to_string(r), 0, r));
    ASSERT_TRUE(add(18, f64(r * 0.5), 1, r));
  }
  const std::string bytes = image();
  EXPECT_GT(bytes.size(), 8192u);
  EXPECT_EQ(memory.block.size() % 4096, 0u);
  // The image takes 10718 bytes, so the block has grown to 12288 and the unused end stays below
  // one step.
  EXPECT_LT(memory.block.size() - bytes.size(), 4096u);
  put("clip.xls", bytes);
  auto u = openUpload("clip.xls", kLuTfPcBiff3, {{1, 10}, {18, 8}});
  for (uint32_t r : {0u, 150u, 299u}) {
    EXPECT_EQ(readField(*u, 0, r).value, "row" + std::to_string(r));
    double v;
    std::memcpy(&v, readField(*u, 1, r).value.data(), 8);
    EXPECT_EQ(v, r * 0.5);
  }

  if (std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3-xlrd";
  ASSERT_TRUE(download("head.xls", kLuTfPcBiff3, {{1, 10}}, {}));
  const std::string head = this->bytes("head.xls");
  // The empty download ends with DIMENSIONS (14 bytes) and EOF (4), which are taken off; the image
  // loses its own 10-byte BOF and supplies both records itself.
  const std::string withHeader = head.substr(0, head.size() - 18) + bytes.substr(10);
  put("full.xls", withHeader);
  put("read.py",
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252').sheet_by_index(0)\n"
      "print(s.nrows, s.cell_value(299, 0), s.cell_value(299, 1))\n");
  EXPECT_EQ(pctest::run("/usr/bin/python3 " + dir.native("read.py") + " " + dir.native("full.xls") + " 2>&1"),
            "300 row299 149.5\n");
}

}  // namespace
