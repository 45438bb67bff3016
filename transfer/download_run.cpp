/*
 * Carries one download from set-up to clean-up on a request. The caller attaches the connection
 * and allocates the record set before it opens the query, because open and fetch dereference the
 * statement holder that attach creates. Fields are then fetched one at a time through the shared
 * record set. The request is changed in place during the run and put back by end(), which the
 * destructor also calls, so request and session must outlive the object.
 */
#include "transfer/download_run.hpp"

#include <cstdlib>
#include <new>

#include "hcytfutl/codepages.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/status.h"
#include "transfer/engine_policy.hpp"
#include "transfer/rcs.hpp"

namespace hcy {

DownloadRun::DownloadRun(LuTfMessageReporter* reporter, LuTfReceiveRequest& request)
    : reporter_(reporter),
      request_(request),
      session_(request.session),
      consoleWarning_(request.engineFlags[0]) {}

DownloadRun::~DownloadRun() {
  end();
}

void startStatus(LuTfTransferStatus& status, uint8_t runKind) {
  status.runKind = runKind;
  status.rows = 0;
  status.reserved = 0;
  status.fileOpened = 0;
  // Success stands from the start, so a run that fails has to clear it.
  status.success = 1;
}

bool downloadAdmitted(LuTfMessageReporter* reporter, bool api, LuTfWindowHandle owner,
                      const LuTfReceiveRequest& request, uint32_t apiFunction, bool askStop) {
  LuTfHostSession* session = request.session;
  if (!session) return false;
  if (!luTfEngineAllowed(reporter, api, owner, session->System(), apiFunction, kLuTfDownloadWindowFunction,
                         kLuTfDownloadNoWindowFunction, request.properties.skipPolicyQuery != 1)) {
    return false;
  }
  // The stop question comes last and is put to the session only when the caller asks for it.
  return !(askStop && session->CheckStop());
}

void DownloadRun::runAs(uint32_t pcFileType) {
  // With a request of type 3, runAs(5) and then runAs(7) still keep 3 for the end.
  if (!savedType_) savedType_ = request_.PCFileType;
  request_.PCFileType = pcFileType;
}

void DownloadRun::runOn(uint32_t outputDevice) {
  if (!savedDevice_) savedDevice_ = request_.OutputDevice;
  request_.OutputDevice = outputDevice;
}

DbInfo& DownloadRun::attach(uint8_t apiMode) {
  const LuTfRequestProperties& properties = request_.properties;
  // A second attach destroys the first holder, and references returned earlier go with it.
  info_.emplace(session_->Connection(), properties.ShowWarnings, apiMode, properties.Check4Untrans);
  info_->session = session_;
  return *info_;
}

void DownloadRun::resetCodePagesAtEnd(uint8_t flag) {
  codePageFlag_ = flag;
}

bool DownloadRun::allocateRecordSet() {
  recordSet_ = new (std::nothrow) LuTfRecordSet{};
  return recordSet_ != nullptr;
}

bool DownloadRun::open(uint8_t markFlag, uint8_t* noRows) {
  if (!luTfRcsOpen(reporter_, recordSet_, request_, &*info_, markFlag, noRows, request_.properties))
    return false;
  cursorOpen_ = *noRows == 0;
  return true;
}

LuTfFieldDesc* DownloadRun::copyFieldTable(uint32_t* count) {
  // A new copy invalidates the pointer handed out before.
  std::free(fieldTable_);
  fieldTable_ = luTfRcsCopyFDT(reporter_, recordSet_, count);
  return fieldTable_;
}

bool DownloadRun::fetch(uint8_t* value, size_t capacity, LuTfFieldDesc* description, uint8_t* endOfData,
                        uint16_t recordWidth, uint32_t row, uint32_t* rowsWritten, uint32_t field) {
  const LuTfRequestProperties& properties = request_.properties;
  const bool ok = luTfRcsGetFieldData(reporter_, recordSet_, value, capacity, description, endOfData, &*info_,
                                      recordWidth, row, rowsWritten, field, properties.ShowWarnings,
                                      &consoleWarning_, properties.StoreDecFAsChar);
  request_.engineFlags[0] = consoleWarning_;
  return ok;
}

void DownloadRun::end() {
  if (ended_) return;
  ended_ = true;
  if (info_) {
    // The request still carries the run's file type and device here, since they are put back last.
    if (cursorOpen_ && closeCursorAtEnd_) luTfRcsCloseCursor(reporter_, &*info_, request_);
    if (codePageFlag_) luTfSetCodePages(&*info_, kLuTfCodePageAnsi, 0, *codePageFlag_);
  }
  std::free(fieldTable_);
  fieldTable_ = nullptr;
  luTfRcsClose(recordSet_);
  recordSet_ = nullptr;
  if (savedType_) request_.PCFileType = *savedType_;
  if (savedDevice_) request_.OutputDevice = *savedDevice_;
}

}  // namespace hcy
