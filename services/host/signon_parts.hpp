#pragma once
// Pieces of a system object that every kind of host system has alike: the message of a refused
// sign-on, the conversation whose end interrupts the object's connections, and the host server
// requests no system serves.
#include <memory>
#include <string>
#include <utility>

#include "platform/db_errors.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"

namespace hcy::host {

inline DcMessageRecord signOnRecord(int32_t code, std::u16string text, const char16_t* sqlState = u"28000") {
  DcMessageRecord r;
  r.code = code;
  r.messageId = code == kSignOnBadPassword ? u"CPF2234" : code == kSignOnUnknownUser ? u"CPF2204" : u"CPF9190";
  r.sqlState = sqlState;
  r.firstLevelText = std::move(text);
  return r;
}

// A user ID as the host keeps it (upper case): kSignOnOk, or kSignOnBadUserId for one that is empty,
// longer than 10 characters or holds a blank, '/' or a quote.
inline int32_t hostUserId(std::u16string_view userId, std::string* out) {
  std::string u = toUtf8(userId);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (u.empty() || u.size() > 10 || u.find_first_of(" /'\"") != std::string::npos) return kSignOnBadUserId;
  *out = u;
  return kSignOnOk;
}

// Shared: what the object shares with its connections, with endAll().
template <class Shared>
class EndingConversation : public HostConversation {
 public:
  explicit EndingConversation(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  int32_t end(uint32_t, uint32_t) override {
    shared_->endAll();
    return kSignOnOk;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class NoServerRequests : public HostServerRequest {
 public:
  int32_t send(uint32_t, uint32_t, uint32_t, uint32_t*) override { return kSignOnServerRequestUnknown; }
};

}  // namespace hcy::host
