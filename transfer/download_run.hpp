#pragma once
// The frame every download engine runs in (to a PC file, to HTML pages, to the display window, to the
// printer): the admission (a session, the administration policy, no stop already requested), the
// statement holder, the record set with its PC field table, the request's PC file type and output
// device for the run, and the field fetch that hands the console-warning byte back to the request.
// end() releases what the set-up made; the destructor calls it for a run that did not.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "hcytfutl/db_info.h"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/window.h"

struct LuTfTransferStatus;
class LuTfHostSession;
class LuTfMessageReporter;
struct LuTfReceiveRequest;
struct LuTfRecordSet;

namespace hcy {

// The status block at the start of a run of this kind (LUTF_RUN_...): no rows, no file, success. The
// untranslated-data count is the engine's to set.
void startStatus(LuTfTransferStatus& status, uint8_t runKind);

// The prologue of every download: false when the request has no session, when the policy refuses the
// download (asked as luTfEngineAllowed asks it; `apiFunction` 0 for an engine that never runs in API
// mode), or, with `askStop`, when a stop is already requested. The refusal's messages are the policy's.
bool downloadAdmitted(LuTfMessageReporter* reporter, bool api, LuTfWindowHandle owner,
                      const LuTfReceiveRequest& request, uint32_t apiFunction, bool askStop);

class DownloadRun {
 public:
  DownloadRun(LuTfMessageReporter* reporter, LuTfReceiveRequest& request);
  ~DownloadRun();
  DownloadRun(const DownloadRun&) = delete;
  DownloadRun& operator=(const DownloadRun&) = delete;

  // --- Admission --- (downloadAdmitted for this run's request)
  bool admitted(bool api, LuTfWindowHandle owner, uint32_t apiFunction, bool askStop) {
    return downloadAdmitted(reporter_, api, owner, request_, apiFunction, askStop);
  }

  // --- Set-up ---
  // The request runs with this PC file type, or on this output device; the first value each had comes
  // back at the end.
  void runAs(uint32_t pcFileType);
  void runOn(uint32_t outputDevice);
  // The statement holder of the run on the session's connection, with the request's warnings and
  // untranslated-data check.
  DbInfo& attach(uint8_t apiMode);
  // The code pages go back to option 1 (ANSI) at the end, with this flag.
  void resetCodePagesAtEnd(uint8_t flag);
  // A zero-filled record set; false when memory is short.
  bool allocateRecordSet();
  // Opens the request's query. The cursor counts as open once the query opened on rows.
  bool open(uint8_t markFlag, uint8_t* noRows);
  // The run's copy of the PC field table (freed at the end), or null.
  LuTfFieldDesc* copyFieldTable(uint32_t* count);

  // --- Row loop ---
  // The next field of the record set; the console-warning byte goes back to the request whatever the
  // outcome.
  bool fetch(uint8_t* value, size_t capacity, LuTfFieldDesc* description, uint8_t* endOfData,
             uint16_t recordWidth, uint32_t row, uint32_t* rowsWritten, uint32_t field);

  // --- Finish ---
  // Whether end() closes a cursor that is still open (it does unless told otherwise: a run that fails
  // leaves no cursor behind).
  void closeCursorAtEnd(bool close) { closeCursorAtEnd_ = close; }
  // Closes the cursor (as above), sets the code pages back (when asked), frees the field table and the
  // record set and gives the request its PC file type and output device back. Once only.
  void end();

  LuTfHostSession* session() const { return session_; }
  DbInfo& info() { return *info_; }
  LuTfRecordSet* recordSet() const { return recordSet_; }
  LuTfFieldDesc* fieldTable() const { return fieldTable_; }
  bool cursorOpen() const { return cursorOpen_; }

 private:
  LuTfMessageReporter* reporter_;
  LuTfReceiveRequest& request_;
  LuTfHostSession* session_;
  std::optional<DbInfo> info_;
  LuTfRecordSet* recordSet_ = nullptr;
  LuTfFieldDesc* fieldTable_ = nullptr;
  uint8_t consoleWarning_;
  std::optional<uint32_t> savedType_;
  std::optional<uint32_t> savedDevice_;
  std::optional<uint8_t> codePageFlag_;
  bool cursorOpen_ = false;
  bool closeCursorAtEnd_ = true;
  bool ended_ = false;
};

}  // namespace hcy
