#pragma once
// The statement engine of a transfer: the statement record (host field table, statement text, parameter
// block), the SELECT of a download (built from the request, prepared, described and opened on the host),
// the host field table of its result, the PC field table a download writes, and the fetch of the result
// field by field, block by block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/field_desc.h"
#include "hcytfutl/requests.h"
#include "hostdb/select_text.hpp"
#include "platform/hostdb.hpp"

class DbInfo;
class LuTfMessageReporter;

// The state of the parameter block of an upload, made by the first luTfRqsSend.
struct LuTfRqsBlockState {
  uint32_t rows = 0;          // rows put into the block so far; the caller adds 1 before each row
  uint32_t rowsPerBlock = 1;
  uint32_t rowLength = 0;     // the parameter row length of the prepared INSERT
  uint16_t columnCount = 0;   // its parameter count
};

// The statement record of one transfer.
struct LuTfRqsRecord {
  std::vector<LuTfFieldDesc> fields;  // host field table
  uint32_t transferKind = 0;          // the request's; 7 selects the spreadsheet mappings
  uint32_t pcFileType = 0;
  uint32_t conversionType = 0;
  uint32_t currentField = 0;          // next field of the row fetch
  uint32_t rowWords[2] = {0, 0};      // row values of the insert side
  uint32_t largestBuffer = 0;         // bytes a cell or a PC value of any field needs, terminator included
  uint16_t codePageKind = 0;          // 3 for a download
  uint8_t oneRow = 0;                 // insert rows one at a time
  uint8_t conversionCode = 0;         // character-conversion code
  uint8_t emptyValue = 0;             // the last field read has no value: its read failed, or it is null
                                      // without null indicators; it is the empty value of its field
  std::u16string systemName;          // the request's host system name
  std::u16string statement;           // the SQL statement sent to the host
  std::u16string workText;            // the clause or host file list in hand
  uint32_t keepBlock = 0;             // insert side: 1 once the data has ended (the last block)
  uint32_t fetchOption = 0;
  std::unique_ptr<hcy::DcParameterBlock> parameterBlock;
  std::unique_ptr<LuTfRqsBlockState> blockState;  // insert side, from the first luTfRqsSend
  std::vector<uint16_t> boundKinds;  // insert side: the conversion kind each parameter was bound with
  hcy::DcCell cell;  // the buffer cells are read into, kept from cell to cell

  LuTfRqsRecord();
  ~LuTfRqsRecord();
  uint32_t fieldCount() const { return static_cast<uint32_t>(fields.size()); }
};

namespace hcy {
// A malloc copy of a field table (the caller frees it with free); null when it is empty, or when memory
// fails (reported in API mode).
LuTfFieldDesc* copyFieldTable(LuTfMessageReporter* reporter, const LuTfFieldDesc* fields, size_t count,
                              uint32_t* outCount);
}  // namespace hcy

// A new record, or null when memory fails (reported).
LuTfRqsRecord* luTfRqsInit(LuTfMessageReporter* reporter, const char16_t* systemName, uint32_t pcFileType,
                           uint32_t conversionType);
// A copy of the host field table made with malloc (the caller frees it with free), or null without a
// table or when memory fails (reported in API mode).
LuTfFieldDesc* luTfRqsGetFDT(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint32_t* count);
void luTfRqsFree(LuTfRqsRecord* record);

// Builds the SELECT of the request, makes the member overrides its host files ask for, and prepares,
// describes and opens it. 0 when the statement is open; kDcEndOfData (32312) when it opened on no rows
// with CrtOpt 3 (nothing reported then); any other value is a failure already reported.
uint32_t luTfRqsSelect(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSqlClauses& sql,
                       DbInfo* dbInfo, const LuTfRequestProperties* properties, uint32_t crtOpt,
                       uint32_t unused = 0);
bool luTfRqsConvertSelect(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSqlClauses& sql,
                          LuTfSelectClauses* out);
// library/file (or file) of every host file of the folded list, in order; false when a name does not
// parse or cannot stand in a statement (reported).
bool luTfRqsBuildJoinByList(LuTfMessageReporter* reporter, std::u16string_view hostFileList,
                            std::vector<std::u16string>* names);
uint32_t luTfDBASelectRequest(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                              uint32_t crtOpt, const LuTfRequestProperties* properties);

// The host field table of the open statement.
bool luTfRqsBuildFDT(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint32_t pcCodePage,
                     uint8_t storeDecFAsChar);
bool luTfRqsBuildFieldEntry(LuTfMessageReporter* reporter, LuTfRqsRecord* record, LuTfFieldDesc* entry,
                            uint8_t* stop, DbInfo* dbInfo, uint32_t column, uint32_t pcCodePage,
                            uint8_t storeDecFAsChar);
// The PC field table (malloc, the caller frees it), or null without a host table.
LuTfFieldDesc* luTfRqsGetPcFDT(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint32_t* count);
// The next field of the result into `value` (at most `capacity` bytes) and its description into
// `entry`; the next block is fetched at the first field of a row when the block is used up. At the end
// of the data *endOfData is 1. `rowInBlock` is the row of the current block, moved on by the caller after
// the last field of a row. `flags` is the request's ShowWarnings.
bool luTfRqsGetField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint8_t* value, size_t capacity,
                     LuTfFieldDesc* entry, uint8_t* endOfData, DbInfo* dbInfo, uint32_t* rowInBlock,
                     uint32_t flags);
// luTfRqsGetField for a caller that keeps a working copy of each field's description from row to row:
// `entry` must be the copy of the current field (record->currentField); only its value length, null
// indicator and length are changed, so the description itself is not copied for every value.
bool luTfRqsReadField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint8_t* value, size_t capacity,
                      LuTfFieldDesc* entry, uint8_t* endOfData, DbInfo* dbInfo, uint32_t* rowInBlock,
                      uint32_t flags);
bool luTfRqsGetFieldDesc(const void* unused, const LuTfRqsRecord* record, LuTfFieldDesc* entry, uint32_t index);

// First character that is not a blank, carriage return or line feed.
const char16_t* luTfSkipLeadingBlanks(const char16_t* text);
// Message `id` of "HCYTFMSG.DLL"; empty when it cannot be had.
std::u16string luTfLoadResourceString(uint32_t id);
// That message with "%1", "%2", ... replaced by the inserts in order.
std::u16string luTfFormatResourceMessage(uint32_t id, const std::vector<std::u16string>& inserts);
