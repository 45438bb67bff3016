#pragma once
// The host session of a request and its database connection. The calling program allocates a session
// (with its stop event) and hands it to a request; the library signs it on, opens and reconfigures the
// connection, reuses it for the next request while the sign-on fits, and ends it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hcytfutl/export.h"
#include "hcytfutl/requests.h"

class LuTfMessageReporter;
class LuTfHostSession;

namespace hcy {
class DcConnection;
struct DcAttributes;
class HostSystem;
}  // namespace hcy

// ---------------------------------------------------------------------------------------------------
// The database connection of a session: the database library's connection, the attributes it was
// opened with, and the library list as last sent to the host.
class HCY_EXPORT LuTfDBConnection {
 public:
  // Results of CompareOptions (a mask) and CompareLibraryList.
  static constexpr uint32_t kChangeAttributes = 1;
  static constexpr uint32_t kUpdateLibraryList = 2;
  static constexpr uint32_t kRestart = 4;

  LuTfDBConnection();
  ~LuTfDBConnection();
  LuTfDBConnection(const LuTfDBConnection&) = delete;
  LuTfDBConnection& operator=(const LuTfDBConnection&) = delete;

  // Opens the connection on the system object with the request's attributes, library list and
  // national-language options; an open connection is reused when Update says it serves the request.
  // applicationKind chooses the application name the host is told (the request's field of that name).
  bool Connect(hcy::HostSystem* system, const LuTfFormatOptions& options,
               const LuTfRequestProperties& properties, LuTfMessageReporter& reporter,
               uint32_t applicationKind = 0);
  // Whether the open connection serves the request: unchanged, after adding libraries, or after
  // changing attributes; false when only a restart would.
  bool Update(const LuTfFormatOptions& options, const LuTfRequestProperties& properties,
              LuTfMessageReporter& reporter);
  // Mask of kChangeAttributes, kUpdateLibraryList and kRestart; *toAdd gets the libraries to add.
  uint32_t CompareOptions(const LuTfFormatOptions& options, const LuTfRequestProperties& properties,
                          std::vector<LuTfLibraryEntry>* toAdd);
  bool CheckNLSSOptions(const LuTfFormatOptions& options);
  // False when the sort table does not parse as a host object name.
  bool SetNLSSOptions(const LuTfFormatOptions& options);

  bool SameSortSequence(uint32_t sortSeq);
  bool SameSortTable(const std::u16string& sortTable);
  bool SameLanguageId(const std::u16string& langId);
  bool SameDateFormat(const char16_t* dateFormat);
  bool SameDateSeparator(const char16_t* dateSeparator);
  bool SameTimeFormat(const char16_t* timeFormat);
  bool SameTimeSeparator(const char16_t* timeSeparator);
  bool SameDecimalSeparator(const char16_t* decimalSeparator);
  bool SameIgnoreDecimalError(uint8_t ignoreDecErr);

  // 0 the same list, 1 entries to add (in *toAdd), 2 only a restart gives the request's list.
  uint32_t CompareLibraryList(const std::vector<LuTfLibraryEntry>& requestList,
                              std::vector<LuTfLibraryEntry>* toAdd);
  // Copies the request's library list into the connection; true.
  bool SetLibraryList(const LuTfFormatOptions& options, const LuTfRequestProperties& properties);
  // Adds the entries to the host's library list: front entries ('B') in front in their order, end
  // entries ('E') at the end. With `report`, failures are reported.
  bool AddLibrariesToList(const std::vector<LuTfLibraryEntry>& list, uint8_t report,
                          LuTfMessageReporter& reporter);

  // Runs one SQL statement that is not a query, with the caller's authority: the text is the caller's
  // and is sent as it is. 0, or the failure's code with the host's message in the out fields.
  int32_t ExecuteImmediate(const std::u16string& sql, std::u16string* messageId, int32_t* code,
                           std::u16string* firstLevelText, std::u16string* secondLevelText,
                           std::u16string* thirdText);
  // Sends a host-server request of the caller's choosing on the system's conversation.
  bool CallHostServer(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t* inOut, uint16_t serverId,
                      uint16_t requestId);
  // Whether host column names become delimited PC field names ("UseDelimitedNames" at connect).
  uint8_t UseDelimitedNames();

