/*
 * Reads and writes the records of PC files field by field: lines of fixed-length fields in bytes
 * or UTF-16 units, raw values without line ends, and comma-separated values. The line readers load
 * a line into the handle's record buffer when its first field is asked for and then hand out
 * slices, so fields must be read in order while the caller moves fieldIndex. The line writers
 * gather values in the same buffer and write it with its line end after the last field. Raw fields
 * and comma output go straight to the file calls.
 */
#include "pcfiles/formats/text_records.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "platform/codepages.hpp"
#include "platform/core.hpp"

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kTab = 0x09;
constexpr uint32_t kHostNullBits = 0xFC;  // the host column's bits that make an all-blank value null
// Longest number text the comma reader keeps; the caller's buffer needs one byte more for the
// closing NUL.
constexpr size_t kMaxNumberChars = 65;

// Makes at least `need` bytes available from the read position, unless the file ends first.
bool fill(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint32_t need) {
  // Unread bytes move to the front first, to make room behind them. With 100 bytes held, 1 of them
  // unread and a need of 2, that byte moves to position 0 and up to kLuTfPcReadBlock - 1 bytes are
  // read after it. `need` must not exceed the block, or it can never be met.
  while (h->bytesInBuffer - h->readPos < need) {
    if (h->readPos > 0) {
      std::memmove(h->readBuffer, h->readBuffer + h->readPos, h->bytesInBuffer - h->readPos);
      h->bytesInBuffer -= h->readPos;
      h->readPos = 0;
    }
    uint32_t got = 0;
    if (!luTfFileRead(h->file, reporter, h->readBuffer + h->bytesInBuffer, kLuTfPcReadBlock - h->bytesInBuffer,
                      &got))
      return false;
    // The end of the file is not an error: the result is true with fewer bytes than asked for, so
    // callers compare with available() before using them.
    if (got == 0) return true;
    h->bytesInBuffer += got;
  }
  return true;
}

uint32_t available(const LuTfPcFileHandle* h) { return h->bytesInBuffer - h->readPos; }

// An empty value counts as all blank, since all_of is true for an empty range.
bool isHostBlankValue(const uint8_t* bytes, size_t length, uint8_t blank) {
  return std::all_of(bytes, bytes + length, [blank](uint8_t b) { return b == blank; });
}

// A unit in the byte order of the file (big-endian for option 6).
void putUnit(std::vector<uint8_t>& record, size_t at, char16_t unit, uint32_t option) {
  // U+0041 is stored as 00 41 for kLuTfCodePageUtf16Be and as 41 00 for the other options;
  // getUnitAt reverses this.
  const uint8_t lo = static_cast<uint8_t>(unit & 0xFF), hi = static_cast<uint8_t>(unit >> 8);
  record[at] = option == kLuTfCodePageUtf16Be ? hi : lo;
  record[at + 1] = option == kLuTfCodePageUtf16Be ? lo : hi;
}
char16_t getUnitAt(const std::vector<uint8_t>& record, size_t at, uint32_t option) {
  const uint8_t a = record[at], b = record[at + 1];
  return option == kLuTfCodePageUtf16Be ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
}

bool writeRecord(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, size_t length) {
  const uint32_t written = luTfFileWrite(h->file, reporter, h->record.data(), static_cast<uint32_t>(length));
  // The positions are reset even when the write fails, so the next record starts empty either way.
  h->bufferPos = 0;
  h->recordLength = 0;
  return written == length;
}

// Gathers `length` bytes into the record buffer, keeping `reserve` bytes for the record end; a value
// longer than the room left is cut there rather than written past the buffer.
void gather(LuTfPcFileHandle* h, const void* value, size_t length, size_t reserve) {
  // Comparing before subtracting keeps the unsigned difference from wrapping. With a record of 100
  // bytes, 95 used and 2 reserved, the room is 3, and a value of 10 bytes loses its last 7.
  const size_t room = h->record.size() > h->bufferPos + reserve ? h->record.size() - h->bufferPos - reserve : 0;
  const size_t n = std::min(length, room);
  if (n) std::memcpy(h->record.data() + h->bufferPos, value, n);
  h->bufferPos += n;
  h->recordLength = h->bufferPos;
}

