#pragma once
// The "Biff3" clipboard image of the display window: a BIFF3 worksheet stream (BOF, DIMENSIONS, one
// NUMBER or LABEL record per cell, EOF) built in a block that stands for the clipboard's movable global
// memory. The display window hands bytes [0, size) of the block to the clipboard; the state is freed
// after, the block stays with its owner.
#include <cstdint>
#include <vector>

#include "hcytfutl/field_desc.h"
#include "hcytfutl/window.h"

namespace hcy {
inline constexpr char16_t kBiffClipFormat[] = u"Biff3";  // the registered clipboard format of the image
// The data block: zero-filled beyond the bytes used, grown 4,096 bytes at a time.
struct BiffClipMemory {
  std::vector<uint8_t> block;
};
}  // namespace hcy

struct LuTfBiffClipState {
  uint64_t capacity = 0;      // bytes of the data block
  uint64_t used = 0;          // bytes of the image so far
  uint64_t dimensionsAt = 0;  // offset of the DIMENSIONS record
  uint8_t decimalChar = '.';
  uint32_t columnExtent = 0;  // the column count given at begin
  uint32_t rowExtent = 0;     // highest row + 1
  uint32_t cutAccepted = 0;   // the cut question was answered OK
};

// Makes the state and a data block of 4,096 bytes holding BOF and a DIMENSIONS placeholder; on failure
// nothing stays made and both outs are empty.
bool luTfBiffClipBegin(void* ignored, LuTfBiffClipState** state, hcy::BiffClipMemory* data,
                       uint32_t columnCount);
// Character 0 stands for '.'.
bool luTfBiffClipSetDecimalChar(void* ignored, LuTfBiffClipState* state, uint8_t decimalChar);
// A null value adds nothing. Types 1 (text, the ANSI code page; a text over 255 bytes is cut after the
// question, asked once per image), 20 (UTF-16 text, converted to the ANSI code page), 2 (a number as
// UTF-16 text; one that holds no number is kept as text) and 18 (double); any other type shows message 12
// on the owner window and fails. Rows beyond the 16-bit row numbers of the form are refused.
bool luTfBiffClipAddCell(LuTfWindowHandle owner, LuTfBiffClipState* state, hcy::BiffClipMemory* data,
                         const LuTfFieldDesc& field, const void* value, uint16_t column, uint32_t row);
// Appends EOF and writes the final DIMENSIONS; *size is the image's byte count (the bytes used so far
// on failure).
bool luTfBiffClipEnd(LuTfWindowHandle owner, LuTfBiffClipState* state, hcy::BiffClipMemory* data,
                     uint64_t* size);
// Frees the state only.
bool luTfBiffClipFree(void* ignored, LuTfBiffClipState** state, void* ignored2);
