#pragma once
// The embedded host's objects behind platform/hostdb.hpp and platform/signon.hpp.
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "services/host/codec.hpp"
#include "services/host/connection_parts.hpp"
#include "services/host/functions.hpp"
#include "services/host/sort_sequence.hpp"
#include "services/host/translator.hpp"

namespace hcy::host {

// The host folder: HCY_HOST_DIR, else $XDG_DATA_HOME/hcy/host, else ~/.local/share/hcy/host.
std::string hostFolder();
// The file of a system: "<folder>/<NAME>.hcydb", the name upper-cased. False for a name that is
// empty, longer than 63 characters, or holds anything but letters, digits, '.', '-' and '_' (it
// cannot leave the folder).
bool systemFile(std::u16string_view systemName, std::string* upperName, std::string* path);
std::string localUser();

DcMessageRecord recordOf(const SqlError& e);
// A library, file or member name given to a catalog request as the host reads it: blanks around it
// dropped, a quoted name as written with each doubled quote one quote, anything else upper case.
std::string catalogName(std::u16string_view s);
// The description of a result column, under its system name for kDcNamesSystem.
void describeInto(const ResultColumn& c, uint32_t nameOption, DcColumnDescriptor* out);

struct ConnState;
// What a system object shares with its connections: the end of the conversation.
using SystemShared = ConversationShared<ConnState>;

// The shared part of a system object of this service; a foreign object gets one of its own.
std::shared_ptr<SystemShared> sharedOfSystem(HostSystem& system);

struct PendingOverride {
  bool set = false;
  std::string library, file, member;
};

// The state of one open connection, shared by its statements, blocks and catalog requests.
struct ConnState {
  sqlite3* db = nullptr;
  std::unique_ptr<Store> store;
  Context ctx;
  FunctionContext functions;
  SortSequence sortSequence;  // read by the collation HCYSORT
  DcAttributes attributes;
  std::shared_ptr<SystemShared> system;
  HostSystem* systemObject = nullptr;
  std::string systemName;
  std::atomic<bool> interruptRequested{false};
  std::atomic<bool> connected{false};
  uint64_t generation = 1;  // changes with the library list, overrides and the catalog
  PendingOverride pending;
  bool apiMode = false;

  ~ConnState();
  // Throws DcCommException when the connection is closed, ended or interrupted.
  void check() const;
  void stopRunning() {
    if (db) sqlite3_interrupt(db);
  }
  // After an SQLite failure: throws DcCommException for an interrupt, else the host error.
  SqlError failure(int rc);
  CellContext cells(bool translated) const;
  bool applyOverride(const std::string& name, const std::string& library, const std::string& file,
                     const std::string& member, SqlError* error);
  void close();
};

// Rows of one block: values copied out of SQLite (or made by a catalog request).
class ResultSetImpl : public DcResultSet {
 public:
  uint32_t columnCount() const override { return static_cast<uint32_t>(columns_.size()); }
  bool column(uint32_t i, DcColumnDescriptor* out) const override;
  int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t length) override;
  uint32_t blockRowCount() const override { return rows_; }
  int32_t fetch() override;
  int32_t fetchWithOptions(uint32_t) override { return fetch(); }
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override;
  std::vector<uint8_t> rowData(uint32_t row) override;

  // Set-up by the owner.
  void reset(std::shared_ptr<ConnState> conn, std::vector<ResultColumn> columns, uint32_t nameOption, bool translated);
  void setCursor(sqlite3_stmt* cursor) { cursor_ = cursor; }
  // A catalog request's rows, all in one block.
  void setRows(const std::vector<std::vector<std::string>>& rows);
  void setRowDataOrder(std::vector<uint32_t> order) { rowDataOrder_ = std::move(order); }
  void setTranslated(bool on) {
    translated_ = on;
    cellsReady_ = false;
  }
  // The record of the statement that owns the result: a cell's warning is written there.
  void setMessageRecord(DcMessageRecord* record) { record_ = record; }
  // Reads the first block; kDcEndOfData when there is no row.
  int32_t open();
  void close();
  int32_t lastCode() const { return lastCode_; }
  const SqlError& error() const { return error_; }