// ---------------------------------------------------------------------------------------------------
// The line reader of types 1 and 21. Fills the record buffer with the fields' characters and sets their
// value lengths and null indicators in the table; the byte after the last placed one is LF when the
// record ended there, NUL when more data follows on the line.
struct LineUnits {
  LuTfMessageReporter* reporter;
  LuTfPcFileHandle* h;
  bool wide;
  uint32_t option;

  // Both forms give kLuTfEndMark at the end of the data, so readLine needs a single test; false
  // means that reading failed.
  bool peek(uint32_t ahead, char16_t* unit) {
    if (wide) return luTfPfcPeekUnit(reporter, h, option, unit, ahead);
    uint8_t b;
    if (!luTfPfcPeekByte(reporter, h, &b, ahead)) return false;
    *unit = b;
    return true;
  }
  bool skip(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      char16_t u;
      uint8_t b;
      if (wide ? !luTfPfcGetUnit(reporter, h, option, &u) : !luTfPfcGetByte(reporter, h, &b)) return false;
    }
    return true;
  }
  // Appends without testing for room, so the record buffer must hold the lengths of the fields
  // read and the marker behind them.
  void put(char16_t unit) {
    if (wide) {
      putUnit(h->record, h->recordLength, unit, option);
      h->recordLength += 2;
    } else {
      h->record[h->recordLength++] = static_cast<uint8_t>(unit);
    }
  }
};

// *endOfData when the data ended before the line began.
bool readLine(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, bool sourceMember, const LuTfSendRequest* request,
              bool wide, uint32_t option, bool* endOfData) {
  h->bufferPos = 0;
  h->recordLength = 0;
  *endOfData = false;
  if (h->record.empty() || !h->hasTable()) return false;
  LineUnits in{reporter, h, wide, option};
  char16_t c;
  if (!in.peek(0, &c)) return false;
  if (c == kLuTfEndMark) {
    *endOfData = true;
    return true;
  }
  // Tabs are expanded when ConvertTabs is 0, and also when there is no request.
  const bool convertTabs = request == nullptr || request->properties.ConvertTabs == 0;
  const size_t unitBytes = wide ? 2 : 1;
  // The first two fields of a source member do not come from the line; their table entries are
  // left as they are.
  const size_t first = sourceMember ? 2 : 0;
  const size_t count = h->fields.size();
  uint64_t lineChars = 0;
  // Blanks that a tab still owes. They carry over into the next field, because tab stops count
  // from the start of the line, not of the field.
  uint32_t pendingBlanks = 0;
  bool ended = false;
  for (size_t f = first; f < count; ++f) {
    LuTfFieldDesc& d = h->fields[f];
    const uint64_t capacity = d.length / unitBytes;
    const uint64_t start = h->recordLength;
    uint64_t placed = 0;
    while (placed < capacity) {
      if (pendingBlanks > 0) {
        in.put(u' ');
        --pendingBlanks;
      } else {
        if (!in.peek(0, &c)) return false;
        if (c == kLuTfEndMark) {  // the data ends; the mark is never consumed
          ended = true;
          break;
        }
        if (!in.skip(1)) return false;
        if (c == kTab && convertTabs) {
          in.put(u' ');
          ++placed;
          ++lineChars;
          // The tab itself has already placed one blank. A tab after 3 characters makes lineChars
          // 4, so 4 more blanks are owed and the next character lands at position 8; after 7
          // characters none are owed.
          pendingBlanks = static_cast<uint32_t>((8 - lineChars % 8) % 8);
          continue;
        }
        if (c == kCr) {
          char16_t next;
          if (!in.peek(0, &next)) return false;
          // A CR ends the record only together with a LF, or in byte files with a form feed when
          // formFeed is 1. Any other CR falls through and is stored as data.
          if (next == kLf || (!wide && next == kFormFeed && h->formFeed == 1)) {
            if (!in.skip(1)) return false;
            ended = true;
            break;
          }
        }
        in.put(c);
      }
      ++placed;
      ++lineChars;
    }
    if (ended) {
      // The record's last field keeps what the line holds in both forms: a trimmed record ends early.
      const bool keep = d.type == (wide ? kLuTfFieldUtf16 : kLuTfFieldChar) || f + 1 == count;
      // A field of the plain character type may be shorter than described, and so may the last
      // field of any type. Other fields are kept only when complete: if a line ends after 3 of a
      // number's 5 characters and more fields follow, those 3 are taken back and the field becomes
      // null.
      if (keep) {
        d.valueLength = placed * unitBytes;
        d.nullIndicator = 0;
      } else {
        // The field is missing: the record ends where it would have begun.
        h->recordLength = start;
        d.valueLength = 0;
        d.nullIndicator = 1;
      }
      // The fields that the line never reached become null too, so no lengths from the previous
      // line remain in the table.
      for (size_t g = f + 1; g < count; ++g) {
        h->fields[g].valueLength = 0;
        h->fields[g].nullIndicator = 1;
      }
      h->record[h->recordLength] = kLf;
      return true;
    }
    // Only whole units count: a wide field of length 7 holds 6 bytes, the same 3 units that
    // `capacity` allowed.
    d.valueLength = d.length - d.length % unitBytes;
    d.nullIndicator = 0;
  }
  // The fields are full, but the line may go on. Its end is peeked at first and consumed only if
  // it is a CR LF, so surplus characters stay unread.
  if (!in.peek(0, &c)) return false;
  char16_t next = 0;
  if (c == kCr && !in.peek(1, &next)) return false;
  if (c == kLuTfEndMark) {
    h->record[h->recordLength] = kLf;
  } else if (c == kCr && next == kLf) {
    if (!in.skip(2)) return false;
    h->record[h->recordLength] = kLf;
  } else {
    h->record[h->recordLength] = 0;  // more on this line: left for luTfPfcSkippExtraData
  }
  return true;
}

