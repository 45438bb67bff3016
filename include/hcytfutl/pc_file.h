#pragma once
// The PC-file layer as callers outside the library reach it: the PC file type codes, the handle of one
// PC file, and the two exported operations on file descriptions.
#include <cstdint>

#include "hcytfutl/export.h"

class LuTfMessageReporter;
class LuTfFormatOptions;
struct LuTfPcFileHandle;  // made by the engines or hcyPcFileAlloc, freed by luTfPfcFree

// PC file type codes (u16 in the handle and in the download request, u32 in the upload request).
enum LuTfPcFileType : uint16_t {
  kLuTfPcText = 1,              // fields at fixed positions, CR LF line ends, optional Ctrl-Z end mark
  kLuTfPcFixed2 = 2,            // fixed-length records without line ends, PC code page
  kLuTfPcComma = 3,             // comma text: text quoted, numbers bare, Ctrl-Z end mark
  kLuTfPcFixed4 = 4,
  kLuTfPcDif = 5,
  kLuTfPcHostData = 6,          // fixed-length records of untranslated host data (blank 0x40)
  kLuTfPcNoFormat7 = 7,         // created empty; nothing written or read
  kLuTfPcFixed8 = 8,
  kLuTfPcBiff4 = 9,
  kLuTfPcBiff3 = 10,
  kLuTfPcBiff5 = 11,
  kLuTfPcDelimited = 12,
  kLuTfPcTabrix2 = 13,
  kLuTfPcTabText = 14,
  kLuTfPcBiff7 = 15,
  kLuTfPcBiff8 = 16,
  kLuTfPcTabrix3 = 17,
  kLuTfPcDelimitedWide = 18,
  kLuTfPcTabrix5 = 19,
  kLuTfPcNoFormat20 = 20,
  kLuTfPcUnicodeText = 21,      // fields at fixed positions in UTF-16
  kLuTfPcXmlSpreadsheet = 22,
  kLuTfPcNoFile = 23,           // field table only; no file
};

// Read status bits of one field of an upload.
inline constexpr uint32_t kLuTfReadCut = 0x1;          // the value was cut to the field's length
inline constexpr uint32_t kLuTfReadEmpty = 0x2;        // empty where the field may not be empty
inline constexpr uint32_t kLuTfReadEndOfRecord = 0x4;  // this field ended the record
inline constexpr uint32_t kLuTfReadEndOfData = 0x8;    // no more data

// 1021: writes the handle's field table as a file description (form 1 the INI form, other the line
// form) with the handle's PC file type and the format options.
HCY_API bool luTfPfcCreateFDF(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle,
                              const LuTfFormatOptions* options, const char16_t* fdfName, uint32_t fdfForm);
// 1022: reads a file description into the handle's field table; the file's PC file type goes to
// *pcFileType and to the handle, the decimal char is the first character of the options' decimal
// separator after the read ("." when empty). `decimalSeparator` is the caller's default separator text.
HCY_API bool luTfPfcSetFDTbyFDF(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle, uint16_t* pcFileType,
                                LuTfFormatOptions* options, const char16_t* fdfName,
                                const char16_t* decimalSeparator);

// A handle of the caller's own for the two functions above: no file, no field table until
// luTfPfcSetFDTbyFDF reads one. Null when memory runs out.
HCY_API LuTfPcFileHandle* hcyPcFileAlloc(void);
// Releases everything the handle holds and deletes it (nothing for null).
HCY_EXPORT void luTfPfcFree(LuTfMessageReporter* reporter, LuTfPcFileHandle* handle);
