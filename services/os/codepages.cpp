/*
 * Converts text between Windows code pages and UTF-16. A page number is first resolved from its
 * alias; UTF-8 and UTF-16 are then handled by arithmetic, while any other page is looked up in a
 * process-wide table that is filled on first use by asking iconv about each byte. The result of
 * that probe decides the path: table lookups for a single-byte page, an iconv descriptor of the
 * calling thread for a multi-byte one. The page table is shared under a mutex, and its entries
 * stay for the life of the process, so threads may keep plain pointers to them.
 */
#include "services/os/codepages.hpp"

#include <iconv.h>
#include <stdlib.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/utf.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Records the error for the caller and returns false, so that a failing path can end in one return
// statement.
bool fail(Win32Error error) {
  setLastError(error);
  return false;
}

// What is known of one page other than UTF-8 and UTF-16, made once and kept for the process.
struct Page {
  std::string name;  // iconv's
  bool singleByte = true;
  uint32_t maxCharSize = 1;
  // Bytes that iconv calls incomplete when given alone. A single one of them makes the whole page
  // multi-byte.
  std::bitset<256> lead;
  // Single-byte pages: the character of each byte (mapped[b] false: the byte has none) and the byte of
  // each character, in blocks of 256 made when used (-1: none).
  std::array<char16_t, 256> toWide{};
  std::bitset<256> mapped;
  std::array<std::unique_ptr<std::array<int16_t, 256>>, 256> fromWide;
  // Written in place of a character the page lacks. A single-byte page gets its own byte for '?',
  // which is 0x6F in EBCDIC; a multi-byte page keeps the ASCII one.
  std::string defaultBytes = "?";

  // The high byte of the character picks the block and the low byte the entry. A block that was
  // never made means that the page has none of its 256 characters.
  int fromChar(char16_t c) const {
    const auto& block = fromWide[c >> 8];
    return block ? (*block)[c & 0xFF] : -1;
  }
  void setFrom(char16_t c, uint8_t b) {
    auto& block = fromWide[c >> 8];
    if (!block) {
      block = std::make_unique<std::array<int16_t, 256>>();
      block->fill(-1);
    }
    // The first byte stored for a character wins. buildPage goes upwards from 0, so of two bytes
    // with the same character the lower one is used when converting back.
    if ((*block)[c & 0xFF] < 0) (*block)[c & 0xFF] = b;
  }
};

// Learns a page by decoding each of the 256 bytes alone. Returns null when iconv does not know the
// page.
std::unique_ptr<Page> buildPage(uint32_t codePage) {
  const std::string name = IconvCodePages::iconvName(codePage);
  if (name.empty()) return nullptr;
  iconv_t cd = ::iconv_open("UTF-16LE", name.c_str());
  if (cd == kNoIconv) return nullptr;
  auto page = std::make_unique<Page>();
  page->name = name;
  // The descriptor is reset before each byte, as an incomplete or shifting byte could otherwise
  // change how the next one is read.
  for (int b = 0; b < 256; ++b) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b), out[8];
    char *pin = &in, *pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    if (::iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == EINVAL) page->lead.set(b);  // the start of a longer sequence
      continue;
    }
    // Only a byte that gives exactly one UTF-16 unit counts as mapped. One that gives no output,
    // or more than one unit, stays unmapped.
    if (pout - out == 2) {
      page->toWide[b] = static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
      page->mapped.set(b);
    }
  }
  ::iconv_close(cd);
  // A multi-byte page is converted by iconv, so it returns here without the C1 additions and the
  // reverse table.
  if (page->lead.any()) {
    page->singleByte = false;
    page->maxCharSize = codePage == 54936 ? 4 : 2;
    return page;
  }
  // Windows gives the unassigned bytes 0x80-0x9F of its single-byte pages the C1 control of the same
  // number, so that any byte survives a round trip (0x81 of 1252 among them).
  for (int b = 0x80; b < 0xA0; ++b) {
    if (page->mapped[b]) continue;
    // A page may already have this control at another byte. Adding it again would give two bytes
    // the same character, and one of them would not survive the round trip.
    bool taken = false;
    for (int o = 0; o < 256 && !taken; ++o) taken = page->mapped[o] && page->toWide[o] == b;
    if (!taken) {
      page->toWide[b] = static_cast<char16_t>(b);
      page->mapped.set(b);
    }
  }
  for (int b = 0; b < 256; ++b)
    if (page->mapped[b]) page->setFrom(page->toWide[b], static_cast<uint8_t>(b));
  const int question = page->fromChar(u'?');
  if (question >= 0) page->defaultBytes = std::string(1, static_cast<char>(question));
  return page;
}

