// System objects, sign-on and the service defaults of the embedded host.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/utf.hpp"
#include "services/host/embedded.hpp"
#include "services/host/host_impl.hpp"
#include "services/host/password.hpp"
#include "services/host/signon_parts.hpp"

namespace hcy::host {

// One system object: the setters only collect name, user, mode and password, and signOn() checks
// them against the system's database file. Connections do not keep the file handle used for that;
// what they share with this object is shared_, whose ended flag also decides whether the object
// still counts as signed on.
class HostSystemImpl : public HostSystem {
 public:
  explicit HostSystemImpl(std::string name) : name_(std::move(name)), shared_(std::make_shared<SystemShared>()) {}
  ~HostSystemImpl() override { wipe(); }

  std::u16string systemName() const override { return fromUtf8(name_); }
  void setOwnerWindow(void* window) override { window_ = window; }
  // The ID is kept in upper case, and a refused one leaves the earlier user in place.
  int32_t setUserId(std::u16string_view userId) override { return hostUserId(userId, &user_); }
  // After a sign-on this is the user who signed on, even if setUserId has been called since.
  std::u16string userId() const override { return fromUtf8(signedOn_ ? signedUser_ : user_); }
  int32_t setSignOnMode(uint32_t mode) override {
    if (mode != kSignOnModeUserIdGiven && mode != kSignOnModeDefaultUser && mode != kSignOnModeNoPrompt) return kSignOnBadMode;
    mode_ = mode;
    return kSignOnOk;
  }
  int32_t setPromptMode(uint32_t mode) override {
    prompt_ = mode;
    return kSignOnOk;
  }
  void setPassword(std::u16string_view password) override {
    // Clears the old bytes before the assignment, which might otherwise release or only partly
    // overwrite their buffer.
    wipe();
    password_ = toUtf8(password);
  }
  int32_t setSecureSockets(bool on) override {
    secure_ = on;
    return kSignOnOk;
  }
  bool secureSockets() const override { return secure_; }

