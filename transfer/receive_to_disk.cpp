// The download engine into a PC file: policy, file-existence rule, record set, PC-file layer, row loop,
// status block.
#include "hcytfutl/receive_to_disk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "foundation/globals.hpp"
#include "foundation/message_boxes.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/status.h"
#include "hcytfutl/transfer_api.h"
#include "pcfiles/pc_file.hpp"
#include "platform/codepages.hpp"
#include "platform/hostdb.hpp"
#include "transfer/download_run.hpp"
#include "transfer/engine_policy.hpp"
#include "transfer/file_code_page.hpp"
#include "transfer/rcs.hpp"

namespace {

constexpr int32_t kButtonOk = 1;
constexpr uint32_t kCallbackRows = 43;

constexpr uint32_t kFileOpsByteOrderMark = 0x800000;
constexpr uint32_t kMaxSheets = 256;

// What a type does with the names row and its sheets, by the FileOps bits of the request: the bit that
// asks for a names row before the data, the rows a sheet holds (names row included; 0 without a limit),
// the bit that lets a full sheet be followed by a new one, and the bits (both set) that give the new
// sheet a names row.
struct SheetRule {
  uint32_t type;
  uint32_t namesRow;  // kNamesAlways: the type always writes one
  uint32_t rowLimit;
  uint32_t newSheet;
  uint32_t newSheetNames;
};
constexpr uint32_t kNamesAlways = ~0u;
constexpr SheetRule kSheetRules[] = {
    {kLuTfPcDif, kNamesAlways, 0, 0, 0},
    {kLuTfPcBiff4, kNamesAlways, 16384, 0, 0},
    {kLuTfPcBiff3, kNamesAlways, 16384, 0, 0},
    {kLuTfPcBiff5, 0x4000, 16384, 0x2000, 0x8000 | 0x4000},
    {kLuTfPcBiff7, 0x40000, 16384, 0x20000, 0x80000 | 0x40000},
    {kLuTfPcBiff8, 0x10, 65536, 0x8, 0x20 | 0x10},
    {kLuTfPcTabrix2, 0x2, 8192, 0x1, 0x4 | 0x2},
    {kLuTfPcTabrix3, 0x800, 8192, 0x400, 0x1000 | 0x800},
    {kLuTfPcTabrix5, 0x200000, 65536, 0x100000, 0x400000 | 0x200000},
    {kLuTfPcXmlSpreadsheet, 0x8000000, 65536, 0x4000000, 0x10000000 | 0x8000000},
};
const SheetRule* sheetRule(uint32_t type) {
  for (const SheetRule& r : kSheetRules)
    if (r.type == type) return &r;
  return nullptr;
}

// Whether the type writes a names row before the data.
bool writesNamesRow(uint32_t type, uint32_t fileOps) {
  const SheetRule* rule = sheetRule(type);
  return rule && (rule->namesRow == kNamesAlways || (fileOps & rule->namesRow) != 0);
}

constexpr uint32_t kMsgRowLimit = 3, kCodeRowLimit = 7003;
constexpr uint32_t kMsgAppendMissing = 46, kMsgReplace = 2;
constexpr uint32_t kMsgExists = 469, kCodeExists = 7002;
constexpr uint32_t kMsgNoAppend = 591;
constexpr uint32_t kMsgDecFloat = 84, kCodeDecFloat = 7012;
constexpr uint32_t kMsgUnicodePage = 521, kCodeUnicodePage = 7479;
constexpr uint32_t kMsgBinaryWide = 475, kCodeBinaryWide = 7475;
constexpr uint32_t kMsgDifNaN = 81, kMsgDifInfinity = 82, kCodeDifSpecial = 7012;

bool isDecFloatColumn(int16_t sqlType) { return (sqlType & ~1) == 996; }

// The text types, whose fields have no form for a decimal floating-point value.
bool refusesDecFloat(uint32_t pcFileType) {
  switch (pcFileType) {
    case kLuTfPcText: case kLuTfPcFixed2: case kLuTfPcComma: case kLuTfPcFixed4: case kLuTfPcNoFormat7:
    case kLuTfPcFixed8: case kLuTfPcUnicodeText:
      return true;
    default:
      return false;
  }
}

// The fixed-length binary types, which have no form for an 8-byte integer or a float.
bool isFixedBinary(uint32_t pcFileType) {
  return pcFileType == kLuTfPcFixed2 || pcFileType == kLuTfPcFixed4 || pcFileType == kLuTfPcFixed8;
}

// Types whose files take more records at their end; the others are written whole.
bool appendable(uint32_t type) {
  switch (type) {
    case kLuTfPcText: case kLuTfPcFixed2: case kLuTfPcComma: case kLuTfPcFixed4: case kLuTfPcHostData:
    case kLuTfPcNoFormat7: case kLuTfPcFixed8: case kLuTfPcDelimited: case kLuTfPcTabText:
    case kLuTfPcDelimitedWide: case kLuTfPcNoFormat20: case kLuTfPcUnicodeText: case kLuTfPcNoFile:
      return true;
    default:
      return false;
  }
}

// The workbook types, whose interactive callers hear of the close (it writes the whole workbook).
bool isWorkbook(uint32_t type) { return type == kLuTfPcBiff5 || type == kLuTfPcBiff7 || type == kLuTfPcBiff8; }


// The bytes of the value buffer: the description area and twice the widest value the fields can give in
// any form, plus the room the conversions of decimal floating-point values use (4 bytes a UTF-16 field,
// 2 a narrow one; the wide fields' room covers the narrow ones), else a UTF-16 terminator. Counted in
// size_t, so that a wide record cannot wrap the count.
size_t valueBufferBytes(const LuTfFieldDesc* host, const LuTfFieldDesc* pc, uint32_t count, size_t* width) {
  size_t w = 0, k = 0, m = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pc[i].type == kLuTfFieldDecFloat) {
      w += pc[i].length == 8 ? 24 : 43;
      ++k;
    } else if (pc[i].type == kLuTfFieldDecFloatWide) {
      w += pc[i].length == 8 ? 48 : 86;
      ++m;
    } else {
      const size_t hostLength = host ? static_cast<size_t>(host[i].length) : 0;
      w += std::max(static_cast<size_t>(pc[i].length), hostLength);
    }
  }
  *width = w;
  if (m > 0) return kRcsDescriptionArea + 2 * w + 4 * m;
  if (k > 0) return kRcsDescriptionArea + 2 * w + 2 * k;
  return kRcsDescriptionArea + 2 * w + 2;
}

