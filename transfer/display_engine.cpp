// The download into the display window: the request's rows through the record set, every column and
// cell handed to the window.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/requests.h"
#include "platform/codepages.hpp"
#include "platform/hostdb.hpp"
#include "transfer/display_window.hpp"
#include "transfer/rcs.hpp"
#include "transfer/run_errors.hpp"
#include "transfer/engine_policy.hpp"

namespace {

constexpr uint8_t kRunDisplay = 3;
constexpr size_t kFieldArea = 600;

bool wideValue(uint32_t type) { return type == kLuTfFieldUtf16 || type == kLuTfFieldDecFloatWide; }

uint32_t alignmentOf(uint32_t column, uint32_t type) {
  if (column == 0) return 0;
  switch (type) {
    case kLuTfFieldChar:
    case kLuTfFieldHostChar:
    case kLuTfFieldHostChar13:
    case kLuTfFieldHostChar14:
    case kLuTfFieldHostChar15:
    case kLuTfFieldHostGraphic:
    case kLuTfFieldUtf16:
      return 0;
    default:
      return 1;
  }
}

// The text of a value as the window shows it.
std::u16string cellText(const LuTfFieldDesc& field, const std::vector<uint8_t>& value) {
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(field.valueLength, value.size()));
  std::u16string text;
  if (wideValue(field.type)) {
    for (size_t i = 0; 2 * i + 1 < bytes; ++i) {
      const char16_t c = static_cast<char16_t>(value[2 * i] | (value[2 * i + 1] << 8));
      if (c == 0) break;
      text += c;
    }
  } else {
    const auto* begin = reinterpret_cast<const char*>(value.data());
    const std::string_view narrow(begin, std::find(begin, begin + bytes, '\0') - begin);
    if (!hcy::codePages().toUtf16(hcy::kCpAcp, narrow, &text)) text.clear();
  }
  return text;
}

void replaceSpecialWord(std::u16string& text) {
  LuTfSpecialNumber which;
  if (luTfSpecialNumberOf(text, false, &which)) text = luTfSpecialNumberWord(which);
}

}  // namespace

uint32_t luTfReceiveToDisplay(hcy::WindowHandle window, LuTfReceiveRequest* request, LuTfTransferStatus* status) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfReceiveToDisplay", &result);
  if (!request || !status) return result;
  LuTfHostSession* session = request->session;
  const LuTfRequestProperties& properties = request->properties;

  status->runKind = kRunDisplay;
  status->rows = 0;
  status->reserved = 0;
  status->fileOpened = 0;
  status->userStopped = 0;
  status->success = 1;
  status->untranslated = properties.Check4Untrans ? 0 : -1;
  if (!session) {
    status->success = 0;
    return result;
  }

  // A calling program that set its error handle for the run gets the messages there, with their ids.
  const HcyErrorHandle callerErrors = luTfRunErrorHandle();
  LuTfMessageReporter reporter(callerErrors ? kLuTfModeApi : kLuTfModeInteractive, window, callerErrors);
  // The window shows UTF-16 text: the run asks the record set for it, and gives the request its own
  // type back on every way out.
  const uint32_t savedType = request->PCFileType;
  request->PCFileType = 21;
  auto refuse = [&] {
    status->success = 0;
    request->PCFileType = savedType;
    return result = 0;
  };

  if (!luTfEngineAllowed(nullptr, false, window, session->System(), 0, kLuTfDownloadWindowFunction,
                         kLuTfDownloadNoWindowFunction, properties.skipPolicyQuery != 1)) {
    return refuse();
  }
  if (session->CheckStop()) return refuse();

  DbInfo info(session->Connection(), properties.ShowWarnings, 0, properties.Check4Untrans);
  info.session = session;
  uint8_t consoleWarning = request->engineFlags[0];
  LuTfRecordSet* recordSet = nullptr;
  LuTfFieldDesc* pcTable = nullptr;
  bool cursorOpen = false;
  uint32_t rows = 0;

  auto failure = [&] {
    status->rows = rows;
    luTfDisplayEndData();
    if (cursorOpen) luTfRcsCloseCursor(&reporter, &info, *request);
    request->PCFileType = savedType;
    if (properties.Check4Untrans) status->untranslated = static_cast<int32_t>(info.errorCount);
    std::free(pcTable);
    luTfRcsClose(recordSet);
    return result = 0;
  };

  recordSet = new (std::nothrow) LuTfRecordSet{};
  if (!recordSet) return failure();
  luTfRcsTranslate65535(info, *session, properties);
  uint8_t endOfData = 0;
  if (!luTfRcsOpen(&reporter, recordSet, *request, &info, 0, &endOfData, properties) || endOfData) return failure();
  cursorOpen = true;

  uint32_t n = 0;
  pcTable = luTfRcsCopyFDT(&reporter, recordSet, &n);
  if (!pcTable) return failure();

  // The width estimate of a row, in full width: long fields must not wrap it.
  size_t width = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const LuTfFieldDesc& f = pcTable[i];
    if (f.type == kLuTfFieldDecFloatWide) {
      width += (f.length == 8 ? 24 : 43) + static_cast<size_t>(f.length);
    } else {
      width += 2 * static_cast<size_t>(f.length);
    }
    if (luTfDisplayAddColumn(f.name, alignmentOf(i, f.type), static_cast<int32_t>(i), f.type) != 0) {
      status->userStopped = 1;
      return failure();
    }
  }
  width = std::max<size_t>(width, 64);

  std::vector<uint8_t> value;
  try {
    // The value area of the buffer; the field area travels in `desc`.
    const size_t buffer = ((n * size_t{261} + width) * 2 + 601) * 2;
    value.assign(std::max<size_t>(buffer - kFieldArea, recordSet->ValueBufferSize()), 0);
  } catch (const std::bad_alloc&) {
    return failure();
  }
  const auto recordWidth = static_cast<uint16_t>(std::min<size_t>(width, 0xFFFF));

  bool stop = false;
  uint32_t rowIndex = 0, rowNumber = 0;
  LuTfFieldDesc desc{};
  while (!endOfData) {
    for (uint32_t c = 0; c < n; ++c) {
      if (!luTfRcsGetFieldData(&reporter, recordSet, value.data(), value.size(), &desc, &endOfData, &info,
                               recordWidth, rowIndex, &rowNumber, c, properties.ShowWarnings, &consoleWarning,
                               properties.StoreDecFAsChar)) {
        request->engineFlags[0] = consoleWarning;
        return failure();
      }
      request->engineFlags[0] = consoleWarning;
      if (endOfData) break;
      if (session->CheckStop()) {
        stop = true;
        continue;
      }
      std::u16string text = cellText(desc, value);
      replaceSpecialWord(text);
      luTfDisplayAddCell(text.c_str(), rowIndex, c);
    }
    if (endOfData) break;
    if (stop) {
      status->userStopped = 1;
      luTfRcsCloseCursor(&reporter, &info, *request);
      break;
    }
    ++rows;
    ++rowIndex;
    ++rowNumber;
  }

  status->rows = rows;
  if (properties.Check4Untrans) status->untranslated = static_cast<int32_t>(info.errorCount);
  std::free(pcTable);
  luTfRcsClose(recordSet);
  request->PCFileType = savedType;
  return result = 1;
}
