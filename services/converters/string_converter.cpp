// The built-in worksheet string converter ("HCYTFSTR.DLL"): text between a Windows code page and the
// group bytes of a worksheet, with the groups' code pages taken from the table file "HCYTFSTR.TLB".
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepages.hpp"
#include "platform/converters.hpp"
#include "platform/files.hpp"
#include "services/converters/converters_impl.hpp"

namespace hcy {
namespace {

// Converts text between code pages and group bytes, in which a control byte can name the code page
// of the character after it. openTable parses a table file, ccsidId turns a CCSID into a converter
// id by that table, and createConverter copies the table into a converter. convert takes the input
// to UTF-16 by the first converter and then to output bytes by the second. Tables and converters
// are known by numbers from one counter, and a single mutex guards both maps.
constexpr uint8_t kControlGroup = 0x0F;
constexpr uint32_t kTableVersion = 1;

// The order of the groups is part of the result: encodeGroups takes the first one whose page has
// the character.
struct Table {
  std::map<uint8_t, uint32_t> groups;     // group -> code page, in group order
  std::map<uint32_t, uint32_t> ccsids;    // CCSID -> code page where they differ
};

struct Converter {
  uint32_t id = 0;  // a code page, or kStrcvGroupId
  // Characters of this group are written without a group byte in front.
  uint8_t group = 0;
  Table table;      // copied: a converter outlives the close of its table
  // The group bytes of characters outside ASCII, found once: looking through the groups' pages is slow.
  std::mutex cacheMutex;
  // Key: the UTF-16 units of one character. Value: its complete output, group byte included, or an
  // empty string when no group has it, so that failed searches are remembered too.
  std::map<std::u16string, std::string> encoded;
};

bool readFile(const std::u16string& path, std::string* out, bool* missing) {
  *missing = false;
  const FileHandle f = files().open(path, kGenericRead, kFileShareRead, kOpenExisting);
  if (f == kInvalidFileHandle) {
    // Fetched right after the failed open, before another call can replace the error.
    const Win32Error e = lastError();
    *missing = e == kErrorFileNotFound || e == kErrorPathNotFound;
    return false;
  }
  char chunk[4096];
  uint32_t n = 0;
  bool ok = true;
  while ((ok = files().read(f, chunk, sizeof chunk, &n)) && n > 0) out->append(chunk, n);
  // Reached both at the end of the file (a read of 0 bytes, ok true) and after a failed read (ok
  // false), so the handle is closed either way.
  files().close(f);
  return ok;
}

// Skips spaces, reads one decimal number and leaves *i behind it, so calls in a row take the
// numbers of a line one after the other. *value is set only on success.
bool parseNumber(const std::string& s, size_t* i, uint32_t* value) {
  while (*i < s.size() && s[*i] == ' ') ++*i;
  const size_t start = *i;
  // The loop stops as soon as v passes 32 bits, so v cannot overflow: 4294967296 is read and then
  // refused.
  uint64_t v = 0;
  while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9' && v <= 0xFFFFFFFFu) v = v * 10 + static_cast<uint64_t>(s[(*i)++] - '0');
  if (*i == start || v > 0xFFFFFFFFu) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// 0, or the result code of a table that cannot be used.
uint32_t parseTable(const std::string& text, Table* table) {
  bool header = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    uint32_t a = 0, b = 0;
    // The first line that is neither empty nor a comment must be the mark with its version; group
    // and ccsid lines count only after it.
    if (!header) {
      const std::string mark = "HCYTFSTR-TABLE";
      if (line.compare(0, mark.size(), mark) != 0) return kStrcvBadTable;
      i = mark.size();
      if (!parseNumber(line, &i, &a)) return kStrcvBadTable;
      if (a != kTableVersion) return kStrcvBadTableVersion;
      header = true;
      continue;
    }
    const bool group = line.compare(0, 6, "group ") == 0;
    const bool ccsid = line.compare(0, 6, "ccsid ") == 0;
    i = 6;
    // The order matters: the first number goes to a, the second to b, and only then is b checked
    // as a code page. "group 2 1250" gives a = 2 and b = 1250. A line shorter than the keyword
    // fails the first test, so i = 6 is never used past its end. Text after the second number is
    // ignored.
    if ((!group && !ccsid) || !parseNumber(line, &i, &a) || !parseNumber(line, &i, &b) ||
        !codePages().isValid(b))
      return kStrcvBadTable;
    if (group) {
      // A group must be a control byte from 1 to 31. 0 would end the text, and 0x0F is taken as
      // the mark of a literal control byte.
      if (a == 0 || a >= 0x20 || a == kControlGroup) return kStrcvBadTable;
      // A later line for the same group replaces the earlier one.
      table->groups[static_cast<uint8_t>(a)] = b;
    } else {
      table->ccsids[a] = b;
    }
  }
  return header && !table->groups.empty() ? kStrcvOk : kStrcvBadTable;
}

class BuiltInStringConverter : public StringConverterModule {
 public:
  bool hasEntry(uint32_t ordinal) override {
    switch (ordinal) {
      case kStrcvCreateConverter: case kStrcvCloseConverter: case kStrcvConvert: case kStrcvCcsidId:
      case kStrcvFinish: case kStrcvOpenTable: case kStrcvCloseTable:
        return true;
      default:
        return false;
    }
  }

