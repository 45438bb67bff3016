// Catalog requests on a server connection: the library list (the session's search path), objects,
// members and the files of a library, from the server's schemas and tables and the host catalog.
#include <algorithm>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/codec.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"
#include "services/pghost/pg_catalog.hpp"
#include "services/pghost/pg_impl.hpp"
#include "services/pghost/pg_objects.hpp"

namespace hcy::pghost {

namespace {

// The rows of a request, all in one block, cells in every conversion kind.
class RowsResult : public DcResultSet {
 public:
  void reset(std::vector<host::ResultColumn> columns, const DcAttributes* attributes) {
    columns_ = std::move(columns);
    kinds_.assign(columns_.size(), kDcKindHost);
    rows_.clear();
    order_.clear();
    cells_.attributes = attributes;
    cells_.pcCodePage = attributes && attributes->pcCodePage ? attributes->pcCodePage : codePages().ansiCodePage();
  }
  void setRows(std::vector<std::vector<std::string>> rows) { rows_ = std::move(rows); }
  void setRowDataOrder(std::vector<uint32_t> order) { order_ = std::move(order); }

  uint32_t columnCount() const override { return static_cast<uint32_t>(columns_.size()); }
  bool column(uint32_t i, DcColumnDescriptor* out) const override {
    if (i < 1 || i > columns_.size()) return false;
    const host::HostType& t = columns_[i - 1].type;
    out->sqlType = t.sqlType;
    out->length = host::describeLength(t);
    out->precision = out->scale = 0;
    out->ccsid = t.ccsid;
    out->name = out->systemName = fromUtf8(columns_[i - 1].name);
    out->text.clear();
    return true;
  }
  int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t) override {
    if (i < 1 || i > columns_.size()) return kDcBadArgument;
    kinds_[i - 1] = kind;
    return kDcOk;
  }
  uint32_t blockRowCount() const override { return done_ ? 0 : static_cast<uint32_t>(rows_.size()); }
  int32_t fetch() override {
    done_ = true;
    return kDcEndOfData;
  }
  int32_t fetchWithOptions(uint32_t) override { return fetch(); }
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override {
    if (row < 1 || row > blockRowCount() || column < 1 || column > columns_.size()) {
      out->length = 0;
      out->null = false;
      return column >= 1 && column <= columns_.size() ? kDcEndOfData : kDcBadArgument;
    }
    return host::encodeCell(value(row, column), columns_[column - 1].type, kinds_[column - 1], cells_, out);
  }
  std::vector<uint8_t> rowData(uint32_t row) override {
    std::vector<uint8_t> out;
    if (row < 1 || row > blockRowCount()) return out;
    std::vector<uint32_t> order = order_;
    if (order.empty())
      for (uint32_t c = 1; c <= columns_.size(); ++c) order.push_back(c);
    DcCell cell;
    for (uint32_t c : order) {
      const host::HostType& t = columns_[c - 1].type;
      const uint32_t full = host::describeLength(t);
      host::encodeCell(value(row, c), t, kDcKindHost, cells_, &cell);
      const uint32_t n = std::min(cell.length, t.isVarying() ? full - 2 : full);
      if (t.isVarying()) out.push_back(static_cast<uint8_t>(n >> 8)), out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), cell.data(), cell.data() + n);
      out.insert(out.end(), (t.isVarying() ? full - 2 : full) - n, 0);
    }
    return out;
  }
  void open() { done_ = false; }

 private:
  host::RawValue value(uint32_t row, uint32_t column) const {
    host::RawValue v;
    v.type = 3;
    v.s = rows_[row - 1][column - 1];
    return v;
  }
  std::vector<host::ResultColumn> columns_;
  std::vector<uint32_t> kinds_, order_;
  std::vector<std::vector<std::string>> rows_;
  host::CellContext cells_;
  bool done_ = false;
};

host::ResultColumn col(const char* name, int16_t type, uint32_t length) {
  host::ResultColumn c;
  c.name = c.systemName = name;
  c.type.sqlType = type;
  c.type.length = length;
  c.type.nullable = false;
  c.type.ccsid = host::kJobCcsid;
  return c;
}

class PgCatalogRequest : public DcCatalogRequest {
 public:
  int32_t attach(DcConnection& connection) override {
    auto* c = dynamic_cast<PgConnection*>(connection.implementation());
    if (!c || !c->state()) throw DcException(kDcNotOpen);
    conn_ = c->state();
    return done({});
  }
  int32_t lastCode() const override { return lastCode_; }
  DcResultSet& result() override { return result_; }
  DcMessageRecord messageRecord() const override { return record_; }

