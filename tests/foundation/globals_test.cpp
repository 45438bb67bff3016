/*
 * Tests the process-wide state that luTfProcessAttach sets up and luTfProcessDetach takes down:
 * settings from HCYTFR.INI, the table of ASP groups, loaded modules and the completion event. A
 * test that needs settings writes the file first, then attaches and asks the getters. The switches
 * for field names, delimited names and line ends are read from the file again at each call. The
 * tests of numeric columns, column letters and the API sheet option run without an attach.
 * TearDown detaches in every case, so a detach must also cope with an attach that failed or never
 * ran.
 */
#include "foundation/globals.hpp"

#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

// Attach runs in each test after the test has set up "HCYTFR.INI".
class AttachTest : public FoundationEnvironmentTest {
 protected:
  void ini(std::string content) { env.ini(std::move(content)); }
};

TEST_F(AttachTest, DefaultsWithoutTheFile) {
  ASSERT_TRUE(luTfProcessAttach());
  EXPECT_EQ(0u, luTfAttachResult());
  EXPECT_EQ(nullptr, luTfNumericFormatter());
  EXPECT_FALSE(luTfTabsToSpaces());
  // Zero means that no character was read, which differs from the character '0' that
  // DefaultDateFmt=0 gives.
  EXPECT_EQ(0, luTfGetDefaultDateFmt());
  EXPECT_FALSE(luTfIsDefaultDateFmtSet());
  EXPECT_FALSE(luTfUseStandardFdf());
  EXPECT_EQ(1, luTfGetApiSheetOption());
  std::u16string group;
  EXPECT_EQ(u"*SYSBAS", luTfGetAspGroup(group, u"ANY"));
  EXPECT_EQ(u"Infinity", luTfSpecialNumberWord(kLuTfInfinity));
  EXPECT_EQ(u"-Infinity", luTfSpecialNumberWord(kLuTfNegativeInfinity));
  EXPECT_EQ(u"NaN", luTfSpecialNumberWord(kLuTfNaN));
  EXPECT_EQ(u"-NaN", luTfSpecialNumberWord(kLuTfNegativeNaN));
  EXPECT_NE(nullptr, luTfGlobals().completionEvent);
  EXPECT_GE(luTfDataRetrievalMessage, kFirstRegisteredMessage);
}

TEST_F(AttachTest, UnreadableFileReadsAsMissing) {
  // A folder by the file's name cannot be read by anybody.
  ::mkdir(env.windowsDir.file("HCYTFR.INI").c_str(), 0700);
  ASSERT_TRUE(luTfProcessAttach());
  EXPECT_FALSE(luTfUseStandardFdf());
  EXPECT_EQ(nullptr, luTfNumericFormatter());
  std::u16string g;
  EXPECT_EQ(u"*SYSBAS", luTfGetAspGroup(g, u"SYSA"));
  // These two getters read the file themselves, so an unreadable file must lead to their defaults
  // as well: no field names, but delimited names.
  EXPECT_FALSE(luTfIniUseFieldNames());
  EXPECT_TRUE(luTfIniUseDelimitedNames());
  EXPECT_NE(std::string::npos, windowsFile("hcyhist.log").find("HCYTFR.INI file was not found"));
}

TEST_F(AttachTest, NumericFormatterMustBeOneNumberConversion) {
  struct Case {
    const char* value;
    const char16_t* kept;
  } cases[] = {
      {"%.2f", u"%.2f"},
      {"Value %12.4E", u"Value %12.4E"},
      {"%g", u"%g"},
      {"%-+#010.3lf", u"%-+#010.3lf"},
      {"%d", nullptr},
      {"%s", nullptr},
      {"%n", nullptr},
      {"%.2f %%", nullptr},
      {"%.2f and %.3f", nullptr},
      {"no percent", nullptr},
      {"%", nullptr},
      {"%.2", nullptr},
      // Read into 20 characters: the conversion beyond the 19th is lost, so no formatter.
      {"abcdefghijklmnopqr%f", nullptr},
  };
  for (const auto& c : cases) {
    ini(std::string("[Halcyra Data Transfer]\nExcelNumericFormatter=") + c.value + "\n");
    // The rows attach again without a detach between them, so a refused value must also drop the
    // formatter of an earlier row: %d comes right after a row that was accepted.
    ASSERT_TRUE(luTfProcessAttach());
    const std::u16string* f = luTfNumericFormatter();
    if (c.kept) {
      ASSERT_NE(nullptr, f) << c.value;
      EXPECT_EQ(c.kept, *f);
    } else {
      EXPECT_EQ(nullptr, f) << c.value;
    }
  }
}

