#pragma once
// LuTfError: the error record that the library throws to its caller (by value; the library never
// catches it): the FDF text writer's field check and the request-file loader throw it.
#include <cstdint>
#include <string>

#include "hcytfutl/export.h"

class HCY_EXPORT LuTfError {
 public:
  // Class 2 (error), the second word 1, the code, the message library and the message id.
  LuTfError(uint32_t code, const std::u16string& library, uint32_t messageId);

  uint32_t MessageClass() const { return messageClass_; }
  uint32_t Code() const { return code_; }
  const std::u16string& Library() const { return library_; }
  uint32_t MessageId() const { return messageId_; }
  const std::u16string& Text1() const { return text1_; }
  const std::u16string& Text2() const { return text2_; }

 private:
  uint32_t messageClass_;
  uint32_t second_;
  uint32_t code_;
  std::u16string library_;
  uint32_t messageId_;
  std::u16string text1_;
  std::u16string text2_;
  uint32_t last_;
};

// Throws a LuTfError.
[[noreturn]] void luTfThrowError(uint32_t code, const std::u16string& library, uint32_t messageId);
