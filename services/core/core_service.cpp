/*
 * Answers questions about the install directory, message texts and code pages, and reports
 * libraries that failed to load. Texts come from message files through messageText, which loads
 * the file as a module for a single lookup; its callers fall back to a built-in or empty text and
 * then fill in the marks with substitute. reportLoadFailure combines this with the log methods and
 * the message box. The two CCSID conversions share one table and ask the platform only about
 * numbers the table does not list. defaultInstance creates the service on first use and keeps it
 * until the process ends.
 */
#include "services/core/core_service.hpp"

#include <cstdlib>

#include "platform/codepages.hpp"
#include "platform/modules.hpp"
#include "platform/utf.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

namespace {

constexpr char16_t kCoreMessages[] = u"HCYCOMSG.DLL";
constexpr char16_t kSystemTexts[] = u"HCYUIERR.DLL";
// Messages of the core message file used here.
constexpr uint32_t kMsgLoadFailed = 100;
// Fallback for communication codes that have no text of their own; its %1 takes the code.
constexpr uint32_t kMsgCommunication = 931;

// Changes only a to z, so the result does not depend on a locale: u'a' (97) becomes u'A' (65), and
// accented letters stay as they are.
std::u16string upperAscii(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

// Builds the number from its last digit forward: 931 gives "1", "31", "931". The test at the end
// of the loop makes 0 come out as "0", not as an empty text.
std::u16string decimalText(uint32_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  return digits;
}

// Replaces the first occurrence of each mark, in the order given, by its value; a value is never searched
// for later marks.
std::u16string substitute(std::u16string_view text,
                          const std::vector<std::pair<std::u16string, std::u16string>>& inserts) {
  // A stretch of the result; inserted marks a value, which later marks must skip.
  struct Piece {
    std::u16string text;
    bool inserted;
  };
  std::vector<Piece> pieces{{std::u16string(text), false}};
  for (const auto& [mark, value] : inserts) {
    if (mark.empty()) continue;
    // Splits the first original piece that holds the mark into before, value and after. With %1 =
    // "a%2" and %2 = "b", "%1 from %2" becomes "a%2 from b": the %2 inside the value stays. A mark
    // listed twice fills its first two occurrences in turn.
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].inserted) continue;
      const size_t at = pieces[i].text.find(mark);
      if (at == std::u16string::npos) continue;
      std::u16string after = pieces[i].text.substr(at + mark.size());
      pieces[i].text.resize(at);
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    {Piece{value, true}, Piece{after, false}});
      break;
    }
  }
  std::u16string out;
  for (const auto& p : pieces) out += p.text;
  return out;
}

struct CcsidPair {
  uint32_t codePage;
  uint32_t ccsid;
};
// Code pages whose CCSID differs from the page number.
constexpr CcsidPair kCcsids[] = {
    {65001, 1208}, {1200, 1202},  {1201, 1200},  {932, 943},    {936, 1386},  {949, 1363},
    {950, 1370},   {20127, 367},  {28591, 819},  {28592, 912},  {28595, 915}, {28596, 1089},
    {28597, 813},  {28598, 916},  {28599, 920},  {28605, 923},  {20866, 878}, {51949, 970},
    {20932, 5050}, {54936, 1392}, {12000, 1232}, {12001, 1233}, {20290, 930}, {20420, 420},
};

}  // namespace

// Tracing starts here when HCY_TRACE_FILE names a file, and appends to it. If the variable is
// unset or empty, or the open fails, traceFile_ stays null and tracing is off until setTraceFile
// opens a file.
CoreService::CoreService() {
  if (const char* file = std::getenv("HCY_TRACE_FILE"); file && *file) traceFile_ = std::fopen(file, "a");
}

CoreService::~CoreService() {
  if (traceFile_) std::fclose(traceFile_);
}

// capacity counts UTF-16 units including the final zero, so a directory of 10 units needs 11. The
// buffer is made an empty string first, so it is terminated on the later error returns too.
uint32_t CoreService::installDirectory(char16_t* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return kCoreInvalidParameter;
  buffer[0] = 0;
  std::u16string dir;
  if (!modules().installDirectory(&dir) || dir.empty()) {
    const Win32Error e = lastError();
    // The platform may leave no error code, for example when the directory is merely empty; a
    // failure must still not return 0.
    return e ? e : kErrorPathNotFound;
  }
  // Never cut: a cut directory would name another folder.
  if (dir.size() + 1 > capacity) return kCoreBufferTooSmall;
  dir.copy(buffer, dir.size());
  buffer[dir.size()] = 0;
  return kCoreOk;
}

std::u16string CoreService::installPath() {
  std::u16string dir;
  if (!modules().installDirectory(&dir)) return {};
  return dir;
}

