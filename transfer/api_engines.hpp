#pragma once
// The engines the transfer API runs, each with the reporter, the request, the status block and no
// progress callback. 1 on success; anything else is a failure whose code is the reporter's last code.
#include <cstdint>

#include "hcytfutl/status.h"

class LuTfMessageReporter;
struct LuTfReceiveRequest;
struct LuTfSendRequest;

namespace hcy::api {

uint32_t runReceiveEngine(LuTfMessageReporter& reporter, LuTfReceiveRequest& request,
                          LuTfTransferStatus* status);
uint32_t runHtmlEngine(LuTfMessageReporter& reporter, LuTfReceiveRequest& request,
                       LuTfTransferStatus* status);
uint32_t runSendEngine(LuTfMessageReporter& reporter, LuTfSendRequest& request, LuTfTransferStatus* status);

}  // namespace hcy::api
