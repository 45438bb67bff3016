/*
 * Checks that the request functions are found by number and that calls through those numbers turn
 * option names into codes and back, fold a statement onto one line and manage a file-description
 * handle. The lookup gives an untyped address, so each calling test declares the signatures and
 * casts with proc. In the handle test the order allocate, open, close, free matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hcytfutl/export.h"

HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

template <class F>
F proc(uint32_t ordinal) {
  return reinterpret_cast<F>(hcyGetProcByOrdinal(ordinal));
}

TEST(RequestExports, EveryOrdinalResolves) {
  for (uint32_t ordinal :
       {30u,  31u,  32u,  33u,  34u,  36u,  37u,  38u,  39u,  40u,  41u,  42u,  55u,  70u,  71u, 73u,
        169u, 179u, 189u, 500u, 501u, 502u, 503u, 504u, 505u, 506u, 507u, 508u, 509u, 510u, 511u}) {
    EXPECT_NE(hcyGetProcByOrdinal(ordinal), nullptr) << ordinal;
  }
}

TEST(RequestExports, OptionCodesThroughOrdinals) {
  using Code = uint32_t (*)(const char16_t*);
  using Name = const char16_t* (*)(uint32_t);
  using Copy = void (*)(uint32_t, char16_t*);
  using Map = uint32_t (*)(uint32_t);
  EXPECT_EQ(proc<Code>(500)(u"ISO"), 5u);
  EXPECT_EQ(proc<Code>(38)(u"ISO"), 5u);
  EXPECT_EQ(proc<Code>(501)(u"."), 2u);
  EXPECT_EQ(proc<Code>(502)(u"JIS"), 4u);
  EXPECT_EQ(proc<Code>(503)(u" "), 3u);
  EXPECT_EQ(proc<Code>(504)(u","), 1u);
  // The two mappings undo each other for this pair: 505 turns 4 into 2 and 511 turns 2 back into
  // 4.
  EXPECT_EQ(proc<Map>(505)(4), 2u);
  EXPECT_EQ(proc<Map>(511)(2), 4u);
  EXPECT_EQ(std::u16string(proc<Name>(506)(0)), u"JUL");
  EXPECT_EQ(std::u16string(proc<Name>(508)(9)), u"HMS");
  // The copy is told no size, so the buffer must have room: three letters and the terminator.
  char16_t buffer[4] = {};
  proc<Copy>(32)(3, buffer);
  EXPECT_EQ(std::u16string(buffer), u"EUR");
  using Flag = bool (*)(uint32_t);
  EXPECT_TRUE(proc<Flag>(37)(9));
  EXPECT_FALSE(proc<Flag>(36)(5));
}

TEST(RequestExports, FoldThroughOrdinal) {
  using Fold = void (*)(char16_t*, const char16_t*);
  const char16_t in[] = u"A = 1\r\nAND B = 'x\r\ny'\r\n";
  // As large as the input including its terminator, which is enough because folding does not
  // lengthen this text.
  char16_t out[sizeof(in) / sizeof(in[0])] = {};
  proc<Fold>(169)(out, in);
  // A line break outside quotes becomes one blank, one inside quotes disappears so that x and y
  // join, and the one at the end leaves nothing behind.
  EXPECT_EQ(std::u16string(out), u"A = 1 AND B = 'xy'");
}

}  // namespace

namespace {

TEST(RequestExports, FdfHandleThroughOrdinals) {
  using Alloc = void* (*)(void*);
  using Free = uint32_t (*)(void*, void*);
  using Close = uint32_t (*)(void*, void*);
  using Open = uint32_t (*)(void*, void*, uint16_t*, void*, const char16_t*, const char16_t*);
  void* handle = proc<Alloc>(70)(nullptr);
  ASSERT_NE(handle, nullptr);
  // A file that is not there: refused before the options are touched.
  alignas(16) unsigned char options[512] = {};
  uint16_t type = 0;
  // The results follow no common convention: 0 from open means refused, 1 from close is expected
  // even though nothing was opened, and 0 from free ends the sequence.
  EXPECT_EQ(proc<Open>(55)(nullptr, handle, &type, options, u"/no/such/folder/x.fdf", u"."), 0u);
  EXPECT_EQ(proc<Close>(71)(nullptr, handle), 1u);
  EXPECT_EQ(proc<Free>(73)(nullptr, handle), 0u);
}

}  // namespace
