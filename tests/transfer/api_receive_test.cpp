// Downloads through the transfer API against the embedded host: blocking runs with their checks and
// tidying, runs on a worker with the messages they post, and the refusals of starts that cannot run.
#include <gtest/gtest.h>

#include <utility>

#include "services/os/sync.hpp"
#include "tests/transfer/api_fixture.hpp"

namespace hcy::test {
namespace {

using ReceiveApiTest = ApiTest;

// The request goes in untidy and is read again after the run, because the tidying writes into the
// caller's own object. A single host file has nothing to join, so JoinBy is emptied; EnableGroup 0
// empties GroupBy and Having; an empty Select becomes "*".
TEST_F(ReceiveApiTest, BlockingDownloadWritesTheFileAndKeepsTheTidiedRequest) {
  request_.sql.HostFile = u"lib/emp";
  request_.sql.Select = u"";
  request_.sql.JoinBy = u"LIB/EMP.DEPT = LIB/DEPT.DEPT";
  request_.sql.EnableGroup = 0;
  request_.sql.GroupBy = u"DEPT";
  request_.sql.Having = u"COUNT(*) > 1";
  request_.SaveFDF = 1;
  // An extension alone is no file name: the description takes the PC file's name with this
  // extension, here out.FDF, and the full path is stored back in the request.
  request_.FDFFile = u".FDF";

  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
  EXPECT_EQ(content(), kEmpRows);
  EXPECT_EQ(request_.FDFFile, fromUtf8(file("out.FDF")));
  EXPECT_FALSE(content("out.FDF").empty());
  EXPECT_EQ(request_.sql.HostFile, u"LIB/EMP");
  EXPECT_EQ(request_.sql.Select, u"*");
  EXPECT_EQ(request_.sql.JoinBy, u"");
  EXPECT_EQ(request_.sql.GroupBy, u"");
  EXPECT_EQ(request_.sql.Having, u"");
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(status_.rows, 4u);
  // The end time comes from the test's clock, so the year does not depend on the day the test
  // runs.
  EXPECT_EQ(status_.endYear, env_.clock.now.year);
  EXPECT_TRUE(queuedIds().empty());
}

// The tidying happens before the engine runs: tables that do not exist show it without any file.
TEST_F(ReceiveApiTest, TidyingKeepsWhatTheRequestGives) {
  struct Case {
    const char* name;
    std::u16string hostFile, fdfFile;
    uint8_t enableGroup;
    std::u16string expectedHostFile, expectedFdf, expectedJoin, expectedGroup;
  };
  // The same join and grouping go into each case, so whether they survive depends only on the
  // number of host files and on EnableGroup.
  const std::u16string join = u"LIB/NOPE.DEPT = LIB/NOPE2.DEPT";
  // Only an empty name or exactly ".FDF" is replaced by a derived one; ".fdf" stays as a name in
  // its own right. Unquoted host names are folded to upper case and quoted parts are not:
  // lib/"nope" becomes LIB/"nope".
  const Case cases[] = {
      {"a lower-case extension names the description", u"LIB/NOPE", u".fdf", 0, u"LIB/NOPE", u".fdf", u"",
       u""},
      {"two files keep their join", u"LIB/NOPE, lib/nope2", u"", 0, u"LIB/NOPE, LIB/NOPE2",
       fromUtf8(file("out.FDF")), join, u""},
      {"grouping on keeps its clauses", u"LIB/NOPE", u"x.fdf", 1, u"LIB/NOPE", u"x.fdf", u"", u"DEPT"},
      {"quoted names keep their case", u"lib/\"nope\"", u".FDF", 0, u"LIB/\"nope\"",
       fromUtf8(file("out.FDF")), u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request_.sql.HostFile = c.hostFile;
    request_.sql.JoinBy = join;
    request_.sql.EnableGroup = c.enableGroup;
    request_.sql.GroupBy = u"DEPT";
    request_.FDFFile = c.fdfFile;
    request_.SaveFDF = 1;
    // The tables do not exist, so the run has to fail; which code it fails with does not matter
    // here.
    EXPECT_NE(luTfApiReceive(&request_, &status_, handle_), 0u);
    EXPECT_EQ(request_.sql.HostFile, c.expectedHostFile);
    EXPECT_EQ(request_.FDFFile, c.expectedFdf);
    EXPECT_EQ(request_.sql.JoinBy, c.expectedJoin);
    EXPECT_EQ(request_.sql.GroupBy, c.expectedGroup);
  }
  EXPECT_EQ(content(), "");
  EXPECT_EQ(content("out.FDF"), "");
}

// Checks that refuse the run before any connection is made.
TEST_F(ReceiveApiTest, ChecksRefuseBeforeSigningOn) {
  struct Case {
    const char* name;
    std::u16string hostFile, pcFile, fdfFile;
    uint32_t code, messageId;
  };
  const std::u16string pc = fromUtf8(file("out.txt"));
  // Code and message id do not follow from one another (7040 goes with 34, 7038 with 39), so each
  // case states both. The last one shows that the two PC paths are compared without regard to
  // case.
  const Case cases[] = {
      {"no host file", u"", pc, u"", 7040, 34},
      {"a host name that does not parse", u"LIB/EMP(", pc, u"", 7038, 39},
      {"no PC file", u"LIB/EMP", u"", u"", 7034, 35},
      {"PC file and description differ in case only", u"LIB/EMP", pc, fromUtf8(file("OUT.TXT")), 7402, 402},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core().clearErrorHandle(handle_);
    request_.sql.HostFile = c.hostFile;
    request_.PCFile = c.pcFile;
    request_.FDFFile = c.fdfFile;
    // Preset to a value no case expects, so that the code found afterwards was written by this
    // run.
    status_.resultCode = 1;
    EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), c.code);
    EXPECT_EQ(status_.resultCode, c.code);
    EXPECT_EQ(queuedIds(), std::vector<uint32_t>{c.messageId});
    // The session is still disconnected, which shows that the refusal came before any sign-on.
    EXPECT_EQ(apiSession_->State(), LuTfHostSession::kDisconnected);
  }
  EXPECT_EQ(content(), "");
}

// "x.fdf" with the description name left open derives "x.FDF": the description would be written over
// the data file's name, and the data file over the description.
TEST_F(ReceiveApiTest, DerivedDescriptionNameThatIsThePcFileIsRefused) {
  request_.PCFile = fromUtf8(file("data.fdf"));
  request_.SaveFDF = 1;
  request_.FDFFile = u"";
  // The code is the one given for two clashing names in the request, so the comparison has to run
  // after the description name is derived.
  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 7402u);
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{402});
  EXPECT_EQ(content("data.fdf"), "");
  EXPECT_EQ(content("data.FDF"), "");
}

