/*
 * Turns codes, message ids and texts into either messages queued on the caller's error handle or
 * boxes and console text for a user. The mode chosen at construction decides which: in API mode
 * reports go through Queue, which also fills the attached status block, while in the other modes
 * the Show methods end in ShowText. Database codes are first mapped to a message id, and codes
 * that stand for a host message are completed with the record read from the statement or
 * connection. The code last stored in lastCode_ decides how NotifyCompletion describes the run, so
 * several methods store it again after a nested report has changed it.
 */
#include "foundation/message_reporter.hpp"

#include "foundation/format.hpp"
#include "foundation/globals.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "platform/clock.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/modules.hpp"
#include "platform/ui.hpp"

namespace {

constexpr uint32_t kAttributeForUser = 16;
constexpr uint32_t kCoreOutOfMemoryMessage = 8;
constexpr uint32_t kReplacedHostTextId = 4;
// Carries the bare number as its insert when a system code has no text of its own.
constexpr uint32_t kSystemCodeMessage = 930;
// The id luTfDbMessageId gives for code 32326; ReportDbRc fills its insert with "*UNKNOWN".
constexpr uint32_t kUnknownObjectMessage = 6017;
constexpr char16_t kProduct[] = u"Halcyra";
constexpr char16_t kComponent[] = u"Data Transfer";

// The caller owns the module left in *out and must free it. After a failed load both *out and the
// result are null, so either can be tested.
hcy::Module* loadDbModule(LuTfWindowHandle owner, hcy::Module** out) {
  char16_t dir[260];
  std::u16string path;
  if (hcy::core().installDirectory(dir, 260) == 0) path = dir;
  path += kLuTfDbMessageFile;
  // The module is looked for in the install directory only, also when the directory is unknown.
  *out = hcy::modules().load(path);
  if (!*out) hcy::core().reportLoadFailure(owner, path, kLuTfDbMessageFile);
  return *out;
}

// With a nonzero log the line goes there and the log stays open for its owner. With 0 an entry is
// opened for this one line and closed again.
void writeHistoryLine(uint32_t log, const std::u16string& text) {
  if (log) {
    hcy::core().writeLog(log, text);
    return;
  }
  if (hcy::LogHandle entry = hcy::core().openHistoryEntry(kProduct, kComponent)) {
    hcy::core().writeLog(entry, text);
    hcy::core().closeLog(entry);
  }
}

std::u16string codeText(uint32_t code) {
  return hcy::widen(hcy::decimalUnsigned(code));
}

}  // namespace

LuTfMessageReporter::LuTfMessageReporter(uint32_t mode, LuTfWindowHandle owner, HcyErrorHandle errorHandle)
    : owner_(owner), errorHandle_(errorHandle), mode_(mode) {
  // An invalid handle leaves nothing to post to, yet the reporter still works: Queue skips the
  // posting but keeps codes, counts and positions.
  if (hcy::core().isValidErrorHandle(errorHandle)) resolved_ = hcy::core().resolveErrorHandle(errorHandle);
  if (mode_ == kLuTfModeApi) historyLog_ = hcy::core().openHistoryEntry(kProduct, kComponent);
}

// Each release is guarded, since the log is opened in API mode only, the module is loaded on first
// use, and the handle may not have resolved.
LuTfMessageReporter::~LuTfMessageReporter() {
  if (historyLog_) hcy::core().closeLog(historyLog_);
  if (dbMessages_) hcy::modules().free(dbMessages_);
  if (resolved_) hcy::core().releaseMessage(resolved_);
}

