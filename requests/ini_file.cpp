// The INI store: load, save and the key operations.
#include "requests/ini_file.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "foundation/text.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/files.hpp"
#include "platform/modules.hpp"
#include "platform/utf.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

// Skips leading blanks, takes at most one sign, then stops at the first character that is not a
// digit: " -12ab" gives -12, while "--5" and "abc" give 0.
int32_t leadingInt32(std::u16string_view text) {
  size_t i = 0;
  auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Kept in 64 bits and held at the 32-bit limits, as a 32-bit long conversion does on overflow.
  int64_t v = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // Clamping inside the loop keeps v * 10 within 64 bits however long the digits run. The cap is
    // one above the maximum so that "-2147483648" stays exact, while a positive 2147483648 is cut
    // to 2147483647 at the return.
    if (v > kMax + 1) v = kMax + 1;
  }
  if (negative) return static_cast<int32_t>(-v);
  return static_cast<int32_t>(v > kMax ? kMax : v);
}

namespace {

// The file's text by its byte-order mark; false (with the error) when the bytes cannot be text of the
// encoding the mark names.
bool decode(const std::string& bytes, std::u16string* text, uint32_t* error) {
  // Bytes are read as unsigned because plain char may be signed, and then 0xFF would compare as -1
  // and the marks would never match.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const bool bigEndian = b(0) == 0xFE;
    // A UTF-16 file of an odd length has lost half of a character: it is damaged, not text.
    if (bytes.size() % 2 != 0) {
      *error = kErrorInvalidData;
      return false;
    }
    // The two mark bytes are not part of the text: a 6-byte file gives 2 code units.
    text->resize((bytes.size() - 2) / 2);
    for (size_t i = 0; i < text->size(); ++i) {
      // Picks the byte order per unit: for FE FF 00 41, i = 0 takes lo from byte 3 (0x41) and hi
      // from byte 2 (0x00), giving 'A'.
      const unsigned lo = b(2 + 2 * i + (bigEndian ? 1 : 0));
      const unsigned hi = b(2 + 2 * i + (bigEndian ? 0 : 1));
      (*text)[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return true;
  }
  if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    *text = fromUtf8(std::string_view(bytes).substr(3));
    return true;
  }
  // An empty file is valid and leaves the text as it was passed in, without calling the converter.
  if (bytes.empty()) return true;
  // Text without a mark is taken as ANSI, so UTF-8 without its mark is not recognised here.
  if (!codePages().toUtf16(kCpAcp, bytes, text)) {
    *error = lastError();
    return false;
  }
  return true;
}

bool readWholeFile(std::u16string_view path, std::string* bytes, uint32_t* error) {
  // Shares the file for reading only, so other readers may have it open at the same time.
  const FileHandle file = files().open(path, kGenericRead, kFileShareRead, kOpenExisting);
  if (file == kInvalidFileHandle) {
    *error = lastError();
    return false;
  }
  uint64_t size = 0;
  bool ok = files().size(file, &size);
  if (ok) {
    bytes->resize(size);
    size_t done = 0;
    while (ok && done < bytes->size()) {
      // The read count is 32 bits wide, so a large file is read in steps of at most 1 GiB; a 3 GiB
      // file needs at least three.
      const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(bytes->size() - done, 1u << 30));
      uint32_t got = 0;
      ok = files().read(file, bytes->data() + done, chunk, &got);
      // Cutting the buffer to what has arrived also ends the loop, since done then equals the
      // size; otherwise a read of zero bytes would repeat forever.
      if (ok && got == 0) bytes->resize(done);  // the file became shorter while it was read
      done += got;
    }
  }
  // The error is fetched before the close, which could replace the last error.
  if (!ok) *error = lastError();
  files().close(file);
  return ok;
}

}  // namespace
}  // namespace hcy

LuTfIniFile::LuTfIniFile(const char16_t* name) : fileName(name ? name : u"") {}

