#include "services/os/profile.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/utf.hpp"
#include "services/os/fold.hpp"

namespace hcy {

namespace {

// Taken by the public methods and not by the helpers. It is not recursive, so a public method that
// takes it must not call another that does.
std::mutex gProfileMutex;

enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

// One line of the file: the bytes it had (kept as they were when the line is not changed, so that a
// write touches nothing else) and its text.
struct Line {
  std::string raw;
  std::u16string text;
  bool changed = false;
};

struct IniFile {
  bool exists = false;
  bool whole = true;  // false: a UTF-16 file with an odd byte count, which cannot be written back as found
  // Stays kAnsi for a file without a byte order mark, and for one that does not exist yet.
  Encoding encoding = Encoding::kAnsi;
  std::vector<Line> lines;
};

enum class Kind { kBlank, kComment, kSection, kEntry };

// The views point into the text that was parsed, so they go stale once that line is changed, moved
// or erased.
struct Parsed {
  Kind kind = Kind::kBlank;
  std::u16string_view name;
  std::u16string_view value;
  bool hasValue = false;
};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x1A; }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Sorts one line into a kind and splits an entry at its first equals sign, so a=b=c has the name a
// and the value b=c. Quotes around the value are left in place here.
Parsed parse(std::u16string_view line) {
  Parsed p;
  line = trim(line);
  if (line.empty()) return p;
  if (line[0] == u';') {
    p.kind = Kind::kComment;
    return p;
  }
  if (line[0] == u'[') {
    // The last closing bracket ends the name, so brackets inside it survive and text after it is
    // ignored. A line that opens a bracket without closing it falls through and is read as an
    // entry.
    const size_t close = line.rfind(u']');
    if (close != std::u16string_view::npos) {
      p.kind = Kind::kSection;
      p.name = trim(line.substr(1, close - 1));
      return p;
    }
  }
  p.kind = Kind::kEntry;
  const size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) {
    p.name = line;
  } else {
    p.name = trim(line.substr(0, eq));
    p.value = trim(line.substr(eq + 1));
    p.hasValue = true;
  }
  return p;
}

