// Whole transfers of one table, each against the sqlite3 shell doing the same work on the same SQLite
// file, as a user runs them: every run is a process of its own (the library's in a child forked before
// the library is attached), timed by the wall clock and measured by its peak resident memory.
//
// The table: HCY_BENCH_ROWS rows (1,000,000 unless set) of INTEGER, DECIMAL(11, 2), DECIMAL(15, 5),
// CHAR(20), VARCHAR(40), DATE and DOUBLE, in a system made in HCY_BENCH_DIR (a new temporary folder
// unless set). Each benchmark runs HCY_BENCH_PAIRS pairs (5 unless set), library and peer in turn with
// the order alternating, and prints
//   <name>: ratio R (library M s, peer P s; spread A to B; processor time ratio C), peak resident memory
//   L MB (peer Q MB)
// with R the median over the pairs of the library's time over the peer's (lower is better), A and B the
// lowest and highest of the pairs, and C the median of the same ratio of user and system time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/send.h"
#include "platform/utf.hpp"
#include "tools/query_options.hpp"

namespace {

constexpr const char* kSystem = "BENCH";
constexpr const char* kColumns =
    "(I INTEGER, D2 DECIMAL(11, 2), D5 DECIMAL(15, 5), C CHAR(20), V VARCHAR(40), DT DATE, F DOUBLE)";

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time: less shaken than the wall clock by a loaded machine
  double peakMb = 0;
  bool ok = false;
};

long envNumber(const char* name, long fallback) {
  const char* v = ::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Waits for the child and gives its wall time from `start` and its peak resident memory.
Run finish(pid_t pid, std::chrono::steady_clock::time_point start) {
  int status = 0;
  rusage usage{};
  Run run;
  if (::wait4(pid, &status, 0, &usage) == pid) {
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return run;
}

// A command, its standard output into `out` when given.
Run command(const std::vector<std::string>& argv, const std::string& out = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!out.empty()) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return finish(pid, start);
}

// The library in a child of its own: attached, `body` run, detached.
Run library(const std::function<bool()>& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = luTfProcessAttach();
    ok = ok && body();
    luTfProcessDetach();
    ::_exit(ok ? 0 : 1);
  }
  return finish(pid, start);
}

struct Setup {
  std::string dir, db, storage, uploadStorage;
  long rows = 0;
  bool ok = false;

  std::string file(const std::string& name) const { return dir + "/" + name; }
  bool sql(const std::string& statement) const { return command({"sqlite3", db, statement}, "/dev/null").ok; }
};

