/*
 * Copies, assigns and compares a transfer column by its name, kind, length and nullability; a
 * field added to the class must join all three, or copies would lose it and unequal columns would
 * match.
 */
#include "hcytfutl/column.h"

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
