// The INI store that request files and file descriptions are read through: a file loaded, its keys
// read, then saved in both encodings; what is saved must load back as it was.
#include <string>

#include "requests/ini_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

namespace {

bool sameKeys(const LuTfIniFile& a, const LuTfIniFile& b) {
  // Equal counts are checked first, so j cannot run past the end of b while a is walked. Sections
  // are compared in order: the same ones in another order count as different.
  if (a.sections.size() != b.sections.size()) return false;
  auto j = b.sections.begin();
  for (const LuTfIniSection& s : a.sections) {
    if (s.name != j->name || s.entries != j->entries) return false;
    ++j;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  const std::u16string path = fuzz::writeInput("in.ini", data, size);
  LuTfIniFile store(path.c_str());
  if (store.Load(path) != 0) return 0;
  // The values read here are not checked; the calls only take the lookups through whatever the
  // input held.
  store.Get(u"DataTransferFromKelvo", u"Version", u"");
  store.currentSection = u"DataTransferFromKelvo";
  std::u16string value;
  store.GetString(u"HostName", &value);
  uint32_t n = 0;
  store.GetInt(u"PCFileType", 1, &n);
  for (bool unicode : {true, false}) {
    const std::u16string saved = fuzz::libraryPath(unicode ? "saved-wide.ini" : "saved.ini");
    // A store that cannot be saved in this encoding is skipped, not counted as broken.
    if (store.Save(saved, unicode) != 0) continue;
    LuTfIniFile again(saved.c_str());
    // The wide file must give back the same sections and entries. The narrow one only has to load,
    // as its code page may lack characters the store holds.
    if (again.Load(saved) != 0 || (unicode && !sameKeys(store, again)))
      fuzz::broken("a saved store does not load back as it was");
  }
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  fuzz::setUp();
  LuTfIniFile store;
  store.Set(u"DataTransferFromKelvo", u"Version", u"3.0");
  store.Set(u"DataTransferFromKelvo", u"HostName", u"SYS1");
  store.Set(u"Options", u"PCFileType", u"12");
  // One value with an accented letter, an equals sign and quotes, so both seeds hold characters
  // that parsing or encoding may treat specially.
  store.Set(u"Options", u"Note", u"caf\u00E9 = \"x\"");
  for (bool unicode : {true, false}) {
    const char* name = unicode ? "wide.ini" : "ansi.ini";
    store.Save(fuzz::libraryPath(name), unicode);
    fuzz::writeNative(folder + "/" + name, fuzz::readNative(fuzz::nativePath(name)));
  }
}
