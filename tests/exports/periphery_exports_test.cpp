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

extern "C" void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

template <class M>
const void* address(M member) {
  const void* code = nullptr;
  static_assert(sizeof(M) >= sizeof(code));
  std::memcpy(&code, &member, sizeof code);
  return code;
}

template <class F>
const void* function(F* f) {
  return reinterpret_cast<const void*>(f);
}

TEST(PeripheryExports, OrdinalsResolveToTheirFunctions) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {92, address(&LuTfColumn::operator=)},
      {93, address(&LuTfColumn::operator==)},
      {103, function(&luTfApiTableGetNumber)},
      {104, function(&luTfApiTableSetNumber)},
      {105, function(&luTfApiTableGetString)},
      {106, function(&luTfApiTableSetString)},
      {107, function(&luTfApiTableGetIndicator)},
      {108, function(&luTfApiTableSetIndicator)},
      {109, function(&luTfApiTableGetColumn)},
      {110, function(&luTfApiTableAddColumn)},
      {111, function(&luTfApiTableClear)},
      {112, function(&luTfApiTableFreeStrings)},
      {168, function(&luTfGetCodePageName)},
      {404, address(&LuTfConfig::SetAutoSize)},
      {405, address(&LuTfConfig::GetAutoSize)},
      {408, address(&LuTfConfig::SetUploadHeaders)},
      {409, address(&LuTfConfig::GetUploadHeaders)},
      {410, address(&LuTfConfig::SetUploadLastRequestPath)},
      {411, address(&LuTfConfig::GetUploadLastRequestPath)},
      {412, address(&LuTfConfig::SetUploadLastTransferType)},
      {413, address(&LuTfConfig::GetUploadLastTransferType)},
      {414, address(&LuTfConfig::SetUploadOneInstance)},
      {415, address(&LuTfConfig::GetUploadOneInstance)},
      {416, address(&LuTfConfig::SetUploadNewFdf)},
      {417, address(&LuTfConfig::GetUploadNewFdf)},
      {418, address(&LuTfConfig::SetUploadColumnInfo)},
      {419, address(&LuTfConfig::GetUploadColumnInfo)},
      {420, address(&LuTfConfig::GetDownloadMRU)},
      {421, address(&LuTfConfig::GetUploadMRU)},
      {422, address(&LuTfConfig::SetDownloadMRU)},
      {423, address(&LuTfConfig::SetUploadMRU)},
      {425, address(&LuTfConfig::SetDownloadLastRequestPath)},
      {426, address(&LuTfConfig::GetDownloadLastRequestPath)},
      {427, address(&LuTfConfig::SetDownloadHeaders)},
      {428, address(&LuTfConfig::GetDownloadHeaders)},
      {429, address(&LuTfConfig::SetDownloadLastTransferType)},
      {430, address(&LuTfConfig::GetDownloadLastTransferType)},
  };
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
  // Constructors and destructors have no address in the language; they must resolve all the same.
  for (uint32_t ordinal : {81u, 91u, 400u, 402u, 403u}) EXPECT_NE(hcyGetProcByOrdinal(ordinal), nullptr) << ordinal;
  for (uint32_t missing : {406u, 407u, 424u}) EXPECT_EQ(hcyGetProcByOrdinal(missing), nullptr) << missing;
}

// The object's virtual functions and type information are those of the exported table (behind its
// offset and type information). The table is compared by content: an executable that makes the object
// itself may hold a copy of the table that the loader made for it.
template <class T>
void expectTable(const T* object, uint32_t ordinal) {
  auto* table = static_cast<void**>(hcyGetProcByOrdinal(ordinal));
  ASSERT_NE(table, nullptr) << ordinal;
  void* const* vptr = *reinterpret_cast<void* const* const*>(object);
  EXPECT_EQ(vptr[-1], table[1]) << ordinal;
  EXPECT_EQ(vptr[0], table[2]) << ordinal;  // the two destructors, the only virtual functions
  EXPECT_EQ(vptr[1], table[3]) << ordinal;
}

TEST(PeripheryExports, ATableThroughTheOrdinals) {
  auto add = reinterpret_cast<decltype(&luTfApiTableAddColumn)>(hcyGetProcByOrdinal(110));
  auto setString = reinterpret_cast<decltype(&luTfApiTableSetString)>(hcyGetProcByOrdinal(106));
  auto getString = reinterpret_cast<decltype(&luTfApiTableGetString)>(hcyGetProcByOrdinal(105));
  auto getColumn = reinterpret_cast<decltype(&luTfApiTableGetColumn)>(hcyGetProcByOrdinal(109));
  auto clear = reinterpret_cast<decltype(&luTfApiTableClear)>(hcyGetProcByOrdinal(111));
  ASSERT_TRUE(add && setString && getString && getColumn && clear);

  LuTfColumn* text = new LuTfColumn();
  expectTable(text, 80);
  text->SetName(u"CITY");
  text->SetKind(kLuTfColumnText);
  LuTfApiResultTable table;
  ASSERT_EQ(0u, add(&table, text));
  expectTable(table.columns[0], 80);
  delete text;
  ASSERT_EQ(0u, setString(&table, 2, 1, "Basel"));
  const char* out = nullptr;
  ASSERT_EQ(0u, getString(&table, 2, 1, &out));
  EXPECT_STREQ("Basel", out);
  LuTfColumn copy;
  ASSERT_EQ(0u, getColumn(&table, 1, &copy));
  std::u16string name;
  copy.GetName(name);
  EXPECT_EQ(u"CITY", name);
  EXPECT_EQ(0u, clear(&table));
  EXPECT_TRUE(table.columns.empty());
}

// The settings in a Windows directory of the test's own.
class PeripherySettingsExports : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hcy-periph-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = getenv("HCY_WINDOWS_DIR");
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("HCY_WINDOWS_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("HCY_WINDOWS_DIR", old_.c_str(), 1);
    else unsetenv("HCY_WINDOWS_DIR");
    std::filesystem::remove_all(dir_);
  }

  std::string dir_, old_;
  bool hadOld_ = false;
};

TEST_F(PeripherySettingsExports, SettingsAndCharsetThroughTheOrdinals) {
  auto* config = new LuTfConfig();
  expectTable(config, 401);
  auto setHeaders = reinterpret_cast<void (*)(LuTfConfig*, bool)>(hcyGetProcByOrdinal(427));
  auto getHeaders = reinterpret_cast<bool (*)(LuTfConfig*)>(hcyGetProcByOrdinal(428));
  ASSERT_TRUE(setHeaders && getHeaders);
  EXPECT_TRUE(getHeaders(config));
  setHeaders(config, false);
  EXPECT_FALSE(getHeaders(config));
  delete config;
  LuTfConfig again;
  EXPECT_FALSE(again.GetDownloadHeaders());

  auto name = reinterpret_cast<decltype(&luTfGetCodePageName)>(hcyGetProcByOrdinal(168));
  ASSERT_NE(name, nullptr);
  uint32_t ccsid = 0;
  char16_t label[kLuTfCharsetLabelCapacity] = {};
  EXPECT_FALSE(name(&ccsid, label, 4));
  EXPECT_EQ(1208u, ccsid);
  EXPECT_EQ(u"utf-8", std::u16string(label));
}

}  // namespace
