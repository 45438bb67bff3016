/*
 * Builds a BIFF3 worksheet image in a memory block that the caller owns. The calls run in the
 * order begin, cells, end and free, and the decimal character is set before the cells it applies
 * to. Begin writes BOF and an empty DIMENSIONS whose offset is kept; each cell appends one record
 * and may raise the row extent; end appends EOF and writes the real DIMENSIONS over the empty one.
 * The state holds the used size and capacity of the block, so the same state and block must be
 * passed together.
 */
#include "pcfiles/formats/biff_clip.hpp"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "foundation/fcv_dbcs.hpp"
#include "foundation/message_boxes.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "pcfiles/formats/biff_common.hpp"
#include "platform/codepages.hpp"

namespace b = hcy::biff;

namespace {

constexpr uint64_t kStep = 4096;
constexpr uint32_t kMsgCut = 11, kMsgFieldType = 12;
// The last row whose extent (row + 1) still fits the 16-bit DIMENSIONS.
constexpr uint32_t kLastRow = 0xFFFE;

// Makes room for n more bytes, 4,096 at a time; the image stays where it is in the block.
bool luTfBiffClipGrow(LuTfBiffClipState* s, hcy::BiffClipMemory* data, uint64_t n) {
  try {
    // With 4,090 bytes used, a 14-byte record needs 4,104, so the block goes to 8,192. The
    // capacity is raised only after resize() has succeeded, so it still matches the block when
    // memory runs out.
    while (s->used + n > s->capacity) {
      data->block.resize(static_cast<size_t>(s->capacity + kStep), 0);
      s->capacity += kStep;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Does not check for room; luTfBiffClipGrow() must have succeeded for this size first.
void luTfBiffClipAppend(LuTfBiffClipState* s, hcy::BiffClipMemory* data, const std::string& bytes) {
  std::memcpy(data->block.data() + s->used, bytes.data(), bytes.size());
  s->used += bytes.size();
}

bool luTfBiffClipAppendRecord(LuTfBiffClipState* s, hcy::BiffClipMemory* data, const std::string& bytes) {
  if (!luTfBiffClipGrow(s, data, bytes.size())) return false;
  luTfBiffClipAppend(s, data, bytes);
  return true;
}

bool luTfBiffClipStart(LuTfBiffClipState* s, hcy::BiffClipMemory* data) {
  // The length 6 is given because the body contains zero bytes, at the first of which a plain C
  // string would end.
  if (!luTfBiffClipAppendRecord(s, data, b::record(0x0209, std::string("\x00\x00\x10\x00\x00\x00", 6))))
    return false;
  // Taken before the append, so it points at the start of the record. An offset stays valid when
  // the block grows, while a pointer would not.
  s->dimensionsAt = s->used;
  return luTfBiffClipAppendRecord(s, data, b::dimensions16(0, 0));
}

// The UTF-16 units of a value, up to `count` or a zero unit.
std::u16string unitsOf(const void* value, size_t count) {
  // Joined from single bytes, low byte first, so the value needs no alignment.
  const auto* p = static_cast<const uint8_t*>(value);
  std::u16string text;
  for (size_t i = 0; i < count; ++i) {
    const char16_t u = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (u == 0) break;
    text.push_back(u);
  }
  return text;
}

}  // namespace

bool luTfBiffClipBegin(void*, LuTfBiffClipState** state, hcy::BiffClipMemory* data, uint32_t columnCount) {
  if (state == nullptr || data == nullptr) return false;
  *state = nullptr;
  // Owned here until everything has succeeded; an early return frees the state.
  auto made = std::unique_ptr<LuTfBiffClipState>(new (std::nothrow) LuTfBiffClipState());
  bool ok = made != nullptr;
  if (ok) {
    try {
      // Replaces whatever the block held before.
      data->block.assign(kStep, 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) {
    made->capacity = kStep;
    made->columnExtent = columnCount;
    ok = luTfBiffClipStart(made.get(), data);
  }
  if (!ok) {
    data->block.clear();
    data->block.shrink_to_fit();
    return false;
  }
  *state = made.release();
  return true;
}

bool luTfBiffClipSetDecimalChar(void*, LuTfBiffClipState* state, uint8_t decimalChar) {
  if (state == nullptr) return false;
  state->decimalChar = decimalChar ? decimalChar : '.';
  return true;
}

bool luTfBiffClipAddCell(LuTfWindowHandle owner, LuTfBiffClipState* s, hcy::BiffClipMemory* data,
                         const LuTfFieldDesc& field, const void* value, uint16_t column, uint32_t row) {
  // A block smaller than the recorded capacity would let the append write past its end.
  if (s == nullptr || data == nullptr || data->block.size() < s->capacity) return false;
  // The row extent is not raised either, so a last row of nulls does not count in DIMENSIONS.
  if (field.nullIndicator) return true;
  if (row > kLastRow) return false;  // a wrapped row number would land on an earlier row
  const size_t length = static_cast<size_t>(field.valueLength);
  std::string text;
  bool label = false;
  double number = 0;
  switch (field.type) {
    case kLuTfFieldChar:
      text.assign(static_cast<const char*>(value), length);
      label = true;
      break;
    case kLuTfFieldUtf16:
      // Here the value length is in bytes, two per unit.
      if (!hcy::codePages().fromUtf16(hcy::kCpThreadAcp, unitsOf(value, length / 2), &text)) return false;
      label = true;
      break;
    case kLuTfFieldNumericText: {
      // A number text the display holds as UTF-16, one unit per character of the value length.
      const std::u16string units = unitsOf(value, length);
      const std::string narrow = hcy::narrowAscii(units);
      if (!b::numberFromText(narrow, static_cast<char>(s->decimalChar), &number)) {
        hcy::codePages().fromUtf16(hcy::kCpThreadAcp, units, &text);
        label = true;
      }
      break;
    }
    case kLuTfFieldFloat8:
      std::memcpy(&number, value, sizeof number);
      break;
    default:
      luTfShowMessage(owner, kMsgFieldType, hcy::kCaptionDataTransfer, hcy::kBoxError);
      return false;
  }
  std::string bytes;
  if (label) {
    size_t k = text.size();
    if (k > b::kLabelLimit) {
      if (!s->cutAccepted &&
          luTfShowMessage(owner, kMsgCut, hcy::kCaptionDataTransfer, hcy::kBoxOkCancelWarning) != 1)
        return false;
      // Kept in the state, so later long texts of this image are cut without asking again.
      s->cutAccepted = 1;
      // The text may hold double-byte characters, which a plain cut at the limit could split.
      k = luTfMbcsFitLength(text, b::kLabelLimit);
    }
    bytes = b::labelRecord(static_cast<uint16_t>(row), column, std::string_view(text).substr(0, k));
  } else {
    bytes = b::numberRecord(static_cast<uint16_t>(row), column, number);
  }
  if (!luTfBiffClipAppendRecord(s, data, bytes)) return false;
  // Raised only once the record is in the block. Cells may come in any row order: row 9 gives 10,
  // and a later row 3 leaves it there.
  if (row + 1 > s->rowExtent) s->rowExtent = row + 1;
  return true;
}

// To be called once, after the last cell, because each call appends an EOF.
bool luTfBiffClipEnd(LuTfWindowHandle, LuTfBiffClipState* s, hcy::BiffClipMemory* data, uint64_t* size) {
  if (size) *size = s ? s->used : 0;
  if (s == nullptr || data == nullptr || data->block.size() < s->capacity) return false;
  if (!luTfBiffClipAppendRecord(s, data, b::record(b::kEof, {}))) {
    if (size) *size = s->used;
    return false;
  }
  const std::string dims = b::dimensions16(s->rowExtent, s->columnExtent);
  // Overwrites in place, which works because dimensions16() gives 14 bytes whatever the extents
  // are.
  std::memcpy(data->block.data() + s->dimensionsAt, dims.data(), dims.size());
  if (size) *size = s->used;
  return true;
}

// Clears the caller's pointer, so a second call returns false and frees nothing twice. The block
// is not touched.
bool luTfBiffClipFree(void*, LuTfBiffClipState** state, void*) {
  if (state == nullptr || *state == nullptr) return false;
  delete *state;
  *state = nullptr;
  return true;
}
