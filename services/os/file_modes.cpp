// What a save that replaces a file keeps of it: the file its symbolic links lead to, and its
// permissions (or, for a new file, those the umask gives).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/utf.hpp"
#include "services/os/files.hpp"

namespace hcy {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them

// The process's umask, read without changing it where the kernel shows it.
mode_t currentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(value);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

bool PosixFiles::saveTarget(std::u16string_view path, std::u16string* target) {
  std::string native;
  if (!target || !nativePath(path, &native)) {
    if (!target) setLastError(kErrorInvalidParameter);
    return false;
  }
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) {
      setLastError(kErrorCantResolveFilename);
      return false;
    }
    std::string next(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(native.c_str(), next.data(), next.size());
    if (n < 0) {
      setLastError(win32ErrorFromErrno(errno));
      return false;
    }
    next.resize(static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') {
      const size_t slash = native.rfind('/');
      next = (slash == std::string::npos ? std::string() : native.substr(0, slash + 1)) + next;
    }
    native = next;
  }
  *target = fromUtf8(native);
  return true;
}

bool PosixFiles::takeMode(std::u16string_view file, std::u16string_view like) {
  std::string nativeFile, nativeLike;
  if (!nativePath(file, &nativeFile) || !nativePath(like, &nativeLike)) return false;
  struct stat st;
  const mode_t mode = ::stat(nativeLike.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
  if (::chmod(nativeFile.c_str(), mode) != 0) {
    setLastError(win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace hcy
