// Catalog requests on a server connection: the library list (the session's search path), objects,
// members and the files of a library, from the server's schemas and tables and the host catalog.
#include <algorithm>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/codec.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"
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

std::string upperName(std::u16string_view s) {
  std::string r = host::trimBlanks(toUtf8(s));
  if (r.size() >= 2 && r.front() == '"' && r.back() == '"') return r.substr(1, r.size() - 2);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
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
    const std::string name = upperName(library);
    host::SqlError e;
    bool exists = false;
    if (!schemaExists(name, &exists, &e)) return done(e);
    if (!exists) return done(host::hostError(kDcNotFound, "42704", "CPF2110", "Library " + name + " not found."));
    auto& list = c.libraryList;
    if (std::find(list.begin(), list.end(), name) != list.end())
      return done(host::hostError(kDcLibraryListError, "42710", "CPF2103", "Library " + name + " already exists in library list."));
    if (list.size() >= 250) return done(host::hostError(kDcLibraryListError, "54001", "CPF2184", "Library list is full."));
    if (position == 0) list.insert(list.begin(), name);
    else list.push_back(name);
    if (!c.applyLibraryList(&e)) {
      list.erase(std::find(list.begin(), list.end(), name));
      return done(e);
    }
    return done({});
  }

  int32_t listMembers(uint32_t, std::u16string_view library, std::u16string_view file, uint32_t, std::u16string_view,
                      uint32_t, uint32_t) override {
    need();
    result_.reset({col("MBRNAME", kSqlChar, 10), col("MBRTEXT", kSqlChar, 50)}, &conn_->attributes);
    host::SqlError e;
    std::string lib;
    const std::string fn = upperName(file);
    if (!findFile(upperName(library), fn, &lib, &e)) return done(e);
    // A table on the server is a file of one member, named as the file.
    result_.setRows({{fn, ""}});
    result_.open();
    return done({});
  }

  int32_t objectInformation(uint32_t, std::u16string_view name, uint32_t, uint32_t) override {
    PgConnState& c = need();
    const std::string n = upperName(name);
    result_.reset({col("OBJNAME", kSqlChar, 10), col("OBJTEXT", kSqlChar, 50), col("OBJTYPE", kSqlChar, 10)}, &c.attributes);
    std::vector<std::vector<std::string>> rows;
    host::SqlError e;
    if (n == "*USRLIBL" || n == "*LIBL") {
      for (const auto& l : c.libraryList) rows.push_back({l, "", "*LIB"});
      if (n == "*LIBL") rows.push_back({c.currentLibrary, "", "*LIB"});
    } else {
      const size_t slash = n.find('/');
      bool exists = false;
      std::string lib;
      if (slash == std::string::npos && !schemaExists(n, &exists, &e)) return done(e);
      if (exists) {
        rows.push_back({n, "", "*LIB"});
      } else {
        const std::string file = slash == std::string::npos ? n : n.substr(slash + 1);
        if (!findFile(slash == std::string::npos ? "" : n.substr(0, slash), file, &lib, &e)) {
          if (e.code != kDcNotFound) return done(e);
          return done(host::hostError(kDcNotFound, "42704", "CPF9801", "Object " + n + " not found."));
        }
        rows.push_back({file, "", "*FILE"});
      }
    }
    result_.setRows(std::move(rows));
    result_.open();
    return done({});
  }

  int32_t filesOfLibrary(uint32_t, std::u16string_view library, std::u16string_view file, bool, uint32_t, uint32_t,
                         uint32_t, uint32_t, uint32_t) override {
    PgConnState& c = need();
    const std::string lib = upperName(library), fn = upperName(file);
    result_.reset({col("LIBRARY", kSqlChar, 10), col("FILE", kSqlChar, 10), col("TYPE", kSqlChar, 1),
                   col("ATTRIBUTE", kSqlChar, 2), col("TEXT", kSqlChar, 50), col("LONGNAME", kSqlVarchar, 128)},
                  &c.attributes);
    result_.setRowDataOrder({3, 4, 1, 2, 5, 6});
    std::vector<std::string> libs = lib.empty() || lib == "*LIBL" ? searchList() : lib == "*USRLIBL" ? c.libraryList
                                                                                                     : std::vector<std::string>{lib};
    std::vector<std::vector<std::string>> rows;
    host::SqlError e;
    for (const auto& l : libs) {
      bool exists = false;
      if (!schemaExists(l, &exists, &e)) return done(e);
      if (!exists) {
        if (libs.size() == 1) return done(host::hostError(kDcNotFound, "42704", "CPF9810", "Library " + l + " not found."));
        continue;
      }
      const std::string q = "SELECT c.relname, c.relkind, coalesce(f.text, '') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "LEFT JOIN hcy_catalog.files f ON f.lib = n.nspname AND f.file = c.relname "
                            "WHERE n.nspname = " + host::quoteString(l) + " AND c.relkind IN ('r', 'v', 'p')" +
                            (fn.empty() ? "" : " AND c.relname = " + host::quoteString(fn)) + " ORDER BY c.relname";
      PGresult* r = c.exec(q, &e);
      if (!r) return done(e);
      for (int i = 0; i < PQntuples(r); ++i)
        rows.push_back({l, PQgetvalue(r, i, 0), "D", PQgetvalue(r, i, 1)[0] == 'v' ? "VW" : "TB", PQgetvalue(r, i, 2),
                        PQgetvalue(r, i, 0)});
      PQclear(r);
    }
    result_.setRows(std::move(rows));
    result_.open();
    return done({});
  }

  int32_t createSourceFile(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view, uint16_t, uint32_t,
                           uint32_t, std::u16string_view, std::u16string_view) override {
    return notServed("Source files");
  }
  int32_t memberRequest(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view) override {
    return notServed("Members");
  }
  int32_t addMember(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view, std::u16string_view) override {
    return notServed("Members");
  }
  int32_t overrideMember(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view,
                         std::u16string_view) override {
    return notServed("Member overrides");
  }
  int32_t removeOverride(uint32_t, std::u16string_view) override { return notServed("Member overrides"); }
  int32_t overrideBeforeFirstInsert(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view) override {
    return notServed("Member overrides");
  }
  int32_t createFromReference(uint32_t, std::u16string_view, std::u16string_view, std::u16string_view,
                              std::u16string_view, uint32_t, std::u16string_view, uint32_t) override {
    return notServed("Files made from a reference file");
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
  int32_t notServed(const std::string& what) {
    need();
    return done(host::hostError(kDcSqlError, "0A000", "SQL0084", what + " are not served by a host server system."));
  }
  std::vector<std::string> searchList() const {
    std::vector<std::string> l = conn_->libraryList;
    l.push_back(conn_->currentLibrary);
    return l;
  }
  bool schemaExists(const std::string& name, bool* exists, host::SqlError* e) {
    PGresult* r = conn_->exec("SELECT 1 FROM pg_namespace WHERE nspname = " + host::quoteString(name), e);
    if (!r) return false;
    *exists = PQntuples(r) > 0;
    PQclear(r);
    return true;
  }
  // The library holding the file: the one given, else the first of the search list.
  bool findFile(const std::string& library, const std::string& file, std::string* found, host::SqlError* e) {
    std::vector<std::string> libs = library.empty() || library == "*LIBL" ? searchList() : std::vector<std::string>{library};
    for (const auto& l : libs) {
      PGresult* r = conn_->exec("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " +
                                    host::quoteString(l) + " AND c.relname = " + host::quoteString(file) +
                                    " AND c.relkind IN ('r', 'v', 'p')",
                                e);
      if (!r) return false;
      const bool hit = PQntuples(r) > 0;
      PQclear(r);
      if (hit) {
        *found = l;
        return true;
      }
    }
    *e = host::hostError(kDcNotFound, "42704", "CPF9812",
                         "File " + file + " in library " + (library.empty() ? "*LIBL" : library) + " not found.");
    return false;
  }

  std::shared_ptr<PgConnState> conn_;
  RowsResult result_;
  int32_t lastCode_ = 0;
  DcMessageRecord record_;
};

}  // namespace

std::unique_ptr<DcCatalogRequest> newCatalogRequest() { return std::make_unique<PgCatalogRequest>(); }

}  // namespace hcy::pghost
