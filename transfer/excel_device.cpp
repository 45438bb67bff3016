// The spreadsheet device: the automation helpers over the application's objects and the download that
// fills the active sheet block by block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/devices.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/pc_file.h"
#include "hcytfutl/settings.h"
#include "platform/core.hpp"
#include "platform/hostdb.hpp"
#include "platform/modules.hpp"
#include "platform/spreadsheet.hpp"
#include "platform/sync.hpp"
#include "platform/ui.hpp"
#include "transfer/rcs.hpp"
#include "transfer/wait_dialog.hpp"

using hcy::Dispatch;
using hcy::HResult;
using hcy::Variant;
using hcy::VarType;

namespace {

constexpr uint32_t kFunctionSheetDownload = 3041;
constexpr uint32_t kMsgLongText = 11;
constexpr uint32_t kMsgCannotPut = 12;
constexpr uint32_t kMsgNoMemory = 33;
constexpr uint32_t kMsgNotEditable = 525;
constexpr uint32_t kMsgBadStartCell = 527;
constexpr uint32_t kStringQuestion = 59204;
constexpr uint32_t kStringCaption = 102;

// Codes thrown inside the download and caught in one place.
constexpr uint32_t kStopReported = 0;
// The stop codes are thrown as uint32_t, and the catch in Download matches exactly that type: a
// plain int literal would pass it by.
constexpr uint32_t kStopRowLimit = 1;
constexpr uint32_t kStopNoRows = 7004;
constexpr uint32_t kStopNoMemory = 7032;
constexpr uint32_t kStopBadStartCell = 87;

// SetTextFormat returns this when it has already shown its message, so that its callers do not
// show a second one.
constexpr int kProtected = 99;
// That is 31737 UTF-16 code units. The number is even, so a cut at this length never splits a
// unit.
constexpr size_t kLongestText = 63474;  // bytes of UTF-16 a cell takes

// The result is cleared first, so a failed call leaves no value from an earlier one. A null object
// counts as a failed call, which spares the callers a check of the current range or sheet.
HResult get(Dispatch* object, int32_t member, Variant* result) {
  result->clear();
  return object ? object->invoke(member, hcy::kDispatchPropertyGet, {}, false, result) : hcy::kEFail;
}

// Both the method and the property flag are set, so a member is reached whichever way the
// application exposes it.
HResult call(Dispatch* object, int32_t member, const std::vector<Variant>& arguments, Variant* result) {
  result->clear();
  return object ? object->invoke(member, hcy::kDispatchMethod | hcy::kDispatchPropertyGet, arguments, false, result)
                : hcy::kEFail;
}

HResult put(Dispatch* object, int32_t member, const Variant& value) {
  Variant ignored;
  return object ? object->invoke(member, hcy::kDispatchMethod | hcy::kDispatchPropertyPut, {value}, true, &ignored)
                : hcy::kEFail;
}

// A count or position: I2 and I4 as they are, R8 truncated, anything else 0.
int32_t numberOf(const Variant& v) {
  switch (v.type) {
    case VarType::I2:
    case VarType::I4:
      return static_cast<int32_t>(v.integer);
    case VarType::R8:
      return static_cast<int32_t>(v.real);
    default:
      return 0;
  }
}

// Keeps the object of a result in `slot` (the old one released); the slot is empty when the result
// holds no object.
void keep(Dispatch*& slot, Variant& result) {
  if (slot) slot->release();
  // The exchange takes the object out of the result, so the clear below cannot release what the
  // slot now owns.
  slot = result.type == VarType::Dispatch ? std::exchange(result.object, nullptr) : nullptr;
  result.clear();
}

void release(Dispatch*& slot) {
  // The slot is emptied before the release, so a second call on the same slot does nothing.
  if (slot) std::exchange(slot, nullptr)->release();
}

std::u16string letters(uint32_t column) {
  // Eight characters are enough: the highest column Download accepts, 16384, is XFD.
  char16_t out[8];
  return luTfExcelColumnLetters(column, out);
}

// Builds an A1-style name from 1-based numbers: column 28 and row 5 give AB5.
std::u16string cellName(uint32_t column, uint32_t row) {
  std::u16string name = letters(column);
  for (char c : std::to_string(row)) name += static_cast<char16_t>(c);
  return name;
}

// A string of the device's resource module (empty when the module or the string is missing).
std::u16string resourceString(hcy::Module* module, uint32_t id, int capacity) {
  std::u16string text(static_cast<size_t>(capacity), u'\0');
  // The buffer is cut to the length loaded, and a count of 0 or less gives an empty string.
  const int n = module ? hcy::modules().loadString(module, id, text.data(), capacity) : 0;
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

}  // namespace

// The objects and scratch values behind the helpers. The range is the current one: a selection
// replaces it and the following queries and puts act on it. The result variant is shared by nearly
// all helpers, so its content must be used before the next call.
struct LuTfExcelDevice::Automation {
  Dispatch* application = nullptr;  // the caller's; never released here
  Dispatch* range = nullptr;
  Dispatch* sheet = nullptr;
  Dispatch* collection = nullptr;
  Variant firstCell = Variant::fromText(u"");
  Variant secondCell = Variant::fromText(u"");
  Variant result;
  Variant cellValue;
  // "@" is the spreadsheet's number format for text.
  Variant formatPut = Variant::fromText(u"@");
  // The number format of the last cell read with its format; apart from the "@" of the format put so
  // that reading a format never changes what a later download puts.
  Variant cellFormat;
  std::u16string cellFormatText;
  bool arrayReady = false;
  std::vector<Variant> block;  // rows per block x columns per block, row after row
};

LuTfExcelDevice::LuTfExcelDevice(Dispatch* application) : automation_(std::make_unique<Automation>()) {
  automation_->application = application;
}

LuTfExcelDevice::~LuTfExcelDevice() {
  LuTfTraceScope trace("LuTfExcelDevice::~LuTfExcelDevice()");
  // After a stopped fetch the cursor is still open and is closed here through the stored pointers,
  // so the request and reporter of that download must live until the next download or the end of
  // the device.
  if (cursorOpen_ && request_) luTfRcsCloseCursor(reporter, dbInfo.get(), *request_);
  cursorOpen_ = 0;
  FreeTransfer();
  automation_->block.clear();
  ReleaseRange();
  release(automation_->sheet);
  EndWaitDialog();
}

// The dialog ends on the completion event the download set; it is given a moment to do so.
void LuTfExcelDevice::EndWaitDialog() {
  if (!waitThread_) return;
  // The wait is limited to 5 seconds, and the handle is closed even if the thread still runs. The
  // thread holds only a copy of the window handle, so it does not depend on this device.
  hcy::sync().wait(waitThread_, 5000);
  hcy::sync().closeHandle(waitThread_);
  waitThread_ = nullptr;
}

bool LuTfExcelDevice::Upload(LuTfSendRequest*, void*, LuTfMessageReporter*) {
  return true;
}

uint32_t LuTfExcelDevice::SetMaxColumns(uint32_t version) {
  // Versions before 12 end at column IV, later ones at XFD. The limit is stored as well as
  // returned, and Download refuses to run while it is 0.
  return maxColumns = version < 12 ? 256 : 16384;
}

uint32_t LuTfExcelDevice::SetMaxRows(uint32_t version) {
  return maxRows = version < 12 ? 65536 : 1048576;
}

// ---- Automation helpers --------------------------------------------------------------------------------

bool LuTfExcelDevice::IsMergeCells() {
  Automation& a = *automation_;
  if (get(a.range, hcy::dispid::kMergeCells, &a.result) != hcy::kSOk) return false;
  // A range that mixes merged and single cells answers Null, which counts as merged. A failed
  // query gives false, just like a range without merged cells.
  return a.result.type == VarType::Null || (a.result.type == VarType::Bool && a.result.integer != 0);
}

bool LuTfExcelDevice::GetSelection() {
  Automation& a = *automation_;
  // The old range goes before the question, so after a failure there is no current range and later
  // helpers fail instead of acting on the former cells.
  release(a.range);
  if (call(a.application, hcy::dispid::kSelection, {}, &a.result) != hcy::kSOk) return false;
  keep(a.range, a.result);
  return a.range != nullptr;
}

bool LuTfExcelDevice::GetActiveSheet() {
  Automation& a = *automation_;
  // Unlike the range, the sheet kept from an earlier call stays in place when this query fails.
  if (get(a.application, hcy::dispid::kActiveSheet, &a.result) != hcy::kSOk) return false;
  keep(a.sheet, a.result);
  return a.sheet != nullptr;
}

int32_t LuTfExcelDevice::GetRow() {
  Automation& a = *automation_;
  // Sheet rows count from 1, so 0 can only mean that the number was not obtained.
  return get(a.range, hcy::dispid::kRow, &a.result) == hcy::kSOk ? numberOf(a.result) : 0;
}

int32_t LuTfExcelDevice::GetColumn() {
  Automation& a = *automation_;
  return get(a.range, hcy::dispid::kColumn, &a.result) == hcy::kSOk ? numberOf(a.result) : 0;
}

bool LuTfExcelDevice::GetRows() {
  Automation& a = *automation_;
  if (get(a.range, hcy::dispid::kRows, &a.result) != hcy::kSOk) return false;
  // Rows and columns share one collection slot, and GetCount counts whichever was fetched last. A
  // failed query leaves the former collection there, so the return value has to be checked before
  // counting.
  keep(a.collection, a.result);
  return a.collection != nullptr;
}

bool LuTfExcelDevice::GetColumns() {
  Automation& a = *automation_;
  if (get(a.range, hcy::dispid::kColumns, &a.result) != hcy::kSOk) return false;
  keep(a.collection, a.result);
  return a.collection != nullptr;
}

int32_t LuTfExcelDevice::GetCount() {
  Automation& a = *automation_;
  // -1 marks a failed query or a missing collection, while 0 can also be an answer of an
  // unexpected type.
  return get(a.collection, hcy::dispid::kCount, &a.result) == hcy::kSOk ? numberOf(a.result) : -1;
}

bool LuTfExcelDevice::GetRange(const char16_t* firstCell, const char16_t* secondCell) {
  Automation& a = *automation_;
  a.firstCell.text = firstCell ? firstCell : u"";
  a.secondCell.text = secondCell ? secondCell : u"";
  release(a.range);
  // The application is asked, not a kept sheet, so the cells lie on the sheet that is active at
  // this moment. The same name twice selects a single cell.
  if (call(a.application, hcy::dispid::kRange, {a.firstCell, a.secondCell}, &a.result) != hcy::kSOk) return false;
  keep(a.range, a.result);
  return a.range != nullptr;
}

void LuTfExcelDevice::ClearValue() {
  automation_->cellValue.clear();
}

void LuTfExcelDevice::ReleaseRange() {
  release(automation_->collection);
  release(automation_->range);
}

bool LuTfExcelDevice::InitArrayParams() {
  automation_->arrayReady = true;
  return true;
}

int32_t LuTfExcelDevice::GetReferenceStyle() {
  Automation& a = *automation_;
  if (get(a.application, hcy::dispid::kReferenceStyle, &a.result) != hcy::kSOk) return -1;
  // A failed query returned -1 above and left the member alone. An answer of another type counts
  // as 1, the A1 style.
  const int32_t style =
      (a.result.type == VarType::I2 || a.result.type == VarType::I4) ? static_cast<int32_t>(a.result.integer) : 1;
  referenceStyle = static_cast<uint32_t>(style);
  return style;
}

Variant* LuTfExcelDevice::GetCellValue(const char16_t* cell, bool withFormat) {
  Automation& a = *automation_;
  // Cleared before anything can fail, so FormatOfCell never gives the format of an earlier cell.
  a.cellFormatText.clear();
  if (!GetRange(cell, cell)) return nullptr;
  if (get(a.range, hcy::dispid::kValue, &a.cellValue) != hcy::kSOk) return nullptr;
  // Only dates and numbers have their format read. If that query fails the value is still
  // returned, with an empty format text.
  if (withFormat && (a.cellValue.type == VarType::Date || a.cellValue.type == VarType::R8) &&
      get(a.range, hcy::dispid::kNumberFormat, &a.cellFormat) == hcy::kSOk && a.cellFormat.type == VarType::Bstr) {
    a.cellFormatText = a.cellFormat.text;
  }
  // The pointer leads into the device's own state: the next GetCellValue or ClearValue changes
  // what it shows.
  return &a.cellValue;
}

const std::u16string& LuTfExcelDevice::FormatOfCell() const {
  return automation_->cellFormatText;
}

bool LuTfExcelDevice::MarkNumericColumns(const char16_t* firstColumn, const char16_t* row, uint32_t count) {
  if (!luTfAllocNumericColumns(count)) return false;
  const uint32_t first = luTfExcelColumnNumber(firstColumn);
  const std::u16string rowText = row ? row : u"";
  for (uint32_t i = 0; i < count; ++i) {
    // With first column C, row 5 and a count of 3, the cells C5, D5 and E5 decide.
    const std::u16string name = letters(first + i) + rowText;
    if (!GetRange(name.c_str(), name.c_str())) return false;
    Automation& a = *automation_;
    if (get(a.range, hcy::dispid::kValue, &a.result) != hcy::kSOk) return false;
    // Only a plain R8 makes a column numeric; dates, texts and empty cells give 0. When a later
    // cell fails, the marks set so far remain.
    luTfSetNumericColumn(i, a.result.type == VarType::R8 ? 1 : 0);
  }
  return true;
}

// ---- Download ------------------------------------------------------------------------------------------

bool LuTfExcelDevice::SelectBlockRange() {
  // The block must hold at least one row. Start column 2, 3 columns, block row 10 and 5 rows give
  // B10 to D14.
  const std::u16string first = cellName(startColumn, blockRow);
  const std::u16string last = cellName(startColumn + columnsPerBlock_ - 1, blockRow + rowsInBlock_ - 1);
  return GetRange(first.c_str(), last.c_str());
}

// Both columns are sheet column numbers and both are included; the rows are those of the current
// block.
bool LuTfExcelDevice::SelectColumnRange(uint32_t firstColumn, uint32_t lastColumn) {
  const std::u16string first = cellName(firstColumn, blockRow);
  const std::u16string last = cellName(lastColumn, blockRow + rowsInBlock_ - 1);
  return GetRange(first.c_str(), last.c_str());
}

// The protection check and the text format of the current range: 99 when the range may not be edited
// (after message 525), 1 when the format could not be set, 0 when done (or the sheet is protected).
int LuTfExcelDevice::SetTextFormat() {
  Automation& a = *automation_;
  int32_t allowEdit = 0;
  // The member is looked up by name, and an application that does not know it skips this check.
  // Once it is known, a failed query or anything but true counts as not editable.
  if (a.range && a.range->idOfName(u"AllowEdit", &allowEdit) == hcy::kSOk) {
    const bool editable = get(a.range, allowEdit, &a.result) == hcy::kSOk && a.result.type == VarType::Bool &&
                          a.result.integer == hcy::kVariantTrue;
    if (!editable) {
      luTfShowMessage(ownerWindow, kMsgNotEditable, hcy::kCaptionDataTransfer, hcy::kBoxError);
      return kProtected;
    }
  }
  int32_t protectContents = 0;
  if (!GetActiveSheet() || a.sheet->idOfName(u"ProtectContents", &protectContents) != hcy::kSOk) return 1;
  if (get(a.sheet, protectContents, &a.result) != hcy::kSOk) return 1;
  const bool isProtected = a.result.type == VarType::Bool && a.result.integer != 0;
  // On a protected sheet the format is left as it is and 0 is still returned, so an editable range
  // in such a sheet goes on to receive its values.
  if (!isProtected && put(a.range, hcy::dispid::kNumberFormat, a.formatPut) != hcy::kSOk) return 1;
  return 0;
}

bool LuTfExcelDevice::PutValues() {
  Automation& a = *automation_;
  auto array = std::make_shared<hcy::VariantArray>();
  // A single row goes over as a one-dimensional array, more rows as a two-dimensional one.
  array->dimensions = rowsInBlock_ < 2 ? 1 : 2;
  array->rows = rowsInBlock_ < 2 ? 1 : rowsInBlock_;
  array->columns = columnsPerBlock_;
  const size_t cells = static_cast<size_t>(array->rows) * columnsPerBlock_;
  array->elements.reserve(cells);
  // The values are moved, not copied, so the block cannot be put a second time.
  for (size_t i = 0; i < cells; ++i) array->elements.push_back(std::move(a.block[i]));
  Variant value;
  value.type = VarType::Array;
  value.array = std::move(array);
  const bool done = put(a.range, hcy::dispid::kValue, value) == hcy::kSOk;
  // The whole block is emptied, so no value of this block can show up in the next one.
  for (Variant& v : a.block) v.clear();
  // The count falls to 0 even when the put failed. Callers therefore cannot use it afterwards to
  // work out how far the block reached.
  rowsInBlock_ = 0;
  return done;
}

bool LuTfExcelDevice::PutBlock() {
  auto failed = [&](int code) {
    if (code != kProtected)
      luTfShowMessage(ownerWindow, kMsgCannotPut, hcy::kCaptionDataTransfer, hcy::kBoxError);
    return false;
  };
  // Runs of adjacent text columns get the text format first, so that their values keep leading zeros.
  const uint32_t last = startColumn + columnsPerBlock_ - 1;
  // The flags are indexed by sheet column. With columns 1 to 4 flagged text, text, number, text,
  // the format is set on 1 to 2 and then on 4 alone, which takes fewer calls than one per column.
  for (uint32_t c = startColumn; c <= last;) {
    if (!textColumns_[c]) {
      ++c;
      continue;
    }
    uint32_t end = c;
    while (end + 1 <= last && textColumns_[end + 1]) ++end;
    if (!SelectColumnRange(c, end)) return failed(1);
    const int r = SetTextFormat();
    if (r != 0) return failed(r);
    c = end + 1;
  }
  // Formatting moved the current range to the last text run, so the whole block has to be selected
  // again before the values are put.
  if (!SelectBlockRange()) return failed(1);
  if (!PutValues()) return failed(1);
  return true;
}

bool LuTfExcelDevice::HeadingRow() {
  Automation& a = *automation_;
  // The column count never exceeds the field count, so the field table is not read past its end.
  // Download has set the block row count to 0 and the current column to 1 before this.
  for (uint32_t c = 0; c < columnsPerBlock_; ++c) {
    a.block[static_cast<size_t>(rowsInBlock_) * columnsPerBlock_ + currentColumn - 1] =
        Variant::fromText(fieldTable[c].name);
    ++currentColumn;
  }
  ++rowsInBlock_;
  auto failed = [&](int code) {
    if (code != kProtected)
      luTfShowMessage(ownerWindow, kMsgCannotPut, hcy::kCaptionDataTransfer, hcy::kBoxError);
    return false;
  };
  if (!SelectBlockRange()) return failed(1);
  // The whole heading row gets the text format, so a field name that looks like a number or
  // formula stays as written.
  const int r = SetTextFormat();
  if (r != 0) return failed(r);
  if (!PutValues()) return failed(1);
  // The heading counts as a row here, but not in the row count of dbInfo.
  ++rowCounter;
  return true;
}

void LuTfExcelDevice::FreeTransfer() {
  valueBuffer.clear();
  valueBuffer.shrink_to_fit();
  // This pointer leads into the buffer just freed, so both go together. An open cursor is not
  // closed here; callers do that beforehand.
  valueArea = nullptr;
  std::free(fieldTable);
  fieldTable = nullptr;
  luTfRcsClose(recordSet);
  recordSet = nullptr;
}

void LuTfExcelDevice::EndDownload() {
  // Only a dialog that runs takes the event back: set for none, it would close the next one at once.
  if (!waitThread_) return;
  if (luTfGlobals().completionEvent) hcy::sync().setEvent(luTfGlobals().completionEvent);
  // The popups are hidden at once; the thread itself is collected later by EndWaitDialog.
  hcy::ui().showOwnedPopups(static_cast<hcy::WindowHandle>(applicationWindow_), false);
}

// The row loop. False (after its message) on a stop that the caller ends at once.
bool LuTfExcelDevice::FetchRows(uint32_t lastRow, bool* stopped) {
  Automation& a = *automation_;
  LuTfReceiveRequest& request = *request_;
  const LuTfRequestProperties& properties = request.properties;
  // Remembers which columns already had a value, since a 0 in textColumns_ means either number or
  // not yet known.
  std::vector<uint8_t> decided(textColumns_.size(), 0);
  uint8_t endOfData = 0;
  uint8_t consoleWarning = request.engineFlags[0];
  uint32_t rowIndex = 0;
  dbInfo->rowCounter = 0;
  LuTfFieldDesc description{};
  // Download makes the buffer at least as large as the description area, so this subtraction
  // cannot wrap.
  const size_t capacity = valueBuffer.size() - kRcsDescriptionArea;
  for (;;) {
    // A full block is put only when another row is about to be fetched. With 100 rows per block,
    // 250 rows give two puts here and one of 50 after the loop; 200 rows give two here and none
    // after it.
    if (rowsInBlock_ == rowsPerBlock_) {
      if (!PutBlock()) throw kStopReported;
      // The step is the full block size because PutValues has already set rowsInBlock_ to 0.
      blockRow += rowsPerBlock_;
    }
    for (uint32_t i = 0; i < fieldCount; ++i) {
      uint32_t written = 0;
      if (!luTfRcsGetFieldData(reporter, recordSet, valueArea, capacity, &description, &endOfData, dbInfo.get(),
                               static_cast<uint16_t>(std::min<uint32_t>(rowWidth, 0xFFFF)), rowIndex, &written, i,
                               properties.ShowWarnings, &consoleWarning, properties.StoreDecFAsChar)) {
        // The warning byte goes back to the request on failure too, so what was recorded during
        // the fetch is not lost.
        request.engineFlags[0] = consoleWarning;
        *stopped = true;
        return false;
      }
      request.engineFlags[0] = consoleWarning;
      if (endOfData) {
        // With the flag at 0, neither the destructor nor the next download closes this cursor
        // again.
        cursorOpen_ = 0;
        break;
      }
      // A row beyond the sheet's last row is fetched but not written.
      if (i == 0 && startRow + rowIndex > lastRow) {
        // With 65536 rows, a heading and a start in row 1, lastRow is 65535. Row index 65534 still
        // fits and lands in sheet row 65536; index 65535 ends up here.
        hcy::core().messageBox(ownerWindow, resourceString(resourceModule, kStringQuestion, 200),
                               resourceString(resourceModule, kStringCaption, 80), hcy::kBoxWarning);
        // Rows already collected are not lost: the catch in Download puts the unfinished block.
        throw kStopRowLimit;
      }
      const size_t bytes = std::min<size_t>(static_cast<size_t>(description.valueLength), capacity);
      const uint16_t type = description.type;
      const bool text =
          type == kLuTfFieldUtf16 || (type == kLuTfFieldDecFloatWide && properties.StoreDecFAsChar);
      if (type == kLuTfFieldDecFloatWide && text && !description.nullIndicator) {
        // The special texts become the configured words.
        LuTfSpecialNumber which;
        if (luTfSpecialNumberOf(hcy::fromUtf16Le(valueArea, bytes), false, &which))
          description.valueLength = hcy::putUtf16Le(valueArea, capacity, luTfSpecialNumberWord(which));
      }
      const uint32_t column = startColumn + i;
      // Fields beyond the sheet are still fetched but not stored. Start column 255 of 256 with 4
      // fields keeps the first two and skips the others.
      if (i + startColumn > maxColumns || i >= columnsPerBlock_) continue;
      // The current column is 1-based: with 3 columns, 2 finished rows and current column 1 the
      // index is 6.
      Variant& cell = a.block[static_cast<size_t>(rowsInBlock_) * columnsPerBlock_ + currentColumn - 1];
      if (description.nullIndicator) {
        // A null becomes an empty cell.
        cell.clear();
      } else if (text) {
        // The mask drops an odd last byte, so only whole UTF-16 units are read.
        size_t length = std::min<size_t>(static_cast<size_t>(description.valueLength), capacity) & ~size_t{1};
        if (length > kLongestText) {
          length = kLongestText;
          if (!longTextAnswered) {
            // The result 2 is Cancel and stops the download. After OK the question is not
            // repeated, and further long texts are cut silently.
            if (luTfShowMessage(ownerWindow, kMsgLongText, hcy::kCaptionDataTransfer,
                                hcy::kBoxOkCancelWarning) == 2) {
              *stopped = true;
              return false;
            }
            longTextAnswered = 1;
          }
        }
        cell = Variant::fromText(hcy::fromUtf16Le(valueArea, length));
      } else if (type == kLuTfFieldFloat8 || type == kLuTfFieldBasicFloat8 || type == kLuTfFieldDecFloatWide) {
        double v = 0;
        // Copied rather than cast, because the byte buffer need not be aligned for a double.
        std::memcpy(&v, valueArea, sizeof v);
        cell = Variant::fromReal(v);
      } else {
        luTfShowMessage(ownerWindow, kMsgCannotPut, hcy::kCaptionDataTransfer, hcy::kBoxError);
        *stopped = true;
        return false;
      }
      // Text or number by the column's first value that is there: a null in the first row does not
      // make a text column numeric.
      if (!description.nullIndicator && !decided[column]) {
        // Later values do not change the decision. A column with only nulls so far keeps 0, so its
        // block is put without the text format.
        textColumns_[column] = text ? 1 : 0;
        decided[column] = 1;
      }
      ++currentColumn;
    }
    // Leaves before the counters move, so the empty pass that finds the end is not counted as a
    // row.
    if (endOfData) break;
    currentColumn = 1;
    ++rowCounter;
    ++rowsInBlock_;
    ++rowIndex;
    ++dbInfo->rowCounter;
  }
  if (rowsInBlock_ > 0 && !PutBlock()) throw kStopReported;
  return true;
}

bool LuTfExcelDevice::Download(LuTfReceiveRequest* request, void*, LuTfMessageReporter* reporter) {
  bool result = false;
  LuTfTraceScope trace("LuTfExcelDevice::Download", &result);
  // What an earlier download on this device left after an early stop: its cursor, its record set, its
  // column, its wait dialog.
  if (cursorOpen_ && request_ && this->reporter) luTfRcsCloseCursor(this->reporter, dbInfo.get(), *request_);
  cursorOpen_ = 0;
  FreeTransfer();
  // The former wait dialog has to be collected before a new thread takes its handle's place.
  EndWaitDialog();
  currentColumn = 1;
  rowsInBlock_ = 0;
  request_ = request;
  this->reporter = reporter;
  InitArrayParams();
  if (!request || !reporter || !request->session) return result;
  // When the lowest bit of ShowWarnings is set, the long-text question counts as answered, and
  // such texts are cut without asking.
  if (request->properties.ShowWarnings & 1) longTextAnswered = 1;
  LuTfHostSession& session = *request->session;
  if (!session.ConnectOrReuse(request->HostName, request->formatOptions, request->properties, *reporter))
    return result;
  if (!CheckPolicy(request, kFunctionSheetDownload)) return result;

  // From here every ending tells the wait dialog to close.
  struct Ending {
    LuTfExcelDevice* device;
    // Declared outside the try block, so it runs after the catch block too, on every return below.
    // Without a wait thread it does nothing.
    ~Ending() { device->EndDownload(); }
  } ending{this};

  Automation& a = *automation_;
  if (call(a.application, hcy::dispid::kHwnd, {}, &a.result) == hcy::kSOk) applicationWindow_ = numberOf(a.result);

  try {
    // The caller's start cell and limits decide every allocation below: refused unless they make sense.
    if (maxRows == 0 || maxColumns == 0 || maxColumns > 16384 || startRow == 0 || startColumn == 0 ||
        startRow > maxRows || startColumn > maxColumns || blockRow < startRow || blockRow > maxRows) {
      luTfShowMessage(ownerWindow, kMsgBadStartCell, hcy::kCaptionDataTransfer, hcy::kBoxError);
      // The message is already shown; the catch only records the code and cleans up.
      throw kStopBadStartCell;
    }
    recordSet = new (std::nothrow) LuTfRecordSet{};
    if (!recordSet) throw kStopNoMemory;
    dbInfo->Attach(session.Connection(), request->properties.ShowWarnings, reporter->IsApiMode() ? 1 : 0,
                   request->properties.Check4Untrans);
    dbInfo->session = &session;
    luTfSetCodePages(dbInfo.get(), 5, 1202, 1);
    luTfRcsTranslate65535(*dbInfo, session, request->properties);

    // The record set works for a file type without a file, so that numbers come as numbers whatever
    // file type the request names (a text type would turn them into number text).
    uint8_t endOfData = 0;
    const uint32_t savedType = request->PCFileType;
    request->PCFileType = kLuTfPcNoFile;
    const bool opened = luTfRcsOpen(reporter, recordSet, *request, dbInfo.get(), 0, &endOfData, request->properties);
    // Put back before the outcome is looked at, so a failed open also leaves the request as it
    // was.
    request->PCFileType = savedType;
    if (!opened) throw kStopReported;
    // Set before the test for rows, so the catch closes the cursor of an empty result as well.
    cursorOpen_ = 1;
    if (endOfData) throw kStopNoRows;

    fieldTable = luTfRcsCopyFDT(reporter, recordSet, &fieldCount);
    if (!fieldTable) throw kStopNoMemory;
    uint64_t width = 0;
    // Summed in 64 bits, because many wide fields could overflow 32, and then capped.
    for (uint32_t i = 0; i < fieldCount; ++i) width += fieldTable[i].length;
    rowWidth = static_cast<uint32_t>(std::min<uint64_t>(width, 0xFFFFFFFFu));
    // 10 fields with a total width of 200 give (2610 + 200) * 2 + 601 = 6221 bytes, unless the
    // record set needs more.
    const size_t bytes = std::max<size_t>((static_cast<size_t>(fieldCount) * 261 + width) * 2 + 601,
                                          kRcsDescriptionArea + recordSet->ValueBufferSize());
    try {
      valueBuffer.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      throw kStopNoMemory;
    }
    valueArea = valueBuffer.data() + kRcsDescriptionArea;

    const uint32_t hostRows = dbInfo->Statement().result().blockRowCount();
    if (hostRows == 0 || fieldCount == 0) throw kStopNoRows;

    uint32_t columns = fieldCount;
    if (static_cast<uint64_t>(startColumn) + fieldCount > static_cast<uint64_t>(maxColumns) + 1) {
      const int32_t answer =
          hcy::core().messageBox(ownerWindow, resourceString(resourceModule, kStringQuestion, 200),
                                 resourceString(resourceModule, kStringCaption, 80), hcy::kBoxYesNoQuestion);
      // Yes gives up and any other answer goes on with the columns that fit. Start column 250 with
      // 10 fields and a limit of 256 leaves 7 columns, 250 to 256.
      if (answer == hcy::kIdYes) throw kStopReported;
      columns = maxColumns - startColumn + 1;
    }
    columnsPerBlock_ = columns;
    // A block holds as many rows as the host delivers at a time.
    rowsPerBlock_ = std::max<uint32_t>(hostRows, 1);
    try {
      a.block.assign(static_cast<size_t>(rowsPerBlock_) * columnsPerBlock_, Variant{});
      // Indexed directly by sheet column from 1 to maxColumns, hence larger than the block is
      // wide.
      textColumns_.assign(static_cast<size_t>(maxColumns) + 2, 0);
    } catch (const std::bad_alloc&) {
      throw kStopNoMemory;
    }
    rowsInBlock_ = 0;

    if (headingRow) {
      if (!HeadingRow()) throw kStopReported;
      currentColumn = 1;
      // Data starts below the heading while startRow stays, which is why lastRow is one less with
      // a heading.
      ++blockRow;
    }
    // The last sheet row a data row may take.
    const uint32_t lastRow = maxRows - (headingRow == 1 ? 1 : 0);

    // The wait dialog gets the window by value: the download may end before the thread starts. Without
    // the application's window there is none to show it over, and nothing would reach it to end it.
    const hcy::WindowHandle owner = static_cast<hcy::WindowHandle>(applicationWindow_);
    if (owner != hcy::kNoWindow) {
      waitThread_ = hcy::sync().createThread([owner] {
        luTfWaitDlgThread(&owner);
        return 0u;
      });
    }

    bool stopped = false;
    // A stop in the loop sets no last code and leaves the cursor and record set in place; the next
    // download or the destructor releases them.
    if (!FetchRows(lastRow, &stopped)) return result = false;
    FreeTransfer();
    return result = true;
  } catch (uint32_t code) {
    // Only the row limit leaves rows worth putting. After a failed put nothing is tried again.
    if (code == kStopRowLimit && rowsInBlock_ > 0) PutBlock();
    if (cursorOpen_) luTfRcsCloseCursor(reporter, dbInfo.get(), *request);
    cursorOpen_ = 0;
    FreeTransfer();
    if (code == kStopNoMemory)
      luTfShowMessage(ownerWindow, kMsgNoMemory, hcy::kCaptionDataTransfer, hcy::kBoxError);
    // For an ending already reported to the user the code is 0, so the caller learns of the
    // failure from the return value.
    reporter->SetLastCode(code);
    return result = false;
  }
}