  // Works from the outside in: name, file, readable database, user, password. Failures return
  // through fail() before the signed-on state is touched, so an earlier sign-on stays as it was.
  int32_t signOn() override {
    std::string path;
    if (!systemFile(fromUtf8(name_), nullptr, &path)) return fail(kSignOnBadSystemName, u"The system name is not valid.");
    struct stat st {};
    // Asked before opening, so that a missing system and a file that cannot be opened get
    // different codes.
    if (::stat(path.c_str(), &st) != 0) return fail(kSignOnSystemNotFound, u"The host system " + fromUtf8(name_) + u" does not exist.");
    sqlite3* db = nullptr;
    // Read-only without the create flag, so signing on never makes a new system.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite can hand out a handle even when opening fails, and it has to be closed as well.
      sqlite3_close(db);
      return fail(kSignOnHostDamaged, u"The host system's file cannot be opened.");
    }
    // Waits up to a second for another process's lock instead of failing at once.
    sqlite3_busy_timeout(db, 1000);
    Store store(db);
    bool hasTable = false;
    {
      sqlite3_stmt* s = nullptr;
      // SQLite reads the file only when it is first needed, so opening succeeds even on a file
      // that is no database. This query brings that out, and also tells whether the user table
      // exists.
      const int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'hcy_user'", -1, &s, nullptr);
      if (rc != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_finalize(s);
        sqlite3_close(db);
        return fail(kSignOnHostDamaged, u"The host system's file is not a host system.");
      }
      hasTable = sqlite3_column_int(s, 0) > 0;
      // The statement must be finalized before the handle is closed, or sqlite3_close refuses with
      // SQLITE_BUSY.
      sqlite3_finalize(s);
    }
    // The local user signs on in default-user mode, and also in the other modes when no user ID
    // was set.
    std::string user = mode_ == kSignOnModeDefaultUser || user_.empty() ? localUser() : user_;
    // The table is tested first, so hasUsers() is not asked of a file without one. A table that
    // has no users counts like a missing one, and no password is checked.
    if (hasTable && store.hasUsers()) {
      const auto hash = store.passwordHash(user);
      if (!hash) {
        sqlite3_close(db);
        wipe();
        return fail(kSignOnUnknownUser, u"User " + fromUtf8(user) + u" is not known to the host.");
      }
      // An empty password fails without being compared with the hash.
      const bool ok = !password_.empty() && verifyPassword(password_, *hash);
      if (!ok) {
        sqlite3_close(db);
        wipe();
        return fail(kSignOnBadPassword, u"Password not correct for user " + fromUtf8(user) + u".");
      }
    } else if (!user_.empty() && mode_ != kSignOnModeDefaultUser) {
      user = user_;  // no user table: the host runs for whoever signs on, without a password
    }
    sqlite3_close(db);
    // The password serves one attempt; signing on again to a host with users needs another
    // setPassword().
    wipe();
    signedUser_ = user;
    signedOn_ = true;
    // Connections of an ended conversation stay ended; new ones belong to a new conversation.
    if (shared_->ended) shared_ = std::make_shared<SystemShared>();
    // Removes the message of an earlier refusal, so messageRecord() does not report it after a
    // success.
    record_ = {};
    return kSignOnOk;
  }
  int32_t connectedFor(uint32_t service, bool* secured) const override {
    // The secure flag is filled in even when the answer is not connected.
    if (secured) *secured = secure_;
    if (!signedOn_ || shared_->ended) return kCommNotConnected;
    // Only the database service can be connected; 0 asks without naming a service.
    return service == kHostServiceDatabase || service == 0 ? kSignOnOk : kCommNotConnected;
  }
  bool signedOn() const override { return signedOn_ && !shared_->ended; }
  DcMessageRecord messageRecord() const override { return record_; }
  // Null before the first sign-on. The conversation keeps its own reference to the current shared
  // state, so after a new sign-on has replaced that state, ending an old conversation does not
  // reach the new connections.
  std::unique_ptr<HostConversation> conversation() override {
    if (!signedOn_) return nullptr;
    return std::make_unique<EndingConversation<SystemShared>>(shared_);
  }
  // Gives an object for any request, and the refusal comes only from its send().
  std::unique_ptr<HostServerRequest> serverRequest(uint16_t, uint16_t) override { return std::make_unique<NoServerRequests>(); }

  std::shared_ptr<SystemShared> shared() const { return shared_; }

 private:
  // Stores the message and hands the code back, so a failing path can do both in one return.
  int32_t fail(int32_t code, std::u16string text) {
    record_ = signOnRecord(code, std::move(text));
    return code;
  }
  void wipe() {
    // A plain memset before clear() could be optimized away because the bytes are not read again,
    // and clear() alone leaves them in memory.
    if (!password_.empty()) explicit_bzero(password_.data(), password_.size());
    password_.clear();
  }
  std::string name_, user_, signedUser_, password_;
  uint32_t mode_ = kSignOnModeDefaultUser, prompt_ = 0;
  bool secure_ = false, signedOn_ = false;
  void* window_ = nullptr;
  DcMessageRecord record_;
  // Replaced, not reset, at a sign-on after an ended conversation; holders of the old state go on
  // seeing it as ended.
  std::shared_ptr<SystemShared> shared_;
};

// Lets a connection join the state of its system object. Another kind of HostSystem gets a fresh
// state that nothing else holds, so ending that system's conversation does not reach the
// connection through it.
std::shared_ptr<SystemShared> sharedOfSystem(HostSystem& system) {
  if (auto* own = dynamic_cast<HostSystemImpl*>(&system)) return own->shared();
  return std::make_shared<SystemShared>();
}

