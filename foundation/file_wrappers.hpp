#pragma once
// The file record embedded in every file object of the library, and the wrappers through which every
// plain file is opened, read, written and positioned. A failure writes a trace line and, with a reporter
// and the record's report flag set, is reported with the file name.
#include <cstdint>

#include "platform/files.hpp"

class LuTfMessageReporter;

// Room of the record's name: 259 characters and the terminator.
inline constexpr uint32_t kLuTfFileNameRoom = 260;
// The failure value of luTfFileSeek and luTfFileTell.
inline constexpr uint32_t kLuTfInvalidFilePosition = 0xFFFFFFFFu;

struct LuTfFileRecord {
  hcy::FileHandle handle = hcy::kInvalidFileHandle;
  char16_t name[kLuTfFileNameRoom] = {};  // the name of the last open
  uint32_t access = 0;                    // hcy::kGenericRead and/or hcy::kGenericWrite
  uint32_t share = 0;
  uint32_t disposition = 0;               // hcy::kCreateAlways, hcy::kOpenExisting, ...
  uint8_t reportErrors = 1;               // 0: failures are only traced

  bool isOpen() const { return handle != hcy::kInvalidFileHandle; }
};

// Opens (or creates) the file; with hcy::kOpenExisting and a nonzero move method the file is then
// positioned by 0 from that method (hcy::kFileEnd to append). A record that is still open is closed first.
// A name longer than 259 characters is refused with error 206. Handles are not inherited.
bool luTfFileOpen(LuTfFileRecord& file, LuTfMessageReporter* reporter, const char16_t* name, uint32_t access,
                  uint32_t share, uint32_t disposition, uint32_t moveMethod);
// The number of bytes written; a closed record writes nothing and reports nothing. A short write is
// reported once.
uint32_t luTfFileWrite(LuTfFileRecord& file, LuTfMessageReporter* reporter, const void* buffer, uint32_t length);
// True on success; success with *bytesRead 0 is the end of the file. A closed record gives false and
// leaves *bytesRead.
bool luTfFileRead(LuTfFileRecord& file, LuTfMessageReporter* reporter, void* buffer, uint32_t length,
                  uint32_t* bytesRead);
// True when the name's attributes can be read; a directory counts. The first argument is not read.
bool luTfFileExists(const void* unused, const char16_t* name);
// The new position, or kLuTfInvalidFilePosition on failure (also for a position of 4 GiB - 1 or more,
// which the 32-bit form cannot give; the position then stays). A closed record gives 0.
uint32_t luTfFileSeek(LuTfFileRecord& file, int32_t distance, uint32_t moveMethod);
uint32_t luTfFileTell(LuTfFileRecord& file);
// Closes the file when one is open; the record is closed afterwards in every case.
void luTfFileClose(LuTfFileRecord& file);
