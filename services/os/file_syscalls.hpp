#pragma once

// The system calls that the file service retries (on EINTR, a partial write, a file created or removed
// by another process in between), as a table that a test replaces to inject those results. Every
// other call of the file service goes to the system directly.

#include <sys/types.h>

#include <cstddef>

namespace hcy {

struct FileSysCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t length);
  ssize_t (*write)(int fd, const void* buffer, size_t length);
};

// The table in force: the system's own calls unless a ScopedFileSysCalls holds another.
const FileSysCalls& fileSysCalls();
// The system's own calls, for a replacement that passes some calls through.
const FileSysCalls& systemFileSysCalls();

// Puts a copy of a table in force for its lifetime and restores the one before it. For tests; not
// thread-safe against file calls running at the same time.
class ScopedFileSysCalls {
 public:
  explicit ScopedFileSysCalls(const FileSysCalls& calls);
  ~ScopedFileSysCalls();
  ScopedFileSysCalls(const ScopedFileSysCalls&) = delete;
  ScopedFileSysCalls& operator=(const ScopedFileSysCalls&) = delete;

 private:
  const FileSysCalls calls_;
  const FileSysCalls* saved_;
};

}  // namespace hcy
