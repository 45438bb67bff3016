#pragma once
// The host's own SQL functions and collations, registered on every SQLite connection of a system.
#include <sqlite3.h>

#include <string>

#include "platform/hostdb.hpp"

namespace hcy::host {

struct FunctionContext {
  DcAttributes attributes;
  std::string statementTime;  // "YYYY-MM-DD-HH.MM.SS.ffffff", set when a statement starts
};

bool registerFunctions(sqlite3* db, FunctionContext* context);
// The current local time in the stored timestamp form.
std::string currentTimestamp();

}  // namespace hcy::host
