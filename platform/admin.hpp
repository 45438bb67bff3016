#pragma once
// The administration policy: whether the administrator lets the user run a function of the package.
// The policy lives in "HCYADMIN.INI" in the Windows directory (no file: every function is allowed):
//
//   [Restricted]
//   *ALL=3011,3021        ; refused to every user
//   JSMITH=4201,3131      ; refused to this user (user IDs without regard to case)
//
// The user is the one signed on to the system object given, else the local user.
#include <cstdint>
#include <string>

#include "platform/service.hpp"

namespace hcy {

class HostSystem;

inline constexpr const char16_t* kAdminPolicyFile = u"HCYADMIN.INI";

class AdminPolicy {
 public:
  virtual ~AdminPolicy() = default;
  // With an owner window (operation 2).
  virtual bool allowedWithWindow(void* window, uint32_t functionId, const HostSystem* system) = 0;
  // Without a window (operation 3).
  virtual bool allowed(uint32_t functionId, const HostSystem* system) = 0;
  // In API mode (operation 6): a refusal fills *refusal with its text.
  virtual bool allowedWithText(uint32_t functionId, const HostSystem* system, std::u16string* refusal) = 0;
};
HCY_DECLARE_SERVICE(AdminPolicy);
inline AdminPolicy& adminPolicy() { return service<AdminPolicy>(); }

}  // namespace hcy
