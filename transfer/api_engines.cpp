// The engines behind the transfer API.
#include "transfer/api_engines.hpp"

#include "foundation/message_reporter.hpp"
#include "hcytfutl/receive_to_disk.h"
#include "transfer/api_frame.hpp"

namespace hcy::api {
namespace {

// An engine this build does not hold: reported as a function that is not supported.
uint32_t unavailable(LuTfMessageReporter& reporter, const char16_t* engine) {
  reporter.ReportSystemError(kErrorNotSupported, engine);
  return 0;
}

}  // namespace

uint32_t runReceiveEngine(LuTfMessageReporter& reporter, LuTfReceiveRequest& request, LuTfTransferStatus* status) {
  return luTfReceiveToDisk(&reporter, &request, status, nullptr);
}

uint32_t runHtmlEngine(LuTfMessageReporter& reporter, LuTfReceiveRequest&, LuTfTransferStatus*) {
  return unavailable(reporter, u"the download into HTML pages");
}

uint32_t runSendEngine(LuTfMessageReporter& reporter, LuTfSendRequest&, LuTfTransferStatus*) {
  return unavailable(reporter, u"the upload");
}

}  // namespace hcy::api
