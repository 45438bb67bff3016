// The SELECT of a download: built from the request's clauses, its member overrides made, and prepared,
// described and opened on the host.
#include <new>

#include "foundation/globals.hpp"
#include "foundation/names.hpp"
#include "foundation/trace.hpp"
#include "hostdb/rqs.hpp"
#include "hostdb/rqs_holder.hpp"
#include "hostdb/rqs_report.hpp"
#include "requests/sql_fold.hpp"

namespace hcy {
namespace {

constexpr uint32_t kMsgTooLong = 13;
constexpr uint32_t kMsgOutOfMemoryBox = 33;
constexpr uint32_t kMsgBadNameBox = 36;
constexpr uint32_t kMsgMixedFiles = 38;
constexpr uint32_t kMsgBadNameApi = 39;
constexpr uint32_t kOpenWindowMessage = 1025;
constexpr uint32_t kOpenedNotice = 5;
constexpr uint32_t kOverrideOption = 128;
// Option values the database library takes for the query.
constexpr uint32_t kQueryOption1 = 140, kQueryOption2 = 10, kQueryOption3 = 0;
// A failure of the catalog look-ups that they reported themselves.
constexpr uint32_t kAlreadyReported = 8000;

const std::u16string kFirstMember = u"*FIRST";

// The host files of the folded list, in order; false when an item does not parse or the list is empty.
bool parseHostFiles(std::u16string_view list, std::vector<LuTfObjectName>* files) {
  files->clear();
  std::u16string text(list);
  char16_t* cursor = text.data();
  for (;;) {
    LuTfObjectName name;
    char16_t* next = nullptr;
    const uint32_t rc = luTfParseObjectName(cursor, &next, &name, 0);
    if (rc == kLuTfNameEmpty) break;
    if (rc != kLuTfNameParsed) return false;
    files->push_back(std::move(name));
    cursor = next;
  }
  return !files->empty();
}

uint32_t reportBadName(LuTfMessageReporter* reporter) {
  return rqsMessage(reporter, kMsgBadNameApi, kLuTfRcBadHostName, kMsgBadNameBox);
}

std::u16string trimmed(std::u16string text) {
  size_t first = 0;
  while (first < text.size() && luTfIsBlank(&text[first])) ++first;
  size_t last = text.size();
  while (last > first && luTfIsBlank(&text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The failure code of a call that reported itself: its last code, or the code that says so.
uint32_t reportedFailure(LuTfMessageReporter* reporter) {
  return reporter->LastCode() != 0 ? reporter->LastCode() : kAlreadyReported;
}

// "*" over source files becomes their data columns; source and data files mixed are refused.
uint32_t selectListOfStar(LuTfMessageReporter* reporter, DbInfo* holder, const std::vector<LuTfObjectName>& files,
                          const LuTfRequestProperties* properties, std::u16string* selectList) {
  bool anySource = false;
  bool anyData = false;
  for (const LuTfObjectName& file : files) {
    const std::u16string text = file.library.empty() ? file.file : file.library + u"/" + file.file;
    bool isSource = false;
    const uint32_t rc = holderFileKind(reporter, *holder, text, &isSource, properties);
    // The look-up ends without a row for a file that does not exist (and has said so): that is a
    // failure of the request, never a query that opened on no rows.
    if (rc == static_cast<uint32_t>(kDcEndOfData) || rc == static_cast<uint32_t>(kDcNoRow)) {
      return kLuTfRcHostFileNotFound;
    }
    if (rc != 0) return rc;
    (isSource ? anySource : anyData) = true;
  }
  if (anySource && anyData) return rqsMessage(reporter, kMsgMixedFiles, kLuTfRcMixedSourceFiles, kMsgMixedFiles);
  if (anySource) {
    // A list that could not be had is a failure, never an open statement.
    if (!holderSourceDataFields(reporter, *holder, files.back(), properties, selectList) || selectList->empty()) {
      return reportedFailure(reporter);
    }
  }
  return 0;
}

// Overrides the file to its member and keeps the override in the holder. A failure removes every
// override of the transfer again.
uint32_t overrideMember(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* holder,
                        const LuTfRequestProperties* properties, const LuTfObjectName& parsed) {
  LuTfObjectName name{parsed.library, parsed.file, parsed.member, {}};
  const bool longNames = properties ? properties->DisSysName == 0 : true;
  if (name.library.empty() &&
      !holderFindLibrary(reporter, *holder, name.file, name.member, longNames, &name.library)) {
    const uint32_t rc = reportedFailure(reporter);
    holderRollBackOverrides(reporter, *holder, record->systemName);
    return rc;
  }
  holderSystemNames(reporter, *holder, properties, &name, record->systemName);

  DcCatalogRequest& catalog = holderCatalog(*holder);
  int32_t rc = rqsGuarded(reporter, nullptr, holderSystemHandle(*holder), [&] {
    const int32_t code = catalog.overrideMember(kOverrideOption, name.file, name.library, name.file, name.member);
    if (code != 0) reporter->ReportConnectionRc(static_cast<uint32_t>(code), &catalog, record->systemName);
    return code;
  });
  if (rc == 0) {
    try {
      holderAddOverride(*holder, name);
      return 0;
    } catch (const std::bad_alloc&) {
      rc = static_cast<int32_t>(reportOutOfMemory(reporter, kMsgOutOfMemoryBox));
      // The override stands on the host but is not in the list: remove it with the others.
      try {
        catalog.removeOverride(0, name.file);
      } catch (const DcException&) {
      }
    }
  }
  holderRollBackOverrides(reporter, *holder, record->systemName);
  return static_cast<uint32_t>(rc);
}

// Builds the statement text from the clauses and makes the overrides; 0 or a reported failure.
uint32_t buildStatement(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSqlClauses& sql,
                        DbInfo* holder, const LuTfRequestProperties* properties) {
  // A host file list that does not parse gives its own message and number, never the one of memory.
  std::vector<LuTfObjectName> files;
  if (!parseHostFiles(foldSqlClause(sql.HostFile), &files)) return reportBadName(reporter);
  LuTfSelectClauses converted;
  if (!luTfRqsConvertSelect(reporter, record, sql, &converted)) {
    return reporter->IsApiMode() ? reporter->LastCode() : kMsgOutOfMemoryBox;
  }

  std::u16string selectList = trimmed(foldSqlClause(converted.select));
  if (selectList == u"*") {
    const uint32_t rc = selectListOfStar(reporter, holder, files, properties, &selectList);
    if (rc != 0) return rc;
  }

  std::vector<SelectTable> tables;
  for (const LuTfObjectName& file : files) tables.push_back({file.library, file.file});
  std::u16string text;
  if (buildSelectText(sql, converted, selectList, tables, &text) != SelectTextResult::Ok) {
    return rqsMessage(reporter, kMsgTooLong, kLuTfRcTooLong, kMsgTooLong);
  }

  for (const LuTfObjectName& file : files) {
    if (file.member == kFirstMember) continue;
    const uint32_t rc = overrideMember(reporter, record, holder, properties, file);
    if (rc != 0) return rc;
  }
  record->statement = std::move(text);
  return 0;
}

uint32_t nameOption(const LuTfRequestProperties* properties) {
  if (properties) return properties->UseAlias ? kDcNamesLong : kDcNamesSystem;
  return luTfIniUseFieldNames() ? kDcNamesSystem : kDcNamesLong;
}

}  // namespace
}  // namespace hcy

using namespace hcy;

bool luTfRqsConvertSelect(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSqlClauses& sql,
                          LuTfSelectClauses* out) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsConvertSelect", &ok);
  std::vector<LuTfObjectName> files;
  try {
    record->workText = foldSqlClause(sql.HostFile);
    if (!parseHostFiles(record->workText, &files)) {
      reportBadName(reporter);
      return ok;
    }
    std::vector<std::u16string> names;
    for (const LuTfObjectName& file : files) names.push_back(qualifierName(file.file));
    convertClauses(sql, names, out);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory(reporter);
    return ok;
  }
  ok = true;
  return ok;
}

bool luTfRqsBuildJoinByList(LuTfMessageReporter* reporter, std::u16string_view hostFileList,
                            std::vector<std::u16string>* names) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsBuildJoinByList", &ok);
  std::vector<LuTfObjectName> files;
  if (!parseHostFiles(hostFileList, &files)) {
    reportBadName(reporter);
    return ok;
  }
  for (const LuTfObjectName& file : files) {
    names->push_back(tableReference({file.library, file.file}));
    if (luTfTracing()) LuTfTraceLine() << "Join by string is: " << names->back();
  }
  ok = true;
  return ok;
}

uint32_t luTfRqsSelect(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSqlClauses& sql,
                       DbInfo* dbInfo, const LuTfRequestProperties* properties, uint32_t crtOpt, uint32_t) {
  uint32_t rc = 0;
  LuTfTraceScope scope("luTfRqsSelect", &rc);
  record->codePageKind = 3;
  record->statement.clear();
  try {
    if (properties && properties->SQLStmt) {
      // The request's own statement goes to the host as written, when it fits the statement text.
      if (sql.SQLSelect.size() > kStatementTextLimit) {
        rc = rqsMessage(reporter, kMsgTooLong, kLuTfRcTooLong, kMsgTooLong);
        return rc;
      }
      record->statement = sql.SQLSelect;
    } else {
      rc = buildStatement(reporter, record, sql, dbInfo, properties);
      if (rc != 0) return rc;
    }
  } catch (const std::bad_alloc&) {
    rc = reportOutOfMemory(reporter, kMsgOutOfMemoryBox);
    return rc;
  }
  if (luTfTracing()) LuTfTraceLine() << "Select statement is: " << record->statement;

  rc = luTfDBASelectRequest(reporter, record, dbInfo, crtOpt, properties);
  if (rc != 0) {
    try {
      holderStatement(*dbInfo).closeCursor();
    } catch (const DcException&) {
    }
  } else if (reporter->IsApiMode()) {
    reporter->NotifyOwner(kOpenWindowMessage, kOpenedNotice, 0);
  }
  return rc;
}

uint32_t luTfDBASelectRequest(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint32_t crtOpt,
                              const LuTfRequestProperties* properties) {
  uint32_t rc = 0;
  LuTfTraceScope scope("luTfDBASelectRequest", &rc);
  DcStatement& statement = holderStatement(*dbInfo);
  rc = static_cast<uint32_t>(rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&] {
    const DcSqlText text(record->statement);
    const int32_t code = statement.prepareDescribeOpen(kQueryOption1, kQueryOption2, kQueryOption3, text,
                                                       nameOption(properties));
    if (code == 0) return code;
    // With CrtOpt 3 a query that opens on no rows is not an error: its code tells the caller, unreported.
    if (crtOpt == 3 && code == kDcEndOfData) return code;
    reporter->ReportStatementRc(static_cast<uint32_t>(code), &statement, record->systemName);
    return code;
  }));
  return rc;
}
