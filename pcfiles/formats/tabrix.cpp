/*
 * Writes and reads worksheet files made of records, each a type word, a length word and a body,
 * low byte first. On a download the header sequence comes first, then one record for each cell
 * that is not null, and close adds the trailer and writes the first record again with the final
 * range. On an upload, open checks the first record, and readCell then looks for the asked row and
 * column in the stream of cells, stepping back when the cell is not there. LuTfTabrixFile holds
 * the state both directions share: sheet, row offset, read buffer and current record. TabrixFormat
 * owns that object and chooses the calls by file type. Cells must be asked for in file order,
 * since the reader passes over earlier ones.
 */
#include "pcfiles/formats/tabrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/number_text.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/settings.h"
#include "platform/codepages.hpp"
#include "platform/converters.hpp"
#include "platform/core.hpp"

namespace {

constexpr uint32_t kMsgCut = 11, kMsgFieldType = 12, kMsgNotThisType = 27, kMsgMoreSheets = 72,
                   kMsgCharactersLost = 77;
constexpr int32_t kIdOk = 1, kIdYes = 6;
constexpr uint16_t kRecBof = 0x0000, kRecEof = 0x0001, kRecLabel = 0x0016, kRecNumber2 = 0x0017,
                   kRecSmallNumber = 0x0018, kRecFormula2 = 0x0019, kRecPacked = 0x0025, kRecNumber3 = 0x0027,
                   kRecFormula3 = 0x0028;
// Digits after the point of a number read as text: the field's length, but no more than fits the
// 65 characters of number text ("-d." and "E+308" around them).
constexpr int kMaxExponentPrecision = 57;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  // Each byte is widened before its shift, so that a high byte of 0x80 or more does not reach the
  // sign bit of an int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

bool isApi(const LuTfMessageReporter* reporter) { return reporter && reporter->IsApiMode(); }

// A refusal of the format: queued with its code in API mode, shown otherwise.
void refuse(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code) {
  if (reporter) reporter->SetLastCode(code);
  hcy::reportOrShow(reporter, messageId, code);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On false, the pairs before the bad one are already in out; callers drop the buffer then.
bool appendHex(std::vector<uint8_t>& out, std::string_view hex) {
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Expects hex digits only, and no more than eight of them: "0016" gives 22.
uint32_t hexNumber(std::string_view hex) {
  uint32_t v = 0;
  for (char c : hex) v = v * 16 + static_cast<uint32_t>(hexDigit(c));
  return v;
}

// Runs a fixed sequence of items (see tabrix_sequences.cpp) into a byte buffer that starts at file
// position `base`; stops at "at(start)".
class SequenceWriter {
 public:
  SequenceWriter(uint32_t base, uint16_t pcFileType, uint32_t sheetNumber)
      : base_(base), type_(pcFileType), sheetNumber_(sheetNumber) {}

  // False on an item it does not know (a fault of the tables).
  bool run(std::string_view items, bool* atStart) {
    *atStart = false;
    size_t pos = 0;
    while (pos < items.size()) {
      size_t end = items.find(' ', pos);
      if (end == std::string_view::npos) end = items.size();
      const std::string_view item = items.substr(pos, end - pos);
      pos = end + 1;
      // Two blanks in a row give an empty item, which is passed over; step looks at the first
      // character and needs at least one.
      if (item.empty()) continue;
      if (item == "at(start)") {
        // Items after this one are not run.
        markEnd();
        *atStart = true;
        return true;
      }
      if (!step(item)) return false;
    }
    return true;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  uint32_t position() const { return base_ + static_cast<uint32_t>(cursor_); }
  void markEnd() {
    // Only the first call sets the end, with 0 meaning not yet set. It counts the bytes held and
    // not the cursor, so later patches inside the buffer leave it alone.
    if (end_ == 0) end_ = base_ + static_cast<uint32_t>(bytes_.size());
  }
  void write(const std::vector<uint8_t>& data) {
    // Writing overwrites from the cursor and appends once it reaches the end. This lets a sequence
    // go back with an "at" item and fill in positions that were unknown earlier.
    for (uint8_t b : data) {
      if (cursor_ < bytes_.size()) bytes_[cursor_] = b;
      else bytes_.push_back(b);
      ++cursor_;
    }
  }

  bool step(std::string_view item) {
    std::vector<uint8_t> data;
    if (item[0] == '+') {
      if (!appendHex(data, item.substr(1))) return false;
    } else if (item == "[names]") {
      names_ = position();
      static const char kNames13[] = "TBF\0TBF Property\0TBQ\0TBQ Property";  // 34 bytes with the last NUL
      static const char kNames3[] = "TBX\0TBX Property";                      // 17 bytes
      const char* names = type_ == kLuTfPcTabrix2 ? kNames13 : kNames3;
      const size_t length = type_ == kLuTfPcTabrix2 ? sizeof kNames13 : sizeof kNames3;
      data.assign(names, names + length);
    } else if (item == "[fill]") {
      const uint32_t align = type_ == kLuTfPcTabrix2 ? 2 : 4;
      const uint8_t fill = type_ == kLuTfPcTabrix2 ? 0x00 : 0xFF;
      // Pads up to the next multiple of align, counted in file positions and not in buffer
      // offsets. At position 30 an alignment of 4 adds two bytes, and at 32 it adds none.
      for (uint32_t p = position(); p % align != 0; ++p) data.push_back(fill);
      write(data);
      // Taken after the padding is written, which is why this item does its own write and returns.
      // The marks {A} and at(A+n) count from here.
      fillEnd_ = position();
      return true;
    } else if (item.front() == '{' && item.back() == '}') {
      // A mark writes a file position as four bytes. It yields what is known so far, so the item
      // that sets a position must stand before its mark, or 0 is written. With the names at 1000,
      // {N+4} writes 1004.
      const std::string_view mark = item.substr(1, item.size() - 2);
      uint32_t value = 0;
      if (mark == "A") value = fillEnd_;
      else if (mark == "B") value = secondBof_;
      else if (mark == "N") value = names_;
      else if (mark.substr(0, 2) == "N+") value = names_ + static_cast<uint32_t>(std::stoul(std::string(mark.substr(2))));
      else if (mark == "E-1") {
        // Fixes the end now if nothing has done so yet; the value is the position of the last byte
        // before it.
        markEnd();
        value = end_ - 1;
      } else {
        return false;
      }
      put32(data, value);
    } else if (item.substr(0, 5) == "at(A+" && item.back() == ')') {
      // The end is recorded before the cursor goes back to patch earlier bytes.
      markEnd();
      const uint32_t to = fillEnd_ + static_cast<uint32_t>(std::stoul(std::string(item.substr(5, item.size() - 6))));
      // The target must lie within the bytes held. Their very end is allowed and means appending.
      if (to < base_ || to - base_ > bytes_.size()) return false;
      cursor_ = to - base_;
      return true;
    } else {
      // A record: its type, and its body after a colon.
      const size_t colon = item.find(':');
      // Without a colon the whole item is the type and the body stays empty. "0016:4100" becomes
      // the bytes 16 00 02 00 41 00: type, length 2, body.
      const std::string_view type = item.substr(0, colon);
      if (type.size() != 4) return false;
      std::vector<uint8_t> body;
      if (colon != std::string_view::npos && !appendHex(body, item.substr(colon + 1))) return false;
      const uint16_t recordType = static_cast<uint16_t>(hexNumber(type));
      // A header starts at base 0, so its own first record is not noted here. In a trailer the
      // position serves the mark {B}.
      if (recordType == kRecBof && base_ != 0) {
        // The trailer's second first record of type 13 carries the last sheet number in body byte 9.
        secondBof_ = position();
        if (type_ == kLuTfPcTabrix2 && body.size() > 9) body[9] = static_cast<uint8_t>(sheetNumber_);
      }
      put16(data, recordType);
      put16(data, static_cast<uint32_t>(body.size()));
      data.insert(data.end(), body.begin(), body.end());
    }
    write(data);
    return true;
  }

  uint32_t base_;
  uint16_t type_;
  uint32_t sheetNumber_;
  std::vector<uint8_t> bytes_;
  size_t cursor_ = 0;
  uint32_t names_ = 0, fillEnd_ = 0, secondBof_ = 0, end_ = 0;
};

// The body of the header's first record.
std::vector<uint8_t> headerBof(uint16_t pcFileType) {
  // Relies on the header sequence starting with an item of the form type:body, whose hex digits
  // lie between the first colon and the first blank.
  const std::string items = hcy::tabrixHeaderItems(pcFileType);
  const size_t colon = items.find(':');
  const size_t end = items.find(' ');
  std::vector<uint8_t> body;
  appendHex(body, std::string_view(items).substr(colon + 1, end - colon - 1));
  return body;
}

bool writeBytes(LuTfMessageReporter* reporter, LuTfFileRecord& file, const std::vector<uint8_t>& bytes) {
  // A short write counts as a failure, just like an error.
  return luTfFileWrite(file, reporter, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
}

std::u16string wideNumber(uint64_t n) { return hcy::wideDecimal(static_cast<int64_t>(n)); }

// Message 77 for the first lost characters of the file; true when the transfer goes on.
bool charactersLost(LuTfMessageReporter* reporter, LuTfTabrixFile* o, uint32_t column, uint32_t row) {
  if (o->conversionWarningShown) return true;
  if (reporter) reporter->SetLastCode(kLuTfRcCharactersLost);
  // People count rows and columns from 1. The sum is made in 64 bits so that the highest number
  // does not wrap to 0.
  const std::u16string c = wideNumber(uint64_t{column} + 1), r = wideNumber(uint64_t{row} + 1);
  if (luTfShowMessageInsert2(reporter, kMsgCharactersLost, 0, hcy::kBoxOkCancelWarning, c.c_str(), r.c_str(),
                             nullptr) != kIdOk)
    return false;
  // Set only after OK, so that later losses pass without a question. After Cancel the transfer
  // stops and the flag stays clear.
  o->conversionWarningShown = 1;
  return true;
}

// Text through the module's converters: from the PC's code page to the worksheet's groups or back.
// *lost tells whether characters were lost; false when the converter is not loaded.
bool convertText(LuTfTabrixFile* o, bool toSheet, const std::string& text, uint32_t size, std::string* out,
                 bool* lost) {
  *lost = false;
  out->clear();
  if (!o->converterLibrary || !o->convertEntry || !o->finishEntry) return false;
  // At least two bytes, and zeroed, so that the buffer reads as an empty string if the converter
  // writes nothing.
  std::vector<char> buffer(size < 2 ? 2 : size, 0);
  uint32_t words[4] = {};
  const uint32_t from = toSheet ? o->converterHandle : o->secondConverterHandle;
  const uint32_t to = toSheet ? o->secondConverterHandle : o->converterHandle;
  const uint32_t rc = o->converterLibrary->convert(from, to, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                   text.c_str(), words);
  uint32_t length = 0;
  o->converterLibrary->finish(to, buffer.data(), &length);
  // The length counts the closing NUL, so 1 means empty text. A length of 0 or one beyond the
  // buffer is treated as empty too, which keeps the assign below within bounds.
  if (length == 0 || length > buffer.size()) length = 1;
  out->assign(buffer.data(), length - 1);
  // The buffers are sized so that only lost characters make the call fail.
  *lost = (words[0] & hcy::kStrcvLostCharacters) != 0 || rc != 0;
  return true;
}

bool writeCellRecord(LuTfMessageReporter* reporter, LuTfTabrixFile* o, uint16_t type, uint32_t column,
                     const std::vector<uint8_t>& value) {
  LuTfTabrixRecord r;
  r.type = type;
  std::vector<uint8_t> body;
  // The address takes four bytes: the row as a word, then sheet and column as one byte each. Row
  // 258 of sheet 0, column 3, gives 02 01 00 03.
  put16(body, o->rowInSheet);
  body.push_back(static_cast<uint8_t>(o->sheetNumber));
  body.push_back(static_cast<uint8_t>(column));
  body.insert(body.end(), value.begin(), value.end());
  // Checked before the copy, as the body of the record is a fixed array.
  if (body.size() > kLuTfTabrixBodyRoom) return false;
  r.length = static_cast<uint16_t>(body.size());
  std::memcpy(r.body, body.data(), body.size());
  return luTfTabrixWriteRecord(reporter, o->file, r);
}

bool writeCell(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const LuTfFieldDesc& field, const void* value,
               uint32_t column, uint32_t row, bool decFloatAsText) {
  if (o == nullptr) return false;
  // With no field count, each field counts as the last of its row.
  const bool lastOfRow = o->fieldCount == 0 || column + 1 >= o->fieldCount;
  // The row within the sheet advances with the last field of each row, written or null.
  struct RowEnd {
    LuTfTabrixFile* o;
    bool last;
    // Runs on every return below, so null fields and failed writes advance the row as well. The
    // address of the cell is built before that, with the row still unchanged.
    ~RowEnd() {
      if (last) ++o->rowInSheet;
    }
  } rowEnd{o, lastOfRow};
  // No record is written for a null field. The reader finds no cell at that address and reports
  // the field as empty.
  if (field.nullIndicator) return true;
  const size_t length = static_cast<size_t>(field.valueLength);
  const char* bytes = static_cast<const char*>(value);
  const bool v2 = o->pcFileType == kLuTfPcTabrix2;
  // A decimal float counts as a number or as text depending on decFloatAsText. As a number its
  // value is taken as the eight bytes of a double.
  const bool number = field.type == kLuTfFieldNumericText || field.type == kLuTfFieldFloat4 ||
                      field.type == kLuTfFieldFloat8 || (field.type == kLuTfFieldDecFloat && !decFloatAsText);
  const bool text = field.type == kLuTfFieldChar || (field.type == kLuTfFieldDecFloat && decFloatAsText);
  bool ok = false;
  if (number) {
    double d = 0;
    if (field.type == kLuTfFieldNumericText) {
      std::string t(bytes, length);
      for (char& c : t)
        if (c == static_cast<char>(o->decimalChar)) c = '.';
      // Text that cannot be parsed as a number is written as 0, and the transfer goes on.
      if (!hcy::parseDouble(t, '.', &d)) d = 0;
    } else if (field.type == kLuTfFieldFloat4) {
      float f = 0;
      std::memcpy(&f, bytes, sizeof f);
      d = f;
    } else {
      std::memcpy(&d, bytes, sizeof d);
    }
    std::vector<uint8_t> v;
    // The older type stores numbers in ten bytes, the others as the eight bytes of the double;
    // cellNumber reads both back by record type.
    if (v2) {
      uint8_t ext[10];
      hcy::tabrixExtendedFromDouble(d, ext);
      v.assign(ext, ext + 10);
    } else {
      uint8_t raw[8];
      std::memcpy(raw, &d, 8);
      v.assign(raw, raw + 8);
    }
    ok = writeCellRecord(reporter, o, v2 ? kRecNumber2 : kRecNumber3, column, v);
  } else if (text) {
    std::string in(bytes, length);
    // Text ends at its first NUL even when valueLength is larger, because the converter is given a
    // C string.
    in.resize(std::strlen(in.c_str()));
    std::string converted;
    bool lost = false;
    // Twice the value's length, and room for the NUL: a character from another group takes a group
    // byte and its own.
    if (!in.empty() && !convertText(o, true, in, static_cast<uint32_t>(2 * in.size() + 1), &converted, &lost))
      return false;
    if (lost && !charactersLost(reporter, o, column, row)) return false;
    if (converted.size() > kLuTfTabrixMaxText) {
      // Cut at a character boundary: converted again into the room of 511 bytes.
      bool again = false;
      // The room is meant to be too small here, so the flag in again would also report the cut
      // itself. It is not looked at; real losses were handled above.
      convertText(o, true, in, kLuTfTabrixMaxText + 1, &converted, &again);
      // In API mode each cut value is reported, and without accepted warnings it ends the write.
      // Otherwise only the first one asks the user.
      if (isApi(reporter)) {
        const bool accepted = (reporter->WarningOption() & kLuTfWarnAccept) != 0;
        reporter->ReportMessage(accepted ? hcy::kMessageClassWarning : hcy::kMessageClassError, kMsgCut,
                                kLuTfMessageFile, kLuTfRcValueCut, nullptr);
        if (!accepted) {
          reporter->SetLastCode(kLuTfRcValueCut);
          return false;
        }
      } else if (!o->cutWarningShown) {
        o->cutWarningShown = 1;
        if (luTfShowMessage(reporter ? reporter->OwnerWindow() : 0, kMsgCut, hcy::kCaptionDataTransfer,
                            hcy::kBoxOkCancelWarning) != kIdOk)
          return false;
      }
    }
    std::vector<uint8_t> v;
    // A label is a prefix character, the text and a NUL. The converted bytes 61 62 are stored as
    // 27 61 62 00, and labelText skips the prefix when reading.
    v.push_back('\'');
    v.insert(v.end(), converted.begin(), converted.end());
    v.push_back(0);
    ok = writeCellRecord(reporter, o, kRecLabel, column, v);
  } else {
    refuse(reporter, kMsgFieldType, kLuTfRcFieldTypeNotAllowed);
    return false;
  }
  // The highest row with a written cell, plus one. A row of nulls at the end does not raise it.
  if (ok && row + 1 > o->rowsWritten) o->rowsWritten = row + 1;
  return ok;
}

bool create(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fieldCount,
            uint16_t type) {
  if (o == nullptr) return false;
  o->pcFileType = type;
  o->fieldCount = fieldCount;
  o->rowsWritten = o->sheetNumber = o->rowInSheet = 0;
  // The group of a new file comes from the PC's ANSI code page.
  o->codePageGroup = 0;
  // Loaded before the file is opened: opening replaces an existing file, which would be lost if
  // the converter then turned out to be missing.
  if (!luTfLoadStringConverter(reporter, o)) return false;
  if (!luTfFileOpen(o->file, reporter, name, hcy::kGenericWrite, 0, hcy::kCreateAlways, 0)) return false;
  SequenceWriter w(0, type, 0);
  bool atStart = false;
  if (!w.run(hcy::tabrixHeaderItems(type), &atStart)) return false;
  return writeBytes(reporter, o->file, w.bytes());
}

bool close(LuTfMessageReporter* reporter, LuTfTabrixFile* o) {
  if (o == nullptr) return false;
  // A file opened for reading gets no trailer, and one that is not open counts as closed already,
  // so a second close does no harm.
  if (!o->file.isOpen() || (o->file.access & hcy::kGenericWrite) == 0) {
    luTfFileClose(o->file);
    return true;
  }
  bool ok = false;
  // The trailer holds absolute file positions, so its writer must know where it starts. The flush
  // comes first, so that the position asked for is the one after the last cell.
  const uint32_t base = luTfFileFlush(o->file, reporter) ? luTfFileTell(o->file) : kLuTfInvalidFilePosition;
  SequenceWriter w(base, o->pcFileType, o->sheetNumber);
  bool atStart = false;
  if (base != kLuTfInvalidFilePosition && w.run(hcy::tabrixTrailerItems(o->pcFileType, o->sheetNumber + 1), &atStart) &&
      writeBytes(reporter, o->file, w.bytes()) &&
      luTfFileSeek(o->file, 0, hcy::kFileBegin, reporter) != kLuTfInvalidFilePosition) {
    LuTfTabrixRecord bof;
    // The new first record has the same body length as the one written at create, so it covers
    // that one exactly and the records behind it stay in place.
    const std::vector<uint8_t> body = headerBof(o->pcFileType);
    std::memcpy(bof.body, body.data(), body.size());
    bof.length = static_cast<uint16_t>(body.size());
    // The range of the sheet; a sheet without rows or fields keeps a range of one cell.
    const uint32_t lastRow = o->rowInSheet ? o->rowInSheet - 1 : 0;
    // Four fields end the range: last row as a word, last sheet, last column. With 300 rows
    // lastRow is 299, stored as 2B 01.
    bof.body[8] = static_cast<uint8_t>(lastRow);
    bof.body[9] = static_cast<uint8_t>(lastRow >> 8);
    bof.body[10] = static_cast<uint8_t>(o->sheetNumber);
    bof.body[11] = static_cast<uint8_t>(o->fieldCount ? o->fieldCount - 1 : 0);
    bof.body[16] = static_cast<uint8_t>(o->codePageGroup);
    ok = luTfTabrixWriteRecord(reporter, o->file, bof);
  }
  // The close stands on the left so that it runs even when an earlier step failed; with ok first
  // the file would stay open.
  ok = luTfFileClose(o->file, reporter) && ok;
  return ok;
}

bool open(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fieldCount,
          uint16_t type) {
  if (o == nullptr) return false;
  o->pcFileType = type;
  o->fieldCount = fieldCount;
  o->rowOffset = o->currentSheet = 0;
  o->fieldsRead = o->namesRowTaken = 0;
  if (!luTfFileOpen(o->file, reporter, name, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0))
    return false;
  bool end = false;
  if (!luTfTabrixReadRecord(reporter, o->file, &o->record, &end)) return false;
  const LuTfTabrixRecord& r = o->record;
  bool known = !end && r.type == kRecBof;
  // For the types other than the oldest, a first record of another type is accepted too when its
  // body starts with the bytes 03 10.
  if (!end && type != kLuTfPcTabrix2 && !known) known = r.length >= 2 && get16(r.body) == 0x1003;
  if (!known) {
    refuse(reporter, kMsgNotThisType, kLuTfRcWrongFileType);
    return false;
  }
  const uint8_t lastSheet = r.length > 10 ? r.body[10] : 0;
  // Asked at most once for the object, and only with a window to own the box. Yes reads all
  // sheets, any other answer only the first.
  if (lastSheet >= 1 && !isApi(reporter) && reporter && reporter->OwnerWindow() != 0 && !o->sheetsQuestionAnswered) {
    const int32_t answer = luTfShowMessage(reporter->OwnerWindow(), kMsgMoreSheets, hcy::kCaptionDataTransfer,
                                           hcy::kBoxYesNoQuestion);
    o->sheetsQuestionAnswered = 1;
    o->firstSheetOnly = answer == kIdYes ? 0 : 1;
  }
  o->codePageGroup = r.length > 16 ? r.body[16] : 0;
  // The cells are read through the read buffer from here on.
  o->bufferStart = luTfFileTell(o->file);
  o->bufferBytes = o->bufferPos = 0;
  // The buffer starts behind the first record, where the direct read left the file. From here on
  // only the buffered functions may move in the file, or position and seekTo would no longer match
  // it.
  if (o->bufferStart == kLuTfInvalidFilePosition) return false;
  return luTfLoadStringConverter(reporter, o) != 0;
}

// A cell record of the reader: its address and the record itself in o->record.
struct Cell {
  uint16_t row = 0;
  uint8_t sheet = 0;
  uint8_t column = 0;
};
enum class Next { kCell, kEnd, kError };

// Labels occur in all types, while the number and formula records differ between the oldest type
// and the later ones. Records of the other family are skipped by nextCell.
bool isCellRecord(uint16_t type, bool v2) {
  if (type == kRecLabel) return true;
  if (v2) return type == kRecNumber2 || type == kRecSmallNumber || type == kRecFormula2;
  return type == kRecPacked || type == kRecNumber3 || type == kRecFormula3;
}

constexpr uint32_t kReadBlock = 4096;

// The reader's position in the file.
uint32_t position(const LuTfTabrixFile* o) { return o->bufferStart + o->bufferPos; }

bool seekTo(LuTfTabrixFile* o, uint32_t to) {
  // A target inside the buffer only moves bufferPos, which keeps the many steps back in readCell
  // from reading the file again. With start 4096 and 4096 bytes held, 5000 gives offset 904. The
  // end, 8192, is accepted too and leads to a refill at the next read.
  if (to >= o->bufferStart && to - o->bufferStart <= o->bufferBytes) {
    o->bufferPos = to - o->bufferStart;
    return true;
  }
  // The file seek takes a signed 32-bit offset, so higher positions are refused instead of turning
  // negative.
  if (to > 0x7FFFFFFF || luTfFileSeek(o->file, static_cast<int32_t>(to), hcy::kFileBegin) == kLuTfInvalidFilePosition)
    return false;
  o->bufferStart = to;
  o->bufferBytes = o->bufferPos = 0;
  return true;
}

// Up to n bytes from the read buffer, refilled from the file; *got < n at the end of the file.
bool readBytes(LuTfMessageReporter* reporter, LuTfTabrixFile* o, uint8_t* out, uint32_t n, uint32_t* got) {
  *got = 0;
  if (o->readBuffer.size() < kReadBlock) o->readBuffer.assign(kReadBlock, 0);
  while (*got < n) {
    if (o->bufferPos == o->bufferBytes) {
      // Moving the start past the used bytes leaves position unchanged by a refill. It stays true
      // because the file itself stands at bufferStart plus bufferBytes.
      o->bufferStart += o->bufferBytes;
      o->bufferBytes = o->bufferPos = 0;
      uint32_t read = 0;
      if (!luTfFileRead(o->file, reporter, o->readBuffer.data(), kReadBlock, &read)) return false;
      // The end of the file is no error: the caller sees it from *got being less than n.
      if (read == 0) return true;
      o->bufferBytes = read;
    }
    const uint32_t take = std::min(n - *got, o->bufferBytes - o->bufferPos);
    // A null out passes over the bytes without copying, which is how long record bodies are
    // skipped.
    if (out) std::memcpy(out + *got, o->readBuffer.data() + o->bufferPos, take);
    o->bufferPos += take;
    *got += take;
  }
  return true;
}

// One record: `read(buffer, n, &got)` gives up to n bytes (false on a read error), `skip(n)` passes over
// the rest of a body longer than the record buffer (false on an error).
template <class Read, class Skip>
bool readRecordFrom(Read&& read, Skip&& skip, LuTfTabrixRecord* record, bool* end) {
  *end = false;
  uint8_t header[4];
  uint32_t got = 0;
  if (!read(header, 4, &got)) return false;
  // A file that stops within a record header ends here quietly, as if it had an end record.
  if (got < 4) {
    *end = true;
    return true;
  }
  record->type = get16(header);
  record->length = get16(header + 2);
  if (record->type == kRecEof) {
    *end = true;
    return true;
  }
  // A body longer than the buffer is kept only in part, while record->length keeps the full stored
  // length. Code that uses the length as an index must limit it first.
  const uint32_t kept = std::min<uint32_t>(record->length, kLuTfTabrixBodyRoom);
  if (kept > 0) {
    if (!read(record->body, kept, &got)) return false;
    // A body cut off by the end of the file counts as the end of the data, so no half-filled cell
    // is handed on.
    if (got < kept) {
      *end = true;
      return true;
    }
  }
  // A NUL follows the kept bytes, so text in the body always has an end. The array needs one byte
  // beyond the body room for this.
  record->body[kept] = 0;
  return record->length <= kept || skip(record->length - kept);
}

// luTfTabrixReadRecord through the read buffer.
bool readRecord(LuTfMessageReporter* reporter, LuTfTabrixFile* o, bool* end) {
  auto read = [&](uint8_t* out, uint32_t n, uint32_t* got) { return readBytes(reporter, o, out, n, got); };
  auto skip = [&](uint32_t n) {
    uint32_t got = 0;
    return readBytes(reporter, o, nullptr, n, &got);
  };
  return readRecordFrom(read, skip, &o->record, end);
}

Next nextCell(LuTfMessageReporter* reporter, LuTfTabrixFile* o, Cell* cell) {
  const bool v2 = o->pcFileType == kLuTfPcTabrix2;
  for (;;) {
    bool end = false;
    if (!readRecord(reporter, o, &end)) return Next::kError;
    if (end) return Next::kEnd;
    // Settings and other records between the cells are passed over, and so are cell records too
    // short to hold an address.
    if (!isCellRecord(o->record.type, v2) || o->record.length < 4) continue;
    cell->row = get16(o->record.body);
    cell->sheet = o->record.body[2];
    cell->column = o->record.body[3];
    if (o->record.type == kRecLabel) {
      const uint16_t n = o->record.length;
      o->record.body[n >= 5 && n <= kLuTfTabrixBodyRoom ? n : kLuTfTabrixBodyRoom] = 0;
    }
    return Next::kCell;
  }
}

// The text of the label in o->record, after its prefix.
std::string labelText(const LuTfTabrixFile* o) {
  // Four address bytes and the prefix come before the text. A shorter record has no text, and the
  // text ends at its first NUL.
  if (o->record.length < 5) return {};
  return std::string(reinterpret_cast<const char*>(o->record.body + 5));
}

// The number of the cell record in o->record; false for a formula without a value.
bool cellNumber(const LuTfTabrixFile* o, double* value) {
  // The length n still includes the four address bytes, so each minimum below is 4 plus the size
  // of the value: 14 for ten bytes, 6 for a word, 8 for four bytes and 12 for a double.
  const uint8_t* b = o->record.body + 4;
  const uint16_t n = o->record.length;
  switch (o->record.type) {
    case kRecNumber2:
    case kRecFormula2:
      if (n < 14) return false;
      // An all-ones word in the place of sign and exponent marks a formula that has no value.
      if (o->record.type == kRecFormula2 && get16(b + 8) == 0xFFFF) return false;
      *value = hcy::tabrixExtendedToDouble(b);
      return true;
    case kRecSmallNumber: {
      if (n < 6) return false;
      // The word is signed: negative small numbers are stored as such.
      const int16_t w = static_cast<int16_t>(get16(b));
      // An even word is twice an integer: 20 gives 10. An odd word holds a factor number in bits 1
      // to 3 and a signed multiplier above: 53 has factor 2 and multiplier 3, so 3 * 0.05 = 0.15.
      if ((w & 1) == 0) {
        *value = w >> 1;
      } else {
        static const double kFactors[8] = {5000, 500, 0.05, 0.005, 0.0005, 0.00005, 0.0625, 0.015625};
        *value = (w >> 4) * kFactors[(w >> 1) & 7];
      }
      return true;
    }
    case kRecPacked: {
      if (n < 8) return false;
      // The low four bits are a power of ten, bit 4 says divide, bit 5 is the sign and the upper
      // 26 bits are the digits. 0x1F51 holds 125 with power 1 and divide, so 12.5.
      const uint32_t w = get32(b);
      double v = static_cast<double>(w >> 6);
      const double scale = std::pow(10.0, static_cast<double>(w & 0xF));
      v = (w & 0x10) ? v / scale : v * scale;
      *value = (w & 0x20) ? -v : v;
      return true;
    }
    case kRecNumber3:
    case kRecFormula3:
      if (n < 12) return false;
      // The top word of the double is tested in the same way: all ones is a not-a-number pattern
      // and stands for no value.
      if (o->record.type == kRecFormula3 && get16(b + 6) == 0xFFFF) return false;
      std::memcpy(value, b, 8);
      return true;
    default:
      return false;
  }
}

// The caller's row of a record's row. The offset counts as signed: a names row that the caller does not
// count puts the worksheet's first row at -1.
int64_t sheetRow(const LuTfTabrixFile* o, uint16_t row) {
  // With the offset 0xFFFFFFFF, taken as -1, worksheet row 1 becomes the caller's row 0. The sum
  // is made in 64 bits, so row 0 gives -1 and sorts before every row asked for.
  return int64_t{row} + static_cast<int32_t>(o->rowOffset);
}

LuTfTabrixFile* objectOf(LuTfPcFileHandle* handle) {
  // Gives null when the handle holds no format or one of another kind, and readCell then refuses
  // the call.
  auto* format = handle ? dynamic_cast<hcy::TabrixFormat*>(handle->format.get()) : nullptr;
  return format ? format->object() : nullptr;
}

bool readCell(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value, LuTfFieldDesc* field,
              uint32_t* status, uint32_t column, uint32_t row, uint32_t mode) {
  LuTfTabrixFile* o = objectOf(handle);
  if (o == nullptr || !o->file.isOpen() || value == nullptr || field == nullptr || status == nullptr) return false;
  char* out = static_cast<char*>(value);
  out[0] = 0;
  field->valueLength = 0;
  if (!o->fieldsRead) {
    // The first worksheet starts at the caller's row of the first field read (after a names row that the
    // header test took), so that callers counting rows from 1 read the same records as those counting
    // from 0.
    o->fieldsRead = 1;
    // With a names row taken and the first call for row 0, the offset is -1 and worksheet row 1 is
    // the caller's row 0. A caller that starts at row 1 gets the offset 0 and the same record.
    o->rowOffset = o->namesRowTaken ? row - 1 : row;
  }
  // Mode 0 notes where this search starts and mode 1 goes back there, so the same cells can be
  // read a second time. Other modes continue from the current position.
  if (mode == 0) o->savedPosition = position(o);
  if (mode == 1 && !seekTo(o, o->savedPosition)) return false;
  // Kept for the case that the cell is missing. The record that was found instead belongs to a
  // later column or row and must be seen again by that call.
  const uint32_t p = position(o);
  if (p == kLuTfInvalidFilePosition) return false;
  Cell cell;
  for (;;) {
    // The start of the record about to be read; a sheet change goes back to it, not to p.
    const uint32_t before = position(o);
    const Next got = nextCell(reporter, o, &cell);
    if (got == Next::kError) return false;
    if (got == Next::kEnd) {
      *status |= kLuTfReadEmpty | kLuTfReadEndOfData;
      return seekTo(o, p);
    }
    if (cell.sheet > o->currentSheet) {
      // Going back to p keeps the later sheet ahead of the reader, so further calls end here as
      // well.
      if (o->firstSheetOnly) {
        *status |= kLuTfReadEmpty | kLuTfReadEndOfData;
        return seekTo(o, p);
      }
      o->currentSheet = cell.sheet;
      // Row 0 of the new sheet becomes the row being asked for, so the caller's row numbers run on
      // across sheets.
      o->rowOffset = row;
      // The record has to be read again: the names test starts from its first cell, and without
      // that test the loop must still judge the cell by the new offset.
      if (!seekTo(o, before)) return false;
      if (cell.row == 0 && cell.column == 0) {
        // The array of names belongs to this function and is freed before the result is tested, so
        // no return path leaks it.
        char16_t* names = luTfPfcGetFieldNames(reporter, handle);
        bool namesRow = false;
        const bool ok = names != nullptr && luTfTabrixCheckHeaderRow(reporter, o, names, &namesRow);
        delete[] names;
        if (!ok) return false;
        // The names took row 0 of the sheet, so row 1 must now answer to the row being asked for.
        if (namesRow) --o->rowOffset;
      }
      continue;
    }
    const int64_t at = sheetRow(o, cell.row);
    // Records before the asked cell (of this row, or left over from earlier rows and sheets) are passed
    // over, so that a row wider than the field table cannot stop the reader.
    if (cell.sheet < o->currentSheet || at < int64_t{row} || (at == row && cell.column < column)) continue;
    // The cell found lies beyond the one asked for, so that one was not stored. In a row with
    // columns 0 and 2, asking for 1 reports empty, and the step back lets the next call find
    // column 2.
    if (at != row || cell.column != column) {
      *status |= kLuTfReadEmpty;
      return seekTo(o, p);
    }
    break;
  }

  // The value.
  if (o->record.type == kRecLabel) {
    std::string text;
    bool lost = false;
    const std::string raw = labelText(o);
    // One byte of a group can take up to three bytes of the PC's code page (UTF-8).
    if (!raw.empty() && !convertText(o, false, raw, static_cast<uint32_t>(4 * raw.size() + 1), &text, &lost))
      return false;
    if (lost) {
      // The code is set for each loss, even when the message was shown before and charactersLost
      // returns at once.
      if (reporter) reporter->SetLastCode(kLuTfRcCharactersLost);
      if (!charactersLost(reporter, o, column, row)) return false;
    }
    // The cell decides the type, so a field expected to be a number comes back as character when
    // the sheet holds a label. A decimal float field keeps its type and receives the text.
    if (field->type != kLuTfFieldDecFloat) field->type = kLuTfFieldChar;
    field->scale = 0;
    const size_t room = kLuTfPcValueBuffer - 1;
    if (text.size() > room) text.resize(room);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    field->valueLength = text.size();
    luTfSetNumericColumn(column, 0);
  } else {
    double d = 0;
    if (!cellNumber(o, &d)) {
      *status |= kLuTfReadEmpty;
      field->valueLength = 0;
    } else {
      luTfSetNumericColumn(column, 1);
      // Floats go out in binary with their size as the length. A decimal float field gets a double
      // here, unlike the text it gets from a label.
      if (field->type == kLuTfFieldFloat4) {
        const float f = static_cast<float>(d);
        std::memcpy(out, &f, sizeof f);
        field->valueLength = sizeof f;
      } else if (field->type == kLuTfFieldFloat8 || field->type == kLuTfFieldDecFloat) {
        std::memcpy(out, &d, sizeof d);
        field->valueLength = sizeof d;
      } else {
        hcy::NumberFormat f;
        f.precision = static_cast<int>(std::min<uint64_t>(field->length, kMaxExponentPrecision));
        f.upper = true;
        std::string text = hcy::formatExponent(d, f);
        for (char& c : text)
          if (c == '.') c = static_cast<char>(o->decimalChar);
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = 0;
        // Other field types receive number text, and the type is changed to tell the caller so.
        field->type = kLuTfFieldNumericText;
        field->valueLength = text.size();
      }
    }
  }

  // Look ahead: the record ends when the next cell lies in a later row, on another sheet, or there is none.
  const uint32_t q = position(o);
  // nextCell overwrites o->record, so the record of this cell is saved here and put back after the
  // look ahead.
  LuTfTabrixRecord kept = o->record;
  Cell next;
  const Next got = nextCell(reporter, o, &next);
  if (got == Next::kError) return false;
  // Without this bit the caller could not tell a short row from one with more cells, because empty
  // cells at its end leave no records.
  if (got == Next::kEnd || next.sheet != o->currentSheet || sheetRow(o, next.row) > int64_t{row})
    *status |= kLuTfReadEndOfRecord;
  o->record = kept;
  // Goes back behind the cell just read, so that the next call meets the cell seen in the look
  // ahead.
  return seekTo(o, q);
}

}  // namespace

// -----------------------------------------------------------------------------------------------------

void hcy::tabrixExtendedFromDouble(double value, uint8_t out[10]) {
  // The result is a 64-bit mantissa with its leading 1 stored, then a word of sign and exponent,
  // low bytes first. For 1.0 these are seven zero bytes, 80, and FF 3F.
  std::memset(out, 0, 10);
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  const bool negative = (bits >> 63) != 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0 && fraction == 0) return;  // 0 (and -0) is ten zero bytes
  uint64_t mantissa;
  uint32_t signExponent;
  if (exponent == 0x7FF) {
    // Infinity and not-a-number keep their kind.
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
    signExponent = 0x7FFF;
  } else {
    if (exponent == 0) {
      // A subnormal double is a normal extended number.
      int shift = 0;
      // Ends after at most 52 shifts, since a zero fraction has already returned.
      while ((fraction & (uint64_t{1} << 52)) == 0) {
        fraction <<= 1;
        ++shift;
      }
      // The leading 1 is removed here because the mantissa below adds it itself. The smallest
      // double has fraction 1, takes 52 shifts and gets the exponent -51.
      fraction &= (uint64_t{1} << 52) - 1;
      exponent = 1 - shift;
    }
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
    // 15360 is the difference of the two exponent biases, 16383 - 1023. The exponent 1023 of 1.0
    // thus becomes 16383.
    signExponent = static_cast<uint32_t>(exponent + 15360);
  }
  if (negative) signExponent |= 0x8000;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  out[8] = static_cast<uint8_t>(signExponent);
  out[9] = static_cast<uint8_t>(signExponent >> 8);
}

double hcy::tabrixExtendedToDouble(const uint8_t in[10]) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | in[i];
  const uint16_t signExponent = get16(in + 8);
  const bool negative = (signExponent & 0x8000) != 0;
  const int exponent = signExponent & 0x7FFF;
  double v;
  if (exponent == 0x7FFF) {
    // The shift drops the stored leading bit. If nothing else is set the value is infinite,
    // otherwise it is not a number.
    v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  } else {
    // The mantissa is read as an integer, so 63 more is taken off the exponent. For 1.0 that is
    // 2^63 times 2^-63. The conversion to double rounds the 64 bits to 53, and too large an
    // exponent gives infinity.
    v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -v : v;
}

LuTfTabrixFile* luTfTabrixNew(LuTfMessageReporter* reporter) {
  auto* o = new (std::nothrow) LuTfTabrixFile();
  // The null is still returned after the report, so callers must test for it.
  if (o == nullptr) hcy::reportOutOfMemory(reporter);
  return o;
}

int luTfTabrixSetDecimalChar(LuTfTabrixFile* o, uint8_t decimalChar) {
  if (o) o->decimalChar = decimalChar;
  return 1;
}

bool luTfTabrixV2Create(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fields) {
  return create(reporter, o, name, fields, kLuTfPcTabrix2);
}
bool luTfTabrixV3Create(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fields) {
  return create(reporter, o, name, fields, kLuTfPcTabrix3);
}
bool luTfTabrixV5Create(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fields) {
  return create(reporter, o, name, fields, kLuTfPcTabrix5);
}

bool luTfTabrixV2WriteCell(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const LuTfFieldDesc& field,
                           const void* value, uint32_t column, uint32_t row, bool decFloatAsText) {
  // The record layout follows o->pcFileType, which create set, and not the name of the function
  // called.
  return writeCell(reporter, o, field, value, column, row, decFloatAsText);
}
bool luTfTabrixV3WriteCell(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const LuTfFieldDesc& field,
                           const void* value, uint32_t column, uint32_t row, bool decFloatAsText) {
  return writeCell(reporter, o, field, value, column, row, decFloatAsText);
}

bool luTfTabrixV2Close(LuTfMessageReporter* reporter, LuTfTabrixFile* o) { return close(reporter, o); }
bool luTfTabrixV3Close(LuTfMessageReporter* reporter, LuTfTabrixFile* o) { return close(reporter, o); }
bool luTfTabrixV5Close(LuTfMessageReporter* reporter, LuTfTabrixFile* o) { return close(reporter, o); }

bool luTfTabrixV2Open(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fields) {
  return open(reporter, o, name, fields, kLuTfPcTabrix2);
}
bool luTfTabrixV3Open(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fields) {
  return open(reporter, o, name, fields, kLuTfPcTabrix3);
}
bool luTfTabrixV5Open(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* name, uint32_t fields) {
  return open(reporter, o, name, fields, kLuTfPcTabrix5);
}

bool luTfTabrixV2ReadCell(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                          LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row, uint32_t mode) {
  return readCell(reporter, handle, value, field, status, column, row, mode);
}
bool luTfTabrixV3ReadCell(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                          LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row, uint32_t mode) {
  return readCell(reporter, handle, value, field, status, column, row, mode);
}

bool luTfTabrixCheckHeaderRow(LuTfMessageReporter* reporter, LuTfTabrixFile* o, const char16_t* names,
                              bool* namesRow) {
  if (o == nullptr || namesRow == nullptr) return false;
  *namesRow = false;
  // Without fields there is nothing to compare, so the answer is yes and the position does not
  // move.
  if (o->fieldCount == 0) {
    *namesRow = true;
    return true;
  }
  if (!o->file.isOpen() || names == nullptr) return false;
  // A first row that does not match is data, so the reader must be able to return to its first
  // cell.
  const uint32_t start = position(o);
  if (start == kLuTfInvalidFilePosition) return false;
  bool matched = true;
  for (uint32_t i = 0; i < o->fieldCount && matched; ++i) {
    Cell cell;
    const Next got = nextCell(reporter, o, &cell);
    if (got == Next::kError) return false;
    // The names lie in slots of fixed width, one for each field.
    const char16_t* name = names + static_cast<size_t>(i) * kLuTfFieldNameChars;
    std::string ansiName, text;
    bool lost = false;
    // The names must fill row 0 without gaps, one label per field in column order. A number, a
    // missing cell or the end of the file makes the row ordinary data.
    matched = got == Next::kCell && o->record.type == kRecLabel && cell.row == 0 && cell.column == i &&
              hcy::codePages().fromUtf16(hcy::kCpAcp, std::u16string_view(name, hcy::wideLength(name)), &ansiName);
    if (matched) {
      const std::string raw = labelText(o);
      if (!raw.empty()) convertText(o, false, raw, static_cast<uint32_t>(4 * raw.size() + 1), &text, &lost);
      matched = text == ansiName;
    }
  }
  if (matched) {
    *namesRow = true;
    // Noted only before the first field is read, where readCell uses it for its first offset. For
    // later sheets readCell lowers the offset itself, and doing both would shift the rows twice.
    if (!o->fieldsRead) o->namesRowTaken = 1;
    return true;
  }
  // No match is still a success: the result is true with *namesRow false, and only a failed seek
  // gives false.
  return seekTo(o, start);
}

bool luTfTabrixWriteRecord(LuTfMessageReporter* reporter, LuTfFileRecord& file, const LuTfTabrixRecord& record) {
  // Limits the length to the body array, so the length word written always agrees with the bytes
  // behind it.
  const uint16_t length = std::min<uint16_t>(record.length, kLuTfTabrixBodyRoom);
  std::vector<uint8_t> bytes;
  put16(bytes, record.type);
  put16(bytes, length);
  bytes.insert(bytes.end(), record.body, record.body + length);
  return writeBytes(reporter, file, bytes);
}

bool luTfTabrixReadRecord(LuTfMessageReporter* reporter, LuTfFileRecord& file, LuTfTabrixRecord* record, bool* end) {
  // Reads from the file directly and not through the read buffer. It therefore serves only the
  // first record, before open sets the buffer up.
  auto read = [&](uint8_t* out, uint32_t n, uint32_t* got) { return luTfFileRead(file, reporter, out, n, got); };
  auto skip = [&](uint32_t n) {
    return luTfFileSeek(file, static_cast<int32_t>(n), hcy::kFileCurrent) != kLuTfInvalidFilePosition;
  };
  return readRecordFrom(read, skip, record, end);
}

int luTfTabrixFree(LuTfMessageReporter* /*reporter*/, LuTfTabrixFile* o) {
  if (o == nullptr) return 1;
  // Only closes the file. The trailer and the final range come from the close functions, which
  // have to run before this for a file being written.
  luTfFileClose(o->file);
  luTfFreeStringConverter(o);
  delete o;
  return 1;
}

// -----------------------------------------------------------------------------------------------------
// The format object of the PC-file layer.

hcy::TabrixFormat::TabrixFormat(LuTfPcFileHandle& handle) : handle_(handle) {
  // May be null when memory runs out. The object is kept all the same, and the methods below
  // either test for null or call functions that do.
  object_ = luTfTabrixNew(nullptr);
  if (object_) {
    object_->pcFileType = handle.pcFileType;
    luTfTabrixSetDecimalChar(object_, handle.decimalChar);
  }
}

hcy::TabrixFormat::~TabrixFormat() { luTfTabrixFree(nullptr, object_); }

void hcy::TabrixFormat::takeDownloadRequest(LuTfMessageReporter* reporter, LuTfReceiveRequest* request) {
  // Marking both messages as already shown lets the download pass over cuts and losses without a
  // question. In API mode cuts are still reported, as that branch does not look at the flag.
  if (object_ && acceptsDataWarnings(reporter, request->properties.ShowWarnings))
    object_->cutWarningShown = object_->conversionWarningShown = 1;
}

bool hcy::TabrixFormat::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool /*replace*/) {
  if (object_ == nullptr) return false;
  // Taken again from the handle, whose value may have changed since the constructor copied it.
  object_->decimalChar = handle_.decimalChar;
  const uint32_t fields = handle_.fieldCount() > 0 ? static_cast<uint32_t>(handle_.fieldCount()) : 0;
  switch (handle_.pcFileType) {
    case kLuTfPcTabrix2: return luTfTabrixV2Create(reporter, object_, name, fields);
    case kLuTfPcTabrix3: return luTfTabrixV3Create(reporter, object_, name, fields);
    default: return luTfTabrixV5Create(reporter, object_, name, fields);
  }
}

bool hcy::TabrixFormat::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  if (object_ == nullptr) return false;
  object_->decimalChar = handle_.decimalChar;
  if (reporter && reporter->IsApiMode()) {
    // Each file type has its own bit in sheetBits. In API mode no question is asked: all sheets
    // are read only when both the option and this bit are set, otherwise just the first.
    const uint32_t bit = handle_.pcFileType == kLuTfPcTabrix2 ? 8 : handle_.pcFileType == kLuTfPcTabrix3 ? 16 : 32;
    object_->sheetsQuestionAnswered = 1;
    object_->firstSheetOnly = (luTfGetApiSheetOption() && (handle_.sheetBits & bit)) ? 0 : 1;
  }
  const uint32_t fields = handle_.fieldCount() > 0 ? static_cast<uint32_t>(handle_.fieldCount()) : 0;
  switch (handle_.pcFileType) {
    case kLuTfPcTabrix2: return luTfTabrixV2Open(reporter, object_, name, fields);
    case kLuTfPcTabrix3: return luTfTabrixV3Open(reporter, object_, name, fields);
    default: return luTfTabrixV5Open(reporter, object_, name, fields);
  }
}

bool hcy::TabrixFormat::writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                                   uint32_t column, uint32_t row, bool decFloatAsText) {
  // The other types share one writer, because their cell records are the same.
  if (handle_.pcFileType == kLuTfPcTabrix2)
    return luTfTabrixV2WriteCell(reporter, object_, field, value, column, row, decFloatAsText);
  return luTfTabrixV3WriteCell(reporter, object_, field, value, column, row, decFloatAsText);
}

