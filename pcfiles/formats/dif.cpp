/*
 * Writes and reads DIF files: header topics of three lines each, then two-line items grouped into
 * tuples, one tuple per record. Writing goes createFile, writeField with column 0 first in each
 * row, closeFile, which goes back to fill in the tuple count. Reading rests on readItem, which
 * takes one header or item through readLine and leaves its kind in item_ and its content in
 * value_, indicator_ or text_. openFile stops just behind the first BOT, and the other readers
 * keep that habit: a record's BOT is already taken when its first value is read. position and
 * seekTo let them look ahead and return.
 */
#include "pcfiles/formats/dif.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "pcfiles/formats/text_records.hpp"
#include "pcfiles/formats/number_text.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/win32_error.hpp"

namespace {

constexpr uint32_t kReadBlock = 4096;
constexpr size_t kMaxNumberChars = 65;
constexpr uint32_t kMsgCut = 11, kMsgFieldType = 12, kMsgNoData = 19, kMsgNotThisType = 27;

// A refusal of the format: queued with its code in API mode, shown otherwise.
void refuse(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code) {
  hcy::reportOrShow(reporter, messageId, code);
  if (reporter) reporter->SetLastCode(code);
}

// The field types of numbers (a decimal float, read as its text, is not among them).
bool isNumberField(uint16_t type) {
  switch (type) {
    case kLuTfFieldNumericText:
    case kLuTfFieldBinary:
    case kLuTfFieldZoned:
    case kLuTfFieldPacked:
    case kLuTfFieldShort:
    case kLuTfFieldBasicFloat4:
    case kLuTfFieldBasicFloat8:
    case kLuTfFieldFloat4:
    case kLuTfFieldFloat8:
      return true;
    default:
      return false;
  }
}

// Tells an item from a header topic by its first line: "-1,0" and "0,12.5" pass, while "TABLE" and
// a sign without a digit behind it do not.
bool startsWithInteger(std::string_view s) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

std::string_view firstWord(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  size_t e = b;
  while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
  return s.substr(b, e - b);
}

// For the line "say "hi"" with its outer quotes this gives say "hi", inner quotes kept. A line
// without quotes gives its first word, so BOT is found quoted or not; a line with a single quote
// gives what follows it.
std::string_view unquoted(std::string_view s) {
  const size_t first = s.find('"');
  if (first == std::string_view::npos) return firstWord(s);
  // Inner quotes are written as they are, so the text runs to the last quote of the line.
  const size_t last = s.rfind('"');
  return last > first ? s.substr(first + 1, last - first - 1) : s.substr(first + 1);
}

}  // namespace

namespace hcy {

// Decides whether a transfer goes on after a value was cut; false makes readField fail. In API
// mode the reporter's warning option decides on each call, and *shown is not touched. Otherwise
// the first call sets *shown, and later calls with the same counter return true without asking.
bool handleFormatCut(LuTfMessageReporter* reporter, uint32_t* shown, LuTfSendRequest* request, uint32_t code,
                     bool markAccepted) {
  if (reporter && reporter->IsApiMode()) {
    const bool accepted = (reporter->WarningOption() & kLuTfWarnAccept) != 0;
    reporter->ReportMessage(accepted ? kMessageClassWarning : kMessageClassError, kMsgCut, kLuTfMessageFile, code,
                            nullptr);
    if (!accepted) reporter->SetLastCode(code);
    // In API mode the request is marked only at the caller's wish; the branches below mark it
    // whenever showBit lets the cut pass.
    if (accepted && markAccepted && request) request->engineFlags[0] = 1;
    return accepted;
  }
  if (*shown) return true;
  *shown = 1;
  // With this bit set the cut is accepted without a question: an owner window gets no box at all,
  // and without an owner the box is shown but its answer is not used.
  const bool showBit = request && (request->properties.ShowWarnings & 1) != 0;
  const LuTfWindowHandle owner = reporter ? reporter->OwnerWindow() : 0;
  if (owner == 0) {
    luTfShowMessage(0, kMsgCut, kCaptionDataTransfer, kBoxOkCancelWarning);
    if (!showBit) return false;
    if (request) request->engineFlags[0] = 1;
    return true;
  }
  if (showBit) {
    if (request) request->engineFlags[0] = 1;
    return true;
  }
  // The result 1 is the OK button; any other answer stops the transfer.
  return luTfShowMessage(owner, kMsgCut, kCaptionDataTransfer, kBoxOkCancelWarning) == 1;
}

}  // namespace hcy

