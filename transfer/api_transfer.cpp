// The transfer exports of the API: blocking runs, runs on a worker thread, the stop of a running
// transfer, and the small session, status and request exports.
#include <algorithm>
#include <new>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/checks.h"
#include "hcytfutl/fdf.h"
#include "hcytfutl/names.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/transfer_api.h"
#include "platform/sync.hpp"
#include "platform/win32_error.hpp"
#include "requests/options.hpp"
#include "transfer/api_engines.hpp"
#include "transfer/api_frame.hpp"

using namespace hcy::api;

namespace {

constexpr uint32_t kMsgPcFileIsFdf = 402;
constexpr uint32_t kMsgMoreThanOneHostFile = 69;
constexpr uint32_t kSignOnNotice = 3;
constexpr uint32_t kCodeStopTimedOut = 7470;
constexpr uint32_t kCodeStopAlreadyRequested = 7471;
constexpr char16_t kFdfExtension[] = u".FDF";

enum class Kind { Receive, Html, Send };

// Both kinds of receive, to disk and to HTML, share the download message; the owner cannot tell
// them apart by it.
uint32_t completionMessage(Kind kind) {
  return kind == Kind::Send ? kLuTfApiUploadMessage : kLuTfApiDownloadMessage;
}

// A worker about to sign on tells its owner (uploads too, with the download message).
void noticeSignOn(LuTfMessageReporter& reporter, LuTfHostSession& session, bool worker) {
  if (worker && session.State() != LuTfHostSession::kConnected)
    reporter.NotifyOwner(kLuTfApiDownloadMessage, kSignOnNotice, 0);
}

// Open means empty or exactly ".FDF". The comparison is case-sensitive, so ".fdf" counts as a
// given name.
bool isFdfPlaceholder(const std::u16string& name) {
  return name.empty() || name == kFdfExtension;
}

// The file description beside the PC file, when the request leaves its name open. A derived name can
// name the PC file itself ("x.fdf" gives "x.FDF"), which the description would then overwrite.
void deriveReceiveFdfName(LuTfMessageReporter& reporter, LuTfReceiveRequest& request) {
  if (!request.SaveFDF || !isFdfPlaceholder(request.FDFFile)) return;
  luTfMakeFdfName(request.PCFile.c_str(), request.FDFFile);
  // The check at the start of receiveSteps saw the name before it was derived, so the new name
  // needs its own.
  if (hcy::iequals(request.PCFile, request.FDFFile)) failWith(reporter, kMsgPcFileIsFdf, kLuTfRcPcFileIsFdf);
}

// The query as the engines expect it; the caller's request keeps the changes.
void tidyQuery(LuTfSqlClauses& sql) {
  uint16_t moreThanOne = 0;
  // The join condition goes only when the count succeeded and found a single file; if the count
  // fails, the condition stays.
  if (luTfCheckObjectNameCount(0, sql.HostFile.c_str(), &moreThanOne) == 0 && !moreThanOne)
    sql.JoinBy.clear();
  if (sql.Select.empty()) sql.Select = u"*";
  // With grouping switched off, texts left in these two clauses must not reach the query.
  if (!sql.EnableGroup) {
    sql.GroupBy.clear();
    sql.Having.clear();
  }
  // Works in place on the string's own buffer and leaves quoted names in their case.
  luTfUpperOutsideQuotes(sql.HostFile.data());
}

// The steps of both receive kinds, in an order that matters: the name checks need no host and run
// first, so a bad name is refused before any sign-on. The query is tidied last before the engine,
// after the names have been checked as the caller wrote them.
void receiveSteps(LuTfMessageReporter& reporter, LuTfReceiveRequest& request, bool worker, bool html) {
  checkHostNames(reporter, request.sql.HostFile);
  checkPcFileName(reporter, request.PCFile);
  // Skipped for HTML, which saves no file description here, so an FDFFile left in the request does
  // no harm.
  if (!html && hcy::iequals(request.PCFile, request.FDFFile))
    failWith(reporter, kMsgPcFileIsFdf, kLuTfRcPcFileIsFdf);
  noticeSignOn(reporter, sessionOf(reporter, request), worker);
  connect(reporter, request, request.formatOptions);
  if (!html) deriveReceiveFdfName(reporter, request);
  tidyQuery(request.sql);
  // The status block was attached by prepareTransferReporter, which must have run before these
  // steps.
  LuTfTransferStatus* status = reporter.Status();
  requireEngineSuccess(reporter, html ? runHtmlEngine(reporter, request, status)
                                      : runReceiveEngine(reporter, request, status));
}

// The PC file type and decimal separator of an upload from its file description; `options` gets the
// description's date, time and decimal options.
void loadSendFdf(LuTfMessageReporter& reporter, LuTfSendRequest& request, LuTfFormatOptions& options) {
  LuTfFdfHandle* handle = luTfFdfAlloc(&reporter);
  if (!handle) fail(kLuTfRcOutOfMemory);
  uint16_t type = static_cast<uint16_t>(request.PCFileType);
  const uint32_t opened =
      luTfFdfOpen(&reporter, handle, &type, &options, request.FDFFile.c_str(), request.decimalSeparator);
  // Closed and freed before the result is judged, because the throw below would otherwise leak the
  // handle. Both calls are made after a failed open too.
  luTfFdfClose(&reporter, handle);
  luTfFdfFree(&reporter, handle);
  if (opened != 1) fail(reporter.LastCode());
  // The file type is taken over only after a successful open; on failure the request keeps its
  // own.
  request.PCFileType = type;
  // A description without a separator yields the null character, which goes to the setter like any
  // character other than the point. The point is stored directly.
  const char16_t separator = options.decimalSeparator ? options.decimalSeparator[0] : u'\0';
  if (separator == u'.')
    request.decimalSeparator = u".";
  else
    luTfSendRequestSetDecimalSep(&request, separator);
}

void sendSteps(LuTfMessageReporter& reporter, LuTfSendRequest& request, bool worker) {
  checkHostNames(reporter, request.HostFile);
  luTfUpperOutsideQuotes(request.HostFile.data());
  uint16_t moreThanOne = 0;
  // An upload has one target, so a second name ends the run with message 69. When the count itself
  // fails, the run goes on to the next check.
  if (luTfCheckObjectNameCount(0, request.HostFile.c_str(), &moreThanOne) == 0 && moreThanOne)
    failWith(reporter, kMsgMoreThanOneHostFile, kLuTfRcMoreThanOneName);
  checkPcFileName(reporter, request.PCFile);
  // These stay at their defaults unless a file description fills them. The description must be
  // read before connect, which takes the options for the session.
  LuTfFormatOptions options;
  if (request.UseFDF) {
    // The derived name is written into the caller's request and stays there after the run.
    if (isFdfPlaceholder(request.FDFFile)) luTfMakeFdfName(request.PCFile.c_str(), request.FDFFile);
    loadSendFdf(reporter, request, options);
  }
  noticeSignOn(reporter, sessionOf(reporter, request), worker);
  connect(reporter, request, options);
  requireEngineSuccess(reporter, runSendEngine(reporter, request, reporter.Status()));
}

// The request pointer has lost its type, so the kind must match what the caller passed; a wrong
// pair would read one structure as the other.
void runSteps(Kind kind, LuTfMessageReporter& reporter, void* request, bool worker) {
  if (kind == Kind::Send)
    sendSteps(reporter, *static_cast<LuTfSendRequest*>(request), worker);
  else
    receiveSteps(reporter, *static_cast<LuTfReceiveRequest*>(request), worker, kind == Kind::Html);
}

// The void pointer is first cast back to the concrete type it came from and only then converted to
// the base, so that the compiler can adjust the address. Casting straight to the base would skip
// that adjustment.
LuTfTransferRequest* commonPart(Kind kind, void* request) {
  if (kind == Kind::Send) return static_cast<LuTfSendRequest*>(request);
  return static_cast<LuTfReceiveRequest*>(request);
}

// The result of the steps, the same for a blocking run and a worker. A worker whose stop was requested
// ends with the stop warning; a blocking run, which leaves the caller's stop event alone, only when the
// event ended its engine at once. A run cut at a row limit wrote its rows: it succeeds with the limit's code as
// its warning. A failure always carries a code: one that the failing engine did not store reads as a
// failure of the transfer (system error 31), never as 0.
uint32_t caught(Kind kind, LuTfMessageReporter& reporter, void* request, bool worker, LuTfHostSession* session) {
  uint32_t code = 0;
  bool failed = true;
  try {
    runSteps(kind, reporter, request, worker);
    failed = false;
    if (reporter.LastCode() == kLuTfRcLimitReached) code = kLuTfRcLimitReached;
  } catch (uint32_t thrown) {
    code = thrown;
  } catch (const std::bad_alloc&) {
    hcy::reportOutOfMemory(&reporter);
    code = kLuTfRcOutOfMemory;
  }
  if ((worker || (failed && code == 0)) && reportStopped(reporter, session)) return kLuTfRcStopped;
  if (failed && code == 0) {
    reporter.ReportSystemError(hcy::kErrorGenFailure, u"the transfer");
    code = hcy::kErrorGenFailure;
  }
  return code;
}

uint32_t runBlocking(Kind kind, void* request, LuTfTransferStatus* status, HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  if (!request || !status) {
    reporter.ReportSystemError(kErrorBadParameter, !request ? u"the request" : u"the status block");
    return kErrorBadParameter;
  }
  LuTfTransferRequest* common = commonPart(kind, request);
  prepareTransferReporter(reporter, *common, status);
  uint32_t code = 0;
  try {
    ScopedSessionClaim claim(reporter, sessionOf(reporter, *common));
    code = caught(kind, reporter, request, false, common->session);
  } catch (uint32_t refused) {
    code = refused;
  }
  reporter.StampEndTime();
  status->resultCode = code;
  return code;
}

// The block a start hands its worker.
struct ThreadBlock {
  void* request;
  LuTfMessageReporter* reporter;
};

uint32_t worker(ThreadBlock* block, Kind kind, LuTfHostSession* session) {
  void* request = block->request;
  LuTfMessageReporter* reporter = block->reporter;
  delete block;
  const uint32_t code = caught(kind, *reporter, request, true, session);
  hcy::api::SessionClaim::Release(session);
  reporter->NotifyCompletion(completionMessage(kind));
  delete reporter;
  return code;
}

uint32_t start(Kind kind, void* request, uint32_t progressInterval, LuTfWindowHandle owner,
               LuTfTransferStatus* status, HcyErrorHandle errorHandle) {
  LuTfTransferRequest* common = request ? commonPart(kind, request) : nullptr;
  if (!common || !status || !common->session) {
    ApiReporter reporter(errorHandle);
    reporter.ReportSystemError(kErrorBadParameter, !common   ? u"the request"
                                                   : !status ? u"the status block"
                                                             : u"the request's host session");
    return kErrorBadParameter;
  }
  LuTfHostSession* session = common->session;
  auto* reporter = new (std::nothrow) LuTfMessageReporter(kLuTfModeApi, 0, errorHandle);
  if (!reporter) {
    ApiReporter fallback(errorHandle);
    hcy::reportOutOfMemory(&fallback);
    return kLuTfRcOutOfMemory;
  }
  reporter->SetOwnerWindow(owner);
  reporter->SetProgressInterval(progressInterval);
  prepareTransferReporter(*reporter, *common, status);
  auto* block = new (std::nothrow) ThreadBlock{request, reporter};
  // A start that cannot be made says so at once: the caller would wait for a completion message that
  // never comes.
  auto refuse = [&](uint32_t code) {
    delete block;
    delete reporter;
    return code;
  };
  if (!block) {
    hcy::reportOutOfMemory(reporter);
    return refuse(kLuTfRcOutOfMemory);
  }
  // A second transfer would reset the running one's stop event and take over its thread handle.
  if (!hcy::api::SessionClaim::Claim(session)) {
    reportBusy(*reporter);
    return refuse(kErrorBusy);
  }
  hcy::sync().resetEvent(session->StopEvent());
  hcy::Handle thread =
      hcy::sync().createThread([block, kind, session] { return worker(block, kind, session); });
  if (!thread) {
    const uint32_t error = hcy::lastError() != 0 ? hcy::lastError() : kLuTfRcOutOfMemory;
    reporter->ReportSystemError(error, u"the transfer's worker thread");
    hcy::api::SessionClaim::Release(session);
    session->SetThread(nullptr);
    return refuse(error);
  }
  session->SetThread(thread);
  return 0;
}

}  // namespace