  int32_t addLibrary(std::u16string_view library, uint32_t position) override {
    PgConnState& c = need();
    const std::string name = host::catalogName(library);
    host::SqlError e;
    std::string schema;
    if (!findLibrary(c, name, &schema, &e)) {
      if (e.code != kDcNotFound) return done(e);
      return done(host::hostError(kDcNotFound, "42704", "CPF2110", "Library " + name + " not found."));
    }
    auto& list = c.libraryList;
    if (std::find(list.begin(), list.end(), schema) != list.end())
      return done(host::hostError(kDcLibraryListError, "42710", "CPF2103", "Library " + name + " already exists in library list."));
    if (list.size() >= 250) return done(host::hostError(kDcLibraryListError, "54001", "CPF2184", "Library list is full."));
    if (position == 0) list.insert(list.begin(), schema);
    else list.push_back(schema);
    if (!c.applyLibraryList(&e)) {
      list.erase(std::find(list.begin(), list.end(), schema));
      return done(e);
    }
    ++c.generation;
    return done({});
  }

  int32_t listMembers(uint32_t, std::u16string_view library, std::u16string_view file, uint32_t, std::u16string_view,
                      uint32_t, uint32_t) override {
    PgConnState& c = need();
    result_.reset({col("MBRNAME", kSqlChar, 10), col("MBRTEXT", kSqlChar, 50)}, &c.attributes);
    host::SqlError e;
    PgFile f;
    if (!findFile(c, host::catalogName(library), host::catalogName(file), &f, &e)) return done(e);
    std::vector<std::vector<std::string>> rows;
    for (const auto& m : members(c, f, &e)) rows.push_back({m.name, m.text});
    if (e.code) return done(e);
    result_.setRows(std::move(rows));
    result_.open();
    return done({});
  }

  int32_t objectInformation(uint32_t, std::u16string_view name, uint32_t, uint32_t) override {
    PgConnState& c = need();
    const std::string n = host::catalogName(name);
    result_.reset({col("OBJNAME", kSqlChar, 10), col("OBJTEXT", kSqlChar, 50), col("OBJTYPE", kSqlChar, 10)}, &c.attributes);
    std::vector<std::vector<std::string>> rows;
    host::SqlError e;
    auto library = [&](const std::string& l) {
      PGresult* r = c.exec("SELECT system_name, text FROM hcy_catalog.libraries WHERE lib = " + host::quoteString(l) + " OR system_name = " +
                               host::quoteString(l) + " ORDER BY lib = " + host::quoteString(l) + " DESC LIMIT 1",
                           &e);
      if (!r) return false;
      rows.push_back({PQntuples(r) ? PQgetvalue(r, 0, 0) : l, PQntuples(r) ? PQgetvalue(r, 0, 1) : "", "*LIB"});
      PQclear(r);
      return true;
    };
    if (n == "*USRLIBL" || n == "*LIBL") {
      for (const auto& l : n == "*LIBL" ? c.searchList() : c.libraryList)
        if (!library(l)) return done(e);
    } else {
      const size_t slash = n.find('/');
      std::string schema;
      if (slash == std::string::npos && findLibrary(c, n, &schema, &e)) {
        if (!library(schema)) return done(e);
      } else {
        if (e.code && e.code != kDcNotFound) return done(e);
        PgFile f;
        if (!findFile(c, slash == std::string::npos ? "" : n.substr(0, slash), slash == std::string::npos ? n : n.substr(slash + 1), &f, &e)) {
          if (e.code != kDcNotFound) return done(e);
          return done(host::hostError(kDcNotFound, "42704", "CPF9801", "Object " + n + " not found."));
        }
        rows.push_back({f.systemName, f.text, "*FILE"});
      }
    }
    result_.setRows(std::move(rows));
    result_.open();
    return done({});
  }

