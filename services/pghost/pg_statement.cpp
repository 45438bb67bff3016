// Statements on a server connection.
#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <cstdlib>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/codec.hpp"
#include "services/pghost/pg_catalog.hpp"
#include "services/pghost/pg_functions.hpp"
#include "services/pghost/pg_sql.hpp"
#include "services/pghost/pg_typing.hpp"
#include "services/host/host_impl.hpp"
#include "services/host/sql_parser.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_objects.hpp"

namespace hcy::pghost {

// The names and host types of a table's columns (the named ones, in their order): the host's catalog
// where the table was made through the host, else the server's own types.
std::vector<NamedType> tableColumns(PgConnState& conn, const std::string& library, const std::string& file,
                                    const std::vector<std::string>& columns) {
  host::FileInfo f;
  host::SqlError ignored;
  return hostFile(conn, library, file, &f, &ignored) ? columnsOf(f, columns) : std::vector<NamedType>{};
}

std::vector<NamedType> columnsOf(const host::FileInfo& f, const std::vector<std::string>& columns) {
  std::vector<NamedType> all, out;
  for (const auto& c : f.columns) all.push_back({c.longName, c.type});
  if (columns.empty()) return all;
  for (const auto& name : columns)
    for (const auto& c : all)
      if (c.name == name) out.push_back(c);
  return out.size() == columns.size() ? out : std::vector<NamedType>{};
}

bool sortSequenceOf(PgConnState& conn, const DcAttributes& a, host::SortSequence* seq, host::SqlError* error) {
  *seq = host::SortSequence{};
  seq->kind = a.sortSequence;
  seq->language = host::languageOf(a.languageId);
  if (seq->kind != 3) return true;
  seq->kind = 0;
  auto unquoted = [](const std::u16string& name) {
    std::string n = toUtf8(name);
    return n.size() >= 2 && n.front() == '"' && n.back() == '"' ? n.substr(1, n.size() - 2) : n;
  };
  const std::string library = unquoted(a.sortTableLibrary), file = unquoted(a.sortTable);
  const bool list = library.empty() || library == "*LIBL";
  const auto columns = tableColumns(conn, list ? "" : library, file, {});
  PGresult* r = nullptr;
  if (!columns.empty()) {
    const std::string table = (list ? "" : host::quoteIdent(library) + ".") + host::quoteIdent(file);
    host::SqlError ignored;
    r = conn.exec("SELECT " + host::quoteIdent(columns[0].name) + "::text FROM " + table + " ORDER BY ctid", &ignored);
  }
  if (!r) {
    *error = host::hostError(kDcNotFound, "42704", "SQL0204", file + " in " + (list ? "*LIBL" : library) + " type *TBL not found.");
    return false;
  }
  seq->kind = 3;
  seq->weights.assign(65536, -1);
  for (int i = 0; i < PQntuples(r); ++i) {
    if (PQgetisnull(r, i, 0)) continue;
    for (char16_t c : fromUtf8(PQgetvalue(r, i, 0)))
      if (seq->weights[c] < 0 && c != u' ') seq->weights[c] = i;
  }
  PQclear(r);
  return true;
}

namespace {

void describeParameter(const host::ParamInfo& p, DcColumnDescriptor* out) {
  out->sqlType = static_cast<int16_t>(p.type.sqlType | (p.type.nullable ? 1 : 0));
  out->length = host::describeLength(p.type);
  out->precision = p.type.isDecimal() ? p.type.precision : 0;
  out->scale = p.type.isDecimal() ? p.type.scale : 0;
  out->ccsid = p.type.isBinary() ? kDcCcsidBinary : (p.type.isText() || p.type.isGraphic()) ? p.type.ccsid : 0;
  out->name = out->systemName = fromUtf8(p.name);
}

// Rows of a query, read through a server cursor one block at a time; cells in every conversion kind
// through the embedded host's codec, from the server's text forms.
class PgResult : public DcResultSet {
 public:
  ~PgResult() override { close(); }
  uint32_t columnCount() const override { return static_cast<uint32_t>(columns_.size()); }
  bool column(uint32_t i, DcColumnDescriptor* out) const override {
    if (i < 1 || i > columns_.size()) return false;
    host::describeInto(columns_[i - 1], nameOption_, out);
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
    const int32_t rc = host::encodeCell(v, columns_[column - 1].type, kinds_[column - 1], cells_, out);
    // A substituted character is the host's warning on the statement, as a cell's code.
    if (rc == kDcSubstituted && record_) *record_ = host::substitutionRecord();
    return rc;
  }
  // The message record of the statement, for the warnings of cells.
  void setRecord(DcMessageRecord* record) { record_ = record; }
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
  // Only described, the cursor is closed again at once. `values`: those of the query's markers.
  int32_t open(std::shared_ptr<PgConnState> conn, const std::string& sql, bool translated, bool describeOnly = false,
               const std::vector<const char*>* values = nullptr, const std::vector<Oid>* types = nullptr) {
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
    // Inside a transaction of another open query, a query that fails (such as on a table another
    // session holds) leaves that query open.
    const std::string declare = "DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + sql;
    PGresult* d = began_ ? conn_->exec(declare, &e, values, types) : conn_->execAlone(declare, &e, values, types);
    if (!d) {
      endTransaction();
      return error_ = e, e.code;
    }
    PQclear(d);
    open_ = true;
    // The description of the cursor, then its first block.
    PGresult* described = PQdescribePortal(conn_->conn, cursor_.c_str());
    if (!described || PQresultStatus(described) != PGRES_COMMAND_OK) {
      e = conn_->failureOf(described);
      close();
      return error_ = e, e.code;
    }
    describe(described);
    PQclear(described);
    applyHostTypes();
    uint32_t rowLength = 0;
    for (const auto& c : columns_) rowLength += host::describeLength(c.type) + 2;
    rowsPerBlock_ = std::clamp<uint32_t>(rowLength ? 65536 / rowLength : 1, 1, 4096);
    kinds_.assign(columns_.size(), kDcKindHost);
    if (describeOnly) {
      close();
      return kDcOk;
    }
    const int32_t first = fetch();
    if (first != kDcOk && first != kDcEndOfData) return first;
    if (first == kDcOk) scaleOfComputedDecimals();
    cells_.attributes = &conn_->attributes;
    cells_.pcCodePage = conn_->attributes.pcCodePage ? conn_->attributes.pcCodePage : codePages().ansiCodePage();
    cells_.translated = translated;
    return first;
  }
  // The description of a statement described item by item: the columns of each item's query, in order.
  void describedAs(std::vector<host::ResultColumn> columns) {
    close();
    columns_ = std::move(columns);
    applyHostTypes();
    kinds_.assign(columns_.size(), kDcKindHost);
  }
  // The host types of the statement's columns as the embedded host types them, for the columns it
  // describes from now on; empty: the server's types.
  void setHostTypes(std::vector<host::HostType> types) { hostTypes_ = std::move(types); }
  void setTranslated(bool on) { cells_.translated = on; }
  void setNameOption(uint32_t option) { nameOption_ = option; }
  const std::vector<host::ResultColumn>& columns() const { return columns_; }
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
  void applyHostTypes() {
    if (hostTypes_.size() != columns_.size()) return;
    for (size_t c = 0; c < columns_.size(); ++c) {
      columns_[c].type = hostTypes_[c];
      if (c < computedScale_.size()) computedScale_[c] = false;
    }
  }
  // A computed decimal has no declared scale on the server; its values carry the scale of the host's
  // rules for sums, differences and products: the largest of the first block gives the column's.
  void scaleOfComputedDecimals() {
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (types_[c] != 1700 || !computedScale_[c]) continue;
      uint16_t scale = 0;
      for (int r = 0; r < PQntuples(block_); ++r) {
        if (PQgetisnull(block_, r, static_cast<int>(c))) continue;
        const std::string_view v = PQgetvalue(block_, r, static_cast<int>(c));
        if (const size_t dot = v.find('.'); dot != std::string_view::npos)
          scale = std::max<uint16_t>(scale, static_cast<uint16_t>(std::min<size_t>(v.size() - dot - 1, 30)));
      }
      columns_[c].type.scale = scale;
    }
  }
  // The host type of each column from the server's type and modifier, nullability from its table.
  void describe(const PGresult* r) {
    if (!r) return;
    const int n = PQnfields(r);
    types_.clear();
    computedScale_.assign(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
      host::ResultColumn c;
      c.name = c.systemName = PQfname(r, i);
      const Oid type = PQftype(r, i);
      const int mod = PQfmod(r, i);
      // An unconstrained numeric (a sum) is the widest host decimal; a text without a length (a
      // function's result) one of any length.
      host::HostType& t = c.type;
      t = hostTypeOf(type, mod, 32000, 256);
      computedScale_[static_cast<size_t>(i)] = type == 1700 && mod < 4;
      types_.push_back(type);
      if (const Oid table = PQftable(r, i); table != InvalidOid)
        catalogType(*conn_, table, PQftablecol(r, i), &t, &c.text, &c.systemName);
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
      default: {
        v.type = 3, v.s = std::string_view(text, length);
        // A fixed-length value the server computed as text keeps the host's blanks to its length.
        const host::HostType& t = columns_[c].type;
        if ((t.sqlType == kSqlChar || t.sqlType == kSqlGraphic) && !t.isBinary() && types_[c] != 1042) {
          const size_t characters = static_cast<size_t>(std::count_if(text, text + length, [](char ch) { return (ch & 0xC0) != 0x80; }));
          if (characters < t.length) {
            *scratch = std::string(text, length) + std::string(t.length - characters, ' ');
            v.s = *scratch;
          }
        }
        return v;
      }
    }
  }

