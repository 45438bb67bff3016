/*
 * Keeps the last error code of each thread, maps errno values to Win32 codes and puts codes into
 * short English sentences. The mapping and the text lookup only return their results: a caller
 * stores a mapped code with setLastError itself. Several errno values share a code, so the
 * original cannot be recovered from it. Both switches have a default, so an unlisted value still
 * gets an answer.
 */
#include "platform/win32_error.hpp"

#include <cerrno>

#include "platform/utf.hpp"

namespace hcy {

namespace {
// Reading does not clear the value; it stays until the same thread stores another.
thread_local Win32Error tLastError = kErrorSuccess;
}  // namespace

Win32Error lastError() { return tLastError; }
void setLastError(Win32Error error) { tLastError = error; }

// The value is passed in, so a caller must read errno before another library call can change it.
Win32Error win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return kErrorSuccess;
    // ENOENT alone cannot tell a missing file from a missing folder; callers that know the path
    // refine it to kErrorPathNotFound when the parent folder is missing.
    case ENOENT: return kErrorFileNotFound;
    // Some part of the path before its last name is not a folder, so the path is at fault and not
    // the file.
    case ENOTDIR: return kErrorPathNotFound;
    // EISDIR belongs here because opening a folder as a plain file is refused as access denied on
    // Windows too.
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EROFS: return kErrorWriteProtect;
    // The limit of the process and that of the whole system give the same code.
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    // This yields kErrorFileExists and not kErrorAlreadyExists, so code that tests a mapped error
    // must compare with the former.
    case EEXIST: return kErrorFileExists;
    case EINVAL:
    case EOVERFLOW: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    // A used-up quota counts as a full disk, even if the disk itself has room.
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EFBIG: return kErrorFileTooLarge;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    // ETXTBSY means a program file that is being executed, which comes closest to a file in use.
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case ENOLCK:
    case EDEADLK: return kErrorLockViolation;
    // Kept apart from the general failure so that a caller can tell a move between file systems,
    // where rename cannot work.
    case EXDEV: return kErrorNotSameDevice;
    case ELOOP: return kErrorCantResolveFilename;
    case EILSEQ: return kErrorNoUnicodeTranslation;
    case ENXIO:
    case ENODEV: return kErrorNotReady;
    default: return kErrorGenFailure;
  }
}

// The sentences are literals, so the pointer stays valid after the switch, and one conversion at
// the end serves them all.
std::u16string systemErrorText(Win32Error error) {
  const char* text = nullptr;
  switch (error) {
    case kErrorSuccess: text = "The operation completed."; break;
    case kErrorInvalidFunction: text = "The function is not valid here."; break;
    case kErrorFileNotFound: text = "The file cannot be found."; break;
    case kErrorPathNotFound: text = "The path cannot be found."; break;
    case kErrorTooManyOpenFiles: text = "Too many files are open."; break;
    case kErrorAccessDenied: text = "Access is denied."; break;
    case kErrorInvalidHandle: text = "The handle is not valid."; break;
    case kErrorNotEnoughMemory: text = "There is not enough memory for this operation."; break;
    case kErrorInvalidData: text = "The data is not valid."; break;
    case kErrorOutOfMemory: text = "There is not enough storage for this operation."; break;
    case kErrorInvalidDrive: text = "The drive cannot be found."; break;
    case kErrorNotSameDevice: text = "The file cannot be moved to another disk."; break;
    case kErrorWriteProtect: text = "The medium is write-protected."; break;
    case kErrorNotReady: text = "The device is not ready."; break;
    case kErrorGenFailure: text = "A device attached to the system is not working."; break;
    case kErrorSharingViolation: text = "The file is in use by another process."; break;
    case kErrorLockViolation: text = "Part of the file is locked by another process."; break;
    case kErrorHandleEof: text = "The end of the file has been reached."; break;
    case kErrorFileExists: text = "The file exists."; break;
    case kErrorInvalidParameter: text = "A parameter is not valid."; break;
    case kErrorBrokenPipe: text = "The pipe has been ended."; break;
    case kErrorDiskFull: text = "There is not enough space on the disk."; break;
    case kErrorInsufficientBuffer: text = "The data area passed is too small."; break;
    case kErrorInvalidName: text = "The file name, folder name or volume label is not valid."; break;
    case kErrorModNotFound: text = "The module cannot be found."; break;
    case kErrorNegativeSeek: text = "The file position cannot be set before the start of the file."; break;
    case kErrorDirNotEmpty: text = "The folder is not empty."; break;
    case kErrorAlreadyExists: text = "A file of that name already exists."; break;
    case kErrorFilenameExcedRange: text = "The file name is too long."; break;
    case kErrorFileTooLarge: text = "The file is too large."; break;
    case kErrorDirectory: text = "The folder name is not valid."; break;
    case kErrorNoUnicodeTranslation: text = "A character has no equivalent in the target code page."; break;
    case kErrorResourceNameNotFound: text = "The text cannot be found in the module."; break;
    case kErrorCantResolveFilename: text = "The name cannot be resolved."; break;
    // Returns at once because this text is built in a temporary string that text could not safely
    // point to: code 9999 gives "System error 9999."
    default: return fromUtf8("System error " + std::to_string(error) + ".");
  }
  return fromUtf8(text);
}

}  // namespace hcy