  int32_t filesOfLibrary(uint32_t, std::u16string_view library, std::u16string_view file, bool longNames, uint32_t, uint32_t,
                         uint32_t, uint32_t, uint32_t) override {
    PgConnState& c = need();
    const std::string lib = host::catalogName(library), fn = host::catalogName(file);
    result_.reset({col("LIBRARY", kSqlChar, 10), col("FILE", kSqlChar, 10), col("TYPE", kSqlChar, 1),
                   col("ATTRIBUTE", kSqlChar, 2), col("TEXT", kSqlChar, 50), col("LONGNAME", kSqlVarchar, 128)},
                  &c.attributes);
    result_.setRowDataOrder({3, 4, 1, 2, 5, 6});
    std::vector<std::string> libs = lib.empty() || lib == "*LIBL" ? c.searchList() : lib == "*USRLIBL" ? c.libraryList
                                                                                                     : std::vector<std::string>{lib};
    std::vector<std::vector<std::string>> rows;
    host::SqlError e;
    for (const auto& l : libs) {
      std::string schema;
      if (!findLibrary(c, l, &schema, &e)) {
        if (e.code != kDcNotFound) return done(e);
        if (libs.size() == 1) return done(host::hostError(kDcNotFound, "42704", "CPF9810", "Library " + l + " not found."));
        e = {};
        continue;
      }
      const std::string s = host::quoteString(schema), f = host::quoteString(fn);
      // The host's files, then the tables and views of the schema made without the host.
      const std::string q =
          "SELECT * FROM (SELECT coalesce(l.system_name, f.lib) AS l, coalesce(f.system_name, f.file) AS s, f.long_name, f.type, f.attribute, "
          "f.text FROM hcy_catalog.files f LEFT JOIN hcy_catalog.libraries l ON l.lib = f.lib WHERE f.lib = " + s +
          (fn.empty() ? "" : " AND (f.system_name = " + f + " OR f.long_name = " + f + ")") +
          " UNION ALL SELECT n.nspname, c.relname, c.relname, 'D', CASE c.relkind WHEN 'v' THEN 'VW' ELSE 'TB' END, '' FROM pg_class c "
          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " + s + " AND c.relkind IN ('r', 'v', 'p')" +
          (fn.empty() ? "" : " AND c.relname = " + f) +
          " AND NOT EXISTS (SELECT 1 FROM hcy_catalog.files k WHERE k.lib = n.nspname AND k.file = c.relname)) AS x ORDER BY s COLLATE \"C\"";
      PGresult* r = c.exec(q, &e);
      if (!r) return done(e);
      for (int i = 0; i < PQntuples(r); ++i)
        rows.push_back({PQgetvalue(r, i, 0), longNames ? PQgetvalue(r, i, 2) : PQgetvalue(r, i, 1), PQgetvalue(r, i, 3),
                        PQgetvalue(r, i, 4), PQgetvalue(r, i, 5), PQgetvalue(r, i, 2)});
      PQclear(r);
    }
    result_.setRows(std::move(rows));
    result_.open();
    return done({});
  }

  int32_t createSourceFile(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view member,
                           uint16_t recordLength, uint32_t ccsid, uint32_t, std::u16string_view fileText,
                           std::u16string_view memberText) override {
    PgConnState& c = need();
    const std::string lib = host::catalogName(library), fn = host::catalogName(file), mbr = host::catalogName(member);
    const std::string ftext = toUtf8(fileText).substr(0, 50), mtext = toUtf8(memberText).substr(0, 50);
    const uint32_t reclen = recordLength ? recordLength : 92;
    if (reclen <= 12 || reclen > 32766)
      return done(host::hostError(kDcBadArgument, "42611", "CPD7244", "Record length " + std::to_string(reclen) + " not valid."));
    host::SqlError e;
    std::string schema;
    if (!findLibrary(c, lib.empty() || lib == "*CURLIB" ? c.currentLibrary : lib, &schema, &e)) return done(e);
    TableChange change;
    change.library = schema, change.file = fn;
    change.columns.resize(3);
    auto column = [&](int i, const char* name, host::HostType t) {
      change.columns[i].name = change.columns[i].longName = name;
      change.columns[i].position = i + 1;
      change.columns[i].type = t;
      change.columns[i].defaultSql = i == 2 ? "''" : "'0'";
    };
    column(0, "SRCSEQ", host::HostType{kSqlNumeric, false, 0, 6, 2, 0});
    column(1, "SRCDAT", host::HostType{kSqlNumeric, false, 0, 6, 0, 0});
    column(2, "SRCDTA", host::HostType{kSqlChar, false, reclen - 12, 0, 0, ccsid == kDcCcsidBinary || ccsid == 0 ? host::kJobCcsid : ccsid});
    const bool ok = inTransaction(c, &e, [&] {
      if (!runSql(c, "CREATE TABLE " + host::quoteIdent(schema) + "." + host::quoteIdent(fn) +
                         " (\"SRCSEQ\" numeric(6, 2) NOT NULL DEFAULT 0, \"SRCDAT\" numeric(6, 0) NOT NULL DEFAULT 0, \"SRCDTA\" char(" +
                         std::to_string(reclen - 12) + ") NOT NULL DEFAULT '')",
                  &e) ||
          !recordFile(c, change, "PF", "S", ftext, &e))
        return false;
      PgFile f;
      if (!findFile(c, schema, fn, &f, &e)) return false;
      if (!mbr.empty() && mbr != "*FIRST" && mbr != f.systemName)
        return pghost::addMember(c, f, mbr, mtext, &e) && removeMember(c, f, f.systemName, &e);
      return mtext.empty() || setMemberText(c, f, f.systemName, mtext, &e);
    });
    if (!ok && e.code == kDcExists) e = host::hostError(kDcExists, "42710", "SQL0601", fn + " in " + schema + " type *FILE already exists.");
    return done(ok ? host::SqlError{} : e);
  }

