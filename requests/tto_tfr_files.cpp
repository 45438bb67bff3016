// The line-form request files of the older transfer program: ".TTO" (download, first line "TRTOPC")
// and ".TFR" (upload, first line "TRFRPC"). Read only.
#include <algorithm>
#include <new>
#include <string>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/return_codes.h"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/win32_error.hpp"
#include "requests/older_request_files.hpp"
#include "requests/request_file_keys.hpp"

namespace {

// A byte of this value ends the data as the reader of lines below sees it: met first it means end
// of file, met after some text it ends that line and is left for the next call.
constexpr uint8_t kEndOfFileByte = 0x1A;
// A section line holds its keyword in the first 12 columns, filled up with blanks, and its value
// from column 13 on. "FROM" is thus followed by eight blanks.
constexpr size_t kKeywordColumns = 12;
constexpr size_t kSectionValueLimit = 4096;  // a section's value stays below this
// A line value that leaves a quoted text open is filled up with blanks to this many characters
// before the next line is joined to it.
constexpr size_t kQuotedPadding = 48;
constexpr uint32_t kMsgCannotRead = 400;

// Maximum line lengths of the two files.
constexpr uint32_t kFirstLine = 32769;
// These limits are counted in bytes of the file and exclude the limit itself: a reader given 5
// accepts lines of up to 4 bytes.
constexpr uint32_t kSectionLine = 32768;
constexpr uint32_t kTtoTextLine = 16032;
constexpr uint32_t kTfrTextLine = 4068;
constexpr uint32_t kPrinterLine = 260;
constexpr uint32_t kLibraryLine = 283;
constexpr size_t kLibraryNameChars = 282;

// Thrown inside a reader with its result code; caught at the reader's end.
struct ReadFailure {
  // Holds either one of the library's return codes or a Windows error code; reportEnd tells them
  // apart by value.
  uint32_t code;
};

bool isBlank(char16_t c) {
  return luTfIsBlank(&c);
}

// The character at a position counted from 1; 0 behind the end.
char16_t at(std::u16string_view s, size_t position) {
  // Position 0 is answered with 0 too, so callers may ask for columns that a short line does not
  // have and get a character that no flag or digit test accepts.
  return position >= 1 && position <= s.size() ? s[position - 1] : 0;
}

// A decimal integer: leading blanks and a sign allowed, digits up to the first other character.
int32_t number(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  // The clamp is applied after each digit, so a long run of digits stops at INT32_MAX and cannot
  // overflow the 64-bit sum. "12x4" gives 12, and a text without digits gives 0.
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - u'0'), INT32_MAX);
  return static_cast<int32_t>(negative ? -v : v);
}

// Positions `from` to `to` (from 1) as a number.
int32_t numberAt(std::u16string_view s, size_t from, size_t to) {
  // substr would throw for a start behind the end, so a column range that the line does not reach
  // counts as 0. A range cut off by the end is read as far as it goes.
  if (from > s.size()) return 0;
  return number(s.substr(from - 1, to - from + 1));
}

// The files write a switch as "1" for on and "2" for off; whatever is not "1", including the 0
// that at() gives behind the end, counts as off.
uint8_t flag(char16_t c) {
  return c == u'1' ? 1 : 0;
}
// A digit from 1 to `last` gives its value, anything else 0. With `last` u'3', "2" gives 2 while
// "4" and "0" both give 0.
uint32_t digitUpTo(char16_t c, char16_t last) {
  return c >= u'1' && c <= last ? static_cast<uint32_t>(c - u'0') : 0;
}
// Three sizes are known, and 6 stands in for any other character, a missing one included.
uint32_t sizeCode(char16_t c) {
  return c == u'5' ? 5 : c == u'7' ? 7 : 6;
}
// The codes run on through the character table behind "9": ":" is 10, "?" is 15, "A" is 17 and "D"
// is 20. "7" is taken as type 1, as are "1" and characters outside the range, so the result lies
// between 0 and 20.
uint32_t pcFileTypeCode(char16_t c) {
  if (c == u'0') return 0;
  if (c == u'7') return 1;
  if (c >= u'2' && c <= u'D') return static_cast<uint32_t>(c - 48);
  return 1;
}

// The value of a digit character; 0 for anything else.
uint32_t digitValue(char16_t c) {
  return c >= u'0' && c <= u'9' ? static_cast<uint32_t>(c - u'0') : 0;
}

