/*
 * Tells whether characters of the ANSI code page can take more than one byte, judged by that
 * page's largest character size.
 */
#include "hcytfutl/checks.h"
#include "platform/codepages.hpp"

HCY_API bool luTfIsMultiByteCodePage() {
  auto& pages = hcy::codePages();
  return pages.maxCharSize(pages.ansiCodePage()) > 1;
}
