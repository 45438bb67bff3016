// The upload engine: policy, host file name, the PC file, the statement holder, code pages, the library
// and file to use, the table or member made as the request asks, the record loop, and the member
// override removed again. Also the host commands that create a table like another and set file and
// member texts.
#include "hcytfutl/send.h"

#include <algorithm>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/catalog.h"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/names.h"
#include "hcytfutl/requests.h"
#include "hostdb/catalog.hpp"
#include "hostdb/db_report.hpp"
#include "hostdb/sql_names.hpp"
#include "platform/files.hpp"
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "transfer/file_code_page.hpp"
#include "transfer/rcs.hpp"
#include "transfer/send.hpp"
#include "transfer/engine_policy.hpp"

namespace hcy {

// Accepts one to ten letters, digits and the signs $ # @ _ and dot, so a blank, slash, parenthesis
// or apostrophe makes a name fail. runTextCommand relies on this, since it puts names into a
// command without quoting.
bool isCommandName(std::u16string_view name) {
  if (name.empty() || name.size() > 10) return false;
  // These hold an asterisk, which the loop below refuses, so they pass before it. The match is
  // exact: *first in lower case fails.
  if (name == u"*FIRST" || name == u"*LIBL" || name == u"*CURLIB") return true;
  // Digits are refused in first place only: A1 passes, 1A does not.
  if (name[0] >= u'0' && name[0] <= u'9') return false;
  for (char16_t c : name) {
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool digit = c >= u'0' && c <= u'9';
    if (!letter && !digit && c != u'$' && c != u'#' && c != u'@' && c != u'_' && c != u'.') return false;
  }
  return true;
}

// The result is meant to stand inside an SQL literal, so quotes are doubled for two readers. The
// marks around the text become two each and an apostrophe within it becomes four: it's gives
// TEXT(''it''''s''). The head is copied as it is and must hold no apostrophe.
std::u16string textCommand(std::u16string_view head, std::u16string_view text) {
  std::u16string command(head);
  command += u" TEXT(''";
  for (char16_t c : text) {
    if (c == u'\'') command += u"''''";
    else command += c;
  }
  command += u"'')";
  return command;
}

// Gives the command together with its length once SQL has undone the outer doubling. The two marks
// around the text lose one character each, and an apostrophe in the text shrinks from four to two.
// With a hostLength of 33 and the text it's, the length is 33 - 2 - 2 = 29. The text must be the
// same raw text that textCommand was given.
std::u16string commandCall(std::u16string_view command, uint32_t hostLength, std::u16string_view text) {
  const auto apostrophes = static_cast<int64_t>(std::count(text.begin(), text.end(), u'\''));
  // Signed 64-bit arithmetic, so that a small hostLength cannot wrap round to a huge one.
  const int64_t length = static_cast<int64_t>(hostLength) - 2 - 2 * apostrophes;
  const float asFloat = static_cast<float>(length);
  // QCMDEXC takes the length as a decimal with 15 digits, 5 of them after the point. The width of
  // 16 counts the point too, so 29 is written 0000000029.00000.
  return u"CALL QSYS/QCMDEXC('" + std::u16string(command) + u"', " +
         luTfFormatWString(u"%016.5f", static_cast<double>(asFloat)) + u")";
}

}  // namespace hcy

