#pragma once
// File description files: the fields of a PC file (name, type, length, scale), its PC file type and its
// date, time and decimal options, in the line form ("PCFDF", "PCFT", "PCFO", "PCFL") or in the INI form.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/field_desc.h"

class LuTfMessageReporter;
class LuTfFormatOptions;
struct LuTfFdfHandle;  // made by luTfFdfAlloc, freed by luTfFdfFree

// A new handle; null after message 33 (code 7032) when memory is exhausted.
HCY_API LuTfFdfHandle* luTfFdfAlloc(LuTfMessageReporter* reporter);
// Closes what is open (a modified INI form is saved), frees the handle. 0, or the Windows error of a
// failed save of the INI form (reported).
HCY_API uint32_t luTfFdfFree(LuTfMessageReporter* reporter, LuTfFdfHandle* handle);
// Ends the file being written: the line form gets its end mark, the INI form is saved. 1, or 0 when
// the end could not be written (reported).
HCY_API uint32_t luTfFdfClose(LuTfMessageReporter* reporter, LuTfFdfHandle* handle);
// Opens a description for reading: the PC file type into *pcFileType and the five format options into
// `options` (a decimal separator of "take the default" becomes `decimalSeparator`, "." when it is null
// or empty). 1, or 0 after a reported error.
HCY_API uint32_t luTfFdfOpen(LuTfMessageReporter* reporter, LuTfFdfHandle* handle, uint16_t* pcFileType,
                             LuTfFormatOptions* options, const char16_t* path,
                             const char16_t* decimalSeparator);
// The next field into *field (zero-filled first), or *endOfFields 1 when there are no more. 1, or 0
// after a reported error.
HCY_API uint32_t luTfFdfReadField(LuTfMessageReporter* reporter, LuTfFdfHandle* handle, LuTfFieldDesc* field,
                                  uint32_t* endOfFields);