// Both tests are needed. With a NUL marker the last field is used up as well, but the line has
// more characters, so the readers do not report the end of the record.
bool recordEndsAt(const LuTfPcFileHandle* h) {
  return h->bufferPos >= h->recordLength && h->record[h->recordLength] == kLf;
}

// The first and last characters of a number's text that the comma writer keeps: a part of the text, or
// "0".
std::string_view trimmedNumber(std::string_view text, char decimalChar) {
  // Leading blanks and zeros always go, trailing ones only when the text has a decimal character:
  // with a point, 0012.500 becomes 12.5, while 00120 becomes 120 and keeps its last zero. A text
  // of zeros, or one reduced to the decimal character alone, becomes 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '0')) ++i;
  if (text.empty()) return "0";
  size_t j = text.size() - 1;
  if (text.find(decimalChar) != std::string_view::npos) {
    while (j > i && (text[j] == ' ' || text[j] == '0')) --j;
  }
  if (i > j || i >= text.size()) return "0";
  const std::string_view kept = text.substr(i, j - i + 1);
  if (kept.size() == 1 && kept[0] == decimalChar) return "0";
  return kept;
}

// The value with six digits after the point, in `buffer`.
std::string_view fixedSix(double value, char (&buffer)[400]) {
  // 2.5 gives 2.500000. A double has at most 309 digits before the point, so 400 characters are
  // enough with the sign and the decimals. The view points into `buffer`, which must outlive it.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)) : "0";
}

// Message 5 with the row and the field, code 7005.
bool syntaxError(LuTfMessageReporter* reporter, const LuTfPcFileHandle* h) {
  // Both indexes count from 0 and the message from 1, so row 4 and field 0 are shown as 5 and 1.
  const std::u16string row = hcy::wideDecimal(static_cast<int64_t>(h->row) + 1);
  const std::u16string column = hcy::wideDecimal(static_cast<int64_t>(h->fieldIndex) + 1);
  if (reporter) reporter->SetLastCode(kLuTfRcInvalidData);
  luTfShowMessageInsert2(reporter, 5, 0, hcy::kBoxError, row.c_str(), column.c_str(), nullptr);
  // Set once more after the message, so that this code is the last one whatever the message call
  // has set.
  if (reporter) reporter->SetLastCode(kLuTfRcInvalidData);
  // The result is always false, which lets the callers return the call itself.
  return false;
}

