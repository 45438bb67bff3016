// System objects of server systems: sign-on by the server (its password method, SCRAM), the encrypted
// link asked for, and the conversation that ends every connection of the object.
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include "platform/utf.hpp"
#include "services/host/forms.hpp"
#include "services/host/signon_parts.hpp"
#include "services/pghost/pg_impl.hpp"

namespace hcy::pghost {

namespace {

DcMessageRecord signOnRecord(int32_t code, std::u16string text) {
  const bool credentials = code == kSignOnBadPassword || code == kSignOnUnknownUser;
  return host::signOnRecord(code, std::move(text), credentials ? u"28000" : u"08001");
}

std::string localRole() {
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_name ? pw->pw_name : "";
}

// The sign-on code of a refused link, from libpq's text (a refused connection carries no SQLSTATE).
int32_t refusalCode(const std::string& text, bool secure) {
  auto has = [&](const char* s) { return text.find(s) != std::string::npos; };
  if (has("password authentication failed") || has("no password supplied") || has("SCRAM")) return kSignOnBadPassword;
  if (has("role") && has("does not exist")) return kSignOnUnknownUser;
  if (secure && (has("SSL") || has("certificate") || has("server does not support"))) return kSignOnSecureLinkRefused;
  if (has("database") && has("does not exist")) return kSignOnSystemNotFound;
  return kCommNotConnected;
}

}  // namespace

PgSystem::~PgSystem() {
  if (idle_) PQfinish(idle_);
  wipe();
}

std::u16string PgSystem::systemName() const { return fromUtf8(name_); }

int32_t PgSystem::setUserId(std::u16string_view userId) { return host::hostUserId(userId, &user_); }

std::u16string PgSystem::userId() const { return fromUtf8(signedOn_ ? signedUser_ : user_); }

int32_t PgSystem::setSignOnMode(uint32_t mode) {
  if (mode != kSignOnModeUserIdGiven && mode != kSignOnModeDefaultUser && mode != kSignOnModeNoPrompt) return kSignOnBadMode;
  mode_ = mode;
  return kSignOnOk;
}

void PgSystem::setPassword(std::u16string_view password) {
  wipe();
  password_ = toUtf8(password);
}

void PgSystem::wipe() {
  if (!password_.empty()) explicit_bzero(password_.data(), password_.size());
  password_.clear();
}

int32_t PgSystem::fail(int32_t code, std::u16string text) {
  record_ = signOnRecord(code, std::move(text));
  return code;
}

int32_t PgSystem::link(PGconn** out, DcMessageRecord* record) {
  ServerKeys keys;
  std::string error;
  const int read = readServerFile(fromUtf8(name_), &keys, &error);
  if (read <= 0) {
    const int32_t code = read == 0 ? kSignOnSystemNotFound : kSignOnHostDamaged;
    *record = signOnRecord(code, read == 0 ? u"The host system " + fromUtf8(name_) + u" does not exist." : fromUtf8(error));
    return code;
  }
  // The role: the user ID given (host user IDs are upper case, roles the lower-case name), else the
  // file's user, else the local user.
  std::string role;
  for (const auto& [k, v] : keys)
    if (k == "user") role = v;
  if (mode_ != kSignOnModeDefaultUser && !user_.empty()) {
    role = user_;
    for (char& c : role)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (role.empty()) role = localRole();
  std::string sslmode;
  for (const auto& [k, v] : keys)
    if (k == "sslmode") sslmode = v;
  const bool verifying = sslmode == "verify-full" || sslmode == "verify-ca";
  std::vector<const char*> names, values;
  // A secret comes from the caller's sign-on only. libpq skips an empty value in these arrays and then
  // takes PGPASSWORD or a service file's password; an empty password in a connection string is kept as
  // set (and sent as none), so the first "dbname", read as such a string, sets it. Later "dbname"
  // values are plain names.
  names.push_back("dbname");
  values.push_back("password=''");
  for (const auto& [k, v] : keys) {
    if (k == "user" || k == "sslmode") continue;
    names.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  // An encrypted link asked for is at least "require"; a file asking for verification keeps it.
  const std::string mode = secure_ ? (verifying ? sslmode : "require") : (sslmode.empty() ? "prefer" : sslmode);
  const char* fixed[][2] = {{"user", role.c_str()},
                            {"password", password_.c_str()},
                            // Never a password file of the user's: the server checks the password given.
                            {"passfile", "/nonexistent/hcy-no-password-file"},
                            {"sslmode", mode.c_str()},
                            {"client_encoding", "UTF8"},
                            {"application_name", "hcytfutl"}};
  for (const auto& f : fixed) {
    names.push_back(f[0]);
    values.push_back(f[1]);
  }
  bool timeout = false;
  for (const auto& [k, v] : keys) timeout = timeout || k == "connect_timeout";
  if (!timeout) names.push_back("connect_timeout"), values.push_back("10");
  names.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* c = PQconnectdbParams(names.data(), values.data(), 1);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    const std::string text = c ? PQerrorMessage(c) : "Out of memory.";
    if (c) PQfinish(c);
    const int32_t code = refusalCode(text, secure_);
    std::u16string t = fromUtf8(host::trimBlanks(text));
    while (!t.empty() && (t.back() == u'\n' || t.back() == u'\r')) t.pop_back();
    *record = signOnRecord(code, t);
    return code;
  }
  if (secure_ && !PQsslInUse(c)) {
    // A link over a local socket is never encrypted: asked for, it is refused rather than used plain.
    PQfinish(c);
    *record = signOnRecord(kSignOnSecureLinkRefused, u"An encrypted link to " + fromUtf8(name_) + u" could not be set.");
    return kSignOnSecureLinkRefused;
  }
  *out = c;
  return kSignOnOk;
}

int32_t PgSystem::signOn() {
  PGconn* c = nullptr;
  DcMessageRecord r;
  const int32_t code = link(&c, &r);
  if (code != kSignOnOk) {
    wipe();
    record_ = r;
    return code;
  }
  std::string user = PQuser(c);
  for (char& ch : user)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  signedUser_ = user.substr(0, 10);
  secured_ = PQsslInUse(c) != 0;
  {
    std::lock_guard<std::mutex> lock(linkMutex_);
    if (idle_) PQfinish(idle_);
    idle_ = c;
  }
  signedOn_ = true;
  // Connections of an ended conversation stay ended; new ones belong to a new conversation.
  if (shared_->ended) shared_ = std::make_shared<PgShared>();
  record_ = {};
  return kSignOnOk;
}

PGconn* PgSystem::openLink(DcMessageRecord* error) {
  {
    std::lock_guard<std::mutex> lock(linkMutex_);
    if (idle_) {
      PGconn* c = idle_;
      idle_ = nullptr;
      if (PQstatus(c) == CONNECTION_OK) return c;
      PQfinish(c);
    }
  }
  PGconn* c = nullptr;
  return link(&c, error) == kSignOnOk ? c : nullptr;
}

int32_t PgSystem::connectedFor(uint32_t service, bool* secured) const {
  if (secured) *secured = signedOn_ ? secured_ : secure_;
  if (!signedOn_ || shared_->ended) return kCommNotConnected;
  return service == kHostServiceDatabase || service == 0 ? kSignOnOk : kCommNotConnected;
}

std::unique_ptr<HostConversation> PgSystem::conversation() {
  if (!signedOn_) return nullptr;
  return std::make_unique<host::EndingConversation<PgShared>>(shared_);
}

std::unique_ptr<HostServerRequest> PgSystem::serverRequest(uint16_t, uint16_t) {
  return std::make_unique<host::NoServerRequests>();
}

}  // namespace hcy::pghost
