/*
 * Turns the arguments of a download or upload into a filled Command, and prints the option help
 * from the same data. Each option is a row of one table: its name, the kind of request it belongs
 * to, its help and a function that checks the value and stores it. parseTransferOptions resets
 * both requests, looks up each argument in the table, calls the row's function, and places the
 * three positional names last. Small factories such as numberOf, flagOf and textOf build most of
 * those functions, so a new option is usually one new row. An empty string means success
 * throughout; any other result is the reason shown to the user.
 */
#include "hcytransfer/options.hpp"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "hcytfutl/transfer_api.h"
#include "hcytransfer/utf.hpp"

namespace hcytransfer {

namespace {

// Help texts start at column 30, and optionHelp breaks a line when the next word would carry it
// past the width.
constexpr size_t kHelpColumn = 30, kHelpWidth = 100;
// The values of OutputDevice. The options store them and deviceOf reads them back, so both sides
// have to use these names.
constexpr uint32_t kDeviceDisplay = 0, kDevicePrinter = 1, kDevicePcFile = 2, kDeviceHtml = 3;

// Which requests an option belongs to.
enum Applies { kDown = 1, kUp = 2, kBoth = 3 };

// One row of the option table. Whether `value` is null decides how the parser reads the command
// line: with a value name it takes the next argument, without one it passes an empty string to
// `set`. The names are compared whole, dashes included.
struct Option {
  const char* name;
  const char* value;  // the value's name in the help; null for a switch without a value
  Applies applies;
  const char* help;
  // Sets the request; an empty result is success, anything else says what is wrong with the value.
  std::function<std::string(Command&, const std::string&)> set;
};

// A whole number from `low` to `high`, or the reason it is not one.
std::string number(const std::string& text, unsigned long low, unsigned long high, uint32_t* out) {
  // Stays null when strtoul is skipped for an empty or negative text, and the test below relies on
  // that before it looks at *end.
  char* end = nullptr;
  errno = 0;
  // A leading minus is caught by hand because strtoul accepts it and wraps the value around. The
  // check on *end refuses trailing characters, as in "12x", and errno, cleared above, reveals a
  // number too large for the type. The result is narrowed to 32 bits, so `high` must fit into
  // them.
  const unsigned long n = text.empty() || text[0] == '-' ? 0 : std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || !end || *end != '\0' || errno != 0 || n < low || n > high)
    return "\"" + text + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high);
  *out = static_cast<uint32_t>(n);
  return {};
}

// Takes exactly "0" or "1"; words such as "yes" and forms such as "01" are refused, and *out is
// then left as it was.
std::string flag(const std::string& text, uint8_t* out) {
  if (text != "0" && text != "1") return "\"" + text + "\" is not 0 or 1";
  *out = text == "1" ? 1 : 0;
  return {};
}

// Builds the setter of a numeric option from its range and a callback that stores the number.
// Everything is captured by value, since the returned function lives on in the option table after
// this call has ended.
template <class Field>
std::function<std::string(Command&, const std::string&)> numberOf(unsigned long low, unsigned long high,
                                                                    Field field) {
  return [=](Command& c, const std::string& v) {
    uint32_t n = 0;
    std::string e = number(v, low, high, &n);
    // The callback runs for a valid number only, so a refused value leaves the request unchanged.
    if (e.empty()) field(c, n);
    return e;
  };
}

// The same as numberOf for switches that are spelled 0 or 1 on the command line; the callback gets
// the flag as a byte.
template <class Field>
std::function<std::string(Command&, const std::string&)> flagOf(Field field) {
  return [=](Command& c, const std::string& v) {
    uint8_t f = 0;
    std::string e = flag(v, &f);
    if (e.empty()) field(c, f);
    return e;
  };
}

// For values that are stored as they come, converted to UTF-16. There is no check here, so such an
// option cannot fail while the arguments are parsed.
template <class Field>
std::function<std::string(Command&, const std::string&)> textOf(Field field) {
  return [=](Command& c, const std::string& v) {
    field(c, toUtf16(v));
    return std::string();
  };
}

// Both requests share the leading part.
void bothProperties(Command& c, const std::function<void(LuTfRequestProperties&)>& f) {
  // Both requests are written whatever the direction is, so an option for both kinds needs no look
  // at the direction. Only one of the two is used afterwards.
  f(c.download.properties);
  f(c.upload.properties);
}

// A format text of the download, checked against the keywords by reading it back.
std::function<std::string(Command&, const std::string&)> formatText(int index,
                                                                     void (LuTfFormatOptions::*set)(const char16_t*)) {
  // `index` is the position in formatOptions.texts that `set` writes to, and the two have to
  // match: the table below pairs 0 with the time format, 1 with the time separator, 2 with the
  // date format and 3 with the date separator.
  return [=](Command& c, const std::string& v) {
    std::u16string text = toUtf16(v);
    // Only the letters a to z are raised, by 32, so "iso" is looked up as "ISO" while separators
    // pass unchanged.
    for (char16_t& ch : text)
      if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
    // A blank is awkward to type as an argument, so the word stands for it. It is compared with
    // the value as typed, in lower case.
    if (v == "blank") text = u" ";
    LuTfFormatOptions& o = c.download.formatOptions;
    (o.*set)(text.c_str());
    if (text.size() >= LuTfFormatOptions::kTextChars || std::u16string(o.texts[index]) != text)
      return "\"" + v + "\" is not one of the values listed in --help";
    return std::string();
  };
}

// A bit of FileOps next to those of namesRowBits and newSheetBit. It has to stay distinct from
// them, since they all share the one field.
constexpr uint32_t kFileOpsByteOrderMark = 0x800000;

// A switch of FileOps bits of the download, set or cleared together.
std::function<std::string(Command&, const std::string&)> fileOpsBits(uint32_t bits) {
  // All bits move together and the others of FileOps are kept. For --trim that means the ASCII and
  // the Unicode truncation bits are switched by one option.
  return flagOf([bits](Command& c, uint8_t f) {
    c.download.FileOps = f ? (c.download.FileOps | bits) : (c.download.FileOps & ~bits);
  });
}

