// The profile files of the older product (".DT"): section "OZRDTApp" with Type "R" (download) or "S"
// (upload), and sections for the query, the format options, the PC file, the printer and the library
// list. Read only.
#include "foundation/file_wrappers.hpp"
#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/return_codes.h"
#include "platform/win32_error.hpp"
#include "requests/older_request_files.hpp"
#include "requests/options.hpp"
#include "requests/request_file_keys.hpp"

using hcy::ProfileKeys;

namespace {

// Passed as the size with most text keys of a download file; "SeqNam" and "Lang" have their own
// smaller sizes, and upload files use the constant below.
constexpr uint32_t kDownloadText = 8000;
constexpr uint32_t kUploadText = 1026;

// Codes 0 to 12 keep their number, 13 becomes 18, and any other code, negative ones included,
// falls back to 1: 7 gives 7, 13 gives 18, 14 gives 1.
uint32_t fileType(int32_t code) {
  if (code >= 0 && code <= 12) return static_cast<uint32_t>(code);
  return code == 13 ? 18 : 1;
}

// A value that is given replaces the field; an absent or empty one keeps it.
void keepOr(const std::u16string& value, std::u16string& field) {
  if (!value.empty()) field = value;
}

// Each keys.section call picks the section for the reads after it, so a read moved to another
// block looks in the wrong section. Some values are replaced only when the file gives one, others
// in every case; the request passed in should therefore already hold its defaults.
void readDownload(ProfileKeys& keys, LuTfReceiveRequest& r) {
  const uint32_t n = kDownloadText;
  keys.section(u"OZRDTApp");
  if (std::u16string name = keys.text(u"SysName", n); !name.empty()) r.SetHostName(name);
  const int32_t device = keys.integer(u"Device", 3);
  // 1 becomes 0, 2 becomes 1, and everything else, including the 3 used for an absent key, becomes
  // 2.
  r.OutputDevice = device == 1 ? 0 : device == 2 ? 1 : 2;
  // Blanks are turned into commas before the upper-casing; both steps leave quoted names as they
  // are.
  if (std::u16string files = keys.text(u"ASName", n); !files.empty())
    r.sql.HostFile = hcy::upperOutsideQuotes(luTfBlankListToCommaList(files));
  if (std::u16string pc = keys.text(u"PCName", n); !pc.empty()) r.PCFile = hcy::upperOutsideQuotes(pc);

  keys.section(u"SQL");
  LuTfSqlClauses& sql = r.sql;
  sql.Select = keys.text(u"Sel", n, u"*");
  // Whatever the read returned, Select is not left empty.
  if (sql.Select.empty()) sql.Select = u"*";
  // An absent "Whe" keeps the condition the request came with, while the clauses below are
  // overwritten even by an empty text.
  keepOr(keys.text(u"Whe", n), sql.Where);
  sql.JoinBy = keys.text(u"Joi", n);
  sql.Having = keys.text(u"Hav", n);
  // Either "Hav" or "Gro" is enough to turn grouping on; with neither, the flag keeps the value
  // the request came with.
  if (!sql.Having.empty()) sql.EnableGroup = 1;
  sql.OrderBy = keys.text(u"Ord", n);
  sql.GroupBy = keys.text(u"Gro", n);
  if (!sql.GroupBy.empty()) sql.EnableGroup = 1;
  sql.MissingFields = keys.integer(u"Miss", 1) == 1 ? 1 : 0;

  keys.section(u"OPTIONS");
  LuTfFormatOptions& f = r.formatOptions;
  // A file without this key turns the option off, although a fresh request has it on.
  f.IgnoreDecErr = keys.integer(u"ignore", 0) == 1 ? 1 : 0;
  f.SetDecimalSeparator(hcy::decimalSeparatorFromCode(keys.integer(u"DecSep", 3)));
  hcy::setTimeSeparatorFromCode(f, keys.integer(u"TimSep", 6));
  static constexpr const char16_t* kTimeFormats[] = {u"USA", u"ISO", u"EUR", u"JIS"};
  const int32_t timeFormat = keys.integer(u"TimFor", 7);
  // Codes count from 1 and the table from 0, so 3 gives "EUR". The 7 used for an absent key lies
  // outside the table and ends as "HMS".
  f.SetTimeFormat(timeFormat >= 1 && timeFormat <= 4 ? kTimeFormats[timeFormat - 1] : u"HMS");
  hcy::setDateSeparatorFromCode(f, keys.integer(u"DatSep", 7));
  static constexpr const char16_t* kDateFormats[] = {u"USA", u"ISO", u"EUR", u"JIS", u"MDY", u"DMY", u"YMD", u"JUL"};
  const int32_t dateFormat = keys.integer(u"DatFor", 10);
  // Code 5 gives "MDY". The 10 used for an absent key lies outside 1 to 8 and so takes the
  // process-wide default format.
  f.SetDateFormat(dateFormat >= 1 && dateFormat <= 8 ? kDateFormats[dateFormat - 1] : luTfDefaultDateFmt());
  // The table name here and LangID below are cleared first, so a file that gives neither does not
  // leave those of an earlier request behind.
  f.SortTable.clear();
  const int32_t sort = keys.integer(u"SorSeq", 0);
  // Codes 2 to 5 become 1 to 4, so 3 is stored as 2; 0, 1 and anything above 5 become 0.
  f.SortSeq = sort >= 2 && sort <= 5 ? static_cast<uint32_t>(sort - 1) : 0;
  if (std::u16string table = keys.text(u"SeqNam", 22); !table.empty()) f.SortTable = hcy::upperOutsideQuotes(table);
  f.LangID.clear();
  // The older product stored the two under each other's names.
  f.Lang = keys.integer(u"LangID", 0) == 2 ? 1 : 0;
  keepOr(keys.text(u"Lang", 4), f.LangID);

  keys.section(u"PCFile");
  r.PCFileType = fileType(keys.integer(u"FType", 1));
  const int32_t replace = keys.integer(u"Replace", 1);
  // 1, also used for an absent key, stays 1, 2 becomes 0 and any other code becomes 2.
  r.CrtOpt = replace == 1 ? 1 : replace == 2 ? 0 : 2;
  r.SaveFDF = keys.integer(u"SaveFDF", 0) == 1 ? 1 : 0;
  r.FDFFile = hcy::upperOutsideQuotes(keys.text(u"FDF", n));
  // Stored as read, where the upload reader reduces the same key to 0 or 1.
  r.ConvType = static_cast<uint32_t>(keys.integer(u"ANSI", 1));

  keys.section(u"Printer");
  LuTfPrinterOptions& p = r.printer;
  p.Truncate = keys.integer(u"Truncate", 1) == 1 ? 1 : 0;
  // Stored the other way round from the file: 1, or an absent key, becomes 0 and anything else 1.
  p.Headings = keys.integer(u"Headings", 1) == 1 ? 0 : 1;
  p.LineLength = static_cast<uint16_t>(keys.integer(u"MaxChars", 132));
  p.PageLength = static_cast<uint16_t>(keys.integer(u"MaxLines", 66));
  p.CPI = static_cast<uint16_t>(keys.integer(u"CPI", 10));
  p.LPI = static_cast<uint16_t>(keys.integer(u"LPI", 6));
  keys.section(u"PrintDevice");
  keepOr(keys.text(u"PortName", n), p.Output);
  keepOr(keys.text(u"Name", n), p.Device);
  p.Driver = keys.text(u"DriverName", n);

  hcy::readProfileLibraryList(keys, u"LibraryList", r.properties.libraryList);
  // Notify belongs to the head section, which has to be selected again after the printer and
  // library list reads.
  keys.section(u"OZRDTApp");
  r.properties.Notify = keys.integer(u"Notify", 0) == 0 ? 0 : 1;
}

// "PCFile" and "Kelvo" are each selected twice, so every read here depends on the nearest section
// call above it.
void readUpload(ProfileKeys& keys, LuTfSendRequest& r) {
  const uint32_t n = kUploadText;
  keys.section(u"OZRDTApp");
  // Set without a test for empty, unlike in the download form: a file without a system name
  // replaces the one the request had.
  r.SetHostName(keys.text(u"SysName", n));
  if (std::u16string files = keys.text(u"ASName", n); !files.empty())
    r.HostFile = hcy::upperOutsideQuotes(luTfBlankListToCommaList(files));
  if (std::u16string pc = keys.text(u"PCName", n); !pc.empty()) r.PCFile = hcy::upperOutsideQuotes(pc);
  r.secondLine.clear();
  // The file's own decimal option, as the download form keeps it.
  keys.section(u"OPTIONS");
  r.decimalSeparator = hcy::decimalSeparatorFromCode(keys.integer(u"DecSep", 3));

  keys.section(u"PCFile");
  r.ConvType = keys.integer(u"ANSI", 1) == 0 ? 0 : 1;
  keys.section(u"Kelvo");
  const int32_t create = keys.integer(u"CrtFile", 2);
  // 2, also used for an absent key, becomes 1, 4 becomes 2 and any other code 0.
  r.CrtOpt = create == 2 ? 1 : create == 4 ? 2 : 0;
  r.HostFileType = keys.integer(u"HfType", 1) == 2 ? 1 : 0;
  // The mask keeps the low 16 bits, so the -1 of an absent key is stored as 65535, while 92 stays
  // 92.
  r.RecLen = static_cast<uint32_t>(keys.integer(u"RcdLen", -1)) & 0xFFFF;
  const int32_t auth = keys.integer(u"Auth", 1);
  // Codes 2 to 4 become 1 to 3; 1 and anything outside the range become 0.
  r.ObjAuth = auth >= 2 && auth <= 4 ? static_cast<uint32_t>(auth - 1) : 0;
  keys.section(u"PCFile");
  r.PCFileType = fileType(keys.integer(u"FType", 1));
  keys.section(u"Kelvo");
  if (std::u16string frf = keys.text(u"RFile", n); !frf.empty()) r.FRFFile = hcy::upperOutsideQuotes(frf);
  keepOr(keys.text(u"FDesc", n), r.FileText);
  keepOr(keys.text(u"MDesc", n), r.MbrText);
  r.UseFDF = keys.integer(u"UseFDF", 1) == 0 ? 0 : 1;
  if (std::u16string fdf = keys.text(u"FDF", n); !fdf.empty()) r.FDFFile = hcy::upperOutsideQuotes(fdf);

  hcy::readProfileLibraryList(keys, u"LibraryList", r.properties.libraryList);
  keys.section(u"OZRDTApp");
  r.properties.Notify = keys.integer(u"Notify", 0) == 0 ? 0 : 1;
}

// A file that cannot be opened would read as one without keys, and its request of defaults would run
// as though it had been read: the open failure (reported by the file wrappers) is the result instead.
uint32_t openCheck(LuTfMessageReporter* reporter, const char16_t* path) {
  LuTfFileRecord file;
  // The open is only a test and the handle is closed at once. When no error code is set, "file not
  // found" stands in, so that a failed open cannot return 0, which callers take for success.
  if (!luTfFileOpen(file, reporter, path, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0))
    return hcy::lastError() != 0 ? hcy::lastError() : hcy::kErrorFileNotFound;
  luTfFileClose(file);
  return 0;
}

}  // namespace

