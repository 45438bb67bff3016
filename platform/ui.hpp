#pragma once
// The user interface as a headless, message-driven layer: windows are handles with a message queue and
// an optional window procedure, posts are queued (never waited on), registered messages get stable
// numbers, message boxes are answered without a screen. Without an owner window a message box writes its
// text to the console; with one, the answer comes from a script that tests set (else the box's default
// button), and every box shown is recorded.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modules.hpp"
#include "platform/printer.hpp"
#include "platform/service.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

// HWND. 0 is "no window"; the library also passes -1 as a marker that no box may be shown.
using WindowHandle = intptr_t;
inline constexpr Win32Error kErrorInvalidWindowHandle = 1400;
inline constexpr WindowHandle kNoWindow = 0;
inline constexpr WindowHandle kSilentWindow = -1;

// Message box styles (the low bits choose the buttons, the next ones the icon).
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
// Buttons.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdAbort = 3;
inline constexpr int32_t kIdRetry = 4;
inline constexpr int32_t kIdIgnore = 5;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

// Window messages used by the layer itself.
inline constexpr uint32_t kWmNull = 0x0000;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmShowWindow = 0x0018;
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// ShowWindow commands and SetWindowPos flags.
inline constexpr int32_t kSwHide = 0;
inline constexpr int32_t kSwShow = 5;
inline constexpr uint32_t kSwpNoSize = 0x0001;
inline constexpr uint32_t kSwpNoZOrder = 0x0004;
inline constexpr uint32_t kSwpNoActivate = 0x0010;

// Messages of the animation control: ACM_OPEN with a file path (lParam, a NUL-terminated UTF-16 text)
// opens the animation and answers non-zero, or 0 when the file cannot be opened; with lParam 0 it
// closes it.
inline constexpr uint32_t kAcmOpen = 1127;


// Messages, notifications and styles of the controls and menus a dialog may hold.
inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmSetFont = 0x0030;
inline constexpr uint32_t kWmSetIcon = 0x0080;
inline constexpr uint32_t kWmNotify = 0x004E;
inline constexpr uint32_t kWmContextMenu = 0x007B;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr int32_t kSwShowNormal = 1;
inline constexpr int32_t kSwShowMinimized = 2;
inline constexpr int32_t kGwlExStyle = -20;
inline constexpr intptr_t kWsExAppWindow = 0x00040000;
inline constexpr uint32_t kTpmRightButton = 0x0002;
// The list view: column formats, item states and masks, notifications.
inline constexpr int32_t kLvcfmtLeft = 0;
inline constexpr int32_t kLvcfmtRight = 1;
inline constexpr uint32_t kLvisSelected = 0x0002;
inline constexpr uint32_t kLvifText = 0x0001;
inline constexpr uint32_t kLvifParam = 0x0004;
inline constexpr uint32_t kLvifState = 0x0008;
inline constexpr int32_t kLvnColumnClick = -108;
inline constexpr int32_t kLvnGetDispInfo = -177;  // the UTF-16 form
// Clipboard formats.
inline constexpr uint32_t kCfUnicodeText = 13;
// Global memory flags (movable, shareable: what the clipboard takes).
inline constexpr uint32_t kGmemMoveable = 0x0002;
inline constexpr uint32_t kGmemDdeShare = 0x2000;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

