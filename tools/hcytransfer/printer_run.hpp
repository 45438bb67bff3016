#pragma once
// A download to a printer: the printer of the request's printer block, which the library opens for
// the run (on Linux a folder of PDF files, HCY_PRINT_DIR).
#include "hcytfutl/requests.h"
#include "hcytransfer/messages.hpp"

namespace hcytransfer {

// The request holds its session. The exit status.
int runPrinter(LuTfReceiveRequest& request, ErrorHandle& errors);

}  // namespace hcytransfer
