// File description files in the line form and the INI form: the handle, the writer and the reader.
#include "requests/fdf.hpp"

#include <cstring>
#include <new>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "requests/options.hpp"

namespace {

// Writes and reads descriptions of a PC file's fields, either as text lines (PCFDF, PCFT, PCFO,
// then one PCFL per field) or as INI sections. A LuTfFdfHandle carries the state from call to
// call: the open file with its read block for the lines, or an ini object, whose presence tells
// the later calls which form is in use. Writing runs luTfFdfAlloc, luTfFdfCreate, luTfFdfAddField
// for each field, luTfFdfClose and luTfFdfFree. Reading uses luTfFdfOpen and then luTfFdfReadField
// until it sets endOfFields. The format options travel as five numeric codes in a fixed order.
constexpr char16_t kHeadSection[] = u"Data Transfer File Description";
constexpr char16_t kOptionsSection[] = u"Options";
// The order is that of the option codes everywhere: in the handle, in takeOptionCodes, in the PCFO
// line and in the setters of applyOptionCodes. Moving an entry would store a code under another
// option's key.
constexpr const char16_t* kOptionKeys[hcy::kFdfOptionCount] = {u"TimeFormat", u"TimeSep", u"DateFormat",
                                                               u"DateSep", u"DcmlSep"};
// The value of form that selects the INI form in luTfFdfCreate; any other value gives the line
// form.
constexpr uint32_t kInitForm = 1;

// Numbers start at 1 and are padded to four digits, so the first field is in section F0001.
std::u16string fieldSection(uint32_t number) {
  return u"F" + hcy::widen(hcy::decimalPadded(number, 4));
}

// Both forms share this rule. A scale of 0 is left out because the readers take 0 when none is
// given; types 8, 9, 17 and 18 are written without a scale whatever the field holds.
bool hasScaleKey(uint32_t type, uint16_t scale) {
  return scale != 0 && type != 8 && type != 9 && type != 17 && type != 18;
}

// Unlike std::isspace this does not depend on the locale, and it accepts negative char values,
// which bytes above 0x7F can have.
bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips leading blanks and returns an empty string for a blank line. Since an indented word is
// found too, luTfFdfOpen also checks that the line itself starts with the keyword.
std::string firstWord(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && isWhite(line[b])) ++b;
  size_t e = b;
  while (e < line.size() && !isWhite(line[e])) ++e;
  return std::string(line.substr(b, e - b));
}

// The field's name as stored: at most 258 characters before the terminator.
std::u16string_view fieldName(const LuTfFieldDesc& f) {
  size_t n = 0;
  while (n + 1 < kLuTfFieldNameChars && f.name[n] != 0) ++n;
  // The view points into the field, so it must not outlive f.
  return std::u16string_view(f.name, n);
}

void setFieldName(LuTfFieldDesc* f, std::u16string_view name) {
  hcy::copyWide(f->name, kLuTfFieldNameChars, name);
}

// A short write counts as a failure, not just a write of nothing.
bool writeText(LuTfMessageReporter* reporter, LuTfFdfHandle* h, const std::string& text) {
  const uint32_t written = luTfFileWrite(h->file, reporter, text.data(), static_cast<uint32_t>(text.size()));
  return written == text.size();
}

// ---------------------------------------------------------------------------------------------------
// The line reader: CR LF ends a line; 0x1A or the end of the file ends the text. Lines are read whole,
// however long: a cut line would lose the length of a field with a long name.

bool nextByte(LuTfMessageReporter* reporter, LuTfFdfHandle* h, char* c, bool consume) {
  // The block is used up, or empty as after a reset, so the next one is read. Callers that only
  // look ahead may trigger this too.
  if (h->blockPos == h->block.size()) {
    // Must come before the resize: the old size moves blockStart on. After a full first block it
    // goes from 0 to 4096 while blockPos returns to 0, so their sum stays the position in the
    // file.
    h->blockStart += static_cast<uint32_t>(h->block.size());
    h->block.resize(4096);
    h->blockPos = 0;
    uint32_t got = 0;
    // A failed read (reported by the wrapper) is no end of the file: the reader fails with it.
    if (!luTfFileRead(h->file, reporter, h->block.data(), static_cast<uint32_t>(h->block.size()), &got)) {
      h->readFailed = true;
      got = 0;
    }
    // Shrinks the block to what was read, so that a short last block ends where its data ends.
    h->block.resize(got);
    if (got == 0) return false;
  }
  *c = h->block[h->blockPos];
  // Without consume the byte stays in place for the next call, which lets readLine look past a CR.
  if (consume) ++h->blockPos;
  return true;
}

