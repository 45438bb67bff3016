/*
 * Parses the workbook on one thread and hands its cells to the transfer thread through a bounded
 * queue. The SAX callbacks track sheet, row and column, and each finished Data element becomes a
 * cell at the back; the transfer side looks at the front cell, compares its position with the
 * field wanted and takes it or leaves it. Open comes first; in an upload the parse starts with the
 * first header check or field read. One lock with a condition variable guards queue and question,
 * while two events carry the answer and the parser's end. A parse error is stored and told when
 * the queue has run empty.
 */
#include "pcfiles/formats/xml_spreadsheet_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/file_wrappers.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/field_desc.h"
#include "hcytfutl/pc_file.h"
#include "hcytfutl/return_codes.h"
#include "pcfiles/formats/dif.hpp"
#include "pcfiles/formats/xml_spreadsheet_writer.hpp"
#include "pcfiles/pc_file.hpp"
#include "platform/core.hpp"
#include "platform/sync.hpp"
#include "platform/xml.hpp"

namespace {

constexpr uint32_t kMsgNextWorksheet = 72;
constexpr uint32_t kMsgNoReader = 523;
constexpr int32_t kButtonYes = 6;
// Most bytes of a cell's text taken for a field that is not of the character type.
constexpr size_t kNumberChars = 65;
// The largest row index a worksheet of the format can hold; a larger one would make the upload run
// through billions of empty records.
constexpr uint32_t kMaxRowIndex = 1048576;

// A positive 1-based index, or 0 when the text holds none.
uint32_t indexOf(std::string_view text) {
  uint32_t value = 0;
  // The whole text must be digits that fit 32 bits: "12" gives 12, while "", "+3", "12a" and
  // "4294967296" give 0, which callers treat as no index.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

// The SAX handlers of one reader, over its content handler.
class hcy::XmlSheetEvents : public hcy::SaxContentHandler, public hcy::SaxErrorHandler {
 public:
  explicit XmlSheetEvents(LuTfXMLReader* reader) : reader_(reader) {}

  int32_t startElement(std::string_view uri, std::string_view local,
                       const std::vector<SaxAttribute>& attributes) override {
    LuTfContentHandler& h = *reader_->handler_;
    std::string_view index, type;
    for (const SaxAttribute& a : attributes) {
      // Attributes count only when they carry the spreadsheet namespace themselves; an unprefixed
      // Index has an empty uri and is passed over.
      if (!h.InSpreadsheetNamespace(a.uri)) continue;
      if (a.localName == "Index") index = a.value;
      else if (a.localName == "Type") type = a.value;
    }
    return h.startElement(uri, local, index, type);
  }
  int32_t endElement(std::string_view uri, std::string_view local) override {
    return reader_->handler_->endElement(uri, local);
  }
  int32_t characters(std::string_view text) override { return reader_->handler_->characters(text); }

  void fatalError(uint32_t /*line*/, uint32_t /*column*/, int32_t result, std::u16string_view message) override {
    if (result >= 0) return;
    fail(result, message);
  }
  void fail(int32_t result, std::u16string_view message) {
    // The first error stays, so a general failure told after the parser's own message does not
    // replace it.
    if (reader_->fatalError_.load()) return;
    reader_->errorResult_ = result;
    reader_->errorRow_ = reader_->handler_->workbookRows_;
    reader_->errorColumn_ = reader_->handler_->columns_;
    reader_->errorText_.assign(message);
    // Set last: the transfer thread tests this flag before it reads the row, column, result and
    // text stored above.
    reader_->fatalError_.store(1);
  }

 private:
  LuTfXMLReader* reader_;
};

// ---- LuTfXMLCell

LuTfXMLCell::LuTfXMLCell() = default;

LuTfXMLCell::LuTfXMLCell(const LuTfXMLCell& other)
    : firstCell(other.firstCell), row(other.row), column(other.column), rowInSheet(other.rowInSheet),
      type(other.type) {
  // The copy gets its own buffer, as both destructors free theirs; text is still null here, so
  // SetText has nothing old to free.
  SetText(other.Text());
}

LuTfXMLCell& LuTfXMLCell::operator=(const LuTfXMLCell& other) {
  if (this == &other) return *this;
  firstCell = other.firstCell;
  row = other.row;
  column = other.column;
  rowInSheet = other.rowInSheet;
  type = other.type;
  SetText(other.Text());
  return *this;
}

LuTfXMLCell::LuTfXMLCell(LuTfXMLCell&& other) noexcept
    : firstCell(other.firstCell), row(other.row), column(other.column), rowInSheet(other.rowInSheet),
      text(other.text), textLength(other.textLength), type(other.type) {
  other.text = nullptr;
  other.textLength = 0;
}

LuTfXMLCell& LuTfXMLCell::operator=(LuTfXMLCell&& other) noexcept {
  if (this == &other) return *this;
  FreeText();
  firstCell = other.firstCell;
  row = other.row;
  column = other.column;
  rowInSheet = other.rowInSheet;
  type = other.type;
  text = other.text;
  textLength = other.textLength;
  other.text = nullptr;
  other.textLength = 0;
  return *this;
}

void LuTfXMLCell::FreeText() {
  delete[] text;
  text = nullptr;
  textLength = 0;
}

void LuTfXMLCell::SetText(std::string_view value) {
  // Copied before the old text is freed, so the value may point into this cell's own text, and a
  // failed allocation leaves the cell as it was.
  char* copy = new char[value.size() + 1];
  if (!value.empty()) std::memcpy(copy, value.data(), value.size());
  copy[value.size()] = 0;
  FreeText();
  text = copy;
  textLength = value.size();
}

// ---- LuTfContentHandler

LuTfContentHandler::LuTfContentHandler(LuTfXMLReader* reader, bool probe)
    : probe_(probe ? 1 : 0),
      answerEvent_(hcy::sync().createEvent(true, true)),
      parseDone_(hcy::sync().createEvent(true, false)),
      reader_(reader) {}

LuTfContentHandler::~LuTfContentHandler() {
  if (answerEvent_) hcy::sync().closeHandle(answerEvent_);
  if (parseDone_) hcy::sync().closeHandle(parseDone_);
}

bool LuTfContentHandler::InSpreadsheetNamespace(std::string_view uri) const {
  return hcy::iequals(uri, LuTfXMLSpreadsheetWriter::kSpreadsheetNamespace);
}

int32_t LuTfContentHandler::startElement(std::string_view uri, std::string_view local, std::string_view index,
                                         std::string_view type) {
  if (stopRequested_.load()) return 1;
  // Markup of other namespaces inside a Data element (rich text) keeps the text around it.
  if (!InSpreadsheetNamespace(uri)) return 0;
  // Each spreadsheet element starts with empty text, so white space between elements does not get
  // into a cell's value.
  text_.clear();
  if (local == "Comment") {
    ++commentDepth_;
    return 0;
  }
  // A comment has a Data element of its own, which must not change the type or position kept for
  // the cell around it.
  if (commentDepth_ > 0) return 0;
  if (local == "Cell") {
    const uint32_t at = indexOf(index);
    // Columns are counted from 1 here. After a Cell with index 5, one without an index is column
    // 6.
    columns_ = at ? at : columns_ + 1;
  } else if (local == "Data") {
    type_.assign(type);
    inData_ = true;
  } else if (local == "Row") {
    columns_ = 0;
    const uint32_t at = indexOf(index);
    if (at > kMaxRowIndex) {
      reader_->events_->fail(hcy::kSaxFailed, u"A row index lies beyond the last row of a worksheet.");
      return 1;
    }
    if (at) {
      // A row index below the last one moves back; its cells lie behind the reader and are passed over.
      const int64_t rows = int64_t{workbookRows_} + at - lastIndex_;
      // Rows left out by an index count as empty records. If 12 workbook rows are counted, the
      // last at sheet row 2, index 5 gives 12 + 5 - 2 = 15. The minimum of 1 keeps the later
      // 0-based row from wrapping.
      workbookRows_ = static_cast<uint32_t>(std::max<int64_t>(rows, 1));
      sheetRows_ = at;
    } else {
      ++workbookRows_;
      ++sheetRows_;
    }
    lastIndex_ = sheetRows_;
  } else if (local == "Worksheet") {
    ++sheets_;
    // Only the sheet's counters restart; workbookRows_ runs on, so after a sheet of 10 rows the
    // next sheet's first row has the 0-based number 10.
    lastIndex_ = 0;
    sheetRows_ = 0;
    if (sheets_ >= 2) return askForWorksheet();
  }
  return 0;
}

int32_t LuTfContentHandler::askForWorksheet() {
  // A probe ends at the second worksheet. An upload reads on without a question in API mode,
  // without an owner window, or once the question was answered with yes.
  if (probe_) return 1;
  LuTfMessageReporter* reporter = reader_->reporter_;
  if (reader_->questionAsked_ || reporter == nullptr || reporter->IsApiMode() || reporter->OwnerWindow() == 0)
    return 0;
  reader_->questionAsked_ = 1;
  // The event starts out set, so without this reset the wait below would return at once with the
  // initial answer. The reset must come before the question is raised, or it could wipe out the
  // answer.
  hcy::sync().resetEvent(answerEvent_);
  // A stop that answered before the reset would otherwise be lost.
  if (stopRequested_.load()) return 1;
  {
    std::lock_guard lock(mutex_);
    // Raised under the lock, so WaitCell cannot miss it between its test and its wait.
    reader_->questionPending_ = 1;
  }
  changed_.notify_all();
  hcy::sync().wait(answerEvent_, hcy::kInfinite);
  return stopRequested_.load() || answer_.load() != 1 ? 1 : 0;
}

int32_t LuTfContentHandler::characters(std::string_view text) {
  if (stopRequested_.load()) return 1;
  // Appended, because a SAX parser may deliver one text in several pieces.
  text_.append(text);
  return 0;
}

int32_t LuTfContentHandler::endElement(std::string_view uri, std::string_view local) {
  if (stopRequested_.load()) return 1;
  if (!InSpreadsheetNamespace(uri)) return 0;
  if (local == "Comment") {
    if (commentDepth_ > 0) --commentDepth_;
    return 0;
  }
  if (commentDepth_ > 0 || local != "Data" || !inData_) return 0;
  inData_ = false;
  // Any type not named below, or a missing one, is read as a string.
  uint32_t type = kLuTfXMLString;
  if (hcy::iequals(type_, "DateTime"))
    type = kLuTfXMLDateTime;
  else if (hcy::iequals(type_, "Date"))
    type = kLuTfXMLDate;
  else if (hcy::iequals(type_, "Time"))
    type = kLuTfXMLTime;
  else if (hcy::iequals(type_, "Number"))
    type = kLuTfXMLNumber;
  type_.clear();
  // A value outside a row or a cell has no place in the records.
  if (workbookRows_ == 0 || columns_ == 0) return 0;
  // Gives a number its leading zero: ".5" becomes "0.5".
  if (type == kLuTfXMLNumber && !text_.empty() && text_[0] == '.') text_.insert(0, "0");
  LuTfXMLCell cell;
  // The counters start at 1 and the cell's positions at 0.
  cell.row = workbookRows_ - 1;
  cell.rowInSheet = sheetRows_ - 1;
  cell.column = columns_ - 1;
  cell.firstCell = sheetRows_ == 1 && columns_ == 1 ? 1 : 0;
  cell.type = type;
  cell.SetText(text_);
  return PushCell(std::move(cell)) ? 0 : 1;
}

// Runs on the parse thread and holds it while the queue is full, which bounds memory for large
// files. PopCell or Stop wakes it; after a stop the cell is dropped and the parse ends.
bool LuTfContentHandler::PushCell(LuTfXMLCell&& cell) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kQueueLimit || stopRequested_.load(); });
    if (stopRequested_.load()) return false;
    queue_.push_back(std::move(cell));
  }
  changed_.notify_all();
  return true;
}

