/*
 * Writes small PC data files through the fixture's download() and compares their exact bytes, then
 * puts known bytes in a file and reads them back one field at a time with openUpload() and
 * readField(). Reads move forward through the open file, so fields and records are asked for in
 * file order, and the status bits of each read tell whether the record or the data has ended.
 * Failures and warnings are checked through state shared by the fixture: the last code and held
 * messages in api, and the console text and message boxes in ui. Several tests hand the written
 * file to python3 or iconv for an independent reading, and leave that part out when the program is
 * not installed.
 */
#include "pcfiles/formats/text_records.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;
using Rows = std::vector<std::vector<std::string>>;

class TextRecords : public pctest::PcFileTest {};

using pctest::run;
using pctest::haveProgram;

// ---------------------------------------------------------------------------------------------------
// Type 1: fixed positions, CR LF, end mark.

TEST_F(TextRecords, FixedPositionRecordsWithAndWithoutTrim) {
  // Each pair is a field type and a width in bytes. Type 1 holds text and type 2 holds a number as
  // text, and every value in the rows below is already padded to its width.
  const std::vector<Field> fields{{1, 4}, {2, 5}, {1, 3}, {1, 3}};
  struct Case {
    const char* what;
    Rows rows;
    bool trim;
    std::string expected;
  };
  // Trim works on the joined record, not on each field. In the second case the six blanks of the
  // last two fields go and trimming stops at the 2 of "00012", so the two blanks after "ab" stay
  // and the number keeps its position.
  const Case cases[] = {
      {"no trim keeps every blank", {{"ab  ", "00012", "x  ", "   "}}, false, "ab  00012x     \r\n"},
      {"trim reaches back over the last two fields", {{"ab  ", "00012", "   ", "   "}}, true, "ab  00012\r\n"},
      {"an all-blank record becomes CR LF", {{"    ", "     ", "   ", "   "}}, true, "\r\n"},
      {"two records", {{"a   ", "1    ", "b  ", "c  "}, {"d   ", "2    ", "e  ", "f  "}}, true,
       "a   1    b  c\r\nd   2    e  f\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(download("t1.txt", 1, fields, c.rows, c.trim)) << c.what;
    EXPECT_EQ(bytes("t1.txt"), c.expected) << c.what;
  }
}

// The last three arguments are the code page option, create (true) or append (false), and the file
// operation flags. The mark needs the flag and is still left out under option 4.
TEST_F(TextRecords, EndMarkAtCloseFollowsFileOpsAndCodePageOption) {
  const std::vector<Field> fields{{1, 2}};
  ASSERT_TRUE(download("m.txt", 1, fields, {{"ab"}}, false, 0, true, LuTfReceiveRequest::kFileOpsEndOfFileMark));
  EXPECT_EQ(bytes("m.txt"), "ab\r\n\x1A");
  ASSERT_TRUE(download("m.txt", 1, fields, {{"ab"}}, false, 4, true, LuTfReceiveRequest::kFileOpsEndOfFileMark));
  EXPECT_EQ(bytes("m.txt"), "ab\r\n") << "UTF-8 text gets no end mark";
  ASSERT_TRUE(download("m.txt", 1, fields, {{"ab"}}, false, 0, true, 0));
  EXPECT_EQ(bytes("m.txt"), "ab\r\n");
}

TEST_F(TextRecords, AppendOverwritesAnOldEndMarkOnly) {
  const std::vector<Field> fields{{1, 2}};
  struct Case {
    uint16_t type;
    std::string before;
    std::string after;
  };
  // Types 1 and 3 drop a final 0x1A before adding the record, while type 21 keeps it as data: its
  // result is the 2 old bytes, 4 for "ab" and 4 for CR LF, 10 in all. That string needs its
  // explicit length because it contains zero bytes.
  const Case cases[] = {
      {1, "xy\r\n\x1A", "xy\r\nab\r\n"},
      {1, "xy\r\n", "xy\r\nab\r\n"},
      {1, "", "ab\r\n"},
      {3, "\"xy\"\r\n\x1A", "\"xy\"\r\n\"ab\"\r\n\x1A"},
      {21, "x\x1A", std::string("x\x1A" "a\0b\0\r\0\n\0", 10)},
  };
  for (const Case& c : cases) {
    // Each case changes a.txt, so the starting content is written again before every append.
    put("a.txt", c.before);
    // Type 21 is run with option 5, which gives the low byte first. The final false selects
    // append.
    ASSERT_TRUE(download("a.txt", c.type, c.type == 21 ? std::vector<Field>{{1, 2}} : fields, {{"ab"}}, false,
                         c.type == 21 ? 5 : 0, false))
        << c.type;
    EXPECT_EQ(bytes("a.txt"), c.after) << c.type << " " << c.before.size();
  }
}

// Append does not create the file. The download returns false, code 2 is left in api and at least
// one message is held.
TEST_F(TextRecords, AppendToMissingFileFailsWithTheFileReport) {
  EXPECT_FALSE(download("missing.txt", 1, {{1, 2}}, {{"ab"}}, false, 0, false));
  EXPECT_EQ(api->LastCode(), 2u);
  EXPECT_FALSE(heldIds().empty());
}

TEST_F(TextRecords, ValueLongerThanTheRecordIsCutAtTheBuffer) {
  // A value that claims more bytes than the table allows must not be gathered past the record.
  LuTfPcFileHandle* h = handle(1, {{1, 2}});
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("o.txt").c_str(), true));
  std::string big(500, 'z');
  LuTfFieldDesc d = pctest::desc({1, 2});
  // The descriptor now claims 500 bytes for a field that the handle knows as 2 bytes wide. The
  // write still returns true, because the surplus is dropped and not reported.
  d.valueLength = big.size();
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, d, big.data(), 0, 0, false, 0, false));
  luTfPfcClose(api.get(), h, 1);
  luTfPfcFree(api.get(), h);
  const std::string out = bytes("o.txt");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  // The file holds 67 bytes before the CR LF. That is well over the field's 2 bytes, so the limit
  // is the record buffer and not the declared width, and there is still room for the line end.
  EXPECT_EQ(out.size(), 2 + 67u);
}