// Returns true for an empty line ended by CR LF, and for a last line that lacks its CR LF. False
// means that no line is left or that reading failed; h->readFailed tells the two apart.
bool readLine(LuTfMessageReporter* reporter, LuTfFdfHandle* h, std::string* line) {
  line->clear();
  // Stays set after the end mark, so bytes behind 0x1A are not read as lines.
  if (h->endOfText) return false;
  // Tells an unfinished last line from nothing at all after the last CR LF.
  bool begun = false;
  char c;
  while (nextByte(reporter, h, &c, true)) {
    if (c == 0x1A) break;
    begun = true;
    char next;
    // Looking ahead loads the next block if needed, so a CR LF split over two blocks still ends
    // the line. A CR without LF, or an LF alone, is kept as part of the line.
    if (c == '\r' && nextByte(reporter, h, &next, false) && next == '\n') {
      ++h->blockPos;
      return true;
    }
    *line += c;
  }
  h->endOfText = true;
  // A line that a failed read cut short is no line.
  return begun && !h->readFailed;
}

// The next line that is not a comment (its first word begins with "*"); counts the lines read.
bool readContentLine(LuTfMessageReporter* reporter, LuTfFdfHandle* h) {
  // Leaves the result in h->line and h->keyword for the caller. A blank line has an empty keyword
  // and is returned as content; comment lines are skipped but still counted.
  while (readLine(reporter, h, &h->line)) {
    ++h->lineCounter;
    h->keyword = firstWord(h->line);
    if (h->keyword.empty() || h->keyword[0] != '*') return true;
  }
  h->keyword.clear();
  return false;
}

// The offset of the next byte to be consumed. The file's own pointer is already at the end of the
// loaded block, so it cannot serve for this.
uint32_t readerPosition(const LuTfFdfHandle* h) {
  return h->blockStart + static_cast<uint32_t>(h->blockPos);
}

// Emptying the block forces a fresh read from the new place. endOfText must be cleared as well:
// the line read before going back may have been the last one and may have set it. readFailed is
// kept, unlike in resetReader.
void setReaderPosition(LuTfFdfHandle* h, uint32_t position) {
  luTfFileSeek(h->file, static_cast<int32_t>(position), hcy::kFileBegin);
  h->block.clear();
  h->blockPos = 0;
  h->blockStart = position;
  h->endOfText = false;
}

// Clears the reader's state without seeking, so it fits a file that is about to be opened or has
// just been closed.
void resetReader(LuTfFdfHandle* h) {
  h->block.clear();
  h->blockPos = 0;
  h->blockStart = 0;
  h->endOfText = false;
  h->readFailed = false;
}

// ---------------------------------------------------------------------------------------------------

// The option codes of the options, as the head of a description carries them.
void takeOptionCodes(LuTfFdfHandle* h, const LuTfFormatOptions& o) {
  // A separator is passed as null when its format does not use one, so its code becomes 0 even if
  // the options hold a separator text.
  const char16_t* texts[hcy::kFdfOptionCount] = {o.timeFormat, o.timeIsHms ? o.timeSeparator : nullptr,
                                                 o.dateFormat, o.dateHasSeparator ? o.dateSeparator : nullptr,
                                                 o.decimalSeparator};
  for (int i = 0; i < hcy::kFdfOptionCount; ++i) {
    const uint16_t code = texts[i] ? hcy::fdfOptionCode(static_cast<hcy::FdfOption>(i), texts[i]) : 0;
    h->optionCodes[i] = code;
    std::memset(h->optionTexts[i], 0, sizeof(h->optionTexts[i]));
    // Code 3 is written as "3" and code 0 as "*", which parseOptionLine turns back into 0.
    const std::string text = code ? hcy::decimal(code) : "*";
    // The text was zeroed just before, and the copy leaves the last byte alone, so it stays
    // terminated.
    std::memcpy(h->optionTexts[i], text.data(), std::min(text.size(), sizeof(h->optionTexts[i]) - 1));
  }
}

