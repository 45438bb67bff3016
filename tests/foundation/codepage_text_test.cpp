// Text that depends on the ANSI code page: the narrow text type's conversion and the multi-byte test.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ansi_string.hpp"
#include "hcytfutl/checks.h"
#include "platform/win32_error.hpp"
#include "services/os/codepages.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace {

using hcy::test::ScopedEnv;

// A code-page service whose conversions to narrow text fail.
class FailingConversion : public hcy::IconvCodePages {
 public:
  bool fromUtf16(uint32_t, std::u16string_view, std::string*, bool*) override {
    hcy::setLastError(hcy::kErrorNoUnicodeTranslation);
    return false;
  }
};

TEST(AnsiString, FromWideText) {
  {
    ScopedEnv ansi("HCY_ANSI_CODEPAGE", "1252");
    EXPECT_EQ(LuTfAnsiString(u"Caf\u00e9 \u20ac").Text(), "Caf\xe9 \x80");
    EXPECT_EQ(LuTfAnsiString(u"\u4e2d").Text(), "?");
    EXPECT_EQ(LuTfAnsiString(u"").Text(), "");
  }
  {
    ScopedEnv ansi("HCY_ANSI_CODEPAGE", "932");
    EXPECT_EQ(LuTfAnsiString(u"\u65e5\u672c").Length(), 4u);
  }
  FailingConversion failing;
  hcy::ScopedService<hcy::CodePages> fake(failing);
  const LuTfAnsiString s(u"abc");
  EXPECT_EQ(s.Text(), "");
  EXPECT_EQ(s.CoreWord2(), 1u);
}

TEST(CodePageChecks, MultiByteAnsiPage) {
  const struct {
    const char* page;
    bool multiByte;
  } cases[] = {{"1252", false}, {"850", false}, {"932", true}, {"936", true}, {"949", true}};
  for (const auto& c : cases) {
    ScopedEnv ansi("HCY_ANSI_CODEPAGE", c.page);
    EXPECT_EQ(luTfIsMultiByteCodePage(), c.multiByte) << c.page;
  }
}

}  // namespace
