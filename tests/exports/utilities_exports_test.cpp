// The name and path utilities as a caller of the shared library reaches them: by ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hcytfutl/checks.h"
#include "hcytfutl/names.h"

#include "tests/exports/export_addresses.hpp"

namespace {

using hcy::test::functionAddress;

// Some of these functions have similar names and purposes, such as the two object-name checks at
// 18 and 67, so the addresses are compared and not just tested for null.
TEST(UtilityExports, OrdinalsResolveToTheFunctions) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {12, functionAddress(&luTfCheckObjectNameCount)},
      {14, functionAddress(&luTfIsMultiByteCodePage)},
      {15, functionAddress(&luTfMakeFdfName)},
      {18, functionAddress(&luTfCheckObjectNames)},
      {19, functionAddress(&luTfCheckPcFileName)},
      {53, functionAddress(&luTfTrimBlanks)},
      {54, functionAddress(&luTfIsBlank)},
      {63, functionAddress(&luTfUpperOutsideQuotes)},
      {64, functionAddress(&luTfParseObjectListItem)},
      {65, functionAddress(&luTfGetFileNamePart)},
      {67, functionAddress(&luTfCheckObjectNamesOrLibrary)},
      {68, functionAddress(&luTfGetInstallPath)},
      {69, functionAddress(&luTfParseObjectName)},
      {75, functionAddress(&luTfRemoveBlanksOutsideQuotes)},
  };
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
}

// Splits a qualified name through the looked-up function: the part before the slash becomes the
// library and the part in parentheses the member, so LIB/FILE(MBR) gives LIB and MBR.
TEST(UtilityExports, ParseThroughTheOrdinal) {
  auto parse = reinterpret_cast<decltype(&luTfParseObjectName)>(hcyGetProcByOrdinal(69));
  ASSERT_NE(parse, nullptr);
  // Held in a string variable because the parser takes a writable pointer and sets cursor as a
  // pointer to characters, so the text must outlive the call.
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
  // The function receives no size, so the caller has to supply enough room. The elements after the
  // first start as zero.
  char16_t buffer[260] = {u'#'};
  installPath(buffer);
  const std::u16string path(buffer);
  // This must be fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(path.empty());
  // The path comes without a closing slash, so code that appends a file name has to add one.
  EXPECT_NE(path.back(), u'/');
}

}  // namespace
