// Downloads into BIFF5/7 workbooks: what outside readers see, the layout of the workbook stream (row
// blocks, INDEX and DBCELL offsets, padding), worksheet names, long texts, refused types, temporary
// files and write failures.
#include <filesystem>

#include "tests/pcfiles/biff5_fixture.hpp"

namespace pctest {
namespace {

// Type, length and name of each column. The names never reach the cells in the tests that use this
// list: the first data row stands at row 0, because the names row is written only by its own call.
const std::vector<Field> kMixed = {{1, 10, u"NAME"}, {18, 8, u"AMOUNT"}, {2, 8, u"QTY"}, {17, 4, u"RATE"}};

TEST_F(BiffTest, DownloadReadsBackInOutsideReaders) {
  // The values cover a number held as text ("12.50", read back as 12.5) and a null. The null
  // leaves no cell at all, so the expected dump of row 1 starts at "1,1". In each dumped cell, the
  // digit after the position is 1 for text and 2 for a number.
  const Rows rows = {{"alpha", f8(1.5), "12.50", f4(2.25f)}, {std::nullopt, f8(-3), "-7", f4(0.5f)}};
  for (uint16_t type : {kLuTfPcBiff5, kLuTfPcBiff7}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(writeBook("book.xls", type, kMixed, rows));
    EXPECT_TRUE(heldIds().empty());
    const std::string seen = xlrd("book.xls");
    if (seen.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
    // Labels are in the OEM page of the request's default option; CODEPAGE says so.
    EXPECT_EQ(seen,
              "version 70 codepage 850\n"
              "sheet book 2 4\n"
              "0,0 1 'alpha' General\n0,1 2 1.5 General\n0,2 2 12.5 General\n0,3 2 2.25 General\n"
              "1,1 2 -3.0 General\n1,2 2 -7.0 General\n1,3 2 0.5 General\n");
  }
  // Both passes write the same file name, so what is converted here is the workbook of the last
  // pass, the BIFF7 one. The null shows up as an empty first CSV field.
  if (!haveProgram("ssconvert")) GTEST_SKIP() << "ssconvert is not installed";
  run("ssconvert " + dir.native("book.xls") + " " + dir.native("book.csv") + " 2>/dev/null");
  EXPECT_EQ(bytes("book.csv"), "alpha,1.5,12.5,2.25\n,-3,-7,0.5\n");
}

// A number text that holds no number is written as the text it is, not as a 0 that was never there; a
// text that starts with a number keeps that number.
TEST_F(BiffTest, NumberTextThatHoldsNoNumberIsKeptAsText) {
  const std::vector<Field> fields = {{2, 8, u"QTY"}};
  ASSERT_TRUE(writeBook("text.xls", kLuTfPcBiff5, fields, {{"12abc"}, {"abc"}, {"1,5"}}));
  const std::string seen = xlrd("text.xls");
  if (seen.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  // The number is read from the start of the text up to the first character that cannot belong to
  // it. "12abc" therefore gives 12 and "1,5" gives 1, as the comma is not taken as a decimal
  // point. "abc" has no leading number and becomes a text cell.
  EXPECT_EQ(seen,
            "version 70 codepage 850\n"
            "sheet text 3 1\n"
            "0,0 2 12.0 General\n1,0 1 'abc' General\n2,0 2 1.0 General\n");
}

TEST_F(BiffTest, StreamLayoutWithoutRows) {
  ASSERT_TRUE(writeBook("empty.xls", kLuTfPcBiff5, kMixed, {}));
  const std::string book = stream("empty.xls");
  ASSERT_EQ(book.size(), 4096u) << "padded to 4,096 bytes";
  const auto recs = biffRecords(book);
  ASSERT_FALSE(recs.empty());
  // The last record has a 4-byte header and no body, so the padding must begin right behind that
  // header and run to the end of the stream.
  EXPECT_EQ(book.substr(recs.back().offset + 4), std::string(4096 - recs.back().offset - 4, '\xFF'));
  // The worksheet: its BOUNDSHEET points at its BOF.
  size_t bof = 0;
  for (size_t i = 0; i < recs.size(); ++i)
    if (recs[i].type == 0x0085) bof = recs[i].u32(0);
  std::vector<uint16_t> sheet;
  // Records are kept by stream position, which drops the workbook globals in front of the
  // worksheet's BOF.
  for (const BiffRec& r : recs)
    if (r.offset >= bof) sheet.push_back(r.type);
  // The order is part of the check: it runs from BOF (0x0809) and INDEX (0x020B) through
  // DIMENSIONS (0x0200) to EOF (0x000A). Without rows there is neither a ROW (0x0208) nor a DBCELL
  // (0x00D7) between them.
  const std::vector<uint16_t> expected = {0x0809, 0x020B, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F,
                                          0x002A, 0x002B, 0x0082, 0x0080, 0x0225, 0x008C, 0x0081, 0x0014,
                                          0x0015, 0x0083, 0x0084, 0x00A1, 0x0055, 0x0200, 0x003D, 0x023E,
                                          0x001D, 0x000A};
  EXPECT_EQ(sheet, expected);
  for (const BiffRec& r : recs) {
    if (r.offset < bof) continue;
    if (r.type == 0x020B) {
      EXPECT_EQ(r.body.size(), 12u) << "an INDEX without blocks";
    }
    if (r.type == 0x0200) {
      // The explicit length 10 keeps the zero bytes in the expected string; without it the string
      // would end at the first one and be empty.
      EXPECT_EQ(r.body, std::string("\0\0\0\0\0\0\x04\0\0\0", 10)) << "0 rows, 4 columns";
    }
  }
  // The property stream is held to 4,096 bytes too, the size from which a compound file keeps a
  // stream in ordinary sectors and not in the mini stream.
  const std::string summary = stream("empty.xls", u"\x05SummaryInformation");
  ASSERT_EQ(summary.size(), 4096u);
  EXPECT_EQ(summary.substr(0, 4), std::string("\xFE\xFF\0\0", 4));
  EXPECT_NE(summary.find("Halcyra"), std::string::npos);
}

// A test-side walk of INDEX, DBCELL and ROW: no outside reader checks them.
TEST_F(BiffTest, RowBlocksAreFoundThroughIndexAndDbCell) {
  Rows rows;
  // A block holds up to 32 rows, so 33 rows is the smallest count that forces a second block, here
  // with a single row in it. Row 5 has a null first value.
  for (int i = 0; i < 33; ++i) rows.push_back({i == 5 ? Value() : Value("r" + std::to_string(i)), f8(i)});
  ASSERT_TRUE(writeBook("blocks.xls", kLuTfPcBiff5, {{1, 8, u"A"}, {18, 8, u"B"}}, rows));
  const std::string book = stream("blocks.xls");
  const auto recs = biffRecords(book);
  // Finds only a record that starts exactly at the offset. An offset that lands inside a record
  // gives nullptr, so the assertions below catch positions that are off by a few bytes.
  auto at = [&](size_t offset) -> const BiffRec* {
    for (const BiffRec& r : recs)
      if (r.offset == offset) return &r;
    return nullptr;
  };
  const BiffRec* index = nullptr;
  for (const BiffRec& r : recs)
    if (r.type == 0x020B) index = &r;
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->body.size(), 12u + 8u) << "two blocks";
  EXPECT_EQ(index->u16(6), 33);
  // The INDEX body has 12 fixed bytes, the last four of them the position of DEFCOLWIDTH. After
  // them comes one 4-byte DBCELL position for each block, at 12 and 16 here.
  const BiffRec* defColWidth = at(index->u32(8));
  ASSERT_NE(defColWidth, nullptr);
  EXPECT_EQ(defColWidth->type, 0x0055);
  size_t rowsSeen = 0;
  for (int block = 0; block < 2; ++block) {
    const BiffRec* dbcell = at(index->u32(12 + 4 * block));
    ASSERT_NE(dbcell, nullptr);
    ASSERT_EQ(dbcell->type, 0x00D7);
    // A DBCELL body is a 4-byte distance followed by 2 bytes for each row: 68 bytes make 32 rows,
    // 6 bytes make 1.
    const size_t inBlock = (dbcell->body.size() - 4) / 2;
    EXPECT_EQ(inBlock, block == 0 ? 32u : 1u);
    // The distance counts backwards from the DBCELL itself to the first ROW record of its block.
    const size_t firstRow = dbcell->offset - dbcell->u32(0);
    const BiffRec* row = at(firstRow);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, 0x0208);
    EXPECT_EQ(row->u16(0), block * 32);
    // The first cell offset counts from the end of the block's first ROW record, which takes 20
    // bytes (4 of header, 16 of body). Each later offset counts from the first cell of the row
    // before, so the position is summed up and not computed afresh for each row.
    size_t cell = firstRow + 20;
    for (size_t k = 0; k < inBlock; ++k) {
      cell += dbcell->u16(4 + 2 * k);
      const BiffRec* first = at(cell);
      ASSERT_NE(first, nullptr) << "row " << rowsSeen;
      // The row of the null first value starts at its second cell.
      EXPECT_EQ(first->type, rowsSeen == 5 ? 0x0203 : 0x0204);
      EXPECT_EQ(first->u16(0), rowsSeen);
      // The count runs on across the blocks, so in the second block it is 32 and matches the row
      // number stored in the cell.
      ++rowsSeen;
    }
  }
  EXPECT_EQ(rowsSeen, 33u);
  size_t rowRecords = 0;
  for (const BiffRec& r : recs) rowRecords += r.type == 0x0208;
  EXPECT_EQ(rowRecords, 33u) << "the row with a null first value has its ROW record";
}

// A number is added only when the download makes more than one worksheet. A base name from the INI
// file is cut to 10 characters, and a file name loses only its last extension ("c.d.xls" gives
// "c.d").
TEST_F(BiffTest, WorksheetNames) {
  struct Case {
    const char* file;
    std::optional<std::string> base;  // BaseSheetName
    std::vector<uint32_t> newSheets;
    const char* names;
  } cases[] = {
      {"c.xls", std::nullopt, {}, "c"},
      {"c.d.xls", std::nullopt, {1, 2}, "c.d 1|c.d 2|c.d 3"},
      {"x.xls", "Sheet", {1}, "Sheet 1|Sheet 2"},
      {"y.xls", "ABCDEFGHIJ", {}, "ABCDEFGHIJ"},
      {"z.xls", "ABCDEFGHIJK", {}, "ABCDEFGHIJ"},
  };
  // A worksheet name holds at most 255 bytes: the base of a file name of 255 characters gives way to the
  // number.
  const std::string longName(255, 'n'), longNames = std::string(253, 'n') + " 1|" + std::string(253, 'n') + " 2";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({longName.c_str(), std::nullopt, {1}, longNames.c_str()});
  for (const Case& c : all) {
    SCOPED_TRACE(c.file);
    // The INI file is rewritten for every case, empty if there is no base name, so that the name
    // of one case does not carry over to the next.
    put("HCYTFR.INI", c.base ? "[Halcyra Data Transfer]\r\nBaseSheetName=" + *c.base + "\r\n" : "");
    ASSERT_TRUE(writeBook(c.file, kLuTfPcBiff5, {{18, 8}}, {{f8(1)}, {f8(2)}, {f8(3)}}, Options().sheetsBefore(c.newSheets)));
    std::string names;
    // A BOUNDSHEET body holds the BOF position in 4 bytes, 2 bytes of flags, the name length at
    // byte 6 and the name from byte 7. The cast keeps a length of 255 from turning negative where
    // char is signed.
    for (const BiffRec& r : biffRecords(stream(c.file)))
      if (r.type == 0x0085) names += (names.empty() ? "" : "|") + r.body.substr(7, uint8_t(r.body[6]));
    EXPECT_EQ(names, c.names);
  }
  const std::string seen = xlrd("c.d.xls");
  if (seen.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  // Row numbers start again at 0 in each worksheet: the second data row, with value 2, is row 0 of
  // the second one.
  EXPECT_NE(seen.find("sheet c.d 2 1 1\n0,0 2 2.0 General\n"), std::string::npos) << seen;
}

// 255 characters is the longest text a cell takes here. One more is cut with a warning when the
// option has bit 0x4, and with option 0 a longer text ends the download with an error. Both report
// message 11.
TEST_F(BiffTest, LongTextsAreCutAsTheWarningOptionSays) {
  struct Case {
    size_t length;
    uint32_t showWarnings;
    bool ok;
    size_t written;
    uint32_t messageClass;  // 0: none
  } cases[] = {
      {255, 0, true, 255, 0},
      {256, 0x4, true, 255, hcy::kMessageClassWarning},
      {300, 0, false, 0, hcy::kMessageClassError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Messages and last code outlast a download, so they are reset here; otherwise the message
    // count of a later case would include the earlier ones.
    hcy::core().clearErrorHandle(errorHandle);
    api->SetLastCode(0);
    const bool ok = writeBook("t.xls", kLuTfPcBiff5, {{1, 400}}, {{std::string(c.length, 'x')}},
                              Options().warnings(c.showWarnings));
    EXPECT_EQ(ok, c.ok);
    const auto messages = held();
    if (c.messageClass == 0) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].messageClass, c.messageClass);
      EXPECT_EQ(messages[0].messageId, 11u);
      if (!c.ok) {
        EXPECT_EQ(api->LastCode(), kLuTfRcValueCut);
      }
    }
    if (!c.ok) continue;
    std::string label;
    // The text of a LABEL record starts at byte 8, after the row, the column, the format index and
    // the length, 2 bytes each.
    for (const BiffRec& r : biffRecords(stream("t.xls")))
      if (r.type == 0x0204) label = r.body.substr(8);
    EXPECT_EQ(label, std::string(c.written, 'x'));
  }
}

TEST_F(BiffTest, CutQuestionOutsideApiModeIsAskedOnce) {
  LuTfMessageReporter owned(kLuTfModeInteractive, ui.createWindow(u"owner", nullptr), 0);
  // Answer 1 lets the download go on and answer 2 ends it. Four texts are too long, yet one box is
  // expected either way: after answer 1 the other three are cut without a new question.
  for (auto [answers, ok] : {std::pair{std::vector<int32_t>{1}, true}, std::pair{std::vector<int32_t>{2}, false}}) {
    ui.clearShownMessageBoxes();
    ui.scriptMessageBoxAnswers(answers);
    const std::string text(256, 'y');
    EXPECT_EQ(writeBook("q.xls", kLuTfPcBiff5, {{1, 300}, {1, 300}}, {{text, text}, {text, text}},
                        Options().by(&owned)),
              ok);
    EXPECT_EQ(ui.shownMessageBoxes().size(), 1u);
  }
}

// The same column type gives a NUMBER cell (0x0203) for a binary value and a LABEL (0x0204) when
// the option delivers it as text, even though "2.5E0" would read as a number. Type 4 is refused
// with message 12.
TEST_F(BiffTest, DecimalFloatAndRefusedTypes) {
  const std::vector<Field> fields = {{22, 8, u"D"}};
  ASSERT_TRUE(writeBook("d1.xls", kLuTfPcBiff5, fields, {{f8(2.5)}}));
  ASSERT_TRUE(writeBook("d2.xls", kLuTfPcBiff5, fields, {{"2.5E0"}}, Options().decFloatText()));
  auto cellTypes = [&](const char* name) {
    std::vector<uint16_t> t;
    for (const BiffRec& r : biffRecords(stream(name)))
      if (r.type == 0x0203 || r.type == 0x0204) t.push_back(r.type);
    return t;
  };
  EXPECT_EQ(cellTypes("d1.xls"), std::vector<uint16_t>{0x0203});
  EXPECT_EQ(cellTypes("d2.xls"), std::vector<uint16_t>{0x0204});

  EXPECT_FALSE(writeBook("bad.xls", kLuTfPcBiff5, {{4, 4}}, {{std::string(4, '\1')}}));
  EXPECT_EQ(heldIds(), std::vector<uint32_t>{12});
  EXPECT_EQ(api->LastCode(), kLuTfRcFieldTypeNotAllowed);
}

TEST_F(BiffTest, TheWorkbookCodePageIsTheOneOfTheLabels) {
  // Option 0 hands OEM text to the writer, option 1 ANSI text, option 3 text of the page given. UTF-8
  // text (option 4) has no page that readers of the form accept: it is written in the ANSI page.
  struct Case {
    uint32_t convType;
    std::string label;
    const char* expected;
  } cases[] = {
      {0, "gr\x81\xE1", "version 70 codepage 850\nsheet u 1 1\n0,0 1 'grüß' General\n"},
      {1, "gr\xFC\xDF", "version 70 codepage 1252\nsheet u 1 1\n0,0 1 'grüß' General\n"},
      {4, "abc", "version 70 codepage 1252\nsheet u 1 1\n0,0 1 'abc' General\n"},
      {4, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "version 70 codepage 1252\nsheet u 1 1\n0,0 1 'grüß €' General\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.convType);
    ASSERT_TRUE(writeBook("u.xls", kLuTfPcBiff5, {{1, 20}}, {{c.label}}, Options().conv(c.convType)));
    const std::string seen = xlrd("u.xls");
    if (seen.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
    EXPECT_EQ(seen, c.expected);
  }
}

// The names row stands in the page of the labels under it.
TEST_F(BiffTest, TheNamesRowIsInThePageOfTheLabels) {
  for (const uint32_t option : {0u, 1u, 4u}) {
    SCOPED_TRACE(option);
    // The calls are made one by one here because the names row needs its own step, after the file
    // is created and before it is closed. The handle is freed last.
    LuTfPcFileHandle* h = handle(kLuTfPcBiff5, {{1, 20, u"GR\u00dcSSE"}});
    LuTfReceiveRequest request;
    request.ConvType = option;
    request.PCFile = path("n.xls");
    ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
    ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("n.xls").c_str(), true));
    ASSERT_TRUE(luTfPfcWriteFieldNames(api.get(), h, &request));
    ASSERT_TRUE(luTfPfcClose(api.get(), h, 1));
    luTfPfcFree(api.get(), h);
    const std::string seen = xlrd("n.xls");
    if (seen.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
    EXPECT_NE(seen.find("0,0 1 'GRÜSSE'"), std::string::npos) << seen;
  }
}

TEST_F(BiffTest, NoTemporaryFileIsLeft) {
  hcy::test::TempDir temp;
  // Pointing TMPDIR at an empty folder of the test's own means that whatever is counted there was
  // left by these downloads.
  hcy::test::ScopedEnv tmpdir("TMPDIR", temp.path());
  auto leftovers = [&] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp.path())) n += e.is_regular_file();
    return n;
  };
  ASSERT_TRUE(writeBook("ok.xls", kLuTfPcBiff5, {{18, 8}}, {{f8(1)}, {f8(2)}}, Options().sheetsBefore({1})));
  EXPECT_EQ(leftovers(), 0u);
  // A download that fails in its second worksheet.
  EXPECT_FALSE(writeBook("fail.xls", kLuTfPcBiff5, {{4, 4}}, {{}, {std::string(4, '\1')}}, Options().sheetsBefore({1})));
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(BiffTest, StorageErrorsAreReportedWithTheirTexts) {
  // API mode: the system text queued with the storage code.
  EXPECT_FALSE(writeBook("no/such/folder.xls", kLuTfPcBiff5, {{18, 8}}, {{f8(1)}}));
  EXPECT_EQ(api->LastCode(), hcy::kStgPathNotFound);
  ASSERT_EQ(held().size(), 1u);
  EXPECT_EQ(held()[0].text, hcy::systemErrorText(2));
  // Without an owner window the text goes to the console.
  LuTfMessageReporter console(kLuTfModeInteractive, 0, 0);
  // The console text is cleared first because the comparison is with the whole of it, including
  // the closing line break.
  ui.console.clear();
  EXPECT_FALSE(writeBook("no/such/folder.xls", kLuTfPcBiff5, {{18, 8}}, {{f8(1)}}, Options().by(&console)));
  EXPECT_EQ(ui.console, hcy::toUtf8(hcy::systemErrorText(2)) + "\n");
}

TEST_F(BiffTest, AFullDiskAtCloseIsReportedAndFails) {
  LuTfPcFileHandle* h = handle(kLuTfPcBiff5, {{18, 8}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("full.xls").c_str(), true));
  LuTfFieldDesc d = desc({18, 8});
  const std::string one = f8(1);
  ASSERT_TRUE(luTfPfcWriteField(api.get(), h, d, one.data(), 0, 0, false, 0, false));
  // Writes start to fail only after the field has been accepted, so the error has to come out of
  // the close call. The result is checked with EXPECT so that the switch is put back and the
  // handle freed even if the check fails.
  files.failWrites = true;
  EXPECT_FALSE(luTfPfcClose(api.get(), h, 1));
  files.failWrites = false;
  luTfPfcFree(api.get(), h);
  ASSERT_FALSE(held().empty());
  EXPECT_EQ(api->LastCode(), hcy::kStgMediumFull);
}

}  // namespace
}  // namespace pctest
