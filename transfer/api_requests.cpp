// Request files and the HTML charset through the transfer API.
#include <cstdint>

#include "foundation/messages.hpp"
#include "hcytfutl/charset_map.h"
#include "hcytfutl/codepages.h"
#include "hcytfutl/older_requests.h"
#include "hcytfutl/request_files.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/transfer_api.h"
#include "platform/core.hpp"
#include "transfer/api_frame.hpp"

using namespace hcy::api;

namespace {

constexpr uint32_t kMsgUnknownKind = 400;

// luTfGetCodePageName takes the request's code-page options; 0 (no option of its own) is the OEM page.
constexpr uint32_t kCharsetOem = 0;

// Shared by the four read exports. The reader and the request must agree on one Request type, so
// pairing a download reader with an upload request does not compile.
template <class Request>
uint32_t readRequest(uint32_t (*reader)(LuTfMessageReporter*, const char16_t*, Request*),
                     const char16_t* path, Request* request, HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  if (!request) {
    reporter.ReportSystemError(kErrorBadParameter, u"the request");
    return kErrorBadParameter;
  }
  const uint32_t read = reader(&reporter, path, request);
  if (read == 0) return 0;
  // The reporter's code is preferred as the more specific one; the reader's own nonzero result is
  // the fallback, so a failed read cannot return 0.
  return reporter.LastCode() != 0 ? reporter.LastCode() : read;
}

// The counterpart of readRequest for the two write exports; note that the writer takes the
// overwrite value last, after the request.
template <class Request>
uint32_t writeRequest(uint32_t (*writer)(LuTfMessageReporter*, const char16_t*, Request*, uint32_t),
                      const char16_t* path, uint32_t overwrite, Request* request,
                      HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  if (!request) {
    reporter.ReportSystemError(kErrorBadParameter, u"the request");
    return kErrorBadParameter;
  }
  const uint32_t written = writer(&reporter, path, request, overwrite);
  // A writer that failed without leaving a code must not read as a written file.
  if (written != 0 && reporter.LastCode() == 0) return written;
  // Reached after a successful write too, so a code the reporter holds is returned even when the
  // writer gave 0. This differs from readRequest, which returns 0 as soon as the reader does.
  return reporter.LastCode();
}

}  // namespace

// Either output pointer may be null when the caller wants only the other value or just the return
// code.
HCY_API uint32_t luTfApiGetRequestFileKind(const char16_t* path, uint8_t* kind, uint8_t* uploadFlag,
                                           HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  uint8_t kindRead = 0, uploadRead = 0;
  // Reporting is off only while the file is examined and must be on again before the unknown-kind
  // message below, which is the one meant for the caller.
  reporter.SetReportingEnabled(false);
  luTfGetRequestFileKind(&reporter, path, &kindRead, &uploadRead);
  reporter.SetReportingEnabled(true);
  // The outputs are stored before the kind is judged, so they are set for an unknown file as well.
  if (kind) *kind = kindRead;
  if (uploadFlag) *uploadFlag = uploadRead;
  if (kindRead == kLuTfRequestFileUnknown)
    reporter.ReportMessage(hcy::kMessageClassError, kMsgUnknownKind, kLuTfMessageFile,
                           kLuTfRcUnknownRequestFile, nullptr);
  return reporter.LastCode();
}

HCY_API uint32_t luTfApiReadOldDownloadRequest(const char16_t* path, LuTfReceiveRequest* request,
                                               HcyErrorHandle errorHandle) {
  return readRequest(luTfReadTtoFile, path, request, errorHandle);
}

HCY_API uint32_t luTfApiReadDownloadRequest(const char16_t* path, LuTfReceiveRequest* request,
                                            HcyErrorHandle errorHandle) {
  return readRequest(luTfReadDtfFile, path, request, errorHandle);
}

HCY_API uint32_t luTfApiReadOldUploadRequest(const char16_t* path, LuTfSendRequest* request,
                                             HcyErrorHandle errorHandle) {
  return readRequest(luTfReadTfrFile, path, request, errorHandle);
}

HCY_API uint32_t luTfApiReadUploadRequest(const char16_t* path, LuTfSendRequest* request,
                                          HcyErrorHandle errorHandle) {
  return readRequest(luTfReadDttFile, path, request, errorHandle);
}

HCY_API uint32_t luTfApiWriteDownloadRequest(const char16_t* path, uint32_t overwrite,
                                             LuTfReceiveRequest* request, HcyErrorHandle errorHandle) {
  return writeRequest(luTfWriteDtfFile, path, overwrite, request, errorHandle);
}

HCY_API uint32_t luTfApiWriteUploadRequest(const char16_t* path, uint32_t overwrite, LuTfSendRequest* request,
                                           HcyErrorHandle errorHandle) {
  return writeRequest(luTfWriteDttFile, path, overwrite, request, errorHandle);
}

// A null request is accepted and does nothing. Otherwise the charset label and the CCSID are both
// replaced, so call this again after changing ConvInd.
HCY_API uint32_t luTfApiSetHtmlCharset(LuTfReceiveRequest* request, HcyErrorHandle errorHandle) {
  ApiReporter reporter(errorHandle);
  if (!request) return 0;
  const uint32_t choice = request->html.ConvInd;
  // ConvInd 1 selects the OEM page and 2 selects UTF-8; any other value, 0 included, falls to
  // ANSI.
  const uint32_t option = choice == 1 ? kCharsetOem : choice == 2 ? kLuTfCodePageUtf8 : kLuTfCodePageAnsi;
  uint32_t ccsid = 0;
  char16_t label[kLuTfCharsetLabelCapacity] = {};
  // A true result means that there is no label, the reverse of a usual success flag. The charset
  // is then emptied, while the CCSID is stored in both cases.
  const bool noLabel = luTfGetCodePageName(&ccsid, label, option);
  request->html.Charset = noLabel ? std::u16string() : std::u16string(label);
  request->html.htmlCcsid = ccsid;
  return 0;
}
