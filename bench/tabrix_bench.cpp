// Rows written to and read back from a worksheet file of type 17 through the PC-file layer, beside the
// same rows in a DIF file (type 5), in the same run.
//
//   tabrix_bench [--rows=N] [benchmark options]
//
// Set HCY_INSTALL_DIR to the build's share/hcytfutl (found beside the program by default).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/requests.h"
#include "hcytfutl/settings.h"
#include "pcfiles/pc_file.hpp"
#include "platform/utf.hpp"

namespace {

// Writes and reads a generated three-column table as PC files of two types, giving a rate for
// each. The type number comes in as the benchmark argument and also names the file, so the types
// do not overwrite each other. writeFile and readFile each take a handle from creation to
// luTfPfcFree, passing through field table, initialisation and create or open in that order. Both
// use the columns of fields(), so what is read has the layout that was written.
uint32_t gRows = 100000;
std::string gDir;

// Clears the whole description first, then copies the name with its closing zero; the name must
// fit into the description's array.
LuTfFieldDesc field(uint16_t type, uint64_t length, const char16_t* name) {
  LuTfFieldDesc d;
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  d.type = type;
  d.length = d.valueLength = length;
  std::char_traits<char16_t>::copy(d.name, name, std::char_traits<char16_t>::length(name) + 1);
  return d;
}

// The order matters: writeFile addresses the columns as 0, 1 and 2, and the count 3 passed to the
// file layer is the size of this list.
std::vector<LuTfFieldDesc> fields() {
  return {field(kLuTfFieldChar, 20, u"NAME"), field(kLuTfFieldNumericText, 10, u"QTY"),
          field(kLuTfFieldFloat8, 8, u"PRICE")};
}

std::u16string pathOf(uint16_t type) { return hcy::fromUtf8(gDir + "/bench" + std::to_string(type)); }

// The rows the file took: a worksheet ends at its row limit, where a write fails.
uint32_t writeFile(LuTfMessageReporter& r, uint16_t type) {
  auto table = fields();
  auto* h = new LuTfPcFileHandle();
  LuTfReceiveRequest request;
  luTfPfcSetFDT(&r, h, type, table.data(), 3, u".");
  luTfPfcReceiveFileInit(&r, h, &request, 0, 0, u".", 0);
  luTfPfcCreate(&r, 0, h, pathOf(type).c_str(), true);
  uint32_t written = 0;
  for (uint32_t row = 0; row < gRows; ++row) {
    const std::string name = "name" + std::to_string(row), qty = std::to_string(row % 1000);
    const double price = row * 0.25;
    LuTfFieldDesc a = table[0], b = table[1];
    a.valueLength = name.size();
    b.valueLength = qty.size();
    if (!luTfPfcWriteField(&r, h, a, name.data(), 0, row, false, 0, false) ||
        !luTfPfcWriteField(&r, h, b, qty.data(), 1, row, false, 0, false) ||
        !luTfPfcWriteField(&r, h, table[2], &price, 2, row, false, 0, false))
      break;
    ++written;
  }
  luTfPfcClose(&r, h, 1);
  luTfPfcFree(&r, h);
  return written;
}

// The rows read; as the upload engine does, the rest of a record is skipped only when the last field
// did not end it.
uint64_t readFile(LuTfMessageReporter& r, uint16_t type) {
  auto table = fields();
  auto* h = new LuTfPcFileHandle();
  LuTfSendRequest request;
  luTfPfcSetFDT(&r, h, type, table.data(), 3, u".");
  luTfPfcSendFileInit(&r, h, &request, table.data(), 3, u".", 65536);
  luTfPfcOpen(&r, h, pathOf(type).c_str());
  luTfAllocNumericColumns(3);
  std::vector<char> value(kLuTfPcValueBuffer);
  uint64_t rowsRead = 0;
  for (uint32_t row = 0;; ++row) {
    uint32_t status = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      LuTfFieldDesc f;
      status = 0;
      luTfPfcReadField(&r, h, value.data(), &f, &status, i, row, false, &request, 2);
      if (status & kLuTfReadEndOfData) {
        luTfPfcFree(&r, h);
        return rowsRead;
      }
    }
    ++rowsRead;
    if (!(status & kLuTfReadEndOfRecord)) luTfPfcSkippExtraData(&r, h);
  }
}

void BM_Write(benchmark::State& state) {
  LuTfMessageReporter r(kLuTfModeInteractive, -1, 0);
  const uint16_t type = static_cast<uint16_t>(state.range(0));
  int64_t rows = 0;
  for (auto _ : state) rows += writeFile(r, type);
  state.SetItemsProcessed(rows);
}

void BM_Read(benchmark::State& state) {
  LuTfMessageReporter r(kLuTfModeInteractive, -1, 0);
  const uint16_t type = static_cast<uint16_t>(state.range(0));
  writeFile(r, type);
  int64_t rows = 0;
  for (auto _ : state) rows += static_cast<int64_t>(readFile(r, type));
  state.SetItemsProcessed(rows);
}

BENCHMARK(BM_Write)->Arg(kLuTfPcTabrix3)->Arg(kLuTfPcDif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(kLuTfPcTabrix3)->Arg(kLuTfPcDif)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The option stays in argv: Initialize takes out only the flags it knows, and nothing here
  // rejects the rest.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--rows=", 7) == 0) gRows = static_cast<uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
  if (!std::getenv("HCY_INSTALL_DIR")) {
    const auto beside = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "share" / "hcytfutl";
    ::setenv("HCY_INSTALL_DIR", beside.c_str(), 1);
  }
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char templ[] = "/tmp/tabrix-bench-XXXXXX";
  gDir = ::mkdtemp(templ);
  luTfProcessAttach();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The library is detached before its directory of test files is removed.
  luTfProcessDetach();
  std::filesystem::remove_all(gDir);
  return 0;
}
