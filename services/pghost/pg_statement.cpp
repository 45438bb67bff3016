// Statements on a server connection.
#include "platform/utf.hpp"
#include "services/host/host_impl.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_objects.hpp"

namespace hcy::pghost {

namespace {

host::SqlError notServed() {
  return host::hostError(kDcSqlError, "0A000", "SQL0084", "The statement is not served by a host server system.");
}

class EmptyResult : public DcResultSet {
 public:
  uint32_t columnCount() const override { return 0; }
  bool column(uint32_t, DcColumnDescriptor*) const override { return false; }
  int32_t setColumnType(uint32_t, uint32_t, uint32_t) override { return kDcBadArgument; }
  uint32_t blockRowCount() const override { return 0; }
  int32_t fetch() override { return kDcEndOfData; }
  int32_t fetchWithOptions(uint32_t) override { return kDcEndOfData; }
  int32_t cell(uint32_t, uint32_t, DcCell*) override { return kDcBadArgument; }
  std::vector<uint8_t> rowData(uint32_t) override { return {}; }
};

class PgStatement : public DcStatement {
 public:
  int32_t attach(DcConnection& connection, uint32_t) override {
    auto* c = dynamic_cast<PgConnection*>(connection.implementation());
    if (!c || !c->state()) throw DcException(kDcNotOpen);
    conn_ = c->state();
    return ok();
  }
  bool attached() const override { return conn_ != nullptr; }
  void setTranslated(bool) override {}
  int32_t prepare(const DcPrepareOptions&) override { return fail(notServed()); }
  int32_t describe(uint32_t) override { return fail(notServed()); }
  int32_t prepareDescribeOpen(uint32_t, uint32_t, uint32_t, const DcSqlText&, uint32_t) override { return fail(notServed()); }
  int32_t execute(uint32_t, uint32_t, uint32_t, uint32_t) override { return fail(notServed()); }
  int32_t reset() override { return ok(); }
  int32_t closeCursor() override { return ok(); }
  int32_t endWork(uint32_t, uint32_t) override { return ok(); }
  int32_t lastCode() const override { return lastCode_; }
  uint64_t rowsAffected() const override { return 0; }
  DcResultSet& result() override { return result_; }
  uint32_t parameterCount() const override { return 0; }
  uint32_t parameterRowLength() const override { return 0; }
  bool parameter(uint32_t, DcColumnDescriptor*) const override { return false; }
  DcMessageRecord messageRecord() const override { return record_; }

 private:
  void need() const {
    if (!conn_) throw DcException(kDcNotOpen);
    conn_->check();
  }
  int32_t ok() {
    record_ = {};
    return lastCode_ = kDcOk;
  }
  int32_t fail(const host::SqlError& e) {
    need();
    record_ = host::recordOf(e);
    return lastCode_ = e.code;
  }
  std::shared_ptr<PgConnState> conn_;
  EmptyResult result_;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
};

class PgParameterBlock : public DcParameterBlock {
 public:
  int32_t attach(DcStatement& statement, uint32_t) override {
    if (!isServerStatement(statement) || !statement.attached()) throw DcException(kDcNotOpen);
    return kDcSqlError;
  }
  int32_t setRowsPerBlock(uint32_t rows) override {
    if (rows == 0 || rows > 32767) return kDcBadArgument;
    rows_ = rows;
    return kDcOk;
  }
  uint32_t rowsPerBlock() const override { return rows_; }
  uint32_t parameterCount() const override { return 0; }
  bool parameter(uint32_t, DcColumnDescriptor*) const override { return false; }
  int32_t setParameterType(uint32_t, uint32_t) override { return kDcBadArgument; }
  int32_t setValue(uint32_t, uint32_t, const void*, uint32_t) override { return kDcBadArgument; }
  int32_t setNull(uint32_t, uint32_t, uint32_t) override { return kDcBadArgument; }
  int32_t setDefault(uint32_t, uint32_t, uint32_t) override { return kDcBadArgument; }
  void setRowCount(uint32_t) override {}
  uint32_t rowCount() const override { return 0; }
  int32_t execute(uint32_t) override { return kDcSqlError; }
  int32_t reset() override { return kDcOk; }

 private:
  uint32_t rows_ = 1;
};

class PgCatalogRequest : public DcCatalogRequest {
 public:
  int32_t attach(DcConnection& connection) override {
    auto* c = dynamic_cast<PgConnection*>(connection.implementation());
    if (!c || !c->state()) throw DcException(kDcNotOpen);
    conn_ = c->state();
    return kDcOk;
  }
  int32_t lastCode() const override { return lastCode_; }
  DcResultSet& result() override { return result_; }
  DcMessageRecord messageRecord() const override { return record_; }
  int32_t addLibrary(std::u16string_view, uint32_t) override { return fail(); }
  int32_t listMembers(uint32_t, std::u16string_view, std::u16string_view, uint32_t, std::u16string_view, uint32_t,
                      uint32_t) override {
    return fail();
  }
  int32_t objectInformation(uint32_t, std::u16string_view, uint32_t, uint32_t) override { return fail(); }
  int32_t filesOfLibrary(uint32_t, std::u16string_view, std::u16string_view, bool, uint32_t, uint32_t, uint32_t,
                         uint32_t, uint32_t) override {
    return fail();
  }
  int32_t createSourceFile(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view, uint16_t, uint32_t,
                           uint32_t, std::u16string_view, std::u16string_view) override {
    return fail();
  }
  int32_t memberRequest(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view) override { return fail(); }
  int32_t addMember(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view, std::u16string_view) override {
    return fail();
  }
  int32_t overrideMember(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view,
                         std::u16string_view) override {
    return fail();
  }
  int32_t removeOverride(uint32_t, std::u16string_view) override { return fail(); }
  int32_t overrideBeforeFirstInsert(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view) override {
    return fail();
  }
  int32_t createFromReference(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view,
                              std::u16string_view, uint32_t, std::u16string_view, uint32_t) override {
    return fail();
  }

 private:
  int32_t fail() {
    if (!conn_) throw DcException(kDcNotOpen);
    conn_->check();
    record_ = host::recordOf(notServed());
    return lastCode_ = kDcSqlError;
  }
  std::shared_ptr<PgConnState> conn_;
  EmptyResult result_;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
};

}  // namespace

std::unique_ptr<DcParameterBlock> newParameterBlock() { return std::make_unique<PgParameterBlock>(); }
std::unique_ptr<DcCatalogRequest> newCatalogRequest() { return std::make_unique<PgCatalogRequest>(); }

std::unique_ptr<DcStatement> newStatement() { return std::make_unique<PgStatement>(); }
bool isServerStatement(const DcStatement& statement) { return dynamic_cast<const PgStatement*>(&statement) != nullptr; }

}  // namespace hcy::pghost
