// The host session against the embedded host: sign-on and its reuse, secure sockets, the stop signal
// between two threads, and the request resets.
#include <gtest/gtest.h>

#include <atomic>

#include "hostdb/db_report.hpp"
#include "platform/sync.hpp"
#include "tests/hostdb/host_access_fixture.hpp"

namespace hcy::test {
namespace {

// The real sign-on service, counting the system objects it makes; secure sockets can be made to fail.
class CountingSignOn : public SignOnService {
 public:
  // A system object whose secure-sockets setting cannot be changed.
  class StubbornSystem : public HostSystem {
   public:
    // Takes over the real object, so destroying the wrapper destroys it as well.
    explicit StubbornSystem(std::unique_ptr<HostSystem> real) : real_(std::move(real)) {}
    std::u16string systemName() const override { return real_->systemName(); }
    void setOwnerWindow(void* w) override { real_->setOwnerWindow(w); }
    int32_t setUserId(std::u16string_view u) override { return real_->setUserId(u); }
    std::u16string userId() const override { return real_->userId(); }
    int32_t setSignOnMode(uint32_t m) override { return real_->setSignOnMode(m); }
    int32_t setPromptMode(uint32_t m) override { return real_->setPromptMode(m); }
    void setPassword(std::u16string_view p) override { real_->setPassword(p); }
    // Refuses without forwarding, while secureSockets() still reports the real setting. Sign-on
    // itself keeps working, so a session that ignored this return code would go on to connect
    // unencrypted, and the test would notice.
    int32_t setSecureSockets(bool) override { return 8010; }
    bool secureSockets() const override { return real_->secureSockets(); }
    int32_t signOn() override { return real_->signOn(); }
    int32_t connectedFor(uint32_t s, bool* secured) const override { return real_->connectedFor(s, secured); }
    bool signedOn() const override { return real_->signedOn(); }
    DcMessageRecord messageRecord() const override { return real_->messageRecord(); }
    std::unique_ptr<HostConversation> conversation() override { return real_->conversation(); }
    std::unique_ptr<HostServerRequest> serverRequest(uint16_t a, uint16_t b) override {
      return real_->serverRequest(a, b);
    }

   private:
    std::unique_ptr<HostSystem> real_;
  };

  // Counts attempts, not successes: the counter goes up before a forced failure is returned. Tests
  // compare counts to tell whether a request reused its sign-on or asked for a new system object.
  int32_t createSystem(std::u16string_view name, std::unique_ptr<HostSystem>* out) override {
    ++created;
    // Returns before out is touched, so the caller's pointer keeps what it had.
    if (failWith) return failWith;
    const int32_t rc = real().createSystem(name, out);
    // Wraps a successfully made object only. The right-hand side runs first, moving the real
    // object into the wrapper, and then the wrapper takes its place in *out.
    if (rc == 0 && secureSocketsFail) *out = std::make_unique<StubbornSystem>(std::move(*out));
    return rc;
  }
  // Sets up a host that can be signed on to, not a system object for a session, so it is left out
  // of the count.
  int32_t createHostSystem(std::u16string_view name) override { return real().createHostSystem(name); }
  std::u16string defaultSystemName() override { return real().defaultSystemName(); }
  bool defaultSecureSockets() override { return real().defaultSecureSockets(); }
  std::u16string codeText(int32_t code) override { return real().codeText(code); }
  std::u16string connectionResultText(int32_t code, const DcMessageRecord& r,
                                      std::u16string_view s) override {
    return real().connectionResultText(code, r, s);
  }

  // Runs on through a whole test; take a snapshot before the step of interest and compare with
  // that.
  int created = 0;
  int32_t failWith = 0;
  bool secureSocketsFail = false;

 private:
  // Goes straight to the default instance. Asking for the currently installed service would lead
  // back to this object while a test has it in place.
  static SignOnService& real() { return ServiceTraits<SignOnService>::defaultInstance(); }
};

class SessionTest : public HostAccessTest {
 protected:
  void SetUp() override {
    HostAccessTest::SetUp();
    // LIBA is the library that tests put in library lists and create tables in, so it has to exist
    // before they connect.
    run("CREATE SCHEMA LIBA");
  }
  // Passes the fixture's properties_ itself, not a copy: tests change it between calls to shape
  // the next request, and ConnectOrReuse may write to it, as it does with UseSSL after an
  // interactive answer.
  bool connect(LuTfHostSession& session, LuTfMessageReporter& reporter,
               const std::u16string& system = kSystem) {
    return session.ConnectOrReuse(system, options_, properties_, reporter);
  }