TEST_F(TextRecords, FixedPositionsReadByAnotherProgram) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // The widths 4, 5 and 3 reappear in the script as the slices 0-4, 4-9 and 9-12, so both must
  // change together. Splitting after the final CR LF leaves an empty last piece, which [:-1]
  // drops.
  ASSERT_TRUE(download("g.txt", 1, {{1, 4}, {2, 5}, {1, 3}}, {{"ab  ", "00012", "xyz"}, {"cd  ", "-0001", "q  "}}));
  // Slices every CR LF line by the field widths.
  EXPECT_EQ(run("python3 -c \"import sys\nfor l in open(sys.argv[1],'rb').read().split(b'\\r\\n')[:-1]:"
                " print('|'.join(l[a:b].decode() for a,b in ((0,4),(4,9),(9,12))))\" " +
                dir.native("g.txt")),
            "ab  |00012|xyz\ncd  |-0001|q  \n");
}

// Reads every field of every record of a type-1 file: per record the values and status bits.
struct LineCase {
  const char* what;
  std::string file;
  std::vector<Field> fields;
  uint8_t convertTabs;
  uint32_t formFeed;
  // The status numbers in the tables are sums of bits: 1 for a cut value, 2 for an empty one, 4
  // for the end of the record and 8 for the end of the data.
  std::vector<std::vector<std::pair<std::string, uint32_t>>> records;  // value and status per field
  // A row here can be longer than the matching row of records. The extra entries check that fields
  // beyond the line end are marked null even though the test never reads them.
  std::vector<std::vector<uint32_t>> nulls;
};

