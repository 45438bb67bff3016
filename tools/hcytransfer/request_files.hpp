#pragma once
// Saved request files of every kind the library reads, run one after the other.
#include <string>
#include <vector>

namespace hcytransfer {

// Runs each file in order and stops at the first one that fails or is stopped. The exit status.
int runRequestFiles(const std::vector<std::string>& files);

}  // namespace hcytransfer
