// The sign-on and database services of every system: a system with a server file in the host folder
// is served by the host server (this folder), every other one by the embedded host. Objects made before
// a connection knows its system forward to the kind of the system they are attached to.
#include <cstdlib>

#include "platform/utf.hpp"
#include "services/host/embedded.hpp"
#include "services/host/host_impl.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_objects.hpp"

namespace hcy::pghost {

namespace {

// The cast is made on a pointer because a failed one then gives null, where a cast to a reference
// would throw.
bool onServer(const HostSystem& system) { return dynamic_cast<const PgSystem*>(&system) != nullptr; }

// Holds no link of its own: connect() picks the real connection from the system's class, and the
// other methods forward to it. Before the first connect() the queries answer with neutral values,
// while applyAttributes() throws.
class RoutedConnection : public DcConnection {
 public:
  int32_t connect(HostSystem& system, const DcAttributes& attributes) override {
    // The old conversation is ended first, whether the inner object is then kept for the new
    // system or replaced.
    if (inner_) inner_->disconnect();
    const bool server = onServer(system);
    // The inner connection is reused while the kind of system stays the same. A change of kind
    // destroys it, so a pointer got earlier from implementation() must not be used after
    // connect().
    if (!inner_ || server != server_) {
      inner_ = server ? std::unique_ptr<DcConnection>(std::make_unique<PgConnection>())
                      : host::embeddedHostDatabase().createConnection();
      server_ = server;
    }
    return inner_->connect(system, attributes);
  }
  int32_t applyAttributes(const DcAttributes& a) override { return need().applyAttributes(a); }
  void disconnect() override {
    if (inner_) inner_->disconnect();
  }
  bool connected() const override { return inner_ && inner_->connected(); }
  DcAttributes attributes() const override { return inner_ ? inner_->attributes() : DcAttributes{}; }
  // The embedded host's release stands in until an inner connection exists.
  uint32_t hostRelease() const override { return inner_ ? inner_->hostRelease() : host::hostRelease(); }
  std::u16string databaseName() const override { return inner_ ? inner_->databaseName() : std::u16string(); }
  int32_t lastCode() const override { return inner_ ? inner_->lastCode() : 0; }
  HostSystem* system() const override { return inner_ ? inner_->system() : nullptr; }
  void setApiMode(bool on) override {
    api_ = on;
    if (inner_) inner_->setApiMode(on);
  }
  bool apiMode() const override { return inner_ ? inner_->apiMode() : api_; }
  // Counts UTF-16 units, not characters, and needs no connection: a character outside the basic
  // plane counts as 2.
  uint32_t sqlLength(std::u16string_view text) const override { return static_cast<uint32_t>(text.size()); }
  void interrupt() override {
    if (inner_) inner_->interrupt();
  }
  std::vector<std::u16string> libraryList() const override { return inner_ ? inner_->libraryList() : std::vector<std::u16string>{}; }
  DcMessageRecord messageRecord() const override { return inner_ ? inner_->messageRecord() : DcMessageRecord{}; }

  // Objects that attach must get the real connection, since a statement of one kind works on a
  // connection of its own kind. Before the first connect() this wrapper returns itself.
  DcConnection* implementation() override { return inner_ ? inner_->implementation() : this; }

 private:
  // Guards the calls that have no sensible answer without an inner object: they throw kDcNotOpen
  // instead of following a null pointer.
  DcConnection& need() {
    if (!inner_) throw DcException(kDcNotOpen);
    return *inner_;
  }
  std::unique_ptr<DcConnection> inner_;
  bool server_ = false, api_ = false;
};

// The connection an object attaches to, and whether it is on a server.
DcConnection& innerOf(DcConnection& c, bool* server) {
  // A connection that has not connected yet yields its wrapper here, which is no PgConnection, so
  // it counts as not on a server.
  DcConnection* inner = c.implementation();
  *server = dynamic_cast<PgConnection*>(inner) != nullptr;
  return *inner;
}

// The result of a routed statement or catalog request: the result of the object it forwards to, so that a reference
// taken before the statement is attached stays good.
template <class Owner>
class RoutedResult : public DcResultSet {
 public:
  // Binds to the owner's pointer itself, not to the object behind it. The pointer may still be
  // null here, and a later attach that replaces the object is seen at once.
  explicit RoutedResult(const std::unique_ptr<Owner>& owner) : s_(owner) {}
  uint32_t columnCount() const override { return s_ ? s_->result().columnCount() : 0; }
  bool column(uint32_t i, DcColumnDescriptor* out) const override { return s_ && s_->result().column(i, out); }
  int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t length) override {
    return s_ ? s_->result().setColumnType(i, kind, length) : kDcBadArgument;
  }
  uint32_t blockRowCount() const override { return s_ ? s_->result().blockRowCount() : 0; }
  // With nothing attached a fetch reads as the end of the data, so a caller's read loop simply
  // stops; cell() and setColumnType() report a bad argument instead.
  int32_t fetch() override { return s_ ? s_->result().fetch() : kDcEndOfData; }
  int32_t fetchWithOptions(uint32_t options) override { return s_ ? s_->result().fetchWithOptions(options) : kDcEndOfData; }
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override {
    return s_ ? s_->result().cell(row, column, out) : kDcBadArgument;
  }
  std::vector<uint8_t> rowData(uint32_t row) override { return s_ ? s_->result().rowData(row) : std::vector<uint8_t>{}; }

