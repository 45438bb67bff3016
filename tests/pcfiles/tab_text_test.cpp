/*
 * Checks file type 14 by comparing the exact bytes that a write leaves on disk, and the value,
 * status and null indicator that a read returns. Writing tests go through the fixture's download,
 * or through writeRow where a field needs its own description. Reading tests put bytes in place or
 * use an earlier download, open an upload and ask for fields by index and row. Messages are
 * observed either as held entries of the api reporter or as console text of an interactive one.
 */
#include "pcfiles/formats/tab_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pcfiles/pc_file_fixture.hpp"

namespace {

using pctest::Field;
using Rows = std::vector<std::vector<std::string>>;

class TabText : public pctest::PcFileTest {
 protected:
  // One row of values with their own field descriptions (null and float values included).
  bool writeRow(const char* name, const std::vector<LuTfFieldDesc>& descs, const std::vector<const void*>& values,
                uint32_t fileOps = 0, bool replace = true) {
    // The handle's field list comes from the same descriptions that the writes use, so both agree
    // in number, order, type and length.
    std::vector<Field> fields;
    for (const LuTfFieldDesc& d : descs) fields.push_back({d.type, d.length});
    LuTfPcFileHandle* h = handle(14, fields);
    LuTfReceiveRequest request;
    request.FileOps = fileOps;
    bool ok = luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0) &&
              luTfPfcCreate(api.get(), 0, h, path(name).c_str(), replace);
    for (uint32_t i = 0; ok && i < descs.size(); ++i)
      ok = luTfPfcWriteField(api.get(), h, descs[i], values[i], i, 0, false, 0, false);
    // The close stands left of && so that it runs after a failed write too; the earlier failure
    // still makes the result false.
    ok = luTfPfcClose(api.get(), h, 1) && ok;
    luTfPfcFree(api.get(), h);
    return ok;
  }
};

// The field length stays 64 whatever the size of the value; only valueLength follows the text. The
// characters travel separately, so the caller must keep them alive until the write returns.
LuTfFieldDesc valueDesc(uint16_t type, const std::string& value) {
  LuTfFieldDesc d = pctest::desc({type, 64});
  d.valueLength = value.size();
  return d;
}

using pctest::run;

// ---------------------------------------------------------------------------------------------------
// Writing.

TEST_F(TabText, RecordsAreTabSeparatedLines) {
  const std::vector<Field> fields{{1, 5}, {1, 5}, {2, 8}};
  ASSERT_TRUE(download("t.txt", 14, fields, {{"a", "", "5.50"}, {"b c", "d", "0012"}}));
  EXPECT_EQ(bytes("t.txt"), "a\t\t5.5\r\nb c\td\t12\r\n");
}

// FileOps 0x10000 keeps leading zeros, while trailing zeros after the decimal point go either way:
// "007.10" gives "7.1" or "007.1". "0.0" loses its point as well, "1200" has no point and keeps
// its zeros, and an empty value still writes "0".
TEST_F(TabText, NumberTextWithAndWithoutLeadingZeros) {
  struct Case {
    std::string value;
    uint32_t fileOps;
    std::string written;
  } const cases[] = {
      {"007.10", 0, "7.1"},   {"007.10", 0x10000, "007.1"}, {"000", 0, "0"},     {"000", 0x10000, "000"},
      {"   ", 0x10000, "  0"}, {"", 0x10000, "0"},          {"", 0, "0"},        {"0.0", 0, "0"},
      {"1200", 0, "1200"},    {" 12.50 ", 0, "12.5"},
  };
  for (const Case& c : cases) {
    const LuTfFieldDesc d = valueDesc(2, c.value);
    ASSERT_TRUE(writeRow("n.txt", {d}, {c.value.data()}, c.fileOps)) << c.value;
    EXPECT_EQ(bytes("n.txt"), c.written + "\r\n") << "'" << c.value << "' with FileOps " << c.fileOps;
  }
}

