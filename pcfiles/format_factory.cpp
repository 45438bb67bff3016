#include <memory>

#include "pcfiles/formats/biff_worksheet.hpp"
#include "pcfiles/formats/biff5.hpp"
#include "pcfiles/formats/biff8.hpp"
#include "pcfiles/formats/delimited.hpp"
#include "pcfiles/formats/dif.hpp"
#include "pcfiles/formats/tab_text.hpp"
#include "pcfiles/formats/tabrix.hpp"
#include "pcfiles/formats/xml_spreadsheet.hpp"
#include "pcfiles/pc_file.hpp"

std::unique_ptr<hcy::PcFileFormat> hcy::makePcFileFormat(LuTfPcFileHandle& handle) {
  switch (handle.pcFileType) {
    case kLuTfPcBiff5:
    case kLuTfPcBiff7:
      return std::make_unique<LuTfBiffFile>(handle);
    case kLuTfPcBiff8:
      return std::make_unique<LuTfBiff8File>(handle);
    case kLuTfPcDif:
      return std::make_unique<LuTfDifFile>(handle);
    case kLuTfPcTabText:
      return std::make_unique<LuTfTabTextFile>(handle);
    case kLuTfPcDelimited:
    case kLuTfPcDelimitedWide:
      return std::make_unique<hcy::DelimitedFile>(handle, handle.decimalChar);
    case kLuTfPcXmlSpreadsheet:
      return std::make_unique<hcy::XmlSpreadsheetFile>(handle);
    case kLuTfPcBiff3:
      return std::make_unique<hcy::BiffWorksheetFormat>(handle, std::make_unique<LuTfBiff3File>());
    case kLuTfPcBiff4:
      return std::make_unique<hcy::BiffWorksheetFormat>(handle, std::make_unique<LuTfBiff4File>());
    case kLuTfPcTabrix2:
    case kLuTfPcTabrix3:
    case kLuTfPcTabrix5:
      return std::make_unique<hcy::TabrixFormat>(handle);
    default:
      return nullptr;
  }
}
