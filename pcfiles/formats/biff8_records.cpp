/*
 * Builds the records of a BIFF8 workbook stream as byte strings and reads BOF, FORMAT, LABEL and
 * LABELSST bodies back. The writing functions give complete records, header included, which a
 * caller joins in stream order: globals(), a boundSheet() per worksheet, globalsEnd(), then for
 * each worksheet sheetBof(), index(), sheetFixed(), defColWidth(), dimensions(), the cell records
 * and sheetEnd(). Stream positions come in as arguments or stay zero at known offsets. The reading
 * functions take a body without its 4-byte header and check its length before they use it. Only
 * cellRecord() keeps a buffer between calls.
 */
#include "pcfiles/formats/biff8_records.hpp"

#include <algorithm>
#include <cstring>

#include "foundation/text.hpp"
#include "hcytfutl/field_desc.h"
#include "pcfiles/formats/biff8_sst.hpp"
#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/formats/biff_records.hpp"
#include "platform/codepages.hpp"

namespace b = hcy::biff;

namespace hcy::biff8 {

namespace {

std::string bytes(std::initializer_list<uint8_t> list) {
  return std::string(list.begin(), list.end());
}

// The 16-bit values 0 and 1, low byte first, as bodies for the many records that hold a single
// word.
const std::string kZero2 = std::string(2, '\0');
const std::string kOne2 = bytes({0x01, 0x00});

// The parts of an XF body that differ between the 21 records; globals() fills in the constant
// rest.
struct XfAttributes {
  uint16_t font, format, type;
  uint8_t used;
};
// Takes i from 0 to 20 only, as the last line indexes a five-entry array with i - 16. Entry 15 is
// the one cell format (type 0x0001), the others are style formats (0xFFF5). For example, i = 18
// gives kStyleFormats[2], number format 44.
XfAttributes xfOf(int i) {
  if (i == 0) return {0, 0, 0xFFF5, 0x00};
  if (i == 1 || i == 2) return {1, 0, 0xFFF5, 0xF4};
  if (i == 3 || i == 4) return {2, 0, 0xFFF5, 0xF4};
  if (i <= 14) return {0, 0, 0xFFF5, 0xF4};
  if (i == 15) return {0, 0, 0x0001, 0x00};
  static constexpr uint16_t kStyleFormats[] = {43, 41, 44, 42, 9};
  return {1, kStyleFormats[i - 16], 0xFFF5, 0xF8};
}

}  // namespace

std::string globals(uint16_t codePage) {
  std::string out;
  // The body opens with version 0x0600 and type 0x0005, low byte first, the two words
  // acceptedBof() tests.
  out += b::record(kBof, bytes({0x00, 0x06, 0x05, 0x00, 0xAF, 0x18, 0xCF, 0x07, 0xC9, 0x00, 0x00, 0x00, 0x06,
                                0x00, 0x00, 0x00}));
  std::string cp;
  b::put16(cp, codePage);
  out += b::record(0x00E1, cp);
  out += b::record(0x00C1, kZero2);
  out += b::record(0x00E2, {});
  std::string access;
  const std::string family = "Halcyra";
  // A 16-bit count, a zero flags byte for 8-bit characters and the name, then blanks up to a fixed
  // body of 112 bytes.
  b::put16(access, static_cast<uint16_t>(family.size()));
  access += '\0';
  access += family;
  access.resize(112, ' ');
  out += b::record(0x005C, access);
  out += b::record(0x0042, bytes({0xB0, 0x04}));
  out += b::record(0x0161, kZero2);
  out += b::record(0x013D, kOne2);
  out += b::record(0x009C, bytes({0x0E, 0x00}));
  for (uint16_t type : {0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC}) out += b::record(type, kZero2);
  out += b::record(0x003D, std::string(std::begin(kBiffWindow1), std::end(kBiffWindow1)));
  out += b::record(0x0040, kZero2);
  out += b::record(0x008D, kZero2);
  out += b::record(0x0022, kZero2);
  out += b::record(0x000E, kOne2);
  out += b::record(0x01B7, kZero2);
  out += b::record(0x00DA, kZero2);
  // Index, 16-bit character count, a zero flags byte and 8-bit text: the layout readFormat() takes
  // apart.
  for (const BiffFormatText& f : kBiffBookFormats) {
    std::string body;
    b::put16(body, f.index);
    b::put16(body, static_cast<uint16_t>(std::strlen(f.text)));
    body += '\0';
    body += f.text;
    out += b::record(kFormat, body);
  }
  // Other records name an XF by its position in this run, so the order and the number of these
  // records must not change on their own.
  for (int i = 0; i <= 20; ++i) {
    const XfAttributes a = xfOf(i);
    std::string body;
    b::put16(body, a.font);
    b::put16(body, a.format);
    b::put16(body, a.type);
    body += bytes({0x20, 0x00, 0x00, a.used});
    body += std::string(8, '\0');
    body += bytes({0xC0, 0x20});
    out += b::record(kXf, body);
  }
  // The first word of each body is an XF index with bit 15 set: 0x10, 0x80 means XF 16. The
  // indexes 16 to 20 and 0 must go on matching the entries xfOf() describes.
  for (const std::string& style :
       {bytes({0x10, 0x80, 0x03, 0xFF}), bytes({0x11, 0x80, 0x06, 0xFF}), bytes({0x12, 0x80, 0x04, 0xFF}),
        bytes({0x13, 0x80, 0x07, 0xFF}), bytes({0x00, 0x80, 0x00, 0xFF}), bytes({0x14, 0x80, 0x05, 0xFF})})
    out += b::record(0x0293, style);
  out += b::record(0x105C, bytes({0x30, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
  out += b::record(0x0160, kZero2);
  return out;
}

std::string boundSheet(uint32_t bofPosition, std::u16string_view name) {
  // The count below is one byte. If unit 254 of a 256-unit name opens a surrogate pair, the cut at
  // 255 would split it, so 254 units are kept.
  size_t n = std::min<size_t>(name.size(), 255);
  if (n < name.size() && n > 0 && name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00) --n;  // no half pair
  std::string body;
  b::put32(body, bofPosition);
  b::put16(body, 0);
  // Counts UTF-16 units, not bytes; the flags byte after it says that each unit takes two bytes.
  body += static_cast<char>(n);
  body += '\x01';
  for (size_t i = 0; i < n; ++i) b::put16(body, name[i]);
  return b::record(kBoundSheet, body);
}

std::string globalsEnd() {
  return b::record(0x008C, bytes({0x01, 0x00, 0x01, 0x00})) + b::record(b::kEof, {});
}

// Differs from the BOF in globals() only in its type word, 0x0010 for a worksheet.
std::string sheetBof() {
  return b::record(kBof, bytes({0x00, 0x06, 0x10, 0x00, 0xAF, 0x18, 0xCF, 0x07, 0xC9, 0x00, 0x00, 0x00, 0x06,
                                0x00, 0x00, 0x00}));
}

// The order of these fields is fixed by kIndexDefColWidthAt and indexDbCellAt(), through which the
// zeros can be filled in later. With two blocks the body is 24 bytes and the second position lies
// at offset 20. Both offsets count from the body, so the 4-byte header comes on top.
std::string index(uint32_t rows, uint32_t defColWidthPosition, uint32_t blocks) {
  std::string body;
  b::put32(body, 0);
  b::put32(body, 0);
  b::put32(body, rows);
  b::put32(body, defColWidthPosition);
  for (uint32_t i = 0; i < blocks; ++i) b::put32(body, 0);
  return b::record(kIndex, body);
}

// Takes no input, so its length is the same for each worksheet and can be counted on when
// positions are worked out.
std::string sheetFixed() {
  std::string out;
  out += b::record(0x000D, kOne2);
  out += b::record(0x000C, bytes({0x64, 0x00}));
  out += b::record(0x000F, kOne2);
  out += b::record(0x0011, kZero2);
  out += b::record(0x0010, bytes({0xFC, 0xA9, 0xF1, 0xD2, 0x4D, 0x62, 0x50, 0x3F}));
  out += b::record(0x005F, kOne2);
  out += b::record(0x002A, kZero2);
  out += b::record(0x002B, kZero2);
  out += b::record(0x0082, kOne2);
  out += b::record(0x0080, std::string(8, '\0'));
  out += b::record(0x0225, bytes({0x00, 0x00, 0xFF, 0x00}));
  out += b::record(0x0081, bytes({0xC1, 0x04}));
  // The first byte is the character count of the text that follows, 2 for "&A" and 7 for "Page
  // &P"; change the two together.
  out += b::record(0x0014, bytes({0x02, 0x00, 0x00}) + "&A");
  out += b::record(0x0015, bytes({0x07, 0x00, 0x00}) + "Page &P");
  out += b::record(0x0083, kZero2);
  out += b::record(0x0084, kZero2);
  std::string setup =
      bytes({0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00, 0x94, 0xDE, 0x62, 0x00});
  b::putDouble(setup, 0.5);
  b::putDouble(setup, 0.5);
  setup += bytes({0xFF, 0xFF});
  out += b::record(0x00A1, setup);
  return out;
}

std::string defColWidth() {
  return b::record(0x0055, bytes({0x08, 0x00}));
}

// Both extents are one past the last row or column used, with 0 as the first. Rows take 32 bits
// here, unlike in dimensions16() of the older forms.
std::string dimensions(uint32_t rows, uint16_t fields) {
  std::string body;
  b::put32(body, 0);
  b::put32(body, rows);
  b::put16(body, 0);
  b::put16(body, fields);
  b::put16(body, 0);
  return b::record(b::kDimensions, body);
}

std::string sheetEnd() {
  std::string window2 = bytes({0xB6, 0x06, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00});
  window2 += std::string(10, '\0');
  return b::record(0x023E, window2) +
         b::record(0x001D, bytes({0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00})) +
         b::record(b::kEof, {});
}

// The longest suffix, a blank and ten digits, is 11 units, so the subtraction from 255 cannot
// wrap. For worksheet 12 of 20 the suffix has 3 units and a 255-unit base is cut to 252.
std::u16string sheetName(std::u16string_view base, uint32_t number, uint32_t count) {
  const std::u16string suffix = count > 1 ? u" " + wideDecimal(number) : std::u16string();
  // The BOUNDSHEET counts the name's characters in one byte: the base gives way, the number stays.
  size_t keep = std::min(base.size(), 255 - suffix.size());
  if (keep < base.size() && keep > 0 && base[keep - 1] >= 0xD800 && base[keep - 1] < 0xDC00) --keep;
  return std::u16string(base.substr(0, keep)) + suffix;
}

// Writes the header itself instead of calling record(), so that one buffer can serve many cells.
// The fixed part of the body is 9 bytes: row, column, XF and count of two bytes each, and the
// flags. "AB" gives a body of 11 and a record of 15 bytes. A text over the limits would wrap the
// 16-bit length word.
void labelInto(std::string* out, uint16_t row, uint16_t column, std::u16string_view text) {
  // An empty text also counts as 8-bit. Units from 128 to 255 take the 16-bit form although they
  // would fit in a byte.
  const bool eightBit = std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 128; });
  const size_t body = 9 + text.size() * (eightBit ? 1 : 2);
  out->clear();
  b::put16(*out, b::kLabel);
  b::put16(*out, static_cast<uint16_t>(body));
  b::put16(*out, row);
  b::put16(*out, column);
  b::put16(*out, b::kCellXf);
  b::put16(*out, static_cast<uint16_t>(text.size()));
  out->push_back(eightBit ? '\0' : '\x01');
  const size_t at = out->size();
  out->resize(4 + body);
  char* p = out->data() + at;
  for (char16_t u : text) {
    if (eightBit) {
      *p++ = static_cast<char>(u);
    } else {
      *p++ = static_cast<char>(u & 0xFF);
      *p++ = static_cast<char>(u >> 8);
    }
  }
}

std::string label(uint16_t row, uint16_t column, std::u16string_view text) {
  std::string out;
  labelInto(&out, row, column, text);
  return out;
}

// Each accepted type sets either `text` with isLabel or `number`, and the code after the switch
// writes the matching record. The null indicator is not looked at, so a caller deals with null
// values first. When the result is false, *out has not been changed.
bool cellRecord(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint16_t row,
                uint16_t column, bool decFloatAsText, char decimal, uint32_t* cutAccepted, std::string* out) {
  const size_t length = static_cast<size_t>(field.valueLength);
  // The cell's text in a buffer kept from cell to cell.
  thread_local std::u16string text;
  // Still holds the previous cell's text on this thread.
  text.clear();
  bool isLabel = false;
  double number = 0;
  switch (field.type) {
    case kLuTfFieldChar:
      // Converted in a buffer of our own: the caller's value buffer need not hold the UTF-16 text.
      if (!codePages().toUtf16(kCpAcp, std::string_view(static_cast<const char*>(value), length), &text))
        text.clear();
      // A failed conversion gives an empty LABEL; the cell is not refused.
      isLabel = true;
      break;
    case kLuTfFieldNumericText: {
      const std::string_view digits(static_cast<const char*>(value), length);
      // Text without a leading number, such as "n/a", is kept as a label.
      if (!b::numberFromText(digits, decimal, &number)) {
        codePages().toUtf16(kCpAcp, digits, &text);
        isLabel = true;
      }
      break;
    }
    case kLuTfFieldFloat4:
    case kLuTfFieldFloat8:
      number = b::floatValue(field.type, value);
      break;
    case kLuTfFieldUtf16:
      hcy::fromUtf16LeInto(value, length, &text);
      isLabel = true;
      break;
    case kLuTfFieldDecFloatWide:
      if (decFloatAsText) {
        hcy::fromUtf16LeInto(value, length, &text);
        isLabel = true;
      } else {
        std::memcpy(&number, value, sizeof number);
      }
      break;
    default:
      b::refuseFieldType(reporter);
      return false;
  }
  if (!isLabel) {
    b::numberRecordInto(out, row, column, number);
    return true;
  }
  const bool eightBit = std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 128; });
  // Counted at two bytes per unit in both forms, so asking and cutting have different thresholds.
  // An ASCII text of 600 characters counts 1,200 bytes and brings up the question, yet it is
  // written whole because it is under kLabelMax8.
  const uint64_t bytesOfText = 2 * static_cast<uint64_t>(text.size());
  if (bytesOfText > (eightBit ? kCutLimit8 : kCutLimit16)) {
    if (!hcy::biffAcceptCut(reporter, cutAccepted)) return false;
    const size_t keep = eightBit ? kLabelMax8 : kLabelMax16;
    if (text.size() > keep) {
      size_t n = keep;
      if (!eightBit && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;  // no half pair
      text.resize(n);
    }
  }
  labelInto(out, row, column, text);
  return true;
}

// Either a known type or the known version is enough: type 5 passes with version 0x0500, and
// version 0x0600 passes with an unknown type. *globals is set only when the result is true.
bool acceptedBof(const uint8_t* body, uint16_t length, bool* globals) {
  if (length < 4) return false;
  const uint16_t version = b::get16(body), type = b::get16(body + 2);
  if (type != kGlobalsType && type != kWorksheetType && version != kVersion) return false;
  *globals = type == kGlobalsType;
  return true;
}

bool readFormat(const uint8_t* body, uint16_t length, FormatInfo* info) {
  if (length < 5) return false;
  info->index = b::get16(body);
  const uint16_t n = b::get16(body + 2);
  // Cleared first, so a reused FormatInfo carries nothing over from the record before.
  info->date = info->time = false;
  // The index is still valid when the text is 16-bit, too long or runs past the record, so the
  // result is true with both flags off. A count of 6 in a 10-byte body is such a case, as 5 + 6 is
  // 11.
  if (body[4] != 0 || n > 255 || 5u + n > length) return true;
  const std::string_view text(reinterpret_cast<const char*>(body + 5), n);
  info->date = b::isDateFormatText(text, b::FormatList::kWorkbook8);
  info->time = b::isTimeFormatText(text, b::FormatList::kWorkbook8);
  return true;
}

std::u16string labelText(const uint8_t* body, uint16_t length) {
  if (length < 9) return {};
  const bool wide = (body[8] & 1) != 0;
  // Whole characters that fit after the 9 fixed bytes. A 14-byte wide record has room for 2, so a
  // count of 3 yields 2.
  const size_t room = (length - 9u) / (wide ? 2 : 1);
  const size_t n = std::min<size_t>(b::get16(body + 6), room);
  std::u16string text(n, u'\0');
  for (size_t i = 0; i < n; ++i)
    text[i] = wide ? static_cast<char16_t>(body[9 + 2 * i] | (body[10 + 2 * i] << 8))
                   : static_cast<char16_t>(body[9 + i]);
  return text;
}

void giveLabel(std::u16string_view text, LuTfFieldDesc* field, void* value, size_t capacity, bool* cut) {
  // One unit is set aside for the closing zero: 10 bytes hold 4 units. With a capacity below 2
  // nothing is written, and a text that is not empty is reported as cut.
  const size_t room = capacity >= 2 ? (capacity - 2) / 2 : 0;
  size_t n = std::min(text.size(), room);
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;  // no half pair
  *cut = n < text.size();
  auto* out = static_cast<uint8_t*>(value);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  if (capacity >= 2) out[2 * n] = out[2 * n + 1] = 0;
  if (field->type != kLuTfFieldDecFloatWide) field->type = kLuTfFieldUtf16;
  field->scale = 0;
  field->valueLength = 2 * n;
}

bool namesRowMatch(std::u16string_view label, std::u16string_view name) {
  return label.size() <= kLabelMax8 && iequals(label, name);
}

bool labelFromSst(LuTfBiffSst& sst, uint8_t* body, uint16_t* type, uint16_t* length, size_t room) {
  if (*length < 10 || room < 9) return false;
  // Must be read before GetString() writes at offset 9, which is the last byte of this index.
  const uint32_t index = b::get32(body + 6);
  // The record's length word must still hold the LABEL made of it.
  uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(room - 9, 0xFFFF - 9));
  uint8_t wide = 0;
  // `bytes` goes in as the capacity and comes back as the size of the text. On failure *type and
  // *length keep their LABELSST values.
  if (!sst.GetString(index, body + 9, &bytes, &wide)) return false;
  // The count is in characters: 6 wide bytes give a count of 3 and a record length of 15. Row,
  // column and XF stay in place, as both records begin with them.
  const uint32_t characters = wide ? bytes / 2 : bytes;
  body[6] = static_cast<uint8_t>(characters & 0xFF);
  body[7] = static_cast<uint8_t>(characters >> 8);
  body[8] = wide;
  *type = b::kLabel;
  *length = static_cast<uint16_t>(9 + bytes);
  return true;
}

}  // namespace hcy::biff8
