#include <algorithm>
#include <cstring>

#include "platform/utf.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"

namespace hcy::host {

// ---- result sets ------------------------------------------------------------------------------------

void describeInto(const ResultColumn& c, uint32_t nameOption, DcColumnDescriptor* out) {
  const HostType& t = c.type;
  // The low bit of the reported type marks a nullable column: a type of 496 is reported as 497
  // when nulls are allowed.
  out->sqlType = static_cast<int16_t>(t.sqlType | (t.nullable ? 1 : 0));
  out->length = describeLength(t);
  // Precision counts decimal digits, except for floats, where it counts mantissa bits: 24 for 4
  // bytes, 53 for 8. Types without a precision report 0.
  out->precision = t.isDecimal() || t.sqlType == kSqlDecfloat ? t.precision
                   : t.sqlType == kSqlSmallint ? 5 : t.sqlType == kSqlInteger ? 10 : t.sqlType == kSqlBigint ? 19
                   : t.sqlType == kSqlFloat ? (t.length == 4 ? 24 : 53) : 0;
  out->scale = t.isDecimal() ? t.scale : 0;
  out->ccsid = t.isBinary() ? kDcCcsidBinary : t.isGraphic() ? t.ccsid : t.isText() ? t.ccsid : t.isDateTime() ? kJobCcsid : 0;
  out->systemName = fromUtf8(c.systemName);
  out->name = nameOption == kDcNamesSystem ? out->systemName : fromUtf8(c.name);
  out->text = fromUtf8(c.text);
}


void ResultSetImpl::reset(std::shared_ptr<ConnState> conn, std::vector<ResultColumn> columns, uint32_t nameOption, bool translated) {
  // Leaves the set without a cursor and marked done, so fetch() answers end of data until a cursor
  // is set and open() is called. Kinds and the cached cell context go too, as they belong to the
  // former columns and connection.
  conn_ = std::move(conn);
  cellsReady_ = false;
  kindsSet_ = encodedBlock_ = false;
  columns_ = std::move(columns);
  kinds_.assign(columns_.size(), kDcKindHost);
  nameOption_ = nameOption;
  translated_ = translated;
  cursor_ = nullptr;
  done_ = true;
  rows_ = 0;
  cells_.clear();
  arena_.clear();
  rowDataOrder_.clear();
  uint32_t rowLength = 0;
  for (const auto& c : columns_) rowLength += describeLength(c.type) + 2;
  // Aims at about 64 KB per block. An INTEGER and a VARCHAR(100) give 4 + 2 + 102 + 2 = 110 bytes,
  // so 595 rows; very short rows stop at 4096, and a very long row still gets a block of one.
  rowsPerBlock_ = std::clamp<uint32_t>(rowLength ? 65536 / rowLength : 1, 1, 4096);
}

bool ResultSetImpl::column(uint32_t i, DcColumnDescriptor* out) const {
  if (i < 1 || i > columns_.size()) return false;
  describeInto(columns_[i - 1], nameOption_, out);
  return true;
}

int32_t ResultSetImpl::setColumnType(uint32_t i, uint32_t kind, uint32_t) {
  if (i < 1 || i > columns_.size()) return kDcBadArgument;
  switch (kind) {
    case kDcKindPcText: case kDcKindUtf16: case kDcKindInt64: case kDcKindFloat4: case kDcKindFloat8:
    case kDcKindHost: case kDcKindDefault:
      kinds_[i - 1] = kind;
      // Switches later fetches to fetchEncoded() until reset(), even if the kinds go back to
      // kDcKindHost. A raw block in memory follows the new kind at once, since cell() encodes it
      // on demand; an encoded block keeps its old form.
      kindsSet_ = true;
      return kDcOk;
    default:
      return kDcBadArgument;
  }
}

// Fetches the first block. A failed step is also returned as kDcEndOfData, so the caller must look
// at lastCode() to tell it from an empty result.
int32_t ResultSetImpl::open() {
  done_ = cursor_ == nullptr;
  return fetch() == kDcOk ? kDcOk : kDcEndOfData;
}

// Rewinds the SQLite statement without finalizing it, because StmtState owns it. With rows_ at 0,
// cell() and rowData() refuse the rows of the old block.
void ResultSetImpl::close() {
  if (cursor_) sqlite3_reset(cursor_);
  cursor_ = nullptr;
  done_ = true;
  rows_ = 0;
}

// Fills the set from strings instead of a cursor, as one single block that the next fetch()
// discards. Short rows are filled up with empty strings, which read as 0 in integer columns.
// cell() finds these rows only while encodedBlock_ is false, as reset() leaves it.
void ResultSetImpl::setRows(const std::vector<std::vector<std::string>>& rows) {
  cells_.clear();
  arena_.clear();
  size_t total = 0;
  for (const auto& r : rows)
    for (const auto& v : r) total += v.size();
  arena_.reserve(total);
  for (const auto& r : rows) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      Cell cell{};
      const std::string& v = c < r.size() ? r[c] : std::string();
      cell.type = columns_[c].type.isInteger() ? SQLITE_INTEGER : SQLITE_TEXT;
      if (cell.type == SQLITE_INTEGER) {
        cell.i = std::atoll(v.c_str());
      } else {
        cell.offset = arena_.size();
        cell.length = static_cast<uint32_t>(v.size());
        arena_ += v;
      }
      cells_.push_back(cell);
    }
  }
  rows_ = static_cast<uint32_t>(rows.size());
  cursor_ = nullptr;
  done_ = true;
}

