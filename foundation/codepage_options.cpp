/*
 * Turns a code-page option into the CCSID of the PC side. ANSI and OEM pages are asked of the core
 * and translated by ccsidOf, which falls back to the page number itself, while the Unicode options
 * give fixed CCSIDs without a lookup.
 */
#include "foundation/codepage_options.hpp"

#include "platform/core.hpp"

namespace hcy {
namespace {

uint32_t ccsidOf(uint32_t codePage) {
  uint32_t ccsid = 0;
  return core().ccsidOfCodePage(codePage, &ccsid) ? ccsid : codePage;
}

}  // namespace

uint32_t ansiCcsid() {
  return ccsidOf(core().ansiCodePage());
}
uint32_t oemCcsid() {
  return ccsidOf(core().oemCodePage());
}

}  // namespace hcy

uint32_t luTfGetPcCodePage(uint32_t option, uint32_t givenCcsid) {
  switch (option) {
    case 1:
      return hcy::ansiCcsid();
    case 3:
      return givenCcsid;
    case 4:
      return hcy::kCcsidUtf8;
    case 5:
      return hcy::kCcsidUtf16Le;
    case 6:
      return hcy::kCcsidUcs2;
    default:
      return hcy::oemCcsid();
  }
}
