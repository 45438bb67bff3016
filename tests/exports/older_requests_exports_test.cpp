// The readers of the older request files as a caller of the shared library reaches them: by ordinal.
#include <gtest/gtest.h>

#include <cstdint>

#include "hcytfutl/export.h"

HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

using Reader = uint32_t (*)(void* reporter, const char16_t* path, void* request);

TEST(OlderRequestExports, ReadersAnswerThroughTheirOrdinals) {
  // Without a request nothing is read: the line and emulator forms refuse the argument, the older
  // product's reader object has no mode.
  const struct {
    uint32_t ordinal;
    uint32_t expected;
  } cases[] = {{48, 87}, {51, 87}, {49, 87}, {59, 87}, {165, 0x20000006}, {166, 0x20000006}};
  for (const auto& c : cases) {
    auto reader = reinterpret_cast<Reader>(hcyGetProcByOrdinal(c.ordinal));
    ASSERT_NE(reader, nullptr) << c.ordinal;
    EXPECT_EQ(reader(nullptr, u"/no/such/folder/r.req", nullptr), c.expected) << c.ordinal;
  }
}

}  // namespace