void LuTfContentHandler::PopCell() {
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) queue_.pop_front();
  }
  changed_.notify_all();
}

void LuTfContentHandler::PushFront(std::vector<LuTfXMLCell>& cells) {
  {
    std::lock_guard lock(mutex_);
    // Walked backwards so that the first cell ends up in front. The queue limit is not applied, as
    // waiting here would block the thread that empties the queue.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) queue_.push_front(std::move(*it));
  }
  cells.clear();
  changed_.notify_all();
}

// Runs on the transfer thread. A raised question goes first, even with cells still queued, because
// the parse thread stands still until it is answered.
bool LuTfContentHandler::WaitCell(LuTfXMLCell* out) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (reader_->questionPending_) {
      reader_->questionPending_ = 0;
      // The parse thread waits on the answer event, not on the lock: the question is asked holding it.
      const LuTfWindowHandle owner = reader_->reporter_ ? reader_->reporter_->OwnerWindow() : 0;
      Answer(luTfShowMessage(owner, kMsgNextWorksheet, hcy::kCaptionDataTransfer, hcy::kBoxYesNoQuestion) ==
             kButtonYes);
    }
    if (!queue_.empty()) {
      *out = queue_.front();
      return true;
    }
    // Tested after the queue, so cells read before the end or an error are still delivered. If no
    // parse was started, nobody would end the wait.
    if (finished_.load() || !reader_->parseStarted_) return false;
    changed_.wait(lock);
  }
}

