/*
 * Routes the work on a PC file, from setting up its fields to closing it, to the code that fits
 * its type. One LuTfPcFileHandle carries the type, field table, buffers and position between the
 * calls. Text, comma and fixed-record types use h->file and the record functions, family types go
 * to the object in h->format, and other types succeed without data. The field table is set first;
 * the receive or send init then makes the format object; create or open, the field calls,
 * luTfPfcClose and luTfPfcFree follow.
 */
#include "pcfiles/pc_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/field_desc_copy.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/globals.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "pcfiles/formats/biff_common.hpp"
#include "pcfiles/formats/text_records.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "requests/fdf.hpp"

namespace {

constexpr uint32_t kNotAvailableMessage = 590;

// Takes the first character only, because the handle keeps it in one byte: "," gives ',', while a
// null, empty or non-ASCII separator gives '.'.
uint8_t decimalCharOf(const char16_t* text) {
  if (text == nullptr || *text == 0 || *text > 0x7F) return '.';
  return static_cast<uint8_t>(*text);
}

// Only the two text types get a record buffer. Field lengths of 10 and 20 give 30 bytes plus the
// slack, or 60 plus the slack for Unicode text, whose units take two bytes.
bool sizeRecordBuffer(LuTfMessageReporter* reporter, LuTfPcFileHandle* h) {
  h->record.clear();
  if (h->pcFileType != kLuTfPcText && h->pcFileType != kLuTfPcUnicodeText) return true;
  uint64_t sum = 0;
  for (const LuTfFieldDesc& d : h->fields) sum += d.length;
  if (h->pcFileType == kLuTfPcUnicodeText) sum *= 2;
  try {
    h->record.assign(static_cast<size_t>(sum + kLuTfPcRecordSlack), 0);
  } catch (const std::bad_alloc&) {
    // A table without its buffer must not stay behind, since later calls test for the table to see
    // whether the handle is set up.
    h->dropTable();
    hcy::reportOutOfMemory(reporter);
    return false;
  }
  return true;
}

// Releases the table, the record buffer and the format object after a failed set-up.
void dropTable(LuTfPcFileHandle* h) {
  h->dropTable();
  h->record.clear();
  // clear keeps the memory allocated, so giving it back is asked for separately.
  h->record.shrink_to_fit();
  h->format.reset();
}

bool isWide(uint16_t type) { return luTfIsWidePcFileType(static_cast<int16_t>(type)); }

// The access bits kept in the file record tell a download from an upload: luTfPfcOpen asks for
// reading only, so a file that was merely read gets no end mark at close.
bool openedForWriting(const LuTfPcFileHandle* h) {
  return h->file.isOpen() && (h->file.access & hcy::kGenericWrite) != 0;
}

bool writeEndMark(LuTfMessageReporter* reporter, LuTfPcFileHandle* h) {
  const uint8_t mark = kLuTfEndMark;
  return luTfFileWrite(h->file, reporter, &mark, 1) == 1;
}

// The last byte of an existing file: *present false for an empty file.
bool probeLastByte(LuTfMessageReporter* reporter, const char16_t* name, uint8_t* last, bool* present) {
  *present = false;
  LuTfFileRecord probe;
  if (!luTfFileOpen(probe, reporter, name, hcy::kGenericRead | hcy::kGenericWrite, 0, hcy::kOpenExisting, hcy::kFileEnd))
    return false;
  bool ok = true;
  // The file was opened at its end, so a position above 0 means that there is a byte to read.
  // Seeking to -1 from the end lands on it, at offset 4 in a file of 5 bytes.
  if (luTfFileTell(probe) > 0) {
    uint32_t got = 0;
    ok = luTfFileSeek(probe, -1, hcy::kFileEnd) != kLuTfInvalidFilePosition &&
         luTfFileRead(probe, reporter, last, 1, &got) && got == 1;
    *present = ok;
  }
  // Has to be closed before the return: the probe shares the file with nobody, and luTfPfcCreate
  // opens the same name next.
  luTfFileClose(probe);
  return ok;
}

// A description without fields or with too many: queued with its code in API mode, shown otherwise.
void reportFdfLimit(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code) {
  if (reporter) hcy::reportOrShow(reporter, messageId, code);
}

}  // namespace

