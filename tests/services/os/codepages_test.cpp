/*
 * Runs IconvCodePages both ways, from bytes to UTF-16 and from UTF-16 to bytes, and compares the
 * results with exact expected values. The tables cover clean pairs, characters a page lacks,
 * malformed bytes and unknown page numbers. Failures show in the return value and in the last
 * error, so each error is read straight after the call that sets it. The ANSI and OEM aliases
 * depend on environment variables, and one object is also used from several threads at once.
 */
#include "services/os/codepages.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os_test_util.hpp"
#include "platform/win32_error.hpp"

namespace hcy {
namespace {

using test::ScopedEnv;

struct RoundTrip {
  uint32_t codePage;
  std::string bytes;
  std::u16string text;
};

TEST(CodePagesTest, RoundTrips) {
  // The UTF-16 rows give a length because their bytes contain a zero, which would otherwise end
  // the literal: 41 00 42 30 read little-endian is U+0041 U+3042. The alias rows count on the
  // default pages, so the environment must not name others.
  const RoundTrip cases[] = {
      {1252, "A\x80\xE9\x81\x9F", u"A\x20AC\xE9\x0081\x0178"},  // 0x81 has no character but survives
      {850, "\x82\x80\xD5\x9C", u"\xE9\xC7\x0131\xA3"},
      {37, "\xC1\x40\x5B\xF0\x4A", u"A $0\xA2"},
      {500, "\xC1\x4A", u"A["},
      {932, "A\x82\xA0\x93\xFA\x96\x7B\xB1", u"A\x3042\x65E5\x672C\xFF71"},  // double-byte and half-width
      {936, "\xC4\xE3\xBA\xC3", u"\x4F60\x597D"},
      {kCpUtf8, "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", u"\xE9\x3042\xD83D\xDE00"},
      {kCpUtf16Le, std::string("A\0\x42\x30", 4), u"A\x3042"},
      {kCpUtf16Be, std::string("\0A\x30\x42", 4), u"A\x3042"},
      {kCpAcp, "\x80", u"\x20AC"},
      {kCpOemcp, "\x82", u"\xE9"},
  };
  IconvCodePages pages;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Old content in both outputs shows that a conversion replaces the string instead of appending
    // to it. In the same way usedDefault starts as true, so the call has to clear it.
    std::u16string text = u"stale";
    ASSERT_TRUE(pages.toUtf16(c.codePage, c.bytes, &text, true));
    EXPECT_EQ(text, c.text);
    std::string bytes = "stale";
    bool usedDefault = true;
    ASSERT_TRUE(pages.fromUtf16(c.codePage, c.text, &bytes, &usedDefault));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_FALSE(usedDefault);
  }
}

TEST(CodePagesTest, EveryByteOfASingleBytePageSurvives) {
  IconvCodePages pages;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Page 1252 assigns no character to some bytes, yet each byte must become one UTF-16 unit of its
  // own. The size of 256 together with the identical way back proves that no two bytes share a
  // unit.
  for (uint32_t cp : {1252u, 850u, 437u, 37u, 1250u, 1047u}) {
    SCOPED_TRACE(cp);
    std::u16string text;
    ASSERT_TRUE(pages.toUtf16(cp, all, &text, true));
    ASSERT_EQ(text.size(), 256u);
    std::string back;
    ASSERT_TRUE(pages.fromUtf16(cp, text, &back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(pages.maxCharSize(cp), 1u);
  }
}

TEST(CodePagesTest, CharactersAPageLacksBecomeItsDefault) {
  IconvCodePages pages;
  // Only an unpaired surrogate can fail in UTF-8, and it becomes U+FFFD, the bytes EF BF BD. A
  // substitution is not an error: the call still returns true and reports it through usedDefault
  // alone.
  const struct {
    uint32_t codePage;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {1252, u"a\x3042z", "a?z"},
      {1252, u"\xD83D\xDE00", "?"},  // one default for a surrogate pair
      {1252, u"\xD800x", "?x"},
      {37, u"\x3042", "\x6F"},  // the page's own question mark
      {932, u"\x3042\xE9", "\x82\xA0?"},
      {kCpUtf8, u"a\xDC00", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    std::string bytes;
    bool usedDefault = false;
    ASSERT_TRUE(pages.fromUtf16(c.codePage, c.text, &bytes, &usedDefault));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_TRUE(usedDefault);
  }
}

TEST(CodePagesTest, InvalidInputIsReplacedOrRefused) {
  IconvCodePages pages;
  // Only the broken part is replaced. In 82 20 79-style input such as the fourth row, the space
  // after the lead byte is kept, and the encoded surrogate yields one U+FFFD for each of its three
  // bytes. A lone UTF-16 surrogate passes unchanged in the lenient mode but is refused in the
  // strict one.
  const struct {
    uint32_t codePage;
    std::string bytes;
    std::u16string lenient;
  } cases[] = {
      {kCpUtf8, "a\xC3", u"a\xFFFD"},
      {kCpUtf8, "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},  // an encoded surrogate
      {932, "a\x82", u"a\xFFFD"},                        // a lead byte without its second
      {932, "\x82\x20z", u"\xFFFD z"},
      {kCpUtf16Le, std::string("A\0B", 3), u"A\xFFFD"},
      {kCpUtf16Le, std::string("\0\xD8", 2), u"\xD800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    std::u16string text;
    ASSERT_TRUE(pages.toUtf16(c.codePage, c.bytes, &text));
    EXPECT_EQ(text, c.lenient);
    setLastError(0);
    EXPECT_FALSE(pages.toUtf16(c.codePage, c.bytes, &text, true));
    EXPECT_EQ(lastError(), kErrorNoUnicodeTranslation);
  }
}

TEST(CodePagesTest, PageFacts) {
  IconvCodePages pages;
  EXPECT_EQ(pages.maxCharSize(932), 2u);
  EXPECT_EQ(pages.maxCharSize(54936), 4u);
  EXPECT_EQ(pages.maxCharSize(kCpUtf8), 4u);
  EXPECT_EQ(pages.maxCharSize(1252), 1u);
  // Zero marks a page that is not known.
  EXPECT_EQ(pages.maxCharSize(12345), 0u);
  EXPECT_TRUE(pages.isLeadByte(932, 0x82));
  EXPECT_TRUE(pages.isLeadByte(932, 0xE0));
  EXPECT_FALSE(pages.isLeadByte(932, 0x41));
  EXPECT_FALSE(pages.isLeadByte(932, 0xB1));  // half-width katakana stand alone
  EXPECT_FALSE(pages.isLeadByte(1252, 0x82));
  EXPECT_TRUE(pages.isValid(37));
  EXPECT_TRUE(pages.isValid(28591));
  EXPECT_TRUE(pages.isValid(kCpAcp));
  EXPECT_FALSE(pages.isValid(12345));
  std::u16string text;
  EXPECT_FALSE(pages.toUtf16(12345, "a", &text));
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
  std::string bytes;
  EXPECT_FALSE(pages.fromUtf16(12345, u"a", &bytes));
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
}

TEST(CodePagesTest, AnsiAndOemPagesAreSettings) {
  IconvCodePages pages;
  // Values that are not numbers, or not usable pages, fall back to the defaults. In Win32, 0 and 1
  // are themselves the ANSI and OEM aliases, so they cannot name a real page here.
  const struct {
    std::optional<std::string> ansi, oem;
    uint32_t expectedAnsi, expectedOem;
  } cases[] = {
      {std::nullopt, std::nullopt, 1252, 850},
      {"932", "437", 932, 437},
      {"abc", "", 1252, 850},
      {"1200", "99999", 1252, 850},  // not a byte page, not a page at all
      {"1", "0", 1252, 850},
  };
  for (const auto& c : cases) {
    ScopedEnv ansi("HCY_ANSI_CODEPAGE", c.ansi), oem("HCY_OEM_CODEPAGE", c.oem);
    EXPECT_EQ(pages.ansiCodePage(), c.expectedAnsi);
    EXPECT_EQ(pages.oemCodePage(), c.expectedOem);
  }
  // The object was built before this setting, so the variable has to be read at the time of the
  // call. Under 932 the two bytes are one character; under 1252 they would be two.
  ScopedEnv ansi("HCY_ANSI_CODEPAGE", "932");
  std::u16string text;
  ASSERT_TRUE(pages.toUtf16(kCpAcp, "\x82\xA0", &text));
  EXPECT_EQ(text, u"\x3042");
  ASSERT_TRUE(pages.toUtf16(kCpThreadAcp, "\x82\xA0", &text));
  EXPECT_EQ(text, u"\x3042");
}

TEST(CodePagesTest, ThreadsConvertAtOnce) {
  IconvCodePages pages;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&pages, t] {
      // Neighbouring threads use different pages on the same object, so conversion state mixed up
      // between them would show as wrong text.
      const uint32_t cp = t % 2 ? 932 : 1252;
      const std::u16string text = t % 2 ? u"\x3042\x65E5\x672C" : u"\x20AC\xE9";
      for (int i = 0; i < 200; ++i) {
        std::string bytes;
        std::u16string back;
        ASSERT_TRUE(pages.fromUtf16(cp, text, &bytes));
        ASSERT_TRUE(pages.toUtf16(cp, bytes, &back, true));
        ASSERT_EQ(back, text);
      }
    });
  // Joining comes before `pages` goes out of scope, and destroying a thread that is still joinable
  // would end the program.
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace hcy
