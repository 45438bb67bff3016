// Rows of a host table read through the receive record set as PC values (PC file type 1), against the
// sqlite3 shell writing the same table as CSV to /dev/null, in the same run.
//
//   rcs_bench [--rows=N] [benchmark options]
//
// Set HCY_INSTALL_DIR to the build's share/hcytfutl (found beside the program by default).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hostdb/rqs.hpp"
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"
#include "transfer/rcs.hpp"

namespace {

// Compares reading a whole table through the receive record set with exporting it by the sqlite3
// command line shell. main sets up the directories and environment, attaches the library and has
// createTable build the rows and find the SQLite table behind them; only then do the benchmarks
// run. Both read the same database file, one over a host session and the other through a child
// process. They leave their rates and the memory growth in globals, from which main prints the
// summary.
constexpr const char16_t* kSystem = u"RCSBENCH";
uint64_t gRows = 1000000;
std::string gHostDir;
std::string gMemberTable;
double gRecordSetRate = 0;
double gShellRate = 0;
long gRssGrowthKb = 0;

// Resident memory of the heap and the stacks now (file pages the host maps are not counted), in KB.
long residentKb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "RssAnon: %ld", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb;
}

// Returns whether the statement succeeded; on failure it prints the statement with the message id
// and text, so callers need only pass the result on.
bool exec(hcy::DcConnection& connection, const std::string& sql) {
  auto st = hcy::hostDatabase().createStatement();
  st->attach(connection);
  hcy::DcSqlText text(hcy::fromUtf8(sql));
  hcy::DcPrepareOptions options;
  options.text = &text;
  int32_t rc = st->prepare(options);
  if (rc == 0) rc = st->execute();
  if (rc != 0) {
    const hcy::DcMessageRecord r = st->messageRecord();
    std::fprintf(stderr, "%s\n  %s %s\n", sql.c_str(), hcy::toUtf8(r.messageId).c_str(),
                 hcy::toUtf8(r.firstLevelText).c_str());
  }
  return rc == 0;
}

// The table of seven columns with gRows rows, doubled up from one row by INSERT ... SELECT.
bool createTable() {
  if (hcy::signOn().createHostSystem(kSystem) != 0) return false;
  std::unique_ptr<hcy::HostSystem> system;
  if (hcy::signOn().createSystem(kSystem, &system) != 0 || system->signOn() != 0) return false;
  auto connection = hcy::hostDatabase().createConnection();
  if (connection->connect(*system, hcy::DcAttributes()) != 0) return false;
  if (!exec(*connection, "CREATE SCHEMA BENCH") ||
      !exec(*connection, "CREATE TABLE BENCH/ROWS (I INTEGER, C CHAR(20), D DECIMAL(11, 2), DT DATE, "
                         "N NUMERIC(7, 0), V VARCHAR(40), F DOUBLE)") ||
      !exec(*connection, "INSERT INTO BENCH/ROWS VALUES (1, 'NAME 1', -0.01, '2024-01-02', 1, 'row 1', 1.5)")) {
    return false;
  }
  // Rows 1 to have exist at the start of a pass, and each is copied with have added to its number.
  // The WHERE clause trims the last pass: for 10 rows, have = 8 adds only rows 9 and 10. A million
  // rows take 20 statements, the last adding 475712.
  for (uint64_t have = 1; have < gRows; have *= 2) {
    const std::string n = std::to_string(have);
    // The new values are computed from the shifted number, so row k holds k * -0.01 and k * 1.5
    // whichever pass made it. MOD keeps N within its 7 digits.
    if (!exec(*connection, "INSERT INTO BENCH/ROWS SELECT I + " + n + ", 'NAME ' CONCAT CHAR(I + " + n + "), (I + " + n +
                               ") * -0.01, DT, MOD(I + " + n + ", 10000000), 'row ' CONCAT CHAR(I + " + n + "), (I + " +
                               n + ") * 1.5 FROM BENCH/ROWS WHERE I + " + n + " <= " + std::to_string(gRows))) {
      return false;
    }
  }
  // The member's table in the system's SQLite file, for the shell.
  sqlite3* db = nullptr;
  if (sqlite3_open((gHostDir + "/RCSBENCH.hcydb").c_str(), &db) != SQLITE_OK) return false;
  sqlite3_stmt* st = nullptr;
  // Takes the first table whose name is M followed by a digit.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'M[0-9]*'", -1, &st, nullptr);
  // The name is copied into the string here because SQLite's text pointer is no longer valid once
  // the statement is finalized.
  if (st && sqlite3_step(st) == SQLITE_ROW) gMemberTable = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  // An empty name counts as failure, since the shell benchmark would have no table to select from.
  return !gMemberTable.empty();
}

