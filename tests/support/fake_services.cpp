#include "tests/support/fake_services.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/utf.hpp"
#include "platform/win32_error.hpp"

namespace hcy::test {

namespace {

// Changes a to z alone, by subtracting 32, and leaves letters such as é as they are. Keys must go
// through it both when stored and when looked up, or they won't meet.
std::u16string fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

// Both kinds of slash count, so "C:\app/Texts.dll" gives "Texts.dll". A path without one comes
// back whole.
std::u16string baseName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Deletes depth first, because rmdir takes only an empty directory. Errors are ignored.
void removeTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // Following these two entries would lead back into the same directory or up into its parent.
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st{};
      // lstat looks at a link itself, so a link to a directory is unlinked and the tree it points
      // to is left alone.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(child);
      else unlink(child.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

struct Catalogue {
  std::map<uint32_t, std::u16string> texts;
};

}  // namespace

TempDir::TempDir() {
  std::string pattern = "/tmp/hcytest.XXXXXX";
  // mkdtemp writes the final name over the X characters in place, so pattern holds the real path
  // only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() { removeTree(path_); }

// The trailing slash lets a file name be appended directly.
std::u16string TempDir::widePath() const { return fromUtf8(path_) + u"/"; }

void TempDir::write(const std::string& name, const std::string& content) const {
  // The stream is a temporary that closes at the end of the statement, so the content is in the
  // file when the method returns.
  std::ofstream(file(name), std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Modules ---------------------------------------------------------------------------------------------

Module* FakeModules::load(std::u16string_view name) {
  // Every request is noted before the lookup, so tests see failed loads too.
  loaded.emplace_back(name);
  auto it = catalogues_.find(fold(baseName(name)));
  if (it == catalogues_.end() || installDirFails) {
    setLastError(kErrorModNotFound);
    return nullptr;
  }
  ++openCount;
  // The handle is the address of the module's text map, which text() casts back. Entries of a
  // std::map don't move when others are added, but remove() ends the life of this one, so no
  // handle to it may be used afterwards.
  return reinterpret_cast<Module*>(&it->second);
}

void FakeModules::free(Module* module) {
  // Nothing is released, since the map owns the texts. The count returns to 0 when each successful
  // load has been matched by a free.
  if (module) --openCount;
}

bool FakeModules::text(Module* module, uint32_t id, std::u16string* out) {
  if (!module) return false;
  const auto& texts = *reinterpret_cast<std::map<uint32_t, std::u16string>*>(module);
  auto it = texts.find(id);
  if (it == texts.end()) return false;
  // out may be null when the caller just wants to know whether the id exists.
  if (out) *out = it->second;
  return true;
}

int FakeModules::loadString(Module* module, uint32_t id, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  // Ends the buffer before the lookup, so an unknown id leaves an empty string and not old
  // content.
  buffer[0] = 0;
  std::u16string t;
  if (!text(module, id, &t)) return 0;
  // One place is kept for the final null: "Hello" with a capacity of 4 is stored as "Hel" and 3 is
  // returned.
  const size_t n = t.size() < static_cast<size_t>(capacity - 1) ? t.size() : static_cast<size_t>(capacity - 1);
  t.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

bool FakeModules::installDirectory(std::u16string* out) {
  if (installDirFails) {
    setLastError(kErrorPathNotFound);
    return false;
  }
  if (out) *out = installDir;
  return true;
}

void FakeModules::add(std::u16string_view module, uint32_t id, std::u16string_view text) {
  // The name is folded but not cut to its base name, so it must be given without a directory, or
  // load() won't find it. An id added twice keeps the later text.
  catalogues_[fold(module)][id] = std::u16string(text);
}

void FakeModules::remove(std::u16string_view module) { catalogues_.erase(fold(module)); }

// Reads each .cat file as lines of a number, a space and a text, and adds them to what is already
// there. A missing variable or directory throws, so a badly set up run stops early instead of
// failing on absent texts.
void FakeModules::loadInstalledCatalogues() {
  const char* dir = std::getenv("HCY_INSTALL_DIR");
  if (!dir) throw std::runtime_error("HCY_INSTALL_DIR is not set");
  DIR* d = opendir(dir);
  if (!d) throw std::runtime_error("install directory missing");
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The minimum of five characters requires a name before the ending.
    if (name.size() < 5 || name.substr(name.size() - 4) != ".cat") continue;
    // The file "texts.cat" provides the module "TEXTS.DLL", the folded form that load() looks for.
    const std::u16string module = fold(fromUtf8(name.substr(0, name.size() - 4)) + u".DLL");
    std::ifstream in(std::string(dir) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // In a line without a space, the whole line is the number and the text is empty.
      const size_t space = line.find(' ');
      const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(0, space)));
      std::string raw = space == std::string::npos ? "" : line.substr(space + 1), text;
      for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash followed by n, r or t gives that control character, and one followed by
        // anything else gives the character itself, so two backslashes give one. A single
        // backslash at the end of the line is kept.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
          const char c = raw[++i];
          text += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
          text += raw[i];
        }
      }
      catalogues_[module][id] = fromUtf8(text);
    }
  }
  closedir(d);
}

// Profile ---------------------------------------------------------------------------------------------

FakeProfile::File* FakeProfile::find(std::u16string_view file) {
  // Takes no lock: the caller must hold mutex_ and keep it for as long as it uses the returned
  // pointer.
  auto it = files_.find(fold(baseName(file)));
  return it == files_.end() ? nullptr : &it->second;
}

// Parses the content in file order and replaces the whole earlier entry of that base name. Blanks
// around names and values are kept.
void FakeProfile::setFile(std::u16string_view file, std::string_view content) {
  std::lock_guard lock(mutex_);
  File f;
  std::istringstream in{std::string(content)};
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF ending, which would otherwise become part of
    // the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // For "[ab]" the bracket is at 3, so two characters from position 1 are taken. Without a
      // closing bracket the rest of the line is the name.
      f.emplace_back(fromUtf8(line.substr(1, line.find(']') - 1)), Section{});
      continue;
    }
    // Keys before the first section have nowhere to go and are dropped.
    if (f.empty()) continue;
    // The first equals sign separates, so "a=b=c" gives the key a and the value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    f.back().second.emplace_back(fromUtf8(line.substr(0, eq)), fromUtf8(line.substr(eq + 1)));
  }
  files_[fold(baseName(file))] = std::move(f);
}

