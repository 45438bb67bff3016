/*
 * Carries out Windows-style file calls with POSIX ones. A path first goes through nativePath,
 * which gives a UTF-8 name with '/' separators, matched to the disk without regard to case. open
 * records each descriptor in open_ with its access, share mode, device and inode; the handle calls
 * find that record through lookup, and close removes it. remove and move consult the same records
 * and hold mutex_ from that check to the system call. Results are told by the return value, with a
 * Windows error number left as the last error.
 */
#include "services/os/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/utf.hpp"
#include "services/os/file_syscalls.hpp"
#include "services/os/fold.hpp"

namespace hcy {

namespace {

// An open with neither bit, such as one that just asks for the size, takes no part in the share
// checks.
constexpr uint32_t kDataAccess = kGenericRead | kGenericWrite;

bool fail(Win32Error error) {
  setLastError(error);
  return false;
}

bool isDirectory(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". A bare "b" gives "." and "/b"
// gives "/".
std::string parentOf(const std::string& native) {
  std::string p = native;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// The Windows number of a failed call on `native`: a missing name is a missing file when its folder
// exists and a missing path when it does not.
Win32Error errorFor(int err, const std::string& native) {
  if (err == ENOENT && !isDirectory(parentOf(native))) return kErrorPathNotFound;
  return win32ErrorFromErrno(err);
}

bool failErrno(int err, const std::string& native) { return fail(errorFor(err, native)); }

// The read-only attribute: a regular file nobody may write. Checked by hand because the permission bits
// do not bind the superuser, while the attribute binds everyone on Windows.
bool readOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// An empty dir stands for the current folder and adds nothing, so a relative path stays relative.
std::string joinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The entry of `dir` whose name equals `name` without regard to case; the smallest such name when
// several do, so that the choice does not depend on the order of the folder.
bool findFolded(const std::string& dir, const std::string& name, std::string* found) {
  // nativePath passes an empty dir for the first component of a relative path; opendir needs "."
  // for it.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (os::foldEqualsUtf8(entry, name) && (!any || entry < *found)) {
      *found = std::string(entry);
      any = true;
    }
  }
  ::closedir(d);
  return any;
}

// IniProfile::profilePath appends a file name directly to such a folder, so the separator must be
// there.
std::u16string withSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return fromUtf8(dir);
}

// A variable that is set but empty counts as unset.
const char* envValue(const char* name) {
  const char* v = ::getenv(name);
  return v && *v ? v : nullptr;
}

// mkdir -p with the given mode for the folders it makes.
void makeDirectories(const std::string& dir, mode_t mode) {
  // Starting at 1 skips a leading '/'. "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4. A folder
  // already there is passed over; another failure ends the walk without a report.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      const std::string part = dir.substr(0, i);
      if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return;
    }
  }
}

}  // namespace

// Rebuilds the path from the left, looking for each component as spelled and then, if it is
// missing, through findFolded. A component with no match is no error and keeps its given spelling,
// so that new files can be named: with just "/tmp" on disk, "\TMP\New.txt" becomes "/tmp/New.txt".
bool PosixFiles::nativePath(std::u16string_view path, std::string* native) {
  if (!native) return fail(kErrorInvalidParameter);
  if (path.empty()) return fail(kErrorPathNotFound);
  // The system calls would stop at an embedded zero and act on a shorter name.
  if (path.find(u'\0') != std::u16string_view::npos) return fail(kErrorInvalidName);
  // "C:..." names a drive and "\\server\share" a network share; neither exists here, so they are
  // missing paths as Windows reports them.
  if (path.size() >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
    return fail(kErrorPathNotFound);
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return fail(kErrorPathNotFound);

  std::string text = toUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  // PATH_MAX counts the ending zero, so a text of exactly that length is already too long.
  if (text.size() >= PATH_MAX) return fail(kErrorFilenameExcedRange);

  // Empty pieces are dropped, so "a//b" gives the two parts "a" and "b".
  std::vector<std::string_view> parts;
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.find('/', i), text.size());
    if (end > i) parts.emplace_back(text.data() + i, end - i);
    i = end + 1;
  }
  std::string out = text[0] == '/' ? "/" : "";
  bool searching = true;  // false once a component is missing: nothing below it can exist
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string_view part = parts[k];
    std::string candidate = joinPath(out, part);
    // "." and ".." stay in the path unresolved, which leaves the kernel to apply ".." after a
    // symbolic link.
    if (searching && part != "." && part != "..") {
      struct stat st;
      // lstat rather than stat: a link whose target is missing still counts as found under its own
      // name.
      if (::lstat(candidate.c_str(), &st) != 0) {
        std::string match;
        if (errno == ENOENT && findFolded(out, std::string(part), &match))
          candidate = joinPath(out, match);
        else
          searching = false;
      }
    }
    out = std::move(candidate);
  }
  // The final '/' is kept so that the system insists on a folder. out is not empty here, since a
  // text of slashes alone has already made it "/".
  if (text.back() == '/' && out.back() != '/') out += '/';
  *native = std::move(out);
  return true;
}

