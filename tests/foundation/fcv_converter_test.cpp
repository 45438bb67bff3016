// The converter as the engines use it: load, convert, take out; the selection table, the cache, the
// warning reports once per converter, the failure reports with their positions, codes and traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fcv_test_support.hpp"
#include "foundation/fcv_functions.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/trace.hpp"
#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

using fcvtest::Bytes;
using fcvtest::bytesOf;
using fcvtest::field;
using fcvtest::hex;

// Takes single field values through the converter's three calls: luTfFcvSetField loads a value
// with its source description, luTfFcvConvert turns it into the target's type, and luTfFcvGetField
// copies out the value and its description. The converter keeps the value, its description and the
// warning kinds already reported between calls, so a load has to come before a conversion. The
// fixture adds a trace file and a status block to share, and field3 runs the whole path when no
// step is expected to fail. The failure tests compare the warning bits, the reporter's last code,
// the messages held under an error handle and the trace lines.
constexpr uint32_t kVarying = kLuTfFieldNullable | kLuTfFieldVarying;

// Host facts that a test sets by hand; the defaults are a decimal point and release 0, so a test
// changes only the fact it is about.
struct Host : FcvHostFacts {
  bool comma = false;
  uint32_t release = 0;
  bool hostUsesDecimalComma() const override { return comma; }
  uint32_t hostRelease() const override { return release; }
};

class ConverterTest : public FoundationTest {
 protected:
  // The base set-up runs first, because the trace file is placed in the Windows folder of its
  // environment.
  void SetUp() override {
    FoundationTest::SetUp();
    tracePath = env.windowsDir.file("trace.txt");
    ServiceTraits<Core>::defaultInstance().setTraceFile(fromUtf8(tracePath));
  }
  // The trace file is switched off before the base tears down the environment that its folder
  // belongs to. The core is a default instance shared beyond this fixture, so a path left set
  // would carry over into the next test.
  void TearDown() override {
    ServiceTraits<Core>::defaultInstance().setTraceFile(u"");
    FoundationTest::TearDown();
  }
  std::string trace() { return env.windowsDir.read("trace.txt"); }

  // The tests pass 0 for the host's side: make(0, 1) downloads to PC file type 1, make(12, 0, 256,
  // 1) uploads from type 12. The length limits the value the converter can hold.
  LuTfFcvConverterPtr make(uint16_t sourcePc, uint16_t targetPc, uint32_t length = 256, uint8_t upload = 0,
                           uint32_t width = 1) {
    return LuTfFcvConverterPtr(
        luTfFcvAlloc(nullptr, sourcePc, targetPc, length, nullptr, 0, false, width, upload));
  }
  // One field through the three calls, as the record set does.
  bool field3(LuTfMessageReporter* r, LuTfFcvConverter* c, const LuTfFieldDesc& source, const Bytes& value,
              LuTfFieldDesc* target, Bytes* out, uint32_t showWarnings = 0x0C,
              const FcvHostFacts* host = nullptr) {
    // One warnings block serves both the load and the conversion; a failing step returns at once
    // and leaves the caller's output as it was.
    LuTfFcvWarnings w{};
    uint8_t console = 0;
    if (!luTfFcvSetField(r, c, &source, value.data(), 4, 2, &w, showWarnings, &console, 1)) return false;
    if (!luTfFcvConvert(r, c, target, 4, 2, &w, showWarnings, &console, host)) return false;
    // Eight bytes more than the target's length leave room for the zeros that luTfFcvGetField puts
    // behind a value. The 0xEE fill makes bytes that were never written stand out.
    out->assign(target->length + 8, 0xEE);
    LuTfFieldDesc got{};
    EXPECT_TRUE(luTfFcvGetField(c, &got, out->data(), out->size()));
    // Cut to the length the converter reports, which can be below the target's length for a
    // varying field.
    out->resize(got.valueLength);
    return true;
  }

  std::string tracePath;
  LuTfTransferStatus status{};
};

