#pragma once
// Saved request files of every kind the library reads, run one after the other.
#include <string>
#include <vector>

namespace hcytransfer {

// Runs each file in order and stops at the first one that fails or is stopped. With a password (may be
// empty) each request signs on as its own user with it. The exit status.
int runRequestFiles(const std::vector<std::string>& files, const std::string& password);

}  // namespace hcytransfer