std::mutex gPagesMutex;
// Reach the map only with gPagesMutex held. The pages themselves are not changed once stored and
// are read without it.
std::map<uint32_t, std::unique_ptr<Page>>& pages() {
  static auto* const all = new std::map<uint32_t, std::unique_ptr<Page>>;
  return *all;
}

// Pages are never freed, so each thread keeps the ones it has used without taking the lock again.
const Page* findPage(uint32_t codePage) {
  // Null results are kept as well, so a page that iconv lacks is not probed again.
  thread_local std::unordered_map<uint32_t, const Page*> seen;
  if (const auto it = seen.find(codePage); it != seen.end()) return it->second;
  const Page* found;
  {
    std::lock_guard lock(gPagesMutex);
    auto& all = pages();
    auto it = all.find(codePage);
    // Built under the lock, so two threads asking for the same new page cannot both build it.
    if (it == all.end()) it = all.emplace(codePage, buildPage(codePage)).first;
    // The pointer outlives the lock because the map owns the page through a unique_ptr and no
    // entry is erased.
    found = it->second.get();
  }
  seen.emplace(codePage, found);
  return found;
}

// iconv descriptors of the multi-byte pages, one pair per page and thread, closed when the thread ends.
struct Descriptors {
  // A descriptor carries conversion state between calls, so it must not be shared by threads or by
  // the two directions.
  std::unordered_map<uint32_t, iconv_t> toWide, fromWide;
  ~Descriptors() {
    for (auto& [cp, cd] : toWide) ::iconv_close(cd);
    for (auto& [cp, cd] : fromWide) ::iconv_close(cd);
  }
};

// Opens the descriptor on first use. A failure is not stored, so the next call tries again, and
// errno is left as iconv_open set it for the caller to translate.
iconv_t descriptor(uint32_t codePage, const Page& page, bool toWide) {
  thread_local Descriptors descriptors;
  auto& table = toWide ? descriptors.toWide : descriptors.fromWide;
  if (const auto it = table.find(codePage); it != table.end()) return it->second;
  const iconv_t cd = toWide ? ::iconv_open("UTF-16LE", page.name.c_str()) : ::iconv_open(page.name.c_str(), "UTF-16LE");
  if (cd != kNoIconv) table.emplace(codePage, cd);
  return cd;
}

// Reads a page number from the environment, falling back when it is unset, empty, not all digits
// or not a usable page. The aliases up to 3 must be refused before isValid is asked: it would
// resolve them through this function again, without end.
uint32_t setting(const char* name, uint32_t fallback, IconvCodePages& self) {
  const char* v = ::getenv(name);
  if (!v || !*v) return fallback;
  uint32_t cp = 0;
  for (const char* p = v; *p; ++p) {
    // The limit is tested before the next digit is added, so cp stays below 1000010 and cannot
    // overflow.
    if (*p < '0' || *p > '9' || cp > 100000) return fallback;
    cp = cp * 10 + static_cast<uint32_t>(*p - '0');
  }
  // The ANSI and OEM pages are byte pages: never a UTF-16 page nor another alias.
  if (cp <= 3 || cp == kCpUtf16Le || cp == kCpUtf16Be || !self.isValid(cp)) return fallback;
  return cp;
}

