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
#include "transfer/send.hpp"

namespace hcy {
namespace {

// Brings the host file into the state the row upload needs, according to the request's creation
// option. prepareWorkbookHostFile first replaces long library and file names by system names, then
// adds or overrides a member or hands over to createFile. The object name is passed by reference
// and changed along the way, so later steps and the caller work with the resolved names. A step
// that fails ends the preparation with false.
constexpr uint32_t kMsgLibraryNotFound = 41;
constexpr uint32_t kOption = 128;

constexpr uint32_t kMsgBadReference = 40;
constexpr uint32_t kSourceOption = 240;

bool namesMember(const std::u16string& member) {
  // An empty name and "*FIRST" both mean that no particular member was asked for.
  return !member.empty() && member != u"*FIRST";
}

// Creation option 1: the file made (from the reference file with a file description, as a source file
// without one), then only the named member kept.
template <class Refused>
bool createFile(LuTfMessageReporter& reporter, LuTfSendRequest& request, DbInfo& info, LuTfObjectName& name,
                Refused&& refused) {
  // Changes name.file when a system name is found, and sets request.sourceFileSwitch once the file
  // exists.
  DcCatalogRequest& catalog = info.Catalog();
  const uint32_t authority = hcy::creationAuthority(request.ObjAuth);
  if (request.UseFDF) {
    LuTfObjectName reference;
    const char16_t* cursor = request.FRFFile.c_str();
    if (!luTfParseObjectListItem(nullptr, &cursor, &reference)) {
      luTfShowMessage(reporter.OwnerWindow(), kMsgBadReference, hcy::kCaptionDataTransfer, hcy::kBoxError);
      return false;
    }
    // Names of more than 10 characters go through luTfCrtTblBasedOn, which takes no text, so the
    // file text is set in a step of its own. Shorter names use the catalog request, which carries
    // text and authority with it.
    if (name.file.size() > 10 || reference.file.size() > 10) {
      if (!luTfCrtTblBasedOn(&reporter, info.Connection(), name.library, name.file, reference.library,
                             reference.file))
        return false;
      // The new file's system name stands for it in the commands that follow.
      bool named = true;
      if (request.properties.DisSysName == 0 && name.file.size() > 10) {
        std::u16string system;
        named = luTfGetSystemFileName(name.library, *info.Connection(), name.file, &system) == 0 && !system.empty();
        if (named) name.file = system;
      }
      if (named && !request.FileText.empty() &&
          !luTfChgDefaultFileTxt(&reporter, info.Connection(), name.library, name.file, request.FileText))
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
           luTfChgDefaultMbrTxt(&reporter, info.Connection(), name.library, name.file, request.MbrText);
  }
  // Only the named member stays; it is added when the creation did not make it.
  std::vector<LuTfCatalogEntry> members;
  // A list that cannot be read does not end the creation: found stays false and the member is
  // added below.
  const uint32_t listed = luTfGetObjectList(&reporter, name.library + u"/" + name.file, info.Connection(), &members,
                                            request.properties.DisSysName == 0 ? 1 : 0,
                                            request.properties.DispLongSchemaName ? 1 : 0);
  bool found = false;
  if (listed == 0) {
    for (const LuTfCatalogEntry& m : members) {
      // With members A and B and the name B, a request goes out for A only and B gets its text.
      // With the name C, requests go out for both and C is added.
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
           luTfChgDefaultMbrTxt(&reporter, info.Connection(), name.library, name.file, request.MbrText);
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
    // A library that does not exist gets a message of its own; other codes are reported as
    // statement errors.
    if (rc == static_cast<uint32_t>(kDcNotFound) || rc == static_cast<uint32_t>(kDcEndOfData)) {
      luTfShowMessage(reporter.OwnerWindow(), kMsgLibraryNotFound, hcy::kCaptionDataTransfer, hcy::kBoxError);
      return false;
    }
    if (rc != 0) {
      reporter.ReportStatementRc(rc, &info.Statement(), request.HostName);
      return false;
    }
    if (!system.empty()) name.library = system;
  }
  // Comes after the library step, because the lookup uses name.library. Without an answer the long
  // name stays.
  if (p.DisSysName == 0 && name.file.size() > 10) {
    std::u16string system;
    luTfGetSystemFileName(name.library, connection, name.file, &system);
    if (!system.empty()) name.file = system;
  }

  DcCatalogRequest& catalog = info.Catalog();
  // Reports the code and returns false, so a caller can end with it in one statement; createFile
  // is given the same lambda.
  auto refused = [&](int32_t code) {
    reporter.ReportConnectionRc(static_cast<uint32_t>(code), &catalog, request.HostName);
    return false;
  };
  auto overrideToMember = [&] {
    // The file is overridden to itself with the member added, so its name stays valid for what
    // follows. *overridden is set only after success and obliges the caller to remove the
    // override.
    const int32_t code = catalog.overrideMember(kOption, name.file, name.library, name.file, name.member);
    if (code != 0) return refused(code);
    *overridden = true;
    return true;
  };
  switch (request.CrtOpt) {
    case 0: {
      // The member has to exist before the override can point to it, so a refused add ends here.
      const int32_t code = catalog.addMember(kOption, name.library, name.file, name.member, request.MbrText);
      if (code != 0) return refused(code);
      return overrideToMember();
    }
    case 1:
      // No override is made for a created file.
      return createFile(reporter, request, info, name, refused);
    case 2:
    case 3:
      // Without a particular member there is nothing to override, and the file is used as it
      // stands.
      return namesMember(name.member) ? overrideToMember() : true;
    default:
      return true;
  }
}

}  // namespace hcy
