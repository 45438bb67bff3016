/*
 * Gives a test private Windows and install folders plus module, file and clock objects it can
 * observe or make fail. Building a TestEnvironment creates both temporary folders, points two
 * environment variables at them, copies the build's install files across, and last creates the
 * service scopes over its own members. Destruction undoes this in reverse, so code under test
 * should run only while the environment lives.
 */
#include "tests/support/test_environment.hpp"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/service.hpp"
#include "platform/utf.hpp"
#include "platform/win32_error.hpp"

namespace hcy::test {

namespace {

// Turns "HCYDBMSG.DLL" into "hcydbmsg.cat"; a name without the suffix is only lowercased and
// extended.
std::string catalogueName(const std::string& module) {
  std::string name = module;
  if (name.size() > 4 && (name.substr(name.size() - 4) == ".DLL" || name.substr(name.size() - 4) == ".dll")) {
    name.resize(name.size() - 4);
  }
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + ".cat";
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "hcytest.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload reports failure without throwing, which matters inside a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::u16string TempFolder::widePath() const {
  return fromUtf8(path_) + u"/";
}

void TempFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream(file(name), std::ios::binary) << content;
}

void TempFolder::append(const std::string& name, const std::string& content) const {
  std::ofstream(file(name), std::ios::binary | std::ios::app) << content;
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempFolder::remove(const std::string& name) const {
  std::error_code ec;
  std::filesystem::remove(file(name), ec);
}

// Only the pointer to the name is kept, so the string must outlive this object; literals do.
ScopedEnvVar::ScopedEnvVar(const char* name, std::optional<std::string> value) : name_(name) {
  // The old value is copied before the change, since setenv may invalidate what getenv returned.
  if (const char* old = ::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnvVar::~ScopedEnvVar() {
  if (old_)
    ::setenv(name_, old_->c_str(), 1);
  else
    ::unsetenv(name_);
}

Module* CountingModules::load(std::u16string_view name) {
  // Recorded before the attempt, so names that fail to load are listed too, while openCount rises
  // only on success.
  loaded.emplace_back(name);
  Module* m = CatalogueModules::load(name);
  if (m) ++openCount;
  return m;
}

void CountingModules::free(Module* module) {
  if (module) --openCount;
  CatalogueModules::free(module);
}

bool FailingFiles::write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) {
  if (failWrites) {
    setLastError(kErrorDiskFull);
    return false;
  }
  return PosixFiles::write(file, buffer, length, bytesWritten);
}

struct TestEnvironment::Scopes {
  explicit Scopes(TestEnvironment& e) : modules(e.modules), files(e.files), clock(e.clock) {}
  ScopedService<Modules> modules;
  ScopedService<Files> files;
  ScopedService<Clock> clock;
};

static std::string buildInstallDir() {
  // An empty value counts as unset.
  const char* dir = ::getenv("HCY_INSTALL_DIR");
#ifdef HCY_BUILD_INSTALL_DIR
  // Cases registered with an environment of their own (such as the server cases) have the build's.
  if (!dir || !*dir) dir = HCY_BUILD_INSTALL_DIR;
#endif
  if (!dir || !*dir) throw std::runtime_error("HCY_INSTALL_DIR is not set");
  return dir;
}

TestEnvironment::TestEnvironment()
    : windowsEnv_("HCY_WINDOWS_DIR", windowsDir.path()),
      installEnv_("HCY_INSTALL_DIR",
                  [this] {
                    // Members initialise in declaration order: both folders already exist, and
                    // HCY_INSTALL_DIR still has its outer value here because installEnv_ sets it
                    // only after this lambda returns.
                    for (const auto& entry : std::filesystem::directory_iterator(buildInstallDir())) {
                      std::filesystem::copy_file(entry.path(),
                                                 installDir.file(entry.path().filename().string()));
                    }
                    return installDir.path();
                  }()),
      scopes_(new Scopes(*this)) {}

TestEnvironment::~TestEnvironment() {
  // The scopes refer to modules, files and clock, so they must go before those members are
  // destroyed.
  delete scopes_;
}

void TestEnvironment::ini(std::optional<std::string> content) const {
  if (content)
    windowsDir.write("HCYTFR.INI", *content);
  else
    windowsDir.remove("HCYTFR.INI");
}

void TestEnvironment::addText(const std::string& module, uint32_t id, const std::string& text) const {
  // The leading newline keeps the entry on its own line even if the catalogue lacks a final one:
  // id 7 with "Hi" appends "\n7 Hi\n".
  installDir.append(catalogueName(module), "\n" + std::to_string(id) + " " + text + "\n");
}

void TestEnvironment::removeCatalogue(const std::string& module) const {
  installDir.remove(catalogueName(module));
}

}  // namespace hcy::test
