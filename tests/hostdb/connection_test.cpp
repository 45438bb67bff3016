// The database connection against the embedded host: attributes from the request, IASP, library list,
// reuse and reconfiguration, statements run at once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hcytfutl/options.h"
#include "hostdb/fix_level.hpp"
#include "platform/profile.hpp"
#include "tests/hostdb/host_access_fixture.hpp"

namespace hcy::test {
namespace {

// Runs one LuTfDBConnection per test against the host and reads back what the host was given. A
// test edits options_ and properties_, calls connect, and then inspects DatabaseConnection(), the
// messages a reporter collected, or the trace and log files. Later requests go through the same
// object: CompareOptions returns a bit mask of what differs from the open connection, and Update
// applies the difference or returns false when a new connection is needed. Schemas are made
// through the base fixture's admin connection, so the connection under test starts untouched.
class ConnectionTest : public HostAccessTest {
 protected:
  // The base set-up comes first because it attaches the library, creates kSystem and opens admin_,
  // which run() needs for the CREATE SCHEMA statements.
  void SetUp() override {
    HostAccessTest::SetUp();
    ASSERT_EQ(signOn().createSystem(kSystem, &system_), 0);
    ASSERT_EQ(system_->signOn(), 0);
    // These schemas exist in every test of this fixture, so a refused library list comes from a
    // name outside this set, such as NOSUCHLIB, or from a malformed list.
    for (const char* lib : {"LIBA", "LIBB", "LIBC", "LIBD"}) run(std::string("CREATE SCHEMA ") + lib);
  }
  // The order matters: Connect is handed a raw HostSystem pointer, so the connection goes before
  // the system, and the base detaches the library last.
  void TearDown() override {
    connection_.reset();
    system_.reset();
    HostAccessTest::TearDown();
  }
  // Reads options_ and properties_ at the time of the call, so a test must change them before
  // connecting. Kind 0 is used where the calling application does not matter.
  bool connect(LuTfMessageReporter& reporter, uint32_t kind = 0) {
    return connection_->Connect(system_.get(), options_, properties_, reporter, kind);
  }