TEST_F(AttachTest, FirstCharacterSwitches) {
  struct Case {
    const char* section;
    bool tabs;
    // The first character as stored, even where dateGiven is false: 9 is kept but does not count
    // as a set format, while 1, 3 and 8 do.
    char16_t date;
    bool dateGiven;
    bool standardFdf;
  } cases[] = {
      {"TabsToSpacesInAddIn=1\nDefaultDateFmt=3\nUseStandardFDF=1\n", true, u'3', true, true},
      {"TabsToSpacesInAddIn=10\nDefaultDateFmt=8x\nUseStandardFDF=yes\n", true, u'8', true, false},
      {"TabsToSpacesInAddIn=0\nDefaultDateFmt=9\n", false, u'9', false, false},
      {"DefaultDateFmt=0\n", false, u'0', false, false},
      {"DefaultDateFmt=1\n", false, u'1', true, false},
      {"DefaultDateFmt=\nUseStandardFDF=\n", false, 0, false, false},
      {"TabsToSpacesInAddIn=\x01\xff garbage\nDefaultDateFmt=\xff\n", false, u'\u00ff', false, false},
  };
  for (const auto& c : cases) {
    ini(std::string("[Halcyra Data Transfer]\n") + c.section);
    ASSERT_TRUE(luTfProcessAttach()) << c.section;
    // Only the first character counts: 10 turns the tabs switch on just as 1 does, and yes leaves
    // the standard FDF off.
    EXPECT_EQ(c.tabs, luTfTabsToSpaces()) << c.section;
    EXPECT_EQ(c.date, luTfGetDefaultDateFmt()) << c.section;
    EXPECT_EQ(c.dateGiven, luTfIsDefaultDateFmtSet()) << c.section;
    EXPECT_EQ(c.standardFdf, luTfUseStandardFdf()) << c.section;
  }
}

TEST_F(AttachTest, AspSectionAndGroups) {
  ini("[IASP]\nSYSA=pool1\nSYSB=\nSysC=a_group_name_longer_than_eighteen\n");
  ASSERT_TRUE(luTfProcessAttach());
  std::u16string g;
  // System names match without regard to case, and a group from the file is put in capitals, so
  // pool1 gives POOL1.
  EXPECT_EQ(u"POOL1", luTfGetAspGroup(g, u"Sysa"));
  EXPECT_EQ(u"*SYSBAS", luTfGetAspGroup(g, u"SYSB"));
  // A group from the file is cut to 18 characters, which ends this one after LONGE.
  EXPECT_EQ(u"A_GROUP_NAME_LONGE", luTfGetAspGroup(g, u"SYSC"));

  // A set of a known system changes its entry; an unknown one is appended.
  luTfSetAspGroup(u"sysA", u"second");
  luTfSetAspGroup(u"NEWSYS", u"lower");
  EXPECT_EQ(u"second", luTfGetAspGroup(g, u"SYSA"));
  EXPECT_EQ(u"lower", luTfGetAspGroup(g, u"newsys")) << "the group is stored as given";

  luTfSetAspGroup(u"AN0NYM0U5-5Y5-NAM3", u"P1");
  luTfSetAspGroup(u"X", u"between");
  // Changes the placeholder's entry instead of adding a second one, so a single removal is enough
  // to bring back *SYSBAS.
  luTfSetAspGroup(u"an0nym0u5-5y5-nam3", u"P2");
  EXPECT_EQ(u"P2", luTfGetAspGroup(g, u"AN0NYM0U5-5Y5-NAM3"));
  luTfRemoveAnonymousAsp();
  EXPECT_EQ(u"*SYSBAS", luTfGetAspGroup(g, u"AN0NYM0U5-5Y5-NAM3"));
  // With no placeholder left, a removal must leave the other entries alone; X, added after it, is
  // still found.
  luTfRemoveAnonymousAsp();
  EXPECT_EQ(u"between", luTfGetAspGroup(g, u"X"));
}

TEST_F(AttachTest, AspPlaceholderRemovalTakesOnlyTheFirst) {
  // Two keys of one name: two entries, each with the value of the first key (the first match wins).
  ini("[IASP]\nAN0NYM0U5-5Y5-NAM3=p1\nOTHER=o\nan0nym0u5-5y5-nam3=p2\n");
  ASSERT_TRUE(luTfProcessAttach());
  std::u16string g;
  // The value must reach the later of the two entries, since the lookup still gives it once the
  // first is gone.
  luTfSetAspGroup(u"AN0NYM0U5-5Y5-NAM3", u"last");
  EXPECT_EQ(u"last", luTfGetAspGroup(g, u"AN0NYM0U5-5Y5-NAM3"));
  luTfRemoveAnonymousAsp();
  EXPECT_EQ(u"last", luTfGetAspGroup(g, u"AN0NYM0U5-5Y5-NAM3")) << "the first entry went, the last stays";
  luTfRemoveAnonymousAsp();
  EXPECT_EQ(u"*SYSBAS", luTfGetAspGroup(g, u"AN0NYM0U5-5Y5-NAM3"));
  EXPECT_EQ(u"O", luTfGetAspGroup(g, u"OTHER"));
}

