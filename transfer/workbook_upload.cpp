// The upload of a workbook range: the host file and member made ready, the PC field table from the
// file description (or matched to the headings above the range), the INSERT prepared, and the range
// walked cell by cell into row blocks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/fcv_converter.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/catalog.h"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/names.h"
#include "hcytfutl/pc_file.h"
#include "hostdb/catalog.hpp"
#include "hostdb/db_report.hpp"
#include "hostdb/rqs.hpp"
#include "hostdb/rqs_holder.hpp"
#include "hostdb/rqs_insert.hpp"
#include "hostdb/select_text.hpp"
#include "pcfiles/pc_file.hpp"
#include "platform/admin.hpp"
#include "platform/hostdb.hpp"
#include "platform/spreadsheet.hpp"
#include "foundation/text.hpp"
#include "transfer/rcs.hpp"
#include "transfer/send.hpp"
#include "transfer/workbook_upload.hpp"
#include "transfer/workbook_upload_host.hpp"

namespace {

// Uploads a worksheet range to a host file in three nested steps. luTfStartSendExcel checks
// permissions, parses the host name, sets the code pages and has the host file prepared;
// luTfSendExcelRange then builds the field table, record and converter; luTfSendExcelRows moves
// the cells. The context's cursor is the state they share: it holds the position in the range,
// pointers to the buffers a cell is read into, and the outcome in cellRead and errorCode. Those
// pointers refer to locals of the step that is reading, so they are put back or cleared once that
// step is over. The host name and the code pages have to be settled before the range is sent.
constexpr uint32_t kFunctionSheetUpload = 3251;
constexpr uint32_t kFunctionCreate = 3131;
constexpr uint32_t kFunctionMember = 3211;
constexpr int32_t kButtonCancel = 2;
constexpr uint32_t kMsgEmptyCell = 20;
constexpr uint32_t kMsgBadHostName = 39;
constexpr uint32_t kMsgUnreadableCell = 502;
constexpr uint32_t kMsgFileKind = 520;
constexpr uint32_t kMsgHeadingUnreadable = 65;
constexpr uint32_t kMsgHeadingWithoutField = 510;
constexpr uint16_t kSheetPcType = 18;
constexpr size_t kHostFileChars = 260;
constexpr uint32_t kSessionFailed = 4;

// Columns of the range from the cursor's texts (letters, or numbers in R1C1 style).
uint32_t rangeColumns(const LuTfExcelRangeCursor& cursor) {
  auto number = [&](const char16_t* text) -> uint32_t {
    if (cursor.referenceStyle != hcy::kReferenceR1C1) return luTfExcelColumnNumber(text);
    uint32_t n = 0;
    for (size_t i = 0; i < LuTfExcelRangeCursor::kTextChars && text[i]; ++i) {
      // At most nine digits are taken, so n stays below 1,000,000,000 and cannot overflow 32 bits.
      // Another character or a tenth digit gives 0, the same result as an empty text.
      if (text[i] < u'0' || text[i] > u'9' || i >= 9) return 0;
      n = n * 10 + static_cast<uint32_t>(text[i] - u'0');
    }
    return n;
  };
  const uint32_t first = number(cursor.firstColumn), last = number(cursor.lastColumn);
  // 0 stands for a range that cannot be counted, including one whose last column lies before its
  // first. Columns "3" to "7" give 7 - 3 + 1 = 5.
  return first && last >= first ? last - first + 1 : 0;
}

// A message of the heading match: in API mode queued with its code, otherwise shown.
void reportHeadingMessage(LuTfMessageReporter* reporter, uint32_t id, uint32_t code) {
  if (reporter) hcy::reportOrShow(reporter, id, code);
}

// Holds the cursor's row texts one row up while the headings are read, and puts them back.
struct RowAbove {
  LuTfExcelRangeCursor& cursor;
  char16_t firstRow[LuTfExcelRangeCursor::kTextChars];
  char16_t currentRow[LuTfExcelRangeCursor::kTextChars];
  char16_t lastRow[LuTfExcelRangeCursor::kTextChars];
  char16_t currentColumn[LuTfExcelRangeCursor::kTextChars];
  uint32_t endOfRow, endOfRange;
  bool valid = false;
  explicit RowAbove(LuTfExcelRangeCursor& c) : cursor(c), endOfRow(c.endOfRow), endOfRange(c.endOfRange) {
    std::memcpy(firstRow, c.firstRow, sizeof firstRow);
    std::memcpy(currentRow, c.currentRow, sizeof currentRow);
    std::memcpy(lastRow, c.lastRow, sizeof lastRow);
    std::memcpy(currentColumn, c.currentColumn, sizeof currentColumn);
    uint32_t row = 0;
    // The row text is taken as plain decimal digits; nothing here checks them.
    for (size_t i = 0; i < LuTfExcelRangeCursor::kTextChars && c.firstRow[i]; ++i)
      row = row * 10 + static_cast<uint32_t>(c.firstRow[i] - u'0');
    // Row 1 has no row above it. The cursor is left as it was and valid stays false, which the
    // caller must test before it reads a cell.
    if (row < 2) return;
    // With firstRow "5" all three row texts become "4", so the range shrinks to the single row of
    // headings.
    const std::u16string above = hcy::wideDecimal(row - 1);
    hcy::copyWide(c.firstRow, LuTfExcelRangeCursor::kTextChars, above);
    hcy::copyWide(c.currentRow, LuTfExcelRangeCursor::kTextChars, above);
    hcy::copyWide(c.lastRow, LuTfExcelRangeCursor::kTextChars, above);
    // Reading starts at the first column wherever the cursor stood. firstColumn and lastColumn are
    // not changed, so the headings cover the same columns as the data.
    std::memcpy(c.currentColumn, c.firstColumn, sizeof currentColumn);
    valid = true;
  }
  ~RowAbove() {
    // Runs on every way out, also after a failed read. The end flags are put back as well, because
    // stepping through the headings sets them and the row loop would otherwise find its range
    // already ended.
    std::memcpy(cursor.firstRow, firstRow, sizeof firstRow);
    std::memcpy(cursor.currentRow, currentRow, sizeof currentRow);
    std::memcpy(cursor.lastRow, lastRow, sizeof lastRow);
    std::memcpy(cursor.currentColumn, currentColumn, sizeof currentColumn);
    cursor.endOfRow = endOfRow;
    cursor.endOfRange = endOfRange;
  }
};

// The text of a cell read as a heading.
std::u16string headingText(const LuTfExcelRangeCursor& cursor) {
  const LuTfFieldDesc& f = *cursor.field;
  // A null cell or one without a type counts as an empty heading; it is still looked up like the
  // others, so the column is not skipped.
  if ((*cursor.flags & kLuTfCellNull) || f.type == 0) return {};
  std::u16string text;
  if (f.type == kLuTfFieldNumericText) {
    for (uint64_t i = 0; i < f.valueLength; ++i) text += static_cast<char16_t>(cursor.value[i]);
  } else if (f.type == kLuTfFieldFloat8) {
    double v = 0;
    std::memcpy(&v, cursor.value, sizeof v);
    text = hcy::cellDecimalText(v);
  } else {
    // For kLuTfFieldUtf16 the length is still in characters here, since only readCell in
    // luTfSendExcelRows doubles it; the remaining types count bytes. "Qty" therefore has
    // valueLength 3 and gives 6 bytes, read low byte first.
    const uint64_t bytes = f.type == kLuTfFieldUtf16 ? f.valueLength * 2 : f.valueLength;
    for (uint64_t i = 0; i + 2 <= bytes; i += 2)
      text += static_cast<char16_t>(cursor.value[i] | (cursor.value[i + 1] << 8));
  }
  return text;
}

// Number text of a cell in the form the converter loads for the host field: UTF-16 text as it is for a
// character column, otherwise narrow number text (its characters are all ASCII).
void adaptNumberText(LuTfFieldDesc& cell, uint16_t hostType, uint8_t* value) {
  const bool characterColumn = hostType == kLuTfFieldUtf16;
  if (cell.type == kLuTfFieldNumericUtf16) {
    if (characterColumn) {
      cell.type = kLuTfFieldUtf16;
      return;
    }
    // Narrowing in place can run forwards, because the read position 2 * i is never behind the
    // write position i. "12" as 31 00 32 00 has valueLength 4, so n is 2 and the buffer becomes 31
    // 32 00.
    const uint64_t n = cell.valueLength / 2;
    for (uint64_t i = 0; i < n; ++i) value[i] = value[2 * i];
    value[n] = 0;
    cell.type = kLuTfFieldNumericText;
    cell.length = cell.valueLength = n;
  } else if (cell.type == kLuTfFieldNumericText && characterColumn) {
    const uint64_t n = cell.valueLength;
    // Widening must run backwards: going forwards, the zero written to value[1] would destroy the
    // second character before it was read. The value buffer has to hold 2 * n bytes.
    for (uint64_t i = n; i-- > 0;) {
      value[2 * i] = value[i];
      value[2 * i + 1] = 0;
    }
    cell.type = kLuTfFieldUtf16;
    cell.length = cell.valueLength = 2 * n;
  }
}

}  // namespace