int32_t ResultSetImpl::fetch() {
  // After the end has been reported the statement must not be stepped again, since sqlite3_step()
  // would start it over from the first row.
  if (done_ || !cursor_) {
    rows_ = 0;
    cells_.clear();
    return lastCode_ = kDcEndOfData;
  }
  conn_->check();
  const size_t n = columns_.size();
  // The form is fixed for the whole block here, so cell() still reads it correctly if
  // setColumnType() is called before the next fetch.
  encodedBlock_ = kindsSet_;
  if (encodedBlock_) return fetchEncoded();
  cells_.resize(static_cast<size_t>(rowsPerBlock_) * n);
  arena_.clear();
  uint32_t r = 0;
  while (r < rowsPerBlock_) {
    const int got = step();
    if (got < 0) return lastCode_;
    if (got == 0) break;
    Cell* row = &cells_[static_cast<size_t>(r) * n];
    for (size_t c = 0; c < n; ++c) {
      Cell& cell = row[c];
      sqlite3_value* value = sqlite3_column_value(cursor_, static_cast<int>(c));
      cell.type = sqlite3_value_type(value);
      switch (cell.type) {
        case SQLITE_INTEGER: cell.i = sqlite3_value_int64(value); break;
        case SQLITE_FLOAT: cell.d = sqlite3_value_double(value); break;
        case SQLITE_TEXT: case SQLITE_BLOB: {
          // The text call has to come before sqlite3_value_bytes(), as it may convert the value
          // and change its byte count. The bytes are copied because SQLite's pointer does not
          // outlive the next step, and the cell keeps an offset because the arena can move as it
          // grows.
          const void* p = cell.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
          cell.length = static_cast<uint32_t>(sqlite3_value_bytes(value));
          cell.offset = arena_.size();
          arena_.append(static_cast<const char*>(p), cell.length);
          break;
        }
        default: break;
      }
    }
    ++r;
  }
  rows_ = r;
  cells_.resize(static_cast<size_t>(r) * n);
  // A result that ends exactly on a block limit needs one more fetch, which finds no row and
  // reports the end.
  if (r == 0) return lastCode_ = kDcEndOfData;
  return lastCode_ = kDcOk;
}

// Returns 1 for a row, 0 at the end and -1 on failure. The last two set done_; a failure also
// empties the block and stores error_ and lastCode_, so the fetch loops can simply return.
int ResultSetImpl::step() {
  const int rc = sqlite3_step(cursor_);
  if (rc == SQLITE_ROW) return 1;
  done_ = true;
  if (rc == SQLITE_DONE) return 0;
  error_ = conn_->failure(rc);
  rows_ = 0;
  lastCode_ = error_.code;
  return -1;
}

