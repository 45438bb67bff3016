#include "pcfiles/formats/delimited.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/codepages.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/return_codes.h"
#include "pcfiles/formats/text_records.hpp"
#include "platform/codepages.hpp"
#include "platform/core.hpp"
#include "platform/files.hpp"

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint32_t kReadBlock = 64 * 1024;  // bytes of one read of the file
constexpr size_t kNumberLimit = 65;      // characters a non-text field keeps
constexpr size_t kClipFirstBlock = 4096;

// The bytes that end a run of bare text: a quote, the separator, the line end and the end mark.
constexpr auto kStopsBareText = [] {
  std::array<bool, 256> stops{};
  for (const uint8_t c : {uint8_t{'"'}, uint8_t{','}, kLf, kCr, kLuTfEndMark}) stops[c] = true;
  return stops;
}();

// Bytes the scanner looks at in one step; the read buffer has as many after its block.
constexpr uint32_t kScanWidth = 16;

// The first byte from `from` on that ends a run: a quote or the end mark inside quotes, any byte of
// kStopsBareText outside; `end` when there is none before it. Sixteen bytes a step, the last step's
// bytes past `end` (in the buffer's room after its block) not looked at.
template <bool kQuoted>
inline const uint8_t* findStop(const uint8_t* from, const uint8_t* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), mark = _mm_set1_epi8(static_cast<char>(kLuTfEndMark));
  const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8(static_cast<char>(kLf)),
                cr = _mm_set1_epi8(static_cast<char>(kCr));
  for (; from < end; from += kScanWidth) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, mark));
    if constexpr (!kQuoted)
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, comma),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(hit));
    const ptrdiff_t left = end - from;
    if (left < static_cast<ptrdiff_t>(kScanWidth)) bits &= (1u << left) - 1;
    if (bits) return from + __builtin_ctz(bits);
  }
  return end;
#else
  for (; from < end; ++from) {
    if (kQuoted ? (*from == '"' || *from == kLuTfEndMark) : kStopsBareText[*from]) return from;
  }
  return end;
#endif
}

// n bytes of the read buffer into a value's room of limit + 1 bytes. Where the room allows, in whole
// steps of the scanner's width: the buffer has as many bytes after its block.
inline void copyRun(char* out, const uint8_t* from, size_t n, size_t limit) {
#if defined(__SSE2__)
  if (n + kScanWidth <= limit + 1) {
    for (size_t k = 0; k < n; k += kScanWidth)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    return;
  }
#endif
  std::memcpy(out, from, n);
}

// Shared by the whole process. luTfCsvClipBegin copies it into the new cursor, so a later change
// does not alter a copy already under way.
std::atomic<uint32_t> displayedColumns{0};

// The special-number word the text equals, as the delimited form writes it; null for other text.
const char* specialNumber(std::string_view text) {
  static constexpr const char* kForms[4] = {"INF", "-INF", "NaN", "-NaN"};
  const std::u16string* const words = luTfGlobals().specialWords;  // by LuTfSpecialNumber
  for (uint32_t i = 0; i < 4; ++i) {
    const std::u16string& word = words[i];
    // A number's text is rarely as long as a word: only then is it compared, widened on the stack.
    if (word.empty() || word.size() != text.size()) continue;
    // The first character decides for nearly every number, as the comparison would.
    if (hcy::upperChar(static_cast<unsigned char>(text[0])) != hcy::upperChar(word[0])) continue;
    char16_t wide[16];
    if (text.size() > std::size(wide)) {
      if (hcy::iequals(hcy::widen(text), word)) return kForms[i];
      continue;
    }
    for (size_t k = 0; k < text.size(); ++k) wide[k] = static_cast<unsigned char>(text[k]);
    if (hcy::iequals(std::u16string_view(wide, text.size()), word)) return kForms[i];
  }
  return nullptr;
}

