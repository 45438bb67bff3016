// Downloads of the embedded host's tables into HTML pages in a temporary folder: the bytes of whole
// pages, table and page breaks, filled tables, templates, refusals, failures, progress and stops. Every
// page written is also read back by an outside HTML parser.
#include "hcytfutl/html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sync.hpp"
#include "tests/transfer/overlong_cells.hpp"
#include "tests/transfer/rcs_fixture.hpp"
#include "transfer/html_writer.hpp"

namespace hcy::test {
namespace {

// Counts occurrences that do not overlap, since each search resumes behind the whole match. The
// piece must not be empty: the position would then never move on and the loop would not end.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// What the outside parser says about a page: empty when it parses without a complaint.
std::string parserComplaints(const std::string& path) {
  std::string out;
  // The parser writes its complaints to standard error, while popen hands over standard output
  // only, so the two are joined here. Without that a broken page would give no text.
  FILE* p = ::popen(("xmllint --html --noout '" + path + "' 2>&1").c_str(), "r");
  if (!p) return "xmllint did not start";
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  const int rc = ::pclose(p);
  // An exit code without any text is turned into text, because the callers compare with the empty
  // string and take it for success.
  if (rc != 0 && out.empty()) out = "xmllint failed";
  return out;
}

// The title names the system and the table, so this head fits only downloads of LIB/EMP with no
// title set. A test on another table has to exchange the name, as RowLimitBreakModes does in its
// copy.
const std::string kHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n<HTML>\r\n<HEAD>\r\n<TITLE>TESTSYS - LIB/EMP</TITLE>\r\n"
    "   <META http-equiv=\"GENERATOR\" content=\"Halcyra Data Transfer HTML\">\r\n</HEAD>\r\n<BODY>\r\n";
// No line break follows the last tag. Tests that compare the tail of a page with this text rely on
// that.
const std::string kEnd = "</BODY>\r\n</HTML>";

// Gives every test its own folder for the pages and a request that is ready to run. Tests change
// single fields of the request and then call runApi or runInteractive, often several times. The
// changes stay in force for the later runs of the same test, so a test that needs the old value
// must put it back itself.
class HtmlRunTest : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    // A fixed order makes whole pages comparable byte by byte. A test that switches to a table
    // without an EMPNO column must change or clear this field.
    request_.sql.OrderBy = u"EMPNO";
    request_.PCFile = fromUtf8(pcDir_.file("report.htm"));
    request_.html.OverWrite = 0;  // each test runs several downloads into the same page
  }

  uint32_t start(LuTfMessageReporter& reporter, LuTfReceiveProgress progress = nullptr) {
    status_ = LuTfTransferStatus{};
    // The success word starts as 1, so a run that fails has to clear it itself. Starting from 0,
    // the checks for 0 after a failure would pass even if the run never touched the word.
    status_.success = 1;
    return luTfStartReceiveToHTML(&reporter, &request_, &status_, progress);
  }
  uint32_t runApi(LuTfWindowHandle owner = 0, uint32_t interval = 0) {
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, owner, handle_);
    reporter.SetProgressInterval(interval);
    const uint32_t result = start(reporter);
    // The code is copied into the fixture because the reporter ends with this function.
    lastCode_ = reporter.LastCode();
    return result;
  }
  // Leaves lastCode_ alone, so after an interactive run it still holds the code of the last API
  // run.
  uint32_t runInteractive(LuTfWindowHandle owner = 0, LuTfReceiveProgress progress = nullptr) {
    LuTfMessageReporter reporter(kLuTfModeInteractive, owner, 0);
    return start(reporter, progress);
  }
  std::vector<std::string> reportedIds() {
    std::vector<std::string> ids;
    // Keeps the text before the first colon, which is the message number. A message without a
    // colon is kept whole, because substr then receives npos as its length.
    for (const std::string& m : reported()) ids.push_back(m.substr(0, m.find(':')));
    return ids;
  }
  std::string page(const std::string& name = "report.htm") const { return pcDir_.read(name); }
  void expectParses(const std::string& name = "report.htm") const {
    EXPECT_EQ(parserComplaints(pcDir_.file(name)), "") << name;
  }
  // Switches the row limit on and sets what happens when it is reached: 0 ends the download, 1
  // starts a new table in the same page, 2 starts a new page.
  void rowLimit(uint32_t rows, uint32_t mode) {
    request_.html.tabMap1to6[0] = 1;
    request_.html.TabRows = rows;
    request_.html.tabMapChoice = mode;
  }

  TempFolder pcDir_;
  LuTfTransferStatus status_{};
  uint32_t lastCode_ = 0;
};

// The opening row tag carries an alignment, unlike the data rows. Searches for a plain row tag
// followed by a data cell therefore count data rows only and pass over this one.
const std::string kEmpHeader =
    "<TR ALIGN=center>\r\n<TH>EMPNO</TH>\r\n<TH>NAME</TH>\r\n<TH>DEPT</TH>\r\n<TH>SAL</TH>\r\n</TR>\r\n";
