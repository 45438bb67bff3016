// The copy command of the display window: the selected rows to the clipboard as tab-separated UTF-16
// text, as the comma-separated image and, where the worksheet image is built in, as a BIFF3 worksheet.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text.hpp"
#include "hcytfutl/field_desc.h"
#include "pcfiles/formats/delimited.hpp"
#include "platform/ui.hpp"
#include "transfer/display_window.hpp"

#include "pcfiles/formats/biff_clip.hpp"

namespace {

// The images take a cell as text or as a number text. The window's cells are UTF-16 texts whatever
// the column's type, so they are described by what they hold: character columns as UTF-16 text,
// every other column as a number text (a cell that holds no number stays text in the images).
bool textColumn(uint32_t type) {
  switch (type) {
    case kLuTfFieldChar:
    case kLuTfFieldBinaryData:
    case kLuTfFieldHostChar:
    case kLuTfFieldHostChar13:
    case kLuTfFieldHostChar14:
    case kLuTfFieldHostChar15:
    case kLuTfFieldHostGraphic:
    case kLuTfFieldUtf16:
      return true;
    default:
      return false;
  }
}

// The comma-separated image reads a number text as bytes, the worksheet image as UTF-16 units: either
// way its length is the count of characters.
LuTfFieldDesc cellDescription(uint32_t type, size_t chars) {
  LuTfFieldDesc field{};
  field.nullIndicator = 0;
  if (textColumn(type)) {
    field.type = kLuTfFieldUtf16;
    field.length = field.valueLength = chars * 2;
  } else {
    field.type = kLuTfFieldNumericText;
    field.length = field.valueLength = chars;
  }
  return field;
}

// A block of global memory holding the bytes; 0 when memory runs out.
hcy::GlobalHandle globalCopy(const std::vector<uint8_t>& bytes, uint64_t size) {
  hcy::Ui& ui = hcy::ui();
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes.size()));
  const hcy::GlobalHandle memory = ui.globalAlloc(hcy::kGmemMoveable | hcy::kGmemDdeShare, n);
  if (!memory) return 0;
  if (void* p = ui.globalLock(memory)) {
    if (n) std::memcpy(p, bytes.data(), n);
    ui.globalUnlock(memory);
    return memory;
  }
  ui.globalFree(memory);
  return 0;
}

}  // namespace

void luTfDisplayCopy(hcy::WindowHandle dialog) {
  hcy::Ui& ui = hcy::ui();
  const LuTfDisplayCopySource source = luTfDisplayCopySource(dialog);
  const uint32_t columns = source.columnCount;

  // The selected rows in list order, and the size of their text.
  std::vector<const LuTfDisplayRow*> rows;
  const int32_t count = ui.listItemCount(source.list);
  uint64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ui.listItemState(source.list, i, hcy::kLvisSelected)) continue;
    hcy::ListViewItem item;
    if (!ui.listItem(source.list, i, &item) || !item.param) continue;
    const auto* row = reinterpret_cast<const LuTfDisplayRow*>(item.param);
    rows.push_back(row);
    for (const std::u16string& cell : *row) sum += cell.size() + 1;
    sum += 2;
  }
  const uint64_t lineSize = rows.empty() ? 0 : sum - 2;

  const hcy::GlobalHandle textBlock = ui.globalAlloc(hcy::kGmemMoveable | hcy::kGmemDdeShare, sum * 2 + 2);
  if (!textBlock) return;
  auto* text = static_cast<char16_t*>(ui.globalLock(textBlock));
  if (!text) {
    ui.globalFree(textBlock);
    return;
  }

  LuTfCsvClipState* csv = nullptr;
  hcy::CsvClipMemory csvData;
  hcy::setCsvClipDisplayedColumns(columns);
  luTfCsvClipBegin(reinterpret_cast<void*>(dialog), lineSize, &csv, &csvData);
  const char16_t decimal = source.decimalSeparator && *source.decimalSeparator ? *source.decimalSeparator : u'.';
  luTfCsvClipSetDecimalChar(reinterpret_cast<void*>(dialog), csv, decimal);
  LuTfBiffClipState* biff = nullptr;
  hcy::BiffClipMemory biffData;
  luTfBiffClipBegin(reinterpret_cast<void*>(dialog), &biff, &biffData, columns);
  luTfBiffClipSetDecimalChar(reinterpret_cast<void*>(dialog), biff, static_cast<uint8_t>(decimal & 0xFF));

  size_t at = 0;
  for (uint32_t r = 0; r < rows.size(); ++r) {
    const LuTfDisplayRow& row = *rows[r];
    for (uint32_t c = 0; c < row.size(); ++c) {
      const std::u16string& cell = row[c];
      std::memcpy(text + at, cell.data(), cell.size() * sizeof(char16_t));
      at += cell.size();
      if (c + 1 >= columns) {
        text[at++] = u'\r';
        text[at++] = u'\n';
      } else {
        text[at++] = u'\t';
      }
      const uint32_t type = c < source.columnTypes->size() ? (*source.columnTypes)[c] : uint32_t{kLuTfFieldUtf16};
      const LuTfFieldDesc wide = cellDescription(type, cell.size());
      luTfBiffClipAddCell(dialog, biff, &biffData, wide, cell.c_str(), static_cast<uint16_t>(c), r);
      if (wide.type == kLuTfFieldUtf16) {
        luTfCsvClipAddCell(dialog, csv, &csvData, wide, cell.c_str(), c, r);
      } else {
        const std::string number = hcy::narrowAscii(cell);
        luTfCsvClipAddCell(dialog, csv, &csvData, cellDescription(type, number.size()), number.c_str(), c, r);
      }
    }
  }
  text[at] = 0;
  ui.globalUnlock(textBlock);

  uint64_t csvSize = 0;
  luTfCsvClipEnd(reinterpret_cast<void*>(dialog), csv, &csvData, &csvSize);
  luTfCsvClipFree(reinterpret_cast<void*>(dialog), &csv);
  uint64_t biffSize = 0;
  luTfBiffClipEnd(dialog, biff, &biffData, &biffSize);
  luTfBiffClipFree(reinterpret_cast<void*>(dialog), &biff, nullptr);

  if (!ui.openClipboard(dialog)) {
    ui.globalFree(textBlock);
    return;
  }
  ui.emptyClipboard();
  const uint32_t csvFormat = ui.registerClipboardFormat(hcy::kCsvClipFormat);
  if (const hcy::GlobalHandle block = globalCopy(csvData.block, csvSize)) {
    if (!ui.setClipboardData(csvFormat, block)) ui.globalFree(block);
  }
  const uint32_t biffFormat = ui.registerClipboardFormat(hcy::kBiffClipFormat);
  if (const hcy::GlobalHandle block = globalCopy(biffData.block, biffSize)) {
    if (!ui.setClipboardData(biffFormat, block)) ui.globalFree(block);
  }
  if (!ui.setClipboardData(hcy::kCfUnicodeText, textBlock)) ui.globalFree(textBlock);
  ui.closeClipboard();
}
