/*
 * Each attribute starts from the format keyword: a format that takes a separator has the option's
 * separator turned into a code, while for the others the format alone settles the code and the
 * separator argument is not read. The functions keep no state, so the order of calls is free.
 */
#include "hostdb/connection_attributes.hpp"

#include "hcytfutl/options.h"
#include "requests/options.hpp"

namespace hcy {

bool dateFormatTakesSeparator(const char16_t* f) {
  return isKeyword(f, u"MDY") || isKeyword(f, u"DMY") || isKeyword(f, u"YMD") || isKeyword(f, u"JUL");
}

// Called directly with "MDY" this gives 5, like an unknown format; dateSeparatorAttribute tests
// for such formats first.
uint32_t impliedDateSeparator(const char16_t* f) {
  if (isKeyword(f, u"ISO") || isKeyword(f, u"JIS")) return 1;
  if (isKeyword(f, u"USA")) return 0;
  if (isKeyword(f, u"EUR")) return 2;
  return 5;
}

uint32_t dateSeparatorAttribute(const char16_t* dateFormat, const char16_t* dateSeparator) {
  return dateFormatTakesSeparator(dateFormat) ? luTfDateSepCode(dateSeparator)
                                              : impliedDateSeparator(dateFormat);
}

bool timeFormatTakesSeparator(const char16_t* f) {
  return isKeyword(f, u"HMS");
}

uint32_t impliedTimeSeparator(const char16_t* f) {
  if (isKeyword(f, u"ISO") || isKeyword(f, u"EUR")) return 1;
  if (isKeyword(f, u"USA") || isKeyword(f, u"JIS")) return 0;
  return 4;
}

uint32_t timeSeparatorAttribute(const char16_t* timeFormat, const char16_t* timeSeparator) {
  return timeFormatTakesSeparator(timeFormat) ? luTfTimeSepCode(timeSeparator)
                                              : impliedTimeSeparator(timeFormat);
}

const char16_t* applicationName(uint32_t kind) {
  switch (kind) {
    case 1:
    case 2:
      return u"HCYTF.EXE";
    case 3:
      return u"HCYSNDB.EXE";
    case 4:
      return u"HCYRCVB.EXE";
    case 6:
      return u"DBAPI";
    case 7:
    case 8:
      return nullptr;
    // Kind 5 has no case of its own and ends here, as 0 or 9 does.
    default:
      return u"CDatabaseTransfer";
  }
}

}  // namespace hcy
