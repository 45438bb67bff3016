// Parameter blocks and catalog requests.
#include <algorithm>

#include "platform/utf.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"

namespace hcy::host {

// ---- parameter blocks ------------------------------------------------------------------------------

int32_t ParameterBlockImpl::attach(DcStatement& statement, uint32_t) {
  auto* s = dynamic_cast<StatementImpl*>(statement.implementation());
  if (!s || !s->attached()) throw DcException(kDcNotOpen);
  stmt_ = s->state();
  if (!stmt_->prepared) return stmt_->setError(hostError(kDcNotOpen, "26501", "SQL0518", "Prepared statement not found."));
  params_ = stmt_->plan.params;
  kinds_.assign(params_.size(), kDcKindHost);
  values_.assign(static_cast<size_t>(rowsPerBlock_) * params_.size(), ParamValue{});
  rowCount_ = 0;
  return stmt_->ok();
}

// Accepts 1 to 32767 rows. The value array is rebuilt, which discards values already set, so this
// must come before setValue; the kinds are kept.
int32_t ParameterBlockImpl::setRowsPerBlock(uint32_t rows) {
  if (rows == 0 || rows > 32767) return kDcBadArgument;
  rowsPerBlock_ = rows;
  values_.assign(static_cast<size_t>(rowsPerBlock_) * params_.size(), ParamValue{});
  return kDcOk;
}

// i counts from 1. Outside the range, *out is left untouched.
bool ParameterBlockImpl::parameter(uint32_t i, DcColumnDescriptor* out) const {
  if (i < 1 || i > params_.size()) return false;
  const ParamInfo& p = params_[i - 1];
  // The lowest bit of the type code says that nulls are allowed: 452 becomes 453 for a nullable
  // parameter.
  out->sqlType = static_cast<int16_t>(p.type.sqlType | (p.type.nullable ? 1 : 0));
  out->length = describeLength(p.type);
  out->precision = p.type.isDecimal() ? p.type.precision : 0;
  out->scale = p.type.isDecimal() ? p.type.scale : 0;
  out->ccsid = p.type.isBinary() ? kDcCcsidBinary : (p.type.isText() || p.type.isGraphic()) ? p.type.ccsid : 0;
  out->name = out->systemName = fromUtf8(p.name);
  return true;
}

// Affects only later setValue calls, because values are decoded when they are set.
int32_t ParameterBlockImpl::setParameterType(uint32_t i, uint32_t kind) {
  if (i < 1 || i > params_.size()) return kDcBadArgument;
  kinds_[i - 1] = kind;
  return kDcOk;
}

// Finds the cell for a row and column, both counted from 1. Rows lie one after another: with three
// parameters, row 2, column 1 is index 1 * 3 + 0 = 3. Without a statement it throws; a bad
// position gives null and sets *rc. The pointer holds until attach or setRowsPerBlock rebuilds the
// array.
ParamValue* ParameterBlockImpl::slot(uint32_t row, uint32_t column, int32_t* rc) {
  if (!stmt_) throw DcException(kDcNotOpen);
  if (row < 1 || row > rowsPerBlock_ || column < 1 || column > params_.size()) {
    *rc = kDcBadArgument;
    return nullptr;
  }
  *rc = kDcOk;
  return &values_[static_cast<size_t>(row - 1) * params_.size() + (column - 1)];
}

int32_t ParameterBlockImpl::setValue(uint32_t row, uint32_t column, const void* bytes, uint32_t length) {
  int32_t rc;
  ParamValue* v = slot(row, column, &rc);
  if (!v) return rc;
  const ParamInfo& p = params_[column - 1];
  const CellContext cells = stmt_->conn->cells(stmt_->translated);
  if (p.type.sqlType == kSqlDatalink && p.type.length == 0) {
    HostType t = p.type;
    t.length = 200;
    return decodeParam(static_cast<const uint8_t*>(bytes), length, t, kinds_[column - 1], cells, v);
  }
  return decodeParam(static_cast<const uint8_t*>(bytes), length, p.type, kinds_[column - 1], cells, v);
}

int32_t ParameterBlockImpl::setNull(uint32_t row, uint32_t column, uint32_t) {
  int32_t rc;
  ParamValue* v = slot(row, column, &rc);
  if (!v) return rc;
  if (!params_[column - 1].type.nullable) {
    // The cell remembers the refusal, so execute fails on this row even if the caller ignores the
    // return code here.
    v->kind = ParamValue::Refused;
    v->code = kDcValueError;
    return kDcValueError;
  }
  v->kind = ParamValue::Null;
  return kDcOk;
}

// Only marks the cell; the default itself is evaluated when the block is executed.
int32_t ParameterBlockImpl::setDefault(uint32_t row, uint32_t column, uint32_t) {
  int32_t rc;
  ParamValue* v = slot(row, column, &rc);
  if (!v) return rc;
  v->kind = ParamValue::Default;
  return kDcOk;
}

int32_t ParameterBlockImpl::reset() {
  // Emptied, not made anew: each value's string keeps its room for the next block.
  for (auto& v : values_) {
    v.kind = ParamValue::Unset;
    v.i = 0;
    v.d = 0;
    v.s.clear();
    v.code = 0;
  }
  rowCount_ = 0;
  return kDcOk;
}

namespace {

// Binds one value to marker idx; false for a value that was refused or never given.
bool bindValue(sqlite3_stmt* s, int idx, const ParamValue& v) {
  switch (v.kind) {
    case ParamValue::Int: sqlite3_bind_int64(s, idx, v.i); return true;
    case ParamValue::Real: sqlite3_bind_double(s, idx, v.d); return true;
    case ParamValue::Text: sqlite3_bind_text(s, idx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC); return true;
    case ParamValue::Blob: sqlite3_bind_blob(s, idx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC); return true;
    case ParamValue::Null: sqlite3_bind_null(s, idx); return true;
    default: return false;
  }
}

}  // namespace

SqlError missingValue(const ParamValue& v, uint32_t row, size_t column) {
  const bool unset = v.kind == ParamValue::Unset;
  return hostError(unset ? kDcValueError : v.code, unset ? "07002" : "22023", unset ? "SQL0313" : "SQL0302",
                   "Row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) + ": " +
                       (unset ? "no value was given." : "the value was refused."));
}

int32_t ParameterBlockImpl::openQuery() {
  if (const int32_t rc = stmt_->refresh()) return rc;
  if (stmt_->plan.params.size() != params_.size())
    return stmt_->setError(hostError(kDcSqlError, "07001", "SQL0313", "Number of host variables not valid."));
  sqlite3_stmt* s = stmt_->stmt;
  stmt_->result.close();
  sqlite3_reset(s);
  for (size_t k = 0; k < params_.size(); ++k) {
    // Bound in place: the statement reads the block's own bytes. A query's marker has no column default.
    static const ParamValue kNull = [] {
      ParamValue v;
      v.kind = ParamValue::Null;
      return v;
    }();
    const ParamValue& v = values_[k].kind == ParamValue::Default ? kNull : values_[k];
    if (!bindValue(s, static_cast<int>(k + 1), v)) {
      sqlite3_clear_bindings(s);
      return stmt_->setError(missingValue(v, 0, k));
    }
  }
  return stmt_->openResult();
}

int32_t ParameterBlockImpl::execute(uint32_t) {
  if (!stmt_) throw DcException(kDcNotOpen);
  ConnState& c = *stmt_->conn;
  c.check();
  if (stmt_->plan.kind == PlanKind::Query && !params_.empty()) {
    if (rowCount_ != 1) return stmt_->setError(hostError(kDcBadArgument, "07002", "SQL0313", "A query is opened with one row of values."));
    return openQuery();
  }
  if (rowCount_ == 0) return stmt_->ok();
  if (rowCount_ > rowsPerBlock_) return stmt_->setError(hostError(kDcBadArgument, "07002", "SQL0313", "More rows than the block holds."));
  SqlError e;
  // The override made before the first insert replaces the member: its old rows go with the first
  // block, in the block's own transaction, so a block that fails leaves them as they were.
  std::optional<int64_t> replacedMember;
  if (c.pending.set) {
    const PendingOverride p = c.pending;
    c.pending.set = false;
    if (!c.applyOverride(p.file, p.library, p.file, p.member, &e)) return stmt_->setError(e);
    replacedMember = c.ctx.overrides[p.file].memberId;
  }
  if (const int32_t rc = stmt_->refresh()) return rc;
  if (stmt_->plan.params.size() != params_.size())
    return stmt_->setError(hostError(kDcSqlError, "07001", "SQL0313", "Number of host variables not valid."));
  sqlite3_stmt* s = stmt_->stmt;
  // Defaults of the columns, evaluated once per block.
  std::vector<ParamValue> defaults(params_.size());
  for (size_t k = 0; k < params_.size(); ++k) {
    defaults[k].kind = ParamValue::Null;
    if (!params_[k].defaultSql) continue;
    sqlite3_stmt* d = nullptr;
    const std::string sql = "SELECT " + *params_[k].defaultSql;
    if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &d, nullptr) == SQLITE_OK && sqlite3_step(d) == SQLITE_ROW) {
      switch (sqlite3_column_type(d, 0)) {
        case SQLITE_INTEGER: defaults[k].kind = ParamValue::Int, defaults[k].i = sqlite3_column_int64(d, 0); break;
        case SQLITE_FLOAT: defaults[k].kind = ParamValue::Real, defaults[k].d = sqlite3_column_double(d, 0); break;
        case SQLITE_TEXT: defaults[k].kind = ParamValue::Text, defaults[k].s = reinterpret_cast<const char*>(sqlite3_column_text(d, 0)); break;
        case SQLITE_BLOB:
          defaults[k].kind = ParamValue::Blob;
          defaults[k].s.assign(static_cast<const char*>(sqlite3_column_blob(d, 0)), static_cast<size_t>(sqlite3_column_bytes(d, 0)));
          break;
        default: break;
      }
    }
    sqlite3_finalize(d);
  }
  const bool outer = sqlite3_get_autocommit(c.db) != 0;
  if (!c.store->exec(outer ? "BEGIN IMMEDIATE" : "SAVEPOINT hcy_block", &e)) return stmt_->setError(e);
  auto rollback = [&] {
    SqlError ignored;
    sqlite3_reset(s);
    c.store->exec(outer ? "ROLLBACK" : "ROLLBACK TO hcy_block; RELEASE hcy_block", &ignored);
  };
  if (replacedMember && !c.store->exec("DELETE FROM \"M" + std::to_string(*replacedMember) + "\"", &e)) {
    rollback();
    return stmt_->setError(e);
  }
  for (uint32_t r = 0; r < rowCount_; ++r) {
    for (size_t k = 0; k < params_.size(); ++k) {
      const ParamValue* v = &values_[static_cast<size_t>(r) * params_.size() + k];
      const int idx = static_cast<int>(k + 1);
      if (v->kind == ParamValue::Default) v = &defaults[k];
      if (!bindValue(s, idx, *v)) {
        rollback();
        return stmt_->setError(missingValue(*v, r, k));
      }
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
      SqlError err;
      try {
        err = c.failure(rc);
      } catch (...) {
        rollback();
        throw;
      }
      rollback();
      err.text = "Row " + std::to_string(r + 1) + ": " + err.text;
      return stmt_->setError(err);
    }
    sqlite3_reset(s);
  }
  sqlite3_clear_bindings(s);
  if (!c.store->exec(outer ? "COMMIT" : "RELEASE hcy_block", &e)) {
    rollback();
    return stmt_->setError(e);
  }
  stmt_->changes = rowCount_;
  return stmt_->ok();
}

