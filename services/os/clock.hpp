#pragma once
// The wall clock in local time and a monotonic tick count.
#include "platform/clock.hpp"

namespace hcy {

class SystemClock : public Clock {
 public:
  LocalTime localTime() override;
  uint64_t tickCountMs() override;
};

}  // namespace hcy
