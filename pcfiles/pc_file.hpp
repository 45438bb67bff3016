#pragma once
// The PC-file layer: one handle per PC file of a transfer, and the operations that dispatch on its PC
// file type. The layer reads and writes the plain types itself (pcfiles/formats/text_records.hpp); the
// other families are reached through a format object (PcFileFormat), and a type whose family is not
// built in fails with a message instead of doing nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "foundation/names.hpp"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/pc_file.h"

struct LuTfReceiveRequest;
struct LuTfSendRequest;

namespace hcy {
// What the layer expects of a format family (delimited, DIF, tab text, worksheets, workbooks, XML).
class PcFileFormat {
 public:
  virtual ~PcFileFormat() = default;

  // Set-up from the transfer's request, once the object is made and before its file is created or
  // opened (the request outlives the object). Nothing for families that need nothing of it.
  virtual void takeDownloadRequest(LuTfMessageReporter*, LuTfReceiveRequest*) {}
  virtual void takeUploadRequest(LuTfMessageReporter*, LuTfSendRequest*) {}

  virtual bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) = 0;
  virtual bool openFile(LuTfMessageReporter* reporter, const char16_t* name) = 0;
  // A download's file opens with its header, before the names row, and ends with its trailer after the
  // last row or an early end. Nothing for families whose files have neither.
  virtual bool writeHeader(LuTfMessageReporter*) { return true; }
  virtual bool writeTrailer(LuTfMessageReporter*) { return true; }
  virtual bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                          uint32_t column, uint32_t row, bool decFloatAsText) = 0;
  virtual bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                         uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) = 0;
  // Whether the first row holds the field names; a names row found is consumed.
  virtual bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) = 0;
  virtual bool skipRestOfRecord(LuTfMessageReporter* reporter) = 0;
  virtual bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) = 0;

  // Families whose files hold several sheets (workbooks, worksheets): the sheets started so far, and a
  // new sheet after the current one, which later cells go to. The others have one sheet and no more.
  virtual uint32_t sheetCount() const { return 1; }
  virtual bool startSheet(LuTfMessageReporter*) { return false; }
  // An upload reads every sheet of the file without asking whether to go on after the first.
  virtual void readEverySheet() {}
};

// Data warnings accepted in advance by the request's ShowWarnings: bit 0x1 outside API mode, 0x4 in it.
bool acceptsDataWarnings(LuTfMessageReporter* reporter, uint32_t showWarnings);
}  // namespace hcy

// The size of the read buffer of the layer's own text files.
inline constexpr size_t kLuTfPcReadBlock = 2048;
// Bytes added to the record buffer of types 1 and 21 beyond the fields' lengths.
inline constexpr size_t kLuTfPcRecordSlack = 67;
// The most fields a file description may hold.
inline constexpr size_t kLuTfPcMaxFdfFields = 8000;
// The value buffers the engines hand to the readers hold this many bytes.
inline constexpr size_t kLuTfPcValueBuffer = 65536;

struct LuTfPcFileHandle {
  char16_t pcFileName[kLuTfMaxPath] = {};      // set by upload callers before luTfPfcSetFDTbyFDF
  std::unique_ptr<hcy::PcFileFormat> format;   // the format object of a family type
  std::vector<LuTfFieldDesc> fields;           // the field table, in record order (empty without one)
  std::vector<uint8_t> record;                 // record buffer of types 1 and 21
  uint16_t pcFileType = 0;
  uint32_t codePageOption = 0;                 // 4 UTF-8, 5 UTF-16LE, 6 UTF-16BE, else a code page
  uint16_t pcCodePage = 0;
  uint8_t decimalChar = '.';
  uint32_t row = 0;
  uint32_t fieldIndex = 0;
  uint64_t bufferPos = 0;                      // next byte of the record buffer
  uint64_t recordLength = 0;                   // bytes gathered in the record buffer
  uint8_t cutWarningShown = 0;                 // type 3 reader: the cut message was handled once
  uint8_t readBuffer[kLuTfPcReadBlock] = {};
  uint32_t bytesInBuffer = 0;
  uint32_t readPos = 0;
  uint32_t endMark = 0;                        // type 1 download: a Ctrl-Z at close
  uint32_t sheetBits = 0;                      // the upload request's SendExtraSheets
  uint32_t formFeed = 0;                       // 1: CR followed by a form feed also ends a type-1 line
  // Upload of separated fields: the field read last ended its line after a separator, so the record's
  // next field is there, empty (set by the readers, taken by the record loop).
  mutable uint8_t endsAfterSeparator = 0;
  LuTfBufferedFileRecord file;  // the layer's own file

