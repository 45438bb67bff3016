#pragma once
// A throw-away PostgreSQL cluster for the tests of server systems: made with initdb in a temporary
// folder, listening on a Unix socket there and on 127.0.0.1 with a self-signed certificate, with
// password (SCRAM) sign-on for every link but one: the local user signs on over the Unix socket without a
// password, the system checking who it is (peer), as the library's own sign-on does with no password
// given. Run as root, the server runs as the user "nobody", since the server refuses to run as root. One
// cluster per test process, stopped when the process ends, by a watchdog process if the test process
// dies first.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/signon.hpp"
#include "platform/utf.hpp"

namespace hcy::test {

class PgCluster {
 public:
  static constexpr const char* kUser = "ALICE";
  static constexpr const char16_t* kPassword = u"S3cret pass";

  // The cluster of this process, started at the first call.
  static PgCluster& instance() {
    static PgCluster cluster;
    return cluster;
  }

  bool available() const { return running_; }
  const std::string& reason() const { return reason_; }
  const std::string& folder() const { return dir_; }
  int port() const { return port_; }
  // The server's certificate, which is its own authority.
  std::string certificate() const { return dir_ + "/server.crt"; }
  // A certificate of nobody the server knows.
  std::string otherCertificate() const { return dir_ + "/other.crt"; }

  // "<hostFolder>/<name>.hcysys" naming the cluster's database: over the Unix socket, or over TCP with
  // the given extra lines (such as "sslmode=verify-full").
  void writeServerFile(const std::string& hostFolder, const std::string& name, bool tcp,
                       const std::vector<std::string>& extra = {}) const {
    std::ofstream out(hostFolder + "/" + name + ".hcysys");
    out << "; the test cluster\n[server]\n";
    out << "host=" << (tcp ? std::string("127.0.0.1") : dir_) << "\nport=" << port_ << "\ndbname=" << database_ << "\n";
    for (const auto& e : extra) out << e << "\n";
  }

  // The host user ID of the local user, who signs on over the Unix socket without a password; empty
  // when the local user's name cannot be a role of its own.
  const std::string& localUser() const { return localUser_; }

  // A new database owned by the test user (or the given role), for a test of its own.
  std::string newDatabase(const std::string& owner = "alice") {
    const std::string name = "hcy" + std::to_string(++databases_) + "_" + std::to_string(::getpid());
    if (!admin("CREATE DATABASE " + name + " OWNER \"" + owner + "\"")) return "";
    return name;
  }
  // A new database owned by the local user.
  std::string newLocalDatabase() { return localUser_.empty() ? "" : newDatabase(role(localUser_)); }
  void useDatabase(const std::string& name) { database_ = name; }
  // Ends the sessions of the database in use at once, as a broken link would: its connections fail at
  // their next request.
  bool breakLinks() const {
    return admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_ + "' AND pid <> pg_backend_pid()");
  }

  // The database of the systems whose server files are written next.
  const std::string& database() const { return database_; }

  // A link of the cluster's administrator to the database, for a session of the test's own; the caller
  // finishes it.
  PGconn* adminLink(const std::string& database = "postgres") const {
    const std::string conninfo = "host=" + dir_ + " port=" + std::to_string(port_) + " user=hcyadmin dbname=" +
                                 database + " password=" + adminPassword_;
    return PQconnectdb(conninfo.c_str());
  }