TEST_F(TextRecords, LineReaderCases) {
  const std::vector<Field> tn{{1, 4, u"T", 0}, {2, 3, u"N", 0}, {1, 2, u"U", 0}};
  // The end-of-record bit comes with the last field that gets data. In "abcd12" the number needs 3
  // bytes and finds 2, so "abcd" already carries 4 and the number returns empty with 2 and 4. A
  // TAB fills up to the next multiple of 8: after 3 characters it gives 5 blanks. Literals such as
  // "\x0c" "cd" are split because a hex escape would otherwise take in the letters c and d.
  const LineCase cases[] = {
      {"full lines", "abcd123xy\r\nefgh456zw\r\n", tn, 0, 0,
       {{{"abcd", 0}, {"123", 0}, {"xy", 4}}, {{"efgh", 0}, {"456", 0}, {"zw", 4}}},
       {{0, 0, 0}, {0, 0, 0}}},
      {"a text field cut by the line end keeps its characters", "ab\r\n", tn, 0, 0,
       {{{"ab", 4}}}, {{0, 1, 1}}},
      {"a numeric field cut by the line end is missing", "abcd12\r\n", tn, 0, 0,
       {{{"abcd", 4}, {"", 2 | 4}}}, {{0, 1, 1}}},
      {"the last field cut short keeps its characters", "abcd123x\r\n", tn, 0, 0,
       {{{"abcd", 0}, {"123", 0}, {"x", 4}}}, {{0, 0, 0}}},
      {"a TAB at character 3 becomes five blanks", "abc\t\r\n", {{1, 10}}, 0, 0, {{{"abc     ", 4}}}, {{0}}},
      {"a TAB stays with ConvertTabs", "abc\tde\r\n", {{1, 10}}, 1, 0, {{{"abc\tde", 4}}}, {{0}}},
      {"a bare LF is data", "a\nb\r\n", {{1, 3}}, 0, 0, {{{"a\nb", 4}}}, {{0}}},
      {"CR form feed ends a line with the flag", "ab\r\x0c" "cd\r\n", {{1, 4}}, 0, 1,
       {{{"ab", 4}}, {{"cd", 4}}}, {{0}, {0}}},
      {"CR form feed is data without the flag", "ab\r\x0c" "cd\r\n", {{1, 6}}, 0, 0, {{{"ab\r\x0c" "cd", 4}}}, {{0}}},
      {"Ctrl-Z in mid-line ends the data", "ab\x1A" "cd\r\n", {{1, 4}}, 0, 0, {{{"ab", 4}}}, {{0}}},
      {"no line end before the end of the file", "abcd", {{1, 4}}, 0, 0, {{{"abcd", 4}}}, {{0}}},
  };
  for (const LineCase& c : cases) {
    put("r.txt", c.file);
    auto u = openUpload("r.txt", 1, c.fields);
    // Both settings have to be in place before the first readField, which already scans the line
    // for tabs and line ends.
    u->request.properties.ConvertTabs = c.convertTabs;
    u->h->formFeed = c.formFeed;
    for (size_t r = 0; r < c.records.size(); ++r) {
      for (size_t i = 0; i < c.records[r].size(); ++i) {
        const Read got = readField(*u, static_cast<uint32_t>(i), static_cast<uint32_t>(r));
        ASSERT_TRUE(got.ok) << c.what;
        EXPECT_EQ(got.value, c.records[r][i].first) << c.what << " record " << r << " field " << i;
        EXPECT_EQ(got.status, c.records[r][i].second) << c.what << " record " << r << " field " << i;
      }
      for (size_t i = 0; i < c.nulls[r].size(); ++i)
        EXPECT_EQ(u->h->fields[i].nullIndicator, c.nulls[r][i]) << c.what << " null of field " << i;
    }
    // One read past the listed records must report the end of the data, whether the file stops at
    // a Ctrl-Z, after a CR LF or in the middle of a line. The mask leaves other status bits
    // unchecked.
    const Read end = readField(*u, 0, static_cast<uint32_t>(c.records.size()));
    EXPECT_TRUE(end.ok);
    EXPECT_EQ(end.status & kLuTfReadEndOfData, kLuTfReadEndOfData) << c.what;
  }
}

TEST_F(TextRecords, LongerLineIsLeftToSkipExtraData) {
  put("l.txt", "abcdEXTRA\r\nefgh\r\n\x1A");
  auto u = openUpload("l.txt", 1, {{1, 4}});
  Read got = readField(*u, 0, 0);
  EXPECT_EQ(got.value, "abcd");
  EXPECT_EQ(got.status, 0u) << "the record did not end: more data follows";
  // The field took 4 bytes and "EXTRA" is still ahead, so the reader has to be moved past the line
  // end before record 1 is read.
  ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h));
  got = readField(*u, 0, 1);
  EXPECT_EQ(got.value, "efgh");
  EXPECT_EQ(got.status, kLuTfReadEndOfRecord);
  got = readField(*u, 0, 2);
  EXPECT_EQ(got.status, kLuTfReadEndOfData);
}

TEST_F(TextRecords, BlankValuesOfHostNullableColumnsAreNull) {
  put("n.txt", "    ab\r\n");
  // The fourth member holds attribute bits. Field A has 0x04 and four blanks, so it reads as null,
  // while B has data and no such bit.
  auto u = openUpload("n.txt", 1, {{1, 4, u"A", 0x04}, {1, 2, u"B", 0}});
  const Read a = readField(*u, 0, 0);
  EXPECT_EQ(a.field.nullIndicator, 1u);
  const Read b = readField(*u, 1, 0);
  EXPECT_EQ(b.field.nullIndicator, 0u);
  EXPECT_EQ(b.value, "ab");
}

