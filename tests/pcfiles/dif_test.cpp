/*
 * Checks DIF files byte by byte when written and field by field when read, through the luTfPfc
 * functions that the PC-file layer offers for downloads and uploads. A write test sets up a
 * handle, creates the file, passes cells by field index and row, closes it and compares the bytes
 * with header() plus literal tuples. A read test puts a file in place, opens it and walks index
 * and row as an upload would, watching the status bits for the end of a tuple and of the data. The
 * tests share the reporter, whose held messages and last code show why a call failed and whose
 * warning option decides whether a cut value is an error.
 */
#include "pcfiles/formats/dif.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;
using Rows = std::vector<std::vector<std::string>>;

// File type 5, passed by the tests here, selects the DIF format in the layer.
class DifFile : public pctest::PcFileTest {
 protected:
  // The names row first, then the rows, as a download with field names does.
  bool downloadWithNames(const char* name, const std::vector<Field>& fields, const Rows& rows) {
    // The handle belongs to this function until luTfPfcFree below, which runs on success and on
    // failure.
    LuTfPcFileHandle* h = handle(5, fields);
    LuTfReceiveRequest request;
    // The order matters and the chain stops at the first failure: the request must be initialised
    // before the file is created, and the names go out before any cell.
    bool ok = luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0) &&
              luTfPfcCreate(api.get(), 0, h, path(name).c_str(), true) && luTfPfcWriteFieldNames(api.get(), h, &request);
    for (uint32_t r = 0; ok && r < rows.size(); ++r)
      for (uint32_t i = 0; ok && i < rows[r].size(); ++i) {
        // desc() sets valueLength to the declared length, so the real byte count replaces it
        // below. The names row takes row 0, which is why data row r is written as r + 1.
        LuTfFieldDesc d = pctest::desc(fields[i]);
        d.valueLength = rows[r][i].size();
        ok = luTfPfcWriteField(api.get(), h, d, rows[r][i].data(), i, r + 1, false, 0, false);
      }
    // Close stands before ok in the expression so that it runs even after a failed write. The
    // other way round, a failure would leave the file open.
    ok = luTfPfcClose(api.get(), h, 1) && ok;
    luTfPfcFree(api.get(), h);
    return ok;
  }
};

using pctest::run;

// The literal is spelled out by hand, so it checks the writer independently of header(). VECTORS
// pads its number to 8 characters and TUPLES to 10.
const std::string kHeader3 =
    "TABLE\r\n0,1\r\n\"\"\r\n"
    "VECTORS\r\n0,3       \r\n\"\"\r\n"
    "TUPLES\r\n0,2         \r\n\"\"\r\n"
    "DATA\r\n0,0\r\n\"\"\r\n";

// Builds the header a finished file must have. For header(3, 2) the VECTORS value is "3" and seven
// spaces, and the TUPLES value is "2" and nine.
std::string header(int fields, int tuples) {
  char vectors[32], count[32];
  std::snprintf(vectors, sizeof vectors, "%-8d", fields);
  std::snprintf(count, sizeof count, "%d", tuples);
  // The count must fit in 10 characters, because the subtraction is unsigned and a longer text
  // would wrap to a huge size. The small counts used here are far below that.
  std::string placeholder = std::string(count) + std::string(10 - std::string(count).size(), ' ');
  return "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," + std::string(vectors) + "\r\n\"\"\r\nTUPLES\r\n0," + placeholder +
         "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
}

// ---------------------------------------------------------------------------------------------------
// Writing.

TEST_F(DifFile, DownloadWritesHeaderTuplesTrailerAndPatchedCount) {
  // Type 1 fields come out as quoted strings (1,0) and type 2 fields as numbers (0,value) followed
  // by V. The second row covers empty cells: an empty string stays "" while an empty number
  // becomes 0,0.
  const std::vector<Field> fields{{1, 5}, {2, 8}, {1, 3}};
  ASSERT_TRUE(download("a.dif", 5, fields, {{"ab", "0012.500", "x\"y"}, {"", "", "z"}}));
  // The quote inside x"y is written as it is, not doubled. The count of 2 is in the header
  // although download() never tells the layer how many rows will follow.
  EXPECT_EQ(bytes("a.dif"), kHeader3 +
                                "-1,0\r\nBOT\r\n1,0\r\n\"ab\"\r\n0,12.5\r\nV\r\n1,0\r\n\"x\"y\"\r\n"
                                "-1,0\r\nBOT\r\n1,0\r\n\"\"\r\n0,0\r\nV\r\n1,0\r\n\"z\"\r\n"
                                "-1,0\r\nEOD\r\n");
  // Ties the helper to the handwritten literal, so the later tests can rely on header().
  EXPECT_EQ(header(3, 2), kHeader3);
}

