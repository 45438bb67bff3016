/*
 * Checks how a CCSID is turned into a charset label, from the built-in pairs and from the user's
 * settings. Each settings test writes its entries first and builds the map afterwards, because the
 * map takes them in when it is constructed. The later tests go through luTfGetCodePageName, which
 * picks a CCSID by option, looks up its label and writes it to the caller's buffer. The number
 * parser behind the settings' names is tested on its own.
 */
#include "foundation/charset_map.hpp"

#include <limits>

#include "hcytfutl/charset_map.h"
#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

class CharsetMapTest : public FoundationEnvironmentTest {
 protected:
  // An entry of the settings' section "Charsets".
  void setting(std::u16string_view name, std::u16string_view label) {
    auto store = core.openConfig(u">>CURUSER", u"File Transfer");
    store->selectSubKey(u"Charsets");
    store->setText(name, label);
  }
  // Builds a new map on each call, so it sees the settings written up to that moment.
  std::u16string label(uint32_t ccsid) {
    const LuTfCharsetMap map;
    const LuTfCharsetEntry* e = map.Find(ccsid);
    return e ? e->Charset() : u"<none>";
  }
};

TEST_F(CharsetMapTest, BuiltInPairsAnswerWithTheFirstMatch) {
  const LuTfCharsetMap map;
  ASSERT_EQ(29u, map.Entries().size());
  EXPECT_EQ(437u, map.Entries().front().Ccsid());
  EXPECT_EQ(u"viscii", map.Entries().back().Charset());
  const struct {
    uint32_t ccsid;
    const char16_t* label;
  } cases[] = {
      {437, u"us-ascii"},       {943, u"x-sjis"},       {99999, u"iso-10646-ucs-4"},
      {874, u"x-nrv-874"},      {9066, u"x-nrv-874"},   {1200, u"iso-10646-ucs-2"},
      {13488, u"iso-10646-ucs-2"}, {1208, u"utf-8"},    {1381, u"gb2312"},
      {37, u"<none>"},          {0, u"<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.label, label(c.ccsid)) << c.ccsid;
}

TEST_F(CharsetMapTest, SettingsReplaceTheFirstEntryAndAppend) {
  setting(u"943", u"shift_jis");
  setting(u"1252", u"");
  setting(u"37", u"ebcdic-us");
  setting(u"x-none", u"from a name without digits");
  const LuTfCharsetMap map;
  const auto& e = map.Entries();
  // From 29 built-in entries, 943 loses one and gains one, 37 and the name without digits add one
  // each, and the empty label for 1252 changes nothing: 31.
  ASSERT_EQ(31u, e.size());
  EXPECT_EQ(u"shift_jis", label(943));  // the built-in second 943 answers now
  EXPECT_EQ(u"windows-1252", label(1252));
  EXPECT_EQ(943u, e[e.size() - 3].Ccsid());
  EXPECT_EQ(37u, e[e.size() - 2].Ccsid());
  EXPECT_EQ(u"ebcdic-us", e[e.size() - 2].Charset());
  EXPECT_EQ(0u, e.back().Ccsid());
  EXPECT_EQ(u"from a name without digits", label(0));
}

TEST_F(CharsetMapTest, ASecondNameWithoutDigitsReplacesCcsidZero) {
  setting(u"first", u"one");
  setting(u"second", u"two");
  const LuTfCharsetMap map;
  // "first" adds an entry for CCSID 0 and "second" takes its place, so 29 grows by one only.
  EXPECT_EQ(30u, map.Entries().size());
  EXPECT_EQ(u"two", label(0));
}

TEST_F(CharsetMapTest, LongSettingsLabelsAreCut) {
  setting(u"1252", std::u16string(300, u'a'));
  EXPECT_EQ(std::u16string(199, u'a'), label(1252));
  // A cut never splits a surrogate pair.
  const LuTfCharsetEntry entry(1250, std::u16string(198, u'b') + u"\U0001F600" + u"tail");
  // The pair would fill units 199 and 200; a cut at 199 would leave half of it, so the label ends
  // at 198.
  EXPECT_EQ(std::u16string(198, u'b'), entry.Charset());
}

// Leading white space and one sign are accepted, reading stops at the first character that is no
// digit, and values out of range stick at the limits. In "- 5" the blank after the sign ends the
// number, hence 0.
TEST(WideAtolTest, ReadsLikeTheRuntime) {
  const struct {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"943", 943},       {u"  -12", -12},     {u"\t+7z", 7},  {u"x1", 0},
      {u"", 0},            {u"- 5", 0},         {u"0037", 37},  {u"99999999999", std::numeric_limits<int32_t>::max()},
      {u"-99999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, wideAtol(c.text)) << toUtf8(c.text);
}

// The code page's CCSID is not known to the core.
class NoCcsidCore : public CoreService {
 public:
  bool ccsidOfCodePage(uint32_t, uint32_t*) override { return false; }
};

// Option 0 starts from the OEM page, 1 from the ANSI page, 4 gives UTF-8, 3 keeps the caller's
// CCSID, and the unknown 7 sets it to 0.
TEST_F(CharsetMapTest, CodePageNameByOption) {
  ScopedEnvVar ansi("HCY_ANSI_CODEPAGE", "932");
  ScopedEnvVar oem("HCY_OEM_CODEPAGE", "437");
  const struct {
    uint32_t option;
    uint32_t ccsidIn;
    bool failingCore;
    uint32_t ccsidOut;
    const char16_t* label;  // null: none written, true returned
  } cases[] = {
      {0, 0, false, 437, u"us-ascii"},
      {1, 0, false, 943, u"x-sjis"},
      {1, 0, true, 932, nullptr},  // the CCSID becomes the code page itself
      {4, 0, false, 1208, u"utf-8"},
      {4, 0, true, 1208, u"utf-8"},
      {3, 37, false, 37, nullptr},
      {3, 1252, false, 1252, u"windows-1252"},
      {7, 1252, false, 0, nullptr},
  };
  for (const auto& c : cases) {
    NoCcsidCore failing;
    std::optional<ScopedService<Core>> scope;
    // The failing core is declared before the scope, so it outlives the scope that refers to it.
    if (c.failingCore) scope.emplace(failing);
    uint32_t ccsid = c.ccsidIn;
    char16_t buffer[kLuTfCharsetLabelCapacity] = {u'#', 0};
    const bool none = luTfGetCodePageName(&ccsid, buffer, c.option);
    EXPECT_EQ(c.ccsidOut, ccsid) << c.option;
    EXPECT_EQ(c.label == nullptr, none) << c.option;
    EXPECT_EQ(c.label ? c.label : u"#", std::u16string(buffer)) << c.option;
  }
}

TEST_F(CharsetMapTest, CodePageNameStaysInsideTheLabelBuffer) {
  setting(u"1208", std::u16string(500, u'z'));
  char16_t buffer[400];
  // The marker fill makes a write beyond the label capacity visible in the loop below.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  uint32_t ccsid = 0;
  EXPECT_FALSE(luTfGetCodePageName(&ccsid, buffer, 4));
  EXPECT_EQ(std::u16string(199, u'z'), std::u16string(buffer));
  for (size_t i = kLuTfCharsetLabelCapacity; i < std::size(buffer); ++i) ASSERT_EQ(u'#', buffer[i]) << i;
}

TEST_F(CharsetMapTest, CodePageNameWithNullPointers) {
  uint32_t ccsid = 1252;
  char16_t buffer[kLuTfCharsetLabelCapacity] = {};
  // With either pointer null the answer is true, as for a missing label, and nothing is written.
  EXPECT_TRUE(luTfGetCodePageName(nullptr, buffer, 4));
  EXPECT_TRUE(luTfGetCodePageName(&ccsid, nullptr, 3));
  EXPECT_EQ(u"", std::u16string(buffer));
}

}  // namespace
}  // namespace hcy::test
