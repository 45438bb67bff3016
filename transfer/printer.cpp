// The printer download: record set, font and grid, column layout, pages of records with headings, the
// end of the job.
#include "transfer/printer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/status.h"
#include "platform/codepages.hpp"
#include "platform/hostdb.hpp"
#include "platform/ui.hpp"
#include "transfer/download_run.hpp"
#include "transfer/log_font.hpp"
#include "transfer/rcs.hpp"
#include "transfer/run_errors.hpp"

namespace {

constexpr uint32_t kPrinterFileType = 21;  // character data as UTF-16 text
constexpr size_t kDocumentNameChars = 63;
constexpr uint16_t kDefaultCpi = 10;
constexpr uint16_t kDefaultLpi = 6;
constexpr uint32_t kModeNoWindow = 1;  // interactive: messages go to the console

// API mode while the caller has set its error handle for the run; else boxes on the owner window, or
// console lines without one.
uint32_t runMode(LuTfWindowHandle owner) {
  if (luTfRunErrorHandle() != 0) return kLuTfModeApi;
  return owner == 0 ? kModeNoWindow : kLuTfModeInteractive;
}

// The window whose messages the abort procedure lets through: the owner of the run on this thread.
thread_local LuTfWindowHandle tPrintOwner = 0;

// Sets the thread's print owner for one scope and puts the earlier value back, so a run started
// while another is active on the same thread does not leave the outer run with the wrong window.
class ScopedPrintOwner {
 public:
  explicit ScopedPrintOwner(LuTfWindowHandle owner) : previous_(tPrintOwner) { tPrintOwner = owner; }
  ~ScopedPrintOwner() { tPrintOwner = previous_; }
  ScopedPrintOwner(const ScopedPrintOwner&) = delete;
  ScopedPrintOwner& operator=(const ScopedPrintOwner&) = delete;

