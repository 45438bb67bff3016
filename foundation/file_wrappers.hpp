#pragma once
// The file record embedded in every file object of the library, and the wrappers through which every
// plain file is opened, read, written and positioned. A failure writes a trace line and, with a reporter
// and the record's report flag set, is reported with the file name.
#include <cstdint>
#include <string>

#include "platform/files.hpp"

class LuTfMessageReporter;

// Room of the record's name: 259 characters and the terminator.
inline constexpr uint32_t kLuTfFileNameRoom = 260;
// The failure value of luTfFileSeek and luTfFileTell.
inline constexpr uint32_t kLuTfInvalidFilePosition = 0xFFFFFFFFu;
// Bytes a record that buffers its writes gathers before they go to the file.
inline constexpr uint32_t kLuTfFileWriteBuffer = 64 * 1024;

struct LuTfFileRecord {
  hcy::FileHandle handle = hcy::kInvalidFileHandle;
  char16_t name[kLuTfFileNameRoom] = {};  // the name of the last open
  uint32_t access = 0;                    // hcy::kGenericRead and/or hcy::kGenericWrite
  uint32_t share = 0;
  uint32_t disposition = 0;               // hcy::kCreateAlways, hcy::kOpenExisting, ...
  uint8_t reportErrors = 1;               // 0: failures are only traced
  // 1: writes gather in `pending` and reach the file when it fills and before every close, seek, tell and
  // read; a failure there is reported as the failed write it is. PC files write so, in whole blocks.
  uint8_t bufferWrites = 0;
  std::string pending;

  bool isOpen() const { return handle != hcy::kInvalidFileHandle; }
};

// The record of a PC file, which buffers its writes.
struct LuTfBufferedFileRecord : LuTfFileRecord {
  LuTfBufferedFileRecord() { bufferWrites = 1; }
};

// Opens (or creates) the file; with hcy::kOpenExisting and a nonzero move method the file is then
// positioned by 0 from that method (hcy::kFileEnd to append). A record that is still open is closed first.
// A name longer than 259 characters is refused with error 206. Handles are not inherited.
bool luTfFileOpen(LuTfFileRecord& file, LuTfMessageReporter* reporter, const char16_t* name, uint32_t access,
                  uint32_t share, uint32_t disposition, uint32_t moveMethod);
// The number of bytes written; a closed record writes nothing and reports nothing. A short write is
// reported once. A record that buffers gives the whole length unless the buffered bytes it had to write
// first failed (then 0).
uint32_t luTfFileWrite(LuTfFileRecord& file, LuTfMessageReporter* reporter, const void* buffer, uint32_t length);
// True on success; success with *bytesRead 0 is the end of the file. A closed record gives false and
// leaves *bytesRead.
bool luTfFileRead(LuTfFileRecord& file, LuTfMessageReporter* reporter, void* buffer, uint32_t length,
                  uint32_t* bytesRead);
// True when the name's attributes can be read; a directory counts. The first argument is not read.
bool luTfFileExists(const void* unused, const char16_t* name);
// The new position, or kLuTfInvalidFilePosition on failure (also for a position of 4 GiB - 1 or more,
// which the 32-bit form cannot give; the position then stays). A closed record gives 0.
// The reporter, when given, reports a failed write of the buffered bytes.
uint32_t luTfFileSeek(LuTfFileRecord& file, int32_t distance, uint32_t moveMethod,
                      LuTfMessageReporter* reporter = nullptr);
uint32_t luTfFileTell(LuTfFileRecord& file);
// Writes the buffered bytes; false (reported as a failed write) when they did not all reach the file.
// They are dropped either way, so a failure is reported once.
bool luTfFileFlush(LuTfFileRecord& file, LuTfMessageReporter* reporter);
// Writes the buffered bytes and closes the file when one is open; the record is closed afterwards in
// every case. False when the buffered bytes failed.
bool luTfFileClose(LuTfFileRecord& file, LuTfMessageReporter* reporter = nullptr);
