#pragma once
// Readers of the request files of older programs: the line-form download (".TTO") and upload (".TFR")
// files, the emulator's transfer files (".RTO") and the older product's profile files (".DT"). The
// library never writes these forms. Each reader sets only the fields its file names; every other field
// stays as the caller left it, so callers reset the request first.
//
// Results: 0; 0x20000001 not a file of this kind; 0x20000005 a required section is missing;
// 0x20000006 a bad line or value, or the file ends early; 0x20000007 / 0x20000008 an emulator file of
// the other direction; 8 out of memory; any other value is the Windows error of a failed open, read or
// seek.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/requests.h"

class LuTfMessageReporter;

// 48 and 51. In API mode a failure is reported once through the reporter unless it holds a code already.
HCY_API uint32_t luTfReadTtoFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfReceiveRequest* request);
HCY_API uint32_t luTfReadTfrFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request);

// 49 and 59. The reporter is not used.
HCY_API uint32_t luTfReadRtoReceiveFile(LuTfMessageReporter* reporter, const char16_t* path,
                                        LuTfReceiveRequest* request);
HCY_API uint32_t luTfReadRtoSendFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request);

// 166 and 165. A file that cannot be opened gives its Windows error (reported through the reporter as
// every failed open is).
HCY_API uint32_t luTfReadDtReceiveFile(LuTfMessageReporter* reporter, const char16_t* path,
                                       LuTfReceiveRequest* request);
HCY_API uint32_t luTfReadDtSendFile(LuTfMessageReporter* reporter, const char16_t* path, LuTfSendRequest* request);
