// The compound-file service on real files: what it writes reads back through its own reader and through
// an independent one (the compound-document reader of python3-xlrd), it reads files another program
// wrote (gnumeric's ssconvert, with small streams in the mini stream), and broken files fail with an
// error instead of a crash or a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/storage.hpp"
#include "tests/services/os/os_test_util.hpp"
#include "tests/support/commands.hpp"
#include "tests/support/test_environment.hpp"

namespace {

using namespace hcy;

using hcy::test::commandOutput;
using hcy::test::haveProgram;

// A python3 that has xlrd (the system one when a user-installed python3 comes first on the path).
std::string pythonWithXlrd() {
  // std::system returns 0 only when the import succeeds, so the first interpreter that has xlrd
  // wins. An empty result means there is none, which xlrdStream passes on as false.
  for (const char* py : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(py) + " -c 'import xlrd' >/dev/null 2>&1").c_str()) == 0) return py;
  return {};
}

// The i / 251 term makes sectors differ: i * 7 repeats every 256 bytes, so without it all 512-byte
// sectors would hold the same bytes and a swapped or repeated sector would go unnoticed. With seed
// 1, byte 0 is 1 and byte 512 is (3584 + 1 + 2) & 0xFF = 3.
std::string pattern(size_t n, uint8_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return s;
}

// A write that reports success but takes fewer bytes than given becomes kStgWriteFault, so callers
// need to check only the result code. A failure code is returned as it came.
HResult writeAll(StorageStream& s, const std::string& bytes) {
  uint32_t put = 0;
  const HResult hr = s.write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
  return succeeded(hr) && put != bytes.size() ? kStgWriteFault : hr;
}