// A cut value of comma text: true when the read goes on.
bool handleCut(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, LuTfSendRequest* request) {
  // In API mode nobody is asked: the kLuTfWarnAccept bit decides both the class of the message and
  // whether the read goes on.
  if (reporter && reporter->IsApiMode()) {
    const bool accepted = (reporter->WarningOption() & kLuTfWarnAccept) != 0;
    reporter->ReportMessage(accepted ? hcy::kMessageClassWarning : hcy::kMessageClassError, 11, kLuTfMessageFile,
                            kLuTfRcValueCut, nullptr);
    return accepted;
  }
  // Outside API mode the question comes once for each handle; later cuts are accepted without a
  // message. The flag is set before the answer is known.
  if (h->cutWarningShown) return true;
  h->cutWarningShown = 1;
  return hcy::askCutOutsideApi(reporter, request);
}

}  // namespace

bool hcy::askCutOutsideApi(LuTfMessageReporter* reporter, LuTfSendRequest* request) {
  // Bit 1 of ShowWarnings means that the cut is accepted. With an owner window it suppresses the
  // question; without one the message still appears, but the bit alone decides.
  const bool showBit = request && (request->properties.ShowWarnings & 1) != 0;
  const LuTfWindowHandle owner = reporter ? reporter->OwnerWindow() : 0;
  if (owner == 0) {
    luTfShowMessage(0, 11, hcy::kCaptionDataTransfer, hcy::kBoxOkCancelWarning);
    if (!showBit) return false;
    // Leaves a trace in the request that a cut was accepted without an owner window.
    if (request) request->engineFlags[0] = 1;
    return true;
  }
  if (showBit) return true;
  // 1 is the OK button; any other answer stops the read.
  return luTfShowMessage(owner, 11, hcy::kCaptionDataTransfer, hcy::kBoxOkCancelWarning) == 1;
}

// -----------------------------------------------------------------------------------------------------
// The buffered reader.

bool luTfPfcPeekByte(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint8_t* byte, uint32_t ahead) {
  // The byte stays unread. Past the end the result is still true and the byte is kLuTfEndMark, so
  // callers must test for the mark as well as for false.
  if (!fill(reporter, h, ahead + 1)) return false;
  *byte = available(h) > ahead ? h->readBuffer[h->readPos + ahead] : kLuTfEndMark;
  return true;
}

bool luTfPfcGetByte(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint8_t* byte) {
  if (!luTfPfcPeekByte(reporter, h, byte)) return false;
  // The mark is never stepped over, so repeated calls at the end keep returning it. A data byte of
  // the same value therefore ends the data too.
  if (*byte != kLuTfEndMark) ++h->readPos;
  return true;
}

// Takes a CR and the byte after it in one step, whatever that byte is. The caller still gets the
// CR in `byte`.
bool luTfPfcGetCommaByte(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint8_t* byte) {
  if (!luTfPfcGetByte(reporter, h, byte)) return false;
  if (*byte != kCr) return true;
  uint8_t after;
  return luTfPfcGetByte(reporter, h, &after);
}

bool luTfPfcPeekUnit(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint32_t option, char16_t* unit,
                     uint32_t ahead) {
  if (!fill(reporter, h, 2 * ahead + 2)) return false;
  // A single byte left at the end is no whole unit and counts as the end of the data.
  if (available(h) < 2 * ahead + 2) {
    *unit = kLuTfEndMark;
    return true;
  }
  const uint8_t a = h->readBuffer[h->readPos + 2 * ahead], b = h->readBuffer[h->readPos + 2 * ahead + 1];
  *unit = option == kLuTfCodePageUtf16Be ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  return true;
}

bool luTfPfcGetUnit(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint32_t option, char16_t* unit) {
  if (!luTfPfcPeekUnit(reporter, h, option, unit)) return false;
  // The minimum keeps readPos within the buffer when 1 byte or none is left.
  h->readPos += std::min<uint32_t>(2, available(h));
  return true;
}

// -----------------------------------------------------------------------------------------------------
// Writers.

bool luTfPfcWriteTextField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const void* value,
                           const LuTfFieldDesc& field, bool last, bool trim) {
  if (!h->hasTable() || h->record.empty()) return false;
  // The 2 reserved bytes are for the CR and LF that luTfPfcWriteTextRecordEnd adds without a room
  // test of its own. Nothing reaches the file before the last field.
  gather(h, value, field.valueLength, 2);
  return last ? luTfPfcWriteTextRecordEnd(reporter, h, trim) : true;
}

