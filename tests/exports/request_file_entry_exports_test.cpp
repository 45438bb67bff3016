// Request-file kinds and entry points as a caller of the shared library reaches them: by ordinal, with
// the loader's error record caught on the caller's side.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/error.h"
#include "hcytfutl/error_handle.h"
#include "hcytfutl/export.h"
#include "platform/utf.hpp"

HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

// F is taken on trust: a wrong parameter list compiles and fails only when called. The result is
// not checked either, so an unknown number gives a null pointer that the caller then jumps
// through.
template <class F>
F proc(uint32_t ordinal) {
  return reinterpret_cast<F>(hcyGetProcByOrdinal(ordinal));
}

// Gives each test its own folder and its own error handle, so files and held messages do not carry
// over from one test to the next.
class RequestFileEntryExports : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-kinds-XXXXXX").string();
    // mkdtemp writes the final name into templ, so the path is taken from it only afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ASSERT_EQ(hcyErrorHandleCreate(&handle), 0u);
  }
  void TearDown() override {
    hcyErrorHandleDelete(handle);
    std::error_code ec;
    // The form with an error code is used so that a failed removal does not throw out of the
    // teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  std::u16string file(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is handed out. Binary mode keeps the line ends as given.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return hcy::fromUtf8((dir_ / name).string());
  }
  uint32_t heldCount() {
    uint32_t count = 0;
    hcyErrorHandleCount(handle, &count);
    return count;
  }

  HcyErrorHandle handle = 0;

 private:
  std::filesystem::path dir_;
};

// Detection works on the content here: the section name with Version=2.0 gives kind 5, and a file
// starting with TRTOPC gives direction 2 and kind 1. Number 60 writes its results as single bytes
// while number 700 writes 32-bit words, so the variables must have matching widths.
TEST_F(RequestFileEntryExports, KindsAreDetectedThroughTheirOrdinals) {
  using Kind = uint32_t (*)(LuTfMessageReporter*, const char16_t*, uint8_t*, uint8_t*);
  using Detect = void (*)(const std::u16string&, uint32_t*, uint32_t*, LuTfMessageReporter*);
  const std::u16string upload = file("r.DTF", "[DataTransferToKelvo]\r\nVersion=2.0\r\n");
  uint8_t kind = 0;
  uint8_t flag = 0;
  EXPECT_EQ(proc<Kind>(60)(nullptr, upload.c_str(), &kind, &flag), 0u);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(flag, 1);
  uint32_t direction = 0;
  uint32_t kind32 = 0;
  proc<Detect>(700)(file("r.x", "TRTOPC\r\n"), &direction, &kind32, nullptr);
  EXPECT_EQ(direction, 2u);
  EXPECT_EQ(kind32, 1u);
  using Reserved = void (*)();
  // This one takes and returns nothing; the test only requires that the call comes back.
  proc<Reserved>(702)();
}

TEST_F(RequestFileEntryExports, TheLoadersErrorRecordReachesTheCaller) {
  using Load = uint32_t (*)(const std::u16string&, uint32_t, uint32_t, void*, LuTfMessageReporter*);
  const std::u16string path = file("r.dtt", "[DataTransferToKelvo]\r\nVersion=2.0\r\n");
  // The loader reports by throwing, so a flag is needed: without it the test would also pass if
  // the call simply returned. Catching by type works only if library and caller agree on the type
  // information of LuTfError.
  bool caught = false;
  try {
    proc<Load>(701)(path, 2, 5, nullptr, nullptr);
  } catch (const LuTfError& e) {
    caught = true;
    EXPECT_EQ(e.MessageClass(), 2u);
    EXPECT_EQ(e.SecondWord(), 0u);
    EXPECT_EQ(e.Code(), 0u);
    EXPECT_EQ(e.MessageId(), 0u);
    EXPECT_TRUE(e.Library().empty());
  }
  EXPECT_TRUE(caught);
}

TEST_F(RequestFileEntryExports, ReadersAndWritersReportThroughTheCallersHandle) {
  using Read = uint32_t (*)(LuTfMessageReporter*, const char16_t*, void*);
  using Write = uint32_t (*)(LuTfMessageReporter*, const char16_t*, void*, uint32_t);
  using AutoRun = bool (*)(const char16_t*, uint32_t*, uint32_t*);
  const std::u16string missing = hcy::fromUtf8("/no/such/folder/r.dtf");
  {
    // The reporter passes messages on to the handle, which outlives it. The second block makes a
    // new reporter so that LastCode starts afresh, and the handle is cleared in between so that
    // the counts do not add up.
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle);
    for (uint32_t ordinal : {174u, 176u})
      EXPECT_EQ(proc<Read>(ordinal)(&reporter, missing.c_str(), nullptr), 0x20000006u) << ordinal;
    EXPECT_EQ(reporter.LastCode(), 7403u);
    // Each of the two readers leaves one message. The first is held with number 403, while the
    // reporter's last code is 7403, that is 7000 plus the number.
    EXPECT_EQ(heldCount(), 2u);
    uint32_t id = 0;
    hcyErrorHandleMessageId(handle, 0, &id);
    EXPECT_EQ(id, 403u);
    char16_t text[512];
    uint32_t length = 0;
    ASSERT_EQ(hcyErrorHandleText(handle, 0, text, 512, &length), 0u);
    EXPECT_GT(length, 0u);  // the catalogue holds a text for it
  }
  hcyErrorHandleClear(handle);
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle);
    for (uint32_t ordinal : {175u, 177u})
      EXPECT_EQ(proc<Write>(ordinal)(&reporter, missing.c_str(), nullptr, 1), 0x20000006u) << ordinal;
    EXPECT_EQ(reporter.LastCode(), 7400u);
    // Both writers return the same code, but only one message is held after the two calls, unlike
    // the two from the readers.
    EXPECT_EQ(heldCount(), 1u);
  }
  const std::u16string download =
      file("a.dtf", "[DataTransferFromKelvo]\r\nVersion=2.0\r\n[Properties]\r\nAutoRun=1\r\nAutoClose=0\r\n");
  // Starting from 9 shows that both outputs are really written; a start of 0 could not prove it
  // for AutoClose.
  uint32_t run = 9;
  uint32_t close = 9;
  EXPECT_TRUE(proc<AutoRun>(180)(download.c_str(), &run, &close));
  EXPECT_EQ(run, 1u);
  EXPECT_EQ(close, 0u);
  // The same download file that number 180 accepts is refused by number 181.
  EXPECT_FALSE(proc<AutoRun>(181)(download.c_str(), &run, &close));
}

}  // namespace