// Shortest text that reads back as the same value, in fixed notation while that stays within 63
// characters; non-finite values by their delimited words.
template <typename T>
void floatText(T v, std::string* text) {
  if (std::isnan(v)) {
    *text = std::signbit(v) ? "-NaN" : "NaN";
    return;
  }
  if (std::isinf(v)) {
    *text = v < 0 ? "-INF" : "INF";
    return;
  }
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (r.ec == std::errc() && r.ptr - buffer <= 61) {
    text->assign(buffer, r.ptr);
    if (text->find('.') == std::string::npos) *text += ".0";  // fixed notation always has a point
    return;
  }
  r = std::to_chars(buffer, buffer + sizeof buffer, v);
  text->assign(buffer, r.ptr);
}

// Number text with the decimal character made '.', leading blanks skipped and, when there is a point,
// trailing blanks and (when zerosToo) zeros dropped; in place.
void normaliseNumber(std::string& t, uint8_t decimalChar, bool zerosToo) {
  if (decimalChar != '.')
    for (char& c : t)
      if (static_cast<uint8_t>(c) == decimalChar) c = '.';
  size_t from = 0;
  while (from < t.size() && t[from] == ' ') ++from;
  if (from) t.erase(0, from);
  if (std::memchr(t.data(), '.', t.size())) {
    size_t end = t.size();
    while (end > 1 && (t[end - 1] == ' ' || (zerosToo && t[end - 1] == '0'))) --end;
    t.resize(end);
  }
}

// normaliseNumber of a text whose decimal character is '.', with zeros dropped, as a part of it; "0"
// for an empty text or a lone point.
std::string_view trimmedNumber(std::string_view t) {
  size_t from = 0;
  while (from < t.size() && t[from] == ' ') ++from;
  t.remove_prefix(from);
  if (std::memchr(t.data(), '.', t.size())) {
    size_t end = t.size();
    while (end > 1 && (t[end - 1] == ' ' || t[end - 1] == '0')) --end;
    t = t.substr(0, end);
  }
  return t.empty() || t == "." ? std::string_view("0") : t;
}

std::string normalisedNumber(std::string_view in, uint8_t decimalChar, bool zerosToo) {
  std::string t(in);
  normaliseNumber(t, decimalChar, zerosToo);
  return t;
}

// A number cell: quoted when it holds a comma, the special words in their delimited forms.
void appendNumberCell(std::string* out, std::string_view number, bool specialWords) {
  if (std::memchr(number.data(), ',', number.size())) {
    hcy::appendCsvQuoted(out, number);
    return;
  }
  if (specialWords) {
    if (const char* form = specialNumber(number)) {
      *out += form;
      return;
    }
  }
  *out += number;
}

bool isNull(const LuTfFieldDesc& field, const void* value) { return value == nullptr || field.nullIndicator == 1; }

std::string_view bytesOf(const LuTfFieldDesc& field, const void* value) {
  return {static_cast<const char*>(value), static_cast<size_t>(field.valueLength)};
}

// valueLength counts bytes, so it is halved to give UTF-16 units.
std::u16string_view unitsOf(const LuTfFieldDesc& field, const void* value) {
  return {static_cast<const char16_t*>(value), static_cast<size_t>(field.valueLength / 2)};
}

// Message 12: queued with code 7012 in API mode, else shown on the owner window.
void reportFieldType(LuTfMessageReporter* reporter) {
  hcy::reportOrShow(reporter, 12, kLuTfRcFieldTypeNotAllowed);
}

// Message 77 with the 1-based column and row, as a warning: the write goes on.
void reportLostCharacters(LuTfMessageReporter* reporter, uint32_t column, uint32_t row) {
  if (reporter == nullptr) return;
  const std::u16string c = hcy::wideDecimal(int64_t{column} + 1);
  const std::u16string r = hcy::wideDecimal(int64_t{row} + 1);
  if (reporter->IsApiMode()) {
    std::u16string text = luTfLoadMessage(77);
    luTfInsert(text, c.c_str(), r.c_str());
    reporter->ReportText(hcy::kMessageClassWarning, text.c_str(), 0);
  } else {
    luTfShowMessageInsert2(reporter, 77, 0, hcy::kBoxWarning, c.c_str(), r.c_str(), nullptr);
  }
}

}  // namespace