bool hcy::TabrixFormat::readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field,
                                  uint32_t* status, uint32_t column, uint32_t row, LuTfSendRequest* /*request*/,
                                  uint32_t mode) {
  if (handle_.pcFileType == kLuTfPcTabrix2)
    return luTfTabrixV2ReadCell(reporter, &handle_, value, field, status, column, row, mode);
  return luTfTabrixV3ReadCell(reporter, &handle_, value, field, status, column, row, mode);
}

bool hcy::TabrixFormat::checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool /*skip*/,
                                      bool* namesRow) {
  return luTfTabrixCheckHeaderRow(reporter, object_, names, namesRow);
}

// Nothing to skip here: readCell passes over leftover cells itself when a later row is asked for.
bool hcy::TabrixFormat::skipRestOfRecord(LuTfMessageReporter* /*reporter*/) { return true; }

bool hcy::TabrixFormat::closeFile(LuTfMessageReporter* reporter, uint32_t /*endCode*/) {
  switch (handle_.pcFileType) {
    case kLuTfPcTabrix2: return luTfTabrixV2Close(reporter, object_);
    case kLuTfPcTabrix3: return luTfTabrixV3Close(reporter, object_);
    default: return luTfTabrixV5Close(reporter, object_);
  }
}

// Sheets are numbered from 0, so an object that has not started a second sheet counts one.
uint32_t hcy::TabrixFormat::sheetCount() const { return object_ ? object_->sheetNumber + 1 : 0; }
uint32_t hcy::TabrixFormat::rowsInSheet() const { return object_ ? object_->rowInSheet : 0; }
bool hcy::TabrixFormat::startSheet(LuTfMessageReporter* /*reporter*/) {
  // A cell address holds the sheet in one byte.
  if (object_ == nullptr || object_->sheetNumber >= 255) return false;
  // Writes nothing by itself; the cells that follow carry the new number. Call it between rows,
  // since the row count restarts and would otherwise split a row over two sheets.
  ++object_->sheetNumber;
  object_->rowInSheet = 0;
  return true;
}
