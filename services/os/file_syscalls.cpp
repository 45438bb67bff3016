/*
 * Holds one pointer to the open, read and write table in force; a ScopedFileSysCalls aims it at
 * its own copy and later puts back the pointer it found, so nested scopes must end in reverse
 * order.
 */
#include "services/os/file_syscalls.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace hcy {

namespace {

// ::open is variadic and does not fit the table's three-argument pointer; this wrapper does.
int systemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

const FileSysCalls kSystem{systemOpen, ::read, ::write};
const FileSysCalls* current = &kSystem;

}  // namespace

const FileSysCalls& fileSysCalls() {
  return *current;
}
const FileSysCalls& systemFileSysCalls() {
  return kSystem;
}

ScopedFileSysCalls::ScopedFileSysCalls(const FileSysCalls& calls) : calls_(calls), saved_(current) {
  current = &calls_;
}
ScopedFileSysCalls::~ScopedFileSysCalls() {
  current = saved_;
}

}  // namespace hcy
