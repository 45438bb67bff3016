// The rows of an upload collected in the parameter block of the prepared INSERT and sent block by block.
#include <new>

#include "foundation/globals.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hostdb/catalog.hpp"
#include "hostdb/rqs_holder.hpp"
#include "hostdb/rqs_insert.hpp"
#include "hostdb/rqs_report.hpp"
#include "hostdb/rqs_types.hpp"

namespace hcy {
namespace {

constexpr uint32_t kMsgTruncated = 9;
constexpr uint32_t kMsgCountMismatch = 12;
constexpr uint32_t kMsgRefused = 78;
constexpr int32_t kButtonCancel = 2;  // a box on the console (no window) answers 0: go on
constexpr uint32_t kBlockOption = 128;
constexpr uint32_t kBlockBytes = 32500;

// The warning options word: truncation and refused values as warnings in API mode, no truncation box.
constexpr uint32_t kTruncationAsWarning = 0x4;
constexpr uint32_t kRefusedAsWarning = 0x10;
constexpr uint32_t kNoTruncationBox = 0x1;

// A row counts as its length plus 2 for each column. Length 100 with 10 columns gives 120, and
// 32500 / 120 gives 270 rows. The sum is taken in 64 bits so that it cannot wrap, a sum of 0 must
// not reach the division, and a row too large for the limit goes alone, so the result is at least
// 1.
uint32_t rowsPerBlock(uint32_t rowLength, uint32_t columns, bool oneRow) {
  const uint64_t sum = uint64_t{rowLength} + 2 * uint64_t{columns};
  if (oneRow || sum == 0 || sum >= kBlockBytes) return 1;
  return static_cast<uint32_t>(kBlockBytes / sum);
}

// For these file types luTfRqsBindParameters also asks luTfIsNumericColumn about each column; for
// the others the numeric flag stays false.
bool numericFlagApplies(uint32_t pcFileType) {
  switch (pcFileType) {
    case 9:
    case 10:
    case 11:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
      return true;
    default:
      return false;
  }
}

// The member override the upload engine left pending, made before the first block executes.
bool applyPendingOverride(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                          uint8_t mapLibrary) {
  // The names are resolved in a copy, so a failure leaves the pending override as it was.
  LuTfObjectName name = dbInfo->pendingOverride;
  // Long names become system names by the connection's one rule; a failed look-up keeps the name as
  // given, so the override then fails on that name rather than on an empty one.
  if (LuTfDBConnection* connection = dbInfo->Connection()) {
    resolveSystemNames(*connection, mapLibrary != 0, &name.library, &name.file);
  }
  DcCatalogRequest& catalog = holderCatalog(*dbInfo);
  const int32_t rc = rqsGuarded(reporter, nullptr, holderSystemHandle(*dbInfo), [&] {
    const int32_t code =
        catalog.overrideBeforeFirstInsert(kBlockOption, name.library, name.file, name.member);
    if (code != 0) reporter->ReportConnectionRc(static_cast<uint32_t>(code), &catalog, record->systemName);
    return code;
  });
  if (rc != 0) return false;
  dbInfo->pendingOverride = LuTfObjectName();
  // Clearing the flag keeps later blocks from making the same override again.
  dbInfo->overridePending = 0;
  return true;
}

// Reports a refused value; false when the report says stop.
bool reportRefused(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint32_t row,
                   uint32_t column) {
  dbInfo->dataErrorSeen = 1;
  if (dbInfo->dataErrorReported != 0) return true;
  const std::u16string rowText = wideDecimal(row), columnText = wideDecimal(column);
  if (reporter->IsApiMode()) {
    std::u16string text = luTfFormatResourceMessage(kMsgRefused, {rowText, columnText});
    text += u"\n";
    text += record->systemName;
    const uint32_t messageClass = (dbInfo->ShowWarnings & kRefusedAsWarning) ? 1 : 2;
    return reporter->ReportText(messageClass, text.c_str(), kLuTfDbDataError) == 0;
  }
  const int32_t button =
      luTfShowMessageInsert2(reporter, kMsgRefused, kCaptionDataTransfer, kBoxOkCancelWarning,
                             rowText.c_str(), columnText.c_str(), record->systemName.c_str());
  dbInfo->dataErrorReported = 1;
  return button != kButtonCancel;
}

// Reports a value cut to its field; false when the report says stop.
bool reportTruncated(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint32_t row,
                     uint32_t column) {
  if (luTfTracing()) {
    LuTfTraceLine() << "Data truncation error for row " << row << " and column " << column << "  "
                    << record->systemName;
  }
  if (dbInfo->truncationReported != 0) return true;
  bool goOn = true;
  if (reporter->IsApiMode()) {
    const uint32_t messageClass = (dbInfo->ShowWarnings & kTruncationAsWarning) ? 1 : 2;
    goOn = reporter->ReportMessage(messageClass, kMsgTruncated, kLuTfMessageFile, kLuTfRcDataTruncation,
                                   nullptr) == 0;
  } else if ((dbInfo->ShowWarnings & kNoTruncationBox) == 0) {
    goOn = luTfShowMessage(reporter->OwnerWindow(), kMsgTruncated, kCaptionDataTransfer,
                           kBoxOkCancelWarning) != kButtonCancel;
  }
  dbInfo->truncationReported = 1;
  return goOn;
}

}  // namespace
}  // namespace hcy

