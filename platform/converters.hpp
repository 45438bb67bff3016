#pragma once
// The package's two converter modules, loaded at run time as the library loads them:
// - "HCYTFCRT.DLL": spreadsheet serial dates and times to text, and a conversion run;
// - "HCYTFSTR.DLL" with its table file "HCYTFSTR.TLB": text between a Windows code page and a worksheet's
//   character-set group.
// On Linux both are built into the converters service; a module is still "loaded" by name, and its entry
// points are looked up by ordinal, so that a missing module or entry point can be shown in tests.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/service.hpp"

namespace hcy {

// ---------------------------------------------------------------------------------------------------------
// Serial dates and times ("HCYTFCRT.DLL").
// A serial number counts days from 1899-12-30 (serial 1 is 1899-12-31, serial 61 is 1900-03-01); its
// fraction is the time of day. Date texts are ISO "YYYY-MM-DD", time texts "HH:MM:SS" (rounded to the
// second), both of which the host accepts for DATE and TIME columns.

// Entry points, by ordinal.
inline constexpr uint32_t kCrtOpen = 20;
inline constexpr uint32_t kCrtClose = 35;
inline constexpr uint32_t kCrtRun = 36;
inline constexpr uint32_t kCrtFinish = 38;
inline constexpr uint32_t kCrtDateText = 39;   // narrow text
inline constexpr uint32_t kCrtTimeText = 40;   // narrow text
inline constexpr uint32_t kCrtDateTextW = 41;  // UTF-16 text
inline constexpr uint32_t kCrtTimeTextW = 42;  // UTF-16 text

// A conversion run made by the open entry; 0 is none.
using CrtRunHandle = uintptr_t;

class SerialDateModule {
 public:
  virtual ~SerialDateModule() = default;
  // GetProcAddress: whether the module has the entry point of the ordinal.
  virtual bool hasEntry(uint32_t ordinal) = 0;
  // Ordinals 39 to 42: the text of a serial number (NUL-terminated at the call site). A serial outside
  // 0 .. 2958465 (9999-12-31), or not a number, gives an empty text.
  virtual std::string dateText(double serial) = 0;
  virtual std::string timeText(double serial) = 0;
  virtual std::u16string dateTextW(double serial) = 0;
  virtual std::u16string timeTextW(double serial) = 0;
  // Ordinals 20, 36, 38, 35: a conversion run. open gives 0 when no run can be made; run takes the owner
  // window, four texts, a flag word, the request's properties and session (opaque to the module); finish
  // hands the caller's block to the run; close ends it.
  virtual CrtRunHandle open() = 0;
  virtual uint32_t run(CrtRunHandle run, uintptr_t owner, std::u16string_view text1, std::u16string_view text2,
                       std::u16string_view text3, std::u16string_view text4, uint32_t flags, void* properties,
                       void* session) = 0;
  virtual uint32_t finish(CrtRunHandle run, void* block) = 0;
  virtual void close(CrtRunHandle run) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Worksheet string converter ("HCYTFSTR.DLL" and "HCYTFSTR.TLB").
// A converter made from a CCSID id converts text of that code page; the converter made with the id
// kStrcvGroupId converts a worksheet's group bytes. convert(a, b, ...) turns text in a's form into b's
// form. Group bytes (the worksheet program's own scheme): 0x20-0x7F are ASCII; a byte of 0x80 or more
// is a character of the worksheet's group (two bytes for the double-byte groups 16-19); a group byte
// 0x01-0x13 before a character takes that character from another group; 0x0F before a byte below 0x20
// is that control character (controls that are no group byte also stand alone). Which code page each
// group holds is written in the table file.

inline constexpr uint32_t kStrcvCreateConverter = 2;
inline constexpr uint32_t kStrcvCloseConverter = 3;
inline constexpr uint32_t kStrcvConvert = 2130;
inline constexpr uint32_t kStrcvCcsidId = 2140;
inline constexpr uint32_t kStrcvFinish = 2510;
inline constexpr uint32_t kStrcvOpenTable = 2920;
inline constexpr uint32_t kStrcvCloseTable = 2930;

// The id of the worksheet's side.
inline constexpr uint32_t kStrcvGroupId = 0x100;
// Result codes.
inline constexpr uint32_t kStrcvOk = 0;
inline constexpr uint32_t kStrcvTableNotFound = 1543;
inline constexpr uint32_t kStrcvBadId = 1548;  // also: a table that is not one
inline constexpr uint32_t kStrcvBadGroup = 1554;
inline constexpr uint32_t kStrcvNoMemory = 1555;
inline constexpr uint32_t kStrcvBadTable = 1566;
inline constexpr uint32_t kStrcvBadTableVersion = 1567;
// Bit of the convert call's out words: characters were lost.
inline constexpr uint32_t kStrcvLostCharacters = 0x1000;

class StringConverterModule {
 public:
  virtual ~StringConverterModule() = default;
  virtual bool hasEntry(uint32_t ordinal) = 0;
  // 2920: opens the table file (a native or Windows-style path, narrow in the ANSI code page).
  virtual uint32_t openTable(uint32_t* table, const std::string& path) = 0;
  // 2140: the id of a CCSID.
  virtual uint32_t ccsidId(uint32_t* id, uint32_t ccsid, uint32_t flag, uint32_t table) = 0;
  // 2: a converter for an id (a CCSID id or kStrcvGroupId) and the worksheet's group.
  virtual uint32_t createConverter(uint32_t* converter, int32_t substitute, uint32_t options, uint32_t id,
                                   uint8_t group, uint32_t reserved, uint32_t table) = 0;
  // 2130: converts the NUL-terminated `text` from `from`'s form to `to`'s form into out (size bytes, cut
  // at a character boundary, NUL-terminated); words[0..3] are out words (bit kStrcvLostCharacters in
  // words[0] when characters were lost). Nonzero when characters were lost or the buffer was too small.
  virtual uint32_t convert(uint32_t from, uint32_t to, char* out, uint32_t size, const char* text,
                           uint32_t words[4]) = 0;
  // 2510: the length of the converted text in buffer including its NUL.
  virtual uint32_t finish(uint32_t converter, const char* buffer, uint32_t* length) = 0;
  virtual void closeTable(uint32_t table) = 0;
  virtual void closeConverter(uint32_t converter) = 0;
};

class Converters {
 public:
  virtual ~Converters() = default;
  // LoadLibrary of "HCYTFCRT.DLL" (by name; a path part is ignored). Null with error 126 when missing.
  virtual std::unique_ptr<SerialDateModule> loadSerialDates(std::u16string_view name) = 0;
  // LoadLibrary of "<directory>\HCYTFSTR.DLL" by its full path. Null with error 126 when missing.
  virtual std::unique_ptr<StringConverterModule> loadStringConverter(std::u16string_view path) = 0;
};
HCY_DECLARE_SERVICE(Converters);
inline Converters& converters() { return service<Converters>(); }

}  // namespace hcy