// Applies the option codes read to the options; false (reported) for a code out of range.
bool applyOptionCodes(LuTfMessageReporter* reporter, LuTfFdfHandle* h,
                      const int64_t (&codes)[hcy::kFdfOptionCount], LuTfFormatOptions* options,
                      const char16_t* decimalText) {
  // All codes are checked before the first is stored, so a bad code leaves the options and the
  // handle's codes unchanged. The check also makes the cast to 16 bits below lossless.
  for (int i = 0; i < hcy::kFdfOptionCount; ++i) {
    if (codes[i] < 0 || codes[i] >= hcy::fdfOptionCount(static_cast<hcy::FdfOption>(i))) {
      hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadHead, true);
      return false;
    }
  }
  for (int i = 0; i < hcy::kFdfOptionCount; ++i) h->optionCodes[i] = static_cast<uint16_t>(codes[i]);
  using hcy::FdfOption;
  using hcy::fdfOptionText;
  options->SetTimeFormat(fdfOptionText(FdfOption::TimeFormat, h->optionCodes[0]));
  options->SetTimeSeparator(fdfOptionText(FdfOption::TimeSeparator, h->optionCodes[1]));
  options->SetDateFormat(fdfOptionText(FdfOption::DateFormat, h->optionCodes[2]));
  options->SetDateSeparator(fdfOptionText(FdfOption::DateSeparator, h->optionCodes[3]));
  options->SetDecimalSeparator(fdfOptionText(FdfOption::DecimalSeparator, h->optionCodes[4]));
  // For codes 0 and 3 the caller's decimal text replaces the separator set from the table in the
  // line above.
  if (h->optionCodes[4] == 0 || h->optionCodes[4] == 3) options->SetDecimalSeparator(decimalText);
  return true;
}

// The five numbers of a PCFO line after its keyword, "*" standing for 0.
bool parseOptionLine(std::string line, int64_t (&codes)[hcy::kFdfOptionCount]) {
  // Works on its own copy of the line, because the stars are overwritten. "PCFO 1,*,3,*,2" becomes
  // "PCFO 1,0,3,0,2" and gives the codes 1, 0, 3, 0, 2.
  for (char& c : line) {
    if (c == '*') c = '0';
  }
  // The caller has already matched the keyword PCFO, so the search cannot fail.
  size_t p = line.find("PCFO") + 4;
  for (int i = 0; i < hcy::kFdfOptionCount; ++i) {
    if (i > 0) {
      // The comma must follow the digits directly; blanks are accepted after it, not before it.
      // Text after the fifth number is ignored.
      if (p >= line.size() || line[p] != ',') return false;
      ++p;
    }
    while (p < line.size() && isWhite(line[p])) ++p;
    const size_t start = p;
    // A sign is accepted here; a negative code is turned down later by the range check in
    // applyOptionCodes.
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) ++p;
    const size_t digits = p;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
    if (p == digits) return false;
    codes[i] = hcy::fdfNumber(std::string_view(line).substr(start, p - start));
  }
  return true;
}

// PC file types a description may name.
bool validDescriptionType(int64_t type) {
  // The upper bound also lets the callers cast an accepted type to 16 bits without loss.
  return type >= 1 && type <= 24 && type != 7;
}

// Adds flags with OR, so f->flags must start at zero; luTfFdfReadField clears the whole field
// first. With pcFileType 1, a field of type 2 gets kLuTfFieldNumberAsText and one of type 3 gets
// nothing. The long group of types below marks every field nullable and varying.
void setFieldFlags(LuTfFieldDesc* f, uint32_t pcFileType) {
  const bool numberText = f->type == 2 || f->type == 21 || f->type == 17 || f->type == 18;
  switch (pcFileType) {
    case 1:
    case 21:
      if (numberText) f->flags |= kLuTfFieldNumberAsText;
      break;
    case 3:
    case 5:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 22:
      f->flags |= kLuTfFieldNullable | kLuTfFieldVarying;
      if (numberText) f->flags |= kLuTfFieldNumberAsText;
      break;
    case 8:
      if (f->type == 5 || f->type == 6) f->flags |= kLuTfFieldDecimalInType8;
      break;
    default:
      break;
  }
}