// Common end of ReportText and ReportMessage. A non-null text wins over messageId and library. The
// result is 1 only for a data problem reported with a class other than warning, and 0 otherwise,
// also for errors of other kinds, so it is not a general failure flag.
uint32_t LuTfMessageReporter::Queue(uint32_t messageClass, uint32_t code, const char16_t* text,
                                    uint32_t messageId, const char16_t* library, const char16_t* insert) {
  if (!reportingEnabled_) return 0;
  // Outside API mode nothing is posted or counted; only the code is kept, and showing the message
  // is left to the Show methods.
  if (mode_ != kLuTfModeApi) {
    lastCode_ = code;
    return 0;
  }
  if (messageClass == 1 || messageClass == 10) warningReported_ = 1;

  // Data warnings are counted whether or not the caller's handle resolved: an error stays an error
  // (result 1) even when it cannot be queued.
  uint32_t result = 0;
  // The kind doubles as the index into the status block's position arrays; -1 marks a code without
  // a position.
  int kind = -1;
  const char16_t* kindName = nullptr;
  uint32_t* once = nullptr;
  // Codes that share a kind also share its once flag: after a rounding warning, a later overflow
  // warning is logged but not posted.
  switch (code) {
    case kLuTfRcDataRounding:
    case kLuTfRcDataOverflow:
      kind = LUTF_POS_ROUNDING, kindName = u"Data Rounding", once = &roundingReported_;
      break;
    case kLuTfRcDataTruncation:
    case kLuTfRcValueCut:
    case kLuTfRcTruncation:
      kind = LUTF_POS_TRUNCATION, kindName = u"Data Truncation", once = &truncationReported_;
      break;
    case kLuTfRcMissingData:
      kind = LUTF_POS_MISSING_DATA, kindName = u"Missing Data", once = &missingDataReported_;
      break;
    default:
      break;
  }
  if (kind >= 0) {
    // Logged ahead of the once check, so the history gets every occurrence while the caller's
    // handle gets one warning of each kind.
    LogDataWarning(kindName, row_, column_);
    if (messageClass == hcy::kMessageClassWarning) {
      // A repeated warning leaves here, so it neither posts nor changes lastCode_. With rounding
      // warnings at (5,2) and (9,2), firstWarning keeps (5,2) and only the first is posted.
      if (*once) return 0;
      *once = 1;
      if (status_) {
        status_->firstWarning[kind] = LuTfPosition{row_, column_};
        status_->dataWarnings = 1;
      }
    } else {
      // Errors have no once flag: each is posted and overwrites the position, so lastError ends
      // with the latest one.
      if (status_) {
        status_->lastError[kind] = LuTfPosition{row_, column_};
        status_->dataErrors = 1;
      }
      result = 1;
    }
  } else if (code == kLuTfDbConversion || code == kLuTfDbDataError) {
    // These two codes set the status flags but carry no position, and a repeated warning is posted
    // each time.
    if (messageClass == hcy::kMessageClassWarning) {
      if (status_) status_->dataWarnings = 1;
    } else {
      if (status_) status_->dataErrors = 1;
      result = 1;
    }
  }

  if (resolved_) {
    hcy::Core& core = hcy::core();
    core.setMessageClass(resolved_, messageClass);
    if (text) {
      core.setMessageText(resolved_, text);
    } else {
      // A null library becomes an empty name, since a string view must not be built from a null
      // pointer.
      const std::u16string_view name = library ? library : u"";
      const std::u16string file = hcy::iequals(name, kLuTfCoreMessageFile)
                                      ? core.coreMessageFile()
                                      : core.messageFileOf(hcy::toUtf8(name));
      core.setMessageById(resolved_, file, messageId);
    }
    if (insert) core.setInsert(resolved_, insert);
    core.setMessageAttribute(resolved_, kAttributeForUser);
    core.postMessage(resolved_);
  }
  lastCode_ = code;
  return result;
}

uint32_t LuTfMessageReporter::ReportText(uint32_t messageClass, const char16_t* text, uint32_t code) {
  // A null text becomes an empty one, because Queue takes a null text as the request to look up a
  // message by id, which would be 0 here.
  return Queue(messageClass, code, text ? text : u"", 0, nullptr, nullptr);
}

uint32_t LuTfMessageReporter::ReportMessage(uint32_t messageClass, uint32_t messageId,
                                            const char16_t* library, uint32_t code, const char16_t* insert) {
  return Queue(messageClass, code, nullptr, messageId, library, insert);
}

// Outside API mode or without an owner window nothing is posted and lParam comes back unchanged;
// otherwise the result is 1 or 0 for the post itself.
intptr_t LuTfMessageReporter::NotifyOwner(uint32_t message, uint32_t wParam, uint32_t lParam) {
  if (mode_ != kLuTfModeApi || owner_ == hcy::kNoWindow) return lParam;
  intptr_t posted = 0;
  if (wParam <= kLuTfNotifyFailure) {
    if (status_) status_->resultCode = lastCode_;
    // The address of the status block is sent, not a copy, so the block must stay alive until the
    // window has handled the message. The result code is therefore filled in before posting.
    posted = reinterpret_cast<intptr_t>(status_);
  } else if (wParam == kLuTfNotifyProgress) {
    posted = lParam;
  }
  return hcy::ui().postMessage(owner_, message, wParam, posted) ? 1 : 0;
}

