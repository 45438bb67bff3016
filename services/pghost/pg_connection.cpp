// Connections to a host server: one libpq link each, a cancel handle for interrupts from another
// thread, and the host errors of the server's SQLSTATEs.
#include <algorithm>
#include <cstring>

#include "platform/utf.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"
#include "services/pghost/pg_catalog.hpp"
#include "services/pghost/pg_functions.hpp"
#include "services/pghost/pg_impl.hpp"

namespace hcy::pghost {

namespace {

DcMessageRecord commRecord(int32_t code, const char16_t* state, std::u16string text) {
  DcMessageRecord r;
  r.code = code;
  r.messageId = u"SQL30081";
  r.sqlState = state;
  r.firstLevelText = std::move(text);
  return r;
}

// The host's code and message id of a server SQLSTATE.
host::SqlError hostErrorOf(const std::string& state, const std::string& text) {
  struct Map {
    const char* state;
    int32_t code;
    const char* id;
  };
  static const Map exact[] = {
      {"42P01", kDcNotFound, "SQL0204"},   {"3F000", kDcNotFound, "SQL0204"},   {"42883", kDcNotFound, "SQL0204"},
      {"42703", kDcSqlError, "SQL0206"},   {"42702", kDcSqlError, "SQL0203"},   {"42601", kDcSqlError, "SQL0104"},
      {"42P06", kDcExists, "SQL0601"},     {"42P07", kDcExists, "SQL0601"},     {"42710", kDcExists, "SQL0601"},
      {"23505", kDcValueError, "SQL0803"}, {"23502", kDcValueError, "SQL0407"}, {"23514", kDcValueError, "SQL0545"},
      {"22001", kDcValueError, "SQL0404"}, {"22003", kDcValueError, "SQL0406"}, {"22007", kDcValueError, "SQL0180"},
      {"22008", kDcValueError, "SQL0181"}, {"22012", kDcValueError, "SQL0802"}, {"42501", kDcNotAuthorized, "SQL0551"},
      {"55P03", kDcObjectInUse, "SQL0913"}, {"40P01", kDcObjectInUse, "SQL0913"}, {"40001", kDcObjectInUse, "SQL0913"},
      {"53200", kDcOutOfMemory, "SQL0904"},
  };
  for (const Map& m : exact)
    if (state == m.state) return host::hostError(m.code, state, m.id, text);
  if (state.compare(0, 2, "22") == 0) return host::hostError(kDcValueError, state, "SQL0302", text);
  if (state.compare(0, 2, "23") == 0) return host::hostError(kDcValueError, state, "SQL0545", text);
  return host::hostError(kDcSqlError, state.empty() ? "42601" : state, "SQL0104", text);
}

}  // namespace


PgConnState::~PgConnState() { close(); }

void PgConnState::close() {
  if (system) {
    std::lock_guard<std::mutex> lock(system->mutex);
    auto& v = system->connections;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  connected = false;
  {
    std::lock_guard<std::mutex> lock(cancelMutex);
    if (cancel) PQfreeCancel(cancel);
    cancel = nullptr;
  }
  if (conn) PQfinish(conn);
  conn = nullptr;
}

void PgConnState::cancelRunning() {
  std::lock_guard<std::mutex> lock(cancelMutex);
  if (!cancel) return;
  char buffer[256];
  PQcancel(cancel, buffer, sizeof buffer);
}

void PgConnState::check() const {
  if (!connected || !conn)
    throw DcCommException(kCommNotConnected, commRecord(kCommNotConnected, u"08003", u"The connection is not open."));
  if (system && system->ended)
    throw DcCommException(kCommConnectionEnded,
                          commRecord(kCommConnectionEnded, u"08S01", u"The conversation with the host was ended."));
  if (PQstatus(conn) == CONNECTION_BAD)
    throw DcCommException(kCommConnectionLost,
                          commRecord(kCommConnectionLost, u"08006", u"The connection to the host server was lost."));
}

host::SqlError PgConnState::failure(const PGresult* result) {
  const char* s = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string state = s ? s : "";
  std::string text = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : ""
                            : PQerrorMessage(conn);
  // Every error of the server carries an SQLSTATE; one without it is libpq's own: the link failed.
  if (PQstatus(conn) == CONNECTION_BAD || state.empty() || state.compare(0, 2, "08") == 0 || state == "57P01" ||
      state == "57P02" || state == "57P03") {
    connected = false;
    if (system && system->ended) check();
    throw DcCommException(kCommConnectionLost, commRecord(kCommConnectionLost, u"08006",
                                                          u"The connection to the host server was lost: " +
                                                              fromUtf8(host::trimBlanks(text))));
  }
  if (state == "57014") {
    interruptRequested = false;
    if (PQtransactionStatus(conn) == PQTRANS_INERROR || PQtransactionStatus(conn) == PQTRANS_INTRANS)
      PQclear(PQexec(conn, "ROLLBACK"));
    check();
    DcMessageRecord r;
    r.code = kCommInterrupted;
    r.messageId = u"SQL0952";
    r.sqlState = u"57014";
    r.firstLevelText = u"Processing of the SQL statement ended by an interrupt.";
    throw DcCommException(kCommInterrupted, r);
  }
  host::SqlError e = hostErrorOf(state, text);
  if (result)
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) e.secondText = detail;
  return e;
}

PGresult* PgConnState::exec(const std::string& sql, host::SqlError* error) {
  check();
  PGresult* r = PQexec(conn, sql.c_str());
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
  *error = failureOf(r);
  return nullptr;
}

host::SqlError PgConnState::failureOf(PGresult* result) {
  std::unique_ptr<PGresult, void (*)(PGresult*)> owned(result, PQclear);
  return failure(result);
}

bool PgConnState::applyLibraryList(host::SqlError* error) {
  std::string path;
  for (const auto& l : libraryList) path += host::quoteIdent(l) + ", ";
  path += host::quoteIdent(currentLibrary);
  // The host's operators (a date minus a date is its duration) before the server's own.
  path += ", hcy_ops, pg_catalog";
  PGresult* r = exec("SET search_path TO " + path, error);
  if (!r) return false;
  PQclear(r);
  return true;
}

// ---- the connection --------------------------------------------------------------------------------

int32_t PgConnection::connect(HostSystem& system, const DcAttributes& attributes) {
  disconnect();
  auto* sys = dynamic_cast<PgSystem*>(&system);
  if (!sys || !system.signedOn()) {
    record_ = commRecord(kCommNotConnected, u"08001", u"The system " + system.systemName() + u" is not signed on.");
    lastCode_ = kCommNotConnected;
    throw DcCommException(kCommNotConnected, record_);
  }
  DcMessageRecord refused;
  PGconn* c = sys->openLink(&refused);
  if (!c) {
    record_ = refused;
    record_.messageId = u"SQL30082";
    lastCode_ = kDcNotFound;
    throw DcHostException(kDcNotFound, record_);
  }
  // The server's notices are not the caller's messages: they are not printed.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  auto st = std::make_shared<PgConnState>();
  st->conn = c;
  st->cancel = PQgetCancel(c);
  st->systemObject = sys;
  st->attributes = attributes;
  st->system = sys->shared();
  {
    std::lock_guard<std::mutex> lock(st->system->mutex);
    st->system->connections.push_back(st.get());
  }
  st->connected = true;
  host::SqlError e;
  if (!ensureCatalog(*st, &e) || !ensureFunctions(*st, &e) || !st->applyLibraryList(&e)) {
    record_ = host::recordOf(e);
    lastCode_ = e.code;
    st->close();
    throw DcHostException(e.code, record_);
  }
  state_ = st;
  lastCode_ = 0;
  record_ = {};
  return kDcOk;
}

int32_t PgConnection::applyAttributes(const DcAttributes& attributes) {
  if (!state_) throw DcException(kDcNotOpen);
  state_->check();
  // A sort table that is not found is the host's error, and the attributes stay as they were.
  host::SortSequence sequence;
  host::SqlError e;
  if (!sortSequenceOf(*state_, attributes, &sequence, &e)) {
    record_ = host::recordOf(e);
    return lastCode_ = e.code;
  }
  state_->attributes = attributes;
  return kDcOk;
}

void PgConnection::disconnect() {
  if (state_) state_->close();
  state_.reset();
}

uint32_t PgConnection::hostRelease() const {
  // The release the embedded host answers, so that both kinds of system meet the callers alike.
  return host::ConnectionImpl().hostRelease();
}

std::u16string PgConnection::databaseName() const { return state_ ? fromUtf8(state_->systemObject->name()) : std::u16string(); }

std::vector<std::u16string> PgConnection::libraryList() const {
  std::vector<std::u16string> out;
  if (state_)
    for (const auto& l : state_->libraryList) out.push_back(fromUtf8(l));
  return out;
}

void PgConnection::interrupt() {
  if (!state_) return;
  state_->interruptRequested = true;
  state_->cancelRunning();
}

}  // namespace hcy::pghost
