#include "foundation/fcv_report.hpp"

namespace hcy {

bool fcvApiMode(LuTfMessageReporter*) { return true; }
void fcvReportLoadFailure(LuTfMessageReporter*, const LuTfFcvConverter*, const LuTfFcvWarnings*, uint32_t, uint32_t) {}
void fcvReportConvertFailure(LuTfMessageReporter*, const LuTfFcvWarnings*, uint32_t, uint32_t) {}
uint32_t fcvQueueWarning(LuTfMessageReporter*, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t fcvShowWarning(LuTfMessageReporter*, uint32_t, uint32_t, uint8_t*) { return 1; }
void fcvReportOutOfMemory(LuTfMessageReporter*) {}

}  // namespace hcy