// The special word a decimal floating-point text stands for, or -1 for an ordinary value.
int specialNumber(std::u16string_view text) {
  LuTfSpecialNumber which;
  return luTfSpecialNumberOf(text, true, &which) ? static_cast<int>(which) : -1;
}

// Replaces a special decimal floating-point text in the value buffer by its word. False (after the
// message) when the file type cannot hold it.
bool replaceSpecialNumber(LuTfMessageReporter* reporter, uint32_t type, LuTfFieldDesc& desc,
                          std::vector<uint8_t>& value) {
  const size_t length = std::min(static_cast<size_t>(desc.valueLength), value.size());
  int which = -1;
  if (desc.type == kLuTfFieldDecFloatWide) {
    which = specialNumber(hcy::fromUtf16Le(value.data(), length));
    if (which < 0) return true;
    desc.valueLength = hcy::putUtf16Le(value.data(), value.size(),
                                       luTfSpecialNumberWord(static_cast<LuTfSpecialNumber>(which)));
    return true;
  }
  if (desc.type != kLuTfFieldDecFloat) return true;
  std::u16string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char16_t>(value[i]);
  which = specialNumber(text);
  if (which < 0) return true;
  if (type == kLuTfPcDif) {
    const uint32_t id = (which == kLuTfNaN || which == kLuTfNegativeNaN) ? kMsgDifNaN : kMsgDifInfinity;
    hcy::reportOrShow(reporter, id, kCodeDifSpecial);
    return false;
  }
  std::string narrow;
  hcy::codePages().fromUtf16(hcy::kCpAcp, luTfSpecialNumberWord(static_cast<LuTfSpecialNumber>(which)), &narrow);
  narrow.resize(std::min(narrow.size(), value.size() - 1));
  std::memcpy(value.data(), narrow.data(), narrow.size());
  value[narrow.size()] = 0;
  desc.valueLength = static_cast<decltype(desc.valueLength)>(narrow.size());
  return true;
}


