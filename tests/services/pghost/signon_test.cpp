// Sign-on to a host server: the server checks the user and password, an encrypted link asked for is
// set or the sign-on fails, and the server file never holds a password.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/host_fixture.hpp"
#include "tests/support/pg_cluster.hpp"
#include "tests/support/test_environment.hpp"

namespace hcy::test {
namespace {

class ServerSignOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HCY_NEED_PG_CLUSTER();
    PgCluster& c = PgCluster::instance();
    c.writeServerFile(folder_.path(), "SRV", false);
    c.writeServerFile(folder_.path(), "SRVTLS", true, {"sslmode=verify-full", "sslrootcert=" + c.certificate()});
    c.writeServerFile(folder_.path(), "SRVBADCA", true, {"sslmode=verify-full", "sslrootcert=" + c.otherCertificate()});
  }

  std::unique_ptr<HostSystem> system(const char16_t* name, const char16_t* user, const char16_t* password,
                                     bool secure) {
    std::unique_ptr<HostSystem> sys;
    EXPECT_EQ(signOn().createSystem(name, &sys), 0);
    if (!sys) return sys;
    if (user) {
      EXPECT_EQ(sys->setUserId(user), 0);
      EXPECT_EQ(sys->setSignOnMode(kSignOnModeUserIdGiven), 0);
    }
    if (password) sys->setPassword(password);
    sys->setSecureSockets(secure);
    return sys;
  }

  HostFolder folder_;
};

TEST_F(ServerSignOnTest, TheServerChecksUserPasswordAndTheEncryptedLink) {
  struct Case {
    const char16_t *system, *user, *password;
    bool secure;
    int32_t code;
    bool secured;
  };
  const Case cases[] = {
      {u"SRV", u"ALICE", PgCluster::kPassword, false, 0, false},
      {u"srv", u"alice", PgCluster::kPassword, false, 0, false},
      {u"SRV", u"ALICE", u"s3cret pass", false, kSignOnBadPassword, false},
      {u"SRV", u"ALICE", nullptr, false, kSignOnBadPassword, false},
      // The server does not tell an unknown user from a wrong password.
      {u"SRV", u"BOB", PgCluster::kPassword, false, kSignOnBadPassword, false},
      {u"SRVTLS", u"ALICE", PgCluster::kPassword, true, 0, true},
      {u"SRVTLS", u"ALICE", u"wrong", true, kSignOnBadPassword, false},
      // A local socket cannot be encrypted, and a server the file's authority did not sign is not
      // trusted: asked for, the encrypted link is refused rather than set up plain.
      {u"SRV", u"ALICE", PgCluster::kPassword, true, kSignOnSecureLinkRefused, false},
      {u"SRVBADCA", u"ALICE", PgCluster::kPassword, true, kSignOnSecureLinkRefused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.system) + " " + toUtf8(c.user) + (c.secure ? " secure" : ""));
    auto sys = system(c.system, c.user, c.password, c.secure);
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->signOn(), c.code);
    EXPECT_EQ(sys->signedOn(), c.code == 0);
    const DcMessageRecord r = sys->messageRecord();
    EXPECT_EQ(toUtf8(r.firstLevelText).find("S3cret"), std::string::npos);
    if (c.code != 0) {
      EXPECT_EQ(r.code, c.code);
      EXPECT_FALSE(r.firstLevelText.empty());
      EXPECT_FALSE(signOn().codeText(c.code).empty());
      continue;
    }
    EXPECT_EQ(toUtf8(sys->userId()), "ALICE");
    bool secured = !c.secured;
    EXPECT_EQ(sys->connectedFor(kHostServiceDatabase, &secured), 0);
    EXPECT_EQ(secured, c.secured);
    // Connections of the system sign on to the server too, with the same user.
    for (int k = 0; k < 2; ++k) {
      auto connection = hostDatabase().createConnection();
      EXPECT_EQ(connection->connect(*sys, {}), 0);
      EXPECT_TRUE(connection->connected());
      EXPECT_EQ(connection->system(), sys.get());
    }
  }
}

TEST_F(ServerSignOnTest, APasswordComesFromTheSignOnAloneNeverFromTheEnvironment) {
  // The right password in libpq's environment variable: a sign-on that gives none still has none.
  ScopedEnvVar env("PGPASSWORD", toUtf8(PgCluster::kPassword));
  struct Case {
    const char16_t *system, *user, *password;
    bool secure;
    int32_t code;
  };
  const Case cases[] = {
      {u"SRV", u"ALICE", nullptr, false, kSignOnBadPassword},
      {u"SRV", u"ALICE", u"", false, kSignOnBadPassword},
      {u"SRVTLS", u"ALICE", nullptr, true, kSignOnBadPassword},
      {u"SRV", u"ALICE", PgCluster::kPassword, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.system) + (c.password ? " with password" : " without password"));
    auto sys = system(c.system, c.user, c.password, c.secure);
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->signOn(), c.code) << toUtf8(sys->messageRecord().firstLevelText);
  }
  // The local user signs on over the socket without a password still, the system vouching for it.
  const std::string local = PgCluster::instance().localUser();
  if (local.empty()) return;
  auto sys = system(u"SRV", fromUtf8(local).c_str(), nullptr, false);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->signOn(), 0) << toUtf8(sys->messageRecord().firstLevelText);
}

TEST_F(ServerSignOnTest, AServerFileThatNamesAPasswordIsRefused) {
  for (const char* key : {"password=S3cret pass", "PassFile=/tmp/pgpass"}) {
    SCOPED_TRACE(key);
    PgCluster::instance().writeServerFile(folder_.path(), "LEAKY", false, {key});
    auto sys = system(u"LEAKY", u"ALICE", PgCluster::kPassword, false);
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->signOn(), kSignOnHostDamaged);
    const std::string text = toUtf8(sys->messageRecord().firstLevelText);
    EXPECT_NE(text.find("password"), std::string::npos) << text;
    EXPECT_EQ(text.find("S3cret"), std::string::npos);
  }
}

TEST_F(ServerSignOnTest, AConnectionNeedsASignedOnSystem) {
  auto sys = system(u"SRV", u"ALICE", u"wrong", false);
  ASSERT_NE(sys->signOn(), 0);
  auto connection = hostDatabase().createConnection();
  EXPECT_THROW(connection->connect(*sys, {}), DcCommException);
  EXPECT_FALSE(connection->connected());
}

TEST_F(ServerSignOnTest, ASystemWithoutAServerFileIsTheEmbeddedHost) {
  ASSERT_EQ(signOn().createHostSystem(u"LOCAL"), 0);
  EXPECT_TRUE(std::ifstream(folder_.path() + "/LOCAL.hcydb").good());
  // A server system keeps nothing in the host folder but its server file.
  ASSERT_EQ(signOn().createHostSystem(u"SRV"), 0);
  EXPECT_FALSE(std::ifstream(folder_.path() + "/SRV.hcydb").good());
  auto sys = system(u"LOCAL", nullptr, nullptr, false);
  ASSERT_EQ(sys->signOn(), 0);
  auto connection = hostDatabase().createConnection();
  ASSERT_EQ(connection->connect(*sys, {}), 0);
  auto st = hostDatabase().createStatement();
  st->attach(*connection);
  // The embedded host answers: its catalog has no columns yet.
  EXPECT_EQ(st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT * FROM QSYS2/SYSCOLUMNS"), kDcNamesLong), kDcEndOfData);
}

}  // namespace
}  // namespace hcy::test
