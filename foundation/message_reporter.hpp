#pragma once
// The reporter's own helpers inside the library: database message ids and statement message records.
#include <cstdint>

#include "hcytfutl/message_reporter.h"
#include "platform/db_errors.hpp"

// The message of "HCYDBMSG.DLL" for a database code (6014 for a code without one of its own).
uint32_t luTfDbMessageId(int32_t dbCode);
// Copies the message record of a statement. A database exception raised by the copy is reported
// through the reporter (an interactive one without a window when null) and leaves *record empty.
// Returns `code`.
uint32_t luTfGetStatementMessage(LuTfMessageReporter* reporter, uint32_t code,
                                 const hcy::DcMessageSource& statement, hcy::DcMessageRecord* record);
