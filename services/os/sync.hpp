#pragma once
// Kernel objects over the standard thread library. All objects share one lock and one condition, as a
// dispatcher would, so that a wait on several objects needs nothing more; handles are numbers that are
// never reused, so a closed handle cannot reach a later object.
#include "platform/sync.hpp"

namespace hcy {

class ThreadSync : public Sync {
 public:
  Handle createEvent(bool manualReset, bool initiallySet) override;
  bool setEvent(Handle event) override;
  bool resetEvent(Handle event) override;
  Handle createThread(std::function<uint32_t()> body) override;
  bool exitCode(Handle thread, uint32_t* code) override;
  uint32_t wait(Handle object, uint32_t timeoutMs) override;
  uint32_t waitAny(const Handle* objects, uint32_t count, uint32_t timeoutMs) override;
  bool closeHandle(Handle object) override;
  void sleep(uint32_t milliseconds) override;
  uint32_t currentThreadId() override;
};

}  // namespace hcy
