/*
 * Ties one statement and one catalog request to a host connection and holds the counters and
 * report flags of the transfer that runs on it. Both objects are created unattached and can serve
 * several connections in turn: Reattach undoes the overrides, clears the counters and then
 * attaches anew. The destructor also undoes whatever overrides are still listed.
 */
#include "hcytfutl/db_info.h"

#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hostdb/db_report.hpp"
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/ui.hpp"

DbInfo::DbInfo()
    : statement_(hcy::hostDatabase().createStatement()),
      catalog_(hcy::hostDatabase().createCatalogRequest()) {}

DbInfo::DbInfo(LuTfDBConnection& connection, uint32_t showWarnings, uint8_t apiMode, uint8_t check4Untrans)
    : DbInfo() {
  Attach(connection, showWarnings, apiMode, check4Untrans);
}

DbInfo::~DbInfo() {
  RemoveOverrides();
}

void DbInfo::Attach(LuTfDBConnection& connection, uint32_t showWarnings, uint8_t apiMode,
                    uint8_t check4Untrans) {
  connection_ = &connection;
  session = connection.OwningSession();
  statement_->attach(connection.DatabaseConnection());
  catalog_->attach(connection.DatabaseConnection());
  ShowWarnings = showWarnings;
  if (apiMode) {
    // A flag that is set from the start keeps the upload's message for that kind of error from
    // being shown. In API mode 0x14 sets both flags and 0x1 neither; outside it 0x1 sets both.
    dataErrorReported = showWarnings & 0x10;
    truncationReported = (showWarnings & 0x4) ? 1 : 0;
  } else {
    dataErrorReported = showWarnings & 0x1;
    truncationReported = static_cast<uint8_t>(showWarnings & 0x1);
  }
  Check4Untrans = check4Untrans;
}

void DbInfo::Reattach(LuTfDBConnection& connection, uint32_t showWarnings, uint8_t apiMode,
                      uint8_t check4Untrans) {
  // The overrides must go while catalog_ is still attached to the old connection. The counters are
  // cleared before Attach because Attach sets some of the same flags.
  RemoveOverrides();
  ClearCounters();
  Attach(connection, showWarnings, apiMode, check4Untrans);
}

void DbInfo::ClearCounters() {
  rowCounter = 0;
  recordLength = 0;
  overridePending = 0;
  pendingOverride = LuTfObjectName();
  replaceFlag = 0;
  sourceUpload = 0;
  pcType6 = 0;
  dataErrorReported = 0;
  Check4Untrans = 0;
  dataErrorSeen = 0;
  translated = 1;
  rowBase = 0;
  errorCount = 0;
  ShowWarnings = 0;
  truncationReported = 0;
}

void DbInfo::RemoveOverrides() {
  bool failed = false;
  for (const LuTfObjectName& name : overrides) {
    try {
      // A failure is only noted, so the remaining overrides are still tried.
      if (catalog_->removeOverride(0, name.file) != hcy::kDcOk) failed = true;
    } catch (const DcException& e) {
      LuTfMessageReporter reporter(kLuTfModeInteractive, hcy::kNoWindow, 0);
      hcy::HostSystem* system = connection_ ? connection_->DatabaseConnection().system() : nullptr;
      hcy::reportDbException(reporter, e, *catalog_, catalog_->lastCode(), system, false);
      failed = true;
    }
  }
  // The list is emptied even after a failure, so a later call does not try the same names again.
  overrides.clear();
  // The override may still stand on the connection: the next request must not reuse it.
  if (failed && session) session->SetState(LuTfHostSession::kFailed);
}

hcy::DcCatalogRequest* DbInfo::GetCatalogObject() {
  return catalog_.get();
}

void DbInfo::SetCcsids(uint16_t pcCcsid, uint16_t unicodeCcsid) {
  pcCcsid_ = pcCcsid;
  unicodeCcsid_ = unicodeCcsid;
}