// The caller's stop event, still set from an earlier stop, ends a blocking run at once: the caller
// must learn that nothing was transferred.
TEST_F(ReceiveApiTest, BlockingRunWithTheStopEventSetIsNotASuccess) {
  sync().setEvent(stopEvent_);
  // A blocking run does not reset the event first; it meets the earlier stop and reports it
  // through the return value, the status and the queue alike.
  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 7472u);
  EXPECT_EQ(status_.resultCode, 7472u);
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{472});
  EXPECT_EQ(content(), "");
}

// A download cut at a sheet's row limit keeps the rows it wrote: a success with the limit's warning and
// code, the same answer for a blocking run and a worker.
TEST_F(ReceiveApiTest, DownloadCutAtTheRowLimitIsASuccessWithItsWarning) {
  manyRows(16390);
  request_.PCFileType = 9;
  request_.PCFile = fromUtf8(file("out.xls"));
  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 7003u);
  EXPECT_EQ(status_.resultCode, 7003u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.rows, 16383u);
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{3});

  core().clearErrorHandle(handle_);
  luTfApiInitStatus(&status_);
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().wParam, 1u) << "a warning, not a failure";
  EXPECT_EQ(workerExitCode(), 7003u);
  EXPECT_EQ(status_.resultCode, 7003u);
  EXPECT_EQ(status_.success, 1u);
  EXPECT_EQ(status_.rows, 16383u);
}

// Four calls are refused and each leaves one message, which gives the count at the end. Where only
// the session is missing there is a status block to write, so the code appears there too.
TEST_F(ReceiveApiTest, MissingArgumentsAreRefused) {
  EXPECT_EQ(luTfApiReceive(nullptr, &status_, handle_), 87u);
  EXPECT_EQ(luTfApiReceive(&request_, nullptr, handle_), 87u);
  request_.session = nullptr;
  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 87u);
  EXPECT_EQ(status_.resultCode, 87u);
  EXPECT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 87u);
  EXPECT_EQ(queuedIds().size(), 4u);
}