TEST_F(DifFile, NamesRowCountsAsATuple) {
  const std::vector<Field> fields{{1, 5, u"NAME"}, {2, 8, u"QTY"}};
  ASSERT_TRUE(downloadWithNames("n.dif", fields, {{"ab", "7"}}));
  // One data row gives a tuple count of 2, since the names form a tuple of their own, with every
  // name as a string even above the numeric column.
  EXPECT_EQ(bytes("n.dif"), header(2, 2) +
                                "-1,0\r\nBOT\r\n1,0\r\n\"NAME\"\r\n1,0\r\n\"QTY\"\r\n"
                                "-1,0\r\nBOT\r\n1,0\r\n\"ab\"\r\n0,7\r\nV\r\n-1,0\r\nEOD\r\n");
}

// Pins the text form of type 2 values. Leading zeros go, trailing zeros go only behind the decimal
// character, and that character itself stays, so 12.00 becomes "12." and 1200 keeps its zeros. A
// leading sign shields the zeros after it: -0012.50 becomes -0012.5. With a decimal comma the
// point in 0012.500 is an ordinary character, so its trailing zeros stay and the result is 12.500.
TEST_F(DifFile, NumberForms) {
  struct Case {
    std::string value;
    const char16_t* decimal;
    std::string line;
  } const cases[] = {
      {"0012.500", u".", "0,12.5"}, {"", u".", "0,0"},          {"0.5", u".", "0,.5"},
      {"12.00", u".", "0,12."},     {"000456.7800", u".", "0,456.78"}, {".", u".", "0,0"},
      {"000", u".", "0,0"},         {"1200", u".", "0,1200"},   {"-0012.50", u".", "0,-0012.5"},
      {"0012,500", u",", "0,12,5"}, {"0012.500", u",", "0,12.500"},
  };
  for (const Case& c : cases) {
    // The decimal character goes both into the handle's table and into the receive set-up, so that
    // the two agree.
    LuTfPcFileHandle* h = handle(5, {{2, 12}}, c.decimal);
    LuTfReceiveRequest request;
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, c.decimal, 0));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("num.dif").c_str(), true));
    LuTfFieldDesc d = pctest::desc({2, 12});
    d.valueLength = c.value.size();
    ASSERT_TRUE(luTfPfcWriteField(api.get(), h, d, c.value.data(), 0, 0, false, 0, false));
    ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    // The same file name is used for each case, so create must replace the earlier file; the
    // comparison covers the whole content and would show leftovers.
    EXPECT_EQ(bytes("num.dif"), header(1, 1) + "-1,0\r\nBOT\r\n" + c.line + "\r\nV\r\n-1,0\r\nEOD\r\n") << c.value;
  }
}

TEST_F(DifFile, FloatsAreWrittenInFixedNotationWithoutTrailingZeros) {
  LuTfPcFileHandle* h = handle(5, {{18, 8}, {17, 4}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("f.dif").c_str(), true));
  // Types 18 and 17 take the address of a host double and float, not text, and their lengths of 8
  // and 4 match those objects. The values 2.25 and -0.5 are exact in binary, so the expected text
  // does not depend on rounding.
  const double d = 2.25;
  const float f = -0.5f;
  LuTfFieldDesc fd = pctest::desc({18, 8}), ff = pctest::desc({17, 4});
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, fd, &d, 0, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, ff, &f, 1, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);
  // A float keeps the zero before its point (-0.5), whereas a type 2 value of 0.5 is written as
  // .5.
  EXPECT_EQ(bytes("f.dif"), header(2, 1) + "-1,0\r\nBOT\r\n0,2.25\r\nV\r\n0,-0.5\r\nV\r\n-1,0\r\nEOD\r\n");
}

