// The upload side of BIFF5/7 workbooks: the globals at open, then the cell records walked forward as the
// upload asks for (row, column) values.
#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/format.hpp"
#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "platform/core.hpp"
#include "hcytfutl/requests.h"
#include "hcytfutl/settings.h"
#include "pcfiles/formats/biff5.hpp"
#include "pcfiles/formats/dif.hpp"
#include "platform/codepages.hpp"
#include "platform/converters.hpp"

namespace {

constexpr uint32_t kModeRead = hcy::kStgmRead | hcy::kStgmShareDenyWrite;     // 0x20
constexpr uint32_t kModeStream = hcy::kStgmRead | hcy::kStgmShareExclusive;  // 0x10
constexpr uint32_t kMsgBadFile = 27, kMsgMoreSheets = 72;
constexpr int32_t kIdYes = 6;
constexpr uint16_t kBofGlobals = 0x0005, kBofSheet = 0x0010;
constexpr uint16_t kSqlDate = 384, kSqlTime = 388;

const char* const kDateTexts[] = {"m/d/yy", "m/d/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy"};
const char* const kTimeTexts[] = {"h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "mm:ss", "[h]:mm:ss", "mm:ss.0"};
const char kDateTime[] = "m/d/yy h:mm";
constexpr uint16_t kCodePageRecord = 0x0042;

// The Windows code page of a CODEPAGE record's value (two values name their page another way).
uint32_t declaredPage(uint16_t value) {
  if (value == 0x8000) return 10000;  // Apple Roman
  if (value == 0x8001) return 1252;
  return value;
}

// Tells the two forms of a label under page 1200 apart: "A" in UTF-16 is the bytes 41 00, and the
// 00 fails the range test. An empty label passes.
bool printableAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
  });
}

// A label's bytes in the code page its workbook declares, as UTF-16. Writers that declare 1200 in this
// form write a label of printable ASCII one byte a character and any other in UTF-16 (a label cut at 255
// bytes loses its odd byte).
bool labelToUtf16(std::string_view bytes, uint32_t page, std::u16string* out) {
  if (page != hcy::kCpUtf16Le) return hcy::codePages().toUtf16(page, bytes, out);
  if (printableAscii(bytes)) {
    out->assign(bytes.begin(), bytes.end());
    return true;
  }
  hcy::fromUtf16LeInto(bytes.data(), bytes.size() & ~size_t{1}, out);
  return true;
}

}  // namespace

// Returns false so that a caller can report the file and fail in one return statement.
bool LuTfBiffFile::BadFile() {
  hcy::reportOrShow(reporter_, kMsgBadFile, kLuTfRcWrongFileType);
  return false;
}

// On success the first record is already in record_, and the callers test it before reading on. A
// stream too short for a record header still returns true, with endOfData_ set.
bool LuTfBiffFile::OpenBookStream(uint32_t fieldCount, std::u16string_view stream) {
  fieldCount_ = std::max<uint32_t>(fieldCount, 1);
  hcy::HResult hr = hcy::storage().isStorageFile(pcFileName_);
  // Compared with kSOk itself rather than through succeeded, so that any other success code is
  // refused as well.
  if (hr != hcy::kSOk) {
    ReportError(hr);
    return false;
  }
  hr = hcy::storage().openStorage(pcFileName_, kModeRead, &storage_);
  if (hcy::succeeded(hr)) hr = storage_->openStream(stream, kModeStream, &stream_);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  return ReadRecord(1);
}

bool LuTfBiffFile::Open(uint32_t fieldCount) {
  if (!OpenBookStream(fieldCount, u"Book")) return false;
  if (endOfData_ || record_.type != kBof) return BadFile();
  const uint16_t kind = record_.u16(2);
  // workbookForm_ is not set on this path, so ReadRecord does not count EOF records against
  // sheetsListed_ and the data end with the stream.
  if (kind == kBofSheet) return true;  // one worksheet without globals
  if (kind != kBofGlobals) return BadFile();
  return ReadGlobals();
}