// One download into a PC file, phase by phase: admission, file-existence rule, set-up, the query and its
// refusals, the PC-file layer, the file's start, the rows, the finish. A phase returns false when the run
// ends there, after naming the way it ends; end() then does what that way asks.
class DiskRun {
 public:
  DiskRun(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfTransferStatus* status,
          LuTfReceiveProgress progress);
  ~DiskRun();
  DiskRun(const DiskRun&) = delete;
  DiskRun& operator=(const DiskRun&) = delete;

  // The run's result: 1 when the rows were written (also after a row limit or a stop), else 0.
  uint32_t run();

 private:
  // How a run ends. Before the record set there is nothing to close. After it, a refusal clears the
  // status block's success word, while a failure of a called layer leaves it at 1: the caller reads the
  // code the reporter holds.
  enum class Ending { NotStarted, Refused, Failed, Finished };

  bool admit();
  bool applyFileRule();
  bool setUp();
  bool openQuery();
  bool refusedColumns();
  bool prepareLayer();
  bool startFile();
  bool writeRows();
  bool roomForRow(bool* limitReached);
  bool writeRow(bool* endOfData);
  bool finishRows();

  bool endNotStarted() { return endAs(Ending::NotStarted); }
  bool endRefused() { return endAs(Ending::Refused); }
  bool endFailed() { return endAs(Ending::Failed); }
  bool endAs(Ending ending) {
    ending_ = ending;
    return false;
  }
  uint32_t end();
  void closeRun();
  bool closeFile(bool notify);
  void stampEnd();

  LuTfMessageReporter* reporter_;
  LuTfReceiveRequest* request_;
  LuTfTransferStatus* status_;
  LuTfReceiveProgress progress_;
  const bool api_;
  const LuTfWindowHandle owner_;
  hcy::DownloadRun frame_;
  Ending ending_ = Ending::Finished;

  LuTfPcFileHandle* handle_ = nullptr;
  bool replace_ = true;  // the file is created or replaced, not appended to
  uint32_t savedType_ = 0;
  uint32_t savedOption_ = 0;
  uint32_t type_ = 0;    // the type the file is written as
  uint32_t option_ = 0;  // the code-page option of the run
  uint8_t noRows_ = 0;
  bool namesRow_ = false;
  bool interrupted_ = false;
  uint32_t rows_ = 0;
  uint32_t pcCount_ = 0;
  const LuTfFieldDesc* hostTable_ = nullptr;
  uint32_t hostCount_ = 0;
  size_t width_ = 0;
  std::vector<uint8_t> value_;

  // The row loop's settings.
  bool trim_ = false;
  bool callbackPath_ = false;  // progress to the interactive callback
  bool notifyPath_ = false;    // progress notices to the owner window in API mode
  uint32_t interval_ = 0;
  uint32_t sheetStart_ = 0;  // rows written before the current worksheet
  bool sheetNames_ = false;  // the current worksheet has a names row
};

DiskRun::DiskRun(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfTransferStatus* status,
                 LuTfReceiveProgress progress)
    : reporter_(reporter),
      request_(request),
      status_(status),
      progress_(progress),
      api_(reporter->IsApiMode()),
      owner_(reporter->OwnerWindow()),
      frame_(reporter, *request) {}

// A run left without end() (an exception from below) still gives the PC file back; the frame releases
// the rest.
DiskRun::~DiskRun() { luTfPfcFree(reporter_, handle_); }

