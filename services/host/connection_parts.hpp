#pragma once
// What the connections of both kinds of host system (the embedded host and a host server) share: the
// conversation that ends them all, the messages of a connection that is closed, ended or interrupted,
// and the connection object over its state.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"

namespace hcy::host {

// How long a statement waits for a row or object another session holds before it fails with SQL0913.
inline constexpr int kLockWaitMilliseconds = 1000;

// The host's communication record: SQL30081 with the SQLSTATE and text.
DcMessageRecord commRecord(int32_t code, const char16_t* sqlState, std::u16string text);
// The record of a statement ended by an interrupt (SQL0952, 57014).
DcMessageRecord interruptRecord();
// The record of a query that has no (more) rows (SQL0100, 02000).
DcMessageRecord endOfDataRecord();
// The warning of a cell whose characters were substituted (SQL0335, 01517).
DcMessageRecord substitutionRecord();
// Throws DcCommException for a connection that is not open, or whose conversation was ended.
void checkOpen(bool connected, bool ended);

// What a system object shares with its connections: the end of the conversation. `Conn` has an atomic
// `interruptRequested` and `stopRunning()`, which stops the statement it runs.
template <class Conn>
struct ConversationShared {
  std::mutex mutex;
  std::vector<Conn*> connections;
  std::atomic<bool> ended{false};

  void add(Conn* c) {
    std::lock_guard<std::mutex> lock(mutex);
    connections.push_back(c);
  }
  void remove(Conn* c) {
    std::lock_guard<std::mutex> lock(mutex);
    connections.erase(std::remove(connections.begin(), connections.end(), c), connections.end());
  }
  void endAll() {
    ended = true;
    std::lock_guard<std::mutex> lock(mutex);
    for (Conn* c : connections) {
      c->interruptRequested = true;
      c->stopRunning();
    }
  }
};

// The host release callers are answered with, alike by both kinds of system.
uint32_t hostRelease();

// A connection object over the state its statements share; what both kinds of system answer alike.
// `State` has `connected`, `attributes`, `systemObject` and `close()`.
template <class State>
class ConnectionOver : public DcConnection {
 public:
  ~ConnectionOver() override { ConnectionOver::disconnect(); }
  void disconnect() override {
    if (state_) state_->close();
    state_.reset();
  }
  bool connected() const override { return state_ && state_->connected; }
  DcAttributes attributes() const override { return state_ ? state_->attributes : DcAttributes{}; }
  int32_t lastCode() const override { return lastCode_; }
  HostSystem* system() const override { return state_ ? state_->systemObject : nullptr; }
  void setApiMode(bool on) override { apiMode_ = on; }
  bool apiMode() const override { return apiMode_; }
  uint32_t hostRelease() const override { return host::hostRelease(); }
  uint32_t sqlLength(std::u16string_view text) const override { return static_cast<uint32_t>(text.size()); }
  DcMessageRecord messageRecord() const override { return record_; }
  // Stops the running statement from another thread; the connection stays usable.
  void interrupt() override {
    if (!state_) return;
    state_->interruptRequested = true;
    state_->stopRunning();
  }

  std::shared_ptr<State> state() const { return state_; }

 protected:
  // The state of an open connection; throws as every call on a connection that is not open does.
  State& openState() const {
    if (!state_) throw DcException(kDcNotOpen);
    state_->check();
    return *state_;
  }
  // A connect that succeeded.
  int32_t opened(std::shared_ptr<State> state) {
    state_ = std::move(state);
    lastCode_ = 0;
    record_ = {};
    return kDcOk;
  }
  // A refused connect: the code and record kept, the exception of the kind thrown.
  template <class Exception>
  [[noreturn]] void refuse(int32_t code, const DcMessageRecord& record) {
    record_ = record;
    lastCode_ = code;
    throw Exception(code, record_);
  }

  std::shared_ptr<State> state_;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
  bool apiMode_ = false;
};

}  // namespace hcy::host