// The rest of the 12 keyword columns must be blank, which keeps "LIB1" from matching a line that
// begins with "LIB10". A line that ends inside the keyword columns still matches; its value is
// empty.
bool keywordStartsLine(std::u16string_view line, std::u16string_view keyword) {
  if (line.substr(0, keyword.size()) != keyword) return false;
  for (size_t i = keyword.size(); i < kKeywordColumns && i < line.size(); ++i) {
    if (line[i] != u' ') return false;
  }
  return true;
}

// Single and double quotes are counted together. Callers look at whether the count is odd, which
// they take to mean that a quoted text is still open.
size_t countQuotes(std::u16string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char16_t c) { return c == u'\'' || c == u'"'; }));
}

// Upper-cases the end of `s` but not the word, so the word must be passed in upper case, with its
// leading blank: " AND" does not match a text ending in "BRAND".
bool endsWithWord(std::u16string_view s, std::u16string_view blankAndWord) {
  return s.size() >= blankAndWord.size() && hcy::toUpper(s.substr(s.size() - blankAndWord.size())) == blankAndWord;
}

// Reads lines and sections in file order; every failure throws its code.
class LineFileReader {
 public:
  // The reporter goes into the cursor because the read functions take it from there when they
  // report a failed read.
  LineFileReader(LuTfMessageReporter* reporter) { cursor_.reporter = reporter; }
  ~LineFileReader() { luTfFileClose(cursor_.file); }

  // The Windows error is fetched directly after the failed open, before another call can change
  // it.
  void open(const char16_t* path) {
    if (!luTfFileOpen(cursor_.file, cursor_.reporter, path, hcy::kGenericRead, hcy::kFileShareRead,
                      hcy::kOpenExisting, 0))
      throw ReadFailure{hcy::lastError()};
  }

  // The next line, read fresh.
  void read(uint32_t maxLength) {
    // Reaching the end of the file is no failure here: it sets the cursor's endOfFile, and
    // current(), section() or the caller decides whether the file was allowed to end.
    if (const uint32_t rc = cursor_.next(maxLength); rc != 0) throw ReadFailure{rc};
  }
  // A plain line that the file must still hold, shorter than its maximum.
  const std::u16string& plain(uint32_t maxLength) {
    // The returned reference is the cursor's own line, so the next read changes what it shows.
    // Callers must take what they need from it first.
    read(maxLength);
    return current(maxLength);
  }
  // The current line as a plain line.
  const std::u16string& current(uint32_t maxLength) const {
    // The length counts the bytes of the whole line even when the text was cut to fit, so
    // comparing it with the maximum finds lines that were too long.
    if (cursor_.endOfFile || static_cast<uint32_t>(cursor_.length) >= maxLength)
      throw ReadFailure{kLuTfRcBadLineOrValue};
    return cursor_.line;
  }

  // A required section beginning at the current line.
  std::u16string section(std::u16string_view keyword, bool continued, uint32_t maxLength) {
    // With `continued` the parser reads on until a line of another kind, which is then the current
    // line. Without it the section's own line stays current, and the caller must read the next one
    // itself.
    std::u16string value;
    if (const uint32_t rc = luTfParseKeywordSection(cursor_, continued, &value, keyword, maxLength); rc != 0)
      throw ReadFailure{rc};
    return value;
  }
  // An optional continued section: false (the current line kept) when it is not there.
  bool optional(std::u16string_view keyword, std::u16string* value) {
    // An empty line counts like the end of the file. Since the current line is kept when this
    // returns false, several optional sections can be tried one after another on the same line.
    if (!goesOn()) return false;
    const uint32_t rc = luTfParseKeywordSection(cursor_, true, value, keyword, kSectionLine);
    // A missing section is the one code that means "not there"; a section that begins but cannot
    // be read to its end still fails the whole file.
    if (rc == kLuTfRcSectionMissing) return false;
    if (rc != 0) throw ReadFailure{rc};
    return true;
  }
  // The file has not ended and the current line holds something.
  bool goesOn() const { return !cursor_.endOfFile && cursor_.length != 0; }
  bool ended() const { return cursor_.endOfFile; }
  const std::u16string& line() const { return cursor_.line; }