// Walks the records up to the BOF of the first worksheet and leaves the stream just behind it,
// where the cell reading starts. Running out of records before that, or meeting a BOF of another
// kind, makes the file bad.
bool LuTfBiffFile::ReadGlobals() {
  for (;;) {
    if (!ReadRecord(1)) return false;
    if (endOfData_) return BadFile();
    switch (record_.type) {
      case kXf:
        // Cells name their XF by its place in the file, so every XF record is kept in reading
        // order; leaving one out would shift the formats of all later ones.
        xfFormats_.push_back(record_.u16(2));
        break;
      case kBoundSheet:
        ListSheet();
        break;
      case kBof:
        if (record_.u16(2) != kBofSheet) return BadFile();
        // Set after the globals' own EOF record has gone by. Set earlier, ReadRecord would take a
        // worksheet off the count for that EOF.
        workbookForm_ = 1;
        return true;
      default:
        if (!TakeGlobalRecord()) return false;
        break;
    }
  }
}

// Gets the records that ReadGlobals does not handle itself. Unknown types return true, since false
// would end the open.
bool LuTfBiffFile::TakeGlobalRecord() {
  switch (record_.type) {
    case kFormat: {
      // The text length is a byte at offset 2 and the text follows it. The length is held to what
      // the record carries: a length byte of 10 in a record of 9 bytes gives 6 characters.
      const size_t n = std::min<size_t>(record_.length > 3 ? record_.body[2] : 0,
                                        record_.length > 3 ? record_.length - 3u : 0);
      const std::string_view text(reinterpret_cast<const char*>(record_.body + 3), n);
      const uint16_t index = record_.u16(0);
      // The formats of our own workbooks, and those other programs write ("yyyy-mm-dd").
      const bool date = text == kDateTime ||
                        std::find(std::begin(kDateTexts), std::end(kDateTexts), text) != std::end(kDateTexts) ||
                        hcy::biff::formatShowsDate(text);
      // kDateTime is in both tests, so a cell with that format can serve a date column as well as
      // a time column.
      const bool time = text == kDateTime ||
                        std::find(std::begin(kTimeTexts), std::end(kTimeTexts), text) != std::end(kTimeTexts) ||
                        hcy::biff::formatShowsTime(text);
      if (date) dateFormats_.push_back(index);
      if (time) timeFormats_.push_back(index);
      break;
    }
    case kCodePageRecord:
      if (record_.length >= 2) declaredCodePage_ = declaredPage(record_.u16(0));
      break;
    default:
      break;
  }
  return true;
}

// Reads one record into record_ and sets the two end flags afresh. With several at 1 an EOF moves
// the reading on to the next worksheet and uses up one of sheetsListed_; with 0 the call is a look
// ahead that leaves the count alone. End of data is a true return with endOfData_ set; false means
// a stream error that has been reported.
bool LuTfBiffFile::ReadRecord(uint32_t several) {
  endOfData_ = endOfSheet_ = 0;
  uint8_t header[4];
  uint32_t got = 0;
  hcy::HResult hr = stream_ ? stream_->read(header, 4, &got) : hcy::kStgReverted;
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  if (got < 4) {
    endOfData_ = 1;
    return true;
  }
  record_.type = hcy::biffGet16(header);
  record_.length = hcy::biffGet16(header + 2);
  if (record_.type == kEof) {
    if (workbookForm_ && several == 1) {
      // With two worksheets listed, the first EOF takes the count to 1 and sets endOfSheet_, and
      // the second takes it to 0 and sets endOfData_. With firstSheetOnly_ the first EOF already
      // ends the data.
      if (sheetsListed_ > 0 && !lookAhead_) --sheetsListed_;
      if (sheetsListed_ == 0 || firstSheetOnly_) {
        endOfData_ = 1;
        return true;
      }
      endOfSheet_ = 1;
    } else if (several == 0) {
      // A count of 1 means this is the last worksheet: no change of worksheet is announced, and
      // NextCellRecord reads on until the data end.
      endOfSheet_ = workbookForm_ && sheetsListed_ != 1 ? 1 : 0;
    }
  }
  if (record_.length == 0) return true;
  hr = stream_->read(record_.body, record_.length, &got);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  // A record whose body is cut off by the end of the stream is treated as the end of the data, not
  // as a cell.
  if (got < record_.length) endOfData_ = 1;
  return true;
}

void LuTfBiffFile::ListSheet() {
  // A second worksheet: an interactive user is asked once whether the further ones are read too.
  if (sheetsListed_ >= 1 && !questionAsked_) {
    const LuTfWindowHandle owner = reporter_ ? reporter_->OwnerWindow() : 0;
    if (!(reporter_ && reporter_->IsApiMode()) && owner != 0)
      firstSheetOnly_ =
          luTfShowMessage(owner, kMsgMoreSheets, hcy::kCaptionDataTransfer, hcy::kBoxYesNoQuestion) == kIdYes
              ? 0
              : 1;
    // Set even when no box could be shown, in API mode or without a window; firstSheetOnly_ then
    // keeps the value it had.
    questionAsked_ = 1;
  }
  // Counted whatever the answer was, because ReadRecord tests firstSheetOnly_ by itself.
  ++sheetsListed_;
}

