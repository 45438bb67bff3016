/*
 * Declares free functions, an abstract class and a struct derived from it; the one function body
 * is Inline().
 */
#pragma once
// Declarations of every form the public headers use, for the test of declarations.py.
#include <string>
#include <string_view>
#include <vector>

#include "hcytfutl/export.h"

namespace hcy {
// Stays an incomplete type here, which is enough for the pointer that inSpace() takes.
class Hidden;
}

/* a C comment with a ; and a { */
HCY_API int probeFree(const char16_t* text = u"a;{", int count = 3);
HCY_EXPORT void probeOverload(int value);
HCY_EXPORT void probeOverload(std::u16string_view value, std::vector<std::u16string>* out);
[[noreturn]] HCY_EXPORT void probeNoReturn(const std::u16string& text);

namespace probe {
HCY_API int inSpace(hcy::Hidden* hidden);
}

class HCY_EXPORT ProbeBase {
 public:
  static constexpr int kLimit = 4;
  ProbeBase();
  explicit ProbeBase(int value, std::u16string_view name = {});
  // Also rules out copy construction of ProbeRecord, which can still be copied by its own
  // operator=.
  ProbeBase(const ProbeBase&) = delete;
  virtual ~ProbeBase();
  virtual bool Run(int rows) = 0;
  virtual int Count() const;
  static ProbeBase* Make();
  bool operator==(const ProbeBase& other) const;
  int Inline() const { return value_ + Helper(); }

 protected:
  int Guarded(int a);

 private:
  // Private, yet Inline() calls it from code compiled into callers, so its symbol must be linkable
  // from there.
  int Helper() const;
  int value_ = 0;
  int braces_[2] = {0, 1};
};

struct HCY_EXPORT ProbeRecord : ProbeBase {
  std::u16string name = u"x";
  ProbeRecord();
  ~ProbeRecord() override;
  bool Run(int rows) override;
  ProbeRecord& operator=(const ProbeRecord& other);
};
