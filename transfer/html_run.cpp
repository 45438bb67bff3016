// The download into HTML pages: the start function (policy, strings module, writer, messages) and the
// row loop that feeds the writer from the record set, with its table and page breaks.
#include "hcytfutl/html.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/transfer_api.h"
#include "hcytfutl/return_codes.h"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/hostdb.hpp"
#include "platform/modules.hpp"
#include "transfer/html_writer.hpp"
#include "transfer/rcs.hpp"
#include "transfer/engine_policy.hpp"

namespace {

constexpr uint32_t kErrorClass = 2;
constexpr uint32_t kCaption = 1;
constexpr uint32_t kStyleError = 16;
constexpr uint32_t kStyleExclamation = 48;
constexpr uint32_t kCallbackRows = 43;
constexpr uint32_t kTextChars = 260;


constexpr char16_t kStringsModule[] = u"HCYTFBR.DLL";
constexpr char16_t kCoreMessagesUpper[] = u"HCYCOMSG.DLL";
constexpr uint32_t kMsgModuleMissing = 2102;
constexpr uint32_t kMsgOutOfMemory = 8;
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
      w += pc[i].length == 8 ? 24 : 43;
    } else {
      const uint64_t hostLength = i < hostCount ? host[i].length : 0;
      w += static_cast<size_t>(std::max<uint64_t>(pc[i].length, hostLength));
    }
  }
  return std::max<size_t>(w, 64);
}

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
  const size_t length = static_cast<size_t>(std::min<uint64_t>(field.valueLength, capacity));
  if (!isWide(field)) return std::string(reinterpret_cast<const char*>(value), length);
  const std::u16string wide = hcy::fromUtf16Le(value, length);
  std::string out;
  if (!hcy::codePages().fromUtf16(codePage, wide, &out)) out.clear();
  return out;
}

// The header row of a table: every column written, named by its field or empty beyond the fields.
uint32_t GenerateHeaderRow(const LuTfFieldDesc* fields, uint32_t columns, uint32_t fieldCount, uint32_t row,
                           const LuTfReceiveRequest& request, LuTfHtmlWriter* writer) {
  uint32_t rc = 0;
  LuTfTraceScope trace("GenerateHeaderRow", &rc);
  for (uint32_t c = 0; c < columns && rc == 0; ++c) {
    if (c < fieldCount) {
      rc = writer->WriteHeaderRow(fields[c].name, columnClass(fields[c]), c, row);
    } else {
      rc = writer->WriteHeaderRow(nullptr, kLuTfHtmlText, c, row);
    }
  }
  if (rc == 0 && request.html.tabMap0) writer->SetTableRows(writer->GetTableRows() + 1);
  return rc;
}

void reportPageLimit(LuTfMessageReporter* reporter) {
  if (reporter->IsApiMode()) {
    reporter->ReportMessage(kErrorClass, kMsgPageLimit, kLuTfMessageFile, kLuTfRcLimitReached, nullptr);
  } else {
    reporter->SetLastCode(kLuTfRcLimitReached);
    luTfShowMessage(reporter->OwnerWindow(), kMsgPageLimit, kCaption, kStyleError);
  }
}

// The break of a table or page that is due before field `c`; sets *end when the limit ends the run.
uint32_t breakIfDue(LuTfMessageReporter* reporter, const LuTfHtmlOptions& html, LuTfHtmlWriter* writer, uint32_t c,
                    bool* end) {
  const bool rowLimit = html.tabMap1to6[0] != 0;
  // Rows change only at row ends: a break is due at the first field of the row that no longer fits.
  if (c != 0 || !(rowLimit || html.AutoSize)) return 0;
  const bool pageFull = html.AutoSize && writer->IsPageFull();
  const bool due = (rowLimit && writer->GetTableRows() >= html.TabRows) || pageFull ||
                   (rowLimit && html.tabMapChoice == 0 && writer->GetTotalRows() >= html.TabRows);
  if (!due) return 0;
  const uint32_t mode = pageFull ? 2 : html.tabMapChoice;
  uint32_t rc = 0;
  if (mode == 1) {
    if ((rc = writer->WriteTableEnd()) || (rc = writer->WriteLineBreak()) || (rc = writer->WriteTableStart())) {
      return rc;
    }
    writer->SetTableRows(0);
  } else if (mode == 2) {
    if ((rc = writer->WriteTableEnd()) || (rc = writer->WritePageLinks(false))) return rc;
    if ((rc = writer->NextPageFileName()) != 0) {
      reportPageLimit(reporter);
      return rc;
    }
    if ((rc = writer->WriteBodyEnd()) || (rc = writer->WriteHtmlEnd()) || (rc = writer->CloseOutputFile()) ||
        (rc = writer->CreateOutputFile()) || (rc = writer->WriteHead()) || (rc = writer->WriteBodyStart()) ||
        (rc = writer->WriteTableStart())) {
      return rc;
    }
    writer->SetTableRows(0);
    writer->SetBytesWritten(0);
  } else {
    *end = true;
  }
  return 0;
}

}  // namespace