  uint32_t openTable(uint32_t* table, const std::string& path) override {
    *table = 0;
    std::u16string widePath;
    if (!codePages().toUtf16(kCpAcp, path, &widePath)) return kStrcvTableNotFound;
    std::string text;
    bool missing = false;
    if (!readFile(widePath, &text, &missing)) return missing ? kStrcvTableNotFound : kStrcvBadTable;
    Table t;
    if (const uint32_t rc = parseTable(text, &t)) return rc;
    // Locked only now, so reading and parsing a file does not hold up other calls. A table that
    // failed to parse never gets a number.
    std::lock_guard<std::mutex> lock(mutex_);
    *table = next_++;
    tables_[*table] = std::move(t);
    return kStrcvOk;
  }

  uint32_t ccsidId(uint32_t* id, uint32_t ccsid, uint32_t, uint32_t table) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *id = 0;
    const auto t = tables_.find(table);
    if (t == tables_.end()) return kStrcvBadId;
    const auto c = t->second.ccsids.find(ccsid);
    // A CCSID the table does not list is taken as the code page of the same number.
    const uint32_t page = c != t->second.ccsids.end() ? c->second : ccsid;
    // An unusable page leaves *id at 0 while the result is still kStrcvOk; the caller sees the
    // failure in the id, which createConverter refuses.
    if (page != kStrcvGroupId && page > 1 && codePages().isValid(page)) *id = page;
    return kStrcvOk;
  }

  uint32_t createConverter(uint32_t* converter, int32_t, uint32_t, uint32_t id, uint8_t group, uint32_t,
                           uint32_t table) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *converter = 0;
    const auto t = tables_.find(table);
    if (t == tables_.end() || id == 0 || (id != kStrcvGroupId && !codePages().isValid(id))) return kStrcvBadId;
    // Also required of a converter whose id is a plain code page, although only the group forms
    // use the group.
    if (t->second.groups.count(group) == 0) return kStrcvBadGroup;
    *converter = next_++;
    auto c = std::make_shared<Converter>();
    c->id = id;
    c->group = group;
    c->table = t->second;
    converters_[*converter] = std::move(c);
    return kStrcvOk;
  }