uint32_t DiskRun::run() {
  hcy::startStatus(*status_, LUTF_RUN_DOWNLOAD_FILE);
  if (api_) status_->untranslated = request_->properties.Check4Untrans ? 0 : -1;

  if (admit() && applyFileRule() && setUp() && openQuery() && refusedColumns() && prepareLayer() && startFile() &&
      writeRows() && finishRows()) {
    ending_ = Ending::Finished;
  }
  return end();
}

bool DiskRun::admit() {
  return frame_.admitted(api_, owner_, kLuTfDownloadApiFunction, true) || endNotStarted();
}

// An append (CrtOpt 0) takes an existing file and creates a missing one, after asking with an owner window;
// CrtOpt 2 wants no file there; any other value creates or replaces the file.
bool DiskRun::applyFileRule() {
  const char16_t* name = request_->PCFile.c_str();
  const bool exists = luTfFileExists(nullptr, name);
  if (request_->CrtOpt == 0) {
    // The types that are written whole cannot be appended to: their file is refused and left as it is.
    if (exists && !appendable(request_->PCFileType)) {
      hcy::reportOrShow(reporter_, kMsgNoAppend, kCodeExists, hcy::kBoxError, name);
      reporter_->SetLastCode(kCodeExists);
      return endNotStarted();
    }
    replace_ = !exists;
    if (!exists && !api_ && owner_ != 0 &&
        luTfShowMessageInsert(reporter_, kMsgAppendMissing, hcy::kCaptionDataTransfer, hcy::kBoxOkCancelWarning,
                              name) != kButtonOk) {
      return endNotStarted();
    }
  } else if (request_->CrtOpt == 2 && exists) {
    if (api_) {
      reporter_->ReportMessage(hcy::kMessageClassError, kMsgExists, kLuTfMessageFile, kCodeExists, name);
      return endNotStarted();
    }
    if (owner_ != 0 && luTfShowMessageInsert(reporter_, kMsgReplace, hcy::kCaptionDataTransfer,
                                             hcy::kBoxOkCancelWarning, name) != kButtonOk) {
      return endNotStarted();
    }
  }
  return true;
}

// The statement holder, the record set, the PC-file handle and the code pages of the run.
bool DiskRun::setUp() {
  DbInfo& info = frame_.attach(api_ ? 1 : 0);
  handle_ = frame_.allocateRecordSet() ? new (std::nothrow) LuTfPcFileHandle{} : nullptr;
  if (!handle_) {
    hcy::reportOutOfMemory(reporter_);
    return endNotStarted();
  }
  handle_->file.reportErrors = 1;

  savedType_ = request_->PCFileType;
  savedOption_ = request_->ConvType;
  // The caller's option comes back at the end, except for the types that always hold ANSI text.
  request_->ConvType = luTfFileTypeCodePage(savedType_, request_->ConvType);
  option_ = request_->ConvType;
  // UTF-16 fixed-length text under UTF-8 is the plain text of that page.
  type_ = savedType_;
  if (type_ == kLuTfPcUnicodeText && option_ == kLuTfCodePageUtf8) type_ = kLuTfPcText;
  frame_.runAs(type_);
  if (type_ != kLuTfPcHostData) luTfSetCodePages(&info, option_, request_->OtherCCSID, 0);
  luTfRcsTranslate65535(info, *frame_.session(), request_->properties);
  frame_.resetCodePagesAtEnd(0);
  handle_->codePageOption = option_;
  frame_.recordSet()->pcFileType = type_;
  frame_.recordSet()->codePageOption = option_;
  return true;
}

bool DiskRun::openQuery() {
  if (frame_.session()->CheckStop()) return endRefused();
  return frame_.open(1, &noRows_) || endRefused();
}

