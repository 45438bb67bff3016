/*
 * Indexes the shared strings of a workbook while loading and fetches a single text on demand. Load
 * walks the SST body and, through ReadContinue, the records after it; ParseString notes for each
 * string where its pieces lie in the stream. GetString later seeks to those pieces and joins them.
 * The parser's cursor, its remaining bytes and its stream position move together, and the stream
 * itself is read strictly forward, so nothing else may move it during Load.
 */
#include "pcfiles/formats/biff8_sst.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "pcfiles/formats/biff_common.hpp"
#include "platform/storage.hpp"
#include "platform/ui.hpp"

namespace b = hcy::biff;

namespace {
constexpr uint16_t kContinue = 0x003C;
constexpr uint8_t kFlagWide = 0x1, kFlagExtended = 0x4, kFlagRuns = 0x8;
// Failure codes of the table, printed as "*** <code>".
constexpr uint32_t kNoContinue = 277;
constexpr uint32_t kMissingPiece = 176, kSeekFailed = 180, kNoRoom = 191, kReadFailed = 194, kShortRead = 197;
// A piece that cannot continue, by its form: 8-bit or 16-bit, with or without runs and extended data.
uint32_t continueFailure(bool wide, bool runs, bool extended) {
  static constexpr uint32_t kCodes[8] = {300, 302, 306, 308, 315, 317, 321, 323};
  return kCodes[(wide ? 4 : 0) + (runs ? 2 : 0) + (extended ? 1 : 0)];
}
}  // namespace

// Returns false so that a caller can report and leave in one statement.
bool LuTfBiffSst::Fail(uint32_t code) {
  hcy::ui().writeConsole("*** " + std::to_string(code) + "\n");
  return false;
}

// The caller makes sure that bytes does not exceed bytesLeft_, which would otherwise wrap around.
void LuTfBiffSst::Advance(uint32_t bytes) {
  cursor_ += bytes;
  bytesLeft_ -= bytes;
  nextPosition_ += bytes;
}

