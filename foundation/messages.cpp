/*
 * Loads message texts from a module, fills their insert marks and delivers the result to one of
 * three places: a message box, the console or a reporter's queue. The functions that take a
 * reporter test in a fixed order: a silent owner ends the call before a text is loaded, API mode
 * queues the filled text, and what remains goes to a box or, without a window, to the console. A
 * null reporter counts as no window, so its text is printed.
 */
#include "foundation/messages.hpp"

#include <utility>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_boxes.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/modules.hpp"
#include "platform/ui.hpp"

namespace {

constexpr uint32_t kFourInsertMessage = 524;

// Compares the icon bits alone, so the button bits do not matter: an OK/Cancel box with the
// warning icon counts as a warning too.
bool isWarningStyle(uint32_t style) {
  return (style & 0xF0) == hcy::kMbIconWarning;
}

// A box on the owner window, or the console without one.
int32_t showOrPrint(LuTfWindowHandle owner, const std::u16string& text, const std::u16string& caption,
                    uint32_t style) {
  // No test for the silent owner here: callers must have returned for it already.
  if (owner == hcy::kNoWindow) {
    luTfConsolePrint(text);
    return 0;
  }
  return hcy::core().messageBox(owner, text, caption, style);
}

}  // namespace

std::u16string luTfLoadModuleString(hcy::Module* module, uint32_t id, uint32_t capacity) {
  if (!module || capacity == 0) return {};
  std::u16string buffer(capacity, u'\0');
  const int n = hcy::modules().loadString(module, id, buffer.data(), static_cast<int>(capacity));
  // The buffer starts at full capacity, so it is cut to the count returned; zero or a negative
  // count gives an empty text.
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

std::u16string luTfLoadMessage(uint32_t id, uint32_t capacity) {
  return luTfLoadModuleString(luTfGlobals().messageModule, id, capacity);
}

// With "%1 and %2", "a%2b" and "x", the first pass gives "a%2b and %2" and records the span 0, 4.
// The search for "%2" hits 1, inside that span, moves on and takes the one at 9: "a%2b and x".
void luTfInsert(std::u16string& text, const char16_t* insert1, const char16_t* insert2,
                const char16_t* insert3, const char16_t* insert4) {
  // Marks are replaced in order, each at its first occurrence in the message's own text: an insert that
  // holds "%2" stays as it is.
  const char16_t* inserts[4] = {insert1, insert2, insert3, insert4};
  static constexpr std::u16string_view kMarks[4] = {u"%1", u"%2", u"%3", u"%4"};
  std::vector<std::pair<size_t, size_t>> inserted;  // start and length of each insert in the text
  for (int i = 0; i < 4; ++i) {
    if (!inserts[i]) continue;
    size_t at = 0;
    for (;;) {
      at = text.find(kMarks[i], at);
      if (at == std::u16string::npos) break;
      bool inside = false;
      // Tests for overlap, not just containment, so a mark formed where an insert meets the text
      // around it is passed over as well, even when the insert is empty.
      for (const auto& [start, length] : inserted) inside = inside || (at + 2 > start && at < start + length);
      if (!inside) break;
      ++at;
    }
    if (at == std::u16string::npos) continue;
    const std::u16string_view value(inserts[i]);
    text.replace(at, 2, value);
    for (auto& span : inserted) {
      // The two-unit mark gave way to the value, so spans behind it shift by the difference. In
      // "%2 %1" with "abc" for "%1", the span starts at 3; "x" for "%2" moves it to 2.
      if (span.first > at) span.first = span.first + value.size() - 2;
    }
    inserted.emplace_back(at, value.size());
  }
}

void luTfConsoleWrite(std::u16string_view text, uint32_t codePage) {
  std::string bytes;
  // A text the code page conversion refuses is still written, as UTF-8.
  if (!hcy::codePages().fromUtf16(codePage, text, &bytes)) bytes = hcy::toUtf8(text);
  bytes += '\n';
  hcy::ui().writeConsole(bytes);
}

void luTfConsolePrint(std::u16string_view text) {
  luTfConsoleWrite(text, hcy::kCpOemcp);
}

int32_t luTfShowMessage(LuTfWindowHandle owner, uint32_t textId, uint32_t captionId, uint32_t style) {
  // 1 is the OK button's value, so a silent owner answers as if the user had pressed OK; 0 means
  // no button was pressed.
  if (owner == hcy::kSilentWindow) return 1;
  const std::u16string text = luTfLoadMessage(textId);
  if (owner == hcy::kNoWindow) {
    luTfConsolePrint(text);
    return 0;
  }
  return hcy::core().messageBox(owner, text, luTfLoadMessage(captionId), style);
}

int32_t luTfShowMessageInsert(LuTfMessageReporter* reporter, uint32_t textId, uint32_t captionId,
                              uint32_t style, const char16_t* insert) {
  const LuTfWindowHandle owner = reporter ? reporter->OwnerWindow() : hcy::kNoWindow;
  if (owner == hcy::kSilentWindow) return 1;
  std::u16string text = luTfLoadMessage(textId);
  luTfInsert(text, insert);
  if (reporter && reporter->IsApiMode()) {
    // The reporter's current last code goes along with the text.
    reporter->ReportText(isWarningStyle(style) ? hcy::kMessageClassWarning : hcy::kMessageClassError,
                         text.c_str(), reporter->LastCode());
    return 0;
  }
  return showOrPrint(owner, text, luTfLoadMessage(captionId), style);
}

int32_t luTfShowMessageInsert2(LuTfMessageReporter* reporter, uint32_t textId, uint32_t, uint32_t style,
                               const char16_t* insert1, const char16_t* insert2, const char16_t* detail) {
  const LuTfWindowHandle owner = reporter ? reporter->OwnerWindow() : hcy::kNoWindow;
  if (owner == hcy::kSilentWindow) return 1;
  std::u16string text = luTfLoadMessage(textId);
  luTfInsert(text, insert1, insert2);
  // Appended after the inserts are filled, so a mark inside the detail stays as it is.
  if (detail && *detail) text.append(u"\n").append(detail);
  if (reporter && reporter->IsApiMode()) {
    // Queued as an error whatever the style, unlike luTfShowMessageInsert, which derives the class
    // from it.
    reporter->ReportText(hcy::kMessageClassError, text.c_str(), reporter->LastCode());
    return 0;
  }
  return showOrPrint(owner, text, luTfLoadMessage(hcy::kCaptionDataTransfer), style);
}

int32_t luTfShowMessageInsert4(LuTfMessageReporter* reporter, uint32_t, uint32_t, uint32_t,
                               const char16_t* insert1, const char16_t* insert2, const char16_t* insert3,
                               const char16_t* insert4) {
  const LuTfWindowHandle owner = reporter ? reporter->OwnerWindow() : hcy::kNoWindow;
  if (owner == hcy::kSilentWindow) return 1;
  std::u16string text = luTfLoadMessage(kFourInsertMessage);
  luTfInsert(text, insert1, insert2, insert3, insert4);
  if (reporter && reporter->IsApiMode()) {
    reporter->ReportText(hcy::kMessageClassError, text.c_str(), reporter->LastCode());
    return 0;
  }
  return showOrPrint(owner, text, luTfLoadMessage(hcy::kCaptionDataTransfer), hcy::kBoxOkCancelWarning);
}
