#pragma once
// A spreadsheet application held in memory: one workbook with one active sheet of cells (value and
// number format), its selection, reference style and protection, and a main window of the ui layer.
// It answers the members of the object model the library invokes; programs and tests read and set the
// cells directly, see every put, and can make a member fail.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/spreadsheet.hpp"
#include "platform/ui.hpp"

namespace hcy {

// A cell address, 1-based.
struct CellRef {
  uint32_t row = 0;
  uint32_t column = 0;
  bool operator<(const CellRef& o) const { return std::pair(row, column) < std::pair(o.row, o.column); }
};

// A rectangle of cells, corners included.
struct CellRect {
  CellRef first;
  CellRef last;
};

// Parses "B7", "$B$7" or "R7C2" (without regard to case); false for anything else.
bool parseCellName(std::u16string_view name, CellRef* out);

// One put into a range's Value or NumberFormat, as it arrived.
struct SheetPut {
  int32_t member = 0;  // dispid::kValue or dispid::kNumberFormat
  CellRect range;
  Variant value;
};

// What the objects of one application share.
struct SheetState {
  mutable std::mutex mutex;
  uint32_t maxRows = 65536;
  uint32_t maxColumns = 256;
  std::map<CellRef, std::pair<Variant, std::u16string>> cells;
  CellRect selection{{1, 1}, {1, 1}};
  int32_t referenceStyle = kReferenceA1;
  bool protectContents = false;
  std::optional<bool> allowEdit;
  Variant mergeCells = Variant::fromBool(false);
  std::vector<int32_t> failing;
  std::vector<SheetPut> puts;
  WindowHandle window = kNoWindow;
  std::atomic<int> live{0};
  bool fails(int32_t member) const;
};

class MemoryApplication {
 public:
  // Sheet limits follow the version: 256 x 65,536 below 12, else 16,384 x 1,048,576.
  explicit MemoryApplication(uint32_t version);
  ~MemoryApplication();
  MemoryApplication(const MemoryApplication&) = delete;
  MemoryApplication& operator=(const MemoryApplication&) = delete;

  // The application object (one new reference for the caller).
  Dispatch* application();
  WindowHandle window() const { return window_; }
  uint32_t version() const { return version_; }

  Variant cell(uint32_t row, uint32_t column) const;
  std::u16string numberFormat(uint32_t row, uint32_t column) const;
  void setCell(uint32_t row, uint32_t column, Variant value, std::u16string format = u"General");
  void setSelection(CellRect selection) { state_->selection = selection; }
  void setReferenceStyle(int32_t style) { state_->referenceStyle = style; }
  void setProtectContents(bool on) { state_->protectContents = on; }
  // Whether ranges know AllowEdit at all, and its value.
  void setAllowEdit(std::optional<bool> value) { state_->allowEdit = value; }
  void setMergeCells(Variant value) { state_->mergeCells = std::move(value); }
  // Every later Invoke of the member fails with E_FAIL (on any object).
  void failMember(int32_t member) { state_->failing.push_back(member); }
  std::vector<SheetPut> puts() const;
  // The number of application, sheet, range and collection objects alive (references not given back).
  int liveObjects() const;

  using State = SheetState;

 private:
  uint32_t version_;
  WindowHandle window_ = kNoWindow;
  std::shared_ptr<State> state_;
  Dispatch* application_ = nullptr;
};



}  // namespace hcy
