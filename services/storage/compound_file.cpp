// Compound files of our own: version 3 (512-byte sectors) when written; versions 3 and 4 (4,096-byte
// sectors), the DIFAT chain and the mini stream when read. Every sector chain read from a file is checked
// against the file's size and for loops before it is used.
//
// Writing is direct: stream sectors are appended to the file as streams grow (streams may interleave);
// the FAT, the mini stream of the small streams, the directory and the header are written at close.
// Sector 0 is the first FAT sector and sector 1 the first directory sector from the start, so that the
// file is a valid, empty compound file from creation on.
#include "services/storage/compound_file.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

namespace {

// The four values from here to kDifSect mark a FAT word as something other than a link to a next
// sector. They all lie above kMaxRegSect, so one comparison tells a marker from a sector number.
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
// The header's FAT sector list starts at byte 76 and runs to byte 512: 436 bytes, or 109 words.
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kMiniShift = 6;
constexpr uint32_t kMiniSize = 1u << kMiniShift;
constexpr uint32_t kDefaultCutoff = 4096;
// 31 units and the closing zero fill the 64 bytes of an entry's name field.
constexpr size_t kMaxNameUnits = 31;

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum EntryType : uint8_t { kEmpty = 0, kStorageEntry = 1, kStreamEntry = 2, kRootEntry = 5 };

// Built byte by byte, low byte first, so the result depends neither on the host's byte order nor
// on the alignment of p.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }
uint64_t get64(const uint8_t* p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The storage result of a failed file call: the structured-storage codes are the Windows numbers in
// facility 3 for the numbers they share; anything else is a read or write fault.
HResult fromWin32(Win32Error error, HResult otherwise) {
  switch (error) {
    case kErrorFileNotFound: case kErrorPathNotFound: case kErrorAccessDenied: case kErrorInvalidHandle:
    case kErrorNotEnoughMemory: case kErrorSharingViolation: case kErrorLockViolation: case kErrorFileExists:
    case kErrorInvalidParameter: case kErrorDiskFull:
      return 0x80030000u | error;
    case kErrorOutOfMemory:
      return kStgInsufficientMemory;
    case kErrorInvalidName: case kErrorFilenameExcedRange:
      return kStgInvalidName;
    default:
      return otherwise;
  }
}

// Capitals for the ASCII and Latin-1 small letters, which lie 32 above them: 0xE9 becomes 0xC9.
// 0xF7 is the division sign and has no capital. Units outside these ranges compare as they are.
char16_t foldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldUnit(a[i]) != foldUnit(b[i])) return false;
  return true;
}

// The directory's order: shorter names first, then by the folded units.
bool nameBefore(std::u16string_view a, std::u16string_view b) {
  // Length decides before spelling, so "Z" comes before "AA".
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = foldUnit(a[i]), y = foldUnit(b[i]);
    if (x != y) return x < y;
  }
  // Equal names are not before each other, which std::sort needs of its comparison.
  return false;
}

// Applied when a stream is created. A zero unit has to be refused because load ends a name at the
// first zero, so such a name would come back shortened.
HResult checkName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameUnits) return kStgInvalidName;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return kStgInvalidName;
  return kSOk;
}

}  // namespace

// One stream's place in the file: its chain of sectors (mini sectors when `mini`) and its size.
struct StreamData {
  std::u16string name;
  // While writing, these are regular sectors, even for a stream that will end up small. resize
  // keeps their number at the size rounded up to whole sectors.
  std::vector<uint32_t> chain;
  uint64_t size = 0;
  // Set by openEntry when reading. A stream being written stays false until finish copies it into
  // the mini stream.
  bool mini = false;
  bool live = true;  // false once replaced by a stream of the same name
};

// Owns the file handle until finish and serves one of two lives. A writable container starts with
// createEmpty and keeps its streams in streams_; a read-only one starts with load and finds them
// in entries_. File and its Stream objects share it, so it outlives whichever is dropped first,
// and after finish they see closed().
class Container {
 public:
  explicit Container(FileHandle file, bool writable) : file_(file), writable_(writable) {}
  // The result is lost here; a caller that must know whether the tables reached the file calls
  // finish first.
  ~Container() { (void)finish(); }

  HResult createEmpty();
  HResult load();
  HResult finish();
  bool closed() const { return file_ == kInvalidFileHandle; }
  bool writable() const { return writable_; }

  // The caller keeps pos + n within the stream's size, as Stream::read does by cutting the length.
  // Beyond the chain the answer is kStgDocfileCorrupt.
  HResult readAt(const StreamData& s, uint64_t pos, uint8_t* out, uint32_t n);
  HResult writeAt(StreamData& s, uint64_t pos, const uint8_t* in, uint32_t n);
  HResult resize(StreamData& s, uint64_t size);

  std::shared_ptr<StreamData> findStream(std::u16string_view name);
  std::shared_ptr<StreamData> addStream(std::u16string_view name);
  HResult openEntry(std::u16string_view name, std::shared_ptr<StreamData>* out);

  // The class id of the root entry: load fills it from the file, File::setClass changes it, and
  // finish writes it.
  ClassId rootClass;

 private:
  // A directory entry in memory. left, right and child are indexes into the entry list; start is a
  // mini sector number for a small stream and a regular sector number otherwise. The root's start
  // and size describe the mini stream.
  struct Entry {
    std::u16string name;
    uint8_t type = kEmpty;
    bool red = false;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
  };

  // The header takes the place of one sector, hence the + 1: with 512-byte sectors, sector 0
  // begins at byte 512 and sector 1 at byte 1024.
  uint64_t sectorOffset(uint32_t sector) const { return (uint64_t{sector} + 1) * sectorSize_; }
  HResult readRaw(uint64_t offset, uint8_t* out, uint32_t n, bool zeroFillEnd);
  HResult writeRaw(uint64_t offset, const uint8_t* in, uint32_t n);
  HResult flushCache();
  HResult cacheSector(uint32_t sector, bool fresh);
  HResult chainOf(uint32_t start, std::vector<uint32_t>* chain, uint64_t limit) const;
  HResult miniChainOf(uint32_t start, std::vector<uint32_t>* chain) const;
  HResult readRegular(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* out, uint32_t n);
  HResult writeSectors(const std::vector<uint32_t>& sectors, const std::vector<uint8_t>& bytes);
  // Numbers only go up. Sectors given up by a shortened or replaced stream are not handed out
  // again.
  uint32_t allocate() { return nextSector_++; }
  void buildTree(std::vector<Entry>& entries, std::vector<uint32_t>& order);

