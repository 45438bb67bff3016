#include "hostdb/db_report.hpp"

#include <string>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "platform/core.hpp"

namespace hcy {

uintptr_t systemHandle(const HostSystem* system) {
  return reinterpret_cast<uintptr_t>(system);
}

uint32_t reportDbException(LuTfMessageReporter& reporter, const DcException& e, const DcMessageSource& source,
                           int32_t sourceCode, const HostSystem* system, bool fromStatement) {
  const auto code = static_cast<uint32_t>(e.code());
  if (dynamic_cast<const DcCommException*>(&e)) {
    reporter.ReportCommError(sourceCode != 0 ? static_cast<uint32_t>(sourceCode) : code,
                             systemHandle(system));
  } else if (dynamic_cast<const DcHostException*>(&e)) {
    // The exception carries the host's message when the failing object holds none.
    const bool recordHere = !source.messageRecord().messageId.empty();
    reporter.ReportHostMessage(code, recordHere ? &source : &e, u"", 0, fromStatement);
  } else {
    reporter.ReportDbRc(code);
  }
  // This is the exception's own code even when sourceCode was the one reported.
  return code;
}

void showText(LuTfWindowHandle owner, std::u16string_view text, uint32_t style) {
  if (owner == kSilentWindow) return;
  if (owner == kNoWindow) {
    luTfConsolePrint(text);
    return;
  }
  core().messageBox(owner, text, luTfLoadMessage(kCaptionDataTransfer), style);
}

void writeHistory(uint32_t messageClass, std::u16string_view text) {
  Core& c = core();
  // Without an entry the text is dropped and the caller is not told. The class is set before the
  // text is written.
  if (LogHandle entry = c.openHistoryEntry(u"Halcyra", u"Data Transfer")) {
    c.setLogClass(entry, messageClass);
    c.writeLog(entry, text);
    c.closeLog(entry);
  }
}

}  // namespace hcy