namespace {

using namespace hcy::upload;
constexpr uint32_t kCatalogOption = 128;
constexpr uint32_t kSourceFileOption = 240;
// A host file name of 261 characters is still parsed by run(); one of 262 is refused.
constexpr size_t kHostFileChars = 261;
// From this host release on, longNames() is true and library names can be looked up for their
// system names.
constexpr uint32_t kLongNameRelease = 0x070100;

constexpr uint32_t kFunctionApi = 4201;
constexpr uint32_t kFunctionWindow = 3221;
constexpr uint32_t kFunctionNoWindow = 3231;
constexpr uint32_t kFunctionCreate = 3131;
constexpr uint32_t kFunctionMember = 3211;

constexpr uint32_t kMsgPcFileMissing = 23;
constexpr uint32_t kMsgBadHostName = 39;
constexpr uint32_t kMsgBadReference = 40;
constexpr uint32_t kMsgLibraryNotFound = 41;
constexpr uint32_t kMsgMemberFirst = 45;
constexpr uint32_t kMsgNoDescription = 50;
constexpr uint32_t kMsgMemberRefused = 474;

// When this bit is set in ShowWarnings, run() leaves out the warning about a missing description.
constexpr uint32_t kWarnNoDescriptionBox = 0x1;

// The administration policy for one function. `windowFunction` and `noWindowFunction` are asked
// outside API mode.
bool allowed(LuTfMessageReporter* reporter, const hcy::HostSystem* system, uint32_t apiFunction,
             uint32_t windowFunction, uint32_t noWindowFunction, bool askWithWindow) {
  return luTfEngineAllowed(reporter, reporter->IsApiMode(), reporter->OwnerWindow(), system, apiFunction,
                           windowFunction, noWindowFunction, askWithWindow);
}


// Both forms mean that no particular member was asked for. Callers then make no override, and
// prepareHost refuses to add a member.
bool isFirst(const std::u16string& member) { return member.empty() || hcy::iequals(member, u"*FIRST"); }

// A refused member request or override: 32009 in API mode is the member message, anything else the
// connection's report.
void reportMemberResult(LuTfMessageReporter* reporter, int32_t rc, hcy::DcCatalogRequest& catalog,
                        const std::u16string& hostName) {
  if (reporter->IsApiMode() && rc == hcy::kDcMemberNotFound) {
    reporter->ReportMessage(kErrorClass, kMsgMemberRefused, kLuTfMessageFile, kLuTfRcMemberOverride, nullptr);
  } else {
    reporter->ReportConnectionRc(static_cast<uint32_t>(rc), &catalog, hostName);
  }
}

// Runs one host statement on a statement of its own; false after the report.
bool runStatement(LuTfMessageReporter* reporter, LuTfDBConnection* connection, const std::u16string& sql) {
  if (!connection) return false;
  // Created outside the try block because the handler still reads the last code from it.
  auto statement = hcy::hostDatabase().createStatement();
  try {
    int32_t rc = statement->attach(connection->DatabaseConnection());
    hcy::DcSqlText text(sql);
    hcy::DcPrepareOptions options;
    options.text = &text;
    // Each step runs only while rc is 0, so the report below shows the first step that failed.
    if (rc == 0) rc = statement->prepare(options);
    if (rc == 0) rc = statement->execute(128, 241, 0, 6);
    if (rc != 0) {
      reporter->ReportStatementRc(static_cast<uint32_t>(rc), statement.get(), u"");
      return false;
    }
  } catch (const DcException& e) {
    hcy::reportDbException(*reporter, e, *statement, statement->lastCode(),
                           connection->DatabaseConnection().system(), true);
    return false;
  }
  return true;
}

// A host command with a text parameter: the names must be command names, so that nothing of them
// can be read as a further parameter.
bool runTextCommand(LuTfMessageReporter* reporter, LuTfDBConnection* connection, const char16_t* verb,
                    const std::u16string& library, const std::u16string& file, const char16_t* rest,
                    const std::u16string& text) {
  if (!connection || (!library.empty() && !hcy::isCommandName(library)) || !hcy::isCommandName(file)) {
    hcy::reportOrShow(reporter, kMsgBadHostName, kLuTfRcBadHostName);
    return false;
  }
  std::u16string head = verb;
  head += u" FILE(";
  if (!library.empty()) head += library + u"/";
  head += file + u")" + rest;
  const std::u16string command = hcy::textCommand(head, text);
  const uint32_t length = connection->DatabaseConnection().sqlLength(command);
  return runStatement(reporter, connection, hcy::commandCall(command, length, text));
}

}  // namespace

// The request's numbers do not run in the same order as the host call's, so they are mapped one by
// one. Zero and values above 3 end as 2.
uint32_t hcy::creationAuthority(uint32_t objAuth) {
  switch (objAuth) {
    case 1: return 4;
    case 2: return 1;
    case 3: return 3;
    default: return 2;
  }
}

