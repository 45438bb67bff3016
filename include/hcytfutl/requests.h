#pragma once
// The transfer request records. Callers allocate them; the library resets them to their defaults
// (SetDefaults), fills them from request files and reads them during a transfer. Fields are given in
// the order in which the records cross the library's boundary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/error.h"
#include "hcytfutl/export.h"

class LuTfHostSession;

// ---------------------------------------------------------------------------------------------------
// One entry of the library list that the connection adds to the job's library list.
struct HCY_EXPORT LuTfLibraryEntry {
  static constexpr uint8_t kFront = 0;  // letter "B" in request files
  static constexpr uint8_t kEnd = 1;    // letter "E"

  uint32_t position = 0;  // number of the entry in its request file less one, or as the API gives it
  uint8_t flag = kFront;
  uint64_t reserved = 0;  // always 0
  std::u16string name;    // at most 10 characters, upper case outside double quotes

  LuTfLibraryEntry() = default;
  LuTfLibraryEntry(uint32_t position, std::u16string_view name, uint8_t flag);
};

// ---------------------------------------------------------------------------------------------------
// Conversion, naming, display and connection switches of a request; also used alone as the source of
// the request defaults.
struct HCY_EXPORT LuTfRequestProperties {
  uint8_t firstByte = 0;   // not interpreted by the library
  uint8_t secondByte = 1;  // not interpreted by the library
  uint8_t Check4Untrans = 0;
  uint8_t Convert65535 = 0;
  uint8_t ConvertTabs = 0;
  uint8_t UseAlias = 1;
  uint8_t Notify = 1;
  uint8_t DisSysName = 0;
  uint8_t DispLongSchemaName = 1;
  uint8_t reservedBytes[3] = {0, 0, 0};  // not interpreted by the library
  uint8_t SQLStmt = 0;
  uint8_t AutoRun = 0;
  uint8_t AutoClose = 0;
  // 1: the engines do not ask the administration policy whether the function is allowed. Trusted as
  // the calling program sets it; no request-file reader sets it.
  uint8_t skipPolicyQuery = 0;
  uint8_t UseCompression = 1;
  uint8_t AllowNumericsInChar = 0;
  uint8_t ConvertExcelDateTime = 0;
  uint8_t StoreDecFAsChar = 1;
  uint32_t ShowWarnings = 0;
  uint32_t UseSSL = 3;
  uint32_t UserOption = 0;
  std::u16string UserID;
  std::u16string reservedText;  // not interpreted by the library
  std::vector<LuTfLibraryEntry> libraryList;
  std::u16string Database = u"*SYSBAS";

  // Second byte 1, an empty library list, then SetDefaults.
  LuTfRequestProperties();

  // Every field except the library list to its default; "HCYTFR.INI" is read each time. Returns the new
  // UseAlias.
  uint8_t SetDefaults();
};

// ---------------------------------------------------------------------------------------------------
// Date, time, decimal, sort and language options. The five format texts are keywords of the option
// tables; the five pointers always point at the object's own texts.
class HCY_EXPORT LuTfFormatOptions {
 public:
  static constexpr size_t kTextChars = 4;  // three characters and a terminating zero

  uint8_t IgnoreDecErr = 1;
  const char16_t* timeFormat;
  const char16_t* timeSeparator;
  const char16_t* dateFormat;
  const char16_t* dateSeparator;
  uint8_t timeIsHms = 1;         // the time format is "HMS"
  uint8_t dateHasSeparator = 1;  // the date format is "MDY", "DMY", "YMD" or "JUL"
  const char16_t* decimalSeparator;
  uint32_t SortSeq = 0;  // 0 *JOB, 1 *HEX, 2 SortTable, 3 *LANGIDSHR, 4 *LANGIDUNQ
  uint32_t Lang = 0;
  std::u16string SortTable;
  std::u16string LangID;
  char16_t texts[5][kTextChars] = {};  // time format, time separator, date format, date separator, decimal

  LuTfFormatOptions();  // then SetDefaults
  LuTfFormatOptions(const LuTfFormatOptions& other);
  LuTfFormatOptions& operator=(const LuTfFormatOptions& other);

  void SetDefaults();

  // Each stores one text after checking it against the keywords; an unknown text stores the default.
  void SetTimeFormat(const char16_t* text);
  void SetTimeSeparator(const char16_t* text);
  void SetDateFormat(const char16_t* text);
  void SetDateSeparator(const char16_t* text);
  void SetDecimalSeparator(const char16_t* text);

