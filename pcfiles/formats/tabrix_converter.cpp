// The string converter of the worksheet files: the converter module and its table loaded into a
// worksheet object, and the character-set group of a Windows code page.
#include <string>

#include "foundation/codepage_options.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/tabrix.h"
#include "pcfiles/formats/tabrix.hpp"
#include "platform/codepages.hpp"
#include "platform/converters.hpp"
#include "platform/core.hpp"

namespace {

constexpr uint32_t kMsgNoDirectory = 58, kMsgNotLoaded = 59, kMsgNoMemory = 60, kMsgNoGroup = 61,
                   kMsgNoConversion = 62, kMsgFailed = 63, kMsgIncomplete = 64;
// Room for the directory in characters, given to the platform call together with the zeroed
// buffer.
constexpr uint32_t kDirectoryRoom = 256;

// An error of the load: queued with its code in API mode, else shown on the owner window.
void loadFailed(LuTfMessageReporter* reporter, uint32_t messageId, uint32_t code, const char16_t* insert = nullptr) {
  // Without a reporter the failure is silent here: no code is set and no message appears, and the
  // loader's result 0 is the only sign.
  if (reporter == nullptr) return;
  reporter->SetLastCode(code);
  hcy::reportOrShow(reporter, messageId, code, hcy::kBoxError, insert);
}

// The message of a failed table open or converter creation.
void moduleFailed(LuTfMessageReporter* reporter, uint32_t rc, bool table, const std::u16string& tablePath,
                  const std::u16string& idAndGroup) {
  // One return code can mean different things in the two steps, so `table` is tested along with
  // it: kStrcvBadId from opening the table gives kMsgIncomplete, but from creating a converter it
  // gives kMsgNoConversion with the id and group. kStrcvNoMemory is treated alike in both, and a
  // code not matched here goes into the general message as a decimal number.
  if (table && rc == hcy::kStrcvTableNotFound) {
    loadFailed(reporter, kMsgNotLoaded, kLuTfRcConverterMissing, tablePath.c_str());
  } else if (table && (rc == hcy::kStrcvBadId || rc == hcy::kStrcvBadTable || rc == hcy::kStrcvBadTableVersion)) {
    loadFailed(reporter, kMsgIncomplete, kLuTfRcStringConverterEntry);
  } else if (!table && (rc == hcy::kStrcvBadId || rc == hcy::kStrcvBadGroup)) {
    loadFailed(reporter, kMsgNoConversion, kLuTfRcStringConverterTable, idAndGroup.c_str());
  } else if (rc == hcy::kStrcvNoMemory) {
    loadFailed(reporter, kMsgNoMemory, kLuTfRcOutOfMemory);
  } else {
    loadFailed(reporter, kMsgFailed, kLuTfRcStringConverterFailed, hcy::wideDecimal(rc).c_str());
  }
}

}  // namespace

// Some code pages share a group, as 932 and 943 do with 16. A page outside the list, such as 437,
// gives a warning with the insert 1 and returns 1, so the result is never 0 and does not tell the
// fallback from page 1252. Without a reporter the fallback happens silently.
uint32_t luTfTabrixCodePageGroup(LuTfMessageReporter* reporter, uint32_t codePage) {
  switch (codePage) {
    case 1252: return 1;
    case 1253: return 2;
    case 1255: return 3;
    case 1256: return 4;
    case 1251: return 5;
    case 1250: return 6;
    case 1254: return 8;
    case 874: return 11;
    case 932: case 943: return 16;
    case 949: return 17;
    case 950: return 18;
    case 936: case 1386: return 19;
    default: break;
  }
  if (reporter) {
    reporter->SetLastCode(kLuTfRcStringConverterGroup);
    hcy::reportOrShow(reporter, kMsgNoGroup, kLuTfRcStringConverterGroup, hcy::kBoxWarning, u"1",
                      hcy::kMessageClassWarning);
  }
  return 1;
}

// Also cleans up after a load that stopped halfway: a close is called only for a nonzero handle
// whose entry flag is set. The fields are zeroed at the end, so a second call finds nothing to do.
// The object itself and its codePageGroup stay.
HCY_API void luTfFreeStringConverter(LuTfTabrixFile* object) {
  if (object == nullptr) return;
  hcy::StringConverterModule* module = object->converterLibrary;
  if (module) {
    if (object->closeConverterEntry) {
      // The converters were created with the table handle, so they are closed before the table.
      // The module goes last because the closing calls are its methods.
      if (object->converterHandle) module->closeConverter(object->converterHandle);
      if (object->secondConverterHandle) module->closeConverter(object->secondConverterHandle);
    }
    if (object->closeTableEntry && object->tableHandle) module->closeTable(object->tableHandle);
    delete module;
  }
  object->converterLibrary = nullptr;
  object->tableHandle = object->converterHandle = object->secondConverterHandle = 0;
  object->convertEntry = object->finishEntry = object->closeTableEntry = object->closeConverterEntry = false;
}