bool LuTfBiffSst::Load(const uint8_t* body, uint32_t length) {
  strings_.clear();
  if (body == nullptr || length < 8) return Fail(kNoContinue);
  stringCount_ = b::get32(body + 4);
  uint64_t at = 0;
  if (!hcy::succeeded(stream_->seek(0, hcy::kStreamSeekCur, &at))) return false;
  try {
    // The parser keeps a pointer into the body across calls, so it works on a copy of its own.
    record_.assign(body, body + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  endPosition_ = at;
  bytesLeft_ = length - 8;
  // Derived backwards from the end of the record. If a body of 108 bytes ends at 5,000, then 100
  // bytes are left after the 8-byte header and the first string lies at 4,900.
  nextPosition_ = endPosition_ - bytesLeft_;
  cursor_ = record_.data() + 8;
  // The count comes from the file and is not used to reserve memory; entries are added as they
  // parse, and a count beyond the data ends in a failure of ParseString.
  for (uint32_t i = 0; i < stringCount_; ++i) {
    Entry entry;
    if (!ParseString(&entry)) return false;
    try {
      strings_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

// Called only when the current record is used up. It replaces the contents of continue_, and
// nextPosition_ then needs just the 4 header bytes to reach the new body.
bool LuTfBiffSst::ReadContinue() {
  uint8_t header[4];
  uint32_t got = 0;
  if (!hcy::succeeded(stream_->read(header, 4, &got)) || got < 4) return false;
  const uint16_t length = b::get16(header + 2);
  if (b::get16(header) != kContinue || length > kContinueRoom) return false;
  continue_.resize(kContinueRoom);
  if (length > 0 && (!hcy::succeeded(stream_->read(continue_.data(), length, &got)) || got < length))
    return false;
  nextPosition_ += 4;
  cursor_ = continue_.data();
  bytesLeft_ = length;
  return true;
}

// Skipped data runs on over record ends without a flag byte, unlike characters, so whole bodies
// count here.
bool LuTfBiffSst::Skip(uint64_t bytes) {
  while (bytes > 0) {
    if (bytesLeft_ == 0 && !ReadContinue()) return false;
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(bytes, bytesLeft_));
    Advance(step);
    bytes -= step;
  }
  return true;
}

// Each turn of the loop handles the part of the string in one record. With 100 bytes left, a plain
// 8-bit string of 300 characters gives a piece of 97 after its 3-byte header; the next record
// starts with a flag byte and supplies the other 203.
bool LuTfBiffSst::ParseString(Entry* entry) {
  bool first = true, runs = false, extended = false;
  for (;;) {
    if (bytesLeft_ == 0 && !ReadContinue()) return Fail(kNoContinue);
    uint32_t header;
    uint8_t flags;
    if (first) {
      // The header of a string never runs over a record's end.
      if (bytesLeft_ < 3) return Fail(kNoContinue);
      entry->characters = b::get16(cursor_);
      flags = cursor_[2];
      runs = (flags & kFlagRuns) != 0;
      extended = (flags & kFlagExtended) != 0;
      header = 3 + (runs ? 2 : 0) + (extended ? 4 : 0);
      if (bytesLeft_ < header) return Fail(continueFailure(flags & kFlagWide, runs, extended));
      uint32_t skip = 0;
      // Each formatting run takes 4 bytes. Runs and extended data follow the last character, so
      // they are passed over only once all pieces are noted.
      if (runs) skip += 4u * b::get16(cursor_ + 3);
      if (extended) skip += b::get32(cursor_ + 3 + (runs ? 2 : 0));
      entry->skipAfter = skip;
    } else {
      flags = cursor_[0];
      header = 1;
    }
    // Taken anew for each part, because a CONTINUE may switch between 8-bit and 16-bit characters.
    const bool wide = (flags & kFlagWide) != 0;
    const uint32_t remaining = entry->characters - entry->collected;
    const uint64_t bytes = static_cast<uint64_t>(remaining) * (wide ? 2 : 1);
    const uint32_t room = bytesLeft_ - header;
    Piece piece;
    piece.wide = wide ? 1 : 0;
    piece.position = nextPosition_ + header;
    if (bytes <= room) {
      piece.characters = remaining;
      entry->pieces.push_back(piece);
      entry->collected = entry->characters;
      Advance(header + static_cast<uint32_t>(bytes));
      return Skip(entry->skipAfter) || Fail(continueFailure(wide, runs, extended));
    }
    // A wide character is not split between records; an odd byte at the end is dropped by the
    // Advance below.
    piece.characters = wide ? room / 2 : room;
    if (piece.characters > 0) entry->pieces.push_back(piece);
    entry->collected += piece.characters;
    Advance(bytesLeft_);
    if (!ReadContinue()) return Fail(continueFailure(wide, runs, extended));
    first = false;
  }
}

bool LuTfBiffSst::GetString(uint32_t index, uint8_t* buffer, uint32_t* length, uint8_t* wide) {
  // Both bounds are needed: after a failed Load stringCount_ holds the file's count, while
  // strings_ has only the entries parsed so far.
  if (index >= stringCount_ || index >= strings_.size() || buffer == nullptr || length == nullptr)
    return false;
  const Entry& entry = strings_[index];
  uint64_t saved = 0;
  if (!hcy::succeeded(stream_->seek(0, hcy::kStreamSeekCur, &saved))) return Fail(kSeekFailed);
  // One wide piece makes the whole result wide: 97 narrow and 203 wide characters give 600 bytes.
  const bool anyWide =
      std::any_of(entry.pieces.begin(), entry.pieces.end(), [](const Piece& p) { return p.wide; });
  if (entry.pieces.empty() && entry.characters > 0) return Fail(kMissingPiece);
  const uint32_t capacity = *length;
  uint32_t appended = 0;
  uint32_t code = 0;
  std::vector<uint8_t> piece;
  for (const Piece& p : entry.pieces) {
    const uint64_t bytes = static_cast<uint64_t>(p.characters) * (p.wide ? 2 : 1);
    const uint64_t out = static_cast<uint64_t>(p.characters) * (anyWide ? 2 : 1);
    // An empty string is stored as one piece of zero characters and needs no read.
    if (bytes == 0) continue;
    if (out > capacity - appended) {
      code = kNoRoom;
      break;
    }
    if (bytes > kContinueRoom) {
      code = kReadFailed;
      break;
    }
    if (!hcy::succeeded(stream_->seek(static_cast<int64_t>(p.position), hcy::kStreamSeekSet, nullptr))) {
      code = kSeekFailed;
      break;
    }
    piece.resize(static_cast<size_t>(bytes));
    uint32_t got = 0;
    if (!hcy::succeeded(stream_->read(piece.data(), static_cast<uint32_t>(bytes), &got))) {
      code = kReadFailed;
      break;
    }
    if (got < bytes) {
      code = kShortRead;
      break;
    }
    if (anyWide && !p.wide) {
      for (uint32_t i = 0; i < p.characters; ++i) {
        buffer[appended + 2 * i] = piece[i];
        buffer[appended + 2 * i + 1] = 0;
      }
    } else {
      std::memcpy(buffer + appended, piece.data(), piece.size());
    }
    appended += static_cast<uint32_t>(out);
  }
  // Also done after a failed piece, so that reading can go on at the next cell record. On failure
  // the buffer may hold earlier pieces, but *length and *wide are unchanged.
  stream_->seek(static_cast<int64_t>(saved), hcy::kStreamSeekSet, nullptr);
  if (code) return Fail(code);
  *length = appended;
  if (wide) *wide = anyWide ? 1 : 0;
  return true;
}