namespace hcy {

void reportPcTypeNotAvailable(LuTfMessageReporter* reporter, uint16_t pcFileType) {
  if (reporter == nullptr) return;
  const std::u16string type = wideDecimal(pcFileType);
  reportOrShow(reporter, kNotAvailableMessage, kLuTfRcWrongFileType, kBoxError, type.c_str());
  // The code is set here as well, so that it does not depend on whether the message was queued or
  // shown.
  reporter->SetLastCode(kLuTfRcWrongFileType);
}

// The bit tested depends on the mode: 4 for an API caller, 1 otherwise or without a reporter. A
// value of 4 thus accepts warnings in API mode only, and 5 accepts them in both.
bool acceptsDataWarnings(LuTfMessageReporter* reporter, uint32_t showWarnings) {
  const bool api = reporter && reporter->IsApiMode();
  return (showWarnings & (api ? 0x4u : 0x1u)) != 0;
}

// The types that luTfPfcOpen reads through h->file. None of them is in the family list as well; a
// type in neither list opens with success and without a file.
bool pcTypeHasOwnFile(uint16_t t) {
  switch (t) {
    case kLuTfPcText: case kLuTfPcFixed2: case kLuTfPcComma: case kLuTfPcFixed4: case kLuTfPcHostData:
    case kLuTfPcNoFormat7: case kLuTfPcFixed8: case kLuTfPcNoFormat20: case kLuTfPcUnicodeText:
      return true;
    default:
      return false;
  }
}

// The types whose work is done by the object in h->format. A type added here needs
// makePcFileFormat to supply an object, or familyMissing turns it away.
bool pcTypeIsFamily(uint16_t t) {
  switch (t) {
    case kLuTfPcDif: case kLuTfPcBiff4: case kLuTfPcBiff3: case kLuTfPcBiff5: case kLuTfPcDelimited:
    case kLuTfPcTabrix2: case kLuTfPcTabText: case kLuTfPcBiff7: case kLuTfPcBiff8: case kLuTfPcTabrix3:
    case kLuTfPcDelimitedWide: case kLuTfPcTabrix5: case kLuTfPcXmlSpreadsheet:
      return true;
    default:
      return false;
  }
}

}  // namespace hcy

namespace {
// A family type whose object is missing: the type is not built in.
bool familyMissing(LuTfMessageReporter* reporter, const LuTfPcFileHandle* h) {
  // A result of true means that the caller has to stop, with the message already given if there is
  // a reporter. As the init functions make the object, a family type used before them ends here
  // too.
  if (!hcy::pcTypeIsFamily(h->pcFileType) || h->format) return false;
  hcy::reportPcTypeNotAvailable(reporter, h->pcFileType);
  return true;
}
}  // namespace

// Copies the caller's fields, so they need not outlive the call. A count of 0 is accepted even
// with a null pointer and gives an empty table. The type and the decimal character stay changed
// when an allocation fails.
bool luTfPfcSetFDT(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint16_t pcFileType, const LuTfFieldDesc* fields,
                   int32_t count, const char16_t* decimalSeparator) {
  bool rc = false;
  // The scope is given the address of rc, so results are stored there and not just returned.
  LuTfTraceScope scope("luTfPfcSetFDT", &rc);
  if (h == nullptr || count < 0 || (count > 0 && fields == nullptr)) return rc;
  h->pcFileType = pcFileType;
  h->decimalChar = decimalCharOf(decimalSeparator);
  try {
    h->setTable(std::vector<LuTfFieldDesc>(fields, fields + count));
  } catch (const std::bad_alloc&) {
    dropTable(h);
    hcy::reportOutOfMemory(reporter);
    return rc;
  }
  return rc = sizeRecordBuffer(reporter, h);
}

