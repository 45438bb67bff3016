// The HTML page writer on real page files in a temporary folder: page names, size limits, the bytes of
// head, body, tables, captions, cells and links, the code page of the page, and file failures.
#include "transfer/html_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/requests.h"
#include "platform/modules.hpp"
#include "tests/hostdb/host_access_fixture.hpp"

namespace hcy::test {
namespace {

// Runs the page writer against real files in a temporary folder and compares the pages byte for
// byte. SetUp attaches the process state, loads the strings module and fills a default request; a
// test then changes options in request_ before it builds a writer, since the writer is given that
// request at construction. The written helper covers the common path: create the page, let a
// callback write, close, read the file back. Tests about page moves, prompts and file errors build
// their own writer to control those steps. Counters and flags come back through the shared status_
// block, which outlives the writers.
class HtmlWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here leaves SetUp at once and the test body is not run, so no test works
    // with a null strings_.
    ASSERT_TRUE(luTfProcessAttach());
    strings_ = modules().load(u"HCYTFBR.DLL");
    ASSERT_NE(strings_, nullptr);
    request_.SetDefaults();
    request_.HostName = u"SYS";
    request_.sql.HostFile = u"LIB/EMP";
    // widePath is joined to the name without adding a separator, so it has to end in one; the page
    // name test relies on the same when it compares Folder with it.
    request_.PCFile = pcDir_.widePath() + u"report.htm";
  }
  void TearDown() override {
    // The reverse of SetUp: the module is released before the process state it was loaded under is
    // detached.
    modules().free(strings_);
    luTfProcessDetach();
  }

  // The bytes that `write` puts into a fresh first page.
  std::string written(const std::function<void(LuTfHtmlWriter&)>& write, hcy::Module* strings = nullptr) {
    // Interactive mode with owner window 0 means nobody can be asked, so a report.htm left by an
    // earlier call in the same test is replaced without a question. That lets table-driven tests
    // call this helper in a loop.
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    // The constructor does not set all fields (success keeps its old value), so the block is
    // cleared here to keep one call's results out of the next.
    status_ = LuTfTransferStatus{};
    LuTfHtmlWriter writer(&status_, &reporter, &request_, strings ? strings : strings_);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
    // this one returns the page.
    EXPECT_EQ(writer.CreateOutputFile(), 0u);
    write(writer);
    writer.CloseOutputFile();
    return pcDir_.read("report.htm");
  }
  // One header cell and one data cell of a one-column table.
  std::string cells(const char16_t* name, uint32_t cls, const char* value) {
    // The header cell has to come first: it gives column 0 its class, which WriteDataCell is not
    // passed but uses to trim and format the value. A null value stands for a missing cell and
    // gets length 0 without being measured.
    return written([&](LuTfHtmlWriter& w) {
      EXPECT_EQ(w.WriteHeaderRow(name, cls, 0, 0), 0u);
      EXPECT_EQ(w.WriteDataCell(value, value ? std::char_traits<char>::length(value) : 0, 0, 0), 0u);
    });
  }

  TestEnvironment env_;
  ConsoleUi ui_;
  // Must stay below ui_. Members are built in declaration order and destroyed in reverse, so the
  // scope that refers to ui_ ends before ui_ does.
  ScopedService<Ui> uiScope_{ui_};
  TempFolder pcDir_;
  hcy::Module* strings_ = nullptr;
  LuTfReceiveRequest request_;
  LuTfTransferStatus status_{};
};