 private:
  // Valid only as long as the owning wrapper lives and stays at its address, as this refers to one
  // of the wrapper's own members.
  const std::unique_ptr<Owner>& s_;
};

// Chooses its kind at attach(), from the connection it is given. Until then work such as prepare()
// and execute() throws kDcNotOpen, while reset(), closeCursor() and the queries are harmless and
// return 0 or empty values.
class RoutedStatement : public DcStatement {
 public:
  int32_t attach(DcConnection& connection, uint32_t options) override {
    bool server = false;
    DcConnection& c = innerOf(connection, &server);
    // Attaching again to the same kind keeps the inner statement; a change of kind destroys it
    // together with its prepared state and results.
    if (!inner_ || server != server_) {
      inner_ = server ? newStatement() : host::embeddedHostDatabase().createStatement();
      server_ = server;
      // A setting made before attach() is kept in translated_ and handed to the new object here.
      // Only "off" needs passing on, as on is the starting value.
      if (!translated_) inner_->setTranslated(false);
    }
    // The inner statement gets the real connection, not the wrapper the caller passed.
    return inner_->attach(c, options);
  }
  bool attached() const override { return inner_ && inner_->attached(); }
  void setTranslated(bool on) override {
    // Remembered even when it is forwarded, so that a statement made by a later change of kind
    // starts with the same setting.
    translated_ = on;
    if (inner_) inner_->setTranslated(on);
  }
  int32_t prepare(const DcPrepareOptions& o) override { return need().prepare(o); }
  int32_t describe(uint32_t o) override { return need().describe(o); }
  int32_t prepareDescribeOpen(uint32_t a, uint32_t b, uint32_t c, const DcSqlText& t, uint32_t n) override {
    return need().prepareDescribeOpen(a, b, c, t, n);
  }
  int32_t execute(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { return need().execute(a, b, c, d); }
  int32_t reset() override { return inner_ ? inner_->reset() : 0; }
  int32_t closeCursor() override { return inner_ ? inner_->closeCursor() : 0; }
  int32_t endWork(uint32_t a, uint32_t b) override { return need().endWork(a, b); }
  int32_t lastCode() const override { return inner_ ? inner_->lastCode() : 0; }
  uint64_t rowsAffected() const override { return inner_ ? inner_->rowsAffected() : 0; }
  DcResultSet& result() override { return result_; }
  uint32_t parameterCount() const override { return inner_ ? inner_->parameterCount() : 0; }
  uint32_t parameterRowLength() const override { return inner_ ? inner_->parameterRowLength() : 0; }
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override { return inner_ && inner_->parameter(i, out); }
  DcMessageRecord messageRecord() const override { return inner_ ? inner_->messageRecord() : DcMessageRecord{}; }

  // Lets a parameter block reach the real statement; before attach() the wrapper itself is
  // returned.
  DcStatement* implementation() override { return inner_ ? inner_->implementation() : this; }

 private:
  DcStatement& need() {
    if (!inner_) throw DcException(kDcNotOpen);
    return *inner_;
  }
  std::unique_ptr<DcStatement> inner_;
  // Built on the still empty inner_, so result() can be called and its reference kept before
  // attach(). It must be declared after inner_, which it refers to.
  RoutedResult<DcStatement> result_{inner_};
  bool server_ = false, translated_ = true;
};

// Takes its kind from the statement it attaches to, not from a connection. The block size may be
// set before attach(); values, nulls, types and the row count may not, and throw kDcNotOpen.
class RoutedParameterBlock : public DcParameterBlock {
 public:
  int32_t attach(DcStatement& statement, uint32_t columnCount) override {
    // Unwrapped first, because the kind has to be read from the real statement, and the inner
    // block has to be attached to that one.
    DcStatement* s = statement.implementation();
    const bool server = isServerStatement(*s);
    if (!inner_ || server != server_) {
      inner_ = server ? newParameterBlock() : host::embeddedHostDatabase().createParameterBlock();
      server_ = server;
      // Hands over a block size given before attach(): setRowsPerBlock(100) leaves rows_ at 100,
      // and the new block gets 100 here. Zero means none was given, and the new block keeps its
      // own.
      if (rows_) inner_->setRowsPerBlock(rows_);
    }
    return inner_->attach(*s, columnCount);
  }
  int32_t setRowsPerBlock(uint32_t rows) override {
    // With no inner block to judge the number, the range 1 to 32767 is checked here, so a bad
    // value is refused at once rather than at attach(). Once a block exists, it decides.
    if (!inner_) {
      if (rows == 0 || rows > 32767) return kDcBadArgument;
      rows_ = rows;
      return kDcOk;
    }
    return inner_->setRowsPerBlock(rows);
  }
  // Before attach() this is the size asked for, or 1 if none was.
  uint32_t rowsPerBlock() const override { return inner_ ? inner_->rowsPerBlock() : rows_ ? rows_ : 1; }
  uint32_t parameterCount() const override { return inner_ ? inner_->parameterCount() : 0; }
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override { return inner_ && inner_->parameter(i, out); }
  int32_t setParameterType(uint32_t i, uint32_t kind) override { return need().setParameterType(i, kind); }
  int32_t setValue(uint32_t r, uint32_t c, const void* b, uint32_t l) override { return need().setValue(r, c, b, l); }
  int32_t setNull(uint32_t r, uint32_t c, uint32_t f) override { return need().setNull(r, c, f); }
  int32_t setDefault(uint32_t r, uint32_t c, uint32_t f) override { return need().setDefault(r, c, f); }
  void setRowCount(uint32_t rows) override { need().setRowCount(rows); }
  uint32_t rowCount() const override { return inner_ ? inner_->rowCount() : 0; }
  int32_t execute(uint32_t option) override { return need().execute(option); }
  int32_t reset() override { return inner_ ? inner_->reset() : 0; }

