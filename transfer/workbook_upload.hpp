#pragma once
// The inside of the workbook upload: the range upload, its row loop, the field table matched to the
// headings above the range, the column count of a host table, and the text forms of cell values.
#include <cstdint>
#include <string>
#include <string_view>

#include "hcytfutl/workbook_upload.h"

class DbInfo;
struct LuTfFcvConverter;
struct LuTfRqsRecord;
class LuTfFormatOptions;

// The cell name of the cursor's current cell as messages show it: column text, then row text.
std::u16string luTfExcelCellAddress(const LuTfExcelRangeCursor* cursor);

// The columns of every host file of the list; false (reported) when a name is not valid or the
// statement cannot be prepared.
bool luTfBuildSelectForFetch(LuTfMessageReporter* reporter, const std::u16string& hostFiles,
                             const LuTfRequestProperties* properties, uint32_t* count, DbInfo* dbInfo);

// The handle's field table from the headings above the range, each matched by name to a field of the
// file description; the table has one field per column of the range.
bool luTfPfcExcelSetFDTbyColumnAndFDF(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle,
                                      uint16_t* pcFileType, LuTfFormatOptions* options, const char16_t* fdfName,
                                      const char16_t* decimalSeparator, LuTfExcelUploadContext* context);

bool luTfSendExcelRange(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                        LuTfTransferStatus* status, void* handedOn, LuTfExcelUploadContext* context);
bool luTfSendExcelRows(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
                       LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount, DbInfo* dbInfo,
                       LuTfTransferStatus* status, void* handedOn, LuTfExcelUploadContext* context);

namespace hcy {

// The decimal text of a number cell: 15 significant digits, a point always, no trailing zeros
// (12.5 gives "12.5", 1000 gives "1000.").
std::u16string cellDecimalText(double value);
// The text of a currency cell (a 64-bit integer of ten-thousandths), rounded to two decimals.
std::string cellCurrencyText(int64_t value);
// Whether a number format is one of the date (time) formats a serial number is converted by.
bool isCellDateFormat(std::u16string_view format);
bool isCellTimeFormat(std::u16string_view format);

}  // namespace hcy
