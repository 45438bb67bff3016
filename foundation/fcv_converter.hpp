#pragma once
// The host field converter: one object per transfer holds the value in hand. A value is loaded in the
// form of its source field (luTfFcvSetField), decimal values passing into the digit form, then
// converted to the form of the target field by a function chosen once per target field
// (luTfFcvConvert) and taken out (luTfFcvGetField). Data warnings are reported once per converter and
// kind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/fcv_bcd.hpp"
#include "foundation/fcv_dbcs.hpp"
#include "foundation/fcv_host_facts.hpp"
#include "hcytfutl/field_desc.h"

class LuTfMessageReporter;
struct LuTfFcvConverter;

// A converter function: turns the value in hand into the target's form in the data buffer and leaves
// the target description as the current field. False when the warning word holds kLuTfFcvInvalidData
// or kLuTfFcvBadData.
using LuTfFcvFunction = bool (*)(LuTfFcvConverter* converter, LuTfFcvWarnings* warnings,
                                 LuTfFieldDesc* target);

namespace hcy {

// PC file type codes the conversion tests.
inline constexpr uint16_t kFcvPcNone = 0;      // upload target / download source
inline constexpr uint16_t kFcvPcText = 1;      // text with fields at fixed positions
inline constexpr uint16_t kFcvPcFixed2 = 2;    // fixed-length records
inline constexpr uint16_t kFcvPcFixed4 = 4;    // fixed-length records, BASIC numbers
inline constexpr uint16_t kFcvPcHostData = 6;  // fixed-length records of untranslated host data
inline constexpr uint16_t kFcvPcFixed8 = 8;    // fixed-length records
inline constexpr uint16_t kFcvPcTabText = 14;  // tab-delimited text
inline constexpr uint16_t kFcvPcBiff8 = 16;
inline constexpr uint16_t kFcvPcWideCsv = 18;
inline constexpr uint16_t kFcvPcUtf16Text = 21;  // UTF-16 text with fields at fixed positions
inline constexpr uint16_t kFcvPcXml = 22;        // XML spreadsheet

// Character width (the transfer's code-page option).
inline constexpr uint32_t kFcvWidthUtf8 = 4;
inline constexpr uint32_t kFcvWidthUtf16Be = 6;

// FileOps bits that set the converter's flags.
inline constexpr uint32_t kFileOpsKeepBlanksTab = 0x200;      // PC file type 14
inline constexpr uint32_t kFileOpsZeroFillUtf16 = 0x2000000;  // PC file type 21
inline constexpr uint32_t kFileOpsZeroFillText = 0x80;        // PC file type 1

}  // namespace hcy

struct LuTfFcvConverter {
  uint32_t keepBlanks = 0;        // trailing blanks of converted character data are kept
  uint32_t zeroFill = 0;          // numbers written as text are filled with leading zeros
  uint16_t targetPcType = 0;      // the download's PC file type, 0 for an upload
  uint16_t sourcePcType = 0;      // the upload's PC file type, 0 for a download
  uint32_t warningsReported = 0;  // data-warning kinds already reported by this converter
  LuTfFieldDesc current{};  // the source field after loading, the target after conversion (see adoptPending)
  LuTfFcvBcd bcd{};
  uint64_t fieldLength = 0;  // room of the data buffer (a terminating zero unit follows it)
  std::unique_ptr<uint8_t[]> data;
  uint8_t decimalPoint = '.';
  uint32_t charWidth = 0;  // 4 UTF-8, 6 UTF-16 big-endian, other values UTF-16 little-endian
  uint8_t upload = 0;
  uint32_t fieldLength32 = 0;
  std::unique_ptr<uint8_t[]> work;  // scratch of the same size for the hexadecimal conversions
  // Lead bytes and blank words of the transfer's narrow code page.
  hcy::DbcsInfo dbcs{};
  // The value in hand is a decimal float delivered in binary form (loaded with the raw flag clear).
  uint8_t binaryDecFloat = 0;
  // The target description that the current field is a copy of (with the value's length and null
  // indicator); null when the current field is anything else.
  const LuTfFieldDesc* adoptedFrom = nullptr;
  // Set by a conversion that has not yet copied the target description into the current field (the
  // copy is made when it is first needed): the current field then still describes the source, but
  // for its value length and null indicator, which are the converted value's. The target must stay
  // valid until luTfFcvGetField or the next load.
  uint8_t adoptPending = 0;

