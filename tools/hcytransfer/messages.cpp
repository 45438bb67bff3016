/*
 * Prints the command's messages on standard error and turns the library's error handle into such
 * lines plus one severity. ErrorHandle owns a library handle for its lifetime; flush reads each
 * message's class, id and texts, prints them through the same line helper as toolError, and clears
 * the handle so that nothing is printed twice.
 */
#include "hcytransfer/messages.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hcytransfer/utf.hpp"

namespace hcytransfer {

namespace {

// Orders the statuses for worse(); other values rank with success.
int rank(int status) {
  switch (status) {
    case kExitStopped: return 3;
    case kExitFailure: return 2;
    case kExitWarnings: return 1;
    default: return 0;
  }
}

void line(const char* kind, const std::string& text) {
  std::fprintf(stderr, "hcytransfer: %s: %s\n", kind, text.c_str());
}

// A text of the handle, grown until it fits.
std::string handleText(HcyErrorHandle handle, uint32_t index, bool file) {
  std::vector<char16_t> buffer(256);
  for (int tries = 0; tries < 2; ++tries) {
    // On 122 the call's length sizes the second try, plus one for the terminator. Other codes give
    // an empty text at once.
    uint32_t length = 0;
    const uint32_t rc = file ? hcyErrorHandleMessageFile(handle, index, buffer.data(),
                                                         static_cast<uint32_t>(buffer.size()), &length)
                             : hcyErrorHandleText(handle, index, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                  &length);
    if (rc == 0) return toUtf8(std::u16string(buffer.data()));
    if (rc != 122) return {};
    buffer.assign(length + 1, u'\0');
  }
  return {};
}

}  // namespace

int worse(int a, int b) { return rank(a) >= rank(b) ? a : b; }

void toolError(const std::string& text) { line("error", text); }
void toolWarning(const std::string& text) { line("warning", text); }
void toolNote(const std::string& text) { std::fprintf(stderr, "hcytransfer: %s\n", text.c_str()); }

ErrorHandle::ErrorHandle() {
  // A handle of 0 marks a failed creation; flush then reports 0 and the destructor deletes
  // nothing.
  if (hcyErrorHandleCreate(&handle_) != 0) handle_ = 0;
}

ErrorHandle::~ErrorHandle() {
  if (handle_) hcyErrorHandleDelete(handle_);
}

uint32_t ErrorHandle::flush() {
  uint32_t count = 0, highest = 0;
  if (!handle_ || hcyErrorHandleCount(handle_, &count) != 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Set before the calls, so a class that cannot be read counts as an error.
    uint32_t messageClass = 2, id = 0;
    hcyErrorHandleClass(handle_, i, &messageClass);
    hcyErrorHandleMessageId(handle_, i, &id);
    const bool warning = messageClass == 1;
    highest = std::max(highest, warning ? 1u : 2u);
    std::string text = handleText(handle_, i, false);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::string kind = warning ? "warning" : "error";
    if (id != 0) {
      const std::string file = handleText(handle_, i, true);
      // Id 403 of file F gives "error F 403"; without a file name, "error 403".
      kind += " " + (file.empty() ? std::string() : file + " ") + std::to_string(id);
    }
    line(kind.c_str(), text);
  }
  hcyErrorHandleClear(handle_);
  return highest;
}

}  // namespace hcytransfer
