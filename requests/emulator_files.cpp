// The transfer files of a terminal emulator (".RTO", profile form): section "RUMBAFIL" says the
// direction in its key Type, further sections hold each side of the transfer. Read only; keys other
// than those below (a stored password among them) are never read.
#include "foundation/text.hpp"
#include "hcytfutl/return_codes.h"
#include "platform/win32_error.hpp"
#include "requests/older_request_files.hpp"
#include "requests/options.hpp"
#include "requests/request_file_keys.hpp"

using hcy::ProfileKeys;

namespace {

// Fills a download or upload request from an emulator's transfer file, translating its numeric
// codes into the request's own. The public readers check the arguments, then the direction, and
// only then let readDownload or readUpload touch the request. Both switch sections several times,
// since a key is looked up in the section selected last. Codes that are missing or unknown mostly
// fall to a default branch, while empty names leave the request's value in place.
constexpr uint32_t kText = 8000;

// The emulator's file types of a download.
uint32_t downloadFileType(int32_t code) {
  // Code 1 and a missing code (-1) both take the default, type 1. Codes 20 to 25 are translated
  // only for downloads.
  switch (code) {
    case 0: return 10;
    case 2: return 2;
    case 3: return 12;
    case 4: return 5;
    case 5: return 6;
    case 6: return 9;
    case 20: return 0;
    case 21: return 3;
    case 22: return 4;
    case 23: return 7;
    case 24: return 8;
    case 25: return 11;
    case 26: return 18;
    default: return 1;
  }
}

// ... and of an upload.
uint32_t uploadFileType(int32_t code) {
  // The default differs from the download's: an unknown or missing code gives type 6 here, not 1.
  switch (code) {
    case 0: return 10;
    case 1: return 1;
    case 2: return 2;
    case 3: return 12;
    case 4: return 5;
    case 6: return 9;
    case 26: return 18;
    default: return 6;
  }
}

// An empty value leaves the field as the caller set it, so the request's earlier content serves as
// the default.
void upperNotEmpty(const std::u16string& value, std::u16string& field) {
  if (!value.empty()) field = hcy::upperOutsideQuotes(value);
}

// The system name: upper-cased, without trailing blanks, when given.
void takeSystem(ProfileKeys& keys, LuTfTransferRequest& r) {
  const std::u16string name = keys.text(u"SysName", kText);
  if (!name.empty()) r.SetHostName(hcy::toUpper(name));
}

// Only the word FALSE, in any letter case, turns notification off; an empty or different text
// leaves it on.
uint8_t notifyFlag(ProfileKeys& keys) {
  return hcy::toUpper(keys.text(u"Notify", kText)) == u"FALSE" ? 0 : 1;
}

void readDownload(ProfileKeys& keys, LuTfReceiveRequest& r) {
  keys.section(u"RUMBAFIL");
  takeSystem(keys, r);
  upperNotEmpty(keys.text(u"ASName", kText), r.sql.HostFile);
  upperNotEmpty(keys.text(u"PCName", kText), r.PCFile);
  LuTfFormatOptions& f = r.formatOptions;
  f.IgnoreDecErr = keys.integer(u"Ignore", 1) == 1 ? 1 : 0;
  f.SetDecimalSeparator(hcy::decimalSeparatorFromCode(keys.integer(u"DecSep", -1)));
  hcy::setTimeSeparatorFromCode(f, keys.integer(u"TimeSep", -1));
  static constexpr const char16_t* kTimeFormats[] = {u"HMS", u"ISO", u"USA", u"EUR", u"JIS"};
  const int32_t timeFormat = keys.integer(u"TimFor", -1);
  // Codes count from 1 and the table from 0, so code 3 gives entry 2, "USA". Code 1 needs no
  // lookup, because it shares "HMS" with the unknown codes.
  f.SetTimeFormat(timeFormat >= 2 && timeFormat <= 5 ? kTimeFormats[timeFormat - 1] : u"HMS");
  hcy::setDateSeparatorFromCode(f, keys.integer(u"DatSep", -1));
  static constexpr const char16_t* kDateFormats[] = {u"MDY", u"DMY", u"YMD", u"JUL",
                                                     u"ISO", u"USA", u"EUR", u"JIS"};
  const int32_t dateFormat = keys.integer(u"DatFor", -1);
  // Codes 1 to 8 index the table after subtracting 1: code 5 gives "ISO". Others, including a
  // missing key, take the default date format.
  f.SetDateFormat(dateFormat >= 1 && dateFormat <= 8 ? kDateFormats[dateFormat - 1] : luTfDefaultDateFmt());

  const std::u16string sort = hcy::toUpper(keys.text(u"SrtSeq", kText));
  // Cleared first, so that a table name from before cannot remain beside one of the four keywords.
  f.SortTable.clear();
  if (sort == u"*JOB") {
    f.SortSeq = 0;
  } else if (sort == u"*HEX") {
    f.SortSeq = 1;
  } else if (sort == u"*LANGIDSHR") {
    f.SortSeq = 3;
  } else if (sort == u"*LANGIDUNQ") {
    f.SortSeq = 4;
  } else {
    // Whatever is not a keyword is taken as the name of a sort table, an empty text included.
    f.SortSeq = 2;
    f.SortTable = sort;
  }
  const std::u16string lang = hcy::toUpper(keys.text(u"LangID", kText));
  f.Lang = lang == u"*JOB" ? 0 : 1;
  f.LangID = lang == u"*JOB" ? std::u16string() : lang;

  keys.section(u"ToPC");
  r.PCFileType = downloadFileType(keys.integer(u"FType", -1));
  // Only an explicit 0 turns the description file off. A missing key reads as -1 and turns it on,
  // with the name taken from Fname even if that is empty.
  if (keys.integer(u"Std", -1) == 0) {
    r.SaveFDF = 0;
    r.FDFFile.clear();
  } else {
    r.FDFFile = hcy::upperOutsideQuotes(keys.text(u"Fname", kText));
    r.SaveFDF = 1;
  }
  const int32_t target = keys.integer(u"Filb", -1);
  // Filb 3 becomes device 1, the one for which the download request writer puts out its printer
  // section; 1 becomes 2, and other codes become 0.
  r.OutputDevice = target == 1 ? 2 : target == 3 ? 1 : 0;
  const int32_t append = keys.integer(u"App", -1);
  r.CrtOpt = append == 1 ? 0 : append == 2 ? 1 : 2;
  // The sense is reversed: ASCII 0, also the default, gives ConvType 1, and other values give 0.
  r.ConvType = keys.integer(u"ASCII", 0) == 0 ? 1 : 0;

  keys.section(u"FrAS");
  LuTfSqlClauses& sql = r.sql;
  sql.Select = keys.text(u"Sel", kText, u"*");
  sql.Where = keys.text(u"Whr", kText);
  sql.GroupBy = keys.text(u"Grp", kText);
  // A group or a having clause switches grouping on. Neither switches it off when empty, so a flag
  // already set in the request stays.
  if (!sql.GroupBy.empty()) sql.EnableGroup = 1;
  sql.JoinBy = keys.text(u"Join", kText);
  sql.Having = keys.text(u"Hav", kText);
  if (!sql.Having.empty()) sql.EnableGroup = 1;
  sql.OrderBy = keys.text(u"Ord", kText);
  sql.MissingFields = keys.integer(u"Miss", 1) == 1 ? 1 : 0;

  keys.section(u"Print");
  LuTfPrinterOptions& p = r.printer;
  p.LineLength = static_cast<uint16_t>(keys.integer(u"LineL", 132));
  p.PageLength = static_cast<uint16_t>(keys.integer(u"PageL", 66));
  p.Headings = static_cast<uint32_t>(keys.integer(u"HdPl", 0));
  p.CPI = static_cast<uint16_t>(keys.integer(u"CPI", 10));
  p.LPI = static_cast<uint16_t>(keys.integer(u"LPI", 6));
  p.Copies = static_cast<uint16_t>(keys.integer(u"Copies", 1));
  p.Device = keys.text(u"DevName", 260);
  p.Driver = keys.text(u"DrvName", 260);
  p.Output = keys.text(u"Output", 260);

  // Back to the first section, because Notify and the library list would otherwise be looked up
  // under Print.
  keys.section(u"RUMBAFIL");
  r.properties.Notify = notifyFlag(keys);
  hcy::readProfileLibraryList(keys, u"Libraries", r.properties.libraryList);
}

void readUpload(ProfileKeys& keys, LuTfSendRequest& r) {
  keys.section(u"RUMBAFIL");
  takeSystem(keys, r);
  upperNotEmpty(keys.text(u"ASName", kText), r.HostFile);
  upperNotEmpty(keys.text(u"PCName", kText), r.PCFile);
  keys.section(u"FrPC");
  r.UseFDF = keys.integer(u"PCFd", -1) == 2 ? 1 : 0;
  r.PCFileType = uploadFileType(keys.integer(u"FType2", -1));
  upperNotEmpty(keys.text(u"Fnm", 2018), r.FDFFile);
  keys.section(u"RUMBAFIL");
  r.decimalSeparator = hcy::decimalSeparatorFromCode(keys.integer(u"DecSep", -1));
  // DecSep lies in the other section, so FrPC has to be selected again for the two keys that
  // follow.
  keys.section(u"FrPC");
  r.HostFileType = keys.integer(u"sDB", -1) == 1 ? 1 : 0;
  r.ConvType = keys.integer(u"ASCII", 0) == 0 ? 1 : 0;

  keys.section(u"ToAS");
  const int32_t create = keys.integer(u"Obj", -1);
  r.CrtOpt = create == 2 ? 1 : create == 3 ? 2 : 0;
  const int32_t auth = keys.integer(u"Auth", -1);
  // Codes 2, 3 and 4 become 1, 2 and 3; others, including a missing key, become 0.
  r.ObjAuth = auth >= 2 && auth <= 4 ? static_cast<uint32_t>(auth - 1) : 0;
  // Keeps the low 16 bits: 80 stays 80, and a missing key (-1) becomes 65535.
  r.RecLen = static_cast<uint32_t>(keys.integer(u"Recl", -1)) & 0xFFFF;
  r.MbrText = keys.text(u"Mtxt", 52);
  r.FileText = keys.text(u"Ftxt", 52);
  upperNotEmpty(keys.text(u"FrfName", 282), r.FRFFile);

  keys.section(u"RUMBAFIL");
  r.properties.Notify = notifyFlag(keys);
  hcy::readProfileLibraryList(keys, u"Libraries", r.properties.libraryList);
}

// The direction check that comes first in both readers.
bool typeIs(ProfileKeys& keys, std::u16string_view type) {
  keys.section(u"RUMBAFIL");
  // The file's text is upper-cased before the comparison, so type must be given in capitals;
  // "recv" in a file matches u"RECV".
  return hcy::toUpper(keys.text(u"Type", kText)) == type;
}

}  // namespace

// A file of the other direction is refused before any field is set, so the caller's request stays
// unchanged. Once the direction fits, the result is 0 whatever the other keys hold.
HCY_API uint32_t luTfReadRtoReceiveFile(LuTfMessageReporter* /*reporter*/, const char16_t* path,
                                        LuTfReceiveRequest* request) {
  if (path == nullptr || request == nullptr) return hcy::kErrorInvalidParameter;
  ProfileKeys keys(path);
  if (!typeIs(keys, u"RECV")) return kLuTfRcWrongDirection7;
  readDownload(keys, *request);
  return 0;
}

// Works like the download reader but has its own wrong-direction code, so the caller can tell
// which direction was expected.
HCY_API uint32_t luTfReadRtoSendFile(LuTfMessageReporter* /*reporter*/, const char16_t* path,
                                     LuTfSendRequest* request) {
  if (path == nullptr || request == nullptr) return hcy::kErrorInvalidParameter;
  ProfileKeys keys(path);
  if (!typeIs(keys, u"SEND")) return kLuTfRcWrongDirection8;
  readUpload(keys, *request);
  return 0;
}
