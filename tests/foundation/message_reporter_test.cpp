/*
 * Checks how a LuTfMessageReporter delivers messages in its two modes and what it leaves in its
 * last code, its flags and the transfer status block. In API mode a message goes into the caller's
 * error handle, which held() reads back; in interactive mode shown text goes to the captured
 * console, or into a scripted box when there is an owner window. Data reports take their position
 * from the row and column set beforehand, and SetStatus must have attached a status block before
 * one can be filled. The last tests cover the free functions that queue or show depending on the
 * reporter's mode, or cope with no reporter.
 */
#include "foundation/message_reporter.hpp"

#include <cstring>
#include <filesystem>

#include "foundation/messages.hpp"
#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

class ReporterTest : public FoundationTest {
 protected:
  // Zeroed for each test, since the framework builds a new fixture every time, so the tests can
  // expect exact counts. It takes effect where a test hands it to SetStatus.
  LuTfTransferStatus status{};
};

// A statement or connection with a host message record, or one whose record cannot be read.
struct FakeSource : DcMessageSource {
  DcMessageRecord record;
  int throwKind = 0;  // 1 communication, 2 host, 3 base
  int32_t throwCode = 0;
  // Throws instead of answering when throwKind is set, which imitates a failure in the middle of
  // reading the record; 0 returns the record as the test filled it in.
  DcMessageRecord messageRecord() const override {
    if (throwKind == 1) throw DcCommException(throwCode);
    if (throwKind == 2) throw DcHostException(throwCode);
    if (throwKind == 3) throw DcException(throwCode);
    return record;
  }
};

TEST_F(ReporterTest, ApiModeQueuesMessagesIntoTheCallersHandle) {
  const ErrorHandle h = newHandle();
  {
    // The reporter is destroyed before the handle is read, so the messages have to live in the
    // handle.
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    EXPECT_NE(0u, r.ResolvedErrorHandle());
    EXPECT_EQ(0u, r.ReportMessage(2, 463, u"HCYTFMSG.DLL", 7463, u"MYLIB"));
    EXPECT_EQ(0u, r.ReportMessage(2, 8, u"HcyComsg.dll", 8, nullptr));
    EXPECT_EQ(0u, r.ReportText(1, u"ready text", 8500));
    EXPECT_EQ(8500u, r.LastCode());
    EXPECT_TRUE(r.WarningReported());
  }
  const auto m = held(h);
  ASSERT_EQ(3u, m.size());
  EXPECT_EQ(2u, m[0].messageClass);
  EXPECT_EQ(u"HCYTFMSG.DLL", m[0].file);
  EXPECT_EQ(463u, m[0].id);
  EXPECT_EQ(16u, m[0].attributes);
  // The file name is queued in upper case, though it was passed as "HcyComsg.dll".
  EXPECT_EQ(u"HCYCOMSG.DLL", m[1].file);
  EXPECT_EQ(u"There is not enough memory to complete the request.", m[1].text);
  EXPECT_EQ(1u, m[2].messageClass);
  EXPECT_EQ(u"ready text", m[2].text);
  // Ready text belongs to no catalogue, so its id is 0; the 8500 went to LastCode.
  EXPECT_EQ(0u, m[2].id);
}

TEST_F(ReporterTest, InteractiveOrDisabledReportsOnlyKeepTheCode) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeInteractive, 0, h);
  // A return of 0 does not mean delivered: interactive ReportMessage queues and prints nothing
  // here, and just leaves 7011 in LastCode.
  EXPECT_EQ(0u, r.ReportMessage(2, 11, u"HCYTFMSG.DLL", 7011, nullptr));
  EXPECT_EQ(7011u, r.LastCode());
  LuTfMessageReporter api(kLuTfModeApi, 0, h);
  api.SetReportingEnabled(false);
  EXPECT_EQ(0u, api.ReportText(2, u"x", 7412));
  // While reporting is disabled not even the code is stored: 7412 was passed and LastCode is still
  // 0.
  EXPECT_EQ(0u, api.LastCode());
  EXPECT_TRUE(held(h).empty());
  EXPECT_TRUE(ui.console.empty());
}

