/*
 * Writes and reads BIFF8 workbooks by replacing the steps of the BIFF5/7 class that depend on the
 * record form. In a download, WriteCell sends finished records to temporary storage; Close then
 * creates the workbook stream, writes the globals with provisional worksheet positions and hands
 * over to FinishBook, and WriteSheetStart fills in the real positions. In an upload, Open collects
 * formats and shared strings, after which the inherited ReadCell walks the cells and calls the
 * overrides for labels and numbers. Both directions share record_ and the one stream, so a step
 * that seeks must return to its place.
 */
#include "pcfiles/formats/biff8.hpp"

#include <algorithm>
#include <cstring>

#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/names.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/settings.h"
#include "pcfiles/formats/biff8_records.hpp"
#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/formats/dif.hpp"
#include "platform/codepages.hpp"
#include "platform/converters.hpp"

namespace b8 = hcy::biff8;

namespace {
constexpr uint32_t kModeCreate = hcy::kStgmCreate | hcy::kStgmShareExclusive | hcy::kStgmReadWrite;  // 0x1012
constexpr uint32_t kModeRead = hcy::kStgmRead | hcy::kStgmShareDenyWrite;                            // 0x20
constexpr uint32_t kModeStream = hcy::kStgmRead | hcy::kStgmShareExclusive;                          // 0x10
constexpr char16_t kWorkbookStream[] = u"Workbook";
constexpr uint32_t kRowsPerBlock = LuTfBiffSheetTemp::kRowsPerBlock;
constexpr uint16_t kSqlDate = 384, kSqlTime = 388;

// Drive, folders and extension off a file name (either separator).
std::u16string stemOf(const std::u16string& path) {
  std::u16string name;
  luTfGetFileNamePart(name, path.c_str());
  // Only the last extension goes: "sales.q1.xls" gives "sales.q1".
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

// Records as built into the record buffer.
void load(hcy::BiffRecord& r, const std::string& bytes) {
  r.type = hcy::biffGet16(reinterpret_cast<const uint8_t*>(bytes.data()));
  r.length = 0;
  r.addBytes(bytes.data() + 4, bytes.size() - 4);
}
}  // namespace

LuTfBiff8File::LuTfBiff8File(LuTfPcFileHandle& handle) : LuTfBiffFile(handle) {}

LuTfBiff8File::~LuTfBiff8File() {
  // The table was given the raw pointer of the stream that the base class owns, so it must go
  // before the stream does.
  sst_.reset();
}

bool LuTfBiff8File::WriteString(const std::string& records) {
  return WriteBytes(records.data(), static_cast<uint32_t>(records.size()));
}

// ---------------------------------------------------------------------------------------------------
// Download.

bool LuTfBiff8File::WriteCell(const LuTfFieldDesc& field, const void* value, uint32_t column,
                              uint32_t /*row*/, bool decFloatAsText) {
  if (currentSheet_ == nullptr) return false;
  // Column 0 starts a new row, and the row number comes from the worksheet's own count, not from
  // the row argument. The first row gets rows = 1 and so number 0. A row must therefore be written
  // from column 0.
  if (column == 0) {
    currentSheet_->beginRow();
    currentRow_ = currentSheet_->rows - 1;
  }
  // Tested after the row was started: a null in column 0 writes no cell but must still open its
  // row.
  if (field.nullIndicator) return true;
  std::string& bytes = cellBytes_;
  if (!b8::cellRecord(reporter_, field, value, static_cast<uint16_t>(currentRow_),
                      static_cast<uint16_t>(column), decFloatAsText, static_cast<char>(decimalChar_),
                      &cutAccepted_, &bytes))
    return false;
  load(record_, bytes);
  return WriteTempRecord();
}

// The configured name comes first; if there is none, or it is empty or cannot be converted, the
// file name without its extension serves.
std::u16string LuTfBiff8File::WideBaseSheetName() {
  char buffer[11];
  std::u16string base;
  if (luTfBiffGetBaseSheetName(buffer, hcy::kCpAcp) && hcy::codePages().toUtf16(hcy::kCpAcp, buffer, &base) &&
      !base.empty())
    return base;
  return stemOf(pcFileName_);
}

bool LuTfBiff8File::Close(uint32_t /*endCode*/) {
  // An upload, or a download without an open storage, has nothing to write and only releases.
  if (upload_ != nullptr || !storage_) return ReleaseStorage();
  hcy::HResult hr = storage_->createStream(kWorkbookStream, kModeCreate, &stream_);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  if (!WriteString(b8::globals(static_cast<uint16_t>(codePage_)))) return false;
  const std::u16string base = WideBaseSheetName();
  const uint32_t count = static_cast<uint32_t>(sheets_.size());
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = 0;
    if (!Tell(&at)) return false;
    // Kept because the worksheet's position is still unknown: the record is written with 0 now and
    // overwritten by WriteSheetStart.
    sheets_[i]->boundSheetPosition = static_cast<uint32_t>(at);
    if (!WriteString(b8::boundSheet(0, b8::sheetName(base, i + 1, count)))) return false;
  }
  if (!WriteString(b8::globalsEnd())) return false;
  return FinishBook(0x00);
}

