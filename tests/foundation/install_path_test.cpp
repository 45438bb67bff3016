// The install directory as the wait dialog and outside callers take it.
#include <string>
#include <vector>

#include "foundation/names.hpp"
#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

// The install directory as the modules service answers it, or its failure.
class FixedInstallModules : public CatalogueModules {
 public:
  bool installDirectory(std::u16string* out) override {
    if (fails) return false;
    *out = directory;
    return true;
  }
  std::u16string directory;
  bool fails = false;
};

class InstallPathTest : public FoundationEnvironmentTest {
 protected:
  FixedInstallModules modules;
  ScopedService<Modules> modulesScope{modules};
};

TEST_F(InstallPathTest, WithoutTrailingSeparatorAndNeverCut) {
  struct Case {
    std::u16string directory;
    bool fails;
    std::u16string path;  // what luTfGetInstallPath gives
  };
  const std::u16string long259 = u"/" + std::u16string(258, u'x');
  const std::vector<Case> cases = {
      {u"/opt/hcy/share/", false, u"/opt/hcy/share"},
      {u"/opt/hcy/share", false, u"/opt/hcy/share"},
      {u"C:\\hcy\\\\", false, u"C:\\hcy"},
      {u"/", false, u"/"},
      {long259 + u"/", false, long259},
      {long259 + u"y/", false, u""},  // 260 characters do not fit with the terminator
      {u"/opt/hcy/", true, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.directory));
    modules.directory = c.directory;
    modules.fails = c.fails;
    // Exactly the room the export promises, so that a write past it shows under the sanitizer.
    std::vector<char16_t> buffer(kLuTfMaxPath, u'#');
    luTfGetInstallPath(buffer.data());
    EXPECT_EQ(std::u16string(buffer.data()), c.path);
  }
}

TEST_F(InstallPathTest, BoundedForm) {
  modules.directory = u"/opt/hcy/";
  char16_t buffer[9];
  EXPECT_TRUE(luTfGetInstallPathBounded(buffer, 9));
  EXPECT_EQ(std::u16string(buffer), u"/opt/hcy");
  EXPECT_FALSE(luTfGetInstallPathBounded(buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"");
  EXPECT_FALSE(luTfGetInstallPathBounded(buffer, 0));
  EXPECT_FALSE(luTfGetInstallPathBounded(nullptr, 9));
}

}  // namespace
}  // namespace hcy::test