// Encodes while stepping, so values pass from SQLite's memory straight into encodeCell() without a
// copy in the arena. The views in v are good only until the next step.
int32_t ResultSetImpl::fetchEncoded() {
  const size_t n = columns_.size();
  if (!cellsReady_) {
    cellContext_ = conn_ ? conn_->cells(translated_) : CellContext{};
    cellsReady_ = true;
  }
  encodedCells_.resize(static_cast<size_t>(rowsPerBlock_) * n);
  size_t used = 0;  // bytes of this block's cells; the buffer keeps its size from block to block
  uint32_t r = 0;
  while (r < rowsPerBlock_) {
    const int got = step();
    if (got < 0) return lastCode_;
    if (got == 0) break;
    Encoded* row = &encodedCells_[static_cast<size_t>(r) * n];
    for (size_t c = 0; c < n; ++c) {
      sqlite3_value* value = sqlite3_column_value(cursor_, static_cast<int>(c));
      RawValue v;
      v.type = sqlite3_value_type(value);
      switch (v.type) {
        case SQLITE_INTEGER: v.i = sqlite3_value_int64(value); break;
        case SQLITE_FLOAT: v.d = sqlite3_value_double(value); break;
        case SQLITE_TEXT:
          v.s = std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(value)), static_cast<size_t>(sqlite3_value_bytes(value)));
          break;
        case SQLITE_BLOB:
          v.s = std::string_view(static_cast<const char*>(sqlite3_value_blob(value)), static_cast<size_t>(sqlite3_value_bytes(value)));
          break;
        default: break;
      }
      CellOut out{encoded_, used};
      const int32_t code = encodeCell(v, columns_[c].type, kinds_[c], cellContext_, &out);
      // The code of each cell is kept for cell() to return, so a value that cannot be encoded does
      // not end the fetch. Cells of 4 and 10 bytes get offsets 0 and 4, and the next one starts at
      // 14.
      row[c] = Encoded{static_cast<uint32_t>(used), out.length, code, out.null};
      used += out.length;
    }
    ++r;
  }
  rows_ = r;
  if (r == 0) return lastCode_ = kDcEndOfData;
  return lastCode_ = kDcOk;
}

// Checks no range, so callers do that first. Cells lie row by row: with 5 columns, row 2, column 3
// is at 1 * 5 + 2 = 7. Text points into arena_ and is valid until the arena is next cleared or
// refilled.
RawValue ResultSetImpl::raw(uint32_t row, uint32_t column) const {
  const Cell& c = cells_[static_cast<size_t>(row - 1) * columns_.size() + (column - 1)];
  RawValue v;
  v.type = c.type;
  if (c.type == SQLITE_INTEGER) v.i = c.i;
  else if (c.type == SQLITE_FLOAT) v.d = c.d;
  else if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) v.s = std::string_view(arena_.data() + c.offset, c.length);
  return v;
}

int32_t ResultSetImpl::cell(uint32_t row, uint32_t column, DcCell* out) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_.size()) {
    out->length = 0;
    out->null = false;
    return row > rows_ && column >= 1 && column <= columns_.size() ? kDcEndOfData : kDcBadArgument;
  }
  if (encodedBlock_) {
    const Encoded& e = encodedCells_[static_cast<size_t>(row - 1) * columns_.size() + (column - 1)];
    out->view = encoded_.data() + e.offset;
    out->length = e.length;
    out->null = e.null;
    return e.code == kDcSubstituted ? noteWarning(e.code) : e.code;
  }
  if (!cellsReady_) {
    cellContext_ = conn_ ? conn_->cells(translated_) : CellContext{};
    cellsReady_ = true;
  }
  return noteWarning(encodeCell(raw(row, column), columns_[column - 1].type, kinds_[column - 1], cellContext_, out));
}

int32_t ResultSetImpl::noteWarning(int32_t code) {
  if (code == kDcSubstituted && record_) *record_ = substitutionRecord();
  return code;
}

// Builds one row as a host record, each column padded with zeros to its describeLength(). A null
// becomes zeros and is not marked in the record. An encoded block has no raw cells to work from
// and gives an empty result.
std::vector<uint8_t> ResultSetImpl::rowData(uint32_t row) {
  std::vector<uint8_t> out;
  if (row < 1 || row > rows_ || encodedBlock_) return out;
  const CellContext ctx = conn_ ? conn_->cells(translated_) : CellContext{};
  DcCell cell;
  // Holds 1-based column numbers; when it is empty, the columns are taken in their declared order.
  std::vector<uint32_t> order = rowDataOrder_;
  if (order.empty())
    for (uint32_t c = 1; c <= columns_.size(); ++c) order.push_back(c);
  for (uint32_t c : order) {
    const HostType& t = columns_[c - 1].type;
    const uint32_t full = describeLength(t);
    encodeCell(raw(row, c), t, kDcKindHost, ctx, &cell);
    const uint32_t n = cell.null ? 0 : cell.length;
    if (t.isVarying()) {
      // The length goes first, high byte leading, and full includes these two bytes. In a
      // VARCHAR(10), full is 12: a 3-byte value gives 00 03, its three bytes and seven zeros.
      out.push_back(static_cast<uint8_t>(n >> 8));
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), cell.bytes.begin(), cell.bytes.begin() + n);
      out.insert(out.end(), full - 2 > n ? full - 2 - n : 0, 0);
    } else {
      out.insert(out.end(), cell.bytes.begin(), cell.bytes.begin() + std::min(n, full));
      out.insert(out.end(), full > n ? full - n : 0, 0);
    }
  }
  return out;
}

