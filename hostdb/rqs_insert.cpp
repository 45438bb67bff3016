// The INSERT of an upload: text, prepare and describe, the host field table and the DATALINK form.
#include "hostdb/rqs_insert.hpp"

#include <new>

#include "foundation/globals.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/db_info.h"
#include "hostdb/catalog.hpp"
#include "hostdb/rqs_holder.hpp"
#include "hostdb/rqs_report.hpp"
#include "hostdb/rqs_types.hpp"
#include "hostdb/select_text.hpp"
#include "hostdb/sql_names.hpp"

namespace hcy {
namespace {

// These numbers serve both as message ids and as the last argument of rqsMessage, while the
// failure code the caller sees is a separate kLuTfRc value.
constexpr uint32_t kMsgUnsupportedColumn = 5;
constexpr uint32_t kMsgTooLong = 13;
constexpr uint32_t kMsgNotSource = 51;
constexpr uint32_t kMsgNotSourceCreate = 522;

// A PC field name in the column list stays one column name, whatever it holds: written as a host
// name is written in table position (the host folds an ordinary name's letters).
std::u16string fieldNameInList(std::u16string_view name) {
  return tableNamePart(name);
}

uint32_t tooLong(LuTfMessageReporter* reporter) {
  return rqsMessage(reporter, kMsgTooLong, kLuTfRcTooLong, kMsgTooLong);
}

// The request's UseAlias decides when there are properties. Without them the ini switch decides
// the other way round: field names in use means system naming, not in use means the default option
// of DcPrepareOptions.
uint32_t nameOptionOf(const LuTfRequestProperties* properties) {
  const bool useAlias = properties ? properties->UseAlias != 0 : !luTfIniUseFieldNames();
  return useAlias ? DcPrepareOptions().nameOption : kDcNamesSystem;
}

// Resets the statement, prepares the record's text and describes its parameters.
bool prepareInsert(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                   const LuTfRequestProperties* properties, uint16_t pcFileType) {
  DcStatement& statement = holderStatement(*dbInfo);
  const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&] {
    // The holder has one statement object, and a DATALINK upload prepares it twice, so whatever an
    // earlier prepare left is dropped first.
    statement.reset();
    const DcSqlText text(record->statement);
    DcPrepareOptions options;
    options.text = &text;
    options.nameOption = nameOptionOf(properties);
    int32_t code = statement.prepare(options);
    // Only a prepared statement can be described. The first code that is not 0 is reported here
    // and ends the call, so callers just return on false.
    if (code == 0) code = statement.describe(kDcDescribeParameters);
    if (code != 0) reporter->ReportStatementRc(static_cast<uint32_t>(code), &statement, record->systemName);
    return code;
  });
  if (rc != 0) return false;
  dbInfo->pcType6 = pcFileType == 6 ? 0 : 1;
  return true;
}

bool isVaryingParameter(uint16_t s) {
  return s == kSqlVarchar || s == kSqlLongVarchar || s == kSqlVargraphic || s == kSqlLongVargraphic ||
         s == kSqlVarbinary || s == kSqlDatalink;
}

