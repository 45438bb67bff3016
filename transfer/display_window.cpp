// The display window: one modal dialog at a time, with a report list whose texts are asked of the
// dialog, a status bar and a worker that runs the download into it through private messages.
#include "transfer/display_window.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_boxes.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/requests.h"
#include "platform/core.hpp"
#include "platform/modules.hpp"
#include "platform/sync.hpp"
#include "transfer/log_font.hpp"

namespace {

// Names the library that holds the dialog, its menu and its strings. luTfDisplayShow loads it
// before the dialog and frees it once the dialog and the worker are done.
constexpr char16_t kDialogModule[] = u"HCYTFDR.DLL";
constexpr uint32_t kInstallDirChars = 256;
constexpr uint32_t kStatusChars = 128;
constexpr uint32_t kQuestionChars = 512;
constexpr uint32_t kQuestionCaptionChars = 65;
constexpr uint32_t kWsChild = 0x40000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr int32_t kDwlpUser = 8;
constexpr int32_t kColumnWidth = 100;
constexpr int32_t kLastColumnWidth = 150;
// The slices in which the dialog waits for a stopped worker: between them it handles the messages the
// worker sends, so that a worker caught inside a send can see the stop and end.
constexpr uint32_t kWaitSlice = 20;

// The window's state. The handle is the gate the worker tests; the rest is the dialog thread's.
struct DisplayState {
  hcy::Module* module = nullptr;
  // Set by onInitDialog and cleared by Cancel, onEnd and luTfDisplayShow. The worker reloads it
  // before it sends or posts, so it has to be atomic.
  std::atomic<hcy::WindowHandle> window{hcy::kNoWindow};
  // Set by onEnd before the rows are gathered for freeing. From then on onNotify answers text
  // requests with an empty text and no longer follows the row pointers.
  std::atomic<uint32_t> closed{0};
  // Cleared by each added column and set by the first cell after it, so the column widths are
  // worked out once the columns are there and not again for every cell.
  std::atomic<uint32_t> layoutDone{0};
  uint32_t columnCount = 0;
  uint32_t rowsShown = 0;
  uint32_t busy = 0;
  bool stoppedHere = false;  // the window set the session's stop event
  hcy::WindowHandle minimised = hcy::kNoWindow;  // the window minimised while the display runs
  hcy::Handle worker = nullptr;
  // The row being filled, owned here until its last cell arrives. After that the list holds the
  // only pointer to it, as item data.
  std::unique_ptr<LuTfDisplayRow> currentRow;
  // One flag per column: 1 sorts ascending, 0 descending. They start at 0 and a click flips the
  // flag before it sorts, so the first click on a column gives ascending order.
  std::vector<uint32_t> sortFlags;
  std::vector<uint32_t> columnTypes;
  // Borrowed from the request's format options, so the request has to outlive the display.
  const char16_t* decimalSeparator = nullptr;
  // A copy of the block that luTfDisplayShow passes in. The worker gets the address of this copy,
  // so it is cleared only after the worker has been waited for.
  LuTfDisplayWorkerBlock block;
  hcy::WindowHandle statusBar = hcy::kNoWindow;
  hcy::WindowHandle list = hcy::kNoWindow;
};

// One state for the whole process, which is why two displays cannot run side by side. What must
// not carry over from an earlier display is reset in luTfDisplayShow and onInitDialog.
DisplayState& state() {
  static DisplayState s;
  return s;
}

// Milliseconds the worker sleeps between the end of the download and its last message to the
// window.
std::atomic<uint32_t> settleWait{200};
// Milliseconds onEnd gives a stopped worker before it asks the user whether to end anyway.
std::atomic<uint32_t> stopWait{10000};

// The texts come from the dialog's library, so calls belong between its load and its free in
// luTfDisplayShow.
std::u16string resourceString(uint32_t id, uint32_t capacity) {
  return luTfLoadModuleString(state().module, id, capacity);
}

void setStatusText(const std::u16string& text) {
  if (state().statusBar != hcy::kNoWindow) hcy::ui().setWindowText(state().statusBar, text);
}

// The list fills the client area above the status bar.
void sizeList(hcy::WindowHandle dialog) {
  hcy::Ui& ui = hcy::ui();
  hcy::Rect client, bar;
  if (!ui.clientRect(dialog, &client)) return;
  int32_t barHeight = 0;
  // Without a status bar, or when its rectangle cannot be read, the list takes the whole height.
  // With a client height of 400 and a bar of 22 the list gets 378; a client area lower than the
  // bar gives 0, not a negative height.
  if (state().statusBar != hcy::kNoWindow && ui.windowRect(state().statusBar, &bar)) barHeight = bar.height();
  ui.moveWindow(state().list, client.left, client.top, client.width(), std::max(0, client.height() - barHeight));
}

// The item data is the row pointer that onAddCell stored at insertion. Null when the list cannot
// deliver the item.
const LuTfDisplayRow* rowOf(hcy::WindowHandle list, int32_t item) {
  hcy::ListViewItem it;
  if (!hcy::ui().listItem(list, item, &it)) return nullptr;
  return reinterpret_cast<const LuTfDisplayRow*>(it.param);
}

void stopSession() {
  const LuTfReceiveRequest* request = state().block.request;
  if (request && request->session && request->session->StopEvent()) {
    hcy::Handle event = request->session->StopEvent();
    // Tested before the event is set: if it is set already, the stop came from elsewhere, and
    // luTfDisplayShow must not reset it when the window has gone.
    if (hcy::sync().wait(event, 0) != hcy::kWaitObject0) state().stoppedHere = true;
    hcy::sync().setEvent(event);
  }
}

// Waits up to `ms` for the worker, handling what it sends meanwhile.
bool waitForWorker(hcy::WindowHandle dialog, LuTfHostSession* session, uint32_t ms) {
  hcy::Handle worker = state().worker;
  if (!worker) return true;
  uint32_t waited = 0;
  for (;;) {
    // The last slice is cut to what is left: 50 ms wait as 20, 20 and 10. The subtraction cannot
    // wrap, because the loop returns as soon as `waited` reaches `ms`; with 0 ms the worker is
    // checked once without waiting.
    const uint32_t slice = std::min(kWaitSlice, ms - waited);
    if (session->WaitDone(worker, slice, 0)) return true;
    waited += slice;
    if (waited >= ms) return false;
    // An empty message range: only the messages sent to the dialog are handled.
    hcy::ui().peekMessageRange(dialog, 1, 0, nullptr, false);
  }
}

// Prepares the state, the list and the status bar first and starts the worker last, because the
// worker sends columns and cells as soon as it runs and the handlers need all of these in place.
intptr_t onInitDialog(hcy::WindowHandle dialog, intptr_t lParam) {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  s.minimised = ui.owner(dialog);
  if (s.minimised != hcy::kNoWindow) ui.showWindow(s.minimised, hcy::kSwShowMinimized);
  s.window.store(dialog);
  s.columnCount = 0;
  s.rowsShown = 0;
  s.busy = 0;
  s.currentRow.reset();
  s.sortFlags.clear();
  s.columnTypes.clear();
  // An owned window gets no taskbar button by itself; with its owner minimised, the user could
  // hardly find it again without this style.
  ui.setWindowLong(dialog, hcy::kGwlExStyle, ui.windowLong(dialog, hcy::kGwlExStyle) | hcy::kWsExAppWindow);
  s.list = ui.dialogItem(dialog, kLuTfDisplayList);
  s.statusBar = ui.createStatusWindow(kWsChild | kWsVisible, resourceString(kLuTfStrDisplayStarting, kStatusChars),
                                      dialog, kLuTfDisplayStatusBar);
  ui.setWindowLong(dialog, kDwlpUser, s.statusBar);
  // lParam points to a block on the stack of luTfDisplayShow; the copy in the state is the one the
  // worker and the later messages use.
  if (const auto* creation = reinterpret_cast<const LuTfDisplayWorkerBlock*>(lParam)) s.block = *creation;
  s.block.dialog = dialog;
  LuTfReceiveRequest* request = s.block.request;
  if (request) {
    ui.setWindowText(dialog, request->HostName + u" - " + request->sql.HostFile);
    const LuTfDisplayFont& font = request->displayFont;
    if (font.font && font.present && font.font->lpLogFont) {
      ui.setFont(s.list, hcy::logFontOf(*font.font->lpLogFont));
      ui.setTextColor(s.list, font.font->rgbColors);
    }
  }
  sizeList(dialog);
  LuTfDisplayWorkerBlock* block = &s.block;
  // If no thread can be made, the handle stays null; waitForWorker then reports the worker as done
  // and luTfDisplayShow skips its wait.
  s.worker = hcy::sync().createThread([block] { return luTfDisplayWorker(block); });
  return 0;
}

intptr_t onNotify(intptr_t lParam) {
  DisplayState& s = state();
  const auto* header = reinterpret_cast<const hcy::NotifyHeader*>(lParam);
  if (!header) return 0;
  if (header->code == hcy::kLvnGetDispInfo) {
    auto* info = reinterpret_cast<hcy::ListViewDisplayInfo*>(lParam);
    // Only a request for the text alone is answered; a mask that asks for more is left as it came.
    if (info->mask != hcy::kLvifText) return 0;
    if (s.closed.load()) {
      info->text = u"";
      return 0;
    }
    const LuTfDisplayRow* row = rowOf(s.list, info->item);
    // A row may hold fewer cells than the list has columns, so the cell index is checked against
    // the row itself.
    if (row && info->subItem >= 0 && static_cast<size_t>(info->subItem) < row->size()) {
      info->text = (*row)[static_cast<size_t>(info->subItem)].c_str();
    }
  } else if (header->code == hcy::kLvnColumnClick) {
    const auto* notify = reinterpret_cast<const hcy::ListViewNotify*>(lParam);
    if (notify->subItem < 0 || static_cast<size_t>(notify->subItem) >= s.sortFlags.size()) return 0;
    const auto k = static_cast<uint32_t>(notify->subItem);
    // Flipped before the sort, since luTfDisplayCompareRows reads the flag to choose the
    // direction.
    s.sortFlags[k] = s.sortFlags[k] == 1 ? 0 : 1;
    // The sort hands over the item data of two items, that is their row pointers, not their
    // positions in the list.
    hcy::ui().listSortItems(s.list, [k](intptr_t a, intptr_t b) {
      return luTfDisplayCompareRows(reinterpret_cast<const LuTfDisplayRow*>(a),
                                    reinterpret_cast<const LuTfDisplayRow*>(b), k);
    });
  }
  return 0;
}

intptr_t onContextMenu(hcy::WindowHandle dialog, intptr_t lParam) {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  // The point in screen coordinates, as signed 16-bit halves.
  const hcy::Point screen{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  // Both points are kept: the hit test needs list coordinates, the popup menu screen coordinates.
  // A click that hits no row opens no menu.
  hcy::Point client = screen;
  if (!ui.screenToClient(s.list, &client) || ui.listHitTest(s.list, client) < 0) return 0;
  const hcy::MenuHandle menu = ui.loadMenu(s.module, kLuTfDisplayMenu);
  if (!menu) return 0;
  if (const hcy::MenuHandle popup = ui.subMenu(menu, 0)) {
    ui.trackPopupMenu(popup, hcy::kTpmRightButton, screen.x, screen.y, dialog);
  }
  // The popup belongs to the loaded menu and goes with it, so it is not destroyed separately.
  ui.destroyMenu(menu);
  return 0;
}

intptr_t onCommand(hcy::WindowHandle dialog, uintptr_t wParam) {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  // The low 16 bits carry the command's id; the high ones may hold a notification code and are
  // left out.
  switch (wParam & 0xFFFF) {
    case hcy::kIdCancel:
      // Keeps a completion notice that is already queued from opening its dialog over a window
      // that is closing.
      s.busy = 1;
      // The gate closes before the stop is asked for, so that the worker's later adds fail at once.
      s.window.store(hcy::kNoWindow);
      stopSession();
      ui.postMessage(dialog, kLuTfDisplayMsgEnd, 0, 0);
      break;
    case kLuTfDisplayCopy:
      luTfDisplayCopy(dialog);
      break;
    case kLuTfDisplaySelectAll:
      ui.setFocus(s.list);
      // Item -1 stands for all items of the list.
      ui.listSetItemState(s.list, -1, hcy::kLvisSelected, hcy::kLvisSelected);
      break;
    case kLuTfDisplayInvert: {
      const int32_t count = ui.listItemCount(s.list);
      for (int32_t i = 0; i < count; ++i) {
        const uint32_t selected = ui.listItemState(s.list, i, hcy::kLvisSelected);
        ui.listSetItemState(s.list, i, selected ? 0 : hcy::kLvisSelected, hcy::kLvisSelected);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// Runs on the dialog's thread while the worker waits inside its send, so the record and the name
// it points to are still alive here. An answer of 1 tells luTfDisplayAddColumn that the column was
// taken.
intptr_t onAddColumn(intptr_t lParam) {
  DisplayState& s = state();
  const auto* record = reinterpret_cast<const LuTfDisplayColumnRecord*>(lParam);
  if (!record) return 0;
  hcy::ListViewColumn column;
  column.format = record->alignment == 1 ? hcy::kLvcfmtRight : hcy::kLvcfmtLeft;
  column.width = kColumnWidth;
  column.text = record->name ? std::u16string(record->name) : std::u16string();
  hcy::ui().listInsertColumn(s.list, record->index, column);
  setStatusText(resourceString(kLuTfStrDisplayColumn, kStatusChars));
  // The column arrays live on this thread: the sort and the copy read them here too.
  if (record->index == 0) {
    s.sortFlags.clear();
    s.columnTypes.clear();
  }
  // Flags and types are appended, not placed by index, so columns have to arrive in the order 0,
  // 1, 2 for a list column to find its own entries.
  s.sortFlags.push_back(0);
  s.columnTypes.push_back(record->pcType);
  ++s.columnCount;
  return 1;
}

intptr_t onAddCell(hcy::WindowHandle dialog, intptr_t lParam) {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  const auto* record = reinterpret_cast<const LuTfDisplayCellRecord*>(lParam);
  if (!record) return 0;
  try {
    std::u16string copy(record->text ? record->text : u"");
    // A cell of column 0 begins a row; a row cut short before it was complete is dropped with it.
    if (record->column == 0 || !s.currentRow) s.currentRow = std::make_unique<LuTfDisplayRow>();
    s.currentRow->push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    stopSession();
    ui.postMessage(dialog, kLuTfDisplayMsgEnd, 0, 0);
    hcy::core().messageBox(dialog, resourceString(kLuTfStrDisplayNoMemory, kStatusChars * 4),
                           resourceString(kLuTfStrDisplayCaption, kStatusChars), hcy::kMbIconError);
    return 1;
  }
  // Only the last column's cell completes a row: with three columns, cells 0 and 1 return here and
  // cell 2 goes on to insert the row.
  if (s.columnCount == 0 || record->column != s.columnCount - 1) return 1;
  LuTfDisplayRow* row = s.currentRow.get();
  // The item carries the row pointer and no text; the list asks for each text when it draws, and
  // onNotify takes it from the row.
  const int32_t item = ui.listInsertItem(s.list, static_cast<int32_t>(record->row), reinterpret_cast<intptr_t>(row),
                                         0, nullptr);
  // The list did not take the row, so it still belongs to `currentRow` and is freed here; the
  // download goes on with the next one.
  if (item < 0) {
    s.currentRow.reset();
    return 1;
  }
  // The list owns the row from now on, through its item data.
  s.currentRow.release();
  for (uint32_t c = 1; c < s.columnCount; ++c) ui.listSetItemText(s.list, item, static_cast<int32_t>(c), nullptr);
  ++s.rowsShown;
  std::u16string text = resourceString(kLuTfStrDisplayRows, kStatusChars);
  hcy::replaceFirst(text, u"%1", hcy::wideDecimal(s.rowsShown));
  setStatusText(text);
  return 1;
}

// Waits for a stopped worker, shuts off the reading of rows, collects and frees them, closes the
// gate and only then ends the dialog. The order matters: the list can still ask for texts until
// the dialog has gone.
intptr_t onEnd(hcy::WindowHandle dialog) {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  setStatusText(resourceString(kLuTfStrDisplayEnding, kStatusChars));
  LuTfHostSession* session = s.block.request ? s.block.request->session : nullptr;
  // Only a requested stop is waited for here. After a failed download the worker posts this
  // message itself and then finishes; luTfDisplayShow waits for it later.
  if (session && session->CheckStop()) {
    if (!waitForWorker(dialog, session, stopWait.load())) {
      const std::u16string text = resourceString(kLuTfStrDisplayStillRunning, kQuestionChars);
      const std::u16string caption = resourceString(kLuTfStrDisplayStillRunningCaption, kQuestionCaptionChars);
      if (hcy::core().messageBox(dialog, text, caption, hcy::kBoxYesNoQuestion) != hcy::kIdYes) {
        // A No leaves the window open with its rows; another Cancel posts this message again.
        return 0;
      }
      // A further 250 ms of grace, then the same WaitDone call, with 1 as its last argument, that
      // a forced luTfApiStop makes.
      if (!waitForWorker(dialog, session, 250)) session->WaitDone(s.worker, 100, 1);
    }
  }
  // The list stops reading the rows before they are freed.
  s.closed.store(1);
  auto* rows = new (std::nothrow) std::vector<LuTfDisplayRow*>;
  if (rows) {
    const int32_t count = ui.listItemCount(s.list);
    for (int32_t i = 0; i < count; ++i) {
      hcy::ListViewItem it;
      if (ui.listItem(s.list, i, &it) && it.param) rows->push_back(reinterpret_cast<LuTfDisplayRow*>(it.param));
    }
    // A row cut short has no list item yet, so it is added by hand; release passes its ownership
    // to the vector.
    if (s.currentRow) rows->push_back(s.currentRow.release());
    // Deleting the rows of a large download takes time, so a separate thread does it and the
    // window can close at once. If that thread cannot be made, the rows are freed right here.
    if (hcy::Handle freeing = hcy::sync().createThread([rows] {
          luTfDisplayFreeRows(rows);
          return 0u;
        })) {
      // Closing the handle does not end the thread; nobody needs to wait for it.
      hcy::sync().closeHandle(freeing);
    } else {
      luTfDisplayFreeRows(rows);
    }
  }
  s.currentRow.reset();
  s.sortFlags.clear();
  // The state lives as long as the process, and clear alone would keep the vectors' memory.
  s.sortFlags.shrink_to_fit();
  s.columnTypes.clear();
  s.columnTypes.shrink_to_fit();
  s.window.store(hcy::kNoWindow);
  ui.endDialog(dialog, 0);
  return 0;
}

intptr_t onLayout() {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  hcy::Rect rect;
  if (s.columnCount == 0 || !ui.windowRect(s.list, &rect)) return 1;
  const int32_t width = rect.width();
  const auto columns = static_cast<int64_t>(s.columnCount);
  // Columns share the list's width evenly when each gets more than the default of 100: five
  // columns in 700 become 140 each. Three columns in 300 do not qualify; they keep their width and
  // only the last is set to 150.
  if (width > columns * kColumnWidth) {
    for (uint32_t c = 0; c < s.columnCount; ++c) {
      ui.listSetColumnWidth(s.list, static_cast<int32_t>(c), static_cast<int32_t>(width / columns));
    }
  } else {
    ui.listSetColumnWidth(s.list, static_cast<int32_t>(s.columnCount - 1), kLastColumnWidth);
  }
  return 1;
}

intptr_t onNotification(hcy::WindowHandle dialog, intptr_t lParam) {
  hcy::Ui& ui = hcy::ui();
  DisplayState& s = state();
  if (s.window.load() == hcy::kNoWindow || s.closed.load() || s.busy) return 0;
  hcy::WindowMessage waiting;
  // A Cancel may be queued already. It is looked at without being removed, so that the message
  // loop handles it next and no notice appears before the window closes.
  if (ui.peekMessageRange(dialog, hcy::kWmCommand, hcy::kWmCommand, &waiting, false) &&
      (waiting.wParam & 0xFFFF) == static_cast<uintptr_t>(hcy::kIdCancel)) {
    s.busy = 0;
    return 0;
  }
  const auto* block = reinterpret_cast<const LuTfDisplayWorkerBlock*>(lParam);
  if (block && block->notifyProc) {
    const LuTfNotifyDialogProc proc = block->notifyProc;
    // The notice is modal to the display window; its procedure receives the status block as the
    // parameter of its init message.
    ui.dialogBox(s.module, kLuTfDisplayNotifyDialog, dialog,
                 [proc](hcy::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) { return proc(w, m, wp, lp); },
                 reinterpret_cast<intptr_t>(block->status));
  }
  s.busy = 0;
  return 0;
}

// wcstod's leading number of a text, read without the C locale: blanks, a sign, digits with '.', an
// exponent, or the words of infinity and not-a-number; 0 when the text does not begin with one.
double leadingNumber(const char16_t* text) {
  size_t i = 0;
  while (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')) ++i;
  std::string ascii;
  // from_chars reads only char text, so the ASCII part is copied, up to 512 characters. The copy
  // ends at the first other character, which cannot belong to a number.
  for (; text[i] != 0 && text[i] < 0x80 && ascii.size() < 512; ++i) ascii += static_cast<char>(text[i]);
  bool negative = false;
  size_t start = 0;
  // The sign is taken off here because from_chars accepts no plus. " -12.5 kg" is copied as "-12.5
  // kg", 12.5 is read up to the blank, and the result is -12.5.
  if (!ascii.empty() && (ascii[0] == '+' || ascii[0] == '-')) {
    negative = ascii[0] == '-';
    start = 1;
  }
  double value = 0;
  const auto r = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
  if (r.ec == std::errc::invalid_argument) return 0;
  // Out of range: the value from_chars leaves is kept as wcstod's would be (huge or 0).
  return negative ? -value : value;
}

// Numbers come before texts that are none, and two such texts count as equal. With x "7" and y ""
// the result is -1, the other way round 1.
int numericCompare(const std::u16string& x, const std::u16string& y) {
  double a = 0, b = 0;
  const bool xNumber = luTfDisplayParseNumber(x.c_str(), &a) == 0;
  const bool yNumber = luTfDisplayParseNumber(y.c_str(), &b) == 0;
  if (xNumber && yNumber) return a < b ? -1 : a > b ? 1 : 0;
  if (!xNumber) return yNumber ? 1 : 0;
  return -1;
}

// The user's order of texts: without regard to case first, then a small letter before its capital.
int textCompare(const std::u16string& x, const std::u16string& y) {
  if (const int r = hcy::icompare(x, y); r != 0) return r < 0 ? -1 : 1;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    // Reached only by texts that differ at most in case. The higher code goes first: for "abc" and
    // "Abc", 'a' (0x61) is above 'A' (0x41), so the result is -1 and "abc" comes first.
    if (x[i] != y[i]) return x[i] > y[i] ? -1 : 1;
  }
  return 0;
}

// The ascending order is negative NaN, negative infinity, the numbers, infinity, NaN, and empty
// cells last. The tests work from the outer ends inward, so moving a pair changes the order:
// infinity against NaN is settled by the NaN test before infinity is looked at.
int specialCompare(const std::u16string& x, const std::u16string& y) {
  // Has to come first: two equal special words would otherwise each be placed before or after the
  // other, and the sort needs a consistent answer.
  if (x == y) return 0;
  const std::u16string& negativeNaN = luTfSpecialNumberWord(kLuTfNegativeNaN);
  const std::u16string& negativeInfinity = luTfSpecialNumberWord(kLuTfNegativeInfinity);
  const std::u16string& nan = luTfSpecialNumberWord(kLuTfNaN);
  const std::u16string& infinity = luTfSpecialNumberWord(kLuTfInfinity);
  if (x == negativeNaN) return -1;
  if (y == negativeNaN) return 1;
  if (x == negativeInfinity) return -1;
  if (y == negativeInfinity) return 1;
  if (x.empty()) return 1;
  if (y.empty()) return -1;
  if (x == nan) return 1;
  if (y == nan) return -1;
  if (x == infinity) return 1;
  if (y == infinity) return -1;
  return numericCompare(x, y);
}

}  // namespace

// Both values are read at the moment of the wait, so a change also reaches a display that is
// already open.
void luTfDisplaySetWaits(uint32_t settleMs, uint32_t stopWaitMs) {
  settleWait.store(settleMs);
  stopWait.store(stopWaitMs);
}

// The handle is not needed, as there is only one window. The result points into the live state, so
// it is meant for the dialog's thread, where luTfDisplayCopy is called while the columns stay as
// they are.
LuTfDisplayCopySource luTfDisplayCopySource(hcy::WindowHandle) {
  const DisplayState& s = state();
  return LuTfDisplayCopySource{s.list, s.columnCount, &s.columnTypes, s.decimalSeparator};
}

// Blocks until the window has closed and the worker has ended. Returns 1 only when the dialog's
// library cannot be loaded; how the download went is not part of the result.
uint32_t luTfDisplayShow(LuTfWindowHandle owner, LuTfReceiveRequest* request, LuTfNotifyDialogProc notifyProc) {
  DisplayState& s = state();
  char16_t directory[kInstallDirChars] = {};
  hcy::core().installDirectory(directory, kInstallDirChars);
  const std::u16string path = std::u16string(directory) + kDialogModule;
  s.module = hcy::modules().load(path);
  s.closed.store(0);
  s.stoppedHere = false;
  LuTfTransferStatus status{};
  LuTfDisplayWorkerBlock creation{hcy::kNoWindow, request, &status, notifyProc};
  s.decimalSeparator = request ? request->formatOptions.decimalSeparator : nullptr;
  if (!s.module) {
    hcy::core().reportLoadFailure(hcy::kNoWindow, path, kDialogModule);
    return 1;
  }
  hcy::ui().dialogBox(s.module, kLuTfDisplayDialog, owner, luTfDisplayDlgProc, reinterpret_cast<intptr_t>(&creation));
  // The worker reads the request and this frame's status block to its end: it is waited for before
  // they go.
  if (s.worker) {
    // No messages are handled during this wait. The gate is closed by now, so further adds by the
    // worker return at once and do not wait for a window that has gone.
    hcy::sync().wait(s.worker, hcy::kInfinite);
    hcy::sync().closeHandle(s.worker);
    s.worker = nullptr;
  }
  // A stop the window asked for ends with the window: the session serves the caller's next transfer.
  // A stop the caller asked for stays.
  if (s.stoppedHere && request && request->session && request->session->StopEvent()) {
    hcy::sync().resetEvent(request->session->StopEvent());
  }
  s.stoppedHere = false;
  s.window.store(hcy::kNoWindow);
  // Cleared only now, because the worker reads the block through a pointer until it ends.
  s.block = LuTfDisplayWorkerBlock{};
  s.statusBar = hcy::kNoWindow;
  hcy::modules().free(s.module);
  s.module = nullptr;
  // The window minimised for the display comes back (a dialog's owner is the top-level window of
  // the owner given).
  if (s.minimised != hcy::kNoWindow) hcy::ui().showWindow(s.minimised, hcy::kSwShowNormal);
  s.minimised = hcy::kNoWindow;
  return 0;
}

intptr_t luTfDisplayDlgProc(hcy::WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case hcy::kWmInitDialog:
      return onInitDialog(dialog, lParam);
    case hcy::kWmSize:
      // The status bar takes its new place first, since sizeList measures its height to fit the
      // list above it.
      if (state().statusBar != hcy::kNoWindow) hcy::ui().sendMessage(state().statusBar, message, wParam, lParam);
      sizeList(dialog);
      return 0;
    case hcy::kWmNotify:
      return onNotify(lParam);
    case hcy::kWmContextMenu:
      return onContextMenu(dialog, lParam);
    case hcy::kWmCommand:
      return onCommand(dialog, wParam);
    case kLuTfDisplayMsgAddColumn:
      return onAddColumn(lParam);
    case kLuTfDisplayMsgAddCell:
      return onAddCell(dialog, lParam);
    case kLuTfDisplayMsgEnd:
      return onEnd(dialog);
    case kLuTfDisplayMsgLayout:
      return onLayout();
    case kLuTfDisplayMsgNotify:
      return onNotification(dialog, lParam);
    case kLuTfDisplayMsgFocus:
      hcy::ui().setFocus(state().list);
      return 0;
    default:
      return 0;
  }
}

uint32_t luTfDisplayAddColumn(const char16_t* name, uint32_t alignment, int32_t index, uint32_t pcType) {
  DisplayState& s = state();
  // A new column makes the widths out of date; the next cell asks for the layout again.
  s.layoutDone.store(0);
  const hcy::WindowHandle window = s.window.load();
  if (window == hcy::kNoWindow) return 1;
  LuTfDisplayColumnRecord record{name, alignment, index, pcType};
  // 0 from the send: the window ended before it took the column.
  return hcy::ui().sendMessage(window, kLuTfDisplayMsgAddColumn, 0, reinterpret_cast<intptr_t>(&record)) == 1 ? 0 : 1;
}

uint32_t luTfDisplayAddCell(const char16_t* text, uint32_t row, uint32_t column) {
  DisplayState& s = state();
  hcy::WindowHandle window = s.window.load();
  if (s.layoutDone.load() == 0 && window != hcy::kNoWindow) {
    hcy::ui().sendMessage(window, kLuTfDisplayMsgLayout, 0, 0);
    s.layoutDone.store(1);
  }
  // Read again, because the user may have cancelled while the layout message was being handled.
  window = s.window.load();
  if (window == hcy::kNoWindow) return 1;
  LuTfDisplayCellRecord record{text, row, column};
  return hcy::ui().sendMessage(window, kLuTfDisplayMsgAddCell, 0, reinterpret_cast<intptr_t>(&record)) == 1 ? 0 : 1;
}

uint32_t luTfDisplayEndData() {
  const hcy::WindowHandle window = state().window.load();
  if (window == hcy::kNoWindow) return 1;
  // Posted, not sent: onEnd may wait for this very worker, which could not finish while it was
  // held inside a send.
  hcy::ui().postMessage(window, kLuTfDisplayMsgEnd, 0, 0);
  return 0;
}

uint32_t luTfDisplayWorker(LuTfDisplayWorkerBlock* block) {
  const uint32_t r = luTfReceiveToDisplay(block->dialog, block->request, block->status);
  // The window is looked up only after this pause. After a failed download, the end message may
  // have closed it meanwhile, and nothing more is posted.
  hcy::sync().sleep(settleWait.load());
  const hcy::WindowHandle window = state().window.load();
  if (window == hcy::kNoWindow) return 0;
  // The notice needs a successful download, a request that asks for it and a procedure to show it;
  // otherwise the list just gets the focus.
  if (r != 0 && block->request->properties.Notify && block->notifyProc) {
    hcy::ui().postMessage(window, kLuTfDisplayMsgNotify, 0, reinterpret_cast<intptr_t>(block));
  } else {
    hcy::ui().postMessage(window, kLuTfDisplayMsgFocus, 0, 0);
  }
  return 0;
}

int luTfDisplayCompareRows(const LuTfDisplayRow* a, const LuTfDisplayRow* b, uint32_t k) {
  const DisplayState& s = state();
  // The column has to have both a type and a flag; without them, or without a row, the two count
  // as equal and the sort leaves their order open.
  if (!a || !b || k >= s.columnTypes.size() || k >= s.sortFlags.size()) return 0;
  static const std::u16string kEmpty;
  const std::u16string& x = k < a->size() ? (*a)[k] : kEmpty;
  const std::u16string& y = k < b->size() ? (*b)[k] : kEmpty;
  const int r = luTfDisplayCompareCells(x, y, s.columnTypes[k]);
  // Descending order is the ascending result negated, so empty cells and texts that are no
  // numbers, last in ascending order, come first.
  return s.sortFlags[k] == 1 ? r : -r;
}

int luTfDisplayCompareCells(const std::u16string& x, const std::u16string& y, uint32_t type) {
  if (type == kLuTfFieldChar || type == kLuTfFieldBinaryData || type == kLuTfFieldUtf16) return textCompare(x, y);
  if (type == kLuTfFieldDecFloatWide) return specialCompare(x, y);
  return numericCompare(x, y);
}

// Returns 0 when the text holds a digit and 1 when it does not; the value is stored in both cases.
// "Infinity" therefore stores infinity but returns 1, and numericCompare does not treat it as a
// number.
uint32_t luTfDisplayParseNumber(const char16_t* text, double* value) {
  if (!text) {
    if (value) *value = 0;
    return 1;
  }
  if (value) *value = leadingNumber(text);
  bool digit = false;
  for (const char16_t* p = text; *p && !digit; ++p) digit = *p >= u'0' && *p <= u'9';
  return digit ? 0 : 1;
}

// Takes over the vector and every row in it, on whichever thread it runs. Each row may appear only
// once, and the list must have stopped reading them.
void luTfDisplayFreeRows(std::vector<LuTfDisplayRow*>* rows) {
  if (!rows) return;
  for (LuTfDisplayRow* row : *rows) delete row;
  delete rows;
}
