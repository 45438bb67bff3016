/*
 * Gives the format tests a ready environment and short helpers for both directions. A Field list
 * becomes descriptors through desc() and then a handle through handle(). download() takes that
 * handle through set-up, create, cells, close and free, while openUpload() and readField() set up,
 * open and read one field at a time. All of them report through the one reporter in api, whose
 * messages held() and heldIds() fetch from the error handle.
 */
#pragma once
// The PC-file layer on the real kernel and core services: files in a temporary folder, an API-mode
// reporter whose queued message ids are read back, and a headless user interface that records the
// console and answers message boxes by script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/requests.h"
#include "pcfiles/pc_file.hpp"
#include "platform/core.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/services/os/os_test_util.hpp"
#include "tests/support/commands.hpp"
#include "tests/support/test_environment.hpp"

namespace pctest {

// The standard output of a shell command (for the independent readers of our files).
inline std::string run(const std::string& command) {
  return hcy::test::commandOutput(command);
}
using hcy::test::haveProgram;

class RecordingUi : public hcy::HeadlessUi {
 public:
  // Does not pass the text on to the base class, so the string is the sole record. Message boxes
  // are counted and then still answered by the base.
  void writeConsole(std::string_view bytes) override { console += bytes; }
  int32_t messageBox(hcy::WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                     uint32_t style) override {
    ++boxes;
    return hcy::HeadlessUi::messageBox(owner, text, caption, style);
  }
  std::string console;
  int boxes = 0;
};

// A field of a table as the tests give it.
struct Field {
  // An aggregate with defaults, so {1, 5} is enough where the name and flags do not matter.
  uint16_t type;
  uint64_t length;
  const char16_t* name = u"F";
  uint32_t flags = 0;
};

inline LuTfFieldDesc desc(const Field& f) {
  LuTfFieldDesc d;
  // Clears the whole structure, so members not set below are zero.
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  d.type = f.type;
  d.length = f.length;
  // Assumes a value that fills the field. Writers of shorter values must overwrite it with the
  // real byte count.
  d.valueLength = f.length;
  d.flags = f.flags;
  hcy::copyWide(d.name, kLuTfFieldNameChars, f.name);
  return d;
}

class PcFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process is attached before the error handle is made, and the reporter comes last because
    // it is built on that handle. TearDown() undoes this in reverse, so the reporter never
    // outlives its handle.
    ASSERT_TRUE(luTfProcessAttach());
    ASSERT_EQ(hcy::core().createErrorHandle(&errorHandle), 0u);
    api = std::make_unique<LuTfMessageReporter>(kLuTfModeApi, 0, errorHandle);
  }
  void TearDown() override {
    api.reset();
    hcy::core().deleteErrorHandle(errorHandle);
    luTfProcessDetach();
  }

  // The messages the error handle holds, in order.
  std::vector<hcy::ErrorMessage> held() {
    std::vector<hcy::ErrorMessage> out;
    uint32_t count = 0;
    hcy::core().messageCount(errorHandle, &count);
    // emplace_back returns the new element, which the call fills in place.
    for (uint32_t i = 0; i < count; ++i) hcy::core().errorMessage(errorHandle, i, &out.emplace_back());
    return out;
  }
  std::vector<uint32_t> heldIds() {
    std::vector<uint32_t> ids;
    for (const hcy::ErrorMessage& m : held()) ids.push_back(m.messageId);
    return ids;
  }

  // The layer takes wide paths, while the helpers that read and write test files directly take
  // native ones.
  std::u16string path(const char* name) const { return dir.wide(name); }
  std::string bytes(const char* name) const { return hcy::test::readFile(dir.native(name)); }
  void put(const char* name, std::string_view content) const { hcy::test::writeFile(dir.native(name), content); }

  // A handle with the table set for the type.
  LuTfPcFileHandle* handle(uint16_t type, const std::vector<Field>& fields, const char16_t* decimal = u".") {
    // The caller owns the handle and must pass it to luTfPfcFree. A failed table set-up is
    // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
    auto* h = new LuTfPcFileHandle();
    std::vector<LuTfFieldDesc> table;
    for (const Field& f : fields) table.push_back(desc(f));
    EXPECT_TRUE(luTfPfcSetFDT(api.get(), h, type, table.data(), static_cast<int32_t>(table.size()), decimal));
    return h;
  }

  // Writes rows of values (one string of bytes per field) as a download does; closes and frees.
  bool download(const char* name, uint16_t type, const std::vector<Field>& fields,
                const std::vector<std::vector<std::string>>& rows, bool trim = false, uint32_t codePageOption = 0,
                bool replace = true, uint32_t fileOps = 0) {
    LuTfPcFileHandle* h = handle(type, fields);
    h->codePageOption = codePageOption;
    LuTfReceiveRequest request;
    // The request's options must be in place before luTfPfcReceiveFileInit gets it.
    request.FileOps = fileOps;
    bool ok = luTfPfcReceiveFileInit(api.get(), h, &request, 0, 0, u".", 0) &&
              luTfPfcCreate(api.get(), 0, h, path(name).c_str(), replace);
    for (uint32_t r = 0; ok && r < rows.size(); ++r) {
      for (uint32_t i = 0; ok && i < rows[r].size(); ++i) {
        LuTfFieldDesc d = desc(fields[i]);
        d.valueLength = rows[r][i].size();
        ok = luTfPfcWriteField(api.get(), h, d, rows[r][i].data(), i, r, trim, codePageOption, false);
      }
    }
    // Close comes first so that it also runs after a failed cell; its own failure makes the result
    // false too.
    ok = luTfPfcClose(api.get(), h, 1) && ok;
    luTfPfcFree(api.get(), h);
    return ok;
  }

  // One field as an upload reads it.
  struct Read {
    bool ok = false;
    uint32_t status = 0;
    std::string value;
    LuTfFieldDesc field{};
  };
  // Keeps the request next to the handle because every readField() call needs both. The destructor
  // frees the handle without a reporter, so an upload may end anywhere in a test.
  struct Upload {
    LuTfPcFileHandle* h = nullptr;
    LuTfSendRequest request;
    ~Upload() { luTfPfcFree(nullptr, h); }
  };
  std::unique_ptr<Upload> openUpload(const char* name, uint16_t type, const std::vector<Field>& fields,
                                     uint32_t convType = 0) {
    auto u = std::make_unique<Upload>();
    u->h = handle(type, fields);
    u->request.ConvType = convType;
    EXPECT_TRUE(luTfPfcSendFileInit(api.get(), u->h, &u->request, u->h->fields.data(), u->h->fieldCount(), u".",
                                    65536));
    // A failed open is recorded but the upload is still returned, so the test carries on to its
    // own checks.
    EXPECT_TRUE(luTfPfcOpen(api.get(), u->h, path(name).c_str()));
    return u;
  }
  Read readField(Upload& u, uint32_t index, uint32_t row, LuTfMessageReporter* reporter = nullptr,
                 bool sourceMember = false) {
    Read out;
    // The 7F filler makes bytes that the layer counts but did not write visible in the compared
    // value.
    std::vector<char> buffer(kLuTfPcValueBuffer, '\x7F');
    std::memset(static_cast<void*>(&out.field), 0, sizeof out.field);
    out.ok = luTfPfcReadField(reporter ? reporter : api.get(), u.h, buffer.data(), &out.field, &out.status, index, row,
                              sourceMember, &u.request, 2);
    // The length is capped at the buffer size, so a larger reported length cannot read past the
    // end.
    out.value.assign(buffer.data(), static_cast<size_t>(std::min<uint64_t>(out.field.valueLength, buffer.size())));
    return out;
  }

  // The order of these members matters, as they are built from top to bottom and destroyed in
  // reverse. The folder must exist before its path goes into the environment, and each service
  // before the scope that installs it. All of this is done before SetUp() attaches the process.
  hcy::test::TempDir dir;
  hcy::test::ScopedEnv windows{"HCY_WINDOWS_DIR", dir.path()};
  hcy::test::ScopedEnv ansi{"HCY_ANSI_CODEPAGE", "1252"};
  hcy::test::ScopedEnv oem{"HCY_OEM_CODEPAGE", "850"};
  // Tests set failWrites on this object to make writes fail, and clear it again afterwards.
  hcy::test::FailingFiles files;
  hcy::ScopedService<hcy::Files> filesScope{files};
  RecordingUi ui;
  hcy::ScopedService<hcy::Ui> uiScope{ui};
  HcyErrorHandle errorHandle = 0;
  std::unique_ptr<LuTfMessageReporter> api;
};

}  // namespace pctest
