// Statements on a server connection.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/codec.hpp"
#include "services/pghost/pg_catalog.hpp"
#include "services/pghost/pg_sql.hpp"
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

// Rows of a query, read through a server cursor one block at a time; cells in every conversion kind
// through the embedded host's codec, from the server's text forms.
class PgResult : public DcResultSet {
 public:
  ~PgResult() override { close(); }
  uint32_t columnCount() const override { return static_cast<uint32_t>(columns_.size()); }
  bool column(uint32_t i, DcColumnDescriptor* out) const override {
    if (i < 1 || i > columns_.size()) return false;
    const host::ResultColumn& c = columns_[i - 1];
    const host::HostType& t = c.type;
    out->sqlType = static_cast<int16_t>(t.sqlType | (t.nullable ? 1 : 0));
    out->length = host::describeLength(t);
    out->precision = t.isDecimal() ? t.precision : t.sqlType == kSqlSmallint ? 5 : t.sqlType == kSqlInteger ? 10
                     : t.sqlType == kSqlBigint ? 19 : t.sqlType == kSqlFloat ? (t.length == 4 ? 24 : 53) : 0;
    out->scale = t.isDecimal() ? t.scale : 0;
    out->ccsid = t.isBinary() ? kDcCcsidBinary : t.isText() ? t.ccsid : t.isDateTime() ? host::kJobCcsid : 0;
    out->name = out->systemName = fromUtf8(c.name);
    out->text = fromUtf8(c.text);
    return true;
  }
  int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t) override {
    if (i < 1 || i > columns_.size()) return kDcBadArgument;
    switch (kind) {
      case kDcKindPcText: case kDcKindUtf16: case kDcKindInt64: case kDcKindFloat4: case kDcKindFloat8:
      case kDcKindHost: case kDcKindDefault:
        kinds_[i - 1] = kind;
        return kDcOk;
      default:
        return kDcBadArgument;
    }
  }
  uint32_t blockRowCount() const override { return block_ ? static_cast<uint32_t>(PQntuples(block_)) : 0; }
  int32_t fetchWithOptions(uint32_t) override { return fetch(); }
  int32_t fetch() override {
    clearBlock();
    if (!open_) return kDcEndOfData;
    host::SqlError e;
    block_ = conn_->exec("FETCH FORWARD " + std::to_string(rowsPerBlock_) + " FROM " + cursor_, &e);
    if (!block_) {
      error_ = e;
      return e.code;
    }
    if (PQntuples(block_) == 0) {
      close();
      return kDcEndOfData;
    }
    return kDcOk;
  }
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override {
    if (!block_ || row < 1 || row > blockRowCount() || column < 1 || column > columns_.size()) {
      out->length = 0;
      out->null = false;
      return column >= 1 && column <= columns_.size() ? kDcEndOfData : kDcBadArgument;
    }
    std::string scratch;
    const host::RawValue v = raw(row, column, &scratch);
    return host::encodeCell(v, columns_[column - 1].type, kinds_[column - 1], cells_, out);
  }
  std::vector<uint8_t> rowData(uint32_t row) override {
    std::vector<uint8_t> out;
    if (!block_ || row < 1 || row > blockRowCount()) return out;
    DcCell cell;
    for (uint32_t c = 1; c <= columns_.size(); ++c) {
      const host::HostType& t = columns_[c - 1].type;
      const uint32_t full = host::describeLength(t);
      std::string scratch;
      host::encodeCell(raw(row, c, &scratch), t, kDcKindHost, cells_, &cell);
      const uint32_t n = cell.null ? 0 : cell.length;
      const uint8_t* p = cell.data();
      if (t.isVarying()) {
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), p, p + n);
        out.insert(out.end(), full - 2 > n ? full - 2 - n : 0, 0);
      } else {
        out.insert(out.end(), p, p + std::min(n, full));
        out.insert(out.end(), full > n ? full - n : 0, 0);
      }
    }
    return out;
  }

  // Opens the cursor on the rendered query and reads the first block: 0, kDcEndOfData, or a host error.
  int32_t open(std::shared_ptr<PgConnState> conn, const std::string& sql, bool translated) {
    close();
    conn_ = std::move(conn);
    columns_.clear();
    host::SqlError e;
    if (PQtransactionStatus(conn_->conn) == PQTRANS_IDLE) {
      PGresult* b = conn_->exec("BEGIN", &e);
      if (!b) return error_ = e, e.code;
      PQclear(b);
      began_ = true;
    }
    static std::atomic<uint64_t> serial{0};
    cursor_ = "hcy_cursor_" + std::to_string(++serial);
    PGresult* d = conn_->exec("DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + sql, &e);
    if (!d) {
      endTransaction();
      return error_ = e, e.code;
    }
    PQclear(d);
    open_ = true;
    // The description comes with the first block, of one row so that a large row is not read twice; an
    // empty one describes the columns too.
    block_ = conn_->exec("FETCH FORWARD 1 FROM " + cursor_, &e);
    if (!block_) {
      close();
      return error_ = e, e.code;
    }
    describe(block_);
    const int32_t first = PQntuples(block_) ? kDcOk : kDcEndOfData;
    if (first == kDcEndOfData) close();
    uint32_t rowLength = 0;
    for (const auto& c : columns_) rowLength += host::describeLength(c.type) + 2;
    rowsPerBlock_ = std::clamp<uint32_t>(rowLength ? 65536 / rowLength : 1, 1, 4096);
    kinds_.assign(columns_.size(), kDcKindHost);
    cells_.attributes = &conn_->attributes;
    cells_.pcCodePage = conn_->attributes.pcCodePage ? conn_->attributes.pcCodePage : codePages().ansiCodePage();
    cells_.translated = translated;
    return first;
  }
  void setTranslated(bool on) { cells_.translated = on; }
  void close() {
    clearBlock();
    if (open_ && conn_ && conn_->connected && PQstatus(conn_->conn) == CONNECTION_OK) {
      host::SqlError e;
      try {
        if (PGresult* r = conn_->exec("CLOSE " + cursor_, &e)) PQclear(r);
      } catch (const DcException&) {
      }
    }
    open_ = false;
    endTransaction();
  }
  const host::SqlError& error() const { return error_; }

 private:
  void clearBlock() {
    if (block_) PQclear(block_);
    block_ = nullptr;
  }
  void endTransaction() {
    if (!began_ || !conn_ || !conn_->connected || PQstatus(conn_->conn) != CONNECTION_OK) {
      began_ = false;
      return;
    }
    began_ = false;
    if (PQtransactionStatus(conn_->conn) != PQTRANS_IDLE) PQclear(PQexec(conn_->conn, "COMMIT"));
  }
  // The host type of each column from the server's type and modifier, nullability from its table.
  void describe(const PGresult* r) {
    if (!r) return;
    const int n = PQnfields(r);
    for (int i = 0; i < n; ++i) {
      host::ResultColumn c;
      c.name = c.systemName = PQfname(r, i);
      const Oid type = PQftype(r, i);
      const int mod = PQfmod(r, i);
      host::HostType& t = c.type;
      t.nullable = true;
      t.ccsid = host::kJobCcsid;
      switch (type) {
        case 16: case 21: t.sqlType = kSqlSmallint; break;
        case 23: t.sqlType = kSqlInteger; break;
        case 20: t.sqlType = kSqlBigint; break;
        case 700: t.sqlType = kSqlFloat, t.length = 4; break;
        case 701: t.sqlType = kSqlFloat, t.length = 8; break;
        case 1700:
          t.sqlType = kSqlDecimal;
          // numeric(p, s) exactly; an unconstrained result (a sum) as the widest host decimal.
          t.precision = mod >= 4 ? static_cast<uint16_t>(((mod - 4) >> 16) & 0xFFFF) : 31;
          t.scale = mod >= 4 ? static_cast<uint16_t>((mod - 4) & 0xFFFF) : 6;
          break;
        case 1042: t.sqlType = kSqlChar, t.length = mod >= 4 ? static_cast<uint32_t>(mod - 4) : 1; break;
        case 1043: t.sqlType = kSqlVarchar, t.length = mod >= 4 ? static_cast<uint32_t>(mod - 4) : 32000; break;
        case 25: t.sqlType = kSqlVarchar, t.length = 32000; break;
        case 17: t.sqlType = kSqlVarbinary, t.length = 32000, t.ccsid = kDcCcsidBinary; break;
        case 1082: t.sqlType = kSqlDate; break;
        case 1083: t.sqlType = kSqlTime; break;
        case 1114: t.sqlType = kSqlTimestamp; break;
        default: t.sqlType = kSqlVarchar, t.length = 256; break;
      }
      types_.push_back(type);
      if (const Oid table = PQftable(r, i); table != InvalidOid) catalogType(*conn_, table, PQftablecol(r, i), &t, &c.text);
      columns_.push_back(std::move(c));
    }
  }
  // The value as the embedded host's codec takes it: numbers, exact decimal text, stored date forms.
  host::RawValue raw(uint32_t row, uint32_t column, std::string* scratch) const {
    host::RawValue v;
    const int r = static_cast<int>(row - 1), c = static_cast<int>(column - 1);
    if (PQgetisnull(block_, r, c)) return v;  // SQLITE_NULL
    const char* text = PQgetvalue(block_, r, c);
    const size_t length = static_cast<size_t>(PQgetlength(block_, r, c));
    switch (types_[c]) {
      case 16: v.type = 1, v.i = text[0] == 't'; return v;
      case 20: case 21: case 23: v.type = 1, v.i = std::strtoll(text, nullptr, 10); return v;
      case 700: case 701: v.type = 2, v.d = std::strtod(text, nullptr); return v;
      case 1083: {  // "HH:MM:SS" -> "HH.MM.SS"
        *scratch = std::string(text, std::min<size_t>(length, 8));
        for (char& ch : *scratch)
          if (ch == ':') ch = '.';
        v.type = 3, v.s = *scratch;
        return v;
      }
      case 1114: {  // "YYYY-MM-DD HH:MM:SS[.ffffff]" -> "YYYY-MM-DD-HH.MM.SS.ffffff"
        std::string s(text, length);
        if (s.size() >= 19) {
          s[10] = '-', s[13] = '.', s[16] = '.';
          std::string fraction = s.size() > 20 ? s.substr(20) : "";
          fraction.resize(6, '0');
          s = s.substr(0, 19) + "." + fraction;
        }
        *scratch = s;
        v.type = 3, v.s = *scratch;
        return v;
      }
      case 17: {  // "\x0a1b..."
        scratch->clear();
        auto hex = [](char h) { return h <= '9' ? h - '0' : (h | 32) - 'a' + 10; };
        for (size_t k = 2; k + 1 < length; k += 2) scratch->push_back(static_cast<char>(hex(text[k]) << 4 | hex(text[k + 1])));
        v.type = 4, v.s = *scratch;
        return v;
      }
      default: v.type = 3, v.s = std::string_view(text, length); return v;
    }
  }

  std::shared_ptr<PgConnState> conn_;
  std::vector<host::ResultColumn> columns_;
  std::vector<Oid> types_;
  std::vector<uint32_t> kinds_;
  host::CellContext cells_;
  std::string cursor_;
  PGresult* block_ = nullptr;
  bool open_ = false, began_ = false;
  uint32_t rowsPerBlock_ = 1;
  host::SqlError error_;
};

