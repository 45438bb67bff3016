// The download side of BIFF5/7 workbooks: set-up, cells into temporary files, the assembly of the
// workbook stream at close, the summary information, and the error report. The reading side is in
// biff5_read.cpp.
#include "pcfiles/formats/biff5.hpp"
#include "pcfiles/formats/biff_common.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "foundation/codepage_options.hpp"
#include "foundation/fcv_dbcs.hpp"
#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "platform/codepages.hpp"
#include "platform/converters.hpp"
#include "platform/core.hpp"
#include "platform/profile.hpp"
#include "platform/win32_error.hpp"

namespace {

using hcy::BiffRecord;

// Writes downloaded rows as a BIFF5 workbook inside a compound file, in two phases. While rows
// arrive, WriteCell turns values into NUMBER and LABEL records and collects them, sheet by sheet,
// in temporary files; the Book stream is made later, by Close. Close writes the workbook globals
// with placeholder BOUNDSHEET records, then FinishBook adds the sheets in order and goes back to
// fill in positions that were unknown before. The methods share record_, currentSheet_ and the
// position of stream_, so a record must be written before the next one is started, and a jump back
// needs a seek forward again.
constexpr uint32_t kModeCreate = hcy::kStgmCreate | hcy::kStgmShareExclusive | hcy::kStgmReadWrite;  // 0x1012
// Both kinds of cell record name this format by its position in kXfs: entry 15, the one whose type
// word is not 0xFFF5. Inserting or moving entries in front of it would give every written cell
// another format.
constexpr uint16_t kCellXf = 15;
constexpr uint32_t kMsgFieldType = 12;
constexpr size_t kTempBuffer = 65536;
// A compound file keeps streams shorter than 4096 bytes in its mini stream; both streams written
// here are padded to at least this size and so stay in ordinary sectors.
constexpr uint32_t kMinStream = 4096;
constexpr uint32_t kRowsPerBlock = LuTfBiffSheetTemp::kRowsPerBlock;
constexpr char kProduct[] = "Halcyra";
// The low word of the system version put into the property set: major 10, minor 0.
constexpr uint16_t kSystemVersion = 0x000A;

const uint8_t kWorkbookClass[16] = {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const char16_t kBookStream[] = u"Book";
const char16_t kSummaryStream[] = u"\x05SummaryInformation";

// The parts in which the XF records differ; WriteGlobals adds the bytes that are the same in all
// of them.
struct XfEntry {
  uint16_t font, format, type;
  uint8_t attributes;
};
const XfEntry kXfs[21] = {
    {0, 0, 0xFFF5, 0x00}, {1, 0, 0xFFF5, 0xF4}, {1, 0, 0xFFF5, 0xF4}, {2, 0, 0xFFF5, 0xF4},
    {2, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4},
    {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4},
    {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4}, {0, 0, 0xFFF5, 0xF4}, {0, 0, 0x0001, 0x00},
    {5, 43, 0xFFF5, 0xF8}, {5, 41, 0xFFF5, 0xF8}, {5, 44, 0xFFF5, 0xF8}, {5, 42, 0xFFF5, 0xF8},
    {5, 9, 0xFFF5, 0xF8},
};

using hcy::biff::narrowTextPage;
using hcy::biff::windowsPageOf;

// Drive, folders and extension off a file name (either separator).
std::u16string stemOf(std::u16string_view path) {
  // The drive and folders go before the dot is looked for, so a dot in a folder name cannot cut
  // the result: "C:/a.b/orders" gives "orders". Just the last extension is dropped ("a.tar.gz"
  // gives "a.tar"), and a name such as ".txt" gives an empty text.
  if (path.size() >= 2 && path[1] == u':') path.remove_prefix(2);
  const size_t slash = path.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.rfind(u'.');
  if (dot != std::u16string_view::npos) path = path.substr(0, dot);
  return std::u16string(path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The temporary worksheet file.

LuTfBiffSheetTemp::~LuTfBiffSheetTemp() {
  // The file is closed before it is removed, because Windows does not normally delete a file that
  // is still open. An empty name means that no file was made, so there is nothing to remove.
  if (file != hcy::kInvalidFileHandle) hcy::files().close(file);
  if (!name.empty()) hcy::files().remove(name);
}

// Moves the buffer to the end of the file. `flushed` grows only after a complete write, since
// WriteSheetCells uses it as the border between the bytes in the file and those still in
// `pending`. A short write counts as a full disk, and the error is set here so that the caller's
// lastError() has a code to report.
bool LuTfBiffSheetTemp::flush() {
  if (pending.empty()) return true;
  uint32_t put = 0;
  if (!hcy::files().write(file, pending.data(), static_cast<uint32_t>(pending.size()), &put)) return false;
  if (put != pending.size()) {
    hcy::setLastError(hcy::kErrorDiskFull);
    return false;
  }
  flushed += put;
  pending.clear();
  return true;
}

// The buffer is emptied before it would pass 65536 bytes: with 65000 bytes pending, 600 more flush
// first and then stand alone in the buffer. One call's bytes are not split, but a record's header
// and body come in two calls, so the header can lie in the file while the body is still pending.
bool LuTfBiffSheetTemp::append(const void* bytes, size_t n) {
  if (pending.size() + n > kTempBuffer && !flush()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  pending.insert(pending.end(), p, p + n);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Set-up.

LuTfBiffFile::LuTfBiffFile(LuTfPcFileHandle& handle) : handle_(handle) {
  decimalChar_ = handle.decimalChar ? handle.decimalChar : '.';
}

LuTfBiffFile::~LuTfBiffFile() {
  sheets_.clear();  // every temporary file left by a failed download goes
  currentSheet_ = nullptr;
  ReleaseStorage();
}

// Prepares the object for writing. upload_ has to be null here, because Close takes a set upload_
// as the sign that there is no workbook to assemble. A null request leaves the code pages and the
// cut rule as they were.
void LuTfBiffFile::takeDownloadRequest(LuTfMessageReporter* reporter, LuTfReceiveRequest* request) {
  reporter_ = reporter;
  download_ = request;
  upload_ = nullptr;
  if (request == nullptr) return;
  pcFileName_ = request->PCFile;
  const uint32_t option = request->ConvType;
  switch (option) {
    case 0: codePage_ = hcy::oemCcsid() ? hcy::oemCcsid() : 500; break;
    case 1: codePage_ = hcy::ansiCcsid() ? hcy::ansiCcsid() : 1202; break;
    case 3: codePage_ = request->OtherCCSID ? request->OtherCCSID : 1202; break;
    default: codePage_ = 1202; break;
  }
  // The LABEL bytes come in the PC code page of the request's option; readers decode them by the
  // CODEPAGE record, so it names that page.
  const uint32_t page = narrowTextPage(option, request->OtherCCSID);
  // Readers of this form know the CODEPAGE values of the Windows and DOS pages only: 65001 or 28605
  // makes some refuse the file, and others read 1200 labels wrong. Text in another page (UTF-8, a given
  // ISO page) is written in the ANSI page instead, which the workbook declares.
  const auto known = [](uint32_t p) { return p >= 300 && p <= 1999 && p != hcy::kCpUtf16Le && p != hcy::kCpUtf16Be; };
  const uint32_t ansi = windowsPageOf(hcy::ansiCcsid());
  // Nonzero when label bytes must be converted before they are written. Page 65001 is outside 300
  // to 1999, so it is kept here and the workbook declares the ANSI page, or 1252 when that is not
  // a known page either. Page 850 is known: this stays 0 and the workbook declares 850. For page 0
  // nothing is converted and 1252 is declared.
  labelsFromPage_ = page != 0 && !known(page) && page != hcy::kCpUtf16Le && page != hcy::kCpUtf16Be ? page : 0;
  if (labelsFromPage_ != 0)
    workbookCodePage_ = known(ansi) ? ansi : 1252;
  else
    workbookCodePage_ = known(page) ? page : 1252;
  SetCutRule(reporter, request->properties.ShowWarnings);
}

// A text too long for a LABEL may be cut without asking when the request accepts data warnings.
void LuTfBiffFile::SetCutRule(LuTfMessageReporter* reporter, uint32_t showWarnings) {
  // Set in advance, so the flag already holds the answer when WriteCell hands its address to
  // biffAcceptCut for the first text over 255 bytes.
  cutAccepted_ = hcy::acceptsDataWarnings(reporter, showWarnings) ? 1 : 0;
}

// The counterpart for reading: with upload_ set, Close just releases the storage and writes
// nothing into the caller's file.
void LuTfBiffFile::takeUploadRequest(LuTfMessageReporter* reporter, LuTfSendRequest* request) {
  reporter_ = reporter;
  upload_ = request;
  download_ = nullptr;
  if (request == nullptr) return;
  pcFileName_ = request->PCFile;
  convertDates_ = request->properties.ConvertExcelDateTime;
  numbersAsText_ = request->properties.AllowNumericsInChar;
  textPage_ = narrowTextPage(request->ConvType, request->OtherCCSID);
  SetCutRule(reporter, request->properties.ShowWarnings);
}

// ---------------------------------------------------------------------------------------------------
// The layer's operations.

bool LuTfBiffFile::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool /*replace*/) {
  // The layer's operations each store the reporter they are given before any work, since
  // ReportError takes it from reporter_ and not from an argument. An empty name keeps the PCFile
  // taken from the request, and a negative field count is passed on as 0.
  reporter_ = reporter;
  if (name && *name) pcFileName_ = name;
  decimalChar_ = handle_.decimalChar ? handle_.decimalChar : '.';
  return Create(static_cast<uint32_t>(std::max<int32_t>(handle_.fieldCount(), 0)));
}

bool LuTfBiffFile::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  reporter_ = reporter;
  if (name && *name) pcFileName_ = name;
  decimalChar_ = handle_.decimalChar ? handle_.decimalChar : '.';
  return Open(static_cast<uint32_t>(std::max<int32_t>(handle_.fieldCount(), 0)));
}

bool LuTfBiffFile::writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                              uint32_t column, uint32_t row, bool decFloatAsText) {
  reporter_ = reporter;
  return WriteCell(field, value, column, row, decFloatAsText);
}

bool LuTfBiffFile::readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                             uint32_t column, uint32_t row, LuTfSendRequest* /*request*/, uint32_t mode) {
  reporter_ = reporter;
  return ReadCell(value, field, status, column, callerRows_.sheetRow(row), mode);
}

bool LuTfBiffFile::checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool /*skip*/,
                                 bool* namesRow) {
  reporter_ = reporter;
  const bool ok = CheckHeaderRow(names, namesRow);
  // The finding enters callerRows_ only until its `started` flag is set; readField maps the
  // caller's rows through callerRows_, so a later check must not change it between two reads.
  if (ok && !callerRows_.started) callerRows_.namesRow = *namesRow;
  return ok;
}

// Nothing has to be skipped: readField addresses a cell by row and column and does not read on
// from a position in a text.
bool LuTfBiffFile::skipRestOfRecord(LuTfMessageReporter* /*reporter*/) { return true; }

bool LuTfBiffFile::closeFile(LuTfMessageReporter* reporter, uint32_t endCode) {
  reporter_ = reporter;
  return Close(endCode);
}

// ---------------------------------------------------------------------------------------------------
// Download.

bool LuTfBiffFile::Create(uint32_t fieldCount) {
  // At least 1, because WriteDbCell divides by the field count to get the rows of a block back.
  fieldCount_ = std::max<uint32_t>(fieldCount, 1);
  const hcy::HResult hr = hcy::storage().createDocfile(pcFileName_, kModeCreate, &storage_);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  hcy::ClassId id;
  std::memcpy(id.bytes, kWorkbookClass, 16);
  (void)storage_->setClass(id);
  return NewSheet();
}

bool LuTfBiffFile::NewSheet() {
  // A full sheet's cells wait in its file, not in memory, until the close.
  if (currentSheet_ != nullptr) {
    // A failed flush ends the step while the old sheet is still the current one; no new sheet has
    // been added yet.
    if (!currentSheet_->flush()) {
      ReportError(hcy::lastError());
      return false;
    }
    // The swap with an empty vector gives the memory back; clear() would keep the capacity for as
    // long as the sheet waits for Close.
    std::vector<uint8_t>().swap(currentSheet_->pending);
  }
  auto sheet = std::make_unique<LuTfBiffSheetTemp>();
  // A file of our own in the temporary folder, mode 0600: the cells are host data.
  if (!hcy::files().createTempFile(u"", u"dte", &sheet->name)) {
    // With the name emptied, the destructor of `sheet` does not try to delete a file that was not
    // created.
    sheet->name.clear();
    ReportError(hcy::lastError());
    return false;
  }
  sheet->file = hcy::files().open(sheet->name, hcy::kGenericRead | hcy::kGenericWrite, hcy::kFileShareRead,
                                  hcy::kCreateAlways);
  if (sheet->file == hcy::kInvalidFileHandle) {
    ReportError(hcy::lastError());
    return false;  // the destructor deletes the file
  }
  // Reached only with an open file. sheets_ owns the sheet and currentSheet_ merely points to it;
  // the pointer stays valid when the vector grows, because the vector moves the owning pointers
  // and not the sheets.
  currentSheet_ = sheet.get();
  sheets_.push_back(std::move(sheet));
  return true;
}

uint32_t LuTfBiffFile::GetSheetRowCount() const {
  return currentSheet_ ? currentSheet_->rows : 0;
}

bool LuTfBiffFile::WriteCell(const LuTfFieldDesc& field, const void* value, uint32_t column, uint32_t /*row*/,
                             bool decFloatAsText) {
  if (currentSheet_ == nullptr) return false;
  // Column 0 is what begins a row, so the caller has to pass it for each row, even when its value
  // is null; the test for null comes after this for that reason. The caller's own row number is
  // ignored: the first row of a second sheet is row 0 again.
  if (column == 0) {
    currentSheet_->beginRow();
    // Cells carry the row of the sheet that their ROW record gets: the rows begun in this sheet.
    currentRow_ = currentSheet_->rows - 1;
  }
  // A null value writes no record, so its cell is simply absent. WriteSheetCells must therefore
  // cope with rows that have few cells or none.
  if (field.nullIndicator) return true;
  const uint8_t* bytes = static_cast<const uint8_t*>(value);
  size_t length = static_cast<size_t>(field.valueLength);
  bool label = false;
  double number = 0.0;
  switch (field.type) {
    case kLuTfFieldChar:
      label = true;
      break;
    case kLuTfFieldNumericText:
      // A text that holds no number is kept as a label rather than written as a 0 that was never there.
      label = !hcy::biff::numberFromText(std::string_view(reinterpret_cast<const char*>(bytes), length),
                                         static_cast<char>(decimalChar_), &number);
      break;
    case kLuTfFieldFloat4: {
      float f;
      // Copied byte by byte because the value buffer need not be aligned for a float or a double.
      std::memcpy(&f, bytes, 4);
      number = f;
      break;
    }
    case kLuTfFieldFloat8:
      std::memcpy(&number, bytes, 8);
      break;
    case kLuTfFieldDecFloat:
      if (decFloatAsText)
        label = true;
      else
        std::memcpy(&number, bytes, 8);
      break;
    default:
      hcy::reportOrShow(reporter_, kMsgFieldType, kLuTfRcFieldTypeNotAllowed);
      return false;
  }
  if (!label) {
    // The body is row, column, format and the 8-byte value, 14 bytes in all. The row must stay the
    // first field, in this record as in the LABEL below: WriteSheetCells finds the cells of a row
    // by it.
    record_.start(kNumber);
    record_.add16(static_cast<uint16_t>(currentRow_));
    record_.add16(static_cast<uint16_t>(column));
    record_.add16(kCellXf);
    record_.addF64(number);
    return WriteTempRecord();
  }
  // Holds the converted text. `bytes` may point into it from here on, so it has to live until the
  // record has been filled.
  std::string shorter;
  if (labelsFromPage_ != 0) {
    // Into the page the workbook declares.
    shorter = hcy::biff::textInPage(std::string_view(reinterpret_cast<const char*>(bytes), length),
                                    labelsFromPage_, workbookCodePage_);
    bytes = reinterpret_cast<const uint8_t*>(shorter.data());
    length = shorter.size();
  }
  if (field.type == kLuTfFieldDecFloat && length > 255) {
    // A decimal float of more digits than a label holds keeps its value in the exponent form.
    shorter = hcy::biff::decimalExponentText(std::string_view(reinterpret_cast<const char*>(bytes), length));
    // The old text is still readable while the exponent form is built, as the assignment to
    // `shorter` happens after the call returns. Pointer and length must then both be taken anew.
    bytes = reinterpret_cast<const uint8_t*>(shorter.data());
    length = shorter.size();
  }
  size_t k = length;
  // The limit counts bytes after the conversion above, not characters. When the cut is refused the
  // cell fails and nothing is written for it.
  if (k > 255) {
    if (!hcy::biffAcceptCut(reporter_, &cutAccepted_)) return false;
    k = luTfMbcsFitLength(std::string_view(reinterpret_cast<const char*>(bytes), length), 255);
  }
  record_.start(kLabel);
  record_.add16(static_cast<uint16_t>(currentRow_));
  record_.add16(static_cast<uint16_t>(column));
  record_.add16(kCellXf);
  record_.add16(static_cast<uint16_t>(k));
  record_.addBytes(bytes, k);
  return WriteTempRecord();
}

// Adds record_ to the current sheet's temporary file in the form it will have in the Book stream:
// type, body length, body. WriteSheetCells can then copy whole runs of cells unchanged and step
// over them by their length words.
bool LuTfBiffFile::WriteTempRecord() {
  if (currentSheet_ == nullptr) return false;
  uint8_t header[4];
  hcy::biffPut16(header, record_.type);
  hcy::biffPut16(header + 2, record_.length);
  if (!currentSheet_->append(header, 4) || !currentSheet_->append(record_.body, record_.length)) {
    ReportError(hcy::lastError());
    return false;
  }
  return true;
}

bool LuTfBiffFile::Tell(uint64_t* position) {
  const hcy::HResult hr = stream_->seek(0, hcy::kStreamSeekCur, position);
  if (hcy::succeeded(hr)) return true;
  ReportError(hr);
  return false;
}

bool LuTfBiffFile::SeekTo(uint64_t position) {
  const hcy::HResult hr = stream_->seek(static_cast<int64_t>(position), hcy::kStreamSeekSet, nullptr);
  if (hcy::succeeded(hr)) return true;
  ReportError(hr);
  return false;
}

bool LuTfBiffFile::WriteBytes(const void* bytes, uint32_t n) {
  uint32_t put = 0;
  const hcy::HResult hr = stream_->write(bytes, n, &put);
  if (hcy::succeeded(hr) && put == n) return true;
  // A failed write is reported here, so that a full disk is never a silent failure.
  ReportError(hcy::succeeded(hr) ? hcy::kStgMediumFull : hr);
  return false;
}

bool LuTfBiffFile::WriteRecord(const BiffRecord& record) {
  uint8_t header[4];
  hcy::biffPut16(header, record.type);
  hcy::biffPut16(header + 2, record.length);
  // A record without a body, such as EOF, consists of its 4-byte header alone.
  return WriteBytes(header, 4) && (record.length == 0 || WriteBytes(record.body, record.length));
}

// The buffer must hold 11 bytes: up to 10 of the name and the NUL. The profile value is read as at
// most 10 UTF-16 characters, but in a double-byte page these can take up to 20 bytes, hence the
// second cut after the conversion. False, with an empty text in a given buffer, means that the
// caller has to choose a name.
bool luTfBiffGetBaseSheetName(char* buffer, uint32_t codePage) {
  if (buffer == nullptr) return false;
  buffer[0] = 0;
  char16_t wide[11] = {};
  hcy::profile().getString(kLuTfIniSection, u"BaseSheetName", u"", wide, 11, kLuTfIniFile);
  if (wide[0] == 0) return false;
  std::string narrow;
  hcy::codePages().fromUtf16(codePage, wide, &narrow);
  narrow.resize(luTfMbcsFitLength(narrow, 10));
  std::memcpy(buffer, narrow.data(), narrow.size());
  buffer[narrow.size()] = 0;
  return !narrow.empty();
}

std::string LuTfBiffFile::BaseSheetName() {
  char buffer[11];
  if (luTfBiffGetBaseSheetName(buffer, workbookCodePage_)) return buffer;
  std::string narrow;
  // Without a configured name the file's stem serves: "C:/data/orders.xls" gives "orders". It is
  // converted to the page the workbook declares, the same page the labels are written for.
  hcy::codePages().fromUtf16(workbookCodePage_, stemOf(pcFileName_), &narrow);
  return narrow;
}

std::string LuTfBiffFile::SheetName(const std::string& base, uint32_t index) const {
  // A single sheet gets the bare base; with three, "orders" becomes "orders 1", "orders 2" and
  // "orders 3". Close and WriteSheetStart both build the name here and must get the same length,
  // since the second BOUNDSHEET record overwrites the first. The size of sheets_ therefore has to
  // stay the same during the whole close.
  const std::string number = sheets_.size() != 1 ? " " + std::to_string(index + 1) : std::string();
  // The name's length is one byte: a longer name would wrap it and break every record after it. The base
  // gives way, so that the worksheets keep names of their own.
  return base.substr(0, luTfMbcsFitLength(base, 255 - number.size())) + number;
}

bool LuTfBiffFile::WriteGlobals() {
  BiffRecord& r = record_;
  auto put = [&](uint16_t type, std::initializer_list<uint8_t> body) {
    r.set(type, body);
    return WriteRecord(r);
  };
  if (!put(kBof, {0x00, 0x05, 0x05, 0x00, 0x3D, 0x11, 0xCA, 0x07}) || !put(0x00E1, {}) || !put(0x00C1, {0, 0}) ||
      !put(0x00BF, {}) || !put(0x00A4, {0x01, 0x00, 0x10, 0x0F, 0x00, 0x00}) || !put(0x00C0, {}) ||
      !put(0x00E2, {}))
    return false;
  r.start(0x005C);
  // One length byte, the text, then blanks up to 54 bytes: a text of 7 letters takes 1 + 7 and is
  // followed by 46 blanks.
  r.add8(static_cast<uint8_t>(std::strlen(kProduct)));
  r.addText(kProduct);
  while (r.length < 54) r.add8(' ');
  if (!WriteRecord(r)) return false;
  r.start(0x0042);
  // Must be the page WriteCell has converted labels for, since readers decode label bytes by it.
  r.add16(static_cast<uint16_t>(workbookCodePage_));
  if (!WriteRecord(r)) return false;
  if (!put(0x00EA, {0xFF, 0xFF}) || !put(0x009C, {0x0E, 0x00}) || !put(0x0019, {0, 0}) || !put(0x0012, {0, 0}) ||
      !put(0x0013, {0, 0}))
    return false;
  r.start(0x003D);
  r.addBytes(hcy::kBiffWindow1, sizeof hcy::kBiffWindow1);
  if (!WriteRecord(r)) return false;
  if (!put(0x0040, {0, 0}) || !put(0x008D, {0, 0}) || !put(0x0022, {0, 0}) || !put(0x000E, {0x01, 0x00}) ||
      !put(0x00DA, {0, 0}))
    return false;
  for (const hcy::BiffFormatText& f : hcy::kBiffBookFormats) {
    r.start(kFormat);
    r.add16(f.index);
    r.add8(static_cast<uint8_t>(std::strlen(f.text)));
    r.addText(f.text);
    if (!WriteRecord(r)) return false;
  }
  // An XF record has no number of its own; its place in this sequence is the index that cells
  // refer to, so the table is written whole and in order.
  for (const XfEntry& x : kXfs) {
    r.start(kXf);
    r.add16(x.font);
    r.add16(x.format);
    r.add16(x.type);
    r.add8(0x20);
    r.add8(x.attributes);
    for (uint8_t b : {0xC0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) r.add8(b);
    if (!WriteRecord(r)) return false;
  }
  return put(0x0293, {0x10, 0x80, 0x03, 0xFF}) && put(0x0293, {0x11, 0x80, 0x06, 0xFF}) &&
         put(0x0293, {0x12, 0x80, 0x04, 0xFF}) && put(0x0293, {0x13, 0x80, 0x07, 0xFF}) &&
         put(0x0293, {0x00, 0x80, 0x00, 0xFF}) && put(0x0293, {0x14, 0x80, 0x05, 0xFF});
}

bool LuTfBiffFile::Close(uint32_t /*endCode*/) {
  // An upload, or a storage that was never made or is already released, needs no assembly. A
  // second call after a completed close therefore does no harm.
  if (upload_ != nullptr || !storage_) return ReleaseStorage();
  hcy::HResult hr = storage_->createStream(kBookStream, kModeCreate, &stream_);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  if (!WriteGlobals()) return false;
  const std::string base = BaseSheetName();
  for (uint32_t i = 0; i < sheets_.size(); ++i) {
    uint64_t at = 0;
    if (!Tell(&at)) return false;
    // The place of the placeholder is remembered. The sheet's own position, 0 in the record below,
    // is known only after all globals and the sheets before it are written, and WriteSheetStart
    // then returns here to put it in.
    sheets_[i]->boundSheetPosition = static_cast<uint32_t>(at);
    const std::string name = SheetName(base, i);
    record_.start(kBoundSheet);
    record_.add32(0);
    record_.add16(0);
    record_.add8(static_cast<uint8_t>(name.size()));
    record_.addText(name);
    if (!WriteRecord(record_)) return false;
  }
  record_.start(kEof);
  if (!WriteRecord(record_)) return false;
  return FinishBook(0xFF);
}

// Writes the sheets one after another, pads the stream and closes the compound file. The padding
// comes after the last sheet's EOF record: a stream of 3000 bytes gets 1096 fill bytes.
bool LuTfBiffFile::FinishBook(uint8_t fill) {
  for (uint32_t i = 0; i < sheets_.size(); ++i) {
    currentSheet_ = sheets_[i].get();
    if (!WriteSheetStart(i) || !WriteSheetCells() || !WriteSheetEnd()) return false;
    currentSheet_ = nullptr;
    // Deletes the sheet's temporary file as soon as its cells are copied, so the disk need not
    // hold all of them until the end. The emptied element stays in sheets_, because SheetName
    // counts the elements to decide on numbering.
    sheets_[i].reset();
  }
  uint64_t at = 0;
  if (!Tell(&at)) return false;
  if (at < kMinStream) {
    const std::vector<uint8_t> bytes(kMinStream - at, fill);
    if (!WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()))) return false;
  }
  (void)WriteSummaryInformation();
  stream_.reset();
  // Closing the compound file writes its FAT and directory: a failure there leaves no readable file.
  const hcy::HResult hr = storage_->close();
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    ReleaseStorage();
    return false;
  }
  return ReleaseStorage();
}