// The handle returned is the descriptor itself. The steps run in a fixed order: open, reject
// folders and read-only files, check sharing, truncate, record.
FileHandle PosixFiles::open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) {
  std::string native;
  if (!nativePath(path, &native)) return kInvalidFileHandle;
  const bool wantRead = access & kGenericRead;
  const bool wantWrite = access & kGenericWrite;
  bool create = false, exclusive = false, truncate = false;
  switch (disposition) {
    case kCreateNew: create = exclusive = true; break;
    case kCreateAlways: create = truncate = true; break;
    case kOpenExisting: break;
    case kOpenAlways: create = true; break;
    case kTruncateExisting:
      if (!wantWrite) {
        setLastError(kErrorInvalidParameter);
        return kInvalidFileHandle;
      }
      truncate = true;
      break;
    default: setLastError(kErrorInvalidParameter); return kInvalidFileHandle;
  }
  // O_NONBLOCK keeps an open of a pipe from hanging; it is cleared below.
  const int base = (wantRead && wantWrite ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY |
                   O_NONBLOCK;
  int fd = -1;
  bool existed = false;
  // O_CREAT alone would not tell whether the file was already there, so an exclusive create is
  // tried first and a plain open after EEXIST; existed then records which one succeeded. If the
  // file vanishes between the two, the next round creates it, and eight rounds bound the contest
  // with another process.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    if (create) {
      fd = fileSysCalls().open(native.c_str(), base | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) break;
      if (errno != EEXIST || exclusive) break;
    }
    existed = true;
    fd = fileSysCalls().open(native.c_str(), base, 0);
    if (fd < 0 && !(create && errno == ENOENT)) break;  // a file removed in between is created anew
  }
  if (fd < 0) {
    failErrno(errno, native);
    return kInvalidFileHandle;
  }
  // The error number is an argument, so it is worked out from errno before ::close can change it.
  const auto refuse = [&](Win32Error error) {
    ::close(fd);
    setLastError(error);
    return kInvalidFileHandle;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return refuse(win32ErrorFromErrno(errno));
  // ::open accepts a folder for reading, so it has to be turned away here.
  if (S_ISDIR(st.st_mode)) return refuse(kErrorAccessDenied);
  // A file made by this call is not tested: a umask of 0222 leaves it without write bits, yet its
  // descriptor can write.
  if (existed && (wantWrite || truncate) && readOnly(st)) return refuse(kErrorAccessDenied);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  {
    // Check and record share one lock; otherwise two threads could both pass the check and then
    // record opens that conflict.
    std::lock_guard lock(mutex_);
    const bool counts = (access & kDataAccess) != 0;
    if (counts && !shareAllows(st.st_dev, st.st_ino, access, share)) return refuse(kErrorSharingViolation);
    // The file is truncated only after the share check, so a refused open leaves it as it was.
    if (truncate && existed && st.st_size != 0 && ::ftruncate(fd, 0) != 0) return refuse(win32ErrorFromErrno(errno));
    open_[fd] = OpenFile{access, share, st.st_dev, st.st_ino, counts};
  }
  // Success sets the last error too: kErrorAlreadyExists tells the caller that the file was there
  // before.
  setLastError(existed && (disposition == kCreateAlways || disposition == kOpenAlways) ? kErrorAlreadyExists
                                                                                       : kErrorSuccess);
  return fd;
}

