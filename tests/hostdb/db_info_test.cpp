// The statement holder against the embedded host: the preset warning flags, member overrides removed
// at the end of a transfer, and the code-page pair.
#include "hcytfutl/db_info.h"

#include <gtest/gtest.h>

#include "foundation/codepage_options.hpp"
#include "hcytfutl/codepages.h"
#include "tests/hostdb/host_access_fixture.hpp"

namespace hcy::test {
namespace {

// Gives table T two members: the first holds the row 1, SECOND is empty. Reading T therefore tells
// whether an override to SECOND stands. The session has a connection of its own, and both the
// overrides and the reads that check them go through it.
class DbInfoTest : public HostAccessTest {
 protected:
  void SetUp() override {
    HostAccessTest::SetUp();
    run("CREATE SCHEMA LIBA");
    run("CREATE TABLE LIBA/T (A INTEGER)");
    run("INSERT INTO LIBA/T VALUES (1)");
    auto request = hostDatabase().createCatalogRequest();
    request->attach(*admin_);
    ASSERT_EQ(request->addMember(0, u"LIBA", u"T", u"SECOND", u""), 0);
    ASSERT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  }

  // The first value of T as a statement on the session's connection reads it.
  std::string firstValue() {
    auto st = hostDatabase().createStatement();
    st->attach(session_.Connection().DatabaseConnection());
    if (st->prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT A FROM LIBA/T"), kDcNamesLong) != 0)
      return "<none>";
    st->result().setColumnType(1, kDcKindUtf16);
    DcCell cell;
    st->result().cell(1, 1, &cell);
    return toUtf8(cell.text());
  }
  // Works in two steps: the host makes the override, then the holder is told of it so that it can
  // remove it later. A refused override is not recorded, because removing it would fail as well.
  bool overrideToSecond(DbInfo& info) {
    LuTfObjectName name;
    name.library = u"LIBA";
    name.file = u"T";
    name.member = u"SECOND";
    if (info.Catalog().overrideMember(128, name.file, name.library, name.file, name.member) != 0)
      return false;
    info.AddOverride(name);
    return true;
  }

  LuTfHostSession session_;
};

TEST_F(DbInfoTest, WarningFlagsArePresetByModeAndShowWarnings) {
  // In API mode the bits count separately: 16 presets the data error flag and 4 the truncation
  // flag, so 20 gives 16 and 1. Outside API mode bit 1 presets both and the others have no effect,
  // so 5 gives 1 and 1 while 16 gives 0 and 0.
  const struct {
    uint8_t api;
    uint32_t showWarnings;
    uint32_t dataError;
    uint8_t truncation;
  } cases[] = {
      {1, 0, 0, 0}, {1, 16, 16, 0}, {1, 4, 0, 1},  {1, 20, 16, 1}, {1, 1, 0, 0},
      {0, 0, 0, 0}, {0, 1, 1, 1},   {0, 16, 0, 0}, {0, 5, 1, 1},
  };
  for (const auto& c : cases) {
    DbInfo info(session_.Connection(), c.showWarnings, c.api, 1);
    EXPECT_EQ(info.dataErrorReported, c.dataError) << int(c.api) << " " << c.showWarnings;
    EXPECT_EQ(info.truncationReported, c.truncation) << int(c.api) << " " << c.showWarnings;
    EXPECT_EQ(info.ShowWarnings, c.showWarnings);
    EXPECT_EQ(info.Check4Untrans, 1);
    EXPECT_EQ(info.translated, 1);
    // The constructor is given the connection alone and still has to find the session that owns
    // it, since a failed cleanup is recorded there.
    EXPECT_EQ(info.Session(), &session_);
    EXPECT_EQ(info.GetCatalogObject(), &info.Catalog());
  }
}

TEST_F(DbInfoTest, OverridesEndWithTheHolder) {
  {
    DbInfo info(session_.Connection(), 0, 1, 0);
    ASSERT_TRUE(overrideToSecond(info));
    EXPECT_EQ(firstValue(), "<none>");  // the second member is empty
  }
  // The holder's destructor has removed the override, so the same statement reads the first member
  // again.
  EXPECT_EQ(firstValue(), "1");
  EXPECT_EQ(session_.State(), LuTfHostSession::kConnected);

  DbInfo info;
  info.Attach(session_.Connection(), 0, 1, 0);
  ASSERT_TRUE(overrideToSecond(info));
  // Values other than zero, so that the reset by Reattach can be seen.
  info.rowCounter = 9;
  info.dataErrorSeen = 1;
  // Reattach must finish the old transfer before it starts the new one: it removes the override,
  // clears the counters and presets the flags again, here truncation from the 4.
  info.Reattach(session_.Connection(), 4, 1, 0);
  EXPECT_TRUE(info.overrides.empty());
  EXPECT_EQ(info.rowCounter, 0u);
  EXPECT_EQ(info.dataErrorSeen, 0);
  EXPECT_EQ(info.truncationReported, 1);
  EXPECT_EQ(firstValue(), "1");
}

TEST_F(DbInfoTest, AnOverrideThatCannotBeRemovedFailsTheSession) {
  {
    DbInfo info(session_.Connection(), 0, 1, 0);
    LuTfObjectName never;
    never.file = u"NOTOVERRIDDEN";
    // The host was never asked for this override, so the destructor's attempt to remove it fails.
    info.AddOverride(never);
  }
  // The next request must not reuse a connection on which an override may stand.
  EXPECT_EQ(session_.State(), LuTfHostSession::kFailed);
  // A failed session is not a dead end: the next request gets a connection again and the state
  // returns to connected.
  EXPECT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  EXPECT_EQ(session_.State(), LuTfHostSession::kConnected);
}

TEST_F(DbInfoTest, ACommunicationFailureDuringRemovalIsReportedAndFailsTheSession) {
  {
    DbInfo info(session_.Connection(), 0, 1, 0);
    ASSERT_TRUE(overrideToSecond(info));
    // The conversation ends while the override is still recorded. The destructor then meets the
    // failure during removal and has to handle it itself, as an exception leaving a destructor
    // ends the process.
    ASSERT_EQ(session_.System()->conversation()->end(4, 1), 0);
  }
  EXPECT_EQ(session_.State(), LuTfHostSession::kFailed);
  EXPECT_FALSE(ui_.console.empty());  // reported without a window: on the console
}

TEST_F(DbInfoTest, CodePagePairs) {
  ScopedEnvVar ansi("HCY_ANSI_CODEPAGE", "1252");
  ScopedEnvVar oem("HCY_OEM_CODEPAGE", "850");
  // Option 1 takes the ANSI page, 3 the given one, 4 is 1208 on both sides, and 0, 2 and 7 take
  // the OEM page. For 6 the flag decides between 13488 and 1202 as the Unicode side. 70000 does
  // not fit the 16 bits of a CCSID, yet luTfGetPcCodePage still returns it.
  const struct {
    uint32_t option, given;
    uint8_t flag;
    uint16_t pc, unicode;
    uint32_t pcCodePage;
  } cases[] = {
      {1, 0, 0, 1252, 1202, 1252},      {3, 37, 0, 37, 1202, 37},         {4, 0, 0, 1208, 1208, 1208},
      {5, 1202, 0, 1252, 1202, 1202},   {6, 1200, 1, 1252, 13488, 13488}, {6, 1200, 0, 1252, 1202, 13488},
      {0, 0, 0, 850, 1202, 850},        {2, 0, 0, 850, 1202, 850},        {7, 0, 0, 850, 1202, 850},
      {3, 70000, 0, 1252, 1202, 70000},  // no CCSID: the ANSI page stands in
  };
  DbInfo info(session_.Connection(), 0, 1, 0);
  for (const auto& c : cases) {
    EXPECT_EQ(luTfSetCodePages(&info, c.option, c.given, c.flag), 0u);
    EXPECT_EQ(info.PcCcsid(), c.pc) << c.option;
    EXPECT_EQ(info.UnicodeCcsid(), c.unicode) << c.option;
    EXPECT_EQ(luTfGetPcCodePage(c.option, c.given), c.pcCodePage) << c.option;
  }
  // The UTF-8 code page 65001 is returned as 1208, its CCSID.
  ScopedEnvVar utf8("HCY_ANSI_CODEPAGE", "65001");
  EXPECT_EQ(luTfGetPcCodePage(1, 0), 1208u);
  EXPECT_EQ(luTfSetCodePages(nullptr, 1, 0, 0), 0u);
}

TEST_F(DbInfoTest, ThePcSideOfThePairIsTheCodePageOfNarrowText) {
  run("CREATE TABLE LIBA/TEXTS (T VARCHAR(10))");
  run("INSERT INTO LIBA/TEXTS VALUES ('\u00e9')");
  DbInfo info(session_.Connection(), 0, 1, 0);
  // The statement is opened anew on each call, so that the text is converted with the pair just
  // set. The bytes are copied out before the cursor is closed.
  auto narrow = [&] {
    DcStatement& st = info.Statement();
    EXPECT_EQ(st.prepareDescribeOpen(140, 10, 0, DcSqlText(u"SELECT T FROM LIBA/TEXTS"), kDcNamesLong), 0);
    st.result().setColumnType(1, kDcKindPcText);
    DcCell cell;
    st.result().cell(1, 1, &cell);
    std::string bytes(reinterpret_cast<const char*>(cell.data()), cell.length);
    st.closeCursor();
    return bytes;
  };
  luTfSetCodePages(&info, kLuTfCodePageUtf8, 0, 0);
  EXPECT_EQ(narrow(), "\xC3\xA9");
  luTfSetCodePages(&info, kLuTfCodePageGiven, 850, 0);
  EXPECT_EQ(narrow(), "\x82");
  // No variable sets the ANSI page in this test, so the expected byte needs a default page that
  // has this letter at E9, as 1252 does.
  luTfSetCodePages(&info, kLuTfCodePageAnsi, 0, 0);
  EXPECT_EQ(narrow(), "\xE9");
}

}  // namespace
}  // namespace hcy::test