// Joins byte pairs into units: big-endian 0x20 0xAC gives U+20AC. Strict mode refuses an odd
// length and unpaired surrogates; otherwise a trailing odd byte becomes one U+FFFD and surrogates
// pass through as they are.
bool utf16ToWide(std::string_view bytes, bool bigEndian, std::u16string* out, bool strict) {
  if (strict && bytes.size() % 2) return fail(kErrorNoUnicodeTranslation);
  out->clear();
  out->reserve(bytes.size() / 2 + 1);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    out->push_back(static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a));
  }
  if (bytes.size() % 2) out->push_back(kReplacement);
  if (strict) {
    for (size_t i = 0; i < out->size(); ++i) {
      const char16_t c = (*out)[i];
      // A high surrogate followed by a low one is a valid pair and is stepped over whole. Any
      // other surrogate reaches the branch below.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < out->size() && (*out)[i + 1] >= 0xDC00 && (*out)[i + 1] < 0xE000) {
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        out->clear();
        return fail(kErrorNoUnicodeTranslation);
      }
    }
  }
  return true;
}

// Decodes with iconv, resuming after each bad byte. A failure in strict mode leaves the output
// empty.
bool iconvToWide(iconv_t cd, std::string_view bytes, std::u16string* out, bool strict) {
  out->clear();
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Sized so that one pass is normally enough. If it is not, E2BIG only means another round with
  // the buffer emptied.
  std::string buffer(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  const auto drain = [&](char* end) {
    for (char* p = buffer.data(); p + 1 < end; p += 2)
      out->push_back(static_cast<char16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8));
  };
  while (true) {
    char* pout = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = inLeft ? ::iconv(cd, &in, &inLeft, &pout, &outLeft) : ::iconv(cd, nullptr, nullptr, &pout, &outLeft);
    // Saved at once, since drain may allocate memory and so change errno.
    const int err = errno;
    drain(pout);
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (err == E2BIG) continue;
    // Both an invalid sequence and one cut off at the end of the input come here.
    if (strict) {
      out->clear();
      return fail(kErrorNoUnicodeTranslation);
    }
    out->push_back(kReplacement);
    // Only one byte is given up, and the state is reset, so that a good character right behind a
    // stray lead byte is still read.
    ++in;
    --inLeft;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (inLeft == 0) break;
  }
  return true;
}