TEST_F(ConverterTest, SelectionTable) {
  // The first two numbers are the source and target field types, the third tells whether the value
  // is held as decimal digits. With it set, the rows choose functions that read those digits,
  // except 2 to 22 and 2 to 23, which copy the text. A null function marks a pair that cannot be
  // converted.
  struct {
    uint16_t s, t;
    bool d;
    LuTfFcvFunction f;
  } cases[] = {
      {1, 1, false, luTfFcvCopyChar},
      {22, 1, false, luTfFcvCopyChar},
      {1, 22, false, luTfFcvCopyChar},
      {3, 1, false, luTfFcvAcharFromHex},
      {20, 22, false, luTfFcvKeepWide},
      {17, 2, false, luTfFcvTextFromFloat},
      {1, 3, false, luTfFcvHexFromAchar},
      {3, 3, false, luTfFcvCopyChar},
      {20, 3, false, luTfFcvHexFromWchar},
      {4, 8, false, luTfFcvKeep},
      {10, 10, false, luTfFcvCopyChar},
      {16, 16, false, luTfFcvCopyChar},
      {10, 13, false, nullptr},
      {18, 17, false, luTfFcvFloatFromDouble},
      {2, 17, false, luTfFcvFloatFromText},
      {9, 17, false, luTfFcvKeep},
      {17, 18, false, luTfFcvDoubleFromFloat},
      {2, 18, false, luTfFcvFloatFromText},
      {18, 23, false, luTfFcvKeep},
      {3, 23, false, luTfFcvWcharFromHex},
      {3, 20, false, luTfFcvWcharFromHex},
      {23, 20, false, luTfFcvCopyWide},
      {20, 23, false, luTfFcvCopyWide},
      {1, 20, false, nullptr},
      {6, 2, true, luTfFcvTextFromBCD},
      {6, 4, true, luTfFcvBinFromBCD},
      {6, 7, true, luTfFcvBinFromBCD},
      {2, 5, true, luTfFcvZonedFromBCD},
      {2, 11, true, luTfFcvZonedFromBCD},
      {2, 6, true, luTfFcvPackedFromBCD},
      {2, 12, true, luTfFcvPackedFromBCD},
      {6, 8, true, luTfFcvBasFloatFromBCD},
      {6, 9, true, luTfFcvBasFloatFromBCD},
      {6, 17, true, luTfFcvFloatFromBCD},
      {6, 18, true, luTfFcvDoubleFromBCD},
      {2, 22, true, luTfFcvCopyChar},
      {2, 23, true, luTfFcvCopyWide},
      {6, 1, true, nullptr},
      {6, 3, true, nullptr},
      {1, 4, false, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(luTfFcvSelectConverter(c.s, c.t, c.d), c.f) << c.s << " to " << c.t << " d=" << c.d;
}

TEST_F(ConverterTest, PackedDownloadToTextCachesItsConverter) {
  auto c = make(0, 1);
  // Packed decimal holds two digits a byte and the sign in the last half byte: 45 67 8D is 45678
  // with a minus sign, and two decimals make it -456.78.
  LuTfFieldDesc host = field(kLuTfFieldHostPacked, 3, 2, 5);
  LuTfFieldDesc pc = field(kLuTfFieldNumericText, 7, 2, 5, kLuTfFieldNumberAsText);
  Bytes out;
  ASSERT_TRUE(field3(nullptr, c.get(), host, bytesOf("45 67 8D"), &pc, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "-456.78");
  // The conversion leaves the chosen function in the target description, not in the converter. The
  // next value uses the same description and so meets the filled cache.
  EXPECT_EQ(pc.converterCache, reinterpret_cast<void*>(&luTfFcvTextFromBCD));
  ASSERT_TRUE(field3(nullptr, c.get(), host, bytesOf("00 12 3C"), &pc, &out));
  // 00 12 3C is 123 with a plus sign, or 1.23; three blanks on the left fill the seven characters
  // of the target.
  EXPECT_EQ(std::string(out.begin(), out.end()), "   1.23");
}

TEST_F(ConverterTest, FloatsOnTextFilesBecomeNumberText) {
  for (uint16_t pc : {1, 21, 22}) {
    auto c = make(0, pc);
    LuTfFieldDesc host = field(kLuTfFieldFloat8, 8);
    // The target is 16 bytes long although the type is an 8-byte float, because the value is
    // written as text.
    LuTfFieldDesc target = field(kLuTfFieldFloat8, 16);
    double v = 2.5;
    Bytes raw(8);
    std::memcpy(raw.data(), &v, 8);
    Bytes out;
    ASSERT_TRUE(field3(nullptr, c.get(), host, raw, &target, &out)) << pc;
    EXPECT_EQ(target.converterCache, reinterpret_cast<void*>(&luTfFcvTextFromFloat)) << pc;
    // The description still says float after the conversion; only the cached function shows that
    // the bytes are text.
    EXPECT_EQ(target.type, kLuTfFieldFloat8);
  }
}

// A float column downloaded to fixed-length records goes through its decimal digits; without a
// digit count in the host description every digit of the value is kept.
TEST_F(ConverterTest, FloatColumnsKeepTheirDigitsOnRecordFiles) {
  // These are hard values for a trip through decimal digits: fractions with no exact binary form,
  // a large power of ten and the smallest positive double. A digit lost on the way would give a
  // different double.
  const double values[] = {123.456, -0.1, 6.02214076e23, 1.0 / 3, 5e-324};
  for (uint16_t pc : {2, 8}) {
    for (double v : values) {
      auto c = make(0, pc, 1024);
      LuTfFieldDesc host = field(kLuTfFieldFloat8, 8);
      LuTfFieldDesc target = host;
      Bytes raw(8);
      std::memcpy(raw.data(), &v, 8);
      Bytes out;
      ASSERT_TRUE(field3(nullptr, c.get(), host, raw, &target, &out)) << v;
      double back;
      ASSERT_EQ(out.size(), 8u);
      std::memcpy(&back, out.data(), 8);
      // The comparison is exact, not within a tolerance, since the digits have to lead back to the
      // very same double.
      EXPECT_EQ(back, v) << "PC file type " << pc;
    }
  }
  // To BASIC floating point on type 4: 123.456 keeps the digits of its 24-bit mantissa, not 100.
  auto c = make(0, 4);
  // The field has 4 bytes on both sides, but the two floating-point layouts differ, so the bits
  // cannot simply be copied.
  LuTfFieldDesc host = field(kLuTfFieldFloat4, 4);
  LuTfFieldDesc target = field(kLuTfFieldBasicFloat4, 4);
  const float f = 123.456f;
  Bytes raw(4);
  std::memcpy(raw.data(), &f, 4);
  Bytes out;
  ASSERT_TRUE(field3(nullptr, c.get(), host, raw, &target, &out));
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  // The result is loaded again as a source value, because loading a BASIC float fills the
  // converter's decimal digits, which can then be read as text.
  ASSERT_TRUE(luTfFcvSetField(nullptr, c.get(), &target, out.data(), 0, 0, &w, 0, &console, 1));
  // The float nearest to 123.456 is 123.45600128173828125; its first 15 significant digits are
  // what the converter holds.
  EXPECT_EQ(fcvtest::bcdText(c->bcd), "123.456001281738");
}

TEST_F(ConverterTest, UploadedFloatsRoundToTheHostPrecision) {
  auto c = make(12, 0, 256, 1);
  LuTfFieldDesc pc = field(kLuTfFieldFloat8, 8);
  pc.floatForm = 1;
  // The scale and digit count of the host column travel in the PC's description, so the float is
  // rounded to them before it is packed.
  pc.targetScale = 2;
  pc.digitCount = 7;
  LuTfFieldDesc host = field(kLuTfFieldHostPacked, 4, 2, 7);
  const double v = -12345.678;
  Bytes raw(8);
  std::memcpy(raw.data(), &v, 8);
  Bytes out;
  ASSERT_TRUE(field3(nullptr, c.get(), pc, raw, &host, &out));
  // -12345.678 rounds to -12345.68 at two decimals; the seven digits 1234568 and the minus sign D
  // fill the four bytes exactly.
  EXPECT_EQ(hex(out), "12 34 56 8D");
}

// The converter's decimal comma is for the PC's number text; the float's own digits keep their point.
TEST_F(ConverterTest, UploadedFloatsWithADecimalComma) {
  for (uint32_t notation : {0u, 1u}) {
    // The converter gets a comma as its decimal sign on both passes. If the digits made from the
    // float were read with that comma, their point would not be understood.
    LuTfFcvConverterPtr c(luTfFcvAlloc(nullptr, notation ? 1 : 12, 0, 256, ",", 0, false, 1, 1));
    LuTfFieldDesc pc = field(kLuTfFieldFloat8, 8);
    pc.floatForm = 1;
    pc.digitCount = 9;
    pc.targetScale = 2;
    pc.notation = notation;
    LuTfFieldDesc host = field(kLuTfFieldHostZoned, 9, 2, 9);
    const double v = 1234.5;
    Bytes raw(8);
    std::memcpy(raw.data(), &v, 8);
    Bytes out;
    ASSERT_TRUE(field3(nullptr, c.get(), pc, raw, &host, &out)) << notation;
    // 1234.5 at two decimals is 123450; filled up to nine digits it is 000123450, one byte per
    // digit with the zone F.
    EXPECT_EQ(hex(out), "F0 F0 F0 F1 F2 F3 F4 F5 F0") << notation;
  }
}

TEST_F(ConverterTest, DecimalCommaOfTheHostOnEveryValue) {
  Host host;
  host.comma = true;
  auto c = make(0, 3);
  LuTfFieldDesc src = field(kLuTfFieldDecFloat, 34, 0, 0, kLuTfFieldVarying);
  LuTfFieldDesc pc = field(kLuTfFieldDecFloat, 34, 0, 0, kVarying);
  // All three values go through one converter and one target description, so the second and third
  // meet the cached function and still need the host's comma treated.
  for (const char* text : {"1.234,5", "-9.876.543,25", "7"}) {
    const std::string t(text);
    // The field is varying, so the number of bytes to load comes from valueLength and has to be
    // set anew for each text.
    src.valueLength = t.size();
    Bytes out;
    ASSERT_TRUE(field3(nullptr, c.get(), src, Bytes(t.begin(), t.end()), &pc, &out, 0x0C, &host));
    std::string expect = t;
    // The grouping points go first and the comma becomes a point afterwards; the other way round,
    // the new decimal point would be erased too. "1.234,5" becomes "1234.5".
    std::erase(expect, '.');
    std::replace(expect.begin(), expect.end(), ',', '.');
    EXPECT_EQ(std::string(out.begin(), out.end()), expect) << text;
  }
  // An upload hands the PC's text on as it stands.
  auto up = make(3, 0, 256, 1);
  // The same host facts, comma included, are passed here, but the point in 12.50 comes through
  // unchanged, because the comma is only treated on a download.
  LuTfFieldDesc hostField = field(kLuTfFieldDecFloat, 34, 0, 0, kVarying);
  src.valueLength = 5;
  Bytes out;
  ASSERT_TRUE(field3(nullptr, up.get(), src, bytesOf("31 32 2E 35 30"), &hostField, &out, 0x0C, &host));
  EXPECT_EQ(std::string(out.begin(), out.end()), "12.50");
}

TEST_F(ConverterTest, GetFieldStaysInsideTheCallersBuffer) {
  auto c = make(0, 1);
  LuTfFieldDesc src = field(kLuTfFieldChar, 6);
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  const Bytes text = {'a', 'b', 'c', 'd', 'e', 'f'};
  ASSERT_TRUE(luTfFcvSetField(nullptr, c.get(), &src, text.data(), 0, 0, &w, 0, &console, 1));
  Bytes buffer(10, 0xEE);
  // Four bytes of room for a value of six: the call fails, yet the four bytes that fit have been
  // written and nothing behind them.
  EXPECT_FALSE(luTfFcvGetField(c.get(), nullptr, buffer.data(), 4));
  EXPECT_EQ(hex(buffer), "61 62 63 64 EE EE EE EE EE EE");
  // With room left over, zeros follow the value, two at most: seven bytes take one, ten bytes take
  // two and keep the rest of their fill.
  EXPECT_TRUE(luTfFcvGetField(c.get(), nullptr, buffer.data(), 7));
  EXPECT_EQ(hex(buffer), "61 62 63 64 65 66 00 EE EE EE");
  EXPECT_TRUE(luTfFcvGetField(c.get(), nullptr, buffer.data(), 10));
  EXPECT_EQ(hex(buffer), "61 62 63 64 65 66 00 00 EE EE");
  LuTfFieldDesc got{};
  // Without a buffer the call only describes the value and succeeds, so a caller can learn the
  // length before providing room.
  EXPECT_TRUE(luTfFcvGetField(c.get(), &got, nullptr, 0));
  EXPECT_EQ(got.valueLength, 6u);
}

// After a conversion the description handed out is the target's, with the value's length, whichever
// description the caller passes; a second conversion of the value starts from the first's result.
TEST_F(ConverterTest, TheConvertedValueIsDescribedByItsTarget) {
  auto c = make(0, 1);
  LuTfFieldDesc src = field(kLuTfFieldHostPacked, 3, 2, 5);
  std::u16string_view(u"PRICE").copy(src.name, 5);
  LuTfFieldDesc target = field(kLuTfFieldNumericText, 8, 2, 5);
  std::u16string_view(u"PRICE_TXT").copy(target.name, 9);
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  const Bytes packed = {0x12, 0x34, 0x5D};
  ASSERT_TRUE(luTfFcvSetField(nullptr, c.get(), &src, packed.data(), 0, 0, &w, 0, &console, 1));
  ASSERT_TRUE(luTfFcvConvert(nullptr, c.get(), &target, 0, 0, &w, 0, &console, nullptr));
  // Deliberately a wrong description, a single character: the call overwrites type, name and
  // length with those of the conversion's target.
  LuTfFieldDesc other = field(kLuTfFieldChar, 1);
  Bytes value(16, 0xEE);
  ASSERT_TRUE(luTfFcvGetField(c.get(), &other, value.data(), value.size()));
  EXPECT_EQ(other.type, kLuTfFieldNumericText);
  EXPECT_EQ(std::u16string(other.name), u"PRICE_TXT");
  EXPECT_EQ(other.valueLength, 8u);
  // 12 34 5D is -123.45, seven characters, so one blank goes in front to fill the eight of the
  // target.
  EXPECT_EQ(std::string(value.begin(), value.begin() + 8), " -123.45");

  // The text converted once more, into packed decimal of the host.
  LuTfFieldDesc back = field(kLuTfFieldHostPacked, 4, 2, 7);
  // No value is loaded in between: the source is now the text " -123.45" with the first target's
  // description. As seven packed digits it is 0012345 and the sign D.
  ASSERT_TRUE(luTfFcvConvert(nullptr, c.get(), &back, 0, 0, &w, 0, &console, nullptr));
  ASSERT_TRUE(luTfFcvGetField(c.get(), &back, value.data(), value.size()));
  EXPECT_EQ(hex(Bytes(value.begin(), value.begin() + 4)), "00 12 34 5D");
  EXPECT_EQ(back.valueLength, 4u);
}

TEST_F(ConverterTest, EmptyValuesBySourceType) {
  // Each row gives a field and the bytes of its empty value: blanks for text, zeros for numbers,
  // in the character set of the side the type belongs to. Packed fields end in the sign F.
  struct {
    uint16_t type;
    uint64_t length;
    uint32_t flags;
    uint32_t width;
    const char* bytes;
  } cases[] = {
      {kLuTfFieldChar, 3, 0, 1, "20 20 20"},
      {kLuTfFieldNumericText, 3, 0, 1, "30 30 30"},
      {kLuTfFieldBinaryData, 2, 0, 1, "00 00"},
      {kLuTfFieldBinary, 4, 0, 1, "00 00 00 00"},
      {kLuTfFieldZoned, 3, 0, 1, "30 30 30"},
      {kLuTfFieldPacked, 3, 0, 1, "00 00 0F"},
      {kLuTfFieldHostPacked, 2, 0, 1, "00 0F"},
      {kLuTfFieldHostChar, 2, 0, 1, "40 40"},
      {kLuTfFieldHostGraphic, 2, 0, 1, "40 40"},
      {kLuTfFieldHostZoned, 2, 0, 1, "F0 F0"},
      {kLuTfFieldFloat8, 8, 0, 1, "00 00 00 00 00 00 00 00"},
      {kLuTfFieldUtf16, 4, 0, 5, "20 00 20 00"},
      {kLuTfFieldUtf16, 4, 0, 6, "20 00 20 00"},  // the transfer turns it around for a big-endian file
      {kLuTfFieldChar, 3, kVarying, 1, ""},
  };
  Host v5r5;
  v5r5.release = kHostReleaseV5R5M0;
  for (const auto& e : cases) {
    auto c = make(0, 0, 64, 1, e.width);
    // The digit count follows from packed decimal, where a field of n bytes holds 2n - 1 digits
    // beside the sign: 3 bytes give 5 digits.
    LuTfFieldDesc host = field(e.type, e.length, 0, 2 * static_cast<uint16_t>(e.length) - 1, e.flags);
    Bytes buffer(16, 0xEE);
    LuTfFcvWarnings w{};
    uint8_t console = 0;
    ASSERT_TRUE(luTfFcvSetEmptyField(nullptr, c.get(), &host, buffer.data(), buffer.size(), 0, 0, &w, 0,
                                     &v5r5, &console))
        << e.type;
    buffer.resize(host.valueLength);
    EXPECT_EQ(hex(buffer), e.bytes) << e.type;
    // Only a field that may be null gets the indicator set; the other fields get an empty value
    // that is not null.
    EXPECT_EQ(host.nullIndicator, (e.flags & kLuTfFieldNullable) ? 1u : 0u);
    // The release flag depends on the host's release alone, so it is set for fields that cannot be
    // null as well.
    EXPECT_EQ(host.releaseFlag, 1u);
  }
  // Before V5R5M0 the release flag stays clear; a buffer too small is refused, not overrun.
  Host v5r4;
  v5r4.release = 0x050400;
  auto c = make(0, 0);
  LuTfFieldDesc host = field(kLuTfFieldHostPacked, 8, 2, 15);
  Bytes buffer(16, 0xEE);
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  ASSERT_TRUE(luTfFcvSetEmptyField(nullptr, c.get(), &host, buffer.data(), 16, 0, 0, &w, 0, &v5r4, &console));
  EXPECT_EQ(host.releaseFlag, 0u);
  // An empty packed value is also held as decimal digits, so it can be converted further like one
  // that was loaded.
  EXPECT_EQ(c->bcd.holds, 1);
  Bytes small(16, 0xEE);
  // Nine bytes are refused although the value has eight; the sixteen given above are enough. The
  // bytes behind the ninth keep their fill.
  EXPECT_FALSE(luTfFcvSetEmptyField(nullptr, c.get(), &host, small.data(), 9, 0, 0, &w, 0, &v5r4, &console));
  EXPECT_EQ(hex(Bytes(small.begin() + 9, small.end())), "EE EE EE EE EE EE EE");
}

// --- Reports -------------------------------------------------------------------------------------

TEST_F(ConverterTest, BadPackedDataIsReportedWithItsPosition) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  r.SetStatus(&status);
  auto c = make(0, 1);
  LuTfFieldDesc host = field(kLuTfFieldHostPacked, 3, 2, 5);
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  // The half byte A is not a decimal digit, while the sign C at the end is valid, so the load
  // fails on a digit and not on the sign.
  const Bytes bad = bytesOf("45 6A 8C");
  EXPECT_FALSE(luTfFcvSetField(&r, c.get(), &host, bad.data(), 6, 2, &w, 0x0C, &console, 1));
  EXPECT_EQ(w.bits, kLuTfFcvInvalidData);
  EXPECT_EQ(w.errorPosition, 3u);
  EXPECT_EQ(r.LastCode(), kLuTfRcInvalidData);
  const auto m = held(h);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].messageClass, 2u);
  // Rows and columns are counted from 0 in the calls and from 1 in the message: row 6 and column 2
  // appear as 7 and 3.
  EXPECT_EQ(m[0].text, u"The value in row 7, column 3 is not valid for its field type.");
  EXPECT_NE(trace().find("luTfFcvSetPacked - wrong data - 45 6A 8C\n"), std::string::npos) << trace();
}

