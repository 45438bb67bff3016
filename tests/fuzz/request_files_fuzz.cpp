// Request files of every kind as the transfer command opens a saved request: its kind and direction
// found from the name and the first line, then the file read into a request of that direction.
#include <string>

#include "hcytfutl/error.h"
#include "hcytfutl/request_files.h"
#include "hcytfutl/requests.h"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

namespace {

// The first byte of an input picks the file name's extension, which decides the first test made.
const char* const kExtensions[] = {".dtf", ".dtt", ".tto", ".tfr", ".rto", ".dt"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  if (size == 0) return 0;
  const std::string name = std::string("request") + kExtensions[data[0] % std::size(kExtensions)];
  const std::u16string path = fuzz::writeInput(name, data + 1, size - 1);
  fuzz::Reporter reporter;
  uint32_t direction = 0, kind = 0;
  luTfDetectRequestFile(path, &direction, &kind, reporter.get());
  try {
    if (direction == kLuTfDirectionUpload) {
      LuTfSendRequest request;
      luTfLoadRequestFile(path, direction, kind, &request, reporter.get());
    } else {
      LuTfReceiveRequest request;
      luTfLoadRequestFile(path, direction, kind, &request, reporter.get());
    }
  } catch (const LuTfError&) {
    // A file that cannot be read was reported; the caller goes on.
  }
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  fuzz::setUp();
  fuzz::Reporter reporter;
  LuTfReceiveRequest download;
  download.HostName = u"SYS1";
  download.PCFile = u"C:\\data\\out.csv";
  download.PCFileType = 12;
  download.sql.HostFile = u"SHOP/ITEMS";
  download.sql.Select = u"NAME, AMOUNT";
  download.sql.Where = u"AMOUNT > 10";
  if (luTfWriteDtfFile(reporter.get(), fuzz::libraryPath("seed.dtf").c_str(), &download, 1) == 0)
    fuzz::writeNative(folder + "/download.dtf", std::string(1, '\0') + fuzz::readNative(fuzz::nativePath("seed.dtf")));
  LuTfSendRequest upload;
  upload.HostName = u"SYS1";
  upload.PCFile = u"C:\\data\\in.csv";
  upload.HostFile = u"SHOP/ITEMS";
  upload.PCFileType = 12;
  if (luTfWriteDttFile(reporter.get(), fuzz::libraryPath("seed.dtt").c_str(), &upload, 1) == 0)
    fuzz::writeNative(folder + "/upload.dtt", std::string(1, '\1') + fuzz::readNative(fuzz::nativePath("seed.dtt")));
}
