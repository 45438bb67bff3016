// The PC-file objects a calling program makes for the exports that take them.
#include <new>

#include "hcytfutl/pc_file.h"
#include "hcytfutl/tabrix.h"
#include "pcfiles/formats/tabrix.hpp"
#include "pcfiles/pc_file.hpp"

LuTfPcFileHandle* hcyPcFileAlloc(void) {
  return new (std::nothrow) LuTfPcFileHandle;
}

LuTfTabrixFile* hcyTabrixFileAlloc(void) {
  return luTfTabrixNew(nullptr);
}

void hcyTabrixFileFree(LuTfTabrixFile* object) {
  luTfTabrixFree(nullptr, object);
}