// kSilentWindow suppresses only the message box; the log entry is attempted either way. The class
// is set before writeLog because the line takes its tag at the moment of writing.
void CoreService::reportLoadFailure(WindowHandle owner, std::u16string_view pathTried,
                                    std::u16string_view library) {
  std::u16string text;
  if (!messageText(kCoreMessages, kMsgLoadFailed, &text))
    text = u"The library %1 could not be loaded from %2.";
  text = substitute(text, {{u"%1", std::u16string(library)}, {u"%2", std::u16string(pathTried)}});
  if (LogHandle log = openMessageEntry(u"Halcyra", u"Data Transfer")) {
    setLogClass(log, kMessageClassError);
    writeLog(log, text);
    closeLog(log);
  }
  if (owner != kSilentWindow) messageBox(owner, text, u"Halcyra", kMbOk | kMbIconError);
}

int32_t CoreService::messageBox(WindowHandle window, std::u16string_view text, std::u16string_view caption,
                                uint32_t style) {
  return ui().messageBox(window, text, caption, style);
}

std::u16string CoreService::coreMessageFile() {
  return kCoreMessages;
}

std::u16string CoreService::messageFileOf(std::string_view libraryName) {
  std::u16string name = fromUtf8(libraryName);
  // A path part names no other place: message files are only in the install directory.
  const size_t slash = name.find_last_of(u"\\/");
  // Keeps what follows the last separator of either kind: "bin\abc.dll" gives "ABC.DLL".
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  return upperAscii(name);
}

// out is emptied first, so after a false return it holds no old text. It may be null when only the
// existence of the message matters. The text is read into a local string and the module is freed
// on both outcomes.
bool CoreService::messageText(std::u16string_view messageFile, uint32_t id, std::u16string* out) {
  if (out) out->clear();
  Module* module = modules().load(messageFile);
  if (!module) return false;
  std::u16string text;
  const bool found = modules().text(module, id, &text);
  modules().free(module);
  if (found && out) *out = std::move(text);
  return found;
}

std::u16string CoreService::communicationText(SystemHandle, uint32_t code) {
  std::u16string text;
  if (!messageText(kCoreMessages, code, &text) || text.empty()) {
    // The code has no usable text of its own, so the general message names it by number: code 8
    // gives "Communication error 8." when that message is missing as well.
    if (!messageText(kCoreMessages, kMsgCommunication, &text)) text = u"Communication error %1.";
    text = substitute(text, {{u"%1", decimalText(code)}});
  }
  if (text.size() > 1023) text.resize(1023);
  return text;
}

std::u16string CoreService::systemErrorText(uint32_t code, std::u16string_view insert) {
  std::u16string text;
  if (!messageText(kSystemTexts, code, &text)) return {};
  return substitute(text, {{u"%1", std::u16string(insert)}});
}

// A message carries either a file and id or its own text, as setMessageById and setMessageText
// each clear the other. The lookup happens here, at reading time, and the inserts are applied to
// whichever text results.
std::u16string CoreService::errorMessageText(const ErrorMessage& message) {
  std::u16string base = message.text;
  if (!message.messageFile.empty()) messageText(message.messageFile, message.messageId, &base);
  return substitute(base, message.inserts);
}

uint32_t CoreService::oemCodePage() {
  return codePages().oemCodePage();
}
uint32_t CoreService::ansiCodePage() {
  return codePages().ansiCodePage();
}

// The table goes first because a listed page is not its own CCSID: 932 gives 943. An unlisted page
// that the platform accepts is returned unchanged. On false, *ccsid is not written.
bool CoreService::ccsidOfCodePage(uint32_t codePage, uint32_t* ccsid) {
  if (codePage == 0 || !ccsid) return false;
  for (const auto& p : kCcsids) {
    if (p.codePage == codePage) {
      *ccsid = p.ccsid;
      return true;
    }
  }
  if (!codePages().isValid(codePage)) return false;
  *ccsid = codePage;
  return true;
}

// The table must be searched before the number is tried as a code page, since one number can mean
// both: CCSID 1200 gives page 1201, although 1200 is also a listed page.
bool CoreService::codePageOfCcsid(uint32_t ccsid, uint32_t* codePage) {
  if (ccsid == 0 || !codePage) return false;
  if (ccsid == 13488 || ccsid == 1202) {
    *codePage = kCpUtf16Le;
    return true;
  }
  for (const auto& p : kCcsids) {
    if (p.ccsid == ccsid) {
      *codePage = p.codePage;
      return true;
    }
  }
  if (!codePages().isValid(ccsid)) return false;
  *codePage = ccsid;
  return true;
}

// As the destructor does not run for this instance, nothing closes its trace file at exit;
// writeTraceLine flushes each line, so none waits in the buffer.
Core& ServiceTraits<Core>::defaultInstance() {
  // Never destroyed: the library's static objects use it while the process unloads them.
  static auto* instance = new CoreService;
  return *instance;
}

}  // namespace hcy
