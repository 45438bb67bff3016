#ifndef HCYTFUTL_NOTICE_WINDOW_H
#define HCYTFUTL_NOTICE_WINDOW_H
/* The library's window system as a calling program reaches it: a window that collects the notices the
   transfer functions post to their owner window, waiting for and reading its messages, posting and
   sending messages to any window (to close the display window, for one), and the windows that exist
   with the text they show. Every function may be called from any thread. */
#include <stddef.h>
#include <stdint.h>

#include "hcytfutl/export.h"
#include "hcytfutl/window.h"

enum {
  /* The close message: sent or posted to the display window, it closes the window as its close box
     does. */
  kHcyUiClose = 0x0010,
  /* The first message a dialog procedure of the caller's gets, with the dialog's creation value as
     lParam (the status block, for the display window's notification dialog). */
  kHcyUiInitDialog = 0x0110,
  /* The first message number a program may use for messages of its own. */
  kHcyUiUser = 0x0400
};

/* One message taken off a window's queue. */
typedef struct HcyUiMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
} HcyUiMessage;

/* A top-level window that only collects the messages posted or sent to it (a send answers 0); 0 when
   no window could be made. Pass it as the owner window of a request to receive its notices. */
HCY_API LuTfWindowHandle hcyUiCreateNoticeWindow(void);
/* Destroys a notice window; a thread waiting on it returns -1. Nothing for any other window: the
   library's windows are closed by sending them kHcyUiClose. */
HCY_API void hcyUiDestroyWindow(LuTfWindowHandle window);
/* Takes the oldest message off the queue of a notice window, waiting up to timeoutMs (0xFFFFFFFF waits
   for ever): 1 a message was taken (into *out when out is not null), 0 time-out, -1 no such notice
   window. The library's own windows take their messages themselves: a program posts or sends to them
   and never waits on them. */
HCY_API int hcyUiWaitMessage(LuTfWindowHandle window, uint32_t timeoutMs, HcyUiMessage* out);
/* Queues a message for the window and returns at once: 1 queued, 0 no such window. */
HCY_API int hcyUiPostMessage(LuTfWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
/* Hands the message to the window and returns its answer (0 for no such window). A window of the
   library handles it on its own thread while the caller waits. */
HCY_API intptr_t hcyUiSendMessage(LuTfWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
/* Ends a dialog the library runs with a procedure of the caller's (the display window's notification
   dialog), as the procedure's own end: the library's call that runs the dialog returns `result`.
   1 ended, 0 no such dialog. */
HCY_API int hcyUiEndDialog(LuTfWindowHandle dialog, intptr_t result);
/* 1 when the window exists, else 0. */
HCY_API int hcyUiIsWindow(LuTfWindowHandle window);
/* The top-level windows that exist now, oldest first: fills up to capacity handles and returns how many
   there are. */
HCY_API size_t hcyUiTopLevelWindows(LuTfWindowHandle* out, size_t capacity);
/* The window as text in UTF-8: its title on the first line, then what its controls show, a list as one
   line per row with its cells separated by tabs (the column headings first), a status bar as its text.
   Writes up to capacity bytes ended by a zero and returns the length of the whole text (without the
   zero), so a call with capacity 0 tells the size to allocate. 0 for no such window. */
HCY_API size_t hcyUiWindowText(LuTfWindowHandle window, char* utf8, size_t capacity);

#endif
