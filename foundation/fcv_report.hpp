#pragma once
// How the converter reports through the message reporter: load and conversion failures, data
// warnings.
#include <cstdint>

#include "foundation/fcv_converter.hpp"

namespace hcy {

bool fcvApiMode(LuTfMessageReporter* reporter);
// A failed load: bad data as message 6 (code 7006), invalid data as message 5 with row + 1 and
// column + 1 (code 7005); the trace gets nothing more here (the loader traced the value).
void fcvReportLoadFailure(LuTfMessageReporter* reporter, const LuTfFcvConverter* converter,
                          const LuTfFcvWarnings* warnings, uint32_t row, uint32_t column);
// A failed conversion with invalid or bad data: message 5 with row + 1 and column + 1, code 7005, and
// the trace line with row and column; other failures are silent.
void fcvReportConvertFailure(LuTfMessageReporter* reporter, const LuTfFcvWarnings* warnings, uint32_t row,
                             uint32_t column);
// Queues a data warning in API mode; 1 when the reporter took it as an error.
uint32_t fcvQueueWarning(LuTfMessageReporter* reporter, uint32_t messageClass, uint32_t message,
                         uint32_t code);
// Shows a data warning outside API mode (OK and Cancel); 1 go on, 0 stop.
int32_t fcvShowWarning(LuTfMessageReporter* reporter, uint32_t message, uint32_t showWarnings,
                       uint8_t* consoleWarning);

}  // namespace hcy
