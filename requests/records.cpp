// The request records: defaults, resets and setters.
#include <algorithm>
#include <cstring>

#include "foundation/names.hpp"
#include "hcytfutl/error.h"
#include "hcytfutl/requests.h"
#include "platform/profile.hpp"
#include "requests/options.hpp"
#include "requests/process_settings.hpp"

using hcy::isKeyword;

// ---------------------------------------------------------------------------------------------------

LuTfLibraryEntry::LuTfLibraryEntry(uint32_t position, std::u16string_view name, uint8_t flag)
    : position(position), flag(flag), name(name) {}

// ---------------------------------------------------------------------------------------------------

LuTfRequestProperties::LuTfRequestProperties() {
  secondByte = 1;
  SetDefaults();
}

// The INI switches and the secure-sockets default are asked for again at each call, so a reset
// request follows the settings rather than fixed values. The result is the UseAlias flag just set.
uint8_t LuTfRequestProperties::SetDefaults() {
  static constexpr char16_t kSection[] = u"Halcyra Data Transfer";
  static constexpr char16_t kFile[] = u"HCYTFR.INI";
  hcy::Profile& ini = hcy::profile();

  firstByte = 0;
  secondByte = 1;
  Check4Untrans = 0;
  Convert65535 = ini.getInt(kSection, u"ForceTranslation", 0, kFile) != 0 ? 1 : 0;
  ConvertTabs = ini.getInt(kSection, u"TabsAreTabs", 0, kFile) != 0 ? 1 : 0;
  // Reversed from the INI key: "UseFieldNames" absent or 0 gives 1, any other number gives 0.
  UseAlias = ini.getInt(kSection, u"UseFieldNames", 0, kFile) == 0 ? 1 : 0;
  Notify = 1;
  DisSysName = 0;
  DispLongSchemaName = 1;
  std::fill(std::begin(reservedBytes), std::end(reservedBytes), 0);
  SQLStmt = 0;
  AutoRun = 0;
  AutoClose = 0;
  skipPolicyQuery = 0;
  UseCompression = 1;
  AllowNumericsInChar = 0;
  ConvertExcelDateTime = 0;
  StoreDecFAsChar = 1;
  ShowWarnings = 0;
  // The same pair, 2 for on and 3 for off, is the default that request file readers use for a
  // missing "UseSSL" key.
  UseSSL = hcy::secureSocketsDefaultOn() ? 2 : 3;
  UserOption = 0;
  UserID.clear();
  reservedText.clear();
  Database = u"*SYSBAS";
  return UseAlias;
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Row numbers in texts. pointAtTexts and store both go by them, so each public pointer shows the
// row that its setter fills.
enum TextIndex { kTimeFormat = 0, kTimeSeparator, kDateFormat, kDateSeparator, kDecimalSeparator };

// The formats for which dateHasSeparator is set. ISO, USA, EUR and JIS are accepted by
// SetDateFormat too, but clear that flag.
bool isDateFormatWithSeparator(const char16_t* f) {
  return isKeyword(f, u"MDY") || isKeyword(f, u"DMY") || isKeyword(f, u"YMD") || isKeyword(f, u"JUL");
}

// The separator character of a setter's text: the first one, or the second after "[" (request files
// write a separator between square brackets).
char16_t separatorChar(const char16_t* text) {
  if (text == nullptr || text[0] == 0) return 0;
  // "[/]" gives "/". A lone "[" gives its terminator, 0, so the read stays inside the text.
  return text[0] == u'[' ? text[1] : text[0];
}

}  // namespace

LuTfFormatOptions::LuTfFormatOptions() {
  // Has to come first: SetDefaults works out its two flags by reading through these pointers.
  pointAtTexts();
  SetDefaults();
}

LuTfFormatOptions::LuTfFormatOptions(const LuTfFormatOptions& other) {
  *this = other;
}

// Members are copied by hand because the pointers must not be taken over. A field added to the
// class has to be added here as well, or copies will lack it; the copy constructor relies on this
// too.
LuTfFormatOptions& LuTfFormatOptions::operator=(const LuTfFormatOptions& other) {
  if (this != &other) {
    IgnoreDecErr = other.IgnoreDecErr;
    timeIsHms = other.timeIsHms;
    dateHasSeparator = other.dateHasSeparator;
    SortSeq = other.SortSeq;
    Lang = other.Lang;
    SortTable = other.SortTable;
    LangID = other.LangID;
    std::memcpy(texts, other.texts, sizeof(texts));
  }
  // The copy's pointers point at its own texts, never at the other object's.
  pointAtTexts();
  return *this;
}

