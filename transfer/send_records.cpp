// The PC side of an upload: the PC file opened with its field table (from a file description or from the
// host file), its byte-order mark, the prepared INSERT, the converter, and the loops that read every
// record field by field into the INSERT's row blocks.
#include <algorithm>
#include <utility>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/codepage_options.hpp"
#include "foundation/fcv_converter.hpp"
#include "foundation/file_wrappers.hpp"
#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/pc_file.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/settings.h"
#include "hostdb/rqs.hpp"
#include "hostdb/rqs_holder.hpp"
#include "pcfiles/formats/biff5.hpp"
#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/ui.hpp"
#include "transfer/rcs.hpp"
#include "transfer/send.hpp"

namespace hcy {

LuTfFieldDesc* HandleFieldTable::fields() {
  return handle_.hasTable() && !handle_.fields.empty() ? handle_.fields.data() : nullptr;
}

bool HandleFieldTable::resize(uint32_t count) {
  try {
    LuTfFieldDesc zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    handle_.fields.resize(count, zero);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace hcy

namespace {

using namespace hcy::upload;
// With a callback, notices come after records 19, 38, 57 and so on. The stop request is tested at
// the same points, so a stopped interactive run can still take in up to 18 further records.
constexpr uint32_t kCallbackRecords = 19;
constexpr uint32_t kConversionBuffer = hcy::kInsertConversionBuffer;
constexpr uint32_t kGeneratedSlack = 64;

constexpr uint32_t kMsgNoRecord = 19;
constexpr uint32_t kMsgRowsOnHost = 480;
constexpr uint32_t kMsgMissingValue = 20;
constexpr uint32_t kMsgExtraData = 21;
constexpr uint32_t kMsgNoNumericColumns = 33;
constexpr uint32_t kMsgBinaryWide = 475;
constexpr uint32_t kMsgWideDelimited = 476;
constexpr uint32_t kMsgUnicodePage = 521;
constexpr uint32_t kMsgPosition = 592;
constexpr uint32_t kMsgNotUtf8 = 593;

// ShowWarnings bits of the loops.
constexpr uint32_t kWarnMissingAccepted = 0x2;  // API mode: a missing value is a warning
constexpr uint32_t kWarnNoBox = 0x1;            // interactive: no question on missing values
constexpr uint32_t kWarnExtraNoBox = 0x4;       // interactive: no question on extra data

// Tested twice in RecordLoop: run() uses it to decide on the numeric-column pass, and putField()
// to decide whether to ask for that pass's results. Both must use the same list, or putField()
// would ask about columns that were not set up.
bool isWorksheetType(uint32_t t) {
  return t == 9 || t == 10 || t == 11 || t == 13 || t == 15 || t == 16 || t == 17 || t == 19;
}

// The byte-order mark at the start of a text file of type 1, 3 or 21: the code-page option and CCSID it
// names take the request's; the read goes on behind it. *type becomes the type the mark asks for, and
// *utf8 tells that a UTF-8 mark turned type 21 into type 1.
bool readByteOrderMark(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfPcFileHandle* handle,
                       uint32_t* type, bool* utf8) {
  *utf8 = false;
  uint8_t mark[3] = {0, 0, 0};
  uint32_t got = 0;
  if (!luTfFileRead(handle->file, reporter, mark, 3, &got)) return false;
  uint32_t skip = 0;
  // Comma text is never UTF-16: only the UTF-8 mark, which its download writes, is one there.
  const bool utf16Marks = *type != kLuTfPcComma;
  if (utf16Marks && got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    skip = 2;
    request->OtherCCSID = 1202;
    request->ConvType = kLuTfCodePageUtf16Le;
    if (*type == kLuTfPcText) *type = kLuTfPcUnicodeText;
  } else if (utf16Marks && got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
    skip = 2;
    request->OtherCCSID = 1200;
    request->ConvType = kLuTfCodePageUtf16Be;
    if (*type == kLuTfPcText) *type = kLuTfPcUnicodeText;
  } else if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    skip = 3;
    request->OtherCCSID = 1208;
    request->ConvType = kLuTfCodePageUtf8;
    if (*type == kLuTfPcUnicodeText) {
      *type = kLuTfPcText;
      *utf8 = true;
    }
  }
  if (luTfFileSeek(handle->file, static_cast<int32_t>(skip), hcy::kFileBegin) == kLuTfInvalidFilePosition) return false;
  handle->bytesInBuffer = handle->readPos = 0;
  return true;
}

// The mark of a text file, and the handle's table made over for the type the mark chose.
bool applyByteOrderMark(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                        LuTfPcFileHandle* handle, uint32_t* type) {
  if (*type != kLuTfPcText && *type != kLuTfPcUnicodeText && *type != kLuTfPcComma) return true;
  const uint32_t before = *type;
  bool utf8 = false;
  if (!readByteOrderMark(reporter, request, handle, type, &utf8)) return false;
  if (utf8) {
    // The same characters in narrow units: a position counted in UTF-16 bytes would cut the line wrongly.
    for (LuTfFieldDesc& f : handle->fields) {
      if (f.type != kLuTfFieldNumericUtf16 && f.type != kLuTfFieldUtf16) continue;
      f.type = f.type == kLuTfFieldUtf16 ? kLuTfFieldChar : kLuTfFieldNumericText;
      f.length /= 2;
      f.valueLength = f.length;
    }
  } else if (before == kLuTfPcText && *type == kLuTfPcUnicodeText) {
    // The fields of a text description become the UTF-16 forms of the same characters, as the file
    // is read in UTF-16 units.
    for (LuTfFieldDesc& f : handle->fields) {
      if (f.type != kLuTfFieldChar && f.type != kLuTfFieldNumericText) continue;
      f.type = f.type == kLuTfFieldChar ? kLuTfFieldUtf16 : kLuTfFieldNumericUtf16;
      f.length *= 2;
      f.valueLength = f.length;
    }
  }
  if (*type != before) {
    // The record buffer holds the line in the units of the new type.
    std::vector<LuTfFieldDesc> table = handle->fields;
    if (!luTfPfcSetFDT(reporter, handle, static_cast<uint16_t>(*type), table.data(),
                       static_cast<int32_t>(table.size()), request->decimalSeparator)) {
      return false;
    }
  }
  luTfSetCodePages(dbInfo, request->ConvType, request->OtherCCSID, 0);
  return true;
}

// Host columns a fixed-length PC file of type 2 or 8 cannot give: 8-byte integers and floats.
bool refusesBinaryWide(uint32_t type, const LuTfRqsRecord& record) {
  if (type != 2 && type != 8) return false;
  for (const LuTfFieldDesc& f : record.fields) {
    if ((f.type == kLuTfFieldBinary && f.length == 8) || f.type == kLuTfFieldFloat4 || f.type == kLuTfFieldFloat8)
      return true;
  }
  return false;
}

// What one set-up made, freed in any order.
struct SendParts {
  LuTfPcFileHandle* handle = nullptr;
  LuTfRqsRecord* record = nullptr;
  LuTfFcvConverter* converter = nullptr;
  bool opened = false;
  LuTfMessageReporter* reporter = nullptr;
  // Runs on every way out of a set-up, so the record and the converter may still be null here. The
  // file is closed before its handle is freed, and just when opened says that this duty is still
  // open.
  ~SendParts() {
    luTfRqsFree(record);
    if (handle) {
      if (opened) luTfPfcClose(reporter, handle, 1);
      luTfPfcFree(reporter, handle);
    }
    luTfFcvFree(converter);
  }
};

LuTfPcFileHandle* newHandle(LuTfMessageReporter* reporter, const LuTfSendRequest& request) {
  auto* handle = new (std::nothrow) LuTfPcFileHandle{};
  if (!handle) {
    hcy::reportOutOfMemory(reporter);
    return nullptr;
  }
  handle->file.reportErrors = 1;
  hcy::copyWide(handle->pcFileName, kLuTfMaxPath, request.PCFile);
  return handle;
}

// The converter and the loop the INSERT's target asks for; then the PC file is closed.
uint32_t runLoop(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo, LuTfTransferStatus* status,
                 LuTfSendProgress progress, SendParts& parts, uint32_t type) {
  const char16_t* separator = request->decimalSeparator;
  // A comma is taken when it is the separator's first character; a null pointer, an empty text or
  // any other character gives a period. Type 12 uses the period whatever the request says.
  char decimal[2] = {separator && separator[0] == u',' ? ',' : '.', 0};
  if (type == 12) decimal[0] = '.';
  parts.converter = luTfFcvAlloc(reporter, static_cast<uint16_t>(type), 0, kConversionBuffer, decimal, 0, false,
                                 request->ConvType, 1);
  if (!parts.converter) return 0;
  // The field check made the PC table as long as the host's.
  const uint32_t fields = parts.record->fieldCount();
  const bool ok = dbInfo->sourceUpload
                      ? luTfSndSendSrcRecords(reporter, request, parts.record, parts.handle, parts.converter, fields,
                                              dbInfo, status, progress)
                      : luTfSndSendRecords(reporter, request, parts.record, parts.handle, parts.converter, fields,
                                           dbInfo, status, progress);
  if (!ok) return 0;
  // Cleared before the close, so that a close that fails is not tried again by the SendParts
  // destructor. When the loop fails, the flag is still set and the destructor closes the file.
  parts.opened = false;
  // A failed close turns the whole run into a failure although the loop has sent its records;
  // status->rows keeps the count the loop left.
  if (!luTfPfcClose(reporter, parts.handle, 1)) {
    status->success = 0;
    return 0;
  }
  return 1;
}

// The list is one array of slots of equal width: name i begins at i * kLuTfFieldNameChars and ends
// at its terminator. *ok tells a failed call from a handle without fields, as both give an empty
// vector.
std::vector<std::u16string> fieldNames(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, bool* ok) {
  std::vector<std::u16string> names;
  char16_t* list = luTfPfcGetFieldNames(reporter, handle);
  *ok = list != nullptr;
  if (!list) return names;
  for (size_t i = 0; i < handle->fields.size(); ++i) {
    const char16_t* name = list + i * kLuTfFieldNameChars;
    names.emplace_back(name, hcy::wideLength(name));
  }
  delete[] list;
  return names;
}

}  // namespace

uint32_t luTfSndSendWithFDF(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                            LuTfTransferStatus* status, LuTfSendProgress progress) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfSndSendWithFDF", &result);
  SendParts parts;
  parts.reporter = reporter;
  auto fail = [&] {
    status->success = 0;
    return result = 0;
  };

  LuTfFormatOptions options;
  options.SetDefaults();
  parts.handle = newHandle(reporter, *request);
  if (!parts.handle) return fail();
  uint16_t fdfType = 0;
  if (!luTfPfcSetFDTbyFDF(reporter, parts.handle, &fdfType, &options, request->FDFFile.c_str(),
                          request->decimalSeparator)) {
    return fail();
  }
  uint32_t type = fdfType;
  // The type the description gives is the one read: a request naming another is not asked.
  if (type == kLuTfPcDelimitedWide) {
    hcy::reportOrShow(reporter, kMsgWideDelimited, kLuTfRcPcFileTypeRefused);
    return fail();
  }
  int32_t count = 0;
  if (!luTfPfcSendFileInit(reporter, parts.handle, request, parts.handle->fields.data(), parts.handle->fieldCount(),
                           request->decimalSeparator, kConversionBuffer) ||
      !luTfPfcGetFieldInfo(parts.handle, nullptr, 0, &count, nullptr)) {
    return fail();
  }
  parts.handle->sheetBits = request->SendExtraSheets;
  if (!luTfPfcOpen(reporter, parts.handle, request->PCFile.c_str())) return fail();
  parts.opened = true;
  if (!applyByteOrderMark(reporter, request, dbInfo, parts.handle, &type)) return fail();
  if (luTfCheckUnicodeCodePage(type, request->ConvType, request->OtherCCSID)) {
    hcy::reportOrShow(reporter, kMsgUnicodePage, kLuTfRcCodePageRefused);
    return fail();
  }
  parts.handle->codePageOption = request->ConvType;
  parts.handle->pcCodePage = static_cast<uint16_t>(luTfGetPcCodePage(request->ConvType, request->OtherCCSID));

  parts.record = luTfRqsInit(reporter, request->HostName.c_str(), type, request->ConvType);
  if (!parts.record) return fail();
  bool named = false;
  const std::vector<std::u16string> names = fieldNames(reporter, parts.handle, &named);
  if (!named) return fail();
  hcy::HandleFieldTable table(*parts.handle);
  uint32_t columns = 0;
  if (!luTfRqsReplace(reporter, parts.record, request, &names, &table, &columns, dbInfo, static_cast<uint16_t>(type),
                      &request->properties)) {
    return fail();
  }
  if (refusesBinaryWide(type, *parts.record)) {
    hcy::reportOrShow(reporter, kMsgBinaryWide, kLuTfRcFieldTypeRefused);
    return fail();
  }
  if (runLoop(reporter, request, dbInfo, status, progress, parts, type) != 1) return fail();
  return result = 1;
}

uint32_t luTfSndSendWithoutFDF(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                               LuTfTransferStatus* status, LuTfSendProgress progress) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfSndSendWithoutFDF", &result);
  SendParts parts;
  parts.reporter = reporter;
  auto fail = [&] {
    status->success = 0;
    return result = 0;
  };
  parts.handle = newHandle(reporter, *request);
  if (!parts.handle) return fail();
  uint32_t type = request->PCFileType;
  parts.record = luTfRqsInit(reporter, request->HostName.c_str(), type, request->ConvType);
  if (!parts.record) return fail();
  if (luTfCheckUnicodeCodePage(type, request->ConvType, request->OtherCCSID)) {
    hcy::reportOrShow(reporter, kMsgUnicodePage, kLuTfRcCodePageRefused);
    return fail();
  }
  hcy::HandleFieldTable unused(*parts.handle);
  if (!luTfRqsReplace(reporter, parts.record, request, nullptr, &unused, nullptr, dbInfo,
                      static_cast<uint16_t>(type), &request->properties)) {
    return fail();
  }
  uint32_t count = 0;
  LuTfFieldDesc* table = luTfRqsGetPcFDT(reporter, parts.record, &count);
  if (!table) return fail();
  if (dbInfo->sourceUpload && (type == 2 || type == 4 || type == 8) && count >= 2) {
    table[0].type = kLuTfFieldNumericText;
    table[0].length = table[0].valueLength = 8;
    table[1].type = kLuTfFieldNumericText;
    table[1].length = table[1].valueLength = 7;
  }
  const bool set = luTfPfcSetFDT(reporter, parts.handle, static_cast<uint16_t>(type), table,
                                 static_cast<int32_t>(count), request->decimalSeparator) &&
                   luTfPfcSendFileInit(reporter, parts.handle, request, table, static_cast<int32_t>(count),
                                       request->decimalSeparator, kConversionBuffer);
  std::free(table);
  if (!set) return fail();
  parts.handle->sheetBits = request->SendExtraSheets;
  if (!luTfPfcOpen(reporter, parts.handle, request->PCFile.c_str())) return fail();
  parts.opened = true;
  // A mark at the start of a text file names its encoding here too; left in place it would become
  // part of the first value.
  const uint32_t before = request->ConvType;
  if (!applyByteOrderMark(reporter, request, dbInfo, parts.handle, &type)) return fail();
  if (request->ConvType != before) {
    if (luTfCheckUnicodeCodePage(type, request->ConvType, request->OtherCCSID)) {
      hcy::reportOrShow(reporter, kMsgUnicodePage, kLuTfRcCodePageRefused);
      return fail();
    }
    parts.handle->codePageOption = request->ConvType;
    parts.handle->pcCodePage = static_cast<uint16_t>(luTfGetPcCodePage(request->ConvType, request->OtherCCSID));
  }
  if (runLoop(reporter, request, dbInfo, status, progress, parts, type) != 1) return fail();
  return result = 1;
}