// One pair of quotes around a value goes, double or single.
std::u16string_view unquote(std::u16string_view v) {
  // The size test keeps a value that is one lone quote from being taken as a pair.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

size_t unitSize(Encoding e) { return e == Encoding::kUtf16Le || e == Encoding::kUtf16Be ? 2 : 1; }

uint32_t pageOf(Encoding e) {
  switch (e) {
    case Encoding::kUtf8: return kCpUtf8;
    case Encoding::kUtf16Le: return kCpUtf16Le;
    case Encoding::kUtf16Be: return kCpUtf16Be;
    default: return kCpAcp;
  }
}

std::string_view bomOf(Encoding e) {
  switch (e) {
    case Encoding::kUtf8: return "\xEF\xBB\xBF";
    case Encoding::kUtf16Le: return "\xFF\xFE";
    case Encoding::kUtf16Be: return "\xFE\xFF";
    default: return "";
  }
}

void parseBytes(std::string_view body, IniFile* ini);

// Reads the whole file. A missing file is an empty one (exists false); other failures are false with
// the last error set.
bool load(const std::u16string& path, IniFile* ini) {
  *ini = IniFile{};
  if (path.empty()) return true;
  Files& fs = files();
  const FileHandle h = fs.open(path, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting);
  if (h == kInvalidFileHandle) {
    const Win32Error e = lastError();
    return e == kErrorFileNotFound || e == kErrorPathNotFound;
  }
  std::string bytes;
  uint64_t size = 0;
  bool ok = fs.size(h, &size) && size < (1u << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    ok = fs.read(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
    bytes.resize(got);
  }
  const Win32Error readError = lastError();
  fs.close(h);
  if (!ok) {
    setLastError(readError == kErrorSuccess ? kErrorNotEnoughMemory : readError);
    return false;
  }
  ini->exists = true;
  parseBytes(bytes, ini);
  return true;
}

// The lines of a file's bytes, its byte order mark read.
void parseBytes(std::string_view body, IniFile* ini) {
  for (Encoding e : {Encoding::kUtf8, Encoding::kUtf16Le, Encoding::kUtf16Be}) {
    if (body.substr(0, bomOf(e).size()) == bomOf(e)) {
      ini->encoding = e;
      body.remove_prefix(bomOf(e).size());
      break;
    }
  }
  const size_t unit = unitSize(ini->encoding);
  ini->whole = body.size() % unit == 0;
  const bool big = ini->encoding == Encoding::kUtf16Be;
  const auto unitAt = [&](size_t i) -> char16_t {
    if (unit == 1) return static_cast<unsigned char>(body[i]);
    const auto a = static_cast<unsigned char>(body[i]), b = static_cast<unsigned char>(body[i + 1]);
    return static_cast<char16_t>(big ? a << 8 | b : b << 8 | a);
  };
  const uint32_t page = pageOf(ini->encoding);
  size_t start = 0;
  while (start < body.size()) {
    size_t end = start;
    while (end + unit <= body.size() && unitAt(end) != u'\n') end += unit;
    const bool newline = end + unit <= body.size();
    size_t cut = end;
    if (cut >= start + unit && unitAt(cut - unit) == u'\r') cut -= unit;
    Line line;
    line.raw = std::string(body.substr(start, cut - start));
    if (!newline) line.raw += body.substr(end);  // an odd last byte of a UTF-16 file stays as it was
    codePages().toUtf16(page, line.raw, &line.text);
    ini->lines.push_back(std::move(line));
    start = newline ? end + unit : body.size();
  }
}

const char16_t* orEmpty(const char16_t* s) { return s ? s : u""; }

// Index of the header of the first section named `name`, or none.
std::optional<size_t> findSection(const IniFile& ini, std::u16string_view name) {
  // The first section of a name is the one that counts for reading; later ones of the same name
  // are not merged into it.
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    const Parsed p = parse(ini.lines[i].text);
    if (p.kind == Kind::kSection && os::foldEquals(p.name, name)) return i;
  }
  return std::nullopt;
}

// One past the last line of the section whose header is at `header`.
size_t sectionEnd(const IniFile& ini, size_t header) {
  size_t i = header + 1;
  while (i < ini.lines.size() && parse(ini.lines[i].text).kind != Kind::kSection) ++i;
  return i;
}

std::optional<size_t> findKey(const IniFile& ini, size_t header, std::u16string_view key) {
  const size_t end = sectionEnd(ini, header);
  for (size_t i = header + 1; i < end; ++i) {
    const Parsed p = parse(ini.lines[i].text);
    // An entry without an equals sign matches as well; lookup turns it down later because it has
    // no value.
    if (p.kind == Kind::kEntry && os::foldEquals(p.name, key)) return i;
  }
  return std::nullopt;
}

// Copies a list of zero-ended strings ended by a second zero; a list that does not fit is cut, ended by
// two zeros, and gives capacity - 2.
uint32_t copyList(const std::vector<std::u16string>& items, char16_t* buffer, uint32_t capacity) {
  std::u16string all;
  for (const auto& item : items) {
    all += item;
    all += u'\0';
  }
  // The extra unit is the second zero. Items a and b make 4 units and need a capacity of 5; with
  // 4, the cut below keeps a and its zero, adds two zeros and gives 2.
  if (all.size() + 1 <= capacity) {
    all.copy(buffer, all.size());
    buffer[all.size()] = 0;
    // An empty list gets both zeros if there is room, so a caller looking for the double zero
    // finds it.
    if (all.empty() && capacity >= 2) buffer[1] = 0;
    return static_cast<uint32_t>(all.size());
  }
  if (capacity < 2) {
    buffer[0] = 0;
    return 0;
  }
  all.copy(buffer, capacity - 2);
  buffer[capacity - 2] = 0;
  buffer[capacity - 1] = 0;
  return capacity - 2;
}

uint32_t copyValue(std::u16string_view value, char16_t* buffer, uint32_t capacity) {
  // The capacity must be at least 1, or the subtraction wraps; getString has checked that before
  // it gets here.
  const size_t n = std::min<size_t>(value.size(), capacity - 1);
  value.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<uint32_t>(n);
}

// The value of a key, or none when the file, the section or the key is missing, or the key has no '='.
std::optional<std::u16string> lookup(const IniFile& ini, std::u16string_view section, std::u16string_view key) {
  if (key.empty()) return std::nullopt;
  const auto header = findSection(ini, section);
  if (!header) return std::nullopt;
  const auto at = findKey(ini, *header, key);
  if (!at) return std::nullopt;
  const Parsed p = parse(ini.lines[*at].text);
  if (!p.hasValue) return std::nullopt;
  return std::u16string(unquote(p.value));
}

// The mask is read from /proc because umask can report it only by setting a new one, which would
// briefly affect files created by other threads. If it cannot be read, 022 applies and the mode is
// 0644.
mode_t newFileMode() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(f);
  }
  return 0666 & ~mask;
}

