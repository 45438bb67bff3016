/*
 * Puts a layer between a test and the embedded host: the methods here hand their arguments
 * unchanged to a wrapped object and return what it answers. StatementsOf stands in for the
 * database library and builds a wrapper of the chosen type around each statement it creates.
 * ResultsThrough adds a second layer, so that reads of the statement's rows pass through a result
 * set wrapper as well. A derived class overrides a call at the layer where it should behave
 * differently, and the rest still runs on the real host.
 */
#pragma once
// A database library that forwards to the embedded host; a test derives from it and overrides the
// one call that should fail.
#include <memory>
#include <utility>
#include <vector>

#include "platform/hostdb.hpp"

namespace hcy::test {

// An override is reached only by calls made on the wrapper, since the real statement knows nothing
// of it. A test that makes prepare() fail leaves prepareDescribeOpen() working, because that goes
// straight to the real statement.
class ForwardingStatement : public DcStatement {
 public:
  // Takes ownership of the statement, which must not be null: the methods use it without a check.
  explicit ForwardingStatement(std::unique_ptr<DcStatement> real) : real_(std::move(real)) {}
  int32_t attach(DcConnection& c, uint32_t o) override { return real_->attach(c, o); }
  bool attached() const override { return real_->attached(); }
  void setTranslated(bool on) override { real_->setTranslated(on); }
  int32_t prepare(const DcPrepareOptions& o) override { return real_->prepare(o); }
  int32_t describe(uint32_t o) override { return real_->describe(o); }
  int32_t prepareDescribeOpen(uint32_t a, uint32_t b, uint32_t c, const DcSqlText& t, uint32_t n) override {
    return real_->prepareDescribeOpen(a, b, c, t, n);
  }
  int32_t execute(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { return real_->execute(a, b, c, d); }
  int32_t reset() override { return real_->reset(); }
  int32_t closeCursor() override { return real_->closeCursor(); }
  int32_t endWork(uint32_t a, uint32_t b) override { return real_->endWork(a, b); }
  // Answers from the real statement, as messageRecord() does. If an override of execute() returns
  // -1 without calling the real one, this still gives the real statement's own code, so override
  // it too when the tested code reads it.
  int32_t lastCode() const override { return real_->lastCode(); }
  uint64_t rowsAffected() const override { return real_->rowsAffected(); }
  DcResultSet& result() override { return real_->result(); }
  uint32_t parameterCount() const override { return real_->parameterCount(); }
  uint32_t parameterRowLength() const override { return real_->parameterRowLength(); }
  bool parameter(uint32_t i, DcColumnDescriptor* out) const override { return real_->parameter(i, out); }
  DcMessageRecord messageRecord() const override { return real_->messageRecord(); }

 protected:
  std::unique_ptr<DcStatement> real_;
};

// StatementsOf hands out the host's own catalog requests, so a test that wants this wrapper also
// overrides createCatalogRequest() there.
class ForwardingCatalogRequest : public DcCatalogRequest {
 public:
  explicit ForwardingCatalogRequest(std::unique_ptr<DcCatalogRequest> real) : real_(std::move(real)) {}
  int32_t attach(DcConnection& c) override { return real_->attach(c); }
  int32_t lastCode() const override { return real_->lastCode(); }
  DcResultSet& result() override { return real_->result(); }
  DcMessageRecord messageRecord() const override { return real_->messageRecord(); }
  int32_t addLibrary(std::u16string_view l, uint32_t p) override { return real_->addLibrary(l, p); }
  int32_t listMembers(uint32_t o, std::u16string_view l, std::u16string_view f, uint32_t g, std::u16string_view m,
                      uint32_t k, uint32_t h) override {
    return real_->listMembers(o, l, f, g, m, k, h);
  }
  int32_t objectInformation(uint32_t o, std::u16string_view n, uint32_t m, uint32_t f) override {
    return real_->objectInformation(o, n, m, f);
  }
  int32_t filesOfLibrary(uint32_t o, std::u16string_view l, std::u16string_view f, bool n, uint32_t a, uint32_t b,
                         uint32_t c, uint32_t m, uint32_t d) override {
    return real_->filesOfLibrary(o, l, f, n, a, b, c, m, d);
  }
  int32_t createSourceFile(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view m,
                           uint16_t r, uint32_t c, uint32_t a, std::u16string_view t1, std::u16string_view t2) override {
    return real_->createSourceFile(o, l, f, m, r, c, a, t1, t2);
  }
  int32_t memberRequest(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view m) override {
    return real_->memberRequest(o, l, f, m);
  }
  int32_t addMember(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view m,
                    std::u16string_view t) override {
    return real_->addMember(o, l, f, m, t);
  }
  int32_t overrideMember(uint32_t o, std::u16string_view n, std::u16string_view l, std::u16string_view f,
                         std::u16string_view m) override {
    return real_->overrideMember(o, n, l, f, m);
  }
  int32_t removeOverride(uint32_t o, std::u16string_view n) override { return real_->removeOverride(o, n); }
  int32_t overrideBeforeFirstInsert(uint32_t o, std::u16string_view l, std::u16string_view f,
                                    std::u16string_view m) override {
    return real_->overrideBeforeFirstInsert(o, l, f, m);
  }
  int32_t createFromReference(uint32_t o, std::u16string_view l, std::u16string_view f, std::u16string_view rl,
                              std::u16string_view rf, uint32_t a, std::u16string_view t, uint32_t g) override {
    return real_->createFromReference(o, l, f, rl, rf, a, t, g);
  }