HCY_API uint32_t luTfApiReceive(LuTfReceiveRequest* request, LuTfTransferStatus* status,
                                HcyErrorHandle errorHandle) {
  return runBlocking(Kind::Receive, request, status, errorHandle);
}

HCY_API uint32_t luTfApiSend(LuTfSendRequest* request, LuTfTransferStatus* status,
                             HcyErrorHandle errorHandle) {
  return runBlocking(Kind::Send, request, status, errorHandle);
}

HCY_API uint32_t luTfApiReceiveToHTML(LuTfReceiveRequest* request, LuTfTransferStatus* status,
                                      HcyErrorHandle errorHandle) {
  return runBlocking(Kind::Html, request, status, errorHandle);
}

HCY_API uint32_t luTfApiStartReceive(LuTfReceiveRequest* request, uint32_t progressInterval,
                                     LuTfWindowHandle owner, LuTfTransferStatus* status,
                                     HcyErrorHandle errorHandle) {
  return start(Kind::Receive, request, progressInterval, owner, status, errorHandle);
}

HCY_API uint32_t luTfApiStartSend(LuTfSendRequest* request, uint32_t progressInterval, LuTfWindowHandle owner,
                                  LuTfTransferStatus* status, HcyErrorHandle errorHandle) {
  return start(Kind::Send, request, progressInterval, owner, status, errorHandle);
}

