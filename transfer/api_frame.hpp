#pragma once
// The frame the transfer API exports share: a failing step throws its result code and the export
// catches it; the name checks and the connection every transfer starts with; the stop notice; and the
// claim that keeps a second transfer off a session whose transfer still runs.
#include <cstdint>
#include <string>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/requests.h"

namespace hcy::api {

// System error codes the API returns of its own.
inline constexpr uint32_t kErrorBadParameter = 87;
inline constexpr uint32_t kErrorBusy = 170;

// Ends the run of an export with `code`; the export catches the value.
[[noreturn]] inline void fail(uint32_t code) {
  throw code;
}
// Reports message `messageId` of the library's messages as an error with `code`, then ends the run.
[[noreturn]] void failWith(LuTfMessageReporter& reporter, uint32_t messageId, uint32_t code,
                           const char16_t* insert = nullptr);
// Reports a missing argument (system error 87 naming it), then ends the run.
[[noreturn]] void failMissing(LuTfMessageReporter& reporter, const char16_t* what);

// An error reporter of an export: API mode on the caller's handle, no window.
struct ApiReporter : LuTfMessageReporter {
  explicit ApiReporter(HcyErrorHandle handle) : LuTfMessageReporter(kLuTfModeApi, 0, handle) {}
};

// Points the reporter at the status block and takes the request's warning option and data-warning log
// switch, as every transfer's reporter does.
void prepareTransferReporter(LuTfMessageReporter& reporter, const LuTfTransferRequest& request,
                             LuTfTransferStatus* status);

// The host object names of a transfer: an empty list is message 34 (7040), a name that does not parse
// message 39 (7038).
void checkHostNames(LuTfMessageReporter& reporter, const std::u16string& hostFile);
// The PC file's name as luTfCheckPcFileName judges it; a bad name ends with the reported code.
void checkPcFileName(LuTfMessageReporter& reporter, const std::u16string& pcFile);
// Signs the request's session on (or reuses its connection); a failure ends with the reported code.
void connect(LuTfMessageReporter& reporter, LuTfTransferRequest& request, const LuTfFormatOptions& options);
// The session of a request; a request without one ends the run.
LuTfHostSession& sessionOf(LuTfMessageReporter& reporter, LuTfTransferRequest& request);

// The engine's result: 1 goes on, anything else ends the run with the reporter's last code.
void requireEngineSuccess(LuTfMessageReporter& reporter, uint32_t engineResult);

// When a stop has been requested on the session: message 472 as a warning, code 7472 (the reporter's
// last code). Returns whether it was reported.
bool reportStopped(LuTfMessageReporter& reporter, LuTfHostSession* session);

// The right of one transfer to use a session. A session is claimed by a blocking run for its
// duration, and by a start for its worker, which gives it back before its completion message.
class SessionClaim {
 public:
  // False when another transfer holds the session.
  static bool Claim(const LuTfHostSession* session);
  static void Release(const LuTfHostSession* session);
};

// Claims the request's session for the duration of a blocking run; a session in use is reported
// (system error 170) and ends the run.
class ScopedSessionClaim {
 public:
  ScopedSessionClaim(LuTfMessageReporter& reporter, const LuTfHostSession& session);
  ~ScopedSessionClaim();
  ScopedSessionClaim(const ScopedSessionClaim&) = delete;
  ScopedSessionClaim& operator=(const ScopedSessionClaim&) = delete;

 private:
  const LuTfHostSession* session_;
};

// Reports that the session is in use by another transfer (system error 170).
void reportBusy(LuTfMessageReporter& reporter);

}  // namespace hcy::api
