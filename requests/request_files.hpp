#pragma once
// The request files of the library's own form: ".DTF" for download requests and ".DTT" for upload
// requests, both INI-form files held by a LuTfIniFile.
//
// The readers fill only the fields that their file names; every other field of the request stays as
// the caller left it. They report nothing: an out-of-range value takes its replacement (the download
// reader notes the first such key in the store, see luTfIniBadKeyText). The writers report only an
// existing file that may not be replaced; a failed save leaves its Windows error in the store's status.
#include <cstdint>

#include "hcytfutl/requests.h"
#include "requests/ini_file.hpp"

class LuTfMessageReporter;

// Results of the readers and writers.
inline constexpr uint32_t kLuTfRequestFileOk = 0;
inline constexpr uint32_t kLuTfRequestFileNotWritten = 1;
inline constexpr uint32_t kLuTfRequestFileNotRead = 4;

// True when the store names a file, the file loads and its section "DataTransferFromKelvo" holds the key
// "Version". The value (a single blank when the key is missing) becomes the store's version.
bool luTfReadRequestVersion(LuTfIniFile* store);
// The AutoRun and AutoClose switches of a download request file: 0 when the version check passes and
// both keys hold a value (each out value is 1 when its value begins with "1", else 0); otherwise 4.
uint32_t luTfReadRequestAutoRun(LuTfIniFile* store, uint32_t* autoRun, uint32_t* autoClose);
// 0 when read; 4 when the file is missing, cannot be read or is not a download request file.
uint32_t luTfReadDownloadRequest(LuTfIniFile* store, LuTfMessageReporter* reporter, LuTfReceiveRequest* request);
// 0 when written; 1 when the store names no file, when the file exists and `overwrite` is 0 (message 404
// is reported), or when the save failed. The host file name is upper-cased in the request as well.
uint32_t luTfWriteDownloadRequest(LuTfIniFile* store, LuTfMessageReporter* reporter, LuTfReceiveRequest* request,
                                  uint32_t overwrite);

// The same four for upload request files (section "DataTransferToKelvo").
bool luTfReadUploadRequestVersion(LuTfIniFile* store);
uint32_t luTfReadUploadRequestAutoRun(LuTfIniFile* store, uint32_t* autoRun, uint32_t* autoClose);
uint32_t luTfReadUploadRequest(LuTfIniFile* store, LuTfMessageReporter* reporter, LuTfSendRequest* request);
uint32_t luTfWriteUploadRequest(LuTfIniFile* store, LuTfMessageReporter* reporter, LuTfSendRequest* request,
                                uint32_t overwrite);