TEST_F(TextRecords, WrittenRecordsReadBackFieldByField) {
  const std::vector<Field> fields{{1, 5}, {2, 7}, {1, 3}};
  const Rows rows{{"alpha", "0012.50", "x  "}, {"beta ", "-001.25", "yz "}, {"     ", "0000.00", "   "}};
  // Trim is off, so the all-blank third row keeps its full width apart from its zeros and comes
  // back as a normal record. The end mark must then read as the end of the data and not as a
  // fourth record.
  ASSERT_TRUE(download("rt.txt", 1, fields, rows, false, 0, true, LuTfReceiveRequest::kFileOpsEndOfFileMark));
  auto u = openUpload("rt.txt", 1, fields);
  for (uint32_t r = 0; r < rows.size(); ++r) {
    for (uint32_t i = 0; i < fields.size(); ++i) {
      const Read got = readField(*u, i, r);
      ASSERT_TRUE(got.ok);
      EXPECT_EQ(got.value, rows[r][i]) << r << "," << i;
      EXPECT_EQ(got.status, i + 1 == fields.size() ? kLuTfReadEndOfRecord : 0u) << r << "," << i;
    }
  }
  EXPECT_EQ(readField(*u, 0, 3).status, kLuTfReadEndOfData);
}

TEST_F(TextRecords, LongFileCrossesReadBlocks) {
  // Records of 7 bytes and CR LF never line up with the 2,048-byte blocks.
  std::string file;
  // A record takes 9 bytes, so the file has 9,000. The block limits at 2,048, 4,096, 6,144 and
  // 8,192 fall 5, 1, 6 and 2 bytes into a record, which means a number is split between two blocks
  // each time.
  for (int r = 0; r < 1000; ++r) {
    char line[16];
    std::snprintf(line, sizeof line, "%07d\r\n", r);
    file += line;
  }
  put("big.txt", file);
  auto u = openUpload("big.txt", 1, {{2, 7}});
  for (int r = 0; r < 1000; ++r) {
    const Read got = readField(*u, 0, r);
    char want[16];
    std::snprintf(want, sizeof want, "%07d", r);
    ASSERT_EQ(got.value, want) << r;
    ASSERT_EQ(got.status, kLuTfReadEndOfRecord) << r;
  }
  EXPECT_EQ(readField(*u, 0, 1000).status, kLuTfReadEndOfData);
}

// ---------------------------------------------------------------------------------------------------
// Type 3: comma text.

TEST_F(TextRecords, CommaNumbersLoseLeadingZerosAndTrailingFractionZeros) {
  struct Case {
    std::string value;
    const char* written;
  };
  // Zeros are removed from the front and from the end of the fraction, but the decimal point
  // stays, so "12.00" becomes "12.". A value with nothing left becomes "0", as does an empty one.
  // A minus sign protects the zeros behind it: "-0.50" gives "-0.5". Blanks around the number are
  // dropped.
  const Case cases[] = {{"000456.7800", "456.78"}, {"12.00", "12."}, {"0.00", "0"}, {"", "0"},
                        {"-0.50", "-0.5"},       {"000123", "123"}, {"  7.10 ", "7.1"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(download("n.csv", 3, {{2, 11}}, {{c.value}}));
    EXPECT_EQ(bytes("n.csv"), std::string(c.written) + "\r\n\x1A") << c.value;
  }
}

TEST_F(TextRecords, CommaFloatsAndNullsAndText) {
  // The last argument sets the decimal character to a comma. The fields are written by hand here
  // because the test needs binary floating-point values, a null and a short text in one record.
  LuTfPcFileHandle* h = handle(3, {{1, 5}, {18, 8}, {17, 4}, {2, 5}}, u",");
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("f.csv").c_str(), true));
  const double d = 2.5;
  const float f = 0.25f;
  LuTfFieldDesc text = pctest::desc({1, 5}), dbl = pctest::desc({18, 8}), flt = pctest::desc({17, 4}),
                num = pctest::desc({2, 5});
  // The null indicator wins over the data: "00001" is passed below, yet nothing follows the last
  // comma in the file.
  num.nullIndicator = 1;
  // The text is 3 bytes in a field of 5 and is quoted at its real length, without padding.
  text.valueLength = 3;
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, text, "a b", 0, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, dbl, &d, 1, 0, false, 0, false));
  // 0.25 is formatted as "0.250000" and then loses its leading zero, which gives ".250000".
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, flt, &f, 2, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, num, "00001", 3, 0, false, 0, false));
  ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
  luTfPfcFree(api.get(), h);
  // "%f" text always has '.', so with ',' as the decimal char its trailing zeros stay.
  EXPECT_EQ(bytes("f.csv"), "\"a b\",2.500000,.250000,\r\n\x1A");
}

