// The device family: the common part, the trivial file device, the factories, and the column letters
// the spreadsheet device and the workbook upload address cells with.
#include "hcytfutl/devices.h"

#include <cstdlib>
#include <cstring>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/settings.h"
#include "platform/admin.hpp"
#include "platform/spreadsheet.hpp"
#include "transfer/rcs.hpp"

namespace {

constexpr uint32_t kErrorClass = 2;
constexpr uint32_t kRefusalCode = 8500;
constexpr uint32_t kLastColumn = 16384;  // XFD
constexpr uint32_t kKindDownloadToSheet = 7;
constexpr uint32_t kKindUploadFromSheet = 8;

}  // namespace

LuTfDevice::LuTfDevice() : dbInfo(std::make_unique<DbInfo>()) {}

LuTfDevice::~LuTfDevice() = default;

bool LuTfDevice::IsReady() {
  return true;
}

// Asks the administrator's policy whether the function may run. A null request is refused; a
// request without a session is asked about with no host system. The transfer kind decides how the
// question is put.
bool LuTfDevice::CheckPolicy(LuTfTransferRequest* request, uint32_t functionId) {
  if (!request) return false;
  const hcy::HostSystem* system = request->session ? request->session->System() : nullptr;
  hcy::AdminPolicy& policy = hcy::adminPolicy();
  switch (request->transferKind) {
    case 1:
    case 2:
    case kKindDownloadToSheet:
    case kKindUploadFromSheet:
      return policy.allowedWithWindow(reinterpret_cast<void*>(ownerWindow), functionId, system);
    case 3:
    case 4:
      return policy.allowed(functionId, system);
    default: {
      // Kinds outside 1 to 4, 7 and 8 get the refusal as text, which goes to the reporter when one
      // is set; without one only the return value tells of it.
      std::u16string refusal;
      if (policy.allowedWithText(functionId, system, &refusal)) return true;
      if (reporter) reporter->ReportText(kErrorClass, refusal.c_str(), kRefusalCode);
      return false;
    }
  }
}

LuTfDownloadDevice::LuTfDownloadDevice() = default;
LuTfDownloadDevice::~LuTfDownloadDevice() = default;
LuTfUploadDevice::LuTfUploadDevice() = default;
LuTfUploadDevice::~LuTfUploadDevice() = default;

LuTfFileDevice::LuTfFileDevice() = default;
LuTfFileDevice::~LuTfFileDevice() = default;

bool LuTfFileDevice::Download(LuTfReceiveRequest*, void*, LuTfMessageReporter*) {
  return true;
}

bool LuTfFileDevice::Upload(LuTfSendRequest*, void*, LuTfMessageReporter*) {
  return true;
}

// Kind 7 gets the spreadsheet device; a null request or another kind gets the file device. The
// caller owns the returned object.
LuTfDownloadDevice* luTfCreateDownloadDevice(LuTfTransferRequest* request, hcy::Dispatch* application) {
  if (request && request->transferKind == kKindDownloadToSheet) return new LuTfExcelDevice(application);
  return new LuTfFileDevice();
}

LuTfUploadDevice* luTfCreateUploadDevice(LuTfTransferRequest* request, hcy::Dispatch* application) {
  if (request && request->transferKind == kKindUploadFromSheet) return new LuTfExcelDevice(application);
  // There is no fallback to the file device here: a null request or a kind other than 8 gives
  // null.
  return nullptr;
}

// The longest result is three letters and the ending zero, so the buffer needs room for four
// units; a column of 0 or above 16384 leaves an empty text.
char16_t* luTfExcelColumnLetters(uint32_t column, char16_t* out) {
  if (!out) return out;
  char letters[8] = {};
  if (column >= 1 && column <= kLastColumn) luTfColumnNumberToLetters(column, letters, 26, 1);
  size_t i = 0;
  for (; letters[i]; ++i) out[i] = static_cast<char16_t>(letters[i]);
  out[i] = 0;
  return out;
}

uint32_t luTfExcelColumnNumber(const char16_t* letters) {
  if (!letters) return 0;
  uint32_t n = 0;
  size_t i = 0;
  for (; letters[i]; ++i) {
    char16_t c = letters[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    // The index test turns a fourth letter away before it is added. XFD runs 24, then 24 * 26 + 6
    // = 630, then 630 * 26 + 4 = 16384; an empty text gives 0.
    if (i == 3 || c < u'A' || c > u'Z') return 0;
    n = n * 26 + static_cast<uint32_t>(c - u'A' + 1);
  }
  return n;
}