// ---------------------------------------------------------------------------------------------------
// The record loops.

namespace {

// A working host description made again what the record holds, but for its name, which nothing reads
// once the description is taken.
void restoreHostField(LuTfFieldDesc* work, const LuTfFieldDesc& field) {
  constexpr size_t kHead = offsetof(LuTfFieldDesc, name);
  constexpr size_t kTail = offsetof(LuTfFieldDesc, converterCache);
  auto* to = reinterpret_cast<unsigned char*>(work);
  const auto* from = reinterpret_cast<const unsigned char*>(&field);
  std::memcpy(to, from, kHead);
  std::memcpy(to + kTail, from + kTail, sizeof(LuTfFieldDesc) - kTail);
}

class RecordLoop {
 public:
  RecordLoop(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
             LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount, DbInfo* dbInfo,
             LuTfTransferStatus* status, LuTfSendProgress progress, bool source)
      : reporter_(reporter),
        request_(request),
        record_(record),
        handle_(handle),
        converter_(converter),
        fieldCount_(fieldCount),
        dbInfo_(dbInfo),
        status_(status),
        progress_(progress),
        source_(source),
        facts_(*dbInfo),
        api_(reporter->IsApiMode()),
        owner_(reporter->OwnerWindow()),
        showWarnings_(request->properties.ShowWarnings),
        mapFile_(request->properties.DisSysName == 0 ? 1 : 0),
        mapLibrary_(request->properties.DispLongSchemaName) {}

