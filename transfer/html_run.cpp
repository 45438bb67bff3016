// The download into HTML pages: the start function (policy, strings module, writer, messages) and the
// row loop that feeds the writer from the record set, with its table and page breaks.
#include "hcytfutl/html.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_boxes.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/pc_file.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/transfer_api.h"
#include "hcytfutl/return_codes.h"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/hostdb.hpp"
#include "platform/modules.hpp"
#include "transfer/download_run.hpp"
#include "transfer/engine_policy.hpp"
#include "transfer/html_writer.hpp"
#include "transfer/rcs.hpp"

namespace {

// Rows between two calls of the progress callback; the notices to an owner window use the
// reporter's interval instead.
constexpr uint32_t kCallbackRows = 43;
constexpr uint32_t kTextChars = 260;


constexpr char16_t kStringsModule[] = u"HCYTFBR.DLL";
constexpr uint32_t kMsgModuleMissing = 2102;
constexpr uint32_t kStrCaption = 44;
constexpr uint32_t kStrOutOfMemory = 47;
constexpr uint32_t kMsgPageLimit = 3;

// The bytes of the row that the value buffer must hold beside one field description per field: the
// larger of host and PC length of every field, decimal floating point by its text form. size_t, so
// that wide records cannot wrap the count.
size_t rowWidth(const LuTfFieldDesc* host, uint32_t hostCount, const LuTfFieldDesc* pc, uint32_t count) {
  size_t w = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pc[i].type == kLuTfFieldDecFloat) {
      // The text form needs 24 bytes for a length of 8 and 43 for any other length, whatever the
      // binary length says.
      w += pc[i].length == 8 ? 24 : 43;
    } else {
      // A PC field with no host counterpart counts by its PC length alone.
      const uint64_t hostLength = i < hostCount ? host[i].length : 0;
      w += static_cast<size_t>(std::max<uint64_t>(pc[i].length, hostLength));
    }
  }
  // At least 64 bytes: one 8-byte decimal float and a field of 10 PC and 20 host bytes add up to
  // 44, so 64 is returned.
  return std::max<size_t>(w, 64);
}

// The class steers the whole cell: its alignment, which end loses blanks, whether it becomes a
// link and whether special number words are looked for. Types not listed are treated as numbers,
// so a new text type has to be added here.
uint32_t columnClass(const LuTfFieldDesc& field) {
  switch (field.type) {
    case 10: case 13: case 14: case 15: case 16:
      return kLuTfHtmlText;
    case 1: case 20:
      return field.datalink ? kLuTfHtmlLink : kLuTfHtmlText;
    default:
      return kLuTfHtmlNumber;
  }
}

bool isWide(const LuTfFieldDesc& field) {
  return field.type == kLuTfFieldUtf16 || field.type == kLuTfFieldNumericUtf16 ||
         field.type == kLuTfFieldDecFloatWide;
}

// The page text of one value. Values arrive narrow, in the page's code page; a UTF-16 value (a field
// the host hands out as UTF-16 whatever the PC file type) is converted to that code page first.
std::string cellText(const LuTfFieldDesc& field, const uint8_t* value, size_t capacity, uint32_t codePage) {
  // The reported length is cut to the buffer's capacity, so that a longer value cannot lead to a
  // read past its end.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(field.valueLength, capacity));
  if (!isWide(field)) return std::string(reinterpret_cast<const char*>(value), length);
  const std::u16string wide = hcy::fromUtf16Le(value, length);
  std::string out;
  // A value that cannot be converted becomes empty text; the cell is still written and the columns
  // stay aligned.
  if (!hcy::codePages().fromUtf16(codePage, wide, &out)) out.clear();
  return out;
}

