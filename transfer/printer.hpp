#pragma once
// The printer download: the print context of one run and the steps of the run. Fields are laid out on a
// character grid (the cell from the request's display font, or from its characters and lines per inch),
// in columns of the field's value or name width, whichever is wider, two cells apart; with Truncate 0 a
// field that does not fit the line starts a further line of the record.
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/printer.h"
#include "hcytfutl/requests.h"
#include "platform/printer.hpp"

class DbInfo;
struct LuTfRecordSet;

struct LuTfPrintContext {
  uint32_t result = 1;  // 1 while the run goes well
  LuTfRecordSet* recordSet = nullptr;
  hcy::PrinterDc* dc = nullptr;
  LuTfWindowHandle owner = 0;
  LuTfMessageReporter* reporter = nullptr;
  LuTfFieldDesc* fieldTable = nullptr;  // the copy of the PC field table (malloc)
  uint32_t fieldCount = 0;
  std::vector<uint32_t> columnWidths;                   // print width of each field in characters
  std::vector<std::pair<uint32_t, uint32_t>> positions;  // (grid column, line inside the record) of each field
  size_t widestValue = 0;                               // the largest value width of all fields
  std::vector<uint8_t> value;                           // the current field value
  LuTfFieldDesc field{};                                // the current field's description
  uint32_t lastTextResult = 1;
  int32_t lastPageResult = 1;
  uint8_t lastFetchResult = 1;
  int32_t charWidth = 0;   // device units
  int32_t lineHeight = 0;  // device units
  uint32_t rowNumber = 0;  // records printed so far
  uint32_t currentLine = 0;
  uint8_t endOfData = 0;
  uint32_t pageCount = 0;  // pages finished
  uint32_t linesPerPage = 0;
  uint32_t charsPerLine = 0;
  int32_t pageHeight = 0;
  int32_t pageWidth = 0;
  uint32_t linesPerRecord = 1;

  // The font of the request while it is selected, with what it replaced.
  hcy::FontHandle font = 0;
  hcy::FontHandle previousFont = 0;
  uint32_t previousColor = 0;
  // The job: a document is open from startDoc to endDoc, a page from startPage to endPage.
  bool documentOpen = false;
  bool pageOpen = false;
  // The first field of the next record, fetched to learn whether a full page was the last one.
  bool pendingField = false;
  std::vector<uint8_t> pendingValue;
  LuTfFieldDesc pendingDesc{};
};

uint32_t luTfPrtRun(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
                    LuTfPrintContext* context, LuTfTransferStatus* status);
uint32_t luTfPrtStart(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfPrintContext* context, DbInfo* dbInfo,
                      LuTfTransferStatus* status);
void luTfPrtLayoutColumns(LuTfPrintContext* context, uint8_t truncate);
uint32_t luTfPrtPages(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
                      LuTfPrintContext* context, DbInfo* dbInfo, bool* stoppedWithRowsLeft, LuTfTransferStatus* status);
// 0, or 1 after a failed output.
uint32_t luTfPrtHeadings(LuTfWindowHandle owner, LuTfPrintContext* context);
// 1, or the result after a failure.
uint32_t luTfPrtRow(LuTfWindowHandle owner, LuTfPrintContext* context, DbInfo* dbInfo, LuTfTransferStatus* status,
                    uint32_t showWarnings, uint8_t* consoleWarning, uint32_t* printed);
// 0, or 1 after a failed output.
uint32_t luTfPrtText(LuTfWindowHandle owner, LuTfPrintContext* context, uint32_t field, std::u16string_view text);
// 0, or 1 after a failed output.
uint32_t luTfPrtNarrowText(LuTfWindowHandle owner, LuTfPrintContext* context, uint32_t field, std::string_view text);
// Ends the job, restores the device's font and releases everything; may run more than once.
uint32_t luTfPrtEnd(LuTfWindowHandle owner, LuTfPrintContext* context);
// Lets the caller's window messages through while the job is spooled; printing always goes on.
int32_t luTfPrtAbortProc(hcy::PrinterDc* dc, int32_t error);

// MulDiv: a * b / c rounded, -1 when c is 0.
int32_t luTfPrtMulDiv(int32_t a, int32_t b, int32_t c);