TEST_F(ConverterTest, InvalidInputNeverCrashesAndIsReported) {
  // The rows break one rule each: a zone, a length the type does not have, a number that cannot be
  // read, or a value too long for the converter. A null trace means that no trace line is checked.
  struct {
    const char* name;
    LuTfFieldDesc source;
    Bytes value;
    const char* trace;
    uint32_t bits;
  } cases[] = {
      {"zoned with a bad zone", field(kLuTfFieldHostZoned, 3), bytesOf("F1 C1 F3"),
       "luTfFcvSetZoned - wrong data - F1 C1 F3", kLuTfFcvInvalidData},
      {"binary of length 5", field(kLuTfFieldBinary, 5), Bytes(5, 1),
       "luTfFcvSetBin - wrong data - 01 01 01 01 01", kLuTfFcvInvalidData},
      {"IEEE of length 6", field(kLuTfFieldFloat8, 6), Bytes(6, 1),
       "luTfFcvSetIEEEFP - length of data, 6 was incorrect", kLuTfFcvInvalidData},
      {"two decimal points",
       field(kLuTfFieldNumericText, 5),
       {'1', '.', '2', '.', '3'},
       "luTfFcvSetAnum - invalid data - 31 2E 32 2E 33",
       kLuTfFcvInvalidData},
      {"3000 digits", field(kLuTfFieldNumericText, 3000), Bytes(3000, '4'),
       "luTfFcvSetAnum - invalid data - 34 34", kLuTfFcvInvalidData},
      {"longer than the converter", field(kLuTfFieldHostChar, 5000), Bytes(5000, 0x40), nullptr,
       kLuTfFcvBadData},
  };
  for (auto& e : cases) {
    const ErrorHandle h = newHandle();
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    // 4096 lies between the two long values: the 3000 digits fit and fail as a number, the 5000
    // characters fail for their length.
    auto c = make(0, 2, 4096);
    LuTfFcvWarnings w{};
    uint8_t console = 0;
    EXPECT_FALSE(luTfFcvSetField(&r, c.get(), &e.source, e.value.data(), 0, 0, &w, 0x0C, &console, 1))
        << e.name;
    EXPECT_EQ(w.bits, e.bits) << e.name;
    const auto m = held(h);
    // Each failure gives a single message, although the warning bits, the trace and the reporter
    // all record it.
    ASSERT_EQ(m.size(), 1u) << e.name;
    // A value that is too long has its own message number and code, apart from data that breaks
    // the rules of its type.
    if (e.bits == kLuTfFcvBadData) {
      EXPECT_EQ(m[0].id, 6u) << e.name;
      EXPECT_EQ(r.LastCode(), kLuTfRcBadData) << e.name;
    } else {
      EXPECT_EQ(r.LastCode(), kLuTfRcInvalidData) << e.name;
    }
    if (e.trace) {
      // The file collects the lines of all cases so far, so the text is searched for and not
      // compared as a whole.
      EXPECT_NE(trace().find(e.trace), std::string::npos) << e.name;
    }
  }
}