// The header row of a table: every column written, named by its field or empty beyond the fields.
uint32_t GenerateHeaderRow(const LuTfFieldDesc* fields, uint32_t columns, uint32_t fieldCount, uint32_t row,
                           const LuTfReceiveRequest& request, LuTfHtmlWriter* writer) {
  uint32_t rc = 0;
  LuTfTraceScope trace("GenerateHeaderRow", &rc);
  // The writer is called even when no header is shown, because WriteHeaderRow also records the
  // column classes and the column count that WriteDataCell depends on.
  for (uint32_t c = 0; c < columns && rc == 0; ++c) {
    if (c < fieldCount) {
      rc = writer->WriteHeaderRow(fields[c].name, columnClass(fields[c]), c, row);
    } else {
      rc = writer->WriteHeaderRow(nullptr, kLuTfHtmlText, c, row);
    }
  }
  // A visible header uses up one row of the table's limit: with TabRows 10 a table holds the
  // header and nine data rows.
  if (rc == 0 && request.html.tabMap0) writer->SetTableRows(writer->GetTableRows() + 1);
  return rc;
}

// The last code tells an interactive caller too why the pages ended.
void reportPageLimit(LuTfMessageReporter* reporter) {
  if (!reporter->IsApiMode()) reporter->SetLastCode(kLuTfRcLimitReached);
  hcy::reportOrShow(reporter, kMsgPageLimit, kLuTfRcLimitReached);
}

// The break of a table or page that is due before field `c`; sets *end when the limit ends the run.
uint32_t breakIfDue(LuTfMessageReporter* reporter, const LuTfHtmlOptions& html, LuTfHtmlWriter* writer, uint32_t c,
                    bool* end) {
  const bool rowLimit = html.tabMap1to6[0] != 0;
  // Rows change only at row ends: a break is due at the first field of the row that no longer fits.
  if (c != 0 || !(rowLimit || html.AutoSize)) return 0;
  const bool pageFull = html.AutoSize && writer->IsPageFull();
  // The third test matters when a full page has reset the table row count: with tabMapChoice 0,
  // the total of data rows can still end the run.
  const bool due = (rowLimit && writer->GetTableRows() >= html.TabRows) || pageFull ||
                   (rowLimit && html.tabMapChoice == 0 && writer->GetTotalRows() >= html.TabRows);
  if (!due) return 0;
  // A full page forces a new page whatever the chosen mode. Otherwise 1 starts a new table on the
  // same page, 2 a new page, and other values end the run.
  const uint32_t mode = pageFull ? 2 : html.tabMapChoice;
  uint32_t rc = 0;
  if (mode == 1) {
    // The chain stops at the first step that returns a nonzero code and leaves that code in rc.
    if ((rc = writer->WriteTableEnd()) || (rc = writer->WriteLineBreak()) || (rc = writer->WriteTableStart())) {
      return rc;
    }
    writer->SetTableRows(0);
  } else if (mode == 2) {
    // The links must be written before the names move on, since NextPageFileName replaces the
    // previous, current and next names they are built from.
    if ((rc = writer->WriteTableEnd()) || (rc = writer->WritePageLinks(false))) return rc;
    if ((rc = writer->NextPageFileName()) != 0) {
      reportPageLimit(reporter);
      return rc;
    }
    // The closing tags still go to the old page, whose file is open although the current name has
    // already changed. CreateOutputFile then opens the file of the new name.
    if ((rc = writer->WriteBodyEnd()) || (rc = writer->WriteHtmlEnd()) || (rc = writer->CloseOutputFile()) ||
        (rc = writer->CreateOutputFile()) || (rc = writer->WriteHead()) || (rc = writer->WriteBodyStart()) ||
        (rc = writer->WriteTableStart())) {
      return rc;
    }
    writer->SetTableRows(0);
    // Reset after the new page's opening parts, so the size count of this page starts with its
    // first row.
    writer->SetBytesWritten(0);
  } else {
    *end = true;
  }
  return 0;
}

}  // namespace

bool luTfHtmlSpecialNumber(std::string& text) {
  LuTfSpecialNumber which;
  // Text that is no special number stays as it was, and the caller can ignore the result.
  if (!luTfSpecialNumberOf(hcy::widen(text), true, &which)) return false;
  std::string word;
  hcy::codePages().fromUtf16(hcy::kCpThreadAcp, luTfSpecialNumberWord(which), &word);
  text = word;
  return true;
}

