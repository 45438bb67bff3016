/*
 * Checks how message catalogues are found, read and released. The fixture points HCY_INSTALL_DIR
 * at the test data, and the tests load modules by Windows-style names, read texts by id and free
 * what they loaded. Loads are counted, so a module stays usable until its last free. Failures are
 * checked through the returned value and, in several places, through the last error as well.
 */
#include "services/os/modules.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "os_test_util.hpp"
#include "platform/win32_error.hpp"

namespace hcy {
namespace {

using test::ScopedEnv;
using test::TempDir;

std::string fixtureDir() { return std::string(HCY_TEST_DATA_DIR) + "/os_install"; }

class ModulesTest : public ::testing::Test {
 protected:
  // Declared before modules, so the variable is set before the service is constructed and restored
  // only after it is destroyed.
  ScopedEnv install{"HCY_INSTALL_DIR", fixtureDir()};
  CatalogueModules modules;
};

TEST_F(ModulesTest, FoundByNameWithoutCaseAndOnlyInTheInstallDirectory) {
  TempDir elsewhere;
  // Both decoys lie outside the install directory. The second has the same name as a real
  // catalogue but another text under id 1, so the text read below shows which file was loaded.
  test::writeFile(elsewhere.native("evil.cat"), "1 not ours\n");
  test::writeFile(elsewhere.native("sample.cat"), "1 not ours either\n");
  const std::u16string outside = fromUtf8(elsewhere.path());
  const struct {
    std::u16string name;
    bool found;
  } cases[] = {
      {u"SAMPLE.DLL", true},
      {u"sample.dll", true},
      {u"Sample", true},
      {outside + u"/sample.dll", true},  // the folder is ignored: this is the install directory's
      {u"C:\\Program Files\\Halcyra\\SAMPLE.DLL", true},
      {u"..\\..\\sample.dll", true},
      {outside + u"/evil.dll", false},  // a catalogue elsewhere is never loaded
      {u"MISSING.DLL", false},
      {u"..", false},
      {u"\\", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.name));
    // Clears the error left by the previous case, which could otherwise satisfy the check for
    // kErrorModNotFound.
    setLastError(0);
    Module* m = modules.load(c.name);
    EXPECT_EQ(m != nullptr, c.found);
    if (!m) {
      EXPECT_EQ(lastError(), kErrorModNotFound);
      continue;
    }
    std::u16string text;
    ASSERT_TRUE(modules.text(m, 1, &text));
    EXPECT_EQ(text, u"First text");
    modules.free(m);
  }
}

TEST_F(ModulesTest, CatalogueTextsAndLoadStringCuts) {
  Module* m = modules.load(u"HCYTEST\\SAMPLE.DLL");
  ASSERT_NE(m, nullptr);
  // An unknown escape keeps its backslash: the text of id 2 ends in \q, and both characters are
  // part of its length of 40.
  const struct {
    uint32_t id;
    int capacity;
    std::u16string expected;
    int result;
  } cases[] = {
      {1, 64, u"First text", 10},
      {1, 6, u"First", 5},  // capacity - 1 characters and the zero
      {1, 1, u"", 0},
      {2, 64, u"Tab\there, line\nbreak, back\\slash, odd \\q", 40},  // escapes; a CR LF line end
      {3, 64, u"", 0},
      {4, 64, u"", 0},
      {4294967295u, 64, u"Largest id", 10},
      {56, 64, u"Caf\xE9 \x20AC", 6},
      {99, 64, u"", 0},
      {12, 64, u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Two spare characters filled with '#' follow the stated capacity, so a write just past the
    // end shows at buffer[capacity].
    std::vector<char16_t> buffer(c.capacity + 2, u'#');
    EXPECT_EQ(modules.loadString(m, c.id, buffer.data(), c.capacity), c.result);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[c.capacity], u'#');
  }
  std::u16string text;
  // loadString gives 0 both for an empty text and for an unknown id; text() tells the two apart by
  // its result.
  EXPECT_TRUE(modules.text(m, 3, &text));  // present, and empty
  EXPECT_FALSE(modules.text(m, 99, &text));
  EXPECT_EQ(lastError(), kErrorResourceNameNotFound);
  EXPECT_EQ(modules.loadString(m, 1, nullptr, 10), 0);
  modules.free(m);
}

TEST_F(ModulesTest, LoadsAreCountedAndFreedModulesAreNoLongerUsable) {
  Module* first = modules.load(u"sample.dll");
  Module* second = modules.load(u"SAMPLE.DLL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Two loads gave the same pointer, so this free only lowers the count and the module must still
  // answer.
  modules.free(first);
  std::u16string text;
  EXPECT_TRUE(modules.text(second, 1, &text));
  modules.free(second);
  EXPECT_FALSE(modules.text(second, 1, &text));
  EXPECT_EQ(lastError(), kErrorInvalidHandle);
  char16_t buffer[8] = {u'#'};
  EXPECT_EQ(modules.loadString(second, 1, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  modules.free(second);  // a second free does nothing
  modules.free(nullptr);
}

TEST_F(ModulesTest, InstallDirectory) {
  std::u16string dir;
  ASSERT_TRUE(modules.installDirectory(&dir));
  EXPECT_EQ(dir, fromUtf8(fixtureDir()) + u"/");
  {
    // The inner setting hides the fixture's until the block ends. The service built earlier must
    // follow it, so the folder is looked up at the time of the call.
    ScopedEnv missing("HCY_INSTALL_DIR", "/nonexistent/hcy");
    EXPECT_FALSE(modules.installDirectory(&dir));
    EXPECT_EQ(modules.load(u"SAMPLE.DLL"), nullptr);
    EXPECT_EQ(lastError(), kErrorModNotFound);
  }
  // Without the setting: share/hcytfutl above the program's folder, as the build tree lays it out.
  ScopedEnv unset("HCY_INSTALL_DIR", std::nullopt);
  char self[4096] = {};
  // readlink adds no terminating zero. The zeroed array and the size less one guarantee that one
  // remains.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const auto beside = std::filesystem::path(self).parent_path().parent_path() / "share" / "hcytfutl";
  // Whether this folder exists depends on where the test program lies, so either outcome is
  // accepted as long as the service agrees with the file system.
  if (std::filesystem::is_directory(beside)) {
    ASSERT_TRUE(modules.installDirectory(&dir));
    EXPECT_EQ(dir, fromUtf8(std::filesystem::canonical(beside).string()) + u"/");
  } else {
    EXPECT_FALSE(modules.installDirectory(&dir));
  }
}

}  // namespace
}  // namespace hcy