TEST_F(DifFile, WriteErrors) {
  // A field type the format cannot hold.
  const std::vector<Field> hex{{3, 4}};
  // The message id and the code are checked separately because they do not differ by a fixed
  // amount: id 12 goes with 7012 here, but id 27 goes with 7026 further down.
  EXPECT_FALSE(download("bad.dif", 5, hex, {{"abcd"}}));
  EXPECT_EQ(heldIds().back(), 12u);
  EXPECT_EQ(api->LastCode(), 7012u);
  // A short write fails the cell that empties the file's buffer and the close that cannot finish the file.
  LuTfPcFileHandle* h = handle(5, {{1, 3}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("w.dif").c_str(), true));
  files.failWrites = true;
  LuTfFieldDesc d = pctest::desc({1, 3});
  bool failed = false;
  // Each row adds at least the three bytes of its value, so buffer / 3 + 1 rows must overflow the
  // write buffer. The failure therefore shows within the loop, though not on the first cell, as
  // cells are buffered first.
  for (uint32_t row = 0; !failed && row <= kLuTfFileWriteBuffer / 3; ++row)
    failed = !luTfPfcWriteField(api.get(), h, d, "abc", 0, row, false, 0, false);
  EXPECT_TRUE(failed);
  EXPECT_EQ(api->LastCode(), 112u);
  EXPECT_FALSE(luTfPfcClose(api.get(), h, 1));
  files.failWrites = false;
  luTfPfcFree(api.get(), h);
}

TEST_F(DifFile, SsconvertReadsTheDownload) {
  // The outside reader is optional, so a machine without it skips the test and does not fail.
  if (!pctest::haveProgram("ssconvert")) GTEST_SKIP() << "ssconvert not installed";
  const std::vector<Field> fields{{1, 5}, {2, 8}, {1, 8}};
  ASSERT_TRUE(download("s.dif", 5, fields, {{"ab", "0012.500", "two w"}, {"cd", "0.5", ""}, {"e", "12.00", "f"}}));
  const std::string in = dir.native("s.dif"), out = dir.native("s.csv");
  run("ssconvert --import-type=Gnumeric_dif:dif '" + in + "' '" + out + "' 2>/dev/null");
  // The CSV shows how another program understands the values: .5 is read as 0.5 and "12." as 12.
  EXPECT_EQ(hcy::test::readFile(out), "ab,12.5,\"two w\"\ncd,0.5,\ne,12,f\n");
}

// ---------------------------------------------------------------------------------------------------
// Reading.

TEST_F(DifFile, RoundTripThroughTheLayer) {
  const std::vector<Field> fields{{1, 5, u"A", kLuTfFieldNullable}, {2, 8}, {1, 4}};
  // What comes back is the written form, not the source text: 0012.500 returns as 12.5. The empty
  // string in the nullable first field returns as null.
  ASSERT_TRUE(download("r.dif", 5, fields, {{"ab", "0012.500", "x\"y"}, {"", "-3", "z"}}));
  auto u = openUpload("r.dif", 5, fields);
  struct Want {
    uint32_t index, row;
    std::string value;
    uint32_t status;
    uint16_t type;
    uint32_t null;
  } const wants[] = {
      {0, 0, "ab", 0, 1, 0},    {1, 0, "12.5", 0, 2, 0}, {2, 0, "x\"y", 4, 1, 0},
      {0, 1, "", 0, 1, 1},      {1, 1, "-3", 0, 2, 0},   {2, 1, "z", 4, 1, 0},
  };
  // Status 4 comes with the last value of a tuple, and fields before it report 0.
  for (const Want& w : wants) {
    const Read got = readField(*u, w.index, w.row);
    ASSERT_TRUE(got.ok) << w.index << "/" << w.row;
    EXPECT_EQ(got.value, w.value) << w.index << "/" << w.row;
    EXPECT_EQ(got.status, w.status) << w.index << "/" << w.row;
    EXPECT_EQ(got.field.type, w.type);
    EXPECT_EQ(got.field.nullIndicator, w.null);
  }
  // Asking for the row after the last one succeeds and reports the end through a status bit, so a
  // caller must test the bit and not the return value.
  const Read end = readField(*u, 0, 2);
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(end.status & kLuTfReadEndOfData, kLuTfReadEndOfData);
}