// ---- Field table from the headings -------------------------------------------------------------------

bool luTfPfcExcelSetFDTbyColumnAndFDF(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle,
                                      uint16_t* pcFileType, LuTfFormatOptions* options, const char16_t* fdfName,
                                      const char16_t* decimalSeparator, LuTfExcelUploadContext* context) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcExcelSetFDTbyColumnAndFDF", &rc);
  if (!handle || !options || !context) return rc;
  LuTfExcelRangeCursor& cursor = context->cursor;
  cursor.headingWord = 0;

  // The headings: the row above the range, read cell by cell.
  std::vector<std::u16string> headings;
  {
    uint8_t value[520 * 2] = {};
    uint32_t flags = 0;
    LuTfFieldDesc field{};
    // The cursor's own targets are kept aside because value, flags and field are locals of this
    // block. They must be put back before the block ends, also when a read fails, which is why the
    // loop sets read to false and does not return.
    uint8_t* const savedValue = cursor.value;
    const uint64_t savedCapacity = cursor.valueCapacity;
    uint32_t* const savedFlags = cursor.flags;
    LuTfFieldDesc* const savedField = cursor.field;
    const uint8_t savedBinary = static_cast<uint8_t>(cursor.numbersBinary);
    cursor.value = value;
    // Two bytes stay outside the capacity given to the reader.
    cursor.valueCapacity = sizeof value - 2;
    cursor.flags = &flags;
    cursor.field = &field;
    cursor.numbersBinary = 0;
    bool read = true;
    {
      // The scope around this object ends before the targets are put back, so the position in the
      // range is already restored by then.
      RowAbove above(cursor);
      if (!above.valid) {
        read = false;
      } else {
        for (;;) {
          if (!luTfExcelCellText(context)) {
            read = false;
            break;
          }
          headings.push_back(headingText(cursor));
          luTfExcelNextCell(&cursor);
          // The flag is tested after the step, so the heading of the last column is in the list
          // when the loop ends. A range of one column gives one heading.
          if (cursor.endOfRow) break;
        }
      }
    }
    cursor.value = savedValue;
    cursor.valueCapacity = savedCapacity;
    cursor.flags = savedFlags;
    cursor.field = savedField;
    cursor.numbersBinary = savedBinary;
    if (!read) {
      reportHeadingMessage(reporter, kMsgHeadingUnreadable, 0);
      return rc;
    }
  }

  std::vector<LuTfFieldDesc> entries;
  if (!hcy::readFdfFields(reporter, handle, pcFileType, options, fdfName, decimalSeparator, &entries))
    return rc;
  // Undoes what was loaded into the handle. With format reset, luTfSendExcelRange skips
  // luTfPfcClose and only frees the handle. An id of 0 means that the message has already been
  // given.
  auto fail = [&](uint32_t id) {
    if (id) reportHeadingMessage(reporter, id, 0);
    handle->dropTable();
    handle->format.reset();
    return false;
  };

  // One field per column, in the order of the headings.
  std::vector<LuTfFieldDesc> table;
  // The range decides the order and the number of fields. Headings "B", "A" over a description of
  // A, B, C give a table of B, A, and C is left out. If two entries have the same name, the first
  // is taken.
  for (const std::u16string& heading : headings) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const LuTfFieldDesc& d) { return hcy::iequals(d.name, heading); });
    if (it == entries.end()) return fail(kMsgHeadingWithoutField);
    table.push_back(*it);
  }
  // Works on the local table, so it has to come before the table is moved into the handle.
  hcy::allowShortLastLine(handle->pcFileType, table);
  handle->setTable(std::move(table));
  uint64_t length = 0;
  // The record takes all fields one after another: lengths of 10, 4 and 8 give 22 bytes plus
  // kLuTfPcRecordSlack.
  for (const LuTfFieldDesc& d : handle->fields) length += d.length;
  try {
    handle->record.assign(static_cast<size_t>(length) + kLuTfPcRecordSlack, 0);
  } catch (const std::bad_alloc&) {
    hcy::reportOutOfMemory(reporter);
    return fail(0);
  }
  rc = true;
  return rc;
}

