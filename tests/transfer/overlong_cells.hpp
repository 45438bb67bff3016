#pragma once
// The embedded host with the cells of one column handed out longer than the column: the download's
// converter cuts them to the field, with its truncation warning. No embedded-host column delivers
// such a cell, so this is the way a download meets a data warning.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "hcytfutl/requests.h"
#include "tests/support/forwarding_host.hpp"

namespace hcy::test {

class OverlongCells : public ForwardingResultSet {
 public:
  using ForwardingResultSet::ForwardingResultSet;
  int32_t cell(uint32_t row, uint32_t column, DcCell* out) override {
    const int32_t rc = real_.cell(row, column, out);
    if (rc != 0 || column != longColumn || out->null) return rc;
    std::vector<uint8_t> bytes(out->data(), out->data() + out->length);
    bytes.insert(bytes.end(), 4, 'X');
    out->bytes = std::move(bytes);
    out->view = nullptr;
    out->length = static_cast<uint32_t>(out->bytes.size());
    return 0;
  }

  static inline uint32_t longColumn = 0;  // 1-based; 0: every cell as the host gives it
};

using OverlongCellHost = StatementsOf<ResultsThrough<OverlongCells>>;

// Runs of a download with warnings acknowledged without a question (ShowWarnings 1) and no window, so
// on the console: a cut value sets the request's console-warning byte, and one set before stays set.
// `download` runs the engine (under an OverlongCellHost) and checks what it wrote.
template <class Download>
void checkConsoleWarningByte(LuTfReceiveRequest& request, Download download) {
  static constexpr struct {
    const char* name;
    uint32_t longColumn;
    uint8_t before, after;
  } kCases[] = {{"a cut value", 2, 0, 1}, {"no warning, byte clear", 0, 0, 0}, {"no warning, byte set", 0, 1, 1}};
  request.properties.ShowWarnings = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    OverlongCells::longColumn = c.longColumn;
    request.engineFlags[0] = c.before;
    download();
    EXPECT_EQ(request.engineFlags[0], c.after);
  }
  OverlongCells::longColumn = 0;
}

}  // namespace hcy::test
