#pragma once
// LuTfMessageReporter: the one path by which every operation reports. Interactive (any mode but 2):
// messages become message boxes on the owner window, or console lines without one. API mode (2):
// messages are queued into the caller's error handle and nothing is shown; the reporter fills the
// reporting part of the caller's status block. Either way it keeps the last result code.
// Callers make one to hand to the functions that take a reporter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hcytfutl/error_handle.h"
#include "hcytfutl/export.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/status.h"
#include "hcytfutl/window.h"

namespace hcy {
class Module;
class DcMessageSource;
}  // namespace hcy

inline constexpr uint32_t kLuTfModeInteractive = 0;
inline constexpr uint32_t kLuTfModeApi = 2;

// Window-message parameters of NotifyOwner and NotifyCompletion.
inline constexpr uint32_t kLuTfNotifySuccess = 0;
inline constexpr uint32_t kLuTfNotifyWarning = 1;
inline constexpr uint32_t kLuTfNotifyFailure = 2;
inline constexpr uint32_t kLuTfNotifyCodePages = 6;
inline constexpr uint32_t kLuTfNotifyHostReady = 7;
inline constexpr uint32_t kLuTfNotifyProgress = 8;
inline constexpr uint32_t kLuTfNotifyAllRows = 9;

// The bit of the warning option that accepts data warnings (the transfer goes on).
inline constexpr uint32_t kLuTfWarnAccept = 0x4;

class HCY_EXPORT LuTfMessageReporter {
 public:
  // 551: mode 2 is API mode; the caller's error handle is resolved when the core library says it is
  // valid; in API mode a history-log entry is opened for the reporter's lifetime.
  LuTfMessageReporter(uint32_t mode, LuTfWindowHandle owner, HcyErrorHandle errorHandle);
  // 552
  ~LuTfMessageReporter();
  LuTfMessageReporter(const LuTfMessageReporter&) = delete;
  LuTfMessageReporter& operator=(const LuTfMessageReporter&) = delete;

  // 553: posts (message, wParam, lParam) to the owner window, in API mode with an owner window only
  // (otherwise returns lParam). wParam 0, 1 and 2 first copy the last code into the status block and
  // post the block's address; wParam 8 posts lParam; any other wParam posts 0. Returns the posting
  // result (1 posted, 0 not).
  intptr_t NotifyOwner(uint32_t message, uint32_t wParam, uint32_t lParam);
  // 554: stamps the end time, then NotifyOwner with 0 (success), 1 (success with a warning, or
  // stopped: 7472) or 2 (failure).
  intptr_t NotifyCompletion(uint32_t message);
  // 555: local time into the end-time bytes of the status block.
  void StampEndTime();
  // 556: queues a ready text (API mode). Returns 1 when a data-warning code was reported as an error.
  uint32_t ReportText(uint32_t messageClass, const char16_t* text, uint32_t code);
  // 557: queues message `messageId` of a message library ("HCYTFMSG.DLL", "hcycomsg.dll", ...) with
  // "%1" replaced by the insert when one is given. Result as ReportText.
  uint32_t ReportMessage(uint32_t messageClass, uint32_t messageId, const char16_t* library, uint32_t code,
                         const char16_t* insert);
  // 559: replaces the last message text; null clears it.
  void SetLastMessageText(const char16_t* text);
  // 560: with the data-warning log switch set, writes "<kind> (row,col): <row>, <column>" to the history
  // log.
  void LogDataWarning(const char16_t* kindName, uint32_t row, uint32_t column);
  // 561: the database message `messageId` with "%1" replaced by the number, in a box on the owner window
  // (empty caption, style 0) or on the console, in every mode; returns the button (0 on the console).
  int32_t ShowDbMessageNumber(uint32_t messageId, uint32_t number);

