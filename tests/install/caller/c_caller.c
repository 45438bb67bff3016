/* A C program against the installed package: the headers of the C interface compile as C, and a notice
   window carries a message from a post to a wait. */
#include <stdio.h>

#include "hcytfutl/attach.h"
#include "hcytfutl/error_handle.h"
#include "hcytfutl/notice_window.h"
#include "hcytfutl/status.h"

int main(void) {
  HcyUiMessage m = {0, 0, 0};
  HcyErrorHandle handle = 0;
  LuTfWindowHandle window;
  int ok = hcyAttachResult() == 0 && hcyErrorHandleCreate(&handle) == 0;
  window = hcyUiCreateNoticeWindow();
  ok = ok && hcyUiPostMessage(window, kHcyUiUser + 5, 1, 2) == 1;
  ok = ok && hcyUiWaitMessage(window, 1000, &m) == 1 && m.message == kHcyUiUser + 5 && m.lParam == 2;
  hcyUiDestroyWindow(window);
  ok = ok && hcyUiWaitMessage(window, 0, &m) == -1;
  hcyErrorHandleDelete(handle);
  if (!ok) fprintf(stderr, "FAILED: the C interface\n");
  return ok ? 0 : 1;
}
