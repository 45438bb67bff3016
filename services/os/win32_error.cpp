#include "platform/win32_error.hpp"

#include <cerrno>

namespace hcy {

namespace {
thread_local Win32Error tLastError = kErrorSuccess;
}  // namespace

Win32Error lastError() { return tLastError; }
void setLastError(Win32Error error) { tLastError = error; }

Win32Error win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return kErrorSuccess;
    // ENOENT alone cannot tell a missing file from a missing folder; callers that know the path
    // refine it to kErrorPathNotFound when the parent folder is missing.
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EROFS: return kErrorWriteProtect;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorFileExists;
    case EINVAL:
    case EOVERFLOW: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EFBIG: return kErrorFileTooLarge;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case ENOLCK:
    case EDEADLK: return kErrorLockViolation;
    case EXDEV: return kErrorNotSameDevice;
    case ELOOP: return kErrorCantResolveFilename;
    case EILSEQ: return kErrorNoUnicodeTranslation;
    case ENXIO:
    case ENODEV: return kErrorNotReady;
    default: return kErrorGenFailure;
  }
}

}  // namespace hcy
