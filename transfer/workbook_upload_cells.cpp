// The range cursor of the workbook upload: moving through the range and reading one cell into a field
// value by its variant type and, for serial dates and times, its number format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/format.hpp"
#include "foundation/globals.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/names.h"
#include "pcfiles/pc_file.hpp"
#include "platform/converters.hpp"
#include "platform/spreadsheet.hpp"
#include "transfer/workbook_upload.hpp"

using hcy::Variant;
using hcy::VarType;

namespace {

// Keeps a place in a worksheet range as column and row text, and turns the cell at that place into
// bytes plus a field description. luTfExcelCellText gets the cell from the device, picks a text or
// binary form from the variant type and the cursor's switches, and writes through the cursor's
// value, field and flags pointers, which must be set before the read. luTfExcelNextCell moves the
// place and sets endOfRow and endOfRange. A serial date converter, once loaded, stays with the
// cursor until it is destroyed.
constexpr size_t kFormattedLimit = 65536;
// Compared with the low bit of the field's type masked off, so 384 and 385 both count as a date.
constexpr uint16_t kSqlDate = 384;
constexpr uint16_t kSqlTime = 388;

// The first `n` units of a cursor text.
std::u16string_view cursorText(const char16_t (&text)[LuTfExcelRangeCursor::kTextChars]) {
  // The bound ends the scan when a text fills the whole array without a zero.
  size_t n = 0;
  while (n < LuTfExcelRangeCursor::kTextChars && text[n]) ++n;
  return {text, n};
}

void setCursorText(char16_t (&text)[LuTfExcelRangeCursor::kTextChars], std::u16string_view value) {
  hcy::copyWide(text, LuTfExcelRangeCursor::kTextChars, value);
}

// A row or R1C1 column number; 0 for anything but decimal digits.
uint32_t decimalNumber(std::u16string_view text) {
  // Nine digits stay below 1,000,000,000, so the sum cannot overflow 32 bits; longer text gives 0.
  if (text.empty() || text.size() > 9) return 0;
  uint32_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + static_cast<uint32_t>(c - u'0');
  }
  return n;
}

bool r1c1(const LuTfExcelRangeCursor& cursor) {
  return cursor.referenceStyle == hcy::kReferenceR1C1;
}

// Column text follows the cursor's reference style: digits in R1C1, letters otherwise. columnText
// writes it back in the same style, and the two must stay in step or a moved cursor could not be
// read again.
uint32_t columnNumber(const LuTfExcelRangeCursor& cursor, std::u16string_view text) {
  if (r1c1(cursor)) return decimalNumber(text);
  // A view need not end in a zero, so a terminated copy is passed on.
  const std::u16string letters(text);
  return luTfExcelColumnNumber(letters.c_str());
}

std::u16string columnText(const LuTfExcelRangeCursor& cursor, uint32_t column) {
  if (r1c1(cursor)) return hcy::wideDecimal(column);
  char16_t letters[8];
  return luTfExcelColumnLetters(column, letters);
}

// The name of the current cell as the application takes it: letters and row, in either style.
std::u16string cellName(const LuTfExcelRangeCursor& cursor) {
  char16_t letters[8];
  // Going through the column number turns R1C1 digits into letters: column 28 and row 5 become
  // AB5.
  luTfExcelColumnLetters(columnNumber(cursor, cursorText(cursor.currentColumn)), letters);
  return std::u16string(letters) + std::u16string(cursorText(cursor.currentRow));
}

bool isCharacterSqlType(uint16_t sqlType) {
  switch (sqlType & ~1u) {
    case 448: case 452: case 456: case 464: case 468:
      return true;
    default:
      return false;
  }
}

// The serial date converter of the cursor, loaded from the install directory on first use.
bool loadConverter(LuTfExcelRangeCursor& cursor) {
  if (cursor.converter) return true;
  char16_t directory[260] = {};
  luTfGetInstallPath(directory);
  if (!directory[0]) return false;
  const std::u16string path = std::u16string(directory) + u"\\HCYTFCRT.DLL";
  std::unique_ptr<hcy::SerialDateModule> module = hcy::converters().loadSerialDates(path);
  if (!module) return false;
  cursor.dateEntry = module->hasEntry(hcy::kCrtDateTextW) ? 1 : 0;
  cursor.timeEntry = module->hasEntry(hcy::kCrtTimeTextW) ? 1 : 0;
  // The cursor takes the module only when both entries exist; otherwise it is freed on return and
  // the next call tries again.
  if (!cursor.dateEntry || !cursor.timeEntry) return false;
  cursor.converter = module.release();
  return true;
}

