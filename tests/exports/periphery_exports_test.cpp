// The API result table, the charset label and the add-in settings as a caller of the shared library
// reaches them: by ordinal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hcytfutl/addin_settings.h"
#include "hcytfutl/api_result_table.h"
#include "hcytfutl/charset_map.h"

#include "tests/exports/export_addresses.hpp"

namespace {

using hcy::test::functionAddress;
using hcy::test::memberAddress;

// Compares addresses instead of calling the functions, so two numbers swapped between functions of
// the same signature are noticed too, such as a getter for upload headers standing where the one
// for download headers belongs.
TEST(PeripheryExports, OrdinalsResolveToTheirFunctions) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {92, memberAddress(&LuTfColumn::operator=)},
      {93, memberAddress(&LuTfColumn::operator==)},
      {103, functionAddress(&luTfApiTableGetNumber)},
      {104, functionAddress(&luTfApiTableSetNumber)},
      {105, functionAddress(&luTfApiTableGetString)},
      {106, functionAddress(&luTfApiTableSetString)},
      {107, functionAddress(&luTfApiTableGetIndicator)},
      {108, functionAddress(&luTfApiTableSetIndicator)},
      {109, functionAddress(&luTfApiTableGetColumn)},
      {110, functionAddress(&luTfApiTableAddColumn)},
      {111, functionAddress(&luTfApiTableClear)},
      {112, functionAddress(&luTfApiTableFreeStrings)},
      {168, functionAddress(&luTfGetCodePageName)},
      {404, memberAddress(&LuTfConfig::SetAutoSize)},
      {405, memberAddress(&LuTfConfig::GetAutoSize)},
      {408, memberAddress(&LuTfConfig::SetUploadHeaders)},
      {409, memberAddress(&LuTfConfig::GetUploadHeaders)},
      {410, memberAddress(&LuTfConfig::SetUploadLastRequestPath)},
      {411, memberAddress(&LuTfConfig::GetUploadLastRequestPath)},
      {412, memberAddress(&LuTfConfig::SetUploadLastTransferType)},
      {413, memberAddress(&LuTfConfig::GetUploadLastTransferType)},
      {414, memberAddress(&LuTfConfig::SetUploadOneInstance)},
      {415, memberAddress(&LuTfConfig::GetUploadOneInstance)},
      {416, memberAddress(&LuTfConfig::SetUploadNewFdf)},
      {417, memberAddress(&LuTfConfig::GetUploadNewFdf)},
      {418, memberAddress(&LuTfConfig::SetUploadColumnInfo)},
      {419, memberAddress(&LuTfConfig::GetUploadColumnInfo)},
      {420, memberAddress(&LuTfConfig::GetDownloadMRU)},
      {421, memberAddress(&LuTfConfig::GetUploadMRU)},
      {422, memberAddress(&LuTfConfig::SetDownloadMRU)},
      {423, memberAddress(&LuTfConfig::SetUploadMRU)},
      {425, memberAddress(&LuTfConfig::SetDownloadLastRequestPath)},
      {426, memberAddress(&LuTfConfig::GetDownloadLastRequestPath)},
      {427, memberAddress(&LuTfConfig::SetDownloadHeaders)},
      {428, memberAddress(&LuTfConfig::GetDownloadHeaders)},
      {429, memberAddress(&LuTfConfig::SetDownloadLastTransferType)},
      {430, memberAddress(&LuTfConfig::GetDownloadLastTransferType)},
  };
  // The loop goes on after a mismatch, so the number is added to the message to tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
  // Constructors and destructors have no address in the language; they must resolve all the same.
  for (uint32_t ordinal : {81u, 91u, 400u, 402u, 403u}) EXPECT_NE(hcyGetProcByOrdinal(ordinal), nullptr) << ordinal;
  // Gaps in the numbering have to answer null; a caller that probes for a function relies on that
  // and must not receive a neighbour's address.
  for (uint32_t missing : {406u, 407u, 424u}) EXPECT_EQ(hcyGetProcByOrdinal(missing), nullptr) << missing;
}

// The object's virtual functions and type information are those of the exported table (behind its
// offset and type information). The table is compared by content: an executable that makes the object
// itself may hold a copy of the table that the loader made for it.
template <class T>
void expectTable(const T* object, uint32_t ordinal) {
  // The exported symbol is the start of the whole table: entry 0 is the offset, entry 1 the type
  // information, and the functions begin at entry 2. An object points straight at the first
  // function, so its index is two lower: vptr[-1] belongs to table[1] and vptr[0] to table[2].
  auto* table = static_cast<void**>(hcyGetProcByOrdinal(ordinal));
  // A fatal assertion in a helper leaves the helper only; the test that called it carries on.
  ASSERT_NE(table, nullptr) << ordinal;
  void* const* vptr = *reinterpret_cast<void* const* const*>(object);
  EXPECT_EQ(vptr[-1], table[1]) << ordinal;
  EXPECT_EQ(vptr[0], table[2]) << ordinal;  // the two destructors, the only virtual functions
  EXPECT_EQ(vptr[1], table[3]) << ordinal;
}