TEST_F(DifFile, ReaderCases) {
  // One header serves all the cases, even the one with three fields and two tuples, so reading
  // must follow the BOT and EOD items and not the header's numbers.
  const std::string head = header(2, 1);
  struct Case {
    const char* what;
    std::string body;
    std::vector<Field> fields;
    // Per field read in order: value, status, null.
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> reads;
  } const cases[] = {
      {"an unquoted string reads its first word", "-1,0\r\nBOT\r\n1,0\r\nfirst second\r\n1,0\r\n\"b\"\r\n",
       {{1, 20}, {1, 5}}, {{"first", 0, 0}, {"b", 4, 0}}},
      {"a short tuple ends on the first missing field",
       "-1,0\r\nBOT\r\n1,0\r\n\"a\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"c\"\r\n1,0\r\n\"d\"\r\n",
       {{1, 5}, {1, 5, u"B", kLuTfFieldNullable}, {1, 5}},
       {{"a", 4, 0}, {"c", 0, 0}, {"d", 4, 0}}},
      {"a missing field that may not be empty", "-1,0\r\nBOT\r\n1,0\r\n\"a\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"c\"\r\n",
       {{1, 5}, {1, 5}}, {{"a", 4, 0}, {"c", 4, 0}}},
      {"indicators other than V give 0, null when allowed",
       "-1,0\r\nBOT\r\n0,5\r\nNA\r\n0,7\r\nERROR\r\n", {{2, 8, u"A", kLuTfFieldNullable}, {2, 8}},
       {{"0", 0, 1}, {"0", 4, 0}}},
      {"an empty string in a number field (as other programs write an empty cell) is 0, null when allowed",
       "-1,0\r\nBOT\r\n1,0\r\n\"\"\r\n1,0\r\n\"\"\r\n", {{2, 8, u"A", kLuTfFieldNullable}, {2, 8}},
       {{"0", 0, 1}, {"0", 4, 0}}},
      {"an EOD after the last value ends the record", "-1,0\r\nBOT\r\n0,5\r\nV\r\n0,6\r\nV\r\n",
       {{2, 8}, {2, 8}}, {{"5", 0, 0}, {"6", 4, 0}}},
      {"a string longer than its field is cut", "-1,0\r\nBOT\r\n1,0\r\n\"abcdef\"\r\n0,6\r\nV\r\n",
       {{1, 3}, {2, 8}}, {{"abc", 1, 0}, {"6", 4, 0}}},
      {"a number longer than 65 characters becomes 0",
       "-1,0\r\nBOT\r\n0," + std::string(70, '1') + "\r\nV\r\n0,6\r\nV\r\n", {{2, 80}, {2, 8}},
       {{"0", 1, 0}, {"6", 4, 0}}},
      {"a lone CR or LF is data", "-1,0\r\nBOT\r\n1,0\r\n\"a\rb\nc\"\r\n1,0\r\n\"d\"\r\n", {{1, 9}, {1, 5}},
       {{"a\rb\nc", 0, 0}, {"d", 4, 0}}},
  };
  // Needed for the two cases that expect status 1. Without accepted warnings a cut value makes the
  // read fail.
  api->SetWarningOption(kLuTfWarnAccept);
  for (const Case& c : cases) {
    put("c.dif", head + c.body + "-1,0\r\nEOD\r\n");
    auto u = openUpload("c.dif", 5, c.fields);
    uint32_t index = 0, row = 0;
    for (const auto& [value, status, null] : c.reads) {
      const Read got = readField(*u, index, row);
      ASSERT_TRUE(got.ok) << c.what;
      EXPECT_EQ(got.value, value) << c.what;
      EXPECT_EQ(got.status, status) << c.what;
      EXPECT_EQ(got.field.nullIndicator, null) << c.what;
      // Moves on as an upload would, to the next tuple at the end-of-record bit or after the last
      // field. In the short tuple case "a" has status 4, so the next read is field 0 of row 1
      // ("c"), then field 1 ("d"), and row ends at 2, just past the data.
      if ((status & kLuTfReadEndOfRecord) || ++index == c.fields.size()) index = 0, ++row;
    }
    EXPECT_EQ(readField(*u, 0, row).status & kLuTfReadEndOfData, kLuTfReadEndOfData) << c.what;
  }
}

