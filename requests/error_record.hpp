#pragma once
// The error record kept in a request's error list.
#include <cstdint>
#include <string>

class LuTfError {
 public:
  LuTfError(uint32_t code, std::u16string library, uint32_t messageId)
      : code_(code), library_(std::move(library)), messageId_(messageId) {}

 private:
  uint32_t messageClass_ = 2;
  uint32_t second_ = 1;
  uint32_t code_;
  std::u16string library_;
  uint32_t messageId_;
  std::u16string text1_, text2_;
  uint32_t last_ = 0;
};
