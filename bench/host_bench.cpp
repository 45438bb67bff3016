// The embedded host's row blocks against a bare sqlite3_step loop over the same file, and blocked
// inserts through parameter blocks. 1,000,000 rows of INTEGER, CHAR(20), DECIMAL(11,2), DATE,
// NUMERIC(7,0), VARCHAR(40), DOUBLE. The same fetch and blocked insert against a system on a host
// server: a throw-away cluster made as the tests make theirs (skipped when none can be made).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"
#include "tests/support/pg_cluster.hpp"

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 7;

// One database system in a temporary directory of its own, with an open connection to it. With
// server set, the system is the one on the host server, reached through the test cluster.
struct Host {
  std::string dir;
  std::unique_ptr<hcy::HostSystem> system;
  std::unique_ptr<hcy::DcConnection> connection;
  // Set when insertRows has sent its last block. The scans check it and load the table themselves
  // if the insert benchmark was filtered out or failed.
  bool filled = false;
  double hostRate = 0, bareRate = 0;

  explicit Host(bool server = false) {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    dir = ::mkdtemp(templ.data());
    ::setenv("HCY_HOST_DIR", dir.c_str(), 1);
    const char16_t* name = server ? u"BENCHSRV" : u"BENCH";
    if (server) {
      hcy::test::PgCluster& c = hcy::test::PgCluster::instance();
      // Returning here, or after a failed sign-on below, leaves connection null, which ready()
      // reports as false.
      if (!c.available()) return;
      c.writeServerFile(dir, "BENCHSRV", false);
    }
    hcy::signOn().createHostSystem(name);
    hcy::signOn().createSystem(name, &system);
    if (server) hcy::test::asTestUser(*system);
    if (system->signOn() != 0) return;
    connection = hcy::hostDatabase().createConnection();
    connection->connect(*system, {});
  }
  bool ready() const { return connection && connection->connected(); }
  ~Host() {
    // The connection goes before its directory is deleted. Without the reset it would outlive the
    // files, since members are destroyed only after this body.
    connection.reset();
    std::filesystem::remove_all(dir);
  }
  // Gives 0 on success, otherwise the code of the first step that failed; a statement that does
  // not prepare is not executed. The text is passed by address, so it has to live across prepare.
  int32_t exec(const char* sql) {
    auto st = hcy::hostDatabase().createStatement();
    st->attach(*connection);
    hcy::DcSqlText text(hcy::fromUtf8(sql));
    hcy::DcPrepareOptions o;
    o.text = &text;
    int32_t rc = st->prepare(o);
    if (rc == 0) rc = st->execute();
    return rc;
  }
};

Host& host() {
  // Built at the first call, so a run filtered to other benchmarks never makes this system.
  static Host h;
  return h;
}

Host& serverHost() {
  // Kept apart from host() so that the cluster is asked for only when a server benchmark runs.
  static Host h(true);
  return h;
}

// Writes two digits per byte from the right, the last byte holding one digit and the sign (C plus,
// D minus). For example -350000 cents gives 00 00 03 50 00 0D. Digits beyond the eleventh are
// dropped.
void packed(int64_t cents, uint8_t* out) {  // DECIMAL(11,2): 6 bytes
  const bool neg = cents < 0;
  uint64_t v = neg ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  out[5] = static_cast<uint8_t>((v % 10) << 4 | (neg ? 0xD : 0xC));
  v /= 10;
  for (int i = 4; i >= 0; --i) {
    const uint8_t lo = v % 10;
    v /= 10;
    out[i] = static_cast<uint8_t>((v % 10) << 4 | lo);
    v /= 10;
  }
}