  // Closes the connection and empties the library list.
  void Disconnect();
  // The code page of the narrow PC text the connection converts (0: the ANSI code page), applied to the
  // open connection at once.
  void SetPcCodePage(uint32_t codePage);

  bool IsConnected() const { return connected_; }
  hcy::DcConnection& DatabaseConnection() { return *connection_; }
  uint32_t HostRelease() const;
  LuTfHostSession* OwningSession() const { return session_; }
  void SetOwningSession(LuTfHostSession* session) { session_ = session; }
  const std::vector<LuTfLibraryEntry>& LibraryList() const { return libraryList_; }
  const hcy::DcAttributes& Attributes() const { return *attributes_; }

 private:
  bool Open(hcy::HostSystem* system, const LuTfFormatOptions& options,
            const LuTfRequestProperties& properties, LuTfMessageReporter& reporter, uint32_t applicationKind);
  bool ReconfigureConnection(const LuTfFormatOptions& options, const LuTfRequestProperties& properties);
  bool SameCompression(const LuTfRequestProperties& properties);
  bool SameIasp(const LuTfRequestProperties& properties);
  void LogLibraryFailure(LuTfMessageReporter& reporter, const std::u16string& library);
  void SetFormatAttributes(const LuTfFormatOptions& options, const LuTfRequestProperties& properties);

  uint8_t connected_ = 0;
  uint8_t delimitedNames_ = 1;
  std::unique_ptr<hcy::DcConnection> connection_;
  LuTfHostSession* session_ = nullptr;
  std::unique_ptr<hcy::DcAttributes> attributes_;
  std::vector<LuTfLibraryEntry> libraryList_;
};

// Empties `destination`, then appends a copy of every entry of `source` in order.
HCY_API void luTfCopyLibraryList(std::vector<LuTfLibraryEntry>& destination,
                                 const std::vector<LuTfLibraryEntry>& source);

// ---------------------------------------------------------------------------------------------------
// The host connection of a request: sign-on, database connection, and the signals between the
// caller's thread and a transfer's worker (stop event, worker thread). The stop event is created by
// the caller as a manual-reset event and closed by the session.
class HCY_EXPORT LuTfHostSession {
 public:
  // States.
  static constexpr uint32_t kConnected = 2;
  static constexpr uint32_t kDisconnected = 3;
  static constexpr uint32_t kFailed = 4;
  static constexpr uint32_t kClosing = 5;
  // CompareSignOn: another system.
  static constexpr uint32_t kOtherSystem = 5;

  // Results of CheckStop.
  static constexpr uint32_t kNotStopped = 0;
  static constexpr uint32_t kStopRequested = 1;
  static constexpr uint32_t kStoppedAndCutOff = 2;

  explicit LuTfHostSession(void* stopEvent = nullptr);
  ~LuTfHostSession();
  LuTfHostSession(const LuTfHostSession&) = delete;
  LuTfHostSession& operator=(const LuTfHostSession&) = delete;