namespace hcy {

void appendCsvQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  // Runs between quotes go in whole; each quote is doubled.
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const void* quote = std::memchr(at, '"', static_cast<size_t>(end - at));
    const char* stop = quote ? static_cast<const char*>(quote) + 1 : end;
    out->append(at, static_cast<size_t>(stop - at));
    if (quote) out->push_back('"');
    at = stop;
  }
  out->push_back('"');
}

// Appends to out all that stands between the last cell and the target. With four fields and only
// cell 0 of row 0 written, moving to row 1, column 2 adds three empty cells, CR LF, two empty
// cells and a comma. Returns false, with nothing changed, when the target lies before the current
// position, since text already written cannot be revisited.
bool CsvCursor::moveTo(uint32_t row, uint32_t column, std::string* out) {
  if (row < row_ || (row == row_ && column < cells_)) return false;
  while (row_ < row) {
    finishRow(out);
    *out += "\r\n";
    ++row_;
    cells_ = 0;
  }
  // cells_ counts the finished cells of the current row, so the first cell gets no comma before
  // it. The loop ends with cells_ equal to column, which taken() relies on.
  for (; cells_ < column; ++cells_) *out += cells_ ? ",\"\"" : "\"\"";
  if (cells_) *out += ',';
  return true;
}

// Call after a successful moveTo, once the cell text is stored; it counts the cell moveTo made
// room for.
void CsvCursor::taken(uint32_t row) {
  ++cells_;
  anyValue_ = true;
  rowsWritten_ = std::max(rowsWritten_, row + 1);
}

// Fills the row up to fieldCount_ but adds no line end; callers do that. A row already at or past
// that width gets nothing.
void CsvCursor::finishRow(std::string* out) const {
  for (uint32_t c = cells_; c < fieldCount_; ++c) *out += c ? ",\"\"" : "\"\"";
}

void setCsvClipDisplayedColumns(uint32_t count) { displayedColumns = count; }
uint32_t csvClipDisplayedColumns() { return displayedColumns; }

DelimitedFile::DelimitedFile(const LuTfPcFileHandle& handle, uint8_t decimalChar)
    : handle_(handle), decimalChar_(decimalChar ? decimalChar : '.') {}

// Only releases the file. The padding and line end of the last row are written by close().
DelimitedFile::~DelimitedFile() { luTfFileClose(file_); }

bool DelimitedFile::createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) {
  cursor_ = CsvCursor(static_cast<uint32_t>(std::max(handle_.fieldCount(), 0)));
  writing_ = false;
  if (!luTfFileOpen(file_, reporter, name, kGenericRead | kGenericWrite, 0, replace ? kCreateAlways : kOpenExisting,
                    replace ? 0 : kFileEnd))
    return false;
  writing_ = true;
  if (!replace && luTfFileTell(file_) > 0) {
    // Appending: the next write overwrites an old end mark.
    uint8_t last = 0;
    uint32_t got = 0;
    if (luTfFileSeek(file_, -1, kFileEnd) == kLuTfInvalidFilePosition ||
        !luTfFileRead(file_, reporter, &last, 1, &got) || got != 1) {
      luTfFileClose(file_);
      return false;
    }
    if (last == kLuTfEndMark && luTfFileSeek(file_, -1, kFileEnd) == kLuTfInvalidFilePosition) {
      luTfFileClose(file_);
      return false;
    }
  }
  return true;
}

bool DelimitedFile::openFile(LuTfMessageReporter* reporter, const char16_t* name) {
  writing_ = false;
  readPos_ = inBuffer_ = 0;
  atEnd_ = readFailed_ = cutHandled_ = false;
  return luTfFileOpen(file_, reporter, name, kGenericRead, kFileShareRead, kOpenExisting, 0);
}

