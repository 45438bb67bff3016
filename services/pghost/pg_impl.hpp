#pragma once
// A host system on a PostgreSQL server, reached through libpq: the system objects, their sign-on and
// the connections behind platform/signon.hpp and platform/hostdb.hpp. A system is a server system when
// the host folder holds "<SYSTEM>.hcysys" with the server's connection string.
#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "services/host/host_impl.hpp"
#include "services/host/lexer.hpp"

namespace hcy::pghost {

// The libpq keys and values of "<folder>/<NAME>.hcysys", section [server].
using ServerKeys = std::vector<std::pair<std::string, std::string>>;
// 0: the system has no server file (it is an embedded host); 1: read into *out; -1: the file is refused
// (it names a password, or it cannot be read), with the reason in *error.
int readServerFile(std::u16string_view systemName, ServerKeys* out, std::string* error);
bool isServerSystem(std::u16string_view systemName);

struct PgConnState;

// What a system object shares with its connections: the end of the conversation.
using PgShared = host::ConversationShared<PgConnState>;

class PgSystem : public HostSystem {
 public:
  explicit PgSystem(std::string name) : name_(std::move(name)), shared_(std::make_shared<PgShared>()) {}
  ~PgSystem() override;

  std::u16string systemName() const override;
  void setOwnerWindow(void*) override {}
  int32_t setUserId(std::u16string_view userId) override;
  std::u16string userId() const override;
  int32_t setSignOnMode(uint32_t mode) override;
  int32_t setPromptMode(uint32_t) override { return kSignOnOk; }
  void setPassword(std::u16string_view password) override;
  int32_t setSecureSockets(bool on) override {
    secure_ = on;
    return kSignOnOk;
  }
  bool secureSockets() const override { return secure_; }
  int32_t signOn() override;
  int32_t connectedFor(uint32_t service, bool* secured) const override;
  bool signedOn() const override { return signedOn_ && !shared_->ended; }
  DcMessageRecord messageRecord() const override { return record_; }
  std::unique_ptr<HostConversation> conversation() override;
  std::unique_ptr<HostServerRequest> serverRequest(uint16_t, uint16_t) override;

  // An authenticated link for a new connection of the system: the sign-on's own link first, then new
  // ones signed on with the same user. Null with *error filled when the server refuses.
  PGconn* openLink(DcMessageRecord* error);
  std::shared_ptr<PgShared> shared() const { return shared_; }
  const std::string& name() const { return name_; }

 private:
  // A link with the system's keys; 0 or a kSignOn... code with *record filled.
  int32_t link(PGconn** out, DcMessageRecord* record);
  int32_t fail(int32_t code, std::u16string text);
  void wipe();

  std::string name_, user_, signedUser_;
  // Held in memory only, for the links of this object's connections (each signs on to the server);
  // wiped when the object goes.
  std::string password_;
  uint32_t mode_ = kSignOnModeDefaultUser;
  bool secure_ = false, signedOn_ = false, secured_ = false;
  DcMessageRecord record_;
  std::mutex linkMutex_;
  PGconn* idle_ = nullptr;
  std::shared_ptr<PgShared> shared_;
};

// The state of one open connection, shared by its statements, blocks and catalog requests.
struct PgConnState {
  PGconn* conn = nullptr;
  PGcancel* cancel = nullptr;
  std::mutex cancelMutex;
  std::shared_ptr<PgShared> system;
  PgSystem* systemObject = nullptr;
  DcAttributes attributes;
  std::atomic<bool> interruptRequested{false};
  std::atomic<bool> connected{false};
  std::vector<std::string> libraryList;  // the user part, in order; unqualified names search it first
  std::string currentLibrary = "QGPL";
  // Member overrides by override name: the member's table and the file it belongs to.
  struct Override {
    std::string storage, lib, file;
  };
  std::map<std::string, Override> overrides;
  host::PendingOverride pending;  // made before the first insert: it takes effect when the block runs
  uint64_t generation = 1;        // changes with the library list, the overrides and the members

  // The libraries searched for an unqualified name: the user part, then the current library.
  std::vector<std::string> searchList() const;

  ~PgConnState();
  // The search path of the server session: the library list, then the current library.
  bool applyLibraryList(host::SqlError* error);
  void close();
  // Asks the server to cancel the statement running on the link.
  void stopRunning();
  // Throws DcCommException when the connection is closed, ended or broken.
  void check() const;
  // The host error of a failed result; throws DcCommException for an interrupt or a broken link.
  host::SqlError failure(const PGresult* result);
  // failure() of a result that is then cleared, whatever failure() does.
  host::SqlError failureOf(PGresult* result);
  // Runs SQL, with the values of its $n parameters in the server's text form when given (null: a null
  // value) and their server types where `types` names them (0: the server's own); null with *error
  // filled on a failure.
  PGresult* exec(const std::string& sql, host::SqlError* error, const std::vector<const char*>* values = nullptr,
                 const std::vector<Oid>* types = nullptr);
  // exec() of a user's statement: inside an open transaction under a savepoint, so that its failure
  // leaves the transaction and its open cursors as they were, as a failed statement does on the host.
  PGresult* execAlone(const std::string& sql, host::SqlError* error, const std::vector<const char*>* values = nullptr,
                      const std::vector<Oid>* types = nullptr);
};

class PgConnection : public host::ConnectionOver<PgConnState> {
 public:
  int32_t connect(HostSystem& system, const DcAttributes& attributes) override;
  int32_t applyAttributes(const DcAttributes& attributes) override;
  std::u16string databaseName() const override;
  std::vector<std::u16string> libraryList() const override;
};

}  // namespace hcy::pghost