bool luTfPfcWriteTextRecordEnd(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, bool trim) {
  // Trimming looks at the whole record, not at single fields: a last field of blanks vanishes
  // together with the blanks that end the field before it. A record of blanks becomes an empty
  // line.
  size_t length = h->recordLength;
  if (trim) {
    while (length > 0 && h->record[length - 1] == ' ') h->record[--length] = 0;
  }
  h->record[length] = kCr;
  h->record[length + 1] = kLf;
  return writeRecord(reporter, h, length + 2);
}

bool luTfPfcWriteUnicodeField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const void* value,
                              const LuTfFieldDesc& field, bool last, bool trim, uint32_t option) {
  if (!h->hasTable() || h->record.empty()) return false;
  // These types arrive as ANSI bytes and are widened first; the others are gathered as they are.
  const bool narrow = field.type == kLuTfFieldChar || field.type == kLuTfFieldNumericText ||
                      field.type == kLuTfFieldFloat4 || field.type == kLuTfFieldFloat8;
  if (narrow) {
    std::u16string wide;
    hcy::codePages().toUtf16(hcy::kCpAcp,
                             std::string_view(static_cast<const char*>(value), static_cast<size_t>(field.valueLength)),
                             &wide);
    // Keeps one unit for each byte, so the field has its expected width: 4 bytes that form 2
    // double-byte characters become 2 units and 2 NULs.
    wide.resize(static_cast<size_t>(field.valueLength), u'\0');
    std::vector<uint8_t> bytes(wide.size() * 2);
    for (size_t i = 0; i < wide.size(); ++i) putUnit(bytes, 2 * i, wide[i], option);
    // 6 bytes are reserved for the three units CR, LF and NUL of the record end.
    gather(h, bytes.data(), bytes.size(), 6);
  } else {
    gather(h, value, field.valueLength, 6);
  }
  return last ? luTfPfcWriteUnicodeRecordEnd(reporter, h, trim, option) : true;
}

bool luTfPfcWriteUnicodeRecordEnd(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, bool trim, uint32_t option) {
  // Rounds down to whole units, since a value cut in gather can end on an odd byte: 101 becomes
  // 100.
  size_t length = h->recordLength & ~size_t{1};
  if (trim) {
    while (length >= 2 && getUnitAt(h->record, length - 2, option) == u' ') {
      h->record[length - 1] = h->record[length - 2] = 0;
      length -= 2;
    }
  }
  putUnit(h->record, length, u'\r', option);
  putUnit(h->record, length + 2, u'\n', option);
  // The NUL ends the record in the buffer only; the length written covers the CR and LF.
  putUnit(h->record, length + 4, u'\0', option);
  return writeRecord(reporter, h, length + 4);
}

bool luTfPfcWriteRawField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const void* value,
                          const LuTfFieldDesc& field) {
  const auto length = static_cast<uint32_t>(field.valueLength);
  // The value goes to the file at once, without the record buffer.
  if (luTfFileWrite(h->file, reporter, value, length) != length) return false;
  // Needed before the subtraction below, which would wrap for a value longer than its field.
  if (field.length <= field.valueLength) return true;
  // Records of one length: a shorter value (a VARCHAR) is filled to its field's length with blanks of
  // its own kind, so that every field stands where the description says.
  // Binary data is filled with host blanks, as the conversion fills it in the other record types.
  const uint8_t blank = field.type == kLuTfFieldHostChar || field.type == kLuTfFieldHostGraphic ||
                                field.type == kLuTfFieldBinaryData
                            ? 0x40
                        : field.type == kLuTfFieldChar ? ' '
                                                       : 0;
  // A value of 6 bytes in a field of 10 gets 4 bytes of fill.
  std::vector<uint8_t> fill(static_cast<size_t>(field.length - field.valueLength), blank);
  // Graphic text the host holds in UTF-16 (big-endian) has the blank U+0020.
  const bool utf16 = field.ccsid == 1200 || field.ccsid == 13488;
  // Even positions get 00 and odd ones 20, which is right as long as the value before them has an
  // even length.
  if (field.type == kLuTfFieldHostGraphic && utf16)
    for (size_t i = 0; i < fill.size(); ++i) fill[i] = i % 2 ? 0x20 : 0x00;
  const auto n = static_cast<uint32_t>(fill.size());
  return luTfFileWrite(h->file, reporter, fill.data(), n) == n;
}

