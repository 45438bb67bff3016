#pragma once
// Request files of every kind: what kind a file is, reading it into a request of its direction, and
// the entry points that read and write the library's own request files (".DTF" downloads, ".DTT"
// uploads) with their error reports.
#include <cstdint>
#include <string>

#include "hcytfutl/export.h"
#include "hcytfutl/requests.h"

class LuTfMessageReporter;

// The kinds of request file (a byte in luTfGetRequestFileKind, 32 bits in luTfDetectRequestFile).
enum LuTfRequestFileKind : uint32_t {
  kLuTfRequestFileUnknown = 0,
  kLuTfRequestFileTto = 1,       // older line-form download file, first line "TRTOPC"
  kLuTfRequestFileTfr = 2,       // older line-form upload file, first line "TRFRPC"
  kLuTfRequestFileEmulator = 3,  // emulator transfer file (".RTO")
  kLuTfRequestFileProfile = 4,   // the older product's profile file (".DT")
  kLuTfRequestFileDtt = 5,       // upload request file
  kLuTfRequestFileDtf = 6,       // download request file
};

// The direction of luTfDetectRequestFile and luTfLoadRequestFile.
inline constexpr uint32_t kLuTfDirectionUpload = 1;
inline constexpr uint32_t kLuTfDirectionDownload = 2;

// 60: the kind of a request file and its upload flag (1 upload, 0 download). The file name's extension
// says which test runs first; then the others run until one passes. 0 when a kind was found; otherwise
// kind 0 and the Windows error of a failed open or read of the file's first line (0 when it could be
// read). A failed open is reported through the reporter once. A null path gives 0 with kind 0.
HCY_API uint32_t luTfGetRequestFileKind(LuTfMessageReporter* reporter, const char16_t* path, uint8_t* kind,
                                        uint8_t* uploadFlag);
// 700: the same with the direction as kLuTfDirectionUpload or, also when no kind was found,
// kLuTfDirectionDownload.
HCY_API void luTfDetectRequestFile(const std::u16string& path, uint32_t* direction, uint32_t* kind,
                                   LuTfMessageReporter* reporter);
// 701: reads the file with the reader of its direction and kind into the request (a LuTfReceiveRequest
// for downloads, a LuTfSendRequest for uploads). 0 when read. A pair without a reader, or a read that
// failed, throws LuTfError::Reported(): the readers have reported the failure before, and the caller
// must catch the record.
HCY_API uint32_t luTfLoadRequestFile(const std::u16string& path, uint32_t direction, uint32_t kind,
                                     LuTfTransferRequest* request, LuTfMessageReporter* reporter);
// 702: does nothing.
HCY_API void luTfReserved702();

// 176 and 174: read a request file; 0, or 0x20000006 after reporting the failure (message 403, code
// 7403, for a file that is missing or not of its kind; otherwise message 400, code 7400, unless the
// reporter holds a code already).
HCY_API uint32_t luTfReadDtfFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfReceiveRequest* request);
HCY_API uint32_t luTfReadDttFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request);
// 177 and 175: write a request file; an existing file is replaced only with `overwrite` set. 0, or
// 0x20000006 after reporting (message 404 for an existing file; message 400, code 7400, for any other
// failure unless the reporter holds a code already).
HCY_API uint32_t luTfWriteDtfFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfReceiveRequest* request,
                                  uint32_t overwrite);
HCY_API uint32_t luTfWriteDttFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request,
                                  uint32_t overwrite);
// 180 and 181: the AutoRun and AutoClose switches of a request file; true when both were read. Nothing
// is reported.
HCY_API bool luTfReadDtfAutoRun(const char16_t* path, uint32_t* autoRun, uint32_t* autoClose);
HCY_API bool luTfReadDttAutoRun(const char16_t* path, uint32_t* autoRun, uint32_t* autoClose);