// Writes the file whole through a temporary file beside it that then takes its place.
bool save(const std::u16string& path, const IniFile& ini) {
  std::string bytes(bomOf(ini.encoding));
  const uint32_t page = pageOf(ini.encoding);
  CodePages& pages = codePages();
  std::string lineEnd;
  pages.fromUtf16(page, u"\r\n", &lineEnd);
  for (const Line& line : ini.lines) {
    if (line.changed) {
      std::string encoded;
      bool lost = false;
      if (!pages.fromUtf16(page, line.text, &encoded, &lost)) return false;
      // Text the file's code page cannot hold would be stored as something else: refuse the write.
      if (lost) {
        setLastError(kErrorNoUnicodeTranslation);
        return false;
      }
      bytes += encoded;
    } else {
      bytes += line.raw;
    }
    bytes += lineEnd;
  }
  // What is written must read back as these lines; otherwise nothing is written.
  IniFile check;
  parseBytes(bytes, &check);
  bool same = check.whole && check.lines.size() == ini.lines.size();
  for (size_t i = 0; same && i < ini.lines.size(); ++i) same = check.lines[i].text == ini.lines[i].text;
  if (!same) {
    setLastError(kErrorInvalidData);
    return false;
  }

  Files& fs = files();
  std::string native;
  if (!fs.nativePath(path, &native)) return false;
  // A profile reached through a symbolic link is replaced where the link points.
  if (char* real = ::realpath(native.c_str(), nullptr)) {
    native = real;
    ::free(real);
  }
  struct stat st;
  const mode_t mode = ::stat(native.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  std::u16string temp;
  if (!fs.createTempFile(fromUtf8(folder), u"ini", &temp)) {
    if (lastError() == kErrorDirectory) setLastError(kErrorPathNotFound);
    return false;
  }
  bool ok = false;
  const FileHandle h = fs.open(temp, kGenericWrite, 0, kOpenExisting);
  if (h != kInvalidFileHandle) {
    uint32_t written = 0;
    ok = fs.write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) && written == bytes.size() &&
         fs.flush(h);
    const Win32Error e = lastError();
    fs.close(h);
    setLastError(e);
  }
  std::string tempNative;
  if (ok && fs.nativePath(temp, &tempNative)) ::chmod(tempNative.c_str(), mode);
  ok = ok && fs.move(temp, fromUtf8(native), true);
  if (!ok) {
    const Win32Error e = lastError();
    fs.remove(temp);
    setLastError(e == kErrorSuccess ? kErrorGenFailure : e);
  }
  return ok;
}

bool fail(Win32Error error) {
  setLastError(error);
  return false;
}

bool hasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

}  // namespace

// A name with a slash or backslash is used as it is; a bare one is joined to the Windows
// directory. No separator is added between them, so windowsDirectory has to end in one.
std::u16string IniProfile::profilePath(std::u16string_view file) {
  if (file.empty()) return {};
  if (file.find_first_of(u"\\/") != std::u16string_view::npos) return std::u16string(file);
  const std::u16string dir = files().windowsDirectory();
  return dir.empty() ? std::u16string() : dir + std::u16string(file);
}

// A null section lists the section names and a null key lists the keys of the first matching
// section, both as a zero-separated list. With both given, the result is the value without its
// quotes, or the default.
uint32_t IniProfile::getString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                               char16_t* buffer, uint32_t capacity, std::u16string_view file) {
  if (!buffer || capacity == 0) return 0;
  std::lock_guard lock(gProfileMutex);
  IniFile ini;
  // The result is ignored: on failure the list of lines is empty, so the file reads as one without
  // sections.
  load(profilePath(file), &ini);
  if (!section || !key) {
    std::vector<std::u16string> names;
    if (!section) {
      for (const Line& line : ini.lines) {
        const Parsed p = parse(line.text);
        if (p.kind == Kind::kSection) names.emplace_back(p.name);
      }
    } else if (const auto header = findSection(ini, trim(section))) {
      const size_t end = sectionEnd(ini, *header);
      for (size_t i = *header + 1; i < end; ++i) {
        const Parsed p = parse(ini.lines[i].text);
        if (p.kind == Kind::kEntry && !p.name.empty()) names.emplace_back(p.name);
      }
    }
    setLastError(kErrorSuccess);
    return copyList(names, buffer, capacity);
  }
  if (const auto value = lookup(ini, trim(section), trim(key))) {
    setLastError(kErrorSuccess);
    return copyValue(*value, buffer, capacity);
  }
  // The default loses its trailing blanks, as Windows does.
  std::u16string_view fallback = orEmpty(defaultValue);
  while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
  // Lets a caller tell the default from a stored value that happens to equal it.
  setLastError(kErrorFileNotFound);
  return copyValue(fallback, buffer, capacity);
}