  // API mode: the text of a system (Windows) error code with the insert, queued as an error; when the
  // code has no text, message 930 of the core message file with the code. Last code := the code.
  void ReportSystemError(uint32_t systemCode, std::u16string_view insert = {});
  // Interactive: the same text in a message box (style 16, caption string 1), or on the console.
  int32_t ShowSystemError(std::u16string_view insert, uint32_t systemCode);
  // A database code of a statement or of a connection (or catalog request, or exception): a host
  // message when the code carries one, else the code's database message with the detail as insert.
  // Last code := the code.
  void ReportStatementRc(uint32_t dbCode, const hcy::DcMessageSource* statement,
                         std::u16string_view detail = {});
  void ReportConnectionRc(uint32_t dbCode, const hcy::DcMessageSource* connection,
                          std::u16string_view detail = {});
  // A communication failure: the code's text, shown or queued. Last code := the code.
  void ReportCommError(uint32_t code, uintptr_t systemHandle);
  // The database message of a code. Last code := the code.
  void ReportDbRc(uint32_t dbCode);
  // The host's message of a statement or connection record.
  void ReportHostMessage(uint32_t dbCode, const hcy::DcMessageSource* source, std::u16string_view detail,
                         uint32_t insertKind, bool fromStatement);
  // Message `messageId` of "HCYDBMSG.DLL" (0: no text) with the insert as "%1" (kind 1) or "%2" (kind
  // 2), and the detail appended; queued (API mode) or shown. Returns the button.
  int32_t ShowDbMessage(uint32_t messageId, const char16_t* detail, const char16_t* insert,
                        uint32_t insertKind);
  // A conversion error (or warning) at a row and column: API mode marks the status block; every mode
  // writes a history-log entry.
  void ReportConversionError(bool isError, uint32_t row, uint32_t column);

  // The state that the creator and the engines set and read.
  uint32_t Mode() const { return mode_; }
  bool IsApiMode() const { return mode_ == kLuTfModeApi; }
  LuTfWindowHandle OwnerWindow() const { return owner_; }
  void SetOwnerWindow(LuTfWindowHandle owner) { owner_ = owner; }
  LuTfTransferStatus* Status() const { return status_; }
  void SetStatus(LuTfTransferStatus* status) { status_ = status; }
  uint32_t CurrentRow() const { return row_; }
  uint32_t CurrentColumn() const { return column_; }
  void SetCurrentRow(uint32_t row) { row_ = row; }
  void SetCurrentColumn(uint32_t column) { column_ = column; }
  uint32_t ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(uint32_t rows) { progressInterval_ = rows; }
  uint32_t WarningOption() const { return warningOption_; }
  void SetWarningOption(uint32_t option) { warningOption_ = option; }
  uint32_t DataWarningLog() const { return dataWarningLog_; }
  void SetDataWarningLog(uint32_t on) { dataWarningLog_ = on; }
  uint32_t LastCode() const { return lastCode_; }
  void SetLastCode(uint32_t code) { lastCode_ = code; }
  // The system handle of the session the reporter's database reports are about (set when the session
  // signs on or reuses its connection); communication faults met while a message is read name it.
  uintptr_t SystemHandle() const { return systemHandle_; }
  void SetSystemHandle(uintptr_t handle) { systemHandle_ = handle; }
  bool ReportingEnabled() const { return reportingEnabled_ != 0; }
  void SetReportingEnabled(bool on) { reportingEnabled_ = on ? 1 : 0; }
  // The last database or host message text (API mode); null when none.
  const char16_t* LastMessageText() const { return lastMessageText_ ? lastMessageText_->c_str() : nullptr; }
  bool WarningReported() const { return warningReported_ != 0; }
  bool MissingDataReported() const { return missingDataReported_ != 0; }
  bool RoundingReported() const { return roundingReported_ != 0; }
  bool TruncationReported() const { return truncationReported_ != 0; }
  HcyErrorHandle ErrorHandle() const { return errorHandle_; }
  // The resolved error handle; 0 when the caller's handle did not resolve.
  uint32_t ResolvedErrorHandle() const { return resolved_; }

 private:
  uint32_t Queue(uint32_t messageClass, uint32_t code, const char16_t* text, uint32_t messageId,
                 const char16_t* library, const char16_t* insert);
  bool LoadDbMessages();
  int32_t ShowText(const std::u16string& text, const std::u16string& caption, uint32_t style,
                   uint32_t consoleCodePage);

  LuTfTransferStatus* status_ = nullptr;
  uint32_t row_ = 0;
  uint32_t column_ = 0;
  LuTfWindowHandle owner_ = 0;
  hcy::Module* dbMessages_ = nullptr;
  uint32_t progressInterval_ = 0;
  uint32_t warningOption_ = 0;
  uint32_t dataWarningLog_ = 0;
  uint32_t resolved_ = 0;
  HcyErrorHandle errorHandle_ = 0;
  uint32_t historyLog_ = 0;
  uint32_t mode_ = 0;
  uint32_t lastCode_ = 0;
  uintptr_t systemHandle_ = 0;
  uint32_t reportingEnabled_ = 1;
  std::optional<std::u16string> lastMessageText_;
  uint32_t warningReported_ = 0;
  uint32_t missingDataReported_ = 0;
  uint32_t roundingReported_ = 0;
  uint32_t truncationReported_ = 0;
};
