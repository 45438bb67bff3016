#pragma once
// A UTF-8 text handed out into a caller's buffer, as the C interfaces give their texts.
#include <cstddef>
#include <cstring>
#include <string>

// Writes up to capacity bytes ended by a zero, cut before a character, never inside one; returns the
// length of the whole text, so that a call with capacity 0 tells the size to allocate.
inline size_t hcyCopyUtf8Out(const std::string& bytes, char* utf8, size_t capacity) {
  if (utf8 && capacity > 0) {
    size_t n = bytes.size() < capacity ? bytes.size() : capacity - 1;
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
    std::memcpy(utf8, bytes.data(), n);
    utf8[n] = 0;
  }
  return bytes.size();
}