// Notes where the sheet begins, overwrites its BOUNDSHEET placeholder with that position and comes
// back before writing BOF. currentSheet_ must already be the sheet of `index`.
bool LuTfBiffFile::WriteSheetStart(uint32_t index) {
  if (!Tell(&sheetPosition_) || !SeekTo(currentSheet_->boundSheetPosition)) return false;
  const std::string name = SheetName(BaseSheetName(), index);
  record_.start(kBoundSheet);
  record_.add32(static_cast<uint32_t>(sheetPosition_));
  record_.add16(0);
  record_.add8(static_cast<uint8_t>(name.size()));
  record_.addText(name);
  if (!WriteRecord(record_) || !SeekTo(sheetPosition_)) return false;
  record_.set(kBof, {0x00, 0x05, 0x10, 0x00, 0x3D, 0x11, 0xCA, 0x07});
  if (!WriteRecord(record_) || !Tell(&indexPosition_)) return false;
  const uint32_t rows = currentSheet_->rows;
  // Rounded up: one row more than a full block makes two blocks, and no rows make none. INDEX gets
  // its final size here, with a zero entry for each block, because it is later overwritten in
  // place and could not grow without running into the next record.
  const uint32_t blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
  record_.start(kIndex);
  record_.add32(0);
  record_.add16(0);
  record_.add16(static_cast<uint16_t>(rows));
  record_.add32(0);
  for (uint32_t b = 0; b < blocks; ++b) record_.add32(0);
  if (!WriteRecord(record_)) return false;
  struct Fixed {
    uint16_t type;
    // The list does not own its bytes. They live as long as the array `fixed` below, so a Fixed
    // copied out of this method would point to dead storage.
    std::initializer_list<uint8_t> body;
  };
  const Fixed fixed[] = {
      {0x000D, {0x01, 0x00}}, {0x000C, {0x64, 0x00}}, {0x000F, {0x01, 0x00}}, {0x0011, {0x00, 0x00}},
      {0x0010, {0xFC, 0xA9, 0xF1, 0xD2, 0x4D, 0x62, 0x50, 0x3F}}, {0x005F, {0x01, 0x00}}, {0x002A, {0x00, 0x00}},
      {0x002B, {0x00, 0x00}}, {0x0082, {0x01, 0x00}}, {0x0080, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x0225, {0x00, 0x00, 0xFF, 0x00}}, {0x008C, {0x01, 0x00, 0x01, 0x00}}, {0x0081, {0xC1, 0x04}},
      {0x0014, {0x02, '&', 'A'}}, {0x0015, {0x07, 'P', 'a', 'g', 'e', ' ', '&', 'P'}}, {0x0083, {0x00, 0x00}},
      {0x0084, {0x00, 0x00}},
      {0x00A1, {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00, 0x94, 0xDE, 0x62, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,
                0xFF, 0xFF}},
  };
  for (const Fixed& f : fixed) {
    record_.set(f.type, f.body);
    if (!WriteRecord(record_)) return false;
  }
  // The position of the next record is taken first, for PatchIndex(-1) stores it in INDEX. That
  // call leaves the stream just behind INDEX, and without the seek back the records after it would
  // be overwritten.
  if (!Tell(&defColWidthPosition_) || !PatchIndex(-1) || !SeekTo(defColWidthPosition_)) return false;
  record_.set(0x0055, {0x08, 0x00});
  if (!WriteRecord(record_)) return false;
  record_.start(kDimensions);
  record_.add16(0);
  record_.add16(static_cast<uint16_t>(rows));
  record_.add16(0);
  record_.add16(static_cast<uint16_t>(fieldCount_));
  record_.add16(0);
  return WriteRecord(record_);
}

