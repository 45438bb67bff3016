#pragma once
// A field description copied without most of its 600 bytes: the name is written only up to the longer
// of the old and the new name's terminator. For descriptions whose names are zero-filled after their
// terminators (every field table is) the result is the whole copy.
#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hcytfutl/field_desc.h"

namespace hcy {

// Units of a field name through its terminator.
inline size_t fieldNameUnits(const char16_t* name) {
  size_t n = 0;
#if defined(__SSE2__)
  // Eight units a block: the blocks up to the name's last unit end inside the record.
  static_assert(offsetof(LuTfFieldDesc, name) + (kLuTfFieldNameChars + 7) / 8 * 16 <= sizeof(LuTfFieldDesc));
  for (; n < kLuTfFieldNameChars; n += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name + n));
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128()));
    if (zeros) {
      n += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(zeros))) / 2;
      break;
    }
  }
#else
  while (n < kLuTfFieldNameChars && name[n] != 0) ++n;
#endif
  return std::min(n + 1, kLuTfFieldNameChars);
}

inline void copyFieldDesc(LuTfFieldDesc* to, const LuTfFieldDesc& from) {
  if (to == &from) return;
  constexpr size_t kName = offsetof(LuTfFieldDesc, name);
  constexpr size_t kTail = offsetof(LuTfFieldDesc, converterCache);
  constexpr size_t kShort = 16;  // units of a short name, copied as one block
  auto* t = reinterpret_cast<unsigned char*>(to);
  const auto* f = reinterpret_cast<const unsigned char*>(&from);
  if (to->name[kShort - 1] == 0 && from.name[kShort - 1] == 0) {
    // Both names end within the block.
    std::memcpy(t, f, kName + kShort * sizeof(char16_t));
  } else {
    const size_t units = std::max(fieldNameUnits(to->name), fieldNameUnits(from.name));
    std::memcpy(t, f, kName + units * sizeof(char16_t));
  }
  std::memcpy(t + kTail, f + kTail, sizeof(LuTfFieldDesc) - kTail);
}

}  // namespace hcy