namespace hcy {

// Reads a field description into entries and puts its type and decimal character in the handle;
// setting the table is left to the caller. options must not be null. After a failure the handle
// has no table, and entries may hold the fields read so far.
bool readFdfFields(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint16_t* pcFileType,
                   LuTfFormatOptions* options, const char16_t* fdfName, const char16_t* decimalSeparator,
                   std::vector<LuTfFieldDesc>* entries) {
  LuTfFdfHandle* fdf = luTfFdfAlloc(reporter);
  if (fdf == nullptr) {
    dropTable(h);
    reportOutOfMemory(reporter);
    return false;
  }
  entries->clear();
  // Shared exit for failures once the description handle exists: 0 adds no message here, 24
  // reports a description without fields and 25 one with too many. It frees the description
  // handle, so callers must return at once.
  auto fail = [&](uint32_t messageId) {
    if (messageId) reportFdfLimit(reporter, messageId, messageId == 24 ? kLuTfRcFdfCannotOpen : kLuTfRcFdfTooManyFields);
    luTfFdfFree(reporter, fdf);
    dropTable(h);
    return false;
  };
  uint16_t type = 0;
  if (!luTfFdfOpen(reporter, fdf, &type, options, fdfName, decimalSeparator)) return fail(0);
  h->pcFileType = type;
  if (pcFileType) *pcFileType = type;
  // Read only after luTfFdfOpen, which receives options and may fill them in; the decimalSeparator
  // argument is not used directly.
  h->decimalChar = decimalCharOf(options->decimalSeparator);
  for (;;) {
    LuTfFieldDesc d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    uint32_t end = 0;
    if (!luTfFdfReadField(reporter, fdf, &d, &end)) return fail(0);
    if (end) break;
    // Tested before the field is added, so a description with exactly kLuTfPcMaxFdfFields fields
    // is accepted and one more fails.
    if (entries->size() == kLuTfPcMaxFdfFields) return fail(25);
    entries->push_back(d);
  }
  if (entries->empty()) return fail(24);
  luTfFdfClose(reporter, fdf);
  luTfFdfFree(reporter, fdf);
  return true;
}

void allowShortLastLine(uint16_t pcFileType, std::vector<LuTfFieldDesc>& fields) {
  if (pcFileType != kLuTfPcText && pcFileType != kLuTfPcUnicodeText) return;
  // Walks back from the last field and stops at the first that is not character data: for char,
  // numeric, char, char only the last two become nullable.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->type != kLuTfFieldChar && it->type != kLuTfFieldUtf16) break;
    it->flags |= kLuTfFieldNullable;
  }
}

}  // namespace hcy

HCY_API bool luTfPfcSetFDTbyFDF(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint16_t* pcFileType,
                                LuTfFormatOptions* options, const char16_t* fdfName, const char16_t* decimalSeparator) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcSetFDTbyFDF", &rc);
  if (h == nullptr || options == nullptr) return rc;
  std::vector<LuTfFieldDesc> entries;
  if (!hcy::readFdfFields(reporter, h, pcFileType, options, fdfName, decimalSeparator, &entries)) return rc;
  // The flags have to be set before the move hands the fields to the table.
  hcy::allowShortLastLine(h->pcFileType, entries);
  h->setTable(std::move(entries));
  if (!sizeRecordBuffer(reporter, h)) {
    // sizeRecordBuffer has already dropped the table; this also releases the record buffer and any
    // format object from an earlier set-up.
    dropTable(h);
    return rc;
  }
  rc = true;
  return rc;
}

bool luTfPfcReceiveFileInit(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, LuTfReceiveRequest* request,
                            uint32_t traced1, uint32_t traced2, const char16_t* decimalSeparator, uint64_t /*lineSize*/) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcReceiveFileInit", &rc);
  if (luTfTracing()) LuTfTraceLine() << "luTfPfcReceiveFileInit: " << traced1 << ", " << traced2;
  if (h == nullptr || request == nullptr) return rc;
  // A null separator keeps the character from the table set-up. This and the end mark are settled
  // before makePcFileFormat, which is given the handle.
  if (decimalSeparator) h->decimalChar = decimalCharOf(decimalSeparator);
  if (h->pcFileType == kLuTfPcText) h->endMark = (request->FileOps & LuTfReceiveRequest::kFileOpsEndOfFileMark) ? 1 : 0;
  h->format = hcy::makePcFileFormat(*h);
  if (h->format) h->format->takeDownloadRequest(reporter, request);
  // Tested after the object is made. Types outside the families may have none and still pass.
  if (familyMissing(reporter, h)) {
    dropTable(h);
    return rc;
  }
  rc = true;
  return rc;
}

// Upload counterpart of luTfPfcReceiveFileInit: it makes the format object and hands it the
// request, but has no end mark to settle. The fields and count arguments are not used.
bool luTfPfcSendFileInit(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, LuTfSendRequest* request,
                         const LuTfFieldDesc* /*fields*/, int32_t /*count*/, const char16_t* decimalSeparator,
                         uint64_t /*lineSize*/) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcSendFileInit", &rc);
  if (h == nullptr || request == nullptr) return rc;
  if (decimalSeparator) h->decimalChar = decimalCharOf(decimalSeparator);
  h->format = hcy::makePcFileFormat(*h);
  if (h->format) h->format->takeUploadRequest(reporter, request);
  if (familyMissing(reporter, h)) {
    dropTable(h);
    return rc;
  }
  rc = true;
  return rc;
}

