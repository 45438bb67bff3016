/*
 * Builds the text lines that describe a data file: one for the PC file type, one for the format
 * options and one per column. The option texts become one-character codes by their place in fixed
 * tables, and the options line joins those codes in a set order. Write goes through file type,
 * options and columns in that order, and the methods for single lines return the length of the
 * line they formatted. A column name that a line cannot hold raises LuTfError, which ends Write at
 * that column.
 */
#include "transfer/fdf_text_writer.hpp"

#include <string_view>

#include "foundation/text.hpp"
#include "hcytfutl/error.h"
#include "hcytfutl/requests.h"
#include "platform/codepages.hpp"

namespace {

constexpr size_t kMaxNameChars = 300;
constexpr uint32_t kCodeNameTooLong = 7478, kCodeNameWithBlank = 7477;
constexpr uint32_t kMsgNameTooLong = 478, kMsgNameWithBlank = 477;

std::u16string_view textOf(const char16_t* text) {
  // A null option counts as empty text, which matches no table entry and so ends as '*'. The view
  // borrows the caller's characters.
  return text ? std::u16string_view(text, hcy::wideLength(text)) : std::u16string_view();
}

// The code of the first table entry equal to the text: '1' for the first, '*' when none is.
char16_t codeOf(std::u16string_view text, std::initializer_list<std::u16string_view> table) {
  // Codes are consecutive characters from '1', so a table may have nine entries before they stop
  // being digits.
  char16_t code = u'1';
  for (std::u16string_view entry : table) {
    if (entry == text) return code;
    ++code;
  }
  return u'*';
}

// The separators are compared by their first character.
std::u16string_view firstChar(const char16_t* text) {
  const std::u16string_view t = textOf(text);
  return t.substr(0, t.empty() ? 0 : 1);
}

}  // namespace

LuTfTextFile::LuTfTextFile() = default;
LuTfTextFile::~LuTfTextFile() = default;

char16_t LuTfFdfTextWriter::TimeFormatCode(const LuTfFormatOptions& options) {
  return codeOf(textOf(options.timeFormat), {u"HMS", u"ISO", u"USA", u"EUR", u"JIS"});
}

char16_t LuTfFdfTextWriter::TimeSepCode(const LuTfFormatOptions&) { return u'1'; }

char16_t LuTfFdfTextWriter::DateFormatCode(const LuTfFormatOptions& options) {
  // A date format of "*" is the ninth entry and gives '9', while an unknown format gives '*'.
  // "ISO" is '5' here but '2' for times.
  return codeOf(textOf(options.dateFormat), {u"MDY", u"DMY", u"YMD", u"JUL", u"ISO", u"USA", u"EUR", u"JIS", u"*"});
}

char16_t LuTfFdfTextWriter::DateSepCode(const LuTfFormatOptions& options) {
  return codeOf(firstChar(options.dateSeparator), {u"/", u"-", u".", u",", u" ", u"*"});
}

char16_t LuTfFdfTextWriter::DecimalSepCode(const LuTfFormatOptions& options) {
  return codeOf(firstChar(options.decimalSeparator), {u".", u",", u"*"});
}

std::u16string& LuTfFdfTextWriter::FdfFileName(const std::u16string& dataFile, std::u16string& out) {
  // The last dot counts: "A.B.TXT" becomes "A.B.FDF", and a name without a dot just gains the
  // extension.
  const size_t dot = dataFile.rfind(u'.');
  out = dot == std::u16string::npos ? dataFile : dataFile.substr(0, dot);
  out += u".FDF";
  return out;
}

std::string hcy::fdfFileTypeLine(int32_t pcFileType) { return "PCFT " + hcy::decimal(pcFileType); }

std::string hcy::fdfOptionsLine(LuTfFdfTextWriter& writer, const LuTfFormatOptions& options) {
  // The order of the codes is the order on the line. HMS, MDY, "/" and "." give "PCFO 1,1,1,1,1".
  const char16_t codes[5] = {writer.TimeFormatCode(options), writer.TimeSepCode(options),
                             writer.DateFormatCode(options), writer.DateSepCode(options),
                             writer.DecimalSepCode(options)};
  std::string line = "PCFO ";
  for (int i = 0; i < 5; ++i) {
    if (i) line += ',';
    line += static_cast<char>(codes[i]);
  }
  return line;
}

std::string hcy::fdfFieldLine(const LuTfFdfColumn& column) {
  // 300 UTF-16 units still pass and 301 throw. Length is tested first, so a name that is also
  // blank-ridden reports its length.
  if (column.name.size() > kMaxNameChars) throw LuTfError(kCodeNameTooLong, u"hcytfmsg.dll", kMsgNameTooLong);
  // Blanks separate the parts of the line, so one inside the name would shift the length that
  // follows.
  if (column.name.find(u' ') != std::u16string::npos)
    throw LuTfError(kCodeNameWithBlank, u"hcytfmsg.dll", kMsgNameWithBlank);
  // The whole name, however many bytes the OEM page needs for it.
  std::string oemName;
  hcy::codePages().fromUtf16(hcy::kCpOemcp, column.name, &oemName);
  std::string line = "PCFL " + oemName + " " + hcy::decimalUnsigned(column.length);
  // Length 10 with scale 2 reads "10/2"; scale 0 leaves just "10".
  if (column.scale != 0) line += "/" + hcy::decimalUnsigned(column.scale);
  return line;
}

uint32_t LuTfFdfTextWriter::WriteFileType(LuTfTextFile&) {
  return static_cast<uint32_t>(hcy::fdfFileTypeLine(pcFileType).size());
}

uint32_t LuTfFdfTextWriter::WriteOptions(LuTfTextFile&, const LuTfFormatOptions& options) {
  return static_cast<uint32_t>(hcy::fdfOptionsLine(*this, options).size());
}

uint32_t LuTfFdfTextWriter::WriteField(LuTfTextFile&, const LuTfFdfColumn& column) {
  return static_cast<uint32_t>(hcy::fdfFieldLine(column).size());
}

void LuTfFdfTextWriter::Write(const LuTfFormatOptions& options, const std::vector<LuTfFdfColumn>& columns) {
  LuTfTextFile file;
  WriteFileType(file);
  WriteOptions(file, options);
  for (const LuTfFdfColumn& column : columns) WriteField(file, column);
}

void LuTfFdfTextWriter::WriteIfEnabled(const LuTfFormatOptions& options, const std::vector<LuTfFdfColumn>& columns) {
  if (disabled == 0) Write(options, columns);
}

void LuTfFdfTextWriter::Reserved682() {}
uint32_t LuTfFdfTextWriter::Reserved684() { return 0; }
void LuTfFdfTextWriter::Reserved686() {}
void LuTfFdfTextWriter::Reserved690() {}
void LuTfFdfTextWriter::Reserved691() {}
void LuTfFdfTextWriter::Reserved692() {}
void LuTfFdfTextWriter::Reserved693() {}