// ---- Column count of a host table --------------------------------------------------------------------

bool luTfBuildSelectForFetch(LuTfMessageReporter* reporter, const std::u16string& hostFiles,
                             const LuTfRequestProperties* properties, uint32_t* count, DbInfo* dbInfo) {
  if (!reporter || !count || !dbInfo || !dbInfo->Connection()) return false;
  // The parser takes a writable pointer and moves it along, so it works on a copy and the caller's
  // list stays as it is. An empty list gives true and leaves *count untouched, so the caller has
  // to set it beforehand.
  std::u16string text = hostFiles;
  char16_t* cursor = text.data();
  while (cursor && *cursor) {
    LuTfObjectName name;
    if (luTfParseObjectName(cursor, &cursor, &name, 0) != kLuTfNameParsed) return false;
    if (name.file.size() > 10) return false;
    // Each part stays one name in the statement, whatever the request holds.
    const std::u16string sql = u"SELECT * FROM " + hcy::tableReference({name.library, name.file}) + u" FOR FETCH ONLY";
    hcy::DcStatement& statement = dbInfo->Statement();
    const uint32_t rc = hcy::guardDb(
        [&]() -> uint32_t {
          hcy::DcSqlText sqlText(sql);
          hcy::DcPrepareOptions prepare;
          prepare.text = &sqlText;
          prepare.nameOption = properties && properties->UseAlias ? hcy::kDcNamesLong : hcy::kDcNamesSystem;
          // No row is fetched: preparing and describing the statement is enough to learn its
          // columns. The describe is skipped when the prepare fails, so code keeps the first
          // error.
          int32_t code = statement.prepare(prepare);
          if (code == 0) code = statement.describe(hcy::kDcDescribeResult);
          if (code != 0) {
            reporter->ReportStatementRc(static_cast<uint32_t>(code), &statement);
            return static_cast<uint32_t>(code);
          }
          *count = statement.result().columnCount();
          return 0;
        },
        [&](const DcCommException& e) {
          return hcy::reportDbException(*reporter, e, statement, 0, nullptr, true);
        },
        [&](const DcHostException& e) {
          return hcy::reportDbException(*reporter, e, statement, 0, nullptr, true);
        },
        [&](const DcException& e) {
          return hcy::reportDbException(*reporter, e, statement, 0, nullptr, true);
        });
    if (rc != 0) return false;
    while (*cursor == u',' || *cursor == u' ') ++cursor;
  }
  return true;
}

