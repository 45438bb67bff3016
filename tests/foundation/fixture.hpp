#pragma once
// The foundation on fake kernel services, with a real core service and a headless ui whose console is
// captured; the library attached for every test.
#include <gtest/gtest.h>

#include "foundation/globals.hpp"
#include "platform/utf.hpp"
#include "services/core/core_service.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/support/fake_services.hpp"

namespace hcy::test {

class CapturingUi : public HeadlessUi {
 public:
  void writeConsole(std::string_view bytes) override { console += bytes; }
  std::string console;
};

class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(luTfProcessAttach()); }
  void TearDown() override { luTfProcessDetach(); }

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
  std::string windowsFile(const char* name) { return kernel.windowsDir.read(name); }

  FakeKernel kernel;
  CapturingUi ui;
  ScopedService<Ui> uiScope{ui};
  CoreService core;
  ScopedService<Core> coreScope{core};
};

}  // namespace hcy::test
