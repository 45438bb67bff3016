#pragma once
// The transfer API: exports through which a program without a user interface of this library runs
// transfers. Each export that takes an error handle reports into that handle (API mode: nothing is
// shown) and returns 0 or a result code (LuTfReturnCode).
//
// The caller allocates the requests, the status block and the host session (with its manual-reset stop
// event) and hands the session to the request. A transfer started on a worker thread shares the request,
// the status block and the session with the worker: until the completion message has arrived (or, with
// no owner window, the session's thread has ended) the caller may only call luTfApiStop on the session.
// Only one transfer runs on a session at a time: a start or a blocking run on a session whose worker
// still runs is refused with code 170 (the session is in use).
//
// Messages posted to the owner window of a started transfer: 1025 for downloads, 1026 for uploads (the
// upload's sign-on notice is 1025). wParam 3 before sign-on, 5 query opened, 6 code pages set, 7 host
// file ready, 8 progress (lParam: rows or records so far), 9 all rows written; at the end 0 (success),
// 1 (success with a warning, or stopped: 7472) or 2 (failure), each with the status block's address as
// lParam and its result-code word filled. Without an owner window nothing is posted, and the session's
// thread exit code carries the result code.
#include <cstdint>

#include "hcytfutl/error_handle.h"
#include "hcytfutl/export.h"
#include "hcytfutl/status.h"
#include "hcytfutl/window.h"

class LuTfHostSession;
struct LuTfReceiveRequest;
struct LuTfSendRequest;
struct LuTfRequestProperties;
namespace hcy {
class HostSystem;
}

// Window messages of started transfers.
inline constexpr uint32_t kLuTfApiDownloadMessage = 1025;
inline constexpr uint32_t kLuTfApiUploadMessage = 1026;

// 300: the kind of a request file (LuTfRequestFileKind) and its upload flag; 0, or 7400 when the file
// is of no known kind.
HCY_API uint32_t luTfApiGetRequestFileKind(const char16_t* path, uint8_t* kind, uint8_t* uploadFlag,
                                           HcyErrorHandle errorHandle);
// 301 to 304: read an older (".TTO", ".TFR") or current (".DTF", ".DTT") request file into the request.
// Only the fields the file names are set. 0, or the code of the reported failure.
HCY_API uint32_t luTfApiReadOldDownloadRequest(const char16_t* path, LuTfReceiveRequest* request,
                                               HcyErrorHandle errorHandle);
HCY_API uint32_t luTfApiReadDownloadRequest(const char16_t* path, LuTfReceiveRequest* request,
                                            HcyErrorHandle errorHandle);
HCY_API uint32_t luTfApiReadOldUploadRequest(const char16_t* path, LuTfSendRequest* request,
                                             HcyErrorHandle errorHandle);
HCY_API uint32_t luTfApiReadUploadRequest(const char16_t* path, LuTfSendRequest* request,
                                          HcyErrorHandle errorHandle);
// 314 and 315: write the request as a ".DTF" or ".DTT" file; an existing file is replaced only with
// `overwrite` set. 0, or the code of the reported failure.
HCY_API uint32_t luTfApiWriteDownloadRequest(const char16_t* path, uint32_t overwrite,
                                             LuTfReceiveRequest* request, HcyErrorHandle errorHandle);
HCY_API uint32_t luTfApiWriteUploadRequest(const char16_t* path, uint32_t overwrite, LuTfSendRequest* request,
                                           HcyErrorHandle errorHandle);

// 305 and 306: the session of the request uses the caller's system object (never released by the
// library). 0; 87 without a request or session.
HCY_API uint32_t luTfApiSetReceiveSystem(hcy::HostSystem* system, LuTfReceiveRequest* request);
HCY_API uint32_t luTfApiSetSendSystem(hcy::HostSystem* system, LuTfSendRequest* request);

// 307: downloads the request's query into its PC file; returns when done. 0 or a result code, also
// written into the status block's result-code word. A stop requested on the session (its stop event
// set) ends the run with 7472. The request keeps the tidying of the run: the derived file description
// name, an emptied JoinBy for one host file, "*" for an empty Select, emptied grouping clauses without
// EnableGroup, and HostFile in upper case outside double quotes.
HCY_API uint32_t luTfApiReceive(LuTfReceiveRequest* request, LuTfTransferStatus* status,
                                HcyErrorHandle errorHandle);
// 308: uploads the request's PC file into its host file; returns when done. As luTfApiReceive.
HCY_API uint32_t luTfApiSend(LuTfSendRequest* request, LuTfTransferStatus* status,
                             HcyErrorHandle errorHandle);
