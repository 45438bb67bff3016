#pragma once
// Message texts of the library's message modules, message boxes and console lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "hcytfutl/messages.h"

namespace hcy {
class Module;
}

// The library's message file names, as the reporter takes them.
inline constexpr char16_t kLuTfMessageFile[] = u"HCYTFMSG.DLL";
inline constexpr char16_t kLuTfDbMessageFile[] = u"HCYDBMSG.DLL";
inline constexpr char16_t kLuTfCoreMessageFile[] = u"hcycomsg.dll";

// A string of "HCYTFMSG.DLL" (the module loaded at attach), cut to capacity - 1 characters; empty when
// the id is missing or the library is not attached.
std::u16string luTfLoadMessage(uint32_t id, uint32_t capacity = 260);
// A string of any loaded module, cut the same way.
std::u16string luTfLoadModuleString(hcy::Module* module, uint32_t id, uint32_t capacity);

// Replaces the first "%1" ... "%4" by the inserts, in that order; a null insert leaves its mark.
void luTfInsert(std::u16string& text, const char16_t* insert1, const char16_t* insert2 = nullptr,
                const char16_t* insert3 = nullptr, const char16_t* insert4 = nullptr);

int32_t luTfShowMessageInsert2(LuTfMessageReporter* reporter, uint32_t textId, uint32_t unused,
                               uint32_t style, const char16_t* insert1, const char16_t* insert2,
                               const char16_t* detail);
int32_t luTfShowMessageInsert4(LuTfMessageReporter* reporter, uint32_t unused1, uint32_t unused2,
                               uint32_t unused3, const char16_t* insert1, const char16_t* insert2,
                               const char16_t* insert3, const char16_t* insert4);

// Writes the text with a line end to standard output, in the OEM code page.
void luTfConsolePrint(std::u16string_view text);
// The same in a given code page (the database messages go out in the ANSI page).
void luTfConsoleWrite(std::u16string_view text, uint32_t codePage);