 protected:
  std::unique_ptr<DcCatalogRequest> real_;
};

// Borrows the result set, unlike the two wrappers above, which own their object; the real one must
// outlive it.
class ForwardingResultSet : public DcResultSet {
 public:
  explicit ForwardingResultSet(DcResultSet& real) : real_(real) {}
  uint32_t columnCount() const override { return real_.columnCount(); }
  bool column(uint32_t i, DcColumnDescriptor* out) const override { return real_.column(i, out); }
  int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t length) override {
    return real_.setColumnType(i, kind, length);
  }
  uint32_t blockRowCount() const override { return real_.blockRowCount(); }
  // The fixture's readResult() reads the first block before its first fetch() and takes any
  // nonzero code as the end, so a failure put here shows there as missing rows, not as an error.
  int32_t fetch() override { return real_.fetch(); }
  int32_t fetchWithOptions(uint32_t o) override { return real_.fetchWithOptions(o); }
  // The fixture counts rows and columns from 1 and starts again at row 1 after each fetch(), so an
  // override that fails row 3 meets it once in every block of three or more rows.
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override { return real_.cell(row, column, out); }
  std::vector<uint8_t> rowData(uint32_t row) override { return real_.rowData(row); }

 protected:
  DcResultSet& real_;
};

// A statement of the real host whose results come through R (a ForwardingResultSet).
template <class R>
class ResultsThrough : public ForwardingStatement {
 public:
  // The base is built first and empties the parameter, so the result set is taken from real_. This
  // happens once, before any prepare, and relies on the real statement keeping the same result
  // object throughout.
  explicit ResultsThrough(std::unique_ptr<DcStatement> real)
      : ForwardingStatement(std::move(real)), result_(real_->result()) {}
  DcResultSet& result() override { return result_; }

 private:
  // Destroyed before the base's real_, so its reference stays valid to the end. Whatever R counts
  // carries on over reset() and a new prepare.
  R result_;
};

// Statements of type S (a ForwardingStatement), everything else of the real host.
template <class S>
class StatementsOf : public HostDatabase {
 public:
  std::unique_ptr<DcConnection> createConnection() override { return real_.createConnection(); }
  // S needs a constructor taking just the real statement. Each call makes a new S, so a count
  // across statements has to be kept outside it.
  std::unique_ptr<DcStatement> createStatement() override { return std::make_unique<S>(real_.createStatement()); }
  std::unique_ptr<DcParameterBlock> createParameterBlock() override { return real_.createParameterBlock(); }
  std::unique_ptr<DcCatalogRequest> createCatalogRequest() override { return real_.createCatalogRequest(); }

 private:
  HostDatabase& real_ = ServiceTraits<HostDatabase>::defaultInstance();
};

}  // namespace hcy::test
