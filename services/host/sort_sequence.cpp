#include "services/host/sort_sequence.hpp"

#include <string>
#include <string_view>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/translator.hpp"

namespace hcy::host {

namespace {

// The byte of each character in the job's CCSID (37), or -1.
const std::vector<int16_t>& ebcdicBytes() {
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> t(65536, -1);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      std::u16string u;
      if (codePages().toUtf16(37, std::string_view(&byte, 1), &u) && u.size() == 1 && t[u[0]] < 0) t[u[0]] = static_cast<int16_t>(b);
    }
    return t;
  }();
  return table;
}

int32_t hexWeight(char32_t c) {
  if (c < 0x10000) {
    const int16_t b = ebcdicBytes()[c];
    if (b >= 0) return b;
  }
  return 256 + static_cast<int32_t>(c);
}

// Letters without case and accents: the weight they share in the language's shared-weight order.
char32_t folded(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
    static const char kBase[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";
    const char b = kBase[c - 0xC0];
    if (b != 'T' && b != 'S' && b != 'D') return static_cast<char32_t>(b);
  }
  return c;
}

// UTF-8 text without its trailing blanks, read character by character without a copy: sorts compare
// every pair of values they order.
class Characters {
 public:
  Characters(const void* p, int n) : s_(static_cast<const char*>(p), static_cast<size_t>(n)) {
    while (!s_.empty() && s_.back() == ' ') s_.remove_suffix(1);
  }
  bool next(char32_t* c) {
    if (i_ >= s_.size()) return false;
    const unsigned char b = static_cast<unsigned char>(s_[i_]);
    if (b < 0x80) {
      *c = b;
      ++i_;
    } else if (!decodeUtf8(s_, i_, *c)) {
      *c = 0xFFFD;
    }
    return true;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

template <class Weight>
int compareBy(const void* p1, int n1, const void* p2, int n2, Weight weight) {
  Characters a(p1, n1), b(p2, n2);
  for (;;) {
    char32_t ca, cb;
    const bool more = a.next(&ca), moreB = b.next(&cb);
    if (!more || !moreB) return more == moreB ? 0 : more ? 1 : -1;
    const int32_t wa = weight(ca), wb = weight(cb);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
}

int collateSort(void* context, int n1, const void* p1, int n2, const void* p2) {
  const auto* seq = static_cast<const SortSequence*>(context);
  auto hex = [](char32_t c) { return hexWeight(c); };
  auto shared = [](char32_t c) { return hexWeight(folded(c)); };
  switch (seq->kind) {
    case 1: return compareBy(p1, n1, p2, n2, shared);
    case 2: {
      // Every character weighs on its own, next to the characters it shares a letter with.
      const int r = compareBy(p1, n1, p2, n2, shared);
      return r ? r : compareBy(p1, n1, p2, n2, hex);
    }
    case 3:
      return compareBy(p1, n1, p2, n2, [&](char32_t c) {
        const int32_t w = c < seq->weights.size() ? seq->weights[c] : -1;
        return w >= 0 ? w : (1 << 22) + hexWeight(c);
      });
    default: return compareBy(p1, n1, p2, n2, hex);
  }
}

std::string unquoted(const std::u16string& name) {
  std::string s = toUtf8(name);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

bool registerSortSequence(sqlite3* db, const SortSequence* sequence) {
  return sqlite3_create_collation(db, "HCYSORT", SQLITE_UTF8, const_cast<SortSequence*>(sequence), collateSort) == SQLITE_OK;
}

bool loadSortSequence(Store& store, const Context& ctx, const DcAttributes& a, SortSequence* out, SqlError* error) {
  out->kind = a.sortSequence;
  out->weights.clear();
  if (a.sortSequence != 3) return true;
  const std::string file = unquoted(a.sortTable), library = unquoted(a.sortTableLibrary);
  std::vector<std::string> libs = library.empty() || library == "*LIBL" ? ctx.searchList() : std::vector<std::string>{library};
  for (const auto& l : libs) {
    auto lib = store.library(l);
    if (!lib) continue;
    auto f = store.file(lib->id, file);
    if (!f || f->sqliteName.empty() || f->columns.empty()) continue;
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT " + quoteIdent(f->columns[0].longName) + " FROM " + quoteIdent(f->sqliteName) + " ORDER BY rowid";
    if (sqlite3_prepare_v2(store.db(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) break;
    out->weights.assign(65536, -1);
    int32_t weight = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(s, 0);
      if (!text) continue;
      for (char16_t c : fromUtf8(reinterpret_cast<const char*>(text)))
        if (out->weights[c] < 0 && c != u' ') out->weights[c] = weight;
      ++weight;
    }
    sqlite3_finalize(s);
    return true;
  }
  *error = hostError(kDcNotFound, "42704", "SQL0204", file + " in " + (library.empty() ? "*LIBL" : library) + " type *TBL not found.");
  out->kind = 0;
  return false;
}

}  // namespace hcy::host