intptr_t LuTfMessageReporter::NotifyCompletion(uint32_t message) {
  // The end time goes in before NotifyOwner hands the status block to the window.
  StampEndTime();
  uint32_t wParam = kLuTfNotifyFailure;
  // A run cut at a row limit kept the rows it wrote: a success with a warning, as a stop is.
  const bool cutShort = lastCode_ == kLuTfRcLimitReached && (!status_ || status_->success != 0);
  // Code 0 without a warning is a success; code 0 with a warning, or a stop, is a warning. A
  // reached limit is a warning too unless the status block says success is 0, and any other code
  // stays a failure.
  if (lastCode_ == 0 && !warningReported_)
    wParam = kLuTfNotifySuccess;
  else if (lastCode_ == 0 || lastCode_ == kLuTfRcStopped || cutShort)
    wParam = kLuTfNotifyWarning;
  return NotifyOwner(message, wParam, 0);
}

void LuTfMessageReporter::StampEndTime() {
  if (!status_) return;
  const hcy::LocalTime t = hcy::clock().localTime();
  status_->endYear = t.year;
  status_->endMonth = static_cast<uint8_t>(t.month);
  status_->endDay = static_cast<uint8_t>(t.day);
  status_->endHour = static_cast<uint8_t>(t.hour);
  status_->endMinute = static_cast<uint8_t>(t.minute);
  status_->endSecond = static_cast<uint8_t>(t.second);
  status_->endMillisecond = static_cast<uint8_t>(t.milliseconds & 0xFF);
}

// The text is copied, so the caller's buffer may go away afterwards; null clears the stored text.
void LuTfMessageReporter::SetLastMessageText(const char16_t* text) {
  if (text)
    lastMessageText_ = std::u16string(text);
  else
    lastMessageText_.reset();
}

void LuTfMessageReporter::LogDataWarning(const char16_t* kindName, uint32_t row, uint32_t column) {
  if (!dataWarningLog_) return;
  writeHistoryLine(historyLog_, luTfFormatWString(u"%s (row,col): %d, %d", kindName ? kindName : u"",
                                                  static_cast<int32_t>(row), static_cast<int32_t>(column)));
}

// The status block is touched in API mode only, but the history line is written in every mode, in
// an entry of its own and regardless of dataWarningLog_.
void LuTfMessageReporter::ReportConversionError(bool isError, uint32_t row, uint32_t column) {
  if (mode_ == kLuTfModeApi && status_) {
    if (isError) {
      status_->lastError[LUTF_POS_CONVERSION] = LuTfPosition{row, column};
      status_->dataErrors = 1;
    } else {
      status_->firstWarning[LUTF_POS_CONVERSION] = LuTfPosition{row, column};
      status_->dataWarnings = 1;
    }
  }
  writeHistoryLine(0, luTfFormatWString(u"Conversion error (row,col): %d, %d", static_cast<int32_t>(row),
                                        static_cast<int32_t>(column)));
}

// Shows nothing itself: outside API mode it only records the code, and ShowSystemError is the
// method that displays the text.
void LuTfMessageReporter::ReportSystemError(uint32_t systemCode, std::u16string_view insert) {
  if (mode_ == kLuTfModeApi) {
    const std::u16string text = hcy::core().systemErrorText(systemCode, insert);
    if (text.empty()) {
      const std::u16string code = codeText(systemCode);
      ReportMessage(hcy::kMessageClassError, kSystemCodeMessage, kLuTfCoreMessageFile, systemCode,
                    code.c_str());
    } else {
      ReportText(hcy::kMessageClassError, text.c_str(), systemCode);
    }
  }
  // Needed for the modes in which no Queue call has stored the code; with reporting off the
  // earlier code is kept.
  if (reportingEnabled_) lastCode_ = systemCode;
}

// Without an owner window the text goes to the console and the result is 0, which is no button;
// warnOrAsk relies on telling that case apart by the window.
int32_t LuTfMessageReporter::ShowText(const std::u16string& text, const std::u16string& caption,
                                      uint32_t style, uint32_t consoleCodePage) {
  if (owner_ == hcy::kNoWindow) {
    luTfConsoleWrite(text, consoleCodePage);
    return 0;
  }
  return hcy::core().messageBox(owner_, text, caption, style);
}