bool luTfPfcWriteCommaField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const void* value,
                            const LuTfFieldDesc& field, bool last) {
  // The pieces go one by one into the file's buffer.
  const auto put = [&](std::string_view piece) {
    return luTfFileWrite(h->file, reporter, piece.data(), static_cast<uint32_t>(piece.size())) == piece.size();
  };
  // A null field leaves nothing between the separators, unlike an empty text, which is written as
  // two quotes. Thus the text AB, a null and the number 012.50 give "AB",,12.5 when the decimal
  // character is a point.
  if (!field.nullIndicator) {
    const char* bytes = static_cast<const char*>(value);
    if (field.type == kLuTfFieldChar) {
      if (!put("\"") || !put(std::string_view(bytes, static_cast<size_t>(field.valueLength))) || !put("\""))
        return false;
    } else if (field.type == kLuTfFieldNumericText || field.type == kLuTfFieldFloat4 ||
               field.type == kLuTfFieldFloat8) {
      char buffer[400];
      std::string_view text;
      if (field.type == kLuTfFieldNumericText) {
        text = std::string_view(bytes, static_cast<size_t>(field.valueLength));
      } else if (field.type == kLuTfFieldFloat4) {
        float f;
        // Copied rather than read through a cast, because `value` need not be aligned for a float.
        std::memcpy(&f, value, sizeof f);
        text = fixedSix(f, buffer);
      } else {
        double d;
        std::memcpy(&d, value, sizeof d);
        text = fixedSix(d, buffer);
      }
      if (!put(trimmedNumber(text, static_cast<char>(h->decimalChar)))) return false;
    }
  }
  return put(last ? "\r\n" : ",");
}

// -----------------------------------------------------------------------------------------------------
// Readers.

bool luTfPfcReadTextField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, void* value, LuTfFieldDesc* field,
                          uint32_t* status, bool sourceMember, LuTfSendRequest* request) {
  // The caller moves fieldIndex; this method only reads it.
  if (!h->hasTable() || h->record.empty() || h->fieldIndex >= h->fields.size()) return false;
  // The first field of a record loads the whole line, and the later calls take their parts from
  // it. A source member starts at index 2, to match readLine.
  if (h->fieldIndex == (sourceMember ? 2u : 0u)) {
    bool end = false;
    if (!readLine(reporter, h, sourceMember, request, false, 0, &end)) return false;
    if (end) {
      *status |= kLuTfReadEndOfData;
      field->valueLength = 0;
      return true;
    }
  }
  *field = h->fields[h->fieldIndex];
  // A field that may be null reports its emptiness through the null indicator from the table, any
  // other through kLuTfReadEmpty.
  if (field->valueLength == 0) {
    if (!(field->flags & kLuTfFieldNullable)) *status |= kLuTfReadEmpty;
  } else {
    const uint8_t* at = h->record.data() + h->bufferPos;
    std::memcpy(value, at, static_cast<size_t>(field->valueLength));
    // A value of blanks becomes null only in the caller's copy; the table entry keeps what
    // readLine has set.
    if ((field->flags & kHostNullBits) && isHostBlankValue(at, field->valueLength, ' ')) field->nullIndicator = 1;
  }
  // Moves on by the length found and not the one described, since readLine packs shortened fields
  // without gaps.
  h->bufferPos += field->valueLength;
  if (recordEndsAt(h)) *status |= kLuTfReadEndOfRecord;
  return true;
}