void BM_RecordSetPcFileType1(benchmark::State& state) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  LuTfHostSession session;
  LuTfReceiveRequest request;
  request.SetDefaults();
  request.HostName = kSystem;
  request.OutputDevice = kRcsPcFile;
  request.PCFileType = 1;
  request.sql.HostFile = u"BENCH/ROWS";
  // Connecting happens once, before the loop, and is not part of the measured time.
  if (!session.ConnectOrReuse(kSystem, request.formatOptions, request.properties, reporter)) {
    state.SkipWithError("no connection");
    return;
  }
  uint64_t rows = 0;
  double seconds = 0;
  for (auto _ : state) {
    const long rssBefore = residentKb();
    const auto start = std::chrono::steady_clock::now();
    DbInfo info(session.Connection(), 0, 0, 0);
    // Handed to luTfRcsClose after a failed open as well as at the normal end; nothing here
    // deletes it directly.
    auto* recordSet = new LuTfRecordSet{};
    uint8_t noRows = 0;
    if (!luTfRcsOpen(&reporter, recordSet, request, &info, 1, &noRows, request.properties)) {
      luTfRcsClose(recordSet);
      state.SkipWithError("open failed");
      return;
    }
    // The buffer size is asked for after the open, when the record set knows the query it will
    // deliver.
    std::vector<uint8_t> value(recordSet->ValueBufferSize());
    LuTfFieldDesc description;
    uint64_t bytes = 0;
    uint64_t fields = 0;
    // One call delivers one field. The record set's own row and field position is passed back in
    // each time, and the loop ends on endOfData or on a failed call.
    for (;;) {
      uint8_t endOfData = 0;
      uint32_t written = 0;
      if (!luTfRcsGetFieldData(&reporter, recordSet, value.data(), value.size(), &description, &endOfData, &info, 0,
                               recordSet->rowsDone, &written, recordSet->currentField, 0, nullptr, 1)) {
        state.SkipWithError("fetch failed");
        break;
      }
      if (endOfData) break;
      bytes += description.valueLength;
      // Sampled once in 65536 fields, about every 9362 rows of seven columns, to keep the cost of
      // reading the status file low. A table with fewer fields than that is never sampled and
      // reports a growth of 0.
      if ((++fields & 0xFFFF) == 0) gRssGrowthKb = std::max(gRssGrowthKb, residentKb() - rssBefore);
    }
    rows = recordSet->rowsDone;
    luTfRcsClose(recordSet);
    // Opening and closing the record set are inside this time; the first memory reading is not.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows * state.iterations()));
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rss_growth_kb"] = static_cast<double>(gRssGrowthKb);
  gRecordSetRate = rows * state.iterations() / seconds;
  session.Close();
}

void BM_Sqlite3ShellCsv(benchmark::State& state) {
  // Single quotes protect the path and the query from the shell, double quotes mark the names
  // within the query. The directory path must therefore contain no single quote.
  const std::string command = "sqlite3 -csv '" + gHostDir + "/RCSBENCH.hcydb' 'SELECT \"I\", \"C\", \"D\", \"DT\", "
                              "\"N\", \"V\", \"F\" FROM \"" + gMemberTable + "\"' > /dev/null";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The time includes starting the shell process and formatting the CSV. A nonzero status, as
    // when sqlite3 is not installed, ends the benchmark.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(static_cast<int64_t>(gRows * state.iterations()));
  gShellRate = gRows * state.iterations() / seconds;
}

// Real time is used because the shell's work happens in a child process, which the CPU time of
// this process does not include.
BENCHMARK(BM_RecordSetPcFileType1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3ShellCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Returns an empty string when the directory cannot be made.
std::string makeTempDir(const char* tag) {
  std::string templ = (std::filesystem::temp_directory_path() / (std::string("hcy-") + tag + "-XXXXXX")).string();
  return ::mkdtemp(templ.data()) ? templ : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --rows is taken out here, and the remaining arguments, the program name among them, go on to
    // the benchmark library.
    if (std::strncmp(argv[i], "--rows=", 7) == 0) {
      gRows = std::strtoull(argv[i] + 7, nullptr, 10);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  if (!std::getenv("HCY_INSTALL_DIR")) {
    // Two levels up from the program: /b/bin/rcs_bench leads to /b/share/hcytfutl. A value already
    // set in the environment is left alone.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    ::setenv("HCY_INSTALL_DIR", (exe.parent_path().parent_path() / "share" / "hcytfutl").c_str(), 1);
  }
  gHostDir = makeTempDir("host");
  const std::string windowsDir = makeTempDir("win");
  ::setenv("HCY_HOST_DIR", gHostDir.c_str(), 1);
  ::setenv("HCY_WINDOWS_DIR", windowsDir.c_str(), 1);
  // Comes after the environment variables are set, so that they are in place when the library
  // attaches.
  if (!luTfProcessAttach()) {
    std::fprintf(stderr, "The library did not attach (HCY_INSTALL_DIR=%s)\n", std::getenv("HCY_INSTALL_DIR"));
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  if (!createTable()) {
    std::fprintf(stderr, "The host table could not be made\n");
    return 1;
  }
  std::printf("Host table of %llu rows made in %.1f s\n", static_cast<unsigned long long>(gRows),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The rate is still 0 when the shell benchmark was filtered out or failed, and would be a
  // divisor here. A ratio above 1 means the record set is faster.
  if (gShellRate > 0) {
    std::printf("record set: %.0f rows/s, sqlite3 -csv: %.0f rows/s, ratio %.2f (goal: at least 1)\n", gRecordSetRate,
                gShellRate, gRecordSetRate / gShellRate);
    std::printf("anonymous resident memory growth while reading: at most %ld KB\n", gRssGrowthKb);
  }
  luTfProcessDetach();
  // With an error code remove_all does not throw, so a failed clean-up does not change the exit
  // status.
  std::error_code ec;
  std::filesystem::remove_all(gHostDir, ec);
  std::filesystem::remove_all(windowsDir, ec);
  return 0;
}