HCY_API uint32_t luTfApiStartReceiveToHTML(LuTfReceiveRequest* request, uint32_t progressInterval,
                                           LuTfWindowHandle owner, LuTfTransferStatus* status,
                                           HcyErrorHandle errorHandle) {
  return start(Kind::Html, request, progressInterval, owner, status, errorHandle);
}

// Signals the stop event and waits for the worker. The seconds are multiplied in 64 bits before
// they are capped: 30 gives 30000 ms, while 4294968 would wrap to 704 ms in 32 bits. A second
// request while one is pending returns 7471 without waiting.
HCY_API uint32_t luTfApiStop(LuTfHostSession* session, uint32_t force, uint32_t seconds) {
  if (!session) return kErrorBadParameter;
  if (session->CheckStop() != LuTfHostSession::kNotStopped) return kCodeStopAlreadyRequested;
  hcy::sync().setEvent(session->StopEvent());
  // Seconds beyond the 32-bit milliseconds wait as long as can be asked without waiting for ever.
  const uint32_t ms =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{seconds} * 1000u, hcy::kInfinite - 1u));
  // A forced stop waits for the given time first and then without a limit, so it returns only
  // after that second wait ends, and always with 0.
  if (force) {
    session->WaitDone(session->Thread(), ms, 1);
    session->WaitDone(session->Thread(), hcy::kInfinite, 0);
    return 0;
  }
  // Running out of time withdraws the request: the event is reset, the transfer may go on, and a
  // later stop is accepted instead of being answered with 7471.
  if (!session->WaitDone(session->Thread(), ms, 0)) {
    hcy::sync().resetEvent(session->StopEvent());
    return kCodeStopTimedOut;
  }
  return 0;
}

