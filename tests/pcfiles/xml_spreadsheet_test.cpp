// PC file type 22 through the layer: workbooks written as a download writes them (checked byte for byte,
// with xmllint and with gnumeric's ssconvert), and workbooks read as an upload reads them, including
// files that must be refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pcfiles/formats/xml_spreadsheet.hpp"
#include "platform/xml.hpp"
#include "tests/pcfiles/pc_file_fixture.hpp"

namespace pctest {
namespace {

constexpr uint16_t kXml = 22;
constexpr uint32_t kUtf8 = 4;
constexpr uint32_t kAnsi = 1;

const std::string kHeader =
    "<?xml version=\"1.0\"?>\r\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
    " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"
    "<DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">\r\n"
    "<Author>Orvantis</Author>\r\n"
    "</DocumentProperties>\r\n"
    "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">\r\n"
    "</ExcelWorkbook>\r\n"
    "<Worksheet ss:Name=\"Sheet1\">\r\n"
    "<Table>\r\n";
const std::string kTrailer = "</Table>\r\n</Worksheet>\r\n</Workbook>\r\n";

std::string bytesOf(double d) {
  std::string s(sizeof d, '\0');
  std::memcpy(s.data(), &d, sizeof d);
  return s;
}
std::string bytesOf(float f) {
  std::string s(sizeof f, '\0');
  std::memcpy(s.data(), &f, sizeof f);
  return s;
}

// A workbook file by hand: the header of the format, then the worksheets' XML.
std::string workbook(const std::string& sheets) {
  return "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n" +
         sheets + "</Workbook>\n";
}
std::string sheet(const std::string& rows) { return "<Worksheet ss:Name=\"S\"><Table>\n" + rows + "</Table></Worksheet>\n"; }
std::string str(const std::string& v) { return "<Cell><Data ss:Type=\"String\">" + v + "</Data></Cell>"; }
std::string num(const std::string& v) { return "<Cell><Data ss:Type=\"Number\">" + v + "</Data></Cell>"; }
std::string row(const std::string& cells) { return "<Row>" + cells + "</Row>\n"; }

class XmlSpreadsheetTest : public PcFileTest {
 protected:
  // Writes the rows as the download engine does: header, cells (a new worksheet before each row index
  // listed), trailer; then the layer's close and free.
  bool write(const char* name, const std::vector<Field>& fields, const std::vector<std::vector<std::string>>& rows,
             uint32_t option = kUtf8, const char16_t* decimal = u".", std::vector<size_t> newSheetBefore = {}) {
    LuTfPcFileHandle* h = handle(kXml, fields, decimal);
    h->codePageOption = option;
    LuTfReceiveRequest request;
    bool ok = luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, decimal, 0) &&
              luTfPfcCreate(api.get(), 0, h, path(name).c_str(), true);
    LuTfXMLSpreadsheetWriter* writer = ok ? hcy::xmlSpreadsheetWriter(*h) : nullptr;
    ok = ok && writer != nullptr && writer->WriteHeader();
    for (size_t r = 0; ok && r < rows.size(); ++r) {
      for (size_t s : newSheetBefore)
        if (s == r) ok = ok && writer->NextSheet();
      for (uint32_t i = 0; ok && i < rows[r].size(); ++i) {
        LuTfFieldDesc d = desc(fields[i]);
        d.valueLength = rows[r][i].size();
        ok = luTfPfcWriteField(api.get(), h, d, rows[r][i].data(), i, static_cast<uint32_t>(r), false, option, false);
      }
    }
    ok = ok && writer->WriteTrailer();
    ok = luTfPfcClose(api.get(), h, 1) && ok;
    luTfPfcFree(api.get(), h);
    return ok;
  }

  bool wellFormed(const char* name) {
    return std::system(("xmllint --noout '" + dir.native(name) + "' 2>/dev/null").c_str()) == 0;
  }
  // The cells as gnumeric reads them, one CSV text per worksheet.
  std::vector<std::string> sheetsRead(const char* name) {
    const std::string out = dir.native("sheet_%n.csv");
    run("ssconvert --import-type=Gnumeric_Excel:excel_xml -S '" + dir.native(name) + "' '" + out + "' 2>&1");
    std::vector<std::string> sheets;
    for (int i = 0;; ++i) {
      const std::string file = dir.native("sheet_" + std::to_string(i) + ".csv");
      if (!std::ifstream(file).good()) break;
      sheets.push_back(hcy::test::readFile(file));
      std::remove(file.c_str());
    }
    return sheets;
  }

