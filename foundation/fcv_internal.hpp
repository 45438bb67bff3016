#pragma once
// Pieces shared by the converter's source files; not for other subsystems.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hcytfutl/field_desc.h"

namespace hcy {

// A trace line, and a trace line followed by a hexadecimal dump of the value, when tracing is on.
void fcvTrace(std::string_view line);
void fcvTraceDump(std::string_view line, const void* data, size_t length);

// Word-at-a-time helpers of the number paths.
inline constexpr uint64_t kByteOnes = 0x0101010101010101ull;
inline uint64_t fcvLoad8(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void fcvStore8(void* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}
// Bytes [0, m) of a word as 0xFF, the others 0 (m of 8 or more: all).
inline uint64_t fcvLowBytes(size_t m) {
  return m >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * m)) - 1;
}
// 0x10 in each byte whose value is above 9 (each byte at most 15).
inline uint64_t fcvAboveNine(uint64_t nibbles) {
  return (nibbles + 0x06 * kByteOnes) & (0x10 * kByteOnes);
}

// The number paths store and load whole words at the same offsets where they can, so that a load
// never straddles stores still in flight (a straddling load waits for them to drain).

inline uint16_t fcvLoad2(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t fcvLoad4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The first n bytes (n below 8) as the low bytes of a word, reading nothing beyond them.
inline uint64_t fcvLoadShort(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  size_t k = 0;
  if (n & 4) {
    v = fcvLoad4(p);
    k = 4;
  }
  if (n & 2) {
    v |= static_cast<uint64_t>(fcvLoad2(p + k)) << (8 * k);
    k += 2;
  }
  if (n & 1) v |= static_cast<uint64_t>(p[k]) << (8 * k);
  return v;
}

// Stores the low n bytes (n up to 8) of a word, writing nothing beyond them.
inline void fcvStoreShort(uint8_t* p, uint64_t v, size_t n) {
  if (n == 8) {
    fcvStore8(p, v);
    return;
  }
  if (n & 4) {
    const uint32_t x = static_cast<uint32_t>(v);
    std::memcpy(p, &x, 4);
    p += 4;
    v >>= 32;
  }
  if (n & 2) {
    const uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(p, &x, 2);
    p += 2;
    v >>= 16;
  }
  if (n & 1) *p = static_cast<uint8_t>(v);
}

// The first n bytes (n up to 16) of a value as two words, the bytes after them zero.
inline void fcvLoad16(const uint8_t* p, size_t n, uint64_t* lo, uint64_t* hi) {
  if (n >= 8) {
    *lo = fcvLoad8(p);
    *hi = n == 8 ? 0 : fcvLoad8(p + n - 8) >> (8 * (16 - n));
  } else {
    *lo = fcvLoadShort(p, n);
    *hi = 0;
  }
}

// The eight decimal digits of a value below 10^8 as the bytes of a word, the first digit lowest.
inline uint64_t fcvDigits8(uint64_t value) {
  const uint64_t pairs4 = (value / 10000) | (value % 10000) << 32;          // 4 + 4 digits
  const uint64_t high2 = ((pairs4 * 10486) >> 20) & 0x0000007F0000007Full;  // / 100 per lane
  const uint64_t pairs2 = high2 | (pairs4 - high2 * 100) << 16;             // 2 + 2 + 2 + 2
  const uint64_t high1 = ((pairs2 * 103) >> 10) & 0x000F000F000F000Full;    // / 10 per lane
  return high1 | (pairs2 - high1 * 10) << 8;
}

// Sixteen bytes from two words in one store.
inline void fcvStore16(uint8_t* p, uint64_t lo, uint64_t hi) {
#if defined(__SSE2__)
  // Both halves moved over from the general registers (the compiler would otherwise put one of them on
  // the stack first and have the store wait for it).
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(lo)),
                                      _mm_cvtsi64_si128(static_cast<long long>(hi))));
#else
  fcvStore8(p, lo);
  fcvStore8(p + 8, hi);
#endif
}

// Copies a value of up to 32 bytes into the data buffer as whole 16-byte blocks with zeros after
// it up to the end of the next block, so that the loaders' word and block loads each find their
// bytes in one store; reads exactly n bytes of the source. The buffer's slack takes the last block.
inline constexpr size_t kFcvBlockCopyMax = 32;
inline void fcvCopyIn(uint8_t* d, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
  auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  if (n >= 8 && n <= 16) {
    // Built in a vector register: the loader's first load then waits for one store only, with no
    // detour through the general registers or the stack.
    const __m128i last = _mm_srl_epi64(load8(src + n - 8), _mm_cvtsi32_si128(static_cast<int>(8 * (16 - n))));
    store(d, _mm_unpacklo_epi64(load8(src), last));
    store(d + 16, _mm_setzero_si128());
    return;
  }
  if (n > 16) {
    store(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    // Bytes 16 to n - 1: the last sixteen bytes moved down by 32 - n, a word first when that is 8
    // or more.
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
    const unsigned down = static_cast<unsigned>(32 - n);
    const __m128i on = _mm_set1_epi64x(-static_cast<long long>(down >> 3));
    const __m128i low = _mm_xor_si128(tail, _mm_and_si128(_mm_xor_si128(tail, _mm_srli_si128(tail, 8)), on));
    const int bits = static_cast<int>(8 * (down & 7));
    store(d + 16, _mm_or_si128(_mm_srl_epi64(low, _mm_cvtsi32_si128(bits)),
                               _mm_sll_epi64(_mm_srli_si128(low, 8), _mm_cvtsi32_si128(64 - bits))));
    store(d + 32, _mm_setzero_si128());
    return;
  }
  uint64_t lo, hi;
  fcvLoad16(src, n, &lo, &hi);
  store(d, _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(lo)), _mm_setzero_si128()));
  store(d + 16, _mm_setzero_si128());