bool luTfCrtTblBasedOn(LuTfMessageReporter* reporter, LuTfDBConnection* connection, const std::u16string& library,
                       const std::u16string& file, const std::u16string& refLibrary,
                       const std::u16string& refFile) {
  bool ok = false;
  LuTfTraceScope trace("luTfCrtTblBasedOn", &ok);
  // Each name stays one name in the statement, whatever it holds.
  std::u16string sql = u"CREATE TABLE ";
  if (!library.empty()) sql += hcy::tableNamePart(library) + u"/";
  sql += hcy::tableNamePart(file) + u" LIKE " + hcy::tableNamePart(refLibrary) + u"/" + hcy::tableNamePart(refFile);
  ok = runStatement(reporter, connection, sql);
  return ok;
}

// Sets the text of the first member, whichever that is. The file must be given by a name of at
// most ten characters, because it goes into a command.
bool luTfChgDefaultMbrTxt(LuTfMessageReporter* reporter, LuTfDBConnection* connection,
                          const std::u16string& library, const std::u16string& file, const std::u16string& text) {
  bool ok = false;
  LuTfTraceScope trace("luTfChgDefaultMbrTxt", &ok);
  ok = runTextCommand(reporter, connection, u"CHGPFM", library, file, u" MBR(*FIRST)", text);
  return ok;
}

bool luTfChgDefaultFileTxt(LuTfMessageReporter* reporter, LuTfDBConnection* connection,
                           const std::u16string& library, const std::u16string& file, const std::u16string& text) {
  bool ok = false;
  LuTfTraceScope trace("luTfChgDefaultFileTxt", &ok);
  ok = runTextCommand(reporter, connection, u"CHGPF", library, file, u"", text);
  return ok;
}

namespace {

// One object serves one upload. parsed_ keeps the name as the request gave it, while library_ and
// file_ hold the names used towards the host. run() fills parsed_ first, attaches info_, then lets
// prepareHost settle the names and the member before the records are sent. The request, status and
// reporter are borrowed and must outlive the object.
class StartSend {
 public:
  StartSend(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfTransferStatus* status,
            LuTfSendProgress progress)
      : reporter_(reporter),
        request_(request),
        status_(status),
        progress_(progress),
        session_(request->session),
        properties_(request->properties),
        api_(reporter->IsApiMode()) {}

  // The run with the database exceptions reported: the result is then the exception's code. The holder
  // goes with the engine and takes a member override made for the run with it.
  uint32_t guardedRun();

 private:
  uint32_t run();
  uint32_t abort();
  bool prepareHost();
  bool resolveNames();
  bool overrideToMember();
  bool createFile();
  bool keepNamedMember();
  hcy::DcCatalogRequest& catalog() { return info_.Catalog(); }
  LuTfDBConnection* connection() { return &session_->Connection(); }
  bool longNames() { return connection()->HostRelease() >= kLongNameRelease; }

