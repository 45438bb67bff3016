#pragma once
// Addresses to compare with what hcyGetProcByOrdinal gives: functions and non-virtual member functions.
#include <cstring>

#include "hcytfutl/attach.h"

namespace hcy::test {

// The code address of a non-virtual member function (the first word of its pointer-to-member).
template <class M>
const void* memberAddress(M member) {
  const void* code = nullptr;
  static_assert(sizeof(M) >= sizeof(code));
  std::memcpy(&code, &member, sizeof code);
  return code;
}

template <class F>
const void* functionAddress(F* f) {
  return reinterpret_cast<const void*>(f);
}

}  // namespace hcy::test
