#pragma once
// What the field converter needs to know of the host connection and session. The statement holder
// of the host subsystem implements it; tests give their own.
#include <cstdint>

namespace hcy {

class FcvHostFacts {
 public:
  virtual ~FcvHostFacts() = default;
  // The connection's decimal-separator option says the host writes numbers with a decimal comma.
  virtual bool hostUsesDecimalComma() const = 0;
  // Host release as 0xVVRRMM (V5R5M0 is 0x050500); 0 when not known.
  virtual uint32_t hostRelease() const = 0;
};

inline constexpr uint32_t kHostReleaseV5R5M0 = 0x050500;

}  // namespace hcy
