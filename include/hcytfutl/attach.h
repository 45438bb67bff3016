#ifndef HCYTFUTL_ATTACH_H
#define HCYTFUTL_ATTACH_H
/* The library attaches when it is loaded: it loads its message and resource modules from the install
   directory and reads its settings. A load cannot be refused on this system once the loader has mapped
   the library, so an attach that fails leaves the library loaded but closed: hcyGetProcByOrdinal then
   gives null for every ordinal, and hcyAttachResult tells why. A caller checks hcyAttachResult right
   after loading the library (0: attached) and unloads it otherwise. */
#include <stdint.h>

#include "hcytfutl/export.h"

/* 0 when the library is attached; otherwise the Windows error of the failed attach (126: a message or
   resource module could not be loaded). */
HCY_API uint32_t hcyAttachResult(void);

/* The address of the export with this ordinal; null for a number that is not exported, and for every
   number while the library is not attached. */
HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

#endif
