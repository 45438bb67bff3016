#ifndef HCYTFUTL_WINDOW_H
#define HCYTFUTL_WINDOW_H
/* A window handle of the caller: 0 is no window (messages go to the console); -1 makes the message
   functions return at once without showing anything. */
#include <stdint.h>

typedef intptr_t LuTfWindowHandle;

#endif