// Checks the handle's current field and, when it is valid, fills the caller's field with it.
bool takeField(LuTfMessageReporter* reporter, LuTfFdfHandle* h, std::u16string_view name,
               LuTfFieldDesc* out) {
  // Set before the check, so a refused field may still leave this member set in out.
  if (h->field.type == 17 || h->field.type == 18) out->isFloat = 1;
  // The check receives the field by reference, so the values are copied to out after it and not
  // before.
  if (!luTfFdfCheckField(reporter, h->pcFileType, name.size(), h->field)) return false;
  out->type = static_cast<uint16_t>(h->field.type);
  out->length = static_cast<uint64_t>(h->field.length);
  out->scale = static_cast<uint16_t>(h->field.scale);
  setFieldName(out, name);
  setFieldFlags(out, h->pcFileType);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

LuTfFdfIniFile::LuTfFdfIniFile(std::u16string_view path) : LuTfIniFile(nullptr) {
  // Only the path is kept here. luTfFdfOpen loads the contents separately, and nothing is saved
  // before Finish.
  fileName.assign(path);
}

// Saves a changed description that nobody finished, but the error code is lost here. luTfFdfClose
// and luTfFdfFree therefore call Finish themselves.
LuTfFdfIniFile::~LuTfFdfIniFile() {
  if (modified && !finished_) Finish();
}

uint32_t LuTfFdfIniFile::Finish() {
  // Set before saving, so the destructor does not try again after a failed save.
  finished_ = true;
  // Adding fields leaves currentSection at the last field, so it has to go back to the head. The
  // count is written here because it is final only once all fields have been added.
  currentSection = kHeadSection;
  SetInt(u"FieldCount", fieldCount);
  return Save(fileName, true);
}

// ---------------------------------------------------------------------------------------------------

bool luTfFdfCheckField(LuTfMessageReporter* reporter, uint32_t pcFileType, size_t nameLength,
                       hcy::FdfField& field) {
  const uint32_t message = hcy::checkFdfField(pcFileType, nameLength, field);
  if (message != 0) hcy::reportFdfMessage(reporter, message);
  return message == 0;
}

// The INI form builds its keys in memory and leaves the disk alone until Finish. The line form
// creates the file at once, replacing an existing one, and writes its three head lines. After a
// failed write the file stays open until luTfFdfClose or luTfFdfFree.
bool luTfFdfCreate(LuTfMessageReporter* reporter, LuTfFdfHandle* h, uint16_t pcFileType,
                   const LuTfFormatOptions& options, const char16_t* path, uint32_t form) {
  if (h == nullptr || path == nullptr) return false;
  h->pcFileType = pcFileType;
  takeOptionCodes(h, options);
  if (form == kInitForm) {
    h->ini = std::make_unique<LuTfFdfIniFile>(path);
    LuTfFdfIniFile& ini = *h->ini;
    ini.currentSection = kHeadSection;
    ini.SetInt(u"Version", 2);
    ini.SetInt(u"FileType", pcFileType);
    ini.currentSection = kOptionsSection;
    for (int i = 0; i < hcy::kFdfOptionCount; ++i) ini.SetInt(kOptionKeys[i], h->optionCodes[i]);
    return true;
  }
  if (!luTfFileOpen(h->file, reporter, path, hcy::kGenericWrite, 0, hcy::kCreateAlways, 0)) return false;
  // Joins the stored texts with commas, for example "1,*,3,*,2".
  std::string options5;
  for (int i = 0; i < hcy::kFdfOptionCount; ++i) {
    if (i > 0) options5 += ',';
    options5 += h->optionTexts[i];
  }
  const std::string lines[] = {"PCFDF\r\n", "PCFT " + hcy::decimal(pcFileType) + "\r\n",
                               "PCFO " + options5 + "\r\n"};
  for (const std::string& line : lines) {
    if (!writeText(reporter, h, line)) return false;
    ++h->lineCounter;
  }
  return true;
}

bool luTfFdfAddField(LuTfMessageReporter* reporter, LuTfFdfHandle* h, const LuTfFieldDesc& field,
                     uint32_t codePageOption) {
  if (h == nullptr) return false;
  uint32_t type = field.type;
  uint64_t length = field.length;
  // In a file of type 21 a field of type 2 is described as type 21 with twice the length, so 10
  // becomes 20, unless codePageOption is 4. Only local copies change; the caller's field stays as
  // it is.
  if (h->pcFileType == 21 && codePageOption != 4 && type == 2) {
    type = 21;
    length *= 2;
  }
  const std::u16string_view name = fieldName(field);
  if (h->ini) {
    LuTfFdfIniFile& ini = *h->ini;
    // Counted up before use, so the first field goes to F0001 and Finish finds the total here.
    ++ini.fieldCount;
    ini.currentSection = fieldSection(ini.fieldCount);
    ini.SetString(u"Name", name);
    ini.SetInt(u"Type", type);
    ini.SetInt(u"Length", static_cast<uint32_t>(length));
    if (hasScaleKey(type, field.scale)) ini.SetInt(u"Scale", field.scale);
    return true;
  }
  // Names in the line form are stored in the OEM code page, and luTfFdfReadField converts them
  // back from the same page.
  std::string oemName;
  hcy::codePages().fromUtf16(hcy::kCpOemcp, name, &oemName);
  // A name with a blank or a double quote (an alias such as My Name) is written quoted, quotes inside
  // doubled, so that the field line reads back; a name given quoted is written as it is.
  const bool delimited = oemName.size() >= 2 && oemName.front() == '"' && oemName.back() == '"';
  if (!delimited && oemName.find_first_of(" \"") != std::string::npos) {
    std::string quoted = "\"";
    for (char c : oemName) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    oemName = quoted + "\"";
  }
  // A field AMOUNT of type 5, length 9 and scale 2 gives "PCFL AMOUNT 5 9/2"; with scale 0 the
  // part from the slash on is missing.
  std::string line = "PCFL " + oemName + " " + hcy::decimal(type) + " " + hcy::decimalUnsigned(length);
  if (hasScaleKey(type, field.scale)) line += "/" + hcy::decimal(field.scale);
  // A name the line cannot hold as one token (a line break) would make a description that no upload
  // reads: refused, as the reader refuses the line.
  std::vector<std::string> tokens;
  // Uses the same splitter as the reader and wants the name back unchanged, quotes included. This
  // happens before anything is written, so a refused field leaves no partial line in the file.
  if (oemName.find_first_of("\r\n") != std::string::npos || !hcy::splitFdfFieldLine(line, &tokens) ||
      tokens.size() < 4 || tokens[1] != oemName) {
    hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadFieldLine);
    return false;
  }
  line += "\r\n";
  if (!writeText(reporter, h, line)) return false;
  ++h->lineCounter;
  return true;
}

