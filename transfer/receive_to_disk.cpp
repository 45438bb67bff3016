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
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/transfer_api.h"
#include "pcfiles/pc_file.hpp"
#include "platform/codepages.hpp"
#include "platform/hostdb.hpp"
#include "transfer/rcs.hpp"
#include "transfer/engine_policy.hpp"

namespace {

constexpr const char16_t* kTfMessages = u"HCYTFMSG.DLL";
constexpr uint32_t kErrorClass = 2;
constexpr uint32_t kWarningClass = 1;
constexpr uint32_t kCaption = 1;
constexpr uint32_t kStyleError = 16;
constexpr uint32_t kStyleQuestion = 49;
constexpr int32_t kButtonOk = 1;
constexpr uint32_t kCallbackRows = 43;


constexpr uint32_t kFileOpsByteOrderMark = 0x800000;
constexpr uint32_t kFileOpsUtf8Trim = 0x1000000;
constexpr uint32_t kMaxSheets = 256;

// The FileOps bits that let a full sheet be followed by a new one, and the bits (both set) that give the
// new sheet a names row, by file type.
struct SheetRule {
  uint32_t type;
  uint32_t newSheet;
  uint32_t names;
};
constexpr SheetRule kSheetRules[] = {
    {11, 0x2000, 0x8000 | 0x4000},     {15, 0x20000, 0x80000 | 0x40000},       {16, 0x8, 0x20 | 0x10},
    {13, 0x1, 0x4 | 0x2},              {17, 0x400, 0x1000 | 0x800},            {19, 0x100000, 0x400000 | 0x200000},
    {22, 0x4000000, 0x10000000 | 0x8000000},
};
const SheetRule* sheetRule(uint32_t type) {
  for (const SheetRule& r : kSheetRules)
    if (r.type == type) return &r;
  return nullptr;
}

constexpr uint32_t kMsgRowLimit = 3, kCodeRowLimit = 7003;
constexpr uint32_t kMsgAppendMissing = 46, kMsgReplace = 2;
constexpr uint32_t kMsgExists = 469, kCodeExists = 7002;
constexpr uint32_t kMsgNoAppend = 591;
constexpr uint32_t kMsgDecFloat = 84, kCodeDecFloat = 7012;
constexpr uint32_t kMsgUnicodePage = 521, kCodeUnicodePage = 7479;
constexpr uint32_t kMsgBinaryWide = 475, kCodeBinaryWide = 7475;
constexpr uint32_t kMsgDifNaN = 81, kMsgDifInfinity = 82, kCodeDifSpecial = 7012;

// A message of this engine: queued with its code in API mode, otherwise shown on the owner window.
void report(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code, uint32_t style = kStyleError) {
  if (reporter->IsApiMode()) {
    reporter->ReportMessage(kErrorClass, messageId, kTfMessages, code, nullptr);
  } else {
    luTfShowMessage(reporter->OwnerWindow(), messageId, kCaption, style);
  }
}

bool isDecFloatColumn(int16_t sqlType) { return (sqlType & ~1) == 996; }

bool refusesDecFloat(uint32_t pcFileType) {
  switch (pcFileType) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 21:
      return true;
    default:
      return false;
  }
}

// Types whose files take more records at their end; the others are written whole.
bool appendable(uint32_t type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 12: case 14: case 18: case 20: case 21: case 23:
      return true;
    default:
      return false;
  }
}

// Whether the type writes a names row before the data, by its FileOps bit.
bool writesNamesRow(uint32_t type, uint32_t fileOps) {
  switch (type) {
    case 5: case 9: case 10: return true;
    case 11: return fileOps & 0x4000;
    case 13: return fileOps & 0x2;
    case 15: return fileOps & 0x40000;
    case 16: return fileOps & 0x10;
    case 17: return fileOps & 0x800;
    case 19: return fileOps & 0x200000;
    case 22: return fileOps & 0x8000000;
    default: return false;
  }
}