void LuTfContentHandler::Answer(bool yes) {
  // Stored before the event is set, since the woken parse thread reads it at once.
  answer_.store(yes ? 1 : 0);
  hcy::sync().setEvent(answerEvent_);
}

void LuTfContentHandler::Finish() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock; otherwise a reader that had just found it clear could start waiting
    // after the notification and sleep on.
    finished_.store(1);
  }
  changed_.notify_all();
}

// Frees the parse thread from either place where it can wait: the notification wakes a full-queue
// wait and the answer ends the worksheet question. The parse-done event is awaited only after a
// start, as nothing else sets it.
void LuTfContentHandler::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_.store(1);
  }
  changed_.notify_all();
  Answer(false);
  if (reader_->parseStarted_) hcy::sync().wait(parseDone_, hcy::kInfinite);
}

// ---- LuTfXMLReader

LuTfXMLReader::LuTfXMLReader() : probe_(1) {}

LuTfXMLReader::LuTfXMLReader(LuTfMessageReporter* reporter, LuTfSendRequest* request)
    : request_(request), reporter_(reporter) {}

LuTfXMLReader::~LuTfXMLReader() {
  // The thread uses all three objects freed below, so it must have ended first. The SAX reader
  // goes before the handlers it was given, and events_ before the handler it calls.
  if (handler_) handler_->Stop();
  if (thread_) {
    // The parse-done event says the parser was left; the thread itself ends right after it.
    hcy::sync().wait(thread_, hcy::kInfinite);
    hcy::sync().closeHandle(thread_);
  }
  delete sax_;
  delete events_;
  delete handler_;
}