  // Declared before the scope that installs it. Members are destroyed in reverse order, so the
  // scope ends while the service it refers to still exists.
  CountingSignOn signOns_;
  ScopedService<SignOnService> signOnScope_{signOns_};
};

TEST_F(SessionTest, ConnectSignsOnAndKeepsTheSignOn) {
  LuTfHostSession session;
  properties_.UserOption = 3;
  properties_.UserID = u"TESTER";
  properties_.libraryList = {library(u"LIBA")};
  auto reporter = apiReporter();
  // An assertion, because the checks below dereference System(), which needs a session that has
  // signed on.
  ASSERT_TRUE(connect(session, *reporter));
  EXPECT_EQ(session.State(), LuTfHostSession::kConnected);
  EXPECT_EQ(session.SystemName(), kSystem);
  EXPECT_EQ(session.UserOption(), 3u);
  EXPECT_EQ(session.UserId(), u"TESTER");
  EXPECT_EQ(session.AspGroup(), u"*SYSBAS");
  // The request leaves UseSSL at its default, and the session records that as 3.
  EXPECT_EQ(session.UseSSL(), 3u);
  EXPECT_EQ(session.System()->userId(), u"TESTER");
  EXPECT_TRUE(session.Connection().IsConnected());
  EXPECT_EQ(session.Connection().OwningSession(), &session);
  EXPECT_EQ(session.Connection().LibraryList().size(), 1u);
  EXPECT_TRUE(reported().empty());
}

// Each row makes a first request with fixed values on a new session, then a second with the row's
// values. The second must succeed either way; the count of system objects tells whether the first
// sign-on served it.
TEST_F(SessionTest, ALaterRequestReusesTheSignOnWhenItFits) {
  const struct {
    const char* what;
    std::u16string system;
    uint32_t userOption;
    std::u16string userId, database;
    // The first link is not encrypted, so 3, 2 and 0 all fit it. The value 1, which demands
    // encryption, ends differently and has its own test.
    uint32_t useSsl;
    bool reused;
  } cases[] = {
      {"the same", kSystem, 3, u"TESTER", u"*SYSBAS", 3, true},
      {"the system in lower case", u"testsys", 3, u"TESTER", u"*SYSBAS", 3, true},
      {"secure sockets as the system says", kSystem, 3, u"TESTER", u"*SYSBAS", 2, true},
      {"another user ID", kSystem, 3, u"OTHER", u"*SYSBAS", 3, false},
      {"another user option", kSystem, 1, u"TESTER", u"*SYSBAS", 3, false},
      {"another ASP group", kSystem, 3, u"TESTER", u"TESTSYS", 3, false},
      {"secure sockets off", kSystem, 3, u"TESTER", u"*SYSBAS", 0, true},
  };
  for (const auto& c : cases) {
    LuTfHostSession session;
    // Starts from fresh defaults, since the previous row left its user, database and UseSSL values
    // in the shared properties.
    properties_ = LuTfRequestProperties();
    properties_.UserOption = 3;
    properties_.UserID = u"TESTER";
    auto reporter = apiReporter();
    ASSERT_TRUE(connect(session, *reporter)) << c.what;
    // Taken after the first connect, so only objects made for the second request are counted.
    const int before = signOns_.created;
    properties_.UserOption = c.userOption;
    properties_.UserID = c.userId;
    properties_.Database = c.database;
    properties_.UseSSL = c.useSsl;
    ASSERT_TRUE(connect(session, *reporter, c.system)) << c.what;
    EXPECT_EQ(signOns_.created == before, c.reused) << c.what;
    EXPECT_EQ(session.State(), LuTfHostSession::kConnected) << c.what;
    EXPECT_TRUE(reported().empty()) << c.what;
  }
}

TEST_F(SessionTest, AnotherSystemClosesTheSession) {
  ASSERT_EQ(signOn().createHostSystem(u"SECOND"), 0);
  LuTfHostSession session;
  auto reporter = apiReporter();
  const int before = signOns_.created;
  ASSERT_TRUE(connect(session, *reporter));
  // CompareSignOn just classifies the request: the total of two objects checked at the end leaves
  // no room for one made here.
  EXPECT_EQ(session.CompareSignOn(u"SECOND", options_, properties_), LuTfHostSession::kOtherSystem);
  ASSERT_TRUE(connect(session, *reporter, u"SECOND"));
  EXPECT_EQ(session.SystemName(), u"SECOND");
  EXPECT_EQ(session.System()->systemName(), u"SECOND");
  // One object for the first system and one for SECOND.
  EXPECT_EQ(signOns_.created - before, 2);
}

// Handing a session another system object ends the connection made on the previous one; the same
// object again keeps it. A connected session also tells its reporter which system its reports are about.
TEST_F(SessionTest, AnotherSystemObjectDisconnectsTheSession) {
  LuTfHostSession session;
  auto reporter = apiReporter();
  ASSERT_TRUE(connect(session, *reporter));
  EXPECT_EQ(reporter->SystemHandle(), systemHandle(session.System()));
  HostSystem* own = session.System();
  // Passes back the pointer the session already holds. This must be recognised as no change, not
  // handled as a replacement.
  session.SetSystem(own);
  EXPECT_TRUE(session.Connection().IsConnected()) << "the same object keeps its connection";

  std::unique_ptr<HostSystem> caller;
  ASSERT_EQ(signOn().createSystem(kSystem, &caller), 0);
  // The session now works on an object it does not own. The old connection has to end because it
  // was made through the previous object.
  session.SetSystem(caller.get());
  EXPECT_FALSE(session.Connection().IsConnected());
  EXPECT_NE(session.State(), LuTfHostSession::kConnected);
  ASSERT_TRUE(connect(session, *reporter));
  EXPECT_EQ(session.Connection().DatabaseConnection().system(), caller.get());
  EXPECT_EQ(reporter->SystemHandle(), systemHandle(caller.get()));
  // caller is declared after session and so is destroyed before it. Closing here ends the
  // session's use of the object while it still exists.
  session.SetState(LuTfHostSession::kClosing);
  session.Close();
}

TEST_F(SessionTest, SignOnFailuresLeaveTheSessionCleanlyFailed) {
  // Creating a first user changes how the host treats sign-on: from now on the last row of the
  // table fails, although other tests connect to the same system without a password.
  run("CALL QSYS/QCMDEXC('CRTUSRPRF USRPRF(ALICE) PASSWORD(secret)')");
  const struct {
    const char* what;
    std::u16string system;
    std::vector<std::string> messages;
  } cases[] = {
      {"a system that does not exist", u"NOSUCHSYS", {"The host system does not exist."}},
      {"a name that is no system name",
       u"NOT A NAME",
       {"468:The host system could not be prepared for sign-on."}},
      // The host now has users: the session's own system object has no password.
      {"a user the host does not know", kSystem, {"The user is not known to the host system."}},
  };
  // Besides the return value, a failed sign-on must leave no trace: state disconnected, no
  // connection and an empty system name, so that a later request cannot take the session for one
  // that fits. The message list is compared whole, so an extra report fails too.
  for (const auto& c : cases) {
    LuTfHostSession session;
    auto reporter = apiReporter();
    EXPECT_FALSE(connect(session, *reporter, c.system)) << c.what;
    EXPECT_EQ(session.State(), LuTfHostSession::kDisconnected) << c.what;
    EXPECT_FALSE(session.Connection().IsConnected()) << c.what;
    EXPECT_TRUE(session.SystemName().empty()) << c.what;
    EXPECT_EQ(reported(), c.messages) << c.what;
  }
}

TEST_F(SessionTest, WithoutTheCoreMessagesTheSignOnFailsAndSaysWhy) {
  // Stays set for the whole test, so both attempts fail in the same way and the difference in
  // reports comes from the message catalogue alone.
  signOns_.failWith = 8014;
  LuTfHostSession session;
  auto reporter = apiReporter();
  EXPECT_FALSE(connect(session, *reporter));
  EXPECT_TRUE(reported().empty());  // the messages are there: nothing to say
  // With the catalogue gone, the same failure must now be reported, as message 2102 with last code
  // 7012. The session is the one that failed before, so a failed attempt must not block another.
  env_.removeCatalogue("hcycomsg.dll");
  reporter = apiReporter();
  EXPECT_FALSE(connect(session, *reporter));
  ASSERT_EQ(reported().size(), 1u);
  // Compares the number and colon only, leaving the wording free to change.
  EXPECT_EQ(reported()[0].substr(0, 5), "2102:");
  EXPECT_EQ(reporter->LastCode(), 7012u);
  EXPECT_FALSE(session.Connection().IsConnected());
}

TEST_F(SessionTest, TheCallersSystemObjectIsSignedOnAndNeverReleased) {
  run("CALL QSYS/QCMDEXC('CRTUSRPRF USRPRF(ALICE) PASSWORD(secret)')");
  std::unique_ptr<HostSystem> caller;
  // Declared outside the inner block so that it outlives the session, which lets the last check
  // ask it whether it is still signed on.
  ASSERT_EQ(signOn().createSystem(kSystem, &caller), 0);
  ASSERT_EQ(caller->setUserId(u"ALICE"), 0);
  ASSERT_EQ(caller->setSignOnMode(kSignOnModeUserIdGiven), 0);
  // Taken after the caller's object was made. The count must not move again, not even for the
  // request that names another system.
  const int before = signOns_.created;
  {
    LuTfHostSession session;
    session.SetSystem(caller.get());
    EXPECT_TRUE(session.CallerSupplied());
    // Leads to a failure on the caller's own object. The sign-on code is passed through as the
    // reporter's last code, and the object must stay usable for the second try.
    caller->setPassword(u"wrong");
    auto reporter = apiReporter();
    EXPECT_FALSE(connect(session, *reporter));
    EXPECT_EQ(reported(), std::vector<std::string>{"The password is not correct."});
    EXPECT_EQ(reporter->LastCode(), static_cast<uint32_t>(kSignOnBadPassword));
    EXPECT_FALSE(session.Connection().IsConnected());

    // Corrects the password on the same object and session; the earlier refusal must not be
    // remembered.
    caller->setPassword(u"secret");
    reporter = apiReporter();
    ASSERT_TRUE(connect(session, *reporter));
    EXPECT_EQ(session.System(), caller.get());
    // Another system name runs on the caller's object: it is the caller's choice.
    EXPECT_TRUE(connect(session, *reporter, u"ELSEWHERE"));
    EXPECT_EQ(signOns_.created, before);
    // After Close the session still points to the caller's object: closing ends the connection but
    // neither signs the object off nor drops it.
    session.SetState(LuTfHostSession::kClosing);
    session.Close();
    EXPECT_EQ(session.System(), caller.get());
  }
  // Still the caller's, and still signed on.
  EXPECT_TRUE(caller->signedOn());
}

TEST_F(SessionTest, AnEncryptedLinkThatCannotBeSetIsNotOpenedInTheClear) {
  signOns_.secureSocketsFail = true;
  LuTfHostSession session;
  // The value 1 demands encryption. Since the setter fails, the session has to give up instead of
  // connecting with the setting the system object has.
  properties_.UseSSL = 1;
  auto reporter = apiReporter();
  EXPECT_FALSE(connect(session, *reporter));
  EXPECT_FALSE(session.Connection().IsConnected());
  EXPECT_EQ(reported(),
            std::vector<std::string>{
                "71:The connection could not be set up with the encryption the request asks for."});
  EXPECT_EQ(reporter->LastCode(), 7059u);

  // Asked for what the system object has already: fine.
  properties_.UseSSL = 0;
  // The setter would still fail, but the object is unencrypted already, so there is nothing to
  // change. The temporary reporter lives to the end of the full expression, which covers the whole
  // call.
  EXPECT_TRUE(connect(session, *apiReporter()));
}

TEST_F(SessionTest, AnEncryptedLinkAskedOfASessionWithoutOne) {
  LuTfHostSession session;
  ASSERT_TRUE(connect(session, *apiReporter()));
  ASSERT_EQ(session.UseSSL(), 3u);  // kept for the session's life

  // The same session now gets a stricter request than the one it was signed on with. It must close
  // the connection and report 7058, not carry on over the open link.
  properties_.UseSSL = 1;
  auto reporter = apiReporter();
  EXPECT_FALSE(connect(session, *reporter));
  EXPECT_FALSE(session.Connection().IsConnected());
  ASSERT_EQ(reported().size(), 1u);
  EXPECT_EQ(reported()[0].substr(0, 3), "70:");
  EXPECT_EQ(reporter->LastCode(), 7058u);

  // Interactive: the user is asked; Cancel keeps the connection closed, OK connects with the system's
  // own setting and says so in the request.
  const LuTfWindowHandle window = ui_.createWindow(u"owner", nullptr);
  // Answers are used up in order: Cancel for the first connect, OK for the second.
  ui_.scriptMessageBoxAnswers({kIdCancel, kIdOk});
  LuTfMessageReporter interactive(kLuTfModeInteractive, window, 0);
  EXPECT_FALSE(connect(session, interactive));
  // Cancel leaves the request at 1, which is why the next connect asks again.
  EXPECT_EQ(properties_.UseSSL, 1u);
  EXPECT_FALSE(session.Connection().IsConnected());
  EXPECT_TRUE(connect(session, interactive));
  // OK turns the request's 1 into 2, the system's own setting. The link that results is not
  // secured, so callers should look at the request or at IsSecured afterwards, not at what they
  // first asked for.
  EXPECT_EQ(properties_.UseSSL, 2u);
  EXPECT_TRUE(session.Connection().IsConnected());
  EXPECT_FALSE(session.IsSecured());
}

TEST_F(SessionTest, IsSecured) {
  LuTfHostSession session;
  EXPECT_FALSE(session.IsSecured());
  // Here encryption is asked for on the very first connect, so the session has no unencrypted
  // sign-on to conflict with and the link comes up secured.
  properties_.UseSSL = 1;
  ASSERT_TRUE(connect(session, *apiReporter()));
  EXPECT_TRUE(session.IsSecured());
  // A flag of 1 is accepted because this connection has no library list; the table in the next
  // test shows the same flag refused when there is one.
  EXPECT_TRUE(session.IsReusableFor(kSystem, properties_, 1));
}

TEST_F(SessionTest, IsReusableFor) {
  LuTfHostSession session;
  // A session that has not connected fits no request, even one with default values.
  EXPECT_FALSE(session.IsReusableFor(kSystem, properties_, 0));
  // Gives the connection a library list, which is what makes the row with flag 1 come out false.
  properties_.libraryList = {library(u"LIBA")};
  ASSERT_TRUE(connect(session, *apiReporter()));
  const struct {
    std::u16string system;
    uint32_t useSsl, flag;
    bool reusable;
  } cases[] = {
      {kSystem, 3, 0, true},   {u"testsys", 0, 0, true}, {kSystem, 2, 0, true}, {kSystem, 1, 0, false},
      {u"OTHER", 3, 0, false}, {kSystem, 3, 1, false},  // the connection has a library list
  };
  // One connected session serves all rows, so the question must not change the session. UseSSL 1
  // is refused because the link is open, and the lower-case system name still matches.
  for (const auto& c : cases) {
    properties_.UseSSL = c.useSsl;
    EXPECT_EQ(session.IsReusableFor(c.system, properties_, c.flag), c.reusable)
        << toUtf8(c.system) << c.useSsl;
  }
}

TEST_F(SessionTest, ResetKeepsTheSystemObject) {
  LuTfHostSession session;
  // A database other than the default, so that the return to *SYSBAS after the reset is a visible
  // change.
  properties_.Database = u"TESTSYS";
  ASSERT_TRUE(connect(session, *apiReporter()));
  // Kept for a pointer comparison: the reset clears the request data and the connection but must
  // leave this very object in place.
  HostSystem* system = session.System();
  session.Reset();
  EXPECT_EQ(session.State(), LuTfHostSession::kDisconnected);
  EXPECT_TRUE(session.SystemName().empty());
  EXPECT_EQ(session.AspGroup(), u"*SYSBAS");
  EXPECT_FALSE(session.Connection().IsConnected());
  EXPECT_TRUE(session.Connection().LibraryList().empty());
  EXPECT_EQ(session.System(), system);
}

TEST_F(SessionTest, ForcedStopCutsTheConversationTheWorkerSees) {
  Sync& s = sync();
  // The event has to start unset, as the first CheckStop shows, and stay set once signalled,
  // because two threads read it repeatedly until resetEvent clears it.
  LuTfHostSession session(s.createEvent(true, false));
  ASSERT_TRUE(connect(session, *apiReporter()));
  EXPECT_EQ(session.CheckStop(), LuTfHostSession::kNotStopped);

  // A worker that runs until the conversation is cut.
  std::atomic<int> polls{0};
  // The lambda holds session and polls by reference, so the thread must have ended before they go
  // out of scope; the wait further down sees to that.
  Handle worker = s.createThread([&]() -> uint32_t {
    // Carries on after a mere stop request and leaves when the conversation is cut. This makes it
    // a worker that ignores a polite stop, which the forced wait needs.
    while (session.CheckStop() != LuTfHostSession::kStoppedAndCutOff) {
      ++polls;
      sync().sleep(1);
    }
    return 0;
  });
  ASSERT_NE(worker, nullptr);
  session.SetThread(worker);
  // Setting the event asks for a stop and nothing more: CheckStop reports the request, and the
  // conversation is still intact.
  ASSERT_TRUE(s.setEvent(session.StopEvent()));
  EXPECT_EQ(session.CheckStop(), LuTfHostSession::kStopRequested);
  EXPECT_FALSE(session.WaitDone(worker, 20, 0));  // no force: a time-out is a failure
  EXPECT_FALSE(session.CutOff());
  // The same 20 ms wait with force set to 1. When the time runs out the session cuts the
  // conversation, which counts as success, marks the session failed and lets the worker's loop
  // end.
  EXPECT_TRUE(session.WaitDone(worker, 20, 1));
  EXPECT_TRUE(session.CutOff());
  EXPECT_EQ(session.State(), LuTfHostSession::kFailed);
  // Confirms that the worker really ended before its counter is read; a count above zero then
  // shows it was running before the cut.
  EXPECT_EQ(s.wait(worker, 5000), kWaitObject0);
  EXPECT_GT(polls.load(), 0);

  // The connection is gone with the conversation; the next request signs on again.
  std::u16string id, first, second, third;
  int32_t code = 0;
  // The statement must fail with the ended-connection code, proving that the cut reached the
  // connection and not just the session's flags.
  EXPECT_EQ(session.Connection().ExecuteImmediate(u"CREATE TABLE LIBA/T (A INTEGER)", &id, &code, &first,
                                                  &second, &third),
            kCommConnectionEnded);
  // The event keeps its signal until cleared, and CheckStop would go on reporting a stop to the
  // next request.
  s.resetEvent(session.StopEvent());
  ASSERT_TRUE(connect(session, *apiReporter()));
  EXPECT_EQ(session.State(), LuTfHostSession::kConnected);
  EXPECT_EQ(session.Connection().ExecuteImmediate(u"CREATE TABLE LIBA/T (A INTEGER)", &id, &code, &first,
                                                  &second, &third),
            0);

  // A finished worker: the wait succeeds and clears the cut-off flag.
  EXPECT_TRUE(session.WaitDone(worker, 1000, 0));
  EXPECT_FALSE(session.CutOff());
}

// A connection whose connect sees the conversation end first, as a forced stop arriving meanwhile would.
class StopDuringConnect : public HostDatabase {
 public:
  class Connection : public DcConnection {
   public:
    explicit Connection(std::unique_ptr<DcConnection> real) : real_(std::move(real)) {}
    DcMessageRecord messageRecord() const override { return real_->messageRecord(); }
    // Ends the conversation just before the real connect, so the failure comes from the real code
    // meeting a dead conversation, not from an invented return value.
    int32_t connect(HostSystem& system, const DcAttributes& a) override {
      if (stop) system.conversation()->end(4, 1);
      return real_->connect(system, a);
    }
    int32_t applyAttributes(const DcAttributes& a) override { return real_->applyAttributes(a); }
    void disconnect() override { real_->disconnect(); }
    bool connected() const override { return real_->connected(); }
    DcAttributes attributes() const override { return real_->attributes(); }
    uint32_t hostRelease() const override { return real_->hostRelease(); }
    std::u16string databaseName() const override { return real_->databaseName(); }
    int32_t lastCode() const override { return real_->lastCode(); }
    HostSystem* system() const override { return real_->system(); }
    void setApiMode(bool on) override { real_->setApiMode(on); }
    bool apiMode() const override { return real_->apiMode(); }
    uint32_t sqlLength(std::u16string_view t) const override { return real_->sqlLength(t); }
    void interrupt() override { real_->interrupt(); }
    std::vector<std::u16string> libraryList() const override { return real_->libraryList(); }
    // On from the start, so the first connect of a new connection fails; a test turns it off
    // through last.
    bool stop = true;

