// Byte and blank helpers, with a double-byte ANSI code page (932) from the real code-page service.
#include "foundation/fcv_dbcs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fcv_test_support.hpp"
#include "foundation/fcv_functions.hpp"
#include "platform/service.hpp"
#include "services/os/codepages.hpp"

namespace {

using namespace fcvtest;

class AnsiPage : public hcy::IconvCodePages {
 public:
  explicit AnsiPage(uint32_t page) : page_(page) {}
  uint32_t ansiCodePage() override { return page_; }
  uint32_t oemCodePage() override { return page_; }

 private:
  uint32_t page_;
};

class FcvDbcs : public ::testing::Test {
 protected:
  AnsiPage japanese{932};
  hcy::ScopedService<hcy::CodePages> scope{japanese};
};

const uint8_t kAi[] = {0x82, 0xA0, 0x82, 0xA2};  // two double-byte characters

TEST_F(FcvDbcs, LeadBytesComeFromTheAnsiPage) {
  EXPECT_TRUE(luTfIsLeadByte(0x81));
  EXPECT_TRUE(luTfIsLeadByte(0x82));
  EXPECT_FALSE(luTfIsLeadByte('A'));
  EXPECT_FALSE(luTfIsLeadByte(0xA1));  // half-width katakana are single bytes
  AnsiPage western(1252);
  hcy::ScopedService<hcy::CodePages> again(western);
  EXPECT_FALSE(luTfIsLeadByte(0x82));
  EXPECT_EQ(hcy::ansiDbcsInfo().dbcsBlank, 0);
}

TEST_F(FcvDbcs, FitLengthNeverSplitsACharacter) {
  const std::string text(reinterpret_cast<const char*>(kAi), 4);
  EXPECT_EQ(luTfMbcsFitLength(text, 3), 2u);
  EXPECT_EQ(luTfMbcsFitLength(text, 4), 4u);
  EXPECT_EQ(luTfMbcsFitLength("a" + text, 2), 1u);
  EXPECT_EQ(luTfMbcsFitLength("abc", 10), 3u);
}

TEST_F(FcvDbcs, ExponentLettersInsideDoubleByteCharactersDoNotCount) {
  EXPECT_FALSE(luTfHasExponentChar("\x83\x45\x83\x46"));  // trail bytes 'E' and 'F'
  EXPECT_TRUE(luTfHasExponentChar("1.5E+02"));
  EXPECT_TRUE(
      luTfHasExponentChar("\x83\x45"
                          "f"));
}

TEST_F(FcvDbcs, MixedTrimsUseTheDoubleByteBlank) {
  EXPECT_EQ(hcy::ansiDbcsInfo().dbcsBlank, 0x8140);
  const uint8_t text[] = {'a', 0x82, 0xA0, 0x81, 0x40, ' ', 0x81, 0x40};
  EXPECT_EQ(luTfTrimAsciiMixed(text, sizeof text), 3u);
  const uint8_t trailByte[] = {'a', 0x82, 0x20};  // 0x20 is the second byte of a character here
  EXPECT_EQ(luTfTrimAsciiMixed(trailByte, sizeof trailByte), 3u);
  // A transfer's converter trims the same way when a fixed field becomes varying.
  Converter cv(0, 3);
  cv.holdRaw(field(kLuTfFieldChar, 8), Bytes(text, text + sizeof text));
  LuTfFieldDesc t = field(kLuTfFieldChar, 8, 0, 0, kLuTfFieldNullable | kLuTfFieldVarying);
  ASSERT_TRUE(cv.run(luTfFcvCopyChar, &t));
  EXPECT_EQ(hex(cv.value()), "61 82 A0");
}

TEST(FcvBytes, ReverseAndTrims) {
  uint8_t a[] = {1, 2, 3, 4, 5};
  luTfReverseBytes(a, a, 5);
  EXPECT_EQ(hex(a, 5), "05 04 03 02 01");
  uint8_t b[5] = {};
  luTfReverseBytes(b, a, 4);
  EXPECT_EQ(hex(b, 5), "02 03 04 05 00");
  uint8_t one = 0;
  luTfReverseBytes(&one, a, 1);
  EXPECT_EQ(one, 5);
  luTfReverseBytes(b, a, 0);

  const uint8_t host[] = {0xC1, 0x40, 0x40};
  EXPECT_EQ(luTfTrimEbcdicBlanks(host, 3), 1u);
  EXPECT_EQ(luTfTrimEbcdicBlanks(host, 0), 0u);
  const uint8_t graphic[] = {0x42, 0xC1, 0x40, 0x40, 0x40, 0x40};
  EXPECT_EQ(luTfTrimUcs2Blanks(graphic, 6), 2u);
  EXPECT_EQ(hcy::trimUcs2Blanks(graphic, 5, 0x4040), 5u);  // half a unit at the end stays
  const uint8_t mixed[] = {0xC1, 0x0E, 0x40, 0x40, 0x0F, 0x40};
  EXPECT_EQ(luTfTrimEbcdicMixed(mixed, 6), 1u);
  const uint8_t open[] = {0x0E, 0x42, 0xC1, 0x40, 0x40};  // no shift-in at the end
  EXPECT_EQ(luTfTrimEbcdicMixed(open, 5), 3u);
}

}  // namespace