bool DelimitedFile::writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value,
                               uint32_t column, uint32_t row, bool /*decFloatAsText*/) {
  if (isNull(field, value)) return true;  // the cell is filled as an empty cell later
  // The way to the cell, then the cell, into one buffer kept from cell to cell.
  std::string& text = out_;
  text.clear();
  CsvCursor next = cursor_;
  if (!next.moveTo(row, column, &text)) return false;
  const bool wide = handle_.pcFileType == kLuTfPcDelimitedWide;
  switch (field.type) {
    case kLuTfFieldChar:
      appendCsvQuoted(&text, bytesOf(field, value));
      break;
    case kLuTfFieldUtf16:
    case kLuTfFieldNumericUtf16: {
      // The wide type's own text (the field-names row among it): UTF-8 for code-page option 4, else
      // the ANSI code page.
      if (!wide) {
        reportFieldType(reporter);
        return false;
      }
      std::string bytes;
      const uint32_t page = handle_.codePageOption == kLuTfCodePageUtf8 ? kCpUtf8 : kCpAcp;
      bool lost = false;
      if (!codePages().fromUtf16(page, unitsOf(field, value), &bytes, &lost)) return false;
      if (lost && !lossReported_) {
        lossReported_ = true;
        reportLostCharacters(reporter, column, row);
      }
      if (field.type == kLuTfFieldUtf16) {
        appendCsvQuoted(&text, bytes);
        break;
      }
      std::string number = normalisedNumber(bytes, decimalChar_, true);
      if (number.empty() || number == ".") number = "0";
      if (number.back() == '.') number += '0';
      appendNumberCell(&text, number, true);
      break;
    }
    case kLuTfFieldNumericText:
    case kLuTfFieldDecFloat:
    case kLuTfFieldFloat4:
    case kLuTfFieldFloat8: {
      std::string& number = number_;
      if (field.type == kLuTfFieldFloat4) {
        float v;
        std::memcpy(&v, value, sizeof v);
        floatText(v, &number);
      } else if (field.type == kLuTfFieldFloat8) {
        double v;
        std::memcpy(&v, value, sizeof v);
        floatText(v, &number);
      }
      const std::string_view raw = field.type == kLuTfFieldFloat4 || field.type == kLuTfFieldFloat8
                                       ? std::string_view(number)
                                       : bytesOf(field, value);
      if (decimalChar_ == '.') {
        // The text trimmed in place as normaliseNumber trims it; only a text ending in its point
        // (given a zero after it) needs a string of its own.
        const std::string_view kept = trimmedNumber(raw);
        if (kept.back() != '.') {
          appendNumberCell(&text, kept, true);
          break;
        }
      }
      if (raw.data() != number.data()) number.assign(raw);
      normaliseNumber(number, decimalChar_, true);
      if (number.empty() || number == ".") number = "0";
      if (number.back() == '.') number += '0';
      appendNumberCell(&text, number, true);
      break;
    }
    default:
      reportFieldType(reporter);
      return false;
  }
  if (text.size() > UINT32_MAX) return false;
  const uint32_t length = static_cast<uint32_t>(text.size());
  if (luTfFileWrite(file_, reporter, text.data(), length) != length) return false;
  next.taken(row);
  cursor_ = next;
  return true;
}

uint8_t DelimitedFile::nextBlock(LuTfMessageReporter* reporter) {
  if (readPos_ < inBuffer_) return readBuffer_[readPos_];
  if (atEnd_) return kLuTfEndMark;
  if (readBuffer_.empty()) {
    try {
      // Room after the block for the scanner's last wide load, which looks at the block's bytes only.
      readBuffer_.assign(kReadBlock + kScanWidth, 0);
    } catch (const std::bad_alloc&) {
      reportOutOfMemory(reporter, 33);
      readFailed_ = atEnd_ = true;
      return kLuTfEndMark;
    }
  }
  uint32_t got = 0;
  if (!luTfFileRead(file_, reporter, readBuffer_.data(), kReadBlock, &got)) {
    readFailed_ = true;
    got = 0;
  }
  readPos_ = 0;
  inBuffer_ = got;
  if (got == 0) {
    atEnd_ = true;
    return kLuTfEndMark;
  }
  return readBuffer_[0];
}