TEST_F(ReporterTest, DataWarningsAreQueuedOncePerKindWithTheirFirstPosition) {
  struct Case {
    uint32_t code;
    int pair;
    // A pointer to the flag's getter, so one loop can ask the right flag for each code; it is
    // called on the reporter below with the .* operator.
    bool (LuTfMessageReporter::*reported)() const;
  } cases[] = {
      {7011, LUTF_POS_TRUNCATION, &LuTfMessageReporter::TruncationReported},
      {7009, LUTF_POS_TRUNCATION, &LuTfMessageReporter::TruncationReported},
      {7020, LUTF_POS_TRUNCATION, &LuTfMessageReporter::TruncationReported},
      {7007, LUTF_POS_ROUNDING, &LuTfMessageReporter::RoundingReported},
      {7008, LUTF_POS_ROUNDING, &LuTfMessageReporter::RoundingReported},
      {7019, LUTF_POS_MISSING_DATA, &LuTfMessageReporter::MissingDataReported},
  };
  for (const auto& c : cases) {
    const ErrorHandle h = newHandle();
    LuTfTransferStatus s{};
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    r.SetStatus(&s);
    r.SetLastCode(1);
    r.SetCurrentRow(3);
    r.SetCurrentColumn(4);
    EXPECT_EQ(0u, r.ReportMessage(1, 11, u"HCYTFMSG.DLL", c.code, nullptr)) << c.code;
    EXPECT_TRUE((r.*c.reported)()) << c.code;
    EXPECT_EQ(c.code, r.LastCode());
    // Repeats the warning from another row, with 55 as a marker in the last code. The flag is
    // already set, so the report is dropped whole: nothing more is queued, the marker stays, and
    // the position is still 3, 4.
    r.SetCurrentRow(9);
    r.SetLastCode(55);
    EXPECT_EQ(0u, r.ReportMessage(1, 11, u"HCYTFMSG.DLL", c.code, nullptr)) << c.code;
    EXPECT_EQ(55u, r.LastCode()) << "a repeated warning leaves the last code, " << c.code;
    EXPECT_EQ(1u, held(h).size()) << c.code;
    EXPECT_EQ(3u, s.firstWarning[c.pair].row) << c.code;
    EXPECT_EQ(4u, s.firstWarning[c.pair].column) << c.code;
    EXPECT_EQ(1u, s.dataWarnings);
    EXPECT_EQ(0u, s.dataErrors);
  }
}

TEST_F(ReporterTest, DataErrorsAreQueuedEachTimeWithTheLastPosition) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  r.SetStatus(&status);
  r.SetCurrentRow(2);
  r.SetCurrentColumn(5);
  // An error with a data code returns 1 when a status block is attached; the same code reported as
  // a warning returned 0 in the test before.
  EXPECT_EQ(1u, r.ReportMessage(2, 11, u"HCYTFMSG.DLL", 7011, nullptr));
  r.SetCurrentRow(7);
  // Errors have no once-only flag, so the second one is queued too and moves the last position
  // from row 2 to row 7.
  EXPECT_EQ(1u, r.ReportMessage(2, 11, u"HCYTFMSG.DLL", 7011, nullptr));
  EXPECT_EQ(2u, held(h).size());
  EXPECT_EQ(7u, status.lastError[LUTF_POS_TRUNCATION].row);
  EXPECT_EQ(5u, status.lastError[LUTF_POS_TRUNCATION].column);
  EXPECT_EQ(1u, status.dataErrors);
  EXPECT_EQ(0u, status.dataWarnings);
  EXPECT_FALSE(r.TruncationReported());
}

TEST_F(ReporterTest, ConversionCodesCountEveryTimeWithoutPositions) {
  for (uint32_t code : {6107u, 32400u}) {
    const ErrorHandle h = newHandle();
    LuTfTransferStatus s{};
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    r.SetStatus(&s);
    r.SetCurrentRow(4);
    EXPECT_EQ(0u, r.ReportText(1, u"w", code));
    EXPECT_EQ(0u, r.ReportText(1, u"w", code));
    EXPECT_EQ(2u, held(h).size());
    // Both warnings were queued, yet the field is 1: it records that warnings occurred, not how
    // many.
    EXPECT_EQ(1u, s.dataWarnings);
    EXPECT_EQ(0u, s.dataErrors);
    EXPECT_EQ(1u, r.ReportText(2, u"e", code));
    EXPECT_EQ(1u, s.dataErrors);
    LuTfTransferStatus zero{};
    // Compares firstWarning and lastError in one go, which relies on lastError following
    // firstWarning directly in the struct. All these bytes must still be zero, although a current
    // row was set.
    EXPECT_EQ(0,
              std::memcmp(&zero.firstWarning, &s.firstWarning, sizeof s.firstWarning + sizeof s.lastError));
  }
}

TEST_F(ReporterTest, DataErrorCountsAndFailsAlsoWhenTheHandleDidNotResolve) {
  // No such handle was created, so it resolves to 0 and there is nowhere to queue. The error must
  // still return 1, keep its code and fill the status block, or a caller with a bad handle would
  // carry on.
  LuTfMessageReporter r(kLuTfModeApi, 0, 999999);
  EXPECT_EQ(0u, r.ResolvedErrorHandle());
  r.SetStatus(&status);
  r.SetCurrentRow(6);
  r.SetCurrentColumn(1);
  // Reported as an error: the caller of the reporter must stop, and the status block must show it.
  EXPECT_EQ(1u, r.ReportMessage(2, 9, u"HCYTFMSG.DLL", 7009, nullptr));
  EXPECT_EQ(1u, status.dataErrors);
  EXPECT_EQ(6u, status.lastError[LUTF_POS_TRUNCATION].row);
  EXPECT_EQ(7009u, r.LastCode());
}

