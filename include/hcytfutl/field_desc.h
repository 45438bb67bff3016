#pragma once
// LuTfFieldDesc: one field of every field table (file descriptions, host and PC field tables, the
// PC-file layer's copy, the converter's current field). Callers allocate arrays of it; always zero-filled
// before it is filled.
#include <cstddef>
#include <cstdint>

// Field type codes.
enum LuTfFieldType : uint16_t {
  kLuTfFieldChar = 1,            // character text in the PC code page
  kLuTfFieldNumericText = 2,     // number as text (sign, digits, decimal point)
  kLuTfFieldBinaryData = 3,      // binary data without type
  kLuTfFieldBinary = 4,          // binary integer of 2, 4 or 8 bytes with scale
  kLuTfFieldZoned = 5,           // zoned decimal, ASCII digits
  kLuTfFieldPacked = 6,          // packed decimal
  kLuTfFieldShort = 7,           // 2-byte binary integer
  kLuTfFieldBasicFloat4 = 8,     // BASIC floating point, 4 bytes
  kLuTfFieldBasicFloat8 = 9,     // BASIC floating point, 8 bytes
  kLuTfFieldHostChar = 10,       // host character data, not translated (EBCDIC)
  kLuTfFieldHostZoned = 11,      // zoned decimal, EBCDIC
  kLuTfFieldHostPacked = 12,     // packed decimal of an untranslated column
  kLuTfFieldHostChar13 = 13,     // further host character types
  kLuTfFieldHostChar14 = 14,
  kLuTfFieldHostChar15 = 15,
  kLuTfFieldHostGraphic = 16,    // graphic data, not translated
  kLuTfFieldFloat4 = 17,         // 4-byte IEEE floating point
  kLuTfFieldFloat8 = 18,         // 8-byte IEEE floating point
  kLuTfFieldUtf16 = 20,          // UTF-16 character text
  kLuTfFieldNumericUtf16 = 21,   // number as UTF-16 text
  kLuTfFieldDecFloat = 22,       // decimal floating point (8 or 16 bytes)
  kLuTfFieldDecFloatWide = 23,   // decimal floating point, for wide files
};

// Flags.
inline constexpr uint32_t kLuTfFieldNullable = 0x1;
inline constexpr uint32_t kLuTfFieldVarying = 0x2;
inline constexpr uint32_t kLuTfFieldDecimalInType8 = 0x100;
inline constexpr uint32_t kLuTfFieldGraphicClear1 = 0x200;
inline constexpr uint32_t kLuTfFieldGraphicClear2 = 0x400;
inline constexpr uint32_t kLuTfFieldGraphic = 0x800;
inline constexpr uint32_t kLuTfFieldNumberAsText = 0x1000;

inline constexpr size_t kLuTfFieldNameChars = 259;  // at most 258 characters and a terminating zero

struct LuTfFieldDesc {
  uint16_t type;               // field type code
  uint16_t hostKind;           // conversion kind of a host field
  uint64_t length;             // length in bytes
  uint64_t valueLength;        // length of the value held now
  uint16_t scale;
  uint16_t precision;
  uint32_t ccsid;
  uint32_t nullIndicator;      // 1 when the value held is null
  uint8_t datalink;            // 1 for a DATALINK host column
  uint32_t isFloat;            // 1 for types 17 and 18
  uint32_t floatForm;          // 1: the float value is converted through decimal text
  uint16_t targetScale;        // scale of the host field a float PC field is bound for
  uint16_t digitCount;         // precision of that host field
  uint32_t notation;           // 1: fixed notation in the float-to-text step
  uint16_t sqlType;            // SQL type code of the host column
  uint32_t flags;
  char16_t name[kLuTfFieldNameChars];
  void* converterCache;        // conversion function chosen for this field
  uint32_t releaseFlag;        // 1 when the host is at V5R5M0 or later
};

static_assert(sizeof(LuTfFieldDesc) == 600, "LuTfFieldDesc is a 600-byte record");
static_assert(offsetof(LuTfFieldDesc, name) == 64);
static_assert(offsetof(LuTfFieldDesc, converterCache) == 584);
