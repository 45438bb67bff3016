#pragma once
// PC file types 13, 17 and 19: Tabrix worksheets, a stream of little-endian records (u16 type, u16 body
// length, body). Type 13 carries the version word 0x1002 and 10-byte extended numbers, types 17 and 19
// the words 0x1003 and 0x1005 and doubles; text is stored in the worksheet's character-set groups
// through the string converter module. A download writes a fixed header at create, one record per
// non-null cell and a fixed trailer at close, then rewrites the first record with the sheet's range; an
// upload reads cells by row and column, sheet after sheet.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/tabrix.h"
#include "pcfiles/pc_file.hpp"

namespace hcy {
class StringConverterModule;
}

// The record buffer holds bodies of up to this many bytes (longer bodies are cut when read).
inline constexpr uint16_t kLuTfTabrixBodyRoom = 518;
// A label's converted text is cut to this many bytes.
inline constexpr uint32_t kLuTfTabrixMaxText = 511;

struct LuTfTabrixRecord {
  uint16_t type = 0;
  uint16_t length = 0;                       // the body's length in the file
  uint8_t body[kLuTfTabrixBodyRoom + 1] = {};  // at most kLuTfTabrixBodyRoom bytes of it, and a NUL
};

// The object of one worksheet file. The layout is fixed for the programs that load the string
// converter into it (exports 182 and 183): the fields up to the converter handles keep their order.
struct LuTfTabrixFile {
  uint8_t decimalChar = '.';
  uint32_t fieldCount = 0;
  uint32_t rowsWritten = 0;          // highest row + 1 passed to the cell writers
  uint32_t sheetNumber = 0;          // download: the current worksheet, in every cell address
  uint32_t rowInSheet = 0;           // download: the row within the worksheet, in every cell address
  uint32_t rowOffset = 0;            // reader: the caller's row of the current worksheet's first row
  uint32_t currentSheet = 0;         // reader
  uint32_t sheetsQuestionAnswered = 0;
  uint32_t firstSheetOnly = 0;       // reader: stop at the end of the first worksheet
  uint32_t cutWarningShown = 0;
  uint32_t conversionWarningShown = 0;
  uint32_t codePageGroup = 0;        // 0 = not yet known
  // The string converter: the module, its table, the PC-to-worksheet converter and the second one.
  hcy::StringConverterModule* converterLibrary = nullptr;
  uint32_t tableHandle = 0;
  uint32_t converterHandle = 0;
  uint32_t secondConverterHandle = 0;
  // Whether the module's convert, finish, close-table and close-converter entries were found.
  bool convertEntry = false, finishEntry = false, closeTableEntry = false, closeConverterEntry = false;
  LuTfTabrixRecord record;
  uint32_t savedPosition = 0;        // reader: the position remembered at the first field of a record
  LuTfBufferedFileRecord file;
  // Not part of the fixed layout: the PC file type (13, 17 or 19); reader: whether a field was read
  // and whether the header test took a names row before the first field.
  uint16_t pcFileType = 0;
  uint8_t fieldsRead = 0;
  uint8_t namesRowTaken = 0;
  // Reader: the block of the file read ahead, and the file position of its first byte.
  std::vector<uint8_t> readBuffer;
  uint32_t bufferStart = 0;
  uint32_t bufferBytes = 0;
  uint32_t bufferPos = 0;
};

// Made zero-filled with a closed file record and the decimal char '.'; null (message 8 of the core
// messages, code 8 in API mode) when out of memory.
LuTfTabrixFile* luTfTabrixNew(LuTfMessageReporter* reporter);
int luTfTabrixSetDecimalChar(LuTfTabrixFile* object, uint8_t decimalChar);
bool luTfTabrixV2Create(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* name,
                        uint32_t fieldCount);
bool luTfTabrixV3Create(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* name,
                        uint32_t fieldCount);
bool luTfTabrixV5Create(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* name,
                        uint32_t fieldCount);
bool luTfTabrixV2WriteCell(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const LuTfFieldDesc& field,
                           const void* value, uint32_t column, uint32_t row, bool decFloatAsText);
bool luTfTabrixV3WriteCell(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const LuTfFieldDesc& field,
                           const void* value, uint32_t column, uint32_t row, bool decFloatAsText);
bool luTfTabrixV2Close(LuTfMessageReporter* reporter, LuTfTabrixFile* object);
bool luTfTabrixV3Close(LuTfMessageReporter* reporter, LuTfTabrixFile* object);
bool luTfTabrixV5Close(LuTfMessageReporter* reporter, LuTfTabrixFile* object);
bool luTfTabrixV2Open(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* name,
                      uint32_t fieldCount);
bool luTfTabrixV3Open(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* name,
                      uint32_t fieldCount);
bool luTfTabrixV5Open(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* name,
                      uint32_t fieldCount);
// The readers take the PC-file handle, whose format object holds the worksheet object.
bool luTfTabrixV2ReadCell(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                          LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row, uint32_t mode);
bool luTfTabrixV3ReadCell(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                          LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row, uint32_t mode);
// The names row: (count + 1) slots of kLuTfFieldNameChars units, as luTfPfcGetFieldNames makes them.
bool luTfTabrixCheckHeaderRow(LuTfMessageReporter* reporter, LuTfTabrixFile* object, const char16_t* names,
                              bool* namesRow);
// True when all 4 + length bytes were written.
bool luTfTabrixWriteRecord(LuTfMessageReporter* reporter, LuTfFileRecord& file, const LuTfTabrixRecord& record);
// False only on a read error; *end is set by a short read or an end record. A body longer than the
// buffer is cut to it and the rest skipped.
bool luTfTabrixReadRecord(LuTfMessageReporter* reporter, LuTfFileRecord& file, LuTfTabrixRecord* record, bool* end);
// Closes the file, releases the converter and deletes the object; 1.
int luTfTabrixFree(LuTfMessageReporter* reporter, LuTfTabrixFile* object);
// The Windows code page's character-set group (1 with message 61 for a page without a group of its own).
uint32_t luTfTabrixCodePageGroup(LuTfMessageReporter* reporter, uint32_t codePage);

namespace hcy {
// The 10-byte extended form of a double, and back.
void tabrixExtendedFromDouble(double value, uint8_t out[10]);
double tabrixExtendedToDouble(const uint8_t in[10]);
// The fixed header and trailer of a type, in the item notation the writer runs (trailers of types 17
// and 19 for `sheets` worksheets).
std::string tabrixHeaderItems(uint16_t pcFileType);
std::string tabrixTrailerItems(uint16_t pcFileType, uint32_t sheets);

// The format object of the PC-file layer for types 13, 17 and 19. The download engine reaches the sheet
// operations through it: the object counts the rows of the current sheet itself (a row ends with its
// last field), and startSheet starts the next worksheet at its row 0 (false once 256 sheets are made).
class TabrixFormat : public PcFileFormat {
 public:
  explicit TabrixFormat(LuTfPcFileHandle& handle);
  ~TabrixFormat() override;
  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint32_t column,
                  uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;

  uint32_t sheetCount() const override;
  uint32_t rowsInSheet() const;
  bool startSheet(LuTfMessageReporter* reporter) override;
  // A download whose request accepts data warnings: the cut and conversion warnings count as shown.
  void takeDownloadRequest(LuTfMessageReporter* reporter, LuTfReceiveRequest* request) override;
  LuTfTabrixFile* object() { return object_; }

 private:
  LuTfPcFileHandle& handle_;
  LuTfTabrixFile* object_ = nullptr;
};
}  // namespace hcy