  bool run();

 private:
  bool fail();
  void tellRowsOnHost();
  bool read(uint32_t index, uint32_t mode);
  bool putField(uint32_t index);
  bool missingValue();
  void shortRecord();
  bool extraData();
  std::u16string where(uint32_t column) const;
  int32_t tell(uint32_t id, uint32_t messageClass, uint32_t code, uint32_t style, uint32_t column);
  void notifyProgress(bool final);
  // Records whose rows reached the host: those of the blocks already executed.
  uint32_t inserted() const {
    const uint32_t pending = record_->blockState ? record_->blockState->rows : 0;
    return started_ >= pending ? started_ - pending : 0;
  }

  LuTfMessageReporter* reporter_;
  LuTfSendRequest* request_;
  LuTfRqsRecord* record_;
  LuTfPcFileHandle* handle_;
  LuTfFcvConverter* converter_;
  uint32_t fieldCount_;
  DbInfo* dbInfo_;
  LuTfTransferStatus* status_;
  LuTfSendProgress progress_;
  bool source_;
  hcy::HolderFacts facts_;
  bool api_;
  LuTfWindowHandle owner_;
  uint32_t showWarnings_;
  // The sense is turned round: 1 when DisSysName is 0, and 0 for any other value.
  uint8_t mapFile_;
  uint8_t mapLibrary_;