bool LuTfBiff8File::WriteSheetStart(uint32_t index) {
  const uint32_t count = static_cast<uint32_t>(sheets_.size());
  // Notes the end of the stream as the worksheet's start, then goes back to its BOUNDSHEET record.
  // The name must come out as it did in Close: a name of another length would change the record's
  // size and damage what follows.
  if (!Tell(&sheetPosition_) || !SeekTo(currentSheet_->boundSheetPosition)) return false;
  if (!WriteString(b8::boundSheet(static_cast<uint32_t>(sheetPosition_),
                                  b8::sheetName(WideBaseSheetName(), index + 1, count))) ||
      !SeekTo(sheetPosition_) || !WriteString(b8::sheetBof()) || !Tell(&indexPosition_))
    return false;
  const uint32_t rows = currentSheet_->rows;
  // Rounds up, so a last block that is only partly filled still gets its place in INDEX; no rows
  // give 0 blocks.
  const uint32_t blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
  if (!WriteString(b8::index(rows, 0, blocks)) || !WriteString(b8::sheetFixed())) return false;
  // The column width record's position is known only now, after INDEX was written. The position is
  // patched in, and the seek returns to the end for the records that follow.
  if (!Tell(&defColWidthPosition_) || !PatchIndex(-1) || !SeekTo(defColWidthPosition_)) return false;
  return WriteString(b8::defColWidth() + b8::dimensions(rows, static_cast<uint16_t>(fieldCount_)));
}

// Tells the base class where its INDEX patches go, as the fields lie at other offsets in this
// form.
LuTfBiffFile::IndexOffsets LuTfBiff8File::IndexLayout() const {
  return {b8::kIndexDefColWidthAt, b8::indexDbCellAt(0)};
}

bool LuTfBiff8File::WriteSheetEnd() {
  return WriteString(b8::sheetEnd());
}

// ---------------------------------------------------------------------------------------------------
// Upload.

bool LuTfBiff8File::Open(uint32_t fieldCount) {
  if (!OpenBookStream(fieldCount, kWorkbookStream)) return false;
  bool globals = false;
  if (endOfData_ || record_.type != kBof || !b8::acceptedBof(record_.body, record_.length, &globals))
    return BadFile();
  // On this path no shared string table is loaded, so a LABELSST cell would make TakeCellRecord
  // fail.
  if (!globals) return true;  // one worksheet without globals
  return ReadGlobals();
}