HCY_API bool luTfPfcCreateFDF(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const LuTfFormatOptions* options,
                              const char16_t* fdfName, uint32_t fdfForm) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcCreateFDF", &rc);
  if (h == nullptr || options == nullptr || !h->hasTable()) return rc;
  LuTfFdfHandle* fdf = luTfFdfAlloc(reporter);
  if (fdf == nullptr) return rc;
  if (!luTfFdfCreate(reporter, fdf, h->pcFileType, *options, fdfName, fdfForm)) {
    luTfFdfFree(reporter, fdf);
    return rc;
  }
  // Fields go in by table order, and the first one refused ends the work; the description is then
  // freed without a close.
  for (const LuTfFieldDesc& d : h->fields) {
    if (!luTfFdfAddField(reporter, fdf, d, h->codePageOption)) {
      luTfFdfFree(reporter, fdf);
      return rc;
    }
  }
  // The two calls tell success differently: 1 from the close, 0 from the free. The free runs
  // whether or not the close worked, and either failure makes the result false.
  rc = luTfFdfClose(reporter, fdf) == 1;
  if (luTfFdfFree(reporter, fdf) != 0) rc = false;
  return rc;
}

bool luTfPfcCreate(LuTfMessageReporter* reporter, uint32_t /*ignored*/, LuTfPcFileHandle* h, const char16_t* name,
                   bool replace) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcCreate", &rc);
  if (h == nullptr) return rc;
  const uint16_t t = h->pcFileType;
  // Type 0 and the types from kLuTfPcNoFile up produce no file, which counts as success.
  if (t == kLuTfPcNoFile || t == 0 || t > kLuTfPcNoFile) return rc = true;
  if (hcy::pcTypeIsFamily(t)) {
    if (familyMissing(reporter, h)) return rc;
    return rc = h->format->createFile(reporter, name, replace);
  }
  uint8_t last = 0;
  bool hasLast = false;
  if (!replace && (t == kLuTfPcText || t == kLuTfPcComma || t == kLuTfPcUnicodeText)) {
    if (!probeLastByte(reporter, name, &last, &hasLast)) return rc;
  }
  // Without replace the file has to exist already, and writing starts at its end.
  if (!luTfFileOpen(h->file, reporter, name, hcy::kGenericRead | hcy::kGenericWrite, 0,
                    replace ? hcy::kCreateAlways : hcy::kOpenExisting, replace ? 0 : hcy::kFileEnd))
    return rc;
  h->bytesInBuffer = h->readPos = 0;
  // A file of 5 bytes that ends in the mark is continued at offset 4, so that the mark does not
  // end up in the middle of the data. Unicode text is continued at its very end.
  if (hasLast && last == kLuTfEndMark && (t == kLuTfPcText || t == kLuTfPcComma)) {
    // The next write overwrites the old end mark.
    if (luTfFileSeek(h->file, -1, hcy::kFileEnd) == kLuTfInvalidFilePosition) return rc;
  }
  return rc = true;
}

bool luTfPfcWriteField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const LuTfFieldDesc& field,
                       const void* value, uint32_t index, uint32_t row, bool trim, uint32_t codePageOption,
                       bool decFloatAsText) {
  if (h == nullptr) return false;
  // The position goes into the handle before the value is passed on, because code further down
  // looks there: the XML spreadsheet writer takes its cell index and the end of the row from
  // fieldIndex.
  h->fieldIndex = index;
  h->row = row;
  const bool last = static_cast<int64_t>(index) + 1 == h->fieldCount();
  switch (h->pcFileType) {
    case kLuTfPcText:
      return luTfPfcWriteTextField(reporter, h, value, field, last, trim);
    case kLuTfPcUnicodeText:
      // UTF-8 is made of bytes, so Unicode text with this option goes through the same writer as
      // plain text.
      if (codePageOption == kLuTfCodePageUtf8) return luTfPfcWriteTextField(reporter, h, value, field, last, trim);
      return luTfPfcWriteUnicodeField(reporter, h, value, field, last, trim, codePageOption);
    case kLuTfPcFixed2:
    case kLuTfPcFixed4:
    case kLuTfPcHostData:
    case kLuTfPcFixed8:
      return luTfPfcWriteRawField(reporter, h, value, field);
    case kLuTfPcComma:
      return luTfPfcWriteCommaField(reporter, h, value, field, last);
    default:
      if (!hcy::pcTypeIsFamily(h->pcFileType)) return true;  // types without records
      if (familyMissing(reporter, h)) return false;
      return h->format->writeField(reporter, field, value, index, row, decFloatAsText);
  }
}

