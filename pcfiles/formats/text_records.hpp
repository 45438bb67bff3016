#pragma once
// The PC file types the layer reads and writes itself: text with fields at fixed positions (1), the
// same in UTF-16 (21), fixed-length records (2, 4, 6, 8) and comma text (3).
#include <cstdint>

#include "pcfiles/pc_file.hpp"

struct LuTfSendRequest;

inline constexpr uint8_t kLuTfEndMark = 0x1A;

namespace hcy {
// A value cut on upload outside API mode (message 11, asked once per file by the caller): true when the
// read goes on. Without an owner window the message is printed and accepted only when bit 0 of the
// request's ShowWarnings is set, which also marks the warning as accepted.
bool askCutOutsideApi(LuTfMessageReporter* reporter, LuTfSendRequest* request);
}  // namespace hcy

// Writers: `last` ends the record.
bool luTfPfcWriteTextField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, const void* value,
                           const LuTfFieldDesc& field, bool last, bool trim);
bool luTfPfcWriteTextRecordEnd(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, bool trim);
bool luTfPfcWriteUnicodeField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, const void* value,
                              const LuTfFieldDesc& field, bool last, bool trim, uint32_t codePageOption);
bool luTfPfcWriteUnicodeRecordEnd(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, bool trim,
                                  uint32_t codePageOption);
bool luTfPfcWriteRawField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, const void* value,
                          const LuTfFieldDesc& field);
bool luTfPfcWriteCommaField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, const void* value,
                            const LuTfFieldDesc& field, bool last);

// Readers: the field is the handle's current field index; *field holds the table's entry.
bool luTfPfcReadTextField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                          LuTfFieldDesc* field, uint32_t* status, bool sourceMember, LuTfSendRequest* request);
bool luTfPfcReadUnicodeField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                             LuTfFieldDesc* field, uint32_t* status, bool sourceMember, LuTfSendRequest* request,
                             uint32_t codePageOption);
bool luTfPfcReadRawField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                         LuTfFieldDesc* field, uint32_t* status);
bool luTfPfcReadCommaField(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, void* value,
                           LuTfFieldDesc* field, uint32_t* status, LuTfSendRequest* request);

// The buffered reader of the layer's own file. Each returns false when a read of the file failed; at
// the end of the data the byte is 0x1A, which is never consumed.
bool luTfPfcPeekByte(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint8_t* byte, uint32_t ahead = 0);
bool luTfPfcGetByte(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint8_t* byte);
// As luTfPfcGetByte; after a CR the byte that follows is consumed too.
bool luTfPfcGetCommaByte(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint8_t* byte);
// UTF-16 units, byte-swapped for code-page option 6; 0x001A at the end of the data.
bool luTfPfcPeekUnit(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint32_t codePageOption,
                     char16_t* unit, uint32_t ahead = 0);
bool luTfPfcGetUnit(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint32_t codePageOption,
                    char16_t* unit);
