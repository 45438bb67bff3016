#pragma once
// The transfer API against the embedded host: a request on a session of its own (with its stop event,
// not yet signed on), a caller's window, and a window layer that can hold a worker at one of its
// notices until the test lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "hcytfutl/transfer_api.h"
#include "platform/sync.hpp"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {

inline constexpr uint32_t kGenerousMs = 30000;

// Holds the posting thread at the first message (message, wParam) once armed, until released; sets
// a stop event when the progress notice (stopMessage, 8) of a given count is posted.
class GatedUi : public ConsoleUi {
 public:
  GatedUi() : reached(sync().createEvent(true, false)), release(sync().createEvent(true, false)) {}
  ~GatedUi() override {
    sync().closeHandle(reached);
    sync().closeHandle(release);
  }

  void arm(uint32_t message, uintptr_t wParam) {
    gateMessage = message;
    gateWParam = wParam;
    armed = true;
  }
  bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    const bool posted = ConsoleUi::postMessage(window, message, wParam, lParam);
    if (message == stopMessage && wParam == 8 && lParam == stopAtRow && stopEvent) sync().setEvent(stopEvent);
    if (message == gateMessage && wParam == gateWParam && armed.exchange(false)) {
      sync().setEvent(reached);
      sync().wait(release, kGenerousMs);
    }
    return posted;
  }

  Handle reached;
  Handle release;
  uint32_t gateMessage = 0;
  uintptr_t gateWParam = 0;
  std::atomic<bool> armed{false};
  Handle stopEvent = nullptr;
  uint32_t stopMessage = 1025;
  intptr_t stopAtRow = -1;
};

class ApiTest : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    stopEvent_ = sync().createEvent(true, false);
    apiSession_ = std::make_unique<LuTfHostSession>(stopEvent_);
    request_.session = apiSession_.get();
    request_.OutputDevice = kRcsPcFile;
    request_.sql.OrderBy = u"EMPNO";
    request_.SaveFDF = 0;
    request_.FileOps = 0;
    request_.PCFile = fromUtf8(pcDir_.file("out.txt"));
    owner_ = gated_.createWindow(u"caller", {});
    handle_ = newHandle();
    luTfApiInitStatus(&status_);
  }
  void TearDown() override {
    // A worker still running would outlive the services it uses.
    if (apiSession_ && apiSession_->Thread()) sync().wait(apiSession_->Thread(), kGenerousMs);
    apiSession_.reset();
    RecordSetTest::TearDown();
  }

  // The messages posted to the caller's window up to and including the completion message.
  std::vector<WindowMessage> messagesUntilCompletion(uint32_t message = kLuTfApiDownloadMessage) {
    std::vector<WindowMessage> out;
    WindowMessage m;
    while (gated_.getMessage(owner_, &m, kGenerousMs)) {
      out.push_back(m);
      if (m.message == message && m.wParam <= 2) break;
    }
    return out;
  }
  // Waits for the session's worker to end; its exit code.
  uint32_t workerExitCode() {
    Handle thread = apiSession_->Thread();
    EXPECT_NE(thread, nullptr);
    if (!thread) return 0xFFFFFFFFu;
    EXPECT_EQ(sync().wait(thread, kGenerousMs), kWaitObject0);
    uint32_t code = 0;
    EXPECT_TRUE(sync().exitCode(thread, &code));
    return code;
  }
  bool workerRunning() {
    uint32_t code = 0;
    return apiSession_->Thread() && sync().exitCode(apiSession_->Thread(), &code) && code == kStillActive;
  }
  // The ids of the messages the caller's handle holds, in order.
  std::vector<uint32_t> queuedIds() {
    std::vector<uint32_t> ids;
    uint32_t count = 0;
    core().messageCount(handle_, &count);
    for (uint32_t i = 0; i < count; ++i) {
      ErrorMessage m;
      core().errorMessage(handle_, i, &m);
      ids.push_back(m.messageId);
    }
    return ids;
  }
  std::string file(const std::string& name) const { return pcDir_.file(name); }
  std::string content(const std::string& name = "out.txt") const { return pcDir_.read(name); }

  GatedUi gated_;
  ScopedService<Ui> gatedScope_{gated_};
  TempFolder pcDir_;
  Handle stopEvent_ = nullptr;
  std::unique_ptr<LuTfHostSession> apiSession_;
  WindowHandle owner_ = kNoWindow;
  LuTfTransferStatus status_{};
};

inline const std::string kEmpRows =
    "          1ADAMS       10    1200.50\r\n"
    "          2BAKER       20      99.99\r\n"
    "          3ALLEN       10     100.01\r\n"
    "          4CLARK       30      50.00\r\n";

}  // namespace hcy::test