uint32_t IniProfile::getInt(const char16_t* section, const char16_t* key, int32_t defaultValue,
                            std::u16string_view file) {
  if (!section || !key) return static_cast<uint32_t>(defaultValue);
  std::lock_guard lock(gProfileMutex);
  IniFile ini;
  load(profilePath(file), &ini);
  const auto value = lookup(ini, trim(section), trim(key));
  // An entry with nothing after the equals sign, or with an empty pair of quotes, gives the
  // default and not 0.
  if (!value || value->empty()) return static_cast<uint32_t>(defaultValue);
  // Leading digits with a sign; a value that is no number reads as 0. Overflow wraps, as on Windows.
  std::u16string_view v = *value;
  bool negative = false;
  if (!v.empty() && (v[0] == u'-' || v[0] == u'+')) {
    negative = v[0] == u'-';
    v.remove_prefix(1);
  }
  uint32_t n = 0;
  for (char16_t c : v) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + static_cast<uint32_t>(c - u'0');
  }
  // Negating in unsigned arithmetic keeps the wrap defined: -5 gives 4294967291, which is -5 again
  // as a signed 32-bit number.
  return negative ? 0u - n : n;
}

uint32_t IniProfile::getSection(const char16_t* section, char16_t* buffer, uint32_t capacity,
                                std::u16string_view file) {
  if (!buffer || capacity == 0) return 0;
  if (!section) {
    setLastError(kErrorInvalidParameter);
    buffer[0] = 0;
    return 0;
  }
  std::lock_guard lock(gProfileMutex);
  IniFile ini;
  load(profilePath(file), &ini);
  std::vector<std::u16string> entries;
  if (const auto header = findSection(ini, trim(section))) {
    const size_t end = sectionEnd(ini, *header);
    for (size_t i = *header + 1; i < end; ++i) {
      const Parsed p = parse(ini.lines[i].text);
      if (p.kind != Kind::kEntry || p.name.empty()) continue;
      std::u16string entry(p.name);
      // Blanks around the equals sign are gone, but quotes stay, unlike in getString.
      if (p.hasValue) entry.append(u"=").append(p.value);
      entries.push_back(std::move(entry));
    }
  }
  setLastError(kErrorSuccess);
  return copyList(entries, buffer, capacity);
}

bool IniProfile::writeString(const char16_t* section, const char16_t* key, const char16_t* value,
                             std::u16string_view file) {
  if (!section) {
    // All three null asks to flush a cache; there is none.
    if (!key && !value) return true;
    return fail(kErrorInvalidParameter);
  }
  const std::u16string_view sec = trim(section);
  const std::u16string_view k = key ? trim(key) : std::u16string_view();
  // What cannot be read back as written is refused: a line break would start another line, and a key
  // holding '=' or beginning like a section or a comment would read as something else.
  if (hasLineBreak(sec) || (key && (k.empty() || hasLineBreak(k) || k.find(u'=') != std::u16string_view::npos ||
                                    k[0] == u'[' || k[0] == u';')) ||
      (value && hasLineBreak(value)))
    return fail(kErrorInvalidParameter);
  const std::u16string path = profilePath(file);
  if (path.empty()) return fail(kErrorPathNotFound);

  std::lock_guard lock(gProfileMutex);
  IniFile ini;
  if (!load(path, &ini)) return false;
  // A file that cannot be read as it was found is not written over.
  if (!ini.whole) return fail(kErrorInvalidData);
  const auto header = findSection(ini, sec);
  if (!key) {
    if (!header) return true;
    // Every section of that name goes.
    bool any = false;
    for (auto h = header; h; h = findSection(ini, sec)) {
      ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(*h),
                      ini.lines.begin() + static_cast<ptrdiff_t>(sectionEnd(ini, *h)));
      any = true;
    }
    return !any || save(path, ini);
  }
  const auto entry = header ? findKey(ini, *header, k) : std::nullopt;
  if (!value) {
    if (!entry) return true;
    ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(*entry));
    return save(path, ini);
  }
  Line line;
  line.changed = true;
  if (entry) {
    const Parsed p = parse(ini.lines[*entry].text);
    if (p.hasValue && p.value == value) return true;
    line.text = std::u16string(p.name) + u"=" + value;
    ini.lines[*entry] = std::move(line);
  } else if (header) {
    // After the last non-blank line of the section.
    size_t at = sectionEnd(ini, *header);
    while (at > *header + 1 && parse(ini.lines[at - 1].text).kind == Kind::kBlank) --at;
    line.text = std::u16string(k) + u"=" + value;
    ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(at), std::move(line));
  } else {
    Line head;
    head.changed = true;
    head.text = u"[" + std::u16string(sec) + u"]";
    ini.lines.push_back(std::move(head));
    line.text = std::u16string(k) + u"=" + value;
    ini.lines.push_back(std::move(line));
  }
  return save(path, ini);
}

// Never destroyed: threads still running at exit may use it.
Profile& ServiceTraits<Profile>::defaultInstance() {
  static IniProfile* const instance = new IniProfile;
  return *instance;
}

}  // namespace hcy
