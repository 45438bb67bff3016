#ifndef HCYTFUTL_ERROR_HANDLE_H
#define HCYTFUTL_ERROR_HANDLE_H
/* The caller's error handle: made by the caller, handed to the transfer API, and read back after the call.
   Each message the library reports in API mode is held by the handle with its class (1 warning, 2 error),
   its message file and id (or a plain text), its inserts and its attributes.

   Every function returns 0 on success, 6 for a handle that is not valid, 87 for a null pointer, 122 when
   a text does not fit the buffer (the buffer then holds as much as fits and *length the full length),
   and 259 for an index past the last message. Messages are numbered from 0 in the order they were added.
   Texts are UTF-16 and zero-terminated; capacities and lengths count 16-bit units. */
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "hcytfutl/export.h"

typedef uint32_t HcyErrorHandle;

HCY_API uint32_t hcyErrorHandleCreate(HcyErrorHandle* handle);
HCY_API uint32_t hcyErrorHandleDelete(HcyErrorHandle handle);
/* Removes every message. */
HCY_API uint32_t hcyErrorHandleClear(HcyErrorHandle handle);
HCY_API uint32_t hcyErrorHandleCount(HcyErrorHandle handle, uint32_t* count);
HCY_API uint32_t hcyErrorHandleClass(HcyErrorHandle handle, uint32_t index, uint32_t* messageClass);
/* The message id; 0 for a plain text. */
HCY_API uint32_t hcyErrorHandleMessageId(HcyErrorHandle handle, uint32_t index, uint32_t* messageId);
HCY_API uint32_t hcyErrorHandleAttributes(HcyErrorHandle handle, uint32_t index, uint32_t* attributes);
/* The text the message shows, with its inserts made. */
HCY_API uint32_t hcyErrorHandleText(HcyErrorHandle handle, uint32_t index, char16_t* buffer,
                                    uint32_t capacity, uint32_t* length);
/* The message file of a message by id ("HCYTFMSG.DLL"); empty for a plain text. */
HCY_API uint32_t hcyErrorHandleMessageFile(HcyErrorHandle handle, uint32_t index, char16_t* buffer,
                                           uint32_t capacity, uint32_t* length);
/* The number of inserts, and insert i (from 0): its mark ("%1") and its value. */
HCY_API uint32_t hcyErrorHandleInsertCount(HcyErrorHandle handle, uint32_t index, uint32_t* count);
HCY_API uint32_t hcyErrorHandleInsert(HcyErrorHandle handle, uint32_t index, uint32_t insert, char16_t* mark,
                                      uint32_t markCapacity, char16_t* value, uint32_t valueCapacity,
                                      uint32_t* valueLength);

#endif
