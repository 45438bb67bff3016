// Host access is defined in hostdb/, which reaches the shared library as a static archive: the linker
// takes an archive member only when something refers to it, and the ordinal table names exports by
// text alone. These references keep every exported unit of host access in the library.
#include "hcytfutl/sql_names.h"

namespace {

[[gnu::used]] const void* const kHostExports[] = {
    reinterpret_cast<const void*>(&luTfQuoteSqlName),
};

}  // namespace
