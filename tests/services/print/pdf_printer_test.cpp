// The PDF printer device: real pages in the print folder, read back with poppler's tools.
#include "services/print/pdf_printer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32_error.hpp"
#include "tests/services/os/os_test_util.hpp"
#include "tests/support/font_library_leaks.hpp"
#include "tests/support/pdf_reader.hpp"

namespace hcy::test {
namespace {

// Runs of blanks as one: the reader lays columns out with blanks of its own choosing.
std::string words(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only blanks are folded, so line breaks survive and can be matched. A leading run shrinks to
    // one blank and not to none: "    1  ADAMS" becomes " 1 ADAMS".
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The fixture points HCY_PRINT_DIR at a temporary folder, so devices made through the service
// print there; tests that build a PdfPrinterDc themselves pass the same folder.
class PdfPrinterTest : public ::testing::Test {
 protected:
  // Prints the lines of each page at the top left of its grid lines, 100 device units apart.
  std::string printPages(PdfPrinterDc& dc, const std::vector<std::vector<std::u16string>>& pages,
                         std::u16string_view title = u"LIB/EMP") {
    // Expectations are used here because gtest's fatal assertions need a function that returns
    // void. A failed step is recorded and the remaining steps still run.
    EXPECT_GT(dc.startDoc(DocInfo{title}), 0);
    for (const auto& lines : pages) {
      EXPECT_GT(dc.startPage(), 0);
      // Each page starts again at y 0, so the second line of a page lies at 100 whatever came
      // before.
      int32_t y = 0;
      for (const std::u16string& line : lines) {
        EXPECT_TRUE(dc.extTextOut(0, y, kEtoNumericsLocal, line));
        y += 100;
      }
      EXPECT_GT(dc.endPage(), 0);
    }
    EXPECT_GT(dc.endDoc(), 0);
    // The path belongs to the latest document, so a caller that prints twice must keep the first
    // result.
    return dc.documentPath();
  }

  TempDir folder_;
  // Declared after folder_ because members are initialised in order and this one reads the
  // folder's path.
  ScopedEnv setting_{"HCY_PRINT_DIR", folder_.path()};
};

TEST_F(PdfPrinterTest, PagesAndTextReadBack) {
  std::unique_ptr<PrinterDc> made = printerDevices().createDc({u"Office Printer", u"", u""});
  ASSERT_TRUE(made);
  // documentPath is not reached through the base class here. The cast is unchecked and holds only
  // while the service makes PdfPrinterDc objects.
  auto& dc = static_cast<PdfPrinterDc&>(*made);
  const std::string path =
      printPages(dc, {{u"EMPNO  NAME", u"    1  ADAMS"}, {u"    2  BAKER"}, {u"Grüße €, ΑΒΓ"}});
  EXPECT_EQ(std::filesystem::path(path).parent_path(), folder_.path());
  // The blank in the printer name becomes an underscore, and the number counts the documents.
  EXPECT_EQ(std::filesystem::path(path).filename(), "Office_Printer-1.pdf");
  EXPECT_EQ(pdfInfo(path, "Pages"), "3");
  EXPECT_EQ(pdfInfo(path, "Title"), "LIB/EMP");
  EXPECT_NE(words(pdfText(path, 1)).find("EMPNO NAME\n 1 ADAMS\n"), std::string::npos) << pdfText(path, 1);
  EXPECT_EQ(pdfText(path, 1).find("BAKER"), std::string::npos);
  EXPECT_NE(words(pdfText(path, 2)).find("2 BAKER"), std::string::npos);
  // Accented Latin, the euro sign and Greek must come back as the same characters, so drawing the
  // right shapes is not enough.
  EXPECT_NE(pdfText(path, 3).find("Grüße €, ΑΒΓ"), std::string::npos) << pdfText(path, 3);

  SCOPED_TRACE("the next document is a file of its own");
  // The same device prints again without being recreated. Its number goes from 1 to 2, and the
  // first path must still open afterwards.
  const std::string second = printPages(dc, {{u"again"}});
  EXPECT_EQ(std::filesystem::path(second).filename(), "Office_Printer-2.pdf");
  EXPECT_NE(pdfText(path, 1).find("ADAMS"), std::string::npos) << "the first stays as it was";
}

// Text past the printable area is cut at its edge.
TEST_F(PdfPrinterTest, TextIsCutAtThePrintableArea) {
  PdfPrinterDc dc(folder_.path(), u"p");
  // At 600 units an inch, 4800 by 6300 units is an area of 8 by 10.5 inches.
  EXPECT_EQ(dc.deviceCaps(kHorzRes), 4800);
  EXPECT_EQ(dc.deviceCaps(kVertRes), 6300);
  EXPECT_EQ(dc.deviceCaps(kLogPixelsX), 600);
  EXPECT_EQ(dc.deviceCaps(kLogPixelsY), 600);
  ASSERT_GT(dc.startDoc(DocInfo{u"cut"}), 0);
  ASSERT_GT(dc.startPage(), 0);
  // 80 characters of 60 units fill the 4800 units of a line; the rest is cut.
  EXPECT_TRUE(dc.extTextOut(0, 0, 0, std::u16string(76, u'a') + u"KEPTgone"));
  // 7000 lies past the height of 6300; the call still reports success and draws nothing readable.
  EXPECT_TRUE(dc.extTextOut(0, 7000, 0, u"below the page"));
  ASSERT_GT(dc.endPage(), 0);
  ASSERT_GT(dc.endDoc(), 0);
  const std::string text = pdfText(dc.documentPath());
  EXPECT_NE(text.find("KEPT"), std::string::npos) << text;
  EXPECT_EQ(text.find("gone"), std::string::npos) << text;
  EXPECT_EQ(text.find("below"), std::string::npos) << text;
}

TEST_F(PdfPrinterTest, FontsAndMetrics) {
  PdfPrinterDc dc(folder_.path(), u"p");
  TextMetrics stock;
  ASSERT_TRUE(dc.textMetrics(&stock));
  // The device's own font is a monospace face whose advance gives 10 characters an inch.
  EXPECT_EQ(stock.aveCharWidth, 60);
  EXPECT_EQ(stock.maxCharWidth, 60);
  EXPECT_GT(stock.height, 90);

  struct Case {
    const char* name;
    const char16_t* face;
    int32_t height;
    int32_t weight;
    uint8_t pitch;
    bool monospace;
  };
  // The sign of the height picks its meaning: a negative one gives the em, a positive one the
  // whole cell.
  for (const Case& c : {Case{"em height", u"DejaVu Sans", -100, 400, 0, false},
                        Case{"cell height", u"DejaVu Sans", 100, 400, 0, false},
                        Case{"bold fixed pitch of an unknown face", u"No Such Face", -50, 700, kFixedPitch, true},
                        Case{"modern family", u"", -50, 400, kFfModern, true}}) {
    SCOPED_TRACE(c.name);
    LogFont logFont;
    logFont.height = c.height;
    logFont.weight = c.weight;
    logFont.pitchAndFamily = c.pitch;
    std::u16string_view face(c.face);
    std::copy(face.begin(), face.end(), logFont.faceName);
    const FontHandle font = dc.createFont(logFont);
    ASSERT_NE(font, 0u);
    // Selecting returns the font that was selected before. Each round must therefore put the stock
    // font back, or this check fails in the next round.
    EXPECT_EQ(dc.selectFont(font), kStockFont);
    TextMetrics m;
    ASSERT_TRUE(dc.textMetrics(&m));
    if (c.height > 0) {
      // Two units of slack leave room for rounding, so a cell height of 100 accepts 98 to 102.
      EXPECT_NEAR(m.height, c.height, 2);
    } else {
      EXPECT_GT(m.height, -c.height) << "ascent and descent pass the em";
    }
    // Equal average and maximum widths are the sign of a monospace face.
    EXPECT_EQ(m.aveCharWidth == m.maxCharWidth, c.monospace) << m.aveCharWidth << " " << m.maxCharWidth;
    EXPECT_FALSE(dc.deleteFont(font)) << "a selected font stays";
    // The font has to be deselected before the deletion below can succeed.
    EXPECT_EQ(dc.selectFont(kStockFont), font);
    EXPECT_TRUE(dc.deleteFont(font));
    EXPECT_EQ(dc.selectFont(font), 0u) << "deleted";
  }
  EXPECT_FALSE(dc.deleteFont(kStockFont));
  // Each call returns the colour it replaces: 0 at first, then 0x0000FF. A value with its top byte
  // set is refused.
  EXPECT_EQ(dc.setTextColor(0x0000FF), 0u);
  EXPECT_EQ(dc.setTextColor(0), 0x0000FFu);
  EXPECT_EQ(dc.setTextColor(0xFF000000), kClrInvalid);
}

TEST_F(PdfPrinterTest, CallsOutOfOrderFail) {
  PdfPrinterDc dc(folder_.path(), u"p");
  // Success is a value above zero, so "less than 1" accepts zero as well as negative error codes.
  EXPECT_LT(dc.startPage(), 1);
  EXPECT_FALSE(dc.extTextOut(0, 0, 0, u"x"));
  EXPECT_LT(dc.endPage(), 1);
  EXPECT_LT(dc.endDoc(), 1);
  ASSERT_GT(dc.startDoc(DocInfo{u"d"}), 0);
  // The refused second start leaves the first document open, which is why it can still be aborted
  // below.
  EXPECT_LT(dc.startDoc(DocInfo{u"d"}), 1) << "one document at a time";
  EXPECT_FALSE(dc.extTextOut(0, 0, 0, u"x")) << "no page";
  EXPECT_GT(dc.abortDoc(), 0);
  EXPECT_FALSE(std::filesystem::exists(dc.documentPath())) << "a cancelled document leaves no file";
}

// The callback is a plain function with no state of its own, so it counts in a global that the
// test resets first.
int32_t gAbortCalls = 0;
int32_t cancelling(PrinterDc*, int32_t) {
  ++gAbortCalls;
  // Zero tells the device to cancel the job.
  return 0;
}

TEST_F(PdfPrinterTest, AbortProcedureCancelsTheJob) {
  PdfPrinterDc dc(folder_.path(), u"p");
  gAbortCalls = 0;
  ASSERT_GT(dc.setAbortProc(cancelling), 0);
  ASSERT_GT(dc.startDoc(DocInfo{u"d"}), 0);
  ASSERT_GT(dc.startPage(), 0);
  // Starting the document and the page succeeds; the cancellation shows when the page ends, after
  // a single call of the procedure.
  EXPECT_EQ(dc.endPage(), kSpAppAbort);
  EXPECT_EQ(gAbortCalls, 1);
  EXPECT_FALSE(std::filesystem::exists(dc.documentPath()));
  EXPECT_LT(dc.endDoc(), 1) << "nothing left to end";
}

// Printer names never leave the print folder; a folder the setting names must exist.
TEST_F(PdfPrinterTest, PrinterNamesAndTheFolder) {
  struct Case {
    const char16_t* printer;
    const char* file;
  };
  // Separators become underscores, and so does a leading dot, while later dots stay:
  // "../../etc/passwd" gives "_._.._etc_passwd".
  for (const Case& c : {Case{u"../../etc/passwd", "_._.._etc_passwd-1.pdf"}, Case{u".hidden", "_hidden-1.pdf"},
                        Case{u"\\\\server\\queue", "__server_queue-1.pdf"}}) {
    auto dc = printerDevices().createDc({c.printer, u"", u""});
    ASSERT_TRUE(dc);
    ASSERT_GT(dc->startDoc(DocInfo{u"d"}), 0);
    // A document without pages can still be ended successfully.
    ASSERT_GT(dc->endDoc(), 0);
    const std::string path = static_cast<PdfPrinterDc&>(*dc).documentPath();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder_.path());
    EXPECT_EQ(std::filesystem::path(path).filename(), c.file);
  }
  EXPECT_FALSE(printerDevices().createDc({u"", u"", u""})) << "no printer name";
  // This hides the fixture's setting until the test ends. The folder it names was never created.
  ScopedEnv missing("HCY_PRINT_DIR", folder_.native("missing"));
  EXPECT_FALSE(printerDevices().createDc({u"p", u"", u""}));
  EXPECT_EQ(lastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace hcy::test
