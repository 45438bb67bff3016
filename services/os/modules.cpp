/*
 * Finds message catalogues in the install directory, parses them into maps from id to text and
 * hands them out as counted Module pointers. load turns a name into the path of a .cat file and
 * returns the object already loaded for it, or reads a new one. text and loadString look up ids,
 * and free drops one reference. mutex_ guards loaded_ and the counts, and a caller's pointer is
 * looked for in loaded_ before it is followed.
 */
#include "services/os/modules.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utf.hpp"
#include "platform/win32_error.hpp"
#include "services/os/fold.hpp"

namespace hcy {

class Module {
 public:
  std::string path;
  std::map<uint32_t, std::u16string> texts;
  // Starts at 1 for the load that creates the object; a later load of the same path adds one.
  int references = 1;
};

namespace {

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends to out, so on a failure part way the bytes read so far remain there and the result is
// false.
bool readWhole(const std::string& path, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char chunk[16384];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt the read before any data came; that is no error, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

// Where this code was loaded from: the shared library, or the program it is linked into.
std::string loadedFrom() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&loadedFrom), &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  char* real = ::realpath(info.dli_fname, nullptr);
  if (!real) return {};
  std::string path(real);
  ::free(real);
  return path;
}

}  // namespace

// Reads lines of a decimal id, one space or tab, then the text with its escapes. Lines that do not
// fit this form are skipped and do not fail the parse.
bool CatalogueModules::parseCatalogue(std::string_view content, std::map<uint32_t, std::u16string>* texts) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  while (!content.empty()) {
    const size_t eol = content.find('\n');
    std::string_view line = content.substr(0, eol);
    content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    uint64_t id = 0;
    // Stopping once id passes 32 bits keeps the 64-bit sum from overflowing: 4294967296 ends the
    // loop and the line is skipped below.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && id <= 0xFFFFFFFFu)
      id = id * 10 + static_cast<uint64_t>(line[i++] - '0');
    if (i == 0 || id > 0xFFFFFFFFu || (i < line.size() && line[i] != ' ' && line[i] != '\t')) continue;
    std::string text;
    // Starts after the single separator, so further blanks belong to the text. An id with nothing
    // after it gets an empty text.
    for (size_t k = i + 1; k < line.size(); ++k) {
      if (line[k] != '\\' || k + 1 == line.size()) {
        text += line[k];
        continue;
      }
      switch (line[++k]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        // An unknown escape keeps its backslash, so \q stays \q.
        default: text += '\\'; text += line[k];
      }
    }
    texts->emplace(static_cast<uint32_t>(id), fromUtf8(text));  // the first line of an id holds
  }
  return true;
}

CatalogueModules::~CatalogueModules() {
  for (auto& [path, module] : loaded_) delete module;
}

bool CatalogueModules::installDirectory(std::u16string* out) {
  if (!out) return false;
  std::string dir;
  if (const char* set = ::getenv("HCY_INSTALL_DIR"); set && *set) {
    // A variable that is set but names no directory makes the call fail; the search beside the
    // library is not tried then.
    dir = set;
    if (!isDirectory(dir)) dir.clear();
  } else if (const std::string self = loadedFrom(); !self.empty()) {
    // share/hcytfutl beside the library's folder, or one or two levels up (lib/, lib/<triplet>/).
    const std::string folder = self.substr(0, self.rfind('/'));
    for (const char* up : {"/", "/../", "/../../"}) {
      const std::string candidate = folder + up + "share/hcytfutl";
      if (isDirectory(candidate)) {
        char* real = ::realpath(candidate.c_str(), nullptr);
        dir = real ? real : candidate;
        ::free(real);
        break;
      }
    }
  }
  if (dir.empty()) {
    setLastError(kErrorPathNotFound);
    return false;
  }
  if (dir.back() != '/') dir += '/';
  *out = fromUtf8(dir);
  return true;
}

Module* CatalogueModules::load(std::u16string_view name) {
  // Only the last part of the name counts: modules come from the install directory and nowhere else.
  const size_t slash = name.find_last_of(u"\\/:");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  // The length test leaves a bare .dll alone, so removing the suffix cannot empty the name.
  if (name.size() > 4 && os::foldEquals(name.substr(name.size() - 4), u".DLL")) name.remove_suffix(4);
  std::u16string dirName;
  // The dot names are tested after the suffix is gone, so that ..dll, which shrinks to a single
  // dot, is refused too.
  if (name.empty() || name == u"." || name == u".." || name.find(u'\0') != std::u16string_view::npos ||
      !installDirectory(&dirName)) {
    setLastError(kErrorModNotFound);
    return nullptr;
  }
  const std::string dir = toUtf8(dirName);
  const std::string wanted = toUtf8(name) + ".cat";
  std::string found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string_view entry(e->d_name);
      // On a case-sensitive file system several entries can match; the smallest in byte order
      // wins, so the choice does not depend on the order readdir gives.
      if (os::foldEqualsUtf8(entry, wanted) && (found.empty() || entry < found)) found = std::string(entry);
    }
    ::closedir(d);
  }
  if (found.empty()) {
    setLastError(kErrorModNotFound);
    return nullptr;
  }
  const std::string path = dir + found;
  std::lock_guard lock(mutex_);
  if (const auto it = loaded_.find(path); it != loaded_.end()) {
    ++it->second->references;
    setLastError(kErrorSuccess);
    return it->second;
  }
  std::string content;
  auto module = std::make_unique<Module>();
  module->path = path;
  if (!readWhole(path, &content) || !parseCatalogue(content, &module->texts)) {
    setLastError(kErrorModNotFound);
    return nullptr;
  }
  // The unique_ptr still owns the module here, so it is freed if the insertion throws; release
  // below hands it to loaded_ and the caller.
  loaded_.emplace(path, module.get());
  setLastError(kErrorSuccess);
  return module.release();
}

// Compares addresses without following the pointer, so a module already freed can be passed in.
// The caller must hold mutex_.
bool CatalogueModules::known(Module* module) {
  if (!module) return false;
  for (const auto& [path, m] : loaded_)
    if (m == module) return true;
  return false;
}

void CatalogueModules::free(Module* module) {
  std::lock_guard lock(mutex_);
  if (!known(module)) {
    setLastError(kErrorInvalidHandle);
    return;
  }
  if (--module->references == 0) {
    // Erase comes before delete because the key is read from the module itself.
    loaded_.erase(module->path);
    delete module;
  }
}

bool CatalogueModules::text(Module* module, uint32_t id, std::u16string* out) {
  if (!out) return false;
  std::lock_guard lock(mutex_);
  if (!known(module)) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  const auto it = module->texts.find(id);
  if (it == module->texts.end()) {
    setLastError(kErrorResourceNameNotFound);
    return false;
  }
  *out = it->second;
  return true;
}

// Gives the count of units copied without the closing zero: hello into a capacity of 4 becomes hel
// and gives 3. A failed lookup leaves an empty string in the buffer.
int CatalogueModules::loadString(Module* module, uint32_t id, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  std::u16string s;
  if (!text(module, id, &s)) return 0;
  const size_t n = std::min(s.size(), static_cast<size_t>(capacity - 1));
  s.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Never destroyed: modules may still be in use by threads running at exit.
Modules& ServiceTraits<Modules>::defaultInstance() {
  static CatalogueModules* const instance = new CatalogueModules;
  return *instance;
}

}  // namespace hcy