void LuTfXMLReader::SetFileName(const char16_t* name, uint8_t option) {
  fileName_ = name ? name : u"";
  option_ = option;
}

bool LuTfXMLReader::Open() {
  // A second call changes nothing, so a reader serves one file.
  if (sax_) return true;
  // A file that cannot be read is reported as every other PC file is, before any thread starts.
  LuTfFileRecord file;
  if (!luTfFileOpen(file, reporter_, fileName_.c_str(), hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting,
                    0))
    return false;
  luTfFileClose(file);
  int32_t result = 0;
  std::unique_ptr<hcy::SaxReader> sax = hcy::xml().createSaxReader(&result);
  if (!sax) {
    if (!probe_ && reporter_) {
      const std::u16string code = hcy::wideDecimal(result);
      if (reporter_->IsApiMode()) {
        // Without a code the caller would read the failure as success.
        reporter_->ReportMessage(hcy::kMessageClassError, kMsgNoReader, kLuTfMessageFile, kLuTfRcWrongFileType,
                                 code.c_str());
        reporter_->SetLastCode(kLuTfRcWrongFileType);
      } else if (reporter_->OwnerWindow() != 0) {
        luTfShowMessageInsert(reporter_, kMsgNoReader, hcy::kCaptionDataTransfer, hcy::kBoxOkCancelWarning,
                              code.c_str());
      }
    }
    return false;
  }
  handler_ = new (std::nothrow) LuTfContentHandler(this, probe_ != 0);
  events_ = new (std::nothrow) hcy::XmlSheetEvents(this);
  if (!handler_ || !events_) {
    hcy::reportOutOfMemory(reporter_);
    return false;
  }
  // Until here the unique_ptr frees the SAX reader on an early return; from here on the destructor
  // does.
  sax_ = sax.release();
  sax_->setContentHandler(events_);
  sax_->setErrorHandler(events_);
  if (probe_) return StartParse();
  return true;
}

bool LuTfXMLReader::StartParse() {
  if (parseStarted_) return true;
  if (!sax_ || !handler_) return false;
  parseStarted_ = 1;
  thread_ = hcy::sync().createThread([this] { return ParseThread(); });
  if (thread_ == nullptr) {
    parseStarted_ = 0;
    // A failed start is kept as a fatal error and the parse marked as ended, so the next read
    // reports it instead of waiting.
    events_->fail(hcy::kSaxOutOfMemory, u"The reading thread cannot be started.");
    handler_->Finish();
    return false;
  }
  return true;
}

