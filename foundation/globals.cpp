#include "foundation/globals.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "foundation/text.hpp"
#include "foundation/trace.hpp"
#include "platform/core.hpp"
#include "platform/modules.hpp"
#include "platform/profile.hpp"
#include "platform/sync.hpp"
#include "platform/ui.hpp"

namespace {

// The process-wide tables that transfers read while request-file readers and worksheet readers write
// them: each behind a lock.
struct AspTable {
  std::mutex mutex;
  // A system may occur more than once. Lookups run from the back, so the last entry wins.
  std::vector<LuTfAspEntry> entries;
};

// One flag byte per worksheet column. bytes and count change together under the mutex; the memory
// comes from calloc, hence free as the deleter.
struct NumericColumns {
  std::mutex mutex;
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
  uint32_t count = 0;
};

// Never destroyed, as the services: the detach, which runs after the process's static objects are
// gone, frees what it holds.
NumericColumns& numericColumns() {
  static NumericColumns* const columns = new NumericColumns;
  return *columns;
}

std::atomic<uint8_t> apiSheetOption{1};

}  // namespace

// The static objects, made in this order when the library is loaded (before the attach, which runs at
// the default priority) and destroyed in the reverse order after the detach.
__attribute__((init_priority(200))) LuTfTraceObject luTfSecondTrace(kLuTfSecondTraceKind);
__attribute__((init_priority(200))) const std::u16string luTfEmptyRequestString;
__attribute__((init_priority(200))) LuTfTraceObject luTfMainTrace(kLuTfMainTraceKind);
__attribute__((init_priority(200))) const std::u16string luTfEmptyNameString;
__attribute__((init_priority(200))) static AspTable aspTable;
uint32_t luTfDataRetrievalMessage = 0;
namespace {
// Its constructor registers the message while the library loads. The variable it fills starts as a
// constant 0, so no later initialization overwrites the number.
struct RegisteredMessage {
  RegisteredMessage() {
    luTfDataRetrievalMessage =
        hcy::ui().registerWindowMessage(u"DATA_RETRIEVAL_COMPLETE-{55B1AF79-E7E3-48ef-B725-1CEC12705B5E}");
  }
};
}  // namespace
__attribute__((init_priority(200))) static RegisteredMessage registeredMessage;
__attribute__((init_priority(200))) LuTfColumnDescTable luTfColumnDescTable;

// Never destroyed: the detach reads and releases them after the process's static objects are gone.
LuTfGlobals& luTfGlobals() {
  static LuTfGlobals* const globals = new LuTfGlobals;
  return *globals;
}