int32_t LuTfMessageReporter::ShowSystemError(std::u16string_view insert, uint32_t systemCode) {
  if (owner_ == hcy::kSilentWindow) return 1;
  std::u16string text = hcy::core().systemErrorText(systemCode, insert);
  if (text.empty()) {
    // A code without a text of its own is still named, never shown as an empty box.
    hcy::core().messageText(hcy::core().coreMessageFile(), kSystemCodeMessage, &text);
    const std::u16string code = codeText(systemCode);
    luTfInsert(text, code.c_str());
  }
  return ShowText(text, luTfLoadMessage(hcy::kCaptionDataTransfer), hcy::kBoxError, hcy::kCpOemcp);
}

// The module is loaded on first use and kept until the destructor. After a failed load the pointer
// stays null, so the next call tries again.
bool LuTfMessageReporter::LoadDbMessages() {
  if (dbMessages_) return true;
  return loadDbModule(IsApiMode() ? hcy::kSilentWindow : owner_, &dbMessages_) != nullptr;
}

// Joins the numbered text, its insert and the detail, then queues or shows the result. insertKind
// 1 passes the insert as the first one, 2 as the second, and any other value ignores it. With
// message 0 and a detail, the detail alone is the message.
int32_t LuTfMessageReporter::ShowDbMessage(uint32_t messageId, const char16_t* detail, const char16_t* insert,
                                           uint32_t insertKind) {
  // Message 0 has no text, so it needs no module: a communication text is never lost to a missing one.
  if (messageId != 0 && !LoadDbMessages()) return 0;
  std::u16string text = messageId ? luTfLoadModuleString(dbMessages_, messageId, 4096) : std::u16string();
  if (insert && insertKind == 1) luTfInsert(text, insert);
  if (insert && insertKind == 2) luTfInsert(text, nullptr, insert);
  if (detail && *detail) {
    if (IsApiMode()) {
      SetLastMessageText(detail);
      // Without a text of its own the detail is the message: the caller must get the reason.
      if (text.empty()) text = detail;
    } else {
      // The line break is added only after a text, so a detail on its own does not start with an
      // empty line.
      if (!text.empty()) text += u"\r\n";
      text += detail;
    }
  }
  if (IsApiMode()) {
    // Queue stores messageId as the last code here, 0 for a bare detail. Callers that want another
    // code must set it after this call, as ReportDbRc and ReportCommError do.
    ReportText(hcy::kMessageClassError, text.c_str(), messageId);
    return 0;
  }
  return ShowText(text, u"", hcy::kBoxPlain, hcy::kCpAcp);
}

int32_t LuTfMessageReporter::ShowDbMessageNumber(uint32_t messageId, uint32_t number) {
  if (!LoadDbMessages()) return 0;
  std::u16string text = luTfLoadModuleString(dbMessages_, messageId, 4096);
  const std::u16string value = codeText(number);
  luTfInsert(text, value.c_str());
  return ShowText(text, u"", hcy::kBoxPlain, hcy::kCpAcp);
}

void LuTfMessageReporter::ReportDbRc(uint32_t dbCode) {
  const uint32_t id = luTfDbMessageId(static_cast<int32_t>(dbCode));
  if (id == kUnknownObjectMessage)
    ShowDbMessage(id, nullptr, u"*UNKNOWN", 1);
  else
    ShowDbMessage(id, nullptr, nullptr, 0);
  // Must follow ShowDbMessage, which in API mode leaves the message id in lastCode_.
  lastCode_ = dbCode;
}

void LuTfMessageReporter::ReportCommError(uint32_t code, uintptr_t systemHandle) {
  const std::u16string text = hcy::core().communicationText(systemHandle, code);
  ShowDbMessage(0, text.c_str(), nullptr, 0);
  lastCode_ = code;
}

namespace {

// A database code of a statement or a connection: its host message, or its own message with the detail.
void reportRc(LuTfMessageReporter& r, uint32_t dbCode, const hcy::DcMessageSource* source,
              std::u16string_view detail, bool fromStatement) {
  uint32_t insertFlag = 0;
  const std::u16string d(detail);
  // For example, 32004 is a host code and its record is read from the source; 32313 shows message
  // 6052 with the detail as its insert; 32600 shows 6083 and ignores the detail, as its flag is 0.
  if (luTfIsHostMessageRc(dbCode, &insertFlag))
    r.ReportHostMessage(dbCode, source, detail, 0, fromStatement);
  else
    r.ShowDbMessage(luTfDbMessageId(static_cast<int32_t>(dbCode)), nullptr, d.c_str(), insertFlag);
  // Runs last so that the database code replaces whatever the nested reports stored, including the
  // message id set by ReportHostMessage.
  r.SetLastCode(dbCode);
}

}  // namespace