  FileHandle file_;
  bool writable_;
  uint32_t sectorSize_ = 512;
  uint16_t majorVersion_ = 3;
  uint32_t cutoff_ = kDefaultCutoff;
  // Reading.
  uint64_t sectorsInFile_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> miniStream_;  // the root entry's chain
  uint64_t miniStreamSize_ = 0;
  // Writing.
  uint32_t nextSector_ = 0;
  // Replaced streams stay in the list with live false; finish passes over them, so their sectors
  // remain free in the FAT.
  std::vector<std::shared_ptr<StreamData>> streams_;
  // A run of consecutive sectors held in memory and written back in one piece: most calls read or write
  // a few bytes at or just after those of the call before, and a stream written from start to end goes
  // to the file in large writes.
  static constexpr uint32_t kRunBytes = 256 * 1024;
  // The sector must be in the run. The pointer holds until the next cacheSector call, which may
  // resize the buffer or start another run.
  uint8_t* slot(uint32_t sector) { return cache_.data() + size_t{sector - cached_} * sectorSize_; }
  // kFreeSect here means that no run is held.
  uint32_t cached_ = kFreeSect;  // the run's first sector
  uint32_t cachedCount_ = 0;
  // One flag for the whole run: a flush writes back all its sectors, those merely read included.
  bool dirty_ = false;
  std::vector<uint8_t> cache_;
};

HResult Container::readRaw(uint64_t offset, uint8_t* out, uint32_t n, bool zeroFillEnd) {
  uint64_t at = 0;
  if (!files().seek(file_, static_cast<int64_t>(offset), kFileBegin, &at)) return fromWin32(lastError(), kStgReadFault);
  uint32_t got = 0;
  if (!files().read(file_, out, n, &got)) return fromWin32(lastError(), kStgReadFault);
  // The file ended early. Callers reading whole sectors accept that and get zeros; the header must
  // be there in full.
  if (got < n) {
    if (!zeroFillEnd) return kStgReadFault;
    std::memset(out + got, 0, n - got);
  }
  return kSOk;
}

HResult Container::writeRaw(uint64_t offset, const uint8_t* in, uint32_t n) {
  uint64_t at = 0;
  if (!files().seek(file_, static_cast<int64_t>(offset), kFileBegin, &at)) return fromWin32(lastError(), kStgWriteFault);
  uint32_t put = 0;
  if (!files().write(file_, in, n, &put)) return fromWin32(lastError(), kStgWriteFault);
  // A write that succeeds but takes fewer bytes than asked is reported as a full medium.
  return put == n ? kSOk : kStgMediumFull;
}

// After a good write the run stays in memory, so later calls on the same sectors need no read.
HResult Container::flushCache() {
  if (!dirty_) return kSOk;
  const HResult hr = writeRaw(sectorOffset(cached_), cache_.data(), cachedCount_ * sectorSize_);
  if (!succeeded(hr)) {
    cached_ = kFreeSect;  // what was in it is lost; the caller reports the failure
    cachedCount_ = 0;
    dirty_ = false;
    return hr;
  }
  dirty_ = false;
  return kSOk;
}

// Brings `sector` into the cache: zeros for a sector just allocated, else its bytes from the file (a
// last sector that the file holds only in part reads as zeros beyond its end). The sector after the
// run joins it while the run has room; any other starts a new run once the old one is written.
HResult Container::cacheSector(uint32_t sector, bool fresh) {
  if (cached_ != kFreeSect && sector >= cached_ && sector - cached_ < cachedCount_) return kSOk;
  // A run reaches at most 256 KB: 512 sectors of 512 bytes, or 64 of 4,096.
  const bool extends =
      cached_ != kFreeSect && sector == cached_ + cachedCount_ && (cachedCount_ + 1) * sectorSize_ <= kRunBytes;
  HResult hr = kSOk;
  if (!extends) {
    // The old run must reach the file before its buffer is reused, or the changes in it would be
    // lost.
    hr = flushCache();
    if (!succeeded(hr)) return hr;
    cached_ = kFreeSect;
    cachedCount_ = 0;
  }
  const size_t at = size_t{cachedCount_} * sectorSize_;
  // For a new run `at` is 0 and the buffer shrinks to one sector; for an extended run the sectors
  // already held keep their bytes.
  cache_.resize(at + sectorSize_);
  if (fresh) {
    std::fill(cache_.begin() + static_cast<ptrdiff_t>(at), cache_.end(), uint8_t{0});
  } else {
    hr = readRaw(sectorOffset(sector), cache_.data() + at, sectorSize_, true);
    // cachedCount_ has not been raised yet, so after a failed read an extended run is still valid
    // without the new sector, and a new run still counts as none.
    if (!succeeded(hr)) return hr;
  }
  if (!extends) cached_ = sector;
  ++cachedCount_;
  return kSOk;
}