// ---- The rows ----------------------------------------------------------------------------------------

bool luTfSendExcelRows(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfRqsRecord* record,
                       LuTfPcFileHandle* handle, LuTfFcvConverter* converter, uint32_t fieldCount, DbInfo* dbInfo,
                       LuTfTransferStatus* status, void*, LuTfExcelUploadContext* context) {
  LuTfExcelRangeCursor& cursor = context->cursor;
  const LuTfRequestProperties& properties = request->properties;
  const LuTfWindowHandle owner = reporter->OwnerWindow();
  // The status is reset as a success and turned over by failed, so each early end below has to go
  // through that lambda.
  status->runKind = LUTF_RUN_UPLOAD;
  status->success = 1;
  status->rows = 0;
  status->untranslated = 0;
  status->reserved = 0;
  status->userStopped = 0;
  auto failed = [&](uint32_t messageId) {
    if (messageId) luTfShowMessage(owner, messageId, hcy::kCaptionDataTransfer, hcy::kBoxError);
    status->success = 0;
    return false;
  };

  // Each row of the range must fill one row of the field table; otherwise the values of one row would
  // run into the next.
  if (rangeColumns(cursor) != fieldCount || fieldCount == 0 || record->fieldCount() != fieldCount) {
    // errorCode tells the caller why the run ended; no message is shown for this case.
    cursor.cellRead = 0;
    cursor.errorCode = kLuTfCellColumnCountDiffers;
    return failed(0);
  }
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> cellValue;
  try {
    buffer.assign(record->largestBuffer + 2, 0);
    cellValue.assign(record->largestBuffer + 2, 0);
  } catch (const std::bad_alloc&) {
    return failed(0);
  }
  uint32_t flags = 0;
  LuTfFieldDesc cell{};
  LuTfFieldDesc host{};
  // From here the cursor points into the locals of this function. They are gone when it returns,
  // and luTfSendExcelRange clears the pointers afterwards.
  cursor.pcFile = handle;
  cursor.value = cellValue.data();
  cursor.valueCapacity = record->largestBuffer;
  cursor.flags = &flags;
  cursor.field = &cell;

  // Reads the current cell against host field `index`; the value length in bytes.
  auto readCell = [&](uint32_t index) {
    if (!luTfRqsGetFieldDesc(nullptr, record, &host, index)) return false;
    // The description is emptied first so that nothing of the previous cell remains, then gets the
    // host field's SQL type before the cell is read.
    cell = LuTfFieldDesc{};
    cell.sqlType = host.sqlType;
    if (!luTfExcelCellText(context) || !cursor.cellRead) return false;
    // The cell reader counts characters for this type, while the converter calls below work with
    // bytes.
    if (cell.type == kLuTfFieldUtf16) {
      cell.length *= 2;
      cell.valueLength *= 2;
    }
    return true;
  };
  // The first cell is read before the first send, so a range that cannot be read ends before that
  // send is made.
  if (!readCell(0)) return failed(kMsgUnreadableCell);
  if (!luTfRqsSend(reporter, record, dbInfo, properties.DisSysName == 0, properties.DispLongSchemaName))
    return failed(0);

  hcy::HolderFacts facts(*dbInfo);
  bool nullAnswered = false;
  const uint8_t savedWarning = request->engineFlags[0];
  uint32_t rows = 0;
  uint32_t field = 0;
  // On entry to each pass the current cell has already been read. With two columns and two rows
  // the reads go field 0, 1, 0, 1: the first by the call above, the others at the foot of the
  // inner loop, and none after the last cell.
  while (!cursor.endOfRange) {
    ++record->blockState->rows;
    ++rows;
    field = 0;
    for (;;) {
      // With headings the first data row is counted as row 2, since the heading row takes number
      // 1.
      const uint32_t row = rows + (cursor.useHeadings ? 1 : 0);
      reporter->SetCurrentRow(row);
      reporter->SetCurrentColumn(field + 1);
      LuTfFcvWarnings warnings{};
      const std::u16string address = luTfExcelCellAddress(&cursor);
      if (cell.type == 0) {
        // An empty cell: asked once, unless the warnings are off for a caller with a window.
        if (!nullAnswered && !(owner != 0 && (properties.ShowWarnings & 1))) {
          const int32_t answer =
              luTfShowMessageInsert2(reporter, kMsgEmptyCell, hcy::kCaptionDataTransfer,
                                     hcy::kBoxOkCancelWarning, u"%1", u"%2", address.c_str());
          // Cancel normally ends the upload. Only for a caller without a window that has warning
          // bit 1 set does the run go on, with the engine flag raised. Either way of going on sets
          // nullAnswered, so later empty cells do not ask again.
          if (answer == kButtonCancel) {
            if (owner == 0 && (properties.ShowWarnings & 1)) {
              request->engineFlags[0] = 1;
            } else {
              return failed(0);
            }
          }
          nullAnswered = true;
        }
        if (!luTfFcvSetEmptyField(reporter, converter, &host, buffer.data(), record->largestBuffer, row, field + 1,
                                  &warnings, properties.ShowWarnings, &facts, &request->engineFlags[0]))
          return failed(0);
      } else {
        // A filled cell starts with the flag the request came in with, so what an empty cell set
        // does not carry over to it.
        request->engineFlags[0] = savedWarning;
        if (cell.type == kLuTfFieldFloat8) {
          // For these host types the float cell takes the digits and scale of the host field. A
          // host field of precision 7 and scale 2 gives digitCount 7 and targetScale 2.
          switch (host.type) {
            case kLuTfFieldBinary: case kLuTfFieldZoned: case kLuTfFieldPacked: case kLuTfFieldHostZoned:
            case kLuTfFieldHostPacked:
              cell.floatForm = 1;
              cell.targetScale = host.scale;
              cell.digitCount = host.precision;
              cell.precision = host.precision;
              cell.scale = host.scale;
              break;
            default:
              break;
          }
        }
        // This changes the record's own field and not the local host description, so it lasts
        // beyond this cell.
        if (cell.type == kLuTfFieldDecFloatWide) record->fields[field].type = kLuTfFieldDecFloatWide;
        // Has to run after readCell has turned lengths into bytes and before the converter loads
        // the cell, because it rewrites both the value and its description in place.
        adaptNumberText(cell, host.type, cellValue.data());
        // The three calls depend on each other: load the cell, convert it to the host field, then
        // copy the result to buffer. The first that fails stops the rest, so a half-converted
        // value is never put into the record.
        if (!luTfFcvSetField(reporter, converter, &cell, cellValue.data(), row, field + 1, &warnings,
                             properties.ShowWarnings, &request->engineFlags[0], 1) ||
            !luTfFcvConvert(reporter, converter, &host, row, field + 1, &warnings, properties.ShowWarnings,
                            &request->engineFlags[0], &facts) ||
            !luTfFcvGetField(converter, &host, buffer.data(), buffer.size()))
          return failed(0);
      }
      if (!luTfRqsPutField(reporter, record, buffer.data(), &host, dbInfo, properties.DisSysName == 0,
                           properties.DispLongSchemaName))
        return failed(0);
      ++field;
      luTfExcelNextCell(&cursor);
      if (cursor.endOfRange) break;
      // The buffer is shared by all fields, so it is zeroed to keep the tail of a long value from
      // showing behind a shorter one.
      std::fill(buffer.begin(), buffer.end(), 0);
      // At the end of a row the cursor is already on the first cell of the next row, which must be
      // read against field 0. The read comes before the break because the outer loop expects its
      // cell to be ready.
      if (!readCell(cursor.endOfRow ? 0 : field)) return failed(kMsgUnreadableCell);
      if (cursor.endOfRow) break;
    }
    status->rows = rows;
  }
  // Set before the closing send. If that send fails, the upload fails even though every cell of
  // the range was read and converted.
  record->keepBlock = 1;
  if (!luTfRqsSend(reporter, record, dbInfo, properties.DisSysName == 0, properties.DispLongSchemaName))
    return failed(0);
  status->rows = rows;
  return true;
}