  // The "LIB1", "LIB2", ... sections into the list, which is emptied first; the first missing or
  // failing section ends it.
  void libraries(std::vector<LuTfLibraryEntry>& list) {
    list.clear();
    // The digit is carried from one entry to the next: an entry without a digit of its own goes
    // where the previous one went, and the first goes to the end of the list.
    uint32_t lastDigit = 1;
    for (uint32_t n = 1;; ++n) {
      std::u16string value;
      const std::u16string keyword = u"LIB" + hcy::wideDecimal(n);
      // A failed section ends the list without an exception, so what was read of the request stays
      // good. The loop must end because the number in the keyword rises and the file has to hold a
      // line for it.
      if (luTfParseKeywordSection(cursor_, true, &value, keyword, kLibraryLine) != 0) return;
      size_t i = 0;
      while (i < value.size() && isBlank(value[i])) ++i;
      // One leading digit is the place and not part of the name: "0 MYLIB" puts MYLIB at the
      // front, "2 MYLIB" or "2MYLIB" at the end.
      if (i < value.size() && value[i] >= u'0' && value[i] <= u'9') lastDigit = digitValue(value[i++]);
      while (i < value.size() && isBlank(value[i])) ++i;
      size_t end = i;
      while (end < value.size() && end - i < kLibraryNameChars && !isBlank(value[end])) ++end;
      if (end == i) continue;  // names no library
      // The connection knows two places in the job's list: digit 0 the front, any other the end.
      const uint8_t place = lastDigit == 0 ? LuTfLibraryEntry::kFront : LuTfLibraryEntry::kEnd;
      // The entry keeps the number of its section, so a section without a name leaves a gap: LIB1
      // and LIB3 give the numbers 1 and 3.
      list.emplace_back(n, value.substr(i, end - i), place);
    }
  }

 private:
  LuTfOemLineCursor cursor_;
};

// Spreads the value of the OPTIONS section over the format options by fixed position, counted from
// its first nonblank character. The caller must have set PCFileType before, since the last step
// depends on it.
void applyOptions(std::u16string_view value, LuTfReceiveRequest& r) {
  size_t skip = 0;
  while (skip < value.size() && isBlank(value[skip])) ++skip;
  // Padded with zeros, so that every position the setters look at exists.
  std::u16string o(value.substr(skip));
  // Longer values keep their length; the part behind index 12 is not looked at.
  o.resize(std::max<size_t>(o.size(), 16), u'\0');
  LuTfFormatOptions& f = r.formatOptions;
  f.IgnoreDecErr = o[0] == u'2' ? 1 : 0;
  f.SetTimeSeparator(o.c_str() + 1);
  f.SetDateSeparator(o.c_str() + 2);
  // The decimal separator gets a terminated string of its own, so that the setter sees one
  // character and not the time format behind it.
  const char16_t decimal[2] = {o[3], 0};
  f.SetDecimalSeparator(decimal);
  f.SetTimeFormat(o.substr(4, 3).c_str());
  f.SetDateFormat(o.substr(7, 3).c_str());
  // The file counts the choices from 1 and the request from 0: "3" becomes 2, while "1", "0" and a
  // missing digit all become 0.
  const uint32_t sort = digitValue(o[11]);
  f.SortSeq = sort > 0 ? sort - 1 : 0;
  const uint32_t lang = digitValue(o[12]);
  f.Lang = lang > 0 ? lang - 1 : 0;
  // Both flags are taken from the formats as the setters stored them, not from the text of the
  // file, so this must stay behind SetTimeFormat and SetDateFormat.
  const std::u16string_view time(f.timeFormat), date(f.dateFormat);
  f.timeIsHms = time.starts_with(u"HMS") || time.starts_with(u"DFT") ? 1 : 0;
  f.dateHasSeparator = date.starts_with(u"MDY") || date.starts_with(u"YMD") || date.starts_with(u"DMY") ||
                               date.starts_with(u"DFT") || date.starts_with(u"JUL")
                           ? 1
                           : 0;
  // For this file type a point replaces the separator taken from the options, so it has to come
  // last.
  if (r.PCFileType == 3) f.SetDecimalSeparator(u".");
}