 private:
  DcParameterBlock& need() {
    if (!inner_) throw DcException(kDcNotOpen);
    return *inner_;
  }
  std::unique_ptr<DcParameterBlock> inner_;
  bool server_ = false;
  uint32_t rows_ = 0;
};

// Follows the same pattern as the statement: attach() picks the kind from the connection, the
// requests then forward to it, and a request made before that throws kDcNotOpen.
class RoutedCatalogRequest : public DcCatalogRequest {
 public:
  int32_t attach(DcConnection& connection) override {
    bool server = false;
    DcConnection& c = innerOf(connection, &server);
    // A request object of the other kind is replaced along with its result; result_ then reads
    // from the new one without being rebuilt.
    if (!inner_ || server != server_) {
      inner_ = server ? newCatalogRequest() : host::embeddedHostDatabase().createCatalogRequest();
      server_ = server;
    }
    return inner_->attach(c);
  }
  int32_t lastCode() const override { return inner_ ? inner_->lastCode() : 0; }
  DcResultSet& result() override { return result_; }
  DcMessageRecord messageRecord() const override { return inner_ ? inner_->messageRecord() : DcMessageRecord{}; }
  int32_t addLibrary(std::u16string_view l, uint32_t p) override { return need().addLibrary(l, p); }
  int32_t listMembers(uint32_t o, std::u16string_view l, std::u16string_view f, uint32_t a, std::u16string_view m,
                      uint32_t k, uint32_t b) override {
    return need().listMembers(o, l, f, a, m, k, b);
  }
  int32_t objectInformation(uint32_t o, std::u16string_view n, uint32_t m, uint32_t f) override {
    return need().objectInformation(o, n, m, f);
  }
  int32_t filesOfLibrary(uint32_t o, std::u16string_view l, std::u16string_view f, bool ln, uint32_t a, uint32_t b,
                         uint32_t c, uint32_t m, uint32_t d) override {
    return need().filesOfLibrary(o, l, f, ln, a, b, c, m, d);
  }
  int32_t createSourceFile(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view m, uint16_t r,
                           uint32_t c, uint32_t a, std::u16string_view ft, std::u16string_view mt) override {
    return need().createSourceFile(o, l, f, m, r, c, a, ft, mt);
  }
  int32_t memberRequest(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view m) override {
    return need().memberRequest(o, l, f, m);
  }
  int32_t addMember(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view m,
                    std::u16string_view t) override {
    return need().addMember(o, l, f, m, t);
  }
  int32_t overrideMember(uint32_t o, std::u16string_view n, std::u16string_view l, std::u16string_view f,
                         std::u16string_view m) override {
    return need().overrideMember(o, n, l, f, m);
  }
  int32_t removeOverride(uint32_t o, std::u16string_view n) override { return need().removeOverride(o, n); }
  int32_t overrideBeforeFirstInsert(uint32_t o, std::u16string_view l, std::u16string_view f,
                                    std::u16string_view m) override {
    return need().overrideBeforeFirstInsert(o, l, f, m);
  }
  int32_t createFromReference(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view rl,
                              std::u16string_view rf, uint32_t a, std::u16string_view t, uint32_t g) override {
    return need().createFromReference(o, l, f, rl, rf, a, t, g);
  }