void FakeProfile::removeFile(std::u16string_view file) {
  std::lock_guard lock(mutex_);
  files_.erase(fold(baseName(file)));
}

// A null section lists the section names, a null key lists the keys of the section, and otherwise
// one value is copied. A missing file, section or key is no error: lists come back empty and
// values fall back to the default.
uint32_t FakeProfile::getString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                char16_t* buffer, uint32_t capacity, std::u16string_view file) {
  std::lock_guard lock(mutex_);
  if (!buffer || capacity == 0) return 0;
  File* f = find(file);
  // Writes the names one after another, each ended by a null, with one more null to end the list.
  // The returned length leaves out that last null.
  auto copyList = [&](const std::vector<std::u16string>& names) -> uint32_t {
    std::u16string list;
    for (const auto& n : names) list += n + u'\0';
    if (capacity < 2) {
      buffer[0] = 0;
      return 0;
    }
    // Cuts the list so that it still ends in two nulls. The names "ab" and "cd" need 7 places;
    // with a capacity of 6, "ab", a null and "c" are kept, two nulls follow, and the result is 4.
    if (list.size() + 1 > capacity) {
      list.resize(capacity - 2);
      list += u'\0';
      list.copy(buffer, list.size());
      buffer[capacity - 1] = 0;
      return capacity - 2;
    }
    list.copy(buffer, list.size());
    buffer[list.size()] = 0;
    // An empty list also gets its two nulls, so a caller that steps from name to name stops at
    // once.
    if (list.empty() && capacity > 1) buffer[1] = 0;
    return static_cast<uint32_t>(list.size());
  };
  if (!section) {
    std::vector<std::u16string> names;
    if (f) for (auto& s : *f) names.push_back(s.first);
    return copyList(names);
  }
  const Section* sec = nullptr;
  if (f) {
    for (auto& s : *f) {
      if (fold(s.first) == fold(section)) {
        sec = &s.second;
        break;
      }
    }
  }
  if (!key) {
    std::vector<std::u16string> names;
    if (sec) for (auto& kv : *sec) names.push_back(kv.first);
    return copyList(names);
  }
  std::u16string value = defaultValue ? defaultValue : u"";
  if (sec) {
    for (auto& kv : *sec) {
      // The first match wins when a key is repeated. A key that exists with an empty value yields
      // that empty value, not the default.
      if (fold(kv.first) == fold(key)) {
        value = kv.second;
        break;
      }
    }
  }
  // capacity was checked to be above 0, so the subtraction can't wrap. A cut value returns
  // capacity - 1.
  const size_t n = value.size() < capacity - 1 ? value.size() : capacity - 1;
  value.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<uint32_t>(n);
}

