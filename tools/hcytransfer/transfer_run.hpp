#pragma once
// Runs one request on the transfer API's worker thread and follows it through the notices posted to a
// window of this program: the progress line on a terminal, Ctrl-C as the API's stop, the exit status
// from the completion notice and the messages of the error handle.
#include <string>

#include "hcytfutl/requests.h"
#include "hcytransfer/messages.hpp"

namespace hcytransfer {

// SIGINT and SIGTERM ask the running transfer to stop instead of ending the program.
void installStopHandler();
bool stopRequested();

// Whether the folder a file is to be written in exists (a name without a folder is in the current one).
bool folderOfFileExists(const std::string& file);

// Connects the request's session, as the display window and the printer expect it; false after the
// failure's messages were written.
bool signOn(LuTfReceiveRequest& request, ErrorHandle& errors);

// Each runs the request on its own host session and returns the exit status. The request must hold
// everything of the transfer. With a `password` (UTF-8, may be empty; wiped after use) the program signs
// on to the request's system itself, as the request's user, and hands the signed-on object to the
// request; a refused sign-on fails before anything starts.
int runDownload(LuTfReceiveRequest& request, ErrorHandle& errors, std::string& password);
int runUpload(LuTfSendRequest& request, ErrorHandle& errors, std::string& password);

}  // namespace hcytransfer
