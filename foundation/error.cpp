/*
 * Builds the error object with fixed values for all but code, library and message id, and throws
 * it by value, so luTfThrowError does not return.
 */
#include "hcytfutl/error.h"

LuTfError::LuTfError(uint32_t code, const std::u16string& library, uint32_t messageId)
    : messageClass_(2), second_(1), code_(code), library_(library), messageId_(messageId), last_(0) {}

void luTfThrowError(uint32_t code, const std::u16string& library, uint32_t messageId) {
  throw LuTfError(code, library, messageId);
}