TEST_F(ReporterTest, NotifyOwnerPostsOnlyInApiModeWithAWindow) {
  const WindowHandle w = ui.createWindow(u"caller", {});
  LuTfMessageReporter interactive(kLuTfModeInteractive, w, 0);
  // With nothing posted, NotifyOwner hands back its third argument unchanged, here 77; after a
  // post it returns 1.
  EXPECT_EQ(77, interactive.NotifyOwner(1025, 8, 77));
  LuTfMessageReporter noWindow(kLuTfModeApi, 0, 0);
  EXPECT_EQ(77, noWindow.NotifyOwner(1025, 8, 77));
  WindowMessage m;
  EXPECT_FALSE(ui.peekMessage(w, &m, true));

  LuTfMessageReporter r(kLuTfModeApi, w, 0);
  r.SetStatus(&status);
  r.SetLastCode(7040);
  // What is posted as lParam depends on wParam: 8 passes the caller's value through, 3 and 5 send
  // 0, and 0 and 2 send the address of the status block in place of the 9.
  struct Case {
    uint32_t wParam;
    uint32_t lParam;
    intptr_t posted;
  } cases[] = {{8, 1200, 1200},
               {3, 55, 0},
               {5, 1, 0},
               {0, 9, reinterpret_cast<intptr_t>(&status)},
               {2, 9, reinterpret_cast<intptr_t>(&status)}};
  for (const auto& c : cases) {
    EXPECT_EQ(1, r.NotifyOwner(1025, c.wParam, c.lParam));
    ASSERT_TRUE(ui.getMessage(w, &m, 0));
    EXPECT_EQ(1025u, m.message);
    EXPECT_EQ(c.wParam, m.wParam);
    EXPECT_EQ(c.posted, m.lParam) << c.wParam;
  }
  EXPECT_EQ(7040u, status.resultCode);
}

TEST_F(ReporterTest, CompletionTellsSuccessWarningOrFailure) {
  // wParam 0 is success, 1 a warning and 2 a failure. Code 7472 counts as a warning even when none
  // was reported, while the other nonzero codes here mean failure, even if a warning came first.
  struct Case {
    uint32_t lastCode;
    bool warning;
    uintptr_t wParam;
  } cases[] = {{0, false, 0},   {0, true, 1},    {7472, false, 1},
               {7472, true, 1}, {7011, true, 2}, {6052, false, 2}};
  const WindowHandle w = ui.createWindow(u"caller", {});
  env.clock.now = LocalTime{2031, 12, 0, 24, 23, 59, 58, 999};
  for (const auto& c : cases) {
    LuTfTransferStatus s{};
    LuTfMessageReporter r(kLuTfModeApi, w, newHandle());
    r.SetStatus(&s);
    if (c.warning) r.ReportText(1, u"w", 0);
    // Set after the warning, because ReportText stores its own code, here 0, and would wipe this
    // one.
    r.SetLastCode(c.lastCode);
    EXPECT_EQ(1, r.NotifyCompletion(1026));
    WindowMessage m;
    ASSERT_TRUE(ui.getMessage(w, &m, 0));
    EXPECT_EQ(c.wParam, m.wParam) << c.lastCode << " " << c.warning;
    EXPECT_EQ(c.lastCode, s.resultCode);
    EXPECT_EQ(2031, s.endYear);
    EXPECT_EQ(12, s.endMonth);
    EXPECT_EQ(24, s.endDay);
    EXPECT_EQ(23, s.endHour);
    EXPECT_EQ(59, s.endMinute);
    EXPECT_EQ(58, s.endSecond);
    // The field keeps the low byte: 999 - 3 * 256 = 231.
    EXPECT_EQ(999 & 0xFF, s.endMillisecond);
  }
}

TEST_F(ReporterTest, DataWarningsAndConversionErrorsGoToTheHistoryLog) {
  LuTfMessageReporter r(kLuTfModeApi, 0, newHandle());
  r.LogDataWarning(u"Data Rounding", 1, 2);
  EXPECT_EQ("", windowsFile("hcyhist.log"));
  r.SetDataWarningLog(1);
  r.SetCurrentRow(3);
  r.SetCurrentColumn(4);
  // No status block is attached yet; the log entry takes its row and column from the reporter
  // itself.
  r.ReportMessage(1, 11, u"HCYTFMSG.DLL", 7011, nullptr);
  r.SetStatus(&status);
  // The first argument is false for a warning and true for an error, and each call brings its own
  // position instead of the current one. The second warning replaces row 8 with 10, where the
  // truncation and rounding pairs keep their first position.
  r.ReportConversionError(false, 8, 9);
  r.ReportConversionError(false, 10, 11);
  r.ReportConversionError(true, 12, 13);
  const std::string log = windowsFile("hcyhist.log");
  EXPECT_NE(std::string::npos, log.find("Halcyra Data Transfer: Data Truncation (row,col): 3, 4\n"));
  EXPECT_NE(std::string::npos, log.find("Halcyra Data Transfer: Conversion error (row,col): 12, 13\n"));
  EXPECT_EQ(10u, status.firstWarning[LUTF_POS_CONVERSION].row) << "the conversion pair holds the last one";
  EXPECT_EQ(13u, status.lastError[LUTF_POS_CONVERSION].column);
  EXPECT_EQ(1u, status.dataErrors);

  // Interactive reporters write the conversion entry too, but leave the status block.
  LuTfTransferStatus untouched{};
  LuTfMessageReporter interactive(kLuTfModeInteractive, 0, 0);
  interactive.SetStatus(&untouched);
  interactive.ReportConversionError(true, 20, 21);
  EXPECT_NE(std::string::npos, windowsFile("hcyhist.log").find("(row,col): 20, 21"));
  EXPECT_EQ(0u, untouched.dataErrors);
}

