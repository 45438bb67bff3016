#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"

namespace hcy::host {

std::string hostFolder() {
  if (const char* d = std::getenv("HCY_HOST_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/hcy/host";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[1024];
    const bool known = ::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir;
    return std::string(known ? found->pw_dir : "/tmp") + "/.local/share/hcy/host";
  }
  return std::string(home) + "/.local/share/hcy/host";
}

// Letters are folded to upper case, so dev1 and DEV1 both lead to DEV1.hcydb. Either output
// pointer may be null, and neither is written when the name is refused.
bool systemFile(std::u16string_view systemName, std::string* upperName, std::string* path) {
  if (systemName.empty() || systemName.size() > 63) return false;
  std::string name;
  for (char16_t c : systemName) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    // The accepted set is plain ASCII without a slash, so the narrowing below loses nothing and
    // the name cannot add a folder to the path.
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
    if (!ok) return false;
    name += static_cast<char>(c);
  }
  if (name[0] == '.' || name[0] == '-') return false;
  if (upperName) *upperName = name;
  if (path) *path = hostFolder() + "/" + name + ".hcydb";
  return true;
}

std::string localUser() {
  std::string user;
  // getpwuid_r: sign-ons of several threads read the user at once.
  passwd pw{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) user = found->pw_name;
  if (user.empty()) user = "QUSER";
  for (char& c : user)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return user.substr(0, 10);
}

DcMessageRecord recordOf(const SqlError& e) {
  DcMessageRecord r;
  r.code = e.code;
  r.messageId = fromUtf8(e.messageId);
  r.sqlState = fromUtf8(e.sqlState);
  r.firstLevelText = fromUtf8(e.text);
  r.secondLevelText = fromUtf8(e.secondText);
  return r;
}

ConnState::~ConnState() { close(); }

void ConnState::close() {
  if (system) system->remove(this);
  connected = false;
  if (db) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    db = nullptr;
  }
}

void ConnState::check() const { checkOpen(connected, system && system->ended); }

SqlError ConnState::failure(int rc) {
  if ((rc & 0xFF) == SQLITE_INTERRUPT) {
    interruptRequested = false;
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    check();
    throw DcCommException(kCommInterrupted, interruptRecord());
  }
  return sqliteError(db, rc);
}

// The context points at the attributes of this connection, so it must not outlive the state. A PC
// code page of 0 selects the system's ANSI page.
CellContext ConnState::cells(bool translated) const {
  CellContext c;
  c.attributes = &attributes;
  c.pcCodePage = attributes.pcCodePage ? attributes.pcCodePage : codePages().ansiCodePage();
  c.translated = translated;
  return c;
}

// Walks the libraries in order and takes the first that holds the file. A missing library is an
// error if it is the only candidate, and is skipped otherwise. The override is stored as file and
// member ids, replacing an earlier one of the same name.
bool ConnState::applyOverride(const std::string& name, const std::string& library, const std::string& file,
                              const std::string& member, SqlError* error) {
  std::vector<std::string> libs = library.empty() || library == "*LIBL" ? ctx.searchList() : std::vector<std::string>{library};
  if (library == "*CURLIB") libs = {ctx.currentLibrary};
  for (const auto& l : libs) {
    auto lib = store->library(l);
    if (!lib) {
      if (libs.size() == 1) return *error = notFound(l, "QSYS", "*LIB"), false;
      continue;
    }
    auto f = store->file(lib->id, file);
    if (!f) continue;
    const auto members = store->members(f->id);
    if (members.empty()) break;
    std::optional<MemberInfo> m;
    if (member.empty() || member == "*FIRST") m = members.front();
    else if (member == "*LAST") m = members.back();
    else m = store->member(f->id, member);
    if (!m) {
      *error = hostError(kDcMemberNotFound, "42704", "CPF3141", "Member " + member + " not found in file " + f->library + "/" + f->name + ".");
      return false;
    }
    ctx.overrides[name] = {f->id, m->id};
    ++generation;
    return true;
  }
  *error = notFound(file, library, "*FILE");
  return false;
}

