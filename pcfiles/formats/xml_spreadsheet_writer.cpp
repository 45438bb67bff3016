/*
 * Builds a workbook as XML text and writes it to a file piece by piece, from a header through rows
 * of cells to a trailer. WriteCell turns a value into UTF-8 through cellText and Escape and
 * collects it in rowText_, which put sends out when the row ends or grows large. WriteHeader
 * leaves a worksheet and its table open, NextSheet swaps them for new ones and WriteTrailer ends
 * them, so the calls have to come in that order after Open. Empty values are not written; the row
 * and cell flags remember such gaps, so that the next element states its position.
 */
#include "pcfiles/formats/xml_spreadsheet_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/text.hpp"
#include "hcytfutl/codepages.h"
#include "pcfiles/pc_file.hpp"
#include "platform/codepages.hpp"

namespace {

// Leaves both the worksheet and its table open: sheet 2 is named Sheet2, and its end tags come
// later from NextSheet or WriteTrailer.
std::string worksheetStart(uint32_t sheet) {
  return "<Worksheet ss:Name=\"Sheet" + hcy::decimalUnsigned(sheet) + "\">\r\n<Table>\r\n";
}

// Valid UTF-8 that XML can hold: characters it cannot (most controls, U+FFFE, U+FFFF) are dropped and
// broken sequences become U+FFFD.
std::string xmlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The loop has no step of its own: decodeUtf8 moves i, and has to do so for a broken sequence
  // too, or the loop would not end.
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    char32_t c;
    if (!hcy::decodeUtf8(text, i, c)) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) continue;
    out.append(text.substr(start, i - start));
  }
  return out;
}

// The length bounds the search, so a value that fills its field needs no terminator: the bytes 41
// 42 00 43 with length 4 give the first two, and 41 42 with length 2 give both.
std::string_view untilNul(const char* bytes, size_t length) {
  const void* nul = std::memchr(bytes, 0, length);
  return std::string_view(bytes, nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : length);
}

}  // namespace

LuTfXMLSpreadsheetWriter::LuTfXMLSpreadsheetWriter(LuTfMessageReporter* reporter, std::u16string_view fileName)
    : reporter_(reporter), fileName_(fileName) {}

// Runs after Close as well, and closes a file that was left open. No reporter is passed at this
// point.
LuTfXMLSpreadsheetWriter::~LuTfXMLSpreadsheetWriter() { luTfFileClose(file_); }

bool LuTfXMLSpreadsheetWriter::Open() {
  return luTfFileOpen(file_, reporter_, fileName_.c_str(), hcy::kGenericRead | hcy::kGenericWrite, 0,
                      hcy::kCreateAlways, 0);
}

bool LuTfXMLSpreadsheetWriter::put(std::string_view bytes) {
  // The write call takes a 32-bit length, so longer text is refused rather than cut by the cast. A
  // partial write counts as a failure.
  if (bytes.size() > UINT32_MAX) return false;
  const auto length = static_cast<uint32_t>(bytes.size());
  return luTfFileWrite(file_, reporter_, bytes.data(), length) == length;
}

bool LuTfXMLSpreadsheetWriter::WriteHeader() {
  std::string text = "<?xml version=\"1.0\"?>\r\n<Workbook xmlns=\"";
  text.append(kSpreadsheetNamespace).append("\" xmlns:o=\"").append(kOfficeNamespace);
  text.append("\" xmlns:x=\"").append(kWorkbookNamespace).append("\" xmlns:ss=\"").append(kSpreadsheetNamespace);
  text.append("\" xmlns:html=\"").append(kHtmlNamespace).append("\">\r\n");
  text.append("<DocumentProperties xmlns=\"").append(kOfficeNamespace).append("\">\r\n");
  text.append("<Author>Orvantis</Author>\r\n</DocumentProperties>\r\n");
  text.append("<ExcelWorkbook xmlns=\"").append(kWorkbookNamespace).append("\">\r\n</ExcelWorkbook>\r\n");
  text += worksheetStart(sheetNumber_);
  return put(text);
}

