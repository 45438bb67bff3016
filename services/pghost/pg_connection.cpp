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

using host::commRecord;

// The host's code and message id of a server SQLSTATE.
host::SqlError hostErrorOf(const std::string& state, const std::string& text) {
  struct Map {
    const char* state;
    int32_t code;
    const char* id;
    const char* hostState;  // the host's SQLSTATE where the server has one of its own
  };
  static const Map exact[] = {
      {"42P01", kDcNotFound, "SQL0204", "42704"},    {"3F000", kDcNotFound, "SQL0204", "42704"},
      {"42883", kDcNotFound, "SQL0204", "42884"},    {"42703", kDcSqlError, "SQL0206", nullptr},
      {"42702", kDcSqlError, "SQL0203", nullptr},    {"42601", kDcSqlError, "SQL0104", nullptr},
      {"42P06", kDcExists, "SQL0601", "42710"},      {"42P07", kDcExists, "SQL0601", "42710"},
      {"42710", kDcExists, "SQL0601", nullptr},      {"23505", kDcValueError, "SQL0803", nullptr},
      {"23502", kDcValueError, "SQL0407", nullptr},  {"23514", kDcValueError, "SQL0545", nullptr},
      {"22001", kDcValueError, "SQL0302", nullptr},  {"22003", kDcValueError, "SQL0406", nullptr},
      {"22007", kDcValueError, "SQL0180", nullptr},  {"22008", kDcValueError, "SQL0180", "22007"},
      {"22012", kDcValueError, "SQL0802", nullptr},  {"42501", kDcNotAuthorized, "SQL0551", nullptr},
      {"55P03", kDcObjectInUse, "SQL0913", "57033"}, {"40P01", kDcObjectInUse, "SQL0913", "57033"},
      {"40001", kDcObjectInUse, "SQL0913", nullptr}, {"53200", kDcOutOfMemory, "SQL0904", nullptr},
      {"54001", kDcSqlError, "SQL0101", nullptr},    {"42803", kDcSqlError, "SQL0122", nullptr},
  };
  for (const Map& m : exact)
    if (state == m.state) return host::hostError(m.code, m.hostState ? m.hostState : state, m.id, text);
  if (state.compare(0, 2, "22") == 0) return host::hostError(kDcValueError, state, "SQL0302", text);
  if (state.compare(0, 2, "23") == 0) return host::hostError(kDcValueError, state, "SQL0545", text);
  return host::hostError(kDcSqlError, state.empty() ? "42601" : state, "SQL0104", text);
}

}  // namespace


PgConnState::~PgConnState() { close(); }

void PgConnState::close() {
  if (system) system->remove(this);
  connected = false;
  {
    std::lock_guard<std::mutex> lock(cancelMutex);
    if (cancel) PQfreeCancel(cancel);
    cancel = nullptr;
  }
  if (conn) PQfinish(conn);
  conn = nullptr;
}

void PgConnState::stopRunning() {
  std::lock_guard<std::mutex> lock(cancelMutex);
  if (!cancel) return;
  char buffer[256];
  PQcancel(cancel, buffer, sizeof buffer);
}

void PgConnState::check() const {
  host::checkOpen(connected && conn, system && system->ended);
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
    throw DcCommException(kCommInterrupted, host::interruptRecord());
  }
  host::SqlError e = hostErrorOf(state, text);
  if (result)
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) e.secondText = detail;
  return e;
}

PGresult* PgConnState::exec(const std::string& sql, host::SqlError* error, const std::vector<const char*>* values,
                            const std::vector<Oid>* types) {
  check();
  // An interrupt that came between two statements stops the next one, as on the embedded host.
  if (interruptRequested.exchange(false)) {
    if (PQtransactionStatus(conn) == PQTRANS_INERROR || PQtransactionStatus(conn) == PQTRANS_INTRANS)
      PQclear(PQexec(conn, "ROLLBACK"));
    throw DcCommException(kCommInterrupted, host::interruptRecord());
  }
  const Oid* typed = types && values && types->size() == values->size() ? types->data() : nullptr;
  PGresult* r = values ? PQexecParams(conn, sql.c_str(), static_cast<int>(values->size()), typed, values->data(), nullptr,
                                      nullptr, 0)
                       : PQexec(conn, sql.c_str());
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
  *error = failureOf(r);
  return nullptr;
}