// The pointers lead into the object's own array, so they stay right when store changes a text, and
// they last no longer than the object.
void LuTfFormatOptions::pointAtTexts() {
  timeFormat = texts[kTimeFormat];
  timeSeparator = texts[kTimeSeparator];
  dateFormat = texts[kDateFormat];
  dateSeparator = texts[kDateSeparator];
  decimalSeparator = texts[kDecimalSeparator];
}

// Keeps at most kTextChars - 1 characters and fills the rest of the row with zeros, so the text is
// terminated and nothing of a longer old one remains. Longer input is cut without notice. The text
// must not be null.
void LuTfFormatOptions::store(int index, const char16_t* text) {
  size_t i = 0;
  for (; i + 1 < kTextChars && text[i] != 0; ++i) texts[index][i] = text[i];
  for (; i < kTextChars; ++i) texts[index][i] = 0;
}

void LuTfFormatOptions::SetDefaults() {
  IgnoreDecErr = 1;
  store(kTimeFormat, u"HMS");
  store(kTimeSeparator, luTfDefaultTimeSep());
  store(kDateFormat, luTfDefaultDateFmt());
  store(kDateSeparator, luTfDefaultDateSep());
  // Both flags are taken from the stored texts, so they have to follow the store calls; the
  // default date format may be of either sort.
  timeIsHms = isKeyword(timeFormat, u"HMS") ? 1 : 0;
  dateHasSeparator = isDateFormatWithSeparator(dateFormat) ? 1 : 0;
  store(kDecimalSeparator, luTfDefaultDecimalSep());
  SortSeq = 0;
  Lang = 0;
  SortTable.clear();
  LangID.clear();
}

// The two format setters also bring the flag of their format up to date, so that what is written from
// the options (file descriptions, the connection) follows the format that was set.
void LuTfFormatOptions::SetTimeFormat(const char16_t* text) {
  static constexpr const char16_t* kKept[] = {u"HMS", u"ISO", u"USA", u"EUR", u"JIS", u"DFT"};
  // The table's spelling is stored, not the caller's, and a text matching no entry ends as "HMS".
  const char16_t* stored = u"HMS";
  for (const char16_t* k : kKept) {
    if (isKeyword(text, k)) stored = k;
  }
  store(kTimeFormat, stored);
  timeIsHms = isKeyword(timeFormat, u"HMS") ? 1 : 0;
}

void LuTfFormatOptions::SetDateFormat(const char16_t* text) {
  static constexpr const char16_t* kKept[] = {u"MDY", u"DMY", u"YMD", u"JUL", u"ISO", u"USA", u"EUR", u"JIS"};
  const char16_t* stored = nullptr;
  for (const char16_t* k : kKept) {
    if (isKeyword(text, k)) stored = k;
  }
  // An unknown format takes the process-wide default, and the flag below is worked out from what
  // was stored, so it fits the default as well.
  store(kDateFormat, stored ? stored : luTfDefaultDateFmt());
  dateHasSeparator = isDateFormatWithSeparator(dateFormat) ? 1 : 0;
}

// The text is reduced to one character and looked up in the table of time separators. What gets
// stored is the table's keyword, or the default when there is no match, as for a null or empty
// text.
void LuTfFormatOptions::SetTimeSeparator(const char16_t* text) {
  const char16_t* keyword = hcy::separatorKeyword(separatorChar(text), hcy::kTimeSeparators);
  store(kTimeSeparator, keyword ? keyword : luTfDefaultTimeSep());
}

void LuTfFormatOptions::SetDateSeparator(const char16_t* text) {
  const char16_t* keyword = hcy::separatorKeyword(separatorChar(text), hcy::kDateSeparators);
  store(kDateSeparator, keyword ? keyword : luTfDefaultDateSep());
}

// Goes by the first character alone and does not look behind a "[". Null, empty and any character
// other than "." or "," give the default.
void LuTfFormatOptions::SetDecimalSeparator(const char16_t* text) {
  const char16_t c = text ? text[0] : 0;
  if (c == u'.') {
    store(kDecimalSeparator, u".");
  } else if (c == u',') {
    store(kDecimalSeparator, u",");
  } else {
    store(kDecimalSeparator, luTfDefaultDecimalSep());
  }
}

// ---------------------------------------------------------------------------------------------------

LuTfDisplayFont::LuTfDisplayFont(const LuTfDisplayFont& other) {
  *this = other;
}

// A deep copy: each object owns its two structures. The present flag is copied last because both
// Set and Release write it, to 1 and 0.
LuTfDisplayFont& LuTfDisplayFont::operator=(const LuTfDisplayFont& other) {
  if (this == &other) return *this;
  if (other.font) {
    Set(*other.font);
    present = other.present;
  } else {
    Release();
    present = other.present;
  }
  return *this;
}