// ---------------------------------------------------------------------------------------------------

HCY_API LuTfFdfHandle* luTfFdfAlloc(LuTfMessageReporter* reporter) {
  // The nothrow form turns a lack of memory into a null result and a message instead of an
  // exception. The handle is released with luTfFdfFree.
  auto* h = new (std::nothrow) LuTfFdfHandle();
  if (h == nullptr) hcy::reportFdfMessage(reporter, hcy::kFdfMsgNoMemory);
  return h;
}

// Returns 1 for success and 0 for failure or a null handle, the opposite sense of luTfFdfFree,
// where 0 means no error. The handle itself stays allocated and can be opened again.
HCY_API uint32_t luTfFdfClose(LuTfMessageReporter* reporter, LuTfFdfHandle* h) {
  if (h == nullptr) return 0;
  if (h->ini) {
    // A description that could not be saved fails its download: the upload would find none, or an old one.
    const uint32_t error = h->ini->modified ? h->ini->Finish() : 0;
    // Copied first, because the reset on the next line destroys the object that owns the name.
    const std::u16string path = h->ini->fileName;
    h->ini.reset();
    if (error != 0) {
      hcy::reportFdfSaveError(reporter, error, path);
      return 0;
    }
    return 1;
  }
  uint32_t result = 1;
  // The end mark belongs only in a file opened for writing. If it cannot be written the result is
  // 0, but the file is still closed.
  if (h->file.isOpen() && (h->file.access & hcy::kGenericWrite)) {
    static constexpr char kEndMark = 0x1A;
    if (luTfFileWrite(h->file, reporter, &kEndMark, 1) != 1) result = 0;
  }
  luTfFileClose(h->file);
  resetReader(h);
  return result;
}

// Closes an open file without adding the end mark, so a description written as lines should go
// through luTfFdfClose first. After that call the ini object is gone and nothing is saved twice.
HCY_API uint32_t luTfFdfFree(LuTfMessageReporter* reporter, LuTfFdfHandle* h) {
  if (h == nullptr) return 0;
  luTfFileClose(h->file);
  uint32_t error = 0;
  if (h->ini && h->ini->modified) {
    // Called here and not left to the destructor, so that the error can be reported and returned.
    error = h->ini->Finish();
    if (error != 0) hcy::reportFdfSaveError(reporter, error, h->ini->fileName);
  }
  delete h;
  return error;
}