TEST_F(ConverterTest, AConversionWithoutAFunctionIsReported) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  auto c = make(0, 1);
  LuTfFieldDesc src = field(kLuTfFieldChar, 2);
  LuTfFieldDesc target = field(kLuTfFieldBinary, 4);
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  // Loading succeeds, since the characters are valid in themselves; only the step from character
  // to binary has no function.
  ASSERT_TRUE(luTfFcvSetField(&r, c.get(), &src, "ab", 9, 4, &w, 0, &console, 1));
  EXPECT_FALSE(luTfFcvConvert(&r, c.get(), &target, 9, 4, &w, 0, &console, nullptr));
  // The warning bits say bad data while the reporter's last code says invalid data, so the two
  // cannot be derived from each other here.
  EXPECT_EQ(w.bits, kLuTfFcvBadData);
  EXPECT_EQ(target.converterCache, nullptr);
  EXPECT_EQ(r.LastCode(), kLuTfRcInvalidData);
  const auto m = held(h);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, u"The value in row 10, column 5 is not valid for its field type.");
  // The trace keeps the numbers as passed, 9 and 4, while the message above shows 10 and 5.
  EXPECT_NE(trace().find("luTfFcvConvert - found error in row 9 and column 4\n"), std::string::npos);
}

// Truncations queued as warnings once per converter; a second one is not reported again.
TEST_F(ConverterTest, EachWarningKindIsReportedOncePerConverter) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  r.SetStatus(&status);
  r.SetCurrentRow(5);
  r.SetCurrentColumn(2);
  auto c = make(0, 1);
  LuTfFieldDesc src = field(kLuTfFieldChar, 6);
  LuTfFieldDesc target = field(kLuTfFieldChar, 3);
  for (int i = 0; i < 2; ++i) {
    // The block is new on each pass, so it cannot be what silences the second report; the
    // converter's warningsReported, checked at the end, remembers the kind.
    LuTfFcvWarnings w{};
    uint8_t console = 0;
    ASSERT_TRUE(luTfFcvSetField(&r, c.get(), &src, "abcdef", 0, 0, &w, 0x04, &console, 1));
    ASSERT_TRUE(luTfFcvConvert(&r, c.get(), &target, 0, 0, &w, 0x04, &console, nullptr));
    // The bits are clear again after the conversion although three characters were cut off, so a
    // caller learns of the truncation from the reporter.
    EXPECT_EQ(w.bits, 0u);
  }
  const auto m = held(h);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].id, 9u);
  EXPECT_EQ(m[0].messageClass, 1u);
  EXPECT_EQ(r.LastCode(), kLuTfRcDataTruncation);
  EXPECT_EQ(c->warningsReported, kLuTfFcvTruncated);
}

