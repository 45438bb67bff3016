#pragma once
// The caller's error handle of the runs that take none of their own (the display window, a print).
#include "hcytfutl/error_handle.h"

// The handle set by luTfApiSetRunErrorHandle, or 0.
HcyErrorHandle luTfRunErrorHandle();
