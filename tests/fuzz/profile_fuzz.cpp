// The profile functions on a file of any content: the reads a caller makes of its settings, then a
// write, which must read back when it reports success.
#include <string>

#include "platform/profile.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  const std::u16string path = fuzz::writeInput("in.ini", data, size);
  Profile& p = profile();
  char16_t buffer[512];
  p.getString(nullptr, nullptr, u"", buffer, 512, path);
  p.getString(u"S", nullptr, u"", buffer, 512, path);
  p.getString(u"S", u"k", u"default", buffer, 512, path);
  p.getString(u"S", u"k", u"default", buffer, 3, path);
  p.getSection(u"S", buffer, 512, path);
  p.getSection(u"S", buffer, 2, path);
  p.getInt(u"S", u"n", 7, path);
  for (const char16_t* section : {u"S", u"New"}) {
    if (!p.writeString(section, u"fuzzkey", u"written", path)) continue;
    if (p.getString(section, u"fuzzkey", u"", buffer, 512, path) != 7 || std::u16string(buffer) != u"written")
      fuzz::broken("a write reported success and does not read back");
  }
  if (p.writeString(u"S", u"fuzzkey", nullptr, path) &&
      p.getString(u"S", u"fuzzkey", u"gone", buffer, 512, path) != 4)
    fuzz::broken("a key reported deleted still reads");
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  fuzz::setUp();
  struct Seed {
    const char* name;
    std::string start;  // the byte-order mark of the encoding, kept by every write
  } seeds[] = {{"ansi.ini", ""}, {"utf8.ini", "\xEF\xBB\xBF"}, {"utf16le.ini", "\xFF\xFE"}, {"utf16be.ini", "\xFE\xFF"}};
  for (const Seed& s : seeds) {
    fuzz::writeNative(fuzz::nativePath(s.name), s.start);
    const std::u16string path = fuzz::libraryPath(s.name);
    profile().writeString(u"S", u"k", u"value", path);
    profile().writeString(u"S", u"n", u"-42", path);
    profile().writeString(u"Other", u"x", u"\"quoted\"", path);
    fuzz::writeNative(folder + "/" + s.name, fuzz::readNative(fuzz::nativePath(s.name)));
  }
}