// Tests both directions: the new access against each earlier share mode, and each earlier access
// against the new share mode. After a reader that shares reading, a second such reader gets in but
// a writer does not. Device and inode identify the file, so other spellings and links count as the
// same one. The caller holds mutex_.
bool PosixFiles::shareAllows(dev_t device, ino_t inode, uint32_t access, uint32_t share) const {
  for (const auto& [fd, f] : open_) {
    if (!f.counts || f.device != device || f.inode != inode) continue;
    if ((access & kGenericRead) && !(f.share & kFileShareRead)) return false;
    if ((access & kGenericWrite) && !(f.share & kFileShareWrite)) return false;
    if ((f.access & kGenericRead) && !(share & kFileShareRead)) return false;
    if ((f.access & kGenericWrite) && !(share & kFileShareWrite)) return false;
  }
  return true;
}

// The caller holds mutex_, and must keep it until the unlink or rename is done.
bool PosixFiles::deleteAllowed(dev_t device, ino_t inode) const {
  for (const auto& [fd, f] : open_)
    if (f.counts && f.device == device && f.inode == inode && !(f.share & kFileShareDelete)) return false;
  return true;
}

// With needed at 0 a recorded handle is enough, whatever its access. The lock ends on return, so a
// long read or write does not hold up calls on other files.
bool PosixFiles::lookup(FileHandle file, uint32_t needed, int* fd) {
  std::lock_guard lock(mutex_);
  // The range is tested before the cast, which could otherwise cut a large handle down to a
  // recorded number.
  const auto it = file < 0 || file > INT_MAX ? open_.end() : open_.find(static_cast<int>(file));
  if (it == open_.end()) return fail(kErrorInvalidHandle);
  if ((it->second.access & needed) != needed) return fail(kErrorAccessDenied);
  *fd = it->first;
  return true;
}

// Loops until length bytes have arrived or the file ends, so success with a smaller count means
// end of file. On failure bytesRead still gives what came before it.
bool PosixFiles::read(FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  int fd;
  if (!lookup(file, kGenericRead, &fd)) return false;
  if (!buffer && length) return fail(kErrorInvalidParameter);
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = fileSysCalls().read(fd, static_cast<char*>(buffer) + done, length - done);
    // An interrupted call has transferred nothing, so it is repeated at the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (bytesRead) *bytesRead = done;
      return fail(win32ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (bytesRead) *bytesRead = done;
  setLastError(kErrorSuccess);
  return true;
}

// A partial write goes on from where it stopped: if 60 of 100 bytes are taken, the next call
// offers the last 40.
bool PosixFiles::write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  int fd;
  if (!lookup(file, kGenericWrite, &fd)) return false;
  if (!buffer && length) return fail(kErrorInvalidParameter);
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = fileSysCalls().write(fd, static_cast<const char*>(buffer) + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 would repeat forever and sets no errno, so it gets an error of its own.
    if (n <= 0) {
      if (bytesWritten) *bytesWritten = done;
      return fail(n == 0 ? kErrorDiskFull : win32ErrorFromErrno(errno));
    }
    done += static_cast<uint32_t>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  setLastError(kErrorSuccess);
  return true;
}

// Works out the absolute target before moving, so a refused seek leaves the position alone. At
// position 10, kFileCurrent with -20 gives -10 and kErrorNegativeSeek. A target past the end is
// allowed and does not by itself lengthen the file.
bool PosixFiles::seek(FileHandle file, int64_t distance, uint32_t method, uint64_t* position) {
  int fd;
  if (!lookup(file, 0, &fd)) return false;
  int64_t origin = 0;
  if (method == kFileCurrent) {
    origin = ::lseek(fd, 0, SEEK_CUR);
  } else if (method == kFileEnd) {
    struct stat st;
    // The -1 leads to the origin test below, where errno is still that of fstat.
    origin = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  } else if (method != kFileBegin) {
    return fail(kErrorInvalidParameter);
  }
  if (origin < 0) return fail(win32ErrorFromErrno(errno));
  int64_t target;
  if (__builtin_add_overflow(origin, distance, &target)) return fail(kErrorInvalidParameter);
  if (target < 0) return fail(kErrorNegativeSeek);
  if (::lseek(fd, target, SEEK_SET) < 0) return fail(win32ErrorFromErrno(errno));
  if (position) *position = static_cast<uint64_t>(target);
  setLastError(kErrorSuccess);
  return true;
}

// Cuts or lengthens the file to the current position, so callers seek first; bytes added this way
// read as zero.
bool PosixFiles::setEndOfFile(FileHandle file) {
  int fd;
  if (!lookup(file, kGenericWrite, &fd)) return false;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(fd, at) != 0) return fail(win32ErrorFromErrno(errno));
  setLastError(kErrorSuccess);
  return true;
}