// The columns the file type has no form for.
bool DiskRun::refusedColumns() {
  hcy::DcResultSet& columns = frame_.info().Statement().result();
  for (uint32_t c = 1; c <= columns.columnCount(); ++c) {
    hcy::DcColumnDescriptor column;
    if (!columns.column(c, &column) || !isDecFloatColumn(column.sqlType) || !refusesDecFloat(type_)) continue;
    // In API mode the refusal is queued with a code: a box would stop an unattended run, and without a
    // code the caller would read the refusal as success.
    hcy::reportOrShow(reporter_, kMsgDecFloat, kCodeDecFloat);
    return endRefused();
  }
  if (luTfCheckUnicodeCodePage(savedType_, option_, request_->OtherCCSID)) {
    hcy::reportOrShow(reporter_, kMsgUnicodePage, kCodeUnicodePage);
    return endRefused();
  }
  hostTable_ = luTfRcsGetFDT(reporter_, frame_.recordSet(), &hostCount_);
  if (isFixedBinary(type_)) {
    for (uint32_t i = 0; hostTable_ && i < hostCount_; ++i) {
      const LuTfFieldDesc& f = hostTable_[i];
      if ((f.type == kLuTfFieldBinary && f.length == 8) || f.type == kLuTfFieldFloat4 || f.type == kLuTfFieldFloat8) {
        hcy::reportOrShow(reporter_, kMsgBinaryWide, kCodeBinaryWide, hcy::kBoxPlain);
        return endRefused();
      }
    }
  }
  return true;
}

// The PC field table into the layer, the file description, the value buffer.
bool DiskRun::prepareLayer() {
  LuTfRecordSet* recordSet = frame_.recordSet();
  LuTfFieldDesc* pcTable = frame_.copyFieldTable(&pcCount_);
  const size_t bufferBytes =
      std::max(valueBufferBytes(hostCount_ == pcCount_ ? hostTable_ : nullptr, pcTable, pcCount_, &width_),
               static_cast<size_t>(recordSet->ValueBufferSize()));

  const char16_t* separator = request_->formatOptions.decimalSeparator;
  if (!luTfPfcSetFDT(reporter_, handle_, static_cast<uint16_t>(type_), pcTable, static_cast<int32_t>(pcCount_),
                     separator) ||
      !luTfPfcReceiveFileInit(reporter_, handle_, request_, 0, 0, separator, recordSet->ValueBufferSize())) {
    return endFailed();
  }
  // The description gives the type the file is written as: type 21 with UTF-8 is a text of type 1, whose
  // fields an upload of type 21 would take for UTF-16 ones.
  if (request_->SaveFDF &&
      !luTfPfcCreateFDF(reporter_, handle_, &request_->formatOptions, request_->FDFFile.c_str(),
                        request_->FDFFormat)) {
    return endRefused();
  }
  try {
    value_.assign(bufferBytes, 0);
  } catch (const std::bad_alloc&) {
    hcy::reportOutOfMemory(reporter_);
    return endFailed();
  }
  // No rows and no empty file asked for (CrtOpt 3): the record set has reported the empty result.
  if (noRows_ && request_->CrtOpt != 3) return endRefused();
  return true;
}

// The file, its header, its names row and its byte-order mark.
bool DiskRun::startFile() {
  frame_.recordSet()->currentField = 0;
  if (!luTfPfcCreate(reporter_, 0, handle_, request_->PCFile.c_str(), replace_)) return endRefused();
  status_->fileOpened = 1;

  // An XML Spreadsheet begins with its header, before the names row.
  if (!luTfPfcWriteHeader(reporter_, handle_)) return endFailed();
  const uint32_t fileOps = request_->FileOps;
  if (writesNamesRow(type_, fileOps)) {
    if (!luTfPfcWriteFieldNames(reporter_, handle_, request_)) return endFailed();
    namesRow_ = true;
  }
  // The mark goes at the start of the handle's own text file; the format families write their files
  // themselves, and their readers take no mark.
  if (replace_ && (type_ == kLuTfPcUnicodeText || option_ == kLuTfCodePageUtf8) && hcy::pcTypeHasOwnFile(type_) &&
      (fileOps & kFileOpsByteOrderMark)) {
    static const uint8_t utf8[] = {0xEF, 0xBB, 0xBF}, be[] = {0xFE, 0xFF}, le[] = {0xFF, 0xFE};
    const uint8_t* mark = option_ == kLuTfCodePageUtf8 ? utf8 : option_ == kLuTfCodePageUtf16Be ? be : le;
    const uint32_t length = option_ == kLuTfCodePageUtf8 ? 3 : 2;
    if (luTfFileWrite(handle_->file, reporter_, mark, length) != length) return endFailed();
  }
  return true;
}