bool LuTfBiffFile::IsCellRecord() const {
  switch (record_.type) {
    case kBlank: case kMulBlank: case kRk: case kMulRk: case kNumber: case kLabel: case kBoolErr: case kFormula:
    case kLabelSst:
      return true;
    default:
      return false;
  }
}

// Reads on to the next cell record and passes over the others. A true return does not promise a
// cell: callers test endOfData_ first and, with several at 0, endOfSheet_ too. It calls
// CheckHeaderRow at a worksheet change, which in turn calls back here for the cells of the names
// row.
bool LuTfBiffFile::NextCellRecord(uint32_t several) {
  bool pending = false;  // a record read at a worksheet change still awaits its test
  for (;;) {
    if (!pending && !ReadRecord(several)) return false;
    pending = false;
    if (endOfData_) return true;
    if (endOfSheet_ && several == 0) return true;
    if (record_.type == kEof && workbookForm_) {
      // The next worksheet may begin with the names row again: it is skipped, and the rows go on.
      char16_t* names = luTfPfcGetFieldNames(reporter_, &handle_);
      if (names == nullptr) return false;
      bool namesRow = false;
      const bool ok = CheckHeaderRow(names, &namesRow);
      delete[] names;
      if (!ok) return false;
      // ReadCell has set currentRow_ to the last row given, say 100. Without a names row, row 0 of
      // the new worksheet must become 101, so the offset grows to 101. With a names row, row 1 is
      // the first data row, and 100 + 1 is right already.
      if (!namesRow) currentRow_ += 1;
      if (!ReadRecord(1)) return false;
      pending = true;
      continue;
    }
    if (!IsCellRecord()) continue;
    return TakeCellRecord();
  }
}

// Prepares a cell record for use once it is known to be one; a derived class puts its own label
// form in place here.
bool LuTfBiffFile::TakeCellRecord() {
  if (record_.type == kLabel) {
    // The text's length word is trusted only as far as the record holds it.
    uint32_t k = std::min<uint32_t>(record_.u16(6), record_.length >= 8 ? record_.length - 8u : 0);
    labelCut_ = k > 256;
    if (labelCut_) k = 255;
    // The checked length is written back into the record, because GiveLabel and LabelIsName take
    // it from there.
    hcy::biffPut16(record_.body + 6, static_cast<uint16_t>(k));
    record_.body[8 + k] = 0;
  }
  return true;
}

// Turns record_ into the single RK or BLANK record of one column, so that ReadCell needs no case
// for the packed forms. The packed record is lost by this, and ReadCell goes back in the stream to
// reach its next column. On false, record_ is unchanged.
bool LuTfBiffFile::TakeMultiCell(uint32_t column, uint32_t* lastColumn) {
  const bool rk = record_.type == kMulRk;
  if (!rk && record_.type != kMulBlank) return false;
  if (record_.length < 6) return false;
  const uint32_t width = rk ? 6 : 2;
  // Row, first column and last column take 6 bytes. An MULRK body of 24 bytes thus holds (24 - 6)
  // / 6 = 3 items; with first column 2 they reach column 4 at most.
  const uint32_t items = (record_.length - 6u) / width;
  if (items == 0) return false;
  const uint32_t first = record_.u16(2);
  // The last column word must agree with the items the record holds; the items decide.
  const uint32_t last = std::min<uint32_t>(record_.u16(record_.length - 2u), first + items - 1);
  if (column < first || column > last) return false;
  const uint32_t k = column - first;
  // XF, value and row are taken out before record_.start, since the new record is built in the
  // same buffer.
  const uint16_t xf = record_.u16(4 + width * k);
  const uint32_t value = rk ? record_.u32(6 + 6 * k) : 0;
  const uint16_t row = record_.u16(0);
  record_.start(rk ? kRk : kBlank);
  record_.add16(row);
  record_.add16(static_cast<uint16_t>(column));
  record_.add16(xf);
  if (rk) record_.add32(value);
  *lastColumn = column == last ? 1 : 0;
  return true;
}

