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

// The characters of UTF-8 text without its trailing blanks.
std::u32string characters(const void* p, int n) {
  std::string_view s(static_cast<const char*>(p), static_cast<size_t>(n));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    if (!decodeUtf8(s, i, c)) c = 0xFFFD;
    out += c;
  }
  return out;
}

template <class Weight>
int compareBy(const std::u32string& a, const std::u32string& b, Weight weight) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int32_t wa = weight(a[i]), wb = weight(b[i]);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int collateSort(void* context, int n1, const void* p1, int n2, const void* p2) {
  const auto* seq = static_cast<const SortSequence*>(context);
  const std::u32string a = characters(p1, n1), b = characters(p2, n2);
  auto hex = [](char32_t c) { return hexWeight(c); };
  auto shared = [](char32_t c) { return hexWeight(folded(c)); };
  switch (seq->kind) {
    case 1: return compareBy(a, b, shared);
    case 2: {
      // Every character weighs on its own, next to the characters it shares a letter with.
      const int r = compareBy(a, b, shared);
      return r ? r : compareBy(a, b, hex);
    }
    case 3:
      return compareBy(a, b, [&](char32_t c) {
        const int32_t w = c < seq->weights.size() ? seq->weights[c] : -1;
        return w >= 0 ? w : (1 << 22) + hexWeight(c);
      });
    default: return compareBy(a, b, hex);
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
