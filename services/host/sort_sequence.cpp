#include "services/host/sort_sequence.hpp"

#include <string>
#include <string_view>

#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "services/host/functions.hpp"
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

// The hexadecimal weight of character data (EBCDIC bytes) or graphic data (code units).
int32_t baseWeight(char32_t c, bool graphic) { return graphic ? static_cast<int32_t>(c) : hexWeight(c); }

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

// The shared weights of a character, one or two (German ß weighs as SS); a weight is four times the
// base weight, so that the Nordic letters after Z fit between it and the next.
int sharedWeights(char32_t c, SortLanguage language, bool graphic, int32_t* w) {
  const char32_t upper = c >= 0xE0 && c <= 0xFE && c != 0xF7 ? c - 32 : c;
  const int32_t z = 4 * baseWeight('Z', graphic);
  if (language == SortLanguage::Swedish || language == SortLanguage::Danish) {
    const bool swedish = language == SortLanguage::Swedish;
    switch (upper) {
      case 0xC5: return w[0] = z + (swedish ? 1 : 3), 1;             // Å
      case 0xC4: case 0xC6: return w[0] = z + (swedish ? 2 : 1), 1;  // Ä, Æ
      case 0xD6: case 0xD8: return w[0] = z + 2 + (swedish ? 1 : 0), 1;  // Ö, Ø
      case 0xDC: return w[0] = 4 * baseWeight('Y', graphic), 1;      // Ü
      default: break;
    }
  }
  if (language == SortLanguage::German && c == 0xDF) return w[0] = w[1] = 4 * baseWeight('S', graphic), 2;
  return w[0] = 4 * baseWeight(folded(c), graphic), 1;
}