using namespace hcy;

bool luTfRqsSend(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint8_t,
                 uint8_t mapLibrary) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsSend", &ok);
  DcStatement& statement = holderStatement(*dbInfo);
  if (!record->blockState) {
    try {
      record->blockState = std::make_unique<LuTfRqsBlockState>();
    } catch (const std::bad_alloc&) {
      reportOutOfMemory(reporter);
      return ok;
    }
    uint32_t columns = 0, rowLength = 0;
    const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&] {
      columns = statement.parameterCount();
      rowLength = statement.parameterRowLength();
      return 0;
    });
    if (rc != 0) return ok;
    LuTfRqsBlockState& state = *record->blockState;
    state.rows = 0;
    state.rowsPerBlock = rowsPerBlock(rowLength, columns, record->oneRow != 0);
    state.rowLength = rowLength;
    state.columnCount = static_cast<uint16_t>(columns);
    ok = luTfRqsBindParameters(reporter, record, dbInfo, columns);
    return ok;
  }

  LuTfRqsBlockState& state = *record->blockState;
  if (state.rows < state.rowsPerBlock && record->keepBlock != 1) {
    ok = true;
    return ok;
  }
  if (state.rows > 0) {
    if (dbInfo->overridePending && !applyPendingOverride(reporter, record, dbInfo, mapLibrary)) return ok;
    DcParameterBlock& block = *record->parameterBlock;
    const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&] {
      block.setRowCount(state.rows);
      const int32_t code = block.execute(kBlockOption);
      if (code != 0) reporter->ReportStatementRc(static_cast<uint32_t>(code), &statement, record->systemName);
      return code;
    });
    if (rc != 0) return ok;
  }
  if (record->keepBlock == 0) {
    state.rows = 0;
    const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo),
                                  [&] { return record->parameterBlock->reset(); });
    if (rc != 0) return ok;
  }
  ok = true;
  return ok;
}

bool luTfRqsBindParameters(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                           uint32_t columnCount) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsBindParameters", &ok);
  DcStatement& statement = holderStatement(*dbInfo);
  DcParameterBlock& block = *record->parameterBlock;
  const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&]() -> int32_t {
    int32_t code = block.attach(statement, columnCount);
    // blockState must exist by now unless oneRow is set, in which case it is not read.
    if (code == 0) code = block.setRowsPerBlock(record->oneRow ? 1 : record->blockState->rowsPerBlock);
    if (code != 0) {
      reporter->ReportStatementRc(static_cast<uint32_t>(code), &statement, record->systemName);
      return code;
    }
    // The loop below takes one entry of record->fields for each parameter, so the two counts must
    // agree before it runs.
    if (block.parameterCount() != record->fieldCount()) {
      rqsMessage(reporter, kMsgCountMismatch, kLuTfRcFieldTypeNotAllowed, kMsgCountMismatch);
      if (luTfTracing(luTfSecondTrace))
        LuTfTraceLine(luTfSecondTrace) << "Host and PC column counts do not match";
      return static_cast<int32_t>(kLuTfRcFieldTypeNotAllowed);
    }
    const bool numericFlag = numericFlagApplies(record->pcFileType);
    // Parameters are counted from 1, the field table and luTfIsNumericColumn from 0: parameter 3
    // goes with fields[2] and numeric column 2.
    for (uint32_t i = 1; i <= block.parameterCount(); ++i) {
      DcColumnDescriptor d;
      if (!statement.parameter(i, &d)) throw DcException(kDcBadArgument);
      const bool numeric = numericFlag && luTfIsNumericColumn(i - 1) != 0;
      const uint16_t kind =
          luTfParamConversionKind(record->fields[i - 1].type, static_cast<uint16_t>(d.sqlType), d.length,
                                  record->conversionCode, numeric);
      code = block.setParameterType(i, kind);
      if (code != 0) {
        reporter->ReportStatementRc(static_cast<uint32_t>(code), &statement, record->systemName);
        return code;
      }
    }
    return 0;
  });
  ok = rc == 0;
  return ok;
}

