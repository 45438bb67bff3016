#pragma once
// Host access against the embedded host in a temporary host folder, with the library attached, a test
// environment of its own (Windows directory, install directory) and the console captured. Built with
// HCY_TEST_HOST_SERVER_MODE and run with HCY_TEST_HOST_SERVER=1, the system is on the test cluster
// instead, a database of its own, where the library's sign-on with no password is the local user's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "platform/core.hpp"
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/support/host_fixture.hpp"
#ifdef HCY_TEST_HOST_SERVER_MODE
#include "tests/support/pg_cluster.hpp"
#endif
#include "tests/support/test_environment.hpp"

namespace hcy::test {

class ConsoleUi : public HeadlessUi {
 public:
  void writeConsole(std::string_view bytes) override { console += bytes; }
  std::string console;
};

class HostAccessTest : public ::testing::Test {
 protected:
  static constexpr const char16_t* kSystem = u"TESTSYS";

  void SetUp() override {
    // A server test skipped for want of a cluster still sets the embedded host up, for the set-up of
    // the fixtures built on this one; its body is not run.
    ASSERT_NO_FATAL_FAILURE(onServerIfAsked());
    ASSERT_TRUE(luTfProcessAttach());
    ASSERT_EQ(signOn().createHostSystem(kSystem), 0);
    ASSERT_EQ(signOn().createSystem(kSystem, &adminSystem_), 0);
    ASSERT_EQ(adminSystem_->signOn(), 0);
    admin_ = hostDatabase().createConnection();
    ASSERT_EQ(admin_->connect(*adminSystem_, DcAttributes()), 0);
  }
  void TearDown() override {
    admin_.reset();
    adminSystem_.reset();
    luTfProcessDetach();
  }

  // Whether the test's system is on the test cluster.
  static bool onServer() {
    const char* on = std::getenv("HCY_TEST_HOST_SERVER");
    return on && *on == '1';
  }

  // Runs a statement on a connection of its own.
  void run(const std::string& sql) {
    auto st = hostDatabase().createStatement();
    st->attach(*admin_);
    DcSqlText text(fromUtf8(sql));
    DcPrepareOptions options;
    options.text = &text;
    int32_t rc = st->prepare(options);
    if (rc == 0) rc = st->execute();
    const DcMessageRecord r = st->messageRecord();
    ASSERT_EQ(rc, 0) << sql << "\n" << toUtf8(r.messageId) << " " << toUtf8(r.firstLevelText);
  }

  // Messages the caller's error handle holds: "<id>:<text>" for messages by id, "<text>" otherwise.
  std::vector<std::string> held(ErrorHandle h) {
    std::vector<std::string> out;
    uint32_t count = 0;
    core().messageCount(h, &count);
    for (uint32_t i = 0; i < count; ++i) {
      ErrorMessage m;
      core().errorMessage(h, i, &m);
      const std::string text = toUtf8(core().errorMessageText(m));
      out.push_back(m.messageId ? std::to_string(m.messageId) + ":" + text : text);
    }
    return out;
  }
  ErrorHandle newHandle() {
    ErrorHandle h = 0;
    core().createErrorHandle(&h);
    return h;
  }
  // A reporter in API mode with an error handle of its own.
  std::unique_ptr<LuTfMessageReporter> apiReporter() {
    handle_ = newHandle();
    return std::make_unique<LuTfMessageReporter>(kLuTfModeApi, kNoWindow, handle_);
  }
  std::vector<std::string> reported() { return held(handle_); }

  static LuTfLibraryEntry library(std::u16string name, uint8_t flag = LuTfLibraryEntry::kFront) {
    return LuTfLibraryEntry(0, name, flag);
  }
  std::vector<std::u16string> hostLibraryList(LuTfDBConnection& c) {
    return c.DatabaseConnection().libraryList();
  }

  // With HCY_TEST_HOST_SERVER=1, the system TESTSYS names a database of its own on the test cluster.
  void onServerIfAsked() {
    if (!onServer()) return;
#ifdef HCY_TEST_HOST_SERVER_MODE
    HCY_NEED_PG_CLUSTER();
    PgCluster& c = PgCluster::instance();
    if (c.localUser().empty()) GTEST_SKIP() << "the local user's name cannot be a role of the test cluster";
    const std::string db = c.newLocalDatabase();
    ASSERT_FALSE(db.empty());
    c.useDatabase(db);
    c.writeServerFile(hostFolder_.path(), "TESTSYS", false);
#else
    GTEST_SKIP() << "built without the server mode";
#endif
  }

  TestEnvironment env_;
  HostFolder hostFolder_;
  ConsoleUi ui_;
  ScopedService<Ui> uiScope_{ui_};
  std::unique_ptr<HostSystem> adminSystem_;
  std::unique_ptr<DcConnection> admin_;
  ErrorHandle handle_ = 0;
  LuTfFormatOptions options_;
  LuTfRequestProperties properties_;
};

}  // namespace hcy::test