namespace {

constexpr char16_t kMessageModule[] = u"HCYTFMSG.DLL";
constexpr char16_t kDialogModule[] = u"HCYTFDR.DLL";
constexpr char16_t kAnonymousSystem[] = u"AN0NYM0U5-5Y5-NAM3";
constexpr char16_t kBadIniText[] = u"HCYTFR.INI file was not found or its sections are not correct.";

// Loads a module of the install directory, as the full path would name it; reports a failed load.
hcy::Module* loadInstalledModule(const char16_t* name) {
  char16_t dir[260];
  std::u16string path;
  // Without an install directory the bare name is loaded. The name is appended with no separator,
  // so the directory has to end in one.
  if (hcy::core().installDirectory(dir, 260) == 0) path = dir;
  path += name;
  hcy::Module* module = hcy::modules().load(path);
  if (!module) hcy::core().reportLoadFailure(hcy::kNoWindow, path, name);
  return module;
}

// One value of the section, cut to the buffer size; nullopt when the read returns no text.
std::optional<std::u16string> readSetting(const char16_t* key, uint32_t capacity,
                                          const char16_t* section = kLuTfIniSection) {
  std::u16string buffer(capacity, u'\0');
  const uint32_t n = hcy::profile().getString(section, key, u"", buffer.data(), capacity, kLuTfIniFile);
  // An empty value and a missing key look the same here: both give nullopt.
  if (n == 0) return std::nullopt;
  // The capacity includes the terminator, so 2 keeps a single character. A returned text has at
  // least one, which is why callers may read its first character unchecked.
  buffer.resize(n < capacity ? n : capacity - 1);
  return buffer;
}

// The formatter is applied to a double as a format: it must hold exactly one conversion, and that one
// for a floating-point number ("%.2f", "%12.4E"), so that it cannot read other arguments or memory.
bool isNumberFormat(std::u16string_view f) {
  // A second '%' is refused, even as "%%". '*' is refused too, because it matches none of the
  // steps below; it would read an int that is not passed. "%12.4E" passes as digits, point, digits
  // and letter.
  const size_t at = f.find(u'%');
  if (at == std::u16string_view::npos || f.find(u'%', at + 1) != std::u16string_view::npos) return false;
  size_t i = at + 1;
  while (i < f.size() && std::u16string_view(u"-+ #0").find(f[i]) != std::u16string_view::npos) ++i;
  while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') ++i;
  if (i < f.size() && f[i] == u'.') {
    ++i;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') ++i;
  }
  if (i < f.size() && f[i] == u'l') ++i;
  return i < f.size() && std::u16string_view(u"fFeEgGaA").find(f[i]) != std::u16string_view::npos;
}

void writeHistory(const char16_t* component, std::u16string_view text) {
  if (hcy::LogHandle log = hcy::core().openHistoryEntry(u"Halcyra", component)) {
    hcy::core().writeLog(log, text);
    hcy::core().closeLog(log);
  }
}

// An integer switch read at each use; 2 (also the default) logs that the file or its section is wrong.
bool iniSwitch(const char16_t* key, const char16_t* component) {
  const uint32_t value = hcy::profile().getInt(kLuTfIniSection, key, 2, kLuTfIniFile);
  if (value == 2) writeHistory(component, kBadIniText);
  return value == 1;
}

// Serves a half-done attach as well as a complete one. Handles are cleared once freed, so a
// repeated call finds nothing to free.
void releaseAttach(LuTfGlobals& g) {
  g.numericFormatter.reset();
  if (g.completionEvent) hcy::sync().closeHandle(g.completionEvent);
  g.completionEvent = nullptr;
  {
    NumericColumns& c = numericColumns();
    std::lock_guard lock(c.mutex);
    c.bytes.reset();
    c.count = 0;
  }
  if (g.messageModule) hcy::modules().free(g.messageModule);
  g.messageModule = nullptr;
  if (g.dialogModule) hcy::modules().free(g.dialogModule);
  g.dialogModule = nullptr;
}

}  // namespace

