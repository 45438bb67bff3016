#pragma once
// Trace: the library's two trace objects of the core library (the main one, kind 128, and the second
// one, kind 200, exported as data), function scopes that write entry and exit records, and trace lines
// built from texts, numbers and hexadecimal dumps. Everything is written only while tracing is on; a
// line checks once, when it starts.
//
//   LuTfTraceScope scope("luTfRcsOpen", &rc);            // entry now, exit with rc on every way out
//   if (luTfTracing()) LuTfTraceLine() << "CreateFile: " << name << " rc=" << code;
//   LuTfTraceLine(luTfSecondTrace) << "Field: " << index << " data: " << LuTfHex(data, length);
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hcytfutl/export.h"

namespace hcy {
class TraceObject;
}

// A trace object of the core library, made for product "Halcyra", component "Data Transfer".
class HCY_EXPORT LuTfTraceObject {
 public:
  explicit LuTfTraceObject(uint32_t kind);
  ~LuTfTraceObject();
  LuTfTraceObject(const LuTfTraceObject&) = delete;
  LuTfTraceObject& operator=(const LuTfTraceObject&) = delete;

  uint32_t Kind() const { return kind_; }
  bool IsOn() const;
  hcy::TraceObject* Core() const { return trace_.get(); }

 private:
  uint32_t kind_;
  std::unique_ptr<hcy::TraceObject> trace_;
};

inline constexpr uint32_t kLuTfMainTraceKind = 128;
inline constexpr uint32_t kLuTfSecondTraceKind = 200;

// The main trace object (every trace scope) and the second one (exported, ordinal 1550).
extern LuTfTraceObject luTfMainTrace;
extern HCY_EXPORT LuTfTraceObject luTfSecondTrace;

// Whether tracing is on for the object.
bool luTfTracing(const LuTfTraceObject& trace = luTfMainTrace);

// Entry and exit records of a function. The result, when given, is read at the exit: a 32-bit code
// (written "rc=<n>") or a boolean ("rc=true").
class LuTfTraceScope {
 public:
  explicit LuTfTraceScope(const char* function, LuTfTraceObject& trace = luTfMainTrace);
  LuTfTraceScope(const char* function, const int32_t* result, LuTfTraceObject& trace = luTfMainTrace);
  LuTfTraceScope(const char* function, const uint32_t* result, LuTfTraceObject& trace = luTfMainTrace);
  LuTfTraceScope(const char* function, const bool* result, LuTfTraceObject& trace = luTfMainTrace);
  ~LuTfTraceScope();
  LuTfTraceScope(const LuTfTraceScope&) = delete;
  LuTfTraceScope& operator=(const LuTfTraceScope&) = delete;

 private:
  LuTfTraceObject& trace_;
  uint32_t resultKind_;  // 0 none, 1 32-bit integer, 2 boolean, 3 unsigned 32-bit integer
  const void* result_;
  std::string_view function_;
};

// A hexadecimal dump of bytes for a trace line: "40 F1 F2".
struct LuTfHex {
  LuTfHex(const void* bytes, size_t length) : data(static_cast<const uint8_t*>(bytes)), size(length) {}
  const uint8_t* data;
  size_t size;
};

// One trace line; written when End is called or the line goes out of scope.
class LuTfTraceLine {
 public:
  explicit LuTfTraceLine(LuTfTraceObject& trace = luTfMainTrace);
  ~LuTfTraceLine();
  LuTfTraceLine(const LuTfTraceLine&) = delete;
  LuTfTraceLine& operator=(const LuTfTraceLine&) = delete;

  bool On() const { return on_; }
  LuTfTraceLine& operator<<(std::string_view narrow);  // ASCII or UTF-8
  LuTfTraceLine& operator<<(const char* narrow) { return *this << std::string_view(narrow ? narrow : ""); }
  LuTfTraceLine& operator<<(std::u16string_view wide);
  LuTfTraceLine& operator<<(const char16_t* wide) { return *this << std::u16string_view(wide ? wide : u""); }
  LuTfTraceLine& operator<<(const std::string& narrow) { return *this << std::string_view(narrow); }
  LuTfTraceLine& operator<<(const std::u16string& wide) { return *this << std::u16string_view(wide); }
  LuTfTraceLine& operator<<(char c) { return *this << std::string_view(&c, 1); }
  LuTfTraceLine& operator<<(bool value) { return *this << (value ? "true" : "false"); }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>) LuTfTraceLine&
  operator<<(T value) {
    if constexpr (std::is_signed_v<T>)
      return Signed(static_cast<int64_t>(value));
    else
      return Unsigned(static_cast<uint64_t>(value));
  }
  LuTfTraceLine& operator<<(double value);
  LuTfTraceLine& operator<<(const LuTfHex& hex);
  // Writes the line now; later appends are ignored.
  void End();

 private:
  LuTfTraceLine& Signed(int64_t value);
  LuTfTraceLine& Unsigned(uint64_t value);

  LuTfTraceObject& trace_;
  bool on_;
  std::u16string text_;
};