TEST_F(DifFile, OverlongTupleIsSkippedToTheNextOne) {
  // The table has one field, but the first tuple holds three values and the second holds two.
  put("o.dif", header(1, 2) +
                   "-1,0\r\nBOT\r\n1,0\r\n\"a\"\r\n1,0\r\n\"extra\"\r\n0,1\r\nV\r\n-1,0\r\nBOT\r\n1,0\r\n\"b\"\r\n"
                   "1,0\r\n\"tail\"\r\n-1,0\r\nEOD\r\n");
  auto u = openUpload("o.dif", 5, {{1, 5}});
  Read got = readField(*u, 0, 0);
  EXPECT_EQ(got.value, "a");
  EXPECT_EQ(got.status, 0u) << "more values follow: the record did not end";
  // The skip is a separate call that the caller makes when the last field comes back without the
  // end-of-record bit.
  ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h));
  got = readField(*u, 0, 1);
  EXPECT_EQ(got.value, "b");
  ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h)) << "the end of the data stops the skip";
  EXPECT_EQ(readField(*u, 0, 2).status & kLuTfReadEndOfData, kLuTfReadEndOfData);
}

TEST_F(DifFile, CutsAreReportedWithTheirCode) {
  put("cut.dif", header(1, 2) + "-1,0\r\nBOT\r\n1,0\r\n\"abcdef\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"ghijkl\"\r\n-1,0\r\nEOD\r\n");
  {
    auto u = openUpload("cut.dif", 5, {{1, 3}});
    // The option belongs to the shared reporter and outlasts the upload, so both blocks set it
    // themselves.
    api->SetWarningOption(0);
    EXPECT_FALSE(readField(*u, 0, 0).ok) << "without accepted warnings a cut is an error";
    EXPECT_EQ(heldIds().back(), 11u);
    EXPECT_EQ(api->LastCode(), 7011u);
  }
  {
    auto u = openUpload("cut.dif", 5, {{1, 3}});
    api->SetWarningOption(kLuTfWarnAccept);
    // The first block has already left a message with id 11, so only a larger count proves that
    // the accepted cuts reported something too.
    const size_t before = held().size();
    for (uint32_t row : {0u, 1u}) {
      const Read got = readField(*u, 0, row);
      EXPECT_TRUE(got.ok) << "an accepted cut is a warning";
      EXPECT_EQ(got.status & kLuTfReadCut, kLuTfReadCut);
    }
    const auto messages = held();
    ASSERT_GT(messages.size(), before);
    EXPECT_EQ(messages.back().messageId, 11u);
  }
}

TEST_F(DifFile, FilesThatAreRefused) {
  struct Case {
    const char* what;
    std::string content;
    uint32_t message, code;
  } const cases[] = {
      {"the first item is not TABLE", "VECTORS\r\n0,1\r\n\"\"\r\n", 27, 7026},
      {"an empty file", "", 27, 7026},
      {"no tuple before the end", "TABLE\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nEOD\r\n", 19, 7018},
      {"a header item cut by the end", "TABLE\r\n0,1\r\n", 27, 7026},
      {"a type indicator of 2", "TABLE\r\n0,1\r\n\"\"\r\n2,0\r\n\"x\"\r\n", 27, 7026},
      {"a data item without a comma", "TABLE\r\n0,1\r\n\"\"\r\n-1\r\nBOT\r\n", 27, 7026},
      {"a special item other than BOT and EOD", "TABLE\r\n0,1\r\n\"\"\r\n-1,0\r\nEND\r\n", 27, 7026},
  };
  for (const Case& c : cases) {
    put("bad.dif", c.content);
    LuTfPcFileHandle* h = handle(5, {{1, 5}});
    LuTfSendRequest request;
    ASSERT_TRUE(luTfPfcSendFileInit(api.get(), h, &request, h->fields.data(), 1, u".", 65536));
    // Open already reads the header up to the first tuple, so these faults show before any field
    // is read. The handle is set up by hand because openUpload() expects the open to succeed.
    EXPECT_FALSE(luTfPfcOpen(api.get(), h, path("bad.dif").c_str())) << c.what;
    EXPECT_EQ(heldIds().back(), c.message) << c.what;
    EXPECT_EQ(api->LastCode(), c.code) << c.what;
    luTfPfcFree(api.get(), h);
  }
  // A malformed item among the values fails the read.
  put("bad.dif", header(1, 1) + "-1,0\r\nBOT\r\n7,0\r\n\"x\"\r\n");
  // Here the bad type indicator comes after BOT, so the open passes and the first read meets it.
  auto u = openUpload("bad.dif", 5, {{1, 5}});
  EXPECT_FALSE(readField(*u, 0, 0).ok);
  EXPECT_EQ(heldIds().back(), 27u);
}

