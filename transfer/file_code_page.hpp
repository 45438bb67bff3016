#pragma once
// The code-page option a transfer runs with for its PC file type, downloads and uploads alike.
#include <cstdint>

#include "hcytfutl/codepages.h"
#include "hcytfutl/pc_file.h"

// The request's code-page option, or the one the file type holds whatever the request says:
// - Tabrix worksheets hold ANSI text;
// - an XML Spreadsheet holds UTF-8, as its reader takes it: text in any other page would lose the
//   characters the page lacks;
// - a BIFF8 workbook holds its texts in UTF-16 whatever the option: under UTF-8 they would be bytes, so
//   UTF-8 becomes ANSI there.
inline uint32_t luTfFileTypeCodePage(uint32_t pcFileType, uint32_t option) {
  switch (pcFileType) {
    case kLuTfPcTabrix2:
    case kLuTfPcTabrix3:
    case kLuTfPcTabrix5:
      return kLuTfCodePageAnsi;
    case kLuTfPcXmlSpreadsheet:
      return kLuTfCodePageUtf8;
    case kLuTfPcBiff8:
      return option == kLuTfCodePageUtf8 ? kLuTfCodePageAnsi : option;
    default:
      return option;
  }
}