  std::unique_ptr<HostSystem> system_;
  // gtest constructs a new fixture object for each test, so every test starts with a connection
  // that has never been opened.
  std::unique_ptr<LuTfDBConnection> connection_ = std::make_unique<LuTfDBConnection>();
};

TEST_F(ConnectionTest, AttributesComeFromTheRequest) {
  // The numbers are the codes expected on the host connection. MDY with "/" gives separator 0 and
  // YMD with "." gives 2, so the option is used. ISO is also given "/" but expects 1, and EUR
  // expects 2, so there the option is ignored. Times behave alike: HMS with ":" gives 0, while ISO
  // with ":" gives 1.
  const struct {
    const char16_t *dateFormat, *dateSep, *timeFormat, *timeSep, *decimal;
    uint32_t dateFormatCode, dateSepCode, timeFormatCode, timeSepCode, decimalCode;
  } cases[] = {
      // A format with separators takes the option's; the others imply theirs.
      {u"MDY", u"/", u"HMS", u":", u".", 1, 0, 0, 0, 0}, {u"YMD", u".", u"HMS", u",", u",", 3, 2, 0, 2, 1},
      {u"ISO", u"/", u"ISO", u":", u".", 5, 1, 2, 1, 0}, {u"USA", u"-", u"USA", u".", u".", 4, 0, 1, 0, 0},
      {u"EUR", u"/", u"EUR", u":", u".", 6, 2, 3, 1, 0}, {u"JIS", u"/", u"JIS", u".", u".", 7, 1, 4, 0, 0},
  };
  for (const auto& c : cases) {
    options_.SetDateFormat(c.dateFormat);
    options_.SetDateSeparator(c.dateSep);
    options_.SetTimeFormat(c.timeFormat);
    options_.SetTimeSeparator(c.timeSep);
    options_.SetDecimalSeparator(c.decimal);
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    // Closing first makes each row a new connect rather than a reuse of the one before. In the
    // first round nothing is open yet, so Disconnect is also exercised on an unconnected object.
    connection_->Disconnect();
    ASSERT_TRUE(connect(reporter));
    const DcAttributes a = connection_->DatabaseConnection().attributes();
    EXPECT_EQ(a.dateFormat, c.dateFormatCode) << toUtf8(c.dateFormat);
    EXPECT_EQ(a.dateSeparator, c.dateSepCode) << toUtf8(c.dateFormat);
    EXPECT_EQ(a.timeFormat, c.timeFormatCode) << toUtf8(c.timeFormat);
    EXPECT_EQ(a.timeSeparator, c.timeSepCode) << toUtf8(c.timeFormat);
    EXPECT_EQ(a.decimalSeparator, c.decimalCode);
  }
}

TEST_F(ConnectionTest, WhatTheHostIsToldOfTheClient) {
  // The stored value has 28 characters and 19 of them survive, which with a terminator makes 20.
  // It is written before any connect because the same shortened text is expected later inside
  // clientVersion.
  profile().writeString(u"HKEY_LOCAL_MACHINE\\Software\\Norvane\\Halcyra\\CurrentVersion", u"CurrentFixLevel",
                        u"SI12345-A-LONGER-THAN-TWENTY", u"hcyreg.ini");
  EXPECT_EQ(currentFixLevel(), u"SI12345-A-LONGER-TH");  // as much as the 20 bytes read hold
  // Kinds 1 and 2 share a name, and kind 0 gives the same name as kind 5. Kind 0 stands last, so
  // its connection is the one still open for the checks after the loop.
  const struct {
    uint32_t kind;
    const char16_t* name;
  } kinds[] = {{1, u"HCYTF.EXE"},
               {2, u"HCYTF.EXE"},
               {3, u"HCYSNDB.EXE"},
               {4, u"HCYRCVB.EXE"},
               {5, u"CDatabaseTransfer"},
               {6, u"DBAPI"},
               {7, u"Data Transfer Add-in Download"},
               {8, u"Data Transfer Add-in Upload"},
               {0, u"CDatabaseTransfer"}};
  for (const auto& k : kinds) {
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    connection_->Disconnect();
    ASSERT_TRUE(connect(reporter, k.kind));
    const DcAttributes a = connection_->DatabaseConnection().attributes();
    EXPECT_EQ(a.applicationName, k.name);
    EXPECT_EQ(a.applicationName2, k.name);
  }
  const DcAttributes a = connection_->DatabaseConnection().attributes();
  // The version text is V7R1M0 followed directly by the 19 characters of the fix level, with no
  // separator.
  EXPECT_EQ(a.clientVersion, u"V7R1M0SI12345-A-LONGER-TH");
  EXPECT_EQ(a.productText1, u"Halcyra Data Transfer");
  EXPECT_EQ(a.naming, 1u);
  EXPECT_EQ(a.blockingValue, 232u);
  EXPECT_EQ(a.compression, 1u);
  EXPECT_EQ(a.iasp, u"");
  // No UseDelimitedNames entry is written in this test, so 1 is the default.
  // DelimitedNamesFollowTheSetting covers the entry that turns it off.
  EXPECT_EQ(connection_->UseDelimitedNames(), 1);
  EXPECT_EQ(connection_->HostRelease(), kDcHostRelease);
}

TEST_F(ConnectionTest, AnIaspThatIsNotReachedEndsTheConnect) {
  // TESTSYS is the name of the system itself and connects, while testsys does not, so the database
  // name is matched with regard to case.
  const struct {
    const char16_t* database;
    bool connects;
  } cases[] = {{u"*SYSBAS", true}, {u"TESTSYS", true}, {u"OTHERASP", false}, {u"testsys", false}};
  for (const auto& c : cases) {
    properties_.Database = c.database;
    // A new error handle for each row keeps messages of an earlier failure out of the next one.
    auto reporter = apiReporter();
    connection_->Disconnect();
    EXPECT_EQ(connect(*reporter), c.connects) << toUtf8(c.database);
    EXPECT_EQ(connection_->IsConnected(), c.connects);
    if (!c.connects) {
      EXPECT_EQ(reporter->LastCode(), kDcIaspNotReached);
      // The host connection underneath must be closed as well, not just the wrapper's own state.
      EXPECT_FALSE(connection_->DatabaseConnection().connected());
    }
  }
}

TEST_F(ConnectionTest, TheLibraryListIsSentFrontAndEnd) {
  // The end entry stands between two front entries on purpose. Front entries keep their order and
  // end entries follow them, so LIBA, LIBC (end), LIBB arrives as LIBA, LIBB, LIBC.
  properties_.libraryList = {library(u"LIBA"), library(u"LIBC", LuTfLibraryEntry::kEnd), library(u"LIBB")};
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  EXPECT_EQ(hostLibraryList(*connection_), (std::vector<std::u16string>{u"LIBA", u"LIBB", u"LIBC"}));
  EXPECT_EQ(connection_->LibraryList().size(), 3u);
}

TEST_F(ConnectionTest, BadLibraryListsFailTheConnectWithTheirMessages) {
  // Expected messages have the form held() builds, the message id, a colon and the text. A refused
  // end entry gives 76 for the library and then 466 for the list as a whole.
  const struct {
    const char* what;
    std::vector<LuTfLibraryEntry> list;
    std::vector<std::string> messages;
  } cases[] = {
      // A front entry that fails gives its own message only.
      {"missing front library",
       {library(u"NOSUCHLIB")},
       {"76:The library NOSUCHLIB could not be added to the library list."}},
      {"missing end library",
       {library(u"LIBA"), library(u"NOSUCHLIB", LuTfLibraryEntry::kEnd)},
       {"76:The library NOSUCHLIB could not be added to the library list.",
        "466:The library list of the connection could not be set."}},
      {"eleven characters",
       {library(u"LIBRARY0011", LuTfLibraryEntry::kEnd)},
       {"76:The library LIBRARY0011 could not be added to the library list.",
        "466:The library list of the connection could not be set."}},
      {"twice",
       {library(u"LIBA", LuTfLibraryEntry::kEnd), library(u"LIBA", LuTfLibraryEntry::kEnd)},
       {"76:The library LIBA could not be added to the library list.",
        "466:The library list of the connection could not be set."}},
  };
  // No Disconnect is needed between rows, since each connect fails and must leave the object
  // unconnected.
  for (const auto& c : cases) {
    properties_.libraryList = c.list;
    auto reporter = apiReporter();
    EXPECT_FALSE(connect(*reporter)) << c.what;
    EXPECT_FALSE(connection_->IsConnected()) << c.what;
    // The list stays empty even in the row where LIBA itself was valid: a list is kept whole or
    // not at all.
    EXPECT_TRUE(connection_->LibraryList().empty()) << c.what;
    EXPECT_EQ(reported(), c.messages) << c.what;
  }
}

TEST_F(ConnectionTest, InteractiveLibraryFailuresGoToTheHistoryLog) {
  properties_.libraryList = {library(u"NOSUCHLIB", LuTfLibraryEntry::kEnd)};
  // Interactive mode with no error handle, so the messages have to be looked for in the history
  // log and on the console.
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  EXPECT_FALSE(connect(reporter));
  // The log is read while the reporter still exists, so the text must be on disk by the time
  // Connect returns, not when the reporter is destroyed.
  std::ifstream log(env_.windowsDir.file("hcyhist.log"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("The library NOSUCHLIB could not be added to the library list."),
            std::string::npos);
  // The connection result is shown on the console.
  EXPECT_NE(ui_.console.find("CPF2110"), std::string::npos) << ui_.console;
}

TEST_F(ConnectionTest, ALaterRequestKeepsTheConnectionOrAsksForARestart) {
  const auto list = [](std::initializer_list<LuTfLibraryEntry> l) {
    return std::vector<LuTfLibraryEntry>(l);
  };
  // Served means Update could bring the open connection to the second list. Going from LIBA to
  // LIBB, LIBC drops LIBA, which cannot be done on an open connection. NOSUCH at the end is an
  // addition in form, but the host has no such library, so that request fails too.
  const struct {
    const char* what;
    std::vector<LuTfLibraryEntry> first, second;
    bool served;
    std::vector<std::u16string> hostList;  // after the second request, when served
  } cases[] = {
      {"the same list", list({library(u"LIBA")}), list({library(u"LIBA")}), true, {u"LIBA"}},
      {"an end library added",
       list({library(u"LIBA", 1)}),
       list({library(u"LIBA", 1), library(u"LIBB", 1)}),
       true,
       {u"LIBA", u"LIBB"}},
      {"a front library added",
       list({library(u"LIBA")}),
       list({library(u"LIBB"), library(u"LIBA")}),
       true,
       {u"LIBB", u"LIBA"}},
      {"the head removed", list({library(u"LIBA")}), list({library(u"LIBB"), library(u"LIBC")}), false, {}},
      {"one of two removed",
       list({library(u"LIBA"), library(u"LIBB")}),
       list({library(u"LIBB"), library(u"LIBC")}),
       false,
       {}},
      {"the last removed",
       list({library(u"LIBA", 1), library(u"LIBB", 1)}),
       list({library(u"LIBA", 1)}),
       false,
       {}},
      {"a missing library added",
       list({library(u"LIBA", 1)}),
       list({library(u"LIBA", 1), library(u"NOSUCH", 1)}),
       false,
       {}},
  };
  for (const auto& c : cases) {
    // A new object for each row, so that neither the list sent for the previous row nor a refused
    // Update affects this one.
    connection_ = std::make_unique<LuTfDBConnection>();
    properties_.libraryList = c.first;
    LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
    ASSERT_TRUE(connect(reporter)) << c.what;
    properties_.libraryList = c.second;
    // Update gets the new request on the connection just opened. False tells the caller that this
    // connection cannot serve it.
    EXPECT_EQ(connection_->Update(options_, properties_, reporter), c.served) << c.what;
    if (c.served) {
      EXPECT_EQ(hostLibraryList(*connection_), c.hostList) << c.what;
      EXPECT_EQ(connection_->LibraryList().size(), c.second.size()) << c.what;
    }
  }
}

// Callers that only want the verdict pass no out-list.
TEST_F(ConnectionTest, TheComparisonsTakeANullOutList) {
  properties_.libraryList = {library(u"LIBA", 1)};
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  // Against an open list of LIBA, the same list gives 0 and 0, LIBB appended gives 1 and mask 2,
  // and LIBB in place of LIBA gives 2 and mask 4. The mask values are single bits, so they can be
  // combined with an attribute change.
  const struct {
    std::vector<LuTfLibraryEntry> list;
    uint32_t listResult, optionsMask;
  } cases[] = {
      {{library(u"LIBA", 1)}, 0, 0},
      {{library(u"LIBA", 1), library(u"LIBB", 1)}, 1, 2},
      {{library(u"LIBB", 1)}, 2, 4},
  };
  for (const auto& c : cases) {
    // CompareLibraryList takes the list as an argument while CompareOptions reads it from
    // properties_, so both must be given the same one. No Update runs between rows, so the
    // connection's own list remains LIBA.
    properties_.libraryList = c.list;
    EXPECT_EQ(connection_->CompareLibraryList(c.list, nullptr), c.listResult);
    EXPECT_EQ(connection_->CompareOptions(options_, properties_, nullptr), c.optionsMask);
  }
}

// An open connection serves only the system object it was opened on: another object of the same
// system gets a connection of its own.
TEST_F(ConnectionTest, AnotherSystemObjectGetsItsOwnConnection) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  std::unique_ptr<HostSystem> other;
  // Same system name, different object: what counts is the pointer, not the name.
  ASSERT_EQ(signOn().createSystem(kSystem, &other), 0);
  ASSERT_EQ(other->signOn(), 0);
  // There is no Disconnect before this call, so Connect itself has to notice the other system and
  // replace the open connection.
  ASSERT_TRUE(connection_->Connect(other.get(), options_, properties_, reporter, 0));
  EXPECT_EQ(connection_->DatabaseConnection().system(), other.get());
  // Going back checks the other direction. It also leaves the connection on system_, because other
  // is destroyed at the end of this body, before TearDown releases the connection.
  ASSERT_TRUE(connect(reporter));
  EXPECT_EQ(connection_->DatabaseConnection().system(), system_.get());
}

TEST_F(ConnectionTest, AttributeChangesReconfigureTheOpenConnection) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  std::vector<LuTfLibraryEntry> add;
  // Zero means that nothing differs from the request the connection was opened with.
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add), 0u);

  // A connection opened with compression also serves a request without it.
  properties_.UseCompression = 0;
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add), 0u);

  options_.SetDateFormat(u"YMD");
  options_.SetDateSeparator(u".");
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add), LuTfDBConnection::kChangeAttributes);
  ASSERT_TRUE(connection_->Update(options_, properties_, reporter));
  EXPECT_EQ(connection_->DatabaseConnection().attributes().dateFormat, 3u);
  EXPECT_EQ(connection_->DatabaseConnection().attributes().dateSeparator, 2u);
  // Zero again shows that Update also renewed what later requests are compared with, so the same
  // change is not applied twice.
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add), 0u);

  properties_.libraryList = {library(u"LIBA", LuTfLibraryEntry::kEnd)};
  // Flipping the current value guarantees a difference whatever the default is. With the new
  // library both bits must be set, and the single Update below has to handle both.
  options_.IgnoreDecErr = options_.IgnoreDecErr ? 0 : 1;
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add),
            LuTfDBConnection::kChangeAttributes | LuTfDBConnection::kUpdateLibraryList);
  ASSERT_TRUE(connection_->Update(options_, properties_, reporter));
  EXPECT_EQ(hostLibraryList(*connection_), std::vector<std::u16string>{u"LIBA"});
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add), 0u);

  properties_.Database = u"TESTSYS";
  // The database name counts as an attribute, so changing it alone sets this bit and leaves the
  // library list bit clear.
  EXPECT_EQ(connection_->CompareOptions(options_, properties_, &add), LuTfDBConnection::kChangeAttributes);
}

