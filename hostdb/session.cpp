// The host session of a request: sign-on, reuse, stop signal, and the request resets.
#include <string>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hostdb/db_report.hpp"
#include "hostdb/sql_names.hpp"
#include "platform/core.hpp"
#include "platform/hostdb.hpp"
#include "platform/modules.hpp"
#include "platform/signon.hpp"
#include "platform/sync.hpp"
#include "platform/ui.hpp"

namespace {

constexpr char16_t kMessageModule[] = u"HCYTFMSG.DLL";
constexpr char16_t kCoreMessages[] = u"hcycomsg.dll";
constexpr int32_t kCoreMessagesMissing = 8014;

constexpr uint32_t kMsgSignOnFailed = 468, kCodeSignOnFailed = 7468;
constexpr uint32_t kMsgSecureRefused = 70, kCodeSecureRefused = 7058;
constexpr uint32_t kMsgSecureNotSet = 71, kCodeSecureNotSet = 7059;
constexpr uint32_t kMsgModuleMissing = 2102, kCodeModuleMissing = 7012;

constexpr uint32_t kAttributeText = 16;

// A failed sign-on of the caller's system object leaves its text in the caller's error handle, unless
// the handle holds a message already.
void addSignOnFailure(LuTfMessageReporter& reporter, int32_t rc) {
  hcy::Core& core = hcy::core();
  const HcyErrorHandle handle = reporter.ErrorHandle();
  // A count other than 0 means an earlier message is in the handle, and that one is kept.
  uint32_t count = 0;
  if (!core.isValidErrorHandle(handle) || core.messageCount(handle, &count) != hcy::kCoreOk || count != 0)
    return;
  const hcy::MessageHandle message = core.resolveErrorHandle(handle);
  if (!message) return;
  const std::u16string text = hcy::signOn().codeText(rc);
  if (!text.empty()) {
    core.setMessageClass(message, hcy::kMessageClassError);
    // At most 1023 characters of the text are passed on. The message resolved above is released
    // below whether or not there was a text to post.
    core.setMessageText(message, text.substr(0, 1023));
    core.setMessageAttribute(message, kAttributeText);
    core.postMessage(message);
  }
  core.releaseMessage(message);
}

std::u16string upper(std::u16string text) {
  luTfUpperCase(text);
  return text;
}

// A session UseSSL of 3 also serves requests that ask for 0 or 2.
bool sameSecureSetting(uint32_t session, uint32_t request) {
  return session == request || (session == 3 && (request == 0 || request == 2));
}

}  // namespace

// The session takes over the stop event: the destructor closes the handle, so the caller must not
// close it as well.
LuTfHostSession::LuTfHostSession(void* stopEvent) : stopEvent_(stopEvent) {}

LuTfHostSession::~LuTfHostSession() {
  state_.store(kClosing);
  systemName_.clear();
  if (connection_.IsConnected()) connection_.Disconnect();
  ReleaseOwnSystem();
  state_.store(kDisconnected);
  if (stopEvent_) hcy::sync().closeHandle(stopEvent_);
  if (thread_) hcy::sync().closeHandle(thread_);
}

void LuTfHostSession::ReleaseOwnSystem() {
  if (!ownSystem_) return;
  // The connection is opened on the system object: it cannot outlive it.
  if (connection_.IsConnected()) connection_.Disconnect();
  // A pointer to the caller's object is left alone; only an alias of the object about to be
  // destroyed is cleared.
  if (system_ == ownSystem_.get()) system_ = nullptr;
  ownSystem_.reset();
}