// ---- statements ---------------------------------------------------------------------------------------

StmtState::~StmtState() { finalize(); }

void StmtState::finalize() {
  // The result set must drop its cursor first: close() resets this same SQLite statement, which
  // would already be freed after sqlite3_finalize().
  result.close();
  if (stmt) sqlite3_finalize(stmt);
  stmt = nullptr;
}

int32_t StmtState::setError(const SqlError& e) {
  lastCode = e.code;
  record = recordOf(e);
  return e.code;
}

int32_t StmtState::ok() {
  lastCode = kDcOk;
  record = {};
  return kDcOk;
}

int32_t StmtState::refresh() {
  // An action raises the connection's generation, because it can change the context or tables a
  // translation relied on. An unchanged number lets the plan be used again as it is.
  if (prepared && generation == conn->generation) return kDcOk;
  finalize();
  // Stays false if translation or compilation fails, so a later execute() reports SQL0518 until
  // prepare() succeeds.
  prepared = false;
  SqlError e;
  Plan p;
  if (!translate(conn->ctx, toUtf8(text), &p, &e)) return setError(e);
  // An action is run through plan.action and has no SQLite statement, so stmt stays null for it.
  if (p.kind != PlanKind::Action) {
    const int rc = sqlite3_prepare_v2(conn->db, p.sql.c_str(), static_cast<int>(p.sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
      stmt = nullptr;
      return setError(conn->failure(rc));
    }
  }
  plan = std::move(p);
  prepared = true;
  generation = conn->generation;
  result.reset(conn, plan.columns, nameOption, translated);
  return ok();
}

void StatementImpl::need() const {
  if (!s_->conn) throw DcException(kDcNotOpen);
  s_->conn->check();
}

int32_t StatementImpl::attach(DcConnection& connection, uint32_t) {
  auto* c = dynamic_cast<ConnectionImpl*>(connection.implementation());
  if (!c || !c->state()) throw DcException(kDcNotOpen);
  s_->finalize();
  s_->conn = c->state();
  s_->prepared = false;
  return s_->ok();
}

void StatementImpl::setTranslated(bool on) {
  s_->translated = on;
  s_->result.setTranslated(on);
}

int32_t StatementImpl::prepare(const DcPrepareOptions& options) {
  need();
  if (!options.text) return s_->setError(hostError(kDcBadArgument, "42617", "SQL0198", "Statement string is empty."));
  s_->text = options.text->text();
  s_->nameOption = options.nameOption;
  // Makes refresh() translate the new text even though the generation may be unchanged.
  s_->prepared = false;
  return s_->refresh();
}

int32_t StatementImpl::describe(uint32_t) {
  need();
  if (!s_->prepared) return s_->setError(hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
  return s_->ok();
}

int32_t StatementImpl::prepareDescribeOpen(uint32_t, uint32_t, uint32_t, const DcSqlText& text, uint32_t nameOption) {
  need();
  s_->text = text.text();
  s_->nameOption = nameOption;
  s_->prepared = false;
  if (const int32_t rc = s_->refresh()) return rc;
  if (s_->plan.kind != PlanKind::Query)
    return s_->setError(hostError(kDcSqlError, "42601", "SQL0084", "Statement is not a query."));
  if (!s_->plan.params.empty())
    return s_->setError(hostError(kDcSqlError, "07004", "SQL0313", "Number of host variables not valid."));
  sqlite3_reset(s_->stmt);
  s_->conn->functions.statementTime.clear();
  s_->result.setCursor(s_->stmt);
  const int32_t rc = s_->result.open();
  if (rc == kDcEndOfData) {
    if (s_->result.lastCode() != kDcEndOfData) return s_->setError(s_->result.error());
    s_->result.close();
    s_->lastCode = kDcEndOfData;
    s_->record = endOfDataRecord();
    return kDcEndOfData;
  }
  return s_->ok();
}

int32_t StatementImpl::execute(uint32_t, uint32_t, uint32_t, uint32_t) {
  need();
  if (!s_->prepared) return s_->setError(hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
  if (const int32_t rc = s_->refresh()) return rc;
  ConnState& c = *s_->conn;
  c.functions.statementTime.clear();
  s_->changes = 0;
  if (s_->plan.kind == PlanKind::Action) {
    SqlError e;
    const bool outer = sqlite3_get_autocommit(c.db) != 0;
    if (!c.store->exec(outer ? "BEGIN IMMEDIATE" : "SAVEPOINT hcy_action", &e)) return s_->setError(e);
    Context before = c.ctx;
    if (!s_->plan.action(c.ctx, &e)) {
      c.store->exec(outer ? "ROLLBACK" : "ROLLBACK TO hcy_action; RELEASE hcy_action", &e);
      c.ctx = before;
      ++c.generation;
      return s_->setError(e.code ? e : sqliteError(c.db, SQLITE_ERROR));
    }
    SqlError ce;
    if (!c.store->exec(outer ? "COMMIT" : "RELEASE hcy_action", &ce)) return s_->setError(ce);
    ++c.generation;
    return s_->ok();
  }
  if (s_->plan.kind == PlanKind::BlockedInsert || !s_->plan.params.empty())
    return s_->setError(hostError(kDcSqlError, "07004", "SQL0313", "Number of host variables not valid."));
  sqlite3_reset(s_->stmt);
  int rc;
  while ((rc = sqlite3_step(s_->stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    const SqlError e = c.failure(rc);
    sqlite3_reset(s_->stmt);
    return s_->setError(e);
  }
  s_->changes = static_cast<uint64_t>(sqlite3_changes64(c.db));
  sqlite3_reset(s_->stmt);
  if (s_->plan.kind == PlanKind::Dml && s_->changes == 0 && s_->plan.sql.rfind("INSERT", 0) != 0) {
    // UPDATE and DELETE that touch no row answer "row not found" as a warning.
    s_->lastCode = kDcOk;
    s_->record = endOfDataRecord();
    s_->record.code = 0;
    return kDcOk;
  }
  return s_->ok();
}

// Forgets the plan and the columns but keeps the connection, so prepare() can follow without
// attach().
int32_t StatementImpl::reset() {
  s_->finalize();
  s_->prepared = false;
  s_->plan = Plan{};
  if (s_->conn) s_->result.reset(s_->conn, {}, s_->nameOption, s_->translated);
  return s_->ok();
}

int32_t StatementImpl::closeCursor() {
  s_->result.close();
  // Needed when the result set holds no cursor and so rewinds nothing; a second reset does no
  // harm. The plan stays ready for execute().
  if (s_->stmt) sqlite3_reset(s_->stmt);
  return s_->ok();
}

int32_t StatementImpl::endWork(uint32_t, uint32_t) {
  need();
  ConnState& c = *s_->conn;
  // In autocommit mode no transaction is open and COMMIT would fail, so the call just succeeds.
  if (!sqlite3_get_autocommit(c.db)) {
    SqlError e;
    if (!c.store->exec("COMMIT", &e)) return s_->setError(e);
  }
  return s_->ok();
}

uint32_t StatementImpl::parameterCount() const { return s_->prepared ? static_cast<uint32_t>(s_->plan.params.size()) : 0; }

// Adds up bytes in host form: a DECIMAL(7,2) and an INTEGER give 4 + 4 = 8, and a varying type
// includes its two length bytes.
uint32_t StatementImpl::parameterRowLength() const {
  uint32_t n = 0;
  if (s_->prepared)
    for (const auto& p : s_->plan.params) n += describeLength(p.type);
  return n;
}

bool StatementImpl::parameter(uint32_t i, DcColumnDescriptor* out) const {
  if (!s_->prepared || i < 1 || i > s_->plan.params.size()) return false;
  const ParamInfo& p = s_->plan.params[i - 1];
  // A parameter is described as if it were a result column, with the first ten bytes of its name
  // as the short name.
  ResultColumn rc{p.name, p.name.substr(0, 10), "", p.type};
  describeInto(rc, kDcNamesLong, out);
  return true;
}

}  // namespace hcy::host