bool PosixFiles::size(FileHandle file, uint64_t* size) {
  int fd;
  if (!lookup(file, 0, &fd)) return false;
  if (!size) return fail(kErrorInvalidParameter);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(win32ErrorFromErrno(errno));
  *size = static_cast<uint64_t>(st.st_size);
  setLastError(kErrorSuccess);
  return true;
}

bool PosixFiles::flush(FileHandle file) {
  int fd;
  if (!lookup(file, kGenericWrite, &fd)) return false;
  // fsync gives EINVAL or EROFS for descriptors that cannot be synchronized, such as pipes; these
  // count as flushed.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return fail(win32ErrorFromErrno(errno));
  setLastError(kErrorSuccess);
  return true;
}

bool PosixFiles::close(FileHandle file) {
  {
    std::lock_guard lock(mutex_);
    const auto it = file < 0 || file > INT_MAX ? open_.end() : open_.find(static_cast<int>(file));
    if (it == open_.end()) return fail(kErrorInvalidHandle);
    open_.erase(it);
    // Closed under the lock: the number cannot be handed out again before its record is gone.
    ::close(static_cast<int>(file));
  }
  setLastError(kErrorSuccess);
  return true;
}

// out is reset before the path is looked at, so exists is false after a later failure. stat
// follows links, and a link to nothing is therefore reported as missing.
bool PosixFiles::attributes(std::u16string_view path, FileAttributes* out) {
  if (!out) return fail(kErrorInvalidParameter);
  *out = FileAttributes{};
  std::string native;
  if (!nativePath(path, &native)) return false;
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return failErrno(errno, native);
  out->exists = true;
  out->directory = S_ISDIR(st.st_mode);
  out->readOnly = readOnly(st);
  out->size = out->directory ? 0 : static_cast<uint64_t>(st.st_size);
  setLastError(kErrorSuccess);
  return true;
}

// lstat makes this act on a symbolic link itself and not on the file it leads to.
bool PosixFiles::remove(std::u16string_view path) {
  std::string native;
  if (!nativePath(path, &native)) return false;
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return failErrno(errno, native);
  // unlink asks for write permission on the folder, not the file, so the read-only attribute has
  // to be enforced here.
  if (S_ISDIR(st.st_mode) || readOnly(st)) return fail(kErrorAccessDenied);
  std::lock_guard lock(mutex_);
  if (!deleteAllowed(st.st_dev, st.st_ino)) return fail(kErrorSharingViolation);
  if (::unlink(native.c_str()) != 0) return failErrno(errno, native);
  setLastError(kErrorSuccess);
  return true;
}

// Three cases follow: the target is the source itself, another existing file, or missing. Both
// names are resolved first, so `to` may already stand for an entry spelled in another case.
bool PosixFiles::move(std::u16string_view from, std::u16string_view to, bool replace) {
  std::string source, target;
  if (!nativePath(from, &source) || !nativePath(to, &target)) return false;
  struct stat src, dst;
  if (::lstat(source.c_str(), &src) != 0) return failErrno(errno, source);
  std::lock_guard lock(mutex_);
  if (!deleteAllowed(src.st_dev, src.st_ino)) return fail(kErrorSharingViolation);
  if (::lstat(target.c_str(), &dst) == 0) {
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      // The same file under another case: rename it to the name as given.
      size_t cut = to.size();
      while (cut > 0 && !isSeparator(to[cut - 1])) --cut;
      // Moving "a.txt" to "A.TXT" resolves both to "a.txt"; the last component is taken again from
      // `to` to get the new spelling. If that equals the source, there is nothing to do.
      target = joinPath(parentOf(target), toUtf8(to.substr(cut)));
      if (target == source) {
        setLastError(kErrorSuccess);
        return true;
      }
    } else {
      if (!replace) return fail(kErrorAlreadyExists);
      // rename would replace a read-only file without complaint, since it too looks at the
      // folder's permissions.
      if (S_ISDIR(dst.st_mode) || readOnly(dst)) return fail(kErrorAccessDenied);
      if (!deleteAllowed(dst.st_dev, dst.st_ino)) return fail(kErrorSharingViolation);
    }
    if (::rename(source.c_str(), target.c_str()) != 0) return failErrno(errno, target);
  } else {
    // No target yet: a name made by someone else in the meantime is not overwritten unless asked.
    int rc = replace ? ::rename(source.c_str(), target.c_str())
                     : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // EINVAL comes from a file system without RENAME_NOREPLACE, ENOSYS from a kernel without the
    // call. The lstat above has already found no target.
    if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) rc = ::rename(source.c_str(), target.c_str());
    if (rc != 0) return errno == EEXIST ? fail(kErrorAlreadyExists) : failErrno(errno, target);
  }
  setLastError(kErrorSuccess);
  return true;
}