struct WindowMessage {
  WindowHandle window = kNoWindow;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// A window procedure: (window, message, wParam, lParam) -> result.
using WindowProcedure = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

// The header of a WM_NOTIFY (lParam points at it).
struct NotifyHeader {
  WindowHandle from = kNoWindow;
  uintptr_t id = 0;
  int32_t code = 0;
};
// LVN_GETDISPINFO: the control asks its parent for the text of a cell. The parent sets `text` to a
// NUL-terminated UTF-16 text that stays valid until the next message (null: no text).
struct ListViewDisplayInfo {
  NotifyHeader header;
  uint32_t mask = 0;
  int32_t item = 0;
  int32_t subItem = 0;
  intptr_t param = 0;
  const char16_t* text = nullptr;
};
// LVN_COLUMNCLICK and the other list notifications about one item or column.
struct ListViewNotify {
  NotifyHeader header;
  int32_t item = -1;
  int32_t subItem = 0;
};
// A column of a list view as the control holds it.
struct ListViewColumn {
  int32_t format = kLvcfmtLeft;
  int32_t width = 0;
  std::u16string text;
};
// A list-view item: its item data, its state bits, and for every sub-item whether its text is asked
// of the parent (callback text) or held by the control.
struct ListViewItem {
  intptr_t param = 0;
  uint32_t state = 0;
  std::vector<bool> callbackText;  // by sub-item
  std::vector<std::u16string> text;  // by sub-item, when not callback text
};
// A popup menu as it was shown: the module and menu id it was loaded from, the sub-menu, where and
// for which window.
struct PopupMenuRecord {
  uint32_t menuId = 0;
  int32_t subMenu = -1;
  uint32_t flags = 0;
  Point at;
  WindowHandle owner = kNoWindow;
};
// HMENU and HGLOBAL: 0 is none.
using MenuHandle = intptr_t;
using GlobalHandle = intptr_t;

// One message box as it was shown.
struct MessageBoxRecord {
  WindowHandle owner = kNoWindow;
  std::u16string text;
  std::u16string caption;
  uint32_t style = 0;
  int32_t answer = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Windows. A new window gets a handle other than 0 and -1; the procedure may be empty (messages are
  // then only queued).
  virtual WindowHandle createWindow(std::u16string_view title, WindowProcedure procedure) = 0;
  virtual bool destroyWindow(WindowHandle window) = 0;
  virtual bool isWindow(WindowHandle window) = 0;

  // PostMessage: queued for the window, returns at once; false with error 1400 for an unknown window.
  virtual bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // SendMessage: runs the window procedure on the calling thread; 0 without a procedure or window.
  virtual intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Takes the oldest queued message of the window; waits up to timeoutMs (kInfinite of platform/sync.hpp
  // waits for ever). False on time-out or when the window is destroyed.
  virtual bool getMessage(WindowHandle window, WindowMessage* out, uint32_t timeoutMs) = 0;
  // PeekMessage: the oldest queued message without waiting; removed when `remove` is true.
  virtual bool peekMessage(WindowHandle window, WindowMessage* out, bool remove) = 0;
  // Hands a message taken from the queue to its window's procedure.
  virtual intptr_t dispatchMessage(const WindowMessage& message) = 0;

  // RegisterWindowMessage: the same name (without regard to case) gives the same number, from 0xC000 on;
  // 0 for an empty name.
  virtual uint32_t registerWindowMessage(std::u16string_view name) = 0;

  // Dialogs. DialogBoxParam: a modal dialog of the module's template, owned by `owner`, run on the
  // calling thread: the procedure gets WM_INITDIALOG (lParam = initParam) and then every message that
  // reaches the dialog, until EndDialog; returns EndDialog's result. A WM_CLOSE the procedure leaves
  // unhandled (answers 0) posts WM_COMMAND IDCANCEL, as the close box of a dialog does. Headless dialogs are 240 x 80
  // pixels, placed at the top left of the screen, visible from their WM_INITDIALOG on.
  virtual intptr_t dialogBox(Module* module, uint32_t templateId, WindowHandle owner, WindowProcedure procedure,
                             intptr_t initParam) = 0;
  virtual bool endDialog(WindowHandle dialog, intptr_t result) = 0;
  // The control of the dialog with this id (made when first asked for; visible).
  virtual WindowHandle dialogItem(WindowHandle dialog, int32_t id) = 0;
  // SendDlgItemMessage: controls answer the messages of their kind (the animation control ACM_OPEN),
  // 0 to any other.
  virtual intptr_t sendDialogItemMessage(WindowHandle dialog, int32_t id, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam) = 0;
  virtual bool showWindow(WindowHandle window, int32_t command) = 0;
  virtual bool isWindowVisible(WindowHandle window) = 0;
  // Client area (origin 0, 0) and window rectangle (screen coordinates). Top-level windows are 800 x 600
  // until a program sets their size.
  virtual bool clientRect(WindowHandle window, Rect* out) = 0;
  virtual bool windowRect(WindowHandle window, Rect* out) = 0;
  // SetWindowPos with kSwpNoSize: moves the window's top left corner to (x, y).
  virtual bool setWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t flags) = 0;
  // GetWindow(GW_OWNER): the owner of a dialog or control, else 0.
  virtual WindowHandle owner(WindowHandle window) = 0;
  // GetLastActivePopup: the owned window last active, or the owner itself.
  virtual WindowHandle lastActivePopup(WindowHandle owner) = 0;
  // SetFocus: returns the window that had the focus.
  virtual WindowHandle setFocus(WindowHandle window) = 0;
  virtual WindowHandle focus() = 0;
  // ShowOwnedPopups: every window owned by `owner` is shown or hidden and gets WM_SHOWWINDOW.
  virtual bool showOwnedPopups(WindowHandle owner, bool show) = 0;
  // For programs and tests that drive the layer: the size of a window.
  virtual void setWindowSize(WindowHandle window, int32_t width, int32_t height) = 0;

  // MessageBox: returns the button. Without an owner window the caption and text go to the console and
  // the box's default button is returned; with one the next scripted answer (else the default button).
  virtual int32_t messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                             uint32_t style) = 0;