namespace {

class SignOnServiceImpl : public SignOnService {
 public:
  // Checks only the name; whether the system exists is found out at signOn(). The object gets the
  // name as systemFile returns it, not as typed.
  int32_t createSystem(std::u16string_view systemName, std::unique_ptr<HostSystem>* out) override {
    std::string name;
    if (!systemFile(systemName, &name, nullptr)) return kSignOnBadSystemName;
    *out = std::make_unique<HostSystemImpl>(name);
    return kSignOnOk;
  }
  int32_t createHostSystem(std::u16string_view systemName) override {
    std::string name, path;
    if (!systemFile(systemName, &name, &path)) return kSignOnBadSystemName;
    const std::string folder = hostFolder();
    // Creates the folder and its parents from the top: for /a/b it makes /a at index 2 and /a/b at
    // the end. Starting at 1 skips the empty path before the leading slash. Results are ignored
    // because an existing folder is normal, and a real failure shows when the file is opened.
    for (size_t i = 1; i <= folder.size(); ++i)
      if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0700);
    sqlite3* db = nullptr;
    // An existing system is opened, not replaced, and then goes through ensureCatalog like a new
    // one.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, 1000);
      ::chmod(path.c_str(), 0600);
      Store store(db);
      SqlError e;
      // The detail in e is dropped; the caller learns only that the storage failed.
      rc = store.ensureCatalog(&e) ? SQLITE_OK : SQLITE_ERROR;
    }
    sqlite3_close(db);
    return rc == SQLITE_OK ? kSignOnOk : kSignOnHostDamaged;
  }
  std::u16string defaultSystemName() override {
    const char* s = std::getenv("HCY_HOST_SYSTEM");
    // A variable that is set but empty counts as unset.
    return fromUtf8(s && *s ? s : "LOCALHOST");
  }
  bool defaultSecureSockets() override {
    const char* s = std::getenv("HCY_HOST_SECURE");
    // Only the exact value 1 turns it on; 'true' or 'yes' do not.
    return s && std::strcmp(s, "1") == 0;
  }
  std::u16string codeText(int32_t code) override {
    switch (code) {
      case kCommConnectionEnded: return u"The conversation with the host system was ended.";
      case kCommInterrupted: return u"The running request was interrupted.";
      case kCommNotConnected: return u"There is no connection to the host system.";
      case kSignOnBadSystemName: return u"The host system name is not valid.";
      case kSignOnSystemNotFound: return u"The host system does not exist.";
      case kSignOnUnknownUser: return u"The user is not known to the host system.";
      case kSignOnBadPassword: return u"The password is not correct.";
      case kSignOnBadMode: return u"The sign-on mode is not valid.";
      case kSignOnNotSignedOn: return u"The system object is not signed on.";
      case kSignOnHostDamaged: return u"The host system's storage cannot be read.";
      case kSignOnBadUserId: return u"The user ID is not valid.";
      case kSignOnServerRequestUnknown: return u"The host server request is not known.";
      // A code without a text gives an empty string, which callers can test for.
      default: return u"";
    }
  }
  std::u16string connectionResultText(int32_t code, const DcMessageRecord& record, std::u16string_view systemName) override {
    std::u16string t = u"The request to " + std::u16string(systemName) + u" ended with code " + fromUtf8(std::to_string(code));
    if (!record.messageId.empty()) t += u": " + record.messageId + u" - " + record.firstLevelText;
    // Cuts to 255 UTF-16 units, not bytes, so a long first-level text loses its end.
    return t.substr(0, 255);
  }
};

// A factory without state of its own: each call gives a new object that the caller owns, and a
// connection is not tied to a system object when it is created.
class HostDatabaseImpl : public HostDatabase {
 public:
  std::unique_ptr<DcConnection> createConnection() override { return std::make_unique<ConnectionImpl>(); }
  std::unique_ptr<DcStatement> createStatement() override { return std::make_unique<StatementImpl>(); }
  std::unique_ptr<DcParameterBlock> createParameterBlock() override { return std::make_unique<ParameterBlockImpl>(); }
  std::unique_ptr<DcCatalogRequest> createCatalogRequest() override { return std::make_unique<CatalogRequestImpl>(); }
};

}  // namespace

}  // namespace hcy::host

// Built at the first call, which C++ makes safe across threads, and the same object afterwards. It
// belongs to the program, so callers must not delete it.
hcy::SignOnService& hcy::host::embeddedSignOn() {
  static hcy::host::SignOnServiceImpl instance;
  return instance;
}

// One instance for the whole program, separate from the sign-on service; neither needs the other
// to be built first.
hcy::HostDatabase& hcy::host::embeddedHostDatabase() {
  static hcy::host::HostDatabaseImpl instance;
  return instance;
}
