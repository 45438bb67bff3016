#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/fcv_converter.hpp"
#include "foundation/field_desc_copy.hpp"
#include "foundation/globals.hpp"
#include "foundation/messages.hpp"
#include "foundation/trace.hpp"
#include "hostdb/rqs.hpp"
#include "hostdb/rqs_holder.hpp"
#include "hostdb/rqs_report.hpp"
#include "hostdb/rqs_types.hpp"
#include "pcfiles/formats/biff_common.hpp"
#include "foundation/codepage_options.hpp"
#include "transfer/rcs.hpp"

#include "hcytfutl/host_session.h"

namespace hcy {

namespace {

constexpr uint32_t kMinValueBuffer = 512;
constexpr uint32_t kMsgValueCut = 11;

// A decimal float of an untranslated record is the host's text of it within its field: the text as the
// host gives it when it fits, else its exponent form. Digits, sign, point, comma, "E" and "+" are the
// same bytes in the single-byte host pages.
void fitHostDecfloatText(uint8_t* value, LuTfFieldDesc* pc) {
  if (pc->valueLength <= pc->length) return;
  std::string text(reinterpret_cast<const char*>(value), static_cast<size_t>(pc->valueLength));
  for (char& ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    ch = b >= 0xF0 && b <= 0xF9 ? static_cast<char>('0' + (b - 0xF0))
         : b == 0x60            ? '-'
         : b == 0x4E            ? '+'
         : b == 0x4B            ? '.'
         : b == 0x6B            ? ','
                                : '?';
  }
  const std::string exponent = hcy::biff::decimalExponentText(text);
  if (exponent.size() > pc->length) return;  // not a number: the raw writer writes what came
  for (size_t i = 0; i < exponent.size(); ++i) {
    const char ch = exponent[i];
    value[i] = ch >= '0' && ch <= '9' ? static_cast<uint8_t>(0xF0 + (ch - '0'))
               : ch == '-'            ? 0x60
               : ch == '+'            ? 0x4E
               : ch == '.'            ? 0x4B
               : ch == ','            ? 0x6B
                                      : 0xC5;  // E
  }
  pc->valueLength = exponent.size();
}

// HTML downloads carry their own conversion indicator, so it is mapped onto the same option
// numbers that the other devices take straight from ConvType.
uint32_t codePageOptionOf(const LuTfReceiveRequest& request) {
  if (request.OutputDevice != kRcsHtml) return request.ConvType;
  switch (request.html.ConvInd) {
    case 2:
      return 4;  // UTF-8
    case 1:
      return 0;  // OEM
    default:
      return 1;  // ANSI
  }
}

// The character-conversion code the record set asks for before the SELECT.
uint8_t firstConversionCode(uint32_t pcFileType, uint16_t codePageKind) {
  // The file type is tested first, so codePageKind has no effect for type 6; type 8 with kind 3
  // gives 18, while any type other than 6 and 8 gives 2 for kind 2 and 1 otherwise.
  if (pcFileType == 6) return 0;
  if (pcFileType == 8) return codePageKind == 3 ? 18 : 17;
  return codePageKind == 2 ? 2 : 1;
}

// Values live in plain byte buffers, so units are copied with memcpy rather than through a
// char16_t pointer, which would need alignment and break the aliasing rules.
void putUnit(uint8_t* at, char16_t c) { std::memcpy(at, &c, sizeof c); }
char16_t getUnit(const uint8_t* at) {
  char16_t c;
  std::memcpy(&c, at, sizeof c);
  return c;
}

// A null value for the display window and the printer is shown as "-".
void showNull(LuTfFieldDesc* pc, uint8_t* value, size_t capacity) {
  // The field length is in bytes and is capped by the buffer, so the fill cannot run past the
  // caller's memory.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(pc->length, capacity));
  if (pc->type == kLuTfFieldNumericText) {
    // Numeric text has one byte per character and is right-aligned: a length of 5 gives four
    // blanks and then the dash.
    std::memset(value, ' ', length);
    if (length > 0) value[length - 1] = '-';
  } else {
    // Other fields are filled as UTF-16 with the dash first: a length of 6 gives a dash and two
    // blanks. An odd last byte is left alone.
    const size_t units = length / 2;
    for (size_t i = 0; i < units; ++i) putUnit(value + 2 * i, i == 0 ? u'-' : u' ');
  }
  pc->nullIndicator = 1;
  pc->valueLength = pc->length;
}

// Control characters of a UTF-16 value become blanks on the display and the printer; a tab stays in a
// spreadsheet download unless tabs are to become spaces.
void blankControls(uint8_t* value, uint64_t valueLength, bool keepTabs) {
  // Testing i + 1 rather than valueLength - 1 keeps the unsigned arithmetic from wrapping at
  // length 0, and leaves out an odd last byte.
  for (uint64_t i = 0; i + 1 < valueLength; i += 2) {
    const char16_t c = getUnit(value + i);
    if (c < 0x20 && !(c == u'\t' && keepTabs)) putUnit(value + i, u' ');
  }
}

bool failed() {
  if (luTfTracing()) LuTfTraceLine() << "luTfRcsGetFieldData - failed";
  return false;
}

}  // namespace
}  // namespace hcy

