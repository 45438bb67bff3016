#pragma once
// The download of a request's rows into a PC file.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/status.h"
#include "hcytfutl/window.h"

class LuTfMessageReporter;
struct LuTfReceiveRequest;

// The progress callback of an interactive caller: (owner window, rows so far); -1 after a workbook.
typedef void (*LuTfReceiveProgress)(LuTfWindowHandle owner, uint32_t count);

// 11: downloads the request's query into its PC file. 1 when the rows were written (also when the run
// ended early at a row limit or on a stop request), 0 otherwise; the status block says what happened.
HCY_API uint32_t luTfReceiveToDisk(LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                                   LuTfTransferStatus* status, LuTfReceiveProgress progress);
