// The entry points of request files: the loader that reads a file of any kind into a request, and the
// readers and writers of the library's own request files with their error reports.
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "hcytfutl/error.h"
#include "hcytfutl/older_requests.h"
#include "hcytfutl/request_files.h"
#include "hcytfutl/return_codes.h"
#include "platform/core.hpp"
#include "requests/request_files.hpp"

namespace {

constexpr uint32_t kMsgUnknownRequestFile = 400;
constexpr uint32_t kMsgRequestFileNotRead = 403;

// The end of the own readers: a file missing or not of its kind is always reported, any other failure
// only when nothing has been reported before.
uint32_t finishRead(LuTfMessageReporter* reporter, uint32_t rc) {
  if (rc == kLuTfRequestFileOk) return 0;
  if (reporter) {
    if (rc == kLuTfRequestFileNotRead) {
      reporter->ReportMessage(hcy::kMessageClassError, kMsgRequestFileNotRead, kLuTfMessageFile,
                              kLuTfRcRequestFileRead, nullptr);
    } else if (reporter->LastCode() == 0) {
      reporter->ReportMessage(hcy::kMessageClassError, kMsgUnknownRequestFile, kLuTfMessageFile,
                              kLuTfRcUnknownRequestFile, nullptr);
    }
  }
  return kLuTfRcBadLineOrValue;
}

// The end of the own writers: an existing file has been reported by the writer (which sets a code).
uint32_t finishWrite(LuTfMessageReporter* reporter, uint32_t rc) {
  if (rc == kLuTfRequestFileOk) return 0;
  if (reporter && reporter->LastCode() == 0)
    reporter->ReportMessage(hcy::kMessageClassError, kMsgUnknownRequestFile, kLuTfMessageFile,
                            kLuTfRcUnknownRequestFile, nullptr);
  return kLuTfRcBadLineOrValue;
}

using DownloadReader = uint32_t (*)(LuTfMessageReporter*, const char16_t*, LuTfReceiveRequest*);
using UploadReader = uint32_t (*)(LuTfMessageReporter*, const char16_t*, LuTfSendRequest*);

DownloadReader downloadReader(uint32_t kind) {
  switch (kind) {
    case kLuTfRequestFileTto: return luTfReadTtoFile;
    case kLuTfRequestFileEmulator: return luTfReadRtoReceiveFile;
    case kLuTfRequestFileProfile: return luTfReadDtReceiveFile;
    case kLuTfRequestFileDtf: return luTfReadDtfFile;
    default: return nullptr;
  }
}

UploadReader uploadReader(uint32_t kind) {
  switch (kind) {
    case kLuTfRequestFileTfr: return luTfReadTfrFile;
    case kLuTfRequestFileEmulator: return luTfReadRtoSendFile;
    case kLuTfRequestFileProfile: return luTfReadDtSendFile;
    case kLuTfRequestFileDtt: return luTfReadDttFile;
    default: return nullptr;
  }
}

}  // namespace

HCY_API uint32_t luTfLoadRequestFile(const std::u16string& path, uint32_t direction, uint32_t kind,
                                     LuTfTransferRequest* request, LuTfMessageReporter* reporter) {
  // Without a request there is nothing to read into; a reader given none would fail as well.
  if (request == nullptr) throw LuTfError::Reported();
  uint32_t rc = 1;
  if (direction == kLuTfDirectionDownload) {
    if (const DownloadReader read = downloadReader(kind))
      rc = read(reporter, path.c_str(), static_cast<LuTfReceiveRequest*>(request));
  } else if (direction == kLuTfDirectionUpload) {
    if (const UploadReader read = uploadReader(kind))
      rc = read(reporter, path.c_str(), static_cast<LuTfSendRequest*>(request));
  }
  if (rc != 0) throw LuTfError::Reported();
  return 0;
}

HCY_API void luTfReserved702() {}

HCY_API uint32_t luTfReadDtfFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfReceiveRequest* request) {
  LuTfIniFile store(path);
  return finishRead(reporter, luTfReadDownloadRequest(&store, reporter, request));
}

HCY_API uint32_t luTfReadDttFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request) {
  LuTfIniFile store(path);
  return finishRead(reporter, luTfReadUploadRequest(&store, reporter, request));
}

HCY_API uint32_t luTfWriteDtfFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfReceiveRequest* request,
                                  uint32_t overwrite) {
  LuTfIniFile store(path);
  return finishWrite(reporter, luTfWriteDownloadRequest(&store, reporter, request, overwrite));
}

HCY_API uint32_t luTfWriteDttFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request,
                                  uint32_t overwrite) {
  LuTfIniFile store(path);
  return finishWrite(reporter, luTfWriteUploadRequest(&store, reporter, request, overwrite));
}

HCY_API bool luTfReadDtfAutoRun(const char16_t* path, uint32_t* autoRun, uint32_t* autoClose) {
  LuTfIniFile store(path);
  return luTfReadRequestAutoRun(&store, autoRun, autoClose) == 0;
}

HCY_API bool luTfReadDttAutoRun(const char16_t* path, uint32_t* autoRun, uint32_t* autoClose) {
  LuTfIniFile store(path);
  return luTfReadUploadRequestAutoRun(&store, autoRun, autoClose) == 0;
}
