#pragma once
// The host's own SQL functions and collations, registered on every SQLite connection of a system.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/codec.hpp"
#include "services/host/forms.hpp"

namespace hcy::host {

struct FunctionContext {
  DcAttributes attributes;
  std::string statementTime;  // "YYYY-MM-DD-HH.MM.SS.ffffff", set when a statement starts
};

bool registerFunctions(sqlite3* db, FunctionContext* context);
// The scalar functions of strings, numbers, dates and times beyond the basic ones (scalar_functions.cpp).
bool registerScalarFunctions(sqlite3* db, FunctionContext* context);
// Date and time durations, TIMESTAMPDIFF and the ISO calendar (datetime_durations.cpp).
bool registerDurationFunctions(sqlite3* db, FunctionContext* context);
// Strings and numbers SQLite answers otherwise: case of all letters, padding, exact MOD and ABS
// (text_number_functions.cpp); VARCHAR_FORMAT of numbers (number_format.cpp).
bool registerTextNumberFunctions(sqlite3* db, FunctionContext* context);
bool registerNumberFormat(sqlite3* db, FunctionContext* context);

// Shared by the functions' implementations.
struct ScalarFunction {
  const char* name;
  int args;
  void (*f)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};
bool registerScalars(sqlite3* db, FunctionContext* context, const ScalarFunction* functions, size_t count);
FunctionContext* ctxOf(sqlite3_context* c);
RawValue rawOf(sqlite3_value* v);
// A text result, copied by the database.
void resultText(sqlite3_context* c, const std::string& s);
void resultError(sqlite3_context* c, const SqlError& e);
// A date, time or timestamp argument; false when it is none.
bool readDateTime(sqlite3_value* v, const DcAttributes& a, DateTimeValue* dt, bool* hasDate, bool* hasTime);
void dateError(sqlite3_context* c);
bool readDecimal(sqlite3_value* v, Decimal* d);
// One letter's case as the host maps it: Latin-1, Latin Extended-A, Greek and Cyrillic; ß and
// letters without a single capital stay as they are.
char32_t upperOf(char32_t c);
char32_t lowerOf(char32_t c);
// The elements of a VARCHAR_FORMAT or TIMESTAMP_FORMAT pattern, longest first.
enum class Element { Year4, Year2, Month, Day, DayOfYear, Hour24, Hour12, Minute, Second, Micro, Fraction, Meridian, Literal };

struct Piece {
  Element element;
  int digits = 0;      // of a fraction (FF1 ... FF12; FF is 6)
  std::string text;    // of a literal
};

// False for a pattern with anything but the elements and the separators " -/.,:;".
bool parsePattern(std::string_view f, std::vector<Piece>* out);
// Digit strings without sign: <0, 0, >0 by magnitude, and a - b for a not below b (a's width).
int compareDigits(const std::string& a, const std::string& b);
std::string subtractDigits(const std::string& a, const std::string& b);
// The current local time in the stored timestamp form.
std::string currentTimestamp();

}  // namespace hcy::host
