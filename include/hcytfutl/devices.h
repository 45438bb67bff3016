#pragma once
// The device classes: what every transfer needs (LuTfDevice), the download and upload kinds of device,
// the trivial file device and the device of a workbook open in a running spreadsheet application,
// reached through its automation objects. The spreadsheet device's download writes the rows of a query
// into the active sheet from a cell the caller chose, in blocks of rows, with text columns formatted
// as text and the sheet's limits kept.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hcytfutl/export.h"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/window.h"
#include "hcytfutl/requests.h"

class DbInfo;
class LuTfMessageReporter;
struct LuTfRecordSet;
namespace hcy {
class Dispatch;
class Module;
struct Variant;
using Handle = void*;
}  // namespace hcy

class HCY_EXPORT LuTfDevice {
 public:
  LuTfDevice();
  virtual ~LuTfDevice();
  LuTfDevice(const LuTfDevice&) = delete;
  LuTfDevice& operator=(const LuTfDevice&) = delete;

  virtual bool IsReady();
  // Whether the administration policy lets the request's user run the function.
  bool CheckPolicy(LuTfTransferRequest* request, uint32_t functionId);

  // Set by the caller after construction.
  LuTfWindowHandle ownerWindow = 0;  // owner of every message box and of the policy query
  uint32_t unused1 = 0;
  uint32_t unused2 = 0;
  hcy::Module* resourceModule = nullptr;  // strings 59204 (question) and 102 (caption)

  std::unique_ptr<DbInfo> dbInfo;  // built with the device
  LuTfRecordSet* recordSet = nullptr;
  LuTfFieldDesc* fieldTable = nullptr;  // the PC field table (malloc'ed copy)
  LuTfFieldDesc* currentField = nullptr;
  uint32_t fieldCount = 0;
  std::vector<uint8_t> valueBuffer;
  uint8_t* valueArea = nullptr;
  uint32_t rowWidth = 0;  // the sum of the PC field lengths
  uint32_t longTextAnswered = 0;
  LuTfMessageReporter* reporter = nullptr;
};

class HCY_EXPORT LuTfDownloadDevice : public virtual LuTfDevice {
 public:
  LuTfDownloadDevice();
  ~LuTfDownloadDevice() override;
  virtual bool Download(LuTfReceiveRequest* request, void* unused, LuTfMessageReporter* reporter) = 0;
};

class HCY_EXPORT LuTfUploadDevice : public virtual LuTfDevice {
 public:
  LuTfUploadDevice();
  ~LuTfUploadDevice() override;
  virtual bool Upload(LuTfSendRequest* request, void* unused, LuTfMessageReporter* reporter) = 0;
};

class HCY_EXPORT LuTfFileDevice : public LuTfDownloadDevice, public LuTfUploadDevice {
 public:
  LuTfFileDevice();
  ~LuTfFileDevice() override;
  bool Download(LuTfReceiveRequest* request, void* unused, LuTfMessageReporter* reporter) override;
  bool Upload(LuTfSendRequest* request, void* unused, LuTfMessageReporter* reporter) override;
};

class HCY_EXPORT LuTfExcelDevice : public LuTfDownloadDevice, public LuTfUploadDevice {
 public:
  // The application object is the caller's; the device never releases it.
  explicit LuTfExcelDevice(hcy::Dispatch* application);
  ~LuTfExcelDevice() override;

  bool Download(LuTfReceiveRequest* request, void* unused, LuTfMessageReporter* reporter) override;
  bool Upload(LuTfSendRequest* request, void* unused, LuTfMessageReporter* reporter) override;

  // Sheet limits by application version: 256 x 65,536 below 12, else 16,384 x 1,048,576.
  uint32_t SetMaxColumns(uint32_t version);
  uint32_t SetMaxRows(uint32_t version);

  // Automation helpers.
  bool IsMergeCells();
  bool GetSelection();
  bool GetActiveSheet();
  int32_t GetRow();
  int32_t GetColumn();
  bool GetRows();
  bool GetColumns();
  int32_t GetCount();
  bool GetRange(const char16_t* firstCell, const char16_t* secondCell);
  void ClearValue();
  void ReleaseRange();
  bool InitArrayParams();
  int32_t GetReferenceStyle();
  // The value of one cell (null when it cannot be read); with the flag, the number format of a date or
  // number cell is read too (FormatOfCell).
  hcy::Variant* GetCellValue(const char16_t* cell, bool withFormat);
  bool MarkNumericColumns(const char16_t* firstColumn, const char16_t* row, uint32_t count);
  // The number format read by the last GetCellValue with the flag (empty when none was read).
  const std::u16string& FormatOfCell() const;

  // Set by the caller.
  uint32_t startRow = 0;
  uint32_t blockRow = 0;
  uint32_t startColumn = 0;
  uint32_t rowCounter = 0;
  uint32_t currentColumn = 1;
  uint32_t maxRows = 0;
  uint32_t maxColumns = 0;
  uint32_t referenceStyle = 0;
  uint8_t headingRow = 1;

  struct Automation;

 private:
  bool SelectBlockRange();
  bool SelectColumnRange(uint32_t firstColumn, uint32_t lastColumn);
  int SetTextFormat();
  bool PutBlock();
  bool PutValues();
  bool HeadingRow();
  bool FetchRows(uint32_t rowLimit, bool* stopped);
  void EndDownload();
  void EndWaitDialog();
  void FreeTransfer();

  std::unique_ptr<Automation> automation_;
  uint32_t columnsPerBlock_ = 0;
  uint32_t rowsPerBlock_ = 0;
  uint32_t rowsInBlock_ = 0;
  std::vector<uint8_t> textColumns_;  // by sheet column
  uint8_t cursorOpen_ = 0;
  LuTfReceiveRequest* request_ = nullptr;
  hcy::Handle waitThread_ = nullptr;
  intptr_t applicationWindow_ = 0;
};

// Factories: kind 7 gives a spreadsheet device (its download part), any other kind a file device.
HCY_API LuTfDownloadDevice* luTfCreateDownloadDevice(LuTfTransferRequest* request, hcy::Dispatch* application);
// Kind 8 gives a spreadsheet device (its upload part); any other kind none.
HCY_API LuTfUploadDevice* luTfCreateUploadDevice(LuTfTransferRequest* request, hcy::Dispatch* application);

// Column letters of a 1-based column (A to XFD), into `out` (at least 4 units); empty for 0 or a
// column beyond XFD. Returns `out`.
HCY_API char16_t* luTfExcelColumnLetters(uint32_t column, char16_t* out);
// The 1-based column of one to three letters in either case; 0 when invalid.
HCY_API uint32_t luTfExcelColumnNumber(const char16_t* letters);
