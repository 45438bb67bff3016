#pragma once
// BIFF5/7 workbooks through the PC-file layer: downloads written to real files in a temporary folder,
// the workbook stream read back through the compound-file service and walked record by record, and the
// outside readers (python3-xlrd, ssconvert) run on the same files.
#include <optional>
#include <string>
#include <vector>

#include "pcfiles/formats/biff5.hpp"
#include "platform/storage.hpp"
#include "tests/pcfiles/pc_file_fixture.hpp"

namespace pctest {

using Value = std::optional<std::string>;  // nullopt: a null value
using Rows = std::vector<std::vector<Value>>;

inline std::string f8(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
inline std::string f4(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

struct BiffRec {
  size_t offset;
  uint16_t type;
  std::string body;
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(uint8_t(body[at]) | (uint8_t(body[at + 1]) << 8)); }
  uint32_t u32(size_t at) const { return u16(at) | (uint32_t{u16(at + 2)} << 16); }
};

// The records of a stream, up to its end or its 0xFF padding.
inline std::vector<BiffRec> biffRecords(const std::string& s) {
  std::vector<BiffRec> out;
  size_t at = 0;
  while (at + 4 <= s.size()) {
    const uint16_t type = static_cast<uint16_t>(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
    const uint16_t length = static_cast<uint16_t>(uint8_t(s[at + 2]) | (uint8_t(s[at + 3]) << 8));
    if (type == 0xFFFF || at + 4 + length > s.size()) break;
    out.push_back({at, type, s.substr(at + 4, length)});
    at += 4 + length;
  }
  return out;
}

// A python3 that has xlrd.
inline std::string pythonWithXlrd() {
  for (const char* py : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(py) + " -c 'import xlrd' >/dev/null 2>&1").c_str()) == 0) return py;
  return {};
}

// How a test download is made.
struct Options {
  uint32_t convType = 0;
  uint32_t showWarnings = 0;
  bool decFloatAsText = false;
  std::vector<uint32_t> newSheetBefore;  // rows before which a new worksheet begins
  LuTfMessageReporter* reporter = nullptr;
  Options& conv(uint32_t v) { convType = v; return *this; }
  Options& warnings(uint32_t v) { showWarnings = v; return *this; }
  Options& decFloatText() { decFloatAsText = true; return *this; }
  Options& sheetsBefore(std::vector<uint32_t> v) { newSheetBefore = std::move(v); return *this; }
  Options& by(LuTfMessageReporter* r) { reporter = r; return *this; }
};

class BiffTest : public PcFileTest {
 protected:
  // A download through the layer; false when any step failed (the file is closed and the handle freed
  // either way).
  bool writeBook(const char* name, uint16_t type, const std::vector<Field>& fields, const Rows& rows,
                 const Options& o = Options()) {
    LuTfMessageReporter* r = o.reporter ? o.reporter : api.get();
    LuTfPcFileHandle* h = handle(type, fields);
    LuTfReceiveRequest request;
    request.ConvType = o.convType;
    request.properties.ShowWarnings = o.showWarnings;
    request.PCFile = path(name);
    r->SetWarningOption(o.showWarnings);
    bool ok = luTfPfcReceiveFileInit(r, h, &request, 0, 0, u".", 0) && luTfPfcCreate(r, 0, h, path(name).c_str(), true);
    for (uint32_t row = 0; ok && row < rows.size(); ++row) {
      if (std::find(o.newSheetBefore.begin(), o.newSheetBefore.end(), row) != o.newSheetBefore.end())
        ok = dynamic_cast<LuTfBiffFile&>(*h->format).NewSheet();
      for (uint32_t i = 0; ok && i < rows[row].size(); ++i) {
        LuTfFieldDesc d = desc(fields[i]);
        const Value& v = rows[row][i];
        d.nullIndicator = v ? 0 : 1;
        d.valueLength = v ? v->size() : 0;
        ok = luTfPfcWriteField(r, h, d, v ? v->data() : "", i, row, false, 0, o.decFloatAsText);
      }
    }
    ok = luTfPfcClose(r, h, 1) && ok;
    luTfPfcFree(r, h);
    return ok;
  }

  std::string stream(const char* name, std::u16string_view stream = u"Book") {
    std::unique_ptr<hcy::CompoundFile> file;
    std::unique_ptr<hcy::StorageStream> s;
    if (!hcy::succeeded(hcy::storage().openStorage(path(name), hcy::kStgmRead, &file)) ||
        !hcy::succeeded(file->openStream(stream, hcy::kStgmRead, &s)))
      return {};
    std::string out(static_cast<size_t>(s->size()), '\0');
    uint32_t got = 0;
    s->read(out.data(), static_cast<uint32_t>(out.size()), &got);
    out.resize(got);
    return out;
  }

  // xlrd's reading: one line per sheet "sheet <name> <rows> <cols>", then per cell
  // "<r>,<c> <ctype> <repr(value)> <format string>". Empty when xlrd is missing.
  std::string xlrd(const char* name) {
    const std::string py = pythonWithXlrd();
    if (py.empty()) return {};
    put("read.py",
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=open('/dev/null', 'w'))\n"
        "print('version', b.biff_version, 'codepage', b.codepage)\n"
        "for s in b.sheets():\n"
        "    print('sheet', s.name, s.nrows, s.ncols)\n"
        "    for r in range(s.nrows):\n"
        "        for c in range(s.ncols):\n"
        "            x = s.cell(r, c)\n"
        "            if x.ctype == 0: continue\n"
        "            f = b.format_map[b.xf_list[x.xf_index].format_key].format_str\n"
        "            print('%d,%d %d %r %s' % (r, c, x.ctype, x.value, f))\n");
    return run(py + " " + dir.native("read.py") + " " + dir.native(name) + " 2>&1");
  }
};

}  // namespace pctest