bool luTfPfcReadUnicodeField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, void* value, LuTfFieldDesc* field,
                             uint32_t* status, bool sourceMember, LuTfSendRequest* request, uint32_t option) {
  if (!h->hasTable() || h->record.empty() || h->fieldIndex >= h->fields.size()) return false;
  if (h->fieldIndex == (sourceMember ? 2u : 0u)) {
    bool end = false;
    if (!readLine(reporter, h, sourceMember, request, true, option, &end)) return false;
    if (end) {
      *status |= kLuTfReadEndOfData;
      field->valueLength = 0;
      return true;
    }
  }
  *field = h->fields[h->fieldIndex];
  // Kept apart because the numeric branch changes valueLength, while bufferPos must move by the
  // bytes in the record. A number of 5 units gives a valueLength of 5 but a step of 10.
  const uint64_t occupied = field->valueLength;
  if (occupied == 0) {
    if (!(field->flags & kLuTfFieldNullable)) *status |= kLuTfReadEmpty;
  } else {
    const size_t units = static_cast<size_t>(occupied / 2);
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) text[i] = getUnitAt(h->record, h->bufferPos + 2 * i, option);
    if ((field->flags & kHostNullBits) && std::all_of(text.begin(), text.end(), [](char16_t u) { return u == u' '; }))
      field->nullIndicator = 1;
    // Numbers are handed on as ANSI text with a closing NUL. Type and lengths change in the
    // caller's copy only, so the table still describes the file for the next record.
    if (field->type == kLuTfFieldNumericUtf16) {
      std::string narrow;
      hcy::codePages().fromUtf16(hcy::kCpAcp, text, &narrow);
      // Leaves room for the NUL within kLuTfPcValueBuffer.
      narrow.resize(std::min(narrow.size(), kLuTfPcValueBuffer - 1));
      std::memcpy(value, narrow.c_str(), narrow.size() + 1);
      field->type = kLuTfFieldNumericText;
      field->length = field->valueLength = units;
    } else {
      if (field->type == kLuTfFieldUtf16) field->length = field->valueLength;
      std::memcpy(value, h->record.data() + h->bufferPos, static_cast<size_t>(occupied));
    }
  }
  h->bufferPos += occupied;
  if (recordEndsAt(h)) *status |= kLuTfReadEndOfRecord;
  return true;
}

bool luTfPfcReadRawField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, void* value, LuTfFieldDesc* field,
                         uint32_t* status) {
  uint8_t probe;
  uint32_t got = 0;
  // One byte is read to tell the end of the data from a short last field, then the position is
  // moved back. These reads bypass the handle's read buffer, so they must not be mixed with the
  // peeking readers on one handle.
  if (!luTfFileRead(h->file, reporter, &probe, 1, &got)) return false;
  if (got == 0) {
    *status |= kLuTfReadEmpty | kLuTfReadEndOfData;
    field->valueLength = 0;
    return true;
  }
  if (luTfFileSeek(h->file, -1, hcy::kFileCurrent) == kLuTfInvalidFilePosition) return false;
  const auto length = static_cast<uint32_t>(std::min<uint64_t>(field->length, kLuTfPcValueBuffer));
  if (!luTfFileRead(h->file, reporter, value, length, &got)) return false;
  // The file ended within the field. For character and binary types the shorter value stands; for
  // other types it is also flagged as empty, because a part of a number is no value.
  if (got < length) {
    switch (field->type) {
      case kLuTfFieldChar:
      case kLuTfFieldBinaryData:
      case kLuTfFieldHostChar:
      case kLuTfFieldHostChar13:
      case kLuTfFieldHostChar14:
      case kLuTfFieldHostChar15:
      case kLuTfFieldHostGraphic:
        field->valueLength = got;
        break;
      default:
        *status |= kLuTfReadEmpty;
        field->valueLength = got;
    }
  } else {
    field->valueLength = length;
  }
  // The blank depends on the kind of file and not on the field's type: 0x40 in host data, a space
  // elsewhere.
  const uint8_t blank = h->pcFileType == kLuTfPcHostData ? 0x40 : ' ';
  if ((field->flags & kHostNullBits) &&
      (field->valueLength == 0 || isHostBlankValue(static_cast<const uint8_t*>(value), field->valueLength, blank)))
    field->nullIndicator = 1;
  return true;
}

