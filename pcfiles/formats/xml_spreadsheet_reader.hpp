#pragma once
// PC file type 22 on upload: a workbook in the XML Spreadsheet 2003 format, read by the SAX reader on a
// thread of its own. The parse turns every Data element of a cell into a cell record at the back of a
// queue; the transfer thread takes the cells from the front, field by field. Other programs reach the
// same reader in a probe mode that reads the first worksheet only.
//
// Threads: the parse thread runs the SAX callbacks and waits, before a second worksheet, for the answer
// to the question whether to read it (asked by the transfer thread, which owns the reporter's window).
// The queue and the question are guarded by one lock; the answer and the end of the parse are events.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/export.h"

class LuTfMessageReporter;
class LuTfXMLReader;
struct LuTfFieldDesc;
struct LuTfSendRequest;

namespace hcy {
class SaxReader;
class XmlSheetEvents;
}  // namespace hcy

// Types of a cell, by its Data element's ss:Type.
inline constexpr uint32_t kLuTfXMLString = 1;
inline constexpr uint32_t kLuTfXMLNumber = 2;
inline constexpr uint32_t kLuTfXMLDateTime = 3;
inline constexpr uint32_t kLuTfXMLDate = 4;
inline constexpr uint32_t kLuTfXMLTime = 5;

class HCY_EXPORT LuTfXMLCell {
 public:
  // 1570: flag 0, row, column and row in sheet -1, no text, length 0, type 0.
  LuTfXMLCell();
  LuTfXMLCell(const LuTfXMLCell& other);
  LuTfXMLCell& operator=(const LuTfXMLCell& other);
  LuTfXMLCell(LuTfXMLCell&& other) noexcept;
  LuTfXMLCell& operator=(LuTfXMLCell&& other) noexcept;
  // Inline: a caller's cell is freed through the exported FreeText.
  ~LuTfXMLCell() { FreeText(); }
  // 1569: frees the text (a copy handed out by NextCell owns its own).
  void FreeText();
  void SetText(std::string_view text);
  std::string_view Text() const { return text ? std::string_view(text, static_cast<size_t>(textLength)) : ""; }

  uint8_t firstCell = 0;        // first row and first column of a worksheet
  uint32_t row = 0xFFFFFFFFu;   // 0-based over the whole workbook
  uint32_t column = 0xFFFFFFFFu;
  uint32_t rowInSheet = 0xFFFFFFFFu;
  char* text = nullptr;         // UTF-8, zero-terminated
  uint64_t textLength = 0;      // bytes
  uint32_t type = 0;
};

class HCY_EXPORT LuTfContentHandler {
 public:
  LuTfContentHandler(LuTfXMLReader* reader, bool probe);
  ~LuTfContentHandler();
  LuTfContentHandler(const LuTfContentHandler&) = delete;
  LuTfContentHandler& operator=(const LuTfContentHandler&) = delete;

  // 1571: removes the front cell.
  void PopCell();
  // 1568: stops the parse and waits until the parse thread has left the parser.
  void Stop();

  // Transfer side: a copy of the front cell (it stays in the queue); false when the parse has ended and
  // no cell is left. Asks the worksheet question when the parse thread waits for it.
  bool WaitCell(LuTfXMLCell* out);
  // Puts cells back at the front, in their order.
  void PushFront(std::vector<LuTfXMLCell>& cells);
  // The answer to the worksheet question, for the waiting parse thread.
  void Answer(bool yes);
  bool StopRequested() const { return stopRequested_.load(); }

  // The cells the parse may hold ahead of the reader; the parse waits while the queue is full.
  static constexpr size_t kQueueLimit = 65536;

 private:
  friend class hcy::XmlSheetEvents;
  friend class LuTfXMLReader;

  // Parse-thread side.
  int32_t startElement(std::string_view uri, std::string_view local, std::string_view index,
                       std::string_view type);
  int32_t endElement(std::string_view uri, std::string_view local);
  int32_t characters(std::string_view text);
  bool PushCell(LuTfXMLCell&& cell);
  int32_t askForWorksheet();
  void Finish();
  bool InSpreadsheetNamespace(std::string_view uri) const;