// Bits of FileOps that give a names row, by the PC file types that have the choice.
uint32_t namesRowBits(uint32_t type) {
  // Each type has a pair of its own, and the pairs do not overlap. Type 16 gives 0x10 | 0x20 =
  // 0x30, so --names 1 adds 0x30 to FileOps and --names 0 clears it. Zero means that the type has
  // no such choice, which typeBitsSwitch reports as an error.
  switch (type) {
    case 11: return 0x4000 | 0x8000;
    case 13: return 0x2 | 0x4;
    case 15: return 0x40000 | 0x80000;
    case 16: return 0x10 | 0x20;
    case 17: return 0x800 | 0x1000;
    case 19: return 0x200000 | 0x400000;
    case 22: return 0x8000000 | 0x10000000;
    default: return 0;
  }
}

// The five style flags of an HTML caption or row: "plain", or bold, italic, underline and tt joined
// by commas.
std::function<std::string(Command&, const std::string&)> htmlStyle(uint8_t* (*flags)(Command&)) {
  // `flags` returns where the five flags of the chosen caption or row begin, so that place must
  // hold at least five bytes. They are collected in `got` first and copied only when the whole
  // list is valid.
  return [flags](Command& c, const std::string& v) {
    uint8_t got[5] = {0, 0, 0, 0, 0};
    // The order is the order of the stored flags: "bold,tt" becomes 0, 1, 0, 0, 1.
    static const char* const kNames[5] = {"plain", "bold", "italic", "underline", "tt"};
    size_t from = 0;
    for (;;) {
      const size_t comma = v.find(',', from);
      // An empty word, as in "bold,,tt" or after a trailing comma, matches no name and is refused.
      // A word given twice does no harm.
      const std::string word = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      bool known = false;
      for (int i = 0; i < 5; ++i)
        if (word == kNames[i]) got[i] = 1, known = true;
      if (!known) return "\"" + word + "\" is not plain, bold, italic, underline or tt";
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    // Plain contradicts the other four, so a list that has both is an error instead of one winning
    // silently.
    if (got[0] && (got[1] || got[2] || got[3] || got[4])) return std::string("plain goes alone");
    std::copy(got, got + 5, flags(c));
    return std::string();
  };
}

// A number of the HTML tables, with its flag of the table map that says it is given.
std::function<std::string(Command&, const std::string&)> tableNumber(unsigned long low, unsigned long high,
                                                                     uint32_t LuTfHtmlOptions::*field, int mapFlag) {
  // The flag is needed because 0 can be a real choice: a border of 0 is valid, and the number
  // alone would not tell it from one that was not given. The last argument is the place in
  // tabMap1to6, 0 for the table rows up to 5 for the width.
  return numberOf(low, high, [field, mapFlag](Command& c, uint32_t n) {
    c.download.html.*field = n;
    c.download.html.tabMap1to6[mapFlag] = 1;
  });
}

// "H,V" of a row alignment: horizontal and vertical, each 0 to 4.
std::string rowAlign(Command& c, const std::string& v, int which) {
  // Without a comma, substr with npos takes the whole text as the horizontal part and the vertical
  // one stays 0. So "2" stores 2 and 0, and "2,3" stores 2 and 3.
  const size_t comma = v.find(',');
  uint32_t h = 0, vert = 0;
  std::string e = number(v.substr(0, comma), 0, 4, &h);
  // Parsed only if the first part was good, so the message names the first mistake. "2," fails
  // here, because an empty text is not a number.
  if (e.empty() && comma != std::string::npos) e = number(v.substr(comma + 1), 0, 4, &vert);
  if (!e.empty()) return e;
  // `which` is 0 for the heading row and 1 for the other rows, as the two options that call this
  // pass it.
  c.download.html.rowAlignH[which] = h;
  c.download.html.rowAlignV[which] = vert;
  return std::string();
}

// One of the properties the display window and the other programs of the package read.
template <uint8_t LuTfRequestProperties::*Field>
std::function<std::string(Command&, const std::string&)> propertyFlag() {
  // The member is a template argument, so the inner lambda needs to capture only the flag. It fits
  // members of type uint8_t; properties of other types, such as ShowWarnings or Database, have
  // rows with their own callbacks.
  return flagOf([](Command& c, uint8_t f) { bothProperties(c, [f](LuTfRequestProperties& p) { p.*Field = f; }); });
}

// The display font: FACE, FACE,POINTS or FACE,POINTS,bold.
std::string displayFont(Command& c, const std::string& v) {
  // With no comma the whole value is the face, and the size and weight keep their defaults of 10
  // points and normal.
  const size_t comma = v.find(',');
  const std::string face = v.substr(0, comma);
  std::u16string wide = toUtf16(face);
  // The length is counted in UTF-16 units, since that is what is copied into lfFaceName.
  if (face.empty() || wide.size() > 31) return "\"" + face + "\" is not a font name of 1 to 31 characters";
  uint32_t points = 10;
  bool bold = false;
  if (comma != std::string::npos) {
    std::string rest = v.substr(comma + 1);
    const size_t second = rest.find(',');
    if (second != std::string::npos) {
      // The second comma can be followed only by the exact word "bold"; a further comma makes the
      // rest differ from it and is refused too.
      if (rest.substr(second + 1) != "bold") return "\"" + rest.substr(second + 1) + "\" is not bold";
      bold = true;
      // Cuts ",bold" off so that only the size is left: "12,bold" becomes "12" for the number
      // check below. With nothing between the commas the size is empty and is refused.
      rest.resize(second);
    }
    if (std::string e = number(rest, 1, 72, &points); !e.empty()) return "the size " + e;
  }
  // Zeroed, because the copy of the face further down writes no terminator. A short name is ended
  // by the zeros that follow it.
  LuTfLogFont log{};
  // The height of a font of these points on a screen of 96 dots per inch, as the font dialog gives it.
  log.lfHeight = -static_cast<int32_t>((points * 96 + 36) / 72);
  // 700 and 400 are the usual weights of bold and normal type.
  log.lfWeight = bold ? 700 : 400;
  log.lfCharSet = 1;
  std::copy(wide.begin(), wide.end(), log.lfFaceName);
  LuTfChooseFont font{};
  font.lStructSize = sizeof(LuTfChooseFont);
  // In tenths of a point, as the font dialog structure keeps it: 10 points are stored as 100.
  font.iPointSize = static_cast<int32_t>(points * 10);
  c.download.displayFont.Set(font, log);
  c.download.displayFont.present = 1;
  return std::string();
}

// The FileOps bit that lets a full worksheet be followed by a new one, by the PC file types that have
// the choice.
uint32_t newSheetBit(uint32_t type) {
  // Each bit lies directly below the type's pair in namesRowBits: for type 16 it is 0x8, followed
  // by 0x10 and 0x20. A type added to one table belongs in the other as well if it has both
  // choices.
  switch (type) {
    case 11: return 0x2000;
    case 13: return 0x1;
    case 15: return 0x20000;
    case 16: return 0x8;
    case 17: return 0x400;
    case 19: return 0x100000;
    case 22: return 0x4000000;
    default: return 0;
  }
}

// A switch of the FileOps bits that the download's PC file type has for a choice (`choice` names it in
// the error of a type without one).
std::function<std::string(Command&, const std::string&)> typeBitsSwitch(uint32_t (*bitsOf)(uint32_t),
                                                                        const char* choice) {
  // `bitsOf` is namesRowBits or newSheetBit; the rest of the work is the same for both.
  return [bitsOf, choice](Command& c, const std::string& v) {
    uint8_t f = 0;
    std::string e = flag(v, &f);
    // The type is read at the moment the option is parsed, so the order on the command line
    // matters: "--type 16 --names 1" uses the bits of type 16, while with "--names 1" first the
    // type set by the reset decides.
    const uint32_t bits = bitsOf(c.download.PCFileType);
    if (e.empty() && bits == 0)
      e = "PC file type " + std::to_string(c.download.PCFileType) + " has no " + choice +
          " choice (give --type first)";
    if (e.empty()) c.download.FileOps = f ? (c.download.FileOps | bits) : (c.download.FileOps & ~bits);
    return e;
  };
}

// The PC file, its type and code page, its file description, and the FileOps choices of its form.
std::vector<Option> fileOptions() {
  // A row for both kinds writes the download and the upload alike. The same number may then mean
  // different things, as with --create, where the help gives a list for each.
  return {
    {"--dir", "DIR", kBoth, "the host folder (sets HCY_HOST_DIR)",
     [](Command&, const std::string& v) {
       // Takes effect on the process environment while the arguments are still being parsed, and
       // replaces a value that is already there.
       setenv("HCY_HOST_DIR", v.c_str(), 1);
       return std::string();
     }},
    {"--type", "N", kBoth, "PC file type, 1 to 23 (1 text, 3 comma text, 16 BIFF8 workbook, ...)",
     numberOf(1, 23, [](Command& c, uint32_t n) { c.download.PCFileType = c.upload.PCFileType = n; })},
    {"--code-page", "N", kBoth,
     "code-page option: 0 OEM, 1 ANSI, 3 the CCSID of --ccsid, 4 UTF-8, 5 UTF-16LE, 6 UTF-16BE",
     [](Command& c, const std::string& v) {
       uint32_t n = 0;
       std::string e = number(v, 0, 6, &n);
       // The range check alone would let 2 through, so the gap in the list is closed here.
       if (e.empty() && n == 2) e = "2 is not a code-page option";
       if (e.empty()) c.download.ConvType = c.upload.ConvType = n;
       return e;
     }},
    {"--ccsid", "N", kBoth, "the CCSID of code-page option 3, 1 to 65535",
     numberOf(1, 65535, [](Command& c, uint32_t n) {
       // The range ends at 65535, so the cast to 16 bits loses nothing.
       c.download.OtherCCSID = c.upload.OtherCCSID = static_cast<uint16_t>(n);
     })},
    {"--fdf", "0|1", kBoth, "download: save the file description; upload: use it (default 1)",
     flagOf([](Command& c, uint8_t f) {
       c.download.SaveFDF = f;
       c.upload.UseFDF = f;
     })},
    {"--fdf-file", "FILE", kBoth, "the file description (default: the PC file's name with .FDF)",
     textOf([](Command& c, const std::u16string& t) { c.download.FDFFile = c.upload.FDFFile = t; })},
    {"--create", "N", kBoth,
     "download: 0 append, 1 replace (default), 2 new file only, 3 replace also without rows; "
     "upload: 0 add a member, 1 create the host file (with the fields of --reference-file), 2 replace the member (default), 3 append",
     numberOf(0, 3, [](Command& c, uint32_t n) { c.download.CrtOpt = c.upload.CrtOpt = n; })},
    {"--names", "0|1", kDown, "a names row in the workbook and spreadsheet types that have the choice",
     typeBitsSwitch(namesRowBits, "names-row")},
    {"--end-of-file-mark", "0|1", kDown, "text files end with the end-of-file mark (default 1)",
     fileOpsBits(LuTfReceiveRequest::kFileOpsEndOfFileMark)},
    {"--trim", "0|1", kDown, "trailing blanks of text values are cut (default 1)",
     fileOpsBits(LuTfReceiveRequest::kFileOpsAsciiTruncation | LuTfReceiveRequest::kFileOpsUnicodeTruncation)},
    {"--byte-order-mark", "0|1", kDown, "Unicode text files begin with a byte-order mark (default 1)",
     fileOpsBits(kFileOpsByteOrderMark)},
  };
}

// How values are converted: text, numbers, dates and times, sorting, the display font.
std::vector<Option> valueOptions() {
  // The rows here mix three kinds of target: the shared properties, the format options of the
  // download, and single fields of the upload.
  return {
    {"--convert-tabs", "0|1", kBoth, "tab characters in text values are kept as they are",
     propertyFlag<&LuTfRequestProperties::ConvertTabs>()},
    {"--compression", "0|1", kBoth, "the host link is compressed (default 1)",
     propertyFlag<&LuTfRequestProperties::UseCompression>()},
    {"--warnings", "MASK", kBoth, "the data warnings shown, a bit mask 0 to 255 (1: every kind)",
     numberOf(0, 255, [](Command& c, uint32_t n) {
       bothProperties(c, [n](LuTfRequestProperties& p) { p.ShowWarnings = n; });
     })},
    {"--date-format", "FMT", kDown, "MDY, DMY, YMD, JUL, ISO, USA, EUR or JIS",
     formatText(2, &LuTfFormatOptions::SetDateFormat)},
    {"--date-separator", "SEP", kDown, "/ - . , or blank", formatText(3, &LuTfFormatOptions::SetDateSeparator)},
    {"--time-format", "FMT", kDown, "HMS, ISO, USA, EUR or JIS", formatText(0, &LuTfFormatOptions::SetTimeFormat)},
    {"--time-separator", "SEP", kDown, ": . , or blank", formatText(1, &LuTfFormatOptions::SetTimeSeparator)},
    {"--decimal-separator", "SEP", kBoth, ". or ,",
     [](Command& c, const std::string& v) {
       if (v != "." && v != ",") return "\"" + v + "\" is not . or ,";
       // The two requests keep the separator in different places, one in the format options and
       // one in a field of its own, so both are written here.
       c.download.formatOptions.SetDecimalSeparator(v == "." ? u"." : u",");
       c.upload.decimalSeparator = v == "." ? u"." : u",";
       return std::string();
     }},
    {"--ignore-decimal-errors", "0|1", kDown, "decimal data errors on the host are ignored (default 1)",
     flagOf([](Command& c, uint8_t f) { c.download.formatOptions.IgnoreDecErr = f; })},
    {"--sort-sequence", "N", kDown, "0 *JOB, 1 *HEX, 2 --sort-table, 3 *LANGIDSHR, 4 *LANGIDUNQ",
     numberOf(0, 4, [](Command& c, uint32_t n) { c.download.formatOptions.SortSeq = n; })},
    {"--sort-table", "NAME", kDown, "the sort table of sort sequence 2",
     textOf([](Command& c, const std::u16string& t) { c.download.formatOptions.SortTable = t; })},
    {"--language-id", "ID", kDown, "the language of sort sequences 3 and 4",
     textOf([](Command& c, const std::u16string& t) {
       c.download.formatOptions.LangID = t;
       // Set along with the identifier, so that giving the option is enough and no second switch
       // is needed.
       c.download.formatOptions.Lang = 1;
     })},
    {"--excel-datetime", "0|1", kBoth, "date and time values as spreadsheet serial numbers (ConvertExcelDateTime)",
     propertyFlag<&LuTfRequestProperties::ConvertExcelDateTime>()},
    {"--check-untranslated", "0|1", kBoth, "count characters that have no translation",
     propertyFlag<&LuTfRequestProperties::Check4Untrans>()},
    {"--convert-65535", "0|1", kBoth, "convert host text of CCSID 65535",
     propertyFlag<&LuTfRequestProperties::Convert65535>()},
    {"--numerics-in-char", "0|1", kBoth, "numbers may be uploaded into character fields",
     propertyFlag<&LuTfRequestProperties::AllowNumericsInChar>()},
    {"--decfloat-as-char", "0|1", kDown, "decimal floating-point values stored as text (default 1)",
     flagOf([](Command& c, uint8_t f) { c.download.properties.StoreDecFAsChar = f; })},
    {"--display-font", "FACE[,POINTS[,bold]]", kDown, "the font of the display window's list, 1 to 72 points (default 10)",
     displayFont},
    {"--fdf-format", "N", kDown, "the file description written: 1 the sectioned form (default), 0 the older line form",
     numberOf(0, 1, [](Command& c, uint32_t n) { c.download.FDFFormat = n; })},
    {"--new-sheet", "0|1", kDown, "a full worksheet is followed by a new sheet, in the workbook and spreadsheet types that have the choice (give --type first)",
     typeBitsSwitch(newSheetBit, "new-sheet")},
  };
}

// The properties saved with the request for the display window and the package's other programs.
std::vector<Option> propertyOptions() {
  // Each row writes one flag into the properties of both requests, so the value is there whichever
  // of them is saved.
  return {
    {"--use-alias", "0|1", kBoth, "the short (alias) names of host columns are used (default 1)",
     propertyFlag<&LuTfRequestProperties::UseAlias>()},
    {"--notify", "0|1", kBoth, "the notice of a finished transfer (default 1; the display window's is waited on anyway)",
     propertyFlag<&LuTfRequestProperties::Notify>()},
    {"--show-system-name", "0|1", kBoth, "the system name is shown with the host file (saved with the request)",
     propertyFlag<&LuTfRequestProperties::DisSysName>()},
    {"--long-schema-names", "0|1", kBoth, "long schema names are shown (default 1; saved with the request)",
     propertyFlag<&LuTfRequestProperties::DispLongSchemaName>()},
    {"--auto-run", "0|1", kBoth, "the request runs as soon as it is opened (saved with the request for the package's programs)",
     propertyFlag<&LuTfRequestProperties::AutoRun>()},
    {"--auto-close", "0|1", kBoth, "the program closes after the request ran (saved with the request for the package's programs)",
     propertyFlag<&LuTfRequestProperties::AutoClose>()},
  };
}

// The clauses of the download's query, or a whole statement.
std::vector<Option> queryOptions() {
  // Every row stores its text unchecked; a mistake in a clause does not show while the arguments
  // are parsed.
  return {
    {"--select", "LIST", kDown, "the columns (default *)",
     textOf([](Command& c, const std::u16string& t) { c.download.sql.Select = t; })},
    {"--where", "CLAUSE", kDown, "the WHERE clause",
     textOf([](Command& c, const std::u16string& t) { c.download.sql.Where = t; })},
    {"--order-by", "CLAUSE", kDown, "the ORDER BY clause",
     textOf([](Command& c, const std::u16string& t) { c.download.sql.OrderBy = t; })},
    {"--group-by", "CLAUSE", kDown, "the GROUP BY clause (turns grouping on)",
     textOf([](Command& c, const std::u16string& t) {
       c.download.sql.GroupBy = t;
       // Either --group-by or --having turns grouping on, in whatever order they come. No option
       // turns it off again.
       c.download.sql.EnableGroup = 1;
     })},
    {"--having", "CLAUSE", kDown, "the HAVING clause (turns grouping on)",
     textOf([](Command& c, const std::u16string& t) {
       c.download.sql.Having = t;
       c.download.sql.EnableGroup = 1;
     })},
    {"--join-by", "CLAUSE", kDown, "the join condition of several host files",
     textOf([](Command& c, const std::u16string& t) { c.download.sql.JoinBy = t; })},
    {"--sql", "STATEMENT", kDown, "a whole SELECT statement of the user's, run instead of the clauses",
     textOf([](Command& c, const std::u16string& t) {
       c.download.sql.SQLSelect = t;
       // Marks the statement as the user's own. Clauses given besides it stay in the request.
       c.download.properties.SQLStmt = 1;
     })},
    {"--missing-fields", "0|1", kDown, "rows without a match in a join are kept",
     flagOf([](Command& c, uint8_t f) { c.download.sql.MissingFields = f; })},
  };
}

// The host job: its library list, the member, the database and the sign-on.
std::vector<Option> hostOptions() {
  // Some rows here fill the Command itself and not a request: the libraries, the member and the
  // password file are used later, once all arguments have been read.
  return {
    {"--library", "NAME", kBoth, "adds a library at the end of the job's library list (repeatable)",
     [](Command& c, const std::string& v) {
       // Only collected here, with false for the end of the list and true for the front. The
       // library call needs an error handle, which the caller creates after parsing.
       c.libraries.emplace_back(v, false);
       return std::string();
     }},
    {"--library-front", "NAME", kBoth, "adds a library in front of the job's library list (repeatable)",
     [](Command& c, const std::string& v) {
       c.libraries.emplace_back(v, true);
       return std::string();
     }},
    {"--member", "NAME", kBoth, "the member of the host file",
     [](Command& c, const std::string& v) {
       // Kept apart until the end, because the host file it is joined to may come later on the
       // command line.
       c.member = v;
       return std::string();
     }},
    {"--database", "NAME", kBoth, "the database (ASP group) of the connection (default *SYSBAS)",
     textOf([](Command& c, const std::u16string& t) {
       // Capturing the text by reference is fine, as bothProperties calls the function before it
       // returns.
       bothProperties(c, [&t](LuTfRequestProperties& p) { p.Database = t; });
     })},
    {"--secure", "N", kBoth, "secure sockets: 0 off, 1 on, 3 as the system is set (default)",
     [](Command& c, const std::string& v) {
       uint32_t n = 0;
       std::string e = number(v, 0, 3, &n);
       // As with --code-page, the number range has a gap that needs its own test.
       if (e.empty() && n == 2) e = "2 is not a choice of --secure";
       if (e.empty()) bothProperties(c, [n](LuTfRequestProperties& p) { p.UseSSL = n; });
       return e;
     }},
    {"--user", "USER", kBoth, "signs on as this user (a host with users also needs --password-file)",
     textOf([](Command& c, const std::u16string& t) {
       bothProperties(c, [&t](LuTfRequestProperties& p) {
         p.UserID = t;
         // Changed together with the name, so the name is never stored without its option.
         p.UserOption = 3;
       });
     })},
    {"--password-file", "FILE", kBoth, "the sign-on password, the first line of FILE: the command signs on with it (as --user, or the local user) before the transfer starts; a refused sign-on fails with status 2. It is never shown and never written into a request file",
     [](Command& c, const std::string& v) {
       // Only the path is stored. The file is opened after all arguments were accepted, so a wrong
       // option elsewhere is reported before any password is read.
       c.passwordFile = v;
       return std::string();
     }},
  };
}

// The host file or member an upload creates.
std::vector<Option> uploadOptions() {
  // All rows are for uploads only, and the parser refuses them for a download by name. None of
  // them depends on another here, so --reference-file is accepted whatever --create says.
  return {
    {"--file-text", "TEXT", kUp, "the text of a host file the upload creates",
     textOf([](Command& c, const std::u16string& t) { c.upload.FileText = t; })},
    {"--member-text", "TEXT", kUp, "the text of a member the upload adds",
     textOf([](Command& c, const std::u16string& t) { c.upload.MbrText = t; })},
    {"--reference-file", "FILE", kUp, "the host file whose fields a created host file takes",
     textOf([](Command& c, const std::u16string& t) { c.upload.FRFFile = t; })},
    {"--host-file-type", "N", kUp, "the host file an upload creates: 1 data (default), 0 source",
     numberOf(0, 1, [](Command& c, uint32_t n) { c.upload.HostFileType = n; })},
    {"--authority", "N", kUp, "the public authority of a created host file, 0 to 3",
     numberOf(0, 3, [](Command& c, uint32_t n) { c.upload.ObjAuth = n; })},
    {"--record-length", "N", kUp, "the record length of a created source file, 13 to 32766",
     numberOf(13, 32766, [](Command& c, uint32_t n) { c.upload.RecLen = n; })},
    {"--extra-sheets", "MASK", kUp, "which further sheets of a workbook are sent, 0 to 63",
     numberOf(0, 63, [](Command& c, uint32_t n) { c.upload.SendExtraSheets = n; })},
  };
}

// The display window and the printer instead of a PC file.
std::vector<Option> deviceOptions() {
  // --display, --printer and --html all write OutputDevice, so the last of them on the command
  // line wins. The other --printer options only fill in the printer's settings and do not choose
  // the printer as the device.
  return {
    {"--display", nullptr, kDown, "shows the rows in the display window instead of writing PCFILE",
     [](Command& c, const std::string&) {
       c.download.OutputDevice = kDeviceDisplay;
       return std::string();
     }},
    {"--printer", "NAME", kDown, "prints the rows on the printer NAME instead of writing PCFILE (HCY_PRINT_DIR)",
     textOf([](Command& c, const std::u16string& t) {
       c.download.OutputDevice = kDevicePrinter;
       c.download.printer.Device = t;
     })},
    {"--printer-driver", "NAME", kDown, "the printer's driver (the default printer's when not given)",
     textOf([](Command& c, const std::u16string& t) { c.download.printer.Driver = t; })},
    {"--printer-output", "PORT", kDown, "the printer's output port",
     textOf([](Command& c, const std::u16string& t) { c.download.printer.Output = t; })},
    {"--printer-line-length", "N", kDown, "characters in a printed line, 80 to 255 (default 132)",
     numberOf(80, 255, [](Command& c, uint32_t n) { c.download.printer.LineLength = static_cast<uint16_t>(n); })},
    {"--printer-page-length", "N", kDown, "lines in a printed page, 1 to 255 (default 66)",
     numberOf(1, 255, [](Command& c, uint32_t n) { c.download.printer.PageLength = static_cast<uint16_t>(n); })},
    {"--printer-cpi", "N", kDown, "characters per inch: 10, 12 or 15",
     [](Command& c, const std::string& v) {
       // Compared as text against the three sizes, so the conversion below cannot fail and always
       // fits 16 bits.
       if (v != "10" && v != "12" && v != "15") return "\"" + v + "\" is not 10, 12 or 15";
       c.download.printer.CPI = static_cast<uint16_t>(std::stoi(v));
       return std::string();
     }},
    {"--printer-lpi", "N", kDown, "lines per inch: 4, 6 or 8",
     [](Command& c, const std::string& v) {
       // The same pattern as for the characters per inch: the list is checked first, then
       // std::stoi gets a text known to be a number.
       if (v != "4" && v != "6" && v != "8") return "\"" + v + "\" is not 4, 6 or 8";
       c.download.printer.LPI = static_cast<uint16_t>(std::stoi(v));
       return std::string();
     }},
    {"--printer-copies", "N", kDown, "copies, 1 to 65535",
     numberOf(1, 65535, [](Command& c, uint32_t n) { c.download.printer.Copies = static_cast<uint16_t>(n); })},
    {"--printer-headings", "0|1", kDown, "1: the column headings on the first page only",
     flagOf([](Command& c, uint8_t f) { c.download.printer.Headings = f; })},
    {"--printer-truncate", "0|1", kDown, "1: lines longer than the line length are cut (default)",
     flagOf([](Command& c, uint8_t f) { c.download.printer.Truncate = f; })},
  };
}

// HTML pages instead of a PC file.
std::vector<Option> htmlOptions() {
  // Only --html selects the pages as the device. The others set details of them and are accepted
  // without it, in any order.
  return {
    {"--html", nullptr, kDown, "writes the rows as HTML pages named after PCFILE",
     [](Command& c, const std::string&) {
       c.download.OutputDevice = kDeviceHtml;
       return std::string();
     }},
    {"--html-title", "TEXT", kDown, "the title of the HTML pages",
     textOf([](Command& c, const std::u16string& t) { c.download.html.Title = t; })},
    {"--html-caption", "TEXT", kDown, "the caption of the HTML tables",
     textOf([](Command& c, const std::u16string& t) { c.download.html.Caption = t; })},
    {"--html-charset", "ansi|oem|utf8", kDown, "the code page of the HTML pages",
     [](Command& c, const std::string& v) {
       if (v != "ansi" && v != "oem" && v != "utf8") return "\"" + v + "\" is not ansi, oem or utf8";
       // ansi is stored as 0, oem as 1 and utf8 as 2; the test above has ruled out any other word.
       c.download.html.ConvInd = v == "oem" ? 1 : v == "utf8" ? 2 : 0;
       return std::string();
     }},
    {"--html-date-time", "0|1", kDown, "the date and time of the download on the pages",
     flagOf([](Command& c, uint8_t f) { c.download.html.IncDateTime = f; })},
    {"--html-date-time-place", "N", kDown, "where the date and time stand: 0 top left, 1 bottom left, 2 top right, 3 bottom right",
     numberOf(0, 3, [](Command& c, uint32_t n) { c.download.html.DateTimeLoc = n; })},
    {"--html-align", "N", kDown, "the tables: 0 or 1 left, 2 centred, 3 right",
     numberOf(0, 3, [](Command& c, uint32_t n) { c.download.html.TabAlign = n; })},
    {"--html-header-row", "0|1", kDown, "a heading row of the column names (default 1)",
     flagOf([](Command& c, uint8_t f) { c.download.html.tabMap0 = f; })},
    {"--html-table-rows", "N", kDown, "a new table after N rows, 1 to 32000",
     tableNumber(1, 32000, &LuTfHtmlOptions::TabRows, 0)},
    {"--html-table-break", "N", kDown, "with --html-table-rows: 0 the rows stop after the first table, 1 a new table, 2 a new page",
     numberOf(0, 2, [](Command& c, uint32_t n) { c.download.html.tabMapChoice = n; })},
    {"--html-fill-last", "0|1", kDown, "with --html-table-rows: the last table is filled up with empty rows",
     flagOf([](Command& c, uint8_t f) { c.download.html.tabMapForm = f ? 4 : 3; })},
    {"--html-table-columns", "N", kDown, "only the first N columns, 1 to 32000",
     tableNumber(1, 32000, &LuTfHtmlOptions::TabCols, 1)},
    {"--html-border", "N", kDown, "the border width of the tables, 0 to 255",
     tableNumber(0, 255, &LuTfHtmlOptions::TabBW, 2)},
    {"--html-cell-spacing", "N", kDown, "the space between cells, 0 to 255",
     tableNumber(0, 255, &LuTfHtmlOptions::TabCS, 3)},
    {"--html-cell-padding", "N", kDown, "the space inside cells, 0 to 255",
     tableNumber(0, 255, &LuTfHtmlOptions::TabCP, 4)},
    {"--html-width", "N", kDown, "the width of the tables, in percent of the page (or pixels with --html-width-pixels), 1 to 32000",
     tableNumber(1, 32000, &LuTfHtmlOptions::TabWidth, 5)},
    {"--html-width-pixels", "0|1", kDown, "1: --html-width is in pixels",
     flagOf([](Command& c, uint8_t f) { c.download.html.TabWidthP = f; })},
    {"--html-caption-size", "N", kDown, "the size of the caption: 5 smaller, 6 normal, 7 larger",
     numberOf(5, 7, [](Command& c, uint32_t n) { c.download.html.CapSize = n; })},
    {"--html-caption-align", "N", kDown, "the caption: 0 as the browser sets it, 1 top, 2 bottom, 3 left, 4 right",
     numberOf(0, 4, [](Command& c, uint32_t n) { c.download.html.CapAlign = n; })},
    {"--html-caption-style", "STYLE", kDown, "plain, or bold, italic, underline and tt joined by commas",
     htmlStyle([](Command& c) { return c.download.html.capStyle; })},
    {"--html-caption-number", "0|1", kDown, "the tables of a page are numbered in their captions",
     flagOf([](Command& c, uint8_t f) { c.download.html.CapIncNum = f; })},
    {"--html-header-align", "H,V", kDown, "the heading row: H 0 centred, 1 left, 2 centre, 3 right, 4 justified; V 0 none, 1 top, 2 middle, 3 bottom, 4 baseline",
     [](Command& c, const std::string& v) { return rowAlign(c, v, 0); }},
    {"--html-row-align", "H,V", kDown, "the other rows, as --html-header-align (H 0: none)",
     [](Command& c, const std::string& v) { return rowAlign(c, v, 1); }},
    {"--html-header-style", "STYLE", kDown, "the heading row's style, as --html-caption-style",
     htmlStyle([](Command& c) { return c.download.html.rowStyle[0]; })},
    {"--html-row-style", "STYLE", kDown, "the other rows' style, as --html-caption-style",
     htmlStyle([](Command& c) { return c.download.html.rowStyle[1]; })},
    {"--html-text-align", "N", kDown, "text cells: 0 none, 1 left, 2 centre, 3 right, 4 justified",
     numberOf(0, 4, [](Command& c, uint32_t n) { c.download.html.CellAlignT = n; })},
    {"--html-number-align", "N", kDown, "number cells, as --html-text-align",
     numberOf(0, 4, [](Command& c, uint32_t n) { c.download.html.CellAlignN = n; })},
    {"--html-wrap", "0|1", kDown, "cell texts may wrap (default 1)",
     flagOf([](Command& c, uint8_t f) { c.download.html.CellWrap = f; })},
    {"--html-cell-size", "N", kDown, "the size of the cell texts: 5 smaller, 6 normal, 7 larger",
     numberOf(5, 7, [](Command& c, uint32_t n) { c.download.html.CellSize = n; })},
    {"--html-overwrite", "0|1", kDown, "existing pages are replaced (default 1); 0: an existing page fails the download",
     flagOf([](Command& c, uint8_t f) { c.download.html.OverWrite = f; })},
    {"--html-split-kb", "N", kDown, "a new page after N kilobytes, 2 to 64000",
     numberOf(2, 64000, [](Command& c, uint32_t n) {
       // The size and the switch that makes it count are set together, as are the template and its
       // switch below.
       c.download.html.AutoSize = 1;
       c.download.html.AutoSizeKB = n;
     })},
    {"--html-template", "FILE", kDown, "an HTML template the table is put into",
     textOf([](Command& c, const std::u16string& t) {
       c.download.html.Template = t;
       c.download.html.UseTemplate = 1;
     })},
    {"--html-template-tag", "TAG", kDown, "the tag of the template the table replaces",
     textOf([](Command& c, const std::u16string& t) { c.download.html.TemplateTag = t; })},
  };
}

// The request file.
std::vector<Option> requestFileOptions() {
  // These rows touch only the Command. They decide what happens to the finished request, and
  // --no-run without --save is refused after all arguments are read, so their order is free.
  return {
    {"--save", "FILE", kBoth, "writes the request file (.DTF or .DTT), then runs it",
     [](Command& c, const std::string& v) {
       c.saveFile = v;
       return std::string();
     }},
    {"--replace", nullptr, kBoth, "with --save: an existing request file is replaced",
     [](Command& c, const std::string&) {
       c.replaceSaved = true;
       return std::string();
     }},
    {"--no-run", nullptr, kBoth, "with --save: only writes the request file",
     [](Command& c, const std::string&) {
       c.run = false;
       return std::string();
     }},
  };
}

// The options in the order of the help, gathered by topic.
const std::vector<Option>& options() {
  // Built at the first call and kept for the life of the program, so the parser can hold pointers
  // to its rows. It must not be changed afterwards.
  static const std::vector<Option> table = [] {
    std::vector<Option> all;
    // The order of the topics here, and of the rows in each, is the order of the help. A new topic
    // function has to be added to this list, or its options are unknown to both the parser and the
    // help.
    for (auto topic : {fileOptions, valueOptions, propertyOptions, queryOptions, hostOptions, uploadOptions,
                       deviceOptions, htmlOptions, requestFileOptions}) {
      std::vector<Option> options = topic();
      all.insert(all.end(), options.begin(), options.end());
    }
    return all;
  }();
  return table;
}

}  // namespace