LuTfDisplayFont::~LuTfDisplayFont() {
  Release();
}

// The inner structure goes first, as it can be reached only through the outer one. Clearing the
// pointer makes a second call harmless, which matters because Set, the assignment and the
// destructor all come here.
void LuTfDisplayFont::Release() {
  if (font) {
    delete font->lpLogFont;
    delete font;
  }
  font = nullptr;
  present = 0;
}

// Both copies are made before Release, so the arguments may refer to the font this object already
// holds. Releasing first would leave them pointing at deleted memory.
void LuTfDisplayFont::Set(const LuTfChooseFont& chooseFont, const LuTfLogFont& logFont) {
  auto* copy = new LuTfChooseFont(chooseFont);
  copy->lpLogFont = new LuTfLogFont(logFont);
  // The last character is overwritten with zero, so the face name is terminated even when the
  // given one fills the whole array.
  copy->lpLogFont->lfFaceName[std::size(copy->lpLogFont->lfFaceName) - 1] = 0;
  Release();
  font = copy;
  present = 1;
}

void LuTfDisplayFont::Set(const LuTfChooseFont& chooseFont) {
  if (chooseFont.lpLogFont) {
    Set(chooseFont, *chooseFont.lpLogFont);
    return;
  }
  // Here lpLogFont is null and the copy takes that over, so Release later has no inner structure
  // to delete.
  auto* copy = new LuTfChooseFont(chooseFont);
  Release();
  font = copy;
  present = 1;
}

// ---------------------------------------------------------------------------------------------------

void LuTfHtmlOptions::SetDefaults() {
  *this = LuTfHtmlOptions();
}
// A reset assigns a newly built object, so it cannot drift apart from what construction gives. The
// same goes for the HTML options and the SQL clauses.
void LuTfPrinterOptions::SetDefaults() {
  *this = LuTfPrinterOptions();
}
void LuTfSqlClauses::SetDefaults() {
  *this = LuTfSqlClauses();
}

// ---------------------------------------------------------------------------------------------------

LuTfTransferRequest::LuTfTransferRequest() = default;
LuTfTransferRequest::LuTfTransferRequest(const LuTfTransferRequest& other) = default;
LuTfTransferRequest& LuTfTransferRequest::operator=(const LuTfTransferRequest& other) = default;
LuTfTransferRequest::~LuTfTransferRequest() = default;

// The part shared by download and upload, called at the end of both SetDefaults. It also drops the
// collected errors and resets the properties, which brings in the INI settings.
void LuTfTransferRequest::SetCommonDefaults() {
  OtherCCSID = 0;
  ConvType = 0;
  HostName = hcy::defaultSystemName();
  secondLine.clear();
  Version = u"2.0";
  reservedText.clear();
  reservedNumber = 0;
  properties.SetDefaults();
  engineFlags[0] = 0;
  engineFlags[1] = 0;
  errors.clear();
}

// Spaces at the end are removed, so a name made of spaces becomes empty. Code that tests for a
// missing host must look at HostName after this call, not at the text it passed.
void LuTfTransferRequest::SetHostName(std::u16string_view name) {
  HostName.assign(name);
  luTfTrimChar(HostName, kLuTfTrimEnd, u' ');
}

void LuTfReceiveRequest::SetPcFileDefaults() {
  SaveFDF = 1;
  CrtOpt = 1;
  FileOps = kDefaultFileOps;
  // 0 is the line form, taken when the process-wide switch is on.
  FDFFormat = hcy::useStandardFdf() ? 0 : 1;
  PCFile.clear();
  FDFFile.clear();
  PCFileType = 1;
  html.SetDefaults();
}

void LuTfReceiveRequest::SetDefaults() {
  OutputDevice = 0;
  formatOptions.SetDefaults();
  // Frees the font the request owned, so pointers to it taken before a reset are no longer valid.
  displayFont.Release();
  SetPcFileDefaults();
  printer.SetDefaults();
  sql.SetDefaults();
  SetCommonDefaults();
}

void LuTfSendRequest::SetDefaults() {
  UseFDF = 1;
  PCFileType = 1;
  decimalSeparator = luTfDefaultDecimalSep();
  SendExtraSheets = 63;
  PCFile.clear();
  FDFFile.clear();
  // This value, CrtOpt, ObjAuth and RecLen are overwritten by the ".DT" upload reader whether or
  // not the file has their keys; changing them here does not affect requests read that way.
  HostFileType = 1;
  CrtOpt = 2;
  ObjAuth = 0;
  sourceFileSwitch = 0;
  RecLen = 92;
  HostFile.clear();
  FRFFile.clear();
  FileText.clear();
  MbrText.clear();
  SetCommonDefaults();
}
