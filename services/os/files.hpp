#pragma once
// The file service over POSIX calls. Handles are descriptors of this process (O_CLOEXEC), recorded
// with their access and share modes so that opens of one file within the process honour each other's
// share modes and calls on foreign descriptors fail with kErrorInvalidHandle.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/files.hpp"

namespace hcy {

class PosixFiles : public Files {
 public:
  FileHandle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) override;
  bool read(FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) override;
  bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) override;
  bool seek(FileHandle file, int64_t distance, uint32_t method, uint64_t* position) override;
  bool setEndOfFile(FileHandle file) override;
  bool size(FileHandle file, uint64_t* size) override;
  bool flush(FileHandle file) override;
  bool close(FileHandle file) override;

  bool attributes(std::u16string_view path, FileAttributes* out) override;
  bool remove(std::u16string_view path) override;
  bool move(std::u16string_view from, std::u16string_view to, bool replace) override;
  bool createDirectory(std::u16string_view path) override;

  bool createTempFile(std::u16string_view directory, std::u16string_view prefix, std::u16string* path) override;
  std::u16string tempDirectory() override;
  std::u16string windowsDirectory() override;

  bool nativePath(std::u16string_view path, std::string* native) override;
  bool saveTarget(std::u16string_view path, std::u16string* target) override;  // file_modes.cpp
  bool takeMode(std::u16string_view file, std::u16string_view like) override;  // file_modes.cpp

 private:
  struct OpenFile {
    uint32_t access;
    uint32_t share;
    dev_t device;
    ino_t inode;
    bool counts;  // opened for reading or writing, so its share mode binds later opens
  };
  // False (with the last error set) when the descriptor is not one of ours or lacks `needed` access.
  bool lookup(FileHandle file, uint32_t needed, int* fd);
  // Whether an open of the file with `access` and `share` agrees with the opens already recorded.
  bool shareAllows(dev_t device, ino_t inode, uint32_t access, uint32_t share) const;
  // Whether every open of the file allows it to be deleted or renamed.
  bool deleteAllowed(dev_t device, ino_t inode) const;

  mutable std::mutex mutex_;
  std::map<int, OpenFile> open_;
};

}  // namespace hcy