namespace {

// One run of the row loop that feeds the writer: preparation, rows, end. A step that ends the run
// returns its result (nonzero); the frame releases the record set whichever way the run ends.
class HtmlRun {
 public:
  HtmlRun(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
          LuTfHtmlWriter* writer)
      : reporter_(reporter),
        request_(request),
        progress_(progress),
        writer_(writer),
        html_(request->html),
        properties_(request->properties),
        api_(reporter->IsApiMode()),
        owner_(reporter->OwnerWindow()),
        frame_(reporter, *request) {}

  uint32_t run();

 private:
  uint32_t prepare();
  uint32_t writeRows();
  uint32_t writeFields();
  void progressAndStop();
  uint32_t endRows();
  uint32_t finish(uint32_t rc);

  LuTfMessageReporter* reporter_;
  LuTfReceiveRequest* request_;
  LuTfReceiveProgress progress_;
  LuTfHtmlWriter* writer_;
  const LuTfHtmlOptions& html_;
  const LuTfRequestProperties& properties_;
  const bool api_;
  const LuTfWindowHandle owner_;
  hcy::DownloadRun frame_;

  uint8_t endOfData_ = 0;
  uint32_t fieldCount_ = 0;
  uint32_t columns_ = 0;  // the columns written: TabCols with the column-count flag, else the fields
  size_t width_ = 0;
  std::vector<uint8_t> value_;
  LuTfFieldDesc desc_{};  // the description of the last value; the record set reads it again
  bool callbackPath_ = false;  // progress to the interactive callback
  bool notifyPath_ = false;    // progress notices to the owner window in API mode
  uint32_t interval_ = 0;
  uint32_t row_ = 0;
  uint32_t counter_ = 0;
  bool end_ = false;  // a stop, the limit or a write failure ended the rows
  bool writeFailure_ = false;
};

uint32_t HtmlRun::run() {
  if (!frame_.session()) return kLuTfHtmlRecordSet;
  if (const uint32_t rc = prepare(); rc != 0) return finish(rc);
  if (const uint32_t rc = writeRows(); rc != 0) return finish(rc);
  return endRows();
}

// The statement holder, the record set open on the query, the field tables, the value buffer.
uint32_t HtmlRun::prepare() {
  DbInfo& info = frame_.attach(api_ ? 1 : 0);
  frame_.resetCodePagesAtEnd(1);
  frame_.runAs(kLuTfPcText);
  frame_.runOn(kRcsHtml);
  if (!api_ && !properties_.Check4Untrans) writer_->InvalidateStatusWord();

  if (!frame_.allocateRecordSet()) return kLuTfHtmlNoMemory;
  // The code pages of the page: 1 OEM, 2 UTF-8, any other value ANSI, as the writer and the record set
  // take the option.
  const uint32_t option = html_.ConvInd == 1 ? 0 : html_.ConvInd == 2 ? kLuTfCodePageUtf8 : kLuTfCodePageAnsi;
  luTfSetCodePages(&info, option, 0, 1);
  luTfRcsTranslate65535(info, *frame_.session(), properties_);

  if (!frame_.open(0, &endOfData_)) return kLuTfHtmlRecordSet;
  if (endOfData_) return kLuTfHtmlNothing;

  uint32_t hostCount = 0;
  const LuTfFieldDesc* pcTable = frame_.copyFieldTable(&fieldCount_);
  const LuTfFieldDesc* hostTable = luTfRcsGetFDT(reporter_, frame_.recordSet(), &hostCount);
  if (!pcTable || !hostTable || fieldCount_ < 1) return kLuTfHtmlRecordSet;
  width_ = rowWidth(hostTable, hostCount, pcTable, fieldCount_);
  columns_ = html_.tabMap1to6[1] ? (html_.TabCols ? html_.TabCols : 2) : fieldCount_;
  try {
    // The value area of the buffer: the field descriptions' part travels in the field description.
    value_.assign(std::max<size_t>((fieldCount_ * size_t{261} + width_) * 2 + 1,
                                   frame_.recordSet()->ValueBufferSize()),
                  0);
  } catch (const std::bad_alloc&) {
    return kLuTfHtmlNoMemory;
  }
  return 0;
}

uint32_t HtmlRun::writeRows() {
  interval_ = reporter_->ProgressInterval();
  callbackPath_ = !api_ && progress_;
  notifyPath_ = api_ && owner_ != 0 && interval_ != 0;
  reporter_->SetCurrentRow(1);
  while (!endOfData_) {
    progressAndStop();
    if (end_) return 0;
    if (const uint32_t rc = writeFields(); rc != 0) return rc;
    if (end_) return 0;
    if (!endOfData_) {
      writer_->SetTotalRows(writer_->GetTotalRows() + 1);
      ++frame_.info().rowCounter;
      for (uint32_t c = fieldCount_; c < columns_ && !writeFailure_; ++c) {
        if (writer_->WriteDataCell(nullptr, 0, row_, c) != 0) writeFailure_ = true;
      }
      if (writeFailure_) {
        end_ = true;
        return 0;
      }
    }
    writer_->SetTableRows(writer_->GetTableRows() + 1);
    ++row_;
    reporter_->SetCurrentRow(reporter_->CurrentRow() + 1);
  }
  return 0;
}

// Progress and the stop question, on the two progress paths only.
void HtmlRun::progressAndStop() {
  if (!callbackPath_ && !notifyPath_) return;
  // Progress counts the rows written before this one, so that no notice is ahead of the final count.
  if (row_ > 0 && ++counter_ == (callbackPath_ ? kCallbackRows : interval_)) {
    if (callbackPath_) {
      progress_(owner_, row_);
    } else {
      reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, row_);
    }
    counter_ = 0;
  }
  if (frame_.session()->CheckStop()) end_ = true;
}