// The four rows of LIB/EMP in EMPNO order. The row and cell counts in the tests below follow from
// these four rows and four columns.
const std::string kEmpRows =
    "<TR>\r\n<TD>1</TD>\r\n<TD>ADAMS</TD>\r\n<TD>10</TD>\r\n<TD>1200.50</TD>\r\n</TR>\r\n"
    "<TR>\r\n<TD>2</TD>\r\n<TD>BAKER</TD>\r\n<TD>20</TD>\r\n<TD>99.99</TD>\r\n</TR>\r\n"
    "<TR>\r\n<TD>3</TD>\r\n<TD>ALLEN</TD>\r\n<TD>10</TD>\r\n<TD>100.01</TD>\r\n</TR>\r\n"
    "<TR>\r\n<TD>4</TD>\r\n<TD>CLARK</TD>\r\n<TD>30</TD>\r\n<TD>50.00</TD>\r\n</TR>\r\n";

TEST_F(HtmlRunTest, OnePageByteForByte) {
  // A value set by the caller, so that the check further down can tell whether the run gives the
  // field back unchanged.
  request_.PCFileType = 9;
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(page(), kHead + "<TABLE BORDER>\r\n" + kEmpHeader + kEmpRows + "</TABLE>\r\n" + kEnd);
  expectParses();
  EXPECT_EQ(status_.runKind, LUTF_RUN_HTML);
  EXPECT_EQ(status_.rows, 4u);
  // The field called reserved carries the number of tables and fileOpened the number of pages.
  // They differ once a page holds several tables: RowLimitBreakModes expects 3 and 1 in mode 1.
  EXPECT_EQ(status_.reserved, 1u) << "tables";
  EXPECT_EQ(status_.fileOpened, 1u) << "pages";
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.untranslated, 0);
  EXPECT_EQ(request_.PCFileType, 9u) << "restored";
  EXPECT_EQ(request_.OutputDevice, kRcsPcFile) << "restored";
  EXPECT_TRUE(reported().empty());

  SCOPED_TRACE("counting untranslated characters; outside API mode not counted");
  request_.properties.Check4Untrans = 1;
  ASSERT_EQ(runApi(), 1u);
  EXPECT_EQ(status_.untranslated, 0);
  request_.properties.Check4Untrans = 0;
  ASSERT_EQ(runInteractive(), 1u);
  // -1 stands for "not counted" and so differs from a count of 0. The first run of this test gave
  // 0 without the switch, because API mode counts anyway.
  EXPECT_EQ(status_.untranslated, -1);
}

// Interactively an empty result is an empty table; in API mode the record set reports the host's
// "no rows" and fails.
TEST_F(HtmlRunTest, EmptyResult) {
  // EMPNO ends at 4, so no row matches.
  request_.sql.Where = u"EMPNO > 100";
  request_.html.Caption = u"None";
  ASSERT_EQ(runInteractive(), 1u) << ui_.console;
  // The caption is written but no header row, although header rows are on for this request.
  EXPECT_EQ(page(), kHead + "<TABLE BORDER>\r\n<CAPTION>None</CAPTION>\r\n</TABLE>\r\n" + kEnd);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.rows, 0u);
  expectParses();

  EXPECT_EQ(runApi(), 0u);
  EXPECT_FALSE(reported().empty());
  EXPECT_EQ(status_.success, 0u);
}

TEST_F(HtmlRunTest, WithoutHeaderRowThePageStillParses) {
  request_.html.tabMap0 = 0;
  ASSERT_EQ(runApi(), 1u);
  EXPECT_EQ(page(), kHead + "<TABLE BORDER>\r\n" + kEmpRows + "</TABLE>\r\n" + kEnd);
  expectParses();
}

// Every option of the page at once still gives pages that parse.
TEST_F(HtmlRunTest, EveryOptionOnStillParses) {
  // With a limit of 8 and one header row a page holds 7 data rows. 30 rows make four full pages
  // and a fifth with 2, hence the five pages expected below.
  manyRows(30);
  LuTfHtmlOptions& h = request_.html;
  h.IncDateTime = 1;
  h.TabAlign = 2;
  h.tabMap1to6[2] = h.tabMap1to6[3] = h.tabMap1to6[4] = h.tabMap1to6[5] = 1;
  h.TabBW = 2, h.TabCS = 3, h.TabCP = 4, h.TabWidth = 90;
  h.CapIncNum = 1, h.Caption = u"Numbers & more", h.CapAlign = 1, h.CapSize = 7;
  h.capStyle[0] = 0, h.capStyle[1] = h.capStyle[2] = h.capStyle[3] = h.capStyle[4] = 1;
  h.rowAlignH[0] = 3, h.rowAlignV[0] = 2, h.rowAlignH[1] = 1, h.rowAlignV[1] = 3;
  h.rowStyle[0][0] = 0, h.rowStyle[0][1] = 1, h.rowStyle[1][0] = 0, h.rowStyle[1][2] = 1;
  h.CellAlignN = 3, h.CellAlignT = 1, h.CellWrap = 0, h.CellSize = 5;
  // Entry 1 of this map switches the column count on and entry 0, set by rowLimit, the row limit.
  // That is why the chain of assignments above begins at entry 2.
  h.tabMap1to6[1] = 1, h.TabCols = 3;
  rowLimit(8, 2);
  h.tabMapForm = 4;
  for (uint32_t place : {0u, 3u}) {
    SCOPED_TRACE(place);
    // Both passes write the same five page names. The second can do so in API mode only because
    // SetUp turned OverWrite off.
    h.DateTimeLoc = place;
    ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(status_.fileOpened, 5u);
    for (const char* name : {"report.htm", "repo0000.htm", "repo0001.htm", "repo0002.htm", "repo0003.htm"}) {
      expectParses(name);
      EXPECT_EQ(count(page(name), "Tuesday, March 5, 2024<BR>\r\n13:14:15<BR>\r\n"), 1u) << name;
    }
    // The search text has no closing bracket, so it finds row tags with and without attributes but
    // no end tags. The last table has a header, 2 data rows and 5 filled ones, which makes 8; the
    // table of links adds one.
    EXPECT_EQ(count(page("repo0003.htm"), "<TR"), 8u + 1u) << "the last table is filled; one row of links";
  }
}

