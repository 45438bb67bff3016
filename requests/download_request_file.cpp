// The download request file (".DTF"): reader, writer and the two small readers.
#include <algorithm>
#include <iterator>

#include "hcytfutl/requests.h"
#include "requests/request_file_keys.hpp"
#include "requests/request_files.hpp"
#include "requests/sql_fold.hpp"

using hcy::RequestKeyReader;
using hcy::RequestKeyWriter;

namespace {

// Loads and saves a download request as keys grouped by section in a LuTfIniFile store, with one
// read helper and one write helper for nearly every section. Loading has the file's version read
// first and then runs the read helpers over one RequestKeyReader; saving checks the target, runs
// the write helpers over one RequestKeyWriter and saves the store last. The section chosen last
// applies to the keys that follow it, so a helper picks its section before it touches a key. Key
// names and bit layouts have to match in both halves, or a saved value is not found again on
// loading.
constexpr char16_t kHeadSection[] = u"DataTransferFromKelvo";

// FileOps of a file without the key, and what older versions of the file lacked.
constexpr uint32_t kReaderFileOps = 0x1C00007F;
// Has none of the three lowest bits set, so OR-ing it into a value of 0 to 7 keeps what the file
// said: 5 becomes 0x1C7E5D7D.
constexpr uint32_t kFileOpsAddedAfter10 = 0x1C7E5D78;
// These bits are also part of kFileOpsAddedAfter10, so a file needs one of the two sets, never
// both.
constexpr uint32_t kFileOpsAddedAfter11 = 0x700000;
// ShowWarnings 1 in a file means every kind of data warning of a download.
constexpr uint32_t kAllDownloadWarnings = 21;

// Bits of the packed TabMap value.
constexpr uint32_t kTabMapChoice1 = 1u << 7;
// Counts only together with kTabMapChoice1; on its own it reads as choice 0.
constexpr uint32_t kTabMapChoice2 = 1u << 8;
constexpr uint32_t kTabMapForm4 = 1u << 9;

// Spreads the low N bits over the array, bit i into flags[i] as 0 or 1: the value 5 fills three
// flags with 1, 0, 1. Higher bits are dropped without a note. N comes from the array and must not
// exceed 32, the width of the shifted value.
template <size_t N>
void unpackFlags(uint32_t bits, uint8_t (&flags)[N]) {
  for (size_t i = 0; i < N; ++i) flags[i] = (bits >> i) & 1;
}

// The reverse of unpackFlags. Any nonzero flag sets its bit, so a flag holding 2 comes back as 1
// after saving and loading.
template <size_t N>
uint32_t packFlags(const uint8_t (&flags)[N]) {
  uint32_t bits = 0;
  for (size_t i = 0; i < N; ++i) {
    if (flags[i] != 0) bits |= 1u << i;
  }
  return bits;
}

// The version passed in decides how FileOps is completed. The order matters: FileOps is read, then
// completed for its version, and then ASCIITruncation has the last word on its one bit.
void readClientInfo(RequestKeyReader& in, LuTfReceiveRequest& r, const std::u16string& fileVersion) {
  in.section(u"ClientInfo");
  // The numbers after the key are the default, the lowest and the highest value accepted; the
  // other range calls follow the same order.
  r.OutputDevice = in.range(u"OutputDevice", 0, 0, 3);
  // Every type code from 0 is taken as it is (the PC-file layer refuses the ones it does not know),
  // except 18, which a download cannot write.
  r.PCFileType = in.atLeast(u"PCFileType", 1, 0);
  if (r.PCFileType == 18) {
    in.bad(u"PCFileType");
    r.PCFileType = 1;
  }
  r.PCFile = in.text(u"PCFile");
  r.CrtOpt = in.range(u"CrtOpt", 1, 0, 3);
  r.SaveFDF = in.zeroFlag(u"SaveFDF");
  r.FDFFile = in.text(u"FDFFile");
  r.FDFFormat = in.integer(u"FDFFormat", 0);
  r.ConvType = in.integer(u"ConvType", 0);
  r.OtherCCSID = static_cast<uint16_t>(in.integer(u"OtherCCSID", 0));
  r.FileOps = in.integer(u"FileOps", kReaderFileOps);
  // A 1.0 file gets the later bits only while its value stays within the three lowest bits.
  // Without the key the default kReaderFileOps is above 7 and stays as it is.
  if (fileVersion == u"1.0" && r.FileOps <= 7) {
    r.FileOps |= kFileOpsAddedAfter10;
  } else if (fileVersion == u"1.1") {
    // Here the value is not tested: a 1.1 file gets these bits whatever FileOps holds, the default
    // included.
    r.FileOps |= kFileOpsAddedAfter11;
  }
  // Only the first character counts: "1" sets the bit and "0" clears it, whatever FileOps said. An
  // empty text or any other character leaves the bit from FileOps.
  const std::u16string truncation = in.text(u"ASCIITruncation");
  if (!truncation.empty() && truncation[0] == u'1') r.FileOps |= LuTfReceiveRequest::kFileOpsAsciiTruncation;
  if (!truncation.empty() && truncation[0] == u'0') r.FileOps &= ~LuTfReceiveRequest::kFileOpsAsciiTruncation;
}

// Takes the clauses as they are stored. The writer folds them onto one line, so a clause typed on
// several lines does not get its line breaks back. HostFile lives in the same struct but belongs
// to the HostInfo section, so the caller reads it.
void readSql(RequestKeyReader& in, LuTfSqlClauses& s) {
  in.section(u"SQL");
  s.Select = in.text(u"Select");
  s.Where = in.text(u"Where");
  s.OrderBy = in.text(u"OrderBy");
  s.GroupBy = in.text(u"GroupBy");
  s.Having = in.text(u"Having");
  s.JoinBy = in.text(u"JoinBy");
  s.SQLSelect = in.text(u"SQLSelect");
  s.EnableGroup = in.oneFlag(u"EnableGroup");
  s.MissingFields = in.oneFlag(u"MissingFields");
}

void readOptions(RequestKeyReader& in, LuTfFormatOptions& o) {
  in.section(u"Options");
  o.IgnoreDecErr = in.oneFlag(u"IgnoreDecErr");
  // The pointer from c_str() belongs to a temporary string that ends with the statement, so the
  // setter can use it during the call only. The same holds for the next three lines.
  o.SetTimeSeparator(in.text(u"TimeSep").c_str());
  o.SetTimeFormat(in.text(u"TimeFmt").c_str());
  o.SetDateSeparator(in.text(u"DateSep").c_str());
  o.SetDateFormat(in.text(u"DateFmt").c_str());
  const std::u16string decimal = in.text(u"DecimalSep");
  // An empty text keeps the decimal separator the request already had, whereas the four setters
  // above are called whatever the text is.
  if (!decimal.empty()) o.SetDecimalSeparator(decimal.c_str());
  o.SortSeq = in.range(u"SortSeq", 0, 0, 4);
  o.SortTable = in.text(u"SortTable");
  o.Lang = in.range(u"Lang", 0, 0, 1);
  o.LangID = in.text(u"LangID");
}

// The upper limit of 255 for LineLength and PageLength, and the short lists for CPI and LPI, keep
// the casts to 16 bits from losing anything. Raising a limit beyond 65535 would break that.
void readPrinter(RequestKeyReader& in, LuTfPrinterOptions& p) {
  in.section(u"Printer");
  p.LineLength = static_cast<uint16_t>(in.range(u"LineLength", 132, 80, 255));
  p.Truncate = in.oneFlag(u"Truncate");
  p.Headings = in.oneFlag(u"Headings");
  p.PageLength = static_cast<uint16_t>(in.range(u"PageLength", 66, 1, 255));
  p.Device = in.text(u"Device");
  p.Driver = in.text(u"Driver");
  p.Output = in.text(u"Output");
  // The count is kept in 16 bits: a larger one would wrap to a small or zero count.
  p.Copies = static_cast<uint16_t>(in.atLeast(u"Copies", 1, 1, UINT16_MAX));
  p.CPI = static_cast<uint16_t>(in.oneOf(u"CPI", 10, {10, 12, 15}));
  p.LPI = static_cast<uint16_t>(in.oneOf(u"LPI", 6, {4, 6, 8}));
}

// Besides plain keys, several values here pack many flags into one number: TabMap, CapStyle and
// the two row styles. writeHtml has to pack them with the same layout.
void readHtml(RequestKeyReader& in, LuTfHtmlOptions& h) {
  in.section(u"HTML");
  h.AutoSize = in.oneFlag(u"AutoSize");
  h.AutoSizeKB = in.range(u"AutoSizeKB", 128, 2, 64000);
  h.OverWrite = in.oneFlag(u"OverWrite");
  h.Charset = in.text(u"Charset");
  h.ConvInd = in.integer(u"ConvInd", 0);
  if (h.ConvInd > 2) h.ConvInd = 0;  // without a note
  h.Title = in.text(u"Title");
  h.IncDateTime = in.oneFlag(u"IncDateTime");
  h.DateTimeLoc = in.range(u"DateTimeLoc", 0, 0, 3);
  h.TabAlign = in.range(u"TabAlign", 0, 0, 3);
  h.TabRows = in.range(u"TabRows", 2, 1, 32000);
  h.TabCols = in.range(u"TabCols", 1, 1, 32000);
  h.TabBW = in.range(u"TabBW", 1, 0, 255);
  h.TabCS = in.range(u"TabCS", 1, 0, 255);
  h.TabCP = in.range(u"TabCP", 1, 0, 255);
  h.TabWidth = in.atLeast(u"TabWidth", 100, 0);
  h.TabWidthP = in.range(u"TabWidthP", 0, 0, 1);
  // Bit 0 is tabMap0, the bits from 1 on fill tabMap1to6, bits 7 and 8 give the choice and bit 9
  // the form. For example 0x283 gives tabMap0 = 1, tabMap1to6[0] = 1, choice 1 and form 4.
  const uint32_t tabMap = in.integer(u"TabMap", 0);
  h.tabMap0 = tabMap & 1;
  unpackFlags(tabMap >> 1, h.tabMap1to6);
  // Choice 2 needs both bits: 0x180 gives 2, 0x80 gives 1, and 0x100 alone gives 0.
  if ((tabMap & kTabMapChoice1) && (tabMap & kTabMapChoice2)) {
    h.tabMapChoice = 2;
  } else {
    h.tabMapChoice = (tabMap & kTabMapChoice1) ? 1 : 0;
  }
  h.tabMapForm = (tabMap & kTabMapForm4) ? 4 : 3;
  h.CapAlign = in.range(u"CapAlign", 0, 0, 4);
  unpackFlags(in.integer(u"CapStyle", 0), h.capStyle);
  h.CapSize = in.range(u"CapSize", 6, 5, 7);
  h.CapIncNum = in.oneFlag(u"CapIncNum");
  h.Caption = in.text(u"Caption");
  // In rowAlignV, rowAlignH and rowStyle, index 0 belongs to the Hdr keys and index 1 to the Gen
  // keys.
  h.rowAlignV[0] = in.range(u"RowAlignHdrV", 0, 0, 4);
  h.rowAlignH[0] = in.range(u"RowAlignHdrH", 0, 0, 4);
  h.rowAlignV[1] = in.range(u"RowAlignGenV", 0, 0, 4);
  h.rowAlignH[1] = in.range(u"RowAlignGenH", 0, 0, 4);
  // The key is spelled "RowSytleHdr" in writeHtml too. A different spelling here would no longer
  // find the value in files already saved.
  unpackFlags(in.integer(u"RowSytleHdr", 0), h.rowStyle[0]);
  unpackFlags(in.integer(u"RowStyleGen", 0), h.rowStyle[1]);
  h.CellAlignT = in.range(u"CellAlignT", 0, 0, 4);
  h.CellAlignN = in.range(u"CellAlignN", 0, 0, 4);
  h.CellWrap = in.oneFlag(u"CellWrap");
  h.CellSize = in.range(u"CellSize", 6, 5, 7);
  h.UseTemplate = in.oneFlag(u"UseTemplate");
  h.Template = in.text(u"Template");
  h.TemplateTag = in.text(u"TemplateTag");
}

// Only a section that names a font replaces the request's font.
void readDisplayFont(RequestKeyReader& in, LuTfDisplayFont& font) {
  in.section(u"DisplayFont");
  const std::u16string name = in.text(u"Name");
  if (name.empty()) return;
  LuTfChooseFont choose{};
  LuTfLogFont log{};
  // Leaves one place for the terminator, which is already there because log starts zeroed. With an
  // array of 32 characters a longer name is cut to 31.
  const size_t chars = std::min(name.size(), std::size(log.lfFaceName) - 1);
  std::copy_n(name.begin(), chars, log.lfFaceName);
  choose.iPointSize = static_cast<int32_t>(in.integer(u"PointSize", 0));
  choose.rgbColors = in.integer(u"Color", 0);
  choose.nFontType = static_cast<uint16_t>(in.integer(u"Type", 0));
  // Signed numbers travel through the file interface as unsigned ones: a height of -12 is handed
  // to the writer as 4294967284, and this cast turns it back into -12.
  log.lfHeight = static_cast<int32_t>(in.integer(u"Height", 0));
  log.lfWidth = static_cast<int32_t>(in.integer(u"Width", 0));
  log.lfEscapement = static_cast<int32_t>(in.integer(u"Escapement", 0));
  log.lfOrientation = static_cast<int32_t>(in.integer(u"Orientation", 0));
  log.lfWeight = static_cast<int32_t>(in.integer(u"Weight", 0));
  log.lfItalic = static_cast<uint8_t>(in.integer(u"Italic", 0));
  log.lfUnderline = static_cast<uint8_t>(in.integer(u"UnderLn", 0));
  log.lfStrikeOut = static_cast<uint8_t>(in.integer(u"StrikeOut", 0));
  log.lfCharSet = static_cast<uint8_t>(in.integer(u"FCharSet", 0));
  log.lfOutPrecision = static_cast<uint8_t>(in.integer(u"OutPrecision", 0));
  log.lfClipPrecision = static_cast<uint8_t>(in.integer(u"ClipPrecision", 0));
  log.lfQuality = static_cast<uint8_t>(in.integer(u"Quality", 0));
  log.lfPitchAndFamily = static_cast<uint8_t>(in.integer(u"PitchAndFamily", 0));
  // Set releases the font the request had before.
  font.Set(choose, log);
}

// The three flags below fall back to a fresh defaults object and not to what p holds, so settings
// from an earlier load into the same request do not stand in for missing keys.
void readProperties(RequestKeyReader& in, LuTfRequestProperties& p) {
  const LuTfRequestProperties defaults;  // reads "HCYTFR.INI" again
  hcy::readSharedProperties(in, p, defaults, kAllDownloadWarnings);
  p.StoreDecFAsChar = in.flagOr(u"StoreDecFAsChar", defaults.StoreDecFAsChar);
  p.UseAlias = in.flagOr(u"UseAlias", defaults.UseAlias);
  p.SQLStmt = in.flagOr(u"SQLStmt", defaults.SQLStmt);
}

// ---------------------------------------------------------------------------------------------------

void writeClientInfo(RequestKeyWriter& out, const LuTfReceiveRequest& r) {
  out.section(u"ClientInfo");
  out.integer(u"OutputDevice", r.OutputDevice);
  out.integer(u"PCFileType", r.PCFileType);
  out.text(u"PCFile", r.PCFile);
  out.integer(u"CrtOpt", r.CrtOpt);
  out.flag(u"SaveFDF", r.SaveFDF);
  out.text(u"FDFFile", r.FDFFile);
  out.integer(u"FDFFormat", r.FDFFormat);
  out.integer(u"ConvType", r.ConvType);
  // Leaving out a zero loses nothing, because the reader takes 0 for a missing key.
  if (r.OtherCCSID != 0) out.integer(u"OtherCCSID", r.OtherCCSID);
  // Written from the same bit that FileOps carries in the next key, so the two agree when the file
  // is read back.
  out.flag(u"ASCIITruncation", r.FileOps & LuTfReceiveRequest::kFileOpsAsciiTruncation);
  out.integer(u"FileOps", r.FileOps);
}

// The six clauses go through the fold every time. SQLSelect does so only when it contains a CR or
// LF, so a statement on one line is stored character for character.
void writeSql(RequestKeyWriter& out, const LuTfSqlClauses& s) {
  out.section(u"SQL");
  out.text(u"Select", hcy::foldSqlClause(s.Select));
  out.text(u"Where", hcy::foldSqlClause(s.Where));
  out.text(u"OrderBy", hcy::foldSqlClause(s.OrderBy));
  out.text(u"GroupBy", hcy::foldSqlClause(s.GroupBy));
  out.text(u"Having", hcy::foldSqlClause(s.Having));
  out.text(u"JoinBy", hcy::foldSqlClause(s.JoinBy));
  // A statement typed on several lines is stored on one, as the clauses are: its line comments end
  // where their lines ended.
  const bool severalLines = s.SQLSelect.find_first_of(u"\r\n") != std::u16string::npos;
  out.text(u"SQLSelect", severalLines ? hcy::foldSqlClause(s.SQLSelect) : s.SQLSelect);
  out.flag(u"EnableGroup", s.EnableGroup);
  out.flag(u"MissingFields", s.MissingFields);
}

// Keeps the first character of the separator at most: ":" becomes "[:]", and a null or empty
// separator becomes "[]". The brackets keep a blank separator, "[ ]", distinct from none.
std::u16string bracketed(const char16_t* separator) {
  std::u16string text = u"[";
  if (separator && separator[0] != 0) text += separator[0];
  return text + u"]";
}

void writeOptions(RequestKeyWriter& out, const LuTfFormatOptions& o) {
  out.section(u"Options");
  out.flag(u"IgnoreDecErr", o.IgnoreDecErr);
  out.text(u"TimeSep", bracketed(o.timeSeparator));
  out.text(u"TimeFmt", o.timeFormat);
  out.text(u"DateSep", bracketed(o.dateSeparator));
  out.text(u"DateFmt", o.dateFormat);
  out.text(u"DecimalSep", o.decimalSeparator);
  out.integer(u"SortSeq", o.SortSeq);
  out.text(u"SortTable", o.SortTable);
  out.integer(u"Lang", o.Lang);
  out.text(u"LangID", o.LangID);
}

// The request is not const because looking up the default printer works on it. p refers into the
// same request, so the keys written after that call carry whatever it filled in.
void writePrinter(RequestKeyWriter& out, LuTfReceiveRequest& r) {
  LuTfPrinterOptions& p = r.printer;
  out.section(u"Printer");
  out.integer(u"LineLength", p.LineLength);
  out.flag(u"Truncate", p.Truncate);
  // Only the value 1 is stored as set; any other nonzero value is saved as 0. CellWrap in
  // writeHtml is treated the same way.
  out.flag(u"Headings", p.Headings == 1 ? 1 : 0);
  out.integer(u"PageLength", p.PageLength);
  // The lookup runs only when all three names are empty; a single name given is enough to keep
  // them as they are.
  if (p.Device.empty() && p.Driver.empty() && p.Output.empty()) luTfGetDefaultPrinter(&r);
  out.text(u"Device", p.Device);
  out.text(u"Driver", p.Driver);
  out.text(u"Output", p.Output);
  out.integer(u"Copies", p.Copies);
  out.integer(u"CPI", p.CPI);
  out.integer(u"LPI", p.LPI);
}

void writeHtml(RequestKeyWriter& out, const LuTfHtmlOptions& h) {
  out.section(u"HTML");
  out.flag(u"AutoSize", h.AutoSize);
  out.integer(u"AutoSizeKB", h.AutoSizeKB);
  out.flag(u"OverWrite", h.OverWrite);
  out.text(u"Charset", h.Charset);
  out.integer(u"ConvInd", h.ConvInd);
  out.text(u"Title", h.Title);
  out.flag(u"IncDateTime", h.IncDateTime);
  out.integer(u"DateTimeLoc", h.DateTimeLoc);
  out.integer(u"TabAlign", h.TabAlign);
  out.integer(u"TabRows", h.TabRows);
  out.integer(u"TabCols", h.TabCols);
  out.integer(u"TabBW", h.TabBW);
  out.integer(u"TabCS", h.TabCS);
  out.integer(u"TabCP", h.TabCP);
  out.integer(u"TabWidth", h.TabWidth);
  out.integer(u"TabWidthP", h.TabWidthP);
  // Rebuilds the number that readHtml takes apart. With tabMap0 = 1, tabMap1to6[0] = 1, choice 2
  // and form 4 the result is 0x383. Unlike packFlags, this code counts a flag only when it equals
  // 1.
  uint32_t tabMap = h.tabMap0 == 1 ? 1 : 0;
  for (size_t i = 0; i < std::size(h.tabMap1to6); ++i) {
    // Shifted by one more than the index, because bit 0 belongs to tabMap0.
    if (h.tabMap1to6[i] == 1) tabMap |= 1u << (i + 1);
  }
  if (h.tabMapChoice == 1) tabMap |= kTabMapChoice1;
  // Sets both bits, since the reader takes the second bit alone for choice 0.
  if (h.tabMapChoice == 2) tabMap |= kTabMapChoice1 | kTabMapChoice2;
  if (h.tabMapForm == 4) tabMap |= kTabMapForm4;
  out.integer(u"TabMap", tabMap);
  out.integer(u"CapAlign", h.CapAlign);
  out.integer(u"CapStyle", packFlags(h.capStyle));
  out.integer(u"CapSize", h.CapSize);
  out.flag(u"CapIncNum", h.CapIncNum);
  out.text(u"Caption", h.Caption);
  out.integer(u"RowAlignHdrV", h.rowAlignV[0]);
  out.integer(u"RowAlignHdrH", h.rowAlignH[0]);
  out.integer(u"RowAlignGenV", h.rowAlignV[1]);
  out.integer(u"RowAlignGenH", h.rowAlignH[1]);
  out.integer(u"RowSytleHdr", packFlags(h.rowStyle[0]));
  out.integer(u"RowStyleGen", packFlags(h.rowStyle[1]));
  out.integer(u"CellAlignT", h.CellAlignT);
  out.integer(u"CellAlignN", h.CellAlignN);
  out.flag(u"CellWrap", h.CellWrap == 1 ? 1 : 0);
  out.integer(u"CellSize", h.CellSize);
  out.flag(u"UseTemplate", h.UseTemplate);
  out.text(u"Template", h.Template);
  out.text(u"TemplateTag", h.TemplateTag);
}

void writeDisplayFont(RequestKeyWriter& out, const LuTfDisplayFont& font) {
  // Without a complete font nothing is written. On loading, a section without a name leaves the
  // request's font alone, so the absence carries over.
  if (!font.present || font.font == nullptr || font.font->lpLogFont == nullptr) return;
  const LuTfChooseFont& c = *font.font;
  const LuTfLogFont& l = *c.lpLogFont;
  out.section(u"DisplayFont");
  // The search is bounded by the array, so a face name that fills it without a terminator is still
  // copied correctly.
  const auto* faceEnd = std::find(std::begin(l.lfFaceName), std::end(l.lfFaceName), u'\0');
  out.text(u"Name", std::u16string(std::begin(l.lfFaceName), faceEnd));
  out.integer(u"PointSize", static_cast<uint32_t>(c.iPointSize));
  out.integer(u"Color", c.rgbColors);
  out.integer(u"Type", c.nFontType);
  out.integer(u"Height", static_cast<uint32_t>(l.lfHeight));
  out.integer(u"Width", static_cast<uint32_t>(l.lfWidth));
  out.integer(u"Escapement", static_cast<uint32_t>(l.lfEscapement));
  out.integer(u"Orientation", static_cast<uint32_t>(l.lfOrientation));
  out.integer(u"Weight", static_cast<uint32_t>(l.lfWeight));
  out.integer(u"Italic", l.lfItalic);
  out.integer(u"UnderLn", l.lfUnderline);
  out.integer(u"StrikeOut", l.lfStrikeOut);
  out.integer(u"FCharSet", l.lfCharSet);
  out.integer(u"OutPrecision", l.lfOutPrecision);
  out.integer(u"ClipPrecision", l.lfClipPrecision);
  out.integer(u"Quality", l.lfQuality);
  out.integer(u"PitchAndFamily", l.lfPitchAndFamily);
}

// The three flags written here are the ones readProperties reads itself; the others go through the
// shared pair of functions.
void writeProperties(RequestKeyWriter& out, const LuTfRequestProperties& p) {
  hcy::writeSharedProperties(out, p);
  out.flag(u"UseAlias", p.UseAlias);
  out.flag(u"SQLStmt", p.SQLStmt);
  out.flag(u"StoreDecFAsChar", p.StoreDecFAsChar);
}

}  // namespace

