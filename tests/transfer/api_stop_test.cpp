// The stop of a transfer through the transfer API: a stop already asked for, a wait that times out with
// and without force, a stop that the worker sees, and a session that never ran a worker.
#include <gtest/gtest.h>

#include "services/os/sync.hpp"
#include "tests/transfer/api_fixture.hpp"

namespace hcy::test {
namespace {

using StopApiTest = ApiTest;

// The calls build on one another: the unforced stop resets the event, which lets the forced one be
// accepted, and that one leaves it set, which is why the third is refused with 7471.
TEST_F(StopApiTest, SessionThatNeverRanAWorker) {
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 0, 1), 7470u) << "no thread to wait for";
  EXPECT_EQ(apiSession_->CheckStop(), 0u) << "the event is reset";
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 1, 1), 0u);
  EXPECT_EQ(apiSession_->CheckStop(), 1u) << "with force the event stays set";
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 1, 1), 7471u);
  EXPECT_EQ(luTfApiStop(nullptr, 0, 0), 87u);
}

TEST_F(StopApiTest, StopAfterTheEndLeavesTheEventSetUntilTheNextStart) {
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  EXPECT_EQ(messagesUntilCompletion().back().wParam, 0u);
  EXPECT_EQ(workerExitCode(), 0u);
  // The worker has already ended, so the wait succeeds and the result is 0, where a session
  // without a thread gave 7470.
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 0, 5), 0u);
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 0, 5), 7471u) << "a stop was already asked for";
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 1, 5), 7471u);

  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  // A stop left over from the first run would have ended this one with wParam 1.
  EXPECT_EQ(messagesUntilCompletion().back().wParam, 0u) << "the start resets the event";
  EXPECT_EQ(workerExitCode(), 0u);
}

TEST_F(StopApiTest, WaitWithoutForceThatTimesOutLetsTheTransferRunOn) {
  gated_.arm(1025, 5);
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  // Once the gate is reached the worker is held there, so the zero wait below is certain to time
  // out.
  ASSERT_EQ(sync().wait(gated_.reached, kGenerousMs), kWaitObject0);
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 0, 0), 7470u);
  // The timed-out stop has withdrawn its request, so the released worker finds nothing to obey and
  // delivers all its rows.
  EXPECT_EQ(apiSession_->CheckStop(), 0u);
  sync().setEvent(gated_.release);
  EXPECT_EQ(messagesUntilCompletion().back().wParam, 0u);
  EXPECT_EQ(workerExitCode(), 0u);
  EXPECT_EQ(content(), kEmpRows);
  EXPECT_TRUE(queuedIds().empty());
}

TEST_F(StopApiTest, StopSeenByTheWorkerCompletesWithAWarning) {
  manyRows(10);
  gated_.stopEvent = stopEvent_;
  gated_.stopAtRow = 3;
  ASSERT_EQ(luTfApiStartReceive(&request_, 1, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().wParam, 1u);
  EXPECT_EQ(got.back().lParam, reinterpret_cast<intptr_t>(&status_));
  EXPECT_EQ(status_.resultCode, 7472u);
  // The stop raised at row 3 of 10 takes effect before a fourth row is counted.
  EXPECT_EQ(status_.rows, 3u);
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{472});
  EXPECT_EQ(workerExitCode(), 7472u) << "the exit code says the run was stopped";
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 0, 0), 7471u);
}

// Lets a held worker go once a wait for the watched thread has timed out, as a worker that ends only
// after its host conversation is cut would.
class ReleasingSync : public ThreadSync {
 public:
  uint32_t wait(Handle object, uint32_t timeoutMs) override {
    const uint32_t result = ThreadSync::wait(object, timeoutMs);
    // The null test keeps a wait on a null handle from matching while nothing is watched.
    if (object == watched && watched && result == kWaitTimeout) {
      timedOut = true;
      ThreadSync::setEvent(release);
    }
    return result;
  }
  // Atomic because the test sets it while the worker is running and may be waiting through this
  // same object.
  std::atomic<Handle> watched{nullptr};
  Handle release = nullptr;
  std::atomic<bool> timedOut{false};
};

TEST_F(StopApiTest, ForcedStopCutsTheConversationAndWaitsForTheEnd) {
  ReleasingSync releasing;
  releasing.release = gated_.release;
  // Installed before the start, so that the waits made by the stop pass through the override.
  ScopedService<Sync> scope(releasing);
  gated_.arm(1025, 5);
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  ASSERT_EQ(sync().wait(gated_.reached, kGenerousMs), kWaitObject0);
  // Set only now, when the thread exists and is held at the gate.
  releasing.watched = apiSession_->Thread();

  // The zero wait times out, which opens the gate through the override; the worker can then end,
  // and the forced stop returns 0. Without that release the worker would stay held.
  EXPECT_EQ(luTfApiStop(apiSession_.get(), 1, 0), 0u);
  EXPECT_TRUE(releasing.timedOut);
  EXPECT_FALSE(workerRunning()) << "the forced stop returns once the worker has ended";
  EXPECT_EQ(apiSession_->State(), LuTfHostSession::kFailed) << "the host conversation was ended";
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().wParam, 1u);
  EXPECT_EQ(workerExitCode(), 7472u);
  const std::vector<uint32_t> ids = queuedIds();
  ASSERT_FALSE(ids.empty());
  // Cutting the conversation may queue messages of its own first, so only the last id is fixed.
  EXPECT_EQ(ids.back(), 472u);
  // Ends the watch, so later waits on the thread no longer touch the gate.
  releasing.watched = nullptr;
}

}  // namespace
}  // namespace hcy::test
