/*
 * Checks that IniProfile reads and writes INI files by the rules of the Windows profile calls,
 * working on files in a temporary folder. The reading tests share one sample file and compare both
 * the returned count and the exact characters in the buffer, zeros included. The writing tests
 * compare the bytes of the whole file, since a write must keep lines, encoding and mode it was not
 * asked to change. IniProfile does its file work through the Files service, which lets later tests
 * put a failing one in its place, and the bare file names resolve through HCY_WINDOWS_DIR.
 */
#include "services/os/profile.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os_test_util.hpp"
#include "platform/service.hpp"
#include "services/os/files.hpp"

namespace hcy {
namespace {

using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// Each line tests one parsing rule: a key before any section, a repeated key, a repeated section,
// odd quotes, a missing equals sign, a missing name and both kinds of line end. The header without
// its closing bracket must not appear in the list of sections.
constexpr std::string_view kSample =
    "; settings\r\n"
    "stray=before any section\r\n"
    "[Alpha]\r\n"
    "  Key1 = value one  \r\n"
    "KEY1=second of the name\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Unpaired=\"half\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Num=  -42abc\r\n"
    "Plus=+7\r\n"
    "Word=abc\r\n"
    "=nameless\r\n"
    "; a comment = not a key\r\n"
    "[ alpha ]\r\n"
    "Key2=in the second alpha\r\n"
    "[Beta]\n"
    "k=v\n"
    "[Broken\n";

// A literal with zeros inside, whole.
template <size_t N>
std::u16string list(const char16_t (&s)[N]) {
  // N counts the literal's own terminator, so N - 1 keeps every zero written out: u"\0\0" gives a
  // string of length 2. Building from the pointer alone would stop at the first zero.
  return std::u16string(s, N - 1);
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.native("sample.ini"), kSample); }
  std::u16string file(std::string_view name = "sample.ini") const { return dir.wide(name); }

  TempDir dir;
  // Must be declared after dir, whose path it uses when it is initialised. Bare file names then
  // land in the test folder and not in the user's settings.
  ScopedEnv windows{"HCY_WINDOWS_DIR", dir.path()};
  IniProfile profile;
};

struct StringCase {
  const char16_t* section;
  const char16_t* key;
  const char16_t* defaultValue;
  uint32_t capacity;
  std::u16string expected;  // with the zeros of a list
  // Characters stored, without the zero that ends a value or the last zero of a list. The three
  // section names give 6 + 6 + 5 = 17, each counted with its own zero.
  uint32_t result;
};

