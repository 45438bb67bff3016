#pragma once
// The download of a request's rows into HTML pages.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/status.h"

class LuTfMessageReporter;
struct LuTfReceiveRequest;

// 72: downloads the request's query into HTML pages named after its PC file (the HTML block of the
// request gives their form). Asks the administration policy first, loads the HTML strings module,
// writes the pages and reports what failed. 1 on success (also after a row limit or a stop request), 0
// otherwise; the status block's success word is set to the same. The status block also receives the
// rows written (rows), the tables (reserved word), the page files created (fileOpened) and, with
// Check4Untrans, the count of untranslated characters. `progress` (interactive callers only) is called
// every 43 rows and once at the end; null for none.
HCY_API uint32_t luTfStartReceiveToHTML(LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                                        LuTfTransferStatus* status, LuTfReceiveProgress progress);
