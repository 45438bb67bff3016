/*
 * Simulates a spreadsheet program's automation objects in memory, with cells kept in a map instead
 * of a real workbook. The application object hands out sheets and ranges, and a range hands out
 * row and column collections; all of them share one state object, so a value put through one range
 * is seen by the next. A member call first asks whether that member is set to fail, then checks
 * the kind of access and its arguments, and locks the state where it reads or writes cells and
 * settings. Puts made through ranges are also logged, and a count of live objects lets a caller
 * find references that were not released.
 */
#include "services/spreadsheet/memory_application.hpp"

#include <algorithm>
#include <atomic>

namespace hcy {

namespace {

// Members known by name only.
constexpr int32_t kAllowEdit = 0x7E4;
constexpr int32_t kProtectContents = 0x124;

// Only the ASCII letters a to z change; any other character passes through, so name matching does
// not depend on the locale.
char16_t upper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Digits from `i`; false when there are none or the number is out of range.
bool number(std::u16string_view s, size_t* i, uint32_t* out) {
  // 64 bits leave room for one digit too many: v is at most 4294967295 before each step, so v * 10
  // + 9 cannot wrap before the range test. "4294967296" is refused at its last digit.
  uint64_t v = 0;
  const size_t start = *i;
  while (*i < s.size() && isDigit(s[*i])) {
    v = v * 10 + static_cast<uint64_t>(s[(*i)++] - u'0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  // Zero is refused as well, because rows and columns count from 1.
  return *i > start && v > 0;
}

using State = MemoryApplication::State;

// The cell, made with the general number format when it was not there.
std::pair<Variant, std::u16string>& cellAt(State& state, CellRef at) {
  // Only writers come through here. Reads use find instead, so looking at an untouched cell does
  // not add it to the map.
  auto it = state.cells.find(at);
  if (it == state.cells.end()) it = state.cells.emplace(at, std::pair(Variant{}, std::u16string(u"General"))).first;
  return it->second;
}

// Base of the objects handed to callers: it counts references and keeps the shared state alive, so
// an object still held by a caller stays usable after the MemoryApplication that made it is gone.
class Object : public Dispatch {
 public:
  explicit Object(std::shared_ptr<State> state) : state_(std::move(state)) { ++state_->live; }
  ~Object() override { --state_->live; }
  uint32_t addRef() override { return ++refs_; }
  uint32_t release() override {
    // The count is kept in a local because the object, and refs_ with it, no longer exists after
    // the delete.
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HResult idOfName(std::u16string_view, int32_t*) override { return kDispEMemberNotFound; }

 protected:
  std::shared_ptr<State> state_;

 private:
  // Starts at 1 for whoever called new; handOut passes that reference on without adding another.
  std::atomic<uint32_t> refs_{1};
};

// The kind is a set of flags, so a call that combines property get with another flag still counts
// as a get.
bool gets(uint16_t kind) {
  return (kind & kDispatchPropertyGet) != 0;
}

// A new object handed out in a variant (which takes over the one reference it was made with).
Variant handOut(Dispatch* object) {
  Variant v;
  v.type = VarType::Dispatch;
  v.object = object;
  return v;
}

// The count is fixed when the range hands the collection out; the collection holds no link back to
// the range.
class Collection : public Object {
 public:
  Collection(std::shared_ptr<State> state, uint32_t count) : Object(std::move(state)), count_(count) {}
  HResult invoke(int32_t member, uint16_t kind, const std::vector<Variant>&, bool, Variant* result) override {
    if (state_->fails(member)) return kEFail;
    if (member != dispid::kCount || !gets(kind)) return kDispEMemberNotFound;
    *result = Variant::fromInteger(count_);
    return kSOk;
  }

 private:
  uint32_t count_;
};

class Sheet : public Object {
 public:
  using Object::Object;
  HResult invoke(int32_t member, uint16_t kind, const std::vector<Variant>&, bool, Variant* result) override {
    if (state_->fails(member)) return kEFail;
    if (member != kProtectContents || !gets(kind)) return kDispEMemberNotFound;
    std::lock_guard lock(state_->mutex);
    *result = Variant::fromBool(state_->protectContents);
    return kSOk;
  }
  HResult idOfName(std::u16string_view name, int32_t* member) override {
    std::u16string n;
    for (char16_t c : name) n += upper(c);
    if (n != u"PROTECTCONTENTS") return kDispEMemberNotFound;
    *member = kProtectContents;
    return kSOk;
  }
};

class Range : public Object {
 public:
  Range(std::shared_ptr<State> state, CellRect rect) : Object(std::move(state)), rect_(rect) {}

  HResult invoke(int32_t member, uint16_t kind, const std::vector<Variant>& arguments, bool namedPut,
                 Variant* result) override {
    if (state_->fails(member)) return kEFail;
    const bool put = (kind & kDispatchPropertyPut) != 0;
    // A put must carry its new value as one named argument; anything else is refused before the
    // state is touched.
    if (put && (!namedPut || arguments.size() != 1)) return kDispEBadParamCount;
    // Both corners belong to the range, hence the + 1: rows 2 to 4 make 3 rows.
    const uint32_t rows = rect_.last.row - rect_.first.row + 1;
    const uint32_t columns = rect_.last.column - rect_.first.column + 1;
    std::lock_guard lock(state_->mutex);
    switch (member) {
      case dispid::kValue:
        if (put) return putValue(arguments[0]);
        *result = valueOf();
        return kSOk;
      case dispid::kNumberFormat:
        if (put) {
          // Checked before the loops, so a value of the wrong type changes no cell and logs no
          // put.
          if (arguments[0].type != VarType::Bstr) return kDispETypeMismatch;
          for (uint32_t r = rect_.first.row; r <= rect_.last.row; ++r)
            for (uint32_t c = rect_.first.column; c <= rect_.last.column; ++c)
              cellAt(*state_, {r, c}).second = arguments[0].text;
          state_->puts.push_back({member, rect_, arguments[0]});
          return kSOk;
        }
        *result = Variant::fromText(formatOf(rect_.first));
        return kSOk;
      case dispid::kMergeCells:
        if (!gets(kind)) return kDispEMemberNotFound;
        *result = state_->mergeCells;
        return kSOk;
      case dispid::kRow:
        *result = Variant::fromInteger(rect_.first.row);
        return kSOk;
      case dispid::kColumn:
        *result = Variant::fromInteger(rect_.first.column);
        return kSOk;
      case dispid::kRows:
        *result = handOut(new Collection(state_, rows));
        return kSOk;
      case dispid::kColumns:
        *result = handOut(new Collection(state_, columns));
        return kSOk;
      case kAllowEdit:
        // The member exists only while allowEdit holds a value; idOfName applies the same test, so
        // looking up the name and calling the member agree.
        if (!state_->allowEdit) return kDispEMemberNotFound;
        *result = Variant::fromBool(*state_->allowEdit);
        return kSOk;
      default:
        return kDispEMemberNotFound;
    }
  }

  HResult idOfName(std::u16string_view name, int32_t* member) override {
    std::u16string n;
    for (char16_t c : name) n += upper(c);
    std::lock_guard lock(state_->mutex);
    if (n != u"ALLOWEDIT" || !state_->allowEdit) return kDispEMemberNotFound;
    *member = kAllowEdit;
    return kSOk;
  }

 private:
  // For a range of several cells the caller passes the top left one, so mixed formats are not
  // reported.
  std::u16string formatOf(CellRef at) const {
    auto it = state_->cells.find(at);
    return it == state_->cells.end() ? u"General" : it->second.second;
  }
  Variant cellValue(CellRef at) const {
    auto it = state_->cells.find(at);
    return it == state_->cells.end() ? Variant{} : it->second.first;
  }
  // One cell gives its bare value and a larger range gives a two-dimensional array, row by row:
  // A1:B2 yields A1, B1, A2, B2. putValue reads arrays in the same order, so a value read this way
  // can be put back into a range of the same size.
  Variant valueOf() const {
    if (rect_.first.row == rect_.last.row && rect_.first.column == rect_.last.column) return cellValue(rect_.first);
    auto array = std::make_shared<VariantArray>();
    array->dimensions = 2;
    array->rows = rect_.last.row - rect_.first.row + 1;
    array->columns = rect_.last.column - rect_.first.column + 1;
    for (uint32_t r = rect_.first.row; r <= rect_.last.row; ++r)
      for (uint32_t c = rect_.first.column; c <= rect_.last.column; ++c) array->elements.push_back(cellValue({r, c}));
    Variant v;
    v.type = VarType::Array;
    v.array = std::move(array);
    return v;
  }
  // An array fills the range from its top left corner as far as both reach; a single value fills
  // every cell.
  HResult putValue(const Variant& value) {
    if (value.type == VarType::Array) {
      if (!value.array) return kDispETypeMismatch;
      const VariantArray& a = *value.array;
      // A one-dimensional array counts as a single row, whatever its rows field says.
      const uint32_t rows = a.dimensions == 1 ? 1 : a.rows;
      // This keeps the index r * a.columns + c inside elements. For example, a 2 by 2 array put
      // into a range of 3 rows and 1 column passes, writes the first column of its two rows and
      // leaves the third cell as it was.
      if (static_cast<size_t>(rows) * a.columns != a.elements.size()) return kDispETypeMismatch;
      for (uint32_t r = 0; r < rows && rect_.first.row + r <= rect_.last.row; ++r)
        for (uint32_t c = 0; c < a.columns && rect_.first.column + c <= rect_.last.column; ++c)
          cellAt(*state_, {rect_.first.row + r, rect_.first.column + c}).first = a.elements[r * a.columns + c];
    } else {
      for (uint32_t r = rect_.first.row; r <= rect_.last.row; ++r)
        for (uint32_t c = rect_.first.column; c <= rect_.last.column; ++c) cellAt(*state_, {r, c}).first = value;
    }
    // The log keeps the value as it was given, including array elements that fell outside the
    // range.
    state_->puts.push_back({dispid::kValue, rect_, value});
    return kSOk;
  }

  CellRect rect_;
};

class Application : public Object {
 public:
  using Object::Object;
  HResult invoke(int32_t member, uint16_t kind, const std::vector<Variant>& arguments, bool,
                 Variant* result) override {
    if (state_->fails(member)) return kEFail;
    if (!gets(kind)) return kDispEMemberNotFound;
    switch (member) {
      case dispid::kSelection: {
        // The range gets its own copy of the selection's corners, so a later change of selection
        // does not move it.
        std::lock_guard lock(state_->mutex);
        *result = handOut(new Range(state_, state_->selection));
        return kSOk;
      }
      case dispid::kActiveSheet:
        *result = handOut(new Sheet(state_));
        return kSOk;
      case dispid::kRange: {
        if (arguments.empty() || arguments.size() > 2) return kDispEBadParamCount;
        CellRef a, b;
        for (const Variant& v : arguments)
          if (v.type != VarType::Bstr) return kDispETypeMismatch;
        if (!parseCellName(arguments[0].text, &a)) return kEFail;
        // With a single name both corners are the same cell.
        b = a;
        if (arguments.size() == 2 && !parseCellName(arguments[1].text, &b)) return kEFail;
        std::lock_guard lock(state_->mutex);
        // parseCellName knows nothing of the sheet's size, so the limits are applied here, to the
        // larger row and column of the two corners.
        if (std::max(a.row, b.row) > state_->maxRows || std::max(a.column, b.column) > state_->maxColumns)
          return kEFail;
        // The corners may come in any order: "C5" and "A2" give rows 2 to 5 and columns 1 to 3.
        // The size calculations in Range rely on first not being past last.
        const CellRect rect{{std::min(a.row, b.row), std::min(a.column, b.column)},
                            {std::max(a.row, b.row), std::max(a.column, b.column)}};
        *result = handOut(new Range(state_, rect));
        return kSOk;
      }
      case dispid::kReferenceStyle: {
        std::lock_guard lock(state_->mutex);
        *result = Variant::fromInteger(state_->referenceStyle);
        return kSOk;
      }
      case dispid::kHwnd:
        *result = Variant::fromInteger(static_cast<int32_t>(state_->window));
        return kSOk;
      default:
        return kDispEMemberNotFound;
    }
  }
};

}  // namespace

bool parseCellName(std::u16string_view name, CellRef* out) {
  size_t i = 0;
  if (name.size() > 1 && upper(name[0]) == u'R' && isDigit(name[1])) {
    // R1C1 form.
    uint32_t row = 0, column = 0;
    i = 1;
    if (!number(name, &i, &row) || i >= name.size() || upper(name[i]) != u'C') return false;
    ++i;
    // The whole name must be used up: "R2C3" gives row 2, column 3, while "R2C3:R4C5" is refused
    // at the colon.
    if (!number(name, &i, &column) || i != name.size()) return false;
    *out = {row, column};
    return true;
  }
  // A dollar sign before the letters or before the digits is skipped, so "$B$3" and "B3" name the
  // same cell.
  if (i < name.size() && name[i] == u'$') ++i;
  uint64_t column = 0;
  const size_t lettersAt = i;
  while (i < name.size() && upper(name[i]) >= u'A' && upper(name[i]) <= u'Z') {
    // Letters are digits from 1 to 26 with no zero: "AB" is 1 * 26 + 2 = 28, and "XFD" is 16384.
    column = column * 26 + static_cast<uint64_t>(upper(name[i++]) - u'A' + 1);
    // Three letters at most keep the column at 18278 or below, so the later narrowing to 32 bits
    // loses nothing.
    if (i - lettersAt > 3) return false;
  }
  if (i == lettersAt) return false;
  if (i < name.size() && name[i] == u'$') ++i;
  uint32_t row = 0;
  if (!number(name, &i, &row) || i != name.size()) return false;
  *out = {row, static_cast<uint32_t>(column)};
  return true;
}

bool SheetState::fails(int32_t member) const {
  // Takes and releases the mutex itself, which is why the invoke methods call it before they lock.
  std::lock_guard lock(mutex);
  return std::find(failing.begin(), failing.end(), member) != failing.end();
}

MemoryApplication::MemoryApplication(uint32_t version) : version_(version), state_(std::make_shared<State>()) {
  // Earlier versions keep the limits that the state starts with.
  if (version >= 12) {
    state_->maxRows = 1048576;
    state_->maxColumns = 16384;
  }
  window_ = ui().createWindow(u"Spreadsheet", nullptr);
  state_->window = window_;
  // The reference made here belongs to this MemoryApplication and is given up in its destructor.
  application_ = new Application(state_);
}

MemoryApplication::~MemoryApplication() {
  // Drops only the owner's reference. If a caller still holds one, the application object and the
  // shared state live on until that is released.
  application_->release();
  if (window_ != kNoWindow) ui().destroyWindow(window_);
}

Dispatch* MemoryApplication::application() {
  // The added reference is the caller's, who must release it.
  application_->addRef();
  return application_;
}

Variant MemoryApplication::cell(uint32_t row, uint32_t column) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->cells.find({row, column});
  return it == state_->cells.end() ? Variant{} : it->second.first;
}

std::u16string MemoryApplication::numberFormat(uint32_t row, uint32_t column) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->cells.find({row, column});
  return it == state_->cells.end() ? u"General" : it->second.second;
}

void MemoryApplication::setCell(uint32_t row, uint32_t column, Variant value, std::u16string format) {
  // Writes the cell directly, without an entry in puts, so contents prepared this way do not mix
  // with the puts made through ranges.
  std::lock_guard lock(state_->mutex);
  state_->cells[{row, column}] = {std::move(value), std::move(format)};
}

std::vector<SheetPut> MemoryApplication::puts() const {
  // The lock covers the copying, so the caller gets a list that later puts do not change.
  std::lock_guard lock(state_->mutex);
  return state_->puts;
}

int MemoryApplication::liveObjects() const {
  return state_->live;
}

namespace {

// Applications started through the service stay until their last reference goes.
class StartedApplications : public Spreadsheets {
 public:
  Dispatch* startApplication(uint32_t version) override {
    std::lock_guard lock(mutex_);
    // The vector owns the new application and this class removes no entry, so it lasts as long as
    // the service. The pointer returned carries a separate reference for the caller.
    apps_.push_back(std::make_unique<MemoryApplication>(version));
    return apps_.back()->application();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<MemoryApplication>> apps_;
};

}  // namespace

}  // namespace hcy

hcy::Spreadsheets& hcy::ServiceTraits<hcy::Spreadsheets>::defaultInstance() {
  // Made on the first request; the language ensures that threads arriving together still get one
  // instance.
  static hcy::StartedApplications instance;
  return instance;
}