// Works in two ways. A negative block reads INDEX back from the stream, enters the DEFCOLWIDTH
// position, writes it again and keeps header and body in indexRecord_. A block from 0 on changes
// that copy alone, at 4 header bytes plus the table's offset plus 4 per block, so the negative
// call has to come first for each sheet.
bool LuTfBiffFile::PatchIndex(int32_t block) {
  const IndexOffsets at = IndexLayout();
  if (block >= 0) {
    const size_t cell = 4 + at.firstDbCell + 4 * static_cast<size_t>(block);
    if (cell + 4 > indexRecord_.size()) return false;
    hcy::biffPut32(indexRecord_.data() + cell, static_cast<uint32_t>(dbCellPosition_));
    return true;
  }
  if (!SeekTo(indexPosition_)) return false;
  uint8_t header[4];
  uint32_t got = 0;
  hcy::HResult hr = stream_->read(header, 4, &got);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  const uint16_t length = hcy::biffGet16(header + 2);
  // A wrong type or a body too short for the fixed part means that indexPosition_ does not point
  // to this sheet's INDEX; nothing is patched then.
  if (got != 4 || hcy::biffGet16(header) != kIndex || length < at.firstDbCell) return false;
  std::vector<uint8_t> body(length);
  hr = stream_->read(body.data(), length, &got);
  if (!hcy::succeeded(hr)) {
    ReportError(hr);
    return false;
  }
  if (got != length) return false;
  hcy::biffPut32(body.data() + at.defColWidth, static_cast<uint32_t>(defColWidthPosition_));
  indexRecord_.assign(header, header + 4);
  indexRecord_.insert(indexRecord_.end(), body.begin(), body.end());
  return SeekTo(indexPosition_) && WriteBytes(header, 4) && WriteBytes(body.data(), length);
}

