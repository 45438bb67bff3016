// The result of an open SELECT: its host field table, the PC field table a download writes, and the
// fetch of the rows field by field, block by block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/messages.hpp"
#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hostdb/rqs.hpp"
#include "hostdb/rqs_holder.hpp"
#include "hostdb/rqs_report.hpp"
#include "hostdb/rqs_types.hpp"
#include "platform/codepages.hpp"

namespace hcy {

namespace {

constexpr uint32_t kMsgUnsupportedColumn = 5;
constexpr uint32_t kMsgConversionError = 78;
constexpr uint32_t kMsgRangeError = 536;
constexpr uint32_t kIgnoreConversionErrors = 0x10;  // the ShowWarnings bit that makes them warnings
constexpr uint32_t kPcBufferStartType4 = 4096;

// These codes concern a single cell. Other failures are reported as a result of the statement.
bool isConversionCode(int32_t code) { return code == kDcDataError || code == kDcConversionRange || code == kDcDecFloatError; }

// Reports a cell that could not be read, once as a message and as often as the Parts record it.
void reportCellFailure(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo& holder, const LuTfFieldDesc& entry,
                       int32_t code, uint32_t rowInBlock, bool isError) {
  const uint32_t row = holder.rowBase + 1;
  const uint32_t column = record->currentField + 1;
  if (isConversionCode(code)) {
    const bool firstReport = holder.dataErrorReported == 0;
    if (firstReport) {
      const std::u16string rowText = wideDecimal(row);
      const std::u16string columnText = wideDecimal(column);
      const uint32_t saved = reporter->LastCode();
      reporter->SetLastCode(static_cast<uint32_t>(code));
      const bool decFloat = entry.type == kLuTfFieldDecFloat || entry.type == kLuTfFieldDecFloatWide;
      if (code == kDcDataError || (code == kDcDecFloatError && decFloat)) {
        luTfShowMessageInsert2(reporter, kMsgConversionError, 0, kBoxWarning, rowText.c_str(),
                               columnText.c_str(), nullptr);
      } else {
        // Queued like every message of an API run (nothing may wait for a button there), else shown.
        luTfShowMessageInsert(reporter, kMsgRangeError, kCaptionDataTransfer, kBoxWarning, nullptr);
      }
      reporter->SetLastCode(saved);
      holder.dataErrorReported = 1;
      reporter->ReportConversionError(isError, row, column);
    }
    if (reporter->IsApiMode()) reporter->ReportConversionError(isError, row, column);
  } else if (holder.dataErrorReported == 0) {
    // A substitution is the host's warning: shown, but the run's last code stays what it was.
    const uint32_t saved = reporter->LastCode();
    reporter->ReportStatementRc(static_cast<uint32_t>(code), &holderStatement(holder), record->systemName);
    if (code == kDcSubstituted) reporter->SetLastCode(saved);
    holder.dataErrorReported = 1;
  }
  holder.dataErrorSeen = 1;
  if (holder.Check4Untrans) {
    reporter->ReportConversionError(isError, rowInBlock + 1, column);
    ++holder.errorCount;
  }
}

// Narrow text of the ANSI code page as UTF-16, into the value buffer; the value length in bytes.
uint64_t widenAnsi(const DcCell& cell, uint8_t* value, size_t capacity, uint32_t codePage = kCpAcp) {
  thread_local std::u16string wide;  // kept from cell to cell: no allocation per value
  wide.clear();
  const std::string_view bytes(reinterpret_cast<const char*>(cell.data()), cell.length);
  if (!codePages().toUtf16(codePage, bytes, &wide)) wide.clear();
  const size_t units = std::min(wide.size(), capacity / 2);
  std::memcpy(value, wide.data(), units * 2);
  return units * 2;
}

// Steps through the fields of a row and wraps: with three fields the index runs 0, 1, 2, 0. Being
// back at 0 is what lets luTfRqsReadField look for a new block.
void advanceField(LuTfRqsRecord* record) {
  if (++record->currentField >= record->fields.size()) record->currentField = 0;
}

}  // namespace
}  // namespace hcy

using namespace hcy;