TEST_F(ReporterTest, DatabaseMessagesOnTheConsoleInABoxOrQueued) {
  // Two placeholders, since the last argument of ShowDbMessage names which one the insert fills;
  // the other stays in the text.
  env.addText("HCYDBMSG.DLL", 6500, "Value %1 of %2.");
  {
    LuTfMessageReporter r(kLuTfModeInteractive, 0, 0);
    EXPECT_EQ(0, r.ShowDbMessage(6500, u"detail", u"A", 1));
    EXPECT_EQ(0, r.ShowDbMessage(6500, nullptr, u"B", 2));
    EXPECT_EQ(0, r.ShowDbMessage(0, u"only detail", nullptr, 0));
    // A detail follows its message on a new line, and with id 0 it stands alone.
    EXPECT_EQ("Value A of %2.\r\ndetail\nValue %1 of B.\nonly detail\n", ui.console);
  }
  {
    const WindowHandle w = ui.createWindow(u"owner", {});
    ui.scriptMessageBoxAnswers({kIdCancel});
    LuTfMessageReporter r(kLuTfModeInteractive, w, 0);
    EXPECT_EQ(kIdCancel, r.ShowDbMessage(6500, nullptr, nullptr, 0));
    const auto box = ui.shownMessageBoxes().back();
    EXPECT_EQ(u"", box.caption);
    EXPECT_EQ(0u, box.style);
    EXPECT_EQ(w, box.owner);
  }
  {
    const ErrorHandle h = newHandle();
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    // In API mode the detail is not queued with the message; the reporter keeps it for
    // LastMessageText until nullptr clears it.
    EXPECT_EQ(0, r.ShowDbMessage(6500, u"the host's words", u"A", 1));
    EXPECT_EQ(std::u16string(u"the host's words"), r.LastMessageText());
    const auto m = held(h);
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(u"Value A of %2.", m[0].text);
    EXPECT_EQ(2u, m[0].messageClass);
    EXPECT_EQ(6500u, r.LastCode());
    r.SetLastMessageText(nullptr);
    EXPECT_EQ(nullptr, r.LastMessageText());
  }
  EXPECT_EQ(0, env.modules.openCount - 2) << "only the attach's modules stay loaded";
}

TEST_F(ReporterTest, DbCodesMapToTheirMessages) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  // LastCode keeps the database code itself, not the number of the message it maps to: 32326
  // stays, although its text is message 6017.
  r.ReportDbRc(32326);
  EXPECT_EQ(32326u, r.LastCode());
  r.ReportDbRc(30000);
  const auto m = held(h);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(u"The object *UNKNOWN was not found on the host.", m[0].text);
  EXPECT_EQ(u"The database request failed.", m[1].text);

  // Codes with no message of their own, 0 and 32001 among them, fall back to 6014. Two codes may
  // share a message, as 32313 and 6107 do with 6052, so the number does not lead back to the code.
  struct Case {
    int32_t code;
    uint32_t id;
  } cases[] = {{32004, 6035}, {32107, 6050}, {32312, 6099}, {32313, 6052}, {-704, 6082}, {6107, 6052},
               {32600, 6083}, {32326, 6017}, {30000, 6014}, {0, 6014},     {32001, 6014}};
  for (const auto& c : cases) EXPECT_EQ(c.id, luTfDbMessageId(c.code)) << c.code;
}

TEST_F(ReporterTest, HostMessageCodesAndInsertFlags) {
  // Some rows sit on both sides of a limit: 32011 is a host code and 32012 is not, 32107 is and
  // 32108 is not. The flag marks codes whose message takes the detail as insert, and no row has
  // both.
  struct Case {
    uint32_t code;
    bool host;
    uint32_t flag;
  } cases[] = {{32000, true, 0},  {32011, true, 0},  {32012, false, 0}, {32100, true, 0},  {32107, true, 0},
               {32108, false, 0}, {32312, true, 0},  {32200, false, 1}, {32300, false, 1}, {32301, false, 1},
               {32302, false, 0}, {32303, false, 1}, {32311, false, 1}, {32313, false, 1}, {32322, false, 1},
               {32323, false, 0}, {6107, false, 0},  {30000, false, 0}};
  for (const auto& c : cases) {
    // Neither valid answer, so a call that leaves the flag alone shows.
    uint32_t flag = 99;
    EXPECT_EQ(c.host, luTfIsHostMessageRc(c.code, &flag)) << c.code;
    EXPECT_EQ(c.flag, flag) << c.code;
  }
}

TEST_F(ReporterTest, StatementCodesWithoutHostMessageTakeTheDetailAsInsert) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  FakeSource statement;
  // The table above gives 32300 the insert flag, so the detail lands in the message and the
  // statement's empty record plays no part.
  r.ReportStatementRc(32300, &statement, u"MYLIB/MYFILE");
  EXPECT_EQ(32300u, r.LastCode());
  // With a null source there is no record to read, so the code's own message is queued instead.
  r.ReportConnectionRc(32009, nullptr, u"");
  EXPECT_EQ(32009u, r.LastCode());
  const auto m = held(h);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(u"The statement could not be prepared: MYLIB/MYFILE", m[0].text);
  EXPECT_EQ(u"The host library was not found.", m[1].text) << "a code of the host without a record";
}