// Five rows with a notice interval of 2 give row notices at 2 and 4, then a last one at 5 for the
// remainder. The sign-on notice, wParam 3, comes first; the completion, wParam 0, comes last and
// carries the address of the status block.
TEST_F(ReceiveApiTest, StartedDownloadPostsItsNoticesInOrder) {
  manyRows(5);
  ASSERT_EQ(luTfApiStartReceive(&request_, 2, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  std::vector<std::pair<uintptr_t, intptr_t>> seen;
  for (const WindowMessage& m : got) {
    EXPECT_EQ(m.message, 1025u);
    seen.emplace_back(m.wParam, m.lParam);
  }
  const std::vector<std::pair<uintptr_t, intptr_t>> expected = {
      {3, 0}, {5, 0}, {8, 2}, {8, 4}, {8, 5}, {9, 0}, {0, reinterpret_cast<intptr_t>(&status_)}};
  EXPECT_EQ(seen, expected);
  // The status block is in use by the worker while it runs, so it is read only after the
  // completion message and the worker's end.
  EXPECT_EQ(workerExitCode(), 0u);
  EXPECT_EQ(status_.resultCode, 0u);
  EXPECT_EQ(status_.rows, 5u);
  // Each row takes 13 bytes in the file, line end included.
  EXPECT_EQ(content().size(), 5u * 13u);

  SCOPED_TRACE("a second start on the connected session posts no sign-on notice");
  // This run writes to the PC file that the first run has already filled.
  request_.CrtOpt = 1;
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> again = messagesUntilCompletion();
  ASSERT_FALSE(again.empty());
  // The session stayed signed on after the first worker ended, so the notices begin with 5 where
  // they began with 3 before.
  EXPECT_EQ(again.front().wParam, 5u);
  EXPECT_EQ(again.back().wParam, 0u);
  EXPECT_EQ(workerExitCode(), 0u);
}

TEST_F(ReceiveApiTest, StartedDownloadThatFailsCompletesWithItsCode) {
  request_.sql.HostFile = u"LIB/MISSING";
  // A start returns 0 once the worker is launched; that the table is missing is found by the
  // worker and shows up only in the completion and the exit code.
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  // Failure completes with wParam 2 where success has 0. The status block is passed either way,
  // and its result code equals the worker's exit code.
  EXPECT_EQ(got.back().wParam, 2u);
  EXPECT_EQ(got.back().lParam, reinterpret_cast<intptr_t>(&status_));
  const uint32_t code = workerExitCode();
  EXPECT_NE(code, 0u);
  EXPECT_EQ(status_.resultCode, code);
  EXPECT_FALSE(queuedIds().empty());
}

TEST_F(ReceiveApiTest, StartedDownloadWithoutAWindowPostsNothing) {
  // The missing host file is found by the worker, so the start itself succeeds and 7040 comes back
  // as the exit code. Without a window that exit code and the error handle are the only places to
  // learn of it.
  request_.sql.HostFile = u"";
  status_.resultCode = 0;
  ASSERT_EQ(luTfApiStartReceive(&request_, 1, kNoWindow, &status_, handle_), 0u);
  EXPECT_EQ(workerExitCode(), 7040u);
  EXPECT_EQ(status_.resultCode, 0u) << "only a completion message writes the result word";
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{34});
  WindowMessage m;
  EXPECT_FALSE(gated_.peekMessage(owner_, &m, false));

  // The failed run does not hold the session: once its worker has ended, the next start is
  // accepted.
  request_.sql.HostFile = u"LIB/EMP";
  ASSERT_EQ(luTfApiStartReceive(&request_, 1, kNoWindow, &status_, handle_), 0u);
  EXPECT_EQ(workerExitCode(), 0u);
  EXPECT_EQ(content(), kEmpRows);
}

// A second transfer on a session whose worker runs would reset the running one's stop event and take
// its thread handle: the running transfer could no longer be stopped or waited for.
TEST_F(ReceiveApiTest, SecondTransferOnABusySessionIsRefused) {
  // Holds the worker at its notice with wParam 5 until the release event is set, so the session is
  // busy during the calls below without relying on timing.
  gated_.arm(1025, 5);
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  // Wait until the worker has arrived at the gate; before that the handle and the busy state would
  // be read while it is still starting.
  ASSERT_EQ(sync().wait(gated_.reached, kGenerousMs), kWaitObject0);
  Handle running = apiSession_->Thread();

  // The refused calls get a status block of their own, so they cannot touch the one the running
  // transfer uses.
  LuTfTransferStatus other{};
  EXPECT_EQ(luTfApiStartReceive(&request_, 0, owner_, &other, handle_), 170u);
  EXPECT_EQ(luTfApiReceive(&request_, &other, handle_), 170u);
  EXPECT_EQ(apiSession_->Thread(), running);
  // With the event set by hand, a refused start that reset it would make CheckStop return 0.
  sync().setEvent(stopEvent_);
  EXPECT_EQ(luTfApiStartReceive(&request_, 0, owner_, &other, handle_), 170u);
  EXPECT_NE(apiSession_->CheckStop(), 0u) << "the refused start leaves the stop event alone";
  // Has to come before the release: the worker would otherwise find the stop set and not complete
  // with 0.
  sync().resetEvent(stopEvent_);

  sync().setEvent(gated_.release);
  const std::vector<WindowMessage> got = messagesUntilCompletion();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().wParam, 0u);
  EXPECT_EQ(workerExitCode(), 0u);
  EXPECT_EQ(content(), kEmpRows);

  SCOPED_TRACE("after its end the session takes the next transfer");
  request_.CrtOpt = 1;
  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 0u);
}