// Lets a caller see the file type and separator of a description without a transfer or a session.
// FDFFile is used as it stands; unlike sendSteps, nothing is derived from the PC file.
HCY_API uint32_t luTfApiLoadSendFdf(LuTfSendRequest* request, HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  try {
    if (!request) failMissing(reporter, u"the request");
    // Needed for the call but dropped afterwards; only what loadSendFdf writes into the request
    // remains.
    LuTfFormatOptions options;
    loadSendFdf(reporter, *request, options);
    return 0;
  } catch (uint32_t code) {
    return code;
  }
}

HCY_API uint32_t luTfApiSetReceiveSystem(hcy::HostSystem* system, LuTfReceiveRequest* request) {
  // The system pointer itself is not checked and goes to the session as given, null included.
  if (!request || !request->session) return kErrorBadParameter;
  request->session->SetSystem(system);
  return 0;
}

HCY_API uint32_t luTfApiSetSendSystem(hcy::HostSystem* system, LuTfSendRequest* request) {
  if (!request || !request->session) return kErrorBadParameter;
  request->session->SetSystem(system);
  return 0;
}

HCY_API uint32_t luTfApiResetSendRequest(LuTfSendRequest* request, uint8_t flag) {
  // A null request means nothing to reset and still returns 0; the receive variant behaves the
  // same.
  if (request) luTfResetSendRequest(request, flag);
  return 0;
}

HCY_API uint32_t luTfApiResetReceiveRequest(LuTfReceiveRequest* request, uint32_t mask) {
  if (request) luTfResetReceiveRequest(request, mask);
  return 0;
}

HCY_API uint32_t luTfApiEndSession(LuTfHostSession* session) {
  // No claim is consulted here, so the caller has to make sure that no transfer is still running
  // on the session.
  if (session) session->Close();
  return 0;
}

HCY_API uint32_t luTfApiInitStatus(LuTfTransferStatus* status) {
  if (!status) return 0;
  *status = LuTfTransferStatus{};
  // Has to follow the assignment above, which replaces every field of the block.
  status->success = 1;
  return 0;
}