TEST_F(ReporterTest, HostMessagesInApiMode) {
  FakeSource source;
  source.record.messageId = u"SQL0204";
  source.record.firstLevelText = u"MYFILE in MYLIB type *FILE not found.";
  source.record.secondLevelText = u"Cause . . . :";
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  // The queued text joins the message id and the first-level text with " - ", while the second
  // level goes to LastMessageText. LastCode then holds 6038 and not the 32101 passed in.
  r.ReportHostMessage(32101, &source, u"", 0, true);
  EXPECT_EQ(6038u, r.LastCode());
  EXPECT_EQ(std::u16string(u"Cause . . . :"), r.LastMessageText());

  source.record.messageId = u"SQL7959";
  // This message id gives a last code of its own; the text is queued in the same form as before.
  r.ReportHostMessage(32101, &source, u"", 0, true);
  EXPECT_EQ(kLuTfRcHostMessageReplaced, r.LastCode());
  const auto m = held(h);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(u"SQL0204 - MYFILE in MYLIB type *FILE not found.", m[0].text);
  EXPECT_EQ(u"SQL7959 - MYFILE in MYLIB type *FILE not found.", m[1].text);
}

TEST_F(ReporterTest, HostMessagesShownInteractively) {
  FakeSource source;
  source.record.messageId = u"SQL0204";
  source.record.firstLevelText = u"first";
  source.record.secondLevelText = u"second";
  LuTfMessageReporter r(kLuTfModeInteractive, 0, 0);
  // The console text has three parts on lines of their own: the message for code 32101, then id
  // and first level, then the second level. LastCode keeps 32101 here.
  r.ReportStatementRc(32101, &source, u"");
  EXPECT_EQ("The host reported that an object of the statement was not found.\r\nSQL0204 - first\r\nsecond\n",
            ui.console);
  EXPECT_EQ(32101u, r.LastCode());

  // The replaced host text: shown without a message of its own, and the run still fails.
  ui.console.clear();
  source.record.messageId = u"SQL7959";
  r.ReportHostMessage(32101, &source, u"", 0, true);
  // Message 4 takes the place of the host's words: neither the first nor the second level appears,
  // and the line after the message stays empty.
  EXPECT_EQ(hcy::toUtf8(luTfLoadMessage(4, 1024)) + "\r\n\n", ui.console);
  EXPECT_NE(0u, r.LastCode());
}

TEST_F(ReporterTest, ApiHostMessageWithoutMessageIdStillReachesTheCaller) {
  FakeSource source;
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  // The record is empty, so there is no id to put in front; the message for 32104 is queued in
  // place of the host's text, or the caller would get nothing.
  r.ReportHostMessage(32104, &source, u"", 0, false);
  const auto m = held(h);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(u"The host reported a data error.", m[0].text);
  EXPECT_EQ(6044u, r.LastCode());
}

TEST_F(ReporterTest, ExceptionsWhileReadingTheRecordAreReportedThemselves) {
  env.addText("HCYCOMSG.DLL", 8405, "The link to the host was lost.");
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  FakeSource comm;
  comm.throwKind = 1;
  comm.throwCode = 8405;
  // Reading the record throws, and the exception's code wins: 8405 is queued and kept, and 32101
  // is dropped.
  r.ReportHostMessage(32101, &comm, u"", 0, true);
  EXPECT_EQ(8405u, r.LastCode());
  FakeSource base;
  base.throwKind = 3;
  base.throwCode = 32326;
  // The base exception is taken as a database code, so 32326 gets its text from the database
  // messages and not from the communication texts.
  r.ReportHostMessage(32101, &base, u"", 0, true);
  EXPECT_EQ(32326u, r.LastCode());
  const auto m = held(h);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(u"The link to the host was lost.", m[0].text);
  EXPECT_EQ(u"The object *UNKNOWN was not found on the host.", m[1].text);

  DcMessageRecord copy;
  // Filled beforehand to show that a failed read empties the record and does not leave an older
  // message in it. The code passed in comes back either way, 5 here and 7 below.
  copy.messageId = u"stale";
  EXPECT_EQ(5u, luTfGetStatementMessage(&r, 5, comm, &copy));
  EXPECT_TRUE(copy.messageId.empty());
  FakeSource good;
  good.record.messageId = u"SQL0100";
  good.record.thirdText = u"data";
  EXPECT_EQ(7u, luTfGetStatementMessage(nullptr, 7, good, &copy));
  EXPECT_EQ(u"data", copy.thirdText);
}

// A core that remembers the system a communication text was asked for.
class SystemRecordingCore : public CoreService {
 public:
  // Notes the handle, then lets the real service answer, so the report runs on as usual.
  std::u16string communicationText(SystemHandle system, uint32_t code) override {
    systems.push_back(system);
    return CoreService::communicationText(system, code);
  }
  std::vector<SystemHandle> systems;
};