// ---- the connection --------------------------------------------------------------------------------

namespace {
// SQLite calls this during a running statement; a nonzero answer stops the statement with
// SQLITE_INTERRUPT, which failure() then handles.
int progress(void* p) {
  auto* c = static_cast<ConnState*>(p);
  return c->interruptRequested || (c->system && c->system->ended) ? 1 : 0;
}
}  // namespace

int32_t ConnectionImpl::connect(HostSystem& system, const DcAttributes& attributes) {
  disconnect();
  if (!system.signedOn())
    refuse<DcCommException>(kCommNotConnected, commRecord(kCommNotConnected, u"08001", u"The system " + system.systemName() + u" is not signed on."));
  std::string name, path;
  if (!systemFile(system.systemName(), &name, &path))
    refuse<DcHostException>(kDcNotFound, recordOf(hostError(kDcNotFound, "08001", "SQL30061", "The host system name is not valid.")));
  auto st = std::make_shared<ConnState>();
  st->systemName = name;
  st->systemObject = &system;
  st->attributes = attributes;
  st->functions.attributes = attributes;
  int rc = sqlite3_open_v2(path.c_str(), &st->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqlError e;
  if (rc != SQLITE_OK) {
    e = hostError(kDcNotFound, "08001", "SQL30061", "The host system " + name + " does not exist.");
  } else {
    sqlite3_extended_result_codes(st->db, 0);
    // A quoted name is always a name, never a string.
    sqlite3_db_config(st->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(st->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(st->db, kLockWaitMilliseconds);
    // Write-ahead log: readers and one writer at a time, a commit without a sync of the whole file. The
    // file is read, not mapped: the pages of a map count as resident memory, which would grow with the
    // system read. The log is copied back after 10,000 pages rather than 1,000: an upload commits every
    // block, and each copy syncs both files, which on a busy disk cost more than the copying.
    sqlite3_exec(st->db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=0; "
                 "PRAGMA wal_autocheckpoint=10000",
                 nullptr, nullptr, nullptr);
    sqlite3_progress_handler(st->db, 1000, progress, st.get());
    st->store = std::make_unique<Store>(st->db);
    if (!registerFunctions(st->db, &st->functions) || !registerSortSequence(st->db, &st->sortSequence))
      e = hostError(kDcOutOfMemory, "57011", "SQL0904", "Not enough storage.");
    else if (!st->store->ensureCatalog(&e)) {
    } else {
      e.code = 0;
    }
  }
  if (e.code != 0) {
    st->close();
    refuse<DcHostException>(e.code, recordOf(e));
  }
  st->ctx.store = st->store.get();
  st->ctx.naming = attributes.naming;
  st->ctx.user = toUtf8(system.userId());
  st->ctx.systemName = name;
  st->ctx.attributes = &st->attributes;
  if (!loadSortSequence(*st->store, st->ctx, attributes, &st->sortSequence, &e)) {
    st->close();
    refuse<DcHostException>(e.code, recordOf(e));
  }
  st->system = sharedOfSystem(system);
  st->system->add(st.get());
  st->connected = true;
  return opened(st);
}

int32_t ConnectionImpl::applyAttributes(const DcAttributes& attributes) {
  openState();
  SqlError e;
  if (!loadSortSequence(*state_->store, state_->ctx, attributes, &state_->sortSequence, &e)) {
    record_ = recordOf(e);
    return lastCode_ = e.code;
  }
  state_->attributes = attributes;
  state_->functions.attributes = attributes;
  state_->ctx.naming = attributes.naming;
  // Statements translated under the old formats and sort sequence are translated again.
  ++state_->generation;
  return kDcOk;
}

std::u16string ConnectionImpl::databaseName() const {
  // The system database is the only one: it answers with the system's name.
  return state_ ? fromUtf8(state_->systemName) : std::u16string();
}

std::vector<std::u16string> ConnectionImpl::libraryList() const {
  std::vector<std::u16string> out;
  if (state_)
    for (const auto& l : state_->ctx.libraryList) out.push_back(fromUtf8(l));
  return out;
}

}  // namespace hcy::host