  // SQL as the cluster's administrator; false on a failure (printed).
  bool admin(const std::string& sql, const std::string& database = "postgres") const {
    PGconn* c = adminLink(database);
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      if (!ok) std::fprintf(stderr, "cluster: %s: %s", sql.c_str(), PQerrorMessage(c));
      PQclear(r);
    } else {
      std::fprintf(stderr, "cluster: %s", PQerrorMessage(c));
    }
    PQfinish(c);
    return ok;
  }

  // Stops the server at once (as a crash would) and starts it again.
  bool stop() { return shell(as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >>" + dir_ + "/ctl.log 2>&1"); }
  bool start() {
    running_ = shell(as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 start >>" + dir_ +
                     "/ctl.log 2>&1");
    return running_;
  }

  ~PgCluster() {
    if (watchdog_ > 0) {
      // The watchdog stops the server and removes the folder once its pipe is closed.
      ::close(watchdogPipe_);
      int st = 0;
      ::waitpid(watchdog_, &st, 0);
    } else if (!dir_.empty()) {
      stop();
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

 private:
  PgCluster() {
    bin_ = findBinaries();
    if (bin_.empty()) {
      reason_ = "initdb is not installed (package postgresql): the server tests need it";
      return;
    }
    if (::geteuid() == 0) {
      const passwd* pw = getpwnam("nobody");
      if (!pw || ::access("/usr/sbin/runuser", X_OK) != 0) {
        reason_ = "running as root without the user nobody or runuser: the server cannot run as root";
        return;
      }
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
      as_ = "/usr/sbin/runuser -u nobody -- ";
    }
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-pg-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
      reason_ = "no temporary folder";
      return;
    }
    dir_ = templ;
    startWatchdog();
    port_ = freePort();
    adminPassword_ = "admin" + std::to_string(::getpid()) + std::to_string(port_);
    std::ofstream(dir_ + "/adminpw") << adminPassword_ << "\n";
    const std::string ssl = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 ";
    if (!shell(ssl + "-keyout " + dir_ + "/server.key -out " + dir_ + "/server.crt >" + dir_ + "/ssl.log 2>&1") ||
        !shell(ssl + "-keyout " + dir_ + "/other.key -out " + dir_ + "/other.crt >>" + dir_ + "/ssl.log 2>&1")) {
      reason_ = "openssl could not make the test certificates";
      return;
    }
    ::chmod((dir_ + "/server.key").c_str(), 0600);
    if (uid_ >= 0) {
      for (const char* f : {"", "/adminpw", "/server.key", "/server.crt"})
        if (::chown((dir_ + f).c_str(), static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0) {
          reason_ = "the test folder cannot be given to nobody";
          return;
        }
    }
    if (!shell(as_ + bin_ + "/initdb -D " + dir_ + "/data -U hcyadmin --auth=scram-sha-256 --pwfile=" + dir_ +
               "/adminpw -E UTF8 --locale=C -N >" + dir_ + "/initdb.log 2>&1")) {
      reason_ = "initdb failed (see " + dir_ + "/initdb.log)";
      return;
    }
    {
      std::ofstream conf(dir_ + "/data/postgresql.conf", std::ios::app);
      conf << "listen_addresses = '127.0.0.1'\nport = " << port_ << "\nunix_socket_directories = '" << dir_
           << "'\nssl = on\nssl_cert_file = '" << dir_ << "/server.crt'\nssl_key_file = '" << dir_
           << "/server.key'\npassword_encryption = 'scram-sha-256'\nfsync = off\n"
              "full_page_writes = off\nmax_connections = 80\n";
      const std::string local = localRoleName();
      std::ofstream hba(dir_ + "/data/pg_hba.conf", std::ios::trunc);
      if (!local.empty()) hba << "local all " << local << " peer\n";
      hba << "local all all scram-sha-256\nhost all all 127.0.0.1/32 scram-sha-256\n";
    }
    if (!start()) {
      reason_ = "the server did not start (see " + dir_ + "/server.log)";
      return;
    }
    if (!admin("CREATE ROLE alice LOGIN PASSWORD 'S3cret pass'") || !admin("CREATE DATABASE hcy OWNER alice")) {
      reason_ = "the test user could not be made";
      running_ = false;
      return;
    }
    const std::string local = localRoleName();
    if (!local.empty() && admin("CREATE ROLE \"" + local + "\" LOGIN")) {
      localUser_ = local;
      for (char& ch : localUser_)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    database_ = "hcy";
  }

  // The local user's name as a role of its own: lower-case letters, digits and '_', at most ten (a
  // host user ID), and none of the cluster's own roles.
  static std::string localRoleName() {
    const passwd* pw = getpwuid(::getuid());
    const std::string name = pw && pw->pw_name ? pw->pw_name : "";
    if (name.empty() || name.size() > 10 || name == "alice" || name == "hcyadmin" || name == "nobody") return "";
    for (char ch : name)
      if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')) return "";
    return name;
  }
  static std::string role(std::string user) {
    for (char& ch : user)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return user;
  }

  // A process that waits for the end of this one (its pipe closed, however this process ends) and
  // then stops the server and removes the folder, so that no server outlives a test that crashed.
  void startWatchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string command = as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1; rm -rf " + dir_;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Nothing of the test process's kept open (a test runner waits for the end of its output).
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd)
        if (fd != fds[0]) ::dup2(null, fd);
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != fds[0]) ::close(fd);
      char byte;
      ssize_t n;
      do n = ::read(fds[0], &byte, 1);
      while (n > 0 || (n < 0 && errno == EINTR));
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    if (pid < 0) {
      ::close(fds[1]);
      return;
    }
    watchdog_ = pid;
    watchdogPipe_ = fds[1];
  }

  static bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

  static std::string findBinaries() {
    if (const char* path = std::getenv("PATH")) {
      std::string p = path;
      for (size_t b = 0; b <= p.size();) {
        size_t e = p.find(':', b);
        if (e == std::string::npos) e = p.size();
        const std::string d = p.substr(b, e - b);
        if (!d.empty() && ::access((d + "/initdb").c_str(), X_OK) == 0 && ::access((d + "/pg_ctl").c_str(), X_OK) == 0) {
          // A link into the server's own folder: use that folder, where postgres lies beside initdb.
          std::error_code ec;
          const auto real = std::filesystem::canonical(d + "/initdb", ec);
          return ec ? d : real.parent_path().string();
        }
        b = e + 1;
      }
    }
    std::error_code ec;
    for (const auto& v : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::string d = v.path().string() + "/bin";
      if (::access((d + "/initdb").c_str(), X_OK) == 0) return d;
    }
    return "";
  }

  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 54329;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }

  std::string bin_, as_, dir_, adminPassword_, reason_, database_ = "hcy", localUser_;
  int port_ = 0, databases_ = 0, watchdogPipe_ = -1;
  pid_t watchdog_ = -1;
  long uid_ = -1, gid_ = -1;
  bool running_ = false;
};

// Sets a system object up to sign on as the cluster's test user.
inline void asTestUser(HostSystem& s, bool secure = false) {
  s.setUserId(fromUtf8(PgCluster::kUser));
  s.setSignOnMode(kSignOnModeUserIdGiven);
  s.setPassword(PgCluster::kPassword);
  s.setSecureSockets(secure);
}

// Skips the test, with the reason, when no cluster can be made on this machine.
#define HCY_NEED_PG_CLUSTER()                                                                      \
  do {                                                                                              \
    if (!::hcy::test::PgCluster::instance().available())                                           \
      GTEST_SKIP() << "no PostgreSQL test cluster: " << ::hcy::test::PgCluster::instance().reason(); \
  } while (0)

}  // namespace hcy::test