// Inserts kRows rows through blocked parameter blocks, one transaction per block.
void insertRows(benchmark::State* state, Host& h) {
  // The result is ignored because on the first run there is no table to drop. Dropping it makes
  // each call start from an empty table.
  h.exec("DROP TABLE QGPL/BENCH");
  h.exec("CREATE TABLE QGPL/BENCH (ID INTEGER, NAME CHAR(20), AMOUNT DECIMAL(11, 2), DAY DATE, QTY NUMERIC(7, 0), "
         "NOTE VARCHAR(40), RATE DOUBLE)");
  auto st = hcy::hostDatabase().createStatement();
  st->attach(*h.connection);
  hcy::DcSqlText text(u"INSERT INTO QGPL/BENCH (ID,NAME,AMOUNT,DAY,QTY,NOTE,RATE) ? ROWS VALUES (?,?,?,?,?,?,?)");
  hcy::DcPrepareOptions o;
  o.text = &text;
  st->prepare(o);
  st->describe(hcy::kDcDescribeParameters);
  const uint32_t rowLength = st->parameterRowLength();
  // The division rounds down, so a block stays within 32500 bytes by this count: a row length of
  // 100 would give 32500 / 114 = 285 rows.
  const uint32_t perBlock = 32500 / (rowLength + 2 * kColumns);
  auto block = hcy::hostDatabase().createParameterBlock();
  block->attach(*st, kColumns);
  block->setRowsPerBlock(perBlock);
  // The form in which each value is handed over, in column order. AMOUNT is already packed by
  // packed(), so it goes in as host data; the array must stay in step with the setValue calls
  // below.
  const uint32_t kinds[kColumns] = {hcy::kDcKindDefault, hcy::kDcKindPcText, hcy::kDcKindHost, hcy::kDcKindPcText,
                                    hcy::kDcKindDefault, hcy::kDcKindPcText, hcy::kDcKindFloat8};
  for (uint32_t k = 0; k < kColumns; ++k) block->setParameterType(k + 1, kinds[k]);
  uint32_t row = 0;
  char name[32], day[16], note[48], qty[8];
  for (int i = 0; i < kRows; ++i) {
    ++row;
    const int32_t id = i;
    uint8_t amount[6];
    // Amounts start at -3500.00 and reach zero at row 50000, so both signs occur. The largest,
    // 6649993 cents, fits well within eleven digits.
    packed(static_cast<int64_t>(i) * 7 - 350000, amount);
    const int nameLen = std::snprintf(name, sizeof name, "Customer %d", i % 50000);
    // Days stop at 28, so the date exists in every month, and the text is always ten characters: i
    // = 59 gives 2029-12-04.
    std::snprintf(day, sizeof day, "20%02d-%02d-%02d", i % 30, i % 12 + 1, i % 28 + 1);
    // Seven digits with leading zeros and no terminator, so 1234 becomes 0001234; the length is
    // passed explicitly below.
    for (int d = 6, v = i % 10000000; d >= 0; --d, v /= 10) qty[d] = static_cast<char>(0x30 + v % 10);
    const int noteLen = std::snprintf(note, sizeof note, "note %d", i);
    const double rate = i * 0.25;
    block->setValue(row, 1, &id, 4);
    block->setValue(row, 2, name, static_cast<uint32_t>(nameLen));
    block->setValue(row, 3, amount, 6);
    block->setValue(row, 4, day, 10);
    block->setValue(row, 5, qty, 7);
    block->setValue(row, 6, note, static_cast<uint32_t>(noteLen));
    block->setValue(row, 7, &rate, 8);
    // The last block is usually shorter than the others, so the row count is set before each
    // execute.
    if (row == perBlock || i == kRows - 1) {
      block->setRowCount(row);
      if (block->execute() != 0) {
        // The scans pass no state, so a failure there is silent. The return skips setting filled.
        if (state) state->SkipWithError(hcy::toUtf8(st->messageRecord().firstLevelText).c_str());
        return;
      }
      block->reset();
      row = 0;
    }
  }
  h.filled = true;
}