// ---- catalog requests -----------------------------------------------------------------------------

std::string catalogName(std::u16string_view s) {
  std::string r = trimBlanks(toUtf8(s));
  if (r.size() >= 2 && r.front() == '"' && r.back() == '"') {
    std::string u;
    for (size_t i = 1; i + 1 < r.size(); ++i) {
      if (r[i] == '"' && i + 2 < r.size() && r[i + 1] == '"') ++i;
      u += r[i];
    }
    return u;
  }
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}


namespace {

// Describes a result column that is not nullable, has the same long and system name, and uses the
// job's CCSID.
ResultColumn col(const char* name, int16_t type, uint32_t length) {
  ResultColumn c;
  c.name = c.systemName = name;
  c.type.sqlType = type;
  c.type.length = length;
  c.type.nullable = false;
  c.type.ccsid = kJobCcsid;
  return c;
}

}  // namespace

// Entry check of the requests: throws when no connection is attached, and lets the connection
// check itself before it is used.
ConnState& CatalogRequestImpl::need() {
  if (!conn_) throw DcException(kDcNotOpen);
  conn_->check();
  return *conn_;
}

// Common end of the requests. It keeps the code and diagnostic record for later queries; success
// clears the record, so an old error does not linger.
int32_t CatalogRequestImpl::done(bool ok, const SqlError& e) {
  if (ok) {
    lastCode_ = kDcOk;
    record_ = {};
  } else {
    lastCode_ = e.code;
    record_ = recordOf(e);
  }
  return lastCode_;
}