TEST_F(AttachTest, AspTableIsSafeWhileTransfersReadIt) {
  ASSERT_TRUE(luTfProcessAttach());
  std::thread writer([] {
    // The two letters give 26 * 26 = 676 names, so rounds 0 to 675 append to the table while it
    // may be read, and the later rounds change entries that exist.
    for (int i = 0; i < 2000; ++i)
      luTfSetAspGroup(u"SYS" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                          std::u16string(1, static_cast<char16_t>(u'A' + i / 26 % 26)),
                      u"G");
  });
  std::thread reader([] {
    std::u16string g;
    // SYSZZ is first set in round 675 of the writer, so the answer depends on timing and is not
    // checked. The reader fills a string of its own.
    for (int i = 0; i < 2000; ++i) luTfGetAspGroup(g, u"SYSZZ");
  });
  writer.join();
  reader.join();
  std::u16string g;
  EXPECT_EQ(u"G", luTfGetAspGroup(g, u"sysaa"));
}

TEST_F(AttachTest, MissingModuleFailsTheAttachAndReleasesWhatWasLoaded) {
  for (const char* missing : {"HCYTFMSG.DLL", "HCYTFDR.DLL"}) {
    TestEnvironment other;
    other.removeCatalogue(missing);
    ui.console.clear();
    EXPECT_FALSE(luTfProcessAttach());
    EXPECT_EQ(kErrorModNotFound, luTfAttachResult());
    // One of the two libraries was present, so whatever the attach had opened before it failed
    // must be closed again.
    EXPECT_EQ(0, other.modules.openCount);
    EXPECT_EQ(nullptr, luTfGlobals().messageModule);
    EXPECT_NE(std::string::npos,
              ui.console.find(std::string("The library ") + missing + " could not be loaded from " +
                              other.installDir.file(missing)));
  }
  ScopedEnvVar noInstallDir("HCY_INSTALL_DIR", env.installDir.file("missing"));
  EXPECT_FALSE(luTfProcessAttach());
  EXPECT_EQ(0, env.modules.openCount);
}

TEST_F(AttachTest, DetachReleasesWhatAttachMade) {
  ASSERT_TRUE(luTfProcessAttach());
  ASSERT_TRUE(luTfAllocNumericColumns(4));
  luTfSetNumericColumn(2, 1);
  EXPECT_EQ(2, env.modules.openCount);
  // Copied before the detach, so that the failing close further down can show that the event is
  // gone.
  const Handle event = luTfGlobals().completionEvent;
  luTfProcessDetach();
  EXPECT_EQ(0, env.modules.openCount);
  EXPECT_FALSE(sync().closeHandle(event)) << "the event was closed by the detach";
  EXPECT_EQ(0, luTfIsNumericColumn(2));
  // A detached state must not read as a successful attach. TearDown detaches once more after this,
  // which has to be harmless.
  EXPECT_NE(0u, luTfAttachResult());
}

TEST_F(AttachTest, SwitchesReadAtEachUse) {
  struct Case {
    const char* file;  // null: no file
    // The log flags tell whether the call itself writes its complaint to the history log.
    // UseFieldNames=2 and AlternateEOL=2 answer like a missing value and are logged, while
    // UseFieldNames=0 is a plain no and is not.
    bool fieldNames, fieldLog;
    bool delimited;
    bool eol, eolLog;
  } cases[] = {
      {nullptr, false, true, true, false, true},
      {"[Halcyra Data Transfer]\nUseFieldNames=1\nUseDelimitedNames=0\nAlternateEOL=1\n", true, false, false,
       true, false},
      {"[Halcyra Data Transfer]\nUseFieldNames=2\nUseDelimitedNames=7\nAlternateEOL=2\n", false, true, true,
       false, true},
      {"[Halcyra Data Transfer]\nUseFieldNames=0\nAlternateEOL=3\n", false, false, true, false, false},
      {"[Other]\nUseFieldNames=1\n", false, true, true, false, true},
      // Values that are no number read as 0; an empty value as missing.
      {"[Halcyra Data Transfer]\nUseFieldNames=abc\nUseDelimitedNames=no\nAlternateEOL=\n", false, false,
       false, false, true},
  };
  // One attach serves all rows. The file changes after it, so right answers prove that the
  // switches are not kept from the attach.
  ASSERT_TRUE(luTfProcessAttach());
  for (const auto& c : cases) {
    if (c.file)
      ini(c.file);
    else
      env.ini(std::nullopt);
    // The size before a call marks where the text of that call begins in the log, so entries of
    // earlier rows cannot satisfy the check.
    const size_t before = windowsFile("hcyhist.log").size();
    EXPECT_EQ(c.fieldNames, luTfIniUseFieldNames()) << (c.file ? c.file : "no file");
    const std::string afterFields = windowsFile("hcyhist.log").substr(before);
    EXPECT_EQ(c.fieldLog,
              afterFields.find("Halcyra Data Transfer: HCYTFR.INI file was not found or its sections are "
                               "not correct.\n") != std::string::npos);
    EXPECT_EQ(c.delimited, luTfIniUseDelimitedNames());
    const size_t mid = windowsFile("hcyhist.log").size();
    EXPECT_EQ(c.eol, luTfIniAlternateEOL());
    const std::string afterEol = windowsFile("hcyhist.log").substr(mid);
    EXPECT_EQ(c.eolLog,
              afterEol.find("Halcyra Data Access: HCYTFR.INI file was not found") != std::string::npos);
  }
}

