/*
 * Chooses the class that handles a PC file by the file type in its handle and passes ownership to
 * the caller; several types share one class, and a type without a case yields a null pointer.
 */
#include <memory>

#include "pcfiles/formats/delimited.hpp"
#include "pcfiles/formats/dif.hpp"
#include "pcfiles/formats/tab_text.hpp"
#include "pcfiles/formats/tabrix.hpp"
#include "pcfiles/pc_file.hpp"

std::unique_ptr<hcy::PcFileFormat> hcy::makePcFileFormat(LuTfPcFileHandle& handle) {
  switch (handle.pcFileType) {
    case kLuTfPcDif:
      return std::make_unique<LuTfDifFile>(handle);
    case kLuTfPcTabText:
      return std::make_unique<LuTfTabTextFile>(handle);
    case kLuTfPcDelimited:
    case kLuTfPcDelimitedWide:
      return std::make_unique<hcy::DelimitedFile>(handle, handle.decimalChar);
    case kLuTfPcTabrix2:
    case kLuTfPcTabrix3:
    case kLuTfPcTabrix5:
      return std::make_unique<hcy::TabrixFormat>(handle);
    default:
      return nullptr;
  }
}
