/*
 * Drives ThreadSync through events, waits and threads, checking return codes and, where a call
 * must fail, often the last error too. Events and threads share one handle type and one set of
 * wait calls, so a thread's end is awaited like an event. Most tests start threads whose bodies
 * capture locals by reference, and therefore wait for a thread's end or its signal before
 * returning. Handles left open are collected in the fixture and closed after each test.
 */
#include "services/os/sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/win32_error.hpp"

namespace hcy {
namespace {

using Clock = std::chrono::steady_clock;

class SyncTest : public ::testing::Test {
 protected:
  Handle event(bool manual, bool set) {
    Handle h = sync.createEvent(manual, set);
    EXPECT_NE(h, nullptr);
    // Stored for TearDown to close, so a test that closes a handle itself must create it through
    // sync directly.
    made.push_back(h);
    return h;
  }
  void TearDown() override {
    for (Handle h : made) sync.closeHandle(h);
  }
  ThreadSync sync;
  std::vector<Handle> made;
};

TEST_F(SyncTest, ManualAndAutoResetEvents) {
  const Handle manual = event(true, false);
  const Handle automatic = event(false, true);
  EXPECT_EQ(sync.wait(manual, 0), kWaitTimeout);
  ASSERT_TRUE(sync.setEvent(manual));
  EXPECT_EQ(sync.wait(manual, 0), kWaitObject0);
  EXPECT_EQ(sync.wait(manual, 0), kWaitObject0);  // stays set
  ASSERT_TRUE(sync.resetEvent(manual));
  EXPECT_EQ(sync.wait(manual, 0), kWaitTimeout);

  // Created already set, so the first wait succeeds without a setEvent.
  EXPECT_EQ(sync.wait(automatic, 0), kWaitObject0);
  EXPECT_EQ(sync.wait(automatic, 0), kWaitTimeout);  // the wait took the signal
}

TEST_F(SyncTest, WaitsTimeOutNoSooner) {
  const Handle e = event(true, false);
  for (uint32_t ms : {1u, 30u}) {
    const auto start = Clock::now();
    EXPECT_EQ(sync.wait(e, ms), kWaitTimeout);
    // Only the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms));
  }
  // A signal from another thread ends an endless wait.
  const Handle setter = sync.createThread([&] {
    sync.sleep(20);
    sync.setEvent(e);
    return 0u;
  });
  ASSERT_NE(setter, nullptr);
  made.push_back(setter);
  EXPECT_EQ(sync.wait(e, kInfinite), kWaitObject0);
}

TEST_F(SyncTest, WaitAnyGivesTheFirstSignalled) {
  const Handle a = event(false, false), b = event(false, true), c = event(false, true);
  const Handle all[] = {a, b, c};
  EXPECT_EQ(sync.waitAny(all, 3, 0), kWaitObject0 + 1);
  EXPECT_EQ(sync.waitAny(all, 3, 0), kWaitObject0 + 2);  // only b's signal was taken
  // The timeout shows that the second call used up c's signal as well.
  EXPECT_EQ(sync.waitAny(all, 3, 10), kWaitTimeout);
  EXPECT_EQ(sync.waitAny(all, 0, 0), kWaitFailed);
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
  EXPECT_EQ(sync.waitAny(nullptr, 1, 0), kWaitFailed);
}

TEST_F(SyncTest, AnAutoResetEventReleasesOneWaiter) {
  const Handle e = event(false, false);
  std::atomic<int> woken{0};
  Handle waiters[2];
  for (Handle& w : waiters) {
    w = sync.createThread([&] {
      const uint32_t r = sync.wait(e, kInfinite);
      ++woken;
      return r;
    });
    ASSERT_NE(w, nullptr);
    made.push_back(w);
  }
  // Gives both threads time to block on the event before it is set.
  sync.sleep(20);
  sync.setEvent(e);
  // Either thread may be the one released, so index 0 and index 1 are both accepted.
  EXPECT_NE(sync.waitAny(waiters, 2, 5000), kWaitTimeout);
  // Leaves a wrongly released second thread time to raise the count before it is read.
  sync.sleep(50);
  EXPECT_EQ(woken.load(), 1);
  sync.setEvent(e);
  // The thread that ended earlier is still signalled, so the order of these waits does not matter.
  // They also keep woken and e alive until both bodies are done.
  for (Handle w : waiters) EXPECT_EQ(sync.wait(w, 5000), kWaitObject0);
  EXPECT_EQ(woken.load(), 2);
}

TEST_F(SyncTest, ThreadsStayWaitableWithTheirExitCodes) {
  const Handle go = event(true, false);
  const Handle t = sync.createThread([&] {
    sync.wait(go, kInfinite);
    return 42u;
  });
  ASSERT_NE(t, nullptr);
  made.push_back(t);
  uint32_t code = 0;
  ASSERT_TRUE(sync.exitCode(t, &code));
  // The body is blocked on go, so it cannot have ended yet.
  EXPECT_EQ(code, kStillActive);
  EXPECT_EQ(sync.wait(t, 10), kWaitTimeout);
  sync.setEvent(go);
  EXPECT_EQ(sync.wait(t, 5000), kWaitObject0);
  EXPECT_EQ(sync.wait(t, 0), kWaitObject0);  // an ended thread stays signalled
  ASSERT_TRUE(sync.exitCode(t, &code));
  EXPECT_EQ(code, 42u);

  // An exception leaving the body becomes the thread's exit code instead of ending the process.
  const Handle thrower = sync.createThread([]() -> uint32_t { throw std::runtime_error("body failed"); });
  ASSERT_NE(thrower, nullptr);
  made.push_back(thrower);
  EXPECT_EQ(sync.wait(thrower, 5000), kWaitObject0);
  ASSERT_TRUE(sync.exitCode(thrower, &code));
  EXPECT_EQ(code, kExitUncaughtException);
  EXPECT_EQ(sync.createThread(nullptr), nullptr);
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
}

// Thread-local state of the libraries a thread used (released as the thread ends) is gone by the time its
// handle says it ended: a process that exits then leaves nothing of the thread behind.
std::atomic<int> gReleased{0};
// The delay comes before the count, so a handle signalled as soon as the body returns would be
// caught with gReleased still at its old value.
struct SlowThreadState {
  ~SlowThreadState() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++gReleased;
  }
};

TEST_F(SyncTest, AThreadHasEndedWholeWhenItsHandleSaysItEnded) {
  enum class Seen { Wait, ExitCode, Close };
  for (const Seen seen : {Seen::Wait, Seen::ExitCode, Seen::Close}) {
    SCOPED_TRACE(static_cast<int>(seen));
    const int before = gReleased.load();
    std::atomic<bool> returned{false};
    const Handle t = sync.createThread([&] {
      // Constructed when the body reaches this line and destroyed only after the body has
      // returned, as the thread exits.
      thread_local SlowThreadState state;
      (void)state;
      returned = true;
      return 7u;
    });
    ASSERT_NE(t, nullptr);
    uint32_t code = kStillActive;
    if (seen == Seen::Wait) {
      ASSERT_EQ(sync.wait(t, 5000), kWaitObject0);
    } else if (seen == Seen::ExitCode) {
      // Polls for at most about 5 seconds: 500 rounds of 10 ms.
      for (int i = 0; i < 500 && code == kStillActive; ++i) {
        ASSERT_TRUE(sync.exitCode(t, &code));
        if (code == kStillActive) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(code, 7u);
    } else {
      while (!returned) std::this_thread::yield();
      // 20 ms falls well inside the destructor's 100 ms, so closeHandle is called while the state
      // is still being released and has to wait for it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the body has returned
    }
    // In the Close case the release is expected only once closeHandle returns, so it is checked
    // after that call.
    if (seen != Seen::Close) {
      EXPECT_EQ(gReleased.load(), before + 1);
      ASSERT_TRUE(sync.exitCode(t, &code));
      EXPECT_EQ(code, 7u);
    }
    ASSERT_TRUE(sync.closeHandle(t));
    EXPECT_EQ(gReleased.load(), before + 1);
  }
}

TEST_F(SyncTest, ClosingAThreadHandleEarlyLetsItRunOn) {
  const Handle go = event(true, false);
  const Handle done = event(true, false);
  std::atomic<bool> ran{false};
  const Handle t = sync.createThread([&] {
    sync.wait(go, kInfinite);
    ran = true;
    sync.setEvent(done);
    return 0u;
  });
  ASSERT_NE(t, nullptr);
  // Must return while the body is still blocked: go is set only afterwards, so waiting for the
  // thread here would never end.
  ASSERT_TRUE(sync.closeHandle(t));
  sync.setEvent(go);
  // With the thread handle closed, done is the only way to learn that the body has set ran.
  EXPECT_EQ(sync.wait(done, 5000), kWaitObject0);
  EXPECT_TRUE(ran);
  uint32_t code;
  EXPECT_FALSE(sync.exitCode(t, &code));
  EXPECT_EQ(lastError(), kErrorInvalidHandle);
}

TEST_F(SyncTest, ClosedAndWrongHandlesFail) {
  const Handle e = sync.createEvent(true, true);
  const Handle live = event(true, false);
  const Handle t = sync.createThread([] { return 0u; });
  made.push_back(t);
  ASSERT_TRUE(sync.closeHandle(e));
  uint32_t code;
  // The initializers run in order, after e was closed. Rows with a wait turn its result into a
  // bool, so ok is false for every call that failed as expected.
  const struct {
    const char* what;
    bool ok;
  } cases[] = {
      {"close twice", sync.closeHandle(e)},
      {"set a closed event", sync.setEvent(e)},
      {"reset a closed event", sync.resetEvent(e)},
      {"wait on a closed event", sync.wait(e, 0) != kWaitFailed},
      {"set a thread", sync.setEvent(t)},
      {"exit code of an event", sync.exitCode(live, &code)},
      {"close a made-up handle", sync.closeHandle(reinterpret_cast<Handle>(uintptr_t{12345}))},
      {"wait on null", sync.wait(nullptr, 0) != kWaitFailed},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.ok) << c.what;
  EXPECT_EQ(lastError(), kErrorInvalidHandle);
  // The refused setEvent left the thread's handle usable.
  EXPECT_EQ(sync.wait(t, 5000), kWaitObject0);
}

TEST_F(SyncTest, ThreadIdsDiffer) {
  const uint32_t mine = sync.currentThreadId();
  std::atomic<uint32_t> theirs{0};
  const Handle t = sync.createThread([&] {
    theirs = sync.currentThreadId();
    return 0u;
  });
  made.push_back(t);
  ASSERT_EQ(sync.wait(t, 5000), kWaitObject0);
  // Zero is the starting value, so this also shows that the thread stored its id.
  EXPECT_NE(theirs.load(), 0u);
  EXPECT_NE(theirs.load(), mine);
  EXPECT_EQ(sync.currentThreadId(), mine);
}

}  // namespace
}  // namespace hcy