// Puts `bytes` into the cursor's value buffer with two zero bytes after them (when they fit).
bool putValue(LuTfExcelRangeCursor& cursor, const void* bytes, size_t length) {
  if (!cursor.value || length > cursor.valueCapacity) return false;
  if (length) std::memcpy(cursor.value, bytes, length);
  // With a capacity of 10, 9 bytes get one zero and 10 bytes get none, so the field's length and
  // not a terminator marks the end.
  for (size_t i = length; i < length + 2 && i < cursor.valueCapacity; ++i) cursor.value[i] = 0;
  return true;
}

// Stores each unit low byte first, whatever the machine's byte order: 0x0041 becomes 41 00.
bool putWide(LuTfExcelRangeCursor& cursor, const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return putValue(cursor, bytes.data(), bytes.size());
}

// The unit of the length depends on the type: the callers give UTF-16 units for kLuTfFieldUtf16
// and bytes for the other types.
void describe(LuTfFieldDesc& field, uint16_t type, uint64_t length) {
  field.type = type;
  field.length = length;
  field.valueLength = length;
  field.scale = 0;
  field.flags |= kLuTfFieldNumberAsText;
}

// Formats are compared whole and case-sensitively, so each spelling, with or without ";@", needs
// its own entry.
constexpr const char16_t* kDateFormats[] = {
    u"m/d/yy", u"m/d/yyyy", u"d-mmm-yy", u"d-mmm", u"mmm-yy", u"m/d/yy h:mm", u"yyyy-mm-dd", u"yyyy-mm-dd;@",
    u"[$-F800]dddd, mmmm dd, yyyy", u"m/d;@", u"m/d/yy;@", u"mm/dd/yy;@", u"[$-409]d-mmm;@",
    u"[$-409]d-mmm-yy;@", u"[$-409]dd-mmm-yy;@", u"[$-409]mmm-yy;@", u"[$-409]mmmm-yy;@",
    u"[$-409]mmmm d, yyyy;@", u"[$-409]m/d/yy h:mm AM/PM;@", u"m/d/yy h:mm;@", u"[$-409]mmmmm;@",
    u"[$-409]mmmmm-yy;@", u"m/d/yyyy;@", u"[$-409]d-mmm-yyyy;@", u"mm/dd/yyyy", u"mm/dd/yyyy;@", u"mm/dd/yy",
    u"dd/mm/yyyy;@", u"dd/mm/yyyy", u"dd/mm/yy;@", u"yyyy/m/d;@", u"yyyy/mm/dd;@", u"dd.mm.yyyy;@",
    u"dd.mm.yyyy", u"d.m.yyyy;@", u"d.m.yyyy", u"T.M.JJJJ;@", u"TT.MM.JJJJ",
};
constexpr const char16_t* kTimeFormats[] = {
    u"h:mm AM/PM", u"h:mm:ss AM/PM", u"h:mm", u"h:mm:ss", u"[h]:mm:ss", u"mm:ss.0", u"mm:ss", u"hh.mm.ss",
    u"h:mm;@", u"[$-409]h:mm AM/PM;@", u"h:mm:ss;@", u"[$-409]h:mm:ss AM/PM;@", u"mm:ss.0;@",
    u"[$-409]h:mm:ss AM/PM", u"[h]:mm:ss;@", u"[$-F400]h:mm:ss AM/PM", u"hh:mm:ss",
};
// Adding or removing a format means changing its count here too, or the file does not compile.
static_assert(std::size(kDateFormats) == 38 && std::size(kTimeFormats) == 17);

}  // namespace