// Types outside the families have no header and succeed. A family type without its object succeeds
// here too; luTfPfcWriteField is where it is refused.
bool luTfPfcWriteHeader(LuTfMessageReporter* reporter, LuTfPcFileHandle* h) {
  if (h == nullptr) return false;
  return !hcy::pcTypeIsFamily(h->pcFileType) || !h->format || h->format->writeHeader(reporter);
}

bool luTfPfcWriteTrailer(LuTfMessageReporter* reporter, LuTfPcFileHandle* h) {
  if (h == nullptr) return false;
  return !hcy::pcTypeIsFamily(h->pcFileType) || !h->format || h->format->writeTrailer(reporter);
}

// Writes the names as an ordinary record, row 0, through luTfPfcWriteField. The first failure ends
// the work, when the names before it have already been handed over.
bool luTfPfcWriteFieldNames(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, LuTfReceiveRequest* request) {
  if (h == nullptr || request == nullptr || !h->hasTable()) return false;
  const uint32_t trimBit = h->pcFileType == kLuTfPcUnicodeText ? LuTfReceiveRequest::kFileOpsUnicodeTruncation
                                                                : LuTfReceiveRequest::kFileOpsAsciiTruncation;
  const bool trim = (request->FileOps & trimBit) != 0;
  const bool wide = isWide(h->pcFileType);
  for (size_t i = 0; i < h->fields.size(); ++i) {
    LuTfFieldDesc d;
    // The description is built anew as text, because the name of a numeric field must not be
    // written as a number. Zeroing also clears the null indicator, so that the name counts as a
    // value.
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.flags = kLuTfFieldVarying;
    std::memcpy(d.name, h->fields[i].name, sizeof d.name);
    const std::u16string_view name(h->fields[i].name, hcy::wideLength(h->fields[i].name));
    bool ok;
    if (wide) {
      d.type = kLuTfFieldUtf16;
      // Lengths are in bytes: a name of 4 characters takes 8.
      d.length = d.valueLength = 2 * name.size();
      ok = luTfPfcWriteField(reporter, h, d, name.data(), static_cast<uint32_t>(i), 0, trim, h->codePageOption, true);
    } else {
      std::string narrow;
      // An XML Spreadsheet of UTF-8 values takes its names in UTF-8 too; the BIFF worksheets and
      // workbooks, which turn their values' page into the one they declare, take them in that page.
      const bool utf8 = h->pcFileType == kLuTfPcXmlSpreadsheet && h->codePageOption == kLuTfCodePageUtf8;
      const uint16_t t = h->pcFileType;
      const uint32_t valuesPage = t == 9 || t == 10 || t == 11 || t == 15
                                      ? hcy::biff::narrowTextPage(request->ConvType, request->OtherCCSID)
                                      : 0;
      // UTF-8 is tried first, then the page of the values; 0 means that there is no such page, and
      // the ANSI page is used.
      hcy::codePages().fromUtf16(utf8 ? hcy::kCpUtf8 : valuesPage ? valuesPage : hcy::kCpAcp, name, &narrow);
      if (narrow.size() > kLuTfFieldNameChars) narrow.resize(kLuTfFieldNameChars);
      d.type = kLuTfFieldChar;
      d.length = d.valueLength = narrow.size();
      ok = luTfPfcWriteField(reporter, h, d, narrow.data(), static_cast<uint32_t>(i), 0, trim, h->codePageOption,
                             true);
    }
    if (!ok) return false;
  }
  return true;
}

bool luTfPfcOpen(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, const char16_t* name) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcOpen", &rc);
  if (h == nullptr) return rc;
  const uint16_t t = h->pcFileType;
  if (hcy::pcTypeIsFamily(t)) {
    if (familyMissing(reporter, h)) return rc;
    if (!h->format->openFile(reporter, name)) return rc;
    // An API caller may ask for every worksheet of a workbook (its type's sheet bit) without a question.
    const uint32_t sheetBit = t == kLuTfPcBiff5 ? 1 : t == kLuTfPcBiff7 ? 2 : t == kLuTfPcBiff8 ? 4 : 0;
    // Types without a sheet bit have 0, which matches no value of sheetBits, so readEverySheet is
    // not called for them. A sheetBits of 6 covers BIFF7 and BIFF8 but not BIFF5.
    if (reporter && reporter->IsApiMode() && luTfGetApiSheetOption() && (h->sheetBits & sheetBit))
      h->format->readEverySheet();
    return rc = true;
  }
  // Types with neither a family nor a file of their own open with success; luTfPfcReadField then
  // reports the end of data at the first read.
  if (!hcy::pcTypeHasOwnFile(t)) return rc = true;
  // Bytes left over from an earlier file must not be read as the start of this one.
  h->bytesInBuffer = h->readPos = 0;
  return rc = luTfFileOpen(h->file, reporter, name, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0);
}

