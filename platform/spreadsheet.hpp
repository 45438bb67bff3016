#pragma once
// The spreadsheet application as an automation server: objects reached only through Invoke with
// dispatch identifiers (and GetIDsOfNames for members known by name), values passed as variants. The
// library is handed the application object by its caller; the service starts one for programs and
// tests that have no application of their own.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/service.hpp"

namespace hcy {

// Result codes of Invoke (HRESULT values).
using HResult = int32_t;
inline constexpr HResult kSOk = 0;
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kDispEMemberNotFound = static_cast<HResult>(0x80020003);
inline constexpr HResult kDispEBadParamCount = static_cast<HResult>(0x8002000E);
inline constexpr HResult kDispETypeMismatch = static_cast<HResult>(0x80020005);

// Invoke kinds.
inline constexpr uint16_t kDispatchMethod = 0x1;
inline constexpr uint16_t kDispatchPropertyGet = 0x2;
inline constexpr uint16_t kDispatchPropertyPut = 0x4;
inline constexpr int32_t kDispIdPropertyPut = -3;

// Dispatch identifiers of the application's object model that the library uses.
namespace dispid {
inline constexpr int32_t kValue = 6;
inline constexpr int32_t kCount = 118;
inline constexpr int32_t kSelection = 147;
inline constexpr int32_t kNumberFormat = 193;
inline constexpr int32_t kRange = 197;
inline constexpr int32_t kMergeCells = 208;
inline constexpr int32_t kColumn = 240;
inline constexpr int32_t kColumns = 241;
inline constexpr int32_t kRow = 257;
inline constexpr int32_t kRows = 258;
inline constexpr int32_t kActiveSheet = 307;
inline constexpr int32_t kReferenceStyle = 380;
inline constexpr int32_t kHwnd = 1950;
}  // namespace dispid

// Reference styles.
inline constexpr int32_t kReferenceA1 = 1;
inline constexpr int32_t kReferenceR1C1 = -4150;

// Variant types.
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  I2 = 2,
  I4 = 3,
  R8 = 5,
  Cy = 6,    // currency: a 64-bit integer scaled by 10,000
  Date = 7,  // a serial day number
  Bstr = 8,
  Dispatch = 9,
  Bool = 11,
  Array = 0x200C,  // an array of variants
};
inline constexpr int16_t kVariantTrue = -1;

class Dispatch;
struct Variant;

// An array of variants with one or two dimensions, indexes from 1. Two dimensions are rows x columns;
// elements are kept row after row.
struct VariantArray {
  uint32_t dimensions = 1;
  uint32_t rows = 1;
  uint32_t columns = 0;
  std::vector<Variant> elements;
};

// The object reference counts of an automation object.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;  // the object is gone when this returns 0
  // Arguments in their positional order (the first argument first); for a put the value is the last
  // argument and `namedPut` is true (the named argument DISPID_PROPERTYPUT).
  virtual HResult invoke(int32_t member, uint16_t kind, const std::vector<Variant>& arguments, bool namedPut,
                         Variant* result) = 0;
  // GetIDsOfNames for one name, without regard to case; kDispEMemberNotFound when unknown.
  virtual HResult idOfName(std::u16string_view name, int32_t* member) = 0;
};

// A variant. A Dispatch value holds a reference of its own (taken on copy, given up on destruction).
struct Variant {
  VarType type = VarType::Empty;
  int64_t integer = 0;  // I2, I4, Bool (0 or -1), Cy
  double real = 0;      // R8, Date
  std::u16string text;  // Bstr
  Dispatch* object = nullptr;
  std::shared_ptr<VariantArray> array;

  Variant() = default;
  ~Variant() { clear(); }
  Variant(const Variant& other) { *this = other; }
  Variant(Variant&& other) noexcept { *this = std::move(other); }
  Variant& operator=(const Variant& other) {
    if (this == &other) return *this;
    if (other.object) other.object->addRef();
    clear();
    type = other.type;
    integer = other.integer;
    real = other.real;
    text = other.text;
    object = other.object;
    array = other.array ? std::make_shared<VariantArray>(*other.array) : nullptr;
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this == &other) return *this;
    clear();
    type = other.type;
    integer = other.integer;
    real = other.real;
    text = std::move(other.text);
    object = std::exchange(other.object, nullptr);
    array = std::move(other.array);
    other.type = VarType::Empty;
    return *this;
  }
  // VariantClear: back to empty, the reference given up.
  void clear() {
    if (object) std::exchange(object, nullptr)->release();
    type = VarType::Empty;
    integer = 0;
    real = 0;
    text.clear();
    array.reset();
  }

  static Variant fromReal(double v, VarType t = VarType::R8) {
    Variant x;
    x.type = t;
    x.real = v;
    return x;
  }
  static Variant fromInteger(int64_t v, VarType t = VarType::I4) {
    Variant x;
    x.type = t;
    x.integer = v;
    return x;
  }
  static Variant fromBool(bool v) { return fromInteger(v ? kVariantTrue : 0, VarType::Bool); }
  static Variant fromText(std::u16string v) {
    Variant x;
    x.type = VarType::Bstr;
    x.text = std::move(v);
    return x;
  }
  // Takes a new reference on the object.
  static Variant fromObject(Dispatch* d) {
    Variant x;
    x.type = VarType::Dispatch;
    x.object = d;
    if (d) d->addRef();
    return x;
  }
};

// Starts applications of the spreadsheet for callers without one.
class Spreadsheets {
 public:
  virtual ~Spreadsheets() = default;
  // A running application of the given version with one workbook and its active sheet; the caller
  // holds one reference. Null when none can be started.
  virtual Dispatch* startApplication(uint32_t version) = 0;
};
HCY_DECLARE_SERVICE(Spreadsheets);
inline Spreadsheets& spreadsheets() {
  return service<Spreadsheets>();
}

}  // namespace hcy