bool DiskRun::writeRows() {
  const uint32_t fileOps = request_->FileOps;
  trim_ = (type_ == kLuTfPcUnicodeText || option_ == kLuTfCodePageUtf8)
              ? (fileOps & LuTfReceiveRequest::kFileOpsUnicodeTruncation) != 0
              : (fileOps & LuTfReceiveRequest::kFileOpsAsciiTruncation) != 0;
  interval_ = reporter_->ProgressInterval();
  callbackPath_ = progress_ && !api_;
  notifyPath_ = api_ && owner_ != 0 && interval_ != 0;
  sheetStart_ = 0;
  sheetNames_ = namesRow_;
  uint32_t counter = 0;
  for (;;) {
    bool limitReached = false;
    if (!roomForRow(&limitReached)) return false;
    // The rows written stay after a limit or a stop: the run ends early, as a success.
    if (limitReached || ((callbackPath_ || notifyPath_) && frame_.session()->CheckStop())) {
      interrupted_ = true;
      return true;
    }
    bool endOfData = false;
    if (!writeRow(&endOfData)) return false;
    if (endOfData) return true;
    ++frame_.info().rowCounter;
    reporter_->SetCurrentRow(reporter_->CurrentRow() + 1);
    ++rows_;
    // Progress counts written rows only, so that the last notice is never ahead of the final count.
    if (callbackPath_ && ++counter == kCallbackRows) {
      progress_(owner_, rows_);
      counter = 0;
    } else if (notifyPath_ && ++counter == interval_) {
      reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, rows_);
      counter = 0;
    }
  }
}

// Before each row: a full sheet is followed by a new one when the request allows it and the file has
// room for it; otherwise the limit is reported and *limitReached set. False when the new sheet failed.
bool DiskRun::roomForRow(bool* limitReached) {
  const SheetRule* rule = sheetRule(type_);
  const uint32_t limit = rule ? rule->rowLimit : 0;
  const uint32_t sheetRows = rows_ - sheetStart_ + (sheetNames_ ? 1 : 0);
  if (limit == 0 || sheetRows < limit) return true;
  const uint32_t fileOps = request_->FileOps;
  if ((fileOps & rule->newSheet) && handle_->format && handle_->format->sheetCount() < kMaxSheets) {
    if (!handle_->format->startSheet(reporter_)) return endFailed();
    sheetStart_ = rows_;
    sheetNames_ = (fileOps & rule->newSheetNames) == rule->newSheetNames;
    if (sheetNames_ && !luTfPfcWriteFieldNames(reporter_, handle_, request_)) return endFailed();
    return true;
  }
  hcy::reportOrShow(reporter_, kMsgRowLimit, kCodeRowLimit, hcy::kBoxError, nullptr, hcy::kMessageClassWarning);
  *limitReached = true;
  return true;
}