// The storage table of a host file, as the embedded host names it.
std::string storageOf(const Setup& s, const char* name) {
  const std::string out = s.file("storage.txt");
  command({"sqlite3", s.db, std::string("SELECT 'M' || id FROM hcy_file WHERE name = '") + name + "'"}, out);
  std::string text;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    char line[64] = {};
    if (std::fgets(line, sizeof line, f)) text = line;
    std::fclose(f);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool hostSql(const Setup& s, const std::string& statements) {
  const std::string script = s.file("setup.sql");
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(statements.c_str(), f);
    std::fclose(f);
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(script.c_str(), O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    if (fd < 0 || ::dup2(fd, 0) < 0 || ::dup2(null, 1) < 0) ::_exit(126);
    ::execl(HCYHOST_PATH, HCYHOST_PATH, kSystem, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return finish(pid, start).ok;
}

bool download(const Setup& s, uint32_t type, const std::string& pcFile, bool saveFdf = false) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  hcy::tools::QueryOptions options;
  options.positional = {kSystem, "LIB/T", pcFile};
  LuTfReceiveRequest request;
  hcy::tools::setQuery(options, &request);
  request.PCFile = hcy::fromUtf8(pcFile);
  request.OutputDevice = 2;
  request.PCFileType = type;
  request.CrtOpt = 1;
  request.SaveFDF = saveFdf ? 1 : 0;
  if (saveFdf) request.FDFFile = hcy::fromUtf8(hcy::tools::descriptionName(pcFile));
  request.FileOps &= ~LuTfReceiveRequest::kFileOpsEndOfFileMark;
  if (type == 16) request.FileOps |= 0x8;  // a full sheet is followed by a new one
  LuTfHostSession session;
  request.session = &session;
  bool ok = false;
  if (session.ConnectOrReuse(request.HostName, request.formatOptions, request.properties, reporter)) {
    LuTfTransferStatus status{};
    ok = luTfReceiveToDisk(&reporter, &request, &status, nullptr) == 1 && status.rows == static_cast<uint32_t>(s.rows);
  }
  request.session = nullptr;
  session.Close();
  return ok;
}

bool upload(const Setup& s, const std::string& pcFile) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  LuTfSendRequest request;
  request.SetDefaults();
  request.HostName = hcy::fromUtf8(kSystem);
  request.PCFile = hcy::fromUtf8(pcFile);
  request.FDFFile = hcy::fromUtf8(hcy::tools::descriptionName(pcFile));
  request.UseFDF = 1;
  request.PCFileType = 12;
  request.CrtOpt = 3;
  request.HostFile = u"LIB/U";
  LuTfHostSession session;
  request.session = &session;
  LuTfFormatOptions formats;
  bool ok = false;
  if (session.ConnectOrReuse(request.HostName, formats, request.properties, reporter)) {
    LuTfTransferStatus status{};
    ok = luTfStartSend(&reporter, &request, &status, nullptr) == 1 && status.rows == static_cast<uint32_t>(s.rows);
  }
  request.session = nullptr;
  session.Close();
  return ok;
}

const Setup& setup() {
  static const Setup s = [] {
    Setup s;
    s.rows = envNumber("HCY_BENCH_ROWS", 1000000);
    if (const char* dir = ::getenv("HCY_BENCH_DIR"); dir && *dir) {
      s.dir = dir;
    } else {
      char name[] = "/tmp/hcybench.XXXXXX";
      if (!::mkdtemp(name)) return s;
      s.dir = name;
    }
    ::setenv("HCY_HOST_DIR", s.dir.c_str(), 1);
    ::setenv("HCY_WINDOWS_DIR", s.dir.c_str(), 1);
    s.db = s.file(std::string(kSystem) + ".hcydb");
    std::remove(s.db.c_str());
    if (!hostSql(s, std::string("CREATE SCHEMA LIB\nCREATE TABLE LIB/T ") + kColumns + "\nCREATE TABLE LIB/U " +
                        kColumns + "\n"))
      return s;
    s.storage = storageOf(s, "T");
    s.uploadStorage = storageOf(s, "U");
    // The rows are stored as the host stores them: decimals as text with their scale, characters padded.
    const std::string fill =
        "WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < " + std::to_string(s.rows) +
        ") INSERT INTO " + s.storage +
        " SELECT CASE WHEN X % 2 THEN X * 2011 ELSE -X END, printf('%.2f', X * 1.25 - 5000), printf('%.5f', X / 7.0), "
        "printf('%-20s', 'NAME' || X), 'some text of row ' || X, DATE('2000-01-01', '+' || (X % 9000) || ' days'), "
        "X * 0.1 + 0.003 FROM N";
    // The peer's upload goes into a plain table of the same columns.
    s.ok = !s.storage.empty() && !s.uploadStorage.empty() && s.sql(fill) &&
           s.sql("CREATE TABLE PEER (I INTEGER, D2 TEXT, D5 TEXT, C TEXT, V TEXT, DT TEXT, F REAL)") &&
           library([&] { return download(s, 12, s.file("upload.csv"), true); }).ok;
    return s;
  }();
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs pairs of the library's transfer and the peer's, `before` (untimed) ahead of each run.
void pairs(benchmark::State& state, const char* name, const std::function<Run()>& ours,
           const std::function<Run()>& peer, const std::function<void()>& before = {}) {
  const Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("the benchmark system could not be made (sqlite3 and hcyhost are needed)");
    return;
  }
  std::vector<double> ratios, cpuRatios, oursSeconds, peerSeconds;
  double oursPeak = 0, peerPeak = 0;
  for (auto _ : state) {
    Run a, b;
    const bool oursFirst = ratios.size() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if (before) before();
      if ((turn == 0) == oursFirst)
        a = ours();
      else
        b = peer();
    }
    if (!a.ok || !b.ok) {
      state.SkipWithError(a.ok ? "the peer failed" : "the library's transfer failed");
      return;
    }
    state.SetIterationTime(a.seconds);
    ratios.push_back(a.seconds / b.seconds);
    if (b.cpuSeconds > 0) cpuRatios.push_back(a.cpuSeconds / b.cpuSeconds);
    oursSeconds.push_back(a.seconds);
    peerSeconds.push_back(b.seconds);
    oursPeak = std::max(oursPeak, a.peakMb);
    peerPeak = std::max(peerPeak, b.peakMb);
  }
  if (ratios.empty()) return;
  const double ratio = median(ratios);
  state.counters["ratio"] = ratio;
  state.counters["cpu_ratio"] = median(cpuRatios);
  state.counters["peak_MB"] = oursPeak;
  state.counters["peer_peak_MB"] = peerPeak;
  state.counters["rows"] = static_cast<double>(s.rows);
  std::printf(
      "%s: ratio %.2f (library %.3f s, peer %.3f s; spread %.2f to %.2f; processor time ratio %.2f), peak resident "
      "memory %.1f MB (peer %.1f MB)\n",
      name, ratio, median(oursSeconds), median(peerSeconds), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), median(cpuRatios), oursPeak, peerPeak);
  std::fflush(stdout);
}