// The position advances only while the buffer holds a byte, so repeated calls at the end do no
// harm.
uint8_t DelimitedFile::getByte(LuTfMessageReporter* reporter) {
  const uint8_t c = peekByte(reporter);
  if (readPos_ < inBuffer_) ++readPos_;
  return c;
}

uint8_t DelimitedFile::skipCarriageReturns(LuTfMessageReporter* reporter) {
  uint8_t c = peekByte(reporter);
  while (c == kCr) {
    getByte(reporter);
    c = peekByte(reporter);
  }
  return c;
}

// Decides once per opened file whether a value may be shortened. In API mode the warning option
// decides and the message is queued as a warning or an error; otherwise the question is passed to
// askCutOutsideApi.
bool DelimitedFile::cutAccepted(LuTfMessageReporter* reporter, LuTfSendRequest* request) {
  if (cutHandled_) return true;  // a refused cut failed the read that met it
  cutHandled_ = true;
  if (reporter && reporter->IsApiMode()) {
    const bool accepted = (reporter->WarningOption() & kLuTfWarnAccept) != 0;
    reporter->ReportMessage(accepted ? kMessageClassWarning : kMessageClassError, 11, kLuTfMessageFile,
                            kLuTfRcValueCut, nullptr);
    if (!accepted) reporter->SetLastCode(kLuTfRcValueCut);
    return accepted;
  }
  return askCutOutsideApi(reporter, request);
}

bool DelimitedFile::takeCommonField(char* out, size_t limit, size_t* length, FieldEnd* fieldEnd) {
  if (readPos_ >= inBuffer_) return false;
  // The common field, whole in the block in hand and within the limit: bare bytes up to the separator
  // or the line end (LF or CR LF), or one quoted run without doubled quotes closed right before either.
  // Any other field is left to scanField, from the same place.
  const uint8_t* const from = readBuffer_.data() + readPos_;
  const uint8_t* const end = readBuffer_.data() + inBuffer_;
  const bool quoted = *from == '"';
  const uint8_t* const begin = quoted ? from + 1 : from;
  const uint8_t* const stop = quoted ? findStop<true>(begin, end) : findStop<false>(begin, end);
  const uint8_t* after = quoted ? stop + 1 : stop;
  const size_t n = static_cast<size_t>(stop - begin);
  if (after + 1 < end && *after == kCr && after[1] == kLf) ++after;
  if (after >= end || (*after != ',' && *after != kLf) || (quoted && *stop != '"') || n > limit) return false;
  copyRun(out, begin, n, limit);
  *length = n;
  readPos_ += static_cast<uint32_t>(after + 1 - from);
  *fieldEnd = *after == ',' ? FieldEnd::kSeparator : FieldEnd::kRecord;
  return true;
}