// Runs work as one unit, in its own transaction or in a savepoint of an open one. work returns
// false after filling *e, and everything it did to the database is then undone. The generation is
// raised only once the change has been committed or released.
template <class F>
int32_t CatalogRequestImpl::transaction(F&& work) {
  ConnState& c = need();
  SqlError e;
  const bool outer = sqlite3_get_autocommit(c.db) != 0;
  if (!c.store->exec(outer ? "BEGIN IMMEDIATE" : "SAVEPOINT hcy_catalog", &e)) return done(false, e);
  if (!work(c, &e)) {
    SqlError ignored;
    c.store->exec(outer ? "ROLLBACK" : "ROLLBACK TO hcy_catalog; RELEASE hcy_catalog", &ignored);
    return done(false, e);
  }
  if (!c.store->exec(outer ? "COMMIT" : "RELEASE hcy_catalog", &e)) return done(false, e);
  ++c.generation;
  return done(true, e);
}

// Resolves a file to the first library that holds it. An empty name or *LIBL means the search
// list, *CURLIB the current library, and anything else is one library. It uses conn_ without a
// check, so need() must have run before.
bool CatalogRequestImpl::findFile(const std::string& library, const std::string& file, FileInfo* out, SqlError* e) {
  ConnState& c = *conn_;
  std::vector<std::string> libs = library.empty() || library == "*LIBL" ? c.ctx.searchList() : std::vector<std::string>{library};
  if (library == "*CURLIB") libs = {c.ctx.currentLibrary};
  for (const auto& l : libs) {
    auto lib = c.store->library(l);
    if (!lib) {
      // With a single library its absence is the error to report; in a longer list a missing
      // library is skipped.
      if (libs.size() == 1) return *e = hostError(kDcNotFound, "42704", "CPF9810", "Library " + l + " not found."), false;
      continue;
    }
    if (auto f = c.store->file(lib->id, file)) {
      *out = *f;
      return true;
    }
  }
  // If the lookup itself failed, that error is kept; "not found" would be misleading.
  if (!c.store->lookupFailed(e))
    *e = hostError(kDcNotFound, "42704", "CPF9812", "File " + file + " in library " + (library.empty() ? "*LIBL" : library) + " not found.");
  return false;
}

