#pragma once
// Checks of host object name lists and PC file names, the file description name of a data file, and the
// code-page test. C++ callers only.
#include <cstdint>
#include <string>

#include "hcytfutl/export.h"
#include "hcytfutl/window.h"

class LuTfMessageReporter;

// 18: parses every name of the comma list: 0 good, 1 empty list (message 34), 3 a bad name (message 36).
// The message is shown through luTfShowMessage when there is no owner window (the console) or `show`
// is set. A good list is good syntax only: its names still need quoting before they reach SQL.
HCY_API uint32_t luTfCheckObjectNames(LuTfWindowHandle owner, const char16_t* list, bool show);
// 67: as luTfCheckObjectNames, with "LIB/" (a library alone) allowed and an empty list good (0).
HCY_API uint32_t luTfCheckObjectNamesOrLibrary(LuTfWindowHandle owner, const char16_t* list, bool show);
// 12: 0 when every name of the list parses, with *moreThanOne set when there was more than one; 2 at the
// first name that does not. An empty list gives 0. `owner` is not read.
HCY_API uint32_t luTfCheckObjectNameCount(LuTfWindowHandle owner, const char16_t* list, uint16_t* moreThanOne);
// 19: 1 for an empty name (message 35, code 7034); 3 or 15 (reported as system errors) when the name's
// folder or drive cannot be found; otherwise 0, a missing file in an existing folder included.
HCY_API uint32_t luTfCheckPcFileName(LuTfMessageReporter* reporter, const char16_t* name);

// 14: true when the ANSI code page has characters of more than one byte.
HCY_API bool luTfIsMultiByteCodePage();

// 15: `dataName` with the extension after its last separator ('\' or '/') replaced by ".FDF", or ".FDF"
// appended when that last part has no '.'.
HCY_API void luTfMakeFdfName(const char16_t* dataName, std::u16string& fdfName);