// Reading and decoding both finish before the first Set, so a failure cannot leave half a file in
// the store. Loading over existing contents merges: a repeated key takes the newer value and other
// keys stay. Because it goes through Set, loading leaves the modified mark alone.
uint32_t LuTfIniFile::Load(std::u16string_view path) {
  std::string bytes;
  uint32_t error = 0;
  if (!hcy::readWholeFile(path, &bytes, &error)) return error;
  std::u16string text;
  if (!hcy::decode(bytes, &text, &error)) return error;

  // Lines of any length are read whole: a long value (an SQL statement) must not end the file early.
  std::u16string section;
  // These views point into text, which must stay unchanged until the loop ends.
  std::u16string_view rest = text;
  while (!rest.empty()) {
    const size_t lf = rest.find(u'\n');
    // On a last line without a line feed, lf is npos: substr then takes all that is left, and rest
    // becomes empty, which ends the loop.
    std::u16string_view line = rest.substr(0, lf);
    rest = lf == std::u16string_view::npos ? std::u16string_view() : rest.substr(lf + 1);
    // The carriage return goes first, since blanks before it would otherwise not be at the end.
    // Blanks elsewhere are kept, so "A =1" has the key "A " with its blank.
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    while (!line.empty() && line.back() == u' ') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
      // Only the name is remembered here; the section is created by its first key. Keys before any
      // header go to the section with the empty name.
      section.assign(line.substr(1, line.size() - 2));
      continue;
    }
    // The first equals sign divides the line, so a value may contain more of them: "WHERE=A=1"
    // gives the key WHERE and the value "A=1".
    const size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    Set(section, line.substr(0, eq), line.substr(eq + 1));
  }
  return 0;
}

namespace {

// The folder part of a path ("." for a bare name), where the new file is written before it replaces the
// old one.
std::u16string folderOf(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? std::u16string(u".") : std::u16string(path.substr(0, cut + 1));
}

}  // namespace

