#pragma once
// Database exceptions caught where the database library is called, always in the order communication,
// host, base, and the small reports host access makes besides the reporter's own.
#include <cstdint>
#include <string_view>

#include "hcytfutl/window.h"
#include "platform/db_errors.hpp"

class LuTfMessageReporter;

namespace hcy {

class HostSystem;

// Runs `body`; a database exception goes to the handler of its class and the handler's result is the
// result.
template <class Body, class OnComm, class OnHost, class OnBase>
auto guardDb(Body&& body, OnComm&& onComm, OnHost&& onHost, OnBase&& onBase) -> decltype(body()) {
  try {
    return body();
  } catch (const DcCommException& e) {
    return onComm(e);
  } catch (const DcHostException& e) {
    return onHost(e);
  } catch (const DcException& e) {
    return onBase(e);
  }
}

// The handle by which the core library names a system object.
uintptr_t systemHandle(const HostSystem* system);

// A database exception reported by its class: a communication failure with the code (or `sourceCode`
// when the failing object holds one) and the system; a host message from `source`; a database code.
// Returns the exception's code.
uint32_t reportDbException(LuTfMessageReporter& reporter, const DcException& e, const DcMessageSource& source,
                           int32_t sourceCode, const HostSystem* system, bool fromStatement);

// A text shown as the reporter shows messages outside API mode: a message box on the owner window
// with caption string 1, or the console without a window.
void showText(LuTfWindowHandle owner, std::u16string_view text, uint32_t style);

// One entry of the history log for data transfer, of the given class.
void writeHistory(uint32_t messageClass, std::u16string_view text);

}  // namespace hcy