LuTfDifFile::LuTfDifFile(const LuTfPcFileHandle& handle) : handle_(handle) {}

LuTfDifFile::~LuTfDifFile() { luTfFileClose(file_); }

// A short write counts as a failure, so true means that all bytes of the text were taken.
bool LuTfDifFile::put(LuTfMessageReporter* reporter, std::string_view text) {
  return luTfFileWrite(file_, reporter, text.data(), static_cast<uint32_t>(text.size())) == text.size();
}

bool LuTfDifFile::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool /*replace*/) {
  name_ = name ? name : u"";
  tuples_ = 0;
  if (!luTfFileOpen(file_, reporter, name, hcy::kGenericWrite, 0, hcy::kCreateAlways, 0)) return false;
  std::string vectors = "VECTORS\r\n0," + hcy::decimal(handle_.fieldCount());
  // "VECTORS", CR LF and "0," are 11 characters, so a length of 19 gives the count a field of 8: 5
  // becomes "5" and seven blanks. A longer count is left whole.
  if (vectors.size() < 19) vectors.append(19 - vectors.size(), ' ');  // "%-8d" after "0,"
  vectors += "\r\n\"\"\r\n";
  if (!put(reporter, "TABLE\r\n0,1\r\n\"\"\r\n") || !put(reporter, vectors)) return false;
  // The offset of the tuple count, taken before the topic is written: the current position plus
  // the 10 bytes of "TUPLES", CR LF and "0,". The ten blanks written there keep room for closeFile
  // to put the number over them without moving the data that follows. Changing this header's text
  // means changing both lines.
  placeholder_ = luTfFileTell(file_) + static_cast<uint32_t>(std::strlen("TUPLES\r\n0,"));
  return put(reporter, "TUPLES\r\n0,          \r\n\"\"\r\n") && put(reporter, "DATA\r\n0,0\r\n\"\"\r\n");
}

bool LuTfDifFile::writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                             uint32_t column, uint32_t /*row*/, bool /*decFloatAsText*/) {
  // A null text is thus written as an empty string, "". On reading, an empty string in a nullable
  // field sets the null indicator, so null and empty text come back alike.
  const size_t length = field.nullIndicator ? 0 : static_cast<size_t>(field.valueLength);
  const char* bytes = static_cast<const char*>(value);
  std::string item;
  if (field.type == kLuTfFieldChar || field.type == kLuTfFieldDecFloat) {
    item.append("1,0\r\n\"").append(bytes, length).append("\"\r\n");
  } else if (field.type == kLuTfFieldNumericText || field.type == kLuTfFieldFloat4 ||
             field.type == kLuTfFieldFloat8) {
    // A float is its "%f" text, with the point whatever the request's decimal char: a comma there
    // would end the number for every reader of the file.
    const char decimal = field.type == kLuTfFieldNumericText ? static_cast<char>(handle_.decimalChar) : '.';
    const std::string text = hcy::numberTextOf(field, value, length, decimal);
    const std::string kept = hcy::trimmedNumberText(text, decimal, false);
    item.append(kept == "0" ? "0,0" : "0," + kept).append("\r\nV\r\n");
  } else {
    refuse(reporter, kMsgFieldType, kLuTfRcFieldTypeNotAllowed);
    return false;
  }
  // Column 0 opens the tuple. The item is built first, so a refused field type neither writes a
  // BOT nor raises the count that closeFile stores.
  if (column == 0) {
    ++tuples_;
    if (!put(reporter, "-1,0\r\nBOT\r\n")) return false;
  }
  return put(reporter, item);
}