bool LuTfHostSession::ConnectOrReuse(const std::u16string& systemName, const LuTfFormatOptions& options,
                                     LuTfRequestProperties& properties, LuTfMessageReporter& reporter,
                                     uint32_t applicationKind) {
  if (system_ && system_->connectedFor(hcy::kHostServiceDatabase, nullptr) == 0) {
    if (reporter.IsApiMode()) connection_.DatabaseConnection().setApiMode(true);
    if (Reuse(systemName, options, properties, reporter)) {
      reporter.SetSystemHandle(hcy::systemHandle(system_));
      return true;
    }
    Close();
  }
  // A sign-on that failed (a secure link that could not be set among them) must not go on to connect.
  if (!CreateSystem(systemName, properties, reporter)) return false;
  if (!connection_.Connect(system_, options, properties, reporter, applicationKind)) return false;
  SetSignOnInfo(systemName, options, properties);
  connection_.SetOwningSession(this);
  reporter.SetSystemHandle(hcy::systemHandle(system_));
  return true;
}

bool LuTfHostSession::Reuse(const std::u16string& systemName, const LuTfFormatOptions& options,
                            const LuTfRequestProperties& properties, LuTfMessageReporter& reporter) {
  if (state_.load() != kConnected) return false;
  // For a system object of the caller no sign-on values were recorded by SetSignOnInfo, so there
  // is nothing to compare. Otherwise the outcome of the comparison becomes the session state: a
  // mismatch leaves kOtherSystem or kFailed, and the session refuses reuse until it is connected
  // again.
  if (!callerSupplied_) {
    state_.store(CompareSignOn(systemName, options, properties));
    if (state_.load() != kConnected) return false;
  }
  if (connection_.Update(options, properties, reporter)) {
    state_.store(kConnected);
    return true;
  }
  state_.store(kFailed);
  return false;
}

bool LuTfHostSession::IsSecured() {
  if (!system_) return false;
  bool secured = false;
  if (system_->connectedFor(hcy::kHostServiceDatabase, &secured) != 0) return false;
  return secured && system_->secureSockets();
}

void LuTfHostSession::SetSystem(hcy::HostSystem* system) {
  // Setting the same object again keeps the open connection. With a different one the connection
  // goes first, then the session's own object, if it has one; a previous object of the caller is
  // not deleted. A null object still marks the session as caller-supplied, and CreateSystem then
  // returns false.
  if (system_ && system_ != system) {
    // The open connection belongs to the previous system object.
    state_.store(kClosing);
    Reset();
    ReleaseOwnSystem();
  }
  system_ = system;
  callerSupplied_ = 1;
}

void LuTfHostSession::SetThread(void* thread) {
  // The session owns the handle and closes the old one on replacement. Passing the same handle
  // again must not close it, as it stays in use.
  if (thread_ && thread_ != thread) hcy::sync().closeHandle(thread_);
  thread_ = thread;
}

bool LuTfHostSession::CreateSystem(const std::u16string& systemName, LuTfRequestProperties& properties,
                                   LuTfMessageReporter& reporter) {
  const bool api = reporter.IsApiMode();
  if (callerSupplied_) {
    if (!system_) return false;
    const int32_t rc = system_->signedOn() ? 0 : system_->signOn();
    reporter.SetLastCode(static_cast<uint32_t>(rc));
    if (rc != 0) addSignOnFailure(reporter, rc);
    return rc == 0;
  }

  auto signOnFailed = [&] {
    if (api) reporter.ReportMessage(2, kMsgSignOnFailed, kMessageModule, kCodeSignOnFailed, nullptr);
    return false;
  };

  ReleaseOwnSystem();
  std::unique_ptr<hcy::HostSystem> created;
  const int32_t rc = hcy::signOn().createSystem(systemName, &created);
  if (rc == kCoreMessagesMissing) {
    LoadCoreMessages(reporter);
    return false;
  }
  if (rc != 0 || !created) return signOnFailed();
  ownSystem_ = std::move(created);
  system_ = ownSystem_.get();

  if (reporter.OwnerWindow() != hcy::kNoWindow)
    system_->setOwnerWindow(reinterpret_cast<void*>(reporter.OwnerWindow()));

  uint32_t mode = 0;
  switch (properties.UserOption) {
    case 1:
      mode = hcy::kSignOnModeDefaultUser;
      break;
    case 2:
      mode = hcy::kSignOnModeUserIdGiven;
      break;
    case 3:
      if (system_->setUserId(properties.UserID) != 0) return signOnFailed();
      mode = hcy::kSignOnModeUserIdGiven;
      break;
    case 4:
      mode = hcy::kSignOnModeNoPrompt;
      break;
    default:
      break;
  }
  if (mode != 0 && (system_->setSignOnMode(mode) != 0 || system_->setPromptMode(0) != 0))
    return signOnFailed();

  if (!SetSecureSockets(properties, reporter)) return false;

  // The connection is opened on a signed-on system object.
  const int32_t signedOn = system_->signOn();
  if (signedOn == 0) return true;
  const std::u16string text = hcy::signOn().codeText(signedOn);
  if (api) {
    reporter.ReportText(hcy::kMessageClassError, text.c_str(), static_cast<uint32_t>(signedOn));
  } else {
    hcy::showText(reporter.OwnerWindow(), text, hcy::kBoxError);
    reporter.SetLastCode(static_cast<uint32_t>(signedOn));
  }
  return false;
}

