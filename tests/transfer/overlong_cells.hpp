#pragma once
// The embedded host with the cells of one column handed out longer than the column: the download's
// converter cuts them to the field, with its truncation warning. No embedded-host column delivers
// such a cell, so this is the way a download meets a data warning.
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/forwarding_host.hpp"

namespace hcy::test {

class OverlongCells : public DcResultSet {
 public:
  explicit OverlongCells(DcResultSet& real) : real_(real) {}
  uint32_t columnCount() const override { return real_.columnCount(); }
  bool column(uint32_t i, DcColumnDescriptor* out) const override { return real_.column(i, out); }
  int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t length) override {
    return real_.setColumnType(i, kind, length);
  }
  uint32_t blockRowCount() const override { return real_.blockRowCount(); }
  int32_t fetch() override { return real_.fetch(); }
  int32_t fetchWithOptions(uint32_t o) override { return real_.fetchWithOptions(o); }
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override {
    const int32_t rc = real_.cell(row, column, out);
    if (rc != 0 || column != longColumn || out->null) return rc;
    std::vector<uint8_t> bytes(out->data(), out->data() + out->length);
    for (int i = 0; i < 4; ++i) bytes.push_back('X');
    out->bytes = std::move(bytes);
    out->view = nullptr;
    out->length = static_cast<uint32_t>(out->bytes.size());
    return 0;
  }
  std::vector<uint8_t> rowData(uint32_t row) override { return real_.rowData(row); }

  static inline uint32_t longColumn = 0;  // 1-based; 0: every cell as the host gives it

 private:
  DcResultSet& real_;
};

class OverlongCellStatement : public ForwardingStatement {
 public:
  explicit OverlongCellStatement(std::unique_ptr<DcStatement> real)
      : ForwardingStatement(std::move(real)), result_(real_->result()) {}
  DcResultSet& result() override { return result_; }

 private:
  OverlongCells result_;
};

using OverlongCellHost = StatementsOf<OverlongCellStatement>;

}  // namespace hcy::test