PGresult* PgConnState::execAlone(const std::string& sql, host::SqlError* error, const std::vector<const char*>* values,
                                 const std::vector<Oid>* types) {
  check();
  if (PQtransactionStatus(conn) != PQTRANS_INTRANS) return exec(sql, error, values, types);
  PGresult* mark = exec("SAVEPOINT hcy_statement", error);
  if (!mark) return nullptr;
  PQclear(mark);
  PGresult* r = exec(sql, error, values, types);
  // A broken link or an interrupt has thrown and left the transaction to its handling.
  PQclear(PQexec(conn, r ? "RELEASE hcy_statement" : "ROLLBACK TO hcy_statement; RELEASE hcy_statement"));
  return r;
}

host::SqlError PgConnState::failureOf(PGresult* result) {
  std::unique_ptr<PGresult, void (*)(PGresult*)> owned(result, PQclear);
  return failure(result);
}

std::vector<std::string> PgConnState::searchList() const {
  std::vector<std::string> list = libraryList;
  if (std::find(list.begin(), list.end(), currentLibrary) == list.end()) list.push_back(currentLibrary);
  return list;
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
  if (!sys || !system.signedOn())
    refuse<DcCommException>(kCommNotConnected, commRecord(kCommNotConnected, u"08001", u"The system " + system.systemName() + u" is not signed on."));
  DcMessageRecord refused;
  PGconn* c = sys->openLink(&refused);
  if (!c) {
    refused.messageId = u"SQL30082";
    refuse<DcHostException>(kDcNotFound, refused);
  }
  // The server's notices are not the caller's messages: they are not printed.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  auto st = std::make_shared<PgConnState>();
  st->conn = c;
  st->cancel = PQgetCancel(c);
  st->systemObject = sys;
  st->attributes = attributes;
  st->system = sys->shared();
  st->system->add(st.get());
  st->connected = true;
  host::SqlError e;
  // Names and texts enter the server's SQL as quoted literals, which hold only with standard strings.
  PGresult* standard = st->exec("SET standard_conforming_strings TO on", &e);
  if (standard) PQclear(standard);
  bool ready = standard && ensureCatalog(*st, &e) && ensureFunctions(*st, &e) && st->applyLibraryList(&e);
  // A row or table another session holds fails a statement after the host's wait (55P03, SQL0913), where
  // the server would wait for ever. Set after the catalog is made, whose lock a connection making it
  // may hold for longer.
  if (ready) {
    PGresult* wait = st->exec("SET lock_timeout TO " + std::to_string(host::kLockWaitMilliseconds), &e);
    ready = wait != nullptr;
    PQclear(wait);
  }
  if (!ready) {
    st->close();
    refuse<DcHostException>(e.code, host::recordOf(e));
  }
  return opened(st);
}

int32_t PgConnection::applyAttributes(const DcAttributes& attributes) {
  PgConnState& state = openState();
  // A sort table that is not found is the host's error, and the attributes stay as they were.
  host::SortSequence sequence;
  host::SqlError e;
  if (!sortSequenceOf(state, attributes, &sequence, &e)) {
    record_ = host::recordOf(e);
    return lastCode_ = e.code;
  }
  state.attributes = attributes;
  return kDcOk;
}

std::u16string PgConnection::databaseName() const { return state_ ? fromUtf8(state_->systemObject->name()) : std::u16string(); }

std::vector<std::u16string> PgConnection::libraryList() const {
  std::vector<std::u16string> out;
  if (state_)
    for (const auto& l : state_->libraryList) out.push_back(fromUtf8(l));
  return out;
}

}  // namespace hcy::pghost
