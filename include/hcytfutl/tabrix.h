#pragma once
// The worksheet string converter of the Tabrix worksheet files, offered to other programs: it loads the
// converter module with its table into a worksheet object and releases it again.
#include <cstdint>

#include "hcytfutl/export.h"

class LuTfMessageReporter;
struct LuTfTabrixFile;  // made by hcyTabrixFileAlloc, freed by hcyTabrixFileFree

// 182: nonzero when the module, its table and both converters are ready; on failure everything loaded
// is released again (all handles zero), after the failure was reported.
HCY_API int luTfLoadStringConverter(LuTfMessageReporter* reporter, LuTfTabrixFile* object);
// 183: closes both converters and the table, releases the module and zeroes each handle; a second call
// does nothing.
HCY_API void luTfFreeStringConverter(LuTfTabrixFile* object);

// A worksheet object of the caller's own for the two functions above, with no converter loaded; null
// when memory runs out.
HCY_API LuTfTabrixFile* hcyTabrixFileAlloc(void);
// Releases the converter when one is still loaded, then the object (nothing for null).
HCY_API void hcyTabrixFileFree(LuTfTabrixFile* object);