TEST_F(TabText, NullFloatSpecialWordAndUnheldTypes) {
  luTfGlobals().specialWords[kLuTfInfinity] = u"Infinity";
  luTfGlobals().specialWords[kLuTfNegativeNaN] = u"-NaN";
  // The indicator is set over a real value, "zz", so the empty second column proves that the
  // indicator wins over the data.
  LuTfFieldDesc null = valueDesc(1, "zz");
  null.nullIndicator = 1;
  const double d = 2.5;
  LuTfFieldDesc f = pctest::desc({18, 8});
  const std::string inf = "INFINITY", nan = "-nan", plain = "1.5E+3", hex = "ab";
  ASSERT_TRUE(writeRow("s.txt",
                       {valueDesc(1, "x"), null, f, valueDesc(22, inf), valueDesc(22, nan), valueDesc(22, plain),
                        valueDesc(3, hex)},
                       {"x", "zz", &d, inf.data(), nan.data(), plain.data(), hex.data()}));
  // Seven fields make six tabs. The type 3 value is left out without failing the write, but its
  // tab stays, so columns keep their places. INFINITY comes out as INF although its special word
  // was set to "Infinity".
  EXPECT_EQ(bytes("s.txt"), "x\t\t2.5\tINF\t-NaN\t1.5E+3\t\r\n");
  const double large = 0x1p220;  // 2^220: 67 digits, exact in binary
  ASSERT_TRUE(writeRow("l.txt", {f}, {&large}));
  EXPECT_EQ(bytes("l.txt"), "1684996666696914987166688442938726917102321526408785780068975640576.\r\n")
      << "a large float keeps all its digits";
}

TEST_F(TabText, RecordLongerThanItsBufferIsRefused) {
  const std::string big(40000, 'x');
  // With the tab between them the two values need 80001 bytes, and the record is refused as a
  // whole: not even the first value reaches the file.
  EXPECT_FALSE(writeRow("big.txt", {valueDesc(1, big), valueDesc(1, big)}, {big.data(), big.data()}));
  EXPECT_EQ(heldIds().back(), 13u);
  EXPECT_EQ(api->LastCode(), 7013u);
  EXPECT_EQ(bytes("big.txt"), "") << "nothing of the record is written";
  // One byte less than the limit with its CR LF still fits.
  const std::string fits(LuTfTabTextFile::kRecordLimit - 2, 'y');
  ASSERT_TRUE(writeRow("big.txt", {valueDesc(1, fits)}, {fits.data()}));
  // The value's kRecordLimit - 2 characters and the CR LF add up to exactly kRecordLimit bytes, so
  // a record may fill the limit completely.
  EXPECT_EQ(bytes("big.txt").size(), LuTfTabTextFile::kRecordLimit);
}

TEST_F(TabText, AppendingOverwritesAnEndMark) {
  struct Case {
    std::string before, after;
  } const cases[] = {{"x\r\n\x1A", "x\r\ny\r\n"}, {"x\r\n", "x\r\ny\r\n"}, {"", "y\r\n"}};
  for (const Case& c : cases) {
    put("ap.txt", c.before);
    ASSERT_TRUE(download("ap.txt", 14, {{1, 3}}, {{"y"}}, false, 0, false));
    EXPECT_EQ(bytes("ap.txt"), c.after);
  }
  // The appended record can be read back.
  auto u = openUpload("ap.txt", 14, {{1, 3}});
  // "y" is in row 0 only because the last case of the loop started from an empty file; after
  // either of the other cases row 0 would hold "x".
  EXPECT_EQ(readField(*u, 0, 0).value, "y");
  EXPECT_FALSE(download("missing.txt", 14, {{1, 3}}, {{"y"}}, false, 0, false)) << "appending needs the file";
}

TEST_F(TabText, FailedWriteFailsTheLastField) {
  files.failWrites = true;
  // Only the overall result is visible here, so this proves that a failed write is not swallowed,
  // not which call reports it.
  EXPECT_FALSE(download("fw.txt", 14, {{1, 3}, {1, 3}}, {{"a", "b"}}));
  files.failWrites = false;
}

