#pragma once
// The upload road inside the library: the PC-file set-up with and without a file description, the two
// record loops, and the host commands that create a table and set file and member texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/message_boxes.hpp"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/send.h"
#include "hcytfutl/status.h"
#include "hcytfutl/transfer_api.h"
#include "hostdb/rqs_insert.hpp"
#include "pcfiles/pc_file.hpp"
#include "platform/core.hpp"
#include "platform/ui.hpp"

class DbInfo;
class LuTfDBConnection;
class LuTfMessageReporter;
struct LuTfFcvConverter;
struct LuTfRqsRecord;
struct LuTfSendRequest;

namespace hcy {

// What the upload's messages are shown and queued with.
namespace upload {
inline constexpr uint32_t kErrorClass = kMessageClassError;
inline constexpr uint32_t kWarningClass = kMessageClassWarning;
inline constexpr int32_t kButtonOk = kIdOk;
inline constexpr uint32_t kNotifyMessage = kLuTfApiUploadMessage;

}  // namespace upload

// The PC-file handle as the INSERT's field check reads and changes it.
class HandleFieldTable : public PcFieldTable {
 public:
  explicit HandleFieldTable(LuTfPcFileHandle& handle) : handle_(handle) {}
  uint16_t pcFileType() const override { return handle_.pcFileType; }
  LuTfFieldDesc* fields() override;
  uint32_t fieldCount() const override { return static_cast<uint32_t>(handle_.fields.size()); }
  bool resize(uint32_t count) override;

 private:
  LuTfPcFileHandle& handle_;
};

// Whether a library, file or member name may stand in a host command: an ordinary name (letters,
// digits, $, #, @, _ and periods, not beginning with a digit) of at most 10 characters, or a special
// value such as *FIRST. Nothing a command could read as a further parameter or a quote.
bool isCommandName(std::u16string_view name);

// The authority code of the creation requests by the request's ObjAuth.
uint32_t creationAuthority(uint32_t objAuth);

// "<head> TEXT(''<text>'')": the text parameter of a host command with every apostrophe of the text
// written four times (doubled for the command, and again for the SQL literal it travels in).
std::u16string textCommand(std::u16string_view head, std::u16string_view text);
// The statement that runs the command through the command processor: CALL QSYS/QCMDEXC('<command>', L)
// with L the command's length as the host reads it: `hostLength` (the host's count of the command as
// written) less the enclosing pair of quotes and the doubling of the text's apostrophes.
std::u16string commandCall(std::u16string_view command, uint32_t hostLength, std::u16string_view text);

}  // namespace hcy

// Prepares the PC file and the INSERT and runs the record loop: with the PC layout from the request's
// file description, or from the host file (a source file). 1 when the records were sent, else 0.
uint32_t luTfSndSendWithFDF(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                            LuTfTransferStatus* status, LuTfSendProgress progress);
uint32_t luTfSndSendWithoutFDF(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                               LuTfTransferStatus* status, LuTfSendProgress progress);

// The record loops: every record of the PC file converted and put into the INSERT's row blocks. The
// source loop fills the two leading source-member columns (sequence number and date) itself.
bool luTfSndSendRecords(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
                        LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount,
                        DbInfo* dbInfo, LuTfTransferStatus* status, LuTfSendProgress progress);
bool luTfSndSendSrcRecords(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
                           LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount,
                           DbInfo* dbInfo, LuTfTransferStatus* status, LuTfSendProgress progress);

// The localised words for infinity and not-a-number in a decimal floating-point text (type 23 UTF-16,
// type 22 narrow) turned back into "Infinity", "-Infinity", "NaN" and "-NaN"; the value's length in
// *field follows. Other types are left alone.
void luTfSndNormaliseFloatWords(void* value, LuTfFieldDesc* field, uint16_t fieldType);

// The host commands of table and member creation, run on the connection. False after the report.
bool luTfCrtTblBasedOn(LuTfMessageReporter* reporter, LuTfDBConnection* connection, const std::u16string& library,
                       const std::u16string& file, const std::u16string& refLibrary,
                       const std::u16string& refFile);
bool luTfChgDefaultMbrTxt(LuTfMessageReporter* reporter, LuTfDBConnection* connection,
                          const std::u16string& library, const std::u16string& file, const std::u16string& text);
bool luTfChgDefaultFileTxt(LuTfMessageReporter* reporter, LuTfDBConnection* connection,
                           const std::u16string& library, const std::u16string& file, const std::u16string& text);
