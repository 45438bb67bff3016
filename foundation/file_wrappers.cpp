#include "foundation/file_wrappers.hpp"

#include <string>

#include "foundation/message_reporter.hpp"
#include "foundation/trace.hpp"
#include "foundation/text.hpp"
#include "platform/win32_error.hpp"

namespace {

// Positions the 32-bit forms can give; 0xFFFFFFFF is their failure value.
constexpr uint64_t kLargest32BitPosition = 0xFFFFFFFEu;

// Reports a failure of open, read or write when there is a reporter and the record asks for it; the
// caller's last error is the failure's code afterwards.
void reportFailure(LuTfMessageReporter* reporter, const LuTfFileRecord& file, std::u16string_view name,
                   uint32_t code) {
  if (file.reportErrors) hcy::reportOrShowSystemError(reporter, code, name);
  hcy::setLastError(code);
}

// The trace line of a failed call: "<call>: rc=<code>".
void traceFailure(const char* call, uint32_t code) {
  if (luTfTracing()) LuTfTraceLine() << call << ": rc=" << code;
  hcy::setLastError(code);
}

uint32_t fail32(const char* call, uint32_t code) {
  traceFailure(call, code);
  return kLuTfInvalidFilePosition;
}

}  // namespace

bool luTfFileOpen(LuTfFileRecord& file, LuTfMessageReporter* reporter, const char16_t* name, uint32_t access,
                  uint32_t share, uint32_t disposition, uint32_t moveMethod) {
  luTfFileClose(file);  // a handle still open would otherwise be lost
  const std::u16string_view path(name ? name : u"");
  hcy::copyWide(file.name, kLuTfFileNameRoom, path);
  file.access = access;
  file.share = share;
  file.disposition = disposition;

  uint32_t code;
  if (path.size() >= kLuTfFileNameRoom) {
    // The record keeps at most 259 characters; it and its reports must name the file that is open.
    code = hcy::kErrorFilenameExcedRange;
  } else {
    file.handle = hcy::files().open(path, access, share, disposition);
    if (file.isOpen()) {
      if (disposition != hcy::kOpenExisting || moveMethod == 0) return true;
      if (hcy::files().seek(file.handle, 0, moveMethod, nullptr)) return true;
      const uint32_t seekError = hcy::lastError();
      luTfFileClose(file);
      reportFailure(reporter, file, path, seekError);
      return false;
    }
    code = hcy::lastError();
  }
  if (luTfTracing()) LuTfTraceLine() << "CreateFile: " << path << " rc=" << code;
  reportFailure(reporter, file, path, code);
  return false;
}

namespace {

// One write of the service; a short one is reported.
uint32_t writeThrough(LuTfFileRecord& file, LuTfMessageReporter* reporter, const void* buffer, uint32_t length) {
  uint32_t written = 0;
  const bool ok = hcy::files().write(file.handle, buffer, length, &written);
  if (ok && written == length) return written;
  // A write that succeeds with fewer bytes leaves no error of its own: the disk is full.
  const uint32_t code = ok ? hcy::kErrorDiskFull : hcy::lastError();
  traceFailure("WriteFile", code);
  reportFailure(reporter, file, file.name, code);
  return written;
}

}  // namespace

bool luTfFileFlush(LuTfFileRecord& file, LuTfMessageReporter* reporter) {
  if (file.pending.empty() || !file.isOpen()) {
    file.pending.clear();
    return true;
  }
  const uint32_t length = static_cast<uint32_t>(file.pending.size());
  const bool ok = writeThrough(file, reporter, file.pending.data(), length) == length;
  file.pending.clear();
  return ok;
}

uint32_t luTfFileWrite(LuTfFileRecord& file, LuTfMessageReporter* reporter, const void* buffer, uint32_t length) {
  if (!file.isOpen()) return 0;
  if (!file.bufferWrites) return writeThrough(file, reporter, buffer, length);
  if (file.pending.size() + length > kLuTfFileWriteBuffer) {
    if (!luTfFileFlush(file, reporter)) return 0;
    if (length >= kLuTfFileWriteBuffer) return writeThrough(file, reporter, buffer, length);
  }
  if (file.pending.capacity() < kLuTfFileWriteBuffer) file.pending.reserve(kLuTfFileWriteBuffer);
  file.pending.append(static_cast<const char*>(buffer), length);
  return length;
}

bool luTfFileRead(LuTfFileRecord& file, LuTfMessageReporter* reporter, void* buffer, uint32_t length,
                  uint32_t* bytesRead) {
  if (!file.isOpen()) return false;
  if (!luTfFileFlush(file, reporter)) return false;
  uint32_t count = 0;
  const bool ok = hcy::files().read(file.handle, buffer, length, &count);
  if (bytesRead) *bytesRead = count;
  if (ok) return true;
  const uint32_t code = hcy::lastError();
  traceFailure("ReadFile", code);
  reportFailure(reporter, file, file.name, code);
  return false;
}

bool luTfFileExists(const void* /*unused*/, const char16_t* name) {
  hcy::FileAttributes attributes;
  return hcy::files().attributes(name ? name : u"", &attributes);
}

uint32_t luTfFileSeek(LuTfFileRecord& file, int32_t distance, uint32_t moveMethod, LuTfMessageReporter* reporter) {
  if (!file.isOpen()) return 0;
  if (!luTfFileFlush(file, reporter)) return kLuTfInvalidFilePosition;
  auto& files = hcy::files();
  // The target is worked out first, so that a position the 32-bit result cannot hold fails before the
  // file pointer moves.
  int64_t origin = 0;
  if (moveMethod == hcy::kFileCurrent) {
    uint64_t at;
    if (!files.seek(file.handle, 0, hcy::kFileCurrent, &at)) return fail32("SetFilePointer", hcy::lastError());
    origin = static_cast<int64_t>(at);
  } else if (moveMethod == hcy::kFileEnd) {
    uint64_t size;
    if (!files.size(file.handle, &size)) return fail32("SetFilePointer", hcy::lastError());
    origin = static_cast<int64_t>(size);
  } else if (moveMethod != hcy::kFileBegin) {
    return fail32("SetFilePointer", hcy::kErrorInvalidParameter);
  }
  const int64_t target = origin + distance;
  if (target < 0) return fail32("SetFilePointer", hcy::kErrorNegativeSeek);
  if (static_cast<uint64_t>(target) > kLargest32BitPosition)
    return fail32("SetFilePointer", hcy::kErrorInvalidParameter);
  uint64_t position;
  if (!files.seek(file.handle, target, hcy::kFileBegin, &position)) return fail32("SetFilePointer", hcy::lastError());
  return static_cast<uint32_t>(position);
}

uint32_t luTfFileTell(LuTfFileRecord& file) {
  if (!file.isOpen()) return 0;
  if (!luTfFileFlush(file, nullptr)) return kLuTfInvalidFilePosition;
  uint64_t position;
  if (!hcy::files().seek(file.handle, 0, hcy::kFileCurrent, &position))
    return fail32("GetFilePointer", hcy::lastError());
  if (position > kLargest32BitPosition) return fail32("GetFilePointer", hcy::kErrorInvalidParameter);
  return static_cast<uint32_t>(position);
}

bool luTfFileClose(LuTfFileRecord& file, LuTfMessageReporter* reporter) {
  const bool flushed = luTfFileFlush(file, reporter);
  if (file.isOpen()) hcy::files().close(file.handle);
  file.handle = hcy::kInvalidFileHandle;
  return flushed;
}