// luTfReadDownloadRequest uses the store directly after a true result, and its version as well, so
// true has to mean that both are usable.
bool luTfReadRequestVersion(LuTfIniFile* store) {
  return hcy::readRequestFileVersion(store, kHeadSection);
}

// Passes both output pointers on and loads no request, so it can be called without one.
uint32_t luTfReadRequestAutoRun(LuTfIniFile* store, uint32_t* autoRun, uint32_t* autoClose) {
  return hcy::readRequestFileAutoRun(store, kHeadSection, autoRun, autoClose);
}

// Overwrites the caller's request in place. Once the version has been read the result is
// kLuTfRequestFileOk, even if single keys held unusable values; the reporter is not used.
uint32_t luTfReadDownloadRequest(LuTfIniFile* store, LuTfMessageReporter* /*reporter*/,
                                 LuTfReceiveRequest* request) {
  if (request == nullptr || !luTfReadRequestVersion(store)) return kLuTfRequestFileNotRead;
  LuTfReceiveRequest& r = *request;
  RequestKeyReader in(*store, true);

  in.section(kHeadSection);
  r.Version = in.text(u"Version");
  in.section(u"HostInfo");
  std::u16string hostName = in.text(u"HostName");
  r.sql.HostFile = hcy::upperOutsideQuotes(in.text(u"HostFile"));
  hcy::takeHostAndDatabase(r, std::move(hostName), in.text(u"Database", u"*SYSBAS"));

  // The version comes from the store, not from r.Version read above, and selects the FileOps bits
  // to add.
  readClientInfo(in, r, store->version);
  readSql(in, r.sql);
  readOptions(in, r.formatOptions);
  readPrinter(in, r.printer);
  readHtml(in, r.html);
  readDisplayFont(in, r.displayFont);
  readProperties(in, r.properties);
  hcy::readLibraryList(in, r.properties.libraryList);
  return kLuTfRequestFileOk;
}

