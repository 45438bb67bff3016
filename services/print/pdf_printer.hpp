#pragma once
// The printer device context of Linux: every document becomes a PDF file of real pages, drawn with
// cairo, in the print folder (HCY_PRINT_DIR, else $XDG_DATA_HOME/hcy/print or
// ~/.local/share/hcy/print). A document of printer "P" is the file "P-<n>.pdf" with the first free
// number n; characters of the printer name that could leave the folder are replaced by '_'.
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.hpp"

namespace hcy {

// The page: US letter with a quarter-inch unprintable margin, 600 dots per inch.
struct PdfPage {
  int32_t dpi = 600;
  double widthInches = 8.5;
  double heightInches = 11.0;
  double marginInches = 0.25;
};

class PdfPrinterDc : public PrinterDc {
 public:
  PdfPrinterDc(std::string folder, std::u16string printerName, PdfPage page = {});
  ~PdfPrinterDc() override;
  PdfPrinterDc(const PdfPrinterDc&) = delete;
  PdfPrinterDc& operator=(const PdfPrinterDc&) = delete;

  // The file of the last document started (empty before the first).
  const std::string& documentPath() const { return path_; }

  int32_t mapMode() override;
  int32_t deviceCaps(int32_t index) override;
  FontHandle createFont(const LogFont& font) override;
  bool deleteFont(FontHandle font) override;
  FontHandle selectFont(FontHandle font) override;
  uint32_t setTextColor(uint32_t colorRef) override;
  bool textMetrics(TextMetrics* out) override;
  int32_t setAbortProc(AbortProc proc) override;
  int32_t startDoc(const DocInfo& doc) override;
  int32_t startPage() override;
  bool extTextOut(int32_t x, int32_t y, uint32_t options, std::u16string_view text) override;
  int32_t endPage() override;
  int32_t endDoc() override;
  int32_t abortDoc() override;

 private:
  struct Font;
  struct Job;
  Font* find(FontHandle font);
  // Ends the job's surface and file; the file is removed unless `keep`. False when the file is bad.
  bool closeJob(bool keep);

  std::string folder_;
  std::string baseName_;
  PdfPage page_;
  std::string path_;
  std::vector<std::unique_ptr<Font>> fonts_;  // the stock font first
  FontHandle selected_ = kStockFont;
  FontHandle nextFont_ = kStockFont + 1;
  uint32_t color_ = 0;
  AbortProc abortProc_ = nullptr;
  std::unique_ptr<Job> job_;
};

// The print folder of the setting.
std::string printFolder();

}  // namespace hcy