 private:
  DcCatalogRequest& need() {
    if (!inner_) throw DcException(kDcNotOpen);
    return *inner_;
  }
  std::unique_ptr<DcCatalogRequest> inner_;
  // Refers to inner_, so it has to stay declared after it.
  RoutedResult<DcCatalogRequest> result_{inner_};
  bool server_ = false;
};

// Decides for each system name which host serves it. Names with a server file get a PgSystem, and
// it is that class which later steers connect() to a server connection; the defaults and most
// texts come from the embedded sign-on.
class RoutedSignOn : public SignOnService {
 public:
  int32_t createSystem(std::u16string_view systemName, std::unique_ptr<HostSystem>* out) override {
    std::string name;
    // The name is checked before either host is chosen, so a bad one is refused alike for both and
    // leaves *out untouched. The name it fills in is the one a PgSystem keeps and later reads its
    // server file by.
    if (!host::systemFile(systemName, &name, nullptr)) return kSignOnBadSystemName;
    if (!isServerSystem(systemName)) return embedded().createSystem(systemName, out);
    *out = std::make_unique<PgSystem>(name);
    return kSignOnOk;
  }
  // A server system's storage is on the server: its catalog is made at the first connection.
  int32_t createHostSystem(std::u16string_view systemName) override {
    if (isServerSystem(systemName)) return kSignOnOk;
    return embedded().createHostSystem(systemName);
  }
  std::u16string defaultSystemName() override { return embedded().defaultSystemName(); }
  bool defaultSecureSockets() override { return embedded().defaultSecureSockets(); }
  std::u16string codeText(int32_t code) override {
    // These two codes get their text here; any other code is left to the embedded sign-on.
    switch (code) {
      case kSignOnSecureLinkRefused: return u"An encrypted link to the host system could not be set.";
      case kCommConnectionLost: return u"The connection to the host system was lost.";
      default: return embedded().codeText(code);
    }
  }
  std::u16string connectionResultText(int32_t code, const DcMessageRecord& record, std::u16string_view systemName) override {
    return embedded().connectionResultText(code, record, systemName);
  }

 private:
  static SignOnService& embedded() { return host::embeddedSignOn(); }
};

// The objects handed out are empty wrappers, as no system is known yet when they are made. The
// host is chosen at connect() for a connection and at attach() for the rest.
class RoutedDatabase : public HostDatabase {
 public:
  std::unique_ptr<DcConnection> createConnection() override { return std::make_unique<RoutedConnection>(); }
  std::unique_ptr<DcStatement> createStatement() override { return std::make_unique<RoutedStatement>(); }
  std::unique_ptr<DcParameterBlock> createParameterBlock() override { return std::make_unique<RoutedParameterBlock>(); }
  std::unique_ptr<DcCatalogRequest> createCatalogRequest() override { return std::make_unique<RoutedCatalogRequest>(); }
};

}  // namespace

}  // namespace hcy::pghost

// The instance is built at the first call and shared by later callers; the language makes that
// first construction happen once even when threads race for it. It has no fields, so sharing it
// needs no lock of its own.
hcy::SignOnService& hcy::ServiceTraits<hcy::SignOnService>::defaultInstance() {
  static hcy::pghost::RoutedSignOn instance;
  return instance;
}

// Also one shared object without state: what a caller changes lives in the wrappers it creates,
// each of which the caller owns.
hcy::HostDatabase& hcy::ServiceTraits<hcy::HostDatabase>::defaultInstance() {
  static hcy::pghost::RoutedDatabase instance;
  return instance;
}
