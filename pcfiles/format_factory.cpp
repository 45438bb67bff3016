#include <memory>

#include "pcfiles/formats/delimited.hpp"
#include "pcfiles/pc_file.hpp"

std::unique_ptr<hcy::PcFileFormat> hcy::makePcFileFormat(LuTfPcFileHandle& handle) {
  switch (handle.pcFileType) {
    case kLuTfPcDelimited:
    case kLuTfPcDelimitedWide:
      return std::make_unique<hcy::DelimitedFile>(handle, handle.decimalChar);
    default:
      return nullptr;
  }
}
