/*
 * Serves a download through the XML writer and an upload through the XML reader. Creating a file
 * drops the reader and opening one drops the writer, so at most one of the two exists, and the
 * operations test for the one they need. Field position, field count and decimal character come
 * from the handle, which this object refers to and must not outlive.
 */
#include "pcfiles/formats/xml_spreadsheet.hpp"

#include <new>

#include "foundation/message_reporter.hpp"

namespace hcy {

bool XmlSpreadsheetFile::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool /*replace*/) {
  reader_.reset();
  writer_.reset(new (std::nothrow) LuTfXMLSpreadsheetWriter(reporter, name ? name : u""));
  if (!writer_) {
    reportOutOfMemory(reporter);
    return false;
  }
  return writer_->Open();
}

bool XmlSpreadsheetFile::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  writer_.reset();
  reader_.reset(new (std::nothrow) LuTfXMLReader(reporter, upload_));
  if (!reader_) {
    reportOutOfMemory(reporter);
    return false;
  }
  reader_->SetFileName(name, 0);
  return reader_->Open();
}

bool XmlSpreadsheetFile::writeHeader(LuTfMessageReporter* /*reporter*/) {
  // Without a writer there is nothing to write and the call succeeds, unlike writeField, which
  // fails.
  return !writer_ || writer_->WriteHeader();
}

bool XmlSpreadsheetFile::writeTrailer(LuTfMessageReporter* /*reporter*/) {
  return !writer_ || writer_->WriteTrailer();
}

bool XmlSpreadsheetFile::writeField(LuTfMessageReporter* /*reporter*/, const LuTfFieldDesc& field, const void* value,
                                    uint32_t /*column*/, uint32_t /*row*/, bool /*decFloatAsText*/) {
  return writer_ && writer_->WriteCell(handle_, value, field);
}

bool XmlSpreadsheetFile::readField(LuTfMessageReporter* /*reporter*/, void* value, LuTfFieldDesc* field,
                                   uint32_t* status, uint32_t column, uint32_t row, LuTfSendRequest* request,
                                   uint32_t /*mode*/) {
  if (!reader_) return false;
  // Added in 64 bits so that the index cannot overflow; with 3 fields, index 2 gives 3 >= 3 and is
  // the last.
  const bool last = static_cast<int64_t>(handle_.fieldIndex) + 1 >= handle_.fieldCount();
  return reader_->ReadField(value, field, status, column, row, last, request ? request : upload_,
                            handle_.decimalChar);
}

bool XmlSpreadsheetFile::checkNamesRow(LuTfMessageReporter* /*reporter*/, const char16_t* names, bool skip,
                                       bool* namesRow) {
  *namesRow = false;
  if (!reader_) return false;
  // A negative count becomes 0, for which CheckHeaderRow starts the parse but compares no names.
  const uint32_t count = handle_.fieldCount() > 0 ? static_cast<uint32_t>(handle_.fieldCount()) : 0;
  return reader_->CheckHeaderRow(names, namesRow, count, skip);
}

// Nothing is left to skip: reading the last field has already taken the row's remaining cells off
// the queue.
bool XmlSpreadsheetFile::skipRestOfRecord(LuTfMessageReporter* /*reporter*/) { return true; }

bool XmlSpreadsheetFile::closeFile(LuTfMessageReporter* /*reporter*/, uint32_t /*endCode*/) { return true; }

uint32_t XmlSpreadsheetFile::sheetCount() const {
  return writer_ ? writer_->SheetNumber() : 1;
}

bool XmlSpreadsheetFile::startSheet(LuTfMessageReporter*) {
  return writer_ && writer_->NextSheet();
}

LuTfXMLSpreadsheetWriter* xmlSpreadsheetWriter(const LuTfPcFileHandle& handle) {
  if (handle.pcFileType != kLuTfPcXmlSpreadsheet) return nullptr;
  const auto* file = dynamic_cast<const XmlSpreadsheetFile*>(handle.format.get());
  return file ? file->writer() : nullptr;
}

}  // namespace hcy
