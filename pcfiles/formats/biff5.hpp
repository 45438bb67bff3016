#pragma once
// PC file types 11 and 15: BIFF5/7 workbooks in a compound file (stream "Book", and the summary
// information property set). A download appends each worksheet's cells to a temporary file of its own
// and assembles the whole workbook stream at close (globals, one BOUNDSHEET per worksheet, then each
// worksheet in row blocks of 32 with INDEX and DBCELL). An upload reads the globals at open (number
// formats, worksheet count) and then walks the cell records forward as values are asked for.
//
// The BIFF8 class derives from this one and overrides the operations whose records differ.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/formats/biff_records.hpp"
#include "pcfiles/pc_file.hpp"
#include "platform/files.hpp"
#include "platform/storage.hpp"

struct LuTfReceiveRequest;
struct LuTfSendRequest;

namespace hcy {
class SerialDateModule;
}

// One worksheet of a download: its BOUNDSHEET's place in the stream and the temporary file holding its
// NUMBER and LABEL records, with the count of its rows and the offset at which each block of 32 rows
// begins (the rows within a block are told apart by the row their cells carry). Appends are gathered
// in a buffer of bounded size.
struct LuTfBiffSheetTemp {
  static constexpr uint32_t kRowsPerBlock = 32;  // rows between two DBCELL records
  uint32_t boundSheetPosition = 0;
  hcy::FileHandle file = hcy::kInvalidFileHandle;
  std::u16string name;
  uint32_t rows = 0;
  std::vector<uint32_t> blockStarts;

  // A row begins at the current offset.
  void beginRow() {
    if (rows % kRowsPerBlock == 0) blockStarts.push_back(static_cast<uint32_t>(offset()));
    ++rows;
  }

  LuTfBiffSheetTemp() = default;
  ~LuTfBiffSheetTemp();  // closes and deletes the file
  LuTfBiffSheetTemp(const LuTfBiffSheetTemp&) = delete;
  LuTfBiffSheetTemp& operator=(const LuTfBiffSheetTemp&) = delete;

  uint64_t offset() const { return flushed + pending.size(); }
  bool append(const void* bytes, size_t n);  // false with the last error set
  bool flush();

  std::vector<uint8_t> pending;
  uint64_t flushed = 0;
};

class LuTfBiffFile : public hcy::PcFileFormat {
 public:
  explicit LuTfBiffFile(LuTfPcFileHandle& handle);
  ~LuTfBiffFile() override;

  // The layer's operations. The two set-ups of the object: a download from its request, an upload from
  // its request (and the handle given at construction). Code page, cut rule and PC file name come from
  // the request.
  void takeDownloadRequest(LuTfMessageReporter* reporter, LuTfReceiveRequest* request) override;
  void takeUploadRequest(LuTfMessageReporter* reporter, LuTfSendRequest* request) override;
  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint32_t column,
                  uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;

  // The class's own operations.
  bool Create(uint32_t fieldCount);
  virtual bool Open(uint32_t fieldCount);
  virtual bool Close(uint32_t endCode);
  virtual bool WriteCell(const LuTfFieldDesc& field, const void* value, uint32_t column, uint32_t row,
                         bool decFloatAsText);
  virtual bool ReadCell(void* value, LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row,
                        uint32_t mode);
  virtual bool CheckHeaderRow(const char16_t* names, bool* namesRow);

  uint32_t sheetCount() const override { return GetSheetCount(); }
  bool startSheet(LuTfMessageReporter*) override { return NewSheet(); }

  // The download engine's worksheet operations.
  bool NewSheet();
  uint32_t GetSheetCount() const { return static_cast<uint32_t>(sheets_.size()); }
  uint32_t GetSheetRowCount() const;

  // The upload engine's look-ahead flag, and the layer's settling of the further-worksheets question.
  void SetLookAhead(bool on) { lookAhead_ = on ? 1 : 0; }
  void readEverySheet() override {
    questionAsked_ = 1;
    firstSheetOnly_ = 0;
  }

  // Reports a system or structured-storage error (a Windows number or an HRESULT) with the file name.
  void ReportError(uint32_t code);
  bool ReleaseStorage();

  // Record types.
  enum : uint16_t {
    kFormula = 0x0006, kEof = 0x000A, kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE,
    kDbCell = 0x00D7, kXf = 0x00E0, kLabelSst = 0x00FD, kBlank = 0x0201, kDimensions = 0x0200,
    kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kRow = 0x0208, kIndex = 0x020B, kRk = 0x027E,
    kBof = 0x0809, kFormat = 0x041E,
  };

