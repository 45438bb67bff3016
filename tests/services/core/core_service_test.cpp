/*
 * Exercises CoreService, the shared base for install paths, error handles, message texts, logs,
 * traces, code pages and stored settings. The fixture puts a test environment and a user interface
 * that records its output around one service, so results can be read back from files, message
 * boxes and console text. Errors follow one path: an error handle gives a message handle, the
 * reporter fills that in and posts it, and the finished message is then read by index and turned
 * into text. Several tests go on to use a handle after it was closed or deleted, because such
 * calls must be refused and not reach anything else.
 */
#include "services/core/core_service.hpp"

#include <gtest/gtest.h>

#include "platform/utf.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/support/test_environment.hpp"

namespace hcy {
namespace {

// Keeps console output in a string, so a test can look at it and the test log stays free of it.
class QuietUi : public HeadlessUi {
 public:
  void writeConsole(std::string_view bytes) override { console += bytes; }
  std::string console;
};

// The order of the members matters: env and ui are built before core and outlive it, and uiScope
// makes ui the current interface before core exists.
class CoreServiceTest : public ::testing::Test {
 protected:
  test::TestEnvironment env;
  QuietUi ui;
  ScopedService<Ui> uiScope{ui};
  CoreService core;

  std::string windowsFile(const char* name) { return env.windowsFile(name); }
};

TEST_F(CoreServiceTest, InstallDirectoryIsCopiedWhole) {
  const std::u16string dir = env.installPath();
  // One more than the length of the path, for the terminating NUL. The same number is used below
  // as the exact size that works and, less one, as the largest that fails.
  const uint32_t fits = static_cast<uint32_t>(dir.size() + 1);
  char16_t buffer[260];
  EXPECT_EQ(kCoreOk, core.installDirectory(buffer, 260));
  EXPECT_EQ(dir, std::u16string(buffer));
  EXPECT_EQ(dir, core.installPath());

  // A directory that does not fit is refused, never cut into the name of another folder.
  std::u16string small(fits, u'x');
  EXPECT_EQ(kCoreBufferTooSmall, core.installDirectory(small.data(), fits - 1));
  // A refused call leaves an empty string in the buffer, so a caller that ignores the result does
  // not use old contents as a path.
  EXPECT_EQ(u'\0', small[0]);
  EXPECT_EQ(kCoreOk, core.installDirectory(small.data(), fits));
  EXPECT_EQ(dir, std::u16string(small.c_str()));
  EXPECT_EQ(kCoreInvalidParameter, core.installDirectory(nullptr, 260));

  // From here to the end of the test the setting names a directory that does not exist. The code
  // reports an error although the buffer is long enough, and the form that returns a string gives
  // an empty one.
  test::ScopedEnvVar gone("HCY_INSTALL_DIR", env.installDir.file("missing"));
  EXPECT_NE(kCoreOk, core.installDirectory(buffer, 260));
  EXPECT_EQ(u"", core.installPath());
}

TEST_F(CoreServiceTest, ErrorHandleKeepsWhatTheReporterBuilt) {
  ErrorHandle h = 0;
  ASSERT_EQ(kCoreOk, core.createErrorHandle(&h));
  EXPECT_TRUE(core.isValidErrorHandle(h));
  // The message handle is where a message is built; nothing appears under the error handle until
  // postMessage.
  const MessageHandle m = core.resolveErrorHandle(h);
  ASSERT_NE(0u, m);

  core.setMessageClass(m, kMessageClassWarning);
  core.setMessageById(m, core.messageFileOf("hcytfmsg.dll"), 5);
  core.setInsert(m, u"12");
  // setInsert names no marker while setSubstitution names its own. Both end up in the same list of
  // inserts, which is why two are expected below.
  core.setSubstitution(m, "%2", u"3");
  core.setMessageAttribute(m, 16);
  ASSERT_EQ(kCoreOk, core.postMessage(m));
  // The same message handle builds the next message from empty.
  core.setMessageClass(m, kMessageClassError);
  core.setMessageText(m, u"plain text");
  ASSERT_EQ(kCoreOk, core.postMessage(m));

  uint32_t count = 0;
  ASSERT_EQ(kCoreOk, core.messageCount(h, &count));
  ASSERT_EQ(2u, count);
  ErrorMessage first, second, none;
  ASSERT_EQ(kCoreOk, core.errorMessage(h, 0, &first));
  ASSERT_EQ(kCoreOk, core.errorMessage(h, 1, &second));
  // The index counts from 0, so with two messages index 2 is the first one past the end.
  EXPECT_EQ(kCoreNoMoreItems, core.errorMessage(h, 2, &none));

  EXPECT_EQ(kMessageClassWarning, first.messageClass);
  EXPECT_EQ(u"HCYTFMSG.DLL", first.messageFile);
  EXPECT_EQ(5u, first.messageId);
  EXPECT_EQ(16u, first.attributes);
  ASSERT_EQ(2u, first.inserts.size());
  EXPECT_EQ(u"The value in row 12, column 3 is not valid for its field type.", core.errorMessageText(first));

  EXPECT_EQ(kMessageClassError, second.messageClass);
  // File, id and inserts of the first message must not leak into the second, or its text would
  // come from the wrong source.
  EXPECT_TRUE(second.messageFile.empty());
  EXPECT_TRUE(second.inserts.empty());
  EXPECT_EQ(u"plain text", core.errorMessageText(second));

  // Clearing removes the messages but leaves the error handle itself usable, as the later delete
  // shows.
  EXPECT_EQ(kCoreOk, core.clearErrorHandle(h));
  core.messageCount(h, &count);
  EXPECT_EQ(0u, count);
  core.releaseMessage(m);
  // A released message handle is refused even though its error handle still exists.
  EXPECT_EQ(kCoreInvalidHandle, core.postMessage(m));
  EXPECT_EQ(kCoreOk, core.deleteErrorHandle(h));
}

TEST_F(CoreServiceTest, InvalidHandlesAreRefused) {
  EXPECT_FALSE(core.isValidErrorHandle(0));
  EXPECT_FALSE(core.isValidErrorHandle(12345));
  EXPECT_EQ(0u, core.resolveErrorHandle(12345));
  uint32_t count = 0;
  EXPECT_EQ(kCoreInvalidHandle, core.messageCount(12345, &count));
  EXPECT_EQ(kCoreInvalidParameter, core.createErrorHandle(nullptr));

  // Deleting the error handle makes its message handles invalid, and the number is not given again.
  ErrorHandle h = 0;
  core.createErrorHandle(&h);
  const MessageHandle m = core.resolveErrorHandle(h);
  // The message handle is not released first: deleting its owner is enough to end it.
  ASSERT_EQ(kCoreOk, core.deleteErrorHandle(h));
  EXPECT_EQ(kCoreInvalidHandle, core.setMessageText(m, u"x"));
  EXPECT_EQ(kCoreInvalidHandle, core.postMessage(m));
  EXPECT_EQ(kCoreInvalidHandle, core.deleteErrorHandle(h));
  ErrorHandle again = 0;
  core.createErrorHandle(&again);
  // If numbers were given again, an old handle kept by a caller would quietly reach another
  // reporter's messages.
  EXPECT_NE(h, again);
}

TEST_F(CoreServiceTest, InsertsAreMadeOnceAndNeverSearchedAgain) {
  ErrorMessage m;
  m.text = u"%1 then %2 and %1";
  // The replacement for %1 itself contains %2. The search for %2 must go on behind the inserted
  // text and find the marker of the original, which gives B there and leaves 50%2 as it is. The
  // second %1 stays, because each insert is used once.
  m.inserts = {{u"%1", u"50%2"}, {u"%2", u"B"}};
  EXPECT_EQ(u"50%2 then B and %1", core.errorMessageText(m));
  // A message of a file that is missing shows only what it has.
  ErrorMessage missing;
  missing.messageFile = u"NOSUCH.DLL";
  missing.messageId = 1;
  EXPECT_EQ(u"", core.errorMessageText(missing));
}

TEST_F(CoreServiceTest, MessageFilesAreNamedWithoutPathOrCase) {
  EXPECT_EQ(u"HCYCOMSG.DLL", core.coreMessageFile());
  EXPECT_EQ(u"HCYTFMSG.DLL", core.messageFileOf("hcytfmsg.dll"));
  // A Windows path is cut at its last backslash and the rest is put in capitals, so all spellings
  // lead to one name.
  EXPECT_EQ(u"HCYDBMSG.DLL", core.messageFileOf("C:\\other\\place\\HcyDbMsg.dll"));
  std::u16string text;
  EXPECT_TRUE(core.messageText(u"HCYCOMSG.DLL", 8, &text));
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(core.messageText(u"HCYCOMSG.DLL", 99999, &text));
  // Reading texts must leave no message module open, whether the text was found or not.
  EXPECT_EQ(0, env.modules.openCount);
}

TEST_F(CoreServiceTest, SystemAndCommunicationTexts) {
  EXPECT_EQ(u"The file C:\\x.txt cannot be found.", core.systemErrorText(2, u"C:\\x.txt"));
  // An unknown error number gives an empty text and not a general sentence, so the caller has to
  // provide for that.
  EXPECT_EQ(u"", core.systemErrorText(424242, u"x"));
  EXPECT_EQ(u"Communication error 8409 occurred.", core.communicationText(0, 8409));
  env.addText("HCYCOMSG.DLL", 8410, std::string(3000, 'x'));
  // A text of 3000 characters is cut to 1023.
  EXPECT_EQ(1023u, core.communicationText(0, 8410).size());
  env.removeCatalogue("HCYCOMSG.DLL");
  // Without the catalogue a shorter sentence takes its place. The missing word "occurred" tells it
  // apart from the catalogue's text.
  EXPECT_EQ(u"Communication error 8409.", core.communicationText(0, 8409));
}

TEST_F(CoreServiceTest, LogsAreLinesInTheWindowsDirectory) {
  // A log entry must stay on one line, so CR and LF each become a space and two spaces stand
  // between "first" and "line". Narrow text is read in the ANSI page and written as UTF-8, which
  // turns the byte E9 into C3 A9.
  const LogHandle h = core.openHistoryEntry(u"Halcyra", u"Data Transfer");
  ASSERT_NE(0u, h);
  EXPECT_TRUE(core.writeLog(h, std::u16string_view(u"first\r\nline")));
  EXPECT_TRUE(core.writeLog(h, std::string_view("narrow \xe9")));
  core.closeLog(h);
  EXPECT_FALSE(core.writeLog(h, std::u16string_view(u"after close")));
  EXPECT_EQ(
      "2024-03-05 13:14:15.234 Halcyra Data Transfer: first  line\n"
      "2024-03-05 13:14:15.234 Halcyra Data Transfer: narrow \xc3\xa9\n",
      windowsFile("hcyhist.log"));

  const LogHandle m = core.openMessageEntry(u"Halcyra", u"Data Access");
  // The class set on the handle appears in brackets in front of the text; the history entries
  // above have none.
  core.setLogClass(m, kMessageClassError);
  core.writeLog(m, std::u16string_view(u"failed"));
  core.closeLog(m);
  EXPECT_EQ("2024-03-05 13:14:15.234 Halcyra Data Access [error]: failed\n", windowsFile("hcymsg.log"));
}

TEST_F(CoreServiceTest, LogWriteFailureIsReported) {
  env.files.failWrites = true;
  const LogHandle h = core.openHistoryEntry(u"Halcyra", u"Data Transfer");
  EXPECT_FALSE(core.writeLog(h, std::u16string_view(u"lost")));
  // Read straight after the failed write, before another call can change the last error.
  EXPECT_EQ(kErrorDiskFull, lastError());
  core.closeLog(h);
}

TEST_F(CoreServiceTest, LoadFailureIsShownAndLogged) {
  core.reportLoadFailure(0x7000, u"/opt/hcy/share/HCYTFDR.DLL", u"HCYTFDR.DLL");
  auto shown = ui.shownMessageBoxes();
  ASSERT_EQ(1u, shown.size());
  // The window handed in must become the owner of the box.
  EXPECT_EQ(0x7000, shown[0].owner);
  EXPECT_EQ(u"The library HCYTFDR.DLL could not be loaded from /opt/hcy/share/HCYTFDR.DLL.", shown[0].text);
  EXPECT_NE(std::string::npos, windowsFile("hcymsg.log").find("[error]: The library HCYTFDR.DLL"));

  // Without a window on the console; with -1 only in the log.
  core.reportLoadFailure(kNoWindow, u"HCYTFMSG.DLL", u"HCYTFMSG.DLL");
  EXPECT_NE(std::string::npos, ui.console.find("could not be loaded"));
  // The first call left its box in the list, so it is cleared before checking that the silent call
  // adds none.
  ui.clearShownMessageBoxes();
  core.reportLoadFailure(kSilentWindow, u"HCYDBMSG.DLL", u"HCYDBMSG.DLL");
  EXPECT_TRUE(ui.shownMessageBoxes().empty());
}

TEST_F(CoreServiceTest, TraceWritesOnlyWhileAFileIsSet) {
  auto main = core.createTrace(u"Halcyra", u"Data Transfer", 128);
  auto second = core.createTrace(u"Halcyra", u"Data Transfer", 200);
  core.setTraceFile(u"");
  EXPECT_FALSE(main->isOn());
  main->line(u"not written");

  core.setTraceFile(fromUtf8(env.windowsDir.file("trace.txt")));
  // Both traces were created before the file was set, so they must follow the service's setting
  // and not keep a copy from their creation.
  EXPECT_TRUE(main->isOn());
  EXPECT_TRUE(second->isOn());
  main->entry("luTfRcsOpen");
  second->line(u"Join by string is: A");
  main->exit("luTfRcsOpen", "rc=0");
  core.setTraceFile(u"");
  main->line(u"not written either");

  const std::string trace = env.windowsDir.read("trace.txt");
  // The number in brackets is the one given to createTrace and tells apart two traces with the
  // same names. Entry lines carry > and exit lines <.
  EXPECT_NE(std::string::npos, trace.find("Data Transfer[128] > luTfRcsOpen\n"));
  EXPECT_NE(std::string::npos, trace.find("Data Transfer[200] Join by string is: A\n"));
  EXPECT_NE(std::string::npos, trace.find("Data Transfer[128] < luTfRcsOpen rc=0\n"));
  // One search covers both lines written while tracing was off, since each of them contains these
  // words.
  EXPECT_EQ(std::string::npos, trace.find("not written"));
}

TEST_F(CoreServiceTest, TraceFileSetting) {
  const std::string path = env.windowsDir.file("from-setting.txt");
  test::ScopedEnvVar setting("HCY_TRACE_FILE", path);
  // The fixture's own service was built before the variable was set, so a new one is made that
  // finds it at its start.
  CoreService traced;
  auto trace = traced.createTrace(u"Halcyra", u"Data Transfer", 128);
  EXPECT_TRUE(trace->isOn());
  trace->line(u"set by the setting");
  EXPECT_NE(std::string::npos, env.windowsDir.read("from-setting.txt").find("set by the setting"));
}

TEST_F(CoreServiceTest, CcsidsOfCodePages) {
  struct Case {
    // The pairs are checked in both directions. 1200 needs care: as a code page it is
    // little-endian UTF-16 and belongs to CCSID 1202, but as a CCSID it is big-endian and belongs
    // to page 1201.
    uint32_t codePage, ccsid;
  } cases[] = {{1252, 1252}, {850, 850}, {437, 437}, {65001, 1208}, {1200, 1202}, {1201, 1200}, {37, 37}};
  for (const auto& c : cases) {
    uint32_t ccsid = 0, page = 0;
    EXPECT_TRUE(core.ccsidOfCodePage(c.codePage, &ccsid)) << c.codePage;
    EXPECT_EQ(c.ccsid, ccsid) << c.codePage;
    EXPECT_TRUE(core.codePageOfCcsid(c.ccsid, &page)) << c.ccsid;
    EXPECT_EQ(c.codePage, page) << c.ccsid;
  }
  uint32_t out = 7;
  EXPECT_FALSE(core.ccsidOfCodePage(0, &out));
  EXPECT_FALSE(core.ccsidOfCodePage(99999, &out));
  // A failed lookup leaves the caller's variable as it was.
  EXPECT_EQ(7u, out);
  EXPECT_EQ(1252u, core.ansiCodePage());
  EXPECT_EQ(850u, core.oemCodePage());
}

TEST_F(CoreServiceTest, ConfigurationStoreKeepsValuesPerKey) {
  auto store = core.openConfig(u">>CURUSER", u"File Transfer");
  EXPECT_EQ(42, store->getInt(u"AutoSize", 42));
  EXPECT_TRUE(store->setInt(u"AutoSize", -7));
  // Value names are matched without regard to case, yet the list of names further down keeps the
  // spelling used when the value was stored.
  EXPECT_EQ(-7, store->getInt(u"autosize", 42));
  std::u16string text;
  // A value that was never stored returns false, while a stored empty text returns true. Callers
  // can tell the two apart only by the result.
  EXPECT_FALSE(store->getText(u"Excel Upload - LastRequestPath", &text));
  EXPECT_TRUE(store->setText(u"Excel Upload - LastRequestPath", u""));
  EXPECT_TRUE(store->getText(u"Excel Upload - LastRequestPath", &text));
  EXPECT_EQ(u"", text);
  store->setText(u"XLSDwnMRU0", std::u16string(600, u'p'));
  EXPECT_TRUE(store->getText(u"XLSDwnMRU0", &text));
  // Long values come back whole and are not cut to a path length.
  EXPECT_EQ(600u, text.size());
  EXPECT_EQ((std::vector<std::u16string>{u"AutoSize", u"Excel Upload - LastRequestPath", u"XLSDwnMRU0"}),
            store->valueNames());

  store->selectSubKey(u"Charsets");
  // The names of the key above must not show in the sub key.
  EXPECT_TRUE(store->valueNames().empty());
  store->setText(u"943", u"shift_jis");
  // A second store on the same key sees what the first has written, without a save or close in
  // between.
  auto other = core.openConfig(u">>CURUSER", u"File Transfer");
  other->selectSubKey(u"Charsets");
  EXPECT_EQ(std::vector<std::u16string>{u"943"}, other->valueNames());
  other->selectSubKey(u"");
  EXPECT_EQ(-7, other->getInt(u"AutoSize", 0));
}

}  // namespace
}  // namespace hcy