// Entry of parameter `column` (from 1); false for a type no upload can send (reported).
// With `text65535` character columns tagged CCSID 65535 take text, not binary data.
bool buildParameterEntry(LuTfMessageReporter* reporter, const DcColumnDescriptor& d, uint8_t code,
                         uint16_t pcFileType, uint32_t column, bool text65535, LuTfFieldDesc* entry) {
  *entry = LuTfFieldDesc{};
  // Host SQL types come in pairs, the even one not nullable and the odd one nullable. The cases
  // below compare the even form; the nullable mark has to come from d.sqlType.
  const uint16_t s = evenSqlType(static_cast<uint16_t>(d.sqlType));
  if (isRefusedSqlType(s)) {
    const std::u16string columnText = wideDecimal(column);
    reporter->SetLastCode(kLuTfRcInvalidData);
    luTfShowMessageInsert2(reporter, kMsgUnsupportedColumn, 0, kBoxError, u"1", columnText.c_str(), nullptr);
    // Set a second time so that this code stands as the last one even if showing the message
    // changes it.
    reporter->SetLastCode(kLuTfRcInvalidData);
    if (luTfTracing())
      LuTfTraceLine() << "lutfrqs - found error in row"
                      << "1"
                      << " and column " << column;
    return false;
  }
  uint64_t length = d.length;
  entry->ccsid = d.ccsid;
  // With null indicators in the conversion code, the length of a varying column is taken without
  // two of its bytes: 52 becomes 50. A length below 2 becomes 0, as the unsigned subtraction would
  // otherwise wrap to a huge value.
  if (code & kConvNullIndicators) {
    entry->flags |= static_cast<uint32_t>(d.sqlType) & kLuTfFieldNullable;
    if (isVaryingParameter(s)) {
      entry->flags |= kLuTfFieldVarying;
      length = length >= 2 ? length - 2 : 0;
    }
  }
  entry->sqlType = s;
  uint16_t mapped = s;
  constexpr uint32_t kBits2to7 = 0xFC, kBits3to7 = 0xF8;
  switch (s) {
    case kSqlDate:
    case kSqlTime:
    case kSqlTimestamp:
      // Clears bits 3 to 7 and sets bit 2; the nullable and varying marks set above survive only
      // if they lie in the low three bits.
      entry->flags = (entry->flags & ~kBits3to7) | 0x4;
      break;
    case kSqlDatalink:
      entry->flags |= kLuTfFieldVarying;
      // luTfRqsReplace reads this mark to choose the single-row form of the statement.
      entry->datalink = 1;
      break;
    case kSqlVarchar:
    case kSqlLongVarchar:
      entry->flags = (entry->flags & ~kBits2to7) | kLuTfFieldVarying;
      // A mapped type of 0 makes the look-up below treat the column as binary. entry->sqlType
      // keeps the real type, so the host's own description is not lost.
      if (d.ccsid == kDcCcsidBinary && !text65535) mapped = 0;
      break;
    case kSqlChar:
      entry->flags &= ~kBits2to7;
      if (d.ccsid == kDcCcsidBinary && !text65535) mapped = 0;
      break;
    case kSqlVargraphic:
    case kSqlGraphic:
    case kSqlLongVargraphic:
      entry->flags =
          (entry->flags & ~(kLuTfFieldGraphicClear1 | kLuTfFieldGraphicClear2)) | kLuTfFieldGraphic;
      break;
    case kSqlDecimal:
    case kSqlNumeric:
      if (code & kConvDecimalFlag) entry->flags |= kLuTfFieldDecimalInType8;
      break;
    case kSqlVarbinary:
      mapped = 0;
      entry->flags = (entry->flags & ~kBits2to7) | kLuTfFieldVarying;
      break;
    case kSqlBinary:
      mapped = 0;
      entry->flags &= ~kBits2to7;
      break;
    default:
      break;
  }
  // Column lengths of the host fit 16 bits; a longer one is held at the most, never wrapped.
  const uint16_t length16 = static_cast<uint16_t>(std::min<uint64_t>(length, 0xFFFF));
  // Needs the final mapped type and the adjusted, capped length, so it has to follow both the
  // switch and the null indicator step.
  entry->type = luTfSqlTypeToPcFieldType(mapped, code, length16, pcFileType);
  // Scale and precision are filled for these PC types only; the other types keep the initial
  // values of the entry.
  switch (entry->type) {
    case 4:
    case 5:
    case 6:
    case 11:
    case 12:
    case 22:
    case 23:
      entry->scale = d.scale;
      entry->precision = d.precision;
      break;
    default:
      break;
  }
  entry->length = length16;
  // A decimal-float column sent as characters needs room for its text, not for the number the host
  // describes. valueLength is copied afterwards so that both lengths agree.
  if (entry->type == kLuTfFieldHostChar && evenSqlType(d.sqlType) == kSqlDecfloat)
    entry->length = decfloatTextLength(length16);
  entry->valueLength = entry->length;
  return true;
}

