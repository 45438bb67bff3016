/*
 * Runs a modal dialog with an animation and lets its own message traffic end it. The thread
 * routine blocks in the modal call while the dialog procedure works: setup on the init message,
 * then a look at the completion event on messages that pass through. A signalled event becomes a
 * posted registered message, and that message closes the dialog. One shared window handle carries
 * the focus target from the init message to a later one.
 */
#include "transfer/wait_dialog.hpp"

#include <atomic>
#include <string>

#include "foundation/globals.hpp"
#include "hcytfutl/names.h"
#include "platform/sync.hpp"

namespace {

// The window to give the focus back to once the dialog shows; touched only by the dialog procedure.
std::atomic<hcy::WindowHandle> refocus{hcy::kNoWindow};

// Install directory + "\hcywait.avi", built without a fixed-size buffer.
std::u16string animationPath() {
  char16_t directory[260] = {};
  luTfGetInstallPath(directory);
  return std::u16string(directory) + u"\\hcywait.avi";
}

}  // namespace

void luTfWaitDlgThread(const hcy::WindowHandle* owner) {
  const hcy::WindowHandle window = owner ? *owner : hcy::kNoWindow;
  hcy::ui().dialogBox(luTfGlobals().dialogModule, kLuTfWaitDialogTemplate, window, luTfWaitDlgProc, 0);
}

intptr_t luTfWaitDlgProc(hcy::WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  hcy::Ui& ui = hcy::ui();
  const hcy::WindowHandle remembered = refocus.load();
  // Nothing happens until the dialog is visible; clearing the handle afterwards makes the focus
  // change happen once.
  if (remembered != hcy::kNoWindow && ui.isWindowVisible(dialog)) {
    ui.setFocus(remembered);
    refocus.store(hcy::kNoWindow);
  }
  if (message == hcy::kWmInitDialog) {
    const std::u16string path = animationPath();
    // A zero result means the animation did not open, so its control is hidden.
    if (ui.sendDialogItemMessage(dialog, kLuTfWaitAnimationControl, hcy::kAcmOpen, 0,
                                 reinterpret_cast<intptr_t>(path.c_str())) == 0) {
      ui.showWindow(ui.dialogItem(dialog, kLuTfWaitAnimationControl), hcy::kSwHide);
    }
    // Centred on the owner's client area when that is larger in both directions.
    const hcy::WindowHandle owner = ui.owner(dialog);
    hcy::Rect area, box, ownerWindow;
    if (owner != hcy::kNoWindow && ui.clientRect(owner, &area) && ui.windowRect(dialog, &box) &&
        ui.windowRect(owner, &ownerWindow) && area.width() > box.width() && area.height() > box.height()) {
      // With a client width of 800, a box width of 300 and the owner's left edge at 100, left
      // becomes 100 + 250 = 350.
      ui.setWindowPosition(dialog, ownerWindow.left + (area.width() - box.width()) / 2,
                           ownerWindow.top + (area.height() - box.height()) / 2,
                           hcy::kSwpNoSize | hcy::kSwpNoZOrder | hcy::kSwpNoActivate);
    }
    const hcy::WindowHandle popup = ui.lastActivePopup(owner);
    if (popup != owner) refocus.store(popup);
  }
  // Number 0 is the null message, so an unset registered number must not match it.
  if (message == luTfDataRetrievalMessage && luTfDataRetrievalMessage != 0) {
    ui.sendDialogItemMessage(dialog, kLuTfWaitAnimationControl, hcy::kAcmOpen, 0, 0);
    ui.endDialog(dialog, static_cast<intptr_t>(wParam));
    return 1;
  }
  const hcy::Handle event = luTfGlobals().completionEvent;
  // Timeout 0 polls without blocking the dialog's thread.
  if (event && hcy::sync().wait(event, 0) == hcy::kWaitObject0) {
    ui.postMessage(dialog, luTfDataRetrievalMessage, 0, 0);
    hcy::sync().resetEvent(event);
  }
  return 0;
}