// The values the options can store each have a case, except kDevicePcFile, which falls under the
// default together with any number this command does not know.
Device deviceOf(const LuTfReceiveRequest& request) {
  switch (request.OutputDevice) {
    case kDeviceDisplay: return Device::Display;
    case kDevicePrinter: return Device::Printer;
    case kDeviceHtml: return Device::Html;
    default: return Device::PcFile;
  }
}

// Fills *out from the arguments after the command word. On false, *error holds the reason and *out
// is only partly filled. The positional names and the libraries are appended and never cleared, so
// the caller passes a new Command each time.
bool parseTransferOptions(Direction direction, int argc, char** argv, Command* out, std::string* error) {
  Command& c = *out;
  c.direction = direction;
  // The resets come before the loop, as they would wipe what the options store. Both requests are
  // reset because options for both kinds write to both.
  luTfApiResetReceiveRequest(&c.download, 0);
  luTfApiResetSendRequest(&c.upload, 0);
  // Set after the reset and before the options, so that --display, --printer or --html can still
  // replace it.
  c.download.OutputDevice = kDevicePcFile;
  // A request made here is the command's own choice: the replaced file is the default, as a user of
  // the other tools expects.
  c.download.CrtOpt = 1;
  // A single bit of Applies. A row for both kinds has both bits, 3, so the bitwise test below
  // accepts it for either direction.
  const Applies mine = direction == Direction::Download ? kDown : kUp;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Anything without two leading dashes is a positional name, and so is "--" on its own. An
    // argument with one dash, such as "-x", therefore counts as a name too.
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      c.positional.push_back(arg);
      continue;
    }
    const Option* found = nullptr;
    for (const Option& o : options())
      if (arg == o.name) found = &o;
    // An option that exists for the other direction gets a message that says so, which helps more
    // than calling it unknown altogether.
    if (!found || !(found->applies & mine)) {
      *error = "unknown option " + arg + (found ? " for " + std::string(mine == kDown ? "a download" : "an upload") : "");
      return false;
    }
    std::string value;
    if (found->value) {
      if (i + 1 >= argc) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so a value may begin with dashes:
      // "--html-title --x" sets the title "--x".
      value = argv[++i];
    }
    // The setter has the last word on the value, and its reason is put behind the option's name.
    // Parsing stops at the first refusal.
    if (std::string why = found->set(c, value); !why.empty()) {
      *error = "option " + arg + ": " + why;
      return false;
    }
  }
  // Counted after the loop, so options may stand before, between or after the names. PCFILE is
  // required even with --display or --printer.
  if (c.positional.size() != 3) {
    *error = direction == Direction::Download ? "a download takes SYSTEM HOSTFILE PCFILE"
                                              : "an upload takes SYSTEM PCFILE HOSTFILE";
    return false;
  }
  // Without a file to write and without a run there would be nothing to do.
  if (!c.run && c.saveFile.empty()) {
    *error = "--no-run needs --save FILE";
    return false;
  }
  const std::u16string system = toUtf16(c.positional[0]);
  // The two directions list source before target, so the last two names change places: the host
  // file is at 1 for a download and at 2 for an upload.
  std::u16string hostFile = toUtf16(c.positional[direction == Direction::Download ? 1 : 2]);
  const std::u16string pcFile = toUtf16(c.positional[direction == Direction::Download ? 2 : 1]);
  // The member is written in brackets behind the file: LIB/FILE with --member M becomes
  // LIB/FILE(M).
  if (!c.member.empty()) hostFile += u"(" + toUtf16(c.member) + u")";
  // The two requests have this base in common, so the system is set by one call. Their host file
  // and PC file are set separately below.
  LuTfTransferRequest& common = direction == Direction::Download
                                    ? static_cast<LuTfTransferRequest&>(c.download)
                                    : static_cast<LuTfTransferRequest&>(c.upload);
  common.SetHostName(system);
  if (direction == Direction::Download) {
    c.download.sql.HostFile = hostFile;
    c.download.PCFile = pcFile;
  } else {
    c.upload.HostFile = hostFile;
    c.upload.PCFile = pcFile;
  }
  return true;
}