// ---- One range ---------------------------------------------------------------------------------------

bool luTfSendExcelRange(LuTfMessageReporter* reporter, LuTfSendRequest* request, DbInfo* dbInfo,
                        LuTfTransferStatus* status, void* handedOn, LuTfExcelUploadContext* context) {
  LuTfFormatOptions options;
  options.SetDefaults();
  LuTfPcFileHandle* handle = new (std::nothrow) LuTfPcFileHandle;
  if (!handle) {
    hcy::reportOutOfMemory(reporter);
    return false;
  }
  LuTfRqsRecord* record = nullptr;
  LuTfFcvConverter* converter = nullptr;
  bool sent = false;
  // The steps sit in a lambda so that each early return lands on the shared cleanup below. sent
  // becomes true only when the row loop succeeds.
  [&] {
    uint16_t type = 0;
    const bool tabled =
        context->cursor.useHeadings
            ? luTfPfcExcelSetFDTbyColumnAndFDF(reporter, handle, &type, &options, request->FDFFile.c_str(),
                                               request->decimalSeparator, context)
            : luTfPfcSetFDTbyFDF(reporter, handle, &type, &options, request->FDFFile.c_str(),
                                 request->decimalSeparator);
    if (!tabled) return;
    // The fields are turned to UTF-16 before luTfPfcSendFileInit is given them. A character field
    // of length 10 becomes 20 bytes.
    for (LuTfFieldDesc& f : handle->fields) {
      if (f.type == kLuTfFieldChar) {
        f.type = kLuTfFieldUtf16;
        f.length *= 2;
        f.valueLength = f.length;
      } else if (f.type == kLuTfFieldNumericText) {
        f.type = kLuTfFieldNumericUtf16;
      }
    }
    handle->codePageOption = request->ConvType;
    // Both the handle and the request take the sheet type here, so tests on the type the caller
    // asked for have to be made earlier, as luTfStartSendExcel does.
    handle->pcFileType = kSheetPcType;
    request->PCFileType = kSheetPcType;

    if (!luTfPfcSendFileInit(reporter, handle, request, handle->fields.data(), handle->fieldCount(),
                             request->decimalSeparator, 65536))
      return;
    int32_t count = 0;
    if (!luTfPfcGetFieldInfo(handle, nullptr, 0, &count, nullptr)) return;
    record = luTfRqsInit(reporter, request->HostName.c_str(), kSheetPcType, request->ConvType);
    if (!record) return;
    std::unique_ptr<char16_t[]> names(luTfPfcGetFieldNames(reporter, handle));
    if (!names) return;
    std::vector<std::u16string> list;
    // The names come as one block of fixed-width slots: name i starts at i * kLuTfFieldNameChars.
    for (int32_t i = 0; i < count; ++i) list.emplace_back(names.get() + static_cast<size_t>(i) * kLuTfFieldNameChars);
    names.reset();
    hcy::HandleFieldTable table(*handle);
    uint32_t columns = 0;
    if (!luTfRqsReplace(reporter, record, request, &list, &table, &columns, dbInfo, kSheetPcType,
                        &request->properties))
      return;
    // The description file is written only after the host side has accepted the fields, so a
    // refused upload does not leave a new one behind.
    if (context->cursor.saveFdf &&
        !luTfPfcCreateFDF(reporter, handle, &options, request->FDFFile.c_str(), 1))
      return;
    converter = luTfFcvAlloc(reporter, kSheetPcType, 0, record->largestBuffer, ".", 0, true, request->ConvType, 1);
    if (!converter) return;
    sent = luTfSendExcelRows(reporter, request, record, handle, converter, static_cast<uint32_t>(count), dbInfo,
                             status, handedOn, context);
  }();
  // The cursor belongs to the caller and outlives this call, while the buffers it pointed to ended
  // with luTfSendExcelRows.
  context->cursor.value = nullptr;
  context->cursor.flags = nullptr;
  context->cursor.field = nullptr;
  context->cursor.pcFile = nullptr;
  context->cursor.valueCapacity = 0;
  if (record) luTfRqsFree(record);
  // The format is missing when the field table could not be built, and then there is nothing to
  // close. The handle itself is freed in either case.
  if (handle->format) luTfPfcClose(reporter, handle, 1);
  luTfPfcFree(reporter, handle);
  luTfFcvFree(converter);
  return sent;
}