bool luTfRqsBuildFDT(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint32_t pcCodePage,
                     uint8_t storeDecFAsChar) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsBuildFDT", &ok);
  DcStatement& statement = holderStatement(*dbInfo);
  const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&]() -> int32_t {
    const uint32_t count = statement.result().columnCount();
    dbInfo->recordLength = 0;
    record->conversionCode = charConversionCode(record->pcFileType, record->codePageKind, record->conversionCode);
    // The conversion kinds assume it: kind 19 of an untranslated column is its host form.
    statement.setTranslated(isTranslated(record->conversionCode));
    if (record->pcFileType == 4) record->largestBuffer = kPcBufferStartType4;
    try {
      record->fields.assign(count, LuTfFieldDesc{});
    } catch (const std::bad_alloc&) {
      record->fields.clear();
      reportOutOfMemory(reporter);
      return kLuTfRcOutOfMemory;
    }
    for (uint32_t c = 0; c < count; ++c) {
      uint8_t stop = 0;
      if (!luTfRqsBuildFieldEntry(reporter, record, &record->fields[c], &stop, dbInfo, c + 1, pcCodePage,
                                  storeDecFAsChar)) {
        record->fields.clear();
        return kLuTfRcInvalidData;
      }
    }
    return 0;
  });
  if (rc != 0) {
    record->fields.clear();
    return ok;
  }
  record->currentField = 0;
  ok = true;
  return ok;
}

bool luTfRqsBuildFieldEntry(LuTfMessageReporter* reporter, LuTfRqsRecord* record, LuTfFieldDesc* entry, uint8_t* stop,
                            DbInfo* dbInfo, uint32_t column, uint32_t pcCodePage, uint8_t storeDecFAsChar) {
  if (stop) *stop = 0;
  DcResultSet& result = holderStatement(*dbInfo).result();
  DcColumnDescriptor descriptor;
  if (!result.column(column, &descriptor)) throw DcException(kDcBadArgument);
  dbInfo->recordLength += descriptor.length;

  HostColumn host;
  host.sqlType = static_cast<uint16_t>(descriptor.sqlType);
  host.ccsid = descriptor.ccsid;
  host.length = descriptor.length;
  host.scale = descriptor.scale;
  host.precision = descriptor.precision;
  host.name = descriptor.name;
  HostFieldContext context;
  context.transferKind = record->transferKind;
  context.pcFileType = record->pcFileType;
  context.conversionCode = record->conversionCode;
  context.pcCodePage = pcCodePage;
  context.storeDecFAsChar = storeDecFAsChar != 0;
  context.unquoteNames = !holderDelimitedNames(*dbInfo);
  context.translate65535 = dbInfo->translate65535 != 0;
  if (!buildHostFieldEntry(host, context, entry, &record->largestBuffer)) {
    const std::u16string columnText = wideDecimal(column);
    reporter->SetLastCode(kLuTfRcInvalidData);
    luTfShowMessageInsert2(reporter, kMsgUnsupportedColumn, 0, kBoxError, u"1", columnText.c_str(), nullptr);
    reporter->SetLastCode(kLuTfRcInvalidData);
    if (luTfTracing()) LuTfTraceLine() << "lutfrqs - found error in row" << 1 << " and column " << column;
    return false;
  }
  const int32_t rc = result.setColumnType(column, entry->hostKind, 0);
  if (rc != 0) {
    reporter->ReportStatementRc(static_cast<uint32_t>(rc), &holderStatement(*dbInfo), record->systemName);
    return false;
  }
  return true;
}

// Derives one PC entry from each host entry in a local table and hands back what copyFieldTable
// makes of it; the local table ends with the call. A null record or an empty table gives null with
// a count of 0.
LuTfFieldDesc* luTfRqsGetPcFDT(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint32_t* count) {
  LuTfTraceScope scope("luTfRqsGetPcFDT");
  if (count) *count = 0;
  if (!record || record->fields.empty()) return nullptr;
  std::vector<LuTfFieldDesc> pc(record->fields.size());
  for (size_t i = 0; i < pc.size(); ++i) {
    luTfRqsDerivePcFieldEntry(static_cast<uint16_t>(record->pcFileType), record->conversionType, &pc[i],
                              &record->fields[i]);
  }
  // Text fields at the end of a record may be left out of a text line: they may be empty.
  if (record->pcFileType == 1 || record->pcFileType == 21 || record->pcFileType == 22) {
    // Walks back from the last field and stops at the first that is not text. For char, integer,
    // char, UTF-16 the last two are marked and the leading char is not, because a missing field in
    // the middle would shift those after it.
    for (size_t i = pc.size(); i > 0; --i) {
      if (pc[i - 1].type != kLuTfFieldChar && pc[i - 1].type != kLuTfFieldUtf16) break;
      pc[i - 1].flags |= kLuTfFieldNullable;
    }
  }
  return copyFieldTable(reporter, pc.data(), pc.size(), count);
}