  // The field table is set whole (it may hold no field) and dropped whole; its count is its size.
  void setTable(std::vector<LuTfFieldDesc> table) {
    fields = std::move(table);
    tableSet_ = true;
  }
  void dropTable() {
    fields.clear();
    fields.shrink_to_fit();
    tableSet_ = false;
  }
  bool hasTable() const { return tableSet_; }
  int32_t fieldCount() const { return static_cast<int32_t>(fields.size()); }

 private:
  bool tableSet_ = false;
};

bool luTfPfcSetFDT(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint16_t pcFileType,
                   const LuTfFieldDesc* fields, int32_t count, const char16_t* decimalSeparator);
bool luTfPfcReceiveFileInit(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, LuTfReceiveRequest* request,
                            uint32_t traced1, uint32_t traced2, const char16_t* decimalSeparator, uint64_t lineSize);
bool luTfPfcSendFileInit(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, LuTfSendRequest* request,
                         const LuTfFieldDesc* fields, int32_t count, const char16_t* decimalSeparator,
                         uint64_t lineSize);
bool luTfPfcCreate(LuTfMessageReporter* reporter, uint32_t ignored, LuTfPcFileHandle* handle, const char16_t* name,
                   bool replace);
// The header a download's file opens with (before the names row) and the trailer it ends with (after the
// last row or an early end); true for the types whose files have none.
bool luTfPfcWriteHeader(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle);
bool luTfPfcWriteTrailer(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle);
bool luTfPfcWriteFieldNames(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, LuTfReceiveRequest* request);
bool luTfPfcWriteField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, const LuTfFieldDesc& field,
                       const void* value, uint32_t index, uint32_t row, bool trim, uint32_t codePageOption,
                       bool decFloatAsText);
bool luTfPfcOpen(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, const char16_t* name);
// Count and type when asked; the entry `index` into *field when one is asked for.
bool luTfPfcGetFieldInfo(LuTfPcFileHandle* handle, LuTfFieldDesc* field, int32_t index, int32_t* count,
                         uint16_t* pcFileType);
// (count + 1) slots of kLuTfFieldNameChars units, slot i holding field i's name, the last empty; null
// without a table. The caller frees it with delete[].
char16_t* luTfPfcGetFieldNames(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle);
bool luTfPfcCheckHeaderRow(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, bool* namesRow, bool skip);
bool luTfPfcReadField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value, LuTfFieldDesc* field,
                      uint32_t* status, uint32_t index, uint32_t row, bool sourceMember, LuTfSendRequest* request,
                      uint32_t mode);
bool luTfPfcGetSourceFieldValue(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                                LuTfFieldDesc* field, uint32_t* status, uint32_t index, uint32_t row,
                                bool asText);
bool luTfPfcSkippExtraData(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle);
bool luTfPfcClose(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint32_t endCode);
// Releases everything the handle holds and deletes it (made with new).
void luTfPfcFree(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle);

namespace hcy {
// Every field of the file description `fdfName` into *entries, the description's PC file type into the
// handle (and *pcFileType) and the decimal char from the options after the read. A description without
// fields or with more than the layer holds is reported. False after the report, the handle's table
// dropped.
bool readFdfFields(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint16_t* pcFileType,
                   LuTfFormatOptions* options, const char16_t* fdfName, const char16_t* decimalSeparator,
                   std::vector<LuTfFieldDesc>* entries);
// The trailing text fields of a text file may be empty: a short last line still reads.
void allowShortLastLine(uint16_t pcFileType, std::vector<LuTfFieldDesc>& fields);
// The types whose family is not built in: a message naming the type, code 7026.
void reportPcTypeNotAvailable(LuTfMessageReporter* reporter, uint16_t pcFileType);
// The types the layer reads and writes through its own file.
bool pcTypeHasOwnFile(uint16_t pcFileType);
// The types handled by a format family.
bool pcTypeIsFamily(uint16_t pcFileType);
// The format object of a family type, or none when the family is not built in.
std::unique_ptr<PcFileFormat> makePcFileFormat(LuTfPcFileHandle& handle);
}  // namespace hcy