// Writes 1,536 bytes in one go: the header and sectors 0 and 1. It also sets up the cache and
// nextSector_, so it must succeed before any stream is written.
HResult Container::createEmpty() {
  cache_.assign(sectorSize_, 0);
  // Header, one FAT sector (itself and the directory sector), one directory sector with the root.
  std::vector<uint8_t> bytes(3 * sectorSize_, 0);
  uint8_t* h = bytes.data();
  std::memcpy(h, kSignature, 8);
  put16(h + 24, 0x003E);
  // Version 3 here, the shift 9 at offset 30 (1 << 9 = 512 bytes) and the mini shift at offset 32
  // belong together; load refuses other combinations.
  put16(h + 26, 3);
  put16(h + 28, 0xFFFE);
  put16(h + 30, 9);
  put16(h + 32, kMiniShift);
  put32(h + 44, 1);            // FAT sectors
  put32(h + 48, 1);            // first directory sector
  put32(h + 56, kDefaultCutoff);
  put32(h + 60, kEndOfChain);  // mini FAT
  put32(h + 68, kEndOfChain);  // DIFAT
  for (uint32_t i = 0; i < kHeaderDifat; ++i) put32(h + 76 + 4 * i, i == 0 ? 0 : kFreeSect);
  uint8_t* fat = h + sectorSize_;
  for (uint32_t i = 0; i < sectorSize_ / 4; ++i) put32(fat + 4 * i, kFreeSect);
  // Sector 0 holds the FAT and marks itself as such; sector 1, the directory, is a chain of one.
  put32(fat, kFatSect);
  put32(fat + 4, kEndOfChain);
  uint8_t* dir = h + 2 * sectorSize_;
  const std::u16string_view root = u"Root Entry";
  for (size_t i = 0; i < root.size(); ++i) put16(dir + 2 * i, root[i]);
  // The length is in bytes and counts the closing zero: ten letters give 22.
  put16(dir + 64, static_cast<uint16_t>(2 * (root.size() + 1)));
  dir[66] = kRootEntry;
  dir[67] = 1;
  // The sector has room for four entries. The three unused ones need their links set too, since a
  // zero would mean entry 0.
  for (uint32_t e = 0; e < sectorSize_ / kEntrySize; ++e) {
    uint8_t* p = dir + e * kEntrySize;
    put32(p + 68, kNoStream);
    put32(p + 72, kNoStream);
    put32(p + 76, kNoStream);
    put32(p + 116, e == 0 ? kEndOfChain : 0);
  }
  // Sectors 0 and 1 are taken, so the first stream sector is 2.
  nextSector_ = 2;
  return writeRaw(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Collects the sector numbers from `start` to the end mark; a start of kEndOfChain gives an empty
// chain. The result may be used as offsets without further checks, because each number was tested
// against the file's size.
HResult Container::chainOf(uint32_t start, std::vector<uint32_t>* chain, uint64_t limit) const {
  chain->clear();
  uint32_t s = start;
  while (s != kEndOfChain) {
    // Tested before fat_ is indexed. Markers such as kFreeSect in the middle of a chain fail the
    // first comparison.
    if (s > kMaxRegSect || s >= sectorsInFile_ || s >= fat_.size()) return kStgDocfileCorrupt;
    if (chain->size() >= limit) return kStgDocfileCorrupt;  // longer than the file: a loop
    chain->push_back(s);
    s = fat_[s];
  }
  return kSOk;
}

HResult Container::miniChainOf(uint32_t start, std::vector<uint32_t>* chain) const {
  chain->clear();
  // Rounded up: a mini stream of 130 bytes has three mini sectors.
  const uint64_t miniSectors = miniStreamSize_ / kMiniSize + (miniStreamSize_ % kMiniSize ? 1 : 0);
  uint32_t s = start;
  while (s != kEndOfChain) {
    if (s >= miniFat_.size() || s >= miniSectors) return kStgDocfileCorrupt;
    // A chain without a loop cannot be longer than the table it runs through.
    if (chain->size() >= miniFat_.size()) return kStgDocfileCorrupt;
    chain->push_back(s);
    s = miniFat_[s];
  }
  return kSOk;
}

// The steps depend on each other: the header gives the sector size and the FAT's place, the FAT
// gives the directory's chain, and the root entry gives the mini stream's. Stream data is not read
// here. After a failure the container is only fit to be finished.
HResult Container::load() {
  uint64_t fileSize = 0;
  if (!files().size(file_, &fileSize)) return fromWin32(lastError(), kStgReadFault);
  uint8_t h[512];
  if (fileSize < sizeof h) return kStgInvalidHeader;
  HResult hr = readRaw(0, h, sizeof h, false);
  if (!succeeded(hr)) return hr;
  if (std::memcmp(h, kSignature, 8) != 0 || get16(h + 28) != 0xFFFE) return kStgInvalidHeader;
  majorVersion_ = get16(h + 26);
  const uint16_t shift = get16(h + 30);
  // Sector size and version go together: 512 bytes for version 3, 4,096 for version 4.
  if (!((majorVersion_ == 3 && shift == 9) || (majorVersion_ == 4 && shift == 12)) || get16(h + 32) != kMiniShift)
    return kStgInvalidHeader;
  sectorSize_ = 1u << shift;
  cutoff_ = get32(h + 56) ? get32(h + 56) : kDefaultCutoff;
  if (fileSize < sectorSize_) return kStgInvalidHeader;
  // The bytes after the header, rounded up to sectors. A file of 1,700 bytes with 512-byte sectors
  // has 1,188 of them, so 3 sectors, the last one held in part.
  sectorsInFile_ = (fileSize - sectorSize_ + sectorSize_ - 1) / sectorSize_;
  cache_.assign(sectorSize_, 0);
  const uint32_t perSector = sectorSize_ / 4;

  // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
  const uint32_t fatCount = get32(h + 44);
  // The counts come from the file, and fatCount sets the size of a table below. A FAT with more
  // sectors than the file has cannot be real, so it is refused before memory is taken.
  if (fatCount > sectorsInFile_ || get32(h + 72) > sectorsInFile_) return kStgDocfileCorrupt;
  std::vector<uint32_t> fatSectors;
  for (uint32_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i) fatSectors.push_back(get32(h + 76 + 4 * i));
  uint32_t difat = get32(h + 68);
  std::vector<uint8_t> sector(sectorSize_);
  uint64_t difatSeen = 0;
  while (fatSectors.size() < fatCount) {
    // Counting the DIFAT sectors visited ends a chain that runs in a circle.
    if (difat > kMaxRegSect || difat >= sectorsInFile_ || ++difatSeen > sectorsInFile_) return kStgDocfileCorrupt;
    hr = readRaw(sectorOffset(difat), sector.data(), sectorSize_, true);
    if (!succeeded(hr)) return hr;
    // The last word of a DIFAT sector is the number of the next one, so a 512-byte sector lists
    // 127 FAT sectors and not 128.
    for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(get32(sector.data() + 4 * i));
    difat = get32(sector.data() + 4 * (perSector - 1));
  }
  try {
    fat_.assign(uint64_t{fatCount} * perSector, kFreeSect);
  } catch (const std::bad_alloc&) {
    return kStgInsufficientMemory;
  }
  for (uint32_t i = 0; i < fatCount; ++i) {
    const uint32_t s = fatSectors[i];
    if (s > kMaxRegSect || s >= sectorsInFile_) return kStgDocfileCorrupt;
    hr = readRaw(sectorOffset(s), sector.data(), sectorSize_, true);
    if (!succeeded(hr)) return hr;
    // Word j of the i-th FAT sector speaks for sector i * perSector + j: with 512-byte sectors,
    // word 5 of the second one is the link of sector 133.
    for (uint32_t j = 0; j < perSector; ++j) fat_[uint64_t{i} * perSector + j] = get32(sector.data() + 4 * j);
  }

  // The directory.
  std::vector<uint32_t> chain;
  hr = chainOf(get32(h + 48), &chain, sectorsInFile_);
  if (!succeeded(hr)) return hr;
  if (chain.empty()) return kStgDocfileCorrupt;
  const uint32_t perDirSector = sectorSize_ / kEntrySize;
  for (uint32_t s : chain) {
    hr = readRaw(sectorOffset(s), sector.data(), sectorSize_, true);
    if (!succeeded(hr)) return hr;
    for (uint32_t e = 0; e < perDirSector; ++e) {
      const uint8_t* p = sector.data() + e * kEntrySize;
      Entry entry;
      entry.type = p[66];
      // A stated length above 64 is cut to the size of the name field, so the loop stays out of
      // the fields behind it.
      const uint16_t nameBytes = std::min<uint16_t>(get16(p + 64), 64);
      for (uint32_t i = 0; i + 1 < nameBytes; i += 2) {
        const char16_t c = get16(p + i);
        if (c == 0) break;
        entry.name.push_back(c);
      }
      entry.left = get32(p + 68);
      entry.right = get32(p + 72);
      entry.child = get32(p + 76);
      entry.start = get32(p + 116);
      // In version 3 the upper four bytes of the size are not looked at.
      entry.size = majorVersion_ == 3 ? get32(p + 120) : get64(p + 120);
      // Entry 0 is the root, and its class id is that of the whole file.
      if (entries_.empty()) std::memcpy(rootClass.bytes, p + 80, 16);
      entries_.push_back(std::move(entry));
    }
  }
  // The directory chain is not empty, and one sector gives at least four entries, so entry 0
  // exists.
  if (entries_[0].type != kRootEntry) return kStgDocfileCorrupt;

  // The mini FAT and the mini stream.
  hr = chainOf(get32(h + 60) == kFreeSect ? kEndOfChain : get32(h + 60), &chain, sectorsInFile_);
  if (!succeeded(hr)) return hr;
  for (uint32_t s : chain) {
    hr = readRaw(sectorOffset(s), sector.data(), sectorSize_, true);
    if (!succeeded(hr)) return hr;
    for (uint32_t j = 0; j < perSector; ++j) miniFat_.push_back(get32(sector.data() + 4 * j));
  }
  hr = chainOf(entries_[0].start, &miniStream_, sectorsInFile_);
  if (!succeeded(hr)) return hr;
  miniStreamSize_ = entries_[0].size;
  // The mini stream may not claim more bytes than its chain of regular sectors can hold.
  if (miniStreamSize_ > uint64_t{miniStream_.size()} * sectorSize_) return kStgDocfileCorrupt;
  return kSOk;
}

// Copies sector by sector through the cache. Both regular streams and, by way of readAt, the mini
// stream are read with it.
HResult Container::readRegular(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* out, uint32_t n) {
  while (n > 0) {
    const uint64_t index = pos / sectorSize_;
    const uint32_t offset = static_cast<uint32_t>(pos % sectorSize_);
    if (index >= chain.size()) return kStgDocfileCorrupt;
    const HResult hr = cacheSector(chain[index], false);
    if (!succeeded(hr)) return hr;
    const uint32_t piece = std::min(n, sectorSize_ - offset);
    std::memcpy(out, slot(chain[index]) + offset, piece);
    out += piece;
    pos += piece;
    n -= piece;
  }
  return kSOk;
}

HResult Container::readAt(const StreamData& s, uint64_t pos, uint8_t* out, uint32_t n) {
  if (!s.mini) return readRegular(s.chain, pos, out, n);
  while (n > 0) {
    const uint64_t index = pos / kMiniSize;
    const uint32_t offset = static_cast<uint32_t>(pos % kMiniSize);
    if (index >= s.chain.size()) return kStgDocfileCorrupt;
    const uint32_t piece = std::min(n, kMiniSize - offset);
    // A mini sector is a place in the mini stream, which itself lies in regular sectors. Byte 10
    // of mini sector 9 is byte 586 of the mini stream, which with 512-byte sectors is byte 74 of
    // its second sector.
    const HResult hr = readRegular(miniStream_, uint64_t{s.chain[index]} * kMiniSize + offset, out, piece);
    if (!succeeded(hr)) return hr;
    out += piece;
    pos += piece;
    n -= piece;
  }
  return kSOk;
}

HResult Container::writeAt(StreamData& s, uint64_t pos, const uint8_t* in, uint32_t n) {
  const uint64_t end = pos + n;
  // Growing first gives the chain all the sectors the loop below indexes. If pos lies beyond the
  // old end, the gap reads as zeros.
  if (end > s.size) {
    HResult hr = resize(s, end);
    if (!succeeded(hr)) return hr;
  }
  while (n > 0) {
    const uint64_t index = pos / sectorSize_;
    const uint32_t offset = static_cast<uint32_t>(pos % sectorSize_);
    // Brings the old bytes in even though some are about to be replaced, since a piece may cover
    // just part of the sector.
    const HResult hr = cacheSector(s.chain[index], false);
    if (!succeeded(hr)) return hr;
    const uint32_t piece = std::min(n, sectorSize_ - offset);
    std::memcpy(slot(s.chain[index]) + offset, in, piece);
    dirty_ = true;
    in += piece;
    pos += piece;
    n -= piece;
  }
  return kSOk;
}

// Grows or shortens a stream being written. Its chain, its size and the cache change together
// here, while the FAT learns of it in finish.
HResult Container::resize(StreamData& s, uint64_t size) {
  // Rounded up: with 512-byte sectors, 512 bytes need one sector and 513 need two.
  const uint64_t needed = (size + sectorSize_ - 1) / sectorSize_;
  // `needed` includes the sectors the stream already has, so the test leans towards refusing a
  // very large file early.
  if (needed > kMaxRegSect - nextSector_) return kStgMediumFull;
  if (size > s.size && s.size % sectorSize_ != 0) {
    // Bytes past the old end in its last sector read as zeros.
    const uint32_t last = s.chain[s.size / sectorSize_];
    HResult hr = cacheSector(last, false);
    if (!succeeded(hr)) return hr;
    // The sector can still hold bytes from before a shortening. Cut to 100 bytes and then grown to
    // 300, a stream must not show its old bytes 100 to 299 again.
    std::fill(slot(last) + s.size % sectorSize_, slot(last) + sectorSize_, uint8_t{0});
    dirty_ = true;
  }
  while (s.chain.size() < needed) {
    const uint32_t sector = allocate();
    // Each new sector is written once at once, so the file never has a hole or a short last sector.
    HResult hr = cacheSector(sector, true);
    if (!succeeded(hr)) return hr;
    dirty_ = true;
    s.chain.push_back(sector);
  }
  if (s.chain.size() > needed) s.chain.resize(needed);  // the sectors cut off stay free
  s.size = size;
  return kSOk;
}

// At most one live stream bears a name, because addStream retires the one before it. The list is
// filled only while writing; openEntry covers reading.
std::shared_ptr<StreamData> Container::findStream(std::u16string_view name) {
  for (auto& s : streams_)
    if (s->live && sameName(s->name, name)) return s;
  return nullptr;
}

std::shared_ptr<StreamData> Container::addStream(std::u16string_view name) {
  // Stream objects already open on the old data can still read it, but their write and setSize now
  // answer kStgReverted.
  if (auto old = findStream(name)) old->live = false;
  auto s = std::make_shared<StreamData>();
  s->name = std::u16string(name);
  streams_.push_back(s);
  return s;
}

HResult Container::openEntry(std::u16string_view name, std::shared_ptr<StreamData>* out) {
  // While writing, the directory exists only as streams_; the file gets it in finish.
  if (writable_) {
    *out = findStream(name);
    return *out ? kSOk : kStgFileNotFound;
  }
  // A walk of the whole of the root's tree, even past the name: a tree that loops or leaves the
  // directory anywhere is damaged, not only where the name lies behind the fault.
  std::vector<bool> seen(entries_.size(), false);
  std::vector<uint32_t> todo{entries_[0].child};
  const Entry* found = nullptr;
  while (!todo.empty()) {
    const uint32_t i = todo.back();
    todo.pop_back();
    if (i == kNoStream) continue;
    // Entries are reached by index, so a second visit to one means that the links form a loop or
    // share a branch.
    if (i >= entries_.size() || seen[i]) return kStgDocfileCorrupt;
    seen[i] = true;
    const Entry& e = entries_[i];
    todo.push_back(e.left);
    todo.push_back(e.right);
    if (!found && sameName(e.name, name)) found = &e;
  }
  if (found) {
    const Entry& e = *found;
    // An entry of the right name that is not a stream, such as a storage, counts as not found.
    if (e.type != kStreamEntry) return kStgFileNotFound;
    auto s = std::make_shared<StreamData>();
    s->name = e.name;
    s->size = e.size;
    // The file's own limit decides where the data lies: with the usual 4,096, a stream of 4,095
    // bytes is in the mini stream and one of 4,096 in regular sectors.
    s->mini = e.size < cutoff_;
    HResult hr = kSOk;
    if (e.size == 0)
      s->chain.clear();
    else if (s->mini)
      hr = miniChainOf(e.start, &s->chain);
    else
      hr = chainOf(e.start, &s->chain, sectorsInFile_);
    if (!succeeded(hr)) return hr;
    const uint64_t unit = s->mini ? kMiniSize : sectorSize_;
    // Checked once here so that reads within the size cannot run off the chain. Three mini
    // sectors, for example, cover at most 192 bytes.
    if (uint64_t{s->chain.size()} * unit < s->size) return kStgDocfileCorrupt;
    *out = std::move(s);
    return kSOk;
  }
  return kStgFileNotFound;
}

HResult Container::writeSectors(const std::vector<uint32_t>& sectors, const std::vector<uint8_t>& bytes) {
  // Consecutive sectors go in one write.
  for (size_t i = 0; i < sectors.size();) {
    // Sectors 5, 6, 7 and 20 become two writes, one for 5 to 7 and one for 20. These writes go
    // past the cache.
    size_t j = i + 1;
    while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 && (j - i + 1) * sectorSize_ <= kRunBytes) ++j;
    const HResult hr =
        writeRaw(sectorOffset(sectors[i]), bytes.data() + i * sectorSize_, static_cast<uint32_t>((j - i) * sectorSize_));
    if (!succeeded(hr)) return hr;
    i = j;
  }
  return kSOk;
}

// A balanced tree of the root's children in the directory's order, black but for the deepest level of
// a tree that is not full (so every path holds as many black nodes). `order` lists the entry indexes.
void Container::buildTree(std::vector<Entry>& entries, std::vector<uint32_t>& order) {
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return nameBefore(entries[a].name, entries[b].name); });
  std::vector<uint32_t> depth(entries.size(), 0);
  uint32_t maxDepth = 0;
  // The middle of the range becomes the node and the halves its subtrees. Of five sorted names the
  // third is on top, the second and fifth are below it, and the first and fourth form the deepest
  // level.
  auto build = [&](auto&& self, size_t lo, size_t hi, uint32_t d) -> uint32_t {
    if (lo >= hi) return kNoStream;
    const size_t mid = lo + (hi - lo) / 2;
    const uint32_t node = order[mid];
    depth[node] = d;
    maxDepth = std::max(maxDepth, d);
    entries[node].left = self(self, lo, mid, d + 1);
    entries[node].right = self(self, mid + 1, hi, d + 1);
    return node;
  };
  entries[0].child = build(build, 0, order.size(), 0);
  const size_t n = order.size();
  // n + 1 is a power of two just when all levels are filled (0, 1, 3, 7 entries); then all nodes
  // stay black. With five entries the two deepest ones turn red.
  const bool full = ((n + 1) & n) == 0;
  for (uint32_t i : order) entries[i].red = !full && depth[i] == maxDepth;
}