  int32_t memberRequest(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view member) override {
    PgConnState& c = need();
    host::SqlError e;
    PgFile f;
    if (!findFile(c, host::catalogName(library), host::catalogName(file), &f, &e) || !removeMember(c, f, host::catalogName(member), &e)) return done(e);
    return done({});
  }

  int32_t addMember(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view member,
                    std::u16string_view text) override {
    PgConnState& c = need();
    const std::string mbr = host::catalogName(member);
    if (mbr.empty() || mbr[0] == '*' || mbr.size() > 10)
      return done(host::hostError(kDcBadArgument, "42602", "CPD0078", "Member name " + mbr + " not valid."));
    host::SqlError e;
    PgFile f;
    if (!findFile(c, host::catalogName(library), host::catalogName(file), &f, &e) || !pghost::addMember(c, f, mbr, toUtf8(text).substr(0, 50), &e))
      return done(e);
    return done({});
  }

  int32_t overrideMember(uint32_t, std::u16string_view overrideName, std::u16string_view library, std::u16string_view file,
                         std::u16string_view member) override {
    PgConnState& c = need();
    host::SqlError e;
    if (!applyOverride(c, host::catalogName(overrideName), host::catalogName(library), host::catalogName(file), host::catalogName(member), &e)) return done(e);
    return done({});
  }

  int32_t removeOverride(uint32_t, std::u16string_view overrideName) override {
    PgConnState& c = need();
    const std::string n = host::catalogName(overrideName);
    if (!c.overrides.erase(n)) return done(host::hostError(kDcNotFound, "42704", "CPF9841", "No override found for file " + n + "."));
    ++c.generation;
    return done({});
  }

  int32_t overrideBeforeFirstInsert(uint32_t, std::u16string_view library, std::u16string_view file,
                                    std::u16string_view member) override {
    PgConnState& c = need();
    const std::string fn = host::catalogName(file);
    if (fn.empty()) return done(host::hostError(kDcBadArgument, "42602", "CPD0078", "File name missing."));
    c.pending = {true, host::catalogName(library), fn, host::catalogName(member)};
    return done({});
  }

  int32_t createFromReference(uint32_t, std::u16string_view library, std::u16string_view file, std::u16string_view refLibrary,
                              std::u16string_view refFile, uint32_t, std::u16string_view text, uint32_t) override {
    PgConnState& c = need();
    const std::string lib = host::catalogName(library), fn = host::catalogName(file);
    host::SqlError e;
    PgFile ref;
    std::string schema;
    if (!findFile(c, host::catalogName(refLibrary), host::catalogName(refFile), &ref, &e) ||
        !findLibrary(c, lib.empty() || lib == "*CURLIB" ? c.currentLibrary : lib, &schema, &e))
      return done(e);
    TableChange change;
    change.library = schema, change.file = fn;
    change.likeLibrary = ref.lib, change.likeFile = ref.file;
    const bool ok = inTransaction(c, &e, [&] {
      return runSql(c, "CREATE TABLE " + host::quoteIdent(schema) + "." + host::quoteIdent(fn) + " (LIKE " + ref.table() + " INCLUDING DEFAULTS)", &e) &&
             recordFile(c, change, ref.attribute == "TB" ? "TB" : "PF", ref.type, toUtf8(text).substr(0, 50), &e);
    });
    if (!ok && e.code == kDcExists) e = host::hostError(kDcExists, "42710", "SQL0601", fn + " in " + schema + " type *FILE already exists.");
    return done(ok ? host::SqlError{} : e);
  }

 private:
  PgConnState& need() {
    if (!conn_) throw DcException(kDcNotOpen);
    conn_->check();
    return *conn_;
  }
  int32_t done(const host::SqlError& e) {
    lastCode_ = e.code;
    record_ = e.code ? host::recordOf(e) : DcMessageRecord{};
    return lastCode_;
  }
  std::shared_ptr<PgConnState> conn_;
  RowsResult result_;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
};

}  // namespace

std::unique_ptr<DcCatalogRequest> newCatalogRequest() { return std::make_unique<PgCatalogRequest>(); }

}  // namespace hcy::pghost
