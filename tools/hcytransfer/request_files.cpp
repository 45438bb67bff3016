/*
 * Turns request file names into transfer runs. The library classifies a file, and its upload flag
 * picks the direction: the file is read into a newly reset request record and handed to runUpload
 * or runDownload, whose exit status comes back. One error handle per file collects what
 * classifying, reading and running report. Reading must succeed first, so a file that cannot be
 * read never reaches the sign-on.
 */
#include "hcytransfer/request_files.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "hcytfutl/older_requests.h"
#include "hcytfutl/request_files.h"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/transfer_api.h"
#include "hcytransfer/messages.hpp"
#include "hcytransfer/transfer_run.hpp"
#include "hcytransfer/utf.hpp"

namespace hcytransfer {

namespace {

const char* kindName(uint8_t kind) {
  switch (kind) {
    case kLuTfRequestFileTto: return "older download request";
    case kLuTfRequestFileTfr: return "older upload request";
    case kLuTfRequestFileEmulator: return "emulator transfer request";
    case kLuTfRequestFileProfile: return "profile request";
    case kLuTfRequestFileDtt: return "upload request";
    case kLuTfRequestFileDtf: return "download request";
    default: return "request";
  }
}

// Reads the file of its kind into the request of its direction; 0 or the reader's result.
uint32_t readDownload(uint8_t kind, const std::u16string& path, LuTfReceiveRequest& r, HcyErrorHandle h) {
  // The kind alone does not give the direction: emulator and profile files have a case here and in
  // readUpload. Their readers are not passed the error handle, so the code returned here is what
  // runOne has to report.
  switch (kind) {
    case kLuTfRequestFileDtf: return luTfApiReadDownloadRequest(path.c_str(), &r, h);
    case kLuTfRequestFileTto: return luTfApiReadOldDownloadRequest(path.c_str(), &r, h);
    case kLuTfRequestFileEmulator: return luTfReadRtoReceiveFile(nullptr, path.c_str(), &r);
    case kLuTfRequestFileProfile: return luTfReadDtReceiveFile(nullptr, path.c_str(), &r);
    default: return kLuTfRcUnknownRequestFile;
  }
}

uint32_t readUpload(uint8_t kind, const std::u16string& path, LuTfSendRequest& r, HcyErrorHandle h) {
  switch (kind) {
    case kLuTfRequestFileDtt: return luTfApiReadUploadRequest(path.c_str(), &r, h);
    case kLuTfRequestFileTfr: return luTfApiReadOldUploadRequest(path.c_str(), &r, h);
    case kLuTfRequestFileEmulator: return luTfReadRtoSendFile(nullptr, path.c_str(), &r);
    case kLuTfRequestFileProfile: return luTfReadDtSendFile(nullptr, path.c_str(), &r);
    default: return kLuTfRcUnknownRequestFile;
  }
}

int runOne(const std::string& file, const std::string& password) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted, while a folder or a pipe
  // is refused.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    toolError("the request file " + file + " does not exist");
    return kExitFailure;
  }
  ErrorHandle errors;
  // The older profile forms read a name without a folder from the Windows folder, as their programs
  // did: the file is named with its whole path.
  char* whole = ::realpath(file.c_str(), nullptr);
  // realpath returns null when it cannot resolve the name; the name as given is then used. Its
  // result is allocated with malloc, hence the free, which does nothing on null.
  const std::u16string path = toUtf16(whole ? whole : file.c_str());
  std::free(whole);
  uint8_t kind = 0, upload = 0;
  if (luTfApiGetRequestFileKind(path.c_str(), &kind, &upload, errors.get()) != 0 || kind == kLuTfRequestFileUnknown) {
    errors.flush();
    toolError(file + " is not a request file of a known kind");
    return kExitFailure;
  }
  // The sign-on wipes the copy it was given.
  std::string signOnPassword = password;
  if (upload) {
    LuTfSendRequest request;
    luTfApiResetSendRequest(&request, 0);
    const uint32_t rc = readUpload(kind, path, request, errors.get());
    if (rc != 0) {
      errors.flush();
      toolError(file + " could not be read (" + kindName(kind) + " file, code " + std::to_string(rc) + ")");
      return kExitFailure;
    }
    return runUpload(request, errors, signOnPassword);
  }
  LuTfReceiveRequest request;
  luTfApiResetReceiveRequest(&request, 0);
  const uint32_t rc = readDownload(kind, path, request, errors.get());
  if (rc != 0) {
    errors.flush();
    toolError(file + " could not be read (" + kindName(kind) + " file, code " + std::to_string(rc) + ")");
    return kExitFailure;
  }
  return runDownload(request, errors, signOnPassword);
}

}  // namespace

int runRequestFiles(const std::vector<std::string>& files, const std::string& password) {
  int result = kExitSuccess;
  for (const std::string& file : files) {
    result = worse(result, runOne(file, password));
    // A stop signal can arrive just as a file finishes normally, so the flag is checked besides
    // the status. The files left are then skipped and the result so far is returned; an empty list
    // gives kExitSuccess.
    if (result == kExitFailure || result == kExitStopped || stopRequested()) break;
  }
  return result;
}

}  // namespace hcytransfer