TEST_F(HtmlRunTest, ColumnCountOfTheTable) {
  request_.html.tabMap1to6[1] = 1;
  // Two columns more than LIB/EMP has. The header row and each of the four data rows are padded
  // with two cells, giving 2 and 8 below.
  request_.html.TabCols = 6;
  ASSERT_EQ(runApi(), 1u);
  std::string p = page();
  EXPECT_EQ(count(p, "<TH><PRE> </PRE></TH>"), 2u);
  EXPECT_EQ(count(p, "<TD><PRE> </PRE></TD>"), 8u) << "two more cells in each of four rows";
  EXPECT_NE(p.find("<TD>50.00</TD>\r\n<TD><PRE> </PRE></TD>\r\n<TD><PRE> </PRE></TD>\r\n</TR>\r\n</TABLE>"),
            std::string::npos);
  expectParses();

  // Fewer columns than the table has: the columns to the right are left out, and the last row ends
  // after CLARK.
  request_.html.TabCols = 2;
  ASSERT_EQ(runApi(), 1u);
  p = page();
  EXPECT_EQ(count(p, "<TH>"), 2u);
  EXPECT_EQ(count(p, "<TD>"), 8u);
  EXPECT_NE(p.find("<TD>4</TD>\r\n<TD>CLARK</TD>\r\n</TR>\r\n</TABLE>"), std::string::npos) << p;
  EXPECT_EQ(status_.rows, 4u) << "every row is fetched";

  SCOPED_TRACE("no columns asked: nothing to write, a success");
  // With the switch on, 0 is a real count and does not mean "no limit". Neither the header nor any
  // row is written, yet the table tags remain.
  request_.html.TabCols = 0;
  ASSERT_EQ(runApi(), 1u);
  EXPECT_EQ(page(), kHead + "<TABLE BORDER>\r\n</TABLE>\r\n" + kEnd);
}

// TabRows counts the header row: ten rows hold nine data rows.
TEST_F(HtmlRunTest, RowLimitBreakModes) {
  manyRows(25);
  // Numbers the captions, which lets the checks below tell the tables apart.
  request_.html.CapIncNum = 1;
  {
    SCOPED_TRACE("mode 0: the limit ends the download");
    rowLimit(10, 0);
    ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(status_.rows, 9u);
    EXPECT_EQ(status_.success, 1u);
    const std::string p = page();
    EXPECT_EQ(count(p, "<TR>\r\n<TD>"), 9u);
    EXPECT_NE(p.find("<TD>9</TD>\r\n</TR>\r\n</TABLE>\r\n</BODY>"), std::string::npos);
    expectParses();
  }
  {
    SCOPED_TRACE("mode 1: new tables, each with its header row and caption");
    rowLimit(10, 1);
    ASSERT_EQ(runApi(), 1u);
    EXPECT_EQ(status_.rows, 25u);
    // 25 rows at 9 a table make 9, 9 and 7, so three tables within one page.
    EXPECT_EQ(status_.reserved, 3u);
    EXPECT_EQ(status_.fileOpened, 1u);
    const std::string p = page();
    EXPECT_EQ(count(p, "<TH>N</TH>"), 3u);
    // The header row of this table with one column is expected without its end tag, directly
    // followed by the first data row. HTML makes that end tag optional, so the page still parses.
    EXPECT_NE(p.find("<TD>9</TD>\r\n</TR>\r\n</TABLE>\r\n<BR>\r\n<TABLE BORDER>\r\n<CAPTION>Table 2 <BR></CAPTION>\r\n"
                     "<TR ALIGN=center>\r\n<TH>N</TH>\r\n<TR>\r\n<TD>10</TD>"),
              std::string::npos)
        << p;
    EXPECT_NE(p.find("Table 3 <BR>"), std::string::npos);
    EXPECT_EQ(p.find("HREF"), std::string::npos) << "no page links";
    expectParses();
  }
  {
    SCOPED_TRACE("mode 2: new pages, linked both ways");
    rowLimit(10, 2);
    ASSERT_EQ(runApi(), 1u);
    EXPECT_EQ(status_.rows, 25u);
    EXPECT_EQ(status_.fileOpened, 3u);
    // Later pages take the first four characters of the requested name and a counter of four
    // digits that starts at 0000. The second page of report.htm is therefore repo0000.htm and the
    // third repo0001.htm.
    const std::string first = page(), second = page("repo0000.htm"), third = page("repo0001.htm");
    EXPECT_TRUE(page("repo0002.htm").empty());
    // Exchanges the seven characters of LIB/EMP in a copy of the head, as this test reads another
    // table.
    const std::string head = std::string(kHead).replace(kHead.find("LIB/EMP"), 7, "LIB/MANY");
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // page starts with the text.
    EXPECT_EQ(first.rfind(head + "<TABLE BORDER>\r\n", 0), 0u);
    EXPECT_EQ(second.rfind(head + "<TABLE BORDER>\r\n", 0), 0u);
    EXPECT_NE(first.find("<TD>9</TD>\r\n</TR>\r\n</TABLE>\r\n<BR>\r\n<CENTER>\r\n<TABLE BORDER=1>\r\n<TR>\r\n"
                         "<TH><A HREF=\"repo0000.htm\"> Next </A></TH>\r\n</TR>\r\n</TABLE>\r\n</CENTER>\r\n" + kEnd),
              std::string::npos)
        << first;
    EXPECT_NE(second.find("<TH><A HREF=\"report.htm\"> Previous </A></TH>\r\n"
                          "<TH><A HREF=\"repo0001.htm\"> Next </A></TH>"),
              std::string::npos);
    EXPECT_NE(second.find("<CAPTION>Table 2 <BR></CAPTION>\r\n<TR ALIGN=center>\r\n<TH>N</TH>\r\n<TR>\r\n<TD>10</TD>"),
              std::string::npos)
        << second;
    EXPECT_NE(third.find("<TH><A HREF=\"repo0000.htm\"> Previous </A></TH>\r\n</TR>"), std::string::npos);
    EXPECT_EQ(third.find("Next"), std::string::npos);
    // Two pages of 9 rows leave 7 of the 25.
    EXPECT_EQ(count(third, "<TR>\r\n<TD>"), 7u);
    for (const char* name : {"report.htm", "repo0000.htm", "repo0001.htm"}) expectParses(name);
  }
}

