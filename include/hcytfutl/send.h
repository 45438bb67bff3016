#pragma once
// The upload of a PC file into a host table, with the table or member made first when the request asks.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/status.h"
#include "hcytfutl/window.h"

class LuTfMessageReporter;
struct LuTfSendRequest;

// The progress callback of an interactive caller: (owner window, records so far).
typedef void (*LuTfSendProgress)(LuTfWindowHandle owner, uint32_t count);

// 46: uploads the request's PC file on the request's connected session. 1 when the records were sent;
// 0 on a failure already reported; after a database failure caught here, its result code. Callers
// treat every value other than 1 as failure; the status block says what happened. A stop request seen
// during the records ends the run with 0, success word 0, the records the host holds as the count and
// the reporter's last code 7472 (no message queued: the caller reports the stop); the rows of the
// unfinished block are not sent.
HCY_API uint32_t luTfStartSend(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfTransferStatus* status,
                               LuTfSendProgress progress);