LuTfProfileRequestReader::LuTfProfileRequestReader(const char16_t* path, LuTfReceiveRequest* download,
                                                   LuTfSendRequest* upload)
    : path_(path ? path : u""), upload_(upload), download_(download) {
  // 1 means an upload request alone, 2 a download request alone, and 0 both or neither. Both read
  // functions refuse 0.
  mode_ = upload && !download ? 1 : download && !upload ? 2 : 0;
}

// Mode 2 guarantees that download() is not null. Past that test the result is 0 whatever the file
// holds, which is why the entry point checks the open beforehand.
uint32_t luTfReadOzrDownloadRequest(LuTfProfileRequestReader& reader) {
  if (reader.mode() != 2) return kLuTfRcBadLineOrValue;
  ProfileKeys keys(reader.path());
  readDownload(keys, *reader.download());
  return 0;
}

uint32_t luTfReadOzrUploadRequest(LuTfProfileRequestReader& reader) {
  if (reader.mode() != 1) return kLuTfRcBadLineOrValue;
  ProfileKeys keys(reader.path());
  readUpload(keys, *reader.upload());
  return 0;
}

// Changes the caller's string and returns a reference to it. Leading blanks are skipped, so `  A
// B "C D" ` becomes `A,B,"C D"`.
std::u16string& luTfBlankListToCommaList(std::u16string& text) {
  if (text.empty()) return text;
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size() && luTfIsBlank(&text[i])) ++i;
  bool quoted = false;
  bool commaPending = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!quoted && luTfIsBlank(&text[i])) {
      // A run of blanks sets the flag once and so gives one comma. The comma is written only when
      // another character follows, which drops trailing blanks.
      commaPending = true;
      continue;
    }
    if (commaPending) {
      out += u',';
      commaPending = false;
    }
    out += c;
    // Blanks between quotes are copied as they are; after a quote that is not closed, this holds
    // for the rest of the text.
    if (c == u'"') quoted = !quoted;
  }
  text = std::move(out);
  return text;
}

HCY_API uint32_t luTfReadDtReceiveFile(LuTfMessageReporter* reporter, const char16_t* path,
                                       LuTfReceiveRequest* request) {
  LuTfProfileRequestReader reader(path, request, nullptr);
  // A null request gives mode 0, which skips the open test and is then refused by the reader, so
  // the file is not touched.
  if (reader.mode() == 2) {
    if (const uint32_t rc = openCheck(reporter, path); rc != 0) return rc;
  }
  return luTfReadOzrDownloadRequest(reader);
}

HCY_API uint32_t luTfReadDtSendFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request) {
  LuTfProfileRequestReader reader(path, nullptr, request);
  if (reader.mode() == 1) {
    if (const uint32_t rc = openCheck(reporter, path); rc != 0) return rc;
  }
  return luTfReadOzrUploadRequest(reader);
}