// The link lost while the host's message is read is reported for the session's system.
TEST_F(ReporterTest, CommunicationFaultWhileTheRecordIsReadNamesTheSessionsSystem) {
  SystemRecordingCore recording;
  ScopedService<Core> scope(recording);
  LuTfMessageReporter r(kLuTfModeApi, 0, newHandle());
  int system = 0;
  // The address of a local serves as a distinct nonzero handle; the test compares it and does not
  // look behind it.
  r.SetSystemHandle(reinterpret_cast<uintptr_t>(&system));
  FakeSource comm;
  comm.throwKind = 1;
  comm.throwCode = 8405;
  r.ReportHostMessage(32101, &comm, u"", 0, true);
  // Exactly one request is expected, for this system: a second lookup or a handle of 0 would fail.
  EXPECT_EQ(recording.systems, std::vector<SystemHandle>{reinterpret_cast<SystemHandle>(&system)});
}

TEST_F(ReporterTest, CommunicationTextReachesTheCallerInApiMode) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  r.ReportCommError(8409, 0);
  EXPECT_EQ(8409u, r.LastCode());
  const auto m = held(h);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(u"Communication error 8409 occurred.", m[0].text);
  EXPECT_EQ(2u, m[0].messageClass);
}

TEST_F(ReporterTest, MissingDatabaseMessagesAreReportedAndNothingIsQueued) {
  env.removeCatalogue("HCYDBMSG.DLL");
  const ErrorHandle h = newHandle();
  LuTfMessageReporter r(kLuTfModeApi, 0, h);
  // The code is kept although its text cannot be loaded, so the caller still sees a failure.
  r.ReportDbRc(32004);
  EXPECT_EQ(32004u, r.LastCode());
  r.ReportDbRc(32005);
  EXPECT_TRUE(held(h).empty());
  const std::string log = windowsFile("hcymsg.log");
  EXPECT_NE(std::string::npos, log.find("The library HCYDBMSG.DLL could not be loaded from " +
                                        env.installDir.file("HCYDBMSG.DLL") + "."));
  EXPECT_TRUE(ui.console.empty()) << "API mode shows nothing";
  // A communication text needs no database messages.
  r.ReportCommError(8409, 0);
  EXPECT_EQ(1u, held(h).size());

  // Filled beforehand to show that a text that cannot be loaded comes back empty.
  std::u16string text = u"stale";
  EXPECT_EQ(u"", luTfGetDbMessageText(text, 32004));
}

TEST_F(ReporterTest, DatabaseMessagesAreLoadedFromTheInstallDirectoryOnly) {
  // A catalogue in the current folder is not taken when the install directory cannot be had.
  TempFolder elsewhere;
  // Message 6035 is the one 32004 maps to, so this text would reach the console if the current
  // folder were searched.
  elsewhere.write("hcydbmsg.cat", "6035 from the wrong place\n");
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(elsewhere.path());
  {
    ScopedEnvVar noInstallDir("HCY_INSTALL_DIR", elsewhere.file("missing"));
    LuTfMessageReporter r(kLuTfModeInteractive, 0, 0);
    r.ReportDbRc(32004);
  }
  // Restored before the checks, so the tests that follow do not run in the temporary folder.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(std::string::npos, ui.console.find("wrong place"));
  // Without an install directory the report names the bare file, as there is no path to put in
  // front.
  EXPECT_NE(std::string::npos,
            ui.console.find("The library HCYDBMSG.DLL could not be loaded from HCYDBMSG.DLL."));
}

TEST_F(ReporterTest, DbMessageTextOfACode) {
  std::u16string text;
  EXPECT_EQ(u"No data was returned.", luTfGetDbMessageText(text, 32312));
  EXPECT_EQ(u"The database request failed.", luTfGetDbMessageText(text, 1));
  EXPECT_EQ(2, env.modules.openCount) << "the module is freed after the call";
}

TEST_F(ReporterTest, DbMessageNumberInEveryMode) {
  env.addText("HCYDBMSG.DLL", 6501, "%1 rows were read.");
  LuTfMessageReporter r(kLuTfModeApi, 0, newHandle());
  // Printed on the console even in API mode. 4294967295 is the largest 32-bit unsigned number and
  // would read -1 if it were treated as signed.
  EXPECT_EQ(0, r.ShowDbMessageNumber(6501, 4294967295u));
  EXPECT_EQ("4294967295 rows were read.\n", ui.console);
}