void downloadPair(benchmark::State& state, const char* name, uint32_t type, const char* peerMode) {
  const Setup& s = setup();
  const std::string out = s.file("out"), peerOut = s.file("peer.out");
  pairs(
      state, name, [&] { return library([&] { return download(s, type, out); }); },
      [&] { return command({"sqlite3", peerMode, s.db, "SELECT * FROM " + s.storage}, peerOut); });
}

void BM_Download_Delimited(benchmark::State& state) { downloadPair(state, "download type 12", 12, "-csv"); }
void BM_Download_CommaText(benchmark::State& state) { downloadPair(state, "download type 3", 3, "-csv"); }
void BM_Download_Text(benchmark::State& state) { downloadPair(state, "download type 1", 1, "-csv"); }
void BM_Download_TabText(benchmark::State& state) { downloadPair(state, "download type 14", 14, "-tabs"); }
void BM_Download_Biff8(benchmark::State& state) { downloadPair(state, "download type 16", 16, "-csv"); }

void BM_Upload_Delimited(benchmark::State& state) {
  const Setup& s = setup();
  const std::string in = s.file("upload.csv");
  pairs(
      state, "upload type 12", [&] { return library([&] { return upload(s, in); }); },
      [&] { return command({"sqlite3", s.db, ".import --csv " + in + " PEER"}, "/dev/null"); },
      [&] { s.sql("DELETE FROM " + s.uploadStorage + "; DELETE FROM PEER;"); });
}

long pairCount() { return std::max(1L, envNumber("HCY_BENCH_PAIRS", 5)); }

BENCHMARK(BM_Download_Delimited)->UseManualTime()->Iterations(pairCount())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_CommaText)->UseManualTime()->Iterations(pairCount())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_Text)->UseManualTime()->Iterations(pairCount())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_TabText)->UseManualTime()->Iterations(pairCount())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_Biff8)->UseManualTime()->Iterations(pairCount())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_Delimited)->UseManualTime()->Iterations(pairCount())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
