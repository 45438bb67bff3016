#pragma once
// A printer device context that draws nothing: it records every call, checks that the calls come in
// the order a print job allows, and fails the n-th call of any operation when told to. For tests of
// the code that prints.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer.hpp"

namespace hcy {

enum class PrinterOp {
  MapMode, DeviceCaps, CreateFont, DeleteFont, SelectFont, SetTextColor, TextMetrics, SetAbortProc,
  StartDoc, StartPage, TextOut, EndPage, EndDoc, AbortDoc,
};
inline constexpr size_t kPrinterOpCount = static_cast<size_t>(PrinterOp::AbortDoc) + 1;

struct PrinterCall {
  PrinterCall(PrinterOp op = PrinterOp::MapMode) : op(op) {}  // implicit: {op} makes a call
  PrinterOp op;
  bool failed = false;      // the call gave its failure result
  bool outOfOrder = false;  // the call came where the job did not allow it (and failed)
  int32_t x = 0, y = 0;     // TextOut; DeviceCaps: x is the index
  uint32_t value = 0;       // TextOut: options; fonts: the handle; SetTextColor: the colour
  FontHandle font = 0;      // TextOut: the font selected
  std::u16string text;      // StartDoc: the document name; TextOut: the text
};

class RecordingPrinterDc : public PrinterDc {
 public:
  // The device. 600 dots per inch on a printable area of 8 by 10.5 inches by default.
  int32_t mode = kMmText;
  int32_t dpiX = 600, dpiY = 600;
  int32_t horzRes = 4800, vertRes = 6300;
  TextMetrics stockMetrics{100, 80, 20, 0, 0, 60, 60};
  TextMetrics fontMetrics{50, 40, 10, 0, 4, 20, 40};  // of every font made by createFont

  // Fails the n-th call (counted from 1 since the device was made) of the operation.
  void failCall(PrinterOp op, int n) { failAt_[index(op)].push_back(n); }

  std::vector<PrinterCall> calls;
  std::vector<LogFont> fonts;  // the logical fonts of createFont, in order
  int abortProcCalls = 0;
  int32_t abortProcAnswer = 1;  // what the abort procedure answered last

  // Calls of an operation so far.
  int count(PrinterOp op) const { return counts_[index(op)]; }
  // The calls that came out of order.
  int outOfOrderCalls() const;
  // The texts of each page that was started, page by page.
  std::vector<std::vector<PrinterCall>> pages() const;
  // Fonts made and not deleted.
  int liveFonts() const;
  bool documentOpen() const { return docOpen_; }
  bool pageOpen() const { return pageOpen_; }
  FontHandle selectedFont() const { return selected_; }
  uint32_t textColor() const { return color_; }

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
  static size_t index(PrinterOp op) { return static_cast<size_t>(op); }
  // Records the call; true when it is to fail.
  bool record(PrinterCall call, bool inOrder = true);

  std::array<int, kPrinterOpCount> counts_{};
  std::array<std::vector<int>, kPrinterOpCount> failAt_{};
  std::vector<FontHandle> live_;
  FontHandle nextFont_ = kStockFont + 1;
  FontHandle selected_ = kStockFont;
  uint32_t color_ = 0;
  AbortProc abortProc_ = nullptr;
  bool docOpen_ = false;
  bool pageOpen_ = false;
};

}  // namespace hcy