// Returns 1 with the module, the table and two converters held by the object, or 0 when a step
// fails. After success the caller must call luTfFreeStringConverter to release them.
HCY_API int luTfLoadStringConverter(LuTfMessageReporter* reporter, LuTfTabrixFile* object) {
  if (object == nullptr) return 0;
  // A repeated load replaces the earlier one; without this the old module pointer would be
  // overwritten and lost.
  luTfFreeStringConverter(object);
  char16_t directory[kDirectoryRoom] = {};
  if (hcy::core().installDirectory(directory, kDirectoryRoom) != 0 || directory[0] == 0) {
    loadFailed(reporter, kMsgNoDirectory, kLuTfRcDateConverterMissing);
    return 0;
  }
  std::u16string base(directory, hcy::wideLength(directory));
  // back() needs a nonempty string, which the test of directory[0] above ensures.
  if (base.back() != u'\\' && base.back() != u'/') base += u'\\';
  const std::u16string libraryPath = base + u"HCYTFSTR.DLL";
  std::unique_ptr<hcy::StringConverterModule> module = hcy::converters().loadStringConverter(libraryPath);
  if (!module) {
    if (reporter) reporter->SetLastCode(kLuTfRcConverterMissing);
    luTfShowMessageInsert(reporter, kMsgNotLoaded, hcy::kCaptionDataTransfer, hcy::kBoxError,
                          libraryPath.c_str());
    return 0;
  }
  // From here the object owns the module, so each later failure must go through
  // luTfFreeStringConverter.
  object->converterLibrary = module.release();
  hcy::StringConverterModule& m = *object->converterLibrary;
  const bool create = m.hasEntry(hcy::kStrcvCreateConverter), openTable = m.hasEntry(hcy::kStrcvOpenTable),
             ccsidId = m.hasEntry(hcy::kStrcvCcsidId);
  // The four entries needed after the load are remembered in the object; the three used only
  // during the load are local.
  object->convertEntry = m.hasEntry(hcy::kStrcvConvert);
  object->finishEntry = m.hasEntry(hcy::kStrcvFinish);
  object->closeTableEntry = m.hasEntry(hcy::kStrcvCloseTable);
  object->closeConverterEntry = m.hasEntry(hcy::kStrcvCloseConverter);
  if (!create || !openTable || !ccsidId || !object->convertEntry || !object->finishEntry ||
      !object->closeTableEntry || !object->closeConverterEntry) {
    loadFailed(reporter, kMsgIncomplete, kLuTfRcStringConverterEntry);
    luTfFreeStringConverter(object);
    return 0;
  }

  const std::u16string tablePath = base + u"HCYTFSTR.TLB";
  std::string narrowPath;
  hcy::codePages().fromUtf16(hcy::kCpAcp, tablePath, &narrowPath);
  uint32_t rc = m.openTable(&object->tableHandle, narrowPath);
  if (rc != 0) {
    // Cleared so that the free below does not try to close a table that was never opened.
    object->tableHandle = 0;
    moduleFailed(reporter, rc, true, tablePath, {});
    luTfFreeStringConverter(object);
    return 0;
  }

  // A reader has the group from its file already.
  const uint32_t ccsid = hcy::ansiCcsid();
  // Zero means that no group is set. The group found here stays in the object, so a later load of
  // the same object skips the lookup and its possible warning.
  if (object->codePageGroup == 0)
    object->codePageGroup = luTfTabrixCodePageGroup(reporter, hcy::core().ansiCodePage());
  uint32_t id = 0;
  m.ccsidId(&id, ccsid, 1, object->tableHandle);
  const uint8_t group = static_cast<uint8_t>(object->codePageGroup);
  rc = m.createConverter(&object->converterHandle, -1, 0x400, id, group, 0, object->tableHandle);
  // Follows the creation under way, so that the message names the id that failed: with id 7 and
  // group 16, a failure of the first converter is reported as 7/16.
  uint32_t failedId = id;
  if (rc == 0) {
    failedId = hcy::kStrcvGroupId;
    rc = m.createConverter(&object->secondConverterHandle, -1, 0x400, hcy::kStrcvGroupId, group, 0,
                           object->tableHandle);
  }
  if (rc != 0) {
    const std::u16string idAndGroup = hcy::wideDecimal(failedId) + u"/" + hcy::wideDecimal(group);
    moduleFailed(reporter, rc, false, tablePath, idAndGroup);
    // When only the second creation failed, this closes the first converter and then the table.
    luTfFreeStringConverter(object);
    return 0;
  }
  return 1;
}