// Reads the HTML section as 65 fixed columns counted from 1. A value that ends early turns the
// remaining fields to 0, except the two sizes, which become 6. "121" sets IncDateTime 1,
// DateTimeLoc 2 and TabAlign 1.
void applyHtml(std::u16string_view value, LuTfHtmlOptions& h) {
  auto c = [&](size_t p) { return at(value, p); };
  auto num = [&](size_t from, size_t to) { return static_cast<uint32_t>(numberAt(value, from, to)); };
  h.IncDateTime = flag(c(1));
  h.DateTimeLoc = digitUpTo(c(2), u'3');
  h.TabAlign = digitUpTo(c(3), u'3');
  h.TabRows = num(4, 8);
  h.TabCols = num(9, 13);
  h.TabBW = num(14, 16);
  h.TabCS = num(17, 19);
  h.TabCP = num(20, 22);
  h.TabWidth = num(23, 27);
  h.TabWidthP = flag(c(28));
  // Columns 29 to 34, one switch each; the style loops below take five columns apiece in the same
  // way.
  for (size_t i = 0; i < 6; ++i) h.tabMap1to6[i] = flag(c(29 + i));
  h.CapAlign = digitUpTo(c(35), u'4');
  for (size_t i = 0; i < 5; ++i) h.capStyle[i] = flag(c(36 + i));
  h.rowAlignH[0] = digitUpTo(c(41), u'4');
  h.rowAlignH[1] = digitUpTo(c(42), u'4');
  h.rowAlignV[0] = digitUpTo(c(43), u'4');
  h.rowAlignV[1] = digitUpTo(c(44), u'4');
  for (size_t i = 0; i < 5; ++i) h.rowStyle[0][i] = flag(c(45 + i));
  for (size_t i = 0; i < 5; ++i) h.rowStyle[1][i] = flag(c(50 + i));
  h.tabMapChoice = digitUpTo(c(55), u'4');
  h.tabMapForm = digitUpTo(c(56), u'4');
  h.CellAlignT = digitUpTo(c(57), u'4');
  h.CellAlignN = digitUpTo(c(58), u'4');
  h.CapSize = sizeCode(c(59));
  h.CellWrap = flag(c(60));
  h.CellSize = sizeCode(c(61));
  h.CapIncNum = flag(c(62));
  h.AutoSize = flag(c(63));
  h.OverWrite = flag(c(64));
  h.ConvInd = c(65) == u'1' ? 1 : c(65) == u'2' ? 2 : 0;
}

// Drops what follows the first blank after the word; a blank or empty text gives an empty word.
std::u16string firstWord(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  size_t end = i;
  while (end < s.size() && !isBlank(s[end])) ++end;
  return std::u16string(s.substr(i, end - i));
}

// The font is spread over four sections that must follow one another: the DCFONT value already
// read by the caller, then DLFONTL with five numbers of ten columns, DLFONTB and DLFONTS. Once
// DCFONT is there, a missing one of the others fails the file.
void readFont(LineFileReader& in, std::u16string_view dcFont, LuTfReceiveRequest& r) {
  LuTfChooseFont font{};
  LuTfLogFont logFont{};
  font.iPointSize = numberAt(dcFont, 1, 5);
  font.rgbColors = static_cast<uint32_t>(numberAt(dcFont, 6, 15));
  font.nFontType = static_cast<uint16_t>(numberAt(dcFont, 16, 20));
  const std::u16string l = in.section(u"DLFONTL", true, kSectionLine);
  logFont.lfHeight = numberAt(l, 1, 10);
  logFont.lfWidth = numberAt(l, 11, 20);
  logFont.lfEscapement = numberAt(l, 21, 30);
  logFont.lfOrientation = numberAt(l, 31, 40);
  logFont.lfWeight = numberAt(l, 41, 50);
  const std::u16string b = in.section(u"DLFONTB", true, kSectionLine);
  uint8_t* bytes[] = {&logFont.lfItalic,       &logFont.lfUnderline,     &logFont.lfStrikeOut,
                      &logFont.lfCharSet,      &logFont.lfOutPrecision,  &logFont.lfClipPrecision,
                      &logFont.lfQuality,      &logFont.lfPitchAndFamily};
  // Three columns for each byte: the third one, lfStrikeOut, is read from columns 7 to 9.
  for (size_t i = 0; i < std::size(bytes); ++i) *bytes[i] = static_cast<uint8_t>(numberAt(b, 1 + 3 * i, 3 + 3 * i));
  const std::u16string face = in.section(u"DLFONTS", true, kSectionLine);
  // Without a face name lfFaceName keeps the zeros of its initialization. The copy is given the
  // size of the array as its bound.
  if (!face.empty()) hcy::copyWide(logFont.lfFaceName, std::size(logFont.lfFaceName), face);
  r.displayFont.Set(font, logFont);
}

