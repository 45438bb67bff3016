#pragma once
// Checks of host object name lists and PC file names, and the file description name of a data file.
// C++ callers only.
#include <cstdint>
#include <string>

#include "hcytfutl/export.h"

// `dataName` with the extension after its last separator ('\' or '/') replaced by ".FDF", or ".FDF"
// appended when that last part has no '.'.
HCY_API void luTfMakeFdfName(const char16_t* dataName, std::u16string& fdfName);