// Tries the line form first: if the first content line is not PCFDF, the file is closed and loaded
// again as INI. After success the handle stands at the first field, and pcFileType, if given,
// holds the file's type.
HCY_API uint32_t luTfFdfOpen(LuTfMessageReporter* reporter, LuTfFdfHandle* h, uint16_t* pcFileType,
                             LuTfFormatOptions* options, const char16_t* path,
                             const char16_t* decimalSeparator) {
  if (h == nullptr || options == nullptr || path == nullptr) return 0;
  const char16_t* decimalText = decimalSeparator && decimalSeparator[0] ? decimalSeparator : u".";
  resetReader(h);
  // An ini object left in the handle would make luTfFdfReadField take the INI path. Dropping it
  // also saves a changed description that was not finished.
  h->ini.reset();
  if (!luTfFileOpen(h->file, reporter, path, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0)) {
    hcy::reportFdfMessage(reporter, hcy::kFdfMsgCannotOpen);
    return 0;
  }
  h->lineCounter = 1;

  // Both tests are needed: an indented "PCFDF" fails the first and "PCFDFX" fails the second.
  if (readContentLine(reporter, h) && h->line.rfind("PCFDF", 0) == 0 && h->keyword == "PCFDF") {
    // The line form.
    if (!readContentLine(reporter, h) || h->line.rfind("PCFT", 0) != 0 || h->keyword != "PCFT") {
      hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadHead);
      return 0;
    }
    std::string_view rest = std::string_view(h->line).substr(4);
    while (!rest.empty() && isWhite(rest.front())) rest.remove_prefix(1);
    // Requires a digit straight after the blanks, so a signed type is refused.
    const bool hasNumber = !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
    const int64_t type = hcy::fdfNumber(rest);
    if (!hasNumber || !validDescriptionType(type)) {
      hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadHead);
      return 0;
    }
    h->pcFileType = static_cast<uint16_t>(type);
    if (pcFileType) *pcFileType = h->pcFileType;

    // The defaults come first and the codes, if there are any, are applied over them.
    options->SetDefaults();
    // Remembered because the PCFO line is optional and can be recognised only by reading it.
    const uint32_t afterType = readerPosition(h);
    const uint16_t linesBefore = h->lineCounter;
    // A description that ends right after PCFT is refused, not taken as one without fields.
    if (!readContentLine(reporter, h)) {
      hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadHead);
      return 0;
    }
    if (h->keyword != "PCFO") {
      // No options line: the options keep their defaults and this line is the first field.
      setReaderPosition(h, afterType);
      // The line will be read again as a field and counted then.
      h->lineCounter = linesBefore;
      return 1;
    }
    int64_t codes[hcy::kFdfOptionCount] = {};
    if (!parseOptionLine(h->line, codes)) {
      hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadHead, true);
      return 0;
    }
    return applyOptionCodes(reporter, h, codes, options, decimalText) ? 1 : 0;
  }

  // The INI form.
  luTfFileClose(h->file);
  resetReader(h);
  h->ini = std::make_unique<LuTfFdfIniFile>(path);
  LuTfFdfIniFile& ini = *h->ini;
  const uint32_t loaded = ini.Load(path);
  // An invalid-data result does not stop the reading; the FileType test below then decides whether
  // the contents can be used.
  if (loaded != 0 && loaded != hcy::kErrorInvalidData) {
    hcy::reportFdfMessage(reporter, hcy::kFdfMsgCannotOpen);
    return 0;
  }
  ini.currentSection = kHeadSection;
  uint32_t fileType = 0;
  // A missing key yields all ones, which the signed cast below turns into -1, outside the range 1
  // to 24.
  ini.GetInt(u"FileType", static_cast<uint32_t>(-1), &fileType);
  if (!validDescriptionType(static_cast<int32_t>(fileType))) {
    // Missing, or a number no PC file type has (it would not fit the 16 bits that carry it).
    hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadFieldLine);
    return 0;
  }
  h->pcFileType = static_cast<uint16_t>(fileType);
  if (pcFileType) *pcFileType = h->pcFileType;
  uint32_t unused = 0;
  ini.GetInt(u"Version", 0, &unused);
  ini.GetInt(u"FieldCount", 0, &ini.fieldCount);
  ini.currentSection = kOptionsSection;
  int64_t codes[hcy::kFdfOptionCount] = {};
  for (int i = 0; i < hcy::kFdfOptionCount; ++i) {
    uint32_t v = 0;
    // A missing key counts as code 1 here, whereas "*" in the line form means 0.
    ini.GetInt(kOptionKeys[i], 1, &v);
    // The signed cast makes a value above 2147483647 negative, and the range check then refuses
    // it.
    codes[i] = static_cast<int32_t>(v);
  }
  return applyOptionCodes(reporter, h, codes, options, decimalText) ? 1 : 0;
}