DelimitedFile::FieldEnd DelimitedFile::scanField(LuTfMessageReporter* reporter, char* out, size_t limit,
                                                 size_t* length, bool* cut) {
  size_t kept = 0;
  const auto keep = [&](const uint8_t* from, size_t n) {
    if (!out || n == 0) return;
    const size_t room = limit - kept;
    const size_t take = std::min(n, room);
    std::memcpy(out + kept, from, take);
    kept += take;
    if (n > room) *cut = true;
  };
  const auto ended = [&](FieldEnd end) {
    if (length) *length = kept;
    return end;
  };
  bool inQuotes = false;
  bool first = true;
  for (;;) {
    if (readPos_ >= inBuffer_) {
      nextBlock(reporter);  // nothing more at the end of the file or after a failed read
      if (readPos_ >= inBuffer_) return ended(FieldEnd::kRecord);
    }
    // The bytes up to the next one that means something are the value's own, taken as one run.
    const uint8_t* const from = readBuffer_.data() + readPos_;
    const uint8_t* const end = readBuffer_.data() + inBuffer_;
    const uint8_t* const stop = inQuotes ? findStop<true>(from, end) : findStop<false>(from, end);
    keep(from, static_cast<size_t>(stop - from));
    readPos_ += static_cast<uint32_t>(stop - from);
    if (stop != from) first = false;
    if (stop == end) continue;
    const uint8_t c = *stop;
    if (c == kLuTfEndMark) return ended(FieldEnd::kRecord);  // left for the next read to meet
    ++readPos_;
    if (inQuotes) {  // c is a quote: doubled it is the value's, alone it closes the quotes
      if (peekByte(reporter) == '"') {
        ++readPos_;
        keep(&c, 1);
      } else {
        inQuotes = false;
      }
      continue;
    }
    // Outside quotes a CR is dropped, so CR LF reads as LF.
    if (c == kLf) return ended(FieldEnd::kRecord);
    if (c == ',') return ended(FieldEnd::kSeparator);
    if (c == '"' && first) inQuotes = true;
    if (c != kCr) first = false;
  }
}

bool DelimitedFile::readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                              uint32_t /*column*/, uint32_t /*row*/, LuTfSendRequest* request, uint32_t /*mode*/) {
  char* out = static_cast<char*>(value);
  field->valueLength = 0;
  out[0] = 0;
  handle_.endsAfterSeparator = 0;
  if (peekOutside(reporter) == kLuTfEndMark) {
    if (readFailed_) return false;
    *status |= kLuTfReadEmpty | kLuTfReadEndOfData;
    return true;
  }
  // UTF-16 fields of the wide type are read as the bytes its writer made, then turned back into units.
  const bool wideField = handle_.pcFileType == kLuTfPcDelimitedWide &&
                         (field->type == kLuTfFieldUtf16 || field->type == kLuTfFieldNumericUtf16);
  constexpr size_t kMaxUnits = kLuTfPcValueBuffer / 2 - 1;
  const size_t limit = wideField ? kMaxUnits
                       : field->type == kLuTfFieldChar
                           ? static_cast<size_t>(std::min<uint64_t>(field->length, kLuTfPcValueBuffer - 1))
                           : kNumberLimit;
  // A narrow value is read straight into the caller's buffer; a wide one's bytes first into value_.
  if (wideField && value_.size() < limit) value_.resize(limit);
  char* const into = wideField ? value_.data() : out;
  size_t length = 0;
  bool cut = false;
  FieldEnd fieldEnd;
  if (!takeCommonField(into, limit, &length, &fieldEnd)) fieldEnd = scanField(reporter, into, limit, &length, &cut);
  const bool recordEnded = fieldEnd == FieldEnd::kRecord;
  if (recordEnded) *status |= kLuTfReadEndOfRecord;
  if (readFailed_) {
    out[0] = 0;
    return false;
  }
  if (length == 0) {
    if (field->flags & kLuTfFieldNullable)
      field->nullIndicator = 1;
    else
      *status |= kLuTfReadEmpty;
  }
  std::u16string units;
  if (wideField) {
    const uint32_t page = handle_.codePageOption == kLuTfCodePageUtf8 ? kCpUtf8 : kCpAcp;
    if (!codePages().toUtf16(page, std::string_view(into, length), &units)) {
      out[0] = 0;
      return false;
    }
    const size_t keep = field->type == kLuTfFieldUtf16
                            ? static_cast<size_t>(std::min<uint64_t>(field->length / 2, kMaxUnits))
                            : kNumberLimit;
    if (units.size() > keep) {
      units.resize(keep);
      cut = true;
    }
  }
  if (cut) {
    *status |= kLuTfReadCut;
    if (!cutAccepted(reporter, request)) {
      out[0] = 0;
      return false;
    }
    if (field->type == kLuTfFieldNumericText) {
      out[0] = '0';
      length = 1;
    }
    if (field->type == kLuTfFieldNumericUtf16) units = u"0";
  }
  if (wideField) {
    std::memcpy(out, units.data(), units.size() * 2);
    out[units.size() * 2] = out[units.size() * 2 + 1] = 0;
    field->valueLength = units.size() * 2;
  } else {
    out[length] = 0;
    field->valueLength = length;
  }
  if (!recordEnded) {
    const uint8_t c = peekOutside(reporter);
    if (c == kLf) getByte(reporter);
    if (c == kLf) handle_.endsAfterSeparator = 1;
    if (c == kLf || c == kLuTfEndMark) *status |= kLuTfReadEndOfRecord;
    if (readFailed_) return false;
  }
  return true;
}

