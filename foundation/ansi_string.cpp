/*
 * Implements conversion, trimming, appending and searching of narrow text on top of one
 * std::string. Null pointers are accepted: they give an empty text, append nothing or are not
 * found. Substr and Trimmed return new objects, whereas the assignment from a pointer, the Append
 * methods, ToUpper and Resize change the text in place and leave the two core words alone.
 */
#include "foundation/ansi_string.hpp"

#include <algorithm>
#include <cstring>

#include "platform/codepages.hpp"

LuTfAnsiString::LuTfAnsiString(const char* text) : text_(text ? text : "") {}

LuTfAnsiString::LuTfAnsiString(std::u16string_view wide) {
  if (!hcy::codePages().fromUtf16(hcy::kCpAcp, wide, &text_)) text_.clear();
}

LuTfAnsiString::LuTfAnsiString(char c) : text_(1, c) {}

LuTfAnsiString LuTfAnsiString::Substr(size_t position, size_t count) const {
  LuTfAnsiString out;
  // std::string::substr throws for a position behind the end; this test gives the empty text
  // instead.
  if (position < text_.size()) out.text_ = text_.substr(position, count);
  return out;
}

LuTfAnsiString LuTfAnsiString::Trimmed(uint32_t mode) const {
  LuTfAnsiString out(*this);
  if (mode > kTrimBoth) return out;
  std::string& t = out.text_;
  if (mode == kTrimEnd || mode == kTrimBoth) {
    const size_t last = t.find_last_not_of(' ');
    t.erase(last == npos ? 0 : last + 1);
  }
  // For an all-blank text the search gives npos, which min limits to the size, so everything goes.
  // With kTrimBoth, "  ab " first becomes "  ab" and then "ab".
  if (mode == kTrimStart || mode == kTrimBoth) t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
  return out;
}

LuTfAnsiString& LuTfAnsiString::operator=(const char* text) {
  text_ = text ? text : "";
  return *this;
}

LuTfAnsiString& LuTfAnsiString::Append(const char* text) {
  if (text) text_ += text;
  return *this;
}

LuTfAnsiString& LuTfAnsiString::Append(const LuTfAnsiString& other) {
  text_ += other.text_;
  return *this;
}

LuTfAnsiString& LuTfAnsiString::AppendFirstChar(const LuTfAnsiString& other) {
  if (!other.text_.empty()) text_ += other.text_.front();
  return *this;
}

size_t LuTfAnsiString::Find(const char* text) const { return text ? text_.find(text) : npos; }

size_t LuTfAnsiString::Find(const char* text, size_t count) const {
  if (!text) return npos;
  // The limit keeps the search from reading past the end of the given text when count is larger
  // than its length.
  return text_.find(text, 0, std::min(count, std::strlen(text)));
}

void LuTfAnsiString::ToUpper() {
  for (char& c : text_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
}

void LuTfAnsiString::Resize(size_t length) { text_.resize(length, ' '); }
