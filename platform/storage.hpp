#pragma once
// Structured storage: compound files (a FAT of sectors holding a directory of named streams), the
// container of workbook files. Results are HRESULT values as the workbook code reports them; a stream is
// read, written and positioned like a file. Only root-level streams are offered: nothing here needs
// sub-storages, enumeration or transactions.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/service.hpp"

namespace hcy {

using HResult = uint32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;                       // the file is not a compound file
inline constexpr HResult kStgInvalidFunction = 0x80030001;
inline constexpr HResult kStgFileNotFound = 0x80030002;     // a missing file or stream
inline constexpr HResult kStgPathNotFound = 0x80030003;
inline constexpr HResult kStgAccessDenied = 0x80030005;
inline constexpr HResult kStgInsufficientMemory = 0x80030008;
inline constexpr HResult kStgInvalidPointer = 0x80030009;
inline constexpr HResult kStgWriteFault = 0x8003001D;
inline constexpr HResult kStgReadFault = 0x8003001E;
inline constexpr HResult kStgShareViolation = 0x80030020;
inline constexpr HResult kStgLockViolation = 0x80030021;
inline constexpr HResult kStgFileAlreadyExists = 0x80030050;
inline constexpr HResult kStgInvalidParameter = 0x80030057;
inline constexpr HResult kStgMediumFull = 0x80030070;
inline constexpr HResult kStgInvalidHeader = 0x800300FB;   // not a compound file of a form we read
inline constexpr HResult kStgInvalidName = 0x800300FC;
inline constexpr HResult kStgReverted = 0x80030102;         // the stream's file was closed
inline constexpr HResult kStgDocfileCorrupt = 0x80030109;   // a sector chain or the directory is broken

// Open modes (the STGM bits the workbook code passes).
inline constexpr uint32_t kStgmRead = 0x0;
inline constexpr uint32_t kStgmWrite = 0x1;
inline constexpr uint32_t kStgmReadWrite = 0x2;
inline constexpr uint32_t kStgmShareExclusive = 0x10;
inline constexpr uint32_t kStgmShareDenyWrite = 0x20;
inline constexpr uint32_t kStgmCreate = 0x1000;

// Seek origins.
inline constexpr uint32_t kStreamSeekSet = 0;
inline constexpr uint32_t kStreamSeekCur = 1;
inline constexpr uint32_t kStreamSeekEnd = 2;

inline bool succeeded(HResult hr) { return (hr & 0x80000000u) == 0; }

struct ClassId {
  uint8_t bytes[16] = {};  // as stored in the file
};

class StorageStream {
 public:
  virtual ~StorageStream() = default;
  // Reads up to `length` bytes at the position; fewer (down to 0) at the end of the stream is no error.
  virtual HResult read(void* buffer, uint32_t length, uint32_t* bytesRead) = 0;
  // Writes at the position, overwriting or extending the stream.
  virtual HResult write(const void* buffer, uint32_t length, uint32_t* bytesWritten) = 0;
  // The new position in *position (may be null). A position before the start is kStgInvalidFunction;
  // one beyond the end is allowed and a write there fills the gap with zeros.
  virtual HResult seek(int64_t distance, uint32_t origin, uint64_t* position) = 0;
  // Grows (with zeros) or cuts the stream.
  virtual HResult setSize(uint64_t size) = 0;
  virtual uint64_t size() const = 0;
};

class CompoundFile {
 public:
  // Closing a file opened for writing completes it on disk (direct mode: nothing to commit).
  virtual ~CompoundFile() = default;
  virtual HResult setClass(const ClassId& id) = 0;
  virtual HResult classId(ClassId* id) const = 0;
  // A root-level stream. Names hold at most 31 UTF-16 units and none of '/', '\\', ':', '!'
  // (kStgInvalidName). With kStgmCreate an existing stream of that name is replaced, else
  // kStgFileAlreadyExists.
  virtual HResult createStream(std::u16string_view name, uint32_t mode, std::unique_ptr<StorageStream>* out) = 0;
  // Finds a root-level stream by name, without regard to case; kStgFileNotFound when there is none.
  virtual HResult openStream(std::u16string_view name, uint32_t mode, std::unique_ptr<StorageStream>* out) = 0;
  // Writes what is still in memory (FAT, directory, header) and closes the file. Streams still open
  // afterwards answer kStgReverted. Called by the destructor when not called before.
  virtual HResult close() = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // kSOk for a compound file, kSFalse for any other file, an error when the file cannot be read.
  virtual HResult isStorageFile(std::u16string_view path) = 0;
  // Creates (or, with kStgmCreate, truncates) a compound file; an empty but valid one is on disk at once.
  virtual HResult createDocfile(std::u16string_view path, uint32_t mode, std::unique_ptr<CompoundFile>* out) = 0;
  // Opens an existing compound file for reading.
  virtual HResult openStorage(std::u16string_view path, uint32_t mode, std::unique_ptr<CompoundFile>* out) = 0;
};
HCY_DECLARE_SERVICE(Storage);
inline Storage& storage() { return service<Storage>(); }

}  // namespace hcy
