// A conversion run of the serial date converter module for the workbook upload's caller.
#include <memory>
#include <string>

#include "hcytfutl/host_session.h"
#include "hcytfutl/names.h"
#include "platform/converters.hpp"
#include "transfer/workbook_upload.hpp"

// Loads the serial date converter module, makes one open, run, finish and close pass over it, and
// returns 0 on success or 1 on failure. The outcome travels in the cursor: cellRead starts at 1
// and is read back after finish, which receives the caller's block. When the module, an entry or
// the run handle is missing, errorCode is set too.
uint32_t luTfRunCrtTransfer(LuTfWindowHandle owner, LuTfCrtTransferBlock* block) {
  if (!block || !block->cursor) return 1;
  LuTfExcelRangeCursor& cursor = *block->cursor;
  cursor.cellRead = 1;
  cursor.errorCode = 0;
  auto missing = [&] {
    cursor.cellRead = 0;
    cursor.errorCode = kLuTfCellConverterMissing;
    return 1u;
  };
  // The module comes from the install directory only.
  char16_t directory[260] = {};
  luTfGetInstallPath(directory);
  if (!directory[0]) return missing();
  std::unique_ptr<hcy::SerialDateModule> module =
      hcy::converters().loadSerialDates(std::u16string(directory) + u"\\HCYTFCRT.DLL");
  if (!module) return missing();
  // The four entries are checked before open, so a run is not started that could not be finished
  // and closed.
  for (uint32_t entry : {hcy::kCrtOpen, hcy::kCrtRun, hcy::kCrtFinish, hcy::kCrtClose})
    if (!module->hasEntry(entry)) return missing();
  const hcy::CrtRunHandle run = module->open();
  if (run == 0) return missing();
  LuTfSendRequest* request = block->request;
  void* properties = nullptr;
  void* session = nullptr;
  if (request) {
    // This changes the caller's request, and the point stays set after the return.
    request->decimalSeparator = u".";
    properties = &request->properties;
    session = request->session;
  }
  module->run(run, static_cast<uintptr_t>(owner), u"", u"", u"", u"", 0, properties, session);
  module->finish(run, block);
  module->close(run);
  return cursor.cellRead == 1 ? 0 : 1;
}