TEST_F(HtmlWriterTest, PageNamesRunFromTheRequestedNameThroughTheStem) {
  struct Case {
    const char16_t* file;
    std::vector<std::u16string> pages;  // current page after construction and each move
  };
  // Follow-on names are the first four characters of the stem, a four-digit counter from 0000,
  // then the extension from the last dot. So my.page.html has the stem my.page, cut to my.p, and
  // gives my.p0000.html. A shorter stem is not padded (ab0000.htm), and a name without a dot gets
  // no extension (abcd0000).
  const Case cases[] = {
      {u"report.htm", {u"report.htm", u"repo0000.htm", u"repo0001.htm", u"repo0002.htm"}},
      {u"ab.htm", {u"ab.htm", u"ab0000.htm", u"ab0001.htm"}},
      {u"abcde", {u"abcde", u"abcd0000", u"abcd0001"}},
      {u"my.page.html", {u"my.page.html", u"my.p0000.html"}},
  };
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.file));
    request_.PCFile = pcDir_.widePath() + c.file;
    LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
    EXPECT_EQ(writer.Folder(), pcDir_.widePath());
    // Before any move the previous page equals the current one; the page link test shows that no
    // Previous link is written in that state.
    EXPECT_EQ(writer.PreviousPage(), c.pages[0]);
    for (size_t i = 0; i < c.pages.size(); ++i) {
      // Index 0 is the state right after construction, so it is checked without a move.
      if (i > 0) {
        ASSERT_EQ(writer.NextPageFileName(), 0u);
        EXPECT_EQ(writer.PreviousPage(), c.pages[i - 1]);
      }
      EXPECT_EQ(writer.CurrentPage(), c.pages[i]);
    }
  }
  SCOPED_TRACE("the counter ends at 9999");
  // Names alone are tested from here on: CreateOutputFile is not called, so this folder need not
  // exist.
  request_.PCFile = u"c:\\out\\report.htm";
  LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
  EXPECT_EQ(writer.Folder(), u"c:\\out\\");
  // The first move gives 0000, so move n gives n - 1 and 9999 moves end at 9998. NextPage looks
  // one name ahead without moving. The further move returns 5 and leaves both names as they were,
  // so a caller has to check the result before it creates another page.
  for (int i = 0; i < 9999; ++i) ASSERT_EQ(writer.NextPageFileName(), 0u);
  EXPECT_EQ(writer.CurrentPage(), u"repo9998.htm");
  EXPECT_EQ(writer.NextPage(), u"repo9999.htm");
  EXPECT_EQ(writer.NextPageFileName(), 5u);
  EXPECT_EQ(writer.CurrentPage(), u"repo9998.htm") << "nothing moves";
  EXPECT_EQ(writer.NextPage(), u"repo9999.htm");
}

TEST_F(HtmlWriterTest, PageSizeLimitAndOutputCodePage) {
  struct Case {
    uint8_t autoSize;
    uint32_t kb;
    uint32_t convInd;
    uint32_t limit;
    uint32_t codePage;
  };
  // With AutoSize clear the size is ignored and the limit is 255 * 1024 = 261120. Otherwise it is
  // one KB less than asked, which keeps room below the requested size: 128 gives 127 * 1024. The
  // ends are bounded: 1 KB still gives 1024 rather than 0, and 70000 is treated as 64000. ConvInd
  // 1 selects the OEM code page, 2 selects UTF-8 (65001), and 0 and the out-of-range 3 select the
  // ANSI code page, 0.
  const Case cases[] = {
      {0, 1, 0, 261120, 0},        {1, 1, 1, 1024, 1},     {1, 2, 2, 1024, 65001},
      {1, 128, 3, 127 * 1024, 0},  {1, 64000, 0, 63999 * 1024, 0}, {1, 70000, 0, 63999 * 1024, 0},
  };
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kb);
    request_.html.AutoSize = c.autoSize;
    request_.html.AutoSizeKB = c.kb;
    request_.html.ConvInd = c.convInd;
    LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
    EXPECT_EQ(writer.PageLimit(), c.limit);
    EXPECT_EQ(writer.OutputCodePage(), c.codePage);
  }
}

TEST_F(HtmlWriterTest, StatusBlockAtConstruction) {
  // A non-zero fill separates the fields the constructor clears from those it leaves alone; on a
  // zeroed block both would look the same.
  std::memset(&status_, 0x5A, sizeof status_);
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
  EXPECT_EQ(status_.runKind, LUTF_RUN_HTML);
  // The surviving fill byte shows that the constructor sets fields one by one and does not wipe
  // the block.
  EXPECT_EQ(status_.padding[0], 0x5A);
  EXPECT_EQ(status_.rows, 0u);
  EXPECT_EQ(status_.untranslated, 0);
  EXPECT_EQ(status_.reserved, 0u);
  EXPECT_EQ(status_.fileOpened, 0u);
  EXPECT_EQ(status_.success, 0x5A5A5A5Au) << "the start function sets it";
  // Construction set untranslated to 0, so the -1 comes from this call.
  writer.InvalidateStatusWord();
  EXPECT_EQ(status_.untranslated, -1);
}