bool LuTfDifFile::closeFile(LuTfMessageReporter* reporter, uint32_t /*endCode*/) {
  bool ok = true;
  // A file opened for reading skips the trailer. For a written one the EOD must go out before the
  // seek, while the position is still at the end of the data.
  if (file_.isOpen() && (file_.access & hcy::kGenericWrite) != 0) {
    // A trailer or count that did not reach the file leaves it unreadable: the close says so.
    ok = put(reporter, "-1,0\r\nEOD\r\n") &&
         luTfFileSeek(file_, static_cast<int32_t>(placeholder_), hcy::kFileBegin, reporter) != kLuTfInvalidFilePosition &&
         put(reporter, hcy::decimal(tuples_));
  }
  // The close comes first in the expression so that the file is closed even when the trailer
  // failed.
  ok = luTfFileClose(file_, reporter) && ok;
  buffer_.clear();
  return ok;
}

// -----------------------------------------------------------------------------------------------------
// Reading.

void LuTfDifFile::readFailed(LuTfMessageReporter* reporter) {
  hcy::reportOrShowSystemError(reporter, hcy::lastError(), name_);
}

// The result is false each time, so bool methods can return the call directly; readItem drops it
// with the comma operator and gives kError.
bool LuTfDifFile::formatError(LuTfMessageReporter* reporter) {
  refuse(reporter, kMsgNotThisType, kLuTfRcWrongFileType);
  return false;
}

// Makes sure a byte is at readPos_ if the file has one. True with bytesInBuffer_ at 0 means the
// end of the file, so callers test that as well. bufferStart_ is the file offset of buffer_[0] and
// moves on by the block just used up.
bool LuTfDifFile::refill(LuTfMessageReporter* reporter) {
  if (readPos_ < bytesInBuffer_) return true;
  bufferStart_ += bytesInBuffer_;
  readPos_ = bytesInBuffer_ = 0;
  uint32_t got = 0;
  if (!luTfFileRead(file_, reporter, buffer_.data(), kReadBlock, &got)) {
    readFailed(reporter);
    return false;
  }
  bytesInBuffer_ = got;
  return true;
}

bool LuTfDifFile::seekTo(LuTfMessageReporter* reporter, uint64_t to) {
  // The end of the block is included: readPos_ then equals bytesInBuffer_ and the next refill
  // reads on from there. With bufferStart_ 4096 and a full block, offset 5000 gives readPos_ 904
  // without touching the file.
  if (to >= bufferStart_ && to <= bufferStart_ + bytesInBuffer_) {
    readPos_ = static_cast<uint32_t>(to - bufferStart_);
    return true;
  }
  if (to > 0x7FFFFFFF || luTfFileSeek(file_, static_cast<int32_t>(to), hcy::kFileBegin) == kLuTfInvalidFilePosition) {
    readFailed(reporter);
    return false;
  }
  // The block is emptied along with the seek; otherwise refill would go on serving bytes of the
  // old place.
  bufferStart_ = to;
  readPos_ = bytesInBuffer_ = 0;
  return true;
}

