#pragma once
// Pieces shared by the BIFF worksheet and workbook families: the record buffer (u16 type, u16 body
// length, body; every value little-endian), the RK number form, and the rule for a text too long for a
// LABEL record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

class LuTfMessageReporter;

namespace hcy {

inline uint16_t biffGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t biffGet32(const uint8_t* p) {
  return biffGet16(p) | (static_cast<uint32_t>(biffGet16(p + 2)) << 16);
}
inline double biffGetF64(const uint8_t* p) {
  const uint64_t bits = biffGet32(p) | (static_cast<uint64_t>(biffGet32(p + 4)) << 32);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}
inline void biffPut16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void biffPut32(uint8_t* p, uint32_t v) {
  biffPut16(p, static_cast<uint16_t>(v));
  biffPut16(p + 2, static_cast<uint16_t>(v >> 16));
}

// One record, built for writing or as last read. The body is sized for the longest record any BIFF
// form holds.
struct BiffRecord {
  static constexpr size_t kMaxBody = 65552;
  uint16_t type = 0;
  uint16_t length = 0;
  uint8_t body[kMaxBody] = {};

  void start(uint16_t recordType) {
    type = recordType;
    length = 0;
  }
  void set(uint16_t recordType, std::initializer_list<uint8_t> bytes) {
    start(recordType);
    for (uint8_t b : bytes) body[length++] = b;
  }
  // The appends stop at the body's end (no record here comes near it).
  void add8(uint8_t v) {
    if (length < kMaxBody) body[length++] = v;
  }
  void add16(uint16_t v) {
    add8(static_cast<uint8_t>(v));
    add8(static_cast<uint8_t>(v >> 8));
  }
  void add32(uint32_t v) {
    add16(static_cast<uint16_t>(v));
    add16(static_cast<uint16_t>(v >> 16));
  }
  void addF64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    add32(static_cast<uint32_t>(bits));
    add32(static_cast<uint32_t>(bits >> 32));
  }
  void addBytes(const void* bytes, size_t n) {
    const size_t room = kMaxBody - length;
    if (n > room) n = room;
    std::memcpy(body + length, bytes, n);
    length = static_cast<uint16_t>(length + n);
  }
  void addText(std::string_view text) { addBytes(text.data(), text.size()); }
  uint16_t u16(size_t at) const { return at + 2 <= length ? biffGet16(body + at) : 0; }
  uint32_t u32(size_t at) const { return at + 4 <= length ? biffGet32(body + at) : 0; }
  double f64(size_t at) const { return at + 8 <= length ? biffGetF64(body + at) : 0.0; }
  // The record as it goes into a stream: header and body.
  size_t wireSize() const { return 4 + size_t{length}; }
};

// The RK form: bit 1 an integer in the upper 30 bits, else the upper 30 bits of a double; bit 0 the
// value divided by 100.
double biffDecodeRk(uint32_t rk);

// A LABEL text longer than 255 bytes on download. Interactively the question (message 11, OK and
// Cancel) is asked until one cut is accepted (*cutAccepted then stays 1); in API mode each cut is
// reported with code 7011, as a warning when the reporter's warning option accepts it, else as an error.
// True when the text is to be cut and written.
bool biffAcceptCut(LuTfMessageReporter* reporter, uint32_t* cutAccepted);

// What the globals of every workbook we write hold alike: the WINDOW1 record's body and the currency and
// accounting number formats (FORMAT records, by index), each written in its BIFF version's form.
inline constexpr uint8_t kBiffWindow1[18] = {0x68, 0x01, 0x3B, 0x01, 0x20, 0x2B, 0x8E, 0x17, 0x38,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x58, 0x02};
struct BiffFormatText {
  uint16_t index;
  const char* text;
};
inline constexpr BiffFormatText kBiffBookFormats[] = {
    {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
};

}  // namespace hcy
