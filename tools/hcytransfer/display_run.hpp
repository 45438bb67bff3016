#pragma once
// A download into the library's display window: the window is read as text once the rows are in,
// shown as a table on a terminal until a key is pressed (printed as it is without one), then closed.
#include "hcytfutl/requests.h"
#include "hcytransfer/messages.hpp"

namespace hcytransfer {

// The request holds its session. The exit status.
int runDisplay(LuTfReceiveRequest& request, ErrorHandle& errors);

}  // namespace hcytransfer
