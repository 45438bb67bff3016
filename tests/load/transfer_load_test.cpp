// Eight transfers at once against one host system: four downloads and four uploads of 50,000 rows,
// first on threads of this process, then as separate processes, every row ending where it belongs;
// and an upload killed in the middle leaves its table with whole blocks only.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/send.h"
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"
#include "tests/support/host_fixture.hpp"
#include "tests/support/pg_cluster.hpp"

extern char** environ;

namespace hcy::test {
namespace {

constexpr uint32_t kRows = 50000;
constexpr int kEach = 4;  // downloads, and as many uploads
constexpr uint32_t kNoCount = 0xFFFFFFFFu;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program of the package started with its output kept in files; waited for or killed by the test.
pid_t spawn(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int exitStatus(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class TransferLoad : public HostTest {
 protected:
  void SetUp() override {
    ::setenv("HCY_WINDOWS_DIR", (dir_ + "/windows").c_str(), 1);
    std::filesystem::create_directories(dir_ + "/windows");
    HostTest::SetUp();
    ASSERT_TRUE(luTfProcessAttach());
    run("CREATE SCHEMA LOAD");
    run("CREATE TABLE LOAD/SRC (ID INTEGER NOT NULL, NAME CHAR(12), AMOUNT DECIMAL(9, 2))");
    for (uint32_t first = 1; first <= kRows; first += 1000) {
      std::string sql = "INSERT INTO LOAD/SRC VALUES ";
      for (uint32_t id = first; id < first + 1000 && id <= kRows; ++id) {
        if (id != first) sql += ", ";
        sql += "(" + std::to_string(id) + ", 'N" + std::to_string(id) + "', " + std::to_string(id % 100000) + ".25)";
      }
      run(sql);
    }
    for (int i = 1; i <= kEach; ++i) run("CREATE TABLE LOAD/DST" + std::to_string(i) + " LIKE LOAD/SRC");
    run("CREATE TABLE LOAD/KILLED LIKE LOAD/SRC");
    // The file the uploads read, with its description: the source table downloaded once.
    ASSERT_TRUE(download(source()));
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/src.FDF"));
  }
  void TearDown() override {
    luTfProcessDetach();
    HostTest::TearDown();
    std::filesystem::remove_all(dir_);
  }

  // A system object of the transfer's own, signed on by the test (a server system needs a password,
  // which the engines never ask for); null: the transfer signs on itself.
  virtual std::unique_ptr<HostSystem> ownSystem() { return nullptr; }

  std::string source() const { return dir_ + "/src.csv"; }
  std::string pcFile(int i) const { return dir_ + "/down" + std::to_string(i) + ".csv"; }

  // The engine calls of the download and upload programs, on the calling thread.
  bool download(const std::string& file) {
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    LuTfReceiveRequest request;
    request.SetDefaults();
    request.HostName = u"TESTSYS";
    request.sql.HostFile = u"LOAD/SRC";
    request.sql.OrderBy = u"ID";
    request.PCFile = fromUtf8(file);
    request.OutputDevice = 2;
    request.PCFileType = 3;
    request.SaveFDF = 1;
    request.FDFFile = fromUtf8(file.substr(0, file.rfind('.')) + ".FDF");
    request.FileOps &= ~LuTfReceiveRequest::kFileOpsEndOfFileMark;
    LuTfHostSession session;
    std::unique_ptr<HostSystem> system = ownSystem();
    if (system) session.SetSystem(system.get());
    request.session = &session;
    bool ok = false;
    if (session.ConnectOrReuse(request.HostName, request.formatOptions, request.properties, reporter)) {
      LuTfTransferStatus status{};
      ok = luTfReceiveToDisk(&reporter, &request, &status, nullptr) == 1 && status.rows == kRows;
    }
    request.session = nullptr;
    session.Close();
    return ok;
  }
  bool upload(const std::string& table) {
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    LuTfSendRequest request;
    request.SetDefaults();
    request.HostName = u"TESTSYS";
    request.PCFile = fromUtf8(source());
    request.FDFFile = fromUtf8(dir_ + "/src.FDF");
    request.UseFDF = 1;
    request.PCFileType = 3;
    request.CrtOpt = 3;
    request.HostFile = fromUtf8(table);
    LuTfHostSession session;
    std::unique_ptr<HostSystem> system = ownSystem();
    if (system) session.SetSystem(system.get());
    request.session = &session;
    bool ok = false;
    if (session.ConnectOrReuse(request.HostName, LuTfFormatOptions(), request.properties, reporter)) {
      LuTfTransferStatus status{};
      ok = luTfStartSend(&reporter, &request, &status, nullptr) == 1 && status.rows == kRows;
    }
    request.session = nullptr;
    session.Close();
    return ok;
  }

  uint32_t count(const std::string& sql) {
    const QueryResult q = query(sql);
    if (q.rows.size() != 1 || q.rows[0].empty() || q.rows[0][0].empty() || !std::isdigit(q.rows[0][0][0]))
      return kNoCount;
    return static_cast<uint32_t>(std::stoul(q.rows[0][0]));
  }
  // Rows of the table equal, column by column, to the source row of their ID.
  uint32_t matching(const std::string& table) {
    return count("SELECT COUNT(*) FROM LOAD/SRC S JOIN " + table +
                 " D ON S.ID = D.ID AND S.NAME = D.NAME AND S.AMOUNT = D.AMOUNT");
  }
  void expectEveryRowWhereItBelongs() {
    const std::string expected = readAll(source());
    ASSERT_GT(expected.size(), kRows * 10u);
    for (int i = 1; i <= kEach; ++i) {
      EXPECT_EQ(readAll(pcFile(i)) == expected, true) << pcFile(i);
      const std::string table = "LOAD/DST" + std::to_string(i);
      EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), kRows) << table;
      EXPECT_EQ(matching(table), kRows) << table;
    }
  }

  std::string dir_ = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-load-XXXXXX").string();
    return std::string(::mkdtemp(templ.data()));
  }();
};

TEST_F(TransferLoad, EightTransfersOnThreadsOfOneProcess) {
  std::vector<std::thread> threads;
  bool done[2 * kEach] = {};
  for (int i = 1; i <= kEach; ++i) {
    threads.emplace_back([&, i] { done[i - 1] = download(pcFile(i)); });
    threads.emplace_back([&, i] { done[kEach + i - 1] = upload("LOAD/DST" + std::to_string(i)); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 2 * kEach; ++i) EXPECT_TRUE(done[i]) << "transfer " << i;
  expectEveryRowWhereItBelongs();
}

// The same transfers against a system on a host server, sixteen at once: eight downloads and eight
// uploads, each signed on as a client of its own.
class TransferLoadOnServer : public TransferLoad {
 protected:
  void SetUp() override {
    HCY_NEED_PG_CLUSTER();
    PgCluster& c = PgCluster::instance();
    const std::string db = c.newDatabase();
    ASSERT_FALSE(db.empty());
    c.useDatabase(db);
    c.writeServerFile(folder_.path(), "TESTSYS", true, {"sslmode=verify-full", "sslrootcert=" + c.certificate()});
    beforeSignOn_ = [](HostSystem& s) { asTestUser(s, true); };
    TransferLoad::SetUp();
  }
  std::unique_ptr<HostSystem> ownSystem() override {
    std::unique_ptr<HostSystem> s;
    if (signOn().createSystem(u"TESTSYS", &s) != 0) return nullptr;
    asTestUser(*s, true);
    if (s->signOn() != 0) return nullptr;
    return s;
  }
};

TEST_F(TransferLoadOnServer, SixteenTransfersAtOnce) {
  for (int i = kEach + 1; i <= 2 * kEach; ++i) run("CREATE TABLE LOAD/DST" + std::to_string(i) + " LIKE LOAD/SRC");
  std::vector<std::thread> threads;
  bool done[4 * kEach] = {};
  for (int i = 1; i <= 2 * kEach; ++i) {
    threads.emplace_back([&, i] { done[i - 1] = download(pcFile(i)); });
    threads.emplace_back([&, i] { done[2 * kEach + i - 1] = upload("LOAD/DST" + std::to_string(i)); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4 * kEach; ++i) EXPECT_TRUE(done[i]) << "transfer " << i;
  const std::string expected = readAll(source());
  for (int i = 1; i <= 2 * kEach; ++i) {
    EXPECT_EQ(readAll(pcFile(i)) == expected, true) << pcFile(i);
    const std::string table = "LOAD/DST" + std::to_string(i);
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), kRows) << table;
    EXPECT_EQ(matching(table), kRows) << table;
  }
}

TEST_F(TransferLoad, EightTransfersInSeparateProcesses) {
  const std::string host = folder_.path();
  std::vector<pid_t> started;
  for (int i = 1; i <= kEach; ++i) {
    started.push_back(spawn({HCYDOWNLOAD_PATH, "--dir", host, "--order-by", "ID", "--type", "3", "--fdf", "0", "TESTSYS",
                             "LOAD/SRC", pcFile(i)},
                            dir_ + "/download" + std::to_string(i) + ".out"));
    started.push_back(spawn({HCYUPLOAD_PATH, "--dir", host, "--type", "3", "--fdf", dir_ + "/src.FDF", "TESTSYS",
                             source(), "LOAD/DST" + std::to_string(i)},
                            dir_ + "/upload" + std::to_string(i) + ".out"));
  }
  for (pid_t pid : started) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exitStatus(pid), 0);
  }
  expectEveryRowWhereItBelongs();
}

TEST_F(TransferLoad, AnUploadKilledInTheMiddleLeavesWholeBlocksOnly) {
  const pid_t pid = spawn({HCYUPLOAD_PATH, "--dir", folder_.path(), "--type", "3", "--fdf", dir_ + "/src.FDF", "TESTSYS",
                           source(), "LOAD/KILLED"},
                          dir_ + "/killed.out");
  ASSERT_GT(pid, 0);
  // The first count above zero is the first block the upload sent.
  uint32_t block = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (block == 0 && std::chrono::steady_clock::now() < deadline) {
    const uint32_t seen = count("SELECT COUNT(*) FROM LOAD/KILLED");
    if (seen != kNoCount) block = seen;  // a read refused while the upload commits is tried again
  }
  ASSERT_GT(block, 0u);
  ASSERT_LT(block, kRows) << "the upload ended before it could be killed";
  // Killed while a later block is on its way.
  for (uint32_t seen = block; seen < 3 * block && std::chrono::steady_clock::now() < deadline;) {
    const uint32_t now = count("SELECT COUNT(*) FROM LOAD/KILLED");
    if (now != kNoCount) seen = now;
  }
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(st)) << "the upload ended before it was killed";
  const uint32_t left = count("SELECT COUNT(*) FROM LOAD/KILLED");
  EXPECT_EQ(left % block, 0u) << left << " rows in blocks of " << block;
  EXPECT_GE(left, 3 * block);
  EXPECT_LT(left, kRows);
  // Those rows are the first of the file, whole.
  EXPECT_EQ(matching("LOAD/KILLED"), left);
  EXPECT_EQ(count("SELECT MAX(ID) FROM LOAD/KILLED"), left);
}

}  // namespace
}  // namespace hcy::test