TEST_F(HtmlWriterTest, Head) {
  struct Case {
    const char* name;
    std::u16string title, charset;
    uint32_t convInd;
    std::string expected;
  };
  const std::string start = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n<HTML>\r\n<HEAD>\r\n<TITLE>";
  const std::string generator =
      "</TITLE>\r\n   <META http-equiv=\"GENERATOR\" content=\"Halcyra Data Transfer HTML\">\r\n";
  // Leading blanks of a title stay, trailing ones are cut, and the special characters are escaped,
  // in the charset attribute as well. The charset line appears when Charset is not empty. ConvInd
  // decides the bytes: the o with umlaut is C3 B6 in UTF-8 and F6 in the ANSI page. The literal is
  // split before the final e because a hex escape takes in all hex digits that follow, and e is
  // one.
  const Case cases[] = {
      {"no title: system and file", u"", u"", 0, start + "SYS - LIB/EMP" + generator + "</HEAD>\r\n"},
      {"title escaped, trailing blanks cut", u"  A<B> & \"C\"   ", u"", 0,
       start + "  A&lt;B&gt; &amp; &quot;C&quot;" + generator + "</HEAD>\r\n"},
      {"charset", u"T", u"windows-1252", 0,
       start + "T" + generator +
           "   <META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n</HEAD>\r\n"},
      {"a charset cannot leave its attribute", u"T", u"x\"><SCRIPT>", 0,
       start + "T" + generator +
           "   <META http-equiv=\"Content-Type\" content=\"text/html; charset=x&quot;&gt;&lt;SCRIPT&gt;\">\r\n"
           "</HEAD>\r\n"},
      {"UTF-8 title", u"Gr\u00F6\u00DFe", u"", 2, start + "Gr\xC3\xB6\xC3\x9F" "e" + generator + "</HEAD>\r\n"},
      {"ANSI title", u"Gr\u00F6\u00DFe", u"", 0, start + "Gr\xF6\xDF" "e" + generator + "</HEAD>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request_.html.Title = c.title;
    request_.html.Charset = c.charset;
    request_.html.ConvInd = c.convInd;
    EXPECT_EQ(written([](LuTfHtmlWriter& w) { EXPECT_EQ(w.WriteHead(), 0u); }), c.expected);
  }
  SCOPED_TRACE("the fallback title is escaped too");
  // The loop leaves its last title in the request, and the system and file names are used when the
  // title is empty.
  request_.html.Title.clear();
  request_.HostName = u"S<1>";
  EXPECT_NE(written([](LuTfHtmlWriter& w) { w.WriteHead(); }).find("<TITLE>S&lt;1&gt; - LIB/EMP</TITLE>"),
            std::string::npos);
}

TEST_F(HtmlWriterTest, BodyWithTheDateAndTimeBlock) {
  const std::string top = "<BODY>\r\n";
  // The last line of the page carries no line break, unlike the lines before it.
  const std::string end = "</BODY>\r\n</HTML>";
  // Compared exactly, so the clock seen by the writer has to stand at this moment; the test itself
  // does not set it.
  const std::string date = "Tuesday, March 5, 2024<BR>\r\n13:14:15";
  struct Case {
    uint8_t include;
    uint32_t place;
    std::string expected;
  };
  // Places 0 and 1 align left, 2 and 3 right. Places 0 and 2 add a second BR, which leaves an
  // empty line after the block. An unknown place such as 4 writes no block even with IncDateTime
  // set.
  const Case cases[] = {
      {0, 0, top + end},
      {1, 0, top + "<DIV ALIGN=left>\r\n" + date + "<BR>\r\n<BR>\r\n</DIV>\r\n" + end},
      {1, 2, top + "<DIV ALIGN=right>\r\n" + date + "<BR>\r\n<BR>\r\n</DIV>\r\n" + end},
      {1, 1, top + "<DIV ALIGN=left>\r\n" + date + "<BR>\r\n</DIV>\r\n" + end},
      {1, 3, top + "<DIV ALIGN=right>\r\n" + date + "<BR>\r\n</DIV>\r\n" + end},
      {1, 4, top + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    request_.html.IncDateTime = c.include;
    request_.html.DateTimeLoc = c.place;
    EXPECT_EQ(written([](LuTfHtmlWriter& w) {
                EXPECT_EQ(w.WriteBodyStart(), 0u);
                EXPECT_EQ(w.WriteBodyEnd(), 0u);
                EXPECT_EQ(w.WriteHtmlEnd(), 0u);
              }),
              c.expected);
  }
}

TEST_F(HtmlWriterTest, TableStartAndEnd) {
  struct Case {
    const char* name;
    std::function<void(LuTfHtmlOptions&)> set;
    std::string expected;
  };
  // A number counts when its flag in tabMap1to6 is set: TabWidth = 80 alone changes nothing. A
  // border width of 0 removes the BORDER attribute, while a clear flag leaves it bare. TabWidthP 0
  // makes the width a percentage and 1 a plain number. The CENTER or DIV opened around an aligned
  // table is closed by WriteTableEnd, so the two calls must be paired under the same options.
  const Case cases[] = {
      {"defaults: a bare border", [](LuTfHtmlOptions&) {}, "<TABLE BORDER>\r\n</TABLE>\r\n"},
      {"border width 0 gives none",
       [](LuTfHtmlOptions& h) { h.tabMap1to6[2] = 1, h.TabBW = 0; }, "<TABLE>\r\n</TABLE>\r\n"},
      {"border width, spacing, padding",
       [](LuTfHtmlOptions& h) {
         // Index 2 switches on the border width, 3 and 4 the spacing and padding.
         h.tabMap1to6[2] = h.tabMap1to6[3] = h.tabMap1to6[4] = 1;
         h.TabBW = 3, h.TabCS = 4, h.TabCP = 5;
       },
       "<TABLE BORDER=3 CELLSPACING=4 CELLPADDING=5>\r\n</TABLE>\r\n"},
      {"spacing and padding 0 give none",
       [](LuTfHtmlOptions& h) { h.tabMap1to6[3] = h.tabMap1to6[4] = 1, h.TabCS = h.TabCP = 0; },
       "<TABLE BORDER>\r\n</TABLE>\r\n"},
      {"width in percent",
       [](LuTfHtmlOptions& h) { h.tabMap1to6[5] = 1, h.TabWidth = 80, h.TabWidthP = 0; },
       "<TABLE BORDER WIDTH=80%>\r\n</TABLE>\r\n"},
      {"width with TabWidthP 1",
       [](LuTfHtmlOptions& h) { h.tabMap1to6[5] = 1, h.TabWidth = 80, h.TabWidthP = 1; },
       "<TABLE BORDER WIDTH=80>\r\n</TABLE>\r\n"},
      {"width without its flag", [](LuTfHtmlOptions& h) { h.TabWidth = 80; }, "<TABLE BORDER>\r\n</TABLE>\r\n"},
      {"centred", [](LuTfHtmlOptions& h) { h.TabAlign = 2; },
       "<CENTER>\r\n<TABLE BORDER>\r\n</TABLE>\r\n</CENTER>\r\n"},
      {"right", [](LuTfHtmlOptions& h) { h.TabAlign = 3; },
       "<DIV ALIGN=right>\r\n<TABLE BORDER>\r\n</TABLE>\r\n</DIV>\r\n"},
      {"caption with size, style and alignment",
       [](LuTfHtmlOptions& h) {
         h.Caption = u"Staff & pay  ";
         // Sizes are written relative to 6, so 7 becomes +1 and 5 becomes -1. CapAlign 1 is top
         // and 2 is bottom; another value such as 9 writes no ALIGN.
         h.CapAlign = 2, h.CapSize = 7;
         // The styles are used when element 0 is 0. Elements 1, 3 and 4 then give B, U and TT,
         // opened in that order and closed in reverse.
         h.capStyle[0] = 0, h.capStyle[1] = h.capStyle[3] = h.capStyle[4] = 1;
       },
       "<TABLE BORDER>\r\n<CAPTION ALIGN=bottom><FONT SIZE=+1><B><U><TT>Staff &amp; pay</TT></U></B></FONT>"
       "</CAPTION>\r\n</TABLE>\r\n"},
      {"a plain caption ignores the style flags",
       [](LuTfHtmlOptions& h) { h.Caption = u"C", h.CapSize = 5, h.CapAlign = 9, h.capStyle[2] = 1; },
       "<TABLE BORDER>\r\n<CAPTION><FONT SIZE=-1>C</FONT></CAPTION>\r\n</TABLE>\r\n"},
      {"numbered caption", [](LuTfHtmlOptions& h) { h.CapIncNum = 1, h.CapAlign = 1; },
       "<TABLE BORDER>\r\n<CAPTION ALIGN=top>Table 1 <BR></CAPTION>\r\n</TABLE>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting first keeps the flags set by one case from reaching the next.
    request_.html.SetDefaults();
    c.set(request_.html);
    EXPECT_EQ(written([](LuTfHtmlWriter& w) {
                EXPECT_EQ(w.WriteTableStart(), 0u);
                EXPECT_EQ(w.WriteTableEnd(), 0u);
              }),
              c.expected);
  }
}

TEST_F(HtmlWriterTest, TablesAreNumberedIntoTheStatusBlock) {
  request_.html.CapIncNum = 1;
  const std::string page = written([](LuTfHtmlWriter& w) {
    w.WriteTableStart();
    w.WriteTableEnd();
    w.WriteLineBreak();
    w.WriteTableStart();
    w.WriteTableEnd();
  });
  // One search string spans both tables, so it also proves their order and the single line break
  // between them.
  EXPECT_NE(page.find("Table 1 <BR></CAPTION>\r\n</TABLE>\r\n<BR>\r\n<TABLE BORDER>\r\n<CAPTION>Table 2 <BR>"),
            std::string::npos)
      << page;
  // The table counter lives in the reserved field, so it can be read after the writer is gone.
  // fileOpened likewise stays 1 after the page is closed.
  EXPECT_EQ(status_.reserved, 2u);
  EXPECT_EQ(status_.fileOpened, 1u);

  SCOPED_TRACE("without the strings module the built-in word");
  EXPECT_NE(written([](LuTfHtmlWriter& w) { w.WriteTableStart(); }, nullptr).find("Table 1"), std::string::npos);
}

TEST_F(HtmlWriterTest, PageLinks) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  auto links = [&](int moves, bool last) {
    status_ = LuTfTransferStatus{};
    LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
    // The moves come before the page is created, so one file is made under the final name. With
    // moves = 1 that is repo0000.htm, with report.htm before it and repo0001.htm after it.
    for (int i = 0; i < moves; ++i) writer.NextPageFileName();
    EXPECT_EQ(writer.CreateOutputFile(), 0u);
    EXPECT_EQ(writer.WritePageLinks(last), 0u);
    writer.CloseOutputFile();
    return pcDir_.read(toUtf8(writer.CurrentPage()));
  };
  const std::string start = "<BR>\r\n<CENTER>\r\n<TABLE BORDER=1>\r\n<TR>\r\n";
  const std::string end = "</TABLE>\r\n</CENTER>\r\n";
  // With neither a previous nor a next page the whole block is left out, not just its links. The
  // last argument suppresses Next; being on the first page suppresses Previous.
  EXPECT_EQ(links(0, true), "") << "a single page has no links";
  EXPECT_EQ(links(0, false), start + "<TH><A HREF=\"repo0000.htm\"> Next </A></TH>\r\n</TR>\r\n" + end);
  EXPECT_EQ(links(1, false), start + "<TH><A HREF=\"report.htm\"> Previous </A></TH>\r\n"
                                     "<TH><A HREF=\"repo0001.htm\"> Next </A></TH>\r\n</TR>\r\n" + end);
  EXPECT_EQ(links(2, true), start + "<TH><A HREF=\"repo0000.htm\"> Previous </A></TH>\r\n</TR>\r\n" + end);
}

TEST_F(HtmlWriterTest, HeaderAndDataCells) {
  struct Case {
    const char* name;
    std::function<void(LuTfHtmlOptions&)> set;
    const char16_t* header;
    uint32_t cls;
    const char* value;
    std::string expected;
  };
  const std::string th = "<TR ALIGN=center>\r\n<TH>N</TH>\r\n</TR>\r\n<TR>\r\n";
  // The class steers the trimming: 1 (text) and 3 (link) lose trailing blanks, 2 (number) loses
  // leading ones, so "   12.50 " keeps its last blank. A null value or header name becomes a blank
  // inside PRE, whereas a value of blanks gives an empty cell. A link is escaped in both the
  // target and the visible text; a missing link cell gets no anchor, a blank one gets an empty
  // anchor.
  const Case cases[] = {
      {"text loses trailing blanks and is escaped", [](LuTfHtmlOptions&) {}, u"N", 1, "  <a & \"b\">  ",
       th + "<TD>  &lt;a &amp; &quot;b&quot;&gt;</TD>\r\n</TR>\r\n"},
      {"a number loses leading blanks", [](LuTfHtmlOptions&) {}, u"N", 2, "   12.50 ",
       th + "<TD>12.50 </TD>\r\n</TR>\r\n"},
      {"a missing cell", [](LuTfHtmlOptions&) {}, u"N", 1, nullptr, th + "<TD><PRE> </PRE></TD>\r\n</TR>\r\n"},
      {"an empty value", [](LuTfHtmlOptions&) {}, u"N", 1, "   ", th + "<TD></TD>\r\n</TR>\r\n"},
      {"a link", [](LuTfHtmlOptions&) {}, u"N", 3, "http://h/a?b=1&c=2  ",
       th + "<TD><A HREF=\"http://h/a?b=1&amp;c=2\">http://h/a?b=1&amp;c=2</A></TD>\r\n</TR>\r\n"},
      {"a link target cannot leave its attribute", [](LuTfHtmlOptions&) {}, u"N", 3, "x\" onclick=\"y",
       th + "<TD><A HREF=\"x&quot; onclick=&quot;y\">x&quot; onclick=&quot;y</A></TD>\r\n</TR>\r\n"},
      {"a blank link", [](LuTfHtmlOptions&) {}, u"N", 3, "  ", th + "<TD><A HREF=\"\"></A></TD>\r\n</TR>\r\n"},
      {"a missing link cell holds no link", [](LuTfHtmlOptions&) {}, u"N", 3, nullptr,
       th + "<TD><PRE> </PRE></TD>\r\n</TR>\r\n"},
      {"no header name", [](LuTfHtmlOptions&) {}, nullptr, 1, "v",
       "<TR ALIGN=center>\r\n<TH><PRE> </PRE></TH>\r\n</TR>\r\n<TR>\r\n<TD>v</TD>\r\n</TR>\r\n"},
      {"header name escaped and trimmed", [](LuTfHtmlOptions&) {}, u"A&B  ", 1, "v",
       "<TR ALIGN=center>\r\n<TH>A&amp;B</TH>\r\n</TR>\r\n<TR>\r\n<TD>v</TD>\r\n</TR>\r\n"},
      {"no header row", [](LuTfHtmlOptions& h) { h.tabMap0 = 0; }, u"N", 1, "v", "<TR>\r\n<TD>v</TD>\r\n</TR>\r\n"},
      {"no wrap, alignments, sizes",
       [](LuTfHtmlOptions& h) {
         // CellAlignN applies here because class 2 is a number; CellAlignT = 1 is set to show that
         // it has no effect on one.
         h.CellWrap = 0, h.CellSize = 5, h.CellAlignN = 3, h.CellAlignT = 1;
         // Index 0 is the header row and 1 the data rows. 0x102 comes out as center, the meaning
         // of its low byte, 2.
         h.rowAlignH[0] = 4, h.rowAlignV[0] = 1, h.rowAlignH[1] = 0x102, h.rowAlignV[1] = 4;
       },
       u"N", 2, "7",
       "<TR ALIGN=justify VALIGN=top NOWRAP>\r\n<TH NOWRAP><FONT SIZE=-1>N</FONT></TH>\r\n</TR>\r\n"
       "<TR ALIGN=center VALIGN=baseline>\r\n<TD NOWRAP ALIGN=right><FONT SIZE=-1>7</FONT></TD>\r\n</TR>\r\n"},
      {"styled rows",
       [](LuTfHtmlOptions& h) {
         // With element 0 cleared the header cell is written as TD instead of TH, and its look
         // comes from the style tags. Elements 1 to 4 stand for B, I, U and TT.
         h.rowStyle[0][0] = 0, h.rowStyle[0][1] = 1, h.rowStyle[0][4] = 1;
         h.rowStyle[1][0] = 0, h.rowStyle[1][2] = 1, h.rowStyle[1][3] = 1;
         // This time CellAlignT takes effect, since a link is not a number; it reaches the data
         // cell but not the header cell.
         h.CellSize = 7, h.CellAlignT = 2;
       },
       u"N", 3, "u",
       "<TR ALIGN=center>\r\n<TD><FONT SIZE=+1><B><TT>N</TT></B></FONT></TD>\r\n</TR>\r\n<TR>\r\n"
       "<TD ALIGN=center><FONT SIZE=+1><I><U><A HREF=\"u\">u</A></U></I></FONT></TD>\r\n</TR>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request_.html.SetDefaults();
    c.set(request_.html);
    EXPECT_EQ(cells(c.header, c.cls, c.value), c.expected);
  }
}

TEST_F(HtmlWriterTest, RowsOfSeveralColumns) {
  const std::string page = written([](LuTfHtmlWriter& w) {
    // Column 1 is declared a number and its neighbours text. The same " x " therefore comes out as
    // "x " in the middle and " x" on both sides. WriteHeaderRow takes the column before the row,
    // WriteDataCell the row before the column.
    for (uint32_t c = 0; c < 3; ++c) w.WriteHeaderRow(u"H", c == 1 ? 2 : 1, c, 0);
    for (uint32_t row = 0; row < 2; ++row) {
      for (uint32_t c = 0; c < 3; ++c) w.WriteDataCell(" x ", 3, row, c);
    }
    // A later table's header row keeps the column count of the first.
    for (uint32_t c = 0; c < 2; ++c) w.WriteHeaderRow(u"H", 1, c, 2);
  });
  const std::string data = "<TR>\r\n<TD> x</TD>\r\n<TD>x </TD>\r\n<TD> x</TD>\r\n</TR>\r\n";
  // The later header row has two cells where the first table had three, and nothing is written
  // after them, so the expected text ends with that row still open.
  EXPECT_EQ(page, "<TR ALIGN=center>\r\n<TH>H</TH>\r\n<TH>H</TH>\r\n<TH>H</TH>\r\n</TR>\r\n" + data + data +
                      "<TR ALIGN=center>\r\n<TH>H</TH>\r\n<TH>H</TH>\r\n");
}

TEST_F(HtmlWriterTest, FirstPageThatExists) {
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  struct Case {
    const char* name;
    uint32_t mode;
    bool window;
    uint8_t overWrite;
    int32_t answer;
    uint32_t result;
    bool replaced;
  };
  // OverWrite = 1 makes an existing page a question: answer 1 replaces it and 2 keeps it. API mode
  // cannot ask and refuses with 5, and without a window the page is replaced unasked. OverWrite =
  // 0 skips the check even in API mode. An answer of 0 means that no message box is expected.
  const Case cases[] = {
      {"API mode refuses", kLuTfModeApi, false, 1, 0, 5, false},
      {"the user declines", kLuTfModeInteractive, true, 1, 2, 5, false},
      {"the user agrees", kLuTfModeInteractive, true, 1, 1, 0, true},
      {"no window, nobody to ask", kLuTfModeInteractive, false, 1, 0, 0, true},
      {"OverWrite clear", kLuTfModeApi, false, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because a case that replaces the page leaves it empty.
    pcDir_.write("report.htm", "old");
    request_.html.OverWrite = c.overWrite;
    // Without this the count of shown boxes would include those of earlier cases.
    ui_.clearShownMessageBoxes();
    if (c.answer) ui_.scriptMessageBoxAnswers({c.answer});
    // API mode reports through an error handle instead of a window, so a handle is made for those
    // cases alone.
    const ErrorHandle handle = c.mode == kLuTfModeApi ? [] {
      ErrorHandle h = 0;
      core().createErrorHandle(&h);
      return h;
    }() : 0;
    LuTfMessageReporter reporter(c.mode, c.window ? owner : 0, handle);
    status_ = LuTfTransferStatus{};
    {
      // The enclosing block ends the writer before the page is read; CloseOutputFile is not called
      // here.
      LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
      EXPECT_EQ(writer.CreateOutputFile(), c.result);
    }
    // Creating the page already empties the old one, so a replaced file reads as empty although
    // nothing was written to it.
    EXPECT_EQ(pcDir_.read("report.htm"), c.replaced ? "" : "old");
    EXPECT_EQ(status_.fileOpened, c.replaced ? 1u : 0u);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), c.answer ? 1u : 0u);
    // The result is tested too, since the case with OverWrite clear also runs in API mode but
    // succeeds and reports nothing.
    if (c.mode == kLuTfModeApi && c.result == 5) {
      EXPECT_EQ(reporter.LastCode(), 7002u);
      uint32_t count = 0;
      core().messageCount(handle, &count);
      EXPECT_EQ(count, 1u);
    }
  }
}

TEST_F(HtmlWriterTest, FileFailuresKeepTheSystemError) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, -1, 0);
  {
    SCOPED_TRACE("page in a missing folder");
    request_.PCFile = pcDir_.widePath() + u"missing/report.htm";
    LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
    EXPECT_EQ(writer.CreateOutputFile(), 1u);
    // 3 is the Windows code for a path that was not found. The call itself returns 1, which tells
    // a file failure from the 5 of a refused overwrite.
    EXPECT_EQ(writer.GetSystemError(), 3u);
    EXPECT_EQ(status_.fileOpened, 0u);
  }
  {
    SCOPED_TRACE("a failing write");
    request_.PCFile = pcDir_.widePath() + u"report.htm";
    LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
    ASSERT_EQ(writer.CreateOutputFile(), 0u);
    // Turned on after the page exists, so the write fails and not the creation.
    env_.files.failWrites = true;
    EXPECT_EQ(writer.WriteHead(), 1u);
    // Writes work again before the error is read, which shows that the writer kept 112, the
    // Windows code for a full disk.
    env_.files.failWrites = false;
    EXPECT_EQ(writer.GetSystemError(), 112u);
  }
}