bool luTfProcessAttach() {
  LuTfGlobals& g = luTfGlobals();
  // Result 0 means an earlier attach still holds modules and an event. They must be released
  // before the next line overwrites their handles.
  if (g.attachResult == 0) luTfProcessDetach();
  g = LuTfGlobals{};
  {
    // A load starts with an empty table; a second attach in the same process starts the same way.
    std::lock_guard lock(aspTable.mutex);
    aspTable.entries.clear();
  }

  g.messageModule = loadInstalledModule(kMessageModule);
  // The dialog module is not tried after a failed message module, so one failure is reported, not
  // two.
  if (g.messageModule) g.dialogModule = loadInstalledModule(kDialogModule);
  if (!g.messageModule || !g.dialogModule) {
    releaseAttach(g);
    g.attachResult = hcy::kErrorModNotFound;
    return false;
  }

  // A format that fails the check leaves the formatter unset, and luTfNumericFormatter then
  // returns null.
  if (auto f = readSetting(u"ExcelNumericFormatter", 20); f && isNumberFormat(*f)) g.numericFormatter = *f;
  if (auto t = readSetting(u"TabsToSpacesInAddIn", 2)) g.tabsToSpaces = (*t)[0] == u'1' ? 1 : 0;

  g.completionEvent = hcy::sync().createEvent(true, false);

  // The position here is the index luTfSpecialNumberWord uses, so this order must follow the
  // LuTfSpecialNumber values and must not be sorted.
  static constexpr uint32_t kWordIds[4] = {196, 195, 198, 197};
  for (int i = 0; i < 4; ++i) {
    char16_t word[31] = {};
    const int n = hcy::modules().loadString(g.dialogModule, kWordIds[i], word, 31);
    g.specialWords[i].assign(word, n > 0 ? static_cast<size_t>(n) : 0);
  }

  {
    std::u16string names(2741, u'\0');
    // A null key asks for the names of all keys, each ended by a zero, with an empty name after
    // the last. For "A", "B" the loop takes i = 0 and 2, then meets a zero at 4 and stops.
    const uint32_t n = hcy::profile().getString(u"IASP", nullptr, u"", names.data(), 2741, kLuTfIniFile);
    std::vector<LuTfAspEntry> entries;
    for (size_t i = 0; i < n && i < names.size();) {
      const size_t end = names.find(u'\0', i);
      if (end == i || end == std::u16string::npos) break;
      const std::u16string name = names.substr(i, end - i);
      i = end + 1;
      if (auto value = readSetting(name.c_str(), 19, u"IASP"))
        entries.push_back({name, hcy::toUpper(*value)});
    }
    // The list is read without the lock and moved in as a whole, so no reader sees it half filled.
    std::lock_guard lock(aspTable.mutex);
    aspTable.entries = std::move(entries);
  }

  if (auto d = readSetting(u"DefaultDateFmt", 2)) {
    // Holds the character, not its number: "3" is stored as 51. A character outside 1 to 8 is kept
    // too, so luTfIsDefaultDateFmtSet tells whether the value counts.
    g.defaultDateFmt = (*d)[0];
    g.defaultDateFmtGiven = g.defaultDateFmt >= u'1' && g.defaultDateFmt <= u'8';
  }
  if (auto s = readSetting(u"UseStandardFDF", 2)) g.standardFdf = (*s)[0] == u'1';

  // Set last, so 0 stands for an attach that ran to its end.
  g.attachResult = 0;
  return true;
}

void luTfProcessDetach() {
  LuTfGlobals& g = luTfGlobals();
  releaseAttach(g);
  // An earlier failure code is kept. A success is turned into an error, so the next attach does
  // not detach again.
  if (g.attachResult == 0) g.attachResult = hcy::kErrorModNotFound;
}

uint32_t luTfAttachResult() {
  return luTfGlobals().attachResult;
}

bool luTfIniUseFieldNames() {
  return iniSwitch(u"UseFieldNames", u"Data Transfer");
}
bool luTfIniAlternateEOL() {
  return iniSwitch(u"AlternateEOL", u"Data Access");
}
bool luTfIniUseDelimitedNames() {
  // Unlike the other two switches, a missing key means true, any nonzero value does as well, and
  // nothing is logged.
  return hcy::profile().getInt(kLuTfIniSection, u"UseDelimitedNames", 1, kLuTfIniFile) != 0;
}

const std::u16string& luTfSpecialNumberWord(LuTfSpecialNumber which) {
  // The mask keeps the index within the four words.
  return luTfGlobals().specialWords[which & 3];
}

// Compares the whole text with fixed English words, not with the loaded ones; without a match
// *which stays as it was.
bool luTfSpecialNumberOf(std::u16string_view text, bool ignoreCase, LuTfSpecialNumber* which) {
  static const char16_t* const kTexts[] = {u"Infinity", u"-Infinity", u"NaN", u"-NaN"};
  static const LuTfSpecialNumber kWords[] = {kLuTfInfinity, kLuTfNegativeInfinity, kLuTfNaN, kLuTfNegativeNaN};
  for (size_t i = 0; i < 4; ++i) {
    if (ignoreCase ? hcy::iequals(text, kTexts[i]) : text == kTexts[i]) {
      *which = kWords[i];
      return true;
    }
  }
  return false;
}

// The pointer leads into the globals and is good until the next attach or detach.
const std::u16string* luTfNumericFormatter() {
  const auto& f = luTfGlobals().numericFormatter;
  return f ? &*f : nullptr;
}

bool luTfTabsToSpaces() {
  return luTfGlobals().tabsToSpaces != 0;
}

// Exported setters and getters.

void luTfSetNumericColumn(uint32_t column, uint8_t value) {
  NumericColumns& c = numericColumns();
  std::lock_guard lock(c.mutex);
  // The column comes from the worksheet being read: one outside the array is ignored.
  if (c.bytes && column < c.count) c.bytes.get()[column] = value;
}