// Reads the download file strictly in file order, as no line can be visited twice. Fields are set
// as their lines are read, so a failure part way leaves the earlier ones changed in the request.
// Up to the OPTIONS section the lines are required; after it the file may end.
void readTto(LineFileReader& in, const char16_t* path, LuTfReceiveRequest& r) {
  in.open(path);
  in.read(kFirstLine);
  // A file without a first line is reported as a bad line, one with another first line as not of
  // this kind.
  if (in.ended()) throw ReadFailure{kLuTfRcBadLineOrValue};
  if (in.line() != u"TRTOPC") throw ReadFailure{kLuTfRcNotThisKind};
  r.secondLine = in.plain(kTtoTextLine);

  LuTfSqlClauses& sql = r.sql;
  // section() works on the current line, so the first line of FROM must be read here. The sections
  // after it need no read, because a continued section has already read the line that follows it.
  in.read(kSectionLine);
  sql.HostFile = in.section(u"FROM", true, kSectionLine);
  sql.Select = in.section(u"SELECT", true, kSectionLine);
  sql.Where = in.section(u"WHERE", true, kSectionLine);
  sql.OrderBy = in.section(u"ORDER BY", true, kSectionLine);

  // ORDER BY has left the device line current; plain() would skip it.
  const std::u16string& device = in.current(kSectionLine);
  if (device.size() != 1 || device[0] < u'1' || device[0] > u'4') throw ReadFailure{kLuTfRcBadLineOrValue};
  r.OutputDevice = static_cast<uint32_t>(device[0] - u'1');
  r.PCFile = in.plain(kTtoTextLine);

  const std::u16string& file = in.plain(5);
  // The second character is not checked or used. "1011" gives file type 1, CrtOpt 1 and SaveFDF 1.
  if (file.size() != 4 || file[2] < u'0' || file[2] > u'2' || (file[3] != u'1' && file[3] != u'2'))
    throw ReadFailure{kLuTfRcBadLineOrValue};
  r.PCFileType = pcFileTypeCode(file[0]);
  r.CrtOpt = static_cast<uint32_t>(file[2] - u'0');
  r.SaveFDF = flag(file[3]);

  const std::u16string& print = in.plain(10);
  auto oneOrTwo = [](char16_t c) { return c == u'1' || c == u'2'; };
  // Nine columns: line length, two switches, page length and one more that is not used. " 8012
  // 661" gives length 80, Truncate 1, Headings 1 and page length 66.
  if (print.size() != 9 || !oneOrTwo(print[3]) || !oneOrTwo(print[4])) throw ReadFailure{kLuTfRcBadLineOrValue};
  r.printer.LineLength = static_cast<uint16_t>(numberAt(print, 1, 3));
  r.printer.Truncate = flag(print[3]);
  // This switch runs the other way round from Truncate: here "2" sets it.
  r.printer.Headings = print[4] == u'2' ? 1 : 0;
  r.printer.PageLength = static_cast<uint16_t>(numberAt(print, 6, 8));

  r.FDFFile = in.plain(kTtoTextLine);
  const std::u16string& switches = in.plain(3);
  if (switches.size() != 2 || !oneOrTwo(switches[0]) || !oneOrTwo(switches[1]))
    throw ReadFailure{kLuTfRcBadLineOrValue};
  sql.MissingFields = flag(switches[0]);
  sql.EnableGroup = flag(switches[1]);

  in.read(kSectionLine);
  sql.JoinBy = in.section(u"JOIN BY", true, kSectionLine);
  sql.GroupBy = in.section(u"GROUP BY", true, kSectionLine);
  sql.Having = in.section(u"HAVING", true, kSectionLine);
  r.SetHostName(in.section(u"SYSTEM", false, 256));

  // SYSTEM is not a continued section, so its line is still current and the OPTIONS line must be
  // read.
  in.read(48);
  const std::u16string options = in.section(u"OPTIONS", false, 48);
  if (options.empty()) return;  // an older file ends here
  applyOptions(options, r);

  // From here on the file may end: what it no longer holds keeps its value.
  auto text = [&](uint32_t maxLength, std::u16string& field) {
    in.read(maxLength);
    if (!in.ended()) field = in.current(maxLength);
  };
  // As for the texts, a file that has ended leaves the field as it was; an empty line, however,
  // sets the count to 0.
  auto count = [&](uint16_t& field) {
    in.read(kPrinterLine);
    if (!in.ended()) field = static_cast<uint16_t>(number(in.current(kPrinterLine)));
  };
  text(kTtoTextLine, r.formatOptions.SortTable);
  text(kTtoTextLine, r.formatOptions.LangID);
  text(kPrinterLine, r.printer.Device);
  text(kPrinterLine, r.printer.Driver);
  text(kPrinterLine, r.printer.Output);
  count(r.printer.Copies);
  count(r.printer.CPI);
  count(r.printer.LPI);

  in.read(kPrinterLine);
  if (in.goesOn()) {
    r.ConvType = number(in.current(kPrinterLine)) == 1 ? 1 : 0;
  } else {
    // When the line is missing or empty, the conversion follows from the file type: 10 or 20 gives
    // 1, 12 or 17 gives 0.
    const uint32_t t = r.PCFileType;
    r.ConvType = t == 9 || t == 10 || t == 11 || t == 15 || t == 16 || t > 19 ? 1 : 0;
  }

  in.read(kSectionLine);
  // A nonempty line here must begin SQLSEL. An empty one stays current, and the optional sections
  // and the library list below then count as missing too.
  if (in.goesOn()) sql.SQLSelect = in.section(u"SQLSEL", true, kSectionLine);

  std::u16string value;
  // HTML brings two required sections with it, HTITLE and HCTEXT, with HCSET optional before them.
  // Without HTML the title and caption are cleared while the other HTML options stay.
  if (in.optional(u"HTML", &value)) {
    applyHtml(value, r.html);
    std::u16string charset;
    if (in.optional(u"HCSET", &charset)) r.html.Charset = firstWord(charset);
    r.html.Title = in.section(u"HTITLE", true, kSectionLine);
    r.html.Caption = in.section(u"HCTEXT", true, kSectionLine);
  } else {
    r.html.Title.clear();
    r.html.Caption.clear();
  }
  if (in.optional(u"DCFONT", &value)) {
    readFont(in, value, r);
  } else {
    r.displayFont.Release();
  }
  if (in.optional(u"PROPS", &value)) {
    LuTfRequestProperties& p = r.properties;
    uint8_t* flags[] = {&p.Check4Untrans, &p.Convert65535, &p.ConvertTabs, &p.UseAlias, &p.Notify, &p.SQLStmt};
    // A PROPS value shorter than six characters turns the remaining switches off, whereas a
    // missing section leaves them as the caller set them.
    for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = flag(at(value, i + 1));
  }
  in.libraries(r.properties.libraryList);

  // Done after the whole file has been read, on the joined text, so that a quoted name or literal
  // spread over several lines is seen in one piece. Where and Having are left as they were read.
  r.FDFFile = hcy::upperOutsideQuotes(std::move(r.FDFFile));
  sql.HostFile = hcy::upperOutsideQuotes(std::move(sql.HostFile));
  // Only the letters of names and keywords: a string constant of the query keeps its case.
  for (std::u16string* clause : {&sql.JoinBy, &sql.GroupBy, &sql.Select, &sql.SQLSelect, &sql.OrderBy})
    *clause = hcy::upperSqlOutsideLiterals(std::move(*clause));
}

