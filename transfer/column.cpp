#include "hcytfutl/column.h"

LuTfColumn::LuTfColumn() = default;

LuTfColumn::LuTfColumn(const LuTfColumn& source)
    : name_(source.name_), kind_(source.kind_), length_(source.length_), nullable_(source.nullable_) {}

LuTfColumn& LuTfColumn::operator=(const LuTfColumn& source) {
  if (this != &source) {
    name_ = source.name_;
    kind_ = source.kind_;
    length_ = source.length_;
    nullable_ = source.nullable_;
  }
  return *this;
}

LuTfColumn::~LuTfColumn() = default;

bool LuTfColumn::operator==(const LuTfColumn& other) const {
  return name_ == other.name_ && kind_ == other.kind_ && length_ == other.length_ &&
         nullable_ == other.nullable_;
}

uint32_t LuTfColumn::GetName(std::u16string& name) const {
  name = name_;
  return 0;
}
uint32_t LuTfColumn::SetName(std::u16string_view name) {
  name_.assign(name);
  return 0;
}
uint32_t LuTfColumn::GetKind(uint32_t& kind) const {
  kind = kind_;
  return 0;
}
uint32_t LuTfColumn::SetKind(uint32_t kind) {
  kind_ = kind;
  return 0;
}
uint32_t LuTfColumn::GetLength(uint32_t& length) const {
  length = length_;
  return 0;
}
uint32_t LuTfColumn::SetLength(uint32_t length) {
  length_ = length;
  return 0;
}
uint32_t LuTfColumn::GetNullable(uint8_t& nullable) const {
  nullable = nullable_;
  return 0;
}
uint32_t LuTfColumn::SetNullable(uint8_t nullable) {
  nullable_ = nullable;
  return 0;
}
