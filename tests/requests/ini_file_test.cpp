/*
 * Checks how an ini store turns file bytes into sections and entries and back. Most tests write
 * bytes into a temporary folder, load them into a store and compare its flattened contents with a
 * list, or fill a store, save it and compare the file's bytes. The ANSI code page comes from an
 * environment variable, so tests with text outside ASCII in files without a mark set it before
 * loading, saving or dumping. Later tests call the key methods and the bad-key message directly on
 * a store in memory.
 */
#include "requests/ini_file.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/win32_error.hpp"
#include "services/os/files.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace {

using hcy::test::readFile;
using hcy::test::ScopedEnv;
using hcy::test::TempDir;
using hcy::test::writeFile;

// Works on code units, not characters: U+00C4 becomes the bytes C4 00, and a surrogate pair would
// pass through as two units.
std::string utf16le(std::u16string_view text, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string utf16be(std::u16string_view text) {
  // The constructor from a C string stops at a zero byte. Neither byte of the mark is zero, so
  // both are kept.
  std::string out("\xFE\xFF");
  for (char16_t c : text) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// Every section and entry of a store, for comparing stores.
std::vector<std::u16string> contents(const LuTfIniFile& ini) {
  // A section without entries still gives its "[name]" line, so a stray empty section makes a
  // comparison fail.
  std::vector<std::u16string> out;
  for (const LuTfIniSection& s : ini.sections) {
    out.push_back(u"[" + s.name + u"]");
    for (const auto& [k, v] : s.entries) out.push_back(k + u"=" + v);
  }
  return out;
}

// HostName stands before HostFile here but after it in kExpected, which shows that a store orders
// entries by key. U+00C4 makes a wrong decoding visible: it is the single byte C4 in page 1252 but
// C3 84 in UTF-8.
const std::u16string kText =
    u"[HostInfo]\r\nHostName=SYS\u00C4\r\nHostFile=LIB/FILE\r\n[Options]\r\nDateFmt=MDY\r\n";
// Sections stay in the order of the file; only the entries within each are sorted, so "HostFile"
// comes before "HostName" (F before N).
const std::vector<std::u16string> kExpected = {u"[HostInfo]", u"HostFile=LIB/FILE", u"HostName=SYS\u00C4",
                                               u"[Options]", u"DateFmt=MDY"};

struct EncodingCase {
  const char* what;
  std::string bytes;
  const char* ansiPage;  // HCY_ANSI_CODEPAGE while loading
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside
// EncodingCase. Failures then show the case's name instead of a dump of the struct.
void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.what;
}

class IniEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(IniEncodings, LoadTheSameKeys) {
  const EncodingCase& c = GetParam();
  TempDir dir;
  // Must come before Load: a file without a mark is decoded by this page.
  ScopedEnv page("HCY_ANSI_CODEPAGE", c.ansiPage);
  writeFile(dir.native("r.ini"), c.bytes);
  LuTfIniFile ini;
  ASSERT_EQ(ini.Load(dir.wide("r.ini")), 0u);
  EXPECT_EQ(contents(ini), kExpected);
  // Loading fills the store but does not count as a change to it.
  EXPECT_EQ(ini.modified, 0u);
}

// All six cases must give the same keys. The two files with UTF-8 bytes differ in what identifies
// them: with the mark, page 1252 is ignored; without it, C3 84 becomes one character only because
// the page is 65001.
INSTANTIATE_TEST_SUITE_P(
    Encodings, IniEncodings,
    ::testing::Values(EncodingCase{"UTF-16LE", utf16le(kText), "1252"},
                      EncodingCase{"UTF-16BE", utf16be(kText), "1252"},
                      EncodingCase{"UTF-8 with mark", "\xEF\xBB\xBF" + hcy::toUtf8(kText), "1252"},
                      EncodingCase{"UTF-8 without mark as the ANSI page", hcy::toUtf8(kText), "65001"},
                      EncodingCase{"ANSI 1252",
                                   "[HostInfo]\r\nHostName=SYS\xC4\r\nHostFile=LIB/FILE\r\n"
                                   "[Options]\r\nDateFmt=MDY\r\n",
                                   "1252"},
                      EncodingCase{"ANSI with line feeds only",
                                   "[HostInfo]\nHostName=SYS\xC4\nHostFile=LIB/FILE\n"
                                   "[Options]\nDateFmt=MDY\n",
                                   "1252"}));

struct SaveCase {
  const char* what;
  // Handed to Save: true writes UTF-16LE with a mark, false writes in the ANSI page without one.
  bool unicode;
  const char* ansiPage;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.what;
}

class IniSaveRoundTrip : public ::testing::TestWithParam<SaveCase> {};

TEST_P(IniSaveRoundTrip, ReadsBackWhatItWrote) {
  const SaveCase& c = GetParam();
  TempDir dir;
  // Stays in force for both Save and Load. An ANSI file does not say which page it was written in,
  // so reading it under another page would change U+00C4.
  ScopedEnv page("HCY_ANSI_CODEPAGE", c.ansiPage);
  LuTfIniFile out(u"r.ini");
  out.currentSection = u"HostInfo";
  out.SetString(u"HostName", u"SYS\u00C4");
  out.SetString(u"HostFile", u"LIB/FILE");
  out.currentSection = u"Options";
  out.SetString(u"DateFmt", u"MDY");
  ASSERT_EQ(out.Save(dir.wide("r.ini"), c.unicode), 0u);

  // A second, empty store is needed because Load adds to what is there; loading into the first one
  // would hide keys lost in the file.
  LuTfIniFile in;
  ASSERT_EQ(in.Load(dir.wide("r.ini")), 0u);
  EXPECT_EQ(contents(in), kExpected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, IniSaveRoundTrip,
                         ::testing::Values(SaveCase{"UTF-16LE", true, "1252"},
                                           SaveCase{"ANSI 1252", false, "1252"},
                                           SaveCase{"ANSI as UTF-8", false, "65001"}));

TEST(IniSave, UnicodeFileLayout) {
  TempDir dir;
  LuTfIniFile ini;
  ini.currentSection = u"Properties";
  ini.SetString(u"Check4Untrans", u"0");
  ini.SetString(u"AutoRun", u"1");
  ini.SetString(u"AutoClose", u"0");
  ini.currentSection = u"Never";  // made current, never written to
  ini.currentSection = u"A";
  ini.SetInt(u"K", 7);
  ASSERT_EQ(ini.Save(dir.wide("u.ini"), true), 0u);
  // Fixes the exact layout: a mark, CR LF after each line, no blank line between sections, and
  // keys sorted although they were set in another order. "Never" is absent because making a
  // section current does not create it.
  EXPECT_EQ(readFile(dir.native("u.ini")),
            utf16le(u"[Properties]\r\nAutoClose=0\r\nAutoRun=1\r\nCheck4Untrans=0\r\n[A]\r\nK=7\r\n"));
}

TEST(IniSave, AnsiFileLayout) {
  TempDir dir;
  ScopedEnv page("HCY_ANSI_CODEPAGE", "1252");
  LuTfIniFile ini;
  ini.Set(u"S", u"b", u"\u00E9");
  ini.Set(u"S", u"a", u"x");
  ASSERT_EQ(ini.Save(dir.wide("a.ini"), false), 0u);
  // U+00E9 is the single byte E9 in page 1252, and no mark precedes the text.
  EXPECT_EQ(readFile(dir.native("a.ini")), "[S]\r\na=x\r\nb=\xE9\r\n");
  EXPECT_EQ(ini.modified, 0u) << "Set does not mark the store modified";
}

TEST(IniSave, FailuresReturnTheWindowsError) {
  TempDir dir;
  LuTfIniFile ini;
  ini.Set(u"S", u"k", u"v");
  // The folder "missing" does not exist, and Save reports that instead of creating it.
  EXPECT_EQ(ini.Save(dir.wide("missing\\r.ini"), true), hcy::kErrorPathNotFound);
  // Gives the temporary folder a subfolder "sub", which the next Save takes as its target file.
  writeFile(dir.native("sub/x"), "");
  EXPECT_NE(ini.Save(dir.wide("sub"), true), 0u) << "a folder is no file";
}

// Files whose n-th write fails as on a full disk.
class FailingWrites : public hcy::PosixFiles {
 public:
  explicit FailingWrites(int failing) : failing_(failing) {}
  bool write(hcy::FileHandle file, const void* buffer, uint32_t length, uint32_t* written) override {
    // Counts from one across every file written through this object. Only the chosen write fails;
    // later ones go through to the real files again.
    if (++count_ == failing_) {
      *written = 0;
      // The boolean result carries no cause, so the error code is left here, and Save is expected
      // to return this very code.
      hcy::setLastError(hcy::kErrorDiskFull);
      return false;
    }
    return PosixFiles::write(file, buffer, length, written);
  }

 private:
  int failing_;
  int count_ = 0;
};

TEST(IniSave, FailedWriteIsReturnedAndTheOldFileKept) {
  TempDir dir;
  writeFile(dir.native("f.ini"), "[Old]\r\nk=0\r\n");
  LuTfIniFile ini;
  ini.Set(u"A", u"k1", u"1");
  ini.Set(u"A", u"k2", u"2");
  ini.Set(u"B", u"k", u"3");
  FailingWrites files(3);  // mark, "[A]", then "k1=1" fails
  hcy::ScopedService<hcy::Files> scoped(files);
  EXPECT_EQ(ini.Save(dir.wide("f.ini"), true), hcy::kErrorDiskFull);
  // The old text survives although two writes had succeeded, so the new text must not go into the
  // target before it is complete.
  EXPECT_EQ(readFile(dir.native("f.ini")), "[Old]\r\nk=0\r\n");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.native(""))) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

// A save replaces the file atomically, yet it stays the user's file: its permissions stay, a link
// keeps pointing where it pointed (what it leads to is written), and a new file gets the permissions
// the umask gives any file.
TEST(IniSave, KeepsPermissionsAndLinksAndNewFilesFollowTheUmask) {
  namespace fs = std::filesystem;
  TempDir dir;
  // Follows links and keeps only the permission bits, so the result compares directly with an
  // octal number.
  const auto mode = [&](const std::string& name) {
    return static_cast<unsigned>(fs::status(dir.native(name)).permissions() & fs::perms::mask);
  };
  LuTfIniFile ini;
  ini.Set(u"S", u"k", u"v");
  // The umask belongs to the whole process, hence the saved value. With 022, a plainly created
  // file would get 0644, so finding 0664 after a save proves that the old file's mode was carried
  // over.
  const mode_t saved = ::umask(022);
  for (const unsigned existing : {0644u, 0640u, 0664u}) {
    writeFile(dir.native("old.ini"), "[Old]\r\n");
    fs::permissions(dir.native("old.ini"), static_cast<fs::perms>(existing));
    ASSERT_EQ(ini.Save(dir.wide("old.ini"), false), 0u);
    EXPECT_EQ(mode("old.ini"), existing);
    EXPECT_EQ(readFile(dir.native("old.ini")), "[S]\r\nk=v\r\n");
  }
  for (const mode_t mask : {022u, 077u, 002u}) {
    ::umask(mask);
    // Without this, the second round would find the file of the first and keep its permissions.
    // The expected modes are 0644, 0600 and 0664, that is 0666 without the bits of the mask.
    fs::remove(dir.native("new.ini"));
    ASSERT_EQ(ini.Save(dir.wide("new.ini"), false), 0u);
    EXPECT_EQ(mode("new.ini"), 0666u & ~mask) << mask;
  }
  ::umask(saved);

  writeFile(dir.native("real/target.ini"), "[Old]\r\n");
  fs::create_symlink("real/target.ini", dir.native("link.ini"));
  // A relative link is resolved from its own folder, so "../real/missing.ini" leads to
  // real/missing.ini, which does not exist yet. Saving through chain.ini follows two links and
  // must create that file at the end.
  fs::create_symlink("../real/missing.ini", dir.native("real/dangling.ini"));
  fs::create_symlink("real/dangling.ini", dir.native("chain.ini"));
  ASSERT_EQ(ini.Save(dir.wide("link.ini"), false), 0u);
  EXPECT_TRUE(fs::is_symlink(dir.native("link.ini")));
  EXPECT_EQ(readFile(dir.native("real/target.ini")), "[S]\r\nk=v\r\n");
  ASSERT_EQ(ini.Save(dir.wide("chain.ini"), false), 0u);
  EXPECT_TRUE(fs::is_symlink(dir.native("chain.ini")));
  EXPECT_EQ(readFile(dir.native("real/missing.ini")), "[S]\r\nk=v\r\n");

  // A link to itself never reaches a file, so Save must give up with an error instead of following
  // it forever.
  fs::create_symlink("loop.ini", dir.native("loop.ini"));
  EXPECT_EQ(ini.Save(dir.wide("loop.ini"), false), hcy::kErrorCantResolveFilename);
}

struct LineCase {
  const char* what;
  std::u16string text;
  std::vector<std::u16string> expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

class IniLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(IniLines, ParseAsTheFormSays) {
  const LineCase& c = GetParam();
  TempDir dir;
  writeFile(dir.native("l.ini"), utf16le(c.text));
  LuTfIniFile ini;
  ASSERT_EQ(ini.Load(dir.wide("l.ini")), 0u);
  EXPECT_EQ(contents(ini), c.expected);
}

// Blanks around the equals sign belong to the key and the value: "Key = value  " gives the key
// "Key " and the value " value". The empty name is a section like others, placed where it first
// appears. Entries sort by code unit, so "K" comes before "k".
INSTANTIATE_TEST_SUITE_P(
    Lines, IniLines,
    ::testing::Values(LineCase{"trailing blanks go, inner blanks stay",
                               u"[S]\r\nKey = value  \r\n",
                               {u"[S]", u"Key = value"}},
                      LineCase{"empty key", u"[S]\r\n=x\r\n", {u"[S]", u"=x"}},
                      LineCase{"line without equals ignored", u"[S]\r\njunk\r\nk=v\r\n", {u"[S]", u"k=v"}},
                      LineCase{"split at the first equals", u"[S]\r\nk=a=b\r\n", {u"[S]", u"k=a=b"}},
                      LineCase{"lines before a section go to the empty name",
                               u"k=v\r\n[S]\r\nj=w\r\n",
                               {u"[]", u"k=v", u"[S]", u"j=w"}},
                      LineCase{"[] selects the empty name",
                               u"[S]\r\na=1\r\n[]\r\nb=2\r\n",
                               {u"[S]", u"a=1", u"[]", u"b=2"}},
                      LineCase{"second value wins", u"[S]\r\nk=1\r\nk=2\r\n", {u"[S]", u"k=2"}},
                      LineCase{"names are case-sensitive",
                               u"[S]\r\nK=1\r\nk=2\r\n[s]\r\nk=3\r\n",
                               {u"[S]", u"K=1", u"k=2", u"[s]", u"k=3"}},
                      LineCase{"repeated section joins the first",
                               u"[S]\r\na=1\r\n[T]\r\nb=2\r\n[S]\r\nc=3\r\n",
                               {u"[S]", u"a=1", u"c=3", u"[T]", u"b=2"}},
                      LineCase{"no line end at the end", u"[S]\r\nk=v", {u"[S]", u"k=v"}},
                      LineCase{"only the mark", u"", {}},
                      LineCase{"mark and no sections", u"a=1\r\nb=2\r\n", {u"[]", u"a=1", u"b=2"}},
                      LineCase{"blank lines skipped", u"\r\n   \r\n[S]\r\n\r\nk=v\r\n", {u"[S]", u"k=v"}}));

TEST(IniLoad, LongLinesAreReadWholeAndNothingAfterThemIsLost) {
  TempDir dir;
  // 70000 characters exceed what a 16-bit length can count (65535), and the keys after this line
  // show that reading resumes at the right place.
  const std::u16string longValue(70000, u'x');
  writeFile(dir.native("long.ini"),
            utf16le(u"[SQL]\r\nSQLSelect=" + longValue + u"\r\nWhere=A=1\r\n[Options]\r\nDateFmt=YMD\r\n"));
  LuTfIniFile ini;
  ASSERT_EQ(ini.Load(dir.wide("long.ini")), 0u);
  EXPECT_EQ(ini.Get(u"SQL", u"SQLSelect", u""), longValue);
  // Only the first equals sign separates, so the value keeps the second.
  EXPECT_EQ(ini.Get(u"SQL", u"Where", u""), u"A=1");
  EXPECT_EQ(ini.Get(u"Options", u"DateFmt", u""), u"YMD");
}

TEST(IniLoad, DamagedOrMissingFilesLeaveTheStoreUnchanged) {
  TempDir dir;
  // The text is 10 code units, so the file has 2 + 20 bytes and the extra one leaves half a code
  // unit at the end.
  writeFile(dir.native("odd-le.ini"), utf16le(u"[S]\r\nk=v\r\n") + "x");
  writeFile(dir.native("odd-be.ini"), utf16be(u"[S]\r\nk=v\r\n") + "x");
  struct Case {
    const char* name;
    uint32_t error;
  };
  for (const Case& c :
       {Case{"odd-le.ini", hcy::kErrorInvalidData}, Case{"odd-be.ini", hcy::kErrorInvalidData},
        Case{"absent.ini", hcy::kErrorFileNotFound}}) {
    LuTfIniFile ini;
    ini.Set(u"Old", u"k", u"kept");
    EXPECT_EQ(ini.Load(dir.wide(c.name)), c.error) << c.name;
    // The complete lines before the stray byte must not have been added either: a failed Load
    // changes nothing.
    EXPECT_EQ(contents(ini), (std::vector<std::u16string>{u"[Old]", u"k=kept"})) << c.name;
  }
}

TEST(IniLoad, AddsToWhatIsThere) {
  TempDir dir;
  writeFile(dir.native("a.ini"), utf16le(u"[S]\r\nb=2\r\n"));
  LuTfIniFile ini;
  ini.Set(u"S", u"a", u"1");
  ini.Set(u"T", u"c", u"3");
  ASSERT_EQ(ini.Load(dir.wide("a.ini")), 0u);
  EXPECT_EQ(contents(ini), (std::vector<std::u16string>{u"[S]", u"a=1", u"b=2", u"[T]", u"c=3"}));
}

TEST(IniKeys, StringReads) {
  LuTfIniFile ini(u"x.dtf");
  EXPECT_EQ(ini.fileName, u"x.dtf");
  ini.currentSection = u"S";
  ini.SetString(u"k", u"value");
  ini.SetString(u"empty", u"");
  // Two calls of SetString leave 1, so this is a flag and not a count.
  EXPECT_EQ(ini.modified, 1u);
  std::u16string v;
  EXPECT_EQ(ini.GetString(u"k", &v, u"d"), 5u);
  EXPECT_EQ(v, u"value");
  // The result is the length of the text delivered. An empty value counts as present, so the
  // default is not used; a result of 0 therefore does not tell an empty value from a missing key.
  EXPECT_EQ(ini.GetString(u"empty", &v, u"d"), 0u);
  EXPECT_EQ(v, u"");
  EXPECT_EQ(ini.GetString(u"missing", &v, u"d"), 1u);
  EXPECT_EQ(v, u"d");
  EXPECT_EQ(ini.GetString(u"missing", &v), 0u);
  EXPECT_EQ(ini.Get(u"Nowhere", u"k", u"dflt"), u"dflt");
  EXPECT_EQ(LuTfIniFile(nullptr).fileName, u"");
}

TEST(IniKeys, IntegerReads) {
  struct Case {
    std::u16string text;
    uint32_t value;
  };
  // Leading blanks and a sign are accepted, and reading stops at the first other character, so
  // "12abc" gives 12. Text without digits gives 0, not the default. Values outside the signed
  // 32-bit range go to its nearest end, which is why "4294967295" reads as 2147483647.
  const Case cases[] = {{u"12abc", 12},
                        {u"abc", 0},
                        {u"  -5", static_cast<uint32_t>(-5)},
                        {u"+7", 7},
                        {u"", 0},
                        {u"2147483647", 2147483647u},
                        {u"99999999999", 2147483647u},
                        {u"-99999999999", 0x80000000u},
                        {u"4294967295", 2147483647u}};
  LuTfIniFile ini;
  ini.currentSection = u"S";
  for (const Case& c : cases) {
    ini.SetString(u"k", c.text);
    // A start value that no case expects, so a read that leaves the variable alone is noticed.
    uint32_t v = 1234;
    ASSERT_TRUE(ini.GetInt(u"k", 99, &v));
    EXPECT_EQ(v, c.value) << hcy::toUtf8(c.text);
  }
  uint32_t v = 0;
  ASSERT_TRUE(ini.GetInt(u"missing", 77, &v));
  EXPECT_EQ(v, 77u);
  // The default is returned as given, without the limit that applies to stored text.
  ASSERT_TRUE(ini.GetInt(u"missing", 0xFFFFFFFF, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(ini.GetInt(u"k", 1, nullptr));

  // Every 32-bit value comes back as it was written.
  for (uint32_t value : {0u, 1u, 92u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    // Values are stored as signed decimals. Written unsigned, 0xFFFFFFFF would be "4294967295" and
    // read back as 2147483647; as "-1" it returns intact.
    ini.SetInt(u"n", value);
    ASSERT_TRUE(ini.GetInt(u"n", 5, &v));
    EXPECT_EQ(v, value);
  }
  ini.SetInt(u"n", 0xFFFFFFFF);
  EXPECT_EQ(ini.Get(u"S", u"n", u""), u"-1");
}

TEST(IniKeys, FirstBadKeyIsKept) {
  LuTfIniFile ini;
  ini.currentSection = u"ClientInfo";
  ini.NoteBadKey(u"OutputDevice");
  ini.currentSection = u"HTML";
  // The second note is dropped together with its section, so key and section still belong to each
  // other.
  ini.NoteBadKey(u"TabRows");
  EXPECT_EQ(ini.badKey, u"OutputDevice");
  EXPECT_EQ(ini.badKeySection, u"ClientInfo");
}

TEST(IniDump, WritesEverySectionAndEntry) {
  ScopedEnv page("HCY_ANSI_CODEPAGE", "1252");
  LuTfIniFile ini;
  ini.Set(u"S", u"k", u"v\u00E9");
  ini.Set(u"T", u"a", u"1");
  std::ostringstream out;
  ini.Dump(out);
  // Unlike a saved file, the dump ends lines with a line feed alone, but it too uses the ANSI
  // page: U+00E9 becomes E9.
  EXPECT_EQ(out.str(), "[S]\nk=v\xE9\n[T]\na=1\n");
}

}  // namespace

namespace {

TEST(IniBadKeyText, MessageWithTheKeyAndItsSection) {
  LuTfIniFile ini;
  ini.currentSection = u"ClientInfo";
  ini.NoteBadKey(u"OutputDevice");
  const std::u16string expected =
      u"The value of key OutputDevice in section ClientInfo is not valid; its default was used.";
  char16_t buffer[200];
  ASSERT_TRUE(luTfIniBadKeyText(&ini, buffer, 200));
  EXPECT_EQ(std::u16string(buffer), expected);

  // The text and its terminating zero must fit; otherwise the buffer is left as it was.
  std::vector<char16_t> exact(expected.size() + 1);
  // The size counts characters including the terminating zero, so the length plus one is just
  // enough; the last check passes one less and must fail.
  EXPECT_TRUE(luTfIniBadKeyText(&ini, exact.data(), static_cast<uint32_t>(exact.size())));
  char16_t small[8] = {u'#', 0};
  EXPECT_FALSE(luTfIniBadKeyText(&ini, small, 8));
  EXPECT_EQ(small[0], u'#');
  EXPECT_FALSE(luTfIniBadKeyText(&ini, exact.data(), static_cast<uint32_t>(expected.size())));
}

TEST(IniBadKeyText, MissingMessageModuleGivesFalse) {
  TempDir empty;
  // Points the install folder at an empty one, so the message text cannot be found there.
  ScopedEnv install("HCY_INSTALL_DIR", empty.path());
  LuTfIniFile ini;
  ini.NoteBadKey(u"K");
  char16_t buffer[200] = {u'#', 0};
  EXPECT_FALSE(luTfIniBadKeyText(&ini, buffer, 200));
  EXPECT_EQ(buffer[0], u'#');
}

}  // namespace
