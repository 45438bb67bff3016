#pragma once
// The download of a request's rows to a printer.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/status.h"
#include "hcytfutl/window.h"

namespace hcy {
class PrinterDc;
}
struct LuTfReceiveRequest;

// 45: prints the rows of the request's query on the printer device context the caller made, or, with a
// null `dc`, on the printer of the request's printer block (the default printer when it names none),
// whose device context the library makes for the run; a printer that cannot be reached is reported and
// gives 0. Fields are laid out in columns with their names as headings, record
// by record; the callback gets (owner, records printed so far) before each record, and only with a
// callback is a stop request of the session seen. 1 when the rows were printed (also after a stop
// request), 0 otherwise; the status block says what happened. Messages go to the owner window, or to
// the console without one.
HCY_API uint32_t luTfReceiveToPrinter(LuTfWindowHandle owner, hcy::PrinterDc* dc, LuTfReceiveRequest* request,
                                      LuTfTransferStatus* status, LuTfReceiveProgress progress);
