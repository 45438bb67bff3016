// The utilities are defined in foundation/, which reaches the shared library as a static archive: the
// linker takes an archive member only when something refers to it, and the ordinal table names exports
// by text alone. These references keep the exported utilities in the library.
#include "hcytfutl/checks.h"
#include "hcytfutl/names.h"

namespace {

[[gnu::used]] const void* const kUtilityExports[] = {
    reinterpret_cast<const void*>(&luTfMakeFdfName),
    reinterpret_cast<const void*>(&luTfTrimBlanks),
    reinterpret_cast<const void*>(&luTfIsBlank),
    reinterpret_cast<const void*>(&luTfUpperOutsideQuotes),
    reinterpret_cast<const void*>(&luTfParseObjectListItem),
    reinterpret_cast<const void*>(&luTfGetFileNamePart),
    reinterpret_cast<const void*>(&luTfParseObjectName),
    reinterpret_cast<const void*>(&luTfRemoveBlanksOutsideQuotes),
};

}  // namespace
