// PC files of every type an upload reads, through the calls of the upload's record loop: the field
// table set, the read set up, the file opened, the header row checked, then every field of every
// record read, the rest of each record skipped, until the end of the data.
#include <algorithm>
#include <string>
#include <vector>

#include "hcytfutl/pc_file.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/settings.h"
#include "pcfiles/pc_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

namespace {

// The types an upload reads; the first byte of an input picks one.
constexpr uint16_t kTypes[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22};

bool isWorksheetType(uint16_t t) {
  return t == 9 || t == 10 || t == 11 || t == 13 || t == 15 || t == 16 || t == 17 || t == 19;
}

struct Column {
  uint16_t type;
  uint64_t length;
  uint16_t scale;
};

// The field table of a type, as the upload derives it from a host table of text, numbers and a date.
std::vector<LuTfFieldDesc> tableFor(uint16_t pcType) {
  std::vector<Column> columns;
  if (pcType == 21) {
    columns = {{kLuTfFieldUtf16, 20, 0}, {kLuTfFieldNumericUtf16, 16, 2}, {kLuTfFieldUtf16, 20, 0}};
  } else if (pcType == 2 || pcType == 4 || pcType == 6 || pcType == 8) {
    columns = {{kLuTfFieldChar, 10, 0}, {kLuTfFieldPacked, 5, 2}, {kLuTfFieldBinary, 4, 0}, {kLuTfFieldZoned, 7, 1}};
  } else {
    columns = {{kLuTfFieldChar, 10, 0}, {kLuTfFieldNumericText, 12, 2}, {kLuTfFieldChar, 10, 0}};
  }
  std::vector<LuTfFieldDesc> fields(columns.size());
  const char16_t* names[] = {u"NAME", u"PRICE", u"NOTE", u"CODE"};
  for (size_t i = 0; i < columns.size(); ++i) {
    fields[i].type = columns[i].type;
    fields[i].length = fields[i].valueLength = columns[i].length;
    fields[i].scale = columns[i].scale;
    std::u16string(names[i]).copy(fields[i].name, kLuTfFieldNameChars - 1);
  }
  return fields;
}

const char* extensionOf(uint16_t t) {
  switch (t) {
    case 5: return ".dif";
    case 22: return ".xml";
    case 9: case 10: case 11: case 15: case 16: return ".xls";
    case 13: case 17: case 19: return ".wks";
    default: return ".txt";
  }
}

std::string fileName(uint16_t t) { return "in" + std::to_string(t) + extensionOf(t); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  if (size == 0) return 0;
  const uint16_t type = kTypes[data[0] % std::size(kTypes)];
  const std::u16string path = fuzz::writeInput(fileName(type), data + 1, size - 1);
  fuzz::Reporter reporter;
  LuTfMessageReporter* r = reporter.get();
  std::vector<LuTfFieldDesc> table = tableFor(type);
  const auto count = static_cast<uint32_t>(table.size());
  auto* handle = new LuTfPcFileHandle{};
  handle->file.reportErrors = 1;
  path.copy(handle->pcFileName, std::min<size_t>(path.size(), kLuTfMaxPath - 1));
  LuTfSendRequest request;
  request.PCFileType = type;
  request.PCFile = path;
  bool ok = luTfPfcSetFDT(r, handle, type, table.data(), static_cast<int32_t>(count), u".") &&
            luTfPfcSendFileInit(r, handle, &request, table.data(), static_cast<int32_t>(count), u".", 65536);
  const bool opened = ok && luTfPfcOpen(r, handle, path.c_str());
  ok = opened;
  bool namesRow = false;
  ok = ok && luTfPfcCheckHeaderRow(r, handle, &namesRow, false);
  std::vector<char> value(kLuTfPcValueBuffer);
  uint32_t status = 0;
  auto read = [&](uint32_t index, uint32_t row, uint32_t mode) {
    LuTfFieldDesc pc{};
    status = 0;
    const bool got = luTfPfcReadField(r, handle, value.data(), &pc, &status, index, row, false, &request, mode);
    if (got && pc.valueLength > value.size()) fuzz::broken("a value longer than the buffer it was read into");
    return got;
  };
  if (ok && isWorksheetType(type)) {
    ok = luTfAllocNumericColumns(count);
    for (uint32_t i = 0; ok && i < count; ++i) ok = read(i, 1, i == 0 ? 0 : 2);
  }
  // Records until the end of the data; a file of many records is read far enough.
  for (uint32_t row = 1; ok && row <= 2000; ++row) {
    if (!read(0, row, row == 1 ? 1 : 2) || (status & kLuTfReadEndOfData)) break;
    for (uint32_t i = 1; ok && i < count && !(status & (kLuTfReadEndOfRecord | kLuTfReadEndOfData)); ++i)
      ok = read(i, row, 2);
    if (ok && !(status & (kLuTfReadEndOfRecord | kLuTfReadEndOfData))) ok = luTfPfcSkippExtraData(r, handle);
    if (status & kLuTfReadEndOfData) break;
  }
  if (opened) luTfPfcClose(r, handle, 1);
  luTfPfcFree(r, handle);
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  fuzz::setUp();
  // Every type written by a download of three rows; the first byte names the type again.
  const std::vector<std::vector<std::string>> textRows = {
      {"PEN", "1.50", "blue"}, {"INK, \"black\"", "-9.99", ""}, {"CAFE", "1234567.01", "x"}};
  for (size_t k = 0; k < std::size(kTypes); ++k) {
    const uint16_t type = kTypes[k];
    if (type == 18) continue;  // written by no download
    std::vector<LuTfFieldDesc> table = tableFor(type);
    fuzz::Reporter reporter;
    LuTfMessageReporter* r = reporter.get();
    auto* handle = new LuTfPcFileHandle{};
    LuTfReceiveRequest request;
    const std::string name = "seed" + fileName(type);
    bool ok = luTfPfcSetFDT(r, handle, type, table.data(), static_cast<int32_t>(table.size()), u".") &&
              luTfPfcReceiveFileInit(r, handle, &request, 0, 0, u".", 0) &&
              luTfPfcCreate(r, 0, handle, fuzz::libraryPath(name).c_str(), true) &&
              luTfPfcWriteFieldNames(r, handle, &request);
    for (uint32_t row = 0; ok && row < textRows.size(); ++row) {
      for (uint32_t i = 0; ok && i < table.size(); ++i) {
        LuTfFieldDesc d = table[i];
        std::string v;
        if (d.type == kLuTfFieldUtf16 || d.type == kLuTfFieldNumericUtf16) {
          for (char c : textRows[row][i % 3]) v += {c, '\0'};
        } else if (d.type == kLuTfFieldPacked) {
          v = std::string("\x00\x00\x01\x50\x0C", 5);
        } else if (d.type == kLuTfFieldBinary) {
          v = std::string("\x2A\x00\x00\x00", 4);
        } else if (d.type == kLuTfFieldZoned) {
          v = "0001234";
        } else {
          v = textRows[row][i % 3];
        }
        d.valueLength = v.size();
        ok = luTfPfcWriteField(r, handle, d, v.data(), i, row + 1, false, 0, false);  // row 0: the names
      }
    }
    luTfPfcClose(r, handle, 1);
    luTfPfcFree(r, handle);
    if (ok) fuzz::writeNative(folder + "/" + name, std::string(1, static_cast<char>(k)) +
                                                        fuzz::readNative(fuzz::nativePath(name)));
  }
}
