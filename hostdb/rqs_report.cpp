/*
 * Each function reports one failure and hands back the code its caller goes on with. The three
 * exception reporters are the catch branches of rqsGuardedBy, and they pass their code through
 * nonZero because a 0 would read as success there.
 */
#include "hostdb/rqs_report.hpp"

#include "foundation/messages.hpp"

namespace hcy {
namespace {

// A database failure whose exception carried no code of its own.
constexpr int32_t kUnknownDbFailure = kDcNotOpen;

int32_t nonZero(int32_t code) { return code != 0 ? code : kUnknownDbFailure; }

}  // namespace

uint32_t rqsMessage(LuTfMessageReporter* reporter, uint32_t apiMessage, uint32_t code, uint32_t boxMessage) {
  const bool api = reporter->IsApiMode();
  reportOrShow(reporter, api ? apiMessage : boxMessage, code);
  return api ? reporter->LastCode() : boxMessage;
}

int32_t rqsReportComm(LuTfMessageReporter* reporter, const DcCommException& e, const DcStatement* statement,
                      uintptr_t systemHandle) {
  // The statement's code wins over the exception's. Asking for it can throw as well; that second
  // exception is dropped, code stays 0 and e.code() is used instead.
  int32_t code = 0;
  if (statement) {
    try {
      code = statement->lastCode();
    } catch (const DcException&) {
    }
  }
  if (code == 0) code = e.code();
  code = nonZero(code);
  reporter->ReportCommError(static_cast<uint32_t>(code), systemHandle);
  return code;
}

int32_t rqsReportHost(LuTfMessageReporter* reporter, const DcHostException& e) {
  const int32_t code = nonZero(e.code());
  reporter->ReportHostMessage(static_cast<uint32_t>(code), &e, {}, 0, true);
  return code;
}

int32_t rqsReportDb(LuTfMessageReporter* reporter, const DcException& e) {
  const int32_t code = nonZero(e.code());
  reporter->ReportDbRc(static_cast<uint32_t>(code));
  return code;
}

}  // namespace hcy