TEST_F(ReceiveApiTest, CallersSystemObjectResetsAndEndOfSession) {
  std::unique_ptr<HostSystem> system;
  ASSERT_EQ(signOn().createSystem(kSystem, &system), 0);
  // The system object is placed in the request's session, not in the request, so later runs on
  // that session use it.
  EXPECT_EQ(luTfApiSetReceiveSystem(system.get(), &request_), 0u);
  EXPECT_EQ(apiSession_->System(), system.get());
  EXPECT_EQ(luTfApiReceive(&request_, &status_, handle_), 0u) << ::testing::PrintToString(reported());
  EXPECT_TRUE(system->signedOn()) << "the session signed the caller's object on";
  EXPECT_EQ(apiSession_->State(), LuTfHostSession::kConnected);

  // Ending the session disconnects it but keeps the pointer to the caller's system, which the
  // unique_ptr above still owns.
  EXPECT_EQ(luTfApiEndSession(apiSession_.get()), 0u);
  EXPECT_EQ(apiSession_->State(), LuTfHostSession::kDisconnected);
  EXPECT_EQ(apiSession_->System(), system.get()) << "the caller's object stays the caller's";
  EXPECT_EQ(luTfApiEndSession(nullptr), 0u);

  request_.properties.libraryList.emplace_back(0, u"QGPL", LuTfLibraryEntry::kEnd);
  request_.PCFile = u"elsewhere.txt";
  // Resetting the library list also empties the plain fields such as PCFile, while the session
  // pointer stays until kLuTfResetSession asks for it to go.
  EXPECT_EQ(luTfApiResetReceiveRequest(&request_, kLuTfResetLibraryList), 0u);
  EXPECT_TRUE(request_.properties.libraryList.empty());
  EXPECT_EQ(request_.PCFile, u"");
  EXPECT_EQ(request_.session, apiSession_.get()) << "a session the request does not own stays";
  EXPECT_EQ(luTfApiResetReceiveRequest(&request_, kLuTfResetSession), 0u);
  EXPECT_EQ(request_.session, nullptr);
  // With the session pointer gone there is nowhere to put the system, so the call is refused as a
  // missing argument.
  EXPECT_EQ(luTfApiSetReceiveSystem(system.get(), &request_), 87u);

  // The upload side follows the same pattern: a null system is accepted, the reset drops the
  // session pointer and the fields, and a null request counts as done.
  LuTfSendRequest upload;
  upload.session = apiSession_.get();
  upload.HostFile = u"LIB/X";
  EXPECT_EQ(luTfApiSetSendSystem(nullptr, &upload), 0u);
  EXPECT_EQ(luTfApiResetSendRequest(&upload, 1), 0u);
  EXPECT_EQ(upload.session, nullptr);
  EXPECT_EQ(upload.HostFile, u"");
  EXPECT_EQ(luTfApiResetSendRequest(nullptr, 1), 0u);
}

// A kernel that cannot start the worker.
class NoThreads : public ThreadSync {
 public:
  // Only thread creation fails; the rest of ThreadSync keeps working. The last error set here, 8,
  // is what the start returns, and the work passed in is dropped without being run.
  Handle createThread(std::function<uint32_t()>) override {
    setLastError(8);
    return nullptr;
  }
};

TEST_F(ReceiveApiTest, StartWithoutAThreadSaysSo) {
  {
    // Declared before the scope so that it is destroyed after it: the usual service is back in
    // place before this object goes away.
    NoThreads noThreads;
    ScopedService<Sync> scope(noThreads);
    EXPECT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 8u);
  }
  // No worker ran, so there is no thread handle and no completion message; the return code and one
  // queued message report the failure.
  EXPECT_EQ(apiSession_->Thread(), nullptr);
  EXPECT_EQ(queuedIds().size(), 1u);
  WindowMessage m;
  EXPECT_FALSE(gated_.peekMessage(owner_, &m, false));

  SCOPED_TRACE("the failed start does not hold the session");
  // Had the failed start left the session marked busy, this one would be refused with 170.
  ASSERT_EQ(luTfApiStartReceive(&request_, 0, owner_, &status_, handle_), 0u);
  EXPECT_EQ(messagesUntilCompletion().back().wParam, 0u);
  EXPECT_EQ(workerExitCode(), 0u);
}

}  // namespace
}  // namespace hcy::test