// Appends the explicit column list of the field names; false when it is too long (reported).
bool appendExplicitList(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                        const LuTfSendRequest* send, const std::vector<std::u16string>& names,
                        uint32_t* columnCount) {
  const size_t limit = holderHostRelease(*dbInfo) >= kInsertLongListRelease ? kInsertColumnListLimitV5R2
                                                                            : kInsertColumnListLimit;
  // Counts the host file name plus 14, then each name as it is written in the list and each comma.
  // A HostFile of 8 characters starts at 22, and two written names of 1 and 2 characters bring it
  // to 26.
  size_t running = send->HostFile.size() + 14;
  std::u16string list = u" (";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string name = fieldNameInList(names[i]);
    if (i > 0) {
      list += u',';
      ++running;
    }
    list += name;
    running += name.size();
    // Tested after each name, so the loop stops at the first one past the limit. The list is built
    // apart from the record, whose statement is still unchanged at that point.
    if (running > limit) {
      tooLong(reporter);
      return false;
    }
  }
  list += u')';
  record->statement += list;
  *columnCount = static_cast<uint32_t>(names.size());
  return true;
}

// Whether the host file is a source file; false when the query failed (it has reported).
bool askSource(LuTfMessageReporter* reporter, DbInfo* dbInfo, const LuTfSendRequest* send,
               const LuTfRequestProperties* properties, bool* isSource) {
  uint8_t source = 0;
  const uint32_t rc = luTfGetFileKind(*reporter, send->HostFile, *dbInfo, &source, properties);
  *isSource = source != 0;
  return rc == 0;
}

// The column list of step 5; false on a failure (reported).
bool appendColumnList(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                      const LuTfSendRequest* send, const LuTfObjectName& name,
                      const std::vector<std::u16string>* fieldNames, const LuTfRequestProperties* properties,
                      uint32_t* columnCount, uint8_t* resize, uint8_t* source) {
  // Each source file path ends here; the list passed is null when the PC side has no field names,
  // and the host's columns are then taken as they are.
  auto determine = [&](const std::vector<std::u16string>* list) {
    return luTfDetermineSendFields(reporter, dbInfo, name, columnCount, resize, source, list, record,
                                   properties);
  };
  bool isSource = false;
  if (!fieldNames) {
    if (!askSource(reporter, dbInfo, send, properties, &isSource)) return false;
    // Without PC field names the columns can only come from the fixed layout of a source file, so
    // any other file is refused.
    if (!isSource) {
      rqsMessage(reporter, kMsgNotSource, kLuTfRcNotSourceFile, kMsgNotSource);
      return false;
    }
    return determine(nullptr);
  }
  if (send->CrtOpt == 1 && send->HostFileType == 0) {
    // A failed query and a file that is not a source file end alike, with the message for this
    // create option.
    if (!askSource(reporter, dbInfo, send, properties, &isSource) || !isSource) {
      rqsMessage(reporter, kMsgNotSourceCreate, kLuTfRcNotSourceFileCreate, kMsgNotSourceCreate);
      return false;
    }
    return determine(fieldNames);
  }
  // 0 asks the host for the file kind, 1 takes the file as a source file without asking, and any
  // other value goes straight to the explicit list, as does an ordinary file under 0.
  switch (send->sourceFileSwitch) {
    case 0:
      if (!askSource(reporter, dbInfo, send, properties, &isSource)) return false;
      if (isSource) return determine(fieldNames);
      break;
    case 1:
      return determine(fieldNames);
    default:
      break;
  }
  return appendExplicitList(reporter, record, dbInfo, send, *fieldNames, columnCount);
}

// The cast gives the parameter marker a type and a length inside DLVALUE: 200 yields
// DLVALUE(CAST(? AS VARCHAR(200))).
std::u16string datalinkMarker(uint64_t length) {
  return u"DLVALUE(CAST(? AS VARCHAR(" + wideDecimal(static_cast<uint32_t>(length)) + u")))";
}

}  // namespace