// With a null field this only asks for the count and the type. Both are filled in before the index
// is checked, so they hold even when an index out of range gives false.
bool luTfPfcGetFieldInfo(LuTfPcFileHandle* h, LuTfFieldDesc* field, int32_t index, int32_t* count,
                         uint16_t* pcFileType) {
  if (h == nullptr) return false;
  if (count) *count = h->fieldCount();
  if (pcFileType) *pcFileType = h->pcFileType;
  if (field == nullptr) return true;
  if (!h->hasTable() || index < 0 || index >= h->fieldCount()) return false;
  *field = h->fields[static_cast<size_t>(index)];
  return true;
}

// Returns one block of fixed slots, which the caller releases with delete[]. Name i starts at i *
// kLuTfFieldNameChars, and one slot more than there are fields stays zero as the end: 2 fields
// take 3 slots.
char16_t* luTfPfcGetFieldNames(LuTfMessageReporter* reporter, LuTfPcFileHandle* h) {
  if (h == nullptr || !h->hasTable()) return nullptr;
  const size_t slots = h->fields.size() + 1;
  char16_t* names = new (std::nothrow) char16_t[slots * kLuTfFieldNameChars]();
  if (names == nullptr) {
    hcy::reportOutOfMemory(reporter);
    return nullptr;
  }
  for (size_t i = 0; i < h->fields.size(); ++i)
    hcy::copyWide(names + i * kLuTfFieldNameChars, kLuTfFieldNameChars,
                  std::u16string_view(h->fields[i].name, hcy::wideLength(h->fields[i].name)));
  return names;
}

// Tells through namesRow whether the file starts with a row of field names. Types outside the list
// below answer no at once; those in it need a field table, even where no format object is asked.
bool luTfPfcCheckHeaderRow(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, bool* namesRow, bool skip) {
  if (h == nullptr || namesRow == nullptr) return false;
  *namesRow = false;
  const uint16_t t = h->pcFileType;
  // Delimited files have no names row of their own, but other programs write one: their family looks
  // for it.
  const bool delimited = t == kLuTfPcDelimited && h->format != nullptr;
  const bool listFirst = t == kLuTfPcDif || t == kLuTfPcNoFormat7 || t == kLuTfPcBiff4 || t == kLuTfPcBiff3 ||
                         t == kLuTfPcBiff5 || delimited || t == kLuTfPcTabrix2 || t == kLuTfPcBiff7 ||
                         t == kLuTfPcBiff8 || t == kLuTfPcTabrix3 || t == kLuTfPcTabrix5 ||
                         t == kLuTfPcXmlSpreadsheet || t == kLuTfPcNoFile;
  if (!listFirst) return true;
  char16_t* names = luTfPfcGetFieldNames(reporter, h);
  if (names == nullptr) return false;
  bool ok = true;
  if (hcy::pcTypeIsFamily(t)) {
    if (familyMissing(reporter, h)) {
      ok = false;
    } else if (skip && t != kLuTfPcDif && t != kLuTfPcDelimited && t != kLuTfPcXmlSpreadsheet) {
      *namesRow = true;
    } else {
      // DIF, delimited and XML spreadsheet files are asked even when skip is set; for the other
      // families skip alone settles the answer without a look at the file.
      ok = h->format->checkNamesRow(reporter, names, skip, namesRow);
    }
  }
  // The names are freed here, so a format object may use the pointer only during checkNamesRow.
  delete[] names;
  return ok;
}