TEST_F(HtmlRunTest, AutoSizeStartsANewPageAfterTheLimit) {
  manyRows(300);
  request_.html.AutoSize = 1;
  request_.html.AutoSizeKB = 2;  // 1024 bytes
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  ASSERT_GT(status_.fileOpened, 2u);
  std::vector<std::string> names = {"report.htm"};
  // The first page has the requested name, so one page fewer than fileOpened carries a number.
  for (uint32_t i = 0; i + 1 < status_.fileOpened; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "repo%04u.htm", i);
    names.push_back(name);
  }
  uint32_t rows = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string p = page(names[i]);
    rows += static_cast<uint32_t>(count(p, "<TR>\r\n<TD>"));
    expectParses(names[i]);
    // The first and the last page add to the row count but are left out of the size check. The
    // last one ends where the rows end, whatever its size.
    if (i == 0 || i + 1 == names.size()) continue;
    // Bytes are counted from the table start of a new page: the page passed the limit with its last row
    // and not before.
    const size_t table = p.find("<TABLE BORDER>\r\n") + 16;
    const size_t end = p.find("</TABLE>");
    const size_t lastRow = p.rfind("<TR>\r\n<TD>", end);
    // Together the two checks pin down where the break falls: the table reached 1024 bytes only
    // through its last row, which began below that mark. A page is thus never cut inside a row.
    EXPECT_GE(end - table, 1024u);
    EXPECT_LT(lastRow - table, 1024u);
  }
  EXPECT_EQ(rows, 300u);
  EXPECT_EQ(status_.rows, 300u);
}

TEST_F(HtmlRunTest, FillTheLastTable) {
  rowLimit(10, 1);
  // This value asks for the last table to be filled up with empty rows to the row limit.
  request_.html.tabMapForm = 4;
  ASSERT_EQ(runApi(), 1u);
  const std::string p = page();
  const std::string empty = "<TR>\r\n" + std::string("<TD><PRE> </PRE></TD>\r\n") + "<TD><PRE> </PRE></TD>\r\n" +
                            "<TD><PRE> </PRE></TD>\r\n" + "<TD><PRE> </PRE></TD>\r\n</TR>\r\n";
  std::string filled;
  // The header and 4 data rows take 5 of the 10 rows, which leaves 5 to fill. The filled rows do
  // not count as fetched, so status_.rows stays at 4.
  for (int i = 0; i < 5; ++i) filled += empty;
  EXPECT_EQ(p, kHead + "<TABLE BORDER>\r\n" + kEmpHeader + kEmpRows + filled + "</TABLE>\r\n" + kEnd);
  EXPECT_EQ(count(p, "<TR"), 10u);
  expectParses();
  EXPECT_EQ(status_.rows, 4u);
}