TEST_F(TextRecords, CommaTextReadByPythonCsv) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // The comma inside "b,c" must not split the field, so the row depends on the quotes round text.
  // The script strips the end mark first, since it would otherwise be read as one more row.
  ASSERT_TRUE(download("p.csv", 3, {{1, 6}, {2, 8}}, {{"alpha ", "00012.50"}, {"b,c", "-0001.00"}}));
  EXPECT_EQ(run("python3 -c \"import csv,sys\nd=open(sys.argv[1],newline='').read().rstrip('\\x1a')\n"
                "for r in csv.reader(d.splitlines()): print('|'.join(r))\" " + dir.native("p.csv")),
            "alpha |12.5\nb,c|-0001.\n");
}

TEST_F(TextRecords, CommaReadCases) {
  const std::vector<Field> fields{{1, 5, u"T", 0}, {2, 8, u"N", 0}};
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::pair<std::string, uint32_t>> reads;  // per field of the first record
  };
  // Quotes make the difference between an empty text and a missing one: "\"\"" returns status 0, a
  // bare comma returns 2. When the line ends right after that comma, the first field already
  // carries the end-of-record bit and the number is not read.
  const Case cases[] = {
      {"quoted text and a bare number", "\"ab\",12.5\r\n\x1A", {{"ab", 0}, {"12.5", 4}}},
      {"an empty quoted text", "\"\",1\r\n", {{"", 0}, {"1", 4}}},
      {"an empty field followed by the line end ends the record", ",\r\n", {{"", 2 | 4}}},
      {"an empty text field before a number", ",5\r\n", {{"", 2}, {"5", 4}}},
      {"a number at the end of the file", "\"x\",7", {{"x", 0}, {"7", 4}}},
      {"a text longer than its field is cut", "\"abcdefg\",1\r\n", {{"abcde", 1}, {"1", 4}}},
      {"the end of data", "\x1A", {{"", 2 | 8}}},
  };
  // With this option a cut text is returned with bit 1 and the read succeeds, which the "abcdefg"
  // case needs.
  api->SetWarningOption(kLuTfWarnAccept);
  for (const Case& c : cases) {
    put("c.csv", c.file);
    auto u = openUpload("c.csv", 3, fields);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const Read got = readField(*u, static_cast<uint32_t>(i), 0);
      ASSERT_TRUE(got.ok) << c.what;
      EXPECT_EQ(got.value, c.reads[i].first) << c.what << " field " << i;
      EXPECT_EQ(got.status, c.reads[i].second) << c.what << " field " << i;
    }
  }
}

TEST_F(TextRecords, CommaSyntaxErrorNamesRowAndField) {
  // The three files have a character after the closing quote, a text without quotes, and a quote
  // still open at the line end.
  const char* files[] = {"\"a\"x,1\r\n", "a,1\r\n", "\"abc\r\n"};
  for (const char* file : files) {
    put("s.csv", file);
    auto u = openUpload("s.csv", 3, {{1, 5}, {2, 8}});
    // Counting first makes the check independent of messages held earlier: each bad file must add
    // exactly one.
    const size_t before = heldIds().size();
    // The record number does not position the reader. The file has a single row, and 6 serves to
    // name it: the message counts from 1 and says row 7.
    const Read got = readField(*u, 0, 6);
    EXPECT_FALSE(got.ok) << file;
    EXPECT_EQ(api->LastCode(), 7005u) << file;
    ASSERT_EQ(heldIds().size(), before + 1) << file;
  }
  const hcy::ErrorMessage m = held().front();
  EXPECT_NE(m.text.find(u"row 7, column 1"), std::u16string::npos) << hcy::toUtf8(m.text);
}