  // Bytes after fieldLength in both buffers.
  static constexpr size_t kSlack = 32;

  uint8_t* buffer() { return data.get(); }
  bool fits(uint64_t bytes) const { return bytes <= fieldLength; }
};

// Completes a pending adoption: the current field becomes the target's description.
void luTfFcvSettle(LuTfFcvConverter* converter);

// Allocates a converter with data and work buffers of fieldLength bytes (and a terminating zero).
// decimalPoint null or empty gives "."; the two flags are set only when setFlags is true. Out of
// memory: message 8 of the core message file with code 8 (API mode) and null.
LuTfFcvConverter* luTfFcvAlloc(LuTfMessageReporter* reporter, uint16_t sourcePcType, uint16_t targetPcType,
                               uint32_t fieldLength, const char* decimalPoint, uint32_t fileOps,
                               bool setFlags, uint32_t charWidth, uint8_t upload);
void luTfFcvFree(LuTfFcvConverter* converter);

struct LuTfFcvConverterDeleter {
  void operator()(LuTfFcvConverter* converter) const { luTfFcvFree(converter); }
};
using LuTfFcvConverterPtr = std::unique_ptr<LuTfFcvConverter, LuTfFcvConverterDeleter>;

// Loads one value of the source field. data holds the value (value length bytes for text, the
// field's length for fixed forms); null for a null value. False after a reported failure, or when the
// warning report says stop.
inline bool luTfFcvSetField(LuTfMessageReporter* reporter, LuTfFcvConverter* converter,
                            const LuTfFieldDesc* source, const void* data, uint32_t row, uint32_t column,
                            LuTfFcvWarnings* warnings, uint32_t showWarnings, uint8_t* consoleWarning,
                            uint8_t raw);

// luTfFcvSetField in two steps: the load, which reports nothing, and, when the load failed or set
// warnings, its report.
// The load's outcome: refused (the warning word says why); in hand, its warnings to be reported; in
// hand with its warnings not looked at (a float read as digits).
inline constexpr uint8_t kLuTfFcvLoadFailed = 0;
inline constexpr uint8_t kLuTfFcvLoaded = 1;
inline constexpr uint8_t kLuTfFcvLoadedUnchecked = 2;
uint8_t luTfFcvLoad(LuTfFcvConverter* converter, const LuTfFieldDesc* source, const void* data, uint8_t raw,
                    LuTfFcvWarnings* warnings);
bool luTfFcvLoadEnd(LuTfMessageReporter* reporter, LuTfFcvConverter* converter, LuTfFcvWarnings* warnings,
                    uint32_t row, uint32_t column, uint32_t showWarnings, uint8_t* consoleWarning,
                    uint8_t load);

// Builds the empty value of the source type in buffer (capacity bytes), marks the description (null
// when nullable, value length, release flag from the host release) and loads it.
bool luTfFcvSetEmptyField(LuTfMessageReporter* reporter, LuTfFcvConverter* converter, LuTfFieldDesc* source,
                          uint8_t* buffer, size_t capacity, uint32_t row, uint32_t column,
                          LuTfFcvWarnings* warnings, uint32_t showWarnings, const hcy::FcvHostFacts* host,
                          uint8_t* consoleWarning);

// Converts the value in hand to the target field, choosing and caching the converter function in the
// target description on first use.
inline bool luTfFcvConvert(LuTfMessageReporter* reporter, LuTfFcvConverter* converter, LuTfFieldDesc* target,
                           uint32_t row, uint32_t column, LuTfFcvWarnings* warnings, uint32_t showWarnings,
                           uint8_t* consoleWarning, const hcy::FcvHostFacts* host);

