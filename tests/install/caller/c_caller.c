/* A C program against the installed package: the headers of the C interface compile as C, and a notice
   window carries a message from a post to a wait, and a system object signs on to the host system
   SAMPLE (which has no users) and refuses a bad name. */
#include <stdio.h>

#include "hcytfutl/attach.h"
#include "hcytfutl/error_handle.h"
#include "hcytfutl/host_system.h"
#include "hcytfutl/notice_window.h"
#include "hcytfutl/status.h"

int main(void) {
  HcyUiMessage m = {0, 0, 0};
  HcyErrorHandle handle = 0;
  HcyHostSystem* system = 0;
  HcyHostSystem* bad = 0;
  char user[16];
  LuTfWindowHandle window;
  int ok = hcyAttachResult() == 0 && hcyErrorHandleCreate(&handle) == 0;
  window = hcyUiCreateNoticeWindow();
  ok = ok && hcyUiPostMessage(window, kHcyUiUser + 5, 1, 2) == 1;
  ok = ok && hcyUiWaitMessage(window, 1000, &m) == 1 && m.message == kHcyUiUser + 5 && m.lParam == 2;
  hcyUiDestroyWindow(window);
  ok = ok && hcyUiWaitMessage(window, 0, &m) == -1;
  hcyErrorHandleDelete(handle);
  ok = ok && hcySystemCreate("SAMPLE", &system) == 0 && hcySystemSetUserId(system, "caller") == 0;
  ok = ok && hcySystemSetPassword(system, "unused") == 0 && hcySystemSignOn(system) == 0;
  ok = ok && hcySystemIsSignedOn(system) == 1 && hcySystemUserId(system, user, sizeof user) == 6;
  ok = ok && user[0] == 'C' && user[5] == 'R' && hcySystemMessage(system, 0, 0) == 0;
  hcySystemRelease(system);
  ok = ok && hcySystemCreate("NOT A NAME", &bad) == kHcySystemBadName && bad == 0;
  if (!ok) fprintf(stderr, "FAILED: the C interface\n");
  return ok ? 0 : 1;
}
