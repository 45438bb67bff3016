#pragma once
// The handle of a file description being read or written, and the writer operations.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/file_wrappers.hpp"
#include "hcytfutl/fdf.h"
#include "hcytfutl/requests.h"
#include "requests/fdf_fields.hpp"
#include "requests/ini_file.hpp"

// The INI form: a store on the description's path with the field counters.
struct LuTfFdfIniFile : LuTfIniFile {
  uint32_t fieldCount = 0;  // fields written so far; on reading, the FieldCount value
  uint32_t nextField = 0;   // number of the last field section read

  explicit LuTfFdfIniFile(std::u16string_view path);
  // Saves a store that was modified and not saved yet; the result is lost here, so writers end the
  // file with luTfFdfClose, which reports it.
  ~LuTfFdfIniFile() override;

  // Writes FieldCount and saves the store as UTF-16; 0 or the Windows error.
  uint32_t Finish();

 private:
  bool finished_ = false;
};

struct LuTfFdfHandle {
  uint16_t lineCounter = 0;  // number of the last line read or written
  uint16_t pcFileType = 0;
  std::string line;              // the current line
  std::string keyword;           // its first word
  uint16_t optionCodes[5] = {};  // time format, time separator, date format, date separator, decimal
  char optionTexts[5][4] = {};   // each code in decimal, or "*"
  std::string nameToken;
  hcy::FdfField field;                  // the current field, as read
  std::unique_ptr<LuTfFdfIniFile> ini;  // the INI form; null for the line form
  LuTfFileRecord file;

  // The line reader's block of the file: the bytes from file offset `blockStart`, read up to `blockPos`.
  std::string block;
  size_t blockPos = 0;
  uint32_t blockStart = 0;
  bool endOfText = false;   // 0x1A or the end of the file was reached
  bool readFailed = false;  // a read of the file failed
};

// Starts a description: form 1 the INI form (written at the close), any other the line form, whose head
// is written at once. False when the head could not be written.
bool luTfFdfCreate(LuTfMessageReporter* reporter, LuTfFdfHandle* handle, uint16_t pcFileType,
                   const LuTfFormatOptions& options, const char16_t* path, uint32_t form);
// Adds one field. A number-text field of a UTF-16 file is written as UTF-16 number text of twice the
// length unless the code-page option is 4.
bool luTfFdfAddField(LuTfMessageReporter* reporter, LuTfFdfHandle* handle, const LuTfFieldDesc& field,
                     uint32_t codePageOption);
// Checks the field for the PC file type and reports what is wrong; its type may change. The name's
// length is counted in characters.
bool luTfFdfCheckField(LuTfMessageReporter* reporter, uint32_t pcFileType, size_t nameLength,
                       hcy::FdfField& field);

namespace hcy {
// Reports a message of the file descriptions (id and its code) as the reporter's mode asks: queued in
// API mode, shown otherwise. `optionError`: queued only while the reporter holds no last code.
void reportFdfMessage(LuTfMessageReporter* reporter, uint32_t messageId, bool optionError = false);
// Reports a failed save of the INI form as the file wrappers report a failed write.
void reportFdfSaveError(LuTfMessageReporter* reporter, uint32_t error, std::u16string_view path);
}  // namespace hcy