TEST_F(HtmlRunTest, Templates) {
  const std::string tag = "<!--DATA-->";
  // The tag is 11 bytes long and takes up bytes 4090 to 4100, so a search that looked at blocks of
  // 4096 bytes one by one would miss it.
  const std::string before(4090, 'b');  // the tag straddles the first block boundary
  // The tag comes a second time here and must stay in the page, because only the first one is
  // replaced.
  const std::string after = "\r\n<P>after " + tag + " again</P>\r\n</BODY></HTML>\r\n";
  pcDir_.write("t.htm", before + tag + after);
  request_.html.UseTemplate = 1;
  request_.html.Template = fromUtf8(pcDir_.file("t.htm"));
  request_.html.TemplateTag = fromUtf8(tag);
  // The expected page has neither a date nor a head or end of its own: around the table stands
  // nothing but the template's text.
  request_.html.IncDateTime = 1;
  rowLimit(3, 2);  // no breaks in a template run
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(page(), before + "<TABLE BORDER>\r\n" + kEmpHeader + kEmpRows + "</TABLE>\r\n" + after);
  EXPECT_EQ(status_.fileOpened, 1u);

  SCOPED_TRACE("a tag of several bytes a character is replaced whole");
  // This tag has 13 characters but 14 bytes in UTF-8. Skipping it by its length in characters
  // would leave its last byte in the page.
  const std::string wideTag = "<!--GR\xC3\x96SSE-->";
  pcDir_.write("u.htm", "<P>\xC3\xA4</P>" + wideTag + "<P>end</P>");
  request_.html.Template = fromUtf8(pcDir_.file("u.htm"));
  request_.html.TemplateTag = fromUtf8(wideTag);
  // The page is written in UTF-8, the same encoding as the template and the tag in it.
  request_.html.ConvInd = 2;
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(page(), "<P>\xC3\xA4</P><TABLE BORDER>\r\n" + kEmpHeader + kEmpRows + "</TABLE>\r\n<P>end</P>");
  // The failures below use the first template again, under the settings it was written for.
  request_.html.ConvInd = 0;

  struct Failure {
    const char* name;
    std::string templateFile;
    std::u16string tag;
    std::string message;
    uint32_t code;
  };
  const Failure failures[] = {
      {"template missing", "none.htm", u"<!--DATA-->", "53", 7049},
      {"tag not in the template", "t.htm", u"<!--ROWS-->", "54", 7050},
      {"empty tag", "t.htm", u"", "55", 7051},
      {"tag too long", "t.htm", std::u16string(4097, u'x'), "55", 7051},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Without this a page left by an earlier run would hide the fact that the refused run wrote
    // nothing.
    pcDir_.remove("report.htm");
    request_.html.Template = fromUtf8(pcDir_.file(f.templateFile));
    request_.html.TemplateTag = f.tag;
    EXPECT_EQ(runApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{f.message});
    EXPECT_EQ(lastCode_, f.code);
    EXPECT_EQ(status_.success, 0u);
    EXPECT_TRUE(page().empty());
  }
}