TEST_F(TabText, OtherProgramsReadTheDownload) {
  ASSERT_TRUE(download("o.txt", 14, {{1, 5}, {1, 5}, {2, 8}}, {{"a", "", "5.50"}, {"b c", "d", "0012"}}));
  const std::string file = dir.native("o.txt");
  if (pctest::haveProgram("python3")) {
    EXPECT_EQ(run("python3 -c \"import csv,sys; r=csv.reader(open(sys.argv[1],newline=''),delimiter='\\t',"
                  "quoting=csv.QUOTE_NONE); print([x for x in r])\" '" + file + "'"),
              "[['a', '', '5.5'], ['b c', 'd', '12']]\n");
  }
  if (pctest::haveProgram("ssconvert")) {
    const std::string out = dir.native("o.csv");
    run("ssconvert --import-type=Gnumeric_stf:stf_csvtab '" + file + "' '" + out + "' 2>/dev/null");
    // The quotes around "b c" come from the converter's own CSV output; the tab text file has
    // none.
    EXPECT_EQ(hcy::test::readFile(out), "a,,5.5\n\"b c\",d,12\n");
  }
}

// ---------------------------------------------------------------------------------------------------
// Reading.

TEST_F(TabText, ReaderCases) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<Field> fields;
    // The status is a sum of bits: 2 for an empty field that cannot be null, 4 for the field that
    // ends its line, 8 for the end of the data. So 6 is an empty last field and 12 a last field
    // without an LF.
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> reads;  // value, status, null
  } const cases[] = {
      {"a full line", "a\tb\t12\r\n", {{1, 3}, {1, 3}, {2, 8}}, {{"a", 0, 0}, {"b", 0, 0}, {"12", 4, 0}}},
      {"a short line ends on the field that meets its LF", "a\r\nb\tc\r\n", {{1, 3}, {1, 3}},
       {{"a", 4, 0}, {"b", 0, 0}, {"c", 4, 0}}},
      {"empty fields: null where allowed, else bit 2", "\t\r\n",
       {{1, 3, u"A", kLuTfFieldNullable}, {1, 3}}, {{"", 0, 1}, {"", 6, 0}}},
      {"the end of the data without an LF", "a\tb", {{1, 3}, {1, 3}}, {{"a", 0, 0}, {"b", 12, 0}}},
      {"LF alone ends a record", "a\tb\nc\td\n", {{1, 3}, {1, 3}}, {{"a", 0, 0}, {"b", 4, 0}, {"c", 0, 0}, {"d", 4, 0}}},
      {"Ctrl-Z ends the data", "a\tb\r\n\x1A" "c\td\r\n", {{1, 3}, {1, 3}}, {{"a", 0, 0}, {"b", 4, 0}}},
  };
  for (const Case& c : cases) {
    put("r.txt", c.content);
    auto u = openUpload("r.txt", 14, c.fields);
    uint32_t index = 0, row = 0;
    for (const auto& [value, status, null] : c.reads) {
      const Read got = readField(*u, index, row);
      ASSERT_TRUE(got.ok) << c.what;
      EXPECT_EQ(got.value, value) << c.what;
      EXPECT_EQ(got.status, status) << c.what << " field " << index;
      EXPECT_EQ(got.field.nullIndicator, null) << c.what;
      // Advances as a caller would: after "a\r\n" the status 4 sends the next read to field 0 of
      // row 1, although field 1 of row 0 was never read.
      if ((status & kLuTfReadEndOfRecord) || ++index == c.fields.size()) index = 0, ++row;
    }
    EXPECT_EQ(readField(*u, 0, row).status & kLuTfReadEndOfData, kLuTfReadEndOfData) << c.what;
  }
}

