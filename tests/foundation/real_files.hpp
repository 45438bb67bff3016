#pragma once
// The real file service for foundation tests that work on files in a temporary folder; only its Windows
// directory (where the history log goes) is the test's.
#include <string>
#include <utility>

#include "services/os/files.hpp"

namespace hcy::test {

class RealFiles : public PosixFiles {
 public:
  explicit RealFiles(std::u16string windowsDir) : windowsDir_(std::move(windowsDir)) {}
  std::u16string windowsDirectory() override { return windowsDir_; }

 private:
  std::u16string windowsDir_;
};

}  // namespace hcy::test