  // Standard output of the process (the console). Bytes are written as given, followed by nothing.
  virtual void writeConsole(std::string_view bytes) = 0;

  // For tests and for programs that drive the layer: answers for the next message boxes, in order, and
  // the record of the boxes shown.
  virtual void scriptMessageBoxAnswers(std::vector<int32_t> answers) = 0;
  virtual std::vector<MessageBoxRecord> shownMessageBoxes() = 0;
  virtual void clearShownMessageBoxes() = 0;

  // ---- Added for dialogs with controls (list view, status bar, menus) and the clipboard. ----
  // A message sent from another thread to a dialog whose modal loop runs is handled on the dialog's
  // thread (before its posted messages) while the sender waits; the sender gets 0 when the dialog
  // ends first. peekMessage and getMessage, called on the dialog's thread, handle such messages first.

  // PeekMessage with a message filter: the oldest queued message of the window numbered first..last.
  virtual bool peekMessageRange(WindowHandle window, uint32_t first, uint32_t last, WindowMessage* out,
                                bool remove) = 0;
  // SetWindowText / GetWindowText.
  virtual bool setWindowText(WindowHandle window, std::u16string_view text) = 0;
  virtual std::u16string windowText(WindowHandle window) = 0;
  // SetWindowLongPtr / GetWindowLongPtr (any index; the extended style among them). Returns the old value.
  virtual intptr_t setWindowLong(WindowHandle window, int32_t index, intptr_t value) = 0;
  virtual intptr_t windowLong(WindowHandle window, int32_t index) = 0;
  // MoveWindow: a child's position relative to its parent's client area.
  virtual bool moveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // ScreenToClient.
  virtual bool screenToClient(WindowHandle window, Point* point) = 0;
  // WM_SETFONT of a logical font (the layer keeps the font record), and LVM_SETTEXTCOLOR.
  virtual bool setFont(WindowHandle window, const LogFont& font) = 0;
  virtual bool font(WindowHandle window, LogFont* out) = 0;
  virtual bool setTextColor(WindowHandle window, uint32_t colorRef) = 0;
  virtual uint32_t textColor(WindowHandle window) = 0;

  // CreateStatusWindow: a status bar as a child of the parent, across its bottom, 20 pixels high; its
  // text is its window text.
  virtual WindowHandle createStatusWindow(uint32_t style, std::u16string_view text, WindowHandle parent,
                                          uint32_t id) = 0;

