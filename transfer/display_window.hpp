#pragma once
// The display window's inner parts: the dialog procedure, the worker that runs the download into it,
// the row comparison of the column sort and the private messages between worker and dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/display.h"
#include "hcytfutl/status.h"
#include "platform/ui.hpp"

struct LuTfReceiveRequest;

// Resources of the dialog module.
inline constexpr uint32_t kLuTfDisplayDialog = 221;
inline constexpr uint32_t kLuTfDisplayNotifyDialog = 293;
inline constexpr uint32_t kLuTfDisplayMenu = 283;
inline constexpr uint32_t kLuTfDisplayIcon = 247;
inline constexpr int32_t kLuTfDisplayList = 1200;
inline constexpr uint32_t kLuTfDisplayStatusBar = 30303;
inline constexpr uint32_t kLuTfDisplayCopy = 40001;
inline constexpr uint32_t kLuTfDisplaySelectAll = 40002;
inline constexpr uint32_t kLuTfDisplayInvert = 40003;
inline constexpr uint32_t kLuTfStrDisplayStarting = 59164;
inline constexpr uint32_t kLuTfStrDisplayColumn = 59217;
inline constexpr uint32_t kLuTfStrDisplayRows = 59216;
inline constexpr uint32_t kLuTfStrDisplayEnding = 59271;
inline constexpr uint32_t kLuTfStrDisplayStillRunning = 59411;
inline constexpr uint32_t kLuTfStrDisplayStillRunningCaption = 59148;
inline constexpr uint32_t kLuTfStrDisplayCaption = 102;
inline constexpr uint32_t kLuTfStrDisplayNoMemory = 59153;

// Private messages of the dialog.
inline constexpr uint32_t kLuTfDisplayMsgAddColumn = 0xC400;
inline constexpr uint32_t kLuTfDisplayMsgAddCell = 0xC401;
inline constexpr uint32_t kLuTfDisplayMsgEnd = 0xC402;
inline constexpr uint32_t kLuTfDisplayMsgLayout = 0xC403;
inline constexpr uint32_t kLuTfDisplayMsgNotify = 0xC404;
inline constexpr uint32_t kLuTfDisplayMsgFocus = 0xC405;

// lParam of 0xC400. The type travels with the column so that the dialog's thread alone keeps the
// column arrays.
struct LuTfDisplayColumnRecord {
  const char16_t* name;
  uint32_t alignment;
  int32_t index;
  uint32_t pcType;
};
// lParam of 0xC401.
struct LuTfDisplayCellRecord {
  const char16_t* text;
  uint32_t row;
  uint32_t column;
};

// The dialog's creation block, and the block the worker and message 0xC404 get.
struct LuTfDisplayWorkerBlock {
  hcy::WindowHandle dialog = hcy::kNoWindow;
  LuTfReceiveRequest* request = nullptr;
  LuTfTransferStatus* status = nullptr;
  LuTfNotifyDialogProc notifyProc = nullptr;
};

// One row of the list: the owned cell texts in column order.
using LuTfDisplayRow = std::vector<std::u16string>;

// Posts 0xC402; 1 when there is no window.
uint32_t luTfDisplayEndData();
// The download engine of the window: 1 when the rows were shown to the end (also after a stop), else 0.
uint32_t luTfReceiveToDisplay(hcy::WindowHandle window, LuTfReceiveRequest* request, LuTfTransferStatus* status);
intptr_t luTfDisplayDlgProc(hcy::WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
uint32_t luTfDisplayWorker(LuTfDisplayWorkerBlock* block);
// Negative, 0 or positive: row a against row b by column k, as the column's last sort asks.
int luTfDisplayCompareRows(const LuTfDisplayRow* a, const LuTfDisplayRow* b, uint32_t k);
// The ascending order of two cells of a column of this PC field type.
int luTfDisplayCompareCells(const std::u16string& x, const std::u16string& y, uint32_t type);
// 1 when the text is not a number, 0 when it is; *value is set in both cases.
uint32_t luTfDisplayParseNumber(const char16_t* text, double* value);
void luTfDisplayFreeRows(std::vector<LuTfDisplayRow*>* rows);
// The copy command: the selected rows to the clipboard as text, "Csv" and (when built in) "Biff3".
void luTfDisplayCopy(hcy::WindowHandle dialog);

// The waits of the window, for tests: the pause of the worker before its last message (200 ms), and
// the wait for a stopped worker before the question whether to go on waiting (10,000 ms).
void luTfDisplaySetWaits(uint32_t settleMs, uint32_t stopWaitMs);

// What the copy command needs of the window's state (dialog thread only).
struct LuTfDisplayCopySource {
  hcy::WindowHandle list = hcy::kNoWindow;
  uint32_t columnCount = 0;
  const std::vector<uint32_t>* columnTypes = nullptr;
  const char16_t* decimalSeparator = nullptr;
};
LuTfDisplayCopySource luTfDisplayCopySource(hcy::WindowHandle dialog);
