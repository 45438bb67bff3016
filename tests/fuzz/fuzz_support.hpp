#pragma once
// What every harness needs: a scratch folder of its own process, the input written there as the file a
// reader opens, the library attached once, and an API-mode reporter whose messages go with it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/message_reporter.hpp"

namespace hcy::fuzz {

// Attaches the library and sets up the folders it reads at attach; idempotent.
void setUp();

// The native and the library's path of a file in the process's scratch folder.
std::string nativePath(std::string_view name);
std::u16string libraryPath(std::string_view name);

// Writes the bytes as the named scratch file and returns its library path.
std::u16string writeInput(std::string_view name, const uint8_t* data, size_t size);
std::string readNative(const std::string& path);
void writeNative(const std::string& path, std::string_view bytes);

// An API-mode reporter with an error handle of its own, released with it.
class Reporter {
 public:
  Reporter();
  ~Reporter();
  LuTfMessageReporter* get() { return reporter_.get(); }

 private:
  uint32_t handle_ = 0;
  std::unique_ptr<LuTfMessageReporter> reporter_;
};

// Stops the run with a message: the reader broke a promise its callers rely on.
[[noreturn]] void broken(const char* what);

}  // namespace hcy::fuzz

// Each harness defines both: the fuzzer's entry, and the seeds, small files the library writes itself,
// into a folder (one file each).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void hcyFuzzWriteSeeds(const std::string& folder);
