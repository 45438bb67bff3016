/*
 * Decides whether an engine may run by putting one of three function numbers to the administration
 * policy, chosen by API mode first and by the owner window second.
 */
#include "transfer/engine_policy.hpp"

#include <string>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/return_codes.h"
#include "platform/admin.hpp"

bool luTfEngineAllowed(LuTfMessageReporter* reporter, bool api, LuTfWindowHandle owner, const hcy::HostSystem* system,
                       uint32_t apiFunction, uint32_t windowFunction, uint32_t noWindowFunction, bool askWithWindow) {
  hcy::AdminPolicy& policy = hcy::adminPolicy();
  if (api) {
    std::u16string refusal;
    if (policy.allowedWithText(apiFunction, system, &refusal)) return true;
    // Without a reporter only the text is lost; the refusal still returns false.
    if (reporter) reporter->ReportText(2, refusal.c_str(), kLuTfRcPolicyRefused);
    return false;
  }
  if (owner != 0) return !askWithWindow || policy.allowedWithWindow(reinterpret_cast<void*>(owner), windowFunction, system);
  return policy.allowed(noWindowFunction, system);
}
