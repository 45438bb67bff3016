#pragma once
// LuTfGlobals: everything that exists once per process. The static objects (trace objects, empty
// strings, the ASP table, the registered message, the column description table) are made when the
// library is loaded; the rest is made by the attach (luTfProcessAttach) and released by the detach.
// The exported setters and getters are declared in hcytfutl/settings.h.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hcytfutl/column_info.h"
#include "hcytfutl/settings.h"
#include "platform/sync.hpp"

namespace hcy {
class Module;
}

// One storage-pool assignment: the ASP group of a host system.
struct LuTfAspEntry {
  std::u16string systemName;  // as written
  std::u16string aspGroup;
};

// The four words that replace the special floating-point texts of a download.
enum LuTfSpecialNumber : uint32_t {
  kLuTfInfinity = 0,          // "Infinity", string 196 of "HCYTFDR.DLL"
  kLuTfNegativeInfinity = 1,  // "-Infinity", string 195
  kLuTfNaN = 2,               // "NaN", string 198
  kLuTfNegativeNaN = 3,       // "-NaN", string 197
};

// What the attach makes, and the switches of the exported setters.
struct LuTfGlobals {
  hcy::Module* messageModule = nullptr;            // "HCYTFMSG.DLL"
  hcy::Module* dialogModule = nullptr;             // "HCYTFDR.DLL"
  hcy::Handle completionEvent = nullptr;           // manual reset, set by the spreadsheet device
  std::optional<std::u16string> numericFormatter;  // "ExcelNumericFormatter"
  uint8_t tabsToSpaces = 0;                        // "TabsToSpacesInAddIn"
  std::u16string specialWords[4];                  // by LuTfSpecialNumber
  char16_t defaultDateFmt = 0;                     // "DefaultDateFmt", first character
  bool defaultDateFmtGiven = false;
  bool standardFdf = false;     // "UseStandardFDF"
  uint32_t attachResult = 126;  // 0 once attached; the error of a failed attach
};
LuTfGlobals& luTfGlobals();

// The configuration file and its section.
inline constexpr char16_t kLuTfIniFile[] = u"HCYTFR.INI";
inline constexpr char16_t kLuTfIniSection[] = u"Halcyra Data Transfer";

// Process attach: loads the message and resource modules from the install directory and reads the
// settings. False (the failed load reported through the core library) when a module is missing; what
// was made is released again.
bool luTfProcessAttach();
void luTfProcessDetach();
// 0 while attached, else the error of the last attach (126 before any).
uint32_t luTfAttachResult();

// The static objects.
extern const std::u16string luTfEmptyRequestString;  // default of the request-file readers' string reads
extern const std::u16string luTfEmptyNameString;     // default of the qualified-name quoting
extern uint32_t luTfDataRetrievalMessage;            // the registered message of the wait dialog
extern LuTfColumnDescTable luTfColumnDescTable;

// The numeric-column array: the byte of a column (from 0); 0 outside the array or without one.
uint8_t luTfIsNumericColumn(uint32_t column);
uint8_t luTfGetApiSheetOption();

// Switches read from "HCYTFR.INI" at each call.
bool luTfIniUseFieldNames();
bool luTfIniUseDelimitedNames();
bool luTfIniAlternateEOL();

// The special-number word, the numeric formatter (null when none) and the tabs switch.
const std::u16string& luTfSpecialNumberWord(LuTfSpecialNumber which);
// The special number whose English text ("Infinity", "-Infinity", "NaN", "-NaN") the text is, compared
// exactly or without regard to case; false for any other text.
bool luTfSpecialNumberOf(std::u16string_view text, bool ignoreCase, LuTfSpecialNumber* which);
const std::u16string* luTfNumericFormatter();
bool luTfTabsToSpaces();
