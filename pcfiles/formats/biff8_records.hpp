#pragma once
// The records of a BIFF8 workbook stream as the workbook writer and reader use them: the fixed records of
// the workbook globals and of each worksheet, BOUNDSHEET, INDEX and DIMENSIONS with 32-bit rows, LABEL in
// its 8-bit and 16-bit forms, and the reader's side of BOF, FORMAT and LABEL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/field_desc.h"

class LuTfMessageReporter;
class LuTfBiffSst;

namespace hcy::biff8 {

inline constexpr uint16_t kBof = 0x0809;
inline constexpr uint16_t kBoundSheet = 0x0085;
inline constexpr uint16_t kIndex = 0x020B;
inline constexpr uint16_t kFormat = 0x041E;
inline constexpr uint16_t kXf = 0x00E0;
inline constexpr uint16_t kSst = 0x00FC;
inline constexpr uint16_t kLabelSst = 0x00FD;
inline constexpr uint16_t kGlobalsType = 0x0005;
inline constexpr uint16_t kWorksheetType = 0x0010;
inline constexpr uint16_t kVersion = 0x0600;

// The 8-bit LABEL form holds at most this many characters; the limits below are the value lengths in
// bytes above which a text gets the cut message (8-bit form, 16-bit form).
inline constexpr size_t kLabelMax8 = 1022;
inline constexpr uint64_t kCutLimit8 = 1022;
inline constexpr uint64_t kCutLimit16 = 511;
// The most characters of the 16-bit form whose record length still fits its 16-bit length word.
inline constexpr size_t kLabelMax16 = (0xFFFF - 9) / 2;
// Body offsets of the INDEX record's DEFCOLWIDTH position and of the DBCELL position of block i.
inline constexpr size_t kIndexDefColWidthAt = 12;
constexpr size_t indexDbCellAt(size_t block) {
  return 16 + 4 * block;
}

// The workbook globals up to the BOUNDSHEET records (BOF to USESELFS); `codePage` goes into INTERFACEHDR.
std::string globals(uint16_t codePage);
// BOUNDSHEET of a visible worksheet with its name in UTF-16 (cut to the 255 characters its count holds).
std::string boundSheet(uint32_t bofPosition, std::u16string_view name);
// COUNTRY and EOF, after the BOUNDSHEET records.
std::string globalsEnd();
// The worksheet's BOF; INDEX with `blocks` DBCELL placeholders; the fixed records; DEFCOLWIDTH;
// DIMENSIONS; and the closing WINDOW2, SELECTION and EOF.
std::string sheetBof();
std::string index(uint32_t rows, uint32_t defColWidthPosition, uint32_t blocks);
std::string sheetFixed();
std::string defColWidth();
std::string dimensions(uint32_t rows, uint16_t fields);
std::string sheetEnd();

// The name of worksheet `number` (from 1) of `count`: the base name alone for one worksheet, else the
// base name, a blank and the number; a base too long for the 255 characters of a BOUNDSHEET is cut.
std::u16string sheetName(std::u16string_view base, uint32_t number, uint32_t count);

// LABEL of a UTF-16 text: the 8-bit form when every unit is below 128, else the 16-bit form; the text
// is written as given (the caller has applied the limits).
std::string label(uint16_t row, uint16_t column, std::u16string_view text);
// The same record into `out`, replacing what it held.
void labelInto(std::string* out, uint16_t row, uint16_t column, std::u16string_view text);
// The cell record of a download value: types 1 (ANSI text, made UTF-16), 2 (number text), 17, 18 and 20,
// and 23 (text with `decFloatAsText`, else the value's 8 bytes as a double); other types are refused with
// message 12. A text above its form's limit gets the cut message (as the older forms ask it), and the
// 8-bit form is then cut to 1,022 characters. False when nothing is to be written.
bool cellRecord(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint16_t row,
                uint16_t column, bool decFloatAsText, char decimal, uint32_t* cutAccepted, std::string* out);

// Reading. Whether a first BOF is one the reader takes (type 5, type 0x10, or version 0x0600); *globals
// tells whether workbook globals follow.
bool acceptedBof(const uint8_t* body, uint16_t length, bool* globals);
// A FORMAT record: its index and whether its (8-bit) text is a date or a time format.
struct FormatInfo {
  uint16_t index = 0;
  bool date = false;
  bool time = false;
};
bool readFormat(const uint8_t* body, uint16_t length, FormatInfo* info);
// The text of a LABEL record (u16 count, flags, characters); never beyond the record.
std::u16string labelText(const uint8_t* body, uint16_t length);

// A label handed to an upload: UTF-16 units and a zero unit into the value buffer (capacity bytes),
// the description type 20 (23 stays 23), scale 0, value length 2 x characters. A text the buffer
// cannot hold is cut to it; *cut tells.
void giveLabel(std::u16string_view text, LuTfFieldDesc* field, void* value, size_t capacity, bool* cut);
// Whether a label of the names row matches a field name (without regard to case); labels above 1,022
// characters never match.
bool namesRowMatch(std::u16string_view label, std::u16string_view name);
// A LABELSST record (row, column, XF, string index) made the LABEL of its shared string, in place in the
// record buffer (`room` body bytes). False when the string cannot be fetched.
bool labelFromSst(LuTfBiffSst& sst, uint8_t* body, uint16_t* type, uint16_t* length, size_t room);

}  // namespace hcy::biff8
