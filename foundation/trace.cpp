/*
 * Hands trace records to the core library's trace object: function entry and exit through scopes,
 * and single lines assembled piece by piece. A scope asks whether tracing is on at both ends, so a
 * switch during the call can leave one record without its partner. A line asks once, when
 * constructed, and collects its text until End or the destructor passes it on. IsOn is also the
 * null check for the trace object, which is why the scopes call it before using Core.
 */
#include "foundation/trace.hpp"

#include <charconv>

#include "foundation/text.hpp"
#include "platform/core.hpp"

LuTfTraceObject::LuTfTraceObject(uint32_t kind)
    : kind_(kind), trace_(hcy::core().createTrace(u"Halcyra", u"Data Transfer", kind)) {}

// Defaulted here rather than in the header, which only declares TraceObject; unique_ptr needs the
// complete type to delete it.
LuTfTraceObject::~LuTfTraceObject() = default;

bool LuTfTraceObject::IsOn() const {
  return trace_ && trace_->isOn();
}

bool luTfTracing(const LuTfTraceObject& trace) {
  return trace.IsOn();
}

LuTfTraceScope::LuTfTraceScope(const char* function, LuTfTraceObject& trace)
    : trace_(trace), resultKind_(0), result_(nullptr), function_(function ? function : "") {
  if (trace_.IsOn()) trace_.Core()->entry(function_);
}

// Only the address of the result is kept and the destructor reads it, so the variable must be
// declared before the scope. The function name is viewed, not copied, and must live as long.
LuTfTraceScope::LuTfTraceScope(const char* function, const int32_t* result, LuTfTraceObject& trace)
    : trace_(trace), resultKind_(1), result_(result), function_(function ? function : "") {
  if (trace_.IsOn()) trace_.Core()->entry(function_);
}

LuTfTraceScope::LuTfTraceScope(const char* function, const uint32_t* result, LuTfTraceObject& trace)
    : trace_(trace), resultKind_(3), result_(result), function_(function ? function : "") {
  if (trace_.IsOn()) trace_.Core()->entry(function_);
}

LuTfTraceScope::LuTfTraceScope(const char* function, const bool* result, LuTfTraceObject& trace)
    : trace_(trace), resultKind_(2), result_(result), function_(function ? function : "") {
  if (trace_.IsOn()) trace_.Core()->entry(function_);
}

LuTfTraceScope::~LuTfTraceScope() {
  if (!trace_.IsOn()) return;
  std::string result;
  if (resultKind_ == 1 && result_) result = "rc=" + hcy::decimal(*static_cast<const int32_t*>(result_));
  if (resultKind_ == 3 && result_)
    result = "rc=" + hcy::decimalUnsigned(*static_cast<const uint32_t*>(result_));
  if (resultKind_ == 2 && result_) result = *static_cast<const bool*>(result_) ? "rc=true" : "rc=false";
  trace_.Core()->exit(function_, result);
}

LuTfTraceLine::LuTfTraceLine(LuTfTraceObject& trace) : trace_(trace), on_(trace.IsOn()) {}

LuTfTraceLine::~LuTfTraceLine() {
  End();
}

void LuTfTraceLine::End() {
  if (!on_) return;
  // Cleared before writing, so the destructor after an explicit End writes nothing more and later
  // appends are dropped.
  on_ = false;
  if (auto* core = trace_.Core()) core->line(text_);
}

LuTfTraceLine& LuTfTraceLine::operator<<(std::string_view narrow) {
  if (on_) text_ += hcy::fromUtf8(narrow);
  return *this;
}

LuTfTraceLine& LuTfTraceLine::operator<<(std::u16string_view wide) {
  if (on_) text_ += wide;
  return *this;
}

LuTfTraceLine& LuTfTraceLine::Signed(int64_t value) {
  if (on_) text_ += hcy::widen(hcy::decimal(value));
  return *this;
}

LuTfTraceLine& LuTfTraceLine::Unsigned(uint64_t value) {
  if (on_) text_ += hcy::widen(hcy::decimalUnsigned(value));
  return *this;
}

LuTfTraceLine& LuTfTraceLine::operator<<(double value) {
  if (!on_) return *this;
  char buf[32];
  // Without a precision to_chars gives the shortest digits that read back as the same value, which
  // fit easily in 32 characters.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  text_ += hcy::widen(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  return *this;
}

LuTfTraceLine& LuTfTraceLine::operator<<(const LuTfHex& hex) {
  // A null pointer with a nonzero length adds nothing instead of being read.
  if (!on_ || (!hex.data && hex.size)) return *this;
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (size_t i = 0; i < hex.size; ++i) {
    if (i) text_ += u' ';
    text_ += kDigits[hex.data[i] >> 4];
    text_ += kDigits[hex.data[i] & 0xF];
  }
  return *this;
}