// With OverWrite set no page of a download replaces an existing file unasked: not the first page, not
// a later one, not the numbered pages of another download whose name begins with the same four
// characters. The page names stay the requested name, then stem0000, stem0001, ...
TEST_F(HtmlRunTest, OverWriteGuardsEveryPage) {
  manyRows(25);
  rowLimit(10, 2);
  request_.html.OverWrite = 1;
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  // Kept to prove later that the refused downloads left this page alone.
  const std::string first = page("repo0000.htm");
  ASSERT_FALSE(first.empty());

  const struct {
    const char* what;
    const char* pcFile;
    std::vector<const char*> existing;  // made before the run, with "old" in them
    const char* named;                  // the page the refusal names
  } cases[] = {
      {"another download's numbered pages", "repository.htm", {}, "repo0000.htm"},
      {"a later page only", "rest.htm", {"rest0001.htm"}, "rest0001.htm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : c.existing) pcDir_.write(name, "old");
    request_.PCFile = fromUtf8(pcDir_.file(c.pcFile));
    EXPECT_EQ(runApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{"469"});
    // The message must name the page that stands in the way, which need not be the one the caller
    // asked for.
    EXPECT_NE(reported().front().find(c.named), std::string::npos) << reported().front();
    EXPECT_EQ(lastCode_, 7002u);
    for (const char* name : c.existing) EXPECT_EQ(page(name), "old");
  }
  EXPECT_EQ(page("repo0000.htm"), first) << "the other download's page is kept";
  EXPECT_TRUE(page("repository.htm").empty()) << "refused before any page was written";

  SCOPED_TRACE("asked with a window: allowed once for the whole run");
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  request_.PCFile = fromUtf8(pcDir_.file("repository.htm"));
  ui_.scriptMessageBoxAnswers({kIdOk});
  ASSERT_EQ(runInteractive(owner), 1u);
  // repo0000.htm and repo0001.htm both exist, yet the single answer covers both.
  EXPECT_EQ(ui_.shownMessageBoxes().size(), 1u);
  // The rows are the same as before, but the link back now names repository.htm instead of
  // report.htm, so the text must differ if the page was really replaced.
  EXPECT_NE(page("repo0000.htm"), first);
}

TEST_F(HtmlRunTest, RefusalsBeforeAnyPage) {
  {
    SCOPED_TRACE("the first page exists");
    pcDir_.write("report.htm", "old");
    request_.html.OverWrite = 1;
    EXPECT_EQ(runApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{"469"});
    EXPECT_EQ(lastCode_, 7002u);
    EXPECT_EQ(status_.success, 0u);
    EXPECT_EQ(page(), "old");
    pcDir_.remove("report.htm");
    request_.html.OverWrite = 0;
  }
  {
    SCOPED_TRACE("the administrator refuses");
    // The temporary stream closes the file at the end of the statement, so the entry is complete
    // on disk before the download reads it.
    std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=4202,3021\n";
    EXPECT_EQ(runApi(), 0u);
    EXPECT_EQ(lastCode_, 8500u);
    EXPECT_EQ(reported().size(), 1u);
    EXPECT_EQ(runInteractive(), 0u);
    EXPECT_EQ(status_.success, 0u);
    EXPECT_TRUE(page().empty());
    SCOPED_TRACE("with a window, unless the caller skips the question");
    std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=3011\n";
    const WindowHandle owner = ui_.createWindow(u"caller", {});
    EXPECT_EQ(runInteractive(owner), 0u);
    EXPECT_TRUE(page().empty());
    // Same entry, same window: only this switch lets the download through.
    request_.properties.skipPolicyQuery = 1;
    EXPECT_EQ(runInteractive(owner), 1u);
    EXPECT_FALSE(page().empty());
    request_.properties.skipPolicyQuery = 0;
    pcDir_.remove("report.htm");
    // The last block must fail for its own reason, so the administrator's file has to be gone by
    // then.
    std::remove(env_.windowsDir.file("HCYADMIN.INI").c_str());
  }
  {
    SCOPED_TRACE("the strings module is missing");
    // The catalogue is not put back, so this block has to stay the last one of the test.
    env_.removeCatalogue("HCYTFBR.DLL");
    EXPECT_EQ(runApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{"2102"});
    EXPECT_EQ(lastCode_, 7012u);
    EXPECT_EQ(status_.success, 0u) << "a failure never keeps the success word";
    EXPECT_TRUE(page().empty());
  }
}

TEST_F(HtmlRunTest, RecordSetFailureMarksTheSession) {
  request_.sql.HostFile = u"LIB/NOSUCH";
  EXPECT_EQ(runApi(), 0u);
  EXPECT_FALSE(reported().empty());
  EXPECT_NE(lastCode_, 0u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(session_.State(), LuTfHostSession::kFailed);
  // The page exists although the download failed: its head and the start of the table are written
  // before the record set reports the missing table.
  EXPECT_NE(page().find("LIB/NOSUCH</TITLE>"), std::string::npos);
  // The 16 bytes are the table tag of 14 characters and its line break. No end tags follow them.
  EXPECT_EQ(page().substr(page().size() - 16), "<TABLE BORDER>\r\n") << "the document ends where it failed";
}

// The special words stand for numbers: a text that reads "nan" is data and stays as it is.
TEST_F(HtmlRunTest, TextThatReadsLikeASpecialNumberStays) {
  run("CREATE TABLE LIB/SPECIAL (K INTEGER, T VARCHAR(10))");
  run("INSERT INTO LIB/SPECIAL VALUES (1, 'nan'), (2, '-INFINITY')");
  request_.sql.HostFile = u"LIB/SPECIAL";
  request_.sql.OrderBy = u"K";
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  const std::string p = page();
  EXPECT_NE(p.find("<TD>nan</TD>"), std::string::npos) << p;
  EXPECT_NE(p.find("<TD>-INFINITY</TD>"), std::string::npos) << p;
}

// A NULL number is written as the other NULL numbers are, floats too: no zero byte stands in the page,
// which a parser would stop at.
TEST_F(HtmlRunTest, NullFloatsLeaveNoZeroBytes) {
  // The first row holds NULL in a REAL, a DOUBLE and an INTEGER column. The second holds ordinary
  // numbers, to show that these still reach the page.
  run("CREATE TABLE LIB/NF (K INTEGER, R REAL, D DOUBLE, I INTEGER)");
  run("INSERT INTO LIB/NF VALUES (1, NULL, NULL, NULL), (2, 1.5, -2.25, 3)");
  request_.sql.HostFile = u"LIB/NF";
  request_.sql.OrderBy = u"K";
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  const std::string p = page();
  // Searches for a single character on purpose: a string literal holding only a zero byte would
  // count as empty and be found at position 0 of any page.
  EXPECT_EQ(p.find('\0'), std::string::npos);
  // The end of the cell is left out of the search, so the test does not fix what may follow these
  // digits.
  EXPECT_NE(p.find("<TD>-2.25"), std::string::npos) << p;
  expectParses();
}

TEST_F(HtmlRunTest, NumbersBecomeTheConfiguredWords) {
  struct Case {
    std::string value, expected;
  };
  for (const Case& c : {Case{"nan", "NaN"}, Case{"NAN", "NaN"}, Case{"-nan", "-NaN"}, Case{"Infinity", "Infinity"},
                        Case{"-infinity", "-Infinity"}, Case{"nan ", "nan "}, Case{"1.5", "1.5"}}) {
    SCOPED_TRACE(c.value);
    std::string text = c.value;
    // Changes the text in place. The whole text has to match, in upper or lower case and with an
    // optional minus sign: "-nan" becomes "-NaN", while "nan " with its trailing space stays as it
    // is.
    luTfHtmlSpecialNumber(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(HtmlRunTest, CodePageOfThePage) {
  run("CREATE TABLE LIB/WORDS (W VARCHAR(10))");
  // The literal is split before the "e" because that letter is also a hexadecimal digit and would
  // otherwise be read as part of the escape.
  run("INSERT INTO LIB/WORDS VALUES ('Gr\xC3\xB6\xC3\x9F" "e')");
  request_.sql.HostFile = u"LIB/WORDS";
  // This table has no EMPNO column to sort by.
  request_.sql.OrderBy.clear();
  request_.html.Title = u"\u00C4";
  struct Case {
    uint32_t convInd;
    std::string title, value;
  };
  // The same letters in three encodings. The sharp s, for example, is DF for value 0 (Windows), C3
  // 9F for value 2 (UTF-8) and E1 for value 1 (a DOS code page such as 850).
  for (const Case& c : {Case{0, "\xC4", "Gr\xF6\xDF" "e"}, Case{2, "\xC3\x84", "Gr\xC3\xB6\xC3\x9F" "e"},
                        Case{1, "\x8E", "Gr\x94\xE1" "e"}}) {
    SCOPED_TRACE(c.convInd);
    request_.html.ConvInd = c.convInd;
    ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
    const std::string p = page();
    EXPECT_NE(p.find("<TITLE>" + c.title + "</TITLE>"), std::string::npos) << p;
    EXPECT_NE(p.find("<TD>" + c.value + "</TD>"), std::string::npos) << p;
  }
}

// API mode with an owner window: progress notices every interval rows and the last count.
TEST_F(HtmlRunTest, ProgressNotices) {
  manyRows(29);
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  ASSERT_EQ(runApi(owner, 10), 1u);
  std::vector<intptr_t> notices;
  bool allRows = false;
  WindowMessage m;
  // Empties the window's queue, as other messages may stand between the notices.
  while (ui_.peekMessage(owner, &m, true)) {
    if (m.message == 1025 && m.wParam == 8) notices.push_back(m.lParam);
    if (m.message == 1025 && m.wParam == 9) allRows = true;
  }
  // 29 rows at an interval of 10 give notices at 10 and 20. The last one carries the final count
  // although it is no multiple of 10.
  EXPECT_EQ(notices, (std::vector<intptr_t>{10, 20, 29}));
  EXPECT_TRUE(allRows);
}

// The progress callback receives only a window and a row count, so what it records and what it
// sets off has to live in globals. A test that sets one of the two pointers must clear it again,
// since they outlast the objects they point to.
std::vector<uint32_t> gCallbacks;
void* gStopOnCallback = nullptr;
FailingFiles* gFailOnCallback = nullptr;
void recordProgress(LuTfWindowHandle, uint32_t rows) {
  gCallbacks.push_back(rows);
  if (gStopOnCallback) sync().setEvent(gStopOnCallback);
  if (gFailOnCallback) gFailOnCallback->failWrites = true;
}

// Files whose writes fail once, while the flag is set.
class FailingOnce : public FailingFiles {
 public:
  bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) override {
    const bool fail = failWrites;
    // Cleared before the result is returned, so that just one write fails and the following ones
    // succeed. An error remembered only from the last write would go unnoticed.
    failWrites = false;
    if (fail) {
      // Sets the system error whose text AFailedCellFailsTheDownload expects to see reported.
      setLastError(112);
      return false;
    }
    return PosixFiles::write(file, buffer, length, bytesWritten);
  }
};

TEST_F(HtmlRunTest, ProgressCallbackAndStop) {
  manyRows(100);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  // The download has to use the session that was given the event, as the fixture's own session
  // knows nothing of it.
  request_.session = &stopping;

  gCallbacks.clear();
  gStopOnCallback = nullptr;
  ASSERT_EQ(runInteractive(0, recordProgress), 1u);
  // Without a reporter interval the callback comes every 43 rows and once more at the end with the
  // total.
  EXPECT_EQ(gCallbacks, (std::vector<uint32_t>{43, 86, 100}));

  SCOPED_TRACE("a stop ends the rows; the page is complete");
  gCallbacks.clear();
  gStopOnCallback = event;
  ASSERT_EQ(runInteractive(0, recordProgress), 1u);
  gStopOnCallback = nullptr;
  // The first call sets the event at row 43 and the rows end there. The second is the closing
  // call, which repeats the count reached.
  EXPECT_EQ(gCallbacks, (std::vector<uint32_t>{43, 43}));
  EXPECT_EQ(status_.rows, 43u);
  EXPECT_EQ(status_.success, 1u);
  const std::string p = page();
  EXPECT_NE(p.find("<TD>43</TD>\r\n</TR>\r\n</TABLE>\r\n" + kEnd), std::string::npos);
  expectParses();
  // The session was built with this event, so it is closed before the event handle goes.
  stopping.Close();
  sync().closeHandle(event);
}


TEST_F(HtmlRunTest, StopInApiModeClearsTheLastCode) {
  manyRows(30);
  StoppingUi ui;
  ScopedService<Ui> scope(ui);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  request_.session = &stopping;
  ui.event = event;
  ui.stopAt = 12;
  // The window is created in the replacement, because the scope above has taken the fixture's own
  // interface out of service.
  const WindowHandle owner = ui.createWindow(u"caller", {});

  // Notices at an interval of 4 come at 4, 8 and 12, so the stop at 12 falls on a notice. A
  // stopped run returns success and leaves 0 as the last code.
  EXPECT_EQ(runApi(owner, 4), 1u);
  EXPECT_EQ(lastCode_, 0u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.rows, 12u) << "the stop is seen at the start of the next row";
  EXPECT_EQ(page().substr(page().size() - kEnd.size()), kEnd);
  expectParses();
  stopping.Close();
  sync().closeHandle(event);
}

// A write that fails in the middle of the rows fails the download, even when the later writes work.
TEST_F(HtmlRunTest, AFailedCellFailsTheDownload) {
  // The callback first comes at row 43 and arms the failure there. The 17 rows after it give the
  // download ample chance to write on successfully and forget the error.
  manyRows(60);
  FailingOnce files;
  ScopedService<Files> scope(files);
  const std::string errorText = toUtf8(core().systemErrorText(112, u""));
  gCallbacks.clear();
  gFailOnCallback = &files;
  {
    SCOPED_TRACE("without a window the text goes to the console");
    EXPECT_EQ(runInteractive(0, recordProgress), 0u);
    EXPECT_EQ(status_.success, 0u);
    EXPECT_NE(ui_.console.find("Halcyra Data Transfer HTML: " + errorText), std::string::npos) << ui_.console;
  }
  {
    SCOPED_TRACE("with a window in a box");
    const WindowHandle owner = ui_.createWindow(u"caller", {});
    // Boxes from earlier in the test must not be taken for the one that this run has to show.
    ui_.clearShownMessageBoxes();
    EXPECT_EQ(runInteractive(owner, recordProgress), 0u);
    EXPECT_EQ(status_.success, 0u);
    bool shown = false;
    for (const MessageBoxRecord& box : ui_.shownMessageBoxes()) {
      if (box.style == 48 && box.caption == u"Halcyra Data Transfer HTML" && toUtf8(box.text) == errorText) {
        shown = true;
      }
    }
    EXPECT_TRUE(shown);
  }
  // The pointer refers to an object local to this test and would dangle in the next one that uses
  // the callback.
  gFailOnCallback = nullptr;
}

// Page files that go nowhere: a folder of ten thousand pages would make every new name's
// case-insensitive lookup read the whole folder.
class DiscardedPages : public FailingFiles {
 public:
  FileHandle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) override {
    // The length is checked first because the subtraction behind it would wrap around for a
    // shorter path.
    if (disposition == kCreateAlways && path.size() > 4 && path.substr(path.size() - 4) == u".htm") {
      ++pages;
      // The device exists already, so it is opened as an existing file instead of being created.
      // Every other file goes through unchanged, which keeps the rest of the run real.
      return PosixFiles::open(u"/dev/null", access, share, kOpenExisting);
    }
    return PosixFiles::open(path, access, share, disposition);
  }
  uint32_t pages = 0;
};

TEST_F(HtmlRunTest, PageCounterLimitIsReported) {
  // Two rows more than the pages can take, so that data is still waiting when the page names run
  // out.
  manyRows(10002);
  rowLimit(2, 2);  // one data row a page
  DiscardedPages files;
  ScopedService<Files> scope(files);
  EXPECT_EQ(runApi(), 0u);
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"3"});
  EXPECT_EQ(lastCode_, 7003u);
  // One page with the requested name and 9999 numbered ones make 10000. With one data row on each
  // page, status_.rows stops at the same number.
  EXPECT_EQ(files.pages, 10000u) << "report.htm, then repo0000.htm to repo9998.htm";
  EXPECT_EQ(status_.fileOpened, 10000u);
  EXPECT_EQ(status_.rows, 10000u);
  EXPECT_EQ(status_.success, 0u);
}

// With the request's CCSID-65535 switch, character data tagged 65535 is text on the page, not its
// bytes in hexadecimal.
TEST_F(HtmlRunTest, TheCcsid65535SwitchMakesTaggedDataText) {
  run("CREATE TABLE LIB/TAGGED (K SMALLINT, CB CHAR(4) FOR BIT DATA)");
  run("INSERT INTO LIB/TAGGED VALUES (1, 'ABCD')");
  request_.sql.HostFile = u"LIB/TAGGED";
  request_.sql.OrderBy = u"K";
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  // Without the switch the four stored bytes of ABCD appear as eight hexadecimal digits.
  EXPECT_NE(page().find("41424344"), std::string::npos);
  request_.properties.Convert65535 = 1;
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_NE(page().find(">ABCD<"), std::string::npos) << page();
  // The digits must be gone as well, so the text replaces them and does not stand beside them.
  EXPECT_EQ(page().find("41424344"), std::string::npos);
}

// A warning acknowledged on the console sets the request's console-warning byte; one set before stays.
TEST_F(HtmlRunTest, TheConsoleWarningByteIsTakenFromTheRequestAndWrittenBack) {
  OverlongCellHost host;
  ScopedService<HostDatabase> scope(host);
  newHolder();
  // The helper gets the download as a function and runs it against this request. An ASSERT that
  // fails inside leaves only the lambda, not the test.
  checkConsoleWarningByte(request_, [&] {
    ASSERT_EQ(runInteractive(), 1u) << ui_.console;
    EXPECT_EQ(page().find("XXXX"), std::string::npos) << "the name cut to its field";
  });
}

}  // namespace
}  // namespace hcy::test
