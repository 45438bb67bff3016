/*
 * Writes and reads single-sheet BIFF3 and BIFF4 files cell by cell. A download writes the header
 * and a placeholder DIMENSIONS record, appends a record for each field that is not null, and on
 * closing goes back to fill in the real extent. An upload checks the first record, may test the
 * first row against the field names, then walks forward to each cell asked for, so requests must
 * come in rising row and column order. The sheet object carries the reading position, the last
 * record, the formats met and the transfer's options from call to call. The format class at the
 * end hands the layer's calls to the free functions.
 */
#include "pcfiles/formats/biff_worksheet.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/codepage_options.hpp"
#include "foundation/fcv_dbcs.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/requests.h"
#include "hcytfutl/settings.h"
#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/formats/biff_records.hpp"
#include "platform/codepages.hpp"

namespace b = hcy::biff;

namespace {

constexpr uint16_t kBof3 = 0x0209, kBof4 = 0x0409;
constexpr uint16_t kFormat3 = 0x001E, kFormat4 = 0x041E;
constexpr uint16_t kXf3 = 0x0243, kXf4 = 0x0443;
constexpr uint16_t kFormula3 = 0x0206, kFormula4 = 0x0406;
constexpr uint16_t kBuiltInFormatCount = 0x0056, kStyle = 0x0293;
constexpr uint16_t kWorksheetType = 0x10;
constexpr uint16_t kHostDate = 384, kHostTime = 388;

// A write that stores fewer bytes than the record has counts as a failure.
bool writeRecord(LuTfMessageReporter* reporter, hcy::BiffWorksheet& o, const std::string& bytes) {
  return luTfFileWrite(o.file, reporter, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
}

// One XF record of the header: style XFs 0-14, the cell XF 15.
std::string xfRecord(uint8_t version, uint8_t font, bool cell, uint8_t used) {
  // Both versions come to a 12-byte body; they differ in the four bytes after the font and format
  // indexes.
  std::string body;
  body.push_back(static_cast<char>(font));
  body.push_back(0);  // format 0, "General"
  if (version == 3) {
    body.push_back(static_cast<char>(cell ? 0x01 : 0x05));  // locked; style
    body.push_back(static_cast<char>(used));
    b::put16(body, cell ? 0x0000 : 0xFFF0);  // general alignment; parent XF
  } else {
    // One word holds what BIFF3 spreads over two fields: the flags in the low four bits (1 or 5)
    // and the parent XF in the upper twelve (0 or 0xFFF).
    b::put16(body, cell ? 0x0001 : 0xFFF5);
    body.push_back(0x20);  // general, bottom
    body.push_back(static_cast<char>(used));
  }
  b::put16(body, 0xCE00);
  b::put32(body, 0);
  return b::record(version == 3 ? kXf3 : kXf4, body);
}

// The page of a transfer's narrow text when labels must be turned from or into the ANSI page, else 0.
uint32_t labelTextPage(uint32_t option, uint32_t otherCcsid) {
  // An unknown page comes back as 0 and leads to 0 here too, so labels then pass through
  // unconverted.
  const uint32_t page = b::narrowTextPage(option, otherCcsid);
  return page != 0 && page != b::windowsPageOf(hcy::ansiCcsid()) ? page : 0;
}

// The header goes out in one write and ends where the DIMENSIONS record starts, a position
// luTfBiff3Create notes right after this call.
bool writeHeader(LuTfMessageReporter* reporter, hcy::BiffWorksheet& o) {
  const bool v3 = o.version == 3;
  std::string out;
  // The explicit length keeps the zero bytes, at which a plain C string would end. Bytes 2 and 3
  // hold the worksheet type that luTfBiff3Open tests.
  out += b::record(v3 ? kBof3 : kBof4, std::string("\x00\x00\x10\x00\x00\x00", 6));
  out += b::record(kBuiltInFormatCount, std::string("\x01\x00", 2));
  // The text follows its length byte; BIFF4 has two more bytes in front, which collectFormats
  // skips when it reads such a record.
  out += v3 ? b::record(kFormat3, std::string("\x07General", 8))
            : b::record(kFormat4, std::string("\x00\x00\x07General", 10));
  // Cells name their XF by its position in this list, so all 16 must be written in order for index
  // 15 to be the cell XF.
  for (int i = 0; i < 16; ++i) {
    const uint8_t font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
    const uint8_t used = (i == 0 || i == 15) ? 0x00 : 0xF4;
    out += xfRecord(o.version, font, i == 15, used);
  }
  out += b::record(kStyle, std::string("\x00\x80\x00\xFF", 4));
  return writeRecord(reporter, o, out);
}

// Reading goes through a block of the file held in memory: the walk to a cell and its look-ahead seek
// back over a record or two, which stay inside the block.
uint32_t tell(hcy::BiffWorksheet& o) {
  // This is the logical position. The file itself stands at the end of the block, because whole
  // blocks are read ahead.
  return o.bufferStart + o.bufferPos;
}
// With a block of 500 bytes from position 1000, every target from 1000 to 1500 just moves
// bufferPos. The end, 1500, belongs to it: the file stands there, and the next read loads the
// following block.
bool seekTo(hcy::BiffWorksheet& o, uint32_t at) {
  if (at >= o.bufferStart && at - o.bufferStart <= o.buffer.size()) {
    o.bufferPos = at - o.bufferStart;
    return true;
  }
  if (luTfFileSeek(o.file, static_cast<int32_t>(at), hcy::kFileBegin) == kLuTfInvalidFilePosition)
    return false;
  o.bufferStart = at;
  o.bufferPos = 0;
  // The old block must go, or the next read would hand out its bytes as if they came from the new
  // position.
  o.buffer.clear();
  return true;
}
// Up to n bytes from the reading position; fewer at the end of the file.
bool readBytes(LuTfMessageReporter* reporter, hcy::BiffWorksheet& o, uint8_t* out, uint32_t n,
               uint32_t* got) {
  *got = 0;
  while (*got < n) {
    if (o.bufferPos == o.buffer.size()) {
      // Worked out before the resize below changes the size it depends on.
      const uint32_t next = o.bufferStart + static_cast<uint32_t>(o.buffer.size());
      o.buffer.resize(hcy::BiffWorksheet::kReadBlock);
      uint32_t read = 0;
      if (!luTfFileRead(o.file, reporter, o.buffer.data(), hcy::BiffWorksheet::kReadBlock, &read)) {
        // The emptied block starts at the place where the failed read began, so tell() still gives
        // the same position.
        o.buffer.clear();
        o.bufferStart = next;
        o.bufferPos = 0;
        return false;
      }
      o.buffer.resize(read);
      o.bufferStart = next;
      o.bufferPos = 0;
      // Nothing read means the end of the file. That is a success with *got below n, and
      // readRecord turns it into the end of the data.
      if (read == 0) return true;
    }
    const uint32_t step = std::min<uint32_t>(n - *got, static_cast<uint32_t>(o.buffer.size()) - o.bufferPos);
    std::memcpy(out + *got, o.buffer.data() + o.bufferPos, step);
    o.bufferPos += step;
    *got += step;
  }
  return true;
}

// Reads the next record into the object; a short read or EOF ends the data. A record too long for
// the buffer is passed over whole (it is never a cell of this form).
bool readRecord(LuTfMessageReporter* reporter, hcy::BiffWorksheet& o) {
  uint8_t header[4];
  uint32_t got = 0;
  if (!readBytes(reporter, o, header, 4, &got)) return false;
  if (got < 4) {
    o.end = true;
    return true;
  }
  o.recType = b::get16(header);
  o.recLength = b::get16(header + 2);
  // The position is now behind the EOF header. A caller that may ask again has to seek back before
  // it, as luTfBiff3ReadCell does.
  if (o.recType == b::kEof) {
    o.end = true;
    return true;
  }
  if (o.recLength > hcy::BiffWorksheet::kBodyRoom) {
    if (!seekTo(o, tell(o) + o.recLength)) return false;
    // Type 0 matches no cell and no format record, so nextCell simply goes on to the following
    // record.
    o.recType = 0;
    o.recLength = 0;
    return true;
  }
  if (o.recLength > 0) {
    if (!readBytes(reporter, o, o.body, o.recLength, &got)) return false;
    if (got < o.recLength) {
      o.end = true;
      return true;
    }
  }
  // Bytes a short record lacks read as zero, never as those of an earlier record.
  std::memset(o.body + o.recLength, 0, std::min<size_t>(16, hcy::BiffWorksheet::kBodyRoom - o.recLength));
  return true;
}

// Six bytes cover the row, column and XF index at the start of a cell record, which the code after
// this reads without testing the length again.
bool isCellRecord(const hcy::BiffWorksheet& o) {
  switch (o.recType) {
    case b::kBlank:
    case b::kNumber:
    case b::kLabel:
    case b::kBoolErr:
    case b::kRk:
    case kFormula3:
      return o.recLength >= 6;
    // The BIFF4 formula type counts as a cell in a BIFF4 file alone, while the BIFF3 type above is
    // taken in both.
    case kFormula4:
      return o.recLength >= 6 && o.fileVersion == 4;
    default:
      return false;
  }
}

// Builds the tables that tell a date cell from a plain number. A cell gives an XF index, the XF
// gives a format index, and that is looked up among the formats recognised as date or time.
void collectFormats(hcy::BiffWorksheet& o) {
  const bool v4 = o.fileVersion == 4;
  if (o.recType == (v4 ? kXf4 : kXf3) && o.recLength >= 2) {
    // XF records carry no number of their own; the order of arrival is the index that cells use.
    // Byte 1 is the format index, as in xfRecord.
    o.xfFormats.push_back(o.body[1]);
  } else if (o.recType == (v4 ? kFormat4 : kFormat3)) {
    const size_t at = v4 ? 2 : 0;
    if (o.recLength > at) {
      // The text's own length byte is held to what the record really contains.
      const size_t n = std::min<size_t>(o.body[at], o.recLength - at - 1);
      const std::string_view text(reinterpret_cast<const char*>(o.body + at + 1), n);
      if (b::isDateFormatText(text, b::FormatList::kWorksheet)) o.dateFormats.push_back(o.formatCount);
      if (b::isTimeFormatText(text, b::FormatList::kWorksheet)) o.timeFormats.push_back(o.formatCount);
    }
    // Counts empty and unrecognised formats too, because an XF refers to a format by position. If
    // the third FORMAT is a date, 2 goes into dateFormats, and cells whose XF has format 2 are
    // dates.
    ++o.formatCount;
  }
}

// Reads records up to the next cell record, or to the end of the data.
bool nextCell(LuTfMessageReporter* reporter, hcy::BiffWorksheet& o) {
  for (;;) {
    // Cleared for each record, so that afterwards the flag speaks of the latest read alone.
    o.end = false;
    if (!readRecord(reporter, o)) return false;
    if (o.end) return true;
    // Done before the cell test, since format records are not cells and would otherwise be passed
    // over unseen.
    if (o.convertDates) collectFormats(o);
    if (!isCellRecord(o)) continue;
    if (o.recType == b::kLabel) {
      // Texts above 256 bytes are cut to 255; the length never runs past the record.
      size_t n = std::min<size_t>(b::get16(o.body + 6), o.recLength >= 8 ? o.recLength - 8u : 0u);
      if (n > 256) n = 255;
      // Later code takes the length from these two bytes again, so the bounded value is put back.
      // A 20-byte record that claims 300 characters ends up with 12.
      o.body[6] = static_cast<uint8_t>(n & 0xFF);
      o.body[7] = static_cast<uint8_t>(n >> 8);
      o.body[8 + n] = 0;
    }
    return true;
  }
}

int32_t recordRow(const hcy::BiffWorksheet& o) {
  return static_cast<int16_t>(b::get16(o.body));
}
int32_t recordColumn(const hcy::BiffWorksheet& o) {
  return static_cast<int16_t>(b::get16(o.body + 2));
}

// False for an XF index beyond those collected; the cell is then neither date nor time and its
// value is given as a number.
bool formatOfXf(const hcy::BiffWorksheet& o, uint16_t xf, uint16_t* format) {
  if (xf >= o.xfFormats.size()) return false;
  *format = o.xfFormats[xf];
  return true;
}
bool isDateXf(const hcy::BiffWorksheet& o, uint16_t xf) {
  uint16_t f;
  if (!formatOfXf(o, xf, &f)) return false;
  return b::isBuiltInDate(f) ||
         std::find(o.dateFormats.begin(), o.dateFormats.end(), f) != o.dateFormats.end();
}
bool isTimeXf(const hcy::BiffWorksheet& o, uint16_t xf) {
  uint16_t f;
  if (!formatOfXf(o, xf, &f)) return false;
  return b::isBuiltInTime(f) ||
         std::find(o.timeFormats.begin(), o.timeFormats.end(), f) != o.timeFormats.end();
}

// The value buffer must have kLuTfPcValueBuffer bytes. Longer text is cut to leave room for the
// ending zero, which valueLength does not count. The field's type is overwritten, so the caller
// must look at it again after the read.
void giveText(void* value, LuTfFieldDesc* field, uint16_t type, const std::string& text) {
  const size_t n = std::min(text.size(), kLuTfPcValueBuffer - 1);
  std::memcpy(value, text.data(), n);
  static_cast<char*>(value)[n] = 0;
  field->type = type;
  field->scale = 0;
  field->valueLength = n;
}

// The value of a NUMBER, RK or FORMULA cell in the form the field asks for.
void giveNumber(hcy::BiffWorksheet& o, double v, void* value, LuTfFieldDesc* field) {
  std::string text;
  if (o.numbersAsText && b::isTextHostType(field->sqlType, false)) {
    giveText(value, field, kLuTfFieldChar, b::formatNumber(v, static_cast<char>(o.decimalChar)));
  } else if (field->type == kLuTfFieldFloat4) {
    const float f = static_cast<float>(v);
    std::memcpy(value, &f, sizeof f);
    field->valueLength = sizeof f;
  } else if (field->type == kLuTfFieldFloat8 || field->type == kLuTfFieldDecFloat) {
    std::memcpy(value, &v, sizeof v);
    // The conversion is part of the condition, so a serial number it cannot turn into text falls
    // through to the number text at the end.
    field->valueLength = sizeof v;
  } else if (o.convertDates && field->sqlType == kHostDate && isDateXf(o, b::get16(o.body + 4)) &&
             o.dates.date(v, &text)) {
    giveText(value, field, kLuTfFieldChar, text);
  } else if (o.convertDates && field->sqlType == kHostTime && isTimeXf(o, b::get16(o.body + 4)) &&
             o.dates.time(v, &text)) {
    giveText(value, field, kLuTfFieldChar, text);
  } else {
    // The field's length serves as the number of decimals: 1234.5 with length 5 and a comma as
    // decimal char becomes "1,23450E+03".
    giveText(value, field, kLuTfFieldNumericText,
             b::exponentText(v, field->length, static_cast<char>(o.decimalChar)));
  }
}

}  // namespace

// Closes the file without finishing it. The EOF record and the real extent are written by
// luTfBiff3Close, which a download must call first.
hcy::BiffWorksheet::~BiffWorksheet() {
  luTfFileClose(file);
}

// Null means that memory ran out and the message has already been given.
template <class T>
static T* newWorksheet(LuTfMessageReporter* reporter) {
  T* o = new (std::nothrow) T();
  if (o == nullptr) hcy::reportOutOfMemory(reporter);
  return o;
}
LuTfBiff3File* luTfBiff3New(LuTfMessageReporter* reporter) {
  return newWorksheet<LuTfBiff3File>(reporter);
}
LuTfBiff4File* luTfBiff4New(LuTfMessageReporter* reporter) {
  return newWorksheet<LuTfBiff4File>(reporter);
}

bool luTfBiff3SetDecimalChar(hcy::BiffWorksheet* o, uint8_t c) {
  // A zero char stands for "not set" and becomes a point.
  if (o) o->decimalChar = c ? c : '.';
  return true;
}

bool luTfBiff3Create(LuTfMessageReporter* reporter, hcy::BiffWorksheet* o, const char16_t* name,
                     uint32_t fieldCount) {
  if (o == nullptr) return false;
  o->fieldCount = fieldCount;
  o->rowExtent = 0;
  if (!luTfFileOpen(o->file, reporter, name, hcy::kGenericWrite, 0, hcy::kCreateAlways, 0)) return false;
  if (!writeHeader(reporter, *o)) return false;
  // The number of rows is known at the end only, so an empty DIMENSIONS record holds the place and
  // luTfBiff3Close overwrites it from this position.
  o->dimensionsPos = luTfFileTell(o->file);
  if (o->dimensionsPos == kLuTfInvalidFilePosition) return false;
  return writeRecord(reporter, *o, b::dimensions16(0, 0));
}

bool luTfBiff3WriteCell(LuTfMessageReporter* reporter, hcy::BiffWorksheet* o, const LuTfFieldDesc& field,
                        const void* value, uint16_t column, uint32_t row, bool decFloatAsText) {
  if (o == nullptr) return false;
  // A null leaves no record at all; when the file is read, the gap is what marks the cell as
  // empty.
  if (field.nullIndicator) return true;
  const auto* bytes = static_cast<const char*>(value);
  size_t length = static_cast<size_t>(std::min<uint64_t>(field.valueLength, kLuTfPcValueBuffer));
  const uint16_t r = static_cast<uint16_t>(row);
  std::string out;
  bool label = false;
  double number = 0;
  switch (field.type) {
    case kLuTfFieldChar:
      label = true;
      break;
    case kLuTfFieldNumericText:
      // A text that holds no number is kept as a label rather than written as a 0 that was never there.
      label = !b::numberFromText(std::string_view(bytes, length), static_cast<char>(o->decimalChar), &number);
      break;
    case kLuTfFieldFloat4:
    case kLuTfFieldFloat8:
      number = b::floatValue(field.type, value);
      break;
    // The value is either text or an 8-byte double here, and the caller's flag must match what the
    // buffer holds.
    case kLuTfFieldDecFloat:
      if (decFloatAsText) {
        label = true;
      } else {
        std::memcpy(&number, value, sizeof number);
      }
      break;
    default:
      b::refuseFieldType(reporter);
      return false;
  }
  std::string shorter;
  // Converted before the limit is tested, because the limit counts bytes and a conversion can
  // change their number.
  if (label && o->textPage != 0) {
    shorter = b::textInPage(std::string_view(bytes, length), o->textPage, hcy::kCpAcp);
    bytes = shorter.data();
    length = shorter.size();
  }
  if (label && field.type == kLuTfFieldDecFloat && length > b::kLabelLimit) {
    // A decimal float of more digits than a label holds keeps its value in the exponent form.
    shorter = b::decimalExponentText(std::string_view(bytes, length));
    // The view passed above may point into `shorter` itself. That works because the result is a
    // new string, finished before the assignment replaces the old one.
    bytes = shorter.data();
    length = shorter.size();
  }
  if (label) {
    size_t k = length;
    if (k > b::kLabelLimit) {
      // Reached when neither the conversion nor the exponent form brought the text within the
      // limit. A refusal ends the call before anything is written.
      if (!hcy::biffAcceptCut(reporter, &o->cutAccepted)) return false;
      k = luTfMbcsFitLength(std::string_view(bytes, k), b::kLabelLimit);
    }
    out = b::labelRecord(r, column, std::string_view(bytes, k));
  } else {
    out = b::numberRecord(r, column, number);
  }
  if (!writeRecord(reporter, *o, out)) return false;
  // The extent is a count, so row 4 makes it 5, and the maximum keeps it from shrinking if a lower
  // row follows. A failed write does not get here.
  o->rowExtent = std::max(o->rowExtent, row + 1);
  return true;
}

bool luTfBiff3Close(LuTfMessageReporter* reporter, hcy::BiffWorksheet* o) {
  if (o == nullptr) return false;
  bool ok = true;
  // A file opened for reading is just closed.
  if (o->file.isOpen() && (o->file.access & hcy::kGenericWrite) != 0) {
    // EOF must go first, while the position is still at the end of the cells; the seek then moves
    // back to the placeholder.
    const bool eof = writeRecord(reporter, *o, b::record(b::kEof, {}));
    ok = eof &&
         luTfFileSeek(o->file, static_cast<int32_t>(o->dimensionsPos), hcy::kFileBegin, reporter) !=
             kLuTfInvalidFilePosition &&
         writeRecord(reporter, *o, b::dimensions16(o->rowExtent, o->fieldCount));
  }
  // The close stands on the left of && so that it runs even when an earlier step failed.
  ok = luTfFileClose(o->file, reporter) && ok;
  return ok;
}

bool luTfBiff3Open(LuTfMessageReporter* reporter, hcy::BiffWorksheet* o, const char16_t* name,
                   uint32_t fieldCount) {
  if (o == nullptr) return false;
  o->fieldCount = fieldCount;
  if (!luTfFileOpen(o->file, reporter, name, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0))
    return false;
  o->end = false;
  o->buffer.clear();
  o->bufferStart = o->bufferPos = 0;
  // The first record has to be a BIFF3 or BIFF4 BOF of the worksheet type; an empty file fails the
  // test through o->end.
  if (!readRecord(reporter, *o)) return false;
  if (o->end || (o->recType != kBof3 && o->recType != kBof4) || o->recLength < 4 ||
      b::get16(o->body + 2) != kWorksheetType) {
    b::refuseNotThisType(reporter);
    return false;
  }
  // The version comes from the file and not from the object's own type, so either object reads
  // both forms.
  o->fileVersion = o->recType == kBof4 ? 4 : 3;
  return true;
}

// Walks forward from the current position to the wanted cell, delivers it or reports it empty,
// then looks one cell ahead to see whether the row is finished.
bool luTfBiff3ReadCell(LuTfMessageReporter* reporter, hcy::BiffWorksheet* o, void* value,
                       LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row, uint32_t mode) {
  if (o == nullptr || value == nullptr || field == nullptr || status == nullptr || !o->file.isOpen())
    return false;
  // Mode 0 notes where this read starts, and mode 1 returns there to read the same cell again.
  // Other modes read on from where the last call stopped.
  if (mode == 0) {
    o->savePoint = tell(*o);
    if (o->savePoint == kLuTfInvalidFilePosition) return false;
  } else if (mode == 1 && !seekTo(*o, o->savePoint)) {
    return false;
  }
  *status = 0;
  field->valueLength = 0;
  const int64_t wantRow = row, wantColumn = column;
  uint32_t p;
  // p is the start of the latest search step, kept so that a cell lying beyond the wanted one can
  // be given back. Asked for row 2, column 3, with cells in columns 1 and 5, the walk stops at
  // column 5 and returns to p.
  do {
    p = tell(*o);
    if (!nextCell(reporter, *o)) return false;
  } while (!o->end && recordRow(*o) < wantRow);
  while (!o->end && recordRow(*o) == wantRow && recordColumn(*o) < wantColumn) {
    p = tell(*o);
    if (!nextCell(reporter, *o)) return false;
  }
  if (!o->end && recordRow(*o) == wantRow && recordColumn(*o) == wantColumn) {
    switch (o->recType) {
      case b::kNumber:
      case b::kRk:
      case kFormula3:
      case kFormula4: {
        luTfSetNumericColumn(column, 1);
        const bool formula = o->recType == kFormula3 || o->recType == kFormula4;
        // The 8-byte result starts at byte 6, so this is its top word; 0xFFFF there would make the
        // double a NaN, which leaves the pattern free as a mark.
        if (formula && b::get16(o->body + 12) == 0xFFFF) {
          *status |= kLuTfReadEmpty;  // a text, boolean or error result
          break;
        }
        const double v =
            o->recType == b::kRk ? hcy::biffDecodeRk(b::get32(o->body + 6)) : b::getDouble(o->body + 6);
        giveNumber(*o, v, value, field);
        break;
      }
      case b::kLabel: {
        luTfSetNumericColumn(column, 0);
        const size_t n = b::get16(o->body + 6);
        // A decimal float field keeps its type although the value handed over is text.
        if (field->type != kLuTfFieldDecFloat) field->type = kLuTfFieldChar;
        field->scale = 0;
        if (o->textPage != 0) {
          const std::string text = b::textInPage(std::string_view(reinterpret_cast<const char*>(o->body + 8), n),
                                          hcy::kCpAcp, o->textPage);
          const size_t k = std::min(text.size(), kLuTfPcValueBuffer - 1);
          std::memcpy(value, text.data(), k);
          field->valueLength = k;
          break;
        }
        // No ending zero is copied, so valueLength alone marks the end. nextCell has already
        // limited n to 256.
        std::memcpy(value, o->body + 8, n);
        field->valueLength = n;
        break;
      }
      // Blank, boolean and error cells are used up but deliver no value.
      default:
        *status |= kLuTfReadEmpty;
        break;
    }
  } else {
    if (o->end) *status |= kLuTfReadEndOfData;
    // The cell found belongs to a later request, so it must be read again then; without this step
    // it would be lost.
    if (!seekTo(*o, p)) return false;
    *status |= kLuTfReadEmpty;
  }
  // The look-ahead overwrites the record in the object, so the value has to be delivered before
  // this point.
  const uint32_t q = tell(*o);
  if (q == kLuTfInvalidFilePosition || !nextCell(reporter, *o)) return false;
  if (o->end || recordRow(*o) > wantRow) *status |= kLuTfReadEndOfRecord;
  // The end met while looking ahead is not this cell's concern. A later request runs into it again
  // and reports the end of the data itself.
  o->end = false;
  return seekTo(*o, q);
}

// The row matches when row 0 holds a label for each field, in columns 0, 1, 2 and so on without a
// gap, each equal to its name to the letter. After a match the position stays behind the last
// name, ready for the data.
bool luTfBiff3CheckHeaderRow(LuTfMessageReporter* reporter, hcy::BiffWorksheet* o, const char16_t* names,
                             uint8_t* flag) {
  if (o == nullptr || names == nullptr || flag == nullptr) return false;
  *flag = 0;
  const uint32_t start = tell(*o);
  if (start == kLuTfInvalidFilePosition) return false;
  bool matched = true;
  for (uint32_t i = 0; i < o->fieldCount; ++i) {
    if (!nextCell(reporter, *o)) return false;
    if (o->end || recordRow(*o) != 0 || recordColumn(*o) != static_cast<int32_t>(i) ||
        o->recType != b::kLabel) {
      matched = false;
      break;
    }
    std::u16string label;
    // The names lie in slots of equal width, each ended by a zero when shorter than its slot.
    const char16_t* name = names + static_cast<size_t>(i) * kLuTfFieldNameChars;
    const std::string_view text(reinterpret_cast<const char*>(o->body + 8), b::get16(o->body + 6));
    if (!hcy::codePages().toUtf16(hcy::kCpAcp, text, &label) ||
        label != std::u16string_view(name, hcy::wideLength(name))) {
      matched = false;
      break;
    }
  }
  o->end = false;
  if (matched) {
    *flag = 1;
    return true;
  }
  // Without a match the first row is data, so the cells read for the test are given back.
  return seekTo(*o, start);
}

bool luTfBiff3Free(LuTfMessageReporter* /*reporter*/, hcy::BiffWorksheet* o) {
  delete o;
  return true;
}

// -----------------------------------------------------------------------------------------------------
// The layer's format object.

namespace hcy {

// Takes over the sheet, which must not be null, as the methods below use it without a test.
BiffWorksheetFormat::BiffWorksheetFormat(const LuTfPcFileHandle& handle, std::unique_ptr<BiffWorksheet> sheet)
    : handle_(handle), sheet_(std::move(sheet)) {}

BiffWorksheetFormat::~BiffWorksheetFormat() = default;

void BiffWorksheetFormat::takeDownloadRequest(LuTfMessageReporter* reporter, LuTfReceiveRequest* request) {
  // When the request already accepts data warnings, starting at 1 means that biffAcceptCut does
  // not put its question to the user.
  sheet_->cutAccepted = acceptsDataWarnings(reporter, request->properties.ShowWarnings) ? 1 : 0;
  sheet_->textPage = labelTextPage(request->ConvType, request->OtherCCSID);
}

void BiffWorksheetFormat::takeUploadRequest(LuTfMessageReporter* /*reporter*/, LuTfSendRequest* request) {
  sheet_->numbersAsText = request->properties.AllowNumericsInChar;
  // Must be set before the first cell search, since nextCell collects formats as they pass and
  // does so with this option on.
  sheet_->convertDates = request->properties.ConvertExcelDateTime;
  sheet_->textPage = labelTextPage(request->ConvType, request->OtherCCSID);
}

bool BiffWorksheetFormat::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool /*replace*/) {
  luTfBiff3SetDecimalChar(sheet_.get(), handle_.decimalChar);
  // A negative field count is taken as 0.
  return luTfBiff3Create(reporter, sheet_.get(), name,
                         static_cast<uint32_t>(std::max(handle_.fieldCount(), 0)));
}

bool BiffWorksheetFormat::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  luTfBiff3SetDecimalChar(sheet_.get(), handle_.decimalChar);
  return luTfBiff3Open(reporter, sheet_.get(), name, static_cast<uint32_t>(std::max(handle_.fieldCount(), 0)));
}