TEST_F(HtmlWriterTest, PagesFillUpToTheirLimit) {
  request_.html.AutoSize = 1;
  // 2 KB less the one held back gives a limit of 1024 bytes.
  request_.html.AutoSizeKB = 2;
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  LuTfHtmlWriter writer(&status_, &reporter, &request_, strings_);
  ASSERT_EQ(writer.CreateOutputFile(), 0u);
  writer.WriteHeaderRow(u"N", 1, 0, 0);
  // The row number has to grow with each cell, as every row here has a single column.
  uint32_t rows = 0;
  while (!writer.IsPageFull()) writer.WriteDataCell("value", 5, rows++, 0);
  writer.CloseOutputFile();
  EXPECT_GE(pcDir_.read("report.htm").size(), 1024u);
  // The page can pass its limit because fullness is checked between rows. The header takes 38
  // bytes and a row 29, so 34 rows make exactly 1024 and one more would make 1053, still below
  // 1064.
  EXPECT_LT(pcDir_.read("report.htm").size(), 1024u + 40u);
  // Fullness follows the writer's byte counter, not the file size: the file stays as large as
  // before, yet a counter of 0 makes the page count as not full.
  writer.SetBytesWritten(0);
  EXPECT_FALSE(writer.IsPageFull());
}

}  // namespace
}  // namespace hcy::test
