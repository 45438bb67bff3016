#pragma once
// What the download and upload request files share: reading keys with their defaults and ranges,
// writing them, the version and auto-run checks, the library list and the writer's frame.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/requests.h"
#include "requests/ini_file.hpp"

class LuTfMessageReporter;

namespace hcy {

// Reads the keys of one section after another from a loaded store. A value out of its range takes its
// replacement and, when the reader notes bad keys, its key is noted in the store.
class RequestKeyReader {
 public:
  RequestKeyReader(LuTfIniFile& store, bool noteBadKeys) : store_(store), note_(noteBadKeys) {}

  void section(std::u16string_view name) { store_.currentSection.assign(name); }

  std::u16string text(std::u16string_view key, std::u16string_view defaultValue = {}) const;
  // The key holds a value (absent and empty are alike).
  bool given(std::u16string_view key) const { return !text(key).empty(); }
  uint32_t integer(std::u16string_view key, uint32_t defaultValue) const;
  // 1 when the value begins with "1", else 0 (also when absent).
  uint8_t oneFlag(std::u16string_view key) const;
  // 0 when the value begins with "0", else 1 (also when absent).
  uint8_t zeroFlag(std::u16string_view key) const;
  // A flag whose absent or empty key keeps the default.
  uint8_t flagOr(std::u16string_view key, uint8_t defaultFlag) const;

  // lo..hi, the value taken as unsigned (so a negative value is out of range).
  uint32_t range(std::u16string_view key, uint32_t defaultValue, uint32_t lo, uint32_t hi,
                 uint32_t replacement);
  uint32_t range(std::u16string_view key, uint32_t defaultValue, uint32_t lo, uint32_t hi) {
    return range(key, defaultValue, lo, hi, defaultValue);
  }
  // `least` or more, the value taken as signed; values above `most` are out of range too.
  uint32_t atLeast(std::u16string_view key, uint32_t defaultValue, int32_t least, uint32_t most = INT32_MAX);
  // One of the values given.
  uint32_t oneOf(std::u16string_view key, uint32_t defaultValue, std::initializer_list<uint32_t> values);

  // Notes the key as bad (when this reader notes bad keys).
  void bad(std::u16string_view key);

  LuTfIniFile& store() { return store_; }

 private:
  LuTfIniFile& store_;
  bool note_;
};

// Writes the keys of one section after another. The download writer writes a flag "1" for any value
// but 0, the upload writer only for 1.
class RequestKeyWriter {
 public:
  RequestKeyWriter(LuTfIniFile& store, bool anyNonzeroIsOne) : store_(store), anyNonzero_(anyNonzeroIsOne) {}

  void section(std::u16string_view name) { store_.currentSection.assign(name); }
  // A value on one line: a line break would end the value in the file and make the rest a line of
  // its own, so each run of line breaks is written as one blank.
  void text(std::u16string_view key, std::u16string_view value);
  void integer(std::u16string_view key, uint32_t value) { store_.SetInt(key, value); }
  void flag(std::u16string_view key, uint32_t value);

 private:
  LuTfIniFile& store_;
  bool anyNonzero_;
};

// The version check of both request files for the head section of each.
bool readRequestFileVersion(LuTfIniFile* store, std::u16string_view headSection);
// The auto-run reader of both request files, after the version check of `headSection`.
uint32_t readRequestFileAutoRun(LuTfIniFile* store, std::u16string_view headSection, uint32_t* autoRun,
                                uint32_t* autoClose);

// The host name (trailing blanks removed) into the request, and the storage pool of that system into
// the process-wide table when both are given.
void takeHostAndDatabase(LuTfTransferRequest& request, std::u16string hostName, std::u16string database);

// Section "LibraryList": replaces the request's library list with the entries "Lib1", "Lib2", ... up to
// the first key that is missing or empty.
void readLibraryList(RequestKeyReader& reader, std::vector<LuTfLibraryEntry>& list);
void writeLibraryList(RequestKeyWriter& writer, const std::vector<LuTfLibraryEntry>& list);

// The keys of section "Properties" that both request files hold; `allWarnings` is what ShowWarnings 1
// stands for. Each file adds keys of its own.
void readSharedProperties(RequestKeyReader& reader, LuTfRequestProperties& properties,
                          const LuTfRequestProperties& defaults, uint32_t allWarnings);
void writeSharedProperties(RequestKeyWriter& writer, const LuTfRequestProperties& properties);

// The host file name upper-cased outside double quotes.
std::u16string upperOutsideQuotes(std::u16string name);

// The writer's checks before anything is written: 0 to go on, 1 (after reporting message 404 for an
// existing file) to stop.
uint32_t checkRequestFileTarget(const LuTfIniFile& store, LuTfMessageReporter* reporter, uint32_t overwrite);
// Saves the store to its file, as UTF-16 when the request's version is "2.0"; 0, or 1 with the Windows
// error in the store's status.
uint32_t saveRequestFile(LuTfIniFile& store, std::u16string_view version);

}  // namespace hcy