// Reads up to the line end and drops the end itself. A last line without one still counts as read;
// kEnd means that not a single byte was left.
LuTfDifFile::Line LuTfDifFile::readLine(LuTfMessageReporter* reporter, std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    if (!refill(reporter)) return Line::kError;
    if (bytesInBuffer_ == 0) return any ? Line::kRead : Line::kEnd;
    const uint8_t c = buffer_[readPos_];
    // The end mark is not taken, so reading again from here meets the same end.
    if (c == kLuTfEndMark) return any ? Line::kRead : Line::kEnd;
    ++readPos_;
    any = true;
    if (c == '\n' && lfLines_) return Line::kRead;
    if (c == '\r') {
      // The CR may be the last byte of a block, so the next block is fetched before looking for
      // its LF. A CR without LF falls through and is kept as text.
      if (!refill(reporter)) return Line::kError;
      if (bytesInBuffer_ > 0 && buffer_[readPos_] == '\n') {
        ++readPos_;
        return Line::kRead;
      }
    }
    // Beyond the limit the characters are still consumed but dropped, which bounds the memory for
    // a long line and keeps the next read at a line start.
    if (line->size() < kLuTfPcValueBuffer) line->push_back(static_cast<char>(c));
  }
}

// Takes one whole unit: two lines for a data item, three for a header topic. EOD and the physical
// end both give kEnd, but a file that stops inside a unit is a format error.
LuTfDifFile::Got LuTfDifFile::readItem(LuTfMessageReporter* reporter) {
  std::string first, second, third;
  const Line l1 = readLine(reporter, &first);
  if (l1 == Line::kError) return Got::kError;
  if (l1 == Line::kEnd) return Got::kEnd;
  if (startsWithInteger(first)) {
    const size_t comma = first.find(',');
    if (comma == std::string::npos) return formatError(reporter), Got::kError;
    long t = 0;
    const std::string_view head = firstWord(std::string_view(first).substr(0, comma));
    // from_chars does not accept a leading plus, so it is stepped over. The test of r.ptr below
    // refuses a type such as "1x", where digits are followed by something else.
    const auto r = std::from_chars(head.data() + (head[0] == '+' ? 1 : 0), head.data() + head.size(), t);
    if (r.ec != std::errc() || r.ptr != head.data() + head.size()) return formatError(reporter), Got::kError;
    value_ = std::string(firstWord(std::string_view(first).substr(comma + 1)));
    const Line l2 = readLine(reporter, &second);
    if (l2 == Line::kError) return Got::kError;
    if (l2 == Line::kEnd) return formatError(reporter), Got::kError;
    if (t == -1) {
      const std::string_view word = unquoted(second);
      if (word == "BOT") return item_ = kBeginOfTuple, Got::kItem;
      if (word == "EOD") return item_ = kEndOfData, Got::kEnd;
      return formatError(reporter), Got::kError;
    }
    if (t == 0) {
      static constexpr std::string_view kIndicators[] = {"V", "ERROR", "TRUE", "FALSE", "NA"};
      const std::string_view word = firstWord(second);
      // Any word not matched by the loop, "NA" among them, keeps 4. Only 0, for "V", makes
      // readField use the number.
      indicator_ = 4;
      for (uint32_t i = 0; i < 4; ++i)
        if (word == kIndicators[i]) indicator_ = i;
      item_ = kNumber;
      return Got::kItem;
    }
    if (t == 1) {
      text_ = std::string(unquoted(second));
      item_ = kString;
      return Got::kItem;
    }
    return formatError(reporter), Got::kError;
  }
  static constexpr std::string_view kTopics[] = {"TABLE", "VECTORS", "TUPLES", "DATA"};
  item_ = kOtherHeader;
  // The index becomes the item code, so the codes of these headers must stay in the order of
  // kTopics.
  for (uint16_t i = 0; i < 4; ++i)
    if (first == kTopics[i]) item_ = i;
  for (std::string* line : {&second, &third}) {
    const Line l = readLine(reporter, line);
    if (l == Line::kError) return Got::kError;
    if (l == Line::kEnd) return formatError(reporter), Got::kError;
  }
  return Got::kItem;
}

