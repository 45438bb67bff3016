/*
 * Acts as a printer by keeping a log: every device call is appended to one list with its verdict,
 * while flags track whether a document and a page are open. An operation builds its call, states
 * whether the current flags allow it and hands both to one recorder, which decides between success
 * and failure. Starting calls change the state only on success; ending calls made in order close
 * what they end even when they are told to fail. The summaries of pages and order are computed
 * from the log afterwards.
 */
#include "services/print/recording_printer.hpp"

#include <algorithm>
#include <utility>

namespace hcy {

bool RecordingPrinterDc::record(PrinterCall call, bool inOrder) {
  const size_t i = index(call.op);
  // Out-of-order calls use up numbers too: after failCall(PrinterOp::TextOut, 2), a text sent
  // before any page is number 1 and the next text is the one told to fail.
  const int n = ++counts_[i];
  const std::vector<int>& fails = failAt_[i];
  call.outOfOrder = !inOrder;
  call.failed = !inOrder || std::find(fails.begin(), fails.end(), n) != fails.end();
  calls.push_back(call);
  return call.failed;
}

int RecordingPrinterDc::outOfOrderCalls() const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const PrinterCall& c) { return c.outOfOrder; }));
}

std::vector<std::vector<PrinterCall>> RecordingPrinterDc::pages() const {
  std::vector<std::vector<PrinterCall>> out;
  for (const PrinterCall& c : calls) {
    // A refused StartPage adds no page here, and text sent without an open page was already marked
    // failed by record, so a text that gets through belongs to the last page added.
    if (c.failed) continue;
    if (c.op == PrinterOp::StartPage) out.emplace_back();
    if (c.op == PrinterOp::TextOut && !out.empty()) out.back().push_back(c);
  }
  return out;
}

int RecordingPrinterDc::liveFonts() const { return static_cast<int>(live_.size()); }

int32_t RecordingPrinterDc::mapMode() { return record({PrinterOp::MapMode}) ? 0 : mode; }

int32_t RecordingPrinterDc::deviceCaps(int32_t which) {
  PrinterCall call{PrinterOp::DeviceCaps};
  call.x = which;
  if (record(call)) return 0;
  switch (which) {
    case kHorzRes: return horzRes;
    case kVertRes: return vertRes;
    case kLogPixelsX: return dpiX;
    case kLogPixelsY: return dpiY;
    default: return 0;
  }
}

FontHandle RecordingPrinterDc::createFont(const LogFont& font) {
  PrinterCall call{PrinterOp::CreateFont};
  // The handle is used up only on success, so a failed creation and the next attempt log the same
  // value.
  call.value = nextFont_;
  // The search stops at 32 characters because a face name may fill the array with no terminator.
  call.text = std::u16string(font.faceName, std::find(font.faceName, font.faceName + 32, u'\0'));
  if (record(call)) return 0;
  fonts.push_back(font);
  live_.push_back(nextFont_);
  return nextFont_++;
}

bool RecordingPrinterDc::deleteFont(FontHandle font) {
  PrinterCall call{PrinterOp::DeleteFont};
  call.value = font;
  const auto it = std::find(live_.begin(), live_.end(), font);
  // The stock font is not in live_, so deleting it is out of order, as is deleting a font twice or
  // while it is selected. Past this test the iterator points at a live entry and can be erased.
  if (record(call, it != live_.end() && font != selected_)) return false;
  live_.erase(it);
  return true;
}

FontHandle RecordingPrinterDc::selectFont(FontHandle font) {
  PrinterCall call{PrinterOp::SelectFont};
  call.value = font;
  const bool known = font == kStockFont || std::find(live_.begin(), live_.end(), font) != live_.end();
  if (record(call, known)) return 0;
  return std::exchange(selected_, font);
}

uint32_t RecordingPrinterDc::setTextColor(uint32_t colorRef) {
  PrinterCall call{PrinterOp::SetTextColor};
  call.value = colorRef;
  if (record(call)) return kClrInvalid;
  return std::exchange(color_, colorRef);
}

bool RecordingPrinterDc::textMetrics(TextMetrics* out) {
  if (record({PrinterOp::TextMetrics}) || !out) return false;
  *out = selected_ == kStockFont ? stockMetrics : fontMetrics;
  return true;
}

int32_t RecordingPrinterDc::setAbortProc(AbortProc proc) {
  if (record({PrinterOp::SetAbortProc})) return kSpError;
  abortProc_ = proc;
  return 1;
}

int32_t RecordingPrinterDc::startDoc(const DocInfo& doc) {
  PrinterCall call{PrinterOp::StartDoc};
  call.text = std::u16string(doc.name);
  if (record(call, !docOpen_)) return kSpError;
  docOpen_ = true;
  return 1;
}

int32_t RecordingPrinterDc::startPage() {
  if (record({PrinterOp::StartPage}, docOpen_ && !pageOpen_)) return kSpError;
  pageOpen_ = true;
  return 1;
}

bool RecordingPrinterDc::extTextOut(int32_t x, int32_t y, uint32_t options, std::u16string_view text) {
  PrinterCall call{PrinterOp::TextOut};
  call.x = x;
  call.y = y;
  call.value = options;
  call.font = selected_;
  call.text = std::u16string(text);
  return !record(call, pageOpen_);
}

// A page or document that failed to end is over all the same: it cannot be ended again.
int32_t RecordingPrinterDc::endPage() {
  const bool inOrder = pageOpen_;
  const bool fail = record({PrinterOp::EndPage}, inOrder);
  if (inOrder) pageOpen_ = false;
  if (fail) return kSpError;
  if (abortProc_) {
    ++abortProcCalls;
    // The procedure is asked only after a page ended successfully. An answer of 0 also closes the
    // document, so a later endDoc or abortDoc is out of order and gives kSpError.
    abortProcAnswer = abortProc_(this, 0);
    if (abortProcAnswer == 0) {
      docOpen_ = false;
      return kSpAppAbort;
    }
  }
  return 1;
}

int32_t RecordingPrinterDc::endDoc() {
  // With a page still open the call fails and the document stays open, so endPage and then endDoc
  // can still finish it.
  const bool inOrder = docOpen_ && !pageOpen_;
  const bool fail = record({PrinterOp::EndDoc}, inOrder);
  if (inOrder) docOpen_ = false;
  return fail ? kSpError : 1;
}

int32_t RecordingPrinterDc::abortDoc() {
  const bool inOrder = docOpen_;
  const bool fail = record({PrinterOp::AbortDoc}, inOrder);
  if (inOrder) docOpen_ = pageOpen_ = false;
  return fail ? kSpError : 1;
}

}  // namespace hcy