int32_t CatalogRequestImpl::attach(DcConnection& connection) {
  auto* c = dynamic_cast<ConnectionImpl*>(connection.implementation());
  if (!c || !c->state()) throw DcException(kDcNotOpen);
  conn_ = c->state();
  result_.reset(conn_, {}, kDcNamesLong, true);
  return done(true, {});
}

int32_t CatalogRequestImpl::addLibrary(std::u16string_view library, uint32_t position) {
  ConnState& c = need();
  const std::string name = catalogName(library);
  auto lib = c.store->library(name);
  if (!lib) return done(false, hostError(kDcNotFound, "42704", "CPF2110", "Library " + name + " not found."));
  auto& list = c.ctx.libraryList;
  if (std::find(list.begin(), list.end(), lib->name) != list.end())
    return done(false, hostError(kDcLibraryListError, "42710", "CPF2103", "Library " + lib->name + " already exists in library list."));
  if (list.size() >= 250) return done(false, hostError(kDcLibraryListError, "54001", "CPF2184", "Library list is full."));
  if (position == 0) list.insert(list.begin(), lib->name);
  else list.push_back(lib->name);
  ++c.generation;
  return done(true, {});
}

int32_t CatalogRequestImpl::listMembers(uint32_t, std::u16string_view library, std::u16string_view file, uint32_t,
                                        std::u16string_view, uint32_t, uint32_t) {
  ConnState& c = need();
  SqlError e;
  FileInfo f;
  result_.reset(conn_, {col("MBRNAME", kSqlChar, 10), col("MBRTEXT", kSqlChar, 50)}, kDcNamesLong, true);
  if (!findFile(catalogName(library), catalogName(file), &f, &e)) return done(false, e);
  std::vector<std::vector<std::string>> rows;
  for (const auto& m : c.store->members(f.id)) rows.push_back({m.name, m.text});
  result_.setRows(rows);
  return done(true, e);
}