// Reads the upload file in file order, like readTto. TO and SYSTEM are single lines here, so a
// read follows them instead of the parser's reading ahead.
void readTfr(LineFileReader& in, const char16_t* path, LuTfSendRequest& r) {
  in.open(path);
  in.read(kFirstLine);
  if (in.ended() || in.line() != u"TRFRPC") throw ReadFailure{kLuTfRcNotThisKind};
  r.secondLine = in.plain(kTfrTextLine);
  in.read(kSectionLine);
  r.HostFile = in.section(u"TO", false, kSectionLine);
  r.PCFile = in.plain(kTfrTextLine);

  const std::u16string& file = in.plain(3);
  if (file.size() != 2 || (file[0] != u'1' && file[0] != u'2')) throw ReadFailure{kLuTfRcBadLineOrValue};
  r.UseFDF = flag(file[0]);
  r.PCFileType = pcFileTypeCode(file[1]);
  // The codes 19 and 20, written "C" and "D", are not taken for uploads and become type 1; "B",
  // 18, is kept.
  if (r.PCFileType >= 19) r.PCFileType = 1;
  r.decimalSeparator = u".";
  r.FDFFile = in.plain(kTfrTextLine);

  const std::u16string& host = in.plain(8);
  auto oneToFour = [](char16_t c) { return c >= u'1' && c <= u'4'; };
  // Seven columns: "1200923" gives CrtOpt 0, HostFileType 1, record length 92 and ObjAuth 2.
  if (host.size() != 7 || !oneToFour(host[0]) || (host[1] != u'1' && host[1] != u'2') || !oneToFour(host[6]))
    throw ReadFailure{kLuTfRcBadLineOrValue};
  r.CrtOpt = static_cast<uint32_t>(host[0] - u'1');
  r.HostFileType = host[1] == u'2' ? 1 : 0;
  const int32_t recordLength = numberAt(host, 3, 6);
  // A length outside 16 to 4105 is replaced by 92 and does not fail the file. That covers blanks
  // and negative numbers, so the cast gets a positive value.
  r.RecLen = recordLength < 16 || recordLength > 4105 ? 92 : static_cast<uint32_t>(recordLength);
  r.ObjAuth = static_cast<uint32_t>(host[6] - u'1');

  r.FRFFile = in.plain(kTfrTextLine);
  r.FileText = in.plain(kTfrTextLine);
  r.MbrText = in.plain(kTfrTextLine);
  in.read(267);
  r.SetHostName(in.section(u"SYSTEM", false, 255));

  in.read(kTfrTextLine);
  if (in.goesOn()) {
    // goesOn() has ruled out an empty line, so there is a first character to look at. "1" and "3"
    // to "6" are taken as they stand; "2" and the rest become 0.
    const char16_t c = in.current(kTfrTextLine)[0];
    r.ConvType = c == u'1' || (c >= u'3' && c <= u'6') ? static_cast<uint32_t>(c - u'0') : 0;
    in.read(kSectionLine);
    std::u16string value;
    if (in.optional(u"PROPS", &value)) {
      LuTfRequestProperties& p = r.properties;
      // Five switches, one fewer than in the download file: SQLStmt is not read here.
      uint8_t* flags[] = {&p.Check4Untrans, &p.Convert65535, &p.ConvertTabs, &p.UseAlias, &p.Notify};
      for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = flag(at(value, i + 1));
    }
  } else {
    const uint32_t t = r.PCFileType;
    // Types 9 to 11 and 13 to 17 give 1. Types from 19 up were turned into 1 above and so give 0.
    r.ConvType = t <= 8 || t == 12 || t == 18 ? 0 : 1;
  }
  in.libraries(r.properties.libraryList);

  r.HostFile = hcy::upperOutsideQuotes(std::move(r.HostFile));
  r.FRFFile = hcy::upperOutsideQuotes(std::move(r.FRFFile));
}