// Closes the container, once; later calls return kSOk. A writable one first gets its tables, in an
// order that matters: small streams are packed, all other sectors are allocated, the FAT is sized
// to cover them, and the header is written after the tables it points to.
HResult Container::finish() {
  if (closed()) return kSOk;
  HResult hr = kSOk;
  if (writable_) {
    // The cached run must be in the file before the tables are written around the cache. Nothing
    // after this makes the cache dirty again.
    hr = flushCache();
    const uint32_t perSector = sectorSize_ / 4;
    // Small streams move into the mini stream; their sectors become free.
    std::vector<uint8_t> mini;
    std::vector<uint32_t> miniFat;
    std::vector<Entry> entries(1);
    entries[0].name = u"Root Entry";
    entries[0].type = kRootEntry;
    std::vector<uint32_t> order;
    for (auto& s : streams_) {
      if (!s->live || !succeeded(hr)) continue;
      Entry e;
      e.name = s->name;
      e.type = kStreamEntry;
      e.size = s->size;
      if (s->size == 0) {
        e.start = kEndOfChain;
      } else if (s->size < kDefaultCutoff) {
        std::vector<uint8_t> bytes(static_cast<size_t>(s->size));
        hr = readAt(*s, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
        const uint32_t first = static_cast<uint32_t>(miniFat.size());
        const uint32_t count = static_cast<uint32_t>((s->size + kMiniSize - 1) / kMiniSize);
        // A stream of 130 bytes that starts at mini sector 4 takes three: 4 links to 5, 5 to 6,
        // and 6 ends the chain.
        for (uint32_t i = 0; i < count; ++i) miniFat.push_back(i + 1 == count ? kEndOfChain : first + i + 1);
        // Padding to whole mini sectors keeps the place in `mini` in step with the index in
        // miniFat.
        bytes.resize(size_t{count} * kMiniSize, 0);
        mini.insert(mini.end(), bytes.begin(), bytes.end());
        e.start = first;
        // With its chain emptied, the stream is left out when the FAT is linked, and its regular
        // sectors stay marked free.
        s->chain.clear();
      } else {
        e.start = s->chain.front();  // the chain itself goes into the FAT below
      }
      order.push_back(static_cast<uint32_t>(entries.size()));
      entries.push_back(std::move(e));
    }
    // Gives up before any table is written, yet still closes the handle so that closed() holds and
    // streams answer kStgReverted.
    if (!succeeded(hr)) {
      files().close(file_);
      file_ = kInvalidFileHandle;
      return hr;
    }
    buildTree(entries, order);

    auto sectorsFor = [&](uint64_t bytes) { return static_cast<uint32_t>((bytes + sectorSize_ - 1) / sectorSize_); };
    std::vector<uint32_t> miniSectors(sectorsFor(mini.size()));
    for (uint32_t& s : miniSectors) s = allocate();
    entries[0].start = miniSectors.empty() ? kEndOfChain : miniSectors.front();
    entries[0].size = mini.size();
    // The directory keeps sector 1, where createEmpty put it. Four entries fit in a sector, so the
    // root and four streams already need a second one.
    std::vector<uint32_t> dirSectors{1};
    while (dirSectors.size() * (sectorSize_ / kEntrySize) < entries.size()) dirSectors.push_back(allocate());
    std::vector<uint32_t> miniFatSectors(sectorsFor(uint64_t{4} * miniFat.size()));
    for (uint32_t& s : miniFatSectors) s = allocate();
    // FAT and DIFAT sectors: enough to cover every sector, themselves included.
    uint32_t fatCount = 1, difatCount = 0;
    // The FAT has to describe its own sectors and those of the DIFAT, so adding some can call for
    // more. With 129 sectors in use and 128 words a sector, the first pass asks for 2, and the
    // second finds that 130 still fit in 2. The counts never go down, so the loop settles.
    for (;;) {
      const uint64_t total = uint64_t{nextSector_} + (fatCount - 1) + difatCount;
      const uint32_t needFat = static_cast<uint32_t>((total + perSector - 1) / perSector);
      // The header lists 109 FAT sectors and each DIFAT sector 127 more: 110 need one DIFAT
      // sector, 237 need two.
      const uint32_t needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + perSector - 2) / (perSector - 1) : 0;
      if (needFat <= fatCount && needDifat <= difatCount) break;
      fatCount = std::max(fatCount, needFat);
      difatCount = std::max(difatCount, needDifat);
    }
    // Sector 0 has been the first FAT sector since createEmpty, which is why the count above adds
    // only fatCount - 1.
    std::vector<uint32_t> fatSectors{0};
    while (fatSectors.size() < fatCount) fatSectors.push_back(allocate());
    std::vector<uint32_t> difatSectors(difatCount);
    for (uint32_t& s : difatSectors) s = allocate();

    std::vector<uint32_t> fat(size_t{fatCount} * perSector, kFreeSect);
    // Turns a list of sectors into FAT links: for 2, 3, 7 it sets word 2 to 3, word 3 to 7 and
    // word 7 to the end mark. A sector in no list keeps its free mark.
    auto link = [&](const std::vector<uint32_t>& chain) {
      for (size_t i = 0; i < chain.size(); ++i) fat[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
    };
    for (auto& s : streams_)
      if (s->live && !s->chain.empty()) link(s->chain);
    link(miniSectors);
    link(dirSectors);
    link(miniFatSectors);
    // These sectors are found through the header and the DIFAT and not by following links, so each
    // carries a mark in place of a next sector.
    for (uint32_t s : fatSectors) fat[s] = kFatSect;
    for (uint32_t s : difatSectors) fat[s] = kDifSect;

    mini.resize(size_t{miniSectors.size()} * sectorSize_, 0);
    hr = writeSectors(miniSectors, mini);

    std::vector<uint8_t> dir(dirSectors.size() * sectorSize_, 0);
    // Runs over all slots of the directory's sectors; those beyond the last entry stay empty but
    // still get their links set to none.
    for (size_t i = 0; i < dir.size() / kEntrySize; ++i) {
      uint8_t* p = dir.data() + i * kEntrySize;
      put32(p + 68, kNoStream);
      put32(p + 72, kNoStream);
      put32(p + 76, kNoStream);
      if (i >= entries.size()) continue;
      const Entry& e = entries[i];
      for (size_t k = 0; k < e.name.size(); ++k) put16(p + 2 * k, e.name[k]);
      put16(p + 64, static_cast<uint16_t>(2 * (e.name.size() + 1)));
      p[66] = e.type;
      p[67] = e.red ? 0 : 1;
      put32(p + 68, e.left);
      put32(p + 72, e.right);
      put32(p + 76, e.child);
      if (i == 0) std::memcpy(p + 80, rootClass.bytes, 16);
      put32(p + 116, e.start);
      put32(p + 120, static_cast<uint32_t>(e.size));
    }
    if (succeeded(hr)) hr = writeSectors(dirSectors, dir);

    // Filled with 0xFF, the words behind the last mini sector read as kFreeSect.
    std::vector<uint8_t> words(miniFatSectors.size() * sectorSize_, 0xFF);
    for (size_t i = 0; i < miniFat.size(); ++i) put32(words.data() + 4 * i, miniFat[i]);
    if (succeeded(hr)) hr = writeSectors(miniFatSectors, words);

    words.assign(fatSectors.size() * sectorSize_, 0);
    for (size_t i = 0; i < fat.size(); ++i) put32(words.data() + 4 * i, fat[i]);
    if (succeeded(hr)) hr = writeSectors(fatSectors, words);

    words.assign(difatSectors.size() * sectorSize_, 0xFF);
    for (size_t d = 0; d < difatSectors.size(); ++d) {
      uint8_t* p = words.data() + d * sectorSize_;
      for (uint32_t i = 0; i + 1 < perSector; ++i) {
        // Continues where the header's list stops: the first DIFAT sector begins with FAT sector
        // number 109 of the list, counted from 0, and the second with number 236.
        const size_t f = kHeaderDifat + d * (perSector - 1) + i;
        put32(p + 4 * i, f < fatSectors.size() ? fatSectors[f] : kFreeSect);
      }
      put32(p + 4 * (perSector - 1), d + 1 < difatSectors.size() ? difatSectors[d + 1] : kEndOfChain);
    }
    if (succeeded(hr)) hr = writeSectors(difatSectors, words);

    uint8_t h[512];
    // Read back and changed in place, so the fields createEmpty set once are kept.
    if (succeeded(hr)) hr = readRaw(0, h, sizeof h, false);
    if (succeeded(hr)) {
      put32(h + 44, fatCount);
      put32(h + 48, dirSectors.front());
      put32(h + 60, miniFatSectors.empty() ? kEndOfChain : miniFatSectors.front());
      put32(h + 64, static_cast<uint32_t>(miniFatSectors.size()));
      put32(h + 68, difatSectors.empty() ? kEndOfChain : difatSectors.front());
      put32(h + 72, difatCount);
      for (uint32_t i = 0; i < kHeaderDifat; ++i) put32(h + 76 + 4 * i, i < fatSectors.size() ? fatSectors[i] : kFreeSect);
      hr = writeRaw(0, h, sizeof h);
    }
    // Sectors cut off the end of a stream may lie last: the file keeps its full length.
    if (succeeded(hr)) {
      uint64_t at = 0;
      // The first byte after the last allocated sector. With no streams nextSector_ is 2 and the
      // file ends at 1,536 bytes, the length createEmpty gave it.
      if (!files().seek(file_, static_cast<int64_t>(sectorOffset(nextSector_)), kFileBegin, &at) ||
          !files().setEndOfFile(file_))
        hr = fromWin32(lastError(), kStgWriteFault);
    }
  }
  // An earlier failure is the one reported; a failing close counts only when all went well before
  // it.
  if (!files().close(file_) && succeeded(hr)) hr = fromWin32(lastError(), kStgWriteFault);
  file_ = kInvalidFileHandle;
  return hr;
}

namespace {

// A position on a stream's shared data. Several objects may be open on one stream: each has its
// own pos_, and a size changed through one shows in the others. Holding owner_ keeps the container
// alive, but not open.
class Stream final : public StorageStream {
 public:
  Stream(std::shared_ptr<Container> owner, std::shared_ptr<StreamData> data, bool writable)
      : owner_(std::move(owner)), data_(std::move(data)), writable_(writable) {}

  HResult read(void* buffer, uint32_t length, uint32_t* bytesRead) override {
    if (bytesRead) *bytesRead = 0;
    if (owner_->closed()) return kStgReverted;
    if (buffer == nullptr && length) return kStgInvalidPointer;
    // Reading at or past the end succeeds with no bytes, so callers learn of the end from
    // bytesRead.
    if (pos_ >= data_->size) return kSOk;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, data_->size - pos_));
    const HResult hr = owner_->readAt(*data_, pos_, static_cast<uint8_t*>(buffer), n);
    if (!succeeded(hr)) return hr;
    pos_ += n;
    if (bytesRead) *bytesRead = n;
    return kSOk;
  }

  HResult write(const void* buffer, uint32_t length, uint32_t* bytesWritten) override {
    if (bytesWritten) *bytesWritten = 0;
    // A stream replaced under the same name takes no more writes, since finish would not put them
    // into the directory.
    if (owner_->closed() || !data_->live) return kStgReverted;
    if (!writable_) return kStgAccessDenied;
    if (buffer == nullptr && length) return kStgInvalidPointer;
    if (length == 0) return kSOk;
    const HResult hr = owner_->writeAt(*data_, pos_, static_cast<const uint8_t*>(buffer), length);
    if (!succeeded(hr)) return hr;
    pos_ += length;
    if (bytesWritten) *bytesWritten = length;
    return kSOk;
  }

  HResult seek(int64_t distance, uint32_t origin, uint64_t* position) override {
    if (owner_->closed()) return kStgReverted;
    int64_t base;
    switch (origin) {
      case kStreamSeekSet: base = 0; break;
      case kStreamSeekCur: base = static_cast<int64_t>(pos_); break;
      case kStreamSeekEnd: base = static_cast<int64_t>(data_->size); break;
      default: return kStgInvalidFunction;
    }
    // A place before the start is refused and pos_ stays put. One past the end is allowed: the
    // next write fills the gap with zeros, the next read gives nothing.
    if ((distance < 0 && base + distance < 0)) return kStgInvalidFunction;
    pos_ = static_cast<uint64_t>(base + distance);
    if (position) *position = pos_;
    return kSOk;
  }

  HResult setSize(uint64_t size) override {
    if (owner_->closed() || !data_->live) return kStgReverted;
    if (!writable_) return kStgAccessDenied;
    // pos_ does not move, so after a shortening it may lie past the end.
    return owner_->resize(*data_, size);
  }

  uint64_t size() const override { return data_->size; }

 private:
  std::shared_ptr<Container> owner_;
  std::shared_ptr<StreamData> data_;
  bool writable_;
  uint64_t pos_ = 0;
};

