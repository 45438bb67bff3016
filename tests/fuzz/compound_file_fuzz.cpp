// Compound files as the workbook readers open them: the file opened for reading, its workbook streams
// read whole, a name that is not there looked up.
#include <cstring>
#include <string>

#include "platform/storage.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

namespace {

HResult readWhole(CompoundFile& file, std::u16string_view name) {
  std::unique_ptr<StorageStream> s;
  const HResult hr = file.openStream(name, kStgmRead | kStgmShareExclusive, &s);
  if (!succeeded(hr)) return hr;
  char buffer[4096];
  uint64_t total = 0;
  for (;;) {
    uint32_t got = 0;
    if (!succeeded(s->read(buffer, sizeof buffer, &got)) || got == 0) break;
    total += got;
    if (got > sizeof buffer || total > s->size()) fuzz::broken("a stream gave more than its size");
  }
  return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  const std::u16string path = fuzz::writeInput("in.xls", data, size);
  if (storage().isStorageFile(path) != kSOk) return 0;
  std::unique_ptr<CompoundFile> file;
  if (!succeeded(storage().openStorage(path, kStgmRead | kStgmShareDenyWrite, &file))) return 0;
  // A sound file promises no more DIFAT sectors than it holds.
  uint32_t difat = 0;
  std::memcpy(&difat, data + 72, 4);  // an opened file holds its header of 512 bytes
  if (difat > size / 512) fuzz::broken("a DIFAT count beyond the file was taken as sound");
  // Damage of the directory is damage for every name, not only for those behind it.
  const HResult missing = readWhole(*file, u"No such stream");
  for (std::u16string_view name : {u"Workbook", u"Book", u"Small"}) {
    if (readWhole(*file, name) == kSOk && missing == kStgDocfileCorrupt)
      fuzz::broken("a stream read from a directory found damaged");
  }
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  fuzz::setUp();
  const std::u16string path = fuzz::libraryPath("seed.xls");
  const std::string big(5000, 'B'), small(300, 's');
  std::unique_ptr<CompoundFile> file;
  if (!succeeded(storage().createDocfile(path, kStgmCreate | kStgmShareExclusive | kStgmReadWrite, &file))) return;
  for (auto [name, bytes] : {std::pair{u"Workbook", &big}, std::pair{u"Small", &small}}) {
    std::unique_ptr<StorageStream> s;
    if (!succeeded(file->createStream(name, kStgmCreate | kStgmShareExclusive | kStgmReadWrite, &s))) return;
    uint32_t written = 0;
    s->write(bytes->data(), static_cast<uint32_t>(bytes->size()), &written);
  }
  file->close();
  fuzz::writeNative(folder + "/two-streams.xls", fuzz::readNative(fuzz::nativePath("seed.xls")));
}