uint32_t LuTfXMLReader::ParseThread() {
  const int32_t result = sax_->parseFile(fileName_);
  // The error is stored before Finish, so whoever sees the end of the cells also finds the error.
  if (result < 0) events_->fail(result, u"The file cannot be read.");
  handler_->Finish();
  // Set last, because Stop lets the owner go on once this event is set.
  hcy::sync().setEvent(handler_->parseDone_);
  return 0;
}

void LuTfXMLReader::ReportFatalError() {
  // One report per reader at most, and none in probe mode, where FatalErrorSeen tells an error
  // from a normal end.
  if (!fatalError_.load() || probe_ || fatalReported_ || reporter_ == nullptr) return;
  const bool api = reporter_->IsApiMode();
  fatalReported_ = 1;
  const std::u16string row = hcy::wideDecimal(errorRow_), column = hcy::wideDecimal(errorColumn_),
                       result = hcy::wideDecimal(errorResult_);
  // The parser's text with the file it is about; without an owner window it goes to the console, as
  // the other readers' reports do.
  const std::u16string text = errorText_ + u" " + fileName_;
  // In API mode the message is queued with a code, so that the upload does not end as a success.
  if (api) reporter_->SetLastCode(kLuTfRcWrongFileType);
  luTfShowMessageInsert4(reporter_, 0, 0, 0, row.c_str(), column.c_str(), result.c_str(), text.c_str());
}

bool LuTfXMLReader::NextCell(LuTfXMLCell& cell) {
  if (!handler_) return false;
  if (handler_->WaitCell(&cell)) return true;
  ReportFatalError();
  return false;
}

// Takes cells off one by one while they match the names in order, and puts them back if one does
// not. The result is false only for a missing handler or namesRow; a missing names row is told
// through *namesRow.
bool LuTfXMLReader::CheckHeaderRow(const char16_t* names, bool* namesRow, uint32_t fieldCount, bool /*skip*/) {
  if (namesRow) *namesRow = false;
  if (!handler_ || namesRow == nullptr) return false;
  if (!parseStarted_) {
    if (names) {
      // Kept for the first cells of later worksheets. The list has one slot more than fields: 3
      // fields make 4 slots.
      const size_t units = (size_t{fieldCount} + 1) * kLuTfFieldNameChars;
      names_.assign(names, names + units);
    }
    fieldCount_ = fieldCount;
    // Still true when the thread cannot start; the first field read then meets the stored error.
    if (!StartParse()) return true;
  }
  if (names == nullptr || fieldCount == 0) return true;
  bool match = true;
  std::vector<LuTfXMLCell> aside;
  for (uint32_t i = 0; i < fieldCount && match; ++i) {
    LuTfXMLCell cell;
    if (!handler_->WaitCell(&cell)) {
      match = false;
      break;
    }
    const char16_t* slot = names + size_t{i} * kLuTfFieldNameChars;
    const std::u16string_view name(slot, hcy::wideLength(slot));
    // The names are compared as text, in any code page: a name outside the ANSI page matches too.
    match = cell.rowInSheet == 0 && cell.column == i && cell.type == kLuTfXMLString &&
            (aside.empty() || cell.row == aside.front().row) && hcy::iequals(hcy::fromUtf8(cell.Text()), name);
    if (match) {
      handler_->PopCell();
      aside.push_back(std::move(cell));
    }
  }
  if (!match) {
    // The cell that did not match was never taken, so putting the earlier ones before it restores
    // the row.
    handler_->PushFront(aside);
    return true;
  }
  *namesRow = true;
  const uint32_t namesAt = aside.front().row;
  // The caller counts a names row at the top of the file but not those of later sheets. With names
  // at row 10, row 9 is record 10 and row 11 is 11 - 1 + 1 = 11, so the records run on without a
  // gap.
  if (namesAt > 0) ++rowOffset_;
  // Cells to the right of the last name belong to the names row too and are dropped with it.
  LuTfXMLCell cell;
  while (handler_->WaitCell(&cell) && cell.row == namesAt) handler_->PopCell();
  return true;
}

bool LuTfXMLReader::EndOfData(LuTfFieldDesc* field, uint32_t* status) {
  *status |= kLuTfReadEndOfData;
  field->valueLength = 0;
  // A normal end is a success with the end-of-data status; false is kept for a parse that failed.
  if (!fatalError_.load()) return true;
  ReportFatalError();
  return false;
}

