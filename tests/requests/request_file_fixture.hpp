#pragma once
// The request-file tests: request files in a temporary folder, on the real kernel and core services,
// with the settings the request defaults read fixed; an API-mode reporter's messages are read back from
// its error handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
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

// The fields of section "Properties" that both request files hold, then the library list, appended.
inline void appendSharedPropertyFields(std::vector<Field>& f, const LuTfRequestProperties& p) {
  const std::vector<Field> shared = {
      {"Check4Untrans", n(p.Check4Untrans)}, {"Convert65535", n(p.Convert65535)},
      {"Notify", n(p.Notify)},               {"DisSysName", n(p.DisSysName)},
      {"DispLongSchemaName", n(p.DispLongSchemaName)}, {"AutoRun", n(p.AutoRun)},
      {"AutoClose", n(p.AutoClose)},         {"ShowWarnings", n(p.ShowWarnings)},
      {"UseSSL", n(p.UseSSL)},               {"UserOption", n(p.UserOption)},
      {"UserID", p.UserID},                  {"UseCompression", n(p.UseCompression)},
      {"library entries", n(p.libraryList.size())},
  };
  f.insert(f.end(), shared.begin(), shared.end());
  for (const LuTfLibraryEntry& e : p.libraryList)
    f.push_back({"library " + std::to_string(e.position), n(e.flag) + u" " + e.name});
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

// What differs between the two request files, for the tests that hold for both.
template <class Request>
struct RequestFile;

template <>
struct RequestFile<LuTfReceiveRequest> {
  static constexpr const char* kHead = "DataTransferFromKelvo";
  static constexpr const char* kOtherHead = "DataTransferToKelvo";
  static uint32_t read(LuTfIniFile* s, LuTfReceiveRequest* r) { return luTfReadDownloadRequest(s, nullptr, r); }
  static uint32_t write(LuTfIniFile* s, LuTfMessageReporter* m, LuTfReceiveRequest* r, uint32_t overwrite) {
    return luTfWriteDownloadRequest(s, m, r, overwrite);
  }
  static uint32_t autoRun(LuTfIniFile* s, uint32_t* run, uint32_t* close) {
    return luTfReadRequestAutoRun(s, run, close);
  }
  static bool version(LuTfIniFile* s) { return luTfReadRequestVersion(s); }
};

template <>
struct RequestFile<LuTfSendRequest> {
  static constexpr const char* kHead = "DataTransferToKelvo";
  static constexpr const char* kOtherHead = "DataTransferFromKelvo";
  static uint32_t read(LuTfIniFile* s, LuTfSendRequest* r) { return luTfReadUploadRequest(s, nullptr, r); }
  static uint32_t write(LuTfIniFile* s, LuTfMessageReporter* m, LuTfSendRequest* r, uint32_t overwrite) {
    return luTfWriteUploadRequest(s, m, r, overwrite);
  }
  static uint32_t autoRun(LuTfIniFile* s, uint32_t* run, uint32_t* close) {
    return luTfReadUploadRequestAutoRun(s, run, close);
  }
  static bool version(LuTfIniFile* s) { return luTfReadUploadRequestVersion(s); }
};

// Reading and writing request files of one kind in the test's folder.
template <class Request>
class RequestFileIo : public RequestFileTest {
 protected:
  using File = RequestFile<Request>;

  uint32_t write(const std::string& name, Request& r, uint32_t overwrite = 1,
                 LuTfMessageReporter* reporter = nullptr) {
    LuTfIniFile store(path(name).c_str());
    const uint32_t rc = File::write(&store, reporter, &r, overwrite);
    lastStatus = store.status;
    return rc;
  }
  uint32_t read(const std::string& name, Request& r) {
    LuTfIniFile store(path(name).c_str());
    const uint32_t rc = File::read(&store, &r);
    badKey = hcy::toUtf8(store.badKey);
    badKeySection = hcy::toUtf8(store.badKeySection);
    return rc;
  }
  // Reads a file of the head section with the version and then the given lines.
  uint32_t readText(const std::string& body, Request& r, const std::string& version = "2.0") {
    writeBytes("r.req", std::string("[") + File::kHead + "]\r\nVersion=" + version + "\r\n" + body);
    return read("r.req", r);
  }

  uint32_t lastStatus = 0;
  std::string badKey;
  std::string badKeySection;
};

// One value a writer writes for a request changed from its reset values.
template <class Request>
struct WrittenValueCase {
  const char* what;
  void (*set)(Request&);
  const char16_t* section;
  const char16_t* key;
  const char16_t* expected;  // null: the key is not written
};

template <class Request>
void PrintTo(const WrittenValueCase<Request>& c, std::ostream* os) {
  *os << c.what;
}

template <class Request>
class WrittenValues : public RequestFileIo<Request>,
                      public ::testing::WithParamInterface<WrittenValueCase<Request>> {
 protected:
  void expectWrittenValue() {
    const WrittenValueCase<Request>& c = this->GetParam();
    Request r;
    r.SetDefaults();
    c.set(r);
    LuTfIniFile store(this->path("r.req").c_str());
    ASSERT_EQ(RequestFile<Request>::write(&store, nullptr, &r, 1), 0u);
    EXPECT_EQ(hcy::toUtf8(store.Get(c.section, c.key, u"(absent)")),
              hcy::toUtf8(c.expected ? c.expected : u"(absent)"));
  }
};

// A file's bytes in one encoding.
struct EncodingCase {
  const char* what;
  std::string bytes;
};

inline void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.what;
}

}  // namespace reqfile