bool DelimitedFile::checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool, bool* namesRow) {
  if (namesRow) *namesRow = false;
  const size_t count = handle_.fields.size();
  if (names == nullptr || namesRow == nullptr || count == 0 || !file_.isOpen()) return true;
  // Other programs write the column names as the first row: it is the names row when it has one field
  // per field, each the name of its field without regard to case. It is read as every record is, and
  // read again as data when it is no names row.
  const uint32_t page = handle_.codePageOption == kLuTfCodePageUtf8 ? kCpUtf8 : kCpAcp;
  constexpr size_t kNameBytes = 4 * kLuTfFieldNameChars;  // room for a name in any code page
  bool matched = true;
  if (value_.size() < kNameBytes) value_.resize(kNameBytes);
  for (size_t i = 0; i < count && matched; ++i) {
    size_t length = 0;
    bool cut = false;
    const bool recordEnded = scanField(reporter, value_.data(), kNameBytes, &length, &cut) == FieldEnd::kRecord;
    if (readFailed_) return false;
    std::u16string name;
    const char16_t* expected = names + i * kLuTfFieldNameChars;
    matched = !cut && recordEnded == (i + 1 == count) &&
              codePages().toUtf16(page, std::string_view(value_.data(), length), &name) &&
              iequals(name, std::u16string_view(expected, wideLength(expected)));
  }
  if (matched) return *namesRow = true;
  if (luTfFileSeek(file_, 0, kFileBegin) == kLuTfInvalidFilePosition) return false;
  readPos_ = inBuffer_ = 0;
  atEnd_ = false;
  return true;
}

bool DelimitedFile::skipRestOfRecord(LuTfMessageReporter* reporter) {
  // The rest is read field by field, so that a quote means here what it means to readField.
  while (scanField(reporter, nullptr, 0, nullptr, nullptr) == FieldEnd::kSeparator) {
  }
  return !readFailed_;
}

bool DelimitedFile::closeFile(LuTfMessageReporter* reporter, uint32_t endCode) {
  bool ok = true;
  if (writing_ && file_.isOpen() && (cursor_.anyValue() || endCode != 3)) {
    std::string out;
    cursor_.finishRow(&out);
    out += "\r\n";
    const uint32_t length = static_cast<uint32_t>(out.size());
    ok = luTfFileWrite(file_, reporter, out.data(), length) == length;
  }
  ok = luTfFileClose(file_, reporter) && ok;
  writing_ = false;
  return ok;
}

}  // namespace hcy

// -----------------------------------------------------------------------------------------------------
// The clipboard image.

bool luTfCsvClipBegin(void*, uint64_t /*lineSize*/, LuTfCsvClipState** state, hcy::CsvClipMemory* memory) {
  // On success the caller owns the state and releases it with luTfCsvClipFree. On failure *state
  // is null and the block is empty.
  if (state == nullptr || memory == nullptr) return false;
  *state = nullptr;
  try {
    auto made = std::make_unique<LuTfCsvClipState>();
    made->cursor = hcy::CsvCursor(hcy::csvClipDisplayedColumns());
    memory->block.assign(kClipFirstBlock, 0);
    *state = made.release();
  } catch (const std::bad_alloc&) {
    // clear() alone would keep the capacity, so the memory is asked back as well.
    memory->block.clear();
    memory->block.shrink_to_fit();
    return false;
  }
  return true;
}