TEST_F(ConverterTest, ApiWarningsFollowTheWarningOption) {
  // Bit 4 of the option accepts truncation, overflow and cut characters, bit 8 accepts rounding.
  // An accepted kind is queued as a warning, class 1, and the result is 1. Otherwise it is an
  // error, class 2, and the result is 0: rounding with option 4 lacks bit 8 and stops.
  struct {
    const char* name;
    uint32_t bits;
    uint32_t showWarnings;
    int32_t result;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> classes;
  } cases[] = {
      {"truncation as error stops", kLuTfFcvTruncated, 0, 0, {9}, {2}},
      {"truncation accepted", kLuTfFcvTruncated, 4, 1, {9}, {1}},
      {"rounding follows bit 8", kLuTfFcvRounded, 4, 0, {7}, {2}},
      {"rounding accepted", kLuTfFcvRounded, 8, 1, {7}, {1}},
      // Rounding first, then overflow, truncation, cut; the reporter keeps one warning per kind, and
      // counts overflow as rounding and a cut as truncation.
      {"order of the kinds",
       kLuTfFcvCharTruncated | kLuTfFcvTruncated | kLuTfFcvOverflow | kLuTfFcvRounded,
       12,
       1,
       {7, 9},
       {1, 1}},
      {"overflow before cut", kLuTfFcvCharTruncated | kLuTfFcvOverflow, 4, 1, {8, 11}, {1, 1}},
      {"padding is not queued", kLuTfFcvPadded, 0, 1, {}, {}},
      {"stops at the first error", kLuTfFcvOverflow | kLuTfFcvCharTruncated, 0, 0, {8}, {2}},
  };
  for (const auto& e : cases) {
    const ErrorHandle h = newHandle();
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    r.SetStatus(&status);
    // Starts at 0 for each row, because a kind already marked there would not be reported again.
    uint32_t reported = 0;
    LuTfFcvWarnings w{0, e.bits};
    uint8_t console = 0;
    EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, e.showWarnings, &console), e.result) << e.name;
    const auto m = held(h);
    // The row with overflow and a cut under option 0 holds one message only: the overflow is an
    // error, and the cut after it is never reached.
    ASSERT_EQ(m.size(), e.ids.size()) << e.name;
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].id, e.ids[i]) << e.name;
      EXPECT_EQ(m[i].messageClass, e.classes[i]) << e.name;
    }
  }
}

