// Sign-on against the host's user table; passwords kept only as hashes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/host_fixture.hpp"

namespace hcy::test {
namespace {

// Signs on to the fixture's host TESTSYS, first without user profiles and then with one.
// signOnAs() makes a new system object for each attempt, so no user or password carries over, and
// returns the code of signOn().
class SignOnTest : public HostTest {
 protected:
  int32_t signOnAs(const char16_t* user, const char16_t* password) {
    std::unique_ptr<HostSystem> sys;
    EXPECT_EQ(signOn().createSystem(u"TESTSYS", &sys), 0);
    if (user) {
      EXPECT_EQ(sys->setUserId(user), 0);
      EXPECT_EQ(sys->setSignOnMode(kSignOnModeUserIdGiven), 0);
    }
    if (password) sys->setPassword(password);
    const int32_t rc = sys->signOn();
    if (rc == 0) {
      // Success is expected for ALICE alone, and in upper case even if the id was given as alice.
      EXPECT_EQ(toUtf8(sys->userId()), "ALICE");
    }
    return rc;
  }
};

TEST_F(SignOnTest, WithoutAUserTableTheHostRunsForTheLocalUser) {
  std::unique_ptr<HostSystem> sys;
  ASSERT_EQ(signOn().createSystem(u"testsys", &sys), 0);
  ASSERT_EQ(sys->signOn(), 0);
  EXPECT_FALSE(sys->userId().empty());
  // Starts as true, so that false below shows the call has set it.
  bool secured = true;
  EXPECT_EQ(sys->connectedFor(kHostServiceDatabase, &secured), 0);
  EXPECT_FALSE(secured);
  EXPECT_EQ(sys->setSecureSockets(true), 0);
  EXPECT_TRUE(sys->secureSockets());
  EXPECT_EQ(sys->setSignOnMode(99), kSignOnBadMode);
  EXPECT_EQ(sys->setUserId(u"NAME'QUOTE"), kSignOnBadUserId);
}

TEST_F(SignOnTest, UsersAndPasswordsOfTheUserTable) {
  // The command stands in an SQL literal, so its own quotes are doubled. The number after it is
  // the command's length, 47 characters with the quotes counted once.
  run("CALL QSYS/QCMDEXC('CRTUSRPRF USRPRF(ALICE) PASSWORD(''S3cret pass'')', 0000000047.00000)");
  struct Case {
    const char16_t *user, *password;
    int32_t code;
  };
  // User ids ignore case and passwords do not. A missing password counts as a wrong one, and an
  // unknown user has a code of its own.
  const Case cases[] = {{u"ALICE", u"S3cret pass", 0},
                        {u"alice", u"S3cret pass", 0},
                        {u"ALICE", u"s3cret pass", kSignOnBadPassword},
                        {u"ALICE", nullptr, kSignOnBadPassword},
                        {u"BOB", u"S3cret pass", kSignOnUnknownUser}};
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.user));
    const int32_t rc = signOnAs(c.user, c.password);
    EXPECT_EQ(rc, c.code);
  }
  // The file holds a yescrypt hash, never the password.
  connection_.reset();
  std::ifstream in(folder_.path() + "/TESTSYS.hcydb", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("S3cret pass"), std::string::npos);
  // Finding the hash prefix also shows that the stored profile is among the bytes searched, so the
  // missing password is no accident of an empty read.
  EXPECT_NE(bytes.find("$y$"), std::string::npos);
}

}  // namespace
}  // namespace hcy::test
