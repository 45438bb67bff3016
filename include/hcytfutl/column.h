#pragma once
// LuTfColumn: the description of one column of the API result table (hcytfutl/api_result_table.h):
// its name, whether it holds numbers or texts, a length and a nullable flag. The table keeps length
// and nullable for the caller and does not interpret them.
#include <cstdint>
#include <string>
#include <string_view>

#include "hcytfutl/export.h"

// Kinds of a column.
inline constexpr uint32_t kLuTfColumnNumber = 0;  // cells hold doubles
inline constexpr uint32_t kLuTfColumnText = 1;    // cells hold narrow texts

class HCY_EXPORT LuTfColumn {
 public:
  // Empty name, kind 0 (numbers), length 0, not nullable. Made in the caller's code, with the exported
  // table of virtual functions.
  LuTfColumn() = default;
  // Copies name, kind, length and nullable; the second text starts empty.
  LuTfColumn(const LuTfColumn& source);
  // Copies name, kind, length and nullable; the second text is left as it is.
  LuTfColumn& operator=(const LuTfColumn& source);
  virtual ~LuTfColumn();

  // Equal names (exactly) and equal kind, length and nullable; the second text does not count.
  bool operator==(const LuTfColumn& other) const;

  // Each returns 0.
  uint32_t GetName(std::u16string& name) const {
    name = name_;
    return 0;
  }
  uint32_t SetName(std::u16string_view name) {
    name_.assign(name);
    return 0;
  }
  uint32_t GetKind(uint32_t& kind) const {
    kind = kind_;
    return 0;
  }
  uint32_t SetKind(uint32_t kind) {
    kind_ = kind;
    return 0;
  }
  uint32_t GetLength(uint32_t& length) const {
    length = length_;
    return 0;
  }
  uint32_t SetLength(uint32_t length) {
    length_ = length;
    return 0;
  }
  uint32_t GetNullable(uint8_t& nullable) const {
    nullable = nullable_;
    return 0;
  }
  uint32_t SetNullable(uint8_t nullable) {
    nullable_ = nullable;
    return 0;
  }

  // The kind without an out argument, as the table's checks read it.
  uint32_t Kind() const { return kind_; }

 private:
  std::u16string name_;
  std::u16string secondText_;  // always empty: never copied, assigned or compared
  uint32_t kind_ = kLuTfColumnNumber;
  uint32_t length_ = 0;
  uint8_t nullable_ = 0;
};