 private:
  void pointAtTexts();
  void store(int index, const char16_t* text);
};
static_assert(sizeof(LuTfFormatOptions::texts) == 5 * 4 * sizeof(char16_t),
              "five texts of 4 wide characters");

// ---------------------------------------------------------------------------------------------------
// The font of the display window, in the layouts of the Windows font dialog's records.
struct LuTfLogFont {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char16_t lfFaceName[32];  // at most 31 characters, always terminated
};
static_assert(sizeof(LuTfLogFont) == 92, "LOGFONTW layout");

struct LuTfChooseFont {
  uint32_t lStructSize;
  void* hwndOwner;
  void* hDC;
  LuTfLogFont* lpLogFont;  // owned by this record when it belongs to a request
  int32_t iPointSize;
  uint32_t Flags;
  uint32_t rgbColors;
  intptr_t lCustData;
  void* lpfnHook;
  const char16_t* lpTemplateName;
  void* hInstance;
  char16_t* lpszStyle;
  uint16_t nFontType;
  uint16_t alignment;
  int32_t nSizeMin;
  int32_t nSizeMax;
};
static_assert(sizeof(LuTfChooseFont) == 104, "CHOOSEFONTW layout");
static_assert(offsetof(LuTfChooseFont, nFontType) == 88);

struct HCY_EXPORT LuTfDisplayFont {
  LuTfChooseFont* font = nullptr;  // owned, with its LOGFONT record
  uint8_t present = 0;

  LuTfDisplayFont() = default;
  LuTfDisplayFont(const LuTfDisplayFont& other);
  LuTfDisplayFont& operator=(const LuTfDisplayFont& other);
  ~LuTfDisplayFont();

  // Frees the LOGFONT record and the font record; null pointer, not present.
  void Release();
  // Replaces the font by copies of both records (the copy owns its own LOGFONT record).
  void Set(const LuTfChooseFont& font, const LuTfLogFont& logFont);
  // A copy of a font-dialog record and of the LOGFONT record it points at (none when it points at none).
  void Set(const LuTfChooseFont& font);
};

// ---------------------------------------------------------------------------------------------------
// Options of HTML pages.
struct HCY_EXPORT LuTfHtmlOptions {
  uint8_t IncDateTime = 0;
  uint32_t DateTimeLoc = 0;
  uint32_t TabAlign = 0;
  uint32_t TabRows = 2;
  uint8_t tabMap0 = 1;  // bit 0 of TabMap
  uint32_t TabCols = 2;
  uint32_t TabBW = 1;
  uint32_t TabCS = 1;
  uint32_t TabCP = 1;
  uint32_t TabWidth = 100;
  uint32_t TabWidthP = 0;
  uint8_t tabMap1to6[6] = {0, 0, 0, 0, 0, 0};  // bits 1 to 6 of TabMap
  uint32_t CapSize = 6;
  uint32_t CapAlign = 0;
  uint8_t capStyle[5] = {1, 0, 0, 0, 0};                        // bits 0 to 4 of CapStyle
  uint32_t rowAlignH[2] = {0, 0};                               // RowAlignHdrH, RowAlignGenH
  uint32_t rowAlignV[2] = {0, 0};                               // RowAlignHdrV, RowAlignGenV
  uint8_t rowStyle[2][5] = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};  // RowSytleHdr, RowStyleGen
  uint32_t tabMapChoice = 0;                                    // bits 7 and 8 of TabMap: 0, 1 or 2
  uint32_t tabMapForm = 3;                                      // bit 9 of TabMap: 3 or 4
  uint32_t CellAlignT = 0;
  uint32_t CellAlignN = 0;
  uint8_t CellWrap = 1;
  uint32_t CellSize = 6;
  uint8_t CapIncNum = 0;
  uint8_t OverWrite = 1;
  uint8_t AutoSize = 0;
  uint32_t htmlCcsid = 0;  // set together with Charset by the HTML charset export
  uint8_t UseTemplate = 0;
  uint32_t AutoSizeKB = 128;
  uint32_t ConvInd = 0;  // 1 OEM, 2 UTF-8, other values ANSI
  std::u16string Charset;
  std::u16string Template;
  std::u16string TemplateTag;
  std::u16string Caption;
  std::u16string Title;

  void SetDefaults();
};

// Options of printer output.
struct HCY_EXPORT LuTfPrinterOptions {
  uint16_t LineLength = 132;
  uint16_t PageLength = 66;
  uint32_t Headings = 0;
  uint8_t Truncate = 1;
  uint16_t CPI = 10;
  uint16_t LPI = 6;
  uint16_t Copies = 1;
  std::u16string Device;
  std::u16string Driver;
  std::u16string Output;