namespace hcy {

bool isCellDateFormat(std::u16string_view format) {
  return std::any_of(std::begin(kDateFormats), std::end(kDateFormats),
                     [&](const char16_t* f) { return format == f; });
}

bool isCellTimeFormat(std::u16string_view format) {
  return std::any_of(std::begin(kTimeFormats), std::end(kTimeFormats),
                     [&](const char16_t* f) { return format == f; });
}

std::u16string cellDecimalText(double value) {
  if (!std::isfinite(value)) return widen(luTfFormatString("%f", value));
  // 15 significant digits and the position of the decimal point, from the exponent form.
  const std::string e = luTfFormatString("%.14E", std::fabs(value));
  // For 12.5 the exponent form is 1.25000000000000E+01: the digits are 125000000000000 and the
  // point is 2, which gives 12.5000000000000 and, without its trailing zeros, 12.5.
  std::string digits;
  for (char c : e.substr(0, e.find('E')))
    if (c >= '0' && c <= '9') digits += c;
  int point = std::stoi(e.substr(e.find('E') + 1)) + 1;
  if (value == 0) point = 0;
  std::string text;
  // Large values need zeros up to the point: 1E20 has 15 digits and point 21, so six zeros are
  // added.
  if (static_cast<int>(digits.size()) < point) {
    text = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".";
  } else {
    // Small values need zeros after the point: 0.05 has point -1, so one zero goes before the
    // digits, and the text becomes 0.05.
    if (point < 0) {
      digits.insert(0, static_cast<size_t>(-point), '0');
      point = 0;
    }
    text = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    if (point == 0) text.insert(0, "0");
    while (!text.empty() && text.back() == '0') text.pop_back();
  }
  // Texts over 32 characters use the %f form instead; 1E40 would need 42. The sign is added after
  // this test and does not count.
  if (text.empty() || text.size() > 32) return widen(luTfFormatString("%f", value));
  if (value < 0) text.insert(0, "-");
  return widen(text);
}

std::string cellCurrencyText(int64_t value) {
  if (value == 0) return "0";
  // Exact in integers: the sign apart, the magnitude rounded half away from zero to hundredths.
  const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // 12345 stands for 1.2345: 123 hundredths with 45 left over gives 1.23, while 12350 leaves 50
  // and gives 1.24.
  const uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
  std::string text = decimalUnsigned(cents / 100) + "." + decimalPadded(static_cast<int64_t>(cents % 100), 2);
  // A negative amount that rounds to nothing, such as -49, gets no sign.
  if (value < 0 && cents != 0) text.insert(0, "-");
  return text;
}

}  // namespace hcy

LuTfExcelRangeCursor::~LuTfExcelRangeCursor() {
  // loadConverter released the module to this pointer, so the cursor is its owner.
  delete converter;
}

std::u16string luTfExcelCellAddress(const LuTfExcelRangeCursor* cursor) {
  if (!cursor) return {};
  return std::u16string(cursorText(cursor->currentColumn)) + std::u16string(cursorText(cursor->currentRow));
}

// Goes left to right, then down. In A1:C2 the step from C1 leads to A2 with endOfRow set. The
// result is true even at the end, so the caller has to test endOfRange to stop.
bool luTfExcelNextCell(LuTfExcelRangeCursor* cursor) {
  if (!cursor) return true;
  LuTfExcelRangeCursor& c = *cursor;
  c.cellRead = 1;
  uint32_t row = decimalNumber(cursorText(c.currentRow));
  const uint32_t next = columnNumber(c, cursorText(c.currentColumn)) + 1;
  if (next <= columnNumber(c, cursorText(c.lastColumn))) {
    setCursorText(c.currentColumn, columnText(c, next));
    c.endOfRow = 0;
  } else {
    setCursorText(c.currentColumn, cursorText(c.firstColumn));
    ++row;
    c.endOfRow = 1;
  }
  if (row > decimalNumber(cursorText(c.lastRow))) {
    // Past the last row the row text stays as it is: after C2 the cursor shows A2 again, and only
    // endOfRange tells this from a real A2.
    c.endOfRange = 1;
  } else {
    setCursorText(c.currentRow, hcy::wideDecimal(row));
    c.endOfRange = 0;
  }
  return true;
}