TEST_F(ConnectionTest, SortSequenceAndLanguage) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  // With sortSeq 2 the table text is split at the slash. Plain names are folded to upper case,
  // quoted ones keep their case and quotes, and a missing library becomes *LIBL. A slash with no
  // table after it is refused. ENU is passed on in the row with lang 1 and dropped in the last
  // row, where lang is 0.
  const struct {
    uint32_t sortSeq, lang;
    const char16_t *table, *langId;
    bool parses;
    const char16_t *sortTable, *sortLibrary, *languageId;
  } cases[] = {
      {2, 0, u"mylib/mytable", u"", true, u"MYTABLE", u"MYLIB", u""},
      {2, 0, u"mytable", u"", true, u"MYTABLE", u"*LIBL", u""},
      {2, 0, u"\"my lib\"/\"Tbl\"", u"", true, u"\"Tbl\"", u"\"my lib\"", u""},
      {2, 0, u"lib/", u"", false, u"", u"", u""},
      {3, 1, u"", u"ENU", true, u"", u"", u"ENU"},
      {4, 0, u"", u"ENU", true, u"", u"", u""},
  };
  for (const auto& c : cases) {
    // SetNLSSOptions works on an object that was never connected. Using a separate one leaves
    // connection_ with its original sort settings for the Update at the end.
    LuTfDBConnection fresh;
    options_.SortSeq = c.sortSeq;
    options_.Lang = c.lang;
    options_.SortTable = c.table;
    options_.LangID = c.langId;
    EXPECT_EQ(fresh.SetNLSSOptions(options_), c.parses) << toUtf8(c.table);
    // After a refused table the attributes are not checked, so nothing is promised about their
    // contents.
    if (!c.parses) continue;
    EXPECT_EQ(fresh.Attributes().sortSequence, luTfSortSeqToHostCode(c.sortSeq));
    EXPECT_EQ(fresh.Attributes().sortTable, c.sortTable);
    EXPECT_EQ(fresh.Attributes().sortTableLibrary, c.sortLibrary);
    EXPECT_EQ(fresh.Attributes().languageId, c.languageId);
    // Options just set must compare as unchanged. Rows with sortSeq 2 pass through the first
    // operand, so CheckNLSSOptions is not called for them.
    EXPECT_TRUE(c.sortSeq == 2 || fresh.CheckNLSSOptions(options_));
  }
  // A sort sequence that changes on a later request reconfigures the connection.
  options_.SortSeq = 3;
  options_.Lang = 1;
  options_.LangID = u"DEU";
  ASSERT_TRUE(connection_->Update(options_, properties_, reporter));
  EXPECT_EQ(connection_->DatabaseConnection().attributes().languageId, u"DEU");
}