  std::atomic<uint8_t> answer_{1};
  std::atomic<uint8_t> finished_{0};
  std::atomic<uint8_t> stopRequested_{0};
  uint8_t probe_;
  std::string text_;            // text of the current element
  std::string type_;            // ss:Type of the current Data element
  bool inData_ = false;
  uint32_t commentDepth_ = 0;   // inside a Comment, whose Data is no cell
  uint32_t lastIndex_ = 0;      // worksheet row of the last Row
  void* answerEvent_;           // manual reset, initially set
  void* parseDone_;             // manual reset, initially clear
  std::mutex mutex_;
  std::condition_variable changed_;  // cells pushed or taken, a question raised, the parse ended
  std::deque<LuTfXMLCell> queue_;
  uint32_t workbookRows_ = 0;
  uint32_t sheetRows_ = 0;
  uint32_t columns_ = 0;
  uint32_t sheets_ = 0;
  LuTfXMLReader* reader_;
};

class HCY_EXPORT LuTfXMLReader {
 public:
  // 1565: probe mode, without request or reporter.
  LuTfXMLReader();
  // For an upload: the reporter for its messages and the request for the cut warning.
  LuTfXMLReader(LuTfMessageReporter* reporter, LuTfSendRequest* request);
  // 1563: stops the parse (waiting for its thread) and frees everything.
  ~LuTfXMLReader();
  LuTfXMLReader(const LuTfXMLReader&) = delete;
  LuTfXMLReader& operator=(const LuTfXMLReader&) = delete;

  // 1564: the file to read; the option byte is kept and not used.
  void SetFileName(const char16_t* name, uint8_t option);
  // 1566: checks that the file can be read, makes the SAX reader and the handlers; in probe mode the
  // parse starts at once.
  bool Open();
  // 1567: a copy of the front cell (it stays in the queue; PopCell takes it); false at the end, after a
  // parse error reported once outside probe mode.
  bool NextCell(LuTfXMLCell& cell);
  LuTfContentHandler* ContentHandler() const { return handler_; }

  // Whether the front row holds the field names (names: count + 1 slots of 259 units, compared without
  // regard to case); the first call starts the parse. A matching names row is taken off the queue.
  bool CheckHeaderRow(const char16_t* names, bool* namesRow, uint32_t fieldCount, bool skip);
  // One field of the record in `row` (1-based, the names row at the top of the file counted, as the
  // upload engine counts its rows), column `column` (0-based). `lastField` marks the record's last
  // field, after which the rest of the row is skipped and the end of the record is told (status 4).
  bool ReadField(void* value, LuTfFieldDesc* field, uint32_t* status, uint32_t column, uint32_t row,
                 bool lastField, LuTfSendRequest* request, uint8_t decimalChar);

  bool FatalErrorSeen() const { return fatalError_.load(); }

 private:
  friend class LuTfContentHandler;
  friend class hcy::XmlSheetEvents;

  bool StartParse();
  uint32_t ParseThread();
  void ReportFatalError();
  bool EndOfData(LuTfFieldDesc* field, uint32_t* status);
  void SkipRowFrom(uint32_t row, uint32_t* status);

  LuTfContentHandler* handler_ = nullptr;
  hcy::XmlSheetEvents* events_ = nullptr;  // the SAX handlers over the content handler
  hcy::SaxReader* sax_ = nullptr;
  LuTfSendRequest* request_ = nullptr;
  LuTfMessageReporter* reporter_ = nullptr;
  std::u16string fileName_;
  std::vector<char16_t> names_;            // the field-name list of the first header test
  uint8_t parseStarted_ = 0;
  uint8_t option_ = 0;
  uint8_t questionPending_ = 0;            // under the content handler's lock
  std::atomic<uint8_t> fatalError_{0};
  uint8_t probe_ = 0;
  uint32_t cutShown_ = 0;
  uint8_t questionAsked_ = 0;
  uint8_t fatalReported_ = 0;
  void* thread_ = nullptr;
  uint32_t fieldCount_ = 0;
  uint32_t rowOffset_ = 0;
  // The fatal error of the parse, as the error handler keeps it.
  uint32_t errorRow_ = 0;
  uint32_t errorColumn_ = 0;
  int32_t errorResult_ = 0;
  std::u16string errorText_;
};