TEST_F(TabText, RoundTripAndSkippingTheRestOfALine) {
  ASSERT_TRUE(download("rt.txt", 14, {{1, 5}, {2, 8}, {1, 5}}, {{"ab", "0012.500", "x"}, {"cd", "-3", "y"}}));
  auto u = openUpload("rt.txt", 14, {{1, 5}, {2, 8}});
  EXPECT_EQ(readField(*u, 0, 0).value, "ab");
  const Read n = readField(*u, 1, 0);
  EXPECT_EQ(n.value, "12.5");
  EXPECT_EQ(n.status, 0u) << "the line goes on";
  // The file has a third column that the upload does not describe, so the rest of each line must
  // be skipped before field 0 of the next row is read.
  ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h));
  EXPECT_EQ(readField(*u, 0, 1).value, "cd");
  EXPECT_EQ(readField(*u, 1, 1).value, "-3");
  ASSERT_TRUE(luTfPfcSkippExtraData(api.get(), u->h));
  EXPECT_EQ(readField(*u, 0, 2).status & kLuTfReadEndOfData, kLuTfReadEndOfData);
  // Starts as true so that the later check proves the call cleared it.
  bool namesRow = true;
  EXPECT_TRUE(luTfPfcCheckHeaderRow(api.get(), u->h, &namesRow, false));
  EXPECT_FALSE(namesRow) << "tab text has no names-row test";
}

TEST_F(TabText, CutsInApiMode) {
  put("c.txt", "abcdef\t1234567890123456789012345678901234567890123456789012345678901234567890\r\n");
  {
    auto u = openUpload("c.txt", 14, {{1, 3}, {2, 80}});
    // The option must be set before the read: the same cut without it makes the read fail, as the
    // end of this test shows.
    api->SetWarningOption(kLuTfWarnAccept);
    const Read a = readField(*u, 0, 0);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, "abc");
    EXPECT_EQ(a.status, kLuTfReadCut);
    EXPECT_EQ(held().back().messageId, 11u);
    EXPECT_EQ(held().back().messageClass, hcy::kMessageClassWarning);
    EXPECT_EQ(u->request.engineFlags[0], 1) << "the accepted warning is marked in the request";
    const Read b = readField(*u, 1, 0);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.value, "0") << "a cut number becomes 0";
    EXPECT_EQ(b.status, kLuTfReadCut | kLuTfReadEndOfRecord);
  }
  auto u = openUpload("c.txt", 14, {{1, 3}, {2, 80}});
  api->SetWarningOption(0);
  EXPECT_FALSE(readField(*u, 0, 0).ok) << "a cut the caller does not accept fails the read";
  EXPECT_EQ(api->LastCode(), 7009u);
}

TEST_F(TabText, CutsOutsideApiModeAreHandledOncePerFile) {
  LuTfMessageReporter console(kLuTfModeInteractive, 0, 0);
  put("k.txt", "abcdefg\thijklmn\r\n");
  {
    auto u = openUpload("k.txt", 14, {{1, 3}, {1, 3}});
    EXPECT_FALSE(readField(*u, 0, 0, &console).ok) << "without ShowWarnings bit 0 the printed warning stops";
    EXPECT_NE(ui.console.find("longer than its field"), std::string::npos);
  }
  // Emptied so that the count below covers the second upload alone, where two fields are cut but
  // one warning is printed.
  ui.console.clear();
  auto u = openUpload("k.txt", 14, {{1, 3}, {1, 3}});
  u->request.properties.ShowWarnings = 1;
  const Read a = readField(*u, 0, 0, &console);
  const Read b = readField(*u, 1, 0, &console);
  EXPECT_TRUE(a.ok && b.ok);
  EXPECT_EQ(b.value, "hij");
  EXPECT_EQ(u->request.engineFlags[0], 1);
  size_t printed = 0;
  for (size_t p = ui.console.find("longer than its field"); p != std::string::npos;
       p = ui.console.find("longer than its field", p + 1))
    ++printed;
  EXPECT_EQ(printed, 1u);
}

}  // namespace
