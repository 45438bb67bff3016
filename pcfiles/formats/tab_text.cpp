/*
 * Writes and reads lines of tab-separated fields. On a download writeField gathers the record in
 * record_ and writes it in one call with the last column, so the columns of a row must come in
 * order. On an upload readField takes bytes through getByte from a block buffer until a TAB, an LF
 * or the end mark. When no byte can be had, the reader sees the same end mark that a file may
 * hold.
 */
#include "pcfiles/formats/tab_text.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "pcfiles/formats/dif.hpp"
#include "pcfiles/formats/number_text.hpp"
#include "pcfiles/formats/text_records.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"

namespace {
constexpr uint32_t kReadBlock = 4096;
constexpr size_t kMaxNumberChars = 65;
constexpr uint8_t kTab = 0x09, kCr = 0x0D, kLf = 0x0A;
constexpr uint32_t kMsgTooLong = 13, kMsgNoMemory = 33;
}  // namespace

LuTfTabTextFile::LuTfTabTextFile(const LuTfPcFileHandle& handle) : handle_(handle) {}

LuTfTabTextFile::~LuTfTabTextFile() { luTfFileClose(file_); }

bool LuTfTabTextFile::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) {
  record_.clear();
  if (!luTfFileOpen(file_, reporter, name, hcy::kGenericRead | hcy::kGenericWrite, 0,
                    replace ? hcy::kCreateAlways : hcy::kOpenExisting, replace ? 0 : hcy::kFileEnd))
    return false;
  if (!replace && luTfFileTell(file_) > 0) {
    // A file ending in the end-of-data mark would hide the appended records from every reader: they
    // take its place.
    uint8_t last = 0;
    uint32_t got = 0;
    // Reading the last byte leaves the position at the end again, so a file without the mark is
    // appended to with no further seek. With the mark, the seek below steps back one byte and the
    // next record overwrites it.
    if (luTfFileSeek(file_, -1, hcy::kFileEnd) == kLuTfInvalidFilePosition ||
        !luTfFileRead(file_, reporter, &last, 1, &got) || got != 1)
      return false;
    if (last == kLuTfEndMark && luTfFileSeek(file_, -1, hcy::kFileEnd) == kLuTfInvalidFilePosition) return false;
  }
  return true;
}

bool LuTfTabTextFile::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  bytesInBuffer_ = readPos_ = 0;
  cutShown_ = 0;
  return luTfFileOpen(file_, reporter, name, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0);
}

bool LuTfTabTextFile::writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                                 uint32_t column, uint32_t /*row*/, bool /*decFloatAsText*/) {
  // Widened to 64 bits so that the highest column number does not wrap to 0 when 1 is added.
  const bool last = static_cast<int64_t>(column) + 1 >= handle_.fieldCount();
  // The field's text: a character field's own bytes, any other made in a buffer kept for the next.
  std::string& piece = piece_;
  piece.clear();
  std::string_view text;
  char room[hcy::kNumberTextRoom];
  // A null field leaves the text empty but still gets its separator, which keeps the later fields
  // in their columns.
  if (!field.nullIndicator && value != nullptr) {
    const char* bytes = static_cast<const char*>(value);
    const size_t length = static_cast<size_t>(field.valueLength);
    switch (field.type) {
      case kLuTfFieldChar:
        text = std::string_view(bytes, length);
        break;
      case kLuTfFieldNumericText:
      case kLuTfFieldFloat4:
      case kLuTfFieldFloat8: {
        const char decimal = static_cast<char>(handle_.decimalChar);
        const bool keep = download_ && (download_->FileOps & kFileOpsKeepLeadingZeros) != 0;
        // Large floats keep every digit: a text cut to a fixed width would be another number.
        if (!hcy::trimmedNumberSpan(hcy::numberTextInto(field, value, length, decimal, room), decimal, keep, &text)) {
          // The span may point into the caller's value or into room, neither of which may be
          // changed for good here, so the text is copied before its last character becomes '0'.
          piece.assign(text);
          piece.back() = '0';
          text = piece;
        }
        break;
      }
      case kLuTfFieldDecFloat: {
        static constexpr const char* kWords[] = {"INF", "-INF", "NaN", "-NaN"};
        piece.assign(bytes, length);
        // The configured words for the special values are compared in the ANSI code page and
        // replaced by fixed ones, so the file does not depend on those settings. An empty word is
        // passed over, since it would match an empty value.
        for (int i = 0; i < 4; ++i) {
          std::string word;
          hcy::codePages().fromUtf16(hcy::kCpAcp, luTfGlobals().specialWords[i], &word);
          if (!word.empty() && hcy::iequals(word, piece)) {
            piece = kWords[i];
            break;
          }
        }
        text = piece;
        break;
      }
      default:
        break;  // a type this format cannot hold adds nothing
    }
  }
  const std::string_view separator = last ? "\r\n" : "\t";
  if (record_.size() + text.size() + separator.size() > kRecordLimit) {
    // Refused rather than split: half a record would shift every later field.
    record_.clear();
    hcy::reportOrShow(reporter, kMsgTooLong, kLuTfRcTooLong);
    if (reporter) reporter->SetLastCode(kLuTfRcTooLong);
    return false;
  }
  record_ += text;
  record_ += separator;
  if (!last) return true;
  const bool ok = luTfFileWrite(file_, reporter, record_.data(), static_cast<uint32_t>(record_.size())) ==
                  record_.size();
  // Cleared after a failed write too, so that the next row does not start with the fields of this
  // one.
  record_.clear();
  return ok;
}