// Refreshes the whole working entry from the table before reading, so type and flags fit the
// current field. luTfRqsReadField alone resets only the null indicator and the lengths and expects
// the caller's entry to match already.
bool luTfRqsGetField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint8_t* value, size_t capacity,
                     LuTfFieldDesc* entry, uint8_t* endOfData, DbInfo* dbInfo, uint32_t* rowInBlock, uint32_t flags) {
  if (!record->fields.empty()) *entry = record->fields[record->currentField];
  return luTfRqsReadField(reporter, record, value, capacity, entry, endOfData, dbInfo, rowInBlock, flags);
}

bool luTfRqsReadField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint8_t* value, size_t capacity,
                      LuTfFieldDesc* entry, uint8_t* endOfData, DbInfo* dbInfo, uint32_t* rowInBlock, uint32_t flags) {
  *endOfData = 0;
  record->emptyValue = 0;
  if (record->fields.empty()) return false;
  // What a value changes in the working copy starts from the field's own description each time.
  const LuTfFieldDesc& field = record->fields[record->currentField];
  entry->nullIndicator = field.nullIndicator;
  entry->length = field.length;
  entry->valueLength = field.valueLength;
  DcStatement& statement = holderStatement(*dbInfo);
  bool ok = false;
  const auto systemHandle = [dbInfo] { return holderSystemHandle(*dbInfo); };
  const int32_t rc = rqsGuardedBy(reporter, &statement, systemHandle, [&]() -> int32_t {
    DcResultSet& result = statement.result();
    if (record->currentField == 0 && *rowInBlock >= result.blockRowCount()) {
      const int32_t fetched = result.fetch();
      if (fetched == kDcEndOfData || fetched == kDcNoRow || (fetched == 0 && result.blockRowCount() == 0)) {
        *endOfData = 1;
      } else if (fetched != 0) {
        if (luTfTracing()) LuTfTraceLine() << "luTfRqsGetField - fetching data failed with rc = " << fetched;
        reporter->ReportStatementRc(static_cast<uint32_t>(fetched), &statement, record->systemName);
        return fetched;
      } else {
        *rowInBlock = 0;
      }
    }
    if (*endOfData) {
      advanceField(record);
      ok = true;
      return 0;
    }

    DcCell& cell = record->cell;
    const int32_t read = result.cell(*rowInBlock + 1, record->currentField + 1, &cell);
    // Characters the PC page lacks arrive as its substitute: the cell is read, with the host's warning,
    // which is reported and counted like a failed read but never stops the run or loses the value.
    const bool substituted = read == kDcSubstituted;
    if (read != 0) {
      const bool isError = !substituted && reporter->IsApiMode() && (flags & kIgnoreConversionErrors) == 0;
      reportCellFailure(reporter, record, *dbInfo, *entry, read, *rowInBlock, isError);
      if (isError) {
        reporter->SetLastCode(static_cast<uint32_t>(read));
        return read;
      }
    }
    if (read != 0 && !substituted) {
      // The value of a cell that could not be read is the empty value of its field, which the
      // converter builds; never what the buffer held before.
      record->emptyValue = 1;
      entry->nullIndicator = 0;
      entry->valueLength = 0;
      std::memset(value, 0, std::min<size_t>(capacity, entry->length));
    } else {
      if ((record->conversionCode & kConvNullIndicators) && (entry->flags & kLuTfFieldNullable)) {
        entry->nullIndicator = cell.null ? 1 : 0;
      } else if (cell.null) {
        // Without null indicators a null cell has no value at all: the empty value of its field stands
        // for it, never zero bytes that its type cannot hold.
        record->emptyValue = 1;
      }
      const uint64_t length = std::min<uint64_t>(cell.length, capacity);
      entry->valueLength = length;
      if (entry->type == kLuTfFieldDecFloat || entry->type == kLuTfFieldDecFloatWide) entry->length = length;
      // Data tagged CCSID 65535 comes as its bytes; taken as text, it is text of the switch's code page.
      const bool tagged65535 = dbInfo->translate65535 && entry->ccsid == kDcCcsidBinary;
      if (tagged65535 && entry->type == kLuTfFieldUtf16 && !cell.null) {
        entry->valueLength =
            widenAnsi(cell, value, capacity, dbInfo->codePage65535 != 0 ? dbInfo->codePage65535 : kCpAcp);
      } else if (entry->hostKind == kDcKindDefault && entry->type == kLuTfFieldUtf16 && !cell.null) {
        entry->valueLength = widenAnsi(cell, value, capacity);
      } else if (cell.null) {
        std::memset(value, 0, std::min<size_t>(capacity, entry->length));
      } else {
        std::memcpy(value, cell.data(), length);
      }
    }
    advanceField(record);
    ok = true;
    return 0;
  });
  return rc == 0 && ok;
}
