#pragma once
// Delimited and ordinary names in SQL text, and the case-insensitive searches used when SQL is built.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hcytfutl/sql_names.h"

// True when the name must be delimited to stand in SQL: the first character is not A-Z, $, # or @, or a
// later one is none of A-Z, 0-9, $, #, @, _. False for a null name or a length of 0.
bool luTfNeedsDelimiting(const char16_t* name, size_t length);
inline bool luTfNeedsDelimiting(std::u16string_view name) {
  return luTfNeedsDelimiting(name.data(), name.size());
}

// Writes '"', the name with every '"' doubled, '"' into `out`, which holds 2 * length + 2 characters;
// returns the characters written (2 for an empty name).
size_t luTfDelimitName(const char16_t* name, size_t length, char16_t* out);
std::u16string luTfDelimitName(std::u16string_view name);

// Removes the first character, then every odd-numbered '"' that follows: a delimited name becomes the
// name itself (doubled quotes single, the closing quote gone).
void luTfUndelimitName(std::u16string& name);

// 'a'-'z' become upper case, in place; nothing else changes.
void luTfUpperCase(std::u16string& text);

// Position of `pattern` in `text` from `start`, comparing upper-cased copies; npos when absent.
size_t luTfFindNoCase(std::u16string_view text, std::u16string_view pattern, size_t start = 0);
// Position (or presence) of `pattern`, comparing upper-cased copies when `upperCase` is set.
size_t luTfFindText(std::u16string_view text, std::u16string_view pattern, bool upperCase);
bool luTfContainsText(std::u16string_view text, std::u16string_view pattern, bool upperCase);

namespace hcy {

// A well-formed delimited name: '"', at least one character with every inner '"' doubled, '"'.
bool isDelimitedName(std::u16string_view name);

// A library or file part as it stands in table position of a statement ("SELECT * FROM lib/file"): an
// ordinary name is written as it is (in double quotes when it holds a period), a well-formed delimited
// name as it is, and anything else is delimited with its quotes doubled, so that it stays one name.
std::u16string tableNamePart(std::u16string_view part);

}  // namespace hcy