  std::vector<uint8_t> value_;
  std::vector<uint8_t> generated_;
  LuTfFieldDesc pc_{};         // the PC field read last
  LuTfFieldDesc generatedPc_{};  // the PC field of a generated value
  // The host fields as the record holds them, and a working copy of each that a conversion writes to.
  // Copying back only the head and tail of a 600-byte description for every value (the name is not
  // read after it is taken) keeps the per-field cost down.
  std::vector<LuTfFieldDesc> hostFields_;
  std::vector<LuTfFieldDesc> hostWork_;
  struct ConverterChoice {
    void* converter = nullptr;
    uint16_t sourceType = 0;
    bool digits = false;  // the value was loaded as decimal digits
  };
  std::vector<ConverterChoice> choices_;  // per field
  uint32_t readStatus_ = 0;
  uint32_t started_ = 0;   // records begun
  uint32_t counter_ = 0;   // records since the last progress notice
  bool missingAsked_ = false;
  bool extraAsked_ = false;
  bool padded_ = false;     // the record ended before its last field: the loop fills the rest
  bool shortSaid_ = false;
  bool invalidSaid_ = false;
  // Records of separated fields: one that ends early lacks its separators (a text of fixed positions
  // ends early where its last texts were blank).
  bool separated_ = false;
};

bool RecordLoop::fail() {
  // Interactively the record in hand; in API mode what the host holds.
  status_->rows = api_ ? inserted() : started_;
  status_->success = 0;
  tellRowsOnHost();
  return false;
}

// The rows of the blocks already sent stay on the host: an upload that stops says how many, with the
// code of what stopped it.
void RecordLoop::tellRowsOnHost() {
  const uint32_t held = inserted();
  if (held == 0) return;
  const std::u16string count = hcy::wideDecimal(held);
  luTfShowMessageInsert(reporter_, kMsgRowsOnHost, hcy::kCaptionDataTransfer, hcy::kBoxWarning,
                        count.c_str());
}

bool RecordLoop::read(uint32_t index, uint32_t mode) {
  // The layer fills the whole description before it reads.
  readStatus_ = 0;
  return luTfPfcReadField(reporter_, handle_, value_.data(), &pc_, &readStatus_, index, reporter_->CurrentRow(),
                          dbInfo_->sourceUpload != 0, request_, mode);
}

std::u16string RecordLoop::where(uint32_t column) const {
  std::u16string text = luTfLoadMessage(kMsgPosition);
  luTfInsert(text, request_->PCFile.c_str(), hcy::wideDecimal(reporter_->CurrentRow()).c_str(),
             hcy::wideDecimal(column).c_str());
  return text;
}

// Message `id` with the place it names, queued in API mode (with its class and code), else shown.
int32_t RecordLoop::tell(uint32_t id, uint32_t messageClass, uint32_t code, uint32_t style, uint32_t column) {
  const std::u16string place = where(column);
  return hcy::reportOrShow(reporter_, id, code, style, place.c_str(), messageClass);
}

bool RecordLoop::missingValue() {
  const uint32_t column = reporter_->CurrentColumn();
  if (api_) {
    const bool accepted = (showWarnings_ & kWarnMissingAccepted) != 0;
    tell(kMsgMissingValue, accepted ? kWarningClass : kErrorClass, kLuTfRcMissingData, 0, column);
    return accepted;
  }
  if (missingAsked_ || ((showWarnings_ & kWarnNoBox) && owner_ != 0)) return true;
  missingAsked_ = true;
  if (tell(kMsgMissingValue, 0, 0, hcy::kBoxOkCancelWarning, column) == kButtonOk) return true;
  if (owner_ == 0 && (showWarnings_ & kWarnNoBox)) {
    request_->engineFlags[0] = 1;
    return true;
  }
  return false;
}

void RecordLoop::shortRecord() {
  // The fields a record does not have are NULL where they may be: said once, with the first of them.
  if (shortSaid_) return;
  shortSaid_ = true;
  tell(kMsgMissingValue, kWarningClass, kLuTfRcMissingData, hcy::kBoxWarning, reporter_->CurrentColumn());
}

bool RecordLoop::extraData() {
  const uint32_t column = fieldCount_ + 1;
  if (api_) {
    const bool accepted = (reporter_->WarningOption() & kLuTfWarnAccept) != 0;
    tell(kMsgExtraData, accepted ? kWarningClass : kErrorClass, kLuTfRcTruncation, 0, column);
    return accepted;
  }
  if (extraAsked_ || ((showWarnings_ & kWarnExtraNoBox) && owner_ != 0)) return true;
  extraAsked_ = true;
  if (tell(kMsgExtraData, 0, 0, hcy::kBoxOkCancelWarning, column) == kButtonOk) return true;
  if (owner_ == 0 && (showWarnings_ & kWarnExtraNoBox)) {
    request_->engineFlags[1] = 1;
    return true;
  }
  return false;
}

// Field `index` of the record in hand: converted to its host column and put into the row block.
bool RecordLoop::putField(uint32_t index) {
  if (index >= hostWork_.size()) return false;
  LuTfFieldDesc& host = hostWork_[index];
  restoreHostField(&host, hostFields_[index]);
  const uint32_t column = reporter_->CurrentColumn();
  // The converter's messages take positions counted from 0, as the download gives them; the reporter
  // counts from 1.
  const uint32_t at = reporter_->CurrentRow() - 1, atColumn = column - 1;
  const bool generatedField = source_ && index < 2;
  // The PC field read is changed in place: the next read replaces it.
  LuTfFieldDesc& pc = generatedField ? generatedPc_ : pc_;
  uint32_t readStatus = 0;
  // The generated values have a buffer of their own: the value buffer holds the file's next field.
  std::vector<uint8_t>& buffer = generatedField ? generated_ : value_;
  if (generatedField) {
    std::memset(static_cast<void*>(&pc), 0, sizeof pc);
    if (!luTfPfcGetSourceFieldValue(reporter_, handle_, generated_.data(), &pc, &readStatus, index, started_ - 1,
                                    request_->PCFileType != 6)) {
      return false;
    }
  } else {
    readStatus = readStatus_;
  }
  if (pc.type == kLuTfFieldUtf16 && pc.valueLength < host.valueLength) host.valueLength = pc.valueLength;

  LuTfFcvWarnings warnings{};
  uint8_t* shown = &request_->engineFlags[0];
  bool numberInHand = false;
  if (!(readStatus & (kLuTfReadEmpty | kLuTfReadEndOfData))) {
    if (pc.type == kLuTfFieldUtf16 && request_->ConvType == kLuTfCodePageUtf16Be) {
      // The layer hands out the file's big-endian units; the host takes UTF-16 text little-endian.
      const size_t bytes = std::min<size_t>(static_cast<size_t>(pc.valueLength), buffer.size()) & ~size_t{1};
      for (size_t k = 0; k < bytes; k += 2) std::swap(buffer[k], buffer[k + 1]);
    }
    if ((pc.type == kLuTfFieldFloat4 || pc.type == kLuTfFieldFloat8) &&
        (host.type == kLuTfFieldBinary || host.type == kLuTfFieldZoned || host.type == kLuTfFieldPacked ||
         host.type == kLuTfFieldHostZoned || host.type == kLuTfFieldHostPacked)) {
      pc.floatForm = 1;
      pc.targetScale = host.scale;
      pc.digitCount = host.precision;
      if (request_->PCFileType == kLuTfPcText) pc.notation = 1;
    }
    if (request_->ConvType == kLuTfCodePageUtf8 && pc.type == kLuTfFieldChar) {
      // Bytes that are no UTF-8 become U+FFFD on their way to the host: said once, where first met.
      const size_t n = std::min<size_t>(static_cast<size_t>(pc.valueLength), buffer.size());
      const std::string_view text(reinterpret_cast<const char*>(buffer.data()), n);
      if (!hcy::isUtf8(text)) {
        const size_t k = hcy::replaceBadUtf8(text, buffer.data(), buffer.size());
        pc.valueLength = k;
        if (!invalidSaid_) {
          invalidSaid_ = true;
          tell(kMsgNotUtf8, kWarningClass, kLuTfRcCharactersLost, hcy::kBoxWarning, column);
        }
      }
    }
    uint8_t numeric = 1;
    if (!source_ && isWorksheetType(request_->PCFileType)) numeric = luTfIsNumericColumn(index) ? 0 : 1;
    numberInHand = numeric == 0 && (pc.type == kLuTfFieldDecFloat || pc.type == kLuTfFieldFloat8);
    if (!luTfFcvSetField(reporter_, converter_, &pc, buffer.data(), at, atColumn, &warnings, showWarnings_, shown, numeric))
      return false;
    // The converter chooses by the loaded value's type and form and by the target: a field's choice holds
    // for its next value loaded alike, and is handed back rather than made again for every value.
    ConverterChoice& choice = choices_[index];
    const uint16_t loadedType = converter_->current.type;
    const bool digits = converter_->bcd.holds != 0;
    if (!host.converterCache && choice.converter && !converter_->adoptPending && choice.sourceType == loadedType &&
        choice.digits == digits)
      host.converterCache = choice.converter;
    if (!luTfFcvConvert(reporter_, converter_, &host, at, atColumn, &warnings, showWarnings_, shown, &facts_))
      return false;
    if (host.converterCache) choice = {host.converterCache, loadedType, digits};
    if (!luTfFcvGetField(converter_, &host, buffer.data(), buffer.size())) return false;
  } else {
    if (!(pc.flags & kLuTfFieldNullable) && !missingValue()) return false;
    if ((pc.flags & kLuTfFieldNullable) && padded_ && separated_ && !generatedField) shortRecord();
    if (!luTfFcvSetEmptyField(reporter_, converter_, &host, buffer.data(), buffer.size(), at, atColumn, &warnings,
                              showWarnings_, &facts_, shown)) {
      return false;
    }
  }
  if (!source_) luTfSndNormaliseFloatWords(buffer.data(), &host, pc.type);
  if (!luTfRqsPutField(reporter_, record_, buffer.data(), &host, dbInfo_, mapFile_, mapLibrary_, numberInHand))
    return false;
  reporter_->SetCurrentColumn(column + 1);
  return true;
}

// The final notice only when records came after the last one: a count is never told twice.
void RecordLoop::notifyProgress(bool final) {
  if (progress_ && !api_) {
    // The callback gets the final count even if it has just been given the same number. The owner
    // notice is left out then: at an interval of 100, 300 records end with the notice for 300,
    // while 250 records get a last one for 250.
    progress_(owner_, started_);
  } else if (api_ && owner_ != 0 && reporter_->ProgressInterval() != 0 && (!final || counter_ != 0)) {
    reporter_->NotifyOwner(kNotifyMessage, kLuTfNotifyProgress, started_);
  }
  counter_ = 0;
}

bool RecordLoop::run() {
  status_->runKind = LUTF_RUN_UPLOAD;
  status_->success = 1;
  status_->rows = 0;
  status_->untranslated = 0;
  status_->reserved = 0;
  status_->fileOpened = 0;
  if (!source_) handle_->formFeed = luTfIniAlternateEOL() ? 1 : 0;
  try {
    value_.assign(kConversionBuffer, 0);
    if (source_) generated_.assign(kConversionBuffer + kGeneratedSlack, 0);
  } catch (const std::bad_alloc&) {
    hcy::reportOutOfMemory(reporter_);
    return fail();
  }
  bool namesRow = false;
  if (!luTfPfcCheckHeaderRow(reporter_, handle_, &namesRow, source_)) return fail();
  reporter_->SetCurrentRow(namesRow ? 2 : 1);
  reporter_->SetCurrentColumn(1);

  const uint32_t first = source_ ? 2 : 0;
  const uint32_t type = request_->PCFileType;
  separated_ = type == 3 || type == 5 || type == 12 || type == 14;
  if (!source_ && isWorksheetType(type)) {
    if (!luTfAllocNumericColumns(fieldCount_)) {
      // With a code, so that the caller does not read the refusal as success.
      hcy::reportOrShow(reporter_, kMsgNoNumericColumns, kLuTfRcFdfNoMemory);
      return fail();
    }
    for (uint32_t i = 0; i < fieldCount_; ++i) {
      if (!read(i, i == 0 ? 0 : 2)) return fail();
    }
  }
  if (!read(first, source_ ? 2 : 1)) return fail();
  if (readStatus_ & kLuTfReadEndOfData) {
    hcy::reportOrShow(reporter_, kMsgNoRecord, kLuTfRcUnexpectedEnd);
    return fail();
  }
  if (!luTfRqsSend(reporter_, record_, dbInfo_, mapFile_, mapLibrary_)) return fail();
  try {
    hostFields_ = record_->fields;
    hostWork_ = record_->fields;
    choices_.assign(record_->fields.size(), ConverterChoice{});
  } catch (const std::bad_alloc&) {
    hcy::reportOutOfMemory(reporter_);
    return fail();
  }

  const uint32_t interval = reporter_->ProgressInterval();
  const bool callbackPath = progress_ && !api_;
  const bool notifyPath = api_ && owner_ != 0 && interval != 0;
  LuTfHostSession* session = dbInfo_->Session();
  auto* workbook = type == 11 || type == 15 || type == 16 ? dynamic_cast<LuTfBiffFile*>(handle_->format.get()) : nullptr;
  for (;;) {
    ++record_->blockState->rows;
    ++started_;
    padded_ = false;
    reporter_->SetCurrentColumn(1);
    for (uint32_t i = 0; i < fieldCount_; ++i) {
      if (!putField(i)) return fail();
      // The first field of the file was read before the record; the generated ones are not read.
      if (i + 1 >= fieldCount_ || i + 1 <= first) continue;
      if (!(readStatus_ & kLuTfReadEndOfRecord)) {
        if (!read(i + 1, 2)) return fail();
      } else {
        std::memset(static_cast<void*>(&pc_), 0, sizeof pc_);
        if (!luTfPfcGetFieldInfo(handle_, &pc_, static_cast<int32_t>(i + 1), nullptr, nullptr)) return fail();
        pc_.valueLength = 0;
        // The record has ended: the field is empty, and so is every one after it.
        readStatus_ = kLuTfReadEmpty | kLuTfReadEndOfRecord;
        // A line that ended after a separator has this field, empty; the fields after it are missing.
        if (handle_->endsAfterSeparator)
          handle_->endsAfterSeparator = 0;
        else
          padded_ = true;
      }
    }
    ++counter_;
    if ((callbackPath && counter_ == kCallbackRecords) || (notifyPath && counter_ == interval)) {
      notifyProgress(false);
      if (session && session->CheckStop()) {
        // The rows of the unfinished block stay unsent: the run is reported as stopped, not as done,
        // and the count is what the host holds.
        status_->rows = inserted();
        status_->success = 0;
        reporter_->SetLastCode(kLuTfRcStopped);
        tellRowsOnHost();
        return false;
      }
    }
    if (!(readStatus_ & (kLuTfReadEndOfRecord | kLuTfReadEndOfData))) {
      if (!extraData() || !luTfPfcSkippExtraData(reporter_, handle_)) return fail();
    }
    if (readStatus_ & kLuTfReadEndOfData) break;
    reporter_->SetCurrentRow(reporter_->CurrentRow() + 1);
    // A workbook's first field of the next record is a look-ahead: the end of a worksheet it passes
    // is not counted as one finished.
    if (workbook) workbook->SetLookAhead(true);
    const bool next = read(first, 2);
    if (workbook) workbook->SetLookAhead(false);
    if (!next) return fail();
    if (readStatus_ & kLuTfReadEndOfData) break;
  }
  // The rows of the last block, a partial one.
  record_->keepBlock = 1;
  if (!luTfRqsSend(reporter_, record_, dbInfo_, mapFile_, mapLibrary_)) return fail();
  notifyProgress(true);
  status_->rows = started_;
  record_->blockState.reset();
  return true;
}

}  // namespace