bool LuTfBiffFile::WriteSheetCells() {
  LuTfBiffSheetTemp& sheet = *currentSheet_;
  // The cells the file holds are read back from it, the rest straight from the buffer.
  const uint64_t end = sheet.offset();
  uint64_t at = 0;
  // The only seek in the temporary file. The blocks follow one another without gaps, so each read
  // below starts where the one before ended.
  if (!hcy::files().seek(sheet.file, 0, hcy::kFileBegin, &at)) {
    ReportError(hcy::lastError());
    return false;
  }
  const uint32_t rows = sheet.rows;
  if (rows == 0) return true;
  const uint32_t blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
  std::vector<uint8_t> buffer;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t first = b * kRowsPerBlock;
    const uint32_t inBlock = std::min(kRowsPerBlock, rows - first);
    blockCells_ = inBlock * fieldCount_;
    if (!Tell(&blockPosition_)) return false;
    // The cells of the block's rows, in one read.
    const uint64_t blockFrom = sheet.blockStarts[b];
    const uint64_t blockTo = b + 1 < blocks ? sheet.blockStarts[b + 1] : end;
    const uint32_t blockSize = static_cast<uint32_t>(blockTo - blockFrom);
    // The buffer grows but does not shrink, and can hold bytes of an earlier, larger block behind
    // the present one. The loops below must stop at blockSize, not at buffer.size().
    if (buffer.size() < blockSize) {
      try {
        buffer.resize(size_t{blockSize} + 64);
      } catch (const std::bad_alloc&) {
        ReportError(hcy::kErrorNotEnoughMemory);
        return false;
      }
    }
    // A block can lie partly in the file and partly in memory. With 60000 bytes flushed and a
    // block from 59000 to 62000, 1000 bytes are read from the file and 2000 copied from the start
    // of `pending`. A block from 61000 on reads nothing and is copied from offset 1000.
    const uint32_t fromFile =
        blockFrom < sheet.flushed ? static_cast<uint32_t>(std::min(blockTo, sheet.flushed) - blockFrom) : 0;
    uint32_t got = 0;
    if (fromFile != 0 && (!hcy::files().read(sheet.file, buffer.data(), fromFile, &got) || got != fromFile)) {
      ReportError(got != fromFile && hcy::lastError() == 0 ? hcy::kErrorHandleEof : hcy::lastError());
      return false;
    }
    if (fromFile < blockSize) {
      const uint64_t inPending = blockFrom + fromFile - sheet.flushed;
      std::memcpy(buffer.data() + fromFile, sheet.pending.data() + inPending, blockSize - fromFile);
    }
    // All ROW records of the block come before its first cell, null rows included. Each takes 20
    // bytes with its header, a size WriteDbCell counts on.
    for (uint32_t r = 0; r < inBlock; ++r) {
      record_.start(kRow);
      for (uint16_t v : {static_cast<uint16_t>(first + r), uint16_t{0}, static_cast<uint16_t>(fieldCount_),
                         uint16_t{0x00FF}, uint16_t{0}, uint16_t{0}, uint16_t{0x0100}, uint16_t{0}})
        record_.add16(v);
      if (!WriteRecord(record_)) return false;
    }
    // A row's cells are the records after the row before that carry its row (the first field of
    // every cell); a row of null cells has none.
    uint32_t from = 0;
    for (uint32_t r = 0; r < inBlock; ++r) {
      const uint16_t row = static_cast<uint16_t>(first + r);
      uint64_t position = 0;
      if (!Tell(&position)) return false;
      // Noted for null rows as well; such a row gets the same position as the row after it, which
      // yields an offset of 0 in DBCELL.
      rowPositions_[r] = static_cast<uint32_t>(position);
      uint32_t to = from;
      // The row number stands 4 bytes into a record, behind type and length, so 6 bytes must be
      // left to look at it. The step is the header plus the length the record states.
      while (to + 6 <= blockSize && hcy::biffGet16(buffer.data() + to + 4) == row)
        to += 4 + hcy::biffGet16(buffer.data() + to + 2);
      // A length that leads beyond the block means damaged cell data; copying it would read past
      // the block.
      if (to > blockSize) return false;
      if (to > from && !WriteBytes(buffer.data() + from, to - from)) return false;
      from = to;
    }
    // The position must be taken before the other two calls: PatchIndex enters it in the INDEX
    // copy, and WriteDbCell measures from it back to the block's start.
    if (!Tell(&dbCellPosition_) || !PatchIndex(static_cast<int32_t>(b)) || !SeekTo(dbCellPosition_) ||
        !WriteDbCell())
      return false;
  }
  // The INDEX with every block's DBCELL, then on after the sheet's cells.
  uint64_t after = 0;
  return Tell(&after) && SeekTo(indexPosition_) &&
         WriteBytes(indexRecord_.data(), static_cast<uint32_t>(indexRecord_.size())) && SeekTo(after);
}