TEST_F(TextRecords, CommaCutNumberInApiMode) {
  const std::string seventy(70, '1');
  struct Case {
    uint32_t warningOption;
    bool ok;
    uint32_t messageClass;
  };
  // Both settings give message 11 and code 7011. Accepting the warning lowers the message class
  // from 2 to 1 and lets the read succeed.
  for (const Case& c : {Case{kLuTfWarnAccept, true, 1u}, Case{0, false, 2u}}) {
    put("k.csv", seventy + "\r\n");
    // The field is as wide as the 70 digits, so the cut comes from a smaller limit on numbers and
    // not from the field width.
    auto u = openUpload("k.csv", 3, {{2, 70}});
    api->SetWarningOption(c.warningOption);
    const size_t before = heldIds().size();
    const Read got = readField(*u, 0, 0);
    EXPECT_EQ(got.ok, c.ok);
    ASSERT_EQ(heldIds().size(), before + 1);
    EXPECT_EQ(heldIds().back(), 11u);
    EXPECT_EQ(held().back().messageClass, c.messageClass);
    EXPECT_EQ(api->LastCode(), 7011u);
    if (c.ok) {
      EXPECT_EQ(got.value, "0") << "an accepted cut number is replaced by 0";
      EXPECT_EQ(got.status, kLuTfReadCut | kLuTfReadEndOfRecord);
    }
  }
}

TEST_F(TextRecords, CommaCutOutsideApiModeIsHandledOncePerFile) {
  // Messages sent through this reporter appear in ui.console, not among the messages held by api.
  LuTfMessageReporter console(kLuTfModeInteractive, 0, 0);
  put("k.csv", "\"abcdefg\",\"hijklmn\"\r\n");
  {
    // This upload lives in its own block, so the second one starts with a new request that has no
    // warning marked as accepted.
    auto u = openUpload("k.csv", 3, {{1, 3}, {1, 3}});
    const Read a = readField(*u, 0, 0, &console);
    EXPECT_FALSE(a.ok) << "without ShowWarnings bit 0 the printed warning stops the read";
    EXPECT_NE(ui.console.find("longer than its field"), std::string::npos);
  }
  ui.console.clear();
  auto u = openUpload("k.csv", 3, {{1, 3}, {1, 3}});
  // Bit 0 lets the read go on after the warning is printed.
  u->request.properties.ShowWarnings = 1;
  const Read a = readField(*u, 0, 0, &console);
  const Read b = readField(*u, 1, 0, &console);
  EXPECT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.value, "abc");
  EXPECT_EQ(b.value, "hij");
  EXPECT_EQ(u->request.engineFlags[0], 1) << "the accepted warning is marked in the request";
  // Both fields are cut, but the mark set by the first one silences the second, so the text must
  // occur once. Searching again from p + 1 would find any repeat.
  size_t printed = 0;
  for (size_t p = ui.console.find("longer than its field"); p != std::string::npos;
       p = ui.console.find("longer than its field", p + 1))
    ++printed;
  EXPECT_EQ(printed, 1u);
}

// ---------------------------------------------------------------------------------------------------
// Types 2, 4, 6, 8: fixed-length records.

TEST_F(TextRecords, FixedLengthRecordsRoundTrip) {
  // These types write the values end to end with no line end or end mark: 3 + 4 + 2 bytes make a
  // record of 9, and two records make 18. Field types 3 and 5 pass raw bytes, including 0x00 and
  // 0xFF.
  const std::vector<Field> fields{{1, 3}, {5, 4}, {3, 2}};
  const Rows rows{{"abc", "0012", std::string("\x00\xFF", 2)}, {"de ", "9999", "zz"}};
  for (uint16_t type : {2, 4, 8}) {
    ASSERT_TRUE(download("f.dat", type, fields, rows)) << type;
    EXPECT_EQ(bytes("f.dat"), std::string("abc0012\x00\xFF" "de 9999zz", 18)) << type;
    auto u = openUpload("f.dat", type, fields);
    for (uint32_t r = 0; r < rows.size(); ++r) {
      for (uint32_t i = 0; i < fields.size(); ++i) {
        const Read got = readField(*u, i, r);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.value, rows[r][i]);
        EXPECT_EQ(got.status, i == 2 ? kLuTfReadEndOfRecord : 0u) << type << " " << r << " " << i;
      }
    }
    // At the end of the data these types also set the empty bit, which the type 1 reader does not.
    EXPECT_EQ(readField(*u, 0, 2).status, kLuTfReadEmpty | kLuTfReadEndOfData);
  }
}

