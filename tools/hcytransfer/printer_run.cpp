#include "hcytransfer/printer_run.hpp"

#include <unistd.h>

#include <cstdio>

#include "hcytfutl/host_session.h"
#include "hcytfutl/printer.h"
#include "hcytfutl/status.h"
#include "hcytfutl/transfer_api.h"
#include "hcytransfer/progress_line.hpp"
#include "hcytransfer/transfer_run.hpp"

namespace hcytransfer {

namespace {

ProgressLine* gProgress = nullptr;
LuTfHostSession* gSession = nullptr;
bool gStopAsked = false;

// Called before each record: the progress line, and Ctrl-C as the end of the host conversation (the
// print then ends with the pages printed so far).
void onRecord(LuTfWindowHandle, uint32_t records) {
  if (stopRequested() && !gStopAsked && gSession) {
    gStopAsked = true;
    gProgress->end();
    toolNote("stopping the print");
    luTfApiStop(gSession, 1, 0);
  }
  if (!gStopAsked) gProgress->show(records);
}

}  // namespace

int runPrinter(LuTfReceiveRequest& request, ErrorHandle& errors) {
  if (!signOn(request, errors)) return kExitFailure;
  ProgressLine progress;
  gProgress = &progress;
  gSession = request.session;
  gStopAsked = false;
  LuTfTransferStatus status;
  luTfApiInitStatus(&status);
  // The printer's messages go to this program's error handle, with their ids; anything the library
  // still writes to the console goes where every message of this program goes.
  luTfApiSetRunErrorHandle(errors.get());
  std::fflush(stdout);
  const int savedOutput = ::dup(STDOUT_FILENO);
  if (savedOutput >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
  const uint32_t printed = luTfReceiveToPrinter(0, nullptr, &request, &status, onRecord);
  std::fflush(stdout);
  if (savedOutput >= 0) {
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
  }
  luTfApiSetRunErrorHandle(0);
  progress.end();
  gProgress = nullptr;
  gSession = nullptr;
  const uint32_t highest = errors.flush();
  if (gStopAsked) {
    toolNote("stopped after " + std::to_string(status.rows) + " rows");
    return kExitStopped;
  }
  if (printed != 1) return kExitFailure;
  toolNote(std::to_string(status.rows) + " rows printed");
  return status.dataWarnings || highest != 0 ? kExitWarnings : kExitSuccess;
}

}  // namespace hcytransfer