// Rows a sheet of the type holds (names row included); 0 without a limit.
uint32_t sheetRowLimit(uint32_t type) {
  switch (type) {
    case 9: case 10: case 11: case 15: return 16384;
    case 13: case 17: return 8192;
    case 16: case 19: case 22: return 65536;
    default: return 0;
  }
}

// The bytes of the value buffer: the widest value the fields can give in any form, plus the room the
// conversions use. Counted in size_t, so that a wide record cannot wrap the count.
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
  if (m > 0) return (w + 2 * m + 300) * 2;
  if (k > 0) return (w + k) * 2 + 600;
  return 2 * w + 602;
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
  if (type == 5) {
    const uint32_t id = (which == kLuTfNaN || which == kLuTfNegativeNaN) ? kMsgDifNaN : kMsgDifInfinity;
    report(reporter, id, kCodeDifSpecial);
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

}  // namespace

uint32_t luTfReceiveToDisk(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfTransferStatus* status,
                           LuTfReceiveProgress progress) {
  uint32_t result = 1;
  LuTfTraceScope trace("luTfReceiveToDisk", &result);
  if (!reporter || !request || !status) return result = 0;
  if (!reporter->Status()) reporter->SetStatus(status);
  const bool api = reporter->IsApiMode();
  const LuTfWindowHandle owner = reporter->OwnerWindow();
  LuTfHostSession* session = request->session;

  status->runKind = LUTF_RUN_DOWNLOAD_FILE;
  status->rows = 0;
  status->reserved = 0;
  status->fileOpened = 0;
  status->success = 1;
  if (api) status->untranslated = request->properties.Check4Untrans ? 0 : -1;

  // Ends of a run that never reached the record set.
  auto refuse = [&] {
    status->success = 0;
    status->resultCode = reporter->LastCode();
    reporter->StampEndTime();
    return result = 0;
  };
  if (!session) return refuse();

  // Policy.
  if (!luTfEngineAllowed(reporter, api, owner, session->System(), kLuTfDownloadApiFunction,
                         kLuTfDownloadWindowFunction, kLuTfDownloadNoWindowFunction,
                         request->properties.skipPolicyQuery != 1)) {
    return refuse();
  }
  if (session->CheckStop()) return refuse();

  // File-existence rule.
  bool replace = true;
  const bool exists = luTfFileExists(nullptr, request->PCFile.c_str());
  if (request->CrtOpt == 0) {
    // An existing file is appended to; a missing one is created. The types that are written whole
    // cannot be appended to: their file is refused and left as it is.
    if (exists && !appendable(request->PCFileType)) {
      if (api) {
        reporter->ReportMessage(kErrorClass, kMsgNoAppend, kTfMessages, kCodeExists, request->PCFile.c_str());
      } else {
        luTfShowMessageInsert(reporter, kMsgNoAppend, kCaption, kStyleError, request->PCFile.c_str());
      }
      reporter->SetLastCode(kCodeExists);
      return refuse();
    }
    replace = !exists;
    if (!exists && !api && owner != 0) {
      if (luTfShowMessageInsert(reporter, kMsgAppendMissing, kCaption, kStyleQuestion,
                                request->PCFile.c_str()) != kButtonOk) {
        return refuse();
      }
    }
  } else if (request->CrtOpt == 2 && exists) {
    if (api) {
      reporter->ReportMessage(kErrorClass, kMsgExists, kTfMessages, kCodeExists, request->PCFile.c_str());
      return refuse();
    }
    if (owner != 0 && luTfShowMessageInsert(reporter, kMsgReplace, kCaption, kStyleQuestion,
                                            request->PCFile.c_str()) != kButtonOk) {
      return refuse();
    }
  }

  DbInfo info(session->Connection(), request->properties.ShowWarnings, api ? 1 : 0,
              request->properties.Check4Untrans);
  info.session = session;
  auto* recordSet = new (std::nothrow) LuTfRecordSet{};
  auto* handle = new (std::nothrow) LuTfPcFileHandle{};
  if (!recordSet || !handle) {
    delete recordSet;
    delete handle;
    hcy::reportPcOutOfMemory(reporter);
    return refuse();
  }
  handle->file.reportErrors = 1;

  const uint32_t savedType = request->PCFileType;
  const uint32_t savedOption = request->ConvType;
  uint32_t type = savedType;
  if (type == 13 || type == 17 || type == 19) request->ConvType = kLuTfCodePageAnsi;
  // An XML Spreadsheet holds UTF-8, as its upload reads it: text in any other page would lose the
  // characters the page lacks. The caller's option comes back at the end.
  if (type == 22) request->ConvType = kLuTfCodePageUtf8;
  // A BIFF8 workbook holds its texts in UTF-16 whatever the option: under UTF-8 they would be bytes.
  if (type == 16 && request->ConvType == kLuTfCodePageUtf8) request->ConvType = kLuTfCodePageAnsi;
  const uint32_t option = request->ConvType;
  if (type == kLuTfPcUnicodeText && option == kLuTfCodePageUtf8) type = kLuTfPcText;
  request->PCFileType = type;
  if (type != 6) luTfSetCodePages(&info, option, request->OtherCCSID, 0);
  luTfRcsTranslate65535(info, *session, request->properties);
  handle->codePageOption = option;
  recordSet->pcFileType = type;
  recordSet->codePageOption = option;

  uint8_t noRows = 0;
  bool rowsExpected = false;
  bool namesRow = false;
  bool interrupted = false;
  uint32_t rows = 0;
  LuTfFieldDesc* pcTable = nullptr;
  uint32_t pcCount = 0;
  std::vector<uint8_t> value;
  // The console-warning byte of the request: a warning acknowledged on the console is not asked again,
  // in this run or the next.
  uint8_t consoleWarning = request->engineFlags[0];

  auto closeCommon = [&] {
    request->PCFileType = savedType;
    if (savedType == 22 || savedType == 16) request->ConvType = savedOption;
    if (rowsExpected && (interrupted || result == 0)) luTfRcsCloseCursor(reporter, &info, *request);
    luTfSetCodePages(&info, kLuTfCodePageAnsi, 0, 0);
    if (request->properties.Check4Untrans) status->untranslated = static_cast<int32_t>(info.errorCount);
    std::free(pcTable);
    pcTable = nullptr;
    luTfRcsClose(recordSet);
    recordSet = nullptr;
  };
  auto closeFile = [&](bool notify) {
    const bool workbook = type == 11 || type == 15 || type == 16;
    if (workbook && progress && !api) progress(owner, static_cast<uint32_t>(-1));
    if (notify) reporter->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyAllRows, 0);
    // The close writes what is still buffered and finishes the file (workbooks and worksheets write
    // their data, or the counts that make it readable, there): a failure there fails the run.
    const bool closed = luTfPfcClose(reporter, handle, request->CrtOpt);
    luTfPfcFree(reporter, handle);
    handle = nullptr;
    return closed;
  };
  auto endStop = [&] {
    // The worker that set the stop reports it itself.
    if (api && session->CheckStop()) reporter->SetLastCode(0);
    status->resultCode = reporter->LastCode();
    reporter->StampEndTime();
  };
  auto fail = [&](bool clearSuccess) {
    if (clearSuccess) status->success = 0;
    result = 0;
    if (!noRows) status->rows = rows;
    closeCommon();
    if (handle) closeFile(rows > 0 && !noRows);
    endStop();
    return 0u;
  };

  if (session->CheckStop()) return fail(true);
  if (!luTfRcsOpen(reporter, recordSet, *request, &info, 1, &noRows, request->properties)) return fail(true);
  rowsExpected = !noRows;

  // Refusals by column type.
  {
    hcy::DcResultSet& columns = info.Statement().result();
    for (uint32_t c = 1; c <= columns.columnCount(); ++c) {
      hcy::DcColumnDescriptor column;
      if (!columns.column(c, &column) || !isDecFloatColumn(column.sqlType) || !refusesDecFloat(type)) continue;
      // In API mode the refusal is queued with a code: a box would stop an unattended run, and
      // without a code the caller would read the refusal as success.
      report(reporter, kMsgDecFloat, kCodeDecFloat);
      return fail(true);
    }
  }
  if (luTfCheckUnicodeCodePage(savedType, option, request->OtherCCSID)) {
    report(reporter, kMsgUnicodePage, kCodeUnicodePage);
    return fail(true);
  }
  uint32_t hostCount = 0;
  const LuTfFieldDesc* hostTable = luTfRcsGetFDT(reporter, recordSet, &hostCount);
  if (type == 2 || type == 4 || type == 8) {
    for (uint32_t i = 0; hostTable && i < hostCount; ++i) {
      const LuTfFieldDesc& f = hostTable[i];
      if ((f.type == kLuTfFieldBinary && f.length == 8) || f.type == kLuTfFieldFloat4 || f.type == kLuTfFieldFloat8) {
        report(reporter, kMsgBinaryWide, kCodeBinaryWide, 0);
        return fail(true);
      }
    }
  }
  pcTable = luTfRcsCopyFDT(reporter, recordSet, &pcCount);
  size_t width = 0;
  const size_t bufferBytes =
      std::max(valueBufferBytes(hostCount == pcCount ? hostTable : nullptr, pcTable, pcCount, &width),
               static_cast<size_t>(recordSet->ValueBufferSize()));

  if (!luTfPfcSetFDT(reporter, handle, static_cast<uint16_t>(type), pcTable, static_cast<int32_t>(pcCount),
                     request->formatOptions.decimalSeparator) ||
      !luTfPfcReceiveFileInit(reporter, handle, request, 0, 0, request->formatOptions.decimalSeparator,
                              recordSet->ValueBufferSize())) {
    return fail(false);
  }
  if (request->SaveFDF) {
    // The description gives the type the file is written as: type 21 with UTF-8 is a text of type 1,
    // whose fields an upload of type 21 would take for UTF-16 ones.
    if (!luTfPfcCreateFDF(reporter, handle, &request->formatOptions, request->FDFFile.c_str(), request->FDFFormat))
      return fail(true);
  }
  try {
    value.assign(bufferBytes, 0);
  } catch (const std::bad_alloc&) {
    hcy::reportPcOutOfMemory(reporter);
    return fail(false);
  }
  if (noRows && request->CrtOpt != 3) return fail(true);

  recordSet->currentField = 0;
  if (!luTfPfcCreate(reporter, 0, handle, request->PCFile.c_str(), replace)) return fail(true);
  status->fileOpened = 1;

  // An XML Spreadsheet begins with its header, before the names row.
  if (!luTfPfcWriteHeader(reporter, handle)) return fail(false);
  const uint32_t fileOps = request->FileOps;
  if (writesNamesRow(type, fileOps)) {
    if (!luTfPfcWriteFieldNames(reporter, handle, request)) return fail(false);
    namesRow = true;
  }
  const bool created = replace;
  // The mark goes at the start of the handle's own text file; the format families write their files
  // themselves, and their readers take no mark.
  if (created && (type == kLuTfPcUnicodeText || option == kLuTfCodePageUtf8) && hcy::pcTypeHasOwnFile(type) &&
      (fileOps & kFileOpsByteOrderMark)) {
    static const uint8_t utf8[] = {0xEF, 0xBB, 0xBF}, be[] = {0xFE, 0xFF}, le[] = {0xFF, 0xFE};
    const uint8_t* mark = option == kLuTfCodePageUtf8 ? utf8 : option == kLuTfCodePageUtf16Be ? be : le;
    const uint32_t length = option == kLuTfCodePageUtf8 ? 3 : 2;
    if (luTfFileWrite(handle->file, reporter, mark, length) != length) return fail(false);
  }

  const bool trim = (type == kLuTfPcUnicodeText || option == kLuTfCodePageUtf8) ? (fileOps & kFileOpsUtf8Trim) != 0
                                                                          : (fileOps & 0x40) != 0;
  const uint32_t interval = reporter->ProgressInterval();
  const bool callbackPath = progress && !api;
  const bool notifyPath = api && owner != 0 && interval != 0;
  const uint32_t limit = sheetRowLimit(type);
  const bool bigEndianText = type == kLuTfPcUnicodeText && option == kLuTfCodePageUtf16Be;
  uint32_t counter = 0;
  const uint16_t recordWidth = static_cast<uint16_t>(std::min<size_t>(width, 0xFFFF));

  uint32_t sheetStart = 0;  // rows written before the current worksheet
  bool sheetNames = namesRow;
  for (;;) {
    const uint32_t sheetRows = rows - sheetStart + (sheetNames ? 1 : 0);
    // A full sheet is followed by a new one when the request allows it and the file has room for it.
    if (limit != 0 && sheetRows >= limit) {
      const SheetRule* rule = sheetRule(type);
      if (rule && (fileOps & rule->newSheet)) {
        if (handle->format && handle->format->sheetCount() < kMaxSheets) {
          if (!handle->format->startSheet(reporter)) return fail(false);
          sheetStart = rows;
          sheetNames = (fileOps & rule->names) == rule->names;
          if (sheetNames && !luTfPfcWriteFieldNames(reporter, handle, request)) return fail(false);
          continue;
        }
      }
      // The rows written stay: a warning, and the run ends as a success.
      if (api) {
        reporter->ReportMessage(kWarningClass, kMsgRowLimit, kTfMessages, kCodeRowLimit, nullptr);
      } else {
        report(reporter, kMsgRowLimit, kCodeRowLimit);
      }
      interrupted = true;
      break;
    }
    if ((callbackPath || notifyPath) && session->CheckStop()) {
      interrupted = true;
      break;
    }
    bool endOfData = false;
    const uint32_t rowIndex = rows + (namesRow ? 1 : 0);
    reporter->SetCurrentColumn(1);
    for (uint32_t field = 0; field < pcCount; ++field) {
      LuTfFieldDesc desc;
      uint8_t eod = 0;
      uint32_t written = 0;
      if (!luTfRcsGetFieldData(reporter, recordSet, value.data(), value.size(), &desc, &eod, &info, recordWidth,
                               rowIndex, &written, field, request->properties.ShowWarnings, &consoleWarning,
                               request->properties.StoreDecFAsChar)) {
        request->engineFlags[0] = consoleWarning;
        return fail(false);
      }
      request->engineFlags[0] = consoleWarning;
      if (eod) {
        endOfData = true;
        break;
      }
      if (!replaceSpecialNumber(reporter, type, desc, value)) return fail(true);
      if (bigEndianText && desc.type == kLuTfFieldUtf16) {
        // The host gives UTF-16 text little-endian; the layer takes it in the file's order.
        const size_t bytes = std::min<size_t>(static_cast<size_t>(desc.valueLength), value.size()) & ~size_t{1};
        for (size_t k = 0; k < bytes; k += 2) std::swap(value[k], value[k + 1]);
      }
      if (!luTfPfcWriteField(reporter, handle, desc, value.data(), field, rowIndex, trim, option,
                             request->properties.StoreDecFAsChar != 0)) {
        return fail(false);
      }
      reporter->SetCurrentColumn(reporter->CurrentColumn() + 1);
    }
    if (endOfData) break;
    ++info.rowCounter;
    reporter->SetCurrentRow(reporter->CurrentRow() + 1);
    ++rows;
    // Progress counts written rows only, so that the last notice is never ahead of the final count.
    if (callbackPath && ++counter == kCallbackRows) {
      progress(owner, rows);
      counter = 0;
    } else if (notifyPath && ++counter == interval) {
      reporter->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, rows);
      counter = 0;
    }
  }
  // The trailer ends an XML Spreadsheet after the last row or an early end, and closes its file.
  if (!luTfPfcWriteTrailer(reporter, handle)) return fail(false);
  status->rows = rows;

  if (callbackPath) {
    progress(owner, rows);
  } else if (notifyPath && rows % interval != 0) {
    reporter->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, rows);
  }
  closeCommon();
  if (!closeFile(true)) {
    // A file that could not be finished is no file: the run failed.
    status->success = 0;
    result = 0;
    endStop();
    return 0u;
  }
  endStop();
  return result = 1;
}