// The file is written beside the old one and replaces it only when every line was written, so a failed
// save (a full disk) leaves the old file as it was. A symbolic link keeps pointing where it pointed (the
// file it leads to is the one replaced), and the new file keeps the old one's permissions.
uint32_t LuTfIniFile::Save(std::u16string_view given, bool unicode) {
  hcy::Files& fs = hcy::files();
  std::u16string path;
  if (!fs.saveTarget(given, &path)) return hcy::lastError();
  hcy::FileAttributes attributes;
  if (fs.attributes(path, &attributes) && attributes.directory) return hcy::kErrorAccessDenied;
  std::u16string temporary;
  if (!fs.createTempFile(folderOf(path), u"ini", &temporary)) return hcy::lastError();
  const hcy::FileHandle file = fs.open(temporary, hcy::kGenericWrite, 0, hcy::kCreateAlways);
  if (file == hcy::kInvalidFileHandle) {
    const uint32_t error = hcy::lastError();
    fs.remove(temporary);
    return error;
  }

  uint32_t error = 0;
  auto writeBytes = [&](const std::string& bytes) {
    uint32_t written = 0;
    if (!fs.write(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) || written != bytes.size()) {
      error = hcy::lastError();
      if (error == 0) error = hcy::kErrorDiskFull;  // a short write without an error is a full disk
      return false;
    }
    return true;
  };
  auto writeLine = [&](const std::u16string& line) {
    std::string bytes;
    if (unicode) {
      bytes.resize(line.size() * 2);
      for (size_t i = 0; i < line.size(); ++i) {
        bytes[2 * i] = static_cast<char>(line[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(line[i] >> 8);
      }
    } else if (!hcy::codePages().fromUtf16(hcy::kCpAcp, line, &bytes)) {
      error = hcy::lastError();
      return false;
    }
    return writeBytes(bytes);
  };

  bool ok = !unicode || writeBytes(std::string("\xFF\xFE", 2));
  for (const LuTfIniSection& s : sections) {
    if (!ok) break;
    if (s.entries.empty()) continue;
    ok = writeLine(u"[" + s.name + u"]\r\n");
    for (auto it = s.entries.begin(); ok && it != s.entries.end(); ++it) ok = writeLine(it->first + u"=" + it->second + u"\r\n");
  }
  if (!fs.close(file) && ok) {
    ok = false;
    error = hcy::lastError();
  }
  if (ok && !fs.takeMode(temporary, path)) {
    ok = false;
    error = hcy::lastError();
  }
  if (ok && !fs.move(temporary, path, true)) {
    ok = false;
    error = hcy::lastError();
  }
  if (!ok) fs.remove(temporary);
  return ok ? 0 : error;
}

// Returns the first section of that name, or null. The pointer stays valid while sections are
// added, since list elements do not move.
const LuTfIniSection* LuTfIniFile::find(std::u16string_view section) const {
  for (const LuTfIniSection& s : sections) {
    if (s.name == section) return &s;
  }
  return nullptr;
}

// A key that exists with an empty value returns the empty text, not the default.
std::u16string LuTfIniFile::Get(std::u16string_view section, std::u16string_view key,
                                std::u16string_view defaultValue) const {
  if (const LuTfIniSection* s = find(section)) {
    const auto it = s->entries.find(std::u16string(key));
    if (it != s->entries.end()) return it->second;
  }
  return std::u16string(defaultValue);
}

uint32_t LuTfIniFile::GetString(std::u16string_view key, std::u16string* value,
                                std::u16string_view defaultValue) const {
  *value = Get(currentSection, key, defaultValue);
  return static_cast<uint32_t>(value->size());
}

bool LuTfIniFile::GetInt(std::u16string_view key, uint32_t defaultValue, uint32_t* value) const {
  if (value == nullptr) return false;
  *value = defaultValue;
  // The default travels as signed text so that one path serves both cases: 0xFFFFFFFF becomes
  // "-1", which leadingInt32 turns back into 0xFFFFFFFF. A key whose value has no digits gives 0,
  // not the default.
  const std::u16string text = Get(currentSection, key, hcy::wideDecimal(static_cast<int32_t>(defaultValue)));
  *value = static_cast<uint32_t>(hcy::leadingInt32(text));
  return true;
}

// Replacing a value keeps the section's place in the list. Searching before appending is what
// keeps section names unique.
void LuTfIniFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  for (LuTfIniSection& s : sections) {
    if (s.name == section) {
      s.entries.insert_or_assign(std::u16string(key), std::u16string(value));
      return;
    }
  }
  LuTfIniSection& added = sections.emplace_back();
  added.name.assign(section);
  added.entries.emplace(std::u16string(key), std::u16string(value));
}

void LuTfIniFile::SetString(std::u16string_view key, std::u16string_view value) {
  Set(currentSection, key, value);
  modified = 1;
}

// Values above 0x7FFFFFFF are stored as negative numbers: 0xFFFFFFFE is written as "-2", and
// GetInt restores the same bits.
void LuTfIniFile::SetInt(std::u16string_view key, uint32_t value) {
  SetString(key, hcy::wideDecimal(static_cast<int32_t>(value)));
}

void LuTfIniFile::NoteBadKey(std::u16string_view key) {
  // A non-empty badKey marks the note as taken, so an empty key does not block a later one.
  if (!badKey.empty()) return;
  badKey.assign(key);
  badKeySection = currentSection;
}

void LuTfIniFile::Dump(std::ostream& out) const {
  auto put = [&](const std::u16string& line) {
    std::string bytes;
    hcy::codePages().fromUtf16(hcy::kCpAcp, line, &bytes);
    out << bytes << '\n';
  };
  for (const LuTfIniSection& s : sections) {
    put(u"[" + s.name + u"]");
    for (const auto& [key, value] : s.entries) put(key + u"=" + value);
  }
}

bool luTfIniBadKeyText(const LuTfIniFile* store, char16_t* buffer, uint32_t capacity) {
  static constexpr char16_t kModule[] = u"HCYTFMSG.DLL";
  hcy::Modules& modules = hcy::modules();
  hcy::Module* module = modules.load(kModule);
  if (module == nullptr) {
    std::u16string dir;
    // Without an install directory the failure is reported with the bare module name.
    if (!modules.installDirectory(&dir)) dir.clear();
    hcy::core().reportLoadFailure(0, dir + kModule, kModule);
    return false;
  }
  // Zero-filled, so the text is empty and terminated if loadString stores nothing.
  char16_t text[512] = {};
  modules.loadString(module, 56, text, 512);
  modules.free(module);
  std::u16string message(text);
  // With a null store the message keeps its %1 and %2 markers.
  if (store) {
    hcy::replaceFirst(message, u"%1", store->badKey);
    hcy::replaceFirst(message, u"%2", store->badKeySection);
  }
  // The capacity counts the terminating zero: a message of 10 characters needs 11.
  if (buffer == nullptr || message.size() + 1 > capacity) return false;
  message.copy(buffer, message.size());
  // copy adds no terminating zero, so it is set here.
  buffer[message.size()] = 0;
  return true;
}
