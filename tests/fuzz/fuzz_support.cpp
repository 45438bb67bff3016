/*
 * Gives a fuzz run one temporary folder and passes files between the harness and the library
 * through it. The folder is made on first use, and both kinds of path are built from it, so a file
 * written natively is the one the library opens. setUp must run before other library calls, since
 * it sets the environment and then attaches. A failed step here ends the process through broken.
 */
#include "tests/fuzz/fuzz_support.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/globals.hpp"
#include "platform/core.hpp"
#include "platform/utf.hpp"

namespace hcy::fuzz {
namespace {

// mkdtemp replaces the X's inside templ itself, so the string returned is the name of the folder
// made.
const std::string& scratch() {
  static const std::string folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-fuzz-XXXXXX").string();
    if (!::mkdtemp(templ.data())) broken("no scratch folder");
    return templ;
  }();
  return folder;
}

}  // namespace

void setUp() {
  // The static's initialiser runs once, so later calls cost nothing. Variables set with 0 as the
  // last argument keep a value the caller's environment already has; the two folders are always
  // replaced.
  static const bool done = [] {
    // The catalogues of the build tree, and a Windows directory of the run's own.
    ::setenv("HCY_INSTALL_DIR", HCY_BUILD_INSTALL_DIR, 0);
    const std::string windows = scratch() + "/windows";
    std::filesystem::create_directories(windows);
    ::setenv("HCY_WINDOWS_DIR", windows.c_str(), 1);
    const std::string host = scratch() + "/host";
    std::filesystem::create_directories(host);
    ::setenv("HCY_HOST_DIR", host.c_str(), 1);
    ::setenv("HCY_ANSI_CODEPAGE", "1252", 0);
    ::setenv("HCY_OEM_CODEPAGE", "850", 0);
    if (!luTfProcessAttach()) broken("the library does not attach");
    // The folder goes when the run ends, however many inputs it took.
    std::atexit([] {
      // scratch() was built before this handler was registered, so its string still exists when
      // the handler runs. The error code keeps a failed removal from throwing at exit.
      std::error_code ec;
      std::filesystem::remove_all(scratch(), ec);
    });
    return true;
  }();
  (void)done;
}

std::string nativePath(std::string_view name) { return scratch() + "/" + std::string(name); }

std::u16string libraryPath(std::string_view name) { return fromUtf8(nativePath(name)); }

std::u16string writeInput(std::string_view name, const uint8_t* data, size_t size) {
  writeNative(nativePath(name), std::string_view(reinterpret_cast<const char*>(data), size));
  return libraryPath(name);
}

std::string readNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeNative(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) broken("the input cannot be written");
}

Reporter::Reporter() {
  if (core().createErrorHandle(&handle_) != 0) broken("no error handle");
  reporter_ = std::make_unique<LuTfMessageReporter>(kLuTfModeApi, 0, handle_);
}

Reporter::~Reporter() {
  // Reset by hand because members are destroyed after this body, when the handle given to the
  // reporter would already be deleted.
  reporter_.reset();
  core().deleteErrorHandle(handle_);
}

void broken(const char* what) {
  std::fprintf(stderr, "hcy fuzz: %s\n", what);
  // abort skips the exit handlers, so the scratch folder and its last input stay on disk.
  std::abort();
}

}  // namespace hcy::fuzz