bool LuTfDifFile::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  name_ = name ? name : u"";
  if (!luTfFileOpen(file_, reporter, name, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0))
    return false;
  try {
    buffer_.assign(kReadBlock, 0);
  } catch (const std::bad_alloc&) {
    hcy::reportOutOfMemory(reporter);
    return false;
  }
  bufferStart_ = 0;
  bytesInBuffer_ = readPos_ = 0;
  cutShown_ = 0;
  // Other programs end the lines with LF alone: the first line tells which end the file uses (in a
  // file of CR LF lines a lone LF is part of a text).
  if (!refill(reporter)) return false;
  const std::string_view start(reinterpret_cast<const char*>(buffer_.data()), bytesInBuffer_);
  const size_t end = start.find('\n');
  lfLines_ = end != std::string_view::npos && (end == 0 || start[end - 1] != '\r');
  Got g = readItem(reporter);
  if (g == Got::kError) return false;
  if (g != Got::kItem || item_ != kTable) return formatError(reporter);
  // Remaining headers, known or not, are passed over up to the first BOT. An EOD met before it
  // means a file without tuples, which is refused as having no data.
  for (;;) {
    g = readItem(reporter);
    if (g == Got::kError) return false;
    if (g == Got::kEnd) {
      refuse(reporter, kMsgNoData, kLuTfRcUnexpectedEnd);
      return false;
    }
    if (item_ == kBeginOfTuple) return true;
  }
}