// True when at least one unread byte is in the buffer. False covers the end of the file, a failed
// read and a lack of memory; getByte and peekByte turn each of these into the end mark.
bool LuTfTabTextFile::ensure(LuTfMessageReporter* reporter) {
  if (buffer_.empty()) {
    try {
      buffer_.assign(kReadBlock + 1, 0);
    } catch (const std::bad_alloc&) {
      hcy::reportOutOfMemory(reporter, kMsgNoMemory);
      return false;
    }
  }
  if (readPos_ < bytesInBuffer_) return true;
  readPos_ = bytesInBuffer_ = 0;
  uint32_t got = 0;
  if (!luTfFileRead(file_, reporter, buffer_.data(), kReadBlock, &got)) return false;
  bytesInBuffer_ = got;
  return got > 0;
}

uint8_t LuTfTabTextFile::peekByte(LuTfMessageReporter* reporter) {
  if (!ensure(reporter)) return kLuTfEndMark;
  const uint8_t c = buffer_[readPos_];
  if (c == kCr) ++readPos_;  // a CR is never kept
  return c;
}

uint8_t LuTfTabTextFile::getByte(LuTfMessageReporter* reporter) {
  if (!ensure(reporter)) return kLuTfEndMark;
  const uint8_t c = buffer_[readPos_];
  if (c == kLuTfEndMark) return c;  // the mark stays: every later read ends there too
  ++readPos_;
  if (c != kCr) return c;
  return getByte(reporter);
}

bool LuTfTabTextFile::readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field,
                                uint32_t* status, uint32_t /*column*/, uint32_t /*row*/, LuTfSendRequest* request,
                                uint32_t /*mode*/) {
  char* out = static_cast<char*>(value);
  // One byte of the value buffer is kept back for the NUL written after the text.
  const size_t room = field->type == kLuTfFieldChar
                          ? static_cast<size_t>(std::min<uint64_t>(field->length, kLuTfPcValueBuffer - 1))
                          : kMaxNumberChars;
  const bool nullable = (field->flags & kLuTfFieldNullable) != 0;
  std::string text;
  bool cut = false;
  uint8_t end;
  // The loop goes on to the separator even when the room is full. Stopping earlier would hand the
  // rest of this field to the next column.
  for (;;) {
    end = getByte(reporter);
    if (end == kTab || end == kLf || end == kLuTfEndMark) break;
    if (text.size() < room)
      text.push_back(static_cast<char>(end));
    else
      cut = true;
  }
  if (text.empty()) {
    if (nullable)
      field->nullIndicator = 1;
    else
      *status |= kLuTfReadEmpty;
  }
  // The last field of a file without a closing line end sets both bits: its record ends, and so
  // does the data.
  if (end != kTab) {
    if (end == kLuTfEndMark) *status |= kLuTfReadEndOfData;
    *status |= kLuTfReadEndOfRecord;
  }
  if (cut) {
    *status |= kLuTfReadCut;
    // The first digits of a longer number would be a different number, so a cut number becomes
    // "0", while cut text keeps its beginning.
    if (field->type == kLuTfFieldNumericText) text = "0";
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = 0;
  field->valueLength = text.size();
  // Handled only after the value, its length and the status are stored, so that a transfer that
  // goes on has a complete field.
  if (cut && !hcy::handleFormatCut(reporter, &cutShown_, request, kLuTfRcDataTruncation, true)) return false;
  return true;
}

bool LuTfTabTextFile::checkNamesRow(LuTfMessageReporter*, const char16_t*, bool, bool* namesRow) {
  *namesRow = false;
  // No byte is read here, so the first line stays in place as data.
  return true;
}

bool LuTfTabTextFile::skipRestOfRecord(LuTfMessageReporter* reporter) {
  // Call this only while the record is still open. If its LF was already read by readField, the
  // loop would run to the next LF and drop a whole record. The end mark is only peeked at, so the
  // next readField still meets it.
  while (peekByte(reporter) != kLuTfEndMark)
    if (getByte(reporter) == kLf) break;
  return true;
}

bool LuTfTabTextFile::closeFile(LuTfMessageReporter* reporter, uint32_t /*endCode*/) {
  // Fields gathered for a row that never got its last column are dropped, so the file ends with a
  // whole record.
  record_.clear();
  return luTfFileClose(file_, reporter);
}
