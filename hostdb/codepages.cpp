// The code-page pair of a transfer, written into the holder and applied to its connection.
#include "hcytfutl/codepages.h"

#include "foundation/codepage_options.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "platform/core.hpp"

HCY_API uint32_t luTfSetCodePages(DbInfo* info, uint32_t option, uint32_t givenCcsid, uint8_t flag) {
  const uint32_t ansi = hcy::ansiCcsid();
  uint32_t pc = ansi;
  uint32_t unicode = hcy::kCcsidUtf16Le;
  switch (option) {
    case kLuTfCodePageAnsi:
    case kLuTfCodePageUtf16Le:
      break;
    // A CCSID is a 16-bit number: a larger one is no CCSID, and the ANSI page stands in for it.
    case kLuTfCodePageGiven:
      pc = givenCcsid <= 0xFFFF ? givenCcsid : ansi;
      break;
    case kLuTfCodePageUtf8:
      pc = unicode = hcy::kCcsidUtf8;
      break;
    case kLuTfCodePageUtf16Be:
      unicode = flag ? hcy::kCcsidUcs2 : hcy::kCcsidUtf16Le;
      break;
    default:
      pc = hcy::oemCcsid();
      break;
  }
  if (!info) return 0;
  info->SetCcsids(static_cast<uint16_t>(pc), static_cast<uint16_t>(unicode));
  // The database library converts the narrow text of a connection in one code page: the PC side of the
  // pair becomes the code page of the holder's connection.
  if (LuTfDBConnection* connection = info->Connection()) {
    uint32_t codePage = 0;
    if (!hcy::core().codePageOfCcsid(pc, &codePage)) codePage = 0;
    connection->SetPcCodePage(codePage);
  }
  return 0;
}