 private:
  LuTfWindowHandle previous_;
};

bool isWide(uint16_t type) { return type == kLuTfFieldUtf16 || type == kLuTfFieldDecFloatWide; }

// Turns a count of grid cells into device units. A negative cell size counts as 0, and a product
// beyond the 32-bit range stops at the largest int32_t instead of wrapping to a negative
// coordinate.
int32_t deviceUnits(uint64_t cells, int32_t cell) {
  const uint64_t units = cells * static_cast<uint64_t>(std::max(cell, 0));
  return static_cast<int32_t>(std::min<uint64_t>(units, std::numeric_limits<int32_t>::max()));
}

// A name that fills the whole array has no terminator; the search then ends at the array's end.
std::u16string fieldName(const LuTfFieldDesc& f) {
  const char16_t* end = std::find(f.name, f.name + kLuTfFieldNameChars, u'\0');
  return std::u16string(f.name, end);
}

// The wide value in the buffer, up to its length or its terminator.
std::u16string wideValue(const LuTfFieldDesc& f, const std::vector<uint8_t>& value) {
  // valueLength is in bytes and is held to the buffer size. Halving drops an odd last byte: 7
  // bytes give 3 units, so value[2 * i + 1] stays inside the buffer.
  const size_t units = static_cast<size_t>(std::min<uint64_t>(f.valueLength, value.size())) / 2;
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = static_cast<char16_t>(value[2 * i] | (value[2 * i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// The view points into the value buffer, so it must be used before the next fetch overwrites it.
std::string_view narrowValue(const LuTfFieldDesc& f, const std::vector<uint8_t>& value) {
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(f.valueLength, value.size()));
  const auto* begin = reinterpret_cast<const char*>(value.data());
  return std::string_view(begin, std::find(begin, begin + bytes, '\0') - begin);
}

// "Infinity", "-Infinity", "NaN" and "-NaN" (with case) become the words of this installation. The word
// is cut to the buffer.
void replaceSpecialNumber(LuTfFieldDesc& f, std::vector<uint8_t>& value) {
  // Number words are looked for only in wide values; narrow fields pass through unchanged. The new
  // valueLength matters because wideValue reads the buffer again up to that length.
  if (!isWide(f.type) || value.size() < 2) return;
  LuTfSpecialNumber which;
  if (!luTfSpecialNumberOf(wideValue(f, value), false, &which)) return;
  f.valueLength = hcy::putUtf16Le(value.data(), value.size(), luTfSpecialNumberWord(which));
}

// Reads the next field of the record set into the context's buffers; false after a failed fetch.
bool fetchField(LuTfPrintContext* c, DbInfo* dbInfo, uint32_t field, uint32_t showWarnings, uint8_t* consoleWarning,
                uint32_t* printed) {
  const bool ok = luTfRcsGetFieldData(c->reporter, c->recordSet, c->value.data(), c->value.size(), &c->field,
                                      &c->endOfData, dbInfo, 0, c->rowNumber, printed, field, showWarnings,
                                      consoleWarning, 1);
  c->lastFetchResult = ok ? 1 : 0;
  return ok;
}

}  // namespace

// Computes a * b / c in 64 bits, rounded to nearest with halves away from zero: 7 * 1 / 2 gives (7
// + 1) / 2 = 4, and -7 gives -4. A zero divisor or a quotient outside int32_t gives -1, which a
// caller cannot tell from a true -1.
int32_t luTfPrtMulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (std::llabs(product) + std::llabs(static_cast<int64_t>(c)) / 2) / std::llabs(static_cast<int64_t>(c));
  const int64_t q = negative ? -magnitude : magnitude;
  if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return -1;
  return static_cast<int32_t>(q);
}

int32_t luTfPrtAbortProc(hcy::PrinterDc*, int32_t) {
  if (tPrintOwner != 0) {
    hcy::WindowMessage m;
    while (hcy::ui().peekMessage(tPrintOwner, &m, true)) hcy::ui().dispatchMessage(m);
  }
  // The answer is 1 in each case, so this procedure does not cancel the job; a stop by the user is
  // noticed by CheckStop in luTfPrtPages. Without an owner window no messages are pumped.
  return 1;
}

uint32_t luTfReceiveToPrinter(LuTfWindowHandle owner, hcy::PrinterDc* dc, LuTfReceiveRequest* request,
                              LuTfTransferStatus* status, LuTfReceiveProgress progress) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfReceiveToPrinter", &result);
  if (!request || !status) return result;
  hcy::DownloadRun frame(nullptr, *request);
  if (!frame.admitted(false, owner, 0, false)) {
    status->success = 0;
    return result;
  }

  // The record set delivers what a printer shows: character data as UTF-16, nulls as "-".
  frame.runAs(kPrinterFileType);
  frame.runOn(kRcsPrinter);
  // Without a device context of the caller's, the request's printer (the default printer when the
  // request names none) gets one for this run.
  std::unique_ptr<hcy::PrinterDc> own;
  if (!dc) {
    hcy::PrinterNames names{request->printer.Device, request->printer.Driver, request->printer.Output};
    if (names.device.empty() && !hcy::printers().defaultPrinter(&names)) names = {};
    own = names.device.empty() ? nullptr : hcy::printerDevices().createDc(names);
    dc = own.get();
  }
  if (!dc) {
    LuTfMessageReporter reporter(runMode(owner), owner, luTfRunErrorHandle());
    hcy::reportOrShowSystemError(&reporter, hcy::lastError(), request->printer.Device);
    status->success = 0;
    return result;
  }
  LuTfPrintContext context;
  context.dc = dc;
  return result = luTfPrtRun(owner, request, progress, &context, status);
}

uint32_t luTfPrtRun(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
                    LuTfPrintContext* context, LuTfTransferStatus* status) {
  LuTfHostSession* session = request->session;
  DbInfo info(session->Connection(), request->properties.ShowWarnings, 0, request->properties.Check4Untrans);
  info.session = session;
  luTfRcsTranslate65535(info, *session, request->properties);
  LuTfMessageReporter reporter(runMode(owner), owner, luTfRunErrorHandle());
  context->reporter = &reporter;
  context->owner = owner;
  ScopedPrintOwner printOwner(owner);

  auto finish = [&] {
    luTfPrtEnd(owner, context);
    // The caller's status block tells a failed run from a good one.
    if (context->result == 0) status->success = 0;
    context->reporter = nullptr;
    return context->result;
  };

  if (luTfPrtStart(owner, request, context, &info, status) != 1) {
    context->result = 0;
    if (request->properties.Check4Untrans) status->untranslated = static_cast<int32_t>(info.errorCount);
    return finish();
  }
  bool stopped = false;
  luTfPrtPages(owner, request, progress, context, &info, &stopped, status);
  if (request->properties.Check4Untrans) status->untranslated = static_cast<int32_t>(info.errorCount);
  if (stopped) {
    luTfRcsCloseCursor(&reporter, &info, *request);
    if (context->pageOpen) {
      context->lastPageResult = context->dc->endPage();
      context->pageOpen = false;
      if (context->lastPageResult < 1) context->result = 0;
    }
  }
  return finish();
}

uint32_t luTfPrtStart(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfPrintContext* c, DbInfo* dbInfo,
                      LuTfTransferStatus* status) {
  c->recordSet = nullptr;
  c->fieldTable = nullptr;
  c->result = 1;
  c->lastTextResult = 1;
  c->lastPageResult = 1;
  c->lastFetchResult = 1;
  c->widestValue = 0;

  hcy::startStatus(*status, LUTF_RUN_PRINTER);
  status->untranslated = request->properties.Check4Untrans ? 0 : -1;

  auto fail = [&] {
    c->result = 0;
    luTfPrtEnd(owner, c);
    return 0u;
  };
  hcy::PrinterDc* dc = c->dc;
  if (!dc) return fail();

  c->recordSet = new (std::nothrow) LuTfRecordSet{};
  if (!c->recordSet) return fail();
  uint8_t noRows = 0;
  if (!luTfRcsOpen(c->reporter, c->recordSet, *request, dbInfo, 0, &noRows, request->properties) || noRows) {
    return fail();
  }

  // The request's font, sized in points on this device.
  const LuTfDisplayFont& display = request->displayFont;
  c->font = 0;
  if (display.present && display.font && display.font->lpLogFont) {
    hcy::LogFont logFont = hcy::logFontOf(*display.font->lpLogFont);
    if (dc->mapMode() == hcy::kMmText) {
      logFont.height = -luTfPrtMulDiv(display.font->iPointSize / 10, dc->deviceCaps(hcy::kLogPixelsY), 72);
    }
    const hcy::FontHandle font = dc->createFont(logFont);
    if (font != 0) {
      const hcy::FontHandle previous = dc->selectFont(font);
      if (previous != 0) {
        c->font = font;
        c->previousFont = previous;
        c->previousColor = dc->setTextColor(display.font->rgbColors);
      } else {
        dc->deleteFont(font);
      }
    }
  }

  c->pageHeight = dc->deviceCaps(hcy::kVertRes);
  c->pageWidth = dc->deviceCaps(hcy::kHorzRes);

  hcy::TextMetrics metrics;
  c->charWidth = c->lineHeight = 0;
  if (c->font != 0 && dc->textMetrics(&metrics)) {
    c->charWidth = (3 * metrics.aveCharWidth + metrics.maxCharWidth) / 4;
    c->lineHeight = metrics.height + metrics.externalLeading;
  }
  if (c->charWidth <= 0 || c->lineHeight <= 0) {
    // No characters or lines per inch means the request's defaults; a grid cell is never empty.
    const uint16_t cpi = request->printer.CPI ? request->printer.CPI : kDefaultCpi;
    const uint16_t lpi = request->printer.LPI ? request->printer.LPI : kDefaultLpi;
    c->charWidth = std::max(dc->deviceCaps(hcy::kLogPixelsX) / cpi, 1);
    c->lineHeight = std::max(dc->deviceCaps(hcy::kLogPixelsY) / lpi, 1);
  }
  c->linesPerPage = std::min<uint32_t>(static_cast<uint32_t>(std::max(c->pageHeight, 0) / c->lineHeight),
                                       request->printer.PageLength);
  c->charsPerLine = std::min<uint32_t>(static_cast<uint32_t>(std::max(c->pageWidth, 0) / c->charWidth),
                                       request->printer.LineLength);

  c->fieldTable = luTfRcsCopyFDT(c->reporter, c->recordSet, &c->fieldCount);
  if (!c->fieldTable) return fail();

  try {
    c->columnWidths.assign(c->fieldCount + 1, 0);
    c->positions.assign(c->fieldCount + 1, {0, 0});
  } catch (const std::bad_alloc&) {
    return fail();
  }
  for (uint32_t i = 0; i < c->fieldCount; ++i) {
    const LuTfFieldDesc& f = c->fieldTable[i];
    const size_t width = f.type == kLuTfFieldDecFloatWide ? (f.length == 8 ? 24 : 43)
                         : f.type == kLuTfFieldUtf16      ? static_cast<size_t>(f.length / 2)
                                                          : static_cast<size_t>(f.length);
    c->widestValue = std::max(c->widestValue, width);
    c->columnWidths[i] = static_cast<uint32_t>(std::min<size_t>(std::max(width, fieldName(f).size()), UINT32_MAX / 4));
  }
  luTfPrtLayoutColumns(c, request->printer.Truncate);

  try {
    // Room for the widest value as UTF-16 and its terminator, and for what the record set hands out.
    const size_t bytes = std::max((c->widestValue + 1) * 2, static_cast<size_t>(c->recordSet->ValueBufferSize()));
    c->value.assign(bytes, 0);
    c->pendingValue.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return fail();
  }

  if (dc->setAbortProc(luTfPrtAbortProc) < 1) return fail();

  std::u16string name;
  for (char16_t ch : request->sql.HostFile) {
    if (ch == u'\r' || ch == u'\n') continue;
    if (name.size() == kDocumentNameChars) break;
    name += ch;
  }
  if (dc->startDoc(hcy::DocInfo{name}) < 1) return fail();
  c->documentOpen = true;
  return 1;
}

void luTfPrtLayoutColumns(LuTfPrintContext* c, uint8_t truncate) {
  uint64_t x = 0;
  uint32_t line = 0;
  for (uint32_t i = 0; i < c->fieldCount; ++i) {
    const uint32_t width = c->columnWidths[i];
    // The test for x != 0 keeps a column wider than the whole line at the start of its line
    // instead of adding empty lines before it.
    if (truncate == 0 && x != 0 && x + width > c->charsPerLine) {
      ++line;
      x = 0;
    }
    c->positions[i] = {static_cast<uint32_t>(std::min<uint64_t>(x, UINT32_MAX)), line};
    x += width + 2;
  }
  c->linesPerRecord = line + 1;
}

// Prints pages until the data ends, the user stops or a step fails. A normal end and a stop leave
// the document open for luTfPrtRun to finish; failures have already gone through luTfPrtEnd.
uint32_t luTfPrtPages(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
                      LuTfPrintContext* c, DbInfo* dbInfo, bool* stoppedWithRowsLeft, LuTfTransferStatus* status) {
  c->rowNumber = 0;
  c->currentLine = 0;
  c->endOfData = 0;
  c->pageCount = 0;
  uint32_t printed = 0;
  LuTfHostSession* session = request->session;
  const uint32_t showWarnings = request->properties.ShowWarnings;
  uint8_t consoleWarning = request->engineFlags[0];

  for (;;) {
    if (c->dc->startPage() < 1) break;
    c->pageOpen = true;
    while (!c->endOfData) {
      if (c->linesPerRecord + c->currentLine > c->linesPerPage && c->currentLine != 0) {
        // The page is full. Whether a record follows decides whether another page is begun.
        if (!fetchField(c, dbInfo, 0, showWarnings, &consoleWarning, &printed)) {
          request->engineFlags[0] = consoleWarning;
          c->result = 0;
          return luTfPrtEnd(owner, c);
        }
        request->engineFlags[0] = consoleWarning;
        c->pendingField = !c->endOfData;
        if (c->pendingField) {
          // The first field of the next record has now been read, so value and descriptor are kept
          // together for luTfPrtRow to use on the next page. Both buffers were given the same size
          // in luTfPrtStart, so the copy fits.
          std::copy(c->value.begin(), c->value.end(), c->pendingValue.begin());
          c->pendingDesc = c->field;
        }
        break;
      }
      if (progress) {
        progress(owner, c->rowNumber);
        // A stop is looked for only when there is a progress callback, and only between records,
        // so no record is left half printed by it.
        if (session->CheckStop()) {
          *stoppedWithRowsLeft = true;
          return c->result;
        }
      }
      if (c->currentLine == 0) {
        // The first page gets headings in any case. Later pages get them when Headings is 0 and
        // the headings, a blank line and one record fit: with 3 lines per record that takes 2 * 3
        // + 1 = 7 lines.
        const bool headings = c->pageCount == 0 ||
                              (request->printer.Headings == 0 && 2 * c->linesPerRecord + 1 <= c->linesPerPage);
        if (headings && luTfPrtHeadings(owner, c) != 0) return c->result;
      }
      const uint32_t row = luTfPrtRow(owner, c, dbInfo, status, showWarnings, &consoleWarning, &printed);
      request->engineFlags[0] = consoleWarning;
      if (row != 1) return c->result;
      // The end of data also returns 1 from luTfPrtRow, so it is tested before the counters move;
      // otherwise a row that does not exist would be counted.
      if (c->endOfData) break;
      ++status->rows;
      ++printed;
      ++c->rowNumber;
    }
    c->lastPageResult = c->dc->endPage();
    c->pageOpen = false;
    if (c->lastPageResult < 1) break;
    ++c->pageCount;
    c->currentLine = 0;
    if (c->endOfData) return c->result;
  }
  // Reached only when a page could not be started or ended.
  c->result = 0;
  return luTfPrtEnd(owner, c);
}

// Returns 0 for success and 1 for failure, the reverse of luTfPrtRow. It draws from the top of the
// page without adding currentLine, so it may be called only while that is 0.
uint32_t luTfPrtHeadings(LuTfWindowHandle owner, LuTfPrintContext* c) {
  for (uint32_t i = 0; i < c->fieldCount; ++i) {
    const std::u16string name = fieldName(c->fieldTable[i]);
    const bool ok = c->dc->extTextOut(deviceUnits(c->positions[i].first, c->charWidth),
                                      deviceUnits(c->positions[i].second, c->lineHeight), hcy::kEtoNumericsLocal, name);
    c->lastTextResult = ok ? 1 : 0;
    if (!ok) {
      c->result = 0;
      luTfPrtEnd(owner, c);
      return 1;
    }
  }
  // The extra line leaves a blank one between headings and records.
  c->currentLine += c->linesPerRecord + 1;
  return 0;
}

uint32_t luTfPrtRow(LuTfWindowHandle owner, LuTfPrintContext* c, DbInfo* dbInfo, LuTfTransferStatus*,
                    uint32_t showWarnings, uint8_t* consoleWarning, uint32_t* printed) {
  for (uint32_t i = 0; i < c->fieldCount; ++i) {
    // The page break may already have read this record's first field; the saved copy then stands
    // in for the fetch, and clearing the flag makes it serve once.
    if (i == 0 && c->pendingField) {
      std::copy(c->pendingValue.begin(), c->pendingValue.end(), c->value.begin());
      c->field = c->pendingDesc;
      c->pendingField = false;
    } else if (!fetchField(c, dbInfo, i, showWarnings, consoleWarning, printed)) {
      c->result = 0;
      return luTfPrtEnd(owner, c);
    }
    replaceSpecialNumber(c->field, c->value);
    if (c->endOfData) break;
    // A failed output ends the run: the end step has released the record set.
    const uint32_t failed = isWide(c->field.type) ? luTfPrtText(owner, c, i, wideValue(c->field, c->value))
                                                  : luTfPrtNarrowText(owner, c, i, narrowValue(c->field, c->value));
    // luTfPrtEnd has emptied the buffers and the positions by now, so the loop must not go on to
    // another field.
    if (failed) return c->result;
  }
  c->currentLine += c->linesPerRecord;
  return 1;
}

uint32_t luTfPrtText(LuTfWindowHandle owner, LuTfPrintContext* c, uint32_t field, std::u16string_view text) {
  const auto [column, line] = c->positions[field];
  const bool ok = c->dc->extTextOut(deviceUnits(column, c->charWidth),
                                    deviceUnits(static_cast<uint64_t>(c->currentLine) + line, c->lineHeight),
                                    hcy::kEtoNumericsLocal, text);
  c->lastTextResult = ok ? 1 : 0;
  if (ok) return 0;
  c->result = 0;
  luTfPrtEnd(owner, c);
  return 1;
}

uint32_t luTfPrtNarrowText(LuTfWindowHandle owner, LuTfPrintContext* c, uint32_t field, std::string_view text) {
  std::u16string wide;
  // A value that cannot be converted prints as an empty cell and the run goes on.
  if (!hcy::codePages().toUtf16(hcy::kCpThreadAcp, text, &wide)) wide.clear();
  return luTfPrtText(owner, c, field, wide);
}

// Ends the job and releases what the context holds. Each resource is marked as gone once released,
// which lets failure paths call this before luTfPrtRun does. A failing endPage or endDoc turns the
// result into 0, even after all rows were drawn.
uint32_t luTfPrtEnd(LuTfWindowHandle, LuTfPrintContext* c) {
  hcy::PrinterDc* dc = c->dc;
  if (c->documentOpen) {
    // The job is always closed: the page in hand first, then the document.
    if (c->pageOpen) {
      c->lastPageResult = dc->endPage();
      c->pageOpen = false;
      if (c->lastPageResult < 1) c->result = 0;
    }
    if (dc->endDoc() < 1) c->result = 0;
    c->documentOpen = false;
  }
  if (c->font != 0) {
    // The old font goes back first, because a font should not be deleted while it is selected into
    // a device context.
    dc->selectFont(c->previousFont);
    dc->setTextColor(c->previousColor);
    dc->deleteFont(c->font);
    c->font = 0;
  }
  c->value.clear();
  c->pendingValue.clear();
  c->pendingField = false;
  c->columnWidths.clear();
  c->positions.clear();
  std::free(c->fieldTable);
  c->fieldTable = nullptr;
  c->fieldCount = 0;
  luTfRcsClose(c->recordSet);
  c->recordSet = nullptr;
  return c->result;
}