TEST_F(ProfileTest, GetStringFollowsTheWindowsRules) {
  // Null selects a list: without a section the section names, with a section but no key its key
  // names. When the buffer is short, a value keeps capacity - 1 characters and a list capacity -
  // 2, so a list in 9 characters holds "Alpha", a zero and "a", counts 7 and still ends in two
  // zeros.
  const StringCase cases[] = {
      {u"alpha", u"key1", u"d", 64, u"value one", 9},  // names without case, blanks trimmed, first match
      {u" ALPHA ", u" KEY1\t", u"d", 64, u"value one", 9},
      {u"Alpha", u"Quoted", u"d", 64, u"  spaced  ", 10},  // one pair of quotes goes, the blanks inside stay
      {u"Alpha", u"Single", u"d", 64, u"x", 1},
      {u"Alpha", u"Unpaired", u"d", 64, u"\"half", 5},
      {u"Alpha", u"Empty", u"d", 64, u"", 0},
      {u"Alpha", u"NoEquals", u"dflt", 64, u"dflt", 4},
      {u"Alpha", u"Missing", u"dflt  ", 64, u"dflt", 4},  // the default loses its trailing blanks
      {u"Alpha", u"Missing", nullptr, 64, u"", 0},
      {u"Alpha", u"", u"dflt", 64, u"dflt", 4},
      {u"Alpha", u"Key2", u"d", 64, u"d", 1},  // a repeated section is not searched
      {u"Alpha", u"; a comment", u"d", 64, u"d", 1},
      {u"Beta", u"k", u"d", 64, u"v", 1},  // LF line ends read as well
      {u"Gamma", u"k", u"d", 64, u"d", 1},
      {u"Alpha", u"Key1", u"d", 4, u"val", 3},  // cut: capacity - 1
      {u"Alpha", u"Key1", u"d", 1, u"", 0},
      {u"Alpha", u"Missing", u"default", 4, u"def", 3},
      {nullptr, nullptr, u"d", 64, list(u"Alpha\0alpha\0Beta\0\0"), 17},
      {nullptr, u"ignored", u"d", 64, list(u"Alpha\0alpha\0Beta\0\0"), 17},
      {u"ALPHA", nullptr, u"d", 64,
       list(u"Key1\0KEY1\0Quoted\0Single\0Unpaired\0Empty\0NoEquals\0Num\0Plus\0Word\0\0"), 62},
      {u"Gamma", nullptr, u"d", 64, list(u"\0\0"), 0},
      {nullptr, nullptr, u"d", 9, list(u"Alpha\0a\0\0"), 7},  // a cut list: capacity - 2, two zeros
      {nullptr, nullptr, u"d", 7, list(u"Alpha\0\0"), 5},
      {nullptr, nullptr, u"d", 2, list(u"\0\0"), 0},
      {nullptr, nullptr, u"d", 1, list(u"\0"), 0},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.section ? toUtf8(c.section) : "(null)") << " / "
                                    << (c.key ? toUtf8(c.key) : "(null)") << " in " << c.capacity);
    // The four extra marks lie beyond the capacity passed in. They must survive the call, and the
    // marks inside show where nothing was written.
    std::vector<char16_t> buffer(c.capacity + 4, u'#');
    const uint32_t n = profile.getString(c.section, c.key, c.defaultValue, buffer.data(), c.capacity, file());
    EXPECT_EQ(n, c.result);
    // A value is checked with its zero; a list is written out with all of its zeros.
    const std::u16string expected = c.section && c.key ? c.expected + u'\0' : c.expected;
    EXPECT_EQ(std::u16string(buffer.data(), expected.size()), expected);
    for (size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], u'#') << "written past the buffer";
  }
  // With no buffer, or a capacity of 0, there is no room even for the ending zero, so the result
  // is 0 and nothing is stored.
  EXPECT_EQ(profile.getString(u"Alpha", u"Key1", u"d", nullptr, 10, file()), 0u);
  char16_t one = u'#';
  EXPECT_EQ(profile.getString(u"Alpha", u"Key1", u"d", &one, 0, file()), 0u);
  EXPECT_EQ(one, u'#');
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  char16_t buffer[16];
  // A missing file, a missing folder and a drive letter path are treated alike: reading falls back
  // to the default and reports no failure.
  for (std::u16string name : {file("none.ini"), file("nodir\\none.ini"), std::u16string(u"C:\\WINDOWS\\x.ini")}) {
    EXPECT_EQ(profile.getString(u"a", u"b", u"dflt", buffer, 16, name), 4u);
    EXPECT_EQ(std::u16string(buffer), u"dflt");
    // The result is unsigned, so a default of -3 comes back as 4294967293 and callers cast it to
    // get the sign again.
    EXPECT_EQ(profile.getInt(u"a", u"b", -3, name), static_cast<uint32_t>(-3));
    EXPECT_EQ(profile.getString(nullptr, nullptr, u"", buffer, 16, name), 0u);
    EXPECT_EQ(buffer[0], 0);
  }
}