int32_t CatalogRequestImpl::objectInformation(uint32_t, std::u16string_view name, uint32_t, uint32_t) {
  ConnState& c = need();
  const std::string n = catalogName(name);
  result_.reset(conn_, {col("OBJNAME", kSqlChar, 10), col("OBJTEXT", kSqlChar, 50), col("OBJTYPE", kSqlChar, 10)},
                kDcNamesLong, true);
  std::vector<std::vector<std::string>> rows;
  if (n == "*USRLIBL" || n == "*LIBL") {
    for (const auto& l : n == "*LIBL" ? c.ctx.searchList() : c.ctx.libraryList) {
      auto lib = c.store->library(l);
      rows.push_back({l, lib ? lib->text : "", "*LIB"});
    }
    result_.setRows(rows);
    return done(true, {});
  }
  SqlError e;
  const size_t slash = n.find('/');
  if (slash == std::string::npos) {
    if (auto lib = c.store->library(n)) {
      rows.push_back({lib->name, lib->text, "*LIB"});
    } else {
      FileInfo f;
      if (!findFile("", n, &f, &e)) return done(false, hostError(kDcNotFound, "42704", "CPF9801", "Object " + n + " not found."));
      rows.push_back({f.name, f.text, "*FILE"});
    }
  } else {
    FileInfo f;
    if (!findFile(n.substr(0, slash), n.substr(slash + 1), &f, &e))
      return done(false, hostError(kDcNotFound, "42704", "CPF9801", "Object " + n + " not found."));
    rows.push_back({f.name, f.text, "*FILE"});
  }
  result_.setRows(rows);
  return done(true, e);
}

int32_t CatalogRequestImpl::filesOfLibrary(uint32_t, std::u16string_view library, std::u16string_view file, bool longNames,
                                           uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  ConnState& c = need();
  const std::string lib = catalogName(library), fn = catalogName(file);
  result_.reset(conn_, {col("LIBRARY", kSqlChar, 10), col("FILE", kSqlChar, 10), col("TYPE", kSqlChar, 1),
                        col("ATTRIBUTE", kSqlChar, 2), col("TEXT", kSqlChar, 50), col("LONGNAME", kSqlVarchar, 128)},
                kDcNamesLong, true);
  result_.setRowDataOrder({3, 4, 1, 2, 5, 6});
  std::vector<std::string> libs = lib.empty() || lib == "*LIBL" ? c.ctx.searchList() : lib == "*USRLIBL" ? c.ctx.libraryList
                                                                                                             : std::vector<std::string>{lib};
  std::vector<std::vector<std::string>> rows;
  for (const auto& l : libs) {
    auto li = c.store->library(l);
    if (!li) {
      if (libs.size() == 1) return done(false, hostError(kDcNotFound, "42704", "CPF9810", "Library " + l + " not found."));
      continue;
    }
    for (const auto& f : c.store->files(li->id)) {
      if (!fn.empty() && f.name != fn && f.longName != fn) continue;
      rows.push_back({li->name, longNames ? f.longName : f.name, f.type, f.attribute, f.text, f.longName});
    }
  }
  result_.setRows(rows);
  return done(true, {});
}

int32_t CatalogRequestImpl::createSourceFile(uint32_t, std::u16string_view library, std::u16string_view file,
                                             std::u16string_view member, uint16_t recordLength, uint32_t ccsid, uint32_t,
                                             std::u16string_view fileText, std::u16string_view memberText) {
  const std::string lib = catalogName(library), fn = catalogName(file), mbr = catalogName(member);
  const std::string ftext = toUtf8(fileText).substr(0, 50), mtext = toUtf8(memberText).substr(0, 50);
  const uint32_t reclen = recordLength ? recordLength : 92;
  if (reclen <= 12 || reclen > 32766)
    return done(false, hostError(kDcBadArgument, "42611", "CPD7244", "Record length " + std::to_string(reclen) + " not valid."));
  return transaction([&](ConnState& c, SqlError* e) {
    auto li = c.store->library(lib.empty() || lib == "*CURLIB" ? c.ctx.currentLibrary : lib);
    if (!li) return *e = hostError(kDcNotFound, "42704", "CPF9810", "Library " + lib + " not found."), false;
    std::vector<ColumnInfo> cols(3);
    cols[0].name = cols[0].longName = "SRCSEQ";
    cols[0].type = HostType{kSqlNumeric, false, 0, 6, 2, 0};
    cols[0].defaultSql = "'0'";
    cols[1].name = cols[1].longName = "SRCDAT";
    cols[1].type = HostType{kSqlNumeric, false, 0, 6, 0, 0};
    cols[1].defaultSql = "'0'";
    cols[2].name = cols[2].longName = "SRCDTA";
    cols[2].type = HostType{kSqlChar, false, reclen - 12, 0, 0, ccsid == kDcCcsidBinary || ccsid == 0 ? kJobCcsid : ccsid};
    cols[2].defaultSql = "''";
    FileInfo created;
    if (!c.store->createFile(*li, fn, cols, "PF", "S", ftext, {}, &created, e)) return false;
    const auto members = c.store->members(created.id);
    if (!mbr.empty() && mbr != "*FIRST" && mbr != created.name) {
      if (!c.store->addMember(created, mbr, mtext, e)) return false;
      if (!members.empty() && !c.store->removeMember(created, members.front().name, e)) return false;
    } else if (!members.empty() && !mtext.empty()) {
      if (!c.store->setMemberText(members.front().id, mtext, e)) return false;
    }
    return true;
  });
}

