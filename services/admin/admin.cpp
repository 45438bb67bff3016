// The administration policy over "HCYADMIN.INI" in the Windows directory.
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/admin.hpp"
#include "platform/profile.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"

namespace hcy {
namespace {

std::u16string userOf(const HostSystem* system) {
  std::u16string user;
  if (system) user = system->userId();
  if (user.empty()) {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
      user = fromUtf8(found->pw_name);
  }
  for (char16_t& c : user)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return user;
}

// Whether the comma-separated list of function ids holds `id`.
bool listed(const std::u16string& list, uint32_t id) {
  // Wider than an id so that a long run of digits cannot wrap into a match: past 32 bits it is
  // held at 0x100000000, which no id equals.
  uint64_t value = 0;
  bool digits = false;
  for (size_t i = 0; i <= list.size(); ++i) {
    // One step past the end a comma is supplied, so the last number is tested like the others:
    // "7,12" compares 12 at i = 4.
    const char16_t c = i < list.size() ? list[i] : u',';
    if (c >= u'0' && c <= u'9') {
      value = value * 10 + static_cast<uint64_t>(c - u'0');
      digits = true;
      if (value > 0xFFFFFFFFu) value = 0x100000000u;
    } else if (c == u',' || c == u';') {
      if (digits && value == id) return true;
      value = 0;
      digits = false;
    } else if (c != u' ' && c != u'\t') {
      // A malformed entry ends the number without matching.
      value = 0x100000000u;
    }
  }
  return false;
}

std::u16string entry(const std::u16string& key) {
  std::vector<char16_t> buffer(4096);
  const uint32_t n = profile().getString(u"Restricted", key.c_str(), u"", buffer.data(), static_cast<uint32_t>(buffer.size()),
                                         kAdminPolicyFile);
  return std::u16string(buffer.data(), n);
}

class FilePolicy : public AdminPolicy {
 public:
  bool allowedWithWindow(void*, uint32_t functionId, const HostSystem* system) override { return allowed(functionId, system); }
  bool allowed(uint32_t functionId, const HostSystem* system) override {
    if (listed(entry(u"*ALL"), functionId)) return false;
    const std::u16string user = userOf(system);
    return user.empty() || !listed(entry(user), functionId);
  }
  bool allowedWithText(uint32_t functionId, const HostSystem* system, std::u16string* refusal) override {
    if (allowed(functionId, system)) return true;
    // The text is set only on a refusal, and a caller that needs none passes null.
    if (refusal)
      *refusal = u"The administrator does not allow user " + userOf(system) + u" to run function " +
                 fromUtf8(std::to_string(functionId)) + u".";
    return false;
  }
};

}  // namespace
}  // namespace hcy

hcy::AdminPolicy& hcy::ServiceTraits<hcy::AdminPolicy>::defaultInstance() {
  static hcy::FilePolicy instance;
  return instance;
}
