#pragma once
// System objects and sign-on: a system object names one host system; it is signed on with a user and a
// password, answers whether it is connected for a service, and gives the host conversation through
// which a running transfer can be cut off. The database connection (platform/hostdb.hpp) is opened on a
// signed-on system object.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db_errors.hpp"
#include "platform/service.hpp"

namespace hcy {

// Services of a system, for HostSystem::connectedFor.
inline constexpr uint32_t kHostServiceDatabase = 4;

// Sign-on modes (HostSystem::setSignOnMode).
inline constexpr uint32_t kSignOnModeUserIdGiven = 2;   // use the user ID set on the object
inline constexpr uint32_t kSignOnModeDefaultUser = 3;   // use the default (local) user ID
inline constexpr uint32_t kSignOnModeNoPrompt = 4;      // never ask for a password

// Result codes of the sign-on service. 0 is success.
inline constexpr int32_t kSignOnOk = 0;
inline constexpr int32_t kSignOnBadSystemName = 8001;     // empty, too long or not a valid name
inline constexpr int32_t kSignOnSystemNotFound = 8002;    // no such host system in the host folder
inline constexpr int32_t kSignOnUnknownUser = 8003;       // user not in the host's user table
inline constexpr int32_t kSignOnBadPassword = 8004;       // password missing or wrong
inline constexpr int32_t kSignOnBadMode = 8005;           // sign-on mode not known
inline constexpr int32_t kSignOnNotSignedOn = 8006;       // operation needs a signed-on object
inline constexpr int32_t kSignOnHostDamaged = 8007;       // the system's file cannot be read
inline constexpr int32_t kSignOnBadUserId = 8008;         // user ID empty or too long
inline constexpr int32_t kSignOnServerRequestUnknown = 8009;  // host server request ids not served
inline constexpr int32_t kSignOnSecureLinkRefused = 8010;  // an encrypted link was asked for and not set

// Communication codes (DcCommException, HostSystem conversation).
inline constexpr int32_t kCommConnectionEnded = 8405;   // the conversation was ended (forced stop)
inline constexpr int32_t kCommInterrupted = 8406;       // a running statement was interrupted
inline constexpr int32_t kCommNotConnected = 8407;      // no open connection
inline constexpr int32_t kCommConnectionLost = 8408;    // the link to a host server broke

class HostSystem;

// The host conversation of a signed-on system. Ending it interrupts every statement running on the
// system's connections; each later database call on them throws DcCommException.
class HostConversation {
 public:
  virtual ~HostConversation() = default;
  // how and flag as the callers pass them (4, 1); the conversation ends either way.
  virtual int32_t end(uint32_t how, uint32_t flag) = 0;
};

// A request to a host server, sent with three values and an in-out value. The embedded host serves
// no host servers of its own: send answers kSignOnServerRequestUnknown for ids it does not know.
class HostServerRequest {
 public:
  virtual ~HostServerRequest() = default;
  virtual int32_t send(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t* inOut) = 0;
};

class HostSystem {
 public:
  virtual ~HostSystem() = default;

  // The system name as created (upper case).
  virtual std::u16string systemName() const = 0;
  // The window that owns prompts of this object (none on Linux, kept for the callers).
  virtual void setOwnerWindow(void* window) = 0;
  virtual int32_t setUserId(std::u16string_view userId) = 0;
  // The user ID after sign-on (or as set before it).
  virtual std::u16string userId() const = 0;
  virtual int32_t setSignOnMode(uint32_t mode) = 0;
  // Whether a password may be asked for (the callers pass 0: never).
  virtual int32_t setPromptMode(uint32_t mode) = 0;
  // The password for the next sign-on, never logged or shown. The embedded host keeps it only until
  // sign-on; a system on a host server keeps it in memory while the object lives, since every connection
  // of the object signs on to the server.
  virtual void setPassword(std::u16string_view password) = 0;
  virtual int32_t setSecureSockets(bool on) = 0;
  virtual bool secureSockets() const = 0;

  // Checks the user and password against the host's user table when it has one; a host without one
  // runs for the local user. 0 on success, else a kSignOn... code with messageRecord() filled.
  virtual int32_t signOn() = 0;
  // 0 when signed on and the service is reachable; *secured (may be null) tells whether the link
  // uses secure sockets.
  virtual int32_t connectedFor(uint32_t service, bool* secured) const = 0;
  virtual bool signedOn() const = 0;
  virtual DcMessageRecord messageRecord() const = 0;

  // The conversation of a signed-on object, or null. Release it by destroying the object.
  virtual std::unique_ptr<HostConversation> conversation() = 0;
  virtual std::unique_ptr<HostServerRequest> serverRequest(uint16_t serverId, uint16_t requestId) = 0;
};

class SignOnService {
 public:
  virtual ~SignOnService() = default;

  // A system object for `systemName` (not yet signed on). 0 and *out set, or a kSignOn... code.
  virtual int32_t createSystem(std::u16string_view systemName, std::unique_ptr<HostSystem>* out) = 0;
  // Sets up the storage of a host system when it has none yet (the host console's first step).
  virtual int32_t createHostSystem(std::u16string_view systemName) = 0;
  // The system used when a request names none: HCY_HOST_SYSTEM, else "LOCALHOST".
  virtual std::u16string defaultSystemName() = 0;
  // Whether new connections use secure sockets by default: HCY_HOST_SECURE ("1" on), off otherwise.
  virtual bool defaultSecureSockets() = 0;
  // The text of a communication or sign-on code, for messages.
  virtual std::u16string codeText(int32_t code) = 0;
  // The text of a refused connection request with the host's message and the system name.
  virtual std::u16string connectionResultText(int32_t code, const DcMessageRecord& record,
                                              std::u16string_view systemName) = 0;
};
HCY_DECLARE_SERVICE(SignOnService);
inline SignOnService& signOn() { return service<SignOnService>(); }

}  // namespace hcy
