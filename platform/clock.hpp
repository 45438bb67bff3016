/*
 * Time is read through clock(), which goes to service<Clock>() at each call.
 */
#pragma once
// Wall clock and tick counts.
#include <cstdint>

#include "platform/service.hpp"

namespace hcy {

// SYSTEMTIME.
struct LocalTime {
  // dayOfWeek comes before day, as in SYSTEMTIME, so positional initializers must follow that
  // order.
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime localTime() = 0;
  virtual uint64_t tickCountMs() = 0;
};
HCY_DECLARE_SERVICE(Clock);
inline Clock& clock() { return service<Clock>(); }

}  // namespace hcy