bool luTfSndSendRecords(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
                        LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount, DbInfo* dbInfo,
                        LuTfTransferStatus* status, LuTfSendProgress progress) {
  bool ok = false;
  LuTfTraceScope trace("luTfSndSendRecords", &ok);
  RecordLoop loop(reporter, request, record, handle, converter, fieldCount, dbInfo, status, progress, false);
  ok = loop.run();
  return ok;
}

bool luTfSndSendSrcRecords(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
                           LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount,
                           DbInfo* dbInfo, LuTfTransferStatus* status, LuTfSendProgress progress) {
  bool ok = false;
  LuTfTraceScope trace("luTfSndSendSrcRecords", &ok);
  RecordLoop loop(reporter, request, record, handle, converter, fieldCount, dbInfo, status, progress, true);
  ok = loop.run();
  return ok;
}

// The whole value has to match a word; a word within a longer text is left alone. Empty words are
// passed over, as they would otherwise match an empty value.
void luTfSndNormaliseFloatWords(void* value, LuTfFieldDesc* field, uint16_t fieldType) {
  if (fieldType != kLuTfFieldDecFloat && fieldType != kLuTfFieldDecFloatWide) return;
  static const LuTfSpecialNumber kWords[] = {kLuTfInfinity, kLuTfNegativeInfinity, kLuTfNaN, kLuTfNegativeNaN};
  static const char* const kEnglish[] = {"Infinity", "-Infinity", "NaN", "-NaN"};
  auto* bytes = static_cast<uint8_t*>(value);
  const size_t length = static_cast<size_t>(field->valueLength);
  if (fieldType == kLuTfFieldDecFloatWide) {
    const std::u16string text = hcy::fromUtf16Le(bytes, length);
    for (size_t w = 0; w < 4; ++w) {
      const std::u16string& word = luTfSpecialNumberWord(kWords[w]);
      if (word.empty() || !hcy::iequals(text, word)) continue;
      const std::string english = kEnglish[w];
      for (size_t i = 0; i < english.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(english[i]);
        bytes[2 * i + 1] = 0;
      }
      // The terminator lies behind the counted length: "-Infinity" takes 18 bytes plus 2, and
      // valueLength becomes 18. The buffer must have this room even where the localised word was
      // shorter.
      bytes[2 * english.size()] = bytes[2 * english.size() + 1] = 0;
      field->valueLength = 2 * english.size();
      return;
    }
    return;
  }
  const std::string text(reinterpret_cast<const char*>(bytes), length);
  for (size_t w = 0; w < 4; ++w) {
    std::string word;
    // The narrow value is in the ANSI code page, so the word is converted to it before the
    // comparison. Here "-Infinity" needs 10 bytes with its terminator, and valueLength becomes 9.
    hcy::codePages().fromUtf16(hcy::kCpAcp, luTfSpecialNumberWord(kWords[w]), &word);
    if (word.empty() || !hcy::iequals(text, word)) continue;
    const std::string english = kEnglish[w];
    std::memcpy(bytes, english.c_str(), english.size() + 1);
    field->valueLength = english.size();
    return;
  }
}
