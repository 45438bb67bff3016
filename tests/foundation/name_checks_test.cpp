// Checks of host name lists and PC file names, with the messages they show or queue.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/checks.h"
#include "tests/foundation/fixture.hpp"
#include "tests/foundation/real_files.hpp"

namespace hcy::test {
namespace {

// Lets the tests speak of message ids instead of wording: recorded output is compared with the
// text that luTfLoadMessage gives for the id. The records pile up until they are cleared, so a
// test clears them before each check it wants to see alone.
class NameChecksTest : public FoundationTest {
 protected:
  // Whether message `id` went to the console.
  bool onConsole(uint32_t id) {
    const std::string text = narrowAscii(luTfLoadMessage(id));
    // An empty text would be found in any console output, so an id without a text must not count
    // as shown.
    return !text.empty() && ui.console.find(text) != std::string::npos;
  }
  // The ids of the message boxes shown, found by their texts.
  std::vector<uint32_t> boxes() {
    std::vector<uint32_t> ids;
    for (const auto& box : ui.shownMessageBoxes()) {
      // The search does not stop at a hit, so the three texts have to differ; otherwise one box
      // would be listed under two ids. Boxes with no owner or with another text are left out of
      // the result.
      for (uint32_t id : {34u, 35u, 36u}) {
        if (box.owner != kNoWindow && box.text == luTfLoadMessage(id)) {
          EXPECT_EQ(box.caption, luTfLoadMessage(1));
          EXPECT_EQ(box.style, 16u);
          ids.push_back(id);
        }
      }
    }
    return ids;
  }
};

TEST_F(NameChecksTest, ListResults) {
  // The checks differ on two points. An empty or null list is error 1 for the first and fine for
  // the second, and an item such as "LIB/" is bad syntax (3) for the first only. So "L1/,L2/F"
  // gives 3 and 0. A comma at the end is accepted by both.
  struct Case {
    const char16_t* list;
    uint32_t names, orLibrary;  // results of the two checks
  };
  const std::vector<Case> cases = {
      {u"", 1, 0},          {nullptr, 1, 0},        {u"LIB/FILE", 0, 0},    {u"A/B,C/D(M)", 0, 0},
      {u"A/B,", 0, 0},      {u"LIB/", 3, 0},        {u"L1/,L2/F", 3, 0},    {u"L1/F,L2/", 3, 0},
      {u"LIB/F(M", 3, 3},   {u"A/B,(X)", 3, 3},     {u"   ", 3, 3},         {u"A/B;C", 0, 0},
  };
  const WindowHandle window = ui.createWindow(u"owner", {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list ? toUtf8(c.list) : "null");
    ui.console.clear();
    ui.clearShownMessageBoxes();
    EXPECT_EQ(luTfCheckObjectNames(window, c.list, true), c.names);
    EXPECT_EQ(luTfCheckObjectNamesOrLibrary(window, c.list, true), c.orLibrary);
    // Both checks ran since the boxes were cleared, so their messages are expected in call order:
    // "LIB/F(M" gives 36 twice, "LIB/" gives 36 once, from the first check, and an empty list
    // gives 34 once.
    std::vector<uint32_t> expected;
    if (c.names) expected.push_back(c.names == 1 ? 34 : 36);
    if (c.orLibrary) expected.push_back(36);
    EXPECT_EQ(boxes(), expected);
  }
}

TEST_F(NameChecksTest, WhereTheMessageGoes) {
  const WindowHandle window = ui.createWindow(u"owner", {});
  // The show flag matters only for a real window. Without a window the console gets the message
  // even when the flag is false, and the silent window gets nothing even when it is true. The
  // result of the check is the same in each case.
  struct Case {
    const char* what;
    WindowHandle owner;
    bool show;
    bool console, box;
  };
  const std::vector<Case> cases = {
      {"no window", kNoWindow, false, true, false},
      {"no window, show", kNoWindow, true, true, false},
      {"window", window, false, false, false},
      {"window, show", window, true, false, true},
      {"silent window, show", kSilentWindow, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.console.clear();
    ui.clearShownMessageBoxes();
    EXPECT_EQ(luTfCheckObjectNames(c.owner, u"", c.show), 1u);
    EXPECT_EQ(onConsole(34), c.console);
    EXPECT_EQ(boxes(), c.box ? std::vector<uint32_t>{34} : std::vector<uint32_t>{});

    ui.console.clear();
    ui.clearShownMessageBoxes();
    // The member's parenthesis is never closed, which is bad syntax even where a library alone
    // would do, so this check has a message to place too.
    EXPECT_EQ(luTfCheckObjectNamesOrLibrary(c.owner, u"A/B(", c.show), 3u);
    EXPECT_EQ(onConsole(36), c.console);
    EXPECT_EQ(boxes(), c.box ? std::vector<uint32_t>{36} : std::vector<uint32_t>{});
  }
}

TEST_F(NameChecksTest, NameCount) {
  // The flag becomes 1 only when the whole list parses and holds more than one name. One bad item
  // gives 2 and leaves the flag at 0, whether it comes first or last, and a comma at the end does
  // not count as a second name.
  struct Case {
    const char16_t* list;
    uint32_t result;
    uint16_t moreThanOne;
  };
  const std::vector<Case> cases = {
      {u"", 0, 0},           {nullptr, 0, 0},          {u"A/B", 0, 0},     {u"A/B,", 0, 0},
      {u"A/B,C/D", 0, 1},    {u"A/B, C(M),E", 0, 1},   {u"A/B,bad(", 2, 0}, {u"bad(,A/B", 2, 0},
      {u"  ", 2, 0},         {u"LIB/", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list ? toUtf8(c.list) : "null");
    // Starts at a value that is neither 0 nor 1, so the comparison also proves that the flag is
    // written when the check fails.
    uint16_t flag = 7;
    EXPECT_EQ(luTfCheckObjectNameCount(kNoWindow, c.list, &flag), c.result);
    EXPECT_EQ(flag, c.moreThanOne);
  }
  // This check reports by its result alone; the bad lists above were tried without a window, where
  // the other checks would have written to the console.
  EXPECT_TRUE(ui.console.empty());
}

// Members are built in the order declared and destroyed in reverse. filesScope is given realFiles,
// so it must stay below it, and realFiles needs env, which the base class has already built.
class PcFileNameTest : public NameChecksTest {
 protected:
  TempFolder dir;
  RealFiles realFiles{env.windowsDir.widePath()};
  ScopedService<Files> filesScope{realFiles};
};

TEST_F(PcFileNameTest, Results) {
  dir.write("here.csv", "x");
  // It is the folder that has to exist, not the file: "absent.csv" passes, while a name under a
  // folder that is not there gives kErrorPathNotFound. An empty name gives 1.
  struct Case {
    std::u16string name;
    uint32_t result;
  };
  const std::vector<Case> cases = {
      {fromUtf8(dir.file("here.csv")), 0},
      {fromUtf8(dir.file("absent.csv")), 0},
      {fromUtf8(dir.file("no/such/folder/x.csv")), kErrorPathNotFound},
      {u"C:\\data\\x.csv", kErrorPathNotFound},  // drive letters do not exist here
      {u"", 1},
  };
  for (const uint32_t mode : {kLuTfModeApi, kLuTfModeInteractive}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " " << toUtf8(c.name));
      ui.console.clear();
      // A new handle for each case keeps the message count at that case's own, and in interactive
      // mode shows that nothing was queued.
      const ErrorHandle h = newHandle();
      LuTfMessageReporter reporter(mode, kNoWindow, h);
      EXPECT_EQ(luTfCheckPcFileName(&reporter, c.name.c_str()), c.result);
      const auto messages = held(h);
      if (mode != kLuTfModeApi) {
        EXPECT_TRUE(messages.empty());
        if (c.result == 1) {
          EXPECT_TRUE(onConsole(35));
        } else if (c.result == kErrorPathNotFound) {
          EXPECT_NE(ui.console.find(toUtf8(c.name)), std::string::npos);
        } else {
          EXPECT_TRUE(ui.console.empty());
        }
        continue;
      }
      EXPECT_TRUE(ui.console.empty());
      if (c.result == 0) {
        EXPECT_TRUE(messages.empty());
        continue;
      }
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].messageClass, kMessageClassError);
      // The empty name's result of 1 is recorded as last code 7034, while a path error is recorded
      // unchanged.
      EXPECT_EQ(reporter.LastCode(), c.result == 1 ? 7034u : c.result);
      if (c.result == 1) {
        EXPECT_EQ(messages[0].id, 35u);
        EXPECT_EQ(messages[0].file, core.messageFileOf("HCYTFMSG.DLL"));
      }
    }
  }
}

}  // namespace
}  // namespace hcy::test