// Checks arguments, mode and state, then hands the work to the container. Dropping it closes the
// file without a report, and streams still held then answer kStgReverted to reads, writes and
// seeks.
class File final : public CompoundFile {
 public:
  explicit File(std::shared_ptr<Container> c) : c_(std::move(c)) {}
  ~File() override { (void)close(); }

  HResult setClass(const ClassId& id) override {
    if (c_->closed()) return kStgReverted;
    if (!c_->writable()) return kStgAccessDenied;
    // Only remembered here; it reaches the file with the root entry in finish.
    c_->rootClass = id;
    return kSOk;
  }
  HResult classId(ClassId* id) const override {
    if (id == nullptr) return kStgInvalidPointer;
    *id = c_->rootClass;
    return kSOk;
  }
  HResult createStream(std::u16string_view name, uint32_t mode, std::unique_ptr<StorageStream>* out) override {
    if (out == nullptr) return kStgInvalidPointer;
    // Emptied before the checks, so after a failure the caller holds no stream.
    out->reset();
    if (c_->closed()) return kStgReverted;
    if (!c_->writable()) return kStgAccessDenied;
    HResult hr = checkName(name);
    if (!succeeded(hr)) return hr;
    // Without kStgmCreate a name in use is an error; with it, addStream retires the old stream.
    if (!(mode & kStgmCreate) && c_->findStream(name)) return kStgFileAlreadyExists;
    *out = std::make_unique<Stream>(c_, c_->addStream(name), true);
    return kSOk;
  }
  HResult openStream(std::u16string_view name, uint32_t mode, std::unique_ptr<StorageStream>* out) override {
    if (out == nullptr) return kStgInvalidPointer;
    out->reset();
    if (c_->closed()) return kStgReverted;
    // In a file being written, a stream opened without a write flag is read-only, though its data
    // is the same as that of the writable ones.
    const bool wantWrite = (mode & (kStgmWrite | kStgmReadWrite)) != 0;
    if (wantWrite && !c_->writable()) return kStgAccessDenied;
    std::shared_ptr<StreamData> data;
    const HResult hr = c_->openEntry(name, &data);
    if (!succeeded(hr)) return hr;
    *out = std::make_unique<Stream>(c_, std::move(data), wantWrite);
    return kSOk;
  }
  HResult close() override { return c_->finish(); }