TEST_F(ReporterTest, SystemErrors) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter api(kLuTfModeApi, 0, h);
  api.ReportSystemError(3, u"C:\\nodir\\x.csv");
  EXPECT_EQ(3u, api.LastCode());
  // A number without a system text falls back to message 930, which carries the number itself.
  // 4000000000 is above 2^31, so it also shows that the code stays unsigned.
  api.ReportSystemError(4000000000u);
  const auto m = held(h);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(u"The path of C:\\nodir\\x.csv cannot be found.", m[0].text);
  EXPECT_EQ(930u, m[1].id);
  EXPECT_EQ(u"HCYCOMSG.DLL", m[1].file);
  EXPECT_EQ(u"System error 4000000000 occurred.", m[1].text);

  LuTfMessageReporter console(kLuTfModeInteractive, 0, 0);
  EXPECT_EQ(0, console.ShowSystemError(u"a.txt", 5));
  EXPECT_EQ(0, console.ShowSystemError(u"a.txt", 4242));
  EXPECT_EQ("Access to a.txt is denied.\nSystem error 4242 occurred.\n", ui.console);

  const WindowHandle w = ui.createWindow(u"owner", {});
  LuTfMessageReporter boxed(kLuTfModeInteractive, w, 0);
  EXPECT_EQ(kIdOk, boxed.ShowSystemError(u"a.txt", 32));
  const auto box = ui.shownMessageBoxes().back();
  EXPECT_EQ(16u, box.style);
  EXPECT_EQ(u"Data Transfer", box.caption);
  EXPECT_EQ(u"a.txt is in use by another process.", box.text);
  LuTfMessageReporter silent(kLuTfModeInteractive, kSilentWindow, 0);
  EXPECT_EQ(1, silent.ShowSystemError(u"a.txt", 32));
}

// The one path of the library's own messages: queued with the code in API mode, shown otherwise.
TEST_F(ReporterTest, ReportOrShowQueuesInApiModeAndShowsOtherwise) {
  const WindowHandle w = ui.createWindow(u"owner", {});
  // The returned button is 0 when the message was queued or printed, the box's answer when one was
  // shown, and 1 for a silent owner.
  struct Case {
    const char* name;
    uint32_t mode;
    WindowHandle owner;
    bool noReporter;
    uint32_t style;
    const char16_t* insert;
    uint32_t messageClass;
    int32_t button;
    uint32_t lastCode;    // the code the reporter holds afterwards; it held 55 before
    const char* console;  // what the console got
    bool box;             // a box was shown
  } cases[] = {
      {"api", kLuTfModeApi, w, false, kBoxError, nullptr, kMessageClassError, 0, 7012, "", false},
      {"api warning", kLuTfModeApi, 0, false, kBoxWarning, u"x.csv", kMessageClassWarning, 0, 7012, "",
       false},
      {"box", kLuTfModeInteractive, w, false, kBoxOkCancelWarning, u"x.csv", 0, kIdOk, 55, "", true},
      {"console", kLuTfModeInteractive, 0, false, kBoxError, u"x.csv", 0, 0, 55,
       "The file x.csv exists already. Replace it?\n", false},
      {"silent", kLuTfModeInteractive, kSilentWindow, false, kBoxError, nullptr, 0, 1, 55, "", false},
      {"no reporter", 0, 0, true, kBoxError, u"x.csv", 0, 0, 55,
       "The file x.csv exists already. Replace it?\n", false},
  };
  for (const auto& c : cases) {
    ui.console.clear();
    // The ui keeps its boxes from row to row, so each row is judged by how many it added.
    const size_t boxes = ui.shownMessageBoxes().size();
    const ErrorHandle h = newHandle();
    LuTfMessageReporter r(c.mode, c.owner, h);
    r.SetLastCode(55);
    // Showing a message leaves the last code alone: 55 stays in the interactive rows, while the
    // API rows store 7012.
    EXPECT_EQ(c.button, reportOrShow(c.noReporter ? nullptr : &r, 2, 7012, c.style, c.insert, c.messageClass))
        << c.name;
    EXPECT_EQ(c.lastCode, r.LastCode()) << c.name;
    EXPECT_EQ(c.console, ui.console) << c.name;
    const auto m = held(h);
    if (c.mode == kLuTfModeApi) {
      ASSERT_EQ(1u, m.size()) << c.name;
      EXPECT_EQ(c.messageClass, m[0].messageClass) << c.name;
      EXPECT_EQ(2u, m[0].id) << c.name;
      EXPECT_EQ(u"HCYTFMSG.DLL", m[0].file) << c.name;
      EXPECT_EQ(c.insert ? u"The file x.csv exists already. Replace it?"
                         : u"The file %1 exists already. Replace it?",
                m[0].text)
          << c.name;
    } else {
      EXPECT_TRUE(m.empty()) << c.name;
    }
    ASSERT_EQ(boxes + (c.box ? 1 : 0), ui.shownMessageBoxes().size()) << c.name;
    if (c.box) {
      const auto box = ui.shownMessageBoxes().back();
      EXPECT_EQ(u"Data Transfer", box.caption);
      EXPECT_EQ(c.style, box.style);
      EXPECT_EQ(u"The file x.csv exists already. Replace it?", box.text);
    }
  }
}

