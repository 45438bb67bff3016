#pragma once
// The receive record set: the one path by which every download engine reads the rows of its query.
// luTfRcsOpen builds and opens the SELECT of the request, builds the host and PC field tables and
// allocates one converter; luTfRcsGetFieldData then hands out the fields row after row, each already in
// its PC form; the close operations end the cursor and free everything.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hcytfutl/field_desc.h"
#include "hcytfutl/requests.h"

class DbInfo;
class LuTfHostSession;
class LuTfMessageReporter;
struct LuTfRqsRecord;
struct LuTfFcvConverter;

// The value buffer of a record set's caller begins with room for a field description; the value follows.
inline constexpr size_t kRcsDescriptionArea = sizeof(LuTfFieldDesc);

// Output devices of a download.
inline constexpr uint32_t kRcsDisplay = 0;
inline constexpr uint32_t kRcsPrinter = 1;
inline constexpr uint32_t kRcsPcFile = 2;
inline constexpr uint32_t kRcsHtml = 3;

// Made by the engine (new LuTfRecordSet{}), freed by luTfRcsClose.
struct LuTfRecordSet {
  LuTfRqsRecord* statement = nullptr;
  LuTfFcvConverter* converter = nullptr;
  std::vector<LuTfFieldDesc> pcFields;  // PC field table
  uint32_t pcFileType = 0;
  uint32_t codePageOption = 0;
  uint32_t fieldCount = 0;
  uint32_t rowsDone = 0;        // rows whose last field was delivered
  uint32_t currentField = 0;    // next field to deliver, from 0
  uint32_t outputDevice = 0;
  uint32_t rowInBlock = 0;      // row of the current block of the host
  std::vector<LuTfFieldDesc> hostFields;  // working copies of the host fields, each holding its last value's facts
  // The PC field of the value last delivered is the caller's description (luTfRcsGetFieldData).

  // Bytes a value buffer of luTfRcsGetFieldData needs: the widest field and its terminator, at least 512.
  uint32_t ValueBufferSize() const;
};

// Opens the query of the request. *noRows is 1 when it opened on no rows (outside API mode, or with no
// code stored). On failure the PC field table is freed; the statement record stays for luTfRcsClose.
bool luTfRcsOpen(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, const LuTfReceiveRequest& request,
                 DbInfo* dbInfo, uint8_t markFlag, uint8_t* noRows, const LuTfRequestProperties& properties);

// The next field in its PC form into `value` (at most `capacity` bytes) and its description into
// `description`; *endOfData is 1 once the rows are used up.
bool luTfRcsGetFieldData(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, uint8_t* value, size_t capacity,
                         LuTfFieldDesc* description, uint8_t* endOfData, DbInfo* dbInfo, uint16_t recordWidth,
                         uint32_t row, uint32_t* rowsWritten, uint32_t fieldIndex, uint32_t showWarnings,
                         uint8_t* consoleWarning, uint8_t storeDecFAsChar);

// The host field table, owned by the statement record.
const LuTfFieldDesc* luTfRcsGetFDT(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, uint32_t* count);
// A copy of the PC field table made with malloc (the caller frees it), or null without a table.
LuTfFieldDesc* luTfRcsCopyFDT(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, uint32_t* count);
// Frees the statement record, the converter and the record set; null does nothing.
void luTfRcsClose(LuTfRecordSet* recordSet);
// Closes the statement's open cursor; a failure marks the request's session failed.
void luTfRcsCloseCursor(LuTfMessageReporter* reporter, DbInfo* dbInfo, const LuTfReceiveRequest& request);
// The CCSID-65535 switch of a download: with the request's Convert65535 set, the statement holder's
// code-page pair becomes the connection's PC code page, so that host data tagged 65535 is translated.
void luTfRcsTranslate65535(DbInfo& info, LuTfHostSession& session, const LuTfRequestProperties& properties);
// True (refused) for PC file type 21 with the OEM (0) or ANSI (1) code-page option.
bool luTfCheckUnicodeCodePage(uint32_t pcFileType, uint32_t codePageOption, uint32_t unused = 0);