  uint32_t convert(uint32_t from, uint32_t to, char* out, uint32_t size, const char* text,
                   uint32_t words[4]) override {
    for (int i = 0; i < 4; ++i) words[i] = 0;
    if (!out || size == 0) return 1;
    out[0] = 0;
    // Shared pointers taken under the lock keep both converters alive if another thread closes
    // them during the conversion, which itself runs unlocked.
    std::shared_ptr<Converter> pa, pb;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto fa = converters_.find(from), fb = converters_.find(to);
      if (fa == converters_.end() || fb == converters_.end()) return 1;
      pa = fa->second;
      pb = fb->second;
    }
    Converter& a = *pa;
    Converter& b = *pb;
    const std::string_view input(text ? text : "", text ? std::strlen(text) : 0);
    bool lost = false;
    // Kept apart so that a cut cannot split a double-byte character or part a group byte from its
    // character.
    std::vector<std::string> pieces;  // the output, one character per piece
    std::u16string wide;
    if (a.id != kStrcvGroupId) {
      // A loss does not stop the work: whatever reached wide is still converted.
      lost = !toWide(a.id, input, &wide);
      if (b.id == kStrcvGroupId) encodeGroups(b, wide, &pieces, &lost);
      else encodePage(b.id, wide, &pieces, &lost);
    } else {
      decodeGroups(a, input, &wide, &lost);
      if (b.id == kStrcvGroupId) encodeGroups(b, wide, &pieces, &lost);
      else encodePage(b.id, wide, &pieces, &lost);
    }
    // Whole characters only, and room for the NUL.
    uint32_t used = 0;
    bool cut = false;
    for (const std::string& p : pieces) {
      // With size 4 and pieces of 1, 2 and 2 bytes, the first two fit (1 + 2 + 1 = 4) and the
      // third does not (3 + 2 + 1 = 6), so 3 bytes and the NUL are written.
      if (used + p.size() + 1 > size) {
        cut = true;
        break;
      }
      std::memcpy(out + used, p.data(), p.size());
      used += static_cast<uint32_t>(p.size());
    }
    out[used] = 0;
    if (lost) words[0] |= kStrcvLostCharacters;
    // The result is 1 for a loss and for a cut alike. Only a loss sets the bit in words[0], so 1
    // with all words 0 after a conversion means the output was too small.
    return lost || cut ? 1 : 0;
  }

  // The length counts the NUL, so an empty or null buffer gives 1.
  uint32_t finish(uint32_t, const char* buffer, uint32_t* length) override {
    *length = static_cast<uint32_t>((buffer ? std::strlen(buffer) : 0) + 1);
    return kStrcvOk;
  }

  void closeTable(uint32_t table) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tables_.erase(table);
  }
  void closeConverter(uint32_t converter) override {
    std::lock_guard<std::mutex> lock(mutex_);
    converters_.erase(converter);
  }

 private:
  static bool toWide(uint32_t page, std::string_view bytes, std::u16string* out) {
    if (!codePages().toUtf16(page, bytes, out)) return false;
    // U+FFFD counts as a loss even if the input itself held it. The text stays in *out either way.
    return out->find(u'\uFFFD') == std::u16string::npos;
  }

  // One character (one or two UTF-16 units) in a code page; false when the page lacks it.
  static bool inPage(uint32_t page, std::u16string_view ch, std::string* bytes) {
    bool usedDefault = false;
    bytes->clear();
    // The first byte must be 0x80 or above because decodeGroups reads a lower one as ASCII or
    // control: a look-alike such as a plain "l" for "ł" is no match.
    return codePages().fromUtf16(page, ch, bytes, &usedDefault) && !usedDefault && !bytes->empty() &&
           static_cast<uint8_t>((*bytes)[0]) >= 0x80;
  }

  static size_t unitsOf(const std::u16string& s, size_t i) {
    // A high surrogate takes the next unit with it, as in D83D DE00; one at the very end stands
    // alone.
    return (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size()) ? 2 : 1;
  }

  static void encodeGroups(Converter& c, const std::u16string& wide, std::vector<std::string>* out,
                           bool* lost) {
    const auto own = c.table.groups.find(c.group);
    std::string bytes;
    for (size_t i = 0; i < wide.size();) {
      const size_t n = unitsOf(wide, i);
      const char16_t ch = wide[i];
      const std::u16string_view one(wide.data() + i, n);
      i += n;
      if (ch == 0) break;
      if (ch < 0x20) {
        // A control character that is also a group number, or 0x0F itself, gets 0x0F in front, or
        // decodeGroups would take it as a prefix. With group 2 in the table U+0002 becomes 0F 02,
        // while a tab is written alone if there is no group 9.
        const bool groupByte = ch == kControlGroup || c.table.groups.count(static_cast<uint8_t>(ch)) != 0;
        out->push_back(groupByte ? std::string{static_cast<char>(kControlGroup), static_cast<char>(ch)}
                                 : std::string(1, static_cast<char>(ch)));
        continue;
      }
      if (ch < 0x80) {
        out->push_back(std::string(1, static_cast<char>(ch)));
        continue;
      }
      const std::u16string key(one);
      {
        // The cache is unlocked again before the search, so two threads may look for the same
        // character. Both find the same bytes, as the table does not change, and emplace keeps the
        // first.
        std::lock_guard<std::mutex> lock(c.cacheMutex);
        const auto hit = c.encoded.find(key);
        if (hit != c.encoded.end()) {
          if (hit->second.empty()) {
            *lost = true;
            out->push_back("?");
          } else {
            out->push_back(hit->second);
          }
          continue;
        }
      }
      std::string found;
      // The converter's own group goes first because it needs no group byte.
      if (own != c.table.groups.end() && inPage(own->second, one, &bytes)) {
        found = bytes;
      } else {
        for (const auto& [group, page] : c.table.groups) {
          if (group == c.group || !inPage(page, one, &bytes)) continue;
          // With own group 1 on page 1252 and group 2 on 1250, "ł" is missing from the first and
          // B3 in the second, so it is written as 02 B3.
          found = static_cast<char>(group) + bytes;
          break;
        }
      }
      {
        std::lock_guard<std::mutex> lock(c.cacheMutex);
        c.encoded.emplace(key, found);
      }
      if (found.empty()) {
        *lost = true;
        out->push_back("?");
      } else {
        out->push_back(found);
      }
    }
  }

  static void encodePage(uint32_t page, const std::u16string& wide, std::vector<std::string>* out, bool* lost) {
    std::string bytes;
    for (size_t i = 0; i < wide.size();) {
      const size_t n = unitsOf(wide, i);
      if (wide[i] == 0) break;
      bool usedDefault = false;
      bytes.clear();
      // A failed conversion gives "?". If the page put in its default character instead, those
      // bytes are kept, but both cases count as lost.
      if (!codePages().fromUtf16(page, std::u16string_view(wide.data() + i, n), &bytes, &usedDefault) ||
          bytes.empty()) {
        bytes = "?";
        usedDefault = true;
      }
      if (usedDefault) *lost = true;
      out->push_back(bytes);
      i += n;
    }
  }

  // One character of a group's page starting at bytes[i] (two bytes after a lead byte).
  static void takeFromPage(uint32_t page, std::string_view bytes, size_t* i, std::u16string* out, bool* lost) {
    // A group byte was the last byte of the input: there is no character to take and nothing to
    // add.
    if (*i >= bytes.size()) {
      *lost = true;
      return;
    }
    size_t n = 1;
    // A lead byte at the end of the input is taken alone.
    if (codePages().isLeadByte(page, static_cast<uint8_t>(bytes[*i])) && *i + 1 < bytes.size()) n = 2;
    std::u16string ch;
    if (codePages().toUtf16(page, bytes.substr(*i, n), &ch, true) && !ch.empty()) {
      *out += ch;
    } else {
      *lost = true;
      *out += u'?';
    }
    *i += n;
  }

  static void decodeGroups(const Converter& c, std::string_view bytes, std::u16string* out, bool* lost) {
    const auto own = c.table.groups.find(c.group);
    for (size_t i = 0; i < bytes.size();) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == kControlGroup) {
        // After 0x0F a control byte stands for itself, so 0F 02 is U+0002 even where 2 is a group.
        // Any other byte after the mark is dropped with it and counts as lost.
        if (i + 1 < bytes.size() && static_cast<uint8_t>(bytes[i + 1]) < 0x20) {
          *out += static_cast<char16_t>(bytes[i + 1]);
          i += 2;
        } else {
          *lost = true;
          i += i + 1 < bytes.size() ? 2 : 1;
        }
        continue;
      }
      if (b < 0x20) {
        const auto g = c.table.groups.find(b);
        // A control byte that names no group, such as a line feed in most tables, is plain text.
        if (g == c.table.groups.end()) {
          *out += static_cast<char16_t>(b);
          ++i;
        } else {
          ++i;
          takeFromPage(g->second, bytes, &i, out, lost);
        }
        continue;
      }
      if (b < 0x80) {
        *out += static_cast<char16_t>(b);
        ++i;
        continue;
      }
      if (own == c.table.groups.end()) {
        *lost = true;
        ++i;
        continue;
      }
      takeFromPage(own->second, bytes, &i, out, lost);
    }
  }

  std::mutex mutex_;
  std::map<uint32_t, Table> tables_;
  std::map<uint32_t, std::shared_ptr<Converter>> converters_;
  // One counter for tables and converters, starting at 1 because 0 is what a failed open or create
  // leaves in the caller's number.
  uint32_t next_ = 1;
};

}  // namespace

std::unique_ptr<StringConverterModule> makeBuiltInStringConverter() {
  return std::make_unique<BuiltInStringConverter>();
}

}  // namespace hcy