bool luTfAllocNumericColumns(uint32_t count) {
  NumericColumns& c = numericColumns();
  std::lock_guard lock(c.mutex);
  // The old flags go first, so after a failed allocation every column reads as 0.
  c.bytes.reset();
  c.count = 0;
  // At least one byte is requested, so a null result means failure even for a count of 0.
  auto* bytes = static_cast<uint8_t*>(std::calloc(count ? count : 1, 1));
  if (!bytes) return false;
  c.bytes.reset(bytes);
  c.count = count;
  return true;
}

uint8_t luTfIsNumericColumn(uint32_t column) {
  NumericColumns& c = numericColumns();
  std::lock_guard lock(c.mutex);
  return c.bytes && column < c.count ? c.bytes.get()[column] : 0;
}

// Takes a 1-based column. The first loop skips whole blocks of shorter names, the second picks one
// of 26 equal parts of the block per letter. With 26 and 1, column 28 leaves n = 2, k = 2, w = 676
// and gives "A", then "B". The buffer must hold the letters and a terminator.
void luTfColumnNumberToLetters(uint32_t column, char* letters, uint32_t oneLetterCount,
                               uint16_t startingLetterCount) {
  if (!letters) return;
  letters[0] = 0;
  if (column == 0 || oneLetterCount < 26) return;
  // 64 bits, because w can pass the 32-bit range while it grows by 26 at a time.
  uint64_t n = column;
  uint64_t w = oneLetterCount;
  uint32_t k = startingLetterCount ? startingLetterCount : 1;
  while (n > w) {
    n -= w;
    ++k;
    w *= 26;
  }
  for (uint32_t i = 0; i < k && w >= 26; ++i) {
    letters[i] = static_cast<char>('A' + ((n - 1) * 26) / w);
    n -= ((n - 1) / (w / 26)) * (w / 26);
    w /= 26;
    letters[i + 1] = 0;
  }
}

// Searches from the back like luTfGetAspGroup, so it changes the entry a lookup will find. The
// group is stored as given, whereas attach stores upper case.
void luTfSetAspGroup(const std::u16string& system, const std::u16string& group) {
  std::lock_guard lock(aspTable.mutex);
  for (auto it = aspTable.entries.rbegin(); it != aspTable.entries.rend(); ++it) {
    if (hcy::iequals(it->systemName, system)) {
      it->aspGroup = group;
      return;
    }
  }
  aspTable.entries.push_back({system, group});
}

// Copies under the lock, so the result stays valid when the table changes. An unknown system gives
// *SYSBAS.
std::u16string& luTfGetAspGroup(std::u16string& out, const std::u16string& system) {
  std::lock_guard lock(aspTable.mutex);
  for (auto it = aspTable.entries.rbegin(); it != aspTable.entries.rend(); ++it) {
    if (hcy::iequals(it->systemName, system)) {
      out = it->aspGroup;
      return out;
    }
  }
  out = u"*SYSBAS";
  return out;
}

void luTfRemoveAnonymousAsp() {
  std::lock_guard lock(aspTable.mutex);
  for (auto it = aspTable.entries.begin(); it != aspTable.entries.end(); ++it) {
    if (hcy::iequals(it->systemName, kAnonymousSystem)) {
      // erase invalidates the iterator, so the loop must end here.
      aspTable.entries.erase(it);
      return;
    }
  }
}

void luTfSetApiSheetOption(uint8_t value) {
  apiSheetOption.store(value);
}
uint8_t luTfGetApiSheetOption() {
  return apiSheetOption.load();
}
uint16_t luTfGetDefaultDateFmt() {
  return luTfGlobals().defaultDateFmt;
}
bool luTfIsDefaultDateFmtSet() {
  return luTfGlobals().defaultDateFmtGiven;
}
// Hands out the shared table itself, with no lock taken here.
LuTfColumnDescTable* luTfGetColumnDescTable() {
  return &luTfColumnDescTable;
}
bool luTfUseStandardFdf() {
  return luTfGlobals().standardFdf;
}
