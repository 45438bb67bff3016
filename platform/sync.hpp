#pragma once
// Kernel objects: manual- and auto-reset events, threads that stay waitable after they end (with their
// exit codes), waits with timeouts. A handle is an opaque pointer, closed with closeHandle.
#include <cstdint>
#include <functional>

#include "platform/service.hpp"

namespace hcy {

using Handle = void*;

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kStillActive = 259;
// The exit code of a thread whose body let an exception out (the code Windows gives a C++ exception);
// the exception ends that thread only.
inline constexpr uint32_t kExitUncaughtException = 0xE06D7363u;

class Sync {
 public:
  virtual ~Sync() = default;

  virtual Handle createEvent(bool manualReset, bool initiallySet) = 0;
  virtual bool setEvent(Handle event) = 0;
  virtual bool resetEvent(Handle event) = 0;

  // Starts `body` on a new thread; its result becomes the thread's exit code. Null on failure. The thread
  // handle is signalled once the body has returned and the thread has ended, its thread-local state
  // released, and stays waitable until closed; closing it earlier lets the thread run on.
  virtual Handle createThread(std::function<uint32_t()> body) = 0;
  // kStillActive while the thread runs.
  virtual bool exitCode(Handle thread, uint32_t* code) = 0;

  // WaitForSingleObject / WaitForMultipleObjects (waitAll false: the index of the first signalled).
  virtual uint32_t wait(Handle object, uint32_t timeoutMs) = 0;
  virtual uint32_t waitAny(const Handle* objects, uint32_t count, uint32_t timeoutMs) = 0;

  // Calls on a closed or unknown handle fail with kErrorInvalidHandle (kWaitFailed for the waits).
  virtual bool closeHandle(Handle object) = 0;
  virtual void sleep(uint32_t milliseconds) = 0;
  virtual uint32_t currentThreadId() = 0;
};
HCY_DECLARE_SERVICE(Sync);
inline Sync& sync() { return service<Sync>(); }

}  // namespace hcy