uint32_t FakeProfile::getInt(const char16_t* section, const char16_t* key, int32_t defaultValue,
                             std::u16string_view file) {
  char16_t buffer[64];
  // getString takes the lock itself. A length of 0 means a missing or an empty value, and both
  // give the default.
  if (getString(section, key, u"", buffer, 64, file) == 0) return static_cast<uint32_t>(defaultValue);
  const std::string text = toUtf8(buffer);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A sign without a digit after it, or text that starts otherwise, gives the default.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return static_cast<uint32_t>(defaultValue);
  int64_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
  // Reading stops at the first character that is no digit, so "12abc" gives 12. "-12" comes back
  // as 4294967284, which is -12 again once cast to int32_t.
  return static_cast<uint32_t>(negative ? -v : v);
}

uint32_t FakeProfile::getSection(const char16_t*, char16_t* buffer, uint32_t capacity, std::u16string_view) {
  if (buffer && capacity) buffer[0] = 0;
  return 0;
}

bool FakeProfile::writeString(const char16_t* section, const char16_t* key, const char16_t* value,
                              std::u16string_view file) {
  std::lock_guard lock(mutex_);
  // Creates the file entry if there is none, so a write to an unknown file succeeds. section, key
  // and value must not be null, because strings are built from them.
  File& f = files_[fold(baseName(file))];
  Section* sec = nullptr;
  for (auto& s : f) {
    if (fold(s.first) == fold(section)) sec = &s.second;
  }
  if (!sec) {
    f.emplace_back(section, Section{});
    // Taken only after the append, so the pointer is right even if growing moved the sections.
    sec = &f.back().second;
  }
  for (auto& kv : *sec) {
    if (fold(kv.first) == fold(key)) {
      // Replaced in place, so the key keeps its position in later listings.
      kv.second = value;
      return true;
    }
  }
  sec->emplace_back(key, value);
  return true;
}

// Files -----------------------------------------------------------------------------------------------

bool FakeFiles::nativePath(std::u16string_view path, std::string* native) {
  // Turns backslashes into slashes and does nothing else, so drive letters are not mapped. It
  // can't fail, which is why the callers below ignore its result.
  std::string p = toUtf8(path);
  for (auto& c : p) {
    if (c == '\\') c = '/';
  }
  *native = p;
  return true;
}

FileHandle FakeFiles::open(std::u16string_view path, uint32_t access, uint32_t, uint32_t disposition) {
  std::string p;
  nativePath(path, &p);
  int flags = (access & kGenericWrite) ? ((access & kGenericRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  // Any disposition other than these three needs an existing file. The share mode has no name
  // because it is ignored.
  if (disposition == kCreateAlways) flags |= O_CREAT | O_TRUNC;
  if (disposition == kOpenAlways) flags |= O_CREAT;
  if (disposition == kCreateNew) flags |= O_CREAT | O_EXCL;
  const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A name that doesn't exist is reported as a missing path if write access was asked for and as
    // a missing file otherwise. Every other cause, such as kCreateNew on an existing file, becomes
    // access denied.
    setLastError(errno == ENOENT ? (access & kGenericWrite ? kErrorPathNotFound : kErrorFileNotFound) : kErrorAccessDenied);
    return kInvalidFileHandle;
  }
  // The handle is the descriptor itself, so the methods below just cast it back.
  return fd;
}

bool FakeFiles::read(FileHandle file, void* buffer, uint32_t length, uint32_t* bytesRead) {
  // At the end of the file this gives 0, which counts as success with 0 bytes read.
  const ssize_t n = ::read(static_cast<int>(file), buffer, length);
  if (n < 0) return setLastError(kErrorInvalidHandle), false;
  if (bytesRead) *bytesRead = static_cast<uint32_t>(n);
  return true;
}

bool FakeFiles::write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) {
  // Lets a test play a full disk: the file is not touched and bytesWritten is not set.
  if (failWrites) return setLastError(kErrorDiskFull), false;
  const ssize_t n = ::write(static_cast<int>(file), buffer, length);
  if (n < 0) return setLastError(kErrorInvalidHandle), false;
  if (bytesWritten) *bytesWritten = static_cast<uint32_t>(n);
  return true;
}

bool FakeFiles::seek(FileHandle file, int64_t distance, uint32_t method, uint64_t* position) {
  // Any method other than end or current counts from the start of the file.
  const int whence = method == kFileEnd ? SEEK_END : method == kFileCurrent ? SEEK_CUR : SEEK_SET;
  const off_t at = ::lseek(static_cast<int>(file), distance, whence);
  if (at < 0) return setLastError(kErrorNegativeSeek), false;
  if (position) *position = static_cast<uint64_t>(at);
  return true;
}

bool FakeFiles::close(FileHandle file) { return ::close(static_cast<int>(file)) == 0; }