// Takes a column and a text through the table using looked-up functions, while the objects
// themselves are made by this executable. Both sides must therefore agree on the layout of the
// column and of the table.
TEST(PeripheryExports, ATableThroughTheOrdinals) {
  auto add = reinterpret_cast<decltype(&luTfApiTableAddColumn)>(hcyGetProcByOrdinal(110));
  auto setString = reinterpret_cast<decltype(&luTfApiTableSetString)>(hcyGetProcByOrdinal(106));
  auto getString = reinterpret_cast<decltype(&luTfApiTableGetString)>(hcyGetProcByOrdinal(105));
  auto getColumn = reinterpret_cast<decltype(&luTfApiTableGetColumn)>(hcyGetProcByOrdinal(109));
  auto clear = reinterpret_cast<decltype(&luTfApiTableClear)>(hcyGetProcByOrdinal(111));
  // Stops the test if one lookup failed, because the calls below would otherwise jump through a
  // null pointer.
  ASSERT_TRUE(add && setString && getString && getColumn && clear);

  LuTfColumn* text = new LuTfColumn();
  expectTable(text, 80);
  text->SetName(u"CITY");
  text->SetKind(kLuTfColumnText);
  LuTfApiResultTable table;
  // The table must keep a column of its own: text is deleted two lines further on, and the name
  // CITY is still expected from the table after that.
  ASSERT_EQ(0u, add(&table, text));
  expectTable(table.columns[0], 80);
  delete text;
  // The table has a single column, and getColumn asks for it as number 1, so columns count from 1
  // in these calls although the vector holds it at index 0. The text goes to row 2 without row 1
  // having been set.
  ASSERT_EQ(0u, setString(&table, 2, 1, "Basel"));
  const char* out = nullptr;
  ASSERT_EQ(0u, getString(&table, 2, 1, &out));
  EXPECT_STREQ("Basel", out);
  LuTfColumn copy;
  ASSERT_EQ(0u, getColumn(&table, 1, &copy));
  std::u16string name;
  copy.GetName(name);
  EXPECT_EQ(u"CITY", name);
  // Clearing has to remove the column descriptions as well as the values, so the vector ends up
  // empty.
  EXPECT_EQ(0u, clear(&table));
  EXPECT_TRUE(table.columns.empty());
}

// The settings in a Windows directory of the test's own.
class PeripherySettingsExports : public ::testing::Test {
 protected:
  // Gives the settings an empty directory, so the defaults can be tested and the user's own
  // settings stay untouched. It must run before a LuTfConfig is made, which is why the test
  // creates its objects in the body and not as members.
  void SetUp() override {
    // A writable array is needed, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/hcy-periph-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = getenv("HCY_WINDOWS_DIR");
    // The text is copied because the pointer from getenv may no longer be valid once setenv
    // changes the same variable.
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("HCY_WINDOWS_DIR", dir_.c_str(), 1);
  }
  // Puts the environment back for later tests in the same process, then deletes the directory with
  // whatever the settings wrote there.
  void TearDown() override {
    if (hadOld_) setenv("HCY_WINDOWS_DIR", old_.c_str(), 1);
    else unsetenv("HCY_WINDOWS_DIR");
    std::filesystem::remove_all(dir_);
  }

  std::string dir_, old_;
  // Tells a variable that was unset from one that was set to an empty text; old_ is empty in both
  // cases.
  bool hadOld_ = false;
};

TEST_F(PeripherySettingsExports, SettingsAndCharsetThroughTheOrdinals) {
  auto* config = new LuTfConfig();
  expectTable(config, 401);
  auto setHeaders = reinterpret_cast<void (*)(LuTfConfig*, bool)>(hcyGetProcByOrdinal(427));
  auto getHeaders = reinterpret_cast<bool (*)(LuTfConfig*)>(hcyGetProcByOrdinal(428));
  ASSERT_TRUE(setHeaders && getHeaders);
  // Nothing has been stored in the new directory yet, so this is the default: headers are on for
  // downloads.
  EXPECT_TRUE(getHeaders(config));
  setHeaders(config, false);
  EXPECT_FALSE(getHeaders(config));
  delete config;
  // The first object is gone, so the false read here can only come from the store; the setter
  // called by number must have written it there.
  LuTfConfig again;
  EXPECT_FALSE(again.GetDownloadHeaders());

  auto name = reinterpret_cast<decltype(&luTfGetCodePageName)>(hcyGetProcByOrdinal(168));
  ASSERT_NE(name, nullptr);
  uint32_t ccsid = 0;
  char16_t label[kLuTfCharsetLabelCapacity] = {};
  // The call starts from identifier 0 and returns false, yet both outputs are filled: the
  // identifier becomes 1208 and the label utf-8. A caller can go on with them despite the result.
  EXPECT_FALSE(name(&ccsid, label, 4));
  EXPECT_EQ(1208u, ccsid);
  EXPECT_EQ(u"utf-8", std::u16string(label));
}

}  // namespace