 private:
  struct Cell {
    int type;
    uint32_t length;
    union {
      int64_t i;
      double d;
      size_t offset;
    };
  };
  RawValue raw(uint32_t row, uint32_t column) const;
  int32_t noteWarning(int32_t code);
  int32_t fetchEncoded();
  int step();  // 1 a row, 0 the end, -1 a failure (kept in error_)

  std::shared_ptr<ConnState> conn_;
  std::vector<ResultColumn> columns_;
  std::vector<uint32_t> kinds_;
  uint32_t nameOption_ = kDcNamesLong;
  bool translated_ = true;
  sqlite3_stmt* cursor_ = nullptr;  // owned by the statement
  bool done_ = true;
  uint32_t rows_ = 0, rowsPerBlock_ = 1;
  std::vector<Cell> cells_;
  std::string arena_;
  int32_t lastCode_ = 0;
  SqlError error_;
  std::vector<uint32_t> rowDataOrder_;
  DcMessageRecord* record_ = nullptr;
  CellContext cellContext_;  // made at the first cell read of an open
  bool cellsReady_ = false;
  // Once the kinds are set, later blocks are encoded as they are read: the cells then point into it.
  struct Encoded {
    uint32_t offset, length;
    int32_t code;
    bool null;
  };
  bool kindsSet_ = false, encodedBlock_ = false;
  std::vector<Encoded> encodedCells_;
  std::vector<uint8_t> encoded_;  // the cells of the block, written in place
};

class StatementImpl;

struct StmtState {
  std::shared_ptr<ConnState> conn;
  std::u16string text;
  uint32_t nameOption = kDcNamesLong;
  Plan plan;
  bool prepared = false;
  uint64_t generation = 0;
  sqlite3_stmt* stmt = nullptr;
  bool translated = true;
  int32_t lastCode = 0;
  DcMessageRecord record;
  uint64_t changes = 0;
  ResultSetImpl result;

  ~StmtState();
  int32_t setError(const SqlError& e);
  int32_t ok();
  // Translates and prepares the text again when the connection's names changed since.
  int32_t refresh();
  // Opens the result on the statement as it is bound and reads the first block: 0, kDcEndOfData when
  // it opens on no rows (the cursor is closed then), or the error.
  int32_t openResult();
  void finalize();
};

class StatementImpl : public DcStatement {
 public:
  StatementImpl() : s_(std::make_shared<StmtState>()) { s_->result.setMessageRecord(&s_->record); }
  int32_t attach(DcConnection& connection, uint32_t options) override;
  bool attached() const override { return s_->conn != nullptr; }
  void setTranslated(bool on) override;
  int32_t prepare(const DcPrepareOptions& options) override;
  int32_t describe(uint32_t option) override;
  int32_t prepareDescribeOpen(uint32_t, uint32_t, uint32_t, const DcSqlText& text, uint32_t nameOption) override;
  int32_t execute(uint32_t, uint32_t, uint32_t, uint32_t) override;
  int32_t reset() override;
  int32_t closeCursor() override;
  int32_t endWork(uint32_t, uint32_t) override;
  int32_t lastCode() const override { return s_->lastCode; }
  uint64_t rowsAffected() const override { return s_->changes; }
  DcResultSet& result() override { return s_->result; }
  uint32_t parameterCount() const override;
  uint32_t parameterRowLength() const override;
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override;
  DcMessageRecord messageRecord() const override { return s_->record; }

  std::shared_ptr<StmtState> state() const { return s_; }

 private:
  void need() const;
  std::shared_ptr<StmtState> s_;
};