TEST_F(ConverterTest, InteractiveWarningsAskOrGoToTheConsole) {
  {
    // With neither a window nor an error handle, the reporter has only the console to write to.
    LuTfMessageReporter r(kLuTfModeInteractive, 0, 0);
    uint32_t reported = 0;
    LuTfFcvWarnings w{0, kLuTfFcvRounded | kLuTfFcvPadded};
    uint8_t console = 0;
    EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, 0, &console), 0);
    EXPECT_EQ(ui.console, "A value was padded to the length of its field.\n");  // the last kind only
    w = {0, kLuTfFcvOverflow};
    // Option bit 1 lets the transfer go on without a question and sets the console flag for the
    // caller.
    EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, 1, &console), 1);
    EXPECT_EQ(console, 1);
    w = {0, kLuTfFcvOverflow};  // already reported
    ui.console.clear();
    // Overflow is marked in the reported bits by now, so the result is 1 even with option 0, which
    // stopped the first call.
    EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, 0, &console), 1);
    EXPECT_EQ(ui.console, "");
  }
  const WindowHandle owner = ui.createWindow(u"owner", {});
  LuTfMessageReporter r(kLuTfModeInteractive, owner, 0);
  // One answer for each expected box: OK lets the transfer go on, Cancel stops it with 0.
  ui.scriptMessageBoxAnswers({kIdOk, kIdCancel});
  uint32_t reported = 0;
  uint8_t console = 0;
  LuTfFcvWarnings w{0, kLuTfFcvTruncated};
  EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, 0, &console), 1);
  // Cut characters are a kind of their own here, so a second box appears although truncation has
  // just been reported.
  w = {0, kLuTfFcvCharTruncated};
  EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, 0, &console), 0);
  const auto boxes = ui.shownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].style, 49u);
  EXPECT_EQ(boxes[0].caption, u"Data Transfer");
  w = {0, kLuTfFcvRounded};
  EXPECT_EQ(luTfFcvReportWarnings(&r, &w, &reported, 1, &console), 1);  // bit 1 with a window: nothing shown
  EXPECT_EQ(ui.shownMessageBoxes().size(), 2u);
}