// Encodes with iconv and puts the default bytes where the page has no character. The substitution
// is reported through usedDefault, not as a failure.
bool iconvFromWide(iconv_t cd, const Page& page, std::u16string_view text, std::string* out, bool* usedDefault) {
  out->clear();
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The descriptor was opened for UTF-16LE, so the units are laid out low byte first whatever the
  // host's order: U+20AC becomes AC 20.
  std::string le(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    le[2 * i] = static_cast<char>(text[i] & 0xFF);
    le[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  std::string buffer(text.size() * 8 + 16, '\0');
  char* in = le.data();
  size_t inLeft = le.size();
  bool finished = false;
  while (!finished) {
    char* pout = buffer.data();
    size_t outLeft = buffer.size();
    size_t r;
    if (inLeft) {
      r = ::iconv(cd, &in, &inLeft, &pout, &outLeft);
    } else {
      r = ::iconv(cd, nullptr, nullptr, &pout, &outLeft);  // back to the initial shift state
      finished = r != static_cast<size_t>(-1);
    }
    const int err = errno;
    out->append(buffer.data(), static_cast<size_t>(pout - buffer.data()));
    // On E2BIG iconv has already moved `in` past what it converted, and that output was appended
    // above, so the loop just goes on with an empty buffer.
    if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
    // A character the page lacks (or a lone surrogate): the default character, after leaving any
    // shift state so that it reads as itself.
    pout = buffer.data();
    outLeft = buffer.size();
    ::iconv(cd, nullptr, nullptr, &pout, &outLeft);
    out->append(buffer.data(), static_cast<size_t>(pout - buffer.data()));
    out->append(page.defaultBytes);
    if (usedDefault) *usedDefault = true;
    const auto unit = static_cast<char16_t>(static_cast<uint8_t>(in[0]) | static_cast<uint8_t>(in[1]) << 8);
    // iconv stops at the start of the character it cannot convert. A surrogate pair is skipped as
    // four bytes, so it yields one default character and not two.
    size_t skip = 2;
    if (unit >= 0xD800 && unit < 0xDC00 && inLeft >= 4) {
      const auto next = static_cast<char16_t>(static_cast<uint8_t>(in[2]) | static_cast<uint8_t>(in[3]) << 8);
      if (next >= 0xDC00 && next < 0xE000) skip = 4;
    }
    in += skip;
    inLeft -= skip;
  }
  return true;
}

}  // namespace

// Maps the number to one or two candidate names and returns the first that iconv can open. For
// example 28605 gives 28605 - 28590 = 15, so ISO-8859-15, and 20273 gives IBM273.
std::string IconvCodePages::iconvName(uint32_t codePage) {
  std::string candidates[3];
  switch (codePage) {
    case 20127: candidates[0] = "ANSI_X3.4-1968"; break;
    case 20866: candidates[0] = "KOI8-R"; break;
    case 21866: candidates[0] = "KOI8-U"; break;
    case 10000: candidates[0] = "MACINTOSH"; break;
    case 54936: candidates[0] = "GB18030"; break;
    case 20932:
    case 51932: candidates[0] = "EUC-JP"; break;
    case 51949: candidates[0] = "EUC-KR"; break;
    case 1361: candidates[0] = "JOHAB"; break;
    case 50220: candidates[0] = "ISO-2022-JP"; break;
    default:
      if (codePage >= 28591 && codePage <= 28606) {
        candidates[0] = "ISO-8859-" + std::to_string(codePage - 28590);
      } else if (codePage >= 20000 && codePage < 21000) {
        candidates[0] = "IBM" + std::to_string(codePage - 20000);  // Windows' numbers of IBM EBCDIC pages
      } else if (codePage > 3 && codePage < 20000) {
        std::string digits = std::to_string(codePage);
        // Short numbers are padded to three digits: 37 becomes "037", so CP037 is tried and then
        // IBM037.
        if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
        candidates[0] = "CP" + digits;
        candidates[1] = "IBM" + digits;
      }
  }
  for (const std::string& name : candidates) {
    if (name.empty()) continue;
    const iconv_t cd = ::iconv_open("UTF-16LE", name.c_str());
    if (cd == kNoIconv) continue;
    ::iconv_close(cd);
    return name;
  }
  return {};
}

uint32_t IconvCodePages::ansiCodePage() { return setting("HCY_ANSI_CODEPAGE", 1252, *this); }
uint32_t IconvCodePages::oemCodePage() { return setting("HCY_OEM_CODEPAGE", 850, *this); }

uint32_t IconvCodePages::resolve(uint32_t codePage) {
  if (codePage == kCpAcp || codePage == kCpThreadAcp) return ansiCodePage();
  if (codePage == kCpOemcp) return oemCodePage();
  return codePage;
}

// Asking about a page for the first time builds its tables, so a later conversion finds them
// ready.
bool IconvCodePages::isValid(uint32_t codePage) {
  codePage = resolve(codePage);
  return codePage == kCpUtf8 || codePage == kCpUtf16Le || codePage == kCpUtf16Be || findPage(codePage);
}

// Returns 0 for an unknown page, without setting an error.
uint32_t IconvCodePages::maxCharSize(uint32_t codePage) {
  codePage = resolve(codePage);
  if (codePage == kCpUtf8 || codePage == kCpUtf16Le || codePage == kCpUtf16Be) return 4;
  const Page* page = findPage(codePage);
  return page ? page->maxCharSize : 0;
}

bool IconvCodePages::isLeadByte(uint32_t codePage, uint8_t byte) {
  codePage = resolve(codePage);
  if (codePage == kCpUtf8 || codePage == kCpUtf16Le || codePage == kCpUtf16Be) return false;
  const Page* page = findPage(codePage);
  return page && page->lead[byte];
}

// On success the output holds the whole text. Strict mode stops at the first byte or sequence
// without a character, empties the output and fails; otherwise each becomes U+FFFD.
bool IconvCodePages::toUtf16(uint32_t codePage, std::string_view bytes, std::u16string* out, bool strict) {
  if (!out) return fail(kErrorInvalidParameter);
  codePage = resolve(codePage);
  if (codePage == kCpUtf8) {
    out->clear();
    out->reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
      char32_t c;
      // The loop has no increment of its own: it relies on decodeUtf8 to move i forward, also on
      // failure.
      if (!decodeUtf8(bytes, i, c)) {
        if (strict) {
          out->clear();
          return fail(kErrorNoUnicodeTranslation);
        }
        c = kReplacement;
      }
      appendUtf16(*out, c);
    }
    return true;
  }
  if (codePage == kCpUtf16Le || codePage == kCpUtf16Be) return utf16ToWide(bytes, codePage == kCpUtf16Be, out, strict);
  const Page* page = findPage(codePage);
  if (!page) return fail(kErrorInvalidParameter);
  if (!page->singleByte) {
    const iconv_t cd = descriptor(codePage, *page, true);
    if (cd == kNoIconv) return fail(win32ErrorFromErrno(errno));
    return iconvToWide(cd, bytes, out, strict);
  }
  // Each byte gives exactly one unit, so the result can be sized first and filled by index.
  out->resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (!page->mapped[b]) {
      if (strict) {
        out->clear();
        return fail(kErrorNoUnicodeTranslation);
      }
      (*out)[i] = kReplacement;
    } else {
      (*out)[i] = page->toWide[b];
    }
  }
  return true;
}