using namespace hcy;

uint32_t LuTfRecordSet::ValueBufferSize() const {
  return std::max(statement ? statement->largestBuffer : 0u, kMinValueBuffer);
}

bool luTfRcsOpen(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, const LuTfReceiveRequest& request,
                 DbInfo* dbInfo, uint8_t markFlag, uint8_t* noRows, const LuTfRequestProperties& properties) {
  bool ok = false;
  LuTfTraceScope scope("luTfRcsOpen", &ok);
  if (noRows) *noRows = 0;
  recordSet->outputDevice = request.OutputDevice;
  recordSet->pcFileType = request.PCFileType;
  recordSet->codePageOption = codePageOptionOf(request);

  auto fail = [&] {
    recordSet->pcFields.clear();
    recordSet->hostFields.clear();
    recordSet->fieldCount = 0;
    return false;
  };

  if (!recordSet->statement) {
    recordSet->statement =
        luTfRqsInit(reporter, request.HostName.c_str(), recordSet->pcFileType, recordSet->codePageOption);
  }
  LuTfRqsRecord* statement = recordSet->statement;
  if (!statement) return fail();
  statement->transferKind = request.transferKind;
  statement->conversionCode = firstConversionCode(recordSet->pcFileType, statement->codePageKind);
  if (markFlag) dbInfo->translated = (statement->conversionCode & kConvTranslateMask) != 0;

  const uint32_t rc = luTfRqsSelect(reporter, statement, request.sql, dbInfo, &properties, request.CrtOpt);
  if (rc != 0) {
    const bool endOfData = rc == static_cast<uint32_t>(kDcEndOfData) || rc == static_cast<uint32_t>(kDcNoRow);
    if (!endOfData || (reporter->IsApiMode() && reporter->LastCode() != 0)) return fail();
    if (noRows) *noRows = 1;
  }

  const uint32_t pcCodePage = luTfGetPcCodePage(recordSet->codePageOption, request.OtherCCSID);
  if (!luTfRqsBuildFDT(reporter, statement, dbInfo, pcCodePage, properties.StoreDecFAsChar)) {
    try {
      holderStatement(*dbInfo).closeCursor();
    } catch (const DcException&) {
    }
    return fail();
  }

  uint32_t count = 0;
  LuTfFieldDesc* pc = luTfRqsGetPcFDT(reporter, statement, &count);
  if (!pc) return fail();
  try {
    recordSet->pcFields.assign(pc, pc + count);
    recordSet->hostFields = statement->fields;
  } catch (const std::bad_alloc&) {
    std::free(pc);
    hcy::reportOutOfMemory(reporter);
    return fail();
  }
  std::free(pc);
  recordSet->fieldCount = count;
  recordSet->currentField = 0;
  recordSet->rowsDone = 0;
  recordSet->rowInBlock = 0;

  for (const LuTfFieldDesc& field : recordSet->pcFields) {
    if (field.valueLength + 1 > statement->largestBuffer) {
      statement->largestBuffer = static_cast<uint32_t>(std::min<uint64_t>(field.valueLength + 1, UINT32_MAX));
    }
  }
  statement->largestBuffer = std::max(statement->largestBuffer, kMinValueBuffer);

  const char16_t* separator = request.formatOptions.decimalSeparator;
  const char decimalPoint[2] = {separator && separator[0] == u',' ? ',' : '.', 0};
  recordSet->converter = luTfFcvAlloc(reporter, 0, static_cast<uint16_t>(recordSet->pcFileType),
                                      statement->largestBuffer, decimalPoint, request.FileOps,
                                      recordSet->outputDevice == kRcsPcFile, recordSet->codePageOption, 0);
  if (!recordSet->converter) return fail();
  ok = true;
  return ok;
}