namespace {

// What a cell of the block needs of its field: the host field's flags and length, the value's length,
// null indicator and release flag.
struct CellFacts {
  uint32_t flags;
  uint64_t length;
  uint64_t valueLength;
  uint32_t nullIndicator;
  uint32_t releaseFlag;
};

bool setCell(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const CellFacts& field, const void* value,
             DbInfo* dbInfo) {
  if (!record->blockState) return false;
  const uint32_t row = record->blockState->rows;
  const uint32_t column = record->currentField + 1;
  // Messages name the row of the file the upload reads (the reporter's row), not the row of the block.
  const uint32_t fileRow = reporter && reporter->CurrentRow() != 0 ? reporter->CurrentRow() : row;
  DcParameterBlock& block = *record->parameterBlock;
  DcStatement& statement = holderStatement(*dbInfo);
  const bool markers = (record->conversionCode & kConvNullIndicators) != 0;
  bool goOn = true;
  // The system handle is looked up only for a report.
  const auto systemHandle = [dbInfo] { return holderSystemHandle(*dbInfo); };
  const int32_t rc = rqsGuardedBy(reporter, &statement, systemHandle, [&]() -> int32_t {
    if (markers && (field.flags & kLuTfFieldNullable) && field.nullIndicator) {
      block.setNull(row, column, 1);
      return 0;
    }
    if (markers && field.releaseFlag) {
      block.setDefault(row, column, kDcSetDefault);
      return 0;
    }
    const int32_t result = block.setValue(row, column, value, static_cast<uint32_t>(field.valueLength));
    if (result == 0) return 0;
    if (result == kDcTruncated) {
      if (field.valueLength > field.length) goOn = reportTruncated(reporter, record, dbInfo, fileRow, column);
    } else if (result == kDcRounded) {
      if (luTfTracing()) {
        LuTfTraceLine() << "Inexact result or rounding has occurred in row " << row << " column " << column
                        << " " << record->systemName;
      }
    } else {
      // The host keeps the cell refused: the block then fails at this row, never with a stale value.
      goOn = reportRefused(reporter, record, dbInfo, fileRow, column);
    }
    if (luTfTracing()) {
      LuTfTraceLine() << "luTfRqsSetField - dc " << result << "=setField(" << row << ", " << column << ") "
                      << record->systemName;
    }
    return 0;
  });
  return rc == 0 && goOn;
}

}  // namespace

bool luTfRqsPutField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const void* value,
                     const LuTfFieldDesc* field, DbInfo* dbInfo, uint8_t mapFileName, uint8_t mapLibrary) {
  if (!record->blockState && !luTfRqsSend(reporter, record, dbInfo, mapFileName, mapLibrary)) return false;
  if (record->fields.empty() || record->currentField >= record->fields.size()) return false;
  // The host field with the value's length and indicators: only what the cell needs of it.
  const LuTfFieldDesc& entry = record->fields[record->currentField];
  const CellFacts facts{entry.flags, entry.length, field->valueLength, field->nullIndicator, field->releaseFlag};
  if (!setCell(reporter, record, facts, value, dbInfo)) return false;
  if (++record->currentField >= record->fieldCount()) {
    // A row within its block is only counted: the block goes when it is full or the data has ended.
    const LuTfRqsBlockState& state = *record->blockState;
    const bool send = state.rows >= state.rowsPerBlock || record->keepBlock == 1;
    if (send && !luTfRqsSend(reporter, record, dbInfo, mapFileName, mapLibrary)) return false;
    record->currentField = 0;
    record->rowWords[0] = 0;
  }
  return true;
}

bool luTfRqsSetField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfFieldDesc* field,
                     const void* value, DbInfo* dbInfo) {
  const CellFacts facts{field->flags, field->length, field->valueLength, field->nullIndicator, field->releaseFlag};
  return setCell(reporter, record, facts, value, dbInfo);
}