void LuTfXMLReader::SkipRowFrom(uint32_t row, uint32_t* status) {
  bool extra = false;
  LuTfXMLCell cell;
  // Waits until a cell of a later row or the end of the data shows up, as only that proves the row
  // is complete.
  while (handler_->WaitCell(&cell) && int64_t{cell.row} - rowOffset_ + 1 <= int64_t{row}) {
    handler_->PopCell();
    extra = true;
  }
  // Cells beyond the last field leave the end of the record untold: the caller skips them as extra data.
  if (!extra) *status |= kLuTfReadEndOfRecord;
}

// Compares the front cell with the wanted position: one behind it is dropped, one on it is taken,
// and one ahead stays queued while the field is told as empty. With cells in columns 0 and 2,
// reading column 1 gives an empty field and column 2 then finds its cell.
bool LuTfXMLReader::ReadField(void* value, LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row,
                              bool lastField, LuTfSendRequest* request, uint8_t decimalChar) {
  if (!handler_ || value == nullptr || field == nullptr || status == nullptr) return false;
  char* out = static_cast<char*>(value);
  out[0] = 0;
  field->valueLength = 0;
  if (!parseStarted_) StartParse();
  auto rowOf = [&](const LuTfXMLCell& c) { return int64_t{c.row} - rowOffset_ + 1; };
  LuTfXMLCell cell;
  bool checked = false;
  for (;;) {
    if (!handler_->WaitCell(&cell)) return EndOfData(field, status);
    if (cell.firstCell && !checked) {
      // A names row at the top of a later worksheet is passed over as the first one was.
      checked = true;
      // A match removes the row and raises rowOffset_, so the front cell is fetched and placed
      // anew. Without a match the same cell comes back, and `checked` keeps the loop from testing
      // it forever.
      bool names = false;
      if (!names_.empty()) CheckHeaderRow(names_.data(), &names, fieldCount_, false);
      continue;
    }
    // Cells behind the record being read (a row or column index that went back) are passed over.
    const int64_t at = rowOf(cell);
    if (at < int64_t{row} || (at == int64_t{row} && cell.column < column)) {
      handler_->PopCell();
      continue;
    }
    break;
  }
  if (rowOf(cell) != int64_t{row} || cell.column != column) {
    if (field->flags & kLuTfFieldNullable)
      field->nullIndicator = 1;
    else
      *status |= kLuTfReadEmpty;
    if (lastField) SkipRowFrom(row, status);
    return true;
  }
  // The local cell is a copy with its own text, which stays valid after the queue's cell is gone.
  handler_->PopCell();
  // Limits count UTF-8 bytes without the closing zero, for which the value buffer keeps one byte.
  const size_t limit = field->type == kLuTfFieldChar
                           ? static_cast<size_t>(std::min<uint64_t>(field->length, kLuTfPcValueBuffer - 1))
                           : kNumberChars;
  std::string_view text = cell.Text();
  const bool cut = text.size() > limit;
  if (cut) {
    // With a limit of 4, "abcé" has 5 bytes and byte 4 is the second half of é, so n goes back to
    // 3 and "abc" is left.
    size_t n = limit;
    // A character is never cut in half.
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    text = text.substr(0, n);
  }
  // The first digits of a longer number would be a different value, so it becomes 0 and the cut
  // status still tells of the loss.
  if (cut && field->type == kLuTfFieldNumericText) text = "0";
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = 0;
  // Only number cells are changed: 1.5 becomes 1,5 for a decimal comma, while dots in text cells
  // stay.
  if (cell.type == kLuTfXMLNumber && decimalChar != '.') {
    for (size_t i = 0; i < text.size(); ++i)
      if (out[i] == '.') out[i] = static_cast<char>(decimalChar);
  }
  field->valueLength = text.size();
  // A float field's value is the cell's number text, read as the text of a number.
  if (field->type == kLuTfFieldFloat4 || field->type == kLuTfFieldFloat8) field->type = kLuTfFieldNumericText;
  if (cut) *status |= kLuTfReadCut;
  if (lastField) SkipRowFrom(row, status);
  // A false answer ends the read. cutShown_ lives in the reader, so its state carries over from
  // field to field.
  if (cut && !hcy::handleFormatCut(reporter_, &cutShown_, request ? request : request_, kLuTfRcValueCut, false))
    return false;
  return true;
}