bool luTfRcsGetFieldData(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, uint8_t* value, size_t capacity,
                         LuTfFieldDesc* description, uint8_t* endOfData, DbInfo* dbInfo, uint16_t, uint32_t row,
                         uint32_t*, uint32_t fieldIndex, uint32_t showWarnings, uint8_t* consoleWarning,
                         uint8_t storeDecFAsChar) {
  *endOfData = 0;
  if (recordSet->pcFields.empty() || !recordSet->statement || !recordSet->converter) return failed();
  LuTfRqsRecord* statement = recordSet->statement;
  if (recordSet->hostFields.size() != statement->fields.size()) return failed();
  LuTfFieldDesc& pc = *description;  // the value's PC field, completed by the conversion
  LuTfFieldDesc& host = recordSet->hostFields[statement->currentField];
  // The value's PC field into the caller's description, for every value.
  copyFieldDesc(&pc, recordSet->pcFields[recordSet->currentField]);
  dbInfo->rowBase = recordSet->rowsDone;

  if (!luTfRqsReadField(reporter, statement, value, capacity, &host, endOfData, dbInfo, &recordSet->rowInBlock,
                       showWarnings)) {
    return failed();
  }
  if (*endOfData) return true;
  if (host.type == kLuTfFieldDecFloat || host.type == kLuTfFieldDecFloatWide) {
    pc.length = host.length;
    pc.valueLength = host.valueLength;
  }

  const bool shown = recordSet->outputDevice == kRcsDisplay || recordSet->outputDevice == kRcsPrinter;
  const bool null = host.nullIndicator != 0;
  if (null && shown) {
    showNull(&pc, value, capacity);
  } else if (recordSet->pcFileType == 6 && !null && !statement->emptyValue) {
    pc.valueLength = host.valueLength;  // host data as fetched
    if (evenSqlType(host.sqlType) == kSqlDecfloat) fitHostDecfloatText(value, &pc);
  } else if (recordSet->pcFileType == 6 && null && evenSqlType(host.sqlType) == kSqlDecfloat &&
             capacity >= pc.length && pc.length > 0) {
    // A record of fixed fields has no null: a null number is zero, as the other numbers of such a record.
    std::memset(value, 0x40, static_cast<size_t>(pc.length));
    value[0] = 0xF0;
    pc.valueLength = pc.length;
    pc.nullIndicator = 1;
  } else {
    if (shown && pc.type == kLuTfFieldUtf16 && host.hostKind != kDcKindHost && host.length >= 2) {
      blankControls(value, host.valueLength, !luTfTabsToSpaces() && statement->transferKind == kTransferKindSpreadsheet);
    }
    LuTfFcvWarnings warnings{};
    HolderFacts hostFacts(*dbInfo);
    const FcvHostFacts* facts = &hostFacts;
    const bool loaded =
        statement->emptyValue
            ? luTfFcvSetEmptyField(reporter, recordSet->converter, &host, value, capacity, row, fieldIndex,
                                   &warnings, showWarnings, facts, consoleWarning)
            : luTfFcvSetField(reporter, recordSet->converter, &host, null ? nullptr : value, row, fieldIndex,
                              &warnings, showWarnings, consoleWarning, storeDecFAsChar);
    if (!loaded) return failed();
    if (host.type == kLuTfFieldBinaryData && recordSet->outputDevice == kRcsDisplay) pc.flags |= kLuTfFieldVarying;
    if (!luTfFcvConvert(reporter, recordSet->converter, &pc, row, fieldIndex, &warnings, showWarnings,
                        consoleWarning, facts)) {
      return failed();
    }
    recordSet->pcFields[recordSet->currentField].converterCache = pc.converterCache;
    if (!luTfFcvGetField(recordSet->converter, &pc, value, capacity)) {
      // The caller's buffer is smaller than the value: never cut it in silence.
      reporter->SetLastCode(kLuTfRcValueCut);
      reportOrShow(reporter, kMsgValueCut, kLuTfRcValueCut);
      return failed();
    }
  }

  if (++recordSet->currentField >= recordSet->fieldCount) {
    recordSet->currentField = 0;
    ++recordSet->rowsDone;
    ++recordSet->rowInBlock;
  }
  return true;
}

const LuTfFieldDesc* luTfRcsGetFDT(LuTfMessageReporter*, LuTfRecordSet* recordSet, uint32_t* count) {
  if (count) *count = 0;
  if (!recordSet || !recordSet->statement || recordSet->statement->fields.empty()) return nullptr;
  // The pointer returned below leads into the statement's own vector, so it must not be used after
  // luTfRcsClose.
  if (count) *count = recordSet->statement->fieldCount();
  return recordSet->statement->fields.data();
}

LuTfFieldDesc* luTfRcsCopyFDT(LuTfMessageReporter* reporter, LuTfRecordSet* recordSet, uint32_t* count) {
  if (count) *count = 0;
  if (!recordSet) return nullptr;
  return copyFieldTable(reporter, recordSet->pcFields.data(), recordSet->pcFields.size(), count);
}

void luTfRcsClose(LuTfRecordSet* recordSet) {
  if (!recordSet) return;
  // The statement and converter are raw pointers that the record set's destructor does not
  // release, so they go first; the field tables go with the delete.
  luTfRqsFree(recordSet->statement);
  luTfFcvFree(recordSet->converter);
  delete recordSet;
}

void luTfRcsCloseCursor(LuTfMessageReporter* reporter, DbInfo* dbInfo, const LuTfReceiveRequest&) {
  DcStatement& statement = holderStatement(*dbInfo);
  const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&] { return statement.closeCursor(); });
  if (rc != 0) holderSessionFailed(*dbInfo);
}

void luTfRcsTranslate65535(DbInfo& info, LuTfHostSession& session, const LuTfRequestProperties& properties) {
  if (properties.Convert65535 != 1) return;
  const uint32_t codePage = session.Connection().Attributes().pcCodePage;
  const auto word = static_cast<uint16_t>(codePage);
  info.SetCcsids(word, word);
  info.translate65535 = 1;
  info.codePage65535 = codePage;
}

bool luTfCheckUnicodeCodePage(uint32_t pcFileType, uint32_t codePageOption, uint32_t) {
  return pcFileType == 21 && (codePageOption == 0 || codePageOption == 1);
}
