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
  // The record of a failure that was reported before it was thrown: class 2, every other word 0 and no
  // texts, so that it names no message.
  static LuTfError Reported() {
    LuTfError e(0, std::u16string(), 0);
    e.second_ = 0;
    return e;
  }

  uint32_t SecondWord() const { return second_; }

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
[[noreturn]] HCY_EXPORT void luTfThrowError(uint32_t code, const std::u16string& library, uint32_t messageId);
