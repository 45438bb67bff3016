#pragma once
// PDF files read back by poppler's command-line tools, as an independent reader of the pages we print.
#include <string>

#include "tests/support/commands.hpp"

namespace hcy::test {

// The text of a PDF file (page 0: every page) with its layout kept, as UTF-8. Pages end with '\f'.
inline std::string pdfText(const std::string& path, int page = 0) {
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return commandOutput("pdftotext -q -layout -enc UTF-8" + range + " '" + path + "' - 2>/dev/null");
}

// A line of pdfinfo ("Pages", "Title", ...) without its name; empty when missing.
inline std::string pdfInfo(const std::string& path, const std::string& key) {
  const std::string info = commandOutput("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find(key + ":");
  if (at == std::string::npos) return {};
  const size_t begin = info.find_first_not_of(' ', at + key.size() + 1);
  return info.substr(begin, info.find('\n', at) - begin);
}

}  // namespace hcy::test