   private:
    std::unique_ptr<DcConnection> real_;
  };
  // The caller owns the connection; last is a plain pointer to the newest one and is valid only
  // while its owner keeps it.
  std::unique_ptr<DcConnection> createConnection() override {
    auto c = std::make_unique<Connection>(real().createConnection());
    last = c.get();
    return c;
  }
  std::unique_ptr<DcStatement> createStatement() override { return real().createStatement(); }
  std::unique_ptr<DcParameterBlock> createParameterBlock() override { return real().createParameterBlock(); }
  std::unique_ptr<DcCatalogRequest> createCatalogRequest() override { return real().createCatalogRequest(); }
  Connection* last = nullptr;

 private:
  static HostDatabase& real() { return ServiceTraits<HostDatabase>::defaultInstance(); }
};

TEST_F(SessionTest, AStopWhileConnectingLeavesTheSessionCleanlyFailed) {
  // Order matters: the session is destroyed first, then the scope, then the service, so nothing
  // outlives what it uses.
  StopDuringConnect database;
  ScopedService<HostDatabase> scope(database);
  LuTfHostSession session;
  auto reporter = apiReporter();
  EXPECT_FALSE(connect(session, *reporter));
  EXPECT_FALSE(session.Connection().IsConnected());
  EXPECT_NE(session.State(), LuTfHostSession::kConnected);
  EXPECT_EQ(reported().size(), 1u);  // the communication failure
  EXPECT_EQ(reporter->LastCode(), static_cast<uint32_t>(kCommNotConnected));

  // This works because the session retries on the same connection object. A newly created one
  // would start with stop on and fail again.
  database.last->stop = false;
  EXPECT_TRUE(connect(session, *apiReporter()));
  EXPECT_EQ(session.State(), LuTfHostSession::kConnected);
}

TEST_F(SessionTest, RequestResetsDestroyOnlyOwnedSessions) {
  // Receive requests follow the mask bit by bit, so mask 0 leaves session and list alone. Send
  // requests empty the library list whatever the mask, and 1 clears the session as well.
  const struct {
    bool download;
    uint32_t mask;
    bool owned;
    bool sessionCleared, listEmptied;
  } cases[] = {
      {true, 0, true, false, false},
      {true, kLuTfResetSession, true, true, false},
      {true, kLuTfResetSession, false, true, false},
      {true, kLuTfResetLibraryList, true, false, true},
      {true, kLuTfResetSession | kLuTfResetLibraryList | kLuTfResetDisplayFont, true, true, true},
      {false, 0, true, false, true},
      {false, 1, true, true, true},
      {false, 1, false, true, true},
  };
  for (const auto& c : cases) {
    auto* session = new LuTfHostSession;
    // Holds the session when the request does not own it, so it is freed once: by the reset if
    // owned and cleared, by keep if not owned.
    std::unique_ptr<LuTfHostSession> keep(c.owned ? nullptr : session);
    LuTfReceiveRequest receive;
    LuTfSendRequest send;
    // The two requests are different types, so one side is cast to the shared base to give the
    // conditional expression a common type; the other then converts by itself.
    LuTfTransferRequest& request = c.download ? static_cast<LuTfTransferRequest&>(receive) : send;
    request.session = session;
    request.ownsSession = c.owned ? 1 : 0;
    request.properties.libraryList = {library(u"LIBA")};
    // A value other than the default, so the check below can tell that the reset has overwritten
    // it.
    request.properties.UseAlias = 7;
    if (c.download) {
      luTfResetReceiveRequest(&receive, c.mask);
    } else {
      luTfResetSendRequest(&send, c.mask);
    }
    EXPECT_EQ(request.session == nullptr, c.sessionCleared) << c.mask;
    EXPECT_EQ(request.properties.libraryList.empty(), c.listEmptied) << c.mask;
    EXPECT_NE(request.properties.UseAlias, 7) << "the defaults are applied";
    // An owned session that the reset left alone has no other owner here, so the test frees it.
    if (!c.sessionCleared && c.owned) delete session;
    if (keep) {
      // Reading the state after the reset shows that a session the request does not own is
      // detached from it, not deleted.
      EXPECT_EQ(keep->State(), LuTfHostSession::kDisconnected);  // still alive
    }
  }
}

}  // namespace
}  // namespace hcy::test