// When memory fails the old entries stay as they were. A successful call may move the table, so a
// pointer taken from fields() earlier must be fetched again.
bool VectorPcFieldTable::resize(uint32_t count) {
  try {
    fields_.resize(count, LuTfFieldDesc{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace hcy

using namespace hcy;

// Works in a fixed order: conversion code, text, prepare and describe, host field table, a second
// prepare if a DATALINK column turned up, then the check of the PC fields. ok stays false until
// the very end, so each early return gives failure, and the trace scope holds its address.
bool luTfRqsReplace(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSendRequest* send,
                    const std::vector<std::u16string>* fieldNames, PcFieldTable* pcFile,
                    uint32_t* pcColumnCount, DbInfo* dbInfo, uint16_t pcFileType,
                    const LuTfRequestProperties* properties) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsReplace", &ok);
  try {
    // The code must stand before setTranslated and buildParameterEntry use it. Type 20 keeps the
    // code the record already has.
    switch (pcFileType) {
      case 6:
        record->conversionCode = 128;
        break;
      case 8:
        record->conversionCode = 145;
        break;
      case 20:
        break;
      default:
        record->conversionCode = 129;
        break;
    }
    record->statement = u"INSERT";
    // The 12 counts toward the limit of 8000, so a HostFile of 7988 characters passes and one of
    // 7989 is refused.
    if (12 + send->HostFile.size() > kInsertHostFileLimit) {
      tooLong(reporter);
      return ok;
    }
    record->statement += u" INTO ";
    LuTfObjectName name;
    // The parser takes a writable buffer and sets a cursor, so it works on a copy and the request
    // stays unchanged.
    std::u16string text = send->HostFile;
    char16_t* cursor = nullptr;
    if (luTfParseObjectName(text.data(), &cursor, &name, 0) != kLuTfNameParsed) {
      tooLong(reporter);
      return ok;
    }
    // The library and file stay one name each, whatever they hold.
    record->statement += tableReference({name.library, name.file});

    uint32_t columnCount = 0;
    uint8_t resize = 0, source = 0;
    if (!appendColumnList(reporter, record, dbInfo, send, name, fieldNames, properties, &columnCount, &resize,
                          &source)) {
      return ok;
    }

    // Kept without the row clause, because the DATALINK form adds its own VALUES to the same
    // INSERT and column list.
    const std::u16string base = record->statement;
    // The first marker is the number of rows in the block, the others are the columns: three
    // columns give " ? ROWS VALUES (?,?,?)".
    record->statement += u" ? ROWS VALUES (?";
    for (uint32_t i = 1; i < columnCount; ++i) record->statement += u",?";
    record->statement += u")";
    if (record->statement.size() > kStatementTextLimit) {
      tooLong(reporter);
      return ok;
    }
    if (luTfTracing()) LuTfTraceLine() << "Insert statement is: " << record->statement;

    // Character data go to the host as the conversion code says; kind 19 follows it.
    holderStatement(*dbInfo).setTranslated(isTranslated(record->conversionCode));
    if (!prepareInsert(reporter, record, dbInfo, properties, pcFileType)) return ok;

    DcStatement& statement = holderStatement(*dbInfo);
    bool anyDatalink = false;
    std::u16string datalinkForm = base;
    const int32_t rc = rqsGuarded(reporter, &statement, holderSystemHandle(*dbInfo), [&]() -> int32_t {
      // The field table follows the parameters the host described, not columnCount, which was
      // counted while the text was written.
      const uint32_t count = statement.parameterCount();
      record->fields.clear();
      try {
        record->fields.assign(count, LuTfFieldDesc{});
      } catch (const std::bad_alloc&) {
        reportOutOfMemory(reporter);
        return kLuTfRcOutOfMemory;
      }
      // Parameters count from 1 and table entries from 0.
      for (uint32_t i = 1; i <= count; ++i) {
        DcColumnDescriptor d;
        if (!statement.parameter(i, &d)) throw DcException(kDcBadArgument);
        LuTfFieldDesc& entry = record->fields[i - 1];
        if (!buildParameterEntry(reporter, d, record->conversionCode, pcFileType, i, dbInfo->translate65535 != 0,
                                 &entry)) {
          return static_cast<int32_t>(kLuTfRcInvalidData);
        }
        // The single-row form grows along with the table, since a DATALINK may appear in any
        // column. With the second of three columns a DATALINK of length 200 it ends as " VALUES(
        // ?,DLVALUE(CAST(? AS VARCHAR(200))),?)".
        datalinkForm += i == 1 ? u" VALUES(" : u",";
        if (entry.datalink) {
          anyDatalink = true;
          datalinkForm += datalinkMarker(entry.length);
          // Added only after the marker is written: the cast says 200 while the entry holds 202.
          entry.length += 2;
          entry.valueLength = entry.length;
        } else {
          datalinkForm += i == 1 ? u" ?" : u"?";
        }
      }
      return 0;
    });
    if (rc != 0) {
      // A failure part way leaves no half-filled table behind.
      record->fields.clear();
      return ok;
    }
    record->largestBuffer = kInsertConversionBuffer;

    if (anyDatalink) {
      datalinkForm += u")";
      if (datalinkForm.size() > kStatementTextLimit) {
        tooLong(reporter);
        return ok;
      }
      // The block form was prepared first because only its description shows the DATALINK columns.
      // The new text has no row count marker, so the record is marked for one row at a time; the
      // field table built above stays in use.
      record->oneRow = 1;
      record->statement = datalinkForm;
      if (!luTfRqsRedoPrepareForDatalinks(reporter, record, dbInfo, properties, pcFileType)) return ok;
    }

    // Without PC field names there is no check and *pcColumnCount is left alone. With them the
    // caller gets the count of the text first, so it has a value even when the check fails, and
    // then the count the check returns.
    if (fieldNames) {
      if (pcColumnCount) *pcColumnCount = columnCount;
      uint32_t checked = columnCount;
      if (!luTfPfcCheckFDTbyHost(reporter, pcFile, record->fields.data(), record->fieldCount(), &checked,
                                 source, resize)) {
        return ok;
      }
      if (pcColumnCount) *pcColumnCount = checked;
    }
    if (source) dbInfo->sourceUpload = 1;
  } catch (const std::bad_alloc&) {
    reportOutOfMemory(reporter);
    return ok;
  }
  ok = true;
  return ok;
}

// Decides who supplies the sequence and date columns, which come back as first and second. For a
// host file of SRCSEQ, SRCDAT and SRCDTA, one PC field with another name gives all three host
// columns, a count of 3 and both flags 1. luTfRqsReplace passes the flags on to the field check.
bool luTfDetermineSendFields(LuTfMessageReporter* reporter, DbInfo* dbInfo, LuTfObjectName name,
                             uint32_t* columnCount, uint8_t* resize, uint8_t* source,
                             const std::vector<std::u16string>* fieldNames, LuTfRqsRecord* record,
                             const LuTfRequestProperties* properties) {
  bool ok = false;
  LuTfTraceScope scope("luTfDetermineSendFields", &ok);
  try {
    std::u16string others, first, second;
    uint32_t hostCount = 0;
    if (!luTfRqsGetSrcDataFields(*reporter, *dbInfo, name, false, &others, &first, &second, &hostCount,
                                 properties)) {
      return ok;
    }
    std::u16string& text = record->statement;
    auto allColumns = [&] {
      text += u" (" + first + u"," + second + u"," + others + u")";
      *columnCount = hostCount;
      *source = *resize = 1;
    };
    if (!fieldNames) {
      allColumns();
      ok = true;
      return ok;
    }
    bool named = false;
    for (const std::u16string& n : *fieldNames) {
      // A search within the name, so a longer name containing the column name counts as well. The
      // empty test is needed because an empty string is found in every name.
      if ((!first.empty() && n.find(first) != std::u16string::npos) ||
          (!second.empty() && n.find(second) != std::u16string::npos)) {
        named = true;
      }
    }
    const size_t n = fieldNames->size();
    // If the PC file names either column itself, just its own names are listed and both flags are
    // 0. Otherwise the two columns go in front of the PC names: two PC fields against three host
    // columns give a count of 4.
    if (hostCount != n + 2 || named) {
      *columnCount = 0;
      text += u" (";
      if (named) {
        *source = *resize = 0;
      } else {
        text += first + u"," + second + u",";
        *columnCount += 2;
        *source = *resize = 1;
      }
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) text += u",";
        text += fieldNameInList((*fieldNames)[i]);
        ++*columnCount;
      }
      text += u")";
    } else {
      // The PC fields match the data columns in number, so the host's names are used and the PC
      // names are dropped.
      allColumns();
    }
  } catch (const std::bad_alloc&) {
    reporter->ReportMessage(2, 8, kLuTfCoreMessageFile, kLuTfRcOutOfMemory, nullptr);
    return ok;
  }
  ok = true;
  return ok;
}

bool luTfRqsRedoPrepareForDatalinks(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                                    const LuTfRequestProperties* properties, uint16_t pcFileType) {
  bool ok = false;
  LuTfTraceScope scope("luTfRqsRedoPrepareForDatalinks", &ok);
  // The record must already hold the single-row text. The statement is described again, but
  // record->fields is not rebuilt.
  ok = prepareInsert(reporter, record, dbInfo, properties, pcFileType);
  return ok;
}
