#pragma once
// Fakes of the kernel services for tests of the core service and the foundation: in-memory message
// catalogues and profile files, files under a temporary folder, a fixed clock.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/modules.hpp"
#include "platform/profile.hpp"
#include "platform/sync.hpp"

namespace hcy::test {

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::u16string widePath() const;  // ending with '/'
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// Message catalogues by module name (without case), loaded from .cat files or added by hand.
class FakeModules : public Modules {
 public:
  Module* load(std::u16string_view name) override;
  void free(Module* module) override;
  int loadString(Module* module, uint32_t id, char16_t* buffer, int capacity) override;
  bool text(Module* module, uint32_t id, std::u16string* out) override;
  bool installDirectory(std::u16string* out) override;

  // Reads every catalogue of the build's install directory (HCY_INSTALL_DIR).
  void loadInstalledCatalogues();
  void add(std::u16string_view module, uint32_t id, std::u16string_view text);
  void remove(std::u16string_view module);  // the module cannot be loaded any more

  std::u16string installDir = u"/opt/hcy/share/";
  bool installDirFails = false;
  std::vector<std::u16string> loaded;  // every name load was called with
  int openCount = 0;                   // loads not yet freed

 private:
  std::map<std::u16string, std::map<uint32_t, std::u16string>> catalogues_;
};

// Profile files in memory, by file name without case; Windows semantics for what the tests use.
class FakeProfile : public Profile {
 public:
  uint32_t getString(const char16_t* section, const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                     uint32_t capacity, std::u16string_view file) override;
  uint32_t getInt(const char16_t* section, const char16_t* key, int32_t defaultValue,
                  std::u16string_view file) override;
  uint32_t getSection(const char16_t* section, char16_t* buffer, uint32_t capacity, std::u16string_view file) override;
  bool writeString(const char16_t* section, const char16_t* key, const char16_t* value,
                   std::u16string_view file) override;

  // Replaces the file with an INI text ("[section]\nkey=value\n...").
  void setFile(std::u16string_view file, std::string_view content);
  void removeFile(std::u16string_view file);

 private:
  using Section = std::vector<std::pair<std::u16string, std::u16string>>;
  using File = std::vector<std::pair<std::u16string, Section>>;
  File* find(std::u16string_view file);
  std::mutex mutex_;
  std::map<std::u16string, File> files_;
};

// Files of the real file system; the Windows directory is a folder of the test.
class FakeFiles : public Files {
 public:
  explicit FakeFiles(std::u16string windowsDir) : windowsDir_(std::move(windowsDir)) {}
  FileHandle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) override;
  bool read(FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) override;
  bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) override;
  bool seek(FileHandle file, int64_t distance, uint32_t method, uint64_t* position) override;
  bool setEndOfFile(FileHandle) override { return false; }
  bool size(FileHandle, uint64_t*) override { return false; }
  bool flush(FileHandle) override { return true; }
  bool close(FileHandle file) override;
  bool attributes(std::u16string_view path, FileAttributes* out) override;
  bool remove(std::u16string_view path) override;
  bool move(std::u16string_view, std::u16string_view, bool) override { return false; }
  bool createDirectory(std::u16string_view path) override;
  bool createTempFile(std::u16string_view, std::u16string_view, std::u16string*) override { return false; }
  std::u16string tempDirectory() override { return u"/tmp/"; }
  std::u16string windowsDirectory() override { return windowsDir_; }
  bool nativePath(std::u16string_view path, std::string* native) override;

  bool failWrites = false;

 private:
  std::u16string windowsDir_;
};

// Windows-1252 and 850 as Latin-1 (what the tests use), UTF-8 and UTF-16.
class FakeCodePages : public CodePages {
 public:
  uint32_t ansiCodePage() override { return ansi; }
  uint32_t oemCodePage() override { return oem; }
  bool isValid(uint32_t codePage) override;
  uint32_t maxCharSize(uint32_t codePage) override;
  bool isLeadByte(uint32_t, uint8_t) override { return false; }
  bool toUtf16(uint32_t codePage, std::string_view bytes, std::u16string* out, bool strict) override;
  bool fromUtf16(uint32_t codePage, std::u16string_view text, std::string* out, bool* usedDefault) override;

  uint32_t ansi = 1252;
  uint32_t oem = 850;
};

class FakeClock : public Clock {
 public:
  LocalTime localTime() override { return now; }
  uint64_t tickCountMs() override { return 0; }
  LocalTime now{2024, 3, 2, 5, 13, 14, 15, 234};
};

class FakeSync : public Sync {
 public:
  Handle createEvent(bool manualReset, bool initiallySet) override;
  bool setEvent(Handle) override { return true; }
  bool resetEvent(Handle) override { return true; }
  Handle createThread(std::function<uint32_t()>) override { return nullptr; }
  bool exitCode(Handle, uint32_t*) override { return false; }
  uint32_t wait(Handle, uint32_t) override { return kWaitFailed; }
  uint32_t waitAny(const Handle*, uint32_t, uint32_t) override { return kWaitFailed; }
  bool closeHandle(Handle object) override;
  void sleep(uint32_t) override {}
  uint32_t currentThreadId() override { return 1; }

  std::set<Handle> open;

 private:
  std::vector<std::unique_ptr<int>> storage_;
};

// Installs all of the fakes above for the lifetime of the object.
class FakeKernel {
 public:
  FakeKernel();
  ~FakeKernel();
  TempDir windowsDir;
  FakeModules modules;
  FakeProfile profile;
  FakeFiles files;
  FakeCodePages codePages;
  FakeClock clock;
  FakeSync sync;

 private:
  struct Scopes;
  std::unique_ptr<Scopes> scopes_;
};

}  // namespace hcy::test
