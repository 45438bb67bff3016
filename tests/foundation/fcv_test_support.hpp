/*
 * Lets a test feed the luTfFcv converter from decimal or hex text and read the outcome back as
 * text. A Converter first takes a source value, either through luTfFcvSetField (load, loadText) or
 * written straight into the converter's state (hold, holdRaw). After that, convert looks up the
 * function for the source and target types and run applies it and settles the converter. The
 * results are then read from the same state: the data buffer up to the current field's
 * valueLength, the digit form, and the warning word w, which each new source clears.
 */
#pragma once
// Small helpers for the field converter tests: field descriptions, a converter with its warning word,
// and readable forms of the digit form and of byte values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/fcv_converter.hpp"

namespace fcvtest {

using Bytes = std::vector<uint8_t>;

inline LuTfFieldDesc field(uint16_t type, uint64_t length, uint16_t scale = 0, uint16_t precision = 0,
                           uint32_t flags = 0) {
  // Starts from all zeros, so members not set below are 0. The value is taken to fill the field;
  // callers with a shorter value change valueLength afterwards.
  LuTfFieldDesc f{};
  f.type = type;
  f.length = length;
  f.valueLength = length;
  f.scale = scale;
  f.precision = precision;
  f.flags = flags;
  f.isFloat = (type == kLuTfFieldFloat4 || type == kLuTfFieldFloat8) ? 1 : 0;
  return f;
}

inline std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
inline std::string hex(const Bytes& b) {
  return hex(b.data(), b.size());
}

// Collects hex digits in pairs and skips any other character, so the output of hex reads back. An
// odd last digit yields no byte: "12 3" gives just 0x12.
inline Bytes bytesOf(const std::string& hexText) {
  Bytes out;
  int hi = -1;
  for (char c : hexText) {
    int v = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// "-456.78" for the digit form (digits as loaded, leading zeros kept).
inline std::string bcdText(const LuTfFcvBcd& b) {
  std::string s = b.negative ? "-" : "";
  // Needs fractionDigits to be no larger than digitCount, as the subtraction is unsigned. With
  // equal counts the text starts with the point, as in ".78".
  const unsigned intDigits = b.digitCount - b.fractionDigits;
  for (unsigned i = 0; i < intDigits; ++i) s += static_cast<char>('0' + b.digits[i]);
  if (b.fractionDigits) {
    s += '.';
    for (unsigned i = intDigits; i < b.digitCount; ++i) s += static_cast<char>('0' + b.digits[i]);
  }
  return s;
}

// The reverse of bcdText: "-456.78" gives the digits 4 5 6 7 8, a digitCount of 5, fractionDigits
// of 2 and the negative mark. Characters are not checked, so the text may hold just digits, one
// leading minus and a point, and no more digits than the array has room for.
inline LuTfFcvBcd bcdOf(const std::string& text) {
  LuTfFcvBcd b{};
  b.holds = 1;
  size_t i = 0;
  if (text[0] == '-') {
    b.negative = 1;
    i = 1;
  }
  bool frac = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      frac = true;
      continue;
    }
    b.digits[b.digitCount++] = static_cast<uint8_t>(text[i] - '0');
    if (frac) ++b.fractionDigits;
  }
  return b;
}

struct Converter {
  LuTfFcvConverterPtr c;
  LuTfFcvWarnings w{};
  uint8_t consoleWarning = 0;

  explicit Converter(uint16_t sourcePc = 0, uint16_t targetPc = 1, uint32_t length = 512,
                     const char* point = ".", uint32_t width = 1, uint8_t upload = 0, uint32_t fileOps = 0,
                     bool setFlags = false)
      : c(luTfFcvAlloc(nullptr, sourcePc, targetPc, length, point, fileOps, setFlags, width, upload)) {}

  bool load(const LuTfFieldDesc& f, const Bytes& data, uint8_t raw = 1) {
    w = {};
    return luTfFcvSetField(nullptr, c.get(), &f, data.data(), 0, 0, &w, 0x0C, &consoleWarning, raw);
  }
  bool loadText(const LuTfFieldDesc& base, const std::string& text, uint8_t raw = 1) {
    LuTfFieldDesc f = base;
    f.valueLength = text.size();
    return load(f, Bytes(text.begin(), text.end()), raw);
  }
  // Converts without reporting: the warning word keeps what the conversion set.
  bool convert(LuTfFieldDesc* target) {
    // The held digit form takes part in the choice, so hold and holdRaw can lead to different
    // functions for the same pair of types. False from here means that there is no function for
    // the pair, or that the function itself returned false.
    auto fn = luTfFcvSelectConverter(c->current.type, target->type, c->bcd.holds != 0);
    if (!fn) return false;
    return run(fn, target);
  }
  // The current field is the target's description afterwards, as luTfFcvGetField gives it.
  bool run(LuTfFcvFunction fn, LuTfFieldDesc* target) {
    const bool done = fn(c.get(), &w, target);
    // Runs after a failed conversion too, which is why the result is kept first.
    luTfFcvSettle(c.get());
    return done;
  }
  void hold(const std::string& decimal, uint16_t sourceType = kLuTfFieldPacked) {
    // Sets the digit form without going through luTfFcvSetField and leaves the data buffer as it
    // was, so value and text mean nothing until a conversion has run.
    c->bcd = bcdOf(decimal);
    c->current = field(sourceType, 8);
    c->adoptedFrom = nullptr;
    c->adoptPending = 0;
    w = {};
  }
  void holdRaw(const LuTfFieldDesc& f, const Bytes& data) {
    c->current = f;
    c->current.valueLength = data.size();
    std::memcpy(c->data.get(), data.data(), data.size());
    // Puts a terminator behind the value, so the buffer must have room for one byte more than the
    // data.
    c->data[data.size()] = 0;
    // Marks the digit form as empty, so that convert chooses by the raw bytes and not by digits
    // left from an earlier value.
    c->bcd.holds = 0;
    c->adoptedFrom = nullptr;
    c->adoptPending = 0;
    w = {};
  }
  Bytes value() const { return Bytes(c->data.get(), c->data.get() + c->current.valueLength); }
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(c->data.get()), c->current.valueLength);
  }
  std::string bcd() const { return bcdText(c->bcd); }
};

}  // namespace fcvtest
