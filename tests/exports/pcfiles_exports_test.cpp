/*
 * Looks up two file-description operations in the shared library by number, checks that each
 * number leads to the linked function's own address, and then calls both through the looked-up
 * pointers with a null handle, which both must answer with false.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/pc_file.h"

HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

TEST(PcFileExports, OrdinalsResolveToTheFileDescriptionOperations) {
  EXPECT_EQ(hcyGetProcByOrdinal(1021), reinterpret_cast<void*>(&luTfPfcCreateFDF));
  EXPECT_EQ(hcyGetProcByOrdinal(1022), reinterpret_cast<void*>(&luTfPfcSetFDTbyFDF));
}

TEST(PcFileExports, MissingHandleFails) {
  using SetByFdf = bool (*)(LuTfMessageReporter*, LuTfPcFileHandle*, uint16_t*, LuTfFormatOptions*, const char16_t*,
                            const char16_t*);
  using CreateFdf = bool (*)(LuTfMessageReporter*, LuTfPcFileHandle*, const LuTfFormatOptions*, const char16_t*,
                             uint32_t);
  uint16_t type = 0;
  // The lookup returns an untyped address, so the signatures spelled out above must match the
  // exported functions; the cast hides a mismatch from the compiler.
  EXPECT_FALSE(reinterpret_cast<SetByFdf>(hcyGetProcByOrdinal(1022))(nullptr, nullptr, &type, nullptr, u"x", u"."));
  EXPECT_FALSE(reinterpret_cast<CreateFdf>(hcyGetProcByOrdinal(1021))(nullptr, nullptr, nullptr, u"x", 1));
}

}  // namespace
