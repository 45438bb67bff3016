// Field rules of file description files.
#include "requests/fdf_fields.hpp"

#include <initializer_list>

namespace hcy {

// Holds the rules that a field of a file description must meet and splits the text line that
// carries one. splitFdfFieldLine cuts the line into tokens, fdfNumber turns them into wide
// numbers, and checkFdfField tests the resulting field against a table of bit sets and then
// against limits for its type. The check returns a message id, which fdfMessageCode maps to a
// result code, or 0 for an id it does not know. No state is kept between calls; the one thing
// changed in place is the type of a float field.
uint32_t fdfMessageCode(uint32_t messageId) {
  switch (messageId) {
    case kFdfMsgBadType:
      return 7006;
    case kFdfMsgCannotOpen:
      return 7023;
    case kFdfMsgBadLength:
      return 7025;
    case kFdfMsgBadHead:
      return 7027;
    case kFdfMsgBadFieldLine:
      return 7028;
    case kFdfMsgTypeNotAllowed:
      return 7029;
    case kFdfMsgNameTooLong:
      return 7030;
    case kFdfMsgBadScale:
      return 7031;
    case kFdfMsgNoMemory:
      return 7032;
    default:
      return 0;
  }
}

namespace {

// A set of PC file types as bits 0 to 31.
constexpr uint32_t types(std::initializer_list<uint32_t> singles) {
  // Each number is a bit position and must stay below 32. types({1, 3}) gives 2 + 8 = 10.
  uint32_t set = 0;
  for (uint32_t t : singles) set |= 1u << t;
  return set;
}
// Both ends are included: range(1, 3) gives 2 + 4 + 8 = 14.
constexpr uint32_t range(uint32_t first, uint32_t last) {
  uint32_t set = 0;
  for (uint32_t t = first; t <= last; ++t) set |= 1u << t;
  return set;
}

// The PC file types that take each field type, indexed by the field type.
constexpr uint32_t kAllowed[24] = {
    /* 0 */ 0,
    /* 1 */ range(1, 5) | range(7, 22),
    /* 2 */ types({1, 3, 5, 7}) | range(9, 22),
    /* 3 */ types({2, 4, 6, 13, 22}) | range(8, 11) | range(15, 20),
    /* 4 */ types({2, 6, 13, 22}) | range(8, 11) | range(15, 20),
    /* 5 */ types({2, 13, 22}) | range(8, 11) | range(15, 20),
    /* 6 */ types({2, 13, 22}) | range(8, 11) | range(15, 20),
    /* 7 */ types({4, 13, 22}) | range(9, 11) | range(15, 20),
    /* 8 */ types({4, 13, 22}) | range(9, 11) | range(15, 20),
    /* 9 */ types({4, 13, 22}) | range(9, 11) | range(15, 20),
    /* 10 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 11 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 12 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 13 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 14 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 15 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 16 */ types({6, 13, 19, 20, 22}) | range(9, 11) | range(15, 17),
    /* 17 */ range(1, 22),
    /* 18 */ range(1, 22),
    /* 19 */ range(1, 22),
    /* 20 */ types({16, 18, 21, 22}),
    /* 21 */ types({16, 18, 21, 22}),
    /* 22 */ types({5, 17, 19, 20, 22}) | range(9, 15),
    /* 23 */ types({16, 18}),
};

// In these files checkFdfField turns float fields into number text.
bool isTextLikeForFloats(uint32_t pcFileType) {
  switch (pcFileType) {
    case 1:
    case 3:
    case 5:
    case 12:
    case 14:
    case 18:
      return true;
    default:
      return false;
  }
}

bool within(int64_t v, int64_t lo, int64_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

bool fdfTypeAllowed(int64_t fieldType, uint32_t pcFileType) {
  // The bounds come first because the field type indexes 24 entries and a shift by 32 or more is
  // undefined.
  if (fieldType < 0 || fieldType > 23 || pcFileType > 31) return false;
  return (kAllowed[fieldType] >> pcFileType) & 1u;
}

uint32_t checkFdfField(uint32_t pcFileType, size_t nameLength, FdfField& field) {
  // Codes beyond the table (negative ones too) are unknown types, reported after the name check.
  const bool beyondTable = field.type < 0 || field.type > 23;
  // The order of the checks decides which message a field with several faults gets: type against
  // file, name, unknown type, scale, then length. Type 0 ends here because its table entry is
  // empty.
  if (!beyondTable && !fdfTypeAllowed(field.type, pcFileType)) return kFdfMsgTypeNotAllowed;
  if (nameLength >= 259) return kFdfMsgNameTooLong;
  // Type 19 has an entry in the table, so for file types 1 to 22 it gets this far and is refused
  // as a bad type.
  if (beyondTable || field.type == 19) return kFdfMsgBadType;

  const int64_t len = field.length;
  const int64_t scale = field.scale;
  bool lengthOk = true;
  bool scaleOk = true;
  switch (field.type) {
    case 1:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
    case 20:
      lengthOk = within(len, 1, 65536);
      break;
    case 2:
    case 21:
      lengthOk = within(len, 1, field.type == 2 ? 65 : 130);
      // A scale needs two more places than its own digits: length 5 takes a scale of up to 3. The
      // same rule serves type 21, whose length limit is doubled.
      scaleOk = scale == 0 || len >= scale + 2;
      break;
    case 3:
      lengthOk = within(len, 1, 32768);
      break;
    case 4:
      lengthOk = within(len, 1, 4) || len == 8;
      scaleOk = scale < 11;
      break;
    case 5:
    case 11:
      lengthOk = within(len, 1, 63);
      scaleOk = scale <= len;
      break;
    case 6:
    case 12:
      lengthOk = within(len, 1, 32);
      // A length of 3 takes a scale of up to 5.
      scaleOk = scale <= 2 * len - 1;
      break;
    case 7:
      lengthOk = len == 2;
      scaleOk = scale == 0;
      break;
    case 8:
      lengthOk = len == 4;
      break;
    case 9:
      lengthOk = len == 8;
      break;
    case 22:
    case 23:
      lengthOk = len == 8 || len == 16;
      break;
    case 17:
    // The new type does not bring its own limits along, since the switch was entered with the old
    // one. In a file of type 1, type 17 becomes type 2 with a length of 1 to 12, not 65; in type
    // 21 it becomes type 21 with up to 24. Elsewhere it stays a float of exactly 4 bytes, or 8 for
    // type 18. The type is changed even if the length then fails.
    case 18: {
      const bool single = field.type == 17;
      if (isTextLikeForFloats(pcFileType)) {
        // Held as number text; a text field of no characters cannot hold a number.
        field.type = 2;
        lengthOk = within(len, 1, single ? 12 : 16);
      } else if (pcFileType == 21) {
        field.type = 21;
        lengthOk = within(len, 1, single ? 24 : 32);
      } else {
        lengthOk = len == (single ? 4 : 8);
      }
      break;
    }
    default:
      break;
  }
  // A scale the record cannot hold is no scale of any type.
  if (scale < 0 || scale > 0xFFFF) scaleOk = false;
  if (!scaleOk) return kFdfMsgBadScale;
  if (!lengthOk) return kFdfMsgBadLength;
  return 0;
}

int64_t fdfNumber(std::string_view token) {
  constexpr int64_t kLimit = int64_t{1} << 40;  // far beyond every valid length, type or scale
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int64_t v = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    // Digits are still consumed once the limit is reached but no longer added. The last step
    // starts below 2^40, so the value stays near ten times that and cannot overflow before it is
    // cut to the limit.
    if (v < kLimit) v = v * 10 + (token[i] - '0');
  }
  if (v > kLimit) v = kLimit;
  return negative ? -v : v;
}

// `PCFL "A B" 2 10/2` gives PCFL, "A B" with its quotes, 2, 10 and 2. The slash separates only
// after the length, at index 3.
bool splitFdfFieldLine(std::string_view line, std::vector<std::string>* tokens) {
  tokens->clear();
  size_t p = 0;
  for (size_t index = 0;; ++index) {
    size_t end;
    if (index == 1 && p < line.size() && line[p] == '"') {
      // A quoted name ends at a blank right after a later quote; blanks and doubled quotes inside belong
      // to it.
      end = std::string_view::npos;
      // The bound leaves room for the blank after the quote, so a quoted name at the very end of
      // the line is refused.
      for (size_t q = p + 1; q + 1 < line.size(); ++q) {
        if (line[q] == '"' && line[q + 1] == ' ') {
          end = q + 1;
          break;
        }
      }
      if (end == std::string_view::npos) return false;
    } else {
      end = p;
      while (end < line.size() && line[end] != ' ' && !(index == 3 && line[end] == '/')) {
        if (line[end] == '"') return false;
        ++end;
      }
    }
    tokens->emplace_back(line.substr(p, end - p));
    if (end >= line.size()) return true;
    // Exactly one separator is skipped, so two blanks in a row produce an empty token. As `end` is
    // inside the line here, `p` is at most its size, and a trailing blank gives one last empty
    // token.
    p = end + 1;
  }
}

}  // namespace hcy
