// System objects for calling programs: made, given a user and a password, and signed on through the
// sign-on service, then handed to requests.
#include <string.h>

#include <memory>
#include <string>

#include "exports/utf8_out.hpp"
#include "hcytfutl/host_system.h"
#include "platform/signon.hpp"
#include "platform/utf.hpp"

uint32_t hcySystemCreate(const char* systemName, HcyHostSystem** out) {
  if (!out) return kHcySystemBadParameter;
  *out = nullptr;
  if (!systemName) return kHcySystemBadParameter;
  std::unique_ptr<hcy::HostSystem> made;
  const int32_t rc = hcy::signOn().createSystem(hcy::fromUtf8(systemName), &made);
  if (rc != hcy::kSignOnOk || !made) return rc != 0 ? static_cast<uint32_t>(rc) : static_cast<uint32_t>(kHcySystemBadName);
  made->setPromptMode(0);
  *out = made.release();
  return 0;
}

uint32_t hcySystemSetUserId(HcyHostSystem* system, const char* userId) {
  if (!system || !userId) return kHcySystemBadParameter;
  const int32_t rc = system->setUserId(hcy::fromUtf8(userId));
  if (rc != hcy::kSignOnOk) return static_cast<uint32_t>(rc);
  return static_cast<uint32_t>(system->setSignOnMode(hcy::kSignOnModeUserIdGiven));
}

uint32_t hcySystemSetPassword(HcyHostSystem* system, const char* password) {
  if (!system) return kHcySystemBadParameter;
  std::u16string wide = hcy::fromUtf8(password ? password : "");
  system->setPassword(wide);
  if (!wide.empty()) explicit_bzero(wide.data(), wide.size() * sizeof(char16_t));
  return 0;
}

uint32_t hcySystemSignOn(HcyHostSystem* system) {
  if (!system) return kHcySystemBadParameter;
  return static_cast<uint32_t>(system->signOn());
}

int hcySystemIsSignedOn(HcyHostSystem* system) { return system && system->signedOn() ? 1 : 0; }

size_t hcySystemUserId(HcyHostSystem* system, char* utf8, size_t capacity) {
  return hcyCopyUtf8Out(system ? hcy::toUtf8(system->userId()) : std::string(), utf8, capacity);
}

size_t hcySystemMessage(HcyHostSystem* system, char* utf8, size_t capacity) {
  std::string text;
  if (system) {
    const hcy::DcMessageRecord record = system->messageRecord();
    if (!record.firstLevelText.empty())
      text = hcy::toUtf8(record.messageId.empty() ? record.firstLevelText
                                                  : record.messageId + u": " + record.firstLevelText);
  }
  return hcyCopyUtf8Out(text, utf8, capacity);
}

void hcySystemRelease(HcyHostSystem* system) { delete system; }