int32_t CatalogRequestImpl::memberRequest(uint32_t, std::u16string_view library, std::u16string_view file,
                                          std::u16string_view member) {
  const std::string lib = catalogName(library), fn = catalogName(file), mbr = catalogName(member);
  need();
  return transaction([&](ConnState& c, SqlError* e) {
    FileInfo f;
    if (!findFile(lib, fn, &f, e)) return false;
    if (!c.store->removeMember(f, mbr, e)) return false;
    // Overrides to the removed member end with it.
    const auto left = c.store->members(f.id);
    for (auto it = c.ctx.overrides.begin(); it != c.ctx.overrides.end();) {
      const bool gone = it->second.fileId == f.id &&
                        std::none_of(left.begin(), left.end(), [&](const MemberInfo& m) { return m.id == it->second.memberId; });
      it = gone ? c.ctx.overrides.erase(it) : std::next(it);
    }
    return true;
  });
}

int32_t CatalogRequestImpl::addMember(uint32_t, std::u16string_view library, std::u16string_view file,
                                      std::u16string_view member, std::u16string_view text) {
  const std::string lib = catalogName(library), fn = catalogName(file), mbr = catalogName(member);
  const std::string mtext = toUtf8(text).substr(0, 50);
  need();
  if (mbr.empty() || mbr[0] == '*' || mbr.size() > 10)
    return done(false, hostError(kDcBadArgument, "42602", "CPD0078", "Member name " + mbr + " not valid."));
  return transaction([&](ConnState& c, SqlError* e) {
    FileInfo f;
    if (!findFile(lib, fn, &f, e)) return false;
    return c.store->addMember(f, mbr, mtext, e);
  });
}

int32_t CatalogRequestImpl::overrideMember(uint32_t, std::u16string_view overrideName, std::u16string_view library,
                                           std::u16string_view file, std::u16string_view member) {
  ConnState& c = need();
  SqlError e;
  const bool ok = c.applyOverride(catalogName(overrideName), catalogName(library), catalogName(file), catalogName(member), &e);
  return done(ok, e);
}

int32_t CatalogRequestImpl::removeOverride(uint32_t, std::u16string_view overrideName) {
  ConnState& c = need();
  const std::string n = catalogName(overrideName);
  if (!c.ctx.overrides.erase(n))
    return done(false, hostError(kDcNotFound, "42704", "CPF9841", "No override found for file " + n + "."));
  ++c.generation;
  return done(true, {});
}

int32_t CatalogRequestImpl::overrideBeforeFirstInsert(uint32_t, std::u16string_view library, std::u16string_view file,
                                                      std::u16string_view member) {
  ConnState& c = need();
  const std::string fn = catalogName(file);
  if (fn.empty()) return done(false, hostError(kDcBadArgument, "42602", "CPD0078", "File name missing."));
  c.pending = {true, catalogName(library), fn, catalogName(member)};
  return done(true, {});
}

int32_t CatalogRequestImpl::createFromReference(uint32_t, std::u16string_view library, std::u16string_view file,
                                                std::u16string_view refLibrary, std::u16string_view refFile, uint32_t,
                                                std::u16string_view text, uint32_t) {
  const std::string lib = catalogName(library), fn = catalogName(file), rlib = catalogName(refLibrary), rfn = catalogName(refFile);
  const std::string ftext = toUtf8(text).substr(0, 50);
  need();
  return transaction([&](ConnState& c, SqlError* e) {
    FileInfo ref;
    if (!findFile(rlib, rfn, &ref, e)) return false;
    auto li = c.store->library(lib.empty() || lib == "*CURLIB" ? c.ctx.currentLibrary : lib);
    if (!li) return *e = hostError(kDcNotFound, "42704", "CPF9810", "Library " + lib + " not found."), false;
    return c.store->createFile(*li, fn, ref.columns, ref.attribute == "TB" ? "TB" : "PF", ref.type, ftext, {}, nullptr, e);
  });
}

}  // namespace hcy::host
