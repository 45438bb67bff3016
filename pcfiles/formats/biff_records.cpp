/*
 * Decodes the packed RK number of a cell and settles whether a label too long for its record may
 * be cut, from the reporter's settings in API mode and by a question to the user otherwise.
 */
#include "pcfiles/formats/biff_records.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "hcytfutl/messages.h"
#include "platform/core.hpp"

namespace hcy {

namespace {
constexpr uint32_t kMsgCut = 11;
constexpr int32_t kButtonOk = 1;
}  // namespace

double biffDecodeRk(uint32_t rk) {
  double value;
  if (rk & 0x2) {
    // The signed shift keeps negative values: 0xFFFFFFFE gives -1, and 0x7B, with both flag bits
    // set, gives 30 / 100 = 0.3.
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    // The low half of the double is zero, so 0x3FF00000 gives 1.0.
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, 8);
  }
  return (rk & 0x1) ? value / 100.0 : value;
}

bool biffAcceptCut(LuTfMessageReporter* reporter, uint32_t* cutAccepted) {
  if (reporter && reporter->IsApiMode()) {
    const bool accepted = (reporter->WarningOption() & kLuTfWarnAccept) != 0;
    reporter->ReportMessage(accepted ? kMessageClassWarning : kMessageClassError, kMsgCut, kLuTfMessageFile,
                            kLuTfRcValueCut, nullptr);
    if (!accepted) reporter->SetLastCode(kLuTfRcValueCut);
    return accepted;
  }
  if (*cutAccepted) return true;
  if (luTfShowMessage(reporter ? reporter->OwnerWindow() : 0, kMsgCut, kCaptionDataTransfer,
                      kBoxOkCancelWarning) != kButtonOk)
    return false;
  *cutAccepted = 1;
  return true;
}

}  // namespace hcy
