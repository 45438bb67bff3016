#pragma once
// A test's own Windows directory and install directory (a copy of the build's message catalogues), on
// the real kernel services, with a clock that stands still and seams to make loads and writes fail.
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "services/os/files.hpp"
#include "services/os/modules.hpp"

namespace hcy::test {

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::u16string widePath() const;  // ending with '/'
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  void append(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;  // empty when missing
  void remove(const std::string& name) const;

 private:
  std::string path_;
};

// Sets (or with nullopt removes) an environment variable for the lifetime of the object.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, std::optional<std::string> value);
  ~ScopedEnvVar();
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The modules of the install directory, with every name asked for and the loads not yet freed.
class CountingModules : public CatalogueModules {
 public:
  Module* load(std::u16string_view name) override;
  void free(Module* module) override;
  std::vector<std::u16string> loaded;
  int openCount = 0;
};

// The file service; writes fail with error 112 while failWrites is set.
class FailingFiles : public PosixFiles {
 public:
  bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) override;
  bool failWrites = false;
};

class FixedClock : public Clock {
 public:
  LocalTime localTime() override { return now; }
  uint64_t tickCountMs() override { return 0; }
  LocalTime now{2024, 3, 2, 5, 13, 14, 15, 234};
};

class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();

  // "HCYTFR.INI" of the Windows directory; nullopt removes it.
  void ini(std::optional<std::string> content) const;
  // A line "<id> <text>" added to the catalogue of a module ("HCYDBMSG.DLL"), or the catalogue removed.
  void addText(const std::string& module, uint32_t id, const std::string& text) const;
  void removeCatalogue(const std::string& module) const;
  std::string windowsFile(const std::string& name) const { return windowsDir.read(name); }
  std::u16string installPath() const { return installDir.widePath(); }

  TempFolder windowsDir;
  TempFolder installDir;
  CountingModules modules;
  FailingFiles files;
  FixedClock clock;

 private:
  ScopedEnvVar windowsEnv_;
  ScopedEnvVar installEnv_;
  struct Scopes;
  Scopes* scopes_;
};

}  // namespace hcy::test
