#include "hcytransfer/transfer_run.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "hcytfutl/host_session.h"
#include "hcytfutl/host_system.h"
#include "hcytfutl/message_reporter.h"
#include "hcytfutl/notice_window.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/status.h"
#include "hcytfutl/transfer_api.h"
#include "hcytransfer/display_run.hpp"
#include "hcytransfer/options.hpp"
#include "hcytransfer/printer_run.hpp"
#include "hcytransfer/progress_line.hpp"
#include "hcytransfer/utf.hpp"

namespace hcytransfer {

namespace {

volatile sig_atomic_t gStop = 0;

void onStopSignal(int) { gStop = 1; }

// Rows between progress notices; the engines also look at a stop request at each notice.
constexpr uint32_t kProgressInterval = 200;
// Notice words of the transfer messages.
constexpr uintptr_t kNoticeSuccess = 0, kNoticeWarning = 1, kNoticeFailure = 2, kNoticeProgress = 8;
// Seconds a stop waits for the worker to see the request before the host conversation is cut.
constexpr uint32_t kStopSeconds = 10;
constexpr uint32_t kWaitSliceMs = 100;

enum class Kind { Download, Html, Upload };

uint32_t start(Kind kind, void* request, LuTfWindowHandle owner, LuTfTransferStatus* status, HcyErrorHandle h) {
  switch (kind) {
    case Kind::Download:
      return luTfApiStartReceive(static_cast<LuTfReceiveRequest*>(request), kProgressInterval, owner, status, h);
    case Kind::Html:
      return luTfApiStartReceiveToHTML(static_cast<LuTfReceiveRequest*>(request), kProgressInterval, owner, status,
                                       h);
    case Kind::Upload:
      return luTfApiStartSend(static_cast<LuTfSendRequest*>(request), kProgressInterval, owner, status, h);
  }
  return kLuTfRcOutOfMemory;
}

// The user's own system object: signed on here with the password of the options, so that a wrong
// password is told plainly before anything starts, then handed to the request's session. It outlives
// the session, which never releases it.
struct SystemRelease {
  void operator()(HcyHostSystem* system) const { hcySystemRelease(system); }
};
using OwnSystem = std::unique_ptr<HcyHostSystem, SystemRelease>;

std::string systemText(size_t (*get)(HcyHostSystem*, char*, size_t), HcyHostSystem* system) {
  std::string text(get(system, nullptr, 0) + 1, '\0');
  text.resize(get(system, text.data(), text.size()));
  return text;
}

// Signs on to the request's system with the password (wiped here); no object without a password, as
// the session then signs on by itself. False after the failure was told.
bool signOnWithPassword(const LuTfTransferRequest& request, std::string& password, OwnSystem* out) {
  if (password.empty()) return true;
  HcyHostSystem* made = nullptr;
  const std::string system = toUtf8(request.HostName);
  uint32_t rc = hcySystemCreate(system.c_str(), &made);
  OwnSystem own(made);
  const std::string user = toUtf8(request.properties.UserID);
  if (rc == 0 && request.properties.UserOption == 3 && !user.empty()) rc = hcySystemSetUserId(made, user.c_str());
  if (rc == 0) {
    hcySystemSetPassword(made, password.c_str());
    rc = hcySystemSignOn(made);
  }
  std::fill(password.begin(), password.end(), '\0');
  password.clear();
  if (rc == 0) {
    *out = std::move(own);
    return true;
  }
  const std::string why = own ? systemText(hcySystemMessage, made) : std::string();
  toolError("the sign-on to " + system + (user.empty() ? std::string() : " as " + user) + " failed (code " +
            std::to_string(rc) + ")" + (why.empty() ? std::string() : ": " + why));
  return false;
}

// A run the API counts as failed although the engine wrote what it could: the row limit of the file
// type was reached, or values were cut or rounded. The user has the file, with warnings.
bool doneWithWarnings(const LuTfTransferStatus& status) {
  switch (status.resultCode) {
    case kLuTfRcLimitReached:
    case kLuTfRcDataRounding:
    case kLuTfRcDataOverflow:
    case kLuTfRcDataTruncation:
    case kLuTfRcValueCut:
    case kLuTfRcTruncation:
    case kLuTfRcCharactersLost:
      return status.success == 1;
    default:
      return false;
  }
}

// Starts the request on the worker thread and follows its notices until the completion notice.
int follow(Kind kind, void* request, LuTfHostSession& session, ErrorHandle& errors) {
  LuTfWindowHandle window = hcyUiCreateNoticeWindow();
  if (window == 0) {
    toolError("no window for the transfer's notices could be made");
    return kExitFailure;
  }
  LuTfTransferStatus status;
  luTfApiInitStatus(&status);
  const uint32_t message = kind == Kind::Upload ? kLuTfApiUploadMessage : kLuTfApiDownloadMessage;
  if (start(kind, request, window, &status, errors.get()) != 0) {
    hcyUiDestroyWindow(window);
    errors.flush();
    return kExitFailure;
  }
  ProgressLine progress;
  bool stopAsked = false;
  uintptr_t outcome = kNoticeFailure;
  for (;;) {
    if (gStop && !stopAsked) {
      stopAsked = true;
      progress.end();
      toolNote(session.StopEvent() ? "stopping the transfer" : "stopping the transfer: its host conversation is ended");
      // Without a stop event the worker cannot see the request: its host conversation is cut at once.
      luTfApiStop(&session, 1, session.StopEvent() ? kStopSeconds : 0);
    }
    HcyUiMessage m{};
    const int got = hcyUiWaitMessage(window, kWaitSliceMs, &m);
    if (got < 0) {
      // The worker shares the request and the status block: it must end before they go.
      toolError("the window of the transfer's notices went away; the transfer is ended");
      luTfApiStop(&session, 1, 0);
      break;
    }
    if (got == 0 || (m.message != kLuTfApiDownloadMessage && m.message != kLuTfApiUploadMessage)) continue;
    if (m.wParam == kNoticeProgress) {
      if (!stopAsked) progress.show(static_cast<uint32_t>(m.lParam));
      continue;
    }
    if (m.message == message && m.lParam == reinterpret_cast<intptr_t>(&status) &&
        (m.wParam == kNoticeSuccess || m.wParam == kNoticeWarning || m.wParam == kNoticeFailure)) {
      outcome = m.wParam;
      // The worker ends right after its completion notice: the run waits for it to end whole, its
      // libraries' thread state released, before the tool goes on to exit.
      if (session.Thread()) session.WaitDone(session.Thread(), kStopSeconds * 1000, 0);
      break;
    }
  }
  progress.end();
  hcyUiDestroyWindow(window);
  const uint32_t highest = errors.flush();
  if (stopAsked || status.resultCode == kLuTfRcStopped) {
    toolNote("stopped after " + std::to_string(status.rows) + (kind == Kind::Upload ? " records" : " rows"));
    return kExitStopped;
  }
  if (outcome == kNoticeFailure) return doneWithWarnings(status) ? kExitWarnings : kExitFailure;
  toolNote(std::to_string(status.rows) + (kind == Kind::Upload ? " records sent" : " rows received"));
  if (outcome == kNoticeWarning || highest != 0) return kExitWarnings;
  return kExitSuccess;
}

// A run refused before the sign-on: the password is wiped and the reason told.
int refuseBeforeSignOn(std::string& password, const std::string& why) {
  std::fill(password.begin(), password.end(), '\0');
  toolError(why);
  return kExitFailure;
}

// Signs on, then runs `transfer` on a session of the request's own, with the user's system handed to
// the request by `setSystem`; the session is ended after the run.
template <class Request, class Transfer>
int runInSession(Request& request, std::string& password, uint32_t (*setSystem)(HcyHostSystem*, Request*),
                 Transfer transfer) {
  OwnSystem system;
  if (!signOnWithPassword(request, password, &system)) return kExitFailure;
  LuTfHostSession session(hcyCreateStopEvent());
  request.session = &session;
  request.ownsSession = 0;
  if (system) setSystem(system.get(), &request);
  const int result = transfer(session);
  request.session = nullptr;
  luTfApiEndSession(&session);
  return result;
}

}  // namespace

void installStopHandler() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return gStop != 0; }

