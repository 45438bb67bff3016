#pragma once
// The request-file tests: request files in a temporary folder, on the real kernel and core services,
// with the settings the request defaults read fixed; an API-mode reporter's messages are read back from
// its error handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/requests.h"
#include "platform/core.hpp"
#include "platform/utf.hpp"
#include "requests/ini_file.hpp"
#include "requests/request_files.hpp"
#include "tests/services/os/os_test_util.hpp"
#include "tests/support/test_environment.hpp"

namespace reqfile {

using hcy::test::ScopedEnv;
using hcy::test::TempDir;

// One field of a request as text: its name and value.
struct Field {
  std::string name;
  std::u16string value;
  bool operator==(const Field&) const = default;
};

inline std::u16string n(uint64_t v) {
  return hcy::widen(hcy::decimalUnsigned(v));
}
inline std::u16string t(const char16_t* s) {
  return s ? std::u16string(s) : u"(null)";
}

// Compares two field lists name by name, so that a failure names the field.
inline void expectSameFields(const std::vector<Field>& actual, const std::vector<Field>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(hcy::toUtf8(actual[i].value), hcy::toUtf8(expected[i].value)) << expected[i].name;
  }
}

// The value of the named field of a list; fails the test when there is none.
inline std::u16string fieldValue(const std::vector<Field>& fields, const std::string& name) {
  for (const Field& f : fields) {
    if (f.name == name) return f.value;
  }
  ADD_FAILURE() << "no field " << name;
  return {};
}

inline std::string utf16le(std::u16string_view text) {
  std::string out("\xFF\xFE");
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

inline std::string utf16be(std::u16string_view text) {
  std::string out("\xFE\xFF");
  for (char16_t c : text) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// Every section and entry of a store, one text per line, for comparing what a writer wrote.
inline std::vector<std::string> storeLines(const LuTfIniFile& store) {
  std::vector<std::string> lines;
  for (const LuTfIniSection& s : store.sections) {
    if (s.entries.empty()) continue;
    lines.push_back("[" + hcy::toUtf8(s.name) + "]");
    for (const auto& [k, v] : s.entries) lines.push_back(hcy::toUtf8(k) + "=" + hcy::toUtf8(v));
  }
  return lines;
}

// The key names of each section of a store, as "Section/Key".
inline std::vector<std::string> storeKeys(const LuTfIniFile& store) {
  std::vector<std::string> keys;
  for (const LuTfIniSection& s : store.sections) {
    for (const auto& entry : s.entries) keys.push_back(hcy::toUtf8(s.name) + "/" + hcy::toUtf8(entry.first));
  }
  return keys;
}

class RequestFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = luTfGlobals();
    luTfGlobals().defaultDateFmt = 0;
    luTfGlobals().defaultDateFmtGiven = false;
    luTfGlobals().standardFdf = false;
    ASSERT_EQ(hcy::core().createErrorHandle(&errorHandle), 0u);
  }
  void TearDown() override {
    hcy::core().deleteErrorHandle(errorHandle);
    luTfGlobals().defaultDateFmt = saved_.defaultDateFmt;
    luTfGlobals().defaultDateFmtGiven = saved_.defaultDateFmtGiven;
    luTfGlobals().standardFdf = saved_.standardFdf;
  }

  std::u16string path(const std::string& name) const { return dir.wide(name); }
  void writeBytes(const std::string& name, const std::string& bytes) const {
    hcy::test::writeFile(dir.native(name), bytes);
  }
  std::string readBytes(const std::string& name) const { return hcy::test::readFile(dir.native(name)); }

  // The message ids the error handle holds, in order.
  std::vector<uint32_t> heldIds() {
    std::vector<uint32_t> ids;
    uint32_t count = 0;
    hcy::core().messageCount(errorHandle, &count);
    for (uint32_t i = 0; i < count; ++i) {
      hcy::ErrorMessage m;
      hcy::core().errorMessage(errorHandle, i, &m);
      ids.push_back(m.messageId);
    }
    return ids;
  }

  hcy::test::TestEnvironment env;
  TempDir dir;
  hcy::ErrorHandle errorHandle = 0;
  ScopedEnv system{"HCY_HOST_SYSTEM", "SYSA"};
  ScopedEnv secure{"HCY_HOST_SECURE", std::nullopt};
  ScopedEnv ansi{"HCY_ANSI_CODEPAGE", "1252"};
  ScopedEnv decimal{"HCY_LOCALE_DECIMAL", "."};
  ScopedEnv dateSep{"HCY_LOCALE_DATE_SEP", "/"};
  ScopedEnv timeSep{"HCY_LOCALE_TIME_SEP", ":"};
  ScopedEnv dateFormat{"HCY_LOCALE_DATE_FORMAT", "MM/dd/yyyy"};
  ScopedEnv printer{"HCY_DEFAULT_PRINTER", std::nullopt};

 private:
  LuTfGlobals saved_;
};

}  // namespace reqfile