TEST_F(TextRecords, ShortFinalFixedRecord) {
  put("s.dat", "abcde12");
  // After "abcde" 2 bytes remain for a number of 4. Part of a number would be a wrong value, so it
  // is reported as empty, whereas a short text is still usable.
  auto u = openUpload("s.dat", 2, {{1, 5}, {5, 4}});
  EXPECT_EQ(readField(*u, 0, 0).value, "abcde");
  const Read n = readField(*u, 1, 0);
  EXPECT_EQ(n.status & kLuTfReadEmpty, kLuTfReadEmpty) << "a short number is missing";
  put("t.dat", "ab");
  auto t = openUpload("t.dat", 2, {{1, 5}});
  const Read c = readField(*t, 0, 0);
  EXPECT_EQ(c.value, "ab") << "a short text keeps what is there";
  EXPECT_EQ(c.status, kLuTfReadEndOfRecord);
}

TEST_F(TextRecords, HostDataBlanksMakeNullsOnlyInTheirOwnCode) {
  struct Case {
    uint16_t type;
    std::string value;
    uint32_t null;
  };
  // With bit 0x08 set, a field of blanks reads as null, but the blank depends on the file type:
  // 0x40, the EBCDIC space, for type 6 and 0x20 for type 2. The other code's blank counts as data.
  const Case cases[] = {{6, "\x40\x40\x40", 1}, {6, "   ", 0}, {2, "   ", 1}, {2, "\x40\x40\x40", 0}};
  for (const Case& c : cases) {
    put("h.dat", c.value);
    auto u = openUpload("h.dat", c.type, {{10, 3, u"H", 0x08}});
    EXPECT_EQ(readField(*u, 0, 0).field.nullIndicator, c.null) << c.type << " " << c.value;
  }
}

TEST_F(TextRecords, HostDataReadByIconv) {
  if (!haveProgram("iconv")) GTEST_SKIP() << "iconv is not installed";
  // The five bytes are "Hello" in code page 037. Type 6 must store them unchanged and add nothing,
  // since iconv would show any extra byte.
  ASSERT_TRUE(download("e.dat", 6, {{10, 5}}, {{"\xC8\x85\x93\x93\x96"}}));
  EXPECT_EQ(run("iconv -f IBM037 -t UTF-8 " + dir.native("e.dat")), "Hello");
}

// ---------------------------------------------------------------------------------------------------
// Type 21: UTF-16 text with fixed positions.

