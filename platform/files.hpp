#pragma once
// Kernel file services with Windows semantics: access, share and disposition rules, Windows error numbers
// through hcy::lastError(), and Windows-style paths (both '\' and '/' separate; a drive letter is refused
// as a missing path; an existing file is found without regard to case when the exact name is missing).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

using FileHandle = intptr_t;
inline constexpr FileHandle kInvalidFileHandle = -1;

// Desired access.
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
// Share modes.
inline constexpr uint32_t kFileShareRead = 1;
inline constexpr uint32_t kFileShareWrite = 2;
inline constexpr uint32_t kFileShareDelete = 4;
// Creation dispositions.
inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;
// Move methods.
inline constexpr uint32_t kFileBegin = 0;
inline constexpr uint32_t kFileCurrent = 1;
inline constexpr uint32_t kFileEnd = 2;

struct FileAttributes {
  bool exists = false;
  bool directory = false;
  bool readOnly = false;
  uint64_t size = 0;
};

class Files {
 public:
  virtual ~Files() = default;

  // CreateFile: kInvalidFileHandle on failure, with the last error set. Handles are not inherited by
  // child processes. Share modes are honoured between the opens of this process (error 32); an open
  // without read or write access neither binds nor is bound by them. On success the last error is 183
  // when CREATE_ALWAYS or OPEN_ALWAYS found the file, else 0. Errors: 2 missing file, 3 missing folder
  // or drive letter, 5 a folder or a read-only file opened for writing, 80 CREATE_NEW on an existing
  // file, 87 a bad disposition (or TRUNCATE_EXISTING without write access), 206 a name too long.
  virtual FileHandle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) = 0;
  // ReadFile / WriteFile: false on failure with the last error set; a read of 0 bytes at end of file
  // succeeds.
  virtual bool read(FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) = 0;
  virtual bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) = 0;
  // SetFilePointerEx: the new position in *position (may be null).
  virtual bool seek(FileHandle file, int64_t distance, uint32_t method, uint64_t* position) = 0;
  virtual bool setEndOfFile(FileHandle file) = 0;
  virtual bool size(FileHandle file, uint64_t* size) = 0;
  virtual bool flush(FileHandle file) = 0;
  virtual bool close(FileHandle file) = 0;

  // GetFileAttributes: false with error 2 (file) or 3 (path) when the name cannot be found. A file is
  // read-only when nobody may write it.
  virtual bool attributes(std::u16string_view path, FileAttributes* out) = 0;
  // DeleteFile: error 5 for a folder or a read-only file, 32 while the file is open without
  // FILE_SHARE_DELETE.
  virtual bool remove(std::u16string_view path) = 0;
  // MoveFileEx within one file system (error 17 across them): error 183 when `to` exists and `replace`
  // is false; a change of case only renames.
  virtual bool move(std::u16string_view from, std::u16string_view to, bool replace) = 0;
  // CreateDirectory: error 183 when the name exists, 3 when its parent does not.
  virtual bool createDirectory(std::u16string_view path) = 0;

  // GetTempFileName: a new empty file in `directory` (the temporary folder when empty) with a unique name
  // made of at most three characters of `prefix`, mode 0600; its full path in *path. Error 123 for a
  // prefix with a separator, 3 for a missing folder.
  virtual bool createTempFile(std::u16string_view directory, std::u16string_view prefix, std::u16string* path) = 0;
  // The temporary folder ($TMPDIR, else /tmp), ending with a separator.
  virtual std::u16string tempDirectory() = 0;
  // The Windows directory, ending with a separator: HCY_WINDOWS_DIR, else $XDG_CONFIG_HOME/hcy (or
  // ~/.config/hcy), made when missing. "HCYTFR.INI", the configuration store and the registry values
  // live there. Empty when no home folder can be found.
  virtual std::u16string windowsDirectory() = 0;

  // The file a save of `path` writes: `path` itself, or the file its symbolic links lead to (which need
  // not exist yet), so that a save that replaces the file keeps the links. Error 1921 for a loop.
  virtual bool saveTarget(std::u16string_view path, std::u16string* target) = 0;
  // Gives `file` the permissions of `like` when that exists, else those a new file gets under the
  // process's umask (a file made with createTempFile has 0600 until then).
  virtual bool takeMode(std::u16string_view file, std::u16string_view like) = 0;

  // The native path that a Windows-style name stands for (separators turned to '/', case-insensitive
  // match of each existing component). False with the last error set when the name is refused: 3 for a
  // drive letter, a network share ("\\\\server") or an empty name, 123 for a name holding a zero,
  // 206 for one too long.
  virtual bool nativePath(std::u16string_view path, std::string* native) = 0;
};
HCY_DECLARE_SERVICE(Files);
inline Files& files() { return service<Files>(); }

}  // namespace hcy
