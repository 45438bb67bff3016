// The field converter on the paths a download and an upload spend their time in. Each path runs the
// converter as the engines call it (load, convert, take out) and, under the same name with the
// suffix _Reference, a plain hand-written loop doing the same conversion; both count values per
// second, so that their ratio can be read from one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fcv_converter.hpp"

namespace {

// Times single-value conversions between host and PC forms, once through the converter and once
// through a loop that does the same work directly. Column builders fill fixed-seed buffers that
// each benchmark function makes once, so both halves of a pair read identical bytes. runConverter
// holds the timing loop of the converter halves; the packed, zoned and binary references unpack to
// one digit per byte and end in digitsToText. One iteration is one value in both halves, which
// makes their items per second comparable.
constexpr size_t kValues = 4096;

// Members not set here are zero through the value initialisation, and valueLength starts out equal
// to the full length.
LuTfFieldDesc field(uint16_t type, uint64_t length, uint16_t scale = 0, uint16_t precision = 0,
                    uint32_t flags = 0) {
  LuTfFieldDesc f{};
  f.type = type;
  f.length = length;
  f.valueLength = length;
  f.scale = scale;
  f.precision = precision;
  f.flags = flags;
  return f;
}

// Values of one field, laid out one after the other.
struct Column {
  size_t width;
  std::vector<uint8_t> bytes;
  // The index wraps, so callers can count up without a bound: value 4096 is value 0 again.
  const uint8_t* at(size_t i) const { return bytes.data() + (i % kValues) * width; }
};

// A packed value holds 2 * length - 1 digits and a sign in the last half byte, so 8 bytes carry 15
// digits.
Column packedColumn(size_t length) {
  std::mt19937_64 rng(11);
  Column c{length, std::vector<uint8_t>(kValues * length)};
  for (size_t i = 0; i < kValues; ++i) {
    uint8_t* p = c.bytes.data() + i * length;
    const size_t significant = 1 + rng() % (2 * length - 1);  // values of every size
    for (size_t d = 0; d < 2 * length - 1; ++d) {
      // Only the last `significant` places get a random digit. With 15 places and significant = 3
      // these are d = 12, 13 and 14; the places before them stay zero.
      const uint8_t digit = d + significant >= 2 * length - 1 ? static_cast<uint8_t>(rng() % 10) : 0;
      // Even places go to the high half of a byte and odd ones to the low half. The OR relies on
      // the vector starting out zeroed. The digit count is odd, so the low half of the last byte
      // stays free for the sign.
      p[d / 2] |= static_cast<uint8_t>(d % 2 == 0 ? digit << 4 : digit);
    }
    p[length - 1] |= (rng() % 2) ? 0x0D : 0x0F;
  }
  return c;
}

// Zoned values have one digit per byte under zone F, again with a random number of leading zeros.
Column zonedColumn(size_t length) {
  std::mt19937_64 rng(12);
  Column c{length, std::vector<uint8_t>(kValues * length)};
  for (size_t i = 0; i < kValues; ++i) {
    uint8_t* p = c.bytes.data() + i * length;
    const size_t significant = 1 + rng() % length;
    for (size_t d = 0; d < length; ++d)
      p[d] = static_cast<uint8_t>(0xF0 | (d + significant >= length ? rng() % 10 : 0));
    // A negative value replaces only the zone of the last byte and keeps its digit, so 0xF7
    // becomes 0xD7.
    if (rng() % 2) p[length - 1] = static_cast<uint8_t>(0xD0 | (p[length - 1] & 0x0F));
  }
  return c;
}

Column binaryColumn(size_t length) {
  std::mt19937_64 rng(13);
  Column c{length, std::vector<uint8_t>(kValues * length)};
  for (size_t i = 0; i < kValues; ++i) {
    // Shifting the signed value right by 0 to 63 bits keeps its sign and spreads the magnitudes
    // from one digit up to the full width.
    const int64_t v = static_cast<int64_t>(rng()) >> (rng() % 64);
    // For length 4 this copies the first four bytes of v, on a little-endian machine its low half,
    // so the sign of the stored value is bit 31 and not the sign of v.
    std::memcpy(c.bytes.data() + i * length, &v, length);
  }
  return c;
}

Column textColumn(size_t length) {
  std::mt19937_64 rng(14);
  Column c{length, std::vector<uint8_t>(kValues * length, ' ')};
  for (size_t i = 0; i < kValues; ++i) {
    char buf[32];
    // At most 13 integer digits, which is what a packed target of precision 15 and scale 2 can
    // hold, so no value of this column overflows.
    const long long whole = static_cast<long long>(rng() % 10000000000000ull) >> (rng() % 40);
    const int n = std::snprintf(buf, sizeof buf, "%s%lld.%02d", rng() % 2 ? "-" : "", whole,
                                static_cast<int>(rng() % 100));
    // Right-aligned over the blanks the vector was filled with. The longest text is a minus, 13
    // digits, the point and 2 digits, 17 characters, so length must be at least 17.
    std::memcpy(c.bytes.data() + i * length + (length - n), buf, n);
  }
  return c;
}

Column doubleColumn() {
  std::mt19937_64 rng(15);
  Column c{8, std::vector<uint8_t>(kValues * 8)};
  for (size_t i = 0; i < kValues; ++i) {
    // An integer within a billion of zero divided by a power of two up to 2^19 is exact in a
    // double, yet often has more decimal digits than fit into 16 characters.
    const double v =
        static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000) / (1 << (rng() % 20));
    std::memcpy(c.bytes.data() + i * 8, &v, 8);
  }
  return c;
}