TEST_F(TextRecords, Utf16RecordsInBothByteOrders) {
  const std::vector<Field> fields{{1, 3}, {20, 4}};
  const std::string wideLe("x\0y\0", 4), wideBe("\0x\0y", 4);
  struct Case {
    uint32_t option;
    std::string wideValue;
    std::string expected;
  };
  // Field type 1 is widened from one byte to two per character, so 0xE4 becomes 0x00E4 in the byte
  // order of the option. Field type 20 arrives in that order already and is copied. The total is 6
  // + 4 + 4 = 14 bytes.
  const Case cases[] = {
      {5, wideLe, std::string("a\0\xE4\0 \0x\0y\0\r\0\n\0", 14)},
      {6, wideBe, std::string("\0a\0\xE4\0 \0x\0y\0\r\0\n", 14)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(download("u.txt", 21, fields, {{"a\xE4 ", c.wideValue}}, false, c.option));
    EXPECT_EQ(bytes("u.txt"), c.expected) << c.option;
  }
}

TEST_F(TextRecords, Utf16TrimAndReadBack) {
  const std::vector<Field> fields{{1, 4}, {1, 3}};
  // Trimming takes whole two-byte blanks. The first record shrinks to "ab", 8 bytes with its line
  // end, and the second loses the two blanks after "e", 14 bytes with its line end, for 22 in all.
  ASSERT_TRUE(download("u.txt", 21, fields, {{"ab  ", "   "}, {"cd  ", "e  "}}, true, 6));
  EXPECT_EQ(bytes("u.txt"), std::string("\0a\0b\0\r\0\n\0c\0d\0 \0 \0e\0\r\0\n", 22));
  if (haveProgram("iconv")) {
    EXPECT_EQ(run("iconv -f UTF-16BE -t UTF-8 " + dir.native("u.txt")), "ab\r\ncd  e\r\n");
  }
  // For reading, the widths count bytes, so 8 and 6 cover the same 4 and 3 characters that were
  // written.
  auto u = openUpload("u.txt", 21, {{20, 8, u"A", 1}, {21, 6, u"N", 1}}, 6);
  const Read a = readField(*u, 0, 0);
  EXPECT_EQ(a.value, std::string("\0a\0b", 4));
  EXPECT_EQ(a.status, kLuTfReadEndOfRecord);
  // The trimmed first record ended inside field A, so its field N is passed over and reading goes
  // on with record 1.
  const Read c = readField(*u, 0, 1);
  EXPECT_EQ(c.value, std::string("\0c\0d\0 \0 ", 8));
  const Read n = readField(*u, 1, 1);
  EXPECT_EQ(n.field.type, kLuTfFieldNumericText) << "number text is handed out narrow";
  EXPECT_EQ(n.value, "e");
  EXPECT_EQ(n.status, kLuTfReadEndOfRecord);
  EXPECT_EQ(readField(*u, 0, 2).status, kLuTfReadEndOfData);
}

TEST_F(TextRecords, Utf16InTheUtf8OptionIsWrittenAsBytes) {
  // The width of 3 counts UTF-8 bytes, not the 2 characters. Under option 4 nothing is widened,
  // and the end mark is left out although its flag is set.
  ASSERT_TRUE(download("8.txt", 21, {{1, 3}}, {{"a\xC3\xA4"}}, false, 4, true, LuTfReceiveRequest::kFileOpsEndOfFileMark));
  EXPECT_EQ(bytes("8.txt"), "a\xC3\xA4\r\n");
}

TEST_F(TextRecords, CommaCutWithAnOwnerWindowAsksOnce) {
  struct Case {
    uint32_t showWarnings;
    std::vector<int32_t> answers;
    bool ok;
    int boxes;
  };
  // Without ShowWarnings bit 0 a message box decides: answer 1 continues and answer 2 makes the
  // read fail. With the bit set no box appears, so no answer is scripted.
  const Case cases[] = {{0, {1}, true, 1}, {0, {2}, false, 1}, {1, {}, true, 0}};
  for (const Case& c : cases) {
    LuTfMessageReporter owned(kLuTfModeInteractive, 0, 0);
    owned.SetOwnerWindow(ui.createWindow(u"owner", nullptr));
    ui.scriptMessageBoxAnswers(c.answers);
    ui.boxes = 0;
    put("w.csv", "\"abcdef\",\"ghijkl\"\r\n");
    auto u = openUpload("w.csv", 3, {{1, 2}, {1, 2}});
    u->request.properties.ShowWarnings = c.showWarnings;
    const Read a = readField(*u, 0, 0, &owned);
    EXPECT_EQ(a.ok, c.ok) << c.showWarnings;
    // Both fields are too long for their 2 bytes, so this second read would raise another box if
    // the first answer were not remembered for the file.
    if (c.ok) {
      EXPECT_TRUE(readField(*u, 1, 0, &owned).ok);
    }
    EXPECT_EQ(ui.boxes, c.boxes) << c.showWarnings;
  }
}

TEST_F(TextRecords, SkipExtraDataOfEachTextForm) {
  struct Case {
    uint16_t type;
    uint32_t option;
    std::string file;
    std::string second;  // the first field of the second record
  };
  // Skipping stops at a bare LF, as the second case shows, although the field reader treats that
  // byte as data. For type 3 it drops the remaining comma fields, and for type 21 it looks for the
  // line end in two-byte units of the chosen order.
  const Case cases[] = {
      {1, 0, "abXYZ\r\ncd\r\n", "cd"},
      {1, 0, "abXYZ\ncd\r\n", "cd"},
      {3, 0, "\"ab\",\"more\"\r\n\"cd\"\r\n", "cd"},
      {21, 5, std::string("a\0b\0X\0\r\0\n\0c\0d\0\r\0\n\0", 18), std::string("c\0d\0", 4)},
      {21, 6, std::string("\0a\0b\0X\0\r\0\n\0c\0d\0\r\0\n", 18), std::string("\0c\0d", 4)},
  };
  for (const Case& c : cases) {
    put("x.txt", c.file);
    // Type 21 reads field type 20 with 4 bytes, the other types read text with 2 bytes, so each
    // case takes two characters and leaves the rest of the line to be skipped.
    auto u = openUpload("x.txt", c.type, {{static_cast<uint16_t>(c.type == 21 ? 20 : 1), c.type == 21 ? 4u : 2u}},
                        c.option);
    ASSERT_TRUE(readField(*u, 0, 0).ok);
    ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h)) << c.type;
    const Read second = readField(*u, 0, 1);
    EXPECT_EQ(second.value, c.second) << c.type << " " << c.option;
    EXPECT_EQ(second.status, kLuTfReadEndOfRecord) << c.type << " " << c.option;
  }
}

}  // namespace