  void SetDefaults();
};

// The host file and the query of a download.
struct HCY_EXPORT LuTfSqlClauses {
  uint8_t EnableGroup = 0;
  uint8_t MissingFields = 0;
  std::u16string HostFile;  // library/file or library/file(member), several separated by commas
  std::u16string JoinBy;
  std::u16string GroupBy;
  std::u16string Select = u"*";
  std::u16string Where;
  std::u16string Having;
  std::u16string OrderBy;
  std::u16string SQLSelect;

  void SetDefaults();
};

// ---------------------------------------------------------------------------------------------------
// The leading part of both request records.
struct HCY_EXPORT LuTfTransferRequest {
  uint32_t transferKind = 0;  // set by the calling program (7 download into, 8 upload from a spreadsheet)
  uint16_t OtherCCSID = 0;
  std::u16string HostName;
  std::u16string secondLine;  // second line of an older request file
  uint8_t ownsSession = 0;    // 1: the request deletes the session
  LuTfHostSession* session = nullptr;
  LuTfRequestProperties properties;
  uint32_t applicationKind = 0;     // set by the calling program
  uint8_t engineFlags[2] = {0, 0};  // a data warning was shown and accepted during the run
  std::vector<LuTfError> errors;
  uint32_t ConvType = 0;
  std::u16string Version = u"2.0";
  std::u16string reservedText;
  uint32_t reservedNumber = 0;

  LuTfTransferRequest();
  LuTfTransferRequest(const LuTfTransferRequest& other);
  LuTfTransferRequest& operator=(const LuTfTransferRequest& other);
  ~LuTfTransferRequest();

  // Resets the leading part; transfer kind, owning flag, session and application kind stay.
  void SetCommonDefaults();
  // Stores the name without its trailing blanks.
  void SetHostName(std::u16string_view name);
};

// A download request.
struct HCY_EXPORT LuTfReceiveRequest : LuTfTransferRequest {
  uint32_t OutputDevice = 0;  // 0 to 3; 1 printer
  LuTfFormatOptions formatOptions;
  LuTfDisplayFont displayFont;
  uint32_t SaveFDF = 1;
  uint32_t CrtOpt = 1;
  uint32_t FileOps = 0x1DFE5D7F;
  uint32_t FDFFormat = 1;  // 1 INI form, 0 line form
  std::u16string PCFile;
  std::u16string FDFFile;
  uint32_t PCFileType = 1;
  LuTfHtmlOptions html;
  LuTfPrinterOptions printer;
  LuTfSqlClauses sql;

  static constexpr uint32_t kDefaultFileOps = 0x1DFE5D7F;
  static constexpr uint32_t kFileOpsAsciiTruncation = 0x40;
  static constexpr uint32_t kFileOpsUnicodeTruncation = 0x1000000;  // the same for type 21 and UTF-8
  static constexpr uint32_t kFileOpsEndOfFileMark = 0x100;

  // Resets the download part, then the leading part.
  void SetDefaults();
  // The PC-file part from SaveFDF on, then the HTML block.
  void SetPcFileDefaults();
};

// An upload request.
struct HCY_EXPORT LuTfSendRequest : LuTfTransferRequest {
  uint8_t UseFDF = 1;
  uint32_t PCFileType = 1;
  const char16_t* decimalSeparator = u".";  // a constant text "." or ","; never freed
  uint32_t SendExtraSheets = 63;
  std::u16string PCFile;
  std::u16string FDFFile;
  uint32_t HostFileType = 1;
  uint32_t CrtOpt = 2;
  uint32_t ObjAuth = 0;
  uint32_t sourceFileSwitch = 0;  // written by the upload engine, read by the INSERT preparation
  uint32_t RecLen = 92;
  std::u16string HostFile;
  std::u16string FRFFile;
  std::u16string FileText;
  std::u16string MbrText;

  // Resets the upload part, then the leading part.
  void SetDefaults();
};

// ---------------------------------------------------------------------------------------------------
// Exports of the download blocks.

// Fills the printer block's device, driver and output with the default printer (all empty when there
// is none).
HCY_API void luTfGetDefaultPrinter(LuTfReceiveRequest* request);
// Makes an SQL clause typed on several lines into one line. `out` holds at least the length of `in`
// plus 1 characters.
HCY_API void luTfFoldSqlClause(char16_t* out, const char16_t* in);