 protected:
  // The value of a NUMBER, RK or FORMULA cell (with its format record) in the form the field asks for.
  virtual void GiveNumber(double number, bool empty, uint16_t xf, void* value, LuTfFieldDesc* field);
  // The value of the LABEL cell in hand; false when the read is to stop.
  virtual bool GiveLabel(void* value, LuTfFieldDesc* field, uint32_t* status);
  // Body offsets of the INDEX record's DEFCOLWIDTH position and of its first DBCELL position.
  struct IndexOffsets {
    size_t defColWidth, firstDbCell;
  };
  virtual IndexOffsets IndexLayout() const { return {8, 12}; }
  // Fills in the sheet's INDEX record: the DEFCOLWIDTH position and, for a block of 0 or more, that
  // block's DBCELL position.
  bool PatchIndex(int32_t block);
  // Opens the compound file's workbook stream for reading and reads its first record.
  bool OpenBookStream(uint32_t fieldCount, std::u16string_view stream);
  // The globals after their BOF, up to the first worksheet's BOF: cell formats and worksheets here, the
  // other records through TakeGlobalRecord. False on a fault or a bad file.
  bool ReadGlobals();
  // A globals record of the format's own: BIFF5/7 takes its number formats and its CODEPAGE. False on a
  // fault.
  virtual bool TakeGlobalRecord();
  // After the globals: every sheet written, the stream padded to its least size with `fill`, the summary
  // information written and the compound file closed.
  bool FinishBook(uint8_t fill);
  virtual bool WriteSheetCells();
  virtual bool WriteSheetStart(uint32_t index);
  virtual bool WriteSheetEnd();
  virtual bool ReadRecord(uint32_t several);
  virtual bool NextCellRecord(uint32_t several);
  // The cell record just read, made ready for the reader (a LABEL's length word bounded; BIFF8 takes a
  // shared string's text into it); false on a fault.
  virtual bool TakeCellRecord();
  // A BOUNDSHEET of the globals read: one worksheet more to read.
  void ListSheet();
  // Whether the LABEL cell in hand holds the field name, without regard to case (the names-row test).
  virtual bool LabelIsName(std::u16string_view name);
  virtual bool WriteDbCell();

  bool WriteRecord(const hcy::BiffRecord& record);
  bool WriteTempRecord();
  bool WriteSummaryInformation();
  bool WriteGlobals();
  bool Tell(uint64_t* position);
  bool SeekTo(uint64_t position);
  bool WriteBytes(const void* bytes, uint32_t n);
  std::string BaseSheetName();
  std::string SheetName(const std::string& base, uint32_t index) const;

  // Reading helpers.
  bool TakeMultiCell(uint32_t column, uint32_t* lastColumn);
  bool IsDateFormat(uint16_t xf) const;
  bool IsTimeFormat(uint16_t xf) const;
  bool SerialToDate(double serial, LuTfFieldDesc* field, char* text);
  bool SerialToTime(double serial, LuTfFieldDesc* field, char* text);
  bool SerialToText(double serial, bool time, LuTfFieldDesc* field, char* text);
  void SetCutRule(LuTfMessageReporter* reporter, uint32_t showWarnings);
  bool FormatNumber(double value, LuTfFieldDesc* field, char* text, char decimal);
  static bool IsTextHostType(uint16_t sqlType);
  bool LoadConverter();
  bool BadFile();
  bool IsCellRecord() const;

  LuTfPcFileHandle& handle_;
  LuTfMessageReporter* reporter_ = nullptr;
  uint32_t currentRow_ = 0;  // writing: the row within the sheet; reading: the rows of earlier sheets
  std::unique_ptr<hcy::SerialDateModule> converter_;
  uint32_t converterState_ = 0;  // 0 not tried, 1 loaded, 2 unavailable
  LuTfBiffSheetTemp* currentSheet_ = nullptr;
  std::vector<std::unique_ptr<LuTfBiffSheetTemp>> sheets_;
  std::vector<uint16_t> xfFormats_;
  std::vector<uint16_t> dateFormats_;
  std::vector<uint16_t> timeFormats_;
  uint32_t codePage_ = 1202;      // CCSID chosen from the request
  uint32_t workbookCodePage_ = 1252;  // the Windows code page of the LABEL bytes written
  uint32_t labelsFromPage_ = 0;       // writing: the page of the values' text when it is not that one
  uint32_t declaredCodePage_ = 0;     // reading: the page of the CODEPAGE record (0: none)
  uint32_t textPage_ = 0;             // reading: the Windows code page the upload takes text in
  bool labelCut_ = false;             // reading: the label in hand was cut to 255 bytes
  uint32_t labelCutShown_ = 0;        // reading: a cut label was reported once
  uint32_t endOfData_ = 0;
  uint32_t endOfSheet_ = 0;
  uint32_t sheetsListed_ = 0;
  uint32_t savedListed_ = 0;  // the worksheets still to read at the save point
  uint32_t questionAsked_ = 0;
  uint32_t firstSheetOnly_ = 1;
  std::u16string pcFileName_;
  std::unique_ptr<hcy::CompoundFile> storage_;
  std::unique_ptr<hcy::StorageStream> stream_;
  uint64_t indexPosition_ = 0;
  uint64_t sheetPosition_ = 0;
  uint64_t blockPosition_ = 0;
  uint64_t dbCellPosition_ = 0;
  uint64_t defColWidthPosition_ = 0;
  uint8_t decimalChar_ = '.';
  uint32_t fieldCount_ = 1;
  uint32_t blockCells_ = 0;
  uint32_t workbookForm_ = 0;
  uint32_t lookAhead_ = 0;
  LuTfReceiveRequest* download_ = nullptr;
  LuTfSendRequest* upload_ = nullptr;
  uint32_t cutAccepted_ = 0;
  uint32_t rowPositions_[32] = {};
  // The sheet's INDEX record as read back once it is written: the DBCELL positions are set in it as the
  // blocks are written, and it goes back into the stream once, after the last block.
  std::vector<uint8_t> indexRecord_;
  uint8_t convertDates_ = 0;
  uint8_t numbersAsText_ = 0;
  // Reading: the save point and the row offset remembered by ReadCell.
  uint64_t savePoint_ = 0;
  uint32_t savedRowOffset_ = 0;
  bool readStarted_ = false;
  hcy::biff::CallerRows callerRows_;
  hcy::BiffRecord record_;
};

// "BaseSheetName" of "HCYTFR.INI": at most 10 characters, in the code page given (0 the ANSI page), into
// an 11-byte buffer; false (buffer emptied) when none is set.
bool luTfBiffGetBaseSheetName(char* buffer, uint32_t codePage = 0);