// The fields of one row, from the record set to the layer; *endOfData when the rows are used up.
bool DiskRun::writeRow(bool* endOfData) {
  const uint32_t rowIndex = rows_ + (namesRow_ ? 1 : 0);
  const uint16_t recordWidth = static_cast<uint16_t>(std::min<size_t>(width_, 0xFFFF));
  const bool bigEndianText = type_ == kLuTfPcUnicodeText && option_ == kLuTfCodePageUtf16Be;
  reporter_->SetCurrentColumn(1);
  // Zeroed once a row: the record set reads the name of the description it is handed before it writes it.
  LuTfFieldDesc desc{};
  for (uint32_t field = 0; field < pcCount_; ++field) {
    uint8_t eod = 0;
    uint32_t written = 0;
    if (!frame_.fetch(value_.data(), value_.size(), &desc, &eod, recordWidth, rowIndex, &written, field)) {
      return endFailed();
    }
    if (eod) {
      *endOfData = true;
      return true;
    }
    if (!replaceSpecialNumber(reporter_, type_, desc, value_)) return endRefused();
    if (bigEndianText && desc.type == kLuTfFieldUtf16) {
      // The host gives UTF-16 text little-endian; the layer takes it in the file's order.
      const size_t bytes = std::min<size_t>(static_cast<size_t>(desc.valueLength), value_.size()) & ~size_t{1};
      for (size_t k = 0; k < bytes; k += 2) std::swap(value_[k], value_[k + 1]);
    }
    if (!luTfPfcWriteField(reporter_, handle_, desc, value_.data(), field, rowIndex, trim_, option_,
                           request_->properties.StoreDecFAsChar != 0)) {
      return endFailed();
    }
    reporter_->SetCurrentColumn(reporter_->CurrentColumn() + 1);
  }
  return true;
}

// After the last row or an early end: the trailer, the count, the final progress.
bool DiskRun::finishRows() {
  // The trailer ends an XML Spreadsheet and closes its file.
  if (!luTfPfcWriteTrailer(reporter_, handle_)) return endFailed();
  status_->rows = rows_;
  if (callbackPath_) {
    progress_(owner_, rows_);
  } else if (notifyPath_ && rows_ % interval_ != 0) {
    reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, rows_);
  }
  return true;
}

uint32_t DiskRun::end() {
  switch (ending_) {
    case Ending::NotStarted:
      status_->success = 0;
      status_->resultCode = reporter_->LastCode();
      reporter_->StampEndTime();
      return 0;
    case Ending::Refused:
    case Ending::Failed:
      if (ending_ == Ending::Refused) status_->success = 0;
      if (!noRows_) status_->rows = rows_;
      closeRun();
      if (handle_) closeFile(rows_ > 0 && !noRows_);
      stampEnd();
      return 0;
    case Ending::Finished:
      break;
  }
  closeRun();
  // A file that could not be finished is no file: the run failed.
  const bool closed = closeFile(true);
  if (!closed) status_->success = 0;
  stampEnd();
  return closed ? 1 : 0;
}

// The request's options back, the cursor of a run that did not read all rows closed, the record set
// released.
void DiskRun::closeRun() {
  if (savedType_ == kLuTfPcXmlSpreadsheet || savedType_ == kLuTfPcBiff8) request_->ConvType = savedOption_;
  frame_.closeCursorAtEnd(interrupted_ || ending_ != Ending::Finished);
  frame_.end();
  if (request_->properties.Check4Untrans) status_->untranslated = static_cast<int32_t>(frame_.info().errorCount);
}

bool DiskRun::closeFile(bool notify) {
  if (isWorkbook(type_) && progress_ && !api_) progress_(owner_, static_cast<uint32_t>(-1));
  if (notify) reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyAllRows, 0);
  // The close writes what is still buffered and finishes the file (workbooks and worksheets write their
  // data, or the counts that make it readable, there): a failure there fails the run.
  const bool closed = luTfPfcClose(reporter_, handle_, request_->CrtOpt);
  luTfPfcFree(reporter_, handle_);
  handle_ = nullptr;
  return closed;
}

void DiskRun::stampEnd() {
  // The worker that set the stop reports it itself.
  if (api_ && frame_.session()->CheckStop()) reporter_->SetLastCode(0);
  status_->resultCode = reporter_->LastCode();
  reporter_->StampEndTime();
}

}  // namespace

uint32_t luTfReceiveToDisk(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfTransferStatus* status,
                           LuTfReceiveProgress progress) {
  uint32_t result = 1;
  LuTfTraceScope trace("luTfReceiveToDisk", &result);
  if (!reporter || !request || !status) return result = 0;
  if (!reporter->Status()) reporter->SetStatus(status);
  DiskRun run(reporter, request, status, progress);
  return result = run.run();
}