class PgStatement : public DcStatement {
 public:
  int32_t attach(DcConnection& connection, uint32_t) override {
    auto* c = dynamic_cast<PgConnection*>(connection.implementation());
    if (!c || !c->state()) throw DcException(kDcNotOpen);
    result_.close();
    conn_ = c->state();
    prepared_ = false;
    return ok();
  }
  bool attached() const override { return conn_ != nullptr; }
  void setTranslated(bool on) override {
    translated_ = on;
    result_.setTranslated(on);
  }
  int32_t prepare(const DcPrepareOptions& options) override {
    need();
    if (!options.text) return fail(host::hostError(kDcBadArgument, "42617", "SQL0198", "Statement string is empty."));
    return render(options.text->text());
  }
  int32_t describe(uint32_t) override {
    need();
    if (!prepared_) return fail(host::hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
    return ok();
  }
  int32_t prepareDescribeOpen(uint32_t, uint32_t, uint32_t, const DcSqlText& text, uint32_t) override {
    need();
    if (const int32_t rc = render(text.text())) return rc;
    if (!rendered_.query) return fail(host::hostError(kDcSqlError, "42601", "SQL0084", "Statement is not a query."));
    const int32_t rc = result_.open(conn_, rendered_.sql, translated_);
    if (rc == kDcEndOfData) {
      lastCode_ = kDcEndOfData;
      record_ = {};
      record_.code = kDcEndOfData;
      record_.messageId = u"SQL0100";
      record_.sqlState = u"02000";
      record_.firstLevelText = u"Row not found.";
      return kDcEndOfData;
    }
    if (rc != kDcOk) return fail(result_.error());
    return ok();
  }
  int32_t execute(uint32_t, uint32_t, uint32_t, uint32_t) override {
    need();
    if (!prepared_) return fail(host::hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
    host::SqlError e;
    if (!rendered_.table) {
      PGresult* r = conn_->exec(rendered_.sql, &e);
      if (!r) return fail(e);
      changes_ = std::strtoull(PQcmdTuples(r), nullptr, 10);
      PQclear(r);
      return ok();
    }
    // A table made or dropped and its catalog rows: one unit.
    const bool outer = PQtransactionStatus(conn_->conn) == PQTRANS_IDLE;
    PGresult* r = conn_->exec(outer ? "BEGIN" : "SAVEPOINT hcy_table", &e);
    if (!r) return fail(e);
    PQclear(r);
    r = conn_->exec(rendered_.sql, &e);
    const bool done = r && recordTable(*conn_, *rendered_.table, &e);
    PQclear(r);
    PQclear(PQexec(conn_->conn, done ? (outer ? "COMMIT" : "RELEASE hcy_table") : (outer ? "ROLLBACK" : "ROLLBACK TO hcy_table")));
    changes_ = 0;
    return done ? ok() : fail(e);
  }
  int32_t reset() override {
    result_.close();
    prepared_ = false;
    return ok();
  }
  int32_t closeCursor() override {
    result_.close();
    return ok();
  }
  int32_t endWork(uint32_t, uint32_t) override {
    need();
    if (PQtransactionStatus(conn_->conn) != PQTRANS_IDLE) {
      host::SqlError e;
      PGresult* r = conn_->exec("COMMIT", &e);
      if (!r) return fail(e);
      PQclear(r);
    }
    return ok();
  }
  int32_t lastCode() const override { return lastCode_; }
  uint64_t rowsAffected() const override { return changes_; }
  DcResultSet& result() override { return result_; }
  uint32_t parameterCount() const override { return 0; }
  uint32_t parameterRowLength() const override { return 0; }
  bool parameter(uint32_t, DcColumnDescriptor*) const override { return false; }
  DcMessageRecord messageRecord() const override { return record_; }

 private:
  int32_t render(std::u16string_view text) {
    host::SqlError e;
    prepared_ = false;
    if (!renderSql(toUtf8(text), &rendered_, &e)) return fail(e);
    prepared_ = true;
    return ok();
  }
  void need() const {
    if (!conn_) throw DcException(kDcNotOpen);
    conn_->check();
  }
  int32_t ok() {
    record_ = {};
    return lastCode_ = kDcOk;
  }
  int32_t fail(const host::SqlError& e) {
    record_ = host::recordOf(e);
    return lastCode_ = e.code;
  }
  std::shared_ptr<PgConnState> conn_;
  PgResult result_;
  Rendered rendered_;
  bool prepared_ = false, translated_ = true;
  uint64_t changes_ = 0;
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