std::string readAll(StorageStream& s) {
  std::string out;
  char buffer[777];  // not a multiple of any sector size
  for (;;) {
    uint32_t got = 0;
    // A failed read ends the loop just as the end of the stream does, so an error midway shows up
    // as a string that is too short. Callers notice it by comparing with the full expected bytes.
    if (!succeeded(s.read(buffer, sizeof buffer, &got)) || got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

// writeFile stamps this id on its files, and the first test compares all 16 bytes after reopening.
ClassId workbookClass() {
  ClassId id;
  const uint8_t bytes[16] = {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  std::memcpy(id.bytes, bytes, 16);
  return id;
}

// Googletest builds a new fixture for each test, so file names such as "a.xls" are relative to
// that test's own dir. The usual path is writeFile, then readStream for the library's reader and
// xlrdStream for the independent one.
class CompoundFileTest : public ::testing::Test {
 protected:
  std::u16string path(const char* name) const { return dir.wide(name); }

  // Writes streams name -> bytes (in this order) into a new file.
  void writeFile(const char* name, const std::vector<std::pair<std::u16string, std::string>>& streams) {
    // A failed ASSERT here leaves only this helper, not the calling test, which then goes on and
    // fails on its own checks. Each stream object is released before the next is created and
    // before the file is closed, so streams are written one after another.
    std::unique_ptr<CompoundFile> file;
    ASSERT_EQ(storage().createDocfile(path(name), kStgmCreate | kStgmShareExclusive | kStgmReadWrite, &file), kSOk);
    ASSERT_EQ(file->setClass(workbookClass()), kSOk);
    for (const auto& [stream, bytes] : streams) {
      std::unique_ptr<StorageStream> s;
      ASSERT_EQ(file->createStream(stream, kStgmCreate | kStgmShareExclusive | kStgmReadWrite, &s), kSOk);
      ASSERT_EQ(writeAll(*s, bytes), kSOk);
    }
    ASSERT_EQ(file->close(), kSOk);
  }

  std::string readStream(const char* name, std::u16string_view stream, HResult* hr = nullptr) {
    std::unique_ptr<CompoundFile> file;
    HResult r = storage().openStorage(path(name), kStgmRead | kStgmShareDenyWrite, &file);
    std::string out;
    if (succeeded(r)) {
      std::unique_ptr<StorageStream> s;
      r = file->openStream(stream, kStgmRead | kStgmShareExclusive, &s);
      if (succeeded(r)) out = readAll(*s);
    }
    // hr carries the first failure, be it from opening the file or the stream. Callers need it
    // where the text is empty, since a missing stream and an empty one both return "".
    if (hr) *hr = r;
    return out;
  }

  // The stream as xlrd's compound-document reader gives it, written to `<name>.<stream>`.
  bool xlrdStream(const char* name, const char* stream, std::string* bytes) {
    const std::string py = pythonWithXlrd();
    // False means only that no interpreter has xlrd, which callers treat as a reason to skip. A
    // wrong answer from the script is recorded as a failure below and still returns true.
    if (py.empty()) return false;
    hcy::test::writeFile(dir.native("cd.py"),
                         "import sys\nfrom xlrd import compdoc\n"
                         "data = open(sys.argv[1], 'rb').read()\n"
                         "cd = compdoc.CompDoc(data, logfile=open('/dev/null', 'w'))\n"
                         "s = cd.get_named_stream(sys.argv[2])\n"
                         "open(sys.argv[3], 'wb').write(s if s is not None else b'')\n"
                         "print('found' if s is not None else 'missing')\n");
    const std::string out = dir.native(std::string(name) + "." + stream);
    // With 2>&1 a Python traceback becomes part of the text, so it breaks the comparison and is
    // shown in the failure message. The arguments are not quoted, so stream names passed here must
    // be plain words.
    const std::string said =
        commandOutput(py + " " + dir.native("cd.py") + " " + dir.native(name) + " " + stream + " " + out + " 2>&1");
    EXPECT_EQ(said, "found\n");
    *bytes = hcy::test::readFile(out);
    return true;
  }

  hcy::test::TempDir dir;
};

TEST_F(CompoundFileTest, StreamsOfEverySizeReadBackThroughBothReaders) {
  // A large stream, one just under the mini-stream cutoff, a small one and an empty one.
  const std::string book = pattern(9000, 1), under = pattern(4095, 2), small = pattern(100, 3);
  // With 512-byte sectors and a cutoff of 4,096, Book fills 18 regular sectors, while Under goes
  // to the mini stream as 64 pieces of 64 bytes.
  writeFile("a.xls", {{u"Book", book}, {u"Under", under}, {u"\x05SummaryInformation", small}, {u"Empty", ""}});

  EXPECT_EQ(storage().isStorageFile(path("a.xls")), kSOk);
  EXPECT_EQ(readStream("a.xls", u"Book"), book);
  EXPECT_EQ(readStream("a.xls", u"BOOK"), book) << "names are found without regard to case";
  EXPECT_EQ(readStream("a.xls", u"Under"), under);
  EXPECT_EQ(readStream("a.xls", u"\x05SummaryInformation"), small);
  HResult hr = 0;
  EXPECT_EQ(readStream("a.xls", u"Empty", &hr), "");
  EXPECT_EQ(hr, kSOk);
  // The returned text is of no use here; only the code tells that the name was not found.
  readStream("a.xls", u"Workbook", &hr);
  EXPECT_EQ(hr, kStgFileNotFound);

  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(storage().openStorage(path("a.xls"), kStgmRead, &file), kSOk);
  ClassId id;
  ASSERT_EQ(file->classId(&id), kSOk);
  EXPECT_EQ(std::memcmp(id.bytes, workbookClass().bytes, 16), 0);

  std::string seen;
  // The skip leaves the test at once, so it stands after all checks of the library's own reader.
  // Once this call has found xlrd, the next one must succeed.
  if (!xlrdStream("a.xls", "Book", &seen)) GTEST_SKIP() << "python3-xlrd is not installed";
  EXPECT_EQ(seen, book);
  ASSERT_TRUE(xlrdStream("a.xls", "Under", &seen));
  EXPECT_EQ(seen, under);
}

TEST_F(CompoundFileTest, InterleavedWritesOverwritesAndReadsWhileWriting) {
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(storage().createDocfile(path("b.xls"), kStgmCreate | kStgmReadWrite, &file), kSOk);
  std::unique_ptr<StorageStream> a, b;
  ASSERT_EQ(file->createStream(u"Book", kStgmCreate | kStgmReadWrite, &a), kSOk);
  ASSERT_EQ(file->createStream(u"Other", kStgmCreate | kStgmReadWrite, &b), kSOk);
  std::string expectA, expectB;
  // Book ends with 12,780 bytes (40 * 300 plus 0 to 39) and Other with 8,000. Both pass the
  // 4,096-byte cutoff, so both end up in regular sectors.
  for (int i = 0; i < 40; ++i) {  // sectors of the two streams alternate in the file
    const std::string pa = pattern(300 + i, static_cast<uint8_t>(i)), pb = pattern(200, static_cast<uint8_t>(i + 100));
    ASSERT_EQ(writeAll(*a, pa), kSOk);
    ASSERT_EQ(writeAll(*b, pb), kSOk);
    expectA += pa;
    expectB += pb;
  }
  // Patch a placeholder written long before, then read it back and go on at the end.
  uint64_t pos = 0;
  ASSERT_EQ(a->seek(510, kStreamSeekSet, &pos), kSOk);
  // The seven bytes cover 510 to 516 and so cross the sector boundary at 512. The read from 508
  // takes 11 bytes, which shows two untouched bytes on each side of the patch as well.
  ASSERT_EQ(writeAll(*a, "PATCHED"), kSOk);
  expectA.replace(510, 7, "PATCHED");
  ASSERT_EQ(a->seek(508, kStreamSeekSet, nullptr), kSOk);
  char back[11] = {};
  uint32_t got = 0;
  ASSERT_EQ(a->read(back, 11, &got), kSOk);
  EXPECT_EQ(std::string(back, got), expectA.substr(508, 11));
  ASSERT_EQ(a->seek(0, kStreamSeekEnd, &pos), kSOk);
  EXPECT_EQ(pos, expectA.size());
  EXPECT_EQ(a->seek(-1, kStreamSeekSet, nullptr), kStgInvalidFunction);
  // Grow with zeros, cut, grow again: the cut part comes back as zeros.
  ASSERT_EQ(b->setSize(expectB.size() + 1000), kSOk);
  expectB.append(1000, '\0');
  // Other goes from 8,000 to 9,000, then 7,500, then 7,520 bytes. The cut also removes 500 bytes
  // of real pattern, so the last 20 bytes lie where data once stood, and old content left there
  // would show up in place of zeros.
  ASSERT_EQ(b->setSize(expectB.size() - 1500), kSOk);
  expectB.resize(expectB.size() - 1500);
  ASSERT_EQ(b->setSize(expectB.size() + 20), kSOk);
  expectB.append(20, '\0');
  ASSERT_EQ(file->close(), kSOk);
  // After the file is closed its streams are gone.
  EXPECT_EQ(a->write("x", 1, &got), kStgReverted);

  EXPECT_EQ(readStream("b.xls", u"Book"), expectA);
  EXPECT_EQ(readStream("b.xls", u"Other"), expectB);
  std::string seen;
  if (!xlrdStream("b.xls", "Other", &seen)) GTEST_SKIP() << "python3-xlrd is not installed";
  EXPECT_EQ(seen, expectB);
}

TEST_F(CompoundFileTest, AStreamLargerThanTheHeaderFatListNeedsDifatSectors) {
  // 109 FAT sectors cover about 7 MB of 512-byte sectors.
  const std::string big = pattern(7600000, 9);
  // Book alone needs 14,844 sectors. The 109 FAT sectors listed in the header describe 109 * 128 =
  // 13,952, so some of its chain must lie in FAT sectors that only a DIFAT sector lists.
  writeFile("big.xls", {{u"Book", big}, {u"Tail", pattern(5000, 4)}});
  const std::string raw = hcy::test::readFile(dir.native("big.xls"));
  // The DIFAT count is the 32-bit word at 72 to 75, hence at least 76 bytes. Its low byte is
  // enough below, since one DIFAT sector lists 127 more FAT sectors and this file needs only a
  // few.
  ASSERT_GE(raw.size(), 76u);
  EXPECT_GT(static_cast<uint8_t>(raw[72]), 0) << "the header counts DIFAT sectors";
  EXPECT_EQ(readStream("big.xls", u"Book"), big);
  EXPECT_EQ(readStream("big.xls", u"Tail"), pattern(5000, 4));
  std::string seen;
  if (!xlrdStream("big.xls", "Tail", &seen)) GTEST_SKIP() << "python3-xlrd is not installed";
  EXPECT_EQ(seen, pattern(5000, 4));
}

TEST_F(CompoundFileTest, CreatedFileIsAnEmptyCompoundFileUntilClosed) {
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(storage().createDocfile(path("c.xls"), kStgmCreate | kStgmReadWrite, &file), kSOk);
  // The writer holds the file exclusively: a copy shows what is on disk.
  hcy::test::writeFile(dir.native("copy.xls"), hcy::test::readFile(dir.native("c.xls")));
  EXPECT_EQ(storage().isStorageFile(path("copy.xls")), kSOk);
  HResult hr = 0;
  // The copy has just been accepted as a compound file, so the code below speaks of the missing
  // stream and not of the file.
  readStream("copy.xls", u"Book", &hr);
  EXPECT_EQ(hr, kStgFileNotFound);
  // The file was created without a share flag, and other opens are still refused while the writer
  // has it.
  EXPECT_EQ(storage().isStorageFile(path("c.xls")), kStgShareViolation);
  std::unique_ptr<StorageStream> s;
  ASSERT_EQ(file->createStream(u"Book", kStgmCreate | kStgmReadWrite, &s), kSOk);
  // Names match without regard to case, so "book" meets the existing "Book", and without
  // kStgmCreate it is refused rather than replaced.
  EXPECT_EQ(file->createStream(u"book", kStgmReadWrite, &s), kStgFileAlreadyExists);
  EXPECT_EQ(file->createStream(u"a/b", kStgmCreate | kStgmReadWrite, &s), kStgInvalidName);
  // A directory entry has 64 bytes for the name, which is 32 UTF-16 units with the terminator. So
  // 31 characters is the longest name that fits.
  EXPECT_EQ(file->createStream(std::u16string(32, u'x'), kStgmCreate | kStgmReadWrite, &s), kStgInvalidName);
  EXPECT_EQ(file->createStream(std::u16string(31, u'x'), kStgmCreate | kStgmReadWrite, &s), kSOk);
  // Without kStgmCreate an existing file is kept.
  std::unique_ptr<CompoundFile> second;
  // The first writer still holds the file, yet the expected answer is that it exists, not a share
  // violation.
  EXPECT_EQ(storage().createDocfile(path("c.xls"), kStgmReadWrite, &second), kStgFileAlreadyExists);
}

TEST_F(CompoundFileTest, ReplacedStreamKeepsOnlyItsNewContent) {
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(storage().createDocfile(path("r.xls"), kStgmCreate | kStgmReadWrite, &file), kSOk);
  std::unique_ptr<StorageStream> s;
  ASSERT_EQ(file->createStream(u"Book", kStgmCreate | kStgmReadWrite, &s), kSOk);
  ASSERT_EQ(writeAll(*s, pattern(6000, 1)), kSOk);
  // The new content moves the stream from 12 regular sectors to three bytes in the mini stream, so
  // the old size and chain must both be dropped.
  ASSERT_EQ(file->createStream(u"Book", kStgmCreate | kStgmReadWrite, &s), kSOk);
  ASSERT_EQ(writeAll(*s, "new"), kSOk);
  ASSERT_EQ(file->close(), kSOk);
  EXPECT_EQ(readStream("r.xls", u"Book"), "new");
}

TEST_F(CompoundFileTest, ErrorsOfTheFileSystemComeBackAsStorageCodes) {
  std::unique_ptr<CompoundFile> file;
  EXPECT_EQ(storage().isStorageFile(path("missing.xls")), kStgFileNotFound);
  EXPECT_EQ(storage().openStorage(path("missing.xls"), kStgmRead, &file), kStgFileNotFound);
  EXPECT_EQ(storage().createDocfile(path("no/such/folder.xls"), kStgmCreate | kStgmReadWrite, &file), kStgPathNotFound);
  // At 600 bytes this file is longer than a 512-byte header, so it is refused for its content. The
  // next one begins with the right signature but is refused for its length.
  hcy::test::writeFile(dir.native("plain.txt"), std::string(600, 'a'));
  hcy::test::writeFile(dir.native("short.txt"), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  EXPECT_EQ(storage().isStorageFile(path("plain.txt")), kSFalse);
  EXPECT_EQ(storage().isStorageFile(path("short.txt")), kSFalse);
  EXPECT_EQ(storage().openStorage(path("plain.txt"), kStgmRead, &file), kStgInvalidHeader);

  // A full disk while the streams are written.
  hcy::test::FailingFiles failing;
  // scope is declared after failing and therefore ends before it.
  ScopedService<Files> scope(failing);
  ASSERT_EQ(storage().createDocfile(path("full.xls"), kStgmCreate | kStgmReadWrite, &file), kSOk);
  std::unique_ptr<StorageStream> s;
  ASSERT_EQ(file->createStream(u"Book", kStgmCreate | kStgmReadWrite, &s), kSOk);
  // Writes start to fail only now, because createDocfile has to put an empty compound file on disk
  // first.
  failing.failWrites = true;
  HResult hr = writeAll(*s, pattern(5000, 1));  // the first sectors are written as the next ones begin
  // The error may surface in the write or only when close writes out what is left. Either is
  // accepted, as long as the code is kStgMediumFull.
  if (succeeded(hr)) hr = file->close();
  EXPECT_EQ(hr, kStgMediumFull);
}

TEST_F(CompoundFileTest, ReadOnlyFilesRefuseWrites) {
  writeFile("ro.xls", {{u"Book", pattern(5000, 1)}});
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(storage().openStorage(path("ro.xls"), kStgmRead | kStgmShareDenyWrite, &file), kSOk);
  std::unique_ptr<StorageStream> s;
  EXPECT_EQ(file->createStream(u"New", kStgmCreate | kStgmReadWrite, &s), kStgAccessDenied);
  // Write access is refused at each level: creating a stream, opening one for writing, and writing
  // or resizing through a stream opened for reading.
  EXPECT_EQ(file->openStream(u"Book", kStgmReadWrite, &s), kStgAccessDenied);
  ASSERT_EQ(file->openStream(u"Book", kStgmRead, &s), kSOk);
  uint32_t put = 0;
  EXPECT_EQ(s->write("x", 1, &put), kStgAccessDenied);
  EXPECT_EQ(s->setSize(1), kStgAccessDenied);
}

TEST_F(CompoundFileTest, FilesOfAnotherWriterRead) {
  // "a,1" / "b,2" as BIFF7 and as BIFF8
  hcy::test::copyOtherWritersFile("small_biff7.xls", dir.native("g5.xls"));
  hcy::test::copyOtherWritersFile("small_biff8.xls", dir.native("g8.xls"));
  // The lower-case "workbook" also tests the case-blind lookup, while xlrd is given the name as it
  // is usually spelled.
  for (auto [name, stream] : {std::pair{"g5.xls", u"Book"}, std::pair{"g8.xls", u"workbook"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(storage().isStorageFile(path(name)), kSOk);
    HResult hr = 0;
    const std::string bytes = readStream(name, stream, &hr);
    ASSERT_EQ(hr, kSOk);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x09\x08", 2)) << "the stream begins with a BOF record";
    std::string seen;
    // There is no skip here, as it would leave the loop before the second file is checked by the
    // library's own reader.
    if (xlrdStream(name, name[1] == '5' ? "Book" : "Workbook", &seen)) {
      EXPECT_EQ(seen, bytes);
    }
  }
}

// Version 4 files (4,096-byte sectors), as some writers make them: a header sector, the FAT, the
// directory and a stream of two sectors.
TEST_F(CompoundFileTest, FilesWithLargeSectorsRead) {
  // The header fills a whole sector, so sector n begins at (n + 1) * 4096: FAT at 4096, directory
  // at 8192, and the stream's sectors 2 and 3 at 12288 and 16384.
  const uint32_t kSector = 4096;
  std::string f(5 * kSector, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); };
  std::memcpy(f.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put16(24, 0x3E);
  put16(26, 4);
  put16(28, 0xFFFE);
  // Sector sizes are stored as powers of two: 12 gives 4,096 bytes, and the 6 after it gives mini
  // sectors of 64.
  put16(30, 12);
  put16(32, 6);
  put32(40, 1);  // directory sectors
  put32(44, 1);  // FAT sectors
  put32(48, 1);
  put32(56, 4096);
  // 0xFFFFFFFE ends a chain. As a first sector it means that the file has no mini FAT and, at 68,
  // no DIFAT sectors.
  put32(60, 0xFFFFFFFE);
  put32(68, 0xFFFFFFFE);
  // The header's own FAT list says that the only FAT sector is sector 0; the other 108 places are
  // unused.
  for (int i = 0; i < 109; ++i) put32(76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const size_t fat = kSector, directory = 2 * kSector;
  for (uint32_t i = 0; i < kSector / 4; ++i) put32(fat + 4 * i, 0xFFFFFFFF);
  // Entry n of the FAT describes sector n: 0 is the FAT itself, 1 is a directory of one sector, 2
  // leads to 3, and 3 ends the stream.
  put32(fat, 0xFFFFFFFD);
  put32(fat + 4, 0xFFFFFFFE);
  put32(fat + 8, 3);
  put32(fat + 12, 0xFFFFFFFE);
  // 0xFFFFFFFF means no left sibling, right sibling or child. Zeros would point at entry 0, the
  // root, and turn the tree into a loop.
  for (uint32_t e = 0; e < kSector / 128; ++e)
    for (size_t k : {68, 72, 76}) put32(directory + e * 128 + k, 0xFFFFFFFF);
  const std::u16string names[2] = {u"Root Entry", u"Book"};
  for (int e = 0; e < 2; ++e) {
    const size_t p = directory + e * 128;
    for (size_t k = 0; k < names[e].size(); ++k) put16(p + 2 * k, names[e][k]);
    // The length is in bytes and counts the terminator, so "Book" gives 2 * (4 + 1) = 10.
    put16(p + 64, static_cast<uint16_t>(2 * (names[e].size() + 1)));
    f[p + 66] = e == 0 ? 5 : 2;
    f[p + 67] = 1;
    put32(p + 116, e == 0 ? 0xFFFFFFFE : 2);
    // 5,000 is above the cutoff of 4,096, so the reader must look for the stream in regular
    // sectors, not in a mini stream.
    put32(p + 120, e == 0 ? 0 : 5000);
  }
  put32(directory + 76, 1);  // the root's child
  const std::string data = pattern(5000, 7);
  f.replace(3 * kSector, data.size(), data);
  hcy::test::writeFile(dir.native("v4.xls"), f);
  EXPECT_EQ(storage().isStorageFile(path("v4.xls")), kSOk);
  EXPECT_EQ(readStream("v4.xls", u"book"), data);
}

// Broken files: one 32-bit word of a good file changed, or the file cut short.
TEST_F(CompoundFileTest, BrokenFilesFailCleanly) {
  // Layout of the file written below: header, sector 0 the FAT, sector 1 the directory (root, Book,
  // Small), sectors 2-17 Book, then the mini stream, its mini FAT.
  writeFile("good.xls", {{u"Book", pattern(8192, 5)}, {u"Small", pattern(300, 6)}});
  const std::string good = hcy::test::readFile(dir.native("good.xls"));
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, good.data() + at, 4);
    return v;
  };
  // The cases below patch fixed offsets. This check and the next stop the test if the writer lays
  // the file out differently, since the patches would then damage something else.
  ASSERT_EQ(word(512 + 2 * 4), 3u) << "the Book chain starts at sector 2";
  ASSERT_EQ(word(1024 + 128 + 116), 2u);
  // Directory entries are 128 bytes long: the root at 1024, Book at 1152, Small at 1280.
  const size_t fat = 512, dirEntry = 1024, book = dirEntry + 128, smallEntry = dirEntry + 256;

  enum Stage { kOpen, kBook, kSmall, kMissing };  // kMissing: a name not there walks the whole tree
  // Either one word is patched or the file is cut; with truncateTo set, offset and value are
  // ignored. For example, ending the chain at sector 10 leaves Book sectors 2 to 10, or 4,608
  // bytes, against a recorded size of 8,192. The patch at 30 also covers the mini sector size, so
  // its value repeats the 6 there.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    size_t truncateTo;  // 0: keep the length
    Stage fails;
    HResult code;
  } cases[] = {
      {"byte order", 28, 0xFFFFFEFFu, 0, kOpen, kStgInvalidHeader},
      {"sector size", 30, 0x0006000Du, 0, kOpen, kStgInvalidHeader},
      {"FAT sector count beyond the file", 44, 0x00FFFFFFu, 0, kOpen, kStgDocfileCorrupt},
      {"FAT sector beyond the file", 76, 0x00010000u, 0, kOpen, kStgDocfileCorrupt},
      {"DIFAT sector count beyond the file", 72, 0x00FFFFFFu, 0, kOpen, kStgDocfileCorrupt},
      {"directory in a loop", fat + 4, 1, 0, kOpen, kStgDocfileCorrupt},
      {"Book chain in a loop", fat + 17 * 4, 2, 0, kBook, kStgDocfileCorrupt},
      {"Book chain leaves the file", fat + 5 * 4, 0x00100000u, 0, kBook, kStgDocfileCorrupt},
      {"Book chain shorter than its size", fat + 10 * 4, 0xFFFFFFFEu, 0, kBook, kStgDocfileCorrupt},
      {"Book starts beyond the file", book + 116, 0x7FFFu, 0, kBook, kStgDocfileCorrupt},
      {"directory tree in a loop", book + 68, 1, 0, kMissing, kStgDocfileCorrupt},
      // Small is the root's child and Book its left sibling: a loop behind the name still fails.
      {"sibling loop behind the stream", book + 72, 2, 0, kBook, kStgDocfileCorrupt},
      {"sibling beyond the directory", book + 72, 99, 0, kMissing, kStgDocfileCorrupt},
      {"mini chain beyond the mini stream", smallEntry + 116, 200, 0, kSmall, kStgDocfileCorrupt},
      {"file cut inside Book", 0, 0, 512 * 8, kOpen, kStgDocfileCorrupt},
      {"file cut to the header", 0, 0, 512, kOpen, kStgDocfileCorrupt},
      {"file cut inside the header", 0, 0, 300, kOpen, kStgInvalidHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    if (c.truncateTo) {
      bad.resize(c.truncateTo);
    } else {
      std::memcpy(bad.data() + c.offset, &c.value, 4);
    }
    hcy::test::writeFile(dir.native("bad.xls"), bad);
    std::unique_ptr<CompoundFile> file;
    HResult hr = storage().openStorage(path("bad.xls"), kStgmRead, &file);
    if (c.fails == kOpen) {
      EXPECT_EQ(hr, c.code);
      EXPECT_EQ(file, nullptr);
      continue;
    }
    // Damage to one stream or to the sibling links must not keep the file from opening; it is
    // reported when a stream is looked up.
    ASSERT_EQ(hr, kSOk);
    std::unique_ptr<StorageStream> s;
    // Chains are checked on opening the stream, before any read. "Workbook" is not in the file,
    // but a broken tree must answer corrupt rather than not found.
    hr = file->openStream(c.fails == kBook ? u"Book" : c.fails == kSmall ? u"Small" : u"Workbook", kStgmRead, &s);
    EXPECT_EQ(hr, c.code);
    EXPECT_EQ(s, nullptr);
  }
}

}  // namespace
