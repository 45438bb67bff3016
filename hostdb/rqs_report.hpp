#pragma once
// How the statement engine reports: one place for the messages it gives in API mode and outside it,
// and for the database exceptions caught around the database library.
#include <cstdint>
#include <string_view>
#include <utility>

#include "foundation/message_reporter.hpp"
#include "platform/db_errors.hpp"
#include "platform/hostdb.hpp"

namespace hcy {

// In API mode message `apiMessage` with `code` (the result is the last code); otherwise message box
// `boxMessage` (style 16), and the result is that message number.
uint32_t rqsMessage(LuTfMessageReporter* reporter, uint32_t apiMessage, uint32_t code, uint32_t boxMessage);

int32_t rqsReportComm(LuTfMessageReporter* reporter, const DcCommException& e, const DcStatement* statement,
                      uintptr_t systemHandle);
int32_t rqsReportHost(LuTfMessageReporter* reporter, const DcHostException& e);
int32_t rqsReportDb(LuTfMessageReporter* reporter, const DcException& e);

// Runs a call of the database library. The exceptions are reported, in the order communication, host,
// database: a communication failure with the statement's last code (or the exception's), the host
// message the exception carries, a database code. Their code is the result, never 0. `systemHandle` is
// asked for the system handle only when a communication failure is reported: the fetch calls this for
// every value.
template <class F, class H>
int32_t rqsGuardedBy(LuTfMessageReporter* reporter, const DcStatement* statement, H&& systemHandle, F&& call) {
  try {
    return call();
  } catch (const DcCommException& e) {
    return rqsReportComm(reporter, e, statement, systemHandle());
  } catch (const DcHostException& e) {
    return rqsReportHost(reporter, e);
  } catch (const DcException& e) {
    return rqsReportDb(reporter, e);
  }
}
// rqsGuardedBy with the system handle in hand.
template <class F>
int32_t rqsGuarded(LuTfMessageReporter* reporter, const DcStatement* statement, uintptr_t systemHandle, F&& call) {
  return rqsGuardedBy(reporter, statement, [systemHandle] { return systemHandle; }, std::forward<F>(call));
}

}  // namespace hcy