// The fields of one row into cells, with the break of a table or page before the row and the header row
// of a new table. Nonzero ends the run with that result.
uint32_t HtmlRun::writeFields() {
  const bool templateRun = html_.UseTemplate == 1;
  const uint16_t recordWidth = static_cast<uint16_t>(std::min<size_t>(width_, 0xFFFF));
  const uint32_t codePage = writer_->OutputCodePage();
  LuTfFieldDesc& desc = desc_;
  reporter_->SetCurrentColumn(1);
  for (uint32_t c = 0; c < fieldCount_; ++c) {
    uint32_t written = 0;
    if (!frame_.fetch(value_.data(), value_.size(), &desc, &endOfData_, recordWidth, row_, &written, c)) {
      return kLuTfHtmlRecordSet;
    }
    if (endOfData_) return 0;
    std::string text = cellText(desc, value_.data(), value_.size(), codePage);
    // Only numbers have special values: a text that reads "nan" is data.
    if (columnClass(desc) == kLuTfHtmlNumber) luTfHtmlSpecialNumber(text);
    if (!templateRun) {
      if (const uint32_t rc = breakIfDue(reporter_, html_, writer_, c, &end_); rc != 0) return rc;
      if (end_) return 0;
    }
    if (writer_->GetTableRows() == 0 && c == 0) {
      const uint32_t rc = GenerateHeaderRow(frame_.fieldTable(), columns_, fieldCount_, row_, *request_, writer_);
      if (rc != 0) return rc;
    }
    if (c < columns_ && writer_->WriteDataCell(text.data(), text.size(), row_, c) != 0) writeFailure_ = true;
    reporter_->SetCurrentColumn(reporter_->CurrentColumn() + 1);
  }
  return 0;
}

