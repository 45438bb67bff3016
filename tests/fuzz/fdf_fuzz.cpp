// File descriptions of both forms as an upload reads them into the PC file's field table; a table
// read is written back in both forms, and each must read again into the same number of fields.
#include <string>

#include "hcytfutl/fdf.h"
#include "hcytfutl/requests.h"
#include "pcfiles/pc_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

namespace {

// Holds plain values taken from a handle, so two descriptions can still be compared once the
// second handle is freed.
struct Read {
  bool ok = false;
  uint16_t type = 0;
  int32_t fields = 0;
};

// The caller owns the handle only when the read succeeded and kept was given. In every other case
// it is freed here and *kept stays as it was, so check ok first.
Read readDescription(const std::u16string& path, LuTfPcFileHandle** kept = nullptr) {
  fuzz::Reporter reporter;
  auto* handle = new LuTfPcFileHandle{};
  LuTfFormatOptions options;
  options.SetDefaults();
  Read r;
  r.ok = luTfPfcSetFDTbyFDF(reporter.get(), handle, &r.type, &options, path.c_str(), u".");
  r.fields = handle->fieldCount();
  if (r.ok && kept) {
    *kept = handle;
  } else {
    luTfPfcFree(reporter.get(), handle);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  LuTfPcFileHandle* handle = nullptr;
  const Read first = readDescription(fuzz::writeInput("in.fdf", data, size), &handle);
  if (!first.ok) return 0;
  for (uint32_t form : {1u, 2u}) {
    fuzz::Reporter reporter;
    LuTfFormatOptions options;
    options.SetDefaults();
    const std::u16string again = fuzz::libraryPath(form == 1 ? "again-ini.fdf" : "again-line.fdf");
    if (!luTfPfcCreateFDF(reporter.get(), handle, &options, again.c_str(), form)) continue;
    const Read second = readDescription(again);
    // Only the number of fields is compared: a description read as 3 fields must give 3 again from
    // each form that could be written, whatever their names or types.
    if (!second.ok || second.fields != first.fields) fuzz::broken("a written description does not read back");
  }
  // The reporter of the first read ended inside readDescription, so the handle is freed without
  // one.
  luTfPfcFree(nullptr, handle);
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  fuzz::setUp();
  int n = 0;
  // Three types in two forms give at most six seeds, seed1.fdf to seed6.fdf. The number goes up
  // before the write, so a form that fails leaves a gap.
  for (uint16_t pcType : {kLuTfPcText, kLuTfPcDelimited, kLuTfPcBiff8}) {
    std::vector<LuTfFieldDesc> fields(3);
    const uint16_t types[] = {kLuTfFieldChar, kLuTfFieldNumericText, kLuTfFieldPacked};
    const char16_t* names[] = {u"NAME", u"AMOUNT", u"CODE"};
    for (size_t i = 0; i < fields.size(); ++i) {
      fields[i].type = types[i];
      fields[i].length = fields[i].valueLength = 10;
      fields[i].scale = i == 1 ? 2 : 0;
      // copy adds no terminator; the limit leaves the last unit of the name untouched.
      std::u16string(names[i]).copy(fields[i].name, kLuTfFieldNameChars - 1);
    }
    fuzz::Reporter reporter;
    auto* handle = new LuTfPcFileHandle{};
    LuTfFormatOptions options;
    options.SetDefaults();
    if (luTfPfcSetFDT(reporter.get(), handle, pcType, fields.data(), 3, u".")) {
      for (uint32_t form : {1u, 2u}) {
        const std::string name = "seed" + std::to_string(++n) + ".fdf";
        if (luTfPfcCreateFDF(reporter.get(), handle, &options, fuzz::libraryPath(name).c_str(), form))
          fuzz::writeNative(folder + "/" + name, fuzz::readNative(fuzz::nativePath(name)));
      }
    }
    luTfPfcFree(reporter.get(), handle);
  }
}