// Builds the option part of --help from the table, so a new row appears here without further work.
std::string optionHelp() {
  std::string text;
  for (const char* part : {"both", "download", "upload"}) {
    // The first letter is enough to tell the three parts from each other.
    const Applies want = part[0] == 'b' ? kBoth : part[0] == 'd' ? kDown : kUp;
    text += std::string("\nOptions of ") + (want == kBoth ? "downloads and uploads" : want == kDown ? "downloads" : "uploads") + ":\n";
    for (const Option& o : options()) {
      // Compared for equality and not by bits, unlike in the parser: an option for both kinds is
      // listed once, in the first part, and not again under downloads and uploads.
      if (o.applies != want) continue;
      std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
      // A short head is padded to the help column. One of 30 characters or more would leave no
      // gap, so its help starts on a line of its own, indented to the same column.
      if (head.size() < kHelpColumn) head.resize(kHelpColumn, ' ');
      else head += "\n" + std::string(kHelpColumn, ' ');
      // The help wrapped at whole words.
      std::string line = head;
      // Where the current output line begins within `line`, so that line.size() - lineStart is the
      // current column. For a padded head this is 0, for a long one the place behind the line
      // break; in both cases the column starts at 30.
      size_t lineStart = head.size() - kHelpColumn;
      for (const char* word = o.help; *word;) {
        const char* end = std::strchr(word, ' ');
        const std::string w(word, end ? end : word + std::strlen(word));
        // A column above 30 means that the line already holds a word. Only then can it be broken,
        // so a word too long for the width still gets a line of its own and the loop moves on.
        if (line.size() - lineStart > kHelpColumn && line.size() - lineStart + w.size() > kHelpWidth) {
          line += "\n" + std::string(kHelpColumn, ' ');
          // Points at the indent just added, which puts the column back to 30; the word that
          // follows is then added without a blank.
          lineStart = line.size() - kHelpColumn;
        } else if (line.size() - lineStart > kHelpColumn) {
          line += ' ';
        }
        line += w;
        // Behind the last word this is the terminator of the help text, which ends the loop.
        word = end ? end + 1 : word + w.size();
      }
      text += line + "\n";
    }
  }
  return text;
}

}  // namespace hcytransfer
