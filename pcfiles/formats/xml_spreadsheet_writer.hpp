#pragma once
// PC file type 22 on download: a workbook in the XML Spreadsheet 2003 format. The download engine writes
// the header before the first row, asks for a new worksheet at its row limit and writes the trailer at
// the end, which closes the file; in between the layer hands over every cell. Only cells with a value
// are written; rows and cells after gaps carry their 1-based index. The file is UTF-8 whatever the
// code page of the values, so that it is always well-formed.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/file_wrappers.hpp"
#include "hcytfutl/field_desc.h"

class LuTfMessageReporter;
struct LuTfPcFileHandle;

class LuTfXMLSpreadsheetWriter {
 public:
  // Sheet number 1, row number 0, the next row without an index. The file is named when created.
  LuTfXMLSpreadsheetWriter(LuTfMessageReporter* reporter, std::u16string_view fileName);
  ~LuTfXMLSpreadsheetWriter();
  LuTfXMLSpreadsheetWriter(const LuTfXMLSpreadsheetWriter&) = delete;
  LuTfXMLSpreadsheetWriter& operator=(const LuTfXMLSpreadsheetWriter&) = delete;

  // Creates the file (read and write, no sharing); an existing file is always replaced.
  bool Open();
  bool WriteHeader();
  // One value of the current row; the record's last field (by the handle's field index and count)
  // ends the row. Values are text in the handle's code-page option (UTF-8 for option 4, else the ANSI
  // page), UTF-16 for the wide field types, binary for the floats without their text flag.
  bool WriteCell(const LuTfPcFileHandle& handle, const void* value, const LuTfFieldDesc& field);
  bool EndRow();
  bool NextSheet();
  // Writes the end of the workbook and closes the file; a failed write leaves it open.
  bool WriteTrailer();
  // The text with the markup characters replaced as the format's writers do.
  static std::string Escape(std::string_view text);
  bool Close();

  uint32_t SheetNumber() const { return sheetNumber_; }
  uint32_t RowNumber() const { return rowNumber_; }
  bool IsOpen() const { return file_.isOpen(); }

  // The row text is written when it reaches this size, so that no row needs more room.
  static constexpr size_t kRowRoom = 65536;
  // Namespace names of the published format.
  static constexpr std::string_view kSpreadsheetNamespace = "urn:schemas-microsoft-com:office:spreadsheet";
  static constexpr std::string_view kOfficeNamespace = "urn:schemas-microsoft-com:office:office";
  static constexpr std::string_view kWorkbookNamespace = "urn:schemas-microsoft-com:office:excel";
  static constexpr std::string_view kHtmlNamespace = "http://www.w3.org/TR/REC-html40";

 private:
  bool put(std::string_view bytes);
  std::string cellText(const LuTfPcFileHandle& handle, const void* value, const LuTfFieldDesc& field,
                       bool* number) const;

  uint32_t rowNumber_ = 0;     // rows ended in the current worksheet
  uint32_t sheetNumber_ = 1;
  LuTfMessageReporter* reporter_;
  LuTfBufferedFileRecord file_;
  std::u16string fileName_;
  std::string rowText_;        // the XML of the row being built
  uint32_t level_ = 0;         // 0 outside a row, 1 in a row, 2 in a cell
  bool nextRowNoIndex_ = true;
  bool nextCellIndex_ = false;
  bool rowHasCells_ = false;
  bool rowOpen_ = false;
};