// A character the page lacks does not make the call fail. Callers who care must pass usedDefault,
// which is cleared first and set at the first substitution.
bool IconvCodePages::fromUtf16(uint32_t codePage, std::u16string_view text, std::string* out, bool* usedDefault) {
  if (!out) return fail(kErrorInvalidParameter);
  if (usedDefault) *usedDefault = false;
  codePage = resolve(codePage);
  if (codePage == kCpUtf8) {
    out->clear();
    out->reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i consumes the second
        // half of the pair.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      } else if (c >= 0xD800 && c < 0xE000) {
        c = kReplacement;
        if (usedDefault) *usedDefault = true;
      }
      appendUtf8(*out, c);
    }
    return true;
  }
  // Units are copied as they are, lone surrogates included, so usedDefault stays false here.
  if (codePage == kCpUtf16Le || codePage == kCpUtf16Be) {
    const bool big = codePage == kCpUtf16Be;
    out->resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      (*out)[2 * i + (big ? 1 : 0)] = static_cast<char>(text[i] & 0xFF);
      (*out)[2 * i + (big ? 0 : 1)] = static_cast<char>(text[i] >> 8);
    }
    return true;
  }
  const Page* page = findPage(codePage);
  if (!page) return fail(kErrorInvalidParameter);
  if (!page->singleByte) {
    const iconv_t cd = descriptor(codePage, *page, false);
    if (cd == kNoIconv) return fail(win32ErrorFromErrno(errno));
    return iconvFromWide(cd, *page, text, out, usedDefault);
  }
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int b = page->fromChar(text[i]);
    if (b >= 0) {
      out->push_back(static_cast<char>(b));
      continue;
    }
    // One default character for a surrogate pair, as for any other character the page lacks.
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      ++i;
    out->append(page->defaultBytes);
    if (usedDefault) *usedDefault = true;
  }
  return true;
}

// Never destroyed: threads still running at exit may use it.
CodePages& ServiceTraits<CodePages>::defaultInstance() {
  static IconvCodePages* const instance = new IconvCodePages;
  return *instance;
}

}  // namespace hcy