void BM_BlockedInsert(benchmark::State& state) {
  for (auto _ : state) insertRows(&state, host());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void fetchRows(benchmark::State& state, Host& h) {
  // Loading happens before the timing loop, so it does not count towards the scan.
  if (!h.filled) insertRows(nullptr, h);
  int64_t rows = 0;
  for (auto _ : state) {
    auto st = hcy::hostDatabase().createStatement();
    st->attach(*h.connection);
    st->prepareDescribeOpen(140, 10, 0, hcy::DcSqlText(u"SELECT * FROM QGPL/BENCH FOR FETCH ONLY"), hcy::kDcNamesLong);
    hcy::DcResultSet& rs = st->result();
    for (uint32_t c = 1; c <= kColumns; ++c) rs.setColumnType(c, hcy::kDcKindHost);
    hcy::DcCell cell;
    uint64_t sum = 0;
    // Opening already delivers the first block, so it is read before the first fetch. Any nonzero
    // code from fetch ends the scan.
    do {
      for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
        for (uint32_t c = 1; c <= kColumns; ++c) {
          rs.cell(r, c, &cell);
          sum += cell.length;
        }
        ++rows;
      }
    } while (rs.fetch() == 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(rows);
}

void BM_HostFetch(benchmark::State& state) { fetchRows(state, host()); }

void BM_ServerBlockedInsert(benchmark::State& state) {
  Host& h = serverHost();
  if (!h.ready()) {
    state.SkipWithError(("no server: " + hcy::test::PgCluster::instance().reason()).c_str());
    return;
  }
  for (auto _ : state) insertRows(&state, h);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_ServerFetch(benchmark::State& state) {
  Host& h = serverHost();
  // fetchRows dereferences the connection, which may be null here, so the check has to come first.
  if (!h.ready()) {
    state.SkipWithError(("no server: " + hcy::test::PgCluster::instance().reason()).c_str());
    return;
  }
  fetchRows(state, h);
}

void BM_BareSqliteStep(benchmark::State& state) {
  Host& h = host();
  // The catalog lookup and the scan below need the table to exist in the file.
  if (!h.filled) insertRows(nullptr, h);
  sqlite3* db = nullptr;
  sqlite3_open_v2((h.dir + "/BENCH.hcydb").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // The member table of QGPL/BENCH.
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT m.id FROM hcy_member m JOIN hcy_file f ON f.id = m.file_id JOIN hcy_library l ON "
                     "l.id = f.library_id WHERE l.name = 'QGPL' AND f.name = 'BENCH'",
                     -1, &find, nullptr);
  sqlite3_step(find);
  // The id must be read before the statement is finalized. An id of 12 gives SELECT * FROM "M12".
  const std::string sql = "SELECT * FROM \"M" + std::to_string(sqlite3_column_int64(find, 0)) + "\"";
  sqlite3_finalize(find);
  int64_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* s = nullptr;
    // Prepared inside the timed loop, as the host's fetch also prepares its statement for every
    // scan.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    uint64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // Every column is read so that SQLite has to deliver its value. The text reads rely on
      // insertRows giving all seven columns a value, since a NULL would come back as a null
      // pointer.
      sum += static_cast<uint64_t>(sqlite3_column_int(s, 0));
      sum += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
      sum += static_cast<uint64_t>(sqlite3_column_bytes(s, 2)) + reinterpret_cast<const unsigned char*>(sqlite3_column_text(s, 2))[0];
      sum += static_cast<uint64_t>(sqlite3_column_bytes(s, 3)) + sqlite3_column_text(s, 3)[0];
      sum += static_cast<uint64_t>(sqlite3_column_bytes(s, 4)) + sqlite3_column_text(s, 4)[0];
      sum += static_cast<uint64_t>(sqlite3_column_bytes(s, 5)) + sqlite3_column_text(s, 5)[0];
      sum += static_cast<uint64_t>(sqlite3_column_double(s, 6));
      ++rows;
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
  }
  // sqlite3_close refuses while statements are open, so each one is finalized before this.
  sqlite3_close(db);
  state.SetItemsProcessed(rows);
}

// Registered first, so in a full run it loads the table for the two scans after it. One iteration
// is enough, as it covers a million rows.
BENCHMARK(BM_BlockedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
// Each scan is repeated; the ratio uses the fastest repetition of each, which the load of other
// processes disturbs least.
BENCHMARK(BM_BareSqliteStep)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_HostFetch)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ServerBlockedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ServerFetch)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Prints rows per second of both fetch loops and their ratio after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the best rate of each benchmark across calls, after the normal console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Repetitions also produce aggregates such as mean and deviation, which are not measured
      // runs.
      if (r.run_type != Run::RT_Iteration) continue;
      // Wall time, as a user waits for the rows.
      const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
      // One iteration of 0.5 s gives 2,000,000 rows per second.
      const double rate = kRows / seconds;
      // Matched as a prefix, because the library appends settings such as the iteration count to
      // the name.
      if (r.benchmark_name().find("BM_HostFetch") == 0) host_ = std::max(host_, rate);
      if (r.benchmark_name().find("BM_BareSqliteStep") == 0) bare_ = std::max(bare_, rate);
      if (r.benchmark_name().find("BM_BlockedInsert") == 0) insert_ = std::max(insert_, rate);
      if (r.benchmark_name().find("BM_ServerBlockedInsert") == 0) serverInsert_ = std::max(serverInsert_, rate);
      if (r.benchmark_name().find("BM_ServerFetch") == 0) serverFetch_ = std::max(serverFetch_, rate);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A rate of 0 means the benchmark did not run, so its line is left out. The ratio is bare over
    // host: 3,000,000 against 2,000,000 rows/s gives 1.50.
    if (insert_ > 0) std::printf("blocked insert: %.0f rows/s (goal: at least 200000)\n", insert_);
    if (host_ > 0 && bare_ > 0)
      std::printf("fetch: host %.0f rows/s, bare sqlite3_step %.0f rows/s, ratio %.2f (goal: at most 1.5)\n", host_, bare_,
                  bare_ / host_);
    if (serverInsert_ > 0 || serverFetch_ > 0)
      std::printf("server: blocked insert %.0f rows/s, fetch %.0f rows/s\n", serverInsert_, serverFetch_);
  }

 private:
  double host_ = 0, bare_ = 0, insert_ = 0, serverInsert_ = 0, serverFetch_ = 0;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the reporter can be passed in. The static hosts
// remove their directories after main returns.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
