#include <string>

#include "foundation/message_reporter.hpp"
#include "foundation/names.hpp"
#include "hcytfutl/checks.h"
#include "hcytfutl/messages.h"
#include "platform/files.hpp"
#include "platform/win32_error.hpp"

namespace {

constexpr uint32_t kMsgNoName = 34;       // no host file was named
constexpr uint32_t kMsgNoPcFile = 35;     // no PC file was named
constexpr uint32_t kMsgBadName = 36;      // a host file name is not valid
constexpr uint32_t kCodeNoPcFile = 7034;

// Parses every item of `list` (a copy: the parser cuts blanks in place). 1 for an empty list, 3 for a
// bad item, 0 for a good list.
uint32_t checkList(const char16_t* list, bool libraryOnly) {
  std::u16string copy(list ? list : u"");
  char16_t* p = copy.data();
  LuTfObjectName name;
  uint32_t rc = luTfParseObjectName(p, &p, &name, libraryOnly);
  if (rc != kLuTfNameParsed) return rc;
  while ((rc = luTfParseObjectName(p, &p, &name, libraryOnly)) == kLuTfNameParsed) {
  }
  return rc == kLuTfNameEmpty ? 0 : rc;
}

void showListError(LuTfWindowHandle owner, bool show, uint32_t messageId) {
  if (owner == 0 || show) luTfShowMessage(owner, messageId, hcy::kCaptionDataTransfer, hcy::kBoxError);
}

}  // namespace

HCY_API uint32_t luTfCheckObjectNames(LuTfWindowHandle owner, const char16_t* list, bool show) {
  const uint32_t rc = checkList(list, false);
  if (rc == kLuTfNameEmpty) showListError(owner, show, kMsgNoName);
  if (rc == kLuTfNameBad) showListError(owner, show, kMsgBadName);
  return rc;
}

HCY_API uint32_t luTfCheckObjectNamesOrLibrary(LuTfWindowHandle owner, const char16_t* list, bool show) {
  const uint32_t rc = checkList(list, true);
  if (rc == kLuTfNameEmpty) return 0;
  if (rc == kLuTfNameBad) showListError(owner, show, kMsgBadName);
  return rc;
}

HCY_API uint32_t luTfCheckObjectNameCount(LuTfWindowHandle /*owner*/, const char16_t* list, uint16_t* moreThanOne) {
  if (moreThanOne) *moreThanOne = 0;
  std::u16string copy(list ? list : u"");
  char16_t* p = copy.data();
  LuTfObjectName name;
  uint32_t items = 0;
  for (;;) {
    const uint32_t rc = luTfParseObjectName(p, &p, &name, 0);
    if (rc == kLuTfNameEmpty) break;  // the end of the list is not a bad item
    if (rc != kLuTfNameParsed) return 2;
    ++items;
  }
  if (moreThanOne && items > 1) *moreThanOne = 1;
  return 0;
}

HCY_API uint32_t luTfCheckPcFileName(LuTfMessageReporter* reporter, const char16_t* name) {
  if (!name || !*name) {
    if (reporter) hcy::reportOrShow(reporter, kMsgNoPcFile, kCodeNoPcFile);
    return 1;
  }
  hcy::FileAttributes attributes;
  if (hcy::files().attributes(name, &attributes)) return 0;
  const uint32_t code = hcy::lastError();
  if (code != hcy::kErrorPathNotFound && code != hcy::kErrorInvalidDrive) return 0;
  if (reporter) {
    if (reporter->IsApiMode())
      reporter->ReportSystemError(code);
    else
      reporter->ShowSystemError(name, code);
  }
  return code;
}