TEST_F(ConverterTest, AllocationSetsTheFlagsOnlyWhenAsked) {
  // The operation bit that counts depends on the PC file type: 0x2000000 sets the zero fill for
  // type 21 but not for type 1, which uses 0x80. Type 3 sets neither flag even with all bits on,
  // and without setFlags the bits are ignored.
  struct {
    uint16_t targetPc;
    uint32_t fileOps;
    bool setFlags;
    uint32_t keepBlanks, zeroFill;
  } cases[] = {{14, 0x200, true, 1, 0}, {14, 0x200, false, 0, 0},   {21, 0x2000000, true, 0, 1},
               {1, 0x80, true, 0, 1},   {1, 0x2000000, true, 0, 0}, {3, 0xFFFFFFFF, true, 0, 0}};
  for (const auto& e : cases) {
    LuTfFcvConverterPtr c(luTfFcvAlloc(nullptr, 0, e.targetPc, 64, ",", e.fileOps, e.setFlags, 1, 0));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->keepBlanks, e.keepBlanks) << e.targetPc;
    EXPECT_EQ(c->zeroFill, e.zeroFill) << e.targetPc;
    EXPECT_EQ(c->decimalPoint, ',');
  }
  LuTfFcvConverterPtr c(luTfFcvAlloc(nullptr, 0, 1, 64, "", 0, false, 1, 0));
  EXPECT_EQ(c->decimalPoint, '.');
}

}  // namespace
}  // namespace hcy::test