bool luTfPfcReadField(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, void* value, LuTfFieldDesc* field,
                      uint32_t* status, uint32_t index, uint32_t row, bool sourceMember, LuTfSendRequest* request,
                      uint32_t mode) {
  if (h == nullptr || field == nullptr || status == nullptr || !h->hasTable() || index >= h->fields.size())
    return false;
  hcy::copyFieldDesc(field, h->fields[index]);  // once per value: the name's zeros are not copied
  h->row = row;
  h->fieldIndex = index;
  *status = 0;
  const bool last = static_cast<int64_t>(index) + 1 == h->fieldCount();
  switch (h->pcFileType) {
    case kLuTfPcText:
      return luTfPfcReadTextField(reporter, h, value, field, status, sourceMember, request);
    case kLuTfPcUnicodeText: {
      // The request decides the encoding when there is one, otherwise the option already in the
      // handle.
      const uint32_t option = request ? request->ConvType : h->codePageOption;
      h->codePageOption = option;  // the rest of the line is skipped in the same units
      if (option == kLuTfCodePageUtf16Le || option == kLuTfCodePageUtf16Be)
        return luTfPfcReadUnicodeField(reporter, h, value, field, status, sourceMember, request, option);
      return luTfPfcReadTextField(reporter, h, value, field, status, sourceMember, request);
    }
    case kLuTfPcFixed2:
    case kLuTfPcFixed4:
    case kLuTfPcHostData:
    case kLuTfPcFixed8: {
      const bool ok = luTfPfcReadRawField(reporter, h, value, field, status);
      // The end of the record follows from the field count here: the last field of the table adds
      // the flag to whatever the raw reader has set.
      if (ok && last) *status |= kLuTfReadEndOfRecord;
      return ok;
    }
    case kLuTfPcComma:
      return luTfPfcReadCommaField(reporter, h, value, field, status, request);
    default:
      break;
  }
  if (hcy::pcTypeIsFamily(h->pcFileType)) {
    if (familyMissing(reporter, h)) return false;
    // The first two fields of a source member, sequence number and date, come from
    // luTfPfcGetSourceFieldValue, so field 2 is column 0 of the file. Fields 0 and 1 must not be
    // asked for here, since the unsigned subtraction would wrap. DIF keeps the table's index.
    const uint32_t column = sourceMember && h->pcFileType != kLuTfPcDif ? index - 2 : index;
    return h->format->readField(reporter, value, field, status, column, row, request, mode);
  }
  // Types without records hold no data: the first read is the end, so an upload loop ends.
  field->valueLength = 0;
  *status = kLuTfReadEmpty | kLuTfReadEndOfData;
  return true;
}

// Makes up the leading fields of a source member: a sequence number from the row for index 0,
// zeros for any other index. value needs room for 9 bytes as text, terminator included, or 6 as
// zoned digits; valueLength leaves the terminator out.
bool luTfPfcGetSourceFieldValue(LuTfMessageReporter* /*reporter*/, LuTfPcFileHandle* h, void* value,
                                LuTfFieldDesc* field, uint32_t* status, uint32_t index, uint32_t row, bool asText) {
  if (h == nullptr || value == nullptr || field == nullptr || status == nullptr || !h->hasTable() ||
      index >= h->fields.size())
    return false;
  *field = h->fields[index];
  h->row = row;
  h->fieldIndex = index;
  *status = 0;
  std::string text;
  if (index == 0) {
    // Row 0 gives 1, and from row 9998 on the number stays at 9999, which keeps it within four
    // integer digits. The sum is made in 64 bits, so that the largest row cannot wrap to 0.
    const uint32_t sequence = std::min<uint64_t>(uint64_t{row} + 1, 9999);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%05u%c00", static_cast<unsigned>(sequence), static_cast<char>(h->decimalChar));
    text = buffer;
  } else {
    text = "000000";
  }
  uint8_t* out = static_cast<uint8_t*>(value);
  size_t n = 0;
  if (asText) {
    std::memcpy(out, text.c_str(), text.size() + 1);
    n = text.size();
  } else {
    // Zoned digits: the sequence number drops its first digit (four integer and two fraction digits);
    // the date keeps all six.
    const size_t from = index == 0 ? 1 : 0;
    for (size_t i = from; i < text.size(); ++i) {
      if (text[i] == static_cast<char>(h->decimalChar)) continue;
      // Turns an ASCII digit into its zoned form: '1' is 0x31, and less 0x40 it becomes 0xF1 in
      // one byte. Row 0 starts as 00001.00 and gives F0 F0 F0 F1 F0 F0.
      out[n++] = static_cast<uint8_t>(text[i] - 0x40);
    }
  }
  field->valueLength = n;
  return true;
}