bool LuTfHostSession::SetSecureSockets(LuTfRequestProperties& properties, LuTfMessageReporter& reporter) {
  const bool api = reporter.IsApiMode();
  if (properties.UseSSL != 0 && properties.UseSSL != 1) return true;
  if (properties.UseSSL == 1 && useSsl_ == 3) {
    if (api) {
      reporter.ReportMessage(2, kMsgSecureRefused, kMessageModule, kCodeSecureRefused, nullptr);
      return false;
    }
    const bool ok = luTfShowMessage(reporter.OwnerWindow(), kMsgSecureRefused, hcy::kCaptionDataTransfer,
                                    hcy::kBoxOkCancelError) == hcy::kIdOk;
    if (ok && reporter.OwnerWindow() != hcy::kNoWindow) {
      properties.UseSSL = 2;
      return true;
    }
    return false;
  }
  const bool wanted = properties.UseSSL == 1;
  if (system_->setSecureSockets(wanted) == 0) return true;
  if (system_->secureSockets() == wanted) return true;
  hcy::reportOrShow(&reporter, kMsgSecureNotSet, kCodeSecureNotSet);
  return false;
}

bool LuTfHostSession::LoadCoreMessages(LuTfMessageReporter& reporter) {
  // A module that loads stays loaded, as the core library keeps it.
  if (hcy::modules().load(kCoreMessages)) return true;
  if (reporter.IsApiMode()) {
    reporter.ReportMessage(2, kMsgModuleMissing, kCoreMessages, kCodeModuleMissing, kCoreMessages);
  } else {
    hcy::core().reportLoadFailure(reporter.OwnerWindow(), hcy::core().installPath() + kCoreMessages,
                                  kCoreMessages);
  }
  return false;
}

// Goes further than Close: the user ID is cleared and the database group returns to *SYSBAS, so
// values of the previous sign-on cannot match a later request.
void LuTfHostSession::Reset() {
  systemName_.clear();
  userId_.clear();
  aspGroup_ = u"*SYSBAS";
  connection_.Disconnect();
  state_.store(kDisconnected);
}

uint32_t LuTfHostSession::CheckStop() {
  // A timeout of 0 only polls the event and does not block. Without an event the request counts as
  // not stopped.
  if (!stopEvent_ || hcy::sync().wait(stopEvent_, 0) != hcy::kWaitObject0) return kNotStopped;
  return cutOff_.load() ? kStoppedAndCutOff : kStopRequested;
}