TEST_F(ConnectionTest, ExecuteImmediate) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  std::u16string id, first, second, third;
  int32_t code = -1;
  // LIBA was created over the admin connection, so this also shows that the connection under test
  // sees it.
  EXPECT_EQ(
      connection_->ExecuteImmediate(u"CREATE TABLE LIBA/T (A INTEGER)", &id, &code, &first, &second, &third),
      0);
  EXPECT_EQ(
      connection_->ExecuteImmediate(u"INSERT INTO LIBA/T VALUES (1)", &id, &code, &first, &second, &third),
      0);
  // The table does not exist, so the return value must be nonzero and equal the code handed out.
  // Only the message id and the first text are required to be filled.
  const int32_t rc = connection_->ExecuteImmediate(u"INSERT INTO LIBA/NOSUCH VALUES (1)", &id, &code, &first,
                                                   &second, &third);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(code, rc);
  EXPECT_FALSE(id.empty());
  EXPECT_FALSE(first.empty());
}

TEST_F(ConnectionTest, TheComparisonIsTracedInItsOwnWords) {
  const std::string file = env_.windowsDir.file("trace.txt");
  // Tracing starts before the connect, and the file lies in the test's own Windows directory.
  core().setTraceFile(fromUtf8(file));
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  properties_.libraryList = {library(u"LIBA", LuTfLibraryEntry::kEnd)};
  ASSERT_TRUE(connect(reporter));
  std::vector<LuTfLibraryEntry> add;
  // The four comparisons build on each other without an Update, so each is made against the LIBA
  // sent at connect: unchanged list, LIBB appended, date format changed, and finally an empty
  // request, which removes LIBA and so asks for a restart.
  connection_->CompareOptions(options_, properties_, &add);
  properties_.libraryList.push_back(library(u"LIBB", LuTfLibraryEntry::kEnd));
  connection_->CompareOptions(options_, properties_, &add);
  // Picks a format that differs from the current one: a name beginning with J becomes ISO,
  // anything else JUL.
  options_.SetDateFormat(options_.dateFormat[0] == u'J' ? u"ISO" : u"JUL");
  connection_->CompareOptions(options_, properties_, &add);
  properties_.libraryList.clear();
  connection_->CompareOptions(options_, properties_, &add);
  core().setTraceFile(u"");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Each text only has to occur somewhere in the trace; their order is not checked.
  for (const char* line : {"Library list changed - Must update library list", "Library list was the same",
                           "Date format changed - Must change server attributes",
                           "Library list changed - Must restart the server"}) {
    EXPECT_NE(text.str().find(line), std::string::npos) << line;
  }
}