// Copies the current description and the value (value length bytes, then zero bytes up to value
// length + 2) into the caller's buffer of `capacity` bytes. A value longer than the buffer is cut to it
// and the result is false; nothing is written past capacity.
inline bool luTfFcvGetField(const LuTfFcvConverter* converter, LuTfFieldDesc* description, void* data,
                            size_t capacity);

// The three steps are inline for the common case, which a transfer meets with every value; these
// out-of-line parts take everything else: the whole of a conversion or a taking out, and the end of a
// conversion that ran.
bool luTfFcvConvertGeneral(LuTfMessageReporter* reporter, LuTfFcvConverter* converter, LuTfFieldDesc* target,
                           uint32_t row, uint32_t column, LuTfFcvWarnings* warnings, uint32_t showWarnings,
                           uint8_t* consoleWarning, const hcy::FcvHostFacts* host);
bool luTfFcvGetFieldGeneral(const LuTfFcvConverter* converter, LuTfFieldDesc* description, void* data,
                            size_t capacity);
// Reports a conversion's warnings (done) or its failure (not done).
bool luTfFcvConverted(LuTfMessageReporter* reporter, LuTfFcvConverter* converter, LuTfFcvWarnings* warnings,
                      uint32_t row, uint32_t column, uint32_t showWarnings, uint8_t* consoleWarning,
                      bool done);

LuTfFcvFunction luTfFcvSelectConverter(uint16_t sourceType, uint16_t targetType, bool holdsDecimal);

// Reports each newly set warning kind once per converter; 1 go on, 0 stop. Clears the warning word.
int32_t luTfFcvReportWarnings(LuTfMessageReporter* reporter, LuTfFcvWarnings* warnings, uint32_t* reported,
                              uint32_t showWarnings, uint8_t* consoleWarning);

inline bool luTfFcvSetField(LuTfMessageReporter* reporter, LuTfFcvConverter* c, const LuTfFieldDesc* source,
                            const void* data, uint32_t row, uint32_t column, LuTfFcvWarnings* warnings,
                            uint32_t showWarnings, uint8_t* consoleWarning, uint8_t raw) {
  const uint8_t load = luTfFcvLoad(c, source, data, raw, warnings);
  if (load == kLuTfFcvLoaded && !warnings->bits) return true;
  return luTfFcvLoadEnd(reporter, c, warnings, row, column, showWarnings, consoleWarning, load);
}

inline bool luTfFcvConvert(LuTfMessageReporter* reporter, LuTfFcvConverter* c, LuTfFieldDesc* target,
                           uint32_t row, uint32_t column, LuTfFcvWarnings* warnings, uint32_t showWarnings,
                           uint8_t* consoleWarning, const hcy::FcvHostFacts* host) {
  // The common case: the target's converter chosen, nothing pending, no decimal comma to mend.
  const auto fn = reinterpret_cast<LuTfFcvFunction>(target->converterCache);
  if (fn && !c->adoptPending && target->type != kLuTfFieldDecFloat) {
    const bool done = fn(c, warnings, target);
    if (done && !warnings->bits) return true;
    return luTfFcvConverted(reporter, c, warnings, row, column, showWarnings, consoleWarning, done);
  }
  return luTfFcvConvertGeneral(reporter, c, target, row, column, warnings, showWarnings, consoleWarning,
                               host);
}

inline bool luTfFcvGetField(const LuTfFcvConverter* c, LuTfFieldDesc* description, void* data,
                            size_t capacity) {
  // The common case: into the caller's own target description (only what the conversion changed in
  // the copy) and a buffer that holds the value and its two zeros, 6 to 14 bytes of value: two words
  // that overlap in the middle.
  const uint64_t n = c->current.valueLength;
  if (description && description == c->adoptedFrom && data && n + 2 <= capacity && n + 2 >= 8 &&
      n + 2 <= 16) {
    description->valueLength = n;
    description->nullIndicator = c->current.nullIndicator;
    auto* out = static_cast<uint8_t*>(data);
    const uint8_t* from = c->data.get();
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n + 2 - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n + 2 - 8, &tail, 8);
    out[n] = 0;
    out[n + 1] = 0;
    return true;
  }
  return luTfFcvGetFieldGeneral(c, description, data, capacity);
}