  std::shared_ptr<PgConnState> conn_;
  std::vector<host::ResultColumn> columns_;
  std::vector<Oid> types_;
  std::vector<bool> computedScale_;
  std::vector<host::HostType> hostTypes_;
  std::vector<uint32_t> kinds_;
  host::CellContext cells_;
  std::string cursor_;
  PGresult* block_ = nullptr;
  bool open_ = false, began_ = false;
  uint32_t rowsPerBlock_ = 1, nameOption_ = kDcNamesLong;
  host::SqlError error_;
  DcMessageRecord* record_ = nullptr;
};

class PgStatement : public DcStatement {
 public:
  PgStatement() { result_.setRecord(&record_); }
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;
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
    result_.setNameOption(options.nameOption);
    return render(options.text->text(), true);
  }
  int32_t describe(uint32_t) override {
    need();
    if (!prepared_) return fail(host::hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
    return ok();
  }
  int32_t prepareDescribeOpen(uint32_t, uint32_t, uint32_t, const DcSqlText& text, uint32_t nameOption) override {
    need();
    result_.setNameOption(nameOption);
    if (const int32_t rc = render(text.text())) return rc;
    if (!rendered_.query || definition_) return fail(host::hostError(kDcSqlError, "42601", "SQL0084", "Statement is not a query."));
    // A query opened at once has no values for markers: the host's answer, not the server's.
    if (!rendered_.markers.empty())
      return fail(host::hostError(kDcSqlError, "07004", "SQL0313", "Number of host variables not valid."));
    const int32_t rc = result_.open(conn_, rendered_.sql, translated_);
    if (rc == kDcEndOfData) {
      lastCode_ = kDcEndOfData;
      record_ = host::endOfDataRecord();
      return kDcEndOfData;
    }
    if (rc != kDcOk) return fail(result_.error());
    return ok();
  }
  int32_t execute(uint32_t, uint32_t, uint32_t, uint32_t) override {
    need();
    if (!prepared_) return fail(host::hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
    if (rendered_.insert || !params_.empty())
      return fail(host::hostError(kDcSqlError, "07004", "SQL0313", "Number of host variables not valid."));
    host::SqlError e;
    changes_ = 0;
    if (definition_) {
      if (!runDefinition(*conn_, text_, &e, [this](std::string_view query, std::string* sql, std::vector<host::ResultColumn>* columns,
                                                 host::SqlError* error) { return describeQuery(query, sql, columns, error); }))
        return fail(e);
      ++conn_->generation;
      return ok();
    }
    // Prepared before the overrides or members changed: the table references are looked up again.
    if (generation_ != conn_->generation)
      if (const int32_t rc = render(fromUtf8(text_))) return rc;
    if (!rendered_.table) {
      PGresult* r = conn_->execAlone(rendered_.sql, &e);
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
  uint32_t parameterCount() const override { return prepared_ ? static_cast<uint32_t>(params_.size()) : 0; }
  uint32_t parameterRowLength() const override {
    uint32_t n = 0;
    for (const auto& p : params_) n += host::describeLength(p.type);
    return prepared_ ? n : 0;
  }
  // Described as the embedded host describes a statement's parameters.
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override {
    if (!prepared_ || i < 1 || i > params_.size()) return false;
    const host::ParamInfo& p = params_[i - 1];
    host::describeInto(host::ResultColumn{p.name, p.name.substr(0, 10), "", p.type}, kDcNamesLong, out);
    return true;
  }
  DcMessageRecord messageRecord() const override { return record_; }

  // For the parameter block of the statement.
  const std::vector<host::ParamInfo>& params() const { return params_; }
  const MarkedInsert* insert() const { return prepared_ && rendered_.insert ? &*rendered_.insert : nullptr; }
  bool markedQuery() const { return prepared_ && rendered_.query && !rendered_.markers.empty(); }
  // An UPDATE, DELETE or INSERT with markers that is no MarkedInsert: each row of a block runs it.
  bool markedChange() const { return prepared_ && !rendered_.query && !rendered_.insert && !rendered_.markers.empty(); }
  const std::string& sql() const { return rendered_.sql; }
  // The server types of the markers where the server cannot tell them itself; empty: its own.
  const std::vector<Oid>* markerTypes() const { return markerOids_.empty() ? nullptr : &markerOids_; }
  // Renders the statement again when the connection's overrides or members changed since.
  int32_t refresh() { return generation_ == conn_->generation ? 0 : render(fromUtf8(text_)); }
  // Opens the prepared query with the values of its markers (null: a null value).
  int32_t openWith(const std::vector<const char*>& values) {
    need();
    if (generation_ != conn_->generation)
      if (const int32_t rc = render(fromUtf8(text_))) return rc;
    if (values.size() != params_.size())
      return fail(host::hostError(kDcSqlError, "07001", "SQL0313", "Number of host variables not valid."));
    const int32_t rc = result_.open(conn_, rendered_.sql, translated_, false, &values, markerTypes());
    if (rc == kDcEndOfData) {
      lastCode_ = kDcEndOfData;
      record_ = host::endOfDataRecord();
      return kDcEndOfData;
    }
    return rc == kDcOk ? ok() : fail(result_.error());
  }
  // The table the marked INSERT writes: through the connection's overrides as they are now.
  // Looked up again only when the connection's overrides or members changed since.
  bool target(std::string* table, host::SqlError* e) {
    if (targetGeneration_ == conn_->generation && !target_.empty()) return *table = target_, true;
    const MarkedInsert& m = *rendered_.insert;
    const int found = tableFor(*conn_, m.library, m.file, table, e);
    if (found < 0) return false;
    if (found == 0) *table = (m.library.empty() ? "" : host::quoteIdent(m.library) + ".") + host::quoteIdent(m.file);
    target_ = *table;
    targetGeneration_ = conn_->generation;
    return true;
  }
  const std::shared_ptr<PgConnState>& connection() const { return conn_; }
  bool translated() const { return translated_; }
  int32_t succeeded(uint64_t rows) {
    changes_ = rows;
    return ok();
  }
  int32_t failed(const host::SqlError& e) { return fail(e); }

 private:
  // `describe`: a query is described now (a prepare); else it is opened next.
  int32_t render(std::u16string_view text, bool describe = false) {
    host::SqlError e;
    prepared_ = definition_ = false;
    params_.clear();
    markerOids_.clear();
    result_.setHostTypes({});
    text_ = toUtf8(text);
    target_.clear();
    generation_ = conn_->generation;
    if (!checkStatement(text_, &e)) return fail(e);
    if (isDefinition(text_)) {
      rendered_ = Rendered{};
      prepared_ = definition_ = true;
      return ok();
    }
    files_.clear();
    const ColumnTypes types = columnTypes();
    const TableNames names = tableNames();
    host::SortSequence sequence;
    host::SqlError missing;
    sortSequenceOf(*conn_, conn_->attributes, &sequence, &missing);
    // The types of the columns, markers and function arguments as the embedded host's translator gives them.
    host::Plan plan;
    ArgumentTypes arguments;
    const FileLookup files = [this](const std::string& library, const std::string& file, host::FileInfo* out, host::SqlError* error) {
      return lookUp(library, file, out, error);
    };
    const bool planned = hostPlan(*conn_, text_, files, &plan, &arguments);
    if (!renderSql(text_, &rendered_, &e, types, &conn_->attributes, &sequence, names, planned ? &arguments : nullptr))
      return fail(e);
    const bool typed = planned && !rendered_.insert;
    if (typed && plan.kind == host::PlanKind::Query) {
      std::vector<host::HostType> columns;
      for (const auto& c : plan.columns) columns.push_back(c.type);
      result_.setHostTypes(std::move(columns));
    }
    if (rendered_.insert) {
      // The parameters are the target's columns, described as a query on them describes them.
      const MarkedInsert& m = *rendered_.insert;
      std::string cols, table;
      for (const auto& c : m.columns) cols += (cols.empty() ? "" : ", ") + host::quoteIdent(c);
      if (!target(&table, &e)) return fail(e);
      PgResult probe;
      const int32_t rc = probe.open(conn_, "SELECT " + (cols.empty() ? std::string("*") : cols) + " FROM " + table + " WHERE false", true);
      if (rc != kDcEndOfData && rc != kDcOk) return fail(probe.error());
      for (const auto& c : probe.columns()) params_.push_back({c.type, c.name, std::nullopt});
      if (params_.size() != m.markers)
        return fail(host::hostError(kDcSqlError, "42802", "SQL0117", "Statement inserts wrong number of values."));
    } else if (!rendered_.markers.empty() && !describeMarkers(typed ? &plan.params : nullptr, &e)) {
      return fail(e);
    }
    if (rendered_.query && describe) {
      // A prepared query is described at once, as the host describes it; its markers as nulls.
      const std::vector<const char*> nulls(rendered_.markers.size(), nullptr);
      if (result_.open(conn_, rendered_.sql, translated_, true, nulls.empty() ? nullptr : &nulls, markerTypes())) return fail(result_.error());
    }
    prepared_ = true;
    return ok();
  }
  // The parameters of a statement's markers: as the embedded host types them (`typed`, its plan's),
  // else the type of the column a marker is compared with, else the type the server gives it when it
  // prepares the statement. The server is told the host's types of markers that are no text, and of
  // text where it cannot tell a marker's type itself.
  bool describeMarkers(const std::vector<host::ParamInfo>* typed, host::SqlError* e) {
    const bool hostTyped = typed && typed->size() == rendered_.markers.size();
    conn_->check();
    if (hostTyped)
      for (const auto& marker : *typed) markerOids_.push_back(marker.type.isText() && !marker.type.isBinary() ? 0 : serverOid(marker.type));
    auto prepare = [&] {
      return PQprepare(conn_->conn, "", rendered_.sql.c_str(), static_cast<int>(markerOids_.size()),
                       markerOids_.empty() ? nullptr : markerOids_.data());
    };
    PGresult* p = prepare();
    if (hostTyped && p && PQresultStatus(p) != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(p, PG_DIAG_SQLSTATE);
      if (state && std::string_view(state) == "42P18") {  // a type the server cannot determine
        PQclear(p);
        for (Oid& oid : markerOids_)
          if (oid == 0) oid = 25;
        p = prepare();
      }
    }
    if (!p || PQresultStatus(p) != PGRES_COMMAND_OK) return *e = conn_->failureOf(p), false;
    PQclear(p);
    PGresult* d = PQdescribePrepared(conn_->conn, "");
    if (!d || PQresultStatus(d) != PGRES_COMMAND_OK) return *e = conn_->failureOf(d), false;
    for (size_t k = 0; k < rendered_.markers.size(); ++k) {
      if (hostTyped) {
        params_.push_back((*typed)[k]);
        continue;
      }
      const auto& column = rendered_.markers[k];
      const Oid type = static_cast<int>(k) < PQnparams(d) ? PQparamtype(d, static_cast<int>(k)) : InvalidOid;
      params_.push_back({column ? *column : hostTypeOf(type, -1), "", std::nullopt});
    }
    PQclear(d);
    return true;
  }
  // The server's type of a value of the host type: text for character data.
  static Oid serverOid(const host::HostType& t) {
    switch (t.sqlType) {
      case kSqlSmallint: return 21;
      case kSqlInteger: return 23;
      case kSqlBigint: return 20;
      case kSqlFloat: return t.length == 4 ? 700 : 701;
      case kSqlDecimal: case kSqlNumeric: case kSqlDecfloat: return 1700;
      case kSqlDate: return 1082;
      case kSqlTime: return 1083;
      case kSqlTimestamp: return 1114;
      default: return t.isBinary() ? 17 : 25;
    }
  }
  // The columns and server tables of the tables a statement names, from the server's catalog, each
  // looked up once while the statement is rendered.
  ColumnTypes columnTypes() {
    return [this](const std::string& library, const std::string& file, const std::vector<std::string>& columns) {
      host::FileInfo f;
      host::SqlError ignored;
      return lookUp(library, file, &f, &ignored) ? columnsOf(f, columns) : std::vector<NamedType>{};
    };
  }
  bool lookUp(const std::string& library, const std::string& file, host::FileInfo* out, host::SqlError* e) {
    auto [it, added] = files_.try_emplace({library, file});
    if (added) it->second.found = hostFile(*conn_, library, file, &it->second.file, &it->second.error);
    if (!it->second.found) return *e = it->second.error, false;
    *out = it->second.file;
    return true;
  }
  TableNames tableNames() {
    return [this](const std::string& library, const std::string& file, std::string* server, host::SqlError* error) {
      return tableFor(*conn_, library, file, server, error);
    };
  }
  // A query of a definition (a view's), rendered and described as a prepared query is.
  bool describeQuery(std::string_view query, std::string* sql, std::vector<host::ResultColumn>* columns, host::SqlError* e) {
    Rendered r;
    if (!renderSql(query, &r, e, columnTypes(), &conn_->attributes, nullptr, tableNames())) return false;
    if (!r.query) return *e = host::hostError(kDcSqlError, "42601", "SQL0104", "Token AS was not valid."), false;
    PgResult probe;
    if (probe.open(conn_, r.sql, translated_, true)) return *e = probe.error(), false;
    *sql = r.sql;
    *columns = probe.columns();
    return true;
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
  std::string text_, target_;
  uint64_t generation_ = 0, targetGeneration_ = 0;
  std::vector<host::ParamInfo> params_;
  std::vector<Oid> markerOids_;
  struct Looked {
    bool found = false;
    host::FileInfo file;
    host::SqlError error;
  };
  std::map<std::pair<std::string, std::string>, Looked> files_;  // while the statement is rendered
  bool prepared_ = false, translated_ = true, definition_ = false;
  uint64_t changes_ = 0;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
};

// Rows of parameter values for a marked INSERT; each execution is one transaction (a savepoint inside
// the caller's), sent as multi-row INSERT statements. Values are taken in every conversion kind by the
// embedded host's codec, into the stored forms the server reads.
class PgParameterBlock : public DcParameterBlock {
 public:
  int32_t attach(DcStatement& statement, uint32_t) override {
    auto* s = dynamic_cast<PgStatement*>(statement.implementation());
    if (!s || !s->attached()) throw DcException(kDcNotOpen);
    stmt_ = s;
    if (!s->insert() && !s->markedQuery() && !s->markedChange())
      return s->failed(host::hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
    params_ = s->params();
    kinds_.assign(params_.size(), kDcKindHost);
    values_.assign(static_cast<size_t>(rowsPerBlock_) * params_.size(), host::ParamValue{});
    rowCount_ = 0;
    return s->succeeded(0);
  }
  int32_t setRowsPerBlock(uint32_t rows) override {
    if (rows == 0 || rows > 32767) return kDcBadArgument;
    rowsPerBlock_ = rows;
    values_.assign(static_cast<size_t>(rowsPerBlock_) * params_.size(), host::ParamValue{});
    return kDcOk;
  }
  uint32_t rowsPerBlock() const override { return rowsPerBlock_; }
  uint32_t parameterCount() const override { return static_cast<uint32_t>(params_.size()); }
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override {
    if (i < 1 || i > params_.size()) return false;
    describeParameter(params_[i - 1], out);
    return true;
  }
  int32_t setParameterType(uint32_t i, uint32_t kind) override {
    if (i < 1 || i > params_.size()) return kDcBadArgument;
    kinds_[i - 1] = kind;
    return kDcOk;
  }
  int32_t setValue(uint32_t row, uint32_t column, const void* bytes, uint32_t length) override {
    int32_t rc;
    host::ParamValue* v = slot(row, column, &rc);
    if (!v) return rc;
    const PgConnState& c = *stmt_->connection();
    host::CellContext cells;
    cells.attributes = &c.attributes;
    cells.pcCodePage = c.attributes.pcCodePage ? c.attributes.pcCodePage : codePages().ansiCodePage();
    cells.translated = stmt_->translated();
    return host::decodeParam(static_cast<const uint8_t*>(bytes), length, params_[column - 1].type, kinds_[column - 1], cells, v);
  }
  int32_t setNull(uint32_t row, uint32_t column, uint32_t) override {
    int32_t rc;
    host::ParamValue* v = slot(row, column, &rc);
    if (!v) return rc;
    if (!params_[column - 1].type.nullable) {
      v->kind = host::ParamValue::Refused;
      v->code = kDcValueError;
      return kDcValueError;
    }
    v->kind = host::ParamValue::Null;
    return kDcOk;
  }
  int32_t setDefault(uint32_t row, uint32_t column, uint32_t) override {
    int32_t rc;
    host::ParamValue* v = slot(row, column, &rc);
    if (!v) return rc;
    v->kind = host::ParamValue::Default;
    return kDcOk;
  }
  void setRowCount(uint32_t rows) override { rowCount_ = rows; }
  uint32_t rowCount() const override { return rowCount_; }
  int32_t reset() override {
    for (auto& v : values_) v = host::ParamValue{};
    rowCount_ = 0;
    return kDcOk;
  }
  int32_t execute(uint32_t) override;

 private:
  host::ParamValue* slot(uint32_t row, uint32_t column, int32_t* rc) {
    if (!stmt_) throw DcException(kDcNotOpen);
    if (row < 1 || row > rowsPerBlock_ || column < 1 || column > params_.size()) {
      *rc = kDcBadArgument;
      return nullptr;
    }
    *rc = kDcOk;
    return &values_[static_cast<size_t>(row - 1) * params_.size() + (column - 1)];
  }
  // A prepared query with markers: opened with the values of the block's first row.
  int32_t openQuery();
  // The server's texts of the values of row `row` into *texts, pointed to by *values (null: a null
  // value, and a default without `defaults`, the column defaults); false with *e for a value that is
  // missing or was refused.
  bool rowValues(uint32_t row, const std::vector<std::optional<std::string>>* defaults, std::vector<std::string>* texts,
                 std::vector<const char*>* values, host::SqlError* e) const;
  // The column defaults of the markers that stand for a column's value, as the server's texts.
  bool columnDefaults(std::vector<std::optional<std::string>>* out, host::SqlError* e);
  // Runs the marked change once for each row of the block; false with *e (its row named) on a failure.
  bool changeRows(host::SqlError* e);
  // Inserts rows [from, to) into `table` in one statement; false with *e filled on a failure.
  bool insertRows(const std::string& table, uint32_t from, uint32_t to, host::SqlError* e);

  PgStatement* stmt_ = nullptr;
  std::vector<host::ParamInfo> params_;
  std::vector<uint32_t> kinds_;
  std::vector<host::ParamValue> values_;
  uint32_t rowsPerBlock_ = 1, rowCount_ = 0;
};

// The server's text of a stored value: times and timestamps in its own separators.
std::string serverText(const host::ParamValue& v, const host::HostType& t) {
  if (v.kind == host::ParamValue::Int) return std::to_string(v.i);
  if (v.kind == host::ParamValue::Real) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v.d);
    return buf;
  }
  std::string s = v.s;
  if (t.sqlType == kSqlTime && s.size() >= 8) s[2] = ':', s[5] = ':';
  if (t.sqlType == kSqlTimestamp && s.size() >= 19) s[10] = ' ', s[13] = ':', s[16] = ':';
  return s;
}

bool PgParameterBlock::insertRows(const std::string& table, uint32_t from, uint32_t to, host::SqlError* e) {
  const size_t n = params_.size();
  std::string sql = "INSERT INTO " + table;
  if (!stmt_->insert()->columns.empty()) {
    sql += " (";
    for (size_t k = 0; k < n; ++k) sql += (k ? ", " : "") + host::quoteIdent(params_[k].name);
    sql += ")";
  }
  sql += " VALUES ";
  std::vector<std::string> texts;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  texts.reserve(static_cast<size_t>(to - from) * n);
  for (uint32_t r = from; r < to; ++r) {
    sql += r == from ? "(" : ", (";
    for (size_t k = 0; k < n; ++k) {
      const host::ParamValue& v = values_[static_cast<size_t>(r) * n + k];
      if (k) sql += ", ";
      if (v.kind == host::ParamValue::Default) {
        sql += "DEFAULT";
        continue;
      }
      sql += "$" + std::to_string(values.size() + 1);
      if (v.kind == host::ParamValue::Null) {
        values.push_back(nullptr), lengths.push_back(0), formats.push_back(0);
      } else if (v.kind == host::ParamValue::Blob) {
        values.push_back(v.s.data()), lengths.push_back(static_cast<int>(v.s.size())), formats.push_back(1);
      } else {
        texts.push_back(serverText(v, params_[k].type));
        values.push_back(texts.back().c_str()), lengths.push_back(0), formats.push_back(0);
      }
    }
    sql += ")";
  }
  PgConnState& c = *stmt_->connection();
  c.check();
  PGresult* res = PQexecParams(c.conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), 0);
  if (res && PQresultStatus(res) == PGRES_COMMAND_OK) {
    PQclear(res);
    return true;
  }
  *e = c.failureOf(res);
  return false;
}

bool PgParameterBlock::rowValues(uint32_t row, const std::vector<std::optional<std::string>>* defaults,
                                 std::vector<std::string>* texts, std::vector<const char*>* values, host::SqlError* e) const {
  const size_t n = params_.size();
  texts->assign(n, std::string());
  values->assign(n, nullptr);
  for (size_t k = 0; k < n; ++k) {
    const host::ParamValue& v = values_[static_cast<size_t>(row) * n + k];
    if (v.kind == host::ParamValue::Default && defaults && (*defaults)[k]) {
      (*texts)[k] = *(*defaults)[k];
    } else if (v.kind == host::ParamValue::Null || v.kind == host::ParamValue::Default) {
      continue;
    } else if (v.kind == host::ParamValue::Unset || v.kind == host::ParamValue::Refused) {
      return *e = host::missingValue(v, row, k), false;
    } else if (v.kind == host::ParamValue::Blob) {
      static const char* digits = "0123456789abcdef";
      (*texts)[k] = "\\x";
      for (unsigned char ch : v.s) (*texts)[k] += digits[ch >> 4], (*texts)[k] += digits[ch & 15];
    } else {
      (*texts)[k] = serverText(v, params_[k].type);
    }
    (*values)[k] = (*texts)[k].c_str();
  }
  return true;
}

int32_t PgParameterBlock::openQuery() {
  if (rowCount_ != 1) return stmt_->failed(host::hostError(kDcBadArgument, "07002", "SQL0313", "A query is opened with one row of values."));
  std::vector<std::string> texts;
  std::vector<const char*> values;
  host::SqlError e;
  if (!rowValues(0, nullptr, &texts, &values, &e)) return stmt_->failed(e);
  return stmt_->openWith(values);
}

bool PgParameterBlock::columnDefaults(std::vector<std::optional<std::string>>* out, host::SqlError* e) {
  out->assign(params_.size(), std::nullopt);
  PgConnState& c = *stmt_->connection();
  for (size_t k = 0; k < params_.size(); ++k) {
    if (!params_[k].defaultSql) continue;
    bool used = false;
    for (uint32_t r = 0; r < rowCount_ && !used; ++r)
      used = values_[static_cast<size_t>(r) * params_.size() + k].kind == host::ParamValue::Default;
    if (!used) continue;
    // The server's own expression of the default, from its catalog.
    PGresult* d = c.exec("SELECT (" + *params_[k].defaultSql + ")::text", e);
    if (!d) return false;
    if (PQntuples(d) == 1 && !PQgetisnull(d, 0, 0)) (*out)[k] = PQgetvalue(d, 0, 0);
    PQclear(d);
  }
  return true;
}

bool PgParameterBlock::changeRows(host::SqlError* e) {
  std::vector<std::optional<std::string>> defaults;
  if (!columnDefaults(&defaults, e)) return false;
  PgConnState& c = *stmt_->connection();
  std::vector<std::string> texts;
  std::vector<const char*> values;
  for (uint32_t r = 0; r < rowCount_; ++r) {
    if (!rowValues(r, &defaults, &texts, &values, e)) return false;
    PGresult* x = c.exec(stmt_->sql(), e, &values, stmt_->markerTypes());
    if (!x) {
      e->text = "Row " + std::to_string(r + 1) + ": " + e->text;
      return false;
    }
    PQclear(x);
  }
  return true;
}

int32_t PgParameterBlock::execute(uint32_t) {
  if (!stmt_) throw DcException(kDcNotOpen);
  PgConnState& c = *stmt_->connection();
  c.check();
  if (stmt_->markedQuery()) return openQuery();
  if (rowCount_ == 0) return stmt_->succeeded(0);
  if (rowCount_ > rowsPerBlock_)
    return stmt_->failed(host::hostError(kDcBadArgument, "07002", "SQL0313", "More rows than the block holds."));
  host::SqlError e;
  // The override made before the first insert replaces the member: its old rows go with the first
  // block, in the block's own transaction, so a block that fails leaves them as they were.
  std::string replaced, table;
  if (c.pending.set) {
    const host::PendingOverride p = c.pending;
    c.pending.set = false;
    if (!applyOverride(c, p.file, p.library, p.file, p.member, &e)) return stmt_->failed(e);
    replaced = c.overrides[p.file].storage;
  }
  const bool change = stmt_->markedChange();
  if (change) {
    if (const int32_t rc = stmt_->refresh()) return rc;
    if (!stmt_->markedChange() || stmt_->params().size() != params_.size())
      return stmt_->failed(host::hostError(kDcSqlError, "07001", "SQL0313", "Number of host variables not valid."));
  } else if (!stmt_->target(&table, &e)) {
    return stmt_->failed(e);
  }
  const size_t n = params_.size();
  for (uint32_t r = 0; r < rowCount_; ++r)
    for (size_t k = 0; k < n; ++k) {
      const host::ParamValue& v = values_[static_cast<size_t>(r) * n + k];
      if (v.kind == host::ParamValue::Unset || v.kind == host::ParamValue::Refused) return stmt_->failed(host::missingValue(v, r, k));
    }
  const bool outer = PQtransactionStatus(c.conn) == PQTRANS_IDLE;
  PGresult* b = c.exec(outer ? "BEGIN" : "SAVEPOINT hcy_block", &e);
  if (!b) return stmt_->failed(e);
  PQclear(b);
  auto rollback = [&] {
    if (PQstatus(c.conn) == CONNECTION_OK)
      PQclear(PQexec(c.conn, outer ? "ROLLBACK" : "ROLLBACK TO hcy_block; RELEASE hcy_block"));
  };
  if (!replaced.empty()) {
    b = c.exec("DELETE FROM " + replaced, &e);
    if (!b) {
      rollback();
      return stmt_->failed(e);
    }
    PQclear(b);
  }
  if (change) {
    bool done = false;
    try {
      done = changeRows(&e);
    } catch (...) {
      rollback();
      throw;
    }
    if (!done) {
      rollback();
      return stmt_->failed(e);
    }
  }
  // A statement holds at most 65535 parameters.
  const uint32_t perStatement = static_cast<uint32_t>(std::max<size_t>(1, 65535 / std::max<size_t>(n, 1)));
  try {
    for (uint32_t r = 0; !change && r < rowCount_; r += perStatement) {
      const uint32_t end = std::min(rowCount_, r + perStatement);
      if (insertRows(table, r, end, &e)) continue;
      // The first failing row, for the message: the rows one by one, inside a savepoint.
      rollback();
      b = c.exec(outer ? "BEGIN" : "SAVEPOINT hcy_block", &e);
      if (b) PQclear(b);
      host::SqlError rowError = e;
      for (uint32_t k = 0; k < rowCount_; ++k)
        if (!insertRows(table, k, k + 1, &rowError)) {
          rowError.text = "Row " + std::to_string(k + 1) + ": " + rowError.text;
          break;
        }
      rollback();
      return stmt_->failed(rowError);
    }
  } catch (...) {
    rollback();
    throw;
  }
  b = c.exec(outer ? "COMMIT" : "RELEASE hcy_block", &e);
  if (!b) {
    rollback();
    return stmt_->failed(e);
  }
  PQclear(b);
  return stmt_->succeeded(rowCount_);
}

}  // namespace

std::unique_ptr<DcParameterBlock> newParameterBlock() { return std::make_unique<PgParameterBlock>(); }

std::unique_ptr<DcStatement> newStatement() { return std::make_unique<PgStatement>(); }
bool isServerStatement(const DcStatement& statement) { return dynamic_cast<const PgStatement*>(&statement) != nullptr; }

}  // namespace hcy::pghost