TEST_F(ConnectionTest, DelimitedNamesFollowTheSetting) {
  // Written before the connect, and 0 differs from the default of 1, so the result can only come
  // from this entry.
  profile().writeString(u"Halcyra Data Transfer", u"UseDelimitedNames", u"0", u"HCYTFR.INI");
  LuTfMessageReporter reporter(kLuTfModeInteractive, kNoWindow, 0);
  ASSERT_TRUE(connect(reporter));
  EXPECT_EQ(connection_->UseDelimitedNames(), 0);
}

TEST_F(ConnectionTest, CopyLibraryList) {
  // The old entry shows that copying replaces the target: appending would give three entries
  // instead of two.
  std::vector<LuTfLibraryEntry> to = {library(u"OLD")};
  const std::vector<LuTfLibraryEntry> from = {library(u"A"), library(u"B", LuTfLibraryEntry::kEnd)};
  luTfCopyLibraryList(to, from);
  ASSERT_EQ(to.size(), 2u);
  EXPECT_EQ(to[1].name, u"B");
  EXPECT_EQ(to[1].flag, LuTfLibraryEntry::kEnd);
  // Copying a list onto itself must keep its entries; emptying the target first would lose them.
  luTfCopyLibraryList(to, to);
  EXPECT_EQ(to.size(), 2u);
}

}  // namespace
}  // namespace hcy::test
