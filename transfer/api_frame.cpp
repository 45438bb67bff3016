// The shared steps of the transfer API exports.
#include "transfer/api_frame.hpp"

#include <mutex>
#include <unordered_set>

#include "foundation/messages.hpp"
#include "hcytfutl/checks.h"
#include "hcytfutl/return_codes.h"
#include "platform/core.hpp"

namespace hcy::api {
namespace {

constexpr uint32_t kMsgNoHostName = 34;
constexpr uint32_t kMsgBadHostName = 39;
constexpr uint32_t kMsgStopped = 472;

// The two results of luTfCheckObjectNames that end a run; checkHostNames lets every other value
// pass, 2 included.
constexpr uint32_t kNamesEmpty = 1;
constexpr uint32_t kNamesBad = 3;

// One set for the whole process, keyed by the session's address. It is read and changed only under
// the mutex, because a start claims on the caller's thread and its worker releases on another.
struct Claims {
  std::mutex mutex;
  std::unordered_set<const LuTfHostSession*> sessions;
};
Claims& claims() {
  static Claims c;
  return c;
}

}  // namespace

// The report comes first because the throw leaves the function. The code must be thrown as
// uint32_t, the exact type the exports catch.
void failWith(LuTfMessageReporter& reporter, uint32_t messageId, uint32_t code, const char16_t* insert) {
  reporter.ReportMessage(kMessageClassError, messageId, kLuTfMessageFile, code, insert);
  fail(code);
}

void failMissing(LuTfMessageReporter& reporter, const char16_t* what) {
  reporter.ReportSystemError(kErrorBadParameter, what);
  fail(kErrorBadParameter);
}

void prepareTransferReporter(LuTfMessageReporter& reporter, const LuTfTransferRequest& request,
                             LuTfTransferStatus* status) {
  reporter.SetStatus(status);
  reporter.SetWarningOption(request.properties.ShowWarnings);
  reporter.SetDataWarningLog(request.properties.Check4Untrans);
}

void checkHostNames(LuTfMessageReporter& reporter, const std::u16string& hostFile) {
  const uint32_t rc = luTfCheckObjectNames(0, hostFile.c_str(), false);
  // failWith does not return, so an empty list never reaches the second test.
  if (rc == kNamesEmpty) failWith(reporter, kMsgNoHostName, kLuTfRcHostFileNotFound);
  if (rc == kNamesBad) failWith(reporter, kMsgBadHostName, kLuTfRcBadHostName);
}

void checkPcFileName(LuTfMessageReporter& reporter, const std::u16string& pcFile) {
  if (luTfCheckPcFileName(&reporter, pcFile.c_str()) != 0) fail(reporter.LastCode());
}

LuTfHostSession& sessionOf(LuTfMessageReporter& reporter, LuTfTransferRequest& request) {
  if (!request.session) failMissing(reporter, u"the request's host session");
  return *request.session;
}

void connect(LuTfMessageReporter& reporter, LuTfTransferRequest& request, const LuTfFormatOptions& options) {
  LuTfHostSession& session = sessionOf(reporter, request);
  // The code thrown is read from the reporter, so it relies on ConnectOrReuse having left one
  // there when it returns false.
  if (!session.ConnectOrReuse(request.HostName, options, request.properties, reporter,
                              request.applicationKind))
    fail(reporter.LastCode());
}

void requireEngineSuccess(LuTfMessageReporter& reporter, uint32_t engineResult) {
  if (engineResult != 1) fail(reporter.LastCode());
}

// Without a session or a stop request the reporter is left untouched, so a code from an earlier
// step survives.
bool reportStopped(LuTfMessageReporter& reporter, LuTfHostSession* session) {
  if (!session || session->CheckStop() == LuTfHostSession::kNotStopped) return false;
  reporter.ReportMessage(kMessageClassWarning, kMsgStopped, kLuTfMessageFile, kLuTfRcStopped, nullptr);
  reporter.SetLastCode(kLuTfRcStopped);
  return true;
}

bool SessionClaim::Claim(const LuTfHostSession* session) {
  Claims& c = claims();
  std::lock_guard lock(c.mutex);
  // Test and claim are one step under the lock: insert reports false when the address is already
  // in the set, so of two racing callers just one wins.
  return c.sessions.insert(session).second;
}

// Nothing checks who made the claim, so only its holder may call this; a stray call would open a
// busy session to a second transfer. An address that is not in the set is ignored.
void SessionClaim::Release(const LuTfHostSession* session) {
  Claims& c = claims();
  std::lock_guard lock(c.mutex);
  c.sessions.erase(session);
}

void reportBusy(LuTfMessageReporter& reporter) {
  reporter.ReportSystemError(kErrorBusy, u"the host session");
}

ScopedSessionClaim::ScopedSessionClaim(LuTfMessageReporter& reporter, const LuTfHostSession& session)
    : session_(&session) {
  // A throw from a constructor means the destructor never runs, so a refused claim does not
  // release the one held by the running transfer.
  if (!SessionClaim::Claim(session_)) {
    reportBusy(reporter);
    fail(kErrorBusy);
  }
}

ScopedSessionClaim::~ScopedSessionClaim() {
  SessionClaim::Release(session_);
}

}  // namespace hcy::api