// 309: downloads the request's query into HTML pages; returns when done. As luTfApiReceive, without
// the file description checks.
HCY_API uint32_t luTfApiReceiveToHTML(LuTfReceiveRequest* request, LuTfTransferStatus* status,
                                      HcyErrorHandle errorHandle);

// 312 and 313: reset a request the caller allocated (luTfResetSendRequest with the flag,
// luTfResetReceiveRequest with the mask). 0.
HCY_API uint32_t luTfApiResetSendRequest(LuTfSendRequest* request, uint8_t flag);
HCY_API uint32_t luTfApiResetReceiveRequest(LuTfReceiveRequest* request, uint32_t mask);
// 316: closes the session (nothing for null). 0.
HCY_API uint32_t luTfApiEndSession(LuTfHostSession* session);
// 317: every field of the status block 0 except the success word, which becomes 1 (nothing for null). 0.
HCY_API uint32_t luTfApiInitStatus(LuTfTransferStatus* status);

// 318: adds a library, upper-cased, to the library list: position 1 at the front (added in front of the
// job's library list), any other position at the end. 0; 7465 no name; 7012 no properties; 7463 the
// name is in the list already.
HCY_API uint32_t luTfApiAddLibrary(const char16_t* name, int32_t position, LuTfRequestProperties* properties,
                                   HcyErrorHandle errorHandle);
// 319: the number of entries (0 for null properties). 0.
HCY_API uint32_t luTfApiGetLibraryCount(uint32_t* count, LuTfRequestProperties* properties);
// 320: removes the first entry of the upper-cased name. 0, or 7464 when there is none.
HCY_API uint32_t luTfApiRemoveLibrary(const char16_t* name, LuTfRequestProperties* properties,
                                      HcyErrorHandle errorHandle);
// 321: a copy of the name of entry `index` (from 0) into *text. The text *text held before is freed with
// free(): pass null, or a text an earlier call returned. The caller frees the text with free(). 0, or
// 7410 (nothing changed) when there is no such entry.
HCY_API uint32_t luTfApiGetLibrary(uint32_t index, char16_t** text, LuTfRequestProperties* properties,
                                   HcyErrorHandle errorHandle);

// 322: the HTML charset label and CCSID of the request from its HTML code-page choice (ConvInd 1 OEM,
// 2 UTF-8, otherwise ANSI). 0.
HCY_API uint32_t luTfApiSetHtmlCharset(LuTfReceiveRequest* request, HcyErrorHandle errorHandle);

// 323, 324 and 325: start the HTML download, the download into a PC file or the upload on a worker
// thread and return at once. `progressInterval`: rows or records between progress messages (0 none).
// 0 when the worker was started; every error of the transfer then reaches the caller through the error
// handle, the status block and the completion message. A start that cannot be made returns its code
// (8 out of memory, 170 a transfer still runs on the session, 87 a missing argument, or the system's
// error of a thread that could not be created) and posts nothing.
HCY_API uint32_t luTfApiStartReceiveToHTML(LuTfReceiveRequest* request, uint32_t progressInterval,
                                           LuTfWindowHandle owner, LuTfTransferStatus* status,
                                           HcyErrorHandle errorHandle);
HCY_API uint32_t luTfApiStartReceive(LuTfReceiveRequest* request, uint32_t progressInterval,
                                     LuTfWindowHandle owner, LuTfTransferStatus* status,
                                     HcyErrorHandle errorHandle);
HCY_API uint32_t luTfApiStartSend(LuTfSendRequest* request, uint32_t progressInterval, LuTfWindowHandle owner,
                                  LuTfTransferStatus* status, HcyErrorHandle errorHandle);

// 326: asks the session's transfer to stop (sets its stop event) and waits up to `seconds` for its
// worker to end. With `force`, a transfer that does not end in time has its host conversation ended and
// is waited for until it ends; 0. Without it, a time-out resets the event (the transfer runs on) and
// gives 7470. 7471 when a stop was requested already; 87 for a null session.
HCY_API uint32_t luTfApiStop(LuTfHostSession* session, uint32_t force, uint32_t seconds);

// The caller's error handle for the runs that take none of their own, the display window's download
// (luTfDisplayShow) and a print (luTfReceiveToPrinter): while one is set, their messages are queued in
// it as in API mode and no box is shown; 0 gives them back their boxes and console lines.
// Process-wide; the handle must stay valid while it is set.
HCY_API void luTfApiSetRunErrorHandle(HcyErrorHandle errorHandle);

// 327: reads the PC file type and decimal separator of the upload from its file description file. 0, 8
// out of memory, or the code of the reported failure.
HCY_API uint32_t luTfApiLoadSendFdf(LuTfSendRequest* request, HcyErrorHandle errorHandle);
