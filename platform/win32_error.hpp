#pragma once
// Windows error numbers, the values the library acts on and reports. Services set the calling thread's
// last error as Windows does; callers read it right after a failed call.
#include <cstdint>
#include <string>

namespace hcy {

using Win32Error = uint32_t;

inline constexpr Win32Error kErrorSuccess = 0;
inline constexpr Win32Error kErrorInvalidFunction = 1;
inline constexpr Win32Error kErrorFileNotFound = 2;
inline constexpr Win32Error kErrorPathNotFound = 3;
inline constexpr Win32Error kErrorTooManyOpenFiles = 4;
inline constexpr Win32Error kErrorAccessDenied = 5;
inline constexpr Win32Error kErrorInvalidHandle = 6;
inline constexpr Win32Error kErrorNotEnoughMemory = 8;
inline constexpr Win32Error kErrorInvalidData = 13;
inline constexpr Win32Error kErrorOutOfMemory = 14;
inline constexpr Win32Error kErrorInvalidDrive = 15;
inline constexpr Win32Error kErrorNotSameDevice = 17;
inline constexpr Win32Error kErrorWriteProtect = 19;
inline constexpr Win32Error kErrorNotReady = 21;
inline constexpr Win32Error kErrorGenFailure = 31;  // an outside failure with no closer number
inline constexpr Win32Error kErrorSharingViolation = 32;
inline constexpr Win32Error kErrorLockViolation = 33;
inline constexpr Win32Error kErrorHandleEof = 38;
inline constexpr Win32Error kErrorFileExists = 80;
inline constexpr Win32Error kErrorInvalidParameter = 87;
inline constexpr Win32Error kErrorBrokenPipe = 109;
inline constexpr Win32Error kErrorDiskFull = 112;
inline constexpr Win32Error kErrorInsufficientBuffer = 122;
inline constexpr Win32Error kErrorInvalidName = 123;
inline constexpr Win32Error kErrorModNotFound = 126;
inline constexpr Win32Error kErrorNegativeSeek = 131;
inline constexpr Win32Error kErrorDirNotEmpty = 145;
inline constexpr Win32Error kErrorAlreadyExists = 183;
inline constexpr Win32Error kErrorFilenameExcedRange = 206;
inline constexpr Win32Error kErrorFileTooLarge = 223;
inline constexpr Win32Error kErrorDirectory = 267;  // the name is not a folder
inline constexpr Win32Error kErrorNoUnicodeTranslation = 1113;
inline constexpr Win32Error kErrorResourceNameNotFound = 1814;
inline constexpr Win32Error kErrorCantResolveFilename = 1921;  // a loop of symbolic links

// The calling thread's last error (GetLastError / SetLastError).
Win32Error lastError();
void setLastError(Win32Error error);

// The one map from errno to Windows error numbers. ENOENT gives kErrorFileNotFound; a caller that knows
// the parent folder is missing reports kErrorPathNotFound instead (the file service does).
Win32Error win32ErrorFromErrno(int err);

// FormatMessage from the system: a sentence for each number above (without a line end), and
// "System error <n>." for any other number.
std::u16string systemErrorText(Win32Error error);

}  // namespace hcy