bool BiffWorksheetFormat::writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field,
                                     const void* value, uint32_t column, uint32_t row, bool decFloatAsText) {
  return luTfBiff3WriteCell(reporter, sheet_.get(), field, value, static_cast<uint16_t>(column), row,
                            decFloatAsText);
}

bool BiffWorksheetFormat::readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field,
                                    uint32_t* status, uint32_t column, uint32_t row,
                                    LuTfSendRequest* /*request*/, uint32_t mode) {
  // The first row asked for fixes the shift. Without a names row, row 1 becomes sheet row 0; with
  // one, it becomes sheet row 1.
  return luTfBiff3ReadCell(reporter, sheet_.get(), value, field, status, column, callerRows_.sheetRow(row), mode);
}

bool BiffWorksheetFormat::checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool /*skip*/,
                                        bool* namesRow) {
  uint8_t flag = 0;
  const bool ok = luTfBiff3CheckHeaderRow(reporter, sheet_.get(), names, &flag);
  *namesRow = flag != 0;
  // The result counts until the first read, because the shift is fixed from then on.
  if (ok && !callerRows_.started) callerRows_.namesRow = *namesRow;
  return ok;
}

bool BiffWorksheetFormat::skipRestOfRecord(LuTfMessageReporter* /*reporter*/) {
  // Nothing to do: the next request for a higher row passes over the cells left in this one.
  return true;
}

bool BiffWorksheetFormat::closeFile(LuTfMessageReporter* reporter, uint32_t /*endCode*/) {
  return luTfBiff3Close(reporter, sheet_.get());
}

}  // namespace hcy
