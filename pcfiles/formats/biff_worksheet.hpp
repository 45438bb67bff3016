#pragma once
// PC file types 10 and 9: one worksheet in the BIFF3 or BIFF4 form, as a plain file (a fixed header,
// one NUMBER or LABEL record per cell, EOF). The two forms share one object and differ only in the BOF,
// FORMAT and XF records written and in the FORMULA record; a reader takes either form and reads the
// records of the form its file's BOF names.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "hcytfutl/field_desc.h"
#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/pc_file.hpp"

struct LuTfReceiveRequest;
struct LuTfSendRequest;

namespace hcy {

struct BiffWorksheet {
  explicit BiffWorksheet(uint8_t version) : version(version) {}
  virtual ~BiffWorksheet();

  static constexpr size_t kBodyRoom = 2065;

  uint8_t version;             // 3 or 4: the form written
  uint32_t dimensionsPos = 0;  // file offset of the DIMENSIONS record (download)
  uint8_t decimalChar = '.';
  uint32_t fieldCount = 0;
  uint32_t rowExtent = 0;     // highest row written + 1
  uint32_t cutAccepted = 0;   // a text longer than 255 bytes may be cut without asking
  uint8_t numbersAsText = 0;  // upload: AllowNumericsInChar
  uint8_t convertDates = 0;   // upload: ConvertExcelDateTime
  // The page of the transfer's narrow text when it is not the ANSI page, which labels are held in (this
  // form declares no code page, and its readers take the ANSI one); 0: the ANSI page.
  uint32_t textPage = 0;
  std::vector<uint16_t> xfFormats;
  std::vector<uint16_t> dateFormats;
  std::vector<uint16_t> timeFormats;
  uint16_t formatCount = 0;
  // The record last read.
  uint16_t recType = 0;
  uint16_t recLength = 0;
  uint8_t body[kBodyRoom] = {};
  LuTfBufferedFileRecord file;
  // Reading state.
  uint8_t fileVersion = 0;  // the form of the BOF read at open
  bool end = false;         // no further record
  uint32_t savePoint = 0;
  static constexpr uint32_t kReadBlock = 65536;
  std::vector<uint8_t> buffer;  // the block of the file read last, from bufferStart
  uint32_t bufferStart = 0;
  uint32_t bufferPos = 0;
  biff::SerialDates dates;  // "HCYTFCRT.DLL", loaded at the first date or time read
};

// The format object the PC-file layer holds for types 9 and 10.
class BiffWorksheetFormat : public PcFileFormat {
 public:
  BiffWorksheetFormat(const LuTfPcFileHandle& handle, std::unique_ptr<BiffWorksheet> sheet);
  ~BiffWorksheetFormat() override;
  // Download set-up: texts longer than 255 bytes are cut without asking when the request accepts data
  // warnings.
  void takeDownloadRequest(LuTfMessageReporter* reporter, LuTfReceiveRequest* request) override;
  // Upload set-up: AllowNumericsInChar and ConvertExcelDateTime.
  void takeUploadRequest(LuTfMessageReporter* reporter, LuTfSendRequest* request) override;
  BiffWorksheet& sheet() { return *sheet_; }

  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                  uint32_t column, uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip,
                     bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;

 private:
  const LuTfPcFileHandle& handle_;
  std::unique_ptr<BiffWorksheet> sheet_;
  biff::CallerRows callerRows_;
};

}  // namespace hcy

struct LuTfBiff3File : hcy::BiffWorksheet {
  LuTfBiff3File() : BiffWorksheet(3) {}
};
struct LuTfBiff4File : hcy::BiffWorksheet {
  LuTfBiff4File() : BiffWorksheet(4) {}
};

// The operations of both forms; each BIFF4 function is its BIFF3 twin on a BIFF4 object.
// New: none (out of memory reported in API mode as message 8 of the core messages).
LuTfBiff3File* luTfBiff3New(LuTfMessageReporter* reporter);
LuTfBiff4File* luTfBiff4New(LuTfMessageReporter* reporter);
bool luTfBiff3SetDecimalChar(hcy::BiffWorksheet* object, uint8_t decimalChar);
bool luTfBiff3Create(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object, const char16_t* name,
                     uint32_t fieldCount);
// A null value writes nothing. Types 1 (LABEL), 2, 17, 18 (NUMBER) and 22 (LABEL with the flag, else
// the value's 8 bytes as a double); any other type is refused with message 12.
bool luTfBiff3WriteCell(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object, const LuTfFieldDesc& field,
                        const void* value, uint16_t column, uint32_t row, bool decFloatAsText);
bool luTfBiff3Close(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object);
bool luTfBiff3Open(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object, const char16_t* name,
                   uint32_t fieldCount);
// Mode 0 saves the read position, 1 goes back to it. `value` holds at least kLuTfPcValueBuffer bytes.
bool luTfBiff3ReadCell(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object, void* value,
                       LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row, uint32_t mode);
// `names`: fieldCount slots of kLuTfFieldNameChars units. The names row compares exactly (case counts).
bool luTfBiff3CheckHeaderRow(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object, const char16_t* names,
                             uint8_t* flag);
bool luTfBiff3Free(LuTfMessageReporter* reporter, hcy::BiffWorksheet* object);

inline bool luTfBiff4SetDecimalChar(LuTfBiff4File* o, uint8_t c) {
  return luTfBiff3SetDecimalChar(o, c);
}
inline bool luTfBiff4Create(LuTfMessageReporter* r, LuTfBiff4File* o, const char16_t* name, uint32_t count) {
  return luTfBiff3Create(r, o, name, count);
}
inline bool luTfBiff4WriteCell(LuTfMessageReporter* r, LuTfBiff4File* o, const LuTfFieldDesc& f,
                               const void* v, uint16_t column, uint32_t row, bool decFloatAsText) {
  return luTfBiff3WriteCell(r, o, f, v, column, row, decFloatAsText);
}
inline bool luTfBiff4Close(LuTfMessageReporter* r, LuTfBiff4File* o) {
  return luTfBiff3Close(r, o);
}
inline bool luTfBiff4Open(LuTfMessageReporter* r, LuTfBiff4File* o, const char16_t* name, uint32_t count) {
  return luTfBiff3Open(r, o, name, count);
}
inline bool luTfBiff4ReadCell(LuTfMessageReporter* r, LuTfBiff4File* o, void* value, LuTfFieldDesc* f,
                              uint32_t* status, uint32_t column, uint32_t row, uint32_t mode) {
  return luTfBiff3ReadCell(r, o, value, f, status, column, row, mode);
}
inline bool luTfBiff4CheckHeaderRow(LuTfMessageReporter* r, LuTfBiff4File* o, const char16_t* names,
                                    uint8_t* flag) {
  return luTfBiff3CheckHeaderRow(r, o, names, flag);
}
inline bool luTfBiff4Free(LuTfMessageReporter* r, LuTfBiff4File* o) {
  return luTfBiff3Free(r, o);
}