// The end of both readers: in API mode a failure that nothing has reported yet is reported once.
uint32_t reportEnd(LuTfMessageReporter* reporter, uint32_t rc) {
  // Outside API mode the code is just returned. A code already set in the reporter means that the
  // failure was reported closer to its cause and must not be replaced.
  if (rc == 0 || reporter == nullptr || !reporter->IsApiMode() || reporter->LastCode() != 0) return rc;
  if (rc == kLuTfRcOutOfMemory) {
    hcy::reportOutOfMemory(reporter);
  } else if (rc == kLuTfRcNotThisKind || rc == kLuTfRcSectionMissing || rc == kLuTfRcBadLineOrValue) {
    // These three codes share one message, and the reporter gets a common code, while the function
    // still returns the exact one.
    reporter->ReportMessage(hcy::kMessageClassError, kMsgCannotRead, u"HCYTFMSG.DLL", kLuTfRcUnknownRequestFile,
                            nullptr);
  } else {
    // A failed seek reaches no report of the file wrappers; without one the caller would see success.
    reporter->ReportSystemError(rc);
  }
  return rc;
}

// Turns the exceptions of a reader into a return code. The LineFileReader lives inside the try
// block, so the file is closed before anything is reported; the error code was saved in the
// exception before that.
template <class Request, class Read>
uint32_t runReader(LuTfMessageReporter* reporter, const char16_t* path, Request* request, Read read) {
  if (path == nullptr || request == nullptr) return reportEnd(reporter, hcy::kErrorInvalidParameter);
  uint32_t rc = 0;
  try {
    LineFileReader in(reporter);
    read(in, path, *request);
  } catch (const ReadFailure& failure) {
    rc = failure.code;
  } catch (const std::bad_alloc&) {
    rc = kLuTfRcOutOfMemory;
  }
  return reportEnd(reporter, rc);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

int32_t luTfReadOemLine(LuTfMessageReporter* reporter, LuTfFileRecord& file, uint32_t maxLength,
                        std::u16string* line, bool* endOfFile) {
  // Returns the line's length in bytes, or -1 on failure. The text holds at most maxLength - 1
  // bytes: with a maximum of 5, "ABCDEF" is kept as "ABCD" and the result is 6, which tells the
  // caller that it was cut.
  std::string kept;
  int32_t length = 0;
  // Kept outside the block loop, so that a CR at the end of one block and the LF at the start of
  // the next still end the line together.
  bool pendingCr = false;
  auto take = [&](char byte) {
    if (kept.size() + 1 < maxLength) kept += byte;
    ++length;
  };
  // Tells an empty line from the end of the file: both have length 0, but the line break of an
  // empty line has been read.
  bool anything = false;
  // The file is read in blocks; the bytes after the end of the line are given back by a seek, so that
  // the line consumes exactly what a byte-by-byte reading would.
  constexpr uint32_t kBlock = 4096;
  uint8_t block[kBlock];
  for (;;) {
    uint32_t got = 0;
    if (!luTfFileRead(file, reporter, block, kBlock, &got)) return -1;
    if (got == 0) {
      if (!anything) {
        *endOfFile = true;
        line->clear();
        return 0;
      }
      // The last line may end without a line break; what has been gathered is returned, and the
      // next call reports the end.
      break;
    }
    uint32_t i = 0;
    bool ended = false;
    for (; i < got; ++i) {
      const uint8_t byte = block[i];
      if (byte == kEndOfFileByte) {
        // The end-of-file byte ends the file when it comes first (and is read); after a line it stays.
        if (!anything) {
          // Goes back to just behind the end-of-file byte, so that this byte counts as read.
          if (i + 1 < got && luTfFileSeek(file, -static_cast<int32_t>(got - i - 1), hcy::kFileCurrent) ==
                                 kLuTfInvalidFilePosition)
            return -1;
          *endOfFile = true;
          line->clear();
          return 0;
        }
        ended = true;
        break;
      }
      anything = true;
      // Only CR and LF together end a line. A CR followed by something else is put into the text
      // here, late but in its place, and an LF alone is ordinary text.
      if (pendingCr) {
        pendingCr = false;
        if (byte == '\n') {
          ++i;
          ended = true;
          break;
        }
        take('\r');
      }
      if (byte == '\r') {
        pendingCr = true;
      } else {
        take(static_cast<char>(byte));
      }
    }
    if (ended) {
      // `i` stands behind the LF or on the end-of-file byte, so the latter is given back too.
      // After "AB", CR and LF at the start of a full block, `i` is 4 and the seek goes back 4092
      // bytes.
      if (i < got && luTfFileSeek(file, -static_cast<int32_t>(got - i), hcy::kFileCurrent) == kLuTfInvalidFilePosition)
        return -1;
      break;
    }
  }
  // A CR that was the last byte before the end has no LF to join and belongs to the text.
  if (pendingCr) take('\r');
  *endOfFile = false;
  if (!hcy::codePages().toUtf16(hcy::kCpOemcp, kept, line)) return -1;
  return length;
}

uint32_t LuTfOemLineCursor::next(uint32_t maxLength) {
  length = luTfReadOemLine(reporter, file, maxLength, &line, &endOfFile);
  if (length >= 0) return 0;
  // A failure without a Windows error gets a general one, since 0 would be taken for success.
  const uint32_t rc = hcy::lastError();
  return rc != 0 ? rc : hcy::kErrorGenFailure;
}

uint32_t luTfParseKeywordSection(LuTfOemLineCursor& cursor, bool continued, std::u16string* value,
                                 std::u16string_view keyword, uint32_t maxLength) {
  auto startsSection = [&] {
    return !cursor.endOfFile && static_cast<uint32_t>(cursor.length) < maxLength &&
           keywordStartsLine(cursor.line, keyword);
  };
  // Returns before `value` is touched, so a missing section leaves the caller's text alone.
  if (!startsSection()) return kLuTfRcSectionMissing;
  auto valueOf = [](const std::u16string& line) {
    return line.size() > kKeywordColumns ? line.substr(kKeywordColumns) : std::u16string();
  };
  value->clear();
  if (!continued) {
    std::u16string v = valueOf(cursor.line);
    if (v.size() >= kSectionValueLimit) return kLuTfRcBadLineOrValue;
    *value = std::move(v);
    return 0;
  }
  for (;;) {
    // Quotes are counted over everything joined so far plus this line. `NAME = 'SMITH` has 13
    // characters and one quote, so 35 blanks are added before the next line follows.
    std::u16string v = valueOf(cursor.line);
    // A quoted text that goes on in the next line lost the blanks at the end of this one.
    if ((countQuotes(*value) + countQuotes(v)) % 2 == 1 && v.size() < kQuotedPadding) v.resize(kQuotedPadding, u' ');
    if (value->size() + v.size() >= kSectionValueLimit) return kLuTfRcBadLineOrValue;
    // Puts a blank behind a connecting word that ended the previous line, unless a quoted text is
    // open: "A = 1 AND" and "B = 2" become "A = 1 AND B = 2".
    if (value->size() > 4 && countQuotes(*value) % 2 == 0 &&
        (endsWithWord(*value, u" AND") || endsWithWord(*value, u" OR")))
      *value += u' ';
    *value += v;
    // Reads one line too far on purpose: the line that ends the section stays in the cursor for
    // whoever parses next. The end of the file ends the section as well, with success.
    if (const uint32_t rc = cursor.next(maxLength); rc != 0) return rc;
    if (!startsSection()) return 0;
  }
}

HCY_API uint32_t luTfReadTtoFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfReceiveRequest* request) {
  return runReader(reporter, path, request, readTto);
}

HCY_API uint32_t luTfReadTfrFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request) {
  return runReader(reporter, path, request, readTfr);
}
