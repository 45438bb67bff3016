#include <memory>

#include "pcfiles/formats/delimited.hpp"
#include "pcfiles/pc_file.hpp"

// The format object of a family type; null for a family that is not built in.
std::unique_ptr<hcy::PcFileFormat> hcy::makePcFileFormat(LuTfPcFileHandle& handle) {
  switch (handle.pcFileType) {
    case kLuTfPcDelimited:
    case kLuTfPcDelimitedWide:
      return std::make_unique<hcy::DelimitedFile>(handle, handle.decimalChar);
    default:
      return nullptr;
  }
}