// Moves past what is left of the current line or record, so that the next read starts at a new
// one. What ends a line depends on the type and, for Unicode text, on the code-page option that
// luTfPfcReadField stored.
bool luTfPfcSkippExtraData(LuTfMessageReporter* reporter, LuTfPcFileHandle* h) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcSkippExtraData", &rc);
  if (h == nullptr) return rc;
  switch (h->pcFileType) {
    case kLuTfPcText:
      for (;;) {
        uint8_t c;
        // Looked at before it is taken, so that the end mark stays in place for the next read to
        // find.
        if (!luTfPfcPeekByte(reporter, h, &c)) return rc;
        if (c == kLuTfEndMark) break;
        if (!luTfPfcGetByte(reporter, h, &c)) return rc;
        if (c == 0x0A) break;
        if (c == 0x0D) {
          uint8_t next;
          if (!luTfPfcPeekByte(reporter, h, &next)) return rc;
          // A CR alone does not end the line; an LF after it does, and so does a form feed when
          // formFeed is 1. Any other byte stays unread, and the loop goes on with it.
          if (next == 0x0A || (next == 0x0C && h->formFeed == 1)) {
            if (!luTfPfcGetByte(reporter, h, &next)) return rc;
            break;
          }
        }
      }
      return rc = true;
    case kLuTfPcComma:
      for (;;) {
        uint8_t c;
        if (!luTfPfcPeekByte(reporter, h, &c)) return rc;
        if (c == kLuTfEndMark) break;
        if (!luTfPfcGetCommaByte(reporter, h, &c)) return rc;
        // Here a CR ends the line by itself; this loop does not look for an LF.
        if (c == 0x0D) break;
      }
      return rc = true;
    case kLuTfPcUnicodeText: {
      const uint32_t option = h->codePageOption;
      if (option != kLuTfCodePageUtf16Le && option != kLuTfCodePageUtf16Be) {
        // The type is changed only for the inner call, which takes the text case and so cannot
        // recurse again. It is restored before the result is returned, so a failure does not leave
        // the wrong type behind.
        h->pcFileType = kLuTfPcText;  // read as type 1: skip as type 1
        const bool ok = luTfPfcSkippExtraData(reporter, h);
        h->pcFileType = kLuTfPcUnicodeText;
        return rc = ok;
      }
      for (;;) {
        char16_t u;
        if (!luTfPfcPeekUnit(reporter, h, option, &u)) return rc;
        if (u == kLuTfEndMark) break;
        if (!luTfPfcGetUnit(reporter, h, option, &u)) return rc;
        if (u == 0x0A) break;
        if (u == 0x0D) {
          char16_t next;
          if (!luTfPfcPeekUnit(reporter, h, option, &next)) return rc;
          // Only an LF completes the line end in UTF-16; the form feed accepted for bytes has no
          // counterpart here.
          if (next == 0x0A) {
            if (!luTfPfcGetUnit(reporter, h, option, &next)) return rc;
            break;
          }
        }
      }
      return rc = true;
    }
    default:
      // A family skips by its own rules. For the fixed-record types there is nothing to skip, and
      // the call succeeds.
      if (hcy::pcTypeIsFamily(h->pcFileType) && h->format) return rc = h->format->skipRestOfRecord(reporter);
      return rc = true;
  }
}

bool luTfPfcClose(LuTfMessageReporter* reporter, LuTfPcFileHandle* h, uint32_t endCode) {
  bool rc = false;
  LuTfTraceScope scope("luTfPfcClose", &rc);
  if (h == nullptr) return rc;
  rc = true;
  // Text gets the end mark only when the request asked for it and not in UTF-8, comma files
  // whenever they were open for writing. Unicode text gets none.
  if (h->pcFileType == kLuTfPcText && h->endMark && h->codePageOption != kLuTfCodePageUtf8 && openedForWriting(h))
    rc = writeEndMark(reporter, h);
  else if (h->pcFileType == kLuTfPcComma && openedForWriting(h))
    rc = writeEndMark(reporter, h);
  else if (hcy::pcTypeIsFamily(h->pcFileType) && h->format)
    rc = h->format->closeFile(reporter, endCode);
  // The close stands first in the condition, so that it runs even when the mark or the format
  // object failed; the earlier failure still shows in the result.
  rc = luTfFileClose(h->file, reporter) && rc;
  h->bytesInBuffer = h->readPos = 0;
  return rc;
}

// The handle must not be used afterwards. No end mark is written and closeFile is not called here,
// so a file being written needs luTfPfcClose first.
void luTfPfcFree(LuTfMessageReporter* /*reporter*/, LuTfPcFileHandle* h) {
  if (h == nullptr) return;
  luTfFileClose(h->file);
  delete h;
}