std::string LuTfXMLSpreadsheetWriter::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the bytes is enough: inserted ampersands are not looked at again, and the bytes
  // of multi-byte UTF-8 characters are all 0x80 or above, so they reach the default case
  // unchanged.
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '%': out += "&#37;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '=': out += "&#61;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Gives the text before escaping and tells through number whether the cell may be typed as a
// number. The flag is set from the field type before the early returns; the wide numeric types are
// not among those tested, so they become text cells.
std::string LuTfXMLSpreadsheetWriter::cellText(const LuTfPcFileHandle& handle, const void* value,
                                               const LuTfFieldDesc& field, bool* number) const {
  *number = field.type == kLuTfFieldNumericText || field.type == kLuTfFieldFloat4 || field.type == kLuTfFieldFloat8;
  if (value == nullptr || field.nullIndicator) return std::string();
  const char* bytes = static_cast<const char*>(value);
  const auto length = static_cast<size_t>(field.valueLength);
  const bool binaryFloat = (field.type == kLuTfFieldFloat4 || field.type == kLuTfFieldFloat8) &&
                           !(field.flags & kLuTfFieldNumberAsText);
  if (binaryFloat) {
    double d;
    if (field.type == kLuTfFieldFloat4) {
      if (length < sizeof(float)) return std::string();
      float f;
      std::memcpy(&f, bytes, sizeof f);
      d = f;
    } else {
      if (length < sizeof d) return std::string();
      std::memcpy(&d, bytes, sizeof d);
    }
    char buffer[64];
    // A four-byte float is printed at its own precision: a stored 0.1 gives 0.1, where the widened
    // double would give 0.10000000149011612. to_chars ignores the locale, so the decimal point is
    // '.', and 64 characters hold the shortest form of either type.
    const auto r = field.type == kLuTfFieldFloat4 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(d))
                                                  : std::to_chars(buffer, buffer + sizeof buffer, d);
    // Infinities and not-a-number have no number form in the format: they are written as text.
    if (!std::isfinite(d)) *number = false;
    return std::string(buffer, r.ptr);
  }
  std::string text;
  if (field.type == kLuTfFieldUtf16 || field.type == kLuTfFieldNumericUtf16 || field.type == kLuTfFieldDecFloatWide) {
    std::u16string wide;
    // Units are put together low byte first, whatever the machine's byte order. An odd last byte
    // is left out, and a zero unit ends the value.
    for (size_t i = 0; i + 1 < length; i += 2) {
      const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
      if (unit == 0) break;
      wide += unit;
    }
    text = hcy::toUtf8(wide);
  } else {
    const std::string_view narrow = untilNul(bytes, length);
    if (handle.codePageOption == kLuTfCodePageUtf8) {
      text.assign(narrow);
    } else {
      std::u16string wide;
      hcy::codePages().toUtf16(hcy::kCpAcp, narrow, &wide);
      text = hcy::toUtf8(wide);
    }
  }
  // With ',' as the decimal character, "  12,50 " becomes 12.50. Text cells keep their leading
  // blanks and lose only the trailing ones; a value of blanks alone ends up empty and so becomes a
  // gap.
  if (*number) {
    // Leading blanks go; the format's numbers always take '.' as the decimal point.
    const size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (handle.decimalChar != '.')
      for (char& c : text)
        if (c == static_cast<char>(handle.decimalChar)) c = '.';
  } else {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return xmlCharacters(text);
}

bool LuTfXMLSpreadsheetWriter::WriteCell(const LuTfPcFileHandle& handle, const void* value,
                                         const LuTfFieldDesc& field) {
  bool number = false;
  const std::string text = cellText(handle, value, field, &number);
  // The sum is made in 64 bits, so that the largest index cannot wrap to 0.
  const bool last = static_cast<int64_t>(handle.fieldIndex) + 1 >= handle.fieldCount();
  // An empty value only sets the flag: with a filled, an empty and a filled field, the first cell
  // has no index and the third states 3. The row is opened by its first filled cell, so a row of
  // empty values leaves no XML.
  if (text.empty()) {
    nextCellIndex_ = true;
  } else {
    if (!rowOpen_) {
      level_ = 1;
      // After one written row and one empty row rowNumber_ is 2, so this row states index 3.
      rowText_ += nextRowNoIndex_ ? std::string(" <Row>\r\n")
                                  : " <Row ss:Index=\"" + hcy::decimalUnsigned(uint64_t{rowNumber_} + 1) + "\">\r\n";
      rowOpen_ = true;
    }
    level_ = 2;
    rowText_ += nextCellIndex_ ? "  <Cell ss:Index=\"" + hcy::decimalUnsigned(uint64_t{handle.fieldIndex} + 1) + "\">"
                               : std::string("  <Cell>");
    rowText_ += number ? "<Data ss:Type=\"Number\">" : "<Data ss:Type=\"String\">";
    rowText_ += Escape(text);
    rowText_ += "</Data></Cell>\r\n";
    level_ = 1;
    nextCellIndex_ = false;
    rowHasCells_ = true;
    if (rowText_.size() >= kRowRoom) {
      // A long row goes out in parts rather than growing without bound.
      if (!put(rowText_)) return false;
      rowText_.clear();
    }
  }
  return last ? EndRow() : true;
}

bool LuTfXMLSpreadsheetWriter::EndRow() {
  bool ok = true;
  // rowHasCells_ decides, not rowText_: WriteCell may just have flushed a long row, which still
  // needs its end tag. A row without cells is counted but not written, so the next written row has
  // to state its index.
  if (rowHasCells_) {
    rowText_ += " </Row>\r\n";
    level_ = 0;
    nextRowNoIndex_ = true;
    ok = put(rowText_);
  } else {
    nextRowNoIndex_ = false;
  }
  ++rowNumber_;
  rowOpen_ = rowHasCells_ = nextCellIndex_ = false;
  rowText_.clear();
  return ok;
}

bool LuTfXMLSpreadsheetWriter::NextSheet() {
  // A row left open by a caller is ended first, so that the worksheet closes well-formed.
  if (rowOpen_ && !EndRow()) return false;
  ++sheetNumber_;
  const bool ok = put("</Table>\r\n</Worksheet>\r\n" + worksheetStart(sheetNumber_));
  // Row indexes count from the top of each worksheet, so the count and the index flag start
  // afresh.
  rowNumber_ = 0;
  nextRowNoIndex_ = true;
  return ok;
}

bool LuTfXMLSpreadsheetWriter::WriteTrailer() {
  if (rowOpen_ && !EndRow()) return false;
  if (!put("</Table>\r\n</Worksheet>\r\n</Workbook>\r\n")) return false;
  return Close();
}

bool LuTfXMLSpreadsheetWriter::Close() { return luTfFileClose(file_, reporter_); }
