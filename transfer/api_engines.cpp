// The engines behind the transfer API.
#include "transfer/api_engines.hpp"

#include "hcytfutl/html.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/send.h"

namespace hcy::api {

// The engine's raw result goes back unjudged; callers pass it to requireEngineSuccess, which
// accepts 1 alone and takes the failure code from this same reporter.
uint32_t runReceiveEngine(LuTfMessageReporter& reporter, LuTfReceiveRequest& request,
                          LuTfTransferStatus* status) {
  return luTfReceiveToDisk(&reporter, &request, status, nullptr);
}

uint32_t runHtmlEngine(LuTfMessageReporter& reporter, LuTfReceiveRequest& request,
                       LuTfTransferStatus* status) {
  // The request type is the one the disk engine takes, so only the caller's choice of function
  // decides between them.
  return luTfStartReceiveToHTML(&reporter, &request, status, nullptr);
}

uint32_t runSendEngine(LuTfMessageReporter& reporter, LuTfSendRequest& request, LuTfTransferStatus* status) {
  return luTfStartSend(&reporter, &request, status, nullptr);
}

}  // namespace hcy::api