bool folderOfFileExists(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool signOn(LuTfReceiveRequest& request, ErrorHandle& errors) {
  LuTfMessageReporter reporter(kLuTfModeApi, 0, errors.get());
  if (request.session->ConnectOrReuse(request.HostName, request.formatOptions, request.properties, reporter,
                                      request.applicationKind))
    return true;
  errors.flush();
  return false;
}

int runDownload(LuTfReceiveRequest& request, ErrorHandle& errors, std::string& password) {
  const Device device = deviceOf(request);
  if ((device == Device::PcFile || device == Device::Html) && !folderOfFileExists(toUtf8(request.PCFile)))
    return refuseBeforeSignOn(password, "the folder of the PC file " + toUtf8(request.PCFile) + " does not exist");
  return runInSession(request, password, luTfApiSetReceiveSystem, [&](LuTfHostSession& session) {
    switch (device) {
      case Device::PcFile:
        return follow(Kind::Download, &request, session, errors);
      case Device::Html:
        luTfApiSetHtmlCharset(&request, errors.get());
        return follow(Kind::Html, &request, session, errors);
      case Device::Display:
        return runDisplay(request, errors);
      case Device::Printer:
        return runPrinter(request, errors);
    }
    return kExitFailure;
  });
}

int runUpload(LuTfSendRequest& request, ErrorHandle& errors, std::string& password) {
  struct stat st {};
  if (::stat(toUtf8(request.PCFile).c_str(), &st) != 0)
    return refuseBeforeSignOn(password, "the PC file " + toUtf8(request.PCFile) + " does not exist");
  return runInSession(request, password, luTfApiSetSendSystem, [&](LuTfHostSession& session) {
    return follow(Kind::Upload, &request, session, errors);
  });
}

}  // namespace hcytransfer
