// Host access as a caller of the shared library reaches it: by ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hcytfutl/sql_names.h"

extern "C" void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

TEST(HostExports, FunctionsResolveByOrdinal) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {43, reinterpret_cast<const void*>(&luTfQuoteSqlName)},
      {44, reinterpret_cast<const void*>(&luTfQuoteQualifiedName)},
  };
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
}

TEST(HostExports, QuoteThroughTheOrdinal) {
  auto quote = reinterpret_cast<decltype(&luTfQuoteQualifiedName)>(hcyGetProcByOrdinal(44));
  ASSERT_NE(quote, nullptr);
  std::u16string out;
  EXPECT_EQ(quote(out, u"LIB/FILE"), u"\"LIB\"/\"FILE\"");
}

}  // namespace