// Gives one value and reports the record's end together with its last value. The incoming field
// type and length steer the conversion, and type and scale are then overwritten to describe what
// was delivered.
bool LuTfDifFile::readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                            uint32_t /*column*/, uint32_t /*row*/, LuTfSendRequest* request, uint32_t /*mode*/) {
  char* out = static_cast<char*>(value);
  out[0] = 0;
  field->valueLength = 0;
  if (buffer_.empty()) return false;
  const Got g = readItem(reporter);
  if (g == Got::kError) return false;
  if (g == Got::kEnd) {
    *status |= kLuTfReadEndOfData;
    return true;
  }
  const bool nullable = (field->flags & kLuTfFieldNullable) != 0;
  std::string text;
  bool cut = false;
  switch (item_) {
    case kNumber:
      field->type = kLuTfFieldNumericText;
      field->scale = 0;
      if (indicator_ == 0) {
        text = value_;
        // Floats, and the numbers of other programs, stand with a point: the request's decimal char
        // takes its place where the number has no decimal char of its own.
        const char decimal = static_cast<char>(handle_.decimalChar);
        // With a comma as decimal char "12.5" becomes "12,5", while "1.234,5" already has a comma
        // and stays as it is.
        if (decimal != '.' && text.find(decimal) == std::string::npos) std::replace(text.begin(), text.end(), '.', decimal);
      } else {
        text = "0";
        if (nullable) field->nullIndicator = 1;
      }
      // A number is not shortened like text, since missing digits would change its value: it
      // becomes "0" and goes through the cut handling.
      if (text.size() > kMaxNumberChars) {
        cut = true;
        text = "0";
      }
      break;
    case kString: {
      if (text_.empty() && isNumberField(field->type)) {
        // An empty string in a number field, as other programs write an empty cell: the field's null,
        // as a number item without a value gives.
        field->type = kLuTfFieldNumericText;
        field->scale = 0;
        text = "0";
        if (nullable) field->nullIndicator = 1;
        break;
      }
      if (field->type != kLuTfFieldDecFloat) field->type = kLuTfFieldChar;
      field->scale = 0;
      text = text_;
      if (text.empty() && nullable) field->nullIndicator = 1;
      // A decimal float's field length counts its bytes, not the characters of its text (in fixed
      // notation up to some 400): the host checks the text.
      const uint64_t length = field->type == kLuTfFieldDecFloat ? kLuTfPcValueBuffer : field->length;
      // One byte of the value buffer stays free for the closing zero.
      const size_t room = static_cast<size_t>(std::min<uint64_t>(length, kLuTfPcValueBuffer - 1));
      if (text.size() > room) {
        cut = true;
        text.resize(room);
      }
      break;
    }
    // This happens for a tuple without values. Its successor's BOT has now been taken, so the next
    // call reads the first value of the new record.
    case kBeginOfTuple:
      // The tuple ended before this field.
      if (nullable)
        field->nullIndicator = 1;
      else
        *status |= kLuTfReadEmpty;
      *status |= kLuTfReadEndOfRecord;
      return true;
    default:
      return formatError(reporter);
  }
  if (cut) {
    *status |= kLuTfReadCut;
    if (!hcy::handleFormatCut(reporter, &cutShown_, request, kLuTfRcValueCut, false)) return false;
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = 0;
  field->valueLength = text.size();
  // Look ahead: a BOT or the end of the data after this value ends the record.
  const uint64_t at = position();
  // This overwrites item_, value_ and text_, so the current value has to be copied out before. A
  // BOT found here stays taken. After anything else the position goes back, so that the next call
  // meets the same value, or the same end and reports the end of data.
  const Got next = readItem(reporter);
  if (next == Got::kError) return false;
  if (next == Got::kItem && item_ == kBeginOfTuple) {
    *status |= kLuTfReadEndOfRecord;
    return true;
  }
  if (next == Got::kEnd) *status |= kLuTfReadEndOfRecord;
  return seekTo(reporter, at);
}

// Moves just behind the next BOT. At the end it steps back before the EOD, so that a following
// readField finds the end itself.
LuTfDifFile::Got LuTfDifFile::skipToTuple(LuTfMessageReporter* reporter) {
  for (;;) {
    const uint64_t before = position();
    const Got g = readItem(reporter);
    if (g == Got::kError) return g;
    if (g == Got::kEnd) return seekTo(reporter, before) ? Got::kEnd : Got::kError;
    if (item_ == kBeginOfTuple) return g;
  }
}

// Meant for a record whose end readField has not reported yet: once a BOT was taken by the
// look-ahead, this would skip the whole next record.
bool LuTfDifFile::skipRestOfRecord(LuTfMessageReporter* reporter) {
  if (buffer_.empty()) return true;
  return skipToTuple(reporter) != Got::kError;
}

// Compares the tuple at the current position with the field names, which stand in slots of
// kLuTfFieldNameChars characters. A full match passes over the row. On a mismatch the position is
// restored, unless skip is set: then the row is passed over anyway and *namesRow is true.
bool LuTfDifFile::checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) {
  *namesRow = false;
  if (buffer_.empty()) return false;
  const uint64_t start = position();
  // The handle holds the PC code page as a CCSID; the names are widened in its Windows code page. A
  // DIF file is never UTF-16: under those options its texts are in the ANSI page, as they were written.
  uint32_t codePage = hcy::kCpAcp;
  if (handle_.pcCodePage != 0 && !hcy::core().codePageOfCcsid(handle_.pcCodePage, &codePage)) codePage = hcy::kCpAcp;
  if (codePage == hcy::kCpUtf16Le || codePage == hcy::kCpUtf16Be) codePage = hcy::kCpAcp;
  bool matched = true;
  bool atNextTuple = false;
  for (int32_t i = 0; i < handle_.fieldCount(); ++i) {
    const Got g = readItem(reporter);
    if (g == Got::kError) return false;
    if (g == Got::kEnd) {
      matched = false;
      atNextTuple = true;  // nothing left to skip
      break;
    }
    std::u16string wide;
    const char16_t* name = names + static_cast<size_t>(i) * kLuTfFieldNameChars;
    if (item_ != kString || !hcy::codePages().toUtf16(codePage, text_, &wide) ||
        wide != std::u16string_view(name, hcy::wideLength(name))) {
      matched = false;
      // A row shorter than the field list ends with the next BOT already taken; skipping on from
      // there would lose the first data record.
      atNextTuple = item_ == kBeginOfTuple;
      break;
    }
  }
  if (!matched && !skip) return seekTo(reporter, start);
  *namesRow = true;
  if (atNextTuple) return true;
  return skipToTuple(reporter) != Got::kError;
}
