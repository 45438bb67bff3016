#pragma once
// Outside programs the tests run as independent readers of the files we write.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hcy::test {

// The standard output of a shell command.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The exit status (-1 for a signal) and both outputs of a program run in a folder with standard input empty.
struct CommandOutcome {
  int status = -1;
  std::string out, err;
};
inline CommandOutcome runInFolder(const std::string& dir, const std::string& commandLine) {
  const std::string cmd = "cd " + dir + " && " + commandLine + " < /dev/null > out.txt 2> err.txt";
  CommandOutcome r;
  const int st = std::system(cmd.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  const auto read = [&](const char* name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  r.out = read("out.txt");
  r.err = read("err.txt");
  return r;
}

inline bool haveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Copies a file another program wrote (tests/data/other_writers, made by its make.sh) to `to`, so
// that reading it needs no other program at test time.
inline void copyOtherWritersFile(const std::string& name, const std::string& to) {
  std::filesystem::copy_file(std::string(HCY_TEST_DATA_DIR) + "/other_writers/" + name, to,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace hcy::test