bool luTfExcelCellText(LuTfExcelUploadContext* context) {
  if (!context || !context->device || !context->cursor.field || !context->cursor.flags) return false;
  LuTfExcelRangeCursor& cursor = context->cursor;
  LuTfFieldDesc& field = *cursor.field;
  // The column table is indexed by position within the range, so a range starting at column C
  // finds C at entry 0. The type name matters only for empty cells.
  const uint32_t first = columnNumber(cursor, cursorText(cursor.firstColumn));
  const uint32_t current = columnNumber(cursor, cursorText(cursor.currentColumn));
  std::u16string typeName;
  if (current >= first && current - first < luTfColumnDescTable.size())
    typeName = luTfColumnDescTable[current - first].typeName;
  cursor.cellRead = 1;

  const std::u16string name = cellName(cursor);
  // The device's value is read through this pointer until ClearValue below, so everything needed
  // from it must be taken before then.
  Variant* value = context->device->GetCellValue(name.c_str(), cursor.convertDates != 0);
  if (!value) {
    cursor.cellRead = 0;
    return false;
  }
  *cursor.flags &= ~kLuTfCellNull;
  bool ok = true;
  VarType type = value->type;
  double serial = value->real;
  bool emptyDateOrTime = false;
  if (type == VarType::Empty) {
    *cursor.flags |= kLuTfCellNull;
    field.valueLength = 0;
    // An empty cell in a DATE or TIME column goes on as serial 0, so it can still get a date or
    // time text and description. Its null flag stays set.
    if (typeName == u"DATE") {
      type = VarType::Date, serial = 0, emptyDateOrTime = true;
    } else if (typeName == u"TIME") {
      type = VarType::R8, serial = 0, emptyDateOrTime = true;
    } else {
      field.type = 0;
    }
  }
  // Cleared for each cell so that a date or time kind from the cell before does not stay in the
  // field.
  field.hostKind = 0;
  switch (type) {
    case VarType::Empty:
      break;
    case VarType::R8:
    case VarType::Date: {
      bool converted = false;
      if (cursor.convertDates) {
        const std::u16string& format = context->device->FormatOfCell();
        const bool isDate = type == VarType::Date;
        bool matches = isDate ? hcy::isCellDateFormat(format) : hcy::isCellTimeFormat(format);
        if (isDate && !matches && luTfTracing(luTfSecondTrace))
          LuTfTraceLine(luTfSecondTrace) << "Excel unsupported date format is " << format;
        // With binary numbers, the cell's format and the column's SQL type must both say date (or
        // time). Otherwise the format decides alone, and an empty cell passes without one.
        if (cursor.numbersBinary) {
          matches = matches && (field.sqlType & ~1u) == (isDate ? kSqlDate : kSqlTime);
        } else if (emptyDateOrTime) {
          matches = true;
        }
        // A converter that cannot be loaded does not fail the cell: the serial goes on to the
        // plain number forms below.
        if (matches && loadConverter(cursor)) {
          const std::u16string text =
              isDate ? cursor.converter->dateTextW(serial) : cursor.converter->timeTextW(serial);
          describe(field, kLuTfFieldUtf16, text.size());
          // Without binary numbers, this marks the text as a date or time for whoever reads the
          // field.
          if (!cursor.numbersBinary) field.hostKind = isDate ? kSqlDate : kSqlTime;
          ok = putWide(cursor, text);
          converted = true;
        }
      }
      if (converted) break;
      // A number for a character column is written as formatted text, with the PC file's decimal
      // character: 1234.5 becomes 1234,5 when that is a comma.
      if (cursor.formatForChar && isCharacterSqlType(field.sqlType)) {
        const std::u16string* formatter = luTfNumericFormatter();
        std::u16string text = formatter ? luTfFormatWString(formatter->c_str(), serial)
                                        : luTfFormatWString(u"%G", serial);
        if (text.size() > kFormattedLimit) text.resize(kFormattedLimit);
        const char16_t decimal = cursor.pcFile ? static_cast<char16_t>(cursor.pcFile->decimalChar) : u'.';
        if (decimal != u'.') std::replace(text.begin(), text.end(), u'.', decimal);
        describe(field, kLuTfFieldUtf16, text.size());
        ok = putWide(cursor, text);
      } else if (cursor.numbersBinary) {
        describe(field, kLuTfFieldFloat8, sizeof serial);
        ok = putValue(cursor, &serial, sizeof serial);
      } else {
        const std::u16string text = hcy::cellDecimalText(serial);
        // This length is in bytes: 12.5 has four units and gives 8.
        describe(field, kLuTfFieldNumericUtf16, text.size() * 2);
        ok = putWide(cursor, text);
      }
      break;
    }
    case VarType::Cy: {
      const std::string text = hcy::cellCurrencyText(value->integer);
      describe(field, kLuTfFieldNumericText, text.size());
      ok = putValue(cursor, text.data(), text.size());
      break;
    }
    // Text is not cut to fit; when it exceeds the value buffer, putWide fails and so does the
    // cell.
    case VarType::Bstr:
      describe(field, kLuTfFieldUtf16, value->text.size());
      ok = putWide(cursor, value->text);
      break;
    default:
      // A cell of another kind (a truth value, an error) has nothing the upload can send: it is taken
      // as empty, so that it is asked about like one instead of repeating the cell before it.
      *cursor.flags |= kLuTfCellNull;
      field.type = 0;
      field.valueLength = 0;
      break;
  }
  context->device->ClearValue();
  // cellRead repeats the failure in the cursor, so it can be seen there as well as in the result.
  if (!ok) cursor.cellRead = 0;
  return ok;
}