// Looks up the cell's XF, then its format number: either one of the built-in numbers or one that a
// FORMAT record put on the list. An XF outside the table is no date, and the value is then given
// as a number.
bool LuTfBiffFile::IsDateFormat(uint16_t xf) const {
  if (xf >= xfFormats_.size()) return false;
  const uint16_t f = xfFormats_[xf];
  return (f >= 14 && f <= 17) || f == 22 || std::find(dateFormats_.begin(), dateFormats_.end(), f) != dateFormats_.end();
}

bool LuTfBiffFile::IsTimeFormat(uint16_t xf) const {
  if (xf >= xfFormats_.size()) return false;
  const uint16_t f = xfFormats_[xf];
  return (f >= 18 && f <= 21) || (f >= 45 && f <= 47) ||
         std::find(timeFormats_.begin(), timeFormats_.end(), f) != timeFormats_.end();
}

// Tries the library once and remembers the outcome: converterState_ 0 is not tried, 1 usable, 2
// not usable. A library that lacks one of the two entries is dropped again.
bool LuTfBiffFile::LoadConverter() {
  if (converterState_ == 0) {
    converter_ = hcy::converters().loadSerialDates(u"HCYTFCRT.DLL");
    converterState_ = converter_ && converter_->hasEntry(hcy::kCrtDateText) && converter_->hasEntry(hcy::kCrtTimeText)
                          ? 1
                          : 2;
    if (converterState_ == 2) converter_.reset();
  }
  return converterState_ == 1;
}

// A false return changes neither field nor text, so GiveNumber can still write the value as a
// number. The text is copied with its closing zero, which valueLength does not count.
bool LuTfBiffFile::SerialToText(double serial, bool time, LuTfFieldDesc* field, char* text) {
  if (!LoadConverter()) return false;
  const std::string t = time ? converter_->timeText(serial) : converter_->dateText(serial);
  std::memcpy(text, t.c_str(), t.size() + 1);
  field->type = kLuTfFieldChar;
  field->valueLength = t.size();
  field->scale = 0;
  return true;
}

bool LuTfBiffFile::SerialToDate(double serial, LuTfFieldDesc* field, char* text) {
  return SerialToText(serial, false, field, text);
}

bool LuTfBiffFile::SerialToTime(double serial, LuTfFieldDesc* field, char* text) {
  return SerialToText(serial, true, field, text);
}

bool LuTfBiffFile::FormatNumber(double value, LuTfFieldDesc* field, char* text, char decimal) {
  std::string out;
  if (const std::u16string* format = luTfNumericFormatter()) {
    std::string narrow;
    hcy::codePages().fromUtf16(hcy::kCpAcp, *format, &narrow);
    out = luTfFormatString(narrow.c_str(), value);  // checked at attach to hold one number conversion
  } else {
    // %G keeps six significant digits: 1234567 becomes 1.23457E+06.
    out = luTfFormatString("%G", value);
  }
  // Leaves one byte of the value buffer for the closing zero.
  if (out.size() > kLuTfPcValueBuffer - 1) out.resize(kLuTfPcValueBuffer - 1);
  if (decimal != '.') std::replace(out.begin(), out.end(), '.', decimal);
  std::memcpy(text, out.c_str(), out.size() + 1);
  field->type = kLuTfFieldChar;
  field->valueLength = out.size();
  field->scale = 0;
  return true;
}

bool LuTfBiffFile::IsTextHostType(uint16_t sqlType) {
  switch (sqlType) {
    case 448: case 452: case 456: case 464: case 468: case 996:
      return true;
    default:
      return false;
  }
}

// The first matching case wins: text for a text column comes before the binary float forms, and
// those come before dates and times. A cell marked empty that reaches the last branch without a
// date or time text keeps valueLength 0.
void LuTfBiffFile::GiveNumber(double number, bool empty, uint16_t xf, void* value, LuTfFieldDesc* field) {
  char* out = static_cast<char*>(value);
  field->valueLength = 0;
  if (numbersAsText_ && IsTextHostType(field->sqlType)) {
    FormatNumber(number, field, out, static_cast<char>(decimalChar_));
  } else if (field->type == kLuTfFieldFloat4) {
    const float f = static_cast<float>(number);
    std::memcpy(out, &f, 4);
    field->valueLength = 4;
  } else if (field->type == kLuTfFieldFloat8 || field->type == kLuTfFieldDecFloat) {
    std::memcpy(out, &number, 8);
    field->valueLength = 8;
  } else {
    bool done = false;
    if (convertDates_ && field->sqlType == kSqlDate && IsDateFormat(xf))
      done = SerialToDate(number, field, out);
    else if (convertDates_ && field->sqlType == kSqlTime && IsTimeFormat(xf))
      done = SerialToTime(number, field, out);
    if (!done && !empty) {
      // field->length is used as the number of decimals: with 4, the value 1234.5 becomes
      // 1.2345E+03.
      const std::string format = "%." + std::to_string(field->length) + "E";
      std::string text = luTfFormatString(format.c_str(), number);
      if (text.size() > kLuTfPcValueBuffer - 1) text.resize(kLuTfPcValueBuffer - 1);
      if (decimalChar_ != '.') std::replace(text.begin(), text.end(), '.', static_cast<char>(decimalChar_));
      std::memcpy(out, text.c_str(), text.size() + 1);
      field->type = kLuTfFieldNumericText;
      field->valueLength = text.size();
    }
  }
}