TEST_F(AttachTest, NumericColumnsStayInsideTheirArray) {
  EXPECT_EQ(0, luTfIsNumericColumn(0)) << "before any array";
  // Dropped, as there is no array yet; the zero read after the allocation shows that it was not
  // kept for later.
  luTfSetNumericColumn(0, 1);
  ASSERT_TRUE(luTfAllocNumericColumns(3));
  EXPECT_EQ(0, luTfIsNumericColumn(0)) << "a new array starts cleared";
  luTfSetNumericColumn(0, 1);
  luTfSetNumericColumn(2, 1);
  // Index 3 is one past the last of 3 columns: ignored on writing and read as 0.
  luTfSetNumericColumn(3, 1);
  luTfSetNumericColumn(4000000000u, 1);
  EXPECT_EQ(1, luTfIsNumericColumn(0));
  EXPECT_EQ(0, luTfIsNumericColumn(1));
  EXPECT_EQ(1, luTfIsNumericColumn(2));
  EXPECT_EQ(0, luTfIsNumericColumn(3));
  EXPECT_EQ(0, luTfIsNumericColumn(4000000000u));
  // A second array replaces the first.
  ASSERT_TRUE(luTfAllocNumericColumns(1));
  EXPECT_EQ(0, luTfIsNumericColumn(0));
  EXPECT_EQ(0, luTfIsNumericColumn(2));
  // An array of no columns counts as a success, but has no index that can be set.
  ASSERT_TRUE(luTfAllocNumericColumns(0));
  luTfSetNumericColumn(0, 1);
  EXPECT_EQ(0, luTfIsNumericColumn(0));
}

TEST_F(AttachTest, ColumnLetters) {
  struct Case {
    uint32_t column;
    const char* letters;
  } cases[] = {{1, "A"},       {26, "Z"},       {27, "AA"},   {52, "AZ"},
               {53, "BA"},     {702, "ZZ"},     {703, "AAA"}, {16384, "XFD"},
               {18278, "ZZZ"}, {18279, "AAAA"}, {0, ""},      {4294967295u, "MWLQKWU"}};
  for (const auto& c : cases) {
    // Filled with x and no zero byte, so a missing terminator would show as extra letters. The
    // longest result, MWLQKWU, takes 8 characters with its terminator.
    char out[16];
    std::memset(out, 'x', sizeof out);
    // The letters have no zero digit: 26 is Z, 27 = 1 * 26 + 1 is AA, and 702 = 26 * 26 + 26 is
    // ZZ.
    luTfColumnNumberToLetters(c.column, out, 26, 1);
    EXPECT_STREQ(c.letters, out) << c.column;
  }
  char out[8] = "x";
  luTfColumnNumberToLetters(5, out, 0, 1);
  EXPECT_STREQ("", out);
}

TEST_F(AttachTest, ApiSheetOptionAndColumnTable) {
  luTfSetApiSheetOption(0);
  EXPECT_EQ(0, luTfGetApiSheetOption());
  luTfSetApiSheetOption(1);
  LuTfColumnDescTable* table = luTfGetColumnDescTable();
  // The getter gives the address of the global table, so a row pushed through the pointer shows in
  // the global.
  ASSERT_EQ(&luTfColumnDescTable, table);
  table->push_back({u"\"COL\"", u"text", u"CHAR", u"10", u"N", u"0", u"0"});
  EXPECT_EQ(1u, luTfColumnDescTable.size());
  // The table outlives the test, and the count of 1 relies on finding it empty.
  table->clear();
}

}  // namespace
}  // namespace hcy::test