// The converter as the engines drive it: load the source field, convert to the target field (its
// converter cached after the first value), take the value out into the value buffer and the target
// description (the record set's current PC field; the upload's host field).
void runConverter(benchmark::State& state, const Column& column, LuTfFieldDesc source, LuTfFieldDesc target,
                  uint16_t sourcePc, uint16_t targetPc, uint8_t upload) {
  // Allocated ahead of the timed loop and used for all its values, so the cost of making the
  // converter is not measured.
  LuTfFcvConverterPtr c(luTfFcvAlloc(nullptr, sourcePc, targetPc, 512, ".", 0, false, 1, upload));
  std::vector<uint8_t> out(512);
  LuTfFcvWarnings w{};
  uint8_t console = 0;
  size_t i = 0;
  for (auto _ : state) {
    luTfFcvSetField(nullptr, c.get(), &source, column.at(i++), 0, 0, &w, 0x0C, &console, 1);
    luTfFcvConvert(nullptr, c.get(), &target, 0, 0, &w, 0x0C, &console, nullptr);
    luTfFcvGetField(c.get(), &target, out.data(), out.size());
    // These two calls make the compiler treat the buffer as read and memory as changed, so that
    // the stores of an iteration are not dropped as dead.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// --- Hand-written reference conversions ---------------------------------------------------------------

// Decimal digits with a sign and scale into fixed-width number text, right-aligned, the sign just
// before the first digit.
size_t digitsToText(const uint8_t* d, size_t count, bool negative, unsigned scale, char* out, size_t width) {
  size_t first = 0;
  // The loop below stops one short of the point, so a value under 1 keeps a single zero before it:
  // 5 with scale 2 gives 0.05.
  const size_t integer = count - scale;
  while (first + 1 < integer && d[first] == 0) ++first;
  // A value of all zeros loses its minus, so a negative zero prints as 0.00.
  bool zero = true;
  for (size_t k = first; k < count; ++k) zero &= d[k] == 0;
  // One place for the sign, the remaining integer digits, then the point and fraction. For 15
  // digits ending in 12345 with scale 2, first is 10 and integer is 13, so text = 1 + 3 + 3 = 7
  // and a width of 17 gets 10 blanks in front.
  const size_t text = 1 + (integer - first) + (scale ? scale + 1 : 0);
  char* p = out;
  for (size_t k = text; k < width; ++k) *p++ = ' ';
  *p++ = negative && !zero ? '-' : ' ';
  for (size_t k = first; k < integer; ++k) *p++ = static_cast<char>('0' + d[k]);
  if (scale) {
    *p++ = '.';
    for (size_t k = integer; k < count; ++k) *p++ = static_cast<char>('0' + d[k]);
  }
  *p = 0;
  return p - out;
}

// Width 17 is the longest result of 15 digits with scale 2: a sign, 13 integer digits, the point
// and 2 fraction digits.
void BM_PackedToText(benchmark::State& state) {
  static const Column column = packedColumn(8);
  runConverter(state, column, field(kLuTfFieldHostPacked, 8, 2, 15),
               field(kLuTfFieldNumericText, 17, 2, 15, kLuTfFieldNumberAsText), 0, 1, 0);
}
void BM_PackedToText_Reference(benchmark::State& state) {
  static const Column column = packedColumn(8);
  char out[32];
  size_t i = 0;
  for (auto _ : state) {
    const uint8_t* p = column.at(i++);
    uint8_t d[15];
    bool bad = false;
    // The first seven bytes give d[0] to d[13]. The eighth is handled after the loop because its
    // low half is the sign and must not be tested as a digit.
    for (int k = 0; k < 7; ++k) {
      d[2 * k] = p[k] >> 4;
      d[2 * k + 1] = p[k] & 15;
      bad |= d[2 * k] > 9 || d[2 * k + 1] > 9;
    }
    d[14] = p[7] >> 4;
    bad |= d[14] > 9;
    // Only D counts as negative; other sign values print as positive. A value with a bad digit
    // writes no text.
    if (!bad) digitsToText(d, 15, (p[7] & 15) == 0x0D, 2, out, 17);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ZonedToText(benchmark::State& state) {
  static const Column column = zonedColumn(9);
  runConverter(state, column, field(kLuTfFieldHostZoned, 9, 2, 9), field(kLuTfFieldNumericText, 11, 2, 9), 0,
               1, 0);
}
void BM_ZonedToText_Reference(benchmark::State& state) {
  static const Column column = zonedColumn(9);
  char out[32];
  size_t i = 0;
  for (auto _ : state) {
    const uint8_t* p = column.at(i++);
    uint8_t d[9];
    bool bad = false;
    // The last byte stays out of this loop because its zone carries the sign and may be D instead
    // of F.
    for (int k = 0; k < 8; ++k) {
      d[k] = p[k] & 15;
      bad |= (p[k] & 0xF0) != 0xF0 || d[k] > 9;
    }
    d[8] = p[8] & 15;
    if (!bad) digitsToText(d, 9, (p[8] & 0xF0) == 0xD0, 2, out, 11);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Shared by both binary widths; the static column exists once per instantiation, so 4 and 8 bytes
// each have their own values.
template <size_t Bytes>
void binaryReference(benchmark::State& state, size_t width) {
  static const Column column = binaryColumn(Bytes);
  char out[32];
  size_t i = 0;
  for (auto _ : state) {
    int64_t v;
    // Reading through int32_t extends the sign of the four bytes into v.
    if constexpr (Bytes == 4) {
      int32_t x;
      std::memcpy(&x, column.at(i++), 4);
      v = x;
    } else {
      std::memcpy(&v, column.at(i++), 8);
    }
    // Negating in unsigned arithmetic gives the right magnitude for the smallest int64_t too,
    // where negating v itself would overflow.
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    uint8_t d[20];
    // Enough digits for the largest magnitude of each width: 2147483648 has 10,
    // 9223372036854775808 has 19.
    size_t n = Bytes == 4 ? 10 : 19;
    // Fills from the last digit to the first, leaving leading zeros for digitsToText to skip. For
    // v = -1234 and scale 2 the text ends in -12.34.
    for (size_t k = n; k-- > 0;) {
      d[k] = static_cast<uint8_t>(m % 10);
      m /= 10;
    }
    digitsToText(d, n, v < 0, 2, out, width);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Bin4ToText(benchmark::State& state) {
  static const Column column = binaryColumn(4);
  runConverter(state, column, field(kLuTfFieldBinary, 4, 2, 10), field(kLuTfFieldNumericText, 12, 2, 10), 0,
               1, 0);
}
void BM_Bin4ToText_Reference(benchmark::State& state) {
  binaryReference<4>(state, 12);
}

void BM_Bin8ToText(benchmark::State& state) {
  static const Column column = binaryColumn(8);
  runConverter(state, column, field(kLuTfFieldBinary, 8, 2, 19), field(kLuTfFieldNumericText, 22, 2, 19), 0,
               1, 0);
}
void BM_Bin8ToText_Reference(benchmark::State& state) {
  binaryReference<8>(state, 22);
}

// Upload: number text of a delimited file into packed (8 bytes, scale 2, precision 15).
void BM_TextToPacked(benchmark::State& state) {
  static const Column column = textColumn(20);
  runConverter(state, column, field(kLuTfFieldNumericText, 20, 0, 0, kLuTfFieldNumberAsText),
               field(kLuTfFieldHostPacked, 8, 2, 15), 12, 0, 1);
}
void BM_TextToPacked_Reference(benchmark::State& state) {
  static const Column column = textColumn(20);
  uint8_t out[8];
  size_t i = 0;
  for (auto _ : state) {
    const char* t = reinterpret_cast<const char*>(column.at(i++));
    size_t k = 0;
    while (k < 20 && t[k] == ' ') ++k;
    const bool negative = k < 20 && t[k] == '-';
    if (negative || (k < 20 && t[k] == '+')) ++k;
    uint8_t d[15] = {};
    uint8_t digits[24];
    size_t n = 0, frac = 0;
    bool point = false;
    // Collects digits without the point and counts those after it, so 1.995 gives digits 1 9 9 5
    // with frac = 3. A second point or any other character ends the number.
    for (; k < 20; ++k) {
      if (t[k] >= '0' && t[k] <= '9') {
        digits[n++] = static_cast<uint8_t>(t[k] - '0');
        frac += point;
      } else if (t[k] == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    // Only blanks may follow; more than 13 integer digits overflow to all nines.
    while (k < 20 && t[k] == ' ') ++k;
    const size_t integer = n - frac;
    // A character other than a blank after the number, or no digit at all as in a blank field,
    // makes the value invalid.
    if (k != 20 || n == 0) {
      std::memset(out, 0xFF, sizeof out);  // invalid
      benchmark::DoNotOptimize(out);
      continue;
    }
    if (integer > 13) {
      std::memset(out, 0x99, 7);
      out[7] = negative ? 0x9D : 0x9F;
      benchmark::DoNotOptimize(out);
      continue;
    }
    // Align to 13 integer and 2 fraction digits, rounding half up.
    bool up = frac > 2 && digits[integer + 2] >= 5;
    // Integer digits are placed leftwards from the units place d[12], fraction digits rightwards
    // from d[13]; places not reached stay zero. For 7.5 that gives d[12] = 7, d[13] = 5 and d[14]
    // = 0.
    for (size_t j = 0; j < 13 && j < integer; ++j) d[12 - j] = digits[integer - 1 - j];
    for (size_t j = 0; j < 2 && j < frac; ++j) d[13 + j] = digits[integer + j];
    // The carry runs left through nines until a digit can take it: 1.99 rounded up clears d[14]
    // and d[13] and makes d[12] 2.
    for (size_t j = 15; up && j-- > 0;) {
      if (d[j] == 9) {
        d[j] = 0;
      } else {
        ++d[j];
        up = false;
      }
    }
    // A value that is zero after rounding keeps the plus sign, as the converter writes it.
    uint8_t any = 0;
    for (int j = 0; j < 15; ++j) any |= d[j];
    for (int j = 0; j < 7; ++j) out[j] = static_cast<uint8_t>(d[2 * j] << 4 | d[2 * j + 1]);
    out[7] = static_cast<uint8_t>(d[14] << 4 | (negative && any ? 0x0D : 0x0F));
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Download of a FLOAT column to fixed-position text: at most 16 characters.
void BM_DoubleToText(benchmark::State& state) {
  static const Column column = doubleColumn();
  runConverter(state, column, field(kLuTfFieldFloat8, 8), field(kLuTfFieldFloat8, 16, 0, 0, 0), 0, 1, 0);
}
// The text the converter makes: the most significant digits that fit in 16 characters, with the
// point and trailing zeros kept (as printf's "%#.*g" with the largest precision that fits), in one
// std::to_chars pass: for 1 <= |v| < 1e15 the digits after the point follow from those before it.
size_t doubleText(double v, char* out, size_t room) {
  const double magnitude = std::fabs(v);
  if (magnitude >= 1 && magnitude < 1e15) {
    const int integerDigits = 1 + static_cast<int>(std::log10(magnitude));
    const int fraction = 15 - (v < 0) - integerDigits;
    const auto r = std::to_chars(out, out + room, v, std::chars_format::fixed, std::max(fraction, 0));
    if (r.ec == std::errc() && r.ptr - out <= 16) {
      size_t n = static_cast<size_t>(r.ptr - out);
      if (fraction <= 0) out[n++] = '.';
      return n;
    }
  }
  for (int p = 16; p >= 1; --p) {
    const int n = std::snprintf(out, room, "%#.*g", p, v);
    if (n <= 16) return static_cast<size_t>(n);
  }
  return 0;
}

void BM_DoubleToText_Reference(benchmark::State& state) {
  static const Column column = doubleColumn();
  static const size_t differing = [] {
    // The one-pass text against the printf search, over the whole column.
    size_t count = 0;
    for (size_t i = 0; i < kValues; ++i) {
      double v;
      std::memcpy(&v, column.at(i), 8);
      char a[64], b[64];
      const size_t n = doubleText(v, a, sizeof a);
      int m = 0;
      for (int p = 16; p >= 1; --p)
        if ((m = std::snprintf(b, sizeof b, "%#.*g", p, v)) <= 16) break;
      count += std::string_view(a, n) != std::string_view(b, static_cast<size_t>(m));
    }
    return count;
  }();
  char out[64];
  size_t i = 0;
  for (auto _ : state) {
    double v;
    std::memcpy(&v, column.at(i++), 8);
    benchmark::DoNotOptimize(doubleText(v, out, sizeof out));
    benchmark::ClobberMemory();
  }
  state.counters["differing"] = static_cast<double>(differing);
  state.SetItemsProcessed(state.iterations());
}

// Each converter benchmark is registered directly before its reference, so a pair stands together
// in the output.
BENCHMARK(BM_PackedToText);
BENCHMARK(BM_PackedToText_Reference);
BENCHMARK(BM_ZonedToText);
BENCHMARK(BM_ZonedToText_Reference);
BENCHMARK(BM_Bin4ToText);
BENCHMARK(BM_Bin4ToText_Reference);
BENCHMARK(BM_Bin8ToText);
BENCHMARK(BM_Bin8ToText_Reference);
BENCHMARK(BM_TextToPacked);
BENCHMARK(BM_TextToPacked_Reference);
BENCHMARK(BM_DoubleToText);
BENCHMARK(BM_DoubleToText_Reference);

}  // namespace

BENCHMARK_MAIN();
