// The host side of a workbook upload before its rows: system names for long names, and the member
// added, overridden or the file created by the creation option.
#include "transfer/workbook_upload_host.hpp"

#include <string>

#include "foundation/message_reporter.hpp"
#include "hostdb/catalog.hpp"
#include "hcytfutl/host_session.h"
#include "platform/hostdb.hpp"
#include "platform/db_errors.hpp"

namespace hcy {
namespace {

constexpr uint32_t kCaption = 1;
constexpr uint32_t kStyleError = 16;
constexpr uint32_t kMsgLibraryNotFound = 41;
constexpr uint32_t kOption = 128;

bool namesMember(const std::u16string& member) {
  return !member.empty() && member != u"*FIRST";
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
      return false;
    case 2:
    case 3:
      return namesMember(name.member) ? overrideToMember() : true;
    default:
      return true;
  }
}

}  // namespace hcy
