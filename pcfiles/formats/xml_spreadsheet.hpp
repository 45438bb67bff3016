#pragma once
// PC file type 22 in the PC-file layer: the XML Spreadsheet writer on download, the reader on upload,
// behind one format object, which gives the writer's header, sheet and trailer operations to the layer.
#include <memory>

#include "pcfiles/formats/xml_spreadsheet_reader.hpp"
#include "pcfiles/formats/xml_spreadsheet_writer.hpp"
#include "pcfiles/pc_file.hpp"

namespace hcy {

class XmlSpreadsheetFile : public PcFileFormat {
 public:
  explicit XmlSpreadsheetFile(const LuTfPcFileHandle& handle) : handle_(handle) {}
  // The upload request, for the reader's cut warnings.
  void takeUploadRequest(LuTfMessageReporter*, LuTfSendRequest* request) override { upload_ = request; }

  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  // The writer's header and trailer; the trailer closes the writer's file.
  bool writeHeader(LuTfMessageReporter* reporter) override;
  bool writeTrailer(LuTfMessageReporter* reporter) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint32_t column,
                  uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  // Nothing: the writer's trailer closes its file, and the reader is ended when the handle is freed.
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;
  // The writer's worksheets: those begun so far, and the next one.
  uint32_t sheetCount() const override;
  bool startSheet(LuTfMessageReporter* reporter) override;

  LuTfXMLSpreadsheetWriter* writer() const { return writer_.get(); }
  LuTfXMLReader* reader() const { return reader_.get(); }

 private:
  const LuTfPcFileHandle& handle_;
  LuTfSendRequest* upload_ = nullptr;
  std::unique_ptr<LuTfXMLSpreadsheetWriter> writer_;
  std::unique_ptr<LuTfXMLReader> reader_;
};

// The writer of a type-22 download handle once its file was created; null otherwise.
LuTfXMLSpreadsheetWriter* xmlSpreadsheetWriter(const LuTfPcFileHandle& handle);

}  // namespace hcy
