// The database connection of a host session.
#include <string>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/names.h"
#include "hcytfutl/options.h"
#include "hostdb/connection_attributes.hpp"
#include "hostdb/db_report.hpp"
#include "hostdb/fix_level.hpp"
#include "hostdb/library_list.hpp"
#include "hostdb/sql_names.hpp"
#include "platform/core.hpp"
#include "platform/hostdb.hpp"
#include "platform/modules.hpp"
#include "platform/signon.hpp"
#include "platform/ui.hpp"
#include "requests/options.hpp"

namespace {

// Opens, reuses, changes and closes the database connection of a host session. Connect goes
// through Open, which first tries to keep a live connection: Update compares the request with the
// stored attributes and library list and sends what differs. If that is not possible, the
// connection is dropped and built afresh. attributes_ and libraryList_ stand for what the host was
// last given, and later comparisons rest on them, so a change on the host side must be recorded
// there too. Connecting, changing attributes, adding libraries and running statements go through
// guardDb, with separate handlers for communication, host and other database exceptions.
constexpr char16_t kSysBas[] = u"*SYSBAS";
constexpr char16_t kMessageModule[] = u"HCYTFMSG.DLL";
constexpr char16_t kResourceModule[] = u"HCYTFDR.DLL";
constexpr uint32_t kProductString = 102;
constexpr uint32_t kResourceTextChars = 500;
constexpr char16_t kClientRelease[] = u"V7R1M0";

// Messages of the message module and their codes in API mode.
constexpr uint32_t kMsgLibraryListFailed = 466, kCodeLibraryListFailed = 7466;
constexpr uint32_t kMsgLibraryNotAdded = 76, kCodeLibraryNotAdded = 7074;

bool isSysBas(const std::u16string& database) {
  return database == kSysBas;
}

// *SYSBAS is stored as an empty name. SameIasp has a matching case, so a repeated *SYSBAS request
// is not taken for a change.
std::u16string iaspName(const LuTfRequestProperties& p) {
  return isSysBas(p.Database) ? std::u16string() : p.Database;
}

// A string of the resource module, at most kResourceTextChars characters; empty when missing.
std::u16string resourceString(hcy::Module* module, uint32_t id) {
  if (!module) return {};
  // One character more than the limit, for the terminating null.
  char16_t buffer[kResourceTextChars + 1] = {};
  const int n = hcy::modules().loadString(module, id, buffer, kResourceTextChars + 1);
  return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// The resource module for the length of one call.
class ResourceModule {
 public:
  ResourceModule() : module_(hcy::modules().load(kResourceModule)) {}
  ~ResourceModule() {
    if (module_) hcy::modules().free(module_);
  }
  // Two copies would free the same module twice.
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;
  hcy::Module* get() const { return module_; }

 private:
  hcy::Module* module_;
};

void traceSecond(const char16_t* text) {
  if (luTfTracing(luTfSecondTrace)) LuTfTraceLine(luTfSecondTrace) << text;
}

void traceCode(const char16_t* text, int32_t code) {
  if (luTfTracing()) LuTfTraceLine() << text << code;
}

}  // namespace

LuTfDBConnection::LuTfDBConnection()
    : connection_(hcy::hostDatabase().createConnection()),
      attributes_(std::make_unique<hcy::DcAttributes>()) {}

LuTfDBConnection::~LuTfDBConnection() {
  // Disconnect swallows database exceptions, which matters here because an exception leaving a
  // destructor ends the program.
  if (connected_) Disconnect();
}

uint32_t LuTfDBConnection::HostRelease() const {
  return connected_ ? connection_->hostRelease() : 0;
}

// Does not test connected_: Open relies on this when the database connect succeeded but a later
// check failed before the flag was set. Exceptions are dropped, as the connection is being given
// up anyway. The library list goes too, since it described the ended connection.
void LuTfDBConnection::Disconnect() {
  connected_ = 0;
  hcy::guardDb([&] { connection_->disconnect(); }, [](const DcCommException&) {},
               [](const DcHostException&) {}, [](const DcException&) {});
  libraryList_.clear();
}

void LuTfDBConnection::SetPcCodePage(uint32_t codePage) {
  if (attributes_->pcCodePage == codePage) return;
  attributes_->pcCodePage = codePage;
  if (!connected_) return;
  // The code-page services never fail: a connection that cannot take the page keeps its own.
  hcy::guardDb([&] { connection_->applyAttributes(*attributes_); }, [](const DcCommException&) {},
               [](const DcHostException&) {}, [](const DcException&) {});
}

// Changes only the stored attributes; the host sees them with the next connect or applyAttributes.
// The separators are worked out together with their format, because some formats take no separator
// of their own choosing.
void LuTfDBConnection::SetFormatAttributes(const LuTfFormatOptions& o, const LuTfRequestProperties&) {
  hcy::DcAttributes& a = *attributes_;
  a.dateFormat = luTfDateFormatCode(o.dateFormat);
  a.dateSeparator = hcy::dateSeparatorAttribute(o.dateFormat, o.dateSeparator);
  a.timeFormat = luTfTimeFormatCode(o.timeFormat);
  a.timeSeparator = hcy::timeSeparatorAttribute(o.timeFormat, o.timeSeparator);
  a.decimalSeparator = luTfDecimalSepCode(o.decimalSeparator);
  a.ignoreDecimalError = luTfIgnoreDecErrToHostCode(o.IgnoreDecErr);
}

bool LuTfDBConnection::Connect(hcy::HostSystem* system, const LuTfFormatOptions& options,
                               const LuTfRequestProperties& properties, LuTfMessageReporter& reporter,
                               uint32_t applicationKind) {
  // Declared before the scope, which is given its address, so the variable outlives the scope.
  bool connected = false;
  LuTfTraceScope scope("Connect", &connected);
  connected = Open(system, options, properties, reporter, applicationKind);
  return connected;
}

// The reuse test runs from cheap to costly, and Update comes last because it may already change
// the host. When Update returns false the connection may be half changed, so it is not kept: the
// code below disconnects and starts over with fresh attributes.
bool LuTfDBConnection::Open(hcy::HostSystem* system, const LuTfFormatOptions& options,
                            const LuTfRequestProperties& properties, LuTfMessageReporter& reporter,
                            uint32_t applicationKind) {
  // An open connection serves the request when it is open on this very system object and Update says so.
  if (connected_ && connection_->connected() && connection_->system() == system &&
      Update(options, properties, reporter)) {
    return true;
  }
  Disconnect();
  // A null system fails without a report, and by now any former connection has been closed.
  if (!system) return false;

  ResourceModule resources;
  const char16_t* fixed = hcy::applicationName(applicationKind);
  // Kinds without a fixed name take it from the resources: kind 7 has its own string, and any
  // other such kind uses the one of kind 8.
  std::u16string appName =
      fixed ? std::u16string(fixed)
            : resourceString(resources.get(),
                             applicationKind == 7 ? hcy::kAppNameResourceKind7 : hcy::kAppNameResourceKind8);
  const std::u16string product = resourceString(resources.get(), kProductString);
  std::u16string clientVersion = kClientRelease;
  clientVersion += hcy::currentFixLevel();

  *attributes_ = hcy::DcAttributes();
  SetFormatAttributes(options, properties);
  // The reset above assigns into the existing object, so this reference and the pointer in
  // attributes_ mean the same attributes for the rest of the call.
  hcy::DcAttributes& a = *attributes_;
  a.naming = 1;
  a.compression = properties.UseCompression ? 1 : 0;
  a.reservedByte = 0;
  a.longSchemaNames = properties.DispLongSchemaName;
  a.blockingValue = 232;
  a.iasp = iaspName(properties);
  a.trailingValue = 0;
  a.productText1 = a.productText2 = product;
  a.applicationName = a.applicationName2 = appName;
  a.clientVersion = clientVersion;
  // Read once for each new connection; a reused connection keeps the value it was opened with.
  delimitedNames_ = luTfIniUseDelimitedNames() ? 1 : 0;

  return hcy::guardDb(
      [&] {
        const int32_t rc = connection_->connect(*system, a);
        // A code other than OK that is returned counts as a warning and the work goes on; failures
        // come as exceptions.
        if (rc != hcy::kDcOk) traceCode(u"LuTfDBConnection::Connect - dc connect had a warning of ", rc);
        const std::u16string reached = connection_->databaseName();
        // The host may connect to another database than the one asked for. An empty reached name
        // is accepted as not known; a different one is thrown to the last handler below, which
        // reports it and disconnects.
        if (!isSysBas(properties.Database) && !reached.empty() && reached != properties.Database) {
          throw DcException(hcy::kDcIaspNotReached);
        }
        // Must come before the libraries are added, since AddLibrariesToList refuses to work while
        // the flag is 0.
        connected_ = 1;
        if (!AddLibrariesToList(properties.libraryList, 1, reporter)) {
          Disconnect();
          return false;
        }
        // Recorded only after the host took the libraries, so that the next request is compared
        // with what is really in place.
        luTfCopyLibraryList(libraryList_, properties.libraryList);
        // The connect went out before any sort or language settings were stored. If the fresh
        // attributes already match the options, the second host call is saved; otherwise they are
        // filled in and applied.
        if (CheckNLSSOptions(options)) return true;
        if (!SetNLSSOptions(options)) {
          Disconnect();
          return false;
        }
        const int32_t applied = connection_->applyAttributes(a);
        if (applied != hcy::kDcOk)
          traceCode(u"LuTfDBConnection::Connect - dc applyAttributes had a warning of ", applied);
        return true;
      },
      [&](const DcCommException& e) {
        // The connection's own last code is preferred to that of the exception, and it is read
        // before Disconnect, which makes another call on the connection.
        const int32_t code = connection_->lastCode();
        reporter.ReportCommError(static_cast<uint32_t>(code != hcy::kDcOk ? code : e.code()),
                                 hcy::systemHandle(system));
        Disconnect();
        return false;
      },
      [&](const DcHostException& e) {
        const int32_t code = connection_->lastCode();
        reporter.ReportDbRc(static_cast<uint32_t>(code != hcy::kDcOk ? code : e.code()));
        Disconnect();
        return false;
      },
      [&](const DcException& e) {
        reporter.ReportDbRc(static_cast<uint32_t>(e.code()));
        Disconnect();
        return false;
      });
}

// Returning false means that Open must reconnect, not that the request has failed.
bool LuTfDBConnection::Update(const LuTfFormatOptions& options, const LuTfRequestProperties& properties,
                              LuTfMessageReporter& reporter) {
  std::vector<LuTfLibraryEntry> toAdd;
  const uint32_t mask = CompareOptions(options, properties, &toAdd);
  if (mask & kRestart) return false;
  if (mask & kUpdateLibraryList) {
    // Called with report 0, so a refused library stays quiet here: Open then reconnects and adds
    // the full list with reporting on. Only the missing libraries are sent, but the whole request
    // list is recorded afterwards.
    if (!AddLibrariesToList(toAdd, 0, reporter)) return false;
    luTfCopyLibraryList(libraryList_, properties.libraryList);
  }
  if (mask & kChangeAttributes) return ReconfigureConnection(options, properties);
  return true;
}

// Ends at the first attribute that differs, as one bit is enough: ReconfigureConnection goes
// through the settings itself. A library list that needs a restart outranks the rest and returns
// alone.
uint32_t LuTfDBConnection::CompareOptions(const LuTfFormatOptions& o, const LuTfRequestProperties& p,
                                          std::vector<LuTfLibraryEntry>* toAdd) {
  uint32_t mask = 0;
  switch (CompareLibraryList(p.libraryList, toAdd)) {
    case hcy::kLibraryListAdd:
      traceSecond(u"Library list changed - Must update library list");
      mask |= kUpdateLibraryList;
      break;
    case hcy::kLibraryListRestart:
      traceSecond(u"Library list changed - Must restart the server");
      return kRestart;
    default:
      traceSecond(u"Library list was the same");
      break;
  }
  const hcy::DcAttributes& a = *attributes_;
  auto changed = [&](const char16_t* text) {
    traceSecond(text);
    // The mask may already hold the library bit, which is kept, so Update then adds libraries
    // first and changes attributes after.
    return mask | kChangeAttributes;
  };
  if (!SameCompression(p)) return changed(u"Data compression option changed - Must change server attributes");
  if (!SameDateFormat(o.dateFormat)) return changed(u"Date format changed - Must change server attributes");
  if (!SameDateSeparator(o.dateSeparator) || (!hcy::dateFormatTakesSeparator(o.dateFormat) &&
                                              a.dateSeparator != hcy::impliedDateSeparator(o.dateFormat))) {
    return changed(u"Date separator changed - Must change server attributes");
  }
  if (!SameTimeFormat(o.timeFormat)) return changed(u"Time format changed - Must change server attributes");
  if (!SameTimeSeparator(o.timeSeparator) || (!hcy::timeFormatTakesSeparator(o.timeFormat) &&
                                              a.timeSeparator != hcy::impliedTimeSeparator(o.timeFormat))) {
    return changed(u"Time separator changed - Must change server attributes");
  }
  if (!SameDecimalSeparator(o.decimalSeparator)) {
    return changed(u"Decimal separator changed - Must change server attributes");
  }
  if (!SameIgnoreDecimalError(o.IgnoreDecErr)) {
    return changed(u"Ignore decimal data error changed - Must change server attributes");
  }
  if (!SameSortSequence(o.SortSeq)) return changed(u"Sort sequence changed - Must change server attributes");
  if (o.SortSeq == 2 && !SameSortTable(o.SortTable)) {
    return changed(u"Sort sequence table changed - Must change server attributes");
  }
  // The language counts only for these two sort sequences. Lang 0 asks for the default, stored as
  // an empty ID, so a connection that still holds an ID such as ENU differs from it.
  if (o.SortSeq == 3 || o.SortSeq == 4) {
    if (o.Lang != 0 && !SameLanguageId(o.LangID)) {
      return changed(u"Language ID changed - Must change server attributes");
    }
    if (o.Lang == 0 && !a.languageId.empty()) {
      return changed(u"Language setting changed to default - Must change server attributes");
    }
  }
  if (!SameIasp(p)) return changed(u"IASP changed - Must change server attributes");
  return mask;
}

// Writes the request into the stored attributes first and sends them in one call at the end. After
// a failure the stored values may be ahead of the host; Update then returns false and Open
// rebuilds both.
bool LuTfDBConnection::ReconfigureConnection(const LuTfFormatOptions& options,
                                             const LuTfRequestProperties& properties) {
  bool done = false;
  LuTfTraceScope scope("ReconfigureConnection", &done);
  SetFormatAttributes(options, properties);
  hcy::DcAttributes& a = *attributes_;
  if (!SameCompression(properties)) a.compression = properties.UseCompression == 1 ? 1 : 0;
  // The settings are written only when they differ; a sort table name that cannot be parsed ends
  // the change before anything is sent.
  if (!CheckNLSSOptions(options) && !SetNLSSOptions(options)) return done;
  if (!SameIasp(properties)) a.iasp = iaspName(properties);
  // The caller's reporter is not passed in, so failures here go to an interactive one without an
  // owner window, whatever mode the request runs in.
  LuTfMessageReporter reporter(kLuTfModeInteractive, hcy::kNoWindow, 0);
  done = hcy::guardDb(
      [&] {
        const int32_t rc = connection_->applyAttributes(a);
        if (rc != hcy::kDcOk) {
          traceCode(u"LuTfDBConnection::ReconfigureConnection - dc applyAttributes had a warning of ", rc);
        }
        return true;
      },
      [&](const DcCommException& e) {
        reporter.ReportCommError(static_cast<uint32_t>(e.code()), hcy::systemHandle(connection_->system()));
        return false;
      },
      [&](const DcHostException& e) {
        reporter.ReportDbRc(static_cast<uint32_t>(e.code()));
        return false;
      },
      [&](const DcException& e) {
        reporter.ReportDbRc(static_cast<uint32_t>(e.code()));
        return false;
      });
  return done;
}

// Compares the sort and language settings alone, by the same rules as the end of CompareOptions:
// the table counts only for sort sequence 2, the language only for 3 and 4. A rule changed in one
// place must be changed in the other.
bool LuTfDBConnection::CheckNLSSOptions(const LuTfFormatOptions& o) {
  bool same = false;
  LuTfTraceScope scope("CheckNLSSOptions", &same);
  same = SameSortSequence(o.SortSeq);
  if (same && o.SortSeq == 2) same = SameSortTable(o.SortTable);
  if (same && (o.SortSeq == 3 || o.SortSeq == 4)) {
    same = o.Lang != 0 ? SameLanguageId(o.LangID) : attributes_->languageId.empty();
  }
  return same;
}

// Stores the settings without sending them; the caller applies them. False means a bad sort table
// name, and the sort sequence has been overwritten by then, so the attributes must not be used
// further as they are.
bool LuTfDBConnection::SetNLSSOptions(const LuTfFormatOptions& o) {
  bool set = false;
  LuTfTraceScope scope("SetNLSSOptions", &set);
  hcy::DcAttributes& a = *attributes_;
  a.sortSequence = luTfSortSeqToHostCode(o.SortSeq);
  if (o.SortSeq == 2) {
    // The parser needs writable text, and the options are const.
    std::u16string text = o.SortTable;
    LuTfObjectName name;
    char16_t* cursor = nullptr;
    const uint32_t parsed = luTfParseObjectName(text.data(), &cursor, &name, 0);
    if (parsed == kLuTfNameBad) return set;
    // An empty name is no error: the table and library stored so far stay in place and the result
    // is true.
    if (parsed == kLuTfNameParsed && !name.file.empty()) {
      luTfUpperOutsideQuotes(name.library.data());
      luTfUpperOutsideQuotes(name.file.data());
      // An unqualified table is looked up through the library list: TAB is stored as *LIBL and
      // TAB. This also makes sure that front() below never meets an empty string.
      if (name.library.empty()) name.library = u"*LIBL";
      a.sortTable = name.file;
      a.sortTableLibrary = name.library;
      // A name in quotes keeps its case, so only unquoted ones are raised to upper case.
      if (a.sortTable.front() != u'"') luTfUpperCase(a.sortTable);
      if (a.sortTableLibrary.front() != u'"') luTfUpperCase(a.sortTableLibrary);
    }
  } else if (o.SortSeq == 3 || o.SortSeq == 4) {
    a.languageId = o.Lang != 0 ? o.LangID : std::u16string();
  }
  set = true;
  return set;
}

bool LuTfDBConnection::SameSortSequence(uint32_t sortSeq) {
  return attributes_->sortSequence == luTfSortSeqToHostCode(sortSeq);
}
bool LuTfDBConnection::SameSortTable(const std::u16string& sortTable) {
  // A plain text comparison with library, slash and table as stored. MYLIB/TAB matches a stored
  // MYLIB and TAB; the same table in lower case or without its library does not.
  return attributes_->sortTableLibrary + u"/" + attributes_->sortTable == sortTable;
}
bool LuTfDBConnection::SameLanguageId(const std::u16string& langId) {
  return attributes_->languageId == langId;
}
bool LuTfDBConnection::SameDateFormat(const char16_t* f) {
  return attributes_->dateFormat == luTfDateFormatCode(f);
}
bool LuTfDBConnection::SameDateSeparator(const char16_t* s) {
  return attributes_->dateSeparator == luTfDateSepCode(s);
}
bool LuTfDBConnection::SameTimeFormat(const char16_t* f) {
  return attributes_->timeFormat == luTfTimeFormatCode(f);
}
bool LuTfDBConnection::SameTimeSeparator(const char16_t* s) {
  return attributes_->timeSeparator == luTfTimeSepCode(s);
}
bool LuTfDBConnection::SameDecimalSeparator(const char16_t* s) {
  return attributes_->decimalSeparator == luTfDecimalSepCode(s);
}
bool LuTfDBConnection::SameIgnoreDecimalError(uint8_t ignoreDecErr) {
  return attributes_->ignoreDecimalError == luTfIgnoreDecErrToHostCode(ignoreDecErr);
}
bool LuTfDBConnection::SameCompression(const LuTfRequestProperties& p) {
  // Only switching compression on counts as a change: stored 0 with a request for 1 differs, while
  // stored 1 with a request for 0 is taken as the same.
  return attributes_->compression != 0 || p.UseCompression == 0;
}
bool LuTfDBConnection::SameIasp(const LuTfRequestProperties& p) {
  return p.Database == attributes_->iasp || (isSysBas(p.Database) && attributes_->iasp.empty());
}

// The request is compared with the list recorded at the last success, not with one read from the
// host.
uint32_t LuTfDBConnection::CompareLibraryList(const std::vector<LuTfLibraryEntry>& requestList,
                                              std::vector<LuTfLibraryEntry>* toAdd) {
  return hcy::compareLibraryLists(requestList, libraryList_, toAdd);
}

// Replaces the recorded list only. Nothing is sent to the host, so later comparisons take these
// libraries as already in place.
bool LuTfDBConnection::SetLibraryList(const LuTfFormatOptions&, const LuTfRequestProperties& properties) {
  luTfCopyLibraryList(libraryList_, properties.libraryList);
  return true;
}

bool LuTfDBConnection::AddLibrariesToList(const std::vector<LuTfLibraryEntry>& list, uint8_t report,
                                          LuTfMessageReporter& reporter) {
  bool added = false;
  LuTfTraceScope scope("AddLibrariesToList", &added);
  if (list.empty()) return added = true;
  const bool api = reporter.IsApiMode();
  if (!connected_) {
    if (api && report)
      reporter.ReportMessage(2, kMsgLibraryListFailed, kMessageModule, kCodeLibraryListFailed, nullptr);
    return added;
  }
  auto request = hcy::hostDatabase().createCatalogRequest();
  auto reported = [&](const DcException& e) {
    hcy::reportDbException(reporter, e, *request, request->lastCode(), connection_->system(), false);
    return false;
  };
  added = hcy::guardDb(
      [&] {
        request->attach(*connection_);
        int32_t rc = hcy::kDcOk;
        auto add = [&](const LuTfLibraryEntry& e, uint32_t position, bool front) {
          rc = request->addLibrary(e.name, position);
          if (rc == hcy::kDcOk) return true;
          if (report) {
            LogLibraryFailure(reporter, e.name);
            if (api && front) report = 0;
          }
          return false;
        };
        bool ok = true;
        for (auto it = list.rbegin(); ok && it != list.rend(); ++it) {
          if (it->flag == LuTfLibraryEntry::kFront) ok = add(*it, 0, true);
        }
        for (auto it = list.begin(); ok && it != list.end(); ++it) {
          if (it->flag == LuTfLibraryEntry::kEnd) ok = add(*it, 1, false);
        }
        if (ok) return true;
        if (report) {
          if (api) {
            reporter.ReportMessage(2, kMsgLibraryListFailed, kMessageModule, kCodeLibraryListFailed, nullptr);
          } else {
            hcy::HostSystem* system = connection_->system();
            const std::u16string text = hcy::signOn().connectionResultText(
                rc, request->messageRecord(), system ? system->systemName() : std::u16string());
            hcy::showText(reporter.OwnerWindow(), text.substr(0, 255), hcy::kBoxError);
          }
        }
        return false;
      },
      [&](const DcCommException& e) { return reported(e); },
      [&](const DcHostException& e) { return reported(e); },
      [&](const DcException& e) { return reported(e); });
  return added;
}

// API mode hands the message to the caller's reporter. Otherwise it goes to the history log, with
// the library put in place of %1, and the box that AddLibrariesToList shows afterwards gives the
// reason.
void LuTfDBConnection::LogLibraryFailure(LuTfMessageReporter& reporter, const std::u16string& library) {
  if (reporter.IsApiMode()) {
    reporter.ReportMessage(2, kMsgLibraryNotAdded, kMessageModule, kCodeLibraryNotAdded, library.c_str());
    return;
  }
  hcy::Module* module = hcy::modules().load(kMessageModule);
  if (!module) {
    hcy::core().reportLoadFailure(hcy::kNoWindow, hcy::core().installPath() + kMessageModule, kMessageModule);
    return;
  }
  std::u16string text = luTfLoadModuleString(module, kMsgLibraryNotAdded, 256);
  // The text has been copied into a string by now, so the module can go before it is used.
  hcy::modules().free(module);
  hcy::replaceFirst(text, u"%1", library);
  hcy::writeHistory(hcy::kMessageClassError, text);
}

// Prepares and runs one statement. The output arguments may each be null and are written only on
// failure; after success they keep what they held, so the caller must look at the result first.
int32_t LuTfDBConnection::ExecuteImmediate(const std::u16string& sql, std::u16string* messageId,
                                           int32_t* code, std::u16string* firstLevelText,
                                           std::u16string* secondLevelText, std::u16string* thirdText) {
  int32_t result = 0;
  LuTfTraceScope scope("ExecuteImmediate", &result);
  auto fill = [&](int32_t rc, const hcy::DcMessageRecord& record, bool hostMessage) {
    std::u16string text;
    if (messageId) *messageId = hostMessage ? record.messageId : std::u16string();
    // A host message brings its own code, which is more exact than the return code. A record code
    // of 0 says nothing, so the return code is used instead.
    if (code) *code = hostMessage && record.code != 0 ? record.code : rc;
    if (firstLevelText) {
      *firstLevelText =
          hostMessage ? record.firstLevelText : luTfGetDbMessageText(text, static_cast<uint32_t>(rc));
    }
    if (secondLevelText) *secondLevelText = hostMessage ? record.secondLevelText : std::u16string();
    if (thirdText) *thirdText = hostMessage ? record.thirdText : std::u16string();
    return rc;
  };
  auto statement = hcy::hostDatabase().createStatement();
  result = hcy::guardDb(
      [&] {
        statement->attach(*connection_);
        const hcy::DcSqlText text(sql);
        hcy::DcPrepareOptions prepare;
        prepare.text = &text;
        int32_t rc = statement->prepare(prepare);
        if (rc == hcy::kDcOk) rc = statement->execute();
        if (rc == hcy::kDcOk) return rc;
        uint32_t insertFlag = 0;
        // Not every failing code comes with a host message. When this one does not, the text is
        // looked up locally and the other message fields are emptied.
        return fill(rc, statement->messageRecord(),
                    luTfIsHostMessageRc(static_cast<uint32_t>(rc), &insertFlag));
      },
      [&](const DcCommException& e) {
        const std::u16string text = hcy::core().communicationText(hcy::systemHandle(connection_->system()),
                                                                  static_cast<uint32_t>(e.code()));
        fill(e.code(), {}, false);
        // Replaces the general database text that fill has just written, as the communication text
        // names the failure on this system.
        if (firstLevelText) *firstLevelText = text;
        return e.code();
      },
      [&](const DcHostException& e) { return fill(e.code(), e.messageRecord(), true); },
      [&](const DcException& e) { return fill(e.code(), {}, false); });
  return result;
}

// True only if the request could be made and send returned 0. Without a system or a conversation
// nothing is sent and inOut is left alone.
bool LuTfDBConnection::CallHostServer(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t* inOut,
                                      uint16_t serverId, uint16_t requestId) {
  hcy::HostSystem* system = connection_->system();
  if (!system) return false;
  auto conversation = system->conversation();
  if (!conversation) return false;
  auto request = system->serverRequest(serverId, requestId);
  return request && request->send(value1, value2, value3, inOut) == 0;
}

uint8_t LuTfDBConnection::UseDelimitedNames() {
  return delimitedNames_;
}

HCY_API void luTfCopyLibraryList(std::vector<LuTfLibraryEntry>& destination,
                                 const std::vector<LuTfLibraryEntry>& source) {
  // Copying a list onto itself would lose it, because the clear below would empty the source as
  // well.
  if (&destination == &source) return;
  destination.clear();
  destination.insert(destination.end(), source.begin(), source.end());
}
