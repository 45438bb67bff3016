// The name and path utilities as a caller of the shared library reaches them: by ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hcytfutl/checks.h"
#include "hcytfutl/names.h"

extern "C" void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

TEST(UtilityExports, OrdinalsResolveToTheFunctions) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {12, reinterpret_cast<const void*>(&luTfCheckObjectNameCount)},
      {14, reinterpret_cast<const void*>(&luTfIsMultiByteCodePage)},
      {15, reinterpret_cast<const void*>(&luTfMakeFdfName)},
      {18, reinterpret_cast<const void*>(&luTfCheckObjectNames)},
      {19, reinterpret_cast<const void*>(&luTfCheckPcFileName)},
      {53, reinterpret_cast<const void*>(&luTfTrimBlanks)},
      {54, reinterpret_cast<const void*>(&luTfIsBlank)},
      {63, reinterpret_cast<const void*>(&luTfUpperOutsideQuotes)},
      {64, reinterpret_cast<const void*>(&luTfParseObjectListItem)},
      {65, reinterpret_cast<const void*>(&luTfGetFileNamePart)},
      {67, reinterpret_cast<const void*>(&luTfCheckObjectNamesOrLibrary)},
      {68, reinterpret_cast<const void*>(&luTfGetInstallPath)},
      {69, reinterpret_cast<const void*>(&luTfParseObjectName)},
      {75, reinterpret_cast<const void*>(&luTfRemoveBlanksOutsideQuotes)},
  };
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
}

TEST(UtilityExports, ParseThroughTheOrdinal) {
  auto parse = reinterpret_cast<decltype(&luTfParseObjectName)>(hcyGetProcByOrdinal(69));
  ASSERT_NE(parse, nullptr);
  std::u16string text = u"LIB/FILE(MBR)";
  char16_t* cursor = nullptr;
  LuTfObjectName name;
  EXPECT_EQ(parse(text.data(), &cursor, &name, 0), kLuTfNameParsed);
  EXPECT_EQ(name.library, u"LIB");
  EXPECT_EQ(name.member, u"MBR");
}

TEST(UtilityExports, InstallPathThroughTheOrdinal) {
  auto installPath = reinterpret_cast<decltype(&luTfGetInstallPath)>(hcyGetProcByOrdinal(68));
  ASSERT_NE(installPath, nullptr);
  char16_t buffer[260] = {u'#'};
  installPath(buffer);
  const std::u16string path(buffer);
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.back(), u'/');
}

}  // namespace