  // Reads every record as the upload engine does: rows counted from 1 (2 after a names row), the
  // fields after an ended record empty, extra data skipped; up to the end of the data or a failure.
  struct Upload2 {
    std::vector<std::vector<Read>> records;
    bool namesRow = false;
    bool failed = false;
  };
  Upload2 upload(const char* name, const std::vector<Field>& fields, LuTfMessageReporter* reporter = nullptr,
                 const char16_t* decimal = u".") {
    LuTfMessageReporter* r = reporter ? reporter : api.get();
    Upload2 out;
    Upload u;
    u.h = handle(kXml, fields, decimal);
    u.request.ConvType = kUtf8;
    if (!luTfPfcSendFileInit(r, u.h, &u.request, u.h->fields.data(), u.h->fieldCount(), decimal, 65536) ||
        !luTfPfcOpen(r, u.h, path(name).c_str()) || !luTfPfcCheckHeaderRow(r, u.h, &out.namesRow, false)) {
      out.failed = true;
      return out;
    }
    for (uint32_t rowNumber = out.namesRow ? 2 : 1;; ++rowNumber) {
      std::vector<Read> record;
      uint32_t status = 0;
      for (uint32_t i = 0; i < fields.size(); ++i) {
        if (i > 0 && (status & kLuTfReadEndOfRecord)) {
          record.push_back(Read{true, kLuTfReadEmpty | kLuTfReadEndOfRecord, "", {}});
          continue;
        }
        Read f = readField(u, i, rowNumber, r);
        status = f.status;
        if (!f.ok) {
          out.failed = true;
          return out;
        }
        if (i == 0 && (status & kLuTfReadEndOfData)) return out;
        record.push_back(f);
      }
      if (!(status & (kLuTfReadEndOfRecord | kLuTfReadEndOfData))) luTfPfcSkippExtraData(r, u.h);
      out.records.push_back(record);
      if (status & kLuTfReadEndOfData) return out;
    }
  }
  static std::vector<std::vector<std::string>> values(const Upload2& u) {
    std::vector<std::vector<std::string>> out;
    for (const auto& record : u.records) {
      out.emplace_back();
      for (const Read& f : record)
        out.back().push_back(f.field.nullIndicator ? "<null>" : (f.status & kLuTfReadEmpty) ? "<empty>" : f.value);
    }
    return out;
  }
};

using Rows = std::vector<std::vector<std::string>>;

// ---- Writing

TEST_F(XmlSpreadsheetTest, WorkbookByteForByte) {
  const std::vector<Field> fields = {{kLuTfFieldChar, 10, u"A"}, {kLuTfFieldChar, 10, u"B"}, {kLuTfFieldNumericText, 9, u"C"}};
  ASSERT_TRUE(write("w.xml", fields, {{"a", "", "5"}, {"   ", "", ""}, {"x", "y  ", "  -1.5"}}));
  EXPECT_EQ(bytes("w.xml"), kHeader +
                                " <Row>\r\n"
                                "  <Cell><Data ss:Type=\"String\">a</Data></Cell>\r\n"
                                "  <Cell ss:Index=\"3\"><Data ss:Type=\"Number\">5</Data></Cell>\r\n"
                                " </Row>\r\n"
                                " <Row ss:Index=\"3\">\r\n"
                                "  <Cell><Data ss:Type=\"String\">x</Data></Cell>\r\n"
                                "  <Cell><Data ss:Type=\"String\">y</Data></Cell>\r\n"
                                "  <Cell><Data ss:Type=\"Number\">-1.5</Data></Cell>\r\n"
                                " </Row>\r\n" +
                                kTrailer);
  EXPECT_TRUE(wellFormed("w.xml"));
  EXPECT_EQ(sheetsRead("w.xml"), (std::vector<std::string>{"a,,5\n,,\nx,y,-1.5\n"}));
}

TEST_F(XmlSpreadsheetTest, DownloadWithoutRows) {
  ASSERT_TRUE(write("e.xml", {{kLuTfFieldChar, 4}}, {}));
  EXPECT_EQ(bytes("e.xml"), kHeader + kTrailer);
  EXPECT_TRUE(wellFormed("e.xml"));
}

TEST_F(XmlSpreadsheetTest, SheetChange) {
  ASSERT_TRUE(write("s.xml", {{kLuTfFieldChar, 4}}, {{"a"}, {""}, {"b"}, {"c"}}, kUtf8, u".", {3}));
  const std::string text = bytes("s.xml");
  EXPECT_NE(text.find(" <Row ss:Index=\"3\">\r\n  <Cell><Data ss:Type=\"String\">b</Data></Cell>\r\n </Row>\r\n"
                      "</Table>\r\n</Worksheet>\r\n<Worksheet ss:Name=\"Sheet2\">\r\n<Table>\r\n"
                      " <Row>\r\n  <Cell><Data ss:Type=\"String\">c</Data></Cell>\r\n </Row>\r\n" + kTrailer),
            std::string::npos)
      << text;
  EXPECT_TRUE(wellFormed("s.xml"));
  EXPECT_EQ(sheetsRead("s.xml"), (std::vector<std::string>{"a\n\nb\n", "c\n"}));
}

// Texts that the markup, the code page or a control character could break; each must reach a reader of
// the file as it was.
TEST_F(XmlSpreadsheetTest, TextsArriveAsTheyWere) {
  struct Case {
    const char* name;
    uint32_t option;
    std::string value;     // as the engine delivers it
    std::string escaped;   // in the file
    std::string read;      // as ssconvert reads it (CSV)
  };
  const Case cases[] = {
      {"markup", kUtf8, "a<b & \"c\" 'd' >", "a&lt;b &amp; &quot;c&quot; &#39;d&#39; &gt;", "\"a<b & \"\"c\"\" 'd' >\""},
      {"equals and percent", kUtf8, "x=1,50%", "x&#61;1,50&#37;", "\"x=1,50%\""},
      {"utf-8 text", kUtf8, "caf\xC3\xA9\xE4\xB8\xAD", "caf\xC3\xA9\xE4\xB8\xAD", "caf\xC3\xA9\xE4\xB8\xAD"},
      {"ansi text", kAnsi, "caf\xE9\x80", "caf\xC3\xA9\xE2\x82\xAC", "caf\xC3\xA9\xE2\x82\xAC"},
      {"control characters", kUtf8, "a\x01\x1F" "b\nc", "ab\nc", "\"ab\nc\""},
      {"broken utf-8", kUtf8, "a\xFF" "b", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write("t.xml", {{kLuTfFieldChar, 40}}, {{c.value}}, c.option));
    EXPECT_NE(bytes("t.xml").find("<Data ss:Type=\"String\">" + c.escaped + "</Data>"), std::string::npos)
        << bytes("t.xml");
    EXPECT_TRUE(wellFormed("t.xml"));
    EXPECT_EQ(sheetsRead("t.xml"), (std::vector<std::string>{c.read + "\n"}));
  }
}

// Number cells always take '.'; floats arrive binary unless marked as text.
TEST_F(XmlSpreadsheetTest, NumberCells) {
  Field asText{kLuTfFieldFloat8, 8, u"T", 0};
  struct Case {
    const char* name;
    Field field;
    std::string value;
    const char16_t* decimal;
    std::string cell;
  };
  const Case cases[] = {
      {"number text with a comma", {kLuTfFieldNumericText, 9}, "  12,50", u",", "<Data ss:Type=\"Number\">12.50</Data>"},
      {"double", {kLuTfFieldFloat8, 8}, bytesOf(1200.5), u".", "<Data ss:Type=\"Number\">1200.5</Data>"},
      {"small double", {kLuTfFieldFloat8, 8}, bytesOf(1e-9), u".", "<Data ss:Type=\"Number\">1e-09</Data>"},
      {"float", {kLuTfFieldFloat4, 4}, bytesOf(0.1f), u".", "<Data ss:Type=\"Number\">0.1</Data>"},
      {"not a number", {kLuTfFieldFloat8, 8}, bytesOf(std::nan("")), u".", "<Data ss:Type=\"String\">nan</Data>"},
      {"decimal float text is a string", {kLuTfFieldDecFloat, 8}, "1.5", u".", "<Data ss:Type=\"String\">1.5</Data>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write("n.xml", {c.field}, {{c.value}}, kUtf8, c.decimal));
    EXPECT_NE(bytes("n.xml").find(c.cell), std::string::npos) << bytes("n.xml");
  }
  asText.flags = kLuTfFieldNumberAsText;
  ASSERT_TRUE(write("n.xml", {asText}, {{" 2.25"}}));
  EXPECT_NE(bytes("n.xml").find("<Data ss:Type=\"Number\">2.25</Data>"), std::string::npos);
  EXPECT_EQ(sheetsRead("n.xml"), (std::vector<std::string>{"2.25\n"}));
}

// A row larger than the row text's room goes out in parts and stays whole.
TEST_F(XmlSpreadsheetTest, RowsLargerThanTheRowRoom) {
  const std::string big(40000, 'x');
  const std::string quotes(30000, '"');  // each becomes six bytes
  ASSERT_TRUE(write("big.xml", {{kLuTfFieldChar, 40000}, {kLuTfFieldChar, 40000}, {kLuTfFieldChar, 40000}},
                    {{big, quotes, big}, {"a", "b", "c"}}));
  EXPECT_TRUE(wellFormed("big.xml"));
  Upload2 u = upload("big.xml", {{kLuTfFieldChar, 40000}, {kLuTfFieldChar, 40000}, {kLuTfFieldChar, 40000}});
  ASSERT_FALSE(u.failed);
  ASSERT_EQ(u.records.size(), 2u);
  EXPECT_TRUE(u.records[0][0].value == big);
  EXPECT_TRUE(u.records[0][1].value == quotes);
  EXPECT_EQ(values(u)[1], (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(XmlSpreadsheetTest, FailedWritesFail) {
  LuTfPcFileHandle* h = handle(kXml, {{kLuTfFieldChar, 4}});
  LuTfReceiveRequest request;
  ASSERT_TRUE(luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0));
  ASSERT_TRUE(luTfPfcCreate(api.get(), 0, h, path("f.xml").c_str(), true));
  LuTfXMLSpreadsheetWriter* writer = hcy::xmlSpreadsheetWriter(*h);
  ASSERT_NE(writer, nullptr);
  files.failWrites = true;
  // The header and the cells wait in the file's buffer; the trailer closes the file, and the bytes that
  // cannot reach it fail the trailer with the disk's error.
  EXPECT_TRUE(writer->WriteHeader());
  LuTfFieldDesc d = desc({kLuTfFieldChar, 4});
  d.valueLength = 1;
  EXPECT_TRUE(luTfPfcWriteField(api.get(), h, d, "a", 0, 0, false, kUtf8, false));
  EXPECT_FALSE(writer->WriteTrailer());
  EXPECT_EQ(api->LastCode(), 112u);
  EXPECT_FALSE(heldIds().empty());
  files.failWrites = false;
  luTfPfcFree(api.get(), h);
}

// ---- Reading

TEST_F(XmlSpreadsheetTest, WrittenWorkbookReadsBack) {
  const std::vector<Field> fields = {{kLuTfFieldChar, 10, u"NAME"}, {kLuTfFieldNumericText, 20, u"N", kLuTfFieldNullable},
                                     {kLuTfFieldChar, 10, u"NOTE", kLuTfFieldNullable}};
  ASSERT_TRUE(write("rt.xml", fields, {{"caf\xC3\xA9", "1.5", "a<b"}, {"x", "", ""}, {"y", "-2", "z"}}));
  Upload2 u = upload("rt.xml", fields);
  ASSERT_FALSE(u.failed);
  EXPECT_FALSE(u.namesRow);
  EXPECT_EQ(values(u), (Rows{{"caf\xC3\xA9", "1.5", "a<b"}, {"x", "<null>", "<null>"}, {"y", "-2", "z"}}));
  EXPECT_TRUE(heldIds().empty());
}

TEST_F(XmlSpreadsheetTest, NamesRow) {
  const std::vector<Field> fields = {{kLuTfFieldChar, 10, u"Name"}, {kLuTfFieldChar, 10, u"Stra\u00DFe"}};
  struct Case {
    const char* name;
    std::string first;
    bool namesRow;
  };
  const Case cases[] = {
      {"same names", str("Name") + str("Stra\xC3\x9F" "e"), true},
      {"case ignored", str("NAME") + str("STRA\xC3\x9F" "E"), true},
      {"one name differs", str("Name") + str("Street"), false},
      {"a number is no name", str("Name") + num("1"), false},
      {"names out of place", "<Cell ss:Index=\"2\"><Data ss:Type=\"String\">Name</Data></Cell>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("n.xml", workbook(sheet(row(c.first) + row(str("a") + str("b")))));
    Upload2 u = upload("n.xml", fields);
    ASSERT_FALSE(u.failed);
    EXPECT_EQ(u.namesRow, c.namesRow);
    ASSERT_EQ(u.records.size(), c.namesRow ? 1u : 2u);
    EXPECT_EQ(values(u).back(), (std::vector<std::string>{"a", "b"}));
  }
}

TEST_F(XmlSpreadsheetTest, GapsExtraCellsAndTypes) {
  const std::vector<Field> fields = {{kLuTfFieldChar, 10, u"A", kLuTfFieldNullable}, {kLuTfFieldChar, 10, u"B"},
                                     {kLuTfFieldNumericText, 20, u"C", kLuTfFieldNullable}};
  put("g.xml", workbook(sheet(
                   row("<Cell ss:Index=\"3\"><Data ss:Type=\"Number\">.5</Data></Cell>") +   // A and B missing
                   row(str("a") + str("b") + num("1") + str("extra") + str("more")) +        // two cells too many
                   "<Row ss:Index=\"5\">" + str("c") + "</Row>" +                             // rows 3 and 4 empty
                   row(str("d") + "<Cell><Data ss:Type=\"string\">e</Data></Cell>" +
                       "<Cell><Data ss:Type=\"NUMBER\">.25</Data></Cell>"))));
  Upload2 u = upload("g.xml", fields);
  ASSERT_FALSE(u.failed);
  EXPECT_EQ(values(u), (Rows{{"<null>", "<empty>", "0.5"},
                             {"a", "b", "1"},
                             {"<null>", "<empty>", "<null>"},
                             {"<null>", "<empty>", "<null>"},
                             {"c", "<empty>", "<null>"},
                             {"d", "e", "0.25"}}));
  // The record with extra cells does not end at its last field: the caller skips the rest.
  EXPECT_EQ(u.records[1][2].status & kLuTfReadEndOfRecord, 0u);
  EXPECT_NE(u.records[0][2].status & kLuTfReadEndOfRecord, 0u);
}

// Indexes that go back, and values outside a row or a cell, cannot hold the upload up: such cells are
// passed over and the data still ends.
TEST_F(XmlSpreadsheetTest, IndexesThatGoBack) {
  put("b.xml", workbook(sheet("<Data ss:Type=\"String\">loose</Data>" + row(str("a") + str("b")) +
                              "<Row ss:Index=\"3\">" + str("c") + "<Cell ss:Index=\"1\"><Data ss:Type=\"String\">"
                              "back</Data></Cell>" + str("d") + "</Row>" +
                              "<Row ss:Index=\"2\">" + str("behind") + "</Row>")));
  Upload2 u = upload("b.xml", {{kLuTfFieldChar, 10}, {kLuTfFieldChar, 10, u"B", kLuTfFieldNullable}});
  ASSERT_FALSE(u.failed);
  EXPECT_EQ(values(u), (Rows{{"a", "b"}, {"<empty>", "<null>"}, {"c", "d"}}));
}

TEST_F(XmlSpreadsheetTest, NumbersTakeTheDecimalChar) {
  put("d.xml", workbook(sheet(row(num("1.5") + str("1.5")))));
  Upload2 u = upload("d.xml", {{kLuTfFieldNumericText, 20}, {kLuTfFieldChar, 10}}, nullptr, u",");
  ASSERT_FALSE(u.failed);
  EXPECT_EQ(values(u), (Rows{{"1,5", "1.5"}}));
}

// Rich text keeps the text around its markup; a comment is no cell.
TEST_F(XmlSpreadsheetTest, RichTextAndComments) {
  put("r.xml", workbook(sheet(row(
                   "<Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\">pre <B>bold</B> "
                   "post</ss:Data><Comment><ss:Data><Font>a note</Font></ss:Data></Comment></Cell>" +
                   str("second")))));
  Upload2 u = upload("r.xml", {{kLuTfFieldChar, 20}, {kLuTfFieldChar, 20}});
  ASSERT_FALSE(u.failed);
  EXPECT_EQ(values(u), (Rows{{"pre bold post", "second"}}));
}

TEST_F(XmlSpreadsheetTest, CutValues) {
  put("c.xml", workbook(sheet(row(str("abcd\xC3\xA9") + num(std::string(70, '1'))))));
  Upload2 u = upload("c.xml", {{kLuTfFieldChar, 5}, {kLuTfFieldNumericText, 9}});
  // In API mode a cut is an error unless warnings are accepted; the first field already fails.
  EXPECT_TRUE(u.failed);
  EXPECT_EQ(heldIds(), (std::vector<uint32_t>{11}));
  EXPECT_EQ(api->LastCode(), kLuTfRcValueCut);

  api->SetWarningOption(kLuTfWarnAccept);
  u = upload("c.xml", {{kLuTfFieldChar, 5}, {kLuTfFieldNumericText, 9}});
  ASSERT_FALSE(u.failed);
  // The character that does not fit whole is left out; a cut number becomes 0.
  EXPECT_EQ(values(u), (Rows{{"abcd", "0"}}));
  EXPECT_NE(u.records[0][0].status & kLuTfReadCut, 0u);
  EXPECT_NE(u.records[0][1].status & kLuTfReadCut, 0u);
}

TEST_F(XmlSpreadsheetTest, WorksheetsByMode) {
  const std::vector<Field> fields = {{kLuTfFieldChar, 10, u"K"}};
  put("m.xml", workbook(sheet(row(str("K")) + row(str("a"))) + sheet(row(str("k")) + row(str("b")) + row(str("c"))) +
                        sheet(row(str("d")))));
  struct Case {
    const char* name;
    bool api;
    std::vector<int32_t> answers;
    Rows expected;
    int questions;
  };
  const Case cases[] = {
      {"API mode reads every worksheet, each names row skipped", true, {}, {{"a"}, {"b"}, {"c"}, {"d"}}, 0},
      {"no ends after the first worksheet", false, {7}, {{"a"}}, 1},
      {"yes reads on and is asked once", false, {6}, {{"a"}, {"b"}, {"c"}, {"d"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.clearShownMessageBoxes();
    ui.scriptMessageBoxAnswers(c.answers);
    LuTfMessageReporter interactive(kLuTfModeInteractive, 0x1234, 0);
    Upload2 u = upload("m.xml", fields, c.api ? api.get() : &interactive);
    ASSERT_FALSE(u.failed);
    EXPECT_TRUE(u.namesRow);
    EXPECT_EQ(values(u), c.expected);
    const auto shown = ui.shownMessageBoxes();
    ASSERT_EQ(static_cast<int>(shown.size()), c.questions);
    if (!shown.empty()) {
      EXPECT_EQ(shown[0].style, 36u);
    }
  }
}

// Files that must not be read as data: the read fails with the parser's message and a code, and
// nothing a declaration names reaches the values.
TEST_F(XmlSpreadsheetTest, RefusedFiles) {
  put("secret.txt", "TOPSECRET");
  const std::string secret = "file://" + dir.native("secret.txt");
  std::string laughs = "<!DOCTYPE Workbook [<!ENTITY l0 \"ha\">";
  for (int i = 1; i < 10; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += "&l" + std::to_string(i - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + body + "\">";
  }
  laughs += "]>";
  const std::string good = row(str("a")) + row(str("b"));
  struct Case {
    const char* name;
    std::string file;
    size_t recordsBefore;
    const char* message;
  };
  const Case cases[] = {
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE Workbook [<!ENTITY x SYSTEM \"" + secret + "\">]>" +
                              workbook(sheet(row(str("&x;")))).substr(22), 0, "document type"},
      {"entity bomb", "<?xml version=\"1.0\"?>" + laughs + workbook(sheet(row(str("&l9;")))).substr(22), 0, "document type"},
      {"external subset", "<?xml version=\"1.0\"?><!DOCTYPE Workbook SYSTEM \"" + secret + "\">" +
                              workbook(sheet(good)).substr(22), 0, "document type"},
      {"malformed halfway", workbook(sheet(good + "<Row><Cell></Row>")), 2, "mismatched tag"},
      {"cut short", workbook(sheet(good)).substr(0, workbook(sheet(good)).size() - 40), 2, "no element found"},
      {"not XML", "TABLE\r\n0,1\r\n", 0, "syntax error"},
      {"row index beyond a worksheet", workbook(sheet(row(str("a")) + "<Row ss:Index=\"99999999\">" + str("b") + "</Row>")), 1, "row index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("h.xml", c.file);
    api = std::make_unique<LuTfMessageReporter>(kLuTfModeApi, 0, errorHandle);
    hcy::core().clearErrorHandle(errorHandle);
    Upload2 u = upload("h.xml", {{kLuTfFieldChar, 20}});
    EXPECT_TRUE(u.failed);
    EXPECT_EQ(u.records.size(), c.recordsBefore);
    for (const auto& record : values(u)) EXPECT_EQ(record[0].find("TOPSECRET"), std::string::npos);
    // The parser's message, with the place of the fault, queued as an error with its code.
    const std::vector<hcy::ErrorMessage> messages = held();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].messageClass, hcy::kMessageClassError);
    EXPECT_NE(hcy::toUtf8(messages[0].text).find(c.message), std::string::npos) << hcy::toUtf8(messages[0].text);
    EXPECT_EQ(api->LastCode(), kLuTfRcWrongFileType);
  }
}

// Outside API mode the parse error is shown once per reader, on the owner window only.
TEST_F(XmlSpreadsheetTest, ParseErrorShownOnce) {
  put("bad.xml", workbook(sheet(row(str("a")) + "<Row><Cell></Row>")));
  for (LuTfWindowHandle owner : {LuTfWindowHandle{0x1234}, LuTfWindowHandle{0}}) {
    SCOPED_TRACE(owner);
    ui.clearShownMessageBoxes();
    LuTfMessageReporter interactive(kLuTfModeInteractive, owner, 0);
    LuTfXMLReader reader(&interactive, nullptr);
    reader.SetFileName(path("bad.xml").c_str(), 0);
    ASSERT_TRUE(reader.Open());
    bool names = true;
    const char16_t list[2 * kLuTfFieldNameChars] = {u'X'};
    ASSERT_TRUE(reader.CheckHeaderRow(list, &names, 1, false));
    LuTfXMLCell cell;
    ASSERT_TRUE(reader.NextCell(cell));
    EXPECT_EQ(cell.Text(), "a");
    reader.ContentHandler()->PopCell();
    EXPECT_FALSE(reader.NextCell(cell));
    EXPECT_FALSE(reader.NextCell(cell));
    EXPECT_TRUE(reader.FatalErrorSeen());
    const auto shown = ui.shownMessageBoxes();
    ASSERT_EQ(shown.size(), owner ? 1u : 0u);
    if (owner) {
      EXPECT_EQ(shown[0].style, 49u);
      EXPECT_NE(hcy::toUtf8(shown[0].text).find("mismatched tag"), std::string::npos) << hcy::toUtf8(shown[0].text);
    }
  }
}

// Without a SAX reader the open fails: shown on the owner window, queued with a code in API mode.
TEST_F(XmlSpreadsheetTest, NoSaxReader) {
  struct NoReaders : hcy::Xml {
    std::unique_ptr<hcy::SaxReader> createSaxReader(int32_t* result) override {
      *result = hcy::kSaxOutOfMemory;
      return nullptr;
    }
  } none;
  hcy::ScopedService<hcy::Xml> scope(none);
  put("x.xml", workbook(sheet(row(str("a")))));
  LuTfXMLReader apiReader(api.get(), nullptr);
  apiReader.SetFileName(path("x.xml").c_str(), 0);
  EXPECT_FALSE(apiReader.Open());
  EXPECT_EQ(heldIds(), (std::vector<uint32_t>{523}));
  EXPECT_EQ(api->LastCode(), kLuTfRcWrongFileType);

  LuTfMessageReporter interactive(kLuTfModeInteractive, 0x1234, 0);
  LuTfXMLReader shown(&interactive, nullptr);
  shown.SetFileName(path("x.xml").c_str(), 0);
  EXPECT_FALSE(shown.Open());
  const auto boxes = ui.shownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, 49u);
  EXPECT_NE(hcy::toUtf8(boxes[0].text).find(std::to_string(hcy::kSaxOutOfMemory)), std::string::npos);

  LuTfXMLReader probe;
  probe.SetFileName(path("x.xml").c_str(), 0);
  EXPECT_FALSE(probe.Open());
  LuTfXMLCell cell;
  EXPECT_FALSE(probe.NextCell(cell));
}

TEST_F(XmlSpreadsheetTest, MissingFileFailsAtOpen) {
  LuTfPcFileHandle* h = handle(kXml, {{kLuTfFieldChar, 4}});
  LuTfSendRequest request;
  ASSERT_TRUE(luTfPfcSendFileInit(api.get(), h, &request, h->fields.data(), 1, u".", 0));
  EXPECT_FALSE(luTfPfcOpen(api.get(), h, path("missing.xml").c_str()));
  EXPECT_FALSE(heldIds().empty());
  EXPECT_NE(api->LastCode(), 0u);
  luTfPfcFree(api.get(), h);
}

// More cells than the queue holds: the parse waits for the reader and nothing is lost.
TEST_F(XmlSpreadsheetTest, WorkbooksLargerThanTheQueue) {
  std::string rows;
  const size_t count = LuTfContentHandler::kQueueLimit / 2 + 10;
  for (size_t i = 0; i < count; ++i) rows += row(num(std::to_string(i)) + num(std::to_string(i + 1)));
  put("l.xml", workbook(sheet(rows)));
  Upload2 u = upload("l.xml", {{kLuTfFieldNumericText, 20}, {kLuTfFieldNumericText, 20}});
  ASSERT_FALSE(u.failed);
  ASSERT_EQ(u.records.size(), count);
  EXPECT_EQ(values(u).back(), (std::vector<std::string>{std::to_string(count - 1), std::to_string(count)}));
}

// ---- The probe that other programs use

TEST_F(XmlSpreadsheetTest, ProbeReadsTheFirstWorksheetOnly) {
  put("p.xml", workbook(sheet(row(str("a") + "<Cell ss:Index=\"3\"><Data ss:Type=\"DateTime\">2024-01-02T00:00:00</Data></Cell>") +
                              "<Row ss:Index=\"3\">" + num("7") + "</Row>") +
                        sheet(row(str("never")))));
  LuTfXMLReader reader;
  reader.SetFileName(path("p.xml").c_str(), 1);
  ASSERT_TRUE(reader.Open());
  std::vector<std::string> seen;
  LuTfXMLCell cell;
  while (reader.NextCell(cell)) {
    seen.push_back(std::to_string(cell.row) + "," + std::to_string(cell.column) + "," + std::to_string(cell.rowInSheet) +
                   "," + std::to_string(cell.type) + "," + std::to_string(cell.firstCell) + ":" + std::string(cell.Text()));
    reader.ContentHandler()->PopCell();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0,0,0,1,1:a", "0,2,0,3,0:2024-01-02T00:00:00", "2,0,2,2,0:7"}));
  EXPECT_TRUE(ui.shownMessageBoxes().empty());
  cell.FreeText();
  EXPECT_EQ(cell.text, nullptr);
  EXPECT_EQ(LuTfXMLCell().row, 0xFFFFFFFFu);
}

TEST_F(XmlSpreadsheetTest, DestroyingReaders) {
  put("q.xml", workbook(sheet(row(str("a"))) + sheet(row(str("b")))));
  // Never opened, and opened without a parse: both end at once.
  { LuTfXMLReader reader; }
  {
    LuTfXMLReader reader(api.get(), nullptr);
    reader.SetFileName(path("q.xml").c_str(), 0);
    ASSERT_TRUE(reader.Open());
  }
  // While the parse waits for room in a full queue.
  std::string rows;
  for (size_t i = 0; i < LuTfContentHandler::kQueueLimit + 10; ++i) rows += row(num("1"));
  put("full.xml", workbook(sheet(rows)));
  {
    LuTfXMLReader reader;
    reader.SetFileName(path("full.xml").c_str(), 0);
    ASSERT_TRUE(reader.Open());
    LuTfXMLCell cell;
    ASSERT_TRUE(reader.NextCell(cell));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // While the parse waits for the answer to the worksheet question: the stop answers it.
  LuTfMessageReporter interactive(kLuTfModeInteractive, 0x1234, 0);
  {
    LuTfXMLReader reader(&interactive, nullptr);
    reader.SetFileName(path("q.xml").c_str(), 0);
    ASSERT_TRUE(reader.Open());
    bool names = false;
    const char16_t names2[2 * kLuTfFieldNameChars] = {u'X'};
    ASSERT_TRUE(reader.CheckHeaderRow(names2, &names, 1, false));
    EXPECT_FALSE(names);
    // The parse reaches the second worksheet and waits there: nothing takes the question.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace
}  // namespace pctest