// Returns 1 both for a field and for the end, so a caller has to look at endOfFields before using
// out. A result of 0 means an error.
HCY_API uint32_t luTfFdfReadField(LuTfMessageReporter* reporter, LuTfFdfHandle* h, LuTfFieldDesc* out,
                                  uint32_t* endOfFields) {
  if (h == nullptr || out == nullptr || endOfFields == nullptr) return 0;
  *endOfFields = 0;
  // Clears out completely, so flags left from the previous field cannot mix with those that
  // setFieldFlags adds.
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  h->nameToken.clear();
  h->field = {};

  if (h->ini) {
    LuTfFdfIniFile& ini = *h->ini;
    ++ini.nextField;
    ini.currentSection = fieldSection(ini.nextField);
    uint32_t type = 0, length = 0, scale = 0;
    ini.GetInt(u"Type", 0, &type);
    // The end is found by a Type that is missing or 0, not by FieldCount, so a gap in the
    // numbering ends the list. Setting nextField to 0 makes the next call start again at F0001.
    if (type == 0) {
      ini.nextField = 0;
      *endOfFields = 1;
      return 1;
    }
    std::u16string name;
    ini.GetString(u"Name", &name);
    // Cut before the check, so that the length checked is the length stored.
    if (name.size() > kLuTfFieldNameChars - 1) name.resize(kLuTfFieldNameChars - 1);
    ini.GetInt(u"Length", 0, &length);
    ini.GetInt(u"Scale", 0, &scale);
    h->field = {static_cast<int32_t>(type), static_cast<int32_t>(length), static_cast<int32_t>(scale)};
    return takeField(reporter, h, name, out) ? 1 : 0;
  }

  if (!readContentLine(reporter, h)) {
    // The read has already reported its failure. Returning 0 keeps a description that was cut
    // short from passing as complete.
    if (h->readFailed) return 0;
    *endOfFields = 1;
    return 1;
  }
  if (h->line.rfind("PCFT", 0) == 0) {
    hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadHead);
    return 0;
  }
  std::vector<std::string> tokens;
  // At least four tokens are needed: keyword, name, type and length; a fifth is the scale. A blank
  // line is refused here, since readContentLine returns it as content.
  if (!hcy::splitFdfFieldLine(h->line, &tokens) || tokens.size() < 4 || tokens[0] != "PCFL") {
    hcy::reportFdfMessage(reporter, hcy::kFdfMsgBadFieldLine);
    return 0;
  }
  h->nameToken = tokens[1];
  h->field = {hcy::fdfNumber(tokens[2]), hcy::fdfNumber(tokens[3]),
              tokens.size() > 4 ? hcy::fdfNumber(tokens[4]) : 0};
  // The name's length counts its characters, as the field's name holds them: a double-byte page takes
  // more bytes than characters.
  std::u16string name;
  hcy::codePages().toUtf16(hcy::kCpOemcp, h->nameToken, &name);
  return takeField(reporter, h, name, out) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------

namespace hcy {

// Without a reporter nothing is said. In API mode the message goes to the reporter, but an option
// error does so only if no code has been recorded yet. Every other case shows a message box.
void reportFdfMessage(LuTfMessageReporter* reporter, uint32_t messageId, bool optionError) {
  if (reporter == nullptr) return;
  if (reporter->IsApiMode() && (!optionError || reporter->LastCode() == 0)) {
    reporter->ReportMessage(kMessageClassError, messageId, u"HCYTFMSG.DLL", fdfMessageCode(messageId),
                            nullptr);
  } else {
    luTfShowMessage(reporter->OwnerWindow(), messageId, kCaptionDataTransfer, kBoxError);
  }
}

// Takes the system error code that Finish returned, not one of the message numbers used by
// reportFdfMessage.
void reportFdfSaveError(LuTfMessageReporter* reporter, uint32_t error, std::u16string_view path) {
  reportOrShowSystemError(reporter, error, path);
}

}  // namespace hcy