// Saving can change the caller's request: HostFile is replaced by its converted form, and the
// printer names may be filled in.
uint32_t luTfWriteDownloadRequest(LuTfIniFile* store, LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                                  uint32_t overwrite) {
  if (store == nullptr || request == nullptr) return kLuTfRequestFileNotWritten;
  // The target is checked before the first key is set, so a refusal leaves the store without any
  // of this request's keys.
  if (hcy::checkRequestFileTarget(*store, reporter, overwrite) != 0) return kLuTfRequestFileNotWritten;
  LuTfReceiveRequest& r = *request;
  RequestKeyWriter out(*store, true);

  out.section(kHeadSection);
  out.text(u"Version", r.Version);
  out.section(u"HostInfo");
  out.text(u"HostName", r.HostName);
  r.sql.HostFile = hcy::upperOutsideQuotes(std::move(r.sql.HostFile));
  out.text(u"HostFile", r.sql.HostFile);
  out.text(u"Database", r.properties.Database);

  writeClientInfo(out, r);
  writeSql(out, r.sql);
  writeOptions(out, r.formatOptions);
  // A request for another output device gets no printer keys from this save, so its printer
  // settings do not travel with the file.
  if (r.OutputDevice == 1) writePrinter(out, r);
  writeHtml(out, r.html);
  writeDisplayFont(out, r.displayFont);
  writeProperties(out, r.properties);
  hcy::writeLibraryList(out, r.properties.libraryList);
  // Comes last, when all keys are in the store; its result is the result of the whole save.
  return hcy::saveRequestFile(*store, r.Version);
}