  // The list view (a control of a dialog, made by dialogItem). Insertions return the index, -1 on failure.
  virtual int32_t listInsertColumn(WindowHandle list, int32_t index, const ListViewColumn& column) = 0;
  virtual bool listSetColumnWidth(WindowHandle list, int32_t column, int32_t width) = 0;
  virtual bool listColumn(WindowHandle list, int32_t column, ListViewColumn* out) = 0;
  virtual int32_t listColumnCount(WindowHandle list) = 0;
  // An item with text `text` for sub-item 0 (null: callback text).
  virtual int32_t listInsertItem(WindowHandle list, int32_t index, intptr_t param, uint32_t state,
                                 const char16_t* text) = 0;
  virtual bool listSetItemText(WindowHandle list, int32_t item, int32_t subItem, const char16_t* text) = 0;
  virtual int32_t listItemCount(WindowHandle list) = 0;
  virtual bool listItem(WindowHandle list, int32_t item, ListViewItem* out) = 0;
  virtual uint32_t listItemState(WindowHandle list, int32_t item, uint32_t mask) = 0;
  // LVM_SETITEMSTATE; item -1 is every item.
  virtual bool listSetItemState(WindowHandle list, int32_t item, uint32_t state, uint32_t mask) = 0;
  // LVM_SORTITEMS: orders the items by the comparison of their item data.
  virtual bool listSortItems(WindowHandle list, const std::function<int(intptr_t, intptr_t)>& compare) = 0;
  // LVM_HITTEST at a point of the list's client area: the item there, or -1. Headless rows are 16
  // pixels high below a header of 20.
  virtual int32_t listHitTest(WindowHandle list, Point client) = 0;
  // What the list shows: every cell's text, the callback texts asked of the parent through
  // WM_NOTIFY/LVN_GETDISPINFO (mask LVIF_TEXT) as a list view asks when it paints.
  virtual std::vector<std::vector<std::u16string>> renderList(WindowHandle list) = 0;
  // A click on a column header: LVN_COLUMNCLICK to the parent.
  virtual intptr_t clickListColumn(WindowHandle list, int32_t column) = 0;

  // Menus of a resource module: LoadMenu, GetSubMenu, TrackPopupMenu (the choice arrives later as a
  // WM_COMMAND; headless, the menu returns at once), DestroyMenu; and the menus shown.
  virtual MenuHandle loadMenu(Module* module, uint32_t id) = 0;
  virtual MenuHandle subMenu(MenuHandle menu, int32_t position) = 0;
  virtual bool trackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner) = 0;
  virtual bool destroyMenu(MenuHandle menu) = 0;
  virtual std::vector<PopupMenuRecord> shownPopupMenus() = 0;

  // Global memory: zero-filled movable blocks; 0 when memory runs out.
  virtual GlobalHandle globalAlloc(uint32_t flags, size_t bytes) = 0;
  virtual void* globalLock(GlobalHandle memory) = 0;
  virtual bool globalUnlock(GlobalHandle memory) = 0;
  virtual size_t globalSize(GlobalHandle memory) = 0;
  virtual bool globalFree(GlobalHandle memory) = 0;

  // The clipboard: open for one window at a time; SetClipboardData takes the block (the clipboard
  // frees it when emptied); registered formats share the numbers of registered messages.
  virtual bool openClipboard(WindowHandle owner) = 0;
  virtual bool emptyClipboard() = 0;
  virtual uint32_t registerClipboardFormat(std::u16string_view name) = 0;
  virtual bool setClipboardData(uint32_t format, GlobalHandle memory) = 0;
  virtual bool closeClipboard() = 0;
  // The bytes of a format on the clipboard; false when it holds none.
  virtual bool clipboardData(uint32_t format, std::vector<uint8_t>* out) = 0;

  // ---- For calling programs that look at the windows the library opens. ----
  // The windows that are not controls of another (windows, dialogs), oldest first.
  virtual std::vector<WindowHandle> topLevelWindows() = 0;
  // The controls of a window (dialog items, status bars), oldest first.
  virtual std::vector<WindowHandle> childWindows(WindowHandle window) = 0;
};
HCY_DECLARE_SERVICE(Ui);
inline Ui& ui() {
  return service<Ui>();
}

// The button a box of this style answers with when nobody chooses (the first button).
constexpr int32_t defaultButton(uint32_t style) {
  switch (style & 0xF) {
    case kMbAbortRetryIgnore:
      return kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo:
      return kIdYes;
    case kMbRetryCancel:
      return kIdRetry;
    default:
      return kIdOk;
  }
}

}  // namespace hcy
