/*
 * Keeps a user interface entirely in memory: a window is a record found by its handle, holding its
 * message queue, geometry, controls and list rows, and nothing is drawn on a screen. Posted
 * messages wait in the window's queue for the get and peek calls, and the caller then dispatches
 * them. A message sent to a dialog from another thread takes a second path, as a shared record
 * that carries the result back. Menus, memory blocks and the clipboard are tables beside the
 * windows, and one mutex serves the whole object.
 */
#pragma once
// The headless user-interface layer: windows as message queues, message boxes answered by script or
// written to the console.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui.hpp"

namespace hcy {

// The mutex is not recursive, so it must not be held while a window procedure or a sort comparison
// runs: either may call back into a method that locks it. The mutex and condition variables also
// make the object impossible to copy.
class HeadlessUi : public Ui {
 public:
  WindowHandle createWindow(std::u16string_view title, WindowProcedure procedure) override;
  bool destroyWindow(WindowHandle window) override;
  bool isWindow(WindowHandle window) override;
  bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  bool getMessage(WindowHandle window, WindowMessage* out, uint32_t timeoutMs) override;
  bool peekMessage(WindowHandle window, WindowMessage* out, bool remove) override;
  intptr_t dispatchMessage(const WindowMessage& message) override;
  uint32_t registerWindowMessage(std::u16string_view name) override;
  intptr_t dialogBox(Module* module, uint32_t templateId, WindowHandle owner, WindowProcedure procedure,
                     intptr_t initParam) override;
  bool endDialog(WindowHandle dialog, intptr_t result) override;
  WindowHandle dialogItem(WindowHandle dialog, int32_t id) override;
  intptr_t sendDialogItemMessage(WindowHandle dialog, int32_t id, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) override;
  bool showWindow(WindowHandle window, int32_t command) override;
  bool isWindowVisible(WindowHandle window) override;
  bool clientRect(WindowHandle window, Rect* out) override;
  bool windowRect(WindowHandle window, Rect* out) override;
  bool setWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t flags) override;
  WindowHandle owner(WindowHandle window) override;
  WindowHandle lastActivePopup(WindowHandle owner) override;
  WindowHandle setFocus(WindowHandle window) override;
  WindowHandle focus() override;
  bool showOwnedPopups(WindowHandle owner, bool show) override;
  void setWindowSize(WindowHandle window, int32_t width, int32_t height) override;
  int32_t messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                     uint32_t style) override;
  void writeConsole(std::string_view bytes) override;
  void scriptMessageBoxAnswers(std::vector<int32_t> answers) override;
  // Returns a vector by value, so the caller can walk the records while other threads show further
  // boxes; later records don't appear in it.
  std::vector<MessageBoxRecord> shownMessageBoxes() override;
  void clearShownMessageBoxes() override;

  bool peekMessageRange(WindowHandle window, uint32_t first, uint32_t last, WindowMessage* out,
                        bool remove) override;
  bool setWindowText(WindowHandle window, std::u16string_view text) override;
  std::u16string windowText(WindowHandle window) override;
  intptr_t setWindowLong(WindowHandle window, int32_t index, intptr_t value) override;
  intptr_t windowLong(WindowHandle window, int32_t index) override;
  bool moveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool screenToClient(WindowHandle window, Point* point) override;
  bool setFont(WindowHandle window, const LogFont& font) override;
  bool font(WindowHandle window, LogFont* out) override;
  bool setTextColor(WindowHandle window, uint32_t colorRef) override;
  uint32_t textColor(WindowHandle window) override;
  WindowHandle createStatusWindow(uint32_t style, std::u16string_view text, WindowHandle parent,
                                  uint32_t id) override;
  int32_t listInsertColumn(WindowHandle list, int32_t index, const ListViewColumn& column) override;
  bool listSetColumnWidth(WindowHandle list, int32_t column, int32_t width) override;
  bool listColumn(WindowHandle list, int32_t column, ListViewColumn* out) override;
  int32_t listColumnCount(WindowHandle list) override;
  int32_t listInsertItem(WindowHandle list, int32_t index, intptr_t param, uint32_t state,
                         const char16_t* text) override;
  bool listSetItemText(WindowHandle list, int32_t item, int32_t subItem, const char16_t* text) override;
  int32_t listItemCount(WindowHandle list) override;
  bool listItem(WindowHandle list, int32_t item, ListViewItem* out) override;
  uint32_t listItemState(WindowHandle list, int32_t item, uint32_t mask) override;
  bool listSetItemState(WindowHandle list, int32_t item, uint32_t state, uint32_t mask) override;
  bool listSortItems(WindowHandle list, const std::function<int(intptr_t, intptr_t)>& compare) override;
  int32_t listHitTest(WindowHandle list, Point client) override;
  std::vector<std::vector<std::u16string>> renderList(WindowHandle list) override;
  intptr_t clickListColumn(WindowHandle list, int32_t column) override;
  MenuHandle loadMenu(Module* module, uint32_t id) override;
  MenuHandle subMenu(MenuHandle menu, int32_t position) override;
  bool trackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner) override;
  bool destroyMenu(MenuHandle menu) override;
  std::vector<PopupMenuRecord> shownPopupMenus() override;
  GlobalHandle globalAlloc(uint32_t flags, size_t bytes) override;
  void* globalLock(GlobalHandle memory) override;
  bool globalUnlock(GlobalHandle memory) override;
  size_t globalSize(GlobalHandle memory) override;
  bool globalFree(GlobalHandle memory) override;
  bool openClipboard(WindowHandle owner) override;
  bool emptyClipboard() override;
  uint32_t registerClipboardFormat(std::u16string_view name) override;
  bool setClipboardData(uint32_t format, GlobalHandle memory) override;
  bool closeClipboard() override;
  bool clipboardData(uint32_t format, std::vector<uint8_t>* out) override;
  std::vector<WindowHandle> topLevelWindows() override;
  std::vector<WindowHandle> childWindows(WindowHandle window) override;

 private:
  // A message sent to a dialog from another thread, waiting for the dialog's thread to handle it.
  struct SentMessage {
    WindowMessage message;
    // Read this only after done is seen true under the lock; until then 0 means no answer yet,
    // though 0 is also a possible answer.
    intptr_t result = 0;
    bool done = false;
  };
  struct Window {
    std::u16string title;
    WindowProcedure procedure;
    std::deque<WindowMessage> queue;
    // Code that still holds the shared_ptr can outlive the table entry, so a waiting thread needs
    // this flag to learn that its window is gone.
    bool destroyed = false;
    // Links both owned top-level windows and controls to their owner, so a walk over it must also
    // test child to tell the two apart.
    WindowHandle owner = kNoWindow;
    Rect rect{0, 0, 800, 600};
    bool visible = true;
    bool dialog = false;
    // A control of its owner (a dialog item or a status bar), not a window of its own.
    bool child = false;
    // Kept apart from result because every intptr_t is a possible dialog result, including the
    // initial 0.
    bool ended = false;
    intptr_t result = 0;
    // Holds handles, not pointers, so reaching an item takes two steps, from id to handle and from
    // handle to record, and the second can fail if the control has been destroyed.
    std::map<int32_t, WindowHandle> controls;
    bool animationOpen = false;
    // The thread of the dialog's modal loop, and the messages other threads sent it.
    bool looping = false;
    // Meaningful only while looping is true; a default-constructed id matches no running thread.
    std::thread::id loopThread;
    // Unlike queue, this holds shared records, because sender and dialog thread both need the same
    // object. Whatever ends the loop must account for entries still here, since their senders are
    // waiting on done.
    std::deque<std::shared_ptr<SentMessage>> sent;
    // A map and not an array, since the signed index can be negative and few slots are used.
    std::map<int32_t, intptr_t> longs;
    bool hasFont = false;
    LogFont logFont;
    uint32_t textColor = 0;
    uintptr_t controlId = 0;
    // List-view state.
    std::vector<ListViewColumn> columns;
    // The position in this vector is the row number, so inserting or sorting renumbers rows and an
    // index kept from before may name another row.
    std::vector<ListViewItem> items;
  };
  struct Menu {
    uint32_t id = 0;
    // Starts at -1 because 0 is a valid position.
    int32_t subMenu = -1;
  };
  struct GlobalBlock {
    // Other blocks can come and go without moving this storage, as map nodes stay put, but
    // resizing the vector or erasing the block invalidates pointers into it.
    std::vector<uint8_t> bytes;
    // Unsigned, so test for 0 before decrementing: 0 minus 1 would become 4294967295 and the block
    // would look locked.
    uint32_t locks = 0;
  };
  // The procedure of a dialog: an unhandled WM_CLOSE becomes WM_COMMAND IDCANCEL.
  WindowProcedure closableDialog(WindowProcedure procedure);
  WindowHandle addWindow(std::u16string_view title, WindowProcedure procedure, WindowHandle owner, Rect rect);
  // Hands out shared ownership, so a record stays alive while its procedure runs, even if that
  // procedure destroys the window.
  std::shared_ptr<Window> find(WindowHandle window);
  // find, with error 1400 for an unknown window.
  std::shared_ptr<Window> findOrFail(WindowHandle window);
  // Handles the messages other threads sent the dialog; on the dialog's own thread only.
  void deliverSent(WindowHandle window, const std::shared_ptr<Window>& w);
  // Separates the two ways to send: the loop's own thread must call the procedure directly,
  // because waiting for itself to handle a queued message would never end.
  bool onLoopThread(const std::shared_ptr<Window>& w) const;

  std::mutex mutex_;
  // Shared by all windows, so a wake-up may concern another window or be spurious. Waiters must
  // recheck their own condition, and a notification should reach all of them.
  std::condition_variable posted_;
  std::map<WindowHandle, std::shared_ptr<Window>> windows_;
  WindowHandle nextWindow_ = 0x10010;
  WindowHandle focus_ = kNoWindow;
  WindowHandle lastActive_ = kNoWindow;
  std::map<std::u16string, uint32_t> registered_;
  uint32_t nextRegistered_ = kFirstRegisteredMessage;
  // A queue, so that scripted answers can be used up from the front in the order given.
  std::deque<int32_t> answers_;
  std::vector<MessageBoxRecord> shown_;
  std::condition_variable replied_;
  std::map<MenuHandle, Menu> menus_;
  MenuHandle nextMenu_ = 0x20010;
  std::vector<PopupMenuRecord> popups_;
  std::map<GlobalHandle, GlobalBlock> globals_;
  GlobalHandle nextGlobal_ = 0x30010;
  WindowHandle clipboardOwner_ = kNoWindow;
  // Needed beside clipboardOwner_, because the clipboard can be opened with kNoWindow as owner and
  // the handle alone would not show that it is open.
  bool clipboardOpen_ = false;
  // Holds bytes, not memory handles, so the contents don't depend on a block in globals_ staying
  // allocated. Each format has at most one entry.
  std::map<uint32_t, std::vector<uint8_t>> clipboard_;
};

}  // namespace hcy
