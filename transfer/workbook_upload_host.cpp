// The host side of a workbook upload before its rows: system names for long names, and the member
// added, overridden or the file created by the creation option.
#include "transfer/workbook_upload_host.hpp"

#include <memory>
#include <string>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/catalog.h"
#include "hostdb/catalog.hpp"
#include "hostdb/select_text.hpp"
#include "hcytfutl/host_session.h"
#include "platform/hostdb.hpp"
#include "platform/db_errors.hpp"

namespace hcy {
namespace {

constexpr uint32_t kCaption = 1;
constexpr uint32_t kStyleError = 16;
constexpr uint32_t kMsgLibraryNotFound = 41;
constexpr uint32_t kOption = 128;

constexpr uint32_t kMsgBadReference = 40;
constexpr uint32_t kSourceOption = 240;

bool namesMember(const std::u16string& member) {
  return !member.empty() && member != u"*FIRST";
}

uint32_t authorityCode(uint32_t objAuth) {
  switch (objAuth) {
    case 1: return 4;
    case 2: return 1;
    case 3: return 3;
    default: return 2;
  }
}

// Runs one statement that is not a query on a statement of its own; a failure is reported.
bool runStatement(LuTfMessageReporter& reporter, DbInfo& info, const std::u16string& sql,
                  std::u16string_view detail) {
  std::unique_ptr<DcStatement> statement = hostDatabase().createStatement();
  statement->attach(info.Connection()->DatabaseConnection());
  DcSqlText text(sql);
  DcPrepareOptions options;
  options.text = &text;
  int32_t code = statement->prepare(options);
  if (code == 0) code = statement->execute(128, 241, 0, 6);
  if (code != 0) reporter.ReportStatementRc(static_cast<uint32_t>(code), statement.get(), detail);
  return code == 0;
}

// CREATE TABLE ... LIKE for names longer than system names; each name stays one name in the statement.
bool createLike(LuTfMessageReporter& reporter, DbInfo& info, const LuTfObjectName& name,
                const LuTfObjectName& reference, std::u16string_view systemName) {
  return runStatement(reporter, info,
                      u"CREATE TABLE " + tableReference({name.library, name.file}) + u" LIKE " +
                          tableReference({reference.library, reference.file}),
                      systemName);
}

// A name that may stand in a host command as it is: an ordinary system name.
bool commandName(std::u16string_view name) {
  if (name.empty() || name.size() > 10) return false;
  for (char16_t c : name) {
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'$' || c == u'#' || c == u'@' ||
                    c == u'_' || c == u'.';
    if (!ok) return false;
  }
  return true;
}

// The text of a file ("CHGPF") or of its first member ("CHGPFM") through the host's command processor.
// The text is one quoted value of the command, its apostrophes doubled for the command and again for
// the statement; names that are not system names are refused rather than written into the command.
bool changeText(LuTfMessageReporter& reporter, DbInfo& info, const std::u16string& library,
                const std::u16string& file, const std::u16string& text, bool member,
                std::u16string_view systemName) {
  if ((!library.empty() && !commandName(library)) || !commandName(file)) {
    reporter.ReportStatementRc(static_cast<uint32_t>(kDcNotFound), &info.Statement(), systemName);
    return false;
  }
  std::u16string quoted;
  size_t apostrophes = 0;
  for (char16_t c : text) {
    if (c == u'\'') {
      quoted += u"''''";
      ++apostrophes;
    } else {
      quoted += c;
    }
  }
  const std::u16string command = std::u16string(member ? u"CHGPFM" : u"CHGPF") + u" FILE(" +
                                 (library.empty() ? std::u16string() : library + u"/") + file + u")" +
                                 (member ? u" MBR(*FIRST)" : u"") + u" TEXT(''" + quoted + u"'')";
  DcConnection& connection = info.Connection()->DatabaseConnection();
  const int64_t length =
      static_cast<int64_t>(connection.sqlLength(command)) - 2 - 2 * static_cast<int64_t>(apostrophes);
  const std::u16string sql =
      u"CALL QSYS/QCMDEXC('" + command + u"', " +
      widen(luTfFormatString("%016.5f", static_cast<double>(static_cast<float>(length)))) + u")";
  return runStatement(reporter, info, sql, u"");
}

// Creation option 1: the file made (from the reference file with a file description, as a source file
// without one), then only the named member kept.
template <class Refused>
bool createFile(LuTfMessageReporter& reporter, LuTfSendRequest& request, DbInfo& info, LuTfObjectName& name,
                Refused&& refused) {
  DcCatalogRequest& catalog = info.Catalog();
  const uint32_t authority = authorityCode(request.ObjAuth);
  if (request.UseFDF) {
    LuTfObjectName reference;
    const char16_t* cursor = request.FRFFile.c_str();
    if (!luTfParseObjectListItem(nullptr, &cursor, &reference)) {
      luTfShowMessage(reporter.OwnerWindow(), kMsgBadReference, kCaption, kStyleError);
      return false;
    }
    if (name.file.size() > 10 || reference.file.size() > 10) {
      if (!createLike(reporter, info, name, reference, request.HostName)) return false;
      // The new file's system name stands for it in the commands that follow.
      bool named = true;
      if (request.properties.DisSysName == 0 && name.file.size() > 10) {
        std::u16string system;
        named = luTfGetSystemFileName(name.library, *info.Connection(), name.file, &system) == 0 && !system.empty();
        if (named) name.file = system;
      }
      if (named && !request.FileText.empty() &&
          !changeText(reporter, info, name.library, name.file, request.FileText, false, request.HostName))
        return false;
    } else {
      if (request.properties.DispLongSchemaName) {
        std::u16string system;
        if (luTfGetSystemLibraryName(reference.library, &system, *info.Connection()) == 0 && !system.empty())
          reference.library = system;
      }
      const int32_t code = catalog.createFromReference(kOption, name.library, name.file, reference.library,
                                                       reference.file, authority, request.FileText, 0);
      if (code != 0) return refused(code);
    }
    request.sourceFileSwitch = request.HostFileType == 0 ? 1 : 2;
  } else {
    const int32_t code = catalog.createSourceFile(
        kSourceOption, name.library, name.file, namesMember(name.member) ? name.member : std::u16string(),
        static_cast<uint16_t>(request.RecLen), 65535, authority, request.FileText, request.MbrText);
    if (code != 0) return refused(code);
    request.sourceFileSwitch = 1;
  }
  if (!namesMember(name.member)) {
    return request.MbrText.empty() ||
           changeText(reporter, info, name.library, name.file, request.MbrText, true, request.HostName);
  }
  // Only the named member stays; it is added when the creation did not make it.
  std::vector<LuTfCatalogEntry> members;
  const uint32_t listed = luTfGetObjectList(&reporter, name.library + u"/" + name.file, info.Connection(), &members,
                                            request.properties.DisSysName == 0 ? 1 : 0,
                                            request.properties.DispLongSchemaName ? 1 : 0);
  bool found = false;
  if (listed == 0) {
    for (const LuTfCatalogEntry& m : members) {
      if (name.member == m.Name) {
        found = true;
        continue;
      }
      const int32_t code = catalog.memberRequest(kOption, name.library, name.file, m.Name);
      if (code != 0) return refused(code);
    }
  }
  if (found) {
    return request.MbrText.empty() ||
           changeText(reporter, info, name.library, name.file, request.MbrText, true, request.HostName);
  }
  const int32_t code = catalog.addMember(kOption, name.library, name.file, name.member, request.MbrText);
  if (code != 0) return refused(code);
  return true;
}

}  // namespace

bool prepareWorkbookHostFile(LuTfMessageReporter& reporter, LuTfSendRequest& request, DbInfo& info,
                             LuTfObjectName& name, bool* overridden) {
  *overridden = false;
  LuTfDBConnection& connection = *info.Connection();
  const LuTfRequestProperties& p = request.properties;
  if (p.DispLongSchemaName && connection.DatabaseConnection().hostRelease() >= kLongNameRelease) {
    std::u16string system;
    const uint32_t rc = luTfGetSystemLibraryName(name.library, &system, connection);
    if (rc == static_cast<uint32_t>(kDcNotFound) || rc == static_cast<uint32_t>(kDcEndOfData)) {
      luTfShowMessage(reporter.OwnerWindow(), kMsgLibraryNotFound, kCaption, kStyleError);
      return false;
    }
    if (rc != 0) {
      reporter.ReportStatementRc(rc, &info.Statement(), request.HostName);
      return false;
    }
    if (!system.empty()) name.library = system;
  }
  if (p.DisSysName == 0 && name.file.size() > 10) {
    std::u16string system;
    luTfGetSystemFileName(name.library, connection, name.file, &system);
    if (!system.empty()) name.file = system;
  }

  DcCatalogRequest& catalog = info.Catalog();
  auto refused = [&](int32_t code) {
    reporter.ReportConnectionRc(static_cast<uint32_t>(code), &catalog, request.HostName);
    return false;
  };
  auto overrideToMember = [&] {
    const int32_t code = catalog.overrideMember(kOption, name.file, name.library, name.file, name.member);
    if (code != 0) return refused(code);
    *overridden = true;
    return true;
  };
  switch (request.CrtOpt) {
    case 0: {
      const int32_t code = catalog.addMember(kOption, name.library, name.file, name.member, request.MbrText);
      if (code != 0) return refused(code);
      return overrideToMember();
    }
    case 1:
      return createFile(reporter, request, info, name, refused);
    case 2:
    case 3:
      return namesMember(name.member) ? overrideToMember() : true;
    default:
      return true;
  }
}

}  // namespace hcy
