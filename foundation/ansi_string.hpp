#pragma once
// The narrow text in which names pass to the core library: bytes of the ANSI code page (or plain ASCII),
// with two words that travel with the text to the core library and that this library never reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class LuTfAnsiString {
 public:
  static constexpr size_t npos = std::string::npos;

  // Modes of Trimmed.
  static constexpr uint32_t kTrimStart = 0;
  static constexpr uint32_t kTrimEnd = 1;
  static constexpr uint32_t kTrimBoth = 2;

  LuTfAnsiString(const char* text = nullptr);  // null gives the empty text
  // Converted with the ANSI code page; a failed conversion gives the empty text.
  explicit LuTfAnsiString(std::u16string_view wide);
  explicit LuTfAnsiString(char c);
  LuTfAnsiString(const LuTfAnsiString&) = default;
  LuTfAnsiString& operator=(const LuTfAnsiString&) = default;
  ~LuTfAnsiString() = default;

  const std::string& Text() const { return text_; }
  const char* CStr() const { return text_.c_str(); }
  size_t Length() const { return text_.size(); }
  uint32_t CoreWord1() const { return word1_; }
  uint32_t CoreWord2() const { return word2_; }

  // `count` bytes from `position` (fewer at the end of the text; none behind it).
  LuTfAnsiString Substr(size_t position, size_t count) const;
  // A copy without ' ' at the start (kTrimStart), the end (kTrimEnd) or both (kTrimBoth); other modes
  // give an unchanged copy.
  LuTfAnsiString Trimmed(uint32_t mode) const;

  LuTfAnsiString& operator=(const char* text);
  LuTfAnsiString& Append(const char* text);
  LuTfAnsiString& Append(const LuTfAnsiString& other);
  LuTfAnsiString& AppendFirstChar(const LuTfAnsiString& other);
  // Position of `text` (or of its first `count` bytes) from position 0; npos when absent.
  size_t Find(const char* text) const;
  size_t Find(const char* text, size_t count) const;
  // 'a'-'z' become upper case (no other byte changes, whatever the process locale).
  void ToUpper();
  // Fills with ' ' or cuts to `length` bytes.
  void Resize(size_t length);

 private:
  std::string text_;
  uint32_t word1_ = 0;
  uint32_t word2_ = 1;
};