bool LuTfBiff8File::TakeGlobalRecord() {
  switch (record_.type) {
    case kFormat: {
      b8::FormatInfo info;
      // A format record that cannot be read is passed over, while a string table that fails to
      // load ends the open.
      if (b8::readFormat(record_.body, record_.length, &info)) {
        if (info.date) dateFormats_.push_back(info.index);
        if (info.time) timeFormats_.push_back(info.index);
      }
      break;
    }
    case b8::kSst:
      if (!sst_) sst_ = std::make_unique<LuTfBiffSst>(stream_.get());
      return sst_->Load(record_.body, record_.length);
    default:
      break;
  }
  return true;
}

// Rewrites the cell in record_ with its text from the table, type and length included, so that
// ReadCell and CheckHeaderRow can treat it as an ordinary label.
bool LuTfBiff8File::LabelFromSst() {
  return sst_ &&
         b8::labelFromSst(*sst_, record_.body, &record_.type, &record_.length, hcy::BiffRecord::kMaxBody);
}

bool LuTfBiff8File::TakeCellRecord() {
  return record_.type != kLabelSst || LabelFromSst();
}

// The XF is not looked at: a date or time column converts any number, whatever the cell's format.
// If the converter is missing, lacks the wide entry or returns an empty text, done stays false and
// the value goes out as numeric text.
void LuTfBiff8File::GiveNumber(double number, bool empty, uint16_t, void* value, LuTfFieldDesc* field) {
  char* out = static_cast<char*>(value);
  field->valueLength = 0;
  std::u16string wide;
  bool done = false;
  if (numbersAsText_ && IsTextHostType(field->sqlType)) {
    wide = hcy::biff::formatNumberWide(number, decimalChar_);
    done = true;
  } else if (field->type == kLuTfFieldFloat4) {
    const float f = static_cast<float>(number);
    std::memcpy(out, &f, 4);
    field->valueLength = 4;
    return;
  } else if (field->type == kLuTfFieldFloat8 || field->type == kLuTfFieldDecFloatWide) {
    std::memcpy(out, &number, 8);
    field->valueLength = 8;
    // The double's bytes, not text: taken as text, the trailing zero units of 0 would be trimmed.
    field->type = kLuTfFieldFloat8;
    return;
  } else if (convertDates_ && field->sqlType == kSqlDate && LoadConverter() &&
             converter_->hasEntry(hcy::kCrtDateTextW)) {
    wide = converter_->dateTextW(number);
    done = !wide.empty();
  } else if (convertDates_ && field->sqlType == kSqlTime && LoadConverter() &&
             converter_->hasEntry(hcy::kCrtTimeTextW)) {
    wide = converter_->timeTextW(number);
    done = !wide.empty();
  }
  if (done) {
    bool cut = false;
    field->type = kLuTfFieldUtf16;
    b8::giveLabel(wide, field, value, kLuTfPcValueBuffer, &cut);
    return;
  }
  // The type is left as it was and valueLength is already 0.
  if (empty) return;
  const std::string text = hcy::biff::exponentText(number, field->length, static_cast<char>(decimalChar_));
  // One byte is kept for the closing zero, which valueLength does not count.
  const size_t n = std::min(text.size(), kLuTfPcValueBuffer - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  field->type = kLuTfFieldNumericText;
  field->valueLength = n;
}

bool LuTfBiff8File::GiveLabel(void* value, LuTfFieldDesc* field, uint32_t* status) {
  bool cut = false;
  b8::giveLabel(b8::labelText(record_.body, record_.length), field, value, kLuTfPcValueBuffer, &cut);
  if (!cut) return true;
  // Longer than the value buffer holds: cut, and said so as every text reader says it.
  *status |= kLuTfReadCut;
  return hcy::handleFormatCut(reporter_, &cutShown_, upload_, kLuTfRcValueCut, false);
}

// Needs no declared code page, unlike the base class, because labelText gives UTF-16 from either
// text form.
bool LuTfBiff8File::LabelIsName(std::u16string_view name) {
  return b8::namesRowMatch(b8::labelText(record_.body, record_.length), name);
}