// Writes the distance back to the first ROW record, then one offset per row. The first offset
// counts from the second ROW record, the others from the row before. For three rows in a block at
// 1000 whose cells start at 1060, 1096 and 1096, with DBCELL at 1114, this gives 114 and then 40,
// 36 and 0.
bool LuTfBiffFile::WriteDbCell() {
  const uint32_t rows = blockCells_ / fieldCount_;
  record_.start(kDbCell);
  record_.add32(static_cast<uint32_t>(dbCellPosition_ - blockPosition_));
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t offset = r == 0 ? rowPositions_[0] - static_cast<uint32_t>(blockPosition_ + 20)
                                   : rowPositions_[r] - rowPositions_[r - 1];
    record_.add16(static_cast<uint16_t>(offset));
  }
  return WriteRecord(record_);
}

bool LuTfBiffFile::WriteSheetEnd() {
  record_.start(0x003D);
  record_.addBytes(hcy::kBiffWindow1, sizeof hcy::kBiffWindow1);
  if (!WriteRecord(record_)) return false;
  record_.set(0x023E, {0xB6, 0x06, 0, 0, 0, 0, 0, 0, 0, 0});
  if (!WriteRecord(record_)) return false;
  record_.set(0x001D, {0x03, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0});
  if (!WriteRecord(record_)) return false;
  // Ends what the sheet's BOF began; the next sheet, or the padding, follows directly.
  record_.start(kEof);
  return WriteRecord(record_);
}