  LuTfMessageReporter* reporter_;
  LuTfSendRequest* request_;
  LuTfTransferStatus* status_;
  LuTfSendProgress progress_;
  LuTfHostSession* session_;
  LuTfRequestProperties& properties_;
  bool api_;
  DbInfo info_;
  LuTfObjectName parsed_;
  std::u16string library_;
  std::u16string file_;
  // Set only after the host accepted the override, so run() does not remove one that was refused.
  bool overridden_ = false;
  // Tells abort() whether the code pages in the holder need to be put back.
  bool codePagesSet_ = false;
};

uint32_t StartSend::guardedRun() {
  try {
    return run();
  } catch (const DcException& e) {
    // The catalog's last code is read for the report before abort() works on the holder again. The
    // 0 that abort() returns is dropped, so the caller gets the exception's code.
    const uint32_t code = hcy::reportDbException(*reporter_, e, catalog(), catalog().lastCode(),
                                                 session_->System(), false);
    abort();
    return code;
  }
}

// Returns 0 so that run() can leave with "return abort()". A run refused before the code pages
// were set leaves the holder untouched here.
uint32_t StartSend::abort() {
  if (codePagesSet_) luTfSetCodePages(&info_, kLuTfCodePageAnsi, 0, 0);
  status_->success = 0;
  return 0;
}

// Sends later statements on file_ to the named member. It needs the names from resolveNames and a
// member other than *FIRST.
bool StartSend::overrideToMember() {
  const int32_t rc = catalog().overrideMember(kCatalogOption, file_, library_, file_, parsed_.member);
  if (rc != 0) {
    reportMemberResult(reporter_, rc, catalog(), request_->HostName);
    return false;
  }
  overridden_ = true;
  // Kept in the holder too: a failure on the way out removes it with the holder.
  info_.AddOverride(LuTfObjectName{library_, file_, parsed_.member, u""});
  return true;
}

// Only the named member stays in the new file.
bool StartSend::keepNamedMember() {
  std::vector<LuTfCatalogEntry> members;
  const uint32_t listed =
      luTfGetObjectList(reporter_, library_ + u"/" + file_, connection(), &members,
                        properties_.DisSysName == 0 ? 1 : 0, properties_.DispLongSchemaName);
  bool found = false;
  // A listing that fails does not end the run: no member is touched, found stays false and the
  // named member is added below.
  if (listed == 0) {
    for (const LuTfCatalogEntry& entry : members) {
      const std::u16string name(entry.Name, hcy::wideLength(entry.Name));
      if (hcy::iequals(name, parsed_.member)) {
        found = true;
        continue;
      }
      // The first refusal ends the run, and requests already carried out for earlier members are
      // not undone.
      const int32_t rc = catalog().memberRequest(kCatalogOption, library_, file_, name);
      if (rc != 0) {
        reportMemberResult(reporter_, rc, catalog(), request_->HostName);
        return false;
      }
    }
  }
  // luTfChgDefaultMbrTxt addresses *FIRST, which is the named member only because the others have
  // gone by now. When the member is added below, the text goes along with that request.
  if (found) {
    return request_->MbrText.empty() ||
           luTfChgDefaultMbrTxt(reporter_, connection(), library_, file_, request_->MbrText);
  }
  const int32_t rc = catalog().addMember(kCatalogOption, library_, file_, parsed_.member, request_->MbrText);
  if (rc != 0) {
    reportMemberResult(reporter_, rc, catalog(), request_->HostName);
    return false;
  }
  return true;
}

bool StartSend::createFile() {
  const uint32_t authority = hcy::creationAuthority(request_->ObjAuth);
  if (request_->UseFDF) {
    LuTfObjectName reference;
    const char16_t* cursor = request_->FRFFile.c_str();
    if (!luTfParseObjectListItem(nullptr, &cursor, &reference)) {
      hcy::reportOrShow(reporter_, kMsgBadReference, kLuTfRcBadReferenceFile);
      return false;
    }
    if (parsed_.file.size() > 10 || reference.file.size() > 10) {
      if (!luTfCrtTblBasedOn(reporter_, connection(), library_, parsed_.file, reference.library, reference.file))
        return false;
      bool named = true;
      file_ = parsed_.file;
      if (properties_.DisSysName == 0 && parsed_.file.size() > 10) {
        std::u16string system;
        const uint32_t rc = luTfGetSystemFileName(library_, *connection(), parsed_.file, &system);
        named = rc == 0 && !system.empty();
        if (named) file_ = system;
      }
      if (named && !request_->FileText.empty() &&
          !luTfChgDefaultFileTxt(reporter_, connection(), library_, file_, request_->FileText)) {
        return false;
      }
    } else {
      std::u16string refLibrary = reference.library;
      if (properties_.DispLongSchemaName && longNames()) {
        std::u16string system;
        if (luTfGetSystemLibraryName(reference.library, &system, *connection()) == 0 && !system.empty())
          refLibrary = system;
      }
      const int32_t rc = catalog().createFromReference(kCatalogOption, library_, file_, refLibrary, reference.file,
                                                       authority, request_->FileText, 0);
      if (rc != 0) {
        reporter_->ReportConnectionRc(static_cast<uint32_t>(rc), &catalog(), request_->HostName);
        return false;
      }
    }
    request_->sourceFileSwitch = request_->HostFileType == 0 ? 1 : 2;
  } else {
    const std::u16string member = isFirst(parsed_.member) ? std::u16string() : parsed_.member;
    // A length beyond 16 bits stays too long for the host to accept instead of wrapping to a small one.
    const auto recordLength = static_cast<uint16_t>(std::min<uint32_t>(request_->RecLen, 0xFFFF));
    const int32_t rc = catalog().createSourceFile(kSourceFileOption, library_, file_, member,
                                                  recordLength, hcy::kDcCcsidBinary,
                                                  authority, request_->FileText, request_->MbrText);
    if (rc != 0) {
      reporter_->ReportConnectionRc(static_cast<uint32_t>(rc), &catalog(), request_->HostName);
      return false;
    }
    request_->sourceFileSwitch = 1;
  }
  if (!isFirst(parsed_.member)) return keepNamedMember();
  return request_->MbrText.empty() ||
         luTfChgDefaultMbrTxt(reporter_, connection(), library_, file_, request_->MbrText);
}

bool StartSend::resolveNames() {
  library_ = parsed_.library;
  if (library_.empty()) {
    if (!luTfRqsFindLibrary(*reporter_, info_, parsed_.file, parsed_.member, &library_,
                            properties_.DisSysName == 0 ? 1 : 0)) {
      hcy::reportOrShow(reporter_, kMsgLibraryNotFound, kLuTfRcHostFileNotFound);
      return false;
    }
  }
  if (properties_.DispLongSchemaName && longNames()) {
    std::u16string system;
    const uint32_t rc = luTfGetSystemLibraryName(library_, &system, *connection());
    if (rc == kLuTfDbNotFound || rc == kLuTfDbNoData) {
      hcy::reportOrShow(reporter_, kMsgLibraryNotFound, kLuTfRcHostFileNotFound);
      return false;
    }
    if (rc != 0) {
      reporter_->ReportStatementRc(rc, &info_.Statement(), request_->HostName);
      return false;
    }
    if (!system.empty()) library_ = system;
  }
  file_ = parsed_.file;
  if (properties_.DisSysName == 0 && file_.size() > 10) {
    // A lookup that finds nothing keeps the name as given: never an empty or stale name.
    std::u16string system;
    const std::u16string& in = properties_.DispLongSchemaName ? library_ : parsed_.library;
    if (luTfGetSystemFileName(in, *connection(), file_, &system) == 0 && !system.empty()) file_ = system;
  }
  return true;
}

bool StartSend::prepareHost() {
  if (!resolveNames()) return false;
  switch (request_->CrtOpt) {
    case 2:
      // Made with the names in hand, so that it is removed under the name it was made with.
      info_.overridePending = 1;
      info_.pendingOverride = LuTfObjectName{library_, file_, parsed_.member, u""};
      [[fallthrough]];
    case 3:
      if (isFirst(parsed_.member)) return true;
      return overrideToMember();
    case 0: {
      if (isFirst(parsed_.member)) {
        hcy::reportOrShow(reporter_, kMsgMemberFirst, kLuTfRcMemberFirst);
        return false;
      }
      const int32_t rc = catalog().addMember(kCatalogOption, library_, file_, parsed_.member, request_->MbrText);
      if (rc != 0) {
        reportMemberResult(reporter_, rc, catalog(), request_->HostName);
        return false;
      }
      return overrideToMember();
    }
    case 1:
      return createFile();
    default:
      return true;
  }
}

uint32_t StartSend::run() {
  const hcy::HostSystem* system = session_->System();
  if (!allowed(reporter_, system, kFunctionApi, kFunctionWindow, kFunctionNoWindow,
               properties_.skipPolicyQuery != 1)) {
    return abort();
  }
  const uint32_t crtOpt = request_->CrtOpt;
  if (crtOpt == 1 || crtOpt == 2 || crtOpt == 3) {
    const uint32_t function = crtOpt == 1 ? kFunctionCreate : kFunctionMember;
    if (!allowed(reporter_, system, function, function, function, true)) return abort();
  }

  request_->sourceFileSwitch = 0;
  // A name longer than the field is refused rather than cut: a cut name may name another object.
  std::u16string hostFile = request_->HostFile;
  char16_t* cursor = nullptr;
  if (hostFile.size() > kHostFileChars ||
      luTfParseObjectName(hostFile.data(), &cursor, &parsed_, 0) != kLuTfNameParsed) {
    hcy::reportOrShow(reporter_, kMsgBadHostName, kLuTfRcBadHostName, hcy::kBoxWarning);
    return abort();
  }
  // The PC file must be a file: a folder of that name is missing too.
  hcy::FileAttributes attributes;
  if (!hcy::files().attributes(request_->PCFile, &attributes) || attributes.directory) {
    hcy::reportOrShow(reporter_, kMsgPcFileMissing, kLuTfRcPcFileMissing);
    return abort();
  }
  if (crtOpt == 3 && !request_->UseFDF && !(properties_.ShowWarnings & kWarnNoDescriptionBox)) {
    if (!hcy::warnOrAsk(reporter_, kMsgNoDescription)) return abort();
  }

  info_.Attach(session_->Connection(), properties_.ShowWarnings, api_ ? 1 : 0, 0);
  const uint32_t type = request_->PCFileType;
  if (type != kLuTfPcHostData) {
    request_->ConvType = luTfFileTypeCodePage(type, request_->ConvType);
    luTfSetCodePages(&info_, request_->ConvType, request_->OtherCCSID, 0);
    codePagesSet_ = true;
  }
  luTfRcsTranslate65535(info_, *session_, properties_);
  reporter_->NotifyOwner(kNotifyMessage, kLuTfNotifyCodePages, 0);

  if (!prepareHost()) return abort();
  reporter_->NotifyOwner(kNotifyMessage, kLuTfNotifyHostReady, 0);

  const uint32_t result = request_->UseFDF ? luTfSndSendWithFDF(reporter_, request_, &info_, status_, progress_)
                                           : luTfSndSendWithoutFDF(reporter_, request_, &info_, status_, progress_);
  // The override made before the first block is removed too: left on the connection it would lead
  // the session's later statements on any file of that name to this member.
  const bool pendingMade = request_->CrtOpt == 2 && info_.overridePending == 0;
  if (overridden_ || pendingMade) {
    const int32_t rc = catalog().removeOverride(kCatalogOption, file_);
    info_.overrides.clear();
    if (rc != 0) {
      session_->SetState(LuTfHostSession::kFailed);
      reporter_->ReportConnectionRc(static_cast<uint32_t>(rc), &catalog(), request_->HostName);
      return abort();
    }
  }
  luTfSetCodePages(&info_, kLuTfCodePageAnsi, 0, 0);
  codePagesSet_ = false;
  info_.Statement().endWork(0, 0);
  // A run that ended although a stop was asked leaves the stop to the caller to report; a run the stop
  // broke off keeps its code, so that it never reads as done.
  if (api_ && result == 1 && session_->CheckStop()) reporter_->SetLastCode(0);
  if (result != 1) status_->success = 0;
  return result;
}

}  // namespace

// A missing reporter, request or status gives 0 with nothing touched. Without a session the result
// is also 0, but the status is there to be marked as not successful.
HCY_API uint32_t luTfStartSend(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfTransferStatus* status,
                               LuTfSendProgress progress) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfStartSend", &result);
  if (!reporter || !request || !status) return result;
  // A status the reporter already has is kept; the caller's is set only when there is none.
  if (!reporter->Status()) reporter->SetStatus(status);
  if (!request->session) {
    status->success = 0;
    return result;
  }
  // Built only after the session check, since a run uses the session from its first step. Declared
  // after the trace, the engine and its holder are gone before the trace scope ends.
  StartSend engine(reporter, request, status, progress);
  result = engine.guardedRun();
  return result;
}
