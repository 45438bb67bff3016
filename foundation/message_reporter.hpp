#pragma once
// The reporter's own helpers inside the library: the one path of the reports that are queued in API
// mode and shown otherwise, database message ids and statement message records.
#include <cstdint>
#include <string_view>

#include "foundation/message_boxes.hpp"
#include "hcytfutl/message_reporter.h"
#include "platform/core.hpp"
#include "platform/db_errors.hpp"

// The message of "HCYDBMSG.DLL" for a database code (6014 for a code without one of its own).
uint32_t luTfDbMessageId(int32_t dbCode);
// Copies the message record of a statement. A database exception raised by the copy is reported
// through the reporter (an interactive one without a window when null) and leaves *record empty.
// Returns `code`.
uint32_t luTfGetStatementMessage(LuTfMessageReporter* reporter, uint32_t code,
                                 const hcy::DcMessageSource& statement, hcy::DcMessageRecord* record);

namespace hcy {

// Message `messageId` of "HCYTFMSG.DLL", "%1" replaced by the insert when one is given. API mode: queued
// in the class with `code` (the last code becomes the code). Otherwise: a box of the style with the
// library's caption on the owner window, the console without a window or without a reporter; the last
// code is left as it is. Returns the button, 0 when queued or printed.
int32_t reportOrShow(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code,
                     uint32_t style = kBoxError, const char16_t* insert = nullptr,
                     uint32_t messageClass = kMessageClassError);

// A warning the user may stop the run at. API mode: queued as a warning without a code; the run goes on.
// Otherwise: asked in an OK/Cancel warning box with the library's caption; the run goes on after OK, on
// a silent owner, and on the console without a window. True when the run goes on.
bool warnOrAsk(LuTfMessageReporter* reporter, uint32_t messageId);

// A failed system call: the text of the system code with the insert, queued in API mode (the last code
// becomes the code) or shown otherwise. Nothing without a reporter.
void reportOrShowSystemError(LuTfMessageReporter* reporter, uint32_t systemCode,
                             std::u16string_view insert = {});

// Out of memory. API mode: message 8 of the core message file with code 8; the result is the last code.
// Otherwise (also without a reporter): the library's message `boxMessage` in an error box when one is
// given, and the result is that message; without one nothing is shown and the result is 8.
uint32_t reportOutOfMemory(LuTfMessageReporter* reporter, uint32_t boxMessage = 0);

}  // namespace hcy