class ConnectionImpl : public ConnectionOver<ConnState> {
 public:
  int32_t connect(HostSystem& system, const DcAttributes& attributes) override;
  int32_t applyAttributes(const DcAttributes& attributes) override;
  // kDcHostRelease, or the release HCY_HOST_RELEASE names ("V5R1M0"), so that callers can meet an
  // older host.
  std::u16string databaseName() const override;
  std::vector<std::u16string> libraryList() const override;
};

// The failure of a block row whose value at `column` (both from 0) was refused or never given.
SqlError missingValue(const ParamValue& v, uint32_t row, size_t column);

class ParameterBlockImpl : public DcParameterBlock {
 public:
  int32_t attach(DcStatement& statement, uint32_t columnCount) override;
  int32_t setRowsPerBlock(uint32_t rows) override;
  uint32_t rowsPerBlock() const override { return rowsPerBlock_; }
  uint32_t parameterCount() const override { return static_cast<uint32_t>(params_.size()); }
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override;
  int32_t setParameterType(uint32_t i, uint32_t kind) override;
  int32_t setValue(uint32_t row, uint32_t column, const void* bytes, uint32_t length) override;
  int32_t setNull(uint32_t row, uint32_t column, uint32_t flag) override;
  int32_t setDefault(uint32_t row, uint32_t column, uint32_t flag) override;
  void setRowCount(uint32_t rows) override { rowCount_ = rows; }
  uint32_t rowCount() const override { return rowCount_; }
  int32_t execute(uint32_t option) override;
  int32_t reset() override;

 private:
  ParamValue* slot(uint32_t row, uint32_t column, int32_t* rc);
  // A prepared query with markers: opened with the values of the block's first row.
  int32_t openQuery();
  std::shared_ptr<StmtState> stmt_;
  std::vector<ParamInfo> params_;
  std::vector<uint32_t> kinds_;
  std::vector<ParamValue> values_;
  uint32_t rowsPerBlock_ = 1, rowCount_ = 0;
};

class CatalogRequestImpl : public DcCatalogRequest {
 public:
  int32_t attach(DcConnection& connection) override;
  int32_t lastCode() const override { return lastCode_; }
  DcResultSet& result() override { return result_; }
  DcMessageRecord messageRecord() const override { return record_; }
  int32_t addLibrary(std::u16string_view library, uint32_t position) override;
  int32_t listMembers(uint32_t, std::u16string_view library, std::u16string_view file, uint32_t, std::u16string_view,
                      uint32_t, uint32_t) override;
  int32_t objectInformation(uint32_t, std::u16string_view name, uint32_t mask, uint32_t) override;
  int32_t filesOfLibrary(uint32_t, std::u16string_view library, std::u16string_view file, bool longNames, uint32_t,
                         uint32_t, uint32_t, uint32_t, uint32_t) override;
  int32_t createSourceFile(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view member,
                           uint16_t recordLength, uint32_t ccsid, uint32_t, std::u16string_view fileText,
                           std::u16string_view memberText) override;
  int32_t memberRequest(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view member) override;
  int32_t addMember(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view member,
                    std::u16string_view text) override;
  int32_t overrideMember(uint32_t, std::u16string_view overrideName, std::u16string_view library, std::u16string_view file,
                         std::u16string_view member) override;
  int32_t removeOverride(uint32_t, std::u16string_view overrideName) override;
  int32_t overrideBeforeFirstInsert(uint32_t, std::u16string_view library, std::u16string_view file,
                                    std::u16string_view member) override;
  int32_t createFromReference(uint32_t, std::u16string_view library, std::u16string_view file,
                              std::u16string_view refLibrary, std::u16string_view refFile, uint32_t,
                              std::u16string_view text, uint32_t) override;

 private:
  ConnState& need();
  int32_t done(bool ok, const SqlError& e);
  bool findFile(const std::string& library, const std::string& file, FileInfo* out, SqlError* e);
  // Runs catalog work in one transaction.
  template <class F>
  int32_t transaction(F&& work);
  std::shared_ptr<ConnState> conn_;
  ResultSetImpl result_;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
};

}  // namespace hcy::host
