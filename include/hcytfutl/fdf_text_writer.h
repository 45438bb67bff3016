#pragma once
// The line-form file description lines of a list of columns, for client programs: the one-character
// option codes of the "PCFO" line, the description file's name of a data file, and the "PCFT", "PCFO"
// and "PCFL" lines. The lines are formatted, not written: the formatting operations return the length
// of the line they made.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/export.h"

class LuTfFormatOptions;

// One column of the list: a word the writer does not read, the name, the length and the scale.
struct LuTfFdfColumn {
  uint64_t unused = 0;
  std::u16string name;
  uint32_t length = 0;
  uint32_t scale = 0;
};

// The text-file device of the writer.
class HCY_EXPORT LuTfTextFile {
 public:
  LuTfTextFile();
  virtual ~LuTfTextFile();
};

// Owned by the caller, who sets its two fields.
class HCY_EXPORT LuTfFdfTextWriter {
 public:
  uint32_t disabled = 0;  // nonzero: WriteIfEnabled does nothing
  int32_t pcFileType = 0; // the number of the "PCFT" line

  // 676, 678-680: the code of the option's text ('1', '2', ...), '*' for a text not in the table.
  char16_t TimeFormatCode(const LuTfFormatOptions& options);
  // 677: always '1'.
  char16_t TimeSepCode(const LuTfFormatOptions& options);
  char16_t DateFormatCode(const LuTfFormatOptions& options);
  char16_t DateSepCode(const LuTfFormatOptions& options);
  char16_t DecimalSepCode(const LuTfFormatOptions& options);
  // 681: the name with everything from its last '.' replaced by ".FDF" (".FDF" appended without one).
  static std::u16string& FdfFileName(const std::u16string& dataFile, std::u16string& out);
  // 683: Write unless disabled is set.
  void WriteIfEnabled(const LuTfFormatOptions& options, const std::vector<LuTfFdfColumn>& columns);
  // 685: the "PCFT" and "PCFO" lines and one "PCFL" line per column; LuTfError of a bad name reaches the
  // caller.
  void Write(const LuTfFormatOptions& options, const std::vector<LuTfFdfColumn>& columns);
  // 687-689: the lengths of the lines "PCFT <type>", "PCFO <t>,<s>,<d>,<s>,<c>" and
  // "PCFL <OEM name> <length>[/<scale>]". WriteField throws LuTfError 7477 (message 477) for a name
  // with a blank and 7478 (message 478) for one longer than 300 characters.
  uint32_t WriteFileType(LuTfTextFile& file);
  uint32_t WriteOptions(LuTfTextFile& file, const LuTfFormatOptions& options);
  uint32_t WriteField(LuTfTextFile& file, const LuTfFdfColumn& column);
  // 682, 684, 686, 690-693: reserved entries.
  static void Reserved682();
  static uint32_t Reserved684();
  static void Reserved686();
  static void Reserved690();
  static void Reserved691();
  static void Reserved692();
  static void Reserved693();
};
