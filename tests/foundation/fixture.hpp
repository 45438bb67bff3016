#pragma once
// The foundation in a test environment of its own, with a core service and a headless ui whose console
// is captured; the library attached for every test.
#include <gtest/gtest.h>

#include "foundation/globals.hpp"
#include "platform/utf.hpp"
#include "services/core/core_service.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/support/test_environment.hpp"

namespace hcy::test {

class CapturingUi : public HeadlessUi {
 public:
  void writeConsole(std::string_view bytes) override { console += bytes; }
  std::string console;
};

// The environment without an attach (the test attaches itself); detached at the end.
class FoundationEnvironmentTest : public ::testing::Test {
 protected:
  void TearDown() override { luTfProcessDetach(); }
  std::string windowsFile(const char* name) { return env.windowsFile(name); }

  TestEnvironment env;
  CapturingUi ui;
  ScopedService<Ui> uiScope{ui};
  CoreService core;
  ScopedService<Core> coreScope{core};
};

class FoundationTest : public FoundationEnvironmentTest {
 protected:
  void SetUp() override { ASSERT_TRUE(luTfProcessAttach()); }

  // Messages held by an error handle, as a calling program reads them.
  struct Held {
    uint32_t messageClass;
    std::u16string file;
    uint32_t id;
    std::u16string text;
    uint32_t attributes;
  };
  std::vector<Held> held(ErrorHandle h) {
    std::vector<Held> out;
    uint32_t count = 0;
    core.messageCount(h, &count);
    for (uint32_t i = 0; i < count; ++i) {
      ErrorMessage m;
      core.errorMessage(h, i, &m);
      out.push_back({m.messageClass, m.messageFile, m.messageId, core.errorMessageText(m), m.attributes});
    }
    return out;
  }
  ErrorHandle newHandle() {
    ErrorHandle h = 0;
    core.createErrorHandle(&h);
    return h;
  }
};

}  // namespace hcy::test
