/*
 * Turns converter warning bits and message numbers into reporter messages, message boxes and trace
 * lines. Both failure reports use reportInvalid for the row and column message; a warning goes
 * either to the reporter or to a box whose answer decides whether work goes on. A null reporter is
 * accepted by every function that takes one.
 */
#include "foundation/fcv_report.hpp"

#include "foundation/fcv_internal.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "hcytfutl/return_codes.h"
#include "platform/core.hpp"
#include "platform/ui.hpp"

namespace hcy {
namespace {

constexpr uint32_t kMessageInvalidData = 5;
constexpr uint32_t kMessageBadData = 6;
constexpr uint32_t kShowWarningsQuiet = 0x1;

// Rows and columns come in counted from 0 and are shown from 1; widening before the addition lets
// 0xFFFFFFFF show as 4294967296 instead of wrapping to 0.
void reportInvalid(LuTfMessageReporter* reporter, uint32_t row, uint32_t column) {
  if (!reporter) return;
  reporter->SetLastCode(kLuTfRcInvalidData);
  const std::u16string r = wideDecimal(static_cast<int64_t>(row) + 1);
  const std::u16string c = wideDecimal(static_cast<int64_t>(column) + 1);
  luTfShowMessageInsert2(reporter, kMessageInvalidData, 0, kBoxError, r.c_str(), c.c_str(), nullptr);
}

}  // namespace

bool fcvApiMode(LuTfMessageReporter* reporter) {
  return !reporter || reporter->IsApiMode();
}

void fcvReportLoadFailure(LuTfMessageReporter* reporter, const LuTfFcvConverter*,
                          const LuTfFcvWarnings* warnings, uint32_t row, uint32_t column) {
  if (!reporter) return;
  // The bits are tested separately, so a load with both set gives two messages, bad data first.
  if (warnings->bits & kLuTfFcvBadData) reportOrShow(reporter, kMessageBadData, kLuTfRcBadData);
  if (warnings->bits & kLuTfFcvInvalidData) reportInvalid(reporter, row, column);
}

void fcvReportConvertFailure(LuTfMessageReporter* reporter, const LuTfFcvWarnings* warnings, uint32_t row,
                             uint32_t column) {
  if (!(warnings->bits & (kLuTfFcvInvalidData | kLuTfFcvBadData))) return;
  // Does nothing without a reporter, but the trace line below is still written, and it counts from
  // 0: row 0 is traced as 0 and shown as 1.
  reportInvalid(reporter, row, column);
  if (luTfTracing())
    LuTfTraceLine() << "luTfFcvConvert - found error in row " << row << " and column " << column;
}

uint32_t fcvQueueWarning(LuTfMessageReporter* reporter, uint32_t messageClass, uint32_t message,
                         uint32_t code) {
  if (!reporter) return 0;
  return reporter->ReportMessage(messageClass, message, kLuTfMessageFile, code, nullptr);
}

int32_t fcvShowWarning(LuTfMessageReporter* reporter, uint32_t message, uint32_t showWarnings,
                       uint8_t* consoleWarning) {
  const LuTfWindowHandle owner = reporter ? reporter->OwnerWindow() : kNoWindow;
  const bool quiet = (showWarnings & kShowWarningsQuiet) != 0;
  if (owner != kNoWindow && quiet) return 1;
  const int32_t button = luTfShowMessage(owner, message, kCaptionDataTransfer, kBoxOkCancelWarning);
  // Without an owner window the button is ignored and the quiet bit alone decides; *consoleWarning
  // is written only on that quiet path, so the caller must set it beforehand.
  if (owner == kNoWindow) {
    if (!quiet) return 0;
    if (consoleWarning) *consoleWarning = 1;
    return 1;
  }
  return button == 1 ? 1 : 0;
}

void fcvTrace(std::string_view line) {
  if (luTfTracing()) LuTfTraceLine() << line;
}

void fcvTraceDump(std::string_view line, const void* data, size_t length) {
  if (luTfTracing()) LuTfTraceLine() << line << LuTfHex(data, length);
}

}  // namespace hcy
