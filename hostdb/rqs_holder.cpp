/*
 * Gives the statement engine its access to a transfer's statement holder and to the connection and
 * session behind it. Connection settings are looked up afresh on each call, with a fixed fallback
 * when the holder has no connection, so callers need no check of their own. Member overrides
 * gather in the holder's list as they are added, and the rollback takes them off the host again
 * and empties that list. The remaining functions pass name and file questions on to the catalog
 * code with the argument forms it expects.
 */
#include "hostdb/rqs_holder.hpp"

#include "foundation/message_reporter.hpp"
#include "hcytfutl/catalog.h"
#include "hcytfutl/host_session.h"
#include "hostdb/catalog.hpp"
#include "hostdb/db_report.hpp"
#include "hostdb/rqs_report.hpp"

namespace hcy {
namespace {

constexpr uint32_t kDecimalComma = 1;

}  // namespace

DcStatement& holderStatement(DbInfo& holder) { return holder.Statement(); }
DcCatalogRequest& holderCatalog(DbInfo& holder) { return holder.Catalog(); }

uintptr_t holderSystemHandle(DbInfo& holder) {
  LuTfDBConnection* connection = holder.Connection();
  return connection ? systemHandle(connection->DatabaseConnection().system()) : 0;
}

uint32_t holderHostRelease(DbInfo& holder) {
  LuTfDBConnection* connection = holder.Connection();
  return connection ? connection->HostRelease() : 0;
}

// With no connection the answer is true, which makes luTfRqsBuildFieldEntry leave column names
// unchanged.
bool holderDelimitedNames(DbInfo& holder) {
  LuTfDBConnection* connection = holder.Connection();
  return connection ? connection->UseDelimitedNames() != 0 : true;
}

bool HolderFacts::hostUsesDecimalComma() const {
  LuTfDBConnection* connection = holder_.Connection();
  return connection && connection->Attributes().decimalSeparator == kDecimalComma;
}

uint32_t HolderFacts::hostRelease() const { return holderHostRelease(holder_); }

void holderSessionFailed(DbInfo& holder) {
  if (LuTfHostSession* session = holder.Session()) session->SetState(LuTfHostSession::kFailed);
}

void holderAddOverride(DbInfo& holder, const LuTfObjectName& name) { holder.AddOverride(name); }

void holderRollBackOverrides(LuTfMessageReporter* reporter, DbInfo& holder, std::u16string_view systemName) {
  DcCatalogRequest& catalog = holder.Catalog();
  for (const LuTfObjectName& entry : holder.overrides) {
    // Each removal has its own guard, so one that fails does not keep the remaining overrides from
    // being removed.
    const int32_t rc = rqsGuarded(reporter, nullptr, holderSystemHandle(holder), [&] {
      const int32_t code = catalog.removeOverride(0, entry.file);
      if (code != 0) reporter->ReportConnectionRc(static_cast<uint32_t>(code), &catalog, systemName);
      return code;
    });
    // An override that may still stand must not be met by the next request on this connection.
    if (rc != 0) holderSessionFailed(holder);
  }
  // The list is emptied, never freed behind the holder's back: its destructor removes nothing twice.
  holder.overrides.clear();
}

bool holderFindLibrary(LuTfMessageReporter* reporter, DbInfo& holder, std::u16string_view file,
                       std::u16string_view member, bool longNames, std::u16string* library) {
  return luTfRqsFindLibrary(*reporter, holder, std::u16string(file), std::u16string(member), library,
                            longNames ? 1 : 0);
}

void holderSystemNames(LuTfMessageReporter* reporter, DbInfo& holder, const LuTfRequestProperties* properties,
                       LuTfObjectName* name, std::u16string_view systemName) {
  LuTfDBConnection* connection = holder.Connection();
  if (!connection) return;
  // Without request properties the library name is translated as well.
  const bool translateLibrary = properties ? properties->DispLongSchemaName != 0 : true;
  const uint32_t rc = resolveSystemNames(*connection, translateLibrary, &name->library, &name->file);
  // The failure is only reported; nothing is returned, so the caller carries on with the name it
  // has.
  if (rc != 0) reporter->ReportStatementRc(rc, &holder.Statement(), systemName);
}

uint32_t holderFileKind(LuTfMessageReporter* reporter, DbInfo& holder, std::u16string_view objectText,
                        bool* isSource, const LuTfRequestProperties* properties) {
  uint8_t source = 0;
  // isSource is written even when the query fails, so the caller has to check the returned code
  // before trusting it.
  const uint32_t rc = luTfGetFileKind(*reporter, std::u16string(objectText), holder, &source, properties);
  *isSource = source != 0;
  return rc;
}

bool holderSourceDataFields(LuTfMessageReporter* reporter, DbInfo& holder, const LuTfObjectName& file,
                            const LuTfRequestProperties* properties, std::u16string* list) {
  // The null arguments drop the separate first and second column names and the count; only the
  // joined list is wanted here.
  return luTfRqsGetSrcDataFields(*reporter, holder, file, true, list, nullptr, nullptr, nullptr, properties);
}

}  // namespace hcy
