/*
 * Checks that ordinals 56 to 58 give the addresses of the linked display functions, then calls two
 * of them through those addresses.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "hcytfutl/display.h"
#include "hcytfutl/export.h"

HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

TEST(DisplayExports, OrdinalsResolveToTheWindowsFunctions) {
  EXPECT_EQ(hcyGetProcByOrdinal(56), reinterpret_cast<void*>(&luTfDisplayShow));
  EXPECT_EQ(hcyGetProcByOrdinal(57), reinterpret_cast<void*>(&luTfDisplayAddColumn));
  EXPECT_EQ(hcyGetProcByOrdinal(58), reinterpret_cast<void*>(&luTfDisplayAddCell));
}

TEST(DisplayExports, WithoutAWindowColumnsAndCellsAreRefused) {
  using AddColumn = uint32_t (*)(const char16_t*, uint32_t, int32_t, uint32_t);
  using AddCell = uint32_t (*)(const char16_t*, uint32_t, uint32_t);
  // The lookup gives an untyped pointer, so the aliases must match the functions' real signatures.
  EXPECT_EQ(reinterpret_cast<AddColumn>(hcyGetProcByOrdinal(57))(u"A", 0, 0, 20), 1u);
  EXPECT_EQ(reinterpret_cast<AddCell>(hcyGetProcByOrdinal(58))(u"x", 0, 0), 1u);
}

}  // namespace