  // Reuses the open connection when the sign-on still fits, else signs on and connects. The request's
  // UseSSL may become 2 when an interactive user accepts a link without the asked-for encryption.
  bool ConnectOrReuse(const std::u16string& systemName, const LuTfFormatOptions& options,
                      LuTfRequestProperties& properties, LuTfMessageReporter& reporter,
                      uint32_t applicationKind = 0);
  bool Reuse(const std::u16string& systemName, const LuTfFormatOptions& options,
             const LuTfRequestProperties& properties, LuTfMessageReporter& reporter);
  // The system object is connected for the database service over secure sockets.
  bool IsSecured();
  // Takes the caller's system object; the session never releases it.
  void SetSystem(hcy::HostSystem* system);
  // Closes the previous worker thread handle and keeps this one.
  void SetThread(void* thread);
  // A sign-on object ready for the connection: the caller's signed on, or one of the session's own.
  bool CreateSystem(const std::u16string& systemName, LuTfRequestProperties& properties,
                    LuTfMessageReporter& reporter);
  // Disconnects; clears system name and user ID; ASP group "*SYSBAS"; state 3. The system object stays.
  void Reset();
  // kNotStopped, kStopRequested, or kStoppedAndCutOff after a forced stop ended the conversation.
  uint32_t CheckStop();
  // Waits for the handle; with `force`, a time-out ends the host conversation (the transfer then
  // stops with a communication failure) and counts as done.
  bool WaitDone(void* handle, uint32_t timeoutMs, uint8_t force);
  // State 2, the same system and UseSSL and, with flag 1, an empty library list on the connection.
  bool IsReusableFor(const std::u16string& systemName, const LuTfRequestProperties& properties,
                     uint32_t flag);
  // kOtherSystem, kFailed (another sign-on), or the session's state.
  uint32_t CompareSignOn(const std::u16string& systemName, const LuTfFormatOptions& options,
                         const LuTfRequestProperties& properties);
  bool SetSignOnInfo(const std::u16string& systemName, const LuTfFormatOptions& options,
                     const LuTfRequestProperties& properties);

  // Clears the system name, disconnects, and in state 5 releases the session's own system object.
  void Close();

  LuTfDBConnection& Connection() { return connection_; }
  hcy::HostSystem* System() const { return system_; }
  uint32_t State() const { return state_.load(); }
  void SetState(uint32_t state) { state_.store(state); }
  bool CutOff() const { return cutOff_.load() != 0; }
  bool CallerSupplied() const { return callerSupplied_ != 0; }
  void* StopEvent() const { return stopEvent_; }
  void* Thread() const { return thread_; }
  uint32_t UseSSL() const { return useSsl_; }
  uint32_t UserOption() const { return userOption_; }
  const std::u16string& SystemName() const { return systemName_; }
  const std::u16string& UserId() const { return userId_; }
  const std::u16string& AspGroup() const { return aspGroup_; }

 private:
  bool LoadCoreMessages(LuTfMessageReporter& reporter);
  bool SetSecureSockets(LuTfRequestProperties& properties, LuTfMessageReporter& reporter);
  void ReleaseOwnSystem();

  void* stopEvent_ = nullptr;
  void* thread_ = nullptr;
  // Written by the caller's thread when a forced stop cuts the conversation, read by the worker.
  std::atomic<uint32_t> cutOff_{0};
  uint32_t callerSupplied_ = 0;
  uint32_t userOption_ = 0;
  uint32_t useSsl_ = 0;
  std::atomic<uint32_t> state_{kDisconnected};
  LuTfDBConnection connection_;
  hcy::HostSystem* system_ = nullptr;
  std::unique_ptr<hcy::HostSystem> ownSystem_;  // set when system_ is the session's own
  std::u16string systemName_;
  std::u16string userId_;
  std::u16string aspGroup_ = u"*SYSBAS";
};

// ---------------------------------------------------------------------------------------------------
// Request resets. Mask bits of luTfResetReceiveRequest.
inline constexpr uint32_t kLuTfResetDisplayFont = 2;
inline constexpr uint32_t kLuTfResetLibraryList = 16;
inline constexpr uint32_t kLuTfResetSession = 32;

// Frees the display font (mask 2), destroys an owned session and clears the session pointer (32),
// empties the library list (16), then applies the download defaults.
HCY_API void luTfResetReceiveRequest(LuTfReceiveRequest* request, uint32_t mask);
// A non-zero flag destroys an owned session and clears the pointer; the library list is emptied; then
// the upload defaults.
HCY_API void luTfResetSendRequest(LuTfSendRequest* request, uint32_t flag);

// A manual-reset event, not set, for the stop of a session: hand it to the session's constructor, which
// then owns it (the session closes it). Null when no event could be made.
HCY_API void* hcyCreateStopEvent(void);

// Destroys the request's session when the request owns it, then clears the pointer.
HCY_EXPORT void luTfReleaseRequestSession(LuTfTransferRequest* request);
