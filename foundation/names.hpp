#pragma once
// Name, blank and small text utilities shared by the whole library. The exported ones are declared in
// hcytfutl/names.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hcytfutl/names.h"

// Longest part of a name: unquoted, and between the quotes of a quoted part.
inline constexpr size_t kLuTfMaxNamePart = 282;
inline constexpr size_t kLuTfMaxQuotedNamePart = 280;
// Longest member and fourth part a list item keeps.
inline constexpr size_t kLuTfMaxListItemPart = 99;
// Room of a path buffer (MAX_PATH), terminator included.
inline constexpr size_t kLuTfMaxPath = 260;

// Modes of luTfTrimChar.
inline constexpr uint32_t kLuTfTrimEnd = 1;
inline constexpr uint32_t kLuTfTrimBoth = 2;

// Removes every `c` from the end (kLuTfTrimEnd) or from the start and the end (kLuTfTrimBoth) of `text`;
// other modes leave it. Returns `text`.
std::u16string& luTfTrimChar(std::u16string& text, uint32_t mode, char16_t c);

// True for the PC file types whose records are UTF-16 (16, 18 and 21).
bool luTfIsWidePcFileType(int16_t pcFileType);

// The install directory, without a trailing separator, into `buffer` of `capacity` units. When it does
// not fit (or cannot be had) the buffer gets the empty text and the result is false.
bool luTfGetInstallPathBounded(char16_t* buffer, size_t capacity);