TEST_F(ProfileTest, GetIntReadsLeadingDigits) {
  // Reading stops at the first character that is no digit, so "-42abc" gives -42. A value that is
  // present but holds no number gives 0; the default is used when the value is empty, has no
  // equals sign or is missing.
  const struct {
    const char16_t* key;
    int32_t defaultValue;
    int32_t expected;
  } cases[] = {
      {u"Num", 5, -42}, {u"Plus", 5, 7}, {u"Word", 5, 0},  // not a number: 0
      {u"Empty", 5, 5}, {u"Missing", -1, -1}, {u"NoEquals", 9, 9}, {u"Quoted", 5, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int32_t>(profile.getInt(u"alpha", c.key, c.defaultValue, file())), c.expected)
        << toUtf8(c.key);
}

TEST_F(ProfileTest, GetSectionGivesTheLinesOfTheFirstSection) {
  char16_t buffer[256];
  // Lines come back tidied but not interpreted: blanks around the name and value go, quotes stay,
  // and the comment and the nameless line are left out.
  const std::u16string all = list(
      u"Key1=value one\0KEY1=second of the name\0Quoted=\"  spaced  \"\0Single='x'\0Unpaired=\"half\0Empty=\0"
      u"NoEquals\0Num=-42abc\0Plus=+7\0Word=abc\0\0");
  EXPECT_EQ(profile.getSection(u"ALPHA", buffer, 256, file()), all.size() - 1);
  EXPECT_EQ(std::u16string(buffer, all.size()), all);
  // Twelve characters leave ten for text, which is exactly "Key1=value", and the other two hold
  // the closing zeros.
  EXPECT_EQ(profile.getSection(u"alpha", buffer, 12, file()), 10u);
  EXPECT_EQ(std::u16string(buffer, 12), std::u16string(u"Key1=value\0\0", 12));
  EXPECT_EQ(profile.getSection(u"none", buffer, 12, file()), 0u);
}

TEST_F(ProfileTest, BareNamesLieInTheWindowsDirectory) {
  char16_t buffer[16];
  // A name without a folder is looked up in the Windows directory, again without regard to case,
  // so this finds sample.ini.
  EXPECT_EQ(profile.getString(u"Beta", u"k", u"d", buffer, 16, u"SAMPLE.INI"), 1u);
  EXPECT_EQ(std::u16string(buffer), u"v");
  // Neither the file nor the section exists yet; the write makes both.
  ASSERT_TRUE(profile.writeString(u"Halcyra Data Transfer", u"UseFieldNames", u"1", u"HCYTFR.INI"));
  EXPECT_EQ(readFile(dir.native("HCYTFR.INI")), "[Halcyra Data Transfer]\r\nUseFieldNames=1\r\n");
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLine) {
  const std::string path = dir.native("w.ini");
  // The \xE9 byte is not valid UTF-8 here, so it survives only if the file is handled in the ANSI
  // code page. The second section uses bare LF to show what a rewrite does to line ends.
  const std::string original = "; keep \xE9\r\n[One]\r\na = 1\r\nb=2\r\n\r\n[Two]\nc=3\n";
  struct Case {
    const char16_t *section, *key, *value;
    // A write that changes something gives all lines CRLF, but other lines keep their spacing,
    // such as "a = 1". A changed line keeps the key as the file spells it, and a new key goes
    // after the last filled line of its section, before the blank one.
    std::string expected;
  } cases[] = {
      {u"one", u"A", u"10", "; keep \xE9\r\n[One]\r\na=10\r\nb=2\r\n\r\n[Two]\r\nc=3\r\n"},
      {u"One", u"new", u"x y", "; keep \xE9\r\n[One]\r\na = 1\r\nb=2\r\nnew=x y\r\n\r\n[Two]\r\nc=3\r\n"},
      {u"Three", u"d", u"4", "; keep \xE9\r\n[One]\r\na = 1\r\nb=2\r\n\r\n[Two]\r\nc=3\r\n[Three]\r\nd=4\r\n"},
      {u"ONE", u"b", nullptr, "; keep \xE9\r\n[One]\r\na = 1\r\n\r\n[Two]\r\nc=3\r\n"},
      {u"two", nullptr, nullptr, "; keep \xE9\r\n[One]\r\na = 1\r\nb=2\r\n\r\n"},
      {u"One", u"\xE9t\xE9", u"\x20AC", "; keep \xE9\r\n[One]\r\na = 1\r\nb=2\r\n\xE9t\xE9=\x80\r\n\r\n[Two]\r\nc=3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Restored for each row, so no expectation depends on an earlier write.
    writeFile(path, original);
    ASSERT_TRUE(profile.writeString(c.section, c.key, c.value, dir.wide("W.INI")));
    EXPECT_EQ(readFile(path), c.expected);
  }
  // Removing what is not there, or writing the value already there, leaves the file alone.
  writeFile(path, original);
  EXPECT_TRUE(profile.writeString(u"One", u"zzz", nullptr, dir.wide("w.ini")));
  EXPECT_TRUE(profile.writeString(u"None", nullptr, nullptr, dir.wide("w.ini")));
  EXPECT_TRUE(profile.writeString(u"One", u"b", u"2", dir.wide("w.ini")));
  // The LF line ends are the proof: any rewrite would have turned them into CRLF.
  EXPECT_EQ(readFile(path), original);
}

TEST_F(ProfileTest, WritesThatWouldNotReadBackAreRefused) {
  const std::string path = dir.native("w.ini");
  writeFile(path, "[S]\r\nk=v\r\n");
  // Each refused text would change meaning once written. A key "a=b" would read back as "a" with
  // the value "b=v", a leading bracket or semicolon would make a header or a comment, and a line
  // break in the value would start a section of its own.
  struct Case {
    const char16_t *section, *key, *value;
    Win32Error error;
  } cases[] = {
      {u"S", u"k", u"v\r\n[Other]", kErrorInvalidParameter},
      {u"S\nT", u"k", u"v", kErrorInvalidParameter},
      {u"S", u"a=b", u"v", kErrorInvalidParameter},
      {u"S", u"[x", u"v", kErrorInvalidParameter},
      {u"S", u";x", u"v", kErrorInvalidParameter},
      {u"S", u"  ", u"v", kErrorInvalidParameter},
      {nullptr, u"k", u"v", kErrorInvalidParameter},
      {u"S", u"k", u"\x3042", kErrorNoUnicodeTranslation},  // the ANSI page has no such character
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(profile.writeString(c.section, c.key, c.value, dir.wide("w.ini")));
    EXPECT_EQ(lastError(), c.error);
  }
  EXPECT_EQ(readFile(path), "[S]\r\nk=v\r\n");
  // Writing creates a missing file but not a missing folder.
  EXPECT_FALSE(profile.writeString(u"S", u"k", u"v", dir.wide("nodir\\w.ini")));
  EXPECT_EQ(lastError(), kErrorPathNotFound);
}

TEST_F(ProfileTest, EncodingsAreReadAndKept) {
  struct Case {
    // The UTF-16 strings contain zero bytes, so they carry explicit lengths: 2 for the mark plus
    // 10 characters of 2 bytes is 22. The key line has no line end of its own, and the write has
    // to add one before the new line; otherwise both would run together.
    const char* what;
    std::string content;
    std::string written;  // the line "n=\x3042" added by the write
  } cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9t\xC3\xA9\r\n", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9t\xC3\xA9\r\nn=\xE3\x81\x82\r\n"},
      {"UTF-16LE with a mark", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0t\0\xE9\0", 22),
       std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0t\0\xE9\0\r\0\n\0n\0=\0\x42\x30\r\0\n\0", 36)},
      {"UTF-16BE with a mark", std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9\0t\0\xE9", 20),
       std::string("\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\0\xE9\0t\0\xE9\0\r\0\n\0n\0=\x30\x42\0\r\0\n", 36)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir.native("e.ini"), c.content);
    char16_t buffer[16];
    // The count is in characters, so it is 3 in all the encodings whatever the number of bytes.
    EXPECT_EQ(profile.getString(u"s", u"K", u"", buffer, 16, file("e.ini")), 3u);
    EXPECT_EQ(std::u16string(buffer), u"\xE9t\xE9");
    ASSERT_TRUE(profile.writeString(u"S", u"n", u"\x3042", file("e.ini")));
    EXPECT_EQ(readFile(dir.native("e.ini")), c.written);
  }
  // Without a mark the file is in the ANSI code page.
  writeFile(dir.native("a.ini"), "[S]\r\nk=\x80\xE9\r\n");
  char16_t buffer[16];
  EXPECT_EQ(profile.getString(u"S", u"k", u"", buffer, 16, file("a.ini")), 2u);
  EXPECT_EQ(std::u16string(buffer), u"\x20AC\xE9");
  {
    // The same two bytes now read as other characters from the same profile object, so the code
    // page setting is taken up at each read and not kept from the first.
    ScopedEnv ansi("HCY_ANSI_CODEPAGE", "850");
    EXPECT_EQ(profile.getString(u"S", u"k", u"", buffer, 16, file("a.ini")), 2u);
    EXPECT_EQ(std::u16string(buffer), u"\xC7\xDA");
  }
}

TEST_F(ProfileTest, AUtf16FileWithAnOddByteCountIsReadButNeverWrittenOver) {
  // A stray last byte would shift every line written after it by one byte: the write would report
  // success, the file would grow and the key would never read back.
  const struct {
    const char* what;
    std::string content;
  } files[] = {
      {"UTF-16LE", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0X", 23)},
      {"UTF-16BE", std::string("\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\nX", 23)},
  };
  const struct {
    const char16_t *section, *key, *value;
  } writes[] = {{u"S", u"n", u"new"}, {u"S", u"k", u"changed"}, {u"S", u"k", nullptr}, {u"S", nullptr, nullptr},
                {u"T", u"n", u"new"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    writeFile(dir.native("odd.ini"), f.content);
    char16_t buffer[16];
    // Reading tolerates the stray byte, and everything before it still decodes.
    EXPECT_EQ(profile.getString(u"S", u"k", u"", buffer, 16, file("odd.ini")), 1u);
    EXPECT_EQ(std::u16string(buffer), u"v");
    for (const auto& w : writes) {
      EXPECT_FALSE(profile.writeString(w.section, w.key, w.value, file("odd.ini")));
      EXPECT_EQ(lastError(), kErrorInvalidData);
    }
    EXPECT_EQ(readFile(dir.native("odd.ini")), f.content);
  }
}

TEST_F(ProfileTest, ReplacementKeepsTheModeAndLeavesNoTemporaryFile) {
  const std::string path = dir.native("m.ini");
  writeFile(path, "[S]\r\nk=v\r\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(profile.writeString(u"S", u"k", u"w", dir.wide("m.ini")));
  // The write replaces the file with a newly made one, so the old mode has to be carried over to
  // it.
  EXPECT_EQ(test::fileMode(path), 0640u);
  size_t entries = 0;
  // Adds 1 for each regular file, so a temporary file left behind would raise the count to 3.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u) << "sample.ini and m.ini only";
}

// A file service whose rename fails, as on a full or failing disk.
class FailingMove : public PosixFiles {
 public:
  // Everything before the rename still works, so the failure strikes when the new content already
  // sits in a temporary file.
  bool move(std::u16string_view, std::u16string_view, bool) override {
    setLastError(kErrorDiskFull);
    return false;
  }
};

// A file service that refuses to open anything for reading, as a file locked by another program.
class LockedFiles : public PosixFiles {
 public:
  FileHandle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t disposition) override {
    // Matches an open for reading alone; an open that also asks for other access goes through to
    // the real service.
    if (access == kGenericRead) {
      setLastError(kErrorSharingViolation);
      return kInvalidFileHandle;
    }
    return PosixFiles::open(path, access, share, disposition);
  }
};

TEST_F(ProfileTest, AFailedWriteLeavesTheFileWhole) {
  const std::string path = dir.native("f.ini");
  writeFile(path, "[S]\r\nk=v\r\n");
  {
    FailingMove failing;
    // The profile object is the fixture's, made before this point, so the replacement takes effect
    // because it asks for the Files service when it is called. The real one returns at the end of
    // the block.
    ScopedService<Files> fake(failing);
    EXPECT_FALSE(profile.writeString(u"S", u"k", u"changed", dir.wide("f.ini")));
    EXPECT_EQ(lastError(), kErrorDiskFull);
  }
  EXPECT_EQ(readFile(path), "[S]\r\nk=v\r\n");
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u) << "the temporary file is removed";
  {
    // A file that cannot be read is not overwritten with what little is known of it.
    LockedFiles locked;
    ScopedService<Files> fake(locked);
    // Changing one key needs the rest of the file. Treating the failed read as an empty file would
    // leave just the new key and drop k=v.
    EXPECT_FALSE(profile.writeString(u"S", u"other", u"x", dir.wide("f.ini")));
    EXPECT_EQ(lastError(), kErrorSharingViolation);
  }
  EXPECT_EQ(readFile(path), "[S]\r\nk=v\r\n");
}

// Each write reads the whole file, changes a line and replaces the file. Two writers that started
// from the same content would each save their own key and the later would erase the other's, so
// the calls must take turns. Four threads with 25 keys leave 100 to be found.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::u16string key = fromUtf8("k" + std::to_string(t) + "_" + std::to_string(i));
        EXPECT_TRUE(profile.writeString(u"S", key.c_str(), u"1", u"concurrent.ini"));
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) {
      const std::u16string key = fromUtf8("k" + std::to_string(t) + "_" + std::to_string(i));
      // The default is 0 and the written value is 1, so a lost key shows up by name.
      EXPECT_EQ(profile.getInt(u"S", key.c_str(), 0, u"concurrent.ini"), 1u) << toUtf8(key);
    }
}

}  // namespace
}  // namespace hcy