int32_t luTfCsvClipSetDecimalChar(void*, LuTfCsvClipState* state, char16_t decimalChar) {
  // Only ASCII is taken, since normalisedNumber compares single bytes. Other values leave the
  // present character in place, and the result is 1 either way.
  if (state && decimalChar > 0 && decimalChar < 0x80) state->decimalChar = static_cast<uint8_t>(decimalChar);
  return 1;
}

namespace {
bool appendToBlock(LuTfCsvClipState* state, hcy::CsvClipMemory* memory, const std::string& text) {
  // state->size is the length of the text, while the block may be larger with zeros behind it.
  // With 4000 bytes used, adding 200 needs 4200, so a block of 4096 grows to 8192. A failed growth
  // leaves size and text unchanged.
  const uint64_t need = state->size + text.size();
  try {
    // Grown by doubling (zero-filled) so that a large copy does not become quadratic.
    if (need > memory->block.size()) memory->block.resize(std::max<uint64_t>(need, memory->block.size() * 2), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(memory->block.data() + state->size, text.data(), text.size());
  state->size = need;
  return true;
}
}  // namespace

bool luTfCsvClipAddCell(LuTfWindowHandle owner, LuTfCsvClipState* state, hcy::CsvClipMemory* memory,
                        const LuTfFieldDesc& field, const void* value, uint32_t column, uint32_t row) {
  if (state == nullptr || memory == nullptr) return false;
  if (isNull(field, value)) return true;
  std::string text;
  switch (field.type) {
    case kLuTfFieldChar:
      hcy::appendCsvQuoted(&text, bytesOf(field, value));
      break;
    case kLuTfFieldUtf16: {
      std::string bytes;
      if (!hcy::codePages().fromUtf16(hcy::kCpAcp, unitsOf(field, value), &bytes)) return false;
      hcy::appendCsvQuoted(&text, bytes);
      break;
    }
    case kLuTfFieldNumericText: {
      std::string number = normalisedNumber(bytesOf(field, value), state->decimalChar, false);
      if (number == ".") number = "0";
      appendNumberCell(&text, number, false);
      break;
    }
    case kLuTfFieldFloat8: {
      double v;
      std::memcpy(&v, value, sizeof v);
      char buffer[64];
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
      appendNumberCell(&text, std::string(buffer, r.ptr), false);
      break;
    }
    default:
      luTfShowMessage(owner, 12, hcy::kCaptionDataTransfer, hcy::kBoxError);
      return false;
  }
  std::string out;
  hcy::CsvCursor next = state->cursor;
  if (!next.moveTo(row, column, &out)) return false;
  out += text;
  if (!appendToBlock(state, memory, out)) return false;
  next.taken(row);
  state->cursor = next;
  return true;
}

// Call once, after the last cell, since each call appends another row end. An image without values
// becomes one row of empty cells. The size returned covers the text only, not the zeros after it.
bool luTfCsvClipEnd(void*, LuTfCsvClipState* state, hcy::CsvClipMemory* memory, uint64_t* size) {
  if (state == nullptr || memory == nullptr) return false;
  std::string out;
  state->cursor.finishRow(&out);
  out += "\r\n";
  if (!appendToBlock(state, memory, out)) return false;
  if (size) *size = state->size;
  return true;
}

// Clears the caller's pointer, so a second call is harmless. The text block belongs to the
// CsvClipMemory object and is not touched.
int32_t luTfCsvClipFree(void*, LuTfCsvClipState** state) {
  if (state) {
    delete *state;
    *state = nullptr;
  }
  return 0;
}
