// Key reading and writing shared by the download and upload request files.
#include "requests/request_file_keys.hpp"

#include <algorithm>

#include "foundation/file_wrappers.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/return_codes.h"
#include "hcytfutl/settings.h"
#include "platform/core.hpp"
#include "requests/process_settings.hpp"

namespace hcy {

namespace {

constexpr uint32_t kMsgRequestFileExists = 404;
constexpr char16_t kMessageModule[] = u"HCYTFMSG.DLL";
// The longest library name an entry of the list keeps.
constexpr size_t kLibraryNameChars = 10;

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool isScanSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Tells a missing key from one with an empty value, which reading the text does not. Names are
// compared exactly, and the first section of that name decides even if another follows.
bool hasKey(const LuTfIniFile& store, std::u16string_view section, std::u16string_view key) {
  for (const LuTfIniSection& s : store.sections) {
    if (s.name == section) return s.entries.count(std::u16string(key)) != 0;
  }
  return false;
}

// The secure-sockets choice as the readers default it: 2 when the package's default is on, else 3.
uint32_t defaultUseSsl() {
  return secureSocketsDefaultOn() ? 2 : 3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

std::u16string RequestKeyReader::text(std::u16string_view key, std::u16string_view defaultValue) const {
  std::u16string value;
  store_.GetString(key, &value, defaultValue);
  return value;
}

uint32_t RequestKeyReader::integer(std::u16string_view key, uint32_t defaultValue) const {
  // Preset, so that the default is also returned if the call leaves the value alone.
  uint32_t value = defaultValue;
  store_.GetInt(key, defaultValue, &value);
  return value;
}

// Looks at the first character only: "1" and "10" give 1, while an absent or empty value and
// anything else give 0.
uint8_t RequestKeyReader::oneFlag(std::u16string_view key) const {
  const std::u16string v = text(key);
  return !v.empty() && v[0] == u'1' ? 1 : 0;
}

// The counterpart for flags that are on unless denied: an absent value gives 1, and so does "2"; a
// first character "0" is needed for 0.
uint8_t RequestKeyReader::zeroFlag(std::u16string_view key) const {
  const std::u16string v = text(key);
  return !v.empty() && v[0] == u'0' ? 0 : 1;
}

// The default stands in only for an absent or empty value. Any text that does not begin with "1"
// gives 0, even when the default is 1.
uint8_t RequestKeyReader::flagOr(std::u16string_view key, uint8_t defaultFlag) const {
  const std::u16string v = text(key);
  if (v.empty()) return defaultFlag;
  return v[0] == u'1' ? 1 : 0;
}

// An out-of-range value gives the replacement, which may differ from the default for an absent
// key. The comparison is unsigned, so a negative number counts as a very large one.
uint32_t RequestKeyReader::range(std::u16string_view key, uint32_t defaultValue, uint32_t lo, uint32_t hi,
                                 uint32_t replacement) {
  const uint32_t v = integer(key, defaultValue);
  if (v >= lo && v <= hi) return v;
  bad(key);
  return replacement;
}

uint32_t RequestKeyReader::atLeast(std::u16string_view key, uint32_t defaultValue, int32_t least, uint32_t most) {
  const uint32_t v = integer(key, defaultValue);
  // The lower bound is compared as signed and the upper as unsigned. With least 0, 0x80000000 is
  // negative and refused; with least -1, 0xFFFFFFFF passes the first test and needs a most equally
  // high to pass the second.
  if (static_cast<int32_t>(v) >= least && v <= most) return v;
  bad(key);
  return defaultValue;
}

// Unlike range, a value that is not listed falls back to the default, after a note.
uint32_t RequestKeyReader::oneOf(std::u16string_view key, uint32_t defaultValue,
                                 std::initializer_list<uint32_t> values) {
  const uint32_t v = integer(key, defaultValue);
  if (std::find(values.begin(), values.end(), v) != values.end()) return v;
  bad(key);
  return defaultValue;
}

// With notes switched off, the callers still replace the value; only the record of the bad key is
// left out.
void RequestKeyReader::bad(std::u16string_view key) {
  if (note_) store_.NoteBadKey(key);
}

// ---------------------------------------------------------------------------------------------------

void RequestKeyWriter::text(std::u16string_view key, std::u16string_view value) {
  // A stored value has to stay on one line of the file, so each run of line breaks becomes one
  // space: "a", two CR LF pairs and "b" are written as "a b". Text without breaks goes out
  // unchanged.
  auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  if (std::none_of(value.begin(), value.end(), isBreak)) {
    store_.SetString(key, value);
    return;
  }
  std::u16string line;
  line.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    if (!isBreak(value[i])) {
      line += value[i++];
      continue;
    }
    while (i < value.size() && isBreak(value[i])) ++i;
    line += u' ';
  }
  store_.SetString(key, line);
}

void RequestKeyWriter::flag(std::u16string_view key, uint32_t value) {
  // The two modes differ for values above 1: 2 is written as "1" when any nonzero value counts,
  // else as "0".
  const bool one = anyNonzero_ ? value != 0 : value == 1;
  store_.SetString(key, one ? u"1" : u"0");
}

// ---------------------------------------------------------------------------------------------------

bool readRequestFileVersion(LuTfIniFile* store, std::u16string_view headSection) {
  // Loads the whole file, so after a true result the other keys can be read from the store without
  // loading again.
  if (store == nullptr || store->fileName.empty()) return false;
  if (store->Load(store->fileName) != 0) return false;
  const bool found = hasKey(*store, headSection, u"Version");
  // A single space marks a file without the key, as distinct from a key with an empty value, which
  // leaves version empty and still counts as found.
  store->version = found ? store->Get(headSection, u"Version", {}) : std::u16string(u" ");
  return found;
}

// Any failure gives 4: a file that does not load, no version key, or either property absent or
// empty. Both output pointers may be null.
uint32_t readRequestFileAutoRun(LuTfIniFile* store, std::u16string_view headSection, uint32_t* autoRun,
                                uint32_t* autoClose) {
  if (!readRequestFileVersion(store, headSection)) return 4;
  const std::u16string run = store->Get(u"Properties", u"AutoRun", {});
  if (run.empty()) return 4;
  if (autoRun) *autoRun = run[0] == u'1' ? 1 : 0;
  // *autoRun has been set by now, so it may have changed even when the result is 4; callers should
  // go by the result first.
  const std::u16string close = store->Get(u"Properties", u"AutoClose", {});
  if (close.empty()) return 4;
  if (autoClose) *autoClose = close[0] == u'1' ? 1 : 0;
  return 0;
}

void takeHostAndDatabase(LuTfTransferRequest& request, std::u16string hostName, std::u16string database) {
  request.SetHostName(hostName);
  request.properties.Database = std::move(database);
  // The request's own fields are tested, not the arguments: the host name has been trimmed by then
  // and database has been moved from. The group is set only when both are known.
  if (!request.HostName.empty() && !request.properties.Database.empty())
    luTfSetAspGroup(request.HostName, request.properties.Database);
}

// Flags missing from the file come from defaults, not from what p held before, so p may be in any
// state on entry.
void readSharedProperties(RequestKeyReader& in, LuTfRequestProperties& p, const LuTfRequestProperties& defaults,
                          uint32_t allWarnings) {
  in.section(u"Properties");
  p.Check4Untrans = in.flagOr(u"Check4Untrans", defaults.Check4Untrans);
  p.Convert65535 = in.flagOr(u"Convert65535", defaults.Convert65535);
  p.Notify = in.flagOr(u"Notify", defaults.Notify);
  p.DisSysName = in.flagOr(u"DisSysName", defaults.DisSysName);
  p.DispLongSchemaName = in.flagOr(u"DispLongSchemaName", defaults.DispLongSchemaName);
  p.AutoRun = in.flagOr(u"AutoRun", defaults.AutoRun);
  p.AutoClose = in.flagOr(u"AutoClose", defaults.AutoClose);
  p.ShowWarnings = in.integer(u"ShowWarnings", 0);
  // 1 stands for all warnings, whose stored value the caller chooses; other numbers are kept as
  // read.
  if (p.ShowWarnings == 1) p.ShowWarnings = allWarnings;
  // An absent key gives the package's default, 2 or 3, but a number above 3 gives 2 with a note,
  // whatever that default is.
  p.UseSSL = in.range(u"UseSSL", defaultUseSsl(), 0, 3, 2);
  p.UserOption = in.integer(u"UserOption", 0);
  if (p.UserOption > 4) p.UserOption = 0;  // without a note
  p.UserID = in.text(u"UserID");
  p.UseCompression = in.flagOr(u"UseCompression", defaults.UseCompression);
}

void writeSharedProperties(RequestKeyWriter& out, const LuTfRequestProperties& p) {
  out.section(u"Properties");
  out.flag(u"Check4Untrans", p.Check4Untrans);
  out.flag(u"Convert65535", p.Convert65535);
  out.flag(u"Notify", p.Notify);
  out.flag(u"DisSysName", p.DisSysName);
  out.flag(u"DispLongSchemaName", p.DispLongSchemaName);
  out.flag(u"AutoRun", p.AutoRun);
  out.flag(u"AutoClose", p.AutoClose);
  out.integer(u"ShowWarnings", p.ShowWarnings);
  out.integer(u"UserOption", p.UserOption);
  // The user name goes into the file only with option 3; with the others it is left out even if
  // the request holds one.
  if (p.UserOption == 3) out.text(u"UserID", p.UserID);
  // Always written: left out, the choice would read back as the machine's default, and an encrypted
  // connection asked for on a machine whose default is off would silently become unencrypted.
  out.integer(u"UseSSL", p.UseSSL);
  out.flag(u"UseCompression", p.UseCompression);
}

// Works on its own copy, so the caller's text is unchanged. Only the character pointer is handed
// on, so the length stays the same.
std::u16string upperOutsideQuotes(std::u16string name) {
  luTfUpperOutsideQuotes(name.data());
  return name;
}

// Each value is a flag letter ("B" front, any other letter end), one separator character and the name,
// of which leading white space is skipped and at most 10 characters up to white space are kept.
void readLibraryList(RequestKeyReader& reader, std::vector<LuTfLibraryEntry>& list) {
  reader.section(u"LibraryList");
  list.clear();
  // Keys run "Lib1", "Lib2" and so on, and the first absent or empty one ends the list: with
  // "Lib3" missing, "Lib4" is not read.
  for (uint32_t n = 1;; ++n) {
    const std::u16string value = reader.text(u"Lib" + wideDecimal(n));
    if (value.empty()) break;
    // The minimum covers a value of one character: "B" starts and ends at 1, has no name and is
    // skipped. "B  QGPL x" starts at 2, passes the extra space and keeps "QGPL" as a front entry.
    size_t i = std::min<size_t>(2, value.size());
    while (i < value.size() && isScanSpace(value[i])) ++i;
    size_t end = i;
    while (end < value.size() && end - i < kLibraryNameChars && !isScanSpace(value[end])) ++end;
    // A value without a name adds nothing: an entry with an empty name is no library.
    if (end == i) continue;
    const std::u16string name = upperOutsideQuotes(value.substr(i, end - i));
    const uint8_t flag = value[0] == u'B' ? LuTfLibraryEntry::kFront : LuTfLibraryEntry::kEnd;
    // Flag and name both have to match, so a library may stand once at the front and once at the
    // end. The name is upper-cased beforehand, so spellings differing only in case outside quotes
    // count as the same.
    const bool known = std::any_of(list.begin(), list.end(), [&](const LuTfLibraryEntry& e) {
      return e.flag == flag && e.name == name;
    });
    // The position comes from the key number, not the list size: if "Lib2" repeats "Lib1", the
    // entry of "Lib3" gets position 2 and 1 stays unused.
    if (!known) list.emplace_back(n - 1, name, flag);
  }
}

void writeLibraryList(RequestKeyWriter& writer, const std::vector<LuTfLibraryEntry>& list) {
  writer.section(u"LibraryList");
  uint32_t n = 0;
  // Numbered afresh from 1 without gaps, because the reader stops at the first missing number. The
  // order is that of the list; the stored positions are not used.
  for (const LuTfLibraryEntry& e : list) {
    // Letter and space make up the two characters the reader steps over before the name.
    const char16_t* letter = e.flag == LuTfLibraryEntry::kFront ? u"B " : u"E ";
    writer.text(u"Lib" + wideDecimal(++n), letter + e.name);
  }
}

// Returns 0 when writing may go ahead. An empty file name gives 1 without a report, an existing
// file gives 1 with one, and a nonzero overwrite skips the existence test.
uint32_t checkRequestFileTarget(const LuTfIniFile& store, LuTfMessageReporter* reporter, uint32_t overwrite) {
  if (store.fileName.empty()) return 1;
  if (overwrite == 0 && luTfFileExists(nullptr, store.fileName.c_str())) {
    if (reporter)
      reporter->ReportMessage(kMessageClassError, kMsgRequestFileExists, kMessageModule,
                              kLuTfRcRequestFileExists, nullptr);
    return 1;
  }
  return 0;
}

uint32_t saveRequestFile(LuTfIniFile& store, std::u16string_view version) {
  // The full status stays in the store for callers that need the cause; the result only tells
  // success from failure. Version "2.0" files are saved with the second argument true.
  store.status = store.Save(store.fileName, version == u"2.0");
  return store.status == 0 ? 0 : 1;
}

}  // namespace hcy
