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

// Runs a shell command and gives its standard output.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}
bool haveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// ---------------------------------------------------------------------------------------------------
// Type 1: fixed positions, CR LF, end mark.

TEST_F(TextRecords, FixedPositionRecordsWithAndWithoutTrim) {
  const std::vector<Field> fields{{1, 4}, {2, 5}, {1, 3}, {1, 3}};
  struct Case {
    const char* what;
    Rows rows;
    bool trim;
    std::string expected;
  };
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
  const Case cases[] = {
      {1, "xy\r\n\x1A", "xy\r\nab\r\n"},
      {1, "xy\r\n", "xy\r\nab\r\n"},
      {1, "", "ab\r\n"},
      {3, "\"xy\"\r\n\x1A", "\"xy\"\r\n\"ab\"\r\n\x1A"},
      {21, "x\x1A", std::string("x\x1A" "a\0b\0\r\0\n\0", 10)},
  };
  for (const Case& c : cases) {
    put("a.txt", c.before);
    ASSERT_TRUE(download("a.txt", c.type, c.type == 21 ? std::vector<Field>{{1, 2}} : fields, {{"ab"}}, false,
                         c.type == 21 ? 5 : 0, false))
        << c.type;
    EXPECT_EQ(bytes("a.txt"), c.after) << c.type << " " << c.before.size();
  }
}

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
  d.valueLength = big.size();
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, d, big.data(), 0, 0, false, 0, false));
  luTfPfcClose(api.get(), h, 1);
  luTfPfcFree(api.get(), h);
  const std::string out = bytes("o.txt");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_EQ(out.size(), 2 + 67u);
}

TEST_F(TextRecords, FixedPositionsReadByAnotherProgram) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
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
  std::vector<std::vector<std::pair<std::string, uint32_t>>> records;  // value and status per field
  std::vector<std::vector<uint32_t>> nulls;
};

TEST_F(TextRecords, LineReaderCases) {
  const std::vector<Field> tn{{1, 4, u"T", 0}, {2, 3, u"N", 0}, {1, 2, u"U", 0}};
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
  ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h));
  got = readField(*u, 0, 1);
  EXPECT_EQ(got.value, "efgh");
  EXPECT_EQ(got.status, kLuTfReadEndOfRecord);
  got = readField(*u, 0, 2);
  EXPECT_EQ(got.status, kLuTfReadEndOfData);
}

TEST_F(TextRecords, BlankValuesOfHostNullableColumnsAreNull) {
  put("n.txt", "    ab\r\n");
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

}  // namespace