void LuTfMessageReporter::ReportStatementRc(uint32_t dbCode, const hcy::DcMessageSource* statement,
                                            std::u16string_view detail) {
  reportRc(*this, dbCode, statement, detail, true);
}

void LuTfMessageReporter::ReportConnectionRc(uint32_t dbCode, const hcy::DcMessageSource* connection,
                                             std::u16string_view detail) {
  reportRc(*this, dbCode, connection, detail, false);
}

// Reads the host's record and combines it with the code's own message. A null source leaves the
// record empty, which is handled like a host that gave no message id. If reading fails, that
// failure is reported in place of the host message.
void LuTfMessageReporter::ReportHostMessage(uint32_t dbCode, const hcy::DcMessageSource* source,
                                            std::u16string_view detail, uint32_t insertKind, bool) {
  const uint32_t id = luTfDbMessageId(static_cast<int32_t>(dbCode));
  hcy::DcMessageRecord record;
  try {
    if (source) record = source->messageRecord();
  } catch (const DcCommException& e) {
    ReportCommError(static_cast<uint32_t>(e.code()), systemHandle_);
    return;
  } catch (const DcException& e) {
    ReportDbRc(static_cast<uint32_t>(e.code()));
    return;
  }

  const std::u16string d(detail);
  const char16_t* insert = detail.empty() ? nullptr : d.c_str();
  // A search from position 0 can match only at the start, so this is a prefix test and ids that
  // continue after these characters match as well.
  const bool replaced = record.messageId.rfind(u"SQL7959", 0) == 0;
  if (IsApiMode()) {
    if (record.messageId.empty()) {
      // No host message to pass on: the code's own database message goes to the caller instead.
      ShowDbMessage(id, nullptr, insert, insertKind);
      lastCode_ = id;
      return;
    }
    const std::u16string first = record.messageId + u" - " + record.firstLevelText;
    // Only the first-level text is queued; the second level is kept beside it as the last message
    // text.
    if (!record.secondLevelText.empty()) SetLastMessageText(record.secondLevelText.c_str());
    ReportText(hcy::kMessageClassError, first.c_str(),
               replaced ? kLuTfRcHostMessageNotShown : kLuTfRcHostMessage);
    // Set after ReportText, since Queue has just stored the code it was given.
    lastCode_ = replaced ? kLuTfRcHostMessageReplaced : id;
    return;
  }

  std::u16string hostText;
  if (replaced) {
    hostText = luTfLoadMessage(kReplacedHostTextId, 1024) + u"\r\n";
  } else if (!record.messageId.empty()) {
    hostText = record.messageId + u" - " + record.firstLevelText;
    if (!record.secondLevelText.empty()) hostText += u"\r\n" + record.secondLevelText;
  }
  // Id 0 leaves the replacement text standing alone. Otherwise the box holds the code's own
  // message, a line break, then the host's id and texts.
  ShowDbMessage(replaced ? 0 : id, hostText.empty() ? nullptr : hostText.c_str(), insert, insertKind);
  // The replaced text is shown without a message id of its own, but the host's error stays an error.
  lastCode_ = id;
}

// The code is signed so that -704 can match: callers hold it unsigned as 4294966592, and the cast
// turns it back.
uint32_t luTfDbMessageId(int32_t dbCode) {
  struct Pair {
    int32_t code;
    uint32_t id;
  };
  static constexpr Pair kMap[] = {
      {32004, 6035}, {32005, 6037}, {32006, 6039}, {32007, 6041}, {32008, 6043}, {32009, 6045},
      {32010, 6047}, {32011, 6049}, {32100, 6036}, {32101, 6038}, {32102, 6040}, {32103, 6042},
      {32104, 6044}, {32105, 6046}, {32106, 6048}, {32107, 6050}, {32200, 6053}, {32300, 6032},
      {32308, 6034}, {32312, 6099}, {32313, 6052}, {32316, 6070}, {32317, 6071}, {32318, 6074},
      {32319, 6079}, {32320, 6080}, {32326, 6017}, {32600, 6083}, {-704, 6082},  {6107, 6052},
  };
  for (const auto& p : kMap) {
    if (p.code == dbCode) return p.id;
  }
  // Also the answer for host codes without an entry, such as 32000 to 32003.
  return 6014;
}

