// Runs a harness without a fuzzer: "--seeds FOLDER" writes the harness's seeds there; every other
// argument is a file or a folder of inputs, each handed to the harness once, in name order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  hcy::fuzz::setUp();
  size_t inputs = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
      fs::create_directories(argv[++i]);
      hcyFuzzWriteSeeds(argv[i]);
      continue;
    }
    std::vector<fs::path> files;
    if (!fs::exists(argv[i])) continue;  // a harness that never found a fault has no corpus folder yet
    if (fs::is_directory(argv[i])) {
      for (const auto& e : fs::directory_iterator(argv[i]))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string bytes = hcy::fuzz::readNative(f.string());
      std::fprintf(stderr, "%s\n", f.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  std::printf("%zu inputs replayed\n", inputs);
  return 0;
}
