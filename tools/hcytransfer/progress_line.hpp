#pragma once
// The progress line of a running transfer.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace hcytransfer {

// The progress line: rows so far and rows per second, rewritten in place on a terminal; nothing when
// standard error is not a terminal.
class ProgressLine {
 public:
  ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
  void show(uint32_t rows) {
    if (!terminal_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? rows / seconds : 0;
    std::fprintf(stderr, "\r%u rows, %.0f rows/s\033[K", rows, rate);
    std::fflush(stderr);
    shown_ = true;
  }
  // Ends the line, so that messages begin on a line of their own.
  void end() {
    if (!shown_) return;
    std::fputc('\n', stderr);
    shown_ = false;
  }

 private:
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace hcytransfer