bool luTfPfcReadCommaField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, void* value, LuTfFieldDesc* field,
                           uint32_t* status, LuTfSendRequest* request) {
  h->endsAfterSeparator = 0;
  char* out = static_cast<char*>(value);
  field->valueLength = 0;
  out[0] = 0;
  uint8_t c;
  if (!luTfPfcPeekByte(reporter, h, &c)) return false;
  if (c == kLuTfEndMark) {
    *status |= kLuTfReadEmpty | kLuTfReadEndOfData;
    return true;
  }
  // One byte of the value buffer stays free for the NUL. Numbers have a fixed limit, whatever
  // length the field describes.
  const size_t limit = field->type == kLuTfFieldChar
                           ? static_cast<size_t>(std::min<uint64_t>(field->length, kLuTfPcValueBuffer - 1))
                           : kMaxNumberChars;
  std::string text;
  bool cut = false;
  // Characters beyond the limit are still consumed but only noted, so that the reader reaches the
  // separator.
  auto take = [&](uint8_t b) {
    if (text.size() < limit)
      text += static_cast<char>(b);
    else
      cut = true;
  };
  bool recordEnded = false;
  auto emptyField = [&]() {
    if (field->flags & kLuTfFieldNullable)
      field->nullIndicator = 1;
    else
      *status |= kLuTfReadEmpty;
  };
  if (field->type == kLuTfFieldChar || field->type == kLuTfFieldNumericText) {
    // A CR where a field should begin means that the record has fewer fields than expected.
    if (c == kCr) {
      if (!luTfPfcGetCommaByte(reporter, h, &c)) return false;
      *status |= kLuTfReadEmpty | kLuTfReadEndOfRecord;
      recordEnded = true;
    } else if (c == ',') {
      if (!luTfPfcGetByte(reporter, h, &c)) return false;
      emptyField();
    } else if (field->type == kLuTfFieldChar) {
      if (c != '"') return syntaxError(reporter, h);
      if (!luTfPfcGetByte(reporter, h, &c)) return false;
      for (;;) {
        // Peeked before it is taken, so that a CR or the end of the data inside the quotes is
        // reported as an error and stays unread.
        if (!luTfPfcPeekByte(reporter, h, &c)) return false;
        if (c == kCr || c == kLuTfEndMark) return syntaxError(reporter, h);
        if (!luTfPfcGetByte(reporter, h, &c)) return false;
        if (c == '"') break;
        take(c);
      }
      // After the closing quote only a CR, a comma or the end of the data may follow.
      if (!luTfPfcPeekByte(reporter, h, &c)) return false;
      if (c == kCr) {
        if (!luTfPfcGetCommaByte(reporter, h, &c)) return false;
        *status |= kLuTfReadEndOfRecord;
        recordEnded = true;
      } else if (c == ',') {
        if (!luTfPfcGetByte(reporter, h, &c)) return false;
      } else if (c != kLuTfEndMark) {
        return syntaxError(reporter, h);
      }
    } else {
      for (;;) {
        if (!luTfPfcPeekByte(reporter, h, &c)) return false;
        if (c == kLuTfEndMark) break;
        if (c == ',') {
          if (!luTfPfcGetByte(reporter, h, &c)) return false;
          break;
        }
        if (c == kCr) {
          if (!luTfPfcGetCommaByte(reporter, h, &c)) return false;
          *status |= kLuTfReadEndOfRecord;
          recordEnded = true;
          break;
        }
        if (!luTfPfcGetByte(reporter, h, &c)) return false;
        take(c);
      }
    }
  }
  if (cut) {
    *status |= kLuTfReadCut;
    if (!handleCut(reporter, h, request)) return false;
    // A shortened number would be a different number, so 0 takes its place; shortened text is
    // kept.
    if (field->type != kLuTfFieldChar) text = "0";
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = 0;
  field->valueLength = text.size();
  // When the separator was a comma, the record may end right behind it: 12, followed by CR LF
  // gives 12, the end of the record and endsAfterSeparator 1. If the CR was already taken, this
  // look is skipped, since a CR found now would belong to the next line.
  if (!recordEnded) {
    if (!luTfPfcPeekByte(reporter, h, &c)) return false;
    if (c == kCr) {
      if (!luTfPfcGetCommaByte(reporter, h, &c)) return false;
      *status |= kLuTfReadEndOfRecord;
      h->endsAfterSeparator = 1;
    } else if (c == kLuTfEndMark) {
      *status |= kLuTfReadEndOfRecord;
    }
  }
  return true;
}