// The last progress, the fill of the last table, and the result of rows that ended as they should.
uint32_t HtmlRun::endRows() {
  // The rows written: the row loop counts the pass that met the end of the data too.
  const uint32_t rowsDone = end_ ? row_ : row_ - 1;
  if (callbackPath_) {
    progress_(owner_, rowsDone);
  } else if (notifyPath_ && rowsDone % interval_ != 0) {
    reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, rowsDone);
  }
  if (!writeFailure_ && html_.tabMapForm == 4 && html_.tabMap1to6[0] && writer_->GetTableRows() >= 2) {
    if (end_) writer_->SetTableRows(writer_->GetTableRows() + 1);
    for (uint32_t r = writer_->GetTableRows(); r <= html_.TabRows && !writeFailure_; ++r) {
      for (uint32_t c = 0; c < columns_; ++c) {
        if (writer_->WriteDataCell(nullptr, 0, r, c) != 0) {
          writeFailure_ = true;
          break;
        }
      }
    }
  }
  // Only a run the rows ended early leaves its cursor open for the frame to close.
  frame_.closeCursorAtEnd(end_);
  // A page that misses cells is no success: the writer holds the system error.
  return finish(writeFailure_ ? kLuTfHtmlFileError : kLuTfHtmlDone);
}

uint32_t HtmlRun::finish(uint32_t rc) {
  frame_.end();
  if (properties_.Check4Untrans) writer_->SetUntranslated(frame_.info().errorCount);
  return rc;
}

}  // namespace

uint32_t luTfReceiveToHTML(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
                           LuTfHtmlWriter* writer) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfReceiveToHTML", &result);
  HtmlRun run(reporter, request, progress, writer);
  return result = run.run();
}

uint32_t luTfStartReceiveToHTML(LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                                LuTfTransferStatus* status, LuTfReceiveProgress progress) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfStartReceiveToHTML", &result);
  if (!reporter || !request || !status) return result = 0;
  if (!reporter->Status()) reporter->SetStatus(status);
  const bool api = reporter->IsApiMode();
  const LuTfWindowHandle owner = reporter->OwnerWindow();
  LuTfHostSession* session = request->session;
  auto refuse = [&] {
    status->success = 0;
    return result = 0;
  };
  if (!hcy::downloadAdmitted(reporter, api, owner, *request, kLuTfDownloadApiFunction, false)) return refuse();

  // The strings module, from the install directory only.
  char16_t dir[kTextChars] = {};
  std::u16string path;
  if (hcy::core().installDirectory(dir, kTextChars) == 0) path = dir;
  path += kStringsModule;
  hcy::Module* strings = hcy::modules().load(path);
  if (!strings) {
    if (api) {
      reporter->ReportMessage(hcy::kMessageClassError, kMsgModuleMissing, kLuTfCoreMessageFile,
                              kLuTfRcFieldTypeNotAllowed,
                              kStringsModule);
    } else {
      hcy::core().reportLoadFailure(owner, path, kStringsModule);
    }
    return refuse();
  }

  uint32_t rc;
  {
    LuTfHtmlWriter writer(status, reporter, request, strings);
    rc = writer.Run(progress);
    std::u16string text;
    switch (rc) {
      case kLuTfHtmlDone:
        break;
      case kLuTfHtmlFileError:
        if (const uint32_t error = writer.GetSystemError(); error != 0) {
          if (api) {
            reporter->ReportSystemError(error);
          } else {
            text = hcy::core().systemErrorText(error, u"").substr(0, kTextChars - 1);
          }
        }
        break;
      case kLuTfHtmlNoMemory:
        // Queued as every out-of-memory report; shown with the pages' own text and caption below.
        if (api)
          hcy::reportOutOfMemory(reporter);
        else
          text = luTfLoadModuleString(strings, kStrOutOfMemory, kTextChars);
        break;
      case kLuTfHtmlRecordSet:
        session->SetState(LuTfHostSession::kFailed);
        break;
      default:
        break;
    }
    if (!text.empty()) {
      const std::u16string caption = luTfLoadModuleString(strings, kStrCaption, kTextChars);
      if (owner != 0) {
        hcy::core().messageBox(owner, text, caption, hcy::kBoxWarning);
      } else {
        luTfConsolePrint(caption + u": " + text);
      }
    }
  }
  hcy::modules().free(strings);
  status->success = rc == kLuTfHtmlDone ? 1 : 0;
  if (api && session->CheckStop()) reporter->SetLastCode(0);
  return result = rc == kLuTfHtmlDone ? 1 : 0;
}