 private:
  std::shared_ptr<Container> c_;
};

}  // namespace

// Answers kSOk or kSFalse from the first eight bytes, provided a full 512 can be read; a shorter
// file is kSFalse, not an error. The rest of the header is not examined, so openStorage may still
// refuse a file that passes.
HResult CompoundStorage::isStorageFile(std::u16string_view path) {
  const FileHandle f = files().open(path, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting);
  if (f == kInvalidFileHandle) return fromWin32(lastError(), kStgReadFault);
  uint8_t head[512];
  uint32_t got = 0;
  const bool ok = files().read(f, head, sizeof head, &got);
  // Taken before close, which could replace the last error with its own.
  const Win32Error error = ok ? kErrorSuccess : lastError();
  files().close(f);
  if (!ok) return fromWin32(error, kStgReadFault);
  return got == sizeof head && std::memcmp(head, kSignature, 8) == 0 ? kSOk : kSFalse;
}

HResult CompoundStorage::createDocfile(std::u16string_view path, uint32_t mode, std::unique_ptr<CompoundFile>* out) {
  if (out == nullptr) return kStgInvalidPointer;
  out->reset();
  if (!(mode & (kStgmWrite | kStgmReadWrite))) return kStgInvalidParameter;
  // Read access is needed too, because sectors are brought back into the cache and finish rereads
  // the header. The file is shared with nobody while open, and without kStgmCreate an existing
  // file makes the call fail.
  const FileHandle f =
      files().open(path, kGenericRead | kGenericWrite, 0, (mode & kStgmCreate) ? kCreateAlways : kCreateNew);
  if (f == kInvalidFileHandle) return fromWin32(lastError(), kStgWriteFault);
  auto c = std::make_shared<Container>(f, true);
  const HResult hr = c->createEmpty();
  if (!succeeded(hr)) {
    (void)c->finish();
    return hr;
  }
  *out = std::make_unique<File>(std::move(c));
  return kSOk;
}

HResult CompoundStorage::openStorage(std::u16string_view path, uint32_t mode, std::unique_ptr<CompoundFile>* out) {
  if (out == nullptr) return kStgInvalidPointer;
  out->reset();
  if (mode & (kStgmWrite | kStgmReadWrite)) return kStgInvalidFunction;  // only reading is offered
  // Others may read the file meanwhile but not write it, as its tables are read once and kept.
  // Exclusive sharing without the deny-write flag shuts out readers as well.
  const uint32_t share = (mode & kStgmShareExclusive) && !(mode & kStgmShareDenyWrite) ? 0 : kFileShareRead;
  const FileHandle f = files().open(path, kGenericRead, share, kOpenExisting);
  if (f == kInvalidFileHandle) return fromWin32(lastError(), kStgReadFault);
  auto c = std::make_shared<Container>(f, false);
  const HResult hr = c->load();
  if (!succeeded(hr)) {
    (void)c->finish();
    return hr;
  }
  *out = std::make_unique<File>(std::move(c));
  return kSOk;
}

Storage& ServiceTraits<Storage>::defaultInstance() {
  // Made on the first call and shared by all later ones.
  static CompoundStorage instance;
  return instance;
}

}  // namespace hcy
