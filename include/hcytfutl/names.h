#pragma once
// Host object names (LIB/FILE(MEMBER,FOURTH)), blanks in wide texts, upper-casing outside quotes, the
// install directory and the file-name part of a path. C++ callers only: the names come back in
// std::u16string objects. Wide text is UTF-16; a blank is U+0020 or U+3000 unless said otherwise.
#include <cstdint>
#include <string>

#include "hcytfutl/export.h"

// The parts of one host object name. The member is "*FIRST" when the name has none.
struct LuTfObjectName {
  std::u16string library;
  std::u16string file;
  std::u16string member;
  std::u16string fourth;
};

// Results of luTfParseObjectName.
inline constexpr uint32_t kLuTfNameParsed = 0;
inline constexpr uint32_t kLuTfNameEmpty = 1;  // nothing left: the end of a list
inline constexpr uint32_t kLuTfNameBad = 3;    // bad syntax, or blanks only

// Parses the next item of a comma list of host object names. Trailing U+0020 blanks are cut from `text`
// in place (unless it holds nothing else). On kLuTfNameParsed *cursor points behind the item and its
// comma, and *name holds the parts; otherwise neither is written. With `libraryOnly` set, "LIB/" alone is
// accepted and writes only name->library. Quotes, blanks and ';' inside unquoted parts are accepted:
// the parts are not safe to put into SQL or a command without quoting.
HCY_API uint32_t luTfParseObjectName(char16_t* text, char16_t** cursor, LuTfObjectName* name, uint8_t libraryOnly);

// One item "LIB/FILE" or "LIB/FILE(MEMBER[,FOURTH])" of a list, at *cursor. The text is not changed;
// *cursor moves to the next item, or becomes null at the end of the text. False when there is no item,
// no '/' in it, or a '(' without ')'. `unused` is not read.
HCY_API bool luTfParseObjectListItem(void* unused, const char16_t** cursor, LuTfObjectName* name);

// Cuts trailing blanks in place (a text of blanks keeps its first one); returns the first non-blank, or
// the end of the text when it holds blanks only.
HCY_API char16_t* luTfTrimBlanks(char16_t* text);
// True for U+0020 and U+3000.
HCY_API bool luTfIsBlank(const char16_t* c);
// 'a'-'z' become upper case outside double-quoted stretches, in place.
HCY_API void luTfUpperOutsideQuotes(char16_t* text);
// Drops every blank outside double-quoted stretches, in place.
HCY_API void luTfRemoveBlanksOutsideQuotes(char16_t* text);

// The file name and extension of `path` ('\' and '/' separate, "X:" is a drive), into `out`.
HCY_API std::u16string& luTfGetFileNamePart(std::u16string& out, const char16_t* path);

// The install directory, without a trailing separator, into `buffer`, which must hold 260 units: a
// directory of more than 259 characters gives the empty text rather than a cut path.
HCY_API void luTfGetInstallPath(char16_t* buffer);