// Relies on TakeCellRecord having checked the length word and set labelCut_. A false return means
// that the handling of a cut label ended the reading.
bool LuTfBiffFile::GiveLabel(void* value, LuTfFieldDesc* field, uint32_t* status) {
  if (field->type != kLuTfFieldDecFloat) field->type = kLuTfFieldChar;
  field->scale = 0;
  // A label longer than this form holds (other programs write them) is cut, and said so as every
  // text reader says it.
  if (labelCut_) {
    *status |= kLuTfReadCut;
    if (!hcy::handleFormatCut(reporter_, &labelCutShown_, upload_, kLuTfRcValueCut, false)) return false;
  }
  const uint16_t k = record_.u16(6);
  // Labels of a workbook that declares another code page than the upload's come in the upload's.
  std::u16string wide;
  std::string text;
  // Converts only when both pages are known and differ. If either conversion step fails, the bytes
  // go out below as they stand in the record.
  if (declaredCodePage_ != 0 && textPage_ != 0 && declaredCodePage_ != textPage_ &&
      labelToUtf16(std::string_view(reinterpret_cast<const char*>(record_.body + 8), k), declaredCodePage_,
                   &wide) &&
      hcy::codePages().fromUtf16(textPage_, wide, &text)) {
    const size_t n = std::min(text.size(), kLuTfPcValueBuffer - 1);
    std::memcpy(value, text.data(), n);
    field->valueLength = n;
    return true;
  }
  std::memcpy(value, record_.body + 8, k);
  field->valueLength = k;
  return true;
}