bool luTfHtmlSpecialNumber(std::string& text) {
  LuTfSpecialNumber which;
  if (!luTfSpecialNumberOf(hcy::widen(text), true, &which)) return false;
  std::string word;
  hcy::codePages().fromUtf16(hcy::kCpThreadAcp, luTfSpecialNumberWord(which), &word);
  text = word;
  return true;
}

uint32_t luTfReceiveToHTML(LuTfMessageReporter* reporter, LuTfReceiveRequest* request, LuTfReceiveProgress progress,
                           LuTfHtmlWriter* writer) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfReceiveToHTML", &result);
  LuTfHostSession* session = request->session;
  if (!session) return result = kLuTfHtmlRecordSet;
  const bool api = reporter->IsApiMode();
  const LuTfWindowHandle owner = reporter->OwnerWindow();
  const LuTfHtmlOptions& html = request->html;
  const LuTfRequestProperties& properties = request->properties;

  DbInfo info(session->Connection(), properties.ShowWarnings, api ? 1 : 0, properties.Check4Untrans);
  info.session = session;
  uint8_t consoleWarning = request->engineFlags[0];
  const uint32_t savedType = request->PCFileType;
  const uint32_t savedDevice = request->OutputDevice;
  request->PCFileType = 1;
  request->OutputDevice = kRcsHtml;
  if (!api && !properties.Check4Untrans) writer->InvalidateStatusWord();

  LuTfRecordSet* recordSet = nullptr;
  bool open = false;
  LuTfFieldDesc* pcTable = nullptr;
  auto finish = [&](uint32_t rc, bool closeCursor) {
    if (open && closeCursor) luTfRcsCloseCursor(reporter, &info, *request);
    luTfSetCodePages(&info, kLuTfCodePageAnsi, 0, 1);
    if (properties.Check4Untrans) writer->SetUntranslated(info.errorCount);
    std::free(pcTable);
    luTfRcsClose(recordSet);
    request->PCFileType = savedType;
    request->OutputDevice = savedDevice;
    return result = rc;
  };

  recordSet = new (std::nothrow) LuTfRecordSet{};
  if (!recordSet) return finish(kLuTfHtmlNoMemory, false);
  // The code pages of the page: 1 OEM, 2 UTF-8, any other value ANSI, as the writer and the record set
  // take the option.
  const uint32_t option = html.ConvInd == 1 ? 0 : html.ConvInd == 2 ? kLuTfCodePageUtf8 : kLuTfCodePageAnsi;
  luTfSetCodePages(&info, option, 0, 1);
  luTfRcsTranslate65535(info, *session, properties);

  uint8_t endOfData = 0;
  if (!luTfRcsOpen(reporter, recordSet, *request, &info, 0, &endOfData, properties)) {
    return finish(kLuTfHtmlRecordSet, true);
  }
  if (endOfData) return finish(kLuTfHtmlNothing, true);
  open = true;

  uint32_t fieldCount = 0, hostCount = 0;
  pcTable = luTfRcsCopyFDT(reporter, recordSet, &fieldCount);
  const LuTfFieldDesc* hostTable = luTfRcsGetFDT(reporter, recordSet, &hostCount);
  if (!pcTable || !hostTable || fieldCount < 1) return finish(kLuTfHtmlRecordSet, true);
  const size_t width = rowWidth(hostTable, hostCount, pcTable, fieldCount);
  const uint32_t columns = html.tabMap1to6[1] ? (html.TabCols ? html.TabCols : 2) : fieldCount;

  std::vector<uint8_t> value;
  try {
    // The value area of the buffer: the field descriptions' part travels in `desc`.
    value.assign(std::max<size_t>((fieldCount * size_t{261} + width) * 2 + 1, recordSet->ValueBufferSize()), 0);
  } catch (const std::bad_alloc&) {
    return finish(kLuTfHtmlNoMemory, true);
  }

  const bool templateRun = html.UseTemplate == 1;
  const uint32_t interval = reporter->ProgressInterval();
  const bool callbackPath = !api && progress;
  const bool notifyPath = api && owner != 0 && interval != 0;
  const uint16_t recordWidth = static_cast<uint16_t>(std::min<size_t>(width, 0xFFFF));
  const uint32_t codePage = writer->OutputCodePage();
  uint32_t row = 0, counter = 0;
  bool end = false, writeFailure = false;
  LuTfFieldDesc desc{};
  reporter->SetCurrentRow(1);

  while (!endOfData) {
    if (callbackPath || notifyPath) {
      // Progress counts the rows written before this one, so that no notice is ahead of the final count.
      if (row > 0 && ++counter == (callbackPath ? kCallbackRows : interval)) {
        if (callbackPath) {
          progress(owner, row);
        } else {
          reporter->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, row);
        }
        counter = 0;
      }
      if (session->CheckStop()) {
        end = true;
        break;
      }
    }
    reporter->SetCurrentColumn(1);
    for (uint32_t c = 0; c < fieldCount; ++c) {
      uint32_t written = 0;
      if (!luTfRcsGetFieldData(reporter, recordSet, value.data(), value.size(), &desc, &endOfData, &info,
                               recordWidth, row, &written, c, properties.ShowWarnings, &consoleWarning,
                               properties.StoreDecFAsChar)) {
        request->engineFlags[0] = consoleWarning;
        return finish(kLuTfHtmlRecordSet, true);
      }
      request->engineFlags[0] = consoleWarning;
      if (endOfData) break;
      std::string text = cellText(desc, value.data(), value.size(), codePage);
      // Only numbers have special values: a text that reads "nan" is data.
      if (columnClass(desc) == kLuTfHtmlNumber) luTfHtmlSpecialNumber(text);
      if (!templateRun) {
        if (const uint32_t rc = breakIfDue(reporter, html, writer, c, &end); rc != 0) return finish(rc, true);
        if (end) break;
      }
      if (writer->GetTableRows() == 0 && c == 0) {
        if (const uint32_t rc = GenerateHeaderRow(pcTable, columns, fieldCount, row, *request, writer); rc != 0) {
          return finish(rc, true);
        }
      }
      if (c < columns && writer->WriteDataCell(text.data(), text.size(), row, c) != 0) writeFailure = true;
      reporter->SetCurrentColumn(reporter->CurrentColumn() + 1);
    }
    if (end) break;
    if (!endOfData) {
      writer->SetTotalRows(writer->GetTotalRows() + 1);
      ++info.rowCounter;
      for (uint32_t c = fieldCount; c < columns && !writeFailure; ++c) {
        if (writer->WriteDataCell(nullptr, 0, row, c) != 0) writeFailure = true;
      }
      if (writeFailure) {
        end = true;
        break;
      }
    }
    writer->SetTableRows(writer->GetTableRows() + 1);
    ++row;
    reporter->SetCurrentRow(reporter->CurrentRow() + 1);
  }

  // The rows written: the row loop counts the pass that met the end of the data too.
  const uint32_t rowsDone = end ? row : row - 1;
  if (callbackPath) {
    progress(owner, rowsDone);
  } else if (notifyPath && rowsDone % interval != 0) {
    reporter->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyProgress, rowsDone);
  }
  if (!writeFailure && html.tabMapForm == 4 && html.tabMap1to6[0] && writer->GetTableRows() >= 2) {
    if (end) writer->SetTableRows(writer->GetTableRows() + 1);
    for (uint32_t r = writer->GetTableRows(); r <= html.TabRows && !writeFailure; ++r) {
      for (uint32_t c = 0; c < columns; ++c) {
        if (writer->WriteDataCell(nullptr, 0, r, c) != 0) {
          writeFailure = true;
          break;
        }
      }
    }
  }
  // A page that misses cells is no success: the writer holds the system error.
  return finish(writeFailure ? kLuTfHtmlFileError : kLuTfHtmlDone, end);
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
  if (!session) return refuse();

  if (!luTfEngineAllowed(reporter, api, owner, session->System(), kLuTfDownloadApiFunction,
                         kLuTfDownloadWindowFunction, kLuTfDownloadNoWindowFunction,
                         request->properties.skipPolicyQuery != 1)) {
    return refuse();
  }

  // The strings module, from the install directory only.
  char16_t dir[kTextChars] = {};
  std::u16string path;
  if (hcy::core().installDirectory(dir, kTextChars) == 0) path = dir;
  path += kStringsModule;
  hcy::Module* strings = hcy::modules().load(path);
  if (!strings) {
    if (api) {
      reporter->ReportMessage(kErrorClass, kMsgModuleMissing, kLuTfCoreMessageFile, kLuTfRcFieldTypeNotAllowed,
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
        if (api) {
          reporter->ReportMessage(kErrorClass, kMsgOutOfMemory, kCoreMessagesUpper, kLuTfRcOutOfMemory, nullptr);
        } else {
          text = luTfLoadModuleString(strings, kStrOutOfMemory, kTextChars);
        }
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
        hcy::core().messageBox(owner, text, caption, kStyleExclamation);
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