// ---- The export --------------------------------------------------------------------------------------

void luTfStartSendExcel(LuTfMessageReporter* reporter, LuTfSendRequest* request, LuTfTransferStatus* status,
                        void* handedOn, LuTfExcelUploadContext* context) {
  LuTfTraceScope scope("luTfStartSendExcel");
  if (!context) return;
  LuTfExcelRangeCursor& cursor = context->cursor;
  // Every early end below is a failure the caller sees in both places.
  auto failed = [&] {
    // The function returns nothing, so cellRead and status->success are how a failure reaches the
    // caller. status is tested because the argument check below also ends here when it is null.
    cursor.cellRead = 0;
    if (status) status->success = 0;
  };
  if (!reporter || !request || !status || !context->device || !request->session) return failed();
  LuTfHostSession& session = *request->session;
  const LuTfWindowHandle owner = reporter->OwnerWindow();
  auto info = std::make_unique<DbInfo>();

  hcy::AdminPolicy& policy = hcy::adminPolicy();
  const hcy::HostSystem* system = session.System();
  if (!policy.allowedWithWindow(reinterpret_cast<void*>(owner), kFunctionSheetUpload, system)) return failed();
  const uint32_t creation = request->CrtOpt == 1 ? kFunctionCreate
                            : (request->CrtOpt == 2 || request->CrtOpt == 3) ? kFunctionMember
                                                                              : 0;
  if (creation) {
    const bool allowed = owner ? policy.allowedWithWindow(reinterpret_cast<void*>(owner), creation, system)
                               : policy.allowed(creation, system);
    if (!allowed) return failed();
  }

  request->sourceFileSwitch = 0;
  // The parser gets a writable copy, cut to kHostFileChars characters, and request->HostFile keeps
  // its full text.
  std::u16string text = request->HostFile.substr(0, kHostFileChars);
  char16_t* parsedTo = nullptr;
  LuTfObjectName name;
  if (luTfParseObjectName(text.data(), &parsedTo, &name, 0) != kLuTfNameParsed) {
    luTfShowMessage(owner, kMsgBadHostName, hcy::kCaptionDataTransfer, hcy::kBoxWarning);
    return failed();
  }

  info->Attach(session.Connection(), request->properties.ShowWarnings, reporter->IsApiMode() ? 1 : 0,
               request->properties.Check4Untrans);
  info->session = &session;
  request->properties.Convert65535 = 1;
  luTfRcsTranslate65535(*info, session, request->properties);
  // The code pages are set back through info, so info can only be released afterwards and must not
  // be used once this has run.
  auto endCodePages = [&] {
    luTfSetCodePages(info.get(), 1, 0, 0);
    info.reset();
  };

  uint8_t isSource = 0;
  // With creation option 1 the host file is still to be made, so the kind is taken from the
  // reference file.
  if (luTfGetFileKind(*reporter, request->CrtOpt == 1 ? request->FRFFile : request->HostFile, *info, &isSource,
                      &request->properties) != 0) {
    luTfShowMessage(owner, kMsgFileKind, hcy::kCaptionDataTransfer, hcy::kBoxError);
    info.reset();
    return failed();
  }

  // Only needed when a description will be saved for an existing host file without headings to
  // match: the columns of the range then have to agree in number with those of the file.
  if (cursor.saveFdf && !cursor.useHeadings && request->CrtOpt != 1) {
    uint32_t count = 0;
    const bool counted = luTfBuildSelectForFetch(reporter, request->HostFile, &request->properties, &count, info.get());
    // The count used the statement of info, so info is attached anew before the upload goes on,
    // also when the count failed.
    info->Reattach(session.Connection(), request->properties.ShowWarnings, reporter->IsApiMode() ? 1 : 0,
                   request->properties.Check4Untrans);
    if (!counted || count != static_cast<uint32_t>(cursor.columnCount)) {
      if (counted) cursor.errorCode = kLuTfCellColumnCountDiffers;
      info.reset();
      return failed();
    }
  }

  // ConvType is changed in the request itself, because the handle, the record and the converter
  // are later set up from it.
  if (request->PCFileType != 6) {
    if (request->PCFileType == 13) request->ConvType = 1;
    luTfSetCodePages(info.get(), request->ConvType, request->OtherCCSID, 0);
  }

  // A name without a library is completed here, since the preparation and the commands it sends
  // need both parts.
  if (name.library.empty()) {
    std::u16string library;
    if (!luTfRqsFindLibrary(*reporter, *info, name.file, name.member, &library,
                            request->properties.DisSysName == 0 ? 1 : 0)) {
      endCodePages();
      return failed();
    }
    name.library = library;
  }

  bool overridden = false;
  bool sent = false;
  const uint32_t rc = hcy::guardDb(
      [&]() -> uint32_t {
        if (!hcy::prepareWorkbookHostFile(*reporter, *request, *info, name, &overridden)) return 1;
        sent = luTfSendExcelRange(reporter, request, info.get(), status, handedOn, context);
        // A failed send still returns 0 from this block, so that the override is removed, the code
        // pages are set back and the work is ended as after a good run.
        if (!sent) cursor.cellRead = 0;
        if (overridden) {
          hcy::DcCatalogRequest& catalog = info->Catalog();
          // name.file is the name as the preparation left it, possibly changed to the system name,
          // and so the one the override was made under.
          const int32_t code = catalog.removeOverride(128, name.file);
          // Cleared before the code is tested, because a refused removal marks the session itself.
          // The flag can then only still be set after an exception.
          overridden = false;
          if (code != 0) {
            session.SetState(kSessionFailed);
            reporter->ReportConnectionRc(static_cast<uint32_t>(code), &catalog, request->HostName);
            return 1;
          }
        }
        luTfSetCodePages(info.get(), 1, 0, 0);
        info->Statement().endWork(0, 0);
        return 0;
      },
      [&](const DcCommException& e) {
        return hcy::reportDbException(*reporter, e, info->Catalog(), 0, system, false);
      },
      [&](const DcHostException& e) {
        return hcy::reportDbException(*reporter, e, info->Catalog(), 0, system, false);
      },
      [&](const DcException& e) {
        return hcy::reportDbException(*reporter, e, info->Catalog(), 0, system, false);
      });
  if (rc != 0) {
    // An exception left the override standing on the connection, so the session is marked failed.
    if (overridden) session.SetState(kSessionFailed);
    endCodePages();
    return failed();
  }
  info.reset();
  // Covers a send that failed while the cleanup on the host went well, which leaves rc at 0.
  if (!sent) failed();
}