// Gives the cell at (row, column) by walking forward from the present place. A cell that is not
// there is no error: the value comes back empty, and the stream returns to before the record that
// went too far. With cells in columns 0 and 3, asking for 1 reads the cell of 3, gives empty and
// steps back, so that asking for 3 later finds it. Rows and columns must therefore be asked for in
// rising order, except after a return to the save point.
bool LuTfBiffFile::ReadCell(void* value, LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row,
                            uint32_t mode) {
  if (!stream_ || value == nullptr || field == nullptr || status == nullptr) return false;
  // A place in the stream with the reading state that belongs to it: a walk that went past the end of a
  // worksheet and comes back gives the row offset and the worksheet count back too, so that the end is
  // neither counted twice nor skipped (counted twice, it ended the data before the later worksheets).
  struct Place {
    uint64_t position = 0;
    uint32_t rowOffset = 0;
    uint32_t listed = 0;
  };
  auto here = [&](Place* place) {
    place->rowOffset = currentRow_;
    place->listed = sheetsListed_;
    return Tell(&place->position);
  };
  auto back = [&](const Place& place) {
    currentRow_ = place.rowOffset;
    sheetsListed_ = place.listed;
    return SeekTo(place.position);
  };
  if (!readStarted_) {
    readStarted_ = true;
    savedRowOffset_ = currentRow_;
    savedListed_ = sheetsListed_;
  }
  // Mode 0 marks the present place and mode 1 returns to it; other modes read on. Row offset and
  // worksheet count travel with the position, as in Place.
  if (mode == 0) {
    if (!Tell(&savePoint_)) return false;
    savedRowOffset_ = currentRow_;
    savedListed_ = sheetsListed_;
  } else if (mode == 1) {
    if (!SeekTo(savePoint_)) return false;
    currentRow_ = savedRowOffset_;
    sheetsListed_ = savedListed_;
  }
  *status = 0;
  // Rows start again at 0 in each worksheet; currentRow_ makes them run on through the workbook.
  auto cellRow = [&] { return uint32_t{record_.u16(0)} + currentRow_; };
  Place p;
  do {
    // The place is noted before every read, so p ends up just in front of the record that stopped
    // the loop.
    if (!here(&p) || !NextCellRecord(1)) return false;
  } while (!endOfData_ && cellRow() < row);

  bool fromMulti = false;
  uint32_t lastColumn = 0;
  if (!endOfData_ && cellRow() == row) {
    fromMulti = TakeMultiCell(column, &lastColumn);
    if (!fromMulti && record_.u16(2) < column) {
      // Cells before the column are passed over.
      do {
        if (!here(&p) || !NextCellRecord(1)) return false;
        if (endOfData_) break;
        fromMulti = TakeMultiCell(column, &lastColumn);
        if (fromMulti) break;
      } while (cellRow() == row && record_.u16(2) < column);
    }
  }

  if (!endOfData_ && cellRow() == row && record_.u16(2) == column) {
    const uint16_t type = record_.type;
    if (type == kRk || type == kNumber || type == kFormula) {
      luTfSetNumericColumn(column, 1);
      // A formula with a text, boolean or error result has no number.
      const bool empty = type == kFormula && record_.u16(12) == 0xFFFF;
      if (empty) *status |= kLuTfReadEmpty;
      GiveNumber(empty ? 0.0 : type == kRk ? hcy::biffDecodeRk(record_.u32(6)) : record_.f64(6), empty,
                 record_.u16(4), value, field);
    } else if (type == kLabel) {
      luTfSetNumericColumn(column, 0);
      if (!GiveLabel(value, field, status)) return false;
    } else {
      *status |= kLuTfReadEmpty;
      field->valueLength = 0;
    }
  } else {
    if (endOfData_) *status |= kLuTfReadEndOfData;
    if (!back(p)) return false;
    *status |= kLuTfReadEmpty;
    field->valueLength = 0;
  }

  if (fromMulti && !lastColumn) return back(p);  // the same record gives the next column
  Place q;
  // Looks one cell ahead to learn whether the row is finished, then steps back. After a cell of
  // row 5, a next cell in row 6 sets kLuTfReadEndOfRecord.
  if (!here(&q) || !NextCellRecord(0)) return false;
  const bool sheetEnds = endOfSheet_ != 0;
  if (endOfData_ || sheetEnds || cellRow() > row) *status |= kLuTfReadEndOfRecord;
  if (!back(q)) return false;
  // Must follow back(q), which restores the old offset. The row just given becomes the base for
  // the rows of the next worksheet.
  if (sheetEnds) currentRow_ = row;
  return true;
}

// Compares in UTF-16 when the workbook declares a code page that can be converted; otherwise the
// name is brought to the ANSI code page and compared with the label's bytes.
bool LuTfBiffFile::LabelIsName(std::u16string_view name) {
  const std::string_view label(reinterpret_cast<const char*>(record_.body + 8), record_.u16(6));
  std::u16string wide;
  if (declaredCodePage_ != 0 && labelToUtf16(label, declaredCodePage_, &wide)) return hcy::iequals(wide, name);
  std::string narrow;
  hcy::codePages().fromUtf16(hcy::kCpAcp, name, &narrow);
  return hcy::iequals(narrow, label);
}

// Checks that row 0 holds a label for each field, in column order and with the field's name. On a
// match the stream stays behind the last name; on any difference it goes back to the start, so
// that the cells are read as data.
bool LuTfBiffFile::CheckHeaderRow(const char16_t* names, bool* namesRow) {
  *namesRow = false;
  if (names == nullptr || !stream_) return false;
  uint64_t start = 0;
  if (!Tell(&start)) return false;
  bool all = true;
  for (uint32_t i = 0; i < fieldCount_; ++i) {
    if (!NextCellRecord(1)) return false;
    // The record's own row number is tested, without currentRow_, because the names stand in row 0
    // of each worksheet.
    if (endOfData_ || record_.u16(0) != 0 || record_.u16(2) != i || record_.type != kLabel) {
      all = false;
      break;
    }
    // The names lie in slots of fixed width, so field 2 starts at 2 * kLuTfFieldNameChars.
    const char16_t* name = names + size_t{i} * kLuTfFieldNameChars;
    if (!LabelIsName(std::u16string_view(name, hcy::wideLength(name)))) {
      all = false;
      break;
    }
  }
  if (all) {
    *namesRow = true;
    return true;
  }
  return SeekTo(start);
}