// UTF-8 text read character by character without a copy: sorts compare every pair of values they
// order. Comparisons leave out trailing blanks, as the host pads the shorter value; LIKE keeps them.
class Characters {
 public:
  Characters(const void* p, int n, bool trimmed = true) : s_(static_cast<const char*>(p), static_cast<size_t>(n)) {
    while (trimmed && !s_.empty() && s_.back() == ' ') s_.remove_suffix(1);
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

// The weights of the characters of a text, one after another; weight(c, w) gives one or two.
template <class Weight>
class Weights {
 public:
  Weights(Characters chars, const Weight& weight) : chars_(chars), weight_(weight) {}
  bool next(int32_t* w) {
    if (at_ < count_) return *w = pending_[at_++], true;
    char32_t c;
    if (!chars_.next(&c)) return false;
    count_ = weight_(c, pending_), at_ = 1;
    *w = pending_[0];
    return true;
  }

 private:
  Characters chars_;
  const Weight& weight_;
  int32_t pending_[2] = {0, 0};
  int count_ = 0, at_ = 0;
};

template <class Weight>
int compareBy(const void* p1, int n1, const void* p2, int n2, const Weight& weight) {
  Weights<Weight> a(Characters(p1, n1), weight), b(Characters(p2, n2), weight);
  for (;;) {
    int32_t wa, wb;
    const bool more = a.next(&wa), moreB = b.next(&wb);
    if (!more || !moreB) return more == moreB ? 0 : more ? 1 : -1;
    if (wa != wb) return wa < wb ? -1 : 1;
  }
}

template <bool Graphic>
int collateSort(void* context, int n1, const void* p1, int n2, const void* p2) {
  const auto* seq = static_cast<const SortSequence*>(context);
  auto weight = [seq](char32_t c, int32_t* w) { return weightIn(*seq, Graphic, c, w); };
  const int r = compareBy(p1, n1, p2, n2, weight);
  if (r || seq->kind != 2) return r;
  // Every character weighs on its own, next to the characters it shares a letter with.
  auto hex = [](char32_t c, int32_t* w) { return w[0] = baseWeight(c, Graphic), 1; };
  return compareBy(p1, n1, p2, n2, hex);
}

// LIKE over weights: '%' any run, '_' one weight, the escape character before either is itself.
struct LikeItem {
  int kind;  // 0 a weight, 1 '_', 2 '%'
  int32_t weight;
};

bool likeMatch(const std::vector<int32_t>& v, size_t i, const std::vector<LikeItem>& p, size_t j) {
  // Iterative with one backtrack point for the last '%': linear enough for transfer clauses.
  size_t star = std::string::npos, mark = 0;
  while (i < v.size()) {
    if (j < p.size() && (p[j].kind == 1 || (p[j].kind == 0 && p[j].weight == v[i]))) {
      ++i, ++j;
    } else if (j < p.size() && p[j].kind == 2) {
      star = j++, mark = i;
    } else if (star != std::string::npos) {
      j = star + 1, i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j].kind == 2) ++j;
  return j == p.size();
}

void fnLike(sqlite3_context* c, int, sqlite3_value** argv) {
  for (int k = 0; k < 2; ++k)
    if (sqlite3_value_type(argv[k]) == SQLITE_NULL) return sqlite3_result_null(c);
  const auto* seq = static_cast<const SortSequence*>(sqlite3_user_data(c));
  const bool graphic = sqlite3_value_int(argv[3]) != 0;
  // Under unique weight every character weighs on its own, as in the hexadecimal order.
  SortSequence exact;
  const SortSequence& s = seq->kind == 2 ? exact : *seq;
  auto textOf = [](sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return std::pair<const void*, int>(t ? t : reinterpret_cast<const unsigned char*>(""), sqlite3_value_bytes(v));
  };
  char32_t escape = 0;
  if (sqlite3_value_type(argv[2]) != SQLITE_NULL) {
    const auto [p, n] = textOf(argv[2]);
    Characters e(p, n, false);
    char32_t second;
    if (!e.next(&escape) || e.next(&second)) {
      return resultError(c, hostError(kDcValueError, "22019", "SQL0130", "Escape character not valid."));
    }
  }
  std::vector<int32_t> value;
  {
    const auto [p, n] = textOf(argv[0]);
    Characters chars(p, n, false);
    char32_t ch;
    int32_t w[2];
    while (chars.next(&ch))
      for (int k = 0, count = weightIn(s, graphic, ch, w); k < count; ++k) value.push_back(w[k]);
  }
  std::vector<LikeItem> pattern;
  {
    const auto [p, n] = textOf(argv[1]);
    Characters chars(p, n, false);
    char32_t ch;
    int32_t w[2];
    while (chars.next(&ch)) {
      if (escape && ch == escape) {
        char32_t next;
        if (!chars.next(&next) || (next != '%' && next != '_' && next != escape)) {
          return resultError(c, hostError(kDcValueError, "22025", "SQL0130", "Escape character not followed by a pattern character."));
        }
        ch = next;
      } else if (ch == '%' || ch == '_') {
        pattern.push_back({ch == '%' ? 2 : 1, 0});
        continue;
      }
      for (int k = 0, count = weightIn(s, graphic, ch, w); k < count; ++k) pattern.push_back({0, w[k]});
    }
  }
  sqlite3_result_int(c, likeMatch(value, 0, pattern, 0) ? 1 : 0);
}

std::string unquoted(const std::u16string& name) {
  std::string s = toUtf8(name);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

SortLanguage languageOf(const std::u16string& id) {
  std::string s = toUtf8(id);
  for (char& ch : s) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  if (s == "SVE" || s == "FIN") return SortLanguage::Swedish;
  if (s == "DAN" || s == "NOR" || s == "NON") return SortLanguage::Danish;
  if (s == "DEU" || s == "DES") return SortLanguage::German;
  return SortLanguage::Common;
}

// The weights of a character in the sequence, by kind; unique weights are the shared ones, with the
// hexadecimal order deciding among equals (compareIn does that second pass).
int weightIn(const SortSequence& seq, bool graphic, char32_t c, int32_t* w) {
  switch (seq.kind) {
    case 1:
    case 2: return sharedWeights(c, seq.language, graphic, w);
    case 3: {
      const int32_t t = c < seq.weights.size() ? seq.weights[c] : -1;
      return w[0] = t >= 0 ? t : (1 << 22) + baseWeight(c, graphic), 1;
    }
    default: return w[0] = baseWeight(c, graphic), 1;
  }
}

bool registerSortSequence(sqlite3* db, const SortSequence* sequence) {
  auto* context = const_cast<SortSequence*>(sequence);
  return sqlite3_create_collation(db, "HCYSORT", SQLITE_UTF8, context, collateSort<false>) == SQLITE_OK &&
         sqlite3_create_collation(db, "HCYSORTG", SQLITE_UTF8, context, collateSort<true>) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "hcy_like", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, context, fnLike, nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
}

bool loadSortSequence(Store& store, const Context& ctx, const DcAttributes& a, SortSequence* out, SqlError* error) {
  out->kind = a.sortSequence;
  out->weights.clear();
  out->language = languageOf(a.languageId);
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
