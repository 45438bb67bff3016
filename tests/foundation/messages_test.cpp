/*
 * Runs the message functions against a recorded user interface and checks where each message ends
 * up. A message goes to a message box when it has an owner window, to the console when it has
 * none, and to an error handle when the reporter is in API mode. The silent window suppresses it
 * altogether and the call answers 1. Tests read the results back through ui.console,
 * ui.shownMessageBoxes() and held(), so an action must come before the look at its record. Both
 * the number returned and the text matter, since callers see only the number.
 */
#include "foundation/messages.hpp"

#include "foundation/message_reporter.hpp"
#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

class MessagesTest : public FoundationTest {};

TEST_F(MessagesTest, ShowMessageByWindow) {
  EXPECT_EQ(1, luTfShowMessage(kSilentWindow, 35, 1, 16));
  EXPECT_TRUE(ui.console.empty());
  EXPECT_TRUE(ui.shownMessageBoxes().empty());

  // Without a window there is no button to report, so the result is 0 and the text gets a line end
  // on the console.
  EXPECT_EQ(0, luTfShowMessage(kNoWindow, 34, 1, 16));
  EXPECT_EQ("No host file name was given.\n", ui.console);

  const WindowHandle w = ui.createWindow(u"owner", {});
  // The answer has to be scripted before the call, because the box hands it straight back as the
  // function's result.
  ui.scriptMessageBoxAnswers({kIdCancel});
  EXPECT_EQ(kIdCancel, luTfShowMessage(w, 2, 1, 49));
  const auto box = ui.shownMessageBoxes().back();
  EXPECT_EQ(u"Data Transfer", box.caption);
  EXPECT_EQ(49u, box.style);
  EXPECT_EQ(u"The file %1 exists already. Replace it?", box.text);

  // A text id the module lacks gives an empty box.
  EXPECT_EQ(kIdOk, luTfShowMessage(w, 31999, 1, 0));
  EXPECT_EQ(u"", ui.shownMessageBoxes().back().text);
}

TEST_F(MessagesTest, ConsoleLinesAreInTheOemCodePage) {
  // The i with diaeresis becomes the single byte 8B, while the euro sign has no place in the code
  // page and turns into a question mark.
  luTfConsolePrint(u"na\u00efve \u20ac");
  EXPECT_EQ("na\x8bve ?\n", ui.console);
}

TEST_F(MessagesTest, InsertsReplaceTheFirstMarkOnly) {
  // A null insert leaves its mark standing. Inserted text is not searched for later marks: "%1 %2"
  // with "has %2" and "x" must give "has %2 x", where filling %1 and then the first %2 would give
  // "has x %2".
  struct Case {
    std::u16string text;
    const char16_t* inserts[4];
    std::u16string result;
  } cases[] = {
      {u"%1 and %1", {u"a", nullptr, nullptr, nullptr}, u"a and %1"},
      {u"%2 %1", {u"a", u"b", nullptr, nullptr}, u"b a"},
      {u"%1 %2", {nullptr, u"b", nullptr, nullptr}, u"%1 b"},
      {u"%1|%2|%3|%4", {u"1", u"2", u"3", u"4"}, u"1|2|3|4"},
      {u"%1 %2", {u"has %2", u"x", nullptr, nullptr}, u"has %2 x"},
      {u"none", {u"a", u"b", nullptr, nullptr}, u"none"},
  };
  for (auto& c : cases) {
    std::u16string t = c.text;
    luTfInsert(t, c.inserts[0], c.inserts[1], c.inserts[2], c.inserts[3]);
    EXPECT_EQ(c.result, t) << toUtf8(c.text);
  }
}

TEST_F(MessagesTest, ShowMessageInsertQueuesInApiModeByStyle) {
  // Styles 48 and 49 both queue class 1, so the extra low bit in 49 makes no difference; 0 and 64
  // are queued as class 2, just like 16.
  struct Case {
    uint32_t style;
    uint32_t messageClass;
  } cases[] = {{16, 2}, {48, 1}, {49, 1}, {0, 2}, {64, 2}};
  for (const auto& c : cases) {
    const ErrorHandle h = newHandle();
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    // Set before the call so that the check at the end of the loop shows that queueing a message
    // leaves the last code alone.
    r.SetLastCode(7002);
    EXPECT_EQ(0, luTfShowMessageInsert(&r, 2, 1, c.style, u"C:\\out.csv"));
    const auto m = held(h);
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(c.messageClass, m[0].messageClass) << c.style;
    EXPECT_EQ(u"The file C:\\out.csv exists already. Replace it?", m[0].text);
    EXPECT_EQ(7002u, r.LastCode());
  }
  // The silent window takes precedence over API mode: the answer is 1 although the reporter has a
  // handle to queue to.
  LuTfMessageReporter silent(kLuTfModeApi, kSilentWindow, newHandle());
  EXPECT_EQ(1, luTfShowMessageInsert(&silent, 2, 1, 16, u"x"));
  LuTfMessageReporter console(kLuTfModeInteractive, 0, 0);
  EXPECT_EQ(0, luTfShowMessageInsert(&console, 2, 1, 16, u"x"));
  EXPECT_EQ("The file x exists already. Replace it?\n", ui.console);
}

TEST_F(MessagesTest, TwoAndFourInserts) {
  const WindowHandle w = ui.createWindow(u"owner", {});
  LuTfMessageReporter r(kLuTfModeInteractive, w, 0);
  // The last argument is no insert for a mark but extra text, put on a line of its own below the
  // message. An empty one, as in the next call, adds no line break.
  luTfShowMessageInsert2(&r, 5, 0, 16, u"3", u"7", u"value 12X4");
  auto box = ui.shownMessageBoxes().back();
  EXPECT_EQ(u"The value in row 3, column 7 is not valid for its field type.\nvalue 12X4", box.text);
  EXPECT_EQ(u"Data Transfer", box.caption);
  EXPECT_EQ(16u, box.style);
  luTfShowMessageInsert2(&r, 5, 0, 49, u"3", u"7", u"");
  EXPECT_EQ(u"The value in row 3, column 7 is not valid for its field type.",
            ui.shownMessageBoxes().back().text);

  // With zero for the ids and the style, the text is just the four inserts parted by blanks, the
  // caption is not checked, and the style becomes 49.
  luTfShowMessageInsert4(&r, 0, 0, 0, u"a", u"b", u"c", u"d");
  box = ui.shownMessageBoxes().back();
  EXPECT_EQ(u"a b c d", box.text);
  EXPECT_EQ(49u, box.style);

  const ErrorHandle h = newHandle();
  LuTfMessageReporter api(kLuTfModeApi, 0, h);
  api.SetLastCode(7005);
  // Style 48 is queued as class 2 here, unlike in luTfShowMessageInsert, where the same style
  // gives class 1.
  EXPECT_EQ(0, luTfShowMessageInsert2(&api, 5, 0, 48, u"1", u"2", nullptr));
  EXPECT_EQ(0, luTfShowMessageInsert4(&api, 0, 0, 0, u"a", nullptr, u"c", u"d"));
  const auto m = held(h);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(2u, m[0].messageClass);
  EXPECT_EQ(u"a %2 c d", m[1].text);
  LuTfMessageReporter silent(kLuTfModeInteractive, kSilentWindow, 0);
  EXPECT_EQ(1, luTfShowMessageInsert2(&silent, 5, 0, 16, u"1", u"2", nullptr));
  EXPECT_EQ(1, luTfShowMessageInsert4(&silent, 0, 0, 0, u"a", u"b", u"c", u"d"));
}

}  // namespace
}  // namespace hcy::test