// A warning the run may stop at: queued without a code in API mode, asked otherwise; only Cancel in a
// box stops the run.
TEST_F(ReporterTest, WarnOrAskQueuesInApiModeAndStopsOnlyOnCancel) {
  const WindowHandle w = ui.createWindow(u"owner", {});
  struct Case {
    const char* name;
    uint32_t mode;
    WindowHandle owner;
    int32_t answer;  // the button the box is answered with; 0 without a box
    bool goesOn;
  } cases[] = {
      {"api", kLuTfModeApi, w, 0, true},
      {"ok", kLuTfModeInteractive, w, kIdOk, true},
      {"cancel", kLuTfModeInteractive, w, kIdCancel, false},
      {"console", kLuTfModeInteractive, 0, 0, true},
      {"silent", kLuTfModeInteractive, kSilentWindow, 0, true},
  };
  for (const auto& c : cases) {
    ui.console.clear();
    const size_t boxes = ui.shownMessageBoxes().size();
    if (c.answer) ui.scriptMessageBoxAnswers({c.answer});
    const ErrorHandle h = newHandle();
    LuTfMessageReporter r(c.mode, c.owner, h);
    r.SetLastCode(55);
    EXPECT_EQ(c.goesOn, warnOrAsk(&r, 2)) << c.name;
    const auto m = held(h);
    if (c.mode == kLuTfModeApi) {
      ASSERT_EQ(1u, m.size()) << c.name;
      EXPECT_EQ(kMessageClassWarning, m[0].messageClass) << c.name;
      EXPECT_EQ(2u, m[0].id) << c.name;
      // The 55 gives way to 0 here, unlike with reportOrShow, which was handed a code to store.
      EXPECT_EQ(0u, r.LastCode()) << c.name << ": queued without a code";
    } else {
      EXPECT_TRUE(m.empty()) << c.name;
      EXPECT_EQ(55u, r.LastCode()) << c.name;
    }
    ASSERT_EQ(boxes + (c.answer ? 1 : 0), ui.shownMessageBoxes().size()) << c.name;
    if (c.answer) {
      EXPECT_EQ(kBoxOkCancelWarning, ui.shownMessageBoxes().back().style) << c.name;
      EXPECT_EQ(u"Data Transfer", ui.shownMessageBoxes().back().caption) << c.name;
    }
    EXPECT_EQ(c.owner == 0 && c.mode != kLuTfModeApi ? "The file %1 exists already. Replace it?\n" : "",
              ui.console)
        << c.name;
  }
  EXPECT_TRUE(warnOrAsk(nullptr, 2)) << "without a reporter the warning is printed and the run goes on";
}

TEST_F(ReporterTest, OutOfMemoryIsQueuedInApiModeAndShownOnlyWhenABoxIsNamed) {
  const WindowHandle w = ui.createWindow(u"owner", {});
  const ErrorHandle h = newHandle();
  LuTfMessageReporter api(kLuTfModeApi, w, h);
  // In API mode the box message 33 plays no part: message 8 is queued, and 8 is returned. Where
  // the box is shown below, 33 is returned instead.
  EXPECT_EQ(8u, reportOutOfMemory(&api, 33));
  EXPECT_EQ(8u, api.LastCode());
  const auto m = held(h);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(kMessageClassError, m[0].messageClass);
  EXPECT_EQ(u"HCYCOMSG.DLL", m[0].file);
  EXPECT_EQ(8u, m[0].id);
  EXPECT_TRUE(ui.shownMessageBoxes().empty());

  LuTfMessageReporter boxed(kLuTfModeInteractive, w, 0);
  EXPECT_EQ(8u, reportOutOfMemory(&boxed));
  EXPECT_TRUE(ui.shownMessageBoxes().empty()) << "without a box message nothing is shown";
  EXPECT_EQ(33u, reportOutOfMemory(&boxed, 33));
  ASSERT_EQ(1u, ui.shownMessageBoxes().size());
  EXPECT_EQ(kBoxError, ui.shownMessageBoxes().back().style);
  EXPECT_EQ(u"Data Transfer", ui.shownMessageBoxes().back().caption);
  EXPECT_EQ(u"Not enough memory is available to complete the request.", ui.shownMessageBoxes().back().text);
  EXPECT_EQ(0u, boxed.LastCode());

  // Without a reporter the same rule holds on the console: silent with no box message, printed
  // with one.
  EXPECT_EQ(8u, reportOutOfMemory(nullptr));
  EXPECT_EQ("", ui.console);
  EXPECT_EQ(33u, reportOutOfMemory(nullptr, 33));
  EXPECT_EQ("Not enough memory is available to complete the request.\n", ui.console);
}

TEST_F(ReporterTest, SystemErrorsAreQueuedInApiModeAndShownOtherwise) {
  const ErrorHandle h = newHandle();
  LuTfMessageReporter api(kLuTfModeApi, 0, h);
  reportOrShowSystemError(&api, 3, u"C:\\nodir\\x.csv");
  EXPECT_EQ(3u, api.LastCode());
  ASSERT_EQ(1u, held(h).size());
  EXPECT_EQ(u"The path of C:\\nodir\\x.csv cannot be found.", held(h)[0].text);
  EXPECT_EQ("", ui.console);

  LuTfMessageReporter console(kLuTfModeInteractive, 0, 0);
  reportOrShowSystemError(&console, 5, u"a.txt");
  EXPECT_EQ("Access to a.txt is denied.\n", ui.console);
  EXPECT_EQ(0u, console.LastCode());
  // The console still holds the line from the call before, so an unchanged text proves that this
  // one printed nothing.
  reportOrShowSystemError(nullptr, 5, u"a.txt");
  EXPECT_EQ("Access to a.txt is denied.\n", ui.console) << "nothing without a reporter";
}

}  // namespace
}  // namespace hcy::test