bool LuTfHostSession::WaitDone(void* handle, uint32_t timeoutMs, uint8_t force) {
  const uint32_t result = hcy::sync().wait(handle, timeoutMs);
  if (result == hcy::kWaitObject0) {
    cutOff_.store(0);
    return true;
  }
  // When the wait times out and force is set, the conversation is ended and the result is still
  // true, so true does not prove that the handle was signalled. cutOff_ tells the cases apart for
  // CheckStop, and kFailed keeps the broken connection from being reused.
  if (result != hcy::kWaitTimeout || !force || !system_) return false;
  auto conversation = system_->conversation();
  if (!conversation) return false;
  conversation->end(4, 1);
  cutOff_.store(1);
  state_.store(kFailed);
  return true;
}

bool LuTfHostSession::IsReusableFor(const std::u16string& systemName, const LuTfRequestProperties& properties,
                                    uint32_t flag) {
  // Only a query: the state stays as it is. User and database are not compared here, so
  // ConnectOrReuse may still turn the session down after this returns true. A flag of 1 also
  // demands an empty library list.
  return state_.load() == kConnected && upper(systemName) == upper(systemName_) &&
         sameSecureSetting(useSsl_, properties.UseSSL) && (flag != 1 || connection_.LibraryList().empty());
}

uint32_t LuTfHostSession::CompareSignOn(const std::u16string& systemName, const LuTfFormatOptions&,
                                        const LuTfRequestProperties& properties) {
  // The system name is compared first and ignores the case of a-z, so another system is told apart
  // from other mismatches, which give kFailed. The user ID counts only under option 3 and must
  // match exactly. When everything agrees the current state is returned unchanged.
  if (upper(systemName) != upper(systemName_)) return kOtherSystem;
  if (!sameSecureSetting(useSsl_, properties.UseSSL)) return kFailed;
  if (properties.UserOption != userOption_) return kFailed;
  if (properties.UserOption == 3 && properties.UserID != userId_) return kFailed;
  if (properties.Database != aspGroup_) return kFailed;
  return state_.load();
}

bool LuTfHostSession::SetSignOnInfo(const std::u16string& systemName, const LuTfFormatOptions& options,
                                    const LuTfRequestProperties& properties) {
  if (!callerSupplied_) {
    systemName_ = systemName;
    // A value of 3 is kept: if a request for 0 overwrote it, the next request for 2 would no
    // longer match the session.
    if (useSsl_ != 3) useSsl_ = properties.UseSSL;
    userOption_ = properties.UserOption;
    userId_ = properties.UserID;
    aspGroup_ = properties.Database;
  }
  connection_.SetLibraryList(options, properties);
  state_.store(kConnected);
  return true;
}

void LuTfHostSession::Close() {
  systemName_.clear();
  if (connection_.IsConnected()) connection_.Disconnect();
  // Outside kClosing the own system object survives the close; CreateSystem or the destructor
  // releases it later.
  if (state_.load() == kClosing) ReleaseOwnSystem();
  state_.store(kDisconnected);
}

// ---------------------------------------------------------------------------------------------------

void luTfReleaseRequestSession(LuTfTransferRequest* request) {
  // A borrowed session is only forgotten, not deleted. The pointer becomes null in both cases, so
  // a second call deletes nothing.
  if (request->ownsSession) delete request->session;
  request->session = nullptr;
}

HCY_API void luTfResetReceiveRequest(LuTfReceiveRequest* request, uint32_t mask) {
  if (!request) return;
  if (mask & kLuTfResetDisplayFont) request->displayFont.Release();
  if (mask & kLuTfResetSession) luTfReleaseRequestSession(request);
  if ((mask & kLuTfResetLibraryList) && !request->properties.libraryList.empty()) {
    request->properties.libraryList.clear();
  }
  // The defaults are set whatever the mask holds, and last, after the selected resources have been
  // released.
  request->SetDefaults();
}

HCY_API void luTfResetSendRequest(LuTfSendRequest* request, uint32_t flag) {
  if (!request) return;
  if (flag) luTfReleaseRequestSession(request);
  // Unlike the receive reset, this one clears the library list on every call; the flag governs the
  // session alone.
  request->properties.libraryList.clear();
  request->SetDefaults();
}
