#pragma once
// A fixed-size unsigned big integer for the exact conversions between decimal digits and binary
// floating point (BASIC float forms). Lives on the stack; never allocates.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hcy {

class FcvBigUint {
 public:
  // 7,168 bits: 2,048 decimal digits shifted left by the few hundred bits a mantissa needs.
  static constexpr size_t kLimbs = 224;

  FcvBigUint() = default;
  explicit FcvBigUint(uint64_t v) {
    limbs_[0] = static_cast<uint32_t>(v);
    limbs_[1] = static_cast<uint32_t>(v >> 32);
    used_ = limbs_[1] ? 2 : (limbs_[0] ? 1 : 0);
  }

  bool isZero() const { return used_ == 0; }
  bool overflowed() const { return overflow_; }

  void mulAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (size_t i = 0; i < used_; ++i) {
      const uint64_t t = static_cast<uint64_t>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) push(static_cast<uint32_t>(carry));
  }

  // Divides in place; returns the remainder.
  uint32_t divSmall(uint32_t divisor) {
    uint64_t rem = 0;
    for (size_t i = used_; i-- > 0;) {
      const uint64_t cur = (rem << 32) | limbs_[i];
      limbs_[i] = static_cast<uint32_t>(cur / divisor);
      rem = cur % divisor;
    }
    trim();
    return static_cast<uint32_t>(rem);
  }

  void shiftLeft(size_t bits) {
    if (isZero() || bits == 0) return;
    const size_t words = bits / 32, rest = bits % 32;
    if (used_ + words + 1 > kLimbs) {
      overflow_ = true;
      return;
    }
    if (rest) {
      limbs_[used_] = 0;
      for (size_t i = used_ + 1; i-- > 0;) {
        const uint32_t lower = i ? limbs_[i - 1] >> (32 - rest) : 0;
        limbs_[i] = (limbs_[i] << rest) | lower;
      }
      ++used_;
    }
    if (words) {
      std::memmove(limbs_ + words, limbs_, used_ * sizeof(uint32_t));
      std::memset(limbs_, 0, words * sizeof(uint32_t));
      used_ += words;
    }
    trim();
  }

  size_t bitLength() const {
    if (used_ == 0) return 0;
    return (used_ - 1) * 32 + (32 - __builtin_clz(limbs_[used_ - 1]));
  }

  bool bit(size_t index) const {
    const size_t w = index / 32;
    return w < used_ && ((limbs_[w] >> (index % 32)) & 1u);
  }

  // Bits [from, from + count) as a number (count <= 64).
  uint64_t bits(size_t from, size_t count) const {
    uint64_t v = 0;
    for (size_t k = count; k-- > 0;) v = (v << 1) | (bit(from + k) ? 1u : 0u);
    return v;
  }

  bool anyBelow(size_t index) const {
    const size_t w = index / 32;
    for (size_t i = 0; i < w && i < used_; ++i)
      if (limbs_[i]) return true;
    if (w < used_ && index % 32) return (limbs_[w] & ((1u << (index % 32)) - 1)) != 0;
    return false;
  }

  // Decimal digits (0 to 9, most significant first) into out; returns their count (0 for zero).
  size_t toDecimal(uint8_t* out, size_t capacity) const {
    FcvBigUint t = *this;
    uint8_t reversed[kLimbs * 10];
    size_t n = 0;
    while (!t.isZero() && n + 9 <= sizeof reversed) {
      uint32_t chunk = t.divSmall(1000000000u);
      const bool last = t.isZero();
      for (int k = 0; k < 9 && (!last || chunk); ++k) {
        reversed[n++] = static_cast<uint8_t>(chunk % 10);
        chunk /= 10;
      }
    }
    if (n > capacity) return 0;
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
  }

 private:
  void push(uint32_t limb) {
    if (used_ == kLimbs) {
      overflow_ = true;
      return;
    }
    limbs_[used_++] = limb;
  }
  void trim() {
    while (used_ && limbs_[used_ - 1] == 0) --used_;
  }

  uint32_t limbs_[kLimbs] = {};
  size_t used_ = 0;
  bool overflow_ = false;
};

}  // namespace hcy
