#pragma once
// The type maps of the statement engine: host SQL types to field types and conversion kinds (the form in
// which the database library is asked to deliver or take a cell), the character-conversion code of a
// transfer, and the PC field that a download writes for each host field and PC file type.
#include <cstdint>
#include <string>
#include <string_view>

#include "hcytfutl/field_desc.h"
#include "platform/hostdb.hpp"

namespace hcy {


// Character-conversion code bits.
inline constexpr uint8_t kConvNullIndicators = 0x80;
inline constexpr uint8_t kConvTranslateMask = 0x7F;
inline constexpr uint8_t kConvDecimalFlag = 0x10;

inline constexpr uint32_t kTransferKindSpreadsheet = 7;

constexpr uint16_t evenSqlType(uint16_t sqlType) { return static_cast<uint16_t>(sqlType & ~1u); }
constexpr bool isTranslated(uint8_t code) { return (code & kConvTranslateMask) != 0; }

// The character-conversion code of a download by PC file type and code-page kind; `current` is kept for
// the types that do not set it.
uint8_t charConversionCode(uint32_t pcFileType, uint16_t codePageKind, uint8_t current);

// One described result column.
struct HostColumn {
  uint16_t sqlType = 0;
  uint32_t ccsid = 0;
  uint64_t length = 0;  // in bytes, varying types with their 2-byte prefix
  uint16_t scale = 0;
  uint16_t precision = 0;
  std::u16string_view name;
};

// What the host field builder needs besides the column.
struct HostFieldContext {
  uint32_t transferKind = 0;
  uint32_t pcFileType = 0;
  uint8_t conversionCode = 0;
  uint32_t pcCodePage = 0;   // CCSID of the PC side
  bool storeDecFAsChar = false;
  bool unquoteNames = false;  // the connection does not use delimited names
  bool translate65535 = false;  // character data tagged CCSID 65535 is text, not binary data
};

// SQL types that no download can deliver: large objects, ROWID and locators.
bool isRefusedSqlType(uint16_t sqlType);

// Fills `entry` (cleared first) from the column; false for a refused type. `largestBuffer` grows to the
// buffer a cell of the column needs.
bool buildHostFieldEntry(const HostColumn& column, const HostFieldContext& context, LuTfFieldDesc* entry,
                         uint32_t* largestBuffer);

// Bytes of a narrow text field that holds `length` bytes of a host column in the PC code page.
uint64_t pcTextLength(uint64_t columnLength, bool graphic, uint32_t pcCodePage);

// Characters of the longest text of a decimal float of `columnLength` bytes (8 or 16), in exponent form:
// the field of such a column in a file of untranslated host records.
uint64_t decfloatTextLength(uint64_t columnLength);

// Copies `name` into the entry's name (at most 258 characters), trailing blanks cut.
void setFieldName(LuTfFieldDesc* entry, std::u16string_view name);

}  // namespace hcy

// Field type of a column in the spreadsheet transfer.
uint16_t luTfSqlTypeToFieldType(uint16_t sqlType);
// Field type of a column in every other transfer and of an INSERT column.
uint16_t luTfSqlTypeToPcFieldType(uint16_t sqlType, uint8_t conversionCode, uint64_t length, uint32_t pcFileType);
// Conversion kind of an INSERT parameter.
uint16_t luTfParamConversionKind(uint16_t fieldType, uint16_t sqlType, uint64_t length, uint8_t conversionCode,
                                 bool numericColumn);
// The PC field a download writes for `host` on PC file type `pcFileType`.
void luTfRqsDerivePcFieldEntry(uint16_t pcFileType, uint32_t conversionType, LuTfFieldDesc* pc,
                               const LuTfFieldDesc* host);
// Removes the surrounding double quotes and turns each doubled quote into one.
void luTfUnquoteSqlName(std::u16string& name);
