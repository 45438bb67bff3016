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
#include "hcytfutl/pc_file.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/status.h"
#include "platform/codepages.hpp"
#include "platform/hostdb.hpp"
#include "transfer/display_window.hpp"
#include "transfer/download_run.hpp"
#include "transfer/rcs.hpp"
#include "transfer/run_errors.hpp"

namespace {


bool wideValue(uint32_t type) { return type == kLuTfFieldUtf16 || type == kLuTfFieldDecFloatWide; }

// The first column is left-aligned whatever its type; after it the text types give 0, left, and
// the other types give 1, which the window turns into right alignment.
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
    // Units are put together low byte first, and an odd byte at the end is left out: 5 bytes give
    // two units. A zero unit ends the text early.
    for (size_t i = 0; 2 * i + 1 < bytes; ++i) {
      const char16_t c = static_cast<char16_t>(value[2 * i] | (value[2 * i + 1] << 8));
      if (c == 0) break;
      text += c;
    }
  } else {
    const auto* begin = reinterpret_cast<const char*>(value.data());
    // The search stops at the value's length, so a value without an ending zero is not read past
    // its end.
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

namespace {

// The display's columns from the PC field table, and the estimate of a row in full width (long fields
// must not wrap it). False when the window refused a column (the user closed it).
bool addColumns(const LuTfFieldDesc* table, uint32_t count, size_t* width) {
  size_t w = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const LuTfFieldDesc& f = table[i];
    if (f.type == kLuTfFieldDecFloatWide) {
      w += (f.length == 8 ? 24 : 43) + static_cast<size_t>(f.length);
    } else {
      w += 2 * static_cast<size_t>(f.length);
    }
    if (luTfDisplayAddColumn(f.name, alignmentOf(i, f.type), static_cast<int32_t>(i), f.type) != 0) return false;
  }
  *width = std::max<size_t>(w, 64);
  return true;
}

// The rows into cells. A stop asked for during a row takes the rest of the row's fields without showing
// them and ends the rows after it (*stopped). False when a fetch failed.
bool addRows(hcy::DownloadRun& frame, uint32_t fieldCount, size_t width, std::vector<uint8_t>& value,
             uint32_t* rows, bool* stopped) {
  const auto recordWidth = static_cast<uint16_t>(std::min<size_t>(width, 0xFFFF));
  uint8_t endOfData = 0;
  uint32_t rowIndex = 0, rowNumber = 0;
  LuTfFieldDesc desc{};
  bool stop = false;
  while (!endOfData) {
    for (uint32_t c = 0; c < fieldCount; ++c) {
      if (!frame.fetch(value.data(), value.size(), &desc, &endOfData, recordWidth, rowIndex, &rowNumber, c)) {
        return false;
      }
      if (endOfData) break;
      if (frame.session()->CheckStop()) {
        stop = true;
        continue;
      }
      std::u16string text = cellText(desc, value);
      replaceSpecialWord(text);
      luTfDisplayAddCell(text.c_str(), rowIndex, c);
    }
    if (endOfData) return true;
    if (stop) {
      *stopped = true;
      return true;
    }
    ++*rows;
    ++rowIndex;
    ++rowNumber;
  }
  return true;
}

}  // namespace

uint32_t luTfReceiveToDisplay(hcy::WindowHandle window, LuTfReceiveRequest* request, LuTfTransferStatus* status) {
  uint32_t result = 0;
  LuTfTraceScope trace("luTfReceiveToDisplay", &result);
  if (!request || !status) return result;
  const LuTfRequestProperties& properties = request->properties;

  hcy::startStatus(*status, LUTF_RUN_DISPLAY);
  status->userStopped = 0;
  status->untranslated = properties.Check4Untrans ? 0 : -1;
  if (!request->session) {
    status->success = 0;
    return result;
  }

  // A calling program that set its error handle for the run gets the messages there, with their ids.
  const HcyErrorHandle callerErrors = luTfRunErrorHandle();
  LuTfMessageReporter reporter(callerErrors ? kLuTfModeApi : kLuTfModeInteractive, window, callerErrors);
  hcy::DownloadRun frame(&reporter, *request);
  if (!frame.admitted(false, window, 0, true)) {
    status->success = 0;
    return result;
  }
  // The window shows UTF-16 text: the run asks the record set for it.
  frame.runAs(kLuTfPcUnicodeText);
  DbInfo& info = frame.attach(0);
  uint32_t rows = 0;
  bool stopped = false;
  auto untranslated = [&] {
    if (properties.Check4Untrans) status->untranslated = static_cast<int32_t>(info.errorCount);
  };
  auto failure = [&] {
    status->rows = rows;
    luTfDisplayEndData();
    frame.end();
    untranslated();
    return result = 0;
  };

  if (!frame.allocateRecordSet()) return failure();
  luTfRcsTranslate65535(info, *frame.session(), properties);
  uint8_t noRows = 0;
  if (!frame.open(0, &noRows) || noRows) return failure();

  uint32_t n = 0;
  const LuTfFieldDesc* pcTable = frame.copyFieldTable(&n);
  if (!pcTable) return failure();
  size_t width = 0;
  if (!addColumns(pcTable, n, &width)) {
    status->userStopped = 1;
    return failure();
  }
  std::vector<uint8_t> value;
  try {
    // The value area of the buffer; the field area travels in the field description.
    const size_t buffer = ((n * size_t{261} + width) * 2 + 601) * 2;
    value.assign(std::max<size_t>(buffer - kRcsDescriptionArea, frame.recordSet()->ValueBufferSize()), 0);
  } catch (const std::bad_alloc&) {
    return failure();
  }
  if (!addRows(frame, n, width, value, &rows, &stopped)) return failure();

  // The rows shown stay; a stopped run leaves no cursor open.
  if (stopped) status->userStopped = 1;
  frame.closeCursorAtEnd(stopped);
  status->rows = rows;
  frame.end();
  untranslated();
  return result = 1;
}
