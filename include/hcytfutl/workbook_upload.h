#pragma once
// The upload of a rectangular range of the active sheet of a running spreadsheet application into a host
// table: the range cursor the caller describes the range in, the cell helpers that walk it and read one
// cell into a field value, and the upload itself. The caller makes the cursor and the context and keeps
// them; the library moves the cursor and fills the cell's value, flags and description.
#include <cstdint>

#include "hcytfutl/devices.h"
#include "hcytfutl/export.h"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/status.h"
#include "hcytfutl/window.h"

class LuTfMessageReporter;
struct LuTfPcFileHandle;
namespace hcy {
class SerialDateModule;
}

// The bit of the cursor's flags word that marks an empty cell.
inline constexpr uint32_t kLuTfCellNull = 0x1;
// Error codes the upload leaves in the cursor.
inline constexpr uint32_t kLuTfCellColumnCountDiffers = 514;
inline constexpr uint32_t kLuTfCellConverterMissing = 506;

struct HCY_EXPORT LuTfExcelRangeCursor {
  static constexpr int kTextChars = 10;

  // Column letters (A to XFD), or column numbers in R1C1 style; rows in decimal. NUL-terminated.
  char16_t firstColumn[kTextChars] = {};
  char16_t lastColumn[kTextChars] = {};
  char16_t firstRow[kTextChars] = {};
  char16_t lastRow[kTextChars] = {};
  char16_t currentRow[kTextChars] = {};
  char16_t currentColumn[kTextChars] = {};
  uint32_t cellRead = 0;    // 1 after each cell access; 0 after a failure
  uint32_t endOfRow = 0;    // set by luTfExcelNextCell
  uint32_t endOfRange = 0;  // set by luTfExcelNextCell
  uint32_t useHeadings = 0;  // 1: the fields are matched by the headings in the row above the range
  int32_t referenceStyle = 1;  // the application's; -4150 (R1C1): column texts are numbers
  int32_t columnCount = 0;     // columns of the range
  LuTfPcFileHandle* pcFile = nullptr;  // set by the upload
  uint8_t* value = nullptr;            // where the cell reader puts the value
  uint64_t valueCapacity = 0;          // bytes at `value`; a longer value fails the cell
  uint32_t* flags = nullptr;           // kLuTfCellNull
  LuTfFieldDesc* field = nullptr;      // the cell's description
  uint32_t headingWord = 0;            // set to 0 by the heading reader
  uint32_t errorCode = 0;              // kLuTfCellColumnCountDiffers, kLuTfCellConverterMissing
  uint32_t saveFdf = 0;        // 1: write a file description of the range's fields; checks the column count
  uint32_t numbersBinary = 0;  // 1: numbers go as 8-byte floating point instead of decimal text
  // The serial date converter, loaded on first use and kept until the cursor goes.
  hcy::SerialDateModule* converter = nullptr;
  uint8_t dateEntry = 0;  // the converter has its date-text entry
  uint8_t timeEntry = 0;  // and its time-text entry
  uint8_t convertDates = 0;     // serial numbers become dates and times by the cell's number format
  uint8_t formatForChar = 0;    // numbers bound for character host columns are formatted as text

  LuTfExcelRangeCursor() = default;
  ~LuTfExcelRangeCursor();
  LuTfExcelRangeCursor(const LuTfExcelRangeCursor&) = delete;
  LuTfExcelRangeCursor& operator=(const LuTfExcelRangeCursor&) = delete;
};

struct LuTfExcelUploadContext {
  uint32_t unused = 0;
  LuTfSendRequest* request = nullptr;
  LuTfExcelDevice* device = nullptr;
  LuTfExcelRangeCursor cursor;
};

// The block handed to luTfRunCrtTransfer.
struct LuTfCrtTransferBlock {
  uint32_t word1 = 0;
  LuTfSendRequest* request = nullptr;
  uint32_t word2 = 0;
  LuTfExcelRangeCursor* cursor = nullptr;
};

// 187: uploads the context's range into the request's host file. The outcome is the status block's
// success word and the cursor's cell-read flag (0 after a failure).
HCY_API void luTfStartSendExcel(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfTransferStatus* status,
                                void* handedOn, LuTfExcelUploadContext* context);
// 184: reads the cursor's current cell into its value, flags and description; false when the cell
// cannot be read.
HCY_API bool luTfExcelCellText(LuTfExcelUploadContext* context);
// 191: moves the cursor to the next cell of the range, row after row; always true.
HCY_API bool luTfExcelNextCell(LuTfExcelRangeCursor* cursor);
// 192: a conversion run of the serial date converter module; 0 when done, 1 when the module failed
// (the cursor's error code is then 506).
HCY_API uint32_t luTfRunCrtTransfer(LuTfWindowHandle owner, LuTfCrtTransferBlock* block);