TEST_F(DifFile, HeaderRowTest) {
  const std::vector<Field> fields{{1, 8, u"NAME"}, {1, 8, u"ST\u00C4DT"}};
  // The second name in the PC code page 1252.
  const std::string names = "-1,0\r\nBOT\r\n1,0\r\n\"NAME\"\r\n1,0\r\n\"ST\xC4" "DT\"\r\n";
  const std::string other = "-1,0\r\nBOT\r\n1,0\r\n\"NAME\"\r\n1,0\r\n\"CITY\"\r\n";
  const std::string data = "-1,0\r\nBOT\r\n1,0\r\n\"v1\"\r\n1,0\r\n\"v2\"\r\n-1,0\r\nEOD\r\n";
  // A first tuple beyond the first read block moves the restore outside the buffered range.
  const std::string padding = "-1,0\r\nBOT\r\n1,0\r\n\"" + std::string(5000, 'p') + "\"\r\n";
  struct Case {
    const char* what;
    std::string tuples;
    bool skip, namesRow;
    std::string first;
  } const cases[] = {
      {"names match: the tuple is consumed", names + data, false, true, "v1"},
      {"one name differs: back at the first tuple", other + data, false, false, "NAME"},
      {"the skip flag consumes the first tuple anyway", other + data, true, true, "v1"},
      {"a long first tuple is restored from the file", padding + data, false, false, std::string(8, 'p')},
  };
  for (const Case& c : cases) {
    put("h.dif", header(2, 2) + c.tuples);
    auto u = openUpload("h.dif", 5, fields);
    // Must be set before the check, which has to match the byte C4 in the file with the Unicode
    // name in the table.
    u->h->pcCodePage = 1252;
    // Starts as the opposite of the expected answer, so the test fails if the call leaves it
    // untouched.
    bool namesRow = !c.namesRow;
    ASSERT_TRUE(luTfPfcCheckHeaderRow(api.get(), u->h, &namesRow, c.skip)) << c.what;
    EXPECT_EQ(namesRow, c.namesRow) << c.what;
    api->SetWarningOption(kLuTfWarnAccept);
    // The first value read shows where the check left the file: "v1" if the tuple was consumed,
    // "NAME" if it was restored. The long value is cut to its 8 characters, hence the accepted
    // warnings.
    EXPECT_EQ(readField(*u, 0, 0).value, c.first) << c.what;
  }
}

TEST_F(DifFile, ReadsWhatSsconvertWrites) {
  // "name,qty" / "ab,12.5" / "cd,7" as DIF, with CR LF line ends
  hcy::test::copyOtherWritersFile("qty.dif", dir.native("in.dif"));
  const std::vector<Field> fields{{1, 8, u"name"}, {2, 8, u"qty"}};
  auto u = openUpload("in.dif", 5, fields);
  bool namesRow = false;
  ASSERT_TRUE(luTfPfcCheckHeaderRow(api.get(), u->h, &namesRow, false));
  EXPECT_TRUE(namesRow);
  const std::string want[] = {"ab", "12.5", "cd", "7"};
  for (uint32_t k = 0; k < 4; ++k) {
    // Row 0 was the names, so data starts at row 1: k = 3 reads field 1 of row 2, the value 7.
    const Read got = readField(*u, k % 2, k / 2 + 1);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.value, want[k]);
    EXPECT_EQ(got.status, k % 2 ? kLuTfReadEndOfRecord : 0u) << k;
  }
}

}  // namespace