bool PosixFiles::createDirectory(std::u16string_view path) {
  std::string native;
  if (!nativePath(path, &native)) return false;
  if (::mkdir(native.c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail(kErrorAlreadyExists);
    // mkdir makes one level, and ENOENT means that a folder above it is missing.
    if (errno == ENOENT) return fail(kErrorPathNotFound);
    return failErrno(errno, native);
  }
  setLastError(kErrorSuccess);
  return true;
}

// Leaves an empty file behind and returns its path; the caller opens it by name and removes it
// when done.
bool PosixFiles::createTempFile(std::u16string_view directory, std::u16string_view prefix, std::u16string* path) {
  if (!path) return fail(kErrorInvalidParameter);
  // As Windows does, at most three characters of the prefix; none of them may lead out of the folder.
  prefix = prefix.substr(0, 3);
  for (char16_t c : prefix)
    if (isSeparator(c) || c == 0) return fail(kErrorInvalidName);
  std::string dir;
  if (!nativePath(directory.empty() ? tempDirectory() : std::u16string(directory), &dir)) return false;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return fail(kErrorPathNotFound);
  if (!S_ISDIR(st.st_mode)) return fail(kErrorDirectory);
  // mkostemps fills in the six X's within name itself, and its 4 is the length of ".tmp". For
  // "/tmp" and "ini" the pattern is "/tmp/iniXXXXXX.tmp".
  std::string name = joinPath(dir, toUtf8(prefix) + "XXXXXX.tmp");
  // mkostemps makes the file with mode 0600.
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return failErrno(errno, name);
  ::close(fd);
  *path = fromUtf8(name);
  setLastError(kErrorSuccess);
  return true;
}

// A TMPDIR that is relative or not a folder is passed over for "/tmp/".
std::u16string PosixFiles::tempDirectory() {
  const char* tmp = envValue("TMPDIR");
  if (tmp && tmp[0] == '/' && isDirectory(tmp)) return withSeparator(tmp);
  return u"/tmp/";
}

// The first setting found wins: HCY_WINDOWS_DIR as given, then a folder under an absolute
// XDG_CONFIG_HOME, then one under the home folder.
std::u16string PosixFiles::windowsDirectory() {
  std::string dir;
  if (const char* set = envValue("HCY_WINDOWS_DIR")) {
    dir = set;
  } else if (const char* config = envValue("XDG_CONFIG_HOME"); config && config[0] == '/') {
    dir = std::string(config) + "/hcy";
  } else {
    const char* home = envValue("HOME");
    // pw_dir points into buffer, which ends with the block below, so the name is copied here to
    // keep home valid.
    std::string fromPasswd;
    if (!home) {
      struct passwd pw, *found = nullptr;
      char buffer[4096];
      if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        home = (fromPasswd = found->pw_dir).c_str();
    }
    // With an empty result profilePath has no place for a bare file name, and writeString then
    // fails with kErrorPathNotFound.
    if (!home) return u"";
    dir = std::string(home) + "/.config/hcy";
  }
  if (!isDirectory(dir)) makeDirectories(dir, 0700);
  return withSeparator(dir);
}

}  // namespace hcy

namespace hcy {
// Never destroyed: threads still running at exit may use it.
Files& ServiceTraits<Files>::defaultInstance() {
  // The first call creates the instance; the language makes threads arriving meanwhile wait for
  // it.
  static PosixFiles* const instance = new PosixFiles;
  return *instance;
}
}  // namespace hcy
