#pragma once
// DbInfo: the statement and catalog request of one transfer, attached to a session's connection, with
// the member overrides made for the transfer and the flags through which data warnings are given once.
#include <cstdint>
#include <memory>
#include <vector>

#include "hcytfutl/export.h"
#include "hcytfutl/names.h"

class LuTfDBConnection;
class LuTfHostSession;

namespace hcy {
class DcStatement;
class DcCatalogRequest;
}  // namespace hcy

class HCY_EXPORT DbInfo {
 public:
  // Unattached: Attach follows once a connection is open.
  DbInfo();
  DbInfo(LuTfDBConnection& connection, uint32_t showWarnings, uint8_t apiMode, uint8_t check4Untrans);
  virtual ~DbInfo();
  DbInfo(const DbInfo&) = delete;
  DbInfo& operator=(const DbInfo&) = delete;

  void Attach(LuTfDBConnection& connection, uint32_t showWarnings, uint8_t apiMode, uint8_t check4Untrans);
  // Starts a new transfer on the same holder: overrides removed, counters and flags cleared, attached.
  void Reattach(LuTfDBConnection& connection, uint32_t showWarnings, uint8_t apiMode, uint8_t check4Untrans);
  // Removes every member override made for the transfer. A removal that fails marks the session failed,
  // so that the next request does not reuse a connection on which the override may still stand.
  void RemoveOverrides();
  // The catalog request object.
  hcy::DcCatalogRequest* GetCatalogObject();

  hcy::DcStatement& Statement() { return *statement_; }
  hcy::DcCatalogRequest& Catalog() { return *catalog_; }
  LuTfDBConnection* Connection() const { return connection_; }
  LuTfHostSession* Session() const { return session; }

  // Records an override of `name.file` made through the catalog request, removed by RemoveOverrides.
  void AddOverride(const LuTfObjectName& name) { overrides.push_back(name); }

  // The code-page pair of the transfer's conversions (PC CCSID, Unicode CCSID).
  void SetCcsids(uint16_t pcCcsid, uint16_t unicodeCcsid);
  uint16_t PcCcsid() const { return pcCcsid_; }
  uint16_t UnicodeCcsid() const { return unicodeCcsid_; }

  LuTfHostSession* session = nullptr;
  uint32_t rowCounter = 0;
  uint32_t recordLength = 0;       // the sum of the lengths of the described result columns
  uint32_t overridePending = 0;    // a member override is made before the first insert block
  LuTfObjectName pendingOverride;  // library, file and member of that override
  uint8_t replaceFlag = 0;
  uint8_t sourceUpload = 0;  // the upload goes to a source file
  uint8_t pcType6 = 0;       // the upload's PC file type is 6
  std::vector<LuTfObjectName> overrides;
  uint32_t dataErrorReported = 0;  // non-zero once a data error was reported (or warnings are off)
  uint8_t Check4Untrans = 0;
  uint8_t dataErrorSeen = 0;
  uint8_t translated = 1;
  uint32_t rowBase = 0;
  uint32_t errorCount = 0;
  uint32_t ShowWarnings = 0;
  uint8_t truncationReported = 0;  // non-zero once a truncation warning was given (or warnings are off)
  // Character data tagged with CCSID 65535 is taken as text of the code page `codePage65535` (0: the
  // ANSI code page) instead of as binary data.
  uint8_t translate65535 = 0;
  uint32_t codePage65535 = 0;

 private:
  void ClearCounters();

  std::unique_ptr<hcy::DcStatement> statement_;
  std::unique_ptr<hcy::DcCatalogRequest> catalog_;
  LuTfDBConnection* connection_ = nullptr;
  uint16_t pcCcsid_ = 0;
  uint16_t unicodeCcsid_ = 1202;
};