#else
  uint64_t lo, hi;
  if (n <= 16) {
    fcvLoad16(src, n, &lo, &hi);
    fcvStore16(d, lo, hi);
    fcvStore16(d + 16, 0, 0);
    return;
  }
  fcvStore16(d, fcvLoad8(src), fcvLoad8(src + 8));
  // Bytes 16 to n - 1: the last sixteen bytes moved down by 32 - n.
  const unsigned __int128 last =
      static_cast<unsigned __int128>(fcvLoad8(src + n - 8)) << 64 | fcvLoad8(src + n - 16);
  const unsigned __int128 moved = last >> (8 * (32 - n));
  fcvStore16(d + 16, static_cast<uint64_t>(moved), static_cast<uint64_t>(moved >> 64));
  fcvStore16(d + 32, 0, 0);
#endif
}

// memcpy of a value; short lengths without the call.
inline void fcvCopyBytes(void* to, const void* from, size_t n) {
  auto* t = static_cast<uint8_t*>(to);
  const auto* f = static_cast<const uint8_t*>(from);
  if (n <= 16) {
    uint64_t lo, hi;
    fcvLoad16(f, n, &lo, &hi);
    fcvStoreShort(t, lo, n < 8 ? n : 8);
    if (n > 8) fcvStoreShort(t + 8, hi, n - 8);
  } else {
    std::memcpy(t, f, n);
  }
}

// Copies a field description word by word, the name only up to its terminating zero (what follows
// it in the record is not copied): a whole 600-byte record per value would cost more than the
// conversion itself.
inline void fcvCopyDescWith(LuTfFieldDesc* to, const LuTfFieldDesc* from, uint64_t valueLength,
                            uint32_t null) {
  auto* t = reinterpret_cast<uint8_t*>(to);
  const auto* f = reinterpret_cast<const uint8_t*>(from);
  static_assert(offsetof(LuTfFieldDesc, valueLength) == 16 && offsetof(LuTfFieldDesc, nullIndicator) == 32);
  constexpr size_t kHead = offsetof(LuTfFieldDesc, name);
  constexpr size_t kTail = offsetof(LuTfFieldDesc, converterCache);
  static_assert(kHead == 64 && kTail % 8 == 0 && sizeof(LuTfFieldDesc) - kTail == 16);
  // The four bytes after the null indicator on their own: a caller that has just stored the indicator
  // would otherwise make the wider load wait for that store.
  const uint64_t nullWord = uint64_t{fcvLoad4(f + 36)} << 32 | null;
#if defined(__SSE2__)
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  store(t, load(f));
  store(t + 16,
        _mm_set_epi64x(static_cast<long long>(fcvLoad8(f + 24)), static_cast<long long>(valueLength)));
  store(t + 32, _mm_set_epi64x(static_cast<long long>(fcvLoad8(f + 40)), static_cast<long long>(nullWord)));
  store(t + 48, load(f + 48));
  // Eight units a block, up to the block holding the terminating zero; the last block reaches into
  // the tail, which is copied after it.
  for (size_t k = kHead; k < kTail; k += 16) {
    const __m128i v = load(f + k);
    store(t + k, v);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128()))) break;
  }
  to->name[kLuTfFieldNameChars - 1] = 0;
  store(t + kTail, load(f + kTail));
#else
  for (size_t k = 0; k < kHead; k += 8) {
    uint64_t w = fcvLoad8(f + k);
    if (k == 16) w = valueLength;
    if (k == 32) w = nullWord;
    fcvStore8(t + k, w);
  }
  for (size_t k = kHead; k < kTail; k += 8) {
    const uint64_t w = fcvLoad8(f + k);
    fcvStore8(t + k, w);
    if ((w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull) break;
  }
  to->name[kLuTfFieldNameChars - 1] = 0;
  for (size_t k = kTail; k < sizeof(LuTfFieldDesc); k += 8) fcvStore8(t + k, fcvLoad8(f + k));
#endif
}

inline void fcvCopyDesc(LuTfFieldDesc* to, const LuTfFieldDesc* from) {
  if (to != from) fcvCopyDescWith(to, from, from->valueLength, from->nullIndicator);
}

}  // namespace hcy