bool FakeFiles::attributes(std::u16string_view path, FileAttributes* out) {
  std::string p;
  nativePath(path, &p);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return setLastError(kErrorFileNotFound), false;
  if (out) *out = FileAttributes{true, S_ISDIR(st.st_mode), false, static_cast<uint64_t>(st.st_size)};
  return true;
}

bool FakeFiles::remove(std::u16string_view path) {
  std::string p;
  nativePath(path, &p);
  return ::unlink(p.c_str()) == 0;
}

bool FakeFiles::createDirectory(std::u16string_view path) {
  std::string p;
  nativePath(path, &p);
  return ::mkdir(p.c_str(), 0700) == 0;
}

// Code pages ------------------------------------------------------------------------------------------

bool FakeCodePages::isValid(uint32_t codePage) {
  // 0 and 1 are valid because they stand for the ansi and oem settings, which the other methods
  // put in their place before use.
  return codePage == 0 || codePage == 1 || codePage == 1252 || codePage == 850 || codePage == 437 ||
         codePage == 65001 || codePage == 1200 || codePage == 1201 || codePage == 37;
}

uint32_t FakeCodePages::maxCharSize(uint32_t codePage) {
  if (codePage == 0) codePage = ansi;
  if (codePage == 1) codePage = oem;
  // An unknown page gives 0.
  return codePage == 65001 ? 4 : codePage == 1200 || codePage == 1201 ? 2 : isValid(codePage) ? 1 : 0;
}

bool FakeCodePages::toUtf16(uint32_t codePage, std::string_view bytes, std::u16string* out, bool) {
  if (codePage == 0) codePage = ansi;
  if (codePage == 1) codePage = oem;
  if (codePage == 65001) {
    *out = fromUtf8(bytes);
    return true;
  }
  // Checked before out is cleared, so a refused page leaves the caller's string as it was.
  if (!isValid(codePage)) return setLastError(kErrorInvalidParameter), false;
  out->clear();
  // There are no tables: each byte becomes the code point of the same number, so 0x82 gives U+0082
  // in page 850 too. Tests that need real mappings can't use this class.
  for (unsigned char b : bytes) *out += static_cast<char16_t>(b);
  return true;
}

bool FakeCodePages::fromUtf16(uint32_t codePage, std::u16string_view text, std::string* out, bool* usedDefault) {
  if (codePage == 0) codePage = ansi;
  if (codePage == 1) codePage = oem;
  // Cleared first, so the flag is also defined for UTF-8 and for a refused page.
  if (usedDefault) *usedDefault = false;
  if (codePage == 65001) {
    *out = toUtf8(text);
    return true;
  }
  if (!isValid(codePage)) return setLastError(kErrorInvalidParameter), false;
  out->clear();
  for (char16_t c : text) {
    // The reverse of toUtf16: U+00E9 becomes the byte E9, while U+4E2D doesn't fit, becomes "?"
    // and sets the flag.
    if (c < 0x100) {
      *out += static_cast<char>(c);
    } else {
      *out += '?';
      if (usedDefault) *usedDefault = true;
    }
  }
  return true;
}

// Sync ------------------------------------------------------------------------------------------------

Handle FakeSync::createEvent(bool, bool) {
  // The int serves just as a unique address. storage_ keeps it after the handle is closed, so no
  // later event gets the same handle and a stale one can't pass as open.
  storage_.push_back(std::make_unique<int>(0));
  open.insert(storage_.back().get());
  return storage_.back().get();
}

// False for a handle that is unknown or already closed. What remains in open was never closed.
bool FakeSync::closeHandle(Handle object) { return open.erase(object) != 0; }

// Kernel ----------------------------------------------------------------------------------------------

struct FakeKernel::Scopes {
  Scopes(FakeKernel& k)
      : modules(k.modules), profile(k.profile), files(k.files), codePages(k.codePages), clock(k.clock), sync(k.sync) {}
  // These refer to the kernel's own members, so they must be gone before those members are
  // destroyed.
  ScopedService<Modules> modules;
  ScopedService<Profile> profile;
  ScopedService<Files> files;
  ScopedService<CodePages> codePages;
  ScopedService<Clock> clock;
  ScopedService<Sync> sync;
};

// files needs the path of windowsDir, which therefore has to be constructed before it. The scopes
// bind to the services, and the catalogues are read last; if that throws, the members built so far
// are undone.
FakeKernel::FakeKernel() : files(windowsDir.widePath()), scopes_(std::make_unique<Scopes>(*this)) {
  modules.loadInstalledCatalogues();
}

// Defined here because destroying the unique_ptr needs the complete Scopes type.
FakeKernel::~FakeKernel() = default;

}  // namespace hcy::test