// Tells whether a code's text must come from the host. The flag is set only for codes that are not
// host codes and whose own message takes an insert; 32312 is a host code and lies in the gap
// between the two insert ranges.
bool luTfIsHostMessageRc(uint32_t dbCode, uint32_t* insertFlag) {
  const bool host =
      (dbCode >= 32000 && dbCode <= 32011) || (dbCode >= 32100 && dbCode <= 32107) || dbCode == 32312;
  const bool takesInsert = dbCode == 32200 || dbCode == 32300 || dbCode == 32301 ||
                           (dbCode >= 32303 && dbCode <= 32311) || (dbCode >= 32313 && dbCode <= 32322);
  if (insertFlag) *insertFlag = !host && takesInsert ? 1 : 0;
  return host;
}

// Loads and frees the module within the call, independent of any reporter. The text is empty if
// the load fails, and inserts are left unfilled.
std::u16string& luTfGetDbMessageText(std::u16string& out, uint32_t dbCode) {
  out.clear();
  hcy::Module* module = nullptr;
  if (!loadDbModule(hcy::kNoWindow, &module)) return out;
  out = luTfLoadModuleString(module, luTfDbMessageId(static_cast<int32_t>(dbCode)), 4096);
  hcy::modules().free(module);
  return out;
}

// Always returns the code it was given; a failed read shows only in the report and in an empty
// record, which replaces the caller's previous contents.
uint32_t luTfGetStatementMessage(LuTfMessageReporter* reporter, uint32_t code,
                                 const hcy::DcMessageSource& statement, hcy::DcMessageRecord* record) {
  std::optional<LuTfMessageReporter> own;
  // The stand-by reporter has no window, so its messages go to the console; it lives in the
  // optional until the function returns.
  if (!reporter) reporter = &own.emplace(kLuTfModeInteractive, hcy::kNoWindow, 0);
  hcy::DcMessageRecord copy;
  try {
    copy = statement.messageRecord();
  } catch (const DcCommException& e) {
    reporter->ReportCommError(static_cast<uint32_t>(e.code()), 0);
  } catch (const DcException& e) {
    reporter->ReportDbRc(static_cast<uint32_t>(e.code()));
  }
  if (record) *record = std::move(copy);
  return code;
}

namespace hcy {

// The result is 0 in API mode, where no button exists, and otherwise what the box function
// returns; a null reporter takes the box path.
int32_t reportOrShow(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code, uint32_t style,
                     const char16_t* insert, uint32_t messageClass) {
  if (reporter && reporter->IsApiMode()) {
    reporter->ReportMessage(messageClass, messageId, kLuTfMessageFile, code, insert);
    return 0;
  }
  return luTfShowMessageInsert(reporter, messageId, kCaptionDataTransfer, style, insert);
}

bool warnOrAsk(LuTfMessageReporter* reporter, uint32_t messageId) {
  const int32_t button =
      reportOrShow(reporter, messageId, 0, kBoxOkCancelWarning, nullptr, kMessageClassWarning);
  if (reporter && reporter->IsApiMode()) return true;
  // Without a window nobody can press OK, so the warning counts as accepted, as it does in API
  // mode; only a real box can answer no.
  return button == kIdOk || !reporter || reporter->OwnerWindow() == kNoWindow;
}

void reportOrShowSystemError(LuTfMessageReporter* reporter, uint32_t systemCode, std::u16string_view insert) {
  if (!reporter) return;
  if (reporter->IsApiMode())
    reporter->ReportSystemError(systemCode, insert);
  else
    reporter->ShowSystemError(insert, systemCode);
}

// The returned code depends on the path: the reporter's last code in API mode, kLuTfRcOutOfMemory
// when boxMessage is 0 and no box is wanted, and otherwise boxMessage itself, which serves as both
// text id and result.
uint32_t reportOutOfMemory(LuTfMessageReporter* reporter, uint32_t boxMessage) {
  if (reporter && reporter->IsApiMode()) {
    reporter->ReportMessage(kMessageClassError, kCoreOutOfMemoryMessage, kLuTfCoreMessageFile,
                            kLuTfRcOutOfMemory, nullptr);
    return reporter->LastCode();
  }
  if (boxMessage == 0) return kLuTfRcOutOfMemory;
  luTfShowMessage(reporter ? reporter->OwnerWindow() : kNoWindow, boxMessage, kCaptionDataTransfer,
                  kBoxError);
  return boxMessage;
}

}  // namespace hcy
