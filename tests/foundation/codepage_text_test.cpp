// Text that depends on the ANSI code page: the narrow text type's conversion and the multi-byte test.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ansi_string.hpp"
#include "hcytfutl/checks.h"
#include "platform/win32_error.hpp"
#include "services/os/codepages.hpp"

namespace {

// The real conversions with a chosen ANSI code page.
class AnsiPage : public hcy::IconvCodePages {
 public:
  explicit AnsiPage(uint32_t page) : page_(page) {}
  uint32_t ansiCodePage() override { return page_; }

 private:
  uint32_t page_;
};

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
    AnsiPage page(1252);
    hcy::ScopedService<hcy::CodePages> scope(page);
    EXPECT_EQ(LuTfAnsiString(u"Caf\u00e9 \u20ac").Text(), "Caf\xe9 \x80");
    EXPECT_EQ(LuTfAnsiString(u"\u4e2d").Text(), "?");
    EXPECT_EQ(LuTfAnsiString(u"").Text(), "");
  }
  {
    AnsiPage page(932);
    hcy::ScopedService<hcy::CodePages> scope(page);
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
    uint32_t page;
    bool multiByte;
  } cases[] = {{1252, false}, {850, false}, {932, true}, {936, true}, {949, true}};
  for (const auto& c : cases) {
    AnsiPage page(c.page);
    hcy::ScopedService<hcy::CodePages> scope(page);
    EXPECT_EQ(luTfIsMultiByteCodePage(), c.multiByte) << c.page;
  }
}

}  // namespace
