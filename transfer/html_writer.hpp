#pragma once
// LuTfHtmlWriter: the HTML pages of one download. It owns the page file being written, the template
// file of a template run and every piece of HTML text: head, body, tables with caption, header row and
// data cells, the links between pages and the date/time block. The row loop (luTfReceiveToHTML) feeds
// it; pages never pass through the PC-file layer. All page text is narrow, in the output code page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/status.h"
#include "platform/clock.hpp"

class LuTfMessageReporter;
struct LuTfReceiveRequest;
class LuTfHtmlWriter;

namespace hcy {
class Module;
}

// Results of the writer and of the row loop.
inline constexpr uint32_t kLuTfHtmlDone = 0;
inline constexpr uint32_t kLuTfHtmlFileError = 1;  // the system error is in the writer
inline constexpr uint32_t kLuTfHtmlNoMemory = 2;
inline constexpr uint32_t kLuTfHtmlRecordSet = 3;  // already reported by the record set
inline constexpr uint32_t kLuTfHtmlNothing = 4;    // no rows asked or none found; a success
inline constexpr uint32_t kLuTfHtmlRefused = 5;    // refused after a message

// Column classes.
inline constexpr uint32_t kLuTfHtmlText = 1;
inline constexpr uint32_t kLuTfHtmlNumber = 2;
inline constexpr uint32_t kLuTfHtmlLink = 3;

// The row loop: opens the record set on the request's query and hands every value to the writer,
// breaking tables and pages as the request's HTML options ask.
uint32_t luTfReceiveToHTML(LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                           LuTfReceiveProgress progress, LuTfHtmlWriter* writer);

// A number value "infinity", "-infinity", "nan" or "-nan" (any case) becomes the configured word of
// the process-wide settings, in the ANSI code page. False for every other value (left alone).
bool luTfHtmlSpecialNumber(std::string& text);

class LuTfHtmlWriter {
 public:
  // Page size limit without AutoSize: 255 KB.
  static constexpr uint32_t kDefaultPageLimit = 255 * 1024;
  // Page names run from stem0000 to stem9999.
  static constexpr uint32_t kPageCounterLimit = 10000;

  LuTfHtmlWriter(LuTfTransferStatus* status, LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                 hcy::Module* resources);
  ~LuTfHtmlWriter();
  LuTfHtmlWriter(const LuTfHtmlWriter&) = delete;
  LuTfHtmlWriter& operator=(const LuTfHtmlWriter&) = delete;

  // The whole document, with or without template.
  uint32_t Run(LuTfReceiveProgress progress);

  uint32_t CreateOutputFile();
  uint32_t CloseOutputFile();
  uint32_t WriteHead();
  uint32_t WriteBodyStart();
  uint32_t WriteBodyEnd();
  uint32_t WriteTableStart();
  uint32_t WriteTableEnd();
  uint32_t WriteHtmlEnd();
  uint32_t WritePageLinks(bool lastPage);
  uint32_t WriteLineBreak();
  // One header cell; null name: an empty cell. Records the column's class.
  uint32_t WriteHeaderRow(const char16_t* name, uint32_t columnClass, uint32_t column, uint32_t row);
  // One data cell of `length` bytes of narrow text; null text: an empty cell.
  uint32_t WriteDataCell(const char* text, size_t length, uint32_t row, uint32_t column);
  uint32_t NextPageFileName();
  bool IsPageFull() const { return bytesWritten_ >= pageLimit_; }

  uint32_t GetTableRows() const { return tableRows_; }
  void SetTableRows(uint32_t rows) { tableRows_ = rows; }
  uint32_t GetTotalRows() const;
  void SetTotalRows(uint32_t rows);
  void SetBytesWritten(uint32_t bytes) { bytesWritten_ = bytes; }
  void InvalidateStatusWord();
  // The count of untranslated characters into the status block.
  void SetUntranslated(uint32_t count) { status_->untranslated = static_cast<int32_t>(count); }
  uint32_t GetSystemError() const { return systemError_; }

  // What the row loop and the tests read.
  uint32_t PageLimit() const { return pageLimit_; }
  uint32_t OutputCodePage() const { return codePage_; }
  uint32_t ColumnCount() const { return columnCount_; }
  const std::u16string& PreviousPage() const { return previous_; }
  const std::u16string& CurrentPage() const { return current_; }
  const std::u16string& NextPage() const { return next_; }
  // The folder of the pages, ending with its separator (empty for the working folder).
  const std::u16string& Folder() const { return folder_; }

  // Page text of a wide text, in the output code page.
  std::string ToOutputText(std::u16string_view text) const;
  // '"', '&', '<' and '>' as their entities; every other byte as it is.
  static std::string EscapeText(std::string_view text);

 private:
  uint32_t RunPlain(LuTfReceiveProgress progress);
  uint32_t RunTemplate(LuTfReceiveProgress progress);
  uint32_t RunRows(LuTfReceiveProgress progress);
  uint32_t OpenTemplate();
  uint32_t FindTemplateTag();
  uint32_t CopyTemplate(uint64_t from, uint64_t count);
  uint32_t WriteCaption();
  uint32_t WriteDateTime(bool top);
  uint32_t WriteLine();
  uint32_t FileFailed();
  uint32_t ReportRefusal(uint32_t messageId, uint32_t code, const std::u16string& insert);
  std::string ResourceText(uint32_t id, const char* fallback) const;
  std::string StyleOpen(const uint8_t* flags) const;
  std::string StyleClose(const uint8_t* flags) const;
  std::string FontOpen(uint32_t size) const;
  std::string FontClose(uint32_t size) const;

  LuTfTransferStatus* status_;
  LuTfMessageReporter* reporter_;
  LuTfReceiveRequest* request_;
  hcy::Module* resources_;
  LuTfFileRecord template_;
  LuTfFileRecord page_;
  uint64_t tagOffset_ = 0;
  uint64_t tagBytes_ = 0;
  uint32_t codePage_ = 0;
  std::u16string folder_;  // drive and directory
  std::u16string stem_;
  std::u16string extension_;
  std::u16string previous_, current_, next_;
  uint32_t columnCount_ = 0;
  uint32_t lastWriteCount_ = 0;
  uint32_t pageCounter_ = 0;
  bool replaceAllowed_ = false;  // existing pages may be replaced (OverWrite off, or the user said so)
  uint32_t tableNumber_ = 0;
  hcy::LocalTime runTime_{};
  uint32_t tableRows_ = 0;
  std::vector<uint32_t> columnClasses_;
  uint32_t systemError_ = 0;
  uint32_t bytesWritten_ = 0;
  uint32_t pageLimit_ = kDefaultPageLimit;
  std::string line_;
};