bool LuTfBiffFile::WriteSummaryInformation() {
  std::unique_ptr<hcy::StorageStream> s;
  if (!hcy::succeeded(storage_->createStream(kSummaryStream, kModeCreate, &s))) return false;
  (void)s->setSize(kMinStream);
  const uint32_t n = static_cast<uint32_t>(std::strlen(kProduct));
  // The room for one text: its length with the NUL, rounded up to a multiple of 4. A text of 7
  // letters needs 8 bytes, one of 8 letters needs 12.
  const uint32_t r = (n + 1 + 3) / 4 * 4;
  BiffRecord& b = record_;  // used as a byte buffer
  b.start(0);
  b.add16(0xFFFE);
  b.add16(0);
  b.add16(kSystemVersion);
  b.add16(2);
  for (int i = 0; i < 16; ++i) b.add8(0);
  b.add32(1);
  for (uint8_t x : {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9})
    b.add8(x);
  b.add32(48);
  b.add32(124 + 2 * r);
  b.add32(6);
  // Property identifiers with offsets from the start of the section, which itself begins at byte
  // 48. The table ends at 56, and each value moves the next one by its size, so a changed value
  // shifts all later offsets and the section size above. With r = 8 the offsets are 56, 64, 80,
  // 96, 120 and 132, and the section has 140 bytes.
  const uint32_t pairs[6][2] = {{1, 56}, {4, 64}, {8, 72 + r}, {0x12, 80 + 2 * r}, {0x0C, 104 + 2 * r}, {0x13, 116 + 2 * r}};
  for (const auto& p : pairs) {
    b.add32(p[0]);
    b.add32(p[1]);
  }
  b.add32(2);  // code page of the property strings (plain ASCII)
  b.add16(1252);
  b.add16(0);
  for (int author = 0; author < 2; ++author) {
    b.add32(0x1E);
    b.add32(n + 1);
    b.addText(kProduct);
    // Adds the NUL and the fill bytes together; since r is larger than n, there is at least one.
    for (uint32_t i = n; i < r; ++i) b.add8(0);
  }
  b.add32(0x1E);
  b.add32(16);
  b.addBytes("Microsoft Excel", 16);
  b.add32(0x40);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A Windows file time counts steps of 100 nanoseconds from 1601, the system clock from 1970; the
  // constant is the 11644473600 seconds between them. The low half is written first.
  const uint64_t ticks = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
                         11644473600ull * 10000000ull;
  b.add32(static_cast<uint32_t>(ticks));
  b.add32(static_cast<uint32_t>(ticks >> 32));
  b.add32(3);
  b.add32(0);
  uint32_t put = 0;
  const hcy::HResult hr = s->write(b.body, b.length, &put);
  if (!hcy::succeeded(hr) && put < b.length) return false;
  uint64_t at = 0;
  const hcy::HResult sought = s->seek(0, hcy::kStreamSeekCur, &at);
  if (!hcy::succeeded(sought)) {
    ReportError(sought);
    return false;
  }
  if (at < kMinStream) {
    const std::vector<uint8_t> zeros(kMinStream - at, 0);
    if (!hcy::succeeded(s->write(zeros.data(), static_cast<uint32_t>(zeros.size()), &put))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Errors.

void LuTfBiffFile::ReportError(uint32_t code) {
  // `id` merely chooses the system's message text. The code handed in, a storage result or a
  // system error, is what API mode records, so callers see the original value.
  uint32_t id;
  switch (code) {
    case 0x80030002u: case 1: id = 13; break;
    case 0x80030005u: id = 5; break;
    case 0x80030008u: id = 8; break;
    case 0x800300FCu: id = 0x7B; break;
    // A file cut short or broken inside is there but not whole: its data is not valid.
    case 0x800300FBu: case 0x80030109u: case 0x8003001Eu: id = 13; break;
    default: id = 2; break;
  }
  std::u16string text = hcy::systemErrorText(id);
  if (text.size() > 4112) text.resize(4112);
  if (!text.empty() && !pcFileName_.empty()) {
    switch (code) {
      case 0x80030002u: case 0x80030003u: case 0x80030050u: case 0x800300FBu: case 0x800300FCu: case 0x80030104u:
      case 0x80030105u: {
        const size_t at = text.find(u"%1");
        // System texts can carry the placeholder "%1" for a file name; for these codes it is
        // filled in, and a text without it stays as it is.
        if (at != std::u16string::npos) text.replace(at, 2, pcFileName_);
        break;
      }
      case 0x80030005u: case 0x80030019u: case 0x8003001Du: case 0x8003001Eu: case 0x80030020u: case 0x80030021u:
      case 0x80030103u:
        text += u" ";
        text += pcFileName_;
        break;
      default:
        // Every report names the file it is about.
        if (text.find(pcFileName_) == std::u16string::npos) text.append(u" ").append(pcFileName_);
        break;
    }
  }
  LuTfMessageReporter* r = reporter_;
  // In API mode the report goes to the caller's handle and the method returns before any box or
  // console line.
  if (r && r->IsApiMode()) {
    r->ReportText(hcy::kMessageClassError, text.c_str(), code);
    r->SetLastCode(code);
    return;
  }
  const LuTfWindowHandle owner = r ? r->OwnerWindow() : 0;
  if (owner != 0) {
    hcy::core().messageBox(owner, text, luTfLoadMessage(hcy::kCaptionDataTransfer), hcy::kBoxError);
  } else {
    luTfConsoleWrite(text, hcy::kCpAcp);
  }
}

// Lets go of the stream before the storage that holds it, and may be called repeatedly, as Close
// and the destructor both do. It returns true whatever closing gives, which is why FinishBook
// closes the storage itself first and looks at that result.
bool LuTfBiffFile::ReleaseStorage() {
  stream_.reset();
  if (storage_) {
    (void)storage_->close();
    storage_.reset();
  }
  return true;
}
