#pragma once
// What the command tells its user: the library's messages from the error handle and its own, all on
// standard error, and the exit status they add up to.
#include <cstdint>
#include <string>

#include "hcytfutl/error_handle.h"

namespace hcytransfer {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWarnings = 1;  // done, with warnings (row limit, cut values, ...)
inline constexpr int kExitFailure = 2;   // not done, or bad input
inline constexpr int kExitStopped = 3;   // stopped by Ctrl-C (SIGINT or SIGTERM)

// The worse of two statuses: a stop outranks a failure, a failure warnings.
int worse(int a, int b);

// A message of the command itself: "hcytransfer: error: <text>".
void toolError(const std::string& text);
void toolWarning(const std::string& text);
void toolNote(const std::string& text);

// The caller's error handle of one transfer.
class ErrorHandle {
 public:
  ErrorHandle();
  ~ErrorHandle();
  ErrorHandle(const ErrorHandle&) = delete;
  ErrorHandle& operator=(const ErrorHandle&) = delete;

  HcyErrorHandle get() const { return handle_; }
  // Writes every message held, "hcytransfer: error|warning <file> <id>: <text>", and empties the handle.
  // The highest class written: 0 none, 1 warnings, 2 errors.
  uint32_t flush();

 private:
  HcyErrorHandle handle_ = 0;
};

}  // namespace hcytransfer
